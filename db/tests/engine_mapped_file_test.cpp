// While the operating system's file operations are in use, the index and
// data files are read through shared mappings instead of system calls, and
// index pages written again before the next sync are stored into the
// mapping: the files end up byte for byte as with calls alone, in plain and
// journal mode, and a file cut short behind the engine's back gives the
// calls' codes and bytes, not a crash.
#include <unistd.h>

#include "db/fileops.h"
#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

class MappedFileTest : public EngineTest {
 protected:
  MappedFileTest() { frames_ = 8; }  // pages are written back and read again all the time

  struct Files {
    std::string data, index;
  };

  // Adds N entries in a scattered order to a unique and a duplicate key,
  // flushes, deletes every other one, flushes and closes; the walk gives
  // what is left, in order. (Journal mode syncs every change: fewer.)
  Files Workload(bool journal) {
    const int n = journal ? 200 : 3000;
    TFileBlock* h = Make({{4, false}, {12, true}}, 32, journal);
    for (int i = 0; i < n; ++i) {
      const int32_t v = (i * 7919) % n;
      int32_t rec = Add(h, v);
      BTAddKey(h, 1, rec, IntKey(v));
      BTAddKey(h, 2, rec, "D" + std::to_string(v % 37));
      EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    }
    BTFlushFileBlock(h);
    for (int32_t rec = 1; rec <= n; rec += 2) {
      const std::string k = IntKey((rec - 1) * 7919 % n);
      int32_t found = 0;
      BTFindKey(h, 1, found, k);
      EXPECT_EQ(found, rec);
      BTDeleteKey(h, 1, rec, k);
      EXPECT_TRUE(BTStatus.ok) << rec << ": " << BTStatus.code;
    }
    BTFlushFileBlock(h);
    auto walk = Walk(h, 1);
    EXPECT_EQ(walk.size(), size_t(n / 2));
    for (size_t i = 1; i < walk.size(); ++i) EXPECT_LT(walk[i - 1].first, walk[i].first);
    Close(h);
    EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
    return {testkit::ReadWholeFile(data_), testkit::ReadWholeFile(index_)};
  }

  // Opens the file-block, searches an entry, cuts the index file to its
  // header set and the first page set, then searches every entry and adds
  // more: the failure codes seen, in order.
  std::vector<int32_t> CutFile() {
    TFileBlock* h = Open();
    int32_t rec = 0;
    BTFindKey(h, 1, rec, IntKey(1919));
    EXPECT_EQ(rec, 2);
    EXPECT_EQ(0, truncate(index_.c_str(), 2 * h->setLen));
    std::vector<int32_t> codes;
    for (int v = 2999; v >= 0; v -= 7) {
      BTFindKey(h, 1, rec, IntKey(v));
      codes.push_back(BTStatus.ok ? 0 : BTStatus.code);
    }
    for (int v = 5000; v < 5300; ++v) {
      BTAddKey(h, 1, v, IntKey(v));
      codes.push_back(BTStatus.ok ? 0 : BTStatus.code);
    }
    BTCloseFileBlock(h);
    codes.push_back(BTStatus.ok ? 0 : BTStatus.code);
    BTResetStatus();
    return codes;
  }
};

TEST_F(MappedFileTest, SameBytesAsSystemCalls) {
  for (bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "journal" : "plain");
    const Files mapped = Workload(journal);
    // The same with every read and write a system call (an installed object
    // that passes everything on).
    FaultFileOps calls(&CurrentFileOps());
    SetFileOps(&calls);
    const Files plain = Workload(journal);
    SetFileOps(nullptr);
    EXPECT_GT(calls.Calls(FaultFileOps::kWrite), journal ? 200 : 3000);
    EXPECT_TRUE(mapped.data == plain.data);
    EXPECT_TRUE(mapped.index == plain.index);
  }
}

TEST_F(MappedFileTest, CutFileGivesTheCallsCodesAndBytes) {
  const Files made = Workload(false);

  const std::vector<int32_t> mapped = CutFile();
  const std::string mappedIndex = testkit::ReadWholeFile(index_);

  testkit::WriteWholeFile(data_, made.data);
  testkit::WriteWholeFile(index_, made.index);
  FaultFileOps calls(&CurrentFileOps());
  SetFileOps(&calls);
  const std::vector<int32_t> plain = CutFile();
  SetFileOps(nullptr);

  EXPECT_NE(std::count(plain.begin(), plain.end(), 0), int(plain.size()));  // the cut was felt
  EXPECT_EQ(mapped, plain);
  EXPECT_TRUE(mappedIndex == testkit::ReadWholeFile(index_));
}

}  // namespace
}  // namespace qvo::enginetest
