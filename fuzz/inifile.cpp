// Ini files: profile-string reads from a file and edits of its text.
#include <string>

#include "common/failure.h"
#include "common/inifile.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  IniText t;
  t.Set("Okna", "Hlavni", "10,20,640,480");
  t.Set("Okna", "Protokol", "\"  s mezerami  \"");
  t.Set("Tisk", "Tiskarna", "PDF");
  // A section name with bytes above 0x7F; the target looks up the same name.
  t.Set("\x8e\x6c\x75\x9d", "klic", "hodnota");
  seeds.Add("written", t.Serialize());
  const std::string path = fuzz::WorkFolder() + "seed.ini";
  ProfileWrite(path, "Sekce", "Klic", "x=y");
  // The section is named in another case than in the write before, so the seed shows how the
  // writer treats the two spellings.
  ProfileWrite(path, "sekce", "DRUHY", "2");
  seeds.Add("profile", fuzz::ReadFile(path));
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The same bytes are read two ways: from this file by ProfileRead, and from memory by IniText
  // below.
  const std::string path = fuzz::Put("in.ini", in);
  ResetFailureState();
  static const char* sections[] = {"Okna", "okna", "Tisk", "\x8e\x6c\x75\x9d", "Sekce"};
  static const char* keys[] = {"Hlavni", "PROTOKOL", "Tiskarna", "klic", "Klic", "DRUHY"};
  std::string value;
  for (const char* s : sections) {
    for (const char* k : keys) {
      // A stored value is given whole, never more than the file holds.
      if (ProfileRead(path, s, k, value) && value.size() > size) __builtin_trap();
    }
  }
  // The braces matter: with round brackets this line would declare a function named t.
  IniText t{std::string(in)};
  for (const char* s : sections) t.Get(s, "klic", value);
  t.Set("Okna", "Hlavni", "1,2,3,4");
  const std::string again = t.Serialize();
  // Whatever the input held, even an older or repeated Hlavni, a value just set must survive
  // writing and parsing again.
  if (!IniText(again).Get("Okna", "Hlavni", value) || value != "1,2,3,4") __builtin_trap();
  ResetFailureState();
  return 0;
}
