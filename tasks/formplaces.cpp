/*
 * Reads the entries of scrambled form-map texts into byte tables of a task and derives the legend
 * tables from them. LoadFormFieldPlaces drives the work: it empties the tables, fills names and
 * places entry by entry, sorts them, regroups legend cells, binds places to DB fields by name, and
 * builds the legend tables last. The name and place tables run in parallel, so row k of one
 * belongs to row k of the other, and sorting moves both together. Legend and level tables refer to
 * places by number, so they hold only for the order in which they were built. Errors travel
 * through the shared ErrorText and DataErrorText, and the reading loops stop as soon as ErrorText
 * is set.
 */
#include "tasks/formplaces.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/structure.h"

namespace qvo {

using namespace platform;

namespace {

// The bits are copied, not converted: the table holds the float's raw 32-bit pattern in
// little-endian order.
float GetF32(const uint8_t* p) {
  const uint32_t u = LeGetU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
void PutF32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  LePutU32(p, u);
}

// Byte 0 is the length and the text follows. The length is capped at max, so a damaged length byte
// cannot make the read run past the entry.
std::string GetShort(const uint8_t* p, size_t max) {
  return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], max));
}
// Needs max + 1 bytes at p. Text beyond max is cut, and bytes behind the stored text keep their
// old content, so entries must be compared through GetShort and not byte by byte.
void PutShort(uint8_t* p, std::string_view s, size_t max) {
  const size_t n = std::min(s.size(), max);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s.data(), n);
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsLetterChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool SeparatorChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 26 || c == ','; }

// Skips separators; true when the entry goes on (no ';' and not at the end).
bool SkipSeparators(TBufTextFile& f, bool& ended) {
  // The ended flag tells the two false results apart: true when a ';' was consumed, false when the
  // text simply ran out. On a true result the first character of the item is still unread.
  ended = false;
  while (f.More()) {
    const char c = f.Look();
    if (c == ';') {
      f.SkipChar();
      ended = true;
      return false;
    }
    if (!SeparatorChar(c)) return true;
    f.SkipChar();
  }
  return false;
}

// Reading order of two places.
bool PlaceBefore(const TFormFieldPlace& a, const TFormFieldPlace& b) {
  // Page and object come first. Row and column decide only when both places are keyed; otherwise
  // Rect[1] is compared before Rect[0].
  if (a.Page != b.Page) return a.Page < b.Page;
  if (a.Object != b.Object) return a.Object < b.Object;
  if (a.KeyedRows != 0 && b.KeyedRows != 0) {
    if (a.Row != b.Row) return a.Row < b.Row;
    return a.Column < b.Column;
  }
  if (a.Rect[1] != b.Rect[1]) return a.Rect[1] < b.Rect[1];
  return a.Rect[0] < b.Rect[0];
}

// Holds one row of both parallel tables, so that a swap while sorting cannot part a name from its
// place.
struct TPlaceRow {
  std::string name;  // 31-byte entry
  std::array<uint8_t, kPlaceSize> place{};
  std::array<uint8_t, kPlaceNameSize> raw{};
};

// Reads rows 1..count of both tables. A row that lies beyond a table's end, or whose table is
// missing, stays zero.
std::vector<TPlaceRow> LoadRows(TTaskRec* t, int count) {
  std::vector<TPlaceRow> rows(size_t(std::max(count, 0)));
  std::vector<uint8_t>* names = GetPlaceNames(t);
  std::vector<uint8_t>* places = GetFieldPlaces(t);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (names && (i + 1) * kPlaceNameSize <= names->size())
      std::copy_n(names->data() + i * kPlaceNameSize, kPlaceNameSize, rows[i].raw.data());
    if (places && (i + 1) * kPlaceSize <= places->size())
      std::copy_n(places->data() + i * kPlaceSize, kPlaceSize, rows[i].place.data());
  }
  return rows;
}

