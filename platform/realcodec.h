// Exact codecs of the old floating-point and fixed-point formats that stored
// files hold, as little-endian byte arrays: the 6-byte real, the 80-bit
// extended, Comp (a 64-bit integer), and the IEEE Single and Double.
// Every input gives a defined result; none of them is undefined behaviour.
#pragma once
#include <cstdint>

namespace qvo::platform {

// 6-byte real: byte 0 the exponent (bias 129, 0 means zero), bytes 1..5 a
// 39-bit fraction below a hidden leading 1, the sign in bit 7 of byte 5.
// Range about 2.9e-39 .. 1.7e38, 11-12 significant digits.
constexpr int kReal48Size = 6;

// Exact (every 6-byte real is a double). An exponent byte 0 gives 0.0
// whatever the other bytes hold.
double Real48ToDouble(const uint8_t bytes[6]);

// Rounds to the nearest 6-byte real (ties to even). Magnitudes below the
// smallest 6-byte real become zero (true). NaN, infinity and magnitudes above
// the largest 6-byte real give six zero bytes and false.
bool DoubleToReal48(double value, uint8_t bytes[6]);

// 80-bit extended: bytes 0..7 the 64-bit significand with its explicit
// integer bit, bytes 8..9 the 15-bit exponent (bias 16383) and the sign.
constexpr int kExtendedSize = 10;

// Exact where long double is the x87 extended format (x86-64). Infinities
// and NaNs decode as such; an encoding the processor calls invalid (a
// non-zero exponent with the integer bit clear) decodes as a quiet NaN.
long double ExtendedToLongDouble(const uint8_t bytes[10]);
// Rounded to nearest; beyond the range of double gives an infinity of the
// same sign, below it a zero.
double ExtendedToDouble(const uint8_t bytes[10]);
// Exact for every long double of the x87 format; a NaN is written as the
// processor's default quiet NaN.
void LongDoubleToExtended(long double value, uint8_t bytes[10]);
// Always exact.
void DoubleToExtended(double value, uint8_t bytes[10]);

// Comp: a signed 64-bit integer in 8 bytes. The value 0x8000000000000000 is
// its NaN (the processor's integer indefinite).
constexpr int kCompSize = 8;
constexpr int64_t kCompNaN = INT64_MIN;

int64_t CompToInt64(const uint8_t bytes[8]);
void Int64ToComp(int64_t value, uint8_t bytes[8]);
// The NaN of Comp gives a quiet NaN; other values rounded to nearest double.
double CompToDouble(const uint8_t bytes[8]);
// Rounds to the nearest integer (ties to even, as the processor stores).
// NaN, infinity and values outside the range of Comp store kCompNaN and
// give false.
bool DoubleToComp(double value, uint8_t bytes[8]);

// IEEE Single and Double, little-endian.
float SingleFromBytes(const uint8_t bytes[4]);
void SingleToBytes(float value, uint8_t bytes[4]);
double DoubleFromBytes(const uint8_t bytes[8]);
void DoubleToBytes(double value, uint8_t bytes[8]);

}  // namespace qvo::platform
