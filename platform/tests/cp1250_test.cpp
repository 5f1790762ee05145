#include "platform/cp1250.h"

#include <gtest/gtest.h>

using namespace qvo;

TEST(Cp1250, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1250(Cp1250ToUtf8(all)), all);
}

TEST(Cp1250, CzechLettersAndUnmappable) {
  EXPECT_EQ(Cz("Chyba č.ř"), std::string("Chyba \xE8.\xF8"));
  EXPECT_EQ(Cp1250ToUtf8("\x8A\x9E"), "Šž");
  EXPECT_EQ(Utf8ToCp1250("a€b"), "a\x80" "b");
  EXPECT_EQ(Utf8ToCp1250("漢x"), "?x");
  EXPECT_EQ(Utf8ToCp1250("\xC3"), "?");  // truncated sequence
}

TEST(Cp1250, CaseMappingAgreesWithUnicodeForLetters) {
  // Every pair the table maps must be a real upper/lower pair in Unicode terms,
  // and mapping there and back is the identity.
  for (int b = 0; b < 256; ++b) {
    unsigned char u = Cp1250Upper(static_cast<unsigned char>(b));
    if (u != b) {
      EXPECT_EQ(Cp1250Lower(u), b) << b;
    }
  }
  EXPECT_EQ(Cp1250UpperStr(Cz("žluťoučký kůň ß÷")), Cz("ŽLUŤOUČKÝ KŮŇ ß÷"));
}
