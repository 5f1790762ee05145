// The task status line: three sections of the main window's status header
// that show the current task's record position, its status text, and the
// editor mode with the current index.
#pragma once
#include <functional>
#include <string>

#include "tasks/taskrec.h"

namespace qvo {

// The last record position shown (at most 22 characters); "@" alone holds
// the position display back.
extern std::string PositionText;

// What the statement editor tells the status line (it installs the reader).
struct TEditorStatus {
  bool open = false;
  int inputMode = 0;  // 0..4
  bool overwrite = false;
};
extern std::function<TEditorStatus()> EditorStatusReader;

// Section 1 (and 3 when cleared): "   7/1234" + "A" for a new record.
void ShowRecordPosition(TTaskRec* task);
// Section 2: the task's status text, shortened with "..." to fit.
void ShowTaskStatus(TTaskRec* task);
// Section 3: editor mode, overwrite, edit flag, record filter, index.
void ShowEditorModeStatus(TTaskRec* task);

// PositionText and the editor reader back to the start (tests).
void ResetStatusLine();

}  // namespace qvo
