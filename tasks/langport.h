// The task layer's way up to the task program language. The language sits
// above this layer, so it installs these calls at start-up; until then each
// of them does nothing (and the readers answer "not running").
#pragma once
#include <functional>

namespace qvo {

struct TTaskRec;

struct TLangPort {
  // Ends the task's subtask program (protocol, selection, status text,
  // program context). Run for each task as it is uninstalled.
  std::function<void(TTaskRec*)> EndSubtaskProgram;
  // Frees the current task's on-line check program.
  std::function<void()> FreeOnlineProgram;
  // The statement editor's on-line check state: its checks are running, it
  // is in browse mode.
  std::function<bool()> OnlineChecksRunning;
  std::function<bool()> EditorBrowseMode;
  // Zeroes the on-line program's state block and its task number and resets
  // the run flags (the current task changed).
  std::function<void()> ResetOnlineCheckState;
};

// The installed port (empty members do nothing).
TLangPort& LangPort();
// Removes everything installed (tests).
void ResetLangPort();

// Calls through the port; each does nothing while its member is empty.
void PortEndSubtaskProgram(TTaskRec* task);
void PortFreeOnlineProgram();
bool PortOnlineChecksRunning();
bool PortEditorBrowseMode();
void PortResetOnlineCheckState();

}  // namespace qvo
