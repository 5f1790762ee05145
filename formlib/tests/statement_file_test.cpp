// The statement-definition file read from a folder and from an archive,
// its refusals, and the statement's text variables.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <random>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/oddil.h"
#include "formlib/fonts.h"
#include "formlib/readbudget.h"
#include "formlib/statement.h"
#include "formlib/table.h"
#include "formlib/vodil.h"
#include "formlib/ziparch.h"
#include "formlib/tests/section_fixture.h"
#include "platform/scripted_ui.h"
#include "platform/stepbudget.h"
#include "platform/cp1250.h"
#include "testkit/formshapes.h"
#include "testkit/freesection.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace ts = testkit::section;

dt::Statement ThreePages() {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtRok", dt::Quoted("26")},          {"DtIdent", dt::Quoted("VYK 5-01")},
             {"DtSirka", "210"},                    {"DtVyska", "297"},
             {"DtNazev", dt::Quoted(Cz("Čtvrtletní\\nvýkaz"))}, {"DtSysDate", dt::Quoted("14.12.2026")},
             {"DtDatReg", dt::Quoted("05/03/2005")}, {"DtSilaCaryBool", "35"},
             {"DtMesic", dt::Quoted("12")}};
  s.identStr = "    DtZobraz=1\r\n    DtIdNazev=\"Pruh\"\r\n";
  dt::Style st;
  st.name = "NORMAL";
  st.font = "Arial";
  s.styles = {st};
  dt::StatementPage p1;
  p1.keys = {"Priloha=\"P1\"", "Margs=10,11,12,13", "RStdH=10,20,30", "Listu=3"};
  p1.robla = {{5, 6, 7, 8}, {1, 2, 3, 4}};
  p1.objects = dt::TextAt(50, 20, "b") + dt::TextAt(10, 20, "a") + dt::TextAt(10, 5, "top") + dt::TextAt(10, 20, "a2");
  dt::StatementPage p2;
  p2.keys = {"Reverze=1"};
  p2.objects = dt::TextAt(1, 1, "@1@ / @7@");
  dt::StatementPage p3;
  p3.keys = {"Priloha=\"P3\""};
  s.pages = {p1, p2, p3};
  s.kontr = dt::KontrText(0, {{"", {}}});
  s.hasDuty = true;
  s.duty = {"seznam.txt", {{true, {{"01", "x"}}}}};
  s.printOrder = dt::PrintOrderText("CB", 2, "", {});
  s.popisVety = "popis";
  s.gener = {{"DtHist", "4"}, {"DtEmail", dt::Quoted("a@b.cz")}};
  s.otf = {{"SEKCE", "SOUB", 1, {{"POLE1", 'N', 10, 2, 'F'}, {"POLE2", 'C', 5, 0, 'X'}}}};
  s.codeLists = {{"KOD", "CIS", "cis.txt"}};
  return s;
}

void ExpectThreePages(const TVykaz& v) {
  ASSERT_EQ(v.doc.count, 3);
  const TVykSetPage& p1 = *v.doc.Page(0);
  EXPECT_EQ(p1.Priloha, "P1");
  EXPECT_EQ(v.doc.Page(1)->Priloha, "P1");  // taken over from the page before
  EXPECT_EQ(v.doc.Page(2)->Priloha, "P3");
  EXPECT_FLOAT_EQ(p1.format.Width, 210);
  EXPECT_FLOAT_EQ(p1.format.LeftMrg, 10);
  EXPECT_FLOAT_EQ(p1.format.LoMrg, 13);
  EXPECT_EQ(p1.format.PageNo, 1);
  EXPECT_EQ(p1.RStdH, uint32_t(10 | 20 << 8 | 30 << 16)) << std::hex << p1.RStdH;
  EXPECT_EQ(p1.areas.Count(), 2);
  // Reversed page: 297 wide and 210 high.
  EXPECT_FLOAT_EQ(v.doc.Page(1)->format.Width, 297);
  EXPECT_FLOAT_EQ(v.doc.Page(1)->format.Height, 210);
  EXPECT_EQ(v.doc.Page(2)->format.PageNo, 3);
  std::vector<std::string> order;
  p1.ForEach([&](TVykObjekt* o) { order.push_back(static_cast<TVykText*>(o)->OwnText); });
  EXPECT_EQ(order, (std::vector<std::string>{"top", "a", "a2", "b"}));
  p1.ForEach([&](TVykObjekt* o) { EXPECT_EQ(o->PageFormat, &p1.format); });
  EXPECT_EQ(v.task.DtIdent, "VYK 5-01");
  EXPECT_EQ(v.DtRok, "26");
  EXPECT_EQ(v.DtMesic, "12");
  EXPECT_EQ(v.DtSilaCaryBool, 35);
  EXPECT_EQ(CurrentLineWeight, 35);
  EXPECT_EQ(v.identStr.DtZobraz, 1);
  EXPECT_EQ(v.identStr.DtIdNazev, "Pruh");
  ASSERT_TRUE(v.duty);
  EXPECT_EQ(v.duty->FName, "seznam.txt");
  EXPECT_EQ(v.printOrder.Barva, "CB");
  EXPECT_EQ(v.recordText, "popis");
  EXPECT_EQ(v.DtHist, 4);
  EXPECT_EQ(v.DtEmail, "a@b.cz");
  ASSERT_EQ(v.otfLinks.size(), 1u);
  ASSERT_EQ(v.otfLinks[0].fields.size(), 2u);
  EXPECT_EQ(v.otfLinks[0].fields[1].Typ, 'C');
  EXPECT_EQ(v.otfLinks[0].fields[0].Dec, 2);
  ASSERT_EQ(v.codeLists.size(), 1u);
  EXPECT_EQ(v.codeLists[0].JmSoub, "cis.txt");
  ASSERT_EQ(v.painter->styles.size(), 1u);
  // The variables follow the values read.
  ASSERT_EQ(v.textVariables.size(), 17u);
  EXPECT_EQ(v.painter->ResolveReference("1", 100), "VYK 5-01");
  EXPECT_EQ(v.painter->ResolveReference("2", 100), Cz("Čtvrtletní\r\nvýkaz"));
  EXPECT_EQ(v.painter->ResolveReference("4", 100), "26");
  EXPECT_EQ(v.painter->ResolveReference("7", 100), " 5. 3.2005");
  EXPECT_EQ(v.painter->ResolveReference("8", 100), "14.12.2026");
  EXPECT_EQ(v.painter->ResolveReference("18", 100), "@18@");
}

class StatementFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
    for (const char* d : {"vyk", "vyk/obj", "odd", "odd/obj"}) mkdir((dir / d).c_str(), 0755);
    SetFolders(dir.path());
  }
  void TearDown() override {
    SetCurrentArchive(nullptr);
    SetFontMetricsProvider(nullptr);
    ResetLibraryState();
  }
  // Reads the statement at Path with a painter of its own; Shown gets the
  // texts of the boxes, one a line.
  int ReadShowing(const std::string& path, std::string& shown) {
    ui.Clear();
    TVykKresli painter;
    TVykaz v(&painter, 3);
    v.fileName = path;
    const int r = v.ReadDefinition();
    shown.clear();
    for (const auto& box : ui.shown()) shown += box.text + "\n";
    return r;
  }
  // Reads the statement at Path under Bound with a painter of its own (the
  // standard style in it when Standard); Check looks at a whole read.
  using ReadCheck = std::function<void(TVykKresli&, TVykaz&)>;
  int ReadBounded(const std::string& path, int64_t bound, int64_t* taken, bool standard, const ReadCheck& check) {
    ui.Clear();
    StepBudgetScope work("", 0, bound);
    TVykKresli painter;
    if (standard) AddStandardStyle(painter, 10);
    TVykaz v(&painter, 3);
    v.fileName = path;
    const int r = v.ReadDefinition();
    if (taken) *taken = StepsTaken();
    if (r == 0 && check) check(painter, v);
    return r;
  }
  // Reads whole under the full bound, then under one half Product below what
  // the whole read took: the whole read shows nothing and takes at least
  // Product steps; the other is refused, its first box saying why. False
  // when a step already failed.
  bool ChargedThenRefused(const std::string& path, int64_t product, bool standard = true,
                          const ReadCheck& check = {}) {
    int64_t whole = 0;
    const int r = ReadBounded(path, StepBudgetScope::kSteps, &whole, standard, check);
    EXPECT_EQ(r, 0) << (ui.shown().empty() ? LibError() : ui.shown()[0].text);
    EXPECT_TRUE(ui.shown().empty());
    EXPECT_GE(whole, product);
    if (r != 0) return false;
    EXPECT_NE(ReadBounded(path, whole - product / 2, nullptr, standard, check), 0);
    EXPECT_FALSE(ui.shown().empty());
    if (ui.shown().empty()) return false;
    EXPECT_NE(ui.shown()[0].text.find(Cz("příliš mnoho práce")), std::string::npos) << ui.shown()[0].text;
    return true;
  }
  // Writes the section D3 of four rows and two columns; the keys that place it.
  ts::OddilKeys WriteSectionD3() {
    ts::Shape shape;
    shape.ident = "D3";
    shape.radku = 4;
    shape.slpcu = 2;
    shape.legRad = 0;
    shape.vysRad = 8;
    testkit::WriteWholeFile(dir / "odd/D3.o01", ts::SectionText(shape));
    ts::OddilKeys k;
    k.ident = "D3";
    k.verOdd = 1;
    return k;
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(StatementFile, ThreePagesReadAlikeFromFolderAndArchive) {
  std::string text = dt::StatementText(ThreePages());
  testkit::WriteWholeFile(dir / "vyk/tri.v01", text);
  {
    TVykKresli painter;
    TVykaz v(&painter, 3);
    v.fileName = dir / "vyk/tri.v01";
    ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
    ExpectThreePages(v);
  }
  dt::WriteZip(dir / "forms.zip", {{"vyk/TRI.V01", text}});
  TZipArch arch;
  ASSERT_EQ(arch.OpenArchive(dir / "forms.zip"), 0);
  SetCurrentArchive(&arch);
  TVykKresli painter;
  {
    TVykaz v(&painter, 3);
    v.fileName = "vyk/tri.v01";
    ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
    ExpectThreePages(v);
  }
  // The statement's end takes its variables away from the painter.
  EXPECT_EQ(painter.references, nullptr);
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(StatementFile, EmptyFilesAndScrollMode) {
  testkit::WriteWholeFile(dir / "vyk/e.v01", " \r\n ");
  TVykKresli painter;
  TVykaz v(&painter, 4);
  v.fileName = dir / "vyk/e.v01";
  EXPECT_EQ(v.ReadDefinition(), 0);
  EXPECT_EQ(v.doc.count, 0);
  EXPECT_EQ(v.task.DtTypZ, "0");
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}, {"Svitek", "900"}};
  s.pages = {{}, {}};
  testkit::WriteWholeFile(dir / "vyk/s.v01", dt::StatementText(s));
  TVykaz w(&painter, 3);
  w.fileName = dir / "vyk/s.v01";
  ASSERT_EQ(w.ReadDefinition(), 0);
  EXPECT_FLOAT_EQ(w.doc.Page(0)->format.Width, 297);
  EXPECT_FLOAT_EQ(w.doc.Page(0)->format.Height, 900);
  EXPECT_FLOAT_EQ(w.doc.Page(1)->format.Width, 210);
}

TEST_F(StatementFile, EveryFailureGivesOneBoxAndACode) {
  struct Case {
    std::string text;
    std::string message;  // part of the box text
    int code = 1;
  };
  std::string pages1001;
  for (int i = 0; i < 1001; ++i) pages1001 += "PAGE( * )\r\n";
  std::vector<Case> cases = {
      {"VERZE(2)", "Data byla pořízena vyšší verzí programu !"},
      {"PARAM( DtRok=\"26\" ) OBRAZ( )", "Neznámý blok dat 'OBRAZ' !"},
      {"PARAM( DtRok=\"26\" DtIdent=\"A\" DtNic=1 )", "Neznámá proměnná DtNic= !"},
      {"PARAM( " + std::string(150, 'K') + "=1 )", "Neznámá proměnná " + std::string(150, 'K') + "= !"},
      {"PARAM( DtIdent=\"" + std::string(21, 'A') + "\" )", "příliš dlouhý řetězec"},
      {"GENER( DtHist=1 Jiny=2 )", "Neznámá proměnná Jiny !"},
      {"PAGE( Margs=1,2 3,4 * )", "očekáván řetězec ','"},
      {"PAGE( Obrys=1 * )", "Neznámá proměnná Obrys !"},
      {"PAGE( * OBRAZ( ) )", "chybný typ objektu"},
      {"MULTITEXTY( MultiTextyC=1 Zlom=1 )", "neznámá proměnná 'Zlom'"},
      {"MULTITEXTY( MultiTextyC=-1 )", "chybný parametr"},
      {"QVOCIS( 1 JmPole=\"A\" Druh=1 * )", "neznámá proměnná 'Druh'"},
      {"VAZBAOTF( Spoj=1 )", "Neznámá proměnná Spoj při čtení OTF-vazeb !"},
      {"VAZBAOTF( Vazba=1 Pole=1 Delka=3 * * * )", "Neznámá proměnná Delka při čtení OTF-pole !"},
      // The check reader shows its own box; the statement shows no second one.
      {"KONTR( KonVC=1 * KonC=1 Datum=\"01/01/2005\" * Typ=I * )", "Očekáváno ukončení kontrol !"},
      {"KONTR( Typ=I Barva=1 * * )", "neznámá proměnná Barva"},
      {pages1001, "Výkaz má více než 1000 stránek !"},
      {"PARAM( DtSirka=-210 )", "nepřípustný rozměr stránky DtSirka"},
      {"PARAM( DtVyska=100000 )", "nepřípustný rozměr stránky DtVyska"},
      {"PARAM( Svitek=-5 )", "nepřípustný rozměr stránky Svitek"},
      // Cut inside a block: the objects before the cut are no whole page.
      {"PAGE( * " + dt::TextAt(0, 0, "a") + dt::TextAt(0, 10, "b"), "předčasný konec textu"},
      {"PARAM( DtRok=\"26\" ", "předčasný konec textu"},
  };
  TVykKresli painter;
  for (const Case& c : cases) {
    ui.Clear();
    testkit::WriteWholeFile(dir / "vyk/bad.v01", c.text);
    TVykaz v(&painter, 3);
    v.fileName = dir / "vyk/bad.v01";
    EXPECT_EQ(v.ReadDefinition(), c.code) << c.text.substr(0, 80);
    ASSERT_EQ(ui.shown().size(), 1u) << c.text.substr(0, 80);
    EXPECT_NE(ui.shown()[0].text.find(Cz(c.message)), std::string::npos) << ui.shown()[0].text;
    EXPECT_EQ(WithoutMarks(LibError()), "");
  }
  // Pages read before the failure stay; 1000 pages are allowed.
  ui.Clear();
  pages1001.resize(pages1001.size() - std::string("PAGE( * )\r\n").size());
  testkit::WriteWholeFile(dir / "vyk/bad.v01", pages1001);
  TVykaz full(&painter, 3);
  full.fileName = dir / "vyk/bad.v01";
  EXPECT_EQ(full.ReadDefinition(), 0);
  EXPECT_EQ(full.doc.count, 1000);
  ui.Clear();
  TVykaz none(&painter, 3);
  none.fileName = dir / "vyk/nic.v01";
  EXPECT_EQ(none.ReadDefinition(), 2);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Výkazový soubor ") + none.fileName + Cz(" nenalezen !"));
}

