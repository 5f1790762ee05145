/*
 * Writes small form files whose content multiplies when a reader expands it, each writer returning
 * the path of the file to open. Most writers make the folders, store a section file under odd or a
 * free section under vod, and then write a statement under vyk whose page repeats the block
 * placing it. Text comes from the deftext, section, freesec and table builders. Where these do not
 * give the wanted text, it is written by hand or patched into their output. The writers share no
 * state but the folder, where several reuse names such as S1.o01 and a1.w01, so a later writer
 * replaces an earlier one's file.
 */
#include "testkit/formshapes.h"

#include <sys/stat.h>

#include <algorithm>

#include "testkit/deftext.h"
#include "testkit/freesection.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::testkit::formshapes {

namespace dt = deftext;
namespace fs = freesec;
namespace ts = section;

namespace {

// The parent of Folder must exist, since mkdir makes one level at a time; the empty first entry
// makes Folder itself before its subfolders. For a folder that is already there mkdir fails and
// changes nothing, so writers can run one after another in the same place.
void Folders(const std::string& folder) {
  for (const char* d : {"", "/vyk", "/odd", "/vod"}) ::mkdir((folder + d).c_str(), 0755);
}

// One page of Objects on an A4 statement; returns its path.
std::string WriteStatement(const std::string& folder, const std::string& name, const std::string& objects) {
  // The page carries no styles, rulers or areas. Writers that need those build their own statement
  // or, like StyledTexts, patch the text afterwards.
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", dt::Quoted("X")}};
  dt::StatementPage page;
  page.objects = objects;
  s.pages = {page};
  const std::string path = folder + "/vyk/" + name;
  WriteWholeFile(path, dt::StatementText(s));
  return path;
}

// The 20 x 20 mm free section A1 that the shapes place.
fs::Contents FreeSectionA1() {
  // The size matches the 20 x 20 box that PlaceFree gives a placement. Writers with larger
  // contents overwrite sirka and vyska on the returned copy.
  fs::Contents a;
  a.ident = "A1";
  a.sirka = a.vyska = 20;
  return a;
}

// The exact size is reserved first, so a long page is built without regrowing: 1000 copies of a
// 300 byte block take 300000 bytes. Zero gives an empty string; a negative count must not be
// passed, as the cast would make it huge.
std::string Placements(int count, const std::string& block) {
  std::string s;
  s.reserve(block.size() * size_t(count));
  for (int i = 0; i < count; ++i) s += block;
  return s;
}

// The block refers to the contents by ident alone. The writers store those of A1 in vod/a1.w01 and
// those of B1 in vod/b1.w01, so a new ident needs its own file there.
std::string PlaceFree(const std::string& ident) {
  fs::Instance i;
  i.c = dt::Box(10, 10, 20, 20);
  i.verVod = 1;
  i.ident = ident;
  return fs::VodilBlock(i);
}

// The section is found by ident, so the caller must have put a file of that ident under odd. No
// mutation is chosen here; writers that need one fill OddilKeys themselves.
std::string PlaceSection(const std::string& ident) {
  ts::OddilKeys k;
  k.ident = ident;
  k.verOdd = 1;
  return ts::OddilBlock(dt::Box(10, 10, 100, 20), k);
}

}  // namespace

// The three counts multiply on reading but only add up in the files: 100 outer, 100 inner and 10
// texts are 210 blocks on disk and 100 * 100 * 10 = 100000 texts once expanded.
std::string NestedFreeSections(const std::string& folder, int outer, int inner, int texts) {
  Folders(folder);
  fs::Contents b;
  b.ident = "B1";
  b.sirka = b.vyska = 20;
  // The texts stand in one column, 1 mm apart, so from the twentieth on (y = 20) they start at or
  // below the bottom of the 20 mm contents.
  for (int i = 0; i < texts; ++i) b.objects.push_back(dt::TextAt(1, 1 + i, "t", 5, 1));
  WriteWholeFile(folder + "/vod/b1.w01", fs::ContentsText(b));
  fs::Contents a = FreeSectionA1();
  // All inner placements go in as one entry of objects, already joined to a single string.
  a.objects = {Placements(inner, PlaceFree("B1"))};
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(a));
  return WriteStatement(folder, "vnoreni.v01", Placements(outer, PlaceFree("A1")));
}

