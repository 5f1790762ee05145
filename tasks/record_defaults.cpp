/*
 * Stores default texts into a fresh record by walking the task's description.
 * ApplyNewRecordDefaults runs the walk, ApplyItemDefault handles one item, and GetTaskTextItem
 * fetches its text through a hook, which must be set before any default appears. A data item that
 * takes a default is flagged filled and may then choose the insert sheet.
 */
#include "tasks/record_defaults.h"

#include <algorithm>

#include "common/failure.h"
#include "db/fieldtext.h"
#include "tasks/itemvalues.h"
#include "tasks/record.h"
#include "tasks/structure.h"

namespace qvo {

std::function<std::string(const TTaskRec&, uint16_t)> TaskTextItemHook;

std::string GetTaskTextItem(const TTaskRec& task, uint16_t n) {
  if (!TaskTextItemHook || n == 0) return {};
  std::string t = TaskTextItemHook(task, n);
  if (t.size() > 255) t.resize(255);
  return t;
}

void ApplyItemDefault(TTaskRec& task, uint16_t item) {
  const TTaskDescription& d = task.Descr;
  if (d.RecWord(item, itemoff::kFlags) & 1) WalkStop = 1;
  const uint16_t textNo = d.RecWord(item, itemoff::kMaskText);
  if (textNo == 0) return;
  std::string text = GetTaskTextItem(task, textNo);
  // One leading '!' is dropped before the other tests, so "!@" is still read as a period code and
  // "!" alone as no default.
  if (!text.empty() && text[0] == '!') text.erase(0, 1);
  const char kind = d.Item(item).Kind;
  const bool data = kind == 'D' || kind == 'I' || kind == 'M';
  uint16_t element = 0, length = 0;
  uint8_t decimals = 0;
  char type = 0;
  int32_t offset = 0;
  uint8_t* a = nullptr;
  GetItemAddress(&task, data ? TItemBufferKind::Record : TItemBufferKind::Relation, item, element, decimals, length,
                 type, offset, a);
  if (text.empty()) return;
  const int size = std::max(FieldSizeByType(type, length), 0);
  if (text[0] == '@') {
    ApplyPeriodDefault(text, a, length, a ? size : 0, task.Period);
  } else if (!TextToValue(type, text, a, a ? size : 0)) {
    RaiseInternalError(5313);
  }
  if (!data || element == 0) return;
  // The flag is set before the sheet is chosen, because the chosen sheet's mask and Z items
  // rewrite flags and must come last.
  SetFull(TTaskItemNo(element));
  int m = 0;
  if (a) SelectVlozkaByValue(&task, element, a, m, type, size);
  if (!DataErrorText.empty()) WalkStop = 1;
}

void ApplyNewRecordDefaults(TTaskRec* task) {
  if (!task || !task->Descr.Complete()) return;
  const uint8_t s = task->Complex ? task->Complex->State : 0;
  TWalkCallbacks cb;
  cb.Set("DIQNERM", [](TTaskRec& t, uint16_t n) { ApplyItemDefault(t, n); });
  cb.Set("VS", EmptyWalkCallback);
  WalkTaskDescription(*task, cb);
  if (TaskAbort) return;
  std::fill(task->RelBuffer.begin(), task->RelBuffer.end(), 0);
  if (task->Complex) task->Complex->State = s;
}

}  // namespace qvo
