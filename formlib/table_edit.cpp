// Tables of fields: following their rectangle, restructuring rows and
// columns with their merging, fitting rows to texts, cutting out a block,
// and finding the cell of a point.
#include <algorithm>
#include <cmath>

#include "formlib/painter.h"
#include "formlib/table.h"

namespace qvo::formlib {

namespace {
// The factor that takes a span of Old to New; a span of nothing is only
// moved.
float Ratio(double now, double old) { return old != 0 ? float(now / old) : 1.0f; }
}  // namespace

// The old height is read before it is overwritten, as the rows are stretched by the ratio: from 40
// to 60 the factor is 1.5 and a row of 10 becomes 15.
void TVykTable::SetRect(float x, float y, float w, float h) {
  const float old = YLen;
  XOrg = x, YOrg = y, XLen = w, YLen = h;
  if (h != old && !HorD.empty()) ScaleLins(Ratio(h, old), y);
  Recompute();
}

// As SetRect, but the base class works out the new rectangle, so the heights before and after
// Rescale are compared.
void TVykTable::FitToRect(const RectMm& now, const RectMm& old) {
  const float height = YLen;
  Rescale(now, old);
  if (YLen != height && !HorD.empty()) ScaleLins(Ratio(YLen, height), YOrg);
  Recompute();
}

// Shifts the stored positions directly, without Recompute. The entries of the line set move along
// only if this table owns its fields; otherwise the set is left where it is.
void TVykTable::MoveGrid(float dx, float dy) {
  if (HorD.empty() || ColX.empty() || (dx == 0 && dy == 0)) return;
  XOrg += dx, YOrg += dy;
  for (float& y : HorD) y += dy;
  for (float& x : ColX) x += dx;
  if (OwnsPole && Cary)
    for (auto& e : Cary->entries) e.x += dx, e.y += dy;
}

// Multiplies the distances from the first boundary and puts that one at top: 10, 20, 40 with
// factor 0.5 and top 10 become 10, 15, 25. The first value is copied because the loop overwrites
// it. LinHei follows, so a row inserted later fits the new scale.
void TVykTable::ScaleLins(float factor, float top) {
  if (HorD.empty()) return;
  const double first = HorD.front();
  for (float& y : HorD) y = float((double(y) - first) * factor + top);
  LinHei *= factor;
}

// The rows below keep their heights and move by the difference, which the table's height takes up
// as well.
void TVykTable::SetLinHeight(int32_t row, double height) {
  if (row < 0 || row >= Lin || HorD.empty()) return;
  const float d = float(height - LinHeight(row));
  YLen += d;
  for (size_t i = size_t(row) + 1; i < HorD.size(); ++i) HorD[i] += d;
  Recompute();
}

// Makes the column shares add up to 1: {1, 1, 2} becomes {0.25, 0.25, 0.5}. A single column gets
// 1, and shares that add up to 0 are replaced by equal ones.
void TVykTable::NormaliseRelS() {
  if (RelS.empty()) return;
  if (RelS.size() < 2) {
    RelS[0] = 1.0f;
    return;
  }
  double sum = 0;
  for (float w : RelS) sum += w;
  for (float& w : RelS) w = sum != 0 ? float(w / sum) : 1.0f / float(RelS.size());
}

// Builds the wider grid in TmpMatx and swaps it in at the end. A field left of the new column is
// split there: its left part keeps the number, the new column and the rest take a new one. Row
// {1,1,2} with k=1 and 3 as the next number becomes {1,3,3,2}. RelS, areas and positions are left
// to InsertColAt.
int TVykTable::InsertCol(int32_t k) {
  if (!Pole || Matx.empty() || k < 0 || k > Col) return 1;
  TmpCol = Col + 1;
  TmpMatx.assign(size_t(Lin) * size_t(TmpCol), 0);
  // A new field the field table cannot take leaves the table as it was, the
  // reason pending for the caller that stops.
  const std::vector<uint32_t> before = Matx;
  auto refuse = [&](int r) {
    Matx = before;
    TmpMatx.clear();
    TmpCol = 0;
    return r;
  };
  // Has to be copied before the renumbering below, which changes the left part in Matx as well.
  for (int32_t r = 0; r < Lin; ++r)
    for (int32_t c = 0; c < k; ++c) SetTmpField(r, c, CellField(r, c));
  for (int32_t r = 0; r < Lin; ++r) {
    if (k == 0) {
      if (int e = SetTmpField(r, 0, Pole->NextFieldNumber())) return refuse(e);
      continue;
    }
    const uint32_t f = CellField(r, k - 1);
    // True only the first time a field is met. Its cells in lower rows already hold g in Matx but
    // f in the scratch grid, so they join the same new field and a merging over several rows
    // survives.
    if (GetTmpField(r, k - 1) == f) {
      // The part of the field from here on takes a new number; its part left
      // of the new column keeps the old one (in the scratch grid already).
      const uint32_t g = Pole->NextFieldNumber();
      if (int e = Pole->EnsureFields(g)) return refuse(e);
      for (uint32_t& cell : Matx)
        if (cell == f) cell = g;
    }
    SetTmpField(r, k, CellField(r, k - 1));
  }
  // Copied after the renumbering, so the part of a split field right of the new column carries its
  // new number.
  for (int32_t r = 0; r < Lin; ++r)
    for (int32_t c = k; c < Col; ++c) SetTmpField(r, c + 1, CellField(r, c));
  ++Col;
  Matx.swap(TmpMatx);
  TmpMatx.clear();
  // Only the count is right here; the callers' Recompute follows to bring the positions up to
  // date.
  ColX.assign(size_t(Col), XOrg);
  return 0;
}

int TVykTable::DeleteCol(int32_t k) {
  if (Matx.empty() || k < 0 || k >= Col) return 1;
  // From the last row up, so that an erasure does not move the cells still to be erased: with 2
  // rows of 3 and k=1, index 4 goes first, then 1. The fields stay in the field table until
  // CompactFields.
  for (int32_t r = Lin - 1; r >= 0; --r) Matx.erase(Matx.begin() + long(r) * Col + k);
  --Col;
  ColX.assign(size_t(Col), XOrg);
  return 0;
}

// Prepares the new row apart and touches the grid only once its fields exist. Changes Matx, HorD
// and Lin; the table's height and areas are left to the callers.
int TVykTable::InsertLin(int32_t k) {
  if (!Pole || Matx.empty() || HorD.empty() || k < 0 || k > Lin) return 1;
  std::vector<uint32_t> row(size_t(Col), 0);
  uint32_t n = Pole->NextFieldNumber();
  // A new field the field table cannot take leaves the table as it was, the
  // reason pending for the caller that stops: no cell names a field that
  // was never made.
  int refused = 0;
  auto store = [&](int32_t c, uint32_t v) {
    row[size_t(c)] = v;
    if (!refused) refused = Pole->EnsureFields(v);
  };
  for (int32_t c = 0; c < Col && !refused; ++c) {
    if (k == 0) {
      store(c, n);  // the new first row is one field
    } else if (k < Lin) {
      // A field reaching across the gap takes in the new cell. Elsewhere the new row is merged
      // like the row below it: {1,2,2} above and {1,3,3} below give {1,n,n}.
      if (CellField(k - 1, c) == CellField(k, c)) {
        store(c, CellField(k, c));
      } else {
        store(c, n);
        if (c + 1 < Col && CellField(k, c) != CellField(k, c + 1)) n = Pole->NextFieldNumber();
      }
    } else {
      // Below the last row each cell gets a field of its own.
      store(c, n);
      n = Pole->NextFieldNumber();
    }
  }
  if (refused) return refused;
  Matx.insert(Matx.begin() + long(k) * Col, row.begin(), row.end());
  // The boundary is doubled and everything from the copy on moves down by LinHei: 0, 10, 20 with
  // k=1 and LinHei 8 becomes 0, 10, 18, 28.
  HorD.insert(HorD.begin() + k + 1, HorD[size_t(k)]);
  for (size_t i = size_t(k) + 1; i < HorD.size(); ++i) HorD[i] += LinHei;
  ++Lin;
  return 0;
}

int TVykTable::DeleteLin(int32_t k) {
  if (Matx.empty() || HorD.empty() || k < 0 || k >= Lin) return 1;
  // Read before the boundary is erased, since it is the distance the rows below move up: 0, 10,
  // 18, 28 without row 1 becomes 0, 10, 20.
  const float h = LinHeight(k);
  Matx.erase(Matx.begin() + long(k) * Col, Matx.begin() + long(k + 1) * Col);
  HorD.erase(HorD.begin() + k + 1);
  for (size_t i = size_t(k) + 1; i < HorD.size(); ++i) HorD[i] -= h;
  --Lin;
  return 0;
}

// Lets the table grow by the new row. Unlike InsertLinAt it neither marks the table changed nor
// calls Recompute.
int TVykTable::InsertRow(int32_t index) {
  if (int r = InsertLin(index)) return r;
  YLen += LinHei;
  AdjustObla(0, index);
  return 0;
}

void TVykTable::DeleteRow(int32_t index) {
  if (index < 0 || index >= Lin || HorD.empty()) return;
  const float h = LinHeight(index);
  if (DeleteLin(index) != 0) return;
  YLen -= h;
  AdjustObla(2, index);
}

// The rows must come in rising order and without repeats: the pass below compares only the next
// one, and the areas are adjusted by binary search. Numbers outside the table are ignored.
void TVykTable::DeleteRows(const std::vector<int32_t>& rows) {
  if (HorD.empty() || Matx.empty()) return;
  std::vector<int32_t> gone;
  for (int32_t r : rows)
    if (r >= 0 && r < Lin) gone.push_back(r);
  if (gone.empty()) return;
  // One pass: the kept rows' cells move up, and every boundary below a
  // deleted row rises by the heights deleted above it.
  std::vector<uint32_t> cells;
  cells.reserve(Matx.size() - gone.size() * size_t(Col));
  std::vector<float> bounds;
  bounds.reserve(HorD.size() - gone.size());
  bounds.push_back(HorD[0]);
  double removed = 0;
  size_t g = 0;
  for (size_t i = 1; i < HorD.size(); ++i) {
    // Boundary i closes row i - 1, so dropping a row drops the boundary beneath it.
    const int32_t r = int32_t(i) - 1;
    if (g < gone.size() && gone[g] == r) {
      removed += double(HorD[i]) - HorD[i - 1];
      ++g;
      continue;
    }
    if (r < Lin) cells.insert(cells.end(), Matx.begin() + long(r) * Col, Matx.begin() + long(r + 1) * Col);
    bounds.push_back(float(double(HorD[i]) - removed));
  }
  Matx = std::move(cells);
  HorD = std::move(bounds);
  Lin -= int32_t(gone.size());
  YLen = float(double(YLen) - removed);
  // Each area loses the deleted rows above it and inside it; empty and
  // repeated areas go, as after each single deletion.
  auto before = [&](int32_t row, bool inclusive) {
    return int32_t((inclusive ? std::upper_bound(gone.begin(), gone.end(), row)
                              : std::lower_bound(gone.begin(), gone.end(), row)) -
                   gone.begin());
  };
  for (TTabObla& a : Obla) {
    const int32_t from = a.LinOd, to = a.LinDo;
    a.LinOd = from - before(from, false);
    a.LinDo = to - before(to, true);
  }
  DropEmptyAndRepeatedAreas();
}

void TVykTable::InsertLinAt(bool after, int32_t row, bool keepHeight) {
  if (Lin < 1 || HorD.empty() || Matx.empty()) return;
  if (after) ++row;
  const double span = double(HorD.back()) - HorD.front();
  if (InsertLin(row) != 0) return;
  if (!keepHeight) ScaleLins(Ratio(span, double(HorD.back()) - HorD.front()), HorD.front());
  else YLen += LinHei;
  AdjustObla(0, row);
  MarkChanged();
  Recompute();
}

void TVykTable::InsertLinAtY(bool after, float y) {
  const int32_t r = LinAt(y);
  if (r >= 0) InsertLinAt(after, r, false);
}

// The counterpart of InsertLinAt: without keepHeight the remaining rows are stretched over the old
// height, with it the table gets shorter. DeleteLin checks the row number before it changes
// anything.
void TVykTable::DeleteLinAt(int32_t row, bool keepHeight) {
  // A table of no cells has no row to take; the last row stays.
  if (Lin <= 1 || HorD.empty() || Matx.empty()) return;
  const double span = double(HorD.back()) - HorD.front();
  if (DeleteLin(row) != 0) return;
  const double now = double(HorD.back()) - HorD.front();
  if (!keepHeight) ScaleLins(Ratio(span, now), HorD.front());
  else YLen = float(now);
  AdjustObla(2, row);
  MarkChanged();
  Recompute();
}

void TVykTable::DeleteLinAtY(float y) {
  const int32_t r = LinAt(y);
  if (Lin != 1 && r >= 0) DeleteLinAt(r, false);
}

void TVykTable::InsertColAt(bool after, int32_t column) {
  if (Col < 1 || Matx.empty()) return;
  if (after) ++column;
  const int32_t old = Col;
  if (InsertCol(column) != 0) return;
  // The new column enters with an average share and all are then scaled back to 1: four columns of
  // 0.25 and a fifth make 1.25, so each ends at 0.2. The table's width stays.
  RelS.insert(RelS.begin() + column, 1.0f / float(old));
  NormaliseRelS();
  AdjustObla(1, column);
  MarkChanged();
  Recompute();
}

void TVykTable::InsertColAtX(bool after, float x) {
  const int32_t c = ColAt(x);
  if (c >= 0) InsertColAt(after, c);
}

void TVykTable::DeleteColAt(int32_t column) {
  if (Col <= 1 || DeleteCol(column) != 0) return;
  // DeleteCol has already lowered Col, so Col + 1 is the number of shares before the deletion.
  RemoveRelS(column, Col + 1);
  AdjustObla(3, column);
  MarkChanged();
  Recompute();
}

void TVykTable::DeleteColAtX(float x) {
  const int32_t c = ColAt(x);
  if (c >= 0) DeleteColAt(c);
}

// Modes 0 and 1 follow an inserted row or column, 2 and 3 a deleted one. To be called after the
// grid has changed, with the index the row or column had or now has.
void TVykTable::AdjustObla(int mode, int32_t index) {
  if (mode < 0 || mode > 3) FatalError(754);
  const bool rows = mode == 0 || mode == 2;
  for (TTabObla& a : Obla) {
    int32_t& from = rows ? a.LinOd : a.ColOd;
    int32_t& to = rows ? a.LinDo : a.ColDo;
    if (mode <= 1) {
      // For an area 2 to 4, inserting at 2 moves it to 3 to 5, inserting at 4 stretches it to 2 to
      // 5, and 5 leaves it alone.
      if (index <= from) ++from, ++to;
      else if (index <= to) ++to;
    } else {
      // Deleting 1 moves an area 2 to 4 to 1 to 3, deleting 3 shortens it to 2 to 3. An area of
      // the deleted row alone becomes 2 to 1, which the clean-up below removes.
      if (index < from) --from, --to;
      else if (index <= to) --to;
    }
  }
  DropEmptyAndRepeatedAreas();
}

// Areas count as repeated by their position alone; the first one stays with its line settings,
// later ones go even if theirs differ.
void TVykTable::DropEmptyAndRepeatedAreas() {
  std::vector<TTabObla> kept;
  for (const TTabObla& a : Obla) {
    if (a.LinDo < a.LinOd || a.ColDo < a.ColOd) continue;
    const bool twice = std::any_of(kept.begin(), kept.end(), [&](const TTabObla& k) {
      return k.LinOd == a.LinOd && k.LinDo == a.LinDo && k.ColOd == a.ColOd && k.ColDo == a.ColDo;
    });
    if (!twice) kept.push_back(a);
  }
  Obla = std::move(kept);
}

// A blank is kept only if it follows another character and is not the last: "  a  b " becomes "a
// b". The text is copied first because SetCellText replaces it.
void TVykTable::TrimTexts() {
  if (!Pole) return;
  ForEachField([&](int32_t r, int32_t c, uint32_t f) {
    const std::string t = Pole->GetText(int32_t(f));
    std::string out;
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] != ' ' || (i > 0 && i + 1 < t.size() && t[i - 1] != ' ')) out.push_back(t[i]);
    SetCellText(r, c, out);
  });
}

