// Tables and rulers on paper: a statement page with a table printed as the
// host prints it and read back with pdftotext and pdftoppm (cell texts in
// their fields, notes below, merged cells without lines, multiple area
// frames, the texts of a generated print table), rows fitted to their
// texts, and the ruler's scale, numbers and stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <iterator>

#include "formlib/document.h"
#include "formlib/ruler.h"
#include "formlib/table.h"
#include "formlib/tests/section_fixture.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace tb = testkit::table;

class TablePainting : public SectionTest {
 protected:
  TablePainting() : SectionTest(10, false) {}
  // Prints a statement whose only page holds Block; the PDF's path.
  std::string Print(const std::string& name, const std::string& block) {
    mkdir((dir / "vyk").c_str(), 0755);
    dt::Statement s;
    s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
    dt::Style st;
    st.name = "STANDARD";
    st.font = "Arial";
    st.size = 10;
    s.styles = {st};
    dt::StatementPage p;
    p.objects = block;
    s.pages = {p};
    testkit::WriteWholeFile(dir / ("vyk/" + name + ".v01"), dt::StatementText(s));
    const std::string pdf = dir / (name + ".pdf");
    std::string out;
    EXPECT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), name + ".v01", pdf}, &out), 0) << out;
    return pdf;
  }
};

// Four columns of 30 mm from (20, 30), four rows of 10 mm: field 1 merged
// over two columns, field 2 over two rows, an area of two frames 0.5 mm
// apart around rows 2-3 and columns 0-1, a note, and an empty checked cell.
tb::Table Sample(bool genTisk, unsigned generujTab) {
  tb::Table t;
  t.common.x = 20, t.common.y = 30, t.common.w = 120, t.common.h = 40;
  t.common.styl = "STANDARD";
  t.stylPo = "STANDARD";
  t.lin = 4, t.col = 4;
  t.matx = {{1, 1, 2, 3}, {4, 5, 2, 6}, {7, 8, 9, 10}, {11, 12, 13, 14}};
  t.obla = {{2, 3, 0, 1, 2, 25, 50, 1, 1, 1, 1, ""}};
  t.notes = {{"Poznamka pod tabulkou", 0}};
  for (int n = 1; n <= 14; ++n) {
    tb::Field f;
    f.number = n;
    if (n != 10) f.text = "T" + std::to_string(n);
    if (n == 6) f.poz1 = {1};
    if (n == 10) {
      f.hasKontr = true;
      f.kontr.form = "F1";
      f.kontr.ukec = "U1";
    }
    t.fields.push_back(f);
  }
  t.hasGenTisk = genTisk;
  t.genTisk.generujTab = generujTab;
  return t;
}

TEST_F(TablePainting, PrintedCellsNotesFramesAndGeneratedTexts) {
  const std::string pdf = Print("tab", tb::TableBlock(Sample(true, 1)));
  const PageWords words = PdfWords(pdf, dir / "tab.html")[0];
  // Each text inside its field (the merged ones span their cells).
  struct Cell {
    const char* text;
    double left, top, right, bottom;
  } cells[] = {{"T1", 20, 30, 80, 40},  {"T2", 80, 30, 110, 50}, {"T3", 110, 30, 140, 40},
               {"T4", 20, 40, 50, 50},  {"T6", 110, 40, 140, 50}, {"T7", 20, 50, 50, 60},
               {"T9", 80, 50, 110, 60}, {"T14", 110, 60, 140, 70}, {"(F1)(U1)", 110, 50, 140, 60}};
  for (const Cell& c : cells) {
    auto it = words.find(c.text);
    ASSERT_NE(it, words.end()) << c.text;
    const WordBox& b = it->second;
    EXPECT_GE(b.x0, c.left - 0.3) << c.text;
    EXPECT_LE(b.x1, c.right + 0.3) << c.text;
    EXPECT_GE(b.y0, c.top - 0.3) << c.text;
    EXPECT_LE(b.y1, c.bottom + 0.3) << c.text;
  }
  // Texts inside the area start past half its line and its two spacings,
  // others past half the table's line; both then 0.2 mm in.
  EXPECT_NEAR(words.find("T7")->second.x0, 20 + 0.125 + 1.0 + 0.2, 0.3);
  EXPECT_NEAR(words.find("T9")->second.x0, 80 + 0.125 + 0.2, 0.3);
  // The note's mark follows the text; the note stands below the table at
  // its left edge.
  auto marks = words.equal_range("[1]");
  ASSERT_EQ(std::distance(marks.first, marks.second), 2);
  bool below = false;
  for (auto it = marks.first; it != marks.second; ++it)
    if (it->second.y0 >= 70 - 0.3) below = std::fabs(it->second.x0 - 20) < 0.5;
  EXPECT_TRUE(below);
  auto note = words.find("Poznamka");
  ASSERT_NE(note, words.end());
  EXPECT_GE(note->second.y0, 70 - 0.3);

  const QImage img = PdfPage(pdf, 1, dir / "tab");
  // No line inside merged cells; lines between different fields.
  EXPECT_FALSE(DarkNear(img, 50, 35));
  EXPECT_TRUE(DarkNear(img, 50, 45));
  EXPECT_FALSE(DarkNear(img, 95, 40));
  EXPECT_TRUE(DarkNear(img, 65, 40));
  EXPECT_TRUE(DarkNear(img, 125, 40));
  // Two frames 0.5 mm apart at the area's top and right edges, the gap clear.
  EXPECT_LT(GrayAt(img, 35, 50.0), 128);
  EXPECT_LT(GrayAt(img, 35, 50.5), 128);
  EXPECT_GT(GrayAt(img, 35, 50.22), 200);
  EXPECT_LT(GrayAt(img, 80.0, 65), 128);
  EXPECT_LT(GrayAt(img, 79.5, 65), 128);
  EXPECT_GT(GrayAt(img, 79.72, 65), 200);
  // The inner frame is shortened at the corners: not beyond the outer's gap.
  EXPECT_GT(GrayAt(img, 20.22, 50.5), 200);
}

