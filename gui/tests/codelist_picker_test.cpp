// The code-list picker window offscreen: rows in the grid, typing searches,
// Enter chooses, a failing list aborts.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QKeyEvent>

#include "gui/codelist_picker.h"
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

}  // namespace
}  // namespace qvo::qt
