/*
 * Reads, converts and stores the typed values of a running program. The converters work on the
 * program in RunContext and get their bytes through Prepare, which checks pending errors, read
 * rights, the address and the bytes left in the variable; StoreValue converts the source once and
 * then writes it to each element of the target. Failures are left in ErrorText, and while it is
 * filled the converters return a fallback value, so callers test it after a conversion. A program
 * needs its context entered, its variables bound and its rights copies built before task fields
 * can be read or written.
 */
#include "lang/values.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/chars.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "lang/numtext.h"
#include "lang/stmt_internal.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/notfound.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

using platform::LeGetI32;
using platform::LePutI32;

TRunContext RunContext;
namespace {
constexpr int32_t kNoDateValue = -1;
// Room for one context only: an EnterRunContext inside another would overwrite the outer one, so
// the pairs must not be nested.
TRunContext SavedContext;
}  // namespace
uint32_t RandSeed = 0;

// Kept as encoded bytes: StoreNullValue copies them as they are, and IsNullValue decodes them to
// compare numbers.
const uint8_t kNullReal[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x89};

void EnterRunContext(TExecutor executor, TTaskProgram* program, int top) {
  SavedContext = RunContext;
  RunContext.Executor = executor;
  RunContext.Program = program;
  RunContext.Top = top;
}

void LeaveRunContext() { RunContext = SavedContext; }

void ResetLanguageState() {
  RunContext = TRunContext{};
  SavedContext = TRunContext{};
  RandSeed = 0;
}

uint8_t TypeFromFieldLetter(char letter) {
  switch (letter) {
    case 'B': return kTypeBool;
    case 'C': return kTypeChar;
    case 'D': return kTypeDate;
    case 'I': return kTypeLong;
    case 'O': return kTypeDble;
    case 'P': return kTypeComp;
    case 'R': return kTypeReal;
    case 'S': return kTypeSgle;
    case 'V': return kTypeVect;
    case 'X': return kTypeExtn;
    default: ProgramFault(5543); return 0;
  }
}

namespace {
// CHAR counts 256 for a length byte and up to 255 characters. VECT has no size here and yields 0,
// so TypeSize faults on it; its slot is measured by kVectSlotSize.
int SizeOfType(int type) {
  switch (type) {
    case kTypeLong:
    case kTypeSgle:
    case kTypeDate: return 4;
    case kTypeReal: return 6;
    case kTypeChar: return 256;
    case kTypeBool: return 1;
    case kTypeDble:
    case kTypeComp: return 8;
    case kTypeExtn: return 10;
    default: return 0;
  }
}
}  // namespace

int TypeSizeOrZero(int type) { return SizeOfType(type); }

int TypeSize(int type) {
  const int n = SizeOfType(type);
  if (n == 0) ProgramFault(658);
  return n;
}

char TypeLetter(int type) {
  // Indexed by the type number, with blanks for the unused 0 and 1. The order has to match the
  // keyword table below and the kType constants.
  static const char letters[] = "  IRCBSOXPDV";
  return type >= 0 && type <= 11 ? letters[type] : ' ';
}

const char* TypeKeyword(int type) {
  static const char* const names[] = {"", "", "LONG", "REAL", "CHAR", "BOOL", "SGLE",
                                      "DBLE", "EXTN", "COMP", "DATE", "VECT"};
  return type >= 0 && type <= 11 ? names[type] : "";
}

// Works from the last dimension, whose step is one element, to the first. For 4-byte elements and
// bounds 1..2, 1..3 the last stride is 4, the first 12 and the size 24, which is both returned and
// added to total.
int64_t ComputeArrayStrides(int32_t elementSize, int dims, int64_t& total, TDimRecord& rec) {
  if (dims < 1) return 0;
  if (dims > kMaxDimensions) dims = kMaxDimensions;
  int64_t stride = elementSize;
  int64_t fieldStride = 0;
  for (int i = dims - 1; i >= 0; --i) {
    TDimension& d = rec.Dims[size_t(i)];
    // The record has 16 bits for a stride, so larger ones are held at 65535; the returned size
    // keeps the larger figure for the caller to test.
    d.Stride = uint16_t(stride > 0xFFFF ? 0xFFFF : stride);
    d.FieldStride = uint16_t(fieldStride > 0xFFFF ? 0xFFFF : fieldStride);
    const int64_t count = int64_t(d.High) - d.Low + 1;
    // A size past 2^40 is kept as 2^40: far beyond any block, and no
    // product of the bounds can overflow.
    constexpr int64_t kCap = int64_t(1) << 40;
    // One empty dimension makes the size 0, and it stays 0 through the remaining outer dimensions.
    if (count <= 0) stride = 0;
    else stride = stride > kCap / count ? kCap : std::min(stride * count, kCap);
  }
  total += stride;
  return stride;
}

