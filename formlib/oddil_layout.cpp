// Layout of a classic section in its own millimetre space, its frame lines,
// its scale, the break into two columns and its drawing.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <QPainter>

#include "formlib/deklar.h"
#include "formlib/oddil.h"
#include "formlib/readbudget.h"
#include "formlib/vodil.h"

namespace qvo::formlib {

namespace {
// A text drawn in a box of width W breaks its lines at 0.99 W: the box that
// holds a measured width unbroken.
float DrawWidth(float measured) { return std::max(measured + 0.2f, measured / 0.99f + 0.2f); }

float LineHeightOf(TVykKresli* p) {
  if (!p || p->currentFont < 0 || size_t(p->currentFont) >= p->fonts.size()) return 0;
  return p->fonts[size_t(p->currentFont)].lineHeight;
}
}  // namespace

void TVykOddil::Measure(const std::string& text, float& w, float& h) {
  w = h = 0;
  if (!Painter || text.empty()) return;
  std::string t = text;
  t.push_back('\0');
  Painter->MeasureText(w, h, t.data(), int32_t(t.size() - 1));
}

void TVykOddil::LayOutTitle(float x, float y) {
  TSectionTitle& t = TitleLayout;
  if (PotlNadpis) {
    TitleHeight = 0;
    return;
  }
  float W = SirOdd, H = 0;
  if (!NadPres && PotlZahl == 0 && LegSlo > 0 && LegRad > 0) {
    W = float(LegSlo) * SirOdd * 0.01f;
    H = HBlok.HorD.empty() ? 0 : HBlok.HorD.back() - HBlok.HorD.front();
  }
  std::string ident = Ident;
  if (const TMutace* m = SelectedMutation()) ident += m->Ident;
  float L1 = 0, L2 = 0;
  if (Painter) {
    Painter->SelectStyle(StyleOr(IdStyl));
    L1 = LineHeightOf(Painter);
  }
  Measure(ident, t.IdentW, t.IdentH);
  if (Painter) Painter->SelectStyle(StyleOr(PiStyl));
  Measure(TextId, t.TextW, t.TextH);
  t.BoxW = std::max(15.0f, std::max(1.5f * t.IdentW, t.TextW + 2.0f));
  t.BoxH = 1.5f * t.IdentH + (t.TextH != 0 ? t.TextH + 1.0f : 0.0f);
  t.OriginX = x, t.OriginY = y;
  t.IdentX = x + (t.BoxW - t.IdentW) * 0.5f;
  t.IdentY = y + 0.3f * L1;
  t.TextX = x + (t.BoxW - t.TextW) * 0.5f;
  t.TextY = y + 1.5f * L1;
  if (Painter) {
    Painter->SelectStyle(StyleOr(TiStyl));
    L2 = LineHeightOf(Painter);
  }
  t.NameX = x + t.BoxW + 2.0f;
  t.NameY = y;
  t.NameW = W - 2.0f - t.BoxW;
  t.NameH = 0;
  if (Painter && !Nazev.empty() && t.NameW > 0) {
    std::string n = Nazev;
    n.push_back('\0');
    t.NameH = Painter->CountLines(n.data(), int32_t(n.size() - 1), t.NameW) * L2;
  }
  t.Code = RokVzn.size() < 4 ? RokVzn + Ident : RokVzn;
  if (t.Code.size() > 15) t.Code.resize(15);
  if (Painter) Painter->SelectStyle(HlStyl);
  Measure(t.Code, t.CodeW, t.CodeH);
  t.CodeX = x + W - 2.0f - t.CodeW;
  t.CodeY = H == 0 ? std::max(y + t.BoxH, t.NameY + t.NameH) : y + H - 1.0f - t.CodeH;
  TitleHeight = H == 0 ? std::max(t.BoxH, t.NameH) + 5.0f : 0.0f;
}

void TVykOddil::LayOut(float x, float y, int flags) {
  if (Predecessor) y += Predecessor->YLen + 10.0f;
  ColumnCount = Slpcu + Predsl + 1;
  LayOutTitle(x, y);
  const float lw = float(LegSlo) * SirOdd * 0.01f;
  auto height = [](const TVykTable& t) { return t.HorD.empty() ? 0.0f : t.HorD.back() - t.HorD.front(); };
  HBlok.XOrg = x + lw;
  HBlok.YOrg = y + TitleHeight;
  HBlok.XLen = SirOdd - lw;
  HBlok.YLen = PotlZahl == 0 && LegRad != 0 ? height(HBlok) : 0.0f;
  HBlok.GeometryChanged();
  const float upper = HBlok.YLen;
  Hlava.XOrg = x + lw;
  Hlava.YOrg = y + TitleHeight + upper;
  Hlava.XLen = SirOdd - lw;
  Hlava.YLen = height(Hlava);
  Hlava.NumRow = 1;
  Hlava.NumCol = Predsl + 1;
  Hlava.GeometryChanged();
  if ((flags & 1) && !Hlava.Matx.empty() && Fields) {
    for (int32_t c = 0; c < ColumnCount; ++c) {
      std::string label = c <= Predsl ? std::string(1, char('a' + c % 26)) : std::to_string(c - Predsl);
      Hlava.SetCellText(0, c, label);
    }
  }
  if ((flags & 2) && !Hlava.Matx.empty() && Fields) {
    int digits = std::max(2, DigitCount(Radku));
    for (int32_t r = 1; r <= Radku; ++r) {
      std::string n = std::to_string(r);
      Hlava.SetCellText(r, Predsl, std::string(size_t(std::max(0, digits - int(n.size()))), '0') + n);
    }
  }
  LBlok.XOrg = x;
  LBlok.YOrg = y + TitleHeight + upper;
  LBlok.XLen = lw;
  LBlok.YLen = height(LBlok);
  LBlok.GeometryChanged();
  float lbBottom = LBlok.HorD.empty() ? LBlok.YOrg : LBlok.HorD.back();
  if (PotlZahl == 0 && LegRad != 0 && !HBlok.HorD.empty())
    BodyHeight = lbBottom - HBlok.HorD.front() + TitleHeight;
  else BodyHeight = lbBottom + TitleHeight;
  VyskaZobr = ContentsHeight();
}

float TVykOddil::ContentsHeight() {
  float yb = ContentBottom();
  float before = yb;
  int32_t count = 0;
  FieldNotes(yb, true, 10000.0f, 0, 10000, count, 0);
  if (yb == before) yb = Hlava.YOrg + Hlava.YLen + 5.0f;
  return yb;
}

void TVykOddil::Relayout() {
  ScaleX = SirOdd != 0 ? XLen / SirOdd : 0;
  ScaleY = VyskaZobr != 0 ? YLen / VyskaZobr : 0;
  LayOut(0, 0, 0);
}

void TVykOddil::GeometryChanged() {
  float natural = ZlomDoSloupcu ? 2 * SirOdd + 5.0f : SirOdd;
  ScaleX = natural != 0 ? XLen / natural : 1.0f;
  // A height of 0 (not stored, or not laid out yet) gives no scale to
  // divide by: the laid-out height is used instead.
  float h = Extension ? SplitOffset : ZlomDoSloupcu ? float(TotalHeight) : VyskaZobr;
  if (h == 0 && !Extension) {
    LayOut(0, 0, 0);
    h = VyskaZobr;
  }
  ScaleY = h != 0 ? YLen / h : 1.0f;
}

float TVykOddil::ContentBottom() const {
  float lh = 0;
  if (Painter) {
    Painter->SelectStyle(HlStyl);
    lh = LineHeightOf(Painter);
  }
  return Hlava.YOrg + Hlava.YLen + lh * 0.5f;
}

void TVykOddil::FieldNotes(float& y, bool measureOnly, float room, int32_t first, int32_t last, int32_t& count,
                           int part) {
  count = 0;
  if (!Fields || !Painter) return;
  Fields->ClearMarks(0);
  std::string before = Painter->currentStyle >= 0 && size_t(Painter->currentStyle) < Painter->styles.size()
                           ? Painter->styles[size_t(Painter->currentStyle)].NAME
                           : std::string();
  Painter->SelectStyle(StyleOr(PoStyl));
  float width = ZlomDoSloupcu ? 2 * SirOdd + 5.0f : SirOdd;
  if (part != 0 && Extension && Extension->XLen > 0 && LastColumn < 32000) width = Extension->XLen;
  const TMutace* m = SelectedMutation();
  Fields->DrawNoteList(y, width, measureOnly, room, first, last, count, MutOdd, m ? m->VysvPZdroj != 0 : true,
                       part);
  Painter->SelectStyle(before);
}

void TVykOddil::ExplanationTail(float) {}

void TVykOddil::LeftWidthsFromPositions() {
  if (LBlok.XLen <= 0) return;
  for (int32_t c = 0; c < LBlok.Col; ++c) {
    float right = c + 1 < LBlok.Col ? LBlok.ColX[size_t(c) + 1] : LBlok.XOrg + LBlok.XLen;
    LBlok.RelS[size_t(c)] = (right - LBlok.ColX[size_t(c)]) / LBlok.XLen;
  }
}

void TVykOddil::BuildFrameLines() {
  Lines.painter = Painter;
  Lines.defaultWidth = uint8_t(LinWi);
  Lines.defaultType = LinTy;
  LBlok.LinWi = HBlok.LinWi = Hlava.LinWi = LinWi;
  LBlok.LinTy = HBlok.LinTy = Hlava.LinTy = LinTy;
  LBlok.ResetLines();
  const uint8_t w = uint8_t(LinWi);
  if (PotlZahl == 0 && LegRad > 0) Lines.Append('H', HBlok.XOrg, HBlok.YOrg, HBlok.XLen, w, LinTy);
  if (LegSlo > 0) Lines.Append('V', LBlok.XOrg, LBlok.YOrg, LBlok.YLen, w, LinTy);
  Lines.Append('H', LBlok.XOrg, LBlok.YOrg, SirOdd, w, LinTy);
  Lines.Append('H', LBlok.XOrg, LBlok.YOrg + LBlok.YLen, SirOdd, w, LinTy);
  Lines.Append('V', Hlava.XOrg, HBlok.YOrg, HBlok.YLen + Hlava.YLen, w, LinTy);
  Lines.Append('V', SirOdd, HBlok.YOrg, HBlok.YLen + Hlava.YLen, w, LinTy);
  if (LBlok.XLen > 0) LBlok.AddInnerLines();
  if (PotlZahl == 0 && HBlok.YLen > 0) HBlok.AddInnerLines();
  Hlava.AddInnerLines();
  // Merged legend cells lose their inner lines, each pair shrunk by 1 mm
  // (which keeps the frame lines across its edges), all in one pass.
  std::vector<RectMm> erased;
  erased.reserve(erasedLines.size());
  // A block that draws no lines has none to lose: its cells may lie over
  // the grid's (the headings suppressed keep their rows at the grid's top).
  const bool headings = PotlZahl == 0 && HBlok.YLen > 0, legend = LBlok.XLen > 0;
  for (const MergedCells& m : erasedLines) {
    if (m.block == 'H' ? !headings : !legend) continue;
    const TVykTable& b = m.block == 'H' ? static_cast<const TVykTable&>(HBlok) : static_cast<const TVykTable&>(LBlok);
    if (m.row < 0 || m.col < 0 || m.row2 >= b.Lin || m.col2 >= b.Col || size_t(m.row2) + 1 >= b.HorD.size() ||
        size_t(m.col2) >= b.ColX.size() || b.Matx.empty())
      continue;
    const RectMm a = b.CellRect(m.row, m.col, nullptr, false), z = b.CellRect(m.row2, m.col2, nullptr, false);
    erased.push_back({a.left + 1.0f, a.top + 1.0f, z.right - 1.0f, z.bottom - 1.0f});
  }
  Hlava.EraseLinesIn(erased);
}

int TVykOddil::BreakIntoColumns() {
  if (Hlava.HorD.size() < 2) return 0;
  const float half = 0.5f * Hlava.HorD.back();
  float s = Hlava.HorD.back();
  for (size_t r = 1; r < Hlava.HorD.size(); ++r) {
    float p = Hlava.HorD[r];
    if (p > half || half - p < 1.0f) {
      s = p;
      break;
    }
  }
  const float dx = SirOdd + 5.0f;
  std::vector<TVykCary::Entry> added;
  for (auto& e : Lines.entries) {
    if (e.kind == 'H') {
      if (e.y > s + 1e-4f) {
        e.x += dx;
        e.y -= s;
      } else if (std::fabs(e.y - s) <= 1e-4f) {
        TVykCary::Entry c = e;
        c.x += dx;
        c.y = 0;
        added.push_back(c);
      }
    } else if (e.kind == 'V') {
      if (e.y + e.length > s + 1e-4f) {
        if (e.y < s - 1e-4f) {
          TVykCary::Entry c = e;
          c.x += dx;
          c.length = e.y + e.length - s;
          c.y = 0;
          e.length = s - e.y;
          added.push_back(c);
        } else {
          e.x += dx;
          e.y -= s;
        }
      }
    } else
      FatalError(745);
  }
  Lines.entries.insert(Lines.entries.end(), added.begin(), added.end());
  // The fields from the break line on go to the right half.
  LBlok.BreakAt(s);
  HBlok.BreakAt(s);
  Hlava.BreakAt(s);
  XLen = 2 * SirOdd + 5.0f;
  float lh = 0;
  if (Painter) {
    Painter->SelectStyle(HlStyl);
    lh = LineHeightOf(Painter);
  }
  float h = std::max(s, Hlava.HorD.back() - s) + lh * 0.5f;
  HalfHeight = int32_t(h);
  float y = h;
  int32_t count = 0;
  FieldNotes(y, true, 10000.0f, 0, 10000, count, 0);
  YLen = y;
  TotalHeight = int32_t(y);
  SplitOffset = s;
  return 0;
}

// --- Drawing -----------------------------------------------------------------------------------

void TVykOddil::Draw() {
  if (!Painter || !Painter->Device()) return;
  TVykObjekt::Draw();
  TransformState saved;
  // A scale of 0 is one not laid out (a box without a height keeps the
  // section's own).
  float sx = ScaleX != 0 ? ScaleX : 1.0f, sy = ScaleY != 0 ? ScaleY : 1.0f;
  // A section far too wide or too narrow for its box, or a box of negative
  // size, cannot be drawn at a sane scale: the box stays empty.
  if (!Painter->ZoomDrawable(sx, sy)) return;
  // A section narrower than its own title and legends is laid out past its
  // natural width, and its box's zoom would carry that over the neighbours
  // up to the page's edge: what lies beyond the box's sides (a pen's width
  // past them) is cut. A box of no width shows the section's own width.
  // Nothing the section draws is cut by its height: a stored height lower
  // than the laid-out one (the scale is taken from it) carries the notes
  // under the grid below the box, and they are shown there.
  QPainter& dc = *Painter->Device();
  dc.save();
  const float natural = ZlomDoSloupcu ? 2 * SirOdd + 5.0f : SirOdd;
  float w = XLen != 0 ? XLen : natural;
  const float laidOut = ZlomDoSloupcu ? float(TotalHeight) : ContentsHeight();
  const float h = std::max(YLen != 0 ? YLen : VyskaZobr, laidOut * sy);
  // A section whose columns continue elsewhere ends its box at the split,
  // yet its title strip and notes span its whole width: the split itself
  // cuts the grid and the headings.
  if (Extension && LastColumn < 32000) w = std::max(w, natural * sx);
  const float cx = Painter->offsetX + XOrg, cy = Painter->offsetY + YOrg;
  auto dev = [&](float x, float y) {
    return QPointF(Painter->AddOriginX(Painter->MmToDevX(cx + x)), Painter->AddOriginY(Painter->MmToDevY(cy + y)));
  };
  constexpr float kPen = 0.5f;
  dc.setClipRect(QRectF(dev(-kPen, -kPen), dev(w + kPen, h + kPen)).normalized(), Qt::IntersectClip);
  // The device origin is scaled with the drawing: the page origin in mm
  // makes up for it so that natural (0, 0) falls on the object's corner.
  const float ox = -Painter->DevToMmX(Painter->AddOriginX(0)), oy = -Painter->DevToMmY(Painter->AddOriginY(0));
  Painter->BeginTransform(saved, sx, sy, XOrg / sx + ox - ox / sx, YOrg / sy + oy - oy / sy);
  DrawContent();
  Painter->EndTransform(saved);
  dc.restore();
}

void TVykOddil::DrawTitle(const std::string& suffix) {
  if (!Painter) return;
  const TSectionTitle& t = TitleLayout;
  const float ox = Painter->offsetX + Painter->shiftX, oy = Painter->offsetY + Painter->shiftY;
  Painter->DrawFrame(uint8_t(LinWi), LinTy.empty() ? nullptr : LinTy.c_str(), t.OriginX + ox, t.OriginY + oy, t.BoxW,
                     t.BoxH);
  auto box = [&](const std::string& style, std::string text, float x, float y, float w, float h) {
    if (text.empty()) return;
    Painter->SelectStyle(style);
    text.push_back('\0');
    Painter->DrawTextBox(text.data(), int32_t(text.size() - 1), 0, x + ox, y + oy, x + ox + w, y + oy + h + 0.2f, true,
                         0);
  };
  std::string ident = Ident;
  if (const TMutace* m = SelectedMutation()) ident += m->Ident;
  box(StyleOr(IdStyl), ident, t.IdentX, t.IdentY, DrawWidth(t.IdentW), t.IdentH);
  box(StyleOr(PiStyl), TextId, t.TextX, t.TextY, DrawWidth(t.TextW), t.TextH);
  box(StyleOr(TiStyl), Nazev + suffix, t.NameX, t.NameY, t.NameW + 0.2f, std::max(t.NameH, 1.0f));
  box(HlStyl, t.Code, t.CodeX, t.CodeY, DrawWidth(t.CodeW), t.CodeH);
  Painter->SelectStyle(HlStyl);
}

namespace {
// The type letters of characteristics met: B, or another.
void CountType(const TCharPole& ch, bool& b, bool& n) {
  if (ch.Typ.empty()) return;
  (ch.Typ == "B" ? b : n) = true;
}

// The check-box flag of every cell of the main grid (row-major): the
// section's characteristic, the column's, the cell's own; at each level a
// type other than B cancels B.
std::vector<char> CrossOutFlags(const TVykOddil& o) {
  const TVykTable& g = o.Hlava;
  std::vector<char> out(size_t(g.Lin) * size_t(g.Col), 0);
  if (!o.Fields || g.Matx.empty()) return out;
  const TVykPole& fields = *o.Fields;
  auto charOf = [&](int32_t r, int32_t c) -> const TCharPole* {
    const uint32_t f = g.CellField(r, c);
    return f && int32_t(f) <= fields.FieldCount() ? fields.GetCharP(int32_t(f)) : nullptr;
  };
  bool B = false, N = false;
  for (int32_t r = 1; r < g.Lin; ++r)
    for (int32_t c = o.Predsl + 1; c < g.Col; ++c)
      if (const TCharPole* ch = charOf(r, c); ch && ch->PlOdd) CountType(*ch, B, N);
  if (!o.ColumnChars.empty()) CountType(o.ColumnChars[0], B, N);
  if (N) B = false;
  for (int32_t c = std::max(o.Predsl + 1, 0); c < g.Col; ++c) {
    bool Bc = false, Nc = false;
    for (int32_t r = 1; r < g.Lin; ++r)
      if (const TCharPole* ch = charOf(r, c); ch && ch->PlSlp) CountType(*ch, Bc, Nc);
    if (size_t(c - o.Predsl) < o.ColumnChars.size()) CountType(o.ColumnChars[size_t(c - o.Predsl)], Bc, Nc);
    if (Nc) Bc = false;
    for (int32_t r = 1; r < g.Lin; ++r) {
      bool b = false, n = false;
      if (const TCharPole* ch = charOf(r, c); ch && !ch->PlSlp && !ch->PlOdd) CountType(*ch, b, n);
      out[size_t(r) * size_t(g.Col) + size_t(c)] = b || (Bc && !n) || (B && !Nc && !n);
    }
  }
  return out;
}
}  // namespace

bool TVykOddil::CrossOutFlag(int32_t row, int32_t col) const {
  if (!Hlava.InGrid(row, col)) return false;
  return CrossOutFlags(*this)[size_t(row) * size_t(Hlava.Col) + size_t(col)] != 0;
}

void TVykOddil::DrawGridTexts(int pass, int mode) {
  if (!Painter || !Fields || Hlava.Matx.empty()) return;
  std::string current = Painter->currentStyle >= 0 && size_t(Painter->currentStyle) < Painter->styles.size()
                            ? Painter->styles[size_t(Painter->currentStyle)].NAME
                            : std::string();
  const std::string none;
  const CaryMergeScope merging = Hlava.SeparatorMerge();
  // The column designations and the legend columns in the main style.
  for (int32_t r = 0; r < Hlava.Lin; ++r)
    for (int32_t c = 0; c < (r == 0 ? Hlava.Col : std::min(Predsl + 1, Hlava.Col)); ++c)
      Hlava.DrawOneCell(r, c, pass, mode, current, HlStyl, none, MutOdd, true, false, false);
  // The data cells in the data style, as check boxes where their
  // characteristics ask for it. The section's and the columns' share is the
  // same for every cell of a column.
  const std::vector<char> cross = CrossOutFlags(*this);
  for (int32_t r = 1; r < Hlava.Lin; ++r)
    for (int32_t c = Predsl + 1; c < Hlava.Col; ++c)
      Hlava.DrawOneCell(r, c, pass, mode, current, HlStyl, DaStyl, MutOdd, true,
                        cross[size_t(r) * size_t(Hlava.Col) + size_t(c)] != 0, false);
  Painter->SelectStyle(HlStyl);
}

void TVykOddil::DrawContent() {
  // A section cut into parts shows nothing itself: its F objects draw the
  // parts where they stand.
  if (ExtParJsouExt) return;
  if (!Painter) return;
  Painter->SelectStyle(HlStyl);
  if (!PotlNadpis) DrawTitle("");
  if (Fields) {
    Fields->ClearMarks(0);
    Fields->ResetNoteUse();
  }
  // The page parts of the fields (set by a split) choose what is drawn here:
  // 0 this page only, 2 this page and the continuation.
  int32_t counter = 0;
  if (LBlok.XLen > 0) {
    Painter->SelectStyle(LrStyl.empty() ? HlStyl : LrStyl);
    Painter->lineLimit = true;
    LBlok.DrawCells(counter, 0, 2, MutOdd, true);
    Painter->lineLimit = false;
    Painter->SelectStyle(HlStyl);
  }
  if (HBlok.YLen > 0) {
    Painter->SelectStyle(LsStyl.empty() ? HlStyl : LsStyl);
    // Headings over columns that continue in a column split end at the split.
    if (LastColumn < 32000) HBlok.DrawCellsClipped(counter, 0, 2, MutOdd, true, 0, -1, SplitX, -1);
    else HBlok.DrawCells(counter, 0, 2, MutOdd, true);
  }
  Painter->SelectStyle(HlStyl);
  Hlava.ResetMarks(counter);
  Hlava.MeasureBoxes(MaxSirPodbChl, UniSirPodbChl != 0, MaxVysPodbChl, UniVysPodbChl != 0);
  DrawGridTexts(0, 2);
  if (ZlomDoSloupcu) {
    // The right half: the rows from the break line on, beside the left half.
    const float sx = Painter->shiftX, sy = Painter->shiftY;
    Painter->shiftX = sx + SirOdd + 5.0f;
    Painter->shiftY = sy - SplitOffset;
    if (LBlok.XLen > 0) {
      Painter->SelectStyle(LrStyl.empty() ? HlStyl : LrStyl);
      LBlok.DrawCells(counter, 1, 1, MutOdd, true);
    }
    if (HBlok.YLen > 0) {
      Painter->SelectStyle(LsStyl.empty() ? HlStyl : LsStyl);
      HBlok.DrawCells(counter, 1, 1, MutOdd, true);
    }
    Painter->SelectStyle(HlStyl);
    DrawGridTexts(1, 1);
    Painter->shiftX = sx;
    Painter->shiftY = sy;
  }
  Lines.DrawAll();
  {
    float y = ZlomDoSloupcu ? float(HalfHeight) : ContentBottom();
    int32_t count = 0;
    const bool rowsContinue = Extension && !(LastColumn < 32000);
    FieldNotes(y, false, 10000.0f, 0, rowsContinue ? RowSplitLimit : 10000, count, LastColumn < 32000 ? 1 : 0);
  }
  // The free section in front stands above the title, unscaled.
  if (Predecessor) Predecessor->DrawAllObjects();
  Painter->SelectStyle(HlStyl);
}

// --- Explanations and maintenance ------------------------------------------------------------

int TVykOddil::BuildExplanations() {
  constexpr size_t kLimit = 65510;
  const std::string caption = Cz("Chyba v oddílu ") + Ident + " !";
  const TMutace* m = SelectedMutation();
  std::string text;
  if (m && !m->VysvLok.empty()) {
    text = m->VysvLok;
  } else if (!m || m->VysvOZdroj) {
    const TSectionExplanation* e = nullptr;
    if (VysOdd.empty()) {
      // No explanations and no choice: the section has no text of its own.
      if (!Explanations.empty()) e = &Explanations.front();
    } else {
      // The first of two entries with one identifier, as the free section
      // and the local help take it, so that print and help agree.
      for (const auto& x : Explanations)
        if (x.Ident == VysOdd) {
          e = &x;
          break;
        }
      if (!e) {
        WarnBox(caption, Cz("Oddíl '") + Ident + Cz("' nelze načíst, neboť chybí vysvětlivka '") + VysOdd + "' !");
        return 1;
      }
    }
    if (e) text = e->Text;
  }
  if (!Fields) return 0;
  const bool flag = m && m->VysvPZdroj;
  auto tooMuch = [&] {
    WarnBox(caption, Cz("Příliš velký objem vysvětlivek !"));
    return 1;
  };
  auto add = [&](uint32_t field, bool& any) -> bool {
    if (field == 0 || int32_t(field) > Fields->FieldCount()) return true;
    std::string v;
    Fields->ExplanationFor(v, 5002, int32_t(field), MutOdd, flag);
    if (v.empty()) return true;
    if (text.size() + v.size() + 1 > kLimit) return false;
    text += v;
    text += ' ';
    any = true;
    return true;
  };
  // Every row is walked: a section of many rows placed many times is work
  // the read is charged for.
  if (!TakeSteps(int64_t(std::max(HBlok.Lin, 0)) + std::max(std::min(Radku + 1, Hlava.Lin), 0))) return 1;
  const std::string rowMark = Cz("ř.");
  Fields->ClearMarks(0);
  for (int32_t r = 0; r < HBlok.Lin && !HBlok.Matx.empty(); ++r) {
    bool any = false;
    for (int32_t c = 0; c < HBlok.Col; ++c) {
      uint32_t f = HBlok.CellField(r, c);
      if (f == 0 || int32_t(f) > Fields->FieldCount() || Fields->GetMark(int32_t(f))) continue;
      Fields->SetMark(int32_t(f), 1);
      if (!add(f, any)) return tooMuch();
    }
    if (any) text += "\n";
  }
  for (int32_t r = 0; r <= Radku && r < Hlava.Lin && !Hlava.Matx.empty(); ++r) {
    if (kLimit - std::min(kLimit, text.size()) < 256) return tooMuch();
    size_t mark = text.size();
    uint32_t nf = Hlava.InGrid(r, Predsl) ? Hlava.CellField(r, Predsl) : 0;
    text += rowMark;
    if (nf && int32_t(nf) <= Fields->FieldCount()) text += Fields->GetText(int32_t(nf));
    text += ": ";
    bool any = false;
    for (const TVykTable* t : {static_cast<const TVykTable*>(&LBlok), static_cast<const TVykTable*>(&Hlava)}) {
      if (t->Matx.empty() || r >= t->Lin) continue;
      uint32_t prev = 0;
      for (int32_t c = 0; c < t->Col; ++c) {
        uint32_t f = t->CellField(r, c);
        if (c > 0 && f == prev) continue;
        prev = f;
        if (!add(f, any)) return tooMuch();
      }
    }
    if (any) text += "\n";
    else text.resize(mark);
  }
  if (!text.empty()) NoteText = text;
  return 0;
}

int TVykOddil::BuildExplanationList() {
  constexpr size_t kLimit = 655100;
  NoteText.clear();
  std::string out;
  bool cut = false;
  auto add = [&](const std::string& heading, const std::string& text) {
    if (cut) return;
    std::string piece = "\n\n" + heading + " :\n\n" + text;
    if (out.size() + piece.size() > kLimit) {
      cut = true;
      return;
    }
    out += piece;
  };
  for (const auto& e : Explanations) add(Cz("Vysvětlivka '") + e.Ident + "'", e.Text);
  const TMutace* sel = SelectedMutation();
  for (const auto& m : Mutations.items)
    if (!m.VysvLok.empty() && (!sel || sel == &m)) add(Cz("Mutace '") + m.Ident + "'", m.VysvLok);
  if (cut) out += Cz("\nPříliš velký objem vysvětlivek !");
  NoteText = out;
  return 0;
}

int TVykOddil::CompactFields() {
  if (!Fields) return 0;
  Fields->ClearMarks(0);
  TVykTable* blocks[] = {&Hlava, &LBlok, &HBlok};
  for (TVykTable* t : blocks)
    for (uint32_t f : t->Matx)
      if (f != 0 && int32_t(f) <= Fields->FieldCount()) Fields->SetMark(int32_t(f), 1);
  std::vector<uint32_t> map(size_t(Fields->FieldCount()) + 1, 0);
  std::vector<TPoleItem> kept;
  for (int32_t n = 1; n <= Fields->FieldCount(); ++n)
    if (Fields->GetMark(n)) {
      kept.push_back(Fields->Field(n));
      map[size_t(n)] = uint32_t(kept.size());
    }
  for (TVykTable* t : blocks)
    for (uint32_t& f : t->Matx) f = f < map.size() ? map[f] : 0;
  Fields->fields = std::move(kept);
  return 0;
}

int TVykOddil::CreateDefault(bool totalRow) {
  Clear();
  ColumnCount = Slpcu + Predsl + 1;
  Styl = HlStyl;
  if (!NadPres && LegSlo > 0 && LegRad > 0) {
    NewLeftWidth = float(LegSlo) * SirOdd * 0.01f;
    NewUpperHeight = float(LegRad) * VysRad;
  } else {
    NewLeftWidth = NewUpperHeight = 0;
  }
  float lh = 0;
  if (Painter) {
    Painter->SelectStyle(HlStyl);
    lh = LineHeightOf(Painter);
  }
  TitleHeight = NewUpperHeight == 0 ? 1.5f * lh : 0.0f;
  ownFields = std::make_unique<TVykPole>(Painter);
  Fields = ownFields.get();
  for (TVykTable* t : {static_cast<TVykTable*>(&LBlok), static_cast<TVykTable*>(&HBlok),
                       static_cast<TVykTable*>(&Hlava)}) {
    t->TypeLetter = 'T';
    t->Frame = 1;
    t->Painter = Painter;
    t->Pole = Fields;
    t->OwnsPole = 0;
    t->Cary = &Lines;
  }
  const float y = float(LegRad) * VysRad + TitleHeight;
  auto setUp = [&](TVykTable& t, float x, float ty, float w, float h, int32_t cols, int32_t rows,
                   const std::string& style) {
    t.XOrg = x, t.YOrg = ty, t.XLen = w, t.YLen = h;
    t.Col = cols, t.Lin = rows, t.LinHei = VysRad;
    t.Styl = style;
    return t.MakeArrays();
  };
  if (int r = setUp(Hlava, NewLeftWidth, y, SirOdd - NewLeftWidth, float(Radku + 1) * VysRad, ColumnCount,
                    Radku + 1, HlStyl))
    return r;
  Hlava.NumRow = 1;
  Hlava.NumCol = Predsl + 1;
  const int digits = std::max(2, DigitCount(Radku));
  for (int32_t r = 0; r <= Radku; ++r)
    for (int32_t c = 0; c < ColumnCount; ++c) {
      uint32_t f = Fields->NextFieldNumber();
      if (int e = Hlava.SetCellField(r, c, f)) return e;
      std::string text;
      if (r == 0) text = c <= Predsl ? std::string(1, char('a' + c % 26)) : std::to_string(c - Predsl);
      else if (c == Predsl) {
        std::string n = std::to_string(totalRow && r == Radku ? 99 : r);
        text = std::string(size_t(std::max(0, digits - int(n.size()))), '0') + n;
      }
      if (!text.empty()) Fields->SetText(int32_t(f), text);
    }
  if (int r = setUp(LBlok, 0, y, NewLeftWidth, float(Radku + 1) * VysRad, 1, Radku + 1, StyleOr(LrStyl))) return r;
  for (int32_t r = 0; r <= Radku && !LBlok.Matx.empty(); ++r)
    if (int e = LBlok.SetCellField(r, 0, Fields->NextFieldNumber())) return e;
  if (int r = setUp(HBlok, NewLeftWidth, TitleHeight, SirOdd - NewLeftWidth, float(LegRad) * VysRad, ColumnCount,
                    LegRad, StyleOr(LsStyl)))
    return r;
  for (int32_t c = 0; c < ColumnCount && !HBlok.Matx.empty(); ++c) {
    uint32_t f = Fields->NextFieldNumber();
    for (int32_t r = 0; r < LegRad; ++r)
      if (int e = HBlok.SetCellField(r, c, f)) return e;
  }
  ColumnChars.assign(size_t(std::max(Slpcu, 0)) + 1, TCharPole());
  VyskaZobr = Hlava.YOrg + Hlava.YLen;
  LayOut(0, 0, 0);
  return 0;
}

int TVykOddil::InsertColumnChar(int32_t column) {
  if (column < 1 || size_t(column) > ColumnChars.size()) return 0;
  ColumnChars.insert(ColumnChars.begin() + column, TCharPole());
  return 0;
}

int TVykOddil::DeleteColumnChar(int32_t column) {
  if (column < 1 || size_t(column) >= ColumnChars.size()) return 0;
  ColumnChars.erase(ColumnChars.begin() + column);
  return 0;
}

}  // namespace qvo::formlib
