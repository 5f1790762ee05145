// Shared set-up of the tests that read sections and draw them: a painter
// with the standard style, section files in a temporary folder, object
// blocks read back, and PDF pages read back with pdftotext and pdftoppm.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formlib/oddil.h"
#include "platform/scripted_ui.h"
#include "testkit/pdf_words.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"

namespace qvo::formlib {

using testkit::PageWords;
using testkit::PdfWords;
using testkit::WordBox;
// The sizes of the first Pages pages of Pdf in points, "595x842" (pdfinfo).
std::vector<std::string> PdfPageSizes(const std::string& pdf, int pages);
// Page Page (from 1) of Pdf at 254 dpi (10 pixels to the mm), kept as Stem.png.
QImage PdfPage(const std::string& pdf, int page, const std::string& stem);
// The grey of the pixel at (x, y) mm of a page from PdfPage.
int GrayAt(const QImage& img, double x, double y);
// Whether a pixel within 0.2 mm of (x, y) mm (a 5 x 5 square) is dark.
bool DarkNear(const QImage& img, double x, double y);
// Every page of Pdf at Dpi (one pdftoppm run), kept as Stem-N.pgm.
std::vector<QImage> PdfPages(const std::string& pdf, int dpi, const std::string& stem);
// Where Img (Dpi dots to the inch) has a dark pixel outside the rectangle
// Left, Top, Right, Bottom (mm; either order) widened by Margin: "x y" in
// mm of the first one, "" when there is none.
std::string DarkOutside(const QImage& img, int dpi, double left, double top, double right, double bottom,
                        double margin);
// Draws Pages pages of Size, without margins, at 600 dpi into Pdf: Draw(p)
// paints page p through Painter.
void DrawPdf(TVykKresli& painter, const std::string& pdf, QPageSize::PageSizeId size, int pages,
             const std::function<void(int)>& draw);

// An object kind whose drawing throws Message (its block: the common keys).
class ThrowsWhenDrawn : public TVykObjekt {
 public:
  explicit ThrowsWhenDrawn(std::string message) : message_(std::move(message)) {}
  void Draw() override;
  int ReadKeys(TBufFil& f, int& err) override;

 private:
  std::string message_;
};

// Adds the style STANDARD (Arial CE of Size points) to Painter.
void AddStandardStyle(TVykKresli& painter, int size);
// Reads an object block (its keyword, "(" and keys) into O; ReadKeys' result.
int ReadObjectBlock(TVykObjekt& o, const std::string& block);
// A section drawn by Painter, read from Block. Its result goes to Result,
// or is expected to be 0.
std::unique_ptr<TVykOddil> ReadSectionBlock(TVykKresli& painter, const std::string& block, int* result = nullptr);
// The ODDIL block placing version Ver of section Ident at (X, Y), W by H
// mm; Keys give the other keys, Extra is put before the block's end.
std::string SectionBlock(double x, double y, double w, double h, const std::string& ident, int ver = 1,
                         const std::string& extra = "", testkit::section::OddilKeys keys = {});

// A painter with STANDARD of StyleSize points, the sections' folders in a
// temporary folder and the scripted UI. FixedMetrics: text measured with
// fixed font metrics instead of the font files.
class SectionTest : public ::testing::Test {
 protected:
  SectionTest(int styleSize, bool fixedMetrics) : styleSize_(styleSize), fixedMetrics_(fixedMetrics) {}
  void SetUp() override;
  void TearDown() override;
  // Writes odd/<ident>.o01 of S.
  void WriteSection(const testkit::section::Shape& s);
  testkit::TempDir dir;
  TVykKresli painter;
  ui::ScriptedUi ui;

 private:
  int styleSize_;
  bool fixedMetrics_;
};

}  // namespace qvo::formlib