namespace {
// The height a field's shown text needs in the current font, wrapped to Width.
float NeedOf(TVykKresli& p, const TVykPole& pole, uint32_t f, float width) {
  std::string t;
  pole.DisplayText(t, 5001, int32_t(f), std::string(), false);
  FontState state;
  t.push_back('\0');
  // The length passed leaves out the closing zero; 1 mm is added to the wrapped height as room.
  return p.TextHeight(state, t.data(), int32_t(t.size() - 1), width) + 1.0f;
}
}  // namespace

// The width a text is drawn in within a run of cells: inside the lines'
// halves and 0.2 mm on each side, so that a fitted row holds its text.
float TVykTable::DrawnWidth(double run) const { return float(run - 0.01 * uint8_t(LinWi) - 0.4); }

// Rows of the given heights from the table's top down; the table's height
// is their sum.
void TVykTable::SetRowHeights(const std::vector<float>& heights) {
  float y = YOrg;
  for (int32_t r = 0; r < Lin; ++r) {
    HorD[size_t(r)] = y;
    y += heights[size_t(r)];
  }
  HorD[size_t(Lin)] = y;
  YLen = y - YOrg;
  Recompute();
}

// Each field counts once, in the row where it is first met, and charges its full height there; the
// rows it covers further down get nothing from it. FitLinsToTextMerged shares the height out
// instead.
void TVykTable::FitLinsToText() {
  if (!Painter || !Pole || Matx.empty() || HorD.empty()) return;
  TVykKresli& p = *Painter;
  const int32_t font = p.currentFont;
  p.SelectStyle(Styl);
  std::vector<char> seen(size_t(Pole->FieldCount()) + 1, 0);
  std::vector<float> heights(size_t(Lin), 0);
  for (int32_t r = 0; r < Lin; ++r)
    for (int32_t c = 0; c < Col; ++c) {
      const uint32_t f = CellField(r, c);
      if (f == 0 || int64_t(f) > Pole->FieldCount() || seen[f]) continue;
      seen[f] = 1;
      double share = 0;
      // The shares of the merged columns add up to the width the text is wrapped in.
      for (int32_t k = c; k < Col && CellField(r, k) == f; ++k) share += RelS[size_t(k)];
      heights[size_t(r)] = std::max(heights[size_t(r)], NeedOf(p, *Pole, f, DrawnWidth(XLen * share)));
    }
  p.FontByIndex(font);
  SetRowHeights(heights);
}

