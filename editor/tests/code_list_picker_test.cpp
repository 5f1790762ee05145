// The code-list picker's window of rows over sources of 3 and 1,000 rows,
// a source that fails, searching with the Czech collation and reversing.
#include <gtest/gtest.h>

#include <tuple>

#include "editor/codelistwindow.h"
#include "testkit/codelist_source.h"

namespace qvo::editor {
namespace {

using testkit::VectorSource;
using testkit::ThousandCodes;

std::vector<std::string> Codes(const CodeListWindow& w) {
  std::vector<std::string> codes;
  for (const auto& r : w.rows()) codes.push_back(r[size_t(w.keyColumn())]);
  return codes;
}

TEST(CodeListPicker, ShortListShowsItsRowsAndSearchesWithCH) {
  VectorSource src({{"A", "Auta"}, {"CH", "Chemie"}, {"H", "Hutnictvi"}});
  CodeListWindow w(src.source(), 2, 10);
  w.setOrder(1);
  w.showAt("H");
  // A before H before CH: the collation's order, three rows, the rest empty.
  EXPECT_EQ(Codes(w), (std::vector<std::string>{"A", "H", "CH"}));
  EXPECT_EQ(w.current(), 1);
  EXPECT_EQ(w.result(), PickerResult::Open);

  w.search("CH");
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "CH");
  w.search("H");
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "H");

  // Enter on an empty line chooses nothing; on a row its code.
  w.setCurrent(5);
  w.choose();
  EXPECT_EQ(w.result(), PickerResult::Open);
  w.setCurrent(0);
  w.choose();
  EXPECT_EQ(w.result(), PickerResult::Ok);
  EXPECT_EQ(w.chosen(), "A");
}

TEST(CodeListPicker, LongListPagesSearchesAndResizesWithinItsWindow) {
  VectorSource src(ThousandCodes());
  CodeListWindow w(src.source(), 2, 10);
  w.setOrder(1);
  w.showAt("0500");
  ASSERT_EQ(w.rows().size(), 10u);
  EXPECT_EQ(w.rows().front()[0], "0498");  // the wanted row is not on the first line
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "0500");
  EXPECT_LT(src.fetches, 30);  // only the window's rows were read

  w.pageDown();
  EXPECT_EQ(w.rows().front()[0], "0507");
  w.pageUp();
  EXPECT_EQ(w.rows().front()[0], "0498");

  // Resizing keeps the first shown row.
  w.resize(20);
  EXPECT_EQ(w.rows().size(), 20u);
  EXPECT_EQ(w.rows().front()[0], "0498");
  w.resize(5);
  EXPECT_EQ(w.rows().size(), 5u);
  EXPECT_EQ(w.rows().front()[0], "0498");
  w.resize(10);

  // Typing the first digits stands on the first code not below them.
  w.search("07");
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "0700");
  EXPECT_NE(w.current(), 0);
  w.search("0999");
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "0999");

  // The end of the list: a full window of the last rows, PgDn does nothing.
  w.showAt("0999");
  ASSERT_EQ(w.rows().size(), 10u);
  EXPECT_EQ(w.rows().front()[0], "0990");
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "0999");
  w.pageDown();
  w.lineDown();
  EXPECT_EQ(w.rows().front()[0], "0990");
  // Up on the first row scrolls by one; at the start of the list nothing.
  w.showAt("");
  EXPECT_EQ(w.rows().front()[0], "0000");
  w.lineUp();
  EXPECT_EQ(w.rows().front()[0], "0000");
  EXPECT_EQ(w.current(), 0);
}

TEST(CodeListPicker, ReverseStandsOnTheSameRecord) {
  VectorSource src(ThousandCodes());
  CodeListWindow w(src.source(), 2, 10);
  w.setOrder(1);
  w.showAt("0123");
  w.reverse();
  EXPECT_EQ(w.order(), 0);
  EXPECT_EQ(w.keyColumn(), 1);
  // In the order by text the code is the second column, and the record stays.
  EXPECT_EQ(w.rows()[size_t(w.current())][1], "0123");
  EXPECT_EQ(w.rows()[size_t(w.current())][0], "Polozka 876");
  EXPECT_EQ(w.rows().front()[0], "Polozka 874");
  w.choose();
  EXPECT_EQ(w.chosen(), "0123");
}