// The parameter from is the zero-based table row that receives rows[0]. The tables are not grown
// here: rows that would fall outside are dropped.
void StoreRows(TTaskRec* t, const std::vector<TPlaceRow>& rows, size_t from) {
  std::vector<uint8_t>* names = GetPlaceNames(t);
  std::vector<uint8_t>* places = GetFieldPlaces(t);
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t k = from + i;
    if (names && (k + 1) * kPlaceNameSize <= names->size())
      std::copy(rows[i].raw.begin(), rows[i].raw.end(), names->begin() + k * kPlaceNameSize);
    if (places && (k + 1) * kPlaceSize <= places->size())
      std::copy(rows[i].place.begin(), rows[i].place.end(), places->begin() + k * kPlaceSize);
  }
}

// Quicksort with the middle element as pivot, as the tables have always
// been sorted (equal elements keep no defined order).
template <typename T, typename Less>
void MiddleQuickSort(std::vector<T>& v, int lo, int hi, Less less) {
  // Both bounds are inclusive, so an empty or one-element range ends at once.
  while (lo < hi) {
    int i = lo, j = hi;
    // The pivot has to be a copy: the swaps below can move the middle element while it is still
    // being compared against.
    const T pivot = v[size_t(lo + (hi - lo) / 2)];
    while (i <= j) {
      while (less(v[size_t(i)], pivot)) ++i;
      while (less(pivot, v[size_t(j)])) --j;
      if (i <= j) {
        std::swap(v[size_t(i)], v[size_t(j)]);
        ++i;
        --j;
      }
    }
    // Recursion takes the shorter part and the loop goes on with the longer one, which keeps the
    // stack depth near log2 of the count even for badly split input.
    if (j - lo < hi - i) {
      MiddleQuickSort(v, lo, j, less);
      lo = i;
    } else {
      MiddleQuickSort(v, i, hi, less);
      hi = j;
    }
  }
}

// Moves a pending message to DataErrorText. ErrorText must be empty afterwards, because
// ReadFormMapBlock would otherwise read no entry at all.
void AllocFailure() {
  if (!ErrorText.empty()) {
    DataErrorText = ErrorText;
    ErrorText.clear();
  }
}

}  // namespace

// Needs 28 bytes: four words at 0, four floats at 8, the DB field at 24 and two signed bytes at 26
// and 27. Encode must keep the same offsets.
TFormFieldPlace TFormFieldPlace::Decode(const uint8_t* p) {
  TFormFieldPlace f;
  f.Page = int16_t(LeGetU16(p));
  f.Object = int16_t(LeGetU16(p + 2));
  f.Row = int16_t(LeGetU16(p + 4));
  f.Column = int16_t(LeGetU16(p + 6));
  for (int i = 0; i < 4; ++i) f.Rect[i] = GetF32(p + 8 + 4 * i);
  f.DbField = LeGetU16(p + 24);
  f.Small1 = int8_t(p[26]);
  f.KeyedRows = int8_t(p[27]);
  return f;
}

void TFormFieldPlace::Encode(uint8_t* p) const {
  LePutU16(p, uint16_t(Page));
  LePutU16(p + 2, uint16_t(Object));
  LePutU16(p + 4, uint16_t(Row));
  LePutU16(p + 6, uint16_t(Column));
  for (int i = 0; i < 4; ++i) PutF32(p + 8 + 4 * i, Rect[i]);
  LePutU16(p + 24, DbField);
  p[26] = uint8_t(Small1);
  p[27] = uint8_t(KeyedRows);
}

// Needs 18 bytes. The Reps words fill bytes 2 to 11, so Ordinal at 12 follows directly on five
// levels; changing kMaxCycleLevels means moving all later offsets here, in Encode and in
// kLevelSize.
TPlaceLevel TPlaceLevel::Decode(const uint8_t* p) {
  TPlaceLevel l;
  l.Item = LeGetU16(p);
  for (int i = 0; i < kMaxCycleLevels; ++i) l.Reps[i] = LeGetU16(p + 2 + 2 * i);
  l.Ordinal = LeGetU16(p + 12);
  l.InLegend = p[14];
  l.Group = p[15];
  l.FirstColumn = LeGetU16(p + 16);
  return l;
}

void TPlaceLevel::Encode(uint8_t* p) const {
  LePutU16(p, Item);
  for (int i = 0; i < kMaxCycleLevels; ++i) LePutU16(p + 2 + 2 * i, Reps[i]);
  LePutU16(p + 12, Ordinal);
  p[14] = InLegend;
  p[15] = Group;
  LePutU16(p + 16, FirstColumn);
}

