#include "tasks/taskflush.h"

#include "common/failure.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "tasks/attach.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

void FlushComplexOf(TTaskRec* task, uint16_t haltCode) {
  if (!task) InternalErrorHalt(haltCode);
  // A dBASE-style task has no complex: its cursor lives in the task's table,
  // and re-reading it posts the record and writes the table's count.
  if (task->DataKind == kDataTkn || task->DataKind == kDataDbf) {
    if (TDbfHandle* table = TaskTable(*task)) table->Cursor.Reread();
    return;
  }
  if (!task->Complex) InternalErrorHalt(haltCode);
  TDataComplex* c = task->Complex.get();
  if (c->Kind != "tk3" && c->Kind != "tk2") return;
  if (c->BulkPending) {
    IndexesCurrent = false;
    FinishBulkAppend(c, std::string(), 1);
  } else if (!CommitComplex(c)) {
    // A text is the caller's to show. A refusal told to the user or written
    // to the protocol (a duplicate identifier) leaves the record pending, and
    // the caller's next move stops on it with its own text.
  }
}

}  // namespace

void FlushAllTaskComplexes() {
  TTaskRec* const saved = CurrentTask;
  // A failure of one task must not keep the others from being flushed: the
  // first text is kept for the caller, the later tasks start clean.
  std::string firstFailure = DataErrorText;
  for (size_t i = 0; i < ActiveTasks.size(); ++i) {
    TTaskRec* task = ActiveTasks[i].get();
    SetCurrentTask(task);
    DataErrorText.clear();
    FlushComplexOf(task, 5266);
    if (firstFailure.empty()) firstFailure = DataErrorText;
  }
  DataErrorText = firstFailure;
  SetCurrentTask(saved);
}

void FlushTaskComplex() { FlushComplexOf(CurrentTask, 5130); }

}  // namespace qvo
