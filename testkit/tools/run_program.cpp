// run_program LIBRARY PROGRAM [PERIOD]: loads a task program from a task
// library (period 2401 when none is given), binds it with no task beyond the
// period text and runs it as a check run over one record: the protocol
// heading, the initialisation section, the per-record section once, the
// final section, stopping after the first run that leaves a failure text.
// Prints each protocol call as "W <1|0> <text>" (1 when it ends the line),
// then "ERROR <text>" and "END <end|error|halt|exit>".
#include <cstdio>
#include <string>

#include "common/failure.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "tasks/taskrec.h"

namespace {

void Print(std::string_view text, bool lineEnd) {
  std::fputs(lineEnd ? "W 1 " : "W 0 ", stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// How a run ended.
const char* Outcome(const qvo::TTaskProgram& p) {
  if (!qvo::ErrorText.empty()) return "error";
  if (p.Run.HaltFlag) return "halt";
  const uint16_t n = p.NextStatement;
  if (n >= 1 && n <= p.Statements.size() && p.Statements[n - 1].Opcode == 18) return "exit";
  return "end";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qvo;
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_program LIBRARY PROGRAM [PERIOD]\n");
    return 2;
  }
  TTaskRec* task = nullptr;
  AppendActiveTask(task);
  task->Period = argc > 3 ? argv[3] : "2401";
  SetCurrentTask(task);
  ProtocolSink = Print;
  TTaskProgram p;
  p.Kind = 1;
  LoadStoredProgram(p, argv[1], 2, argv[2]);
  const char* outcome = "error";
  if (ErrorText.empty() && BindProgramBases(p)) {
    BuildRightsCopies(p, false, 0, 255);
    PrintProtocolHeading(p);
    outcome = "end";
    RunInitSection(p);
    outcome = Outcome(p);
    if (ErrorText.empty()) {
      RunRecordSection(p);
      outcome = Outcome(p);
    }
    if (ErrorText.empty() && p.RecordLast > 0) {
      RunFinalSection(p);
      outcome = Outcome(p);
    }
  }
  std::fputs("ERROR ", stdout);
  std::fwrite(ErrorText.data(), 1, ErrorText.size(), stdout);
  std::fputc('\n', stdout);
  std::printf("END %s\n", outcome);
  FreeProgramContext(p);
  return 0;
}
