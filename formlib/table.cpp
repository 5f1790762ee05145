// Tables of fields: arrays, geometry, the grid and area readers, row and
// column edits and the drawing of cell texts.
#include "formlib/table.h"

#include "formlib/readbudget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvo::formlib {

namespace {
// Bounds Lin * Col in MakeArrays. Exactly 4000000 cells still pass, since the test there is for
// more.
constexpr int64_t kMaxCells = 4000000;
}  // namespace

// The table owns its Pole and Cary, so OwnsPole is set before MakeArrays, which creates them only
// then. Errors leave through CtorFailed, with the geometry and lines not built; whoever constructs
// a table has to look at it.
TVykTable::TVykTable(float x, float y, float w, float h, TVykKresli* painter, TVykObjekt* owner,
                     const std::string& style, int32_t frame, int32_t cols, int32_t rows, uint8_t edFlg)
    : TVykObjekt('T', x, y, w, h, frame, painter, nullptr) {
  Owner = owner;
  OwnsPole = 1;
  Styl = style.substr(0, 16);
  StylPo = Styl;
  Col = cols;
  Lin = rows;
  EdFlg = edFlg;
  if (MakeArrays() != 0) {
    CtorFailed = 1;
    return;
  }
  // A grid without rows or columns is no failure: MakeArrays returns 0 before it makes a Pole, so
  // there is nothing to number.
  if (!Pole) return;
  // A field per cell, numbered row by row.
  Pole->fields.reserve(size_t(std::max<int64_t>(1, int64_t(Lin) * Col)));
  for (int32_t r = 0; r < Lin; ++r)
    for (int32_t c = 0; c < Col; ++c)
      if (SetCellField(r, c, Pole->NextFieldNumber()) != 0) {
        CtorFailed = 1;
        return;
      }
  Recompute();
}

// Pole and Cary are freed only by a table that owns them. One filled by CopyRange borrows both,
// and here it keeps its pointers and leaves the objects alone.
void TVykTable::Clear() {
  RelS.clear();
  HorD.clear();
  ColX.clear();
  Matx.clear();
  TmpMatx.clear();
  TmpCol = 0;
  Obla.clear();
  GenTisk.reset();
  if (OwnsPole) {
    delete Pole;
    delete Cary;
    Pole = nullptr;
    Cary = nullptr;
  }
}

// Sizes the arrays from Col and Lin and empties the grid: every cell gets field 0. A zero
// dimension returns 0 with the arrays untouched; a refused size or budget returns 4.
int TVykTable::MakeArrays() {
  if (Col == 0 || Lin == 0) return 0;
  // The signs are tested apart from the product, because -2 by -2 would give a harmless looking 4.
  // The product is taken in 64 bits so that large dimensions cannot overflow before the
  // comparison.
  if (Col < 0 || Lin < 0 || int64_t(Col) * Lin > kMaxCells) {
    SetLibError(Cz("chybný parametr"));
    return 4;
  }
  // The budget is asked before the first allocation, so a refused grid costs no memory.
  if (!TakeReadBudget(int64_t(Col) * Lin, sizeof(uint32_t))) return 4;
  RelS.assign(size_t(Col), 1.0f / float(Col));
  // A row height set beforehand wins over YLen; only a height of 0 is derived from it.
  if (LinHei == 0) LinHei = YLen / float(Lin);
  // HorD holds the row edges, one more than there are rows: YOrg 10, height 5 and 3 rows give 10,
  // 15, 20, 25. Row r lies between HorD[r] and HorD[r + 1].
  HorD.resize(size_t(Lin) + 1);
  for (int32_t i = 0; i <= Lin; ++i) HorD[size_t(i)] = YOrg + float(i) * LinHei;
  ColX.assign(size_t(Col), XOrg);
  Matx.assign(size_t(Col) * size_t(Lin), 0);
  if (OwnsPole) {
    if (!Pole) Pole = new TVykPole(Painter);
    if (!Cary) Cary = new TVykCary(Painter, uint8_t(LinWi), LinTy);
  }
  Layout();
  return 0;
}

