#include "editor/codelist.h"

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "common/chars.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "db/dbfcursor.h"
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
#include "tasks/links.h"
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

// The text of a column's value V.
std::string ColumnText(const uint8_t* v, const TCodeListColumn& col) {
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
  // Data without validity dating (whatever their NEPLATIPO holds) never
  // expire: their NEPLATIPO has no form a validity key can take.
  if (!l || !l->ValidityTest) return true;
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

// The NEPLATIPO field of a table whose validity test is on; null when none.
const TDbfField* TableValidityField(TDbfHandle& table) {
  if (!table.ValidityTest || !table.Cursor.Table) return nullptr;
  const int n = table.Cursor.FieldNumber("NEPLATIPO");
  return n >= 1 ? table.Cursor.Table->FieldByNumber(n) : nullptr;
}

}  // namespace

// A table keeps its dates as text: seven characters in the validity
// date's own form, or eight as yyyymmdd (a C field of 8 or a date field).
bool TableRecordStillValid(TDbfHandle& table) {
  const TDbfField* f = TableValidityField(table);
  if (!f || ValidityDate.size() < 7 || table.Cursor.Record.Buffer.size() < size_t(f->Offset) + f->Width())
    return true;
  const std::string value(reinterpret_cast<const char*>(table.Cursor.Record.Buffer.data()) + f->Offset, f->Width());
  if (value.find_first_not_of(' ') == std::string::npos) return true;
  std::string reference;
  if (f->Type == 'C' && f->Length == 7)
    reference = ValidityDate.substr(0, 7);
  else if ((f->Type == 'C' && f->Length == 8) || f->Type == 'D')
    reference = (ValidityDate[0] == '1' ? "20" : "19") + ValidityDate.substr(1, 6);
  else
    return true;
  return value.compare(0, reference.size(), reference) > 0;
}

// The linked records in one of the linked data's orders, as the picker and
// the legend walk them. Index numbers are the description's: a complex's
// key numbers, a table's index slots.
class TCodeListRecords {
 public:
  virtual ~TCodeListRecords() = default;
  virtual bool HasIndex(uint8_t k) const = 0;
  // Field Name's number, type, length and decimals into Col.
  virtual bool Describe(const std::string& name, TCodeListColumn& col) = 0;
  virtual uint8_t Index() const = 0;
  virtual void UseIndex(uint8_t k) = 0;
  virtual size_t KeyLength() const = 0;
  // Whether index K runs in descending order (its keys inverted).
  virtual bool Descending(uint8_t k) const = 0;
  // Whether the current index ends with the validity field, and the bytes
  // that field takes at the key's end.
  virtual bool Dated(uint8_t k) const = 0;
  virtual size_t ValidityLength() const = 0;
  virtual void Seek(const std::string& key) = 0;
  virtual void Next() = 0;
  virtual void Prev() = 0;
  virtual void Last() = 0;
  virtual bool AtEnd() const = 0;
  virtual std::string Key() const = 0;
  virtual int32_t RecNo() const = 0;
  // The column's bytes in the current record (null when none).
  virtual const uint8_t* Bytes(const TCodeListColumn& col) = 0;
  virtual bool StillValid() = 0;
};

namespace {

class TComplexRecords final : public TCodeListRecords {
 public:
  explicit TComplexRecords(TDataComplex* l) : l_(l) {}
  bool HasIndex(uint8_t k) const override { return l_->Keys && k >= 1 && k <= l_->Keys->Count; }
  bool Describe(const std::string& name, TCodeListColumn& col) override {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    if (!FieldInfoByName(l_, name, type, number, decimals, length)) return false;
    col.FieldNo = number;
    col.Type = type;
    col.Length = length;
    col.Decimals = decimals;
    return true;
  }
  uint8_t Index() const override { return uint8_t(l_->KeyNo); }
  void UseIndex(uint8_t k) override {
    if (l_->KeyNo != k) SelectKeyAfterWrite(l_, k);
  }
  size_t KeyLength() const override {
    return HasIndex(uint8_t(l_->KeyNo)) ? l_->Keys->Keys[size_t(l_->KeyNo - 1)].KeyLength : 0;
  }
  bool Descending(uint8_t k) const override {
    if (!HasIndex(k)) return false;
    const std::string& desc = l_->Keys->Keys[size_t(k - 1)].Description;
    return !desc.empty() && desc.back() == '\\';
  }
  bool Dated(uint8_t k) const override { return IsValidityKey(l_, k); }
  size_t ValidityLength() const override {
    if (!IsValidityKey(l_, l_->KeyNo)) return 0;
    std::string validity;
    int h = 0;
    BuildNeplatipoKey(l_, ValidityDate, validity, h);
    return size_t(std::max(h, 0));
  }
  void Seek(const std::string& key) override { SeekKey(l_, key); }
  void Next() override { GoNext(l_); }
  void Prev() override { GoPrev(l_); }
  void Last() override { GoBottom(l_); }
  bool AtEnd() const override { return l_->AtEnd; }
  std::string Key() const override { return CurrentKeyValue(l_); }
  int32_t RecNo() const override { return l_->RecNo; }
  const uint8_t* Bytes(const TCodeListColumn& col) override {
    char type = 0;
    std::string name;
    int32_t offset = 0;
    uint8_t decimals = 0, length = 0;
    return FieldInfoByNumber(l_, col.FieldNo, type, name, offset, decimals, length);
  }
  bool StillValid() override { return RecordStillValid(l_); }

