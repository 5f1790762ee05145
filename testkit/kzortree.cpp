/*
 * Writes small trees of form definitions for tests: it fills the structures of the definition-text
 * helpers, turns them into text and stores the results under names that refer to one another.
 * WriteTree gives the basic tree and ZipTree packs whatever lies in a folder. WriteFieldsForm and
 * WriteExtensionsForm make two further statements, the second naming the sections that the first
 * has written. A name changed in one definition has to be changed in the files and definitions
 * that refer to it as well. Folder arguments are joined to file names as they are, so they must
 * end in '/'.
 */
#include "testkit/kzortree.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/cp1250.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/freesection.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::testkit::kzortree {

namespace dt = deftext;

namespace {

// The sources are UTF-8 and the definitions code page 1250, so Czech text passes through here
// before it is stored.
std::string Cz(const char* utf8) { return qvo::Utf8ToCp1250(utf8); }

std::string TemplateFile() {
  dt::SheetTemplate t;
  // The sheet refers back to this entry by the file name A050.o01 and the key S1, so both must
  // stay the same in SheetFile.
  t.sections = {{"A050.o01", 0, {{"S1", {{"0101", "Prvni"}, {"0102", "Druhy"}}, {}, 0, ""}}, {}}};
  dt::Style st;
  st.name = "ZAKLAD";
  st.font = "Arial";
  st.size = 10;
  t.zaklStyl = "ZAKLAD";
  t.styles = {st};
  return dt::TemplateText(t);
}

std::string SheetFile() {
  dt::Sheet s;
  // The name under which WriteTree stores the template in vzo/.
  s.vloVzor = "TEST.z01";
  s.sections = {{"A050.o01", "", "S1", {}}};
  return dt::SheetText(s);
}

}  // namespace

// The page count is a parameter of its own and o.pages is not read here, because WriteTree gives
// each part a different count.
std::string StatementFile(const Options& o, int pages, bool emptyLast) {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted(o.ident)}, {"DtSirka", "210"}, {"DtVyska", "297"},
             {"DtNazev", dt::Quoted(Cz("Zkušební výkaz"))}};
  // Without the strip identStr keeps its default and none of these keys is set.
  if (o.strip) s.identStr = "    DtZobraz=1\r\n    DtXPos=20.0000\r\n    DtYPos=8.0000\r\n    DtStyl=\"NORMAL\"\r\n";
  dt::Style st;
  st.name = "NORMAL";
  st.font = "Arial";
  st.size = 9;
  s.styles = {st};
  std::string words = Cz("Zpravodajská jednotka uvede údaje za celý podnik v tisících korun.");
  for (int p = 0; p < pages; ++p) {
    dt::StatementPage page;
    // Only the last page can be left empty, and it is still added below, so the number of pages
    // stays as asked.
    if (!(emptyLast && p == pages - 1)) {
      for (int i = 0; i < o.textsPerPage; ++i) {
        // Four texts to a row, 45 apart, and rows 9 apart: the sixth text (i = 5) stands at x = 15
        // + 45 = 60 and y = 20 + 9 = 29. The rows are not limited, so from i = 116 on they reach y
        // = 281, past the closing line at 280.
        double x = 15 + (i % 4) * 45, y = 20 + (i / 4) * 9;
        // Page and text number make each text unique, as "1.6 " for the sixth on the first page.
        // The 24 letters after it start at i % 30, at most 29, so the sentence must stay longer
        // than that; in code page 1250 a letter is one byte, so the cut never splits one.
        std::string t = std::to_string(p + 1) + "." + std::to_string(i + 1) + " " +
                        words.substr(size_t(i % 30), 24);
        page.objects += dt::TextAt(x, y, t, 42, 8);
      }
      dt::Common line;
      line.x = 15, line.y = 280, line.w = 180, line.h = 0;
      // The end point follows from the box: 15 + 180 = 195.
      page.objects += dt::CaraBlock(line, 0, {{15, 280}, {195, 280}});
    }
    s.pages.push_back(page);
  }
  return dt::StatementText(s);
}

