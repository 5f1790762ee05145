// Record reads served from cached blocks of the data file always show what
// the file holds: after adds, rewrites, deletes, writes of the record layer
// straight to the file, failed writes and a journal rollback; and the blocks
// only use bytes of frames that hold no page yet.
#include <cerrno>

#include "db/fileops.h"
#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

class BlockCacheTest : public EngineTest {
 protected:
  BlockCacheTest() { frames_ = 400; }
  // Every live record read through the engine equals its bytes in the file.
  void ExpectReadsMatchFile(TFileBlock* h) {
    BTFlushFileBlock(h);  // added records may still be held in memory
    const std::string file = testkit::ReadWholeFile(data_);
    const int32_t len = h->keys[0].PageLen;
    std::string buf(size_t(len), '\0');
    for (int32_t r = 1; r <= h->keys[0].NumPages; ++r) {
      BTGetRec(h, r, buf.data());
      ASSERT_TRUE(BTStatus.ok) << r << ": " << BTStatus.code;
      ASSERT_EQ(buf, file.substr(size_t(r) * size_t(len), size_t(len))) << "record " << r;
    }
  }
};

TEST_F(BlockCacheTest, ReadsSeeEveryWrite) {
  TFileBlock* h = Make({{4, false}}, 100);
  for (int i = 1; i <= 300; ++i) Add(h, i);
  ExpectReadsMatchFile(h);  // fills the blocks
  EXPECT_GT(BTBlockCacheBytes(), 0);

  // Rewrites, deletes (the free link overwrites the record's first bytes),
  // a reused slot, and a write of the record layer straight to the file.
  for (int r = 5; r <= 300; r += 7) {
    std::string b = Record(100, 1000 + r);
    BTPutRec(h, r, b.data());
  }
  for (int r : {3, 150, 299}) BTDeleteRec(h, r);
  Add(h, 777);
  const std::string direct(250, 'x');  // spans records 40..42 and a block edge
  BTWriteAt(h->dataFile, 40 * 100 + 50, direct.size(), direct.data());
  ASSERT_TRUE(BTStatus.ok);
  ExpectReadsMatchFile(h);

  // A write that fails half-way leaves the cache with the file's bytes.
  PosixFileOps posix;
  FaultFileOps faults(&posix);
  SetFileOps(&faults);
  faults.FailAt(FaultFileOps::kWrite, 1, 0);  // cut short
  std::string b = Record(100, 4242);
  BTPutRec(h, 200, b.data());
  EXPECT_FALSE(BTStatus.ok);
  SetFileOps(nullptr);
  ExpectReadsMatchFile(h);
  Close(h);
}

TEST_F(BlockCacheTest, ReadsAfterAJournalRollbackSeeTheRestoredFile) {
  TFileBlock* h = Make({{4, false}}, 64, true);
  for (int i = 1; i <= 100; ++i) Add(h, i);
  for (int r : {10, 20, 30}) BTDeleteRec(h, r);
  ExpectReadsMatchFile(h);
  // Taking a slot from the free chain fails after its record was written:
  // the rollback links the slot back on disk.
  PosixFileOps posix;
  FaultFileOps faults(&posix);
  SetFileOps(&faults);
  faults.FailAt(FaultFileOps::kSync, 2, EIO);
  int32_t rec = 0;
  std::string b = Record(64, 999);
  BTAddRec(h, rec, b.data());
  SetFileOps(nullptr);
  ExpectReadsMatchFile(h);
  Close(h);
}

TEST_F(BlockCacheTest, FramesTakeTheirBytesBackFromTheBlocks) {
  TFileBlock* h = Make({{40, false}}, 200);
  for (int i = 1; i <= 2000; ++i) Add(h, i);
  ExpectReadsMatchFile(h);
  const int64_t before = BTBlockCacheBytes();
  EXPECT_GT(before, 0);
  // Enough entries for far more pages than there are frames: every frame
  // gets its memory page, and the blocks give up all their bytes.
  for (int i = 1; i <= 30000; ++i) {
    BTAddKey(h, 1, i, std::string(30, 'k') + std::to_string(100000 + i));
    ASSERT_TRUE(BTStatus.ok) << i << ": " << BTStatus.code;
  }
  EXPECT_EQ(BTBlockCacheBytes(), 0);
  ExpectReadsMatchFile(h);  // read straight from the file now
  Close(h);
}

}  // namespace
}  // namespace qvo::enginetest
