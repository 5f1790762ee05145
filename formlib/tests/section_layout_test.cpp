// Section layout on fixed widths, mutations' interval lists and coordinates,
// explanations and field compaction.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/readbudget.h"
#include "formlib/tests/section_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace ts = testkit::section;

class SectionLayout : public SectionTest {
 protected:
  SectionLayout() : SectionTest(10, true) {}
  std::unique_ptr<TVykOddil> Load(const ts::Shape& s, const std::string& extraKeys = "", int* result = nullptr) {
    WriteSection(s);
    return ReadSectionBlock(painter, SectionBlock(0, 0, s.sirOdd, 40, s.ident, 1, extraKeys), result);
  }
};

TEST_F(SectionLayout, TitlesHeightsAndScale) {
  ts::Shape s;
  s.ident = "L1";
  s.radku = 3;
  s.vysRad = 6;
  s.legRad = 1;
  s.sirOdd = 100;
  s.legSlo = 40;
  auto o = Load(s);
  // The corner title: no height of its own.
  EXPECT_FLOAT_EQ(o->TitleHeight, 0);
  float gridBottom = o->Hlava.YOrg + o->Hlava.YLen;
  EXPECT_NEAR(o->Hlava.YLen, 4 * 6.0f, 1e-4);
  EXPECT_NEAR(o->VyskaZobr, gridBottom + 5.0f, 1e-4);
  EXPECT_NEAR(o->ScaleX, 1.0f, 1e-6);

  // A full-width title whose name wraps to three lines: three line heights + 5.
  s.ident = "L2";
  s.legSlo = 0;
  s.nazev = std::string(3 * 40, 'x');
  std::string words;
  for (int i = 0; i < 20; ++i) words += "slovo ";
  s.nazev = words;
  auto t = Load(s);
  painter.SelectStyle("");
  float lh = painter.fonts[size_t(painter.currentFont)].lineHeight;
  int lines = int(t->TitleLayout.NameH / lh + 0.5f);
  EXPECT_EQ(lines, 3);  // 83 mm of name: seven words of 1.76 mm characters a line
  EXPECT_NEAR(t->TitleHeight, std::max(t->TitleLayout.BoxH, lines * lh) + 5.0f, 1e-3);
  EXPECT_NEAR(t->Hlava.YOrg, t->TitleHeight + 10.0f, 1e-3);

  // A stored height of 0 gives no division by zero: the laid-out height serves.
  EXPECT_GT(t->ScaleY, 0);
  EXPECT_TRUE(std::isfinite(t->ScaleY));
}

TEST_F(SectionLayout, BreakIntoTwoColumnsAtTheFirstPositionAboveHalf) {
  ts::Shape s;
  s.ident = "Z1";
  s.radku = 9;  // ten grid rows of 6 mm
  s.vysRad = 6;
  s.legRad = 4;  // headings 0, 10, 20, 30, 40: the grid runs from 40 to 100
  s.legSlo = 40;
  s.sirOdd = 100;
  auto o = Load(s, "  ZlomDoSloupcu=1\r\n");
  ASSERT_FLOAT_EQ(o->Hlava.HorD.front(), 40);
  ASSERT_FLOAT_EQ(o->Hlava.HorD.back(), 100);
  EXPECT_FLOAT_EQ(o->SplitOffset, 52);  // the first position above 50
  EXPECT_FLOAT_EQ(o->XLen, 205);
  // The vertical line at the grid's left edge (0..100) is cut at 52; its rest
  // starts at the top of the right half.
  const float x = o->Hlava.XOrg;
  bool upper = false, rest = false;
  for (const auto& e : o->Lines.entries) {
    if (e.kind != 'V') continue;
    upper |= std::fabs(e.x - x) < 1e-3f && e.y < 1e-3f && std::fabs(e.length - 52) < 1e-3f;
    rest |= std::fabs(e.x - (x + 105)) < 1e-3f && e.y < 1e-3f && std::fabs(e.length - 48) < 1e-3f;
  }
  EXPECT_TRUE(upper);
  EXPECT_TRUE(rest);
}

