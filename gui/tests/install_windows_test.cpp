// The installation's windows: the form of labelled entries and the download
// window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui/download_window.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"

using namespace qvo;
using namespace qvo::qt;
using qvo::qt::testing::WhenModal;

TEST(InstallWindows, FormReturnsItsFieldsInOrder) {
  QtUi ui;
  ui::FormRequest r;
  r.caption = Cz("Parametry přístupu k webu přes proxy-server :");
  r.explanation = Cz("<b>not bold</b>");
  r.fields = {{ui::FormField::Check, Cz("K webu přistupovat přes proxy-server"), "0", 1, 0, 0},
              {ui::FormField::Text, Cz("Adresa :"), "old", 254, 0, 0},
              {ui::FormField::Number, Cz("Port :"), "80", 5, 0, 65535},
              {ui::FormField::Password, Cz("Heslo :"), "", 254, 0, 0}};
  QString refused;
  WhenModal([&refused](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Parametry přístupu k webu přes proxy-server :"));
    EXPECT_EQ(w->findChild<QLabel*>("Explanation")->textFormat(), Qt::PlainText);
    w->findChild<QCheckBox*>("Field0")->setChecked(true);
    w->findChild<QLineEdit*>("Field1")->setText(QString::fromUtf8("proxy.čz"));
    auto* port = w->findChild<QLineEdit*>("Field2");
    port->clear();
    port->insert("70000");
    auto* pass = w->findChild<QLineEdit*>("Field3");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    pass->setText("tajne");
    // The port is out of range: a box says so and the window stays.
    WhenModal(
        [&refused](QWidget* box) {
          refused = static_cast<QMessageBox*>(box)->text();
          box->close();
        },
        w);
    w->findChild<QPushButton*>("Ok")->click();
    EXPECT_TRUE(w->isVisible());
    port->setText("8080");
    w->findChild<QPushButton*>("Ok")->click();
  });
  auto values = ui.AskForm(r);
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values->size(), 4u);
  EXPECT_EQ((*values)[0], "1");
  EXPECT_EQ((*values)[1], Cz("proxy.čz"));
  EXPECT_EQ((*values)[2], "8080");
  EXPECT_EQ((*values)[3], "tajne");
  EXPECT_EQ(refused, QString::fromUtf8("Pole Port musí obsahovat celé číslo od 0 do 65535 !"));

  WhenModal([](QWidget* w) { w->findChild<QPushButton*>("Storno")->click(); });
  EXPECT_FALSE(ui.AskForm(r).has_value());
}

// The port takes plain digits from 0 to 65535, in the C and the Czech
// locale alike. A group separator typed is not taken (what the field shows
// is what is stored); a pasted number with one is refused whole.
TEST(InstallWindows, ThePortTakesPlainDigitsOnly) {
  struct Case {
    const char* input;
    const char* shown;   // typed
    bool accepted;       // typed, Ok closes the window with the shown value
    bool pasteTaken;     // pasted into an empty field
  } cases[] = {{"8080", "8080", true, true},     {"0", "0", true, true},
               {"65535", "65535", true, true},   {"65536", "65536", false, true},
               {"1,000", "1000", true, false},   {"1 000", "1000", true, false},
               {"1\u00a0000", "1000", true, false}, {"1\u202f000", "1000", true, false},
               {"1.000", "1000", true, false},   {"-1", "1", true, false},
               {"", "", false, true}};
  const QLocale before;
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Czech, QLocale::Czechia)}) {
    QLocale::setDefault(locale);
    for (const Case& c : cases) {
      const QString input = QString::fromUtf8(c.input);
      QtUi ui;
      ui::FormRequest r;
      r.caption = Cz("Parametry přístupu k webu přes proxy-server :");
      r.fields = {{ui::FormField::Number, Cz("Port :"), "80", 5, 0, 65535}};
      QString shown, pasted;
      bool refused = false;
      WhenModal([&](QWidget* w) {
        auto* port = w->findChild<QLineEdit*>("Field0");
        port->clear();
        port->insert(input);
        pasted = port->text();
        port->clear();
        port->setFocus();
        qvo::qt::testing::TypeText(port, input);
        shown = port->text();
        // A box that says the number is refused is closed; none may come.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&refused, w] {
          if (QWidget* box = QApplication::activeModalWidget(); box && box != w && box->isVisible()) {
            refused = true;
            box->close();
          }
        });
        boxes.start(10);
        w->findChild<QPushButton*>("Ok")->click();
        boxes.stop();
        if (w->isVisible()) w->findChild<QPushButton*>("Storno")->click();
      });
      const auto values = ui.AskForm(r);
      const std::string where = locale.name().toStdString() + " \"" + c.input + "\"";
      EXPECT_EQ(pasted, c.pasteTaken ? input : QString()) << where;
      EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << where;
      EXPECT_EQ(values.has_value(), c.accepted) << where;
      EXPECT_EQ(refused, !c.accepted) << where;
      if (values) EXPECT_EQ((*values)[0], c.shown) << where;
    }
  }
  QLocale::setDefault(before);
}

