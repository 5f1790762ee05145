/*
 * Formats values as text and lays them out as lines for single fields, cycle headings and matrix
 * tables. Each value first passes the tests for IN flag, rights and empty marker; only then are
 * its bytes formatted by type. The layout methods pad and wrap the result and hand every line to
 * emit, which asks for an abort, adds the frame line and calls the line function. Once an abort is
 * seen it stays, and later calls write nothing.
 */
#include "editor/overview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/chars.h"
#include "common/dates.h"
#include "common/filewrap.h"
#include "editor/fieldtext.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo::editor {
namespace {

constexpr size_t kLegendMax = 15;
constexpr int kRowLinesMax = 15;

bool IsCharType(char type) { return type == 'C' || type == 'B'; }

// Bytes the value takes in memory; 0 for an unknown type, which OverviewValueText then shows as
// "?" without reading anything.
int ValueSize(const OverviewValue& v) {
  switch (v.type) {
    case 'C': case 'B': return std::max(v.width, 0);
    case 'R': return 6;
    case 'D': case 'I': case 'S': return 4;
    case 'P': case 'O': return 8;
    case 'X': return 10;
    default: return 0;
  }
}

// left puts the text at the left and the blanks after it. A text longer than width comes back
// whole, so callers cannot rely on an exact width.
std::string PadTo(std::string s, size_t width, bool left) {
  if (s.size() >= width) return s;
  return left ? s + std::string(width - s.size(), ' ') : std::string(width - s.size(), ' ') + s;
}

// Real types mark an empty value with minus pi. Each format rounds pi differently, so the callers
// pass a tolerance to suit its precision; a single is already off by about 9e-8.
bool NearMinusPi(long double x, long double tolerance) {
  return std::fabs(x + std::numbers::pi_v<long double>) <= tolerance;
}

// Whether the value is its type's empty marker.
bool IsEmptyMarker(const OverviewValue& v) {
  const uint8_t* b = v.bytes;
  switch (v.type) {
    case 'D': return platform::LeGetI32(b) == -1;
    case 'I': return platform::LeGetU32(b) == 0x80000001u;
    case 'P': return platform::CompToDouble(b) <= -9.2e18;
    case 'R': return NearMinusPi(platform::Real48ToDouble(b), 1e-9L);
    case 'S': return NearMinusPi(platform::SingleFromBytes(b), 1e-6L);
    case 'O': return NearMinusPi(platform::DoubleFromBytes(b), 1e-12L);
    case 'X': return NearMinusPi(platform::ExtendedToLongDouble(b), 1e-15L);
    case 'C': case 'B': {
      std::string s(reinterpret_cast<const char*>(b), size_t(ValueSize(v)));
      TrimBlanks(s);
      return s == "?";
    }
    default: return false;
  }
}

}  // namespace

OverviewOptions NormalizedOverviewOptions(OverviewOptions o) {
  o.singleWidth = std::max<uint16_t>(o.singleWidth, 40);
  // The single width must be raised first, as the matrix width is measured against it: 10 and 20
  // become 40 and 40. Wrapping relies on this floor, since smaller widths could leave no room for
  // text beside the indent.
  o.matrixWidth = std::max(o.matrixWidth, o.singleWidth);
  return o;
}

// Looks at raw bytes, so a number 0 is empty while an empty marker such as a date of -1 is not.
// The bytes must not be null unless the type's size is 0.
bool OverviewValueEmpty(const OverviewValue& v) {
  const int n = ValueSize(v);
  for (int i = 0; i < n; ++i) {
    const uint8_t c = v.bytes[i];
    if (c != 0 && !(IsCharType(v.type) && c == ' ')) return false;
  }
  return true;
}

std::string OverviewValueText(const OverviewValue& v) {
  const size_t width = size_t(std::max(v.width, 0)) + 2;
  const bool left = IsCharType(v.type);
  // The IN flag goes before the rights, so "X" and "-" show even for a field the user may not
  // read.
  if (v.in == '2') return PadTo("X", width, left);
  if (v.in == '1') return PadTo("-", width, left);
  // Either of the two bits is enough to show the value. A field of width 3 without them gives
  // "#####".
  if ((v.rights & 0x05) == 0) return std::string(width, '#');
  if (!v.bytes || ValueSize(v) == 0) return "?";
  if (IsEmptyMarker(v)) return PadTo("?", width, left);
  switch (v.type) {
    case 'D': return DayNumToStr("dd.mm.yyyy", platform::LeGetI32(v.bytes));
    case 'C': {
      // Zero bytes are no text: they show as blanks, as on the form, and
      // never put a NUL into the viewer's text file.
      std::string s(reinterpret_cast<const char*>(v.bytes), size_t(ValueSize(v)));
      for (char& c : s) c = c == '\0' ? ' ' : char(InputCharTable[uint8_t(c)]);
      return " " + s;
    }
    case 'B': return std::string(" ") + (v.bytes[0] == 0 ? ' ' : char(v.bytes[0]));
    // Numbers are padded to the bare width here; single and matrix add the rest of the padding
    // themselves.
    default: return PadTo(FormValueText(v.bytes, v.type, v.width, v.decimals, ""), size_t(std::max(v.width, 0)), false);
  }
}

OverviewWriter::OverviewWriter(OverviewOptions options, std::function<void(const std::string&)> line,
                               std::function<bool()> aborted)
    : options_(NormalizedOverviewOptions(options)), line_(std::move(line)), abortCheck_(std::move(aborted)) {}

