// One dense form page (300 text boxes, a grid of 50 x 10 framed cells with
// texts, dashed frames) drawn by the painter into a 150-dpi image saved as
// PPM, against pdftoppm rasterising the PDF the painter writes of the same
// page at 150 dpi. Best of five runs each:
//   RENDER qvo=<s> pdftoppm=<s> ratio=<qvo/pdftoppm>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "formlib/painter.h"
#include "platform/cp1250.h"
#include "bench/bench_clock.h"

using namespace qvo::formlib;

namespace {

// Draws the same page for the PDF and for the image, so both sides render equal content. Taken in
// millimetres it fits A4: the text boxes end at y 120, and the grid runs from 125 to 295 and ends
// at x 200.
void DrawPage(TVykKresli& p) {
  TextStyle s;
  s.NAME = "STANDARD";
  s.FONT = "Arial CE";
  s.size = 8;
  // The copy keeps the font and size; only the name and the alignment differ.
  TextStyle c = s;
  c.NAME = "BUNKA";
  c.HRIGHT = 1;
  c.VCENTR = 1;
  p.styles = {s, c};
  std::string words = qvo::Utf8ToCp1250(
      "Zpravodajská jednotka uvede údaje za celý podnik, částky v tisících korun, bez desetinných míst.");
  p.StyleFont("STANDARD");
  for (int i = 0; i < 300; ++i) {
    // Six columns by 50 rows: box 299 is column 5, row 49, at x 170 and y 117.8.
    float x = 10 + (i % 6) * 32, y = 10 + (i / 6) * 2.2f;
    // CP1250 holds one byte per letter, so a cut at any of the 40 starting positions cannot split
    // one.
    std::string t = words.substr(size_t(i % 40), 30);
    p.DrawTextBox(t.data(), int32_t(t.size()), 0, x, y, x + 31, y + 2.2f, true, 0);
  }
  p.StyleFont("BUNKA");
  int pen = p.GetPen(20, 'H', "");
  p.SelectPen(pen);
  for (int r = 0; r < 50; ++r)
    for (int k = 0; k < 10; ++k) {
      float x = 10 + k * 19, y = 125 + r * 3.4f;
      // Columns 0, 3, 6 and 9 get 20 and the others 10; the "10,5" frames run along diagonals, one
      // cell in four.
      p.DrawFrame(k % 3 == 0 ? 20 : 10, (r + k) % 4 == 0 ? "10,5" : "", x, y, 19, 3.4f);
      std::string t = std::to_string((r + 1) * 1000 + k * 37);
      p.DrawTextBox(t.data(), int32_t(t.size()), 0, x + 0.5f, y, x + 18.5f, y + 3.4f, false, 0);
    }
}

using qvo::bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform when constructed; the 0 keeps a
  // value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  char dirTemplate[] = "/tmp/render_benchXXXXXX";
  std::string dir = mkdtemp(dirTemplate);
  std::string pdf = dir + "/page.pdf", ppm = dir + "/qvo.ppm";
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Declared after the writer and so destroyed before it: the PDF is complete when this block
    // ends, ahead of the first pdftoppm run and outside the timing.
    QPainter qp(&writer);
    TVykKresli p;
    p.SetDevice(&qp);
    DrawPage(p);
  }
  double best = 1e9, bestPeer = 1e9;
  for (int run = 0; run < 5; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    QImage img(1240, 1754, QImage::Format_RGB32);  // A4 at 150 dpi
    // 150 dots per inch over 0.0254 m is 5905.5, rounded up.
    img.setDotsPerMeterX(5906);
    img.setDotsPerMeterY(5906);
    img.fill(Qt::white);
    {
      QPainter qp(&img);
      TVykKresli p;
      p.SetDevice(&qp);
      DrawPage(p);
    }
    img.save(QString::fromStdString(ppm), "PPM");
    // The time includes saving the PPM, because pdftoppm also writes its image to disk.
    best = std::min(best, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    if (QProcess::execute("pdftoppm", {"-r", "150", QString::fromStdString(pdf), QString::fromStdString(dir + "/peer")}) != 0) {
      std::fprintf(stderr, "pdftoppm failed\n");
      return 1;
    }
    bestPeer = std::min(bestPeer, Seconds(t0));
  }
  std::printf("RENDER qvo=%.4f pdftoppm=%.4f ratio=%.2f\n", best, bestPeer, best / bestPeer);
  // Copied before the folder is removed; copy_file without options refuses a target that already
  // exists.
  if (getenv("QVO_KEEP_PAGE")) std::filesystem::copy_file(ppm, getenv("QVO_KEEP_PAGE"));
  std::filesystem::remove_all(dir);
  return 0;
}