void WriteTree(const std::string& dir, const Options& o) {
  // The results are not looked at, so folders that already exist do no harm; Dir itself must
  // exist, as mkdir makes one level only.
  for (const char* d : {"vyk", "kme", "pri", "vlo", "vzo", "odd"}) mkdir((dir + d).c_str(), 0755);
  // With the default of 2 pages this count differs from the 4, 3 and 1 of the other parts; a
  // caller who sets pages to one of those can no longer tell the two apart by count.
  WriteWholeFile(dir + "vyk/TEST.V01", StatementFile(o, o.pages));
  WriteWholeFile(dir + "vyk/TEST", StatementFile(o, kPagesNoExtension));
  WriteWholeFile(dir + "kme/TEST.M01", StatementFile(o, kPagesM));
  WriteWholeFile(dir + "pri/TEST.R01", StatementFile(o, kPagesR));
  WriteWholeFile(dir + "odd/A050.o01", section::SheetSectionText("A050", 170, 8));
  WriteWholeFile(dir + "vzo/TEST.z01", TemplateFile());
  WriteWholeFile(dir + "vlo/TEST.L01", SheetFile());
}

void ZipTree(const std::string& dir, const std::string& zipPath, bool otherForm) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), dir).generic_string();
    // Turns "vyk/TEST.V01" into "VYK\test.v01": the part up to the last slash goes to upper case,
    // the rest to lower case, and only then are the separators exchanged.
    if (otherForm) {
      size_t slash = rel.rfind('/');
      std::string folder = rel.substr(0, slash), name = rel.substr(slash + 1);
      std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      for (char& c : folder)
        if (c == '/') c = '\\';
      rel = folder + "\\" + name;
    }
    members.push_back({rel, ReadWholeFile(e.path().string())});
  }
  // A directory is walked in no fixed order; sorting gives the same order of members on each run.
  std::sort(members.begin(), members.end());
  dt::WriteZip(zipPath, members);
}

namespace {
using deftext::Box;

// A statement of A4 pages identified as Ident, with the style STANDARD
// (Arial, 9 points); no pages yet.
dt::Statement A4Statement(const std::string& ident) {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted(ident)}, {"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::Style st;
  st.name = "STANDARD";
  st.font = "Arial";
  st.size = 9;
  s.styles = {st};
  return s;
}
}  // namespace

