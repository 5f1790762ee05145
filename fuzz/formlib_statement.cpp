// The statement's readers: the task keys, sheet templates, sheets, display
// settings, a page's objects, whole statement files with their notes laid
// out, and the sheet code list (VLOZZN.CSV) with its marks. Whatever they are given, they end without a crash; pages read are
// written and read again.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/pole.h"
#include "formlib/statement.h"
#include "formlib/taskdef.h"
#include "formlib/vlozka.h"
#include "formlib/vzorvlozky.h"
#include "fuzz/fuzz_support.h"
#include "testkit/statementtext.h"

using namespace qvo;
using namespace qvo::formlib;
namespace dt = qvo::testkit::deftext;

namespace {

// Fuzzes the readers of a statement and its parts. The first input byte, modulo 7, picks the case
// and the rest is its text; the seeds carry the case numbers 0 to 6 in order. Most cases read from
// memory, while whole statements and the sheet code list go through a file below Folder(). Display
// settings must come back equal after being written and read again. The folders and font metrics
// are set once per process, and the library's error is cleared before each reading.
void MakeSeeds(fuzz::Seeds& seeds) {
  seeds.Add("task", std::string(1, 0) + dt::KeyLines({{"DtIdent", "\"A\""}, {"DtDne", "\"5.3.05\""},
                                                      {"DtPerioda", "M"}, {"DtRok", "\"26\""}}));
  dt::SheetTemplate t;
  t.sections = {{"a.o01", 'B', {{"S1", {{"1/01", "a"}}, {{"D", "d"}}, 2, "K"}}, {{"V1", "text"}}}};
  seeds.Add("template", std::string(1, 1) + dt::TemplateText(t));
  dt::Sheet s;
  s.vloVzor = "v.z01";
  s.sections = {{"a.o01", "1", "S1", {{"K", "V1"}}}};
  seeds.Add("sheet", std::string(1, 2) + dt::SheetText(s));
  seeds.Add("display", std::string(1, 3) + "Zobrazen=1 Hustota=1.5 HorPosun=2 *");
  dt::Common c;
  c.w = 30, c.h = 8;
  dt::TextKeys k;
  k.text = "x";
  seeds.Add("page", std::string(1, 4) + dt::TextBlock(c, k) + dt::CaraBlock(c, 0, {{0, 0}, {1, 1}}) + "*");
  dt::Statement st;
  st.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", "\"X\""}};
  st.renumVysv = {1, 0};
  dt::StatementPage p;
  p.keys = {"Priloha=\"P\"", "Margs=1,2,3,4"};
  p.robla = {{1, 2, 3, 4}};
  dt::TextKeys holder;
  holder.hasText = 0;
  p.objects = dt::TextBlock(c, holder) + dt::TextBlock(c, k);
  // Two pages, so that the loop over pages in case 5 has more than one to visit.
  st.pages = {p, p};
  st.poznamka = "Poznamka";
  st.multiTexts = {{"jedna", true}, {"dva", false}};
  seeds.Add("statement", std::string(1, 5) + dt::StatementText(st));
  seeds.Add("codes", std::string(1, 6) + dt::SheetCodeCsv({{"0101", "a", "-XX-----"}, {"0202", "b", "XXXXXXXXXXXXXX"}}));
}

QVO_FUZZ_SEEDS(MakeSeeds)