// Items are told apart by position alone: 1 is the name, 2 to 5 Page, Object, Row and Column, 6 to
// 9 the Rect values, 10 Small1 and 11 KeyedRows. An entry may stop early at ';', and the items it
// lacks keep their defaults.
bool ReadFormPlaceEntry(TBufTextFile& f, TFormPlaceEntry& e, int maxItems) {
  e = TFormPlaceEntry();
  bool ended = false;
  while (ErrorText.empty()) {
    if (!SkipSeparators(f, ended)) {
      // Also swallows the ';' behind an entry that was already complete at maxItems: that call
      // returned without reading it, so the next one meets it first.
      if (ended && e.Items == 0) continue;  // an empty entry
      // Items left at the end of the text without a closing ';' do not count as an entry, unless
      // maxItems was reached.
      return ended && ErrorText.empty();
    }
    if (e.Items >= maxItems) return ErrorText.empty();  // the last item ends the entry
    const int item = ++e.Items;
    if (item == 1) {
      f.ReadLetterName(e.Name);
      // Cut to 30 and upper-cased here, so later lookups can compare the stored names byte for
      // byte.
      e.Name = Cp1250UpperStr(e.Name.substr(0, 30));
      if (e.Name.empty()) f.ReportTextError(true);
    } else if (item <= 5) {
      // Read as 32 bits and checked before narrowing; 40000 would otherwise turn into a negative
      // page or row.
      const int32_t v = f.ReadSignedLong();
      if (!ErrorText.empty()) return false;
      if (v < -32768 || v > 32767) {
        f.ReportTextError(true);
        return false;
      }
      int16_t* slots[] = {&e.Place.Page, &e.Place.Object, &e.Place.Row, &e.Place.Column};
      *slots[item - 2] = int16_t(v);
    } else if (item <= 9) {
      const long double v = f.ReadDecimalNumber();
      if (!ErrorText.empty()) return false;
      e.Place.Rect[item - 6] = float(v);
    } else {
      const int32_t v = f.ReadSignedLong();
      if (!ErrorText.empty()) return false;
      if (v < -128 || v > 127) {
        f.ReportTextError(true);
        return false;
      }
      (item == 10 ? e.Place.Small1 : e.Place.KeyedRows) = int8_t(v);
    }
    if (e.Items == maxItems) return ErrorText.empty();
  }
  return false;
}

void ReadFormMapBlock(std::string_view scrambled, const std::function<bool(TFormPlaceEntry&)>& each) {
  // The key unscrambles in place: the block is read from a copy.
  std::vector<char> block(scrambled.begin(), scrambled.end());
  TBufTextFile f;
  f.InitBufMemText(int32_t(block.size()), block.data());
  f.SetBufScrambleKey(ModuleTextKey());
  f.OpenBufFile(1);
  // The heading line is read only to get past it; its text is not used.
  std::string heading;
  if (f.More()) f.ReadTextLine(heading);
  // One entry object serves the whole loop and is reset by each read, so the callback must copy
  // what it wants to keep. The file is closed whichever way the loop ends.
  TFormPlaceEntry e;
  while (ErrorText.empty() && ReadFormPlaceEntry(f, e))
    if (!each(e)) break;
  f.CloseBufFile();
}

// Creates only the tables that are missing. An existing table keeps its size and content even if
// it has fewer than n rows, so a caller that needs n rows must grow it, as LoadFormFieldPlaces
// does.
void AllocFormPlaces(TTaskRec* task, int n) {
  if (!task || n < 0) return;
  if (!GetPlaceNames(task)) SetPlaceNames(task, std::vector<uint8_t>(size_t(n) * kPlaceNameSize, 0));
  if (!GetLegends(task)) {
    SetLegends(task, std::vector<uint8_t>(size_t(n) * kLegendSize, 0));
    SetLegendCount(task, 0);
  }
  if (!GetFieldPlaces(task)) {
    SetFieldPlaces(task, std::vector<uint8_t>(size_t(n) * kPlaceSize, 0));
    SetFieldPlaceCount(task, 0);
  }
  AllocFailure();
}