TEST(SectionMutations, IntervalListsAndCoordinates) {
  ui::ScriptedUi ui;
  TOddilMutace m;
  m.items.resize(1);
  struct Case {
    const char* text;
    std::vector<TInterval> expect;
    int result;
    size_t boxes;
  } cases[] = {
      {"1,3:5", {{1, 1}, {3, 3}}, 0, 0},
      {"*", {{1, 32000}}, 0, 0},
      {"5:3", {}, 0, 1},
      {"1;2", {}, 2, 0},
      {"2:6,4", {{2, 5}}, 0, 1},
      {"0", {{0, 1}}, 0, 0},
      // A negative start is no place, and its length to the largest bound would not fit.
      {"-5:2147483647,2", {{2, 1}}, 0, 1},
      {"-3,4", {{4, 1}}, 0, 1},
      // A comma after an item goes with it, also after a single start.
      {"1,,2", {{1, 1}, {2, 1}}, 0, 0},
      {"1, ,2", {{1, 1}, {2, 1}}, 0, 0},
      {"3,", {{3, 1}}, 0, 0},
  };
  for (const auto& c : cases) {
    ui.Clear();
    m.items[0].Radky.clear();
    EXPECT_EQ(ParseIntervals(m, 1, 'R', c.text, 32000), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(m.items[0].Radky, c.expect) << c.text;
    }
    EXPECT_EQ(ui.shown().size(), c.boxes) << c.text;
  }
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Neznámý znak ';' !"));
  ClearLibError();
  ui.Clear();
  ParseIntervals(m, 1, 'S', "2:6,4", 32000);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Mutace 1 (sloupce) : Překrytí intervalů 1 a 2 !")});
  ui.Clear();
  ParseIntervals(m, 1, 'R', "1:10,2,3", 32000);
  EXPECT_EQ(m.items[0].Radky, (std::vector<TInterval>{{1, 10}, {3, 1}}));

  TVykOddil o;
  o.Mutations.items.resize(1);
  o.Mutations.items[0].Ident = "X";
  o.Mutations.items[0].Radky = {{2, 2}, {6, 3}};
  o.Mutations.items[0].Slpce = {{1, 32000}};
  o.MutOdd = "X";
  ASSERT_EQ(o.SelectMutation(), 0);
  int32_t r = 0, c = 0;
  o.ToMutationCoords(r, c, 7, 3);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(c, 3);
  EXPECT_TRUE(o.InMutation(6, 1));
  EXPECT_FALSE(o.InMutation(5, 1));
  o.MutOdd = "Y";
  EXPECT_EQ(o.SelectMutation(), 1);
}

TEST_F(SectionLayout, MutationKeepsRowsColumnsAndWidth) {
  ts::Shape s;
  s.ident = "M1";
  s.radku = 5;
  s.slpcu = 3;
  s.sirOdd = 100;
  s.legSlo = 40;
  s.cellChars.resize(15);
  s.cellChars[1].jmeno = "C2";
  s.cellChars[1].typ = "N";
  s.cellChars[1].plSlp = 1;
  ts::Mutation a;
  a.ident = "A";
  a.radky = "2:5";
  a.slpce = "1,2";
  a.uprSirDruh = 1;
  s.mutations = {a};
  ts::Mutation b = a;
  b.ident = "B";
  b.uprSirDruh = 2;
  b.uprSirka = 90;
  s.mutations.push_back(b);
  ts::Mutation e;
  e.ident = "E";
  e.radky = "5:3";
  s.mutations.push_back(e);
  auto o = Load(s, "  MutOdd=\"A\"\r\n");
  EXPECT_EQ(o->Radku, 4);
  EXPECT_EQ(o->Slpcu, 2);
  EXPECT_EQ(o->Hlava.Lin, 5);
  EXPECT_NEAR(o->SirOdd, 100, 1e-3);  // UprSirDruh 1 keeps the width
  EXPECT_EQ(o->Describe(100), Cz("KLAS.ODDÍL M1A"));
  // The column characteristic of the deleted row 1 went to the first kept row.
  EXPECT_EQ(o->ColumnChars[2].Jmeno, "C2");
  auto w = Load(s, "  MutOdd=\"B\"\r\n");
  EXPECT_NEAR(w->SirOdd, 90, 1e-3);
  // Five grid columns of 12 mm: one deleted leaves a 48 mm grid, the left
  // block takes 90 - 48 = 42 mm, 46.7 % of the width.
  EXPECT_EQ(w->LegSlo, 47);
  int r = 0;
  ui.Clear();
  Load(s, "  MutOdd=\"E\"\r\n", &r);
  EXPECT_NE(r, 0);
}

