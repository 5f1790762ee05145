// The editor as the shell, the status line and the task layer reach it.
#include "common/helpline.h"
#include "testkit/editor/statement_fixture.h"
#include "shell/menu.h"
#include "shell/ports.h"
#include "tasks/activate.h"
#include "tasks/langport.h"
#include "tasks/statline.h"

namespace qvo::editortest {
namespace {

// Drives the editor through the ports that other layers call: the shell's menu and open and close
// calls, the status line, and the number of the on-line check task. The ports and status sections
// outlive a test, so TearDown clears them before the base class closes the editor and removes its
// task; otherwise the next test would not start with an empty EditorPort.
class EditorPorts : public EditorTest {
 protected:
  void TearDown() override {
    ResetShellPorts();
    ResetLangPort();
    TaskSwitchPort() = {};
    ResetStatusLine();
    RegisterStatLineSections({}, nullptr);
    EditorTest::TearDown();
  }
};

TEST_F(EditorPorts, TheMenuOffersDataEntryAndTheStatusLineShowsTheEditor) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  Add("25596641", "1203");
  EXPECT_FALSE(EditorPort().OpenDataEditor);
  int panel = 0;
  InstallEditorPorts([&panel] { return static_cast<void*>(&panel); });
  ASSERT_TRUE(EditorPort().OpenDataEditor);
  TMenuModel menu;
  PopulateMainMenu(menu);
  bool offered = false;
  // Held in a std::function because the lambda calls itself by name to go down into submenus.
  std::function<void(const std::vector<TMenuItem>&)> walk = [&](const std::vector<TMenuItem>& items) {
    for (const TMenuItem& i : items) {
      if (i.command == 199 && i.enabled) offered = true;
      walk(i.items);
    }
  };
  walk(menu.top);
  EXPECT_TRUE(offered);
  // Three sections are registered because the editor's mode is read from the third, index 2; the
  // callback may do nothing, as the test reads the sections directly.
  RegisterStatLineSections({" ", " ", " "}, [](const std::vector<std::string>&) {});
  EditorPort().OpenDataEditor(false, false);
  ASSERT_TRUE(EditorPort().DataEditorExists());
  ShowEditorModeStatus(CurrentTask);
  EXPECT_NE(StatLineSections().at(2).find("Str"), std::string::npos) << StatLineSections().at(2);
  EXPECT_FALSE(LangPort().EditorBrowseMode());
  // The number is set through one port and read through another, which shows that both reach the
  // same state.
  TaskSwitchPort().SetOnlineCheckTaskNo(3);
  EXPECT_EQ(LangPort().OnlineCheckTaskNo(), 3);
  LangPort().ResetOnlineCheckState();
  EXPECT_EQ(LangPort().OnlineCheckTaskNo(), 0);
  // Esc answered Yes: the mode leaves the line with the statement, before
  // the window goes and whatever the next action is.
  ui.Queue(ui::YesNoAnswer::Yes);
  TEndQuestion end;
  end.Command = kCmdEnd;
  DataEditor()->EndQuestion(end);
  ASSERT_TRUE(end.MayEnd) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(StatLineSections().at(2).find("Str"), std::string::npos) << StatLineSections().at(2);
  EditorPort().CloseDataEditor();
  EXPECT_FALSE(EditorPort().DataEditorExists());
  // Asking for the mode again once the editor is closed must not bring its text back.
  ShowEditorModeStatus(CurrentTask);
  EXPECT_EQ(StatLineSections().at(2).find("Str"), std::string::npos);
}

}  // namespace
}  // namespace qvo::editortest
