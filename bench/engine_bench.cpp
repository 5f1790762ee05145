// Runs the same four workloads on the engine and on SQLite (journal_mode
// DELETE, synchronous FULL, the same cache size in bytes) and prints one line
// per workload with what each side asked of the disk:
//   W1 engine=0.412s sqlite=0.398s ratio=1.04 syncs=3/4 written=13.1/15.2MiB load=3.1
//      cpu=0.40/0.37s
// (syncs: fsync + fdatasync + msync calls, engine/SQLite; written: the bytes
// the side caused to be written to storage, from /proc/self/io; load: the
// one-minute load average when the line was printed; cpu: the processor
// time of each side, user and system, which a busy machine disturbs less
// than the elapsed time)
//
//   W1  load N records of 128 bytes with three keys (unique integer, 20-byte
//       text with duplicates, date), committed once
//   W2  N random point lookups by the unique key, with the record read
//   W3  a full walk in the order of the text key, with the records read
//   W4  N/10 random rewrites that change the text key, committed every 100
//
// Usage: engine_bench [--records N] [--frames F] [--dir FOLDER] [--sweep] [--check] [--repeat R]
// (defaults: 100000 records, 50 frames of 3056 bytes, a private temporary folder)
//
// The heading names the file system of the folder: syncs cost nothing on
// tmpfs and a great deal on a disk.
// --sweep runs the workloads at 50, 1000, 4000 and 10000 frames (SQLite given
// the same bytes each time), 5 times each unless --repeat says otherwise, and
// prints  W1 frames=50 engine=... sqlite=... ratio=...
// --check runs the independent checker (db/tests/tkcheck.py) on the engine's
// files after each workload and stops at the first fault.
// --repeat runs everything R times (each time in a fresh folder, the two
// sides taking turns at going first) and prints the shortest time of each
// side: on a busy machine the least disturbed run.
// Every run works in a fresh folder of its own (inside FOLDER when given, and
// kept there; otherwise a private temporary folder that is removed).
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/engine.h"
#include "db/keybytes.h"
#include "bench/bench_clock.h"

// Both sides reach the disk's caches through these three calls (the engine
// through its file operations, SQLite through its unix layer): the benchmark
// defines them itself, counts each call and passes it to the kernel.
namespace {
long g_fsyncs = 0, g_fdatasyncs = 0, g_msyncs = 0;
}  // namespace
extern "C" int fsync(int fd) {
  ++g_fsyncs;
  return int(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  ++g_fdatasyncs;
  return int(syscall(SYS_fdatasync, fd));
}
extern "C" int msync(void* addr, size_t len, int flags) {
  ++g_msyncs;
  return int(syscall(SYS_msync, addr, len, flags));
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLenRec = 128;
constexpr int kTextLen = 20;

struct Row {
  int32_t id;
  char text[kTextLen];
  int32_t date;
};

using qvo::bench::Seconds;

void Die(const char* what) {
  std::fprintf(stderr, "engine_bench: %s (engine code %d)\n", what, qvo::BTStatus.code);
  std::exit(1);
}

void MakeText(char* out, uint32_t n) {
  // 20 bytes, about 5000 distinct values: many duplicates.
  std::snprintf(out, kTextLen + 1, "NAME%05u-%010u", n % 5000, (n % 5000) * 7919u);
}

// Both sides fill buffers they keep, so that neither pays for an allocation
// per record that the other does not.
const std::string& Record(const Row& r, std::string& b) {
  b.assign(kLenRec, '\0');
  std::memcpy(&b[4], &r.id, 4);
  std::memcpy(&b[8], r.text, kTextLen);
  std::memcpy(&b[28], &r.date, 4);
  for (int i = 32; i < kLenRec; ++i) b[size_t(i)] = char('a' + (r.id + i) % 26);
  return b;
}

const std::string& TextKey(const Row& r, std::string& k) {
  k.assign(r.text, kTextLen);
  return k;
}
std::string IdKey(int32_t id) { return qvo::ValueKeyBytes(&id, qvo::kKeyInt32); }
std::string DateKey(int32_t d) { return qvo::ValueKeyBytes(&d, qvo::kKeyInt32); }

struct Sql {
  sqlite3* db = nullptr;
  void Exec(const char* s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s: %s\n", s, err ? err : "");
      std::exit(1);
    }
  }
  sqlite3_stmt* Prep(const char* s) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, s, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    return st;
  }
};

