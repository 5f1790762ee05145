// Building statement pages from a sheet: parts over pages, check-sum rows,
// stripped codes, marked cells, landscape pages and explanation pages; and
// the pages printed by the print_form tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "formlib/deklar.h"
#include "formlib/fonts.h"
#include "formlib/oddil.h"
#include "formlib/pole.h"
#include "formlib/readbudget.h"
#include "formlib/table.h"
#include "formlib/sheetbuild.h"
#include "formlib/statement.h"
#include "formlib/vlozka.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/pdf_words.h"
#include "testkit/process.h"
#include "testkit/freesection.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace ts = testkit::section;

std::string Section(const std::string& ident, double sirOdd, double vysRad, int legSlo = 60, int radku = 3) {
  return ts::SheetSectionText(ident, sirOdd, vysRad, legSlo, radku);
}

class SheetBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFontMetricsProvider(std::make_shared<FixedFontMetrics>(1024, 2048));
    for (const char* d : {"vlo", "vzo", "odd", "odd/obj", "vyk", "vyk/obj"}) mkdir((dir / d).c_str(), 0755);
    SetFolders(dir.path());
    testkit::WriteWholeFile(dir / "odd/A050.o01", Section("A050", 170, 18));
    testkit::WriteWholeFile(dir / "odd/W.o01", Section("W", 250, 8));
    testkit::WriteWholeFile(dir / "vlo/VLOZZN.CSV", dt::SheetCodeCsv({{"0101", "t", "-XX-----"}}));
  }
  void TearDown() override {
    FreeSheetCodeList();
    SetFontMetricsProvider(nullptr);
    ResetLibraryState();
  }
  // A template of list S1 with N codes "1234/01".. for A050 and list S2 of
  // five codes for W, with explanation V1.
  void Template(int n, bool commonPrefix = true) {
    dt::SheetTemplate t;
    dt::TemplateList s1{"S1", {}, {}, 0, ""};
    for (int i = 1; i <= n; ++i) {
      char code[16];
      std::snprintf(code, sizeof code, "%s%02d", commonPrefix || i > 1 ? "1234/" : "9/", i);
      s1.codes.push_back({code, "Radek " + std::to_string(i)});
    }
    s1.codes[0].first = commonPrefix ? "1234/0101" : "0101";
    dt::TemplateList s2{"S2", {{"X1", "a"}, {"X2", "b"}}, {}, 1, ""};
    t.sections = {{"A050.o01", 0, {s1}, {}}, {"W.o01", 0, {s2}, {{"V1", "Vysvetlivka k oddilu W."}}}};
    dt::Style st;
    st.name = "ZAKLAD";
    st.font = "Arial";
    st.size = 10;
    t.zaklStyl = "ZAKLAD";
    t.styles = {st};
    testkit::WriteWholeFile(dir / "vzo/demo.z01", dt::TemplateText(t));
  }
  void Sheet(const std::vector<dt::SheetSectionText>& sections) {
    dt::Sheet s;
    s.vloVzor = "demo.z01";
    s.sections = sections;
    testkit::WriteWholeFile(dir / "vlo/demo.l01", dt::SheetText(s));
  }
  int Build(TVykaz& v) {
    TVlozka sheet;
    sheet.Path = dir / "vlo/demo.l01";
    if (sheet.Load()) return -1;
    sheet.UseStripGeometry = 1;
    return BuildStatementFromSheet(sheet, v);
  }
  std::vector<TVykOddil*> Sections(const TVykaz& v, int32_t page) {
    std::vector<TVykOddil*> r;
    v.doc.Page(page)->ForEach([&](TVykObjekt* o) {
      if (o->TypeLetter == 'O') r.push_back(static_cast<TVykOddil*>(o));
    });
    return r;
  }
  static std::string Cell(const TVykTable& t, int32_t row, int32_t col) {
    return t.Pole->FieldText(int32_t(t.CellField(row, col)));
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TVykKresli painter;
};

