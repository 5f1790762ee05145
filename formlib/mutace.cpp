// Section mutations: the MUTACE block, interval lists, choosing a mutation
// and rebuilding the section for it.
#include <algorithm>

#include "formlib/deklar.h"
#include "formlib/oddil.h"

namespace qvo::formlib {

bool CompareIntervals(const TInterval& a, const TInterval& b) { return a.start < b.start; }

int ParseIntervals(TOddilMutace& m, int32_t number, char kind, const std::string& text, int32_t bound) {
  if (number < 1 || number > m.Pocet()) return 1;
  std::string prefix = Cz("Mutace ") + std::to_string(number) + (kind == 'R' ? Cz(" (řádky) : ") : Cz(" (sloupce) : "));
  TBufFil f;
  f.OpenMemory(text);
  std::vector<TInterval> list;
  f.SkipBlanks();
  if (f.HasData() && f.Peek() == '*') {
    list.push_back({1, bound});
  } else {
    while (f.HasData()) {
      int32_t start = 0, end = 0;
      if (int e = f.GetInt(start)) return e;
      f.SkipBlanks();
      char sep = f.HasData() ? f.GetChar() : 0;
      f.SkipBlanks();
      if (sep == 0 || sep == ',') {
        list.push_back({start, 1});
      } else if (sep == ':') {
        if (int e = f.GetInt(end)) return e;
        f.SkipBlanks();
        if (start == 0) WarnBox(Cz("Chyba :"), prefix + Cz("Nulový počátek intervalu nepřípustný !"));
        else if (end < start)
          WarnBox(Cz("Chyba :"), prefix + Cz("Horní mez (") + std::to_string(end) + Cz(") nižší než dolní mez (") +
                                     std::to_string(start) + ") !");
        else list.push_back({start, end - start + 1});
        if (f.HasData() && f.Peek() == ',') {
          f.GetChar();
          f.SkipBlanks();
        }
      } else {
        SetLibError(Cz("Neznámý znak '") + std::string(1, sep) + "' !");
        return 2;
      }
    }
  }
  std::stable_sort(list.begin(), list.end(), CompareIntervals);
  for (size_t k = 0; k + 1 < list.size();) {
    if (int64_t(list[k + 1].start) < int64_t(list[k].start) + list[k].length) {
      WarnBox(Cz("Chyba :"), prefix + Cz("Překrytí intervalů ") + std::to_string(k + 1) + " a " +
                                 std::to_string(k + 2) + " !");
      list.erase(list.begin() + long(k) + 1);
      ++k;  // the check goes on with the pair that follows
      continue;
    }
    ++k;
  }
  (kind == 'R' ? m.items[size_t(number - 1)].Radky : m.items[size_t(number - 1)].Slpce) = list;
  return 0;
}

int ParseMutations(TOddilMutace& m, TBufFil& f) {
  m.Clear();
  std::string key;
  int32_t count = 0;
  auto readKey = [&]() -> int {
    int r = f.GetName(key, 81);
    if (r == 2) r = f.ReportError(Cz("neznámá proměnná ") + std::string(1, f.Peek()));
    if (r) return r;
    f.SkipBlanks();
    if ((r = f.Expect("="))) return r;
    f.SkipBlanks();
    return 0;
  };
  for (;;) {
    f.SkipBlanks();
    if (!f.HasData()) return f.ReportError(Cz("předčasný konec textu"));
    if (f.Peek() == '*') break;
    if (int r = readKey()) return r;
    if (key != "Pocet") {
      SetLibError(Cz("Neznámá proměnná ") + key + " !");
      return 1;
    }
    if (int r = f.GetInt(count)) return r;
  }
  f.GetChar();
  if (count < 0 || count > 1000) {
    SetLibError(Cz("Chybný počet mutací oddílu (") + std::to_string(count) + ") !");
    return 1;
  }
  m.items.assign(size_t(count), TMutace());
  for (int32_t i = 0; i < count; ++i) {
    TMutace& mu = m.items[size_t(i)];
    size_t vytk = 0;
    for (;;) {
      f.SkipBlanks();
      if (!f.HasData()) return f.ReportError(Cz("předčasný konec textu"));
      if (f.Peek() == '*') break;
      if (int r = readKey()) return r;
      int r = 0;
      std::string text;
      if (key == "Ident") r = f.GetString(mu.Ident, 2);
      else if (key == "Nazev") r = f.GetString(mu.Nazev, 129);
      else if (key == "Radky" || key == "Slpce") {
        r = f.GetString(text, 256);
        if (!r) r = ParseIntervals(m, i + 1, key == "Radky" ? 'R' : 'S', text, 32000);
      } else if (key == "VytkC") {
        r = f.GetInt(mu.VytkC);
        if (!r && (mu.VytkC < 0 || mu.VytkC > 10000)) {
          SetLibError(Cz("Mutace ") + std::to_string(i + 1) + Cz(": chybný počet VytkC (") + std::to_string(mu.VytkC) + ") !");
          return 1;
        }
        if (!r) mu.VytkB.assign(size_t(mu.VytkC), TVytka());
        vytk = 0;
      } else if (key == "VytkB") {
        if (vytk >= mu.VytkB.size()) {
          SetLibError(Cz("Mutace ") + std::to_string(i + 1) + Cz(": více řádků VytkB než VytkC !"));
          return 1;
        }
        TVytka& v = mu.VytkB[vytk++];
        r = f.GetInt(v.field);
        if (!r) r = f.Expect(",");
        if (!r) r = f.GetInt(v.mode);
        if (!r) r = f.Expect(",");
        if (!r) r = f.GetInt(v.textField);
      } else if (key == "Sirka") r = f.GetFloat(mu.Sirka);
      else if (key == "Vyska") r = f.GetFloat(mu.Vyska);
      else if (key == "VysvLok") r = f.GetLongText(mu.VysvLok);
      else if (key == "VysvGlob") r = f.GetString(mu.VysvGlob, 129);
      else if (key == "VysvOZdroj") r = f.GetInt(mu.VysvOZdroj);
      else if (key == "VysvPZdroj") r = f.GetInt(mu.VysvPZdroj);
      else if (key == "UprSirDruh") r = f.GetInt(mu.UprSirDruh);
      else if (key == "UprSirka") r = f.GetFloat(mu.UprSirka);
      else if (key == "SpojPoleLeg") r = f.GetBool(mu.SpojPoleLeg);
      else {
        SetLibError(Cz("Neznámá proměnná ") + key + " !");
        return 1;
      }
      if (r) return r;
    }
    f.GetChar();
  }
  return 0;
}

int TVykOddil::SelectMutation() {
  MutIndex = 0;
  if (MutOdd.empty()) return 0;
  for (int32_t i = 0; i < Mutations.Pocet(); ++i)
    if (Mutations.items[size_t(i)].Ident == MutOdd) {
      MutIndex = i + 1;
      return 0;
    }
  WarnBox(Cz("Chyba !"), Cz("Neexistující mutace ") + MutOdd + " !");
  return 1;
}

namespace {
bool InList(const std::vector<TInterval>& list, int32_t v) {
  for (const auto& i : list)
    if (v >= i.start && int64_t(v) < int64_t(i.start) + i.length) return true;
  return false;
}
int32_t Gaps(const std::vector<TInterval>& list, int32_t v) {
  int32_t gaps = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    gaps += k == 0 ? list[k].start - 1 : list[k].start - (list[k - 1].start + list[k - 1].length);
    if (v >= list[k].start && int64_t(v) < int64_t(list[k].start) + list[k].length) break;
  }
  return gaps;
}
}  // namespace

