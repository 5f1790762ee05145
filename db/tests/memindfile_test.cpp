/*
 * Tests an in-memory file whose records lie in blocks and are reached through up to ten key
 * indexes numbered from 1. Add takes one key per index and answers 0, the number of the index that
 * refuses a duplicate, or 100 plus the number of the index whose key is too long. Deleting through
 * one index leaves the record's keys in the others, and later searches and adds there must not be
 * misled by them. The first tests check single rules with hand-made records; the last two run
 * random operations beside a std::multimap model and compare results as they go.
 */
#include "db/memindfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/cp1250.h"

namespace qvo {
namespace {

std::string Rec(const uint8_t* d, int32_t len) { return std::string(reinterpret_cast<const char*>(d), size_t(len)); }

template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const EMemIndFileError& e) {
    return e.what();
  }
  return "";
}

// Every record of an index in its order as (key, data).
std::vector<std::pair<std::string, std::string>> Walk(TMemIndFile& f, int index) {
  std::vector<std::pair<std::string, std::string>> out;
  const uint8_t* kp;
  uint8_t* d;
  int32_t len;
  for (bool ok = f.First(index, kp, d, len); ok; ok = f.Next(index, kp, d, len))
    out.emplace_back(std::string(MemKeyText(kp)), Rec(d, len));
  return out;
}

TEST(MemIndFile, FixedRecordsFillBlocksAndStayInKeyOrder) {
  TMemIndFile f({false}, 260);
  std::vector<std::string> keys;
  for (int i = 0; i < 252; ++i) {
    char k[16];
    // 7919 and 1000 have no common factor, so the 252 keys are distinct yet arrive out of order.
    std::snprintf(k, sizeof k, "K%05d", (i * 7919) % 1000);
    std::string data = "rec" + std::to_string(i);
    ASSERT_EQ(f.Add({k}, data.data(), int32_t(data.size())), 0);
    keys.push_back(k);
  }
  ASSERT_EQ(f.Records().Count(), 2);
  // Each record takes 260 bytes and one byte before them: 251 * 261 = 65511. One more would make
  // 65772, too much for a block, so the 252nd goes into block 2.
  EXPECT_EQ(f.Records().Block(1).Used, 65511);
  EXPECT_EQ(f.Records().Block(2).Used, 261);
  // The 252nd record starts block 2 at offset 0, short data followed by zeros.
  uint8_t* d;
  int32_t len;
  ASSERT_TRUE(f.FindKey(1, keys[251], d, len));
  EXPECT_EQ(len, 260);
  EXPECT_EQ(d, f.Records().Block(2).Data.get() + 1);
  EXPECT_EQ(Rec(d, 6), "rec251");
  EXPECT_EQ(d[6], 0);
  EXPECT_EQ(d[259], 0);

  auto walk = Walk(f, 1);
  ASSERT_EQ(walk.size(), 252u);
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < walk.size(); ++i) EXPECT_EQ(walk[i].first, keys[i]);

  // A second ordering built over every record.
  f.AddIndex(true, [](const uint8_t* data, int32_t, std::string& key, bool&) {
    // The key is the whole text up to its zero, such as "rec7"; the zeros that pad short data are
    // what ends it.
    key = std::string(reinterpret_cast<const char*>(data), 3 + std::strlen(reinterpret_cast<const char*>(data) + 3));
  });
  ASSERT_EQ(f.IndexCount(), 2);
  EXPECT_EQ(Walk(f, 2).size(), 252u);
}

TEST(MemIndFile, VariableRecordCarriesItsLength) {
  TMemIndFile f({false}, -1);
  const char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(f.Add({"A"}, data, 10), 0);
  // One lead byte, two bytes of length with the low one first, then the ten data bytes: 1 + 2 + 10
  // = 13.
  ASSERT_EQ(f.Records().Block(1).Used, 13);
  const uint8_t* b = f.Records().Block(1).Data.get();
  EXPECT_EQ(b[0], 0xAA);
  EXPECT_EQ(b[1], 10);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(std::memcmp(b + 3, data, 10), 0);
  uint8_t* d;
  int32_t len;
  ASSERT_TRUE(f.FindKey(1, "A", d, len));
  EXPECT_EQ(len, 10);
  EXPECT_EQ(d, b + 3);
}

