/*
 * Evaluates expressions stored as items in postfix order: EvaluateExpression walks the item table
 * up to the item marked End, and an item pushes a value or replaces the topmost ones by a result.
 * The value stack grows downwards: top is the index of the next free entry, a push writes there
 * and lowers it, a pop raises it. Computed values keep their bytes in the work area at WorkTop,
 * while constants and variables are pointed to in place. Failures travel through ErrorText, which
 * is tested after operands are converted and after each item. A program function runs through
 * RunContext.Executor, with RunContext.Top lowered past the entries still in use.
 */
#include "lang/evaluator.h"

#include <cmath>
#include <cstring>

#include "common/failure.h"
#include "lang/builtins.h"
#include "lang/numtext.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo {

namespace {

// An operator's code is its position here counted from 1, so rows must not be moved: code 1 is
// "+", code 3 the unary "-", code 17 "XOR". ApplyOperator takes the number of operands from the
// Binary column.
constexpr TOperatorRow kOperators[17] = {
    {"+", 2, true, 0x03DC, kTypeNumeric},  {"-", 2, true, 0x03CC, kTypeNumeric},
    {"-", 4, false, 0x03CC, kTypeNumeric}, {"*", 3, true, 0x03CC, kTypeNumeric},
    {"/", 3, true, 0x03CC, kTypeNumeric},  {"<", 1, true, 0x07FC, kTypeBool},
    {"<=", 1, true, 0x07FC, kTypeBool},    {">", 1, true, 0x07FC, kTypeBool},
    {">=", 1, true, 0x07FC, kTypeBool},    {"=", 1, true, 0x07FC, kTypeBool},
    {"<>", 1, true, 0x07FC, kTypeBool},    {"MOD", 3, true, 0x0204, kTypeNumeric},
    {"DIV", 3, true, 0x0204, kTypeNumeric}, {"NOT", 4, false, 0x0020, kTypeBool},
    {"AND", 3, true, 0x0020, kTypeBool},   {"OR", 2, true, 0x0020, kTypeBool},
    {"XOR", 2, true, 0x0020, kTypeBool},
};

TTaskProgram* Prog() { return RunContext.Program; }

// Keeps a failure that is already noted, so that the first cause is the one reported; WorkFull
// does the same.
void StackFull() {
  if (ErrorText.empty()) SetErrorText(Cz("Příliš složitý výraz."));
}

void WorkFull() {
  if (ErrorText.empty()) SetErrorText(Cz("Vyčerpána paměť konstant"));
}

// Room for one more entry and Size bytes in the work area; the address.
[[gnu::always_inline]] inline uint8_t* Reserve(int top, int32_t size) {
  TTaskProgram* p = Prog();
  if (!p) {
    ProgramFault(9999);
    return nullptr;
  }
  // Entry 0 is not used: top 1 is the last place that can take a value.
  if (top < 1) {
    StackFull();
    return nullptr;
  }
  // Both bounds are needed: WorkLimit is the run's own limit, the vector's size guards the memory
  // itself. The sum is formed in 64 bits so that a large size cannot wrap round and pass. WorkTop
  // is not moved here; the caller does that once it takes the bytes.
  if (size < 0 || int64_t(p->WorkTop) + size > p->WorkLimit || size_t(p->WorkTop) + size_t(size) > p->WorkArea.size()) {
    WorkFull();
    return nullptr;
  }
  return p->WorkArea.data() + p->WorkTop;
}

// The common end of the Push...Result functions: copies the bytes to WorkTop, moves it on and
// writes a held entry pointing at the copy. With a failure pending nothing is pushed, so a value
// converted from bad operands does not get onto the stack.
[[gnu::always_inline]] inline bool Emit(uint8_t type, const uint8_t* bytes, int32_t size, int& top) {
  if (!ErrorText.empty()) return false;
  uint8_t* dst = Reserve(top, size);
  if (!dst) return false;
  TTaskProgram* p = Prog();
  // Single bytes skip the library call; an empty text copies nothing, as its source address may be
  // null.
  if (size == 1) *dst = *bytes;
  else if (size) std::memmove(dst, bytes, size_t(size));
  p->WorkTop += size;
  TProgValue& e = p->Stack[size_t(top)];
  e = TProgValue{};
  e.Storage = kValueHeld;
  e.Type = type;
  e.Size = size;
  e.Address = dst;
  --top;
  return true;
}

}  // namespace