// The four long texts are stored once and met again at each placement: with 1000 characters and
// 500 placements, 4000 stored characters stand for 2000000. Each text has its own letter, so no
// two of them are equal.
std::string RepeatedSection(const std::string& folder, int placements, int textLength) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "S1";
  shape.rowTexts = {std::string(size_t(textLength), 'r'), std::string(size_t(textLength), 's')};
  shape.colTexts = {std::string(size_t(textLength), 'c'), std::string(size_t(textLength), 'd')};
  WriteWholeFile(folder + "/odd/S1.o01", ts::SectionText(shape));
  return WriteStatement(folder, "oddily.v01", Placements(placements, PlaceSection("S1")));
}

// The section has one row and one column, yet its POLE block names whatever number is given. A far
// field costs only its digits: 1000000 takes six bytes more than 1.
std::string SectionNamingAFarField(const std::string& folder, int placements, int field) {
  Folders(folder);
  WriteWholeFile(folder + "/odd/F1.o01",
                 "PARAM( Ident=\"F1\" Radku=1 Slpcu=1 Predsl=0 LegRad=0 VysRad=5 SirOdd=50 )\r\nPOLE( " +
                     std::to_string(field) + "=\"x\" * )\r\n");
  return WriteStatement(folder, "pole.v01", Placements(placements, PlaceSection("F1")));
}

// The blanks come before the first table and add one byte each but no object, so the size of the
// file and the number of tables can be varied separately.
std::string TablesNamingAFarField(const std::string& folder, int blanks, int tables, int field) {
  Folders(folder);
  std::string objects(size_t(blanks), ' ');
  for (int i = 0; i < tables; ++i)
    objects += dt::CommonText("TABLE(", dt::Box(10, 10, 20, 20)) + "  Col=1\r\n  Lin=1\r\n  Pole=\r\n  " +
               std::to_string(field) + "=\"x\"\r\n  *\r\n  *\r\n)\r\n";
  return WriteStatement(folder, "tabulky.v01", objects);
}

namespace {

std::string Repeat(int count, const std::string& piece) { return Placements(count, piece); }

// Inserts Text after the first Mark of Into.
void InsertAfter(std::string& into, const std::string& mark, const std::string& text) {
  // Text goes in behind the mark: "bc" and "X" turn "abcd" into "abcXd". If the mark is not found
  // nothing changes and nobody is told, so each mark must equal the builder's output byte for
  // byte, with its indent and CR LF. A change in a builder's layout can thus quietly empty a test
  // of its content.
  const size_t at = into.find(mark);
  if (at != std::string::npos) into.insert(at + mark.size(), text);
}

}  // namespace

// Starts from a plain one-cell section and adds only the parts whose count is not zero. The first
// two go into the head of the POLE block, field 1 follows them, and the last two are appended as
// blocks of their own.
std::string PlacedSection(const std::string& folder, int placements, const SectionFanOut& s) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "S1";
  shape.radku = shape.slpcu = 1;
  shape.rowTexts = {"r"};
  std::string text = ts::SectionText(shape);
  std::string header;
  if (s.headerNotes) header += "  Pozn=\r\n" + Repeat(s.headerNotes, " Text=\"\"") + " *\r\n";
  // The count is followed by that many empty entries; 3 gives "BolSkuB=3 * * *".
  if (s.bolSkuB) header += "  BolSkuB=" + std::to_string(s.bolSkuB) + Repeat(s.bolSkuB, " *") + "\r\n";
  if (!header.empty()) InsertAfter(text, "POLE(\r\n", header + "  *\r\n");
  // This must come after the header went in, because the mark includes it: field 1 has to stand
  // behind the header and its closing "*", not before it. Without a header the field follows
  // "POLE(" directly.
  if (s.charP)
    InsertAfter(text, "POLE(\r\n" + (header.empty() ? std::string() : header + "  *\r\n"),
                "  1=\r\n" + Repeat(s.charP, " CharP=Jmeno=\"X\" *") + "   *\r\n");
  if (s.explanations)
    text += "POZNAMKA1( VysvLokC=" + std::to_string(s.explanations) + " )\r\n";
  // Two mutations with vytkC 9 give MUTACE( Pocet=2 * Ident="a" VytkC=9 * Ident="a" VytkC=9 * ).
  // They share one ident, and the placements choose none of them.
  if (s.mutations)
    text += "MUTACE( Pocet=" + std::to_string(s.mutations) + " *" +
            Repeat(s.mutations, " Ident=\"a\" VytkC=" + std::to_string(s.vytkC) + " *") + " )\r\n";
  WriteWholeFile(folder + "/odd/S1.o01", text);
  return WriteStatement(folder, "rozvoj.v01", Placements(placements, PlaceSection("S1")));
}