TEST(MemIndFile, IndexCountLimits) {
  const std::string tooMany = Cz("příliš mnoho indexů");
  EXPECT_EQ(ErrorOf([] { TMemIndFile f(std::vector<bool>(10, false), 4); }), "");
  EXPECT_EQ(ErrorOf([] { TMemIndFile f(std::vector<bool>(11, false), 4); }), tooMany);
  TMemIndFile f(std::vector<bool>(10, true), 4);
  auto proc = [](const uint8_t*, int32_t, std::string& key, bool&) { key = "x"; };
  EXPECT_EQ(ErrorOf([&] { f.AddIndex(true, proc); }), tooMany);
  f.DropIndex(3);
  EXPECT_EQ(f.IndexCount(), 9);
  f.AddIndex(true, proc);
  EXPECT_EQ(f.IndexCount(), 10);
  uint8_t* d;
  int32_t len;
  EXPECT_EQ(ErrorOf([&] { f.FindKey(11, "x", d, len); }), Cz("číslo indexu mimo meze"));
  EXPECT_EQ(ErrorOf([&] { f.FindKey(0, "x", d, len); }), Cz("číslo indexu mimo meze"));
  EXPECT_EQ(ErrorOf([&] { f.Add({"a"}, "d", 1); }), Cz("špatný počet klíčů"));
}

TEST(MemIndFile, RefusedKeysStoreNothing) {
  TMemIndFile f({false, true}, 8);
  // 250 bytes is the longest key. 251 in index 1 gives 101 and in index 2 gives 102, and no block
  // is made because nothing is stored.
  EXPECT_EQ(f.Add({std::string(251, 'a'), "b"}, "x", 1), 101);
  EXPECT_EQ(f.Add({"a", std::string(251, 'b')}, "x", 1), 102);
  EXPECT_EQ(f.Records().Count(), 0);
  EXPECT_EQ(f.Add({std::string(250, 'a'), "b"}, "x", 1), 0);
  EXPECT_EQ(f.Add({std::string(250, 'a'), "c"}, "y", 1), 1);
  EXPECT_EQ(f.Add({"z", "b"}, "y", 1), 0);  // duplicates allowed in index 2
  EXPECT_EQ(f.Records().Block(1).Used, 18);
  EXPECT_EQ(Walk(f, 2).size(), 2u);
}

TEST(MemIndFile, FullPageSplitsIntoHalves) {
  TMemIndFile f({false}, 4);
  for (int i = 0; i < 1025; ++i) {
    char k[8];
    // Leading zeros make byte order equal to number order, so each key goes to the end of the last
    // page.
    std::snprintf(k, sizeof k, "%05d", i);
    ASSERT_EQ(f.Add({k}, &i, 4), 0);
  }
  TMemIndFileIndex& ix = f.Index(1);
  ASSERT_EQ(ix.PageCount, 2);
  // A page holds 1024 keys. The 1025th splits it into 512 and 512 and, being the highest, joins
  // the right half, which makes 513.
  EXPECT_EQ(ix.PageKeyCount(1), 512);
  EXPECT_EQ(ix.PageKeyCount(2), 513);
  auto walk = Walk(f, 1);
  ASSERT_EQ(walk.size(), 1025u);
  for (int i = 0; i < 1025; ++i) {
    int v;
    std::memcpy(&v, walk[size_t(i)].second.data(), 4);
    EXPECT_EQ(v, i);
  }
}

