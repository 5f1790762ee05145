// Section mutations: the MUTACE block, interval lists, choosing a mutation
// and rebuilding the section for it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/oddil.h"
#include "formlib/readbudget.h"

namespace qvo::formlib {

bool CompareIntervals(const TInterval& a, const TInterval& b) { return a.start < b.start; }

namespace {
// A size in mm for a message.
std::string Mm(double v) {
  char b[64];
  std::snprintf(b, sizeof b, std::fabs(v) < 1e6 ? "%.1f" : "%g", v);
  return b;
}
}  // namespace

namespace {
// A box about a fault of an interval list. A section file is read again for
// each of its placements, and its mutations often share their lists: within
// one read of a form each fault of a list is told once, in the first
// mutation that has that list (the mutation's number is left out of the
// comparison). A fault of another list is told.
void IntervalBox(const std::string& prefix, const std::string& kind, const std::string& list,
                 const std::string& fault) {
  thread_local uint64_t toldInRead = 0;
  thread_local std::unordered_set<std::string> told;
  const uint64_t read = CurrentReadNumber();
  if (read != 0) {
    if (read != toldInRead) {
      told.clear();
      toldInRead = read;
    }
    std::string key = kind;
    key.push_back('\0');
    key += list;
    key.push_back('\0');
    key += fault;
    if (!told.insert(key).second) return;
  }
  WarnBox(Cz("Chyba :"), prefix + kind + fault);
}
}  // namespace

// The keys of the MUTACE block: the count, its "*", then each mutation's
// keys and its "*"; VytkC counts the VytkB lines that follow it. A text's
// limit is its room.
std::span<const KeySpec> MutationKeys() {
  static const KeySpec keys[] = {
      {"", "Pocet", KeyKind::Count, 1000, nullptr, 0, nullptr, false, "%k=%v\r\n*\r\n"},
      {"Pocet", "Ident", KeyKind::Text, 2},
      {"Pocet", "Nazev", KeyKind::Text, 129},
      {"Pocet", "Radky", KeyKind::Text, 256},
      {"Pocet", "Slpce", KeyKind::Text, 256},
      {"Pocet", "VytkC", KeyKind::Count, 10000},
      {"Pocet", "VytkB", KeyKind::Block, 0, nullptr, 0, "2147483647,2147483647,2147483647", true},
      {"Pocet", "Sirka", KeyKind::Float, 0},
      {"Pocet", "Vyska", KeyKind::Float, 0},
      {"Pocet", "VysvLok", KeyKind::LongText, 0},
      {"Pocet", "VysvGlob", KeyKind::Text, 129},
      {"Pocet", "VysvOZdroj", KeyKind::Long, 0},
      {"Pocet", "VysvPZdroj", KeyKind::Long, 0},
      {"Pocet", "UprSirDruh", KeyKind::Long, 0},
      {"Pocet", "UprSirka", KeyKind::Float, 0},
      {"Pocet", "SpojPoleLeg", KeyKind::Bool, 0},
  };
  return keys;
}

namespace {
int32_t Limit(const char* scope, std::string_view key) { return int32_t(KeyLimit(MutationKeys(), scope, key)); }
}  // namespace

int ParseIntervals(TOddilMutace& m, int32_t number, char kind, const std::string& text, int32_t bound) {
  if (number < 1 || number > m.Pocet()) return 1;
  const std::string prefix = Cz("Mutace ") + std::to_string(number);
  const std::string which = kind == 'R' ? Cz(" (řádky) : ") : Cz(" (sloupce) : ");
  auto box = [&](const std::string& fault) { IntervalBox(prefix, which, text, fault); };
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
      // Row and column numbers start at 1: a negative start is no place
      // (and the length up to a bound near the largest number would not fit).
      if (start < 0) box(Cz("Záporný počátek intervalu nepřípustný !"));
      if (sep == ':') {
        if (int e = f.GetInt(end)) return e;
        f.SkipBlanks();
      } else if (sep != 0 && sep != ',') {
        SetLibError(Cz("Neznámý znak '") + std::string(1, sep) + "' !");
        return 2;
      }
      if (start >= 0 && sep != ':') {
        list.push_back({start, 1});
      } else if (start == 0) {
        box(Cz("Nulový počátek intervalu nepřípustný !"));
      } else if (start > 0 && end < start) {
        box(Cz("Horní mez (") + std::to_string(end) + Cz(") nižší než dolní mez (") + std::to_string(start) +
            ") !");
      } else if (start > 0) {
        list.push_back({start, end - start + 1});
      }
      // A comma after the item goes with it, also after the one that
      // separated a single start: "1,,2" is the items 1 and 2.
      if (f.HasData() && f.Peek() == ',') {
        f.GetChar();
        f.SkipBlanks();
      }
    }
  }
  std::stable_sort(list.begin(), list.end(), CompareIntervals);
  for (size_t k = 0; k + 1 < list.size();) {
    if (int64_t(list[k + 1].start) < int64_t(list[k].start) + list[k].length) {
      box(Cz("Překrytí intervalů ") + std::to_string(k + 1) + " a " + std::to_string(k + 2) + " !");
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
  if (count < 0 || count > Limit("", "Pocet")) {
    SetLibError(Cz("Chybný počet mutací oddílu (") + std::to_string(count) + ") !");
    return 1;
  }
  if (!AssignCharged(m.items, count)) return f.ReportError(LibError());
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
      if (key == "Ident") r = f.GetString(mu.Ident, Limit("Pocet", key));
      else if (key == "Nazev") r = f.GetString(mu.Nazev, Limit("Pocet", key));
      else if (key == "Radky" || key == "Slpce") {
        r = f.GetString(text, Limit("Pocet", key));
        if (!r) r = ParseIntervals(m, i + 1, key == "Radky" ? 'R' : 'S', text, 32000);
      } else if (key == "VytkC") {
        r = f.GetInt(mu.VytkC);
        if (!r && (mu.VytkC < 0 || mu.VytkC > Limit("Pocet", key))) {
          SetLibError(Cz("Mutace ") + std::to_string(i + 1) + Cz(": chybný počet VytkC (") + std::to_string(mu.VytkC) + ") !");
          return 1;
        }
        if (!r && !AssignCharged(mu.VytkB, mu.VytkC)) r = f.ReportError(LibError());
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
      else if (key == "VysvGlob") r = f.GetString(mu.VysvGlob, Limit("Pocet", key));
      else if (key == "VysvOZdroj") r = f.GetInt(mu.VysvOZdroj);
      else if (key == "VysvPZdroj") r = f.GetInt(mu.VysvPZdroj);
      else if (key == "UprSirDruh") r = f.GetInt(mu.UprSirDruh);
      // The width serves UprSirDruh 2 alone: it is judged where a mutation
      // of that kind is applied.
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
  std::vector<int32_t> rows, cols;
  for (int32_t r = 1; r <= Radku; ++r)
    if (!InList(m.Radky, r)) rows.push_back(r);
  for (int32_t c = 1; c <= Slpcu; ++c)
    if (!InList(m.Slpce, c)) cols.push_back(Predsl + c);
  if (m.Radky.empty() || m.Slpce.empty() || (Radku > 0 && int32_t(rows.size()) == Radku) ||
      (Slpcu > 0 && int32_t(cols.size()) == Slpcu)) {
    // A mutation that keeps no row or no column of the section (its lists
    // empty, or naming none that the section has) leaves nothing to show.
    SetLibError(Cz("Mutace ") + m.Ident + Cz(" oddílu ") + Ident + Cz(" neobsahuje žádné řádky nebo sloupce !"));
    return 1;
  }
  LayOut(0, 0, 0);
  if (m.UprSirDruh == 2) {
    // The legend takes what the kept grid leaves of the width: a width
    // narrower than that grid would draw the section outside its box.
    float grid = Hlava.XLen;
    for (int32_t c : cols)
      if (size_t(c) < Hlava.RelS.size()) grid -= Hlava.RelS[size_t(c)] * Hlava.XLen;
    if (!(m.UprSirka < 100000)) {
      // A width no page holds (and that would not convert for the layout).
      SetLibError(Cz("Mutace ") + m.Ident + Cz(" oddílu ") + Ident + Cz(": nepřípustná šířka UprSirka (") +
                  Mm(m.UprSirka) + ") !");
      return 1;
    }
    if (!(m.UprSirka >= grid + 1.0f)) {
      SetLibError(Cz("Mutace ") + m.Ident + Cz(" oddílu ") + Ident + Cz(": šířka ") + Mm(m.UprSirka) +
                  Cz(" mm nestačí na sloupce široké ") + Mm(grid) + " mm !");
      return 1;
    }
  }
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
  // The rows go at once: one at a time, a section of many rows keeping few
  // moved every later row once per row deleted.
  double height = 0;
  for (int32_t r : rows) height += double(Hlava.HorD[size_t(r) + 1]) - Hlava.HorD[size_t(r)];
  LBlok.DeleteRows(rows);
  Hlava.DeleteRows(rows);
  Radku -= int32_t(rows.size());
  BodyHeight = float(double(BodyHeight) - height);
  VyskaZobr = float(double(VyskaZobr) - height);
  LayOut(0, 0, 0);
  // Legend cells merged away: each run of the field takes the field after it.
  // Each entry visits the legend rows that hold its field, found through an
  // index kept as the merges change the cells, and clears only the marks the
  // entry before it set: entries times rows would otherwise be walked whole.
  std::unordered_map<uint32_t, std::vector<int32_t>> rowsOf;
  if (!m.VytkB.empty() && !LBlok.Matx.empty()) {
    if (!TakeSteps(int64_t(LBlok.Lin) * LBlok.Col)) return 1;
    for (int32_t r = 0; r < LBlok.Lin; ++r)
      for (int32_t c = 0; c < LBlok.Col; ++c) {
        std::vector<int32_t>& held = rowsOf[LBlok.CellField(r, c)];
        if (held.empty() || held.back() != r) held.push_back(r);
      }
  }
  if (!m.VytkB.empty()) Fields->ClearMarks2(0);
  std::vector<int32_t> marked;
  for (const TVytka& v : m.VytkB) {
    for (int32_t n : marked) Fields->SetMark2(n, 0);
    marked.clear();
    std::string prefix =
        v.textField > 0 && v.textField <= Fields->FieldCount() ? Fields->GetText(v.textField) : std::string();
    auto found = rowsOf.find(uint32_t(v.field));
    if (found == rowsOf.end()) continue;
    std::vector<int32_t> rowsOfField = std::move(found->second);
    found->second.clear();
    if (!TakeSteps(int64_t(rowsOfField.size()) * LBlok.Col)) return 1;
    std::vector<int32_t> keep;
    std::unordered_map<uint32_t, std::vector<int32_t>> gained;
    // Merges the first run of the field in row R into the field after it;
    // false when the texts could not be joined.
    auto mergeRow = [&](int32_t r) {
      int32_t c = 0;
      while (c < LBlok.Col && int32_t(LBlok.CellField(r, c)) != v.field) ++c;
      if (c >= LBlok.Col) return true;
      int32_t end = c;
      while (end < LBlok.Col && int32_t(LBlok.CellField(r, end)) == v.field) ++end;
      if (end >= LBlok.Col) return true;
      uint32_t n = LBlok.CellField(r, end);
      if (n == 0) return true;
      if (v.mode == 2 && !Fields->GetMark2(int32_t(n))) {
        std::string joined = prefix.empty() ? std::string(Fields->GetText(int32_t(n)))
                                            : prefix + " " + Fields->GetText(int32_t(n));
        // A field text holds 5001 characters: a longer join is cut there,
        // not a reason to refuse the whole statement.
        if (joined.size() > 5001) joined.resize(5001);
        if (Fields->SetText(int32_t(n), joined)) {
          WarnBox(Cz("Chyba !"), Cz("Text polí nelze spojit !"));
          return false;
        }
        Fields->SetMark2(int32_t(n), 1);
        marked.push_back(int32_t(n));
      }
      for (int32_t k = c; k < end; ++k) LBlok.SetCellField(r, k, n);
      gained[n].push_back(r);
      return true;
    };
    for (int32_t r : rowsOfField) {
      if (!mergeRow(r)) return 1;
      // The row stays in the field's list while a cell of it holds the field.
      for (int32_t k = 0; k < LBlok.Col; ++k)
        if (int32_t(LBlok.CellField(r, k)) == v.field) {
          keep.push_back(r);
          break;
        }
    }
    rowsOf[uint32_t(v.field)] = std::move(keep);
    // The rows the merges gave other fields join their lists, in order.
    for (auto& [n, rows] : gained) {
      std::vector<int32_t>& held = rowsOf[n];
      if (!TakeSteps(int64_t(held.size() + rows.size()))) return 1;
      std::vector<int32_t> both;
      both.reserve(held.size() + rows.size());
      std::merge(held.begin(), held.end(), rows.begin(), rows.end(), std::back_inserter(both));
      both.erase(std::unique(both.begin(), both.end()), both.end());
      held = std::move(both);
    }
  }
  // The frame lines are not built here nor after the rows grow: both callers
  // build them once the section has its last shape (a placement after its
  // suppressed parts, a sheet after its rows), and a section of many rows
  // paid for its lines four times.
  // Legend rows grow to hold their wrapped texts.
  if (Painter && !LBlok.Matx.empty() && LBlok.XLen > 0) {
    const float bodyBefore = BodyHeight;
    // Each legend cell is visited and each legend text measured as a page
    // draws it: charged to the read, as the page's work is.
    if (!TakeSteps(int64_t(LBlok.Lin) * LBlok.Col)) return 1;
    Fields->ClearMarks2(0);
    Painter->SelectStyle(StyleOr(LrStyl));
    // A row's growth moves every row below it: the moves are noted as the
    // rows are walked (a row's room lies below it, where the rows keep their
    // heights) and put in place in one pass, not once per grown row.
    std::vector<float> grown(LBlok.HorD.size(), 0.0f);
    for (int32_t r = 0; r < LBlok.Lin; ++r) {
      float extra = 0;
      for (int32_t c = 0; c < LBlok.Col; ++c) {
        uint32_t f = LBlok.CellField(r, c);
        if (f == 0 || Fields->GetMark2(int32_t(f))) continue;
        Fields->SetMark2(int32_t(f), 1);
        float rel = 0;
        for (int32_t k = c; k < LBlok.Col && LBlok.CellField(r, k) == f; ++k) rel += LBlok.RelS[size_t(k)];
        const float width = rel * LBlok.XLen - 1.0f;
        if (width <= 0) continue;
        // Measured as the cell shows it: the mutation's own variant, with
        // statement variables in place of their references.
        std::string t;
        Fields->DisplayText(t, 5100, int32_t(f), MutOdd, true);
        if (!TakeSteps(int64_t(t.size()) * kDrawnCharSteps)) return 1;
        t.push_back('\0');
        FontState st;
        Painter->InitFontState(st);
        float need = Painter->TextHeight(st, t.data(), int32_t(t.size() - 1), width);
        char mch[2] = {'M', 0};
        Painter->InitFontState(st);
        need += std::max(2.0f, 0.5f * Painter->TextHeight(st, mch, 1, width));
        float available = 0;
        for (int32_t k = r; k < LBlok.Lin && LBlok.CellField(k, c) == f; ++k)
          available += LBlok.HorD[size_t(k) + 1] - LBlok.HorD[size_t(k)];
        extra = std::max(extra, need - available);
      }
      if (extra > 0 && size_t(r) + 1 < grown.size()) grown[size_t(r) + 1] = extra;
    }
    double moved = 0;
    for (size_t k = 0; k < LBlok.HorD.size(); ++k) {
      moved += grown[k];
      LBlok.HorD[k] = float(LBlok.HorD[k] + moved);
    }
    if (Hlava.HorD.size() == LBlok.HorD.size()) Hlava.HorD = LBlok.HorD;
    BodyHeight = LBlok.HorD.back();
    VyskaZobr += BodyHeight - bodyBefore;
    LayOut(0, 0, 0);
  }
  float w = 0;
  for (int32_t c : cols)
    if (size_t(c) < Hlava.RelS.size()) w += Hlava.RelS[size_t(c)] * Hlava.XLen;
  int32_t removed = 0;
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
  const float lwBefore = lw;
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
  // A legend given a new width keeps it through the next layout, also when
  // no column was deleted.
  if ((w > 0.1f || std::fabs(lw - lwBefore) > 0.1f) && SirOdd > 0) {
    // Halves to even, as the section width percentages were always rounded.
    LegSlo = int32_t(std::nearbyint(lw / SirOdd * 100.0f));
  }
  // Notes of fields no longer shown are hidden; those of shown fields are shown.
  {
    std::vector<uint8_t> shown(size_t(Fields->FieldCount()) + 1, 0);
    for (const TVykTable* t : {static_cast<const TVykTable*>(&LBlok), static_cast<const TVykTable*>(&HBlok),
                               static_cast<const TVykTable*>(&Hlava)})
      for (uint32_t f : t->Matx)
        if (f < shown.size()) shown[f] = 1;
    std::vector<int> state(Fields->notes.size(), 0);  // 1 hidden, 2 shown
    for (int32_t n = 1; n <= Fields->FieldCount(); ++n)
      for (uint32_t p : Fields->Field(n).Pozn)
        if (p != 0 && p <= state.size()) state[p - 1] = shown[size_t(n)] ? 2 : std::max(state[p - 1], 1);
    for (size_t i = 0; i < state.size(); ++i)
      if (state[i]) Fields->notes[i].Hidden = state[i] == 1;
  }
  LayOut(0, 0, 0);
  if (m.SpojPoleLeg) {
    // Neighbouring legend cells of equal text read as one.
    auto same = [&](uint32_t a, uint32_t b) {
      return a != b && a != 0 && b != 0 &&
             std::string(Fields->GetText(int32_t(a))).substr(0, 256) ==
                 std::string(Fields->GetText(int32_t(b))).substr(0, 256);
    };
    for (int32_t r = 0; r < HBlok.Lin && !HBlok.Matx.empty(); ++r)
      for (int32_t c = 0; c + 1 < HBlok.Col; ++c)
        if (same(HBlok.CellField(r, c), HBlok.CellField(r, c + 1))) {
          Fields->SetText(int32_t(HBlok.CellField(r, c)), "");
          erasedLines.push_back({'H', r, c, r, c + 1});
        }
    for (int32_t c = 0; c < LBlok.Col && !LBlok.Matx.empty(); ++c)
      for (int32_t r = 0; r + 1 < LBlok.Lin; ++r) {
        if (c > 0 && LBlok.CellField(r, c - 1) != LBlok.CellField(r + 1, c - 1)) continue;
        if (same(LBlok.CellField(r, c), LBlok.CellField(r + 1, c))) {
          Fields->SetText(int32_t(LBlok.CellField(r, c)), "");
          erasedLines.push_back({'L', r, c, r + 1, c});
        }
      }
  }
  if (!m.Nazev.empty()) Nazev = m.Nazev;
  return 0;
}

}  // namespace qvo::formlib