// Measures the fields first, then settles the rows from the top down, at least 2 mm each. In a row
// the fields of that row alone come first; then each field ending there adds what the rows above
// do not cover. If it needs 12 and the row above has 5, this row gets at least 7.
void TVykTable::FitLinsToTextMerged() {
  if (!Painter || !Pole || Matx.empty() || HorD.empty()) return;
  TVykKresli& p = *Painter;
  const int32_t font = p.currentFont;
  p.SelectStyle(Styl);
  ForEachField([&](int32_t r, int32_t c, uint32_t f) {
    double share = 0;
    for (int32_t k = c; k < Col && CellField(r, k) == f; ++k) share += RelS[size_t(k)];
    Pole->Field(int32_t(f)).NeedHeight = NeedOf(p, *Pole, f, DrawnWidth(XLen * share));
  });
  p.FontByIndex(font);
  std::vector<float> heights(size_t(Lin), 2.0f);
  auto need = [&](uint32_t f) {
    return f != 0 && int64_t(f) <= Pole->FieldCount() ? Pole->Field(int32_t(f)).NeedHeight : 0.0f;
  };
  for (int32_t r = 0; r < Lin; ++r) {
    float& h = heights[size_t(r)];
    for (int32_t c = 0; c < Col; ++c) {
      const uint32_t f = CellField(r, c);
      const bool ends = r + 1 == Lin || CellField(r + 1, c) != f;
      if (ends && (r == 0 || CellField(r - 1, c) != f)) h = std::max(h, need(f));
    }
    for (int32_t c = 0; c < Col; ++c) {
      const uint32_t f = CellField(r, c);
      const bool ends = r + 1 == Lin || CellField(r + 1, c) != f;
      if (!ends || r == 0 || CellField(r - 1, c) != f) continue;
      float earlier = 0;
      // These heights are final, as rows above have been settled in earlier rounds.
      for (int32_t s = r - 1; s >= 0 && CellField(s, c) == f; --s) earlier += heights[size_t(s)];
      h = std::max(h, need(f) - earlier);
    }
  }
  SetRowHeights(heights);
}

