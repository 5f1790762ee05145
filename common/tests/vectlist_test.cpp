/*
 * Checks a list that keeps typed items packed in one growing byte buffer, each stored as a length
 * byte, a type character and the data. Items are numbered from 1, and the calls answer with codes
 * for success, a full list, data too long or no such item. The fixed tests pin down the layout,
 * the size limits, the growth steps and the handling of a null list. The last test runs random
 * operations against a plain vector and compares after each step, which also exercises the cached
 * position that a list carries between calls.
 */
#include "common/vectlist.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

using namespace qvo;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a missing item is
// reported with its number and the test goes on.
std::string ItemData(TVectList& l, int n, char* type = nullptr) {
  char t = 0;
  std::string d;
  EXPECT_EQ(GetVectItem(&l, n, t, d), kVectOk) << n;
  if (type) *type = t;
  return d;
}

// The list keeps the bytes between used and capacity at zero, also after items were deleted or the
// list was cleared.
bool TailIsZero(const TVectList& l) {
  for (int32_t i = l.used; i < l.capacity; ++i)
    if (l.data[size_t(i)] != 0) return false;
  return true;
}

}  // namespace

TEST(VectList, FirstAddAllocates1024AndItemsArePacked) {
  TVectList l;
  EXPECT_EQ(AddVectItem(&l, 'C', "ab"), kVectOk);
  EXPECT_EQ(l.capacity, 1024);
  EXPECT_EQ(l.used, 4);
  EXPECT_EQ(AddVectItem(&l, 'N', ""), kVectOk);  // an empty item takes 2 bytes
  EXPECT_EQ(l.used, 6);
  // The length byte counts the type and the data, so "ab" gives 3. The literal is split after \x03
  // because the letters C, a and b would otherwise be read as more hex digits.
  EXPECT_EQ(std::string(l.data.begin(), l.data.begin() + 6), std::string("\x03" "Cab\x01N", 6));
  char type = 0;
  EXPECT_EQ(ItemData(l, 2, &type), "");
  EXPECT_EQ(type, 'N');
  EXPECT_EQ(GetVectCount(&l), 2);
  EXPECT_TRUE(TailIsZero(l));
}

TEST(VectList, DataLengthRules) {
  TVectList l;
  // 254 is the most an item holds: with the type that makes 255, the largest value of the length
  // byte. Type 'C' is cut silently, while 'N' is refused and the list stays as it was.
  EXPECT_EQ(AddVectItem(&l, 'C', std::string(255, 'x')), kVectOk);  // type 'C' is cut to 254
  EXPECT_EQ(ItemData(l, 1), std::string(254, 'x'));
  EXPECT_EQ(AddVectItem(&l, 'N', std::string(255, 'x')), kVectDataTooLong);
  EXPECT_EQ(InsertVectItem(&l, 0, 'N', std::string(255, 'x')), kVectDataTooLong);
  EXPECT_EQ(GetVectCount(&l), 1);
  EXPECT_EQ(AddVectItem(&l, 'N', std::string(254, 'y')), kVectOk);
}

TEST(VectList, LimitOf65520Bytes) {
  TVectList l;
  // 65500 bytes in items of 254 data bytes and a filler.
  while (l.used + 256 <= 65500) ASSERT_EQ(AddVectItem(&l, 'C', std::string(254, 'a')), kVectOk);
  // The loop stops after 255 items of 256 bytes, at 65280, so the filler has 218 data bytes and
  // takes 220.
  ASSERT_EQ(AddVectItem(&l, 'C', std::string(size_t(65500 - l.used - 2), 'b')), kVectOk);
  ASSERT_EQ(l.used, 65500);
  const uint16_t count = l.count;
  EXPECT_EQ(AddVectItem(&l, 'C', std::string(20, 'z')), kVectFull);  // 65522 needed
  EXPECT_EQ(InsertVectItem(&l, 1, 'C', std::string(20, 'z')), kVectFull);
  EXPECT_EQ(l.used, 65500);
  EXPECT_EQ(l.count, count);
  EXPECT_EQ(AddVectItem(&l, 'C', std::string(18, 'z')), kVectOk);  // exactly 65520
  EXPECT_EQ(l.used, 65520);
  // Another step of 1024 would have led to 65536; the capacity stops at the limit instead.
  EXPECT_EQ(l.capacity, 65520);
  // Even an empty item needs two bytes, and none are left.
  EXPECT_EQ(AddVectItem(&l, 'C', ""), kVectFull);
  EXPECT_EQ(ItemData(l, l.count), std::string(18, 'z'));
}

