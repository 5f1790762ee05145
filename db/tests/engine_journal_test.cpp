// The journal of before-images: crafted journals at open, the rollback of a
// change that fails at any write, a crash in the middle of a change, and the
// order of syncs that makes flushing and replay durable.
#include <dirent.h>

#include <algorithm>

#include "db/tests/engine_fixture.h"
#include "platform/files.h"
#include <map>

namespace qvo::enginetest {
namespace {

std::string Le16(int v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
std::string Le32(int32_t v) {
  uint32_t u = uint32_t(v);
  return std::string{char(u & 255), char((u >> 8) & 255), char((u >> 16) & 255), char((u >> 24) & 255)};
}

class JournalTest : public EngineTest {
 protected:
  std::string journal() { return dir_ / "test.dia"; }
  // A file-block with one key of 150 entries and 10 records, closed.
  void Build() {
    TFileBlock* h = Make({{4, false}});
    for (int i = 1; i <= 10; ++i) Add(h, i);
    for (int i = 1; i <= 150; ++i) BTAddKey(h, 1, i, IntKey(i * 3));
    Close(h);
  }
};

TEST_F(JournalTest, OneByteJournalIsCleanAndGoesAwayOutsideJournalMode) {
  Build();
  testkit::WriteWholeFile(journal(), std::string(1, '\0'));
  TFileBlock* h = Open();
  ASSERT_NE(h, nullptr);
  Close(h);
  EXPECT_FALSE(platform::FileExists(journal()));
  // In journal mode a missing journal is made with its one byte and kept.
  h = Open(false, true);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(testkit::ReadWholeFile(journal()), std::string(1, '\0'));
  Close(h);
}

TEST_F(JournalTest, CraftedJournals) {
  Build();
  std::string before = testkit::ReadWholeFile(index_);
  // A page image of the root as it is now, then damage the root on disk: the
  // replay must bring it back.
  TFileBlock* h = Open();
  int32_t root = h->keys[1].RootPage;
  int64_t off = PageOffset(*h, 1, root);
  Close(h);
  int count = GetU16(reinterpret_cast<const uint8_t*>(before.data()) + off);
  std::string items = before.substr(size_t(off + 6), size_t(count * 13));
  int32_t left = GetI32(reinterpret_cast<const uint8_t*>(before.data()) + off + 2);
  std::string pageImage = Le16(count) + Le16(1) + Le16(0) + items + Le32(root) + Le32(left);

  // Restores: the root's image is replayed, so the damage below is undone.
  const std::string head(1, '\0');
  struct Case {
    const char* name;
    std::string journal;
    int32_t code;
    bool restores;
  } cases[] = {
      {"image without end tag", head + pageImage, 0, true},
      {"image and end tag", head + pageImage + Le16(2000), 0, true},
      {"torn last image", head + pageImage + pageImage.substr(0, 20), 0, true},
      {"end tag first", head + Le16(2000), 0, false},
      // A power loss while the journal grew: its new end holds zeros.
      {"image, then zeros to the end", head + pageImage + std::string(5000, '\0'), 0, true},
      {"zeros only", head + std::string(301, '\0'), 0, false},
      {"image, zeros, then other bytes", head + pageImage + std::string(5000, '\0') + "\x01", 10180, false},
      {"zero tag before an image", head + Le16(0) + pageImage, 10180, false},
      {"bad tag", head + pageImage + Le16(3000), 10180, false},
      {"bad key number", head + Le16(1) + Le16(7) + Le16(0) + std::string(21, '\0'), 10180, false},
      {"page beyond the file",
       head + Le16(1) + Le16(1) + Le16(0) + std::string(13, '\0') + Le32(999999) + Le32(0), 10180, false},
      {"header image of a wrong page length",
       head + Le16(1000) + Le16(1) + std::string(12, '\0') + Le32(1) + std::string(12, '\0') + Le32(-2), 10180,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = before;
    std::fill(damaged.begin() + off + 6, damaged.begin() + off + 6 + 13, '\x55');
    testkit::WriteWholeFile(index_, damaged);
    testkit::WriteWholeFile(journal(), c.journal);
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, names_, false, false, false, false);
    EXPECT_EQ(BTStatus.code, c.code);
    if (c.code == 0) {
      ASSERT_NE(h, nullptr);
      Close(h);
      EXPECT_EQ(testkit::ReadWholeFile(index_) == before, c.restores);
      EXPECT_FALSE(platform::FileExists(journal()));
    } else {
      // A journal that cannot be replayed keeps the file-block shut.
      EXPECT_EQ(h, nullptr);
      EXPECT_TRUE(platform::FileExists(journal()));
    }
    std::remove(journal().c_str());
  }
  // A non-empty journal on a read-only open is refused.
  testkit::WriteWholeFile(journal(), std::string(1, '\0') + pageImage);
  TFileBlock* ro = nullptr;
  BTOpenFileBlock(ro, names_, true, false, false, false);
  EXPECT_EQ(BTStatus.code, 10440);
  // In journal mode the replayed journal is cut back to its one byte.
  testkit::WriteWholeFile(index_, before);
  TFileBlock* jm = Open(false, true);
  ASSERT_NE(jm, nullptr);
  EXPECT_EQ(testkit::ReadWholeFile(journal()).size(), 1u);
  Close(jm);
}

TEST_F(JournalTest, HeaderImageLinksTheTakenSlotBack) {
  Build();
  TFileBlock* h = Open();
  BTDeleteRec(h, 3);
  Close(h);
  // An add took record 3 from the chain and overwrote it; the header on disk
  // already says the chain is empty.
  std::string d = testkit::ReadWholeFile(data_);
  std::string rec3 = Record(32, 333);
  d.replace(3 * 32, 32, rec3);
  d.replace(0, 8, Le32(-1) + Le32(0));
  testkit::WriteWholeFile(data_, d);
  std::string img = Le16(1000) + Le16(0) + Le32(3) + Le32(1) + Le32(10) + Le32(32) + Le32(1) +
                    std::string(8, '\0') + Le32(-1);
  testkit::WriteWholeFile(journal(), std::string(1, '\0') + img);
  h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BTNextFreeRecNr(h), 3);
  EXPECT_EQ(BTFreeRecCount(h), 1);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

// Every write of a key change that fails is rolled back from the journal:
// the key's entries and the files are as before, and the next change works.
TEST_F(JournalTest, FailedChangeAtEveryWriteIsRolledBack) {
  Build();
  TFileBlock* h = Open(false, true);
  ASSERT_NE(h, nullptr);
  // 150 entries in 3 leaves; adding 100 keys in a gap forces splits.
  auto before = Walk(h, 1);
  FaultFileOps faults(&CurrentFileOps());
  SetFileOps(&faults);
  int rolledBack = 0;
  std::pair<std::string, int32_t> lastEntry;
  for (int n = 1;; ++n) {
    // The change: insert an entry that splits the leaf it lands in.
    auto start = Walk(h, 1);
    faults.FailAt(FaultFileOps::kWrite, n, EIO);
    int32_t key = 1000 + n;
    lastEntry = {IntKey(key % 2 ? key : 2 + n * 3 / 2), 5000 + n};
    BTAddKey(h, 1, lastEntry.second, lastEntry.first);
    bool triggered = faults.Triggered();
    faults.ClearFaults();
    if (!triggered) {
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      break;
    }
    ASSERT_EQ(BTStatus.code, 10003) << "write " << n;
    ++rolledBack;
    EXPECT_EQ(Walk(h, 1), start) << "write " << n;
    ASSERT_LT(n, 200);
  }
  EXPECT_GT(rolledBack, 2);
  SetFileOps(nullptr);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
  // Read back from the files: the entries from before and the one change
  // that went through, nothing of the failed ones.
  auto want = before;
  want.push_back(lastEntry);
  std::sort(want.begin(), want.end());
  h = Open(false, true);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Walk(h, 1), want);
  Close(h);
}

// A process that dies in the middle of a change (every write from some
// point on is lost) leaves a journal; the next open rolls the change back.
TEST_F(JournalTest, CrashInTheMiddleOfAChangeIsRolledBackAtOpen) {
  Build();
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    TFileBlock* h = Open(false, true);
    ASSERT_NE(h, nullptr);
    // Drive the tree to a split on the next insert.
    auto start = Walk(h, 1);
    FaultFileOps faults(&CurrentFileOps());
    SetFileOps(&faults);
    faults.FailAt(FaultFileOps::kWrite, n, EIO, true);
    faults.FailAt(FaultFileOps::kSync, 1000000, EIO);
    // Each change that returns without the fault was committed (the engine
    // flushes at its update mark); the one the fault hit is interrupted.
    std::vector<std::pair<std::string, int32_t>> committed;
    int32_t interrupted = -1;
    for (int i = 0; i < 40; ++i) {
      const int32_t rec = 9000 + n * 100 + i;
      BTAddKey(h, 1, rec, IntKey(100000 + n * 100 + i));
      if (faults.Triggered()) {
        interrupted = rec;
        break;
      }
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      committed.emplace_back(IntKey(100000 + n * 100 + i), rec);
    }
    BTAbandonFileBlock(h);
    SetFileOps(nullptr);
    ASSERT_NE(interrupted, -1);
    // Read back from the files after the roll-back at opening: exactly the
    // entries from before and the committed ones, not the interrupted one.
    h = Open(false, true);
    ASSERT_NE(h, nullptr);
    auto want = start;
    want.insert(want.end(), committed.begin(), committed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Walk(h, 1), want);
    Close(h);
    EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
  }
}

// A record delete that fails at any write is rolled back whole: the record
// is live again with its own bytes, the counts are as before.
TEST_F(JournalTest, FailedRecordDeleteAtEveryWriteIsRolledBack) {
  Build();
  const std::string before = testkit::ReadWholeFile(data_);
  TFileBlock* h = Open(false, true);
  ASSERT_NE(h, nullptr);
  FaultFileOps faults(&CurrentFileOps());
  SetFileOps(&faults);
  int rolledBack = 0;
  for (int n = 1;; ++n) {
    faults.FailAt(FaultFileOps::kWrite, n, EIO);
    BTDeleteRec(h, 3);
    const bool triggered = faults.Triggered();
    faults.ClearFaults();
    if (!triggered) {
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      break;
    }
    SCOPED_TRACE(n);
    ASSERT_EQ(BTStatus.code, 10002);
    ++rolledBack;
    std::string r(32, '\0');
    BTGetRec(h, 3, r.data());
    EXPECT_EQ(r, before.substr(3 * 32, 32));
    EXPECT_EQ(BTLiveRecCount(h), 10);
    EXPECT_EQ(BTNextFreeRecNr(h), 11);
    ASSERT_LT(n, 50);
  }
  EXPECT_GT(rolledBack, 2);
  SetFileOps(nullptr);
  EXPECT_EQ(BTLiveRecCount(h), 9);
  EXPECT_EQ(BTNextFreeRecNr(h), 3);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

// A process that dies while it deletes a record: the next open either
// finds the delete done or the record live with its own bytes.
TEST_F(JournalTest, CrashWhileDeletingARecordLeavesItWholeOrDeleted) {
  Build();
  const std::string before = testkit::ReadWholeFile(data_);
  int interrupted = 0;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    testkit::WriteWholeFile(data_, before);
    TFileBlock* h = Open(false, true);
    ASSERT_NE(h, nullptr);
    FaultFileOps faults(&CurrentFileOps());
    SetFileOps(&faults);
    faults.FailAt(FaultFileOps::kWrite, n, EIO, true);
    faults.FailAt(FaultFileOps::kSync, 1000000, EIO);
    faults.FailAt(FaultFileOps::kTruncate, 1000000, EIO);
    BTDeleteRec(h, 3);
    const bool done = BTStatus.ok;
    interrupted += faults.Triggered() && !done;
    BTAbandonFileBlock(h);
    SetFileOps(nullptr);
    h = Open(false, true);
    ASSERT_NE(h, nullptr);
    std::string r(32, '\0');
    BTGetRec(h, 3, r.data());
    if (done) {
      EXPECT_EQ(BTNextFreeRecNr(h), 3);
      EXPECT_EQ(BTLiveRecCount(h), 9);
    } else {
      EXPECT_EQ(r, before.substr(3 * 32, 32));
      EXPECT_EQ(BTLiveRecCount(h), 10);
      EXPECT_EQ(BTNextFreeRecNr(h), 11);
    }
    Close(h);
    EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
  }
  EXPECT_GT(interrupted, 1);
}

// Records the calls that reach the disk, for the order of writes and syncs.
class RecordingOps : public FileOps {
 public:
  explicit RecordingOps(FileOps* inner) : inner_(inner) {}
  std::vector<std::string> log;
  std::map<int, std::string> names;
  int Open(const std::string& p, bool c, bool r) override {
    int h = inner_->Open(p, c, r);
    if (h > 0) names[h] = p.substr(p.size() - 3);
    return h;
  }
  int Close(int h) override { return inner_->Close(h); }
  int64_t ReadAt(int h, void* b, size_t n, int64_t p) override { return inner_->ReadAt(h, b, n, p); }
  int64_t WriteAt(int h, const void* b, size_t n, int64_t p) override {
    std::string e = "write " + names[h] + " " + std::to_string(p);
    if (names[h] == "tk3" && p == 20 && n == 1) e += *static_cast<const char*>(b) ? " mark1" : " mark0";
    log.push_back(e);
    return inner_->WriteAt(h, b, n, p);
  }
  int64_t Size(int h) override { return inner_->Size(h); }
  int Sync(int h) override {
    log.push_back("sync " + names[h]);
    return inner_->Sync(h);
  }
  int Truncate(int h, int64_t s) override {
    log.push_back("truncate " + names[h]);
    return inner_->Truncate(h, s);
  }
  int Unlink(const std::string& p) override { return inner_->Unlink(p); }

