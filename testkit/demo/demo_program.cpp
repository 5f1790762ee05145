// The demo task's check program, kept apart from the engine's headers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/values.h"
#include "lang/progload.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "testkit/program_builder.h"

using namespace qvo;
using namespace qvo::testkit;

// The check program "kontrola": over every statement, a negative turnover
// writes a protocol line naming the statement's IČO.
std::string CheckProgramMember() {
  enum : uint8_t { IF = 4, WRITELN = 10 };
  ProgramBuilder pb;
  const int ref = pb.TaskRef("demo");
  // Record layout of the module: ICO at 4 (8 characters), NAZEV at 12 (30),
  // OBRAT at 42 (32-bit integer).
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, 4, 8);
  const int obrat = pb.TaskField("OBRAT", kTypeLong, uint8_t(ref), 3, 42);
  const int cond = pb.Expr({pb.Var(obrat), pb.LitLong(0), ProgramBuilder::Op(kOpLt)});
  const int test = pb.Statement(IF, 0, cond);
  const int text = pb.Expr({pb.LitText(Cz("Záporný obrat ve výkazu IČO "))});
  pb.Expr({pb.Var(ico)});
  pb.Statement(WRITELN, 2, text);
  pb.SetTarget(test, uint16_t(test + 2));
  pb.TextBlock("*", Cz("Kontrola demonstračního výkazu"));
  pb.Sections(1, 0, 2);
  const std::vector<uint8_t> member = pb.Member();
  TTaskProgram check;
  if (!ReadProgramMember(member, check)) {
    std::fprintf(stderr, "demo_builder: the check program does not load: %s\n", Cp1250ToUtf8(ErrorText).c_str());
    std::exit(1);
  }
  FreeProgramContext(check);
  return std::string(member.begin(), member.end());
}


namespace {
std::string captured;
void Capture(std::string_view text, bool lineEnd) {
  captured += text;
  if (lineEnd) captured += '\n';
}
}  // namespace

// Runs the check program's per-record section over the statements of the
// active demo task, as a check run will; the protocol lines it wrote.
bool RunCheckProgramOnce(const std::string& library, const std::string& program, TDataComplex* c,
                         std::string& protocol) {
  TTaskProgram p;
  ErrorText.clear();
  LoadStoredProgram(p, library, 2, program);
  bool ok = ErrorText.empty() && BindProgramBases(p);
  if (ok) BuildRightsCopies(p, false, 0, 0xFF);
  captured.clear();
  ProtocolSink = Capture;
  for (int32_t n = 1; ok && n <= RecCount(c); ++n) {
    GotoRec(c, n);
    RunRecordSection(p);
    ok = ErrorText.empty();
  }
  ProtocolSink = nullptr;
  FreeProgramContext(p);
  protocol = Cp1250ToUtf8(captured);
  return ok;
}