// Layout comes first because the lines are placed from HorD and ColX. A table that borrows its
// Pole gets its geometry alone; margins and lines are left to the owner.
void TVykTable::Recompute() {
  if (HorD.empty() || ColX.empty()) return;
  Layout();
  if (OwnsPole && Pole) {
    SetCellMargins();
    BuildLines();
  }
}

// TmpMatx is laid out row by row with TmpCol as its row length, not Col, so TmpCol and the array
// must be set for the new shape before the first call.
int TVykTable::SetTmpField(int32_t row, int32_t col, uint32_t field) {
  TmpMatx[size_t(row) * size_t(TmpCol) + size_t(col)] = field;
  if (Pole && field > 0) return Pole->EnsureFields(field);
  return 0;
}

// Moves the rows as a block, keeping their heights, and places the columns anew from their shares.
// With XOrg 10, XLen 100 and shares 0.25 and 0.75 the columns start at 10 and 35.
void TVykTable::Layout() {
  if (!HorD.empty()) {
    // Taken before the loop, since the loop changes HorD[0] itself. Edges 10, 15, 25 with YOrg 12
    // move by 2 to 12, 17, 27.
    float d = YOrg - HorD[0];
    for (float& y : HorD) y += d;
  }
  float x = XOrg;
  for (int32_t c = 0; c < Col && size_t(c) < ColX.size() && size_t(c) < RelS.size(); ++c) {
    ColX[size_t(c)] = x;
    x += RelS[size_t(c)] * XLen;
  }
}

void TVykTable::RegisterStyle() {
  TVykObjekt::RegisterStyle();
  if (Painter && !StylPo.empty()) Painter->MarkStyleUsed(StylPo);
  if (Pole) Pole->RegisterFieldStyles();
}

int TVykTable::SetCellField(int32_t row, int32_t col, uint32_t field) {
  // Matx is one flat array, so a column past the edge would silently hit the next row: with 4
  // columns, row 1 column 5 is the place of row 2 column 1.
  if (!InGrid(row, col)) FatalError(6601);
  Matx[size_t(row) * size_t(Col) + size_t(col)] = field;
  if (Pole && field > 0) return Pole->EnsureFields(field);
  return 0;
}

// The text belongs to the field, so it changes for each cell that carries the same number. A cell
// without a field takes no text, and that counts as success.
int TVykTable::SetCellText(int32_t row, int32_t col, const std::string& text) {
  uint32_t f = CellField(row, col);
  if (f == 0 || !Pole) return 0;
  return Pole->SetFieldText(int32_t(f), text);
}

// With merged set, the rectangle grows from the cell to its neighbours of the same field: in a row
// 1 2 2 3, column 2 gives columns 1 to 2. The search follows just the cell's own row and column,
// so a field's cells are taken to form a rectangle. Cells of field 0 are not joined.
RectMm TVykTable::CellRect(int32_t row, int32_t col, uint32_t* field, bool merged) const {
  uint32_t f = CellField(row, col);
  if (field) *field = f;
  int32_t r1 = row, r2 = row, c1 = col, c2 = col;
  if (merged && f != 0) {
    while (c1 > 0 && CellField(row, c1 - 1) == f) --c1;
    while (c2 + 1 < Col && CellField(row, c2 + 1) == f) ++c2;
    while (r1 > 0 && CellField(r1 - 1, col) == f) --r1;
    while (r2 + 1 < Lin && CellField(r2 + 1, col) == f) ++r2;
  }
  return {ColX[size_t(c1)], HorD[size_t(r1)], ColRight(c2), HorD[size_t(r2) + 1]};
}

int TVykTable::ReadGrid(TBufFil& f, const std::string& blockName) {
  // The fields the cells name are charged cell by cell and made once, also
  // when a cell stops the reading: the table then holds what it would after
  // growing cell by cell.
  int64_t named = Pole ? Pole->FieldCount() : 0;
  const int r = ReadCells(f, blockName, named);
  if (Pole) Pole->MakeFields(named);
  return r;
}

