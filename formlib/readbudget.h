// What the grids and lists made while one form file is read (with the files
// it names) may take, counted against one bound: a few bytes of a count may
// ask for megabytes, and a statement may name one section file many times.
#pragma once
#include <cstdint>

namespace qvo::formlib {

// Counts from the outermost scope alive on this thread; inner scopes (a
// section file read for a statement) share its count.
class ReadBudgetScope {
 public:
  ReadBudgetScope();
  ~ReadBudgetScope();
  ReadBudgetScope(const ReadBudgetScope&) = delete;
  ReadBudgetScope& operator=(const ReadBudgetScope&) = delete;
  // Sixteen million cells of four bytes.
  static constexpr int64_t kBytes = 64000000;
};

// False, with the Czech reason in LibError, when Count entries of Size bytes
// more would pass the bound of the read under way; true when no read is
// under way.
bool TakeReadBudget(int64_t count, int64_t size);

}  // namespace qvo::formlib