uint16_t VariableElementCount(const TTaskProgram& p, int n) {
  if (n < 1 || size_t(n) > p.Variables.size()) return 0;
  const TProgVariable& v = p.Variables[size_t(n) - 1];
  if (v.DimCount == 0 || v.Size == 0) return 1;
  if (v.DimRecord < 1 || v.DimRecord > p.DimRecords.size()) return 0;
  const TDimension& d = p.DimRecords[v.DimRecord - 1].Dims[0];
  // The first stride already covers all inner dimensions: two steps of 12 bytes divided by a
  // 4-byte element give 6 elements.
  const int64_t bytes = (int64_t(d.High) - d.Low + 1) * d.Stride;
  return uint16_t(bytes > 0 ? bytes / v.Size : 0);
}

void BindVariable(TTaskProgram& p, int n, uint8_t* address, size_t extent) {
  if (n < 1 || size_t(n) > p.Variables.size()) return;
  // The address tables are sized on first use; without this the two writes below could fall
  // outside them.
  if (p.VarAddress.size() < p.Variables.size()) p.PrepareRunStorage();
  p.VarAddress[size_t(n) - 1] = address;
  // A null address unbinds the variable. Its extent must drop to 0 with it, since Avail trusts the
  // pair to describe the same storage.
  p.VarExtent[size_t(n) - 1] = address ? extent : 0;
}

// The value only points at bytes, so the buffer must outlive it; size is what Avail later reports
// as readable.
TProgValue HeldValue(uint8_t type, uint8_t* bytes, int32_t size) {
  TProgValue v;
  v.Storage = kValueHeld;
  v.Type = type;
  v.Size = size;
  v.Address = bytes;
  return v;
}

// Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
// 4.
long double RoundEven(long double x) { return std::nearbyint(x); }

namespace {

TTaskProgram* Prog() { return RunContext.Program; }

const TProgVariable* VarOf(const TProgValue& v) {
  TTaskProgram* p = Prog();
  if (!p || v.VarNo < 1 || size_t(v.VarNo) > p->Variables.size()) return nullptr;
  return &p->Variables[size_t(v.VarNo) - 1];
}

// Bytes readable at the value's address.
[[gnu::always_inline]] inline size_t Avail(const TProgValue& v) {
  if (!v.Address) return 0;
  if (v.Storage == kValueHeld) return v.Size > 0 ? size_t(v.Size) : 0;
  TTaskProgram* p = Prog();
  if (!p || v.VarNo < 1 || size_t(v.VarNo) > p->VarAddress.size()) return 0;
  const uint8_t* base = p->VarAddress[size_t(v.VarNo) - 1];
  const size_t extent = p->VarExtent[size_t(v.VarNo) - 1];
  // An address outside the variable's present storage counts as having nothing to read. With an
  // extent of 40 and an address 30 bytes in, 10 remain.
  if (!base || v.Address < base || size_t(v.Address - base) > extent) return 0;
  return extent - size_t(v.Address - base);
}

// A reference taken while its variable had storage that has since been freed
// (a loop variable in an array its body frees): the program's own doing,
// said as such rather than as an internal error.
bool ReportedAsFreed(const TProgValue& v) {
  TTaskProgram* p = Prog();
  // Only a reference whose variable has no storage now qualifies; for anything else the caller
  // raises its internal fault.
  if (!p || v.Storage != kValueReference || v.VarNo < 1 || size_t(v.VarNo) > p->VarAddress.size() ||
      p->VarAddress[size_t(v.VarNo) - 1])
    return false;
  ReportUnallocatedVariable(*p, v.VarNo);
  return true;
}

// Common steps of every conversion; the bytes to read or nullptr.
// The right to read a task field, tested inline; the full test (and its
// message) runs only when this one fails.
inline bool ReadAllowed(const TProgValue& v) {
  // Without a field number or task slot the value is no task field and needs no right. Rights is
  // indexed by the slot number itself, the fields inside it from FieldNo - 1.
  if (v.FieldNo == 0 || v.TaskSlot == 0) return true;
  const TTaskProgram* p = Prog();
  if (!p || v.TaskSlot > kRightsSlots) return false;
  const std::vector<uint8_t>& r = p->Rights[v.TaskSlot];
  return v.FieldNo <= r.size() && (r[v.FieldNo - 1] & 1);
}

// The order matters: a pending error comes first so that the earliest message survives, then the
// right, then the address, and last the length. After nullptr there is nothing more for the caller
// to report.
[[gnu::always_inline]] inline const uint8_t* Prepare(const TProgValue& v, size_t need) {
  if (!ErrorText.empty()) return nullptr;
  if (!ReadAllowed(v) && CheckFieldAccess(v, 1)) return nullptr;
  if (!v.Address) {
    if (TTaskProgram* p = Prog()) ReportUnallocatedVariable(*p, v.VarNo);
    else ProgramFault(9999);
    return nullptr;
  }
  if (Avail(v) < need) {
    if (!ReportedAsFreed(v)) ProgramFault(9998);
    return nullptr;
  }
  return v.Address;
}

// A number of a numeric type; false (after a fault with Code) for others.
bool NumberOf(const TProgValue& v, long double& x, uint16_t code) {
  const int size = SizeOfType(v.Type);
  switch (v.Type) {
    case kTypeLong:
    case kTypeReal:
    case kTypeSgle:
    case kTypeDble:
    case kTypeExtn:
    case kTypeComp: break;
    default:
      // The converters each pass a code of their own, so the fault number tells which conversion
      // met a value that is not a number.
      if (ErrorText.empty()) ProgramFault(code);
      return false;
  }
  const uint8_t* b = Prepare(v, size_t(size));
  if (!b) return false;
  switch (v.Type) {
    case kTypeLong: x = LeGetI32(b); break;
    case kTypeReal: x = platform::Real48ToDouble(b); break;
    case kTypeSgle: x = platform::SingleFromBytes(b); break;
    case kTypeDble: x = platform::DoubleFromBytes(b); break;
    case kTypeExtn: x = platform::ExtendedToLongDouble(b); break;
    case kTypeComp: x = static_cast<long double>(platform::CompToInt64(b)); break;
  }
  return true;
}

TFloatKind KindOf(int type) {
  switch (type) {
    case kTypeReal: return TFloatKind::Real;
    case kTypeSgle: return TFloatKind::Sgle;
    case kTypeDble: return TFloatKind::Dble;
    default: return TFloatKind::Extn;
  }
}

void RangeError(const TProgValue& v, long double x, const char* target) {
  // KindOf has no kind for COMP and would treat it as EXTN, so its number is shown in exponent
  // form instead.
  std::string shown = v.Type == kTypeComp ? ExponentForm(x) : FormatConstant(x, KindOf(v.Type));
  SetErrorText(Cz("Konstantu ") + shown + Cz(" s plovoucí des.tečkou nelze převést na ") + target);
}

}  // namespace

