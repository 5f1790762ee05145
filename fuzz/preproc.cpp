// Definition texts through the source reader: comments, conditions,
// includes and parameters in every mode.
#include <string>

#include "common/config.h"
#include "common/failure.h"
#include "fuzz/fuzz_support.h"
#include "lang/preproc.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  // Definition texts are written by the authority's tools; the seeds show
  // each construct the reader handles. The first byte picks the mode.
  seeds.Add("directives", std::string("\x03") +
                              "{$DEFINE X}{$IFDEF X}A'{s}' // c\r\n{$ELSE}B{$ENDIF}\r\n"
                              "{$IFNDEF WINDOWS}w{$ENDIF}{$INCLUDE a.inc}(* x *)%1 %2\r\n");
  seeds.Add("modules", std::string("\x01") + "PROGRAM (P1);\r\ntext\r\n*M1;\r\nmore {&x}{*y}\r\n\x1a");
  seeds.Add("plain", std::string("\x05") + "{ comment } 'str''ing' %1 // line\r\n");
}

// The work folder lasts for the whole process, so the include files are written once. The second
// includes the first and then leaves a brace open, so an include can end inside an unfinished
// construct.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::Put("a.inc", "A'{s}' // c\r\n");
  fuzz::Put("b.inc", "{$INCLUDE a.inc}{");
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Setup();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string path = fuzz::Put("src.txt", text);
  ResetFailureState();
  ResetPlatformSettings();
  // The parameters hold a parameter mark, a quote and a brace, so substituted text can itself look
  // like syntax.
  PlatformSettings.Param[0] = "%2'{";
  PlatformSettings.Param[1] = "}x";
  CurrentTaskSymbols = [] { return TTaskSymbolContext{"DAN", "200312", "QVO"}; };
  // Modes run from 1 to 5, and the high bits of the same byte set the options. Byte 0x25 is 37,
  // which gives mode 3 with parameter substitution on and no module search.
  const uint8_t mode = uint8_t(1 + data[0] % 5);
  TSourceReader r;
  r.InitSourceReader(path, data[0] & 0x10, mode);
  if (data[0] & 0x20) r.EnableParamSubstitution();
  r.OpenBufFile(kBufModeReadOnly);
  if (mode <= kSrcRawModules && (data[0] & 0x40)) r.FindSourceModule(data[0] & 0x80 ? "M1" : "");
  // Includes and parameters can yield more characters than the input has, so the bound is
  // generous: a text of 1000 bytes may take 116000 steps.
  fuzz::StepBound bound(long(text.size()) * 16 + 100000, "reading a definition text");
  while (r.HasMoreChars()) {
    bound.Step();
    r.NextChar();
  }
  r.DoneSourceReader();
  // The symbol hook and the settings are global, so both are put back before the next input.
  CurrentTaskSymbols = nullptr;
  ResetPlatformSettings();
  ResetFailureState();
  return 0;
}
