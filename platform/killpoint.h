// Crash tests name the places where a process is to die: when the
// environment variable QVO_KILL_AT holds a point's name, the process kills
// itself with SIGKILL on reaching it ("name#N": on its N-th passage). Without
// the variable a point costs one comparison.
#pragma once

namespace qvo::platform {

void KillPoint(const char* name);

}  // namespace qvo::platform
