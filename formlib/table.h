// Tables of fields: a grid of rows and columns whose cells hold field numbers
// of a field table, with row boundaries and column edges in millimetres and
// framed areas. A classic section holds three of them (the main grid, the
// row legends and the column headings) that share its field table and its
// frame-line set.
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formlib/gentisk.h"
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
  // A table of its own (field table and line set) with a field per cell,
  // numbered row by row; CtorFailed is 1 when it could not be made.
  TVykTable(float x, float y, float w, float h, TVykKresli* painter, TVykObjekt* owner, const std::string& style,
            int32_t frame, int32_t cols, int32_t rows, uint8_t edFlg);
  ~TVykTable() override { Clear(); }

  // Frees the arrays (the field table and the line set when owned) and the
  // generated print table.
  void Clear();
  void FreeArrays() { Clear(); }
  // Relative widths 1/Col, row boundaries from the top in steps of LinHei
  // (YLen / Lin when 0), column edges and a zero grid; a table that owns its
  // field table and line set gets them when it has none. 0, or 4 for sizes
  // the library cannot hold.
  int MakeArrays();
  int AllocArrays() { return MakeArrays(); }
  // Row boundaries moved so that the first is YOrg (heights kept); column
  // edges from XOrg, XLen and the relative widths.
  void Layout();
  // Layout; a table that owns its field table also sets the margins and
  // builds its lines.
  void Recompute();
  void GeometryChanged() override { Recompute(); }
  void RegisterStyle() override;
  void RegisterStyles() { RegisterStyle(); }

  bool InGrid(int32_t row, int32_t col) const {
    return row >= 0 && row < Lin && col >= 0 && col < Col && !Matx.empty();
  }
  uint32_t CellField(int32_t row, int32_t col) const { return Matx[size_t(row) * size_t(Col) + size_t(col)]; }
  uint32_t GetField(int32_t row, int32_t col) const { return CellField(row, col); }
  int SetCellField(int32_t row, int32_t col, uint32_t field);
  int SetField(int32_t row, int32_t col, uint32_t field) { return SetCellField(row, col, field); }
  // The scratch grid the restructuring builds the next grid in (TmpCol wide).
  uint32_t GetTmpField(int32_t row, int32_t col) const { return TmpMatx[size_t(row) * size_t(TmpCol) + size_t(col)]; }
  int SetTmpField(int32_t row, int32_t col, uint32_t field);

  // --- The TABLE block (table_block.cpp) -------------------------------------------------
  // The common keys, then Col, Lin (the arrays are made at once), RelS, HorD
  // (from the top), StylPo, Matx, Obla, Pole and GenTisk up to "*" and ")".
  int ReadKeys(TBufFil& f, int& err) override;
  int ReadBlock(TBufFil& f, int& err) { return ReadKeys(f, err); }
  // Compacts the fields first; a table without a field table of its own
  // cannot be written (1).
  int WriteBlock(TBufFil& f, int& err, bool styleDefs) override;
  int ParseMatx(TBufFil& f) { return ReadGrid(f, "Matx"); }
  int ParseObla(TBufFil& f) { return ReadAreas(f); }
  int EmitMatx(TBufFil& f, int& err) const;
  int EmitObla(TBufFil& f, int& err) const;
  // Renumbers the field table to the fields the grid uses, in their old
  // order. 0, or 1 for a table that does not own its field table.
  int CompactFields();
  int SameAs(const TVykObjekt& other) const override;
  bool IsEqual(const TVykTable& other) const { return SameAs(other) != 0; }
  int ReportDifferences(const TVykObjekt& other, TBufFil& report) override;
  int CompareReport(const TVykTable& other, TBufFil& report) { return ReportDifferences(other, report); }
  std::string Describe(int32_t size) const override;
  bool ContainsWord(const std::string& word, bool whole, bool caseSensitive) const override;
  bool ContainsText(const std::string& word, bool whole, bool caseSensitive) const {
    return ContainsWord(word, whole, caseSensitive);
  }
  int AddObla(const TTabObla& area);
  int AddOblaRect(int32_t linOd, int32_t linDo, int32_t colOd, int32_t colDo, uint8_t pocCar, uint8_t sirka, int32_t,
                  int32_t, uint16_t horni, uint16_t leva, uint16_t prava, uint16_t dolni);
  int SetCellText(int32_t row, int32_t col, const std::string& text);
  float ColRight(int32_t col) const { return col + 1 < Col ? ColX[size_t(col + 1)] : XOrg + XLen; }
  // The rectangle of a cell (with Merged, of the whole field around it).
  RectMm CellRect(int32_t row, int32_t col, uint32_t* field, bool merged) const;

  // The rows of the grid: "n,n,…" per row, a blank after each. Cells below 0
  // are refused; the field table grows to the highest number.
  int ReadGrid(TBufFil& f, const std::string& blockName);
  int ReadAreas(TBufFil& f);

  // Empties the line set; every field's margins are half the line width.
  void ResetLines();
  void SetCellMargins() { ResetLines(); }
  // The outer frame (only for a table that owns its line set), then the
  // inner lines and the area frames.
  void BuildLines();
  // The lines between cells of different fields, then the area frames.
  void AddInnerLines();
  // Each framed edge of an area: its line (and PocCar - 1 more, Mezera apart),
  // with the margins of the fields along it widened to clear them.
  void AddAreaFrames();
  // Lines placed inside the rectangle (cells shrunk by 1 mm) lose their part
  // across those cells.
  void EraseLinesIn(float left, float top, float right, float bottom);
  // The same for every rectangle, in one pass over the lines: the result is
  // what erasing them one after another gives.
  void EraseLinesIn(const std::vector<RectMm>& rects);

  // Keeps the framed areas on their cells: mode 0 row inserted at Index, 1
  // column inserted, 2 row deleted, 3 column deleted. Areas left empty, and
  // areas over the same cells as an earlier one, are dropped.
  void AdjustObla(int mode, int32_t index);
  // Areas left empty, and areas over the same cells as an earlier one, go.
  void DropEmptyAndRepeatedAreas();
  void AdjustAreas(int operation, int32_t index) { AdjustObla(operation, index); }
  // A row before Index (InsertLin), the table taller by LinHei and the areas
  // kept on their cells; the rows after it move down. 0, or InsertLin's
  // refusal with the table unchanged.
  int InsertRow(int32_t index);
  void DeleteRow(int32_t index);
  // The rows of Rows (ascending, none twice) deleted at once, as DeleteRow
  // of each in turn would leave the table; rows past the table stay.
  void DeleteRows(const std::vector<int32_t>& rows);
  // The column removed and the table narrowed by its width.
  void DeleteColumn(int32_t column);
  void RemoveColumnWidth(int32_t column);
  void RemoveRelS(int32_t column, int32_t) { RemoveColumnWidth(column); }
  // One column's width in mm; the table's width changes by the difference.
  void SetColumnWidth(int32_t column, float width);
  void SetColWidth(int32_t column, double width) { SetColumnWidth(column, float(width)); }

  // --- Layout and restructuring (table_edit.cpp) ------------------------------------------
  void SetRect(float x, float y, float w, float h) override;
  void FitToRect(const RectMm& now, const RectMm& old) override;
  void RescaleRect(const RectMm& now, const RectMm& old) { FitToRect(now, old); }
  // The table, its boundaries, its column edges and (when owned) its lines
  // moved by (dx, dy).
  void MoveGrid(float dx, float dy);
  // Every boundary (b - first) * Factor + Top; LinHei times Factor.
  void ScaleLins(float factor, float top);
  float LinHeight(int32_t row) const { return HorD[size_t(row) + 1] - HorD[size_t(row)]; }
  float ColWidth(int32_t col) const { return ColRight(col) - ColX[size_t(col)]; }
  // The row's height; the rows below move, the table's height follows.
  void SetLinHeight(int32_t row, double height);
  // Relative widths summing to 1 (equal widths when they sum to nothing).
  void NormaliseRelS();
  // The grid restructured around a new or removed column or row; a new
  // column repeats the vertical merging of the one left of it, a new row
  // the horizontal merging of the row it is inserted before (a first row is
  // one field, a last row a field per cell). 0, or 1 without a field table
  // or for an index outside the grid, or EnsureFields' code when the field
  // table cannot take the new fields: the table is then unchanged and the
  // reason stays in LibError for the caller that stops.
  int InsertCol(int32_t column);
  int DeleteCol(int32_t column);
  int InsertLin(int32_t row);
  int DeleteLin(int32_t row);
  // Keep 0: the table keeps its height (the rows shrink or grow); else it
  // grows by LinHei (shrinks by the row). Nothing for a table of no rows,
  // and deleting leaves at least one row (one column). Each change sets
  // the painter's changed mark.
  void InsertLinAt(bool after, int32_t row, bool keepHeight);
  void InsertLinAtY(bool after, float y);
  void DeleteLinAt(int32_t row, bool keepHeight);
  void DeleteLinAtY(float y);
  // The table keeps its width; the other columns narrow proportionally.
  void InsertColAt(bool after, int32_t column);
  void InsertColAtX(bool after, float x);
  void DeleteColAt(int32_t column);
  void DeleteColAtX(float x);
  // Each field's text without leading, trailing and doubled blanks.
  void TrimTexts();
  // Every row as high as the texts that begin in it need (plus 1 mm);
  // Merged: a field merged over rows spreads its need over them (each row
  // at least 2 mm).
  void FitLinsToText();
  void FitLinsToTextMerged();
  float DrawnWidth(double run) const;
  void SetRowHeights(const std::vector<float>& heights);
  // A table of its own holding the block of rows R1..R2 and columns C1..C2
  // with their merging, texts, widths, heights and the areas inside it;
  // null when it cannot be made.
  void ExtractTable(std::unique_ptr<TVykTable>& out, int32_t r1, int32_t c1, int32_t r2, int32_t c2) const;
  // View becomes a view of rows A1..B1 and A2..B2 and columns C1..D1 and
  // C2..D2 sharing this table's field table, drawing into Lines.
  void BuildView(TVykTable& view, TVykCary* lines, int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t c1,
                 int32_t d1, int32_t c2, int32_t d2) const;

  // --- Hit tests (table_edit.cpp) ----------------------------------------------------------
  // The row (column) of a coordinate, -1 outside the table or for a table of
  // no rows (columns); a boundary belongs to the row above (column left).
  int32_t LinAt(float y) const;
  int32_t ColAt(float x) const;
  // The field of the cell at the point (0 outside); Row and Col get the cell.
  uint32_t FieldAt(float x, float y, int32_t& row, int32_t& col) const;
  int32_t FirstColOfField(int32_t row, int32_t col) const;
  // Fn(x1, y1, x2, y2, field) for every cell, row by row.
  template <class Fn>
  void ForEachCell(Fn fn) const {
    if (Matx.empty() || HorD.empty() || ColX.empty()) return;
    for (int32_t r = 0; r < Lin; ++r)
      for (int32_t c = 0; c < Col; ++c) fn(ColX[size_t(c)], HorD[size_t(r)], ColRight(c), HorD[size_t(r) + 1], CellField(r, c));
  }
  // Each field in use gets the font of its style (the table's when it has none).
  void ResolveFonts();

  // The target takes the cells, widths and heights of rows A..B and C..D and
  // columns E..F and G..H (an empty range has its first above its last),
  // this table's field table and the line set; its positions start at its
  // own corner. The framed areas come along, each over the first unbroken
  // run of copied rows and columns it covers.
  void CopyRange(TVykTable& target, TVykCary* lines, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                 int32_t f, int32_t g, int32_t h) const;
  // The indices such a copy takes of A..B and then C..D, those below Limit
  // (entry i is the source of the target's row or column i).
  static std::vector<int32_t> CopiedIndices(int32_t a, int32_t b, int32_t c, int32_t d, int32_t limit);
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
  // and without one in Normal); Check draws check boxes. A caller drawing
  // many cells one by one holds a SeparatorMerge over them.
  void DrawOneCell(int32_t row, int32_t col, int partA, int partB, std::string& currentStyle,
                   const std::string& normal, const std::string& alternative, const std::string& mutation,
                   bool fallback, bool check, bool erase);
  void DrawCellText(int32_t row, int32_t col, int partA, int partB, std::string& currentStyle,
                    const std::string& normal, const std::string& alternative, const std::string& mutation,
                    bool fallback, bool check, bool erase) {
    DrawOneCell(row, col, partA, partB, currentStyle, normal, alternative, mutation, fallback, check, erase);
  }
  // The line set that the divided cells drawn now add their separators to:
  // none while the painter draws the table away from its place (a
  // continuation leaves the set as it is).
  TVykCary* SeparatorSet() const;
  // Held over the drawing of many cells, so that each separator joins the
  // line set through its index instead of a scan of every line before it.
  CaryMergeScope SeparatorMerge() const { return CaryMergeScope(SeparatorSet()); }
  // The frame of the object (only while frames are shown), the cells, the
  // lines over them and the notes below. Nothing without an active painter.
  void DrawTable(const std::string& context, bool flag);
  void Draw() override { DrawTable(std::string(), true); }
  // The notes of the fields below the table, from Y on (Y moves past them);
  // Flag not 0: measured only.
  void DrawNotes(float& y, float width, int flag);
  // The height the notes below the table take, in the font they are drawn in.
  float NotesHeight();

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
  std::unique_ptr<TGenTiskTab> GenTisk;
  int32_t TmpCol = 0;
  std::vector<uint32_t> TmpMatx;

 private:
  int32_t iterRow_ = 0, iterCol_ = -1;
  // ReadGrid's cells; Named follows the highest field charged.
  int ReadCells(TBufFil& f, const std::string& blockName, int64_t& named);
  void MarkChanged() {
    if (Painter) Painter->changedMark = 1;
  }
};

