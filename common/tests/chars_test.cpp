/*
 * Checks the single-byte character helpers: collation ranks and the sort keys made from them,
 * diacritics removal, mask positions, blank removal and the translation tables. The two large
 * lookup tables are compared with tables that a Python script builds from its own codecs and
 * prints as hex, so a slip in the C++ data does not repeat itself in the expectation. The other
 * tests use short literals whose results can be worked out by hand. Collation works on code page
 * 852 bytes while the diacritics tests use Windows-1250 text, so byte values must not be carried
 * from one group to the other.
 */
#include "common/chars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/cp1250.h"
#include "testkit/hex.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

// Takes ints so that ranks can be written as hex numbers without a cast at each use.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

}  // namespace

// The ranks written down by letter as Unicode characters; Python's own code
// page 852 codec finds their byte positions.
TEST(Collation, TableAgreesWithCodePage852BuiltIndependently) {
  // The third field adds the capitals of a row. It is off for Ü and ü because they have different
  // ranks, 0x68 and 0x6B, and upper() would give Ü the rank of ü. Characters in no row keep the
  // blank rank 0x20.
  const char* script = R"PY(
import codecs
ranks = [
  (0x41, "aáäâăą", True), (0x44, "b", True), (0x45, "cćç", True), (0x46, "č", True),
  (0x47, "dđ", True), (0x48, "ď", True), (0x49, "eéëęě", True), (0x4D, "f", True),
  (0x4E, "g", True), (0x4F, "h", True), (0x51, "iíî", True), (0x53, "j", True),
  (0x54, "k", True), (0x55, "lĺľł", True), (0x58, "m", True), (0x59, "nń", True),
  (0x5A, "ň", True), (0x5B, "oóöôő", True), (0x5F, "p", True), (0x60, "q", True),
  (0x61, "rŕ", True), (0x63, "ř", True), (0x64, "sśş", True), (0x65, "š", True),
  (0x66, "tţ", True), (0x67, "ť", True), (0x68, "uúůű", True), (0x68, "Ü", False),
  (0x6B, "ü", False), (0x6C, "v", True), (0x6D, "w", True), (0x6E, "x", True),
  (0x6F, "yý", True), (0x71, "zźż", True), (0x72, "ž", True),
]
table = [0x20] * 256
table[ord("?")] = 0x21
for d in range(10):
    table[ord("0") + d] = 0x30 + d
for rank, chars, caps in ranks:
    for ch in chars + (chars.upper() if caps else ""):
        table[codecs.encode(ch, "cp852")[0]] = rank
print(bytes(table).hex())
)PY";
  std::string out;
  ASSERT_EQ(testkit::RunPython(script, {}, &out), 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  EXPECT_EQ(testkit::HexOf(CollationTable().data(), 256), out);
}

TEST(Collation, CzechOrderOfLettersAndFoldedCase) {
  // The ranks behind these checks are C 0x45, Č 0x46, D 0x47, Ď 0x48, so each letter with a caron
  // falls between its base letter and the next one.
  const CharTable& t = CollationTable();
  // Code page 852 bytes: C, Č (0xAC), D, Ď (0xD2), R, Ř (0xFC), S, Š (0xE6), Z, Ž (0xA6).
  EXPECT_LT(t['C'], t[0xAC]);
  EXPECT_LT(t[0xAC], t['D']);
  EXPECT_LT(t['D'], t[0xD2]);
  EXPECT_LT(t[0xFC], t['S']);
  EXPECT_LT(t['S'], t[0xE6]);
  EXPECT_LT(t['Z'], t[0xA6]);
  EXPECT_EQ(t['a'], t['A']);
  EXPECT_EQ(t[0xA0], t['A']);  // á
  EXPECT_EQ(t[0x9A], 0x68);    // Ü ranks with U
  EXPECT_EQ(t[0x81], 0x6B);    // ü ranks apart
  EXPECT_EQ(t['-'], kRankBlank);
  EXPECT_EQ(t[0], kRankBlank);
}

TEST(SortKey, ChMergesIntoOneLetterBetweenHAndI) {
  // CH becomes the single rank 0x50, free between H 0x4F and I 0x51. The key would then be one
  // byte short, so a blank 0x20 at the end keeps the length of the source.
  EXPECT_EQ(MakeSortKey("CHATA", true), Bytes({0x50, 0x41, 0x66, 0x41, 0x20}));
  EXPECT_EQ(MakeSortKey("chata", true), MakeSortKey("CHATA", true));
  EXPECT_EQ(MakeSortKey("cHata", true), MakeSortKey("CHATA", true));
  EXPECT_EQ(MakeSortKey("CHATA", false), Bytes({0x45, 0x4F, 0x41, 0x66, 0x41}));
  // The first C is followed by another C and stays 0x45; the two pairs after it merge, which
  // leaves two blanks of padding.
  EXPECT_EQ(MakeSortKey("CCHCH", true), Bytes({0x45, 0x50, 0x50, 0x20, 0x20}));
  EXPECT_EQ(MakeSortKey("", true), "");

  const std::string chata = MakeSortKey("CHATA", true);
  // The first byte decides: H gives 0x4F, below 0x50, so what follows it cannot lift the key past
  // CHATA.
  for (const char* h : {"H", "HZZZZZ", "hugo", "H\xA6\xA6"})  // H followed by anything, Ž
    EXPECT_LT(MakeSortKey(h, true), chata) << h;
  for (const char* i : {"I", "IA", "ilona", "I\xA6"})
    EXPECT_GT(MakeSortKey(i, true), chata) << i;
  EXPECT_GT(chata, MakeSortKey("CZ", true));
}