// Text becomes the whole of S1.o01, so it must bring its own PARAM block, unlike in
// PlacedSectionBlock, which writes one.
std::string PlacedSectionText(const std::string& folder, int placements, const std::string& text) {
  Folders(folder);
  WriteWholeFile(folder + "/odd/S1.o01", text);
  return WriteStatement(folder, "oddil.v01", Placements(placements, PlaceSection("S1")));
}

// The placement box stays 20 x 20 mm whatever size Text declares for the contents.
std::string PlacedFreeSectionText(const std::string& folder, int placements, const std::string& text) {
  Folders(folder);
  WriteWholeFile(folder + "/vod/a1.w01", text);
  return WriteStatement(folder, "volny.v01", Placements(placements, PlaceFree("A1")));
}

// The copies are joined without a separator, so Text should end with its own line end. No section
// file is written; a Text that places a section needs that file put into the folder separately.
std::string PlacedObjectText(const std::string& folder, int placements, const std::string& text) {
  Folders(folder);
  return WriteStatement(folder, "objekty.v01", Placements(placements, text));
}

// Text is stored once, in a1.w01, and only the short placement is repeated, whereas
// PlacedObjectText repeats Text itself in the statement.
std::string PlacedInFreeSection(const std::string& folder, int placements, const std::string& text) {
  Folders(folder);
  fs::Contents a = FreeSectionA1();
  a.sirka = a.vyska = 100;
  a.objects = {text};
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(a));
  return WriteStatement(folder, "vpole.v01", Placements(placements, PlaceFree("A1")));
}

// WriteStatement takes no styles, so the finished file is read back, given its style block and
// written again.
std::string StyledTexts(const std::string& folder, int placements, const std::string& styles) {
  Folders(folder);
  std::string texts;
  // One placement is both texts together, so the page holds twice as many texts as placements.
  for (const std::string& style : {std::string("S"), std::string(16, 'x')}) {
    dt::Common c = dt::Box(10, 10, 100, 20);
    c.styl = style;
    dt::TextKeys t;
    t.text = "Text";
    texts += dt::TextBlock(c, t);
  }
  const std::string path = WriteStatement(folder, "styly.v01", Placements(placements, texts));
  std::string text = ReadWholeFile(path);
  // The block has to stand before the first page. Only the closing bracket is added here, so
  // Styles must end with its own "*" and a line end.
  if (const size_t at = text.find("PAGE("); at != std::string::npos) text.insert(at, "STYL(\r\n" + styles + ")\r\n");
  WriteWholeFile(path, text);
  return path;
}

// With block POLE the file reads PARAM( ... ), then POLE(, Text and ")". Text is taken as it is
// and should end with CR LF, so that the bracket stands on a line of its own.
std::string PlacedSectionBlock(const std::string& folder, int placements, const std::string& block,
                               const std::string& text, const std::string& mutOdd) {
  Folders(folder);
  WriteWholeFile(folder + "/odd/S1.o01",
                 "PARAM( Ident=\"S1\" Radku=1 Slpcu=1 Predsl=0 LegRad=0 VysRad=5 SirOdd=50 )\r\n" + block + "(\r\n" +
                     text + ")\r\n");
  ts::OddilKeys k;
  k.ident = "S1";
  k.verOdd = 1;
  k.mutOdd = mutOdd;
  return WriteStatement(folder, "blok.v01", Placements(placements, ts::OddilBlock(dt::Box(10, 10, 100, 20), k)));
}

// These measure the block the writers really repeat, so a caller can work out sizes: a page of
// 1000 placements holds 1000 times this many bytes. They do not cover the writers that fill in
// their own keys, such as a mutation.
size_t SectionPlacementBytes() { return PlaceSection("S1").size(); }
size_t FreeSectionPlacementBytes() { return PlaceFree("A1").size(); }

