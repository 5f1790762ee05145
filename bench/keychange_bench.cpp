// The cost of key changes in the engine, outside journal mode and in it:
// a table of N records of 64 bytes with three keys (unique integer, 12-byte
// text with duplicates, date) goes through three phases, each timed alone:
//   add     N records with their three entries
//   update  every record gets new values in all three key fields: each old
//           entry deleted, the record rewritten, each new entry added
//   delete  every record's three entries deleted, then the record
// and prints one line per mode and phase, the shortest of R runs:
//   plain add records=10000 seconds=0.041 cpu=0.040
// cpu is the processor time (user and system), which a busy machine disturbs
// less than the elapsed time.
//
// Usage: keychange_bench [--records N] [--frames F] [--repeat R] [--dir FOLDER] [--plain-only]
// (defaults: 10000 records, 50 frames, 3 runs, a private temporary folder;
// journal mode makes every change durable, so it pays a sync per change
// unless FOLDER lies on tmpfs)
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "db/engine.h"
#include "db/keybytes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLenRec = 64;
constexpr int kTextLen = 12;

struct Row {
  int32_t id = 0;
  char text[kTextLen + 1] = {};
  int32_t date = 0;
};

void Die(const char* what) {
  std::fprintf(stderr, "keychange_bench: %s (engine code %d)\n", what, qvo::BTStatus.code);
  std::exit(1);
}

double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

struct Cost {
  double seconds = 0;
  double cpu = 0;
};

// Ids are a shuffle of 1..N (new ids a shuffle of N+1..2N), so entries land
// all over the trees rather than at their ends.
std::vector<Row> MakeRows(int n, uint32_t seed, int32_t firstId) {
  std::mt19937 rng(seed);
  std::vector<Row> rows(static_cast<size_t>(n));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ids[size_t(i)] = firstId + i;
  std::shuffle(ids.begin(), ids.end(), rng);
  for (int i = 0; i < n; ++i) {
    Row& r = rows[size_t(i)];
    r.id = ids[size_t(i)];
    const uint32_t t = uint32_t(rng() % 2000);
    std::snprintf(r.text, sizeof r.text, "K%05u-%05u", t, (t * 7919u) % 100000u);
    r.date = 146000 + int32_t(rng() % 3650);
  }
  return rows;
}

const std::string& Record(const Row& r, std::string& b) {
  b.assign(kLenRec, '\0');
  std::memcpy(&b[4], &r.id, 4);
  std::memcpy(&b[8], r.text, kTextLen);
  std::memcpy(&b[20], &r.date, 4);
  for (int i = 24; i < kLenRec; ++i) b[size_t(i)] = char('a' + (r.id + i) % 26);
  return b;
}

std::string KeyOf(const Row& r, int key) {
  if (key == 1) return qvo::ValueKeyBytes(&r.id, qvo::kKeyInt32);
  if (key == 2) return std::string(r.text, kTextLen);
  return qvo::ValueKeyBytes(&r.date, qvo::kKeyInt32);
}

