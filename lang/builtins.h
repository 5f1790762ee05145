// Built-in functions of the task language: the table of all 108, their
// dispatch, and the functions that need no task state (text, numbers,
// dates, conversions, the run's flags, null and found tests, dynamic arrays
// and vectors). The functions of tasks and records and of text files are
// added by their own units through RegisterBuiltinHandler.
#pragma once
#include <cstdint>

#include "lang/builtin_ids.h"
#include "lang/progtypes.h"

namespace qvo {

struct TBuiltinRow {
  uint8_t Number;
  const char* Name;
  int32_t Args;    // -1 any number
  uint8_t Result;  // 0 depends on the value, 1 the arguments' type
};
constexpr int kBuiltinCount = 108;
// Row of function n (1..108); nullptr outside.
const TBuiltinRow* BuiltinRow(int n);

// A handler of further functions: reads the Argc arguments at the working
// top (ArgumentEntry), pops them and pushes one result. Returns false when
// it does not know the number.
using TBuiltinHandler = bool (*)(int number, int argc, int& top);
// Handlers are asked in the order of registration. Registering twice is harmless.
void RegisterBuiltinHandler(TBuiltinHandler handler);
void ResetBuiltinHandlers();

// One kind-2 item: its function number in the low byte of N1 and the number
// of arguments in N2.
void CallBuiltinFunction(const TExprItem& item, int& top);

}  // namespace qvo
