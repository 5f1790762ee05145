// A statement set of two tasks, each holding its part of the statements
// under the same identifier: every move among the statements, from either
// task's page, leaves both tasks on the statement shown, and a value typed
// on the second task's page after a move is written to that task's record
// of the statement shown, no other.
#include <functional>
#include <optional>

#include "db/recordlayer.h"
#include "editor/editorcommands.h"
#include "editor/recordsteps.h"
#include "tasks/statrecords.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

class SetMoves : public EditorTest {
 protected:
  // Both tasks hold the statements of Icos (period 1203), in that record
  // order; the second the ones of Second when given.
  void InstallSet(const std::vector<std::string>& icos, const std::vector<std::string>* second = nullptr) {
    testkit::CheckTask other = Task("vyk2", "vyk2.v01");
    Install(Task("vyk", "vyk.v01"), &other);
    for (int n = 1; n <= 2; ++n) {
      SetCurrentTask(ActiveTask(n));
      CurrentTaskNo = uint16_t(n);
      SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
      for (const std::string& ico : n == 2 && second ? *second : icos) Add(ico, "1203");
    }
    SetCurrentTask(ActiveTask(1));
    CurrentTaskNo = 1;
  }
  // The ICO and period each entry's task stands on, and whether it is a new
  // record.
  static std::string Statement(TDataEditor& ed, int entry) {
    const int shown = ed.CurrentEntry;
    EXPECT_TRUE(ed.SelectEditorTask(entry));
    std::string s = Get("ICO") + "/" + Get("OBDOBI");
    if (IsNewRecord(Complex())) s += " new";
    EXPECT_TRUE(ed.SelectEditorTask(shown));
    return s;
  }
  // The ICO each entry's task stands on, and whether it is a new record.
  static std::string Where(TDataEditor& ed, int entry) {
    const int shown = ed.CurrentEntry;
    EXPECT_TRUE(ed.SelectEditorTask(entry));
    std::string s = Get("ICO");
    if (IsNewRecord(Complex())) s += " new";
    EXPECT_TRUE(ed.SelectEditorTask(shown));
    return s;
  }
  // A value typed into the field of place 1 on the page shown and left;
  // then saved.
  static void Type(TDataEditor& ed, const std::string& field, const std::string& value) {
    Set(field, value);
    TFieldExit e;
    e.Command = kCmdNextField;
    e.Field = 1;
    e.Changed = true;
    ed.FieldExit(e);
  }
  static void TypeAndSave(TDataEditor& ed, const std::string& field, const std::string& value) {
    Type(ed, field, value);
    bool modified = true;
    ed.RunEditorCommand(kCmdSave, modified);
  }
  static TRecordAction Act(TDataEditor& ed, int action) {
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
    return a;
  }
  static void ToPageOf(TDataEditor& ed, int entry) {
    TPageSwitch s;
    s.Page = ed.Entry(entry).FirstPage;
    ed.SwitchPage(s);
  }
  // A command that moves, the record reached entered as the form panel does.
  static void Command(TDataEditor& ed, int command) {
    bool modified = false;
    if (ed.RunEditorCommand(command, modified).RecordChanged) Act(ed, 0);
  }
};

