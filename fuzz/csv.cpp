// Delimited text: reading fields until the text ends.
#include <string>

#include "common/csvdif.h"
#include "common/failure.h"
#include "fuzz/buftext_common.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

// Fuzzes the reader of delimited text. The seed is written by TCsvFile itself; each input is then
// read field by field until the text ends or ErrorText is set, and a value longer than the 40
// passed to ReadCsvField traps.
void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("written", fuzz::WrittenSeed<TCsvFile>("seed.csv", [](TCsvFile& f) {
    const char* values[] = {"a", "b\"c", "", "x,y", "12.5", "\xe8\x65\x73\x6b\xfd"};
    for (int r = 0; r < 3; ++r) {
      // Rows 0 and 2 are written as plain and row 1 as text, so one seed holds both kinds.
      for (const char* v : values) f.WriteCsvField(v, r % 2 ? kFieldText : kFieldPlain);
      f.EndCsvRecord();
    }
  }));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadFromMemory<TCsvFile>(data, size, [](TCsvFile& f) {
    fuzz::StepBound bound(200000, "reading delimited fields");
    while (ErrorText.empty() && !f.AtEndOfText()) {
      bound.Step();
      std::string value;
      int kind = -1;
      f.ReadCsvField(value, 40, kind);
      if (value.size() > 40u) __builtin_trap();
    }
  });
  return 0;
}
