// The print range window: its rules over the page fields and spinners, and
// the window itself answering through the user-interface port.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QToolButton>

#include "gui/print_range.h"
#include "gui/printer_setup.h"
#include "gui/qt_ui.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

namespace qvo::qt {
namespace {

using Rules = TPrintRangeRules;

// Each case runs one action on fresh rules and checks the choice and the pages answered. In
// "raising From past To raises To", TypeTo(2) gives 1 to 2, the first SpinFrom(1) gives 2 to 2,
// and the second takes From to 3 and pulls To along, so the answer is 3 to 3.
TEST(PrintRangeRules, StepsAndAnswers) {
  struct Case {
    const char* what;
    // The current page matters only to ChooseCurrent, which answers it for both ends; the other
    // cases start from 1 to the total.
    int total, current;
    std::function<void(Rules&)> act;
    int from, to;  // the answer
    Rules::Choice choice;
  } cases[] = {
      {"start: everything", 5, 3, [](Rules&) {}, 1, 5, Rules::All},
      {"current page", 5, 3, [](Rules& r) { r.ChooseCurrent(); }, 3, 3, Rules::Current},
      {"one page: spinners stay at 1", 1, 1, [](Rules& r) { r.SpinFrom(1); r.SpinTo(1); r.SpinTo(-1); }, 1, 1,
       Rules::FromTo},
      {"raising From past To raises To", 5, 1,
       [](Rules& r) { r.TypeTo(2); r.SpinFrom(1); r.SpinFrom(1); }, 3, 3, Rules::FromTo},
      {"lowering To past From lowers From", 5, 1,
       [](Rules& r) { r.TypeFrom(4); r.SpinTo(-1); r.SpinTo(-1); }, 3, 3, Rules::FromTo},
      {"spinners stop at the last page", 3, 1, [](Rules& r) { for (int i = 0; i < 5; ++i) r.SpinTo(1); }, 1, 3,
       Rules::FromTo},
      {"typed pages beyond the statement are brought into it", 4, 1,
       [](Rules& r) { r.TypeFrom(-7); r.TypeTo(900); }, 1, 4, Rules::FromTo},
      {"From above To stays so", 6, 1, [](Rules& r) { r.TypeFrom(5); r.TypeTo(2); }, 5, 2, Rules::FromTo},
      {"everything again after typing", 6, 1, [](Rules& r) { r.TypeFrom(5); r.ChooseAll(); }, 1, 6, Rules::All},
  };
  for (const auto& c : cases) {
    // A new object per case, because the rules keep the typed pages and the choice between calls.
    Rules r(ui::PrintRangeRequest{c.total, c.current});
    c.act(r);
    EXPECT_EQ(r.choice(), c.choice) << c.what;
    // The answer keeps pages inside the statement but not in order: with 4 pages, -7 and 900 come
    // back as 1 and 4, while 5 and 2 typed in a statement of 6 pages stay 5 and 2.
    EXPECT_EQ(r.Answer().fromPage, c.from) << c.what;
    EXPECT_EQ(r.Answer().toPage, c.to) << c.what;
  }
}

TEST(PrintRangeWindow, TheChoiceComesBackOnOk) {
  QtUi ui;
  // The port holds a pointer to this local object, so it is taken out again before the test ends.
  ui::SetUi(&ui);
  // The handler is set up before the window opens, because AskPrintRange does not return until the
  // window is closed.
  testing::WhenModal([](QWidget* w) {
    auto* dlg = qobject_cast<TFTiskOdDo*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->all()->isChecked());
    EXPECT_EQ(dlg->fromField()->text(), "1");
    EXPECT_EQ(dlg->toField()->text(), "7");
    dlg->current()->click();
    EXPECT_EQ(dlg->fromField()->text(), "4");
    EXPECT_EQ(dlg->toField()->text(), "4");
    dlg->toField()->setFocus();
    // With the 4 selected the typed 6 replaces it; otherwise the field would hold both digits.
    dlg->toField()->selectAll();
    // The event carries the text "6" as well as the key code, since a line edit inserts the
    // event's text.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, "6");
    QCoreApplication::sendEvent(dlg->toField(), &key);
    // Typing moves the choice from the current page to the range. From keeps the 4 that the
    // current page put there, hence the answer 4 to 6.
    EXPECT_TRUE(dlg->fromTo()->isChecked());
    dlg->numberPages()->setChecked(true);
    for (auto* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "&Ok") b->click();
  });
  // A statement of seven pages with page 4 current.
  const auto answer = ui.AskPrintRange({7, 4});
  ui::SetUi(nullptr);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->fromPage, 4);
  EXPECT_EQ(answer->toPage, 6);
  EXPECT_TRUE(answer->numberPages);
}

