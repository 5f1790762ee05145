// Notification points of long runs (reindexing, restructuring, task runs,
// backups, restores, imports). They do nothing until a progress display
// attaches its callbacks.
#pragma once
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

}  // namespace qvo
