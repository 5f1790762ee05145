// The windows driven through the window system, as a user's mouse and
// keyboard drive them: the code-list picker's paging, arrows and double
// click, the navigator's lists and the drag of a component.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolButton>

#include "gui/codelist_picker.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/codelist_source.h"

namespace qvo::qt {
namespace {

using namespace testing;

int Code(QTableWidget* grid, int row) { return grid->item(row, 0)->text().toInt(); }

// Every line the picker holds is a line the user sees, also after the window
// system made the window larger, and its keys page by those lines: PgDn brings the last seen code to the top, Down on the last
// line moves the list by one under a selection that stays on the last line,
// so does the spin button, digits typed in the grid search, and a double
// click chooses.
TEST(PickerInput, PagingAndArrowsStayOnTheLinesShown) {
  ui::ScriptedUi scripted;
  testkit::VectorSource src(testkit::ThousandCodes());
  TPickerMemory memory;
  std::string chosen;
  int lines = 0, doubleClicked = -1;
  // The last line shows (at least its larger part); one more would not.
  auto linesAreSeen = [](QTableWidget* grid) {
    const int lines = grid->rowCount(), seen = grid->viewport()->height();
    const int lastTop = grid->rowViewportPosition(lines - 1), rowHeight = grid->rowHeight(lines - 1);
    EXPECT_LE(lastTop + rowHeight / 2, seen) << lines << " lines of " << rowHeight;
    EXPECT_GT(lastTop + 2 * rowHeight, seen) << lines << " lines";
  };
  auto drive = [&](QWidget* w) {
    auto* picker = static_cast<TFCisPol*>(w);
    QTableWidget* grid = picker->grid();
    linesAreSeen(grid);
    // The codes show whole, and the columns fill the grid.
    QStyleOptionViewItem option;
    option.initFrom(grid);
    option.font = grid->font();
    option.features = QStyleOptionViewItem::HasDisplay;
    // (with the grid line inside the cell)
    EXPECT_GE(grid->columnWidth(0), grid->itemDelegate()->sizeHint(option, grid->model()->index(0, 0)).width() + 1);
    EXPECT_EQ(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width() - 11 - 1);
    // The window made higher by the window system: more lines, the same first row.
    const int before = grid->rowCount(), firstShown = Code(grid, 0);
    picker->windowHandle()->resize(picker->width(), picker->height() + 120);
    QTRY_VERIFY(grid->rowCount() > before);
    EXPECT_EQ(Code(grid, 0), firstShown);
    linesAreSeen(grid);
    lines = grid->rowCount();
    grid->setFocus();
    const int first = Code(grid, 0);
    Key(grid, Qt::Key_PageDown);
    EXPECT_EQ(Code(grid, 0), first + lines - 1);
    // Down to the last line, then once more: the list moves, the view does not.
    while (grid->currentRow() < lines - 1) Key(grid, Qt::Key_Down);
    const int top = Code(grid, 0);
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(Code(grid, 0), top + 1);
    EXPECT_EQ(grid->currentRow(), lines - 1);
    EXPECT_EQ(grid->rowAt(0), 0);
    // The spin button below steps the list by one.
    QList<QToolButton*> spins = picker->findChildren<QToolButton*>();
    ASSERT_EQ(spins.size(), 2);
    QToolButton* down = spins[0]->arrowType() == Qt::DownArrow ? spins[0] : spins[1];
    Click(down, down->rect().center());
    EXPECT_EQ(Code(grid, 0), top + 2);
    // Digits typed in the grid search: the list stands on the first code not below them.
    grid->setFocus();
    for (Qt::Key k : {Qt::Key_0, Qt::Key_7, Qt::Key_5}) Key(grid, k);
    EXPECT_EQ(picker->searchBox()->text(), "075");
    ASSERT_GE(grid->currentRow(), 0);
    EXPECT_EQ(Code(grid, grid->currentRow()), 750);
    doubleClicked = Code(grid, 1);
    const QRect cell = grid->visualItemRect(grid->item(1, 1));
    DoubleClick(grid->viewport(), cell.center());
  };
  WhenModal([&](QWidget* w) {
    drive(w);
    if (w->isVisible()) static_cast<QDialog*>(w)->reject();  // a failed step leaves it open
  });
  EXPECT_EQ(PickFromCodeList(nullptr, src.source(), 2, true, Cz("Výběr do pole KOD :"), "0500", memory, chosen),
            PickOutcome::Chosen);
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(std::stoi(chosen), doubleClicked);
}

}  // namespace
}  // namespace qvo::qt
