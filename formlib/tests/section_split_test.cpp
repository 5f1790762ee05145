// Sections drawn into PDF pages and checked with pdftotext and pdftoppm;
// page splits by rows and by columns; parts placed by F objects; the
// continuation objects' blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

#include "formlib/extension.h"
#include "formlib/fonts.h"
#include "formlib/kzorcfg.h"
#include "formlib/sheetbuild.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/vodil.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/freesection.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace ts = testkit::section;

class SectionPages : public SectionTest {
 protected:
  SectionPages() : SectionTest(8, false) {}
  std::unique_ptr<TVykOddil> Load(const ts::Shape& s, float x, float y, float w, float h,
                                  const std::string& extra = "") {
    WriteSection(s);
    return ReadSectionBlock(painter, SectionBlock(x, y, w, h, s.ident, 1, extra));
  }
  static ts::Shape Shape(const std::string& ident, int rows, int cols) {
    ts::Shape s;
    s.ident = ident;
    s.nazev = "Oddil";
    s.radku = rows;
    s.slpcu = cols;
    s.predsl = 1;
    s.legRad = 1;
    s.legSlo = 40;
    s.vysRad = 8;
    s.sirOdd = 150;
    for (int r = 1; r <= rows; ++r) s.rowTexts.push_back("R" + std::to_string(r));
    for (int c = 1; c <= cols; ++c) s.colTexts.push_back("S" + std::to_string(c));
    return s;
  }
  // Section Ident of five rows and two columns with mutation X keeping rows
  // 2 to 5, read at (20, 20) showing that mutation.
  std::unique_ptr<TVykOddil> LoadMutated(const std::string& ident) {
    ts::Shape m = Shape(ident, 5, 2);
    ts::Mutation mu;
    mu.ident = "X";
    mu.radky = "2:5";
    m.mutations = {mu};
    return Load(m, 20, 20, 150, 0, "  MutOdd=\"X\"\r\n");
  }
  // The free section V1 (60 by 40 mm, a framed text "Predchudce"), to stand
  // in front of a section.
  void WriteFreeSectionInFront() {
    namespace fs = testkit::freesec;
    fs::Contents c;
    c.ident = "V1";
    c.sirka = 60, c.vyska = 40;
    dt::TextKeys t;
    t.text = "Predchudce";
    dt::Common box = dt::Box(0, 0, 60, 40);
    box.frame = 1;
    c.objects = {dt::TextBlock(box, t)};
    testkit::WriteWholeFile(dir / "vod/V1.w01", fs::ContentsText(c));
  }
};

TEST_F(SectionPages, ASectionOnAPdfPageAndItsFrameLines) {
  ts::Shape s = Shape("P1", 3, 2);
  auto o = Load(s, 20, 30, 150, 0);
  auto o2 = Load(s, 20, 30, 300, 0);
  for (TVykOddil* x : {o.get(), o2.get()}) {
    x->YLen = x->VyskaZobr;
    x->GeometryChanged();
  }
  ASSERT_NEAR(o->ScaleX, 1.0f, 1e-6);
  ASSERT_NEAR(o2->ScaleX, 2.0f, 1e-6);
  std::string pdf = dir / "oddil.pdf";
  DrawPdf(painter, pdf, QPageSize::A3, 2, [&](int p) {
    if (p == 0) o->Draw();
    else o2->Draw();
  });
  auto pages = PdfWords(pdf, dir / "oddil.html");
  ASSERT_EQ(pages.size(), 2u);
  auto inside = [&](const PageWords& words, const std::string& w, const RectMm& r,
                    double sx) {
    auto it = words.find(w);
    ASSERT_NE(it, words.end()) << w;
    const WordBox& b = it->second;
    double x0 = 20 + r.left * sx, x1 = 20 + r.right * sx, y0 = 30 + r.top * o->ScaleY, y1 = 30 + r.bottom * o->ScaleY;
    EXPECT_GE(b.x0, x0 - 0.3) << w;
    EXPECT_LE(b.x1, x1 + 0.3) << w;
    EXPECT_GE(b.y0, y0 - 0.3) << w;
    EXPECT_LE(b.y1, y1 + 0.3) << w;
  };
  const auto& w = pages[0];
  inside(w, "P1", {o->TitleLayout.OriginX, o->TitleLayout.OriginY, o->TitleLayout.OriginX + o->TitleLayout.BoxW,
                   o->TitleLayout.OriginY + o->TitleLayout.BoxH}, 1);
  for (int r = 1; r <= 3; ++r) {
    inside(w, "R" + std::to_string(r), o->LBlok.CellRect(r, 0, nullptr, true), 1);
    inside(w, "0" + std::to_string(r), o->Hlava.CellRect(r, 1, nullptr, true), 1);
  }
  for (int c = 1; c <= 2; ++c) {
    inside(w, "S" + std::to_string(c), o->HBlok.CellRect(0, 1 + c, nullptr, true), 1);
    inside(w, std::to_string(c), o->Hlava.CellRect(0, 1 + c, nullptr, true), 1);
  }
  // Scaled twice as wide: the texts keep their cells at the double x.
  inside(pages[1], "S2", o->HBlok.CellRect(0, 3, nullptr, true), 2);

  QImage img = PdfPage(pdf, 1, dir / "oddil");
  ASSERT_FALSE(img.isNull());
  auto darkNear = [&](double x, double y) {
    int px = int(std::lround(x * 10)), py = int(std::lround(y * 10));
    for (int d = -2; d <= 2; ++d)
      if (qGray(img.pixel(px + d, py)) < 128 || qGray(img.pixel(px, py + d)) < 128) return true;
    return false;
  };
  // Every frame line at its computed place, within 0.2 mm.
  for (const auto& e : o->Lines.entries) {
    double x = 20 + e.x + (e.kind == 'H' ? e.length / 2 : 0), y = 30 + e.y + (e.kind == 'V' ? e.length / 2 : 0);
    EXPECT_TRUE(darkNear(x, y)) << e.kind << " " << e.x << " " << e.y;
  }
  // No line in the middle of a data cell.
  RectMm cell = o->Hlava.CellRect(2, 2, nullptr, true);
  EXPECT_FALSE(darkNear(20 + (cell.left + cell.right) / 2 + 3, 30 + (cell.top + cell.bottom) / 2));
}

