// A code list over rows in memory for the picker's tests: (code, text)
// rows served in either order as a linked task's index would.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/chars.h"
#include "editor/codelistwindow.h"

namespace qvo::testkit {

// Rows of (code, text) served in either order as a linked task's index
// would: sorted by the Czech sort key of the order's first column.
class VectorSource {
 public:
  explicit VectorSource(std::vector<editor::CodeListRow> byCode) : byCode_(std::move(byCode)) { sortFor(1); }

  editor::CodeListSource source() {
    editor::CodeListSource s;
    s.fetchNext = [this](editor::CodeListRow& row, bool& atEnd) {
      ++fetches;
      if (failNext) return false;
      const long i = next(row);
      atEnd = i >= long(rows_.size());
      if (!atEnd) row = rows_[size_t(i)];
      return true;
    };
    s.fetchPrevious = [this](editor::CodeListRow& row, bool& atStart) {
      ++fetches;
      if (failPrevious) return false;
      const long i = previous(row);
      atStart = i < 0;
      if (!atStart) row = rows_[size_t(i)];
      return true;
    };
    s.describeOrder = [this](int order, int& keyColumn, std::vector<int>& widths, editor::CodeListRow& row) {
      const bool changed = order != order_;
      sortFor(order);
      keyColumn = order == 1 ? 1 : 2;
      widths = order == 1 ? std::vector<int>{4, 30} : std::vector<int>{30, 4};
      if (changed && row.size() >= 2) std::swap(row[0], row[1]);
      return true;
    };
    return s;
  }

  bool failNext = false, failPrevious = false;
  int fetches = 0;

 private:
  void sortFor(int order) {
    order_ = order;
    rows_ = byCode_;
    if (order == 0)
      for (auto& r : rows_) std::swap(r[0], r[1]);
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const editor::CodeListRow& a, const editor::CodeListRow& b) { return key(a[0]) < key(b[0]); });
  }
  static std::string key(const std::string& s) { return MakeSortKey(s, true); }
  bool empty(const editor::CodeListRow& row) const {
    return std::all_of(row.begin(), row.end(), [](const std::string& s) { return s.empty(); });
  }
  // The first row not below the row's key; a row of the list itself steps on.
  long next(const editor::CodeListRow& row) const {
    if (empty(row)) return 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i] == row) return long(i) + 1;
      if (key(rows_[i][0]) >= key(row[0])) return long(i);
    }
    return long(rows_.size());
  }
  long previous(const editor::CodeListRow& row) const {
    if (empty(row)) return -1;
    for (long i = long(rows_.size()) - 1; i >= 0; --i)
      if (key(rows_[size_t(i)][0]) < key(row[0])) return i;
    return -1;
  }

  std::vector<editor::CodeListRow> byCode_, rows_;
  int order_ = 1;
};

// Codes 0000 to 0999 with the texts "Polozka 999" down to "Polozka 000".
inline std::vector<editor::CodeListRow> ThousandCodes() {
  std::vector<editor::CodeListRow> rows;
  for (int i = 0; i < 1000; ++i) {
    char code[8], text[32];
    std::snprintf(code, sizeof code, "%04d", i);
    std::snprintf(text, sizeof text, "Polozka %03d", 999 - i);
    rows.push_back({code, text});
  }
  return rows;
}

}  // namespace qvo::testkit
