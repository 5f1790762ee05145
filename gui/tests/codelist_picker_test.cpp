// The code-list picker window offscreen: rows in the grid, typing searches,
// Enter chooses, a failing list aborts.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "gui/codelist_picker.h"
#include "gui/tests/gui_helpers.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/codelist_source.h"

namespace qvo::qt {
namespace {

void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

TEST(CodeListPickerWindow, TypingInTheGridSearchesAndEnterChooses) {
  testkit::VectorSource src({{"A", "Auta"}, {"CH", "Chemie"}, {"H", "Hutnictvi"}});
  TFCisPol picker(src.source(), 2);
  picker.SetReverseAllowed(false);
  picker.SetOrder(1);
  picker.show();
  picker.ShowAt(QStringLiteral("Vyber"), "H");
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Vyber"));
  EXPECT_TRUE(picker.reverseButton()->isHidden());
  QTableWidget* grid = picker.grid();
  ASSERT_GE(grid->rowCount(), 4);  // three rows and empty lines below
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("A"));
  EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("CH"));
  EXPECT_EQ(grid->item(3, 0)->text(), QString());
  EXPECT_EQ(grid->currentRow(), 1);

  grid->setFocus();
  Key(grid, Qt::Key_C, "C");
  Key(grid, Qt::Key_H, "H");
  EXPECT_EQ(picker.searchBox()->text(), QStringLiteral("CH"));
  EXPECT_EQ(grid->currentRow(), 2);

  // Enter on an empty line keeps the picker open.
  grid->setCurrentCell(3, 0);
  Key(grid, Qt::Key_Return);
  EXPECT_TRUE(picker.isVisible());
  grid->setCurrentCell(2, 0);
  Key(grid, Qt::Key_Return);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.chosen(), "CH");
}

// Czech letters typed in the grid reach the search box as the other letters do.
TEST(CodeListPickerWindow, CzechLettersTypedInTheGridGoToTheSearchBox) {
  testkit::VectorSource src({{"A", "Auta"}, {"B", "Banky"}});
  TFCisPol picker(src.source(), 2);
  picker.SetReverseAllowed(false);
  picker.SetOrder(1);
  picker.show();
  picker.ShowAt(QStringLiteral("Vyber"), "");
  QTableWidget* grid = picker.grid();
  grid->setFocus();
  Key(grid, 0x10C, QStringLiteral("č"));  // Qt's key code of the č key
  Key(grid, 0x158, QStringLiteral("ř"));
  Key(grid, 0x11A, QStringLiteral("ě"));
  EXPECT_EQ(picker.searchBox()->text(), QStringLiteral("čřě"));
}

TEST(CodeListPickerWindow, PagesALongListAndAbortsOnAFailure) {
  testkit::VectorSource src(testkit::ThousandCodes());
  TFCisPol picker(src.source(), 2);
  picker.SetOrder(1);
  picker.show();
  picker.ShowAt(QStringLiteral("Vyber"), "0500");
  const int lines = picker.grid()->rowCount();
  ASSERT_GE(lines, 3);
  const QString first = picker.grid()->item(0, 0)->text();
  Key(picker.grid(), Qt::Key_PageDown);
  EXPECT_EQ(picker.grid()->item(0, 0)->text().toInt(), first.toInt() + lines - 1);
  EXPECT_FALSE(picker.reverseButton()->isHidden());
  picker.reverseButton()->click();
  EXPECT_EQ(picker.window().order(), 0);

  src.failNext = true;
  Key(picker.grid(), Qt::Key_PageDown);
  EXPECT_EQ(picker.result(), TFCisPol::kAborted);
}

// Enter and Space on the focused reverse button reverse the order as a click
// does and leave the picker open; a letter typed on it still searches.
TEST(CodeListPickerWindow, EnterAndSpaceOnTheReverseButtonReverseTheOrder) {
  testkit::VectorSource src({{"A", "Auta"}, {"B", "Banky"}, {"C", "Cukr"}});
  TFCisPol picker(src.source(), 2);
  picker.SetOrder(1);
  picker.show();
  picker.ShowAt(QStringLiteral("Vyber"), "A");
  QPushButton* rev = picker.reverseButton();
  ASSERT_FALSE(rev->isHidden());
  rev->setFocus();
  int order = picker.window().order();
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(k);
    QTest::keyClick(rev, k);
    EXPECT_NE(picker.window().order(), order);
    order = picker.window().order();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.chosen(), "");
  }
  QTest::keyClick(rev, Qt::Key_B, Qt::NoModifier);
  EXPECT_EQ(picker.searchBox()->text(), QStringLiteral("b"));
  EXPECT_TRUE(picker.isVisible());
}

