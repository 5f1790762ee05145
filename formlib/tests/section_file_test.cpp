// Section definition files and the ODDIL block: a test-kit section reads
// into the model the writer put in, from a folder and from a zip; versions;
// the field table's block; damaged section texts fail with one box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/readbudget.h"
#include "formlib/taskdef.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/ziparch.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/freesection.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace fs = testkit::freesec;

namespace dt = testkit::deftext;
namespace ts = testkit::section;

class Sections : public SectionTest {
 protected:
  Sections() : SectionTest(10, true) {}
  std::unique_ptr<TVykOddil> Read(const std::string& block, int* result = nullptr) {
    return ReadSectionBlock(painter, block, result);
  }
  static std::string Block(const std::string& ident, int ver, const std::string& extra = "") {
    return SectionBlock(20, 30, 170, 40, ident, ver, extra);
  }
};

ts::Shape RichShape() {
  ts::Shape s;
  s.ident = "A050";
  s.nazev = "Počet zaměstnanců";
  s.textId = "Text";
  s.radku = 3;
  s.slpcu = 2;
  s.predsl = 1;
  s.legRad = 1;
  s.rowTexts = {"Muži", "Ženy", "Celkem"};
  s.rowVysv = {"Jen muži", "", "Součet"};
  s.colTexts = {"Loni", "Letos"};
  s.cellChars.resize(6);
  s.cellChars[0].jmeno = "R01S1";
  s.cellChars[0].typ = "N";
  s.cellChars[3].jmeno = "R02S2";
  s.poznamka = "Vysvětlivka oddílu.";
  s.kontr = true;
  s.totalRow = true;
  return s;
}

void ExpectModel(const TVykOddil& o, const ts::Shape& s, const ts::Layout& l) {
  EXPECT_EQ(o.Ident, s.ident);
  EXPECT_EQ(o.Nazev, Utf8ToCp1250(s.nazev));
  EXPECT_EQ(o.Radku, s.radku);
  EXPECT_EQ(o.Slpcu, s.slpcu);
  EXPECT_EQ(o.Predsl, s.predsl);
  EXPECT_EQ(o.LegRad, s.legRad);
  EXPECT_EQ(o.LegSlo, s.legSlo);
  EXPECT_FLOAT_EQ(o.SirOdd, float(s.sirOdd));
  EXPECT_EQ(o.ColumnCount, l.columnCount);
  EXPECT_EQ(o.FileIdent, s.ident);
  ASSERT_EQ(o.Hlava.Lin, s.radku + 1);
  ASSERT_EQ(o.Hlava.Col, l.columnCount);
  ASSERT_EQ(o.LBlok.Lin, s.radku + 1);
  ASSERT_EQ(o.HBlok.Lin, s.legRad);
  for (int r = 0; r <= s.radku; ++r)
    for (int c = 0; c < l.columnCount; ++c) EXPECT_EQ(int(o.Hlava.CellField(r, c)), l.hlava[size_t(r)][size_t(c)]);
  for (int r = 0; r <= s.radku; ++r) EXPECT_EQ(int(o.LBlok.CellField(r, 0)), l.lblok[size_t(r)][0]);
  for (int c = 0; c < l.columnCount; ++c) EXPECT_EQ(int(o.HBlok.CellField(0, c)), l.hblok[0][size_t(c)]);
  ASSERT_EQ(o.Fields->FieldCount(), l.fieldCount);
  for (int f = 1; f <= l.fieldCount; ++f) {
    auto t = l.texts.find(f);
    EXPECT_STREQ(o.Fields->GetText(f), t == l.texts.end() ? "" : t->second.c_str()) << f;
    auto v = l.vysv.find(f);
    EXPECT_STREQ(o.Fields->GetVysv(f), v == l.vysv.end() ? "" : v->second.c_str()) << f;
    auto ch = l.charJmeno.find(f);
    const TCharPole* cp = o.Fields->GetCharP(f);
    EXPECT_EQ(cp ? cp->Jmeno : "", ch == l.charJmeno.end() ? "" : ch->second) << f;
  }
  EXPECT_EQ(o.ColumnChars.size(), size_t(s.slpcu + 1));
  EXPECT_EQ(o.TotalRow, s.totalRow ? 1 : 0);
  if (!s.poznamka.empty()) {
    ASSERT_EQ(o.Explanations.size(), 1u);
    EXPECT_EQ(o.Explanations[0].Ident, "STD");
    EXPECT_EQ(o.Explanations[0].Text, Utf8ToCp1250(s.poznamka));
  }
}

TEST_F(Sections, ATestKitSectionReadsIntoItsModelFromAFolderAndFromAZip) {
  ts::Shape s = RichShape();
  ts::Layout l;
  std::string text = ts::SectionText(s, &l);
  testkit::WriteWholeFile(dir / "odd/A050.o01", text);
  auto o = Read(Block("A050", 1));
  ExpectModel(*o, s, l);
  EXPECT_EQ(o->Checks.versions.size(), 1u);
  EXPECT_EQ(o->FilePath, dir / "odd/A050.o01");
  EXPECT_TRUE(ui.shown().empty());

  // The same from a form archive, with a member name in another case and '\'.
  dt::WriteZip(dir / "f.zip", {{"ODD\\a050.O01", text}});
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "f.zip"), 0);
  zip.SetBaseFolder(dir.path());
  SetCurrentArchive(&zip);
  unlink((dir / "odd/A050.o01").c_str());
  auto z = Read(Block("A050", 1));
  ExpectModel(*z, s, l);
  SetCurrentArchive(nullptr);
}

