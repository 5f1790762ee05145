// The cells of the grids made while one form file is read, with the files it
// names, counted against one bound: a few bytes may ask for a large grid, and
// a statement may name one section file many times.
#pragma once
#include <cstdint>

namespace qvo::formlib {

// Counts from the outermost guard alive on this thread; inner guards (a
// section file read for a statement) share its count.
class CellBudgetScope {
 public:
  CellBudgetScope();
  ~CellBudgetScope();
  CellBudgetScope(const CellBudgetScope&) = delete;
  CellBudgetScope& operator=(const CellBudgetScope&) = delete;
  static constexpr int64_t kCells = 16000000;
};

// False, with the Czech reason in LibError, when Cells more would pass the
// bound of the read under way; true when no read is under way.
bool TakeCells(int64_t cells);

}  // namespace qvo::formlib
