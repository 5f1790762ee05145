// Millimetres and pixels, page keys and where the field editor stands.
#include <gtest/gtest.h>

#include "editor/panelgeometry.h"

namespace qvo::editor {
namespace {

TEST(PanelGeometry, MillimetresToPixelsRoundLikeTheScreen) {
  struct Case {
    float mm, dpi;
    int px;
  };
  const Case cases[] = {
      {0, 96, 0},          // 0.5 rounds to the even 0
      {25.4f, 96, 96},     // 96.5 rounds to the even 96
      {25.4f, 120, 120},   // 120.5 to 120
      {10, 96, 38},        // 37.795 + 0.5
      {1, 96, 4},          // 3.78 + 0.5 = 4.28
      {297, 96, 1123},     // an A4 page's height: 1122.52 + 0.5
      {-5, 96, -18},
  };
  for (const Case& c : cases) EXPECT_EQ(MmToPx(c.mm, c.dpi), c.px) << c.mm << " mm at " << c.dpi;
  EXPECT_FLOAT_EQ(PxToMm(96, 96), 25.4f);
  EXPECT_EQ(PxToMm(10, 0), 0.0f);
}

TEST(PanelGeometry, PageKeysScrollThenTurnThePage) {
  const ScrollAxis middle{300, 600, 400, 10};
  EXPECT_EQ(PageUpKey(middle, 2).pos, 0);  // 300 - 390, not below 0
  EXPECT_EQ(PageUpKey(middle, 2).pageDelta, 0);
  EXPECT_EQ(PageDownKey(middle, 2, 3).pos, 600);  // 300 + 390, not beyond the range
  const ScrollAxis top{0, 600, 400, 10};
  const ScrollAxis bottom{600, 600, 400, 10};
  // PgUp at the top of page 3: page 2 at its bottom.
  EXPECT_EQ(PageUpKey(top, 3).pageDelta, -1);
  EXPECT_EQ(PageUpKey(top, 3).pos, 600);
  // At the top of page 1 and at the bottom of the last page nothing happens.
  EXPECT_EQ(PageUpKey(top, 1).pageDelta, 0);
  EXPECT_EQ(PageUpKey(top, 1).pos, 0);
  EXPECT_EQ(PageDownKey(bottom, 3, 3).pageDelta, 0);
  EXPECT_EQ(PageDownKey(bottom, 3, 3).pos, 600);
  // At the end of a page before the last: the next one from its top.
  EXPECT_EQ(PageDownKey(bottom, 2, 3).pageDelta, 1);
  EXPECT_EQ(PageDownKey(bottom, 2, 3).pos, 0);
  EXPECT_EQ(ScrollBy(middle, 1000), 600);
  EXPECT_EQ(ScrollBy(middle, -1000), 0);
}

TEST(PanelGeometry, EditorStandsOnThePlaceMinusTheScroll) {
  EditorPlaceInput in;
  in.x = 20;
  in.y = 50;
  in.width = 30;
  in.height = 6;
  in.scrollX = 5;
  in.vertical = {100, 800, 500, 10};
  in.charWidth = 8;
  in.maxLength = 4;
  in.pageWidthPx = 794;
  in.panelWidthPx = 700;
  EditorRect r = PlaceEditor(in);
  EXPECT_EQ(r.scrollY, 100);  // 76 mm (bottom + 20) = 288 px is in view
  EXPECT_EQ(r.left, MmToPx(20, 96) - 5);
  EXPECT_EQ(r.top, MmToPx(50, 96) - 100);
  EXPECT_EQ(r.width, MmToPx(30, 96));  // wider than 5 "M"
  EXPECT_EQ(r.height, MmToPx(6, 96));

  // A long picture: "M" x (length + 1), cut by the page and by the panel.
  in.maxLength = 90;
  EXPECT_EQ(PlaceEditor(in).width, 700 - 23);
  in.panelWidthPx = 2000;
  EXPECT_EQ(PlaceEditor(in).width, 794 - MmToPx(20, 96) - 10);
  // A place at the page's right edge still gets one "M".
  in.x = 208;
  EXPECT_EQ(PlaceEditor(in).width, 8);
  EXPECT_EQ(PlaceEditor(in).left, MmToPx(208, 96) - 5);
  in.x = 0;
  EXPECT_EQ(PlaceEditor(in).left, 1);

  // Far below: scrolled so that 20 mm under the field is the client's bottom.
  in.y = 250;
  r = PlaceEditor(in);
  EXPECT_EQ(r.scrollY, MmToPx(250 + 6 + 20, 96) - 500);
  EXPECT_EQ(r.top, MmToPx(250, 96) - r.scrollY);
  // Above the view: scrolled back to 25 mm above its bottom, not below 0.
  in.y = 30;
  in.vertical.pos = 600;
  EXPECT_EQ(PlaceEditor(in).scrollY, MmToPx(30 + 6 - 25, 96));
  in.y = 2;
  EXPECT_EQ(PlaceEditor(in).scrollY, 0);
}

}  // namespace
}  // namespace qvo::editor
