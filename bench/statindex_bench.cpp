// The statement identifier index against SQLite on the same work.
//
// A statement task of N statements (5,000 IČO x 20 periods for the default
// 100,000) is stored in the engine and, with the same identifiers, in an
// SQLite table. Measured, each side best of R runs with the sides
// interleaved:
//   build   the identifier index read from the stored statements;
//           SQLite: CREATE INDEX on (ico, obdobi)
//   picks   10,000 navigator picks of a random IČO and period (the lists of
//           both levels and the statement shown); SQLite: SELECT DISTINCT
//           per level and the first row at or above the pick
//   search  10,000 key searches of the nearest statement at or above a
//           typed IČO and period; SQLite: the first row >= the key
// and printed as
//   STATINDEX statements=N qvo=...s sqlite=...s ratio=...
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "editor/keysearch.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

using namespace qvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPeriods = 20;
constexpr int kPicks = 10000;
constexpr int kSearches = 10000;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "statindex_bench: %s %s %s\n", what.c_str(), Cp1250ToUtf8(ErrorText).c_str(),
               Cp1250ToUtf8(DataErrorText).c_str());
  std::exit(1);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string Ico(int i) {
  char t[16];
  std::snprintf(t, sizeof t, "%08d", 10000000 + i * 37);
  return t;
}
std::string Period(int p) {
  char t[8];
  std::snprintf(t, sizeof t, "%02d%02d", 10 + p / 12, 1 + p % 12);
  return t;
}

struct Work {
  std::vector<std::pair<std::string, std::string>> picks, searches;
};

Work MakeWork(int icos) {
  std::mt19937 rng(12345);
  Work w;
  for (int i = 0; i < kPicks; ++i)
    w.picks.push_back({Ico(int(rng() % unsigned(icos))), Period(int(rng() % kPeriods))});
  for (int i = 0; i < kSearches; ++i) {
    // Half of the searches typed between two stored keys.
    std::string ico = Ico(int(rng() % unsigned(icos)));
    if (rng() % 2) ico.back() = char(ico.back() == '9' ? '0' : ico.back() + 1);
    w.searches.push_back({ico, Period(int(rng() % kPeriods))});
  }
  return w;
}

long g_sink = 0;

double RunQvo(const Work& w) {
  const auto t0 = Clock::now();
  TDataINavigSupp s;
  if (!s.Index()) Die("no index");
  for (const auto& [ico, period] : w.picks) {
    s.Component(1).Requested = ico;
    s.Component(2).Requested = period;
    int32_t rec = -1;
    s.FillIdentLists(rec);
    g_sink += rec + long(s.Component(2).Values.size());
  }
  int parts = 0;
  SelectKeyAfterWrite(CurrentTask->Complex.get(), 1);
  if (!PrepareKeyEntry(CurrentTask, parts) || parts != 2) Die("key entry");
  for (const auto& [ico, period] : w.searches) {
    SearchByKey(CurrentTask, {ico, period}, 0);
    g_sink += CurrentTask->Complex->RecNo;
  }
  return Seconds(t0, Clock::now());
}

struct Sql {
  sqlite3* db = nullptr;
  void Exec(const char* s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) Die(std::string("sqlite ") + s + ": " + (err ? err : ""));
  }
  sqlite3_stmt* Prep(const char* s) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, s, -1, &st, nullptr) != SQLITE_OK) Die(std::string("sqlite ") + sqlite3_errmsg(db));
    return st;
  }
};