// Three statements; each move kind from the first statement (or the one a
// step before it reaches), made from the first task's page or the second's.
TEST_F(SetMoves, EveryMoveLeavesBothTasksOnTheStatementShown) {
  using Move = std::function<void(TDataEditor&)>;
  const struct {
    const char* what;
    Move move;
    const char* reached;
  } cases[] = {
      {"next", [](TDataEditor& ed) { Act(ed, 3); }, "20000000"},
      {"next twice", [](TDataEditor& ed) { Act(ed, 3), Act(ed, 3); }, "30000000"},
      {"last", [](TDataEditor& ed) { Act(ed, 4); }, "30000000"},
      {"last, previous", [](TDataEditor& ed) { Act(ed, 4), Act(ed, 2); }, "20000000"},
      {"last, first", [](TDataEditor& ed) { Act(ed, 4), Act(ed, 1); }, "10000000"},
      {"the navigator's pick",
       [](TDataEditor& ed) {
         ed.Navigator->Component(1).Requested = "30000000";
         ed.Navigator->Component(2).Requested = "1203";
         Act(ed, 5);
       },
       "30000000"},
      {"go to number 2",
       [this](TDataEditor& ed) {
         ui.Queue(std::optional<std::string>("2"));
         Command(ed, kCmdGotoRecord);
       },
       "20000000"},
      {"key search",
       [this](TDataEditor& ed) {
         ui.Queue(std::vector<std::string>{"30000000", "1203"});
         Command(ed, kCmdFindKey);
       },
       "30000000"},
      {"key range from the second statement on, then last, first",
       [this](TDataEditor& ed) {
         ui.Queue(std::vector<std::string>{"20000000", "1203"});
         ui.Queue(std::vector<std::string>{"", ""});
         Command(ed, kCmdKeyRange);
         Act(ed, 4), Act(ed, 1);
       },
       "20000000"},
  };
  for (const int page : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " from page of entry " + std::to_string(page));
      InstallSet({"10000000", "20000000", "30000000"});
      TDataEditor& ed = Open();
      ASSERT_EQ(ed.EntryCount(), 2);
      ASSERT_EQ(Where(ed, 1), "10000000");
      ASSERT_EQ(Where(ed, 2), "10000000");
      if (page == 2) ToPageOf(ed, 2);
      c.move(ed);
      EXPECT_EQ(Where(ed, 1), c.reached);
      EXPECT_EQ(Where(ed, 2), c.reached);
      EXPECT_EQ(ed.CurrentEntry, page);
      CloseDataEditor();
    }
  }
}

// After "next", a value typed on the second task's page and saved is in
// the second task's record of the statement shown, and no other record of
// that task holds it.
TEST_F(SetMoves, AValueTypedOnTheSecondPageAfterAMoveIsWrittenToTheStatementShown) {
  InstallSet({"10000000", "20000000", "30000000"});
  TDataEditor& ed = Open();
  Act(ed, 3);
  ToPageOf(ed, 2);
  ASSERT_EQ(Where(ed, 2), "20000000");
  TypeAndSave(ed, "JMENO", "Zeta");
  CloseDataEditor();
  TTaskRec* second = ActiveTask(2);
  SetCurrentTask(second);
  for (const char* ico : {"10000000", "20000000", "30000000"}) {
    const int32_t rec = FindStatementRecord(second, {ico, "1203"});
    ASSERT_GE(rec, 1) << ico;
    GotoRec(Complex(), rec);
    EXPECT_EQ(Get("JMENO").substr(0, 4) == "Zeta", std::string(ico) == "20000000") << ico;
  }
}

// A value typed on the second task's page and not saved: "next", given on
// that page or on the first task's, writes it to the statement it was typed
// into before the set moves on, and to no other.
TEST_F(SetMoves, AValueLeftUnsavedOnTheSecondPageIsWrittenToItsStatementBeforeAMove) {
  for (const bool backToFirst : {false, true}) {
    SCOPED_TRACE(backToFirst ? "next on the first page" : "next on the second page");
    InstallSet({"10000000", "20000000", "30000000"});
    TDataEditor& ed = Open();
    ToPageOf(ed, 2);
    const std::string typed = backToFirst ? "Eta" : "Zeta";
    Type(ed, "JMENO", typed);
    if (backToFirst) ToPageOf(ed, 1);
    EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
    EXPECT_EQ(Where(ed, 2), "20000000");
    CloseDataEditor();
    SetCurrentTask(ActiveTask(2));
    for (const char* ico : {"10000000", "20000000", "30000000"}) {
      GotoRec(Complex(), FindStatementRecord(CurrentTask, {ico, "1203"}));
      EXPECT_EQ(Get("JMENO").substr(0, typed.size()) == typed, std::string(ico) == "10000000") << ico;
    }
  }
}

