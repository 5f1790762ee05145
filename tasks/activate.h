// Activation of tasks and switching between the active tasks: the primary
// task of a period, a whole task set, making a task current, putting it
// aside, keeping and restoring record positions across a switch, and the
// task choice window.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/taskrec.h"

namespace qvo {

// The program's two full-rights flags, set from the primary task.
extern std::array<uint8_t, 2> FullRightsFlags;

// What a task switch needs from the statement editor and the on-line checks
// above this layer (they install it; empty members do nothing).
struct TTaskSwitchPort {
  std::function<void()> CloseEditor;
  std::function<void()> ReopenEditor;
  // The on-line check state's task number := N.
  std::function<void(uint16_t)> SetOnlineCheckTaskNo;
};
TTaskSwitchPort& TaskSwitchPort();

// Uninstalls every active task and activates register entry RegNo with
// Period as the first active task, which becomes current. Failed is 1 when
// reading the definition failed; other failures stay in ErrorText or
// DataErrorText.
void ActivatePrimaryTask(int regNo, std::string_view period, uint8_t& failed, uint8_t syncIndexNo,
                         char syncLetter, uint8_t mayReduce);
// With a current task: UninstallTasks with both flags.
void UninstallActiveTasks();
// Shows pending failure texts, clears TaskAbort and StopFlag and uninstalls
// every task. The shell calls it after a failed activation.
void UninstallAllTasks();
// Activates a task set: entries "name.period" ("0" = no period). 1 on
// success, 0 with the failure in ErrorText (everything uninstalled).
uint8_t InstallTaskList(const std::vector<std::string>* list);

// False for a task whose data have no record description (a description
// file alone or a dBASE-style table): it has no module and cannot be the
// current task.
bool TaskHasRecordDescription(const TTaskRec& task);
void MakeTaskCurrent(int n);
void ChangeCurrentTask(int n);
void SwitchToMaximizedTask(int n);
// False for N outside 1..count or after a failure (shown).
bool SwitchToTask(int n);
void DeactivateTask(TTaskRec* task, int n);
// False when the change of the record shown could not be written (the user
// was told): the switch does not happen.
[[nodiscard]] bool SaveTaskPosition();
void RestoreTaskPosition();
void ResetItemCaches(TTaskRec* task);

// The main window's task-switch message (WM_USER + 0x79, the task number in
// wParam): save the position, close the editor, switch, restore, reopen.
constexpr int kTaskSwitchMessage = 0x0400 + 0x79;
void HandleTaskSwitchMessage(int taskNo);

// One row of the task choice window.
struct TTaskChoiceRow {
  std::string Name;      // padded to 8
  std::string Period;    // padded to 8
  std::string State;     // padded to 20
  std::string DataName;  // the data file's or table's name
  uint8_t StateNo = 0;
};
// Rows of every active task; DataErrorText when a data name is not known.
std::vector<TTaskChoiceRow> BuildTaskChoiceRows();
// "     name      period    state" (at most 80), '*' third for the current.
std::string TaskChoiceLine(const TTaskChoiceRow& row, bool current);
// The task choice window: the chosen number, 255 when closed without a
// choice, 0 after an error.
uint8_t ChooseAndSwitchTask();

// Back to the start (tests).
void ResetActivationState();

}  // namespace qvo
