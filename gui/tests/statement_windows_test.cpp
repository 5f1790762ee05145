// The statement windows: the comment editor and the new-statement form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "exchange/comments.h"
#include "gui/qt_ui.h"
#include "gui/qtext.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::qt;
using qvo::qt::testing::WhenModal;

namespace {

void Type(QWidget* w, Qt::Key key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

}  // namespace

TEST(StatementWindows, TheCommentWindowKeepsLineBreaks) {
  QtUi qtui;
  ui::SetUi(&qtui);
  testkit::TempDir dir;
  const std::string file = dir / "kvykazum.txt";
  ASSERT_TRUE(WriteStatementComment(file, "vyk|1", "first\r\nline"));
  WhenModal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Komentář k aktuálnímu výkazu"));
    auto* edit = w->findChild<QPlainTextEdit*>("Text");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), "first\nline");
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(edit->textCursor().position(), 0);
    edit->moveCursor(QTextCursor::End);
    Type(edit, Qt::Key_Return, "\r");
    for (QChar c : QString::fromUtf8("třetí")) Type(edit, Qt::Key_unknown, c);
    w->findChild<QPushButton*>("Ok")->click();
  });
  EditStatementComment(file, "vyk|1");
  EXPECT_EQ(Cp1250ToUtf8(ReadStatementComment(file, "vyk|1")), "first\r\nline\r\ntřetí");
  EXPECT_NE(testkit::ReadWholeFile(file).find(":first\\nline\\nt"), std::string::npos);
  ui::SetUi(nullptr);
}

TEST(StatementWindows, TheCommentWindowTakesNoMoreThanItsLimit) {
  QtUi qtui;
  ui::TextEditRequest r;
  r.caption = "k";
  r.text = "ab";
  r.maxLength = 5;
  WhenModal([](QWidget* w) {
    auto* edit = w->findChild<QPlainTextEdit*>("Text");
    edit->setPlainText("abc\ndef");
    w->findChild<QPushButton*>("Ok")->click();
  });
  EXPECT_EQ(qtui.EditText(r), std::optional<std::string>("abc\n"));
  WhenModal([](QWidget* w) { w->findChild<QPushButton*>("Storno")->click(); });
  EXPECT_EQ(qtui.EditText(r), std::nullopt);
}

// At the limit, what is typed or pasted in the middle is what gives way:
// the text after the caret stays.
TEST(StatementWindows, TheCommentWindowAtItsLimitKeepsTheTextAfterTheCaret) {
  QtUi qtui;
  ui::TextEditRequest r;
  r.caption = "k";
  r.text = "abcd";
  r.maxLength = 5;
  WhenModal([](QWidget* w) {
    auto* edit = w->findChild<QPlainTextEdit*>("Text");
    QTextCursor c = edit->textCursor();
    c.setPosition(1);
    edit->setTextCursor(c);
    Type(edit, Qt::Key_X, "X");
    Type(edit, Qt::Key_Y, "Y");
    Type(edit, Qt::Key_Z, "Z");
    // A paste over the limit keeps the part that fits.
    c = edit->textCursor();
    c.setPosition(0);
    edit->setTextCursor(c);
    edit->insertPlainText("12");
    w->findChild<QPushButton*>("Ok")->click();
  });
  EXPECT_EQ(qtui.EditText(r), std::optional<std::string>("aXbcd"));
  r.text = "abc";
  WhenModal([](QWidget* w) {
    auto* edit = w->findChild<QPlainTextEdit*>("Text");
    QTextCursor c = edit->textCursor();
    c.setPosition(1);
    edit->setTextCursor(c);
    edit->insertPlainText("1\n2");
    w->findChild<QPushButton*>("Ok")->click();
  });
  // A line end counts twice: "a1" and the break fill the limit.
  EXPECT_EQ(qtui.EditText(r), std::optional<std::string>("a1bc"));
}

// A paste far over the limit is cut in one pass: half a megabyte from the
// clipboard fills the comment to its limit at once instead of being taken
// back character by character. The cut keeps a line end's two places and
// splits no pair of surrogates.
TEST(StatementWindows, TheCommentWindowCutsAPasteFarOverItsLimit) {
  const QString words = QString("slovo ").repeated(100000), lines = QString("x\n").repeated(200000);
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
  struct Case {
    const char* what;
    QString pasted;
    size_t limit;
    QString kept;  // the paste's part that stays between "a" and "b"
  } cases[] = {
      {"half a megabyte of words", words, 65519, words.left(65517)},
      {"200,000 short lines", lines, 65519, lines.left(2 * 21839)},
      {"a pair of surrogates at the cut", "1" + smile + "2", 4, "1"},
  };
  for (const Case& c : cases) {
    QtUi qtui;
    ui::TextEditRequest r;
    r.caption = "k";
    r.text = "ab";
    r.maxLength = c.limit;
    WhenModal([&c](QWidget* w) {
      auto* edit = w->findChild<QPlainTextEdit*>("Text");
      QTextCursor cursor = edit->textCursor();
      cursor.setPosition(1);
      edit->setTextCursor(cursor);
      edit->insertPlainText(c.pasted);
      w->findChild<QPushButton*>("Ok")->click();
    });
    EXPECT_EQ(qtui.EditText(r), std::optional<std::string>(("a" + c.kept + "b").toStdString())) << c.what;
  }
}

