/*
 * Exercises a table of registered growable blocks, the counters that grow such blocks element by
 * element, and a string collection stored in one. A block is allocated, grown through the caller's
 * own pointer variable and freed through it, because growth may move the memory. The tests look
 * into the table entries for capacity and order, and compare the codes of raised internal errors.
 * The table outlives a single test, so a test has to free what it registered.
 */
#include "common/memtab.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"

using namespace qvo;

namespace {

// Tests start clean and must leave no block behind.
class MemTab : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    // A leak shows up in the test that runs after the guilty one, and the fatal assertion keeps
    // that test's body from running.
    ASSERT_EQ(MemTabCount(), 0) << "a block was left registered";
  }
  void TearDown() override { ResetFailureState(); }
  ui::ScriptedUi ui;
};

// Gives the code of the internal error that f raises, or 0 when it raises none. Exceptions of
// other types pass through and fail the test.
template <class F>
uint16_t InternalErrorOf(F&& f) {
  try {
    f();
  } catch (const EInternalError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace

TEST_F(MemTab, GrowsByWholeStepsKeepingOneSpareElement) {
  int64_t* a = nullptr;
  MemTabAlloc(a, 10, 10);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 10; ++i) a[i] = i + 1;
  struct Case {
    int32_t index, n, capacity;
  } cases[] = {{15, 1, 20}, {19, 1, 20}, {20, 10, 40}, {0, 0, 40}, {39, 1, 40}, {40, 0, 40}, {40, 1, 50}};
  for (const Case& c : cases) {
    MemTabEnsure(a, c.index, c.n);
    EXPECT_EQ(MemTabEntry(1).capacity, c.capacity) << c.index << "+" << c.n;
    // The entry and the caller's variable must name the same address after a move.
    EXPECT_EQ(MemTabEntry(1).block, a);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], i + 1);
  for (int i = 10; i < 50; ++i) EXPECT_EQ(a[i], 0) << "grown elements read as zero";
  MemTabFree(a);
  EXPECT_EQ(a, nullptr);
}

TEST_F(MemTab, RegistrationEdgeCases) {
  // Just a non-null address to compare with; it is never read through. An allocation of size 0 and
  // step 0 must neither register nor change the variable.
  char* untouched = reinterpret_cast<char*>(this);
  MemTabAlloc(untouched, 0, 0);
  EXPECT_EQ(untouched, reinterpret_cast<char*>(this));
  EXPECT_EQ(MemTabCount(), 0);
  EXPECT_TRUE(ErrorText.empty());

  char* p = nullptr;
  // No elements but a step of 16 is reported through ErrorText instead of a raise.
  MemTabAlloc(p, 0, 16);
  EXPECT_EQ(ErrorText, "Chyba MEMALLOC.MGET.2");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MemTabCount(), 0);
}

TEST_F(MemTab, TableFullRaises60005EvenForEmptySizes) {
  std::vector<char*> blocks(kMemTabMaxEntries, nullptr);
  for (auto& b : blocks) MemTabAlloc(b, 1, 1);
  ASSERT_EQ(MemTabCount(), 4096);
  char* extra = nullptr;
  // The full table is checked before the sizes: with room left, the same 0, 0 call is quietly
  // ignored.
  EXPECT_EQ(InternalErrorOf([&] { MemTabAlloc(extra, 0, 0); }), kMemTabFull);
  EXPECT_EQ(InternalErrorOf([&] { MemTabAlloc(extra, 4, 4); }), kMemTabFull);
  // Every block is still found directly, whatever its position.
  MemTabEnsure(blocks[4000], 10, 1);
  MemTabEnsure(blocks[7], 0, 1);
  for (auto& b : blocks) MemTabFree(b);
  EXPECT_EQ(MemTabCount(), 0);
}