 private:
  TDataComplex* l_;
};

// A table's characters (dates and numbers stored as text among them) are
// shown as text; I and R fields hold a 4-byte integer and a 6-byte real.
class TTableRecords final : public TCodeListRecords {
 public:
  explicit TTableRecords(TDbfHandle& h) : h_(h) {}
  bool HasIndex(uint8_t k) const override { return CursorIndex(k) != 0; }
  bool Describe(const std::string& name, TCodeListColumn& col) override {
    const int n = h_.Cursor.FieldNumber(name);
    const TDbfField* f = n >= 1 && h_.Cursor.Table ? h_.Cursor.Table->FieldByNumber(n) : nullptr;
    if (!f) return false;
    col.FieldNo = n;
    col.Type = f->Type == 'I' || f->Type == 'R' ? f->Type : 'C';
    col.Length = f->Type == 'I' || f->Type == 'R' ? f->Length : uint8_t(f->Width());
    col.Decimals = f->Decimals;
    return true;
  }
  // The slot chosen last, while its index is still the cursor's.
  uint8_t Index() const override { return slot_ && CursorIndex(slot_) == h_.Cursor.CurrentIndexNo ? slot_ : 0; }
  void UseIndex(uint8_t k) override {
    slot_ = k;
    const uint8_t index = CursorIndex(k);
    if (h_.Cursor.CurrentIndexNo != index) h_.Cursor.SelectIndex(index);
  }
  size_t KeyLength() const override { return h_.Cursor.CurrentIndex ? h_.Cursor.CurrentIndex->KeyLength : 0; }
  bool Descending(uint8_t k) const override {
    const uint8_t index = CursorIndex(k);
    if (index == 0) return false;
    const std::string& e = h_.Cursor.Indexes[size_t(index - 1)]->Expression;
    return !e.empty() && e.back() == '\\';
  }
  bool Dated(uint8_t k) const override {
    const uint8_t index = CursorIndex(k);
    if (index == 0 || !TableValidityField(h_)) return false;
    // As a complex's key: the expression, upper-cased and without blanks,
    // ends with the one NEPLATIPO it names (an order mark behind it aside).
    std::string e;
    for (char c : h_.Cursor.Indexes[size_t(index - 1)]->Expression)
      if (uint8_t(c) > ' ') e += char(Cp1250Upper(uint8_t(c)));
    if (!e.empty() && (e.back() == '/' || e.back() == '\\')) e.pop_back();
    const size_t at = e.find("NEPLATIPO");
    return e.size() > 9 && at != std::string::npos && at + 9 == e.size();
  }
  // Only a character field takes part in a table's key.
  size_t ValidityLength() const override {
    if (!Dated(slot_)) return 0;
    const TDbfField* f = TableValidityField(h_);
    return f && f->Type == 'C' ? f->Length : 0;
  }
  void Seek(const std::string& key) override { h_.Cursor.Seek(key); }
  void Next() override { h_.Cursor.Next(); }
  void Prev() override { h_.Cursor.Prev(); }
  void Last() override { h_.Cursor.Last(); }
  bool AtEnd() const override { return h_.Cursor.AtEnd(); }
  std::string Key() const override { return h_.Cursor.CurrentKey(); }
  int32_t RecNo() const override { return h_.Cursor.Record.RecNo; }
  const uint8_t* Bytes(const TCodeListColumn& col) override {
    char type = 0;
    uint8_t length = 0, decimals = 0;
    uint8_t* address = nullptr;
    return h_.Cursor.FieldInfo(col.FieldNo, type, length, decimals, address) ? address : nullptr;
  }
  bool StillValid() override { return TableRecordStillValid(h_); }

