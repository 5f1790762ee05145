// task_road USERDIR TASK PERIOD: walks a task package the way the program
// does. Builds the register from USERDIR, activates TASK for PERIOD ("0" for
// none) with its data complex attached (created when missing), adds a blank
// record (its first key numbered) and reads it back, prints what it found one line each, then
// uninstalls every task:
//   REG <name> <folder> <caption>            each register entry
//   TASK <name> state=<n> kind=<n> reclen=<n> fields=<n>
//   FIELD <name> <type> <offset> <length>     each DB field
//   EDITOR <label> <code>                     each element of the editor definition
//   RECORD <number> <equal|differs> count=<n>
//   OPEN <n>                                  files under USERDIR still open at the end
// Exit status 0, or 1 with the Czech failure text on stderr and as the line
// "CHYBA <text>".
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "lang/taskdef_reader.h"
#include "platform/cp1250.h"
#include "tasks/activate.h"
#include "tasks/editordef.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_port.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/taskreg.h"

namespace {

using namespace qvo;

void Line(const std::string& cp1250) { std::printf("%s\n", Cp1250ToUtf8(cp1250).c_str()); }

int Fail(const std::string& text) {
  std::string t = text.empty() ? Cz("Neznámá chyba.") : text;
  std::printf("CHYBA %s\n", Cp1250ToUtf8(t).c_str());
  std::fprintf(stderr, "%s\n", Cp1250ToUtf8(t).c_str());
  UninstallTasks(true, true);
  return 1;
}

std::string FailureText() {
  if (!ErrorText.empty() && !IsShownText(ErrorText)) return ErrorText;
  if (!DataErrorText.empty() && !IsShownText(DataErrorText)) return DataErrorText;
  return {};
}

// Files below Folder that this process holds open.
int OpenFilesUnder(const std::string& folder) {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len <= 0) continue;
    target[len] = 0;
    if (std::strncmp(target, folder.c_str(), folder.size()) == 0) ++n;
  }
  closedir(d);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: task_road USERDIR TASK PERIOD\n");
    return 2;
  }
  std::string base = argv[1];
  if (base.empty() || base.back() != '/') base += '/';
  const std::string task = Utf8ToCp1250(argv[2]);
  const std::string period = argv[3];

  InstallDefinitionReader();
  InstallRecordTaskPort();
  if (BTInitEngine(false, 50) <= 0) return Fail(Cz("Nelze spustit databázový stroj."));
  TaskBaseDir = Utf8ToCp1250(base);
  BuildTaskRegister();
  if (TaskRegister.empty()) return Fail(Cz("Žádná úloha není k dispozici."));
  for (const TTaskRegEntry& e : TaskRegister) Line("REG " + e.Name + " " + e.Dir + " " + e.Caption);

  const std::vector<std::string> list = {task + "." + period};
  if (InstallTaskList(&list) != 1 || !CurrentTask) return Fail(FailureText());
  TTaskRec* t = CurrentTask;
  Line("TASK " + t->Name + " state=" + std::to_string(t->State) + " kind=" + std::to_string(t->DataKind) +
       " reclen=" + std::to_string(t->RecordLength) +
       " fields=" + std::to_string(t->FieldTable ? t->FieldTable->Count() : 0));
  if (t->FieldTable)
    for (const TFieldDescr& f : t->FieldTable->Fields)
      Line("FIELD " + f.Name + " " + std::string(1, f.Type) + " " + std::to_string(f.Offset) + " " +
           std::to_string(f.Length));
  int pos = 0;
  TEditorDefItem item;
  for (;;) {
    NextEditorDefItem(*t, pos, item);
    if (pos == 0) break;
    Line("EDITOR " + item.Label + " " + std::to_string(item.Code));
  }
  if (!FailureText().empty()) return Fail(FailureText());

  TDataComplex* c = t->Complex.get();
  if (!c || !c->FileBlock) return Fail(Cz("Úloha ") + t->Name + Cz(" nemá otevřená data."));
  if (!NewRecord(c)) return Fail(FailureText().empty() ? Cz("Nový záznam nebyl založen.") : FailureText());
  // A blank record but for its first key, which may not be empty: each
  // field of that key takes the record's ordinal (so a later walk adds
  // another record instead of a duplicate).
  const int32_t ordinal = RecCount(c) + 1;
  if (c->Keys && c->Keys->Count > 0 && c->Fields) {
    for (const TKeyComponent& k : c->Keys->Keys[0].Components) {
      for (int32_t m = 1; m <= c->Fields->Count(); ++m) {
        const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
        if (f.Offset != k.FieldOffset || k.Type == 0) continue;
        std::vector<uint8_t> v(size_t(FieldSizeByType(f.Type, f.Length)), 0);
        if (f.Type == 'C') {
          const std::string text = std::to_string(ordinal);
          std::fill(v.begin(), v.end(), ' ');
          std::copy_n(text.begin(), std::min(text.size(), v.size()), v.begin());
        } else if (f.Type == 'I' && v.size() == 4) {
          std::memcpy(v.data(), &ordinal, 4);
        }
        PutComplexFieldValue(c, m, v.data());
        break;
      }
    }
  }
  const std::vector<uint8_t> written(c->Buffer, c->Buffer + c->BufferLength);
  const bool stored = PostRecord(c) && CommitComplex(c);
  if (!FailureText().empty()) return Fail(FailureText());
  const int32_t recNo = c->RecNo;
  if (!stored) return Fail(Cz("Záznam úlohy ") + t->Name + Cz(" nebyl zapsán."));
  if (recNo < 1) return Fail(Cz("Záznam úlohy ") + t->Name + Cz(" nebyl zapsán."));
  GotoRec(c, recNo);
  if (!FailureText().empty()) return Fail(FailureText());
  const bool equal = std::equal(written.begin(), written.end(), c->Buffer);
  std::printf("RECORD %d %s count=%d\n", recNo, equal ? "equal" : "differs", RecCount(c));

  UninstallTasks(true, true);
  const int open = OpenFilesUnder(base);
  std::printf("OPEN %d\n", open);
  if (ActiveTaskCount() != 0) return Fail(Cz("Po odinstalaci zůstala aktivní úloha."));
  return equal ? 0 : 1;
}
