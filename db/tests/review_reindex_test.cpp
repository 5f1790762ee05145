// Rebuilds after an unclean end: slots freed since the last flush must come
// back as free slots (never as live records, never lost to later additions),
// and a failure while the keys are loaded is reported with 10215.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/failure.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/fileops.h"
#include "db/reindex.h"
#include "db/tests/engine_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

namespace qvo {
namespace {

constexpr int kLen = 24;  // KOD C6 at 4, CISLO I at 10; the engine minimum

class ReviewReIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetComplexState();
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, 50), 0);
    BTSetFlushOnMark(true);
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4), testfix::Field("CISLO", 'I', 4, 10)};
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    ASSERT_TRUE(DataErrorText.empty());
    base = dir / "r";
  }
  void TearDown() override {
    SetFileOps(nullptr);
    BTResetEngineState();
  }
  std::string Names() const { return base + ".tk3;" + base + ".tkx"; }
  std::string Rec(int i) const {
    std::string r(kLen, '\0');
    std::string k = "K" + std::to_string(100 + i);
    k.resize(6, ' ');
    std::memcpy(&r[4], k.data(), 6);
    const int32_t n = i % 5;
    std::memcpy(&r[10], &n, 4);
    return r;
  }
  std::string KeyOf(const std::string& rec, int k) {
    std::string v = KeyValueFromRecord(keys, reinterpret_cast<const uint8_t*>(rec.data()), kLen, k);
    v.resize(keys.Keys[k - 1].KeyLength, ' ');
    return v;
  }
  TFileBlock* Create() {
    TBTKeyDescr d[20];
    for (int k = 0; k < keys.Count; ++k) {
      d[k].keyLen = keys.Keys[k].KeyLength;
      d[k].dups = keys.Keys[k].Duplicates;
    }
    BTCreateFileBlock(Names(), kLen, keys.Count, d);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, Names(), false, false, false, false);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    return h;
  }
  int32_t Add(TFileBlock* h, const std::string& rec) {
    int32_t n = 0;
    BTAddRec(h, n, rec.data());
    EXPECT_TRUE(BTStatus.ok);
    for (int k = 1; k <= keys.Count; ++k) BTAddKey(h, k, n, KeyOf(rec, k));
    EXPECT_TRUE(BTStatus.ok);
    return n;
  }
  void Delete(TFileBlock* h, int32_t n, const std::string& rec) {
    for (int k = 1; k <= keys.Count; ++k) BTDeleteKey(h, k, n, KeyOf(rec, k));
    BTDeleteRec(h, n);
    EXPECT_TRUE(BTStatus.ok);
  }
  TDataComplex Complex() {
    TDataComplex c;
    c.Kind = "tk2";
    c.Keys = &keys;
    c.Fields = &fields;
    return c;
  }

  TDbFieldTable fields;
  TKeyTable keys;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
};

// Records deleted after the last flush: the header on disk still counts
// them as live and knows no free chain. The rebuild must find them free,
// and the next additions must reuse exactly them, overwriting nothing live.
TEST_F(ReviewReIndex, SlotsFreedSinceTheLastFlushBecomeTheFreeChain) {
  TFileBlock* h = Create();
  std::vector<std::string> recs;
  for (int i = 0; i < 12; ++i) {
    recs.push_back(Rec(i));
    ASSERT_EQ(Add(h, recs.back()), i + 1);
  }
  BTFlushFileBlock(h);
  for (int i = 12; i < 20; ++i) {
    recs.push_back(Rec(i));
    ASSERT_EQ(Add(h, recs.back()), i + 1);
  }
  // One freed slot below the flushed count, two above it.
  Delete(h, 5, recs[4]);
  Delete(h, 15, recs[14]);
  Delete(h, 18, recs[17]);
  BTAbandonFileBlock(h);  // the process dies
  ASSERT_EQ(testkit::ReadWholeFile(base + ".tk3")[20], 1);

  TDataComplex c = Complex();
  ASSERT_TRUE(ReIndex(&c, Names())) << Cp1250ToUtf8(DataErrorText);
  ASSERT_NE(c.FileBlock, nullptr);
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 17);
  EXPECT_EQ(BTFreeRecCount(c.FileBlock), 3);
  // Only the live records carry keys.
  for (int i = 0; i < 20; ++i) {
    int32_t found = 0;
    BTFindKey(c.FileBlock, 1, found, KeyOf(recs[size_t(i)], 1));
    if (i == 4 || i == 14 || i == 17) {
      EXPECT_FALSE(BTStatus.ok) << i;
    } else {
      ASSERT_TRUE(BTStatus.ok) << i;
      EXPECT_EQ(found, i + 1);
    }
    BTResetStatus();
  }
  std::set<int32_t> reused;
  for (int i = 20; i < 24; ++i) reused.insert(Add(c.FileBlock, Rec(i)));
  EXPECT_EQ(reused, (std::set<int32_t>{5, 15, 18, 21}));
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 21);
  for (int i = 0; i < 20; ++i) {
    if (i == 4 || i == 14 || i == 17) continue;
    std::string b(kLen, '\0');
    BTGetRec(c.FileBlock, i + 1, b.data());
    EXPECT_EQ(b, recs[size_t(i)]) << i;
  }
  BTCloseFileBlock(c.FileBlock);
  ASSERT_TRUE(BTStatus.ok);
  const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
  EXPECT_NE(check.find("OK"), std::string::npos) << check;
}