std::string PlacedFreeSection(const std::string& folder, int placements, int areas, int explanations) {
  Folders(folder);
  fs::Contents a = FreeSectionA1();
  std::string text = fs::ContentsText(a);
  // Adds a count and as many empty entries; 2 areas give "MOblaB=2 * *".
  if (areas) InsertAfter(text, "  GloVys=\"\"\r\n", "  MOblaB=" + std::to_string(areas) + Repeat(areas, " *") + "\r\n");
  const std::string noExplanations = "  VysvLokC=0\r\n  VysvLokB=\r\n";
  // The builder's zero count and its empty list are replaced together by a bare count: 500 leaves
  // "VysvLokC=500" with no VysvLokB key after it. Both lines must match exactly, or the contents
  // keep their zero.
  if (const size_t at = text.find(noExplanations); at != std::string::npos)
    text.replace(at, noExplanations.size(), "  VysvLokC=" + std::to_string(explanations) + "\r\n");
  WriteWholeFile(folder + "/vod/a1.w01", text);
  return WriteStatement(folder, "volne.v01", Placements(placements, PlaceFree("A1")));
}

// No point list follows the Bodu count, so a block hardly grows with the claim: 1000000 takes five
// bytes more than 10. LinesOfPoints is the counterpart that does give its points.
std::string LinesWithoutPoints(const std::string& folder, int lines, int points) {
  Folders(folder);
  const std::string line = dt::CommonText("CARA(", dt::Box(10, 10, 20, 20)) + "  Sipka=0\r\n  Bodu=" +
                           std::to_string(points) + "\r\n  *\r\n)\r\n";
  return WriteStatement(folder, "cary.v01", Placements(lines, line));
}

std::string LinesOfPoints(const std::string& folder, int lines, int points) {
  Folders(folder);
  std::string body;
  body.reserve(size_t(points) * 12);
  // Point i lies at (i % 190, 7i % 270): 0,0 then 1,7 then 2,14, and at i = 39 the height wraps to
  // 3. Both stay inside the 190 x 270 box. A pair takes at most 8 bytes ("189,269,"), so the 12
  // reserved per point are enough.
  for (int i = 0; i < points; ++i) body += std::to_string(i % 190) + "," + std::to_string((i * 7) % 270) + ",";
  const std::string line = dt::CommonText("CARA(", dt::Box(0, 0, 190, 270)) + "  Sipka=0\r\n  Bodu=" +
                           std::to_string(points) + "\r\n  Body1=" + body + "\r\n  *\r\n)\r\n";
  return WriteStatement(folder, "body.v01", Placements(lines, line));
}

std::string AreasAndRulers(const std::string& folder, int areas, int rulers) {
  Folders(folder);
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(FreeSectionA1()));
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", dt::Quoted("X")}};
  dt::StatementPage page;
  // The areas walk diagonally and wrap, repeating their places after 1400. The largest, 199 + 5 =
  // 204 and 279 + 5 = 284, still lie on the 210 x 297 page.
  for (int i = 0; i < areas; ++i) page.robla.push_back({double(i % 200), double(i % 280), 5, 5});
  // The single stop stands at 10, which is the left edge PlaceFree gives the section below. All
  // rulers are copies of this one.
  std::string ruler = dt::CommonText("RULER(", dt::Box(0, 1, 200, 5)) + "  Pocet=1\r\n  Zarazka=\r\n    Poloha=10.0000\r\n"
                      "    NizsUrObj=1\r\n    LevOk=1,2.0000,2.0000\r\n    *\r\n  *\r\n)\r\n";
  page.rulers = Placements(rulers, ruler);
  page.objects = PlaceFree("A1");
  s.pages = {page};
  const std::string path = folder + "/vyk/pravitka.v01";
  WriteWholeFile(path, dt::StatementText(s));
  return path;
}

// No statement is written here; the returned path is the template itself, in a vzo folder that
// Folders does not make. The counts multiply: 10 sections of 20 lists, each claiming 1000 codes,
// claim 200000 codes without listing one.
std::string TemplateCounts(const std::string& folder, int sections, int lists, int codes) {
  Folders(folder);
  ::mkdir((folder + "/vzo").c_str(), 0755);
  const std::string list = " Ident=L KodyC=" + std::to_string(codes) + " *";
  const std::string section = " Vzor=a.o01 SeznC=" + std::to_string(lists) + " SeznB=" + Repeat(lists, list) + " *";
  const std::string path = folder + "/vzo/rozvoj.z01";
  WriteWholeFile(path, "OddilC=" + std::to_string(sections) + " OddilB=" + Repeat(sections, section) + " *\r\n");
  return path;
}

