#include "formlib/kzorcfg.h"

#include "formlib/buffil.h"
#include "formlib/deklar.h"

namespace qvo::formlib {

KzorConfig& KzorSettings() {
  static KzorConfig config;
  return config;
}

void ReadKzorConfig(const std::string& programFolder) {
  KzorConfig& c = KzorSettings();
  c = KzorConfig();
  std::string folder = programFolder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  std::string path = folder + "kzor.cfg";
  if (!DiskFileExists(path)) return;
  int32_t* values[] = {&c.ForcePrintXOffset, &c.ForcePrintYOffset, &c.ForcePrintXSize, &c.ForcePrintYSize,
                      &c.ForcePrintDevResX, &c.ForcePrintDevResY, &c.WinVersion, &c.NoIdapi,
                      &c.ForceAsciiEditor, &c.NoPrintNotify};
  const char* keys[] = {"ForcePrintXOffset", "ForcePrintYOffset", "ForcePrintXSize", "ForcePrintYSize",
                        "ForcePrintDevResX", "ForcePrintDevResY", "WinVersion",        "NoIdapi",
                        "ForceAsciiEditor",  "NoPrintNotify"};
  TBufFil f;
  if (f.Open('R', path) != 0) {
    SetLibError(LibError() + " (" + path + ")");
    ShowLibError();
    return;
  }
  int err = 0;
  while (!err && !f.SkipBlanks()) {
    if (f.Peek() == ';') {
      // A comment runs to the end of its line (CR LF or a bare LF).
      while (f.HasData() && f.Peek() != '\r' && f.Peek() != '\n') f.GetChar();
      continue;
    }
    std::string name;
    int r = f.GetKey(name, 256);
    if (r == 2) r = f.ReportError(Cz("očekáváno jméno"));
    if (r) {
      err = r;
      break;
    }
    int32_t value = 0;
    if ((err = f.GetInt(value)) != 0) break;
    bool known = false;
    for (size_t i = 0; i < std::size(keys); ++i)
      if (name == keys[i]) {
        *values[i] = value;
        known = true;
      }
    if (!known) {
      SetLibError(Cz("Neznámá CFG-proměnná '") + name + "' !");
      err = 1;
    }
  }
  f.Close();
  if (err) ShowLibError();
}

}  // namespace qvo::formlib
