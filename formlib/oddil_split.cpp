// Page splits of a classic section (rows or columns that continue in an
// extension object) and the parts of a section cut in advance.
#include <algorithm>
#include <cmath>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

namespace {
constexpr float kEps = 1e-4f;

TVykExtenze* PrepareExtension(TVykOddil& o, const TPageFormat& page) {
  if (o.ScaleX != 1.0f || o.ScaleY != 1.0f) {
    o.ScaleX = o.ScaleY = 1.0f;
    o.LayOut(0, 0, 0);
  }
  auto* e = dynamic_cast<TVykExtenze*>(o.Extension);
  if (!e) {
    auto made = std::make_unique<TVykExtenze>(o.XOrg, o.YOrg, o.SirOdd, page.Height, o.Painter, &o);
    e = made.get();
    o.ownExtension = std::move(made);
    o.Extension = e;
  }
  e->Section = &o;
  e->ExtLines = TVykCary(o.Painter, uint8_t(o.LinWi), o.LinTy);
  o.RowSplitLimit = 0;
  return e;
}

// The merged cells of Block whose two cells the part copied go to the part,
// at the part's indices (Rows and Cols: the source index of each of the
// part's rows and columns); a pair the copy parted is left out.
void CarryMergedCells(const TVykOddil& whole, TVykOddil& part, char block, const std::vector<int32_t>& rows,
                      const std::vector<int32_t>& cols) {
  auto at = [](const std::vector<int32_t>& picked, int32_t source) {
    const auto it = std::find(picked.begin(), picked.end(), source);
    return it == picked.end() ? -1 : int32_t(it - picked.begin());
  };
  for (const TVykOddil::MergedCells& m : whole.erasedLines) {
    if (m.block != block) continue;
    const int32_t r = at(rows, m.row), r2 = at(rows, m.row2), c = at(cols, m.col), c2 = at(cols, m.col2);
    if (r < 0 || r2 < 0 || c < 0 || c2 < 0 || r2 - r != m.row2 - m.row || c2 - c != m.col2 - m.col) continue;
    part.erasedLines.push_back({block, r, c, r2, c2});
  }
}

}  // namespace

