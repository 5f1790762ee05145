// Insert sheets: the CASE choice, the IN2 masks and Z items of a sheet, and
// the accessors of the current sheet or base record.
#include <algorithm>
#include <cstring>
#include <map>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/record.h"
#include "tasks/record_internal.h"
#include "tasks/record_sheetmap.h"

namespace qvo {

namespace {

// Declared ahead because DropSheets uses the map, while SideTables registers DropSheets.
std::map<const TTaskRec*, TTaskSheets>& SideTables();

// A null task stands for all tasks and empties the whole map.
void DropSheets(const TTaskRec* task) {
  if (task)
    SideTables().erase(task);
  else
    SideTables().clear();
}

// The map is built on first use, and the static flag makes the registration happen once. Entries
// are keyed by the task's address, so one that outlived its task could be taken for that of a
// later task at the same address.
std::map<const TTaskRec*, TTaskSheets>& SideTables() {
  static std::map<const TTaskRec*, TTaskSheets> tables;
  static const bool registered = (RegisterTaskSideTable(&DropSheets), true);
  (void)registered;
  return tables;
}

// Uses find instead of SheetsOf, so that asking for the count does not create an entry.
int SheetCount(const TTaskRec& t) {
  auto& m = SideTables();
  auto it = m.find(&t);
  return it == m.end() ? 0 : int(it->second.Sheets.size());
}

// The current sheet, nullptr when there is none.
TTaskVlozka* CurrentSheet(TTaskRec& t) {
  auto& m = SideTables();
  auto it = m.find(&t);
  if (it == m.end()) return nullptr;
  auto& s = it->second.Sheets;
  // CurSheet counts from 1, and 0 means no sheet. With three sheets, 3 gives index 2, while 4 is
  // past the table and gives none.
  if (s.empty() || t.CurSheet == 0 || t.CurSheet > s.size()) return nullptr;
  return &s[t.CurSheet - 1];
}

// Turns an empty table into nullptr, which is how the getters below report a missing table;
// AllocFieldTables relies on it.
template <class V>
V* NonEmpty(V& v) {
  return v.empty() ? nullptr : &v;
}

// Form-map rule. Sheet: the sheet whose field applies, nullptr for the base
// record; None: nothing applies.
struct FormPick {
  bool none = true;
  TTaskVlozka* sheet = nullptr;
};
// Without CASE the base record applies. With CASE, a current sheet with its own map applies, and
// one without it falls back to the base record, so a setter then changes the map that all such
// sheets share. A CASE task without a current sheet gets none.
FormPick PickForm(TTaskRec* t) {
  FormPick p;
  if (!t) return p;
  if (!t->HasCase) {
    p.none = false;
    return p;
  }
  TTaskVlozka* s = CurrentSheet(*t);
  if (!s) return p;
  p.none = false;
  if (s->OwnFormMap) p.sheet = s;
  return p;
}

// Set while the statement editor is open: see ReadBaseFormMapWithoutSheet.
bool g_baseMapWithoutSheet = false;

// The first sheet, in CASE order, with places of its own.
TTaskVlozka* FirstSheetWithPlaces(const TTaskRec& t) {
  auto& m = SideTables();
  auto it = m.find(&t);
  if (it == m.end()) return nullptr;
  for (TTaskVlozka& s : it->second.Sheets)
    if (s.OwnFormMap && s.FormPlaceCount > 0) return &s;
  return nullptr;
}

// The form-map rule for the getters: a record of a task with insert sheets
// that has no sheet yet reads the base record's map while the editor asks
// for it; setters keep the rule and do nothing then. Where every sheet has
// a map of its own the base record has no places to lend, and the record
// would show no field to choose its sheet in: the first sheet's map is lent
// instead (only the CASE field takes input until then).
FormPick PickFormToRead(TTaskRec* t) {
  FormPick p = PickForm(t);
  // Only CurSheet 0 counts as having no sheet yet; a number beyond the sheet table still reads as
  // none.
  if (p.none && t && t->HasCase && t->CurSheet == 0 && g_baseMapWithoutSheet) {
    p.none = false;
    if (t->FormPlaceCount <= 0) p.sheet = FirstSheetWithPlaces(*t);
  }
  return p;
}

// The task is current while a sheet change works on its flags; the previous
// current task comes back on every path.
class CurrentTaskGuard {
 public:
  // The IN-flag functions take a field number but no task, so they depend on the right task being
  // current.
  explicit CurrentTaskGuard(TTaskRec* t) : saved_(CurrentTask) { SetCurrentTask(t); }
  ~CurrentTaskGuard() { SetCurrentTask(saved_); }