 private:
  // A declined index file leaves its slot without an index.
  uint8_t CursorIndex(uint8_t slot) const {
    const uint8_t index = slot >= 1 && slot <= kTableIndexSlots ? h_.CursorIndex[slot - 1] : 0;
    return index <= h_.Cursor.Indexes.size() ? index : 0;
  }
  TDbfHandle& h_;
  uint8_t slot_ = 0;
};

std::shared_ptr<TCodeListRecords> RecordsOf(TDataComplex* l, TDbfHandle* table) {
  if (l) return std::make_shared<TComplexRecords>(l);
  if (!l && table && table->Cursor.Table) return std::make_shared<TTableRecords>(*table);
  return nullptr;
}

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

// A complex is the data of an active task: the key it had comes back when
// the field is left. A table's relations choose their index at each fetch.
void UseOrderIndex(TSeleCis& s) {
  const uint8_t k = OrderIndex(s);
  if (s.Records->Index() == k) return;
  if (TDataComplex* l = s.Descr.Linked; l && !OrderNote().Linked) OrderNote() = {l, uint8_t(l->KeyNo)};
  s.Records->UseIndex(k);
}

bool InList(const TSeleCis& s) {
  if (s.Records->AtEnd()) return false;
  return s.Records->Key().compare(0, s.Descr.Prefix.size(), s.Descr.Prefix) == 0;
}

std::vector<std::string> CurrentRow(const TSeleCis& s) {
  std::vector<std::string> row;
  const std::vector<TCodeListColumn>& cols = s.Descr.Columns;
  TCodeListRecords& r = *s.Records;
  const int first = KeyColumnIndex(s);
  row.push_back(ColumnText(r.Bytes(cols[size_t(first)]), cols[size_t(first)]));
  row.push_back(ColumnText(r.Bytes(cols[size_t(1 - first)]), cols[size_t(1 - first)]));
  for (size_t i = 2; i < cols.size(); ++i) row.push_back(ColumnText(r.Bytes(cols[i]), cols[i]));
  return row;
}

// Positions the linked file at the first record whose key is at or above
// the row's key column (behind the prefix).
void SeekRow(TSeleCis& s, const std::string& keyText) {
  const TCodeListColumn& col = s.Descr.Columns[size_t(KeyColumnIndex(s))];
  s.Records->Seek(s.Descr.Prefix + ColumnKey(col, keyText));
}

// Positions the linked file at the given row's own record: rows whose key
// columns give one key as far as the index holds it (equal texts, texts
// that differ only where the sort key does not, as in letter case, or only
// past the index's key length) stand together in the index, so the seek by
// the key column lands on the first of them and the row is looked for among
// them. True when it was found; otherwise the file stands where the seek put
// it (a typed text, or a row no longer in the list).
bool SeekGivenRow(TSeleCis& s, const std::vector<std::string>& given) {
  SeekRow(s, given[0]);
  if (!DataErrorText.empty()) return false;
  TCodeListRecords& l = *s.Records;
  const TCodeListColumn& col = s.Descr.Columns[size_t(KeyColumnIndex(s))];
  const std::string key = ColumnKey(col, given[0]);
  const size_t prefix = s.Descr.Prefix.size();
  const int32_t first = l.AtEnd() ? 0 : l.RecNo();
  while (InList(s)) {
    const std::vector<std::string> r = CurrentRow(s);
    if (r == given) return true;
    // The key column's bytes the index holds for this record: a longer text
    // is cut there.
    const size_t stored = l.Key().size();
    const size_t held = stored > prefix ? stored - prefix : stored == 0 ? std::string::npos : 0;
    if (r[0] != given[0] && ColumnKey(col, r[0]).substr(0, held) != key.substr(0, held)) break;
    l.Next();
    if (!DataErrorText.empty()) return false;
  }
  if (first > 0) SeekRow(s, given[0]);
  return false;
}

// Steps in Forward direction from the record reached until a row of the
// list that differs from Given; AtEnd when the list ends first.
bool Walk(TSeleCis& s, bool forward, const std::vector<std::string>& given, std::vector<std::string>& row,
          bool& atEnd) {
  TCodeListRecords& l = *s.Records;
  for (;;) {
    if (!DataErrorText.empty()) return false;
    if (!InList(s)) {
      atEnd = true;
      return true;
    }
    if (s.Descr.Dated && !l.StillValid()) {
      forward ? l.Next() : l.Prev();
      continue;
    }
    std::vector<std::string> r = CurrentRow(s);
    if (r == given) {
      forward ? l.Next() : l.Prev();
      continue;
    }
    row = r;
    s.LastRow = r;
    s.PositionedRec = l.RecNo();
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
  return !row.empty() && row == s.LastRow && s.PositionedRec > 0 && s.Records->RecNo() == s.PositionedRec &&
         !s.Records->AtEnd();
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
  std::shared_ptr<TCodeListRecords> records = RecordsOf(descr.Linked, descr.Table);
  if (!records || (descr.Linked && !descr.Linked->FileBlock) || descr.Columns.size() < 2 || !records->HasIndex(descr.CodeIndex) ||
      !records->HasIndex(descr.TextIndex))
    return Fail();
  auto s = std::make_unique<TSeleCis>();
  s->Descr = descr;
  s->Records = std::move(records);
  s->Descr.Prefix.resize(std::min(s->Descr.Prefix.size(), kCodeListPrefixMax));
  for (TCodeListColumn& c : s->Descr.Columns)
    if (!s->Records->Describe(c.Name, c)) return Fail();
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
  descr.Table = b.LinkComplex ? nullptr : b.LinkTable;
  descr.CodeIndex = b.IndexNo;
  // The second index serves the order by text when it reads the same data.
  const bool sameData = b.LinkComplex ? b.LinkComplex2 == b.LinkComplex : b.LinkTable2 == b.LinkTable;
  descr.TextIndex = sameData && b.IndexNo2 ? b.IndexNo2 : b.IndexNo;
  for (int j = 0; j < 4; ++j) {
    const std::string name = LinkedFieldName(d.RecStr(sel, itemoff::kSSelField[j], 30));
    if (name.empty()) break;
    descr.Columns.push_back({name});
  }
  descr.Prefix = ItemKey(task, d.RecWord(sel, itemoff::kSKeyItem)).substr(0, kCodeListPrefixMax);
  // The picker's caption names the field the value goes to.
  descr.Caption = TrimCtl(task->FieldTable->Fields[size_t(FieldDbNumber(task, field) - 1)].Name);
  if (const std::shared_ptr<TCodeListRecords> r = RecordsOf(descr.Linked, descr.Table))
    descr.Dated = r->Dated(descr.CodeIndex) || r->Dated(descr.TextIndex);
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
  if (!DataErrorText.empty()) return false;
  TCodeListRecords& l = *s->Records;
  const std::vector<std::string> given = row;
  if (OnLastRow(*s, given)) {
    forward ? l.Next() : l.Prev();
  } else if (forward) {
    // An empty row starts at the list's first record.
    if (Empty(given))
      l.Seek(s->Descr.Prefix);
    else
      SeekGivenRow(*s, given);
  } else {
    // The first record at or above the row (past the list for no row), then
    // the one before it; past the end of the file the last record.
    if (Empty(given)) {
      std::string past = s->Descr.Prefix;
      past.resize(std::max<size_t>(past.size() + 1, l.KeyLength()), '\xff');
      l.Seek(past);
    } else {
      SeekGivenRow(*s, given);
    }
    if (!DataErrorText.empty()) return false;
    if (l.AtEnd())
      l.Last();
    else
      l.Prev();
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
// The address of item Item's value at the place (a relation's in the
// relation buffer).
uint8_t* PlaceItemAddress(TTaskRec* task, int place, uint16_t item) {
  const char kind = task->Descr.Item(item).Kind;
  const bool relation = kind == 'E' || kind == 'N' || kind == 'Q' || kind == 'R';
  uint16_t element = 0;
  uint8_t bufferKind = 0;
  uint8_t* address = nullptr;
  GetCellAddress(task, place, relation ? TItemBufferKind::Relation : TItemBufferKind::Record, element, bufferKind,
                 address, item);
  return address;
}

std::string PlaceItemKey(TTaskRec* task, int place, uint16_t item) {
  TTaskDescription& d = task->Descr;
  if (item < 1 || item > d.Count()) return {};
  if (d.Item(item).Kind == 'V') return ItemKey(task, item);
  return ValueKey(PlaceItemAddress(task, place, item), char(d.RecByte(item, itemoff::kType)),
                  d.RecWord(item, itemoff::kLength));
}

// Item Item's value at the place as it stands (a V item as composed), at
// most Max bytes.
std::string PlaceItemBytes(TTaskRec* task, int place, uint16_t item, size_t max) {
  TTaskDescription& d = task->Descr;
  if (item < 1 || item > d.Count()) return {};
  if (d.Item(item).Kind == 'V') return ItemKey(task, item).substr(0, max);
  const uint8_t* address = PlaceItemAddress(task, place, item);
  const int size = FieldSizeByType(char(d.RecByte(item, itemoff::kType)), d.RecWord(item, itemoff::kLength));
  if (!address || size <= 0) return {};
  return std::string(reinterpret_cast<const char*>(address), std::min(size_t(size), max));
}

// The relation's key for the place as its fetch builds it: the prefix
// item's value or the stored prefix, then the key item's value, on index K
// of the linked records.
std::string RelationKey(TTaskRec* task, int place, uint16_t r, const TCodeListRecords& l, uint8_t k) {
  const TTaskDescription& d = task->Descr;
  const uint16_t prefixItem = d.RecWord(r, kRelPrefixItem);
  const std::string prefix =
      prefixItem ? PlaceItemBytes(task, place, prefixItem, kCodeListPrefixMax) : d.RecStr(r, kRelPrefix, 16);
  return RelationKeyText(prefix, PlaceItemKey(task, place, d.RecWord(r, itemoff::kKeyItem)), l.Descending(k));
}

// Looks the relation's record up in its linked data through index K; the
// data stand on it when found. The key (RelationKey) is padded to the
// index's key length before the validity part and never longer than 64
// bytes; records of the key that are no longer valid are passed over.
bool LookupRelation(TTaskRec* task, int place, uint16_t r, TCodeListRecords& l, uint8_t k) {
  if (!l.HasIndex(k)) return false;
  std::string key = RelationKey(task, place, r, l, k);
  l.UseIndex(k);
  if (!DataErrorText.empty()) return false;
  const bool dated = l.Dated(k);
  const size_t h = l.ValidityLength();
  const size_t length = l.KeyLength();
  key.resize(length > h ? length - h : key.size(), ' ');
  if (key.size() > kRelationKeyMax) key.resize(kRelationKeyMax);
  l.Seek(key);
  auto sameKey = [&] { return !l.AtEnd() && l.Key().compare(0, key.size(), key) == 0; };
  while (DataErrorText.empty() && dated && sameKey() && !l.StillValid()) l.Next();
  return DataErrorText.empty() && sameKey() && (!dated || l.StillValid());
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
    const std::shared_ptr<TCodeListRecords> records = RecordsOf(l, l ? nullptr : b.LinkTable);
    // The field the legend shows; a table's index slot whose file was
    // declined finds nothing.
    TCodeListColumn field;
    if (!records || !records->Describe(LinkedFieldName(d.RecStr(r, itemoff::kName, 30)), field)) break;
    if (l && !records->HasIndex(b.IndexNo)) break;
    const bool own = l && l == task->Complex.get();
    // A legend is drawn, never saved: what is typed into the task's own
    // record stays pending through the search, neither written nor lost.
    TComplexPosition position;
    if (own) position = HoldComplexPosition(l);
    const bool found = LookupRelation(task, place, r, *records, b.IndexNo);
    if (!DataErrorText.empty() || !ErrorText.empty()) {
      if (own) RestoreComplexPosition(l, position);
      break;
    }
    // The linked field's bytes when the record was found.
    const uint8_t* v = found ? records->Bytes(field) : nullptr;
    const int have = !v                    ? 0
                     : l                   ? FieldSizeByType(field.Type, field.Length)
                     : field.Type == 'I'   ? 4
                     : field.Type == 'R'   ? 6
                                           : field.Length;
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
    if (own) RestoreComplexPosition(l, position);
  }
  return true;
}

}  // namespace qvo
