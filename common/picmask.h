// What a picture mask lets the user type: the acceptance table of the mask's
// position characters (see IsMaskPositionChar) that every picture field of
// the windows uses. Characters are code page 1250.
//   X any   ! any, upper-cased   L any, lower-cased   9 digit
//   # digit, blank, + or -   A a letter, upper-cased   a letter
//   l letter, lower-cased   B 0 or 1   H hexadecimal digit, upper-cased
//   N letter or digit   d m y D M Y h s t e S digit (date and time parts)
//   1-8 any
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// Whether Typed may stand at a position of mask character Mask (a position
// character); Stored gets the character kept there.
bool PictureCharAccepted(char mask, char typed, char& stored);

// Text as typed into a field with Mask: each character checked against its
// position (a literal of the mask only takes itself; text beyond the mask
// is refused). Fixed gets the text with the stored characters. False at the
// first refused character.
bool PictureTextAccepted(std::string_view mask, std::string_view text, std::string& fixed);

}  // namespace qvo