 private:
  TTaskRec* saved_;
};

// Strips bytes 0 to 32 from the end only. The cast to uint8_t keeps characters above 127 from
// turning negative and being stripped where char is signed.
std::string TrimTrailBlankCtl(std::string s) {
  while (!s.empty() && uint8_t(s.back()) <= 32) s.pop_back();
  return s;
}

}  // namespace

int recint::SheetOfCaseValue(const TTaskRec& task, char type, std::string_view value) {
  const TVectList& values = SheetsOf(task).CaseValues;
  for (int i = 1; i <= values.count; ++i) {
    char t = 0;
    std::string data;
    // Type and bytes must both match, so numbers are compared in their stored binary form. When a
    // value is listed twice, the first item wins.
    if (GetVectItem(&values, i, t, data) == kVectOk && t == type && data == value) return i;
  }
  return 0;
}

namespace {

bool BlankText(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) > 32) return false;
  return true;
}

// NotCase and Blank set no error text, Failed has set one, and only Chosen can change the current
// sheet.
enum class Choice { NotCase, Blank, Failed, Chosen };

// The sheet a value of the CASE field chooses: blank values and values
// outside the CASE list choose none; ApplySteps makes the chosen sheet
// current with its IN2 mask and Z items.
Choice ChooseSheet(TTaskRec* t, int m, const uint8_t* value, char type, int length, bool toErrorText,
                   bool applySteps, size_t valueBytes) {
  if (!t || !t->HasCase) return Choice::NotCase;
  TTaskSheets& s = SheetsOf(*t);
  if (m != s.CaseFieldNo || !value) return Choice::NotCase;
  std::string v;
  if (type == 'C') {
    // Reads no more than the field length, 254 characters or the bytes available: length 300 with
    // 20 bytes at hand reads 20.
    const size_t n = std::min<size_t>(std::min<size_t>(size_t(std::max(length, 0)), 254), valueBytes);
    v.assign(reinterpret_cast<const char*>(value), n);
    if (BlankText(v)) return Choice::Blank;
    // Only trailing blanks are dropped, so "A  " finds the sheet of "A", but " A" does not.
    v = TrimTrailBlankCtl(v);
  } else {
    const int size = FieldSizeByType(type, length);
    // Stops before the copy, which would otherwise read past the end of the value or use a size
    // that the type does not have.
    if (size <= 0 || size_t(size) > valueBytes) InternalErrorHalt(5378);
    v.assign(reinterpret_cast<const char*>(value), size_t(size));
  }
  const int k = recint::SheetOfCaseValue(*t, type, v);
  // The CASE list and the sheet table are separate, so a match at item 4 with only three sheets
  // fails just like an unknown value.
  if (k == 0 || k > int(s.Sheets.size())) {
    std::string text = Cz("Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (") +
                       s.CaseFieldName + ")";
    // The text up to the bracket has 66 characters; with a name of 30 and the closing bracket that
    // makes exactly 97, so only a longer name is cut.
    text = text.substr(0, 97);
    if (toErrorText)
      SetErrorText(text);
    else
      SetDataErrorText(text);
    return Choice::Failed;
  }
  if (applySteps) {
    // The old number must be saved first, since both steps below use PrevSheet to undo what the
    // previous sheet did. The mask goes before the Z items, because the fill checks for fields
    // flagged '2'.
    t->PrevSheet = int16_t(t->CurSheet);
    t->CurSheet = uint16_t(k);
    ApplyVlozkaIN2Mask(t);
    FillVlozkaZItems(t);
  } else if (k != t->CurSheet) {
    // Without the steps the record's flags and values stay as they are. Choosing the sheet that is
    // already current leaves PrevSheet alone too.
    t->PrevSheet = int16_t(t->CurSheet);
    t->CurSheet = uint16_t(k);
  }
  return Choice::Chosen;
}

