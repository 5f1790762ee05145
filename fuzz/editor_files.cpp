// The statement editor's content files: the statement-code table of a form
// archive, the key-text file and a respondent's list of form parts.
#include <string>
#include <vector>

#include "common/failure.h"
#include "editor/kodqvo.h"
#include "editor/keytexts.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

// Gives the same text to three parsers in turn: the statement-code table, the key texts and the
// statement codes of a list. Each seed is shaped for one of them and is odd input to the others.
// Results beyond their limits trap.
void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("codes", "3:\r\nA,'12345678','VYK1';\r\nB,'202312','VYK2';\r\nC,'7','X';\r\n");
  seeds.Add("keys", "F3: hledat\r\nf10 :konec\r\nx:y\r\nF4:\r\n");
  seeds.Add("ident", "ICO=12345678,OBDOBI=202312");
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TStatementCode> table;
  // A refusal must come with a message: false with an empty ErrorText traps.
  if (ParseStatementCodeTable(text, "dll/kodqvo.txt", table)) {
    for (const TStatementCode& e : table)
      if (e.Code.size() > kStatementCodeMax || e.Part.size() > kPartNameMax || !IsBarePartName(e.Part))
        __builtin_trap();
  } else if (ErrorText.empty()) {
    __builtin_trap();
  }
  // The message of a refused table must not carry over to the next input.
  ErrorText.clear();
  for (const std::string& k : ParseKeyTexts(text))
    if (k.size() > 255) __builtin_trap();
  for (const std::string& code : StatementCodesOf(text))
    if (code.find_first_not_of("0123456789") != std::string::npos) __builtin_trap();
  return 0;
}
