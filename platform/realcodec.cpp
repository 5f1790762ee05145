/*
 * Converts between floating-point values and stored bytes by splitting a number into sign,
 * exponent and significand and scaling or shifting these to the other format's widths. The
 * extended writers all end in PutExtended, while ExtendedToDouble first decodes to long double and
 * then narrows. Byte order is left to the little-endian helpers, except for the 6-byte real, whose
 * bytes are put together here. The functions share no state; those that can fail fill the output
 * bytes before they return false.
 */
#include "platform/realcodec.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/lebytes.h"

namespace qvo::platform {
namespace {

// Takes the exponent already biased and the significand with its integer bit in place. The mask
// keeps the exponent out of bit 15, which holds the sign.
void PutExtended(bool negative, uint16_t exponent, uint64_t significand, uint8_t* b) {
  LePutU64(b, significand);
  const uint16_t se = static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent & 0x7FFF));
  LePutU16(b + 8, se);
}

constexpr uint64_t kExtIntegerBit = 0x8000000000000000ULL;
constexpr uint64_t kExtQuietBit = 0x4000000000000000ULL;
constexpr int kExtBias = 16383;

}  // namespace

// ---- 6-byte real -----------------------------------------------------------

double Real48ToDouble(const uint8_t b[6]) {
  const int e = b[0];
  if (e == 0) return 0.0;
  const uint64_t fraction = uint64_t(b[1]) | uint64_t(b[2]) << 8 | uint64_t(b[3]) << 16 |
                            uint64_t(b[4]) << 24 | uint64_t(b[5] & 0x7F) << 32;
  // The hidden 1 is put back as bit 39, so the scale takes off another 39. Exponent byte 129 with
  // a zero fraction gives 2^39 * 2^-39 = 1.0.
  const double magnitude = std::ldexp(double((uint64_t(1) << 39) | fraction), e - 129 - 39);
  return (b[5] & 0x80) ? -magnitude : magnitude;
}

bool DoubleToReal48(double value, uint8_t b[6]) {
  // Cleared first, so that each early return below leaves six zero bytes.
  std::memset(b, 0, 6);
  if (!std::isfinite(value)) return false;
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const bool negative = bits >> 63;
  const int exp = int(bits >> 52 & 0x7FF);
  if (exp == 0) return true;  // zero or far below the smallest 6-byte real
  uint64_t sig = (uint64_t(1) << 52) | (bits & ((uint64_t(1) << 52) - 1));
  // 53 significant bits to 40, ties to even.
  uint64_t q = sig >> 13;
  // The 13 bits dropped, of which 0x1000 is exactly half; on a tie an odd q goes up to the even
  // neighbour.
  const uint64_t rest = sig & 0x1FFF;
  if (rest > 0x1000 || (rest == 0x1000 && (q & 1))) ++q;
  // Changes the bias from 1023 to 129: 1.0 has exp 1023 and gets exponent byte 129.
  int e = exp - 1023 + 129;
  // Rounding up 40 one bits carries into bit 40. The carry must be settled before the range
  // checks, since it can lift e from 255 to 256, which no longer fits the byte.
  if (q == uint64_t(1) << 40) {
    q >>= 1;
    ++e;
  }
  if (e > 255) return false;
  if (e < 1) return true;  // underflow: zero
  const uint64_t fraction = q & ((uint64_t(1) << 39) - 1);
  b[0] = static_cast<uint8_t>(e);
  b[1] = static_cast<uint8_t>(fraction);
  b[2] = static_cast<uint8_t>(fraction >> 8);
  b[3] = static_cast<uint8_t>(fraction >> 16);
  b[4] = static_cast<uint8_t>(fraction >> 24);
  b[5] = static_cast<uint8_t>((fraction >> 32 & 0x7F) | (negative ? 0x80 : 0));
  return true;
}

// ---- 80-bit extended -------------------------------------------------------

long double ExtendedToLongDouble(const uint8_t b[10]) {
  const uint64_t sig = LeGetU64(b);
  const uint16_t se = LeGetU16(b + 8);
  const bool negative = se & 0x8000;
  const int exp = se & 0x7FFF;
  long double magnitude;
  if (exp == 0x7FFF) {
    // Under the top exponent only a bare integer bit means infinity; any other significand, zero
    // included, is read as a NaN.
    if (sig == kExtIntegerBit)
      magnitude = std::numeric_limits<long double>::infinity();
    else
      return std::numeric_limits<long double>::quiet_NaN();
  } else if (exp == 0) {
    // Denormals (and pseudo-denormals) use the exponent of the smallest normal.
    magnitude = std::ldexp(static_cast<long double>(sig), 1 - kExtBias - 63);
  } else {
    if (!(sig & kExtIntegerBit)) return std::numeric_limits<long double>::quiet_NaN();
    magnitude = std::ldexp(static_cast<long double>(sig), exp - kExtBias - 63);
  }
  return negative ? -magnitude : magnitude;
}

double ExtendedToDouble(const uint8_t b[10]) {
  const long double v = ExtendedToLongDouble(b);
  // A NaN fails every comparison, so it has to leave before the range test.
  if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
  // At or above the midpoint between the largest double and 2^1024 the
  // nearest double is infinity; say so rather than rely on the conversion.
  const long double limit = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);
  if (std::fabs(v) >= limit)
    return std::signbit(v) ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
  return static_cast<double>(v);
}