int32_t ValueToLong(const TProgValue& v) {
  // The common case reads the four bytes without a floating-point detour.
  if (v.Type == kTypeLong) {
    const uint8_t* b = Prepare(v, 4);
    return b ? LeGetI32(b) : 0;
  }
  long double x = 0;
  if (!NumberOf(v, x, 3223)) return 0;
  if (v.Type == kTypeLong) return int32_t(x);
  const long double r = v.Type == kTypeComp ? x : RoundEven(x);
  // Written as a negation so that NaN, which fails both comparisons, is refused too. The range is
  // symmetric: -2147483648 coming from another type is an error.
  if (!(r >= -2147483647.0L && r <= 2147483647.0L)) {
    RangeError(v, x, "LONG");
    return 0;
  }
  return int32_t(r);
}

long double ValueToReal(const TProgValue& v) {
  long double x = 0;
  if (!NumberOf(v, x, 2634)) return 0;
  if (v.Type == kTypeReal) return x;
  uint8_t b[6];
  // Encoding and decoding again gives the value a REAL can really hold, not the more precise
  // source, and the encoder's refusal reveals an overflow.
  if (!platform::DoubleToReal48(double(x), b)) {
    RangeError(v, x, "REAL");
    return 0;
  }
  return platform::Real48ToDouble(b);
}

long double ValueToExtn(const TProgValue& v) {
  long double x = 0;
  return NumberOf(v, x, 4623) ? x : 0;
}

double ValueToDble(const TProgValue& v) {
  long double x = 0;
  if (!NumberOf(v, x, 7351)) return 0;
  const double d = double(x);
  // Only a finite number that turned infinite by narrowing is an error, such as an EXTN of 1E400;
  // a source that was already infinite passes through.
  if (std::isinf(d) && std::isfinite(x)) {
    RangeError(v, x, "DBLE");
    return 0;
  }
  return d;
}

float ValueToSgle(const TProgValue& v) {
  long double x = 0;
  if (!NumberOf(v, x, 4578)) return 0;
  const float f = float(x);
  if (std::isinf(f) && std::isfinite(x)) {
    RangeError(v, x, "SGLE");
    return 0;
  }
  return f;
}

// Neither rounds nor tests the COMP range; CompBytes does both when the bytes are made.
long double ValueToComp(const TProgValue& v) {
  long double x = 0;
  return NumberOf(v, x, 4523) ? x : 0;
}

