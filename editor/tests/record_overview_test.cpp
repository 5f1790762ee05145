// The record overview's text: single fields, a cycle, matrices with
// continuation lines, and the marks X, -, # and ?.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numbers>

#include "common/chars.h"
#include "common/dates.h"
#include "editor/overview.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo::editor {
namespace {

// Values for the fixture record; each keeps its own bytes.
struct Values {
  std::vector<std::vector<uint8_t>> store;
  OverviewValue text(const char* s, int width, char in = '0', uint8_t rights = 255) {
    std::vector<uint8_t> b(size_t(width), ' ');
    std::memcpy(b.data(), s, std::min(std::strlen(s), size_t(width)));
    return keep(std::move(b), 'C', width, 0, in, rights);
  }
  OverviewValue i32(int32_t x, int width, char in = '0') {
    std::vector<uint8_t> b(4);
    platform::LePutU32(b.data(), uint32_t(x));
    return keep(std::move(b), 'I', width, 0, in, 255);
  }
  OverviewValue comp(int64_t x, int width) {
    std::vector<uint8_t> b(8);
    platform::Int64ToComp(x, b.data());
    return keep(std::move(b), 'P', width, 0, '0', 255);
  }
  OverviewValue real(double x, int width, int decimals, uint8_t rights = 255) {
    std::vector<uint8_t> b(6);
    platform::DoubleToReal48(x, b.data());
    return keep(std::move(b), 'R', width, decimals, '0', rights);
  }
  OverviewValue date(int32_t day) {
    std::vector<uint8_t> b(4);
    platform::LePutU32(b.data(), uint32_t(day));
    return keep(std::move(b), 'D', 10, 0, '0', 255);
  }
  OverviewValue keep(std::vector<uint8_t> b, char type, int width, int decimals, char in, uint8_t rights) {
    store.push_back(std::move(b));
    OverviewValue v;
    v.type = type;
    v.width = width;
    v.decimals = decimals;
    v.bytes = store.back().data();
    v.in = in;
    v.rights = rights;
    return v;
  }
};

std::string Write(const OverviewOptions& options, const std::function<void(OverviewWriter&)>& walk,
                  std::function<bool()> aborted = {}) {
  std::string out;
  OverviewWriter w(options, [&](const std::string& line) { out += line + "\n"; }, std::move(aborted));
  walk(w);
  return out;
}

TEST(RecordOverview, FixtureRecordGivesTheHandWrittenText) {
  ResetCharTables();
  Values v;
  v.store.reserve(64);
  OverviewOptions options;
  options.singleWidth = 40;
  options.matrixWidth = 50;
  const std::string text = Write(options, [&](OverviewWriter& w) {
    w.single("ICO", v.text("12345678", 8));
    w.single("OBRAT", v.comp(1500, 10));
    w.single("ZAMEST", v.i32(12, 5, '1'));
    w.single("POZN", v.text("abc", 4, '2'));
    w.single("TAJNE", v.real(1.5, 6, 2, 0x02));
    w.single("PODIL", v.real(-std::numbers::pi, 6, 1));
    w.single("DATUM", v.date(DateToDayNum(15, 3, 2024)));
    w.single("VAZBA", v.text("E1", 2), RelationKind::Visible);
    w.single("SKRYTA", v.text("N1", 2), RelationKind::Invisible);
    w.single("POPIS", v.text("Velmi dlouhy popis cinnosti podniku", 36));
    w.cycle("PROVOZOVNA", "1");
    w.matrix({{"KOD", 4}, {"POCET", 3}},
             {{"1", {v.text("A1", 4), v.i32(7, 3)}},
              {"Druhy radek", {v.text("", 4), v.i32(0, 3)}},
              {"3", {v.text("B", 4), v.i32(0, 3, '1')}}});
    std::vector<MatrixColumn> wide;
    std::vector<OverviewValue> cells;
    for (int i = 1; i <= 9; ++i) {
      wide.push_back({"SLOUPEC0" + std::to_string(i), 8});
      cells.push_back(v.text(("H" + std::to_string(i)).c_str(), 8));
    }
    w.matrix(wide, {{"1", cells}});
  });
  const std::string golden =
      "   ICO= 12345678 \n"
      "   OBRAT=        1500\n"
      "   ZAMEST=      -\n"
      "   POZN=X     \n"
      "   TAJNE=########\n"
      "   PODIL=       ?\n"
      "   DATUM=  15.03.2024\n"
      "   VAZBA= E1 \n"
      "   POPIS= Velmi dlouhy popis cinnosti po\n"  // 40 characters, then the rest
      "   dniku  \n"
      "\n"
      " PROVOZOVNA: 1\n"
      "-------------\n"
      "            | KOD  POCET \n"
      "            -------------\n"
      "1           |  A1       7\n"
      "Druhy radek |           0\n"
      "3           |  B        -\n"
      "  | SLOUPEC01 SLOUPEC02 SLOUPEC03 SLOUPEC04 \n"
      "  | SLOUPEC05 SLOUPEC06 SLOUPEC07 SLOUPEC08 \n"
      "  | SLOUPEC09 \n"
      "  " + std::string(48, '-') + "\n"
      "1 |  H1        H2        H3        H4       \n"
      "  |  H5        H6        H7        H8       \n"
      "  |  H9       \n";
  EXPECT_EQ(text, golden);
}

// A matrix row keeps its first 15 lines, however many it needs; one that needs
// exactly 15 keeps them all.
TEST(RecordOverview, AMatrixRowKeepsFifteenLines) {
  for (const int columns : {15, 20}) {
    Values v;
    v.store.reserve(size_t(columns));
    std::vector<MatrixColumn> heads;
    MatrixRow row{"1", {}};
    for (int i = 1; i <= columns; ++i) {
      heads.push_back({"S" + std::to_string(i), 60});  // one column fills a line of 80
      row.cells.push_back(v.text("x", 60));
    }
    OverviewOptions narrow;
    narrow.matrixWidth = 80;
    const std::string text = Write(narrow, [&](OverviewWriter& w) { w.matrix(heads, {row}); });
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(lines, 15 + 1 + 15) << columns << " columns:\n" << text;  // head, its line, the row
  }
}

// A cell wider than the matrix line keeps its whole value: what passes the
// width goes on in a continuation line, and the cell after it follows there.
// The head's padding past the width is only blanks and takes no line.
TEST(RecordOverview, AWideCellGoesOnInAContinuationLine) {
  struct Case {
    int wide;   // the first column's width
    int width;  // the matrix width
  } cases[] = {{60, 40}, {100, 80}, {300, 255}};
  for (const Case& c : cases) {
    Values v;
    v.store.reserve(2);
    OverviewOptions o;
    o.singleWidth = 40;
    o.matrixWidth = uint16_t(c.width);
    const std::string value = std::string(size_t(c.wide) / 2, 'x') + std::string(size_t(c.wide) - size_t(c.wide) / 2, 'z');
    const std::string text = Write(o, [&](OverviewWriter& w) {
      w.matrix({{"A", c.wide}, {"B", 3}}, {{"1", {v.text(value.c_str(), c.wide), v.text("yy", 3)}}});
    });
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 5u) << text;  // head and its continuation, the underline, the row and its continuation
    for (const std::string& l : lines) EXPECT_LE(l.size(), size_t(c.width)) << c.width << ": " << l;
    EXPECT_EQ(lines[0], ("  | A" + std::string(size_t(c.wide), ' ')).substr(0, size_t(c.width)));
    EXPECT_EQ(lines[1], "  | B   ");
    const size_t first = size_t(c.width) - 5;  // after "1 |  "
    EXPECT_EQ(lines[3], "1 |  " + value.substr(0, first));
    EXPECT_EQ(lines[4], "  | " + value.substr(first) + " yy ");
  }
}

