/*
 * Checks the conversions between native numbers and their stored bytes: the 6-byte real, the
 * 10-byte extended, the 8-byte comp, and little-endian single and double. Fixed bytes pin down
 * each layout, Python scripts using exact fractions give independent expected bytes for many
 * values, and random encodings are decoded and encoded again. Values go to Python as hexadecimal
 * floats, which lose no bits, and bytes are compared as hex text in memory order.
 */
#include "platform/realcodec.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/hex.h"
#include "testkit/process.h"

using namespace qvo::platform;

namespace {

using qvo::testkit::HexOf;

std::string HexFloat(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// The result of DoubleToReal48 is dropped, so a value out of range reads as zeros here, just like
// 0.0. Tests that need the difference call the function themselves.
std::string R48(double v) {
  uint8_t b[6];
  DoubleToReal48(v, b);
  return HexOf(b, 6);
}

std::string Ext(double v) {
  uint8_t b[10];
  DoubleToExtended(v, b);
  return HexOf(b, 10);
}

// The lines that a Python script prints for Values, which it reads from its
// standard input in hexadecimal float notation; nothing when it fails.
std::vector<std::string> PythonLinesFor(const char* script, const std::vector<double>& values) {
  std::string input;
  for (double v : values) input += HexFloat(v) + "\n";
  std::string out;
  // A failed script gives an empty list, which the callers catch by comparing sizes before they
  // index it.
  if (qvo::testkit::RunPython(script, {}, &out, input) != 0) return {};
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(Real48, KnownBytes) {
  const uint8_t minusPi[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0xC9};
  // Between 2 and 4 the 39 fraction bits are 2^-38 apart, about 3.6e-12, so the stored value
  // differs slightly from the double and only a near match can hold.
  EXPECT_NEAR(Real48ToDouble(minusPi), -M_PI, 1e-11);
  EXPECT_EQ(R48(-M_PI), "8221a2da0fc9");
  EXPECT_EQ(R48(1.0), "810000000000");
  EXPECT_EQ(R48(-1.0), "810000000080");
  EXPECT_EQ(R48(0.5), "800000000000");
  // 10 is 1.25 * 2^3: the first byte is 3 + 129 = 0x84, and the fraction 0.25 is bit 5 of the last
  // byte, 0x20. The top bit of that byte is the sign, as -1.0 shows.
  EXPECT_EQ(R48(10.0), "840000000020");
  EXPECT_EQ(R48(0.0), "000000000000");
  EXPECT_EQ(R48(-0.0), "000000000000");
  // A zero exponent byte means zero, whatever the other five bytes hold.
  const uint8_t junkZero[6] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(Real48ToDouble(junkZero), 0.0);
}

// The expected bytes come from exact rational arithmetic in Python, rounded
// half to even.
TEST(Real48, AgreesWithExactRationalRounding) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(1234);
  std::vector<double> values = {0.1, -0.1, 1.0 / 3, 2.0 / 3, 123456.789, -9.87654321e-20,
                                1e30, 1.7e38, 3e-39, 1e-38, 0.3, 1e10 + 0.5};
  // With a factor between 1 and 2 these stay well inside the exponents -128 to 126 that the format
  // holds; the fixed values above go near both ends.
  std::uniform_real_distribution<double> exp(-120, 120);
  std::uniform_int_distribution<int> sign(0, 1);
  for (int i = 0; i < 300; ++i)
    values.push_back((sign(rng) ? -1 : 1) * std::pow(2.0, exp(rng)) * (1 + double(rng() % 1000003) / 1000003));
  // Ties: 40 significant bits followed by exactly one half.
  values.push_back(std::ldexp(double((uint64_t(1) << 39) | 1), -39) + std::ldexp(1.0, -40));
  // In units of the last bit the first tie is 2^39 + 1.5 and this one 2^39 + 2.5. Half to even
  // takes both to 2^39 + 2, while rounding halves up would give 3 here.
  values.push_back(std::ldexp(double((uint64_t(1) << 39) | 2), -39) + std::ldexp(1.0, -40));
  // The bit lengths give k to within one, and the two corrections make 2^k <= f < 2^(k+1). For 10
  // that is 4 - 1 = 3. Python's round on a Fraction is half to even; if it carries to 2^40, the
  // significand is halved and k goes up by one.
  const char* script = R"PY(
import sys
from fractions import Fraction
for line in sys.stdin.read().split():
    x = float.fromhex(line)
    f = Fraction(abs(x))
    if f == 0:
        print("000000000000"); continue
    k = f.numerator.bit_length() - f.denominator.bit_length()
    if Fraction(2) ** k > f: k -= 1
    if Fraction(2) ** (k + 1) <= f: k += 1
    m = round(f / Fraction(2) ** k * 2 ** 39)
    if m == 2 ** 40:
        m //= 2; k += 1
    e = k + 129
    if e < 1 or e > 255:
        print("000000000000"); continue
    frac = m - 2 ** 39
    b = bytes([e]) + (frac | ((1 << 39) if x < 0 else 0)).to_bytes(5, "little")
    print(b.hex())
)PY";
  const std::vector<std::string> lines = PythonLinesFor(script, values);
  ASSERT_EQ(lines.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(R48(values[i]), lines[i]) << HexFloat(values[i]);
}

TEST(Real48, RoundTripOfEveryEncodingKind) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 20000; ++i) {
    uint8_t b[6], back[6];
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
    // With exponent 0 the value is zero and would come back as six zero bytes, not as the random
    // ones. Any other encoding has 40 significant bits, which a double holds exactly.
    if (b[0] == 0) b[0] = 1;
    ASSERT_TRUE(DoubleToReal48(Real48ToDouble(b), back));
    ASSERT_EQ(HexOf(back, 6), HexOf(b, 6));
  }
  const uint8_t maxReal[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  const uint8_t minReal[6] = {0x01, 0, 0, 0, 0, 0};
  // The largest exponent is 255 - 129 = 126. The tolerance covers the constant, which has only
  // eleven digits.
  EXPECT_NEAR(Real48ToDouble(maxReal), 1.7014118346e38, 1e28);
  EXPECT_EQ(Real48ToDouble(minReal), std::ldexp(1.0, -128));
}

TEST(Real48, OutOfRangeGivesNeutralResult) {
  uint8_t b[6];
  // 2^127 would need the exponent byte 127 + 129 = 256, one more than fits.
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), 1e39, -1e300,
                   std::ldexp(1.0, 127)}) {
    // The filler shows that all six bytes are written even when the conversion fails.
    std::memset(b, 0xAB, 6);
    EXPECT_FALSE(DoubleToReal48(v, b)) << v;
    EXPECT_EQ(HexOf(b, 6), "000000000000");
  }
  // Just below 2^127 it rounds up out of range.
  EXPECT_FALSE(DoubleToReal48(std::nextafter(std::ldexp(1.0, 127), 0.0), b));
  // Too small for a 6-byte real: zero, which is a value.
  for (double v : {1e-40, -1e-300, std::numeric_limits<double>::denorm_min(), DBL_MIN}) {
    // The bytes are the same zeros as for overflow; only the true result tells the two apart.
    std::memset(b, 0xAB, 6);
    EXPECT_TRUE(DoubleToReal48(v, b)) << v;
    EXPECT_EQ(HexOf(b, 6), "000000000000");
  }
}