// Text comes in three layouts: held bytes without a length, a length byte followed by characters,
// and a fixed-width field whose characters pass through InputCharTable.
void ValueToText(const TProgValue& v, TShortText& out) {
  out.Len = 0;
  if (!ErrorText.empty()) return;
  if (v.Storage == kValueHeld) {
    const uint8_t* b = Prepare(v, size_t(v.Size > 0 ? v.Size : 0));
    if (!b) return;
    out.Assign(std::string_view(reinterpret_cast<const char*>(b), size_t(v.Size > 255 ? 255 : v.Size)));
    return;
  }
  const TProgVariable* var = VarOf(v);
  if (!var) {
    ProgramFault(9997);
    return;
  }
  if (!v.Address) {
    // Called for its message alone: with no address it reports the variable as unallocated.
    Prepare(v, 0);
    return;
  }
  if (var->Storage == kStoreDataBlock || var->Storage == kStoreOwn5 || var->Storage == kStoreOwn7) {
    const uint8_t* b = Prepare(v, 1);
    if (!b) return;
    size_t len = b[0];
    // Prepare has proved at least one byte, so the subtraction cannot wrap. The stored length is
    // then limited by the bytes present and by the declared size: with Size 11 a length byte of
    // 200 yields 10 characters.
    const size_t room = Avail(v) - 1;
    if (len > room) len = room;
    if (var->Size > 0 && len > size_t(var->Size - 1)) len = size_t(var->Size - 1);
    out.Assign(std::string_view(reinterpret_cast<const char*>(b + 1), len));
    return;
  }
  const size_t w = var->Size > 255 ? 255 : var->Size;
  const uint8_t* b = Prepare(v, w);
  if (!b) return;
  // A fixed-width field has no length of its own, so the result has the full width, trailing
  // blanks included.
  out.Len = uint8_t(w);
  for (size_t i = 0; i < w; ++i) out.Data[i] = char(InputCharTable[b[i]]);
}

std::string ValueToText(const TProgValue& v) {
  TShortText t;
  ValueToText(v, t);
  return std::string(t.View());
}

bool ValueToBool(const TProgValue& v) {
  const uint8_t* b = Prepare(v, 1);
  if (!b) return false;
  // A task field holds a character, where a blank means false just as zero does; StoreValue writes
  // x or a blank there.
  if (v.FieldNo != 0) return b[0] != ' ' && b[0] != 0;
  return b[0] != 0;
}

int32_t ValueToDate(const TProgValue& v) {
  // Failure is -1 here, not 0 as with the numeric converters.
  if (!ErrorText.empty()) return kNoDateValue;
  if (!v.Address) {
    Prepare(v, 4);
    return kNoDateValue;
  }
  const uint8_t* b = Prepare(v, 4);
  return b ? LeGetI32(b) : kNoDateValue;
}

TVectList* ValueToVect(const TProgValue& v) {
  TTaskProgram* p = Prog();
  if (!p) return nullptr;
  if (v.Type != kTypeVect) {
    ProgramFault(9996);
    return nullptr;
  }
  const uint8_t* b = Prepare(v, kVectSlotSize);
  if (!b) return nullptr;
  // The slot holds a handle counted from 1, so 3 means VectorBuffers[2]. Handle 0 is a vector
  // without a list and returns nullptr with no fault; ErrorText tells that case from a failure.
  // The list stays owned by the program.
  const uint32_t h = platform::LeGetU32(b);
  if (h == 0) return nullptr;
  if (h > p->VectorBuffers.size()) {
    ProgramFault(9995);
    return nullptr;
  }
  return p->VectorBuffers[h - 1].get();
}

namespace {

bool CompBytes(long double x, uint8_t* out) {
  const long double r = RoundEven(x);
  if (!(r >= -9223372036854775807.0L && r <= 9223372036854775807.0L)) {
    // The output gets defined bytes even when the number does not fit.
    platform::Int64ToComp(platform::kCompNaN, out);
    return false;
  }
  platform::Int64ToComp(int64_t(r), out);
  return true;
}

// The COMP bytes of a value, or the range text when COMP cannot hold it
// (NaN, the infinities and whatever lies past its 19 digits).
void ValueToCompBytes(const TProgValue& v, uint8_t* out) {
  const long double x = ValueToComp(v);
  // After an earlier error out is not written at all, so callers have to test ErrorText before
  // they use the bytes.
  if (ErrorText.empty() && !CompBytes(x, out)) RangeError(v, x, "COMP");
}

}  // namespace

// Returns the number of bytes written, or 0 on error, when the buffer's content must not be used.
// For CHAR the buffer needs 256 bytes; abc is written as the length 3 and three characters,
// returning 4.
int ValueToBuffer(const TProgValue& v, int type, uint8_t* buffer, char& letter) {
  letter = TypeLetter(type);
  switch (type) {
    case kTypeLong: LePutI32(buffer, ValueToLong(v)); return ErrorText.empty() ? 4 : 0;
    case kTypeReal: {
      const long double x = ValueToReal(v);
      if (!ErrorText.empty()) return 0;
      platform::DoubleToReal48(double(x), buffer);
      return 6;
    }
    case kTypeChar: {
      TShortText t;
      ValueToText(v, t);
      buffer[0] = t.Len;
      std::memcpy(buffer + 1, t.Data, t.Len);
      return ErrorText.empty() ? t.Len + 1 : 0;
    }
    case kTypeBool: buffer[0] = ValueToBool(v) ? 1 : 0; return ErrorText.empty() ? 1 : 0;
    case kTypeSgle: platform::SingleToBytes(ValueToSgle(v), buffer); return ErrorText.empty() ? 4 : 0;
    case kTypeDble: platform::DoubleToBytes(ValueToDble(v), buffer); return ErrorText.empty() ? 8 : 0;
    case kTypeExtn:
      platform::LongDoubleToExtended(ValueToExtn(v), buffer);
      return ErrorText.empty() ? 10 : 0;
    case kTypeComp: ValueToCompBytes(v, buffer); return ErrorText.empty() ? 8 : 0;
    case kTypeDate: LePutI32(buffer, ValueToDate(v)); return ErrorText.empty() ? 4 : 0;
    case kTypeVect: {
      const uint8_t* b = Prepare(v, kVectSlotSize);
      if (!b) return 0;
      // Copies the handle, not the list, so the buffer refers to the same vector as the value.
      std::memcpy(buffer, b, kVectSlotSize);
      return kVectSlotSize;
    }
    default: ProgramFault(485); return 0;
  }
}

