// The batch check and the re-check of a task of N records: a check program
// that marks records with a negative turnover (one in about thirteen) and
// writes a line for each.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/scaling/scaling.h"
#include "common/config.h"
#include "common/failure.h"
#include "lang/checkrun.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/program_builder.h"

namespace qvo::scaling {
namespace {

using testkit::CheckTask;
using testkit::ProgramBuilder;

// Times a small check program over N generated records, as a full check and as a re-check.
// CheckProgram lays the program out from the task's field offsets, Setup activates and fills the
// task, and Run executes the program and fails if it marked nothing. They share one static setup,
// so a new Setup call replaces what an earlier Work refers to.
enum : uint8_t { IF = 4, WRITELN = 10, ERROR = 17 };

std::vector<uint8_t> CheckProgram(const CheckTask& t) {
  ProgramBuilder pb;
  const int ref = pb.TaskRef(t.name, 0, t.period);
  const int ico = pb.TaskField("ICO", kTypeChar, uint8_t(ref), 1, uint32_t(t.Offset(1)), 8);
  const int obrat = pb.TaskField("OBRAT", kTypeLong, uint8_t(ref), 3, uint32_t(t.Offset(3)));
  const int init = pb.Statement(WRITELN, 1, pb.Expr({pb.LitText(Cz("Začátek"))}));
  const int if1 = pb.Statement(IF, 0, pb.Expr({pb.Var(obrat), pb.LitLong(0), ProgramBuilder::Op(kOpLt)}));
  pb.Statement(ERROR);
  const int t1 = pb.Expr({pb.LitText(Cz("Záporný obrat "))});
  // The result is not kept: the WRITELN below takes 2 expressions starting at t1, so this one must
  // directly follow the text.
  pb.Expr({pb.Var(ico)});
  pb.Statement(WRITELN, 2, t1);
  // Statements are numbered in order: if1 + 1 is ERROR, if1 + 2 the WRITELN, if1 + 3 the closing
  // line. A turnover of 0 or more thus skips both.
  pb.SetTarget(if1, uint16_t(if1 + 3));
  const int last = pb.Statement(WRITELN, 1, pb.Expr({pb.LitText("-")}));
  pb.TextBlock("*", Cz("Kontrola"));
  pb.Sections(1, init, last);
  return pb.Member();
}

struct CheckSetup {
  CheckTask task;
  std::string folder;
};

CheckSetup& Setup(const std::string& caseName, int64_t n) {
  static CheckSetup s;
  CheckTask::Deactivate();
  ClearErrors();
  s = CheckSetup{};
  s.folder = Folder(caseName);
  s.task.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 20}, {"OBRAT", 'I', 10}, {"POCET", 'I', 10}};
  s.task.module.keys.push_back({"ICO", 8, 0});
  // Must come after the fields are set, because the program holds their offsets.
  s.task.program = CheckProgram(s.task);
  s.task.Write(s.folder);
  if (!s.task.Activate(s.folder)) Fail(caseName, "activation");
  UserFolder = s.folder;
  WriteRecordOverview = nullptr;
  TDataComplex* c = CurrentTask->Complex.get();
  for (int64_t i = 0; i < n; ++i) {
    char ico[9];
    // 7919 shares no factor with 100000000, so the keys stay distinct for that many records. They
    // do not keep ascending: i = 12628 gives 100001132, cut to 00001132.
    std::snprintf(ico, sizeof ico, "%08lld", (long long)((i * 7919) % 100000000));
    // Record 0 gets -1 and record 13 gets -14, so even the smallest task has a record for Run to
    // count.
    const int64_t obrat = i % 13 == 0 ? -1 - i % 1000 : i % 100000;
    if (!CheckTask::Add(c, {{"ICO", ico}, {"NAZEV", "Firma " + std::to_string(i)}, {"OBRAT", std::to_string(obrat)},
                            {"POCET", "1"}}))
      Fail(caseName, "add");
  }
  if (!CheckTask::Commit(c)) Fail(caseName, "commit");
  return s;
}

// One run into a protocol file; Count the erroneous records.
void Run(const CheckSetup& s, bool errorsOnly, const std::string& caseName) {
  std::filesystem::remove(s.folder + "prot.txt");
  ui::ProtOutputChoice choice;
  choice.display = choice.pageWise = false;
  choice.disk = true;
  choice.fileName = s.folder + "prot.txt";
  auto* ui = dynamic_cast<ui::ScriptedUi*>(&ui::Ui());
  if (!ui) Fail(caseName, "no scripted window to answer the protocol choice");
  ui->Queue(choice);
  int32_t count = 0;
  RunCheckProgram("kontrola", s.task.Library(s.folder), 2, count, errorsOnly, "kontrola");
  if (count == 0) Fail(caseName, "no erroneous record found");
}

const Register check("loop.check_run", 20000, [](int64_t n) {
  const CheckSetup& s = Setup("loop.check_run", n);
  return Work{{}, [&s] { Run(s, false, "loop.check_run"); }};
});

// The re-check goes over the records of the error file a full run left.
const Register recheck("loop.recheck", 2000, [](int64_t n) {
  const CheckSetup& s = Setup("loop.recheck", n);
  Run(s, false, "loop.recheck");
  return Work{{}, [&s] { Run(s, true, "loop.recheck"); }};
});

}  // namespace
}  // namespace qvo::scaling
