// The identifier navigator's captions, steps, drops, answers and layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/navigmodel.h"

namespace qvo::editor {
namespace {

TEST(IdentNavigator, CaptionsStepsAndRequestedValues) {
  EXPECT_EQ(NavigCaption("IČO", "ICO"), "IČO");
  EXPECT_EQ(NavigCaption("", "OBDOBI_VYKAZU_DLOUHE"), "OBDOBI_VYKAZU_DL");

  struct Step {
    int selected, count;
    bool up;
    int result;
  };
  const Step steps[] = {
      {0, 3, true, 0},  {2, 3, false, 2},  // at the ends the selection stays
      {1, 3, true, 0},  {1, 3, false, 2}, {-1, 3, true, -1}, {-1, 3, false, -1}, {0, 0, false, 0},
  };
  for (const Step& s : steps) EXPECT_EQ(NavigSpinStep(s.selected, s.count, s.up), s.result);

  const std::vector<std::string> items = {"00012345", std::string(40, '7')};
  EXPECT_EQ(NavigRequested(items, 0), "00012345");
  EXPECT_EQ(NavigRequested(items, 1), std::string(40, '7'));  // kept whole
  EXPECT_EQ(NavigRequested(items, -1), "");
  EXPECT_EQ(NavigRequested(items, 2), "");
}

// Wherever the list's selection stands, the shown value is found where it
// is, or nowhere; an empty value selects nothing.
TEST(IdentNavigator, TheShownValueIsFoundFromAnySelection) {
  const std::vector<std::string> items = {"00000001", "00000002", "00000003", "00000004", "00000005"};
  std::vector<std::string> shown = items;
  shown.insert(shown.end(), {"00000009", "", "0000000"});
  for (const std::string& value : shown)
    for (int selected = -2; selected <= int(items.size()) + 1; ++selected) {
      const auto at = std::find(items.begin(), items.end(), value);
      const int expected = value.empty() || at == items.end() ? -1 : int(at - items.begin());
      EXPECT_EQ(NavigShownPosition(items, value, selected), expected) << value << " from " << selected;
    }
  EXPECT_EQ(NavigShownPosition({}, "00000001", 0), -1);
}

TEST(IdentNavigator, DropSortsByEdgeStablyAndAnswersRestoreOrRelayout) {
  const std::vector<int> lefts = {10, 100, 200};
  struct Case {
    int component, x;
    std::array<int, 3> order;
  };
  const Case cases[] = {
      {3, 0, {3, 1, 2}},    // dropped before everything
      {1, 150, {2, 1, 3}},  // between the second and third
      {1, 500, {2, 3, 1}},
      {3, 100, {1, 2, 3}},  // a tie keeps the display order: 2 stays before 3
      {2, 10, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    IdentNavigatorModel m(3);
    ASSERT_TRUE(m.reorderByDrop(c.component, c.x, lefts));
    EXPECT_EQ(m.state(), kNavigReordered);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.order()[size_t(i)], c.order[size_t(i)]) << c.component << "@" << c.x;
    EXPECT_EQ(m.savedOrder()[0], 1);
  }

  // A refused request after a drop restores the old order.
  IdentNavigatorModel m(3);
  ASSERT_TRUE(m.reorderByDrop(3, 0, lefts));
  NavigAnswer a = m.answer(6, 1234);
  EXPECT_TRUE(a.restoreOrder);
  EXPECT_EQ(m.order()[0], 1);
  EXPECT_EQ(m.state(), kNavigIdle);
  // An accepted one re-lays the components out in the new order.
  ASSERT_TRUE(m.reorderByDrop(3, 0, lefts));
  a = m.answer(6, 0);
  EXPECT_TRUE(a.refill && a.relayout && !a.restoreOrder && !a.clearSelection);
  EXPECT_EQ(m.order()[0], 3);
  // A refused pick selects the shown values again; argument 7 clears the lists.
  m.picked();
  EXPECT_TRUE(m.answer(5, 99).selectShown);
  a = m.answer(7, 0);
  EXPECT_TRUE(a.refill && a.clearSelection && !a.relayout);
  EXPECT_EQ(m.state(), kNavigIdle);

  // With one component, or an unknown one, a drop does nothing.
  IdentNavigatorModel single(1);
  EXPECT_FALSE(single.reorderByDrop(1, 0, {10}));
  EXPECT_EQ(single.state(), kNavigPicked);
  EXPECT_FALSE(m.reorderByDrop(4, 0, lefts));
  EXPECT_FALSE(m.reorderByDrop(0, 0, lefts));
}

TEST(IdentNavigator, LayoutStartsAtSixInDisplayOrder) {
  int width = 0;
  const auto places = LayoutIdentNavigator({{30, 13, 21, 56}, {40, 13, 21, 28}}, width);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].labelX, 6);
  EXPECT_EQ(places[0].labelY, 6);  // centred on the list, + 2
  EXPECT_EQ(places[0].comboX, 38);
  EXPECT_EQ(places[0].comboWidth, 56 * 11 / 10 + 30);
  EXPECT_EQ(places[0].spinX, 38 + 91 + 2);
  EXPECT_EQ(places[0].spinHeight, 19);
  EXPECT_EQ(places[1].labelX, 131 + 18);
  EXPECT_EQ(places[1].comboWidth, 28 * 11 / 10 + 30);
  EXPECT_EQ(width, places[1].spinX + 18);
}

}  // namespace
}  // namespace qvo::editor