void WriteFieldsForm(const std::string& dir, section::Layout* layout) {
  namespace sec = section;
  namespace fs = freesec;
  namespace tb = table;
  // Fields that carry nothing but their number, in the order given.
  auto numbered = [](std::initializer_list<int> numbers) {
    std::vector<tb::Field> fields;
    for (int n : numbers) {
      tb::Field f;
      f.number = n;
      fields.push_back(f);
    }
    return fields;
  };
  for (const char* d : {"vyk", "odd", "vod"}) mkdir((dir + d).c_str(), 0755);
  sec::Shape shape;
  shape.ident = "A001";
  shape.radku = 3;
  shape.slpcu = 2;
  shape.leftWidths = {1, 1, 1};  // three legend cells of one field per row
  shape.rowTexts = {"Prvni", "Druhy", "Treti"};
  shape.colTexts = {"Sloupec1", "Sloupec2"};
  shape.rowNotes = {"Poznamka prvni"};
  shape.rowVysv = {"Vysvetlivka prvni"};
  shape.poznamka1 = {{"V1", "Vysvetlivka oddilu"}};
  // Takes Layout as it came, which is null unless the caller wants the places of the fields.
  WriteWholeFile(dir + "odd/A001.o01", sec::SectionText(shape, layout));
  sec::OddilKeys k;
  k.ident = "A001";
  k.verOdd = 1;
  k.listu = 3;  // three instances for the worksheet script

  tb::Table t;
  t.common = Box(20, 120, 80, 20);
  t.col = 2, t.lin = 2;
  // The cells hold field numbers row by row; 0 marks the cell without a field, so three fields
  // serve four cells.
  t.matx = {{1, 2}, {3, 0}};
  t.fields = numbered({1, 2, 3});

  fs::Contents c;
  c.ident = "A1";
  c.nazev = "Volny";
  c.sirka = 100, c.vyska = 40;
  fs::Vpole v;
  v.c = Box(5, 5, 40, 8);
  fs::Part answer;
  answer.c = Box(50, 5, 40, 8);
  v.answers = {answer};
  tb::Table inner;
  inner.common = Box(5, 20, 60, 10);
  inner.col = 3, inner.lin = 1;
  inner.fields = numbered({1, 2, 3});
  c.objects = {fs::VpoleBlock(v), tb::TableBlock(inner)};
  c.explanations = {{"E1", "Vysvetlivka volneho"}};
  WriteWholeFile(dir + "vod/A1.w01", fs::ContentsText(c));
  fs::Instance i;
  i.c = Box(20, 160, 100, 40);
  i.verVod = 1;

  dt::Statement s = A4Statement("POLE");
  dt::StatementPage p;
  // The objects stand below one another at Y 20, 120, 160 and 250, clear of each other.
  p.objects = sec::OddilBlock(Box(20, 20, 170, 60), k) + tb::TableBlock(t) + fs::VodilBlock(i) +
              dt::TextAt(20, 250, "konec", 40, 8);
  s.pages = {p};
  WriteWholeFile(dir + "vyk/POLE.V01", dt::StatementText(s));
}

// Makes no folders and writes neither section, which is why WriteFieldsForm has to run first on
// the same Dir.
void WriteExtensionsForm(const std::string& dir) {
  namespace sec = section;
  namespace fs = freesec;
  // ExtNum names the extension that continues the section, 0 for none; Parts cuts the section up
  // instead. The calls below use one or the other, never both.
  auto classic = [](double y, int extNum, bool parts) {
    dt::Common c = Box(20, y, 170, 60);
    c.extNum = extNum;
    sec::OddilKeys k;
    k.ident = "A001";
    k.verOdd = 1;
    if (parts) {
      k.extPar = true;
      k.vert = {{true, 1}, {false, 1}};
      k.horz = {{false, 3}};
    }
    return sec::OddilBlock(c, k);
  };
  auto free = [](double y, int extNum, bool band) {
    fs::Instance i;
    i.c = Box(20, y, 100, 40);
    i.c.extNum = extNum;
    i.verVod = 1;
    if (band) {
      i.extPar = true;
      i.breaks = {200};
    }
    return fs::VodilBlock(i);
  };
  auto extension = [](double y, int extNum) {
    dt::Common c = Box(20, y, 170, 40);
    c.extNum = extNum;
    return sec::ExtenzeBlock(c, false, false);
  };
  dt::Statement s = A4Statement("EXT");
  dt::StatementPage p1, p2;
  // With heights of 60, 40, 60 and 40 the objects end at Y 80, 130, 200 and 250, each before the
  // next begins.
  p1.objects = classic(20, 1, false) + free(90, 2, false) + classic(140, 0, true) + free(210, 0, true);
  // The first two numbers match the ExtNum values of page 1, while 9 is deliberately used by no
  // section there.
  p2.objects = extension(10, 1) + extension(55, 2) + extension(100, 9) +
               sec::ExtOddBlock(Box(20, 150, 170, 60), "A001", 0) + sec::ExtVodBlock(Box(20, 220, 100, 40), "A1", 0);
  s.pages = {p1, p2};
  WriteWholeFile(dir + "vyk/EXT.V01", dt::StatementText(s));
}

}  // namespace qvo::testkit::kzortree
