// The code-list picker's window of rows without widgets: it asks its source
// for one row at a time, so that a list of any length is shown while only the
// visible rows are held; incremental search, paging, reversing the order and
// choosing.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::editor {

// One row: a text per column (code page 1250).
using CodeListRow = std::vector<std::string>;

struct CodeListSource {
  // Replaces Row by the row after it in the current order (an empty row asks
  // for the first); sets AtEnd when there is none. False: a failure.
  std::function<bool(CodeListRow& row, bool& atEnd)> fetchNext;
  // The same towards the start; sets AtStart when there is none.
  std::function<bool(CodeListRow& row, bool& atStart)> fetchPrevious;
  // For order 1 or 0: the key column (1-based), the columns' widths, and in
  // Row the row at which the list is to stand in that order.
  std::function<bool(int order, int& keyColumn, std::vector<int>& widths, CodeListRow& row)> describeOrder;
};

enum class PickerResult { Open, Ok, Cancel, Abort };

class CodeListWindow {
 public:
  CodeListWindow(CodeListSource source, int columns, int lines);

  // Empties the search text, clears the buffer, and asks the source for the
  // order's key column, widths and positioning row.
  void setOrder(int order);
  // The list from the start value (trimmed by the caller) in the first column.
  void showAt(std::string_view startValue);
  // The list reloaded from Start with the row whose compare column is Value selected.
  void reload(const CodeListRow& start, std::string_view value);

  // The window's number of lines changed: the first shown row stays where
  // the list lets it, unless the selected record would then fall below the
  // window; the selected record stays selected.
  void resize(int lines);
  // Scrolls by up to N rows when the window is full; the rows scrolled.
  int scrollDown(int n);
  int scrollUp(int n);

  // Keys of the grid: a page is the window's lines less one; where the list
  // cannot scroll that far the selection goes the rest of the way, up to
  // the last (first) row.
  void pageDown();
  void pageUp();
  void lineDown();
  void lineUp();
  // Enter or a double click: a filled row's key column is chosen.
  void choose();
  void cancel();
  // A click on a line of the grid, filled or not.
  void setCurrent(int line) { current_ = line; }
  // The search box changed.
  void search(std::string_view text);
  // "reverze": the other order, positioned on the same record.
  void reverse();

  PickerResult result() const { return result_; }
  const std::string& chosen() const { return chosen_; }
  int order() const { return order_; }
  int keyColumn() const { return keyColumn_; }  // 0-based
  const std::vector<int>& widths() const { return widths_; }
  int lines() const { return lines_; }
  // The filled data rows, top down, and the selected one (-1 none).
  const std::vector<CodeListRow>& rows() const { return rows_; }
  int current() const { return current_; }
  const std::string& searchText() const { return searchText_; }

 private:
  bool failed(bool ok);
  // Fills the window from the buffer; true when the end came before any row.
  bool fillGrid();
  void select(std::string_view value, int defaultRow, bool fromSearch);
  bool bufferEmpty() const;

  CodeListSource source_;
  int columns_;
  int lines_;
  CodeListRow buffer_;
  std::vector<CodeListRow> rows_;
  int current_ = 0;
  int order_ = 1;
  int keyColumn_ = 0;
  std::vector<int> widths_;
  std::string searchText_;
  std::string chosen_;
  PickerResult result_ = PickerResult::Open;
};

// Widths of the grid's columns in pixels: the key column as many '9' as its
// value length (NineWidth each), the others share the client width less 11
// in proportion to their lengths, and the key column takes what is left,
// less 1. Unchanged (empty) when every other column has length 0.
std::vector<int> CodeListColumnWidths(const std::vector<int>& lengths, int keyColumn, int clientWidth, int nineWidth);

// Rows of a grid of Height pixels (its header row included) with rows of
// RowHeight: (height - 2) divided by the row height, at least 2, one more
// when the rest exceeds half a row.
int CodeListGridRows(int height, int rowHeight);

}  // namespace qvo::editor