// The second task holds its records in another order, and lacks one
// statement: the moves follow the identifier, not the record number, and
// on the statement it lacks it stands on a blank record of that identifier,
// which a value typed there makes its record of the statement.
TEST_F(SetMoves, TheSecondTaskFollowsByIdentifierAndLacksAStatementAsABlankOne) {
  const std::vector<std::string> second{"30000000", "10000000"};
  InstallSet({"10000000", "20000000", "30000000"}, &second);
  TDataEditor& ed = Open();
  EXPECT_EQ(Where(ed, 2), "10000000");
  Act(ed, 3);
  EXPECT_EQ(Where(ed, 1), "20000000");
  EXPECT_EQ(Where(ed, 2), "20000000 new");
  Act(ed, 3);
  EXPECT_EQ(Where(ed, 2), "30000000");
  Act(ed, 2);
  ToPageOf(ed, 2);
  EXPECT_EQ(Where(ed, 2), "20000000 new");
  TypeAndSave(ed, "JMENO", "Zeta");
  Act(ed, 1);
  EXPECT_EQ(Where(ed, 2), "10000000");
  CloseDataEditor();
  SetCurrentTask(ActiveTask(2));
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  const int32_t rec = FindStatementRecord(CurrentTask, {"20000000", "1203"});
  ASSERT_GE(rec, 1);
  GotoRec(Complex(), rec);
  EXPECT_EQ(Get("JMENO").substr(0, 4), "Zeta");
}

// A respondent's contact typed on the second task's page reaches that
// task's statements of the same respondent (the other period too), and no
// statement of another respondent.
TEST_F(SetMoves, AContactTypedOnTheSecondPageReachesOnlyThatRespondentsStatements) {
  testkit::CheckTask other = Task("vyk2", "vyk2.v01");
  Install(Task("vyk", "vyk.v01"), &other);
  const std::vector<std::pair<std::string, std::string>> statements{
      {"10000000", "1203"}, {"10000000", "1204"}, {"20000000", "1203"}};
  for (int n = 1; n <= 2; ++n) {
    SetCurrentTask(ActiveTask(n));
    CurrentTaskNo = uint16_t(n);
    SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
    for (const auto& [ico, period] : statements) Add(ico, period);
  }
  SetCurrentTask(ActiveTask(1));
  CurrentTaskNo = 1;
  TDataEditor& ed = Open();
  ToPageOf(ed, 2);
  ASSERT_EQ(Where(ed, 2), "10000000");
  TypeAndSave(ed, "JMENO", "Zeta");
  CloseDataEditor();
  SetCurrentTask(ActiveTask(2));
  for (const auto& [ico, period] : statements) {
    const int32_t rec = FindStatementRecord(CurrentTask, {ico, period});
    ASSERT_GE(rec, 1) << ico << period;
    GotoRec(Complex(), rec);
    EXPECT_EQ(Get("JMENO").substr(0, 4) == "Zeta", ico == "10000000") << ico << " " << period;
  }
}

