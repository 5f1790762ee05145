// Field editors' texts stored into record bytes and loaded back: the bytes
// are checked by an independent decoder, bad input stores nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/chars.h"
#include "common/dates.h"
#include "editor/panelvalue.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "testkit/hex.h"
#include "testkit/process.h"

namespace qvo::editor {
namespace {

// Decodes "type hex" lines the way the stored formats are documented:
// the 6-byte real by its exponent and fraction, the 80-bit extended by its
// significand and exponent, the rest through struct.
constexpr const char* kDecoder = R"PY(
import struct, sys
from fractions import Fraction
for line in sys.stdin.read().split("\n"):
    if not line: continue
    t, h = line.split()
    b = bytes.fromhex(h)
    if t == "I": v = struct.unpack("<i", b)[0]
    elif t == "P": v = struct.unpack("<q", b)[0]
    elif t == "O": v = repr(struct.unpack("<d", b)[0])
    elif t == "S": v = repr(struct.unpack("<f", b)[0])
    elif t == "D": v = struct.unpack("<i", b)[0]
    elif t == "R":
        if b[0] == 0: v = "0"
        else:
            frac = int.from_bytes(b[1:6], "little") & ((1 << 39) - 1)
            m = Fraction((1 << 39) + frac, 1 << 39) * Fraction(2) ** (b[0] - 129)
            v = ("-" if b[5] & 0x80 else "") + str(float(m))
    elif t == "X":
        sig = int.from_bytes(b[0:8], "little"); ex = int.from_bytes(b[8:10], "little")
        m = Fraction(sig, 1 << 63) * Fraction(2) ** ((ex & 0x7FFF) - 16383)
        v = ("-" if ex & 0x8000 else "") + str(float(m))
    print(t, v)
)PY";

struct Typed {
  int code;
  char letter;
  const char* text;
  const char* decoded;
};

TEST(PanelValues, TypedNumbersAndDatesGiveTheDocumentedBytes) {
  const Typed cases[] = {
      {3, 'I', "-2147483648", "-2147483648"},
      {3, 'I', " 42 ", "42"},
      {2, 'R', "1234,5", "1234.5"},
      {2, 'R', "-0.125", "-0.125"},
      {6, 'P', "9223372036854775807", "9223372036854775807"},
      {6, 'P', "-12,5", "-12"},  // rounded, halves to even
      {7, 'X', "-3.75", "-3.75"},
      {8, 'S', "0.5", "0.5"},
      {9, 'O', "1e", ""},  // placeholder replaced below: not a number
      {9, 'O', "+2.25", "2.25"},
      {5, 'D', "29.02.2024", ""},
  };
  std::string lines, expected;
  for (const Typed& c : cases) {
    uint8_t value[10] = {};
    char in = '1';
    const int size = EditorValueSize(c.code, 0);
    const StoreResult r = StoreFieldText(c.code, "", size, c.text, "", value, &in);
    if (std::string(c.text) == "1e") {
      EXPECT_EQ(r, StoreResult::Invalid);
      continue;
    }
    ASSERT_EQ(r, StoreResult::Changed) << c.text;
    EXPECT_EQ(in, '0') << c.text;
    lines += std::string(1, c.letter) + " " + testkit::HexOf(value, size_t(size)) + "\n";
    std::string want = c.decoded;
    if (c.letter == 'D') want = std::to_string(DateToDayNum(29, 2, 2024));
    expected += std::string(1, c.letter) + " " + want + "\n";
  }
  std::string out;
  ASSERT_EQ(testkit::RunPython(kDecoder, {}, &out, lines), 0);
  EXPECT_EQ(out, expected);
}

TEST(PanelValues, BadInputIsInvalidAndStoresNothing) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {3, "2147483648"}, {3, "-2147483649"}, {3, "1.5"},  // beyond a 32-bit integer, no fraction
      {6, "9223372036854775808"}, {6, "-9223372036854775808"}, {6, "1" "0000000000000000000000"},
      {2, "1" "e39"}, {2, "2000000000000000000000000000000000000000"},  // beyond the 6-byte real
      {8, "340282400000000000000000000000000000000"},                  // beyond Single
      {9, "1" "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000"},  // 1e316
      {9, "inf"}, {9, "nan"}, {7, "1.2.3"}, {3, "--1"}, {3, "-"}, {3, "12a"},
      {5, "31.02.2023"}, {5, "00.13.2023"}, {5, "1a.01.2023"},
      {1, "ab\tc"}, {1, "x\x01"}, {10, "\n"},
  };
  for (const Case& c : cases) {
    uint8_t value[16];
    std::memset(value, 0xAB, sizeof value);
    char in = '7';
    const int size = EditorValueSize(c.code, 4);
    EXPECT_EQ(StoreFieldText(c.code, "", size, c.text, "", value, &in), StoreResult::Invalid) << c.text;
    for (uint8_t b : value) ASSERT_EQ(b, 0xAB) << c.text;
    EXPECT_EQ(in, '7') << c.text;
  }
}

