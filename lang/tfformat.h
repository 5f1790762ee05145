// The formatter of TFWRITEF: a format text applied to 20 typed argument
// slots with the specifiers d, u, x, e, f, g, n, m and s, each with an
// optional index ("%1:d"), left justification, width and precision. Numbers
// are written without regard to the locale; n and m are written as f. No C
// library formatting is used.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

struct TFormatArg {
  enum Kind : uint8_t { Integer, Extended, String, Boolean } kind = Integer;
  int32_t integer = 0;
  long double extended = 0;
  std::string string;
  bool boolean = false;
};
constexpr int kFormatArgs = 20;

// False, with Error describing why, for an unknown specifier or an argument
// that does not fit its specifier.
bool FormatArgs(std::string_view format, const std::array<TFormatArg, kFormatArgs>& args, std::string& out,
                std::string& error);

// The general number form ("%g"): Precision significant digits, trailing
// zeros removed, scientific with a plain exponent ("1.5E20", "1E-7") when
// the value is below 0.00001 or has more integer digits than the precision.
std::string GeneralNumber(long double x, int precision = 15);

}  // namespace qvo
