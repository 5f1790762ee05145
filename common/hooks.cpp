/*
 * Holds one shared set of progress callbacks for long runs. Each notification calls its callback
 * if one is set; the abort key pair does nothing and leaves the flag untouched.
 */
#include "common/hooks.h"

#include <utility>

namespace qvo {

namespace {
WorkHooks& Hooks() {
  static WorkHooks hooks;
  return hooks;
}
}  // namespace

WorkHooks SetWorkHooks(WorkHooks hooks) { return std::exchange(Hooks(), std::move(hooks)); }

void ResetWorkHooks() { Hooks() = WorkHooks{}; }

void HookBeginWork() {
  if (auto f = Hooks().beginWork) f();  // a copy: the callback may replace the hooks
}

void HookShowPercent(int percent) {
  if (auto f = Hooks().showPercent) f(percent);
}

void HookEndWork() {
  if (auto f = Hooks().endWork) f();
}

void HookAbortKey(int, uint16_t, uint8_t&) {}

void UnhookAbortKey(uint8_t&) {}

}  // namespace qvo