TEST(Extended, KnownBytes) {
  EXPECT_EQ(Ext(1.0), "0000000000000080ff3f");
  // The top significand bit is stored, hence the 80. The exponent is 16383 + 1 = 0x4000, and the
  // sign makes it 0xC000, low byte first.
  EXPECT_EQ(Ext(-2.0), "000000000000008000c0");
  EXPECT_EQ(Ext(0.0), "00000000000000000000");
  // Unlike the 6-byte real, this format keeps the sign of zero.
  EXPECT_EQ(Ext(-0.0), "00000000000000000080");
  EXPECT_EQ(Ext(std::numeric_limits<double>::infinity()), "0000000000000080ff7f");
  EXPECT_EQ(Ext(M_PI), "00c06821a2da0fc90040");
  // Pi to the full 64 bits of the extended format.
  const uint8_t pi[10] = {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40};
  if (LDBL_MANT_DIG == 64) {
    EXPECT_EQ(ExtendedToLongDouble(pi), 0xc.90fdaa22168c235p-2L);
  }
  // A double drops the low 11 of the 64 bits. Here they are 0x235, less than the half 0x400, so
  // the value rounds down to M_PI.
  EXPECT_EQ(ExtendedToDouble(pi), M_PI);
  uint8_t back[10];
  LongDoubleToExtended(ExtendedToLongDouble(pi), back);
  if (LDBL_MANT_DIG == 64) {
    EXPECT_EQ(HexOf(back, 10), HexOf(pi, 10));
  }
}

