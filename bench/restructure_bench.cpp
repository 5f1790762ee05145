// A global restructuring of a complex of N records (a field added, one
// retyped from text to integer) against SQLite copying the same rows into a
// new table with its primary key (journal_mode DELETE, synchronous FULL,
// the engine's cache size in bytes), both timed from the old data on disk
// to the new data committed:
//   restructure records=200000 engine=1.23s sqlite=1.01s ratio=1.22 reopen_walk=0.05s
// Usage: restructure_bench [--records N]
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "db/restruct.h"
#include "platform/scripted_ui.h"
#include "bench/bench_clock.h"

namespace {

using namespace qvo;
using Clock = std::chrono::steady_clock;

using qvo::bench::Seconds;

void Die(const std::string& what) {
  std::fprintf(stderr, "restructure_bench: %s\n", what.c_str());
  std::exit(1);
}

TFieldDescr F(const char* name, char type, int len, int off) {
  TFieldDescr f;
  f.Name = name;
  f.Type = type;
  f.Length = uint8_t(len);
  f.Offset = off;
  return f;
}

struct Sql {
  sqlite3* db = nullptr;
  void Exec(const std::string& s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) Die("sqlite: " + s + ": " + (err ? err : ""));
  }
};

}  // namespace

int main(int argc, char** argv) {
  int n = 200000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--records") == 0) n = std::atoi(argv[i + 1]);
  char tmpl[] = "/tmp/restructbenchXXXXXX";
  if (!mkdtemp(tmpl)) Die("no temporary folder");
  const std::string dir = std::string(tmpl) + "/";
  ui::ScriptedUi ui;

  // The old complex: KOD C8 (key), CISLO C8 holding a number, HODN I, POPIS C30.
  TDbFieldTable oldFields, newFields;
  oldFields.Fields = {F("KOD", 'C', 8, 4), F("CISLO", 'C', 8, 12), F("HODN", 'I', 4, 20), F("POPIS", 'C', 30, 24)};
  TKeyTable oldKeys, newKeys;
  oldKeys.Keys[0].Description = "KOD";
  oldKeys.Count = 1;
  ParseKeyDescriptions(oldKeys, oldFields, "x");
  const std::string base = dir + "vyk";
  WriteComplexDescription(base + ".tkd", &oldKeys, &oldFields);
  if (BTInitEngine(false, 50) <= 0) Die("engine");
  OpenComplexPort().HasCurrentTask = [] { return true; };
  {
    const size_t shownBefore = ui.shown().size();
    const auto tReopen = Clock::now();
    TDataComplex c;
    InitComplexHandle(&c);
    OpenDataComplex(&c, base + ";", true, "", "", true);
    if (!DataErrorText.empty()) Die(DataErrorText);
    BulkLoad = true;
    for (int i = 0; i < n; ++i) {
      if (!NewRecord(&c)) Die(DataErrorText);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%08d", i);
      std::memcpy(c.Buffer + 4, buf, 8);
      std::snprintf(buf, sizeof buf, "%8d", i * 7 % 100000);
      std::memcpy(c.Buffer + 12, buf, 8);
      std::memcpy(c.Buffer + 20, &i, 4);
      std::snprintf(buf, sizeof buf, "popis %-24d", i);
      std::memcpy(c.Buffer + 24, buf, 30);
      std::memset(c.Buffer + 54, '0', 4);
      c.State = kRecNewModified;
    }
    FinishBulkAppend(&c, base + ";");
    BulkLoad = false;
    if (!DataErrorText.empty()) Die(DataErrorText);
    CloseDataComplex(&c);
  }
  // The new structure: CISLO as I, NOVE C4 added.
  newFields.Fields = {F("KOD", 'C', 8, 4), F("CISLO", 'I', 4, 12), F("HODN", 'I', 4, 16), F("POPIS", 'C', 30, 20),
                      F("NOVE", 'C', 4, 50)};
  newKeys.Keys[0].Description = "KOD";
  newKeys.Count = 1;
  ParseKeyDescriptions(newKeys, newFields, "x");
  TDataComplex task;
  InitComplexHandle(&task);
  task.Keys = &newKeys;
  task.Fields = &newFields;
  ui.Queue(0);  // globally
  const auto t0 = Clock::now();
  if (!RestructureComplex(&task, base + ";")) Die("restructure: " + DataErrorText);
  const double engine = Seconds(t0);
  if (LastRestructCounts().Transferred != n) Die("records lost");
  // The time counts only if the new index reaches every record by its key;
  // the first opening and walk are timed too, so that work left for the
  // opening shows.
  double reopen = 0;
  {
    const size_t shownBefore = ui.shown().size();
    const auto tReopen = Clock::now();
    TDataComplex c;
    InitComplexHandle(&c);
    OpenDataComplex(&c, base + ";", true, "", "", true);
    if (!DataErrorText.empty()) Die("reopen: " + DataErrorText);
    int walked = 0;
    for (GoTop(&c); DataErrorText.empty() && !c.AtEnd; GoNext(&c)) ++walked;
    CloseDataComplex(&c);
    reopen = Seconds(tReopen);
    // A rebuild at the opening (a box) would mean the restructuring left the index undone.
    if (walked != n || ui.shown().size() != shownBefore)
      Die("the key walks " + std::to_string(walked) + " records after " +
          std::to_string(ui.shown().size() - shownBefore) + " boxes");
  }

  // SQLite: the same rows, copied with the conversion into a new table.
  Sql sql;
  if (sqlite3_open((dir + "bench.db").c_str(), &sql.db) != SQLITE_OK) Die("sqlite open");
  sql.Exec("PRAGMA journal_mode=DELETE");
  sql.Exec("PRAGMA synchronous=FULL");
  sql.Exec("PRAGMA cache_size=-" + std::to_string(50L * 3056 / 1024));
  sql.Exec("CREATE TABLE old(kod TEXT PRIMARY KEY, cislo TEXT, hodn INTEGER, popis TEXT)");
  sql.Exec("BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(sql.db, "INSERT INTO old VALUES(?,?,?,?)", -1, &st, nullptr);
  for (int i = 0; i < n; ++i) {
    char kod[16], cislo[16], popis[40];
    std::snprintf(kod, sizeof kod, "%08d", i);
    std::snprintf(cislo, sizeof cislo, "%8d", i * 7 % 100000);
    std::snprintf(popis, sizeof popis, "popis %-24d", i);
    sqlite3_bind_text(st, 1, kod, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, cislo, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, i);
    sqlite3_bind_text(st, 4, popis, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) Die("sqlite insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sql.Exec("COMMIT");
  const auto t1 = Clock::now();
  sql.Exec("BEGIN");
  sql.Exec("CREATE TABLE new(kod TEXT PRIMARY KEY, cislo INTEGER, hodn INTEGER, popis TEXT, nove TEXT)");
  sql.Exec("INSERT INTO new SELECT kod, CAST(trim(cislo) AS INTEGER), hodn, popis, '' FROM old");
  sql.Exec("COMMIT");
  const double sqlite = Seconds(t1);
  sqlite3_close(sql.db);
  std::printf("restructure records=%d engine=%.3fs sqlite=%.3fs ratio=%.2f reopen_walk=%.3fs\n", n, engine, sqlite,
              engine / sqlite, reopen);
  std::filesystem::remove_all(tmpl);
  return 0;
}
