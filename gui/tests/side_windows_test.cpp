// The editor's calculator, popup help and memo box, offscreen.
#include "gui/side_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "common/failure.h"
#include "gui/editor_keys.h"
#include "gui/qt_ui.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "gui/textprint.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::qt;
namespace gt = qvo::qt::testing;

namespace {

std::string Press(Calculator& c, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) c.press(k);
  return c.display();
}

TEST(Calculator, KeysGiveTheDisplay) {
  struct Case {
    std::vector<std::string> keys;
    std::string display;
  };
  const Case cases[] = {
      {{"1", "2", "+", "3", "0", "="}, "42"},
      {{"2", "+", "3", "*", "4", "="}, "20"},  // worked left to right, as typed
      {{"7", "/", "2", "="}, "3.5"},
      {{"1", "/", "0", "="}, "Chyba"},
      {{"1", "/", "0", "=", "5"}, "5"},        // after an error a key starts anew
      {{"2", "0", "0", "+", "1", "0", "%"}, "20"},
      {{"1", ".", ".", "5", "+/-"}, "-1.5"},
      {{"1", "2", "3", "BS", "BS"}, "1"},
      {{"9", "M+", "C", "MR", "*", "2", "="}, "18"},
      {{"0", "0", "7"}, "7"},
      {{".", "1", "+", ".", "2", "="}, "0.3"},  // rounded to 15 digits
      {{"5", "+", "CE", "2", "="}, "7"},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "2", "3", "4", "5", "6"}, "123456789012345"},
  };
  for (const Case& c : cases) {
    Calculator calc;
    EXPECT_EQ(Press(calc, c.keys), c.display) << ::testing::PrintToString(c.keys);
  }
}

// The header's button: the first click shows the calculator, the second
// hides it, the third shows it again where it was; closing only hides it.
TEST(CalculatorWindow, ButtonTogglesAndClosingHides) {
  QWidget owner;
  owner.show();
  QPointer<TFKalkulOkno> calc;
  TFKalkulOkno::Toggle(calc, &owner);
  ASSERT_TRUE(calc);
  EXPECT_TRUE(calc->isVisible());
  EXPECT_EQ(calc->size(), QSize(239, 243));
  EXPECT_TRUE(calc->windowFlags() & Qt::WindowStaysOnTopHint);
  calc->move(300, 200);
  const QPoint at = calc->pos();
  TFKalkulOkno* first = calc;
  TFKalkulOkno::Toggle(calc, &owner);
  EXPECT_FALSE(calc->isVisible());
  TFKalkulOkno::Toggle(calc, &owner);
  EXPECT_TRUE(calc->isVisible());
  EXPECT_EQ(calc.data(), first);
  EXPECT_EQ(calc->pos(), at);

  calc->close();
  EXPECT_TRUE(calc);  // not freed
  EXPECT_FALSE(calc->isVisible());

  calc->show();
  gt::TypeText(calc, "6*7");
  gt::KeyClick(calc, Qt::Key_Return);
  EXPECT_EQ(calc->displayText(), "42");
  calc->findChild<QPushButton*>("KeyC")->click();
  EXPECT_EQ(calc->displayText(), "0");
}

// Receives the popup's messages to its owner.
class Owner : public QWidget {
 public:
  int closed = 0;
  bool event(QEvent* e) override {
    if (EditorMessageEvent::Is(e, WM_POPUP_HELP) && static_cast<EditorMessageEvent*>(e)->wParam == 0) {
      ++closed;
      return true;
    }
    return QWidget::event(e);
  }
};