// Reads Lin rows of Col numbers, commas within a row and blanks between rows. Cells are stored as
// they are read, so an error leaves the earlier ones in Matx.
int TVykTable::ReadCells(TBufFil& f, const std::string& blockName, int64_t& named) {
  f.SkipBlanks();
  if (Matx.empty() && f.HasData() && f.Peek() != ')') {
    // Data before the block's size is known has nowhere to go.
    SetLibError(Cz("Blok ") + blockName + Cz(" předchází rozměry tabulky !"));
    return 1;
  }
  for (int32_t r = 0; r < Lin; ++r) {
    for (int32_t c = 0; c < Col; ++c) {
      if (c) {
        if (int e = f.Expect(",")) return e;
      }
      // Read as signed so that a negative number is refused here and does not become a huge field
      // number in the unsigned grid.
      int32_t v = 0;
      if (int e = f.GetInt(v)) return e;
      if (v < 0) {
        SetLibError(Cz("Záporné číslo pole ") + std::to_string(v) + Cz(" v bloku ") + blockName + " !");
        return 1;
      }
      Matx[size_t(r) * size_t(Col) + size_t(c)] = uint32_t(v);
      if (Pole && v > 0)
        if (int e = Pole->ChargeFields(v, named, f)) return e;
    }
    // A row must end after its last column. In a table of 2 columns "1,2,3" stops at the second
    // comma instead of running into the next row.
    if (f.HasData() && !TBufFil::IsBlank(static_cast<unsigned char>(f.Peek()))) {
      SetLibError(Cz("chybný znak"));
      return 1;
    }
    f.SkipBlanks();
  }
  return 0;
}

// Reads areas up to '*' and adds them to Obla. Each is eleven numbers: the first and last row, the
// first and last column, three values of the frame's lines and four edges, then optionally a line
// type in quotes.
int TVykTable::ReadAreas(TBufFil& f) {
  f.SkipBlanks();
  while (f.HasData() && f.Peek() != '*') {
    TTabObla a;
    int32_t v[11];
    for (int i = 0; i < 11; ++i) {
      if (i && f.Expect(",")) return 1;
      if (int e = f.GetInt(v[i])) return e;
      // The limits are the widths of the fields the values are cast to below: without them 256
      // would become 0 in a uint8_t.
      int32_t hi = i < 4 ? INT32_MAX : i < 7 ? 255 : 65535;
      if (v[i] < 0 || v[i] > hi) {
        f.ReportError(Cz("chybný parametr"));
        return 1;
      }
    }
    a.LinOd = v[0], a.LinDo = v[1], a.ColOd = v[2], a.ColDo = v[3];
    a.PocCar = uint8_t(v[4]), a.Sirka = uint8_t(v[5]), a.Mezera = uint8_t(v[6]);
    a.Horni = uint16_t(v[7]), a.Leva = uint16_t(v[8]), a.Prava = uint16_t(v[9]), a.Dolni = uint16_t(v[10]);
    // Rows and columns count from 0 and the last ones belong to the area, so LinDo equal to Lin is
    // already outside.
    if (a.LinOd > a.LinDo || a.ColOd > a.ColDo || a.LinDo >= Lin || a.ColDo >= Col) {
      // An area must lie in the grid it frames.
      f.ReportError(Cz("oblast mimo tabulku"));
      return 1;
    }
    if (f.HasData() && f.Peek() == ',') {
      f.GetChar();
      if (int e = f.GetString(a.Typ, 21)) return e;
      if (f.HasData() && f.Peek() == ',') return f.ReportError(Cz("nadbytečná položka za typem čáry oblasti"));
    }
    Obla.push_back(a);
    f.SkipBlanks();
  }
  if (f.HasData()) f.GetChar();
  f.SkipBlanks();
  return 0;
}

// Drops the lines and sets each field's margins back to half a table line; widths are in
// hundredths of a millimetre, so 20 gives 0.1 mm. This also undoes the margins AddAreaFrames
// raised, so area frames have to be added afterwards.
void TVykTable::ResetLines() {
  if (Cary) Cary->Clear();
  if (Pole) {
    float m = 0.005f * float(uint8_t(LinWi));
    for (auto& fi : Pole->fields) fi.OkrajL = fi.OkrajP = fi.OkrajH = fi.OkrajD = m;
  }
}

