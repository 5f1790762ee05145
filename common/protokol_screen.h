// Box-drawing characters and the character grid of the protocol screen.
// The 22 box codes of the program's texts are drawn as lines in their
// character cells on every device; the geometry is computed here, the
// devices only draw the lines.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

bool IsBoxChar(unsigned char c);

struct TBoxPoint {
  int x, y;
};
using TBoxPolyline = std::vector<TBoxPoint>;

// The polylines of one box glyph in the cell with top left (X, Y), width W
// and height H; empty for other characters and for a negative Y.
std::vector<TBoxPolyline> BoxGlyphPolylines(unsigned char code, int x, int y, int w, int h);

// Draws the box glyphs of Text in consecutive cells from (X, Y) through
// Line(x1, y1, x2, y2); other characters leave their cell empty.
void DrawBoxChars(const std::function<void(int, int, int, int)>& line, std::string_view text, int x, int y,
                  int cellWidth, int cellHeight);

// Splits Text into maximal runs of box characters and of other characters:
// (start index, length, box run).
struct TBoxRun {
  size_t start, length;
  bool box;
};
std::vector<TBoxRun> SplitBoxRuns(std::string_view text);

// The character grid of the protocol screen: rows x columns bytes, a cursor
// and the count of line advances since the last page stop. The window that
// shows it listens for changed cells and scrolls.
class TScrollScreen {
 public:
  struct Listener {
    virtual ~Listener() = default;
    virtual void CellChanged(int row, int column) = 0;
    virtual void ScrolledUp() = 0;  // the whole grid moved up one row
    virtual void GridChanged() = 0;
  };

  void SetListener(Listener* l) { listener_ = l; }
  // Rows and columns, each cut to 1..255; the old content is kept anchored
  // at the top left; the cursor is brought back inside.
  void ResizeGrid(int rows, int columns);
  // Stores one character (BS, CR and LF move the cursor); true when the page
  // is full and the advance waits for NextPage.
  bool PutChar(char c);
  // Scrolls one line and starts counting the page again.
  void NextPage();

  bool pageWise = false;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  // Row R of the grid (columns bytes).
  std::string_view Row(int r) const;
  bool HasGrid() const { return rows_ > 0; }

 private:
  bool LineAdvance();
  void ScrollUpLine();
  Listener* listener_ = nullptr;
  int rows_ = 0, columns_ = 0;
  int row_ = 0, column_ = 0;
  int advances_ = 0;
  std::string buffer_;
};

}  // namespace qvo