// A mutation that would leave no row or no column, or a width narrower than
// the columns it keeps, is refused in words; a width no page holds is
// refused when the section file is read.
TEST_F(SectionLayout, MutationsThatCannotShowTheSectionAreRefused) {
  ts::Shape s;
  s.ident = "M5";
  s.radku = 5;
  s.slpcu = 3;
  s.sirOdd = 100;
  s.legSlo = 40;  // a 60 mm grid
  struct Case {
    const char *radky, *slpce;
    int uprSirDruh;
    double uprSirka;
    std::string message;
  } cases[] = {
      {"50", "*", 0, 0, Cz("Mutace A oddílu M5 neobsahuje žádné řádky nebo sloupce !")},
      {"-5:2147483647", "*", 0, 0, Cz("Mutace A oddílu M5 neobsahuje žádné řádky nebo sloupce !")},
      {"*", "7:9", 0, 0, Cz("Mutace A oddílu M5 neobsahuje žádné řádky nebo sloupce !")},
      {"*", "*", 2, 30, Cz("Mutace A oddílu M5: šířka 30.0 mm nestačí na sloupce široké 60.0 mm !")},
      {"*", "1", 2, 30, Cz("Mutace A oddílu M5: šířka 30.0 mm nestačí na sloupce široké 36.0 mm !")},
      {"*", "*", 2, -1, Cz("Mutace A oddílu M5: nepřípustná šířka UprSirka (1e+21) !")},
  };
  for (const Case& c : cases) {
    ts::Mutation a;
    a.ident = "A";
    a.radky = c.radky;
    a.slpce = c.slpce;
    a.uprSirDruh = c.uprSirDruh;
    a.uprSirka = c.uprSirka;
    s.mutations = {a};
    std::string text = ts::SectionText(s);
    // The largest number the reader takes: some 1e21 mm.
    if (c.uprSirka < 0) {
      const size_t at = text.find("UprSirka=") + 9;
      text.replace(at, text.find("\r\n", at) - at, "999999999999999999999");
    }
    testkit::WriteWholeFile(dir / "odd/M5.o01", text);
    int r = 0;
    ui.Clear();
    ClearLibError();
    ReadSectionBlock(painter, SectionBlock(0, 0, 100, 40, "M5", 1, "  MutOdd=\"A\"\r\n"), &r);
    EXPECT_NE(r, 0) << c.radky << " " << c.uprSirka;
    std::string shown = LibError();
    for (const std::string& t : ui.Texts()) shown += "\n" + t;
    EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
  }
  // A width that holds the kept columns is taken.
  ts::Mutation a;
  a.ident = "A";
  a.slpce = "1";
  a.uprSirDruh = 2;
  a.uprSirka = 40;
  s.mutations = {a};
  auto o = Load(s, "  MutOdd=\"A\"\r\n");
  EXPECT_NEAR(o->SirOdd, 40, 1e-3);
  EXPECT_GE(o->LBlok.XLen, 0.9f);
}

// UprSirka serves UprSirDruh 2 alone: a width no page holds refuses a
// section only where a mutation of that kind is chosen.
TEST_F(SectionLayout, AMutationsWidthIsJudgedWhereItIsUsed) {
  ts::Shape s;
  s.ident = "M6";
  s.radku = 3;
  s.slpcu = 3;
  s.sirOdd = 100;
  s.legSlo = 40;
  const struct {
    int druh;
    const char* width;
    const char* chosen;
    const char* refusal;  // null: the section opens
  } cases[] = {
      {0, "-1.0000", "A", nullptr},
      {1, "-1.0000", "A", nullptr},
      {2, "-1.0000", "B", nullptr},
      {2, "999999999999999999999", "B", nullptr},
      {2, "-1.0000", "A", "Mutace A oddílu M6: šířka -1.0 mm nestačí na sloupce široké 60.0 mm !"},
      {2, "999999999999999999999", "A", "Mutace A oddílu M6: nepřípustná šířka UprSirka (1e+21) !"},
  };
  for (const auto& c : cases) {
    ts::Mutation a, b;
    a.ident = "A";
    b.ident = "B";
    s.mutations = {a, b};
    std::string text = ts::SectionText(s);
    const std::string keys = "  UprSirDruh=" + std::to_string(c.druh) + "\r\n  UprSirka=" + c.width + "\r\n";
    text.insert(text.find("  Ident=\"A\"\r\n"), keys);
    testkit::WriteWholeFile(dir / "odd/M6.o01", text);
    int r = 0;
    ui.Clear();
    ClearLibError();
    auto o = ReadSectionBlock(painter, SectionBlock(0, 0, 100, 40, "M6", 1, std::string("  MutOdd=\"") + c.chosen + "\"\r\n"), &r);
    std::string shown = LibError();
    for (const std::string& t : ui.Texts()) shown += "\n" + t;
    const std::string what = std::to_string(c.druh) + " " + c.width + " " + c.chosen;
    if (c.refusal) {
      EXPECT_NE(r, 0) << what;
      EXPECT_NE(shown.find(Cz(c.refusal)), std::string::npos) << what << ": " << shown;
      continue;
    }
    ASSERT_EQ(r, 0) << what << ": " << shown;
    EXPECT_EQ(shown, "") << what;
    EXPECT_NEAR(o->SirOdd, 100, 1e-3) << what;
  }
}

