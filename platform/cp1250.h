// Code page 1250 is the program's internal text; UTF-8 appears only where text
// meets Qt, the file system or a source literal.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// Unicode code point of one code page 1250 byte. The five bytes that the code
// page leaves undefined map to U+F7xx so that every byte round-trips.
char32_t Cp1250ToUnicode(unsigned char b);

// Byte for a code point, or -1 when code page 1250 cannot hold it.
int UnicodeToCp1250(char32_t c);

std::string Cp1250ToUtf8(std::string_view cp1250);

// Characters that code page 1250 cannot hold (and malformed UTF-8) become Replacement.
std::string Utf8ToCp1250(std::string_view utf8, char replacement = '?');

// Whether a byte of the text is above 127.
bool HasHighBytes(std::string_view s);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);

// The upper- and lower-case partner of a code page 1250 letter (the
// operating system's case mapping of the code page; other bytes unchanged).
unsigned char Cp1250Upper(unsigned char b);
unsigned char Cp1250Lower(unsigned char b);
std::string Cp1250UpperStr(std::string_view s);
// True when the texts are equal with case ignored (by Cp1250Upper).
bool Cp1250SameText(std::string_view a, std::string_view b);

// A Czech literal written in UTF-8 in the source, as internal text.
inline std::string Cz(std::string_view utf8) { return Utf8ToCp1250(utf8); }

}  // namespace qvo
