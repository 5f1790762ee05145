/*
 * Checks typed text against a picture mask in one pass, comparing literals directly and handing
 * every other position to the character check, which also supplies the character to keep.
 */
#include "common/picmask.h"

#include "common/chars.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Letters are the characters that have two cases.
bool IsLetter(char c) { return Cp1250Upper(uint8_t(c)) != Cp1250Lower(uint8_t(c)); }

}  // namespace

bool PictureCharAccepted(char mask, char typed, char& stored) {
  stored = typed;
  switch (mask) {
    case 'X': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
      return true;
    case '!': stored = char(Cp1250Upper(uint8_t(typed))); return true;
    case 'L': stored = char(Cp1250Lower(uint8_t(typed))); return true;
    case '9': return IsDigit(typed);
    case '#': return IsDigit(typed) || typed == ' ' || typed == '+' || typed == '-';
    case 'A': stored = char(Cp1250Upper(uint8_t(typed))); return IsLetter(typed);
    case 'a': return IsLetter(typed);
    case 'l': stored = char(Cp1250Lower(uint8_t(typed))); return IsLetter(typed);
    case 'B': return typed == '0' || typed == '1';
    case 'H':
      stored = char(Cp1250Upper(uint8_t(typed)));
      // The range is tested after upper-casing: 'c' is accepted as 'C', while 'g' is refused
      // although stored already holds 'G'.
      return IsDigit(typed) || (stored >= 'A' && stored <= 'F');
    case 'N': return IsDigit(typed) || IsLetter(typed);
    // Position characters without a case of their own take digits only; a literal refuses
    // everything.
    default: return IsMaskPositionChar(mask) && IsDigit(typed);
  }
}

bool PictureTextAccepted(std::string_view mask, std::string_view text, std::string& fixed) {
  // After a refusal, the characters behind the refused one stay as typed.
  fixed.assign(text);
  // Keeps mask[i] in range below; shorter text, even empty, passes.
  if (text.size() > mask.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsMaskPositionChar(mask[i])) {
      if (text[i] != mask[i]) return false;
      continue;
    }
    if (!PictureCharAccepted(mask[i], text[i], fixed[i])) return false;
  }
  return true;
}

}  // namespace qvo
