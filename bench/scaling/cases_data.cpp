// Loops over a task's statements: the engine's load, walk and rewrite, the
// identifier index, backup and restore, each over a statement task of N
// statements.
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/scaling/scaling.h"
#include "common/config.h"
#include "common/chars.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/comments.h"
#include "exchange/export.h"
#include "exchange/importarchive.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "testkit/process.h"
#include "exchange/identindex.h"
#include "exchange/restore.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"
#include "testkit/statement_task.h"

namespace qvo::scaling {
namespace {

// Times loops over a task of N statements, from plain record access up to backup, export and
// archive import. The factories prepare the task and files that every run can share; what a run
// uses up is renewed in the first function of its Work, and the second does the measured job. The
// loops reach the task through the global CurrentTask, ActiveTask(1) and UserFolder, so they
// depend on the task set up last. Results added to sink keep the reading loops from being
// optimized away.
long sink = 0;

// Loading fills the task, so each run needs an empty one; made in the factory, it would still hold
// the statements of the run before.
const Register load("engine.load", 500, [](int64_t n) {
  return Work{[] { FreshTask("engine.load"); },
              [n] { AddStatements("engine.load", CurrentTask->Complex.get(), n); }};
});

const Register walk("engine.walk", 500, [](int64_t n) {
  TaskWith("engine.walk", n);
  return Work{{}, [] {
                TDataComplex* c = CurrentTask->Complex.get();
                for (GoTop(c); !c->AtEnd; GoNext(c)) sink += c->RecNo;
              }};
});

const Register rewrite("engine.rewrite", 500, [](int64_t n) {
  TaskWith("engine.rewrite", n);
  return Work{{}, [] {
                TDataComplex* c = CurrentTask->Complex.get();
                int k = 0;
                for (GoTop(c); !c->AtEnd; GoNext(c)) {
                  char type = 0;
                  int32_t number = 0;
                  uint8_t decimals = 0, length = 0;
                  uint8_t* at = FieldInfoByName(c, "IKV", type, number, decimals, length);
                  // The two spaces guarantee at least four characters for the copy below: record 1
                  // writes "K1  ", record 42 "K42 " and record 100 "K0  ".
                  const std::string text = "K" + std::to_string(++k % 100) + "  ";
                  std::copy(text.begin(), text.begin() + 4, at);
                  // The bytes were changed directly in the record, so the change is marked before
                  // the record is posted.
                  MarkRecordModified(c);
                  if (!PostRecord(c)) break;
                }
                if (!CommitComplex(c)) std::abort();
                ClearErrors();
              }};
});

const Register identIndex("loop.statement_index", 500, [](int64_t n) {
  TaskWith("loop.statement_index", n);
  return Work{{}, [] {
                // Made anew in each run, so that no index is carried over from the one before.
                TDataINavigSupp s;
                if (!s.Index()) Fail("loop.statement_index", "no index");
                int32_t rec = -1;
                s.FillIdentLists(rec);
                sink += rec;
              }};
});

const Register backup("loop.backup", 500, [](int64_t n) {
  TaskWith("loop.backup", n);
  // Takes away the backup of the run before; on the first run there is none, which remove accepts.
  return Work{[] { std::filesystem::remove(ActiveTask(1)->DataDir + "ZALOHADAT_0001.000"); },
              [] {
                bool cancelled = false;
                if (!WriteBackupFile(BackupFileName(ActiveTask(1)->DataDir), false, cancelled))
                  Fail("loop.backup", "backup");
              }};
});

const Register restore("loop.restore", 8000, [](int64_t n) {
  TaskWith("loop.restore", n);
  // One backup, written here outside the measured part, serves all runs: each restores the same
  // file over the task it came from.
  const std::string file = BackupFileName(ActiveTask(1)->DataDir);
  bool cancelled = false;
  if (!WriteBackupFile(file, false, cancelled)) Fail("loop.restore", "backup");
  return Work{{}, [file] {
                if (!RestoreTaskDataFrom(file)) Fail("loop.restore", "restore");
                ClearErrors();
              }};
});

// Walks the index in its order 1 and takes each key from the decoded data, not from k. An empty
// index gives an empty list.
std::vector<std::string> Keys(TDataINavigSupp& s) {
  std::vector<std::string> keys;
  const uint8_t* k = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  for (bool ok = s.Index()->First(1, k, data, len); ok; ok = s.Index()->Next(1, k, data, len))
    keys.push_back(TIdentKeyRecord::Decode(data, len).Key);
  return keys;
}

// The export's data and index files of N statements, with a comment file
// holding a comment for each of them.
const Register exportFiles("loop.export", 250, [](int64_t n) {
  TaskWith("loop.export", n);
  const std::string folder = UserFolder;
  std::string all;
  // The period part cycles through three values: i = 0 gives 1210, i = 1 gives 1211 and i = 3
  // gives 1210 again.
  for (int64_t i = 0; i < n; ++i)
    all += EncodeStatementComment("bench|" + Ico(i) + "12" + std::to_string(10 + i % 3),
                                  Cz("Opraveno.\r\nDruhý řádek ") + std::to_string(i));
  testkit::WriteWholeFile(folder + kCommentFileName, all);
  return Work{{}, [folder] {
                TDataINavigSupp s;
                if (!WriteExportFiles(s, Keys(s), folder + "d$.txt", folder + "d&.txt")) Fail("loop.export", "export");
              }};
});

// An archive of the exported N statements imported back over them.
const Register importArchive("loop.archive_import", 4000, [](int64_t n) {
  TaskWith("loop.archive_import", n);
  const std::string folder = UserFolder;
  {
    TDataINavigSupp s;
    if (!WriteExportFiles(s, Keys(s), folder + "d$.txt", folder + "d&.txt")) Fail("loop.archive_import", "export");
  }
  // Has to be set before BuildScrambleKey below makes the archive's password.
  SetScrambleSentence(
      "Alfa beta gama delta epsilon zeta eta theta iota kappa lambda my ny xi omikron pi rho sigma tau ypsilon "
      "fi chi psi omega jedna dva tri ctyri pet sest sedm osm devet");
  // The import takes the sections of tasks without a period ("0"): the
  // export's section is renamed so.
  std::string data = testkit::ReadWholeFile(folder + "d$.txt");
  const size_t head = data.find("ALL.DATA.bench.");
  if (head == std::string::npos) Fail("loop.archive_import", "no data section");
  // Replaces the rest of the heading line, whatever its length, and keeps the line end. Only the
  // first such heading is changed.
  data.replace(head, data.find("\r\n", head) - head, "ALL.DATA.bench.0");
  testkit::WriteWholeFile(folder + "d$.txt", data);
  const std::string archive = folder + "in.zip";
  // Running zip inside the folder stores the member as plain d$.txt, without a path; the archive
  // itself is named by its full path.
  if (testkit::RunProcess({"env", "-C", folder, "zip", "-q", "-P", BuildScrambleKey(32), archive, "d$.txt"}) != 0)
    Fail("loop.archive_import", "zip");
  ActiveTask(1)->InTaskSet = 0;
  return Work{{}, [archive] {
                ImportArchiveFile(archive);
                ClearErrors();
              }};
});

}  // namespace
}  // namespace qvo::scaling
