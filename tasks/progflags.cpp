/*
 * Both flags start false, and ResetProgramFlags restores exactly that state.
 */
#include "tasks/progflags.h"

namespace qvo {

bool ProgramReady = false;
bool StopFlag = false;

void ResetProgramFlags() {
  ProgramReady = false;
  StopFlag = false;
}

}  // namespace qvo
