/*
 * Turns real numbers into decimal text and back, and builds the identifier text of the current
 * record from such values. Numbers are first expanded exactly in decimal, then rounded once on
 * their digits, so binary rounding never disturbs the result. The exponent and fixed forms lay
 * those digits out, and the free, short and constant forms rework the finished text. The
 * identifier part reads the fields of CurrentTask and stops early once ErrorText is set.
 */
#include "lang/numtext.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/ask.h"
#include "common/failure.h"
#include "common/protokol.h"
#include "lang/progtypes.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "db/descr.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

// The exact decimal expansion of a finite non-zero magnitude:
// value = 0.Digits x 10^Point, Digits without leading or trailing zeros.
struct TExact {
  std::string digits;
  int point = 0;
};

// Little-endian limbs of 10^9.
using Big = std::vector<uint32_t>;
// Nine decimal digits per limb let the number be printed limb by limb. A limb times the largest
// factor used here, 5^13 = 1220703125, stays near 1.2 x 10^18 and so fits 64 bits.
constexpr uint32_t kLimb = 1000000000u;

void MulSmall(Big& b, uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& limb : b) {
    const uint64_t v = uint64_t(limb) * m + carry;
    limb = uint32_t(v % kLimb);
    carry = v / kLimb;
  }
  // The carry is below the factor, which may itself exceed 10^9, so it can need two new limbs,
  // hence a loop.
  while (carry) {
    b.push_back(uint32_t(carry % kLimb));
    carry /= kLimb;
  }
}

std::string BigToString(const Big& b) {
  std::string s = std::to_string(b.back());
  char buf[16];
  // Only the top limb goes without leading zeros; the lower ones need all nine digits to keep
  // their place. Limbs 5 and 1, lowest first, give 1000000005.
  for (size_t i = b.size() - 1; i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%09u", b[i]);
    s += buf;
  }
  return s;
}

TExact Exact(long double mag) {
  int e = 0;
  const long double frac = std::frexp(mag, &e);  // mag = frac * 2^e, 0.5 <= frac < 1
  // The fraction is at least one half, so the scaled value lies from 2^63 up to below 2^64 and
  // fits the integer. Dropping the trailing zero bits then keeps the multiplications below few:
  // 0.75 becomes m = 3 with k = -2.
  uint64_t m = uint64_t(std::ldexp(frac, 64));
  int k = e - 64;
  while (m && !(m & 1)) {
    m >>= 1;
    ++k;
  }
  Big b;
  b.push_back(uint32_t(m % kLimb));
  if (m / kLimb) {
    b.push_back(uint32_t((m / kLimb) % kLimb));
    if (m / kLimb / kLimb) b.push_back(uint32_t(m / kLimb / kLimb));
  }
  int scale = 0;  // value = B x 10^scale
  if (k >= 0) {
    for (int i = k; i > 0; i -= 29) MulSmall(b, uint32_t(1) << (i < 29 ? i : 29));
  } else {
    // A division by 2^n is written as a multiplication by 5^n and a shift of the decimal point by
    // n places, which keeps everything whole and exact. For 0.75, 3 x 25 = 75 with scale -2.
    // Thirteen fives at a time is the most that fits 32 bits.
    for (int i = -k; i > 0; i -= 13) {
      uint32_t p = 1;
      for (int j = 0; j < (i < 13 ? i : 13); ++j) p *= 5;
      MulSmall(b, p);
    }
    scale = k;
  }
  TExact x;
  x.digits = BigToString(b);
  // The point is fixed while the trailing zeros are still there, since it counts from the full
  // length: 100 gives point 3 and only then shrinks to the digit 1.
  x.point = int(x.digits.size()) + scale;
  while (x.digits.size() > 1 && x.digits.back() == '0') x.digits.pop_back();
  return x;
}

// Keeps N significant digits (N >= 0), halves away from zero. An empty
// result means the value rounded to zero.
void RoundDigits(TExact& x, int n) {
  // With a negative n even the first digit lies at least two places below the last one kept, so
  // the value cannot reach a half and becomes zero.
  if (n < 0) {
    x.digits.clear();
    return;
  }
  if (int(x.digits.size()) <= n) {
    x.digits.append(size_t(n) - x.digits.size(), '0');
    return;
  }
  const bool up = x.digits[size_t(n)] >= '5';
  x.digits.resize(size_t(n));
  if (!up) return;
  int i = n - 1;
  while (i >= 0 && x.digits[size_t(i)] == '9') x.digits[size_t(i--)] = '0';
  if (i >= 0) {
    ++x.digits[size_t(i)];
  } else {
    // All kept digits were nines: 996 to two digits goes through 00 to 10, with the point one
    // place higher. With n = 0 there is no kept digit to carry into, so 0.6 rounded to a whole
    // number gets its single 1 here.
    x.digits.insert(x.digits.begin(), '1');
    x.digits.pop_back();
    ++x.point;
    if (n == 0) x.digits = "1";
  }
}

