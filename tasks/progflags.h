// Two process-wide flags of the program that the task layer sets and the
// shell reads: whether the program may run, and whether a pending data-layer
// message asked it to stop.
#pragma once

namespace qvo {

// True: the program may run. Set by UninstallTasks; cleared by a failed
// start-up.
extern bool ProgramReady;

// Raised when a pending data-layer message was shown; cleared by
// UninstallTasks and before the program's own uninstall of all tasks.
extern bool StopFlag;

// Both flags back to program start (tests).
void ResetProgramFlags();

}  // namespace qvo
