#include "common/formpos.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/failure.h"
#include "common/inifile.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

class FormPos : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ProgramFolder = dir.path();
    ScreenWidth = 1024;
    ScreenHeight = 768;
  }
  void TearDown() override { ResetFailureState(); }
  testkit::TempDir dir;
};

}  // namespace

TEST_F(FormPos, RestoreKeepsTheWindowOnTheScreen) {
  struct Case {
    FormGeometry stored, want;
  } cases[] = {
      {{10, 20, 1200, 300}, {0, 20, 1024, 300}},    // wider than the screen
      {{900, 0, 300, 200}, {724, 0, 300, 200}},     // moved back
      {{-50, 0, 1100, 100}, {-50, 0, 1024, 100}},   // starts left of pixel 1: cut, not moved
      {{0, 700, 100, 200}, {0, 568, 100, 200}},     // the same rule downwards
      {{5, 5, 100, 900}, {5, 0, 100, 768}},
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, 1024, 768}},  // no overflow on edited values
      {{100, 100, 200, 200}, {100, 100, 200, 200}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveFormPos("TFileView", c.stored));
    FormGeometry g{1, 2, 3, 4};
    RestoreFormPos("TFileView", g);
    EXPECT_EQ(g.left, c.want.left) << c.stored.left << "," << c.stored.width;
    EXPECT_EQ(g.top, c.want.top);
    EXPECT_EQ(g.width, c.want.width);
    EXPECT_EQ(g.height, c.want.height);
  }
}

TEST_F(FormPos, SectionCarriesTheSuffixAndMissingKeysKeepCurrentValues) {
  ASSERT_TRUE(SaveFormPos("TFMain", {1, 2, 3, 4}, "Editor"));
  EXPECT_EQ(IniReadKey("TFMain.Editor", "Height", ""), "4");
  EXPECT_EQ(IniReadKey("TFMain", "Height", "none"), "none");
  const std::string ini = testkit::ReadWholeFile(dir / "qvo32.ini");
  EXPECT_EQ(ini, "[TFMain.Editor]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n");

  ASSERT_TRUE(IniWriteKey("TFOther", "Width", "500"));
  FormGeometry g{30, 40, 50, 60};
  RestoreFormPos("TFOther", g);
  EXPECT_EQ(g.left, 30);
  EXPECT_EQ(g.top, 40);
  EXPECT_EQ(g.width, 500);
  EXPECT_EQ(g.height, 60);
}