TEST(VectList, GrowthSteps) {
  TVectList l;
  EXPECT_EQ(EnsureVectCapacity(&l, 1), kVectOk);
  EXPECT_EQ(l.capacity, 1024);
  EXPECT_EQ(EnsureVectCapacity(&l, 1024), kVectOk);  // fits
  EXPECT_EQ(l.capacity, 1024);
  EXPECT_EQ(EnsureVectCapacity(&l, 1025), kVectOk);  // capacity + 1024
  EXPECT_EQ(l.capacity, 2048);
  // 2048 + 1024 = 3072 is still too small for 5001, so the need itself decides, rounded up to
  // 5008.
  EXPECT_EQ(EnsureVectCapacity(&l, 5001), kVectOk);  // the need, to a multiple of 16
  EXPECT_EQ(l.capacity, 5008);
  EXPECT_EQ(EnsureVectCapacity(&l, 65521), kVectFull);
  EXPECT_EQ(l.capacity, 5008);
}

TEST(VectList, InsertDeleteAndFind) {
  TVectList l;
  AddVectItem(&l, 'C', "one");
  AddVectItem(&l, 'C', "two");
  AddVectItem(&l, 'C', "three");
  DeleteVectItem(&l, 1);
  EXPECT_EQ(ItemData(l, 1), "two");
  // The number names the item to insert after: 0 puts the new one in front, and the count or
  // anything above it appends.
  InsertVectItem(&l, 0, 'C', "front");
  InsertVectItem(&l, l.count, 'C', "end");
  InsertVectItem(&l, 99, 'C', "end2");
  InsertVectItem(&l, 1, 'N', "mid");
  const char* expected[] = {"front", "mid", "two", "three", "end", "end2"};
  ASSERT_EQ(GetVectCount(&l), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ItemData(l, i + 1), expected[i]);

  EXPECT_EQ(FindVectItem(&l, 'C', "two"), 3);
  EXPECT_EQ(FindVectItem(&l, 'N', "two"), 0);   // the type must match
  EXPECT_EQ(FindVectItem(&l, 'N', "middle"), 2);  // a longer text beginning with the item's data
  EXPECT_EQ(FindVectItem(&l, 'N', "mi"), 0);      // a shorter text never reads past its end
  EXPECT_EQ(FindVectItem(&l, 'C', "tw"), 0);

  char type;
  std::string d;
  EXPECT_EQ(GetVectItem(&l, 0, type, d), kVectNoItem);
  EXPECT_EQ(GetVectItem(&l, 7, type, d), kVectNoItem);
  // Numbers outside 1 to the count delete nothing.
  DeleteVectItem(&l, 0);
  DeleteVectItem(&l, 7);
  EXPECT_EQ(GetVectCount(&l), 6);
  DeleteVectItem(&l, 6);
  // A delete drops the cached position, since the offsets behind the deleted item no longer hold.
  EXPECT_EQ(l.cacheIndex, 0);
  EXPECT_TRUE(TailIsZero(l));
}

TEST(VectList, GetRespectsTheCallersBuffer) {
  TVectList l;
  AddVectItem(&l, 'C', "abcdefgh");
  // The fourth byte lies beyond the size passed below and must keep its '-'.
  char buf[4] = {'-', '-', '-', '-'};
  char type = 0;
  uint16_t len = 0;
  EXPECT_EQ(GetVectItem(&l, 1, type, len, buf, 3), kVectOk);
  EXPECT_EQ(len, 8);  // the item's length: more than the buffer took
  EXPECT_EQ(std::string(buf, 4), "abc-");
  // With no buffer and size 0 the call still gives the type and length.
  EXPECT_EQ(GetVectItem(&l, 1, type, len, nullptr, 0), kVectOk);
  EXPECT_EQ(len, 8);
}

