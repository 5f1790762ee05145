// Record structure of a task: where it comes from, the field table and the
// record layout, the binding of description items to their buffers, and the
// walk over the description with its cycles and alphanumeric counters.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tasks/taskrec.h"

namespace qvo {

// Alphanumeric counter arithmetic: Source moved by Steps (negative: down),
// at most MaxLen characters. A character other than a digit or an ASCII
// letter after the leading blanks shows an error box and gives a copy.
std::string StrInc(std::string_view source, int steps, size_t maxLen = 12);

using TWalkCallback = std::function<void(TTaskRec& task, uint16_t item)>;

struct TWalkCallbacks {
  TWalkCallback OnD, OnI, OnV, OnS, OnQ, OnN, OnE, OnR, OnM;
  // The same callback for every kind in Kinds (e.g. "DIM").
  void Set(std::string_view kinds, const TWalkCallback& cb);
};

// Does nothing; for kinds that must be visited without action.
void EmptyWalkCallback(TTaskRec&, uint16_t);

// Walks items 1..DescrCount, running cycles, and calls the callback of each
// item's kind. Counters are left as they were found.
void WalkTaskDescription(TTaskRec& task, const TWalkCallbacks& callbacks);

void ResetCounters(TTaskRec& task);
void SaveCounters(TTaskRec& task);
void RestoreCounters(TTaskRec& task);

// The name of a data or relation item as programs and messages use it: the
// alias (or, with UseAlias false, always the name), upper case, with the
// current values of the enclosing counters in front.
std::string ItemName(const TTaskRec& task, uint16_t item, bool useAlias = true);

// The field text of a task's item by its number; installed by the module
// loader. Without it C fields get a blank picture byte.
extern std::function<std::string(const TTaskRec&, uint16_t)> TaskFieldTextHook;

// An empty field table with as many zero descriptors as the first item names
// DB fields.
void MakeZeroFieldTable(TTaskRec& task);

// Field descriptors from the description items (UpperNames: upper-cased
// names, and type letters outside the size table refused).
void LoadDescription(TTaskRec& task, bool upperNames);

// Binds the value of every data and relation item and every V part to the
// record and relation buffers. False with DataErrorText when an item's
// value would lie outside its buffer.
bool BindItemAddresses(TTaskRec& task);

// Field table of a dBASE-style task from BasePath + ".tkn" or ".dbf".
void ReadDbfStructure(TTaskRec& task, const std::string& basePath);

// The structure of a task without record description: from its .tkd
// (TkFlag 1) or its dBASE-style table (TkFlag 0). The search for a record
// description in texts and libraries belongs to the module loader, which
// installs it here; without it a task that needs one gets the error text.
// TkFlag: the task has TK2/TK3 data, and a found description is loaded.
extern std::function<bool(TTaskRec&, bool tkFlag)> FindRecordDescriptionHook;
void DetermineTaskStructure(TTaskRec& task, bool tkFlag);
void LoadTaskStructure(TTaskRec& task, bool tkFlag);

// Sets TaskAbort (a silent stop).
void StopActivation(std::string_view path);

// First-item counts.
struct TDescrCounts {
  uint16_t D = 0, T = 0, S = 0, V = 0, L = 0;
};
TDescrCounts DescrCounts(const TTaskRec& task);

}  // namespace qvo
