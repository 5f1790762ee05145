/*
 * Reads and changes the values and the IN flags of the current task's record, and checks imported
 * values and flags against them. A TK3 record holds the field values followed by one flag byte per
 * field; a TK2 record has values only, so flag calls do nothing there or give a neutral answer.
 * Calls by item number are first mapped to a DB field; both families then reach the byte through
 * FlagByte, which uses the layout rules of TRecordBuffer. Changes mark the record as modified.
 * CurrentTask must be set first, because the flag setters halt without it.
 */
#include "tasks/record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "db/engine.h"
#include "platform/cp1250.h"
#include "platform/realcodec.h"
#include "platform/uiport.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/record_internal.h"

namespace qvo {

// ---------------------------------------------------------------------------
// Layout

TRecordBuffer TRecordBuffer::Of(TTaskRec& task) {
  // The smaller of the declared length and the real buffer size is taken, so a RecordLength larger
  // than the buffer cannot lead accesses past its end.
  const int32_t len = int32_t(std::min<int64_t>(task.RecordLength, int64_t(task.RecordBuffer.size())));
  return TRecordBuffer(task.RecordBuffer.empty() ? nullptr : task.RecordBuffer.data(), len,
                       task.FieldTable.get(), recint::TaskIsTk3(task));
}

int64_t TRecordBuffer::FlagsStart() const {
  if (!fields_ || fields_->Fields.empty()) return 0;
  const TFieldDescr& last = fields_->Fields.back();
  return int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
}

// Gives -1 for a TK2 record or a field number outside the table; a caller must test for it before
// indexing.
int64_t TRecordBuffer::FlagIndex(int m) const {
  if (!tk3_ || m < 1 || m > FieldCount()) return -1;
  return FlagsStart() + m - 1;
}

bool TRecordBuffer::ValueInside(int m) const {
  if (!fields_ || m < 1 || m > FieldCount()) return false;
  const TFieldDescr& f = fields_->Fields[m - 1];
  const int size = FieldSizeByType(f.Type, f.Length);
  if (size <= 0 || f.Offset < 0) return false;
  const int64_t end = int64_t(f.Offset) + size;
  // In TK3 the value must also end before the flags, otherwise clearing it would overwrite flag
  // bytes.
  const int64_t limit = tk3_ ? std::min<int64_t>(FlagsStart(), length_) : length_;
  return end <= limit;
}

int32_t TRecordBuffer::LengthFor(const TDbFieldTable& fields, bool tk3) {
  TRecordBuffer b(nullptr, 0, &fields, tk3);
  int64_t len = b.FlagsStart() + (tk3 ? fields.Count() : 0);
  return int32_t(std::max<int64_t>(len, 21));
}

// Size 0 is accepted for type C alone, where it can be a real length; for another letter it means
// an unknown type and halts.
int FieldSizeByTypeChecked(char type, int length) {
  const int size = FieldSizeByType(type, length);
  if (size == 0 && type != 'C') InternalErrorHalt(5300);
  return size;
}

// ---------------------------------------------------------------------------
// Shared helpers

namespace recint {

// An attached Complex decides the format; DataKind counts only without one.
bool TaskIsTk3(const TTaskRec& task) {
  if (task.Complex) return task.Complex->IsTk3();
  return task.DataKind == kDataTk3;
}

const char* NilText(const void* p) { return p ? "ok" : "nil"; }

std::string TaskId(const TTaskRec& task) { return task.Name + "." + task.Period + ": "; }

int32_t CurrentRecNo(const TTaskRec& task) { return task.Complex ? task.Complex->RecNo : 0; }

}  // namespace recint

namespace {

using recint::TaskId;

// Parts 1 to 3 of the precondition text.
std::string PreconditionHead(const char* op, const TTaskRec& t) {
  // The three texts stand in the order in which HasParts tests the parts, so the box shows which
  // one is missing.
  char tail[96];
  std::snprintf(tail, sizeof tail, "%s !<> 0, %s !<> 0, %s !<> 0, ",
                recint::NilText(t.RecordBuffer.empty() ? nullptr : t.RecordBuffer.data()), recint::NilText(t.FieldTable.get()),
                recint::NilText(t.Descr.Items.empty() ? nullptr : t.Descr.Items.data()));
  return std::string(op) + Cz(" - nesplněny vstupní podmínky provedení v úloze ") + TaskId(t) + tail;
}

bool HasParts(const TTaskRec& t) {
  return !t.RecordBuffer.empty() && t.FieldTable && !t.Descr.Items.empty();
}

// Task-item family: the current task when every test passes, else nullptr
// (after the box).
TTaskRec* ItemPre(const char* op, uint16_t noTaskCode, uint16_t n) {
  // A missing task halts, while missing parts or a bad item number only show a box and give
  // nullptr, which each caller must handle.
  TTaskRec* t = CurrentTask;
  if (!t) InternalErrorHalt(noTaskCode);
  if (HasParts(*t) && n >= 1 && n <= t->ItemCount) return t;
  char range[64];
  std::snprintf(range, sizeof range, "0 < %d < %d", int(n), int(t->ItemCount));
  ShowErrorCancelBox(PreconditionHead(op, *t) + range);
  return nullptr;
}

TTaskRec* FieldPre(const char* op, uint16_t noTaskCode, int m) {
  TTaskRec* t = CurrentTask;
  if (!t) InternalErrorHalt(noTaskCode);
  // The table may be missing here; the count is then 0, so the range test fails and the box can
  // still be composed.
  const int count = t->FieldTable ? t->FieldTable->Count() : 0;
  if (HasParts(*t) && m >= 1 && m <= count) return t;
  char range[64];
  std::snprintf(range, sizeof range, "1 <= %d <= %d", m, count);
  ShowErrorCancelBox(PreconditionHead(op, *t) + range);
  return nullptr;
}

// The flag byte of field m; halts with Code when it lies outside the record.
// An index equal to the record length is already one byte past it.
uint8_t& FlagByte(TTaskRec& t, int m, uint16_t code) {
  TRecordBuffer rb = TRecordBuffer::Of(t);
  const int64_t i = rb.FlagIndex(m);
  if (i < 0 || i >= t.RecordLength || i >= rb.Length()) InternalErrorHalt(code);
  // The reference points into the task's own RecordBuffer, not into the local view, and holds only
  // until that buffer is reallocated.
  return rb.Data()[i];
}

// Halt codes of one operation. A setter needs noField for an item without a DB field and beyond
// for a number past the table; a test uses noField for the latter, so its two codes are equal.
struct ItemCodes {
  uint16_t noTask, noField, beyond, index;
};

// Test operations of the task-item family.
bool TestItemFlag(const char* op, const ItemCodes& k, uint16_t n, bool (*test)(char)) {
  TTaskRec* t = ItemPre(op, k.noTask, n);
  if (!t || !recint::TaskIsTk3(*t)) return false;
  const uint16_t m = TaskItemToDbField(t, n);
  // An item without a DB field has no flag and simply tests false; setting a flag on one halts
  // instead.
  if (m == 0) return false;
  if (m > t->FieldTable->Count()) InternalErrorHalt(k.noField);
  return test(char(FlagByte(*t, m, k.index)));
}

uint16_t SetItemFlag(const char* op, const ItemCodes& k, uint16_t n, char flag, bool full) {
  TTaskRec* t = ItemPre(op, k.noTask, n);
  if (!t || !recint::TaskIsTk3(*t)) return 0;
  const uint16_t m = TaskItemToDbField(t, n);
  if (m == 0) InternalErrorHalt(k.noField);
  if (m > t->FieldTable->Count()) InternalErrorHalt(k.beyond);
  uint8_t& b = FlagByte(*t, m, k.index);
  // For a full flag both '0' and '9' count as already set, so SetFull keeps a '9' and turns '1' or
  // '2' into '0'. The other setters write unless the same flag is there. An unchanged byte does
  // not mark the record as modified.
  const bool change = full ? (b != '0' && b != '9') : (b != uint8_t(flag));
  if (change) {
    b = uint8_t(flag);
    MarkRecordModified(t->Complex.get());
  }
  // The field number is returned even when nothing changed, because the clearing callers still
  // have to empty the value.
  return m;
}

// Strips blanks and control bytes at both ends. The unsigned cast matters: bytes above 127 would
// be negative in a signed char and would be cut off as well.
std::string Trim33(std::string_view s) {
  size_t a = 0, e = s.size();
  while (a < e && uint8_t(s[a]) < 33) ++a;
  while (e > a && uint8_t(s[e - 1]) < 33) --e;
  return std::string(s.substr(a, e - a));
}

// A dot anywhere selects the dotted mask: "05.03.2024" is read with dots, "05032024" without.
const char* DateMaskFor(std::string_view text) {
  return text.find('.') != std::string_view::npos ? "dd.mm.yyyy" : "ddmmyyyy";
}

}  // namespace

namespace recint {

bool ParseInt32(std::string_view text, int32_t& out) {
  std::string s = Trim33(text);
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars does not accept a leading plus, so it is skipped first.
  if (*b == '+') ++b;
  int64_t v = 0;
  auto r = std::from_chars(b, e, v);
  // The number is read in 64 bits and then checked, so "2147483648" is refused instead of
  // wrapping. The whole text must be consumed: "12a" fails, and out keeps its old value.
  if (r.ec != std::errc() || r.ptr != e || v < INT32_MIN || v > INT32_MAX) return false;
  out = int32_t(v);
  return true;
}

bool ParseDecimal(std::string_view text, long double& out) {
  std::string s(text.substr(0, 255));
  NormalizeNumberText(s, 255);
  std::string t = Trim33(s);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  // The text is read as a double and only then widened, so the result has double precision even
  // for an X field. A number out of range fails like unreadable text.
  double v = 0;
  auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return false;
  out = v;
  return true;
}

long double NumberAt(const uint8_t* p, char type) {
  switch (type) {
    case 'D':
    case 'I': {
      int32_t v;
      // Values lie unaligned in the record, so the bytes are copied instead of read through an int
      // pointer.
      std::memcpy(&v, p, 4);
      return v;
    }
    case 'S': return platform::SingleFromBytes(p);
    case 'O': return platform::DoubleFromBytes(p);
    case 'P': return platform::CompToInt64(p);
    case 'R': return platform::Real48ToDouble(p);
    case 'X': return platform::ExtendedToLongDouble(p);
    default: return 0;
  }
}

}  // namespace recint

// ---------------------------------------------------------------------------
// Task-item family

namespace {
constexpr ItemCodes kIsIN1{5754, 5755, 5755, 5756};
constexpr ItemCodes kIsIN2{5757, 5758, 5758, 5759};
constexpr ItemCodes kIsMiss{5760, 5761, 5761, 5762};
constexpr ItemCodes kSetIN1{5763, 5764, 5765, 5766};
constexpr ItemCodes kSetIN2{5767, 5768, 5769, 5770};
constexpr ItemCodes kSetFull{5771, 5772, 5773, 5774};
}  // namespace

bool IsIN1(TTaskItemNo n) {
  return TestItemFlag("IsIN1", kIsIN1, n.value, [](char c) { return c == '1'; });
}
bool IsIN2(TTaskItemNo n) {
  return TestItemFlag("IsIN2", kIsIN2, n.value, [](char c) { return c == '2'; });
}
bool IsMiss(TTaskItemNo n) {
  return TestItemFlag("IsMiss", kIsMiss, n.value, [](char c) { return c == '1' || c == '2'; });
}
TDbFieldNo SetIN1(TTaskItemNo n) { return TDbFieldNo(SetItemFlag("SetIN1", kSetIN1, n.value, '1', false)); }
TDbFieldNo SetIN2(TTaskItemNo n) { return TDbFieldNo(SetItemFlag("SetIN2", kSetIN2, n.value, '2', false)); }
TDbFieldNo SetFull(TTaskItemNo n) { return TDbFieldNo(SetItemFlag("SetFull", kSetFull, n.value, '0', true)); }

// SetIN1 has to run first, since it supplies the DB field number to clear; 0 means that no flag
// was set and the value stays. A TK2 task returns before n is checked, so a bad number shows no
// box there.
void SetIN1AndClear(TTaskItemNo n) {
  if (!CurrentTask) InternalErrorHalt(kSetIN1.noTask);
  if (!recint::TaskIsTk3(*CurrentTask)) return;
  const TDbFieldNo m = SetIN1(n);
  if (m.value != 0) VynulujDbPole(m.value);
}

void SetIN2AndClear(TTaskItemNo n) {
  if (!CurrentTask) InternalErrorHalt(kSetIN2.noTask);
  if (!recint::TaskIsTk3(*CurrentTask)) return;
  const TDbFieldNo m = SetIN2(n);
  if (m.value != 0) VynulujDbPole(m.value);
}

// ---------------------------------------------------------------------------
// DB-field family

uint8_t* GetAdrIN(int m) {
  // The caller gets the flag byte itself. Writing through the pointer bypasses both the check of
  // the flag value and MarkRecordModified.
  TTaskRec* t = FieldPre("GetAdrIN", 5776, m);
  if (!t || !recint::TaskIsTk3(*t)) return nullptr;
  return &FlagByte(*t, m, 5777);
}

// A '?' stands for a TK2 task, a failed precondition or an invalid stored flag; the last two also
// show a box.
char GetValIN(int m) {
  TTaskRec* t = FieldPre("GetValIN", 5778, m);
  if (!t || !recint::TaskIsTk3(*t)) return '?';
  const char c = char(FlagByte(*t, m, 5779));
  if (ValidInFlag(c)) return c;
  char tail[160];
  std::snprintf(tail, sizeof tail, "CRecNo=%d, DbFldOrdNum=%d, JmPole=%s, IN=%x, ",
                int(recint::CurrentRecNo(*t)), m, t->FieldTable->Fields[m - 1].Name.substr(0, 30).c_str(),
                unsigned(uint8_t(c)));
  ShowErrorCancelBox(Cz("GetValIN - nepřípustná hodnota IN - ") + TaskId(*t) + tail);
  return '?';
}

void SetValIN(int m, char c) {
  TTaskRec* t = FieldPre("SetValIN", 5780, m);
  if (!t || !recint::TaskIsTk3(*t)) return;
  uint8_t& b = FlagByte(*t, m, 5781);
  // An invalid flag leaves the byte as it was. A valid one marks the record as modified even when
  // the byte already held it, unlike the item setters.
  if (ValidInFlag(c)) {
    b = uint8_t(c);
    MarkRecordModified(t->Complex.get());
    return;
  }
  char tail[96];
  std::snprintf(tail, sizeof tail, "CRecNo=%d, DbFldOrdNum=%d, IN=%x, ", int(recint::CurrentRecNo(*t)), m,
                unsigned(uint8_t(c)));
  ShowErrorCancelBox(Cz("SetValIN - nepřípustná hodnota IN - ") + TaskId(*t) + tail);
}

// Unlike GetValIN, a missing task or missing parts give '?' without a halt or a box, and an
// unknown name leaves its message in DataErrorText. Names are compared by their first 30 bytes at
// most.
char GetValINByName(std::string_view name) {
  name = name.substr(0, std::min<size_t>(name.size(), 30));
  TTaskRec* t = CurrentTask;
  if (!t || !HasParts(*t) || name.empty() || !recint::TaskIsTk3(*t)) return '?';
  const int32_t m = t->Complex ? FindComplexField(t->Complex.get(), name) : FindDbFieldByName(t, name);
  if (m == -1) {
    std::string text = Cz("Pole se zadaným jménem není v úloze (") + std::string(name) + "/" + t->Name + ")";
    SetDataErrorText(text.substr(0, 86));
    return '?';
  }
  return GetValIN(m);
}

// Empties the value only: blanks for text, zero bytes for the other types. The flag byte stays as
// it is, so callers that declare a field missing set it separately.
void VynulujDbPole(int m) {
  TTaskRec* t = CurrentTask;
  if (!t) InternalErrorHalt(5775);
  if (!HasParts(*t)) {
    ShowErrorCancelBox(PreconditionHead("VynulujDbPole", *t));
    return;
  }
  if (m < 1 || m > t->FieldTable->Count()) InternalErrorHalt(5292);
  // The value must end before the flags in TK3 and inside the record in TK2
  // (a TK2 record has no flags to subtract).
  TRecordBuffer rb = TRecordBuffer::Of(*t);
  // ValueInside refuses sizes below 1, so a text field of length 0 halts here too.
  if (!rb.ValueInside(m)) InternalErrorHalt(5293);
  const TFieldDescr& f = t->FieldTable->Fields[m - 1];
  const int size = FieldSizeByTypeChecked(f.Type, f.Length);
  std::memset(rb.Data() + f.Offset, f.Type == 'C' ? ' ' : 0, size_t(size));
  MarkRecordModified(t->Complex.get());
}

// The flag and the value are changed by two separate calls that each check m. A number outside the
// table first shows the box of SetValIN and then halts in VynulujDbPole.
void SetDbIN1AndClear(int m) {
  if (!CurrentTask) InternalErrorHalt(5780);
  if (!recint::TaskIsTk3(*CurrentTask)) return;
  SetValIN(m, '1');
  VynulujDbPole(m);
}

void SetDbIN2AndClear(int m) {
  if (!CurrentTask) InternalErrorHalt(5780);
  if (!recint::TaskIsTk3(*CurrentTask)) return;
  SetValIN(m, '2');
  VynulujDbPole(m);
}

// ---------------------------------------------------------------------------
// Import checks

bool IsEmptyFieldText(std::string_view text, char type) {
  const std::string s = Trim33(text);
  switch (type) {
    case 'B':
    case 'C': return s.empty();
    case 'D': {
      if (s.empty()) return true;
      const int32_t d = StrToDayNum(DateMaskFor(s), s);
      // Day numbers of 0 and below count as no date, which also covers text that cannot be read as
      // one.
      return d <= 0;
    }
    case 'I': {
      if (s.empty()) return true;
      int32_t v;
      // Unreadable text counts as empty, like zero: "abc", "0" and the too large "2147483648" all
      // give true.
      return !recint::ParseInt32(s, v) || v == 0;
    }
    case 'O':
    case 'P':
    case 'R':
    case 'S':
    case 'X': {
      if (s.empty()) return true;
      long double v;
      if (!recint::ParseDecimal(s, v)) return true;
      // A P field holds whole numbers, so the text is judged after rounding: "0.4" becomes 0 and
      // is empty, "0.6" becomes 1 and is not.
      if (type == 'P') v = std::nearbyint(v);
      return v == 0;
    }
    default: InternalErrorHalt(5321);
  }
}

// The caller decides through nonEmpty whether the text holds a value. A missing task or a bad
// field number gives false with an empty message; in TK2 there is no flag to conflict with, so the
// answer is true.
bool CheckImportValue(int m, bool nonEmpty, std::string_view text, size_t maxLen,
                      std::string& message) {
  message.clear();
  TTaskRec* t = CurrentTask;
  if (!t || !t->FieldTable || m < 1 || m > t->FieldTable->Count()) return false;
  if (!recint::TaskIsTk3(*t)) return true;
  if (nonEmpty && GetValIN(m) == '2') {
    std::string v = Trim33(text).substr(0, 255);
    message = t->Name + ": (pole " + t->FieldTable->Fields[m - 1].Name + ") " + std::to_string(m) +
              Cz(". pole je IN2. Nelze importovat neprázdnou hodnotu=") + v;
    if (message.size() > maxLen) message.resize(maxLen);
    return false;
  }
  // A pending data error also refuses the value, with message left empty.
  return DataErrorText.empty();
}

// A filled flag is refused over IN2, and a missing flag over a value that is not empty. nonZero is
// set only in the second case, so the caller can tell the two refusals apart.
bool CheckImportIN(int m, char c, bool& nonZero, size_t maxLen, std::string& message) {
  nonZero = false;
  message.clear();
  TTaskRec* t = CurrentTask;
  auto cut = [&] {
    if (message.size() > maxLen) message.resize(maxLen);
  };
  if (!ValidInFlag(c) || !t || !t->FieldTable || m < 1 || m > t->FieldTable->Count()) return false;
  if (!recint::TaskIsTk3(*t)) {
    message = "Do TK2 nelze zapsat IN1 nebo IN2.";
    cut();
    return false;
  }
  char type;
  std::string name;
  int32_t offset;
  uint8_t decimals, length;
  // The call also supplies the type, name and length used below. A task without Complex has no
  // value here and is refused with an empty message.
  const uint8_t* value = t->Complex ? GetComplexField(t->Complex.get(), m, type, name, offset, decimals, length)
                                    : nullptr;
  if (!value) return false;
  const char cur = GetValIN(m);
  // '0' and '9' both announce a filled field, so only a stored IN2 stands against them; a stored
  // IN1 may be replaced.
  if (c == '0' || c == '9') {
    if (cur == '2') {
      message = t->Name + ": (pole " + name + ") " +
                Cz("Nelze importovat vyplněné pole do pole, které je v úloze IN2 - pole č.") + std::to_string(m);
      cut();
      return false;
    }
  } else {
    bool nz = false;
    std::string shown;
    switch (type) {
      case 'B':
        // Clearing leaves byte 0, which is no value either.
        nz = value[0] != ' ' && value[0] != 0;
        shown = "x";
        break;
      case 'C':
        shown = Trim33(std::string_view(reinterpret_cast<const char*>(value), length));
        nz = !shown.empty();
        break;
      case 'D':
      case 'I': {
        int32_t v;
        std::memcpy(&v, value, 4);
        // The readers store an empty date as kNoDate: no value either.
        nz = v != 0 && !(type == 'D' && v == kNoDate);
        shown = type == 'D' ? DateToDmyText(v) : std::to_string(v);
        break;
      }
      case 'O':
      case 'P':
      case 'R':
      case 'S':
      case 'X': {
        // The stored number is compared exactly, without rounding; only the text for the message
        // is shortened to double and %E form.
        const long double v = recint::NumberAt(value, type);
        nz = v != 0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%E", double(v));
        shown = buf;
        break;
      }
      default: InternalErrorHalt(5320);
    }
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (nz) {
      nonZero = true;
      // RecNo counts from 0, so the first record appears as "rec.1" in the message.
      message = t->Name + ", rec." + std::to_string(recint::CurrentRecNo(*t) + 1) + ": " +
                Cz("Nelze importovat příznak IN") + std::string(1, c) + Cz(" k nenulovému poli č.") +
                std::to_string(m) + "=" + shown;
      cut();
      return false;
    }
    // IN1 may not replace IN2, while '2' over a stored '1' passes once the value is empty.
    if (c == '1' && cur == '2') {
      message = t->Name + ": (pole " + name + ") " +
                Cz("Nelze importovat IN1 do pole, které je v úloze IN2 - pole č.") + std::to_string(m);
      cut();
      return false;
    }
  }
  return message.empty() && DataErrorText.empty();
}

// ---------------------------------------------------------------------------
// Dates

std::string DateToDmyText(int32_t dayNum) { return DayNumToStr("dd.mm.yyyy", dayNum).substr(0, 80); }

// The fixed masks are tried first, and the split into parts matters only when they fail. "5.3.24"
// gives "5", "3" and "24", is padded to "05.03.24" and read with the two-digit year mask.
int32_t DmyTextToDate(std::string_view text) {
  text = text.substr(0, std::min<size_t>(text.size(), 80));
  int32_t d = StrToDayNum(DateMaskFor(text), text);
  // "5.3.2024" and "5.3.24" as people write them: a day and a month of one
  // or two digits, a year of two or four.
  std::string parts[3];
  size_t n = 0;
  for (char c : text) {
    if (c == '.') {
      if (++n > 2) break;
    } else {
      parts[n] += c;
    }
  }
  const auto digits = [](const std::string& s, size_t lo, size_t hi) {
    return s.size() >= lo && s.size() <= hi && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (d < 0 && n == 2 && digits(parts[0], 1, 2) && digits(parts[1], 1, 2) &&
      (digits(parts[2], 2, 2) || digits(parts[2], 4, 4))) {
    const auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
    d = StrToDayNum(parts[2].size() == 2 ? "dd.mm.yy" : "dd.mm.yyyy", two(parts[0]) + "." + two(parts[1]) + "." + parts[2]);
  }
  // Any negative result is returned as -1, so callers have one value to test for.
  return d < 0 ? -1 : d;
}

}  // namespace qvo
