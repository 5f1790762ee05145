#include "platform/killpoint.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qvo::platform {

void KillPoint(const char* name) {
  static const char* const wanted = std::getenv("QVO_KILL_AT");
  if (!wanted || !*wanted) return;
  const char* hash = std::strchr(wanted, '#');
  const size_t len = hash ? size_t(hash - wanted) : std::strlen(wanted);
  if (std::strlen(name) != len || std::strncmp(name, wanted, len) != 0) return;
  static long passes = 0;
  const long at = hash ? std::atol(hash + 1) : 1;
  if (++passes >= at) ::kill(::getpid(), SIGKILL);
}

}  // namespace qvo::platform
