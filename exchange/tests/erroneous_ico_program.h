// The check program of the exchange sweeps: a record whose ICO is 00000002
// is erroneous and named in the protocol.
#pragma once
#include <cstdint>
#include <vector>

#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "testkit/check_task.h"
#include "testkit/program_builder.h"

namespace qvo::testfix {

inline std::vector<uint8_t> ErroneousIcoProgram(const testkit::CheckTask& t) {
  enum : uint8_t { IF = 4, WRITELN = 10, ERROR = 17 };
  testkit::ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, uint32_t(t.Offset(1)), 8);
  const int first = pb.Statement(IF, 0, pb.Expr({pb.Var(ico), pb.LitText("00000002"),
                                                 testkit::ProgramBuilder::Op(kOpEq)}));
  pb.Statement(ERROR);
  const int text = pb.Expr({pb.LitText(Cz("Chybný výkaz "))});
  pb.Expr({pb.Var(ico)});
  const int last = pb.Statement(WRITELN, 2, text);
  pb.SetTarget(first, uint16_t(first + 3));
  pb.TextBlock("*", Cz("Kontrola zkušební úlohy"));
  pb.Sections(1, 0, last);
  return pb.Member();
}

}  // namespace qvo::testfix