// A few bytes may ask for a grid of millions of cells or a long list: what
// one statement's read makes, with the section files it names, shares one
// bound.
TEST_F(StatementFile, GridsOfOneStatementShareOneCellBound) {
  const std::string head = "PARAM( DtSirka=210 DtVyska=297 DtIdent=\"X\" )\r\nPAGE( *\r\n";
  std::string tables;
  for (int i = 0; i < 17; ++i)
    tables += dt::CommonText("TABLE(", dt::Box(10, 10, 100, 100)) + "  Col=1000\r\n  Lin=1000\r\n  *\r\n)\r\n";
  // Eight million cells in 150 bytes: the main grid and the upper legend.
  testkit::WriteWholeFile(dir / "odd/A001.o01",
                          "PARAM( Ident=\"A001\" Radku=1999 Slpcu=1999 Predsl=0 LegRad=1999 VysRad=1 SirOdd=100 )\r\n");
  // A count allocates its list at once: 5 MB of levels in 20 bytes.
  std::string levels, rulers;
  for (int i = 0; i < 13; ++i)
    levels += dt::CommonText("TABLE(", dt::Box(10, 10, 100, 100)) +
              "  Col=1\r\n  Lin=1\r\n  GenTisk=\r\n  UrovenSesC=10000\r\n  *\r\n  *\r\n)\r\n";
  for (int i = 0; i < 201; ++i) rulers += testkit::table::RulerBlock(dt::Box(10, 10, 100, 11), 1, {}, 10000);
  auto sections = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += SectionBlock(10, 10, 100, 100, "A001");
    return s;
  };
  struct Bound {
    const char* what;
    std::string objects;
    bool refused;
  };
  const Bound cases[] = {
      {"17 tables of a million cells", tables, true},
      {"one large section three times", sections(3), true},
      {"one large section once", sections(1), false},
      {"13 generated print tables of 10,000 levels", levels, true},
      {"201 rulers of 10,000 stops", rulers, true},
  };
  for (const Bound& c : cases) {
    testkit::WriteWholeFile(dir / "vyk/grid.v01", head + c.objects + ")\r\n");
    std::string shown;
    const int r = ReadShowing(dir / "vyk/grid.v01", shown);
    if (!c.refused) {
      EXPECT_EQ(r, 0) << c.what << ": " << shown;
      continue;
    }
    EXPECT_NE(r, 0) << c.what;
    EXPECT_NE(shown.find(Cz("příliš velké")), std::string::npos) << c.what << ": " << shown;
  }
}

// A style a free section's contents define under a name the form has
// already is renamed for the contents' own objects only: the statement's
// objects read after the placement keep the statement's style.
TEST_F(StatementFile, AFreeSectionsStyleRenamesStayInItsContents) {
  namespace fs = testkit::freesec;
  mkdir((dir / "vod").c_str(), 0755);
  dt::Style normal;
  normal.name = "NORMAL";
  normal.font = "Arial";
  normal.size = 10;
  dt::Style large = normal;
  large.size = 14;
  dt::Common styled = dt::Box(1, 1, 30, 8);
  styled.styl = "NORMAL";
  dt::TextKeys keys;
  keys.text = "uvnitr";
  fs::Contents c;
  c.ident = "A1";
  c.sirka = c.vyska = 40;
  c.styles = {large};
  // A table of the contents names the style for its rows and its field.
  testkit::table::Table table;
  table.common = dt::Box(1, 20, 30, 8);
  table.stylPo = "NORMAL";
  testkit::table::Field field;
  field.number = 1;
  field.styl = "NORMAL";
  field.deleni = "5,10,\"\",100,0,\"\",\"NORMAL\"";  // and so does its divided value's mask
  table.fields = {field};
  c.objects = {dt::TextBlock(styled, keys), testkit::table::TableBlock(table)};
  // So do the parts of its v-fields (named before its style list) and a
  // field of its own field table.
  c.stylVPLeg = c.stylVPKod = c.stylVPPol = c.stylVPCis = "NORMAL";
  // So do its title and its notes text, read with its parameters.
  c.nazev = "nazev";
  c.objNazev = styled;
  c.objPozn = styled;
  c.objPozn->y = 30;
  std::string contents = fs::ContentsText(c);
  contents.insert(contents.find("POLEPOZN("), "POLE(\r\n" + testkit::table::PoleText({}, {field}) + ")\r\n\r\n");
  testkit::WriteWholeFile(dir / "vod/a1.w01", contents);
  fs::Instance placing;
  placing.c = dt::Box(10, 10, 40, 40);
  placing.verVod = 1;
  dt::Style middle = normal;
  middle.size = 12;
  struct Case {
    std::vector<dt::Style> statementStyles;
    std::string inside, outside;
  } cases[] = {
      {{normal}, "NORMAL_01", "NORMAL"},
      // The statement renames its own second NORMAL; the contents' rename
      // of theirs is the later one, and wins inside them.
      {{normal, middle}, "NORMAL_02", "NORMAL_01"},
  };
  for (const Case& k : cases) {
    dt::Statement s;
    s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
    s.styles = k.statementStyles;
    dt::StatementPage page;
    dt::Common outside = styled;
    outside.y = 100;
    dt::TextKeys outsideKeys;
    outsideKeys.text = "venku";
    page.objects = fs::VodilBlock(placing) + dt::TextBlock(outside, outsideKeys);
    s.pages = {page};
    testkit::WriteWholeFile(dir / "vyk/styly.v01", dt::StatementText(s));
    TVykKresli painter;
    TVykaz v(&painter, 3);
    v.fileName = dir / "vyk/styly.v01";
    ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
    std::map<std::string, std::string> styleOf;
    v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
      if (o->TypeLetter == 'G') {
        auto* g = static_cast<TVykVodil*>(o);
        for (const std::string* part : {&g->StylVPLeg, &g->StylVPKod, &g->StylVPPol, &g->StylVPCis})
          styleOf["parts"] += *part + " ";
        if (g->FieldTable.FieldCount() >= 1) styleOf["own field"] = g->FieldTable.Field(1).Styl();
        static_cast<TVykVodil*>(o)->InnerPage()->ForEach([&](TVykObjekt* inner) {
          if (auto* t = dynamic_cast<TVykText*>(inner)) styleOf[t->OwnText] = t->Styl;
          if (auto* t = dynamic_cast<TVykTable*>(inner)) {
            styleOf["rows"] = t->StylPo;
            if (t->Pole && t->Pole->FieldCount() >= 1) {
              styleOf["field"] = t->Pole->Field(1).Styl();
              if (t->Pole->Field(1).Deleni) styleOf["mask"] = t->Pole->Field(1).Deleni->maskStyle;
            }
          }
        });
      } else if (auto* t = dynamic_cast<TVykText*>(o)) {
        styleOf[t->OwnText] = t->Styl;
      }
    });
    EXPECT_EQ(styleOf["uvnitr"], k.inside) << k.statementStyles.size();
    EXPECT_EQ(styleOf["nazev"], k.inside) << k.statementStyles.size();
    EXPECT_EQ(styleOf[""], k.inside) << "notes " << k.statementStyles.size();
    EXPECT_EQ(styleOf["rows"], k.inside) << k.statementStyles.size();
    EXPECT_EQ(styleOf["field"], k.inside) << k.statementStyles.size();
    EXPECT_EQ(styleOf["own field"], k.inside) << k.statementStyles.size();
    EXPECT_EQ(styleOf["mask"], k.inside) << k.statementStyles.size();
    EXPECT_EQ(styleOf["parts"], k.inside + " " + k.inside + " " + k.inside + " " + k.inside + " ")
        << k.statementStyles.size();
    EXPECT_EQ(styleOf["venku"], k.outside) << k.statementStyles.size();
  }
}

