// The steps of a task record's life beside its activation: the start values
// before it is activated, the activation of loaded tasks of a chosen set,
// the release of a module's parts before another module is read, and the
// uninstall of every active task with the task layer's process-wide state.
#pragma once
#include <string>
#include <string_view>

#include "tasks/taskrec.h"

namespace qvo {

// Sets the run-time fields of the task record to their start values.
void ResetTaskForActivation(TTaskRec* task);

// Brings every active task in state 2 with TK2/TK3 data to state 9 (put
// aside) or 13 (permanently maximised). Stops at the first failure
// (DataErrorText or TaskAbort).
void ActivateLoadedTasks();

// Frees what a previously loaded module (kind 8 or 9) put into the task.
void FreeModuleParts(TTaskRec& task, int kind);

// Uninstalls every active task, from the last to the first; CloseData closes
// their data, ResetText clears their texts. Afterwards no task is active,
// ProgramReady is set and StopFlag cleared.
void UninstallTasks(bool closeData, bool resetText);

// Shows DataErrorText, or else Text when not empty, and sets TaskAbort;
// nothing when both are empty. Returns TaskAbort.
bool ShowPendingOrText(std::string_view text);

// Never: every check run asks before it stops.
inline bool IsUnattendedRun() { return false; }

void FreeMktTexts(TTaskRec* task);
void FreeVTexts(TTaskRec* task);

// The SETOPTIONS statement on the current task.
void SetListOptions(std::string_view text);

// The start value of a task's status text.
extern const char* const kStartStatusText;

}  // namespace qvo