// The legend rows a mutation measures are charged to the read's work, as
// a page's texts are: a bound below the rows refuses the chosen mutation,
// and the same section without it reads.
TEST_F(SectionLayout, AMutationsLegendRowsAreChargedToTheReadsWork) {
  ts::Shape s;
  s.ident = "M7";
  s.radku = 3000;
  s.slpcu = 1;
  s.vysRad = 1;
  ts::Mutation a;
  a.ident = "A";
  s.mutations = {a};
  testkit::WriteWholeFile(dir / "odd/M7.o01", ts::SectionText(s));
  // What the read takes without the mutation, and half the legend's rows more.
  int64_t plain = 0;
  {
    StepBudgetScope work;
    int r = 0;
    ReadSectionBlock(painter, SectionBlock(0, 0, 100, 40, "M7", 1), &r);
    ASSERT_EQ(r, 0) << LibError();
    plain = StepsTaken();
  }
  for (const std::string mutOdd : {"", "A"}) {
    StepBudgetScope work({}, 0, plain + s.radku / 2);
    int r = 0;
    ui.Clear();
    ClearLibError();
    ReadSectionBlock(painter, SectionBlock(0, 0, 100, 40, "M7", 1, mutOdd.empty() ? "" : "  MutOdd=\"A\"\r\n"), &r);
    std::string shown = LibError();
    for (const std::string& t : ui.Texts()) shown += "\n" + t;
    if (mutOdd.empty()) {
      EXPECT_EQ(r, 0) << shown;
    } else {
      EXPECT_NE(r, 0);
      EXPECT_NE(shown.find(Cz("příliš mnoho práce")), std::string::npos) << shown;
    }
  }
}

// A width set for a mutation that deletes no column changes the legend
// alone: the grid keeps its columns where they were.
TEST_F(SectionLayout, MutationWidthWithoutDeletedColumnsChangesTheLegendOnly) {
  ts::Shape s;
  s.ident = "M4";
  s.radku = 3;
  s.slpcu = 3;
  s.sirOdd = 100;
  s.legSlo = 40;
  ts::Mutation a;
  a.ident = "A";
  a.radky = "2:3";
  a.uprSirDruh = 2;
  a.uprSirka = 90;
  s.mutations = {a};
  auto plain = Load(s);
  const float gridWidth = plain->Hlava.XLen;
  const float lastColumn = plain->Hlava.ColX.back();
  auto o = Load(s, "  MutOdd=\"A\"\r\n");
  EXPECT_NEAR(o->SirOdd, 90, 1e-3);
  EXPECT_NEAR(o->Hlava.XLen, gridWidth, 1.0);
  EXPECT_NEAR(o->LBlok.XLen, 90 - gridWidth, 1.0);
  // The last column stands 10 mm further left, at its old width.
  EXPECT_NEAR(o->Hlava.ColX.back(), lastColumn - 10.0f, 1.0);
}