bool TVykOddil::InMutation(int32_t row, int32_t column) const {
  const TMutace* m = SelectedMutation();
  if (!m) return true;
  return InList(m->Radky, row) && InList(m->Slpce, column - Predsl);
}

void TVykOddil::ToMutationCoords(int32_t& rowOut, int32_t& colOut, int32_t row, int32_t column) const {
  rowOut = row;
  colOut = column;
  const TMutace* m = SelectedMutation();
  if (!m) return;
  rowOut = row - Gaps(m->Radky, row);
  colOut = column - Gaps(m->Slpce, column - Predsl);
}

void TVykOddil::ComputeMutationSizes() {
  for (auto& m : Mutations.items) {
    m.Sirka = SirOdd;
    for (int32_t c = 1; c <= Slpcu; ++c)
      if (!InList(m.Slpce, c) && size_t(Predsl + c) < Hlava.RelS.size())
        m.Sirka -= Hlava.RelS[size_t(Predsl + c)] * Hlava.XLen;
    m.Vyska = VyskaZobr;
    for (int32_t r = 1; r <= Radku; ++r)
      if (!InList(m.Radky, r) && size_t(r) + 1 < Hlava.HorD.size())
        m.Vyska -= Hlava.HorD[size_t(r) + 1] - Hlava.HorD[size_t(r)];
  }
}

