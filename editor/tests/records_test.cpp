// Leaving fields, moving among statements, creating, deleting and saving
// them, and leaving the editor.
#include "db/btree.h"
#include "testkit/editor/statement_fixture.h"
#include "tasks/rights.h"

namespace qvo::editortest {
namespace {

class Records : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Install(Task("vyk", "vyk.v01"));
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"},
                            {"NAZEV", 1, 67, 0, 0, 20, 40, 10, 5, "NAZEV"},
                            {"KONTROLYOK", 1, 68, 0, 0, 20, 50, 5, 5, "KONTROLYOK"}});
    recs = {Add("25596641", "1203", {{"JMENO", "A"}, {"NAZEV", "n1"}}),
            Add("25596641", "1204", {{"JMENO", "A"}, {"NAZEV", "n2"}}),
            Add("11111111", "1203", {{"JMENO", "B"}, {"NAZEV", "n3"}})};
  }
  void Leave(TDataEditor& ed, int32_t place, int16_t command = 266) {
    TFieldExit e;
    e.Command = command;
    e.Field = place;
    e.Changed = true;
    ed.FieldExit(e);
  }
  // Another statement as the navigator would reach it.
  static void Goto(TDataEditor& ed, int32_t rec) {
    GotoRec(Complex(), rec);
    Complex()->State = kRecClean;
    ed.Navigator->RememberIdent();
  }
  std::string At(int32_t rec, const std::string& field) {
    GotoRec(Complex(), rec);
    return Get(field);
  }
  std::vector<int32_t> recs;
};

TEST_F(Records, AChangeUndoesASuccessfulCheck) {
  TDataEditor& ed = Open();
  struct Case {
    std::string before;
    int32_t place;  // 3 JMENO, 5 KONTROLYOK
    std::string after;
  } cases[] = {{"A", 3, "N"}, {"P", 3, "N"}, {"p", 3, "N"}, {"P", 5, "P"}, {"n", 3, "n"}, {" ", 3, " "}};
  for (const auto& c : cases) {
    Set("KONTROLYOK", c.before);
    Leave(ed, c.place);
    EXPECT_EQ(Get("KONTROLYOK"), c.after) << c.before << " " << c.place;
  }
}

TEST_F(Records, TheRespondentsNameGoesToAllItsStatementsAndNothingElse) {
  TDataEditor& ed = Open();
  Goto(ed, recs[0]);
  Set("JMENO", Cz("Nový"));
  Set("NAZEV", "zz");
  Leave(ed, 3);
  Leave(ed, 4);  // NAZEV is part of "NAZEVS" only as text: not copied
  ed.SaveAllEntries(true);
  EXPECT_EQ(Cp1250ToUtf8(At(recs[1], "JMENO")), "Nový                ");
  EXPECT_EQ(At(recs[2], "JMENO").substr(0, 1), "B");
  EXPECT_EQ(At(recs[1], "NAZEV"), "n2    ");
  EXPECT_EQ(At(recs[0], "NAZEV"), "zz    ");
}

TEST_F(Records, MovesStopAtTheEnds) {
  TDataEditor& ed = Open();
  // Key order (ICO + OBDOBI): statement 3, 1, 2.
  struct Case {
    int action;
    int32_t from, to;
  } cases[] = {{4, 0, 2}, {3, 2, 2}, {1, 2, 3}, {2, 3, 3}, {3, 3, 1}, {2, 2, 1}};
  for (const auto& c : cases) {
    if (c.from) Goto(ed, recs[size_t(c.from - 1)]);
    TRecordAction a;
    a.Action = c.action;
    ed.RecordAction(a);
    EXPECT_EQ(a.Refusal, kRefuseNone) << c.action;
    EXPECT_EQ(Complex()->RecNo, recs[size_t(c.to - 1)]) << c.action << " from " << c.from;
  }
}

TEST_F(Records, NewAndDeleteFollowTheRights) {
  TDataEditor& ed = Open();
  ASSERT_TRUE(ed.MayCreateDelete);
  // A new statement, deleted before it was saved: nothing asked, a new one again.
  TRecordAction a;
  a.Action = 7;
  ed.RecordAction(a);
  EXPECT_EQ(Complex()->State, kRecBlankNew);
  EXPECT_TRUE(ed.NewRecordMode);
  ui.Clear();
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(Complex()->State, kRecBlankNew);
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  // Without the right nothing is deleted and the statement stays in the index.
  Goto(ed, recs[0]);
  ed.NewRecordMode = false;
  CurrentTask->GroupRights = uint8_t(CurrentTask->GroupRights & ~kTaskMayDelete);
  ui.Queue(ui::YesNoAnswer::Yes);
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseDelete);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Nemáte právo rušit věty.");
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  uint8_t* data = nullptr;
  int32_t len = 0;
  EXPECT_TRUE(ed.Navigator->Index()->FindKey(1, ed.Navigator->KeyFromValues(ed.Navigator->GetRecordKey()), data, len));
  // With it, the statement goes.
  CurrentTask->GroupRights = 255;
  Goto(ed, recs[0]);
  ui.Queue(ui::YesNoAnswer::Yes);
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseNone);
  EXPECT_EQ(LiveRecCount(Complex()), 2) << ::testing::PrintToString(ui.Texts());
}

TEST_F(Records, ALockedWriteOnLeavingAsksAndNoKeepsTheChange) {
  TDataEditor& ed = Open();
  Goto(ed, recs[0]);
  Set("NAZEV", "zz");
  Complex()->EditMark = 1;
  // Another program holds the file: every write is refused as locked.
  Complex()->FileBlock->readOnly = true;
  SetLockRetrySleep([](int) {});
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);   // the save before the question: no more retries
  ui.Queue(ui::YesNoAnswer::Yes);  // end the editing
  ui.Queue(ui::YesNoAnswer::No);   // the save on leaving: no more retries
  ui.Queue(ui::YesNoAnswer::No);   // but not with the change lost
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  Complex()->FileBlock->readOnly = false;
  SetLockRetrySleep(nullptr);
  EXPECT_FALSE(q.MayEnd);
  bool asked = false;
  for (const std::string& t : ui.Texts())
    asked = asked || Cp1250ToUtf8(t).rfind("Modifikovanou větu nelze uložit. Přesto opustit editor", 0) == 0;
  EXPECT_TRUE(asked) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Get("NAZEV"), "zz    ");
}

}  // namespace
}  // namespace qvo::editortest
