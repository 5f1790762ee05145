/*
 * Pins the byte patterns that stand for a value not found in each field type. The shared constants
 * are compared first; then the writer and the recogniser are checked against each other and
 * against decoded numbers, and last for refusing unfit type and size pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/notfound.h"

namespace qvo {
namespace {

TEST(NotFoundMarkers, RealIsMinusPiInSixBytes) {
  // Byte 0 is the exponent biased by 129, so 0x82 means 2^1; the top bit of 0xC9 is the sign,
  // giving -1.5708 * 2.
  const uint8_t expect[6] = {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0xC9};
  EXPECT_EQ(0, std::memcmp(NotFoundReal, expect, 6));
  EXPECT_NEAR(platform::Real48ToDouble(NotFoundReal), -3.14159265358830, 1e-13);
  // The nearest 6-byte real to -pi is the marker itself.
  uint8_t r[6];
  ASSERT_TRUE(platform::DoubleToReal48(-M_PI, r));
  EXPECT_EQ(0, std::memcmp(r, expect, 6));
}

TEST(NotFoundMarkers, TextIsQuestionMarkAndBlanks) {
  ASSERT_EQ(255u, NotFoundText.size());
  EXPECT_EQ('?', NotFoundText[0]);
  EXPECT_EQ(std::string(254, ' '), NotFoundText.substr(1));
}

TEST(NotFoundMarkers, WrittenFormsRoundTripPerType) {
  struct Case { char type; size_t size; };
  for (Case c : {Case{'B', 1}, {'C', 1}, {'C', 7}, {'C', 255}, {'D', 4}, {'I', 4}, {'S', 4}, {'O', 8},
                 {'P', 8}, {'R', 6}, {'X', 10}}) {
    SCOPED_TRACE(std::string(1, c.type) + std::to_string(c.size));
    std::vector<uint8_t> v(c.size, 0);
    ASSERT_TRUE(WriteNotFoundMarker(c.type, v.data(), v.size()));
    EXPECT_TRUE(IsNotFoundMarker(c.type, v.data(), v.size()));
    // A single flipped bit, '?' to '>' in text, must already spoil the match.
    v[0] ^= 1;
    EXPECT_FALSE(IsNotFoundMarker(c.type, v.data(), v.size()));
  }
  uint8_t b[10];
  ASSERT_TRUE(WriteNotFoundMarker('I', b, 4));
  // One above the smallest 32-bit integer, not the smallest itself.
  EXPECT_EQ(-2147483647, platform::LeGetI32(b));
  ASSERT_TRUE(WriteNotFoundMarker('D', b, 4));
  EXPECT_EQ(-1, platform::LeGetI32(b));
  ASSERT_TRUE(WriteNotFoundMarker('P', b, 8));
  EXPECT_EQ(-9200000000000000000LL, platform::CompToInt64(b));
  ASSERT_TRUE(WriteNotFoundMarker('O', b, 8));
  EXPECT_EQ(-M_PI, platform::DoubleFromBytes(b));
  ASSERT_TRUE(WriteNotFoundMarker('S', b, 4));
  EXPECT_EQ(float(-M_PI), platform::SingleFromBytes(b));
  ASSERT_TRUE(WriteNotFoundMarker('X', b, 10));
  EXPECT_NEAR(double(platform::ExtendedToLongDouble(b)), -M_PI, 1e-15);
  // The mask drops the sign bit; 0x4000 less the bias 16383 is 1, again 2^1.
  EXPECT_EQ(0x40, b[9] & 0x7F);  // exponent 0x4000
  EXPECT_EQ(0xC9, b[7]);         // pi's significand C90FDAA2 2168C235
}

// A known letter is not enough: R takes 6 bytes, so 4 are refused, and C needs at least one.
TEST(NotFoundMarkers, RefusesUnknownLettersAndWrongSizes) {
  uint8_t b[16] = {};
  EXPECT_FALSE(WriteNotFoundMarker('Z', b, 4));
  EXPECT_FALSE(WriteNotFoundMarker('I', b, 6));
  EXPECT_FALSE(WriteNotFoundMarker('C', b, 0));
  EXPECT_FALSE(IsNotFoundMarker('Z', b, 4));
  EXPECT_FALSE(IsNotFoundMarker('R', b, 4));
}

}  // namespace
}  // namespace qvo
