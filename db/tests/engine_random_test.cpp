// 20,000 random adds, rewrites and deletes on a four-key file-block, checked
// against SQLite (whose BLOB order is the engine's key order) and against the
// independent file checker after a close and a reopen.
#include <sqlite3.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "db/tests/engine_fixture.h"
#include "testkit/hex.h"

namespace qvo::enginetest {
namespace {

// The last byte a record can use is 50: the code starts at 31 and has at most 20 letters.
constexpr int kLenRec = 64;

// The model of one record, from which both its bytes and its four key entries are built. Id,
// amount and code stay unique among live rows, because their keys are made without duplicates.
struct Row {
  int32_t id;
  std::string text;   // key 2, duplicates allowed
  int64_t amount;     // key 3
  std::string code;   // key 4
};

// The key bytes of a row: what the record layer would build with
// NormalizeKeyBytes.
std::string KeyOf(const Row& r, int key) {
  switch (key) {
    case 1: return ValueKeyBytes(&r.id, kKeyInt32);
    case 2: return r.text;
    case 3: return ValueKeyBytes(&r.amount, kKeyComp);
    default: return r.code;
  }
}

// Text and code each follow a length byte and the unused bytes stay zero, so equal rows give equal
// records and the read-back at the end can compare all 64 bytes.
std::string RecordOf(const Row& r) {
  std::string b(kLenRec, '\0');
  std::memcpy(&b[4], &r.id, 4);
  std::memcpy(&b[8], &r.amount, 8);
  b[16] = char(r.text.size());
  std::memcpy(&b[17], r.text.data(), r.text.size());
  b[30] = char(r.code.size());
  std::memcpy(&b[31], r.code.data(), r.code.size());
  return b;
}

// Holds, in one in-memory table per key, the entries the engine should have. The indexes are not
// unique, so an entry added twice is kept twice and shows as a difference in size from the walk.
class Oracle {
 public:
  Oracle() {
    sqlite3_open(":memory:", &db_);
    for (int k = 1; k <= 4; ++k) {
      Exec("CREATE TABLE k" + std::to_string(k) + "(k BLOB, rec INTEGER)");
      Exec("CREATE INDEX i" + std::to_string(k) + " ON k" + std::to_string(k) + "(k, rec)");
    }
  }
  ~Oracle() { sqlite3_close(db_); }
  void Exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  void Add(int key, const std::string& k, int32_t rec) {
    Run("INSERT INTO k" + std::to_string(key) + " VALUES(?, ?)", k, rec);
  }
  void Del(int key, const std::string& k, int32_t rec) {
    Run("DELETE FROM k" + std::to_string(key) + " WHERE k = ? AND rec = ?", k, rec);
  }
  std::vector<std::pair<std::string, int32_t>> Ordered(int key) {
    return Query("SELECT k, rec FROM k" + std::to_string(key) + " ORDER BY k, rec", nullptr);
  }
  // The first entry at or above S.
  std::vector<std::pair<std::string, int32_t>> AtOrAbove(int key, const std::string& s) {
    // Ordering by rec too makes the answer among duplicates the lowest record number, and
    // BTSearchKey must land on that same entry.
    return Query("SELECT k, rec FROM k" + std::to_string(key) + " WHERE k >= ? ORDER BY k, rec LIMIT 1", &s);
  }