TEST(MemIndFile, DeletedRecordLeavesStaleKeysThatNavigationPurges) {
  TMemIndFile f({false, false}, 4);
  ASSERT_EQ(f.Add({"A", "X"}, "1234", 4), 0);
  const uint8_t* kp;
  uint8_t* d;
  int32_t len;
  ASSERT_TRUE(f.First(1, kp, d, len));
  // The key in index 1, through which the record is deleted, goes at once. The false result means
  // that no record follows.
  EXPECT_FALSE(f.DeleteAndNext(1, kp, d, len));
  EXPECT_FALSE(f.First(1, kp, d, len));
  EXPECT_TRUE(f.Index(1).IsEmpty());
  EXPECT_FALSE(f.Index(2).IsEmpty());  // the stale key of index 2
  // The search meets the key of a deleted record, removes it and reports nothing found.
  EXPECT_FALSE(f.FindKey(2, "X", d, len));
  EXPECT_TRUE(f.Index(2).IsEmpty());
}

TEST(MemIndFile, KeyOfDeletedRecordDoesNotBlockReAdding) {
  TMemIndFile f({false, false}, 4);
  ASSERT_EQ(f.Add({"A", "X"}, "1111", 4), 0);
  ASSERT_EQ(f.Add({"B", "Y"}, "2222", 4), 0);
  const uint8_t* kp;
  uint8_t* d;
  int32_t len;
  // Delete record 1 through index 2: index 1 still holds "A" for it.
  ASSERT_TRUE(f.First(2, kp, d, len));
  ASSERT_EQ(Rec(d, len), "1111");
  ASSERT_TRUE(f.DeleteAndNext(2, kp, d, len));
  EXPECT_EQ(Rec(d, len), "2222");
  // The "A" left in index 1 belongs to a deleted record, so it must not count as a duplicate
  // although index 1 allows none.
  EXPECT_EQ(f.Add({"A", "Z"}, "3333", 4), 0);
  EXPECT_EQ(f.Add({"B", "W"}, "4444", 4), 1);  // a live holder still refuses
  ASSERT_TRUE(f.FindKey(1, "A", d, len));
  EXPECT_EQ(Rec(d, len), "3333");
  EXPECT_EQ(Walk(f, 1).size(), 2u);
}

TEST(MemIndFile, SearchKeyFindsFirstNotBelow) {
  TMemIndFile f({false}, 1);
  ASSERT_EQ(f.Add({"B"}, "b", 1), 0);
  ASSERT_EQ(f.Add({"D"}, "d", 1), 0);
  const uint8_t* kp;
  uint8_t* d;
  int32_t len;
  EXPECT_FALSE(f.SearchKey(1, "E", kp, d, len));
  // "C" is absent, so the search stops at the next key above it; an empty key gives the first one,
  // and "E", above the last, gave nothing.
  ASSERT_TRUE(f.SearchKey(1, "C", kp, d, len));
  EXPECT_EQ(MemKeyText(kp), "D");
  EXPECT_EQ(Rec(d, len), "d");
  ASSERT_TRUE(f.SearchKey(1, "", kp, d, len));
  EXPECT_EQ(MemKeyText(kp), "B");
  ASSERT_TRUE(f.SearchKey(1, "B", kp, d, len));
  EXPECT_EQ(MemKeyText(kp), "B");
  // Bytes compare unsigned: 0xE8 sorts above every ASCII letter.
  ASSERT_EQ(f.Add({"\xE8"}, "c", 1), 0);
  EXPECT_EQ(Walk(f, 1).back().first, "\xE8");
}

TEST(MemIndFile, AddIndexAbandonedKeepsFormerIndexes) {
  TMemIndFile f({false}, 1);
  ASSERT_EQ(f.Add({"A"}, "a", 1), 0);
  ASSERT_EQ(f.Add({"B"}, "a", 1), 0);
  // Equal keys where duplicates are not allowed abandon the building.
  f.AddIndex(false, [](const uint8_t* d, int32_t, std::string& key, bool&) { key = std::string(1, char(d[0])); });
  EXPECT_EQ(f.IndexCount(), 1);
  f.AddIndex(false, [](const uint8_t*, int32_t, std::string&, bool& stop) { stop = true; });
  EXPECT_EQ(f.IndexCount(), 1);
  // An exception from the key function reaches the caller, and the unfinished index must not
  // remain.
  EXPECT_THROW(f.AddIndex(true, [](const uint8_t*, int32_t, std::string&, bool&) { throw EMemIndFileError("x"); }),
               EMemIndFileError);
  EXPECT_EQ(f.IndexCount(), 1);
}

