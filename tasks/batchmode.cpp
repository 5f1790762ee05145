/*
 * Switches data complexes into and out of the batch state and lends them the run's protocol.
 * BeginBatch and EndBatch handle one complex and test the files of the active tasks through
 * LockTaskSet; the AllTasks pair visits the active tasks through WalkActiveTasks and changes only
 * engine complexes.
 */
#include "tasks/batchmode.h"

#include <unistd.h>

#include <string>

#include "common/failure.h"
#include "common/filewrap.h"
#include "common/protokol.h"
#include "platform/files.h"
#include "tasks/batchlocks.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

// A close failure arrives in ErrorText and is moved to DataErrorText, where the batch callers
// look; a borrowed protocol is only forgotten.
void CloseOwnedProtocol(TDataComplex* c) {
  if (c->OwnsProtocol && c->Protocol) {
    CloseProtokol(*static_cast<TProtokol*>(c->Protocol));
    if (!ErrorText.empty()) {
      DataErrorText = ErrorText;
      ErrorText.clear();
    }
  }
  c->Protocol = nullptr;
  c->OwnsProtocol = false;
}

// The process may write the file (the batch state is only set on such files).
bool Writable(const std::string& name) {
  return ::access(platform::PathToOs(platform::ResolvePath(name)).c_str(), W_OK) == 0;
}

template <typename Body>
void WalkActiveTasks(Body body) {
  TTaskRec* saved = CurrentTask;
  const uint16_t savedNo = CurrentTaskNo;
  for (uint32_t n = 1; n <= ActiveTaskCount(); ++n) {
    SetCurrentTask(ActiveTask(n));
    bool engine = false;
    const std::string name = TaskDataFileName(CurrentTask, engine);
    if (name.empty()) continue;
    // A file that cannot be reached ends the walk, while one that is merely not writable skips its
    // task.
    if (GetFileAttrs(name) == kInvalidFileAttrs) break;
    if (!Writable(name)) continue;
    if (!body(CurrentTask, engine)) break;
  }
  SetCurrentTask(saved);
  // Set after SetCurrentTask, so that the saved number stands whatever that call did to it.
  CurrentTaskNo = savedNo;
}

}  // namespace

void BeginBatch(TDataComplex* c, uint8_t lockModeA, uint8_t lockModeB, bool check, TProtokol* protocol) {
  if (!c) return;
  if (check) (void)IsComplexFree(c, "");
  c->Batch = true;
  c->BatchWord = 0;
  c->BatchParam1 = lockModeA;
  c->BatchParam2 = lockModeB;
  c->Protocol = protocol;
  c->OwnsProtocol = false;
  for (;;) {
    // LockTaskSet judges by this text, so each attempt must start with it empty.
    DataErrorText.clear();
    bool engine = false;
    std::string name;
    LockTaskSet(engine, name);
    if (DataErrorText.empty()) return;
    // A refused retry keeps the error text and leaves the batch state set, so EndBatch is still
    // needed.
    if (!RetryLockByName(true, engine, name)) return;
  }
}

void EndBatch(TDataComplex* c, uint8_t lockModeA, uint8_t lockModeB) {
  if (!c) return;
  c->Batch = false;
  c->BatchWord = 0;
  c->BatchParam1 = lockModeA;
  c->BatchParam2 = lockModeB;
  CloseOwnedProtocol(c);
  UnlockTaskSet();
}

void BeginBatchAllTasks(TProtokol* protocol) {
  WalkActiveTasks([&](TTaskRec* task, bool engine) {
    if (engine && task->Complex) {
      task->Complex->Protocol = protocol;
      task->Complex->OwnsProtocol = false;
      task->Complex->Batch = true;
    }
    return true;
  });
}

void EndBatchAllTasks() {
  WalkActiveTasks([&](TTaskRec* task, bool engine) {
    if (engine && task->Complex) {
      task->Complex->Batch = false;
      CloseOwnedProtocol(task->Complex.get());
    }
    return true;
  });
}

}  // namespace qvo
