/*
 * Checks how an item number leads to a record address and a description, and which code table an
 * exchange kind loads. The first test needs the bindings and the record buffer in place before its
 * lookups; the second works on global tables, so each check sees the latest load.
 */
#include "common/config.h"
#include "lang/itemaccess.h"
#include "lang_fixture.h"
#include "testkit/task_builder.h"

namespace qvo::langtest {
namespace {

TEST_F(LangTest, ItemAddressesComeFromTheBoundDescription) {
  TTaskRec* task = nullptr;
  AppendActiveTask(task);
  testkit::TaskBuilder tb;
  tb.Field("A", 'C', 3);
  const uint16_t a = tb.LastItem();
  tb.Build(task->Descr);
  task->Descr.PrepareBindings();
  task->RecordBuffer.assign(16, ' ');
  // The buffer is sized first, since a later assign could move its bytes and leave this pointer
  // dangling.
  task->Descr.Binding(a).Value = task->RecordBuffer.data() + 4;
  SetCurrentTask(task);
  EXPECT_EQ(TaskItemAddr(task, 0), nullptr);
  EXPECT_EQ(TaskItemAddr(task, 1), task->RecordBuffer.data());
  EXPECT_EQ(TaskItemAddr(task, a), task->RecordBuffer.data() + 4);
  EXPECT_EQ(TaskItemAddr(task, 99), nullptr);
  EXPECT_EQ(CurItemAddr(a), task->RecordBuffer.data() + 4);
  ASSERT_NE(TaskItemDesc(task, a), nullptr);
  EXPECT_EQ(TaskItemDesc(task, a)->Kind, 'D');
  EXPECT_EQ(CurItemDesc(99), nullptr);
  EXPECT_EQ(ActiveTaskIndex(task), 1);
}

TEST(ExchangeCodeTable, KindsFourAndFiveTakeTheIdentity) {
  ImportCodeTable = IdentityCharTable();
  ImportCodeTable['a'] = 'b';
  LoadImportCodeTable(1);
  EXPECT_EQ(ExchangeCodeTable['a'], 'b');
  LoadImportCodeTable(4);
  EXPECT_EQ(ExchangeCodeTable['a'], 'a');
  LoadImportCodeTable(5);
  EXPECT_EQ(ExchangeCodeTable['a'], 'a');
  ExportCodeTable = IdentityCharTable();
  LoadExportCodeTable(2);
  EXPECT_EQ(ExchangeCodeTable['a'], 'a');
  // No fixture resets this global, so the 'a' to 'b' mapping must not outlast the test.
  ImportCodeTable = IdentityCharTable();
}

}  // namespace
}  // namespace qvo::langtest
