/*
 * Computes the line geometry of box characters and keeps the bytes and cursor of a scrolling
 * character grid. DrawBoxChars walks a text cell by cell and passes the strokes from
 * BoxGlyphPolylines to the caller's line function. The grid works apart from that: PutChar stores
 * a character or moves the cursor, and LineAdvance chooses between a step down, a scroll and a
 * page stop. After a page stop the caller goes on through NextPage.
 */
#include "common/protokol_screen.h"

#include <algorithm>
#include <cmath>

namespace qvo {

namespace {
// Round half to even: stored screen layouts depend on this rounding.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

// Must list the same codes as the switch in BoxGlyphPolylines: a code added here alone would
// become a box run that draws nothing.
bool IsBoxChar(unsigned char c) {
  switch (c) {
    case 0x8C: case 0x8F: case 0x9C: case 0x9F: case 0xAA: case 0xAF: case 0xBA: case 0xBF:
    case 0xC3: case 0xC6: case 0xC7: case 0xCA: case 0xCE: case 0xD0: case 0xD1: case 0xDE:
    case 0xE3: case 0xE6: case 0xE7: case 0xEA: case 0xEE: case 0xF0:
      return true;
    default:
      return false;
  }
}

std::vector<TBoxPolyline> BoxGlyphPolylines(unsigned char code, int X, int Y, int W, int H) {
  if (Y < 0 || !IsBoxChar(code)) return {};
  // xr is the first column of the next cell and yb reaches into the cell below, so strokes of
  // neighbouring cells meet without a gap.
  const int xm = X + W / 2, xr = X + W, ym = Y + H / 2, yb = Y + H + 1;
  // Columns of the double strokes, pushed apart when rounding brings them close: W = 8 gives 3 and
  // 5, then a drops to 2.
  int a = RoundEven(W / 3.0), b = RoundEven(2.0 * W / 3.0);
  if (a + 1 >= b) b = b + 1;
  if (a + 2 == b) a = a - 1;
  int c = RoundEven(2.0 * H / 5.0), d = RoundEven(3.0 * H / 5.0);
  if (c == d) d = d + 1;
  const int x1 = X + a, x2 = X + b, y1 = Y + c, y2 = Y + d;
  using P = TBoxPoint;
  // In a double corner the outer stroke joins the far column to the far row: 0xAA opens left and
  // down, so its inner stroke turns at (x1, y2), its outer one at (x2, y1).
  switch (code) {
    case 0x8C: return {{P{xm, Y}, P{xm, yb}}};
    case 0x8F: return {{P{xm, Y}, P{xm, yb}}, {P{X, ym}, P{xm, ym}}};
    case 0x9C: return {{P{x1, Y}, P{x1, y1}, P{X, y1}}, {P{x1, yb}, P{x1, y2}, P{X, y2}}, {P{x2, Y}, P{x2, yb}}};
    case 0x9F: return {{P{x1, Y}, P{x1, yb}}, {P{x2, Y}, P{x2, yb}}};
    case 0xAA: return {{P{x1, yb}, P{x1, y2}, P{X, y2}}, {P{x2, yb}, P{x2, y1}, P{X, y1}}};
    case 0xAF: return {{P{X, y1}, P{x1, y1}, P{x1, Y}}, {P{X, y2}, P{x2, y2}, P{x2, Y}}};
    case 0xBA: return {{P{X, ym}, P{xm, ym}, P{xm, yb}}};
    case 0xBF: return {{P{xm, Y}, P{xm, ym}, P{xr, ym}}};
    case 0xC3: return {{P{X, ym}, P{xr, ym}}, {P{xm, ym}, P{xm, Y}}};
    case 0xC6: return {{P{X, ym}, P{xr, ym}}, {P{xm, ym}, P{xm, yb}}};
    case 0xC7: return {{P{xm, Y}, P{xm, yb}}, {P{xm, ym}, P{xr, ym}}};
    case 0xCA: return {{P{X, ym}, P{xr, ym}}};
    case 0xCE: return {{P{xm, Y}, P{xm, yb}}, {P{X, ym}, P{xr, ym}}};
    case 0xD0: return {{P{xr, y1}, P{x2, y1}, P{x2, Y}}, {P{xr, y2}, P{x1, y2}, P{x1, Y}}};
    case 0xD1: return {{P{x1, yb}, P{x1, y1}, P{xr, y1}}, {P{x2, yb}, P{x2, y2}, P{xr, y2}}};
    case 0xDE: return {{P{X, y1}, P{x1, y1}, P{x1, Y}}, {P{xr, y1}, P{x2, y1}, P{x2, Y}}, {P{X, y2}, P{xr, y2}}};
    case 0xE3: return {{P{X, y1}, P{xr, y1}}, {P{X, y2}, P{x1, y2}, P{x1, yb}}, {P{xr, y2}, P{x2, y2}, P{x2, yb}}};
    case 0xE6: return {{P{x1, Y}, P{x1, yb}}, {P{x2, Y}, P{x2, y1}, P{xr, y1}}, {P{x2, yb}, P{x2, y2}, P{xr, y2}}};
    case 0xE7: return {{P{X, y1}, P{xr, y1}}, {P{X, y2}, P{xr, y2}}};
    case 0xEA:
      return {{P{X, y1}, P{x1, y1}, P{x1, Y}}, {P{xr, y1}, P{x2, y1}, P{x2, Y}},
              {P{X, y2}, P{x1, y2}, P{x1, yb}}, {P{xr, y2}, P{x2, y2}, P{x2, yb}}};
    case 0xEE: return {{P{X, ym}, P{xm, ym}, P{xm, Y}}};
    case 0xF0: return {{P{xm, ym}, P{xr, ym}}, {P{xm, ym}, P{xm, yb}}};
    default: return {};
  }
}

void DrawBoxChars(const std::function<void(int, int, int, int)>& line, std::string_view text, int x, int y,
                  int cellWidth, int cellHeight) {
  for (unsigned char c : text) {
    for (const auto& poly : BoxGlyphPolylines(c, x, y, cellWidth, cellHeight))
      for (size_t i = 1; i < poly.size(); ++i) line(poly[i - 1].x, poly[i - 1].y, poly[i].x, poly[i].y);
    x += cellWidth;
  }
}

// Two box characters followed by "ab" give {0, 2, true} and {2, 2, false}; an empty text gives no
// runs.
std::vector<TBoxRun> SplitBoxRuns(std::string_view text) {
  std::vector<TBoxRun> runs;
  for (size_t i = 0; i < text.size();) {
    bool box = IsBoxChar(static_cast<unsigned char>(text[i]));
    size_t j = i + 1;
    while (j < text.size() && IsBoxChar(static_cast<unsigned char>(text[j])) == box) ++j;
    runs.push_back({i, j - i, box});
    i = j;
  }
  return runs;
}

// ------------------------------------------------------------------ screen

void TScrollScreen::ResizeGrid(int rows, int columns) {
  rows = std::clamp(rows, 1, 255);
  columns = std::clamp(columns, 1, 255);
  std::string fresh(static_cast<size_t>(rows * columns), ' ');
  // Copies with the old row length on the right and the new one on the left, so rows_ and columns_
  // may change only afterwards.
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(columns, columns_); ++c)
      fresh[static_cast<size_t>(r * columns + c)] = buffer_[static_cast<size_t>(r * columns_ + c)];
  buffer_ = std::move(fresh);
  rows_ = rows;
  columns_ = columns;
  // A smaller grid keeps the cursor on its last cell.
  row_ = std::min(row_, rows_ - 1);
  column_ = std::min(column_, columns_ - 1);
  if (listener_) listener_->GridChanged();
}

// The view points into buffer_, so it must not be kept across a scroll or a resize.
std::string_view TScrollScreen::Row(int r) const {
  if (r < 0 || r >= rows_) return {};
  return std::string_view(buffer_).substr(static_cast<size_t>(r * columns_), static_cast<size_t>(columns_));
}

void TScrollScreen::ScrollUpLine() {
  buffer_.erase(0, static_cast<size_t>(columns_));
  buffer_.append(static_cast<size_t>(columns_), ' ');
  if (listener_) listener_->ScrolledUp();
}

void TScrollScreen::NextPage() {
  if (!HasGrid()) ResizeGrid(24, 80);
  // Carries out the advance that LineAdvance held back; the cursor stays in its row, which is now
  // blank if it is the last.
  ScrollUpLine();
  advances_ = 0;
}

bool TScrollScreen::LineAdvance() {
  if (advances_ < rows_ - 1 || !pageWise) {
    // The cap keeps the count from overflowing in long unpaged output; with at most 255 rows,
    // larger values would make no difference.
    advances_ = std::min(advances_ + 1, 32000);
    if (row_ < rows_ - 1)
      ++row_;
    else
      ScrollUpLine();
    return false;
  }
  return true;  // the advance waits for NextPage
}

bool TScrollScreen::PutChar(char ch) {
  if (!HasGrid()) ResizeGrid(24, 80);
  switch (ch) {
    case '\b':
      if (column_ > 0) {
        --column_;
      } else if (row_ > 0) {
        --row_;
        column_ = columns_ - 1;
      }
      return false;
    case '\r':
      column_ = 0;
      return false;
    case '\n':
      return LineAdvance();
    default:
      buffer_[static_cast<size_t>(row_ * columns_ + column_)] = ch;
      if (listener_) listener_->CellChanged(row_, column_);
      // The wrap comes with the character that fills the last column, so in 80 columns an
      // 80-character line followed by CR LF advances twice.
      if (++column_ >= columns_) {
        column_ = 0;
        return LineAdvance();
      }
      return false;
  }
}

}  // namespace qvo
