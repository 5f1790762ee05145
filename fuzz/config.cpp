// Platform configuration file: every assignment the reader knows.
#include <string>

#include "common/config.h"
#include "common/failure.h"
#include "fuzz/fuzz_support.h"

using namespace qvo;

namespace {

// The configuration is written by hand; the seeds are the forms its
// documentation shows.
void MakeSeeds(fuzz::Seeds& seeds) {
  // Mixes the forms of an assignment: with and without blanks around "=", several on one line,
  // comments between them, and a doubled quote inside a string.
  seeds.Add("settings",
            "{ platform settings }\r\nVideoSegment = B800 CheckSnow=n ColorDisplay = y\n"
            "ImportAlphabet=latin GraphDriver = 7 Location = 'Praha ''5'''\r\n"
            "UsrPath = 'C:\\DATA' UninstTskTmo = 20 pickwindow=1F , 70 { a comment } ListMatxWidth = 65537\r\n"
            "DefineCondSymb = Ver_2 UndefCondSymb = old ListEmptyRows = N Param3 = 'x'\r\n");
  // Puts braces, which elsewhere enclose comments, inside quoted values.
  seeds.Add("short", "Param1 = '%2''{' Param2='}x'\r\n");
}

// Writes latin.imp once, for the alphabet named in the first seed: 256 equal entries, sixteen to a
// line.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string table;
  for (int i = 0; i < 256; ++i) table += (i % 16 == 15) ? "41\r\n" : "41 ";
  fuzz::Put("latin.imp", table);
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const std::string path = fuzz::Put("in.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
  ResetFailureState();
  // The settings are global, so without this an input could depend on the one before it.
  ResetPlatformSettings();
  UserFolder = fuzz::WorkFolder();
  ProgramFolder = fuzz::WorkFolder();
  ReadConfigFile(path);
  // However long the input's names and values are, the message has to stay within 255 characters.
  if (ErrorText.size() > 255u) __builtin_trap();
  ResetPlatformSettings();
  ResetFailureState();
  return 0;
}
