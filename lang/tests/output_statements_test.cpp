// WRITE, READ (answered by the scripted interface), PRINT and NEWOUTFILE.
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo::langtest {
namespace {

enum : uint8_t { READ = 8, WRITE = 9, WRITELN = 10, PRINT = 16, NEWOUTFILE = 121 };

class Output : public TaskProtocolTest {
 public:
  ui::ScriptedUi ui;
};

TEST_F(Output, WriteSendsOnePiecePerValue) {
  St(WRITE, {{b.LitText("a")}, {b.LitLong(2)}}, 2);
  St(WRITELN, {{b.LitComp(1500)}, {b.LitBool(false)}, {b.LitDble(0.25)}, {b.LitDate(876582)}}, 4);
  EXPECT_EQ(RunAll(), "a|2| 1.50000000000000E+0003|NE|0.25|01.01.4000||\n");
}

TEST_F(Output, ReadAsksAgainUntilTheAnswerFits) {
  const int flag = b.Variable("F", kTypeBool);
  const int n = b.Variable("N", kTypeLong);
  const int t = b.Variable("T", kTypeChar, 6);
  St(READ, {{b.Var(flag)}, {b.LitText("Souhlas")}});
  St(READ, {{b.Var(t)}, {b.LitText("Text")}});
  St(READ, {{b.Var(n)}, {b.LitText(Cz("Počet"))}});
  St(WRITE, {{b.Var(flag)}, {b.Var(t)}, {b.Var(n)}}, 3);
  ui.Queue(std::optional<std::string>("X"));
  ui.Queue(std::optional<std::string>(" ano "));
  ui.Queue(std::optional<std::string>());      // cancelled ...
  ui.Queue(ui::YesNoAnswer::No);                // ... and the abort declined: blanks
  ui.Queue(std::optional<std::string>());      // cancelled for the LONG: asked again
  ui.Queue(ui::YesNoAnswer::No);
  ui.Queue(std::optional<std::string>("12"));
  EXPECT_EQ(RunAll(), "Souhlas : X|\nSouhlas :  ano |\nText : |\nPočet : |\nPočet : 12|\nANO|     |12|");
}

// A date as people write it: day and month of one or two digits, a year of
// two or four; an impossible day asks again.
TEST_F(Output, ReadTakesDatesWithShortDaysMonthsAndYears) {
  const int d = b.Variable("D", kTypeDate);
  const int e = b.Variable("E", kTypeDate);
  St(READ, {{b.Var(d)}, {b.LitText("Datum")}});
  St(READ, {{b.Var(e)}, {b.LitText("Datum")}});
  St(WRITE, {{b.Var(d)}, {b.Var(e)}}, 2);
  for (const char* answer : {"32.1.2024", "5.3.2024", "31.12.24"}) ui.Queue(std::optional<std::string>(answer));
  EXPECT_EQ(RunAll(), "Datum : 32.1.2024|\nDatum : 5.3.2024|\nDatum : 31.12.24|\n05.03.2024|31.12.2024|");
}

// A number its target cannot hold, or a fraction for a LONG, asks again
// instead of ending the run or rounding without a word.
TEST_F(Output, ReadAsksAgainForANumberThatDoesNotFit) {
  struct Case {
    uint8_t type;
    std::vector<std::string> answers;
    const char* expect;
  };
  const std::vector<Case> cases = {
      {kTypeLong, {"9.9999999999E+0010", "1.5", "-2147483648", "7"}, "7"},
      {kTypeSgle, {"1e40", "2.5"}, "2.5"},
      {kTypeReal, {"1e39", "-3"}, "-3"},
      {kTypeDble, {"1e400", "0.25"}, "0.25"},
      {kTypeComp, {"1e30", "12"}, " 1.20000000000000E+0001"},
  };
  for (const Case& c : cases) {
    ResetLanguageState();
    FreeProgramContext(p);
    p = TTaskProgram();
    b = ProgramBuilder();
    Out.clear();
    const int v = b.Variable("V", c.type);
    St(READ, {{b.Var(v)}, {b.LitText("Kolik")}, {b.LitBool(false)}}, 1);
    St(WRITE, {{b.Var(v)}}, 1);
    for (const std::string& a : c.answers) ui.Queue(std::optional<std::string>(a));
    EXPECT_EQ(RunAll(), std::string(c.expect) + "|") << int(c.type);
  }
}

TEST_F(Output, ReadStopsTheRunWhenTheUserAborts) {
  const int n = b.Variable("N", kTypeLong);
  St(READ, {{b.Var(n)}, {b.LitText("Kolik")}});
  St(WRITE, {{b.LitText("dál")}}, 1);
  ui.Queue(std::optional<std::string>());
  ui.Queue(ui::YesNoAnswer::Yes);
  EXPECT_EQ(RunAll(), "Kolik : |\n");
  EXPECT_TRUE(p.AbortFlag);
}

TEST_F(Output, PrintGoesToTheOutputFileOutsideTheSections) {
  const int code = b.Variable("K", kTypeLong);
  St(NEWOUTFILE, {{b.LitText("tisk.txt")}, {b.Var(code)}});
  St(PRINT, {{b.LitText("radek ")}, {b.LitLong(1)}}, 2);
  St(NEWOUTFILE, {{b.LitText("chybi/x.txt")}, {b.Var(code)}});
  St(WRITE, {{b.Var(code), b.LitLong(0), Op(kOpGt)}}, 1);
  St(PRINT, {{b.LitText("bez souboru")}}, 1);
  St(WRITE, {{b.LitText("nikdy")}}, 1);
  EXPECT_EQ(RunAll(), "ANO|ERROR Výstupní zařízení protokolu nedostupné. Akce přerušena.");
  EXPECT_EQ(testkit::ReadWholeFile(dir / "tisk.txt"), "radek 1");
  EXPECT_EQ(p.OutputFile, nullptr);
}

// An internal error that ends the initialisation section by an exception
// does not leave the program in that section: a later PRINT prints.
// The protocol's sink stands in for any layer below that raises one.
void ThrowingSink(std::string_view, bool) { throw EInternalError(9999, "test"); }

TEST_F(Output, ASectionEndedByAnInternalErrorIsLeft) {
  const int code = b.Variable("K", kTypeLong);
  St(9, {{b.LitText("x")}}, 1);
  St(NEWOUTFILE, {{b.LitText("tisk.txt")}, {b.Var(code)}});
  St(PRINT, {{b.LitText("x")}}, 1);
  b.Sections(1, 1, 0);
  b.Build(p);
  ProtocolSink = ThrowingSink;
  EXPECT_THROW(RunInitSection(p), EInternalError);
  ProtocolSink = CaptureProtocol;
  RunProgram(p, 2, 3);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  FreeProgramContext(p);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "tisk.txt"), "x");
}

TEST_F(Output, PrintInTheInitialisationSectionFails) {
  const int code = b.Variable("K", kTypeLong);
  St(NEWOUTFILE, {{b.LitText("tisk.txt")}, {b.Var(code)}});
  St(PRINT, {{b.LitText("x")}}, 1);
  b.Sections(1, 2, 0);
  b.Build(p);
  RunInitSection(p);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "V inic.a konc.sekci není tisk ani zápis na disk přípustný.");
  ErrorText.clear();
}

}  // namespace
}  // namespace qvo::langtest