TEST_F(SectionLayout, MutationGrowsLegendRowsHidesNotesAndJoinsEqualHeadings) {
  ts::Shape s;
  s.ident = "M2";
  s.radku = 3;
  s.slpcu = 3;
  s.sirOdd = 100;
  s.legSlo = 20;  // a 20 mm legend: 19 mm for its text
  std::string longText;
  for (int i = 0; i < 6; ++i) longText += "slovo ";
  s.rowTexts = {"a", longText, "c"};
  s.rowNotes = {"Pozn A", "", "Pozn C"};
  s.colTexts = {"Stejne", "Stejne", "Jine"};
  ts::Mutation mu;
  mu.ident = "X";
  mu.radky = "2:3";
  s.mutations = {mu};
  std::string text = ts::SectionText(s);
  // SpojPoleLeg is not among the writer's keys: added to the mutation here.
  text.insert(text.find("  Radky=\"2:3\""), "  SpojPoleLeg=1\r\n");
  testkit::WriteWholeFile(dir / "odd/M2.o01", text);
  auto plain = Load(s);  // rewrites the file without the mutation key: read the text again
  testkit::WriteWholeFile(dir / "odd/M2.o01", text);
  ts::OddilKeys k;
  k.mutOdd = "X";
  int r = 0;
  auto o = ReadSectionBlock(painter, SectionBlock(0, 0, 100, 40, "M2", 1, "", k), &r);
  ASSERT_EQ(r, 0) << LibError();
  // The long legend (now row 1) needs more than its 6 mm.
  const float h1 = o->LBlok.HorD[2] - o->LBlok.HorD[1];
  EXPECT_GT(h1, 6.5f);
  EXPECT_FLOAT_EQ(o->Hlava.HorD[2], o->LBlok.HorD[2]);
  // The note of the deleted row is hidden.
  EXPECT_EQ(o->Fields->NotesText(), "[2] Pozn C\r\n");
  // Equal neighbouring headings: the left one's text emptied, the line between them gone.
  uint32_t left = o->HBlok.CellField(0, 2), right = o->HBlok.CellField(0, 3);
  EXPECT_STREQ(o->Fields->GetText(int32_t(left)), "");
  EXPECT_STREQ(o->Fields->GetText(int32_t(right)), "Stejne");
  const float between = o->HBlok.ColX[3];
  bool line = false;
  for (const auto& l : o->Lines.entries)
    line |= l.kind == 'V' && std::fabs(l.x - between) < 0.01f && l.y >= o->HBlok.YOrg - 0.01f &&
            l.y < o->HBlok.YOrg + o->HBlok.YLen - 0.5f;
  EXPECT_FALSE(line);
  EXPECT_EQ(plain->Radku, 3);
}

// Equal neighbouring headings merged by a mutation lose the line between
// them where they stand once the title is suppressed; with the headings
// suppressed there is no heading line to lose. Either way the grid's column
// line below them stays whole.
TEST_F(SectionLayout, MergedHeadingsLoseTheirLineWhereTheyStandWithoutATitle) {
  const struct {
    int legSlo, potlNadpis, potlZahl;
  } cases[] = {{0, 1, 0}, {20, 1, 0}, {20, 0, 1}, {0, 1, 1}, {20, 0, 0}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.legSlo) + "/" + std::to_string(c.potlNadpis) + "/" +
                             std::to_string(c.potlZahl);
    ts::Shape s;
    s.ident = "M3";
    s.radku = 3;
    s.slpcu = 3;
    s.sirOdd = 100;
    s.legSlo = c.legSlo;
    s.rowTexts = {"a", "b", "c"};
    s.colTexts = {"Stejne", "Stejne", "Jine"};
    ts::Mutation mu;
    mu.ident = "X";
    s.mutations = {mu};
    std::string text = ts::SectionText(s);
    text.insert(text.find("  Radky=\"*\""), "  SpojPoleLeg=1\r\n");
    testkit::WriteWholeFile(dir / "odd/M3.o01", text);
    ts::OddilKeys k;
    k.mutOdd = "X";
    k.potlNadpis = c.potlNadpis;
    k.potlZahl = c.potlZahl;
    int r = 0;
    auto o = ReadSectionBlock(painter, SectionBlock(0, 0, 100, 40, "M3", 1, "", k), &r);
    ASSERT_EQ(r, 0) << LibError();
    ASSERT_EQ(o->PotlNadpis, c.potlNadpis);
    ASSERT_EQ(o->PotlZahl, c.potlZahl);
    const float between = o->HBlok.ColX[3];
    // The length of the vertical lines at the place between the headings
    // that lie within [top, bottom].
    auto drawn = [&](float top, float bottom) {
      double length = 0;
      for (const auto& l : o->Lines.entries)
        if (l.kind == 'V' && std::fabs(l.x - between) < 0.01f)
          length += std::max(0.0, double(std::min(bottom, l.y + l.length)) - std::max(top, l.y));
      return length;
    };
    const float headTop = o->HBlok.YOrg, headBottom = o->HBlok.YOrg + o->HBlok.YLen;
    if (headBottom > headTop + 2.0f) EXPECT_LT(drawn(headTop + 1.0f, headBottom - 1.0f), 0.01) << what;
    const float gridTop = o->Hlava.HorD.front(), gridBottom = o->Hlava.HorD.back();
    EXPECT_NEAR(drawn(gridTop, gridBottom), gridBottom - gridTop, 0.01) << what;
  }
}

