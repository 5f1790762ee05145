/*
 * Checks what the status line shows for a task: record position and count, shortened status text,
 * editor mode and index number. The fixture fills a keyed data file with 1234 records and makes
 * its task current; its tests then move the cursor or change the task, call a Show function and
 * compare the sections. Two tests outside the fixture check the position on a dBASE-style table.
 * The displayed texts are global state, so they are reset when a test ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "common/failure.h"
#include "common/helpline.h"
#include "db/descr.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/attach.h"
#include "tasks/statline.h"
#include "tasks/taskrec.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/process.h"

namespace qvo {
namespace {

class TaskStatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ResetStatusLine();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    RegisterStatLineSections({"", "", ""}, [](const std::vector<std::string>&) {});
    const std::string base = dir.path() + "vyk";
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4), testfix::Field("NAZEV", 'C', 10, 10)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "NAZEV";
    // All 1234 records get the same NAZEV, so the second key has to admit duplicates.
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
    AppendActiveTask(task);
    task->Complex = std::make_unique<TDataComplex>();
    ASSERT_TRUE(testfix::OpenFreshComplex(*task->Complex, base)) << Cp1250ToUtf8(DataErrorText);
    c = task->Complex.get();
    for (int i = 1; i <= 1234; ++i) {
      NewRecord(c);
      char kod[8];
      std::snprintf(kod, sizeof kod, "%06d", i);
      std::memcpy(c->Buffer + 4, kod, 6);
      std::memcpy(c->Buffer + 10, "nazev     ", 10);
      c->State = kRecNewModified;
      PostRecord(c);
      ASSERT_TRUE(DataErrorText.empty()) << i << Cp1250ToUtf8(DataErrorText);
    }
    GotoRec(c, 7);
    task->Ready = 1;
    task->StatusText = "U=ABC  D=/DATA/ULOHY/ABC/DX  O=0912  S=VYBER>M1!!";
    SetCurrentTask(task);
  }
  // gtest calls this even when SetUp stopped at a failed assertion, so c may still be null. The
  // task owns the complex, so it is closed before the task state is reset.
  void TearDown() override {
    if (c && c->FileBlock) CloseDataComplex(c);
    ResetTaskState();
    ResetHelpLine();
    ResetStatusLine();
  }
  std::string Section(int n) const { return Cp1250ToUtf8(StatLineSections()[n - 1]); }

  testkit::TempDir dir;
  TTaskRec* task = nullptr;
  TDataComplex* c = nullptr;
};

// The number is padded to the width of the count, so 7 of 1234 takes three blanks. The section has
// one more place at its end, blank for a stored record and A for a new one.
TEST_F(TaskStatusLine, RecordPositionAndNewRecordMark) {
  ShowRecordPosition(task);
  EXPECT_EQ(PositionText, "   7/1234");
  EXPECT_EQ(Section(1), "   7/1234 ");
  NewRecord(c);
  ShowRecordPosition(task);
  EXPECT_EQ(Section(1), "   7/1234A");
  // "@" holds the position display back.
  PositionText = "@";
  ShowRecordPosition(task);
  EXPECT_EQ(Section(1), "");
  EXPECT_EQ(Section(3), "");
  EXPECT_EQ(PositionText, "@");
  // Without a complex everything is emptied.
  TTaskRec none;
  ShowRecordPosition(&none);
  EXPECT_EQ(PositionText, "");
}

// A deleted statement keeps its place in the file but no longer counts,
// neither in the count nor in the numbers of the records after it.
TEST_F(TaskStatusLine, TheCountLeavesDeletedRecordsOut) {
  // Both deletions lie between records 2 and 7: 7 - 2 = 5 and 1234 - 2 = 1232, while record 2
  // keeps its number.
  for (int32_t n : {3, 5}) {
    GotoRec(c, n);
    DeleteCurrentRecord(c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  // Record 7 is the fifth a user can reach.
  GotoRec(c, 7);
  ShowRecordPosition(task);
  EXPECT_EQ(PositionText, "   5/1232");
  GotoRec(c, 2);
  ShowRecordPosition(task);
  EXPECT_EQ(PositionText, "   2/1232");
}

// A task whose data are a dBASE-style table: records other programs marked
// deleted stay in the file, and the cursor passes them by; the number and the
// count leave them out as well, an appended record counting.
TEST(TaskStatusLineOfATable, TheNumberAndCountLeaveDeletedRowsOut) {
  ASSERT_TRUE(testfix::StartTaskData());
  RegisterStatLineSections({"", "", ""}, [](const std::vector<std::string>&) {});
  testkit::TempDir dir;
  const std::string dbf = dir / "n.dbf";
  ASSERT_EQ(testfix::WriteNazevTable(dbf, 12), 0);
  {
    // Records 2, 3 and 9 deleted: their first byte is the mark.
    std::string raw = testkit::ReadWholeFile(dbf);
    // The header takes 32 bytes, one field descriptor of 32 and an end byte, 65 in all; a row is
    // the mark and 8 characters. Row 3 thus starts at 65 + 2 * 9 = 83.
    for (int n : {2, 3, 9}) raw[size_t(65 + (n - 1) * 9)] = '*';
    testkit::WriteWholeFile(dbf, raw);
  }
  TTaskRec* t = testfix::AddTableTask("n", dir, "n", 9);
  AttachTaskDatabases();
  ASSERT_EQ(DataErrorText, "");
  ASSERT_NE(TaskTable(*t), nullptr);
  t->Ready = 1;
  SetCurrentTask(t);
  TDbfCursor& cur = TaskTable(*t)->Cursor;
  // The steps share one cursor and run in order, as the Next calls go on from where the step
  // before stopped.
  struct Step {
    std::function<void()> move;
    int32_t recNo;
    const char* shown;
  };
  const Step steps[] = {
      {[&] { cur.First(); }, 1, "1/9"},
      {[&] { cur.Next(); }, 4, "2/9"},
      {[&] {
         // From row 4 five moves reach 5, 6, 7, 8 and 10; 10 less the three deleted rows gives 7.
         for (int i = 0; i < 5; ++i) cur.Next();
       }, 10, "7/9"},
      {[&] { cur.Last(); }, 12, "9/9"},
      {[&] {
         cur.NewRecord();
         // Byte 0 of the row is the deletion mark, so the text goes in from byte 1.
         std::memcpy(cur.RecordBuffer() + 1, "n0000013", 8);
         cur.MarkModified();
         cur.Reread();
       }, 13, "10/10"},
  };
  for (const Step& s : steps) {
    s.move();
    ASSERT_EQ(DataErrorText, "");
    EXPECT_EQ(cur.Record.RecNo, s.recNo);
    ShowRecordPosition(t);
    EXPECT_EQ(PositionText, s.shown) << "record " << s.recNo;
  }
  ResetStatusLine();
  testfix::StopTaskData();
}

TEST_F(TaskStatusLine, StatusTextIsShortenedToFit) {
  ShowTaskStatus(task);
  EXPECT_EQ(Section(2), "U=ABC  D=/DATA/ULOHY/ABC/DX  O=0912  S=VYBER>M1!!");  // fits
  // 80 - 9 - 2 = 69 characters of room: 10 too many loses 5 + 3 characters
  // of each part and puts "..." in front.
  task->StatusText = "U=ABC  D=" + std::string(43, 'D') + "  O=0912  S=" + std::string(13, 'S') + "!!";
  ASSERT_EQ(task->StatusText.size(), 79u);
  ShowTaskStatus(task);
  // 43 D become three dots and 35, 13 S become three dots and 5: each part ends up 5 shorter, and
  // 79 - 10 = 69.
  EXPECT_EQ(Section(2), "U=ABC  D=..." + std::string(35, 'D') + "  O=0912  S=..." + std::string(5, 'S') + "!!");
  EXPECT_EQ(Section(2).size(), 69u);
  ShowTaskStatus(nullptr);
  EXPECT_EQ(Section(2), "U=  D=  O=  S=" + std::string(66, ' '));
}

// The section is ten characters wide and its last two hold the index: X1 for key 1, 12 without the
// X, blanks for key 0.
TEST_F(TaskStatusLine, EditorModeAndIndex) {
  c->KeyNo = 1;
  ShowEditorModeStatus(task);
  EXPECT_EQ(Section(3), "        X1");
  TEditorStatus st{true, 1, true};
  // The reader holds st by reference, so assigning to st below changes what the next call sees.
  EditorStatusReader = [&] { return st; };
  task->EditAllowed = 1;
  task->StatusFlag = 1;
  c->KeyNo = 3;
  ShowEditorModeStatus(task);
  EXPECT_EQ(Section(3), "tChyIČloX3");
  st = {true, 0, true};
  task->EditAllowed = 0;
  task->StatusFlag = 0;
  c->KeyNo = 12;
  ShowEditorModeStatus(task);
  EXPECT_EQ(Section(3), "TVše Str12");
  st = {true, 4, false};
  c->KeyNo = 0;
  ShowEditorModeStatus(task);
  EXPECT_EQ(Section(3), " Vše Abs  ");
}

}  // namespace
}  // namespace qvo

#include "tasks/attach.h"
#include "tasks/reset.h"

namespace qvo {
namespace {

// With no row deleted, the last of 12 rows is number 12 of 12. The tasks are uninstalled while the
// folder of their table still exists.
TEST(TaskStatusLineTable, PositionOfATableTask) {
  ResetFailureState();
  ResetTaskState();
  ResetStatusLine();
  ui::ScriptedUi ui;
  RegisterStatLineSections({"", "", ""}, [](const std::vector<std::string>&) {});
  testkit::TempDir dir;
  // A dBASE-style table of 12 records.
  ASSERT_EQ(testfix::WriteNazevTable(dir / "c.dbf", 12), 0);
  TTaskRec* t = testfix::AddTableTask("c", dir, "c", 9);
  AttachTaskDatabases();
  ASSERT_EQ(DataErrorText, "");
  TDbfHandle* h = TaskTable(*t);
  ASSERT_TRUE(h);
  h->Cursor.Last();
  t->Ready = 1;
  ShowRecordPosition(t);
  EXPECT_EQ(PositionText, "12/12");
  EXPECT_EQ(Cp1250ToUtf8(StatLineSections()[0]), "12/12 ");
  UninstallTasks(true, true);
  ResetHelpLine();
  ResetStatusLine();
}

}  // namespace
}  // namespace qvo
