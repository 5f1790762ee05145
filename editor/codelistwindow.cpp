#include "editor/codelistwindow.h"

#include <algorithm>

#include "common/chars.h"
#include "common/filewrap.h"

namespace qvo::editor {
namespace {

std::string Trim(std::string_view text) {
  std::string s(text);
  TrimBlanks(s);
  return s;
}

// An upper-case sort key: the output character table, then the collation
// with CH as one letter.
std::string SortKey(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = char(OutputCharTable[uint8_t(c)]);
  return MakeSortKey(s, true);
}

}  // namespace

CodeListWindow::CodeListWindow(CodeListSource source, int columns, int lines)
    : source_(std::move(source)), columns_(std::max(columns, 1)), lines_(std::max(lines, 1)) {
  buffer_.assign(size_t(columns_), std::string());
}

bool CodeListWindow::failed(bool ok) {
  if (!ok) result_ = PickerResult::Abort;
  return !ok;
}

bool CodeListWindow::bufferEmpty() const {
  return std::all_of(buffer_.begin(), buffer_.end(), [](const std::string& s) { return s.empty(); });
}

void CodeListWindow::setOrder(int order) {
  searchText_.clear();
  buffer_.assign(size_t(columns_), std::string());
  order_ = order;
  int key = 1;
  widths_.clear();
  if (source_.describeOrder && failed(source_.describeOrder(order, key, widths_, buffer_))) return;
  buffer_.resize(size_t(columns_));
  keyColumn_ = std::clamp(key - 1, 0, columns_ - 1);
}

void CodeListWindow::showAt(std::string_view startValue) {
  CodeListRow start = buffer_;
  // The start value is the field's code. In the order by text the first
  // column is the text: the code's record is found in the order by code and
  // the list then stands on it in the order shown, as "reverze" does.
  if (keyColumn_ != 0 && columns_ > 1 && source_.describeOrder && !Trim(startValue).empty()) {
    const int shown = order_;
    int key = 1;
    std::vector<int> widths;
    CodeListRow row(static_cast<size_t>(columns_), std::string());
    if (failed(source_.describeOrder(shown == 1 ? 0 : 1, key, widths, row))) return;
    row.assign(size_t(columns_), std::string());
    row[0] = Trim(startValue);
    bool atEnd = false;
    if (failed(source_.fetchNext(row, atEnd))) return;
    if (atEnd) row.assign(size_t(columns_), std::string());
    row.resize(size_t(columns_));
    widths_.clear();
    if (failed(source_.describeOrder(shown, key, widths_, row))) return;
    row.resize(size_t(columns_));
    keyColumn_ = std::clamp(key - 1, 0, columns_ - 1);
    reload(row, row[size_t(keyColumn_)]);
    return;
  }
  start[0] = std::string(startValue);
  reload(start, startValue);
}

void CodeListWindow::reload(const CodeListRow& start, std::string_view value) {
  if (result_ == PickerResult::Abort) return;
  buffer_ = start;
  buffer_.resize(size_t(columns_));
  if (!bufferEmpty()) {
    // A few rows before the wanted one, so that it does not stand on the
    // first line; never so many that it falls below a small window's last.
    for (int i = 0; i < std::min(3, lines_); ++i) {
      bool atStart = false;
      if (failed(source_.fetchPrevious(buffer_, atStart))) return;
      if (atStart) {
        buffer_.assign(size_t(columns_), std::string());
        break;
      }
    }
  }
  rows_.clear();
  current_ = 0;
  fillGrid();
  if (result_ == PickerResult::Abort) return;
  select(value, 0, false);
}

bool CodeListWindow::fillGrid() {
  std::vector<CodeListRow> fresh;
  CodeListRow row = buffer_;
  while (int(fresh.size()) < lines_) {
    bool atEnd = false;
    if (failed(source_.fetchNext(row, atEnd))) return true;
    if (atEnd) break;
    row.resize(size_t(columns_));
    fresh.push_back(row);
  }
  if (fresh.empty()) return true;  // the window keeps its rows
  buffer_ = fresh.back();
  int moved = 0;
  if (int(fresh.size()) < lines_) {
    // The list ended early: the lines still free take the rows before the first.
    CodeListRow first = fresh.front();
    while (int(fresh.size()) < lines_) {
      bool atStart = false;
      if (failed(source_.fetchPrevious(first, atStart))) return true;
      if (atStart) break;
      first.resize(size_t(columns_));
      fresh.insert(fresh.begin(), first);
      ++moved;
    }
    buffer_ = fresh.front();
  }
  rows_ = std::move(fresh);
  current_ = std::clamp(current_ + moved, 0, int(rows_.size()) - 1);
  return false;
}

int CodeListWindow::scrollDown(int n) {
  if (int(rows_.size()) < lines_ || result_ == PickerResult::Abort) return 0;
  int done = 0;
  for (; done < n; ++done) {
    CodeListRow row = rows_.back();
    bool atEnd = false;
    if (failed(source_.fetchNext(row, atEnd)) || atEnd) break;
    row.resize(size_t(columns_));
    rows_.erase(rows_.begin());
    rows_.push_back(row);
    buffer_ = row;
  }
  return done;
}

int CodeListWindow::scrollUp(int n) {
  if (int(rows_.size()) < lines_ || result_ == PickerResult::Abort) return 0;
  int done = 0;
  for (; done < n; ++done) {
    CodeListRow row = rows_.front();
    bool atStart = false;
    if (failed(source_.fetchPrevious(row, atStart)) || atStart) break;
    row.resize(size_t(columns_));
    rows_.pop_back();
    rows_.insert(rows_.begin(), row);
    buffer_ = row;
  }
  return done;
}

void CodeListWindow::pageDown() {
  const int page = lines_ - 1;
  const int rest = page - scrollDown(page);
  if (result_ != PickerResult::Abort && current_ >= 0)
    current_ = std::min(current_ + rest, int(rows_.size()) - 1);
}

void CodeListWindow::pageUp() {
  const int page = lines_ - 1;
  const int rest = page - scrollUp(page);
  if (result_ != PickerResult::Abort && current_ >= 0) current_ = std::max(current_ - rest, 0);
}

void CodeListWindow::lineDown() {
  if (current_ + 1 < int(rows_.size()))
    ++current_;
  else
    scrollDown(1);
}

void CodeListWindow::lineUp() {
  if (current_ > 0)
    --current_;
  else
    scrollUp(1);
}

void CodeListWindow::resize(int lines) {
  lines_ = std::max(lines, 1);
  if (rows_.empty() || result_ == PickerResult::Abort) return;
  // The selected record stays selected: a window too small to show it below
  // the first shown row starts lower, with it on the last line.
  const int first = current_ >= lines_ && current_ < int(rows_.size()) ? current_ - lines_ + 1 : 0;
  current_ -= first;
  buffer_ = rows_[size_t(first)];
  bool atStart = false;
  if (failed(source_.fetchPrevious(buffer_, atStart))) return;
  if (atStart) buffer_.assign(size_t(columns_), std::string());
  // Filling moves the selection with the rows taken in above, so that it
  // stays on its record.
  fillGrid();
}

void CodeListWindow::choose() {
  if (result_ != PickerResult::Open || current_ < 0 || current_ >= int(rows_.size())) return;
  chosen_ = rows_[size_t(current_)][size_t(keyColumn_)];
  result_ = PickerResult::Ok;
}

void CodeListWindow::cancel() {
  if (result_ == PickerResult::Open) result_ = PickerResult::Cancel;
}

void CodeListWindow::select(std::string_view value, int defaultRow, bool fromSearch) {
  const size_t column = (keyColumn_ != 0 && !fromSearch && columns_ > 1) ? 1 : 0;
  const std::string want = Trim(value);
  for (size_t i = 0; i < rows_.size(); ++i)
    if (Trim(rows_[i][column]) == want) {
      current_ = int(i);
      return;
    }
  current_ = rows_.empty() ? -1 : std::clamp(defaultRow, 0, int(rows_.size()) - 1);
}

void CodeListWindow::search(std::string_view text) {
  if (result_ == PickerResult::Abort) return;
  searchText_ = std::string(text);
  buffer_.assign(size_t(columns_), std::string());
  buffer_[0] = searchText_;
  // The first fetched row stands on the first line; filling keeps the
  // selection on it when rows before it are added.
  const int before = current_;
  current_ = 0;
  if (fillGrid() || result_ == PickerResult::Abort) {
    current_ = before;
    return;
  }
  const std::string& reached = buffer_[0];
  std::string typed = searchText_;
  if (typed.size() < reached.size()) typed.resize(reached.size(), ' ');
  if (SortKey(reached) > SortKey(typed)) {
    const int back = scrollUp(std::min(2, lines_ - 1));
    select(searchText_, current_ + back, true);
  }
}

void CodeListWindow::reverse() {
  if (result_ == PickerResult::Abort) return;
  const CodeListRow keep = current_ >= 0 && current_ < int(rows_.size()) ? rows_[size_t(current_)] : buffer_;
  order_ = order_ == 1 ? 0 : 1;
  int key = 1;
  CodeListRow row = keep;
  row.resize(size_t(columns_));
  widths_.clear();
  if (source_.describeOrder && failed(source_.describeOrder(order_, key, widths_, row))) return;
  row.resize(size_t(columns_));
  keyColumn_ = std::clamp(key - 1, 0, columns_ - 1);
  searchText_.clear();
  reload(row, row[size_t(keyColumn_)]);
}

std::vector<int> CodeListColumnWidths(const std::vector<int>& lengths, int keyColumn, int clientWidth, int nineWidth) {
  if (keyColumn < 0 || keyColumn >= int(lengths.size())) return {};
  long sumOthers = 0;
  for (size_t i = 0; i < lengths.size(); ++i)
    if (int(i) != keyColumn) sumOthers += std::max(lengths[i], 0);
  if (sumOthers == 0) return {};
  std::vector<int> widths(lengths.size(), 0);
  const int keyWidth = nineWidth * std::max(lengths[size_t(keyColumn)], 0);
  const long rest = std::max(0L, long(clientWidth) - 11 - keyWidth);
  long used = 0;
  for (size_t i = 0; i < lengths.size(); ++i)
    if (int(i) != keyColumn) {
      widths[i] = int(rest * std::max(lengths[i], 0) / sumOthers);
      used += widths[i];
    }
  widths[size_t(keyColumn)] = int(std::max(0L, long(clientWidth) - 11 - used - 1));
  return widths;
}

int CodeListGridRows(int height, int rowHeight) {
  if (rowHeight <= 0) return 2;
  const int usable = std::max(height - 2, 0);
  int rows = usable / rowHeight;
  if (usable % rowHeight > rowHeight / 2) ++rows;
  return std::max(rows, 2);
}

}  // namespace qvo::editor
