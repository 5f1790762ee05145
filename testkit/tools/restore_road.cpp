// restore_road USERDIR FILE [TASK.PERIOD ...]: restores the data of a task
// set of USERDIR (every registered task without a period when none is
// given) from the backup FILE as the menu command does, with a user who
// chooses FILE. Prints the texts shown, one line each ("SHOWN <text>").
// Exit status 0 when the restore was done, 1 otherwise.
#include "exchange/restore.h"
#include "testkit/tools/road_tasks.h"

using namespace qvo;

int main(int argc, char** argv) {
  return road::RunTool(
      argc, argv, "restore_road USERDIR FILE [TASK.PERIOD ...]",
      [argv](ui::ScriptedUi& ui) { ui.Queue(std::optional<std::string>(Utf8ToCp1250(argv[2]))); },
      [] { RestoreTaskData(); });
}