TEST(Extended, AgreesWithExactRationalValues) {
  std::mt19937_64 rng(7);
  std::vector<double> values = {0.1, -1e-310, std::numeric_limits<double>::denorm_min(), DBL_MAX,
                                -DBL_MIN, 12345.678};
  for (int i = 0; i < 300; ++i) {
    double v;
    uint64_t bits = rng();
    std::memcpy(&v, &bits, 8);
    // Infinities and NaNs are left out because Python's Fraction cannot hold them and the script
    // would fail.
    if (std::isfinite(v)) values.push_back(v);
  }
  // No rounding is needed, as the assert confirms: 53 bits fit into 64, and the smallest double,
  // 2^-1074, is a normal number here with exponent 16383 - 1074 = 15309. The sign is read from the
  // text because -0.0 does not compare below zero.
  const char* script = R"PY(
import sys
from fractions import Fraction
for line in sys.stdin.read().split():
    x = float.fromhex(line)
    neg = line.startswith("-")
    f = Fraction(abs(x))
    if f == 0:
        print((0).to_bytes(8, "little").hex() + (0x8000 if neg else 0).to_bytes(2, "little").hex()); continue
    k = f.numerator.bit_length() - f.denominator.bit_length()
    if Fraction(2) ** k > f: k -= 1
    if Fraction(2) ** (k + 1) <= f: k += 1
    sig = f / Fraction(2) ** k * 2 ** 63
    assert sig.denominator == 1
    se = (k + 16383) | (0x8000 if neg else 0)
    print(int(sig).to_bytes(8, "little").hex() + se.to_bytes(2, "little").hex())
)PY";
  const std::vector<std::string> lines = PythonLinesFor(script, values);
  ASSERT_EQ(lines.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    const std::string& line = lines[i];
    EXPECT_EQ(Ext(v), line) << HexFloat(v);
    uint8_t b[10];
    DoubleToExtended(v, b);
    EXPECT_EQ(ExtendedToDouble(b), v) << HexFloat(v);
    uint8_t b2[10];
    LongDoubleToExtended(static_cast<long double>(v), b2);
    EXPECT_EQ(HexOf(b2, 10), line) << HexFloat(v);
  }
}

TEST(Extended, RoundTripOfRandomEncodings) {
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the extended format here";
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    uint8_t b[10], back[10];
    uint64_t sig = rng();
    uint16_t se = static_cast<uint16_t>(rng());
    // An exponent of all ones marks infinities and NaNs, which need not return the same bytes;
    // flipping the low bit makes it 0x7FFE.
    if ((se & 0x7FFF) == 0x7FFF) se ^= 1;
    // The stored top bit must agree with the exponent. A nonzero exponent without it is invalid
    // and reads as NaN, and exponent 0 with it has the same value as exponent 1, so its bytes
    // would not be unique.
    if ((se & 0x7FFF) != 0) sig |= uint64_t(1) << 63;   // normal
    else sig &= ~(uint64_t(1) << 63);                   // denormal
    for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(sig >> (8 * k));
    b[8] = static_cast<uint8_t>(se);
    b[9] = static_cast<uint8_t>(se >> 8);
    LongDoubleToExtended(ExtendedToLongDouble(b), back);
    ASSERT_EQ(HexOf(back, 10), HexOf(b, 10));
  }
  const uint8_t tiniest[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ExtendedToLongDouble(tiniest), std::numeric_limits<long double>::denorm_min());
}