void TVykTable::BuildLines() {
  if (!Cary || Matx.empty()) return;
  // The outer frame is left to the table that owns the lines; one that borrows them adds its inner
  // lines and area frames.
  if (OwnsPole) {
    Cary->painter = Painter;
    Cary->defaultWidth = uint8_t(LinWi);
    Cary->defaultType = LinTy.substr(0, 20);
    Cary->Append('H', XOrg, HorD.front(), XLen, 0, "");
    Cary->Append('H', XOrg, HorD.back(), XLen, 0, "");
    Cary->Append('V', XOrg, HorD.front(), HorD.back() - HorD.front(), 0, "");
    Cary->Append('V', XOrg + XLen, HorD.front(), HorD.back() - HorD.front(), 0, "");
  }
  AddInnerLines();
}

// A border stands where two neighbouring cells differ in their field, so merged cells, and
// neighbouring cells without a field, have none between them. The loops start at 1 because the
// outer edges are not inner lines.
void TVykTable::AddInnerLines() {
  if (!Cary || Matx.empty()) return;
  CaryMergeScope merging(Cary);
  uint8_t w = uint8_t(LinWi);
  // A line between two cells of different fields; runs of such borders merge.
  for (int32_t r = 1; r < Lin; ++r)
    for (int32_t c = 0; c < Col; ++c)
      if (CellField(r - 1, c) != CellField(r, c))
        Cary->Add(0, 'H', ColX[size_t(c)], HorD[size_t(r)], ColRight(c) - ColX[size_t(c)], w, LinTy);
  for (int32_t c = 1; c < Col; ++c)
    for (int32_t r = 0; r < Lin; ++r)
      if (CellField(r, c - 1) != CellField(r, c))
        Cary->Add(0, 'V', ColX[size_t(c)], HorD[size_t(r)], HorD[size_t(r) + 1] - HorD[size_t(r)], w, LinTy);
  // Area frames come after the plain borders, as they take the place of the lines they cover, and
  // still within the merge scope.
  AddAreaFrames();
}