const TOperatorRow* OperatorRow(int code) { return code >= 1 && code <= 17 ? &kOperators[code - 1] : nullptr; }

// Item numbers count from 1; a number outside the table, or no running program, gives nullptr.
const TExprItem* GetExprItem(int32_t n) {
  TTaskProgram* p = Prog();
  if (!p || n < 1 || size_t(n) > p->Items.size()) return nullptr;
  return &p->Items[size_t(n) - 1];
}

// Argument i of n, counted from 1, while the arguments are still on the stack. The first was
// pushed first and so lies at the highest index: with top 7 and n 2, argument 1 is entry 9 and
// argument 2 entry 8. There is no range check, so the caller must know that n entries are there.
TProgValue& ArgumentEntry(int top, int n, int i) { return Prog()->Stack[size_t(top + n - i + 1)]; }

bool PushBytesResult(uint8_t type, const uint8_t* bytes, int32_t size, int& top) {
  return Emit(type, bytes, size, top);
}

bool PushLongResult(int32_t value, int& top) {
  uint8_t b[4];
  platform::LePutI32(b, value);
  return Emit(kTypeLong, b, 4, top);
}

bool PushRealResult(long double value, int& top) {
  // Tested before the conversion, or a value left over from an earlier failure could replace that
  // failure's text with the message below.
  if (!ErrorText.empty()) return false;
  uint8_t b[6];
  if (!platform::DoubleToReal48(double(value), b)) {
    SetErrorText(Cz("Konstantu ") + FormatConstant(value, TFloatKind::Extn) +
                 Cz(" s plovoucí des.tečkou nelze převést na REAL"));
    return false;
  }
  return Emit(kTypeReal, b, 6, top);
}

bool PushExtnResult(long double value, int& top) {
  uint8_t b[10];
  platform::LongDoubleToExtended(value, b);
  return Emit(kTypeExtn, b, 10, top);
}

bool PushDbleResult(double value, int& top) {
  uint8_t b[8];
  platform::DoubleToBytes(value, b);
  return Emit(kTypeDble, b, 8, top);
}

bool PushSgleResult(float value, int& top) {
  uint8_t b[4];
  platform::SingleToBytes(value, b);
  return Emit(kTypeSgle, b, 4, top);
}

bool PushCompResult(long double value, int& top) {
  uint8_t b[8];
  // Rounds to the nearest whole number, halves to the even one: 2.5 gives 2 and 3.5 gives 4. A
  // value outside the range below, or a NaN, for which both comparisons fail, is stored as
  // kCompNaN without an error; PushCompArithmetic is the variant that stops the run.
  const long double r = RoundEven(value);
  if (r >= -9223372036854775807.0L && r <= 9223372036854775807.0L)
    platform::Int64ToComp(int64_t(r), b);
  else
    platform::Int64ToComp(platform::kCompNaN, b);
  return Emit(kTypeComp, b, 8, top);
}

bool PushTextResult(std::string_view text, int& top) {
  // A text value holds at most 255 bytes; what is beyond is cut off without an error.
  if (text.size() > 255) text = text.substr(0, 255);
  return Emit(kTypeChar, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), top);
}

bool PushBoolResult(bool value, int& top) {
  const uint8_t b = value ? 1 : 0;
  return Emit(kTypeBool, &b, 1, top);
}

bool PushDateResult(int32_t value, int& top) {
  uint8_t b[4];
  platform::LePutI32(b, value);
  return Emit(kTypeDate, b, 4, top);
}

