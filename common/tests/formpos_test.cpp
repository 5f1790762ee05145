#include "common/formpos.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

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
      {{-50, 0, 1100, 100}, {0, 0, 1024, 100}},     // starts left of the screen: cut and moved in
      {{-3000, -2000, 700, 500}, {0, 0, 700, 500}},  // from a monitor since removed
      {{-1920, 0, 1900, 1000}, {0, 0, 1024, 768}},   // larger and wholly off the left: shrunk too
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

// The frame a window manager draws counts, and no size goes below the
// window's minimum (the window would grow past the screen again).
TEST(FitOnScreen, TheWholeFrameLiesOnTheScreen) {
  struct Case {
    FormGeometry kept, want;
    FrameExtents frame;
    int minWidth, minHeight;
  } cases[] = {
      {{-1920, 0, 1900, 1000}, {0, 0, 1270, 990}, {5, 25, 5, 9}, 450, 300},
      {{0, 600, 700, 400}, {0, 590, 700, 400}, {5, 25, 5, 9}, 0, 0},      // the status line not off the bottom
      {{1200, 900, 100, 50}, {830, 724, 450, 300}, {0, 0, 0, 0}, 450, 300},  // below the minimum
      {{10, 10, 100, 100}, {0, 10, 2000, 1000}, {0, 0, 0, 0}, 2000, 1000},  // a minimum larger than the screen
      {{600, 400, 640, 480}, {600, 400, 640, 480}, {0, 0, 0, 0}, 0, 0},
      {{700, 600, 640, 480}, {640, 544, 640, 480}, {0, 0, 0, 0}, 0, 0},   // moved back
      {{50, 60, 1300, 1100}, {0, 0, 1280, 1024}, {0, 0, 0, 0}, 0, 0},     // larger: origin and shrunk
      {{10, 10, 100, 100}, {10, 10, 100, 100}, {5, 25, 5, 9}, 0, 0},
  };
  for (const Case& c : cases) {
    FormGeometry g = c.kept;
    FitOnScreen(g, 1280, 1024, c.frame, c.minWidth, c.minHeight);
    EXPECT_EQ(std::vector<int>({g.left, g.top, g.width, g.height}),
              std::vector<int>({c.want.left, c.want.top, c.want.width, c.want.height}))
        << c.kept.left << "," << c.kept.top;
  }
}

// A window with no place kept (its defaults 0) gets no size either: a size
// of 1 would pass for a kept one, and the main window would open at its
// minimum instead of its opening place.
TEST_F(FormPos, NoKeptPlaceGivesNoSize) {
  FormGeometry g;
  RestoreFormPos("TFMain", g);
  EXPECT_EQ(std::vector<int>({g.left, g.top, g.width, g.height}), std::vector<int>({0, 0, 0, 0}));
  ASSERT_TRUE(SaveFormPos("TFMain", {-1920, 0, -5, 0}));  // sizes edited away
  RestoreFormPos("TFMain", g);
  EXPECT_EQ(std::vector<int>({g.left, g.top, g.width, g.height}), std::vector<int>({0, 0, 0, 0}));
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
