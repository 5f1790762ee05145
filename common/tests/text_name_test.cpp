// Names inside short texts: a name too long for its text's 255 bytes is
// shortened in its middle, and the words around it stay whole.
#include <gtest/gtest.h>

#include "common/textname.h"

namespace qvo {
namespace {

TEST(TextName, ANameIsShortenedInItsMiddleKeepingItsFirstFolderAndItsEnd) {
  struct Case {
    std::string name;
    size_t room;
    std::string shortened;
  } cases[] = {
      {"/home/jana/vykazy/vyk.tk3", 40, "/home/jana/vykazy/vyk.tk3"},
      {"/home/jana/vykazy/vyk.tk3", 25, "/home/jana/vykazy/vyk.tk3"},
      {"/home/jana/vykazy/vyk.tk3", 20, "/home/\x85ykazy/vyk.tk3"},
      // Where the first folder leaves the file's name no room, the end alone.
      {"/home/jana/vykazy/vyk.tk3", 12, "\x85" "azy/vyk.tk3"},
      {"/home/jana/vykazy/dlouhe_jmeno.tk3", 12, "\x85" "e_jmeno.tk3"},
      {"vyk.tk3", 5, "\x85.tk3"},
      {"vyk.tk3", 1, "\x85"},
      {"vyk.tk3", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string got = ShortenedName(c.name, c.room);
    EXPECT_EQ(got, c.shortened) << c.name << " in " << c.room;
    EXPECT_LE(got.size(), c.room) << c.name;
  }
}

TEST(TextName, TheTextAroundALongNameStaysWhole) {
  const std::string name = "/home/" + std::string(400, 'a') + "/vyk.tk3";
  const std::string before = "Soubor ", after = " je kratší: celých vět je 7 z 20.";
  const std::string text = TextWithName(before, name, after);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, before.size() + 6), before + "/home/");
  EXPECT_EQ(text.substr(text.size() - after.size() - 8), "/vyk.tk3" + after);
  // A short name is left as it is.
  EXPECT_EQ(TextWithName(before, "/tmp/vyk.tk3", after), before + "/tmp/vyk.tk3" + after);
  // Words that leave no room for a name: cut at 255 as any short text.
  const std::string words(250, 'w');
  EXPECT_EQ(TextWithName(words, name, ""), (words + name).substr(0, 255));
}

}  // namespace
}  // namespace qvo
