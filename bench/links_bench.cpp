// Data links and task modules, measured against peers doing the same work.
//
// links: task B is a TK3 complex of N records (KOD C6, the key; NAZEV C20;
// HODN I). Task A has 200 relation items reading B: 130 outside cycles (100
// keys, 30 of them read twice in a row) and a cycle of 7 repetitions of a
// key and 10 relation items. A's key values change for every one of R
// records and its linked values are refreshed. The peer is SQLite (journal
// DELETE, synchronous FULL, the same cache size in bytes as the engine's
// 50 frames) with one prepared lookup per relation item; a key read again
// right after itself outside a cycle is served from the previous answer, as
// the link marks serve it.
//   links records=N engine=...s sqlite=...s ratio=...
//
// module: a task module member of about 1 MB is found, checked and read
// into a task; the floor reads the same member from the library and checks
// the CRC of all its bytes.
//   module bytes=N load_ms=... floor_ms=... ratio=...
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/crc.h"
#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "testkit/module_builder.h"
#include "testkit/task_builder.h"
#include "testkit/tlb_builder.h"

using namespace qvo;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "links_bench: %s %s\n", what.c_str(), DataErrorText.c_str());
  std::exit(1);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string Kod(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "%06d", i);
  return b;
}

TTaskRec* MakeB(const std::string& dir, int records) {
  testkit::TaskBuilder b;
  b.Field("kod", 'C', 6);
  b.Field("nazev", 'C', 20);
  b.Field("hodn", 'I');
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->State = kTaskInitialized;
  t->Name = "b";
  t->DataKind = kDataTk3;
  t->DataPath = dir + "b";
  b.Build(t->Descr);
  t->Descr.PrepareBindings();
  MakeZeroFieldTable(*t);
  LoadDescription(*t, true);
  t->RecordBuffer.assign(size_t(t->RecordLength), 0);
  BindItemAddresses(*t);
  t->KeyTable = std::make_unique<TKeyTable>();
  t->KeyTable->Keys[0].Description = "KOD";
  t->KeyTable->Count = 1;
  ParseKeyDescriptions(*t->KeyTable, *t->FieldTable, "b");
  t->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(t->Complex.get());
  t->State = kTaskActiveAside;
  t->ReloadNeeded = 1;
  SetCurrentTask(t);
  OpenDataComplex(t->Complex.get(), dir + "b;", false, "", "", false);
  if (!DataErrorText.empty()) Die("open B");
  TDataComplex* c = t->Complex.get();
  for (int i = 1; i <= records; ++i) {
    if (!NewRecord(c)) Die("fill B");
    const std::string kod = Kod(i);
    char naz[24];
    std::snprintf(naz, sizeof naz, "nazev %-14d", i);
    int32_t v = i;
    PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>(kod.data()));
    PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(naz));
    PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(&v));
    if (i % 1000 == 0 && !CommitComplex(c)) Die("fill B");
  }
  if (!PostRecord(c) || !CommitComplex(c)) Die("fill B");
  if (!DataErrorText.empty() || RecCount(c) != records) Die("fill B");
  return t;
}

// One fetch of the refresh in walk order: the key item (a description item)
// and whether it lies in the cycle; for the peer, which field it reads.
struct Fetch {
  uint16_t keyItem;
  bool inCycle;
  int field;  // 2 NAZEV, 3 HODN
};

struct TaskA {
  TTaskRec* task = nullptr;
  std::vector<uint16_t> keyItems;  // outside the cycle
  uint16_t cycleKey = 0;
  std::vector<Fetch> fetches;
};