// An area of frames whose width is 0 draws its edges at the table's own
// width, in their places, and no further lines inside them.
TEST_F(TablePainting, AnAreaOfWidthZeroDrawsItsEdgesAtTheDefaultWidth) {
  for (unsigned count : {1u, 2u, 3u}) {
    SCOPED_TRACE(count);
    tb::Table t = Sample(false, 0);
    t.obla = {{2, 3, 0, 1, count, 0, 50, 1, 1, 1, 1, ""}};
    const std::string name = "zero" + std::to_string(count);
    const QImage img = PdfPage(Print(name, tb::TableBlock(t)), 1, dir / name);
    // The edges: top and bottom from x 20 to 80, left and right from y 50 to 70.
    for (double x : {22.0, 35.0, 50.0, 78.0}) {
      EXPECT_LT(GrayAt(img, x, 50), 128) << "top at " << x;
      EXPECT_LT(GrayAt(img, x, 70), 128) << "bottom at " << x;
    }
    for (double y : {52.0, 60.0, 68.0}) {
      EXPECT_LT(GrayAt(img, 20, y), 128) << "left at " << y;
      EXPECT_LT(GrayAt(img, 80, y), 128) << "right at " << y;
    }
    for (int k = 1; k < int(count); ++k) {
      const double gap = 0.5 * k;
      EXPECT_GT(GrayAt(img, 35, 50 + gap), 200) << "top, line " << k;
      EXPECT_GT(GrayAt(img, 80 - gap, 65), 200) << "right, line " << k;
      EXPECT_GT(GrayAt(img, 35, 70 - gap), 200) << "bottom, line " << k;
    }
    // The lines outside the area stay.
    EXPECT_TRUE(DarkNear(img, 65, 40));
    EXPECT_TRUE(DarkNear(img, 110, 50));
    EXPECT_TRUE(DarkNear(img, 125, 70));
  }
}

TEST_F(TablePainting, AGeneratedPrintTableWithoutItsFlagsDrawsAsNone) {
  const QImage with = PdfPage(Print("with", tb::TableBlock(Sample(true, 0))), 1, dir / "with");
  const QImage without = PdfPage(Print("without", tb::TableBlock(Sample(false, 0))), 1, dir / "without");
  ASSERT_FALSE(with.isNull());
  EXPECT_TRUE(with == without);
  const PageWords words = PdfWords(dir / "with.pdf", dir / "with.html")[0];
  EXPECT_EQ(words.find("(F1)(U1)"), words.end());
}