TEST_F(SectionPages, ARowSplitOverTwoPages) {
  ts::Shape s = Shape("P2", 10, 2);
  auto o = Load(s, 20, 200, 150, 0);
  TPageFormat page;  // A4, margins 25
  o->PageFormat = &page;
  TPageFormat next;
  ASSERT_EQ(o->SplitAtPage(next, true, false), 0);
  auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
  ASSERT_TRUE(e);
  e->XOrg = 20;
  e->YOrg = 20;
  const float room = 297 - 25 - 200;
  int32_t r = 1;
  while (o->Hlava.HorD[size_t(r)] <= room) ++r;
  EXPECT_EQ(o->LastRow, r - 1);
  const float split = o->Hlava.HorD[size_t(r - 1)];
  EXPECT_FLOAT_EQ(o->YLen, split);
  EXPECT_FLOAT_EQ(e->SplitOffset, split);
  EXPECT_NEAR(e->YLen, o->VyskaZobr - split + e->HeaderHeight, 1e-4);
  // The split line stands on both sides.
  bool own = false, cont = false;
  for (const auto& l : o->Lines.entries) own |= l.kind == 'H' && std::fabs(l.y - split) < 1e-3;
  for (const auto& l : e->ExtLines.entries) cont |= l.kind == 'H' && std::fabs(l.y - e->HeaderHeight) < 1e-3;
  EXPECT_TRUE(own);
  EXPECT_TRUE(cont);
  for (const auto& l : o->Lines.entries) EXPECT_LE(l.y + (l.kind == 'V' ? l.length : 0), split + 1e-3);

  std::string pdf = dir / "deleni.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
    if (p == 0) o->Draw();
    else e->Draw();
  });
  auto pages = PdfWords(pdf, dir / "deleni.html");
  ASSERT_EQ(pages.size(), 2u);
  for (int row = 1; row <= 10; ++row) {
    std::string w = "R" + std::to_string(row);
    // The row at LastRow lies below the split line: it continues.
    bool first = row < o->LastRow;
    EXPECT_EQ(pages[0].count(w), first ? 1u : 0u) << w;
    EXPECT_EQ(pages[1].count(w), first ? 0u : 1u) << w;
  }
  // The headings and the title repeat with the continuation mark.
  EXPECT_EQ(pages[1].count("S1"), 1u);
  EXPECT_EQ(pages[1].count(Cp1250ToUtf8(Cz("pokračování"))), 1u);
  EXPECT_EQ(pages[0].count(Cp1250ToUtf8(Cz("pokračování"))), 0u);
  // The first continued row stands right below the headings.
  auto it = pages[1].find("R" + std::to_string(o->LastRow));
  ASSERT_NE(it, pages[1].end());
  EXPECT_GE(it->second.y0, 20 + e->HeaderHeight - 0.3);
  EXPECT_LE(it->second.y1, 20 + e->HeaderHeight + 8 + 0.3);
}

// A section with row legends but no heading block has its title strip
// above the grid: the continuation repeats the title, then the column
// numbers, then the rows, each below the other.
TEST_F(SectionPages, ARowSplitRepeatsTheTitleAboveTheColumnNumbers) {
  ts::Shape s = Shape("P8", 10, 2);
  s.legRad = 0;
  auto o = Load(s, 20, 200, 150, 0);
  TPageFormat page;
  o->PageFormat = &page;
  ASSERT_GT(o->LBlok.XLen, 0);
  ASSERT_GT(o->TitleHeight, 5);
  TPageFormat next;
  ASSERT_EQ(o->SplitAtPage(next, true, false), 0);
  auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
  ASSERT_TRUE(e);
  ASSERT_LT(o->LastRow, 10);
  // The headings end where the column-number row ends in the section.
  EXPECT_NEAR(e->HeaderHeight, o->Hlava.HorD[1], 1e-4);
  e->XOrg = 20;
  e->YOrg = 20;
  std::string pdf = dir / "deleni-titul.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
    if (p == 0) o->Draw();
    else e->Draw();
  });
  auto pages = PdfWords(pdf, dir / "deleni-titul.html");
  ASSERT_EQ(pages.size(), 2u);
  const PageWords& w = pages[1];
  const double titleBottom = 20 + o->TitleHeight - 5;
  auto title = w.find(Cp1250ToUtf8(Cz("pokračování")));
  ASSERT_NE(title, w.end());
  EXPECT_LE(title->second.y1, titleBottom + 0.5);
  const double row0 = o->Hlava.HorD[1] - o->Hlava.HorD[0];
  for (const char* number : {"1", "2"}) {
    auto it = w.find(number);
    ASSERT_NE(it, w.end()) << number;
    EXPECT_GE(it->second.y0, 20 + e->HeaderHeight - row0 - 0.3) << number;
    EXPECT_LE(it->second.y1, 20 + e->HeaderHeight + 0.3) << number;
  }
  auto first = w.find("R" + std::to_string(o->LastRow));
  ASSERT_NE(first, w.end());
  EXPECT_GE(first->second.y0, 20 + e->HeaderHeight - 0.3);
  EXPECT_LE(first->second.y1, 20 + e->HeaderHeight + 8 + 0.3);
  // The line above the column numbers repeats with them.
  bool above = false;
  for (const auto& l : e->ExtLines.entries)
    above |= l.kind == 'H' && std::fabs(l.y - (e->HeaderHeight - row0)) < 1e-3;
  EXPECT_TRUE(above);
}

