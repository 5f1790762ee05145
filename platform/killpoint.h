// Crash tests name the places where a process is to die: when the
// environment variable QVO_KILL_AT holds a point's name, the process kills
// itself with SIGKILL on reaching it ("name#N": on its N-th passage). Without
// the variable a point costs one comparison.
#pragma once

namespace qvo::platform {

void KillPoint(const char* name);

}  // namespace qvo::platform

namespace qvo::platform {

// The file calls of the engine and of the program's own file helpers ask
// here first: 0 lets the call go on, anything else is the errno it fails
// with, as on a failing disk. Without an armed FailFileCall a call costs one
// comparison.
int InjectedFileFailure();

// Armed for its lifetime: the K-th file call counted from its making fails
// with Err (later calls pass, as after a passing disk error). Tests walk K
// from 1 until a run completes without reaching it.
class FailFileCall {
 public:
  FailFileCall(long k, int err);
  ~FailFileCall();
  FailFileCall(const FailFileCall&) = delete;
  FailFileCall& operator=(const FailFileCall&) = delete;
  long Calls() const;  // file calls counted so far
  bool Fired() const;  // whether call K came
};

// The kernel's random source (getrandom) asks here first: 0 lets the call
// go on, anything else is the errno it fails with.
int InjectedRandomFailure();

// Armed for its lifetime: every getrandom call fails with Err, as under a
// seccomp filter (EPERM) or on a kernel without the call (ENOSYS).
class FailRandomCall {
 public:
  explicit FailRandomCall(int err);
  ~FailRandomCall();
  FailRandomCall(const FailRandomCall&) = delete;
  FailRandomCall& operator=(const FailRandomCall&) = delete;
};

}  // namespace qvo::platform
