#include "lang/programs.h"

namespace qvo {

TTaskRec* EndSubtaskProgram(TTaskRec* task) { return task; }

void FreeOnlineProgram() {}

}  // namespace qvo