// A section with a free section in front, split by rows with its headings
// repeated: the continuation starts with the title at its own top, the
// column numbers and rows right below, and so stays on its page.
TEST_F(SectionPages, ARowSplitOfASectionWithAFreeSectionInFrontStartsAtItsTop) {
  WriteFreeSectionInFront();
  for (int legRad : {0, 1}) {
    ts::Shape s = Shape("F" + std::to_string(legRad), 36, 2);
    s.nazev = "Nadpis";
    s.legRad = legRad;
    s.predrIdent = "V1";
    s.predrVerze = 1;
    auto o = Load(s, 20, 100, 150, 0);
    ASSERT_TRUE(o->Predecessor);
    TPageFormat page;  // A4, margins 25
    o->PageFormat = &page;
    TPageFormat next;
    ASSERT_EQ(o->SplitAtPage(next, true, false), 0);
    auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
    ASSERT_TRUE(e);
    ASSERT_LT(o->LastRow, 36);
    const float top = o->Predecessor->YLen + 10;
    EXPECT_NEAR(e->HeaderHeight, o->Hlava.HorD[1] - top, 1e-3) << legRad;
    EXPECT_NEAR(e->YLen, o->VyskaZobr - o->SplitOffset + e->HeaderHeight, 1e-3) << legRad;
    // Started at its top the continuation fits its page.
    e->XOrg = 20;
    e->YOrg = 25;
    EXPECT_LE(e->YOrg + e->YLen, 297 - 25) << legRad;
    std::string pdf = dir / ("predr-deleni" + std::to_string(legRad) + ".pdf");
    DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
      if (p == 0) o->Draw();
      else e->Draw();
    });
    auto pages = PdfWords(pdf, dir / ("predr-deleni" + std::to_string(legRad) + ".html"));
    ASSERT_EQ(pages.size(), 2u);
    const PageWords& w = pages[1];
    EXPECT_EQ(w.count("Predchudce"), 0u) << legRad;
    auto title = w.find("Nadpis");
    ASSERT_NE(title, w.end()) << legRad;
    EXPECT_LT(title->second.y0, 25 + 5) << legRad;
    auto first = w.find("R" + std::to_string(o->LastRow));
    ASSERT_NE(first, w.end()) << legRad;
    EXPECT_GE(first->second.y0, 25 + e->HeaderHeight - 0.3) << legRad;
    EXPECT_LE(first->second.y1, 25 + e->HeaderHeight + 8 + 0.3) << legRad;
    auto last = w.find("R36");
    ASSERT_NE(last, w.end()) << legRad;
    EXPECT_LE(last->second.y1, 297 - 25) << legRad;
    // The frame lines continue with the texts: the line above the first
    // continued row, none left where the free section stood.
    bool above = false;
    for (const auto& l : e->ExtLines.entries) {
      above |= l.kind == 'H' && std::fabs(l.y - e->HeaderHeight) < 1e-3;
      EXPECT_LE(l.y + (l.kind == 'V' ? l.length : 0), e->YLen + 1e-3) << legRad;
    }
    EXPECT_TRUE(above) << legRad;
    QImage img = PdfPage(pdf, 2, dir / ("predr-deleni" + std::to_string(legRad)));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(DarkOutside(img, 254, 20 - 1, 25 - 1, 20 + 150 + 1, 25 + e->YLen + 1, 0.5), "") << legRad;
  }
}

TEST_F(SectionPages, AColumnSplit) {
  ts::Shape s = Shape("P3", 2, 6);
  TPageFormat page;  // 210 - 50 = 160 mm of room
  auto o = Load(s, 40, 30, 150, 0);
  o->PageFormat = &page;
  ASSERT_EQ(o->SplitColumnsAtPage(page), 0);
  auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->VertRez);
  EXPECT_GT(o->LastColumn, 1);
  EXPECT_LT(o->LastColumn, 7);
  // The split falls at the left edge of the first column that does not fit
  // (LastColumn): that column continues.
  const float split = o->Hlava.ColX[size_t(o->LastColumn)];
  EXPECT_LE(split, 210 - 50 - 40);
  EXPECT_GT(o->Hlava.ColX[size_t(o->LastColumn) + 1], 210 - 50 - 40);
  EXPECT_EQ(o->SplitIndex, int32_t(split));
  EXPECT_FLOAT_EQ(o->XLen, split);
  const float L = o->Hlava.ColX[2];
  EXPECT_NEAR(e->XLen, o->SirOdd - (split - L), 1e-3);

  // Drawn: the columns that fit on the first page, the rest with the
  // legends and the title again on the second.
  e->XOrg = 20, e->YOrg = 30;
  o->YLen = o->VyskaZobr;
  o->ScaleY = 1;
  std::string pdf = dir / "sloupce.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
    if (p == 0) o->Draw();
    else e->Draw();
  });
  auto pages = PdfWords(pdf, dir / "sloupce.html");
  ASSERT_EQ(pages.size(), 2u);
  for (int col = 1; col <= 6; ++col) {
    std::string w = "S" + std::to_string(col);
    bool first = 1 + col < o->LastColumn;
    EXPECT_EQ(pages[0].count(w), first ? 1u : 0u) << w;
    EXPECT_EQ(pages[1].count(w), first ? 0u : 1u) << w;
  }
  EXPECT_EQ(pages[1].count("R1"), 1u);
  EXPECT_EQ(pages[1].count(Cp1250ToUtf8(Cz("pokračování"))), 1u);
  // The first continued column stands right after the legend columns.
  auto it = pages[1].find("S" + std::to_string(o->LastColumn - 1));
  ASSERT_NE(it, pages[1].end());
  EXPECT_GE(it->second.x0, 20 + L - 0.3);
  EXPECT_LE(it->second.x1, 20 + L + (o->Hlava.ColX[3] - o->Hlava.ColX[2]) + 0.3);

  // All columns fit, the last one's right edge on the room's: the section stays whole.
  auto whole = Load(s, 10, 30, 150, 0);
  whole->PageFormat = &page;
  ASSERT_EQ(whole->SplitColumnsAtPage(page), 0);
  EXPECT_EQ(whole->LastColumn, 32000);
  // Only the last column runs past the room (its left edge inside it): it continues.
  auto lastOut = Load(s, 20, 30, 150, 0);
  lastOut->PageFormat = &page;
  ASSERT_EQ(lastOut->SplitColumnsAtPage(page), 0);
  EXPECT_EQ(lastOut->LastColumn, lastOut->Hlava.Col - 1);
  EXPECT_EQ(lastOut->SplitIndex, int32_t(lastOut->Hlava.ColX[size_t(lastOut->Hlava.Col - 1)]));
  EXPECT_LE(lastOut->XLen, 210 - 50 - 20);
  // None fits: the split falls at the data columns.
  auto none = Load(s, 150, 30, 150, 0);
  none->PageFormat = &page;
  ASSERT_EQ(none->SplitColumnsAtPage(page), 0);
  EXPECT_EQ(none->LastColumn, 1);  // the data columns start at column 2
  EXPECT_EQ(none->SplitIndex, int32_t(none->Hlava.ColX[2]));
}