TEST_F(SheetBuild, ThirtyCodesInThreePartsWithCheckSumsAndMarks) {
  Template(30);
  Sheet({{"A050.o01", "", "S1", {}}});
  TVykaz v(&painter, 3);
  CurrentLineWeight = 35;  // left by a statement read before
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  EXPECT_EQ(v.doc.kind, 6);
  EXPECT_EQ(Sections(v, 0)[0]->LineWeight, 0);
  EXPECT_EQ(v.task.DtIdent, "DEMO");
  ASSERT_EQ(v.doc.count, 3);
  const char* labels[] = {"Kontrolní součet (ř. 01 až 12)", "Kontrolní součet (ř. 14 až 25)",
                          "Kontrolní součet (ř. 27 až 32)"};
  const int rows[] = {12, 12, 6};
  for (int p = 0; p < 3; ++p) {
    auto secs = Sections(v, p);
    ASSERT_EQ(secs.size(), 1u);
    TVykOddil& s = *secs[0];
    EXPECT_EQ(s.Radku, rows[p] + 1);
    EXPECT_EQ(Cell(s.LBlok, s.Radku, 0), Cz(labels[p]));
    EXPECT_EQ(Cell(s.Hlava, s.Radku, s.Predsl + 1), "X");
    EXPECT_EQ(s.PageFormat, &v.doc.Page(p)->format);
    EXPECT_EQ(v.doc.Page(p)->format.PageNo, p + 1);
  }
  TVykOddil& first = *Sections(v, 0)[0];
  // Row numbers run on; codes lose their common prefix; the list marks A050's row.
  EXPECT_EQ(Cell(first.Hlava, 1, first.Predsl), "01");
  EXPECT_EQ(Cell(first.Hlava, 13, first.Predsl), "13");
  EXPECT_EQ(Cell(Sections(v, 1)[0]->Hlava, 1, first.Predsl), "14");
  EXPECT_EQ(Cell(first.Hlava, 1, first.Predsl + 1), "0101");
  EXPECT_EQ(Cell(first.Hlava, 2, first.Predsl + 1), "02");
  EXPECT_EQ(Cell(first.LBlok, 2, 0), "Radek 2");
  EXPECT_EQ(Cell(first.Hlava, 1, first.Predsl + 2), "X");
  EXPECT_EQ(Cell(first.Hlava, 1, first.Predsl + 3), "X");
  EXPECT_EQ(Cell(first.Hlava, 1, first.Predsl + 4), "");
  EXPECT_EQ(Cell(first.Hlava, 2, first.Predsl + 2), "");
  // No explanation text: no holder.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(v.doc.Page(p)->objects.Count(), 1);
  EXPECT_TRUE(v.holders.empty());
  EXPECT_TRUE(ui.shown().empty());

  // Printed: three A4 pages whose text names the three ranges.
  std::string pdf = dir / "demo.pdf", out;
  ASSERT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "demo.l01", pdf}, &out), 0) << out;
  EXPECT_EQ(out, "PAGES 3\n");
  std::string text;
  ASSERT_EQ(testkit::RunProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  for (const char* l : labels) EXPECT_NE(text.find(l), std::string::npos) << l << "\n" << text;
}

TEST_F(SheetBuild, PrefixesLandscapeSectionsAndExplanationPages) {
  Template(3, false);
  Sheet({{"A050.o01", "", "S1", {}}, {"W.o01", "", "S2", {{"K", "V1"}}}});
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  ASSERT_EQ(v.doc.count, 2);
  TVykOddil& a = *Sections(v, 0)[0];
  EXPECT_EQ(Cell(a.Hlava, 2, a.Predsl + 1), "1234/02");  // one code without the prefix: all whole
  // The 250 mm section stands on a landscape page of its own.
  EXPECT_FLOAT_EQ(v.doc.Page(1)->format.Width, 297);
  EXPECT_FLOAT_EQ(v.doc.Page(1)->format.Height, 210);
  auto w = Sections(v, 1);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0]->NoteText, "Vysvetlivka k oddilu W.");
  ASSERT_EQ(v.holders.size(), 1u);
  EXPECT_EQ(v.holders[0]->Styl, "VysvVlozek");
  ASSERT_FALSE(v.holders[0]->Lines.empty());
  EXPECT_EQ(v.holders[0]->Lines[0].references, "W");

  std::string pdf = dir / "demo.pdf", out;
  ASSERT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "demo.l01", pdf}, &out), 0) << out;
  EXPECT_EQ(out, "PAGES 2\n");
  std::string info;
  ASSERT_EQ(testkit::RunProcess({"pdfinfo", "-f", "1", "-l", "2", pdf}, &info), 0);
  EXPECT_NE(info.find("Page    1 size:  595 x 842 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  842 x 595 pts"), std::string::npos) << info;
  std::string text;
  ASSERT_EQ(testkit::RunProcess({"pdftotext", "-layout", pdf, "-"}, &text), 0);
  EXPECT_NE(text.find("Vysvetlivka k oddilu W."), std::string::npos) << text;
}

