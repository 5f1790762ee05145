// backup_road USERDIR OUTDIR [TASK.PERIOD ...]: backs up the data of a task
// set of USERDIR (every registered task without a period when none is given)
// as the menu command does, with a user who answers Yes to any question.
// The backup is copied into OUTDIR. Prints the texts shown, one line each
// ("SHOWN <text>"), then "FILE <path in OUTDIR>". Exit status 0 when the
// backup was done, 1 otherwise.
#include <filesystem>

#include "exchange/backup.h"
#include "tasks/taskrec.h"
#include "testkit/tools/road_tasks.h"

using namespace qvo;

int main(int argc, char** argv) {
  std::string name;
  const int status = road::RunTool(
      argc, argv, "backup_road USERDIR OUTDIR [TASK.PERIOD ...]",
      [](ui::ScriptedUi& ui) {
        for (int i = 0; i < 4; ++i) ui.Queue(ui::YesNoAnswer::Yes);
      },
      [&name] {
        name = BackupFileName(CurrentTask->DataDir);
        BackupTaskData();
      });
  if (status != 0) return status;
  namespace fs = std::filesystem;
  const fs::path out = fs::path(argv[2]) / fs::path(Cp1250ToUtf8(name)).filename();
  fs::copy_file(Cp1250ToUtf8(name), out, fs::copy_options::overwrite_existing);
  std::printf("FILE %s\n", out.c_str());
  return 0;
}