void AllocPlaceLevels(TTaskRec* task, int n) {
  if (!task || n < 0) return;
  if (!GetPlaceLevels(task)) SetPlaceLevels(task, std::vector<uint8_t>(size_t(n) * kLevelSize, 0));
}

// Returns a decoded copy, so a change must be written back with Encode. The bound is the table's
// size in bytes, not the place count; callers loop up to the count themselves.
TFormFieldPlace PlaceAt(TTaskRec* task, int k) {
  std::vector<uint8_t>* p = GetFieldPlaces(task);
  if (!p || k < 1 || size_t(k) * kPlaceSize > p->size()) return {};
  return TFormFieldPlace::Decode(p->data() + size_t(k - 1) * kPlaceSize);
}

std::string PlaceNameAt(TTaskRec* task, int k) {
  std::vector<uint8_t>* p = GetPlaceNames(task);
  if (!p || k < 1 || size_t(k) * kPlaceNameSize > p->size()) return {};
  return GetShort(p->data() + size_t(k - 1) * kPlaceNameSize, 30);
}

TPlaceLevel LevelAt(TTaskRec* task, int k) {
  std::vector<uint8_t>* p = GetPlaceLevels(task);
  if (!p || k < 1 || size_t(k) * kLevelSize > p->size()) return {};
  return TPlaceLevel::Decode(p->data() + size_t(k - 1) * kLevelSize);
}

// Reorders names and places only. Legend and level tables hold place numbers and are not adjusted,
// so sort before BuildLegendTables.
void SortFieldPlaces(TTaskRec* task) {
  const int n = GetFieldPlaceCount(task);
  if (!task || n <= 1 || !GetFieldPlaces(task) || !GetPlaceNames(task)) return;
  std::vector<TPlaceRow> rows = LoadRows(task, n);
  MiddleQuickSort(rows, 0, n - 1, [](const TPlaceRow& a, const TPlaceRow& b) {
    return PlaceBefore(TFormFieldPlace::Decode(a.place.data()), TFormFieldPlace::Decode(b.place.data()));
  });
  StoreRows(task, rows, 0);
}

// Accepts 'L', digits, then an 'O' or 'V' form. The prefix is 'L' with its digits. It is set as
// soon as something follows the digits, so it can be filled even when the result is false.
bool ParseLegendPlaceName(TTaskRec* task, int k, std::string& prefix, std::string& part) {
  prefix.clear();
  part.clear();
  const std::string name = PlaceNameAt(task, k);
  if (name.size() < 2 || name[0] != 'L' || !IsDigitChar(name[1])) return false;
  size_t i = 1;
  while (i < name.size() && IsDigitChar(name[i])) ++i;
  if (i >= name.size()) return false;
  prefix = name.substr(0, std::min<size_t>(i, 16));
  if (name[i] == 'O') {
    // The part runs from 'O' up to an 'R' followed by digits, and something must follow those
    // digits. L12OABR3X gives prefix L12 and part OAB; L12OABR3 is refused. The search starts two
    // characters on, so at least one character stands between 'O' and 'R'.
    for (size_t r = i + 2; r < name.size(); ++r) {
      if (name[r] != 'R' || r + 1 >= name.size() || !IsDigitChar(name[r + 1])) continue;
      size_t d = r + 1;
      while (d < name.size() && IsDigitChar(name[d])) ++d;
      if (d >= name.size()) return false;
      part = name.substr(i, std::min<size_t>(r - i, 16));
      return true;
    }
    return false;
  }
  if (name[i] == 'V') {
    // Here the name ends in three digits and perhaps one letter, and the part is what lies between
    // 'V' and those digits. L7VAB012C gives prefix L7 and part AB; L7V012 is accepted with an
    // empty part.
    size_t end = name.size();
    if (IsLetterChar(name[end - 1])) --end;
    if (end < i + 4) return false;
    for (size_t d = end - 3; d < end; ++d)
      if (!IsDigitChar(name[d])) return false;
    part = name.substr(i + 1, std::min<size_t>(end - 3 - (i + 1), 16));
    return true;
  }
  return false;
}

