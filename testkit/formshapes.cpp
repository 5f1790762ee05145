#include "testkit/formshapes.h"

#include <sys/stat.h>

#include "testkit/deftext.h"
#include "testkit/freesection.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"

namespace qvo::testkit::formshapes {

namespace dt = deftext;
namespace fs = freesec;
namespace ts = section;

namespace {

void Folders(const std::string& folder) {
  for (const char* d : {"", "/vyk", "/odd", "/vod"}) ::mkdir((folder + d).c_str(), 0755);
}

// One page of Objects on an A4 statement; returns its path.
std::string WriteStatement(const std::string& folder, const std::string& name, const std::string& objects) {
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", dt::Quoted("X")}};
  dt::StatementPage page;
  page.objects = objects;
  s.pages = {page};
  const std::string path = folder + "/vyk/" + name;
  WriteWholeFile(path, dt::StatementText(s));
  return path;
}

std::string Placements(int count, const std::string& block) {
  std::string s;
  s.reserve(block.size() * size_t(count));
  for (int i = 0; i < count; ++i) s += block;
  return s;
}

std::string PlaceFree(const std::string& ident) {
  fs::Instance i;
  i.c = dt::Box(10, 10, 20, 20);
  i.verVod = 1;
  i.ident = ident;
  return fs::VodilBlock(i);
}

std::string PlaceSection(const std::string& ident) {
  ts::OddilKeys k;
  k.ident = ident;
  k.verOdd = 1;
  return ts::OddilBlock(dt::Box(10, 10, 100, 20), k);
}

}  // namespace

std::string NestedFreeSections(const std::string& folder, int outer, int inner, int texts) {
  Folders(folder);
  fs::Contents b;
  b.ident = "B1";
  b.sirka = b.vyska = 20;
  for (int i = 0; i < texts; ++i) b.objects.push_back(dt::TextAt(1, 1 + i, "t", 5, 1));
  WriteWholeFile(folder + "/vod/b1.w01", fs::ContentsText(b));
  fs::Contents a;
  a.ident = "A1";
  a.sirka = a.vyska = 20;
  a.objects = {Placements(inner, PlaceFree("B1"))};
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(a));
  return WriteStatement(folder, "vnoreni.v01", Placements(outer, PlaceFree("A1")));
}

std::string RepeatedSection(const std::string& folder, int placements, int textLength) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "S1";
  shape.rowTexts = {std::string(size_t(textLength), 'r'), std::string(size_t(textLength), 's')};
  shape.colTexts = {std::string(size_t(textLength), 'c'), std::string(size_t(textLength), 'd')};
  WriteWholeFile(folder + "/odd/S1.o01", ts::SectionText(shape));
  return WriteStatement(folder, "oddily.v01", Placements(placements, PlaceSection("S1")));
}

std::string SectionNamingAFarField(const std::string& folder, int placements, int field) {
  Folders(folder);
  WriteWholeFile(folder + "/odd/F1.o01",
                 "PARAM( Ident=\"F1\" Radku=1 Slpcu=1 Predsl=0 LegRad=0 VysRad=5 SirOdd=50 )\r\nPOLE( " +
                     std::to_string(field) + "=\"x\" * )\r\n");
  return WriteStatement(folder, "pole.v01", Placements(placements, PlaceSection("F1")));
}

std::string TablesNamingAFarField(const std::string& folder, int blanks, int tables, int field) {
  Folders(folder);
  std::string objects(size_t(blanks), ' ');
  for (int i = 0; i < tables; ++i)
    objects += dt::CommonText("TABLE(", dt::Box(10, 10, 20, 20)) + "  Col=1\r\n  Lin=1\r\n  Pole=\r\n  " +
               std::to_string(field) + "=\"x\"\r\n  *\r\n  *\r\n)\r\n";
  return WriteStatement(folder, "tabulky.v01", objects);
}

}  // namespace qvo::testkit::formshapes
