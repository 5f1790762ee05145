// Case, diacritics and calendar functions against Python's cp1250 codec,
// unicodedata and datetime.
#include <sstream>

#include "lang_fixture.h"
#include "testkit/process.h"

namespace qvo::langtest {
namespace {

// Prints one row per byte: the byte, its upper case, its lower case and its letter without the
// diacritic. A byte stands for itself where cp1250 leaves it undefined or the case change has no
// single-byte result: 0xDF uppercases to "SS", two bytes, so the row keeps 0xDF. The base letter
// comes from the Unicode name: LATIN SMALL LETTER C WITH CARON gives C, lowered to c because of
// SMALL.
const char* const kCharScript = R"PY(
import unicodedata
for b in range(256):
    c = bytes([b]).decode('cp1250', errors='replace')
    def enc(s):
        try:
            e = s.encode('cp1250')
            return e[0] if len(e) == 1 else b
        except UnicodeEncodeError:
            return b
    up = enc(c.upper()) if c != '\ufffd' else b
    lo = enc(c.lower()) if c != '\ufffd' else b
    base = b
    name = unicodedata.name(c, '') if c != '\ufffd' else ''
    if b >= 128 and ' WITH ' in name and name.startswith('LATIN '):
        letter = name.split(' LETTER ')[1].split(' WITH ')[0]
        base = ord(letter.lower() if 'SMALL' in name else letter)
    print(b, up, lo, base)
)PY";

TEST_F(LangTest, CaseAndDiacriticsOverAllBytesFollowCodePage1250) {
  std::string all;
  // Byte 0 is left out of the text, so byte n stands at index n - 1.
  for (int i = 1; i < 256; ++i) all += char(i);
  const int up = b.Expr({b.LitText(all), Fn(TBuiltin::UPCASE, 1)});
  const int lo = b.Expr({b.LitText(all), Fn(TBuiltin::LOCASE, 1)});
  const int rd = b.Expr({b.LitText(all), Fn(TBuiltin::REMDIA, 1)});
  Load();
  const std::string U = ValueToText(Eval(up)), L = ValueToText(Eval(lo)), R = ValueToText(Eval(rd));
  ASSERT_EQ(U.size(), 255u);
  std::string out;
  ASSERT_EQ(testkit::RunPython(kCharScript, {}, &out), 0);
  std::istringstream in(out);
  int byte, pu, pl, pb, rows = 0;
  while (in >> byte >> pu >> pl >> pb) {
    ++rows;
    // The script also prints a row for byte 0, which has no character in the text; its index would
    // wrap below zero.
    if (byte == 0) continue;
    EXPECT_EQ(uint8_t(U[size_t(byte) - 1]), pu) << "UPCASE of " << byte;
    EXPECT_EQ(uint8_t(L[size_t(byte) - 1]), pl) << "LOCASE of " << byte;
    EXPECT_EQ(uint8_t(R[size_t(byte) - 1]), pb) << "REMDIA of " << byte;
  }
  // Extraction stops at the first malformed or missing row, so the count shows that no byte was
  // skipped.
  EXPECT_EQ(rows, 256);
}

// The fixed seed repeats the same dates on each run, and the ranges overshoot on purpose: day 0
// and 32, month 0 and 13, years outside 1600 to 3999. Two-digit years pivot at 50: 49 becomes
// 2049, 50 becomes 1950. Day number 0 is 1 January 1600; a refused date prints -1 and weekday 0, a
// valid one Monday 1 to Sunday 7.
const char* const kDateScript = R"PY(
import datetime, random
rnd = random.Random(7)
base = datetime.date(1600, 1, 1).toordinal()
for i in range(3000):
    d = rnd.randint(0, 32); m = rnd.randint(0, 13); y = rnd.choice([rnd.randint(1590, 4005), rnd.randint(0, 99)])
    yy = y if y >= 100 else (1900 + y if 1900 + y >= 1950 else 2000 + y)
    try:
        dt = datetime.date(yy, m, d)
        ok = 1600 <= yy <= 3999
    except ValueError:
        ok = False
    num = dt.toordinal() - base if ok else -1
    dow = dt.isoweekday() if ok else 0
    print(d, m, y, int(ok), num, dow)
)PY";

TEST_F(LangTest, DateFunctionsAgreeWithPythonDatetime) {
  std::string out;
  ASSERT_EQ(testkit::RunPython(kDateScript, {}, &out), 0);
  std::istringstream in(out);
  int d, m, y, ok, num, dow, rows = 0;
  while (in >> d >> m >> y >> ok >> num >> dow) {
    ++rows;
    ProgramBuilder pb;
    const int valid = pb.Expr({pb.LitLong(d), pb.LitLong(m), pb.LitLong(y), Fn(TBuiltin::DATEVALID, 3)});
    const int date = pb.Expr({pb.LitLong(d), pb.LitLong(m), pb.LitLong(y), Fn(TBuiltin::DMYTODATE, 3)});
    // Items are in postfix order: DAYOFWEEK takes the date that DMYTODATE leaves.
    const int week = pb.Expr({pb.LitLong(d), pb.LitLong(m), pb.LitLong(y), Fn(TBuiltin::DMYTODATE, 3), Fn(TBuiltin::DAYOFWEEK, 1)});
    TTaskProgram prog;
    pb.Build(prog);
    EnterRunContext(nullptr, &prog, kValueStackSize);
    EXPECT_EQ(ValueToBool(Eval(valid)), ok != 0) << d << "." << m << "." << y;
    EXPECT_EQ(ValueToDate(Eval(date)), num) << d << "." << m << "." << y;
    // For a refused date the script's 0 is only a filler, so the weekday is compared for valid
    // dates alone.
    if (ok) EXPECT_EQ(ValueToLong(Eval(week)), dow) << d << "." << m << "." << y;
    ASSERT_TRUE(ErrorText.empty());
    LeaveRunContext();
  }
  EXPECT_EQ(rows, 3000);
}

TEST_F(LangTest, RandomFromSeed12345FollowsPython) {
  std::string out;
  // The generator steps before it prints, so the first row is already the successor of 12345. repr
  // gives digits that read back as the identical double, which allows the exact comparison below.
  ASSERT_EQ(testkit::RunPython("s = 12345\nfor i in range(1000):\n    s = (s * 134775813 + 1) % 2**32\n    print(repr(s / 2**32))\n",
                               {}, &out),
            0);
  const int e = b.Expr({Fn(TBuiltin::RANDOM, 0)});
  Load();
  // Set once: each evaluation advances the seed, so one extra or missing call would shift all
  // later rows.
  RandSeed = 12345;
  std::istringstream in(out);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    ++rows;
    long double expect = 0;
    ASSERT_TRUE(ParseDecimal(line, expect));
    ASSERT_EQ(ValueToReal(Eval(e)), double(expect)) << rows;
    p.WorkTop = p.WorkStoredSize;  // as each statement releases its temporaries
  }
  EXPECT_EQ(rows, 1000);
}

}  // namespace
}  // namespace qvo::langtest
