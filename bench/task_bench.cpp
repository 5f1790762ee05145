// The task register and task switching.
//
// register: N task folders, each with one definition of the usual items and
// two subtasks, are scanned and read into the register (through the source
// reader, as the program reads them). The floor opens and reads the same
// files whole, in the same order. Best of five runs of each, taking turns.
//   register tasks=N build_ms=... floor_ms=... ratio=...
//
// switch: two active tasks whose modules come from their libraries (a
// description of F fields); each switch puts the current task aside (its
// reduced module read again), makes the other current (its full module read)
// and computes its rights and item map. No peer: the time per switch.
//   switch fields=F switches=S per_switch_ms=...
//
// rights: a rights file of F fields and G group records (about 65 KB) with a
// rules file of about 16 KB that lists every group and most fields, read as
// the activation reads the task's own file (the rules applied); the floor
// reads the same rights file as a linked task's, without its rules. Best of
// five runs of each, taking turns.
//   rights fields=F groups=G tka_kb=... rgl_kb=... rules_ms=... floor_ms=... ratio=...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.h"
#include "lang/taskdef_reader.h"
#include "platform/scripted_ui.h"
#include "tasks/activate.h"
#include "tasks/module.h"
#include "tasks/reset.h"
#include "tasks/rights.h"
#include "tasks/structure.h"
#include "tasks/taskdef.h"
#include "tasks/taskreg.h"
#include "testkit/module_builder.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"
#include "testkit/tsk_builder.h"

using namespace qvo;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "task_bench: %s %s %s\n", what.c_str(), ErrorText.c_str(), DataErrorText.c_str());
  std::exit(1);
}

void BenchRegister(int tasks) {
  testkit::TaskTree tree;
  std::vector<std::string> paths;
  for (int i = 0; i < tasks; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "u%04d", i);
    testkit::TskWriter w;
    w.Caption(std::string("Úloha ") + name).Item('D', std::string(name) + ".tlb,m").Item('F', "data!dn")
        .Item('G', "UCTO/P,SPRAVA").Version("1.0", "a.zip", "f.frm", "12").Raw("{ poznámka }\r\n")
        .Subtask('K', "kontrola").Item('O', "Y").Item('P', "k.tlb,K").Subtask('S', "vyber").Item('S', "s.txt,YES");
    paths.push_back(tree.AddTask(name, name, w));
  }
  TaskBaseDir = tree.base();
  // The sides take turns, best of five each: the machine may be shared.
  double build = 1e9, floor = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto a = Clock::now();
    BuildTaskRegister();
    const auto b = Clock::now();
    if (int(TaskRegister.size()) != tasks) Die("register");
    size_t bytes = 0;
    const auto c = Clock::now();
    for (const std::string& p : paths) bytes += testkit::ReadWholeFile(p).size();
    const auto d = Clock::now();
    if (bytes == 0) Die("floor");
    build = std::min(build, Ms(a, b));
    floor = std::min(floor, Ms(c, d));
  }
  std::printf("register tasks=%d build_ms=%.1f floor_ms=%.1f ratio=%.1f\n", tasks, build, floor,
              build / std::max(floor, 1e-3));
  ResetTaskRegister();
}

void BenchSwitch(int fields, int switches) {
  testkit::TaskTree tree;
  for (const char* name : {"a", "b"}) {
    tree.AddTask(name, name, testkit::TskWriter().Item('D', std::string(name) + ".tlb,m").Item('F', name));
    testkit::TaskModuleBuilder m;
    m.moduleName = "m";
    for (int f = 0; f < fields; ++f) m.description.Field("P" + std::to_string(f), 'C', 10);
    m.keys.push_back({"P0", 10, 0});
    m.ssdText = 0x1234;
    m.ssdTextLen = 99;
    testkit::TlbBuilder lib;
    lib.Add(4, 9, ".m", m.Member(9));
    lib.Add(4, 8, ".m", m.Member(8));
    lib.Write(tree.base() + name + "/" + name + ".tlb");
  }
  TaskBaseDir = tree.base();
  BuildTaskRegister();
  for (int i = 1; i <= 2; ++i) {
    std::string dp;
    uint8_t created = 0;
    TTaskRec* t = nullptr;
    uint16_t no = 0;
    GetActiveTask(TaskRegister[i - 1].Name, "", dp, created, t, no);
    if (!t) Die("task");
    ReadTaskInfo(i, true);
    SetUpTaskFromInfo(t, int16_t(i), "");
    ResetTaskForActivation(t);
    t->State = kTaskInitialized;
    t->SsdText = 0x1234;
    t->SsdTextLen = 99;
    if (!LoadTaskModule(*t, no, false, true)) Die("module");
    MakeZeroFieldTable(*t);
    LoadDescription(*t, true);
    t->RecordBuffer.assign(size_t(t->RecordLength), 0);
  }
  MakeTaskCurrent(1);
  if (!DataErrorText.empty()) Die("current");
  const auto a = Clock::now();
  for (int s = 0; s < switches; ++s)
    if (!SwitchToTask(2 - s % 2)) Die("switch");
  const auto b = Clock::now();
  std::printf("switch fields=%d switches=%d per_switch_ms=%.3f\n", fields, switches, Ms(a, b) / switches);
  UninstallTasks(true, true);
  ResetTaskRegister();
}