// The split of a column split falls between whole millimetres: the
// continued headings keep their places in their cells, as the frame lines
// do, rather than moving right by the split's fraction.
TEST_F(SectionPages, AColumnSplitKeepsTheContinuedTextsInTheirCells) {
  ts::Shape s = Shape("P8", 2, 7);
  TPageFormat page;
  for (float x : {41.3f, 60.0f}) {
    auto o = Load(s, x, 30, 150, 0);
    o->PageFormat = &page;
    ASSERT_EQ(o->SplitColumnsAtPage(page), 0);
    auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
    ASSERT_TRUE(e);
    const int32_t first = o->LastColumn;  // the first grid column continued
    const float split = o->Hlava.ColX[size_t(first)];
    const float L = o->Hlava.ColX[size_t(o->Predsl + 1)];
    ASSERT_GT(split - std::floor(split), 0.3f) << x;  // the case in hand: a split within a millimetre
    EXPECT_EQ(o->SplitIndex, int32_t(split));
    e->XOrg = 20, e->YOrg = 30;
    auto whole = Load(s, x, 30, 150, 0);
    ASSERT_FLOAT_EQ(whole->ScaleX, 1);
    std::string pdf = dir / "sloupce-bunky.pdf";
    DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
      if (p == 0) whole->Draw();
      else e->Draw();
    });
    auto pages = PdfWords(pdf, dir / "sloupce-bunky.html");
    ASSERT_EQ(pages.size(), 2u);
    int continued = 0;
    for (int32_t col = first; col < o->Hlava.Col; ++col) {
      const std::string w = "S" + std::to_string(col - o->Predsl);
      auto onPage = pages[0].find(w), onExt = pages[1].find(w);
      ASSERT_NE(onPage, pages[0].end()) << w;
      ASSERT_NE(onExt, pages[1].end()) << w;
      // The left edge of the heading within its cell, on each page.
      const double inCellPage = onPage->second.x0 - (x + o->Hlava.ColX[size_t(col)]);
      const double inCellExt = onExt->second.x0 - (20 + L + o->Hlava.ColX[size_t(col)] - split);
      EXPECT_NEAR(inCellExt, inCellPage, 0.2) << w << " at " << x;
      ++continued;
    }
    EXPECT_GT(continued, 0) << x;
    // The continuation's frame line at the first continued cell's left edge.
    bool line = false;
    for (const auto& l : e->ExtLines.entries) line |= l.kind == 'V' && std::fabs(l.x - L) < 1e-3f;
    EXPECT_TRUE(line) << x;
  }
}

// A section split by columns keeps its whole title on its own page, the
// code at the title strip's right end too, whether the title takes the
// corner or a strip of its own.
TEST_F(SectionPages, AColumnSplitKeepsTheWholeTitleOnItsPage) {
  for (int legRad : {1, 0}) {
    ts::Shape s = Shape("K" + std::to_string(legRad), 2, 6);
    s.rokVzn = "77";
    s.legRad = legRad;
    TPageFormat page;
    auto o = Load(s, 40, 30, 150, 0);
    o->PageFormat = &page;
    ASSERT_EQ(o->SplitColumnsAtPage(page), 0);
    auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
    ASSERT_TRUE(e);
    ASSERT_LT(o->XLen, o->SirOdd);
    e->XOrg = 20, e->YOrg = 30;
    std::string pdf = dir / ("sloupce-kod" + std::to_string(legRad) + ".pdf");
    DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
      if (p == 0) o->Draw();
      else e->Draw();
    });
    auto pages = PdfWords(pdf, dir / ("sloupce-kod" + std::to_string(legRad) + ".html"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].count("77" + s.ident), 1u) << legRad;
    EXPECT_EQ(pages[0].count("Oddil"), 1u) << legRad;
    // The columns past the split still stay off the section's page.
    EXPECT_EQ(pages[0].count("S6"), 0u) << legRad;
  }
}

// The continuation of a column split stands elsewhere than the section: its
// frame lines go with its texts, in the section's own rows.
TEST_F(SectionPages, AColumnSplitsLinesFollowTheContinuationsPlace) {
  ts::Shape s = Shape("P7", 2, 6);
  TPageFormat page;
  auto o = Load(s, 40, 30, 150, 0);
  o->PageFormat = &page;
  std::vector<float> rows;
  for (const auto& l : o->Lines.entries)
    if (l.kind == 'H') rows.push_back(l.y);
  TVykExtenze e(20, 90, 150, 100, &painter, o.get());
  e.VertRez = 1;
  o->Extension = &e;
  ASSERT_EQ(o->SplitColumnsAtPage(page), 0);
  ASSERT_LT(o->LastColumn, 32000);
  for (const auto& l : e.ExtLines.entries) {
    if (l.kind != 'H') continue;
    bool known = false;
    for (float y : rows) known |= std::fabs(l.y - y) < 1e-3;
    EXPECT_TRUE(known) << l.x << " " << l.y;
  }
  std::string pdf = dir / "sloupce-jinde.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { e.Draw(); });
  QImage img = PdfPage(pdf, 1, dir / "sloupce-jinde");
  ASSERT_FALSE(img.isNull());
  // The grid's bottom line under the first continued column, and no line
  // where the section's offset would put it.
  const float L = o->Hlava.ColX[2], bottom = o->Hlava.HorD.back();
  EXPECT_TRUE(DarkNear(img, 20 + L + 3, 90 + bottom));
  EXPECT_FALSE(DarkNear(img, 20 + L + 3, 90 + bottom + 60));
  o->Extension = nullptr;
}

TEST_F(SectionPages, PartsPlacedByExtensionObjects) {
  ts::Shape s = Shape("P4", 4, 4);
  auto o = Load(s, 20, 30, 150, 0);
  o->ExtParJsouExt = 1;
  o->VertCuts = {{1, 2}, {0, 2}};
  o->HorzCuts = {{1, 2}, {0, 2}};
  ASSERT_EQ(o->MakeParts(), 0) << LibError();
  ASSERT_EQ(o->Parts.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const TVykOddil& p = *o->Parts[i];
    EXPECT_EQ(p.Radku, 2);
    EXPECT_EQ(p.Slpcu, 2);
    bool cont = p.Nazev.find(Cz(" - pokračování")) != std::string::npos;
    EXPECT_EQ(cont, i != 0) << i;
  }
  // Part (row cut 2, column cut 1): rows 3 and 4 of the parent.
  const TVykOddil& p2 = *o->Parts[2];
  EXPECT_EQ(p2.Hlava.CellField(1, 1), o->Hlava.CellField(3, 1));
  // A column cut without its legend keeps the row-number column only.
  const TVykOddil& p1 = *o->Parts[1];
  EXPECT_EQ(p1.Hlava.Col, 3);
  EXPECT_FLOAT_EQ(p1.LBlok.XLen, 0);
  EXPECT_TRUE(p1.PotlNadpis);

  // F objects show the parts; an index beyond them is invalid.
  TVykExtOdd f;
  f.LinkedSection = o.get();
  f.Index = 3;
  EXPECT_TRUE(f.Valid());
  f.Index = 4;
  EXPECT_FALSE(f.Valid());
  f.Index = 1;
  float x = o->Parts[1]->XOrg;
  f.MoveBy(5, 0);
  EXPECT_FLOAT_EQ(o->Parts[1]->XOrg, x + 5);
  ui.Clear();
  f.FitToRect({}, {});
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Není možno změnit velikost extenze klas.odd. (ponovu) !")});

  // Cuts that name no rows, or more than the grid holds.
  for (auto cuts : {std::vector<TSectionCut>{{0, 0}}, std::vector<TSectionCut>{{0, 3}, {0, 3}}}) {
    o->HorzCuts = cuts;
    EXPECT_EQ(o->MakeParts(), 2);
    EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba při dělení oddílu !"));
  }
}

