// The engine API and the B-tree: codes of the entry checks, records and free
// chains, splits, rotations, merges, duplicates and walks.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "db/btree.h"
#include "db/tests/engine_fixture.h"
#include "platform/files.h"

namespace qvo::enginetest {
namespace {

TEST(EngineStateTest, OperationsBeforeStartAndSecondStart) {
  BTResetEngineState();
  TFileBlock* h = nullptr;
  BTOpenFileBlock(h, "x.tk3;x.tkx", false, false, false, false);
  EXPECT_EQ(BTStatus.code, 10455);
  BTExitEngine();
  EXPECT_EQ(BTStatus.code, 10455);
  EXPECT_EQ(BTInitEngine(false, 7), 0);
  EXPECT_EQ(BTStatus.code, 10451);
  // The fewest frames asked get one more than levels: an entry into a tree
  // of full height pins a frame per level and needs one for the new page.
  EXPECT_EQ(BTInitEngine(false, 8), 9);
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_EQ(BTInitEngine(false, 50), 0);
  EXPECT_EQ(BTStatus.code, 10450);
  BTExitEngine();
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_FALSE(BTEngineStarted());
}

TEST_F(EngineTest, CreateWritesTheExactLayout) {
  TFileBlock* h = Make({{4, false}, {20, true}});
  Close(h);
  std::string d = testkit::ReadWholeFile(data_);
  ASSERT_EQ(d.size(), 32u);
  const char head[21] = {-1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 2, 0, 0, 0, 0};
  EXPECT_EQ(d.substr(0, 21), std::string(head, 21));
  std::string x = testkit::ReadWholeFile(index_);
  // PageLen = 62 * KeyLen + 564: 812 and 1804.
  ASSERT_EQ(x.size(), 812u + 1804u);
  const uint8_t* xb = reinterpret_cast<const uint8_t*>(x.data());
  EXPECT_EQ(GetI32(xb + 12), 812);
  EXPECT_EQ(GetI32(xb + 812 + 12), 1804);
  EXPECT_EQ(xb[812 + 20], 1);
  EXPECT_EQ(GetU16(xb + 26), 62);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

TEST_F(EngineTest, CreateRefusesBadShapes) {
  TBTKeyDescr d[20] = {{4, false}};
  BTCreateFileBlock(names_, 20, 1, d);
  EXPECT_EQ(BTStatus.code, 10020);
  BTCreateFileBlock(names_, 32, 21, d);
  EXPECT_EQ(BTStatus.code, 10050);
  d[0].keyLen = 41;
  BTCreateFileBlock(names_, 32, 1, d);
  EXPECT_EQ(BTStatus.code, 10055);
  EXPECT_FALSE(platform::FileExists(data_));
}

TEST_F(EngineTest, EntryChecks) {
  TFileBlock* h = Make({{4, false}});
  BTAddKey(h, 0, 1, IntKey(1));
  EXPECT_EQ(BTStatus.code, 10164);
  BTAddKey(h, 2, 1, IntKey(1));
  EXPECT_EQ(BTStatus.code, 10164);
  BTAddKey(h, 1, 1, "12345");
  EXPECT_EQ(BTStatus.code, 10125);
  BTAddKey(static_cast<TFileBlock*>(nullptr), 1, 1, IntKey(1));
  EXPECT_EQ(BTStatus.code, 10445);
  EXPECT_EQ(BTNextFreeRecNr(h), 1);
  TFileBlock* same = h;
  Close(h);
  EXPECT_EQ(h, nullptr);
  BTCloseFileBlock(h);
  EXPECT_EQ(BTStatus.code, 10445);
  // A stale copy of a closed handle is refused without being looked into.
  BTFlushFileBlock(same);
  EXPECT_EQ(BTStatus.code, 10445);
}

// A copy of a closed handle stays refused when other file-blocks are opened
// after it: it never reaches one of them.
TEST_F(EngineTest, ClosedHandleStaysRefusedAfterLaterOpens) {
  TFileBlock* h = Make({{4, false}});
  TFileBlock* stale = h;
  Close(h);
  std::vector<TFileBlock*> later;
  for (int i = 0; i < 4; ++i) {
    TFileBlock* o = Open();
    ASSERT_NE(o, nullptr);
    later.push_back(o);
  }
  int32_t rec = 0;
  std::string r = Record(32, 5);
  BTAddRec(stale, rec, r.data());
  EXPECT_EQ(BTStatus.code, 10445);
  BTCloseFileBlock(stale);
  EXPECT_EQ(BTStatus.code, 10445);
  for (TFileBlock* o : later) {
    EXPECT_EQ(BTLiveRecCount(o), 0);
    BTCloseFileBlock(o);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
  }
}

// "No file-block" stands for the engine as a whole; an operation on one
// file-block refuses it as a bad handle.
TEST_F(EngineTest, OperationsOnOneFileBlockRefuseNoFileBlock) {
  TFileBlock* none = NoFileBlock();
  std::string r(32, '\0'), s;
  int32_t rec = 0;
  const std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"flush", [&] { BTFlushFileBlock(none); }},
      {"get", [&] { BTGetRec(none, 1, r.data()); }},
      {"put", [&] { BTPutRec(none, 1, r.data()); }},
      {"add", [&] { BTAddRec(none, rec, r.data()); }},
      {"delete", [&] { BTDeleteRec(none, 1); }},
      {"live count", [&] { EXPECT_EQ(BTLiveRecCount(none), 0); }},
      {"free count", [&] { EXPECT_EQ(BTFreeRecCount(none), 0); }},
      {"next free", [&] { EXPECT_EQ(BTNextFreeRecNr(none), 0); }},
      {"add key", [&] { BTAddKey(none, 1, 1, IntKey(1)); }},
      {"find key", [&] { BTFindKey(none, 1, rec, IntKey(1)); }},
      {"next key", [&] { BTNextKey(none, 1, rec, s); }},
      {"key exists", [&] { EXPECT_FALSE(BTKeyExists(none, 1, 1, IntKey(1))); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    op();
    EXPECT_EQ(BTStatus.code, 10445);
  }
}

TEST_F(EngineTest, ReadOnlyRefusesWritesAndMapsIoFailure) {
  TFileBlock* h = Make({{4, false}});
  Close(h);
  h = Open(true);
  std::string r = Record(32, 1);
  BTPutRec(h, 1, r.data());
  EXPECT_EQ(BTStatus.code, 10065);
  int32_t rec = 0;
  BTAddRec(h, rec, r.data());
  EXPECT_EQ(BTStatus.code, 10065);
  // A generic I/O failure on a read-only file-block is reported as 10397.
  BTGetRec(h, 0x7FFFFFF0, r.data());
  EXPECT_EQ(BTStatus.code, 10397);
  Close(h);
}

TEST_F(EngineTest, RecordsAndTheFreeChain) {
  TFileBlock* h = Make({{4, false}});
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Add(h, i), i);
  BTDeleteRec(h, 6);
  EXPECT_EQ(BTStatus.code, 10135);
  BTDeleteRec(h, 0);
  EXPECT_EQ(BTStatus.code, 10135);
  BTDeleteRec(h, 2);
  BTDeleteRec(h, 4);
  // A record on the chain is not deleted again: the chain would link the
  // slot to itself and hand it out twice.
  BTDeleteRec(h, 4);
  EXPECT_EQ(BTStatus.code, 10275);
  BTDeleteRec(h, 2);
  EXPECT_EQ(BTStatus.code, 10275);
  EXPECT_FALSE(h->damaged);
  EXPECT_EQ(BTLiveRecCount(h), 3);
  EXPECT_EQ(BTFreeRecCount(h), 2);
  EXPECT_EQ(BTNextFreeRecNr(h), 4);
  // The live records 1, 3 and 5 are the first, second and third.
  auto places = [&] {
    std::vector<int32_t> v;
    for (int32_t r = 1; r <= 6; ++r) v.push_back(r - FreeDataSlotsBelow(*h, r));
    return v;
  };
  EXPECT_EQ(places(), (std::vector<int32_t>{1, 2, 2, 3, 3, 4}));
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_EQ(Add(h, 40), 4);  // the chain's head is reused first
  EXPECT_EQ(places(), (std::vector<int32_t>{1, 2, 2, 3, 4, 5}));
  BTDeleteRec(h, 1);
  EXPECT_EQ(places(), (std::vector<int32_t>{1, 1, 1, 2, 3, 4}));
  // Read again from the chain on disk after a new open, leaving the engine's
  // status as it was.
  Close(h);
  h = Open();
  BTDeleteRec(h, 0);
  EXPECT_EQ(places(), (std::vector<int32_t>{1, 1, 1, 2, 3, 4}));
  EXPECT_EQ(BTStatus.code, 10135);
  EXPECT_EQ(Add(h, 10), 1);
  EXPECT_EQ(Add(h, 20), 2);
  std::string r(32, '\0');
  BTGetRec(h, 4, r.data());
  EXPECT_EQ(r, Record(32, 40));
  BTGetRec(h, 7, r.data());
  EXPECT_EQ(BTStatus.code, 10070);
  BTPutRec(h, 0, r.data());
  EXPECT_EQ(BTStatus.code, 10130);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

// A live record's place and the slot of a place undo each other, whatever
// records are deleted and in whichever order; a place outside 1..the live
// count names no slot. Kept along the deletes and adds, and read again from
// the chain on disk (leaving a failure's status as it was).
TEST_F(EngineTest, TheSlotOfAPlaceIsTheLiveRecordAtThatPlace) {
  const std::vector<std::vector<int32_t>> deletions = {
      {}, {1}, {9}, {1, 3}, {3, 1}, {2, 3, 4}, {9, 8, 1, 2}, {5, 1, 9, 3, 7}, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const auto& gone : deletions) {
    SCOPED_TRACE(::testing::PrintToString(gone));
    TFileBlock* h = Make({{4, false}});
    for (int i = 1; i <= 9; ++i) Add(h, i);
    auto check = [&](const std::string& when) {
      SCOPED_TRACE(when);
      std::vector<int32_t> live;
      for (int32_t r = 1; r <= 9; ++r)
        if (std::find(gone.begin(), gone.end(), r) == gone.end()) live.push_back(r);
      for (size_t k = 0; k < live.size(); ++k) {
        EXPECT_EQ(live[k] - FreeDataSlotsBelow(*h, live[k]), int32_t(k + 1));
        EXPECT_EQ(LiveDataSlot(*h, int32_t(k + 1)), live[k]);
      }
      for (int32_t outside : {0, -1, int32_t(live.size()) + 1, 9, INT32_MAX})
        if (outside < 1 || outside > int32_t(live.size())) EXPECT_EQ(LiveDataSlot(*h, outside), 0) << outside;
    };
    for (int32_t r : gone) {
      BTDeleteRec(h, r);
      ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
    }
    check("after the deletes");
    Close(h);
    h = Open();
    BTDeleteRec(h, 0);
    check("after a new open");
    EXPECT_EQ(BTStatus.code, 10135);
    // The chain's slots taken again one by one: the places follow.
    std::vector<int32_t> left = gone;
    while (!left.empty()) {
      const int32_t slot = Add(h, 100);
      left.erase(std::find(left.begin(), left.end(), slot));
      for (int32_t r = 1; r <= 9; ++r)
        if (std::find(left.begin(), left.end(), r) == left.end())
          EXPECT_EQ(LiveDataSlot(*h, r - FreeDataSlotsBelow(*h, r)), r) << r;
    }
    EXPECT_EQ(LiveDataSlot(*h, 9), 9);
    EXPECT_EQ(LiveDataSlot(*h, 10), 0);
    Close(h);
    std::remove(data_.c_str());
    std::remove(index_.c_str());
  }
}

TEST_F(EngineTest, UpdateMarkAtOpen) {
  TFileBlock* h = Make({{4, false}});
  Add(h, 1);
  // Still unflushed: the mark is on disk.
  EXPECT_EQ(testkit::ReadWholeFile(data_)[20], 1);
  BTFlushFileBlock(h);
  EXPECT_EQ(testkit::ReadWholeFile(data_)[20], 0);
  Add(h, 2);
  BTAbandonFileBlock(h);
  TFileBlock* again = nullptr;
  BTOpenFileBlock(again, names_, false, false, false, false);
  EXPECT_EQ(BTStatus.code, 10010);
  EXPECT_EQ(again, nullptr);
}

TEST_F(EngineTest, SixtyThreeAscendingKeysSplitTheRoot) {
  TFileBlock* h = Make({{4, false}});
  for (int i = 1; i <= 62; ++i) BTAddKey(h, 1, i, IntKey(i));
  ASSERT_TRUE(BTStatus.ok);
  {
    PageRef root = GetPage(*h, h->keys[1].RootPage, 1);
    EXPECT_EQ(root.pg().count, 62);
  }
  BTAddKey(h, 1, 63, IntKey(63));
  ASSERT_TRUE(BTStatus.ok);
  {
    PageRef root = GetPage(*h, h->keys[1].RootPage, 1);
    ASSERT_EQ(root.pg().count, 1);
    PageRef left = GetPage(*h, root.pg().items[0].child, 1);
    PageRef right = GetPage(*h, root.pg().items[1].child, 1);
    EXPECT_EQ(left.pg().count, 31);
    EXPECT_EQ(right.pg().count, 31);
    EXPECT_EQ(root.pg().items[1].rec, 32);
  }
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("KEY 1 63 3 0"), std::string::npos);
}

TEST_F(EngineTest, FullPageRotatesIntoItsRightSibling) {
  TFileBlock* h = Make({{4, false}});
  // Root with two leaves after 63 keys (10, 20, ... 630): 31 | 320 | 31.
  for (int i = 1; i <= 63; ++i) BTAddKey(h, 1, i, IntKey(i * 10));
  // Fill the right leaf to 40 and the left one to 62.
  for (int i = 64; i <= 72; ++i) BTAddKey(h, 1, i, IntKey(i * 10));
  for (int i = 0; i < 31; ++i) BTAddKey(h, 1, 1000 + i, IntKey(5 + i * 10));
  ASSERT_TRUE(BTStatus.ok);
  int32_t rootNo = h->keys[1].RootPage;
  {
    PageRef root = GetPage(*h, rootNo, 1);
    ASSERT_EQ(root.pg().count, 1);
    PageRef l = GetPage(*h, root.pg().items[0].child, 1);
    PageRef r = GetPage(*h, root.pg().items[1].child, 1);
    ASSERT_EQ(l.pg().count, 62);
    ASSERT_EQ(r.pg().count, 40);
  }
  BTAddKey(h, 1, 2000, IntKey(1));
  ASSERT_TRUE(BTStatus.ok);
  EXPECT_EQ(h->keys[1].RootPage, rootNo);
  {
    PageRef root = GetPage(*h, rootNo, 1);
    ASSERT_EQ(root.pg().count, 1);
    PageRef l = GetPage(*h, root.pg().items[0].child, 1);
    PageRef r = GetPage(*h, root.pg().items[1].child, 1);
    EXPECT_EQ(l.pg().count, 52);
    EXPECT_EQ(r.pg().count, 51);
  }
  EXPECT_EQ(h->keys[1].NumPages, 3);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("KEY 1 104 3 0"), std::string::npos);
}

// An index built anew takes its keys in order: each goes behind the last,
// the full rightmost page splits at its end (nothing is passed to its full
// left neighbour), and the end of the load evens out the last pages, so
// every page but the root still holds half.
TEST_F(EngineTest, AscendingRebuildFillsThePagesWhole) {
  TFileBlock* h = Make({{4, false}});
  const int n = 5000;
  for (int i = 1; i <= n; ++i) BTAddKeyToRebuilt(h, 1, i, IntKey(i));
  BTFinishRebuiltKey(h, 1);
  ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
  const int perPage = h->keys[1].ItemsPerPage;
  const int rebuilt = h->keys[1].NumPages;
  // The leaves hold all but one item each; a page a level above them.
  EXPECT_LE(rebuilt, n / (perPage - 1) + n / (perPage - 1) / (perPage - 1) + 3) << perPage;
  Close(h);
  const std::string check = CheckFiles(data_, index_, true);
  EXPECT_NE(check.find("KEY 1 5000 " + std::to_string(rebuilt) + " 0"), std::string::npos) << check.substr(0, 300);
}

// Keys out of order within the load are still placed by their value, and
// the last pages are evened out or merged whatever the load left.
TEST_F(EngineTest, RebuildLoadPlacesKeysOutOfOrder) {
  for (const int n : {1, 62, 63, 64, 125, 700, 3000}) {
    SCOPED_TRACE(n);
    std::remove(data_.c_str());
    std::remove(index_.c_str());
    TFileBlock* h = Make({{4, true}});
    for (int i = 1; i <= n; ++i) BTAddKeyToRebuilt(h, 1, i, IntKey(2 * i));
    // Odd values between them, and repeats of the last value (duplicates
    // allowed, in record order).
    for (int i = 1; i <= n; i += 7) BTAddKeyToRebuilt(h, 1, n + i, IntKey(2 * i - 1));
    for (int i = 0; i < 3; ++i) BTAddKeyToRebuilt(h, 1, 2 * n + 10 - i, IntKey(2 * n));
    BTFinishRebuiltKey(h, 1);
    ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
    const auto w = Walk(h, 1);
    EXPECT_EQ(int(w.size()), n + (n + 6) / 7 + 3);
    EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
    Close(h);
    EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
  }
}

// Keys that fall between those already loaded land on full pages inside the
// tree: those split in halves as in any insert, so that no page there is
// left with a single item that the evening out at the end never reaches.
TEST_F(EngineTest, RebuildLoadOutOfOrderLeavesNoPageUnderHalf) {
  for (const bool dups : {false, true}) {
    SCOPED_TRACE(dups);
    std::remove(data_.c_str());
    std::remove(index_.c_str());
    TFileBlock* h = Make({{4, dups}});
    const int n = 3000;
    for (int i = 1; i <= n; ++i) BTAddKeyToRebuilt(h, 1, i, IntKey(2 * i));
    for (int i = 1; i <= n; ++i) BTAddKeyToRebuilt(h, 1, n + i, IntKey(2 * i - 1));
    BTFinishRebuiltKey(h, 1);
    ASSERT_TRUE(BTStatus.ok) << BTStatus.code;
    EXPECT_EQ(int(Walk(h, 1).size()), 2 * n);
    Close(h);
    const std::string check = CheckFiles(data_, index_);
    EXPECT_NE(check.find("OK"), std::string::npos) << check.substr(0, 300);
  }
}

TEST_F(EngineTest, MergeReleasesThePageAndTheNextSplitReusesIt) {
  TFileBlock* h = Make({{4, false}});
  for (int i = 1; i <= 63; ++i) BTAddKey(h, 1, i, IntKey(i));
  ASSERT_EQ(h->keys[1].NumPages, 3);
  // Left leaf 31, right leaf 31: deleting from the left merges them (k = 0);
  // the right leaf goes to the free chain, and so does the emptied root,
  // whose only child becomes the root.
  BTDeleteKey(h, 1, 1, IntKey(1));
  ASSERT_TRUE(BTStatus.ok);
  EXPECT_EQ(h->keys[1].NumKeys, 62);
  EXPECT_EQ(h->keys[1].NumberFree, 2);
  {
    PageRef root = GetPage(*h, h->keys[1].RootPage, 1);
    EXPECT_EQ(root.pg().count, 62);
    EXPECT_EQ(root.pg().items[0].child, 0);
  }
  // The next split takes both pages back from the chain: no new page set.
  BTAddKey(h, 1, 100, IntKey(100));
  ASSERT_TRUE(BTStatus.ok);
  EXPECT_EQ(h->keys[1].NumPages, 3);
  EXPECT_EQ(h->keys[1].NumberFree, 0);
  EXPECT_EQ(h->highestPage, 3);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("KEY 1 63 3 0"), std::string::npos);
}