// Each run of a legend field takes the field after it, whose text becomes
// the prefix's text, a blank and its own; a join longer than a field text
// holds is cut to that length, and the section (with its statement) opens.
TEST_F(SectionLayout, MutationMergesLegendCells) {
  struct Case {
    std::string second;  // the legend of row 2, the prefix's text in the second case
    int prefixRow;       // the row whose first cell gives the prefix
    std::string joined;
  } cases[] = {{"Zeny", 1, "Muzi "}, {std::string(5001, 'z'), 2, std::string(5001, 'z')}};
  for (const Case& c : cases) {
    ts::Shape s;
    s.ident = "M3";
    s.radku = 2;
    s.leftWidths = {0.5, 0.5};
    s.leftFieldPerCell = true;
    s.rowTexts = {"Muzi", c.second};
    ts::Layout l;
    ts::SectionText(s, &l);
    ts::Mutation mu;
    mu.ident = "X";
    mu.vytkB = {{l.lblok[1][0], 2, l.lblok[size_t(c.prefixRow)][0]}};
    s.mutations = {mu};
    int r = -1;
    ui.Clear();
    auto o = Load(s, "  MutOdd=\"X\"\r\n", &r);
    ASSERT_EQ(r, 0) << c.prefixRow;
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    const uint32_t n = o->LBlok.CellField(1, 1);
    EXPECT_EQ(o->LBlok.CellField(1, 0), n);
    EXPECT_EQ(int(n), l.lblok[1][1]);
    EXPECT_EQ(std::string(o->Fields->GetText(int32_t(n))), c.joined);
    EXPECT_NE(o->LBlok.CellField(2, 0), o->LBlok.CellField(2, 1));  // the other row keeps its cells
  }
}

TEST_F(SectionLayout, FramedAreasAddTheirLinesAndMargins) {
  ts::Shape s;
  s.ident = "A2";
  s.radku = 3;
  s.slpcu = 2;
  std::string text = ts::SectionText(s);
  // Rows 1..2, columns 2..3 of the main grid: two lines 0.5 mm apart on every edge.
  text.insert(text.find("  LBlokVerD"), "  HlavaObla=1,2,2,3,2,30,50,1,1,1,1\r\n  *\r\n");
  testkit::WriteWholeFile(dir / "odd/A2.o01", text);
  int r = 0;
  auto o = ReadSectionBlock(painter, SectionBlock(0, 0, 170, 40, "A2", 1), &r);
  ASSERT_EQ(r, 0) << LibError();
  ASSERT_EQ(o->Hlava.Obla.size(), 1u);
  const float top = o->Hlava.HorD[1], left = o->Hlava.ColX[2];
  int outer = 0, inner = 0;
  for (const auto& l : o->Lines.entries) {
    if (l.kind == 'H' && std::fabs(l.y - top) < 1e-3f && l.width == 30) ++outer;
    if (l.kind == 'H' && std::fabs(l.y - (top + 0.5f)) < 1e-3f && std::fabs(l.x - (left + 0.5f)) < 1e-3f) ++inner;
  }
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 1);
  // The framed cells' texts are inset by half the line and both gaps.
  EXPECT_NEAR(o->Fields->Field(int32_t(o->Hlava.CellField(1, 2))).OkrajH, 0.15f + 1.0f, 1e-4);

  // A copy of row and column ranges takes the area over the first unbroken
  // run of copied rows and columns it covers (rows 1..2, columns 2..3 here).
  struct Copy {
    int32_t a, b, c, d, e, f, g, h;
    std::vector<int32_t> area;  // LinOd, LinDo, ColOd, ColDo; empty: none
  };
  const std::vector<Copy> copies = {
      {0, 0, 2, 3, 0, 1, 3, 3, {1, 1, 2, 2}},  // rows 0,2,3; columns 0,1,3
      {0, 3, 1, 0, 0, 3, 1, 0, {1, 2, 2, 3}},  // everything
      {1, 1, 0, 1, 2, 2, 1, 0, {0, 0, 0, 0}},  // rows 1,0,1: the first run only
      {0, 0, 3, 3, 0, 3, 1, 0, {}},            // rows 0 and 3: outside the area
      {0, 3, 1, 0, 0, 1, 1, 0, {}},            // columns 0..1: outside the area
  };
  for (const Copy& k : copies) {
    TVykTable view;
    o->Hlava.CopyRange(view, &o->Lines, k.a, k.b, k.c, k.d, k.e, k.f, k.g, k.h);
    if (k.area.empty()) {
      EXPECT_TRUE(view.Obla.empty()) << k.a << k.c << k.e;
      continue;
    }
    ASSERT_EQ(view.Obla.size(), 1u) << k.a << k.c << k.e;
    const TTabObla& v = view.Obla[0];
    EXPECT_EQ((std::vector<int32_t>{v.LinOd, v.LinDo, v.ColOd, v.ColDo}), k.area) << k.a << k.c << k.e;
    EXPECT_EQ(v.PocCar, 2);
    EXPECT_EQ(v.Sirka, 30);
    EXPECT_EQ(v.Mezera, 50);
  }
}

