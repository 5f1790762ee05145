// Key changes that fail half way under the smallest cache.
#include <algorithm>
#include <cerrno>
#include <set>

#include "db/fileops.h"
#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

// The runs are about faults, not durability: syncs would only make them slow.
class NoSyncFileOps : public PosixFileOps {
 public:
  int Sync(int) override { return 0; }
};

struct FailedChangeCase {
  const char* name;
  bool add;
  FaultFileOps::Kind kind;
};

class FailedKeyChange : public EngineTest, public ::testing::WithParamInterface<FailedChangeCase> {
 protected:
  void SetUp() override {
    frames_ = 8;  // the cache keeps its fewest frames: changes read and write pages
    SetFileOps(&quiet_);
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetFileOps(nullptr);
  }
  NoSyncFileOps quiet_;
};

constexpr int kEntries = 8000;

// Entries in groups of neighbours, so that adds split full leaves and
// deletes empty half-full ones into their neighbours, spread over the tree.
std::vector<int32_t> Changed(bool add) {
  std::vector<int32_t> v;
  for (int g = 0; g < 6; ++g)
    for (int i = 0; i < 12; ++i) v.push_back(add ? g * 3999 + 3 * i + 1 : g * 3999 + 3 * i + 3);
  return v;
}

// Every add or delete fails once at each read or write it makes in turn:
// the failed change leaves its key as it was (its entry wholly in or wholly
// out, the count agreeing), the others go through, and the files pass the
// checker with their update mark cleared.
TEST_P(FailedKeyChange, LeavesTheTreeAsItWasAndTheFilesSound) {
  const FailedChangeCase c = GetParam();
  TFileBlock* h = Make({{4, false}});
  for (int i = 1; i <= kEntries; ++i) BTAddKey(h, 1, i, IntKey(3 * i));
  ASSERT_TRUE(BTStatus.ok);
  Close(h);
  const std::string data = testkit::ReadWholeFile(data_), index = testkit::ReadWholeFile(index_);
  std::set<std::pair<std::string, int32_t>> before;
  for (int i = 1; i <= kEntries; ++i) before.emplace(IntKey(3 * i), i);

  int failures = 0;
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 2000) << "the fault keeps triggering";
    SCOPED_TRACE("call " + std::to_string(n));
    testkit::WriteWholeFile(data_, data);
    testkit::WriteWholeFile(index_, index);
    h = Open();
    ASSERT_NE(h, nullptr);
    FaultFileOps faults(&quiet_);
    SetFileOps(&faults);
    faults.FailAt(c.kind, n, ENOSPC);
    std::set<std::pair<std::string, int32_t>> want = before;
    int failed = 0;
    for (int32_t v : Changed(c.add)) {
      const int32_t rec = c.add ? 5000 + v : v / 3;
      if (c.add)
        BTAddKey(h, 1, rec, IntKey(v));
      else
        BTDeleteKey(h, 1, rec, IntKey(v));
      if (!BTStatus.ok) {
        ++failed;
        continue;
      }
      if (c.add)
        want.emplace(IntKey(v), rec);
      else
        want.erase({IntKey(v), rec});
    }
    const bool triggered = faults.Triggered();
    faults.ClearFaults();
    SetFileOps(&quiet_);
    EXPECT_LE(failed, 1);
    EXPECT_FALSE(h->damaged);
    EXPECT_EQ(h->keys[1].NumKeys, int32_t(want.size()));
    using Entries = std::set<std::pair<std::string, int32_t>>;
    const auto walked = Walk(h, 1);
    EXPECT_EQ(Entries(walked.begin(), walked.end()), want);
    EXPECT_EQ(walked.size(), want.size());
    Close(h);
    EXPECT_EQ(testkit::ReadWholeFile(data_)[20], 0);
    if (failed > 0) ++failures;
    // The independent checker on every tenth run and the last one.
    if (n % 10 == 0 || !triggered) {
      const std::string check = CheckFiles(data_, index_);
      ASSERT_NE(check.find("OK"), std::string::npos) << check;
    }
    if (!triggered) break;
  }
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Postings, FailedKeyChange,
                         ::testing::Values(FailedChangeCase{"AddAtRead", true, FaultFileOps::kRead},
                                           FailedChangeCase{"AddAtWrite", true, FaultFileOps::kWrite},
                                           FailedChangeCase{"DeleteAtRead", false, FaultFileOps::kRead},
                                           FailedChangeCase{"DeleteAtWrite", false, FaultFileOps::kWrite}),
                         [](const ::testing::TestParamInfo<FailedChangeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qvo::enginetest