std::string NonFinite(long double x) {
  if (std::isnan(x)) return "Nan";
  return x < 0 ? "-Inf" : "+Inf";
}

std::string PadLeft(std::string s, int width) {
  if (width > 0 && int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
  return s;
}

}  // namespace

std::string ExponentForm(long double x, int fraction) {
  if (!std::isfinite(x)) return NonFinite(x);
  if (fraction < 0) fraction = 0;
  std::string s(1, x < 0 ? '-' : ' ');
  int exp10 = 0;
  std::string digits;
  if (x == 0) {
    digits.assign(size_t(fraction) + 1, '0');
  } else {
    TExact e = Exact(std::fabs(x));
    RoundDigits(e, fraction + 1);
    digits = e.digits;
    // The digits stand behind the point (0.Digits), while this form shows one in front, hence the
    // minus one. It is read after rounding because a carry moves the point. With two decimals
    // 1234.5 gives digits 123 and point 4, shown as 1.23E+0003 after a blank for the sign.
    exp10 = e.point - 1;
  }
  s += digits[0];
  s += '.';
  s.append(digits, 1, std::string::npos);
  s += 'E';
  s += exp10 < 0 ? '-' : '+';
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", exp10 < 0 ? -exp10 : exp10);
  s += buf;
  return s;
}

std::string FixedForm(long double x, int decimals, int width) {
  if (!std::isfinite(x)) return PadLeft(NonFinite(x), width);
  if (decimals < 0) decimals = 0;
  std::string intPart = "0", fracPart(size_t(decimals), '0');
  bool nonzero = false;
  if (x != 0) {
    TExact e = Exact(std::fabs(x));
    // The point may be negative for small values. 0.03125 with three decimals has point -1, keeps
    // two digits, 31, and gets one zero in front below, giving 0.031.
    const int keep = e.point + decimals;
    RoundDigits(e, keep);
    // A carry into a new leading digit leaves the digits one place short of
    // the last decimal place.
    if (!e.digits.empty() && int(e.digits.size()) < e.point + decimals)
      e.digits.resize(size_t(e.point + decimals), '0');
    if (!e.digits.empty()) {
      nonzero = true;
      // digits cover positions from 10^(point-1) down to 10^-decimals
      std::string all = e.digits;
      const int intDigits = e.point;
      if (intDigits <= 0) {
        all.insert(0, size_t(-intDigits), '0');
        intPart = "0";
        fracPart = all;
      } else {
        intPart = all.substr(0, size_t(intDigits));
        fracPart = all.substr(size_t(intDigits));
      }
      fracPart.resize(size_t(decimals), '0');
    }
  }
  // The sign depends on the rounded digits, so -0.25 without decimals prints as 0 and not as -0.
  std::string s = (nonzero && x < 0) ? "-" : "";
  s += intPart;
  if (decimals > 0) s += "." + fracPart;
  return PadLeft(s, width);
}

std::string ExponentFormWidth(long double x, int width) {
  int fraction = 14;
  // Sign, leading digit, point and the six characters of the exponent take nine places, so width
  // 23 holds 14 decimals and width 15 holds six. At least one decimal stays, so the text is never
  // shorter than ten characters and overruns a smaller width.
  if (width < 23) fraction = width - 9 < 1 ? 1 : width - 9;
  return PadLeft(ExponentForm(x, fraction), width);
}

void StripTrailingZeros(std::string& text) {
  // Without a point the zeros belong to the whole number, as in 100, and must stay. A point left
  // bare at the end is the caller's to remove.
  if (text.find('.') == std::string::npos) return;
  while (!text.empty() && text.back() == '0') text.pop_back();
}