double RunSqlite(Sql& q, const Work& w) {
  q.Exec("DROP INDEX IF EXISTS ident");
  const auto t0 = Clock::now();
  q.Exec("CREATE UNIQUE INDEX ident ON t(ico, obdobi)");
  sqlite3_stmt* level1 = q.Prep("SELECT DISTINCT ico FROM t ORDER BY ico");
  sqlite3_stmt* level2 = q.Prep("SELECT DISTINCT obdobi FROM t WHERE ico = ? ORDER BY obdobi");
  sqlite3_stmt* first = q.Prep("SELECT rec FROM t WHERE ico = ? AND obdobi >= ? ORDER BY ico, obdobi LIMIT 1");
  sqlite3_stmt* seek = q.Prep("SELECT rec FROM t WHERE (ico, obdobi) >= (?, ?) ORDER BY ico, obdobi LIMIT 1");
  for (const auto& [ico, period] : w.picks) {
    while (sqlite3_step(level1) == SQLITE_ROW) ++g_sink;
    sqlite3_reset(level1);
    sqlite3_bind_text(level2, 1, ico.data(), int(ico.size()), SQLITE_STATIC);
    while (sqlite3_step(level2) == SQLITE_ROW) ++g_sink;
    sqlite3_reset(level2);
    sqlite3_bind_text(first, 1, ico.data(), int(ico.size()), SQLITE_STATIC);
    sqlite3_bind_text(first, 2, period.data(), int(period.size()), SQLITE_STATIC);
    if (sqlite3_step(first) == SQLITE_ROW) g_sink += sqlite3_column_int(first, 0);
    sqlite3_reset(first);
  }
  for (const auto& [ico, period] : w.searches) {
    sqlite3_bind_text(seek, 1, ico.data(), int(ico.size()), SQLITE_STATIC);
    sqlite3_bind_text(seek, 2, period.data(), int(period.size()), SQLITE_STATIC);
    if (sqlite3_step(seek) == SQLITE_ROW) g_sink += sqlite3_column_int(seek, 0);
    sqlite3_reset(seek);
  }
  const double t = Seconds(t0, Clock::now());
  for (sqlite3_stmt* st : {level1, level2, first, seek}) sqlite3_finalize(st);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int statements = 100000, repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--statements") statements = std::atoi(argv[i + 1]);
    else if (a == "--repeat") repeat = std::atoi(argv[i + 1]);
  }
  const int icos = std::max(1, statements / kPeriods);
  statements = icos * kPeriods;
  testkit::TempDir dir;
  testkit::CheckTask task = testkit::StatementTask("bench", testkit::StatementTaskOptions().NoCisobd().Plain());
  task.Write(dir.path());
  if (!task.Activate(dir.path())) Die("activation");
  TDataComplex* c = CurrentTask->Complex.get();
  Sql q;
  if (sqlite3_open((dir / "bench.sqlite").c_str(), &q.db) != SQLITE_OK) Die("sqlite open");
  q.Exec("CREATE TABLE t(rec INTEGER, ico TEXT, obdobi TEXT)");
  q.Exec("BEGIN");
  sqlite3_stmt* ins = q.Prep("INSERT INTO t(rec, ico, obdobi) VALUES(?,?,?)");
  // Stored in an order unlike the key's.
  for (int p = 0; p < kPeriods; ++p) {
    for (int i = 0; i < icos; ++i) {
      const std::string ico = Ico(i), period = Period(p);
      if (!testkit::AddStatement(c, ico, period)) Die("add");
      sqlite3_bind_int(ins, 1, c->RecNo);
      sqlite3_bind_text(ins, 2, ico.data(), int(ico.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, period.data(), int(period.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) Die("sqlite insert");
      sqlite3_reset(ins);
    }
  }
  sqlite3_finalize(ins);
  q.Exec("COMMIT");
  if (!testkit::CheckTask::Commit(c)) Die("commit");
  const Work w = MakeWork(icos);
  double best[2] = {1e9, 1e9};
  for (int r = 0; r < repeat; ++r) {
    best[0] = std::min(best[0], RunQvo(w));
    best[1] = std::min(best[1], RunSqlite(q, w));
  }
  sqlite3_close(q.db);
  testkit::CheckTask::Deactivate();
  std::printf("STATINDEX statements=%d qvo=%.3fs sqlite=%.3fs ratio=%.2f\n", statements, best[0], best[1],
              best[0] / best[1]);
  if (g_sink == 42) std::printf("#\n");
  return 0;
}