TEST_F(MemTab, RepeatedEnsureMovesBlockToEntryOneKeepingOthersInOrder) {
  char* b[4] = {};
  for (auto& x : b) MemTabAlloc(x, 8, 8);
  MemTabEnsure(b[2], 0, 1);  // first use: no swap yet
  EXPECT_EQ(MemTabEntry(1).block, b[0]);
  EXPECT_EQ(MemTabEntry(3).block, b[2]);
  // Entries count from 1. The swap changes two places only: b0 b1 b2 b3 becomes b2 b1 b0 b3.
  MemTabEnsure(b[2], 0, 1);  // used again: swapped with entry 1
  EXPECT_EQ(MemTabEntry(1).block, b[2]);
  EXPECT_EQ(MemTabEntry(2).block, b[1]);
  EXPECT_EQ(MemTabEntry(3).block, b[0]);
  EXPECT_EQ(MemTabEntry(4).block, b[3]);
  // Growth follows the entry wherever it lies; a free closes the gap.
  MemTabEnsure(b[3], 100, 1);
  EXPECT_EQ(MemTabEntry(4).block, b[3]);
  // 101 elements are needed, and 13 steps of 8 give 104.
  EXPECT_EQ(MemTabEntry(4).capacity, 104);
  MemTabFree(b[1]);
  EXPECT_EQ(MemTabEntry(2).block, b[0]);
  EXPECT_EQ(MemTabEntry(3).block, b[3]);
  // b[3] was also the block used last before the free, so without that forgetting this call would
  // swap it into entry 1.
  MemTabEnsure(b[3], 0, 1);  // the free forgot the last used block: no swap
  EXPECT_EQ(MemTabEntry(3).block, b[3]);
  for (auto& x : b) MemTabFree(x);
}

TEST_F(MemTab, MisuseRaisesTheInternalErrors) {
  char* stray = reinterpret_cast<char*>(this);
  EXPECT_EQ(InternalErrorOf([&] { MemTabEnsure(stray, 0, 1); }), kMemTabEnsureEmpty);
  EXPECT_EQ(InternalErrorOf([&] { MemTabFree(stray); }), kMemTabFreeEmpty);
  char* a = nullptr;
  MemTabAlloc(a, 4, 4);
  // MemTabFree takes the variable by reference and can clear it, so the address is set again. One
  // block is registered now, which turns the error for an empty table into the one for an unknown
  // block.
  stray = reinterpret_cast<char*>(this);
  EXPECT_EQ(InternalErrorOf([&] { MemTabEnsure(stray, 0, 1); }), kMemTabEnsureUnknown);
  uint16_t count = 3;
  // Clearing an unknown or null block is refused by the return value alone, and the count keeps
  // its 3.
  EXPECT_FALSE(MemTabClear(stray, count));
  EXPECT_FALSE(MemTabClear(nullptr, count));
  EXPECT_EQ(count, 3);
  MemTabFree(stray);  // unregistered: nothing freed, variable cleared
  EXPECT_EQ(stray, nullptr);
  EXPECT_EQ(MemTabCount(), 1);
  MemTabFree(a);
  // The text of the raise is shown in the error dialog.
  EXPECT_EQ(ui.shown().back().text, Cz("Interní chyba 60009 !"));
}

TEST_F(MemTab, ZeroGrowStepCannotGrowAndNeverLoops) {
  int32_t* a = nullptr;
  MemTabAlloc(a, 4, 0);
  uint16_t count = 0;
  for (int i = 0; i < 4; ++i) MemTabIncIndex(a, count);
  EXPECT_EQ(count, 4);
  // Four elements fill the block. The fifth needs growth by a step of 0, so it raises and leaves
  // the count at 4.
  EXPECT_EQ(InternalErrorOf([&] { MemTabIncIndex(a, count); }), kMemTabCannotGrow);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(MemTabEntry(1).capacity, 4);
  int32_t offset = 0;
  void* raw = a;
  // A negative length raises the same error, even at offset 0 where the block has room.
  EXPECT_EQ(InternalErrorOf([&] { MemTabAppend(&raw, offset, nullptr, -1); }), kMemTabCannotGrow);
  MemTabFree(a);
}

TEST_F(MemTab, CountStopsAt65535InsteadOfWrapping) {
  uint8_t* a = nullptr;
  MemTabAlloc(a, 1, 1024);
  uint16_t count = 0;
  for (int i = 0; i < 65535; ++i) {
    MemTabIncIndex(a, count);
    // IncIndex has already raised the count and may have moved the block, so the new element is
    // a[count - 1], read through the updated pointer. The values run from 1 to 251, never 0, so an
    // element that was cleared can be told from a written one.
    a[count - 1] = static_cast<uint8_t>(i % 251 + 1);
  }
  ASSERT_EQ(count, 65535);
  // One more would turn the 16-bit count from 65535 into 0, and later elements would land on the
  // first ones.
  EXPECT_EQ(InternalErrorOf([&] { MemTabIncIndex(a, count); }), kMemTabCountFull);
  EXPECT_EQ(count, 65535);
  EXPECT_EQ(a[0], 1) << "element 0 must survive";
  MemTabFree(a);
}

