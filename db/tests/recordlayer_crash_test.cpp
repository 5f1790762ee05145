// Crash safety of the record layer on a real complex: a child process adds,
// rewrites and deletes records with a flush after every few changes and is
// killed at random points; after each kill the complex must open (rebuilding
// its indexes where its mark says so) with every flushed record there and
// equal, no identifier twice, and files the independent checker accepts.
// The same with writes that start failing at a random point.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "common/chars.h"
#include "common/failure.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/fileops.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/engine_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

constexpr int kKeys = 40;
constexpr int kBatch = 4;
constexpr int kTorn = -2;

// Number of kill points (QVO_CRASH_KILLS) and of runs with failing writes
// (QVO_CRASH_FAULT_RUNS): CI keeps the defaults; a soak run sets more, and
// then has no time limit.
int FromEnv(const char* name, int fallback, bool& set) {
  const char* v = std::getenv(name);
  set = v && *v;
  if (!set) return fallback;
  const int n = std::atoi(v);
  return n > 0 ? n : fallback;
}

using testfix::Field;

std::string Code(int k) {
  char b[8];
  std::snprintf(b, sizeof b, "K%03d  ", k);
  return std::string(b, 6);
}

std::string Data(int ver) {
  std::string d = "v" + std::to_string(ver);
  d.resize(20, '.');
  return d;
}

// Key -> version; a missing key is absent.
using Model = std::map<int, int>;

class RecordCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    Reset();
    base = dir.path() + "crash/vyk";
    TDbFieldTable fields;
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("VER", 'I', 4, 10), Field("DATA", 'C', 20, 14)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "VER";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    std::filesystem::create_directories(dir.path() + "crash");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
  }
  void TearDown() override {
    SetFileOps(nullptr);
    if (c.FileBlock) CloseDataComplex(&c);
    Reset();
  }
  void Reset() {
    testfix::ResetRecordLayerWorld();
  }
  bool Open() {
    return testfix::OpenFreshComplex(c, base);
  }
  void Put(int k, int ver) {
    const std::string code = Code(k), data = Data(ver);
    std::memcpy(c.Buffer + 4, code.data(), 6);
    std::memcpy(c.Buffer + 10, &ver, 4);
    std::memcpy(c.Buffer + 14, data.data(), 20);
  }
  // One change chosen at random; Log gets its line before it is made.
  bool Step(std::mt19937& rng, int& counter, const std::function<void(const std::string&)>& log) {
    const int k = int(rng() % kKeys);
    SeekKey(&c, MakeSortKey(Code(k), true));
    if (!DataErrorText.empty()) return false;
    const bool exists = !c.AtEnd && std::memcmp(c.Buffer + 4, Code(k).data(), 6) == 0;
    const int ver = ++counter;
    if (!exists) {
      log("A " + std::to_string(k) + " " + std::to_string(ver) + "\n");
      NewRecord(&c);
      BlankNewRecord(&c);
      Put(k, ver);
      c.State = kRecNewModified;
      PostRecord(&c);
    } else if (rng() % 2) {
      log("W " + std::to_string(k) + " " + std::to_string(ver) + "\n");
      Put(k, ver);
      c.State = kRecModified;
      PostRecord(&c);
    } else {
      log("D " + std::to_string(k) + "\n");
      MarkForDeletion(&c);
    }
    return DataErrorText.empty();
  }
  // Reads the complex back: every record in key 1 order, and checks that
  // no identifier appears twice and the physical walk sees the same records.
  Model ReadBack(std::string& problem) {
    Model m;
    SelectKeyAfterWrite(&c, 1);
    GoTop(&c);
    int n = 0;
    while (!c.AtEnd && DataErrorText.empty() && n < 10 * kKeys) {
      const std::string code(reinterpret_cast<char*>(c.Buffer + 4), 6);
      int32_t ver;
      std::memcpy(&ver, c.Buffer + 10, 4);
      const int k = std::atoi(code.c_str() + 1);
      if (Code(k) != code) problem += "bad code " + code + "; ";
      // A write cut short may leave the record it was writing half new;
      // that is acceptable only for a record changed after the last flush.
      if (std::string(reinterpret_cast<char*>(c.Buffer + 14), 20) != Data(ver)) ver = kTorn;
      if (!m.emplace(k, ver).second) problem += "duplicate " + code + "; ";
      ++n;
      GoNext(&c);
    }
    if (!DataErrorText.empty()) problem += "walk: " + Cp1250ToUtf8(DataErrorText) + "; ";
    if (LiveRecCount(&c) != int32_t(m.size()))
      problem += "live " + std::to_string(LiveRecCount(&c)) + " vs keyed " + std::to_string(m.size()) + "; ";
    SelectKeyAfterWrite(&c, 0);
    int physical = 0;
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty() && physical < 10 * kKeys) {
      ++physical;
      GoNext(&c);
    }
    if (physical != int(m.size())) problem += "physical " + std::to_string(physical) + "; ";
    return m;
  }
  // Committed: the state at the last flush; Pending: what the changes after
  // it may have left for each key they touched (-1: absent).
  static std::string Compare(const Model& got, const Model& committed,
                             const std::map<int, std::set<int>>& pending) {
    std::string problem;
    for (int k = 0; k < kKeys; ++k) {
      auto g = got.find(k);
      const int have = g == got.end() ? -1 : g->second;
      auto cm = committed.find(k);
      const int was = cm == committed.end() ? -1 : cm->second;
      if (have == was) continue;
      auto p = pending.find(k);
      if (p != pending.end() && (p->second.count(have) || have == kTorn)) continue;
      problem += "key " + std::to_string(k) + ": " + std::to_string(have) + " expected " + std::to_string(was) + "; ";
    }
    return problem;
  }
  static void Apply(Model& m, std::map<int, std::set<int>>* pending, const std::string& line) {
    std::istringstream in(line);
    char op;
    int k, ver = -1;
    in >> op >> k;
    if (op != 'D') in >> ver;
    if (pending) {
      auto& s = (*pending)[k];
      s.insert(m.count(k) ? m[k] : -1);
      s.insert(op == 'D' ? -1 : ver);
    }
    if (op == 'D')
      m.erase(k);
    else
      m[k] = ver;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(RecordCrash, KilledAtRandomPointsLosesNoFlushedRecord) {
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  CloseDataComplex(&c);
  Model baseline;
  std::mt19937 rng(20261214);
  // A fixed number of kills, however slow the machine (a soak run asks for more).
  bool soak = false;
  const int points = FromEnv("QVO_CRASH_KILLS", 100, soak);
  int kills = 0, commits = 0;
  for (int iter = 0; iter < points; ++iter) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const unsigned childSeed = rng();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Reset();
      if (!Open()) _exit(3);
      std::mt19937 crng(childSeed);
      int counter = iter * 100000;
      auto log = [&](const std::string& s) {
        if (write(fds[1], s.data(), s.size()) != ssize_t(s.size())) _exit(4);
      };
      for (int i = 1; i < 100000; ++i) {
        if (!Step(crng, counter, log)) _exit(5);
        if (i % kBatch == 0) {
          CommitComplex(&c);
          if (!DataErrorText.empty()) _exit(6);
          log("C\n");
        }
      }
      _exit(0);
    }
    close(fds[1]);
    // The kill point follows the child's own progress (a few flushes in),
    // not the clock alone, so that a slow disk still sees kills inside and
    // between flushes.
    std::string out;
    char buf[4096];
    ssize_t bytes;
    const size_t flushesFirst = rng() % 4;
    size_t flushesSeen = 0;
    while (flushesSeen < flushesFirst && (bytes = read(fds[0], buf, sizeof buf)) > 0) {
      out.append(buf, size_t(bytes));
      flushesSeen = size_t(std::count(out.begin(), out.end(), 'C'));
    }
    usleep(useconds_t(rng() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while ((bytes = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(bytes));
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
    ++kills;

    Model model = baseline, committed = baseline;
    std::map<int, std::set<int>> pending;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line == "C") {
        ++commits;
        committed = model;
        pending.clear();
      } else if (!line.empty()) {
        Apply(model, &pending, line);
      }
    }
    ui.Clear();
    ASSERT_TRUE(Open()) << "iteration " << iter << ": " << Cp1250ToUtf8(DataErrorText);
    std::string problem;
    Model got = ReadBack(problem);
    problem += Compare(got, committed, pending);
    ASSERT_TRUE(problem.empty()) << "iteration " << iter << ": " << problem;
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
    const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
    ASSERT_NE(check.find("OK"), std::string::npos) << "iteration " << iter << ": " << check;
    baseline = got;
  }
  if (soak) std::printf("kill points %d, flushes seen %d\n", kills, commits);
  EXPECT_EQ(kills, points);
  // The kills land between and inside flushes, not only before the first.
  EXPECT_GT(commits, kills);
}

