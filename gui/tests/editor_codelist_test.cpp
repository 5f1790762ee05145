// Alt+R on a coded field opens the code-list picker over the field's real
// list; the row chosen goes into the field and is stored in the record.
#include <QApplication>
#include <QTableWidget>
#include <QTest>

#include "testkit/editor/statement_fixture.h"
#include "gui/codelist_picker.h"
#include "gui/dataedit.h"
#include "gui/fieldeditors.h"
#include "gui/tests/editor_window_helpers.h"
#include "gui/tests/gui_helpers.h"
#include "gui/tests/window_input.h"

namespace qvo::qt {
namespace {

class EditorCodeList : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(800, 600);
    ASSERT_NO_FATAL_FAILURE(InstallCoded());
  }
  void TearDown() override {
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  TDataEditPanel* OpenPanel() { return testing::OpenEditorPanel(host, ui); }
  static void Key(TDataEditPanel* p, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* target = p->CurrentEditor() ? static_cast<QWidget*>(p->CurrentEditor()) : p;
    QTest::keyClick(target, Qt::Key(key), m);
    QCoreApplication::processEvents();
  }
  QWidget host;
};

TEST_F(EditorCodeList, TheSecondRowPickedIsStoredInTheField) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->CurrentField(), 2);  // KRAJ: no list
  Key(p, Qt::Key_Tab);
  ASSERT_EQ(p->CurrentField(), 3);
  QString title;
  int rows = 0;
  testing::WhenModal([&](QWidget* w) {
    auto* picker = static_cast<TFCisPol*>(w);
    title = picker->windowTitle();
    QTableWidget* grid = picker->grid();
    while (rows < grid->rowCount() && grid->item(rows, 0) && !grid->item(rows, 0)->text().isEmpty()) ++rows;
    EXPECT_EQ(grid->currentRow(), 0);  // the field's value, 0001
    grid->setCurrentCell(1, 0);
    testing::KeyClick(grid, Qt::Key_Return);
  });
  Key(p, Qt::Key_R, Qt::AltModifier);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(title, QString::fromUtf8("Výběr do pole KOD :"));
  EXPECT_EQ(rows, 3);  // region 01 only
  EXPECT_EQ(p->CurrentField(), 3);
  ASSERT_NE(p->CurrentEditor(), nullptr);
  EXPECT_EQ(p->CurrentEditor()->text(), QStringLiteral("0002"));
  EXPECT_EQ(Get("KOD"), "0002");
  EXPECT_TRUE(p->Modified());
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());

  // On a field without a list Alt+R keeps the editor where it is.
  Key(p, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(p->CurrentField(), 2);
  Key(p, Qt::Key_R, Qt::AltModifier);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(p->CurrentField(), 2);
  ASSERT_NE(p->CurrentEditor(), nullptr);
  EXPECT_EQ(p->CurrentEditor()->text(), QStringLiteral("01"));
}

// The same as a user's keyboard gives it, through the window system: Tab to
// the coded field, Alt+R opens the picker on the field's code, the arrows
// and Enter choose a row, Esc leaves the value as it was.
TEST_F(EditorCodeList, AltRArrowsEnterAndEscThroughTheWindowSystem) {
  TDataEditPanel* p = OpenPanel();
  ASSERT_NE(p, nullptr);
  testing::Key(p, Qt::Key_Tab);
  QCoreApplication::processEvents();
  ASSERT_EQ(p->CurrentField(), 3);
  const struct {
    std::vector<Qt::Key> keys;  // in the picker
    const char* value;
  } picks[] = {
      {{Qt::Key_Down, Qt::Key_Return}, "0002"},
      {{Qt::Key_Down, Qt::Key_Return}, "0003"},
      {{Qt::Key_Up, Qt::Key_Escape}, "0003"},
  };
  for (const auto& pick : picks) {
    bool shown = false;
    testing::WhenModal([&](QWidget* w) {
      shown = true;
      for (Qt::Key k : pick.keys) testing::Key(w, k);
      if (w->isVisible()) static_cast<QDialog*>(w)->reject();  // a failed step leaves it open
    });
    testing::Key(p, Qt::Key_R, Qt::AltModifier);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(shown) << pick.value;
    // The window manager gives the editor back the focus when the picker
    // closes (the offscreen system has none to do it).
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_EQ(p->CurrentField(), 3) << pick.value;
    ASSERT_NE(p->CurrentEditor(), nullptr) << pick.value;
    EXPECT_EQ(p->CurrentEditor()->text(), QString(pick.value));
    EXPECT_EQ(Get("KOD"), pick.value);
    EXPECT_TRUE(p->CurrentEditor()->hasFocus()) << pick.value;
  }
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

}  // namespace
}  // namespace qvo::qt
