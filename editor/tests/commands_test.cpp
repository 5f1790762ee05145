// The editor's commands: going to a record number, the key search on an
// empty file, the export question, the check without a check program, the
// comment and the write.
#include <string>
#include <utility>

#include "tasks/itemnames.h"
#include "tasks/rights.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

class Commands : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Install(Task("vyk", "vyk.v01"));
    SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}, {"NAZEV", 1, 65, 0, 0, 20, 30, 10, 5, "NAZEV"}});
  }
  TEditorCommandResult Run(TDataEditor& ed, int command, bool modified = false) {
    return ed.RunEditorCommand(command, modified);
  }
};

TEST_F(Commands, ARecordNumberIsAskedUntilItIsOneOrCancelled) {
  Add("25596641", "1203");
  const int32_t second = Add("25596641", "1204");
  TDataEditor& ed = Open();
  for (const char* answer : {"abc", "99999999999", "", "2x"}) ui.Queue(std::optional<std::string>(answer));
  ui.Queue(std::optional<std::string>(" " + std::to_string(second) + " "));
  const TEditorCommandResult r = Run(ed, kCmdGotoRecord);
  EXPECT_TRUE(r.RecordChanged);
  EXPECT_FALSE(r.Restart);
  EXPECT_EQ(Complex()->RecNo, second);
  int asked = 0;
  for (const auto& s : ui.shown()) asked += s.kind == ui::Shown::Input && Cp1250ToUtf8(s.text) == "Zadej číslo věty :";
  EXPECT_EQ(asked, 5);
  // Cancelling leaves the editor on its statement: no restart, no move.
  ui.Queue(std::optional<std::string>());
  const TEditorCommandResult cancelled = Run(ed, kCmdGotoRecord);
  EXPECT_FALSE(cancelled.Restart || cancelled.RecordChanged);
  EXPECT_EQ(Complex()->RecNo, second);
}

TEST_F(Commands, KeyCommandsOnAnEmptyFileDoNothing) {
  // With the identifier on the form the editor opens on a new statement.
  SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"}, {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"}});
  TDataEditor& ed = Open();
  ASSERT_TRUE(ed.MayCreateDelete);
  ui.Clear();
  for (int command : {kCmdFindKey, kCmdGotoRecord, kCmdKeyRange}) {
    const TEditorCommandResult r = Run(ed, command);
    EXPECT_FALSE(r.Restart || r.RecordChanged) << command;
  }
  EXPECT_TRUE(ui.shown().empty()) << ::testing::PrintToString(ui.Texts());
}

TEST_F(Commands, FindByKeyGoesToTheNearestHigherKey) {
  Add("25596641", "1203");
  const int32_t second = Add("25596641", "1205");
  TDataEditor& ed = Open();
  ui.Clear();
  ui.Queue(std::vector<std::string>{"25596641", "1204"});
  const TEditorCommandResult r = Run(ed, kCmdFindKey);
  EXPECT_TRUE(r.RecordChanged);
  EXPECT_EQ(Complex()->RecNo, second);
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].caption), "Zadejte složky klíče věty :");
  ASSERT_EQ(ui.shown()[0].keyComponents.rows.size(), 2u);
  EXPECT_EQ(ui.shown()[0].keyComponents.rows[0].type, 'C');  // typed as the fields are
  // Cancelling the key range ends the command without a move.
  ui.Clear();
  ui.Queue(ui::Button::Cancel);
  const TEditorCommandResult cancelled = Run(ed, kCmdKeyRange);
  EXPECT_FALSE(cancelled.RecordChanged || cancelled.Restart);
  EXPECT_EQ(Complex()->RecNo, second);
}

