// The index test at opening reads each key's root page; a damaged one is
// named by the key it belongs to, also when an earlier key has no root.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/failure.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "db/tests/engine_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using testfix::Field;

void Put32(std::string& s, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(uint32_t(v) >> (8 * i));
}
int32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return int32_t(v);
}

class IndexRootCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetComplexState();
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, 50), 0);
  }
  void TearDown() override {
    BTResetEngineState();
    ResetFailureState();
  }
  // Two unique keys over KOD (C6 at 4) and CISLO (I at 10), Count records;
  // returns the index file's bytes.
  // Creates the empty complex of those two keys (CISLO's duplicate where
  // asked) and returns its key table.
  TKeyTable CreateTwoKeyFile(bool duplicateCislo) {
    TKeyTable keys;
    TDbFieldTable fields;
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'I', 4, 10)};
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    TBTKeyDescr d[20];
    for (int k = 0; k < 2; ++k) {
      d[k].keyLen = keys.Keys[k].KeyLength;
      d[k].dups = duplicateCislo && k == 1;
    }
    BTCreateFileBlock(base + ".tk3;" + base + ".tkx", 21, 2, d);
    return keys;
  }
  std::string TwoKeyComplex(int count) {
    const TKeyTable keys = CreateTwoKeyFile(false);
    const std::string names = base + ".tk3;" + base + ".tkx";
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, names, false, false, false, false);
    for (int i = 0; i < count; ++i) {
      std::string r(21, '\0');
      std::string kod = "K" + std::to_string(100 + i);
      kod.resize(6, ' ');
      std::memcpy(&r[4], kod.data(), 6);
      const int32_t n = i * 7;
      std::memcpy(&r[10], &n, 4);
      int32_t rec = 0;
      BTAddRec(h, rec, r.data());
      for (int k = 1; k <= 2; ++k)
        BTAddKey(h, k, rec, KeyValueFromRecord(keys, reinterpret_cast<const uint8_t*>(r.data()), 21, k));
    }
    BTCloseFileBlock(h);
    return testkit::ReadWholeFile(base + ".tkx");
  }
  testkit::TempDir dir;
  std::string base = dir / "dva";
  ui::ScriptedUi ui;
};

TEST_F(IndexRootCheck, ADamagedRootIsNamedByItsOwnKey) {
  const std::string good = TwoKeyComplex(5);
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  const int32_t pageLen1 = Get32(good, 12);
  const int32_t pageLen2 = Get32(good, size_t(pageLen1) + 12);
  const int64_t set = int64_t(pageLen1) + pageLen2;
  auto overwriteRoot = [&](std::string& x, int key) {
    const size_t header = key == 1 ? 0 : size_t(pageLen1);
    const int32_t root = Get32(good, header + 16);
    ASSERT_GT(root, 0);
    const int32_t len = key == 1 ? pageLen1 : pageLen2;
    for (int32_t i = 0; i < len; ++i) x[size_t(root * set + int64_t(header) + i)] = char(0xEE);
  };
  struct Case {
    const char* what;
    bool key1Rootless;
    int damagedKey;
  };
  for (const Case& c : {Case{"root of key 1 overwritten", false, 1}, Case{"root of key 2 overwritten", false, 2},
                        Case{"key 1 without a root, root of key 2 overwritten", true, 2}}) {
    SCOPED_TRACE(c.what);
    std::string x = good;
    // An empty key: no root and no entries.
    if (c.key1Rootless) Put32(x, 16, 0), Put32(x, 22, 0);
    overwriteRoot(x, c.damagedKey);
    testkit::WriteWholeFile(base + ".tkx", x);
    std::string damage;
    BTResetStatus();
    DataErrorText.clear();
    EXPECT_TRUE(IndexNeedsRebuild(base + ".tkx", 5, 0, 2, &damage));
    EXPECT_EQ(Cp1250ToUtf8(damage),
              "má poškozenou kořenovou stránku klíče " + std::to_string(c.damagedKey));
  }
}