// Sections are laid out from (0, 0) and placed by their origin alone: four
// 170 mm sections stand centred, one below the other, every one printed
// where the page's geometry puts it.
TEST_F(SheetBuild, SectionsStandAtTheirPagePositions) {
  Template(1);
  Sheet({{"A050.o01", "", "S1", {}}, {"A050.o01", "", "S1", {}}, {"A050.o01", "", "S1", {}},
         {"A050.o01", "", "S1", {}}});
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  std::vector<std::pair<int, TVykOddil*>> all;
  for (int p = 0; p < v.doc.count; ++p)
    for (TVykOddil* s : Sections(v, p)) all.push_back({p, s});
  ASSERT_EQ(all.size(), 4u);
  for (size_t i = 0; i < all.size(); ++i) {
    const TVykOddil& s = *all[i].second;
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(s.XOrg, 20);
    EXPECT_FLOAT_EQ(s.ScaleX, 1);
    EXPECT_FLOAT_EQ(s.ScaleY, 1);
    // The natural space starts at the section's own corner.
    EXPECT_FLOAT_EQ(s.TitleLayout.OriginX, 0);
    EXPECT_FLOAT_EQ(s.TitleLayout.OriginY, 0);
    EXPECT_FLOAT_EQ(s.LBlok.XOrg, 0);
    EXPECT_NEAR(s.VyskaZobr, s.Hlava.YOrg + s.Hlava.YLen + 5, 0.01);
    EXPECT_LE(s.YOrg + s.YLen, 297 - 10 + 0.01);
    if (i == 0 || all[i - 1].first != all[i].first) {
      EXPECT_FLOAT_EQ(s.YOrg, 10);
    } else {
      const TVykOddil& above = *all[i - 1].second;
      EXPECT_NEAR(s.YOrg, above.YOrg + above.VyskaZobr + 10, 0.01);
    }
  }

  std::string pdf = dir / "ctyri.pdf", out;
  ASSERT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "demo.l01", pdf}, &out), 0) << out;
  auto pages = testkit::PdfWords(pdf, dir / "ctyri.html");
  ASSERT_EQ(int(pages.size()), v.doc.count);
  const std::string sum = Cp1250ToUtf8(Cz("Kontrolní"));
  std::vector<size_t> seen(pages.size(), 0);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const TVykOddil& s = *all[i].second;
    const testkit::PageWords& words = pages[size_t(all[i].first)];
    ASSERT_EQ(words.count("A050"), Sections(v, all[i].first).size());
    // The sections of a page in their order from the top.
    auto ident = words.equal_range("A050");
    std::vector<testkit::WordBox> idents, sums;
    for (auto it = ident.first; it != ident.second; ++it) idents.push_back(it->second);
    for (auto [a, b] = words.equal_range(sum); a != b; ++a) sums.push_back(a->second);
    auto byTop = [](const testkit::WordBox& a, const testkit::WordBox& b) { return a.y0 < b.y0; };
    std::sort(idents.begin(), idents.end(), byTop);
    std::sort(sums.begin(), sums.end(), byTop);
    ASSERT_EQ(sums.size(), idents.size());
    const size_t k = seen[size_t(all[i].first)]++;
    // The ident in its box at the section's corner.
    EXPECT_GE(idents[k].x0, 20 - 0.5);
    EXPECT_LE(idents[k].x1, 20 + s.TitleLayout.BoxW + 0.5);
    EXPECT_GE(idents[k].y0, s.YOrg - 0.5);
    EXPECT_LE(idents[k].y1, s.YOrg + s.TitleLayout.BoxH + 0.5);
    // The check-sum legend in the last row of the left block, at the page's
    // left edge of the section.
    EXPECT_NEAR(sums[k].x0, 20, 1.0);
    const float rowTop = s.YOrg + s.LBlok.HorD[size_t(s.Radku)];
    EXPECT_GE(sums[k].y0, rowTop - 0.5);
    EXPECT_LE(sums[k].y1, rowTop + s.VysRad + 0.5);
  }
}

