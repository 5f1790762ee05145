#include "common/findrepl.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/lebytes.h"

namespace qvo {
namespace {

std::string Le32(uint32_t v) {
  std::string s;
  platform::LeAppendU32(s, v);
  return s;
}

// A history whose count is zero or negative holds no strings: the block
// reads with the fields around it, it is not refused as damaged.
TEST(FindReplBlockTest, HistoryCountOfZeroOrLessHoldsNoStrings) {
  struct Case {
    const char* name;
    uint32_t findCount;
    uint32_t replaceCount;
  } cases[] = {
      {"both zero", 0, 0},
      {"find minus one", 0xFFFFFFFFu, 0},
      {"find most negative", 0x80000000u, 0},
      {"replace minus one", 0, 0xFFFFFFFFu},
      {"both negative", 0xFFFFFFFEu, 0x80000000u},
  };
  for (const Case& c : cases) {
    std::string block;
    block += char(5);  // options
    block += char(1);  // find only
    block += char(3) + std::string("abc");
    block += char(2) + std::string("xy");
    block += Le32(c.findCount);
    block += Le32(c.replaceCount);
    TFindReplDlgParam p;
    p.findHistory = {"old"};
    p.replaceHistory = {"old"};
    ASSERT_TRUE(ReadFindReplBlock(p, block)) << c.name;
    EXPECT_EQ(p.options, 5) << c.name;
    EXPECT_TRUE(p.findOnly) << c.name;
    EXPECT_EQ(p.findText, "abc") << c.name;
    EXPECT_EQ(p.replaceText, "xy") << c.name;
    EXPECT_TRUE(p.findHistory.empty()) << c.name;
    EXPECT_TRUE(p.replaceHistory.empty()) << c.name;
  }
}

// A negative count is followed by the next field at once: strings after it
// are more than the block holds, and a count beyond the rest is damage.
TEST(FindReplBlockTest, BytesBeyondANegativeCountOrACountBeyondTheRestAreDamage) {
  const std::string head = std::string("\0\0\0\0", 4);
  const std::string cases[] = {
      head + Le32(0xFFFFFFFFu) + Le32(0) + std::string("\x01" "a", 2),
      head + Le32(0xFFFFFFFFu) + Le32(1),
      head + Le32(0x7FFFFFFFu) + Le32(0),
  };
  for (const std::string& block : cases) {
    TFindReplDlgParam p;
    p.findText = "kept?";
    EXPECT_FALSE(ReadFindReplBlock(p, block));
    EXPECT_EQ(p.findText, "");
  }
}

}  // namespace
}  // namespace qvo
