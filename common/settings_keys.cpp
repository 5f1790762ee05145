/*
 * Keeps three process-wide text settings, each in a function-local static that starts from its
 * built-in default. The getters return references to the live strings, so a reference a caller has
 * kept shows the effect of a later setter, environment load or reset.
 */
#include "common/settings_keys.h"

#include <cstdlib>

namespace qvo {
namespace {

// Placeholders: the deployment supplies the authority's values.
const char kDefaultArmourPass[] = "qvorixpw";
const char kDefaultModuleKey[] = "QvorixModulKlc";
const char kDefaultScrambleSentence[] = "Qvorix program pro vyplnovani statistickych vykazu";

// Constructed on the first call, so code running during another unit's static initialization can
// already use it.
std::string& Armour() { static std::string v = kDefaultArmourPass; return v; }
std::string& Module() { static std::string v = kDefaultModuleKey; return v; }
std::string& Sentence() { static std::string v = kDefaultScrambleSentence; return v; }

}  // namespace

const std::string& ArmourPassPhrase() { return Armour(); }
void SetArmourPassPhrase(const std::string& value) { Armour() = value; }
const std::string& ModuleTextKey() { return Module(); }
void SetModuleTextKey(const std::string& value) { Module() = value; }
const std::string& ScrambleSentence() { return Sentence(); }
void SetScrambleSentence(const std::string& value) { Sentence() = value; }

void LoadKeySettingsFromEnvironment() {
  // An unset or empty variable leaves the current value in place.
  if (const char* v = std::getenv("QVO_ARMOUR_PASS"); v && *v) Armour() = v;
  if (const char* v = std::getenv("QVO_MODULE_KEY"); v && *v) Module() = v;
  if (const char* v = std::getenv("QVO_SCRAMBLE_SENTENCE"); v && *v) Sentence() = v;
}

void ResetKeySettings() {
  Armour() = kDefaultArmourPass;
  Module() = kDefaultModuleKey;
  Sentence() = kDefaultScrambleSentence;
}

}  // namespace qvo