TEST(InstallWindows, DownloadWindowShowsProgressAndCancels) {
  QtDownloadWindow win;
  win.Open(Cz("Nyní se stahuje dodatkový balíček"));
  QDialog* dlg = win.window();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Probíhá akce :"));
  EXPECT_EQ(dlg->findChild<QPlainTextEdit*>("AkceMemo")->toPlainText(),
            QString::fromUtf8("Nyní se stahuje dodatkový balíček"));
  win.AddLogLine("HTTPSEND.Status : HR_Connect=127.0.0.1");
  win.SetProgress(40);
  EXPECT_EQ(dlg->findChild<QProgressBar*>("PgBar")->value(), 40);
  EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>("PrubehMemo")->toPlainText().contains("HR_Connect"));
  EXPECT_FALSE(win.Poll());
  dlg->findChild<QPushButton*>("StornoBut")->click();
  EXPECT_TRUE(win.Poll());
  // A failed transfer's window stays for its delay unless closed earlier.
  QTimer::singleShot(50, dlg, [dlg] { dlg->reject(); });
  win.Finish(600);
  EXPECT_EQ(win.window(), nullptr);
}

// The form as a user's mouse and keyboard fill it, through the window system:
// a click on the box ticks it, a click in the address, Ctrl+A and typing
// replace it, Tab to the port and the same; Enter or a click on Ok gives
// the values, Esc or a click on Storno none.
TEST(InstallWindows, FormFilledThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  const struct {
    const char* what;
    const char* button;  // clicked to end, or null: the key
    Qt::Key key;
    bool given;
  } cases[] = {
      {"Enter", nullptr, Qt::Key_Return, true},
      {"click on Ok", "Ok", Qt::Key_unknown, true},
      {"Esc", nullptr, Qt::Key_Escape, false},
      {"click on Storno", "Storno", Qt::Key_unknown, false},
  };
  for (const auto& c : cases) {
    QtUi ui;
    ui::FormRequest r;
    r.caption = Cz("Parametry přístupu k webu přes proxy-server :");
    r.fields = {{ui::FormField::Check, Cz("K webu přistupovat přes proxy-server"), "0", 1, 0, 0},
                {ui::FormField::Text, Cz("Adresa :"), "old", 254, 0, 0},
                {ui::FormField::Number, Cz("Port :"), "80", 5, 0, 65535}};
    WhenModal([&](QWidget* w) {
      auto* box = w->findChild<QCheckBox*>("Field0");
      auto* address = w->findChild<QLineEdit*>("Field1");
      auto* port = w->findChild<QLineEdit*>("Field2");
      wi::Click(box, QPoint(5, box->height() / 2));
      EXPECT_TRUE(box->isChecked()) << c.what;
      wi::Click(address, address->rect().center());
      wi::Key(w, Qt::Key_A, Qt::ControlModifier);
      wi::TypeKeys(w, "proxy");
      wi::Key(w, Qt::Key_Tab);
      EXPECT_TRUE(port->hasFocus()) << c.what;
      wi::Key(w, Qt::Key_A, Qt::ControlModifier);
      wi::TypeKeys(w, "8080");
      if (c.button) {
        auto* b = w->findChild<QPushButton*>(c.button);
        wi::Click(b, b->rect().center());
      } else {
        wi::Key(w, c.key);
      }
      (void)QTest::qWaitFor([w] { return !w->isVisible(); }, 2000);
      if (w->isVisible()) static_cast<QDialog*>(w)->reject();  // a failed step leaves it open
    });
    const auto values = ui.AskForm(r);
    ASSERT_EQ(values.has_value(), c.given) << c.what;
    if (values) {
      EXPECT_EQ(*values, (std::vector<std::string>{"1", "proxy", "8080"})) << c.what;
    }
  }
}

// The download window as a user's mouse and keyboard answer it, through the
// window system: a click on "Zrušit akci", Enter (its only button) or Esc
// cancels the transfer.
TEST(InstallWindows, DownloadCancelledThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  const struct {
    const char* what;
    bool click;
    Qt::Key key;
  } cases[] = {{"click", true, Qt::Key_unknown}, {"Enter", false, Qt::Key_Return}, {"Esc", false, Qt::Key_Escape}};
  for (const auto& c : cases) {
    QtDownloadWindow win;
    win.Open(Cz("Nyní se stahuje dodatkový balíček"));
    QDialog* dlg = win.window();
    ASSERT_NE(dlg, nullptr);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg)) << c.what;
    EXPECT_FALSE(win.Poll()) << c.what;
    auto* storno = dlg->findChild<QPushButton*>("StornoBut");
    if (c.click) wi::Click(storno, storno->rect().center());
    else wi::Key(dlg, c.key);
    (void)QTest::qWaitFor([&win] { return win.Poll(); }, 2000);
    EXPECT_TRUE(win.Poll()) << c.what;
    if (win.window()) win.window()->reject();
    win.Finish(0);
  }
}
