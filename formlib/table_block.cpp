// The TABLE block of a table standing on a page, the compaction of its
// field table before writing, and the comparison of two tables.
#include <algorithm>
#include <cstring>

#include "formlib/keytable.h"
#include "formlib/table.h"

namespace qvo::formlib {

namespace {
// Larger tables than this are damaged blocks, not forms.
constexpr int32_t kMaxSide = 10000;
// Bounds the product where kMaxSide bounds one side: 10000 columns by 100 rows just fits, 10000 by
// 101 does not, though both sides pass alone. ReadKeys and WriteBlock test the same two limits.
constexpr int64_t kMaxBlockCells = 1000000;

// Eleven numbers with a comma after each, the last included, because EmitObla puts Typ straight
// behind them. SameAs compares these strings too, so a number added here enters both the written
// block and the comparison.
std::string AreaLine(const TTabObla& a) {
  std::string s;
  for (int64_t v : {int64_t(a.LinOd), int64_t(a.LinDo), int64_t(a.ColOd), int64_t(a.ColDo), int64_t(a.PocCar),
                    int64_t(a.Sirka), int64_t(a.Mezera), int64_t(a.Horni), int64_t(a.Leva), int64_t(a.Prava),
                    int64_t(a.Dolni)})
    s += std::to_string(v) + ",";
  return s;
}
}  // namespace

// The keys of a table's own part of its block, after the common keys
// (ObjectKeys); Col and Lin count the values of the lists after them.
std::span<const KeySpec> TableObjectKeys() {
  // Static because the returned span points into the array after the call has ended.
  static const KeySpec keys[] = {
      {"", "Col", KeyKind::Count, kMaxSide}, {"", "Lin", KeyKind::Count, kMaxSide},
      {"", "RelS", KeyKind::Other, 0},       {"", "HorD", KeyKind::Other, 0, nullptr, 0, ",0"},
      {"", "StylPo", KeyKind::Text, 17},     {"", "Matx", KeyKind::Other, 0},
      {"", "Obla", KeyKind::Other, 0},       {"", "Pole", KeyKind::Other, 0, nullptr, 0, "*"},
      {"", "GenTisk", KeyKind::Other, 0, nullptr, 0, "*"},
  };
  return keys;
}

// Clears the table, lets the base class read the common keys, then gives ReadObjectKeys a callback
// that takes one key at a time and returns 0 or an error. Nothing is rolled back on failure: the
// table stays as far as it was read, so the caller must heed err.
int TVykTable::ReadKeys(TBufFil& f, int& err) {
  if (err) return err;
  Clear();
  Col = Lin = 0;
  TypeLetter = 'T';
  OwnsPole = 1;
  if (TVykObjekt::ReadKeys(f, err)) return err;
  // The default for a block without a StylPo key; Styl is known only once the base class has read
  // its keys.
  StylPo = Styl;
  bool colSeen = false, linSeen = false;
  // The arrays are made at Lin from the Col read before it; what is stored
  // into them must come after, and their size must not change.
  auto sized = [&](const std::string& key) {
    return linSeen ? 0 : f.ReportError(Cz("klíč ") + key + Cz(" před rozměry tabulky"));
  };
  ReadObjectKeys(
      f, err,
      [&](const std::string& key) -> int {
        if (key == "Col" || key == "Lin") {
          const bool col = key == "Col";
          // Col comes once and first, Lin once and second: a second Col fails on colSeen, a Lin
          // without Col on !colSeen, and either of them after Lin on linSeen.
          if (linSeen || (col ? colSeen : !colSeen))
            return f.ReportError(Cz("rozměr tabulky ") + key + Cz(" mimo pořadí Col, Lin"));
          int32_t v = 0;
          if (int r = f.GetInt(v)) return r;
          // The product can be tested only at Lin, when Col is known: Col=2000 and Lin=600 pass
          // the side limit but make 1200000 cells and are refused before the arrays are made.
          if (v < 0 || v > KeyLimit(TableObjectKeys(), "", key) || (!col && int64_t(v) * Col > kMaxBlockCells))
            return f.ReportError(Cz("chybný rozměr tabulky ") + std::to_string(v));
          if (col) {
            colSeen = true;
            Col = v;
            return 0;
          }
          linSeen = true;
          Lin = v;
          return MakeArrays();
        }
        if (key == "RelS") {
          if (int r = sized(key)) return r;
          for (size_t i = 0; i < RelS.size(); ++i) {
            if (i)
              if (int r = f.Expect(",")) return r;
            if (int r = f.GetFloat(RelS[i])) return r;
          }
          return 0;
        }
        if (key == "HorD") {
          if (int r = sized(key)) return r;
          // Unlike RelS, the list has a comma before its first value as well, as WriteBlock puts
          // it.
          for (float& y : HorD) {
            if (int r = f.Expect(",")) return r;
            if (int r = f.GetFloat(y)) return r;
          }
          return 0;
        }
        if (key == "StylPo") {
          // Renamed as the table's own Styl is: the rows are drawn in the
          // style the list read before the table gave that name.
          const int r = f.GetString(StylPo, int32_t(KeyLimit(TableObjectKeys(), "", key)));
          if (!r && Painter) ApplyStyleRename(Painter->renames, StylPo);
          return r;
        }
        if (key == "Matx") {
          if (int r = sized(key)) return r;
          return Matx.empty() ? 0 : ReadGrid(f, key);
        }
        if (key == "Obla") return ReadAreas(f);
        if (key == "Pole") {
          if (!Pole) Pole = new TVykPole(Painter);
          int e = 0;
          const int r = Pole->ReadPole(f, e);
          if (!r && Painter) Pole->RenameStyles(Painter->renames);
          return r;
        }
        if (key == "GenTisk") {
          if (!GenTisk) GenTisk = std::make_unique<TGenTiskTab>();
          int e = 0;
          return GenTisk->ReadGenTisk(f, e);
        }
        SetLibError(Cz("Neznámá proměnná '") + key + "' !");
        return 1;
      },
      80);
  if (err) return err;
  // Left until the whole block is in, since the key Pole may come anywhere among the keys or not
  // at all.
  if (Pole && (err = Pole->CheckNoteSlots(f)) != 0) return err;
  Recompute();
  if ((err = f.Expect(")")) != 0) return err;
  f.SkipBlanks();
  return 0;
}

// One line per row, the field numbers parted by commas. Without a Matx no line is written,
// whatever Lin says.
int TVykTable::EmitMatx(TBufFil& f, int& err) const {
  for (int32_t r = 0; r < Lin && !Matx.empty(); ++r) {
    std::string s = "  ";
    for (int32_t c = 0; c < Col; ++c) s += (c ? "," : "") + std::to_string(CellField(r, c));
    f.PutLine(s, err);
  }
  return err;
}

int TVykTable::EmitObla(TBufFil& f, int& err) const {
  for (const TTabObla& a : Obla) {
    f.PutText("   " + AreaLine(a), err);
    f.PutString(a.Typ, 21, err);
    f.PutLine("", err);
  }
  return f.PutLine("   *", err);
}

// Writes the keys in the order ReadKeys demands, Col and Lin before the lists sized by them. The
// table itself may change: CompactFields renumbers its fields first, so numbers held by a caller
// from before the call may no longer fit.
int TVykTable::WriteBlock(TBufFil& f, int& err, bool styleDefs) {
  if (err) return err;
  // The sizes the reader takes.
  if (Col > kMaxSide || Lin > kMaxSide || int64_t(Col) * Lin > kMaxBlockCells) {
    SetLibError(Cz("Tabulka ") + std::to_string(Col) + " x " + std::to_string(Lin) +
                Cz(" je větší, než soubor nese (nejvýše ") + std::to_string(kMaxSide) + Cz(" sloupců či řádek a ") +
                std::to_string(kMaxBlockCells) + Cz(" buněk) !"));
    return err = 1;
  }
  // Must come before Matx and Pole are written, as both have to carry the same numbering. It also
  // makes a missing Pole, which is used below without a test.
  if (CompactFields()) return err = 1;
  TVykObjekt::WriteBlock(f, err, styleDefs);
  f.PutLine("  Col=" + std::to_string(Col), err);
  f.PutLine("  Lin=" + std::to_string(Lin), err);
  f.PutText("  RelS=", err);
  for (size_t i = 0; i < RelS.size(); ++i) {
    if (i) f.PutText(",", err);
    f.PutFloat(RelS[i], 4, err);
  }
  f.PutLine("", err);
  // Boundaries from the top: the block reads back wherever the table stands.
  f.PutText("  HorD=", err);
  // Boundaries at 50, 58 and 66 go out as ",0,8,16" in value; an empty HorD skips the loop, so
  // front() is not called on it.
  for (float y : HorD) {
    f.PutText(",", err);
    f.PutFloat(double(y) - double(HorD.front()), 4, err);
  }
  f.PutLine("", err);
  f.PutText("  StylPo=", err);
  f.PutString(StylPo, 17, err);
  f.PutLine("", err);
  f.PutLine("  Matx=", err);
  EmitMatx(f, err);
  if (!Obla.empty()) {
    f.PutLine("  Obla=", err);
    EmitObla(f, err);
  }
  f.PutLine("  Pole=", err);
  Pole->WritePole(f, err);
  if (GenTisk) {
    f.PutLine("  GenTisk=", err);
    GenTisk->WriteGenTisk(f, err);
  }
  f.PutLine("  *", err);
  return f.PutLine(")", err);
}

// Drops the fields that no cell names and closes the gaps in the numbering. With four fields and
// Matx {3,3,1,0}, fields 1 and 3 stay, renumber gives 1 for 1 and 2 for 3, and Matx becomes
// {2,2,1,0}. A table that does not own its Pole is refused, since its owner's numbers would be
// shifted too.
int TVykTable::CompactFields() {
  if (!OwnsPole) return 1;
  if (!Pole) Pole = new TVykPole(Painter);
  const size_t count = Pole->fields.size();
  std::vector<uint32_t> renumber(count + 1, 0);
  for (uint32_t f : Matx)
    if (f != 0 && f <= count) renumber[f] = 1;
  std::vector<TPoleItem> kept;
  // Going up through the old numbers keeps the fields in their order. Field numbers start at 1,
  // the vector at 0, hence old - 1.
  for (size_t old = 1; old <= count; ++old)
    if (renumber[old]) {
      kept.push_back(std::move(Pole->fields[old - 1]));
      renumber[old] = uint32_t(kept.size());
    }
  // A number beyond the field table becomes 0, an empty cell.
  for (uint32_t& f : Matx) f = f <= count ? renumber[f] : 0;
  Pole->fields = std::move(kept);
  return 0;
}

// Cells are compared by what their fields hold, not by field number, so two tables numbered
// differently can still be the same. The cheap tests of sizes and widths come first.
int TVykTable::SameAs(const TVykObjekt& other) const {
  const auto* o = dynamic_cast<const TVykTable*>(&other);
  if (!o || !TVykObjekt::SameAs(other) || Col != o->Col || Lin != o->Lin || RelS != o->RelS) return 0;
  if (Matx.size() != o->Matx.size()) return 0;
  for (size_t i = 0; i < Matx.size(); ++i) {
    const uint32_t a = Matx[i], b = o->Matx[i];
    // Where a number is 0 or has no field behind it there is nothing to compare, so the numbers
    // themselves must agree.
    if (a == 0 || b == 0 || !Pole || !o->Pole || int64_t(a) > Pole->FieldCount() ||
        int64_t(b) > o->Pole->FieldCount()) {
      if (a != b) return 0;
      continue;
    }
    if (!TVykPole::FieldsEqual(*Pole, int32_t(a), *o->Pole, int32_t(b))) return 0;
  }
  if (StylPo != o->StylPo || Obla.size() != o->Obla.size()) return 0;
  // The line type of an area is not compared.
  for (size_t i = 0; i < Obla.size(); ++i)
    if (AreaLine(Obla[i]) != AreaLine(o->Obla[i])) return 0;
  return 1;
}

int TVykTable::ReportDifferences(const TVykObjekt& other, TBufFil& report) {
  int err = 0;
  const auto* o = dynamic_cast<const TVykTable*>(&other);
  if (!o) return 0;
  if (Col != o->Col)
    report.PutLine(Cz("počet sloupců:  A = ") + std::to_string(Col) + ", B = " + std::to_string(o->Col), err);
  if (Lin != o->Lin)
    report.PutLine(Cz("počet řádek:  A = ") + std::to_string(Lin) + ", B = " + std::to_string(o->Lin), err);
  // The cells can be paired by row and column only if both grids have the same size; otherwise the
  // report ends with the sizes.
  if (Col != o->Col || Lin != o->Lin || !Pole || !o->Pole || Matx.size() != o->Matx.size()) return err;
  for (int32_t r = 0; r < Lin && !err; ++r)
    for (int32_t c = 0; c < Col && !err; ++c) {
      const uint32_t a = CellField(r, c), b = o->CellField(r, c);
      if (a == 0 || b == 0 || int64_t(a) > Pole->FieldCount() || int64_t(b) > o->Pole->FieldCount()) continue;
      if (TVykPole::FieldsEqual(*Pole, int32_t(a), *o->Pole, int32_t(b))) continue;
      // Rows and columns are counted from 1 for the reader of the report. A merged field that
      // differs is reported for each of its cells.
      report.PutLine(Cz("pole v řádce ") + std::to_string(r + 1) + " a sloupci " + std::to_string(c + 1) + " :", err);
      if (!err) err = TVykPole::ReportFieldDifference(*Pole, int32_t(a), *o->Pole, int32_t(b), report);
    }
  return err;
}

// The size counts a closing zero as well, so at most size - 1 bytes come back, and none for a size
// of 1 or less. After the header each text that is not empty is followed by "|"; a merged field
// adds its text once per cell. The loop stops once the room is full and the last resize cuts the
// overhang.
std::string TVykTable::Describe(int32_t size) const {
  const size_t max = size_t(std::max(size - 1, 0));
  std::string s = Cz("TAB: ř=") + std::to_string(Lin) + ", sl=" + std::to_string(Col) + " |";
  for (size_t i = 0; i < Matx.size() && s.size() < max; ++i) {
    const uint32_t f = Matx[i];
    if (!Pole || f == 0 || int64_t(f) > Pole->FieldCount()) continue;
    const char* t = Pole->GetText(int32_t(f));
    if (!*t) continue;
    s += t;
    if (s.size() < max) s += "|";
  }
  if (s.size() > max) s.resize(max);
  return s;
}

// Searches the field table and not the grid, so a field that no cell names any longer is searched
// too until CompactFields drops it.
bool TVykTable::ContainsWord(const std::string& word, bool whole, bool caseSensitive) const {
  return Pole && Pole->FindText(word, whole, caseSensitive);
}

int TVykTable::AddObla(const TTabObla& area) {
  Obla.push_back(area);
  return 0;
}

// The two nameless numbers are ignored: Mezera and Typ keep what a new TTabObla holds.
int TVykTable::AddOblaRect(int32_t linOd, int32_t linDo, int32_t colOd, int32_t colDo, uint8_t pocCar, uint8_t sirka,
                           int32_t, int32_t, uint16_t horni, uint16_t leva, uint16_t prava, uint16_t dolni) {
  TTabObla a;
  a.LinOd = linOd, a.LinDo = linDo, a.ColOd = colOd, a.ColDo = colDo;
  a.PocCar = pocCar, a.Sirka = sirka;
  a.Horni = horni, a.Leva = leva, a.Prava = prava, a.Dolni = dolni;
  return AddObla(a);
}

}  // namespace qvo::formlib