TEST(PanelValues, TextFieldsArePaddedCutAndFlagged) {
  ResetCharTables();
  // A picture longer than the field: the bytes after the field stay.
  uint8_t rec[8];
  std::memset(rec, '#', sizeof rec);
  char in = '1';
  EXPECT_EQ(StoreFieldText(1, "XXXXXXXX", 4, "ABCDEFGH", "", rec, &in), StoreResult::Changed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 8), "ABCD####");
  EXPECT_EQ(in, '0');
  EXPECT_EQ(StoreFieldText(1, "XXXX", 4, "ABCD", "", rec, &in), StoreResult::Unchanged);
  EXPECT_EQ(StoreFieldText(1, "XXXX", 4, "Z", "", rec, &in), StoreResult::Changed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 4), "Z   ");
  EXPECT_EQ(StoreFieldText(1, "XXXX", 4, "  ", "", rec, &in), StoreResult::Changed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 4), "    ");
  EXPECT_EQ(in, '1');

  // B: empty is a blank with IN '1'; any other character is 'x' with IN '0'.
  const char* bCases[][3] = {{"", " ", "1"}, {"A", "x", "0"}, {"x", "x", "0"}, {" ", " ", "1"}, {"\xe8", "x", "0"}};
  for (const auto& c : bCases) {
    uint8_t b = '?';
    char bin = '9';
    ASSERT_NE(StoreFieldText(10, "X", 1, c[0], "", &b, &bin), StoreResult::Invalid) << c[0];
    EXPECT_EQ(char(b), c[1][0]) << c[0];
    EXPECT_EQ(bin, c[2][0]) << c[0];
    EXPECT_EQ(LoadFieldText(10, "X", 1, &b, bin), b == ' ' ? "" : "x");
  }

  // Output table on store, input table on load.
  OutputCharTable['a'] = 'b';
  InputCharTable['b'] = 'c';
  EXPECT_EQ(StoreFieldText(1, "XX", 2, "aa", "", rec, &in), StoreResult::Changed);
  EXPECT_EQ(LoadFieldText(1, "XX", 2, rec, in), "cc");
  ResetCharTables();
  // A field never written holds zero bytes: no text, which leaves it blank.
  std::memset(rec, 0, sizeof rec);
  EXPECT_EQ(LoadFieldText(1, "", 4, rec, '0'), "");
  EXPECT_EQ(StoreFieldText(1, "", 4, "", "", rec, &in), StoreResult::Changed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 4), "    ");
}

// A B field that never had a value holds a zero byte and shows no text: a
// visit that leaves it empty keeps that byte and its IN flag, while a tick
// or a blank over a ticked field is stored.
TEST(PanelValues, AnEmptyTextLeavesANeverSetLogicalFieldAsItIs) {
  struct Case {
    uint8_t byte;
    char in;
    const char* text;
    StoreResult result;
    uint8_t stored;
    char storedIn;
  } cases[] = {
      {0, '1', "", StoreResult::Unchanged, 0, '1'},   {0, '0', "", StoreResult::Unchanged, 0, '0'},
      {0, '1', " ", StoreResult::Unchanged, 0, '1'},  {0, '1', "x", StoreResult::Changed, 'x', '0'},
      {'x', '0', "", StoreResult::Changed, ' ', '1'}, {' ', '1', "", StoreResult::Unchanged, ' ', '1'},
  };
  for (const Case& c : cases) {
    uint8_t b = c.byte;
    char in = c.in;
    const std::string loaded = LoadFieldText(10, "X", 1, &b, in);
    EXPECT_EQ(StoreFieldText(10, "X", 1, c.text, loaded, &b, &in), c.result) << int(c.byte) << " '" << c.text << "'";
    EXPECT_EQ(b, c.stored) << int(c.byte) << " '" << c.text << "'";
    EXPECT_EQ(in, c.storedIn) << int(c.byte) << " '" << c.text << "'";
  }
}

