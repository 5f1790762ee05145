// Batch mode of one task's complex and of every active task.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/protokol.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/batchlocks.h"
#include "tasks/batchmode.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using testkit::CheckTask;

// Two tasks with the same one-field layout, keyed on ICO, are written to one temporary folder and
// activated together, so that the tests can compare batch mode of a single complex with that of
// the whole list of active tasks.
class BatchMode : public ::testing::Test {
 protected:
  void SetUp() override {
    for (CheckTask* t : {&a, &b}) {
      t->fields = {{"ICO", 'C', 8}};
      t->module.keys.push_back({"ICO", 8, 0});
    }
    // a and b are default-constructed alike, so b needs a name of its own to be told apart in the
    // shared folder.
    b.name = "m";
    a.Write(dir.path());
    b.Write(dir.path());
    ASSERT_TRUE(a.Activate(dir.path(), &b));
  }
  void TearDown() override {
    CheckTask::Deactivate();
    ResetFailureState();
  }
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  CheckTask a, b;
};

TEST_F(BatchMode, OneTaskKeepsNoProtocolAfterItsEnd) {
  TDataComplex* c = CurrentTask->Complex.get();
  TProtokol prot;
  BeginBatch(c, 3, 4, true, &prot);
  EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_TRUE(c->Batch);
  EXPECT_EQ(c->Protocol, &prot);
  EXPECT_EQ(c->BatchParam1, 3);
  EndBatch(c, 0, 0);
  EXPECT_FALSE(c->Batch);
  EXPECT_EQ(c->Protocol, nullptr);
  // The protocol is a local object of the test, so the complex must not be left claiming it.
  EXPECT_FALSE(c->OwnsProtocol);
}

TEST_F(BatchMode, AllTasksAndAMissingDataFile) {
  TProtokol prot;
  TTaskRec* current = CurrentTask;
  BeginBatchAllTasks(&prot);
  EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  for (int n = 1; n <= 2; ++n) {
    EXPECT_TRUE(ActiveTask(n)->Complex->Batch) << n;
    EXPECT_EQ(ActiveTask(n)->Complex->Protocol, &prot) << n;
  }
  // Walking through the tasks must leave the caller's current task selected, here and after the
  // failed walk below.
  EXPECT_EQ(CurrentTask, current);
  EndBatchAllTasks();
  for (int n = 1; n <= 2; ++n) {
    EXPECT_FALSE(ActiveTask(n)->Complex->Batch) << n;
    EXPECT_EQ(ActiveTask(n)->Complex->Protocol, nullptr) << n;
  }
  // The second task's data file goes away: the walk stops there with its name.
  bool engine = false;
  const std::string name = TaskDataFileName(ActiveTask(2), engine);
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(::unlink(name.c_str()), 0);
  BeginBatchAllTasks(&prot);
  EXPECT_NE(Cp1250ToUtf8(DataErrorText).find("neexistuje"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
  // Task 1 entered batch mode before the walk reached the missing file. A failed begin is not
  // rolled back, so EndBatchAllTasks is still due.
  EXPECT_TRUE(ActiveTask(1)->Complex->Batch);
  EXPECT_FALSE(ActiveTask(2)->Complex->Batch);
  EXPECT_EQ(CurrentTask, current);
  DataErrorText.clear();
  EndBatchAllTasks();
  DataErrorText.clear();
}

}  // namespace
}  // namespace qvo
