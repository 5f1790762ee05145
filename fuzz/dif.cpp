// DIF text: tuple heads and values until the text ends.
#include <string>

#include "common/csvdif.h"
#include "common/failure.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  const std::string path = fuzz::WorkFolder() + "seed.dif";
  {
    TDifFile f;
    f.InitBufFile(path, nullptr);
    f.OpenBufFile(kBufModeRewrite);
    for (int r = 0; r < 3; ++r) {
      f.WriteDifTupleHead(true);
      f.WriteDifValue("  12.50 ", 3);
      f.WriteDifValue("text \"in\" quotes", 4);
      f.WriteDifValue("", 10);
      f.WriteDifValue("-1", 2);
    }
    f.CloseBufFile();
  }
  seeds.Add("written", fuzz::ReadFile(path));
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ResetFailureState();
  TDifFile f;
  f.InitBufMemText(int32_t(text.size()), text.data());
  f.OpenBufFile(kBufModeReadOnly);
  fuzz::StepBound bound(200000, "reading DIF values");
  bool bot = true;
  while (ErrorText.empty() && !f.AtEndOfText()) {
    bound.Step();
    if (f.ReadDifTupleHead(bot)) break;
    bot = false;
    for (int i = 0; i < 8 && ErrorText.empty() && !f.AtEndOfText(); ++i) {
      bound.Step();
      std::string value;
      int kind = -1;
      f.ReadDifValue(value, 40, kind);
      if (value.size() > 40u) __builtin_trap();
    }
  }
  f.CloseBufFile();
  ResetFailureState();
  return 0;
}
