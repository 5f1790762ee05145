/*
 * Fault injection for tests: a process that kills itself at a named point, and process-wide
 * settings that make file calls or random-source calls report a chosen errno. The guard objects
 * overwrite those settings when made and clear them when destroyed. Guards of one kind therefore
 * do not nest: the end of an inner one disarms the outer one as well.
 */
#include "platform/killpoint.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace qvo::platform {

void KillPoint(const char* name) {
  // Read once, at the first call; a later change of the environment has no effect.
  static const char* const wanted = std::getenv("QVO_KILL_AT");
  if (!wanted || !*wanted) return;
  const char* hash = std::strchr(wanted, '#');
  const size_t len = hash ? size_t(hash - wanted) : std::strlen(wanted);
  // The lengths must agree too, or a prefix would match: "save#3" gives length 4 and dies on the
  // third passage of "save" alone.
  if (std::strlen(name) != len || std::strncmp(name, wanted, len) != 0) return;
  static long passes = 0;
  const long at = hash ? std::atol(hash + 1) : 1;
  if (++passes >= at) ::kill(::getpid(), SIGKILL);
}

namespace {
struct TFileFailureState {
  bool armed = false, fired = false;
  long at = 0, calls = 0;
  int err = 0;
};
TFileFailureState g_fileFailure;
}  // namespace

int InjectedFileFailure() {
  TFileFailureState& s = g_fileFailure;
  if (!s.armed) return 0;
  // Counting goes on after the failure, and the test for equality lets the later calls pass.
  if (++s.calls != s.at) return 0;
  s.fired = true;
  return s.err;
}

FailFileCall::FailFileCall(long k, int err) { g_fileFailure = {true, false, k, 0, err}; }
FailFileCall::~FailFileCall() { g_fileFailure = {}; }
long FailFileCall::Calls() const { return g_fileFailure.calls; }
bool FailFileCall::Fired() const { return g_fileFailure.fired; }

namespace {
int g_randomFailure = 0;
}  // namespace

int InjectedRandomFailure() { return g_randomFailure; }
FailRandomCall::FailRandomCall(int err) { g_randomFailure = err; }
FailRandomCall::~FailRandomCall() { g_randomFailure = 0; }

}  // namespace qvo::platform