// A cell too wide even for 15 lines is cut after the 15th, as every row is;
// one that fills exactly 15 keeps its value whole.
TEST(RecordOverview, AWideCellIsCutOnlyAfterFifteenLines) {
  // 40 wide: "1 |  " and 35 characters, then "  | " and 36 on each line.
  struct Case {
    int wide;
    size_t rowLines, shown;
  } cases[] = {{35 + 14 * 36, 15, 35 + 14 * 36}, {35 + 14 * 36 + 1, 15, 35 + 14 * 36}, {1000, 15, 35 + 14 * 36}};
  for (const Case& c : cases) {
    Values v;
    v.store.reserve(1);
    OverviewOptions o;
    o.singleWidth = 40;
    o.matrixWidth = 40;
    const std::string value(size_t(c.wide), 'q');
    const std::string text =
        Write(o, [&](OverviewWriter& w) { w.matrix({{"A", c.wide}}, {{"1", {v.text(value.c_str(), c.wide)}}}); });
    const size_t row = text.find("1 |");
    ASSERT_NE(row, std::string::npos) << text;
    const std::string rowText = text.substr(row);
    EXPECT_EQ(size_t(std::count(rowText.begin(), rowText.end(), '\n')), c.rowLines) << c.wide << ":\n" << text;
    EXPECT_EQ(size_t(std::count(rowText.begin(), rowText.end(), 'q')), c.shown) << c.wide;
  }
}