int TVykOddil::SplitAtPage(const TPageFormat& page, bool includeHeadings, bool byColumns) {
  if (byColumns) return SplitColumnsAtPage(page);
  TVykExtenze* e = PrepareExtension(*this, page);
  e->VertRez = 0;
  e->VcetneHB = includeHeadings;
  const TPageFormat& own = PageFormat ? *PageFormat : page;
  const float room = own.Height - own.LoMrg - YOrg;
  const auto& P = Hlava.HorD;
  const int32_t R = Hlava.Lin;
  int32_t r = -1;
  for (int32_t i = 1; i <= R && size_t(i) < P.size(); ++i)
    if (P[size_t(i)] > room) {
      r = i;
      break;
    }
  if (r < 0) {
    float y = ContentBottom();
    int32_t count = 0;
    FieldNotes(y, true, room - y, 0, 10000, count, 0);
    RowSplitLimit = count;
    YLen = SplitOffset = y;
    e->SplitOffset = y;
    float rest = 0;
    FieldNotes(rest, true, 10000.0f, RowSplitLimit, 10000, count, 0);
    e->YLen = rest;
    return 0;
  }
  LastRow = r - 1;
  const float s = P[size_t(r - 1)];
  float h = 0;
  std::vector<TVykCary::Entry> added;
  if (includeHeadings && P.size() > 1) {
    // The title, the heading block and the column-number row repeat as they
    // stand in the section, from the continuation's top: the rows continue
    // below the last of them, whether the title takes the corner or a strip
    // of its own. A free section in front stays on the section's page, so
    // the headings move up by its height.
    const float top = HBlok.YOrg - TitleHeight;
    h = P[1] - top;
    const float p1 = P[1];
    for (const auto& l : Lines.entries) {
      if (l.kind == 'H' && l.y <= p1 + kEps) {
        TVykCary::Entry c = l;
        c.y = l.y - top;
        e->ExtLines.entries.push_back(c);
      }
      if (l.kind == 'V' && l.y < p1 - kEps) {
        TVykCary::Entry c = l;
        c.length = std::min(l.y + l.length, p1) - l.y;
        c.y = l.y - top;
        e->ExtLines.entries.push_back(c);
      }
    }
  }
  std::vector<TVykCary::Entry> kept;
  for (auto l : Lines.entries) {
    if (l.kind == 'H') {
      if (l.y >= s - kEps) {
        TVykCary::Entry c = l;
        c.y = c.y - s + h;
        added.push_back(c);
        if (l.y > s + kEps) continue;
      }
    } else if (l.kind == 'V') {
      if (l.y + l.length > s + kEps) {
        if (l.y >= s - kEps) {
          TVykCary::Entry c = l;
          c.y = c.y - s + h;
          added.push_back(c);
          continue;
        }
        TVykCary::Entry c = l;
        c.length = l.y + l.length - s;
        c.y = h;
        added.push_back(c);
        l.length = s - l.y;
      }
    } else
      FatalError(745);
    kept.push_back(l);
  }
  Lines.entries = std::move(kept);
  e->ExtLines.entries.insert(e->ExtLines.entries.end(), added.begin(), added.end());
  // The page part of each field: the heading rows (down to the column
  // numbers) on both pages when the continuation repeats them, the rows from
  // the split line on the continuation.
  if (includeHeadings && P.size() > 1)
    for (TVykTable* t : {static_cast<TVykTable*>(&HBlok), static_cast<TVykTable*>(&LBlok),
                         static_cast<TVykTable*>(&Hlava)})
      t->SplitRows(0, P[1], 2);
  LBlok.SplitRows(s, 20000.0f, 1);
  Hlava.SplitRows(s, 20000.0f, 1);
  e->HeaderHeight = h;
  YLen = s;
  SplitOffset = s;
  e->YLen = VyskaZobr - s + h;
  e->SplitOffset = s;
  return 0;
}

