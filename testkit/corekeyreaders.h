// The readers of the program's own files that declare their keys
// (platform/keytable.h): the definition texts' directives, the product
// state "QVO.PCF", the product configuration "QVO.CFG" and the task
// definition ".tsk" with its subtasks, and the status file "tosk.pcw". Each is run on
// one text in a folder of its own: what it gave back and its text when it
// refused. Header only: the test kit's library links neither the language
// nor the shell, its users do.
#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/failure.h"
#include "common/findrepl.h"
#include "common/paths.h"
#include "common/statusfile.h"
#include "lang/preproc.h"
#include "lang/taskdef_reader.h"
#include "platform/keytable.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "tasks/taskdef.h"
#include "tasks/taskreg.h"
#include "testkit/process.h"

namespace qvo::testkit::keylimits {

// The readers and their tables, by the names ReadCoreKeyText takes.
inline const std::vector<ReaderKeys>& CoreReaderKeys() {
  static const std::vector<ReaderKeys> readers = {
      {"definition-text", DefinitionTextKeys(), ""},
      {"state-file", StateFileKeys(), ""},
      {"program-config", ProgramConfigKeys(), ""},
      {"task-info", TaskInfoKeys(), "", "*V=2;*T;\r\n"},
      {"status-file", StatusFileKeys(), ""},
  };
  return readers;
}

// What "k.inc" beside a definition text holds: as much text as lets a
// reading include it as often as one may include files and still take no
// more than a reading may take from its includes (32 MB of characters over
// 10,000 inclusions), so that a text at the one limit comes near the other.
inline const std::string& IncludedText() {
  static const std::string text = [] {
    std::string t;
    while (t.size() + 40 <= 3300) t += "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
    return t;
  }();
  return text;
}

struct CoreOutcome {
  int result = 0;    // 0 read, else refused
  std::string text;  // the reason of a refusal (code page 1250)
};

// Reader is one of CoreReaderKeys()' names; an unknown one is refused with
// a text. The definition text is read through whole with its directives
// ("k.inc" stands beside it to be included); the state file is
// read from the user folder, the configuration from its path, a refusal of
// either is the text of its box; the task definition is registered from a
// task folder of its own and read through the source reader as the program
// reads it, a refusal of its registration the text of its box; the status
// file is read from the user folder into six history lists, and what it
// set is put back afterwards.
inline CoreOutcome ReadCoreKeyText(const std::string& reader, const std::string& text) {
  ResetFailureState();
  ui::ScriptedUi ui;
  TempDir dir;
  CoreOutcome o;
  if (reader == "definition-text") {
    WriteWholeFile(dir / "k.inc", IncludedText());
    WriteWholeFile(dir / "src.txt", text);
    TSourceReader r;
    r.InitSourceReader(dir / "src.txt", false, kSrcDirectives);
    r.OpenBufFile(kBufModeReadOnly);
    while (r.HasMoreChars()) r.NextChar();
    o.text = ErrorText;
    r.DoneSourceReader();
    o.result = o.text.empty() ? 0 : 1;
  } else if (reader == "state-file" || reader == "program-config") {
    const std::string folder = UserFolder;
    UserFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
    bool read = false;
    if (reader == "state-file") {
      WriteWholeFile(dir / "QVO.PCF", text);
      read = ReadStateFile();
    } else {
      WriteWholeFile(dir / "QVO.CFG", text);
      read = ReadProgramConfig(dir / "QVO.CFG");
    }
    o.result = read ? 0 : 1;
    o.text = ErrorText;
    if (o.text.empty() && !ui.shown().empty() && !read) o.text = ui.shown()[0].text;
    SetSecretStore(nullptr);
    FreeProgramParams();
    UserFolder = folder;
  } else if (reader == "task-info") {
    const std::string base = TaskBaseDir;
    TaskBaseDir = dir.path();
    std::filesystem::create_directories(dir / "t");
    WriteWholeFile(dir / "t/t.tsk", text);
    InstallDefinitionReader();
    ResetTaskRegister();
    BuildTaskRegister();
    if (!ui.shown().empty()) {
      o.text = ui.shown()[0].text;
    } else {
      ReadTaskInfo(1, false);
      o.text = ErrorText;
    }
    o.result = o.text.empty() ? 0 : 1;
    ResetTaskInfo();
    ResetTaskRegister();
    TaskBaseDir = base;
  } else if (reader == "status-file") {
    const std::string folder = UserFolder;
    const CharTable print = PrintCodeTable, import = ImportCodeTable, export_ = ExportCodeTable;
    const std::string importName = PlatformSettings.ImportAlphabetName,
                      exportName = PlatformSettings.ExportAlphabetName;
    const TFindReplDlgParam findRepl = EditorFindReplParams();
    UserFolder = dir.path();
    WriteWholeFile(dir / "tosk.pcw", text);
    ResetStatusData();
    std::array<TMruList, 6> lists;
    for (size_t i = 0; i < lists.size(); ++i) StatusData.mruLists[i] = &lists[i];
    SaveLoadStatusFile(false);
    o.text = ErrorText;
    o.result = o.text.empty() ? 0 : 1;
    ResetStatusData();
    EditorFindReplParams() = findRepl;
    PlatformSettings.ImportAlphabetName = importName;
    PlatformSettings.ExportAlphabetName = exportName;
    PrintCodeTable = print, ImportCodeTable = import, ExportCodeTable = export_;
    UserFolder = folder;
  } else {
    o.text = "no reader " + reader;
    o.result = 1;
  }
  ResetFailureState();
  return o;
}

}  // namespace qvo::testkit::keylimits