void DamagedModule(const TTaskRec& t) {
  SetDataErrorText(Cz("Poškozený modul úlohy ") + t.Name + Cz(" (položka Z mimo záznam)."));
}

// Copies Z item z from its base table into the record; false (with the text)
// when the module's numbers do not fit the record or the table.
bool CopyZValue(TTaskRec& t, const TZItem& z, const std::vector<std::vector<uint8_t>>& tables, bool& copied) {
  copied = false;
  const int count = t.FieldTable ? t.FieldTable->Count() : 0;
  if (z.Field < 1 || z.Field > count) {
    DamagedModule(t);
    return false;
  }
  const TFieldDescr& f = t.FieldTable->Fields[z.Field - 1];
  // A type that differs from the field's is no error: the item is skipped, with a true result and
  // copied left false.
  if (z.Type != f.Type) return true;
  const int size = FieldSizeByType(f.Type, f.Length);
  TRecordBuffer rb = TRecordBuffer::Of(t);
  // Base tables count from 1. The sum is taken in 64 bits so that a huge offset cannot wrap
  // around: offset 16 with size 8 ends at 24 and is refused for a table of 20 bytes.
  if (z.BaseTable < 1 || z.BaseTable > tables.size() || z.Offset < 0 || size <= 0 ||
      int64_t(z.Offset) + size > int64_t(tables[z.BaseTable - 1].size()) || !rb.ValueInside(z.Field)) {
    DamagedModule(t);
    return false;
  }
  std::memcpy(rb.Data() + f.Offset, tables[z.BaseTable - 1].data() + z.Offset, size_t(size));
  copied = true;
  return true;
}

std::vector<TZItem> ZItemsOf(const std::vector<uint8_t>* bytes, uint16_t count) {
  std::vector<TZItem> out;
  if (!bytes) return out;
  // The count is limited to the whole items present: a count of 5 over 40 bytes yields 3 items.
  const size_t n = std::min<size_t>(count, bytes->size() / kZItemSize);
  for (size_t i = 0; i < n; ++i) out.push_back(DecodeZItem(bytes->data() + i * kZItemSize));
  return out;
}

}  // namespace

// Creates an empty entry for a task that has none. The reference stays valid while other tasks are
// added, because map nodes do not move, but it ends when this task's entry is erased.
TTaskSheets& SheetsOf(const TTaskRec& task) { return SideTables()[&task]; }

void ResetRecordState() { SideTables().clear(); }

// Multi-byte numbers are stored low byte first, so field bytes 0x2C 0x01 give 300. The caller must
// supply 11 readable bytes; nothing is checked here.
TZItem DecodeZItem(const uint8_t* p) {
  TZItem z;
  z.Type = char(p[0]);
  z.Length = p[1];
  z.Field = uint16_t(p[2] | p[3] << 8);
  z.Flags = p[4];
  z.BaseTable = uint16_t(p[5] | p[6] << 8);
  z.Offset = int32_t(uint32_t(p[7]) | uint32_t(p[8]) << 8 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 24);
  return z;
}

void EncodeZItem(const TZItem& z, uint8_t* o) {
  o[0] = uint8_t(z.Type);
  o[1] = z.Length;
  o[2] = uint8_t(z.Field);
  o[3] = uint8_t(z.Field >> 8);
  o[4] = z.Flags;
  o[5] = uint8_t(z.BaseTable);
  o[6] = uint8_t(z.BaseTable >> 8);
  // Going through an unsigned copy lets a negative offset be split into bytes and come back
  // unchanged from DecodeZItem.
  const uint32_t off = uint32_t(z.Offset);
  for (int i = 0; i < 4; ++i) o[7 + i] = uint8_t(off >> (8 * i));
}

// ---------------------------------------------------------------------------
// Accessors

