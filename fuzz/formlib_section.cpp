// The classic section's readers: section definition texts (with the ODDIL
// block around an inline definition, the layout, its drawing and the page
// splits after it), field tables and their write-back, and mutation blocks.
// Whatever they are given, they end without a crash.
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "fuzz/formlib_painter.h"
#include "fuzz/fuzz_support.h"
#include "testkit/sectionfile.h"

using namespace qvo;
using namespace qvo::formlib;
namespace dt = qvo::testkit::deftext;
namespace ts = qvo::testkit::section;

namespace {

// Fuzzes the readers of a classic section. The first input byte, modulo 3, picks the reader and
// the rest is its text: section keys, followed by drawing and splitting; a field table, which is
// written and read back; or mutation blocks. RichShape builds the section definition that the
// seeds are made from, and MakeSeeds puts the selector byte in front of each. The Qt application,
// fonts and folders are set up once per process, while the library's error is cleared around each
// reading.
ts::Shape RichShape() {
  ts::Shape s;
  s.ident = "A1";
  s.radku = 4;
  s.slpcu = 3;
  s.legSlo = 30;
  s.rowTexts = {"a", "b b b b b b b b b", "c", "d"};
  s.rowNotes = {"n", "", "m", ""};
  s.rowVysv = {"v", "", "", "w"};
  s.colTexts = {"x", "x", "y"};
  // One entry for each cell: 4 rows times 3 columns.
  s.cellChars.resize(12);
  s.cellChars[0].jmeno = "J";
  s.cellChars[0].typ = "N";
  s.cellChars[0].plSlp = 1;
  s.poznamka = "P";
  s.poznamka1 = {{"STD", "Q"}};
  ts::Mutation m;
  m.ident = "X";
  m.radky = "2:3";
  m.slpce = "1,3";
  m.uprSirDruh = 1;
  s.mutations = {m};
  s.kontr = true;
  return s;
}

void MakeSeeds(fuzz::Seeds& seeds) {
  dt::Common c;
  c.w = 100, c.h = 40;
  ts::OddilKeys k;
  k.inlineValue = ts::SectionText(RichShape());
  k.mutOdd = "X";
  k.extPar = true;
  k.vert = {{true, 1}, {false, 1}};
  k.horz = {{true, 1}};
  // ReadKeys starts inside the block, so the 8 characters of the opening line, CR and LF included,
  // are cut off.
  seeds.Add("oddil", std::string(1, 0) + ts::OddilBlock(c, k).substr(std::strlen("ODDIL(\r\n")));
  ts::OddilKeys z;
  z.inlineValue = ts::SectionText(RichShape());
  z.zlom = 1;
  seeds.Add("zlom", std::string(1, 0) + ts::OddilBlock(c, z).substr(std::strlen("ODDIL(\r\n")));
  std::string text = ts::SectionText(RichShape());
  // Adding 5 steps over the name and its bracket. The cut below ends at the first closing bracket
  // that is followed by a line end, so a bracket within a line does not end it.
  size_t pole = text.find("POLE(") + 5;
  seeds.Add("pole", std::string(1, 1) + text.substr(pole, text.find(")\r\n", pole) - pole));
  size_t mut = text.find("MUTACE(") + 7;
  seeds.Add("mutace", std::string(1, 2) + text.substr(mut));
}

QVO_FUZZ_SEEDS(MakeSeeds)

}  // namespace

// The font configuration library keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    // Has to be set before the application object is made, because Qt chooses its platform plugin
    // then. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication refers to argc and argv for as long as it lives, so they are static and
    // outlast this lambda.
    static int argc = 1;
    static char program[] = "fuzz";
    static char* argv[] = {program, nullptr};
    new QGuiApplication(argc, argv);
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
    char name[] = "/tmp/qvofuzz-XXXXXX";
    SetFolders(mkdtemp(name) ? name : "/tmp");
    return true;
  }();
  (void)once;
  // One byte selects the reader and at least one more is its text.
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ClearLibError();
  TBufFil f;
  f.OpenMemory(text);
  int e = 0;
  switch (data[0] % 3) {
    case 0: {
      TVykKresli painter;
      fuzz::AddStandardStyle(painter);
      TVykOddil o;
      o.Painter = &painter;
      TPageFormat page;
      o.PageFormat = &page;
      if (o.ReadKeys(f, e) == 0) {
        {
          // Drawn as a screen shows it: a page of 210 x 297 mm at 96 dpi.
          QImage image(794, 1123, QImage::Format_RGB32);
          // A new QImage holds undefined pixels until it is filled.
          image.fill(Qt::white);
          QPainter qp(&image);
          painter.SetDevice(&qp);
          painter.SetResolution(96, 96);
          o.Draw();
          // The painter outlives qp and image, so it must let go of the device before this block
          // destroys them.
          painter.SetDevice(nullptr);
        }
        if (o.ExtParJsouExt) o.MakeParts();
        TPageFormat next;
        o.SplitAtPage(next, true, false);
        o.CompactFields();
        o.BuildExplanationList();
      }
      break;
    }
    case 1: {
      TVykPole p;
      if (p.ReadPole(f, e) == 0) {
        TBufFil out;
        out.OpenGrowing();
        int w = 0;
        p.WritePole(out, w);
        std::string once(out.MemoryText());
        TVykPole back;
        TBufFil again;
        again.OpenMemory(once);
        int r = 0;
        // Empty fields are not written: the table read back may end earlier.
        if (back.ReadPole(again, r) != 0 || back.FieldCount() > p.FieldCount()) std::abort();
        // Fields that both tables have must be equal, and those past the end of the table read
        // back must be empty. With 5 fields written and 3 read back, 1 to 3 are compared and 4 and
        // 5 must be empty.
        for (int32_t i = 1; i <= p.FieldCount(); ++i)
          if (i <= back.FieldCount() ? !TVykPole::FieldsEqual(p, i, back, i) : !p.IsFieldEmpty(i)) std::abort();
      }
      break;
    }
    case 2: {
      TOddilMutace m;
      ParseMutations(m, f);
      break;
    }
  }
  ClearLibError();
  return 0;
}