TEST(VectList, NullListAndClearFreeCopyCompact) {
  // Adding to a null list reports success although nothing is stored.
  EXPECT_EQ(AddVectItem(nullptr, 'C', "x"), kVectOk);
  EXPECT_EQ(InsertVectItem(nullptr, 0, 'C', "x"), kVectOk);
  EXPECT_EQ(GetVectCount(nullptr), 0);
  EXPECT_EQ(FindVectItem(nullptr, 'C', "x"), 0);
  char t;
  std::string d;
  EXPECT_EQ(GetVectItem(nullptr, 1, t, d), kVectNoItem);
  DeleteVectItem(nullptr, 1);
  ClearVectList(nullptr);
  FreeVectList(nullptr);

  TVectList l;
  // Item n holds n - 1 copies of the nth letter, so item 5 is "eeee" and the first item is empty.
  for (int i = 0; i < 10; ++i) AddVectItem(&l, 'C', std::string(size_t(i), 'a' + char(i)));
  TVectList copy;
  EXPECT_TRUE(CopyVectList(&l, copy));
  EXPECT_EQ(copy.capacity, l.capacity);
  // The copy has a buffer of its own, which is why clearing the source below leaves its items
  // readable.
  EXPECT_NE(copy.data.data(), l.data.data());
  ClearVectList(&l);
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.used, 0);
  EXPECT_EQ(l.capacity, 1024);  // the buffer stays
  EXPECT_EQ(ItemData(copy, 10), std::string(9, 'j'));
  EXPECT_TRUE(CompactVectList(&copy));
  EXPECT_EQ(copy.capacity, copy.used);
  EXPECT_EQ(ItemData(copy, 5), std::string(4, 'e'));
  // Compacting left no spare byte, so this add has to grow the buffer again.
  EXPECT_EQ(AddVectItem(&copy, 'C', "more"), kVectOk);
  EXPECT_EQ(ItemData(copy, 11), "more");
  FreeVectList(&copy);
  EXPECT_EQ(copy.capacity, 0);
  EXPECT_EQ(copy.count, 0);
  EXPECT_TRUE(copy.data.empty());
}

TEST(VectList, RandomOperationsAgreeWithAModel) {
  // The fixed seed repeats the same operations on each run, so a failure can be reproduced.
  std::mt19937 rng(4711);
  TVectList l;
  std::vector<std::pair<char, std::string>> model;
  auto randomData = [&] {
    std::string s(rng() % 40, '\0');
    for (char& c : s) c = char('a' + rng() % 3);  // short alphabet: prefixes and repeats are common
    return s;
  };
  for (int step = 0; step < 20000; ++step) {
    const int count = int(model.size());
    switch (rng() % 6) {
      case 0: {
        std::string d = randomData();
        char type = "CN"[rng() % 2];
        ASSERT_EQ(AddVectItem(&l, type, d), kVectOk);
        model.emplace_back(type, d);
        break;
      }
      case 1: {
        // Ranges from -1 to count + 1, one past each end; the model clamps it to the front or the
        // end as the list is expected to.
        int n = int(rng() % (count + 3)) - 1;
        std::string d = randomData();
        ASSERT_EQ(InsertVectItem(&l, n, 'C', d), kVectOk);
        size_t at = size_t(std::clamp(n, 0, count));
        model.insert(model.begin() + long(at), {'C', d});
        break;
      }
      case 2: {
        // Also keeps the modulo below from dividing by zero.
        if (count == 0) break;
        int n = int(rng() % count) + 1;
        DeleteVectItem(&l, n);
        model.erase(model.begin() + (n - 1));
        break;
      }
      case 3:
      case 4: {
        // Walks forwards and backwards use the cached offset.
        int n = int(rng() % (count + 2));
        char type;
        std::string d;
        int32_t code = GetVectItem(&l, n, type, d);
        if (n >= 1 && n <= count) {
          ASSERT_EQ(code, kVectOk);
          ASSERT_EQ(type, model[size_t(n - 1)].first);
          ASSERT_EQ(d, model[size_t(n - 1)].second);
        } else {
          ASSERT_EQ(code, kVectNoItem);
        }
        break;
      }
      case 5: {
        std::string probe = randomData();
        char type = "CN"[rng() % 2];
        int expected = 0;
        // The first item of the type whose whole data begins the probe is expected. An empty item
        // of that type therefore matches any probe.
        for (size_t i = 0; i < model.size(); ++i)
          if (model[i].first == type && probe.compare(0, model[i].second.size(), model[i].second) == 0 &&
              probe.size() >= model[i].second.size()) {
            expected = int(i) + 1;
            break;
          }
        ASSERT_EQ(FindVectItem(&l, type, probe), expected);
        break;
      }
    }
    ASSERT_EQ(GetVectCount(&l), model.size());
    // Keeps the list far below its limit, so that adds and inserts can be expected to succeed: 301
    // items of at most 39 + 2 bytes make 12341.
    if (model.size() > 300) {
      ClearVectList(&l);
      model.clear();
    }
  }
  // A full sequential walk agrees as well.
  for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(ItemData(l, int(i) + 1), model[i].second);
  EXPECT_TRUE(TailIsZero(l));
}