TEST_F(MemTab, IncIndexAndAppendStopCountingWhileErrorTextIsSet) {
  char* a = nullptr;
  MemTabAlloc(a, 4, 4);
  uint16_t count = 0;
  int32_t offset = 0;
  void* raw = a;
  SetErrorText("x");
  // With an error text set, both calls return without raising and without counting.
  MemTabIncIndex(&raw, count);
  MemTabAppend(&raw, offset, "abc", 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(offset, 0);
  ErrorText.clear();
  MemTabAppend(&raw, offset, "abcdef", 6);
  EXPECT_EQ(offset, 6);
  EXPECT_EQ(std::string(static_cast<char*>(raw), 6), "abcdef");
  MemTabAppend(&raw, offset, nullptr, 2);  // reserves only
  EXPECT_EQ(offset, 8);
  EXPECT_EQ(static_cast<char*>(raw)[7], 0);
  // The append of 6 bytes outgrew the capacity of 4 and was made through raw, so a may be stale
  // and the block is freed through raw.
  MemTabFree(&raw);
}

TEST_F(MemTab, ClearThenIncIndexAllocatesOneFreshGrowStep) {
  int16_t* a = nullptr;
  MemTabAlloc(a, 20, 5);
  uint16_t count = 0;
  for (int i = 0; i < 7; ++i) {
    MemTabIncIndex(a, count);
    a[count - 1] = 99;
  }
  ASSERT_TRUE(MemTabClear(a, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(MemTabEntry(1).capacity, 0);
  // After the clear the capacity is 0, yet the pointer stays valid and element 0 reads as zero.
  EXPECT_EQ(a[0], 0);
  MemTabIncIndex(a, count);
  EXPECT_EQ(count, 1);
  // The new size is one grow step of 5, not the 20 first allocated, and none of the old 99s may
  // show through.
  EXPECT_EQ(MemTabEntry(1).capacity, 5);
  EXPECT_EQ(MemTabEntry(1).block, a);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], 0);
  MemTabFree(a);
}

TEST_F(MemTab, StringCollection) {
  StrCollection c;
  StrCollectionInit(c);
  ASSERT_NE(c.block, nullptr);
  std::vector<std::string> texts;
  // Lengths cycle from 0 to 149, so the 1000 texts hold 72000 characters, enough to pass 65535.
  for (int i = 0; i < 1000; ++i) texts.push_back(std::string(static_cast<size_t>(i % 150), char('a' + i % 26)));
  texts.push_back(std::string(300, 'L'));  // cut to 255
  for (const auto& t : texts) StrCollectionAdd(c, t);
  EXPECT_EQ(StrCollectionCount(c), 1001);
  EXPECT_GT(c.used, 65535) << "walks past a 16-bit offset";
  EXPECT_EQ(StrCollectionGet(c, 1), texts[0]);
  // Indexes start at 1: string 500 is texts[499], 49 times 'f'. An index outside 1 to the count
  // gives an empty string.
  EXPECT_EQ(StrCollectionGet(c, 500), texts[499]);
  EXPECT_EQ(StrCollectionGet(c, 1001), std::string(255, 'L'));
  EXPECT_EQ(StrCollectionGet(c, 0), "");
  EXPECT_EQ(StrCollectionGet(c, 1002), "");
  EXPECT_EQ(StrCollectionGet(c, -5), "");

  SetErrorText("earlier failure");
  // While an error text is set, the string is dropped without a raise.
  StrCollectionAdd(c, "lost");
  EXPECT_EQ(StrCollectionCount(c), 1001);
  ErrorText.clear();

  StrCollectionDone(c);
  EXPECT_EQ(c.block, nullptr);
  EXPECT_EQ(StrCollectionCount(c), 0);
  EXPECT_EQ(MemTabCount(), 0);
}

TEST_F(MemTab, StringCollectionCountStopsAt65535) {
  StrCollection c;
  StrCollectionInit(c);
  for (int i = 0; i < 65535; ++i) StrCollectionAdd(c, "");
  // Empty strings use up the count as well. String 65536 is refused, and the last one stored can
  // still be read.
  EXPECT_EQ(InternalErrorOf([&] { StrCollectionAdd(c, "x"); }), kMemTabCountFull);
  EXPECT_EQ(StrCollectionCount(c), 65535);
  EXPECT_EQ(StrCollectionGet(c, 65535), "");
  StrCollectionDone(c);
}
