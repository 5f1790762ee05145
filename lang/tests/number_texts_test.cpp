/*
 * Pins the exact text that floating-point values take in the exponent, free, constant and fixed
 * forms. Hand-picked values come first, chosen around rounding, carries, padding and the switch
 * between plain and exponent notation. The last test then decodes raw number bytes printed by a
 * Python script and compares two of the forms with the texts the script expects. The formatters
 * return their text, while the digit clean-up helpers change the string they are given.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "lang/numtext.h"
#include "platform/realcodec.h"
#include "testkit/process.h"

namespace qvo {
namespace {

// The 23 characters are a sign or blank, one digit, the point, 14 decimals, E, the exponent's sign
// and four exponent digits.
TEST(NumberTexts, ExponentFormIs23Characters) {
  EXPECT_EQ(ExponentForm(1500), " 1.50000000000000E+0003");
  EXPECT_EQ(ExponentForm(-0.5), "-5.00000000000000E-0001");
  EXPECT_EQ(ExponentForm(0), " 0.00000000000000E+0000");
  // Halves away from zero on the exact value: 1000000000000005 is a double.
  EXPECT_EQ(ExponentForm(1000000000000005.0), " 1.00000000000001E+0015");
  // The 16th digit is a 5, so rounding to 15 digits carries through all the nines and raises the
  // exponent from 14 to 15.
  EXPECT_EQ(ExponentForm(999999999999999.5), " 1.00000000000000E+0015");
}

TEST(NumberTexts, FreeFormExamples) {
  struct C { long double x; const char* expect; };
  for (C c : {C{1500, "1500"}, C{1.5, "1.5"}, C{123.456, "123.456"}, C{0.0015, "1.5E-3"}, C{1.5e12, "1.5E+12"},
              C{2, "2.0"}, C{1e10, "1.0E+10"}, C{100000000, "100000000"}, C{-0.5, "-5.0E-1"}, C{-1500, "-1500"}})
    EXPECT_EQ(FreeNumberText(c.x), c.expect) << double(c.x);
}

TEST(NumberTexts, ShortExponentAndConstantForms) {
  EXPECT_EQ(FormatShortExponent(1.5e11), "1.5E+0011");
  EXPECT_EQ(FormatShortExponent(1e20), "1.0E+0020");
  struct C { long double x; TFloatKind k; const char* expect; };
  // The kind matters for the last case: 0.1f widened is about 0.10000000149, and only single
  // precision's fewer digits give back 0.1.
  for (C c : {C{1.5, TFloatKind::Dble, "1.5"}, C{100, TFloatKind::Dble, "100"},
              C{1.0 / 3.0, TFloatKind::Dble, "3.33333333333333E-0001"},
              C{2.5e-11, TFloatKind::Dble, "2.5E-0011"}, C{123456789012.0, TFloatKind::Dble, "1.23456789012E+0011"},
              C{0.00001, TFloatKind::Dble, "0.00001"}, C{1e-11, TFloatKind::Dble, "1.0E-0011"},
              C{0, TFloatKind::Real, "0"}, C{float(0.1f), TFloatKind::Sgle, "0.1"}})
    EXPECT_EQ(FormatConstant(c.x, c.k), c.expect) << double(c.x);
}

// A value whose rounding to the places carries into a new leading digit
// keeps every place: nothing is cut and nothing read past the digits.
TEST(NumberTexts, AFixedFormWhoseRoundingCarriesKeepsEveryPlace) {
  struct Case {
    long double value;
    // The width is a minimum: 99.9999 needs three characters and ignores width 2, while -10 is
    // padded to width 4.
    int decimals, width;
    const char* text;
  } cases[] = {{99.9999L, 0, 2, "100"},   {9.5L, 0, 0, "10"},       {-9.5L, 0, 4, " -10"},
               {9.96L, 1, 0, "10.0"},     {999.9999L, 2, 8, " 1000.00"}, {0.96L, 1, 0, "1.0"},
               {0.6L, 0, 0, "1"},         {99.4L, 0, 0, "99"}};
  for (const Case& c : cases) EXPECT_EQ(FixedForm(c.value, c.decimals, c.width), c.text) << double(c.value);
}

TEST(NumberTexts, DigitRunsAndFixedForms) {
  std::string t = "0.1000000000000000055";
  CleanDigitRuns(t);
  EXPECT_EQ(t, "0.1");
  // Here the run of nines carries upwards, 0.2999... becoming 0.3; in 199.99999 below it passes
  // the point, which disappears too.
  t = "0.2999999999999999889";
  CleanDigitRuns(t);
  EXPECT_EQ(t, "0.3");
  t = "199.99999";
  CleanDigitRuns(t);
  EXPECT_EQ(t, "200");
  t = "12.500";
  StripTrailingZeros(t);
  EXPECT_EQ(t, "12.5");
  EXPECT_EQ(FixedForm(0.125, 2), "0.13");
  EXPECT_EQ(FixedForm(-0.125, 2, 8), "   -0.13");
  // A negative value that rounds to zero loses its minus sign.
  EXPECT_EQ(FixedForm(-0.001, 2), "0.00");
  EXPECT_EQ(FixedForm(999.995, 2), "1000.00");  // 999.995 is just below as a double
  // Width 12 leaves room for only three decimals; width 30 below puts seven blanks before the full
  // 23 characters.
  EXPECT_EQ(ExponentFormWidth(1500, 12), " 1.500E+0003");
  EXPECT_EQ(ExponentFormWidth(-1500, 30), "       -1.50000000000000E+0003");
}

// Ten thousand random doubles, singles and 6-byte reals against exact
// decimal arithmetic in Python.
TEST(NumberTexts, AgreeWithPythonDecimal) {
  const std::string script = testkit::ReadWholeFile(QVO_TEST_DATA "/number_texts.py");
  std::string out;
  ASSERT_EQ(testkit::RunPython(script, {"20261214", "10000"}, &out), 0);
  std::istringstream lines(out);
  std::string line;
  int checked = 0, wrong = 0;
  while (std::getline(lines, line)) {
    // A line holds the kind, a separator, the hex bytes, then both expected texts after bars. With
    // no bar at all, a + 1 wraps to 0 and b is npos as well, so the one assertion covers both.
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    ASSERT_NE(b, std::string::npos) << line;
    const char kind = line[0];
    const std::string hex = line.substr(2, a - 2);
    // Shorter kinds fill only the front of the array, and the loop's bound keeps longer hex from
    // writing past it.
    uint8_t bytes[8] = {};
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < 8; i += 2) bytes[i / 2] = uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16));
    long double x = 0;
    TFloatKind k = TFloatKind::Dble;
    if (kind == 'O') x = platform::DoubleFromBytes(bytes);
    else if (kind == 'S') { x = platform::SingleFromBytes(bytes); k = TFloatKind::Sgle; }
    else { x = platform::Real48ToDouble(bytes); k = TFloatKind::Real; }
    const std::string exp = ExponentForm(x), cons = FormatConstant(x, k);
    if (exp != line.substr(a + 1, b - a - 1) || cons != line.substr(b + 1)) {
      // Only the first ten mismatches are printed, but wrong counts them all.
      if (++wrong <= 10) ADD_FAILURE() << line << " ours: " << exp << "|" << cons;
    }
    ++checked;
  }
  // Without this count, a script that printed too few lines would still pass.
  EXPECT_EQ(checked, 10000);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qvo
