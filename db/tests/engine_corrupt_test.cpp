// Damaged files give the engine's codes, never a crash or a hang: headers,
// pages, free chains and random byte damage.
#include <random>

#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

void PutAt(std::string& s, size_t off, int32_t v) {
  for (int i = 0; i < 4; ++i) s[off + size_t(i)] = char((uint32_t(v) >> (8 * i)) & 255);
}

class CorruptTest : public EngineTest {
 protected:
  static constexpr int kEntries = 300;
  // 300 entries in each key (a root over leaves), 20 records, 3 of them free.
  void Build() {
    TFileBlock* h = Make({{4, false}, {8, true}});
    for (int i = 1; i <= 20; ++i) Add(h, i);
    for (int i : {4, 9, 15}) BTDeleteRec(h, i);
    for (int i = 1; i <= kEntries; ++i) {
      BTAddKey(h, 1, i, IntKey(i));
      BTAddKey(h, 2, i, "K" + std::to_string(i % 7));
    }
    root_ = h->keys[1].RootPage;
    setLen_ = h->setLen;
    Close(h);
    data0_ = testkit::ReadWholeFile(data_);
    index0_ = testkit::ReadWholeFile(index_);
  }
  // Opens, walks both keys, adds and deletes a few entries and records,
  // closes; returns the first failure code (0 when everything worked).
  int32_t Exercise() {
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, names_, false, false, false, false);
    if (!BTStatus.ok) return BTStatus.code;
    int32_t first = 0;
    auto note = [&] {
      if (!BTStatus.ok && !first && BTStatus.code != 10250 && BTStatus.code != 10230 && BTStatus.code != 10220)
        first = BTStatus.code;
    };
    for (int k = 1; k <= 2; ++k) {
      h->keys[size_t(k)].depth = 0;
      h->keys[size_t(k)].positionValid = true;
      int32_t rec = 0;
      std::string s;
      // The walk ends by itself, at the end of the key or with an error,
      // within one step more than the key's entries: a walk still going
      // has looped through damaged pages.
      int steps = 0;
      while (steps <= kEntries) {
        ++steps;
        BTNextKey(h, k, rec, s);
        if (!BTStatus.ok) break;
      }
      if (BTStatus.ok) ADD_FAILURE() << "the walk of key " << k << " still goes after " << steps << " steps";
      note();
      BTPrevKey(h, k, rec, s);
      note();
    }
    for (int i = 0; i < 100; ++i) {
      BTAddKey(h, 1, 1000 + i, IntKey(1000 + i));
      note();
      BTDeleteKey(h, 2, i, "K" + std::to_string(i % 7));
      note();
    }
    int32_t rec = 0;
    std::string r = Record(32, 5);
    for (int i = 0; i < 5; ++i) {
      BTAddRec(h, rec, r.data());
      note();
    }
    BTCloseFileBlock(h);
    note();
    if (h) BTAbandonFileBlock(h);
    return first;
  }
  int32_t root_ = 0, setLen_ = 0;
  std::string data0_, index0_;
};