#define QVO_FORM_VECTOR(Get, Set, Field)                         \
  std::vector<uint8_t>* Get(TTaskRec* task) {                    \
    FormPick p = PickFormToRead(task);                           \
    if (p.none) return nullptr;                                  \
    return NonEmpty(p.sheet ? p.sheet->Field : task->Field);     \
  }                                                              \
  void Set(TTaskRec* task, std::vector<uint8_t> v) {             \
    FormPick p = PickForm(task);                                 \
    if (p.none) return;                                          \
    (p.sheet ? p.sheet->Field : task->Field) = std::move(v);     \
  }
// In each pair the getter goes through PickFormToRead and the setter through PickForm, so a map
// that is merely lent can be read but not written. A getter's nullptr means either that no map
// applies or that the table is empty.
QVO_FORM_VECTOR(GetPlaceNames, SetPlaceNames, FormFieldNames)
QVO_FORM_VECTOR(GetLegends, SetLegends, FormLegends)
QVO_FORM_VECTOR(GetFieldPlaces, SetFieldPlaces, FormPlaces)
QVO_FORM_VECTOR(GetPlaceLevels, SetPlaceLevels, FormLevels)
QVO_FORM_VECTOR(GetLegendColumns, SetLegendColumns, FormLegendColumns)
#undef QVO_FORM_VECTOR

#define QVO_FORM_COUNT(T, Get, Field)                            \
  T Get(TTaskRec* task) {                                        \
    FormPick p = PickFormToRead(task);                           \
    if (p.none) return 0;                                        \
    return p.sheet ? p.sheet->Field : task->Field;               \
  }
#define QVO_FORM_SETCOUNT(T, Set, Field)                         \
  void Set(TTaskRec* task, T v) {                                \
    FormPick p = PickForm(task);                                 \
    if (p.none) return;                                          \
    (p.sheet ? p.sheet->Field : task->Field) = v;                \
  }
QVO_FORM_COUNT(uint16_t, GetLegendColumnCount, FormLegendColumnCount)
QVO_FORM_SETCOUNT(uint16_t, SetLegendColumnCount, FormLegendColumnCount)
QVO_FORM_COUNT(int16_t, GetPlaceCapacity, FormPlaceCapacity)
QVO_FORM_SETCOUNT(int16_t, SetPlaceCapacity, FormPlaceCapacity)
QVO_FORM_SETCOUNT(uint8_t, SetOwnFormMap, OwnFormMap)
QVO_FORM_COUNT(int16_t, GetFieldPlaceCount, FormPlaceCount)
QVO_FORM_SETCOUNT(int16_t, SetFieldPlaceCount, FormPlaceCount)
QVO_FORM_COUNT(uint16_t, GetLegendCount, FormLegendCount)
QVO_FORM_SETCOUNT(uint16_t, SetLegendCount, FormLegendCount)
#undef QVO_FORM_COUNT
#undef QVO_FORM_SETCOUNT

void ReadBaseFormMapWithoutSheet(bool on) { g_baseMapWithoutSheet = on; }

void SetFormMapStamp(TTaskRec* task, int32_t crc, int32_t position) {
  FormPick p = PickForm(task);
  if (p.none) return;
  auto& stamp = p.sheet ? p.sheet->FormMapStamp : task->FormMapStamp;
  stamp = {crc, position};
}

const std::vector<uint8_t>* GetIN2Mask(TTaskRec* task) {
  if (!task) return nullptr;
  // A task with CASE never gets the base record's mask from here, even when its current sheet has
  // none. The getters for Mask2 and the Z items follow the same rule.
  if (!task->HasCase) return NonEmpty(task->In2Mask);
  TTaskVlozka* s = CurrentSheet(*task);
  return s ? NonEmpty(s->In2Mask) : nullptr;
}

uint8_t GetSheetIN2Flag(TTaskRec* task) {
  if (!task) return 0;
  if (!task->HasCase) return task->MaskFlags[0];
  TTaskVlozka* s = CurrentSheet(*task);
  return s ? s->MaskFlags[0] : 0;
}

const std::vector<uint8_t>* GetMask2(TTaskRec* task) {
  if (!task) return nullptr;
  if (!task->HasCase) return NonEmpty(task->Mask2);
  TTaskVlozka* s = CurrentSheet(*task);
  return s ? NonEmpty(s->Mask2) : nullptr;
}

