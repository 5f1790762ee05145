// Values of the task language: type sizes and letters, array strides, the
// run context, the conversions that every operator and built-in uses, the
// store into variables with its field-access checks, the null values and the
// switch of the current task by a task handle.
//
// Every conversion and StoreValue does nothing (null result) while
// ErrorText is set, so one failure stops the rest of an expression.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lang/progtypes.h"

namespace qvo {

struct TTaskRec;

// A short text in a fixed buffer: conversions and operators use it so that
// an evaluation allocates nothing.
struct TShortText {
  uint8_t Len = 0;
  char Data[255];
  std::string_view View() const { return std::string_view(Data, Len); }
  void Assign(std::string_view s) {
    Len = uint8_t(s.size() > 255 ? 255 : s.size());
    std::memcpy(Data, s.data(), Len);
  }
  void Append(std::string_view s) {
    const size_t n = s.size() > size_t(255 - Len) ? size_t(255 - Len) : s.size();
    std::memcpy(Data + Len, s.data(), n);
    Len = uint8_t(Len + n);
  }
};

// Run context: the statement loop that runs function bodies, the current
// program and the stack top at which the current expression starts.
using TExecutor = void (*)(TTaskProgram& program, int32_t firstStatement);
struct TRunContext {
  TExecutor Executor = nullptr;
  TTaskProgram* Program = nullptr;
  int Top = kValueStackSize;
};
extern TRunContext RunContext;
void EnterRunContext(TExecutor executor, TTaskProgram* program, int top);
void LeaveRunContext();

// Process-wide seed of RANDOM (0 at start).
extern uint32_t RandSeed;

// Run context, saved task handle and random seed back to program start.
void ResetLanguageState();

// Type codes, sizes and names. Unknown codes and letters end the run with
// the program's internal error (5543, 658) and give 0.
uint8_t TypeFromFieldLetter(char letter);
int TypeSize(int type);
// The same without a fault: 0 for codes without size.
int TypeSizeOrZero(int type);
char TypeLetter(int type);            // ' ' for codes without letter
const char* TypeKeyword(int type);    // "LONG", ... ; "" for others

// Fills the strides of a record of Dims dimensions from the element size
// (wide: a stride that does not fit 16 bits is kept as 0xFFFF) and adds the
// array's true byte size to Total; returns that size.
int64_t ComputeArrayStrides(int32_t elementSize, int dims, int64_t& total, TDimRecord& rec);
// 1 for a scalar; for an array its byte size over the element size, cut to 16 bits.
uint16_t VariableElementCount(const TTaskProgram& p, int n);

// Binds variable n to storage: Extent bytes lie behind Address.
void BindVariable(TTaskProgram& p, int n, uint8_t* address, size_t extent);

// Conversions.
int32_t ValueToLong(const TProgValue& v);
long double ValueToReal(const TProgValue& v);  // rounded to the 6-byte real
long double ValueToExtn(const TProgValue& v);
double ValueToDble(const TProgValue& v);
float ValueToSgle(const TProgValue& v);
long double ValueToComp(const TProgValue& v);  // the caller rounds
void ValueToText(const TProgValue& v, TShortText& out);
std::string ValueToText(const TProgValue& v);
bool ValueToBool(const TProgValue& v);
int32_t ValueToDate(const TProgValue& v);
// The vector the value designates (nullptr: an empty vector).
TVectList* ValueToVect(const TProgValue& v);
// The stored form of the value as type Type into Buffer (256 bytes): its
// size (0 after a failure) and the field letter.
int ValueToBuffer(const TProgValue& v, int type, uint8_t* buffer, char& letter);

// Value of Type held in Bytes (for built-ins and tests).
TProgValue HeldValue(uint8_t type, uint8_t* bytes, int32_t size);

// Rounds to the nearest integer, halves to even.
long double RoundEven(long double x);

void StoreValue(const TProgValue& target, const TProgValue& source);

// True, with ErrorText set, when the program lacks Right (1 read, 2 export,
// 4 write, 8 import) on the value's field.
bool CheckFieldAccess(const TProgValue& v, int right);
// The item name of the task item a field designates, and the task that item
// belongs to; for a task without its name table (one put aside) the table
// is built for the look-up and dropped. Name empty when none is known; false,
// with ErrorText set, when building the table fails.
bool FieldItemName(const TProgValue& v, std::string& name, std::string& owner);
void ReportUnallocatedVariable(const TTaskProgram& p, int n);

// Rights copies per active-task position for the variables of kinds 1 and 2.
void BuildRightsCopies(TTaskProgram& p, bool maskOn, uint8_t keepBits, uint8_t andMask);
// The copy of one active-task position when it has none yet (a variable
// bound to a task only at run time, as a field check's parameter).
void BuildRightsCopy(TTaskProgram& p, int position, bool maskOn, uint8_t keepBits, uint8_t andMask);

// True when X, read for a target of numeric Type, can be stored there:
// LONG after rounding within +-2147483647, REAL, SGLE and DBLE within their
// range, COMP after rounding within 64 bits, EXTN finite.
bool NumberFitsType(uint8_t type, long double x);
// A number text read into a numeric target (READ, TFCSVINPUT): false for a
// text that is no number, a number the type cannot hold or a fraction for a
// LONG; a COMP value comes rounded.
bool NumberTextForType(std::string_view text, uint8_t type, long double& x);

// Makes the task of handle V current (0: the current one), keeping the task
// it replaces in Saved. Each caller keeps its own pair, so that an MT
// function nested in an MT call's arguments restores what it replaced.
struct TTaskSelection {
  TTaskRec* Task = nullptr;
  uint16_t TaskNo = 0;
};
bool SelectTaskHandle(const TProgValue& v, TTaskSelection& saved);
void RestoreTaskHandle(const TTaskSelection& saved);

// Null values: what SETNULL writes and ISNULL recognises.
constexpr int32_t kNullLong = -2147483647;
constexpr int64_t kNullComp = -9199999999999999999LL;
constexpr int32_t kNullDate = 876582;  // 1 January 4000
constexpr float kNullSgle = float(1.0 - 3.14159265358979323846);
constexpr double kNullDble = 1.0 - 3.14159265358979323846;
constexpr long double kNullExtn = 1.0L - 3.14159265358979323846264338327950288L;
// REAL: the 6-byte rounding of 1 - pi.
extern const uint8_t kNullReal[6];
// Stores the null value of the target's type (BOOL and VECT have none: nothing).
void StoreNullValue(const TProgValue& target);
// ISNULL: true when the value equals its type's null (texts without trailing
// characters up to the blank). Types without null end the run (5693).
bool IsNullValue(const TProgValue& v);
// RELFOUND: false when the value holds its type's not-found marker.
bool IsRelFound(const TProgValue& v);

}  // namespace qvo