// Runs the independent checker on the engine's files; stops the benchmark
// with its message when it finds a fault.
void Check(const std::string& dir, const char* after) {
  std::string data = dir + "bench.tk3", index = dir + "bench.tkx";
  std::string py = QVO_PYTHON_EXE, script = QVO_TKCHECK;
  std::string outName = dir + "check.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  char* args[] = {py.data(), script.data(), data.data(), index.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, py.c_str(), &fa, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid) {
    std::fprintf(stderr, "engine_bench: the checker could not be started\n");
    std::exit(1);
  }
  std::string out;
  if (FILE* f = std::fopen(outName.c_str(), "rb")) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    std::fclose(f);
  }
  std::remove(outName.c_str());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  size_t last = out.rfind('\n');
  std::string verdict = last == std::string::npos ? out : out.substr(last + 1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || verdict != "OK") {
    std::fprintf(stderr, "engine_bench: checker after %s: %s\n", after, out.c_str());
    std::exit(1);
  }
}

// A fresh folder for one run: inside Parent when given, else a private
// temporary one.
std::string FreshFolder(const std::string& parent) {
  std::string base = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  if (base.back() != '/') base += '/';
  std::filesystem::create_directories(base);
  std::string tmpl = base + "qvobench-XXXXXX";
  if (!mkdtemp(tmpl.data())) Die("no fresh folder");
  return tmpl + "/";
}

// What one side asked of the disk during one workload, and how long it took.
struct Cost {
  double seconds = 0;
  double cpu = 0;  // user and system time
  long syncs = 0;
  int64_t written = 0;  // bytes sent (or to be sent) to storage
};

// The bytes this process has caused to be written to storage.
int64_t WrittenBytes() {
  std::ifstream in("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (in >> name >> value)
    if (name == "write_bytes:") return value;
  return 0;
}

long SyncCalls() { return g_fsyncs + g_fdatasyncs + g_msyncs; }

double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// Measures one workload from its construction to Done().
class Meter {
 public:
  Meter() : t_(Clock::now()), cpu_(CpuSeconds()), syncs_(SyncCalls()), written_(WrittenBytes()) {}
  Cost Done() const {
    return Cost{Seconds(t_), CpuSeconds() - cpu_, SyncCalls() - syncs_, WrittenBytes() - written_};
  }

 private:
  Clock::time_point t_;
  double cpu_;
  long syncs_;
  int64_t written_;
};

// The file system that holds Path, as the kernel's mount table names it
// (the mount whose point is the longest prefix of the path).
std::string FileSystemOf(const std::string& path) {
  std::error_code ec;
  std::string canon = std::filesystem::canonical(path, ec).string();
  if (ec) canon = path;
  std::ifstream in("/proc/self/mountinfo");
  std::string line, best, bestPoint;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string id, parent, dev, root, point;
    f >> id >> parent >> dev >> root >> point;
    size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    std::string type;
    rest >> type;
    const bool inside = canon == point || point == "/" ||
                        (canon.compare(0, point.size(), point) == 0 && canon.size() > point.size() &&
                         canon[point.size()] == '/');
    if (inside && point.size() >= bestPoint.size()) {
      best = type;
      bestPoint = point;
    }
  }
  return best.empty() ? "unknown" : best + " (mounted at " + bestPoint + ")";
}

double LoadAverage() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1.0;
}

// The data and the operations both sides run, the same for every run.
struct Work {
  int n = 0;
  std::vector<Row> rows;
  std::vector<int32_t> probes;
  std::vector<std::pair<int32_t, uint32_t>> changes;
};
Work MakeWork(int n);

void RunEngine(const Work& w, int frames, const std::string& dir, bool check, Cost out[4]);
void RunSqlite(const Work& w, int frames, const std::string& dir, Cost out[4]);

