// Keys and pass phrases that stored and exchanged files depend on. Each is a
// setting whose default is defined here once; the real values are shared
// with the authority and are not part of this source. Tests set their own.
#pragma once
#include <string>

namespace qvo {

// 8 lower-case ASCII letters keying the armoured stream's cipher.
const std::string& ArmourPassPhrase();
void SetArmourPassPhrase(const std::string& value);

// 14 code page 1250 letters that unscramble record-description and form-map
// module texts.
const std::string& ModuleTextKey();
void SetModuleTextKey(const std::string& value);

// The sentence whose word initials make the run-time scramble key (also the
// password of export and import archives).
const std::string& ScrambleSentence();
void SetScrambleSentence(const std::string& value);

// Reads the three values from the environment (QVO_ARMOUR_PASS,
// QVO_MODULE_KEY, QVO_SCRAMBLE_SENTENCE) when set; the start-up calls it.
void LoadKeySettingsFromEnvironment();

// Back to the defaults (tests).
void ResetKeySettings();

}  // namespace qvo
