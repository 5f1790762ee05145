// The task choice when the task's data cannot be opened (no right to read
// them, another program holding them): the refusal is said, the program
// goes on, and the next choice, once the data can be opened, activates the
// task.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/failure.h"
#include "common/helpline.h"
#include "db/engine.h"
#include "db/fileops.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/ports.h"
#include "shell/taskwiring.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"
#include "gui/tests/demo_program.h"

namespace qvo {
namespace {

TEST(TaskChoice, DataThatCannotBeOpenedAreRefusedAndTheNextChoiceWorks) {
  testkit::TempDir dir;
  testdemo::CopyDemoProgram(dir);
  ui::ScriptedUi ui;
  UserFolder = dir / "demo/";
  ASSERT_GT(BTInitEngine(false, 50), 0);
  InstallRecordTaskPort();
  ConnectTaskLayer();
  auto& t = TaskServices();
  t.ResetTaskLayer();
  t.BuildTaskRegister();
  int demo = -1;
  const auto entries = t.RegisterEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name == "demo") demo = int(i);
  ASSERT_GE(demo, 0);

  PosixFileOps disk;
  FaultFileOps denied(&disk);
  denied.FailAt(FaultFileOps::kOpen, 1, EACCES, true);
  SetFileOps(&denied);
  const std::string help = GetHelpLine();
  EXPECT_FALSE(t.ActivatePrimaryTask(demo));
  SetFileOps(nullptr);
  // The help line no longer says that the data are being attached.
  EXPECT_EQ(Cp1250ToUtf8(GetHelpLine()), Cp1250ToUtf8(help));
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), dir / "demo/demo/demo.tk3 Přístup není možný.");
  ErrorText.clear();
  DataErrorText.clear();

  ui.Clear();
  EXPECT_TRUE(t.ActivatePrimaryTask(demo)) << ::testing::PrintToString(ui.Texts());
  ASSERT_NE(CurrentTask, nullptr);
  EXPECT_NE(CurrentTask->Complex, nullptr);
  t.ShutdownTaskLayer();
  BTExitEngine();
  ResetFailureState();
}

}  // namespace
}  // namespace qvo
