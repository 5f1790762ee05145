/*
 * Asks for the attributes of each active task's data file and judges the outcome by whether
 * DataErrorText is empty. That text must be empty beforehand, since one left from earlier ends the
 * walk at the first task that has a file name. Nothing is held between calls, so the unlock
 * functions simply repeat the tests.
 */
#include "tasks/batchlocks.h"

#include "common/failure.h"
#include "common/filewrap.h"
#include "db/engine.h"
#include "tasks/attach.h"
#include "platform/cp1250.h"

namespace qvo {

std::string TaskDataFileName(const TTaskRec* task, bool& engineComplex) {
  engineComplex = false;
  if (!task) return {};
  // A dBASE-style task has no complex; its table's file is the one tested.
  if (task->DataKind == kDataTkn || task->DataKind == kDataDbf) {
    // A table that is not open gives an empty name, which CheckTask passes as nothing to test.
    const TDbfHandle* table = TaskTable(*task);
    return table ? table->Path : std::string();
  }
  if (!task->Complex) return {};
  const TDataComplex* c = task->Complex.get();
  engineComplex = c->Kind == "tk3" || c->Kind == "tk2";
  // Other kinds have no file block to ask and pass the test with an empty name too.
  if (!engineComplex || !c->FileBlock) return {};
  // The name is only tested for existence; the file system decides case.
  return BTDataFileNameKeepError(c->FileBlock);
}


namespace {
bool CheckTask(TTaskRec* task, bool& engineComplex, std::string& name) {
  name = TaskDataFileName(task, engineComplex);
  if (name.empty()) return true;
  GetFileAttrs(name);
  return DataErrorText.empty();
}
}  // namespace

void LockTaskSet(bool& engineComplex, std::string& name) {
  engineComplex = false;
  name.clear();
  TTaskRec* saved = CurrentTask;
  for (uint32_t n = 1; n <= ActiveTaskCount(); ++n) {
    SetCurrentTask(ActiveTask(n));
    if (!CheckTask(CurrentTask, engineComplex, name)) break;
  }
  SetCurrentTask(saved);
}

void UnlockTaskSet() {
  bool engine;
  std::string name;
  LockTaskSet(engine, name);
}

void LockTaskComplex(TTaskRec* task) {
  bool engine;
  std::string name;
  CheckTask(task, engine, name);
}

void UnlockTaskComplex(TTaskRec* task) { LockTaskComplex(task); }

}  // namespace qvo
