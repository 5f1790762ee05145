// The form library through its C interface against the same work done in
// C++ directly: 20 dense pages of a test form opened, and each page painted
// 10 times at 96 dpi, once through the exports of the loaded libkzor32.so,
// once by reading the statement and calling the page routine. Sides
// interleaved, best of five runs each:
//   KZOR export=<s> cpp=<s> ratio=<export/cpp>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWindow>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formlib/deklar.h"
#include "formlib/kzor32.h"
#include "formlib/statement.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"
#include "bench/bench_clock.h"

using namespace qvo::formlib;

namespace {

// kPages sets the size of the generated form and is also what both sides check after opening it,
// so a form read short ends the run instead of being timed.
constexpr int kPages = 20, kRepaints = 10, kDpi = 96;

using OpenFn = decltype(&OtevriPozadiKzor);
using DrawFn = decltype(&KresliPozadiKzor);
using CloseFn = decltype(&UzavriPozadiKzor);

// The sheet is 2100 by 2970 tenths of a millimetre and 254 of them make an inch: 2100 * 96 / 254
// cuts to 793, plus 1 gives 794 pixels, and the height comes to 1123. The density rounds to 3780
// dots per metre.
QImage Canvas() {
  QImage img(2100 * kDpi / 254 + 1, 2970 * kDpi / 254 + 1, QImage::Format_RGB32);
  img.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  return img;
}

using qvo::bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  QWindow window;
  void* lib = dlopen(QVO_KZOR32_LIB, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  // The lookup is by plain C name, so a renamed export gives null here and ends the run, while
  // decltype keeps the signatures in step with the header.
  auto open = reinterpret_cast<OpenFn>(dlsym(lib, "OtevriPozadiKzor"));
  auto draw = reinterpret_cast<DrawFn>(dlsym(lib, "KresliPozadiKzor"));
  auto close = reinterpret_cast<CloseFn>(dlsym(lib, "UzavriPozadiKzor"));
  if (!open || !draw || !close) return 1;

  qvo::testkit::TempDir dir;
  qvo::testkit::kzortree::Options dense;
  dense.pages = kPages;
  dense.textsPerPage = 120;
  qvo::testkit::kzortree::WriteTree(dir.path(), dense);
  // Both sides paint on this one image, so each must finish its QPainter before the other begins.
  QImage img = Canvas();

  auto viaExports = [&]() {
    close();
    int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
    if (open(&handle, KzorWindowOf(&window), "", dir.path().c_str(), "TEST.V01", &pages, &r1, &r2,
             0, argv[0]) != 0 ||
        pages != kPages)
      std::exit(1);
    QPainter p(&img);
    // Pages count from 1 through the exports, but from 0 in DrawPage below.
    for (int32_t page = 1; page <= pages; ++page)
      for (int k = 0; k < kRepaints; ++k)
        if (draw(handle, reinterpret_cast<KzorCanvas*>(&p), page, 0, 0) != 0) std::exit(1);
    p.end();
    close();
  };
  auto direct = [&]() {
    SetFolders(dir.path());
    TVykKresli painter;
    painter.SetResolution(kDpi, kDpi);
    // v keeps to the painter declared before it, which is therefore destroyed after it.
    TVykaz v(&painter, 3);
    v.fileName = FolderPath(kFolderVyk) + "TEST.V01";
    if (v.ReadDefinition() != 0 || v.doc.count != kPages) std::exit(1);
    QPainter p(&img);
    for (int32_t page = 0; page < v.doc.count; ++page)
      for (int k = 0; k < kRepaints; ++k) {
        // Saving and restoring around each repaint keeps pen, font or transform changes from
        // carrying over into the next one.
        p.save();
        painter.SetDevice(&p);
        v.DrawPage(page);
        painter.ReleasePainterDC();
        p.restore();
      }
  };

  double best = 1e9, bestCpp = 1e9;
  for (int run = 0; run < 5; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    viaExports();
    best = std::min(best, Seconds(t0));
    t0 = std::chrono::steady_clock::now();
    direct();
    bestCpp = std::min(bestCpp, Seconds(t0));
  }
  // A ratio above 1 means the exports took longer: 0.30 s against 0.25 s prints 1.20.
  std::printf("KZOR export=%.4f cpp=%.4f ratio=%.2f\n", best, bestCpp, best / bestCpp);
  dlclose(lib);
  return 0;
}