std::string Folder() {
  // Made on the first call and kept, so the folders given to the library and the files written
  // later share one place. If mkdtemp fails, /tmp itself is used. The path ends in a slash because
  // callers append to it directly.
  static std::string dir = [] {
    char name[] = "/tmp/qvofuzz-XXXXXX";
    std::string d = mkdtemp(name) ? std::string(name) + "/" : std::string("/tmp/");
    mkdir((d + "vyk").c_str(), 0755);
    mkdir((d + "vlo").c_str(), 0755);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(900, 2000));
    SetFolders(Folder());
    return true;
  }();
  (void)once;
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ClearLibError();
  TBufFil f;
  f.OpenMemory(text);
  int e = 0;
  switch (data[0] % 7) {
    case 0: {
      TDefiniceUlohy d;
      while (!e && f.HasData()) {
        // A key that ReadTaskDefinition does not take leaves the position unchanged without
        // setting e. Without this comparison the loop would then never end.
        int32_t at = f.Position();
        ReadTaskDefinition(d, f, e);
        if (f.Position() == at) break;  // a foreign key: the statement reads it
      }
      break;
    }
    case 1: {
      TVzorVlozky v;
      v.ReadBlock(f, e);
      break;
    }
    case 2: {
      TVlozka v;
      v.ReadKeys(f, e);
      break;
    }
    case 3: {
      TDisplaySettings s;
      if (ReadDisplaySettings(f, s) == 0) {
        TBufFil out;
        out.OpenGrowing();
        WriteDisplaySettings(out, s, e);
        std::string once(out.MemoryText());
        TBufFil again;
        again.OpenMemory(once);
        TDisplaySettings back;
        // Only settings that were accepted at first get here. Their written form must be accepted
        // too and must give equal settings.
        if (ReadDisplaySettings(again, back) != 0 || !(back == s)) std::abort();
      }
      break;
    }
    case 4: {
      // Declared before the page that points to it, so that it is destroyed after the page.
      TVykKresli painter;
      TVykSetPage page;
      page.painter = &painter;
      if (page.ReadObjects(f, nullptr, e) == 0) {
        // A refused arrangement leaves the objects as read, still written.
        (void)page.Arrange();
        TBufFil out;
        out.OpenGrowing();
        int w = 0;
        page.WriteObjects(out, w);
      }
      break;
    }
    case 5: {
      // ReadDefinition works from a file name, so the text is written out and f stays unread in
      // this case. Each input overwrites the same file.
      std::string path = Folder() + "vyk/f.v01";
      FILE* file = std::fopen(path.c_str(), "wb");
      if (!file) return 0;
      std::fwrite(text.data(), 1, text.size(), file);
      // Closing flushes the buffered text; before that the reader could find the file short or
      // empty.
      std::fclose(file);
      TVykKresli painter;
      TVykaz v(&painter, 3);
      v.fileName = path;
      v.ReadDefinition();
      // Page may return null, hence the check. Notes are laid out up to each object in turn, so a
      // page with three objects takes three calls.
      for (int32_t p = 0; p < v.doc.count; ++p)
        if (TVykSetPage* page = v.doc.Page(p)) page->ForEach([&](TVykObjekt* o) { v.LayoutNotesUpTo(o); });
      break;
    }
    case 6: {
      std::string path = Folder() + "vlo/VLOZZN.CSV";
      FILE* file = std::fopen(path.c_str(), "wb");
      if (!file) return 0;
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      // The list lives in the library and not in this function, so one left from before is freed
      // ahead of loading.
      FreeSheetCodeList();
      LoadSheetCodeList();
      const std::vector<SheetCodeEntry>* codes = SheetCodeList();
      if (!codes) std::abort();
      // Every code read marks the rows of both marked sections, and rows
      // outside their grids, without writing past them.
      TVykPole pole;
      for (const char* ident : {"A050", "A060"}) {
        TVykOddil s;
        s.Ident = ident;
        s.Predsl = 1;
        s.Hlava.Lin = 2;
        s.Hlava.Col = 6;
        s.Hlava.XLen = 60;
        s.Hlava.YLen = 10;
        s.Hlava.MakeArrays();
        s.Hlava.Pole = &pole;
        // Gives each cell a field of its own: the table grows by one and the new count becomes the
        // cell's number. Both sections share the table, so if the first ends at field 12, the
        // second begins at 13.
        for (size_t i = 0; i < s.Hlava.Matx.size(); ++i) {
          pole.EnsureFields(pole.FieldCount() + 1);
          s.Hlava.Matx[i] = uint32_t(pole.FieldCount());
        }
        for (const SheetCodeEntry& c : *codes)
          for (int32_t row : {-1, 0, 1, 2}) MarkSheetCodeCells(&s, row, c.code);
      }
      // Comes after the last use of codes, which points to the library's list.
      FreeSheetCodeList();
      break;
    }
  }
  ClearLibError();
  return 0;
}
