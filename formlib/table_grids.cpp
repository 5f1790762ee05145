// The designer's operations on the grids of a classic section: merging the
// fields of a rectangle, splitting fields along drawn ruling lines, moving
// column edges.
#include <algorithm>
#include <cmath>
#include <map>

#include "formlib/deklar.h"
#include "formlib/table.h"

namespace qvo::formlib {

namespace {
constexpr int32_t kMergedText = 5001;
}

int THlava::MergeTexts(const std::vector<uint32_t>& fields) {
  if (!Pole || fields.empty()) return 0;
  TVykPole& p = *Pole;
  std::string text, vysv, special;
  for (uint32_t f : fields) {
    if (f == 0 || int64_t(f) > p.FieldCount()) continue;
    if (MergeVariants(text, kMergedText, p.GetText(int32_t(f))) ||
        MergeVariants(vysv, kMergedText, p.GetVysv(int32_t(f))) ||
        MergeVariants(special, kMergedText, p.GetSpec(int32_t(f)))) {
      // Joined texts that would not fit are neither cut nor dropped
      // unseen: the designer is told and every field keeps its own.
      ClearLibError();
      ErrorBox(Cz("Text polí nelze spojit !"));
      return 1;
    }
  }
  const int32_t first = int32_t(fields.front());
  if (first == 0 || first > p.FieldCount()) return 0;
  TPoleItem& target = p.Field(first);
  for (size_t i = 1; i < fields.size(); ++i) {
    if (fields[i] == 0 || int64_t(fields[i]) > p.FieldCount()) continue;
    for (uint32_t note : p.Field(int32_t(fields[i])).Pozn) {
      if (note == 0) break;
      uint32_t* slot = std::find(std::begin(target.Pozn), std::end(target.Pozn), note);
      if (slot != std::end(target.Pozn)) continue;
      slot = std::find(std::begin(target.Pozn), std::end(target.Pozn), 0u);
      if (slot != std::end(target.Pozn)) *slot = note;
    }
  }
  p.SetText(first, text);
  p.SetVysv(first, vysv);
  p.SetSpec(first, special);
  return 0;
}

bool THlava::MergeFieldsIn(float x1, float y1, float x2, float y2, bool join) {
  if (Matx.empty() || HorD.empty()) return false;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  std::vector<uint32_t> found;
  ForEachCell([&](float cx1, float cy1, float cx2, float cy2, uint32_t f) {
    if (cx1 < x2 && cx2 > x1 && cy1 < y2 && cy2 > y1 && std::find(found.begin(), found.end(), f) == found.end())
      found.push_back(f);
  });
  if (found.size() < 2) return false;
  if (join) MergeTexts(found);
  for (uint32_t& cell : Matx)
    if (std::find(found.begin() + 1, found.end(), cell) != found.end()) cell = found.front();
  return true;
}

void THlava::MergeRect(float x1, float y1, float x2, float y2, bool join) {
  if (!MergeFieldsIn(x1, y1, x2, y2, join)) return;
  // Columns that separate nothing any more go; their width goes to the
  // column left of them.
  std::vector<int32_t> kept{0};
  for (int32_t c = 1, index = 1; c < Col; ++c) {
    bool same = true;
    for (int32_t r = 0; r < Lin && same; ++r) same = CellField(r, c) == CellField(r, c - 1);
    if (same) {
      AdjustObla(3, index);
      continue;
    }
    kept.push_back(c);
    ++index;
  }
  if (int32_t(kept.size()) != Col) {
    std::vector<uint32_t> cells;
    std::vector<float> edges;
    for (int32_t r = 0; r < Lin; ++r)
      for (int32_t c : kept) cells.push_back(CellField(r, c));
    for (int32_t c : kept) edges.push_back(ColX[size_t(c)]);
    Matx = std::move(cells);
    ColX = std::move(edges);
    Col = int32_t(kept.size());
    RelS.assign(size_t(Col), 0);
    for (int32_t c = 0; c < Col; ++c) RelS[size_t(c)] = XLen != 0 ? ColWidth(c) / XLen : 1.0f / float(Col);
  }
  Recompute();
}

void THBlok::MergeRect(float x1, float y1, float x2, float y2, bool join) {
  if (MergeFieldsIn(x1, y1, x2, y2, join)) Recompute();
}

void TLBlok::RelSFromColX() {
  for (int32_t c = 0; c < Col && size_t(c) < RelS.size() && size_t(c) < ColX.size(); ++c)
    RelS[size_t(c)] = XLen != 0 ? ColWidth(c) / XLen : 1.0f / float(Col);
}

int32_t TLBlok::InsertEdgeAt(float x) {
  const int32_t k = ColAt(x);
  if (k < 0 || x <= ColX[size_t(k)] || x >= ColRight(k)) return -1;
  std::vector<uint32_t> cells;
  for (int32_t r = 0; r < Lin; ++r)
    for (int32_t c = 0; c < Col; ++c) {
      cells.push_back(CellField(r, c));
      if (c == k) cells.push_back(CellField(r, c));
    }
  Matx = std::move(cells);
  ColX.insert(ColX.begin() + k + 1, x);
  RelS.insert(RelS.begin() + k + 1, 0.0f);
  ++Col;
  RelSFromColX();
  return k + 1;
}

namespace {
// The cells of row R from column From on that hold the field of (R, From)
// take its new number (one new number per field over all rows). 0, or
// EnsureFields' code with the row unchanged when the new field cannot be
// made.
int SplitRowFrom(TVykTable& t, int32_t r, int32_t from, std::map<uint32_t, uint32_t>& renumbered) {
  const uint32_t f = t.CellField(r, from);
  auto it = renumbered.find(f);
  if (it == renumbered.end()) {
    const uint32_t g = t.Pole->NextFieldNumber();
    if (int e = t.Pole->EnsureFields(g)) return e;
    it = renumbered.emplace(f, g).first;
  }
  for (int32_t c = from; c < t.Col && t.CellField(r, c) == f; ++c)
    t.Matx[size_t(r) * size_t(t.Col) + size_t(c)] = it->second;
  return 0;
}

// What a split changes of a grid, kept so that a split the field table
// refuses leaves the grid as it was (the reason pending in LibError).
struct GridBefore {
  explicit GridBefore(const TVykTable& t) : col(t.Col), matx(t.Matx), colX(t.ColX), relS(t.RelS) {}
  int Restore(TVykTable& t, int code) {
    t.Col = col;
    t.Matx = std::move(matx);
    t.ColX = std::move(colX);
    t.RelS = std::move(relS);
    return code;
  }
  int32_t col;
  std::vector<uint32_t> matx;
  std::vector<float> colX, relS;
};

// The rows a vertical segment from Y1 to Y2 crosses; First is Lin when it
// crosses none (it ends on the grid's top line or above it, or starts on its
// bottom line or below).
void CrossedRows(const TVykTable& t, float y1, float y2, int32_t& first, int32_t& last) {
  if (y1 > y2) std::swap(y1, y2);
  first = last = t.Lin;
  if (y2 <= t.HorD[0]) return;
  first = 0;
  while (first < t.Lin && t.HorD[size_t(first) + 1] <= y1) ++first;
  last = first;
  while (last + 1 < t.Lin && t.HorD[size_t(last) + 1] < y2) ++last;
}
}  // namespace

int TLBlok::SplitAtX(float x, float tolerance, float y1, float y2) {
  if (!Pole || Matx.empty() || HorD.empty()) return 0;
  int32_t first = 0, last = 0;
  CrossedRows(*this, y1, y2, first, last);
  if (first >= Lin) return 0;
  int32_t edge = -1;
  for (int32_t c = 0; c < Col; ++c)
    if (std::fabs(ColX[size_t(c)] - x) <= tolerance) edge = c;
  GridBefore before(*this);
  std::map<uint32_t, uint32_t> renumbered;
  auto split = [&](int32_t r, int32_t from) { return SplitRowFrom(*this, r, from, renumbered); };
  if (edge >= 0) {
    if (edge == 0 || std::fabs(XOrg + XLen - x) <= tolerance) return 0;
    for (int32_t r = first; r <= last; ++r)
      if (CellField(r, edge - 1) == CellField(r, edge))
        if (int e = split(r, edge)) return before.Restore(*this, e);
    Recompute();
    return 0;
  }
  const int32_t k = InsertEdgeAt(x);
  if (k < 0) return 0;
  for (int32_t r = first; r <= last; ++r)
    if (int e = split(r, k)) return before.Restore(*this, e);
  AdjustObla(1, k);
  Recompute();
  return 0;
}

int TLBlok::SplitAtY(float x1, float y1, float x2, float y2) {
  if (!Pole || Matx.empty() || HorD.empty()) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  GridBefore before(*this);
  for (int32_t b = 1; b < Lin; ++b) {
    if (!(HorD[size_t(b)] > y1 && HorD[size_t(b)] < y2)) continue;
    for (int32_t c = 0; c < Col; ++c) {
      if (!(ColX[size_t(c)] < x2 && ColRight(c) > x1)) continue;
      const uint32_t f = CellField(b - 1, c);
      if (CellField(b, c) != f) continue;
      const uint32_t g = Pole->NextFieldNumber();
      if (int e = Pole->EnsureFields(g)) return before.Restore(*this, e);
      for (int32_t r = b; r < Lin; ++r)
        for (int32_t k = 0; k < Col; ++k)
          if (CellField(r, k) == f) Matx[size_t(r) * size_t(Col) + size_t(k)] = g;
    }
  }
  Recompute();
  return 0;
}

void TLBlok::MoveColEdge(float x, int32_t r1, int32_t r2, int32_t k) {
  if (Matx.empty() || k <= 0 || k >= Col) return;
  r1 = std::max(r1, 0);
  r2 = std::min(r2, Lin - 1);
  bool outside = false;
  for (int32_t r = 0; r < Lin && !outside; ++r)
    outside = (r < r1 || r > r2) && CellField(r, k - 1) != CellField(r, k);
  if (!outside && x > ColX[size_t(k) - 1] && x < ColRight(k)) {
    ColX[size_t(k)] = x;
    RelSFromColX();
    Recompute();
    return;
  }
  auto set = [&](int32_t r, int32_t c, uint32_t f) { Matx[size_t(r) * size_t(Col) + size_t(c)] = f; };
  // An edge that already stands near X takes the cells between.
  int32_t near = -1;
  for (int32_t e = 0; e <= Col; ++e) {
    const float at = e < Col ? ColX[size_t(e)] : XOrg + XLen;
    if (std::fabs(at - x) < 1.0f) near = e;
  }
  if (near == k) return;
  if (near >= 0) {
    for (int32_t r = r1; r <= r2; ++r) {
      if (near > k)
        for (int32_t c = k; c < near; ++c) set(r, c, CellField(r, k - 1));
      else
        for (int32_t c = near; c < k; ++c) set(r, c, CellField(r, k));
    }
  } else {
    const int32_t edge = InsertEdgeAt(x);
    if (edge < 0) return;
    if (edge <= k) ++k;
    // The cells between the new edge and the old one go to the field on
    // the other side of the old edge.
    for (int32_t r = r1; r <= r2; ++r) {
      if (edge < k)
        for (int32_t c = edge; c < k; ++c) set(r, c, CellField(r, k));
      else
        for (int32_t c = k; c < edge; ++c) set(r, c, CellField(r, k - 1));
    }
    AdjustObla(1, edge);
  }
  // The first column equal to its right neighbour in every row goes.
  for (int32_t c = 0; c + 1 < Col; ++c) {
    bool same = true;
    for (int32_t r = 0; r < Lin && same; ++r) same = CellField(r, c) == CellField(r, c + 1);
    if (!same) continue;
    for (int32_t r = Lin - 1; r >= 0; --r) Matx.erase(Matx.begin() + long(r) * Col + c + 1);
    ColX.erase(ColX.begin() + c + 1);
    RelS.erase(RelS.begin() + c + 1);
    --Col;
    RelSFromColX();
    AdjustObla(3, c + 1);
    break;
  }
  Recompute();
}

int THBlok::SplitAtColEdge(float x, float y1, float y2) {
  if (!Pole || Matx.empty() || HorD.empty()) return 0;
  int32_t edge = -1;
  float best = 0;
  for (int32_t c = 1; c < Col; ++c) {
    const float d = std::fabs(ColX[size_t(c)] - x);
    if (d < std::min(ColWidth(c - 1), ColWidth(c)) / 4 && (edge < 0 || d < best)) edge = c, best = d;
  }
  if (edge < 0) return 0;
  int32_t first = 0, last = 0;
  CrossedRows(*this, y1, y2, first, last);
  GridBefore before(*this);
  std::map<uint32_t, uint32_t> renumbered;
  for (int32_t r = first; r <= last && r < Lin; ++r)
    if (CellField(r, edge) == CellField(r, edge - 1))
      if (int e = SplitRowFrom(*this, r, edge, renumbered)) return before.Restore(*this, e);
  Recompute();
  return 0;
}

}  // namespace qvo::formlib