TEST(Extended, InfinitiesNaNsAndInvalidEncodings) {
  auto make = [](uint64_t sig, uint16_t se) {
    std::vector<uint8_t> b(10);
    for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(sig >> (8 * k));
    b[8] = static_cast<uint8_t>(se);
    b[9] = static_cast<uint8_t>(se >> 8);
    return b;
  };
  const uint64_t ib = uint64_t(1) << 63;
  EXPECT_EQ(ExtendedToLongDouble(make(ib, 0xFFFF).data()), -std::numeric_limits<long double>::infinity());
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(make(ib | 1, 0x7FFF).data())));  // NaN
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(make(0, 0x7FFF).data())));       // pseudo-infinity
  EXPECT_TRUE(std::isnan(ExtendedToLongDouble(make(12345, 0x3FFF).data())));   // unnormal
  EXPECT_TRUE(std::isnan(ExtendedToDouble(make(12345, 0x3FFF).data())));
  // Beyond double: an infinity; below it: zero.
  EXPECT_EQ(ExtendedToDouble(make(ib, 0x3FFF + 2000).data()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ExtendedToDouble(make(ib, 0x8000 | (0x3FFF + 1024)).data()), -std::numeric_limits<double>::infinity());
  // All 64 bits set round up to 2^1024, past the largest double. With the low 11 bits cleared, as
  // on the next line, exactly DBL_MAX remains.
  EXPECT_EQ(ExtendedToDouble(make(~uint64_t(0), 0x3FFF + 1023).data()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ExtendedToDouble(make(~uint64_t(0) << 11, 0x3FFF + 1023).data()), DBL_MAX);
  EXPECT_EQ(ExtendedToDouble(make(ib, 0x3FFF - 2000).data()), 0.0);
  uint8_t nan[10];
  LongDoubleToExtended(std::numeric_limits<long double>::quiet_NaN(), nan);
  // The NaN is stored in one fixed form with the sign bit set, though the value passed in is the
  // plain quiet NaN.
  EXPECT_EQ(HexOf(nan, 10), "00000000000000c0ffff");
}

TEST(Comp, ValuesNaNAndRounding) {
  uint8_t b[8];
  Int64ToComp(1234567890123LL, b);
  EXPECT_EQ(HexOf(b, 8), "cb04fb711f010000");
  EXPECT_EQ(CompToInt64(b), 1234567890123LL);
  Int64ToComp(-1, b);
  EXPECT_EQ(HexOf(b, 8), "ffffffffffffffff");
  EXPECT_EQ(CompToDouble(b), -1.0);
  // The smallest 64-bit integer is reserved as the NaN of this format, so it is no ordinary value
  // when read as a double.
  Int64ToComp(kCompNaN, b);
  EXPECT_EQ(HexOf(b, 8), "0000000000000080");
  EXPECT_TRUE(std::isnan(CompToDouble(b)));

  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The double just below 0.5 must
  // give 0, where adding 0.5 and cutting off could give 1. -2^63 would fit an int64 but is the NaN
  // pattern, so it is refused like 2^63.
  struct Case {
    double v;
    bool ok;
    int64_t r;
  } cases[] = {
      {2.5, true, 2},     {3.5, true, 4},      {-2.5, true, -2},     {-3.5, true, -4},
      {0.49999999999999994, true, 0},          {-0.5, true, 0},      {1e15 + 0.5, true, 1000000000000000},
      {9007199254740993.0, true, 9007199254740992LL},  {9.2233720368547748e18, true, 9223372036854774784LL},
      {9223372036854775808.0, false, kCompNaN}, {-9223372036854775808.0, false, kCompNaN},
      {1e300, false, kCompNaN}, {std::numeric_limits<double>::quiet_NaN(), false, kCompNaN},
      {-std::numeric_limits<double>::infinity(), false, kCompNaN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleToComp(c.v, b), c.ok) << HexFloat(c.v);
    // Checked for refused values too: the buffer then holds kCompNaN, not the bytes of the case
    // before.
    EXPECT_EQ(CompToInt64(b), c.r) << HexFloat(c.v);
  }
}

TEST(SingleDouble, LittleEndianBytes) {
  uint8_t b[8];
  SingleToBytes(1.0f, b);
  // A single fills four bytes; the buffer has eight for the double below.
  EXPECT_EQ(HexOf(b, 4), "0000803f");
  EXPECT_EQ(SingleFromBytes(b), 1.0f);
  DoubleToBytes(-2.0, b);
  EXPECT_EQ(HexOf(b, 8), "00000000000000c0");
  EXPECT_EQ(DoubleFromBytes(b), -2.0);
}