// Keeps the fastest run of each workload with what it cost.
void KeepBest(Cost best[4], const Cost one[4], bool first) {
  for (int i = 0; i < 4; ++i)
    if (first || one[i].seconds < best[i].seconds) best[i] = one[i];
}

}  // namespace

int main(int argc, char** argv) {
  int n = 100000;
  int frames = 50;  // what the program starts the engine with
  std::string parent;
  bool sweep = false, check = false;
  int repeat = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--sweep") sweep = true;
    else if (a == "--check") check = true;
    else if (i + 1 < argc && a == "--records") n = std::atoi(argv[++i]);
    else if (i + 1 < argc && a == "--frames") frames = std::atoi(argv[++i]);
    else if (i + 1 < argc && a == "--dir") parent = argv[++i];
    else if (i + 1 < argc && a == "--repeat") repeat = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: engine_bench [--records N] [--frames F] [--dir FOLDER] [--sweep] [--check] [--repeat R]\n");
      return 2;
    }
  }
  if (repeat == 0) repeat = sweep ? 5 : 1;
  const Work work = MakeWork(n);
  std::vector<int> sizes = sweep ? std::vector<int>{50, 1000, 4000, 10000} : std::vector<int>{frames};
  {
    std::string where = FreshFolder(parent);
    std::printf("# %d records, frames of 3056 bytes, SQLite gets the same bytes; best of %d, sides taking turns\n", n,
                repeat);
    std::printf("# folder %s on %s; load %.1f\n", parent.empty() ? where.c_str() : parent.c_str(),
                FileSystemOf(where).c_str(), LoadAverage());
    std::filesystem::remove_all(where);
  }
  for (int f : sizes) {
    std::string dir;
    Cost e[4], q[4];
    for (int k = 0; k < repeat; ++k) {
      if (!dir.empty() && parent.empty()) std::filesystem::remove_all(dir);
      dir = FreshFolder(parent);
      Cost oe[4], oq[4];
      if (k % 2 == 0) {
        RunEngine(work, f, dir, check, oe);
        RunSqlite(work, f, dir, oq);
      } else {
        RunSqlite(work, f, dir, oq);
        RunEngine(work, f, dir, check, oe);
      }
      KeepBest(e, oe, k == 0);
      KeepBest(q, oq, k == 0);
    }
    const long cacheKiB = long(f) * 3056 / 1024;
    if (!sweep) std::printf("# %d frames (%ld KiB cache), folder %s\n", f, cacheKiB, dir.c_str());
    for (int i = 0; i < 4; ++i) {
      double ratio = q[i].seconds > 0 ? e[i].seconds / q[i].seconds : 0.0;
      std::string size = sweep ? " frames=" + std::to_string(f) : "";
      std::printf("W%d%s engine=%.3fs sqlite=%.3fs ratio=%.2f syncs=%ld/%ld written=%.1f/%.1fMiB load=%.1f "
                  "cpu=%.2f/%.2fs\n",
                  i + 1, size.c_str(), e[i].seconds, q[i].seconds, ratio, e[i].syncs, q[i].syncs,
                  double(e[i].written) / 1048576.0, double(q[i].written) / 1048576.0, LoadAverage(), e[i].cpu,
                  q[i].cpu);
    }
    std::fflush(stdout);
    if (parent.empty()) std::filesystem::remove_all(dir);
  }
  return 0;
}

namespace {

Work MakeWork(int n) {
  Work w;
  w.n = n;
  std::mt19937 rng(2024);
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ids[size_t(i)] = i + 1;
  std::shuffle(ids.begin(), ids.end(), rng);
  std::vector<Row>& rows = w.rows;
  rows.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Row& r = rows[size_t(i)];
    r.id = ids[size_t(i)];
    MakeText(r.text, uint32_t(rng()));
    r.date = 146000 + int32_t(rng() % 3650);
  }
  w.probes.resize(static_cast<size_t>(n));
  for (auto& p : w.probes) p = 1 + int32_t(rng() % uint32_t(n));
  w.changes.resize(static_cast<size_t>(n / 10));
  for (auto& c : w.changes) c = {int32_t(rng() % uint32_t(n)), uint32_t(rng())};
  return w;
}