// A window enlarged past the end of the list and shrunk again keeps the
// selected code selected and on display, and Enter takes that code.
TEST(CodeListPickerWindow, EnlargedThenShrunkKeepsTheSelectedCode) {
  std::vector<editor::CodeListRow> rows = testkit::ThousandCodes();
  rows.resize(40);
  testkit::VectorSource src(rows);
  TFCisPol picker(src.source(), 2);
  picker.SetOrder(1);
  picker.resize(360, 260);
  picker.show();
  picker.ShowAt(QStringLiteral("Vyber"), "0032");
  QTableWidget* grid = picker.grid();
  ASSERT_GE(grid->currentRow(), 0);
  ASSERT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("0032"));
  picker.resize(360, 1000);
  QCoreApplication::processEvents();
  ASSERT_GT(grid->rowCount(), 12);
  EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("0032"));
  picker.resize(360, 200);
  QCoreApplication::processEvents();
  ASSERT_LT(grid->rowCount(), 12);
  ASSERT_GE(grid->currentRow(), 0);
  ASSERT_LT(grid->currentRow(), int(picker.window().rows().size()));
  EXPECT_EQ(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("0032"));
  grid->setFocus();
  Key(grid, Qt::Key_Return);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.chosen(), "0032");
}

// The picker as the form panel opens it, over 3 and 1,000 rows and a list
// that fails.
TEST(CodeListPickerForAField, ShortListSortsCHAfterHAndChooses) {
  ui::ScriptedUi scripted;
  testkit::VectorSource src({{"A", "Auta"}, {"CH", "Chemie"}, {"H", "Hutnictvi"}});
  TPickerMemory memory;
  std::string chosen;
  testing::WhenModal([](QWidget* w) {
    auto* picker = static_cast<TFCisPol*>(w);
    EXPECT_EQ(picker->windowTitle(), QString::fromUtf8("Výběr do pole OKEC :"));
    EXPECT_TRUE(picker->reverseButton()->isHidden());
    QTableWidget* grid = picker->grid();
    // Three rows in a larger window, empty lines below; "CH" after "H".
    ASSERT_GE(grid->rowCount(), 5);
    EXPECT_EQ(grid->item(0, 0)->text(), "A");
    EXPECT_EQ(grid->item(1, 0)->text(), "H");
    EXPECT_EQ(grid->item(2, 0)->text(), "CH");
    EXPECT_EQ(grid->item(3, 0)->text(), "");
    EXPECT_EQ(grid->currentRow(), 1);  // the field's text, trimmed
    // PgDn at the end of the list changes nothing.
    Key(grid, Qt::Key_PageDown);
    EXPECT_EQ(grid->item(0, 0)->text(), "A");
    Key(grid, Qt::Key_C, "C");
    Key(picker->searchBox(), Qt::Key_H, "H");
    EXPECT_EQ(grid->currentRow(), 2);
    Key(grid, Qt::Key_Return);
  });
  EXPECT_EQ(PickFromCodeList(nullptr, src.source(), 2, false, Cz("Výběr do pole OKEC :"), "  H   ", memory, chosen),
            PickOutcome::Chosen);
  EXPECT_EQ(chosen, "CH");
  EXPECT_FALSE(memory.geometry.isEmpty());
  EXPECT_TRUE(scripted.shown().empty());
}

TEST(CodeListPickerForAField, LongListKeepsPlaceSizeAndOrderAndResizeKeepsTheFirstRow) {
  ui::ScriptedUi scripted;
  testkit::VectorSource src(testkit::ThousandCodes());
  TPickerMemory memory;
  std::string chosen;
  QString firstShown;
  testing::WhenModal([&](QWidget* w) {
    auto* picker = static_cast<TFCisPol*>(w);
    QTableWidget* grid = picker->grid();
    firstShown = grid->item(0, 0)->text();
    EXPECT_LT(firstShown.toInt(), 500);  // the wanted row is not on the first line
    picker->resize(420, 400);
    EXPECT_EQ(grid->item(0, 0)->text(), firstShown);
    picker->reverseButton()->click();
    Key(grid, Qt::Key_Escape);
  });
  EXPECT_EQ(PickFromCodeList(nullptr, src.source(), 2, true, Cz("Výběr do pole KOD :"), "0500", memory, chosen),
            PickOutcome::Closed);
  EXPECT_EQ(memory.order, 0);
  EXPECT_EQ(memory.geometry.size(), QSize(420, 400));
  // The next picker of the editor stands where this one stood, in its order.
  testing::WhenModal([&](QWidget* w) {
    auto* picker = static_cast<TFCisPol*>(w);
    EXPECT_EQ(picker->size(), QSize(420, 400));
    EXPECT_EQ(picker->window().order(), 0);
    EXPECT_TRUE(picker->grid()->item(0, 0)->text().startsWith("Polozka"));
    Key(picker->grid(), Qt::Key_Escape);
  });
  EXPECT_EQ(PickFromCodeList(nullptr, src.source(), 2, true, Cz("Výběr do pole KOD :"), "", memory, chosen),
            PickOutcome::Closed);
}