// The window as a user's mouse and keyboard drive it through the window
// system: the choices and the page arrows clicked, a page typed into the
// clicked field, the page numbers ticked, Enter for "Ok"; Esc cancels.
TEST(PrintRangeWindow, MouseAndKeysThroughTheWindowSystem) {
  QtUi ui;
  ui::SetUi(&ui);
  testing::WhenModal([](QWidget* w) {
    auto* dlg = qobject_cast<TFTiskOdDo*>(w);
    ASSERT_NE(dlg, nullptr);
    const QList<QToolButton*> arrows = dlg->findChildren<QToolButton*>();
    // The steps below pick the arrows by position, so this count and order must hold before any of
    // them is used.
    ASSERT_EQ(arrows.size(), 4);  // From up, From down, To up, To down
    auto click = [](QWidget* c) { testing::Click(c, c->rect().center()); };
    // The steps build on one another and cannot be reordered. From 4 to 4, To goes up to 5; From
    // goes up twice to 6 and takes To along; To goes down to 5 and takes From along. Choosing
    // everything leaves 5 and 5 in the fields, and only To is then typed over with 7.
    const struct {
      const char* what;
      std::function<void()> act;
      const char *from, *to;
      QRadioButton* checked;
    } steps[] = {
        {"the current page", [&] { click(dlg->current()); }, "4", "4", dlg->current()},
        {"To up", [&] { click(arrows[2]); }, "4", "5", dlg->fromTo()},
        {"From up twice: To follows", [&] { click(arrows[0]); click(arrows[0]); }, "6", "6", dlg->fromTo()},
        {"To down: From follows", [&] { click(arrows[3]); }, "5", "5", dlg->fromTo()},
        {"everything", [&] { click(dlg->all()); }, "5", "5", dlg->all()},
        {"7 typed over To",
         [&] {
           // The click gives the field the focus, so keys sent to the dialog land there. End and
           // Backspace remove the old 5 wherever the click put the cursor.
           click(dlg->toField());
           testing::Key(dlg, Qt::Key_End);
           testing::Key(dlg, Qt::Key_Backspace);
           testing::Key(dlg, Qt::Key_7);
         },
         "5", "7", dlg->fromTo()},
        {"the page numbers ticked", [&] { click(dlg->numberPages()); }, "5", "7", dlg->fromTo()},
    };
    for (const auto& s : steps) {
      s.act();
      EXPECT_EQ(dlg->fromField()->text(), s.from) << s.what;
      EXPECT_EQ(dlg->toField()->text(), s.to) << s.what;
      EXPECT_TRUE(s.checked->isChecked()) << s.what;
    }
    EXPECT_TRUE(dlg->numberPages()->isChecked());
    // Enter is pressed while the page-numbers box has the focus, and still answers as "Ok".
    testing::Key(dlg, Qt::Key_Return);
  });
  const auto answer = ui.AskPrintRange({7, 4});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->fromPage, 5);
  EXPECT_EQ(answer->toPage, 7);
  EXPECT_TRUE(answer->numberPages);
  testing::WhenModal([](QWidget* w) { testing::Key(w, Qt::Key_Escape); });
  EXPECT_FALSE(ui.AskPrintRange({7, 4}).has_value());
  ui::SetUi(nullptr);
}

TEST(PrintRangeWindow, StornoCancels) {
  QtUi ui;
  ui::SetUi(&ui);
  testing::WhenModal([](QWidget* w) {
    for (auto* b : w->findChildren<QPushButton*>())
      if (b->text() == "Storno") b->click();
  });
  // Cancelling gives no value at all, which callers can tell from a choice of all pages.
  EXPECT_FALSE(ui.AskPrintRange({3, 1}).has_value());
  ui::SetUi(nullptr);
}

// A printer the program cannot take (one gone since the list was made):
// Ok still answers with the pages, a box names the printer, and the printer
// the program had stays its printer.
TEST(PrintRangeWindow, APrinterThatCannotBeSetIsSaid) {
  QtUi qt;
  ui::ScriptedUi scripted;  // the box goes through the installed port
  // The shared printer outlives this window, so its state is noted now and compared afterwards.
  // Validity is compared rather than expected true, as a machine without a printer has none that
  // is valid.
  const QString before = SharedPrinter().printerName();
  const bool wasValid = SharedPrinter().isValid();
  testing::WhenModal([](QWidget* w) {
    auto* dlg = qobject_cast<TFTiskOdDo*>(w);
    ASSERT_NE(dlg, nullptr);
    dlg->printers()->addItem(QStringLiteral("Zmizela tiskarna"));
    // The added name is the last item of the list, whatever printers are installed here.
    dlg->printers()->setCurrentIndex(dlg->printers()->count() - 1);
    for (auto* b : dlg->findChildren<QPushButton*>())
      if (b->text() == "&Ok") b->click();
  });
  // No page choice is touched, so the answer is everything, 1 to 3, and not the current page 2.
  const auto answer = qt.AskPrintRange({3, 2});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->fromPage, 1);
  EXPECT_EQ(answer->toPage, 3);
  // Comparing the whole list also proves that just one box was shown.
  EXPECT_EQ(scripted.Texts(), std::vector<std::string>{Utf8ToCp1250("Tiskárnu Zmizela tiskarna nelze nastavit !")});
  EXPECT_EQ(SharedPrinter().printerName(), before);
  EXPECT_EQ(SharedPrinter().isValid(), wasValid);
}

}  // namespace
}  // namespace qvo::qt
