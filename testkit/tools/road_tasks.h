// What the backup and restore road tools share: a task set of a user folder
// activated as the program does it, a user interface that answers from the
// command line, and the texts it showed.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "db/engine.h"
#include "lang/taskdef_reader.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/activate.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/taskreg.h"

namespace qvo::road {

inline void Line(const std::string& cp1250) { std::printf("%s\n", Cp1250ToUtf8(cp1250).c_str()); }

// Activates the tasks ("name.period", UTF-8) of Base, or every registered
// task without a period when none is given. False after printing
// "CHYBA <text>".
inline bool ActivateTasks(std::string base, const std::vector<std::string>& tasks) {
  if (base.empty() || base.back() != '/') base += '/';
  InstallDefinitionReader();
  InstallRecordTaskPort();
  // The program's exchange tables come from its configuration; here they
  // keep every byte.
  ImportCodeTable = ExportCodeTable = IdentityCharTable();
  if (BTInitEngine(false, 50) <= 0) {
    Line(Cz("CHYBA Nelze spustit databázový stroj."));
    return false;
  }
  TaskBaseDir = UserFolder = Utf8ToCp1250(base);
  BuildTaskRegister();
  std::vector<std::string> list;
  for (const std::string& t : tasks) list.push_back(Utf8ToCp1250(t));
  if (list.empty())
    for (const TTaskRegEntry& e : TaskRegister) list.push_back(e.Name + ".0");
  if (InstallTaskList(&list) != 1 || !CurrentTask) {
    Line("CHYBA " + (ErrorText.empty() ? DataErrorText : ErrorText));
    return false;
  }
  return true;
}

// Runs the tool "NAME USERDIR ARG [TASK.PERIOD ...]" as Usage gives it:
// Answers queues the user's answers, the task set named is activated (every
// registered task without a period when none is named), Work is done, the
// texts shown are printed ("SHOWN <text>") and the tasks ended. Exit status
// 2 on a short command line, 1 when the tasks were not activated or the last
// text shown does not end in "H o t o v o", 0 otherwise.
template <class Answers, class Work>
int RunTool(int argc, char** argv, const char* usage, Answers answers, Work work) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
  }
  ui::ScriptedUi ui;
  answers(ui);
  if (!ActivateTasks(argv[1], std::vector<std::string>(argv + 3, argv + argc))) return 1;
  work();
  bool done = false;
  for (const std::string& t : ui.Texts()) {
    Line("SHOWN " + t);
    done = t.size() > 11 && t.compare(t.size() - 11, 11, "H o t o v o") == 0;
  }
  UninstallTasks(true, true);
  BTExitEngine();
  return done ? 0 : 1;
}

}  // namespace qvo::road