void OverviewWriter::emit(const std::string& text, int separator) {
  if (aborted_ || (abortCheck_ && abortCheck_())) {
    // The flag latches, so the abort function is not asked again and a caller can test aborted()
    // afterwards.
    aborted_ = true;
    return;
  }
  // One abort test covers both lines, so a frame line is not left without its text. In a matrix
  // the frame line carries on the vertical bar at the separator's column.
  if (options_.frameLines) line_(separator >= 0 ? std::string(size_t(separator), ' ') + "|" : std::string());
  line_(text);
}

bool OverviewWriter::shows(RelationKind relation) const {
  switch (relation) {
    case RelationKind::Visible: return options_.visibleRelations;
    case RelationKind::Invisible: return options_.invisibleRelations;
    default: return true;
  }
}

void OverviewWriter::single(std::string_view name, const OverviewValue& value, RelationKind relation) {
  if (!shows(relation)) return;
  const size_t width = size_t(std::max(value.width, 0)) + 2;
  const std::string text =
      "   " + std::string(name) + "=" + PadTo(OverviewValueText(value), width, IsCharType(value.type));
  // Wrapped at the width for single fields; the rest under the value, indented.
  const size_t w = options_.singleWidth;
  emit(text.substr(0, w));
  // With a width of 80, a text of 200 characters gives pieces of 80, 77 and 43; the three blanks
  // in front keep continuation lines within the width. The step w - 3 must stay positive or the
  // loop would not end.
  for (size_t at = w; at < text.size(); at += w - 3) emit("   " + text.substr(at, w - 3));
}

void OverviewWriter::cycle(std::string_view name, std::string_view counter) {
  const std::string head = " " + std::string(name) + ": " + std::string(counter);
  emit("");
  emit(head);
  // The heading starts with a blank, hence one dash fewer than its length. It has at least three
  // characters even with empty names, so the subtraction cannot wrap around.
  emit(std::string(head.size() - 1, '-'));
}

void OverviewWriter::matrix(const std::vector<MatrixColumn>& columns, const std::vector<MatrixRow>& rows) {
  size_t legend = 0;
  for (const MatrixRow& r : rows) legend = std::max(legend, std::min(r.legend.size(), kLegendMax));
  std::vector<size_t> widths;
  for (const MatrixColumn& c : columns)
    widths.push_back(std::max(size_t(std::max(c.width, 0)) + 1, c.name.size() + 1));
  // Column of the '|': the legend is padded to its common length and followed by a blank. Heading,
  // rows, continuation and frame lines all use it, so the bar stays in one column.
  const int separator = int(legend) + 1;
  const size_t limit = options_.matrixWidth;

  // A line of cells broken into continuation lines at cell boundaries; a
  // cell wider than the room left goes on in continuation lines, so that
  // its value stays whole. Only a row past its 15th line is cut.
  auto writeCells = [&](const std::string& start, const std::vector<std::string>& cells) {
    const std::string continuation = std::string(size_t(separator), ' ') + "| ";
    std::string line = start;
    int lines = 0;
    for (const std::string& cell : cells) {
      // The row's start is as long as a continuation, so the second test means that cells are
      // already on the line. Without it, an oversized cell would first push out a line holding no
      // cell.
      if (line.size() + cell.size() > limit && line.size() > continuation.size()) {
        // lines goes on counting past the limit, which is what drops the rest of a long row.
        if (++lines <= kRowLinesMax) emit(line, separator);
        line = continuation;
      }
      line += cell;
      // The width is at least 40 and the continuation at most 18 long, so
      // every line takes some of the cell.
      while (line.size() > limit) {
        if (++lines <= kRowLinesMax) emit(line.substr(0, limit), separator);
        const std::string rest = line.substr(limit);
        // Padding past the width is no part of the value.
        line = continuation + (rest.find_first_not_of(' ') == std::string::npos ? std::string() : rest);
      }
    }
    // A row without cells still gets one line with its legend, while a bare continuation left over
    // from a split is not written.
    if (line.size() > continuation.size() || lines == 0)
      if (++lines <= kRowLinesMax) emit(line, separator);
  };

  std::vector<std::string> heads;
  for (size_t i = 0; i < columns.size(); ++i) heads.push_back(PadTo(columns[i].name, widths[i], true));
  const std::string start = std::string(legend, ' ') + " | ";
  std::string headLine = start;
  for (const std::string& h : heads) headLine += h;
  writeCells(start, heads);
  // headLine is the heading before wrapping; it serves only to measure the underline, which must
  // not pass the line width.
  const size_t underline = std::min(headLine.size(), limit);
  emit(std::string(size_t(separator), ' ') + std::string(underline > size_t(separator) ? underline - size_t(separator) : 0, '-'),
       separator);

  for (const MatrixRow& r : rows) {
    bool empty = true;
    std::vector<std::string> cells;
    // Cells beyond the columns are dropped, as they have no width.
    for (size_t i = 0; i < r.cells.size() && i < widths.size(); ++i) {
      const OverviewValue& v = r.cells[i];
      // A null address counts as empty, and the test for it keeps OverviewValueEmpty from reading
      // through it.
      if (v.bytes && !OverviewValueEmpty(v)) empty = false;
      cells.push_back(PadTo(OverviewValueText(v), widths[i], IsCharType(v.type)));
    }
    if (empty && !options_.emptyMatrixRows) continue;
    writeCells(PadTo(r.legend.substr(0, kLegendMax), legend, true) + " | ", cells);
    if (aborted_) return;
  }
}

}  // namespace qvo::editor
