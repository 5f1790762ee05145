/*
 * Helpers that let tests build section blocks, read them through the library's own reader, draw
 * them into a PDF and examine the pages as text or pixels. Pages come back through external
 * programs: pdfinfo gives sizes and pdftoppm writes images that are then loaded. Positions are in
 * millimetres, and the single-page pixel helpers count on 10 pixels to the mm. SectionTest
 * supplies the painter and temporary folders, and its SetUp must run before a section file is
 * written or read.
 */
#include "formlib/tests/section_fixture.h"

#include <sys/stat.h>

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "formlib/fonts.h"
#include "formlib/ziparch.h"

namespace qvo::formlib {

void ThrowsWhenDrawn::Draw() { throw std::runtime_error(message_); }

// The closing bracket is expected only once the common keys were read without error, and its
// outcome is left in err, which is the value returned.
int ThrowsWhenDrawn::ReadKeys(TBufFil& f, int& err) {
  if (TVykObjekt::ReadKeys(f, err) == 0 && (err = f.Expect(")")) == 0) f.SkipBlanks();
  return err;
}

// Sizes are rounded to whole points, so 595.276 x 841.89 gives "595x842". The exit status is not
// looked at: output without matching lines gives an empty list.
std::vector<std::string> PdfPageSizes(const std::string& pdf, int pages) {
  std::string out;
  testkit::RunProcess({"pdfinfo", "-f", "1", "-l", std::to_string(pages), pdf}, &out);
  std::vector<std::string> sizes;
  QRegularExpression re("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts");
  auto it = re.globalMatch(QString::fromStdString(out));
  while (it.hasNext()) {
    auto m = it.next();
    sizes.push_back(std::to_string(std::lround(m.captured(1).toDouble())) + "x" +
                    std::to_string(std::lround(m.captured(2).toDouble())));
  }
  return sizes;
}

QImage PdfPage(const std::string& pdf, int page, const std::string& stem) {
  EXPECT_EQ(testkit::RunProcess({"pdftoppm", "-r", "254", "-png", "-f", std::to_string(page), "-l",
                                 std::to_string(page), "-singlefile", pdf, stem}),
            0);
  return QImage(QString::fromStdString(stem + ".png"));
}

std::vector<QImage> PdfPages(const std::string& pdf, int dpi, const std::string& stem) {
  // Grey maps without smoothing: quick to write and to read back.
  EXPECT_EQ(testkit::RunProcess({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-aa", "no", "-aaVector", "no", pdf, stem}),
            0);
  std::vector<QImage> pages;
  const int count = testkit::PdfPageCount(pdf);
  // pdftoppm pads page numbers with zeros to the width of the document's page count, so page 3 of
  // 12 is read from stem-03.pgm.
  const int digits = int(std::to_string(std::max(count, 1)).size());
  for (int p = 1; p <= count; ++p) {
    std::string n = std::to_string(p);
    n.insert(0, size_t(std::max(0, digits - int(n.size()))), '0');
    pages.emplace_back(QString::fromStdString(stem + "-" + n + ".pgm"));
  }
  return pages;
}

std::string DarkOutside(const QImage& image, int dpi, double left, double top, double right, double bottom,
                        double margin) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const QImage img = image.convertToFormat(QImage::Format_Grayscale8);
  const double mm = 25.4 / dpi;
  // The pixels whose centres lie inside, as a range of columns and rows.
  auto first = [&](double from) { return std::clamp(std::ceil((from - margin) / mm - 0.5), -1.0, 1e9); };
  auto last = [&](double to) { return std::clamp(std::floor((to + margin) / mm - 0.5), -1.0, 1e9); };
  const double x0 = first(left), x1 = last(right), y0 = first(top), y1 = last(bottom);
  for (int y = 0; y < img.height(); ++y) {
    const uchar* line = img.constScanLine(y);
    const bool rowInside = y >= y0 && y <= y1;
    for (int x = 0; x < img.width(); ++x) {
      if (rowInside && x >= x0 && x <= x1) {
        // Jumps to the last inside column, and the loop's ++x then resumes just right of the
        // rectangle. The cap at the width ends the row when the rectangle reaches past the image.
        x = int(std::min(x1, double(img.width())));
        continue;
      }
      if (line[x] < 128) return std::to_string((x + 0.5) * mm) + " " + std::to_string((y + 0.5) * mm);
    }
  }
  return "";
}

int GrayAt(const QImage& img, double x, double y) {
  return qGray(img.pixel(int(std::lround(x * 10)), int(std::lround(y * 10))));
}

bool DarkNear(const QImage& img, double x, double y) {
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy)
      if (qGray(img.pixel(int(std::lround(x * 10)) + dx, int(std::lround(y * 10)) + dy)) < 128) return true;
  return false;
}

void DrawPdf(TVykKresli& painter, const std::string& pdf, QPageSize::PageSizeId size, int pages,
             const std::function<void(int)>& draw) {
  QPdfWriter writer(QString::fromStdString(pdf));
  writer.setResolution(600);
  writer.setPageLayout(QPageLayout(QPageSize(size), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  QPainter qp(&writer);
  painter.SetDevice(&qp);
  for (int p = 0; p < pages; ++p) {
    // The writer starts with its first page open, so a new one is begun only from the second page
    // on.
    if (p) writer.newPage();
    draw(p);
  }
  // The painter must let go of qp here, because qp is a local that ends with this function.
  painter.SetDevice(nullptr);
}

void AddStandardStyle(TVykKresli& painter, int size) {
  TextStyle s;
  s.NAME = "STANDARD";
  s.FONT = "Arial CE";
  s.size = size;
  painter.styles.push_back(s);
}

// The keyword and "(" are consumed here because ReadKeys starts at the first key. The keyword is
// not compared with anything: the caller chooses the matching object.
int ReadObjectBlock(TVykObjekt& o, const std::string& block) {
  TBufFil f;
  f.OpenMemory(block);
  std::string kw;
  f.GetName(kw, 80);
  f.Expect("(");
  int err = 0;
  return o.ReadKeys(f, err);
}

std::unique_ptr<TVykOddil> ReadSectionBlock(TVykKresli& painter, const std::string& block, int* result) {
  auto o = std::make_unique<TVykOddil>();
  o->Painter = &painter;
  const int r = ReadObjectBlock(*o, block);
  if (result) *result = r;
  else EXPECT_EQ(r, 0) << LibError();
  return o;
}

std::string SectionBlock(double x, double y, double w, double h, const std::string& ident, int ver,
                         const std::string& extra, testkit::section::OddilKeys keys) {
  const testkit::deftext::Common c = testkit::deftext::Box(x, y, w, h);
  keys.ident = ident;
  keys.verOdd = ver;
  std::string b = testkit::section::OddilBlock(c, keys);
  // The last "  *" ends the whole block, so extra lands after the other keys. It must bring its
  // own indentation and line ends, as in "  ZlomDoSloupcu=1\r\n".
  if (!extra.empty()) b.insert(b.rfind("  *"), extra);
  return b;
}

void SectionTest::SetUp() {
  if (fixedMetrics_) SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
  AddStandardStyle(painter, styleSize_);
  mkdir((dir / "odd").c_str(), 0755);
  mkdir((dir / "vod").c_str(), 0755);
  SetFolders(dir.path());
}

// These settings are made through free functions and outlive the fixture object, so they are
// undone here to keep one test from affecting the next.
void SectionTest::TearDown() {
  SetCurrentArchive(nullptr);
  SetFontMetricsProvider(nullptr);
  ResetLibraryState();
}

void SectionTest::WriteSection(const testkit::section::Shape& s) {
  testkit::WriteWholeFile(dir / ("odd/" + s.ident + ".o01"), testkit::section::SectionText(s));
}

}  // namespace qvo::formlib
