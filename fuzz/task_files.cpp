// Task folders: a task definition (".tsk") read by the register and as a
// task's definition, its rights file (".tka") and its rules file (".rgl").
// The input holds the three files.
#include <string>

#include "common/config.h"
#include "common/failure.h"
#include "fuzz/fuzz_support.h"
#include "lang/taskdef_reader.h"
#include "tasks/rights.h"
#include "tasks/taskdef.h"
#include "tasks/taskreg.h"
#include "testkit/tsk_builder.h"

using namespace qvo;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  testkit::TskWriter w;
  w.Caption("Výkaz").Item('D', "lib/t.tlb,m").Item('F', "data!dn").Item('G', "UCTO/P,SPRAVA")
      .Version("1.0", "a.zip", "f.frm", "12", "K").Item('X', "sub").Item('P', "exp,a,b,c").Item('I', "Y")
      .Subtask('K', "kontrola").Caption("K").Item('O', "Y").Item('P', "k.tlb,K").Item('G', "AN")
      .Subtask('S', "vyber").Item('S', "s.txt,YES").Item('F', "d,n").Item('R', "abc").Item('T', "x");
  testkit::TkaBuilder b;
  b.Field("ICO", 1).Field("NAZEV", 2).Field("POCET", 3);
  b.Group("UCTO", 3, {{1, 5}, {3, 12}}).Group("SPRAVA", 1);
  const std::string rules = "GROUPS=UCTO,SPRAVA;GLB=NOAPPEND;FLD=(NOREAD,NOIMP)(ICO,POCET)*GROUPS=UCTO;GLB=NOIMP;";
  // The parts go in the order definition, rights, rules; the target takes them apart in the same
  // order.
  seeds.Add("full", fuzz::JoinParts({w.Bytes(), b.Bytes(), rules}));
  seeds.Add("empty-rights", fuzz::JoinParts({testkit::TskWriter().Caption("x").Bytes(), "", ""}));
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(data, size, 3);
  // A static initialiser runs once per process, so the reader is installed and the folder made on
  // the first input and serve all later ones.
  static const bool once = [] {
    InstallDefinitionReader();
    std::filesystem::create_directories(fuzz::WorkFolder() + "base/t");
    return true;
  }();
  (void)once;
  ResetFailureState();
  ResetPlatformSettings();
  // The full seed's rights and rules both name this group, so inputs grown from it can match the
  // user's group.
  PlatformSettings.NetUserGroup = "UCTO";
  TaskBaseDir = fuzz::WorkFolder() + "base/";
  // All three files are put anew for each input, so that none is left over from the one before.
  fuzz::Put("base/t/t.tsk", parts[0]);
  fuzz::Put("base/t/t.tka", parts[1]);
  fuzz::Put("base/t/t.rgl", parts[2]);
  BuildTaskRegister();
  // The calls below ask for entry 1, which needs a register that is not empty; a damaged
  // definition may leave it without one.
  if (!TaskRegister.empty()) {
    ReadTaskInfo(1, true);
    std::string path, module, dataSpec;
    TaskLibraryOf("t", path, module);
    TaskDataSpecOf("t", dataSpec);
    TTaskRec task;
    SetUpTaskFromInfo(&task, 1, "0912");
  }
  // The rights are read once more by the task's name into a separate record, even when the
  // register stayed empty.
  TTaskInfo linked;
  NactiSouborOchran("t", linked);
  FreeRights(linked);
  ResetTaskInfo();
  ResetTaskRegister();
  ResetPlatformSettings();
  ResetFailureState();
  return 0;
}