void ReportUnallocatedVariable(const TTaskProgram& p, int n) {
  if (n < 1 || size_t(n) > p.Variables.size()) {
    SetErrorText(Cz("Neplatná adresa !"));
    return;
  }
  SetErrorText(Cz("Proměnná ") + GetVariableName(p, n) + Cz(" není alokována !"));
}

// False means that an error was reported. True with an empty name means that no name is known, and
// the caller falls back to the field number.
bool FieldItemName(const TProgValue& v, std::string& name, std::string& owner) {
  name.clear();
  owner.clear();
  TTaskRec* task = v.FieldNo != 0 ? ActiveTask(v.TaskSlot) : nullptr;
  if (!task) return true;
  if (task->HasItemNames && v.FieldNo <= task->ItemNames.size()) {
    name = task->ItemNames[v.FieldNo - 1];
    owner = task->Name;
    return true;
  }
  if (task->State < kTaskStructSsd) return true;
  std::unique_ptr<TItemNameTable> table;
  AllocItemNameTable(table, *task);
  if (table) FillItemNameTable(table.get(), *task);
  if (!DataErrorText.empty()) {
    // The data layer's message is moved over and cleared there, so that it is not taken for a new
    // error later.
    SetErrorText(DataErrorText);
    DataErrorText.clear();
    return false;
  }
  // With a different item count the positions would not correspond, and a field could be given
  // another one's name.
  if (table && table->Count != task->ItemCount) {
    ProgramFault(241);
    return false;
  }
  if (table && v.FieldNo <= table->Names.size() && v.FieldNo <= table->Entries.size()) {
    name = table->Names[v.FieldNo - 1];
    owner = table->Entries[v.FieldNo - 1].TaskName;
  }
  return true;
}

// True means refused, with the message already set, the opposite sense of ReadAllowed. right is a
// bit of the field's rights byte; a slot without a copy or a field past its end is refused as
// well.
bool CheckFieldAccess(const TProgValue& v, int right) {
  if (v.FieldNo == 0 || v.TaskSlot == 0) return false;
  TTaskProgram* p = Prog();
  if (p && v.TaskSlot <= kRightsSlots) {
    const std::vector<uint8_t>& r = p->Rights[v.TaskSlot];
    if (v.FieldNo <= r.size() && (r[v.FieldNo - 1] & right)) return false;
  }
  const char* what = right == 1 ? "čtení" : right == 2 ? "export" : right == 4 ? "zápis" : "import";
  std::string field;
  TTaskRec* task = ActiveTask(v.TaskSlot);
  if (task && task->HasItemNames && v.FieldNo <= task->ItemNames.size()) {
    field = task->Name + "." + task->ItemNames[v.FieldNo - 1];
  } else {
    std::string owner;
    // If the lookup fails, its own error stays as the message and access is still refused.
    if (!FieldItemName(v, field, owner)) return true;
    if (field.empty())
      field = std::to_string(v.FieldNo);
    else if (task && !Cp1250SameText(owner, task->Name))
      field += Cz(" (úloha ") + owner + ")";
  }
  SetErrorText(Cz("Nemáte přístup k poli ") + field + Cz(" pro ") + Cz(what) + " !");
  return true;
}

void BuildRightsCopy(TTaskProgram& p, int position, bool maskOn, uint8_t keepBits, uint8_t andMask) {
  if (position < 1 || position > kRightsSlots) return;
  std::vector<uint8_t>& slot = p.Rights[size_t(position)];
  // Several variables may share a task slot; the first one builds the copy. Later changes to the
  // task's ItemRights are not seen until the slot is cleared.
  if (!slot.empty()) return;
  TTaskRec* task = ActiveTask(position);
  if (!task) return;
  slot = task->ItemRights;
  // Fields having one of keepBits are left whole, the others lose what andMask lacks. With
  // keepBits 4 and andMask 0xFE, rights 3 become 2 while 5 stays 5.
  if (maskOn)
    for (uint8_t& b : slot)
      if (!(b & keepBits)) b &= andMask;
  if (slot.empty()) slot.push_back(0);  // marks the slot as built
}

