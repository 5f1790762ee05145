#include "common/scramble.h"

#include <gtest/gtest.h>

#include "common/settings_keys.h"
#include "platform/cp1250.h"

using namespace qvo;

namespace {

class Scramble : public ::testing::Test {
 protected:
  void SetUp() override { SetScrambleSentence("Tady je 1 testovaci veta, -pro zkousku klice"); }
  void TearDown() override { ResetKeySettings(); }
};

}  // namespace

TEST_F(Scramble, KeyFromWordInitials) {
  // Words begin at the start and after each blank; only ASCII letters count.
  EXPECT_EQ(BuildScrambleKey(), "Tjtvzk");
  EXPECT_EQ(BuildScrambleKey(3), "Tjt");
  SetScrambleSentence(Cz("  dvě  mezery Čas x"));
  EXPECT_EQ(BuildScrambleKey(), "dmx");
  SetScrambleSentence("");
  EXPECT_EQ(BuildScrambleKey(), "");
}

TEST_F(Scramble, KeyIsReadBackwardsAndCyclically) {
  // Key "abc": the characters pair with c, b, a, c, ...
  std::string s = ScrambleWithKey("\x01\x02\x03\x04", "abc");
  const std::string expected{char(0x01 ^ 'c'), char(0x02 ^ 'b'), char(0x03 ^ 'a'), char(0x04 ^ 'c')};
  EXPECT_EQ(s, expected);
  // A character equal to its key character stays.
  EXPECT_EQ(ScrambleWithKey("cba", "abc"), "cba");
  EXPECT_EQ(ScrambleWithKey("", "abc"), "");
  EXPECT_EQ(ScrambleWithKey("text", ""), "text");
}

TEST_F(Scramble, HexRoundTrip) {
  const std::string texts[] = {"", "heslo", "Tjtvzk", std::string("P\xF8\xEDli\x9A", 6), std::string(300, 'q')};
  for (const std::string& t : texts) {
    std::string hex = ScrambleToHex(t);
    EXPECT_EQ(hex.size(), t.size() * 2);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(UnscrambleFromHex(hex), t);
  }
  // The scramble depends on the key.
  std::string a = ScrambleToHex("heslo");
  SetScrambleSentence("Jina veta");
  EXPECT_NE(ScrambleToHex("heslo"), a);
  // Lower-case digits read as well; an odd last digit is ignored.
  std::string hex = ScrambleToHex("ab");
  std::string lower;
  for (char c : hex) lower += char(c >= 'A' && c <= 'F' ? c + 32 : c);
  EXPECT_EQ(UnscrambleFromHex(lower), "ab");
  EXPECT_EQ(UnscrambleFromHex(hex + "7"), "ab");
}