TEST(RecordOverview, OptionsEmptyRowsFramesAndAbort) {
  Values v;
  v.store.reserve(16);
  OverviewOptions o;
  o.singleWidth = 20;
  EXPECT_EQ(NormalizedOverviewOptions(o).singleWidth, 40);
  EXPECT_EQ(NormalizedOverviewOptions(o).matrixWidth, 255);
  o.matrixWidth = 30;
  EXPECT_EQ(NormalizedOverviewOptions(o).matrixWidth, 40);

  // All rows empty and empty rows off: the head and its line only.
  OverviewOptions noEmpty;
  noEmpty.emptyMatrixRows = false;
  const std::string m = Write(noEmpty, [&](OverviewWriter& w) {
    w.matrix({{"A", 2}}, {{"1", {v.text("", 2)}}, {"2", {v.i32(0, 2)}}});
  });
  EXPECT_EQ(m, "  | A  \n  -----\n");

  // Frame lines: an empty line before single lines, "|" at the separator in a matrix.
  OverviewOptions framed;
  framed.frameLines = true;
  framed.invisibleRelations = true;
  const std::string f = Write(framed, [&](OverviewWriter& w) {
    w.single("N", v.text("x", 1), RelationKind::Invisible);
    w.matrix({{"A", 2}}, {{"1", {v.text("q", 2)}}});
  });
  EXPECT_EQ(f, "\n   N= x \n  |\n  | A  \n  |\n  -----\n  |\n1 |  q \n");

  // Never filled values show "?", a marked one "X".
  const uint8_t noDate[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  OverviewValue d;
  d.type = 'D';
  d.width = 10;
  d.bytes = noDate;
  EXPECT_EQ(OverviewValueText(d), "           ?");
  d.in = '2';
  EXPECT_EQ(OverviewValueText(d), "           X");
  EXPECT_EQ(OverviewValueText(v.i32(int32_t(0x80000001u), 4)), "     ?");
  EXPECT_EQ(OverviewValueText(v.text("?", 3)), "?    ");
  // Zero bytes in a C or B field (a record zero-filled by another program)
  // show as blanks, not as NULs in the text.
  const uint8_t zeros[4] = {};
  OverviewValue z;
  z.width = 4;
  z.bytes = zeros;
  EXPECT_EQ(OverviewValueText(z), "     ");
  z.type = 'B';
  z.width = 1;
  EXPECT_EQ(OverviewValueText(z), "  ");

  // An abort ends the walk; what was written stays.
  int lines = 0;
  const std::string a = Write(OverviewOptions{}, [&](OverviewWriter& w) {
    w.single("A", v.text("1", 1));
    w.single("B", v.text("2", 1));
    w.cycle("C", "1");
    EXPECT_TRUE(w.aborted());
  }, [&] { return ++lines > 1; });
  EXPECT_EQ(a, "   A= 1 \n");
}

}  // namespace
}  // namespace qvo::editor