TEST_F(SectionPages, PartsAndAMutationDrawnIntoAPdf) {
  ts::Shape s = Shape("P5", 4, 4);
  auto o = Load(s, 0, 0, 150, 0);
  o->ExtParJsouExt = 1;
  o->VertCuts = {{1, 2}, {1, 2}};
  o->HorzCuts = {{1, 2}, {1, 2}};
  ASSERT_EQ(o->MakeParts(), 0) << LibError();
  std::vector<TVykExtOdd> fs(4);
  for (int i = 0; i < 4; ++i) {
    fs[size_t(i)].LinkedSection = o.get();
    fs[size_t(i)].Index = i;
    // The statement gives each part the place of its F object.
    o->Parts[size_t(i)]->XOrg = 20;
    o->Parts[size_t(i)]->YOrg = 20 + 60.0f * float(i);
  }
  auto mutated = LoadMutated("P6");
  mutated->YLen = mutated->VyskaZobr;
  mutated->GeometryChanged();
  std::string pdf = dir / "casti.pdf";
  // The cut section itself stands on the page too, and draws nothing.
  o->XOrg = 30;
  o->YOrg = 40;
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
    if (p == 0) {
      o->Draw();
      for (auto& f : fs) f.Draw();
    } else {
      mutated->Draw();
    }
  });
  auto pages = PdfWords(pdf, dir / "casti.html");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].count(Cp1250ToUtf8(Cz("pokračování"))), 3u);
  EXPECT_EQ(pages[0].count("P5"), 4u);
  // Each row legend once, in its part's place: R3 and R4 in the parts of the second row cut.
  ASSERT_EQ(pages[0].count("R3"), 2u);
  for (auto it = pages[0].lower_bound("R3"); it != pages[0].upper_bound("R3"); ++it) EXPECT_GT(it->second.y0, 20 + 120 - 0.3);
  EXPECT_EQ(pages[0].count("S3"), 2u);
  // Every part's ident box at its own corner.
  std::vector<double> tops;
  for (auto [a, b] = pages[0].equal_range("P5"); a != b; ++a) {
    EXPECT_NEAR(a->second.x0, 20 + (o->TitleLayout.BoxW - o->TitleLayout.IdentW) / 2, 1.0);
    tops.push_back(a->second.y0);
  }
  std::sort(tops.begin(), tops.end());
  ASSERT_EQ(tops.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(tops[size_t(i)], 20 + 60.0 * i + o->TitleLayout.IdentY, 1.0) << i;
  // The mutated section lacks the deleted row.
  EXPECT_EQ(pages[1].count("R1"), 0u);
  for (const char* w : {"R2", "R3", "R4", "R5"}) EXPECT_EQ(pages[1].count(w), 1u) << w;
}

// The parts of a section showing a mutation are that mutation's parts: each
// titles itself with the mutation's ident, as the whole section would.
TEST_F(SectionPages, PartsOfAMutatedSectionKeepTheMutationsIdent) {
  auto o = LoadMutated("P8");
  o->ExtParJsouExt = 1;
  o->VertCuts = {{1, 2}};
  o->HorzCuts = {{1, 2}, {1, 2}};
  ASSERT_EQ(o->MakeParts(), 0) << LibError();
  ASSERT_EQ(o->Parts.size(), 2u);
  for (const auto& part : o->Parts) {
    EXPECT_EQ(part->Describe(100), Cz("KLAS.ODDÍL P8X"));
    EXPECT_FLOAT_EQ(part->TitleLayout.IdentW, o->TitleLayout.IdentW);
  }
}

// A mutation that merges equal neighbouring legend cells erases the lines
// inside them: each part of the section shows its own merged cells without
// those lines, and keeps the grid's lines beside them.
TEST_F(SectionPages, PartsOfAMergingMutationDrawTheirMergedCellsWithoutInnerLines) {
  ts::Shape s = Shape("P9", 4, 4);
  s.rowTexts = {"Stejne", "Stejne", "Jine", "Jine"};
  s.colTexts = {"Hlava", "Hlava", "Dalsi", "Dalsi"};
  ts::Mutation mu;
  mu.ident = "X";
  s.mutations = {mu};
  std::string text = ts::SectionText(s);
  text.insert(text.find("  Radky=\"*\""), "  SpojPoleLeg=1\r\n");
  testkit::WriteWholeFile(dir / "odd/P9.o01", text);
  auto o = ReadSectionBlock(painter, SectionBlock(20, 20, 150, 0, "P9", 1, "  MutOdd=\"X\"\r\n"));
  ASSERT_TRUE(o) << LibError();
  o->ExtParJsouExt = 1;
  o->VertCuts = {{1, 2}, {1, 2}};
  o->HorzCuts = {{1, 2}, {1, 2}};
  ASSERT_EQ(o->MakeParts(), 0) << LibError();
  ASSERT_EQ(o->Parts.size(), 4u);
  // The length of the lines of Kind at Place (x for 'V', y for 'H') that lie within [from, to].
  auto drawn = [](const TVykOddil& p, char kind, float place, float from, float to) {
    double length = 0;
    for (const auto& l : p.Lines.entries) {
      if (l.kind != kind || std::fabs((kind == 'V' ? l.x : l.y) - place) > 0.01f) continue;
      const float start = kind == 'V' ? l.y : l.x;
      length += std::max(0.0, double(std::min(to, start + l.length)) - std::max(from, start));
    }
    return length;
  };
  for (size_t i = 0; i < o->Parts.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i));
    const TVykOddil& p = *o->Parts[i];
    ASSERT_EQ(p.HBlok.Col, 4);
    ASSERT_GE(p.LBlok.Lin, 3);
    // Between the part's two headings of equal text.
    const float between = p.HBlok.ColX[3];
    const float headTop = p.HBlok.YOrg, headBottom = p.HBlok.YOrg + p.HBlok.YLen;
    ASSERT_GT(headBottom, headTop + 2.0f);
    EXPECT_LT(drawn(p, 'V', between, headTop + 1.0f, headBottom - 1.0f), 0.01);
    EXPECT_NEAR(drawn(p, 'V', between, p.Hlava.HorD.front(), p.Hlava.HorD.back()),
                p.Hlava.HorD.back() - p.Hlava.HorD.front(), 0.01);
    // Between the part's two row legends of equal text.
    const float rowLine = p.LBlok.HorD[2];
    const float left = p.LBlok.XOrg, right = p.LBlok.XOrg + p.LBlok.XLen;
    ASSERT_GT(right, left + 2.0f);
    EXPECT_LT(drawn(p, 'H', rowLine, left + 1.0f, right - 1.0f), 0.01);
  }
}

