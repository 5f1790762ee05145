/*
 * Checks the helpers of common/strutil.h one group at a time: words and check digits, hex digits,
 * overlays, character mapping, masks for dates and times, and zeroed memory. Rules with many cases
 * run from tables of input and expected result. Helpers that work on a string in place are called
 * repeatedly on the same variable, so an expectation there builds on the calls before it. The
 * clock and the global failure state are the only inputs a test does not set up itself.
 */
#include "common/strutil.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/failure.h"
#include "platform/cp1250.h"

using namespace qvo;

// An unknown or empty word still returns true, with the flag set, so the result means something
// only after the flag has been looked at.
TEST(StrUtil, ParseYesNoWord) {
  struct {
    const char* word;
    bool result;
    bool invalid;
  } cases[] = {
      {"ano", true, false},  {"A", true, false},    {"Yes", true, false},  {"t", true, false},
      {"TRUE", true, false}, {"FALSE", false, false}, {"ne", false, false}, {"N", false, false},
      {"no", false, false},  {"f", false, false},   {"y", true, false},
      {"maybe", true, true}, {"", true, true},       {"ANOANOANO", true, true},
      {"FALSEXYZW", true, true},  // the first 8 characters "FALSEXYZ" are no word
      {"FALSE   ", true, true},   // blanks count
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected flag, so a call that fails to write it is caught for
    // good words as well as bad ones.
    bool invalid = !c.invalid;
    EXPECT_EQ(ParseYesNoWord(c.word, invalid), c.result) << c.word;
    EXPECT_EQ(invalid, c.invalid) << c.word;
  }
}

// The weights count up from 2, leftwards from the digit before the check digit. In "00000400" the
// 4 has weight 3: 12 mod 11 = 1, and 11 - 1 = 10 gives check digit 0.
TEST(StrUtil, CheckIco) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"00000001", true},      // weighted sum with remainder 0: check digit 1
      {"00000400", true},      // remainder 1: check digit 0
      {"00000401", false},
      {"00006947", true},      // 6*4 + 9*3 + 4*2 = 59, 59 mod 11 = 4, 11 - 4 = 7
      {"00006948", false},
      {"  00006947  ", true},  // blanks trimmed
      {"0000A947", false},     // a letter among the first seven digits
      {"0000694X", false},     // a check character that is no digit
      {"", false},             // nothing to check is no IČO
      {"    ", false},
      {"1", true},             // any length: n = 1 needs check digit 1
      {"12", false},           // 1*2 = 2, 11 - 2 = 9
      {"19", true},
  };
  // The quotes make the blanks around a failing text visible.
  for (const auto& c : cases) EXPECT_EQ(CheckIco(c.text), c.valid) << '"' << c.text << '"';
  // Only the first 32 characters count.
  EXPECT_TRUE(CheckIco(std::string(31, '0') + "1" + "garbage"));
}

TEST(StrUtil, HexDigits) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('G'), 16);  // no check
  EXPECT_EQ(HexPairValue('7', 'f'), 0x7F);
  EXPECT_EQ(HexPairValue('F', 'F'), 0xFF);
  EXPECT_EQ(ByteToHex(0), "00");
  EXPECT_EQ(ByteToHex(0xAB), "AB");
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    std::string h = ByteToHex(uint8_t(b));
    EXPECT_EQ(HexPairValue(h[0], h[1]), b);
  }
}

TEST(StrUtil, SmallHelpers) {
  EXPECT_EQ(IntMin(-3, 2), -3);
  EXPECT_EQ(LongMax(-3, 2), 2);
  EXPECT_EQ(RealMax(1.5, -2.0), 1.5);
  EXPECT_TRUE(EqualLongPair({1, 2}, {1, 2}));
  EXPECT_FALSE(EqualLongPair({1, 2}, {1, 3}));
  std::vector<std::string> items = {"a", "", "c", "", ""};
  // The second argument is the last index to look at, counted from 0. The search runs down from
  // it, and an index past the end starts at the last item.
  EXPECT_EQ(LastNonEmptyIndex(items, 4), 2);
  EXPECT_EQ(LastNonEmptyIndex(items, 1), 0);
  EXPECT_EQ(LastNonEmptyIndex(items, 99), 2);
  EXPECT_EQ(LastNonEmptyIndex(std::vector<std::string>(3), 2), -1);
  EXPECT_EQ(TrimTrailCtl("ab \t\r\n "), "ab");
  EXPECT_EQ(TrimTrailCtl(" \x01"), "");
}

