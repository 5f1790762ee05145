// The statement comment file: any bytes, read for a key that is there and
// one that is not; then a comment saved into it reads back (unless a zero
// byte ends the file's text before it).
#include <cstring>
#include <string>

#include "common/failure.h"
#include "exchange/comments.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("two", EncodeStatementComment("vyk|1", "a b\\c\r\nd") + EncodeStatementComment("vyk|1", "x"));
  seeds.Add("hand", "\t>vyk|1\n:ab\\\n:c\\qd\\n\r>vyk|2\r\n:" + std::string(80, 'z') + "\r\n");
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Put(kCommentFileName, std::string_view(reinterpret_cast<const char*>(data), size));
  ResetFailureState();
  for (const char* key : {"vyk|1", "neni"}) {
    const std::string text = ReadStatementComment(path, key);
    if (text.size() > kCommentMaxChars) __builtin_trap();
  }
  ResetFailureState();
  // The common text file ends its text at a zero byte: what follows one is
  // never read, the saved segment included.
  const bool whole = std::memchr(data, 0, size) == nullptr;
  const std::string saved = "nov\xfd \\ koment\xe1\xf8\r\nkonec";
  if (WriteStatementComment(path, "vyk|1", saved) && whole && ReadStatementComment(path, "vyk|1") != saved)
    __builtin_trap();
  ResetFailureState();
  return 0;
}
