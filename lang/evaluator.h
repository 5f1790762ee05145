// The expression evaluator: postfix items on the program's value stack (400
// entries growing downward), the seventeen operators, built-in calls and
// calls of the program's own functions. Nothing is allocated during an
// evaluation; temporaries live in the work area until the expression ends.
#pragma once
#include <cstdint>
#include <string_view>

#include "lang/progtypes.h"
#include "lang/values.h"

namespace qvo {

// Operator codes.
enum : uint8_t {
  kOpAdd = 1, kOpSub = 2, kOpNeg = 3, kOpMul = 4, kOpDiv = 5,
  kOpLt = 6, kOpLe = 7, kOpGt = 8, kOpGe = 9, kOpEq = 10, kOpNe = 11,
  kOpMod = 12, kOpIntDiv = 13, kOpNot = 14, kOpAnd = 15, kOpOr = 16, kOpXor = 17,
};

struct TOperatorRow {
  const char* Symbol;
  uint8_t Priority;
  bool Binary;
  uint16_t OperandMask;
  uint8_t Result;
};
// Row of operator code c (1..17); nullptr outside.
const TOperatorRow* OperatorRow(int code);

// Evaluates the expression starting at item ItemNo; ItemNo becomes the item
// after its last. On a failure ErrorText is set and Result is all zeros.
void EvaluateExpression(int32_t& itemNo, TProgValue& result);

// Item n of the current program (nullptr when there is none).
const TExprItem* GetExprItem(int32_t n);

// Result pushes onto the working top of the current evaluation. Each checks
// the stack and the work area; false after a failure.
bool PushLongResult(int32_t value, int& top);
bool PushRealResult(long double value, int& top);
bool PushExtnResult(long double value, int& top);
bool PushDbleResult(double value, int& top);
bool PushSgleResult(float value, int& top);
bool PushCompResult(long double value, int& top);  // rounded to an integer
bool PushTextResult(std::string_view text, int& top);
bool PushBoolResult(bool value, int& top);
bool PushDateResult(int32_t value, int& top);
// A held value of Type whose Size bytes are copied to the work area.
bool PushBytesResult(uint8_t type, const uint8_t* bytes, int32_t size, int& top);

// The stack entry of argument i (1-based) of n arguments at the working top.
TProgValue& ArgumentEntry(int top, int n, int i);

}  // namespace qvo
