#include "editor/codelist.h"

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "common/chars.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "db/descr.h"
#include "db/keybytes.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "exchange/exchfields.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/itemnames.h"
#include "tasks/itemvalues.h"
#include "tasks/notfound.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

std::unique_ptr<TSeleCis> g_list;

// Order state per selection window (task name and S item): 0 not yet
// opened, 1 and 3 by code, 2 and 4 by text (3 and 4: the default taken at
// the first opening).
std::map<std::pair<std::string, uint16_t>, uint8_t>& OrderStates() {
  static std::map<std::pair<std::string, uint16_t>, uint8_t> states;
  return states;
}

int KeyTypeOf(char type) {
  switch (type) {
    case 'D': case 'I': return kKeyInt32;
    case 'O': return kKeyDouble;
    case 'P': return kKeyComp;
    case 'R': return kKeyReal48;
    case 'S': return kKeySingle;
    case 'X': return kKeyExtended;
    default: return kKeyNone;
  }
}

const uint8_t* ColumnBytes(TDataComplex* l, const TCodeListColumn& col) {
  char type = 0;
  std::string name;
  int32_t offset = 0;
  uint8_t decimals = 0, length = 0;
  return FieldInfoByNumber(l, col.FieldNo, type, name, offset, decimals, length);
}

// The text of a column of the linked file's current record.
std::string ColumnText(TDataComplex* l, const TCodeListColumn& col) {
  const uint8_t* v = ColumnBytes(l, col);
  if (!v) return {};
  if (col.Type == 'C' || col.Type == 'B') {
    std::string t(reinterpret_cast<const char*>(v), col.Type == 'B' ? 1 : col.Length);
    TranslateBytes(t, InputCharTable.data());
    return t;
  }
  int kind = 0;
  // Dates in full; numbers right-aligned in the column's width.
  return FieldValueToText(v, col.Type, col.Length, col.Decimals,
                          col.Type == 'D' ? TValueTextMode::Whole : TValueTextMode::Padded, kind);
}

// The key bytes of a column's text, as the linked index stores them.
std::string ColumnKey(const TCodeListColumn& col, const std::string& text) {
  if (col.Type == 'C') {
    std::string v = text.substr(0, col.Length);
    TranslateBytes(v, OutputCharTable.data());
    v.resize(col.Length, ' ');
    return MakeSortKey(v, true);
  }
  if (col.Type == 'B') return text.empty() ? std::string(" ") : text.substr(0, 1);
  uint8_t value[16] = {};
  ConvertFieldText(TrimCtl(text), value, col.Type, col.Length, true, false);
  return ValueKeyBytes(value, KeyTypeOf(col.Type));
}

// A record whose NEPLATIPO lies on or before the validity reference date is
// no longer valid; an empty one never ends.
}  // namespace

bool RecordStillValid(TDataComplex* l) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  const uint8_t* v = FieldInfoByName(l, "NEPLATIPO", type, number, decimals, length);
  if (!v) return true;
  std::string reference;
  int size = 0;
  BuildNeplatipoKey(l, ValidityDate, reference, size);
  if (size <= 0 || reference.size() < size_t(size)) return true;
  std::string value;
  if (type == 'D') {
    int32_t day = 0;
    std::memcpy(&day, v, 4);
    if (day == 0) return true;
    value = ValueKeyBytes(&day, kKeyInt32);
  } else {
    value.assign(reinterpret_cast<const char*>(v), size_t(size));
    if (value.find_first_not_of(' ') == std::string::npos) return true;
  }
  return value.compare(0, size_t(size), reference, 0, size_t(size)) > 0;
}