TEST(MemIndFile, OversizedRecordsAreRefused) {
  TMemIndFile f({false}, -1);
  const uint8_t* kp;
  uint8_t* d;
  int32_t len;
  EXPECT_FALSE(f.DeleteAndNext(1, kp, d, len));  // empty index
  ASSERT_EQ(f.Add({"A"}, "a", 1), 0);
  // A block takes 65520 bytes and a variable record puts 3 in front of its data, so 65517 is the
  // longest that fits and 65518 is refused.
  std::string big(65518, 'x');
  EXPECT_NE(ErrorOf([&] { f.Add({"B"}, big.data(), int32_t(big.size())); }), "");
  big.resize(65517);
  EXPECT_EQ(f.Add({"B"}, big.data(), int32_t(big.size())), 0);
  ASSERT_TRUE(f.FindKey(1, "B", d, len));
  EXPECT_EQ(len, 65517);
}

// Random adds, deletes, finds and index rebuilds against std::multimap.
struct Model {
  // One multimap per index. Equal keys keep the order in which they were inserted, and the tested
  // file has to give its duplicates in that same order.
  std::vector<std::multimap<std::string, int>> idx;
  std::map<int, std::vector<std::string>> live;  // record id -> its keys
  void Erase(int id) {
    auto keys = live.at(id);
    for (size_t i = 0; i < idx.size(); ++i) {
      // Other records may share the key, so the entry is picked by id among the equal ones;
      // erasing by key would drop them too.
      auto r = idx[i].equal_range(keys[i]);
      for (auto it = r.first; it != r.second; ++it)
        if (it->second == id) {
          idx[i].erase(it);
          break;
        }
    }
    live.erase(id);
  }
};

// Copies the id out because record data follow a prefix of 1 or 3 bytes and need not be aligned
// for an int.
int IdOf(const uint8_t* d) {
  int v;
  std::memcpy(&v, d, 4);
  return v;
}

