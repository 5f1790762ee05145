// Exchange texts read into values of every type; the value's bytes must
// stay inside the field.
#include <cstring>
#include <string>

#include "common/failure.h"
#include "exchange/exchfields.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("numbers", std::string("I8 1.5E2"));
  seeds.Add("date", std::string("D4 31.02.2012"));
  seeds.Add("char", std::string("C3 abcdefgh"));
  seeds.Add("huge", std::string("R6 -1E39"));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

// Input: type letter, length digit, blank, text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const char kTypes[] = "BCDIOPRSX";
  const char type = kTypes[data[0] % 9];
  const int length = 1 + data[1] % 16;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  uint8_t value[16 + 16];
  std::memset(value, 0xA5, sizeof value);
  ResetFailureState();
  TextToFieldValue(text, value, type, true, length);
  for (size_t i = 16; i < sizeof value; ++i)
    if (value[i] != 0xA5) __builtin_trap();
  int kind = 0;
  const std::string back = FieldValueToText(value, type, length, 2, TValueTextMode::Trimmed, kind);
  if (back.size() > 255) __builtin_trap();
  ResetFailureState();
  return 0;
}