namespace {

void TrimBoth(std::string& t) {
  size_t a = 0, b = t.size();
  while (a < b && t[a] == ' ') ++a;
  while (b > a && t[b - 1] == ' ') --b;
  t = t.substr(a, b - a);
}

// Rounds a plain decimal text (sign, digits, point, digits) to Decimals
// places, halves away from zero, in decimal arithmetic.
std::string RoundDecimalText(const std::string& text, int decimals) {
  std::string t = text;
  TrimBoth(t);
  bool neg = !t.empty() && t[0] == '-';
  if (neg || (!t.empty() && t[0] == '+')) t.erase(0, 1);
  size_t p = t.find('.');
  std::string ip = p == std::string::npos ? t : t.substr(0, p);
  std::string fp = p == std::string::npos ? "" : t.substr(p + 1);
  if (ip.empty()) ip = "0";
  std::string digits = ip + fp;
  const int point = int(ip.size());
  const int keep = point + decimals;
  // The deciding digit has to be read before the resize below cuts it off.
  const bool up = keep >= 0 && size_t(keep) < digits.size() && digits[size_t(keep)] >= '5';
  if (keep < 0) digits.clear();
  else digits.resize(size_t(keep), '0');
  std::string intPart = digits.substr(0, size_t(point));
  std::string fracPart = digits.substr(size_t(point));
  std::string all = intPart + fracPart;
  if (up) {
    int i = int(all.size()) - 1;
    while (i >= 0 && all[size_t(i)] == '9') all[size_t(i--)] = '0';
    if (i >= 0) ++all[size_t(i)];
    else { all.insert(0, "1"); intPart.insert(0, "0"); }
  }
  // The split is counted from the right, because a carry can lengthen the whole part but never the
  // decimals.
  intPart = all.substr(0, all.size() - fracPart.size());
  fracPart = all.substr(intPart.size());
  while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
  bool zero = true;
  for (char c : all) if (c != '0') zero = false;
  std::string s = (neg && !zero) ? "-" : "";
  s += intPart.empty() ? "0" : intPart;
  if (decimals > 0) s += "." + fracPart;
  return s;
}

}  // namespace

// Treats five equal zeros or nines behind the point as the noise of a binary value: 0.3000001 is
// cut to 0.3, and 0.1299999 is rounded at the first nine to 0.13. Rounding directly behind the
// point removes the point too, so 2.99999 becomes 3.
void CleanDigitRuns(std::string& text, size_t maxLength) {
  const size_t p = text.find('.');
  if (p == std::string::npos) return;
  size_t z = text.find("00000");
  if (z != std::string::npos && z > p) text.resize(z);
  size_t q = text.find("99999");
  if (q != std::string::npos && q > p) {
    text = RoundDecimalText(text, int(q - p - 1));
    TrimBoth(text);
  }
  if (text.size() > maxLength) text.resize(maxLength);
}

void FormatFreeNumber(std::string& text, size_t maxLength) {
  TrimBoth(text);
  if (text.size() > maxLength) text.resize(maxLength);
  const size_t e = text.find('E');
  if (e == std::string::npos) return;
  std::string mant = text.substr(0, e);
  if (mant.find('.') != std::string::npos)
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
  if (!mant.empty() && mant.back() == '.') mant += '0';
  const char sign = e + 1 < text.size() ? text[e + 1] : '+';
  std::string exp = text.substr(std::min(text.size(), e + 2));
  bool allZero = true;
  for (char c : exp) if (c != '0') allZero = false;
  if (allZero) {
    text = mant;
    return;
  }
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  const size_t pt = mant.find('.');
  // Exponents from 1 to 9 are written out by moving the point: 1.5 with exponent 3 becomes 1500,
  // and 1.2345 becomes 1234.5. Negative and longer exponents keep the E, without leading zeros, so
  // 0.15 reads 1.5E-1.
  if (sign == '+' && exp.size() == 1 && exp[0] >= '1' && exp[0] <= '9' && pt != std::string::npos) {
    const int ev = exp[0] - '0';
    const int pointPos = int(pt) + 1;  // 1-based
    // Counts the decimals that would remain after the move; more than five may hide a run of
    // noise. The cleaning can drop the point, so it is searched again afterwards.
    if (int(mant.size()) - pointPos - ev > 5) CleanDigitRuns(mant, maxLength);
    const size_t pt2 = mant.find('.');
    std::string before = pt2 == std::string::npos ? mant : mant.substr(0, pt2);
    std::string after = pt2 == std::string::npos ? "" : mant.substr(pt2 + 1);
    if (int(after.size()) < ev) after.append(size_t(ev) - after.size(), '0');
    std::string joined = before + after;
    const size_t cut = before.size() + size_t(ev);
    if (cut < joined.size()) joined.insert(cut, ".");
    text = joined;
    return;
  }
  text = mant + "E" + sign + exp;
}

