// The workbook view of the XLS import: its sheets read-only, the chosen
// area with its cell texts, the refused corner cell and workbooks that do
// not open.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "common/failure.h"
#include "gui/import_xls.h"
#include "gui/qtext.h"
#include "gui/tests/window_input.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/workbook_keys.h"

namespace qvo::qt {
namespace {

// Each test starts with a two-sheet workbook written to its own temporary folder: the first sheet
// gets a name and no cells, the second a block of 3 columns by 4 rows. The scripted ui collects
// the message texts, so a test can check both that a message came and that none did.
class ImportXlsView : public ::testing::Test {
 protected:
  void SetUp() override {
    TXlsBook out;
    out.Sheets.resize(2);
    out.Sheets[0].Name = Cz("Prázdný");
    out.Sheets[1].Name = "Data";
    // Cell takes the column first, while the table's item takes the row first. The text spells row
    // then column, so a swap of the two shows: row 2, column 1 holds "ř21".
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) out.Sheets[1].Cell(c, r).Text = Cz("ř") + std::to_string(r) + std::to_string(c);
    std::string error;
    // A fatal failure here keeps the test body from running, so no test works on a workbook that
    // was not written.
    ASSERT_TRUE(SaveXlsBook(out, book, error)) << error;
  }
  void TearDown() override { ResetFailureState(); }

  // Declared before book, whose initialiser builds its path from this folder; members are
  // initialised in the order of declaration.
  testkit::TempDir dir;
  const std::string book = dir / "kniha.xlsx";
  ui::ScriptedUi ui;
};

TEST_F(ImportXlsView, TheChosenAreaGivesItsBoundsAndCellTexts) {
  TFImportXls form;
  EXPECT_EQ(form.windowTitle(), Qz("Import dat z XLS-souboru"));
  // The form is never shown in this test, so isVisible would be false for its children in any
  // case; isHidden tells whether the button itself was hidden.
  EXPECT_TRUE(form.okButton()->isHidden());
  EXPECT_EQ(form.book()->tabText(0), Qz("List1"));
  // Stands in for the file dialog, so Choose gets a path without a modal window to wait for.
  form.chooser = [&](QWidget*, const QString&) { return PathToQ(book); };
  form.Choose();
  EXPECT_FALSE(form.okButton()->isHidden());
  EXPECT_EQ(form.fileName()->text(), PathToQ(book));
  ASSERT_EQ(form.book()->count(), 2);
  EXPECT_EQ(form.book()->tabText(0), Qz("Prázdný"));
  QTableWidget* data = form.sheet(1);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->rowCount(), 4);
  EXPECT_EQ(data->columnCount(), 3);
  EXPECT_EQ(data->item(2, 1)->text(), Qz("ř21"));
  EXPECT_EQ(data->editTriggers(), QAbstractItemView::NoEditTriggers);
  form.book()->setCurrentIndex(1);
  // The range is given as top, left, bottom, right: rows 1 to 3 and columns 1 to 2. The selection
  // is compared below as left, top, right, bottom, hence 1, 1, 2, 3.
  data->setRangeSelected(QTableWidgetSelectionRange(1, 1, 3, 2), true);
  form.Confirm();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const TXlsImportSelection& sel = form.selection();
  EXPECT_EQ(sel.SheetIndex, 1);
  EXPECT_EQ(std::vector<int>({sel.Left, sel.Top, sel.Right, sel.Bottom}), std::vector<int>({1, 1, 2, 3}));
  // The keys count the area's cells row by row from 0, not from the sheet's corner. With two
  // columns, "ř21" at row 2, column 1 has key (2 - 1) * 2 + (1 - 1) = 2.
  EXPECT_EQ(sel.Cells, (std::map<size_t, std::string>{{0, Cz("ř11")}, {1, Cz("ř12")}, {2, Cz("ř21")},
                                                      {3, Cz("ř22")}, {4, Cz("ř31")}, {5, Cz("ř32")}}));
  EXPECT_TRUE(ui.Texts().empty());
}

