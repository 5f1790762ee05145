// Records added at the end of the data file are held in memory and written
// together: reads, rewrites, deletes and reuse see them as if written, the
// flush puts them on disk, and a failed write of them is reported by the
// flush with the code the add would have given, nothing counted as saved.
#include <cerrno>
#include <map>

#include "db/fileops.h"
#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

class HeldRecordsTest : public EngineTest {
 protected:
  static constexpr int kLen = 100;
  // Every record read through the engine equals the model.
  void ExpectRecords(TFileBlock* h, const std::map<int32_t, std::string>& model) {
    std::string buf(kLen, '\0');
    for (const auto& [rec, bytes] : model) {
      BTGetRec(h, rec, buf.data());
      ASSERT_TRUE(BTStatus.ok) << rec << ": " << BTStatus.code;
      ASSERT_EQ(buf, bytes) << "record " << rec;
    }
  }
};

TEST_F(HeldRecordsTest, HeldRecordsAreSeenAsWrittenAndReachTheFileAtTheFlush) {
  TFileBlock* h = Make({{4, false}}, kLen);
  std::map<int32_t, std::string> model;
  // More records than the pool holds at once: runs go out as it fills.
  for (int i = 1; i <= 300; ++i) {
    const int32_t rec = Add(h, i);
    ASSERT_EQ(rec, i);
    model[rec] = Record(kLen, i);
    BTAddKey(h, 1, rec, IntKey(i));
  }
  EXPECT_GT(BTHeldBytes(), 0);
  // Rewrites and a delete of the newest records, then the freed slot reused:
  // the free link is read back from the held bytes.
  for (int32_t r : {299, 300}) {
    model[r] = Record(kLen, 5000 + r);
    BTPutRec(h, r, model[r].data());
  }
  BTDeleteRec(h, 298);
  ASSERT_TRUE(BTStatus.ok);
  model.erase(298);
  EXPECT_EQ(Add(h, 777), 298);
  model[298] = Record(kLen, 777);
  ExpectRecords(h, model);
  int32_t rec = 0;
  BTFindKey(h, 1, rec, IntKey(297));
  EXPECT_EQ(rec, 297);

  // A read that spans written and held records sees both.
  std::string span(size_t(kLen) * 20, '\0');
  BTReadAt(h->dataFile, int64_t(kLen) * 281, span.size(), span.data());
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  for (int32_t r = 281; r <= 300; ++r)
    EXPECT_EQ(span.substr(size_t(r - 281) * kLen, kLen), model[r]) << r;

  Add(h, 301);
  model[301] = Record(kLen, 301);
  BTFlushFileBlock(h);
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  EXPECT_EQ(BTHeldBytes(), 0);
  const std::string file = testkit::ReadWholeFile(data_);
  ASSERT_EQ(file.size(), size_t(kLen) * 302);
  for (const auto& [r, bytes] : model) EXPECT_EQ(file.substr(size_t(r) * kLen, kLen), bytes) << r;
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

TEST_F(HeldRecordsTest, FailedWriteOfHeldRecordsFailsTheFlush) {
  struct Case {
    const char* what;
    int err;  // 0: the write is cut short
    bool sticky;
    int32_t code;
  } cases[] = {
      {"disk full, for good", ENOSPC, true, 10140},
      {"cut short, for good", 0, true, 10075},
      {"disk full, once", ENOSPC, false, 10140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFileBlock* h = Make({{4, false}}, kLen);
    for (int i = 1; i <= 5; ++i) BTAddKey(h, 1, Add(h, i), IntKey(i));
    BTFlushFileBlock(h);
    ASSERT_TRUE(BTStatus.ok);
    for (int i = 6; i <= 20; ++i) BTAddKey(h, 1, Add(h, i), IntKey(i));
    ASSERT_GT(BTHeldBytes(), 0);

    PosixFileOps posix;
    FaultFileOps faults(&posix);
    SetFileOps(&faults);
    faults.FailAt(FaultFileOps::kWrite, 1, c.err, c.sticky);
    BTFlushFileBlock(h);
    EXPECT_EQ(BTStatus.code, c.code);
    EXPECT_FALSE(BTStatus.ok);
    // The records stay held and readable; the next flush tries again.
    std::string buf(kLen, '\0');
    BTGetRec(h, 20, buf.data());
    EXPECT_EQ(buf, Record(kLen, 20));
    BTFlushFileBlock(h);
    if (c.sticky) {
      EXPECT_EQ(BTStatus.code, c.code);
      SetFileOps(nullptr);
      BTAbandonFileBlock(h);
      // Nothing was reported as saved: the mark asks for a rebuild.
      TFileBlock* again = nullptr;
      BTOpenFileBlock(again, names_, false, false, false, false);
      EXPECT_EQ(BTStatus.code, 10010);
      EXPECT_EQ(again, nullptr);
      if (c.err != 0) EXPECT_EQ(testkit::ReadWholeFile(data_).size(), size_t(kLen) * 6);
    } else {
      EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
      SetFileOps(nullptr);
      Close(h);
      h = Open();
      EXPECT_EQ(BTLiveRecCount(h), 20);
      BTGetRec(h, 20, buf.data());
      EXPECT_EQ(buf, Record(kLen, 20));
      Close(h);
      EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qvo::enginetest
