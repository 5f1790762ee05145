// restore_road USERDIR FILE [TASK.PERIOD ...]: restores the data of a task
// set of USERDIR (every registered task without a period when none is
// given) from the backup FILE as the menu command does, with a user who
// chooses FILE. Prints the texts shown, one line each ("SHOWN <text>").
// Exit status 0 when the restore was done, 1 otherwise.
#include "exchange/restore.h"
#include "platform/scripted_ui.h"
#include "testkit/tools/road_tasks.h"

using namespace qvo;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: restore_road USERDIR FILE [TASK.PERIOD ...]\n");
    return 2;
  }
  ui::ScriptedUi ui;
  ui.Queue(std::optional<std::string>(Utf8ToCp1250(argv[2])));
  if (!road::ActivateTasks(argv[1], std::vector<std::string>(argv + 3, argv + argc))) return 1;
  RestoreTaskData();
  bool done = false;
  for (const std::string& t : ui.Texts()) {
    road::Line("SHOWN " + t);
    done = t.size() > 11 && t.compare(t.size() - 11, 11, "H o t o v o") == 0;
  }
  road::Finish();
  return done ? 0 : 1;
}