// The placements come first, with breaking into parts switched on, and end at y = 30; the EXTVOD
// objects that ask for a part start below them at y = 40.
std::string PartsNamingNoPart(const std::string& folder, int placements, int parts) {
  Folders(folder);
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(FreeSectionA1()));
  fs::Instance i;
  i.c = dt::Box(10, 10, 20, 20);
  i.verVod = 1;
  i.extPar = true;
  return WriteStatement(folder, "extenze.v01",
                        Placements(placements, fs::VodilBlock(i)) +
                            Placements(parts, ts::ExtVodBlock(dt::Box(10, 40, 20, 20), "A1", 1)));
}

// One cut per column and one per row are enough to multiply: 100 rows and 50 columns need 150 cuts
// and make 5000 parts of one cell.
std::string SectionCutIntoCells(const std::string& folder, int rows, int cols) {
  Folders(folder);
  WriteWholeFile(folder + "/odd/C1.o01", "PARAM( Ident=\"C1\" Radku=" + std::to_string(rows) + " Slpcu=" +
                                              std::to_string(cols) + " Predsl=0 LegRad=0 VysRad=5 SirOdd=50 )\r\n");
  ts::OddilKeys k;
  k.ident = "C1";
  k.verOdd = 1;
  k.extPar = true;
  k.vert.assign(size_t(cols), ts::Cut{false, 1});
  k.horz.assign(size_t(rows), ts::Cut{false, 1});
  return WriteStatement(folder, "rezy.v01", ts::OddilBlock(dt::Box(10, 10, 100, 20), k));
}

std::string MutationKeepingRows(const std::string& folder, int placements, int rows, int keep) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "M1";
  shape.radku = rows;
  shape.slpcu = 1;
  shape.vysRad = 1;
  ts::Mutation a;
  a.ident = "a";
  // A keep of 5 gives the range "1:5". At 1 or below the list is the single row "1", so this
  // writer cannot ask for no rows.
  a.radky = keep > 1 ? "1:" + std::to_string(keep) : "1";
  shape.mutations = {a};
  WriteWholeFile(folder + "/odd/M1.o01", ts::SectionText(shape));
  ts::OddilKeys k;
  k.ident = "M1";
  k.verOdd = 1;
  k.mutOdd = "a";
  return WriteStatement(folder, "mutace.v01", Placements(placements, ts::OddilBlock(dt::Box(10, 10, 100, 20), k)));
}

std::string SectionOfEqualLegends(const std::string& folder, int rows) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "M2";
  shape.radku = rows;
  shape.slpcu = 1;
  shape.vysRad = 1;
  shape.rowTexts.assign(size_t(rows), "x");
  ts::Mutation a;
  a.ident = "a";
  shape.mutations = {a};
  std::string text = ts::SectionText(shape);
  // The key is patched in behind the mutation's own Ident line. The section's Ident reads "M2", so
  // the mark cannot match there by mistake.
  InsertAfter(text, "  Ident=\"a\"\r\n", "  SpojPoleLeg=1\r\n");
  WriteWholeFile(folder + "/odd/M2.o01", text);
  ts::OddilKeys k;
  k.ident = "M2";
  k.verOdd = 1;
  k.mutOdd = "a";
  return WriteStatement(folder, "spojeni.v01", ts::OddilBlock(dt::Box(10, 10, 100, 20), k));
}

std::string MutationOfEmptyMerges(const std::string& folder, int rows, int vytkC) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "M3";
  shape.radku = rows;
  shape.slpcu = 1;
  shape.vysRad = 1;
  ts::Mutation a;
  a.ident = "a";
  a.radky = "1:" + std::to_string(rows);
  shape.mutations = {a};
  std::string text = ts::SectionText(shape);
  // Only the count of merges is added, with no merge after it. The kept rows are written as a
  // range even for one row ("1:1").
  InsertAfter(text, "  Ident=\"a\"\r\n", "  VytkC=" + std::to_string(vytkC) + "\r\n");
  WriteWholeFile(folder + "/odd/M3.o01", text);
  ts::OddilKeys k;
  k.ident = "M3";
  k.verOdd = 1;
  k.mutOdd = "a";
  return WriteStatement(folder, "vytky.v01", ts::OddilBlock(dt::Box(10, 10, 100, 20), k));
}

