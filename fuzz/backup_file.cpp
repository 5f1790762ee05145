// Backup files read by the restore: whatever the file holds, the restore
// either gives every task the backup's records or leaves every task as it
// was, and leaves no swap behind.
#include <filesystem>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/restore.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/statement_tasks.h"
#include "platform/scripted_ui.h"
#include "tasks/taskrec.h"
#include "testkit/statement_task.h"

using namespace qvo;

namespace {

// A TK3 task with every value type and a TK2 task, two records each.
struct Tasks : fuzz::StatementTasks {
  Tasks() : fuzz::StatementTasks(testkit::StatementTaskOptions()) {
    for (uint16_t n = 1; n <= 2; ++n) {
      SetCurrentTask(ActiveTask(n));
      for (const char* ico : {"00000001", "00000002"})
        if (!testkit::AddStatement(CurrentTask->Complex.get(), ico, n == 1 ? "1203" : "1204")) std::abort();
      testkit::CheckTask::Commit(CurrentTask->Complex.get());
    }
    SetCurrentTask(ActiveTask(1));
  }
};

Tasks& TheTasks() {
  static Tasks tasks;
  return tasks;
}

std::vector<std::string> Generation() {
  std::vector<std::string> g;
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
    TDataComplex* c = ActiveTask(n)->Complex.get();
    SetCurrentTask(ActiveTask(n));
    g.push_back("|");
    for (GoTop(c); !c->AtEnd; GoNext(c)) g.emplace_back(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
  }
  SetCurrentTask(ActiveTask(1));
  return g;
}

void MakeSeeds(fuzz::Seeds& seeds) {
  TheTasks();
  const std::string name = fuzz::WorkFolder() + "seed.000";
  bool cancelled = false;
  if (WriteBackupFile(name, true, cancelled)) seeds.Add("backup", fuzz::ReadFile(name));
  std::filesystem::remove(name);
  ResetFailureState();
  UserFolder = fuzz::WorkFolder() + "tasks/";
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheTasks();
  const std::string path = fuzz::Put("in.000", std::string_view(reinterpret_cast<const char*>(data), size));
  ErrorText.clear();
  DataErrorText.clear();
  UserFolder = fuzz::WorkFolder() + "tasks/";
  const auto before = Generation();
  const bool restored = RestoreTaskDataFrom(path);
  if (!restored && Generation() != before) __builtin_trap();
  if (std::filesystem::exists(UserFolder + "TOSKDATA.SWP")) __builtin_trap();
  ErrorText.clear();
  DataErrorText.clear();
  return 0;
}
