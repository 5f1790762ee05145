/*
 * Resolves item numbers to descriptors and value addresses, for a given task or for CurrentTask,
 * and prepares the code table used by the exchange. Out-of-range numbers give nullptr instead of a
 * fault, so callers must test the result; only a task missing from the active list halts.
 */
#include "lang/itemaccess.h"

#include <algorithm>

#include "common/config.h"
#include "common/failure.h"
#include "tasks/taskrec.h"

namespace qvo {

CharTable ExchangeCodeTable = IdentityCharTable();
bool FixedCodeTablesSet = true;

uint8_t* TaskItemAddr(TTaskRec* task, uint16_t n) {
  if (!task || n == 0) return nullptr;
  // Item 1 is answered before the description is looked at, so it needs no complete description,
  // only a buffer that is not empty.
  if (n == 1) return task->RecordBuffer.empty() ? nullptr : task->RecordBuffer.data();
  const TTaskDescription& d = task->Descr;
  if (n > d.Count() || !d.Complete()) return nullptr;
  return task->Descr.Binding(n).Value;
}

const TDescrItem* TaskItemDesc(const TTaskRec* task, uint16_t n) {
  if (!task || n == 0 || n > task->Descr.Count()) return nullptr;
  return &task->Descr.Item(n);
}

uint8_t* CurItemAddr(uint16_t n) {
  TTaskRec* task = CurrentTask;
  if (!task || n == 0 || n > task->Descr.Count() || !task->Descr.Complete()) return nullptr;
  return task->Descr.Binding(n).Value;
}

const TDescrItem* CurItemDesc(uint16_t n) { return TaskItemDesc(CurrentTask, n); }

uint16_t ActiveTaskIndex(const TTaskRec* task) {
  const uint16_t n = FindActiveTaskNo(task);
  if (n == 0) InternalErrorHalt(5340);
  return n;
}

namespace {
void LoadExchangeTable(int kind, const CharTable& stored) {
  // The identity goes in first, so every path that copies nothing still replaces the table left by
  // an earlier exchange.
  ExchangeCodeTable = IdentityCharTable();
  if (kind == 4 || kind == 5) return;
  // A table that was never set up (or came all zeros from a damaged status
  // file) would turn every byte into 0: the texts go through unchanged.
  const bool unset = std::all_of(stored.begin(), stored.end(), [](uint8_t b) { return b == 0; });
  if (FixedCodeTablesSet && !unset) ExchangeCodeTable = stored;
}
}  // namespace

void LoadImportCodeTable(int exchangeKind) { LoadExchangeTable(exchangeKind, ImportCodeTable); }
void LoadExportCodeTable(int exchangeKind) { LoadExchangeTable(exchangeKind, ExportCodeTable); }

}  // namespace qvo
