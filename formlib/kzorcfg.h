// The optional configuration file "kzor.cfg" of the program folder: ten
// integer settings, of which printing uses the six ForcePrint values.
#pragma once
#include <cstdint>
#include <string>

namespace qvo::formlib {

struct KzorConfig {
  int32_t ForcePrintXOffset = 0, ForcePrintYOffset = 0, ForcePrintXSize = 0, ForcePrintYSize = 0;
  int32_t ForcePrintDevResX = 0, ForcePrintDevResY = 0;
  int32_t WinVersion = 0, NoIdapi = 0, ForceAsciiEditor = 0, NoPrintNotify = 0;
};

// The settings read last (all 0 before).
KzorConfig& KzorSettings();

// Reads ProgramFolder + "kzor.cfg": lines (CR LF or LF) of "Key = integer"
// with ';' comments. An unknown key ("Neznámá CFG-proměnná '%s' !") or a
// malformed line stops the reading; the text is shown in a box "Chyba !" and
// the settings read before it stay. A missing file leaves all settings 0.
void ReadKzorConfig(const std::string& programFolder);

}  // namespace qvo::formlib