// The whole read of a form shares one bound: the files it places (each time
// it places them), their objects and their field slots; and files placed
// inside free sections are counted over the whole read, not per placement.
// Some shapes run against a smaller bound set by an outer read.
TEST_F(StatementFile, EverythingAFormPlacesSharesOneBound) {
  namespace shapes = testkit::formshapes;
  const std::string folder = dir.path();
  struct Case {
    const char* what;
    std::function<std::string()> write;
    int64_t bound;        // 0: the read's own
    const char* refusal;  // part of the box, nullptr: accepted
  };
  const Case cases[] = {
      // 999 in each placement: the count of nested files goes on over them.
      {"free section placed 50 times placing another 999 times",
       [&] { return shapes::NestedFreeSections(folder, 50, 999, 10); }, 0, "příliš mnoho vnořených volných oddílů"},
      {"500 nested placements", [&] { return shapes::NestedFreeSections(folder, 2, 250, 3); }, 0, nullptr},
      {"5,000 objects in nested placements", [&] { return shapes::NestedFreeSections(folder, 1, 100, 50); },
       4000000, "příliš velké"},
      {"section file of long texts placed 150 times", [&] { return shapes::RepeatedSection(folder, 150, 4000); },
       2000000, "příliš velké"},
      {"section file of long texts placed 150 times, own bound",
       [&] { return shapes::RepeatedSection(folder, 150, 4000); }, 0, nullptr},
      {"section naming field 9,999 placed 400 times",
       [&] { return shapes::SectionNamingAFarField(folder, 400, 9999); }, 0, "příliš velké"},
      {"four tables naming field 999,999 in 4.2 MB of blanks",
       [&] { return shapes::TablesNamingAFarField(folder, 4200000, 4, 999999); }, 0, "příliš velké"},
      // Lists a few bytes of a count or a repeated key ask for, each charged
      // where it is taken (all well under the bound as file bytes).
      {"BolSkuB=10000 placed 20 times", [&] { return shapes::PlacedSection(folder, 20, {.bolSkuB = 10000}); },
       4000000, "příliš velké"},
      {"10,000 header notes placed 20 times",
       [&] { return shapes::PlacedSection(folder, 20, {.headerNotes = 10000}); }, 4000000, "příliš velké"},
      {"CharP repeated 1,000 times in a field placed 20 times",
       [&] { return shapes::PlacedSection(folder, 20, {.charP = 1000}); }, 2000000, "příliš velké"},
      {"VysvLokC=10000 placed 20 times",
       [&] { return shapes::PlacedSection(folder, 20, {.explanations = 10000}); }, 4000000, "příliš velké"},
      {"100 mutations of VytkC=10000 placed twice",
       [&] { return shapes::PlacedSection(folder, 2, {.mutations = 100, .vytkC = 10000}); }, 4000000,
       "příliš velké"},
      {"MOblaB=10000 placed 20 times", [&] { return shapes::PlacedFreeSection(folder, 20, 10000, 0); }, 4000000,
       "příliš velké"},
      {"free-section VysvLokC=10000 placed 20 times", [&] { return shapes::PlacedFreeSection(folder, 20, 0, 10000); },
       4000000, "příliš velké"},
      // A point is charged more work than room: under a smaller bound the
      // room is what the lines pass first.
      {"20 lines of Bodu=100000 without points", [&] { return shapes::LinesWithoutPoints(folder, 20, 100000); },
       1000000, "příliš velké"},
      {"5,000 page areas", [&] { return shapes::AreasAndRulers(folder, 5000, 1); }, 4000000, "příliš velké"},
      {"a 100 x 100 section cut into one-cell parts", [&] { return shapes::SectionCutIntoCells(folder, 100, 100); },
       4000000, "příliš velké"},
      {"the same counts once", [&] { return shapes::PlacedSection(folder, 1, {2000, 2000, 100, 2000, 10, 100}); },
       4000000, nullptr},
      // Work, beside room: lines that together claim more points than a page
      // may draw, and legend merges counted over many rows, each under the
      // room a read may take.
      {"75 lines of Bodu=100000 without points", [&] { return shapes::LinesWithoutPoints(folder, 75, 100000); }, 0,
       "příliš mnoho práce"},
      {"VytkC=10000 without entries over 20,000 rows",
       [&] { return shapes::MutationOfEmptyMerges(folder, 20000, 10000); }, 0, nullptr},
  };
  for (const Case& c : cases) {
    const std::string path = c.write();
    std::optional<ReadBudgetScope> outer;
    if (c.bound) outer.emplace(c.bound);
    std::string shown;
    const int r = ReadShowing(path, shown);
    if (!c.refusal) {
      EXPECT_EQ(r, 0) << c.what << ": " << shown;
      continue;
    }
    EXPECT_NE(r, 0) << c.what;
    // The first box says why (a section file read for the statement shows
    // its own, and the statement then names its file).
    if (ui.shown().empty()) {
      ADD_FAILURE() << c.what << ": no box";
      continue;
    }
    EXPECT_NE(ui.shown()[0].text.find(Cz(c.refusal)), std::string::npos) << c.what << ": " << shown;
    EXPECT_EQ(WithoutMarks(LibError()), "");
  }
}

// A line's point is read from two numbers and drawn as a line of its own:
// the page's lines may hold two lines' worth of points at the most a line
// has, and a page of more is refused where it is read, before it is drawn.
TEST_F(StatementFile, LinesAtTheMostPointsALineHasAreBoundedByTheirWork) {
  const struct {
    int lines;
    bool read;
  } cases[] = {{1, true}, {2, true}, {3, false}, {5, false}};
  for (const auto& c : cases) {
    const std::string path = testkit::formshapes::LinesOfPoints(dir.path(), c.lines, 100000);
    std::string shown;
    const int r = ReadShowing(path, shown);
    if (c.read) {
      EXPECT_EQ(r, 0) << c.lines << " lines: " << shown;
      continue;
    }
    EXPECT_NE(r, 0) << c.lines << " lines";
    EXPECT_NE(shown.find(Cz("příliš mnoho práce")), std::string::npos) << c.lines << " lines: " << shown;
  }
}

