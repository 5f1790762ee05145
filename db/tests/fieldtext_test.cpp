#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/dates.h"
#include "common/filewrap.h"
#include "db/fieldtext.h"
#include "platform/realcodec.h"

namespace qvo {
namespace {

int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(FieldText, TypedValues) {
  uint8_t b[10];
  struct BCase {
    const char* text;
    char stored;
  } bs[] = {{"x", 'x'}, {" ", ' '}, {"X", 'x'}, {"1", 'x'}, {"", ' '}};
  for (const BCase& c : bs) {
    ASSERT_TRUE(TextToValue('B', c.text, b, 1));
    EXPECT_EQ(char(b[0]), c.stored) << c.text;
  }
  ASSERT_TRUE(TextToValue('P', "2.5", b, 8));
  EXPECT_EQ(platform::CompToInt64(b), 2);
  ASSERT_TRUE(TextToValue('P', "3.5", b, 8));
  EXPECT_EQ(platform::CompToInt64(b), 4);
  ASSERT_TRUE(TextToValue('O', "abc", b, 8));
  EXPECT_EQ(platform::DoubleFromBytes(b), 0.0);
  ASSERT_TRUE(TextToValue('O', "1,5", b, 8));  // normalised
  ASSERT_TRUE(TextToValue('I', "12.0", b, 4));
  EXPECT_EQ(I32(b), 0);
  ASSERT_TRUE(TextToValue('I', " -12 ", b, 4));
  EXPECT_EQ(I32(b), -12);
  ASSERT_TRUE(TextToValue('D', "31.02.2009", b, 4));
  EXPECT_EQ(I32(b), -1);
  ASSERT_TRUE(TextToValue('D', "28.02.2009", b, 4));
  EXPECT_EQ(I32(b), DateToDayNum(28, 2, 2009));
  ASSERT_TRUE(TextToValue('R', "-1.25", b, 6));
  EXPECT_EQ(platform::Real48ToDouble(b), -1.25);
  ASSERT_TRUE(TextToValue('S', "0.5", b, 4));
  EXPECT_EQ(platform::SingleFromBytes(b), 0.5f);
  ASSERT_TRUE(TextToValue('X', "1e3", b, 10));
  EXPECT_EQ(platform::ExtendedToDouble(b), 1000.0);
  EXPECT_FALSE(TextToValue('Z', "1", b, 10));
}

// A number beyond the range of its field's type does not convert and stores
// 0 in every floating type; a small one keeps its value; none stores an
// infinity.
TEST(FieldText, NumbersOutsideTheirTypeStoreZero) {
  struct Case {
    char type;
    const char* text;
    double stored;
  } cases[] = {
      {'S', "1e300", 0},      {'S', "-4e38", 0},  {'S', "1e-30", double(1e-30f)},
      {'R', "1e300", 0},      {'R', "1e-30", 1e-30},
      {'O', "1e400", 0},      {'O', "1e-300", 1e-300},
      {'X', "1e5000", 0},     {'X', "-1e300", -1e300},
      {'P', "1e300", 0},
  };
  for (const Case& k : cases) {
    uint8_t b[10] = {};
    ASSERT_TRUE(TextToValue(k.type, k.text, b, 10));
    double v = 0;
    switch (k.type) {
      case 'S': v = platform::SingleFromBytes(b); break;
      case 'R': v = platform::Real48ToDouble(b); break;
      case 'O': v = platform::DoubleFromBytes(b); break;
      case 'X': v = platform::ExtendedToDouble(b); break;
      default: v = double(platform::CompToInt64(b)); break;
    }
    if (k.stored == 0)
      EXPECT_EQ(v, 0.0) << k.type << " " << k.text;
    else
      EXPECT_NEAR(v / k.stored, 1.0, 1e-9) << k.type << " " << k.text;
  }
}

// An X text is read at the extended's own precision, so that a default
// stores the bytes the same value gets typed or imported; a number past a
// double's range that an extended holds keeps its value.
TEST(FieldText, ExtendedTextsKeepTheirOwnPrecision) {
  const char* texts[] = {"968532.4", "0.1", "-123456789.123456789", "1e400", "-2.5e-4000", ".5"};
  const long double values[] = {968532.4L, 0.1L, -123456789.123456789L, 1e400L, -2.5e-4000L, 0.5L};
  for (size_t i = 0; i < std::size(texts); ++i) {
    uint8_t stored[10] = {}, expected[10] = {};
    ASSERT_TRUE(TextToValue('X', texts[i], stored, 10));
    platform::LongDoubleToExtended(values[i], expected);
    EXPECT_EQ(std::memcmp(stored, expected, 10), 0) << texts[i];
  }
}

TEST(FieldText, CTextStaysInsideItsField) {
  uint8_t b[6] = {'.', '.', '.', '.', '.', '#'};
  ASSERT_TRUE(TextToValue('C', "abcdefgh", b, 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "abcde#");
  ASSERT_TRUE(TextToValue('C', "xy", b, 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "xycde#");
}

TEST(FieldText, PeriodCodes) {
  struct Case {
    const char* mask;
    int length;
    const char* code;
  } cases[] = {
      {"@D[-1]", 6, "200311"}, {"@D[-1]", 4, "0311"}, {"@d[1]", 6, "200401"}, {"@D[+1]", 4, "0401"},
      {"@D[0]", 6, "200312"},  {"@D[xx]", 6, "200312"}, {"@D", 6, "200312"}, {"@D[-13]", 4, "0211"},
      {"@D-1]", 6, "200401"},  // the third character is not examined
  };
  for (const Case& c : cases) {
    uint8_t b[8];
    std::memset(b, '#', sizeof b);
    ApplyPeriodDefault(c.mask, b, c.length, c.length, "0312");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), size_t(c.length)), c.code) << c.mask;
    EXPECT_EQ(b[c.length], '#');
  }
  uint8_t b[6];
  std::memset(b, ' ', 6);
  ApplyPeriodDefault("@X-1]", b, 6, 6, "0312");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "      ");
  // An empty or "0" period is today's year and month.
  const std::string today = DayNumToStr("yyyymmdd", TodayDayNum()).substr(0, 6);
  for (const char* p : {"", "0", " 0 "}) {
    ApplyPeriodDefault("@D[0]", b, 6, 6, p);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), today) << p;
  }
  // Bad year and month count as 53 and 2; a short field keeps its length.
  ApplyPeriodDefault("@D[0]", b, 6, 3, "ab??");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "195");
  // A month outside 1-12 is no month either: it counts as 2, never "0000".
  for (const char* p : {"0313", "0300", "0399"}) {
    ApplyPeriodDefault("@D[0]", b, 6, 6, p);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 6), "200302") << p;
    ApplyPeriodDefault("@D[1]", b, 4, 4, p);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 4), "0303") << p;
  }
}

}  // namespace
}  // namespace qvo
