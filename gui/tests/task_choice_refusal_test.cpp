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
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/ports.h"
#include "shell/taskwiring.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"
#include "gui/tests/demo_program.h"

namespace qvo {
namespace {

// The demo program copied, the engine and the task layer started, and the
// demo task found in the register.
class TaskChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    testdemo::CopyDemoProgram(dir);
    UserFolder = dir / "demo/";
    ASSERT_GT(BTInitEngine(false, 50), 0);
    InstallRecordTaskPort();
    ConnectTaskLayer();
    t.ResetTaskLayer();
    t.BuildTaskRegister();
    const auto entries = t.RegisterEntries();
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == "demo") demo = int(i);
    ASSERT_GE(demo, 0);
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TTaskServices& t = TaskServices();
  int demo = -1;
};

TEST_F(TaskChoice, DataThatCannotBeOpenedAreRefusedAndTheNextChoiceWorks) {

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

// The task chosen again while the statement shown holds a change its data
// cannot take (the disk is full): the uninstall before the
// activation says so once, drops the change instead of trying it again, and
// the task comes up with its data as they were; so does the end of the
// program.
TEST_F(TaskChoice, AChangeTheDataNoLongerTakeIsSaidOnceAndTheTaskComesUp) {
  const std::string data = dir / "demo/demo/demo.tk3";
  const std::string before = testkit::ReadWholeFile(data);
  for (const bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "the end of the program" : "the task chosen again");
    ui.Clear();
    ASSERT_TRUE(t.ActivatePrimaryTask(demo)) << ::testing::PrintToString(ui.Texts());
    ASSERT_TRUE(CurrentTask && CurrentTask->Complex && CurrentTask->Complex->Buffer);
    TDataComplex* c = CurrentTask->Complex.get();
    ASSERT_GE(c->RecNo, 1);
    c->Buffer[c->RecordLength() - 1] ^= 1;
    c->State = kRecModified;
    PosixFileOps disk;
    FaultFileOps full(&disk);
    full.FailAt(FaultFileOps::kWrite, 1, ENOSPC, true);
    SetFileOps(&full);
    if (shutdown) {
      t.ShutdownTaskLayer();
      SetFileOps(nullptr);
    } else {
      EXPECT_TRUE(t.ActivatePrimaryTask(demo)) << ::testing::PrintToString(ui.Texts());
      SetFileOps(nullptr);
      ASSERT_NE(CurrentTask, nullptr);
      EXPECT_NE(CurrentTask->Complex, nullptr);
      EXPECT_FALSE(HasPendingChange(CurrentTask->Complex.get()));
    }
    ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_NE(Cp1250ToUtf8(ui.Texts()[0]).find(data), std::string::npos) << Cp1250ToUtf8(ui.Texts()[0]);
    EXPECT_TRUE(testkit::ReadWholeFile(data) == before);
  }
  BTExitEngine();
  ResetFailureState();
}

// An index cut short is made anew from the records at the task choice,
// with the one box naming it: neither the choice nor the activation above
// the opening adds a box of its own, and the task comes up with every
// statement. The same by the list of a set's tasks.
TEST_F(TaskChoice, ACutIndexIsMadeAnewWithOneBoxAndTheTaskComesUp) {
  const std::string index = dir / "demo/demo/demo.tkx";
  ASSERT_TRUE(t.ActivatePrimaryTask(demo)) << ::testing::PrintToString(ui.Texts());
  const long records = t.LiveRecordCount();
  ASSERT_GT(records, 0);
  t.ResetTaskLayer();
  const std::string whole = testkit::ReadWholeFile(index);
  ASSERT_GT(whole.size(), 64u);
  for (const bool bySet : {false, true}) {
    SCOPED_TRACE(bySet ? "the set's list" : "the primary task");
    testkit::WriteWholeFile(index, whole.substr(0, whole.size() / 2));
    ui.Clear();
    ASSERT_TRUE(bySet ? t.InstallTaskList({"demo.0"}) : t.ActivatePrimaryTask(demo))
        << ::testing::PrintToString(ui.Texts());
    std::vector<std::string> said;
    for (const std::string& text : ui.Texts()) said.push_back(Cp1250ToUtf8(text));
    EXPECT_EQ(said, std::vector<std::string>{index + " je kratší, než udávají jeho záhlaví. Index bude obnoven."});
    EXPECT_EQ(t.LiveRecordCount(), records);
    EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    t.ResetTaskLayer();
  }
  t.ShutdownTaskLayer();
  BTExitEngine();
  ResetFailureState();
}

}  // namespace
}  // namespace qvo