void RunEngine(const Work& w, int frames, const std::string& dir, bool check, Cost e[4]) {
  const int n = w.n;
  std::vector<Row> rows = w.rows;
  const std::vector<int32_t>& probes = w.probes;
  const auto& changes = w.changes;
  const int rewrites = int(changes.size());
  std::string recBuf, keyBuf;
  {
    using namespace qvo;
    if (BTInitEngine(false, frames) <= 0) Die("engine start");
    BTSetFlushOnMark(true);
    std::string names = dir + "bench.tk3;" + dir + "bench.tkx";
    TBTKeyDescr keys[20] = {{4, false}, {kTextLen, true}, {4, true}};
    BTCreateFileBlock(names, kLenRec, 3, keys);
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, names, false, false, false, false);
    if (!BTStatus.ok) Die("open");
    std::vector<int32_t> recOf(static_cast<size_t>(n) + 1);

    Meter m;
    for (const Row& r : rows) {
      const std::string& b = Record(r, recBuf);
      int32_t rec = 0;
      BTAddRec(h, rec, b.data());
      BTAddKey(h, 1, rec, IdKey(r.id));
      BTAddKey(h, 2, rec, TextKey(r, keyBuf));
      BTAddKey(h, 3, rec, DateKey(r.date));
      if (!BTStatus.ok) Die("W1");
      recOf[size_t(r.id)] = rec;
    }
    BTFlushFileBlock(h);
    e[0] = m.Done();
    if (check) Check(dir, "W1");

    char buf[kLenRec];
    m = Meter();
    long sum = 0;
    for (int32_t id : probes) {
      int32_t rec = 0;
      BTFindKey(h, 1, rec, IdKey(id));
      BTGetRec(h, rec, buf);
      if (!BTStatus.ok) Die("W2");
      sum += buf[8];
    }
    e[1] = m.Done();
    if (check) Check(dir, "W2");

    m = Meter();
    int walked = 0;
    h->keys[2].depth = 0;
    h->keys[2].positionValid = true;
    int32_t rec = 0;
    std::string s;
    for (;;) {
      BTNextKey(h, 2, rec, s);
      if (!BTStatus.ok) break;
      BTGetRec(h, rec, buf);
      sum += buf[8];
      ++walked;
    }
    if (walked != n) Die("W3");
    e[2] = m.Done();
    if (check) Check(dir, "W3");

    m = Meter();
    for (int i = 0; i < rewrites; ++i) {
      Row& r = rows[size_t(changes[size_t(i)].first)];
      int32_t rn = recOf[size_t(r.id)];
      BTDeleteKey(h, 2, rn, TextKey(r, keyBuf));
      MakeText(r.text, changes[size_t(i)].second);
      const std::string& b = Record(r, recBuf);
      BTPutRec(h, rn, b.data());
      BTAddKey(h, 2, rn, TextKey(r, keyBuf));
      if (!BTStatus.ok) Die("W4");
      if (i % 100 == 99) BTFlushFileBlock(h);
    }
    BTFlushFileBlock(h);
    e[3] = m.Done();
    if (check) Check(dir, "W4");
    BTCloseFileBlock(h);
    BTExitEngine();
    if (!BTStatus.ok) Die("close");
    if (sum == 42) std::puts("");
  }
}