// The view as a user's mouse and keyboard use it, through the window system:
// Enter does nothing before "volba" is clicked, the sheet's tab clicked, the
// area dragged with the mouse or widened with Shift and the arrows; Ok
// clicked or Enter takes the area, Esc or Storno takes nothing.
TEST_F(ImportXlsView, SheetAndAreaChosenThroughTheWindowSystem) {
  namespace wi = qvo::qt::testing;
  // visualItemRect is in the viewport's coordinates, so the mouse events below go to the viewport,
  // while the keys go to the table.
  auto cell = [](QTableWidget* t, int row, int column) {
    return t->visualItemRect(t->item(row, column)).center();
  };
  const std::function<void(QTableWidget*)> drag = [&](QTableWidget* t) {
    wi::MousePress(t->viewport(), cell(t, 1, 1));
    wi::MouseMove(t->viewport(), cell(t, 2, 2));
    wi::MouseMove(t->viewport(), cell(t, 3, 2));
    wi::MouseRelease(t->viewport(), cell(t, 3, 2));
  };
  // The click makes row 1, column 1 the current cell; one Shift+Right and two Shift+Down then
  // extend the area to row 3, column 2, the same one the drag covers.
  const std::function<void(QTableWidget*)> arrows = [&](QTableWidget* t) {
    wi::Click(t->viewport(), cell(t, 1, 1));
    wi::Key(t, Qt::Key_Right, Qt::ShiftModifier);
    wi::Key(t, Qt::Key_Down, Qt::ShiftModifier);
    wi::Key(t, Qt::Key_Down, Qt::ShiftModifier);
  };
  // Each way of selecting is paired with one ending that takes the area and one that drops it, and
  // between them the four cases use both buttons and both keys.
  const struct {
    const char* what;
    std::function<void(QTableWidget*)> select;
    const char* button;  // clicked to end, or null: the key
    Qt::Key key;
    bool taken;
  } cases[] = {
      {"dragged, Ok clicked", drag, "Ok", Qt::Key_unknown, true},
      {"Shift+arrows, Enter", arrows, nullptr, Qt::Key_Return, true},
      {"dragged, Esc", drag, nullptr, Qt::Key_Escape, false},
      {"Shift+arrows, Storno clicked", arrows, "Storno", Qt::Key_unknown, false},
  };
  for (const auto& c : cases) {
    TFImportXls form;
    // Counts the calls of the chooser, so that an Enter which set off "volba" would be noticed.
    int chosen = 0;
    form.chooser = [&](QWidget*, const QString&) {
      ++chosen;
      return PathToQ(book);
    };
    form.show();
    form.activateWindow();
    // Activation comes later than the call that asks for it, and key input needs the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << c.what;
    auto button = [&form](const char* text) {
      // The ampersand marking a button's shortcut letter is removed before comparing, so "&Ok"
      // would match "Ok"; text() returns a copy and the button keeps its label.
      for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text().remove('&') == text) return b;
      // The cast gives both returns the same type, which the lambda's deduced return type
      // requires.
      return static_cast<QPushButton*>(nullptr);
    };
    // Before a workbook is loaded Enter neither closes the view nor chooses.
    wi::Key(&form, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible()) << c.what;
    EXPECT_EQ(chosen, 0) << c.what;
    QPushButton* choose = button("volba");
    wi::Click(choose, choose->rect().center());
    ASSERT_EQ(form.book()->count(), 2) << c.what;
    QTabBar* tabs = form.book()->tabBar();
    wi::Click(tabs, tabs->tabRect(1).center());
    ASSERT_EQ(form.book()->currentIndex(), 1) << c.what;
    QTableWidget* data = form.sheet(1);
    c.select(data);
    // The area is checked before the window is ended, so a wrong selection is told apart from a
    // wrong confirmation.
    const QList<QTableWidgetSelectionRange> ranges = data->selectedRanges();
    ASSERT_EQ(ranges.size(), 1) << c.what;
    EXPECT_EQ(std::vector<int>({ranges[0].leftColumn(), ranges[0].topRow(), ranges[0].rightColumn(),
                                ranges[0].bottomRow()}),
              std::vector<int>({1, 1, 2, 3}))
        << c.what;
    if (c.button) {
      QPushButton* b = button(c.button);
      wi::Click(b, b->rect().center());
    } else {
      wi::Key(data, c.key);
    }
    (void)QTest::qWaitFor([&form] { return !form.isVisible(); }, 2000);
    // The wait gives up after 2000 ms and its result is dropped; this check reports a window still
    // open, with the name of the case.
    EXPECT_FALSE(form.isVisible()) << c.what;
    EXPECT_EQ(chosen, 1) << c.what;
    EXPECT_EQ(form.result(), c.taken ? QDialog::Accepted : QDialog::Rejected) << c.what;
    if (c.taken) {
      const TXlsImportSelection& sel = form.selection();
      EXPECT_EQ(sel.SheetIndex, 1) << c.what;
      EXPECT_EQ(std::vector<int>({sel.Left, sel.Top, sel.Right, sel.Bottom}), std::vector<int>({1, 1, 2, 3}))
          << c.what;
    }
    EXPECT_TRUE(ui.Texts().empty()) << c.what;
  }
}

