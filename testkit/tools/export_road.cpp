// export_road USERDIR TASK[.PERIOD] OUTDIR: exports every statement of a task the way
// the program does, with scripted answers: No to every check question, the
// folder OUTDIR as the target. It leaves in OUTDIR what the export delivers
// (the armoured export file), the archive inside it (".blb") and the
// archive's members (data and index file), and prints one line each:
//   UI <kind>|<text>          every window the export showed
//   EXPORT <file>             the export file in OUTDIR
//   ARCHIVE <file>            the archive taken out of its armour
//   MEMBER <file>             each member of the archive
// The registry's two keys are kept below USERDIR (".config/", the machine's
// key missing), unless QVO_MACHINE_CONFIG_DIR moves the machine's.
// Exit status 0, or 1 with the Czech failure text as the line "CHYBA <text>".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/armour.h"
#include "common/failure.h"
#include "common/registry.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "db/engine.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/unzip.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "shell/taskwiring.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_port.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace {

using namespace qvo;

void Line(const std::string& cp1250) { std::printf("%s\n", Cp1250ToUtf8(cp1250).c_str()); }

std::string Folder(const char* arg) {
  std::string s = std::filesystem::absolute(arg).lexically_normal().string();
  if (s.back() != '/') s += '/';
  return platform::PathFromOs(s);
}

int Fail(const std::string& text) {
  Line("CHYBA " + (text.empty() ? Cz("Export nebyl proveden.") : text));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: export_road USERDIR TASK[.PERIOD] OUTDIR\n");
    return 2;
  }
  const std::string user = Folder(argv[1]), out = Folder(argv[3]), taskName = Cz(argv[2]);
  std::filesystem::create_directories(platform::PathToOs(out));
  UserFolder = ProgramFolder = user;
  SetRegistryFolders(user + ".config/", std::getenv("QVO_MACHINE_CONFIG_DIR") ? "" : user + ".machine/");
  LoadKeySettingsFromEnvironment();
  ui::ScriptedUi ui;

  if (BTInitEngine(false, 50) <= 0) return Fail(Cz("Nelze spustit databázový stroj."));
  InstallRecordTaskPort();
  ConnectTaskLayer();
  auto& t = TaskServices();
  t.ResetTaskLayer();
  t.BuildTaskRegister();
  CreateProgramParams();
  if (!ReadProgramConfig(user + "QVO.CFG") || !ReadStateFile()) return Fail(ErrorText);
  // "TASK.PERIOD" activates the task's data of that period, as the other
  // road tools do; a name alone, the data without a period.
  if (!t.InstallTaskList({taskName}) || !CurrentTask || !CurrentTask->Complex)
    return Fail(!ErrorText.empty() ? ErrorText : DataErrorText);

  int code = 0;
  {
    TDataINavigSupp s;
    std::vector<std::string> keys;
    const uint8_t* key = nullptr;
    uint8_t* data = nullptr;
    int32_t len = 0;
    for (bool ok = s.Index() && s.Index()->First(1, key, data, len); ok; ok = s.Index()->Next(1, key, data, len)) {
      keys.push_back(TIdentKeyRecord::Decode(data, len).Key);
      // No to the check question of a statement whose checks failed.
      const auto values = s.SplitKey(keys.back());
      if (FindStatementRecord(CurrentTask, std::vector<std::string>(values.begin(), values.end())) > 0 &&
          !IsCheckOK(CurrentTask))
        ui.Queue(ui::YesNoAnswer::No);
    }
    ui.Queue(std::optional<std::string>(out));
    const bool done = !keys.empty() && ExportStatements(s, keys);
    for (const ui::Shown& shown : ui.shown())
      Line("UI " + std::to_string(int(shown.kind)) + "|" + shown.text);
    if (!done) code = Fail(keys.empty() ? Cz("Úloha nemá žádný výkaz.") : "");
  }
  if (code == 0) {
    // The export file is the one ".txt" in OUTDIR that is no member.
    for (const auto& e : std::filesystem::directory_iterator(platform::PathToOs(out))) {
      const std::string name = platform::PathFromOs(e.path().string());
      if (e.path().extension() != ".txt" || e.path().filename().string().find("mbi.txt") == std::string::npos)
        continue;
      Line("EXPORT " + name);
      std::string armoured, zip;
      platform::ReadWholeFile(name, armoured);
      const std::string archive = name.substr(0, name.size() - 4) + ".blb";
      if (!ReadArmouredStream(armoured, zip) || !platform::ReplaceFileContents(archive, zip)) {
        code = Fail(ErrorText);
        break;
      }
      Line("ARCHIVE " + archive);
      platform::ExtractOptions o;
      o.password = BuildScrambleKey(32);
      o.baseNames = true;
      const platform::ExtractResult r = platform::ExtractArchive(archive, out, o);
      explicit_bzero(o.password.data(), o.password.size());
      if (r.code != 0) {
        code = Fail(platform::UnzipErrorText(r.code));
        break;
      }
      for (const std::string& m : r.written) Line("MEMBER " + m);
    }
  }
  t.ShutdownTaskLayer();
  BTExitEngine();
  FreeProgramParams();
  return code;
}