 private:
  FileOps* inner_;
};

size_t IndexOf(const std::vector<std::string>& log, const std::string& e, size_t from = 0) {
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(e, 0) == 0) return i;
  return std::string::npos;
}

TEST_F(JournalTest, FlushSyncsTheIndexBeforeTheMarkIsCleared) {
  Build();
  RecordingOps rec(&CurrentFileOps());
  SetFileOps(&rec);
  TFileBlock* h = Open();
  BTAddKey(h, 1, 77, IntKey(1));
  rec.log.clear();
  BTFlushFileBlock(h);
  ASSERT_TRUE(BTStatus.ok);
  auto& log = rec.log;
  size_t syncIndex = IndexOf(log, "sync tkx");
  size_t counts = IndexOf(log, "write tk3 0");
  size_t syncData = IndexOf(log, "sync tk3", counts);
  size_t mark0 = IndexOf(log, "write tk3 20 mark0");
  size_t lastSync = IndexOf(log, "sync tk3", mark0);
  ASSERT_NE(syncIndex, std::string::npos);
  EXPECT_LT(IndexOf(log, "write tkx"), syncIndex);
  EXPECT_LT(syncIndex, counts);
  EXPECT_LT(counts, syncData);
  EXPECT_LT(syncData, mark0);
  EXPECT_NE(lastSync, std::string::npos);
  // Closing syncs too.
  BTAddKey(h, 1, 78, IntKey(2));
  rec.log.clear();
  BTCloseFileBlock(h);
  EXPECT_NE(IndexOf(log, "sync tkx"), std::string::npos);
  EXPECT_NE(IndexOf(log, "sync tk3", IndexOf(log, "write tk3 20 mark0")), std::string::npos);
  SetFileOps(nullptr);
}