// A date field holding no date (day 0, or -1 as a default that is no date
// leaves it) shows no text: a visit that leaves the editor empty, or with
// only the picture's separators, keeps its bytes and IN flag; emptying a
// date stores day 0 with IN '1'.
TEST(PanelValues, AnEmptyTextLeavesADateFieldWithoutADateAsItIs) {
  const int32_t day = DateToDayNum(15, 3, 2011);
  struct Case {
    int32_t stored;
    char in;
    const char* text;
    StoreResult result;
    int32_t after;
    char afterIn;
  } cases[] = {
      {-1, '0', "", StoreResult::Unchanged, -1, '0'},       {0, '1', "", StoreResult::Unchanged, 0, '1'},
      {-1, '1', "  /  /  ", StoreResult::Unchanged, -1, '1'}, {day, '0', "", StoreResult::Changed, 0, '1'},
      {-1, '0', "15/03/11", StoreResult::Changed, day, '0'},
  };
  for (const Case& c : cases) {
    uint8_t b[4];
    platform::LePutU32(b, uint32_t(c.stored));
    char in = c.in;
    const std::string loaded = LoadFieldText(5, "dd/mm/yy", 4, b, in);
    EXPECT_EQ(StoreFieldText(5, "dd/mm/yy", 4, c.text, loaded, b, &in), c.result) << c.stored << " '" << c.text << "'";
    EXPECT_EQ(int32_t(platform::LeGetU32(b)), c.after) << c.stored << " '" << c.text << "'";
    EXPECT_EQ(in, c.afterIn) << c.stored << " '" << c.text << "'";
  }
}

TEST(PanelValues, LoadedTextsRoundTripAndOddValuesStay) {
  struct Case {
    int code;
    const char* picture;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {3, "99999", "-17", "-17"},      {2, "9999.99", "12,5", "12.50"}, {2, "999.", "7", "7"},
      {6, "999999", "123", "123"},     {7, "99.999", "0.001", "0.001"}, {8, "9.9", "2.5", "2.5"},
      {9, "9999.99", "-0.25", "-0.25"}, {5, "dd.mm.yyyy", "01.12.1999", "01.12.1999"},
      {5, "", "05.06.2001", "05.06.2001"},
  };
  for (const Case& c : cases) {
    uint8_t value[10] = {};
    char in = '1';
    const int size = EditorValueSize(c.code, 0);
    ASSERT_EQ(StoreFieldText(c.code, c.picture, size, c.text, "", value, &in), StoreResult::Changed) << c.text;
    const std::string shown = LoadFieldText(c.code, c.picture, size, value, in);
    EXPECT_EQ(shown, c.shown) << c.text;
    // Leaving the field without typing changes nothing.
    EXPECT_EQ(StoreFieldText(c.code, c.picture, size, shown, shown, value, &in), StoreResult::Unchanged);
  }

  // A stored value with more places than the picture shows them rounded.
  char in0 = '0';
  uint8_t v[8] = {};
  platform::DoubleToBytes(-0.25, v);
  EXPECT_EQ(LoadFieldText(9, "9999.9", 8, v, '0'), "-0.3");
  // Without a picture the field's own places show, not a rounded whole.
  platform::DoubleToBytes(1234.56, v);
  EXPECT_EQ(LoadFieldText(9, "", 8, v, '0', 2), "1234.56");
  EXPECT_EQ(StoreFieldText(9, "", 8, "1234.56", "1234.56", v, &in0), StoreResult::Unchanged);

  // A missing number shows nothing; emptying a number gives IN '1'.
  std::memset(v, 0, sizeof v);
  platform::LePutU32(v, 55);
  char in = '0';
  EXPECT_EQ(LoadFieldText(3, "99", 4, v, '1'), "");
  EXPECT_EQ(StoreFieldText(3, "99", 4, "", "55", v, &in), StoreResult::Changed);
  EXPECT_EQ(in, '1');
  EXPECT_EQ(platform::LeGetI32(v), 0);
  // A date emptied to its separators is day 0 with IN '1'.
  platform::LePutU32(v, 1000);
  in = '0';
  EXPECT_EQ(StoreFieldText(5, "dd.mm.yyyy", 4, "  .  .    ", "", v, &in), StoreResult::Changed);
  EXPECT_EQ(platform::LeGetI32(v), 0);
  EXPECT_EQ(in, '1');
  EXPECT_EQ(LoadFieldText(5, "dd.mm.yyyy", 4, v, in), "");

  // A NaN stored by someone else shows a text and survives a visit, as does
  // an 'X' mark.
  platform::DoubleToBytes(std::numeric_limits<double>::quiet_NaN(), v);
  in = '2';
  const std::string nan = LoadFieldText(9, "99.9", 8, v, in);
  EXPECT_FALSE(nan.empty());
  EXPECT_EQ(StoreFieldText(9, "99.9", 8, nan, nan, v, &in), StoreResult::Unchanged);
  EXPECT_TRUE(std::isnan(platform::DoubleFromBytes(v)));
  EXPECT_EQ(in, '2');
  // A number longer than any picture is loaded whole, and a visit keeps it.
  platform::DoubleToBytes(1e300, v);
  in = '0';
  const std::string huge = LoadFieldText(9, "9.9", 8, v, in);
  EXPECT_EQ(huge.size(), 303u);
  EXPECT_EQ(StoreFieldText(9, "9.9", 8, huge, huge, v, &in), StoreResult::Unchanged);
  EXPECT_EQ(platform::DoubleFromBytes(v), 1e300);
}

