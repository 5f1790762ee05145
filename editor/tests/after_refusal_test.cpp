// The editor after a refusal: each refusal a user meets in the editor says
// its text, and the next natural actions work: F12 reaches the next
// statement, Esc with "Ano" ends the editing, and no box comes up empty.
#include <sys/stat.h>

#include "db/recordlayer.h"
#include "editor/overview_walk.h"
#include "tasks/reset.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

struct RefusalCase {
  const char* name;
  const char* text;  // what the refusal says
  std::function<void(TDataEditor&, const std::string& userFolder)> refuse;
};

class AfterRefusal : public EditorTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void TearDown() override {
    EditorCommandHooks() = {};
    EditorTest::TearDown();
  }
};

const RefusalCase kRefusals[] = {
      {"OverviewWithoutItsTemporaryFile", "Nelze založit přechodný soubor prohlížeče.",
       [](TDataEditor& ed, const std::string& folder) {
         // A folder in the file's place: the file cannot be made.
         ASSERT_EQ(::mkdir((folder + "TOSK.$TM").c_str(), 0700), 0);
         bool modified = false;
         ed.RunEditorCommand(kCmdOverview, modified);
         ::rmdir((folder + "TOSK.$TM").c_str());
       }},
      {"DeleteOfAStatementTheEditorMayNotDelete", "Výkazy tohoto typu nelze z datového editoru rušit !",
       [](TDataEditor& ed, const std::string&) {
         TRecordAction del;
         del.Action = 8;
         ed.RecordAction(del);
         EXPECT_EQ(del.Refusal, kRefuseDelete);
       }},
      {"NewStatementTheEditorMayNotMake", "Výkazy tohoto typu nelze z datového editoru zakládat !",
       [](TDataEditor& ed, const std::string&) {
         TRecordAction create;
         create.Action = 7;
         ed.RecordAction(create);
         EXPECT_EQ(create.Refusal, kRefuseCreate);
       }},
      {"CheckWithoutAProgram", "Pro úlohu \"vyk\" není k dispozici program kontrol.",
       [](TDataEditor& ed, const std::string&) {
         bool modified = false;
         ed.RunEditorCommand(kCmdCheck, modified);
       }},
      {"KeySearchWithoutTheRightToReadTheIdentifier", "Nemáte právo čtení k celému identifikátoru věty.",
       [](TDataEditor& ed, const std::string&) {
         const auto rights = CurrentTask->ItemRights;
         for (uint8_t& r : CurrentTask->ItemRights) r = 0;
         bool modified = false;
         ed.RunEditorCommand(kCmdFindKey, modified);
         CurrentTask->ItemRights = rights;
       }},
};

TEST_P(AfterRefusal, NextMoveAndEndWork) {
  const RefusalCase& c = GetParam();
  Install(Task("vyk", "vyk.v01"));
  editor::InstallRecordOverview();
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  const int32_t first = Add("11111111", "1203");
  const int32_t second = Add("25596641", "1203");
  TDataEditor& ed = Open();
  ASSERT_EQ(Complex()->RecNo, first);
  ui.Clear();
  c.refuse(ed, UserFolder);
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), c.text);
  // F12: the next statement, without a word.
  ui.Clear();
  TRecordAction next;
  next.Action = 3;
  ed.RecordAction(next);
  EXPECT_EQ(Complex()->RecNo, second);
  EXPECT_EQ(next.Refusal, kRefuseNone);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  // Esc, "Ano": the editing ends.
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  EXPECT_TRUE(q.MayEnd);
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  CloseDataEditor();
  EXPECT_FALSE(EditorActive);
}

INSTANTIATE_TEST_SUITE_P(Editor, AfterRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

class SelectingAnEntry : public EditorTest {};

// A selection of the editor's task that fails says why, or nothing when the
// task layer stopped silently after showing its reason; either way the
// next selection is not refused for the same cause.
TEST_F(SelectingAnEntry, AFailureShowsNoEmptyBoxAndLeavesNothingBehind) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  Add("11111111", "1203");
  TDataEditor& ed = Open();
  const int32_t taskNo = ed.Entry(1).TaskNo;
  const struct {
    const char* how;
    std::function<void()> cause;
    std::vector<std::string> said;
  } cases[] = {
      {"an abort the task layer left", [] { TaskAbort = 1; }, {}},
      {"a task no longer active", [&] { ed.Entry(1).TaskNo = 99; }, {"Úloha VYK editoru není aktivní."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ui.Clear();
    c.cause();
    EXPECT_FALSE(ed.SelectEditorTask(1));
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts()) said.push_back(Cp1250ToUtf8(t));
    EXPECT_EQ(said, c.said);
    ed.Entry(1).TaskNo = taskNo;
    EXPECT_TRUE(ed.SelectEditorTask(1));
  }
}

// Tasks uninstalled while the editor is open (a new task chosen, the
// program ending) took their programs and states with them: closing the
// editor then leaves them alone, says nothing, and the editor no longer
// counts as active.
TEST_F(SelectingAnEntry, ClosingAfterTheTasksWereUninstalledSaysNothing) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  Add("11111111", "1203");
  TDataEditor& ed = Open();
  ASSERT_TRUE(ed.State(1).Prepared);
  ASSERT_TRUE(EditorActive);
  UninstallTasks(true, true);
  ASSERT_EQ(ActiveTask(ed.Entry(1).TaskNo), nullptr);
  ui.Clear();
  CloseDataEditor();
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_FALSE(EditorActive);
  EXPECT_EQ(DataEditor(), nullptr);
}

}  // namespace
}  // namespace qvo::editortest
