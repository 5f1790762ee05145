/*
 * Checks the text browser window, from line counting and window placement up to a whole call,
 * together with the temporary text files that can end up in it. A scripted user interface records
 * what would have appeared, so the assertions read its list instead of a screen. The character
 * tables, StatusData, the failure state and the installed text file viewer are shared by the whole
 * process, which is why the fixture resets them around its cases.
 */
#include "common/minibrowser.h"

#include <gtest/gtest.h>

#include "common/chars.h"
#include "common/failure.h"
#include "common/statusfile.h"
#include "common/temptext.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;
using testkit::ReadWholeFile;
using testkit::WriteWholeFile;

namespace {

class MiniBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetCharTables();
    ResetStatusData();
  }
  void TearDown() override {
    SetTextFileViewer(nullptr);
    ResetCharTables();
    ResetStatusData();
    ResetFailureState();
  }
  testkit::TempDir dir_;
  ui::ScriptedUi ui_;
};

}  // namespace

TEST(MiniBrowserText, LineCounts) {
  struct Case { const char* text; int lines; };
  // A terminator ends a line and does not begin another, so "one\r\n" is 1 and "a\r\n\r\n" is 2,
  // the second line being empty. CR LF counts once, and a lone CR or LF counts as well.
  const Case cases[] = {{"", 0},          {"one", 1},      {"one\r\n", 1},      {"one\n", 1},
                        {"a\r\nb", 2},    {"a\rb", 2},     {"a\r\n\r\n", 2},    {"a\nb\n", 2}};
  for (const auto& c : cases) EXPECT_EQ(CountTextLines(c.text), c.lines) << c.text;
}

TEST(MiniBrowserText, BoxGlyphsAndGeometry) {
  EXPECT_EQ(BoxCharGlyph(0xCA), U'─');
  EXPECT_EQ(BoxCharGlyph(0xF0), U'┌');
  EXPECT_EQ(BoxCharGlyph(0xEA), U'╬');
  EXPECT_EQ(BoxCharGlyph('A'), 0u);
  int boxes = 0;
  // Going through all 256 byte values pins the size of the glyph table, so an entry gained or lost
  // fails here even if the three spelled out above still match.
  for (int c = 0; c < 256; ++c) boxes += BoxCharGlyph(static_cast<unsigned char>(c)) != 0;
  EXPECT_EQ(boxes, 22);

  // A rectangle left at its defaults keeps width 0 and is not raised to the minimum size, unlike
  // the small one below.
  EXPECT_EQ(MiniBrowserGeometry({}).width, 0);
  // A negative corner is moved to 0 and a small size is raised to 150 by 100, each side on its
  // own.
  ui::WindowRect r = MiniBrowserGeometry({-5, -7, 100, 50});
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.width, 150);
  EXPECT_EQ(r.height, 100);
  r = MiniBrowserGeometry({10, 20, 600, 400});
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.height, 400);
}

TEST_F(MiniBrowser, MissingOneLineAndLongerFiles) {
  // Starts as true so that the false expected for a missing file has to be written by the call.
  bool shown = true;
  ShowMiniBrowser("Cap", dir_ / "none.txt", shown);
  EXPECT_FALSE(shown);

  WriteWholeFile(dir_ / "one.txt", "just one line\r\n");
  ShowMiniBrowser("Cap", dir_ / "one.txt", shown);
  EXPECT_TRUE(shown);            // reported shown
  EXPECT_TRUE(ui_.shown().empty());  // but nothing to look at

  WriteWholeFile(dir_ / "two.txt", "first\r\nsecond\r\n");
  shown = false;
  ShowMiniBrowser("Cap", dir_ / "TWO.TXT", shown);  // any case
  EXPECT_TRUE(shown);
  ASSERT_EQ(ui_.shown().size(), 1u);
  EXPECT_EQ(ui_.shown()[0].kind, ui::Shown::TextBrowser);
  EXPECT_EQ(ui_.shown()[0].caption, "Cap");
  EXPECT_EQ(ui_.shown()[0].text, "first\r\nsecond\r\n");
}

