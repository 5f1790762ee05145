/*
 * Scrambles text by XOR with a key built from a settings sentence, and converts the result to and
 * from hexadecimal digits. Both directions run ScrambleWithKey with the same key.
 */
#include "common/scramble.h"

#include "common/settings_keys.h"
#include "common/strutil.h"

namespace qvo {

std::string BuildScrambleKey(size_t capacity) {
  const std::string& sentence = ScrambleSentence();
  std::string key;
  for (size_t i = 0; i < sentence.size() && key.size() < capacity; ++i) {
    // Passes over everything but first characters of words: "Ab cd 9x" gives "Ac", as the digit is
    // no letter.
    if (i > 0 && sentence[i - 1] != ' ') continue;
    char c = sentence[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) key += c;
  }
  return key;
}

std::string ScrambleWithKey(std::string_view text, std::string_view key) {
  std::string result(text);
  if (result.empty() || key.empty()) return result;
  size_t k = key.size();
  for (char& c : result) {
    // With the key "abc" the characters meet c, b, a, then c again.
    k = (k == 0 ? key.size() : k) - 1;
    // Equal characters would give a zero byte, so they are left as they are.
    if (c != key[k]) c = static_cast<char>(c ^ key[k]);
  }
  return result;
}

std::string ScrambleToHex(std::string_view text) {
  std::string scrambled = ScrambleWithKey(text, BuildScrambleKey());
  std::string hex;
  hex.reserve(scrambled.size() * 2);
  for (char c : scrambled) hex += ByteToHex(static_cast<uint8_t>(c));
  return hex;
}

std::string UnscrambleFromHex(std::string_view hexText) {
  std::string bytes;
  bytes.reserve(hexText.size() / 2);
  for (size_t i = 0; i + 1 < hexText.size(); i += 2)
    bytes += static_cast<char>(HexPairValue(hexText[i], hexText[i + 1]));
  return ScrambleWithKey(bytes, BuildScrambleKey());
}

}  // namespace qvo