// Draws each area's chosen edges and widens the margins of the fields along them, so that texts
// keep clear of the frame.
void TVykTable::AddAreaFrames() {
  if (!Cary || Matx.empty()) return;
  // Margins are only raised: where areas meet at a field, the widest need stays, whatever their
  // order in Obla.
  auto atLeast = [&](uint32_t f, float TPoleItem::*m, float v) {
    if (Pole && f != 0 && int32_t(f) <= Pole->FieldCount()) {
      float& x = Pole->Field(int32_t(f)).*m;
      x = std::max(x, v);
    }
  };
  for (const TTabObla& a : Obla) {
    if (a.LinDo >= Lin || a.ColDo >= Col) continue;
    // Here lw is the line width and sp the spacing in millimetres. Sirka 20, Mezera 50 and PocCar
    // 2 give an inset of 0.1 + 2 * 0.5 = 1.1.
    const float lw = a.Sirka * 0.01f, sp = a.Mezera * 0.01f, inset = lw / 2 + a.PocCar * sp;
    // Without a count or a width of its own the frame takes the table's
    // line: an edge of width 0 would only erase the lines it covers.
    const uint8_t width = a.PocCar && a.Sirka ? a.Sirka : uint8_t(LinWi);
    const std::string& type = a.PocCar ? a.Typ : LinTy;
    const float left = ColX[size_t(a.ColOd)], right = ColRight(a.ColDo);
    const float top = HorD[size_t(a.LinOd)], bottom = HorD[size_t(a.LinDo) + 1];
    // The further lines follow only a frame of a width of its own.
    const int extra = a.PocCar > 1 && a.Sirka != 0 ? a.PocCar - 1 : 0;
    if (a.Horni || a.Dolni) {
      for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !a.Horni : !a.Dolni) continue;
        // Side 0 is the top and side 1 the bottom; dir points into the area, where the further
        // lines go.
        const float y = side == 0 ? top : bottom, dir = side == 0 ? 1.0f : -1.0f;
        Cary->Add(0, 'H', left, y, right - left, width, type);
        for (int k = 1; k <= extra; ++k) {
          // A further line is shortened at a corner only if the edge there is drawn, so that
          // nested frames meet: left 10, right 60 and spacing 0.5 give 10.5 to 59.5 for the first
          // one. Without a left edge it starts at 10.
          float x1 = left + (a.Leva ? sp * k : 0), x2 = right - (a.Prava ? sp * k : 0);
          Cary->Append('H', x1, y + dir * sp * k, x2 - x1, width, type);
        }
        // Cells inside the area keep clear of all the frame's lines; the neighbours across the
        // edge see just the outer half of the first line.
        for (int32_t c = a.ColOd; c <= a.ColDo; ++c) {
          if (side == 0) {
            if (a.LinOd > 0) atLeast(CellField(a.LinOd - 1, c), &TPoleItem::OkrajD, lw / 2);
            atLeast(CellField(a.LinOd, c), &TPoleItem::OkrajH, inset);
          } else {
            atLeast(CellField(a.LinDo, c), &TPoleItem::OkrajD, inset);
            if (a.LinDo + 1 < Lin) atLeast(CellField(a.LinDo + 1, c), &TPoleItem::OkrajH, lw / 2);
          }
        }
      }
    }
    // The same for the left and right edges, with rows and columns exchanged.
    for (int side = 0; side < 2; ++side) {
      if (side == 0 ? !a.Leva : !a.Prava) continue;
      const float x = side == 0 ? left : right, dir = side == 0 ? 1.0f : -1.0f;
      Cary->Add(0, 'V', x, top, bottom - top, width, type);
      for (int k = 1; k <= extra; ++k) {
        float y1 = top + (a.Horni ? sp * k : 0), y2 = bottom - (a.Dolni ? sp * k : 0);
        Cary->Append('V', x + dir * sp * k, y1, y2 - y1, width, type);
      }
      for (int32_t r = a.LinOd; r <= a.LinDo; ++r) {
        if (side == 0) {
          if (a.ColOd > 0) atLeast(CellField(r, a.ColOd - 1), &TPoleItem::OkrajP, lw / 2);
          atLeast(CellField(r, a.ColOd), &TPoleItem::OkrajL, inset);
        } else {
          atLeast(CellField(r, a.ColDo), &TPoleItem::OkrajP, inset);
          if (a.ColDo + 1 < Col) atLeast(CellField(r, a.ColDo + 1), &TPoleItem::OkrajL, lw / 2);
        }
      }
    }
  }
}

void TVykTable::EraseLinesIn(float left, float top, float right, float bottom) {
  EraseLinesIn(std::vector<RectMm>{{left, top, right, bottom}});
}