TEST_F(EngineTest, DuplicatesWalkInRecordOrder) {
  TFileBlock* h = Make({{6, true}});
  for (int32_t r : {7, 3, 5}) BTAddKey(h, 1, r, "ABC");
  BTAddKey(h, 1, 3, "ABC");
  EXPECT_EQ(BTStatus.code, 10230);
  auto w = Walk(h, 1);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].second, 3);
  EXPECT_EQ(w[1].second, 5);
  EXPECT_EQ(w[2].second, 7);
  // After 10250 the walk starts again at the first entry.
  int32_t rec = 0;
  std::string s;
  BTNextKey(h, 1, rec, s);
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_EQ(rec, 3);
  Close(h);
}

TEST_F(EngineTest, FindKeyOnDuplicatesFindsTheFirst) {
  TFileBlock* h = Make({{6, true}});
  BTAddKey(h, 1, 9, "X");
  BTAddKey(h, 1, 4, "X");
  BTAddKey(h, 1, 2, "A");
  int32_t rec = 0;
  BTFindKey(h, 1, rec, "X");
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_EQ(rec, 4);
  BTFindKey(h, 1, rec, "B");
  EXPECT_EQ(BTStatus.code, 10200);
  EXPECT_TRUE(BTKeyExists(h, 1, 0, "X"));
  EXPECT_TRUE(BTKeyExists(h, 1, 9, "X"));
  EXPECT_FALSE(BTKeyExists(h, 1, 5, "X"));
  BTDeleteKey(h, 1, 5, "X");
  EXPECT_EQ(BTStatus.code, 10220);
  Close(h);
}

