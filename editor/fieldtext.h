// How a record value becomes the text the form shows in its field, and the
// editor's type codes of the field editors.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

// The text of a value present in the record (IN flag '0' or '9'): B one
// character ('x' for anything but a blank, "" for a blank), C the stored
// characters, D the day number through DatePicture, I decimal, O P R S X
// fixed-point with Decimals digits right-aligned in Length (a longer number
// whole, never cut; NaN and infinities give their names). Value holds the
// type's size.
std::string FormValueText(const uint8_t* value, char type, int length, int decimals, std::string_view datePicture);

// The IN flag of DB field M of the current task as the form takes it: data
// kept without IN flags have every value they hold.
char ShownInFlag(int m);

// The field editor's type code of a type letter: C 1, R 2, I 3, D 5, P 6,
// X 7, S 8, O 9, B 10; 0 for any other letter.
int EditorTypeCode(char type);

}  // namespace qvo