uint16_t GetZItemCount(TTaskRec* task) {
  if (!task) return 0;
  if (!task->HasCase) return task->ZCount;
  TTaskVlozka* s = CurrentSheet(*task);
  return s ? s->ZCount : 0;
}

const std::vector<uint8_t>* GetZItems(TTaskRec* task) {
  if (!task) return nullptr;
  if (!task->HasCase) return NonEmpty(task->ZItems);
  TTaskVlozka* s = CurrentSheet(*task);
  return s ? NonEmpty(s->ZItems) : nullptr;
}

const std::vector<std::vector<uint8_t>>* GetZBaseTables(TTaskRec* task) {
  if (!task) return nullptr;
  // The base record's value tables are kept in the side table, not in the task record.
  if (!task->HasCase) return NonEmpty(SheetsOf(*task).BaseTables);
  TTaskVlozka* s = CurrentSheet(*task);
  return s ? NonEmpty(s->BaseTables) : nullptr;
}

// ---------------------------------------------------------------------------
// Sheet choice

bool AfterFieldInput(TTaskRec* task, uint16_t n, const uint8_t* value, int& m,
                     std::string_view valueText, int entryKind, int length) {
  if (!task) return true;
  // A nonzero item number decides the field and overwrites m; with 0 the caller's m is used as it
  // is.
  if (n != 0) {
    const uint16_t f = TaskItemToDbField(task, n);
    if (f == 0 || f == 0xFFFF) InternalErrorHalt(5381);
    m = f;
  }
  const int count = task->FieldTable ? task->FieldTable->Count() : 0;
  if (m < 1 || m > count) InternalErrorHalt(5381);
  const TFieldDescr& f = task->FieldTable->Fields[m - 1];
  // Declared outside the branch because v points into this text until ChooseSheet has finished.
  std::string text;
  const uint8_t* v = value;
  size_t bytes = value ? size_t(std::max(FieldSizeByType(f.Type, length), 0)) : 0;
  // For this entry kind the trimmed text is the value, with its own length in place of the
  // field's. Blank text returns early, leaving the sheet and ChecksNeeded unchanged.
  if (entryKind == 4) {
    text = TrimTrailBlankCtl(std::string(valueText.substr(0, 255)));
    if (BlankText(text)) return true;
    v = reinterpret_cast<const uint8_t*>(text.data());
    bytes = text.size();
    length = int(text.size());
  }
  // A refused value also leaves ChecksNeeded unchanged, whereas a blank one or a field other than
  // the CASE field goes on.
  if (ChooseSheet(task, m, v, f.Type, length, true, true, bytes) == Choice::Failed) return false;
  if (f.Name.substr(0, 30) != "KONTROLYOK") task->ChecksNeeded = 1;
  return true;
}

void SelectVlozkaByValue(TTaskRec* task, uint16_t n, const uint8_t* value, int& m, char type,
                         int length) {
  if (!task) return;
  const uint16_t f = TaskItemToDbField(task, n);
  // The caller gets the field number through m, whether or not the field turns out to be the CASE
  // field.
  m = f;
  if (f == 0 || f == 0xFFFF || !value) InternalErrorHalt(5382);
  const int size = FieldSizeByType(type, length);
  ChooseSheet(task, m, value, type, length, true, true, size_t(std::max(size, 0)));
}

void SelectVlozkaAtOffset(TTaskRec* task, int m, int32_t offset, char type, int length) {
  if (!task) return;
  const int size = FieldSizeByType(type, length);
  TRecordBuffer rb = TRecordBuffer::Of(*task);
  // A value that does not lie wholly inside the record is passed over without an error text, and
  // the sheet stays as it was.
  if (offset < 0 || size <= 0 || int64_t(offset) + size > rb.Length()) return;
  ChooseSheet(task, m, rb.Data() + offset, type, length, false, true, size_t(size));
}