TEST_F(EngineTest, SearchesAndWalks) {
  TFileBlock* h = Make({{4, false}});
  for (int i = 1; i <= 500; ++i) BTAddKey(h, 1, i, IntKey(i * 2));
  int32_t rec = 0;
  std::string s = IntKey(301);
  BTSearchKey(h, 1, rec, s);
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_EQ(rec, 151);
  EXPECT_EQ(s, IntKey(302));
  BTNextKey(h, 1, rec, s);
  EXPECT_EQ(rec, 152);
  BTPrevKey(h, 1, rec, s);
  BTPrevKey(h, 1, rec, s);
  EXPECT_EQ(rec, 150);
  s = IntKey(5000);
  BTSearchKey(h, 1, rec, s);
  EXPECT_EQ(BTStatus.code, 10210);
  s = IntKey(5000);
  BTSearchKeyOrLast(h, 1, rec, s);
  EXPECT_TRUE(BTStatus.ok);
  EXPECT_EQ(rec, 500);
  // FindKeyAndRef: exact, next, before, none.
  s = IntKey(10);
  rec = 5;
  BTFindKeyAndRef(h, 1, rec, s, 0);
  EXPECT_EQ(rec, 5);
  s = IntKey(11);
  BTFindKeyAndRef(h, 1, rec, s, 0);
  EXPECT_EQ(BTStatus.code, 10270);
  s = IntKey(11);
  BTFindKeyAndRef(h, 1, rec, s, 1);
  EXPECT_EQ(rec, 6);
  s = IntKey(11);
  BTFindKeyAndRef(h, 1, rec, s, -1);
  EXPECT_EQ(rec, 5);
  s = IntKey(1);
  BTFindKeyAndRef(h, 1, rec, s, -1);
  EXPECT_EQ(BTStatus.code, 10260);
  // A walk from no position in both directions.
  h->keys[1].depth = 0;
  BTPrevKey(h, 1, rec, s);
  EXPECT_EQ(rec, 500);
  auto w = Walk(h, 1);
  ASSERT_EQ(w.size(), 500u);
  EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
  // A position lost to a change is found again from the caller's key.
  s = IntKey(100);
  rec = 0;
  BTSearchKey(h, 1, rec, s);
  BTDeleteKey(h, 1, 50, IntKey(100));
  BTNextKey(h, 1, rec, s);
  EXPECT_EQ(rec, 51);
  BTPrevKey(h, 1, rec, s);
  EXPECT_EQ(rec, 49);
  Close(h);
  EXPECT_NE(CheckFiles(data_, index_).find("OK"), std::string::npos);
}