// Rows a sheet deletes or inserts after a merging mutation move the merged
// legend pairs below them with their cells; a pair that loses a cell, or
// that an inserted row parts, is dropped. The upper legend's pairs stay.
TEST(MergedLegendCells, FollowTheLegendRowsDeletedAndInserted) {
  using M = TVykOddil::MergedCells;
  auto rows = [](const std::vector<M>& v) {
    std::vector<std::string> out;
    for (const M& m : v)
      out.push_back(std::string(1, m.block) + std::to_string(m.row) + "-" + std::to_string(m.row2) + "/" +
                    std::to_string(m.col));
    return out;
  };
  const std::vector<M> merged = {{'L', 1, 0, 2, 0}, {'L', 3, 1, 4, 1}, {'H', 0, 2, 0, 3}, {'L', 5, 0, 6, 0}};
  const struct {
    int32_t row;
    bool inserted;
    std::vector<std::string> left;
  } cases[] = {
      {2, false, {"L2-3/1", "H0-0/2", "L4-5/0"}},
      {3, false, {"L1-2/0", "H0-0/2", "L4-5/0"}},
      {7, false, {"L1-2/0", "L3-4/1", "H0-0/2", "L5-6/0"}},
      {0, false, {"L0-1/0", "L2-3/1", "H0-0/2", "L4-5/0"}},
      {2, true, {"L4-5/1", "H0-0/2", "L6-7/0"}},
      {3, true, {"L1-2/0", "L4-5/1", "H0-0/2", "L6-7/0"}},
      {7, true, {"L1-2/0", "L3-4/1", "H0-0/2", "L5-6/0"}},
  };
  for (const auto& c : cases) {
    TVykOddil o;
    o.erasedLines = merged;
    LegendRowChanged(o, c.row, c.inserted);
    EXPECT_EQ(rows(o.erasedLines), c.left) << c.row << (c.inserted ? " inserted" : " deleted");
  }
}

// Parts keep their parent's places below whatever stands above its grid
// (a title strip, a free section in front): each part is as high as what
// it draws, and shows all its rows and the notes below them.
TEST_F(SectionPages, PartsShowEveryRowWhateverStandsAboveTheirGrid) {
  WriteFreeSectionInFront();
  struct Case {
    const char* name;
    int legRad;
    bool inFront;
  } cases[] = {{"title in the corner", 1, false},
               {"title in a strip", 0, false},
               {"free section in front", 1, true},
               {"free section in front of a title strip", 0, true}};
  int n = 0;
  for (const Case& c : cases) {
    ts::Shape s = Shape("C" + std::to_string(++n), 4, 2);
    s.nazev = "Nadpis";
    s.legRad = c.legRad;
    s.rowNotes = {"", "", "", "Poznamka"};
    if (c.inFront) s.predrIdent = "V1", s.predrVerze = 1;
    auto o = Load(s, 20, 30, 150, 0);
    o->ExtParJsouExt = 1;
    o->VertCuts = {{1, 2}};
    o->HorzCuts = {{1, 2}, {1, 2}};
    ASSERT_EQ(o->MakeParts(), 0) << LibError();
    ASSERT_EQ(o->Parts.size(), 2u);
    for (auto& q : o->Parts) {
      q->XOrg = 20, q->YOrg = 30;
      EXPECT_GE(q->YLen, q->Hlava.YOrg + q->Hlava.YLen) << c.name;
      EXPECT_FLOAT_EQ(q->YLen, q->VyskaZobr) << c.name;
    }
    std::string pdf = dir / ("casti-" + std::to_string(n) + ".pdf");
    DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) { o->Parts[size_t(p)]->Draw(); });
    auto pages = PdfWords(pdf, dir / ("casti-" + std::to_string(n) + ".html"));
    ASSERT_EQ(pages.size(), 2u);
    for (int row = 1; row <= 4; ++row) {
      std::string w = "R" + std::to_string(row);
      EXPECT_EQ(pages[row <= 2 ? 0 : 1].count(w), 1u) << c.name << ": " << w;
      EXPECT_EQ(pages[row <= 2 ? 1 : 0].count(w), 0u) << c.name << ": " << w;
    }
    EXPECT_EQ(pages[1].count("Poznamka"), 1u) << c.name;
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(pages[size_t(p)].count("Nadpis"), 1u) << c.name << ": part " << p;
      for (const auto& [word, box] : pages[size_t(p)])
        EXPECT_LE(box.y1, 30 + o->Parts[size_t(p)]->YLen + 0.3) << c.name << ": part " << p << ": " << word;
    }
  }
}

TEST_F(SectionPages, AWideIdentIsDrawnOnTheLineItWasMeasuredOn) {
  ts::Shape s = Shape("P7", 2, 2);
  s.legSlo = 0;  // the title over the full width
  auto o = Load(s, 20, 20, 150, 0);
  TextStyle big = painter.styles[0];
  big.NAME = "IDS";
  big.size = 12;
  big.BOLD = 1;
  painter.styles.push_back(big);
  o->IdStyl = "IDS";
  o->Ident = "ABCDEFGH";
  o->LayOut(0, 0, 0);
  EXPECT_GT(o->TitleLayout.IdentW, 19.8f);  // wider than the width at which 0.99 breaks it
  o->YLen = o->VyskaZobr;
  o->GeometryChanged();
  std::string pdf = dir / "ident.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { o->Draw(); });
  auto pages = PdfWords(pdf, dir / "ident.html");
  ASSERT_EQ(pages.size(), 1u);
  auto it = pages[0].find("ABCDEFGH");
  ASSERT_NE(it, pages[0].end());
  EXPECT_LE(it->second.y1, 20 + o->TitleLayout.BoxH + 0.3);
}