void TVykTable::EraseLinesIn(const std::vector<RectMm>& rects) {
  if (!Cary || rects.empty()) return;
  // A line whose place lies inside a rectangle loses its part across the
  // cells; the parts outside stay. Along the line the cut reaches the cells'
  // own edges (each rectangle is its cells shrunk by 1 mm, which keeps the
  // frame lines across its edges). Each line meets only the rectangles across
  // its place, found by a sweep over the places in order: copying the list
  // once per rectangle made the merges of a long legend quadratic.
  std::vector<TVykCary::Entry>& lines = Cary->entries;
  // Cuts are gathered per line first and applied after both sweeps, so the indices into lines hold
  // meanwhile.
  std::vector<std::vector<std::pair<float, float>>> cuts(lines.size());
  // Horizontal lines are swept by their y, vertical ones by their x; the lambdas below choose the
  // coordinate.
  for (const bool h : {true, false}) {
    std::vector<size_t> order;
    for (size_t i = 0; i < lines.size(); ++i)
      if ((lines[i].kind == 'H') == h) order.push_back(i);
    auto cross = [&](size_t i) { return h ? lines[i].y : lines[i].x; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cross(a) < cross(b); });
    auto lo = [&](size_t r) { return h ? rects[r].top : rects[r].left; };
    auto hi = [&](size_t r) { return h ? rects[r].bottom : rects[r].right; };
    std::vector<size_t> byLow;
    // A rectangle turned inside out by the shrinking, as from a row 1.5 mm high, has no place a
    // line could lie in.
    for (size_t r = 0; r < rects.size(); ++r)
      if (lo(r) <= hi(r)) byLow.push_back(r);
    std::sort(byLow.begin(), byLow.end(), [&](size_t a, size_t b) { return lo(a) < lo(b); });
    // The rectangles across the sweep's place, the one that ends first on top.
    std::vector<size_t> active;
    // The standard heap keeps the greatest on top, so the comparison is reversed: the front is the
    // rectangle with the lowest end, and removal can stop at the first that still reaches the
    // sweep's place.
    auto endsLater = [&](size_t a, size_t b) { return hi(a) > hi(b); };
    size_t next = 0;
    for (size_t i : order) {
      const float at = cross(i);
      while (next < byLow.size() && lo(byLow[next]) <= at) {
        active.push_back(byLow[next++]);
        std::push_heap(active.begin(), active.end(), endsLater);
      }
      while (!active.empty() && hi(active.front()) < at) {
        std::pop_heap(active.begin(), active.end(), endsLater);
        active.pop_back();
      }
      const float a = h ? lines[i].x : lines[i].y, b = a + lines[i].length;
      for (size_t r : active) {
        // Adds back the 1 mm the cells were shrunk by, along the line only.
        const float from = (h ? rects[r].left : rects[r].top) - 1.0f, to = (h ? rects[r].right : rects[r].bottom) + 1.0f;
        if (b <= from || a >= to) continue;
        cuts[i].push_back({from, to});
      }
    }
  }
  std::vector<TVykCary::Entry> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const TVykCary::Entry& l = lines[i];
    if (cuts[i].empty()) {
      out.push_back(l);
      continue;
    }
    const bool h = l.kind == 'H';
    // The heap gives the cuts in no useful order, and the walk below needs them by their start.
    std::sort(cuts[i].begin(), cuts[i].end());
    const float a = h ? l.x : l.y, b = a + l.length;
    // The point up to which the line is dealt with. A line from 10 to 110 with cuts 30 to 50 and
    // 40 to 70 leaves 10 to 30 and 70 to 110; one that is covered whole leaves nothing.
    float at = a;
    for (const auto& [from, to] : cuts[i]) {
      if (at < from && at < b) {
        TVykCary::Entry e = l;
        (h ? e.x : e.y) = at;
        e.length = std::min(from, b) - at;
        out.push_back(e);
      }
      // A cut lying inside an earlier one must not move the point back: after 20 to 80, a cut 30
      // to 40 leaves it at 80.
      at = std::max(at, to);
    }
    if (at < b) {
      TVykCary::Entry e = l;
      (h ? e.x : e.y) = at;
      e.length = b - at;
      out.push_back(e);
    }
  }
  lines = std::move(out);
}

void TVykTable::RemoveColumnWidth(int32_t column) {
  if (column < 0 || size_t(column) >= RelS.size()) return;
  RelS.erase(RelS.begin() + column);
  // The remaining shares no longer add up to 1: 0.2, 0.3, 0.5 without the middle one make 0.7.
  NormaliseRelS();
}

void TVykTable::DeleteColumn(int32_t column) {
  if (column < 0 || column >= Col || DeleteCol(column) != 0) return;
  // The width is taken while the share and XLen are still the old ones. With XLen 100 and shares
  // 0.2, 0.3, 0.5, dropping column 1 takes off 30, and the others stay 20 and 50 mm wide in a
  // table of 70.
  const float w = column < int32_t(RelS.size()) ? RelS[size_t(column)] * XLen : 0;
  RemoveColumnWidth(column);
  XLen -= w;
  AdjustObla(3, column);
  Recompute();
}

