// The key-components window: rows typed through their masks and types,
// two-digit years as 20yy, a wrong entry keeping the window open.
#include "gui/key_components.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "gui/qt_ui.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

using namespace qvo;
using namespace qvo::qt;
namespace gt = qvo::qt::testing;

namespace {

TEST(KeyComponentRows, TypesMasksDatesAndNumberRanges) {
  struct Case {
    char type;
    const char* mask;
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {'C', "99999999", "", true},  {'C', "99999999", "0012", true},  {'C', "99999999", "00a2", false},
      {'C', "!!!", "ABC", true},    {'C', "XXX", "a\x01", false},     {'C', "", "volny text", true},
      {'B', "X", "x", true},
      // Dates: the picture's positions; two-digit years are 20yy.
      {'D', "dd.mm.yy", "29.02.00", true},   // 2000 is a leap year (1900 was not)
      {'D', "dd.mm.yy", "29.02.01", false},  {'D', "dd.mm.yy", "31.04.24", false},
      {'D', "dd.mm.yy", "15.03.24", true},   {'D', "dd.mm.yy", "15.3.24", false},
      {'D', "dd.mm.yyyy", "29.02.1900", false}, {'D', "dd.mm.yyyy", "29.02.2024", true},
      {'D', "dd.mm.yyyy", "00.01.2024", false}, {'D', "", "01.12.2023", true},
      // Numbers within their type, no more decimals than the picture's.
      {'I', "99999999999", "2147483647", true},  {'I', "99999999999", "2147483648", false},
      {'I', "99999999999", "-2147483648", true}, {'I', "9999.9", "1.5", false},
      {'P', "99999999999999999999", "9223372036854775807", true},
      {'P', "99999999999999999999", "9223372036854775808", false},
      {'R', "", "170141183460469000000000000000000000000", true},
      {'R', "", "200000000000000000000000000000000000000", false},
      {'S', "", "200000000000000000000000000000000000000", true},
      {'S', "", "400000000000000000000000000000000000000", false},
      {'O', "999.99", "1,25", true},  {'O', "999.99", "1.255", false}, {'O', "999.99", "-", false},
      {'X', "999.999", " 12.5", true}, {'X', "9999", "12345", false},  {'O', "", "1e5", false},
      // Without a picture a floating type takes its decimals; whole types none.
      {'R', "", "1.5", true}, {'O', "", "0.0001", true}, {'S', "", "-2,25", true}, {'X', "", "100000.125", true},
      {'R', "9999", "1.5", false}, {'I', "", "1.5", false}, {'P', "", "1.5", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyRowTextValid(c.type, c.mask, c.text), c.valid) << c.type << " " << c.mask << " '" << c.text << "'";
}

ui::KeyComponentsRequest Request(const std::string& explanation) {
  ui::KeyComponentsRequest r;
  r.caption = Cz("Zadejte složky klíče věty :");
  r.explanation = explanation;
  r.rows = {{'C', Cz("IČO"), "99999999", "0012"}, {'D', "Datum", "dd.mm.yy", ""}, {'I', Cz("Počet"), "99999", "7"}};
  return r;
}

TEST(KeyComponentsWindow, RowsExplanationAndMaskedTyping) {
  TFZadejSlozkyKlice plain(nullptr, Request(""));
  EXPECT_EQ(plain.size(), QSize(334, 354));
  EXPECT_TRUE(plain.explanationPanel()->isHidden());
  plain.show();
  EXPECT_EQ(plain.box()->y(), 0);  // the rows start at the top
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plain.editor(i)->geometry().topLeft(), QPoint(100, 14 + 25 * i));
    EXPECT_EQ(plain.editor(i)->height(), 19);
    EXPECT_EQ(plain.label(i)->x(), 15);
  }
  EXPECT_EQ(plain.label(0)->text(), QString::fromUtf8("IČO"));
  EXPECT_EQ(plain.editor(0)->text(), "0012");
  EXPECT_EQ(plain.editor(0)->maxLength(), 8);

  TFZadejSlozkyKlice explained(nullptr, Request(Cz("Vyplňte <b>IČO</b>")));
  explained.show();
  EXPECT_FALSE(explained.explanationPanel()->isHidden());
  EXPECT_EQ(explained.explanation()->toPlainText(), QString::fromUtf8("Vyplňte <b>IČO</b>"));
  EXPECT_GT(explained.box()->y(), explained.explanationPanel()->y());