std::string OverlappingIntervals(const std::string& folder, int placements, int mutations) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "M4";
  shape.radku = 4;
  shape.slpcu = 1;
  for (int i = 0; i < mutations; ++i) {
    ts::Mutation a;
    // The letters start again after 26, so the 27th mutation is a second "a". The placements
    // choose "a", while the others only have to be read.
    a.ident = std::string(1, char('a' + i % 26));
    a.radky = "1:3,2";
    shape.mutations.push_back(a);
  }
  WriteWholeFile(folder + "/odd/M4.o01", ts::SectionText(shape));
  ts::OddilKeys k;
  k.ident = "M4";
  k.verOdd = 1;
  k.mutOdd = "a";
  return WriteStatement(folder, "prekryti.v01", Placements(placements, ts::OddilBlock(dt::Box(10, 10, 100, 20), k)));
}

// The first of a pair lists rows (the section has 1 to 6), the second columns (1 to 4). The
// placements choose "a", which is the first pair; an empty Lists leaves them naming a mutation the
// section does not have.
std::string IntervalListsPlaced(const std::string& folder, int placements,
                                const std::vector<std::pair<std::string, std::string>>& lists) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "M5";
  shape.radku = 6;
  shape.slpcu = 4;
  for (size_t i = 0; i < lists.size(); ++i) {
    ts::Mutation a;
    a.ident = std::string(1, char('a' + i % 26));
    a.radky = lists[i].first;
    a.slpce = lists[i].second;
    shape.mutations.push_back(a);
  }
  WriteWholeFile(folder + "/odd/M5.o01", ts::SectionText(shape));
  ts::OddilKeys k;
  k.ident = "M5";
  k.verOdd = 1;
  k.mutOdd = "a";
  return WriteStatement(folder, "intervaly.v01", Placements(placements, ts::OddilBlock(dt::Box(10, 10, 100, 20), k)));
}

std::string SectionsSharingAnExtensionNumber(const std::string& folder, int sections) {
  Folders(folder);
  ts::Shape shape;
  shape.ident = "D1";
  shape.radku = 1;
  shape.slpcu = 1;
  WriteWholeFile(folder + "/odd/D1.o01", ts::SectionText(shape));
  dt::Common c = dt::Box(10, 10, 100, 20);
  c.extNum = 1;
  ts::OddilKeys k;
  k.ident = "D1";
  k.verOdd = 1;
  std::string objects = Placements(sections, ts::OddilBlock(c, k));
  // The same Common, with the same extension number, serves both kinds of block. It is moved down
  // only after the section blocks are made, so the sections stay at y = 10 and the extensions
  // stand at y = 200.
  c.y = 200;
  objects += Placements(sections, ts::ExtenzeBlock(c, true, false));
  return WriteStatement(folder, "extenze.v01", objects);
}

std::string PlacedSectionWithClashingStyles(const std::string& folder, int placements, int styles) {
  Folders(folder);
  std::vector<dt::Style> own, other;
  for (int i = 0; i < styles; ++i) {
    dt::Style st;
    st.name = "STYL" + std::to_string(i);
    st.font = "Arial CE";
    st.size = 10;
    // The style is copied into the first list before its size changes, so both lists get the same
    // name, at size 10 in the statement and 12 in the section. With 100 styles and 50 placements
    // that makes 5000 clashes.
    own.push_back(st);
    st.size = 12;
    other.push_back(st);
  }
  ts::Shape shape;
  shape.ident = "S1";
  shape.radku = shape.slpcu = 1;
  shape.styles = other;
  WriteWholeFile(folder + "/odd/S1.o01", ts::SectionText(shape));
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", dt::Quoted("X")}};
  s.styles = own;
  dt::StatementPage page;
  page.objects = Placements(placements, PlaceSection("S1"));
  s.pages = {page};
  const std::string path = folder + "/vyk/styly.v01";
  WriteWholeFile(path, dt::StatementText(s));
  return path;
}

