/*
 * Turns numbers and typed arguments into text. FormatArgs walks the format once, copying plain
 * characters and cutting each specifier into index, width, precision and letter; the letter
 * decides which argument kind is accepted and which routine writes it, and Pad brings the piece to
 * its width before it joins the output. GeneralNumber and Scientific rearrange the digits that
 * ExponentForm delivers. The slot number of the next argument is carried from one specifier to the
 * next.
 */
#include "lang/tfformat.h"

#include <cmath>

#include "lang/numtext.h"

namespace qvo {

namespace {

std::string Pad(std::string s, int width, bool left) {
  if (width > 0 && int(s.size()) < width) {
    if (left) s.append(size_t(width) - s.size(), ' ');
    else s.insert(0, size_t(width) - s.size(), ' ');
  }
  return s;
}

// "d.ddd…E+dddd" with Precision digits in all, exponent at least three digits.
std::string Scientific(long double x, int precision) {
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  std::string t = ExponentForm(x, precision - 1);
  if (!t.empty() && t[0] == ' ') t.erase(0, 1);
  const size_t e = t.find('E');
  if (e == std::string::npos) return t;
  std::string exp = t.substr(e + 2);
  while (exp.size() > 3 && exp[0] == '0') exp.erase(0, 1);
  return t.substr(0, e + 2) + exp;
}

}  // namespace

std::string GeneralNumber(long double x, int precision) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
  if (x == 0) return "0";
  if (precision < 1 || precision > 18) precision = 15;
  std::string t = ExponentForm(x, precision - 1);  // rounded to Precision digits
  const bool neg = t[0] == '-';
  const size_t e = t.find('E');
  const int exp = std::stoi(t.substr(e + 1));
  // Position 0 is the sign column, 1 the first digit and 2 the decimal point; 1234.5 thus gives
  // digits 12345 and exp 3 once the zeros are stripped.
  std::string digits = t.substr(1, 1) + t.substr(3, e - 3);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string s;
  // exp comes from the rounded text: 999999.9 at precision 6 has become 1.00000E+6, needs seven
  // integer digits and is written 1E6.
  if (exp + 1 <= precision && std::fabs(x) >= 0.00001L) {
    if (exp >= 0) {
      // With digits 15 and exp 3 the integer part is 15 filled up to 1500; with 12345 it is 1234
      // and the 5 goes behind the point.
      std::string ip = digits.substr(0, std::min(digits.size(), size_t(exp) + 1));
      ip.append(size_t(exp) + 1 - ip.size(), '0');
      std::string fp = digits.size() > size_t(exp) + 1 ? digits.substr(size_t(exp) + 1) : "";
      s = fp.empty() ? ip : ip + "." + fp;
    } else {
      s = "0." + std::string(size_t(-exp - 1), '0') + digits;
    }
  } else {
    s = digits.substr(0, 1);
    if (digits.size() > 1) s += "." + digits.substr(1);
    s += "E" + std::string(exp < 0 ? "-" : "") + std::to_string(exp < 0 ? -exp : exp);
  }
  return neg ? "-" + s : s;
}

bool FormatArgs(std::string_view format, const std::array<TFormatArg, kFormatArgs>& args, std::string& out,
                std::string& error) {
  out.clear();
  int next = 0;
  size_t i = 0;
  auto number = [&](int& value) {
    bool any = false;
    value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // Once value reaches 100000 further digits are consumed but not added, so a long run cannot
      // overflow int.
      if (value < 100000) value = value * 10 + (format[i] - '0');
      ++i;
      any = true;
    }
    return any;
  };
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    int index = -1, width = 0, precision = -1, n = 0;
    bool left = false;
    const size_t start = i;
    if (number(n)) {
      if (i < format.size() && format[i] == ':') {
        index = n;
        ++i;
      } else {
        // Digits without a colon were the width: step back and let them be read again below.
        i = start;
      }
    }
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    number(width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      // number sets precision to 0 even when no digit follows the point, so -1 means there was no
      // point at all.
      number(precision);
    }
    if (i >= format.size()) {
      error = "neúplný formát";
      return false;
    }
    const char conv = char(format[i++] | 0x20);
    // An index also moves the running position: slots count from 0, and after %3:d a plain %d
    // takes slot 4.
    if (index >= 0) next = index;
    if (next >= kFormatArgs) {
      error = "příliš mnoho hodnot pro formát";
      return false;
    }
    const TFormatArg& a = args[size_t(next++)];
    std::string s;
    switch (conv) {
      case 'd':
      case 'u':
      case 'x': {
        if (a.kind != TFormatArg::Integer) {
          error = std::string("hodnota nelze zapsat formátem %") + conv;
          return false;
        }
        if (conv == 'x') {
          static const char hex[] = "0123456789ABCDEF";
          uint32_t v = uint32_t(a.integer);
          // 26 gives A, then 1 in front of it; the do loop writes zero as one digit, and a
          // negative value shows its 32-bit pattern.
          do {
            s.insert(s.begin(), hex[v & 15]);
            v >>= 4;
          } while (v);
        } else if (conv == 'u') {
          s = std::to_string(uint32_t(a.integer));
        } else {
          s = std::to_string(a.integer < 0 ? -int64_t(a.integer) : int64_t(a.integer));
        }
        // Zeros go in before the sign, so -5 with precision 3 becomes -005.
        if (precision > 0 && int(s.size()) < precision) s.insert(0, size_t(precision) - s.size(), '0');
        if (conv == 'd' && a.integer < 0) s.insert(0, "-");
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (a.kind != TFormatArg::Extended) {
          error = std::string("hodnota nelze zapsat formátem %") + conv;
          return false;
        }
        if (conv == 'e') s = Scientific(a.extended, precision < 0 ? 15 : precision);
        else if (conv == 'g') s = GeneralNumber(a.extended, precision < 0 ? 15 : precision);
        else s = FixedForm(a.extended, precision < 0 ? 2 : (precision > 18 ? 18 : precision));
        break;
      }
      case 's':
        if (a.kind != TFormatArg::String) {
          error = "hodnota nelze zapsat formátem %s";
          return false;
        }
        s = a.string;
        if (precision >= 0 && int(s.size()) > precision) s.resize(size_t(precision));
        break;
      default:
        error = std::string("neznámý formát %") + conv;
        return false;
    }
    out += Pad(s, width > 255 ? 255 : width, left);
    // The text is cut here but the scan goes on, so a bad specifier further along is still
    // reported.
    if (out.size() > 255) out.resize(255);
  }
  if (out.size() > 255) out.resize(255);
  return true;
}

}  // namespace qvo