namespace {

uint8_t OrderIndex(const TSeleCis& s) { return s.Order == 1 ? s.Descr.CodeIndex : s.Descr.TextIndex; }
int KeyColumnIndex(const TSeleCis& s) { return s.Order == 1 ? 0 : 1; }

// The linked file whose order the picker changed, with the key it had.
struct TOrderNote {
  TDataComplex* Linked = nullptr;
  uint8_t KeptKey = 0;
};
TOrderNote& OrderNote() {
  static TOrderNote note;
  return note;
}

void UseOrderIndex(TSeleCis& s) {
  TDataComplex* l = s.Descr.Linked;
  const uint8_t k = OrderIndex(s);
  if (l->KeyNo == k) return;
  if (!OrderNote().Linked) OrderNote() = {l, l->KeyNo};
  SelectKeyAfterWrite(l, k);
}

bool InList(const TSeleCis& s) {
  TDataComplex* l = s.Descr.Linked;
  if (l->AtEnd) return false;
  const std::string key = CurrentKeyValue(l);
  return key.compare(0, s.Descr.Prefix.size(), s.Descr.Prefix) == 0;
}

std::vector<std::string> CurrentRow(const TSeleCis& s) {
  std::vector<std::string> row;
  const std::vector<TCodeListColumn>& cols = s.Descr.Columns;
  const int first = KeyColumnIndex(s);
  row.push_back(ColumnText(s.Descr.Linked, cols[size_t(first)]));
  row.push_back(ColumnText(s.Descr.Linked, cols[size_t(1 - first)]));
  for (size_t i = 2; i < cols.size(); ++i) row.push_back(ColumnText(s.Descr.Linked, cols[i]));
  return row;
}

// Positions the linked file at the first record whose key is at or above
// the row's key column (behind the prefix).
void SeekRow(TSeleCis& s, const std::string& keyText) {
  const TCodeListColumn& col = s.Descr.Columns[size_t(KeyColumnIndex(s))];
  SeekKey(s.Descr.Linked, s.Descr.Prefix + ColumnKey(col, keyText));
}

// Positions the linked file at the given row's own record: rows whose key
// texts are equal stand together in the index, so the seek by the key column
// lands on the first of them and the row is looked for among them. True when
// it was found; otherwise the file stands where the seek put it (a typed
// text, or a row no longer in the list).
bool SeekGivenRow(TSeleCis& s, const std::vector<std::string>& given) {
  SeekRow(s, given[0]);
  if (!DataErrorText.empty()) return false;
  TDataComplex* l = s.Descr.Linked;
  const int32_t first = l->AtEnd ? 0 : l->RecNo;
  while (InList(s)) {
    const std::vector<std::string> r = CurrentRow(s);
    if (r == given) return true;
    if (r[0] != given[0]) break;
    GoNext(l);
    if (!DataErrorText.empty()) return false;
  }
  if (first > 0) SeekRow(s, given[0]);
  return false;
}

// Steps in Forward direction from the record reached until a row of the
// list that differs from Given; AtEnd when the list ends first.
bool Walk(TSeleCis& s, bool forward, const std::vector<std::string>& given, std::vector<std::string>& row,
          bool& atEnd) {
  TDataComplex* l = s.Descr.Linked;
  for (;;) {
    if (!DataErrorText.empty()) return false;
    if (!InList(s)) {
      atEnd = true;
      return true;
    }
    if (s.Descr.Dated && !RecordStillValid(l)) {
      forward ? GoNext(l) : GoPrev(l);
      continue;
    }
    std::vector<std::string> r = CurrentRow(s);
    if (r == given) {
      forward ? GoNext(l) : GoPrev(l);
      continue;
    }
    row = r;
    s.LastRow = r;
    s.PositionedRec = l->RecNo;
    atEnd = false;
    return true;
  }
}

bool Empty(const std::vector<std::string>& row) {
  for (const std::string& c : row)
    if (c.find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

bool OnLastRow(const TSeleCis& s, const std::vector<std::string>& row) {
  return !row.empty() && row == s.LastRow && s.PositionedRec > 0 && s.Descr.Linked->RecNo == s.PositionedRec &&
         !s.Descr.Linked->AtEnd;
}

std::string LinkedFieldName(std::string name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(0, dot + 1);
  const size_t lt = name.find('<');
  if (lt != std::string::npos) name.resize(lt);
  return Cp1250UpperStr(TrimCtl(name).substr(0, 30));
}

// The key form of a value of Type and Length at Address (character values
// as sort keys); empty without one.
std::string ValueKey(const uint8_t* address, char type, uint16_t length) {
  if (!address) return {};
  if (type == 'C') return MakeSortKey(std::string(reinterpret_cast<const char*>(address), length), true);
  if (type == 'B') return std::string(1, char(address[0]));
  return ValueKeyBytes(address, KeyTypeOf(type));
}

// The current value of description item Item in key form (a V item as
// composed); empty when it has none.
std::string ItemKey(TTaskRec* task, uint16_t item) {
  if (item < 1 || item > task->Descr.Count()) return {};
  if (task->Descr.Item(item).Kind == 'V') {
    bool empty = false;
    if (!ComposeVValue(task, item, empty)) return {};
    const TVValue& v = VValueOf(*task, item);
    return std::string(reinterpret_cast<const char*>(v.Value.data()), v.Length);
  }
  const char kind = task->Descr.Item(item).Kind;
  const bool relation = kind == 'E' || kind == 'N' || kind == 'Q' || kind == 'R';
  uint16_t element = 0, length = 0;
  uint8_t decimals = 0;
  char type = 0;
  int32_t offset = 0;
  uint8_t* address = nullptr;
  GetItemAddress(task, relation ? TItemBufferKind::Relation : TItemBufferKind::Record, item, element, decimals,
                 length, type, offset, address);
  return ValueKey(address, type, length);
}

// The record field of the field: a form place's field or a task item's; 0
// when the task lacks it (a place of a damaged map may name one).
uint16_t FieldDbNumber(TTaskRec* task, int32_t field) {
  uint16_t dbField = 0;
  if (field > 0) {
    if (field > GetFieldPlaceCount(task)) return 0;
    dbField = PlaceAt(task, field).DbField;
  } else if (field < 0 && -field <= 65535) {
    dbField = TaskItemToDbField(task, uint16_t(-field));
  }
  if (dbField == 0 || !task->FieldTable || dbField > task->FieldTable->Count()) return 0;
  return dbField;
}

// The description item of the field.
uint16_t FieldItem(TTaskRec* task, int32_t field) {
  const uint16_t dbField = FieldDbNumber(task, field);
  return dbField ? DbFieldToDataItem(task, dbField) : 0;
}

bool Fail() {
  SetDataErrorTextCz("Chyba při otevírání selekčního okna");
  g_list.reset();
  return false;
}

}  // namespace

TSeleCis* CurrentCodeList() { return g_list.get(); }
void FreeCodeList() { g_list.reset(); }
void ResetCodeListState() {
  g_list.reset();
  OrderStates().clear();
  OrderNote() = {};
}

void RestoreCodeListOrder() {
  const TOrderNote note = OrderNote();
  OrderNote() = {};
  if (!note.Linked) return;
  // Only a file still open in an active task is touched.
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
    TTaskRec* t = ActiveTask(n);
    if (t && t->Complex && t->Complex.get() == note.Linked && note.Linked->FileBlock) {
      if (note.Linked->KeyNo != note.KeptKey) SelectKeyAfterWrite(note.Linked, note.KeptKey);
      return;
    }
  }
}

bool OpenCodeListOver(const TCodeListDescr& descr, int order) {
  g_list.reset();
  TDataComplex* l = descr.Linked;
  if (!l || !l->FileBlock || !l->Keys || descr.Columns.size() < 2 || descr.CodeIndex < 1 ||
      descr.CodeIndex > l->Keys->Count || descr.TextIndex < 1 || descr.TextIndex > l->Keys->Count)
    return Fail();
  auto s = std::make_unique<TSeleCis>();
  s->Descr = descr;
  s->Descr.Prefix.resize(std::min(s->Descr.Prefix.size(), kCodeListPrefixMax));
  for (TCodeListColumn& c : s->Descr.Columns) {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    if (!FieldInfoByName(l, c.Name, type, number, decimals, length)) return Fail();
    c.FieldNo = number;
    c.Type = type;
    c.Length = length;
    c.Decimals = decimals;
  }
  s->Order = order == 1 ? 1 : 0;
  s->ColumnCount = int(s->Descr.Columns.size());
  g_list = std::move(s);
  UseOrderIndex(*g_list);
  if (!DataErrorText.empty()) return Fail();
  return true;
}

bool OpenCodeList(int32_t field, bool infoOnly, int& columns, int& order, bool& reverseAllowed,
                  std::string& caption) {
  if (!infoOnly) g_list.reset();
  TTaskRec* task = CurrentTask;
  if (!task) return false;
  const uint16_t item = FieldItem(task, field);
  const uint16_t sel = item + 1;
  if (item < 1 || sel > task->Descr.Count() || task->Descr.Item(sel).Kind != 'S' ||
      sel > task->Descr.Bindings.size())
    return false;
  if (infoOnly) return true;
  const TTaskDescription& d = task->Descr;
  const TItemBinding& b = d.Binding(sel);
  TCodeListDescr descr;
  descr.Linked = b.LinkComplex;
  descr.CodeIndex = b.IndexNo;
  descr.TextIndex = b.LinkComplex2 == b.LinkComplex && b.IndexNo2 ? b.IndexNo2 : b.IndexNo;
  for (int j = 0; j < 4; ++j) {
    const std::string name = LinkedFieldName(d.RecStr(sel, itemoff::kSSelField[j], 30));
    if (name.empty()) break;
    descr.Columns.push_back({name});
  }
  descr.Prefix = ItemKey(task, d.RecWord(sel, itemoff::kSKeyItem)).substr(0, kCodeListPrefixMax);
  // The picker's caption names the field the value goes to.
  descr.Caption = TrimCtl(task->FieldTable->Fields[size_t(FieldDbNumber(task, field) - 1)].Name);
  if (descr.Linked)
    descr.Dated = IsValidityKey(descr.Linked, descr.CodeIndex) || IsValidityKey(descr.Linked, descr.TextIndex);
  uint8_t& state = OrderStates()[{task->Name, sel}];
  if (state == 0) state = 3;  // the default: by code
  if (!OpenCodeListOver(descr, state == 1 || state == 3 ? 1 : 0)) return false;
  g_list->Owner = task;
  g_list->Field = field;
  g_list->SelItem = sel;
  columns = g_list->ColumnCount;
  order = g_list->Order;
  reverseAllowed = descr.CodeIndex != descr.TextIndex;
  caption = descr.Caption;
  return true;
}

namespace {

// One step of the picker in either direction.
bool Fetch(std::vector<std::string>& row, bool& atEnd, bool forward) {
  atEnd = false;
  TSeleCis* s = g_list.get();
  if (!s) return true;
  UseOrderIndex(*s);
  TDataComplex* l = s->Descr.Linked;
  const std::vector<std::string> given = row;
  if (OnLastRow(*s, given)) {
    forward ? GoNext(l) : GoPrev(l);
  } else if (forward) {
    // An empty row starts at the list's first record.
    if (Empty(given))
      SeekKey(l, s->Descr.Prefix);
    else
      SeekGivenRow(*s, given);
  } else {
    // The first record at or above the row (past the list for no row), then
    // the one before it; past the end of the file the last record.
    if (Empty(given)) {
      std::string past = s->Descr.Prefix;
      past.resize(std::max<size_t>(past.size() + 1, l->Keys->Keys[size_t(OrderIndex(*s) - 1)].KeyLength), '\xff');
      SeekKey(l, past);
    } else {
      SeekGivenRow(*s, given);
    }
    if (!DataErrorText.empty()) return false;
    if (l->AtEnd)
      GoBottom(l);
    else
      GoPrev(l);
  }
  return Walk(*s, forward, given, row, atEnd);
}

}  // namespace

bool FetchNext(std::vector<std::string>& row, bool& atEnd) { return Fetch(row, atEnd, true); }
bool FetchPrevious(std::vector<std::string>& row, bool& atEnd) { return Fetch(row, atEnd, false); }

bool DescribeOrder(int order, int& keyColumn, std::vector<int>& widths, std::vector<std::string>& row) {
  TSeleCis* s = g_list.get();
  if (!s) return true;
  const int former = s->Order;
  s->Order = order == 1 ? 1 : 0;
  UseOrderIndex(*s);
  if (!DataErrorText.empty()) return false;
  const std::vector<TCodeListColumn>& cols = s->Descr.Columns;
  keyColumn = s->Order == 1 ? 1 : 2;
  widths.clear();
  widths.push_back(cols[size_t(KeyColumnIndex(*s))].Length);
  widths.push_back(cols[size_t(1 - KeyColumnIndex(*s))].Length);
  for (size_t i = 2; i < cols.size(); ++i) widths.push_back(cols[i].Length);
  if (s->Owner && s->SelItem) OrderStates()[{s->Owner->Name, s->SelItem}] = uint8_t(s->Order == 1 ? 1 : 2);
  // The row's value of the new key column: its first column when the order
  // stays, its second when it changed.
  const size_t at = former == s->Order ? 0 : 1;
  if (row.size() > at && row[at].find_first_not_of(' ') != std::string::npos) {
    if (former != s->Order && row.size() >= 2) std::swap(row[0], row[1]);
    SeekRow(*s, row[0]);
    if (!DataErrorText.empty()) return false;
    s->LastRow.clear();
    s->PositionedRec = 0;
  }
  return true;
}

namespace {

// Relation item fields the legend lookup reads.
constexpr int kRelLinkedField = 20, kRelPrefixItem = 168, kRelPrefix = 170;

// Free form, never exponent form: the fewest digits that read back as X
// (100000, 0.0001), as a legend shows a number.
template <typename T>
std::string Shortest(T x) {
  char buf[1200];  // the longest double in fixed form has some 770 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (r.ec != std::errc()) return {};
  return std::string(buf, r.ptr);
}

// A 6-byte real holds some 12 digits: the fewest digits that read back as
// the same real, not those of the double that holds it (1.1, never
// 1.1000000000003638).
std::string ShortestReal48(const uint8_t* v) {
  const double x = platform::Real48ToDouble(v);
  for (int digits = 1; digits <= 17; ++digits) {
    char buf[64];
    const auto w = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1);
    double y = 0;
    uint8_t back[6];
    if (w.ec == std::errc() && std::from_chars(buf, w.ptr, y).ec == std::errc() && platform::DoubleToReal48(y, back) &&
        std::memcmp(back, v, sizeof back) == 0)
      return Shortest(y);
  }
  return Shortest(x);
}

}  // namespace