// Positions count from 1 to the text's length. Outside that range the call returns false and
// leaves the result untouched.
TEST(StrUtil, OverlayStr) {
  std::string r = "unchanged";
  EXPECT_FALSE(OverlayStr("abcdef", 0, "XY", r));
  EXPECT_EQ(r, "unchanged");
  EXPECT_FALSE(OverlayStr("abcdef", 7, "XY", r));
  EXPECT_EQ(r, "unchanged");
  EXPECT_TRUE(OverlayStr("abcdef", 1, "XY", r));
  EXPECT_EQ(r, "XYcdef");
  EXPECT_TRUE(OverlayStr("abcdef", 5, "XYZ", r));
  EXPECT_EQ(r, "abcdXY");  // never grows
  EXPECT_TRUE(OverlayStr("abcdef", 6, "", r));
  EXPECT_EQ(r, "abcdef");
}

TEST(StrUtil, MapAndTranslate) {
  std::string t = "a-b_c";
  MapChars(t, "  ", "-_x");  // the from-set is cut to the to-set's length: 'x' stays out
  EXPECT_EQ(t, "a b c");
  std::string u = "xyz";
  // 'x' maps to both 'a' and 'b'; the earlier pair decides.
  MapChars(u, "ab", "xx");  // the first position found wins
  EXPECT_EQ(u, "ayz");

  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
  // The length is given because the first byte is zero and would end a plain C string.
  std::string bytes("\x00\x01\xFF", 3);
  TranslateBytes(bytes, table);
  EXPECT_EQ(bytes, std::string("\xFF\xFE\x00", 3));
}

TEST(StrUtil, FillMaskRun) {
  std::string m = "DD.MM.RRRR";
  FillMaskRun(m, "D", "7");
  EXPECT_EQ(m, " 7.MM.RRRR");  // shorter: blanks on the left
  // Letters of the set count as one kind, in either case; the run RRRR takes the last four
  // characters of "20245".
  FillMaskRun(m, "RY", "20245");
  EXPECT_EQ(m, " 7.MM.0245");  // longer: the leftmost characters are lost
  FillMaskRun(m, "X", "1");
  EXPECT_EQ(m, " 7.MM.0245");  // no such letter: nothing
  std::string lower = "mm/dd";
  FillMaskRun(lower, "M", "03");
  EXPECT_EQ(lower, "03/dd");
}

TEST(StrUtil, DateAndTimeMasks) {
  EXPECT_EQ(FillDateMaskFor("DD.MM.RRRR", 2024, 3, 5), "05.03.2024");
  EXPECT_EQ(FillDateMaskFor("dd.mm.yyyy", 2024, 3, 5), "05.03.2024");
  // The run's width decides how much of the year shows: two letters keep 24 of 2024.
  EXPECT_EQ(FillDateMaskFor("RR/MM", 2024, 11, 5), "24/11");
  EXPECT_EQ(FillDateMaskFor("yyyymmdd", 1999, 12, 31), "19991231");
  EXPECT_EQ(FillTimeMaskFor("HH:MM:SS", 9, 5, 7), "09:05:07");
  EXPECT_EQ(FillTimeMaskFor("hh.mm", 23, 59, 0), "23.59");

  // The clock forms fill today's date.
  std::time_t t = std::time(nullptr);
  struct tm now {};
  localtime_r(&t, &now);
  std::string today = FillDateMask("RRRRMMDD");
  std::string expected = FillDateMaskFor("RRRRMMDD", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  if (today != expected) {  // midnight passed in between
    t = std::time(nullptr);
    localtime_r(&t, &now);
    expected = FillDateMaskFor("RRRRMMDD", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  }
  EXPECT_EQ(today, expected);
  std::string time = FillTimeMask("HH:MM:SS");
  // Must hold before the third character is read.
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time.find_first_not_of("0123456789:"), std::string::npos);
}

TEST(StrUtil, MemoryHelpers) {
  std::unique_ptr<uint8_t[]> block;
  ASSERT_TRUE(TryGetMemZero(block, 100));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(block[size_t(i)], 0);
  ResetFailureState();
  SetOutOfMemoryError();
  EXPECT_EQ(ErrorText, Cz("Nedostatek volné paměti."));
  ResetFailureState();
}
