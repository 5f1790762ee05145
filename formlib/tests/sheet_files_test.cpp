// Sheet files, the sheet code list and the cells it marks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formlib/deklar.h"
#include "formlib/oddil.h"
#include "formlib/vlozka.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/statementtext.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

// Tests the reading of sheet files through TVlozka::Load and the separate CSV list of codes that
// MarkSheetCodeCells turns into X marks in a section's grid. The tests share a temporary folder,
// which SetFolders gives the library as its root, and a scripted UI that keeps the message boxes
// shown. Sheet texts go to disk first and are read back from there, so a test sees the return
// code, the filled TVlozka and the boxes together. The code list and the folders are library state
// outside the fixture, so TearDown resets them between tests.
class SheetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Load and the CSV test write into vlo, so the folder has to exist before either runs.
    mkdir((dir / "vlo").c_str(), 0755);
    SetFolders(dir.path());
  }
  void TearDown() override {
    // A list that is already loaded is not read again, so one left behind would hide the next
    // test's own file.
    FreeSheetCodeList();
    ResetLibraryState();
  }
  // Writes the text over the same file at each call and returns the code of TVlozka::Load, where 0
  // means the sheet was read.
  int Load(const std::string& text, TVlozka& v) {
    testkit::WriteWholeFile(dir / "vlo/t.l01", text);
    v.Path = dir / "vlo/t.l01";
    return v.Load();
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(SheetFiles, ASheetWithSectionsComponentsAndKeptValues) {
  dt::Sheet s;
  s.vloVzor = "demo.z01";
  s.printOrder = dt::PrintOrderText("CB", 2, "", {});
  s.identHeight = 12.5;
  s.identTop = 270;
  s.rvkKod = "R1";
  s.platiOd = "1.1.2026";
  // The entries give Vzor, MutOdd, Seznam and then the components, whose second value comes back
  // as Ide.
  s.sections = {{"a050.o01", "1", "S1", {{"K", "V1"}, {"L", "V2"}}}, {"b.o01", "", "S2", {}}};
  TVlozka v;
  ASSERT_EQ(Load(dt::SheetText(s), v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  EXPECT_EQ(v.VloVzor, "demo.z01");
  EXPECT_EQ(v.PrintOrder.Barva, "CB");
  EXPECT_FLOAT_EQ(v.BCIdentVyska, 12.5f);
  EXPECT_FLOAT_EQ(v.BCIdentYPos, 270);
  EXPECT_EQ(v.RvkKod, "R1");
  EXPECT_EQ(v.PlatiOd, "1.1.2026");
  ASSERT_EQ(v.Sections.size(), 2u);
  EXPECT_EQ(v.Sections[0].MutOdd, "1");
  EXPECT_EQ(v.Sections[0].Seznam, "S1");
  ASSERT_EQ(v.Sections[0].components.size(), 2u);
  EXPECT_EQ(v.Sections[0].components[1].Ide, "V2");
  EXPECT_EQ(v.Sections[1].Vzor, "b.o01");
  EXPECT_TRUE(ui.shown().empty());
  v.Clear();
  EXPECT_TRUE(v.Sections.empty());
  EXPECT_EQ(v.VloVzor, "");
}

TEST_F(SheetFiles, FailuresGiveOneBoxAndTheirCode) {
  // The code tells the level that failed: 5 is an unknown name in the sheet or a section, or a
  // refused file name; 4 an unknown name in a component; 2 a bad section count; 3 a bad component
  // count; 1 a fault in the text itself, such as a missing '='.
  struct Case {
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {"OddilC=0 OddilB= Vzor=\"a.o01\" *", 5, "Neznámá proměnná Vzor !"},
      {"Vzory=1 *", 5, "Neznámá proměnná Vzory !"},
      {"OddilC=1 OddilB= Vzor=\"a\" Seznamy=\"x\" * *", 5, "Neznámá proměnná Seznamy !"},
      {"OddilC=1 OddilB= KompC=1 KompB= Typ=\"K\" Id=\"x\" * * *", 4, "Neznámá proměnná Id !"},
      {"OddilC=-2 *", 2, "Chyba struktury souboru"},
      {"OddilC=1 OddilB= KompC=-1 * *", 3, "Chyba struktury souboru"},
      {"VloVzor=\"../x.z01\" *", 5, "Nepřípustné jméno souboru '../x.z01' !"},
      {"OddilC=1 OddilB= Vzor=\"odd/a.o01\" * *", 5, "Nepřípustné jméno souboru 'odd/a.o01' !"},
      {"VloVzor=\"" + std::string(21, 'v') + "\" *", 1, "příliš dlouhý řetězec"},
      {"VloVzor \"a\" *", 1, "očekáván řetězec '='"},
  };
  for (const Case& c : cases) {
    // Boxes pile up in the shared UI, so without this the count of one below would include earlier
    // cases.
    ui.Clear();
    TVlozka v;
    EXPECT_EQ(Load(c.text, v), c.code) << c.text;
    ASSERT_EQ(ui.shown().size(), 1u) << c.text;
    EXPECT_NE(ui.shown()[0].text.find(Cz(c.message)), std::string::npos) << ui.shown()[0].text;
    // Once the box is shown, no error text may remain for a later caller to report again.
    EXPECT_EQ(WithoutMarks(LibError()), "");
  }
  ui.Clear();
  TVlozka v;
  v.Path = dir / "vlo/nic.l01";
  // A negative OddilC gives 2 as well, so the exact box text below tells a missing file apart from
  // it.
  EXPECT_EQ(v.Load(), 2);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Soubor vložky ") + v.Path + Cz(" nenalezen !"));
}

// A sheet file that ends inside its section entries lost the rest of them:
// it is refused, never read as a sheet with fewer sections or components.
TEST_F(SheetFiles, ASheetCutInsideItsSectionsIsRefused) {
  dt::Sheet s;
  s.sections = {{"a.o01", "", "S1", {{"K", "V1"}, {"L", "V2"}}}, {"b.o01", "", "S2", {}}};
  const std::string whole = dt::SheetText(s);
  TVlozka v;
  // The uncut text has to read first; otherwise the refusals below would not prove that the cut
  // causes them.
  ASSERT_EQ(Load(whole, v), 0);
  ASSERT_EQ(v.Sections.size(), 2u);
  const size_t second = whole.find("  Vzor=\"b.o01\"");
  // The 4 is the length of " *\r\n", so this cut falls just after the first of two finished
  // components.
  const size_t firstComponentEnd = whole.find(" *\r\n", whole.find("Ide=\"V1\"")) + 4;
  const size_t secondSeznam = whole.find("  Seznam=\"S2\"");
  // With npos as a cut, substr would return the whole text, which reads without a fault.
  ASSERT_NE(second, std::string::npos);
  const size_t cuts[] = {second, firstComponentEnd, secondSeznam, whole.find("  Vzor=\"a.o01\"")};
  for (size_t cut : cuts) {
    ui.Clear();
    TVlozka w;
    EXPECT_EQ(Load(whole.substr(0, cut), w), 1) << whole.substr(0, cut);
    ASSERT_EQ(ui.shown().size(), 1u) << cut;
    EXPECT_NE(ui.shown()[0].text.find(Cz("předčasný konec textu")), std::string::npos) << ui.shown()[0].text;
  }
}

// Each section may announce 65535 components in a few bytes: together they
// are held to the bound of one read, and the print ordering's sheets too.
TEST_F(SheetFiles, CountsBeyondTheReadsBoundAreRefused) {
  // 40 sections of 65535 components ask for 2,621,400 in all, from lines of a few bytes.
  std::string sections = "OddilC=40 OddilB=\r\n";
  for (int i = 0; i < 40; ++i) sections += "KompC=65535 *\r\n";
  // The same for the print ordering: 60 groups of 65535 sheets ask for 3,932,100.
  std::string groups = "RazeniTisku= SkupC=60\r\n";
  for (int i = 0; i < 60; ++i) groups += "SkupB= ListC=65535 *\r\n";
  struct Case {
    std::string text;
    int code;
  } cases[] = {{sections + "*\r\n", 3}, {groups + "*\r\n*\r\n", 1}};
  for (const Case& c : cases) {
    ui.Clear();
    TVlozka v;
    EXPECT_EQ(Load(c.text, v), c.code);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(Cz("příliš velké")), std::string::npos) << ui.shown()[0].text;
  }
}

TEST_F(SheetFiles, TheCodeListAndTheCellsItMarks) {
  // No list file: an empty list and no message.
  EXPECT_EQ(LoadSheetCodeList(), 0);
  ASSERT_TRUE(SheetCodeList());
  EXPECT_TRUE(SheetCodeList()->empty());
  // Without this the empty list would count as loaded and the file written next would not be read.
  FreeSheetCodeList();
  // The fourth line has a blank between the closing quote and the comma, which stops the reading
  // there; 0505 after it is well formed but is not reached.
  testkit::WriteWholeFile(dir / "vlo/VLOZZN.CSV",
                          dt::SheetCodeCsv({{"0101", "text", "-XX-------"}, {"0202", "", "----------XX-X"},
                                            {"0303", "", "-X"}}) +
                              "\"0404\" ,\"t\",\"-X\";\r\n\"0505\",\"t\",\"-X\";\r\n");
  EXPECT_NE(LoadSheetCodeList(), 0);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find(Cz("očekáván řetězec ','")), std::string::npos);
  ASSERT_EQ(SheetCodeList()->size(), 3u);  // the line read only in part is dropped
  EXPECT_EQ((*SheetCodeList())[1].flags, "----------XX-X");
  // Returns 0 although the load before it failed: the three entries kept then count as the loaded
  // list.
  EXPECT_EQ(LoadSheetCodeList(), 0);  // loaded once
  EXPECT_EQ(WithoutMarks(LibError()), "");

  // The sections built below point to this table, so it is declared before them and outlives them.
  TVykPole pole;
  // Builds a section with a grid of 2 rows and 11 columns, the first being the number column. Its
  // 22 cells get new field numbers in the shared table, so a mark in one section does not show in
  // another.
  auto section = [&](const std::string& ident) {
    auto s = std::make_unique<TVykOddil>();
    s->Ident = ident;
    s->Predsl = 1;
    TVykTable& t = s->Hlava;
    t.Lin = 2;
    t.Col = 11;
    t.XLen = 100;
    t.YLen = 10;
    t.MakeArrays();
    t.Pole = &pole;
    for (int32_t r = 0; r < t.Lin; ++r)
      for (int32_t c = 0; c < t.Col; ++c) {
        pole.EnsureFields(pole.FieldCount() + 1);
        t.Matx[size_t(r * t.Col + c)] = uint32_t(pole.FieldCount());
      }
    return s;
  };
  // Draws one row as text, X for a marked cell and a dot for another, looking up the text through
  // the cell's field number.
  auto marked = [&](TVykOddil& s, int32_t row) {
    std::string r;
    for (int32_t c = 0; c < s.Hlava.Col; ++c) r += std::string(pole.FieldText(int32_t(s.Hlava.CellField(row, c)))) == "X" ? "X" : ".";
    return r;
  };
  auto a050 = section("A050");
  // In A050 flag position p lands in grid column p + 2, counted from 0: positions 1 and 2 of 0101
  // mark columns 3 and 4.
  MarkSheetCodeCells(a050.get(), 1, "0101");
  EXPECT_EQ(marked(*a050, 1), "...XX......");  // data columns 2 and 3 after the one number column
  EXPECT_EQ(marked(*a050, 0), "...........");
  MarkSheetCodeCells(a050.get(), 0, "0303");  // flags shorter than the positions tested
  EXPECT_EQ(marked(*a050, 0), "...X.......");
  auto a060 = section("A060");
  // A060 takes its flags from position 10 on, and 0101 has just ten, positions 0 to 9, so nothing
  // is marked.
  MarkSheetCodeCells(a060.get(), 1, "0101");
  EXPECT_EQ(marked(*a060, 1), "...........");
  // Here position p lands in column p - 7: 10, 11 and 13 mark columns 3, 4 and 6.
  MarkSheetCodeCells(a060.get(), 1, "0202");
  EXPECT_EQ(marked(*a060, 1), "...XX.X....");  // positions 10, 11 and 13
  // The ident has to match as a whole; one that merely starts with A050 gets no marks.
  auto other = section("A0501");
  MarkSheetCodeCells(other.get(), 1, "0101");
  EXPECT_EQ(marked(*other, 1), "...........");
  MarkSheetCodeCells(a050.get(), 5, "0101");  // a row beyond the grid marks nothing
  // Nothing is compared after this call; it passes by returning without a crash.
  MarkSheetCodeCells(nullptr, 1, "0101");
}

}  // namespace
}  // namespace qvo::formlib