// Sections placed part by part over many pages, each W with its
// explanation, are arranged once after the last: every page lists its
// objects from the top, the notes follow their sections page by page, and
// arranging every page and sorting the notes again, as placing each section
// used to, changes nothing.
TEST_F(SheetBuild, ManySectionsStandInTheOrderPlacedWithTheirNotes) {
  Template(30);
  std::vector<dt::SheetSectionText> placed = {{"A050.o01", "", "S1", {}}};
  for (int i = 0; i < 9; ++i) placed.push_back({"W.o01", "", "S2", {{"K", "V1"}}});
  placed.push_back({"A050.o01", "", "S1", {}});
  Sheet(placed);
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  auto orders = [&] {
    std::vector<std::string> r;
    for (int p = 0; p < v.doc.count; ++p)
      v.doc.Page(p)->ForEach([&](TVykObjekt* o) {
        r.push_back(std::to_string(p) + o->TypeLetter + std::to_string(o->YOrg));
      });
    for (const NoteEntry& n : v.notes) r.push_back("note " + std::to_string(n.owner->PageFormat->PageNo) + "," + std::to_string(n.owner->YOrg));
    for (const TVykText* h : v.holders) r.push_back("holder " + std::to_string(h->PageFormat->PageNo));
    return r;
  };
  const std::vector<std::string> built = orders();
  std::vector<TVykObjekt*> explained;
  for (int p = 0; p < v.doc.count; ++p) {
    float top = -1;
    v.doc.Page(p)->ForEach([&](TVykObjekt* o) {
      EXPECT_GE(o->YOrg, top) << p;
      top = o->YOrg;
      if (o->TypeLetter == 'O' && !o->NoteText.empty()) explained.push_back(o);
    });
  }
  ASSERT_EQ(explained.size(), 9u);
  ASSERT_EQ(v.notes.size(), 9u);
  for (size_t i = 0; i < explained.size(); ++i) EXPECT_EQ(v.notes[i].owner, explained[i]) << i;
  EXPECT_GE(v.doc.count, 3 + 3 + 1);
  ASSERT_FALSE(v.holders.empty());

  for (int p = 0; p < v.doc.count; ++p) EXPECT_EQ(v.doc.Page(p)->Arrange(), 0);
  v.SortNotes();
  EXPECT_EQ(orders(), built);
}

// A row too tall for any page is refused whichever section holds it; a
// list of one or two entries never leaves a part without rows at a page's
// foot: the part starts on a new page.
TEST_F(SheetBuild, RowsThatNeverFitAndShortListsAtAPagesFoot) {
  auto write = [&](int first, int second) {
    dt::SheetTemplate t;
    dt::TemplateList s1{"S1", {}, {}, 0, ""}, s3{"S3", {}, {}, 0, ""};
    for (int i = 1; i <= first; ++i) s1.codes.push_back({"1/" + std::to_string(i), "Radek"});
    for (int i = 1; i <= second; ++i) s3.codes.push_back({"3/" + std::to_string(i), "Kratky"});
    t.sections = {{"A050.o01", 0, {s1}, {}}, {"B.o01", 0, {s3}, {}}};
    testkit::WriteWholeFile(dir / "vzo/demo.z01", dt::TemplateText(t));
    Sheet({{"A050.o01", "", "S1", {}}, {"B.o01", "", "S3", {}}});
  };
  testkit::WriteWholeFile(dir / "odd/B.o01", Section("B", 170, 200));
  write(2, 1);
  {
    TVykaz v(&painter, 3);
    EXPECT_EQ(Build(v), 1);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text, Cz("Vložka '") + (dir / "vlo/demo.l01") +
                                     Cz("' : oddíl 'B.o01' se s řádkem '3/1' nevejde na prázdnou stránku !"));
    EXPECT_LE(v.doc.count, 2);
  }
  testkit::WriteWholeFile(dir / "odd/B.o01", Section("B", 170, 18));
  for (int second = 1; second <= 2; ++second)
    for (int first = 1; first <= 14; ++first) {
      SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
      ui.Clear();
      write(first, second);
      TVykaz v(&painter, 3);
      ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
      int rows = 0;
      for (int p = 0; p < v.doc.count; ++p)
        for (TVykOddil* s : Sections(v, p)) {
          if (s->Ident != "B") continue;
          // Every part holds rows besides its check-sum row.
          EXPECT_GE(s->Radku, 2) << Cell(s->LBlok, s->Radku, 0);
          rows += s->Radku - 1;
        }
      EXPECT_EQ(rows, second);
    }
}