TaskA MakeA() {
  testkit::TaskBuilder b;
  TaskA a;
  std::vector<std::pair<uint16_t, int>> rels;  // item, field
  for (int k = 0; k < 100; ++k) {
    b.Field("k" + std::to_string(k), 'C', 6);
    const uint16_t key = b.LastItem();
    a.keyItems.push_back(key);
    b.Relation('R', "n" + std::to_string(k), "B.NAZEV", "b", 'C', 20, 0, key);
    rels.push_back({b.LastItem(), 2});
    a.fetches.push_back({key, false, 2});
    if (k % 10 < 3) {
      b.Relation('R', "h" + std::to_string(k), "B.HODN", "b", 'I', 0, 0, key);
      rels.push_back({b.LastItem(), 3});
      a.fetches.push_back({key, false, 3});
    }
  }
  b.Cycle("1", 7);
  b.Field("ck", 'C', 6);
  a.cycleKey = b.LastItem();
  for (int r = 0; r < 10; ++r) {
    b.Relation('R', "c" + std::to_string(r), "B.NAZEV", "b", 'C', 20, 0, a.cycleKey);
    rels.push_back({b.LastItem(), 2});
  }
  b.End();
  for (int rep = 0; rep < 7; ++rep)
    for (int r = 0; r < 10; ++r) a.fetches.push_back({a.cycleKey, true, 2});
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->State = kTaskActive;
  t->Name = "a";
  b.Build(t->Descr);
  t->Descr.PrepareBindings();
  auto& block = t->Descr.Blocks[0];
  for (auto [item, field] : rels) {
    const TDescrItem& it = t->Descr.Item(item);
    platform::LePutU16(block.data() + it.Offset + 20, uint16_t(field));
    t->Descr.Binding(item).LinkTaskNo = 1;
  }
  t->RecordLength = b.ValueEnd() + 200;
  t->RecordBuffer.assign(size_t(t->RecordLength), ' ');
  t->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
  if (!BindItemAddresses(*t)) Die("bind A");
  t->IndexDefs = {1, 0};
  t->IndexDefCount = 1;
  t->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(t->Complex.get());
  BindRelationIndexes(*t);
  if (!DataErrorText.empty()) Die("relations of A");
  a.task = t;
  return a;
}

// The key values of one record of A: 100 keys and the cycle's one.
std::vector<int> Keys(std::mt19937& rng, int records) {
  std::vector<int> k(101);
  for (int& v : k) v = 1 + int(rng() % uint32_t(records));
  return k;
}

void PutKey(TTaskRec& t, uint16_t item, int value) {
  const int64_t off = t.Descr.RecLong(item, itemoff::kValueOffset);
  const std::string kod = Kod(value);
  std::memcpy(t.RecordBuffer.data() + off, kod.data(), 6);
}

void RunLinks(const std::string& dir, int records, int refreshes) {
  BTResetEngineState();
  if (BTInitEngine(false, 50) <= 0) Die("engine");
  InstallRecordTaskPort();
  MakeB(dir, records);
  TaskA a = MakeA();
  SetCurrentTask(a.task);

  std::mt19937 rng(7);
  const auto e0 = Clock::now();
  int64_t check = 0;
  for (int r = 0; r < refreshes; ++r) {
    const std::vector<int> k = Keys(rng, records);
    for (size_t i = 0; i < a.keyItems.size(); ++i) PutKey(*a.task, a.keyItems[i], k[i]);
    // The cycle's key lies in the record once per repetition; one value
    // serves every repetition here.
    const TDescrItem& counter = a.task->Descr.Item(uint16_t(a.cycleKey - 1));
    const int32_t stride = a.task->Descr.RecLong(uint16_t(a.cycleKey - 1), itemoff::kCRecStride);
    (void)counter;
    for (int rep = 0; rep < 7; ++rep) {
      const int64_t off = a.task->Descr.RecLong(a.cycleKey, itemoff::kValueOffset) + int64_t(rep) * stride;
      std::memcpy(a.task->RecordBuffer.data() + off, Kod(k[100]).data(), 6);
    }
    RefreshLinkedData(true);
    if (!DataErrorText.empty()) Die("refresh");
    check += a.task->RelBuffer[0];
    if (r == 0) {
      // The first relation item holds NAZEV of the first key.
      char want[24];
      std::snprintf(want, sizeof want, "nazev %-14d", k[0]);
      if (std::memcmp(a.task->RelBuffer.data(), want, 20) != 0) Die("wrong linked value");
    }
  }
  const double engine = Seconds(e0, Clock::now());

  // The peer: the same table in SQLite, the same lookups.
  const std::string path = dir + "links.sqlite";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Die("sqlite open");
  auto exec = [&](const std::string& s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) Die(std::string("sqlite ") + err);
  };
  exec("PRAGMA journal_mode=DELETE");
  exec("PRAGMA synchronous=FULL");
  exec("PRAGMA cache_size=-" + std::to_string(50L * 3056 / 1024));
  exec("CREATE TABLE b(kod BLOB PRIMARY KEY, nazev BLOB, hodn INTEGER)");
  exec("BEGIN");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO b VALUES(?,?,?)", -1, &ins, nullptr);
  for (int i = 1; i <= records; ++i) {
    const std::string kod = Kod(i);
    char naz[24];
    std::snprintf(naz, sizeof naz, "nazev %-14d", i);
    sqlite3_bind_blob(ins, 1, kod.data(), 6, SQLITE_TRANSIENT);
    sqlite3_bind_blob(ins, 2, naz, 20, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 3, i);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec("COMMIT");
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(db, "SELECT nazev, hodn FROM b WHERE kod = ?", -1, &get, nullptr);
  std::vector<uint8_t> rel(a.task->RelBuffer.size());
  rng.seed(7);
  const auto s0 = Clock::now();
  int64_t peer = 0;
  for (int r = 0; r < refreshes; ++r) {
    const std::vector<int> k = Keys(rng, records);
    int lastKey = -1;
    std::string lastNazev;
    int lastHodn = 0;
    size_t at = 0;
    for (const Fetch& f : a.fetches) {
      int key = 0;
      if (f.inCycle) {
        key = k[100];
      } else {
        size_t idx = 0;
        while (idx < a.keyItems.size() && a.keyItems[idx] != f.keyItem) ++idx;
        key = k[idx];
      }
      if (f.inCycle || key != lastKey) {
        const std::string kod = Kod(key);
        sqlite3_bind_blob(get, 1, kod.data(), 6, SQLITE_STATIC);
        if (sqlite3_step(get) == SQLITE_ROW) {
          lastNazev.assign(static_cast<const char*>(sqlite3_column_blob(get, 0)), 20);
          lastHodn = sqlite3_column_int(get, 1);
        }
        sqlite3_reset(get);
        lastKey = key;
      }
      if (f.field == 2) {
        std::memcpy(rel.data() + (at % (rel.size() - 20)), lastNazev.data(), 20);
      } else {
        std::memcpy(rel.data() + (at % (rel.size() - 4)), &lastHodn, 4);
      }
      at += 20;
    }
    peer += rel[0];
  }
  const double sqlite = Seconds(s0, Clock::now());
  sqlite3_finalize(get);
  sqlite3_close(db);
  std::printf("links records=%d engine=%.3fs sqlite=%.3fs ratio=%.2f\n", records, engine, sqlite, engine / sqlite);
  (void)check;
  (void)peer;
  UninstallTasks(true, true);
  BTResetEngineState();
}

