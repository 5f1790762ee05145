// Tables of fields: a grid of rows and columns whose cells hold field numbers
// of a field table, with row boundaries and column edges in millimetres and
// framed areas. A classic section holds three of them (the main grid, the
// row legends and the column headings) that share its field table and its
// frame-line set.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "formlib/objects.h"
#include "formlib/pole.h"

namespace qvo::formlib {

struct TTabObla {
  int32_t LinOd = 0, LinDo = 0, ColOd = 0, ColDo = 0;
  uint8_t PocCar = 0, Sirka = 0, Mezera = 0;
  uint16_t Horni = 0, Leva = 0, Prava = 0, Dolni = 0;
  std::string Typ;  // 20
  bool operator==(const TTabObla&) const = default;
};

class TVykTable : public TVykObjekt {
 public:
  TVykTable() { TypeLetter = 'T'; }
  ~TVykTable() override { Clear(); }

  // Frees the arrays (the field table and the line set when owned).
  void Clear();
  // Relative widths 1/Col, row boundaries from the top in steps of LinHei
  // (YLen / Lin when 0), column edges and a zero grid. 0, or 4 for sizes the
  // library cannot hold.
  int MakeArrays();
  int AllocArrays() { return MakeArrays(); }
  // Row boundaries moved so that the first is YOrg (heights kept); column
  // edges from XOrg, XLen and the relative widths.
  void GeometryChanged() override;
  void RegisterStyle() override;

  bool InGrid(int32_t row, int32_t col) const { return row >= 0 && row < Lin && col >= 0 && col < Col; }
  uint32_t CellField(int32_t row, int32_t col) const { return Matx[size_t(row) * size_t(Col) + size_t(col)]; }
  int SetCellField(int32_t row, int32_t col, uint32_t field);
  int SetCellText(int32_t row, int32_t col, const std::string& text);
  float ColRight(int32_t col) const { return col + 1 < Col ? ColX[size_t(col + 1)] : XOrg + XLen; }
  // The rectangle of a cell (with Merged, of the whole field around it).
  RectMm CellRect(int32_t row, int32_t col, uint32_t* field, bool merged) const;

  // The rows of the grid: "n,n,…" per row, a blank after each. Cells below 0
  // are refused; the field table grows to the highest number.
  int ReadGrid(TBufFil& f, const std::string& blockName);
  int ReadAreas(TBufFil& f);

  void ResetLines();
  // The lines between cells of different fields, then the area frames.
  void AddInnerLines();
  // Each framed edge of an area: its line (and PocCar - 1 more, Mezera apart),
  // with the margins of the fields along it widened to clear them.
  void AddAreaFrames();
  // Lines placed inside the rectangle (cells shrunk by 1 mm) lose their part
  // across those cells.
  void EraseLinesIn(float left, float top, float right, float bottom);

  // Operation 0 row inserted, 1 column inserted, 2 row deleted, 3 column deleted.
  void AdjustAreas(int operation, int32_t index);
  void InsertRow(int32_t index);
  void DeleteRow(int32_t index);
  void DeleteColumn(int32_t column);
  void RemoveColumnWidth(int32_t column);
  void SetColumnWidth(int32_t column, float width);

  // The target takes the cells, widths and heights of rows A..B and C..D and
  // columns E..F and G..H (an empty range has its first above its last),
  // this table's field table and the line set; its positions start at its
  // own corner. The framed areas come along, each over the first unbroken
  // run of copied rows and columns it covers.
  void CopyRange(TVykTable& target, TVykCary* lines, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                 int32_t f, int32_t g, int32_t h) const;
  // A column split between pages: the fields lying within x1..x2 (and in
  // mode 1 those straddling x1) take the page part Mode (1 continued, 2 on
  // both pages, 3 kept: part unchanged), and their notes the matching kind.
  void MarkPartSplit(float x1, float x2, int mode);
  int MeasureCellText(int32_t row, int32_t col, const char* text, const std::string& mutation, bool fallback) const;
  // Each note of the block's fields takes, as its only text, its variant for
  // Context (nothing when Context is empty; an all-blank variant: empty).
  void EvalNotes(const std::string& context, bool fallback);
  void AdaptToMutation(const std::string& mutation, bool fallback) { EvalNotes(mutation, fallback); }