TEST_F(SheetBuild, AbandonedBuilds) {
  Template(3);
  struct Case {
    std::vector<dt::SheetSectionText> sections;
    std::string message;
  } cases[] = {
      {{{"A050.o01", "7", "S1", {}}}, ""},  // no such mutation
      {{{"NENI.o01", "", "S1", {}}}, "NENI.o01"},
      {{{"A050.o01", "", "S9", {}}}, "seznam 'S9' není obsažen u oddílu 'A050.o01' !"},
  };
  for (const Case& c : cases) {
    ui.Clear();
    Sheet(c.sections);
    TVykaz v(&painter, 3);
    EXPECT_EQ(Build(v), 1);
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_NE(ui.shown().back().text.find(Cz(c.message)), std::string::npos) << ui.shown().back().text;
    EXPECT_EQ(WithoutMarks(LibError()), "");
  }
  // A section of one row has no pattern row apart from its check-sum row.
  testkit::WriteWholeFile(dir / "odd/A050.o01", Section("A050", 170, 18, 60, 1));
  ui.Clear();
  Sheet({{"A050.o01", "", "S1", {}}});
  {
    TVykaz v(&painter, 3);
    EXPECT_EQ(Build(v), 1);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(Cz("nemá zvlášť vzorový a součtový řádek !")), std::string::npos);
  }
  // Nor has a section whose mutation keeps one of its three rows.
  {
    ts::Shape one;
    one.ident = "A050";
    one.radku = 3;
    one.slpcu = 4;
    one.vysRad = 18;
    one.rowTexts = {"vzor", "dalsi", "soucet"};
    one.mutations = {{"1", "", "2", "*"}};
    testkit::WriteWholeFile(dir / "odd/A050.o01", ts::SectionText(one));
    ui.Clear();
    Sheet({{"A050.o01", "1", "S1", {}}});
    TVykaz v(&painter, 3);
    EXPECT_EQ(Build(v), 1);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(Cz("nemá zvlášť vzorový a součtový řádek !")), std::string::npos)
        << ui.shown()[0].text;
  }
  // A row that cannot fit even an empty page: one message naming sheet, section and code.
  testkit::WriteWholeFile(dir / "odd/A050.o01", Section("A050", 170, 200));
  ui.Clear();
  Sheet({{"A050.o01", "", "S1", {}}});
  TVykaz v(&painter, 3);
  EXPECT_EQ(Build(v), 1);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Vložka '") + (dir / "vlo/demo.l01") +
                                   Cz("' : oddíl 'A050.o01' se s řádkem '1234/0101' nevejde na prázdnou stránku !"));
  std::string out;
  EXPECT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "demo.l01", dir / "x.pdf"}, &out), 1);
  EXPECT_NE(out.find("demo.l01' : oddíl 'A050.o01' se s řádkem '1234/0101' nevejde na prázdnou stránku"),
            std::string::npos)
      << out;
}

