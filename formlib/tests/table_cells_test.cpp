// Cells of tables drawn into PDF pages (character boxes, check boxes, long
// texts, tint, page parts) and the check-box data cells of a section, read
// back with pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <map>

#include "formlib/extension.h"
#include "formlib/oddil.h"
#include "formlib/table.h"
#include "formlib/tests/section_fixture.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace ts = testkit::section;

class TableCells : public SectionTest {
 protected:
  TableCells() : SectionTest(8, false) {}
  // Draws Draw(page) on Pages A3 pages.
  template <class Fn>
  void Pdf(const std::string& pdf, int pages, Fn draw) {
    DrawPdf(painter, pdf, QPageSize::A3, pages, draw);
  }
};

TEST_F(TableCells, BoxesCheckBoxesLongTextsTintAndPageParts) {
  // Three rows of four 60 mm columns, 12 mm high, each cell its own field.
  TVykTable t;
  t.Painter = &painter;
  t.Styl = "STANDARD";
  t.XOrg = 20, t.YOrg = 30, t.XLen = 240, t.YLen = 36;
  t.Col = 4, t.Lin = 3, t.LinHei = 12;
  t.OwnsPole = 1;
  t.Pole = new TVykPole(&painter);
  t.Cary = new TVykCary(&painter, 25, "");
  ASSERT_EQ(t.MakeArrays(), 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(t.SetCellField(r, c, uint32_t(r * 4 + c + 1)), 0);
  TVykPole& p = *t.Pole;
  auto field = [&](int r, int c) -> int32_t { return int32_t(t.CellField(r, c)); };
  auto setChar = [&](int r, int c, const char* typ) {
    TCharPole ch;
    ch.Jmeno = "P" + std::to_string(r * 4 + c);
    ch.Typ = typ;
    ASSERT_EQ(p.AddCharP(field(r, c), ch), 0);
  };
  // Row 0: six boxes holding "123"; check boxes empty, with a value and with a padded "X".
  p.SetText(field(0, 0), "123");
  p.Field(field(0, 0)).Deleni = std::make_shared<TDeleni>();
  p.Field(field(0, 0)).Deleni->count = 6;
  for (int c = 1; c <= 3; ++c) setChar(0, c, "B");
  p.SetText(field(0, 2), "a");
  p.SetText(field(0, 3), " X");
  // Row 1: a long text with and without the two backslashes; a check box
  // holding exactly "X"; a tinted cell.
  std::string words;
  for (int i = 1; i <= 14; ++i) words += (i > 1 ? " W" : "W") + std::string(i < 10 ? "0" : "") + std::to_string(i);
  p.SetText(field(1, 0), "\\\\" + words);
  p.SetText(field(1, 1), words);
  setChar(1, 2, "B");
  p.SetText(field(1, 2), "X");
  p.SetText(field(1, 3), "T1");
  p.Field(field(1, 3)).Podb = 1;
  // Row 2: the page parts 1, 2 and 0.
  p.SetText(field(2, 0), "SKIP");
  p.Field(field(2, 0)).Placement = 1;
  p.SetText(field(2, 1), "BOTH");
  p.Field(field(2, 1)).Placement = 2;
  p.SetText(field(2, 2), "ZERO");
  t.ResetLines();
  t.AddInnerLines();

  const std::string pdf = dir / "cells.pdf";
  Pdf(pdf, 2, [&](int page) {
    // The first page with a tint brush, the second without one.
    painter.tintBrush = page == 0 ? QColor(200, 200, 200) : QColor();
    painter.SelectStyle("STANDARD");
    int32_t counter = 5;
    t.DrawCells(counter, 0, 2, "", true);
    EXPECT_EQ(counter, 0);  // the table owns its fields: the marks start again
    t.Cary->DrawAll();
  });
  auto pages = PdfWords(pdf, dir / "cells.html");
  ASSERT_EQ(pages.size(), 2u);
  const auto& w = pages[0];

  // "123" in boxes 4 to 6 (each 10 mm wide), the separators between the boxes.
  for (int k = 0; k < 3; ++k) {
    auto it = w.find(std::to_string(k + 1));
    ASSERT_NE(it, w.end()) << k;
    const double centre = (it->second.x0 + it->second.x1) / 2, box = 20 + 10 * (3 + k);
    EXPECT_GT(centre, box + 3.5) << k;
    EXPECT_LT(centre, box + 6.5) << k;
  }
  QImage img = PdfPage(pdf, 1, dir / "cells1");
  ASSERT_FALSE(img.isNull());
  int separators = 0;
  for (const auto& e : t.Cary->entries)
    separators += e.kind == 'V' && e.y < 42 && std::fabs(std::fmod(e.x - 20, 10.0)) < 1e-3 && e.x < 80;
  EXPECT_EQ(separators, 5);
  for (int k = 1; k < 6; ++k) EXPECT_TRUE(DarkNear(img, 20 + 10 * k, 36)) << k;

  // Check boxes: empty square, crossed square (a value, and "X" itself); a
  // padded "X" reads as a tick and is drawn as text.
  auto centre = [&](int r, int c) {
    const RectMm rc = t.FieldRect(r, c, nullptr, false);
    return std::pair<double, double>((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  };
  auto [ex, ey] = centre(0, 1);
  EXPECT_GT(GrayAt(img, ex, ey), 200);
  EXPECT_TRUE(DarkNear(img, ex - 2, ey));  // its frame
  for (auto [r, c] : {std::pair(0, 2), std::pair(1, 2)}) {
    auto [cx, cy] = centre(r, c);
    EXPECT_LT(GrayAt(img, cx, cy), 128) << r << c;
    EXPECT_TRUE(DarkNear(img, cx - 1, cy - 1)) << r << c;
  }
  EXPECT_EQ(w.count("a"), 0u);
  ASSERT_EQ(w.count("X"), 1u);
  EXPECT_GT(w.find("X")->second.x0, 200);
  EXPECT_TRUE(t.IsTicked(uint32_t(field(0, 3)), "", true, true));
  EXPECT_TRUE(t.IsTicked(uint32_t(field(1, 2)), "", true, false));
  EXPECT_FALSE(t.IsTicked(uint32_t(field(1, 2)), "", true, true));

  // Two backslashes: the text runs on 50 mm past its cell on one line; the
  // same text without them wraps inside its cell.
  auto first = w.find("\\\\W01");
  ASSERT_NE(first, w.end());
  auto range = w.equal_range("W14");
  ASSERT_EQ(std::distance(range.first, range.second), 2);
  const WordBox a = range.first->second, b = std::next(range.first)->second;
  const WordBox& runOn = a.y0 < b.y0 ? a : b;
  const WordBox& wrapped = a.y0 < b.y0 ? b : a;
  EXPECT_NEAR(runOn.y0, first->second.y0, 0.3);
  EXPECT_GT(runOn.x1, 80);
  EXPECT_LT(runOn.x1, 130);
  EXPECT_LT(wrapped.x1, 140 + 0.3);
  EXPECT_GT(wrapped.x0, 80);

  // The tinted cell on the page with a tint brush only.
  EXPECT_NEAR(GrayAt(img, 255, 52), 200, 15);
  QImage img2 = PdfPage(pdf, 2, dir / "cells2");
  ASSERT_FALSE(img2.isNull());
  EXPECT_GT(GrayAt(img2, 255, 52), 245);
  EXPECT_EQ(pages[1].count("T1"), 1u);

  // Page parts 0 and 2 drawn: the field of page part 1 is left out.
  for (const auto& page : pages) {
    EXPECT_EQ(page.count("SKIP"), 0u);
    EXPECT_EQ(page.count("BOTH"), 1u);
    EXPECT_EQ(page.count("ZERO"), 1u);
  }
}

// A column of divided values adds its separators to the table's line set;
// whether they join those of the row above (the cell's height) or not (half
// of it), each is compared with about the same few lines however many rows
// the table has.
TEST_F(TableCells, DividedValuesCostTheSameEachWhateverTheTablesLength) {
  const struct {
    int height;
    bool joined;
  } cases[] = {{100, true}, {50, false}};
  for (const auto& c : cases) {
    double perSeparator[2] = {};
    const int32_t rowCounts[] = {50, 200};
    for (int i = 0; i < 2; ++i) {
      const int32_t n = rowCounts[i];
      TVykTable t(10, 10, 190, float(n) * 4.2f, &painter, nullptr, "STANDARD", 1, 2, n, 0);
      ASSERT_NE(t.Cary, nullptr);
      for (int32_t r = 0; r < n; ++r) {
        TPoleItem& field = t.Pole->Field(int32_t(t.GetField(r, 1)));
        field.Deleni = std::make_shared<TDeleni>();
        field.Deleni->count = 6;
        field.Deleni->height = uint8_t(c.height);
        field.Deleni->lineWidth = 10;
      }
      t.Recompute();
      QImage img(200, 200, QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter qp(&img);
      painter.SetDevice(&qp);
      const size_t before = t.Cary->entries.size();
      t.Cary->compared = 0;
      t.Draw();
      painter.SetDevice(nullptr);
      const int64_t separators = int64_t(n) * 5;
      const size_t added = t.Cary->entries.size() - before;
      if (c.joined) EXPECT_LE(added, size_t(5)) << c.height;
      else EXPECT_EQ(added, size_t(separators)) << c.height;
      perSeparator[i] = double(t.Cary->compared) / double(separators);
      EXPECT_LE(perSeparator[i], 4.0) << c.height << ", " << n << " rows";
    }
    EXPECT_LE(perSeparator[1], perSeparator[0] * 1.25 + 0.5) << c.height;
  }
}

TEST_F(TableCells, MeasureBoxesOfMaskedDivisions) {
  TVykTable t;
  t.Painter = &painter;
  t.XOrg = 0, t.YOrg = 0, t.XLen = 90, t.YLen = 30;
  t.Col = 3, t.Lin = 3, t.LinHei = 10;
  t.OwnsPole = 1;
  t.Pole = new TVykPole(&painter);
  ASSERT_EQ(t.MakeArrays(), 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(t.SetCellField(r, c, uint32_t(r * 3 + c + 1)), 0);
  t.HorD[3] = 27;  // the last row 7 mm high
  t.MeasureBoxes(5, true, 6, false);
  EXPECT_EQ(t.BoxPitch, -1);  // no masked division
  EXPECT_FLOAT_EQ(t.BoxHeight, 7);
  EXPECT_EQ(t.BoxMaxW, 5);
  EXPECT_EQ(t.BoxUniH, 0);
  auto mask = [&](int r, int c, int count, const char* text) {
    auto d = std::make_shared<TDeleni>();
    d->count = uint8_t(count);
    d->maskMode = 1;
    d->mask = text;
    t.Pole->Field(int32_t(t.CellField(r, c))).Deleni = d;
  };
  mask(1, 1, 8, "99.99.9999");
  mask(2, 2, 4, "AAAA");
  mask(2, 0, 8, "9.9.9.9.9");  // column 0 is not measured
  painter.SelectStyle("STANDARD");
  const float dot = painter.CharWidthMm('.');
  ASSERT_GT(dot, 0);
  t.MeasureBoxes(0, false, 0, false);
  // Two separators of the mask take their width and 1 mm each.
  EXPECT_NEAR(t.BoxPitch, (30 - 2 * (dot + 1.0f)) / 8, 1e-4);
}

// A cell whose field has a style of its own is measured in that style, and
// the painter keeps the font and style it had before: the plain cell next to
// it counts the same lines before and after.
TEST_F(TableCells, ACellInItsOwnStyleIsMeasuredInItAndTheFontIsRestored) {
  TextStyle big;
  big.NAME = "VELKY";
  big.FONT = "Arial CE";
  big.size = 28;
  painter.styles.push_back(big);
  TVykTable t(10, 20, 60, 10, &painter, nullptr, "STANDARD", 1, 2, 1, 0);
  ASSERT_EQ(t.CtorFailed, 0);
  const char* words = "jedna dva tri ctyri";
  t.Pole->SetText(t.GetField(0, 0), words);
  t.Pole->SetText(t.GetField(0, 1), words);
  t.Pole->Field(int32_t(t.GetField(0, 0))).MakeExtra().Styl = "VELKY";
  struct Case {
    const char* name;
    const char* style;  // selected before measuring
  };
  for (const Case& c : {Case{"standard", "STANDARD"}, Case{"own style selected", "VELKY"}}) {
    SCOPED_TRACE(c.name);
    painter.SelectStyle(c.style);
    const int32_t font = painter.currentFont, style = painter.currentStyle;
    const int plain = t.MeasureCellText(0, 1, nullptr, "", false);
    EXPECT_EQ(painter.currentFont, font);
    const int styled = t.MeasureCellText(0, 0, nullptr, "", false);
    EXPECT_EQ(painter.currentFont, font);
    EXPECT_EQ(painter.currentStyle, style);
    EXPECT_EQ(t.MeasureCellText(0, 1, nullptr, "", false), plain);
    // The styled cell is measured in its 28 points whatever was selected.
    EXPECT_GE(styled, 3);
  }
  painter.SelectStyle("STANDARD");
  EXPECT_EQ(t.MeasureCellText(0, 1, nullptr, "", false), 1);
}

class SectionCells : public TableCells {
 protected:
  // A section of 2 rows and 3 data columns (one designation column) at (20, 30).
  std::unique_ptr<TVykOddil> Load(const std::vector<dt::CharP>& cellChars = {}, int rows = 2, int zlom = 0,
                                  int cols = 3, float x = 20) {
    ts::Shape s;
    s.ident = "K1";
    s.nazev = "Oddil";
    s.radku = rows, s.slpcu = cols, s.predsl = 1, s.legRad = 1, s.legSlo = 40, s.vysRad = 8, s.sirOdd = 150;
    for (int r = 1; r <= rows; ++r) s.rowTexts.push_back("R" + std::to_string(r));
    for (int c = 1; c <= cols; ++c) s.colTexts.push_back("S" + std::to_string(c));
    s.cellChars = cellChars;
    WriteSection(s);
    ts::OddilKeys k;
    k.zlom = zlom;
    return ReadSectionBlock(painter, SectionBlock(x, 30, 150, 0, "K1", 1, "", k));
  }
  // The main-grid column of data column K.
  static int32_t Dc(int k) { return 1 + k; }
};

TEST_F(SectionCells, CheckBoxCellsFromTheSectionColumnAndCellCharacteristics) {
  // Section (entry 0 of the column characteristics), data column 2 and the
  // own characteristic of cell (1, 2); then characteristics placed on cells
  // for the whole section or a column (as the parts of a cut section get them).
  struct OnCell {
    int row, col;
    const char* typ;
    uint16_t plSlp, plOdd;
  };
  struct Case {
    const char* name;
    const char* section;
    const char* column2;
    const char* own12;
    std::vector<OnCell> cells;
    bool c12, c22, c13;  // the flags of cells (1, 2), (2, 2), (1, 3)
  };
  const Case cases[] = {
      {"none", "", "", "", {}, false, false, false},
      {"section B", "B", "", "", {}, true, true, true},
      {"column N cancels the section", "B", "N", "", {}, false, false, true},
      {"own N cancels the section", "B", "", "N", {}, false, true, true},
      {"column B", "", "B", "", {}, true, true, false},
      {"own N cancels the column", "", "B", "N", {}, false, true, false},
      {"own B against a column N", "", "N", "B", {}, true, false, false},
      {"section N leaves the column B", "N", "B", "", {}, true, true, false},
      {"a cell's section B", "", "", "", {{2, 1, "B", 0, 1}}, true, true, true},
      {"a cell's section N cancels B", "", "", "", {{2, 1, "B", 0, 1}, {1, 3, "N", 0, 1}}, false, false, false},
      {"a cell's column B", "", "", "", {{2, 2, "B", 1, 0}}, true, true, false},
      {"a cell's column N cancels B", "", "", "", {{2, 2, "B", 1, 0}, {1, 2, "N", 1, 0}}, false, false, false},
  };
  for (const Case& k : cases) {
    auto o = Load();
    ASSERT_EQ(o->ColumnChars.size(), 4u);
    o->ColumnChars[0].Typ = k.section;
    o->ColumnChars[2].Typ = k.column2;
    TVykPole& p = *o->Fields;
    auto add = [&](int r, int c, const char* typ, uint16_t plSlp, uint16_t plOdd) {
      TCharPole ch;
      ch.Jmeno = "C" + std::to_string(r) + std::to_string(c);
      ch.Typ = typ;
      ch.PlSlp = plSlp, ch.PlOdd = plOdd;
      ASSERT_EQ(p.AddCharP(int32_t(o->Hlava.CellField(r, Dc(c))), ch), 0);
    };
    if (*k.own12) add(1, 2, k.own12, 0, 0);
    for (const OnCell& c : k.cells) add(c.row, c.col, c.typ, c.plSlp, c.plOdd);
    EXPECT_EQ(o->CrossOutFlag(1, Dc(2)), k.c12) << k.name;
    EXPECT_EQ(o->CrossOutFlag(2, Dc(2)), k.c22) << k.name;
    EXPECT_EQ(o->CrossOutFlag(1, Dc(3)), k.c13) << k.name;
    // Designations and legends never.
    EXPECT_FALSE(o->CrossOutFlag(0, Dc(2))) << k.name;
    EXPECT_FALSE(o->CrossOutFlag(1, 1)) << k.name;
  }
}

TEST_F(SectionCells, ACheckBoxColumnOnAPdfPage) {
  // Data column 2 takes a column characteristic of type B from the file.
  std::vector<dt::CharP> chars(6);
  chars[1 * 3 + 1].jmeno = "ZASKRT";
  chars[1 * 3 + 1].typ = "B";
  chars[1 * 3 + 1].plSlp = 1;
  auto o = Load(chars);
  EXPECT_EQ(o->ColumnChars[2].Typ, "B");
  TVykPole& p = *o->Fields;
  p.SetText(int32_t(o->Hlava.CellField(1, Dc(1))), "VAL");
  p.SetText(int32_t(o->Hlava.CellField(1, Dc(2))), "ANO");
  p.SetText(int32_t(o->Hlava.CellField(1, Dc(3))), " x");
  o->YLen = o->VyskaZobr;
  o->GeometryChanged();
  const std::string pdf = dir / "section.pdf";
  Pdf(pdf, 1, [&](int) { o->Draw(); });
  auto pages = PdfWords(pdf, dir / "section.html");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].count("VAL"), 1u);
  EXPECT_EQ(pages[0].count("ANO"), 0u);
  EXPECT_EQ(pages[0].count("x"), 1u);  // an ordinary column shows its text
  QImage img = PdfPage(pdf, 1, dir / "section");
  ASSERT_FALSE(img.isNull());
  auto centre = [&](int r, int c) {
    const RectMm rc = o->Hlava.CellRect(r, c, nullptr, true);
    return std::pair<double, double>(20 + (rc.left + rc.right) / 2, 30 + (rc.top + rc.bottom) / 2);
  };
  auto [x1, y1] = centre(1, Dc(2));
  EXPECT_LT(GrayAt(img, x1, y1), 128);  // crossed
  auto [x2, y2] = centre(2, Dc(2));
  EXPECT_GT(GrayAt(img, x2, y2), 200);  // empty square
  EXPECT_TRUE(DarkNear(img, x2 - 2, y2));
  auto [x3, y3] = centre(2, Dc(3));
  EXPECT_FALSE(DarkNear(img, x3 - 2, y3));  // no square in an ordinary column
}

TEST_F(SectionCells, ASectionBrokenIntoTwoColumnsDrawsEachRowOnce) {
  auto o = Load({}, 10, 1);
  ASSERT_TRUE(o->ZlomDoSloupcu);
  const float s = o->SplitOffset, dx = o->SirOdd + 5.0f;
  ASSERT_GT(s, o->Hlava.HorD[1]);
  const std::string pdf = dir / "zlom.pdf";
  Pdf(pdf, 1, [&](int) { o->Draw(); });
  auto pages = PdfWords(pdf, dir / "zlom.html");
  ASSERT_EQ(pages.size(), 1u);
  int right = 0;
  for (int r = 1; r <= 10; ++r) {
    const std::string w = "R" + std::to_string(r);
    ASSERT_EQ(pages[0].count(w), 1u) << w;
    const WordBox& b = pages[0].find(w)->second;
    RectMm cell = o->LBlok.CellRect(r, 0, nullptr, true);
    // The rows from the break line on stand in the right half, moved up to its top.
    if (cell.top >= s - 1e-3f) {
      ++right;
      cell = {cell.left + dx, cell.top - s, cell.right + dx, cell.bottom - s};
    }
    EXPECT_GE(b.x0, 20 + cell.left - 0.3) << w;
    EXPECT_LE(b.x1, 20 + cell.right + 0.3) << w;
    EXPECT_GE(b.y0, 30 + cell.top - 0.3) << w;
    EXPECT_LE(b.y1, 30 + cell.bottom + 0.3) << w;
  }
  EXPECT_GT(right, 2);
  EXPECT_LT(right, 8);
}

TEST_F(SectionCells, AHeadingOverAllDataColumnsOnBothPagesOfAColumnSplit) {
  auto o = Load({}, 2, 0, 6, 40);
  // One heading field over every data column.
  TVykTable& h = o->HBlok;
  const uint32_t joined = h.CellField(0, 2);
  for (int32_t c = 2; c < h.Col; ++c) ASSERT_EQ(h.SetCellField(0, c, joined), 0);
  o->Fields->SetText(int32_t(joined), "SPOLECNE");
  TPageFormat page;  // 160 mm of room, the section at x 40
  o->PageFormat = &page;
  ASSERT_EQ(o->SplitColumnsAtPage(page), 0);
  auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
  ASSERT_TRUE(e);
  EXPECT_EQ(o->Fields->Field(int32_t(joined)).Placement, 2);
  e->XOrg = 20, e->YOrg = 30;
  o->YLen = o->VyskaZobr;
  o->ScaleY = 1;
  const std::string pdf = dir / "spolecne.pdf";
  Pdf(pdf, 2, [&](int p) {
    if (p == 0) o->Draw();
    else e->Draw();
  });
  auto pages = PdfWords(pdf, dir / "spolecne.html");
  ASSERT_EQ(pages.size(), 2u);
  const float L = o->Hlava.ColX[2], split = float(o->SplitIndex);
  // On the section's page within its data columns up to the split; on the
  // continuation within its data columns.
  const double left[2] = {40 + L, 20 + L}, right[2] = {40 + split, 20 + e->XLen};
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pages[size_t(p)].count("SPOLECNE"), 1u) << p;
    const WordBox& b = pages[size_t(p)].find("SPOLECNE")->second;
    EXPECT_GE(b.x0, left[p] - 0.3) << p;
    EXPECT_LE(b.x1, right[p] + 0.3) << p;
  }
}

}  // namespace
}  // namespace qvo::formlib
