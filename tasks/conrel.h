// The state that the CONREL statement of task programs shares with the
// statement editor: a flag raised while the statement runs, and an optional
// saved copy of the task's record buffer that the editor keeps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvo {

struct TConrelSavedRecord {
  uint8_t* Data = nullptr;  // nullptr: no saved copy
  size_t Size = 0;
};

extern bool ConrelActive;
extern TConrelSavedRecord ConrelSavedRecord;

}  // namespace qvo
