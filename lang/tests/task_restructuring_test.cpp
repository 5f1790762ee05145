// A task whose record description changed since its data were made: the
// data are restructured as the task is activated, and nothing of the run
// stays among the open complexes for the uninstall of the tasks to find.
#include <gtest/gtest.h>

#include "common/failure.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/reset.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using testkit::CheckTask;

TEST(TaskRestructuring, TheUninstallAfterARestructuringFindsNothingLeftOpen) {
  // The mode chosen: globally (0), by menu (1, not offered), or none (-1).
  for (const int mode : {0, 1, -1})
  for (const bool tk2 : {false, true}) {
    SCOPED_TRACE(tk2 ? "TK2" : "TK3");
    SCOPED_TRACE(mode);
    testkit::TempDir dir;
    ui::ScriptedUi ui;
    CheckTask k;
    k.tk2 = tk2;
    k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    k.module.keys = {{"ICO", 8, 0}};
    k.Write(dir.path());
    ASSERT_TRUE(k.Activate(dir.path()));
    for (const char* ico : {"00000001", "00000002", "00000003"})
      ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}, {"POCET", "1"}}));
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    CheckTask::Deactivate();
    // A field more: the task's description no longer matches the data's.
    k.fields.push_back({"OBRAT", 'I', 10});
    k.Write(dir.path());
    ui.Clear();
    ui.Queue(4);                     // the mismatch menu: restructuring
    ui.Queue(ui::YesNoAnswer::Yes);  // really
    ui.Queue(mode);
    const bool activated = k.Activate(dir.path());
    if (mode != 0) {
      // Refused: the opening uninstalled the tasks, and left nothing open.
      EXPECT_FALSE(activated);
      for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find("5202"), std::string::npos) << Cp1250ToUtf8(t);
      EXPECT_TRUE(OpenComplexes.empty());
      CheckTask::Deactivate();
      continue;
    }
    ASSERT_TRUE(activated) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(LastRestructCounts().Transferred, 3) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(LiveRecCount(CurrentTask->Complex.get()), 3);
    EXPECT_EQ(OpenComplexes, std::vector<TDataComplex*>{CurrentTask->Complex.get()});
    ui.Clear();
    UninstallTasks(true, true);
    for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find("5202"), std::string::npos) << Cp1250ToUtf8(t);
    EXPECT_TRUE(OpenComplexes.empty());
    CheckTask::Deactivate();
  }
}

}  // namespace
}  // namespace qvo