void BuildRightsCopies(TTaskProgram& p, bool maskOn, uint8_t keepBits, uint8_t andMask) {
  // Cleared first, because BuildRightsCopy passes over any slot that is already filled.
  for (auto& r : p.Rights) r.clear();
  for (const TProgVariable& v : p.Variables) {
    if (v.Storage != kStoreTaskField && v.Storage != kStoreRelation) continue;
    if (v.TaskSlot == 0 || v.TaskSlot > kRightsSlots) {
      ProgramFault(684);
      return;
    }
    BuildRightsCopy(p, v.TaskSlot, maskOn, keepBits, andMask);
  }
}

namespace {

// Whether the sub-array walk of Target stays inside its variable; Count
// receives the number of elements.
bool SubArray(const TTaskProgram& p, const TProgVariable& var, int remaining, int64_t& count,
              int& firstDim) {
  count = 1;
  // remaining counts the trailing dimensions left without an index. Of three dimensions with two
  // remaining, the walk covers dimensions 1 and 2, counted from 0.
  firstDim = var.DimCount - remaining;
  if (remaining <= 0) return true;
  if (remaining > var.DimCount || var.DimRecord < 1 || var.DimRecord > p.DimRecords.size()) return false;
  const TDimRecord& rec = p.DimRecords[var.DimRecord - 1];
  for (int i = firstDim; i < var.DimCount; ++i) {
    const int64_t n = int64_t(rec.Dims[size_t(i)].High) - rec.Dims[size_t(i)].Low + 1;
    if (n <= 0) return false;
    count *= n;
    // Tested after every factor, which also keeps the next product within 64 bits.
    if (count > 65536) return false;
  }
  return true;
}

}  // namespace

namespace {

// The DB field of the task field an element of a variable of storage kind 1
// designates (0 with a fault when the task or its field is not there).
int ElementDbField(const TProgValue& el, TTaskRec*& task) {
  task = ActiveTask(el.TaskSlot);
  if (!task || el.FieldNo > task->ItemCount) {
    ProgramFault(5381);
    return 0;
  }
  // FieldNo is the item's number within the task; the record works with DB field numbers, so it is
  // translated and checked against the field table.
  const uint16_t m = TaskItemToDbField(task, el.FieldNo);
  const int fields = task->FieldTable ? task->FieldTable->Count() : 0;
  if (m == 0 || m == 0xFFFF || m > fields) {
    ProgramFault(5381);
    return 0;
  }
  return m;
}

}  // namespace

