/*
 * Turns field names and 1-based field numbers into bounded pointers into a record buffer, and
 * reads, writes, formats and compares fields through them. Names become numbers first, with -1 for
 * not found, and GetComplexField then checks the number and the buffer bounds for the value
 * getters. PutComplexFieldValue is the write path: it consults the field's flag character, stores
 * the bytes, resets the flag, marks the record modified and calls the hook. The record complex has
 * its own field list, while the task's FieldTable serves the description lookups, the vector
 * fillers and the layout comparison. Failures show as return values, DataErrorText, ErrorText, an
 * error box or a halt with a code.
 */
#include "tasks/fieldaccess.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/dates.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "db/engine.h"
#include "db/keybytes.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/record.h"
#include "tasks/record_internal.h"

namespace qvo {

// Called by PutComplexFieldValue once the new bytes are in the record. The arguments are
// CurrentTask, 0, the address inside the record buffer, the field number, the raw text for type C
// (empty otherwise), and 4 for type C or 3 for other types. An empty hook is skipped.
std::function<void(TTaskRec*, int, const uint8_t*, int32_t, std::string_view, int)> AfterFieldInputHook;

namespace {

std::string ComplexName(TDataComplex* c) {
  return c && c->FileBlock ? BTDataFileNameKeepError(c->FileBlock) : std::string();
}

// Preconditions of the two flag operations; false after the box.
bool FlagPreconditions(TDataComplex* c, int32_t m, const char* op) {
  // A missing field list counts as zero fields, so every m fails the test below. The complex
  // itself must not be null; both flag operations halt on that before calling.
  const int32_t count = c->Fields ? c->Fields->Count() : 0;
  if (c->Buffer && c->Fields && !c->Fields->Fields.empty() && m >= 1 && m <= count) return true;
  char tail[128];
  std::snprintf(tail, sizeof tail, "%s !<> 0, %s !<> 0, %s !<> 0, 0 < %d < %d", recint::NilText(c->Buffer),
                recint::NilText(c->Fields), recint::NilText(c->Fields && !c->Fields->Fields.empty() ? c : nullptr), int(m),
                int(count));
  ShowErrorCancelBox(std::string(op) + Cz(" - nesplněny vstupní podmínky provedení v úloze ") +
                     ComplexName(c) + ": " + tail);
  return false;
}

// Index of field m's flag; halts with Code when it lies outside the record.
int32_t FlagIndex(TDataComplex* c, int32_t m, uint16_t code) {
  // The flags lie directly behind the last listed field, one byte per field in field order. With a
  // last field at offset 40 and 4 bytes long, field 3 has its flag at 44 + 3 - 1 = 46. back()
  // relies on the non-empty list that FlagPreconditions has checked.
  const TFieldDescr& last = c->Fields->Fields.back();
  const int64_t e = int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
  const int64_t index = e + m - 1;
  // An index equal to the record length is already one past the buffer.
  if (index < 0 || index >= c->RecordLength() || index >= c->BufferLength) InternalErrorHalt(code);
  return int32_t(index);
}

void InvalidFlagBox(TDataComplex* c, int32_t m, char f) {
  char tail[96];
  // The cast through uint8_t keeps a flag byte above 127 from being sign-extended and printed as
  // eight hex digits.
  std::snprintf(tail, sizeof tail, "CRecNo=%d, DbFldOrdNum=%d, IN=%x, ", int(c->RecNo), int(m),
                unsigned(uint8_t(f)));
  ShowErrorCancelBox(Cz("TK2GetValIN - nepřípustná hodnota IN - ") + ComplexName(c) + ": " + tail);
}

// Pads on the left up to width; longer text is returned whole, so a column may grow but no digit
// is lost.
std::string RightAligned(std::string s, int width) {
  if (int(s.size()) < width) s.insert(0, size_t(width - int(s.size())), ' ');
  return s;
}

std::string FixedText(long double v, int decimals) {
  // Halves away from zero.
  const long double scale = std::pow(10.0L, decimals);
  // Rounding before printing matters for exact halves: 2.5 with 0 decimals becomes 3 here, while
  // printf alone would round to the even 2.
  long double r = std::round(v * scale) / scale;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*Lf", decimals, r);
  return buf;
}

}  // namespace

// Moves state 0 to 1 and state 4 to 3, clearing EditMark with the move. In any other state nothing
// changes, so repeated calls are harmless and leave EditMark alone.
void MarkRecordModified(TDataComplex* c) {
  if (!c) return;
  if (c->State == 0) {
    c->State = 1;
    c->EditMark = 0;
  } else if (c->State == 4) {
    c->State = 3;
    c->EditMark = 0;
  }
}

// Goes to state 0 from whatever state the record was in, so the difference between 1 and 3 is
// lost.
void ClearRecordModified(TDataComplex* c) {
  if (!c) return;
  c->State = 0;
  c->EditMark = 0;
}

int32_t FindComplexField(const TDataComplex* c, std::string_view name) {
  return FieldNumberByName(c, name);
}

int32_t FindDbFieldByName(const TTaskRec* task, std::string_view name) {
  if (!task) return -1;
  return FindFieldInTable(task->FieldTable.get(), name);
}

// Returns a pointer into the record buffer, not a copy, so writes through it change the record.
// With a valid m the description outputs are filled even when null is returned for a missing
// buffer or a field that does not fit; with a bad m they stay untouched.
uint8_t* GetComplexField(TDataComplex* c, int32_t m, char& type, std::string& name, int32_t& offset,
                         uint8_t& decimals, uint8_t& length) {
  if (!c || !c->Fields || m < 1 || m > c->Fields->Count()) return nullptr;
  const TFieldDescr& f = c->Fields->Fields[m - 1];
  type = f.Type;
  name = f.Name.substr(0, kFieldNameMax);
  offset = f.Offset;
  decimals = f.Decimals;
  length = f.Length;
  if (!c->Buffer) return nullptr;
  const int size = FieldSizeByType(f.Type, f.Length);
  // The sum is made in 64 bits so that a large offset cannot overflow and pass the test.
  if (f.Offset < 0 || int64_t(f.Offset) + size > c->BufferLength) return nullptr;
  return c->Buffer + f.Offset;
}

// Copies the value out and reports success through type alone: it stays ' ' when the field is not
// found or the buffer is missing or too small. Type C comes as a length byte and the full field,
// trailing blanks included, so a 5-character field needs 6 bytes. An unknown field type halts.
void GetComplexFieldValue(TDataComplex* c, int32_t m, char& type, size_t size, uint8_t* buffer,
                          uint8_t& decimals, uint8_t& length) {
  type = ' ';
  if (!c || !c->Fields) return;
  char t;
  std::string name;
  int32_t offset;
  uint8_t* value = GetComplexField(c, m, t, name, offset, decimals, length);
  if (!value || !buffer) return;
  size_t need;
  switch (t) {
    case 'B': need = 1; break;
    case 'C': need = size_t(length) + 1; break;
    case 'D': case 'I': case 'S': need = 4; break;
    case 'O': case 'P': need = 8; break;
    case 'R': need = 6; break;
    case 'X': need = 10; break;
    default: InternalErrorHalt(5389);
  }
  if (size < need) return;
  if (t == 'C') {
    buffer[0] = length;
    std::memcpy(buffer + 1, value, length);
  } else {
    std::memcpy(buffer, value, need);
  }
  // Set last, since callers such as IdentPartValue take any type other than ' ' to mean that the
  // buffer, decimals and length are filled.
  type = t;
}

// Returns '?' when there is no usable flag: failed preconditions, a record that is not Tk3, or a
// stored byte ValidInFlag refuses. A null complex or a flag position outside the record halts
// instead.
char TK2GetValIN(TDataComplex* c, int32_t m) {
  if (!c) InternalErrorHalt(5782);
  if (!FlagPreconditions(c, m, "TK2GetValIN")) return '?';
  if (!c->IsTk3()) return '?';
  const char f = char(c->Buffer[FlagIndex(c, m, 5783)]);
  if (ValidInFlag(f)) return f;
  InvalidFlagBox(c, m, f);
  return '?';
}

void TK2SetValIN(TDataComplex* c, int32_t m, char flag, bool force) {
  if (!c) InternalErrorHalt(5784);
  if (!FlagPreconditions(c, m, "TK2SetValIN")) return;
  if (!c->IsTk3()) return;
  uint8_t& stored = c->Buffer[FlagIndex(c, m, 5785)];
  // An invalid stored byte is reported and kept, even with force.
  if (!ValidInFlag(char(stored))) {
    InvalidFlagBox(c, m, char(stored));
    return;
  }
  // A stored '2' is a lock that only force may replace. This function never writes '2' itself,
  // since the test below accepts just '0', '1' and '9'.
  if (!force && stored == '2') return;
  // The record is marked modified only on a real change of the flag, so setting the same value
  // again leaves its state alone.
  if ((flag == '0' || flag == '1' || flag == '9') && char(stored) != flag) {
    stored = uint8_t(flag);
    MarkRecordModified(c);
  }
}

// Source holds the bare field bytes without a length byte, so text fetched by GetComplexFieldValue
// must be passed from its second byte. At least the field's full size must be readable there.
bool PutComplexFieldValue(TDataComplex* c, int32_t m, const uint8_t* source) {
  if (!c || !c->Fields || !c->Buffer || m < 1 || m > c->Fields->Count() || !source) return false;
  const char flag = TK2GetValIN(c, m);
  // A DataErrorText left from an earlier step also refuses the write, so it must be empty before
  // the call. A '?' flag alone does not block it, which lets records without flags be written.
  if (!DataErrorText.empty() || flag == '2') return false;
  const TFieldDescr& f = c->Fields->Fields[m - 1];
  const int size = FieldSizeByType(f.Type, f.Length);
  if (f.Offset < 0 || int64_t(f.Offset) + size > c->BufferLength) return false;
  std::memcpy(c->Buffer + f.Offset, source, size_t(size));
  TK2SetValIN(c, m, '0', false);
  // Needed besides the flag call, which marks the record only when the flag changes and does
  // nothing for records that are not Tk3.
  MarkRecordModified(c);
  if (AfterFieldInputHook) {
    std::string_view text;
    if (f.Type == 'C') text = std::string_view(reinterpret_cast<const char*>(c->Buffer + f.Offset), f.Length);
    AfterFieldInputHook(CurrentTask, 0, c->Buffer + f.Offset, m, text, f.Type == 'C' ? 4 : 3);
  }
  // The hook may have set DataErrorText. The result is then false although the new bytes are
  // already in the record; nothing is rolled back.
  return DataErrorText.empty();
}

// Works from the task's FieldTable alone, so it needs no record buffer. The outputs are reset
// first, and an unknown name leaves index at -1 and type at ' '.
bool GetDbFieldInfoByName(const TTaskRec* task, std::string_view name, char& type, int32_t& index,
                          int32_t& offset, uint8_t& decimals, uint8_t& length) {
  type = ' ';
  index = -1;
  offset = 0;
  decimals = 0;
  length = 0;
  index = FindDbFieldByName(task, name);
  if (!task || !task->FieldTable || index < 1 || index > task->FieldTable->Count()) return false;
  const TFieldDescr& f = task->FieldTable->Fields[index - 1];
  type = f.Type;
  length = f.Length;
  decimals = f.Decimals;
  offset = f.Offset;
  return true;
}

// A missing task, buffer, table or name returns quietly with index 0, while an unknown name gives
// index -1 and sets DataErrorText. Address can still be null with a valid index if the field does
// not fit the buffer, so callers must test it.
void GetFieldByName(TTaskRec* task, std::string_view name, uint8_t*& address, int32_t& index,
                    uint8_t& decimals, uint8_t& length, char& type) {
  address = nullptr;
  index = 0;
  decimals = 0;
  length = 0;
  type = ' ';
  if (!task || !task->Complex || !task->Complex->Buffer || !task->FieldTable ||
      task->FieldTable->Fields.empty() || name.empty())
    return;
  index = FindComplexField(task->Complex.get(), name);
  if (index == -1) {
    std::string text = Cz("Pole se zadaným jménem není v úloze (") + std::string(name) + "/" + task->Name + ")";
    if (text.size() > 86) text.resize(86);
    SetDataErrorText(text);
    return;
  }
  std::string n;
  int32_t offset;
  address = GetComplexField(task->Complex.get(), index, type, n, offset, decimals, length);
}

// An unknown name gives false without a message, but a buffer that is too small halts, unlike in
// GetComplexFieldValue.
bool GetFieldValueByName(TTaskRec* task, std::string_view name, uint8_t* buffer, uint8_t*& address,
                         char& type, size_t size) {
  type = ' ';
  address = nullptr;
  if (!task || !task->Complex) return false;
  TDataComplex* c = task->Complex.get();
  const int32_t index = FindComplexField(c, name);
  if (index == -1 || !buffer || size == 0) return false;
  std::string stored;
  int32_t offset;
  uint8_t decimals, length;
  char t;
  address = GetComplexField(c, index, t, stored, offset, decimals, length);
  const size_t need = t == 'C' ? size_t(length) + 1 : size_t(FieldSizeByType(t, length));
  // The name must equal the stored one exactly, whatever spelling the lookup itself accepts.
  if (!address || size < need || stored != std::string(name)) InternalErrorHalt(5386);
  if (t == 'C') {
    // The text is shortened by TrimTrailCtl, so buffer[0] may be smaller than the field length;
    // the bytes behind the text are not cleared.
    std::string v = TrimTrailCtl(std::string_view(reinterpret_cast<const char*>(address), length));
    buffer[0] = uint8_t(v.size());
    std::memcpy(buffer + 1, v.data(), v.size());
  } else {
    std::memcpy(buffer, address, need);
  }
  type = t;
  return true;
}

// Parts count from 1, and callers walk upwards until false comes back. For KOD + 'X' + ROK part 1
// is the field KOD, part 2 is 'X' with index 0, and part 4 gives false. An empty part or an
// unknown field name gives false too and so ends such a walk.
bool GetIdentPart(const TTaskRec* task, int i, std::string& name, int32_t& offset, uint8_t& decimals,
                  uint8_t& length, char& type, int32_t& index) {
  if (!task || i == 0) InternalErrorHalt(5383);
  name.clear();
  offset = 0;
  decimals = 0;
  length = 0;
  type = ' ';
  index = 0;
  std::string def;
  // Blanks and control characters are dropped everywhere, also inside quoted texts, and the
  // upper-casing below covers those texts as well.
  for (char ch : task->IdentDef)
    if (uint8_t(ch) >= 33) def += ch;
  def = Cp1250UpperStr(def);
  std::string part;
  int n = 0;
  size_t start = 0;
  bool found = false;
  while (start <= def.size()) {
    size_t plus = def.find('+', start);
    if (plus == std::string::npos) plus = def.size();
    if (++n == i) {
      part = def.substr(start, plus - start);
      found = true;
      break;
    }
    start = plus + 1;
  }
  if (!found || part.empty()) return false;
  // A quoted text keeps its quotes in name; index 0 and type ' ' tell the caller that no field
  // stands behind it.
  if (part[0] == '\'') {
    name = part.substr(0, kFieldNameMax);
    return true;
  }
  int32_t idx;
  if (!GetDbFieldInfoByName(task, part, type, idx, offset, decimals, length)) return false;
  name = part;
  index = idx;
  return true;
}

namespace {
// The value of identifier part Index as text; empty for a text of its own.
bool IdentPartValue(TTaskRec* task, int32_t index, std::string& out) {
  // Large enough for the longest text: a length byte plus 255 characters.
  uint8_t buf[256] = {};
  char type;
  uint8_t decimals, length;
  GetComplexFieldValue(task->Complex.get(), index, type, sizeof buf, buf, decimals, length);
  switch (type) {
    case ' ': return false;
    case 'C': out.assign(reinterpret_cast<const char*>(buf + 1), buf[0]); return true;
    case 'B': out.assign(1, char(buf[0])); return true;
    case 'D': {
      int32_t dn;
      std::memcpy(&dn, buf, 4);
      // Day number 0 is not converted and prints as 00.00.0000.
      int d = 0, m = 0, y = 0;
      if (dn != 0) DayNumToDate(dn, d, m, y);
      char t[16];
      std::snprintf(t, sizeof t, "%02d.%02d.%04d", d, m, y);
      out = t;
      return true;
    }
    case 'I': {
      int32_t v;
      std::memcpy(&v, buf, 4);
      // Numbers are padded to the field length, so 42 in a field of length 5 gives three blanks
      // and 42. This keeps identifier columns aligned.
      out = RightAligned(std::to_string(v), length);
      return true;
    }
    case 'O': out = RightAligned(FixedText(platform::DoubleFromBytes(buf), decimals), length); return true;
    case 'P': {
      int64_t v;
      std::memcpy(&v, buf, 8);
      out = RightAligned(FixedText((long double)v, decimals), length);
      return true;
    }
    case 'R': out = RightAligned(FixedText(platform::Real48ToDouble(buf), decimals), length); return true;
    case 'S': out = RightAligned(FixedText(platform::SingleFromBytes(buf), decimals), length); return true;
    case 'X': out = RightAligned(FixedText(platform::ExtendedToLongDouble(buf), decimals), length); return true;
    default: InternalErrorHalt(5390);
  }
}
}  // namespace

namespace {
// Walks the identifier parts with their values; a text of its own comes with
// Index 0 and its own text as Name.
template <class F>
std::string JoinIdentParts(TTaskRec* task, F piece) {
  std::string text;
  std::string name;
  int32_t offset, index;
  uint8_t decimals, length;
  char type;
  for (int i = 1; GetIdentPart(task, i, name, offset, decimals, length, type, index); ++i) {
    std::string value;
    // A field whose value cannot be read is left out and the walk goes on, whereas a part
    // GetIdentPart refuses ends it.
    if (index > 0 && !IdentPartValue(task, index, value)) continue;
    text += piece(name, index, value);
  }
  return std::string(CutToShortString(text));
}
}  // namespace

// For a field KOD holding A1 and a text 'X' the result is KOD=A1 'X'='X' with a blank after every
// part, the last one included.
std::string BuildIdentPartsText(TTaskRec* task) {
  return JoinIdentParts(task, [](const std::string& name, int32_t index, const std::string& value) {
    // A text of its own stands for itself.
    return name + "=" + (index == 0 ? name : value) + " ";
  });
}

// Joins the bare values with no separator. A quoted text loses both quotes, or just the opening
// one if it is not closed; a lone quote gives an empty string.
std::string BuildIdentPartsValue(TTaskRec* task) {
  return JoinIdentParts(task, [](const std::string& name, int32_t index, const std::string& value) {
    if (index > 0) return value;
    return name.size() >= 2 && name.back() == '\'' ? name.substr(1, name.size() - 2) : name.substr(1);
  });
}

// EQA decides if it exists as a type C field, then KONTROLYOK; a record with neither passes. An
// empty value in the deciding field fails.
bool IsCheckOK(TTaskRec* task) {
  auto charField = [&](const char* name, std::string& value) {
    if (!task || !task->Complex) return false;
    const int32_t i = FindComplexField(task->Complex.get(), name);
    if (i < 1 || task->Complex->Fields->Fields[i - 1].Type != 'C') return false;
    uint8_t buf[256];
    uint8_t* addr;
    char type;
    if (!GetFieldValueByName(task, name, buf, addr, type, sizeof buf)) return false;
    value.assign(reinterpret_cast<const char*>(buf + 1), buf[0]);
    return true;
  };
  std::string v;
  if (charField("EQA", v)) {
    bool ok = !v.empty() && (v[0] == '4' || v[0] == '5' || v[0] == '6');
    std::string w;
    // EQAV can only turn a good result into a bad one: EQA 4 with EQAV 0 passes, EQA 4 with EQAV 1
    // fails, and without EQAV the result of EQA stands.
    if (ok && charField("EQAV", w)) ok = !w.empty() && (w[0] == '0' || w[0] == '4' || w[0] == '5' || w[0] == '6');
    return ok;
  }
  if (charField("KONTROLYOK", v)) return !v.empty() && v[0] != 'N' && v[0] != 'n';
  return true;
}

// Compares CurrentTask's record buffer with an earlier copy and adds the names of differing
// fields. The copy must have exactly the task's record length, or the program halts.
void ChangedFieldsToVector(TVectList* vector, const uint8_t* copy, int32_t length) {
  TTaskRec* task = CurrentTask;
  if (!task || length != task->RecordLength) InternalErrorHalt(5315);
  if (!task->FieldTable || !copy) return;
  for (const TFieldDescr& f : task->FieldTable->Fields) {
    const int size = FieldSizeByType(f.Type, f.Length);
    if (f.Offset < 0 || int64_t(f.Offset) + size > int64_t(task->RecordBuffer.size()) ||
        int64_t(f.Offset) + size > length)
      continue;
    // The comparison is by bytes, not by value, so two encodings of the same number count as a
    // change.
    if (std::memcmp(task->RecordBuffer.data() + f.Offset, copy + f.Offset, size_t(size)) == 0) continue;
    const int32_t r = AddVectItem(vector, 'C', f.Name.substr(0, 80));
    if (r != kVectOk)
      SetErrorText(Cz("Pole věty změněno. Chyba při zápisu jeho jména do vektoru (") + std::to_string(r) + ")");
  }
}

// The task's own mask wins; otherwise the sheet chosen by caseValue supplies it. With no mask the
// vector is emptied, and an unknown case value sets ErrorText and leaves the vector as it was.
void IN2MaskToVc(TTaskRec* task, TVectList* vector, std::string_view caseValue) {
  if (!task || !vector) return;
  const std::vector<uint8_t>* mask = nullptr;
  if (!task->In2Mask.empty()) {
    mask = &task->In2Mask;
  } else if (task->HasCase && caseValue.find_first_not_of(' ') != std::string_view::npos) {
    const TTaskSheets& s = SheetsOf(*task);
    std::string_view value = caseValue;
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    const int k = recint::SheetOfCaseValue(*task, 'C', value);
    if (k == 0 || k > int(s.Sheets.size())) {
      SetErrorText(task->Name + " - " + Cz("Neznámá hodnota CaseField (") + std::string(caseValue) + ")");
      return;
    }
    if (!s.Sheets[size_t(k - 1)].In2Mask.empty()) mask = &s.Sheets[size_t(k - 1)].In2Mask;
  }
  if (!mask) {
    ClearVectList(vector);
    return;
  }
  const int count = task->FieldTable ? task->FieldTable->Count() : 0;
  for (int m = 1; m <= count; ++m) {
    if (!In2MaskBit(*mask, m)) continue;
    uint8_t number[4];
    // Field numbers go in as four little-endian bytes, the same on any host.
    platform::LePutI32(number, m);
    const int32_t r = AddVectItem(vector, 'I', std::string_view(reinterpret_cast<const char*>(number), 4));
    if (r != kVectOk) {
      SetErrorText("IN2MaskToVc - " + task->Name + "." + task->Period + " - Error : " + std::to_string(r));
      return;
    }
  }
}

void DbFldsNamesToVc(TTaskRec* task, TVectList* vector) {
  if (!task || !task->FieldTable) return;
  for (const TFieldDescr& f : task->FieldTable->Fields) {
    const int32_t r = AddVectItem(vector, 'C', f.Name.substr(0, kFieldNameMax));
    if (r != kVectOk) {
      SetErrorText("DbFldsNamesToVc - " + task->Name + "." + task->Period + "." + f.Name + " - Error : " +
                   std::to_string(r));
      return;
    }
  }
}

// Compares field types in order, and lengths for type C. Names, offsets and decimals are ignored,
// so true does not mean that the same field names exist in both tasks. A task matches itself even
// without a field table.
bool SameDbLayout(int a, int b) {
  TTaskRec* ta = ActiveTask(a);
  TTaskRec* tb = ActiveTask(b);
  if (!ta || !tb) return false;
  if (ta == tb) return true;
  if (!ta->FieldTable || !tb->FieldTable) return false;
  const auto& fa = ta->FieldTable->Fields;
  const auto& fb = tb->FieldTable->Fields;
  if (fa.size() != fb.size()) return false;
  for (size_t i = 0; i < fa.size(); ++i) {
    if (fa[i].Type != fb[i].Type) return false;
    if (fa[i].Type == 'C' && fa[i].Length != fb[i].Length) return false;
  }
  return true;
}

// The date is a century digit and YYMMDD: 1240315 becomes 20240315, and a first digit other than 1
// gives 19. Length tells the caller the key form: 0 without the field, the field length for type
// C, 4 for a day number. Key is written only for C lengths 7 and 8 and for type D.
void BuildNeplatipoKey(TDataComplex* c, std::string_view validityDate, std::string& key, int& length) {
  length = 0;
  const int32_t i = FindComplexField(c, "NEPLATIPO");
  if (i < 1) return;
  const TFieldDescr& f = c->Fields->Fields[i - 1];
  const std::string date(validityDate.substr(0, std::min<size_t>(7, validityDate.size())));
  const std::string century = !date.empty() && date[0] == '1' ? "20" : "19";
  const std::string ymd = date.size() >= 7 ? date.substr(1, 6) : std::string("000000");
  if (f.Type == 'C') {
    length = f.Length;
    if (length == 7) key = date;
    if (length == 8) key = century + ymd;
    return;
  }
  if (f.Type == 'D') {
    length = 4;
    const std::string full = century + ymd;
    const int y = std::atoi(full.substr(0, 4).c_str());
    const int m = std::atoi(full.substr(4, 2).c_str());
    const int d = std::atoi(full.substr(6, 2).c_str());
    // A date that IsValidDate refuses becomes day number 0, which ValidityKeyReached treats as the
    // earliest date.
    const int32_t dn = IsValidDate(d, m, y) ? DateToDayNum(d, m, y) : 0;
    key = ValueKeyBytes(&dn, kKeyInt32);
    return;
  }
  InternalErrorHalt(5395);
}

// True when reference is on or after value, or in the same month. Length selects the key form
// BuildNeplatipoKey produced: 7 or 8 for date text, anything else for day numbers.
bool ValidityKeyReached(std::string_view value, std::string_view reference, int length) {
  if (length == 7 || length == 8) {
    const size_t n = size_t(length);
    if (value.size() < n || reference.size() < n) return false;
    if (std::memcmp(reference.data(), value.data(), n) >= 0) return true;
    // Dropping the last two digits removes the day: value 1240320 is reached by 1240305, but value
    // 1240401 is not reached by 1240331.
    return value.substr(0, n - 2) == reference.substr(0, n - 2);
  }
  // Day numbers in key form (big-endian with the sign bit flipped).
  auto text = [](std::string_view k) {
    if (k.size() < 4) return std::string("00000000");
    uint32_t u = (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) |
                 (uint32_t(uint8_t(k[2])) << 8) | uint32_t(uint8_t(k[3]));
    // Undoes the key form: the bytes 80 00 00 05 give day number 5.
    const int32_t dn = int32_t(u ^ 0x80000000u);
    int d = 0, m = 0, y = 0;
    if (dn > 0) DayNumToDate(dn, d, m, y);
    char t[16];
    std::snprintf(t, sizeof t, "%04d%02d%02d", y, m, d);
    return std::string(t);
  };
  const std::string v = text(value), r = text(reference);
  // Both texts are YYYYMMDD, so string order is date order and the first six characters are year
  // and month.
  return r >= v || v.substr(0, 6) == r.substr(0, 6);
}

}  // namespace qvo
