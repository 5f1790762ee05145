// The statement editor's calls as the shell, the task layer and the status
// line reach them.
#include "common/ask.h"
#include "db/recordlayer.h"
#include "editor/dataeditor.h"
#include "shell/ports.h"
#include "tasks/activate.h"
#include "tasks/langport.h"
#include "tasks/statline.h"

namespace qvo {

namespace {

struct TEditorProcessState {
  bool browse = false;
  uint16_t onlineTaskNo = 0;
};

TEditorProcessState& ProcessState() {
  static TEditorProcessState s;
  return s;
}

}  // namespace

void InstallEditorPorts(std::function<void*()> hostPanel) {
  TEditorPort& p = EditorPort();
  p.OpenDataEditor = [hostPanel](bool browse, bool keepPosition) {
    ProcessState().browse = browse;
    OpenDataEditor(hostPanel ? hostPanel() : nullptr, keepPosition);
  };
  p.CloseDataEditor = [] { CloseDataEditor(); };
  p.DataEditorExists = [] { return DataEditorExists(); };
  p.ResetEditorState = [] { ProcessState() = {}; };
  EditorStatusReader = [] {
    TEditorStatus s;
    // Leaving the statement ends the editing before the window goes.
    s.open = DataEditorExists() && EditorActive;
    return s;
  };
  LangPort().EditorBrowseMode = [] { return DataEditorExists() && ProcessState().browse; };
  LangPort().OnlineCheckTaskNo = [] { return ProcessState().onlineTaskNo; };
  LangPort().ResetOnlineCheckState = [] { ProcessState().onlineTaskNo = 0; };
  TaskSwitchPort().SetOnlineCheckTaskNo = [](uint16_t n) { ProcessState().onlineTaskNo = n; };
}

}  // namespace qvo