TEST(PopupHelp, MessagesPlainTextAndClosingTellsTheOwner) {
  Owner owner;
  owner.show();
  QPointer<TFPopHelp> pop = new TFPopHelp(&owner, Cz("<b>Řádek 01</b>\r\nTržby"), Cz("Oddíl 1"));
  pop->show();
  EXPECT_EQ(pop->windowTitle(), QString::fromUtf8("Oddíl 1"));
  EXPECT_EQ(pop->helpText(), QString::fromUtf8("<b>Řádek 01</b>\nTržby"));  // markup stays text
  EXPECT_EQ(pop->size(), QSize(502, 263));

  const std::string title = Cz("Oddíl 2"), text = Cz("Nový text");
  EditorMessageEvent setTitle(WM_POPUP_HELP, 1, reinterpret_cast<intptr_t>(title.c_str()));
  QCoreApplication::sendEvent(pop, &setTitle);
  EditorMessageEvent setText(WM_POPUP_HELP, 2, reinterpret_cast<intptr_t>(text.c_str()));
  QCoreApplication::sendEvent(pop, &setText);
  EXPECT_EQ(pop->windowTitle(), QString::fromUtf8("Oddíl 2"));
  EXPECT_EQ(pop->helpText(), QString::fromUtf8("Nový text"));
  EXPECT_EQ(owner.closed, 0);

  // Esc in the memo closes it; it tells its owner once and frees itself.
  gt::KeyClick(pop->findChild<QPlainTextEdit*>("Memo"), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(owner.closed, 1);
  EXPECT_FALSE(pop);

  // The owner's close message.
  pop = new TFPopHelp(&owner, "x", "y");
  pop->show();
  EditorMessageEvent close(WM_POPUP_HELP, 0, 0);
  QCoreApplication::sendEvent(pop, &close);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(pop);
  EXPECT_EQ(owner.closed, 2);
}

TEST(PopupHelp, PrintsItsTextOrSaysWhyNot) {
  ResetFailureState();
  testkit::TempDir dir;
  SetPrintOutputFile(dir / "help.pdf");
  InstallQtTextPrinting();
  QWidget owner;
  auto* pop = new TFPopHelp(&owner, Cz("Vysvětlivka k oddílu\r\ndruhý řádek\n\rtřetí"), "Help");
  pop->print();
  std::string text;
  ASSERT_EQ(testkit::RunProcess({"pdftotext", "-layout", dir / "help.pdf", "-"}, &text), 0);
  EXPECT_NE(text.find("Vysvětlivka k oddílu\n"), std::string::npos) << text;
  EXPECT_NE(text.find("druhý řádek\n"), std::string::npos) << text;
  EXPECT_NE(text.find("třetí"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << text;  // one line end each

  // Without a print device: the error box, nothing printed.
  ui::ScriptedUi scripted;
  SetTextPrintDeviceFactory(nullptr);
  pop->print();
  ASSERT_EQ(scripted.shown().size(), 1u);
  EXPECT_EQ(scripted.shown()[0].text, Cz("Chyba tisku: Žádná tiskárna není k dispozici."));
  SetPrintOutputFile("");
  delete pop;
}

TEST(MemoBox, EnterIsOkEscIsCancelAndTheTextIsPlain) {
  QtUi ui;
  const std::string errors = Cz("Řádek 5: <i>chyba</i>\r\nŘádek 7: chyba");
  struct Case {
    int key;
    bool ok;
  };
  for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
    gt::WhenModal([&](QWidget* w) {
      EXPECT_EQ(w->objectName(), "FMemoBox");
      auto* memo = w->findChild<QPlainTextEdit*>("Memo");
      EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("Řádek 5: <i>chyba</i>\nŘádek 7: chyba"));
      gt::KeyClick(memo, c.key);
    });
    EXPECT_EQ(ui.MemoBox({Cz("Chyby importu"), errors}), c.ok);
  }
  gt::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("Zrusit")->click(); });
  EXPECT_FALSE(ui.MemoBox({"", "x"}));
}

// The three windows as a user's keyboard and mouse reach them, through the
// window system: the calculator takes typed digits, operators, the decimal
// comma, Backspace, Enter and Esc, and its buttons' clicks; Esc closes the
// popup help (its owner told); Enter and Esc end the memo box.
TEST(SideWindowsInput, KeysAndClicksThroughTheWindowSystem) {
  QtUi ui;
  Owner owner;
  owner.show();
  QPointer<TFKalkulOkno> calc;
  TFKalkulOkno::Toggle(calc, &owner);
  ASSERT_TRUE(calc);
  calc->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(calc));
  const struct {
    const char* what;
    std::vector<Qt::Key> keys;
    const char* button;  // clicked after the keys
    const char* display;
  } steps[] = {
      {"6*7 Enter", {Qt::Key_6, Qt::Key_Asterisk, Qt::Key_7, Qt::Key_Return}, nullptr, "42"},
      {"Esc clears", {Qt::Key_Escape}, nullptr, "0"},
      {"1,5 and Backspace", {Qt::Key_1, Qt::Key_Comma, Qt::Key_5, Qt::Key_2, Qt::Key_Backspace}, nullptr, "1.5"},
      {"+ and the button 3, then =", {Qt::Key_Plus}, "Key3", "3"},
      {"Enter", {Qt::Key_Enter}, nullptr, "4.5"},
  };
  for (const auto& s : steps) {
    for (Qt::Key k : s.keys) qvo::qt::testing::Key(calc, k);
    if (s.button) {
      auto* b = calc->findChild<QPushButton*>(s.button);
      ASSERT_NE(b, nullptr) << s.button;
      qvo::qt::testing::Click(b, b->rect().center());
    }
    EXPECT_EQ(calc->displayText(), s.display) << s.what;
  }

  QPointer<TFPopHelp> pop = new TFPopHelp(&owner, "x", "y");
  pop->show();
  pop->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pop));
  qvo::qt::testing::Key(pop, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(pop);
  EXPECT_EQ(owner.closed, 1);

  for (const auto& [key, ok] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
    gt::WhenModal([key = key](QWidget* w) {
      QTRY_VERIFY(w->findChild<QPlainTextEdit*>("Memo")->hasFocus());
      qvo::qt::testing::Key(w, key);
    });
    EXPECT_EQ(ui.MemoBox({"Chyby", "a\r\nb"}), ok) << key;
  }
  delete calc.data();
}

// The XLS import's list of errors is only to read: "Zrušit" hidden, the
// memo read-only; Ok closes it.
TEST(MemoBox, AListOnlyToReadHasNoCancelAndCannotBeEdited) {
  QtUi ui;
  bool seen = false;
  gt::WhenModal([&](QWidget* w) {
    seen = true;
    auto* memo = w->findChild<QPlainTextEdit*>("Memo");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(w->findChild<QPushButton*>("Zrusit")->isHidden());
    EXPECT_FALSE(w->findChild<QPushButton*>("Ok")->isHidden());
    w->findChild<QPushButton*>("Ok")->click();
  });
  ui::MemoBoxRequest request{Cz("Během importu došlo k těmto chybám :"), "R5: chyba\r\n"};
  request.readOnly = true;
  EXPECT_TRUE(ui.MemoBox(request));
  EXPECT_TRUE(seen);
}

}  // namespace
