// A dBASE-style task (a table, no data complex) among the active tasks: the
// flush of all tasks writes its pending record, and the batch start tests
// that its table still exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "common/failure.h"
#include "db/dbfcursor.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "tasks/attach.h"
#include "tasks/batchlocks.h"
#include "tasks/reset.h"
#include "tasks/taskflush.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/process.h"

namespace qvo {
namespace {

class TableTaskBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testfix::StartTaskData());
    TaskAbort = 0;
    ASSERT_EQ(testfix::WriteKodTable(dir / "c.dbf", dir / "c.ndx", 10), 0);
    // A second task first, so that the table task is not the only one.
    ASSERT_EQ(testfix::WriteNazevTable(dir / "n.dbf", 2), 0);
    testfix::AddTableTask("n", dir, "n", 9);
    table = testfix::AddTableTask("c", dir, "c", 15);
    AttachTaskDatabases();
    ASSERT_EQ(DataErrorText, "");
    ASSERT_NE(TaskTable(*table), nullptr);
  }
  void TearDown() override {
    UninstallTasks(true, true);
    testfix::StopTaskData();
  }
  int32_t StoredCount() {
    const std::string raw = testkit::ReadWholeFile(dir / "c.dbf");
    return raw.size() < 8 ? -1 : platform::LeGetI32(reinterpret_cast<const uint8_t*>(raw.data()) + 4);
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TTaskRec* table = nullptr;
};

TEST_F(TableTaskBatch, FlushingAllTasksWritesTheTablesPendingRecord) {
  TDbfCursor& cur = TaskTable(*table)->Cursor;
  cur.NewRecord();
  std::memcpy(cur.RecordBuffer() + 1, "0001nazev     ", 14);
  cur.MarkModified();
  ASSERT_EQ(StoredCount(), 0);
  SetCurrentTask(ActiveTask(1));
  FlushAllTaskComplexes();
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  EXPECT_EQ(StoredCount(), 1);
  // The record is the cursor's current one again, clean.
  EXPECT_EQ(cur.Record.State, 0);
  EXPECT_EQ(cur.Record.RecNo, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cur.RecordBuffer()) + 1, 4), "0001");

  SetCurrentTask(table);
  FlushTaskComplex();
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(StoredCount(), 1);
}

TEST_F(TableTaskBatch, TheBatchStartReportsAMissingTable) {
  bool engine = true;
  std::string name;
  LockTaskSet(engine, name);
  EXPECT_EQ(DataErrorText, "");
  EXPECT_FALSE(engine);
  EXPECT_EQ(name, TaskTable(*table)->Path);
  ASSERT_EQ(::unlink(TaskTable(*table)->Path.c_str()), 0);  // gone behind the program's back
  SetCurrentTask(ActiveTask(1));
  LockTaskSet(engine, name);
  EXPECT_EQ(DataErrorText, TaskTable(*table)->Path + Cz(" neexistuje"));
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  DataErrorText.clear();
}

}  // namespace
}  // namespace qvo
