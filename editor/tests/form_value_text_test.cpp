// Record values as the form shows them, by type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "editor/fieldtext.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo {
namespace {

// Checks the text FormValueText gives for a field's raw bytes, type letter, length, decimals and
// date picture. Small builders encode a C++ value through the platform codecs into a zero-filled
// 16-byte buffer, which the tests hand over as the field. Besides one table over the types, the
// tests cover dates with and without a picture, numbers longer than their field, and the code
// EditorTypeCode gives each letter.
struct Bytes {
  uint8_t b[16] = {};
};

Bytes Text(const char* s) {
  Bytes v;
  // The terminator is not copied, so s may hold at most 16 characters; Text("") leaves byte 0
  // zero, the cleared B case.
  std::memcpy(v.b, s, std::strlen(s));
  return v;
}
Bytes I32(int32_t x) {
  Bytes v;
  platform::LePutU32(v.b, uint32_t(x));
  return v;
}
Bytes Dbl(double x) {
  Bytes v;
  platform::DoubleToBytes(x, v.b);
  return v;
}
Bytes Sgl(float x) {
  Bytes v;
  platform::SingleToBytes(x, v.b);
  return v;
}
Bytes R48(double x) {
  Bytes v;
  platform::DoubleToReal48(x, v.b);
  return v;
}
Bytes Ext(long double x) {
  Bytes v;
  platform::LongDoubleToExtended(x, v.b);
  return v;
}
Bytes Cmp(int64_t x) {
  Bytes v;
  platform::Int64ToComp(x, v.b);
  return v;
}

// 0.125, -2.5 and 2.25 are exact in binary, hence true ties: rounding half to even would give
// 0.12, -2 and 2.2.
TEST(FormValueText, EachTypeAsTheFormShowsIt) {
  struct Case {
    const char* what;
    Bytes value;
    char type;
    int length, decimals;
    std::string text;
  } cases[] = {
      {"B blank", Text(" "), 'B', 1, 0, ""},
      {"B x", Text("x"), 'B', 1, 0, "x"},
      {"B other", Text("y"), 'B', 1, 0, "x"},
      {"B cleared (byte 0)", Text(""), 'B', 1, 0, ""},
      {"C whole length", Text("Ab c  "), 'C', 6, 0, "Ab c  "},
      {"D", I32(0), 'D', 10, 0, "01.01.1600"},
      {"I", I32(-42), 'I', 8, 0, "-42"},
      {"I smallest", I32(INT32_MIN), 'I', 4, 0, "-2147483648"},
      {"O", Dbl(12.5), 'O', 9, 2, "    12.50"},
      {"O tie away from zero", Dbl(0.125), 'O', 6, 2, "  0.13"},
      {"O negative tie", Dbl(-2.5), 'O', 4, 0, "  -3"},
      {"O longer than the field", Dbl(123456.75), 'O', 4, 1, "123456.8"},
      {"O NaN", Dbl(std::numeric_limits<double>::quiet_NaN()), 'O', 5, 2, "  Nan"},
      {"O infinity", Dbl(-std::numeric_limits<double>::infinity()), 'O', 5, 2, " -Inf"},
      {"P", Cmp(1234567890123LL), 'P', 15, 0, "  1234567890123"},
      {"P with decimals", Cmp(-7), 'P', 6, 2, " -7.00"},
      {"R", R48(-3.14159), 'R', 8, 2, "   -3.14"},
      {"S", Sgl(2.25f), 'S', 5, 1, "  2.3"},
      {"X", Ext(1.0005L), 'X', 8, 3, "   1.001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormValueText(c.value.b, c.type, c.length, c.decimals, ""), c.text) << c.what;
}

TEST(FormValueText, DatesFollowTheFieldsPicture) {
  // 1 January 2000 is day 146097 after 1 January 1600.
  // The picture's separators are the date separator of the common services.
  EXPECT_EQ(FormValueText(I32(146097).b, 'D', 8, 0, "yyyy/mm/dd"), "2000.01.01");
  // Without a picture the date takes ten characters, although the length passed is 8.
  EXPECT_EQ(FormValueText(I32(146097).b, 'D', 8, 0, ""), "01.01.2000");
}

// A number longer than its field, or than any text a field may hold, is
// shown whole: a cut number would show another value.
TEST(FormValueText, LongNumbersAreNotCut) {
  struct Case {
    Bytes value;
    char type;
    int decimals;
    size_t digits;  // before the point
  } cases[] = {{Ext(5e3999L), 'X', 2, 4000}, {Dbl(-1e300), 'O', 0, 301}, {Dbl(1e256), 'O', 3, 257}};
  for (const Case& c : cases) {
    const std::string s = FormValueText(c.value.b, c.type, 10, c.decimals, "");
    const size_t sign = s[0] == '-' ? 1 : 0;
    // Sign, whole digits, then the point and its decimals: 5e3999 with 2 decimals needs 4000 + 1 +
    // 2 = 4003 characters.
    EXPECT_EQ(s.size(), sign + c.digits + (c.decimals ? size_t(c.decimals) + 1 : 0)) << c.digits;
    // Rules out padding, an exponent and Inf, which the size alone might let through.
    EXPECT_EQ(s.find_first_not_of("0123456789.", sign), std::string::npos) << c.digits;
    EXPECT_NE(s[sign], '0') << c.digits;
  }
}

TEST(FormValueText, EditorTypeCodes) {
  const std::string letters = "CRIDPXSOBZ";
  const int codes[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 0};
  for (size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(EditorTypeCode(letters[i]), codes[i]) << letters[i];
}

}  // namespace
}  // namespace qvo