bool SelectVlozkaByField(TTaskRec* task, int m, const TFieldDescr* d) {
  if (!task || !d) return true;
  int length = d->Length;
  // A character field of 255 is treated as 254, the most that ChooseSheet reads.
  if (d->Type == 'C' && length == 255) length = 254;
  const int size = FieldSizeByType(d->Type, length);
  TRecordBuffer rb = TRecordBuffer::Of(*task);
  if (d->Offset < 0 || size <= 0 || int64_t(d->Offset) + size > rb.Length()) return true;
  // A blank CASE value also gives true; only a value that is not allowed gives false.
  return ChooseSheet(task, m, rb.Data() + d->Offset, d->Type, length, false, true, size_t(size)) != Choice::Failed;
}

void RestoreCaseValue(TTaskRec* task) {
  if (!task || !task->HasCase || !task->FieldTable) return;
  TTaskSheets& s = SheetsOf(*task);
  const int m = s.CaseFieldNo;
  if (m < 1 || m > task->FieldTable->Count()) return;
  const TFieldDescr& f = task->FieldTable->Fields[m - 1];
  const int size = FieldSizeByType(f.Type, f.Length);
  TRecordBuffer rb = TRecordBuffer::Of(*task);
  if (size <= 0 || !rb.ValueInside(m)) return;
  CurrentTaskGuard guard(task);
  char type = 0;
  std::string value;
  // The types must agree because the listed value is copied into the field as raw bytes.
  if (task->CurSheet == 0 || GetVectItem(&s.CaseValues, task->CurSheet, type, value) != kVectOk || type != f.Type) {
    VynulujDbPole(m);
    SetValIN(m, '1');
    return;
  }
  uint8_t* at = rb.Data() + f.Offset;
  // The field is padded before the copy: a value of 2 characters in a field of 5 ends with three
  // blanks. A value longer than the field is cut.
  std::memset(at, f.Type == 'C' ? ' ' : 0, size_t(size));
  std::memcpy(at, value.data(), std::min(value.size(), size_t(size)));
  if (task->Complex) MarkRecordModified(task->Complex.get());
  SetValIN(m, '0');
}

void SelectVlozkaFromRecord(TTaskRec* task) {
  if (!task || !task->HasCase || SheetCount(*task) == 0 || task->RecordBuffer.empty()) return;
  TTaskSheets& s = SheetsOf(*task);
  const uint16_t item = s.CaseItemNo;
  if (item == 0 || item > task->Descr.Count()) return;
  // The CASE value is located through the description item, not the field table.
  const int32_t offset = task->Descr.RecLong(item, itemoff::kValueOffset);
  const char type = char(task->Descr.RecByte(item, itemoff::kType));
  const int length = task->Descr.RecWord(item, itemoff::kLength);
  // strchr also finds the terminating zero of its string, so type 0 would pass without the
  // separate test.
  if (std::strchr("BCDIOPRSX", type) == nullptr || type == 0) InternalErrorHalt(5378);
  const int size = FieldSizeByType(type, length);
  TRecordBuffer rb = TRecordBuffer::Of(*task);
  if (offset < 0 || size <= 0 || int64_t(offset) + size > rb.Length()) return;
  // The steps are switched off because a stored record already carries the flags and values of its
  // sheet; running them would clear fields.
  const Choice c = ChooseSheet(task, s.CaseFieldNo, rb.Data() + offset, type, length, true, false, size_t(size));
  // A record whose CASE value chooses no sheet has none, as a blank new
  // record: the sheet of the record read before it would lend it another
  // sheet's form and masks.
  if ((c == Choice::Blank || c == Choice::Failed) && task->CurSheet != 0) {
    task->PrevSheet = int16_t(task->CurSheet);
    task->CurSheet = 0;
  }
}

