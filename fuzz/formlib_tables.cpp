// The blocks of tables and rulers on a form page: whatever they hold, a
// block that reads is drawn, written, and reads back as an equal object
// whose writing is the same text.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/fonts.h"
#include "formlib/ruler.h"
#include "formlib/table.h"
#include "fuzz/formlib_painter.h"
#include "fuzz/fuzz_support.h"
#include "testkit/tableblock.h"

using namespace qvo;
using namespace qvo::formlib;
namespace dt = qvo::testkit::deftext;
namespace tb = qvo::testkit::table;

namespace {

void MakeSeeds(fuzz::Seeds& seeds) {
  tb::Table t;
  t.common.x = 10, t.common.y = 20, t.common.w = 60, t.common.h = 15;
  t.common.styl = "STANDARD";
  t.lin = 3, t.col = 3;
  t.matx = {{1, 1, 2}, {3, 4, 2}, {5, 6, 7}};
  t.obla = {{0, 1, 0, 1, 2, 25, 50, 1, 1, 1, 1, ""}};
  t.notes = {{"pozn", 0}};
  for (int n = 1; n <= 7; ++n) {
    tb::Field f;
    f.number = n;
    f.text = "t" + std::to_string(n);
    if (n == 2) f.poz1 = {1};
    if (n == 5) f.deleni = "4,10,\"\",100,0,\"\",\"\"";
    if (n == 7) {
      f.text.clear();
      f.hasKontr = true;
      f.kontr.form = "F";
    }
    t.fields.push_back(f);
  }
  t.hasGenTisk = true;
  t.genTisk.generujTab = 1;
  t.genTisk.columns = {1, 2};
  t.genTisk.levels.resize(1);
  t.genTisk.levels[0].hasPodmTisku = true;
  t.genTisk.levels[0].podmTisku.podm = "A";
  seeds.Add("table", tb::TableBlock(t));
  dt::Common c;
  c.x = 5, c.y = 5, c.w = 50, c.h = 11;
  std::vector<tb::Stop> stops(2);
  stops[1].poloha = 20, stops[1].levKind = 1, stops[1].levAfter = 2;
  seeds.Add("ruler", tb::RulerBlock(c, 1, stops));
}

QVO_FUZZ_SEEDS(MakeSeeds)

std::string Written(TVykObjekt& o) {
  TBufFil out;
  out.OpenGrowing();
  int w = 0;
  if (o.WriteBlock(out, w, false) != 0) std::abort();
  return std::string(out.MemoryText());
}

std::unique_ptr<TVykObjekt> Read(const std::string& text, TVykKresli& painter) {
  TBufFil f;
  f.OpenMemory(text);
  std::unique_ptr<TVykObjekt> o;
  int e = 0;
  TPageFormat page;
  if (CreateObjectByKeyword(f, o, &painter, &page, nullptr, 0, 0, e) != 0) return nullptr;
  return o;
}

}  // namespace

// The font configuration library keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ClearLibError();
  TVykKresli painter;
  fuzz::AddStandardStyle(painter);
  auto o = Read(text, painter);
  if (!o || (o->TypeLetter != 'T' && o->TypeLetter != 'U')) return 0;
  // An object whose block its owner writes (EdFlg 4) has no keyword line of
  // its own; standing alone here, it must keep one to read back.
  o->EdFlg &= static_cast<uint8_t>(~4u);
  {
    // Drawn at a small resolution: a page of 210 x 297 mm.
    QImage image(210, 297, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter qp(&image);
    painter.SetDevice(&qp);
    painter.SetResolution(25, 25);
    o->Draw();
    painter.SetDevice(nullptr);
  }
  // The first writing fixes the numbers to four decimals; from then on a
  // table or ruler reads back equal and writes the same text.
  const std::string once = Written(*o);
  auto back = Read(once, painter);
  if (!back || Written(*back) != once) std::abort();
  auto again = Read(once, painter);
  if (!again || !back->SameAs(*again)) std::abort();
  ClearLibError();
  return 0;
}
