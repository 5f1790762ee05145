// DIF text: tuple heads and values until the text ends.
#include <string>

#include "common/csvdif.h"
#include "common/failure.h"
#include "fuzz/buftext_common.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

// Fuzzes the DIF reader, with a seed that TDifFile writes itself. An input is read as tuples, a
// head and then its values, until ReadDifTupleHead returns true, ErrorText is set or the text
// ends. A value longer than the limit of 40 traps.
void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("written", fuzz::WrittenSeed<TDifFile>("seed.dif", [](TDifFile& f) {
    for (int r = 0; r < 3; ++r) {
      f.WriteDifTupleHead(true);
      f.WriteDifValue("  12.50 ", 3);
      f.WriteDifValue("text \"in\" quotes", 4);
      f.WriteDifValue("", 10);
      f.WriteDifValue("-1", 2);
    }
  }));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadFromMemory<TDifFile>(data, size, [](TDifFile& f) {
    fuzz::StepBound bound(200000, "reading DIF values");
    bool bot = true;
    while (ErrorText.empty() && !f.AtEndOfText()) {
      bound.Step();
      if (f.ReadDifTupleHead(bot)) break;
      bot = false;
      // After eight values a head is tried again, so in a longer tuple the head reader meets a
      // value instead.
      for (int i = 0; i < 8 && ErrorText.empty() && !f.AtEndOfText(); ++i) {
        bound.Step();
        std::string value;
        int kind = -1;
        f.ReadDifValue(value, 40, kind);
        if (value.size() > 40u) __builtin_trap();
      }
    }
  });
  return 0;
}
