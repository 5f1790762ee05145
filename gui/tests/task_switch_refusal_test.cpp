// The editor's switch to another task of the set, as the main window takes
// it from the ended editor, when the change of the current record cannot be
// written: the refusal is said and the editor comes back on the same task.
#include <gtest/gtest.h>

#include <QApplication>

#include "common/failure.h"
#include "common/statusfile.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "gui/mainwindow.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "shell/taskwiring.h"
#include "tasks/activate.h"
#include "tasks/record_port.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/road_package.h"

namespace qvo {
namespace {

TEST(EditorTaskSwitch, AChangeThatCannotBeWrittenKeepsTheTaskAndReopensTheEditor) {
  ResetFailureState();
  ResetShellPorts();
  ResetStatusData();
  testkit::TempDir dir;
  UserFolder = dir.path();
  testkit::WriteRoadPackage(UserFolder);
  CreateProgramParams();
  ui::ScriptedUi ui;
  ASSERT_GT(BTInitEngine(false, 50), 0);
  InstallRecordTaskPort();
  ConnectTaskLayer();
  auto& t = TaskServices();
  t.ResetTaskLayer();
  t.BuildTaskRegister();
  ASSERT_TRUE(t.InstallTaskList({"a.0712", "b.0712"})) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  TTaskRec* a = CurrentTask;
  ASSERT_TRUE(a && a->Complex);
  const int aNo = CurrentTaskNo;
  TDataComplex* c = a->Complex.get();
  ASSERT_TRUE(NewRecord(c));
  c->EditMark = 1;
  // The data became read-only while the statement was on screen.
  c->ReadOnlyFile = true;
  std::vector<std::string> calls;
  EditorPort().CloseDataEditor = [&] { calls.push_back("close"); };
  EditorPort().OpenDataEditor = [&](bool, bool keepPosition) {
    calls.push_back(std::string("open") + (keepPosition ? " here" : ""));
  };
  ui.Queue(ui::Button::Ok);

  {
    qt::TFMain w;
    w.show();
    w.SendMessage(WM_MAIN_EDITOR_BUSY, 0, 0, {});
    // What the editor posts once it has ended for the switch.
    w.PostMessage(WM_MAIN_REOPEN_EDITOR, aNo == 1 ? 2 : 1, 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_EQ(ui.MessageTexts().size(), 1u) << ::testing::PrintToString(ui.MessageTexts());
    EXPECT_NE(ui.MessageTexts()[0].find(" je jen pro čtení."), std::string::npos) << ui.MessageTexts()[0];
    EXPECT_EQ(CurrentTask, a);
    EXPECT_EQ(CurrentTaskNo, aNo);
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "open here"}));
    // The editor is there again: the main menu waits for it to end.
    EXPECT_TRUE(w.EditorBusy());
  }

  c->ReadOnlyFile = false;
  c->EditMark = 0;
  t.ShutdownTaskLayer();
  ResetActivationState();
  BTExitEngine();
  FreeProgramParams();
  ResetShellPorts();
  ResetFailureState();
}

}  // namespace
}  // namespace qvo