TEST_F(CorruptTest, DamagedHeadersAndPagesGiveCodes) {
  Build();
  ASSERT_EQ(Exercise(), 0);
  struct Case {
    const char* name;
    bool index;
    size_t off;
    int32_t value;
    int width;
    int32_t code;
  };
  size_t rootOff = size_t(root_) * size_t(setLen_);
  Case cases[] = {
      {"key count 21", false, 16, 21, 4, 10060},
      {"record length 10", false, 12, 10, 4, 10020},
      {"free head beyond NumRec", false, 0, 500, 4, 10170},
      {"free count without a chain", false, 4, 7, 4, 10170},
      {"update mark", false, 20, 1, 1, 10010},
      {"items per page 63", true, 26, 63, 2, 10122},
      {"page length off", true, 12, 813, 4, 10120},
      {"key length 41", true, 12, 62 * 50 + 6, 4, 10121},
      {"root beyond the pages", true, 16, 99, 4, 10170},
      {"page count 200", true, rootOff, 200, 2, 10170},
      {"child beyond the pages", true, rootOff + 2, 77, 4, 10170},
      {"child cycle to the root", true, rootOff + 2, 0, 4, 10170},  // value set below
      {"key longer than the key", true, rootOff + 6 + 8, 9, 1, 10170},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = data0_, x = index0_;
    std::string& t = c.index ? x : d;
    if (std::string(c.name) == "child cycle to the root") c.value = root_;
    if (c.width == 4) PutAt(t, c.off, c.value);
    if (c.width == 2) {
      t[c.off] = char(c.value & 255);
      t[c.off + 1] = char(c.value >> 8);
    }
    if (c.width == 1) t[c.off] = char(c.value);
    testkit::WriteWholeFile(data_, d);
    testkit::WriteWholeFile(index_, x);
    EXPECT_EQ(Exercise(), c.code);
  }
}

TEST_F(CorruptTest, BrokenFreeChainsGive10170) {
  Build();
  // Record 15 heads the chain (deleted last); make its link point at itself.
  std::string d = data0_;
  PutAt(d, 15 * 32, 15);
  testkit::WriteWholeFile(data_, d);
  EXPECT_EQ(Exercise(), 10170);
  // A link of 0 is never a record (the index as built again: the first run
  // added its keys).
  PutAt(d, 15 * 32, 0);
  testkit::WriteWholeFile(data_, d);
  testkit::WriteWholeFile(index_, index0_);
  EXPECT_EQ(Exercise(), 10170);
}

TEST_F(CorruptTest, PositionsPastTwoGigabytesGive10140) {
  Build();
  std::string d = data0_;
  PutAt(d, 0, -1);
  PutAt(d, 4, 0);
  PutAt(d, 8, 0x7FFFFFF0 / 32);  // NumRec: the next record lies past 2 GiB
  testkit::WriteWholeFile(data_, d);
  TFileBlock* h = Open();
  ASSERT_NE(h, nullptr);
  int32_t rec = 0;
  std::string r = Record(32, 1);
  BTAddRec(h, rec, r.data());
  EXPECT_EQ(BTStatus.code, 10140);
  BTPutRec(h, 0x7FFFFFF0, r.data());
  EXPECT_EQ(BTStatus.code, 10140);
  BTGetRec(h, 0x7FFFFFF0, r.data());
  EXPECT_EQ(BTStatus.code, 10140);
  BTAbandonFileBlock(h);
}

// Random damage anywhere in the three files: codes or success, never a crash
// (the sanitizers watch) and never a hang.
TEST_F(CorruptTest, RandomDamageNeverCrashes) {
  Build();
  std::mt19937 rng(7);
  std::string journal = dir_ / "test.dia";
  for (int round = 0; round < 150; ++round) {
    std::string d = data0_, x = index0_;
    int hits = 1 + int(rng() % 6);
    for (int i = 0; i < hits; ++i) {
      std::string& t = rng() % 4 == 0 ? d : x;
      t[rng() % t.size()] = char(rng());
    }
    testkit::WriteWholeFile(data_, d);
    testkit::WriteWholeFile(index_, x);
    if (round % 3 == 0) {
      // A journal of random images.
      std::string j(1, '\0');
      int n = int(rng() % 4);
      for (int i = 0; i < n; ++i) {
        std::string img(size_t(6 + 13 + 8), '\0');
        img[0] = char(1 + rng() % 3);
        img[2] = char(rng() % 3);
        for (size_t b = 4; b < img.size(); ++b) img[b] = char(rng());
        j += img;
      }
      testkit::WriteWholeFile(journal, j);
    }
    int32_t code = Exercise();
    EXPECT_TRUE(code == 0 || (code >= 9900 && code <= 10480)) << code;
    std::remove(journal.c_str());
  }
}

}  // namespace
}  // namespace qvo::enginetest
