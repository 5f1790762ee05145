// The editor window on a statement whose identifier is typed on the form:
// "nový výkaz", then "export", then a name typed and "zápis".
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "db/engine.h"
#include "db/recordlayer.h"
#include "editor/recordsteps.h"
#include "gui/dataedit.h"
#include "gui/fieldeditors.h"
#include "gui/tests/editor_window_helpers.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::qt {
namespace {

class FooterOnANewStatement : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(800, 600);
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"NAZEV", 1, 66, 0, 0, 20, 30, 20, 5, "NAZEV"}});
    first = Add("25596641", "1203", {{"NAZEV", "n1"}});
  }
  void TearDown() override {
    EditorCommandHooks() = {};
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  QPushButton* Button(int command) {
    for (QPushButton* b : host.findChild<TDataEdit*>()->Footer()->Buttons())
      if (b->property("tag").toInt() == command) return b;
    return nullptr;
  }
  void Click(int command) {
    QPushButton* b = Button(command);
    ASSERT_NE(b, nullptr) << command;
    QTest::mouseClick(b, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  QWidget host;
  int32_t first = 0;
};


// "export" on the new statement nothing was typed into is refused with a
// text; the form stays on the new statement, so a name typed afterwards and
// written with "zápis" makes a statement of its own and never replaces the
// name of the statement shown before.
TEST_F(FooterOnANewStatement, ExportThenTypingNeverChangesTheStoredStatement) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(DataEditor()->MayCreateDelete);
  Click(kCmdNewStatement);
  ASSERT_TRUE(IsNewRecord(Complex()));
  std::vector<std::vector<std::string>> exported;
  EditorCommandHooks().ExportStatements = [&](const std::vector<std::string>& keys, void*) { exported.push_back(keys); };
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  Click(kCmdExport);
  EXPECT_TRUE(exported.empty());
  EXPECT_TRUE(IsNewRecord(Complex()));
  bool told = false;
  for (const std::string& t : ui.Texts()) told = told || t.find(Cz("nelze jej exportovat")) != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(ui.Texts());
  DataEditor()->CurrentPage = 1;
  Set("ICO", "11111111");
  Set("OBDOBI", "1204");
  Set("NAZEV", "zz");
  TFieldExit e;
  e.Command = 266;
  e.Field = 3;
  e.Changed = true;
  DataEditor()->FieldExit(e);
  ui.Clear();
  Click(kCmdSave);
  GotoRec(Complex(), first);
  EXPECT_EQ(Get("NAZEV"), "n1    ") << ::testing::PrintToString(ui.Texts());
}

// "nový výkaz" over data that may only be read: the box names the data
// file at the click, and the window stays on the stored statement with its
// name, instead of a blank statement whose typing its save would refuse.
TEST_F(FooterOnANewStatement, NewStatementOverReadOnlyDataIsRefusedAtTheClick) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(DataEditor()->MayCreateDelete);
  const std::string data = Cp1250ToUtf8(BTDataFileName(Complex()->FileBlock));
  Complex()->ReadOnlyFile = true;  // as an opening of a file that may only be read sets it
  ui.Clear();
  Click(kCmdNewStatement);
  std::vector<std::string> said;
  for (const std::string& t : ui.Texts()) said.push_back(Cp1250ToUtf8(t));
  EXPECT_EQ(said, std::vector<std::string>{"Výkazy nebyly založeny: datový komplex " + data + " je jen pro čtení."});
  EXPECT_FALSE(IsNewRecord(Complex()));
  EXPECT_FALSE(DataEditor()->NewRecordMode);
  EXPECT_EQ(Complex()->RecNo, first);
  EXPECT_EQ(Get("NAZEV"), "n1    ");
  EXPECT_FALSE(p->Modified());
  Complex()->ReadOnlyFile = false;
}

}  // namespace
}  // namespace qvo::qt