// The other columns keep their widths in millimetres and the table grows or shrinks: widths 20,
// 30, 50 with column 1 set to 50 make XLen 120. All shares are then computed anew, as they relate
// to the total.
void TVykTable::SetColumnWidth(int32_t column, float width) {
  if (column < 0 || column >= Col || size_t(column) >= RelS.size()) return;
  std::vector<float> mm(RelS.size());
  for (size_t i = 0; i < RelS.size(); ++i) mm[i] = RelS[i] * XLen;
  mm[size_t(column)] = width;
  float total = 0;
  for (float v : mm) total += v;
  XLen = total;
  // Columns of no width in all keep equal shares.
  for (size_t i = 0; i < RelS.size(); ++i) RelS[i] = total != 0 ? mm[i] / total : 1.0f / float(RelS.size());
  Recompute();
}

// Joins the ranges a to b and c to d, ends included, cut to the grid: 0 to 1 and 3 to 9 with a
// limit of 5 give 0, 1, 3, 4. A range whose end precedes its start adds nothing; overlapping
// ranges repeat indices.
std::vector<int32_t> TVykTable::CopiedIndices(int32_t a, int32_t b, int32_t c, int32_t d, int32_t limit) {
  std::vector<int32_t> out;
  for (int32_t i = std::max(a, 0); i <= b && i < limit; ++i) out.push_back(i);
  for (int32_t i = std::max(c, 0); i <= d && i < limit; ++i) out.push_back(i);
  return out;
}

// Fills t with the rows a to b and c to d and the columns e to f and g to h. t shares this table's
// Pole and draws into the caller's lines, so both must outlive its use.
void TVykTable::CopyRange(TVykTable& t, TVykCary* lines, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                          int32_t f, int32_t g, int32_t h) const {
  const std::vector<int32_t> rows = CopiedIndices(a, b, c, d, Lin), cols = CopiedIndices(e, f, g, h, Col);
  // Must run before OwnsPole is cleared: a Pole and Cary that t owned are freed here, and would be
  // lost once the borrowed pointers replace them.
  t.Clear();
  t.Pole = Pole;
  t.OwnsPole = 0;
  t.Cary = lines;
  t.Painter = Painter;
  t.LinWi = LinWi;
  t.LinTy = LinTy;
  t.Styl = Styl;
  t.Lin = int32_t(rows.size());
  t.Col = int32_t(cols.size());
  t.LinHei = LinHei;
  t.Matx.clear();
  // The copy keeps the field numbers, so its cells show the same fields as this table's.
  for (int32_t r : rows)
    for (int32_t k : cols) t.Matx.push_back(CellField(r, k));
  float width = 0;
  std::vector<float> mm;
  for (int32_t k : cols) {
    mm.push_back(ColRight(k) - ColX[size_t(k)]);
    width += mm.back();
  }
  t.XLen = width;
  t.RelS.clear();
  for (float w : mm) t.RelS.push_back(width > 0 ? w / width : 0);
  // Row heights are carried over and stacked from t's own origin: heights 5 and 8 with YOrg 20
  // give 20, 25, 33.
  t.HorD.assign(1, t.YOrg);
  for (int32_t r : rows) t.HorD.push_back(t.HorD.back() + HorD[size_t(r) + 1] - HorD[size_t(r)]);
  t.YLen = t.HorD.back() - t.HorD.front();
  // Cleared after YLen is taken from it; an empty HorD makes Recompute return at once.
  if (rows.empty()) t.HorD.clear();
  t.ColX.assign(cols.size(), t.XOrg);
  // An area keeps the first unbroken run of the copied rows and columns
  // that it covers; one that covers none of them is left out.
  auto firstRun = [](const std::vector<int32_t>& picked, int32_t from, int32_t to, int32_t& first, int32_t& last) {
    first = last = -1;
    for (size_t i = 0; i < picked.size(); ++i) {
      const bool in = picked[i] >= from && picked[i] <= to;
      if (in && first < 0) first = last = int32_t(i);
      else if (in && last == int32_t(i) - 1) last = int32_t(i);
      else if (first >= 0) break;
    }
    return first >= 0;
  };
  t.Obla.clear();
  for (const TTabObla& a : Obla) {
    // Starts as a copy so that line count, widths, edges and type carry over; only the four bounds
    // are replaced.
    TTabObla n = a;
    if (firstRun(rows, a.LinOd, a.LinDo, n.LinOd, n.LinDo) && firstRun(cols, a.ColOd, a.ColDo, n.ColOd, n.ColDo))
      t.Obla.push_back(n);
  }
  t.GeometryChanged();
}