TEST_F(SectionLayout, ANewDefaultSection) {
  TVykOddil o;
  o.Painter = &painter;
  o.Radku = 120;
  o.Slpcu = 2;
  o.Predsl = 1;
  o.LegRad = 2;
  o.LegSlo = 30;
  o.SirOdd = 100;
  o.VysRad = 5;
  ASSERT_EQ(o.CreateDefault(true), 0);
  EXPECT_EQ(o.Hlava.Lin, 121);
  EXPECT_STREQ(o.Fields->GetText(int32_t(o.Hlava.CellField(0, 0))), "a");
  EXPECT_STREQ(o.Fields->GetText(int32_t(o.Hlava.CellField(0, 3))), "2");
  EXPECT_STREQ(o.Fields->GetText(int32_t(o.Hlava.CellField(1, 1))), "001");
  EXPECT_STREQ(o.Fields->GetText(int32_t(o.Hlava.CellField(120, 1))), "099");
  EXPECT_FALSE(o.HasTotalRow());
  EXPECT_EQ(o.HBlok.CellField(0, 2), o.HBlok.CellField(1, 2));
  EXPECT_NE(o.LBlok.CellField(0, 0), o.LBlok.CellField(1, 0));
  EXPECT_FLOAT_EQ(o.NewLeftWidth, 30);
  EXPECT_FLOAT_EQ(o.LBlok.XLen, 30);
}

