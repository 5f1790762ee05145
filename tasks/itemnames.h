// Item names of a task and the item map: every data and relation item of
// the description, counted in walk order with each repetition of a cycle on
// its own, gets a name; the map ties task items to DB fields and back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tasks/fieldnumbers.h"
#include "tasks/taskrec.h"

namespace qvo {

constexpr int kMaxItemNames = 30000;

struct TItemNameEntry {
  std::string TaskName;  // <= 17
  uint16_t Item = 0;     // description item number
};

struct TItemNameTable {
  uint16_t Count = 0;  // N = D + T + S + V + L
  std::vector<std::string> Names;
  std::vector<TItemNameEntry> Entries;
  // Dependency references: (high, low) = (source name number, dependent).
  std::vector<std::pair<uint16_t, uint16_t>> Refs;
  uint16_t Filled = 0;
};

// For a task in state 2 or later (else internal error 5053). N above 30000
// gives DataErrorText and a nil table.
void AllocItemNameTable(std::unique_ptr<TItemNameTable>& table, TTaskRec& task);
void FillItemNameTable(TItemNameTable* table, TTaskRec& task);
inline void FreeItemNameTable(std::unique_ptr<TItemNameTable>& table) { table.reset(); }

// Whether the counts of the description's first item agree with its items
// (the names the walk gives, the linked field pairs): the item-name table
// is built on them.
bool ItemNameCountsAgree(const TTaskRec& task);

void BuildItemNames(TTaskRec& task);
void FreeItemNames(TTaskRec& task);
void BuildItemMap(TTaskRec& task);
void FreeItemMap(TTaskRec& task);

// The item number of the task item at the current repetitions of its
// enclosing counters (kind-dependent strides).
uint16_t CurrentItemNumber(const TTaskRec& task, uint16_t item);

// DB field of a task item: 0 none, 0xFFFF without task or after an error.
uint16_t TaskItemToDbField(TTaskRec* task, uint16_t itemNo);
// Task item of a DB field: 0 none, 0xFFFF without field table or names.
uint16_t DbFieldToTaskItem(TTaskRec* task, uint16_t fieldNo);

inline TDbFieldNo TaskItemToDbField(TTaskRec* task, TTaskItemNo item) {
  return TDbFieldNo(TaskItemToDbField(task, item.value));
}
inline TTaskItemNo DbFieldToTaskItem(TTaskRec* task, TDbFieldNo field) {
  return TTaskItemNo(DbFieldToTaskItem(task, field.value));
}

}  // namespace qvo