// Expects the places already sorted by SortFieldPlaces, because a run is found as neighbouring
// rows with the same page and object. Clears ErrorText first, and returns the place count, not the
// number of groups.
uint16_t GroupLegendPlaces(TTaskRec* task) {
  ErrorText.clear();
  const int n = GetFieldPlaceCount(task);
  if (!task || n <= 0 || !GetFieldPlaces(task) || !GetPlaceNames(task)) return 0;
  int j = 1;
  std::string prefix, part;
  while (j <= n) {
    while (j <= n && !ParseLegendPlaceName(task, j, prefix, part)) ++j;
    if (j > n) break;
    const TFormFieldPlace first = PlaceAt(task, j);
    int end = j;
    // The run takes in every following place of the same page and object, whether or not its name
    // has the legend form.
    while (end + 1 <= n) {
      const TFormFieldPlace p = PlaceAt(task, end + 1);
      if (p.Page != first.Page || p.Object != first.Object) break;
      ++end;
    }
    if (end > j) {
      // The first legend name sets how many leading characters are compared in the whole run: with
      // L12OABR3X it is three, so names in L12 come before those in L13. Equal beginnings are
      // ordered by Rect[1], then Rect[0].
      const size_t len = prefix.size();
      std::vector<TPlaceRow> all = LoadRows(task, end);
      std::vector<TPlaceRow> run(all.begin() + (j - 1), all.end());
      MiddleQuickSort(run, 0, int(run.size()) - 1, [len](const TPlaceRow& a, const TPlaceRow& b) {
        const std::string na = GetShort(a.raw.data(), 30).substr(0, len), nb = GetShort(b.raw.data(), 30).substr(0, len);
        if (na != nb) return na < nb;
        const TFormFieldPlace pa = TFormFieldPlace::Decode(a.place.data()), pb = TFormFieldPlace::Decode(b.place.data());
        if (pa.Rect[1] != pb.Rect[1]) return pa.Rect[1] < pb.Rect[1];
        return pa.Rect[0] < pb.Rect[0];
      });
      StoreRows(task, run, size_t(j - 1));
    }
    j = end + 1;
  }
  return uint16_t(n);
}

// Scans from the highest level down and returns the second non-zero value it meets: {3, 7, 0, 0,
// 0} gives 3. With a single non-zero value only its low byte counts, so 261 gives 5; with none the
// result is 0.
uint16_t PlaceColumnValue(const TPlaceLevel& l) {
  int nonZero = 0;
  uint16_t only = 0;
  for (int i = kMaxCycleLevels - 1; i >= 0; --i) {
    if (l.Reps[i] == 0) continue;
    if (++nonZero == 2) return l.Reps[i];
    only = l.Reps[i];
  }
  return nonZero == 1 ? uint16_t(only & 0xFF) : 0;
}

// Binary search over the table sorted by BuildLegendTables; both must keep the same string
// comparison. The result k is the place number stored with the name, not the row in the legend
// table, and stays 0 when nothing is found.
bool FindLegend(TTaskRec* task, std::string_view name, int& k) {
  k = 0;
  const std::string want(name.substr(0, 30));
  if (!task || want.find_first_not_of(' ') == std::string::npos) return false;
  std::vector<uint8_t>* t = GetLegends(task);
  const int c = GetLegendCount(task);
  if (!t || c <= 0 || size_t(c) * kLegendSize > t->size()) return false;
  auto nameOf = [&](int i) { return GetShort(t->data() + size_t(i - 1) * kLegendSize, 30); };
  auto placeOf = [&](int i) { return int(LeGetU16(t->data() + size_t(i - 1) * kLegendSize + 31)); };
  int a = 1, b = c;
  // Stops with a and b adjacent, or equal for a single row, which is why both are tested
  // afterwards.
  while (b - a > 1) {
    const int m = (a + b) / 2;
    if (want < nameOf(m))
      b = m;
    else
      a = m;
  }
  if (nameOf(a) == want) {
    k = placeOf(a);
    return true;
  }
  if (nameOf(b) == want) {
    k = placeOf(b);
    return true;
  }
  return false;
}

