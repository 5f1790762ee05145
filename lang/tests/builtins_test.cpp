/*
 * Checks the built-in functions by building small postfix programs, evaluating them and comparing
 * the result with an expected value. Most checks are rows of one table: a row's function pushes
 * literals and calls through a ProgramBuilder, and Run turns the outcome into text that names its
 * type and value, or its error. The tests after the table need more than one result text, so they
 * build their expressions first, call Load, and then use Eval and look at the program's state.
 * That order matters, because Expr only hands back a number, which Eval uses once the program is
 * loaded. The random seed and the platform settings are shared global state, set just before they
 * are needed.
 */
#include <cstdint>

#include "common/config.h"
#include "common/dates.h"
#include "lang_fixture.h"
#include "tasks/notfound.h"

namespace qvo::langtest {
namespace {

// One row of the table: a program of a single expression and the text its evaluation must give.
struct Case {
  // Shown only when the comparison fails; it takes no part in the evaluation.
  const char* name;
  // Called inside the running test with that test's own builder, so a row can declare variables,
  // as the VAL rows do, without sharing them with other rows.
  Items items;
  // The type is part of the expectation, so a right number of the wrong type fails: INT of the
  // long 5 must be "EXTN 5.0", not "LONG 5". A runtime failure is expected as "ERR:" followed by
  // its message in UTF-8.
  const char* expect;
};

// The cases that read the configuration see these values.
class Builtins : public LangTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The base fixture is set up first and the settings are laid over it; TearDown undoes this in
  // the reverse order.
  void SetUp() override {
    LangTest::SetUp();
    // The PARAM row passes 2.4 and expects this text: the argument counts as 2, and parameter 2 is
    // kept at index 1.
    PlatformSettings.Param[1] = Cz("druhý");
    PlatformSettings.NetUserGroup = "skupina";
  }
  // PlatformSettings outlives the fixture, so values left here would be seen by later tests in the
  // same process.
  void TearDown() override {
    PlatformSettings.Param[1].clear();
    PlatformSettings.NetUserGroup.clear();
    LangTest::TearDown();
  }
};

// One body serves the whole table. Run receives the row's builder function, not a finished
// expression, and the row's name is added to the message because the generated test name does not
// contain it.
TEST_P(Builtins, GiveTheirResults) { EXPECT_EQ(Run(GetParam().items), GetParam().expect) << GetParam().name; }

using B = ProgramBuilder;
using V = std::vector<TExprItem>;
// Items are in postfix order, and the number given to Fn is how many values the call takes from
// the stack; MIN and MAX also get the type to compare in. Text positions count from 1: INS of "xy"
// into "ABC" at 2 gives "AxyBC", and POS from 4 in "ABCABC" finds "C" at 6. Literals with escapes
// are CP1250 bytes, while expectations are UTF-8. VAL also sets its variable: for "12a" the value
// 12 and the position 3 of the bad character combine as -12 + 3 = -9.
const Case kCases[] = {
    {"SUB from 0", [](B& b) { return V{b.LitText("ABCDEF"), b.LitLong(0), b.LitLong(2), Fn(TBuiltin::SUB, 3)}; }, "CHAR 'AB'"},
    {"SUB beyond", [](B& b) { return V{b.LitText("ABC"), b.LitLong(5), b.LitLong(2), Fn(TBuiltin::SUB, 3)}; }, "CHAR ''"},
    {"SUB rest", [](B& b) { return V{b.LitText("ABC"), b.LitLong(2), b.LitLong(10), Fn(TBuiltin::SUB, 3)}; }, "CHAR 'BC'"},
    {"SUB negative count", [](B& b) { return V{b.LitText("ABC"), b.LitLong(2), b.LitLong(-1), Fn(TBuiltin::SUB, 3)}; }, "CHAR ''"},
    {"LEN", [](B& b) { return V{b.LitText("ABC"), Fn(TBuiltin::LEN, 1)}; }, "LONG 3"},
    {"DEL", [](B& b) { return V{b.LitText("ABCDEF"), b.LitLong(2), b.LitLong(3), Fn(TBuiltin::DEL, 3)}; }, "CHAR 'AEF'"},
    {"DEL beyond end", [](B& b) { return V{b.LitText("ABCDEF"), b.LitLong(5), b.LitLong(30), Fn(TBuiltin::DEL, 3)}; }, "CHAR 'ABCD'"},
    {"DEL position 0", [](B& b) { return V{b.LitText("ABC"), b.LitLong(0), b.LitLong(1), Fn(TBuiltin::DEL, 3)}; }, "CHAR 'ABC'"},
    {"INS", [](B& b) { return V{b.LitText("xy"), b.LitText("ABC"), b.LitLong(2), Fn(TBuiltin::INS, 3)}; }, "CHAR 'AxyBC'"},
    {"INS appends", [](B& b) { return V{b.LitText("xy"), b.LitText("ABC"), b.LitLong(9), Fn(TBuiltin::INS, 3)}; }, "CHAR 'ABCxy'"},
    {"POS", [](B& b) { return V{b.LitText("C"), b.LitText("ABCABC"), b.LitLong(4), Fn(TBuiltin::POS, 3)}; }, "LONG 6"},
    {"POS none", [](B& b) { return V{b.LitText("X"), b.LitText("ABCABC"), b.LitLong(1), Fn(TBuiltin::POS, 3)}; }, "LONG 0"},
    {"REPT", [](B& b) { return V{b.LitText("ab"), b.LitLong(3), Fn(TBuiltin::REPT, 2)}; }, "CHAR 'ababab'"},
    {"REPT huge", [](B& b) { return V{b.LitText("a"), b.LitLong(2147483647), Fn(TBuiltin::REPT, 2), Fn(TBuiltin::LEN, 1)}; }, "LONG 255"},
    {"REPT empty huge", [](B& b) { return V{b.LitText(""), b.LitLong(2147483647), Fn(TBuiltin::REPT, 2)}; }, "CHAR ''"},
    {"REPL", [](B& b) { return V{b.LitText("XY"), b.LitText("ABC"), b.LitLong(5), Fn(TBuiltin::REPL, 3)}; }, "CHAR 'ABC XY'"},
    {"REPL inside", [](B& b) { return V{b.LitText("XY"), b.LitText("ABCD"), b.LitLong(2), Fn(TBuiltin::REPL, 3)}; }, "CHAR 'AXYD'"},
    {"REPL below 1", [](B& b) { return V{b.LitText("XY"), b.LitText("ABCD"), b.LitLong(-3), Fn(TBuiltin::REPL, 3)}; }, "CHAR 'XYCD'"},
    {"REPL from 256", [](B& b) { return V{b.LitText("XY"), b.LitText("AB"), b.LitLong(256), Fn(TBuiltin::REPL, 3)}; }, "CHAR 'AB'"},
    {"LTRIM", [](B& b) { return V{b.LitText(" \t a "), Fn(TBuiltin::LTRIM, 1)}; }, "CHAR 'a '"},
    {"RTRIM", [](B& b) { return V{b.LitText(" a \x01"), Fn(TBuiltin::RTRIM, 1)}; }, "CHAR ' a'"},
    {"TRIM", [](B& b) { return V{b.LitText("  a b  "), Fn(TBuiltin::TRIM, 1)}; }, "CHAR 'a b'"},
    {"UPCASE", [](B& b) { return V{b.LitText("a\xE8\xF8z"), Fn(TBuiltin::UPCASE, 1)}; }, "CHAR 'AČŘZ'"},
    {"LOCASE", [](B& b) { return V{b.LitText("A\xC8Z"), Fn(TBuiltin::LOCASE, 1)}; }, "CHAR 'ačz'"},
    {"STRPACK", [](B& b) { return V{b.LitText(" a b\tc "), Fn(TBuiltin::STRPACK, 1)}; }, "CHAR 'abc'"},
    {"TRANSLATE", [](B& b) { return V{b.LitText("abcab"), b.LitText("abx"), b.LitText("AB"), Fn(TBuiltin::TRANSLATE, 3)}; }, "CHAR 'ABcAB'"},
    {"WORDCOUNT", [](B& b) { return V{b.LitText(",a,,bb c,"), b.LitText(", "), Fn(TBuiltin::WORDCOUNT, 2)}; }, "LONG 3"},
    {"EXTRACTWORD", [](B& b) { return V{b.LitLong(2), b.LitText(",a,,bb c,"), b.LitText(", "), Fn(TBuiltin::EXTRACTWORD, 3)}; }, "CHAR 'bb'"},
    {"EXTRACTWORD none", [](B& b) { return V{b.LitLong(4), b.LitText("a b"), b.LitText(" "), Fn(TBuiltin::EXTRACTWORD, 3)}; }, "CHAR ''"},
    {"CENTER", [](B& b) { return V{b.LitText("ab"), b.LitLong(7), Fn(TBuiltin::CENTER, 2)}; }, "CHAR '  ab   '"},
    {"CENTER longer", [](B& b) { return V{b.LitText("abc"), b.LitLong(2), Fn(TBuiltin::CENTER, 2)}; }, "CHAR 'abc'"},
    {"STR long width", [](B& b) { return V{b.LitLong(12), b.LitLong(5), Fn(TBuiltin::STR, 2)}; }, "CHAR '   12'"},
    {"STRZ long", [](B& b) { return V{b.LitLong(12), b.LitLong(5), Fn(TBuiltin::STRZ, 2)}; }, "CHAR '00012'"},
    {"STRZ negative", [](B& b) { return V{b.LitLong(-12), b.LitLong(5), Fn(TBuiltin::STRZ, 2)}; }, "CHAR '00-12'"},
    {"STRZ negative fixed", [](B& b) { return V{b.LitReal(-2.5), b.LitLong(8), b.LitLong(2), Fn(TBuiltin::STRZ, 3)}; }, "CHAR '000-2.50'"},
    {"STRZ negative full width", [](B& b) { return V{b.LitLong(-123), b.LitLong(4), Fn(TBuiltin::STRZ, 2)}; }, "CHAR '-123'"},
    {"STR long plain", [](B& b) { return V{b.LitLong(-12), Fn(TBuiltin::STR, 1)}; }, "CHAR '-12'"},
    {"STR real free", [](B& b) { return V{b.LitReal(1.5), Fn(TBuiltin::STR, 1)}; }, "CHAR '1.5'"},
    {"STR fixed", [](B& b) { return V{b.LitReal(2.5), b.LitLong(8), b.LitLong(2), Fn(TBuiltin::STR, 3)}; }, "CHAR '    2.50'"},
    {"STR fixed half away", [](B& b) { return V{b.LitDble(0.125), b.LitLong(0), b.LitLong(2), Fn(TBuiltin::STR, 3)}; }, "CHAR '0.13'"},
    {"STR exponent", [](B& b) { return V{b.LitDble(1500), b.LitLong(-2), Fn(TBuiltin::STR, 2)}; }, "CHAR ' 1.50000000000000E+0003'"},
    {"STR exponent width", [](B& b) { return V{b.LitDble(1500), b.LitLong(12), Fn(TBuiltin::STR, 2)}; }, "CHAR ' 1.500E+0003'"},
    {"STR exponent narrow", [](B& b) { return V{b.LitDble(1500), b.LitLong(3), Fn(TBuiltin::STR, 2)}; }, "CHAR ' 1.5E+0003'"},
    {"STR comp", [](B& b) { return V{b.LitComp(-25), Fn(TBuiltin::STR, 1)}; }, "CHAR '-2.50000000000000E+0001'"},
    {"STR text", [](B& b) { return V{b.LitText("abcdef"), b.LitLong(3), Fn(TBuiltin::STR, 2)}; }, "CHAR 'abc'"},
    {"STR true", [](B& b) { return V{b.LitBool(true), Fn(TBuiltin::STR, 1)}; }, "CHAR 'ANO'"},
    {"STR false", [](B& b) { return V{b.LitBool(false), b.LitLong(4), Fn(TBuiltin::STR, 2)}; }, "CHAR 'NE  '"},
    {"STR date", [](B& b) { return V{b.LitDate(876582), Fn(TBuiltin::STR, 1)}; }, "CHAR '01.01.4000'"},
    {"ABS long", [](B& b) { return V{b.LitLong(-4), Fn(TBuiltin::ABS, 1)}; }, "LONG 4"},
    {"ABS sgle", [](B& b) { return V{b.LitSgle(-2.5f), Fn(TBuiltin::ABS, 1)}; }, "SGLE 2.5"},
    {"ABS comp", [](B& b) { return V{b.LitComp(-7), Fn(TBuiltin::ABS, 1)}; }, "COMP 7"},
    {"ABS text", [](B& b) { return V{b.LitText("x"), Fn(TBuiltin::ABS, 1)}; }, "ERR:Interní chyba č.442 v programu úlohy."},
    {"INT", [](B& b) { return V{b.LitDble(-2.7), Fn(TBuiltin::INT, 1)}; }, "DBLE -2.0"},
    {"INT long", [](B& b) { return V{b.LitLong(5), Fn(TBuiltin::INT, 1)}; }, "EXTN 5.0"},
    {"SQRT", [](B& b) { return V{b.LitReal(6.25), Fn(TBuiltin::SQRT, 1)}; }, "REAL 2.5"},
    {"SQRT negative", [](B& b) { return V{b.LitLong(-1), Fn(TBuiltin::SQRT, 1)}; }, "ERR:Nepřípustný argument funkce SQRT"},
    {"LN 0", [](B& b) { return V{b.LitLong(0), Fn(TBuiltin::LN, 1)}; }, "ERR:Nepřípustný argument funkce LN nebo LOG"},
    {"LOG", [](B& b) { return V{b.LitLong(1000), Fn(TBuiltin::LOG, 1)}; }, "EXTN 3.0"},
    {"EXP comp", [](B& b) { return V{b.LitComp(1), Fn(TBuiltin::EXP, 1)}; }, "ERR:Interní chyba č.564 v programu úlohy."},
    {"MAX", [](B& b) { return V{b.LitLong(3), b.LitLong(7), b.LitLong(7), b.LitLong(2), Fn(TBuiltin::MAX, 4, kTypeLong)}; }, "LONG 7"},
    {"MIN texts", [](B& b) { return V{b.LitText("b"), b.LitText("B"), Fn(TBuiltin::MIN, 2, kTypeChar)}; }, "CHAR 'B'"},
    {"MAX mixed as real", [](B& b) { return V{b.LitLong(3), b.LitDble(3.5), Fn(TBuiltin::MAX, 2, kTypeReal)}; }, "REAL 3.5"},
    {"MAX vect", [](B& b) { return V{b.LitLong(3), Fn(TBuiltin::MAX, 1, kTypeVect)}; }, "ERR:Interní chyba č.551 v programu úlohy."},
    {"DATEVALID", [](B& b) { return V{b.LitLong(29), b.LitLong(2), b.LitLong(2023), Fn(TBuiltin::DATEVALID, 3)}; }, "BOOL false"},
    {"DMYTODATE 4000", [](B& b) { return V{b.LitLong(1), b.LitLong(1), b.LitLong(4000), Fn(TBuiltin::DMYTODATE, 3)}; }, "DATE -1"},
    {"DMYTODATE", [](B& b) { return V{b.LitLong(1), b.LitLong(1), b.LitLong(1600), Fn(TBuiltin::DMYTODATE, 3)}; }, "DATE 0"},
    {"DAYOFWEEK Sunday", [](B& b) { return V{b.LitLong(15), b.LitLong(1), b.LitLong(2023), Fn(TBuiltin::DMYTODATE, 3), Fn(TBuiltin::DAYOFWEEK, 1)}; }, "LONG 7"},
    {"DATEINC month end",
     [](B& b) { return V{b.LitLong(31), b.LitLong(1), b.LitLong(2023), Fn(TBuiltin::DMYTODATE, 3), b.LitLong(0), b.LitLong(1), b.LitLong(0), Fn(TBuiltin::DATEINC, 4),
                          b.LitLong(3), b.LitLong(3), b.LitLong(2023), Fn(TBuiltin::DMYTODATE, 3), Op(kOpEq)}; },
     "BOOL true"},
    {"DATEINC back a month",
     [](B& b) { return V{b.LitLong(15), b.LitLong(1), b.LitLong(2023), Fn(TBuiltin::DMYTODATE, 3), b.LitLong(0), b.LitLong(-1), b.LitLong(0), Fn(TBuiltin::DATEINC, 4),
                          b.LitLong(15), b.LitLong(12), b.LitLong(2022), Fn(TBuiltin::DMYTODATE, 3), Op(kOpEq)}; },
     "BOOL true"},
    {"CHARTODATE and back",
     [](B& b) { return V{b.LitText("dd.mm.yyyy"), b.LitText("dd/mm/yy"), b.LitText("24/12/99"), Fn(TBuiltin::CHARTODATE, 2), Fn(TBuiltin::DATETOCHAR, 2)}; },
     "CHAR '24.12.1999'"},
    {"CHARTODATE of a short year of this century",
     [](B& b) { return V{b.LitText("dd.mm.yyyy"), b.LitText("dd.mm.yy"), b.LitText("15.03.24"), Fn(TBuiltin::CHARTODATE, 2), Fn(TBuiltin::DATETOCHAR, 2)}; },
     "CHAR '15.03.2024'"},
    {"CHARTODATE of a year place longer than any year",
     [](B& b) { return V{b.LitText("dd.mm.yyyyyyyyyy"), b.LitText("01.01.4294969322"), Fn(TBuiltin::CHARTODATE, 2), b.LitDate(-1), Op(kOpEq)}; },
     "BOOL true"},
    {"CHARTODATE of leading zeros in a long year place",
     [](B& b) { return V{b.LitText("dd.mm.yyyy"), b.LitText("dd.mm.yyyyyyyyyy"), b.LitText("01.01.0000002026"), Fn(TBuiltin::CHARTODATE, 2), Fn(TBuiltin::DATETOCHAR, 2)}; },
     "CHAR '01.01.2026'"},
    {"VAL long", [](B& b) { int v = b.Variable("P", kTypeLong); return V{b.LitText(" 12 "), b.Var(v), Fn(TBuiltin::VAL, 2)}; }, "LONG 12"},
    {"VAL fraction", [](B& b) { int v = b.Variable("P", kTypeLong); return V{b.LitText("1.5"), b.Var(v), Fn(TBuiltin::VAL, 2)}; }, "EXTN 1.5"},
    {"VAL comp", [](B& b) { int v = b.Variable("P", kTypeLong); return V{b.LitText("9876543210"), b.Var(v), Fn(TBuiltin::VAL, 2)}; }, "COMP 9876543210"},
    {"VAL position", [](B& b) { int v = b.Variable("P", kTypeLong); return V{b.LitText("12a"), b.Var(v), Fn(TBuiltin::VAL, 2), Op(kOpNeg), b.Var(v), Op(kOpAdd)}; }, "LONG -9"},
    {"VAL huge exponent", [](B& b) { int v = b.Variable("P", kTypeLong); return V{b.LitText("1e999999"), b.Var(v), Fn(TBuiltin::VAL, 2), Fn(TBuiltin::STR, 1)}; }, "CHAR '+Inf'"},
    {"VAL 255 digits", [](B& b) { int v = b.Variable("P", kTypeLong); return V{b.LitText(std::string(255, '9')), b.Var(v), Fn(TBuiltin::VAL, 2), b.LitLong(1), Op(kOpGt)}; }, "BOOL true"},
    {"PARAM", [](B& b) { return V{b.LitDble(2.4), Fn(TBuiltin::PARAM, 1)}; }, "CHAR 'druhý'"},
    {"PARAM outside", [](B& b) { return V{b.LitLong(10), Fn(TBuiltin::PARAM, 1)}; }, "CHAR ''"},
    {"PARAM text", [](B& b) { return V{b.LitText("1"), Fn(TBuiltin::PARAM, 1)}; }, "ERR:Interní chyba č.752 v programu úlohy."},
    {"GNAME", [](B&) { return V{Fn(TBuiltin::GNAME, 0)}; }, "CHAR 'skupina'"},
    {"UNAME", [](B&) { return V{Fn(TBuiltin::UNAME, 0)}; }, "CHAR ''"},
    {"UNAMEF", [](B&) { return V{Fn(TBuiltin::UNAMEF, 0)}; }, "CHAR ''"},
    {"GSELTAG", [](B&) { return V{Fn(TBuiltin::GSELTAG, 0)}; }, "CHAR ''"},
    {"MEMAVAIL", [](B&) { return V{Fn(TBuiltin::MEMAVAIL, 0)}; }, "LONG 0"},
    {"MAXAVAIL", [](B&) { return V{Fn(TBuiltin::MAXAVAIL, 0)}; }, "LONG 0"},
    {"TESTOK", [](B&) { return V{Fn(TBuiltin::TESTOK, 0)}; }, "BOOL true"},
    {"ERRONLY", [](B&) { return V{Fn(TBuiltin::ERRONLY, 0)}; }, "BOOL false"},
    {"FLDEXITC", [](B&) { return V{Fn(TBuiltin::FLDEXITC, 0)}; }, "LONG 0"},
    {"SUBTASK", [](B&) { return V{Fn(TBuiltin::SUBTASK, 0)}; }, "CHAR ''"},
    {"RIGHTS of a constant", [](B& b) { return V{b.LitLong(1), Fn(TBuiltin::RIGHTS, 1)}; }, "LONG 15"},
    {"INFLDI balances", [](B& b) { return V{b.LitLong(3), Fn(TBuiltin::INFLDI, 1)}; }, "LONG 0"},
    {"INFLDD balances", [](B&) { return V{Fn(TBuiltin::INFLDD, 0)}; }, "CHAR ''"},
    {"ISNULL text", [](B& b) { return V{b.LitText("^  "), Fn(TBuiltin::ISNULL, 1)}; }, "BOOL true"},
    {"ISNULL long", [](B& b) { return V{b.LitLong(-2147483647), Fn(TBuiltin::ISNULL, 1)}; }, "BOOL true"},
    {"ISNULL date", [](B& b) { return V{b.LitDate(876582), Fn(TBuiltin::ISNULL, 1)}; }, "BOOL true"},
    {"ISNULL zero", [](B& b) { return V{b.LitDble(0), Fn(TBuiltin::ISNULL, 1)}; }, "BOOL false"},
    {"ISNULL bool", [](B& b) { return V{b.LitBool(true), Fn(TBuiltin::ISNULL, 1)}; }, "ERR:Interní chyba č.5693 v programu úlohy."},
    {"RELFOUND blanks", [](B& b) { return V{b.LitText("   "), Fn(TBuiltin::RELFOUND, 1)}; }, "BOOL false"},
    {"RELFOUND text", [](B& b) { return V{b.LitText("abc"), Fn(TBuiltin::RELFOUND, 1)}; }, "BOOL true"},
    {"RELFOUND marker text", [](B& b) { return V{b.LitText("?    "), Fn(TBuiltin::RELFOUND, 1)}; }, "BOOL false"},
    {"RELFOUND bool", [](B& b) { return V{b.LitBool(false), Fn(TBuiltin::RELFOUND, 1)}; }, "BOOL false"},
    {"RELFOUND zero double", [](B& b) { return V{b.LitDble(0), Fn(TBuiltin::RELFOUND, 1)}; }, "BOOL true"},
    {"RELFOUND vect", [](B& b) { return V{b.Lit(kTypeVect, std::vector<uint8_t>(18)), Fn(TBuiltin::RELFOUND, 1)}; }, "ERR:Interní chyba č.640 v programu úlohy."},
};

// Rows without a name generator are numbered by their place, from 0, so a row inserted in the
// middle shifts the numbers of those after it in test filters and reports.
INSTANTIATE_TEST_SUITE_P(Table, Builtins, ::testing::ValuesIn(kCases));

// The table shows that a plain zero double counts as found. This test covers the opposite side:
// for each numeric and date type the reserved marker value must be recognised, whatever its width.
TEST_F(LangTest, RelFoundIsFalseForEveryNotFoundMarker) {
  // The letter selects the marker to write, while type and size describe the literal that carries
  // it. All three have to agree, for example 'R' with the 6-byte real and 'X' with the 10-byte
  // extended.
  struct M { char letter; uint8_t type; size_t size; };
  for (M m : {M{'I', kTypeLong, 4}, M{'R', kTypeReal, 6}, M{'S', kTypeSgle, 4}, M{'O', kTypeDble, 8},
              M{'X', kTypeExtn, 10}, M{'P', kTypeComp, 8}, M{'D', kTypeDate, 4}}) {
    // The buffer starts as zeros, which for a double would count as found, so the result depends
    // on the marker really being written.
    std::vector<uint8_t> bytes(m.size);
    // A refused letter or size stops the test here; otherwise RELFOUND would be judged on bytes
    // that are no marker.
    ASSERT_TRUE(WriteNotFoundMarker(m.letter, bytes.data(), bytes.size()));
    const int e = b.Expr({b.Lit(m.type, bytes), Fn(TBuiltin::RELFOUND, 1)});
    // The same builder grows by one expression in each round, so the program is loaded again
    // before the new expression is evaluated.
    Load();
    EXPECT_EQ(Show(Eval(e)), "BOOL false") << m.letter;
  }
}

// RANDOM must reproduce a fixed sequence from a given seed, so the test runs the same recurrence
// beside it and compares five successive draws.
TEST_F(LangTest, RandomFollowsTheSeedFormula) {
  const int e = b.Expr({Fn(TBuiltin::RANDOM, 0)});
  Load();
  // Set after loading and right before the first draw, so that both sequences start from the same
  // state.
  RandSeed = 12345;
  uint32_t seed = 12345;
  for (int i = 0; i < 5; ++i) {
    // Unsigned arithmetic keeps the result modulo 2^32. From 12345 the first step gives
    // 1663807411486, which is reduced to 1655067934, and so the first draw is about 0.38535.
    seed = seed * 134775813u + 1u;
    const TProgValue r = Eval(e);
    // Exact comparison is possible because a 32-bit integer divided by 2^32 has an exact double.
    // The result lies from 0 up to, but not including, 1.
    EXPECT_EQ(ValueToReal(r), double(seed) / 4294967296.0);
  }
}

// DVNEW gives a dynamic array its bounds and storage and returns a code: 0 for success, 1 when it
// is already allocated, 2 for an unusable bound, 3 for a low bound above the high one, 4 for too
// large a size. The calls run in a chosen order, as each depends on what the earlier ones left
// allocated.
TEST_F(LangTest, DvNewAllocatesComputesWideAndReportsCodes) {
  // Two dimensions of 4-byte elements, each with placeholder bounds 1 to 1 until DVNEW sets them.
  const int a = b.Unallocated("A", kTypeLong, 0, {{1, 1}, {1, 1}});
  // Elements of 256 bytes bring the total close to 64 KB with few elements, so one bound decides
  // between success and refusal.
  const int big = b.Unallocated("BIG", kTypeChar, 256, {{1, 1}});
  const int r = b.Variable("R", kTypeLong);
  // As many bounds as dimensions means that only the high ones are given, and the low ones stay 1.
  // The count of 3 passed to Fn includes the variable itself.
  const int hiOnly = b.Expr({b.Var(a), b.LitLong(3), b.LitLong(4), Fn(TBuiltin::DVNEW, 3)});
  const int again = b.Expr({b.Var(a), b.LitLong(3), b.LitLong(4), Fn(TBuiltin::DVNEW, 3)});
  const int assign = b.Expr({b.Var(a, 2)});
  (void)assign;
  const int tooBig = b.Expr({b.Var(big), b.LitLong(256), Fn(TBuiltin::DVNEW, 2)});  // 65536 bytes: wraps in 16 bits
  // INT32_MIN is refused as a bound in itself, before any question of size. Its neighbour
  // -2147483647 passes as a bound in the test of huge bounds, where the refusal is for size.
  const int bad = b.Expr({b.Var(big), b.LitLong(INT32_MIN), Fn(TBuiltin::DVNEW, 2)});
  // Two bounds for one dimension form a low and high pair, here 5 to 2.
  const int inverted = b.Expr({b.Var(big), b.LitLong(5), b.LitLong(2), Fn(TBuiltin::DVNEW, 3)});
  const int edge = b.Expr({b.Var(big), b.LitLong(255), Fn(TBuiltin::DVNEW, 2)});  // 65280 bytes
  (void)r;
  Load();
  EXPECT_EQ(Show(Eval(hiOnly)), "LONG 0");
  // A is declared first, so its dimensions are in record 0.
  EXPECT_EQ(p.DimRecords[0].Dims[0].High, 3);
  EXPECT_EQ(p.DimRecords[0].Dims[1].Low, 1);
  // 3 * 4 elements of 4 bytes are 48 bytes. Variable numbers start at 1 and the array of extents
  // at 0, hence the subtraction.
  EXPECT_EQ(p.VarExtent[size_t(a) - 1], 48u);
  // The same call a second time is refused, since the first one left A allocated.
  EXPECT_EQ(Show(Eval(again)), "LONG 1");
  EXPECT_EQ(Show(Eval(tooBig)), "LONG 4");
  EXPECT_EQ(Show(Eval(bad)), "LONG 2");
  EXPECT_EQ(Show(Eval(inverted)), "LONG 3");
  // This succeeds only because the three refused calls before it left BIG unallocated; otherwise
  // the code would be 1. 255 elements of 256 bytes make 65280.
  EXPECT_EQ(Show(Eval(edge)), "LONG 0");
  EXPECT_EQ(p.VarExtent[size_t(big) - 1], 65280u);
}

// Bounds whose product passes 64 bits are refused as too large, not
// wrapped into a small size.
TEST_F(LangTest, DvNewOfHugeBoundsIsTooLarge) {
  const int a = b.Unallocated("A", kTypeLong, 0, {{1, 1}, {1, 1}});
  const int c = b.Unallocated("C", kTypeLong, 0, {{1, 1}, {1, 1}, {1, 1}});
  // Four bounds for two dimensions are two pairs. Each spans 4294967295 elements, so the span
  // alone does not fit in 32 bits, and the product of both times 4 bytes passes 2^64.
  const int huge = b.Expr({b.Var(a), b.LitLong(-2147483647), b.LitLong(2147483647), b.LitLong(-2147483647),
                           b.LitLong(2147483647), Fn(TBuiltin::DVNEW, 5)});
  // Here the high bounds alone overflow: the true size is near 2^94 bytes, yet modulo 2^64 it
  // would be 4294967296, whose low 32 bits are 0. A check made after narrowing would take that for
  // an empty array.
  const int three = b.Expr({b.Var(c), b.LitLong(2147483647), b.LitLong(2147483647), b.LitLong(1 << 30),
                            Fn(TBuiltin::DVNEW, 4)});
  Load();
  EXPECT_EQ(Show(Eval(huge)), "LONG 4");
  EXPECT_EQ(Show(Eval(three)), "LONG 4");
  // A refused call must leave the variable without storage.
  EXPECT_EQ(p.VarAddress[size_t(a) - 1], nullptr);
}

// The limit lies below 64 KB: 65521 bytes would fit in 16 bits and are still refused as too large,
// while the 65280 bytes of the earlier test are accepted.
TEST_F(LangTest, DvNewRefusesFromTheTrueTotal65521) {
  // With no dimensions the total is the element size itself, which allows a total that is not a
  // multiple of anything convenient. DVNEW then takes the variable as its only argument.
  const int c = b.Unallocated("C", kTypeChar, 65521, {});
  const int e = b.Expr({b.Var(c), Fn(TBuiltin::DVNEW, 1)});
  Load();
  EXPECT_EQ(Show(Eval(e)), "LONG 4");
}

}  // namespace
}  // namespace qvo::langtest