std::string FreeNumberText(long double x) {
  std::string t = ExponentForm(x);
  FormatFreeNumber(t);
  return t;
}

// Decimals of zero or more choose the fixed form and take precedence over the width. With negative
// decimals, width -1 means the free form, other negative widths the plain exponent form, and the
// rest an exponent form fitted to the width.
std::string RealStrText(long double x, int32_t w, int32_t d) {
  if (w > 255) w = 255;
  if (d >= 0) return FixedForm(x, d > 60 ? 60 : d, w);
  if (w == -1) return FreeNumberText(x);
  if (w < 0) return ExponentForm(x);
  return ExponentFormWidth(x, w);
}

std::string FormatShortExponent(long double x) {
  std::string t = ExponentForm(x);
  TrimBoth(t);
  const size_t e = t.find('E');
  const size_t p = t.find('.');
  if (e == std::string::npos || p == std::string::npos) return t;
  size_t end = e;
  while (end > p + 2 && t[end - 1] == '0') --end;
  return t.substr(0, end) + t.substr(e);
}

std::string_view DecimalBody(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  std::string_view t = text.substr(a, b - a);
  // from_chars takes a minus but no plus, so the plus goes here. The result is a view into the
  // caller's text and lives no longer than that.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  return t;
}

// The whole trimmed text must be a number; 12x is refused, though value may already hold the 12,
// so callers must go by the returned flag.
bool ParseDecimal(std::string_view text, long double& value) {
  const std::string_view t = DecimalBody(text);
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  if (r.ec == std::errc::result_out_of_range && r.ptr == t.data() + t.size()) {
    // The smallest values (below the normal range) are out of range to
    // from_chars but are numbers all the same; only what rounds to 0 or
    // past the largest value is refused.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtold_l needs a terminating zero, which a string_view does not promise.
    const std::string s(t);
    char* end = nullptr;
    const long double x = c ? strtold_l(s.c_str(), &end, c) : 0;
    if (c && end == s.c_str() + s.size() && x != 0 && std::isfinite(x) && std::fabs(x) < 1) {
      value = x;
      return true;
    }
    return false;
  }
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

namespace {

long double InKind(long double v, TFloatKind kind) {
  switch (kind) {
    case TFloatKind::Real: {
      uint8_t b[6];
      // A value that Real48 cannot take is compared as it is.
      if (!platform::DoubleToReal48(double(v), b)) return v;
      return platform::Real48ToDouble(b);
    }
    case TFloatKind::Sgle: return float(v);
    case TFloatKind::Dble: return double(v);
    case TFloatKind::Extn: return v;
  }
  return v;
}

}  // namespace

// Shows a number in plain digits where these are short and true, else in short exponent form. A
// double 0.1 expands to 0.10000000000000000555, is cut at the run of zeros and ends as 0.1; 46810
// loses its zeros and then its bare point.
std::string FormatConstant(long double x, TFloatKind kind) {
  if (x == 0) return "0";
  if (!std::isfinite(x)) return NonFinite(x);
  const long double mag = std::fabs(x);
  if (mag > 1e10L || mag < 1e-10L) return FormatShortExponent(x);
  std::string t = FixedForm(x, 20, 40);
  TrimBoth(t);
  StripTrailingZeros(t);
  CleanDigitRuns(t);
  long double y = 0;
  if (ParseDecimal(t, y)) {
    y = InKind(y, kind);
    // Guards against a cleaning that cut away the value itself: 0.000001 is reduced to a bare 0.
    // and reads back as zero, so it goes to the exponent form. The test for zero also protects the
    // division.
    if (y != 0 && std::fabs(1 - x / y) < 0.001L) {
      if (!t.empty() && t.back() == '.') t.pop_back();
      if (t.size() > 12) return FormatShortExponent(x);
      return t;
    }
  }
  return FormatShortExponent(x);
}

namespace {

// Appends one part: three blanks, its name, ": " and its value by the
// field's type letter.
void AppendIdentValue(std::string& text, const std::string& name, char type, int length, const uint8_t* v) {
  text += "   " + name + ": ";
  // A field without a value still shows its name, followed by nothing.
  if (!v) return;
  switch (type) {
    case 'B': text += char(v[0]); break;
    case 'C': text.append(reinterpret_cast<const char*>(v), size_t(length)); break;
    case 'I': text += std::to_string(platform::LeGetI32(v)); break;
    case 'D': text += DateToDmyText(platform::LeGetI32(v)); break;
    // Numbers as WRITE shows them: an IČO kept in a COMP field reads as its
    // digits, not as " 6.45810000000000E+0004".
    case 'O': text += FormatConstant(platform::DoubleFromBytes(v), TFloatKind::Dble); break;
    case 'P': text += std::to_string(platform::CompToInt64(v)); break;
    case 'R': text += FormatConstant(platform::Real48ToDouble(v), TFloatKind::Real); break;
    case 'S': text += FormatConstant(platform::SingleFromBytes(v), TFloatKind::Sgle); break;
    case 'X': text += FormatConstant(platform::ExtendedToLongDouble(v), TFloatKind::Extn); break;
    default: ProgramFault(986); break;
  }
}

// Appends one item of the description: its name and its value.
void AppendIdentItem(std::string& text, TTaskRec& task, uint16_t item) {
  const TTaskDescription& d = task.Descr;
  if (item < 1 || item > d.Count() || !d.Complete()) {
    ProgramFault(986);
    return;
  }
  AppendIdentValue(text, d.RecStr(item, itemoff::kName, 30), char(d.RecByte(item, itemoff::kType)),
                   d.RecByte(item, itemoff::kLength), d.Binding(item).Value);
}

// The parts of the task's identifier definition (field names joined by
// '+', a text of its own beginning with an apostrophe), as the parts of an
// identifier item of kind V are shown.
void AppendIdentDefinition(std::string& text, TTaskRec& task) {
  std::string name;
  int32_t offset = 0, index = 0;
  uint8_t decimals = 0, length = 0;
  char type = ' ';
  for (int i = 1; GetIdentPart(&task, i, name, offset, decimals, length, type, index) && ErrorText.empty(); ++i) {
    // Index 0 marks a text of its own: its leading apostrophe is dropped, and the closing one if
    // present, before both are put back around it.
    if (index == 0) {
      std::string lit = name.substr(1);
      if (!lit.empty() && lit.back() == '\'') lit.pop_back();
      text += "   '" + lit + "'";
      continue;
    }
    const int size = FieldSizeByType(type, length);
    // The field must lie wholly inside the record buffer: offset 10 with size 4 needs 14 bytes.
    // The sign is tested before the conversion to size_t, which would turn a negative offset into
    // a huge one. A field outside shows its name only.
    const bool inside = offset >= 0 && size > 0 && size_t(offset) + size_t(size) <= task.RecordBuffer.size();
    AppendIdentValue(text, name, type, length, inside ? task.RecordBuffer.data() + offset : nullptr);
  }
}

}  // namespace

// Appends to the caller's text, and the limit of 255 counts what was already there.
void BuildRecordIdentText(std::string& text) {
  TTaskRec* task = CurrentTask;
  if (!task) return;
  if (task->IdentItem == 0) {
    // A task names its identifier by its definition; an identifier item
    // comes first where there is one.
    AppendIdentDefinition(text, *task);
    if (text.size() > 255) text.resize(255);
    return;
  }
  const TTaskDescription& d = task->Descr;
  const uint16_t item = task->IdentItem;
  if (item > d.Count()) {
    ProgramFault(986);
    return;
  }
  const char kind = d.Item(item).Kind;
  if (kind == 'V') {
    for (int j = 1; j <= itemoff::kVParts; ++j) {
      const uint16_t part = d.RecWord(item, itemoff::VPart(j) + itemoff::kVPartItem);
      const std::string lit = d.RecStr(item, itemoff::VPart(j) + itemoff::kVPartText, 20);
      // The first part with neither an item number nor a text ends the list, so parts after a gap
      // are not shown.
      if (part == 0 && lit.empty()) break;
      if (part != 0) AppendIdentItem(text, *task, part);
      else text += "   '" + lit + "'";
      // ErrorText is not cleared here, so an error from before the call also ends the list after
      // its first part.
      if (!ErrorText.empty()) return;
    }
  } else {
    AppendIdentItem(text, *task, item);
  }
  if (text.size() > 255) text.resize(255);
}

void PollAbortRequest(TTaskProgram& program) {
  if (program.AbortFlag) {
    bool cancelled = false;
    // A refused abort clears the flag so that the run goes on; a confirmed one leaves it set for
    // the statement loop to see. The protocol is flushed either way.
    if (!AskAbort(program.Unattended != 0, cancelled)) program.AbortFlag = 0;
  }
  if (program.Protocol) FlushProtokolPaged(*program.Protocol);
}

}  // namespace qvo
