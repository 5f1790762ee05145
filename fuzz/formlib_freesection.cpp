// The free section's readers: contents texts in both modes, instance blocks
// with their contents inline or loaded by Ident from contents files of the
// vod folder (two files, which may place each other), and v-field blocks on
// a contents page. What reads is written and read again; whatever they are
// given, they end without a crash.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"
#include "fuzz/formlib_painter.h"
#include "fuzz/fuzz_support.h"
#include "testkit/freesection.h"
#include "testkit/tableblock.h"

using namespace qvo;
using namespace qvo::formlib;
namespace dt = qvo::testkit::deftext;
namespace fs = qvo::testkit::freesec;
namespace tb = qvo::testkit::table;

namespace {

using dt::Box;

fs::Vpole Question() {
  fs::Vpole v;
  v.c = Box(40, 10, 20, 6);
  v.deleni = "5,10,\"\",100,0,\"\",\"\"";
  fs::Part legend;
  legend.c = Box(0, 10, 30, 6);
  legend.field.text = "otazka";
  legend.field.poz1 = {1};
  v.txt = {legend};
  v.kod = legend;
  v.own.specInfo = "12";
  v.own.charTyp = "B";
  fs::Part answer;
  answer.c = Box(40, 20, 20, 6);
  v.answers = {answer};
  v.cis = legend;
  v.kodKod = "K";
  return v;
}

fs::Contents RichContents() {
  fs::Contents c;
  c.ident = "A1";
  c.sirka = 80;
  c.vyska = 60;
  c.objIdent = Box(0, 0, 20, 5);
  c.objPozn = Box(0, 50, 60, 10);
  c.areas = {{0, 18, 80, 28, "B"}};
  c.notes = {{"poznamka", 0}};
  c.objects = {"", "", "", fs::VpoleBlock(Question()), "", "", dt::TextAt(0, 30, "text", 30, 5)};
  c.explanations = {{"STD", "vysvetlivka"}};
  return c;
}

// Contents holding a ruler and a table whose fields have notes.
fs::Contents TableContents() {
  tb::Table t;
  t.common = Box(0, 20, 60, 8);
  t.col = 2, t.lin = 1;
  t.notes = {{"pod tabulkou"}, {"druha", 7}};
  tb::Field a, b;
  a.number = 1, a.text = "a", a.poz1 = {1, 2};
  b.number = 2, b.text = "b";
  t.fields = {a, b};
  fs::Contents c;
  c.ident = "T1";
  c.sirka = 60, c.vyska = 20;
  c.objects = {tb::RulerBlock(Box(0, 0, 60, 5), 1, {{10}}), dt::TextAt(0, 10, "nad", 30, 5), tb::TableBlock(t)};
  return c;
}

void MakeSeeds(fuzz::Seeds& seeds) {
  const std::string contents = fs::ContentsText(RichContents());
  seeds.Add("contents", std::string(1, 0) + contents);
  seeds.Add("contents-head", std::string(1, 1) + contents);
  seeds.Add("contents-table", std::string(1, 0) + fs::ContentsText(TableContents()));
  fs::Instance i;
  i.c = Box(10, 10, 160, 60);
  i.inlineValue = contents;
  i.mutOdd = "B";
  i.extPar = true;
  i.breaks = {20, 40};
  seeds.Add("instance", std::string(1, 2) + fs::VodilBlock(i).substr(std::strlen("VODIL(\r\n")));
  seeds.Add("vpole", std::string(1, 3) + fs::VpoleBlock(Question()) + "*");
  // Files: A1 places B1, which places a text; the instance names A1.
  fs::Contents a = RichContents();
  fs::Instance placeB;
  placeB.c = Box(0, 30, 40, 20);
  placeB.ident = "B1";
  a.objects.push_back(fs::VodilBlock(placeB));
  fs::Contents b = TableContents();
  b.ident = "B1";
  fs::Instance named;
  named.c = Box(10, 10, 160, 60);
  named.ident = "A1";
  seeds.Add("ident", std::string(1, 4) + fuzz::JoinParts({fs::ContentsText(a), fs::ContentsText(b),
                                                           fs::VodilBlock(named).substr(std::strlen("VODIL(\r\n"))}));
}

QVO_FUZZ_SEEDS(MakeSeeds)

// Writes the section's contents and reads them into a fresh section (a
// value read may be written longer than the reader takes back, as a float
// of many digits: no equality is asked).
void WriteAndReadAgain(TVykVodil& v, TVykKresli& painter) {
  TBufFil out;
  out.OpenGrowing();
  int e = 0;
  if (v.WriteContents(out, e, false) != 0) return;
  const std::string written(out.MemoryText());
  TVykVodil again(&painter);
  TBufFil in;
  in.OpenMemory(written);
  again.ReadContents(in, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
    SetFolders(fuzz::WorkFolder());
    mkdir((fuzz::WorkFolder() + "vod").c_str(), 0700);
    return true;
  }();
  (void)once;
  if (size < 2) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 5 == 4) {
    // Two contents files and the instance block that loads them.
    const auto parts = fuzz::SplitParts(data + 1, size - 1, 3);
    fuzz::Put("vod/a1.w01", parts[0]);
    fuzz::Put("vod/b1.w01", parts[1]);
    text = parts[2];
  }
  ClearLibError();
  TVykKresli painter;
  fuzz::AddStandardStyle(painter);
  TBufFil f;
  f.OpenMemory(text);
  switch (data[0] % 5) {
    case 0:
    case 1: {
      TVykVodil v(&painter);
      if (v.ReadContents(f, data[0] % 4) == 0) WriteAndReadAgain(v, painter);
      break;
    }
    case 2:
    case 4: {
      TVykVodil v(&painter);
      int e = 0;
      if (v.ReadInstance(f, nullptr, e) == 0) {
        if (v.ExtParJsouExt) {
          int32_t count = 0;
          RectMm r;
          for (int32_t k = 0; k <= int32_t(v.PartBreaks.size()); ++k) v.PartBounds(true, k, count, r);
        }
        TPageFormat page;
        v.SplitForExtension(page);
        TBufFil out;
        out.OpenGrowing();
        int w = 0;
        v.WriteBlock(out, w, false);
        WriteAndReadAgain(v, painter);
      }
      break;
    }
    case 3: {
      TVykPole table;
      table.AddListNote("n", 0);
      TVykSetDoc doc;
      doc.AddPage(0);
      TVykSetPage& page = *doc.Page(0);
      page.fieldTable = &table;
      int e = 0;
      if (page.ReadObjects(f, &doc.groupFlag, e) == 0) {
        doc.groupFlag = 1;
        page.ForEach([](TVykObjekt* o) {
          o->GetBounds();
          o->MoveBy(1, 1);
        });
        TBufFil out;
        out.OpenGrowing();
        int w = 0;
        page.WriteObjects(out, w);
      }
      break;
    }
  }
  ClearLibError();
  return 0;
}
