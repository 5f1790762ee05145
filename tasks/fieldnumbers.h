// The two numbers of a task's field.
#pragma once
#include <cstdint>

namespace qvo {

// A task's fields are counted twice: by DB field (the data file's field
// table) and by task item (the record description, where relation items
// count too). The two differ once a relation item stands before a field.
// Where a number crosses between the editor, the tasks and the language it
// carries its kind, so that one is never passed for the other without the
// conversion.
struct TDbFieldNo {
  uint16_t value = 0;
  constexpr TDbFieldNo() = default;
  constexpr explicit TDbFieldNo(uint16_t v) : value(v) {}
};
struct TTaskItemNo {
  uint16_t value = 0;
  constexpr TTaskItemNo() = default;
  constexpr explicit TTaskItemNo(uint16_t v) : value(v) {}
};

}  // namespace qvo
