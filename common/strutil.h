// Small helpers over internal (code page 1250) text: yes/no words, the IČO
// check digit, hexadecimal digits, overlays and byte translation, date and
// time masks filled with the current time.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <span>

namespace qvo {

// Words, numbers and checks.

// Looks up the first 8 characters of Word (case ignored) among the yes words
// "A" "ANO" "Y" "YES" "T" "TRUE" and the no words "N" "NE" "NO" "F" "FALSE".
// A word outside the table sets Invalid and gives true.
bool ParseYesNoWord(std::string_view word, bool& invalid);

// The modulo-11 check of an IČO (weights n..2 over the first n-1 digits of
// the trimmed text, the last digit the check digit). Empty text: false.
bool CheckIco(std::string_view text);

// '0'-'9' give 0-9; other characters the code of their upper-case form minus
// 55 ('A'-'F' and 'a'-'f' give 10-15). No check.
int HexDigitValue(char c);
uint8_t HexPairValue(char high, char low);
// Two upper-case hexadecimal digits.
std::string ByteToHex(uint8_t value);

inline int16_t IntMin(int16_t a, int16_t b) { return a < b ? a : b; }
inline int16_t IntMax(int16_t a, int16_t b) { return a > b ? a : b; }
inline int32_t LongMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t LongMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline double RealMax(double a, double b) { return a > b ? a : b; }
inline double IntToReal(int32_t v) { return double(v); }

// A pair of 32-bit fields (an include file's stamps).
struct TLongPair {
  int32_t a = 0;
  int32_t b = 0;
};
inline bool EqualLongPair(const TLongPair& x, const TLongPair& y) { return x.a == y.a && x.b == y.b; }

// Index of the last non-empty string at or below Last (-1 when none).
int LastNonEmptyIndex(std::span<const std::string> items, int last);

// Strings.

// The text without trailing characters of code 32 or below.
std::string TrimTrailCtl(std::string_view text);
// The text without leading and trailing characters of code 32 or below.
std::string TrimCtl(std::string_view text);

// When 1 <= Position <= length of Base: Result is Base with its characters
// from Position on replaced by Overlay's (the text never grows) and the
// result is true. Otherwise Result is not written and the result is false.
bool OverlayStr(std::string_view base, int position, std::string_view overlay, std::string& result);

// Every character of Text found in FromSet (cut to ToSet's length) becomes
// the character at the same position of ToSet.
void MapChars(std::string& text, std::string_view toSet, std::string_view fromSet);

// Every byte b becomes Table[b], in place.
void TranslateBytes(void* buffer, size_t count, const uint8_t table[256]);
void TranslateBytes(std::string& text, const uint8_t table[256]);
inline void TranslateBytes(std::string& text, const std::array<unsigned char, 256>& table) {
  TranslateBytes(text, table.data());
}

// Date and time masks.

// Writes Value (at most 8 characters) right-aligned into the run of Mask
// characters that starts at the first character whose upper-case form is in
// Letters: a shorter value leaves blanks on the left, a longer one loses its
// leftmost characters. Nothing when no such character occurs.
void FillMaskRun(std::string& mask, std::string_view letters, std::string_view value);

// Today's date into the first runs of R or Y (year), M and D; the current
// hour, minute and second into the first runs of H, M and S. The "For"
// forms take the date or time instead of the clock.
std::string FillDateMask(std::string_view mask);
std::string FillDateMaskFor(std::string_view mask, int year, int month, int day);
std::string FillTimeMask(std::string_view mask);
std::string FillTimeMaskFor(std::string_view mask, int hour, int minute, int second);

// Memory.

// Allocates Size bytes; on failure Block becomes empty and the result is
// false. The Zero form fills the block with zeros.
bool TryGetMem(std::unique_ptr<uint8_t[]>& block, size_t size);
bool TryGetMemZero(std::unique_ptr<uint8_t[]>& block, size_t size);

// ErrorText := "Nedostatek volné paměti.".
void SetOutOfMemoryError();

// Hook for an activity log, which is switched off: no effect.
inline void WriteMlgRecord(int /*code*/) {}

}  // namespace qvo