// The refusal leaves the form usable: the same form then takes a wider area, in which the corner
// cell counts like the others.
TEST_F(ImportXlsView, TheCornerCellAloneIsNoArea) {
  TFImportXls form;
  ASSERT_TRUE(form.LoadFile(PathToQ(book)));
  form.book()->setCurrentIndex(1);
  form.sheet(1)->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 0), true);
  form.Confirm();
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Nebyla vybrána oblast polí k importu !")});
  // Cells beside the corner are an area.
  form.sheet(1)->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 1), true);
  form.Confirm();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.selection().Cells, (std::map<size_t, std::string>{{0, Cz("ř00")}, {1, Cz("ř01")}}));
}

TEST_F(ImportXlsView, AWorkbookThatDoesNotOpenIsReportedAndTheFormStays) {
  TFImportXls form;
  // A good workbook is loaded first, so the checks after the failed load show that its file name,
  // its two tabs and the Ok button are gone.
  ASSERT_TRUE(form.LoadFile(PathToQ(book)));
  const std::string bad = dir / "spatny.xlsx";
  testkit::WriteWholeFile(bad, "no workbook");
  EXPECT_FALSE(form.LoadFile(PathToQ(bad)));
  ASSERT_EQ(ui.Texts().size(), 1u);
  const std::string text = ui.Texts()[0];
  // rfind from position 0 compares only the beginning of the text. The reason in the parentheses
  // is left open; only the closing part is checked next.
  EXPECT_EQ(text.rfind(Cz("Chyba při otevírání souboru ") + bad + " (", 0), 0u) << Cp1250ToUtf8(text);
  EXPECT_EQ(text.substr(text.size() - 3), ") !");
  EXPECT_TRUE(form.okButton()->isHidden());
  EXPECT_TRUE(form.fileName()->text().isEmpty());
  EXPECT_EQ(form.book()->count(), 1);
  EXPECT_EQ(form.result(), 0);
}

// A workbook of a few hundred kilobytes whose styles unpack to more than a
// workbook holds is refused by its reader as too large: the box says so and
// the form stays as it was.
TEST_F(ImportXlsView, AWorkbookUnpackingPastWhatABookHoldsIsReportedAsTooLarge) {
  TFImportXls form;
  ASSERT_TRUE(form.LoadFile(PathToQ(book)));
  const std::string large = dir / "velky.xlsx";
  // 20 << 20 is 20971520, so the key text asks for styles of that many bytes.
  testkit::workbookkeys::WriteXlsxFromKeyText(large, "stylesBytes=" + std::to_string(20 << 20) + "\r\n");
  EXPECT_FALSE(form.LoadFile(PathToQ(large)));
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], Cz("Chyba při otevírání souboru ") + large + Cz(" (sešit je příliš velký) !"));
  EXPECT_TRUE(form.okButton()->isHidden());
  EXPECT_TRUE(form.fileName()->text().isEmpty());
  EXPECT_EQ(form.result(), 0);
}

// Indices start at 0, so the far cell stretches the sheet to 2001 columns and 1000001 rows. The
// load still succeeds, the table stops at 1024 columns by 4096 rows, and cells inside that part
// keep their places.
TEST_F(ImportXlsView, ASheetReachingFarIsShownInPart) {
  TXlsBook out;
  out.Sheets.resize(1);
  out.Sheets[0].Cell(1, 1).Text = "b2";
  out.Sheets[0].Cell(2000, 1000000).Text = "far";
  std::string error;
  ASSERT_TRUE(SaveXlsBook(out, dir / "daleko.xlsx", error)) << error;
  TFImportXls form;
  ASSERT_TRUE(form.LoadFile(PathToQ(dir / "daleko.xlsx")));
  QTableWidget* t = form.sheet(0);
  EXPECT_EQ(t->columnCount(), 1024);
  EXPECT_EQ(t->rowCount(), 4096);
  EXPECT_EQ(t->item(1, 1)->text(), "b2");
}

}  // namespace
}  // namespace qvo::qt
