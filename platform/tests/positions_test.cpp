#include "platform/positions.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using qvo::platform::TextPositions;

// A list grown one element at a time (moving in memory as it grows) finds
// the first position of every key, as a search from the start would, whether
// its table was reserved or grew on the way.
TEST(TextPositions, AGrowingListFindsTheFirstPositionOfEachKey) {
  for (size_t reserved : {size_t(0), size_t(5000)}) {
    std::vector<std::string> list;
    auto keyAt = [&list](size_t i) { return std::string_view(list[i]); };
    TextPositions<decltype(keyAt)> positions(keyAt);
    positions.Reserve(reserved);
    std::map<std::string, size_t> first;
    for (size_t i = 0; i < 5000; ++i) {
      // Every key three times over the list, the empty one among them.
      list.push_back(i % 3 ? "K" + std::to_string((i * 7919) % 1667) : i % 9 ? std::to_string(i) : "");
      const bool put = positions.Put(i);
      EXPECT_EQ(put, first.emplace(list[i], i).second) << i;
    }
    for (const auto& [key, position] : first) EXPECT_EQ(positions.Find(key), position) << key;
    EXPECT_EQ(positions.Find("K1667"), positions.kAbsent);
    EXPECT_EQ(positions.Find("K1"), first.at("K1"));
  }
  std::vector<std::string> none;
  auto keyAt = [&none](size_t i) { return std::string_view(none[i]); };
  EXPECT_EQ(TextPositions<decltype(keyAt)>(keyAt).Find(""), size_t(-1));
}