// One run of the three phases in a fresh folder; COST gets add, update, delete.
void RunOnce(const std::vector<Row>& rows, const std::vector<Row>& next, int frames, bool journal,
             const std::string& dir, Cost cost[3]) {
  using namespace qvo;
  const int n = int(rows.size());
  std::string buf;
  if (BTInitEngine(false, frames) <= 0) Die("engine start");
  const std::string names = dir + "keys.tk3;" + dir + "keys.tkx";
  TBTKeyDescr keys[20] = {{4, false}, {kTextLen, true}, {4, true}};
  BTCreateFileBlock(names, kLenRec, 3, keys);
  TFileBlock* h = nullptr;
  BTOpenFileBlock(h, names, false, false, journal, false);
  if (!BTStatus.ok) Die("open");
  std::vector<int32_t> recs(static_cast<size_t>(n));

  auto t = Clock::now();
  double c = CpuSeconds();
  for (int i = 0; i < n; ++i) {
    int32_t rec = 0;
    BTAddRec(h, rec, Record(rows[size_t(i)], buf).data());
    for (int k = 1; k <= 3; ++k) BTAddKey(h, k, rec, KeyOf(rows[size_t(i)], k));
    if (!BTStatus.ok) Die("add");
    recs[size_t(i)] = rec;
  }
  BTFlushFileBlock(h);
  cost[0] = {bench::Seconds(t), CpuSeconds() - c};

  t = Clock::now();
  c = CpuSeconds();
  for (int i = 0; i < n; ++i) {
    const int32_t rec = recs[size_t(i)];
    for (int k = 1; k <= 3; ++k) BTDeleteKey(h, k, rec, KeyOf(rows[size_t(i)], k));
    BTPutRec(h, rec, Record(next[size_t(i)], buf).data());
    for (int k = 1; k <= 3; ++k) BTAddKey(h, k, rec, KeyOf(next[size_t(i)], k));
    if (!BTStatus.ok) Die("update");
  }
  BTFlushFileBlock(h);
  cost[1] = {bench::Seconds(t), CpuSeconds() - c};

  t = Clock::now();
  c = CpuSeconds();
  for (int i = 0; i < n; ++i) {
    const int32_t rec = recs[size_t(i)];
    for (int k = 1; k <= 3; ++k) BTDeleteKey(h, k, rec, KeyOf(next[size_t(i)], k));
    BTDeleteRec(h, rec);
    if (!BTStatus.ok) Die("delete");
  }
  BTFlushFileBlock(h);
  cost[2] = {bench::Seconds(t), CpuSeconds() - c};

  BTCloseFileBlock(h);
  BTExitEngine();
  if (!BTStatus.ok) Die("close");
}

std::string FreshFolder(const std::string& parent) {
  std::string base = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  if (base.back() != '/') base += '/';
  std::filesystem::create_directories(base);
  std::string tmpl = base + "qvokeys-XXXXXX";
  if (!mkdtemp(tmpl.data())) Die("no fresh folder");
  return tmpl + "/";
}

}  // namespace

int main(int argc, char** argv) {
  int n = 10000, frames = 50, repeat = 3;
  bool plainOnly = false;
  std::string parent;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--plain-only") plainOnly = true;
    else if (i + 1 < argc && a == "--records") n = std::max(1, std::atoi(argv[++i]));
    else if (i + 1 < argc && a == "--frames") frames = std::atoi(argv[++i]);
    else if (i + 1 < argc && a == "--repeat") repeat = std::max(1, std::atoi(argv[++i]));
    else if (i + 1 < argc && a == "--dir") parent = argv[++i];
    else {
      std::fprintf(stderr, "usage: keychange_bench [--records N] [--frames F] [--repeat R] [--dir FOLDER] [--plain-only]\n");
      return 2;
    }
  }
  const std::vector<Row> rows = MakeRows(n, 2024, 1);
  const std::vector<Row> next = MakeRows(n, 4048, n + 1);
  static const char* const kPhase[3] = {"add", "update", "delete"};
  for (const bool journal : {false, true}) {
    if (journal && plainOnly) break;
    Cost best[3];
    for (int r = 0; r < repeat; ++r) {
      const std::string dir = FreshFolder(parent);
      Cost run[3];
      RunOnce(rows, next, frames, journal, dir, run);
      std::filesystem::remove_all(dir);
      for (int p = 0; p < 3; ++p) {
        if (r == 0 || run[p].seconds < best[p].seconds) best[p].seconds = run[p].seconds;
        if (r == 0 || run[p].cpu < best[p].cpu) best[p].cpu = run[p].cpu;
      }
    }
    for (int p = 0; p < 3; ++p)
      std::printf("%s %s records=%d seconds=%.3f cpu=%.3f\n", journal ? "journal" : "plain", kPhase[p], n,
                  best[p].seconds, best[p].cpu);
  }
  return 0;
}