// A sheet built within a read bound that runs out on the way, wherever it
// runs out (loading a part's section file or adding a part's rows): the
// build stops with the bound's reason in one box, and every cell of every
// section placed names a field of its table.
TEST_F(SheetBuild, ABuildPastItsReadBoundStopsWithTheReasonAndMakesEveryCellsField) {
  Template(30);
  Sheet({{"A050.o01", "", "S1", {}}});
  auto build = [&](int64_t bound, TVykaz& v) {
    ReadBudgetScope scope(bound);
    const int r = Build(v);
    return std::pair{r, ReadBudgetTaken()};
  };
  // Measured on the second build: the first also puts the styles into the
  // painter's table, which the later builds find there.
  int64_t whole = 0;
  for (int i = 0; i < 2; ++i) {
    TVykaz v(&painter, 3);
    const auto [r, taken] = build(ReadBudgetScope::kBytes, v);
    ASSERT_EQ(r, 0);
    whole = taken;
  }
  const std::string reason = Cz("Soubory, tabulky, pole a objekty formuláře jsou dohromady příliš velké !");
  int whileAddingRows = 0;
  for (int64_t bound = whole / 4; bound < whole; bound += std::max<int64_t>(1, whole / 100)) {
    ui.Clear();
    ClearLibError();
    TVykaz v(&painter, 3);
    EXPECT_EQ(build(bound, v).first, 1) << bound << " of " << whole;
    ASSERT_EQ(ui.shown().size(), 1u) << bound << " of " << whole;
    const std::string& shown = ui.shown()[0].text;
    EXPECT_NE(shown.find(reason), std::string::npos) << shown;
    // The read of a file names its place; the rows' refusal is the reason alone.
    if (shown == reason) ++whileAddingRows;
    EXPECT_EQ(WithoutMarks(LibError()), "");
    for (int32_t p = 0; p < v.doc.count; ++p)
      for (TVykOddil* s : Sections(v, p))
        for (const TVykTable* t : {static_cast<const TVykTable*>(&s->Hlava), static_cast<const TVykTable*>(&s->LBlok)})
          for (uint32_t f : t->Matx)
            ASSERT_LE(int64_t(f), s->Fields->FieldCount()) << "page " << p + 1 << ", bound " << bound << " of " << whole;
  }
  EXPECT_GT(whileAddingRows, 0);
}

TEST_F(SheetBuild, MultiLineRowsAndTheIdentificationStrip) {
  dt::SheetTemplate t;
  // The legend cell is 60 % of 170 mm less its margins; a long text takes three lines.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "slovo ";
  dt::TemplateList s1{"S1", {{"01", "kratky"}, {"02", longText}, {"03", "kratky"}}, {}, 0, ""};
  t.sections = {{"A050.o01", 0, {s1}, {}}};
  testkit::WriteWholeFile(dir / "vzo/demo.z01", dt::TemplateText(t));
  dt::Sheet sh;
  sh.vloVzor = "demo.z01";
  sh.identHeight = 20;
  sh.identTop = 5;  // in the top quarter: the top margin becomes 30 mm
  sh.sections = {{"A050.o01", "", "S1", {}}};
  testkit::WriteWholeFile(dir / "vlo/demo.l01", dt::SheetText(sh));
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  TVykOddil& s = *Sections(v, 0)[0];
  EXPECT_FLOAT_EQ(s.YOrg, 30);
  int lines = s.LBlok.MeasureCellText(2, 0, nullptr, "", false);
  ASSERT_GT(lines, 1);
  auto height = [&](int32_t r) { return s.LBlok.HorD[size_t(r) + 1] - s.LBlok.HorD[size_t(r)]; };
  EXPECT_NEAR(height(2) - height(1), float(lines - 1) * 3.5f, 0.01);
  EXPECT_NEAR(height(3), height(1), 0.01);
  EXPECT_NEAR(s.Hlava.HorD[3] - s.Hlava.HorD[2], height(2), 0.01);
}