void ApplyVlozkaIN2Mask(TTaskRec* task) {
  if (!task) return;
  CurrentTaskGuard guard(task);
  const std::vector<uint8_t>* mask = GetIN2Mask(task);
  if (!task->In2Mask.empty()) return;  // the base record's own mask decides
  const int count = task->FieldTable ? task->FieldTable->Count() : 0;
  if (mask && task->HasCase) {
    // Works on a copy, so the loop does not depend on the sheet's vector while the flag functions
    // run.
    const std::vector<uint8_t> bits = *mask;
    for (int i = 1; i <= count; ++i) {
      // Only flags that disagree with the mask change, and those fields lose their values; the
      // others keep both. A first mask byte of 0x05 marks fields 1 and 3.
      if (In2MaskBit(bits, i)) {
        if (GetValIN(i) != '2') SetDbIN2AndClear(i);
      } else if (GetValIN(i) == '2') {
        SetDbIN1AndClear(i);
      }
    }
    return;
  }
  if (!mask && task->HasCase && task->PrevSheet != 0) {
    const uint16_t cur = task->CurSheet;
    // GetSheetIN2Flag answers for the current sheet, so the previous number is put in place for
    // this one call. If that sheet had a mask, the fields it blocked are opened again below.
    task->CurSheet = uint16_t(task->PrevSheet);
    const uint8_t prevFlag = GetSheetIN2Flag(task);
    task->CurSheet = cur;
    if (prevFlag)
      for (int i = 1; i <= count; ++i)
        if (GetValIN(i) == '2') SetDbIN1AndClear(i);
  }
}

void FillVlozkaZItems(TTaskRec* task) {
  if (!task) return;
  CurrentTaskGuard guard(task);
  const std::vector<uint8_t>* items = GetZItems(task);
  const std::vector<std::vector<uint8_t>>* tables = GetZBaseTables(task);
  if (!items || !tables) return;
  if (!task->HasCase || task->ZCount != 0) return;
  // What the previous sheet's Z items filled is cleared before the new values arrive, so that no
  // value of the old sheet stays behind. Fields flagged '2' are left out, or the mask just applied
  // would be undone.
  if (task->PrevSheet != 0 && task->PrevSheet <= SheetCount(*task)) {
    const TTaskVlozka& prev = SheetsOf(*task).Sheets[task->PrevSheet - 1];
    if (!prev.ZItems.empty() && !prev.BaseTables.empty()) {
      const int count = task->FieldTable ? task->FieldTable->Count() : 0;
      for (const TZItem& z : ZItemsOf(&prev.ZItems, prev.ZCount))
        if (z.Field >= 1 && z.Field <= count && GetValIN(z.Field) != '2') SetDbIN1AndClear(z.Field);
    }
  }
  const uint16_t zc = GetZItemCount(task);
  const std::vector<std::vector<uint8_t>> tablesCopy = *tables;
  for (const TZItem& z : ZItemsOf(items, zc)) {
    const int count = task->FieldTable ? task->FieldTable->Count() : 0;
    if (z.Field < 1 || z.Field > count) {
      DamagedModule(*task);
      return;
    }
    // The mask has been applied by now, so '2' here means that the sheet both blocks and fills the
    // field. The fill stops with an error text, and items copied earlier keep their values.
    if (GetValIN(z.Field) == '2') {
      std::string head = Cz("(Uloha/Pole) je v SSD soucasne v prikazech X a Z (") + task->Name;
      // The fixed text takes 50 of the 67 characters, which leaves 17 for the task name.
      head = head.substr(0, 67);
      SetErrorText(head + "/" + task->FieldTable->Fields[z.Field - 1].Name + ")");
      return;
    }
    bool copied = false;
    if (!CopyZValue(*task, z, tablesCopy, copied)) return;
    // A skipped item leaves the field's flag as it was.
    if (copied) SetValIN(z.Field, '0');
  }
}