// Target, rights and conversion are dealt with before the first byte is written, so an error in
// any of them leaves the target unchanged.
void StoreValue(const TProgValue& target, const TProgValue& source) {
  if (!ErrorText.empty()) return;
  TTaskProgram* p = Prog();
  const TProgVariable* var = VarOf(target);
  if (!p || target.Storage != kValueReference || !var) {
    ProgramFault(563);
    return;
  }
  if (!target.Address) {
    ReportUnallocatedVariable(*p, target.VarNo);
    return;
  }
  if (CheckFieldAccess(source, 1)) return;
  int64_t count = 1;
  int firstDim = 0;
  // In a reference Size is the number of dimensions still open, 0 for a single element; in a held
  // value it is a byte count.
  if (!SubArray(*p, *var, target.Size, count, firstDim)) {
    ProgramFault(563);
    return;
  }
  // A store into a sub-array is a store into each of its elements: each
  // element's field must be there and writable, and all are checked before
  // any is written, so that a refused element leaves the whole array as it
  // was and the statement stops as a store into that element alone would.
  const bool taskField = var->Storage == kStoreTaskField && target.FieldNo != 0;
  if (!ForEachElement(*p, target, [&](const TProgValue& el) {
        if (CheckFieldAccess(el, 4)) return false;
        TTaskRec* task = nullptr;
        return !taskField || ElementDbField(el, task) != 0;
      }))
    return;
  if (var->Storage == kStoreInitData) {
    SetErrorText(Cz("Do proměnné ") + GetVariableName(*p, target.VarNo) + Cz(" nelze zapisovat"));
    return;
  }
  const bool prefixed = var->Storage == kStoreDataBlock || var->Storage == kStoreOwn5 ||
                        var->Storage == kStoreOwn7;
  const size_t w = var->Size;
  uint8_t buf[256];
  size_t n = 0;
  int entryKind = 3;
  std::string_view text;
  TShortText t;
  TVectList* vsource = nullptr;
  switch (target.Type) {
    case kTypeLong: LePutI32(buf, ValueToLong(source)); n = 4; break;
    case kTypeDate: LePutI32(buf, ValueToDate(source)); n = 4; break;
    case kTypeReal: {
      const long double x = ValueToReal(source);
      platform::DoubleToReal48(double(x), buf);
      n = 6;
      break;
    }
    case kTypeSgle: platform::SingleToBytes(ValueToSgle(source), buf); n = 4; break;
    case kTypeDble: platform::DoubleToBytes(ValueToDble(source), buf); n = 8; break;
    case kTypeExtn: platform::LongDoubleToExtended(ValueToExtn(source), buf); n = 10; break;
    case kTypeComp: ValueToCompBytes(source, buf); n = 8; break;
    case kTypeChar:
      ValueToText(source, t);
      if (prefixed) {
        size_t len = t.Len;
        // The size includes the length byte, and a size of 0 must be caught before w - 1 wraps
        // around. Size 11 stores at most 10 characters, and bytes behind a shorter text keep their
        // old content.
        if (w == 0) len = 0;
        else if (len > w - 1) len = w - 1;
        buf[0] = uint8_t(len);
        std::memcpy(buf + 1, t.Data, len);
        n = len + 1;
      } else {
        // The whole width is written: ab into a field of 5 is followed by three blanks, so nothing
        // of the former text remains.
        n = w > 255 ? 255 : w;
        for (size_t i = 0; i < n; ++i)
          buf[i] = i < t.Len ? OutputCharTable[uint8_t(t.Data[i])] : uint8_t(' ');
        entryKind = 4;
        // text is a view into buf, so buf must stay untouched until the element loop has ended.
        text = std::string_view(reinterpret_cast<const char*>(buf), n);
      }
      break;
    case kTypeBool: {
      const bool b = ValueToBool(source);
      buf[0] = target.FieldNo != 0 ? uint8_t(b ? 'x' : ' ') : uint8_t(b ? 1 : 0);
      n = 1;
      break;
    }
    case kTypeVect:
      vsource = ValueToVect(source);
      n = kVectSlotSize;
      break;
    default: ProgramFault(563); return;
  }
  // After a failed conversion buf holds a fallback or nothing useful; leaving here keeps it out of
  // the variable.
  if (!ErrorText.empty()) return;

  // Each element in storage order, the last index running fastest; a task
  // field's element is taken by its own field (its change mark and IN flag).
  ForEachElement(*p, target, [&](const TProgValue& el) {
    if (Avail(el) < n) {
      if (!ReportedAsFreed(el)) ProgramFault(563);
      return false;
    }
    uint8_t* dst = el.Address;
    if (target.Type == kTypeVect) {
      TVectList* d = VectorOfSlot(*p, dst, true);
      if (!d) {
        ProgramFault(9995);
        return false;
      }
      // A vector stored into itself is left alone. An empty source, where vsource is null, empties
      // the target instead.
      if (vsource == d) {
      } else if (!vsource) {
        FreeVectList(d);
      } else if (!CopyVectList(vsource, *d)) {
        SetOutOfMemoryError();
        return false;
      }
    } else {
      std::memcpy(dst, buf, n);
    }
    if (!taskField) return true;
    TTaskRec* task = nullptr;
    int m = ElementDbField(el, task);
    if (m == 0) return false;
    // SetValIN is given no task, so the element's task is made current around these calls and the
    // previous one restored whatever AfterFieldInput answers.
    TTaskRec* previous = CurrentTask;
    SetCurrentTask(task);
    if (AfterFieldInput(task, 0, dst, m, text, entryKind, int(n))) {
      MarkRecordModified(task->Complex.get());
      SetValIN(m, kInFilled);
    }
    SetCurrentTask(previous);
    return true;
  });
}

bool NumberTextForType(std::string_view text, uint8_t type, long double& x) {
  if (!ParseDecimal(text, x) || !NumberFitsType(type, x)) return false;
  // A SGLE, DBLE or REAL takes the text's own nearest value of its width:
  // rounding through the wider type first could land on the other
  // neighbour, and a value written with its shortest text come back changed.
  if (type == kTypeSgle || type == kTypeDble || type == kTypeReal) {
    // from_chars accepts neither leading blanks nor a plus sign. Only a parse that uses up all of
    // t replaces x; otherwise the value from ParseDecimal stays.
    const std::string_view t = DecimalBody(text);
    if (type == kTypeSgle) {
      float f = 0;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), f);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size()) x = f;
    } else {
      double d = 0;
      const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size()) x = d;
    }
  }
  // NumberFitsType judges the rounded value and lets 2.5 pass, so the fraction is refused here.
  // For COMP the same text is accepted and becomes 2.
  if (type == kTypeLong && x != std::floor(x)) return false;
  if (type == kTypeComp) x = RoundEven(x);
  return true;
}

bool NumberFitsType(uint8_t type, long double x) {
  if (!std::isfinite(x)) return false;
  switch (type) {
    case kTypeLong: {
      // The rounded value decides: 2147483647.4 fits, 2147483647.5 rounds up to 2147483648 and
      // does not.
      const long double r = RoundEven(x);
      return r >= -2147483647.0L && r <= 2147483647.0L;
    }
    case kTypeReal: {
      uint8_t b[6];
      return platform::DoubleToReal48(double(x), b);
    }
    case kTypeSgle: return std::isfinite(float(x));
    case kTypeDble: return std::isfinite(double(x));
    case kTypeComp: {
      const long double r = RoundEven(x);
      return r >= -9223372036854775807.0L && r <= 9223372036854775807.0L;
    }
    case kTypeExtn: return true;
    default: return false;
  }
}