int TVykOddil::SplitColumnsAtPage(const TPageFormat& page) {
  TVykExtenze* e = PrepareExtension(*this, page);
  e->VertRez = 1;
  const TPageFormat& own = PageFormat ? *PageFormat : page;
  const float room = own.Width - own.LeftMrg - own.RightMrg - XOrg;
  const auto& Q = Hlava.ColX;
  if (Q.empty()) return 0;
  const float L = size_t(Predsl + 1) < Q.size() ? Q[size_t(Predsl + 1)] : Hlava.XOrg + Hlava.XLen;
  float split = -1;
  int32_t c = 0;
  // Every edge counts, the grid's right edge too: a last column whose left
  // edge fits may still run past the room.
  auto edge = [&](int32_t i) { return size_t(i) < Q.size() ? Q[size_t(i)] : Hlava.XOrg + Hlava.XLen; };
  for (; c <= Hlava.Col; ++c) {
    if (edge(c) > room + kEps) break;
    split = edge(c);
  }
  if (c > Hlava.Col) {
    // Every column fits: the section stays whole.
    return 0;
  }
  if (split <= L + kEps) {
    // Not even one data column fits: the split falls at the data columns.
    split = L;
    c = Predsl + 1;
  }
  LastColumn = c - 1;
  // The continuation draws from its own corner, as the section does: its
  // lines keep the section's rows wherever it stands.
  const float shiftBack = split - L;
  std::vector<TVykCary::Entry> kept;
  bool atSplitSeen = false;
  size_t atSplit = 0;
  for (auto l : Lines.entries) {
    if (l.kind == 'H') {
      if (l.x >= split - kEps) {
        TVykCary::Entry n = l;
        n.x = L + l.x - split;
        e->ExtLines.entries.push_back(n);
        continue;
      }
      if (l.x < L - kEps) {
        TVykCary::Entry n = l;
        n.length = std::min(l.length, L - l.x);
        e->ExtLines.entries.push_back(n);
      }
      if (l.x + l.length > split + kEps) {
        TVykCary::Entry n = l;
        n.x = L;
        n.length = l.x + l.length - split;
        e->ExtLines.entries.push_back(n);
        l.length = split - l.x;
      }
    } else if (l.kind == 'V') {
      if (l.x > L + kEps) {
        if (l.x >= split - kEps) {
          TVykCary::Entry n = l;
          n.x = L + l.x - split;
          e->ExtLines.entries.push_back(n);
          if (std::fabs(l.x - split) > kEps) continue;
          if (!atSplitSeen) {
            atSplitSeen = true;
            atSplit = kept.size();
          }
        }
      } else {
        TVykCary::Entry n = l;
        e->ExtLines.entries.push_back(n);
      }
    } else
      FatalError(745);
    kept.push_back(l);
  }
  if (atSplitSeen && kept[atSplit].y > HBlok.YOrg + kEps) {
    kept[atSplit].length += kept[atSplit].y - HBlok.YOrg;
    kept[atSplit].y = HBlok.YOrg;
  }
  Lines.entries = std::move(kept);
  if (Fields) Fields->ResetNoteUse();
  // Which page each field (and so each note) belongs to: the legends and
  // the designation columns on both, the columns from the split on the
  // continuation, the rest kept here.
  LBlok.SplitColumns(0, LBlok.XLen, 2);
  for (TVykTable* t : {static_cast<TVykTable*>(&HBlok), static_cast<TVykTable*>(&Hlava)}) {
    t->SplitColumns(LBlok.XLen, L, 2);
    t->SplitColumns(split, 20000.0f, 1);
    t->SplitColumns(L, split, 3);
  }
  e->XLen = SirOdd - shiftBack;
  e->SplitIndex = int32_t(split);
  SplitIndex = int32_t(split);
  e->SplitX = SplitX = split;
  XLen = split;
  float y = ContentBottom();
  int32_t count = 0;
  FieldNotes(y, true, 10000.0f, 0, 10000, count, 1);
  YLen = y;
  float y2 = ContentBottom();
  FieldNotes(y2, true, 10000.0f, 0, 10000, count, 2);
  e->YLen = y2;
  return 0;
}

