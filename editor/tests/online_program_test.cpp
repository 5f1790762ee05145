// The task's on-line program in the editor: the record-entry function on
// entering a statement, the record-exit function on leaving it, the key
// functions on 296 to 298 with their captions, the delete function on
// deleting a statement (a refusal keeps it, and the navigator still finds
// it), and a field check whose report reaches the user.
#include <algorithm>

#include "common/fileview.h"
#include "common/mru.h"
#include "editor/recordsteps.h"
#include "exchange/identindex.h"
#include "lang/programs.h"
#include "tasks/itemnames.h"
#include "tasks/rights.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/online_program.h"
#include "testkit/program_builder.h"

namespace qvo::editortest {
namespace {

class OnlineProgram : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetFileViewWindow([this](const std::string& caption, TMruList& history) {
      viewed.push_back(Cp1250ToUtf8(caption) + "|" + Lines(testkit::ReadWholeFile(history.current())));
    });
  }
  void TearDown() override {
    SetFileViewWindow(nullptr);
    EditorTest::TearDown();
  }
  // The statement task with the on-line program checking C1; places ICO,
  // OBDOBI and C1 (place 3); statements 1203 and 1206 of one respondent.
  // With RelationFirst a relation item (NAZ, from the code list "cis")
  // stands before C1, so that the task item numbers of C1..C6 are one above
  // their DB field numbers.
  void Build(bool refuseDelete, bool entryAsks = false, bool statements = true, bool relationFirst = false,
             bool checkAlone = false) {
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    t.programName = "online";
    if (relationFirst) {
      testkit::CheckField naz{"NAZ", 'C', 20};
      naz.codeList = "cis";
      naz.linked = "CIS.NAZEV";
      naz.relationKey = "KOD";
      naz.codeFilter = "KRAJ";
      auto c1 = std::find_if(t.fields.begin(), t.fields.end(), [](const testkit::CheckField& f) { return f.name == "C1"; });
      t.fields.insert(c1, {{"KRAJ", 'C', 2}, {"KOD", 'C', 4}, naz});
      testkit::CheckTask codes = testkit::CodeListTask("cis");
      primary = t;
      primary.Write(dir.path());
      codes.Write(dir.path());
      ASSERT_TRUE(codes.Activate(dir.path(), &primary)) << Cp1250ToUtf8(ErrorText + DataErrorText);
      UserFolder = dir.path();
      ChangeCurrentTask(2);
    } else {
      Install(t);
    }
    // The library is read when the editor prepares the task: the program
    // checks the task item C1.
    const uint16_t c1 = DbFieldToTaskItem(CurrentTask, uint16_t(FindDbFieldByName(CurrentTask, "C1")));
    testkit::OnlineProgramShape shape{c1, refuseDelete, entryAsks};
    shape.checkAlone = checkAlone;
    shape.entryFirst = entryFirst;
    primary.program = testkit::OnlineStatementProgram(primary, shape);
    primary.Write(dir.path());
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"C1", 1, 66, 0, 0, 20, 30, 15, 5, "C1"},
                            {"C2", 1, 67, 0, 0, 20, 40, 15, 5, "C2"}});
    if (!statements) return;
    first = Add("25596641", "1203");
    second = Add("25596641", "1206");
  }
  // A report's lines, joined by "/".
  static std::string Lines(const std::string& text) {
    std::string out, line;
    for (char c : text + "\n") {
      if (c != '\r' && c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty()) out += (out.empty() ? "" : "/") + Cp1250ToUtf8(line);
      line.clear();
    }
    return out;
  }
  // What the user was shown since the last call: boxes and questions by
  // their text, browsers and the viewer as "caption|lines".
  std::vector<std::string> Seen() {
    std::vector<std::string> out;
    for (const ui::Shown& s : ui.shown()) {
      if (s.kind == ui::Shown::TextBrowser)
        out.push_back(Cp1250ToUtf8(s.textBrowser.caption) + "|" + Lines(s.textBrowser.text));
      else if (s.kind == ui::Shown::Message || s.kind == ui::Shown::YesNo)
        out.push_back(Cp1250ToUtf8(s.text));
    }
    for (const std::string& v : viewed) out.push_back("viewer " + v);
    ui.Clear();
    viewed.clear();
    return out;
  }
  TRecordAction Action(int action) {
    TRecordAction a;
    a.Action = action;
    callbacks.RecordAction(a);
    return a;
  }
  void LeaveC1(int value) { Leave("C1", 3, value); }
  void Leave(const std::string& field, int place, int value) {
    Set(field, std::to_string(value));
    TFieldExit e;
    e.Command = kCmdNextField;
    e.Field = place;
    e.Changed = true;
    callbacks.FieldExit(e);
  }
  void Command(int command) {
    bool modified = false;
    callbacks.Command(command, modified);
  }
  std::vector<std::string> viewed;
  int32_t first = 0, second = 0;
  std::function<void(testkit::ProgramBuilder&)> entryFirst;  // before the entry function's lines
};

