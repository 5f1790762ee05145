/*
 * Loads optional integer settings into one shared object. A single table ties each key name to its
 * member, and both the key listing and the parser walk it, so a new setting needs a member and a
 * table row. Reading overwrites the object in place, so references obtained earlier see the new
 * values.
 */
#include "formlib/kzorcfg.h"

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "platform/textname.h"

namespace qvo::formlib {

KzorConfig& KzorSettings() {
  static KzorConfig config;
  return config;
}

namespace {

struct ConfigKey {
  const char* key;
  int32_t KzorConfig::*value;
};
const ConfigKey kKeys[] = {
    {"ForcePrintXOffset", &KzorConfig::ForcePrintXOffset}, {"ForcePrintYOffset", &KzorConfig::ForcePrintYOffset},
    {"ForcePrintXSize", &KzorConfig::ForcePrintXSize},     {"ForcePrintYSize", &KzorConfig::ForcePrintYSize},
    {"ForcePrintDevResX", &KzorConfig::ForcePrintDevResX}, {"ForcePrintDevResY", &KzorConfig::ForcePrintDevResY},
    {"WinVersion", &KzorConfig::WinVersion},               {"NoIdapi", &KzorConfig::NoIdapi},
    {"ForceAsciiEditor", &KzorConfig::ForceAsciiEditor},   {"NoPrintNotify", &KzorConfig::NoPrintNotify},
};

}  // namespace

std::span<const KeySpec> KzorConfigKeys() {
  // Built once and kept, because the returned span points into this vector.
  static const std::vector<KeySpec> keys = [] {
    std::vector<KeySpec> out;
    for (const ConfigKey& k : kKeys) out.push_back({"", k.key, KeyKind::Long, 0});
    return out;
  }();
  return keys;
}

void ReadKzorConfig(const std::string& programFolder) {
  KzorConfig& c = KzorSettings();
  // Reset before the file is looked for, so a repeated read keeps no old values.
  c = KzorConfig();
  std::string folder = programFolder;
  // "forms" gives "forms/kzor.cfg"; an empty folder gives plain "kzor.cfg", not a path at the
  // root.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  std::string path = folder + "kzor.cfg";
  if (!DiskFileExists(path)) return;
  TBufFil f;
  if (f.Open('R', path) != 0) {
    SetLibError(NamedText(LibError() + " (", path, ")"));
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
    // Parsed into a local first, so a failed number leaves the setting untouched.
    if ((err = f.GetInt(value)) != 0) break;
    bool known = false;
    for (const ConfigKey& k : kKeys)
      if (name == k.key) {
        // A key given twice keeps its last value.
        c.*(k.value) = value;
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