// Every kind drops the masks and form maps. Only kind 9 also drops the Z items, base tables, CASE
// list and the sheets themselves, after which the task counts as one without CASE.
void FreeSheetParts(TTaskRec* task, int moduleKind) {
  if (!task) return;
  task->SheetWork.clear();
  task->SheetWorkCount = 0;
  TTaskSheets& s = SheetsOf(*task);
  for (TTaskVlozka& v : s.Sheets) {
    v.Further[0].clear();
    v.In2Mask.clear();
    v.MaskFlags[0] = 0;
    v.Further[1].clear();
    v.Mask2.clear();
    v.MaskFlags[1] = 0;
    v.Further[2].clear();
    if (moduleKind == 9) {
      v.BaseTables.clear();
      v.ZItems.clear();
      v.ZCount = 0;
      v.MaskFlags[2] = 0;
    }
    v.FormFieldNames.clear();
    v.FormLegends.clear();
    v.FormPlaces.clear();
    v.FormLevels.clear();
    v.FormLegendColumns.clear();
    v.FormLegendColumnCount = 0;
    v.FormPlaceCount = 0;
    v.FormPlaceCapacity = 0;
    v.FormLegendCount = 0;
    v.OwnFormMap = 0;
  }
  if (moduleKind == 9) {
    FreeVectList(&s.CaseValues);
    s.Sheets.clear();
    s.CaseFieldNo = 0;
    task->SheetCount = 0;
    task->HasCase = 0;
    task->CurSheet = 0;
    task->SheetFlag = 0;
    // This ends the life of the entry that s refers to, so s must not be used after it.
    SideTables().erase(task);
  }
}

bool TakeOwnFormMap(TTaskRec* task, int16_t capacity) {
  if (!task) return false;
  if (task->HasCase) {
    TTaskVlozka* s = CurrentSheet(*task);
    // Without a current sheet the answer is true although nothing is stored.
    if (!s) return true;
    if (s->OwnFormMap) return false;
    // From here on PickForm answers with this sheet, so later setters write to its own tables and
    // no longer to the shared map.
    s->OwnFormMap = 1;
    s->FormPlaceCapacity = capacity;
    return true;
  }
  if (task->FormFieldNames.empty() && task->FormPlaces.empty()) {
    task->FormPlaceCapacity = capacity;
    task->OwnFormMap = 1;
  }
  return true;
}

void AllocFieldTables(TTaskRec* task) {
  if (!task) return;
  // A negative capacity counts as 0. Capacity 10 gives 310 zero bytes of names and 280 of places;
  // capacity 0 gives empty tables, which the getters still report as missing.
  const int16_t cap = std::max<int16_t>(GetPlaceCapacity(task), 0);
  if (!GetPlaceNames(task)) SetPlaceNames(task, std::vector<uint8_t>(size_t(cap) * 31, 0));
  if (!GetFieldPlaces(task)) SetFieldPlaces(task, std::vector<uint8_t>(size_t(cap) * 28, 0));
}

void FreeTaskKeyTable(TTaskRec* task) {
  // The lines below use the pointers unchecked and rely on this call not returning.
  if (!task || !task->KeyTable) RaiseInternalError(5058);
  task->KeyTable.reset();
  // The complex holds only a plain pointer to the table, which would dangle after the reset.
  if (task->Complex) task->Complex->Keys = nullptr;
}

void PrepareBlankTaskRecord(TTaskRec* task) {
  if (!task) return;
  // With no current sheet, GetIN2Mask and GetZItems give nothing for a CASE task. Its flags and Z
  // values therefore come later, when a sheet is chosen, and the rest of this function serves
  // tasks without CASE.
  task->CurSheet = 0;
  task->PrevSheet = 0;
  if (!recint::TaskIsTk3(*task) || !task->FieldTable) return;
  TRecordBuffer rb = TRecordBuffer::Of(*task);
  const int count = rb.FieldCount();
  // Writes to the record directly, so the task need not be current. An index outside the record
  // gives nullptr, and that flag is skipped.
  auto flag = [&](int i) -> uint8_t* {
    const int64_t x = rb.FlagIndex(i);
    return x >= 0 && x < rb.Length() ? rb.Data() + x : nullptr;
  };
  if (const std::vector<uint8_t>* mask = GetIN2Mask(task))
    for (int i = 1; i <= count; ++i)
      if (In2MaskBit(*mask, i))
        if (uint8_t* b = flag(i)) *b = '2';
  const std::vector<uint8_t>* items = GetZItems(task);
  const std::vector<std::vector<uint8_t>>* tables = GetZBaseTables(task);
  if (!items || !tables) return;
  for (const TZItem& z : ZItemsOf(items, GetZItemCount(task))) {
    bool copied = false;
    if (!CopyZValue(*task, z, *tables, copied)) return;
    if (copied)
      if (uint8_t* b = flag(z.Field)) *b = '0';
  }
}

}  // namespace qvo