// A picture fixes the places after the point, as its editor does: more
// typed places are refused and store nothing (the form would show and print
// another value than the one stored). Without a picture any places go.
TEST(PanelValues, APictureLimitsTheTypedDecimals) {
  const struct {
    int code;
    const char* picture;
    const char* text;
    StoreResult result;
  } cases[] = {
      {2, "9999.99", "1.255", StoreResult::Invalid},  {9, "9999.9", "-0.25", StoreResult::Invalid},
      {8, "999", "1.5", StoreResult::Invalid},        {2, "9999.", "1,5", StoreResult::Invalid},
      {7, "99.999", "0.0001", StoreResult::Invalid},  {9, "9999.99", "1.250", StoreResult::Changed},
      {7, "99.999", "0.001", StoreResult::Changed},   {9, "", "1.255", StoreResult::Changed},
      {2, "", "0.0001", StoreResult::Changed},        {9, "999999", "100000", StoreResult::Changed},
  };
  for (const auto& c : cases) {
    uint8_t value[10];
    std::memset(value, 0xAB, sizeof value);
    char in = '1';
    const int size = EditorValueSize(c.code, 0);
    EXPECT_EQ(StoreFieldText(c.code, c.picture, size, c.text, "", value, &in), c.result) << c.picture << " " << c.text;
    if (c.result == StoreResult::Invalid) {
      for (int i = 0; i < size; ++i) EXPECT_EQ(value[i], 0xAB) << c.text;
      EXPECT_EQ(in, '1') << c.text;
    }
  }
}

TEST(PanelValues, EditorKindsAndPictures) {
  const FieldEditorKind kinds[] = {FieldEditorKind::None,    FieldEditorKind::Picture, FieldEditorKind::Numeric,
                                   FieldEditorKind::Numeric, FieldEditorKind::None,    FieldEditorKind::Picture,
                                   FieldEditorKind::Numeric, FieldEditorKind::Numeric, FieldEditorKind::Numeric,
                                   FieldEditorKind::Numeric, FieldEditorKind::Picture, FieldEditorKind::None};
  for (int code = 0; code <= 11; ++code) EXPECT_EQ(EditorKindFor(code), kinds[code]) << code;
  EXPECT_EQ(EditorPicture(2, "999."), "999");
  EXPECT_EQ(EditorPicture(3, "999."), "999.");
  EXPECT_EQ(EditorPicture(9, ""), "");
  EXPECT_EQ(PictureDecimals("9999.99"), 2);
  EXPECT_EQ(PictureDecimals("9999"), 0);
}

}  // namespace
}  // namespace qvo::editor