// The text of a legend value: B and C as stored, numbers in their shortest
// form; trailing blanks removed.
std::string LegendValueText(const uint8_t* v, char type, uint16_t length) {
  std::string t;
  switch (type) {
    case 'B': t.assign(1, char(v[0])); break;
    case 'C':
      t.assign(reinterpret_cast<const char*>(v), length);
      TranslateBytes(t, InputCharTable.data());
      break;
    case 'D': case 'I': t = std::to_string(platform::LeGetI32(v)); break;
    case 'P': {
      int64_t x = 0;
      std::memcpy(&x, v, 8);
      t = std::to_string(x);
      break;
    }
    case 'O': {
      double x = 0;
      std::memcpy(&x, v, 8);
      t = Shortest(x);
      break;
    }
    case 'R': t = ShortestReal48(v); break;
    case 'S': {
      float x = 0;
      std::memcpy(&x, v, 4);
      t = Shortest(x);
      break;
    }
    case 'X': t = Shortest(platform::ExtendedToDouble(v)); break;
    default: break;
  }
  return TrimTrailCtl(t);
}

namespace {

// The key form of Item's value in the row of the form place Place: a
// repeated section's row looks its legend up by its own code, whatever row
// the task's counters stand on.
std::string PlaceItemKey(TTaskRec* task, int place, uint16_t item) {
  TTaskDescription& d = task->Descr;
  if (item < 1 || item > d.Count()) return {};
  const char kind = d.Item(item).Kind;
  if (kind == 'V') return ItemKey(task, item);
  const bool relation = kind == 'E' || kind == 'N' || kind == 'Q' || kind == 'R';
  uint16_t element = 0;
  uint8_t bufferKind = 0;
  uint8_t* address = nullptr;
  GetCellAddress(task, place, relation ? TItemBufferKind::Relation : TItemBufferKind::Record, element, bufferKind,
                 address, item);
  return ValueKey(address, char(d.RecByte(item, itemoff::kType)), d.RecWord(item, itemoff::kLength));
}

// The relation's key for the place: the prefix item's value or the stored
// prefix, then the key item's value.
std::string RelationKey(TTaskRec* task, int place, uint16_t r) {
  const TTaskDescription& d = task->Descr;
  const uint16_t prefixItem = d.RecWord(r, kRelPrefixItem);
  std::string key =
      prefixItem ? PlaceItemKey(task, place, prefixItem).substr(0, kCodeListPrefixMax) : d.RecStr(r, kRelPrefix, 16);
  return key + PlaceItemKey(task, place, d.RecWord(r, itemoff::kKeyItem));
}

// Looks the relation's record up in its linked file; the file stands on it
// when found. The key (RelationKey) is padded to the index's key length
// before the validity part and never longer than 64 bytes.
bool LookupRelation(TTaskRec* task, int place, uint16_t r, TDataComplex* l, uint8_t k) {
  std::string key = RelationKey(task, place, r);
  const bool dated = IsValidityKey(l, k);
  std::string validity;
  int h = 0;
  if (dated) BuildNeplatipoKey(l, ValidityDate, validity, h);
  const size_t length = l->Keys->Keys[size_t(k - 1)].KeyLength;
  key.resize(length > size_t(std::max(h, 0)) ? length - size_t(std::max(h, 0)) : key.size(), ' ');
  if (key.size() > kRelationKeyMax) key.resize(kRelationKeyMax);
  if (l->KeyNo != k) SelectKeyAfterWrite(l, k);
  SeekKey(l, key);
  auto sameKey = [&] { return !l->AtEnd && CurrentKeyValue(l).compare(0, key.size(), key) == 0; };
  // Records of the same key that are no longer valid are passed over.
  while (DataErrorText.empty() && dated && sameKey() && !RecordStillValid(l)) GoNext(l);
  return DataErrorText.empty() && sameKey() && (!dated || RecordStillValid(l));
}

// The same in a dBASE-style table, through the index the relation's slot
// names; the table's cursor stands on the record when found.
bool LookupTableRelation(TTaskRec* task, int place, uint16_t r, TDbfHandle& h, uint8_t slot) {
  const uint8_t index = slot >= 1 && slot <= kTableIndexSlots ? h.CursorIndex[slot - 1] : 0;
  if (index == 0) return false;
  TDbfCursor& c = h.Cursor;
  if (c.CurrentIndexNo != index) c.SelectIndex(index);
  if (!DataErrorText.empty() || !c.CurrentIndex) return false;
  std::string key = RelationKey(task, place, r);
  key.resize(std::min<size_t>(c.CurrentIndex->KeyLength, kRelationKeyMax), ' ');
  c.Seek(key);
  return DataErrorText.empty() && !c.AtEnd() && c.CurrentKey().compare(0, key.size(), key) == 0;
}

}  // namespace

