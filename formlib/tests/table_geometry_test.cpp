// Tables of fields as a designer changes them: rows and columns inserted and
// deleted with their merging, heights and widths, texts fitted and trimmed,
// blocks cut out, views, framed areas kept on their cells, and the cell of a
// point.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "formlib/deklar.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "formlib/table.h"
#include "formlib/tests/section_fixture.h"

namespace qvo::formlib {
namespace {

using Grid = std::vector<std::vector<uint32_t>>;

// A table of its own at (10, 20), 60 mm wide, rows of 5 mm, with the cells
// holding Cells.
std::unique_ptr<TVykTable> Make(const Grid& cells, TVykKresli* painter = nullptr) {
  const int32_t rows = int32_t(cells.size()), cols = int32_t(cells[0].size());
  auto t = std::make_unique<TVykTable>(10, 20, 60, 5.0f * float(rows), painter, nullptr, "STANDARD", 1, cols, rows, 0);
  EXPECT_EQ(t->CtorFailed, 0);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) t->SetField(r, c, cells[size_t(r)][size_t(c)]);
  // The field table holds the fields of the cells only: new fields follow them.
  t->CompactFields();
  t->Recompute();
  return t;
}

Grid Cells(const TVykTable& t) {
  Grid g(size_t(t.Lin), std::vector<uint32_t>(size_t(t.Col)));
  for (int32_t r = 0; r < t.Lin; ++r)
    for (int32_t c = 0; c < t.Col; ++c) g[size_t(r)][size_t(c)] = t.GetField(r, c);
  return g;
}

std::vector<float> Bounds(const TVykTable& t) { return t.HorD; }

TEST(TableGeometry, ANewTableHasAFieldPerCellRowByRow) {
  TVykTable t(0, 0, 30, 10, nullptr, nullptr, "STYL", 1, 3, 2, 0);
  EXPECT_EQ(Cells(t), (Grid{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(t.Pole->FieldCount(), 6);
  EXPECT_EQ(t.StylPo, "STYL");
  EXPECT_EQ(Bounds(t), (std::vector<float>{0, 5, 10}));
  // The outer frame and the inner lines are built.
  EXPECT_GE(t.Cary->entries.size(), 4u + 1u + 2u);
}

TEST(TableGeometry, InsertedColumnsRepeatTheMergingLeftOfThem) {
  struct Case {
    const char* name;
    Grid before;
    int32_t at;
    Grid after;
  } cases[] = {
      // The left part keeps the field; the new column and the right part
      // take a new one.
      {"inside a three-column merge", {{1, 1, 1, 2}}, 1, {{1, 3, 3, 3, 2}}},
      {"after a merge over two rows", {{1, 2}, {1, 3}}, 1, {{1, 4, 2}, {1, 4, 3}}},
      {"first column: a field per row", {{1, 2}, {1, 3}}, 0, {{4, 1, 2}, {5, 1, 3}}},
      {"last column", {{1, 2}, {3, 3}}, 2, {{1, 2, 4}, {3, 3, 5}}},
  };
  for (const Case& c : cases) {
    auto t = Make(c.before);
    t->InsertColAt(false, c.at);
    EXPECT_EQ(Cells(*t), c.after) << c.name;
    // The table keeps its width; the columns stay in proportion.
    EXPECT_FLOAT_EQ(t->XLen, 60) << c.name;
    float sum = 0;
    for (float w : t->RelS) sum += w;
    EXPECT_NEAR(sum, 1.0f, 1e-5) << c.name;
    EXPECT_EQ(t->ColX.size(), size_t(t->Col));
  }
}

TEST(TableGeometry, InsertedRowsRepeatTheMergingOfTheRowBelow) {
  struct Case {
    const char* name;
    Grid before;
    int32_t at;
    Grid after;
  } cases[] = {
      {"first row: one field", {{1, 2, 3}}, 0, {{4, 4, 4}, {1, 2, 3}}},
      {"last row: a field per cell", {{1, 1, 2}}, 1, {{1, 1, 2}, {3, 4, 5}}},
      {"inside: a merge over both rows goes on, the rest as below",
       {{1, 2, 2}, {1, 3, 3}},
       1,
       {{1, 2, 2}, {1, 4, 4}, {1, 3, 3}}},
  };
  for (const Case& c : cases) {
    auto t = Make(c.before);
    const float height = t->YLen;
    t->InsertRow(c.at);
    EXPECT_EQ(Cells(*t), c.after) << c.name;
    EXPECT_FLOAT_EQ(t->YLen, height + 5) << c.name;
    EXPECT_FLOAT_EQ(t->HorD.back() - t->HorD.front(), height + 5) << c.name;
  }
}

TEST(TableGeometry, RowsAtAPlaceKeepTheHeightOrGrowIt) {
  auto t = Make({{1, 2}, {3, 4}});
  t->InsertLinAtY(false, 22);  // in row 0: all rows shrink to keep 10 mm
  EXPECT_EQ(t->Lin, 3);
  EXPECT_FLOAT_EQ(t->YLen, 10);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(t->LinHeight(r), 10.0 / 3, 1e-4);
  auto u = Make({{1, 2}, {3, 4}});
  u->InsertLinAt(true, 1, true);  // after the last row, the table taller by the row height
  EXPECT_EQ(u->Lin, 3);
  EXPECT_FLOAT_EQ(u->YLen, 15);
  EXPECT_EQ(Cells(*u), (Grid{{1, 2}, {3, 4}, {5, 6}}));
  u->DeleteLinAt(0, false);  // the others grow to fill the height
  EXPECT_FLOAT_EQ(u->HorD.back() - u->HorD.front(), 15);
  EXPECT_FLOAT_EQ(u->LinHeight(0), 7.5f);
  u->DeleteLinAt(0, true);
  EXPECT_FLOAT_EQ(u->YLen, 7.5f);
  // The only row and the only column stay.
  u->DeleteLinAtY(22);
  EXPECT_EQ(u->Lin, 1);
  auto v = Make({{1}, {2}});
  v->DeleteColAt(0);
  v->DeleteColAtX(15);
  EXPECT_EQ(v->Col, 1);
  // A deleted column leaves the width to the others; the table keeps it.
  auto w = Make({{1, 2, 3}});
  w->DeleteColAt(1);
  EXPECT_EQ(Cells(*w), (Grid{{1, 3}}));
  EXPECT_FLOAT_EQ(w->XLen, 60);
  EXPECT_FLOAT_EQ(w->ColWidth(0), 30);
  // The narrowing delete of the sections makes the table narrower.
  auto n = Make({{1, 2, 3}});
  n->DeleteColumn(1);
  EXPECT_FLOAT_EQ(n->XLen, 40);
}

TEST(TableGeometry, TablesOfNoRowsOrColumnsAnswerNothingAndStay) {
  for (auto [cols, rows] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{0, 0}}) {
    TVykTable t(10, 20, 60, 10, nullptr, nullptr, "", 1, cols, rows, 0);
    EXPECT_EQ(t.CtorFailed, 0);
    int32_t r = 7, c = 7;
    EXPECT_EQ(t.FieldAt(20, 25, r, c), 0u);
    EXPECT_EQ(t.LinAt(25), -1);
    EXPECT_EQ(t.ColAt(20), -1);
    uint32_t f = 9;
    const RectMm rect = t.FieldRect(0, 0, &f, false);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(rect.right, 0);
    t.DeleteLinAt(0, false);
    t.DeleteColAt(0);
    t.InsertLinAt(false, 0, false);
    t.InsertColAt(false, 0);
    EXPECT_EQ(t.Lin, rows);
    EXPECT_EQ(t.Col, cols);
    t.FitLinsToText();
    t.TrimTexts();
  }
}

TEST(TableGeometry, APointOnABoundaryBelongsToTheRowAboveAndTheColumnLeft) {
  auto t = Make({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  struct Case {
    float x, y;
    int32_t row, col;
    uint32_t field;
  } cases[] = {
      {10, 20, 0, 0, 1},      // the top left corner
      {30, 30, 1, 0, 4},      // on the boundary of rows 2 and 3, on the edge of columns 1 and 2
      {30.01f, 30.01f, 2, 1, 8},
      {70, 35, 2, 2, 9},      // the right and bottom edges
      {70.01f, 25, -1, -1, 0},
      {50, 19.99f, -1, -1, 0},
  };
  for (const Case& c : cases) {
    int32_t row = 0, col = 0;
    EXPECT_EQ(t->FieldAt(c.x, c.y, row, col), c.field) << c.x << "," << c.y;
    if (c.field) {
      EXPECT_EQ(row, c.row) << c.x << "," << c.y;
      EXPECT_EQ(col, c.col) << c.x << "," << c.y;
    } else {
      EXPECT_TRUE(row < 0 || col < 0);
    }
  }
  auto m = Make({{1, 1, 2}});
  EXPECT_EQ(m->FirstColOfField(0, 1), 0);
  EXPECT_EQ(m->FirstColOfField(0, 2), 2);
  int cells = 0;
  m->ForEachCell([&](float x1, float, float x2, float, uint32_t f) {
    EXPECT_FLOAT_EQ(x2 - x1, 20);
    EXPECT_EQ(f, cells < 2 ? 1u : 2u);
    ++cells;
  });
  EXPECT_EQ(cells, 3);
}

TEST(TableGeometry, SpansOfNothingMoveWithoutScaling) {
  TVykTable t(10, 20, 60, 0, nullptr, nullptr, "", 1, 2, 2, 0);
  t.LinHei = 0;
  t.HorD = {20, 20, 20};
  t.SetRect(10, 40, 60, 12);  // from no height: moved, not divided by zero
  for (float y : t.HorD) EXPECT_FLOAT_EQ(y, 40);
  t.RescaleRect({0, 0, 30, 30}, {10, 40, 70, 40});
  for (float y : t.HorD) EXPECT_TRUE(std::isfinite(y));
  for (float x : t.ColX) EXPECT_TRUE(std::isfinite(x));
  // Widths summing to nothing become equal.
  t.RelS = {0, 0};
  t.NormaliseRelS();
  EXPECT_EQ(t.RelS, (std::vector<float>{0.5f, 0.5f}));
  t.SetColWidth(0, 0);
  t.SetColWidth(1, 0);
  EXPECT_EQ(t.RelS, (std::vector<float>{0.5f, 0.5f}));
  // A real rectangle scales the rows with it.
  auto u = Make({{1}, {2}});
  u->SetRect(0, 0, 60, 20);
  EXPECT_EQ(Bounds(*u), (std::vector<float>{0, 10, 20}));
  u->RescaleRect({0, 0, 30, 10}, {0, 0, 60, 20});
  EXPECT_EQ(Bounds(*u), (std::vector<float>{0, 5, 10}));
  u->MoveGrid(1, 2);
  EXPECT_EQ(Bounds(*u), (std::vector<float>{2, 7, 12}));
  EXPECT_FLOAT_EQ(u->ColX[0], 1);
  u->SetLinHeight(0, 8);
  EXPECT_EQ(Bounds(*u), (std::vector<float>{2, 10, 15}));
  EXPECT_FLOAT_EQ(u->YLen, 13);
}

TEST(TableGeometry, AreasFollowTheirCellsAndEmptyOrRepeatedOnesGo) {
  auto t = Make({{1, 2}, {3, 4}, {5, 6}});
  t->AddOblaRect(1, 2, 0, 1, 1, 25, 0, 0, 1, 1, 1, 1);
  t->AddOblaRect(2, 2, 0, 0, 1, 25, 0, 0, 1, 1, 1, 1);
  t->InsertLinAt(false, 0, true);  // above both: they move down
  EXPECT_EQ(t->Obla[0].LinOd, 2);
  EXPECT_EQ(t->Obla[1].LinDo, 3);
  t->DeleteLinAt(3, true);  // the second loses its only row
  ASSERT_EQ(t->Obla.size(), 1u);
  EXPECT_EQ(t->Obla[0].LinDo, 2);
  t->AddOblaRect(2, 2, 0, 1, 1, 25, 0, 0, 1, 1, 1, 1);
  t->InsertLinAt(true, 2, true);  // below both; of two over the same cells one stays
  ASSERT_EQ(t->Obla.size(), 1u);
  EXPECT_EQ(t->Obla[0].LinOd, 2);
  EXPECT_EQ(t->Obla[0].LinDo, 2);
}

// Many rows deleted at once leave the table as deleting them one at a time
// does: cells, heights, areas (moved, emptied, met by another) and height.
TEST(TableGeometry, RowsDeletedAtOnceAsOneAtATime) {
  Grid cells;
  for (uint32_t r = 0; r < 12; ++r) cells.push_back({3 * r + 1, 3 * r + 2, 3 * r + 3});
  const std::vector<std::vector<int32_t>> deletions = {
      {}, {0}, {11}, {0, 2, 3, 7, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {4, 5, 20}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  for (const auto& rows : deletions) {
    auto once = Make(cells), each = Make(cells);
    for (TVykTable* t : {once.get(), each.get()}) {
      for (int32_t r = 0; r < 12; ++r) t->SetLinHeight(r, 3.0 + 0.37 * r);
      t->AddOblaRect(1, 2, 0, 1, 1, 25, 0, 0, 1, 1, 1, 1);   // rows 1-2
      t->AddOblaRect(4, 4, 0, 2, 1, 25, 0, 0, 1, 1, 1, 1);   // row 4 alone
      t->AddOblaRect(3, 5, 1, 1, 1, 25, 0, 0, 1, 1, 1, 1);   // rows 3-5
      t->AddOblaRect(3, 6, 1, 1, 1, 25, 0, 0, 1, 1, 1, 1);   // meets the one above when row 6 goes
      t->AddOblaRect(8, 11, 0, 2, 1, 25, 0, 0, 1, 1, 1, 1);  // rows 8-11
    }
    int32_t removed = 0;
    for (int32_t r : rows) each->DeleteRow(r - removed++);
    once->DeleteRows(rows);
    const std::string what = ::testing::PrintToString(rows);
    EXPECT_EQ(Cells(*once), Cells(*each)) << what;
    EXPECT_EQ(once->Lin, each->Lin) << what;
    ASSERT_EQ(once->HorD.size(), each->HorD.size()) << what;
    for (size_t i = 0; i < once->HorD.size(); ++i) EXPECT_NEAR(once->HorD[i], each->HorD[i], 1e-4) << what << " " << i;
    EXPECT_NEAR(once->YLen, each->YLen, 1e-4) << what;
    ASSERT_EQ(once->Obla.size(), each->Obla.size()) << what;
    for (size_t i = 0; i < once->Obla.size(); ++i) {
      const TTabObla &a = once->Obla[i], &b = each->Obla[i];
      EXPECT_EQ(std::tie(a.LinOd, a.LinDo, a.ColOd, a.ColDo), std::tie(b.LinOd, b.LinDo, b.ColOd, b.ColDo))
          << what << " area " << i;
    }
  }
}

TEST(TableGeometry, TextsTrimmedBlockCutOutAndViewOverRanges) {
  auto t = Make({{1, 1, 2}, {3, 4, 2}});
  t->SetCellText(0, 0, "  a   b  ");
  t->SetCellText(0, 2, " c");
  t->TrimTexts();
  EXPECT_STREQ(t->Pole->GetText(1), "a b ");
  EXPECT_STREQ(t->Pole->GetText(2), "c");
  t->AddOblaRect(0, 1, 1, 2, 1, 25, 0, 0, 1, 1, 1, 1);
  t->AddOblaRect(0, 1, 0, 2, 1, 25, 0, 0, 1, 1, 1, 1);
  std::unique_ptr<TVykTable> part;
  t->ExtractTable(part, 0, 1, 1, 2);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->Col, 2);
  EXPECT_FLOAT_EQ(part->XOrg, 30);
  EXPECT_FLOAT_EQ(part->XLen, 40);
  EXPECT_FLOAT_EQ(part->YLen, 10);
  const Grid g = Cells(*part);
  EXPECT_NE(g[0][0], g[0][1]);
  EXPECT_EQ(g[0][1], g[1][1]);  // the merge over two rows
  EXPECT_STREQ(part->Pole->GetText(int32_t(g[0][0])), "a b ");
  ASSERT_EQ(part->Obla.size(), 1u);  // only the area wholly inside
  EXPECT_EQ(part->Obla[0].ColOd, 0);
  std::unique_ptr<TVykTable> none;
  t->ExtractTable(none, 0, 2, 1, 1);
  EXPECT_FALSE(none);

  TVykTable view;
  TVykCary lines;
  view.XOrg = 100, view.YOrg = 100;
  t->BuildView(view, &lines, 1, 1, 0, -1, 0, 0, 2, 2);
  EXPECT_EQ(Cells(view), (Grid{{3, 2}}));
  EXPECT_EQ(view.Pole, t->Pole);
  EXPECT_EQ(view.OwnsPole, 0);
  EXPECT_FLOAT_EQ(view.XLen, 40);
  EXPECT_FLOAT_EQ(view.ColX[1], 120);
}

TEST(TableGeometry, ChangesByPlaceGiveTheirGridsSizesAndChangedMark) {
  // A 3 x 3 table at (10, 20), 60 x 15 mm: columns from x 10, 30 and 50,
  // rows from y 20, 25 and 30; its fields 1..9, new ones from 10.
  const Grid nine = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  struct Case {
    const char* name;
    Grid before;
    std::function<void(TVykTable&)> change;
    Grid after;
    float width, height;
  } cases[] = {
      {"column after the one at x 35", nine, [](TVykTable& t) { t.InsertColAtX(true, 35); },
       {{1, 2, 10, 3}, {4, 5, 11, 6}, {7, 8, 12, 9}}, 60, 15},
      {"column before the one at the left edge", nine, [](TVykTable& t) { t.InsertColAtX(false, 10); },
       {{10, 1, 2, 3}, {11, 4, 5, 6}, {12, 7, 8, 9}}, 60, 15},
      {"column deleted at an edge: the one left of it", nine, [](TVykTable& t) { t.DeleteColAtX(50); },
       {{1, 3}, {4, 6}, {7, 9}}, 60, 15},
      {"a merge over the deleted column narrows", {{1, 1, 2}}, [](TVykTable& t) { t.DeleteColAt(1); }, {{1, 2}}, 60, 5},
      {"a field only in the deleted column goes", {{1, 2, 3}}, [](TVykTable& t) { t.DeleteColAt(0); }, {{2, 3}}, 60, 5},
      {"row after the one at y 25 (a boundary: the row above)", nine, [](TVykTable& t) { t.InsertLinAtY(true, 25); },
       {{1, 2, 3}, {10, 11, 12}, {4, 5, 6}, {7, 8, 9}}, 60, 15},
      {"row deleted at the bottom edge", nine, [](TVykTable& t) { t.DeleteLinAtY(35); }, {{1, 2, 3}, {4, 5, 6}}, 60, 15},
      {"first row kept taller", nine, [](TVykTable& t) { t.InsertLinAt(false, 0, true); },
       {{10, 10, 10}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 60, 20},
      {"row deleted keeping the others' heights", nine, [](TVykTable& t) { t.DeleteLinAt(1, true); },
       {{1, 2, 3}, {7, 8, 9}}, 60, 10},
  };
  TVykKresli painter;
  for (const Case& c : cases) {
    auto t = Make(c.before, &painter);
    painter.changedMark = 0;
    c.change(*t);
    EXPECT_EQ(Cells(*t), c.after) << c.name;
    EXPECT_FLOAT_EQ(t->XLen, c.width) << c.name;
    EXPECT_FLOAT_EQ(t->YLen, c.height) << c.name;
    EXPECT_FLOAT_EQ(t->HorD.back() - t->HorD.front(), c.height) << c.name;
    // Columns of equal width stay equal, rows of equal height too.
    for (int32_t col = 0; col < t->Col; ++col) EXPECT_NEAR(t->ColWidth(col), c.width / float(t->Col), 1e-4) << c.name;
    for (int32_t row = 0; row < t->Lin; ++row) EXPECT_NEAR(t->LinHeight(row), c.height / float(t->Lin), 1e-4) << c.name;
    EXPECT_EQ(painter.changedMark, 1) << c.name;
  }
  // Places outside the table, and the last row or column, change nothing.
  const std::function<void(TVykTable&)> none[] = {
      [](TVykTable& t) { t.InsertColAtX(false, 70.01f); }, [](TVykTable& t) { t.DeleteColAtX(9.99f); },
      [](TVykTable& t) { t.InsertLinAtY(true, 19.99f); },  [](TVykTable& t) { t.DeleteLinAtY(35.01f); },
      [](TVykTable& t) { t.DeleteColAt(3); },              [](TVykTable& t) { t.DeleteLinAt(-1, false); }};
  for (const auto& change : none) {
    auto t = Make(nine, &painter);
    painter.changedMark = 0;
    change(*t);
    EXPECT_EQ(Cells(*t), nine);
    EXPECT_EQ(painter.changedMark, 0);
  }
  auto one = Make({{1}}, &painter);
  painter.changedMark = 0;
  one->DeleteColAtX(30);
  one->DeleteLinAtY(22);
  EXPECT_EQ(Cells(*one), (Grid{{1}}));
  EXPECT_EQ(painter.changedMark, 0);
}

TEST(TableGeometry, AreasFollowInsertedAndDeletedColumns) {
  struct Case {
    const char* name;
    int32_t colOd, colDo;
    std::function<void(TVykTable&)> change;
    int32_t od, to;  // -1: the area is gone
  } cases[] = {
      {"inserted at its first column: moves", 1, 2, [](TVykTable& t) { t.InsertColAt(false, 1); }, 2, 3},
      {"inserted inside: grows", 1, 2, [](TVykTable& t) { t.InsertColAt(false, 2); }, 1, 3},
      {"inserted after it: stays", 1, 2, [](TVykTable& t) { t.InsertColAt(true, 2); }, 1, 2},
      {"deleted before it: moves", 1, 2, [](TVykTable& t) { t.DeleteColAt(0); }, 0, 1},
      {"deleted inside: shrinks", 1, 2, [](TVykTable& t) { t.DeleteColAt(2); }, 1, 1},
      {"its only column deleted: gone", 1, 1, [](TVykTable& t) { t.DeleteColAt(1); }, -1, -1},
      {"narrowing delete inside: shrinks", 0, 2, [](TVykTable& t) { t.DeleteColumn(1); }, 0, 1},
  };
  for (const Case& c : cases) {
    auto t = Make({{1, 2, 3, 4}, {5, 6, 7, 8}});
    t->AddOblaRect(0, 1, c.colOd, c.colDo, 1, 25, 0, 0, 1, 1, 1, 1);
    c.change(*t);
    if (c.od < 0) {
      EXPECT_TRUE(t->Obla.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(t->Obla.size(), 1u) << c.name;
    EXPECT_EQ(t->Obla[0].ColOd, c.od) << c.name;
    EXPECT_EQ(t->Obla[0].ColDo, c.to) << c.name;
    EXPECT_EQ(t->Obla[0].LinOd, 0) << c.name;
    EXPECT_EQ(t->Obla[0].LinDo, 1) << c.name;
  }
}

TEST(TableGeometry, AColumnWidthChangesTheTablesWidthByTheDifference) {
  struct Case {
    int32_t column;
    double width;
    std::vector<float> edges;  // the columns' left edges
    float xLen;
  } cases[] = {
      {1, 35, {10, 30, 65}, 75},
      {0, 5, {10, 15, 35}, 45},
      {2, 20, {10, 30, 50}, 60},
      {3, 10, {10, 30, 50}, 60},  // no such column
      {-1, 10, {10, 30, 50}, 60},
  };
  for (const Case& c : cases) {
    auto t = Make({{1, 2, 3}});
    t->SetColWidth(c.column, c.width);
    EXPECT_FLOAT_EQ(t->XLen, c.xLen) << c.column << " " << c.width;
    ASSERT_EQ(t->ColX.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(t->ColX[i], c.edges[i], 1e-4) << c.column << " " << c.width << " " << i;
  }
  // Rows scaled from a new top: boundaries and the height of new rows.
  auto r = Make({{1}, {2}, {3}});
  r->ScaleLins(2, 0);
  EXPECT_EQ(Bounds(*r), (std::vector<float>{0, 10, 20, 30}));
  EXPECT_FLOAT_EQ(r->LinHei, 10);
}

// A grid of a section over its own field table at (0, 0), columns of 10 mm
// and rows of 5 mm, holding Cells.
template <class Grid_>
void Fill(Grid_& g, const Grid& cells) {
  g.OwnsPole = 1;
  g.Lin = int32_t(cells.size());
  g.Col = int32_t(cells[0].size());
  g.XLen = 10.0f * float(g.Col);
  g.YLen = 5.0f * float(g.Lin);
  g.LinHei = 5;
  ASSERT_EQ(g.AllocArrays(), 0);
  for (int32_t r = 0; r < g.Lin; ++r)
    for (int32_t c = 0; c < g.Col; ++c) g.SetField(r, c, cells[size_t(r)][size_t(c)]);
  g.Recompute();
}

TEST(SectionGrids, MergingTwoColumnsDropsOneInTheBodyButNotInTheHeadings) {
  THlava body;
  Fill(body, {{1, 2, 3}, {4, 5, 6}});
  body.Pole->SetText(1, "a");
  body.Pole->SetText(2, "b");
  body.Pole->AddNote(2, "pozn");
  body.AddOblaRect(0, 1, 2, 2, 1, 25, 0, 0, 1, 1, 1, 1);
  body.MergeRect(1, 1, 19, 9, true);  // the first two columns of both rows
  EXPECT_EQ(Cells(body), (Grid{{1, 3}, {1, 6}}));
  EXPECT_FLOAT_EQ(body.ColWidth(0), 20);
  EXPECT_FLOAT_EQ(body.ColX[1], 20);
  EXPECT_EQ(body.Obla[0].ColOd, 1);  // the area stays on its column
  EXPECT_STREQ(body.Pole->GetText(1), "a b");
  EXPECT_EQ(body.Pole->Field(1).Pozn[0], 1u);
  THBlok heads;
  Fill(heads, {{1, 2, 3}, {4, 5, 6}});
  heads.MergeRect(1, 1, 19, 9, false);
  EXPECT_EQ(Cells(heads), (Grid{{1, 1, 3}, {1, 1, 6}}));
  // Fewer than two fields: nothing.
  heads.MergeRect(21, 1, 29, 4, false);
  EXPECT_EQ(heads.Col, 3);
}

TEST(SectionGrids, RulingLinesSplitFieldsAndMoveEdges) {
  TLBlok t;
  Fill(t, {{1, 1}, {2, 2}});
  t.SplitAtX(0.1f, 0.5f, 0, 10);  // at the left edge: nothing
  EXPECT_EQ(Cells(t), (Grid{{1, 1}, {2, 2}}));
  t.SplitAtX(10.2f, 0.5f, 0, 4);  // at an edge, in the first row only
  EXPECT_EQ(Cells(t), (Grid{{1, 3}, {2, 2}}));
  t.SplitAtX(5, 0.5f, 6, 9);  // a new edge inside column 0, in the second row
  EXPECT_EQ(Cells(t), (Grid{{1, 1, 3}, {2, 4, 4}}));
  EXPECT_FLOAT_EQ(t.ColX[1], 5);
  EXPECT_NEAR(t.RelS[0], 0.25, 1e-6);
  TLBlok v;
  Fill(v, {{1, 2}, {1, 3}});
  v.SplitAtY(0, 1, 5, 9);  // across the boundary of the rows, over column 0
  EXPECT_EQ(Cells(v), (Grid{{1, 2}, {4, 3}}));
  v.MoveColEdge(12, 0, 1, 1);  // free to move: only the edge changes
  EXPECT_FLOAT_EQ(v.ColX[1], 12);
  EXPECT_EQ(Cells(v), (Grid{{1, 2}, {4, 3}}));
  THBlok h;
  Fill(h, {{1, 1, 1}});
  h.SplitAtColEdge(11, 0, 5);
  EXPECT_EQ(Cells(h), (Grid{{1, 2, 2}}));
  h.SplitAtColEdge(15, 0, 5);  // the middle of a column: no edge near enough
  EXPECT_EQ(Cells(h), (Grid{{1, 2, 2}}));
}

// A ruling line splits only the rows it crosses: one wholly above or below
// the grid, or one that ends on its top line, changes nothing, at an edge or
// inside a column.
TEST(SectionGrids, ARulingLineOutsideTheGridSplitsNothing) {
  const struct {
    const char* what;
    float x, y1, y2;
  } cases[] = {
      {"above, at an edge", 10.2f, -8, -2},
      {"above, inside a column", 5, -8, -2},
      {"above, drawn upwards", 5, -2, -8},
      {"ending on the top line", 5, -8, 0},
      {"below, at an edge", 10.2f, 12, 20},
      {"below, inside a column", 5, 12, 20},
  };
  for (const auto& c : cases) {
    TLBlok t;
    Fill(t, {{1, 1}, {2, 2}});
    EXPECT_EQ(t.SplitAtX(c.x, 0.5f, c.y1, c.y2), 0) << c.what;
    EXPECT_EQ(Cells(t), (Grid{{1, 1}, {2, 2}})) << c.what;
    EXPECT_EQ(t.ColX, (std::vector<float>{0, 10})) << c.what;
  }
  // A line from above into the first row splits that row only.
  TLBlok t;
  Fill(t, {{1, 1}, {2, 2}});
  t.SplitAtX(10.2f, 0.5f, -8, 2);
  EXPECT_EQ(Cells(t), (Grid{{1, 3}, {2, 2}}));
}

// A change that needs new fields the field table cannot take (here: the
// read under way allows no more room) is refused with its reason pending and
// leaves the grid, its rows and its columns as they were, so that no cell
// names a field that was never made.
TEST(SectionGrids, ChangesWhoseNewFieldsCannotBeMadeLeaveTheGridAsItWas) {
  struct Case {
    const char* name;
    Grid cells;
    std::function<int(THBlok&)> change;
  } cases[] = {
      {"a first row", {{1, 2}, {3, 4}}, [](THBlok& t) { return t.InsertRow(0); }},
      {"a last row", {{1, 2}, {3, 4}}, [](THBlok& t) { return t.InsertRow(2); }},
      {"a row between", {{1, 2}, {3, 4}}, [](THBlok& t) { return t.InsertLin(1); }},
      {"a first column", {{1, 2}, {3, 4}}, [](THBlok& t) { return t.InsertCol(0); }},
      {"a column inside a merge", {{1, 1, 2}, {3, 3, 3}}, [](THBlok& t) { return t.InsertCol(1); }},
      {"a split at an edge", {{1, 1}, {2, 2}}, [](THBlok& t) { return t.SplitAtX(10.2f, 0.5f, 0, 9); }},
      {"a split at a new edge", {{1, 1}, {2, 2}}, [](THBlok& t) { return t.SplitAtX(5, 0.5f, 6, 9); }},
      {"a split across rows", {{1, 2}, {1, 3}}, [](THBlok& t) { return t.SplitAtY(0, 1, 5, 9); }},
      {"a split of headings", {{1, 1, 1}}, [](THBlok& t) { return t.SplitAtColEdge(11, 0, 5); }},
  };
  for (const Case& c : cases) {
    THBlok t;
    Fill(t, c.cells);
    const int32_t fields = t.Pole->FieldCount();
    const std::vector<float> rows = t.HorD, edges = t.ColX, widths = t.RelS;
    ClearLibError();
    int r = 0;
    {
      ReadBudgetScope full(0);
      r = c.change(t);
    }
    EXPECT_NE(r, 0) << c.name;
    EXPECT_FALSE(LibError().empty()) << c.name;
    EXPECT_EQ(Cells(t), c.cells) << c.name;
    EXPECT_EQ(t.HorD, rows) << c.name;
    EXPECT_EQ(t.ColX, edges) << c.name;
    EXPECT_EQ(t.RelS, widths) << c.name;
    EXPECT_EQ(t.Pole->FieldCount(), fields) << c.name;
    // Once the room is there, the same change is made.
    ClearLibError();
    EXPECT_EQ(c.change(t), 0) << c.name;
    EXPECT_NE(Cells(t), c.cells) << c.name;
    for (uint32_t f : t.Matx) EXPECT_LE(int64_t(f), t.Pole->FieldCount()) << c.name;
  }
  ClearLibError();
}

class TableFit : public SectionTest {
 protected:
  TableFit() : SectionTest(10, false) {}
};

TEST_F(TableFit, RowsFitTheShownTextsAndMergedNeedsSpread) {
  auto t = Make({{1, 2}, {3, 2}}, &painter);
  std::string many;
  for (int i = 0; i < 40; ++i) many += "slovo ";
  // Stored: a short default text and a long variant. Shown: the short one.
  t->Pole->SetText(1, std::string("kratky\x03M2\x04") + many);
  t->Pole->SetText(3, "b");
  t->FitLinsToText();
  const float one = t->LinHeight(0);
  EXPECT_GT(one, 1.0f);
  EXPECT_LT(one, 7.0f);  // one line of 10 points and 1 mm
  EXPECT_FLOAT_EQ(t->LinHeight(1), one);
  // A long text merged over both rows is spread over them by the merged fit.
  t->Pole->SetText(2, many + many);
  t->FitLinsToText();
  const float first = t->LinHeight(0);
  EXPECT_GT(first, 5 * one);
  EXPECT_FLOAT_EQ(t->LinHeight(1), one);
  t->FitLinsToTextMerged();
  EXPECT_NEAR(t->LinHeight(0) + t->LinHeight(1), first, 0.01);
  EXPECT_FLOAT_EQ(t->LinHeight(0), one);
  // Empty texts: never lower than 2 mm.
  auto e = Make({{1}, {2}}, &painter);
  e->FitLinsToTextMerged();
  EXPECT_GE(e->LinHeight(0), 2.0f);
  EXPECT_GE(e->LinHeight(1), 2.0f);
}

// Joined texts that would pass the 5000 characters of a field text are not
// cut or dropped without a word: the designer is told, the first field keeps
// its own text and the fields are still merged.
TEST_F(TableFit, MergedTextsTooLongToJoinAreReported) {
  THlava body;
  Fill(body, {{1, 2}, {3, 4}});
  const std::string a(3000, 'a'), b(3000, 'b');
  body.Pole->SetText(1, a);
  body.Pole->SetText(2, b);
  ui.Clear();
  body.MergeRect(1, 1, 19, 4, true);  // both cells of the first row
  EXPECT_EQ(Cells(body), (Grid{{1, 1}, {3, 4}}));
  EXPECT_EQ(std::string(body.Pole->GetText(1)), a);
  EXPECT_EQ(std::string(body.Pole->GetText(2)), b);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find(Cz("Text polí nelze spojit !")), std::string::npos) << ui.Texts()[0];
  // Texts that fit are joined as before, without a box.
  THlava fits;
  Fill(fits, {{1, 2}, {3, 4}});
  fits.Pole->SetText(1, std::string(2000, 'a'));
  fits.Pole->SetText(2, std::string(2000, 'b'));
  ui.Clear();
  fits.MergeRect(1, 1, 19, 4, true);
  EXPECT_EQ(std::string(fits.Pole->GetText(1)), std::string(2000, 'a') + " " + std::string(2000, 'b'));
  EXPECT_TRUE(ui.Texts().empty());
}

}  // namespace
}  // namespace qvo::formlib