// Fifty placements of one free section meet fifty parts naming a part it
// has not: each part is reported once, and past ten a count stands for the
// rest, not a box for every pair.
TEST_F(StatementFile, PartsNamingNoPartGiveAFewBoxes) {
  const std::string path = testkit::formshapes::PartsNamingNoPart(dir.path(), 50, 50);
  std::string shown;
  EXPECT_EQ(ReadShowing(path, shown), 0) << shown;
  const auto texts = ui.Texts();
  ASSERT_EQ(texts.size(), 11u);
  EXPECT_EQ(texts[0], Cz("2.tá extenze oddílu 'A1' neexistuje !"));
  EXPECT_EQ(texts[10], Cz("A dalších 40 chyb extenzí oddílů !"));
}

// A section file of mutations whose row lists overlap, placed many times:
// the overlap is told once for the read, not once per mutation and
// placement.
TEST_F(StatementFile, OverlappingIntervalsAreToldOncePerRead) {
  const std::string path = testkit::formshapes::OverlappingIntervals(dir.path(), 6, 5);
  std::string shown;
  EXPECT_EQ(ReadShowing(path, shown), 0) << shown;
  const auto texts = ui.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(Cz("Překrytí intervalů 1 a 2 !")), std::string::npos) << texts[0];
  // The next read tells it again.
  ui.Clear();
  EXPECT_EQ(ReadShowing(path, shown), 0) << shown;
  EXPECT_EQ(ui.Texts().size(), 1u);
}

// Several faults in the interval lists of one section file placed several
// times: every fault is told, once in the read, in the first mutation and
// list that has it; the same fault elsewhere in the file and the further
// placements add no box.
TEST_F(StatementFile, EveryFaultOfTheIntervalListsIsToldOncePerRead) {
  const std::string path = testkit::formshapes::IntervalListsPlaced(
      dir.path(), 4, {{"5:3,1:6", "*"}, {"2:6,4", "1:2,2"}, {"2:6,4", "0:2"}, {"5:3,1:6", "4:3,1"}});
  std::string shown;
  EXPECT_EQ(ReadShowing(path, shown), 0) << shown;
  const std::vector<std::string> told = {
      Cz("Mutace 1 (řádky) : Horní mez (3) nižší než dolní mez (5) !"),
      Cz("Mutace 2 (řádky) : Překrytí intervalů 1 a 2 !"),
      Cz("Mutace 2 (sloupce) : Překrytí intervalů 1 a 2 !"),
      Cz("Mutace 3 (sloupce) : Nulový počátek intervalu nepřípustný !"),
      Cz("Mutace 4 (sloupce) : Horní mez (3) nižší než dolní mez (4) !"),
  };
  EXPECT_EQ(ui.Texts(), told) << shown;
  // The next read tells them again.
  EXPECT_EQ(ReadShowing(path, shown), 0) << shown;
  EXPECT_EQ(ui.Texts(), told) << shown;
}

// A fault is told once for each list that has it: the same overlap in
// another list of a later mutation is told too, the same list again is not.
TEST_F(StatementFile, AnOverlapIsToldForEachListThatHasIt) {
  const struct {
    std::vector<std::pair<std::string, std::string>> lists;
    std::vector<std::string> told;
  } cases[] = {
      {{{"1:3,2", "*"}, {"4:6,5", "*"}},
       {Cz("Mutace 1 (řádky) : Překrytí intervalů 1 a 2 !"), Cz("Mutace 2 (řádky) : Překrytí intervalů 1 a 2 !")}},
      {{{"1:3,2", "*"}, {"1:3,2", "*"}}, {Cz("Mutace 1 (řádky) : Překrytí intervalů 1 a 2 !")}},
      {{{"*", "1:2,2"}, {"*", "3:4,4"}},
       {Cz("Mutace 1 (sloupce) : Překrytí intervalů 1 a 2 !"), Cz("Mutace 2 (sloupce) : Překrytí intervalů 1 a 2 !")}},
  };
  for (const auto& c : cases) {
    const std::string path = testkit::formshapes::IntervalListsPlaced(dir.path(), 2, c.lists);
    ui.Clear();
    std::string shown;
    EXPECT_EQ(ReadShowing(path, shown), 0) << shown;
    EXPECT_EQ(ui.Texts(), c.told) << c.lists[1].first << " " << c.lists[1].second;
  }
}

TEST_F(StatementFile, SectionsLinkedToTheirExtensions) {
  ts::Shape shape;
  shape.ident = "D1";
  shape.radku = 4;
  shape.slpcu = 4;
  testkit::WriteWholeFile(dir / "odd/D1.o01", ts::SectionText(shape));
  shape.ident = "D2";
  testkit::WriteWholeFile(dir / "odd/D2.o01", ts::SectionText(shape));
  auto oddil = [](const std::string& ident, double y, int extNum, bool parts) {
    dt::Common c;
    c.x = 20, c.y = y, c.w = 170, c.h = 40;
    c.extNum = extNum;
    ts::OddilKeys k;
    k.ident = ident;
    k.verOdd = 1;
    if (parts) {
      k.extPar = true;
      k.vert = {{true, 2}, {false, 2}};
      k.horz = {{false, 4}};
    }
    return ts::OddilBlock(c, k);
  };
  auto ext = [](double y, int extNum) {
    dt::Common c;
    c.x = 20, c.y = y, c.w = 170, c.h = 40;
    c.extNum = extNum;
    return ts::ExtenzeBlock(c, true, false);
  };
  auto part = [](double x, double y, const std::string& symbol, int index) {
    dt::Common c;
    c.x = x, c.y = y, c.w = 80, c.h = 40;
    return ts::ExtOddBlock(c, symbol, index);
  };
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage p1, p2, p3;
  // D1 and D2 both name extension 1: the first takes it, the second is reported.
  p1.objects = oddil("D1", 20, 1, false) + oddil("D2", 150, 1, false);
  p2.objects = ext(10, 1) + oddil("D1", 100, 0, true) + dt::TextAt(5, 5, "prvni");
  p3.objects = part(10, 30, "D1", 1) + part(10, 90, "D1", 2) + part(10, 150, "D1", -3) + part(10, 200, "NIC", 0) +
               dt::TextAt(5, 250, "posledni");
  s.pages = {p1, p2, p3};
  testkit::WriteWholeFile(dir / "vyk/ext.v01", dt::StatementText(s));
  TVykKresli painter;
  AddStandardStyle(painter, 10);
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/ext.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  std::vector<TVykObjekt*> page1, page2, page3;
  v.doc.Page(0)->ForEach([&](TVykObjekt* o) { page1.push_back(o); });
  v.doc.Page(1)->ForEach([&](TVykObjekt* o) { page2.push_back(o); });
  v.doc.Page(2)->ForEach([&](TVykObjekt* o) { page3.push_back(o); });
  ASSERT_EQ(page1.size(), 2u);
  ASSERT_EQ(page2.size(), 3u);
  TVykObjekt* e = page2[1];
  ASSERT_EQ(e->TypeLetter, 'E');
  EXPECT_EQ(page1[0]->Extension, e);
  EXPECT_EQ(e->Owner, page1[0]);
  EXPECT_EQ(page1[1]->Extension, nullptr);
  // The cut section's parts: part 1 placed by its extension; index 2 and -3 name no part.
  auto* cut = static_cast<TVykOddil*>(page2[2]);
  ASSERT_EQ(cut->Parts.size(), 2u);
  EXPECT_FLOAT_EQ(cut->Parts[1]->XOrg, 10);
  EXPECT_FLOAT_EQ(cut->Parts[1]->YOrg, 30);
  EXPECT_EQ(cut->Parts[1]->PageFormat, &v.doc.Page(2)->format);
  // The orphan is removed; the others keep their order.
  ASSERT_EQ(page3.size(), 4u);
  EXPECT_EQ(static_cast<TVykExtOdd*>(page3[0])->Index, 1);
  EXPECT_EQ(static_cast<TVykExtOdd*>(page3[1])->Index, -1);
  EXPECT_EQ(static_cast<TVykExtOdd*>(page3[2])->Index, -1);
  EXPECT_EQ(page3[0]->Owner, cut);
  EXPECT_EQ(static_cast<TVykText*>(page3[3])->OwnText, "posledni");
  std::vector<std::string> texts = ui.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], Cz("Extenze č. 1 oddílu 'D2' již pokračuje jiný oddíl !"));
  EXPECT_EQ(texts[1], Cz("3.tá extenze oddílu 'D1' neexistuje !"));
  EXPECT_EQ(texts[2], Cz("-2.tá extenze oddílu 'D1' neexistuje !"));
  EXPECT_EQ(texts[3], Cz("Výkaz obsahuje extenzi oddílu 'NIC', který nebyl ve výkazu nalezen nebo nemá extenze. "
                         "Extenze bude odstraněna."));
}

