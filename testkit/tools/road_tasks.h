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

inline void Finish() {
  UninstallTasks(true, true);
  BTExitEngine();
}

}  // namespace qvo::road