void RandomRun(int32_t recordLength, unsigned seed) {
  std::mt19937 rng(seed);
  const std::vector<bool> dups{false, true, true};
  TMemIndFile f(dups, recordLength);
  Model m;
  m.idx.resize(3);
  auto uniqueKey = [&] { return "U" + std::to_string(rng() % 6000); };
  // Keys of 0 to 2 characters from four letters make 21 values, the empty key among them, so
  // duplicates are plentiful. 0xE8 would sort wrongly if bytes were compared as signed.
  auto dupKey = [&] {
    static const char alpha[] = {'a', 'b', '\xE8', '\x01'};
    std::string k;
    int n = int(rng() % 3);
    for (int i = 0; i < n; ++i) k += alpha[rng() % 4];
    return k;
  };
  auto checkWalk = [&](int j) {
    std::vector<std::pair<std::string, int>> want(m.idx[size_t(j - 1)].begin(), m.idx[size_t(j - 1)].end());
    std::vector<std::pair<std::string, int>> got;
    const uint8_t* kp;
    uint8_t* d;
    int32_t len;
    for (bool ok = f.First(j, kp, d, len); ok; ok = f.Next(j, kp, d, len))
      got.emplace_back(std::string(MemKeyText(kp)), IdOf(d));
    ASSERT_EQ(got, want) << "index " << j;
  };
  int nextId = 0;
  for (int step = 0; step < 12000; ++step) {
    // Out of 100 steps about 60 add, 25 search and delete, 12 look a key up, 2 walk an index and 1
    // rebuilds index 3.
    const unsigned op = rng() % 100;
    if (op < 60) {
      std::vector<std::string> keys{uniqueKey(), dupKey(), std::to_string(rng() % 50)};
      if (rng() % 200 == 0) keys[1] = std::string(251, 'L');
      int expect = 0;
      bool taken = false;
      for (auto& [id, k] : m.live) taken = taken || k[0] == keys[0];
      // A duplicate in index 1 is reported before a key too long for index 2, so it decides the
      // expected code when both occur.
      if (taken) expect = 1;
      else if (keys[1].size() > 250) expect = 102;
      char data[8] = {};
      std::memcpy(data, &nextId, 4);
      const int32_t dl = recordLength < 0 ? int32_t(4 + rng() % 4) : 4;
      ASSERT_EQ(f.Add(keys, data, dl), expect);
      if (expect == 0) {
        for (size_t i = 0; i < 3; ++i) m.idx[i].emplace(keys[i], nextId);
        m.live[nextId] = keys;
        ++nextId;
      }
    } else if (op < 85) {
      const int j = int(1 + rng() % 3);
      const std::string k = j == 1 ? uniqueKey() : j == 2 ? dupKey() : std::to_string(rng() % 50);
      auto& mi = m.idx[size_t(j - 1)];
      auto it = mi.lower_bound(k);
      const uint8_t* kp;
      uint8_t* d;
      int32_t len;
      const bool found = f.SearchKey(j, k, kp, d, len);
      ASSERT_EQ(found, it != mi.end());
      if (!found) continue;
      ASSERT_EQ(IdOf(d), it->second);
      ASSERT_EQ(MemKeyText(kp), it->first);
      if (recordLength < 0) {
        ASSERT_GE(len, 4);
      }
      // Taken before Erase, which invalidates the iterator it is; -1 stands for no record after
      // this one.
      auto after = std::next(it);
      const int afterId = after == mi.end() ? -1 : after->second;
      m.Erase(it->second);
      const bool more = f.DeleteAndNext(j, kp, d, len);
      ASSERT_EQ(more, afterId >= 0);
      if (more) {
        ASSERT_EQ(IdOf(d), afterId);
      }
    } else if (op < 97) {
      const int j = int(1 + rng() % 3);
      const std::string k = j == 1 ? uniqueKey() : j == 2 ? dupKey() : std::to_string(rng() % 50);
      uint8_t* d;
      int32_t len;
      auto& mi = m.idx[size_t(j - 1)];
      auto it = mi.find(k);
      ASSERT_EQ(f.FindKey(j, k, d, len), it != mi.end());
      if (it != mi.end()) {
        // find may return any of several equal entries, while FindKey has to give the earliest,
        // which is where lower_bound points.
        ASSERT_EQ(IdOf(d), mi.lower_bound(k)->second);
      }
    } else if (op < 99) {
      checkWalk(int(1 + rng() % 3));
    } else {
      // Rebuild index 3 from the records, in storage order.
      f.DropIndex(3);
      // m.live.at throws for an id that was deleted, so this also checks that deleted records are
      // not offered. The model's index 3 stays unchanged: a later walk passes only if storage
      // order puts equal keys back in the order they were added.
      f.AddIndex(true, [&](const uint8_t* d, int32_t, std::string& key, bool&) {
        key = m.live.at(IdOf(d))[2];
      });
      ASSERT_EQ(f.IndexCount(), 3);
    }
  }
  for (int j = 1; j <= 3; ++j) checkWalk(j);
  // Makes sure the run was long enough to split a page.
  EXPECT_GT(f.Index(2).PageCount, 1);
}

TEST(MemIndFile, RandomOperationsMatchMultimapFixed) { RandomRun(260, 1); }
TEST(MemIndFile, RandomOperationsMatchMultimapVariable) { RandomRun(-1, 2); }

}  // namespace
}  // namespace qvo
