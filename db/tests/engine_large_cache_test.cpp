// A cache large enough to keep a whole index of some thousand pages: its
// memory comes in large pieces, and the entries, the walk and the files stay
// what they would be with a small cache.
#include <algorithm>
#include <random>

#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

class LargeCacheTest : public EngineTest {
 protected:
  LargeCacheTest() { frames_ = 2500; }
};

TEST_F(LargeCacheTest, ThousandsOfCachedPagesKeepEveryEntry) {
  TFileBlock* h = Make({{40, false}});
  std::vector<int> order(60000);
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::mt19937 rng(37);
  std::shuffle(order.begin(), order.end(), rng);
  auto key = [](int i) {
    std::string k = std::to_string(1000000 + i);
    return k + std::string(40 - k.size(), 'x');
  };
  for (int i : order) {
    BTAddKey(h, 1, i + 1, key(i));
    ASSERT_TRUE(BTStatus.ok) << i << ": " << BTStatus.code;
  }
  // More pages than the first, small pieces of memory hold.
  ASSERT_GT(h->keys[1].NumPages, 1000);
  const auto walk = Walk(h, 1);
  ASSERT_EQ(walk.size(), order.size());
  for (size_t i = 0; i < walk.size(); ++i) {
    ASSERT_EQ(walk[i].first, key(int(i))) << i;
    ASSERT_EQ(walk[i].second, int32_t(i) + 1) << i;
  }
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

}  // namespace
}  // namespace qvo::enginetest