// A dated index: the validity part is proposed as a date the key dialog
// takes (through the validity field's picture where it has one), and the
// search, the proposal taken as it stands, walks to the record still valid
// at that date.
class DatedKeyCommands : public Commands,
                         public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(DatedKeyCommands, FindByKeyProposesTheDateAndWalksToTheValidRecord) {
  const auto& [mask, proposed] = GetParam();
  testkit::CheckTask t = Task("vyd", "vyd.v01");
  testkit::CheckField date;
  date.type = 'D';
  date.length = 4;
  date.name = "PLATIOD";
  t.fields.insert(t.fields.begin(), date);
  date.name = "NEPLATIPO";
  date.mask = mask;
  t.fields.push_back(date);
  t.module.keys.push_back({"ICO+NEPLATIPO", 12, 1});
  Install(t);
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  ValidityDate = "1120601";  // 1 June 2012
  Add("25596641", "1203", {{"NEPLATIPO", "31.12.2010"}});
  const int32_t valid = Add("25596641", "1204", {{"NEPLATIPO", "31.12.2099"}});
  Add("27082440", "1203", {{"NEPLATIPO", "31.12.2099"}});
  TDataEditor& ed = Open();
  SelectKeyAfterWrite(Complex(), 2);
  ASSERT_TRUE(Complex()->ValidityTest);
  ui.Clear();
  ui.Queue(std::vector<std::string>{"25596641"});  // the validity part as proposed
  const TEditorCommandResult r = Run(ed, kCmdFindKey);
  ValidityDate.clear();
  ASSERT_FALSE(ui.shown().empty());
  ASSERT_EQ(ui.shown()[0].keyComponents.rows.size(), 2u);
  EXPECT_EQ(ui.shown()[0].keyComponents.rows[1].mask, mask);
  EXPECT_EQ(ui.shown()[0].keyComponents.rows[1].value, proposed);
  EXPECT_EQ(ui.shown().size(), 1u) << ::testing::PrintToString(ui.Texts());  // neither "not found" nor a bad number
  EXPECT_TRUE(r.RecordChanged);
  EXPECT_EQ(Complex()->RecNo, valid);
}

INSTANTIATE_TEST_SUITE_P(Pictures, DatedKeyCommands,
                         ::testing::Values(std::pair<std::string, std::string>{"", "01.06.2012"},
                                           std::pair<std::string, std::string>{"dd/mm/yyyy", "01/06/2012"}));

// Without the read right on a field of the identifier the key search says
// so and does nothing else; a field outside the identifier does not count.
TEST_F(Commands, FindByKeyNeedsTheReadRightOnTheWholeIdentifier) {
  const int32_t first = Add("25596641", "1203");
  Add("25596641", "1205");
  TDataEditor& ed = Open();
  ASSERT_FALSE(CurrentTask->ItemRights.empty());
  auto right = [](const char* field) -> uint8_t& {
    return CurrentTask->ItemRights[DbFieldToTaskItem(CurrentTask, uint16_t(FindDbFieldByName(CurrentTask, field))) - 1];
  };
  right("OBDOBI") = uint8_t(right("OBDOBI") & ~kRightRead);
  ui.Clear();
  const TEditorCommandResult r = Run(ed, kCmdFindKey);
  EXPECT_FALSE(r.RecordChanged || r.Restart);
  EXPECT_EQ(Complex()->RecNo, first);
  ASSERT_EQ(ui.shown().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Nemáte právo čtení k celému identifikátoru věty.");
  right("OBDOBI") |= kRightRead;
  right("JMENO") = uint8_t(right("JMENO") & ~kRightRead);
  ui.Clear();
  ui.Queue(std::vector<std::string>{"25596641", "1204"});
  EXPECT_TRUE(Run(ed, kCmdFindKey).RecordChanged);
  EXPECT_NE(Complex()->RecNo, first);
}

TEST_F(Commands, ExportAsksFirstAndHandsOverTheStatementsKey) {
  Add("25596641", "1203");
  TDataEditor& ed = Open();
  std::vector<std::vector<std::string>> exported;
  EditorCommandHooks().ExportStatements = [&](const std::vector<std::string>& keys, void*) { exported.push_back(keys); };
  ui.Queue(ui::YesNoAnswer::No);
  Run(ed, kCmdExport);
  EXPECT_TRUE(exported.empty());
  ui.Queue(ui::YesNoAnswer::Yes);
  Run(ed, kCmdExport);
  EditorCommandHooks() = {};
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0], std::vector<std::string>{"255966411203"});
}

TEST_F(Commands, CheckWithoutACheckProgramSaysSo) {
  Add("25596641", "1203");
  TDataEditor& ed = Open();
  ui.Clear();
  Run(ed, kCmdCheck);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), "Pro úlohu \"vyk\" není k dispozici program kontrol.");
}

TEST_F(Commands, SaveWritesTheStatement) {
  const int32_t rec = Add("25596641", "1203");
  TDataEditor& ed = Open();
  Set("NAZEV", "abc");
  Run(ed, kCmdSave, true);
  EXPECT_EQ(Complex()->EditMark, 0);
  GotoRec(Complex(), rec);
  EXPECT_EQ(Get("NAZEV"), "abc   ");
}

TEST_F(Commands, CommentEditsTheStatementsComment) {
  Add("25596641", "1203");
  TDataEditor& ed = Open();
  ui.Clear();
  ui.Queue(std::optional<std::string>("pozn\u00e1mka"));
  Run(ed, kCmdComment);
  bool edited = false;
  for (const auto& s : ui.shown()) edited = edited || s.kind == ui::Shown::TextEdit;
  EXPECT_TRUE(edited);
}

}  // namespace
}  // namespace qvo::editortest
