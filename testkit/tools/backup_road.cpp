// backup_road USERDIR OUTDIR [TASK.PERIOD ...]: backs up the data of a task
// set of USERDIR (every registered task without a period when none is given)
// as the menu command does, with a user who answers Yes to any question.
// The backup is copied into OUTDIR. Prints the texts shown, one line each
// ("SHOWN <text>"), then "FILE <path in OUTDIR>". Exit status 0 when the
// backup was done, 1 otherwise.
#include <filesystem>

#include "exchange/backup.h"
#include "platform/scripted_ui.h"
#include "tasks/taskrec.h"
#include "testkit/tools/road_tasks.h"

using namespace qvo;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: backup_road USERDIR OUTDIR [TASK.PERIOD ...]\n");
    return 2;
  }
  ui::ScriptedUi ui;
  for (int i = 0; i < 4; ++i) ui.Queue(ui::YesNoAnswer::Yes);
  if (!road::ActivateTasks(argv[1], std::vector<std::string>(argv + 3, argv + argc))) return 1;
  const std::string name = BackupFileName(CurrentTask->DataDir);
  BackupTaskData();
  bool done = false;
  for (const std::string& t : ui.Texts()) {
    road::Line("SHOWN " + t);
    done = t.size() > 11 && t.compare(t.size() - 11, 11, "H o t o v o") == 0;
  }
  road::Finish();
  if (!done) return 1;
  namespace fs = std::filesystem;
  const fs::path out = fs::path(argv[2]) / fs::path(Cp1250ToUtf8(name)).filename();
  fs::copy_file(Cp1250ToUtf8(name), out, fs::copy_options::overwrite_existing);
  std::printf("FILE %s\n", out.c_str());
  return 0;
}