 private:
  void Run(const std::string& sql, const std::string& k, int32_t rec) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    // Bound as a blob, not as text: SQLite sorts text before blobs and never finds the two equal,
    // so the order and the delete's "k = ?" both depend on it.
    sqlite3_bind_blob(st, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, rec);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  std::vector<std::pair<std::string, int32_t>> Query(const std::string& sql, const std::string* arg) {
    std::vector<std::pair<std::string, int32_t>> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
    if (arg) sqlite3_bind_blob(st, 1, arg->data(), int(arg->size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // SQLite returns a null pointer for a blob of length zero, and a std::string must not be
      // built from null.
      const char* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
      int n = sqlite3_column_bytes(st, 0);
      out.emplace_back(std::string(p ? p : "", size_t(n)), sqlite3_column_int(st, 1));
    }
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* db_ = nullptr;
};

class EngineRandomTest : public EngineTest {
 protected:
  EngineRandomTest() { frames_ = 16; }  // a small cache: eviction and pinning get exercised
};

TEST_F(EngineRandomTest, TwentyThousandChangesMatchSqliteAndTheChecker) {
  TFileBlock* h = Make({{4, false}, {12, true}, {8, false}, {20, false}}, kLenRec);
  ASSERT_NE(h, nullptr);
  Oracle oracle;
  std::map<int32_t, Row> live;
  // The fixed seed and plain modulo draws repeat the same run each time; adding or moving a draw
  // changes everything after it.
  std::mt19937 rng(12345);
  int32_t nextId = 1;
  std::set<std::string> codes;
  auto newRow = [&]() {
    Row r;
    r.id = nextId++;
    r.text = "T" + std::to_string(rng() % 300);  // many duplicates
    // Unique by the id, spread over both signs and beyond 32 bits.
    r.amount = int64_t(r.id) * 2000003 * (rng() % 2 ? 1 : -1);
    do {
      r.code.clear();
      size_t len = 1 + rng() % 20;
      for (size_t i = 0; i < len; ++i) r.code += char('A' + rng() % 26);
    } while (codes.count(r.code));
    codes.insert(r.code);
    return r;
  };
  auto addKeys = [&](const Row& r, int32_t rec) {
    for (int k = 1; k <= 4; ++k) {
      BTAddKey(h, k, rec, KeyOf(r, k));
      ASSERT_TRUE(BTStatus.ok) << "add key " << k << " code " << BTStatus.code;
      // The oracle follows only after the engine reported success, so the two stay in step.
      oracle.Add(k, KeyOf(r, k), rec);
    }
  };
  auto delKeys = [&](const Row& r, int32_t rec) {
    for (int k = 1; k <= 4; ++k) {
      // The record number goes with the key because key 2 has duplicates: the bytes alone do not
      // name one entry.
      BTDeleteKey(h, k, rec, KeyOf(r, k));
      ASSERT_TRUE(BTStatus.ok) << "delete key " << k << " code " << BTStatus.code;
      oracle.Del(k, KeyOf(r, k), rec);
    }
  };
  for (int op = 0; op < 20000; ++op) {
    // Below 50 live rows the step is an add, so the modulo by live.size() further down never sees
    // zero. Otherwise 0 to 3 adds, 4 to 6 rewrites and 7 to 9 deletes, which lets the file grow
    // slowly while freed slots arise.
    int kind = live.size() < 50 ? 0 : int(rng() % 10);
    if (kind < 4) {
      Row r = newRow();
      std::string b = RecordOf(r);
      int32_t rec = 0;
      // The record goes in first because its number, returned in rec, is part of every key entry.
      BTAddRec(h, rec, b.data());
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      addKeys(r, rec);
      live[rec] = r;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      int32_t rec = it->first;
      if (kind < 7) {
        Row old = it->second;
        Row r = old;
        r.text = "T" + std::to_string(rng() % 300);
        if (rng() % 2) {
          // The old code is released before newRow draws another and reserves it. Only the code of
          // that new row is used, so the id it took is given back.
          codes.erase(r.code);
          r.code = newRow().code;
          --nextId;
        }
        // The old entries are removed from the old values before the new ones go in; id and amount
        // do not change and would otherwise enter their unique keys twice.
        delKeys(old, rec);
        BTPutRec(h, rec, RecordOf(r).data());
        ASSERT_TRUE(BTStatus.ok);
        addKeys(r, rec);
        it->second = r;
      } else {
        delKeys(it->second, rec);
        codes.erase(it->second.code);
        BTDeleteRec(h, rec);
        ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
        // Erased last, since the key and code removals above still read the row through the
        // iterator.
        live.erase(it);
      }
    }
    // Flushes after 5000, 10000, 15000 and 20000 changes, so later changes also run on a flushed
    // file-block.
    if (op % 5000 == 4999) {
      BTFlushFileBlock(h);
      ASSERT_TRUE(BTStatus.ok);
    }
  }
  Close(h);
  std::string out = CheckFiles(data_, index_, true);
  ASSERT_NE(out.find("OK"), std::string::npos) << out.substr(0, 2000);

  h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BTLiveRecCount(h), int32_t(live.size()));
  for (int k = 1; k <= 4; ++k) {
    std::ostringstream fromEngine;
    auto w = Walk(h, k);
    auto o = oracle.Ordered(k);
    ASSERT_EQ(w.size(), o.size()) << "key " << k;
    for (size_t i = 0; i < w.size(); ++i) {
      ASSERT_EQ(w[i], o[i]) << "key " << k << " entry " << i;
      // The lines are gathered into one string, so the search in the checker's output below
      // demands all entries of the key, adjacent and in order.
      fromEngine << k << '\t';
      fromEngine << testkit::HexOf(w[i].first);
      fromEngine << '\t' << w[i].second << '\n';
    }
    // Backward walk from no position gives the reverse order.
    h->keys[size_t(k)].depth = 0;
    h->keys[size_t(k)].positionValid = true;
    int32_t rec = 0;
    std::string s;
    size_t i = o.size();
    for (;;) {
      BTPrevKey(h, k, rec, s);
      if (!BTStatus.ok) break;
      // Stops a walk that yields too many entries before the unsigned i wraps around and indexes
      // outside o.
      ASSERT_GT(i, 0u);
      --i;
      ASSERT_EQ(std::make_pair(s, rec), o[i]);
    }
    // Any failure ends the loop, so the code must be the one for running off the start, and i must
    // be zero to show that no entry was left out.
    EXPECT_EQ(BTStatus.code, 10260);
    EXPECT_EQ(i, 0u);
    // The checker read the same entries in the same order.
    EXPECT_NE(out.find(fromEngine.str()), std::string::npos) << "key " << k;
  }

  // Searches at random values agree with SQLite's "k >= ?".
  for (int t = 0; t < 2000; ++t) {
    int k = 1 + int(rng() % 4);
    std::string probe;
    if (k == 1) {
      // Runs from -5 to nextId + 4, so probes also fall below the first id and above the last.
      int32_t v = int32_t(rng() % (nextId + 10)) - 5;
      probe = ValueKeyBytes(&v, kKeyInt32);
    } else if (k == 3) {
      int64_t v = int64_t(rng() % 10000000000ULL) - 5000000000LL;
      probe = ValueKeyBytes(&v, kKeyComp);
    } else {
      // Numbers from 300 up are not stored: "T305" sorts bytewise after "T30" and before "T31", so
      // the search has to go on to the next entry.
      probe = k == 2 ? "T" + std::to_string(rng() % 320) : std::string(1, char('A' + rng() % 26)) + "M";
    }
    auto expect = oracle.AtOrAbove(k, probe);
    int32_t rec = 0;
    // Goes in as the probe and comes back as the key found.
    std::string s = probe;
    BTSearchKey(h, k, rec, s);
    if (expect.empty()) {
      EXPECT_EQ(BTStatus.code, 10210);
    } else {
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
      EXPECT_EQ(std::make_pair(s, rec), expect[0]);
    }
  }
  // Every live record reads back and is found by its unique keys.
  for (auto& [rec, r] : live) {
    std::string b(kLenRec, '\0');
    BTGetRec(h, rec, b.data());
    ASSERT_EQ(b, RecordOf(r));
    int32_t found = 0;
    BTFindKey(h, 4, found, r.code);
    ASSERT_EQ(found, rec);
  }
  Close(h);
}

}  // namespace
}  // namespace qvo::enginetest