TEST_F(EngineTest, EmptyKeyAnswers) {
  TFileBlock* h = Make({{4, false}});
  int32_t rec = 0;
  std::string s;
  BTNextKey(h, 1, rec, s);
  EXPECT_EQ(BTStatus.code, 10250);
  BTPrevKey(h, 1, rec, s);
  EXPECT_EQ(BTStatus.code, 10260);
  BTSearchKeyOrLast(h, 1, rec, s);
  EXPECT_EQ(BTStatus.code, 10245);
  BTFindKey(h, 1, rec, IntKey(1));
  EXPECT_EQ(BTStatus.code, 10200);
  Close(h);
}

TEST_F(EngineTest, ErrorClasses) {
  struct {
    int32_t code;
    int cls;
  } cases[] = {{0, 0}, {9903, 1}, {10210, 1}, {10410, 1}, {9900, 2}, {10065, 2}, {10397, 2},
               {10003, 3}, {10140, 4}, {10170, 4}};
  for (auto c : cases) {
    BTStatus.code = c.code;
    EXPECT_EQ(BTErrorClass(), c.cls) << c.code;
  }
  BTResetStatus();
}

TEST_F(EngineTest, NamesOfTheFiles) {
  TFileBlock* h = Make({{4, false}});
  EXPECT_EQ(BTDataFileName(h), data_);
  EXPECT_EQ(BTIndexFileName(h), index_);
  BTStatus = {false, 10200};
  EXPECT_EQ(BTDataFileNameKeepError(h), data_);
  EXPECT_EQ(BTStatus.code, 10200);
  EXPECT_FALSE(BTFileBlockLocked(h));
  EXPECT_TRUE(BTStatus.ok);
  Close(h);
}

}  // namespace
}  // namespace qvo::enginetest
