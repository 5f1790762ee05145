// The task programs that the lower layers end or free. Loaded programs come
// with the interpreter; until a task holds one these calls have nothing to do.
// The IMPORT and EXPORT statements are in lang/exchange_stmt.h.
#pragma once

namespace qvo {

struct TTaskRec;  // the task layer's record of an active task

// Ends the task's subtask program (callback, protocol, selection, status
// text, context). A nil task or one without a subtask program is returned
// unchanged. The task teardown calls it for each task before its data close.
TTaskRec* EndSubtaskProgram(TTaskRec* task);

// Frees the current task's on-line check program (protocol, swap files,
// blocks); nothing when there is none.
void FreeOnlineProgram();

}  // namespace qvo
