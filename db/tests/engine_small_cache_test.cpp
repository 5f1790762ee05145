// The smallest cache the engine accepts under a key tree of full height.
#include <algorithm>

#include "db/fileops.h"
#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

void PutI32At(std::string& s, size_t off, int32_t v) {
  for (int i = 0; i < 4; ++i) s[off + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 255);
}

struct SmallCacheCase {
  bool journal;
  int frames;
};

// The run is about frames, not durability: the journal's thousands of syncs
// would only make it slow.
class NoSyncFileOps : public PosixFileOps {
 public:
  int Sync(int) override { return 0; }
};

class SmallCacheFullHeight : public EngineTest, public ::testing::WithParamInterface<SmallCacheCase> {
 protected:
  void SetUp() override {
    frames_ = GetParam().frames;
    SetFileOps(&ops_);
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetFileOps(nullptr);
  }
  NoSyncFileOps ops_;
};

// A key whose header gives two items per page reaches its full height after
// a few thousand entries. Every entry is either added or refused as too
// deep; the file-block stays sound and opens again with all that was added.
TEST_P(SmallCacheFullHeight, EveryEntryIsAddedOrRefusedAsTooDeepAndTheFilesStaySound) {
  const SmallCacheCase c = GetParam();
  TFileBlock* h = Make({{4, false}});
  Close(h);
  std::string index = testkit::ReadWholeFile(index_);
  const int32_t pageLen = (4 + 9) * 2 + 6;
  PutI32At(index, 12, pageLen);
  index[26] = 2;
  index[27] = 0;
  testkit::WriteWholeFile(index_, index.substr(0, size_t(pageLen)));
  h = Open(false, c.journal);
  ASSERT_NE(h, nullptr);
  std::vector<std::pair<std::string, int32_t>> want;
  int32_t lastCode = 0;
  for (int32_t v = 1; v <= 100000; ++v) {
    // Ascending and descending halves, so that entries rotate into both
    // neighbours at every level.
    const std::string key = IntKey(v % 2 ? v : -v);
    BTAddKey(h, 1, v, key);
    if (!BTStatus.ok) {
      lastCode = BTStatus.code;
      break;
    }
    want.emplace_back(key, v);
  }
  EXPECT_EQ(lastCode, kCodeTreeTooDeep);
  EXPECT_FALSE(h->damaged);
  EXPECT_EQ(h->keys[1].NumKeys, int32_t(want.size()));
  Close(h);
  h = Open(false, c.journal);
  ASSERT_NE(h, nullptr) << BTStatus.code;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Walk(h, 1), want);
  Close(h);
}

INSTANTIATE_TEST_SUITE_P(Modes, SmallCacheFullHeight,
                         ::testing::Values(SmallCacheCase{false, 8}, SmallCacheCase{true, 8},
                                           SmallCacheCase{false, 9}, SmallCacheCase{true, 9},
                                           SmallCacheCase{false, 10}),
                         [](const auto& info) {
                           return std::string(info.param.journal ? "Journal" : "Plain") +
                                  std::to_string(info.param.frames) + "Frames";
                         });

}  // namespace
}  // namespace qvo::enginetest
