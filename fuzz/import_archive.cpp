// Imported archives: extraction under base names with a password, into a
// folder of its own. Whatever the archive holds, nothing may appear outside
// that folder, nothing but regular files inside it, and a refused archive
// leaves it empty. Then the whole import into two active tasks: whatever
// its sections hold, no record of them stays pending, and each task's
// records walk to their end.
#include <filesystem>
#include <string>

#include "common/failure.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/recordlayer.h"
#include "exchange/importarchive.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/statement_tasks.h"
#include "platform/unzip.h"
#include "tasks/taskrec.h"

using namespace qvo;

namespace {

const char kPassword[] = "heslo";

// The statement tasks, both open to the import, and the archive password of
// the program's own exports.
struct Tasks : fuzz::StatementTasks {
  Tasks() : fuzz::StatementTasks(testkit::StatementTaskOptions().Plain().NoCisobd()) {
    SetScrambleSentence("Kazdy den cte jeden vykaz");
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
    SetCurrentTask(ActiveTask(1));
  }
};

Tasks& TheTasks() {
  static Tasks tasks;
  return tasks;
}

void MakeSeeds(fuzz::Seeds& seeds) {
  TheTasks();
  const std::string& w = fuzz::WorkFolder();
  std::filesystem::create_directories(w + "seed/in");
  fuzz::WriteFile(w + "seed/in/A_mbi$.txt", "ALL.DATA.P104.0\r\nICO='27082440', R1S1=12\r\n");
  fuzz::WriteFile(w + "seed/in/A_mbi&.txt", "IcoProd='27082440'\r\nPocetVet=1\r\n");
  std::vector<std::string> files = {w + "seed/in/A_mbi$.txt", w + "seed/in/A_mbi&.txt"};
  if (platform::PackArchive(w + "seed/enc.zip", files, kPassword) == platform::kZipOk)
    seeds.Add("encrypted", fuzz::ReadFile(w + "seed/enc.zip"));
  if (platform::PackArchive(w + "seed/plain.zip", files, "") == platform::kZipOk)
    seeds.Add("plain", fuzz::ReadFile(w + "seed/plain.zip"));
  // Data sections of both tasks under the program's own password, with IN
  // flags and without.
  fuzz::WriteFile(w + "seed/in/data.txt",
                  "@SECTION 1 ALL.DATA.vyk.0\r\nvyk|00000001|1203|a|1\r\nvyk|00000002|1203|b|0\r\n"
                  "@ENDSECTION\r\n@SECTION 1 ALL.DATA.dvo.0\r\ndvo|00000003|1204|c|1|0|1|2|9\r\n@ENDSECTION\r\n");
  if (platform::PackArchive(w + "seed/data.zip", {w + "seed/in/data.txt"}, BuildScrambleKey(32)) == platform::kZipOk)
    seeds.Add("data", fuzz::ReadFile(w + "seed/data.zip"));
  std::error_code ec;
  std::filesystem::remove_all(w + "seed", ec);
}

}  // namespace

QVO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Tasks& tasks = TheTasks();
  const std::string& w = fuzz::WorkFolder();
  std::error_code ec;
  std::filesystem::remove_all(w + "box", ec);
  std::filesystem::create_directories(w + "box/__IMPORT");
  std::string archive = fuzz::Put("box/in.zip", std::string_view(reinterpret_cast<const char*>(data), size));
  platform::ExtractOptions opt;
  opt.password = kPassword;
  opt.baseNames = true;
  opt.maxTotal = 1 << 20;
  platform::ExtractResult r = platform::ExtractArchive(archive, w + "box/__IMPORT", opt);
  // Only the archive and the import folder in the box; only files in that folder.
  for (auto& e : std::filesystem::directory_iterator(w + "box")) {
    std::string name = e.path().filename().string();
    if (name != "in.zip" && name != "__IMPORT") __builtin_trap();
  }
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(w + "box/__IMPORT")) {
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) __builtin_trap();
    ++files;
  }
  if (r.code != platform::kUnzipOk && files != 0) __builtin_trap();
  if (r.code == platform::kUnzipOk && files != r.written.size()) __builtin_trap();

  ResetFailureState();
  UserFolder = w + "box/";
  ImportArchiveFile(archive);
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
    SetCurrentTask(ActiveTask(n));
    TDataComplex* c = CurrentTask->Complex.get();
    if (HasPendingChange(c)) __builtin_trap();
    const int32_t records = LiveRecCount(c);
    int32_t steps = 0;
    for (GoTop(c); !c->AtEnd; GoNext(c))
      if (++steps > records) __builtin_trap();
  }
  SetCurrentTask(ActiveTask(1));
  ResetFailureState();
  tasks.ui.Clear();
  return 0;
}