// Builds a new table from a block of cells. On a bad range or a failed constructor out stays
// empty. Of the fields only the texts are carried over, not their styles or margins.
void TVykTable::ExtractTable(std::unique_ptr<TVykTable>& out, int32_t r1, int32_t c1, int32_t r2, int32_t c2) const {
  out.reset();
  if (!Pole || !InGrid(r1, c1) || !InGrid(r2, c2) || r2 < r1 || c2 < c1) return;
  double before = 0, share = 0;
  for (int32_t c = 0; c < c1; ++c) before += RelS[size_t(c)];
  for (int32_t c = c1; c <= c2; ++c) share += RelS[size_t(c)];
  auto t = std::make_unique<TVykTable>(float(XOrg + XLen * before), HorD[size_t(r1)], float(XLen * share),
                                       HorD[size_t(r2) + 1] - HorD[size_t(r1)], Painter, Owner, Styl, Frame,
                                       c2 - c1 + 1, r2 - r1 + 1, EdFlg);
  if (t->CtorFailed) return;
  const int32_t rows = r2 - r1 + 1, cols = c2 - c1 + 1;
  auto src = [&](int32_t i, int32_t j) { return CellField(r1 + i, c1 + j); };
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) {
      // The new table starts with its own field numbers, and equal numbers in the source are
      // merged anew: {7,7,8} over new cells {1,2,3} gives {1,1,3}. The loop after this one does
      // the same downwards, once the merging across is done.
      const uint32_t nf = t->CellField(i, j);
      for (int32_t k = j + 1; k < cols && src(i, k) == src(i, j); ++k) t->SetCellField(i, k, nf);
      if (src(i, j) != 0 && int64_t(src(i, j)) <= Pole->FieldCount())
        t->SetCellText(i, j, Pole->GetText(int32_t(src(i, j))));
    }
  for (int32_t j = 0; j < cols; ++j)
    for (int32_t i = 0; i < rows; ++i)
      for (int32_t k = i + 1; k < rows && src(k, j) == src(i, j); ++k) t->SetCellField(k, j, t->CellField(i, j));
  // The shares are taken as they are and then scaled to 1: 0.2 and 0.3 become 0.4 and 0.6. As the
  // new table is as wide as the block, the columns keep their widths.
  for (int32_t j = 0; j < cols; ++j) t->RelS[size_t(j)] = RelS[size_t(c1 + j)];
  t->NormaliseRelS();
  for (int32_t i = 0; i <= rows; ++i) t->HorD[size_t(i)] = HorD[size_t(r1 + i)];
  // An area reaching beyond the block is left out and not cut; the others are counted from the
  // block's corner.
  for (const TTabObla& a : Obla)
    if (a.LinOd >= r1 && a.LinDo <= r2 && a.ColOd >= c1 && a.ColDo <= c2) {
      TTabObla n = a;
      n.LinOd -= r1, n.LinDo -= r1, n.ColOd -= c1, n.ColDo -= c1;
      t->AddObla(n);
    }
  t->Recompute();
  out = std::move(t);
}