// Works in two stages. The name table is always rebuilt first, since the walk below looks places
// up through FindLegend; the level and column tables follow only when there are places and the
// task description is complete.
void BuildLegendTables(TTaskRec* task) {
  if (!task) return;
  const int n = GetFieldPlaceCount(task);
  // The legend table, sorted by name.
  {
    std::vector<std::array<uint8_t, kLegendSize>> legends(size_t(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) {
      PutShort(legends[size_t(i - 1)].data(), PlaceNameAt(task, i), 30);
      // The place number travels with the name, so it survives the sort.
      LePutU16(legends[size_t(i - 1)].data() + 31, uint16_t(i));
    }
    if (n > 1)
      MiddleQuickSort(legends, 0, n - 1, [](const auto& a, const auto& b) {
        return GetShort(a.data(), 30) < GetShort(b.data(), 30);
      });
    std::vector<uint8_t> table(size_t(std::max(n, 0)) * kLegendSize);
    for (size_t i = 0; i < legends.size(); ++i) std::copy(legends[i].begin(), legends[i].end(), table.begin() + i * kLegendSize);
    SetLegends(task, std::move(table));
    SetLegendCount(task, uint16_t(std::max(n, 0)));
  }
  if (n <= 0 || !task->Descr.Complete()) return;
  AllocPlaceLevels(task, n);
  std::vector<uint8_t>* levels = GetPlaceLevels(task);
  if (!levels) return;
  // AllocPlaceLevels leaves an existing table as it is, so a shorter one is extended here before
  // the walk writes to row k.
  if (levels->size() < size_t(n) * kLevelSize) levels->resize(size_t(n) * kLevelSize, 0);

  TTaskDescription& d = task->Descr;
  int dataSeen = 0, relSeen = 0;
  bool stop = false;
  std::vector<uint8_t> columns;
  // The walk works on a local copy, which is stored back after it ends, also when an error stopped
  // it. Entries already present are kept and new ones appended.
  if (std::vector<uint8_t>* c = GetLegendColumns(task)) columns = *c;
  uint16_t columnCount = GetLegendColumnCount(task);
  if (columns.size() < size_t(columnCount) * kLegendColumnSize) columnCount = uint16_t(columns.size() / kLegendColumnSize);

  // A relation may name a 'V' item as its source instead of the cell's own item; the cell then
  // belongs if it is one of that item's parts. The number comes from a record, so it is
  // range-checked first.
  auto partOfV = [&](uint16_t v, uint16_t item) {
    if (v < 1 || v > d.Count() || d.Item(v).Kind != 'V') return false;
    for (int j = 1; j <= itemoff::kVParts; ++j)
      if (d.RecWord(v, itemoff::VPart(j) + itemoff::kVPartItem) == item) return true;
    return false;
  };

  TWalkCallbacks cb;
  cb.Set("ENQR", [&](TTaskRec&, uint16_t) { ++relSeen; });
  cb.Set("DIM", [&](TTaskRec& t, uint16_t item) {
    if (stop) return;
    // Counted before the lookup, so items without a place still take a number. The third DIM item
    // after two ENQR items gets Ordinal 5.
    ++dataSeen;
    int k = 0;
    if (!FindLegend(&t, ItemName(t, item, false).substr(0, 30), k) || k < 1 || k > n) return;
    TPlaceLevel l;
    l.Item = item;
    l.Ordinal = uint16_t(dataSeen + relSeen);
    int level = 0;
    // Climbs the enclosing 'C' items, so Reps[0] is the innermost cycle. Requiring each parent's
    // number to be below its child's guarantees an end even if the parent links are damaged.
    for (uint16_t p = d.Item(item).Parent, from = item; p >= 1 && p < from && d.Item(p).Kind == 'C';
         from = p, p = d.Item(p).Parent) {
      // Tested before the store, so a sixth level is reported instead of being written behind
      // Reps. This item's level entry is then left unwritten.
      if (level == kMaxCycleLevels) {
        SetDataErrorText(Cz("V SSD-popisu je více úrovní vnoření cyklu než ") + "5");
        stop = true;
        WalkStop = 1;
        return;
      }
      l.Reps[level++] = uint16_t(d.Binding(p).Repetition);
    }
    const uint16_t column = PlaceColumnValue(l);
    for (uint32_t r = 1; r <= d.Count() && !stop; ++r) {
      const char kind = d.Item(r).Kind;
      if (kind != 'E' && kind != 'N' && kind != 'Q' && kind != 'R') continue;
      if (!(d.RecWord(r, itemoff::kRelLegendFlags) & 1)) continue;
      const uint16_t source = d.RecWord(r, itemoff::kRelLegendSource);
      const uint8_t group = d.RecByte(r, itemoff::kRelLegendGroup);
      const char letter = char(d.RecByte(r, itemoff::kRelLegendLetter));
      // A relation belongs by its source, or by sharing the group the cell already has. The group
      // comes from the first match, so the order of the relations matters: one that precedes that
      // match is not looked at again.
      const bool belongs =
          ((source == item || partOfV(source, item)) && group != 0) || (group != 0 && group == l.Group);
      if (!belongs) continue;
      l.InLegend = 1;
      if (l.Group == 0) l.Group = group;
      // The address is computed anew on each call because resizing columns can move its storage;
      // do not keep a slot pointer across the resize.
      auto slotAt = [&](uint16_t entry, int s) { return columns.data() + size_t(entry - 1) * kLegendColumnSize + size_t(s) * kLegendSlotSize; };
      // Only the last column entry is examined. It is continued if one of its used slots has this
      // cell's column value; otherwise a new entry is begun, even if an earlier one would match.
      bool needNew = columnCount == 0;
      if (!needNew) {
        needNew = true;
        for (int s = 0; s < kLegendSlots; ++s) {
          const uint8_t* slot = slotAt(columnCount, s);
          if ((LeGetU16(slot) != 0 || slot[2] != 0) && LeGetU16(slot + 3) == column) needNew = false;
        }
      }
      if (needNew) {
        columns.resize(columns.size() + kLegendColumnSize, 0);
        ++columnCount;
      }
      // Entry numbers start at 1, so 0 means that the cell has no column entry yet.
      if (l.FirstColumn == 0) l.FirstColumn = columnCount;
      bool done = false;
      // The same relation and letter may come from several cells; it takes one slot per entry.
      for (int s = 0; s < kLegendSlots && !done; ++s) {
        uint8_t* slot = slotAt(columnCount, s);
        if (LeGetU16(slot) == r && char(slot[2]) == letter) done = true;
      }
      // A slot is free when both its item word and its letter byte are zero. The bytes written are
      // item at 0, letter at 2 and column value at 3. A fifth different pair in one entry finds no
      // free slot and raises the error below.
      for (int s = 0; s < kLegendSlots && !done; ++s) {
        uint8_t* slot = slotAt(columnCount, s);
        if (LeGetU16(slot) == 0 && slot[2] == 0) {
          LePutU16(slot, r);
          slot[2] = uint8_t(letter);
          LePutU16(slot + 3, column);
          done = true;
        }
      }
      if (!done) {
        SetDataErrorText(Cz("Maximální počet sloupců legendy @WL... pro jeden oddíl je ") + "4");
        stop = true;
        WalkStop = 1;
      }
    }
    l.Encode(levels->data() + size_t(k - 1) * kLevelSize);
  });
  WalkTaskDescription(*task, cb);
  SetLegendColumns(task, std::move(columns));
  SetLegendColumnCount(task, columnCount);
}

// Works on CurrentTask. The bound field number and the name must both agree; a place bound to m
// under another name does not count.
bool IsFieldPlaced(int m) {
  TTaskRec* t = CurrentTask;
  if (!t || !t->FieldTable || m < 1 || m > t->FieldTable->Count()) return false;
  if (!GetFieldPlaces(t) || !GetPlaceNames(t)) return false;
  const std::string name = Cp1250UpperStr(t->FieldTable->Fields[size_t(m - 1)].Name.substr(0, 32));
  const int n = GetFieldPlaceCount(t);
  for (int k = 1; k <= n; ++k)
    if (PlaceAt(t, k).DbField == m && Cp1250UpperStr(PlaceNameAt(t, k)) == name) return true;
  return false;
}

void LoadFormFieldPlaces(TTaskRec* task, const std::vector<TFormMapText>& texts, const std::vector<int>& pageCounts) {
  if (!task || texts.empty()) return;
  // A record without a sheet has no map to read into (the base record's
  // that the editor shows it is only lent).
  if (task->HasCase && task->CurSheet == 0) return;
  // The tables of the current sheet (or base record) start empty.
  const bool existed = GetPlaceNames(task) || GetFieldPlaces(task);
  const int fieldCount = task->FieldTable ? task->FieldTable->Count() : 0;
  SetFieldPlaceCount(task, 0);
  SetLegendCount(task, 0);
  SetLegendColumnCount(task, 0);
  SetLegendColumns(task, {});
  SetPlaceLevels(task, {});
  SetLegends(task, {});
  if (!existed) {
    SetPlaceCapacity(task, int16_t(fieldCount));
    SetOwnFormMap(task, 1);
    AllocFormPlaces(task, fieldCount);
  }
  // Tables that came with the module are memory tables too: a map of more
  // places than the module's own grows them to one place per DB field.
  if (GetPlaceCapacity(task) < fieldCount) SetPlaceCapacity(task, int16_t(fieldCount));
  AllocFormPlaces(task, fieldCount);
  // Fetched only after the last AllocFormPlaces, which may still have created one of the tables.
  std::vector<uint8_t>* names = GetPlaceNames(task);
  std::vector<uint8_t>* places = GetFieldPlaces(task);
  if (names && names->size() < size_t(fieldCount) * kPlaceNameSize) names->resize(size_t(fieldCount) * kPlaceNameSize, 0);
  if (places && places->size() < size_t(fieldCount) * kPlaceSize) places->resize(size_t(fieldCount) * kPlaceSize, 0);
  // The smallest of all limits, because the callback below writes through raw pointers with only
  // this count to hold it back.
  int capacity = std::min<int>(fieldCount, GetPlaceCapacity(task));
  if (names) capacity = std::min<int>(capacity, int(names->size() / kPlaceNameSize));
  if (places) capacity = std::min<int>(capacity, int(places->size() / kPlaceSize));
  if (!names || !places) capacity = 0;
  int count = 0, pageOffset = 0;
  for (size_t i = 0; i < texts.size() && count < capacity; ++i) {
    ReadFormMapBlock({texts[i].Data, size_t(std::max<int32_t>(texts[i].Length, 0))}, [&](TFormPlaceEntry& e) {
      // Pages are numbered from the start of the whole form: with page counts 2 and 3, page 1 of
      // the third text becomes page 6.
      e.Place.Page = int16_t(e.Place.Page + pageOffset);
      // Zero marks the place as unbound until the name loop below; the final check relies on it.
      e.Place.DbField = 0;
      PutShort(names->data() + size_t(count) * kPlaceNameSize, e.Name, 30);
      e.Place.Encode(places->data() + size_t(count) * kPlaceSize);
      ++count;
      // A false result stops the reading once the tables are full, so entries beyond the capacity
      // are not taken.
      return count < capacity;
    });
    if (!ErrorText.empty()) break;
    pageOffset += i < pageCounts.size() ? pageCounts[i] : 0;
  }
  // Set even after a reading error, so the count covers the entries stored before it.
  SetFieldPlaceCount(task, int16_t(count));
  if (!ErrorText.empty()) return;
  // Sorting must come first, since grouping needs neighbouring rows, and both must precede the
  // binding, which takes the first place in the final order.
  if (count > 1) {
    SortFieldPlaces(task);
    GroupLegendPlaces(task);
  }
  // Each DB field binds the first place of its name.
  for (int m = 1; m <= fieldCount; ++m) {
    // Cut and upper-cased just as ReadFormPlaceEntry does with place names; otherwise long or
    // lower-case field names would not match.
    const std::string fname = Cp1250UpperStr(task->FieldTable->Fields[size_t(m - 1)].Name.substr(0, 30));
    for (int k = 1; k <= count; ++k) {
      TFormFieldPlace p = PlaceAt(task, k);
      if (PlaceNameAt(task, k) == fname) {
        p.DbField = uint16_t(m);
        p.Encode(places->data() + size_t(k - 1) * kPlaceSize);
        break;
      }
    }
  }
  for (int k = 1; k <= count; ++k) {
    // A place that no field claimed is reported by name, and the function returns with the legend
    // tables still empty.
    if (PlaceAt(task, k).DbField == 0) {
      SetErrorText(Cz("Ve WPOS je a v SSD chybí pole ") + PlaceNameAt(task, k).substr(0, 60));
      return;
    }
  }
  AllocPlaceLevels(task, count);
  BuildLegendTables(task);
}

}  // namespace qvo