int TVykOddil::ApplyMutation(std::vector<int32_t>& columnMap) {
  const TMutace* pm = SelectedMutation();
  if (!pm) return 0;
  const TMutace m = *pm;
  if (m.Radky.empty() || m.Slpce.empty()) {
    // A mutation that keeps no row or no column leaves nothing to show.
    SetLibError(Cz("Mutace ") + m.Ident + Cz(" oddílu ") + Ident + Cz(" neobsahuje žádné řádky nebo sloupce !"));
    return 1;
  }
  LayOut(0, 0, 0);
  std::vector<int32_t> rows, cols;
  for (int32_t r = 1; r <= Radku; ++r)
    if (!InList(m.Radky, r)) rows.push_back(r);
  for (int32_t c = 1; c <= Slpcu; ++c)
    if (!InList(m.Slpce, c)) cols.push_back(Predsl + c);
  if (!rows.empty() && rows.front() == 1) {
    int32_t target = m.Radky.front().start;
    for (int32_t c = 1; c <= Slpcu; ++c) {
      if (!InList(m.Slpce, c) || !Hlava.InGrid(target, Predsl + c)) continue;
      uint32_t f1 = Hlava.CellField(1, Predsl + c), ft = Hlava.CellField(target, Predsl + c);
      if (f1 == 0 || ft == 0) continue;
      const TCharPole* ch = Fields->GetCharP(int32_t(f1));
      if (ch && !ch->Typ.empty() && (ch->PlSlp || ch->PlOdd)) Fields->AddCharP(int32_t(ft), *ch);
    }
  }
  columnMap.clear();
  for (int32_t c = 0; c < ColumnCount; ++c)
    if (std::find(cols.begin(), cols.end(), c) == cols.end()) columnMap.push_back(c);
  int32_t removed = 0;
  for (int32_t r : rows) {
    int32_t at = r - removed++;
    float h = Hlava.HorD[size_t(at) + 1] - Hlava.HorD[size_t(at)];
    LBlok.DeleteRow(at);
    Hlava.DeleteRow(at);
    --Radku;
    BodyHeight -= h;
    VyskaZobr -= h;
  }
  LayOut(0, 0, 0);
  float w = 0;
  for (int32_t c : cols)
    if (size_t(c) < Hlava.RelS.size()) w += Hlava.RelS[size_t(c)] * Hlava.XLen;
  removed = 0;
  for (int32_t c : cols) {
    int32_t at = c - removed++;
    HBlok.DeleteColumn(at);
    Hlava.DeleteColumn(at);
    DeleteColumnChar(at - Predsl);
    --Slpcu;
  }
  ColumnCount = Slpcu + Predsl + 1;
  SirOdd -= w;
  float lw = LBlok.XLen;
  if (m.UprSirDruh == 1 && !LBlok.RelS.empty()) {
    std::vector<float> mm;
    for (float r : LBlok.RelS) mm.push_back(r * lw);
    mm[0] += w;
    lw += w;
    for (size_t i = 0; i < mm.size(); ++i) LBlok.RelS[i] = lw > 0 ? mm[i] / lw : 0;
    SirOdd += w;
  } else if (m.UprSirDruh == 2 && !LBlok.RelS.empty()) {
    float grid = SirOdd - lw;
    float newLw = m.UprSirka - grid;
    std::vector<float> mm;
    for (float r : LBlok.RelS) mm.push_back(r * lw);
    mm[0] += newLw - lw;
    for (size_t i = 0; i < mm.size(); ++i) LBlok.RelS[i] = newLw > 0 ? mm[i] / newLw : 0;
    lw = newLw;
    SirOdd = m.UprSirka;
  }
  if (w > 0.1f && SirOdd > 0) {
    // Halves to even, as the section width percentages were always rounded.
    LegSlo = int32_t(std::nearbyint(lw / SirOdd * 100.0f));
  }
  LayOut(0, 0, 0);
  if (!m.Nazev.empty()) Nazev = m.Nazev;
  BuildFrameLines();
  return 0;
}

}  // namespace qvo::formlib