  // Typed text follows the mask: a letter in a digit position is refused.
  QLineEdit* ico = plain.editor(0);
  ico->clear();
  ico->setFocus();
  gt::TypeText(ico, "12a34");
  EXPECT_EQ(ico->text(), "1234");
  QLineEdit* count = plain.editor(2);
  count->clear();
  gt::TypeText(count, "4x2");
  EXPECT_EQ(count->text(), "42");
}

// A row without a picture takes 32 characters: its field is shown whole,
// right edge included, inside the box.
TEST(KeyComponentsWindow, AWideFieldIsShownWhole) {
  ui::KeyComponentsRequest r = Request("");
  r.rows.push_back({'C', Cz("Název"), "", ""});
  TFZadejSlozkyKlice w(nullptr, r);
  w.show();
  QWidget* viewport = w.box()->viewport();
  for (int i = 0; i < 4; ++i) {
    QLineEdit* e = w.editor(i);
    EXPECT_TRUE(e->parentWidget()->rect().contains(e->geometry())) << i;  // not cut by its row area
    EXPECT_TRUE(viewport->rect().contains(QRect(e->mapTo(viewport, QPoint(0, 0)), e->size()))) << i;
  }
  EXPECT_GE(w.width(), 334);
}

TEST(KeyComponentsWindow, AWrongDateKeepsTheWindowOpenOnItsRow) {
  ui::ScriptedUi scripted;
  TFZadejSlozkyKlice w(nullptr, Request(""));
  w.show();
  w.editor(1)->setText("29.02.01");
  w.confirm();
  EXPECT_EQ(w.result(), 0);
  ASSERT_EQ(scripted.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(scripted.shown()[0].text), "Neplatné zadání !");
  w.editor(1)->setText("29.02.00");
  w.confirm();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(w.values(), (std::vector<std::string>{"0012", "29.02.00", "7"}));  // the date as typed
}

// Typed as a user's keyboard types, through the window system: the mask
// refuses a letter, Tab goes to the next row, Enter is "Ok", a wrong date
// keeps the window open on its row and a mended one is taken.
TEST(KeyComponentsWindow, KeysThroughTheWindowSystem) {
  ui::ScriptedUi scripted;
  TFZadejSlozkyKlice w(nullptr, Request(""));
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_TRUE(w.editor(0)->hasFocus());
  auto type = [&w](const char* keys) {
    for (const char* k = keys; *k; ++k) gt::Key(&w, Qt::Key(QChar(*k).toUpper().unicode()));
  };
  gt::Key(&w, Qt::Key_A, Qt::ControlModifier);
  type("12a34");
  EXPECT_EQ(w.editor(0)->text(), "1234");
  const struct {
    const char* date;
    bool taken;
  } entries[] = {{"29.02.01", false}, {"29.02.00", true}};
  for (const auto& e : entries) {
    if (!w.editor(1)->hasFocus()) gt::Key(&w, Qt::Key_Tab);
    ASSERT_TRUE(w.editor(1)->hasFocus()) << e.date;
    gt::Key(&w, Qt::Key_A, Qt::ControlModifier);
    type(e.date);
    EXPECT_EQ(w.editor(1)->text(), e.date);
    scripted.Clear();
    gt::Key(&w, Qt::Key_Return);
    EXPECT_EQ(w.result(), e.taken ? QDialog::Accepted : 0) << e.date;
    EXPECT_EQ(w.isVisible(), !e.taken) << e.date;
    EXPECT_EQ(scripted.shown().size(), e.taken ? 0u : 1u) << e.date;
  }
  EXPECT_EQ(w.values(), (std::vector<std::string>{"1234", "29.02.00", "7"}));
}

TEST(KeyComponentsWindow, ThroughTheUserInterfaceCall) {
  QtUi ui;
  gt::WhenModal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Zadejte složky klíče věty :"));
    w->findChild<QLineEdit*>("Row2")->setText("15");
    w->findChild<QPushButton*>("Ok")->click();
  });
  EXPECT_EQ(ui.EnterKeyComponents(Request("")), (std::vector<std::string>{"0012", "", "15"}));
  gt::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("Zrusit")->click(); });
  EXPECT_EQ(ui.EnterKeyComponents(Request("")), std::nullopt);
}

}  // namespace