// Parts of a section whose title is a strip of its own, placed by the F
// objects of two pages, print every row of theirs on their pages.
TEST_F(StatementFile, PartsPlacedOnTheirPagesPrintAllTheirRows) {
  ts::Shape shape;
  shape.ident = "D3";
  shape.radku = 4;
  shape.slpcu = 2;
  shape.legRad = 0;
  shape.vysRad = 8;
  shape.rowTexts = {"R1", "R2", "R3", "R4"};
  testkit::WriteWholeFile(dir / "odd/D3.o01", ts::SectionText(shape));
  ts::OddilKeys k;
  k.ident = "D3";
  k.verOdd = 1;
  k.extPar = true;
  k.vert = {{true, 2}};
  k.horz = {{true, 2}, {true, 2}};
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage p1, p2;
  p1.objects = ts::OddilBlock(dt::Box(20, 20, 170, 40), k) + ts::ExtOddBlock(dt::Box(20, 100, 170, 40), "D3", 0);
  p2.objects = ts::ExtOddBlock(dt::Box(20, 50, 170, 40), "D3", 1);
  s.pages = {p1, p2};
  testkit::WriteWholeFile(dir / "vyk/casti.v01", dt::StatementText(s));
  // Printed with the real fonts, as the PDF is read back.
  SetFontMetricsProvider(nullptr);
  TVykKresli painter;
  AddStandardStyle(painter, 10);
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/casti.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  std::string pdf = dir / "casti.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int p) { v.DrawPage(p); });
  auto pages = PdfWords(pdf, dir / "casti.html");
  ASSERT_EQ(pages.size(), 2u);
  for (int row = 1; row <= 4; ++row) {
    std::string w = "R" + std::to_string(row);
    EXPECT_EQ(pages[row <= 2 ? 0 : 1].count(w), 1u) << w;
    EXPECT_EQ(pages[row <= 2 ? 1 : 0].count(w), 0u) << w;
  }
}

// A page whose texts name many styles found neither in the form nor in the
// shared style file, while that file is faulty (cut before its list's end,
// or a style of an unknown attribute): the page reads the file once and
// tells its fault in one box, not one for each name. The next page, whose
// text wants the standard style the form lacks, is work of its own and
// tells it once more; the first page drawn again (its names now have their
// made styles) reads nothing.
TEST_F(StatementFile, StylesMissingEverywhereReadTheFaultySharedFileOncePerPage) {
  mkdir((dir / "sty").c_str(), 0755);
  const std::string cut = "  NAME=\"STANDARD\"\r\n  FONT=\"Arial\",1";
  const std::string unknown = "  NAME=\"STANDARD\"\r\n  FONT=\"Arial\",10,TLUSTE\r\n  TEXT=\r\n  *\r\n  *\r\n";
  for (const std::string& shared : {cut, unknown}) {
    testkit::WriteWholeFile(dir / "sty/STYLY.sty", shared);
    dt::Statement s;
    s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
    dt::Style normal;
    normal.name = "NORMAL";
    normal.font = "Arial";
    s.styles = {normal};
    dt::StatementPage named, plain;
    for (int i = 0; i < 150; ++i) {
      dt::Common c = dt::Box(10 + i % 10 * 18, 10 + i / 10 * 18, 16, 8);
      char name[16];
      std::snprintf(name, sizeof name, "CHYBI%03d", i);
      c.styl = name;
      dt::TextKeys t;
      t.text = "x";
      named.objects += dt::TextBlock(c, t);
    }
    plain.objects = dt::TextAt(10, 10, "y");
    s.pages = {named, plain};
    const std::string path = dir / "vyk/styly.v01";
    const std::string text = dt::StatementText(s);
    ASSERT_LT(text.size(), 64000u);
    testkit::WriteWholeFile(path, text);
    TVykKresli painter;
    TVykaz v(&painter, 3);
    v.fileName = path;
    ASSERT_EQ(v.ReadDefinition(), 0);
    ui.Clear();
    QImage image(400, 560, QImage::Format_RGB32);
    QPainter device(&image);
    painter.SetDevice(&device);
    v.DrawPage(0);
    EXPECT_EQ(ui.shown().size(), 1u);
    v.DrawPage(1);
    EXPECT_EQ(ui.shown().size(), 2u);
    v.DrawPage(0);
    EXPECT_EQ(ui.shown().size(), 2u);
    painter.ReleasePainterDC();
  }
}

// Every section cut into parts is matched against every part placed: the
// read is charged sections times parts, and a bound below that refuses it
// with one box naming the statement.
TEST_F(StatementFile, SectionsTimesPartsAreChargedToTheRead) {
  ts::OddilKeys k = WriteSectionD3();
  k.extPar = true;
  k.vert = {{true, 2}};
  k.horz = {{true, 2}, {true, 2}};
  constexpr int kSections = 20, kParts = 60;
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage page;
  for (int i = 0; i < kSections; ++i) page.objects += ts::OddilBlock(dt::Box(20, 20 + i, 170, 40), k);
  for (int i = 0; i < kParts; ++i) page.objects += ts::ExtOddBlock(dt::Box(20, 100 + i, 170, 40), "D3", i % 2);
  s.pages = {page};
  const std::string path = dir / "vyk/casti.v01", text = dt::StatementText(s);
  ASSERT_LT(text.size(), 64000u);
  testkit::WriteWholeFile(path, text);
  ASSERT_TRUE(ChargedThenRefused(path, int64_t(kSections) * kParts));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find("casti.v01"), std::string::npos) << ui.shown()[0].text;
}

// A form read as a part of other work (a module's read, an import) whose
// bound that work has passed already is refused at its first charge: the
// box tells the work's reason, not nothing.
TEST_F(StatementFile, AReadInsideWorkPastItsBoundTellsTheWorksReason) {
  ts::OddilKeys k = WriteSectionD3();
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage page;
  page.objects = ts::OddilBlock(dt::Box(20, 20, 170, 40), k);
  s.pages = {page};
  const std::string path = dir / "vyk/uvnitr.v01";
  testkit::WriteWholeFile(path, dt::StatementText(s));
  std::string shown;
  ASSERT_EQ(ReadShowing(path, shown), 0) << shown;
  const std::string reason = Cz("Soubor ULOHA.TSK žádá příliš mnoho práce !");
  platform::StepBudgetScope outer(reason, 0);
  // The outer work passes its bound and tells it itself.
  ASSERT_EQ(platform::ChargeSteps(1), platform::StepCharge::kRefusedNow);
  ClearLibError();
  EXPECT_NE(ReadShowing(path, shown), 0);
  EXPECT_NE(shown.find(reason), std::string::npos) << shown;
}