TEST(CodeListPickerForAField, AFailingListIsSaid) {
  ui::ScriptedUi scripted;
  testkit::VectorSource src(testkit::ThousandCodes());
  src.failPrevious = true;  // fails while the list is first filled
  TPickerMemory memory;
  std::string chosen;
  EXPECT_EQ(PickFromCodeList(nullptr, src.source(), 2, true, Cz("Výběr do pole KOD :"), "0500", memory, chosen),
            PickOutcome::Failed);
  ASSERT_EQ(scripted.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(scripted.shown()[0].text), "Došlo k chybě při práci s číselníkem !");

  // Failing later, while paging.
  src.failPrevious = false;
  scripted.Clear();
  testing::WhenModal([&](QWidget* w) {
    src.failNext = true;
    Key(static_cast<TFCisPol*>(w)->grid(), Qt::Key_PageDown);
  });
  EXPECT_EQ(PickFromCodeList(nullptr, src.source(), 2, true, Cz("Výběr do pole KOD :"), "0500", memory, chosen),
            PickOutcome::Failed);
  EXPECT_EQ(scripted.shown().size(), 1u);
}

// The picker shown in the order of codes, on the row of code H.
void ShowByCodeOnH(TFCisPol& picker) {
  picker.SetReverseAllowed(false);
  picker.SetOrder(1);
  picker.show();
  picker.ShowAt(QStringLiteral("Vyber"), "H");
}

// A key held with Ctrl or Alt is no typing: the search box keeps its text
// (the window system gives Ctrl+C as the control character 3), and so does
// the grid's row.
TEST(CodeListPickerWindow, ControlAndAltKeysInTheGridDoNotSearch) {
  testkit::VectorSource src({{"A", "Auta"}, {"C", "Cukr"}, {"H", "Hutnictvi"}});
  TFCisPol picker(src.source(), 2);
  ShowByCodeOnH(picker);
  QTableWidget* grid = picker.grid();
  grid->setFocus();
  const int row = grid->currentRow();
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
  } cases[] = {
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, QString(QChar(3))},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, QString(QChar(1))},
      {"Alt+C", Qt::Key_C, Qt::AltModifier, QStringLiteral("c")},
  };
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(picker.searchBox()->text(), QString()) << c.what;
    EXPECT_EQ(grid->currentRow(), row) << c.what;
  }
}

// Shift, the keypad and the third level of a Czech keyboard (its letters
// come with no Ctrl or Alt from the window system, the level marked or not)
// are typing: their letters and digits go to the search box.
TEST(CodeListPickerWindow, ShiftKeypadAndThirdLevelLettersInTheGridSearch) {
  testkit::VectorSource src({{"A", "Auta"}, {"C", "Cukr"}, {"H", "Hutnictvi"}});
  TFCisPol picker(src.source(), 2);
  ShowByCodeOnH(picker);
  QTableWidget* grid = picker.grid();
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
  } cases[] = {
      {"Shift+C", Qt::Key_C, Qt::ShiftModifier, QStringLiteral("C")},
      {"keypad 1", Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1")},
      {"third level d", 0x110, Qt::NoModifier, QString(QChar(0x111))},
      {"third level d, level marked", 0x110, Qt::GroupSwitchModifier, QString(QChar(0x111))},
  };
  for (const Case& c : cases) {
    picker.searchBox()->clear();
    grid->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
    QApplication::sendEvent(grid, &press);
    EXPECT_EQ(picker.searchBox()->text(), c.text) << c.what;
  }
}

}  // namespace
}  // namespace qvo::qt