bool LegendLookupText(TTaskRec* task, int place, std::string& out, size_t maxLength) {
  out.clear();
  if (!task) return false;
  const TPlaceLevel level = LevelAt(task, place);
  const std::vector<uint8_t>* columns = GetLegendColumns(task);
  if (level.FirstColumn == 0 || !columns || size_t(level.FirstColumn) * kLegendColumnSize > columns->size())
    return false;
  if (maxLength >= 1) out.assign(1, '\0');
  const uint8_t* entry = columns->data() + size_t(level.FirstColumn - 1) * kLegendColumnSize;
  TTaskDescription& d = task->Descr;
  for (int slot = 0; slot < kLegendSlots; ++slot) {
    const uint8_t* sl = entry + size_t(slot) * kLegendSlotSize;
    const uint16_t r = platform::LeGetU16(sl);
    const char letter = char(sl[2]);
    if (r < 1 || r > d.Count() || r > d.Bindings.size()) continue;
    const char kind = d.Item(r).Kind;
    if (kind != 'E' && kind != 'N' && kind != 'Q' && kind != 'R') continue;
    const TItemBinding& b = d.Binding(r);
    TDataComplex* l = b.LinkComplex;
    TDbfHandle* table = l ? nullptr : b.LinkTable;
    const std::string name = LinkedFieldName(d.RecStr(r, itemoff::kName, 30));
    bool own = false, found = false;
    int keyNo = 0;
    int32_t recNo = 0;
    uint8_t state = 0;
    bool atEnd = false;
    // The linked field's bytes when the record was found.
    const uint8_t* v = nullptr;
    int have = 0;
    if (table) {
      // A dBASE-style code list: its table is searched through the index
      // of the relation's slot.
      const int field = table->Cursor.FieldNumber(name);
      if (field < 1) break;
      found = LookupTableRelation(task, place, r, *table, b.IndexNo);
      if (!DataErrorText.empty() || !ErrorText.empty()) break;
      char ftype = 0;
      uint8_t flen = 0, fdec = 0;
      uint8_t* a = nullptr;
      if (found && table->Cursor.FieldInfo(field, ftype, flen, fdec, a)) {
        v = a;
        have = flen;
      }
    } else {
      const int32_t field = l ? FindComplexField(l, name) : -1;
      if (field < 1 || !l->Keys || b.IndexNo < 1 || b.IndexNo > l->Keys->Count) break;
      own = l == task->Complex.get();
      if (own) SaveComplexPosition(l, keyNo, recNo, state, atEnd);
      found = LookupRelation(task, place, r, l, b.IndexNo);
      if (!DataErrorText.empty() || !ErrorText.empty()) {
        if (own) RestoreComplexPosition(l, keyNo, recNo, state, atEnd);
        break;
      }
      if (found) {
        char ftype = 0;
        std::string fname;
        int32_t foff = 0;
        uint8_t fdec = 0, flen = 0;
        v = FieldInfoByNumber(l, field, ftype, fname, foff, fdec, flen);
        have = v ? FieldSizeByType(ftype, flen) : 0;
      }
    }
    // The place's own cell of the relation item gets the value.
    const char type = char(d.RecByte(r, itemoff::kType));
    const uint16_t length = d.RecWord(r, itemoff::kLength);
    const int size = FieldSizeByType(type, length);
    uint16_t element = 0;
    uint8_t bufferKind = 0;
    uint8_t* cell = nullptr;
    GetCellAddress(task, place, TItemBufferKind::Relation, element, bufferKind, cell, r);
    const uint8_t* begin = task->RelBuffer.data();
    if (cell && size > 0 && cell >= begin && cell + size <= begin + task->RelBuffer.size()) {
      if (found) {
        std::fill(cell, cell + size, uint8_t(type == 'C' || type == 'B' ? ' ' : 0));
        if (v) std::memcpy(cell, v, size_t(std::min(have, size)));
      } else {
        WriteNotFoundMarker(type, cell, size_t(size));
      }
      std::string text = LegendValueText(cell, type, length).substr(0, 255);
      // An entry takes its letter, its length byte and its text: cut to what
      // the caller's buffer still holds.
      if (!out.empty() && out.size() + 2 <= maxLength) {
        text.resize(std::min(text.size(), maxLength - out.size() - 2));
        out += letter;
        out += char(uint8_t(text.size()));
        out += text;
        out[0] = char(uint8_t(out[0]) + 1);
      }
    }
    if (own) RestoreComplexPosition(l, keyNo, recNo, state, atEnd);
  }
  return true;
}

}  // namespace qvo