// A key header whose root and entry count disagree (entries under no root,
// or a root over no entries) leaves walks that end at once or reach records
// no longer there: the index is made anew, named by that key, also where
// the entry counts agree with the data.
TEST_F(IndexRootCheck, ARootAndEntryCountThatDisagreeAreAHeaderDamage) {
  const std::string good = TwoKeyComplex(5);
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  const size_t header2 = size_t(Get32(good, 12));
  struct Case {
    const char* what;
    int32_t live;  // records the data header counts live
    int key;       // the key whose header is changed
    bool noRoot;   // root taken away (else: entries taken away, of both keys)
  };
  for (const Case& c : {Case{"key 1 entries under no root", 5, 1, true}, Case{"key 2 entries under no root", 5, 2, true},
                        Case{"roots over no entries, every record deleted", 0, 1, false}}) {
    SCOPED_TRACE(c.what);
    std::string x = good;
    if (c.noRoot) {
      Put32(x, (c.key == 1 ? 0 : header2) + 16, 0);
    } else {
      Put32(x, 22, 0);
      Put32(x, header2 + 22, 0);
    }
    testkit::WriteWholeFile(base + ".tkx", x);
    std::string damage;
    BTResetStatus();
    DataErrorText.clear();
    EXPECT_TRUE(IndexNeedsRebuild(base + ".tkx", 5, 5 - c.live, 2, &damage));
    EXPECT_EQ(Cp1250ToUtf8(damage), "má poškozené záhlaví klíče " + std::to_string(c.key));
  }
}

// The engine keeps a key's root and entry count together: a key emptied by
// deletes, over trees of several levels and a key of duplicates alike, is
// left without a root, and the sound index is not remade at the next opening.
TEST_F(IndexRootCheck, KeysEmptiedByTheEngineAreNoDamage) {
  const TKeyTable keys = CreateTwoKeyFile(true);  // every record has the same CISLO
  const std::string names = base + ".tk3;" + base + ".tkx";
  constexpr int kCount = 300;  // more than a page holds: trees of two levels
  auto record = [](int i) {
    std::string r(21, '\0');
    std::string kod = "K" + std::to_string(1000 + i);
    kod.resize(6, ' ');
    std::memcpy(&r[4], kod.data(), 6);
    return r;
  };
  auto keyOf = [&](const std::string& r, int k) {
    return KeyValueFromRecord(keys, reinterpret_cast<const uint8_t*>(r.data()), 21, k);
  };
  TFileBlock* h = nullptr;
  BTOpenFileBlock(h, names, false, false, false, false);
  std::vector<int32_t> recs;
  for (int i = 0; i < kCount; ++i) {
    const std::string r = record(i);
    int32_t rec = 0;
    BTAddRec(h, rec, r.data());
    for (int k = 1; k <= 2; ++k) BTAddKey(h, k, rec, keyOf(r, k));
    recs.push_back(rec);
  }
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  // Every other record first, then the rest from the end.
  std::vector<int> order;
  for (int i = 0; i < kCount; i += 2) order.push_back(i);
  for (int i = kCount - 1; i >= 1; i -= 2) order.push_back(i);
  for (size_t n = 0; n < order.size(); ++n) {
    const int i = order[n];
    const std::string r = record(i);
    for (int k = 1; k <= 2; ++k) BTDeleteKey(h, k, recs[size_t(i)], keyOf(r, k));
    BTDeleteRec(h, recs[size_t(i)]);
    ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
    if (n + 1 == order.size() / 2 || n + 1 == order.size()) {
      SCOPED_TRACE(n + 1 == order.size() ? "every record deleted" : "half of the records deleted");
      BTCloseFileBlock(h);
      TComplexHeader ch;
      ASSERT_TRUE(ReadComplexHeader(base + ".tk3", ch, true));
      std::string damage;
      BTResetStatus();
      DataErrorText.clear();
      EXPECT_FALSE(IndexNeedsRebuild(base + ".tkx", ch.NumRec, ch.NumberFree, 2, &damage)) << Cp1250ToUtf8(damage);
      BTOpenFileBlock(h, names, false, false, false, false);
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
    }
  }
  BTCloseFileBlock(h);
}

}  // namespace
}  // namespace qvo
