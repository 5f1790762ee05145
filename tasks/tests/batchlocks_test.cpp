/*
 * Checks locking of the active tasks against real files in a temporary folder, and the building of
 * data names from a task record's fields. The locking case runs on global engine, task and failure
 * state, so it resets all three before it starts. The naming cases fill only a local TTaskRec and
 * set up no engine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.h"
#include "db/engine.h"
#include "platform/cp1250.h"
#include "tasks/batchlocks.h"
#include "testkit/process.h"

namespace qvo {
namespace {

TEST(BatchLocks, MissingDataFileStopsTheWalk) {
  ResetFailureState();
  ResetTaskState();
  BTResetEngineState();
  ASSERT_GT(BTInitEngine(false, 50), 0);
  testkit::TempDir dir;
  TBTKeyDescr keys[20];
  keys[0].keyLen = 4;
  std::vector<std::string> names{dir / "a", dir / "b"};
  for (const auto& n : names) {
    BTCreateFileBlock(n + ".tk3;" + n + ".tkx", 24, 1, keys);
    ASSERT_TRUE(BTStatus.ok);
    TTaskRec* t;
    AppendActiveTask(t);
    t->Complex = std::make_unique<TDataComplex>();
    BTOpenFileBlock(t->Complex->FileBlock, n + ".tk3;" + n + ".tkx", false, false, false, false);
    ASSERT_TRUE(BTStatus.ok);
  }
  // Active tasks count from 1, so the current one is names[1], and the file removed below belongs
  // to the other task.
  SetCurrentTask(ActiveTask(2));
  bool engine = false;
  std::string name;
  LockTaskSet(engine, name);
  EXPECT_TRUE(DataErrorText.empty());
  EXPECT_TRUE(engine);
  EXPECT_EQ(name, names[1] + ".tk3");
  std::filesystem::remove(names[0] + ".tk3");  // gone behind the program's back
  LockTaskSet(engine, name);
  // The error names the first task's file although the second is current: the walk covers more
  // than the current task, and CurrentTask must still be the second after the failure.
  EXPECT_EQ(DataErrorText, names[0] + ".tk3" + Cz(" neexistuje"));
  EXPECT_EQ(CurrentTask, ActiveTask(2));
  // Needs the task records, so it comes before ResetTaskState.
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) BTAbandonFileBlock(ActiveTask(n)->Complex->FileBlock);
  ResetTaskState();
  BTResetEngineState();
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST(BatchLocks, NameListOfATask) {
  TTaskRec t;
  t.DataDir = "/data/";
  t.DataBaseName = "vyk";
  t.Period = "0912";
  t.DataSpec = "vyk";
  EXPECT_EQ(TaskComplexNameList(t), "/data/vyk0912");
  t.DataFileDir = "/idx/";
  // A DataFileDir adds a second name after ';', with the same base and period.
  EXPECT_EQ(TaskComplexNameList(t), "/data/vyk0912;/idx/vyk0912");
  t.DataSpec = "/jinde/Vyk";
  t.DataFileDir.clear();
  // A folder in DataSpec replaces DataDir, and its spelling "Vyk" wins over DataBaseName.
  EXPECT_EQ(TaskComplexNameList(t), "/jinde/Vyk0912");
}

TEST(BatchLocks, TheDataOfATaskLieWhereItsDataItemSays) {
  struct Case {
    std::string dataSpec, base;
  } cases[] = {
      {"vyk", "/u/vyk"},                   // a bare name: the task folder
      {"/u/vyk", "/u/vyk"},                // merged with the task folder
      {"/u/data/vyk", "/u/data/vyk"},      // a folder of its own
      {"/u/x!vyk", "/u/vyk"},              // '!': the task folder
      {"", "/u/vyk"},
  };
  for (const Case& c : cases) {
    TTaskRec t;
    t.DataDir = "/u/";
    t.DataBaseName = "vyk";
    // With an empty item only DataBaseName can supply the name: "/u/" and "vyk" give "/u/vyk".
    t.DataSpec = c.dataSpec;
    EXPECT_EQ(TaskDataBase(t), c.base) << c.dataSpec;
  }
}

}  // namespace
}  // namespace qvo
