// Stored task programs: reading a program member, binding it and evaluating
// every expression it holds.
#include <string>
#include <vector>

#include "common/failure.h"
#include "fuzz/fuzz_support.h"
#include "lang/evaluator.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "testkit/program_builder.h"

using namespace qvo;

namespace {

// Expressions are given in postfix order, operands before the operator or builtin that takes them;
// the number beside a builtin counts its arguments, as 3 for SUB.
void MakeSeeds(fuzz::Seeds& seeds) {
  testkit::ProgramBuilder b;
  const int x = b.Variable("X", kTypeLong);
  b.Variable("T", kTypeChar, 21);
  const int a = b.Variable("A", kTypeLong, 0, {{1, 3}, {0, 4}});
  const int v = b.Variable("V", kTypeVect);
  const int e1 = b.Expr({b.Var(x), b.LitLong(2), testkit::ProgramBuilder::Op(4)});
  b.Expr({b.LitText("abc"), b.LitLong(2), b.LitLong(1), testkit::ProgramBuilder::Builtin(TBuiltin::SUB, 3)});
  // The subscripts 2 and 3 come before the array, and the 2 in Var counts them.
  b.Expr({b.LitLong(2), b.LitLong(3), b.Var(a, 2)});
  b.Expr({b.Var(v), testkit::ProgramBuilder::Builtin(TBuiltin::VCCOUNT, 1)});
  b.Expr({b.LitDble(1.5), b.LitLong(8), b.LitLong(2), testkit::ProgramBuilder::Builtin(TBuiltin::STR, 3)});
  b.Statement(9, 1, e1);
  b.TextBlock("*", "Hlavicka");
  b.Function("F", kTypeLong, 1, 0);
  const std::vector<uint8_t> m = b.Member();
  seeds.Add("builder", std::string(m.begin(), m.end()));
  ResetFailureState();
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetFailureState();
  ResetLanguageState();
  const std::vector<uint8_t> member(data, data + size);
  TTaskProgram p;
  if (ReadProgramMember(member, p) && BindProgramBases(p)) {
    EnterRunContext(nullptr, &p, kValueStackSize);
    fuzz::StepBound bound(200000, "evaluating expressions");
    int32_t start = 1;
    while (start >= 1 && size_t(start) <= p.Items.size()) {
      bound.Step();
      // The evaluator works on a copy of the position, so the next start depends only on the scan
      // below.
      int32_t n = start;
      TProgValue v;
      ErrorText.clear();
      EvaluateExpression(n, v);
      // Puts the top of the work area back to the stored size, so that leftovers of one expression
      // do not pile up under the next.
      p.WorkTop = p.WorkStoredSize;
      int32_t k = start;
      while (size_t(k) <= p.Items.size() && !p.Items[size_t(k) - 1].End) ++k;
      // Items count from 1. With End on item 3 the start goes from 1 to 4; if items 4 and 5 have
      // no End, k stops at 6 and start 7 ends the loop.
      start = k + 1;
    }
    LeaveRunContext();
  }
  FreeProgramContext(p);
  ResetFailureState();
  ResetLanguageState();
  return 0;
}
