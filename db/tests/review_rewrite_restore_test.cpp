// A rewrite that changes keys and fails after the record was already written
// (a full disk under the page cache) must put the record and its key entries
// back: afterwards the record is wholly the old one or wholly the new one,
// never a record without its entries or an entry twice, the failure is
// reported, and the files pass the independent checker after a reopen.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/chars.h"
#include "common/failure.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/fileops.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/engine_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

// KOD C6 at 4 (key 1, unique), NAZEV C10 at 10 (key 2, duplicates),
// CISLO I at 20 (key 3, unique); TK3 flags follow.
// Enough records for three levels in every key, so that one rewrite touches
// more index pages than the cache holds.
constexpr int kRecords = 3000;
constexpr int kTarget = 1500;

using testfix::Field;

std::string Code(const char* prefix, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%05d", prefix, i % 100000);
  return std::string(b, 6);
}

std::string Name(int i) {
  std::string s = "n" + std::to_string(i % 37);
  s.resize(10, ' ');
  return s;
}

// The disk under the faults: counts the writes of whole data records that
// went through, so that the test knows a fault came after the record was
// written.
struct RecordWrites : PosixFileOps {
  explicit RecordWrites(size_t len) : len(len) {}
  int64_t WriteAt(int h, const void* b, size_t n, int64_t p) override {
    if (n == len) ++count;
    return PosixFileOps::WriteAt(h, b, n, p);
  }
  size_t len;
  int count = 0;
};

struct Values {
  std::string kod, nazev;
  int32_t cislo = 0;
};

class RewriteRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    Reset();
    base = dir.path() + "data/vyk";
    TDbFieldTable fields;
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "NAZEV";
    keys.Keys[1].Duplicates = 1;
    keys.Keys[2].Description = "CISLO";
    keys.Count = 3;
    ParseKeyDescriptions(keys, fields, "x");
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    std::filesystem::create_directories(dir.path() + "data");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  void TearDown() override {
    SetFileOps(nullptr);
    if (c.FileBlock) CloseDataComplex(&c);
    Reset();
  }
  void Reset() {
    // The smallest page cache, so that changing keys reads and writes pages.
    ASSERT_TRUE(testfix::ResetRecordLayerWorld(8));
  }
  void Open() {
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
  }
  void Put(const Values& v) {
    std::memcpy(c.Buffer + 4, v.kod.data(), 6);
    std::memcpy(c.Buffer + 10, v.nazev.data(), 10);
    std::memcpy(c.Buffer + 20, &v.cislo, 4);
  }
  static Values Of(const uint8_t* b) {
    Values v;
    v.kod.assign(reinterpret_cast<const char*>(b + 4), 6);
    v.nazev.assign(reinterpret_cast<const char*>(b + 10), 10);
    std::memcpy(&v.cislo, b + 20, 4);
    return v;
  }
  // Entries of key K in the whole index.
  int Entries(int k) {
    int n = 0;
    int32_t r = 0;
    std::string s;
    BTResetStatus();
    BTSearchKey(c.FileBlock, k, r, s);
    while (BTStatus.ok && n <= kRecords + 10) {
      ++n;
      BTNextKey(c.FileBlock, k, r, s);
    }
    BTResetStatus();
    return n;
  }
  bool HasEntry(int k, int32_t rec, const uint8_t* b) {
    const std::string v = BuildKeyValue(&c, b, k);
    BTResetStatus();
    if (k == 2) {
      const bool found = BTKeyExists(c.FileBlock, k, rec, v);
      BTResetStatus();
      return found;
    }
    int32_t r = 0;
    BTFindKey(c.FileBlock, k, r, v);
    const bool found = BTStatus.ok && r == rec;
    BTResetStatus();
    return found;
  }
  // Empty when the stored record REC is wholly A (with A's entries in every
  // key, none of B's) and the index holds one entry per record; else what
  // is wrong.
  std::string Matches(int32_t rec, const Values& a, const Values& b) {
    std::vector<uint8_t> stored(size_t(c.RecordLength())), va(stored.size()), vb(stored.size());
    BTResetStatus();
    BTGetRec(c.FileBlock, rec, stored.data());
    if (!BTStatus.ok) return "record unreadable";
    BTResetStatus();
    const Values got = Of(stored.data());
    if (got.kod != a.kod || got.nazev != a.nazev || got.cislo != a.cislo) return "data differs";
    std::memcpy(va.data(), stored.data(), stored.size());
    std::memcpy(vb.data(), stored.data(), stored.size());
    std::memcpy(vb.data() + 4, b.kod.data(), 6);
    std::memcpy(vb.data() + 10, b.nazev.data(), 10);
    std::memcpy(vb.data() + 20, &b.cislo, 4);
    std::string problem;
    for (int k = 1; k <= 3; ++k) {
      if (!HasEntry(k, rec, va.data())) problem += "key " + std::to_string(k) + " lacks the entry; ";
      if (BuildKeyValue(&c, va.data(), k) != BuildKeyValue(&c, vb.data(), k) && HasEntry(k, rec, vb.data())) problem += "key " + std::to_string(k) + " keeps the other entry; ";
      const int n = Entries(k);
      if (n != kRecords) problem += "key " + std::to_string(k) + " has " + std::to_string(n) + " entries; ";
    }
    return problem;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(RewriteRestore, FailedRewriteLeavesTheOldOrTheNewRecordWithItsEntries) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int i = 1; i <= kRecords; ++i) {
    NewRecord(&c);
    Put({Code("A", i), Name(i), i});
    c.State = kRecNewModified;
    PostRecord(&c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  CloseDataComplex(&c);
  ASSERT_NE(enginetest::CheckFiles(base + ".tk3", base + ".tkx").find("OK"), std::string::npos);

  Values current{Code("A", kTarget), Name(kTarget), kTarget};
  int32_t rec = 0;
  int failures = 0;
  const FaultFileOps::Kind kinds[] = {FaultFileOps::kWrite, FaultFileOps::kRead};
  for (FaultFileOps::Kind kind : kinds) {
    int failuresAfterWriting = 0;
    for (long n = 1;; ++n) {
      ASSERT_LT(n, 500) << "the fault keeps triggering";
      SCOPED_TRACE("kind " + std::to_string(int(kind)) + ", call " + std::to_string(n));
      ASSERT_NO_FATAL_FAILURE(Open());
      SeekKey(&c, MakeSortKey(current.kod, true));
      ASSERT_FALSE(c.Inexact);
      rec = c.RecNo;
      // Every key changes, to values that collide with nothing and lie far
      // from the old ones, so that the new entries live on other pages.
      const int v = 100000 + int(kind) * 1000 + int(n);
      const Values next{Code(v % 2 ? "Z" : "B", v), Name(v + 11), v};
      Put(next);
      c.State = kRecModified;
      ui.Clear();
      DataErrorText.clear();
      RecordWrites disk(size_t(c.RecordLength()));
      FaultFileOps faults(&disk);
      SetFileOps(&faults);
      faults.FailAt(kind, n, ENOSPC);
      PostRecord(&c);
      const bool triggered = faults.Triggered();
      const bool reported = !DataErrorText.empty() || !ui.Texts().empty();
      const std::string text = Cp1250ToUtf8(DataErrorText);
      faults.ClearFaults();
      SetFileOps(nullptr);

      // The stored record and its entries, as the engine now sees them.
      const std::string asOld = Matches(rec, current, next);
      const std::string asNew = Matches(rec, next, current);
      if (!triggered) {
        EXPECT_TRUE(DataErrorText.empty()) << text;
        EXPECT_EQ(asNew, "");
      } else {
        ++failures;
        if (disk.count > 0) ++failuresAfterWriting;
        EXPECT_TRUE(asOld.empty() || asNew.empty()) << "old: " << asOld << " new: " << asNew;
        // A rewrite that did not go through must say so; one that went
        // through in full (the fault hit something harmless) may stay silent.
        if (!asOld.empty() || c.State != kRecClean) {
          EXPECT_TRUE(reported) << "a failed rewrite is reported";
        }
        EXPECT_EQ(text.find("Věta zrušena"), std::string::npos);
        for (const std::string& t : ui.Texts()) EXPECT_EQ(Cp1250ToUtf8(t).find("Věta zrušena"), std::string::npos);
      }
      const bool isNew = asNew.empty();
      // Whatever the buffer still holds is dropped; the disk state stands.
      c.State = kRecDropChanges;
      DataErrorText.clear();
      CloseDataComplex(&c);
      DataErrorText.clear();
      const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
      ASSERT_NE(check.find("OK"), std::string::npos) << check;
      Reset();
      ASSERT_NO_FATAL_FAILURE(Open());
      const Values want = isNew ? next : current;
      const Values other = isNew ? current : next;
      EXPECT_EQ(Matches(rec, want, other), "") << "after reopening";
      CloseDataComplex(&c);
      current = want;
      if (!triggered) break;
    }
    // Some faults of each kind came after the record was written.
    EXPECT_GT(failuresAfterWriting, 0) << "kind " << int(kind);
  }
  EXPECT_GT(failures, 4);
}

}  // namespace
}  // namespace qvo