bool SelectTaskHandle(const TProgValue& v, TTaskSelection& saved) {
  int32_t n = ValueToLong(v);
  if (!ErrorText.empty()) return false;
  if (n < 0 || n > ActiveTaskCount()) {
    SetErrorText(Cz("Neplatný handle úlohy !"));
    return false;
  }
  // Handle 0 stands for the current task; the limit below is tested after this step and so applies
  // to its number too.
  if (n == 0) n = CurrentTaskNo;
  if (n > 254) {
    SetErrorText(Cz("Příliš velký handle úlohy !"));
    return false;
  }
  // saved is filled only on the way to success, so RestoreTaskHandle belongs only after a true
  // result.
  saved.Task = CurrentTask;
  saved.TaskNo = CurrentTaskNo;
  if (n >= 1) SetCurrentTask(ActiveTask(n));
  return true;
}

void RestoreTaskHandle(const TTaskSelection& saved) {
  CurrentTask = saved.Task;
  CurrentTaskNo = saved.TaskNo;
}

void StoreNullValue(const TProgValue& target) {
  uint8_t b[16] = {};
  // src points at b, so the bytes filled in below are what StoreValue reads. Going through it
  // applies the same rights checks, padding and change marks as an ordinary store.
  TProgValue src = HeldValue(target.Type, b, 0);
  switch (target.Type) {
    case kTypeLong: LePutI32(b, kNullLong); src.Size = 4; break;
    case kTypeReal: std::memcpy(b, kNullReal, 6); src.Size = 6; break;
    case kTypeSgle: platform::SingleToBytes(kNullSgle, b); src.Size = 4; break;
    case kTypeDble: platform::DoubleToBytes(kNullDble, b); src.Size = 8; break;
    case kTypeExtn: platform::LongDoubleToExtended(kNullExtn, b); src.Size = 10; break;
    case kTypeComp: platform::Int64ToComp(kNullComp, b); src.Size = 8; break;
    case kTypeChar: b[0] = '^'; src.Size = 1; break;
    case kTypeDate: LePutI32(b, kNullDate); src.Size = 4; break;
    // Types without a null value, BOOL and VECT among them, leave the target as it is and raise no
    // fault.
    default: return;
  }
  StoreValue(target, src);
}

// A failed read compares the converter's fallback value, so the answer counts only while ErrorText
// is empty.
bool IsNullValue(const TProgValue& v) {
  switch (v.Type) {
    case kTypeLong: return ValueToLong(v) == kNullLong;
    case kTypeReal: return ValueToReal(v) == platform::Real48ToDouble(kNullReal);
    case kTypeSgle: return ValueToSgle(v) == kNullSgle;
    case kTypeDble: return ValueToDble(v) == kNullDble;
    case kTypeExtn: return ValueToExtn(v) == kNullExtn;
    case kTypeComp: return ValueToComp(v) == static_cast<long double>(kNullComp);
    case kTypeDate: return ValueToDate(v) == kNullDate;
    case kTypeChar: {
      TShortText t;
      ValueToText(v, t);
      // A null stored in a fixed-width field is padded with blanks, which have to go before the
      // comparison. The unsigned cast keeps characters from 0x80 up from being stripped as
      // negative.
      std::string_view s = t.View();
      while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
      return s == "^";
    }
    default: ProgramFault(5693); return false;
  }
}

bool IsRelFound(const TProgValue& v) {
  switch (v.Type) {
    case kTypeLong: return ValueToLong(v) != kNotFoundLong;
    case kTypeReal: return ValueToReal(v) != platform::Real48ToDouble(NotFoundReal);
    case kTypeSgle: return ValueToSgle(v) != kNotFoundSingle;
    case kTypeDble: return ValueToDble(v) != kNotFoundDouble;
    case kTypeExtn: {
      uint8_t b[10];
      // The constant takes the same way through ten bytes as a stored EXTN, so both sides of the
      // comparison have the same precision.
      platform::LongDoubleToExtended(kNotFoundExtended, b);
      return ValueToExtn(v) != platform::ExtendedToLongDouble(b);
    }
    case kTypeComp: return ValueToComp(v) != static_cast<long double>(kNotFoundComp);
    case kTypeDate: return ValueToDate(v) != kNotFoundDate;
    case kTypeBool: return ValueToBool(v);
    case kTypeChar: {
      TShortText t;
      ValueToText(v, t);
      std::string_view s = t.View();
      while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
      // Only as much of the marker is compared as the text has characters, since a narrow field
      // can hold just its beginning. A text of blanks shrinks to nothing, matches the empty
      // beginning and counts as not found.
      return s != std::string_view(NotFoundText).substr(0, s.size());
    }
    default: ProgramFault(640); return false;
  }
}

}  // namespace qvo
