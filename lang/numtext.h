// Number texts of the task language: exact decimal forms of binary floats
// (the 23-character exponent form, fixed-point forms), the free and constant
// forms built on them, the record identification text and the abort poll.
// Everything is locale-free; decimal rounding takes halves away from zero.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

struct TTaskProgram;

// Exponent form with Fraction digits after the point: a blank or '-', one
// digit, '.', the digits, 'E', the exponent's sign and four digits. The
// standard form has 14 (23 characters).
std::string ExponentForm(long double x, int fraction = 14);
// Fixed-point with Decimals digits (rounded), right-aligned in Width
// characters (wider when needed).
std::string FixedForm(long double x, int decimals, int width = 0);
// The exponent form right-aligned in Width characters: 14 digits when the
// width allows, otherwise Width - 9, at least one.
std::string ExponentFormWidth(long double x, int width);

void StripTrailingZeros(std::string& text);
void CleanDigitRuns(std::string& text, size_t maxLength = 80);
void FormatFreeNumber(std::string& text, size_t maxLength = 80);
// The free form of a value (exponent form, then FormatFreeNumber).
std::string FreeNumberText(long double x);
// STR of a real value: with D from 0 on fixed-point right-aligned in W;
// otherwise W = -1 the free form, another negative W the 23-character
// exponent form, W from 0 on the exponent form right-aligned in W.
std::string RealStrText(long double x, int32_t w, int32_t d);

// Type-specific forms: the value is in its own type's precision.
enum class TFloatKind { Real, Sgle, Dble, Extn };
std::string FormatShortExponent(long double x);
std::string FormatConstant(long double x, TFloatKind kind);

// Locale-free reading of a decimal number text (blanks around allowed).
bool ParseDecimal(std::string_view text, long double& value);
// The part of a number text ParseDecimal reads: blanks around and a leading
// plus sign taken off.
std::string_view DecimalBody(std::string_view text);

// The identification text of the current task's record appended to Text.
void BuildRecordIdentText(std::string& text);

// The abort poll of long statements.
void PollAbortRequest(TTaskProgram& program);

}  // namespace qvo