TEST_F(RecordCrash, FailingWritesLoseNoFlushedRecord) {
  ASSERT_TRUE(Open());
  CloseDataComplex(&c);
  Model baseline;
  std::mt19937 rng(77);
  bool soak = false;
  const int runs = FromEnv("QVO_CRASH_FAULT_RUNS", 60, soak);
  int failedRuns = 0;
  for (int iter = 0; iter < runs; ++iter) {
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    PosixFileOps posix;
    FaultFileOps faults(&posix);
    const bool shortWrite = rng() % 4 == 0;
    faults.FailAt(FaultFileOps::kWrite, long(1 + rng() % 120), shortWrite ? 0 : ENOSPC, true);
    SetFileOps(&faults);
    Model model = baseline, committed = baseline;
    std::map<int, std::set<int>> pending;
    int counter = iter * 100000;
    std::string line;
    auto log = [&](const std::string& s) { Apply(model, &pending, s); };
    bool failed = false;
    for (int i = 1; i <= 200 && !failed; ++i) {
      if (!Step(rng, counter, log)) failed = true;
      if (!failed && i % kBatch == 0) {
        CommitComplex(&c);
        if (DataErrorText.empty()) {
          committed = model;
          pending.clear();
        } else {
          failed = true;
        }
      }
    }
    if (failed) ++failedRuns;
    // The process ends without closing anything.
    SetFileOps(nullptr);
    if (c.FileBlock) BTAbandonFileBlock(c.FileBlock);
    c = TDataComplex();
    Reset();
    DataErrorText.clear();
    ui.Clear();
    ASSERT_TRUE(Open()) << "iteration " << iter << ": " << Cp1250ToUtf8(DataErrorText);
    std::string problem;
    Model got = ReadBack(problem);
    problem += Compare(got, committed, pending);
    ASSERT_TRUE(problem.empty()) << "iteration " << iter << ": " << problem;
    CloseDataComplex(&c);
    const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
    ASSERT_NE(check.find("OK"), std::string::npos) << "iteration " << iter << ": " << check;
    baseline = got;
  }
  std::printf("runs with failing writes %d, failed before their end %d\n", runs, failedRuns);
}

}  // namespace
}  // namespace qvo
