// Names inside short texts: a name too long for its text's 255 bytes is
// shortened in its middle, and the words around it stay whole.
#include <gtest/gtest.h>

#include "common/textname.h"

#include <filesystem>

#include "common/buftext.h"
#include "common/failure.h"
#include "common/fileutil.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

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
// The error box drops the '~' marks around names, not the '~' of a name
// itself: the copy "QVO.~pc", a folder "~tmp", a name ending in '~'.
const char* const kTildeNames[] = {"QVO.~pc", "~tmp/x.txt", "a.old~", "PROGRA~1/b~~c"};

TEST(TextName, AFileNameWithATildeReachesTheErrorBoxWhole) {
  testkit::TempDir dir;
  for (const char* name : kTildeNames) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    ui::ScriptedUi ui;
    // A failure of a file operation, as the file services set it.
    ErrorText.clear();
    ASSERT_TRUE(SetFileErrorText(Cz("zápisu"), path, platform::kDosAccessDenied));
    ShowErrorBox(ErrorText);
    // A text the lexer sets, marked: the file's name between '~'.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testkit::WriteWholeFile(path, "Klic='bez konce");
    ErrorText.clear();
    {
      TBufTextFile f(path);
      f.OpenBufFile(kBufModeReadOnly);
      std::string key, text;
      f.ReadKeyName(key);
      f.ReadApostrophStr(text);
      f.CloseBufFile();
    }
    ASSERT_FALSE(ErrorText.empty());
    ShowErrorBox(ErrorText);
    ErrorText.clear();
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_NE(ui.shown()[0].text.find(" " + path + " ("), std::string::npos) << ui.shown()[0].text;
    EXPECT_NE(ui.shown()[1].text.find(" " + path), std::string::npos) << ui.shown()[1].text;
  }
}

// Names put into texts by hand are marked the same way; the marks go, the
// name stays, also when it is shortened to fit.
TEST(TextName, TheMarksAroundANameGoAndItsOwnTildesStay) {
  for (const char* name : kTildeNames) {
    SCOPED_TRACE(name);
    const std::string path = "/home/u/" + std::string(name);
    ui::ScriptedUi ui;
    ShowErrorBox(Cz("Chyba čtení souboru ~") + BoxName(path) + "~.");
    ShowErrorBox(TextWithName(std::string(200, 'x') + "~", BoxName("/home/" + std::string(60, 'd') + "/" + name), "~."));
    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].text, Cz("Chyba čtení souboru ") + path + ".");
    EXPECT_TRUE(ui.shown()[1].text.ends_with("/" + std::string(name) + ".")) << ui.shown()[1].text;
  }
  ui::ScriptedUi ui;
  ShowErrorBox("~~~");
  ShowErrorBox("a~b~c");
  EXPECT_EQ(ui.shown()[0].text, "~");
  EXPECT_EQ(ui.shown()[1].text, "abc");
}

}  // namespace qvo