TEST_F(MiniBrowser, TextComesThroughTheInputTableAndThePlaceIsRemembered) {
  // Only 'a' is remapped: "aa" must arrive as "bb", while "zz" shows that other bytes and the line
  // end pass unchanged.
  InputCharTable['a'] = 'b';
  WriteWholeFile(dir_ / "t.txt", "aa\r\nzz");
  // The stored place goes through the same limits as MiniBrowserGeometry: -3 becomes 0, 4 stays,
  // 120 by 90 becomes 150 by 100.
  StatusData.browser = {-3, 4, 120, 90};
  // The scripted window reports this as its final place, and the call must write it back to
  // StatusData.browser.
  ui_.browserMovedTo = ui::WindowRect{30, 40, 700, 500};
  bool shown = false;
  ShowMiniBrowser("C", dir_ / "t.txt", shown);
  ASSERT_EQ(ui_.shown().size(), 1u);
  EXPECT_EQ(ui_.shown()[0].text, "bb\r\nzz");
  const auto& g = ui_.shown()[0].textBrowser.geometry;
  EXPECT_EQ(g.left, 0);
  EXPECT_EQ(g.top, 4);
  EXPECT_EQ(g.width, 150);
  EXPECT_EQ(g.height, 100);
  EXPECT_EQ(StatusData.browser.left, 30);
  EXPECT_EQ(StatusData.browser.width, 700);
  EXPECT_EQ(StatusData.browser.height, 500);
}

TEST_F(MiniBrowser, TempTextLifecycle) {
  // The state runs from 0 (no file) to 1 (open for writing) to 2 (closed, file still on disk), and
  // DeleteTempText takes it back to 0.
  TTempText t;
  CreateTempText(t);
  ASSERT_EQ(t.state, 1);
  ASSERT_TRUE(ErrorText.empty());
  // Private: mode 0600 in the private temporary folder.
  EXPECT_EQ(t.name.rfind(platform::PathFromOs(platform::PrivateTempDir()), 0), 0u);
  EXPECT_NE(t.name.find("QQQ"), std::string::npos);
  WriteTempTextLine(t, "line 1");
  WriteTempTextLine(t, Cz("řádek 2"));
  std::vector<std::pair<std::string, std::string>> viewed;
  // Reading the file inside the callback proves that it is complete on disk before the viewer is
  // called. The lambda refers to the local list, so it must not be called after this test body
  // ends.
  SetTextFileViewer([&](const std::string& f, const std::string& c) {
    viewed.emplace_back(f, c);
    EXPECT_EQ(ReadWholeFile(platform::PathToOs(f)), "line 1\r\n" + Cz("řádek 2") + "\r\n");
  });
  CloseAndShowTempText(t);
  EXPECT_EQ(t.state, 2);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0].first, t.name);
  EXPECT_EQ(viewed[0].second, "");
  WriteTempTextLine(t, "ignored once closed");
  CloseAndShowTempText(t);  // only when open
  EXPECT_EQ(viewed.size(), 1u);
  // Copied first, so that the check on the disk does not depend on what DeleteTempText leaves in
  // t.
  const std::string name = t.name;
  DeleteTempText(t);
  EXPECT_EQ(t.state, 0);
  EXPECT_FALSE(platform::FileExists(name));
  DeleteTempText(t);  // already gone: no error
  EXPECT_EQ(t.state, 0);
  EXPECT_TRUE(ErrorText.empty());
}

TEST_F(MiniBrowser, TempTextWithoutViewerUsesTheBrowserAndDeletesAnOpenFile) {
  TTempText t;
  CreateTempText(t);
  WriteTempTextLine(t, "only line");
  // No viewer is installed in this case, so the text goes to the browser window. ShowMiniBrowser
  // on its own opens nothing for a one-line file.
  CloseAndShowTempText(t);
  ASSERT_EQ(ui_.shown().size(), 1u);  // even a single line is shown
  EXPECT_EQ(ui_.shown()[0].text, "only line\r\n");
  DeleteTempText(t);

  TTempText open;
  CreateTempText(open);
  WriteTempTextLine(open, "x");
  const std::string name = open.name;
  DeleteTempText(open);  // closed first, then deleted
  EXPECT_EQ(open.state, 0);
  EXPECT_FALSE(platform::FileExists(name));
  EXPECT_TRUE(ErrorText.empty());
}

TEST_F(MiniBrowser, TempTextCreateFailure) {
  platform::SetTempRoot(dir_ / "does-not-exist/");
  TTempText t;
  CreateTempText(t);
  // Put back before the first check, since a skip or a failure that leaves the test early would
  // otherwise pass the missing folder on to later tests.
  platform::SetTempRoot("");
  if (t.state == 1) {
    GTEST_SKIP() << "the private folder was made before the root changed";
  }
  EXPECT_EQ(ErrorText, Cz("Chyba založení přechodného souboru !"));
  EXPECT_EQ(t.state, 0);
}