void RunModule(const std::string& dir) {
  ResetTaskState();
  ResetRecordState();
  testkit::TaskModuleBuilder m;
  m.moduleName = "a";
  for (int i = 0; i < 3000; ++i) m.description.Field("f" + std::to_string(i), 'C', 10);
  m.keys.push_back({"F0", 10, 0});
  for (int i = 0; i < 3000; ++i) m.texts.push_back("##########");
  m.editorTexts.assign(600000, 'x');
  m.ssdText = 1;
  m.ssdTextLen = 1;
  const std::string member = m.Member(9);
  testkit::TlbBuilder lib;
  lib.Add(4, 9, ".a", member);
  const std::string path = dir + "a.tlb";
  lib.Write(path);
  const int rounds = 20;
  double load = 0, floor = 0;
  for (int r = 0; r < rounds; ++r) {
    ResetTaskState();
    ResetRecordState();
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    ResetTaskForActivation(t);
    t->Name = "a";
    t->ModuleName = "a";
    t->TaskDir = dir;
    t->State = kTaskInitialized;
    t->SsdText = 1;
    t->SsdTextLen = 1;
    const auto l0 = Clock::now();
    if (!LoadTaskModule(*t, 1, false, true)) Die("module load");
    load += Seconds(l0, Clock::now());
    const auto f0 = Clock::now();
    std::vector<uint8_t> data;
    if (!ReadLibraryMember(path, 4, 9, ".a", data, true)) Die("member read");
    volatile uint16_t crc = Crc16Buf(data.data(), data.size());
    (void)crc;
    floor += Seconds(f0, Clock::now());
  }
  std::printf("module bytes=%zu load_ms=%.2f floor_ms=%.2f ratio=%.2f\n", member.size(), 1000 * load / rounds,
              1000 * floor / rounds, load / floor);
  ResetTaskState();
}

}  // namespace

int main(int argc, char** argv) {
  int records = 100000, refreshes = 10000;
  std::string dir;
  bool own = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--records") records = std::atoi(argv[i + 1]);
    if (a == "--refreshes") refreshes = std::atoi(argv[i + 1]);
    if (a == "--dir") dir = argv[i + 1];
  }
  if (dir.empty()) {
    char pattern[] = "/tmp/links_bench.XXXXXX";
    if (!::mkdtemp(pattern)) Die("mkdtemp");
    dir = std::string(pattern) + "/";
    own = true;
  }
  if (dir.back() != '/') dir += '/';
  RunModule(dir);
  RunLinks(dir, records, refreshes);
  if (own) std::filesystem::remove_all(dir);
  return 0;
}