// A ruler's stops standing at one place are all met by every object of
// every free section below it whose edge lies there: the read is charged
// sections times objects times stops, a bound below that refuses it with
// one box naming the statement, and under the bound the objects still move
// to the stop.
TEST_F(StatementFile, StopsMetByFreeSectionObjectsAreChargedToTheRead) {
  namespace fs = testkit::freesec;
  mkdir((dir / "vod").c_str(), 0755);
  constexpr int kSections = 30, kObjects = 30, kStops = 200;
  fs::Contents c;
  c.ident = "A1";
  c.sirka = c.vyska = 60;
  // One millimetre right of the stop, within its reach.
  for (int i = 0; i < kObjects; ++i) c.objects.push_back(dt::TextAt(1, 1 + i, "t", 10, 1));
  testkit::WriteWholeFile(dir / "vod/a1.w01", fs::ContentsText(c));
  testkit::table::Stop stop;
  stop.poloha = 10;
  stop.nizs = true;
  stop.levKind = 1;
  stop.levBefore = stop.levAfter = 2;
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage page;
  page.rulers = testkit::table::RulerBlock(dt::Box(0, 1, 200, 5), 1, std::vector<testkit::table::Stop>(kStops, stop));
  fs::Instance placing;
  placing.c = dt::Box(10, 10, 60, 60);
  placing.verVod = 1;
  for (int i = 0; i < kSections; ++i) page.objects += fs::VodilBlock(placing);
  s.pages = {page};
  const std::string path = dir / "vyk/pravitka.v01", text = dt::StatementText(s);
  ASSERT_LT(text.size(), 64000u);
  testkit::WriteWholeFile(path, text);
  auto check = [&](TVykKresli&, TVykaz& v) {
    int sections = 0;
    v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
      auto* owner = dynamic_cast<TInnerPageOwner*>(o);
      if (!owner || !owner->InnerPage()) return;
      ++sections;
      owner->InnerPage()->ForEach([&](TVykObjekt* inner) { EXPECT_FLOAT_EQ(inner->XOrg, 0) << inner->YOrg; });
    });
    EXPECT_EQ(sections, kSections);
  };
  const int64_t product = int64_t(kSections) * kObjects * kStops;
  ASSERT_TRUE(ChargedThenRefused(path, product, true, check));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find("pravitka.v01"), std::string::npos) << ui.shown()[0].text;
}

// Stops spread half a millimetre apart walk the left edge of a free
// section's drawn line along them, each changing its width and so moving all
// its points: the read is charged stops times points, a bound below that
// refuses it with one box naming the statement, and under the bound the line
// ends at the last stop.
TEST_F(StatementFile, StopsStretchingAFreeSectionsLineAreChargedToTheRead) {
  namespace fs = testkit::freesec;
  mkdir((dir / "vod").c_str(), 0755);
  constexpr int kStops = 100, kPoints = 2000;
  fs::Contents c;
  c.ident = "A1";
  c.sirka = 150;
  c.vyska = 5;
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < kPoints; ++i) points.emplace_back(150.0 * i / (kPoints - 1), 0);
  c.objects.push_back(dt::CaraBlock(dt::Box(0, 0, 150, 5), 0, points));
  testkit::WriteWholeFile(dir / "vod/a1.w01", fs::ContentsText(c));
  std::vector<testkit::table::Stop> stops(kStops);
  for (int i = 0; i < kStops; ++i) {
    stops[size_t(i)].poloha = 10.5 + 0.5 * i;
    stops[size_t(i)].nizs = true;
    stops[size_t(i)].levKind = 2;
    stops[size_t(i)].levBefore = stops[size_t(i)].levAfter = 1;
  }
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage page;
  page.rulers = testkit::table::RulerBlock(dt::Box(0, 1, 200, 5), 1, stops);
  fs::Instance placing;
  placing.c = dt::Box(10, 10, 150, 5);
  placing.verVod = 1;
  page.objects = fs::VodilBlock(placing);
  s.pages = {page};
  const std::string path = dir / "vyk/cara.v01", text = dt::StatementText(s);
  ASSERT_LT(text.size() + fs::ContentsText(c).size(), 64000u);
  testkit::WriteWholeFile(path, text);
  auto check = [&](TVykKresli&, TVykaz& v) {
    int lines = 0;
    v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
      auto* owner = dynamic_cast<TInnerPageOwner*>(o);
      if (!owner || !owner->InnerPage()) return;
      owner->InnerPage()->ForEach([&](TVykObjekt* inner) {
        if (inner->TypeLetter != 'L') return;
        ++lines;
        // The last stop is at 10.5 + 49.5 on the page, 50 in the contents; the right edge stays.
        EXPECT_NEAR(inner->XOrg, 50, 1e-3);
        EXPECT_NEAR(inner->XOrg + inner->XLen, 150, 1e-3);
      });
    });
    EXPECT_EQ(lines, 1);
  };
  const int64_t product = int64_t(kStops) * kPoints;
  ASSERT_TRUE(ChargedThenRefused(path, product, true, check));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find("cara.v01"), std::string::npos) << ui.shown()[0].text;
}

// A section file with a style of its own compares it with every style the
// statement has, once for each placement: the read is charged placements
// times styles, and a bound below that refuses it naming the section's
// file, with one box naming the statement after it.
TEST_F(StatementFile, PlacedSectionsStylesAreChargedToTheRead) {
  constexpr int kStyles = 300, kPlacements = 100;
  ts::Shape shape;
  shape.ident = "S7";
  std::string section = ts::SectionText(shape);
  section.insert(section.find('\n', section.find("PARAM(")) + 1, "  Styl=NAME=\"VLASTNI\" FONT=\"Arial\",10 TEXT= *\r\n");
  testkit::WriteWholeFile(dir / "odd/S7.o01", section);
  ts::OddilKeys k;
  k.ident = "S7";
  k.verOdd = 1;
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  for (int i = 0; i < kStyles; ++i) {
    dt::Style style;
    style.name = "S" + std::to_string(i);
    style.font = "Arial";
    s.styles.push_back(style);
  }
  dt::StatementPage page;
  for (int i = 0; i < kPlacements; ++i) page.objects += ts::OddilBlock(dt::Box(20, 20 + i, 170, 10), k);
  s.pages = {page};
  const std::string path = dir / "vyk/styly.v01", text = dt::StatementText(s);
  ASSERT_LT(text.size(), 64000u);
  testkit::WriteWholeFile(path, text);
  const int64_t product = int64_t(kPlacements) * kStyles;
  ASSERT_TRUE(ChargedThenRefused(path, product, false,
                                 [&](TVykKresli& painter, TVykaz&) { EXPECT_EQ(painter.FindStyle("VLASTNI"), kStyles); }));
  EXPECT_NE(StrUpper(ui.shown()[0].text).find("S7.O01"), std::string::npos) << ui.shown()[0].text;
  EXPECT_NE(ui.shown().back().text.find("styly.v01"), std::string::npos) << ui.shown().back().text;
}

