/*
 * Checks the expression evaluator, first against a table of small postfix programs and then
 * against its size limits. For a table row, a callable builds the items through the program
 * builder, and Run turns them into one string holding either a type and value or an error text,
 * which is compared as a whole. The limit tests take the steps one by one: they add expressions
 * with Expr, call Load, then pass the numbers Expr returned to Eval. They read the outcome from
 * the returned value, from ErrorText and from the work area's top, so ErrorText has to be cleared
 * between two evaluations.
 */
#include <cstdint>

#include "lang_fixture.h"

namespace qvo::langtest {
namespace {

// Rows fill this by position, so a new or reordered field means changing the whole table.
struct Case {
  // Shown only when the row fails; it has no part in the evaluation and need not be a valid
  // identifier.
  const char* name;
  // A callable rather than a finished list, because the Lit calls need a builder and none exists
  // yet when the static table is set up. It also lets a row alter an item before returning it: the
  // "unknown kind" row makes a good LONG literal and then sets Kind to 7.
  Items items;
  // The type word is compared along with the value, since a mixed operation also picks a result
  // type: COMP 10 plus SGLE 0.5 must give "SGLE 10.5", and LONG 7 / 2 must give "EXTN 3.5"
  // although both operands are whole. A row that must fail holds "ERR:" and the full message. The
  // number in it matters, as text operands give 5649 for minus but 5894 for times.
  const char* expect;
};

// LangTest brings Run and the parameter interface brings GetParam. GoogleTest constructs a new
// fixture object for each row, so members filled by one row do not carry over to the next.
class Operators : public LangTest, public ::testing::WithParamInterface<Case> {};

// The row's name is streamed into the message because the generated test is known by an index,
// which alone would not tell which operation failed.
TEST_P(Operators, GiveTheTypeAndValue) { EXPECT_EQ(Run(GetParam().items), GetParam().expect) << GetParam().name; }

using B = ProgramBuilder;
// Operands come before their operator, so {5, 7, Sub} is 5 - 7 = -2. LONG results wrap at 32 bits:
// 65536 * 65536 is 2^32 and leaves 0. LONG DIV truncates (-7 DIV 2 = -3), while COMP DIV rounds to
// nearest with ties to even: 3.5 gives 4 and 2.5 gives 2. COMP MOD still follows truncation, so -7
// MOD 2 is -1 and does not pair with the DIV result of -4. Floating operands of DIV are first
// rounded to LONG, ties to even, which is why 2.5 DIV 1 is 2 and 3.5 DIV 1 is 4.
const Case kCases[] = {
    {"long add", [](B& b) { return std::vector{b.LitLong(2), b.LitLong(3), Op(kOpAdd)}; }, "LONG 5"},
    {"long wraps", [](B& b) { return std::vector{b.LitLong(2147483647), b.LitLong(1), Op(kOpAdd)}; }, "LONG -2147483648"},
    {"long sub", [](B& b) { return std::vector{b.LitLong(5), b.LitLong(7), Op(kOpSub)}; }, "LONG -2"},
    {"long mul wraps", [](B& b) { return std::vector{b.LitLong(65536), b.LitLong(65536), Op(kOpMul)}; }, "LONG 0"},
    {"long div gives extn", [](B& b) { return std::vector{b.LitLong(7), b.LitLong(2), Op(kOpDiv)}; }, "EXTN 3.5"},
    {"long DIV", [](B& b) { return std::vector{b.LitLong(7), b.LitLong(2), Op(kOpIntDiv)}; }, "LONG 3"},
    {"neg long DIV", [](B& b) { return std::vector{b.LitLong(-7), b.LitLong(2), Op(kOpIntDiv)}; }, "LONG -3"},
    {"long MOD sign of dividend", [](B& b) { return std::vector{b.LitLong(-7), b.LitLong(2), Op(kOpMod)}; }, "LONG -1"},
    {"min DIV -1", [](B& b) { return std::vector{b.LitLong(INT32_MIN), b.LitLong(-1), Op(kOpIntDiv)}; }, "LONG -2147483648"},
    {"min MOD -1", [](B& b) { return std::vector{b.LitLong(INT32_MIN), b.LitLong(-1), Op(kOpMod)}; }, "LONG 0"},
    {"long MOD 0", [](B& b) { return std::vector{b.LitLong(5), b.LitLong(0), Op(kOpMod)}; }, "ERR:Dělení nulou"},
    {"long DIV 0", [](B& b) { return std::vector{b.LitLong(5), b.LitLong(0), Op(kOpIntDiv)}; }, "ERR:Dělení nulou"},
    {"long / 0", [](B& b) { return std::vector{b.LitLong(5), b.LitLong(0), Op(kOpDiv)}; }, "ERR:Dělení nulou"},
    {"comp DIV rounds up", [](B& b) { return std::vector{b.LitComp(7), b.LitComp(2), Op(kOpIntDiv)}; }, "COMP 4"},
    {"comp DIV half even", [](B& b) { return std::vector{b.LitComp(5), b.LitComp(2), Op(kOpIntDiv)}; }, "COMP 2"},
    {"comp DIV negative", [](B& b) { return std::vector{b.LitComp(-7), b.LitComp(2), Op(kOpIntDiv)}; }, "COMP -4"},
    {"comp DIV long", [](B& b) { return std::vector{b.LitComp(9), b.LitLong(4), Op(kOpIntDiv)}; }, "COMP 2"},
    {"comp MOD", [](B& b) { return std::vector{b.LitComp(-7), b.LitComp(2), Op(kOpMod)}; }, "COMP -1"},
    {"comp MOD 0", [](B& b) { return std::vector{b.LitComp(5), b.LitComp(0), Op(kOpMod)}; }, "ERR:Dělení nulou"},
    {"comp DIV 0", [](B& b) { return std::vector{b.LitComp(5), b.LitComp(0), Op(kOpIntDiv)}; }, "ERR:Dělení nulou"},
    {"comp min DIV -1", [](B& b) { return std::vector{b.LitComp(INT64_MIN), b.LitComp(-1), Op(kOpIntDiv)}; }, "COMP -9223372036854775808"},
    {"comp min MOD -1", [](B& b) { return std::vector{b.LitComp(INT64_MIN), b.LitComp(-1), Op(kOpMod)}; }, "COMP 0"},
    {"comp / comp rounds", [](B& b) { return std::vector{b.LitComp(7), b.LitComp(2), Op(kOpDiv)}; }, "COMP 4"},
    // A COMP result outside the type stops the run, as REAL's does; only an
    // operand that is no number gives no number.
    {"comp + overflows", [](B& b) { return std::vector{b.LitComp(INT64_MAX), b.LitComp(1), Op(kOpAdd)}; },
     "ERR:Konstantu 9.22337203685478E+0018 s plovoucí des.tečkou nelze převést na COMP"},
    {"comp + long overflows", [](B& b) { return std::vector{b.LitComp(INT64_MAX), b.LitLong(1), Op(kOpAdd)}; },
     "ERR:Konstantu 9.22337203685478E+0018 s plovoucí des.tečkou nelze převést na COMP"},
    {"comp - overflows", [](B& b) { return std::vector{b.LitComp(-INT64_MAX), b.LitComp(2), Op(kOpSub)}; },
     "ERR:Konstantu -9.22337203685478E+0018 s plovoucí des.tečkou nelze převést na COMP"},
    {"comp * overflows", [](B& b) { return std::vector{b.LitComp(int64_t(1) << 40), b.LitComp(int64_t(1) << 40), Op(kOpMul)}; },
     "ERR:Konstantu 1.20892581961463E+0024 s plovoucí des.tečkou nelze převést na COMP"},
    {"comp sum at the top", [](B& b) { return std::vector{b.LitComp(INT64_MAX - 1), b.LitComp(1), Op(kOpAdd)}; },
     "COMP 9223372036854775807"},
    {"comp no number - 1", [](B& b) { return std::vector{b.LitComp(INT64_MIN), b.LitComp(1), Op(kOpSub)}; },
     "COMP -9223372036854775808"},
    {"neg comp no number", [](B& b) { return std::vector{b.LitComp(INT64_MIN), Op(kOpNeg)}; }, "COMP -9223372036854775808"},
    {"real + long", [](B& b) { return std::vector{b.LitReal(1.5), b.LitLong(2), Op(kOpAdd)}; }, "REAL 3.5"},
    {"sgle * long", [](B& b) { return std::vector{b.LitSgle(1.5f), b.LitLong(3), Op(kOpMul)}; }, "SGLE 4.5"},
    {"dble - real", [](B& b) { return std::vector{b.LitDble(2.0), b.LitReal(0.5), Op(kOpSub)}; }, "DBLE 1.5"},
    {"extn + dble", [](B& b) { return std::vector{b.LitExtn(1.25L), b.LitDble(1.0), Op(kOpAdd)}; }, "EXTN 2.25"},
    {"comp + long", [](B& b) { return std::vector{b.LitComp(10), b.LitLong(5), Op(kOpAdd)}; }, "COMP 15"},
    {"comp + sgle", [](B& b) { return std::vector{b.LitComp(10), b.LitSgle(0.5f), Op(kOpAdd)}; }, "SGLE 10.5"},
    {"real over sgle", [](B& b) { return std::vector{b.LitSgle(1.0f), b.LitReal(2.0), Op(kOpDiv)}; }, "REAL 5.0E-1"},
    {"dble / 0", [](B& b) { return std::vector{b.LitDble(1.0), b.LitDble(0.0), Op(kOpDiv)}; }, "ERR:Dělení nulou"},
    {"dble over real", [](B& b) { return std::vector{b.LitDble(0x1p100), b.LitReal(0x1p100), Op(kOpMul)}; }, "DBLE 1.60693804425899E+60"},
    {"real product too big",
     [](B& b) { return std::vector{b.LitReal(0x1p100), b.LitReal(0x1p100), Op(kOpMul)}; },
     "ERR:Konstantu 1.60693804425899E+0060 s plovoucí des.tečkou nelze převést na REAL"},
    {"neg long", [](B& b) { return std::vector{b.LitLong(5), Op(kOpNeg)}; }, "LONG -5"},
    {"neg long min", [](B& b) { return std::vector{b.LitLong(INT32_MIN), Op(kOpNeg)}; }, "LONG -2147483648"},
    {"neg real", [](B& b) { return std::vector{b.LitReal(2.5), Op(kOpNeg)}; }, "REAL -2.5"},
    {"neg comp", [](B& b) { return std::vector{b.LitComp(3), Op(kOpNeg)}; }, "COMP -3"},
    {"neg text", [](B& b) { return std::vector{b.LitText("A"), Op(kOpNeg)}; }, "ERR:Interní chyba č.5673 v programu úlohy."},
    {"concat", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("C"), Op(kOpAdd)}; }, "CHAR 'ABC'"},
    {"text minus", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("C"), Op(kOpSub)}; }, "ERR:Interní chyba č.5649 v programu úlohy."},
    {"text times", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("C"), Op(kOpMul)}; }, "ERR:Interní chyba č.5894 v programu úlohy."},
    {"text over", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("C"), Op(kOpDiv)}; }, "ERR:Interní chyba č.9845 v programu úlohy."},
    {"bool plus", [](B& b) { return std::vector{b.LitBool(true), b.LitBool(true), Op(kOpAdd)}; }, "ERR:Interní chyba č.8934 v programu úlohy."},
    {"text < longer", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("ABC"), Op(kOpLt)}; }, "BOOL true"},
    {"B > AB", [](B& b) { return std::vector{b.LitText("B"), b.LitText("AB"), Op(kOpGt)}; }, "BOOL true"},
    {"a > B", [](B& b) { return std::vector{b.LitText("a"), b.LitText("B"), Op(kOpGt)}; }, "BOOL true"},
    {"text = needs length", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("AB "), Op(kOpEq)}; }, "BOOL false"},
    {"text <>", [](B& b) { return std::vector{b.LitText("AB"), b.LitText("AB "), Op(kOpNe)}; }, "BOOL true"},
    {"high byte above low", [](B& b) { return std::vector{b.LitText("\xE1"), b.LitText("z"), Op(kOpGe)}; }, "BOOL true"},
    {"long < real", [](B& b) { return std::vector{b.LitLong(3), b.LitReal(3.5), Op(kOpLt)}; }, "BOOL true"},
    {"long <= long", [](B& b) { return std::vector{b.LitLong(3), b.LitLong(3), Op(kOpLe)}; }, "BOOL true"},
    {"comp > extn", [](B& b) { return std::vector{b.LitComp(3), b.LitExtn(2.5L), Op(kOpGt)}; }, "BOOL true"},
    {"comp = long", [](B& b) { return std::vector{b.LitComp(3), b.LitLong(3), Op(kOpEq)}; }, "BOOL true"},
    {"date <", [](B& b) { return std::vector{b.LitDate(100), b.LitDate(101), Op(kOpLt)}; }, "BOOL true"},
    {"bool false < true", [](B& b) { return std::vector{b.LitBool(false), b.LitBool(true), Op(kOpLt)}; }, "BOOL true"},
    {"sgle = dble", [](B& b) { return std::vector{b.LitSgle(0.5f), b.LitDble(0.5), Op(kOpEq)}; }, "BOOL true"},
    {"text vs long", [](B& b) { return std::vector{b.LitText("1"), b.LitLong(1), Op(kOpEq)}; }, "ERR:Interní chyba č.3223 v programu úlohy."},
    {"not", [](B& b) { return std::vector{b.LitBool(false), Op(kOpNot)}; }, "BOOL true"},
    {"and", [](B& b) { return std::vector{b.LitBool(true), b.LitBool(false), Op(kOpAnd)}; }, "BOOL false"},
    {"or", [](B& b) { return std::vector{b.LitBool(false), b.LitBool(true), Op(kOpOr)}; }, "BOOL true"},
    {"xor", [](B& b) { return std::vector{b.LitBool(true), b.LitBool(true), Op(kOpXor)}; }, "BOOL false"},
    {"real DIV 1 rounds", [](B& b) { return std::vector{b.LitReal(2147483647.4), b.LitLong(1), Op(kOpIntDiv)}; }, "LONG 2147483647"},
    {"2.5 to long", [](B& b) { return std::vector{b.LitDble(2.5), b.LitLong(1), Op(kOpIntDiv)}; }, "LONG 2"},
    {"3.5 to long", [](B& b) { return std::vector{b.LitDble(3.5), b.LitLong(1), Op(kOpIntDiv)}; }, "LONG 4"},
    {"-2147483647.5 refused", [](B& b) { return std::vector{b.LitDble(-2147483647.5), b.LitLong(1), Op(kOpIntDiv)}; },
     "ERR:Konstantu -2.1474836475E+0009 s plovoucí des.tečkou nelze převést na LONG"},
    {"comp refused for long", [](B& b) { return std::vector{b.LitComp(2147483648LL), Fn(TBuiltin::PARAM, 1)}; },
     "ERR:Konstantu  2.14748364800000E+0009 s plovoucí des.tečkou nelze převést na LONG"},
    // Damaged items end the run with a text.
    {"unknown operator", [](B&) { return std::vector{Op(18)}; }, "ERR:Interní chyba č.9856 v programu úlohy."},
    {"operator without operands", [](B& b) { return std::vector{b.LitLong(1), Op(kOpAdd)}; }, "ERR:Interní chyba č.4528 v programu úlohy."},
    {"two values left", [](B& b) { return std::vector{b.LitLong(1), b.LitLong(2)}; }, "ERR:Interní chyba č.4528 v programu úlohy."},
    {"unknown kind", [](B& b) { TExprItem e = b.LitLong(1); e.Kind = 7; return std::vector{e}; }, "ERR:Interní chyba č.4562 v programu úlohy."},
    {"unknown type", [](B& b) { TExprItem e = b.LitLong(1); e.Type = 40; return std::vector{e}; }, "ERR:Interní chyba č.4562 v programu úlohy."},
    {"constant outside work area", [](B& b) { TExprItem e = b.LitLong(1); e.Address = 70000; return std::vector{e}; }, "ERR:Interní chyba č.4562 v programu úlohy."},
    {"constant too short", [](B& b) { TExprItem e = b.LitLong(1); e.Type = kTypeExtn; return std::vector{e}; }, "ERR:Interní chyba č.4562 v programu úlohy."},
    {"unknown builtin", [](B&) { return std::vector{Fn(TBuiltin(200), 0)}; }, "ERR:Interní chyba č.552 v programu úlohy."},
    {"builtin without arguments", [](B&) { return std::vector{Fn(TBuiltin::LEN, 1)}; }, "ERR:Interní chyba č.552 v programu úlohy."},
    {"unknown variable", [](B& b) { return std::vector{b.Var(9)}; }, "ERR:Interní chyba č.4562 v programu úlohy."},
    {"unknown function", [](B& b) { return std::vector{b.Call(3, 0)}; }, "ERR:Interní chyba č.4562 v programu úlohy."},
};