TEST_F(OnlineProgram, EachFunctionRunsAtItsMoment) {
  Build(false);
  TDataEditor& ed = Open();
  ASSERT_NE(OnlineProgramOf(CurrentTask), nullptr) << ::testing::PrintToString(ui.Texts());
  ASSERT_TRUE(ed.MayCreateDelete);
  auto entry = [](const char* period) { return std::string("Vstup do věty :|vstup/do věty ") + period; };
  auto exit = [](const char* period) { return std::string("Opuštění věty :|výstup/z věty ") + period; };
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> seen;
  } steps[] = {
      {"the window starts on the statement", [&] { Action(0); }, {entry("1203")}},
      {"next statement", [&] { Action(3); }, {exit("1203"), entry("1206")}},
      {"a value the check refuses", [&] { LeaveC1(150); }, {"Chyby při kontrole :|K1 : Hodnota nad 100/     Opravte ji."}},
      {"a value it accepts", [&] { LeaveC1(50); }, {}},
      {"key function 1: its caption", [&] { Command(kCmdKeyFunction1); }, {"viewer Klávesa jedna|klávesa 1/věta 1206"}},
      {"key function 2: no caption", [&] { Command(kCmdKeyFunction2); }, {"viewer Funkce DedKey2 :|klávesa 2/věta 1206"}},
      {"key function 3: none in the program", [&] { Command(kCmdKeyFunction3); }, {}},
      {"the check command", [&] { Command(kCmdCheck); }, {}},
      {"previous statement: the reports still reach the user", [&] { Action(2); }, {exit("1206"), entry("1203")}},
      {"the end", [&] {
         ui.Queue(ui::YesNoAnswer::Yes);
         TEndQuestion q;
         q.Command = kCmdEnd;
         callbacks.EndQuestion(q);
         EXPECT_TRUE(q.MayEnd);
       },
       {" Ukončit edici souboru  ?", exit("1203")}},
  };
  Seen();
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(Seen(), s.seen) << s.what;
  }
}

TEST_F(OnlineProgram, TheDeleteFunctionDecidesAndARefusalKeepsTheStatement) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "allowed");
    Build(refuse);
    TDataEditor& ed = Open();
    Action(0);
    Seen();
    ui.Queue(ui::YesNoAnswer::Yes);
    const TRecordAction a = Action(8);
    EXPECT_EQ(a.Refusal, kRefuseNone);
    const std::vector<std::string> seen = Seen();
    ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "Opravdu si přejete zrušit tento výkaz ?");
    // The statement entered next: the one kept, or the one after the one
    // deleted (the entry's report takes the place of the delete function's).
    EXPECT_EQ(seen[1], std::string("Vstup do věty :|vstup/do věty ") + (refuse ? "1203" : "1206"));
    EXPECT_EQ(LiveRecCount(Complex()), refuse ? 2 : 1);
    EXPECT_EQ(Complex()->RecNo, refuse ? first : second);
    if (refuse) {
      // The statement kept is still found by its identifier.
      uint8_t* data = nullptr;
      int32_t len = 0;
      EXPECT_TRUE(
          ed.Navigator->Index()->FindKey(1, ed.Navigator->KeyFromValues(ed.Navigator->GetRecordKey()), data, len));
    }
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// A report file that cannot be opened (its folder gone) keeps the delete
// function from running: the editor says why and keeps the statement the
// function would have let go.
TEST_F(OnlineProgram, ADeleteWhoseReportCannotBeOpenedKeepsTheStatement) {
  Build(false);
  TDataEditor& ed = Open();
  Action(0);
  Seen();
  ed.Entry(1).CheckReport = dir.path() + "chybi/zprava.txt";
  ui.Queue(ui::YesNoAnswer::Yes);
  Action(8);
  const std::vector<std::string> seen = Seen();
  ASSERT_GE(seen.size(), 2u) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen[0], "Opravdu si přejete zrušit tento výkaz ?");
  EXPECT_EQ(seen[1], "Protokol pro výpis souboru nepřístupný.");
  EXPECT_EQ(LiveRecCount(Complex()), 2);
  EXPECT_EQ(Complex()->RecNo, first);
  CloseDataEditor();
  testkit::CheckTask::Deactivate();
}

// What the entry function marks on a new statement is not the user's
// typing: a move from it, whose typing was all taken back, leaves it as a
// blank one rather than try to write it and stop on its empty identifier.
TEST_F(OnlineProgram, AFlagTheEntryFunctionSetsOnANewStatementIsNoTyping) {
  entryFirst = [](testkit::ProgramBuilder& b) {
    const int first = b.Expr({b.LitLong(0)});  // the statement's own task
    b.Expr({b.LitText("C2")});
    b.Statement(59, 0, first);  // MTSETDBIN2: marked not to be filled
  };
  Build(false);
  Open();
  Action(0);
  const int32_t stored = LiveRecCount(Complex());
  ASSERT_EQ(Action(7).Refusal, kRefuseNone);
  ASSERT_TRUE(IsNewRecord(Complex()));
  ASSERT_EQ(GetValIN(FindDbFieldByName(CurrentTask, "C2")), '2');
  LeaveC1(5);
  // Taken back as the field editor empties a number: zero, unanswered.
  Set("C1", "0");
  SetValIN(FindDbFieldByName(CurrentTask, "C1"), '1');
  TFieldExit e;
  e.Command = kCmdNextField;
  e.Field = 3;
  e.Changed = true;
  callbacks.FieldExit(e);
  ui.Clear();
  const TRecordAction a = Action(2);
  EXPECT_EQ(a.Refusal, kRefuseNone);
  EXPECT_FALSE(IsNewRecord(Complex()));
  EXPECT_EQ(LiveRecCount(Complex()), stored);
  for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find("dentifik"), std::string::npos) << t;
  CloseDataEditor();
  testkit::CheckTask::Deactivate();
}

