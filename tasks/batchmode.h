// Batch mode of data complexes: the state a complex is in during a long run
// over its records (a check run, a backup, a restore, an import), with the
// protocol that such a run writes to.
#pragma once
#include <cstdint>

#include "db/complex.h"

namespace qvo {

struct TProtokol;

// One task's complex. BeginBatch sets the batch state and tests every active
// task's data file, asking for another attempt through RetryLockByName; a
// failure leaves its text in DataErrorText.
void BeginBatch(TDataComplex* c, uint8_t lockModeA, uint8_t lockModeB, bool check, TProtokol* protocol);
// Clears the batch state; a protocol the complex owns is closed, and the
// reference to the run's protocol is dropped in every case, since the run
// frees it.
void EndBatch(TDataComplex* c, uint8_t lockModeA, uint8_t lockModeB);

// Every active task (backup and restore). A missing data file ends the walk
// with "<name> neexistuje" in DataErrorText. The current task is restored.
void BeginBatchAllTasks(TProtokol* protocol);
void EndBatchAllTasks();

}  // namespace qvo