TEST_F(Sections, VersionZeroTakesTheNewestAndIsWrittenAsTheVersionRead) {
  ts::Shape s;
  s.ident = "B1";
  for (const char* ext : {"o01", "o03", "o02", "o03x"}) {
    s.nazev = std::string("verze ") + ext;
    testkit::WriteWholeFile(dir / (std::string("odd/B1.") + ext), ts::SectionText(s));
  }
  std::string block = Block("B1", 0);
  auto o = Read(block);
  EXPECT_EQ(o->VerOdd, 3);
  EXPECT_EQ(o->Nazev, "verze o03");
  TBufFil out;
  out.OpenGrowing();
  int err = 0;
  ASSERT_EQ(o->WriteBlock(out, err, false), 0);
  std::string written(out.MemoryText());
  EXPECT_NE(written.find("  VerOdd=3\r\n  Ident=\"B1\"\r\n"), std::string::npos) << written;
  // Read again: the same section and the same block.
  auto again = Read(written);
  EXPECT_EQ(again->VerOdd, 3);
  TBufFil out2;
  out2.OpenGrowing();
  err = 0;
  again->WriteBlock(out2, err, false);
  EXPECT_EQ(std::string(out2.MemoryText()), written);

  // The same scan in an open archive.
  dt::WriteZip(dir / "f.zip", {{"odd/C1.o02", ts::SectionText(s)}, {"odd/C1.o05", ts::SectionText(s)}});
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "f.zip"), 0);
  zip.SetBaseFolder(dir.path());
  SetCurrentArchive(&zip);
  EXPECT_EQ(Read(Block("C1", 0))->VerOdd, 5);
  SetCurrentArchive(nullptr);

  int r = 0;
  Read(Block("NIC", 0), &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Oddíl NIC nenalezen !"));
}