// A write that fails while the keys are being loaded: the rebuild reports
// 10215 with a box, keeps the mark set and keeps every record.
TEST_F(ReviewReIndex, FailureDuringTheKeyLoadGives10215) {
  TFileBlock* h = Create();
  for (int i = 0; i < 300; ++i) Add(h, Rec(i));
  BTCloseFileBlock(h);
  ASSERT_TRUE(BTStatus.ok);
  const std::string records = testkit::ReadWholeFile(base + ".tk3");
  std::filesystem::remove(base + ".tkx");

  // The key load writes index pages as the small cache fills; every write
  // into the index it loads fails.
  class IndexFaults : public FileOps {
   public:
    explicit IndexFaults(FileOps* inner) : inner_(inner) {}
    int Open(const std::string& p, bool c, bool r) override {
      const int h = inner_->Open(p, c, r);
      // The first opening creates the new index; the second is the load's.
      if (h > 0 && p.size() > 4 && p.substr(p.size() - 4) == ".tkx" && ++opens_ == 2) index_ = h;
      return h;
    }
    int Close(int h) override { return inner_->Close(h); }
    int64_t ReadAt(int h, void* b, size_t n, int64_t p) override { return inner_->ReadAt(h, b, n, p); }
    int64_t WriteAt(int h, const void* b, size_t n, int64_t p) override {
      if (h == index_) return -EIO;
      return inner_->WriteAt(h, b, n, p);
    }
    int64_t Size(int h) override { return inner_->Size(h); }
    int Sync(int h) override { return inner_->Sync(h); }
    int Truncate(int h, int64_t s) override { return inner_->Truncate(h, s); }
    int Unlink(const std::string& p) override { return inner_->Unlink(p); }
   private:
    FileOps* inner_;
    int opens_ = 0;
    int index_ = -1;
  };
  PosixFileOps posix;
  IndexFaults faults(&posix);
  SetFileOps(&faults);
  BTResetEngineState();
  ASSERT_GT(BTInitEngine(false, 8), 0);  // the fewest frames: the load must write pages
  TDataComplex c = Complex();
  const bool ok = ReIndex(&c, Names());
  SetFileOps(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(BTStatus.ok);
  EXPECT_EQ(BTStatus.code, 10215);
  EXPECT_EQ(c.FileBlock, nullptr);
  EXPECT_FALSE(ui.Texts().empty());
  // Every record is still in the data file, with the mark set.
  const std::string after = testkit::ReadWholeFile(base + ".tk3");
  ASSERT_EQ(after.size(), records.size());
  EXPECT_EQ(after[20], 1);
  EXPECT_EQ(after.substr(kLen), records.substr(kLen));
  // With the disk healthy again the next rebuild succeeds.
  BTResetEngineState();
  ASSERT_GT(BTInitEngine(false, 50), 0);
  ResetFailureState();
  TDataComplex again = Complex();
  ASSERT_TRUE(ReIndex(&again, Names())) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(BTLiveRecCount(again.FileBlock), 300);
  BTCloseFileBlock(again.FileBlock);
  const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
  EXPECT_NE(check.find("OK"), std::string::npos) << check;
}

}  // namespace
}  // namespace qvo