TEST_F(SectionPages, FieldNotesBelowTheGridAndAfterASplit) {
  ts::Shape s = Shape("N1", 3, 2);
  s.rowNotes = {"Poznamka jedna", "", "Poznamka dva"};
  auto o = Load(s, 20, 20, 150, 0);
  const float bottom = o->Hlava.YOrg + o->Hlava.YLen;
  EXPECT_GT(o->VyskaZobr, bottom);
  EXPECT_NE(o->VyskaZobr, bottom + 5.0f);  // the notes moved the end
  o->YLen = o->VyskaZobr;
  o->GeometryChanged();
  // A page on which all rows fit but the second note does not.
  TPageFormat page;
  page.Height = 20 + bottom + 25 + 7.0f;
  o->PageFormat = &page;
  TPageFormat next;
  ASSERT_EQ(o->SplitAtPage(next, false, false), 0);
  EXPECT_EQ(o->RowSplitLimit, 1);
  auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
  ASSERT_TRUE(e);
  e->XOrg = 20, e->YOrg = 20;
  std::string pdf = dir / "poznamky.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
    if (p == 0) o->Draw();
    else e->Draw();
  });
  auto pages = PdfWords(pdf, dir / "poznamky.html");
  ASSERT_EQ(pages.size(), 2u);
  // The legend carries its note's number; the notes stand below the grid.
  EXPECT_EQ(pages[0].count("[1]"), 2u);
  EXPECT_EQ(pages[0].count("[2]"), 1u);
  ASSERT_EQ(pages[0].count("jedna"), 1u);
  EXPECT_GT(pages[0].find("jedna")->second.y0, 20 + bottom - 0.3);
  EXPECT_EQ(pages[0].count("dva"), 0u);
  EXPECT_EQ(pages[1].count("dva"), 1u);
  EXPECT_EQ(o->Fields->NotesText(), "[1] Poznamka jedna\r\n[2] Poznamka dva\r\n");
}

// A section file whose stored height ends 5 mm under the grid, placed in a
// box of that height: the scale is taken from the stored height, and every
// note under the grid is shown, below the box, on the screen and in print.
TEST_F(SectionPages, NotesUnderTheGridShowWhateverHeightTheFileStores) {
  ts::Shape s = Shape("N5", 5, 2);
  const std::vector<std::string> words = {"Prvni", "Druha", "Treti", "Ctvrta", "Pata"};
  for (const std::string& w : words) s.rowNotes.push_back("Poznamka " + w);
  float bottom = 0;
  {
    auto natural = Load(s, 20, 20, 150, 0);
    bottom = natural->Hlava.YOrg + natural->Hlava.YLen;
  }
  s.vyskaZobr = bottom + 5.0;
  auto o = Load(s, 20, 20, 150, bottom + 5.0f);
  ASSERT_GT(o->VyskaZobr, bottom + 15.0f);  // the laid-out height, notes included
  EXPECT_FLOAT_EQ(o->ScaleY, 1.0f);
  const double lastNote = 20 + o->VyskaZobr - 4.0;  // within the last note's line

  constexpr int kDpi = 100;
  QImage img(int(210 / 25.4 * kDpi), int(297 / 25.4 * kDpi), QImage::Format_RGB32);
  img.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  {
    QPainter qp(&img);
    painter.SetDevice(&qp);
    o->Draw();
    painter.SetDevice(nullptr);
  }
  // Ink of the last note: something dark at or below its line.
  EXPECT_NE(DarkOutside(img, kDpi, 0, 0, 210, lastNote, 0), "");

  std::string pdf = dir / "vyska.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { o->Draw(); });
  auto pages = PdfWords(pdf, dir / "vyska.html");
  ASSERT_EQ(pages.size(), 1u);
  for (const std::string& w : words) EXPECT_EQ(pages[0].count(w), 1u) << w;
  ASSERT_EQ(pages[0].count("Pata"), 1u);
  EXPECT_GT(pages[0].find("Pata")->second.y0, 20 + bottom + 5.0);
}

TEST_F(SectionPages, NotesOfAColumnSplitGoWithTheirColumns) {
  ts::Shape s = Shape("N2", 2, 6);
  s.rowNotes = {"Legenda"};
  TPageFormat page;  // 160 mm of room less XOrg
  auto o = Load(s, 40, 30, 150, 0);
  o->PageFormat = &page;
  const uint32_t first = o->HBlok.CellField(0, s.predsl + 1), last = o->HBlok.CellField(0, s.predsl + 6);
  ASSERT_EQ(o->Fields->AddNote(int32_t(first), "Prvni"), 0);
  ASSERT_EQ(o->Fields->AddNote(int32_t(last), "Posledni"), 0);
  ASSERT_EQ(o->SplitColumnsAtPage(page), 0);
  auto* e = dynamic_cast<TVykExtenze*>(o->Extension);
  ASSERT_TRUE(e);
  ASSERT_LT(o->LastColumn, s.predsl + 6);
  ASSERT_GT(o->LastColumn, s.predsl + 1);
  // Legend notes on both pages, the others with their own columns.
  std::map<std::string, int> kinds;
  for (int32_t i = 1; i <= o->Fields->NoteCount(); ++i) kinds[o->Fields->GetNoteText(i)] = o->Fields->Note(i).Kind;
  EXPECT_EQ(kinds["Legenda"], 2);
  EXPECT_EQ(kinds["Prvni"], 0);
  EXPECT_EQ(kinds["Posledni"], 1);
  EXPECT_EQ(o->Fields->Field(int32_t(last)).Placement, 1);
  EXPECT_EQ(o->Fields->Field(int32_t(o->LBlok.CellField(1, 0))).Placement, 2);

  e->XOrg = 20, e->YOrg = 30;
  o->YLen = o->VyskaZobr;
  o->ScaleY = 1;
  std::string pdf = dir / "sloupce-poznamky.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) {
    if (p == 0) o->Draw();
    else e->Draw();
  });
  auto pages = PdfWords(pdf, dir / "sloupce-poznamky.html");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].count("Legenda"), 1u);
  EXPECT_EQ(pages[0].count("Prvni"), 1u);
  EXPECT_EQ(pages[0].count("Posledni"), 0u);
  EXPECT_EQ(pages[1].count("Legenda"), 1u);
  EXPECT_EQ(pages[1].count("Prvni"), 0u);
  EXPECT_EQ(pages[1].count("Posledni"), 1u);
  // The notes stand below the grid on each page.
  ASSERT_EQ(pages[1].count("Posledni"), 1u);
  EXPECT_GT(pages[1].find("Posledni")->second.y0, 30 + o->Hlava.YOrg + o->Hlava.YLen - 0.3);
}