// Without a name generator the tests are numbered by position, starting with "long add" at 0. A
// row inserted in the middle shifts the numbers of the rows after it, which matters to a test
// filter that uses them.
INSTANTIATE_TEST_SUITE_P(Table, Operators, ::testing::ValuesIn(kCases));

// Two expressions reach two different limits, so each must stop with its own message. The first
// piles up values and has no operator; the second stays shallow but asks for much text.
TEST_F(LangTest, FullStackAndFullWorkAreaStopTheExpression) {
  std::vector<TExprItem> items;
  // Nothing consumes these values, so the stack would have to hold 401 at once. On a stack large
  // enough for them the run would end with the error for leftover values instead, as in the "two
  // values left" row, and the comparison below would fail.
  for (int i = 0; i < 401; ++i) items.push_back(b.LitLong(i));
  const int first = b.Expr(items);
  std::vector<TExprItem> texts;
  // Each round asks for a text of 255 characters, 25 * 255 = 6375 in all, held until the additions
  // at the end. The stack stays low meanwhile: at most 24 finished texts plus the two arguments of
  // the last call, 26 values.
  for (int i = 0; i < 25; ++i) {
    texts.push_back(b.LitText("x"));
    texts.push_back(b.LitLong(255));
    texts.push_back(Fn(TBuiltin::REPT, 2));
  }
  // 24 additions join 25 texts into one value, which keeps the expression well formed. The failure
  // expected from it is then the lack of memory and not a wrong count of values.
  for (int i = 0; i < 24; ++i) texts.push_back(Op(kOpAdd));
  const int second = b.Expr(texts);
  // Both expressions are already in the builder here, so one load serves both evaluations and they
  // share the same work area.
  Load();
  Eval(first);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Příliš složitý výraz.");
  // Removes the first message so that the next comparison sees what the second expression left.
  ErrorText.clear();
  Eval(second);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Vyčerpána paměť konstant");
  // The work area is released after the failed expressions.
  ErrorText.clear();
  // The top must be back at the end of the stored part, with no temporary text left above it.
  // Otherwise failed expressions would use up the area bit by bit and later good ones would run
  // out of room.
  EXPECT_EQ(p.WorkTop, p.WorkStoredSize);
}

// A joined text that is too long is shortened without an error, unlike a numeric result that does
// not fit REAL or COMP.
TEST_F(LangTest, ConcatenationIsCutTo255) {
  // Each operand is below the limit by itself; only the sum, 200 + 100 = 300, goes over it.
  const int first = b.Expr({b.LitText(std::string(200, 'a')), b.LitText(std::string(100, 'b')), Op(kOpAdd)});
  Load();
  const TProgValue r = Eval(first);
  // An assertion that ends the test, since the value is worth reading only if the evaluation
  // succeeded.
  ASSERT_TRUE(ErrorText.empty());
  // The left operand stays whole and the right one loses its tail: 255 - 200 leaves room for 55 of
  // the 100 b's. Using two different letters shows which side was cut, which a check of the length
  // alone would miss.
  EXPECT_EQ(ValueToText(r), std::string(200, 'a') + std::string(55, 'b'));
}

}  // namespace
}  // namespace qvo::langtest
