// Sectioned exchange text: finding sections and reading their fields.
#include <string>

#include "common/failure.h"
#include "common/sectfile.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  const std::string path = fuzz::WorkFolder() + "seed.txt";
  const std::string source = fuzz::Put("answer.txt", std::string("ICO=1\r\n\x01\x02 \\ |^\r\nkonec", 20));
  {
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeRewrite);
    f.PutLine("@CODEPAGE 1250");
    f.PutLine("@SECTION 1 ALL");
    f.PutLine("@SECTION 2 ALL.DATA");
    const char* values[] = {"a|b", "^", "x^|y", "", "12.50", "\x9e\x6c\x75\x9d"};
    for (int r = 0; r < 3; ++r) {
      // The same values, separators and an empty one among them, go out as plain fields in records
      // 0 and 2 and as text fields in record 1.
      for (const char* v : values) f.WriteSectionField(v, r % 2 ? kFieldText : kFieldPlain);
      f.EndSectionRecord();
    }
    f.PutLine("@ENDSECTION");
    f.PutLine("@ENDSECTION");
    f.WriteFileSection(1, "URV.MESSAGE", source, "ICO=12345678\r\n");
    f.PutLine("@SECTION 1 URV.TEXT");
    f.WriteEscapedLines("line 1\r\nline 2 \\ \x01 end");
    f.PutLine("@ENDSECTION");
    // The section file must be finished before its bytes are read back as the seed below.
    f.DoneSectionFile();
  }
  seeds.Add("written", fuzz::ReadFile(path));
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzz::Put("in.txt", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  static const char* patterns[] = {"ALL.*", "ALL.DATA", "URV.MESSAGE", "*", "URV.TEXT"};
  ResetFailureState();
  TSectionFile f(path, nullptr);
  f.OpenBufFile(kBufModeReadOnly);
  // The first byte picks both the pattern and the length limit: byte 7 gives URV.MESSAGE and a
  // limit of 57. The result is not checked here; the loop condition covers a failed search.
  f.FindSection(patterns[data[0] % 5]);
  fuzz::StepBound bound(200000, "reading section fields");
  bool endSeen = false;
  while (ErrorText.empty() && !f.sectionEnded) {
    bound.Step();
    std::string value;
    int kind = -1;
    // The limit runs from 50 to 249, and the check below holds the reader to it exactly.
    f.ReadSectionField(value, 50 + data[0] % 200, kind);
    if (value.size() > size_t(50 + data[0] % 200)) __builtin_trap();
    // After the last field of a record the loop itself must move to the next one, but not when
    // that same read has failed or closed the section.
    if (kind == kFieldRecordEnd && ErrorText.empty() && !f.sectionEnded) f.NextSectionRecord();
    if (f.AtEndOfText()) {
      // The text ended inside the section: one more call must end the loop.
      if (endSeen) break;
      endSeen = true;
    }
  }
  f.DoneSectionFile();
  ResetFailureState();
  return 0;
}
