// Armoured stream: reading a packed, enciphered stream back.
#include <string>

#include "common/armour.h"
#include "common/failure.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data.push_back(char(i * 7 % 251));
  const std::string inputs[] = {"", "x", "ICO=12345678\r\n", data};
  int n = 0;
  for (const std::string& in : inputs) {
    std::string out;
    if (WriteArmouredStream(in, out)) seeds.Add("stream" + std::to_string(n), out);
    out.clear();
    if (ArmourStream(in, out)) seeds.Add("armour" + std::to_string(n), out);
    ++n;
  }
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  ResetFailureState();
  std::string back;
  if (ReadArmouredStream(in, back) != ErrorText.empty()) __builtin_trap();
  ResetFailureState();
  back.clear();
  DearmourStream(in, back);
  // Damage stops at the stream's checks; the input as content goes the
  // whole way and must come back unchanged.
  ResetFailureState();
  std::string armoured;
  back.clear();
  if (WriteArmouredStream(in, armoured) && (!ReadArmouredStream(armoured, back) || back != in)) __builtin_trap();
  ResetFailureState();
  return 0;
}