// SQLite starts from the same data.
void RunSqlite(const Work& w, int frames, const std::string& dir, Cost q[4]) {
  const int n = w.n;
  const long cacheKiB = long(frames) * 3056 / 1024;
  std::vector<Row> rows = w.rows;
  const std::vector<int32_t>& probes = w.probes;
  const auto& changes = w.changes;
  const int rewrites = int(changes.size());
  std::string recBuf;
  {
    Sql sql;
    std::string path = dir + "bench.sqlite";
    if (sqlite3_open(path.c_str(), &sql.db) != SQLITE_OK) Die("sqlite open");
    sql.Exec("PRAGMA journal_mode=DELETE");
    sql.Exec("PRAGMA synchronous=FULL");
    sql.Exec(("PRAGMA cache_size=-" + std::to_string(cacheKiB)).c_str());
    sql.Exec("CREATE TABLE t(rec INTEGER PRIMARY KEY, id INTEGER NOT NULL, name BLOB NOT NULL, "
             "d INTEGER NOT NULL, payload BLOB NOT NULL)");
    sql.Exec("CREATE UNIQUE INDEX t_id ON t(id)");
    sql.Exec("CREATE INDEX t_name ON t(name)");
    sql.Exec("CREATE INDEX t_d ON t(d)");
    sqlite3_stmt* ins = sql.Prep("INSERT INTO t(rec, id, name, d, payload) VALUES(?,?,?,?,?)");
    std::vector<int32_t> recOf(static_cast<size_t>(n) + 1);

    Meter m;
    sql.Exec("BEGIN");
    int32_t next = 0;
    for (const Row& r : rows) {
      const std::string& b = Record(r, recBuf);
      sqlite3_bind_int(ins, 1, ++next);
      sqlite3_bind_int(ins, 2, r.id);
      sqlite3_bind_blob(ins, 3, r.text, kTextLen, SQLITE_STATIC);
      sqlite3_bind_int(ins, 4, r.date);
      sqlite3_bind_blob(ins, 5, b.data() + 32, kLenRec - 32, SQLITE_TRANSIENT);
      if (sqlite3_step(ins) != SQLITE_DONE) Die("sqlite W1");
      sqlite3_reset(ins);
      recOf[size_t(r.id)] = next;
    }
    sql.Exec("COMMIT");
    q[0] = m.Done();

    sqlite3_stmt* get = sql.Prep("SELECT rec, id, name, d, payload FROM t WHERE id = ?");
    long sum = 0;
    m = Meter();
    for (int32_t id : probes) {
      sqlite3_bind_int(get, 1, id);
      if (sqlite3_step(get) != SQLITE_ROW) Die("sqlite W2");
      sum += static_cast<const char*>(sqlite3_column_blob(get, 2))[0];
      sqlite3_column_blob(get, 4);
      sqlite3_reset(get);
    }
    q[1] = m.Done();

    sqlite3_stmt* walk = sql.Prep("SELECT rec, id, name, d, payload FROM t ORDER BY name");
    m = Meter();
    int walked = 0;
    while (sqlite3_step(walk) == SQLITE_ROW) {
      sum += static_cast<const char*>(sqlite3_column_blob(walk, 2))[0];
      sqlite3_column_blob(walk, 4);
      ++walked;
    }
    if (walked != n) Die("sqlite W3");
    q[2] = m.Done();

    sqlite3_stmt* upd = sql.Prep("UPDATE t SET name = ?, payload = ? WHERE rec = ?");
    m = Meter();
    sql.Exec("BEGIN");
    for (int i = 0; i < rewrites; ++i) {
      Row& r = rows[size_t(changes[size_t(i)].first)];
      MakeText(r.text, changes[size_t(i)].second);
      const std::string& b = Record(r, recBuf);
      sqlite3_bind_blob(upd, 1, r.text, kTextLen, SQLITE_STATIC);
      sqlite3_bind_blob(upd, 2, b.data() + 32, kLenRec - 32, SQLITE_TRANSIENT);
      sqlite3_bind_int(upd, 3, recOf[size_t(r.id)]);
      if (sqlite3_step(upd) != SQLITE_DONE) Die("sqlite W4");
      sqlite3_reset(upd);
      if (i % 100 == 99) {
        sql.Exec("COMMIT");
        sql.Exec("BEGIN");
      }
    }
    sql.Exec("COMMIT");
    q[3] = m.Done();
    sqlite3_finalize(ins);
    sqlite3_finalize(get);
    sqlite3_finalize(walk);
    sqlite3_finalize(upd);
    sqlite3_close(sql.db);
    if (sum == 42) std::puts("");
  }
}

}  // namespace