std::string StopsAboveInnerObjects(const std::string& folder, int stops, int objects) {
  Folders(folder);
  fs::Contents a = FreeSectionA1();
  a.sirka = 180;
  a.vyska = 250;
  // The texts are spread over 1 to 170 by 1 to 240 mm, inside the 180 x 250 contents, and repeat
  // their places only after 4080.
  for (int i = 0; i < objects; ++i) a.objects.push_back(dt::TextAt(1 + (i % 170), 1 + (i % 240), "t", 5, 1));
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(a));
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", dt::Quoted("X")}};
  dt::StatementPage page;
  std::string ruler = dt::CommonText("RULER(", dt::Box(0, 1, 200, 5)) + "  Pocet=" + std::to_string(stops) +
                      "\r\n";
  // Each stop reaches a quarter of the way to the next, so that an object
  // it moves is out of the next one's reach.
  const std::string reach = std::to_string(0.25 * 180.0 / stops);
  // The stops divide the 180 mm width of the section, starting at its left edge: 4 stops stand at
  // 10, 55, 100 and 145, each with a reach of 11.25. The division is in floating point, so
  // positions are not cut to whole millimetres.
  for (int i = 0; i < stops; ++i)
    ruler += "  Zarazka=\r\n    Poloha=" + std::to_string(10.0 + 180.0 * i / stops) +
             "\r\n    NizsUrObj=1\r\n    LevOk=1," + reach + "," + reach + "\r\n    *\r\n";
  page.rulers = ruler + "  *\r\n)\r\n";
  fs::Instance inst;
  inst.c = dt::Box(10, 10, 180, 250);
  inst.verVod = 1;
  inst.ident = "A1";
  page.objects = fs::VodilBlock(inst);
  s.pages = {page};
  const std::string path = folder + "/vyk/zarazky.v01";
  WriteWholeFile(path, dt::StatementText(s));
  return path;
}

std::string StopsAboveNestedSection(const std::string& folder, int stops, int cells) {
  Folders(folder);
  table::Table t;
  t.common = dt::Box(0, 0, 40, 40);
  // At most 16 columns are used and the rows are rounded down, so the table can have fewer cells
  // than asked: 100 gives 16 x 6 = 96. Zero or less still gives one cell.
  t.col = std::clamp(cells, 1, 16);
  t.lin = std::max(1, cells / t.col);
  // Each cell gets a field of its own, numbered from 1.
  for (int i = 1; i <= t.col * t.lin; ++i) {
    table::Field f;
    f.number = i;
    t.fields.push_back(f);
  }
  fs::Contents b;
  b.ident = "B1";
  b.sirka = b.vyska = 40;
  b.objects = {table::TableBlock(t)};
  WriteWholeFile(folder + "/vod/b1.w01", fs::ContentsText(b));
  fs::Contents a = FreeSectionA1();
  a.sirka = 180;
  a.vyska = 250;
  fs::Instance nested;
  // The outer section stands at 10, so this one's left edge comes to 10 + 19.5 = 29.5 on the page,
  // within the 2 mm reach of the stops at 30.
  nested.c = dt::Box(19.5, 10, 40, 40);
  nested.verVod = 1;
  nested.ident = "B1";
  // A text at the left keeps the contents' origin, so that the inner section
  // stays half a millimetre left of the stops.
  a.objects = {dt::TextAt(0, 100, "t", 5, 1), fs::VodilBlock(nested)};
  WriteWholeFile(folder + "/vod/a1.w01", fs::ContentsText(a));
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"DtIdent", dt::Quoted("X")}};
  dt::StatementPage page;
  std::string ruler = dt::CommonText("RULER(", dt::Box(0, 1, 200, 5)) + "  Pocet=" + std::to_string(stops) +
                      "\r\n";
  // All at the section's left edge: it meets every one of them.
  for (int i = 0; i < stops; ++i) ruler += "  Zarazka=\r\n    Poloha=30\r\n    NizsUrObj=1\r\n    LevOk=1,2,2\r\n    *\r\n";
  page.rulers = ruler + "  *\r\n)\r\n";
  fs::Instance outer;
  outer.c = dt::Box(10, 10, 180, 250);
  outer.verVod = 1;
  outer.ident = "A1";
  page.objects = fs::VodilBlock(outer);
  s.pages = {page};
  const std::string path = folder + "/vyk/vnorene_zarazky.v01";
  WriteWholeFile(path, dt::StatementText(s));
  return path;
}

}  // namespace qvo::testkit::formshapes