// The record-entry function names the field to start on: the first place
// of that field, on entering any statement.
TEST_F(OnlineProgram, TheEntryFunctionChoosesTheField) {
  for (const bool asks : {false, true}) {
    SCOPED_TRACE(asks ? "asks for OBDOBI" : "asks for nothing");
    Build(false, asks);
    Open();
    EXPECT_EQ(Action(0).TargetField, asks ? 2 : 0);
    // A field check that ran before leaves no request behind.
    LeaveC1(150);
    EXPECT_EQ(Action(3).TargetField, asks ? 2 : 0);
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// A field's checks are those of its task item: with a relation item before
// C1 the item numbers and the DB field numbers differ, and leaving C1 still
// runs C1's check, leaving C2 none.
TEST_F(OnlineProgram, AFieldCheckRunsForItsOwnItem) {
  Build(false, false, true, true);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(CurrentTask->Name, "vyk");
  const TDbFieldNo c1(uint16_t(FindDbFieldByName(CurrentTask, "C1")));
  ASSERT_EQ(DbFieldToTaskItem(CurrentTask, c1).value, c1.value + 1);
  Open();
  Action(0);
  Seen();
  Leave("C1", 3, 150);
  EXPECT_EQ(Seen(), std::vector<std::string>{"Chyby při kontrole :|K1 : Hodnota nad 100/     Opravte ji."});
  Leave("C2", 4, 150);
  EXPECT_EQ(Seen(), std::vector<std::string>{});
  Leave("C1", 3, 50);
  EXPECT_EQ(Seen(), std::vector<std::string>{});
}

// A program whose check is all it has reaches the field only through the
// check's parameter: the check reads it under the task's rights, refuses
// what it refuses and lets the cursor go on from a value it accepts.
TEST_F(OnlineProgram, ACheckThatNamesNoTaskItemReadsItsField) {
  Build(false, false, true, false, true);
  ASSERT_FALSE(HasFailure());
  Open();
  ASSERT_NE(OnlineProgramOf(CurrentTask), nullptr) << ::testing::PrintToString(ui.Texts());
  Action(0);
  Seen();
  LeaveC1(150);
  EXPECT_EQ(Seen(), std::vector<std::string>{"Chyby při kontrole :|K1 : Hodnota nad 100/     Opravte ji."});
  LeaveC1(50);
  EXPECT_EQ(Seen(), std::vector<std::string>{});
}

// However the editor ends (closed from outside as the main window's close
// question does, opened again over itself, an opening that fails after the
// task was prepared), the task is left as the opening found it: no on-line
// program stays installed and the editor no longer counts as active.
TEST_F(OnlineProgram, EveryEndOfTheEditorLeavesTheTask) {
  const struct {
    const char* how;
    bool statements;
    std::function<void()> end;
    const char* said;  // the last text shown, if any
  } cases[] = {
      {"closed from outside", true, [] { CloseDataEditor(); }, nullptr},
      {"opened again over itself", true,
       [] {
         OpenDataEditor(nullptr, false);
         ASSERT_NE(DataEditor(), nullptr);
         ASSERT_NE(OnlineProgramOf(CurrentTask), nullptr);
         CloseDataEditor();
       },
       nullptr},
      {"no statement to edit", false,
       [] {
         // Without the identifier on the form the editor makes no statement.
         SetPlaces(CurrentTask, {{"C1", 1, 66, 0, 0, 20, 30, 15, 5, "C1"}});
         CreateProgramParams().JeIndDist = 1;
         OpenDataEditor(nullptr, false);
         EXPECT_EQ(DataEditor(), nullptr);
       },
       "Není k dispozici žádná věta výkazu - nelze editovat !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove_all(dir.path() + "vyk");
    Build(false, false, c.statements);
    if (c.statements) {
      Open();
      ASSERT_NE(OnlineProgramOf(CurrentTask), nullptr);
      EXPECT_TRUE(EditorActive);
    }
    ui.Clear();
    c.end();
    if (c.said) {
      ASSERT_FALSE(ui.Texts().empty());
      EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), c.said);
    }
    EXPECT_FALSE(EditorActive);
    EXPECT_EQ(OnlineProgramOf(CurrentTask), nullptr);
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
    QvoParam.reset();
  }
}

}  // namespace
}  // namespace qvo::editortest
