// The bytes of the engine's files are part of their format: the same
// operations must leave the same files, whatever the engine does to reach
// the disk faster. A fixed mix of adds, rewrites, deletes and flushes runs at
// a cache that writes pages back all the time, a middle one and one that holds
// everything, in plain and journal mode; the files must hash to the values
// they had when this test was written (the bytes behind the used part of a
// page included: they are whatever an earlier write left there).
#include <random>

#include "db/tests/engine_fixture.h"

namespace qvo::enginetest {
namespace {

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

class FileBytesTest : public EngineTest {
 protected:
  struct Keys {
    std::string id, text, group;
  };

  Keys MakeKeys(std::mt19937& rng, int32_t id) {
    // 21 characters, of which the key keeps the first 20.
    char text[22];
    // Drawn one by one: the order of a call's arguments is the compiler's.
    const unsigned tail = unsigned(rng() % 100000);
    const unsigned head = unsigned(rng() % 700);
    std::snprintf(text, sizeof text, "T%05u-%014u", head, tail);
    return {IntKey(id), std::string(text, 20), IntKey(int32_t(rng() % 300))};
  }

  void AddOne(TFileBlock* h, std::mt19937& rng, int32_t id, std::vector<Keys>& keys, std::vector<bool>& alive) {
    int32_t rec = Add(h, id);
    Keys k = MakeKeys(rng, id);
    BTAddKey(h, 1, rec, k.id);
    BTAddKey(h, 2, rec, k.text);
    BTAddKey(h, 3, rec, k.group);
    ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
    if (size_t(rec) >= keys.size()) {
      keys.resize(size_t(rec) + 1);
      alive.resize(size_t(rec) + 1);
    }
    keys[size_t(rec)] = k;
    alive[size_t(rec)] = true;
  }

  // Adds N records, rewrites N/3 of them (a new text key) with a flush every
  // 100, deletes N/5, adds N/7 more into the freed slots, and closes.
  void Workload(int n, bool journal) {
    std::mt19937 rng(1214);
    TFileBlock* h = Make({{4, false}, {20, true}, {4, true}}, 64, journal);
    ASSERT_NE(h, nullptr);
    std::vector<Keys> keys(1);
    std::vector<bool> alive(1);
    int32_t nextId = 0;
    for (int i = 0; i < n; ++i) AddOne(h, rng, nextId++, keys, alive);
    BTFlushFileBlock(h);
    for (int i = 0; i < n / 3; ++i) {
      const int32_t rec = 1 + int32_t(rng() % uint32_t(n));
      Keys& k = keys[size_t(rec)];
      BTDeleteKey(h, 2, rec, k.text);
      k.text = MakeKeys(rng, 0).text;
      std::string r = Record(64, int32_t(rng()));
      BTPutRec(h, rec, r.data());
      BTAddKey(h, 2, rec, k.text);
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      if (i % 100 == 99) BTFlushFileBlock(h);
    }
    BTFlushFileBlock(h);
    for (int i = 0; i < n / 5; ++i) {
      const int32_t rec = 1 + int32_t(rng() % uint32_t(n));
      if (!alive[size_t(rec)]) continue;
      const Keys& k = keys[size_t(rec)];
      BTDeleteKey(h, 1, rec, k.id);
      BTDeleteKey(h, 2, rec, k.text);
      BTDeleteKey(h, 3, rec, k.group);
      BTDeleteRec(h, rec);
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      alive[size_t(rec)] = false;
    }
    BTFlushFileBlock(h);
    for (int i = 0; i < n / 7; ++i) AddOne(h, rng, nextId++, keys, alive);
    Close(h);
  }
};

TEST_F(FileBytesTest, SameOperationsLeaveTheSameBytes) {
  struct Case {
    int frames;
    bool journal;
    int records;
    uint64_t data, index;
  } cases[] = {
      // Eight asked are nine frames: one beyond the tree height.
      {8, false, 3000, 0xab68c28cd1ae3482ull, 0x1e1da569fa4babfcull},
      {50, false, 3000, 0xab68c28cd1ae3482ull, 0xf74912ab906476beull},
      {2000, false, 3000, 0xab68c28cd1ae3482ull, 0x950cd299d1808ebeull},
      {8, true, 300, 0x65602e6f617902e6ull, 0x1c14b616a5687acaull},
      {2000, true, 300, 0x65602e6f617902e6ull, 0x1c14b616a5687acaull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.frames) + (c.journal ? ", journal" : ""));
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, c.frames), 0);
    BTSetFlushOnMark(true);
    Workload(c.records, c.journal);
    EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
    EXPECT_EQ(Fnv1a(testkit::ReadWholeFile(data_)), c.data);
    EXPECT_EQ(Fnv1a(testkit::ReadWholeFile(index_)), c.index);
  }
}

}  // namespace
}  // namespace qvo::enginetest
