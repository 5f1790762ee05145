// The run_program tool on builder-made libraries.
#include "lang_fixture.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo::langtest {
namespace {

// Statement numbers as St takes them.
enum : uint8_t { FILL = 7, WRITE = 9, WRITELN = 10, EXIT = 18, HALT = 21 };

class RunProgramTool : public LangTest {
 public:
  // Writes a library with the built program as its one member, runs the tool on it as a process
  // and returns its output. Without a period the member is "2401.KONTROLA" and the tool gets no
  // period argument; with "2312" it is "2312.KONTROLA" and the period is passed on.
  std::string Run(const std::string& period = "") {
    const std::vector<uint8_t> m = b.Member();
    testkit::TlbBuilder tlb;
    tlb.Add(2, 1, (period.empty() ? "2401" : period) + ".KONTROLA", std::string(m.begin(), m.end()));
    tlb.Write(dir / "vyk.tlb");
    std::vector<std::string> args = {QVO_RUN_PROGRAM, dir / "vyk.tlb", "KONTROLA"};
    if (!period.empty()) args.push_back(period);
    std::string out;
    // The exit code must be 0 even when the program ends in an error; the outcome is read from the
    // END line.
    EXPECT_EQ(testkit::RunProcess(args, &out), 0);
    return out;
  }
  testkit::TempDir dir;
};

TEST_F(RunProgramTool, RunsTheHeadingAndTheThreeSections) {
  const int n = b.Variable("N", kTypeLong);
  St(FILL, {{b.LitLong(5)}, {b.Var(n)}}, 1);                             // initialisation
  St(WRITELN, {{b.LitText(Cz("záznam ")), b.Var(n), Fn(TBuiltin::STR, 1), Op(kOpAdd)}}, 1);  // per record
  St(WRITE, {{b.LitText("konec")}}, 1);                                   // final
  b.Sections(1, 1, 2);
  b.TextBlock("*", Cz("Hlavička\r\ndruhá"));
  // FILL puts 5 into N, so the text joined with STR(N) is "záznam 5". WRITELN shows as that text
  // under W 0 followed by an empty W 1, while WRITE gives a W 0 alone.
  EXPECT_EQ(Run("2312"), Cz("W 1 Hlavička\nW 1 druhá\nW 0 záznam 5\nW 1 \nW 0 konec\nERROR \nEND end\n"));
}

TEST_F(RunProgramTool, ReportsErrorsHaltsAndExits) {
  St(WRITE, {{b.LitLong(1), b.LitLong(0), Op(kOpIntDiv)}}, 1);
  b.Sections(1, 1, 0);
  EXPECT_EQ(Run(), Cz("ERROR Dělení nulou\nEND error\n"));
  // A new builder drops the earlier statements, so the next library holds just the next program.
  b = ProgramBuilder();
  St(HALT);
  b.Sections(1, 0, 0);
  EXPECT_EQ(Run(), "ERROR \nEND halt\n");
  b = ProgramBuilder();
  St(EXIT);
  b.Sections(1, 0, 0);
  EXPECT_EQ(Run(), "ERROR \nEND exit\n");
}

}  // namespace
}  // namespace qvo::langtest