TEST_F(TablePainting, FittedRowsHoldTheirTextsAndPaintingChangesNothing) {
  TVykTable t(20, 30, 60, 10, &painter, nullptr, "STANDARD", 1, 2, 2, 0);
  t.Pole->SetText(1, "Prvni radek tabulky ma dost dlouhy text na nekolik radek");
  t.Pole->SetText(2, "kratky");
  t.Pole->SetText(3, "Treti pole take s delsim textem ktery se zalomi");
  t.Pole->SetText(4, "x");
  // A divided field draws its separators into the line set once.
  t.Pole->Field(4).Deleni = std::make_shared<TDeleni>();
  t.Pole->Field(4).Deleni->count = 4;
  t.FitLinsToText();
  const std::string pdf = dir / "fit.pdf";
  size_t lines = 0, again = 0;
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) {
    t.Draw();
    lines = t.Cary->entries.size();
    t.Draw();
    again = t.Cary->entries.size();
  });
  EXPECT_EQ(lines, again);
  EXPECT_EQ(t.Frame, 1);
  const PageWords words = PdfWords(pdf, dir / "fit.html")[0];
  for (const auto& [word, box] : words) {
    const bool first = word == "Prvni" || word == "radek" || word == "tabulky" || word == "ma" ||
                       word == "dost" || word == "dlouhy" || word == "text" || word == "na" || word == "nekolik" ||
                       word == "kratky";
    const int row = first ? 0 : 1;
    EXPECT_GE(box.y0, t.HorD[size_t(row)] - 0.3) << word;
    EXPECT_LE(box.y1, t.HorD[size_t(row) + 1] + 0.3) << word;
  }
  EXPECT_GT(t.LinHeight(0), 9.0f);  // three lines of 10 points at least
  // Without an active painter nothing is drawn and nothing changes.
  t.Draw();
  EXPECT_EQ(t.Frame, 1);
}

std::unique_ptr<TVykRuler> Ruler(unsigned aktivni) {
  dt::Common c;
  c.x = 20, c.y = 200, c.w = 100, c.h = 11;
  std::vector<tb::Stop> stops(3);
  stops[0].poloha = 45.5, stops[0].levKind = 1, stops[0].levBefore = 3, stops[0].levAfter = 3;
  stops[1].poloha = 100;  // at the ruler's end: not drawn
  stops[2].poloha = 150;
  auto r = std::make_unique<TVykRuler>();
  EXPECT_EQ(ReadObjectBlock(*r, tb::RulerBlock(c, aktivni, stops)), 0) << LibError();
  return r;
}

TEST_F(TablePainting, RulerScaleNumbersAndStops) {
  auto r = Ruler(1);
  r->Painter = &painter;
  const std::string pdf = dir / "ruler.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { r->Draw(); });
  const QImage img = PdfPage(pdf, 1, dir / "ruler");
  auto mark = [&](double x, double y) {
    for (int dx = -1; dx <= 1; ++dx)
      if (qGray(img.pixel(int(std::lround(x * 10)) + dx, int(std::lround(y * 10)))) < 170) return true;
    return false;
  };
  for (int i = 1; i <= 99; ++i) {
    const double x = 20 + i, length = i % 10 == 0 ? 3 : i % 5 == 0 ? 2 : 1;
    EXPECT_TRUE(mark(x, 200.45)) << i;
    EXPECT_TRUE(mark(x, 200 + length - 0.2)) << i;
    EXPECT_FALSE(mark(x, 200 + length + 0.2)) << i;
  }
  EXPECT_FALSE(mark(120, 201));
  // The stop inside the ruler, and none at or past its end.
  EXPECT_TRUE(mark(65.5, 205));
  EXPECT_FALSE(mark(120, 205));
  EXPECT_FALSE(mark(170, 205));
  const PageWords words = PdfWords(pdf, dir / "ruler.html")[0];
  for (int n = 10; n <= 90; n += 10) {
    auto it = words.find(std::to_string(n));
    ASSERT_NE(it, words.end()) << n;
    EXPECT_NEAR(it->second.x0, 20 + n - 1, 0.3) << n;
    EXPECT_GE(it->second.y0, 203.3) << n;
  }
  EXPECT_EQ(words.find("100"), words.end());
}

TEST_F(TablePainting, AnInactiveRulerDiffersInItsColoursOnly) {
  QImage images[2];
  for (unsigned aktivni : {0u, 1u}) {
    auto r = Ruler(aktivni);
    r->Painter = &painter;
    QImage& img = images[aktivni];
    img = QImage(1400, 2200, QImage::Format_RGB32);  // 10 pixels to the mm
    img.setDotsPerMeterX(10000);
    img.setDotsPerMeterY(10000);
    img.fill(Qt::white);
    QPainter qp(&img);
    painter.SetDevice(&qp);
    r->Draw();
    painter.SetDevice(nullptr);
  }
  bool coloured = false;
  for (int y = 1990; y < 2120; ++y)
    for (int x = 190; x < 1300; ++x) {
      const QRgb a = images[0].pixel(x, y), b = images[1].pixel(x, y);
      ASSERT_EQ(a == qRgb(255, 255, 255), b == qRgb(255, 255, 255)) << x << "," << y;
      coloured = coloured || a != b;
    }
  EXPECT_TRUE(coloured);
}

}  // namespace
}  // namespace qvo::formlib