// A picker opened in the order by text on a field that holds a code stands
// on that code's record, as it does in the order by code: Enter keeps the
// field's value. A code that is not in the list stands on the next one.
TEST(CodeListPicker, OpenedInTheOrderByTextItStandsOnTheFieldsCode) {
  for (const auto& [start, code, text] : {std::tuple{"0123", "0123", "Polozka 876"},
                                         {"0123 ", "0123", "Polozka 876"}, {"012", "0120", "Polozka 879"}}) {
    SCOPED_TRACE(start);
    VectorSource src(ThousandCodes());
    CodeListWindow w(src.source(), 2, 10);
    w.setOrder(0);
    w.showAt(start);
    ASSERT_EQ(w.result(), PickerResult::Open);
    ASSERT_EQ(w.rows().size(), 10u);
    EXPECT_EQ(w.order(), 0);
    EXPECT_EQ(w.rows()[size_t(w.current())][1], code);
    EXPECT_EQ(w.rows()[size_t(w.current())][0], text);
    EXPECT_NE(w.current(), 0);
    w.choose();
    EXPECT_EQ(w.chosen(), code);
  }
  // An empty field shows the list from its first row.
  VectorSource src(ThousandCodes());
  CodeListWindow w(src.source(), 2, 10);
  w.setOrder(0);
  w.showAt("");
  EXPECT_EQ(w.rows().front()[0], "Polozka 000");
  EXPECT_EQ(w.current(), 0);
}

// A window of two or three lines (the user made the picker small) still
// shows and selects the field's code, in either order.
TEST(CodeListPicker, ASmallWindowStillStandsOnTheFieldsCode) {
  for (const int order : {1, 0})
    for (const int lines : {1, 2, 3, 4})
      for (const char* code : {"0500", "0001", "0002", "0998"}) {
        SCOPED_TRACE(testing::Message() << "order " << order << " lines " << lines << " code " << code);
        VectorSource src(ThousandCodes());
        CodeListWindow w(src.source(), 2, lines);
        w.setOrder(order);
        w.showAt(code);
        ASSERT_GE(w.current(), 0);
        ASSERT_LT(w.current(), int(w.rows().size()));
        EXPECT_EQ(w.rows()[size_t(w.current())][size_t(w.keyColumn())], code);
      }
}

TEST(CodeListPicker, FailingSourceAborts) {
  for (int which = 0; which < 3; ++which) {
    VectorSource src(ThousandCodes());
    CodeListWindow w(src.source(), 2, 10);
    w.setOrder(1);
    if (which == 0) src.failNext = true;
    if (which == 1) src.failPrevious = true;
    w.showAt(which == 2 ? "" : "0500");
    if (which == 2) {
      src.failNext = true;
      w.pageDown();
    }
    EXPECT_EQ(w.result(), PickerResult::Abort) << which;
    w.choose();
    EXPECT_EQ(w.result(), PickerResult::Abort) << which;
  }
}

TEST(CodeListPicker, ColumnWidthsAndGridRows) {
  // Key 4 nines of 7 px; the other two share 300 - 11 - 28 = 261 as 1 : 2.
  EXPECT_EQ(CodeListColumnWidths({4, 10, 20}, 0, 300, 7), (std::vector<int>{300 - 11 - 87 - 174 - 1, 87, 174}));
  EXPECT_TRUE(CodeListColumnWidths({4, 0}, 0, 300, 7).empty());
  EXPECT_EQ(CodeListGridRows(202, 20), 10);
  EXPECT_EQ(CodeListGridRows(213, 20), 11);  // 211: a rest of 11 is more than half a row
  EXPECT_EQ(CodeListGridRows(30, 20), 2);
}

}  // namespace
}  // namespace qvo::editor