// An order the user chooses on the second task's page (none, or one by the
// IČO alone, under which a search for the whole identifier stops on the
// respondent's first statement): the moves still put the second task on the
// statement shown, never on another one, and the order chosen stays.
TEST_F(SetMoves, AnOrderChosenOnTheSecondPageKeepsItOnTheStatementShown) {
  for (const int order : {0, 2}) {
    SCOPED_TRACE("order " + std::to_string(order));
    testkit::CheckTask other = Task("vyk2", "vyk2.v01");
    other.module.keys.push_back({"ICO", 8, 1});
    Install(Task("vyk", "vyk.v01"), &other);
    for (int n = 1; n <= 2; ++n) {
      SetCurrentTask(ActiveTask(n));
      CurrentTaskNo = uint16_t(n);
      SetPlaces(CurrentTask, {{"NAZEV", 1, 64, 0, 0, 20, 20, 40, 5, "NAZEV"}});
      for (const char* period : {"1203", "1204", "1205"}) Add("10000000", period);
    }
    SetCurrentTask(ActiveTask(1));
    CurrentTaskNo = 1;
    TDataEditor& ed = Open();
    ToPageOf(ed, 2);
    ui.Queue(order);
    Command(ed, kCmdChooseOrder);
    EXPECT_EQ(Statement(ed, 2), Statement(ed, 1));
    for (const char* reached : {"10000000/1204", "10000000/1205"}) {
      Act(ed, 3);
      EXPECT_EQ(Statement(ed, 1), reached);
      EXPECT_EQ(Statement(ed, 2), reached);
    }
    // What is typed there goes to that statement of the second task (the
    // folder keeps the statements of the order tried before).
    const std::string typed = "Zeta" + std::to_string(order);
    TypeAndSave(ed, "NAZEV", typed);
    EXPECT_EQ(Complex()->KeyNo, order);
    CloseDataEditor();
    SetCurrentTask(ActiveTask(2));
    SelectKeyAfterWrite(Complex(), 1);
    EXPECT_EQ(LiveRecCount(Complex()), 3);
    for (const char* period : {"1203", "1204", "1205"}) {
      const int32_t rec = FindStatementRecord(CurrentTask, {"10000000", period});
      ASSERT_GE(rec, 1) << period;
      GotoRec(Complex(), rec);
      EXPECT_EQ(Get("NAZEV").substr(0, 5) == typed, std::string(period) == "1205") << period;
    }
  }
}

// The blank record the second task stands on where it lacks the statement
// shown holds nothing the user typed: no road of the editor stores it.
TEST_F(SetMoves, TheBlankRecordOfALackingStatementIsStoredByNoRoad) {
  const struct {
    const char* what;
    std::function<void(TDataEditor&)> road;
  } roads[] = {
      {"save", [](TDataEditor& ed) { bool m = true; ed.RunEditorCommand(kCmdSave, m); }},
      {"save from its page",
       [](TDataEditor& ed) {
         ToPageOf(ed, 2);
         bool m = false;
         ed.RunEditorCommand(kCmdSave, m);
       }},
      {"check", [](TDataEditor& ed) { bool m = false; ed.RunEditorCommand(kCmdCheck, m); }},
      {"print", [](TDataEditor& ed) { bool m = false; ed.RunEditorCommand(kCmdPrint, m); }},
      {"export",
       [this](TDataEditor& ed) {
         ui.Queue(ui::YesNoAnswer::Yes);
         bool m = false;
         ed.RunEditorCommand(kCmdExport, m);
       }},
      {"next, from its page", [](TDataEditor& ed) { ToPageOf(ed, 2), Act(ed, 3); }},
      {"previous", [](TDataEditor& ed) { Act(ed, 2); }},
      {"the end",
       [this](TDataEditor& ed) {
         ui.Queue(ui::YesNoAnswer::Yes);
         TEndQuestion q;
         q.Command = kCmdEnd;
         ed.EndQuestion(q);
         EXPECT_TRUE(q.MayEnd);
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.what);
    const std::vector<std::string> second{"10000000", "30000000"};
    InstallSet({"10000000", "20000000", "30000000"}, &second);
    EditorCommandHooks().ExportStatements = [](const std::vector<std::string>&, void*) {};
    TDataEditor& ed = Open();
    Act(ed, 3);
    ASSERT_EQ(Where(ed, 2), "20000000 new");
    r.road(ed);
    CloseDataEditor();
    EditorCommandHooks() = {};
    SetCurrentTask(ActiveTask(2));
    EXPECT_EQ(LiveRecCount(Complex()), 2);
    EXPECT_EQ(FindStatementRecord(CurrentTask, {"20000000", "1203"}), -1);
  }
}

}  // namespace
}  // namespace qvo::editortest
