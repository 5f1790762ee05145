// Task item access for the task, record, editor and exchange layers, and
// the exchange code table that the exchange statements and the backup,
// restore and import of statements use.
#pragma once
#include <cstdint>

#include "common/chars.h"
#include "tasks/taskdescr.h"

namespace qvo {

struct TTaskRec;

// The value of item n of the task's description at its bound address;
// nullptr for n = 0, an item outside the description or one without value.
// Item 1 (the header) is the start of the record buffer.
uint8_t* TaskItemAddr(TTaskRec* task, uint16_t n);
const TDescrItem* TaskItemDesc(const TTaskRec* task, uint16_t n);
uint8_t* CurItemAddr(uint16_t n);
const TDescrItem* CurItemDesc(uint16_t n);

// 1-based position of the task in ActiveTasks; a task that is not there is a
// broken invariant (internal error 5340).
uint16_t ActiveTaskIndex(const TTaskRec* task);

// The working table of the exchange and its sources (the stored import and
// export tables of the configuration). While the stored tables are fixed
// (always, after start-up) they are copied; kinds 4 and 5 (dBASE-style tables
// and TK2 complexes) get the identity.
extern CharTable ExchangeCodeTable;
extern bool FixedCodeTablesSet;
void LoadImportCodeTable(int exchangeKind);
void LoadExportCodeTable(int exchangeKind);

}  // namespace qvo