void TVykTable::BuildView(TVykTable& view, TVykCary* lines, int32_t a1, int32_t b1, int32_t a2, int32_t b2,
                          int32_t c1, int32_t d1, int32_t c2, int32_t d2) const {
  CopyRange(view, lines, a1, b1, a2, b2, c1, d1, c2, d2);
  view.StylPo = StylPo;
  view.EdFlg = 0;
  view.Recompute();
}

// Returns -1 outside the table, whose edges still belong to it. A point exactly on an inner
// boundary falls to the row above: with 0, 10, 20 a y of 10 gives row 0.
int32_t TVykTable::LinAt(float y) const {
  if (Lin < 1 || HorD.size() != size_t(Lin) + 1 || y < YOrg || y > YOrg + YLen) return -1;
  int32_t r = 0;
  while (r + 1 < Lin && HorD[size_t(r) + 1] < y) ++r;
  return r;
}

// As LinAt, with the left edges in ColX; the last column takes what lies right of its edge.
int32_t TVykTable::ColAt(float x) const {
  if (Col < 1 || ColX.size() != size_t(Col) || x < XOrg || x > XOrg + XLen) return -1;
  int32_t c = 0;
  while (c + 1 < Col && ColX[size_t(c) + 1] < x) ++c;
  return c;
}