// A legend cell in a style of its own (28 points) is measured in it, and the
// rows measured after it count their lines in the section's font again: a
// code whose text takes one line keeps the row height it has without the
// styled cell.
TEST_F(SheetBuild, ALegendCellInItsOwnStyleLeavesTheLaterRowsTheirHeight) {
  std::string oneLine;
  for (int i = 0; i < 8; ++i) oneLine += "slovo ";
  dt::SheetTemplate t;
  dt::TemplateList s1{"S1", {{"01", oneLine}, {"02", "kratky"}}, {}, 0, ""};
  t.sections = {{"A050.o01", 0, {s1}, {}}};
  testkit::WriteWholeFile(dir / "vzo/demo.z01", dt::TemplateText(t));
  Sheet({{"A050.o01", "", "S1", {}}});
  auto rowHeights = [&](bool styled) {
    std::string text = Section("A050", 170, 18);
    if (styled) {
      dt::Style big;
      big.name = "VELKY";
      big.font = "Arial";
      big.size = 28;
      text.insert(text.find("STYL(\r\n") + 7, dt::StyleText(big));
      // Field 25 is the legend cell of the column-label row, above the codes.
      text.insert(text.find("  26=\r\n"), "  25=\r\n   Styl=\"VELKY\"\r\n   *\r\n");
    }
    testkit::WriteWholeFile(dir / "odd/A050.o01", text);
    TVykaz v(&painter, 3);
    EXPECT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
    std::vector<float> heights;
    if (v.doc.count < 1 || Sections(v, 0).empty()) return heights;
    const TVykOddil& s = *Sections(v, 0)[0];
    if (styled) {
      EXPECT_EQ(s.LBlok.Pole->Field(int32_t(s.LBlok.CellField(0, 0))).Styl(), "VELKY");
      const std::string probe = oneLine;
      EXPECT_GT(s.LBlok.MeasureCellText(0, 0, probe.c_str(), "", false), 1);
    }
    for (size_t r = 0; r + 1 < s.LBlok.HorD.size(); ++r) heights.push_back(s.LBlok.HorD[r + 1] - s.LBlok.HorD[r]);
    EXPECT_EQ(Cell(s.LBlok, 1, 0), oneLine);
    return heights;
  };
  const std::vector<float> plain = rowHeights(false);
  ASSERT_GE(plain.size(), 3u);
  EXPECT_FLOAT_EQ(plain[1], 18);  // the code's text is one line in the section's font
  EXPECT_EQ(rowHeights(true), plain);
}

TEST_F(SheetBuild, TooLongExplanationsAreDropped) {
  dt::SheetTemplate t;
  dt::TemplateList s2{"S2", {{"X1", "a"}}, {}, 0, ""};
  std::string part;
  for (int i = 0; i < 4000; ++i) part += "dlouhy te ";
  t.sections = {{"W.o01", 0, {s2}, {{"V1", part}, {"V2", part}}}};
  testkit::WriteWholeFile(dir / "vzo/demo.z01", dt::TemplateText(t));
  Sheet({{"W.o01", "", "S2", {{"K", "V1"}, {"K", "V2"}}}});
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Příliš dlouhé vysvětlivky k oddílu W.o01 !"));
  EXPECT_EQ(Sections(v, 0)[0]->NoteText, "");
  EXPECT_TRUE(v.holders.empty());
  EXPECT_EQ(WithoutMarks(LibError()), "");
}

TEST_F(SheetBuild, ExplanationsThatFitNoPageEndTheBuild) {
  dt::SheetTemplate t;
  dt::TemplateList s2{"S2", {{"X1", "a"}}, {}, 0, ""};
  t.sections = {{"W.o01", 0, {s2}, {{"V1", "Vysvetlivka"}}}};
  dt::Style huge;
  huge.name = "ZAKLAD";
  huge.font = "Arial";
  huge.size = 1000;  // one line is taller than any page
  t.zaklStyl = "ZAKLAD";
  t.styles = {huge};
  testkit::WriteWholeFile(dir / "vzo/demo.z01", dt::TemplateText(t));
  Sheet({{"W.o01", "", "S2", {{"K", "V1"}}}});
  TVykaz v(&painter, 3);
  EXPECT_EQ(Build(v), 1);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Vložka '") + (dir / "vlo/demo.l01") + Cz("' : vysvětlivku 'W' nelze umístit na stránku !"));
  EXPECT_LE(v.doc.count, 3);
}