void BenchRights(int fields, int groups) {
  testkit::TaskTree tree;
  tree.AddTask("pr", "prava", testkit::TskWriter());
  testkit::TkaBuilder tka;
  auto field = [](int f) {
    char name[16];
    std::snprintf(name, sizeof name, "POLE%04d", f);
    return std::string(name);
  };
  for (int f = 1; f <= fields; ++f) tka.Field(field(f), uint16_t(f));
  // Three records of each group name, as a group may be given several.
  for (int g = 0; g < groups; ++g) tka.Group("SKUPINA" + std::to_string(g / 3), 3);
  const std::string tkaPath = tree.AddRights("pr", "prava", tka);
  std::string rules;
  for (int block = 0; block < 2; ++block) {
    rules += "GROUPS=";
    for (int g = 0; g < groups / 3; ++g) rules += (g ? "," : "") + std::string("SKUPINA") + std::to_string(g);
    rules += ";\r\nFLD=(" + std::string(block ? "NOEXP" : "NOREAD,NOWRITE") + ")(";
    for (int f = 1 + block; f <= fields; f += 1 + block) rules += (f > 1 + block ? "," : "") + field(f);
    rules += ")\r\n*\r\n";
  }
  const std::string rglPath = tree.AddRules("pr", "prava", rules);
  TaskBaseDir = tree.base();
  BuildTaskRegister();
  double withRules = 1e9, floor = 1e9;
  for (int run = 0; run < 5; ++run) {
    TTaskInfo own;
    own.Name = "prava";
    own.Dir = "pr";
    const auto a = Clock::now();
    NactiSouborOchran("", own);
    const auto b = Clock::now();
    if (!ErrorText.empty() || own.RightsGroups.size() != size_t(groups) ||
        FieldNibble(own.RightsGroups[0], 1) != (15 & ~(kRightRead | kRightWrite)))
      Die("rights");
    TTaskInfo linked;
    const auto c = Clock::now();
    NactiSouborOchran("prava", linked);
    const auto d = Clock::now();
    if (!ErrorText.empty() || linked.RightsGroups.size() != size_t(groups)) Die("rights floor");
    withRules = std::min(withRules, Ms(a, b));
    floor = std::min(floor, Ms(c, d));
  }
  std::printf("rights fields=%d groups=%d tka_kb=%.0f rgl_kb=%.0f rules_ms=%.2f floor_ms=%.2f ratio=%.1f\n", fields,
              groups, double(std::filesystem::file_size(tkaPath)) / 1024,
              double(std::filesystem::file_size(rglPath)) / 1024, withRules, floor, withRules / std::max(floor, 1e-3));
  ResetTaskRegister();
}

}  // namespace

int main(int argc, char** argv) {
  int tasks = 1756, fields = 2000, switches = 200;
  std::string only;  // register, switch or rights: that case alone
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--tasks") tasks = std::atoi(argv[i + 1]);
    if (k == "--fields") fields = std::atoi(argv[i + 1]);
    if (k == "--switches") switches = std::atoi(argv[i + 1]);
    if (k == "--only") only = argv[i + 1];
  }
  ui::ScriptedUi ui;
  InstallDefinitionReader();
  if (only.empty() || only == "register") BenchRegister(tasks);
  if (only.empty() || only == "switch") BenchSwitch(fields, switches);
  if (only.empty() || only == "rights") BenchRights(1000, 60);
  return 0;
}