TEST_F(SectionPages, DataCellsInTheDataStyle) {
  ts::Shape s = Shape("D5", 2, 2);
  auto o = Load(s, 20, 20, 150, 0);
  TextStyle big = painter.styles[0];
  big.NAME = "DATA";
  big.size = 16;
  painter.styles.push_back(big);
  o->DaStyl = "DATA";
  o->Hlava.SetCellText(1, 2, "77");
  o->YLen = o->VyskaZobr;
  o->GeometryChanged();
  std::string pdf = dir / "data.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { o->Draw(); });
  auto pages = PdfWords(pdf, dir / "data.html");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].count("77"), 1u);
  ASSERT_EQ(pages[0].count("01"), 1u);
  const WordBox& data = pages[0].find("77")->second;
  const WordBox& number = pages[0].find("01")->second;
  EXPECT_NEAR((data.y1 - data.y0) / (number.y1 - number.y0), 2.0, 0.15);  // 16 pt against 8 pt
}

TEST_F(SectionPages, AScaledSectionFollowsTheDeviceOrigin) {
  ts::Shape s = Shape("O1", 2, 2);
  auto o = Load(s, 10, 10, 300, 0);
  o->YLen = 2 * o->VyskaZobr;
  o->GeometryChanged();
  ASSERT_NEAR(o->ScaleX, 2.0f, 1e-6);
  o->Frame = 0;  // the object's own frame is not scaled: only the section's lines count
  auto firstDark = [&](int ox, int oy) {
    QImage img(1400, 900, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    QPainter qp(&img);
    painter.SetDevice(&qp);
    painter.SetResolution(96, 96);
    painter.SetOrigin(ox, oy);
    o->Draw();
    painter.SetDevice(nullptr);
    qp.end();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) return QPoint(x, y);
    return QPoint(-1, -1);
  };
  QPoint a = firstDark(0, 0), b = firstDark(100, 50);
  ASSERT_GE(a.x(), 0);
  EXPECT_NEAR(b.x() - a.x(), 100, 2);
  EXPECT_NEAR(b.y() - a.y(), 50, 2);
}

TEST_F(SectionPages, AScaledSectionPrintedWithAPrinterOffset) {
  ts::Shape s = Shape("O2", 2, 2);
  auto o = Load(s, 40, 30, 180, 0);
  o->YLen = 1.5f * o->VyskaZobr;
  o->GeometryChanged();
  ASSERT_NEAR(o->ScaleX, 1.2f, 1e-6);
  // Printed twice, without and with a printer offset of one inch: the offset
  // moves the whole section by one inch, scaled or not.
  auto print = [&](const std::string& name, int32_t offset) {
    KzorSettings().ForcePrintXOffset = offset;
    KzorSettings().ForcePrintYOffset = offset;
    PrintSettings settings;
    settings.outputFile = dir / name;
    TPageFormat pf;
    EXPECT_EQ(painter.StartPrintJob(pf, "Oddil", false, "", &settings), 0);
    EXPECT_EQ(painter.StartPrintPage(pf, "", &settings), 0);
    int error = 0;
    do o->Draw();
    while (painter.NextSheet(error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(painter.FinishSheet(), 0);
    EXPECT_EQ(painter.EndPrintJob(), 0);
    KzorSettings() = KzorConfig();
    auto pages = PdfWords(dir / name, dir / (name + ".html"));
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? PageWords() : pages[0];
  };
  auto plain = print("bez.pdf", 0), moved = print("posun.pdf", 600);  // 600 dpi
  for (const char* w : {"R1", "R2", "S1", "S2", "Oddil"}) {
    ASSERT_EQ(plain.count(w), 1u) << w;
    ASSERT_EQ(moved.count(w), 1u) << w;
    const WordBox a = plain.find(w)->second, b = moved.find(w)->second;
    EXPECT_NEAR(b.x0, a.x0 - 25.4, 0.3) << w;
    EXPECT_NEAR(b.y0, a.y0 - 25.4, 0.3) << w;
  }
  // Without an offset the row legend stands in its scaled cell.
  const RectMm r = o->LBlok.CellRect(1, 0, nullptr, true);
  EXPECT_GE(plain.find("R1")->second.x0, 40 + r.left * o->ScaleX - 0.3);
  EXPECT_LE(plain.find("R1")->second.x1, 40 + r.right * o->ScaleX + 0.3);
}

TEST(ContinuationObjects, BlocksReadWriteRead) {
  ui::ScriptedUi ui;
  dt::Common c;
  c.x = 10, c.y = 20, c.w = 100, c.h = 50;
  c.extNum = 3;
  struct Case {
    std::string text;
    std::unique_ptr<TVykObjekt> obj, again;
  };
  std::vector<Case> cases;
  cases.push_back({ts::ExtenzeBlock(c, true, false), std::make_unique<TVykExtenze>(), std::make_unique<TVykExtenze>()});
  cases.push_back({ts::ExtOddBlock(c, "A050", 2), std::make_unique<TVykExtOdd>(), std::make_unique<TVykExtOdd>()});
  cases.push_back({ts::ExtVodBlock(c, "V1", 0), std::make_unique<TVykExtVod>(), std::make_unique<TVykExtVod>()});
  for (auto& k : cases) {
    ASSERT_EQ(ReadObjectBlock(*k.obj, k.text), 0) << LibError() << k.text;
    TBufFil out;
    out.OpenGrowing();
    int err = 0;
    ASSERT_EQ(k.obj->WriteBlock(out, err, false), 0);
    EXPECT_EQ(std::string(out.MemoryText()), k.text);
    EXPECT_EQ(k.obj->ExtNum, 3);
  }
  auto* e = static_cast<TVykExtenze*>(cases[0].obj.get());
  EXPECT_EQ(e->VcetneHB, 1);
  EXPECT_EQ(static_cast<TVykExtOdd*>(cases[1].obj.get())->Index, 2);
  // Unknown keys, each with its own text; an extension without a section draws nothing.
  const char* texts[] = {"extenze", "ext.odd.", "ext.vod."};
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string bad = cases[i].text;
    bad.insert(bad.rfind("  *"), "Bla=1\r\n");
    EXPECT_EQ(ReadObjectBlock(*cases[i].again, bad), 1);
    EXPECT_EQ(WithoutMarks(LibError()), Cz("Neznámá proměnná 'Bla' při čtení ") + texts[i] + " !");
  }
  e->Draw();
}

}  // namespace
}  // namespace qvo::formlib