// Without a template no rows are added, but a section still stands on a
// page of its own shape: a 250 mm section after a 170 mm one goes to a
// landscape page, and a 170 mm one after it back to a portrait page.
TEST_F(SheetBuild, WithoutATemplateEachSectionStandsOnAPageOfItsShape) {
  dt::Sheet s;
  s.sections = {{"A050.o01", "", "S1", {}}, {"W.o01", "", "S2", {}}, {"A050.o01", "", "S1", {}}};
  testkit::WriteWholeFile(dir / "vlo/demo.l01", dt::SheetText(s));
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  ASSERT_EQ(v.doc.count, 3);
  for (int32_t p = 0; p < 3; ++p) {
    const TPageFormat& f = v.doc.Page(p)->format;
    auto on = Sections(v, p);
    ASSERT_EQ(on.size(), 1u) << "page " << p;
    EXPECT_LE(on[0]->XOrg + on[0]->XLen, f.Width) << "page " << p;
    EXPECT_GE(on[0]->XOrg, 0) << "page " << p;
  }
  EXPECT_FLOAT_EQ(v.doc.Page(1)->format.Width, 297);
  EXPECT_FLOAT_EQ(v.doc.Page(2)->format.Width, 210);
}

// The parts of one long section refer to its global note under one name:
// the note names the section once, however many pages its rows take, and
// no part is refused for too many references.
TEST_F(SheetBuild, ThePartsOfALongSectionReferToItsGlobalNoteOnce) {
  std::string text = Section("A050", 170, 18);
  text.replace(text.find("  Radku="), 0, "  GloVys=\"X\"\r\n");
  testkit::WriteWholeFile(dir / "odd/A050.o01", text);
  testkit::WriteWholeFile(dir / "odd/obj/X.xpl", dt::NoteFileText("Spolecna"));
  Template(300);
  Sheet({{"A050.o01", "", "S1", {}}});
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  ASSERT_GT(v.doc.count, 16);
  EXPECT_TRUE(ui.shown().empty()) << ui.shown()[0].text;
  ASSERT_EQ(v.notes.size(), 1u);
  EXPECT_EQ(v.notes[0].references, "A050");
}

// Each page part loads the section file anew: the question whether its
// missing free section may be replaced by the version found is asked once
// for the whole sheet, and every part takes the answer.
TEST_F(SheetBuild, TheFreeSectionQuestionIsAskedOncePerSheet) {
  mkdir((dir / "vod").c_str(), 0755);
  testkit::freesec::Contents predecessor;
  predecessor.ident = "P1";
  predecessor.sirka = 30, predecessor.vyska = 20;
  predecessor.objects = {dt::TextAt(0, 0, "pred", 30, 20)};
  testkit::WriteWholeFile(dir / "vod/P1.w03", testkit::freesec::ContentsText(predecessor));
  std::string text = Section("A050", 170, 18);
  text.replace(text.find("  Radku="), 0, "  PredrVerze=1\r\n  PredrVyska=20\r\n  PredrIdent=\"P1\"\r\n");
  testkit::WriteWholeFile(dir / "odd/A050.o01", text);
  Template(30);
  Sheet({{"A050.o01", "", "S1", {}}});
  ui.Queue(ui::Button::Yes);
  TVykaz v(&painter, 3);
  ASSERT_EQ(Build(v), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  ASSERT_EQ(v.doc.count, 3);
  EXPECT_EQ(ui.shown().size(), 1u);
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(Sections(v, p)[0]->PredrVerze, 3) << "page " << p;
  // The next sheet asks again.
  ui.Clear();
  ui.Queue(ui::Button::No);
  TVykaz again(&painter, 3);
  EXPECT_NE(Build(again), 0);
  EXPECT_EQ(ui.shown().size(), 1u);
}

TEST(SheetBuildTables, NotesTakeTheTextOfTheMutation) {
  TVykPole pole;
  pole.EnsureFields(2);
  const std::string variants = std::string("zaklad") + kVariantStart + "1" + kVariantKeyEnd + "pro jednicku" +
                               kVariantStart + "2" + kVariantKeyEnd + "pro dvojku";
  pole.AddNote(1, variants);
  pole.AddNote(2, "bez variant");
  TVykTable t;
  t.Lin = 1;
  t.Col = 2;
  t.XLen = 10;
  t.YLen = 5;
  t.MakeArrays();
  t.Pole = &pole;
  t.Matx = {1, 2};
  t.AdaptToMutation("2", true);
  EXPECT_EQ(std::string(pole.GetFieldNote(1, 1)), "pro dvojku");
  EXPECT_EQ(std::string(pole.GetFieldNote(2, 1)), "bez variant");
}

}  // namespace
}  // namespace qvo::formlib