TEST_F(JournalTest, ReplaySyncsBeforeTheJournalIsCut) {
  Build();
  TFileBlock* h = Open();
  int32_t root = h->keys[1].RootPage;
  Close(h);
  std::string img = Le16(1) + Le16(1) + Le16(0) + std::string(13, '\0') + Le32(root) + Le32(0);
  testkit::WriteWholeFile(journal(), std::string(1, '\0') + img);
  RecordingOps rec(&CurrentFileOps());
  SetFileOps(&rec);
  h = nullptr;
  BTOpenFileBlock(h, names_, false, false, false, false);
  SetFileOps(nullptr);
  // (The crafted image made the root a one-item leaf.)
  auto& log = rec.log;
  size_t cut = IndexOf(log, "truncate dia");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_LT(IndexOf(log, "sync tkx"), cut);
  EXPECT_LT(IndexOf(log, "sync tk3"), cut);
  if (h) BTAbandonFileBlock(h);
}

TEST_F(JournalTest, ReleasedPageIsJournaledBeforeItsLinkIsWritten) {
  TFileBlock* h = Make({{4, false}}, 32, true);
  for (int i = 1; i <= 63; ++i) BTAddKey(h, 1, i, IntKey(i));
  Close(h);
  RecordingOps rec(&CurrentFileOps());
  SetFileOps(&rec);
  h = Open(false, true);
  rec.log.clear();
  // Merges two leaves and frees a page: its link goes straight to the index.
  BTDeleteKey(h, 1, 1, IntKey(1));
  SetFileOps(nullptr);
  ASSERT_TRUE(BTStatus.ok);
  auto& log = rec.log;
  size_t firstIndexWrite = IndexOf(log, "write tkx");
  ASSERT_NE(firstIndexWrite, std::string::npos);
  EXPECT_LT(IndexOf(log, "sync dia"), firstIndexWrite);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

// Outside journal mode a change that fails half-way is put back: the tree
// holds every entry added before the failure and none of the failed one,
// and closing clears the mark. A change its caller could not put back
// (several calls) keeps the mark set for good, so that the next open asks
// for a rebuild.
TEST_F(JournalTest, FailedTreeChangeIsPutBackOrKeepsTheMark) {
  Build();
  TFileBlock* h = Open();
  BTAddKey(h, 1, 499, IntKey(1));
  FaultFileOps faults(&CurrentFileOps());
  SetFileOps(&faults);
  // With the mark set and the pages cached, the next write appends a page
  // set for a split: it fails.
  faults.FailAt(FaultFileOps::kWrite, 1, ENOSPC, true);
  int added = 0;
  for (int i = 0; i < 200 && BTStatus.ok; ++i) {
    BTAddKey(h, 1, 500 + i, IntKey(2 + 3 * i));
    if (BTStatus.ok) ++added;
  }
  EXPECT_FALSE(BTStatus.ok);
  faults.ClearFaults();
  SetFileOps(nullptr);
  BTCloseFileBlock(h);
  EXPECT_EQ(testkit::ReadWholeFile(data_)[20], 0);
  const std::string check = CheckFiles(data_, index_);
  EXPECT_NE(check.find("KEY 1 " + std::to_string(150 + 1 + added) + " "), std::string::npos) << check;
  EXPECT_NE(check.find("OK"), std::string::npos) << check;

  h = Open();
  BTMarkForRebuild(h);
  EXPECT_TRUE(BTStatus.ok);
  BTCloseFileBlock(h);
  EXPECT_EQ(testkit::ReadWholeFile(data_)[20], 1);
  TFileBlock* again = nullptr;
  BTOpenFileBlock(again, names_, false, false, false, false);
  EXPECT_EQ(BTStatus.code, 10010);
}

// The open descriptors of the process.
int OpenFds() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Each field of a page image and of a header image at zero, one, its limit
// and its type's: the replay takes the image or refuses the journal with
// 10180, leaving no file open and the walk of the key ending; the files as
// they were open again.
TEST_F(JournalTest, ImageFieldsAtTheirLimitsAreReplayedOrRefused) {
  Build();
  const std::string data = testkit::ReadWholeFile(data_), index = testkit::ReadWholeFile(index_);
  TFileBlock* h = Open();
  ASSERT_NE(h, nullptr);
  const int32_t root = h->keys[1].RootPage, pages = h->keys[1].NumPages;
  const int64_t off = PageOffset(*h, 1, root);
  Close(h);
  const auto* b = reinterpret_cast<const uint8_t*>(index.data());
  const int count = GetU16(b + off);
  const std::string items = index.substr(size_t(off + 6), size_t(count * 13));
  // A page image: tag (its item count), key, a word, the items, page, left.
  auto page = [&](int tag, int key, int32_t pageNo, int32_t left) {
    return Le16(tag) + Le16(key) + Le16(0) + items.substr(0, size_t(std::clamp(tag, 0, count)) * 13) +
           std::string(size_t(std::max(0, std::min(tag, 62) - count)) * 13, '\0') + Le32(pageNo) + Le32(left);
  };
  // A header image of the key as it stands, with one field set.
  const std::string keyHeader = index.substr(0, 28), dataHeader = data.substr(0, 21) + std::string(7, '\0');
  auto header = [&](int entry, size_t at, int width, int64_t v, int32_t successor) {
    std::string hd = entry == 0 ? dataHeader : keyHeader;
    for (int i = 0; i < width; ++i) hd[at + size_t(i)] = char((uint64_t(v) >> (8 * i)) & 255);
    return Le16(1000) + Le16(entry) + hd + Le32(successor);
  };
  struct Case {
    std::string what, journal;
  };
  std::vector<Case> cases;
  const int64_t kMax = INT32_MAX, kAll = -1;
  for (int tag : {0, 1, count, 62, 63, 65535}) cases.push_back({"tag " + std::to_string(tag), page(tag, 1, root, 0)});
  for (int key : {0, 1, 2, 65535}) cases.push_back({"key " + std::to_string(key), page(count, key, root, 0)});
  for (int64_t p : {int64_t(0), int64_t(1), int64_t(pages), int64_t(pages + 1), kMax, kAll})
    cases.push_back({"page " + std::to_string(p), page(count, 1, int32_t(p), 0)});
  for (int64_t l : {int64_t(1), int64_t(pages + 1), kMax, kAll})
    cases.push_back({"left " + std::to_string(l), page(count, 1, root, int32_t(l))});
  for (int entry : {0, 1})
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(12), size_t(16), size_t(22)})
      for (int64_t v : {int64_t(0), int64_t(1), kMax, kAll})
        cases.push_back({"header " + std::to_string(entry) + " at " + std::to_string(at) + " " + std::to_string(v),
                         header(entry, at, 4, v, -2)});
  for (int64_t v : {int64_t(0), int64_t(1), int64_t(63), int64_t(65535)})
    cases.push_back({"header 1 items per page " + std::to_string(v), header(1, 26, 2, v, -2)});
  for (int entry : {2, 21, 65535}) cases.push_back({"header entry " + std::to_string(entry), header(entry, 0, 0, 0, -2)});
  for (int64_t succ : {int64_t(0), int64_t(1), kMax, kAll, int64_t(-3)})
    cases.push_back({"successor " + std::to_string(succ), header(1, 0, 0, 0, int32_t(succ))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::WriteWholeFile(data_, data);
    testkit::WriteWholeFile(index_, index);
    testkit::WriteWholeFile(journal(), std::string(1, '\0') + c.journal);
    const int fds = OpenFds();
    TFileBlock* j = nullptr;
    BTOpenFileBlock(j, names_, false, false, false, false);
    EXPECT_TRUE(BTStatus.code == 0 || BTStatus.code == 10180) << BTStatus.code;
    if (j) {
      j->keys[1].depth = 0;
      j->keys[1].positionValid = true;
      int32_t rec = 0;
      std::string key;
      int steps = 0;
      for (; steps <= 200; ++steps) {
        BTNextKey(j, 1, rec, key);
        if (!BTStatus.ok) break;
      }
      EXPECT_LE(steps, 150);
      BTResetStatus();
      BTCloseFileBlock(j);
      if (j) BTAbandonFileBlock(j);
    }
    BTResetStatus();
    EXPECT_EQ(OpenFds(), fds);
    std::remove(journal().c_str());
    testkit::WriteWholeFile(data_, data);
    testkit::WriteWholeFile(index_, index);
    TFileBlock* again = Open();
    ASSERT_NE(again, nullptr);
    Close(again);
  }
}

}  // namespace
}  // namespace qvo::enginetest