int TVykOddil::MakeParts() {
  if (!ExtParJsouExt) return 0;
  ClearLibError();
  // Cuts that name no rows or columns, or more than the grid holds, cannot be made.
  int64_t rows = 0, cols = 0;
  bool bad = VertCuts.empty() || HorzCuts.empty();
  for (const auto& c : VertCuts) bad |= c.Pocet < 1, cols += c.Pocet;
  for (const auto& c : HorzCuts) bad |= c.Pocet < 1, rows += c.Pocet;
  if (bad || rows > Radku || cols > Slpcu) {
    SetLibError(Cz("Chyba při dělení oddílu !"));
    return 2;
  }
  Parts.clear();
  // Each part is a whole section object with its own grids, charged before
  // any is made: a thousand cuts each way would ask for a million of them.
  const int64_t parts = int64_t(VertCuts.size()) * int64_t(HorzCuts.size());
  // Each part carries a copy of the mutation it shows.
  int64_t mutationBytes = 0;
  if (const TMutace* m = SelectedMutation())
    mutationBytes = int64_t(sizeof(TMutace) + m->VysvLok.size() + m->VytkB.size() * sizeof(TVytka) +
                            (m->Radky.size() + m->Slpce.size()) * sizeof(TInterval));
  if (!TakeReadBudget(parts, int64_t(sizeof(TVykOddil)) + ReadBudgetScope::kObjectBytes + mutationBytes) ||
      !TakeReadBudget(int64_t(Radku + LegRad) * (Slpcu + Predsl + 1), sizeof(uint32_t)) || !GrowCharged(Parts, parts))
    return 2;
  int32_t r0 = 1;
  for (size_t i = 0; i < HorzCuts.size(); ++i) {
    const TSectionCut& hc = HorzCuts[i];
    const int32_t r1 = r0 + hc.Pocet - 1;
    int32_t c0 = Predsl + 1;
    for (size_t j = 0; j < VertCuts.size(); ++j) {
      const TSectionCut& vc = VertCuts[j];
      const int32_t c1 = c0 + vc.Pocet - 1;
      const int32_t kl = vc.ZachLeg ? 0 : Predsl;
      auto p = std::make_unique<TVykOddil>();
      TVykOddil& q = *p;
      q.TypeLetter = 'O';
      q.Frame = 0;
      q.Painter = Painter;
      q.PageFormat = PageFormat;
      q.Ident = Ident, q.Nazev = Nazev, q.Radku = hc.Pocet, q.VysRad = VysRad, q.LegRad = LegRad;
      q.Slpcu = vc.Pocet, q.Predsl = Predsl - kl, q.SirOdd = SirOdd, q.LegSlo = LegSlo, q.RokVzn = RokVzn;
      q.FileIdent = FileIdent, q.HlStyl = HlStyl, q.IdStyl = IdStyl, q.PiStyl = PiStyl, q.TiStyl = TiStyl;
      q.LrStyl = LrStyl, q.LsStyl = LsStyl, q.PoStyl = PoStyl, q.DaStyl = DaStyl, q.TextId = TextId;
      q.ParamLinWi = ParamLinWi, q.ParamLinTy = ParamLinTy, q.GloVys = GloVys, q.NadPres = NadPres;
      q.MaxSirPodbChl = MaxSirPodbChl, q.UniSirPodbChl = UniSirPodbChl;
      q.MaxVysPodbChl = MaxVysPodbChl, q.UniVysPodbChl = UniVysPodbChl;
      if (i != 0 || j != 0) {
        q.Nazev += Cz(" - pokračování");
        if (q.Nazev.size() > 128) q.Nazev.resize(128);
      }
      q.Fields = Fields;
      q.LinWi = LinWi;
      q.LinTy = LinTy;
      q.Styl = Styl;
      q.Lines = TVykCary(Painter, uint8_t(LinWi), LinTy);
      q.XOrg = XOrg, q.YOrg = YOrg;
      for (TVykTable* t : {static_cast<TVykTable*>(&q.LBlok), static_cast<TVykTable*>(&q.HBlok),
                           static_cast<TVykTable*>(&q.Hlava)}) {
        t->Painter = Painter;
        t->Pole = Fields;
        t->Cary = &q.Lines;
      }
      const bool dropLeft = !vc.ZachLeg, dropUpper = !hc.ZachLeg;
      q.LBlok.XOrg = LBlok.XOrg;
      q.LBlok.YOrg = dropUpper ? HBlok.YOrg : LBlok.YOrg;
      if (dropLeft) {
        q.LBlok.XLen = 0;
        q.LegSlo = 0;
        q.HBlok.XOrg = LBlok.XOrg;
      } else {
        LBlok.CopyRange(q.LBlok, &q.Lines, 0, 0, r0, r1, 0, LBlok.Col - 1, 1, 0);
        q.HBlok.XOrg = q.LBlok.XOrg + q.LBlok.XLen;
      }
      q.HBlok.YOrg = HBlok.YOrg;
      if (dropUpper || LegRad == 0) {
        q.HBlok.XLen = 0;
        q.HBlok.YLen = 0;
        q.HBlok.Cary = &q.Lines;
        q.LegRad = 0;
      } else {
        HBlok.CopyRange(q.HBlok, &q.Lines, 0, LegRad - 1, 1, 0, kl, Predsl, c0, c1);
      }
      q.Hlava.XOrg = q.LBlok.XOrg + q.LBlok.XLen;
      q.Hlava.YOrg = q.HBlok.YOrg + q.HBlok.YLen;
      Hlava.CopyRange(q.Hlava, &q.Lines, 0, 0, r0, r1, kl, Predsl, c0, c1);
      if (q.LBlok.XLen <= 0) {
        q.LBlok.YOrg = q.Hlava.YOrg;
        q.LBlok.YLen = q.Hlava.YLen;
      }
      if (i > 0) {
        for (int32_t c = c0; c <= c1; ++c) {
          uint32_t f1 = Hlava.InGrid(1, c) ? Hlava.CellField(1, c) : 0;
          const TCharPole* ch = f1 && Fields ? Fields->GetCharP(int32_t(f1)) : nullptr;
          if (!ch || ch->Typ.empty() || !(ch->PlSlp || ch->PlOdd)) continue;
          int32_t pc = Predsl - kl + 1 + (c - c0);
          uint32_t pf = q.Hlava.InGrid(1, pc) ? q.Hlava.CellField(1, pc) : 0;
          if (pf) Fields->AddCharP(int32_t(pf), *ch);
        }
      }
      if (!ColumnChars.empty()) {
        q.ColumnChars.push_back(ColumnChars[0]);
        for (int32_t c = c0; c <= c1; ++c) {
          size_t k = size_t(c - Predsl);
          q.ColumnChars.push_back(k < ColumnChars.size() ? ColumnChars[k] : TCharPole());
        }
      }
      q.ColumnCount = q.Slpcu + q.Predsl + 1;
      const float lw = q.LBlok.XLen, gw = q.Hlava.XLen;
      q.VyskaZobr = q.HBlok.YLen + q.Hlava.YLen;
      q.LegSlo = lw + gw > 0 ? int32_t(float(LegSlo) * SirOdd / (lw + gw)) : 0;
      if (dropLeft) q.LegSlo = 0;
      q.SirOdd = lw + gw;
      q.ScaleX = q.ScaleY = 1.0f;
      q.TitleLayout = TitleLayout;
      q.XLen = q.SirOdd;
      q.YLen = q.VyskaZobr;
      q.PotlNadpis = dropLeft || dropUpper;
      q.MutOdd = MutOdd, q.MutIndex = 0, q.VysOdd = VysOdd;
      // A part of a mutated section is a part of that mutation: it carries
      // the mutation it shows (its title names it, its notes follow it).
      if (const TMutace* m = SelectedMutation()) {
        q.Mutations.items = {*m};
        q.MutIndex = 1;
      }
      // The cells a merging mutation joined keep their lines erased in the
      // part, at the part's own rows and columns (as the copies above take them).
      if (!dropLeft)
        CarryMergedCells(*this, q, 'L', TVykTable::CopiedIndices(0, 0, r0, r1, LBlok.Lin),
                         TVykTable::CopiedIndices(0, LBlok.Col - 1, 1, 0, LBlok.Col));
      if (!dropUpper && LegRad != 0)
        CarryMergedCells(*this, q, 'H', TVykTable::CopiedIndices(0, LegRad - 1, 1, 0, HBlok.Lin),
                         TVykTable::CopiedIndices(kl, Predsl, c0, c1, HBlok.Col));
      q.LayOutTitle(0, 0);
      q.BuildFrameLines();
      // The blocks keep the parent's places, below its title strip and any
      // free section in front: the part is as high as what it draws, from
      // its own top down to its grid's bottom and the notes below it.
      q.VyskaZobr = q.ContentsHeight();
      q.YLen = q.VyskaZobr;
      Parts[i * VertCuts.size() + j] = std::move(p);
      c0 = c1 + 1;
    }
    r0 = r1 + 1;
  }
  return 0;
}

}  // namespace qvo::formlib