// Sections and extensions of two numbers in random orders over three pages:
// each section gets the first extension of its number after it that no
// earlier section took, searching forward from it, and a section finding
// only taken ones is told so, in the sections' order.
TEST_F(StatementFile, EachSectionGetsTheFirstFreeExtensionAfterIt) {
  ts::Shape shape;
  shape.radku = 4;
  shape.slpcu = 4;
  for (const char* ident : {"D1", "D2", "D3", "D4"}) {
    shape.ident = ident;
    testkit::WriteWholeFile(dir / (std::string("odd/") + ident + ".o01"), ts::SectionText(shape));
  }
  std::mt19937 random(73);
  for (int round = 0; round < 60; ++round) {
    dt::Statement s;
    s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
    for (int p = 0; p < 3; ++p) {
      dt::StatementPage page;
      const int count = int(random() % 5);
      for (int i = 0; i < count; ++i) {
        dt::Common c;
        c.x = 20, c.y = 10 + 50 * i, c.w = 170, c.h = 40;
        c.extNum = int(1 + random() % 2);
        if (random() % 2) {
          ts::OddilKeys k;
          k.ident = "D" + std::to_string(1 + random() % 4);
          k.verOdd = 1;
          page.objects += ts::OddilBlock(c, k);
        } else {
          page.objects += ts::ExtenzeBlock(c, true, false);
        }
      }
      s.pages.push_back(page);
    }
    testkit::WriteWholeFile(dir / "vyk/ext.v01", dt::StatementText(s));
    ui.Clear();
    TVykKresli painter;
    AddStandardStyle(painter, 10);
    TVykaz v(&painter, 3);
    v.fileName = dir / "vyk/ext.v01";
    ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
    std::vector<TVykObjekt*> all;
    for (int32_t p = 0; p < v.doc.count; ++p) v.doc.Page(p)->ForEach([&](TVykObjekt* o) { all.push_back(o); });
    // Each section in turn searching forward.
    std::vector<bool> taken(all.size(), false);
    std::vector<std::string> boxes;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i]->TypeLetter != 'O') continue;
      TVykObjekt* expected = nullptr;
      bool sawTaken = false;
      for (size_t j = i + 1; j < all.size() && !expected; ++j) {
        if (all[j]->TypeLetter != 'E' || all[j]->ExtNum != all[i]->ExtNum) continue;
        if (taken[j]) sawTaken = true;
        else expected = all[j], taken[j] = true;
      }
      EXPECT_EQ(all[i]->Extension, expected) << "round " << round << " object " << i;
      if (expected) EXPECT_EQ(expected->Owner, all[i]) << "round " << round << " object " << i;
      if (!expected && sawTaken)
        boxes.push_back(Cz("Extenze č. ") + std::to_string(all[i]->ExtNum) + Cz(" oddílu '") +
                        static_cast<TVykOddil*>(all[i])->Ident + Cz("' již pokračuje jiný oddíl !"));
    }
    EXPECT_EQ(ui.Texts(), boxes) << "round " << round;
  }
}

// The objects of a page read in a row, rulers and sections with notes among
// them, come out in the orders that adding them one by one gives (each add
// arranging the page and sorting the notes): objects and rulers by place,
// ties in the file's order, the holders and the sections' notes by place.
TEST_F(StatementFile, APageReadInARowIsOrderedAsAddedOneByOne) {
  auto section = [](const std::string& ident, double x, double y, const std::string& note) {
    ts::Shape sh;
    sh.ident = ident;
    sh.radku = 1;
    sh.slpcu = 1;
    sh.sirOdd = 40;
    sh.legSlo = 20;
    sh.poznamka = note;
    ts::OddilKeys k;
    k.inlineValue = ts::SectionText(sh);
    return ts::OddilBlock(dt::Box(x, y, 40, 10), k);
  };
  auto holder = [](double x, double y) {
    dt::TextKeys t;
    t.hasText = 0;
    return dt::TextBlock(dt::Box(x, y, 60, 20), t);
  };
  auto ruler = [](double y) { return testkit::table::RulerBlock(dt::Box(10, y, 150, 5), 1, {{}, {}}); };
  const std::vector<std::string> rulers = {ruler(120), ruler(30), ruler(120), ruler(70)};
  const std::vector<std::string> objects = {
      dt::TextAt(50, 20, "b"),          section("S1", 10, 100, "treti"), holder(10, 200),
      section("S2", 10, 60, "druha"),   dt::TextAt(10, 20, "a"),          dt::TextAt(10, 5, "top"),
      section("S3", 120, 60, "ctvrta"), dt::TextAt(10, 20, "a2"),         holder(10, 150),
      section("S4", 10, 60, "prvni"),   dt::TextAt(10, 5, "top2")};
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage p;
  for (const std::string& r : rulers) p.rulers += r;
  for (const std::string& o : objects) p.objects += o;
  s.pages = {p};
  testkit::WriteWholeFile(dir / "vyk/rada.v01", dt::StatementText(s));
  TVykKresli painter;
  AddStandardStyle(painter, 10);
  TVykaz read(&painter, 3);
  read.fileName = dir / "vyk/rada.v01";
  ASSERT_EQ(read.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);

  TVykaz added(&painter, 3);
  ASSERT_TRUE(added.doc.AddPage(0));
  TVykSetPage& page = *added.doc.Page(0);
  page.format.PageNo = 1;
  auto add = [&](const std::string& block, bool isRuler) {
    TBufFil f;
    f.OpenMemory(block);
    std::unique_ptr<TVykObjekt> o;
    int err = 0;
    ASSERT_EQ(CreateObjectByKeyword(f, o, &painter, &page.format, nullptr, nullptr, 0, err), 0) << block;
    EXPECT_EQ(isRuler ? added.doc.AddRuler(o.release(), 0) : added.doc.AddObject(o.release(), 0), 0);
  };
  for (const std::string& r : rulers) add(r, true);
  for (const std::string& o : objects) add(o, false);

  // Each object by its kind, place and text or ident.
  auto list = [](const TMyList& l) {
    std::vector<std::string> r;
    for (TMyListNode* n = l.First(); n; n = TMyList::Next(n)) {
      auto* o = static_cast<TVykObjekt*>(n);
      std::string name = o->TypeLetter == 'X'   ? static_cast<TVykText*>(o)->OwnText
                         : o->TypeLetter == 'O' ? static_cast<TVykOddil*>(o)->Ident
                                                : "";
      r.push_back(std::string(1, o->TypeLetter) + std::to_string(int(o->XOrg)) + "," + std::to_string(int(o->YOrg)) +
                  name);
    }
    return r;
  };
  const TVykSetPage& readPage = *read.doc.Page(0);
  EXPECT_EQ(list(readPage.objects), list(page.objects));
  EXPECT_EQ(list(readPage.rulers), list(page.rulers));
  ASSERT_EQ(list(readPage.objects).size(), objects.size());
  EXPECT_EQ(list(readPage.objects)[0], "X10,5top");
  EXPECT_EQ(list(readPage.objects)[1], "X10,5top2");
  auto notes = [](const TVykaz& v) {
    std::vector<std::string> r;
    for (const NoteEntry& n : v.notes) r.push_back(n.text);
    return r;
  };
  EXPECT_EQ(notes(read), (std::vector<std::string>{"druha", "prvni", "ctvrta", "treti"}));
  EXPECT_EQ(notes(read), notes(added));
  auto holders = [](const TVykaz& v) {
    std::vector<int> r;
    for (const TVykText* h : v.holders) r.push_back(int(h->YOrg));
    return r;
  };
  EXPECT_EQ(holders(read), (std::vector<int>{150, 200}));
  EXPECT_EQ(holders(read), holders(added));
}

}  // namespace
}  // namespace qvo::formlib
