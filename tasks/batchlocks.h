// The checks a batch run makes over the data files of the active tasks. The
// complexes are opened for one user, so nothing is locked: the checks only
// verify that every data file exists.
#pragma once
#include <string>

#include "tasks/taskrec.h"

namespace qvo {

// For each active task in order (each made current meanwhile): its data
// file must exist; the first missing one ends the walk with DataErrorText
// "<name> neexistuje". The outputs describe the last task examined. The
// current task is restored on every exit.
void LockTaskSet(bool& engineComplex, std::string& name);
void UnlockTaskSet();
void LockTaskComplex(TTaskRec* task);
void UnlockTaskComplex(TTaskRec* task);


// The data file of a task's complex, lower case ("" when none is open).
std::string TaskDataFileName(const TTaskRec* task, bool& engineComplex);

}  // namespace qvo
