// Workbooks of the XLS exchange. An export builds a book in memory, cell by
// cell as its command script asks, and saves it as an Office Open XML
// workbook; an import reads a workbook (".xlsx" or the old binary ".xls")
// into the texts of its cells. Texts are code page 1250.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/keytable.h"

namespace qvo {

// Border line styles and alignments as the script's commands give them.
enum : uint8_t { kXlsLineNone = 0, kXlsLineThin = 1, kXlsLineDouble = 6 };
enum : uint8_t { kXlsEdgeLeft = 0, kXlsEdgeTop = 1, kXlsEdgeRight = 2, kXlsEdgeBottom = 3 };
enum : uint8_t { kXlsAlignGeneral = 0, kXlsHAlignLeft = 1, kXlsHAlignCenter = 2, kXlsVAlignCenter = 1 };

struct TXlsCell {
  std::string Text;
  uint8_t Edges[4] = {kXlsLineNone, kXlsLineNone, kXlsLineNone, kXlsLineNone};
  uint8_t HAlign = kXlsAlignGeneral;
  uint8_t VAlign = kXlsAlignGeneral;
  int32_t BgColor = -1;  // palette index; -1 none
};

struct TXlsMerge {
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
};

struct TXlsSheet {
  static constexpr int kDefaultColumnPx = 64;
  static constexpr int kDefaultRowPx = 20;

  std::string Name;
  std::map<std::pair<int32_t, int32_t>, TXlsCell> Cells;  // (row, column), from 0
  std::vector<TXlsMerge> Merges;
  std::map<int32_t, int32_t> ColumnPx, RowPx;  // sizes set; others have the defaults

  TXlsCell& Cell(int32_t column, int32_t row) { return Cells[{row, column}]; }
  int32_t ColumnWidth(int32_t column) const;
  int32_t RowHeight(int32_t row) const;
};

struct TXlsBook {
  std::vector<TXlsSheet> Sheets;
};

// Largest row and column a workbook may address (0-based).
constexpr int32_t kXlsMaxRow = 1048575, kXlsMaxColumn = 16383;

// What one workbook read for the import may hold, far past what a section
// takes from it: cells with a text or marked unreadable (a sheet that two
// sheet entries share counts for each), the bytes of their texts, and
// sheets. A file past them is refused as too large rather than read until
// the memory runs out.
constexpr int64_t kXlsMaxBookCells = 1000000;
constexpr int64_t kXlsMaxBookTextBytes = int64_t(64) << 20;
constexpr int64_t kXlsMaxBookSheets = 4096;

// The name a sheet can carry in a workbook: at most 31 characters, each of
// []:*?/\ and control characters as "-", never empty; a name that another
// sheet of Taken already has (case ignored) gets " (2)", " (3)", ...
std::string WorkbookSheetName(std::string_view name, const std::vector<std::string>& taken);

// The names of one workbook's sheets as they are taken, each as
// WorkbookSheetName gives it: a set of the names taken and, per name, the
// suffix number to try next, so that many sheets of one name cost no more
// than as many of different names.
class TWorkbookSheetNames {
 public:
  void Add(std::string_view taken);
  std::string Take(std::string_view name);

 private:
  std::unordered_set<std::string> taken_;               // upper case
  std::unordered_map<std::string, int> nextSuffix_;     // by upper-case name
};

// Whether the workbook XML's escape of a character, "_x" four hex digits
// "_" and nothing else, begins at I of T (a text or its UTF-16 units): a
// reader turns it into the character, so a writer escapes the '_' of a
// text that holds one. One rule for both, so that every text reads back.
template <class Char>
bool XlsEscapeAt(std::basic_string_view<Char> t, size_t i) {
  if (i + 6 >= t.size() || t[i] != Char('_') || t[i + 1] != Char('x') || t[i + 6] != Char('_')) return false;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const Char c = t[k];
    if (!((c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('f')) || (c >= Char('A') && c <= Char('F'))))
      return false;
  }
  return true;
}

// "C5" for column 2, row 4 (both from 0).
std::string XlsCellName(int32_t column, int32_t row);

// Saves the book; false with a Czech message in Error (a sheet or a cell
// the workbook refuses too: the file is then not written).
bool SaveXlsBook(const TXlsBook& book, const std::string& path, std::string& error);

// RGB of a palette index of the standard 56-colour workbook palette (0 to
// 63, 0 to 7 as 8 to 15); -1 for any other index.
int32_t XlsPaletteColor(int32_t index);

// --- Reading ---------------------------------------------------------------

struct TXlsReadSheet {
  std::string Name;
  int32_t Rows = 0, Columns = 0;          // extent: cells lie in 0..Rows-1, 0..Columns-1
  std::map<std::pair<int32_t, int32_t>, std::string> Texts;  // (row, column) -> text
  // Cells that hold a value the reader could not make out (damaged
  // records, a lost formula result): shown empty, but never taken as empty.
  std::set<std::pair<int32_t, int32_t>> Unreadable;
  std::string Text(int32_t row, int32_t column) const;
  bool Readable(int32_t row, int32_t column) const { return !Unreadable.count({row, column}); }
};

struct TXlsReadBook {
  std::vector<TXlsReadSheet> Sheets;
};

// Reads a workbook: ".xls" files (by their signature) through the binary
// reader, everything else as Office Open XML. Numbers come as shortest
// texts with '.', date and date-time cells as dd.mm.yyyy, booleans as 1 and
// 0, formulas as their stored results. False with a Czech message in Error
// (the workbook stays empty).
bool ReadXlsWorkbook(const std::string& path, TXlsReadBook& book, std::string& error);
// The two readers on their own (tests and fuzzing reach them directly).
bool ReadXlsxWorkbook(const std::string& path, TXlsReadBook& book, std::string& error);
bool ReadBiffWorkbook(const std::string& path, TXlsReadBook& book, std::string& error);

// The shortest text of a number that reads back as the same double, with
// '.' as the decimal point and no exponent for ordinary magnitudes.
std::string XlsNumberText(double value);
// The date of a serial day number of a workbook (1900 date system) as
// dd.mm.yyyy; empty when it is no date.
std::string XlsSerialDateText(double serial);

// The count, length and repetition fields of the two workbook formats the
// readers take, each with the largest value its reader accepts: records,
// shared texts and their runs, continuation chains, sheet entries, cells
// and extents of the binary format; elements and member sizes of the XML
// one. Walked by whoever writes every field at its largest.
std::span<const KeySpec> BiffWorkbookKeys();
std::span<const KeySpec> XlsxWorkbookKeys();

}  // namespace qvo