  // --- Drawing the cells (table_draw.cpp) ---------------------------------------------
  // The arguments Mutation and Fallback choose the text variant shown.
  // The rectangle of the whole field around the cell, inset by the field's
  // margins (Inset false) or by 0.25 mm.
  RectMm FieldRect(int32_t row, int32_t col, uint32_t* field, bool inset) const;
  // Cell by cell in row-major order, each field once (its Mark clear), with
  // its rectangle inset by its margins; 0 at the end.
  uint32_t FirstField(RectMm& rect);
  uint32_t NextField(RectMm& rect);
  // Only for a table that owns its field table: marks cleared, notes
  // numbered afresh (the counter starts again).
  void ResetMarks(int32_t& counter);
  // Page parts: 0 this page, 1 the continuation, 2 both.
  void MarkPartBelow(float y);
  void MarkPartRange(float y1, float y2, uint8_t value);
  // Calls Fn(row, column, field) once for each field of the grid, at its
  // first cell in row order; cells of no field, or of one beyond the field
  // table, are passed over.
  template <class Fn>
  void ForEachField(Fn fn) {
    if (!Pole || Matx.empty()) return;
    std::vector<char> seen(size_t(Pole->FieldCount()) + 1, 0);
    for (int32_t r = 0; r < Lin; ++r)
      for (int32_t c = 0; c < Col; ++c) {
        const uint32_t f = CellField(r, c);
        if (f == 0 || f > uint32_t(Pole->FieldCount()) || seen[f]) continue;
        seen[f] = 1;
        fn(r, c, f);
      }
  }
  // The break into two columns at Y and the page splits by rows and by
  // columns (mode 1: the range continues, 2: on both pages, 3: kept here).
  void BreakAt(float y) { MarkPartBelow(y); }
  void SplitRows(float from, float to, int mode) {
    if (mode == 1 || mode == 2) MarkPartRange(from, to, uint8_t(mode));
  }
  void SplitColumns(float from, float to, int mode) { MarkPartSplit(from, to, mode); }
  // The field's text reads as a tick ("X"); Strict: only when it was padded.
  bool IsTicked(uint32_t field, const std::string& mutation, bool fallback, bool strict) const;
  // The pitch of masked character boxes and the smallest row height (-1
  // when none below 1000 mm).
  void MeasureBoxes(float maxWidth, bool uniformWidth, float maxHeight, bool uniformHeight);
  void Shade(float maxWidth, bool uniformWidth, float maxHeight, bool uniformHeight) {
    MeasureBoxes(maxWidth, uniformWidth, maxHeight, uniformHeight);
  }
  // One field in its rectangle: its text (in character boxes when divided),
  // or a check box crossed when the field has a text.
  void DrawCell(float x1, float y1, float x2, float y2, uint32_t field, int32_t row, int32_t col, bool assign,
                const std::string& mutation, bool fallback, bool check, bool erase);
  // Every field whose page part is A or B.
  void DrawCells(int32_t& counter, int partA, int partB, const std::string& mutation, bool fallback);
  void DrawBlockTexts(int32_t& counter, int partA, int partB, const std::string& mutation, bool fallback) {
    DrawCells(counter, partA, partB, mutation, fallback);
  }
  // The same, each field cut to ClipX1..ClipX2 when ClipX1 >= 0.
  void DrawCellsClipped(int32_t& counter, int partA, int partB, const std::string& mutation, bool fallback,
                        float clipX1, float clipY1, float clipX2, float clipY2);
  void DrawBlockTexts(int32_t& counter, int partA, int partB, const std::string& mutation, bool fallback,
                      float clipX1, float clipY1, float clipX2, float clipY2) {
    DrawCellsClipped(counter, partA, partB, mutation, fallback, clipX1, clipY1, clipX2, clipY2);
  }
  // The field of one cell, in Alternative style unless it is ticked (then
  // and without one in Normal); Check draws check boxes.
  void DrawOneCell(int32_t row, int32_t col, int partA, int partB, std::string& currentStyle,
                   const std::string& normal, const std::string& alternative, const std::string& mutation,
                   bool fallback, bool check, bool erase);
  void DrawCellText(int32_t row, int32_t col, int partA, int partB, std::string& currentStyle,
                    const std::string& normal, const std::string& alternative, const std::string& mutation,
                    bool fallback, bool check, bool erase) {
    DrawOneCell(row, col, partA, partB, currentStyle, normal, alternative, mutation, fallback, check, erase);
  }
  float BoxMaxW = 0, BoxMaxH = 0;
  uint8_t BoxUniW = 0, BoxUniH = 0;
  float BoxPitch = -1, BoxHeight = -1;

  int32_t Col = 0;
  int32_t Lin = 0;
  std::vector<float> RelS;
  std::vector<uint32_t> Matx;
  int32_t OwnsPole = 0;
  TVykPole* Pole = nullptr;
  float LinHei = 0;
  std::vector<TTabObla> Obla;
  std::string StylPo;  // 16
  std::vector<float> HorD;
  std::vector<float> ColX;
  TVykCary* Cary = nullptr;
  int32_t NumRow = 0, NumCol = 0;

 private:
  int32_t iterRow_ = 0, iterCol_ = -1;
};

class THlava : public TVykTable {};
class TLBlok : public THlava {};
class THBlok : public TLBlok {};

}  // namespace qvo::formlib