TEST(SortKey, InPlaceOverPartOfABuffer) {
  std::string buf = "xxCHATAyy";
  // The arguments are start and length: bytes 2 to 6 are rewritten, and the letters on both sides
  // must stay as they are.
  MakeSortKeyBuf(buf, 2, 5, true);
  EXPECT_EQ(buf, "xx" + Bytes({0x50, 0x41, 0x66, 0x41, 0x20}) + "yy");

  // A C at the end of the range does not pair with an H outside it.
  buf = "ACHx";
  MakeSortKeyBuf(buf, 0, 2, true);
  EXPECT_EQ(buf, Bytes({0x41, 0x45}) + "Hx");

  // A range beyond the buffer is cut to it.
  buf = "abCH";
  MakeSortKeyBuf(buf, 2, 60000, true);
  EXPECT_EQ(buf, "ab" + Bytes({0x50, 0x20}));
  // A start behind the end of the four-byte buffer changes nothing and must not make it grow.
  MakeSortKeyBuf(buf, 10, 5, true);
  EXPECT_EQ(buf, "ab" + Bytes({0x50, 0x20}));
}

// Base letters from Unicode decomposition, plus the four stroke letters that
// have none.
TEST(Diacritics, TableAgreesWithUnicodeDecomposition) {
  // Bytes that code page 1250 leaves undefined, and characters without an ASCII base letter, map
  // to themselves. The table has to be total because it is indexed by byte.
  const char* script = R"PY(
import unicodedata
out = []
for b in range(128, 256):
    try:
        ch = bytes([b]).decode("cp1250")
    except UnicodeDecodeError:
        out.append(b); continue
    base = {"Ł": "L", "ł": "l", "Đ": "D", "đ": "d"}.get(ch)
    if base is None:
        d = unicodedata.normalize("NFD", ch)
        if len(d) > 1 and d[0].isascii() and d[0].isalpha():
            base = d[0]
    out.append(ord(base) if base else b)
print(bytes(out).hex())
)PY";
  std::string out;
  ASSERT_EQ(testkit::RunPython(script, {}, &out), 0);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // The table covers the upper half alone: entry 0 belongs to byte 128.
  EXPECT_EQ(testkit::HexOf(DiacriticsTable().data(), 128), out);
}

TEST(Diacritics, StripKeepsCaseAndPlainText) {
  EXPECT_EQ(StripDiacritics(Cz("Příliš žluťoučký kůň úpěl ďábelské ódy")),
            "Prilis zlutoucky kun upel dabelske ody");
  EXPECT_EQ(StripDiacritics(Cz("ŽLUŤOUČKÝ KŮŇ Łódź")), "ZLUTOUCKY KUN Lodz");
  EXPECT_EQ(StripDiacritics(Cz("§ × ÷ ß")), Cz("§ × ÷ ß"));
}

TEST(Chars, ReplaceCharCaseInsensitive) {
  std::string s = Cz("čokoláda Č c");
  // Case is folded but the accent is not: both č and Č are replaced, the plain c stays.
  ReplaceCharCI(s, Cz("č")[0], '-');
  EXPECT_EQ(s, Cz("-okoláda - c"));
  s = "Abba";
  ReplaceCharCI(s, 'B', 'x');
  EXPECT_EQ(s, "Axxa");
  ReplaceCharCI(s, 'q', 'y');
  EXPECT_EQ(s, "Axxa");
}

TEST(Chars, MaskPositions) {
  MaskFlags f;
  // The flags start at 7 so that a written 0 can be told from an untouched entry. Entry 10, just
  // behind the ten-character mask, must be cleared too.
  f.fill(7);
  MarkMaskPositions("dd.mm.yyyy", f);
  const std::vector<int> want = {1, 1, 0, 1, 1, 0, 1, 1, 1, 1};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(f[i], want[i]) << i;
  EXPECT_EQ(f[10], 0);

  // Letter case matters here: B, N and X count as capitals only, e and t as small letters only,
  // and the digit 0 is not among the position characters.
  std::string all = "!#123456789ABDHLMNSXYadehlmsty";
  for (char c : all) EXPECT_TRUE(IsMaskPositionChar(c)) << c;
  for (char c : std::string("0CEFGIJKOPQRTUVWZbcfgijknopqruvwxz .-/:"))
    EXPECT_FALSE(IsMaskPositionChar(c)) << c;

  // A mask longer than the flags fills them and stops.
  MarkMaskPositions(std::string(400, 'X'), f);
  EXPECT_TRUE(std::all_of(f.begin(), f.end(), [](uint8_t v) { return v == 1; }));
}

TEST(Chars, RemoveBlanksAndSwapBytes) {
  // Tab and the control byte 0x01 go as well as spaces. The next line guards the other side: č
  // lies above 0x7F, so a comparison as signed char would take it for a control character.
  EXPECT_EQ(RemoveBlanks("  a b\tc\x01 "), "abc");
  EXPECT_EQ(RemoveBlanks(Cz(" Kč ")), Cz("Kč"));
  char a[] = "abcd", b[] = "wxyz";
  SwapBytes(a, b, 3);
  EXPECT_STREQ(a, "wxyd");
  EXPECT_STREQ(b, "abcz");
}

TEST(Chars, TablesStartAsIdentity) {
  // One entry in each table is spoiled first, otherwise the test would pass even if the reset did
  // nothing.
  InputCharTable['a'] = 'b';
  OutputCharTable[0xE8] = 0x9F;
  ResetCharTables();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(InputCharTable[i], i);
    EXPECT_EQ(OutputCharTable[i], i);
  }
}