// Counts the lines the cell's text takes in the width of its merged rectangle. A null text means
// the text the field displays, while an empty one is measured as it is. Without a painter, a Pole
// or a valid cell the result is 0.
int TVykTable::MeasureCellText(int32_t row, int32_t col, const char* text, const std::string& mutation,
                               bool fallback) const {
  if (!Painter || !Pole || !InGrid(row, col)) return 0;
  uint32_t f = CellField(row, col);
  std::string t;
  if (text) t = text;
  else if (f) Pole->DisplayText(t, 5001, int32_t(f), mutation, fallback);
  RectMm r = CellRect(row, col, nullptr, true);
  // A field's own style is for this cell alone: the cells measured after it
  // count their lines in the font selected before.
  const int32_t oldFont = Painter->currentFont, oldStyle = Painter->currentStyle;
  const bool ownStyle = f && !Pole->Field(int32_t(f)).Styl().empty();
  if (ownStyle) Painter->SelectStyle(Pole->Field(int32_t(f)).Styl());
  // The closing zero is put into the buffer but left out of the length passed on.
  t.push_back('\0');
  float lines = Painter->CountLines(t.data(), int32_t(t.size() - 1), r.right - r.left - 0.4f);
  if (ownStyle) {
    if (Painter->FontByIndex(oldFont) < 0) Painter->currentFont = oldFont;
    Painter->currentStyle = oldStyle;
  }
  return int(lines);
}

// Marks fields and their notes for the strip from x1 to x2. Fields wholly inside it take the mode;
// in mode 1 a field crossing x1 takes 2 instead. With x1 100 and x2 200 in mode 1, a field from
// 110 to 150 gets Placement 1 and one from 80 to 120 gets 2.
void TVykTable::MarkPartSplit(float x1, float x2, int mode) {
  if (mode < 1 || mode > 3) FatalError(674);
  // Column places are sums of rounded floats, so an edge meant to lie on x1 may miss it by a hair
  // and must not count as crossing.
  constexpr float eps = 0.001f;
  ForEachField([&](int32_t r, int32_t c, uint32_t f) {
    TPoleItem& fi = Pole->Field(int32_t(f));
    const RectMm rc = CellRect(r, c, nullptr, true);
    // Measured inside the margins: a cell may reach over x1 while the space for its text does not.
    const float left = rc.left + fi.OkrajL, right = rc.right - fi.OkrajP;
    const bool straddles = left < x1 - eps && x1 + eps < right;
    const bool handled = (straddles && mode == 1) || (left >= x1 - eps && right <= x2 + eps);
    if (!handled) return;
    const int m = straddles && mode == 1 ? 2 : mode;
    // Mode 3 leaves the field's Placement as it was and changes notes alone.
    if (m != 3) fi.Placement = uint8_t(m);
    for (uint32_t k : fi.Pozn) {
      // Note numbers start at 1; a number without a note is passed over.
      if (k == 0 || k > uint32_t(Pole->NoteCount())) continue;
      TPoznItem& n = Pole->Note(int32_t(k));
      // Kinds only go up: mode 1 does not lower a note already at 2, and mode 3 lifts 1 to 2 but
      // leaves a note at 0 unmarked.
      if (m == 1 && n.Kind == 0) n.Kind = 1;
      else if (m == 2) n.Kind = 2;
      else if (m == 3 && n.Kind == 1) n.Kind = 2;
    }
  });
}

}  // namespace qvo::formlib
