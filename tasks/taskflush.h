// Bringing the complexes of active tasks to disk: around batch runs of task
// programs (every task) and after an import of records (the current task).
#pragma once

namespace qvo {

// For every active task: a complex left in bulk appending is finished (its
// indexes rebuilt), any other is committed. A task without a complex is a
// broken invariant (internal error 5266). The current task is kept.
void FlushAllTaskComplexes();
// The same for the current task alone (internal error 5130 without a task
// or a complex).
void FlushTaskComplex();

}  // namespace qvo