namespace {

// Pushes a constant without copying it: the entry points at its bytes in the work area, at
// item.Address, and WorkTop stays as it is. Code that uses the entry must therefore not write
// through its address.
void PushOperand(const TExprItem& item, int& top) {
  TTaskProgram* p = Prog();
  if (top < 1) {
    StackFull();
    return;
  }
  int need = item.Type == kTypeChar ? item.N2 : 0;
  if (item.Type != kTypeChar) {
    switch (item.Type) {
      case kTypeLong: case kTypeSgle: case kTypeDate: need = 4; break;
      case kTypeReal: need = 6; break;
      case kTypeBool: need = 1; break;
      case kTypeDble: case kTypeComp: need = 8; break;
      case kTypeExtn: need = 10; break;
      case kTypeVect: need = kVectSlotSize; break;
      default: ProgramFault(4562); return;
    }
    // The item must hold at least as many bytes as its type is read with, for example 6 for REAL,
    // or a later conversion would read past the constant. A text has no minimum, as its length is
    // N2 itself.
    if (item.N2 < need) {
      ProgramFault(4562);
      return;
    }
  }
  if (item.N2 < 0 || item.N2 > 65535 || uint64_t(item.Address) + uint64_t(item.N2) > p->WorkArea.size()) {
    ProgramFault(4562);
    return;
  }
  TProgValue& e = p->Stack[size_t(top)];
  e = TProgValue{};
  e.Storage = kValueHeld;
  e.Type = item.Type;
  e.Size = item.N2;
  e.Address = p->WorkArea.data() + item.Address;
  --top;
}

// Pushes a reference to variable N1, first taking N2 index values off the stack. Fewer indexes
// than dimensions are allowed and give a reference to a sub-array.
void PushVariableReference(const TExprItem& item, int& top, int limit) {
  TTaskProgram* p = Prog();
  const int v = item.N1;
  const int k = item.N2;
  if (v < 1 || size_t(v) > p->Variables.size()) {
    ProgramFault(4562);
    return;
  }
  const TProgVariable& var = p->Variables[size_t(v) - 1];
  // The last test makes sure that k indexes were pushed by this expression; entries above limit
  // belong to its caller.
  if (k < 0 || k > var.DimCount || var.DimCount > kMaxDimensions || top + k > limit) {
    ProgramFault(4562);
    return;
  }
  if (var.DimCount == 0) {
    // A plain variable (the common case): no indexes to read.
    if (top < 1) {
      StackFull();
      return;
    }
    // A variable that is not bound has a null address. The reference is pushed all the same, with
    // its number, field and task slot.
    uint8_t* base = size_t(v) <= p->VarAddress.size() ? p->VarAddress[size_t(v) - 1] : nullptr;
    if (base && int64_t(var.Size) > int64_t(p->VarExtent[size_t(v) - 1])) {
      ProgramFault(4562);
      return;
    }
    // The entry is not cleared first, so the fields that EvaluateExpression copies must each be
    // set here, or the values of an earlier entry would show through.
    TProgValue& e = p->Stack[size_t(top)];
    e.Storage = kValueReference;
    e.Type = item.Type;
    e.VarNo = v;
    e.Size = 0;
    e.Address = base;
    e.FieldNo = var.FieldNo;
    e.TaskSlot = var.TaskSlot;
    --top;
    return;
  }
  const TDimRecord* rec = nullptr;
  {
    if (var.DimRecord < 1 || var.DimRecord > p->DimRecords.size()) {
      ProgramFault(4562);
      return;
    }
    rec = &p->DimRecords[var.DimRecord - 1];
  }
  int64_t offset = 0;
  int64_t field = var.FieldNo;
  for (int i = 1; i <= k; ++i) {
    // The first index lies deepest, as with ArgumentEntry. With Low 1 and Stride 4, index value 3
    // adds 4 * (3 - 1) = 8 bytes to the offset; the field number moves in step by FieldStride.
    const int32_t value = ValueToLong(p->Stack[size_t(top + k - i + 1)]);
    if (!ErrorText.empty()) return;
    const TDimension& d = rec->Dims[size_t(i - 1)];
    if (value < d.Low || value > d.High) {
      SetErrorText(std::to_string(i) + Cz(". index proměnné ") + GetVariableName(*p, v) + " mimo meze (" +
                   std::to_string(value) + ")" + std::to_string(d.Low) + "->" + std::to_string(d.High));
      return;
    }
    offset += int64_t(d.Stride) * (int64_t(value) - d.Low);
    field += int64_t(d.FieldStride) * (int64_t(value) - d.Low);
  }
  top += k;
  if (top < 1) {
    StackFull();
    return;
  }
  uint8_t* base = size_t(v) <= p->VarAddress.size() ? p->VarAddress[size_t(v) - 1] : nullptr;
  if (base) {
    // The element (or the sub-array behind it) must lie inside the variable.
    int64_t span = var.Size;
    // With indexes left out, the span is the whole extent of the next dimension: after one index
    // of a two-dimensional array whose second dimension runs 1 to 5 with Stride 4, it is 4 * 5 =
    // 20 bytes.
    if (k < var.DimCount) span = int64_t(rec->Dims[size_t(k)].Stride) * (int64_t(rec->Dims[size_t(k)].High) - rec->Dims[size_t(k)].Low + 1);
    if (offset < 0 || offset + span > int64_t(p->VarExtent[size_t(v) - 1])) {
      ProgramFault(4562);
      return;
    }
  }
  TProgValue& e = p->Stack[size_t(top)];
  e = TProgValue{};
  e.Storage = kValueReference;
  e.Type = item.Type;
  e.VarNo = v;
  // For a reference, Size is the number of dimensions not yet indexed, not a byte count; 0 means a
  // single element.
  e.Size = var.DimCount - k;
  e.Address = base ? base + offset : nullptr;
  e.FieldNo = uint16_t(field);
  e.TaskSlot = var.TaskSlot;
  --top;
}

bool IsFloat(int t) { return t == kTypeExtn || t == kTypeDble || t == kTypeReal || t == kTypeSgle; }

// Computing type by the precedence EXTN, DBLE, REAL, SGLE, COMP; otherwise
// the right operand's type.
int ComputingType(int left, int right) {
  for (int t : {kTypeExtn, kTypeDble, kTypeReal, kTypeSgle, kTypeComp})
    if (left == t || right == t) return t;
  // Without a floating or COMP operand the order matters: LONG with CHAR computes as CHAR, CHAR
  // with LONG as LONG, and the left operand is converted to that type.
  return right;
}

long double AsNumber(const TProgValue& v, int type) {
  switch (type) {
    case kTypeExtn: return ValueToExtn(v);
    case kTypeDble: return ValueToDble(v);
    case kTypeReal: return ValueToReal(v);
    case kTypeSgle: return ValueToSgle(v);
    case kTypeComp: return ValueToComp(v);
    default: return ValueToLong(v);
  }
}

// Takes the floating types and COMP; callers handle LONG themselves, since the default pushes
// nothing and sets no error.
bool PushNumber(int type, long double x, int& top) {
  switch (type) {
    case kTypeExtn: return PushExtnResult(x, top);
    case kTypeDble: return PushDbleResult(double(x), top);
    case kTypeReal: return PushRealResult(x, top);
    case kTypeSgle: return PushSgleResult(float(x), top);
    case kTypeComp: return PushCompResult(x, top);
    default: return false;
  }
}

void DivisionByZero() { SetErrorText(Cz("Dělení nulou")); }

// A COMP operand that is no number (the null value).
bool NoNumberComp(const TProgValue& v) {
  if (v.Type != kTypeComp) return false;
  const long double x = ValueToComp(v);
  return x == static_cast<long double>(platform::kCompNaN);
}

// A COMP result of arithmetic: outside the type it stops the run, as a REAL
// result does, instead of going on as no number. An operand that was no
// number gives no number, as it always has.
bool PushCompArithmetic(long double r, bool noNumberIn, int& top) {
  const long double q = RoundEven(r);
  // Written as a negated range test so that a NaN, which fails any comparison, is refused too.
  if (!noNumberIn && !(q >= -9223372036854775807.0L && q <= 9223372036854775807.0L)) {
    SetErrorText(Cz("Konstantu ") + FormatConstant(r, TFloatKind::Extn) +
                 Cz(" s plovoucí des.tečkou nelze převést na COMP"));
    return false;
  }
  return PushCompResult(r, top);
}

// The operand as a 64-bit integer for MOD and DIV. The upper bound is exclusive because 2^63
// itself does not fit and converting it would be undefined; what does not fit becomes kCompNaN.
int64_t CompOf(const TProgValue& v) {
  const long double x = RoundEven(ValueToComp(v));
  if (!(x >= -9223372036854775808.0L && x < 9223372036854775808.0L)) return platform::kCompNaN;
  return int64_t(x);
}

// Compares by unsigned byte value, not by the alphabet of a language; when one text begins with
// the other, the shorter is less: "AB" < "ABC". The result stays within -1 to 1, which leaves 2
// free as the NaN mark in ApplyOperator.
int CompareTexts(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool CompareResult(int op, int c) {
  switch (op) {
    case kOpLt: return c < 0;
    case kOpLe: return c <= 0;
    case kOpGt: return c > 0;
    case kOpGe: return c >= 0;
    case kOpEq: return c == 0;
    default: return c != 0;
  }
}

template <typename T>
int Cmp(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

void ApplyOperator(const TExprItem& item, int& top, int limit) {
  TTaskProgram* p = Prog();
  const int op = item.N1;
  const TOperatorRow* row = OperatorRow(op);
  if (!row) {
    ProgramFault(9856);
    return;
  }
  const int operands = row->Binary ? 2 : 1;
  // The operands must have been pushed by this expression; without the test an operator short of
  // operands would consume entries of an outer one.
  if (top + operands > limit) {
    ProgramFault(4528);
    return;
  }
  // The operands are read in place: every path below reads them before its
  // result is pushed (the push reuses the left operand's entry). Reading
  // them field by field also spares the copy of entries just written.
  static const TProgValue kNone{};
  const TProgValue& right = p->Stack[size_t(top + 1)];
  const TProgValue& left = row->Binary ? p->Stack[size_t(top + 2)] : kNone;
  top += operands;  // the result goes to new work-area bytes

  if (op == kOpNeg) {
    switch (right.Type) {
      // Negated in unsigned arithmetic, where overflow is defined: -2147483648 stays -2147483648.
      case kTypeLong: PushLongResult(int32_t(0u - uint32_t(ValueToLong(right))), top); return;
      case kTypeReal:
      case kTypeSgle:
      case kTypeDble:
      case kTypeExtn:
      case kTypeComp: {
        const long double x = AsNumber(right, right.Type);
        if (ErrorText.empty()) {
          if (right.Type == kTypeComp) PushCompArithmetic(-x, NoNumberComp(right), top);
          else PushNumber(right.Type, -x, top);
        }
        return;
      }
      default: ProgramFault(5673); return;
    }
  }
  if (op == kOpNot) {
    const bool b = ValueToBool(right);
    if (ErrorText.empty()) PushBoolResult(!b, top);
    return;
  }
  if (op == kOpAnd || op == kOpOr || op == kOpXor) {
    const bool a = ValueToBool(left);
    bool r;
    // Only the reading of the right operand is skipped here. Its items have already run, so a
    // function called on the right side of AND or OR is executed whatever the left side gives.
    if (op == kOpAnd) r = a && ValueToBool(right);
    else if (op == kOpOr) r = a || ValueToBool(right);
    else r = a != ValueToBool(right);
    if (ErrorText.empty()) PushBoolResult(r, top);
    return;
  }

  const int ct = ComputingType(left.Type, right.Type);
  if (op >= kOpLt && op <= kOpNe) {
    int c = 0;
    if (IsFloat(ct) || ct == kTypeComp) {
      const long double a = AsNumber(left, ct), b = AsNumber(right, ct);
      c = Cmp(a, b);
      if (a != a || b != b) c = op == kOpNe ? 1 : 2;  // NaN: only <> holds
    } else if (ct == kTypeLong) {
      c = Cmp(ValueToLong(left), ValueToLong(right));
    } else if (ct == kTypeChar) {
      TShortText a, b;
      ValueToText(left, a);
      ValueToText(right, b);
      c = CompareTexts(a.View(), b.View());
    } else if (ct == kTypeBool) {
      c = Cmp(int(ValueToBool(left)), int(ValueToBool(right)));
    } else if (ct == kTypeDate) {
      c = Cmp(ValueToDate(left), ValueToDate(right));
    } else {
      ProgramFault(5623);
      return;
    }
    // The mark 2 makes <, <=, >, >= and = false for a NaN; without it > and >= would hold, as 2 is
    // greater than 0.
    if (ErrorText.empty()) PushBoolResult(c != 2 && CompareResult(op, c), top);
    return;
  }

  if (op == kOpMod || op == kOpIntDiv) {
    if (left.Type == kTypeComp || right.Type == kTypeComp) {
      const int64_t a = CompOf(left), b = CompOf(right);
      if (!ErrorText.empty()) return;
      if (b == 0) return DivisionByZero();
      if (op == kOpMod) {
        // Any number MOD -1 is 0; it is answered directly because the lowest 64-bit value % -1
        // overflows.
        PushCompResult(b == -1 ? 0 : static_cast<long double>(a % b), top);
        return;
      }
      if (a == platform::kCompNaN && b == -1) {
        PushCompResult(static_cast<long double>(platform::kCompNaN), top);
        return;
      }
      // DIV with a COMP operand rounds to the nearest whole number, halves to the even one: 7 DIV
      // 2 has q 3 and r 1, twice r equals 2 and q is odd, so the result is 4; 5 DIV 2 stays 2.
      // With LONG operands the quotient is cut instead, and 7 DIV 2 is 3. The 128-bit type lets r
      // be doubled and b negated without overflow.
      __int128 q = a / b, r = a % b;
      const __int128 r2 = 2 * (r < 0 ? -r : r), bb = b < 0 ? -__int128(b) : __int128(b);
      if (r2 > bb || (r2 == bb && (q & 1))) q += ((a < 0) != (b < 0)) ? -1 : 1;
      PushCompResult(static_cast<long double>(q), top);
      return;
    }
    const int32_t a = ValueToLong(left), b = ValueToLong(right);
    if (!ErrorText.empty()) return;
    if (b == 0) return DivisionByZero();
    // -2147483648 / -1 does not fit in 32 bits and could halt the process, so -1 is handled apart,
    // with the same wrap as negation.
    if (b == -1) {
      PushLongResult(op == kOpMod ? 0 : int32_t(0u - uint32_t(a)), top);
      return;
    }
    PushLongResult(op == kOpMod ? a % b : a / b, top);
    return;
  }

  // + - * /
  static const uint16_t codes[] = {0, 8934, 5649, 5673, 5894, 9845};
  if (ct == kTypeChar && op == kOpAdd) {
    TShortText a, b;
    ValueToText(left, a);
    ValueToText(right, b);
    a.Append(b.View());
    if (ErrorText.empty()) PushTextResult(a.View(), top);
    return;
  }
  if (op == kOpDiv) {
    int t = ct;
    // "/" does not divide as integers: with LONG operands it computes in EXTN, so 1 / 4 gives
    // 0.25. A COMP quotient stays COMP and is rounded by PushCompResult.
    if (!IsFloat(t) && t != kTypeComp) {
      if (left.Type != kTypeLong && right.Type != kTypeLong) {
        ProgramFault(9845);
        return;
      }
      t = kTypeExtn;
    }
    const long double a = AsNumber(left, t), b = AsNumber(right, t);
    if (!ErrorText.empty()) return;
    if (b == 0) return DivisionByZero();
    PushNumber(t, a / b, top);
    return;
  }
  if (ct == kTypeLong) {
    // LONG arithmetic wraps at 32 bits without an error: 2147483647 + 1 gives -2147483648. It is
    // done unsigned because signed overflow is undefined.
    const uint32_t a = uint32_t(ValueToLong(left)), b = uint32_t(ValueToLong(right));
    if (!ErrorText.empty()) return;
    const uint32_t r = op == kOpAdd ? a + b : op == kOpSub ? a - b : a * b;
    PushLongResult(int32_t(r), top);
    return;
  }
  if (!IsFloat(ct) && ct != kTypeComp) {
    // The fault number is picked by operator code; "/" and the unary "-" have been dealt with
    // above and raise theirs there.
    ProgramFault(codes[op]);
    return;
  }
  const long double a = AsNumber(left, ct), b = AsNumber(right, ct);
  if (!ErrorText.empty()) return;
  const long double r = op == kOpAdd ? a + b : op == kOpSub ? a - b : a * b;
  if (ct == kTypeComp) {
    const bool noNumber = NoNumberComp(left) || NoNumberComp(right);
    if (ErrorText.empty()) PushCompArithmetic(r, noNumber, top);
    return;
  }
  PushNumber(ct, r, top);
}

// Runs a function of the program inside the expression: checks the call, binds the parameters to
// the arguments' memory, reserves the result's bytes, runs the body and pushes the result in place
// of the arguments.
void CallProgramFunction(const TExprItem& item, int& top, int limit) {
  TTaskProgram* p = Prog();
  const int f = item.N1 & 0xFFFF;
  const int m = item.N2 & 0xFFFF;
  if (f < 1 || size_t(f) > p->Functions.size() || top + m > limit) {
    ProgramFault(4562);
    return;
  }
  const TProgFunction& fn = p->Functions[size_t(f) - 1];
  // Parameters live in fixed entries of Variables, so a second activation would rebind those of
  // the first. The whole chain of active frames is searched, which also catches a function reached
  // again through another one.
  for (int i = 1; i <= p->CallDepth && i <= kMaxCallFrames; ++i)
    if (p->Frames[size_t(i)].Function == f) {
      SetErrorText(Cz("Funkce ") + fn.Name + Cz(" byla volána rekurzívně"));
      return;
    }
  if (p->CallDepth >= kMaxCallFrames) {
    SetErrorText(Cz("Příliš hluboké vnoření funkcí"));
    return;
  }
  if (m > 0 && (fn.FirstParam < 1 || size_t(fn.FirstParam) + size_t(m) - 1 > p->Variables.size())) {
    ProgramFault(4562);
    return;
  }
  // Parameters are bound by address, so each argument must be a reference; a computed value or
  // constant is a fault. Tested before the call depth is raised, so that this exit has nothing to
  // undo.
  for (int i = 1; i <= m; ++i)
    if (ArgumentEntry(top, m, i).Storage != kValueReference) {
      ProgramFault(4562);
      return;
    }
  const int resultSize = TypeSize(fn.ResultType);
  if (resultSize == 0) return;
  ++p->CallDepth;
  p->Frames[p->CallDepth] = TCallFrame{uint16_t(f), p->NextStatement};
  // Parameters by reference: the first argument is the deepest entry.
  for (int i = 1; i <= m; ++i) {
    const TProgValue& a = ArgumentEntry(top, m, i);
    const int pv = fn.FirstParam + i - 1;
    TProgVariable& param = p->Variables[size_t(pv) - 1];
    const TProgVariable& arg = p->Variables[size_t(a.VarNo) - 1];
    param.Storage = arg.Storage == kStoreOwn5 ? uint8_t(kStoreDataBlock) : arg.Storage;
    param.Size = arg.Size;
    param.Decimals = arg.Decimals;
    // Field and slot come from the stack entry, not from the argument's variable, because the
    // entry's field number already includes the indexes.
    param.FieldNo = a.FieldNo;
    param.TaskSlot = a.TaskSlot;
    size_t extent = 0;
    if (a.Address) {
      const uint8_t* base = p->VarAddress[size_t(a.VarNo) - 1];
      const size_t ext = p->VarExtent[size_t(a.VarNo) - 1];
      // The parameter may reach as far as the argument's variable does beyond the address passed:
      // for an element at offset 12 of a 40-byte variable that is 28 bytes. PushVariableReference
      // checks against this extent inside the body.
      if (base && a.Address >= base && size_t(a.Address - base) <= ext) extent = ext - size_t(a.Address - base);
    }
    BindVariable(*p, pv, a.Address, extent);
  }
  top += m;
  uint8_t* area = Reserve(top, resultSize);
  if (!area) {
    --p->CallDepth;
    return;
  }
  // A function that assigns no result thus returns zero, or an empty text, as the length byte is
  // 0. Moving WorkTop past the area keeps the body's own values from overwriting it.
  std::memset(area, 0, size_t(resultSize));
  p->WorkTop += resultSize;
  // Demands a reserve of stack entries for the expressions of the body before it is started.
  if (top < 100) {
    StackFull();
    --p->CallDepth;
    return;
  }
  if (!RunContext.Executor) {
    ProgramFault(9999);
    --p->CallDepth;
    return;
  }
  // Taken after the result area was reserved, so restoring it below drops the body's work bytes
  // but keeps the result.
  const int32_t savedWork = p->WorkTop;
  const int savedTop = RunContext.Top;
  uint8_t* const savedArea = p->ResultArea;
  const uint8_t savedType = p->ResultType;
  p->ResultArea = area;
  p->ResultType = fn.ResultType;
  // Expressions in the body start below the entries this expression still holds; otherwise they
  // would overwrite operands already pushed.
  RunContext.Top = top - 2;
  RunContext.Executor(*p, fn.FirstStatement);
  RunContext.Top = savedTop;
  p->WorkTop = savedWork;
  p->ResultArea = savedArea;
  p->ResultType = savedType;
  if (p->CallDepth > 0) --p->CallDepth;
  if (!ErrorText.empty()) return;
  if (top < 1) {
    StackFull();
    return;
  }
  TProgValue& e = p->Stack[size_t(top)];
  e = TProgValue{};
  e.Storage = kValueHeld;
  e.Type = fn.ResultType;
  // A text result is stored as a length byte followed by its characters: with area[0] equal to 3
  // the value is the 3 bytes from area + 1.
  if (fn.ResultType == kTypeChar) {
    e.Address = area + 1;
    e.Size = area[0];
  } else {
    e.Address = area;
    e.Size = resultSize;
  }
  --top;
}

}  // namespace

// On success itemNo ends one past the item marked End, ready for an expression that follows; on a
// failure it stays at the item that failed and the result is empty.
void EvaluateExpression(int32_t& itemNo, TProgValue& result) {
  result = TProgValue{};
  TTaskProgram* p = Prog();
  if (!p) {
    ProgramFault(9999);
    return;
  }
  const int limit = RunContext.Top;
  int top = limit;
  const int32_t savedWork = p->WorkTop;
  if (limit < 1 || limit > kValueStackSize) {
    StackFull();
    return;
  }
  for (;;) {
    // The item table does not change during a run; indexed directly.
    const TExprItem* item =
        itemNo >= 1 && size_t(itemNo) <= p->Items.size() ? &p->Items[size_t(itemNo) - 1] : nullptr;
    if (!item) {
      ProgramFault(9999);
      return;
    }
    switch (item->Kind) {
      case kItemOperator: ApplyOperator(*item, top, limit); break;
      case kItemBuiltin: CallBuiltinFunction(*item, top); break;
      case kItemOperand: PushOperand(*item, top); break;
      case kItemVariable: PushVariableReference(*item, top, limit); break;
      case kItemCall:
        CallProgramFunction(*item, top, limit);
        // A halted run leaves at once, with an empty result and WorkTop not set back.
        if (p->Run.HaltFlag) return;
        break;
      default: ProgramFault(4562); return;
    }
    if (!ErrorText.empty()) {
      p->WorkTop = savedWork;
      return;
    }
    ++itemNo;
    if (item->End) break;
  }
  // A well-formed expression leaves exactly one value: started with limit 50, it must end with top
  // 49 and the value in entry 50.
  if (top != limit - 1) {
    ProgramFault(4528);
    p->WorkTop = savedWork;
    return;
  }
  // Field by field: the entry was just written that way.
  const TProgValue& entry = p->Stack[size_t(limit)];
  result.Storage = entry.Storage;
  result.Type = entry.Type;
  result.VarNo = entry.VarNo;
  result.Size = entry.Size;
  result.Address = entry.Address;
  result.FieldNo = entry.FieldNo;
  result.TaskSlot = entry.TaskSlot;
  // Moves a held result down to where the expression began, freeing the bytes of intermediate
  // values. For (1 + 2) * 3 in LONG with WorkTop at 200, the sum takes 200 to 203 and the product
  // 204 to 207; the product is moved to 200 and WorkTop becomes 204. Source and target can
  // overlap, hence memmove.
  if (result.Storage == kValueHeld && result.Address) {
    uint8_t* dst = p->WorkArea.data() + savedWork;
    const size_t n = result.Size > 0 ? size_t(result.Size) : 0;
    if (size_t(savedWork) + n <= p->WorkArea.size()) {
      std::memmove(dst, result.Address, n);
      result.Address = dst;
      p->WorkTop = savedWork + int32_t(n);
      return;
    }
  }
  // A reference needs no work bytes, as it points at its variable, so everything the expression
  // used is given back.
  p->WorkTop = savedWork;
}

}  // namespace qvo