TEST(StatementWindows, TheNewStatementFormTakesPicturesAndAMonth) {
  QtUi qtui;
  ui::FormRequest r;
  r.caption = Cz("Založení nového výkazu  Výkaz");
  r.okCaption = Cz("Založit výkaz(y) dle zadaných parametrů");
  ui::FormField ico;
  ico.kind = ui::FormField::Picture;
  ico.label = "ICO";
  ico.mask = "99999999";
  ico.maxLength = 8;
  ui::FormField period;
  period.kind = ui::FormField::List;
  period.label = "OBDOBI";
  period.items = {"1201", "1202", "1203"};
  period.value = "1201";
  r.fields = {ico, period};
  int checks = 0;
  WhenModal([](QWidget* w) {
    auto* ok = w->findChild<QPushButton*>("Ok");
    EXPECT_EQ(ok->text(), QString::fromUtf8("Založit výkaz(y) dle zadaných parametrů"));
    auto* edit = w->findChild<QLineEdit*>("Field0");
    for (QChar c : QString("12a34")) Type(edit, Qt::Key_unknown, c);
    EXPECT_EQ(edit->text(), "1234");  // the letter does not fit the mask
    auto* list = w->findChild<QComboBox*>("Field1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    list->setCurrentIndex(2);
    ok->click();
    EXPECT_TRUE(w->isVisible());  // the check refused four digits
    edit->setText("25596641");
    ok->click();
  });
  auto values = qtui.AskCheckedForm(r, [&checks](const std::vector<std::string>& v) {
    ++checks;
    return v[0].size() == 8;
  });
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, (std::vector<std::string>{"25596641", "1203"}));
  EXPECT_EQ(checks, 2);
}

// Both windows as a user's keyboard and mouse fill them, through the window
// system: the comment typed up to its limit after a line end, "Ok" clicked;
// the form's number typed through its mask, Tab to the month, the list
// opened with a click and a month chosen with the arrows and Enter, "Ok"
// refused by the check until the number is whole.
TEST(StatementWindows, TypedAndChosenThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  QtUi qtui;
  auto click = [](QWidget* b) { wi::Click(b, b->rect().center()); };
  ui::TextEditRequest comment;
  comment.caption = "k";
  comment.text = "ab";
  comment.maxLength = 5;
  WhenModal([&](QWidget* w) {
    wi::Key(w, Qt::Key_End, Qt::ControlModifier);
    wi::Key(w, Qt::Key_Return);
    wi::TypeKeys(w, "xy");  // a line end counts twice: "y" is past the limit
    click(w->findChild<QPushButton*>("Ok"));
  });
  EXPECT_EQ(qtui.EditText(comment), std::optional<std::string>("ab\nx"));

  ui::FormRequest r;
  r.caption = "Novy";
  ui::FormField ico;
  ico.kind = ui::FormField::Picture;
  ico.label = "ICO";
  ico.mask = "99999999";
  ico.maxLength = 8;
  ui::FormField period;
  period.kind = ui::FormField::List;
  period.label = "OBDOBI";
  period.items = {"1201", "1202", "1203"};
  period.value = "1201";
  r.fields = {ico, period};
  auto fill = [&](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("Field0");
    auto* list = w->findChild<QComboBox*>("Field1");
    auto* ok = w->findChild<QPushButton*>("Ok");
    ASSERT_TRUE(wi::WaitForFocus(edit));
    wi::TypeKeys(w, "12a34");
    EXPECT_EQ(edit->text(), "1234");
    wi::Key(w, Qt::Key_Tab);
    EXPECT_TRUE(list->hasFocus());
    click(list);
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    wi::Key(list, Qt::Key_Down);
    wi::Key(list, Qt::Key_Down);
    wi::Key(list, Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(list->currentText(), "1203");
    click(ok);
    EXPECT_TRUE(w->isVisible());  // four digits: refused
    click(edit);
    wi::Key(w, Qt::Key_End);
    wi::TypeKeys(w, "5678");
    click(ok);
  };
  WhenModal([&](QWidget* w) {
    fill(w);
    if (w->isVisible()) static_cast<QDialog*>(w)->reject();  // a failed step leaves it open
  });
  const auto values = qtui.AskCheckedForm(r, [](const std::vector<std::string>& v) { return v[0].size() == 8; });
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, (std::vector<std::string>{"12345678", "1203"}));
}
