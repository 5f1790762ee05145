// The editor's commands: going to a record number, the key search on an
// empty file, the export question, the check without a check program, the
// comment and the write.
#include <string>
#include <utility>
#include <vector>

#include "tasks/itemnames.h"
#include "tasks/rights.h"
#include "tasks/statline.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

class Commands : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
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

// Five statements stored in an order other than their identifiers', the
// first and third of the file deleted: the live ones are records 2, 4 and 5,
// in key order 5 (1202), 4 (1204), 2 (1205).
class CommandsAfterDeletes : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    for (const char* period : {"1203", "1205", "1201", "1204", "1202"}) recs.push_back(Add("25596641", period));
    for (const int32_t gone : {recs[0], recs[2]}) {
      GotoRec(Complex(), gone);
      ASSERT_TRUE(DeleteCurrentRecord(Complex()).Written()) << Cp1250ToUtf8(DataErrorText);
    }
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  }
  // The record action, as the form panel runs it (0 enters the record
  // reached by a command, 1 and 3 are the first and the next statement).
  static void Act(TDataEditor& ed, int action) {
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
  }
  // Alt+N with the answers queued; the record reached entered as the form
  // panel enters it.
  TEditorCommandResult GoTo(TDataEditor& ed, const std::vector<std::string>& answers) {
    for (const std::string& a : answers) ui.Queue(std::optional<std::string>(a));
    const TEditorCommandResult r = Run(ed, kCmdGotoRecord);
    if (r.RecordChanged) Act(ed, 0);
    return r;
  }
  std::vector<int32_t> recs;
};

// The number Alt+N takes is the one the status line shows: a statement's
// place among those stored, in the order of the file (not of the key, and
// not its record number, which counts the deleted ones).
TEST_F(CommandsAfterDeletes, TheNumberTypedReachesTheStatementTheStatusLineNumbers) {
  TDataEditor& ed = Open();
  // Each statement as the editor's own steps reach it, with its number on
  // the status line.
  std::vector<std::pair<int32_t, std::string>> shown;
  Act(ed, 1);
  for (int i = 0; i < 3; ++i) {
    shown.emplace_back(Complex()->RecNo, PositionText);
    Act(ed, 3);
  }
  EXPECT_EQ(shown, (std::vector<std::pair<int32_t, std::string>>{
                       {recs[4], "3/3"}, {recs[3], "2/3"}, {recs[1], "1/3"}}));
  for (const auto& [rec, position] : shown) {
    SCOPED_TRACE(position);
    GoTo(ed, {"1"});  // from the first place, or for "1/3" from itself
    ui.Clear();
    const TEditorCommandResult r = GoTo(ed, {position.substr(0, position.find('/'))});
    EXPECT_TRUE(r.RecordChanged);
    EXPECT_EQ(Complex()->RecNo, rec);
    EXPECT_EQ(PositionText, position);
    EXPECT_TRUE(ui.MessageTexts().empty()) << ::testing::PrintToString(ui.MessageTexts());
  }
}

// A number outside 1..the count of stored statements is refused and asked
// again, also the record number of a deleted statement or of one past the
// third: the editor never reaches a deleted record by it.
TEST_F(CommandsAfterDeletes, ANumberOutsideTheCountIsRefusedAndAskedAgain) {
  TDataEditor& ed = Open();
  for (const char* typed : {"0", "4", "5", "-2", "99999999999"}) {
    SCOPED_TRACE(typed);
    GoTo(ed, {"3"});
    ASSERT_EQ(Complex()->RecNo, recs[4]);
    ui.Clear();
    const TEditorCommandResult r = GoTo(ed, {typed, "1"});
    EXPECT_TRUE(r.RecordChanged);
    EXPECT_EQ(Complex()->RecNo, recs[1]);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{std::string("Věta tohoto čísla neexistuje (") + typed +
                                                           "), zadejte číslo od 1 do 3."});
    int asked = 0;
    for (const auto& s : ui.shown()) asked += s.kind == ui::Shown::Input;
    EXPECT_EQ(asked, 2);
    // Refused and then cancelled: the statement shown stays.
    ui.Clear();
    EXPECT_FALSE(GoTo(ed, {typed}).RecordChanged);
    EXPECT_EQ(Complex()->RecNo, recs[1]);
    EXPECT_EQ(ui.MessageTexts().size(), 1u);
  }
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