// The row and column are set even when the result is 0, to -1 where the point lies outside, so an
// empty cell can be told from a miss.
uint32_t TVykTable::FieldAt(float x, float y, int32_t& row, int32_t& col) const {
  row = LinAt(y);
  col = ColAt(x);
  if (row < 0 || col < 0 || Matx.empty()) return 0;
  return CellField(row, col);
}

// Neighbouring empty cells share the number 0 and are walked over like one field, unlike in
// FieldRect.
int32_t TVykTable::FirstColOfField(int32_t row, int32_t col) const {
  if (!InGrid(row, col)) return -1;
  const uint32_t f = CellField(row, col);
  while (col > 0 && CellField(row, col - 1) == f) --col;
  return col;
}

void TVykTable::ResolveFonts() {
  if (!Painter || !Pole) return;
  TVykKresli& p = *Painter;
  const int32_t font = p.currentFont;
  const int own = p.StyleFont(Styl);
  ForEachField([&](int32_t, int32_t, uint32_t f) {
    TPoleItem& fi = Pole->Field(int32_t(f));
    const int index = fi.Styl().empty() ? own : p.StyleFont(fi.Styl());
    // A negative font number becomes 0, since the unsigned StylIndex would turn it into a huge
    // one.
    fi.StylIndex = uint32_t(std::max(index, 0));
  });
  p.FontByIndex(font);
}

}  // namespace qvo::formlib
