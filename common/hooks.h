// Notification points of long runs (reindexing, restructuring, task runs,
// backups, restores, imports). They do nothing until a progress display
// attaches its callbacks.
#pragma once
#include <cstdint>
#include <functional>

namespace qvo {

struct WorkHooks {
  std::function<void()> beginWork;
  std::function<void(int percent)> showPercent;
  std::function<void()> endWork;
};

// Replaces the attached callbacks (empty members do nothing); returns the
// previous ones so that a display can restore them when it goes away.
WorkHooks SetWorkHooks(WorkHooks hooks);
void ResetWorkHooks();

void HookBeginWork();
void HookShowPercent(int percent);
void HookEndWork();

// The abort key of a long run (Esc is key code 0x011B) tied to the run's
// abort flag, and its release at the run's end. Nothing attaches here: a run
// whose progress box has no abort button goes on to its end.
void HookAbortKey(int mode, uint16_t keyCode, uint8_t& abortFlag);
void UnhookAbortKey(uint8_t& abortFlag);

}  // namespace qvo