TEST_F(SectionLayout, ExplanationsAndCompaction) {
  ts::Shape s;
  s.ident = "V1";
  s.radku = 3;
  s.rowTexts = {"a", "b", "c"};
  s.rowVysv = {"Jen muži", "", "Součet"};
  s.poznamka = "Oddíl.";
  auto o = Load(s);
  EXPECT_EQ(o->NoteText, Cz("Oddíl.ř.01: Jen muži \nř.03: Součet \n"));
  ASSERT_EQ(o->BuildExplanationList(), 0);
  EXPECT_EQ(o->NoteText, Cz("\n\nVysvětlivka 'STD' :\n\nOddíl."));
  ts::Shape bare = s;
  bare.ident = "V2";
  bare.poznamka.clear();
  bare.rowVysv.clear();
  EXPECT_EQ(Load(bare)->NoteText, "");
  int r = 0;
  ui.Clear();
  Load(s, "  VysOdd=\"XX\"\r\n", &r);
  EXPECT_NE(r, 0);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Oddíl 'V1' nelze načíst, neboť chybí vysvětlivka 'XX' !")});
  // Of two explanations with one identifier the first is the section's.
  ts::Shape twice = s;
  twice.ident = "V3";
  twice.poznamka.clear();
  twice.rowVysv.clear();
  twice.poznamka1 = {{"B", "Prvni"}, {"B", "Druhy"}};
  ui.Clear();
  EXPECT_EQ(Load(twice, "  VysOdd=\"B\"\r\n")->NoteText, "Prvni");

  // Fields 1, 3 and 7 in use become 1, 2 and 3.
  TVykOddil c;
  c.ownFields = std::make_unique<TVykPole>();
  c.Fields = c.ownFields.get();
  c.Fields->EnsureFields(7);
  c.Fields->SetText(3, "tri");
  c.Hlava.Pole = c.Fields;
  c.Hlava.Col = 3;
  c.Hlava.Lin = 1;
  c.Hlava.MakeArrays();
  c.Hlava.SetCellField(0, 0, 1);
  c.Hlava.SetCellField(0, 1, 3);
  c.Hlava.SetCellField(0, 2, 7);
  ASSERT_EQ(c.CompactFields(), 0);
  EXPECT_EQ(c.Fields->FieldCount(), 3);
  EXPECT_EQ(c.Hlava.Matx, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_STREQ(c.Fields->GetText(2), "tri");
}

// The divided values of a section add their separators to its line set one
// cell after another; each joins the set through the set's index, so a
// separator is compared with the few lines at its place, not with every line
// the cells before it added. Separators of half a row stay apart; those of
// the whole row join across the rows.
TEST_F(SectionLayout, DividedValuesJoinTheLineSetThroughItsIndex) {
  ts::Shape s;
  s.ident = "B001";
  s.radku = 40, s.slpcu = 6, s.sirOdd = 200, s.vysRad = 5;
  WriteSection(s);
  const struct {
    int height;
    bool joined;
  } cases[] = {{50, false}, {100, true}};
  for (const auto& c : cases) {
    auto o = ReadSectionBlock(painter, SectionBlock(5, 5, 200, 250, "B001"));
    int64_t cells = 0;
    for (int32_t r = 1; r < o->Hlava.Lin; ++r)
      for (int32_t col = o->Predsl + 1; col < o->Hlava.Col; ++col) {
        const int32_t f = int32_t(o->Hlava.GetField(r, col));
        o->Fields->SetText(f, "12345");
        o->Fields->Field(f).Deleni = std::make_shared<TDeleni>();
        o->Fields->Field(f).Deleni->count = 10;
        o->Fields->Field(f).Deleni->height = c.height;
        ++cells;
      }
    ASSERT_EQ(cells, 40 * 6);
    const int64_t separators = cells * 9;
    size_t before = 0, after = 0;
    DrawPdf(painter, dir / "divided.pdf", QPageSize::A4, 1, [&](int) {
      before = o->Lines.entries.size();
      o->Lines.compared = 0;
      o->Draw();
      after = o->Lines.entries.size();
    });
    // A column's separators of one place meet at most a line a row.
    EXPECT_LE(o->Lines.compared, separators * (o->Hlava.Lin + 4)) << c.height;
    EXPECT_EQ(after - before, size_t(c.joined ? 6 * 9 : separators)) << c.height;
  }
}

// Separators of half a row never join those of the rows above and below, so
// a column's place gathers one per row; a new one must still be compared
// with about the same few lines however long the section grows.
TEST_F(SectionLayout, HalfRowSeparatorsCostTheSameWhateverTheSectionsLength) {
  const int rowCounts[] = {40, 160};
  double perSeparator[2] = {};
  for (int i = 0; i < 2; ++i) {
    ts::Shape s;
    s.ident = "B001";
    s.radku = rowCounts[i], s.slpcu = 6, s.sirOdd = 200, s.vysRad = 5;
    WriteSection(s);
    auto o = ReadSectionBlock(painter, SectionBlock(5, 5, 200, float(rowCounts[i]) * 5 + 50, "B001"));
    int64_t cells = 0;
    for (int32_t r = 1; r < o->Hlava.Lin; ++r)
      for (int32_t col = o->Predsl + 1; col < o->Hlava.Col; ++col) {
        const int32_t f = int32_t(o->Hlava.GetField(r, col));
        o->Fields->Field(f).Deleni = std::make_shared<TDeleni>();
        o->Fields->Field(f).Deleni->count = 10;
        o->Fields->Field(f).Deleni->height = 50;
        ++cells;
      }
    ASSERT_EQ(cells, int64_t(rowCounts[i]) * 6);
    const int64_t separators = cells * 9;
    size_t before = 0, after = 0;
    DrawPdf(painter, dir / "half_rows.pdf", QPageSize::A4, 1, [&](int) {
      before = o->Lines.entries.size();
      o->Lines.compared = 0;
      o->Draw();
      after = o->Lines.entries.size();
    });
    EXPECT_EQ(after - before, size_t(separators)) << rowCounts[i];
    perSeparator[i] = double(o->Lines.compared) / double(separators);
    EXPECT_LE(perSeparator[i], 4.0) << rowCounts[i] << " rows";
  }
  // Four times the rows: not noticeably more per separator.
  EXPECT_LE(perSeparator[1], perSeparator[0] * 1.25 + 0.5);
}

}  // namespace
}  // namespace qvo::formlib
