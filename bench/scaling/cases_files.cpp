// Readers of the product's own and foreign files, each on a valid file grown
// in its natural unit: the answer file (statements), the product state
// (respondents), the platform settings (assignments), the status file
// (blocks), record descriptions
// (fields), task libraries (members), task modules (fields) and index
// definitions (over a record of many fields).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/scaling/scaling.h"
#include "common/buftext.h"
#include "common/config.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/mru.h"
#include "common/statusfile.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/libfile.h"
#include "db/recordlayer.h"
#include "editor/foreignfiles.h"
#include "editor/keysearch.h"
#include "exchange/identindex.h"
#include "shell/qvoparam.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/taskrec.h"
#include "testkit/module_builder.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"
#include "testkit/tlb_builder.h"

namespace qvo::scaling {
namespace {

long sink = 0;

// An answer of N statements' values, each statement of the task answered.
const Register answer(
    "reader.answer_file", 100,
    [](int64_t n) {
      testkit::CheckTask::Deactivate();
      ClearErrors();
      const std::string folder = Folder("reader.answer_file");
      testkit::CheckTask task = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Form("vyk.zip", "vyk.v01"));
      task.programName.clear();
      task.Write(folder);
      if (!task.Activate(folder)) Fail("reader.answer_file", "activation");
      UserFolder = folder;
      TDataComplex* c = CurrentTask->Complex.get();
      for (int64_t i = 0; i < n; ++i)
        if (!testkit::AddStatement(c, Ico(i), "1203")) Fail("reader.answer_file", "add");
      if (!testkit::CheckTask::Commit(c)) Fail("reader.answer_file", "commit");
      auto parts = std::make_shared<std::vector<TFormTaskEntry>>();
      ListEditorTasks(kEditorModeStatements, *parts);
      auto index = std::make_shared<TDataINavigSupp>();
      auto text = std::make_shared<std::vector<char>>();
      std::string t = "vykaz_data=" + std::to_string(n) + ",1\r\n";
      for (int64_t i = 0; i < n; ++i)
        t += "  jm_vyk=\"vyk\"\r\n  ident=\"" + Ico(i) + "\",\"1203\"\r\n  pole_data=2\r\n    FI=\"" +
             std::to_string(i % 1000) + "\"\r\n    FC=\"text " + std::to_string(i % 77) + "\"\r\n  *\r\n";
      text->assign(t.begin(), t.end());
      return Work{{}, [parts, index, text, n] {
                    for (bool store : {false, true}) {
                      TBufTextFile f;
                      f.InitBufMemText(int32_t(text->size()), text->data());
                      f.OpenBufFile(kBufModeReadOnly);
                      int records = 0;
                      const bool ok = ReadAnswerText(*index, *parts, f, store, records);
                      f.CloseBufFile();
                      if (!ok || records != n) Fail("reader.answer_file", "records " + std::to_string(records));
                      sink += records;
                    }
                    ClearErrors();
                  }};
    },
    65535);  // the blocks a data header may count

// The product state of N respondents, as the program writes it.
const Register productState(
    "reader.product_state", 100,
    [](int64_t n) {
      const std::string folder = Folder("reader.product_state");
      UserFolder = folder;
      TQvoParam& p = CreateProgramParams();
      p.Tasks.push_back({1, "VYK", "01", false, 3, ""});
      p.CurrentIco = Ico(0);
      p.Rocnik = "2026";
      for (int64_t i = 0; i < n; ++i)
        p.Respondents.push_back({Ico(i), "VYK", "01", "VYK1-01,VYK2-01", "NAZEV;ADRESA", "Firma " + std::to_string(i) + ";Praha",
                                 i % 3 ? "" : std::to_string(i)});
      testkit::WriteWholeFile(folder + "QVO.PCF", FormatStateFile(p));
      FreeProgramParams();
      return Work{{}, [folder, n] {
                    UserFolder = folder;
                    CreateProgramParams();
                    if (!ReadStateFile() || QvoParam->RespondentCount() != uint16_t(n))
                      Fail("reader.product_state", "respondents " + std::to_string(QvoParam->RespondentCount()));
                    sink += QvoParam->RespondentCount();
                    FreeProgramParams();
                    ClearErrors();
                  }};
    },
    65535);  // the respondents the record counts

// A platform settings file of N lines of assignments and comments.
const Register platformConfig(
    "reader.platform_settings", 100,
    [](int64_t n) {
      std::string text = "{ platform settings }\r\n";
      for (int64_t i = 0; i < n; ++i)
        text += "Location = 'Praha " + std::to_string(i) + "' CheckSnow=n { comment " + std::to_string(i) +
                " }\r\nUsrPath = 'C:\\DATA' ListEmptyRows = N Param3 = 'x'\r\n";
      const std::string path = Folder("reader.platform_settings") + "in.cfg";
      testkit::WriteWholeFile(path, text);
      return Work{{}, [path] {
                    ClearErrors();
                    ResetPlatformSettings();
                    ReadConfigFile(path);
                    if (!ErrorText.empty()) Fail("reader.platform_settings", "read");
                    sink += long(PlatformSettings.ImportAlphabetName.size());
                    ResetPlatformSettings();
                  }};
    });

// The status file holds one block of each kind as a run writes it; a file
// whose blocks come N times over (each later one replacing the one before)
// is still valid, and is the only way it grows.
const Register statusFile(
    "reader.status_file", 100,
    [](int64_t n) {
      const std::string folder = Folder("reader.status_file");
      static TMruList lists[6];
      ResetStatusData();
      for (int i = 0; i < 6; ++i) {
        lists[i] = TMruList();
        StatusData.mruLists[size_t(i)] = &lists[i];
        MruUpdate(lists[i], folder + "soubor" + std::to_string(i) + ".txt");
      }
      UserFolder = folder;
      SaveLoadStatusFile(true);
      if (!ErrorText.empty()) Fail("reader.status_file", "write");
      const std::string once = testkit::ReadWholeFile(folder + "tosk.pcw");
      std::string all;
      for (int64_t i = 0; i < n; ++i) all += once;
      testkit::WriteWholeFile(folder + "tosk.pcw", all);
      // The file on disk is bounded and its read quick: each run reads it
      // four times.
      return Work{{},
                  [folder] {
                    for (int r = 0; r < 4; ++r) {
                      for (auto& l : lists) l = TMruList();
                      ClearErrors();
                      UserFolder = folder;
                      SaveLoadStatusFile(false);
                      if (!ErrorText.empty() || lists[5].items[1].name != folder + "soubor5.txt")
                        Fail("reader.status_file", "read");
                      sink += long(lists[5].items[1].name.size());
                    }
                  }};
    },
    8000);  // some 21 KB a copy: 16N stays within 170 MB on disk

// A record description of N fields with three keys over its first fields.
const Register tkd(
    "reader.record_description", 50,
    [](int64_t n) {
      TDbFieldTable fields;
      int32_t offset = 4;
      for (int64_t i = 0; i < n; ++i) {
        TFieldDescr f;
        f.Name = "F" + std::to_string(i);
        f.Type = i % 2 ? 'I' : 'C';
        f.Length = i % 2 ? 4 : 8;
        f.Offset = offset;
        offset += FieldSizeByType(f.Type, f.Length);
        fields.Fields.push_back(f);
      }
      TKeyTable keys;
      keys.Keys[0].Description = "F0";
      keys.Keys[1].Description = "F2+F1";
      keys.Keys[1].Duplicates = 1;
      keys.Keys[2].Description = "F" + std::to_string(n - 2) + "<1,4";
      keys.Count = 3;
      ParseKeyDescriptions(keys, fields, "x");
      if (!DataErrorText.empty()) Fail("reader.record_description", "keys");
      const std::string path = Folder("reader.record_description") + "d.tkd";
      testkit::WriteWholeFile(path, EncodeComplexDescription(keys, &fields));
      return Work{{}, [path, n] {
                    // Read 20 times a run: one read of the most fields a
                    // description holds is too quick to time.
                    for (int k = 0; k < 20; ++k) {
                      ClearErrors();
                      std::unique_ptr<TKeyTable> keys;
                      std::unique_ptr<TDbFieldTable> fields;
                      uint8_t old = 0;
                      int32_t crcs[2] = {};
                      ReadComplexDescription(path, keys, fields, 0, old, crcs);
                      if (!fields || int64_t(fields->Fields.size()) != n || !keys || keys->Count != 3)
                        Fail("reader.record_description", "read");
                      ParseKeyDescriptions(*keys, *fields, "d.tk3");
                      if (!DataErrorText.empty()) Fail("reader.record_description", "keys");
                      sink += long(fields->Fields.size());
                    }
                  }};
    },
    kMaxFieldCount);

// A task library of N members of 2 KB, each selected and read in portions.
const Register library(
    "reader.task_library", 8,
    [](int64_t n) {
      testkit::TlbBuilder b;
      for (int64_t i = 0; i < n; ++i)
        b.Add(4, uint8_t(8 + i % 2), "CLEN" + std::to_string(i), std::string(2048, char('a' + i % 26)));
      const std::string path = Folder("reader.task_library") + "u.tlb";
      b.Write(path);
      return Work{{}, [path, n] {
                    // Read 20 times a run: a directory holds at most 744 members.
                    for (int k = 0; k < 20; ++k) {
                      TLibFile lib;
                      LibInit(lib, path);
                      if (OpenLibraryFile(lib) != kLibOk) Fail("reader.task_library", "open");
                      std::vector<uint8_t> buffer(300);
                      int64_t total = 0;
                      for (int64_t i = 0; i < n; ++i) {
                        int32_t size = 0;
                        if (LibSelectMember(lib, 4, uint8_t(8 + i % 2), "CLEN" + std::to_string(i), size) != kLibOk)
                          Fail("reader.task_library", "select");
                        for (int32_t count = 0;; total += count)
                          if (LibReadMember(lib, buffer.data(), int32_t(buffer.size()), count) != kLibOk || count == 0)
                            break;
                      }
                      LibClose(lib);
                      if (total != 2048 * n) Fail("reader.task_library", "read " + std::to_string(total));
                      sink += long(total);
                    }
                    ClearErrors();
                  }};
    },
    744);  // the entries a directory block of 32 KB holds

// A task module whose record description has N fields, read into a task.
const Register module(
    "reader.task_module", 50,
    [](int64_t n) {
      testkit::TaskModuleBuilder m;
      m.moduleName = "a";
      m.description.Field("ICO", 'C', 8);
      for (int64_t i = 1; i < n; ++i) m.description.Field("P" + std::to_string(i), i % 2 ? 'I' : 'C', 6);
      m.keys.push_back({"ICO", 8, 0});
      for (int64_t i = 0; i < n; ++i) {
        m.texts.push_back("Text polozky " + std::to_string(i));
        m.fieldTexts.push_back("C(X)");
      }
      testkit::TlbBuilder lib;
      lib.Add(4, 8, ".a", m.Member(8));
      const std::string folder = Folder("reader.task_module");
      const std::string path = folder + "a.tlb";
      lib.Write(path);
      return Work{{}, [folder, path, n] {
                    ResetFailureState();
                    ResetTaskState();
                    ResetRecordState();
                    TaskAbort = 0;
                    TTaskRec* t = nullptr;
                    AppendActiveTask(t);
                    ResetTaskForActivation(t);
                    t->Name = "a";
                    t->ModuleName = "a";
                    t->TaskDir = folder;
                    t->State = kTaskInitialized;
                    SetCurrentTask(t);
                    if (!ReadTaskModule(*t, path, kModuleMemberType, 8) || TaskTextItem(*t, int(n)).empty())
                      Fail("reader.task_module", "read");
                    sink += t->RecordLength;
                    FreeModuleParts(*t, 9);
                    ResetFailureState();
                    ResetTaskState();
                    ResetRecordState();
                  }};
    },
    4000);

// An index definition of 30 parts over a record of N fields, the parts named
// from the end of the record; parsed 1000 times a run.
const Register indexDefinition(
    "reader.index_definition", 100,
    [](int64_t n) {
      auto fields = std::make_shared<TDbFieldTable>();
      int32_t offset = 4;
      for (int64_t i = 0; i < n; ++i) {
        TFieldDescr f;
        f.Name = "POLE" + std::to_string(i);
        f.Type = 'C';
        f.Offset = offset;
        f.Length = 8;
        offset += 8;
        fields->Fields.push_back(f);
      }
      auto keys = std::make_shared<TKeyTable>();
      keys->Count = 1;
      keys->Keys[0].Description = "POLE0";
      std::string definition;
      for (int64_t i = 0; i < 30; ++i) definition += (i ? "+POLE" : "POLE") + std::to_string(n - 1 - i) + "<1,8";
      return Work{{}, [fields, keys, definition] {
                    for (int k = 0; k < 1000; ++k) {
                      TTaskRec task;
                      task.Complex = std::make_unique<TDataComplex>();
                      task.Complex->Fields = fields.get();
                      task.Complex->Keys = keys.get();
                      task.Complex->KeyNo = 1;
                      ResetFailureState();
                      std::vector<TKeyPart> parts;
                      ParseIndexDefinition(&task, definition, parts);
                      if (parts.size() != 30) Fail("reader.index_definition", "parts " + std::to_string(parts.size()));
                      sink += long(parts.size());
                    }
                    ResetFailureState();
                  }};
    },
    1000000);

}  // namespace
}  // namespace qvo::scaling