// The grids of a classic section, with the operations of a designer that
// draws and erases ruling lines by position (table_grids.cpp).
class THlava : public TVykTable {
 public:
  // The texts, explanations and special texts of the fields joined into the
  // first one (variant by variant, a blank between), their notes added to
  // its notes (at most five, none twice). 0, or 1 when the joined texts do
  // not fit (the first field then keeps its own).
  int MergeTexts(const std::vector<uint32_t>& fields);
  // Every field touching the rectangle becomes the first of them (Join: with
  // the texts of all); then columns that no longer separate anything go.
  virtual void MergeRect(float x1, float y1, float x2, float y2, bool join);

 protected:
  // The fields of the cells meeting the rectangle merged into the first;
  // false when fewer than two.
  bool MergeFieldsIn(float x1, float y1, float x2, float y2, bool join);
};

class TLBlok : public THlava {
 public:
  // A vertical ruling line at X between Y1 and Y2: at a column edge within
  // Tolerance the fields crossing it in those rows are split there; else a
  // new column edge at X splits the fields it crosses in those rows.
  // Each split gives 0, or EnsureFields' code when the field table cannot
  // take the new fields: the grid is then unchanged and the reason stays in
  // LibError for the caller.
  int SplitAtX(float x, float tolerance, float y1, float y2);
  // Horizontal ruling lines inside the rectangle: at each row boundary
  // strictly inside it the fields above it meeting the rectangle are split.
  int SplitAtY(float x1, float y1, float x2, float y2);
  // The relative widths from the column edges.
  void RelSFromColX();
  // The left edge of column K moved to X in rows R1..R2.
  void MoveColEdge(float x, int32_t r1, int32_t r2, int32_t k);

 protected:
  // A column edge at X in the column holding it; the new column's cells
  // join the field left of them. The index of the new column, -1 when X is
  // not strictly inside a column.
  int32_t InsertEdgeAt(float x);
};

class THBlok : public TLBlok {
 public:
  // The fields merged, every column kept.
  void MergeRect(float x1, float y1, float x2, float y2, bool join) override;
  // The fields left of the column edge nearest X (closer than a quarter of
  // the narrower of its two columns) split there in the rows over Y1..Y2;
  // refused as SplitAtX.
  int SplitAtColEdge(float x, float y1, float y2);
};

}  // namespace qvo::formlib
