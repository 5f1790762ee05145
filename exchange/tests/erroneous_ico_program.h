// The check program of the exchange sweeps, and what their commands read
// once the two tasks are active.
#pragma once
#include <cstdint>
#include <vector>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "shell/qvoparam.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/program_builder.h"

namespace qvo::testfix {

// A record whose ICO is 00000002 is erroneous and named in the protocol.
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

// The settings the commands read, as the choice of the task leaves them:
// the user folder Work, identity code tables, the program's parameters
// with task VYK's export number, the current task's export names and form;
// outside a task set every active task stands alone.
inline void SetSweepCommandState(const std::string& work, bool taskSet) {
  UserFolder = work;
  ImportCodeTable = ExportCodeTable = IdentityCharTable();
  if (!taskSet)
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
  FreeProgramParams();
  auto& p = CreateProgramParams();
  p.IcoProd = "99999999";
  TQvoTaskRow row;
  row.Name = "VYK";
  row.PorCisEx = 6;
  p.Tasks.push_back(row);
  CurrentTask->ExportName1 = "Kod1";
  CurrentTask->ExportName2 = "KOD2";
  CurrentTask->FormFile = "Vykaz.V01";
  CurrentTask->Version = Cz("Výkaz");
}

}  // namespace qvo::testfix