void LongDoubleToExtended(long double value, uint8_t b[10]) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    // The sign and payload of the given NaN are dropped; the sign bit is set in each case.
    PutExtended(true, 0x7FFF, kExtIntegerBit | kExtQuietBit, b);
    return;
  }
  if (std::isinf(value)) {
    PutExtended(negative, 0x7FFF, kExtIntegerBit, b);
    return;
  }
  if (value == 0) {
    PutExtended(negative, 0, 0, b);
    return;
  }
  int e = 0;
  const long double m = std::frexp(std::fabs(value), &e);  // 0.5 <= m < 1
  // frexp keeps m below 1, so the true exponent is e - 1. For 1.0, m is 0.5 and e is 1: biased
  // becomes 16383 and the significand 0.5 * 2^64, the integer bit alone.
  const int biased = e - 1 + kExtBias;
  if (biased >= 0x7FFF) {  // only where long double is wider than extended
    PutExtended(negative, 0x7FFF, kExtIntegerBit, b);
    return;
  }
  if (biased >= 1) {
    PutExtended(negative, static_cast<uint16_t>(biased), static_cast<uint64_t>(std::ldexp(m, 64)), b);
    return;
  }
  // With biased at 0 the shift is 63, which keeps the significand below 2^63 and its integer bit
  // clear; each step further down loses one more bit.
  const int shift = biased + 63;  // denormal: the significand without its integer bit
  const uint64_t sig = shift < 0 ? 0 : static_cast<uint64_t>(std::ldexp(m, shift));
  PutExtended(negative, 0, sig, b);
}

void DoubleToExtended(double value, uint8_t b[10]) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const bool negative = bits >> 63;
  const int exp = int(bits >> 52 & 0x7FF);
  const uint64_t mant = bits & ((uint64_t(1) << 52) - 1);
  if (exp == 0x7FF) {
    // A NaN's payload moves up 11 bits and the quiet bit is set, so a signalling NaN comes out
    // quiet.
    if (mant == 0)
      PutExtended(negative, 0x7FFF, kExtIntegerBit, b);
    else
      PutExtended(negative, 0x7FFF, kExtIntegerBit | kExtQuietBit | mant << 11, b);
    return;
  }
  if (exp == 0) {
    if (mant == 0) {
      PutExtended(negative, 0, 0, b);
      return;
    }
    // A denormal double is a normal extended.
    const int top = 63 - std::countl_zero(mant);  // 0..51
    // Moves the highest set bit up to bit 63 and lowers the exponent to match. The smallest
    // denormal, mant 1, has top 0: exponent 15309 and significand 2^63.
    PutExtended(negative, static_cast<uint16_t>(top - 1074 + kExtBias), mant << (63 - top), b);
    return;
  }
  // The shift by 11 brings the 52-bit fraction up to bit 62, right below the integer bit that a
  // double only implies.
  PutExtended(negative, static_cast<uint16_t>(exp - 1023 + kExtBias), kExtIntegerBit | mant << 11, b);
}

// ---- Comp ------------------------------------------------------------------

int64_t CompToInt64(const uint8_t b[8]) { return static_cast<int64_t>(LeGetU64(b)); }

void Int64ToComp(int64_t value, uint8_t b[8]) { LePutU64(b, static_cast<uint64_t>(value)); }

double CompToDouble(const uint8_t b[8]) {
  const int64_t v = CompToInt64(b);
  if (v == kCompNaN) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(v);
}

bool DoubleToComp(double value, uint8_t b[8]) {
  // Stored first, so that each failing return leaves the NaN behind.
  Int64ToComp(kCompNaN, b);
  if (!std::isfinite(value)) return false;
  double f = std::floor(value);
  // Below 2^52 the midpoint f + 0.5 is exact; above, every double is whole.
  if (std::fabs(value) < 4503599627370496.0) {
    // 2.5 has the even floor 2 and stays there, 3.5 goes from 3 to 4, and -2.5 goes from its floor
    // -3 up to -2.
    const double half = f + 0.5;
    if (value > half || (value == half && std::fmod(f, 2.0) != 0)) f += 1;
  }
  constexpr double kTwo63 = 9223372036854775808.0;
  // Must come before the cast, which is undefined for a double outside the range of int64_t.
  if (f >= kTwo63 || f < -kTwo63) return false;
  const int64_t i = static_cast<int64_t>(f);
  if (i == kCompNaN) return false;  // -2^63 cannot be told from the NaN
  Int64ToComp(i, b);
  return true;
}

// ---- Single and Double -----------------------------------------------------

float SingleFromBytes(const uint8_t b[4]) { return std::bit_cast<float>(LeGetU32(b)); }
void SingleToBytes(float value, uint8_t b[4]) { LePutU32(b, std::bit_cast<uint32_t>(value)); }
double DoubleFromBytes(const uint8_t b[8]) { return std::bit_cast<double>(LeGetU64(b)); }
void DoubleToBytes(double value, uint8_t b[8]) { LePutU64(b, std::bit_cast<uint64_t>(value)); }

}  // namespace qvo::platform