TEST_F(Sections, ObjectBlockKeysCutsAndWriteBack) {
  ts::Shape s;
  s.ident = "D1";
  ts::Mutation m;
  m.ident = "X";
  m.radky = "1,2";
  s.mutations.push_back(m);
  WriteSection(s);
  dt::Common c;
  c.w = 170, c.h = 40;
  ts::OddilKeys k;
  k.ident = "D1";
  k.verOdd = 1;
  k.listu = 2;
  k.mutOdd = "X";
  k.potlNadpis = 1;
  k.extPar = true;
  k.vert = {{true, 1}, {false, 1}};
  k.horz = {{false, 1}};
  std::string block = ts::OddilBlock(c, k);
  auto o = Read(block);
  EXPECT_EQ(o->Listu, 2);
  EXPECT_EQ(o->MutIndex, 1);
  EXPECT_EQ(o->Describe(100), Cz("KLAS.ODDÍL D1X"));
  ASSERT_EQ(o->VertCuts.size(), 2u);
  EXPECT_EQ(o->VertCuts[0].ZachLeg, 1);
  EXPECT_EQ(o->HorzCuts[0].Pocet, 1);
  TBufFil out;
  out.OpenGrowing();
  int err = 0;
  ASSERT_EQ(o->WriteBlock(out, err, false), 0);
  EXPECT_EQ(std::string(out.MemoryText()), block);

  // MutOdd before Ident: no mutation is loaded yet.
  std::string early = block;
  early.insert(early.find("  VerOdd"), "  MutOdd=\"X\"\r\n");
  int r = 0;
  ui.Clear();
  Read(early, &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Neexistující mutace X !")});

  // Unknown key, negative cut count, path in the ident.
  Read(Block("D1", 1, "  Bla=1\r\n"), &r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Neočekávaná proměnná 'Bla' !"));
  Read(Block("D1", 1, "  ExtParVertRezB=-1\r\n"), &r);
  EXPECT_NE(r, 0);
  Read(Block("../D1", 1), &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Nepřípustné jméno oddílu '../D1' !"));
}

// A block naming a second definition after its mutation: the mutation is
// chosen by its name in the definition the block ends with, or the block is
// refused where that definition has none of the name.
TEST_F(Sections, ASecondIdentChoosesTheNamedMutationInItsOwnDefinition) {
  auto write = [&](const std::string& ident, std::vector<std::string> names) {
    ts::Shape s;
    s.ident = ident;
    for (const std::string& n : names) {
      ts::Mutation m;
      m.ident = n;
      m.radky = "1";
      s.mutations.push_back(m);
    }
    WriteSection(s);
  };
  write("A1", {"W", "X"});
  write("B1", {"X", "Y"});
  write("C1", {"Y", "Z"});
  const std::string twice = "  MutOdd=\"X\"\r\n  Ident=\"B1\"\r\n";
  auto o = Read(Block("A1", 1, twice));
  EXPECT_EQ(o->MutIndex, 1);
  EXPECT_EQ(o->Describe(100), Cz("KLAS.ODDÍL B1X"));
  int r = 0;
  ui.Clear();
  Read(Block("A1", 1, "  MutOdd=\"X\"\r\n  Ident=\"C1\"\r\n"), &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Neexistující mutace X !")});
  // A definition given in the block itself likewise.
  ts::Shape b;
  b.ident = "B1";
  for (const char* n : {"X", "Y"}) {
    ts::Mutation m;
    m.ident = n;
    m.radky = "1";
    b.mutations.push_back(m);
  }
  auto inl = Read(Block("A1", 1, "  MutOdd=\"X\"\r\n  Value=\r\n" + ts::SectionText(b) + ")\r\n"));
  EXPECT_EQ(inl->MutIndex, 1);
  EXPECT_EQ(inl->Describe(100), Cz("KLAS.ODDÍL B1X"));
}

TEST_F(Sections, TheNoteNumberListAppliesWhereverItStandsInTheBlock) {
  ts::Shape s;
  s.ident = "R1";
  s.rowNotes = {"Prvni", "Druha"};
  WriteSection(s);
  dt::Common c;
  c.w = 170, c.h = 40;
  ts::OddilKeys k;
  k.ident = "R1";
  k.verOdd = 1;
  k.renum = "2,0/0,7/1";
  std::string block = ts::OddilBlock(c, k);
  // Before the section's identifier as well as after it.
  std::string early = block;
  early.erase(early.find("  Renum=2,0/0,7/1\r\n"), std::strlen("  Renum=2,0/0,7/1\r\n"));
  early.insert(early.find("  VerOdd"), "  Renum=2,0/0,7/1\r\n");
  for (const std::string& b : {block, early}) {
    auto o = Read(b);
    ASSERT_EQ(o->Fields->NoteCount(), 2);
    EXPECT_EQ(o->Fields->notes[1].FixedNumber, 7u);
    EXPECT_EQ(o->Fields->notes[1].Hidden, 1);
    TBufFil out;
    out.OpenGrowing();
    int err = 0;
    ASSERT_EQ(o->WriteBlock(out, err, false), 0);
    EXPECT_EQ(std::string(out.MemoryText()), block);
  }
}

TEST_F(Sections, AnInlineSectionStopsAtTheEnclosingParenthesisAndCannotBeWritten) {
  ts::Shape s;
  s.ident = "E1";
  dt::Common c;
  c.w = 170, c.h = 40;
  ts::OddilKeys k;
  k.inlineValue = ts::SectionText(s);
  std::string block = ts::OddilBlock(c, k) + "TEXT(";
  TBufFil f;
  f.OpenMemory(block);
  std::string kw;
  f.GetName(kw, 80);
  f.Expect("(");
  TVykOddil o;
  o.Painter = &painter;
  int err = 0;
  ASSERT_EQ(o.ReadBlock(f, err), 0) << LibError();
  EXPECT_TRUE(o.InlineValue);
  EXPECT_EQ(o.Radku, 2);
  std::string rest;
  f.SkipBlanks();
  f.GetName(rest, 80);
  EXPECT_EQ(rest, "TEXT");
  TBufFil out;
  out.OpenGrowing();
  err = 0;
  EXPECT_NE(o.WriteBlock(out, err, false), 0);
}

TEST_F(Sections, DamagedSectionTextsFailWithOneBox) {
  ts::Shape s;
  s.ident = "F1";
  std::string good = ts::SectionText(s);
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct Case {
    std::string text, message;
    int zlom = 0;  // placed broken into two columns
  } cases[] = {
      {replace("VERZE(1)", "VERZE(2)"), Cz("Neodpovídá verze !")},
      {replace("VERZE(1)", "NECO(1)"), ""},
      {replace("  Radku=2", "  Radku=-2"), Cz("Oddíl F1: nepřípustná hodnota Radku (-2) !")},
      {replace("  LegSlo=40", "  LegSlo=140"), Cz("Oddíl F1: nepřípustná hodnota LegSlo (140) !")},
      {replace("  Slpcu=2", "  Slpcu=2000000000"), ""},
      {replace("HLAVA(\r\n  1,", "HLAVA(\r\n  -1,"), Cz("Záporné číslo pole -1 v bloku HLAVA !")},
      {replace("LBlokVerD=1", "LBlokVerD=-1"), ""},
      {replace("HBlokHorD=1", "HBlokHorD=2"), ""},
      {replace("POLE(\r\n", "POLE(\r\n  0=\"x\"\r\n"), ""},
      {replace("PARAM(", "DATACHAR(5)\r\nPARAM("), ""},
      {replace("PARAM(", "DATACHAR(1\r\n   CharP=\r\n     *\r\n)\r\nPARAM("),
       Cz("Oddíl F1: DATACHAR před rozměry oddílu !")},
      {replace("PARAM(", "PARAM(\r\n  Slpcu=1\r\n)\r\nDATACHAR(2\r\n   CharP=\r\n     *\r\n   CharP=\r\n     *\r\n)\r\nPARAM("),
       Cz("blok PARAM je zadán vícekrát !")},
      {good + "POZNAMKA1(\r\n  VysvLokC=-3\r\n)\r\n", ""},
      {good + "DATACHAR(2\r\n   CharP=\r\n     *\r\n)\r\n", ""},
      {good + "MUTACE(\r\n  Pocet=-1\r\n  *\r\n)\r\n", ""},
      {good + "MUTACE(\r\n  Pocet=1\r\n  *\r\n  VytkC=0\r\n  VytkB=1,2,3\r\n  *\r\n)\r\n", ""},
      {replace("VARIA(\r\n", "VARIA(\r\n  HlavaObla=0,9,0,1,1,25,0,1,1,1,1\r\n  *\r\n"), ""},
      {good.substr(0, good.size() / 2), ""},
      {good.substr(0, good.find("POLE(") + 12), ""},
      // Positions and sizes no page can hold are refused as the counts are.
      {replace(",18.0000\r\n)", ",4294967296.0000\r\n)"), Cz("Oddíl F1: nepřípustná hodnota LBlokHorD (4294967296) !"), 1},
      {replace("LBlokVerD=1,1.0000", "LBlokVerD=1,-200000.0000"), Cz("Oddíl F1: nepřípustná hodnota LBlokVerD (-200000) !")},
      {replace("  VysRad=6.0000", "  VysRad=6.0000\r\n  VyskaZobr=1000000000.0000"), Cz("Oddíl F1: nepřípustná hodnota VyskaZobr (1000000000) !")},
      {replace("RelS=", "RelS=100000.0000,"), Cz("Oddíl F1: nepřípustná hodnota RelS (100000) !")},
      {replace("  VysRad=6.0000", "  VysRad=6.0000\r\n  VysTxtVlo=-100000.0000"), Cz("Oddíl F1: nepřípustná hodnota VysTxtVlo (-100000) !")},
      {replace("  VysRad=6.0000", "  VysRad=6.0000\r\n  MaxSirPodbChl=123456.0000"), Cz("Oddíl F1: nepřípustná hodnota MaxSirPodbChl (123456) !")},
      {replace("  VysRad=6.0000", "  VysRad=6.0000\r\n  MaxVysPodbChl=123456.0000"), Cz("Oddíl F1: nepřípustná hodnota MaxVysPodbChl (123456) !")},
  };
  for (const auto& c : cases) {
    testkit::WriteWholeFile(dir / "odd/F1.o01", c.text);
    ui.Clear();
    ClearLibError();
    int r = 0;
    ts::OddilKeys keys;
    keys.zlom = c.zlom;
    auto o = Read(SectionBlock(20, 30, 170, 40, "F1", 1, "", keys), &r);
    EXPECT_NE(r, 0) << c.text;
    // One box (the read's own, or the caller's text left in LibError).
    size_t boxes = ui.shown().size() + (LibError().empty() ? 0 : 1);
    EXPECT_EQ(boxes, 1u) << c.text << "\n" << LibError();
    if (!c.message.empty()) {
      std::string shown = ui.shown().empty() ? LibError() : ui.shown()[0].text;
      EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
  }
  // A section of no rows and no columns hands its grid blocks to no table:
  // their numbers are passed over, and the blocks after them still read.
  ts::Shape empty;
  empty.ident = "F1";
  empty.radku = empty.slpcu = empty.predsl = 0;
  for (const auto& [tail, result] : std::vector<std::pair<std::string, int>>{
           {"HLAVA(0)\r\n", 0},
           {"HLAVA(\r\n  0,1\r\n  -2\r\n)\r\nPOZNAMKA1(\r\n  VysvLokC=-3\r\n)\r\n", 1},
           {"LBLOK(0 x)\r\n", 1},
           {"HBLOK(\r\n  0,", 1}}) {
    testkit::WriteWholeFile(dir / "odd/F1.o01", ts::SectionText(empty) + tail);
    ui.Clear();
    ClearLibError();
    int r = 0;
    Read(Block("F1", 1), &r);
    EXPECT_EQ(r != 0, result != 0) << tail << ": " << LibError();
  }
  // Grid cells beyond POLE grow the field table.
  testkit::WriteWholeFile(dir / "odd/F1.o01", replace("HLAVA(\r\n  1,", "HLAVA(\r\n  77,"));
  auto o = Read(Block("F1", 1));
  EXPECT_EQ(o->Fields->FieldCount(), 77);
}

// Blocks may stand in any order: a legend given its columns before PARAM
// has the grid's rows, its columns and their widths, and the legend and the
// body end together. Grid cells before PARAM have no place and are refused.
TEST_F(Sections, ALegendSizedBeforeItsSectionTakesTheGridsRows) {
  ts::Shape s;
  s.ident = "F2";
  s.radku = 3;
  s.leftWidths = {0.25, 0.75};
  s.rowTexts = {"Muži", "Ženy", "Celkem"};
  ts::Layout l;
  const std::string good = ts::SectionText(s, &l);
  const size_t verAt = good.find("\r\n  LBlokVerD=");
  const std::string verD = good.substr(verAt + 2, good.find("\r\n", verAt + 2) - verAt - 2);
  const size_t horAt = good.find("\r\n  LBlokHorD=");
  const std::string horD = good.substr(horAt + 2, good.find("\r\n", horAt + 2) - horAt - 2);
  auto without = [](std::string t, const std::string& line) {
    t.erase(t.find("\r\n" + line), line.size() + 2);
    return t;
  };
  auto before = [](std::string t, const std::string& block, const std::string& text) {
    t.insert(t.find(block + "("), text);
    return t;
  };
  auto moved = [&](const std::string& grid) {
    std::string t = good;
    const size_t at = t.find(grid + "(");
    const std::string text = t.substr(at, t.find(")\r\n", at) + 3 - at);
    t.erase(at, text.size());
    return before(t, "PARAM", text);
  };
  const std::string legendFirst = "VARIA(\r\n  " + verD + "\r\n)\r\n";
  struct Case {
    std::string what, text, refusal;
  } cases[] = {
      {"legend columns first", before(without(without(good, verD), horD), "PARAM", legendFirst), ""},
      {"legend columns first, rows after PARAM", before(without(good, verD), "PARAM", legendFirst), ""},
      {"LBLOK first", moved("LBLOK"), Cz("Blok LBLOK předchází rozměry tabulky !")},
      {"HLAVA first", moved("HLAVA"), Cz("Blok HLAVA předchází rozměry tabulky !")},
  };
  for (const Case& c : cases) {
    testkit::WriteWholeFile(dir / "odd/F2.o01", c.text);
    ui.Clear();
    ClearLibError();
    int r = 0;
    auto o = Read(Block("F2", 1), &r);
    std::string shown = LibError();
    for (const std::string& t : ui.Texts()) shown += "\n" + t;
    if (!c.refusal.empty()) {
      EXPECT_NE(r, 0) << c.what;
      EXPECT_NE(shown.find(c.refusal), std::string::npos) << c.what << ": " << shown;
      continue;
    }
    ASSERT_EQ(r, 0) << c.what << ": " << shown;
    EXPECT_EQ(shown, "") << c.what;
    ExpectModel(*o, s, l);
    ASSERT_EQ(o->LBlok.Col, 2) << c.what;
    EXPECT_FLOAT_EQ(o->LBlok.RelS[0], 0.25f) << c.what;
    EXPECT_FLOAT_EQ(o->LBlok.RelS[1], 0.75f) << c.what;
    ASSERT_EQ(o->LBlok.HorD.size(), o->Hlava.HorD.size()) << c.what;
    EXPECT_FLOAT_EQ(o->LBlok.HorD.back(), o->Hlava.HorD.back()) << c.what;
  }
}

int ReadText(TVykOddil& o, const std::string& text) {
  TBufFil f;
  f.OpenMemory(text);
  const int r = o.ReadFile(f);
  f.Close();
  return r;
}

// A Styl key puts its style into the painter's table and names it the
// section's style; a section read without a painter has no table to take
// it, and its read fails with one box naming the key.
TEST_F(Sections, AStylKeyNeedsAPainterToTakeItsStyle) {
  ts::Shape s;
  s.ident = "P1";
  std::string text = ts::SectionText(s);
  text.insert(text.find('\n', text.find("PARAM(")) + 1, "  Styl=NAME=\"MUJ\" FONT=\"Arial\",10 TEXT= *\r\n");
  {
    TVykOddil o;
    o.Painter = &painter;
    EXPECT_EQ(ReadText(o, text), 0) << (ui.shown().empty() ? LibError() : ui.shown()[0].text);
    EXPECT_EQ(o.HlStyl, "MUJ");
    EXPECT_GE(painter.FindStyle("MUJ"), 0);
    EXPECT_TRUE(ui.shown().empty());
  }
  ui.Clear();
  ClearLibError();
  TVykOddil bare;
  EXPECT_NE(ReadText(bare, text), 0) << "HlStyl=" << bare.HlStyl;
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find("Styl"), std::string::npos) << ui.shown()[0].text;
  EXPECT_EQ(WithoutMarks(LibError()), "");
}

// A section's style list renamed against the form's styles renames a style
// that clashes with a name given just before it too (STANDARD_01 after
// STANDARD became STANDARD_01): the section's own names follow the rename
// of their own name alone, not the chain of renames.
TEST_F(Sections, AStyleNameFollowsItsOwnRenameOnly) {
  ts::Shape s;
  s.ident = "P2";
  s.hlStyl = "STANDARD";
  dt::Style own{"STANDARD", "Arial"};
  own.size = 12;
  dt::Style next{"STANDARD_01", "Arial"};
  next.size = 14;
  s.styles = {own, next};
  TVykOddil o;
  o.Painter = &painter;
  ASSERT_EQ(ReadText(o, ts::SectionText(s)), 0) << (ui.shown().empty() ? LibError() : ui.shown()[0].text);
  EXPECT_EQ(o.HlStyl, "STANDARD_01");
  const int32_t at = painter.FindStyle(o.HlStyl);
  ASSERT_GE(at, 0);
  EXPECT_EQ(painter.styles[size_t(at)].size, 12);
}

// VysvLokB reads as many entries as the last VysvLokC of the file announced:
// without a count it reads none, so an entry given there is no key of the
// block and fails the read rather than overwrite the explanations read
// before.
TEST_F(Sections, LocalExplanationsReadAsManyEntriesAsTheirBlockAnnounced) {
  ts::Shape s;
  s.ident = "P2";
  s.poznamka = "Standardni.";
  auto entry = [](const std::string& ident, const std::string& text) {
    return "    Ident=\"" + ident + "\"\r\n    Text=" + dt::BlockText(text) + "    *\r\n";
  };
  auto block = [](const std::string& count, const std::string& entries) {
    return "POZNAMKA1(\r\n" + (count.empty() ? "" : "  VysvLokC=" + count + "\r\n") + "  VysvLokB=\r\n" + entries +
           ")\r\n";
  };
  using Entries = std::vector<TSectionExplanation>;
  struct Case {
    const char* name;
    std::string tail;
    bool reads;
    Entries after;
  } cases[] = {
      {"one announced", block("1", entry("L1", "Lokalni.")), true, {{"L1", "Lokalni."}}},
      {"two announced", block("2", entry("L1", "a") + entry("L2", "b")), true, {{"L1", "a"}, {"L2", "b"}}},
      {"none announced", block("", entry("L1", "Lokalni.")), false, {}},
      {"announced in an earlier block", block("1", entry("L1", "a")) + block("", entry("L2", "b")), true,
       {{"L2", "b"}}},
      {"one more than announced", block("1", entry("L1", "a") + entry("L2", "b")), false, {}},
  };
  for (const Case& c : cases) {
    ui.Clear();
    ClearLibError();
    TVykOddil o;
    o.Painter = &painter;
    const int r = ReadText(o, ts::SectionText(s) + c.tail);
    EXPECT_EQ(r == 0, c.reads) << c.name;
    if (c.reads) {
      EXPECT_EQ(o.Explanations, c.after) << c.name;
      EXPECT_TRUE(ui.shown().empty()) << c.name;
    } else {
      ASSERT_EQ(ui.shown().size(), 1u) << c.name;
      EXPECT_NE(ui.shown()[0].text.find(Cz("Chybná proměnná Ident !")), std::string::npos) << ui.shown()[0].text;
    }
  }
}

// The rows of a placed section are work its read is charged for (each row's
// explanations are gathered): a bound of fewer steps than its rows refuses
// the read with the bound's reason, a larger one reads it.
TEST_F(Sections, APlacedSectionsRowsAreChargedToTheReadsWork) {
  ts::Shape s;
  s.ident = "R1";
  s.radku = 300;
  s.vysRad = 0.5;
  WriteSection(s);
  for (const auto& [steps, reads] : {std::pair{int64_t(250), false}, std::pair{int64_t(100000), true}}) {
    ui.Clear();
    ClearLibError();
    StepBudgetScope bound("", 0, steps);
    int r = 0;
    auto o = Read(Block("R1", 1), &r);
    EXPECT_EQ(r == 0, reads) << steps;
    if (reads) {
      EXPECT_TRUE(ui.shown().empty()) << steps;
      continue;
    }
    // One box (the read's own, or the caller's text left in LibError).
    ASSERT_EQ(ui.shown().size() + (LibError().empty() ? 0 : 1), 1u) << steps;
    const std::string shown = ui.shown().empty() ? LibError() : ui.shown()[0].text;
    EXPECT_NE(shown.find(Cz("příliš mnoho práce")), std::string::npos) << shown;
  }
}

TEST_F(Sections, EveryCutOfASectionTextReadsOrFailsWithAtMostOneBox) {
  ts::Shape s = RichShape();
  s.ident = "T1";
  s.rowNotes = {"Pozn", "", ""};
  s.poznamka1 = {{"STD", "Jedna"}, {"B", "Dva"}};
  ts::Mutation m;
  m.ident = "X";
  m.radky = "*";
  m.slpce = "1";
  m.vysvLok = "Mutace";
  s.mutations = {m};
  std::string text = ts::SectionText(s);
  for (size_t cut = 0; cut <= text.size(); cut += 3) {
    testkit::WriteWholeFile(dir / "odd/T1.o01", text.substr(0, cut));
    ui.Clear();
    ClearLibError();
    int r = 0;
    auto o = Read(Block("T1", 1, "  MutOdd=\"X\"\r\n"), &r);
    size_t boxes = ui.shown().size() + (LibError().empty() ? 0 : 1);
    EXPECT_LE(boxes, 1u) << cut << " " << (ui.shown().empty() ? "" : ui.shown()[0].text) << " | " << LibError();
  }
}

TEST_F(Sections, CharacteristicConflictsShowTwoTextsAndFailTheRead) {
  ts::Shape s;
  s.ident = "G1";
  s.radku = 2;
  s.slpcu = 1;
  s.cellChars.resize(2);
  s.cellChars[0].jmeno = "A";
  s.cellChars[0].plSlp = 1;
  s.cellChars[0].plOdd = 1;
  s.cellChars[1].jmeno = "B";
  s.cellChars[1].plSlp = 1;
  s.cellChars[1].plOdd = 1;
  WriteSection(s);
  int r = 0;
  auto o = Read(Block("G1", 1), &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                            Cz("{G1: Oddíl obsahuje více než jednu celooddílovou charakteristiku pole !}"),
                            Cz("{G1: Sloupec 1 oddílu obsahuje více než jednu globální charakteristiku pole !}")}));

  // Without conflict the characteristics move to the columns.
  s.cellChars[1] = s.cellChars[0];
  WriteSection(s);
  ui.Clear();
  o = Read(Block("G1", 1));
  EXPECT_EQ(o->ColumnChars[0].Jmeno, "A");
  EXPECT_EQ(o->ColumnChars[1].Jmeno, "A");
  EXPECT_EQ(o->Fields->GetCharP(int32_t(o->Hlava.CellField(1, 2))), nullptr);
}

// A section with a DATACHAR block has its columns' characteristics from the
// block: a cell's own characteristic for its column, the block's or
// another, stays the cell's, and the read neither complains nor fails.
TEST_F(Sections, ADataCharBlockKeepsTheCellsOwnCharacteristics) {
  for (const char* own : {"A", "B"}) {
    SCOPED_TRACE(own);
    ts::Shape s;
    s.ident = "G2";
    s.radku = 2;
    s.slpcu = 1;
    s.dataChar = true;
    s.columnChars.resize(2);
    s.columnChars[1].jmeno = "A";
    s.columnChars[1].plSlp = 1;
    s.cellChars.resize(2);
    s.cellChars[0].jmeno = own;
    s.cellChars[0].plSlp = 1;
    WriteSection(s);
    ui.Clear();
    int r = 0;
    auto o = Read(Block("G2", 1), &r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(ui.Texts().empty()) << (ui.Texts().empty() ? "" : Cp1250ToUtf8(ui.Texts()[0]));
    EXPECT_EQ(o->ColumnChars.size(), 2u);
    if (o->ColumnChars.size() == 2) EXPECT_EQ(o->ColumnChars[1].Jmeno, "A");
    const TCharPole* cell = o->Fields->GetCharP(int32_t(o->Hlava.CellField(1, 2)));
    EXPECT_NE(cell, nullptr);
    if (cell) EXPECT_EQ(cell->Jmeno, own);
  }
}

TEST_F(Sections, ThePredecessorQuestionFollowsTheAnswer) {
  fs::Contents predecessor;
  predecessor.ident = "P1";
  predecessor.sirka = 30, predecessor.vyska = 20;
  predecessor.objects = {testkit::deftext::TextAt(0, 0, "pred", 30, 20)};
  testkit::WriteWholeFile(dir / "vod/P1.w03", fs::ContentsText(predecessor));
  ts::Shape s;
  s.ident = "H1";
  s.predrIdent = "P1";
  s.predrVerze = 1;
  s.predrVyska = 20;
  WriteSection(s);
  ui.Queue(ui::Button::Yes);
  auto o = Read(Block("H1", 1));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].caption, Cz("Je zde problém :"));
  EXPECT_EQ(ui.shown()[0].text, Cz("Volný oddíl P1.w01 neexistuje, ale existuje P1.w03 . Nahradit?"));
  EXPECT_EQ(o->PredrVerze, 3);
  ASSERT_TRUE(o->Predecessor);
  EXPECT_FLOAT_EQ(o->PredrVyska, 20);

  ui.Clear();
  ui.Queue(ui::Button::No);
  int r = 0;
  Read(Block("H1", 1), &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(ui.shown().size(), 1u);

  // Version 0 cannot make an extension: the box shows an empty one.
  s.predrVerze = 0;
  WriteSection(s);
  ui.Clear();
  Read(Block("H1", 1), &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Volný oddíl P1. neexistuje !")});
  // A path is no free-section name.
  s.predrIdent = "../P1";
  WriteSection(s);
  ui.Clear();
  Read(Block("H1", 1), &r);
  EXPECT_NE(r, 0);
}

TEST(FieldTable, PoleBlockFormsAndRoundTrip) {
  std::string text =
      "  Pozn=\r\n    Text=\"Pozn A\"\r\n    Text=\"Pozn B\",7\r\n    *\r\n"
      "  BolSkuB=1\r\n    Nazev=\"BS\"\r\n    Rezim=2\r\n    *\r\n  *\r\n"
      "  1=\"t1\",\"vlastní\",\"zvl\"\r\n"
      "  2=/Link=5/\"t2\",,\"jen zvl\"\r\n"
      "  4=\r\n   Styl=\"S\"\r\n   Text=\"a\\w03M2\\w04b\"\r\n   Poz1=1,2\r\n   Vysv=\"v\"\r\n"
      "   Deleni=5,10,\"\"\r\n   Podb=1\r\n   CharP=\r\n     Jmeno=\"r1\"\r\n     *\r\n   LumexI=\r\n     IPO=1\r\n     IKP=2\r\n     Date=\"01/01/1600\"\r\n"
      "     Kody=\"a\",\"b\",\"c\",\"d\"\r\n     *\r\n   *\r\n  *\r\n)";
  text = Cz(text);
  TVykPole p;
  TBufFil f;
  f.OpenMemory(text);
  int err = 0;
  ASSERT_EQ(p.ReadPole(f, err), 0) << LibError();
  EXPECT_EQ(f.Peek(), ')');
  ASSERT_EQ(p.FieldCount(), 4);
  EXPECT_STREQ(p.GetText(1), "t1");
  EXPECT_STREQ(p.GetFieldNote(1, 1), Cz("vlastní").c_str());
  EXPECT_STREQ(p.GetSpec(1), "zvl");
  EXPECT_EQ(p.Field(2).Link, 5);
  EXPECT_STREQ(p.GetFieldNote(2, 1), "");
  EXPECT_STREQ(p.GetSpec(2), "jen zvl");
  EXPECT_TRUE(p.IsFieldEmpty(3));
  std::string v;
  p.GetTextVariant(v, 100, 4, "M2", false);
  EXPECT_EQ(v, "b");
  p.GetTextVariant(v, 100, 4, "M3", true);
  EXPECT_EQ(v, "a");
  p.GetTextVariant(v, 100, 4, "M3", false);
  EXPECT_EQ(v, "");
  EXPECT_EQ(p.notes[1].ListValue, 7);
  ASSERT_TRUE(p.Field(4).Deleni);
  EXPECT_EQ(p.Field(4).Deleni->height, 100);
  EXPECT_EQ(p.GetLumex(4)->Date, 0);
  ASSERT_TRUE(p.GetCharP(4));
  EXPECT_EQ(p.GetCharP(4)->Jmeno, "R1");
  EXPECT_TRUE(p.ContainsWord("jen", false, true) == false);  // special texts are not searched
  EXPECT_TRUE(p.ContainsWord("POZN", true, false));

  // Write, read, write: the same text; and the same tables.
  TBufFil out;
  out.OpenGrowing();
  err = 0;
  ASSERT_EQ(p.WritePole(out, err), 0);
  std::string written(out.MemoryText());
  TVykPole q;
  TBufFil in;
  in.OpenMemory(written);
  err = 0;
  ASSERT_EQ(q.ReadPole(in, err), 0) << LibError() << written;
  ASSERT_EQ(q.FieldCount(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(TVykPole::FieldsEqual(p, i, q, i)) << i;
  TBufFil out2;
  out2.OpenGrowing();
  err = 0;
  q.WritePole(out2, err);
  EXPECT_EQ(std::string(out2.MemoryText()), written);

  // Renum: fixed numbers and hidden marks by note; pairs beyond the notes are read.
  TBufFil rn;
  rn.OpenMemory("3,0/0,5/1,9/9");
  err = 0;
  ASSERT_EQ(q.ReadRenum(rn, err), 0);
  EXPECT_EQ(q.notes[1].FixedNumber, 5u);
  EXPECT_EQ(q.notes[1].Hidden, 1);
  TBufFil ro;
  ro.OpenGrowing();
  err = 0;
  q.WriteRenum(ro, err);
  EXPECT_EQ(std::string(ro.MemoryText()), "3,0/0,5/1,9/9\r\n");

  // Refused: a field number below 1, more than five note slots, a slot naming no note.
  for (const char* bad : {"  0=\"x\"\r\n  *", "  1=\r\n   Poz1=1,1,1,1,1,1\r\n   *\r\n  *",
                          "  1=\r\n   Poz1=3\r\n   *\r\n  *", "  1=\r\n   Nic=1\r\n   *\r\n  *",
                          // A control character could not be written back (a mark without its end).
                          "  1=\"a\x01" "b\"\r\n  *"}) {
    TVykPole b;
    TBufFil bf;
    bf.OpenMemory(bad);
    err = 0;
    // A slot naming no note is found once the whole text is read.
    EXPECT_TRUE(b.ReadPole(bf, err) != 0 || b.CheckNoteSlots(bf) != 0) << bad;
    ClearLibError();
  }
}

// A field that stands twice in a block has the notes of its second reading:
// a shorter list leaves no slot of the first behind.
TEST(FieldTable, AFieldReadAgainHasTheNotesOfItsSecondReading) {
  TVykPole p;
  TBufFil f;
  f.OpenMemory("  Pozn=\r\n    Text=\"A\"\r\n    Text=\"B\"\r\n    Text=\"C\"\r\n    *\r\n  BolSkuB=0\r\n  *\r\n"
               "  1=\r\n   Poz1=1,2,3\r\n   *\r\n  1=\r\n   Poz1=3\r\n   *\r\n  *\r\n");
  int err = 0;
  ASSERT_EQ(p.ReadPole(f, err), 0) << LibError();
  ASSERT_EQ(p.FieldCount(), 1);
  EXPECT_STREQ(p.GetFieldNote(1, 1), "C");
  EXPECT_STREQ(p.GetFieldNote(1, 2), "");
  EXPECT_STREQ(p.GetFieldNote(1, 3), "");
}

// A field's seldom texts (format, templates, list name) belong to each copy
// of a table: changing them in one leaves the other as it was.
TEST(FieldTable, ACopysSeldomTextsChangeApartFromTheOriginal) {
  TVykPole a;
  TBufFil f;
  f.OpenMemory("  1=\r\n   Format=\"F\"\r\n   BolSku=\"B\"\r\n   *\r\n  2=\"t\"\r\n  *\r\n)");
  int err = 0;
  ASSERT_EQ(a.ReadPole(f, err), 0) << LibError();
  EXPECT_EQ(a.Field(1).Format(), "F");
  EXPECT_EQ(a.Field(2).Extra(), nullptr);
  TVykPole b = a;
  b.Field(1).MakeExtra().Format = "G";
  b.Field(2).MakeExtra().VipTep = "V";
  EXPECT_EQ(a.Field(1).Format(), "F");
  EXPECT_EQ(a.Field(1).BolSku(), "B");
  EXPECT_EQ(a.Field(2).VipTep(), "");
  EXPECT_EQ(b.Field(1).Format(), "G");
  EXPECT_EQ(b.Field(1).BolSku(), "B");
  EXPECT_EQ(b.Field(2).VipTep(), "V");
}

// The compact form's quoted texts (1="…") know two escapes, \n for CR LF
// and \\ for one backslash; every other backslash is the text's own, as
// older files hold paths there.
// The keyed form's long texts (Text="…") take all their escapes (marks,
// tabs, variant markers, the doubled backslash). Lumex dates take two-digit
// years by the epoch 1950.
TEST(FieldTable, CompactFormTextsTakeOnlyTheLineEndAndBackslashEscapes) {
  const std::string none = "-";  // the keyed form is not read
  struct Case {
    const char* inFile;
    std::string compact, keyed;
  } cases[] = {
      {R"(C:\Users\bin\x)", R"(C:\Users\bin\x)", none},
      {R"(a\nb\tc)", "a\r\nb\\tc", "a\r\nb\tc"},
      // A doubled backslash is one: older files wrote the painter's mark
      // (run past the cell) as four.
      {R"(\\\\Dlouhy text)", R"(\\Dlouhy text)", R"(\\Dlouhy text)"},
      {R"(\\Dlouhy text)", R"(\Dlouhy text)", R"(\Dlouhy text)"},
      {R"(\\n)", R"(\n)", none},
      {R"(a\w03M2\w04b)", R"(a\w03M2\w04b)", "a\x03M2\x04" "b"},
      {"a\x03M2\x04" "b", "a\x03M2\x04" "b", none},  // the variant markers as they are
      {R"(tu\Bcne\b)", R"(tu\Bcne\b)", "tu\x01\x01" "B\x02" "cne\x01\x01" "b\x02"},
      {R"(konec\)", R"(konec\)", none},
      {R"(""x"")", R"("x")", R"("x")"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> forms = {
        {std::string("  1=\"") + c.inFile + "\",\"" + c.inFile + "\",\"" + c.inFile + "\"\r\n  *\r\n", c.compact}};
    if (c.keyed != none)
      forms.push_back({std::string("  1=\r\n   Text=\"") + c.inFile + "\"\r\n   Pozn=\"" + c.inFile +
                           "\"\r\n   Spec=\"" + c.inFile + "\"\r\n   *\r\n  *\r\n",
                       c.keyed});
    for (const auto& [form, text] : forms) {
      TVykPole p;
      TBufFil f;
      f.OpenMemory(form);
      int err = 0;
      ASSERT_EQ(p.ReadPole(f, err), 0) << form << LibError();
      EXPECT_EQ(std::string(p.GetText(1)), text) << form;
      EXPECT_EQ(std::string(p.GetFieldNote(1, 1)), text) << form;
      EXPECT_EQ(std::string(p.GetSpec(1)), text) << form;
    }
  }
  // A compact string stands on one line and ends with its quote.
  for (const char* broken : {"  1=\"abc\r\n  *\r\n", "  1=\"abc"}) {
    TVykPole p;
    TBufFil f;
    f.OpenMemory(broken);
    int err = 0;
    EXPECT_NE(p.ReadPole(f, err), 0) << broken;
    EXPECT_NE(LibError().find(Cz("Řetězec přesahuje")), std::string::npos) << LibError();
    ClearLibError();
  }
  const struct {
    const char* date;
    int32_t day;
  } dates[] = {{"01/01/1600", 0},
               {"01/01/49", DayNumber(1, 1, 2049)},
               {"31/12/50", DayNumber(31, 12, 1950)},
               {"15/06/2005", DayNumber(15, 6, 2005)},
               {"nic", 0}};
  for (const auto& d : dates) {
    for (const std::string& form : {"  1=\r\n   Lumex=2,\"" + std::string(d.date) + "\"\r\n   *\r\n  *\r\n",
                                    "  1=\r\n   LumexI=\r\n     Date=\"" + std::string(d.date) + "\"\r\n     *\r\n   *\r\n  *\r\n"}) {
      TVykPole p;
      TBufFil f;
      f.OpenMemory(form);
      int err = 0;
      ASSERT_EQ(p.ReadPole(f, err), 0) << form << LibError();
      ASSERT_TRUE(p.GetLumex(1)) << form;
      EXPECT_EQ(p.GetLumex(1)->Date, d.day) << form;
    }
  }
}

// A Lumex date is read by position under "dd/mm/yyyy", as the task
// definition reads its dates: blanks among the digits are ignored, what
// follows the picture plays no part, and a date outside the years 1600 to
// 3999 or one that does not convert reads as 0.
TEST(FieldTable, LumexDatesAreReadByPositionWithinTheYears1600To3999) {
  const struct {
    const char* date;
    int32_t day;
  } dates[] = {{"31/12/3999", DayNumber(31, 12, 3999)},
               {"01/01/4000", 0},
               {"01/01/9999", 0},
               {"31/12/1599", 0},
               {"02/01/1600", DayNumber(2, 1, 1600)},
               {" 1/ 3/2005", DayNumber(1, 3, 2005)},
               {"01/03/2005 ", DayNumber(1, 3, 2005)},
               {"01/03/2005x", DayNumber(1, 3, 2005)},
               {" 1/ 3/ 5", DayNumber(1, 3, 2005)},
               {"1/3/2005", 0},
               {"0a/03/2005", 0},
               {"", 0}};
  for (const auto& d : dates) {
    for (const std::string& form : {"  1=\r\n   Lumex=2,\"" + std::string(d.date) + "\"\r\n   *\r\n  *\r\n",
                                    "  1=\r\n   LumexI=\r\n     IPO=1\r\n     Date=\"" + std::string(d.date) +
                                        "\"\r\n     *\r\n   *\r\n  *\r\n"}) {
      TVykPole p;
      TBufFil f;
      f.OpenMemory(form);
      int err = 0;
      ASSERT_EQ(p.ReadPole(f, err), 0) << form << LibError();
      ASSERT_TRUE(p.GetLumex(1)) << form;
      EXPECT_EQ(p.GetLumex(1)->Date, d.day) << form;
      // The task definition reads the same text to the same day.
      EXPECT_EQ(p.GetLumex(1)->Date, std::max(0, DateFromPictureText(d.date, "dd/mm/yyyy"))) << form;
    }
  }
}

// A field number makes a slot for every number below it: a few bytes that
// name field 999,999 would make 999,999 slots. The slots made while reading
// one text are bounded by its size (with a floor for small texts), shared by
// every block of the text.
TEST(FieldTable, FieldNumbersAreBoundByWhatTheTextHolds) {
  struct Case {
    const char* what;
    std::string text;
    int blocks;     // field blocks read one after another from the text
    int accepted;   // blocks read before the refusal (all: none refused)
  } cases[] = {
      {"far number", "  999999=\"x\"\r\n  *\r\n", 1, 0},
      {"small text, sparse number", "  9000=\"x\"\r\n  *\r\n", 1, 1},
      {"two blocks share the bound", "  9000=\"x\"\r\n  *\r\n  9000=\"x\"\r\n  *\r\n", 2, 1},
  };
  for (const Case& c : cases) {
    TBufFil f;
    f.OpenMemory(c.text);
    ClearLibError();
    int accepted = 0;
    for (int b = 0; b < c.blocks; ++b) {
      TVykPole p;
      int err = 0;
      if (p.ReadPole(f, err) != 0) {
        EXPECT_LT(p.FieldCount(), 10000) << c.what;
        break;
      }
      ++accepted;
    }
    EXPECT_EQ(accepted, c.accepted) << c.what;
    if (accepted < c.blocks) {
      EXPECT_NE(LibError().find(Cz("čísla polí přesahují obsah souboru")), std::string::npos) << c.what << LibError();
    }
  }
  // A grid cell naming a far field likewise; the table keeps the slots of
  // the cells before it, as a grid read cell by cell leaves it.
  TVykPole p;
  TVykTable t;
  t.Pole = &p;
  t.Col = 2, t.Lin = 1;
  ASSERT_EQ(t.MakeArrays(), 0);
  TBufFil f;
  f.OpenMemory("4,999999\r\n");
  ClearLibError();
  EXPECT_NE(t.ReadGrid(f, "HLAVA"), 0);
  EXPECT_EQ(p.FieldCount(), 4);
  EXPECT_NE(LibError().find(Cz("čísla polí přesahují obsah souboru")), std::string::npos) << LibError();
  ClearLibError();
  // A grid read whole grows the table to its highest field, never shrinks it.
  t.Lin = 2;
  ASSERT_EQ(t.MakeArrays(), 0);
  for (const auto& [grid, count] : {std::pair{"2,6\r\n0,5\r\n", 6}, std::pair{"1,2\r\n3,0\r\n", 6}}) {
    TBufFil g;
    g.OpenMemory(grid);
    EXPECT_EQ(t.ReadGrid(g, "HLAVA"), 0) << grid;
    EXPECT_EQ(p.FieldCount(), count) << grid;
  }
}

}  // namespace
}  // namespace qvo::formlib
