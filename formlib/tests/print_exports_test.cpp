// The print exports: one job over pages of several forms, the fit to the
// paper, tiles and orientation, page numbers, the one-call range, the
// refusals, and the job's end when the forms close.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/painter.h"
#include "formlib/readbudget.h"
#include "formlib/tests/section_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/freesection.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::formlib {
namespace {

namespace kt = testkit::kzortree;
namespace dt = testkit::deftext;
namespace fs = testkit::freesec;

// A statement of the given pages (object blocks), Width x Height mm, without a strip.
std::string Statement(const std::string& ident, double width, double height, const std::vector<std::string>& pages) {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted(ident)}, {"DtSirka", dt::Fixed4(width)}, {"DtVyska", dt::Fixed4(height)}};
  dt::Style st;
  st.name = "NORMAL";
  st.font = "Arial";
  st.size = 9;
  s.styles = {st};
  for (const std::string& objects : pages) {
    dt::StatementPage p;
    p.objects = objects;
    s.pages.push_back(p);
  }
  return dt::StatementText(s);
}

// A page whose objects need Factor of the 208 mm an A4 sheet offers across
// (its width less 2 mm): LEVA at 20 mm and PRAVA at 120 mm, an empty box
// centred on the page spans the rest.
std::string FitPage(double factor) {
  double used = 208 * factor;
  return dt::TextAt(20, 100, "LEVA", 40, 8) + dt::TextAt(120, 100, "PRAVA", 40, 8) +
         dt::TextAt((210 - used) / 2, 150, "", used, 5);
}

class PrintExports : public ::testing::Test {
 protected:
  void SetUp() override {
    UzavriPozadiKzor();
    kt::WriteTree(dir.path());
    kt::Options b;
    b.ident = "BBB";
    testkit::WriteWholeFile(dir / "vyk/B.V01", kt::StatementFile(b, 1));
  }
  void TearDown() override {
    UzavriPozadiKzor();
    ResetLibraryState();
  }
  int32_t Open(const std::string& part) {
    int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
    EXPECT_EQ(OtevriPozadiKzor(&handle, nullptr, "", dir.path().c_str(), part.c_str(), &pages, &r1, &r2, 0,
                               "/nikde/qvo32"),
              0)
        << part;
    ui.Clear();  // the note that no window was given
    return handle;
  }
  KzorPrintSettings To(const std::string& pdf) {
    KzorPrintSettings s{};
    s.size = sizeof s;
    s.paper = 9;
    std::snprintf(s.outputFile, sizeof s.outputFile, "%s", pdf.c_str());
    return s;
  }
  // Prints the (handle, page) pairs as one job into Pdf: every result 0.
  void PrintJob(const std::string& pdf, const std::vector<std::pair<int32_t, int>>& pages, bool numbers) {
    KzorPrintSettings s = To(pdf);
    ASSERT_EQ(TiskniPozadiKzorOpen(pages[0].first, uint16_t(pages[0].second), numbers, nullptr, &s), 0);
    for (const auto& [handle, page] : pages) EXPECT_EQ(TiskniPozadiKzorPage(handle, uint16_t(page), nullptr, &s), 0);
    EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  }
  std::vector<PageWords> Words(const std::string& pdf) { return PdfWords(pdf, dir / "words.html"); }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

QImage Painted(int32_t handle, int32_t page, int32_t* code = nullptr) {
  QImage img(300, 420, QImage::Format_RGB32);
  img.setDotsPerMeterX(2835);
  img.setDotsPerMeterY(2835);
  img.fill(Qt::white);
  QPainter p(&img);
  int32_t r = KresliPozadiKzor(handle, reinterpret_cast<KzorCanvas*>(&p), page, 0, 0);
  if (code) *code = r;
  return img;
}

bool AllWhite(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

// The number printed at the foot of a sheet SheetHeight mm high: the lowest
// word in its last 20 mm.
std::string FootNumber(const PageWords& words, double sheetHeight = 297) {
  std::string found;
  double lowest = sheetHeight - 20;
  for (const auto& [text, box] : words)
    if (box.y0 > lowest) lowest = box.y0, found = text;
  return found;
}

TEST_F(PrintExports, PagesOfTwoPartsGoIntoOneJobOnTheFirstPartsPrinter) {
  int32_t a = Open("TEST.V01"), b = Open("B.V01");
  FormSlot *sa, *sb;
  ASSERT_EQ(FindForm(a, sa), 0);
  ASSERT_EQ(FindForm(b, sb), 0);
  QImage before = Painted(a, 1);
  int32_t resA = sa->painter->ResolutionX(), resB = sb->painter->ResolutionX();

  std::string aba = dir / "aba.pdf", alone = dir / "b.pdf";
  PrintJob(aba, {{a, 1}, {b, 1}, {a, 2}}, true);
  PrintJob(alone, {{b, 1}}, true);
  EXPECT_TRUE(ui.Texts().empty());
  std::string info;
  ASSERT_EQ(testkit::RunProcess({"pdfinfo", aba}, &info), 0);
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("TEST 1-01/1"), std::string::npos) << info;

  std::vector<PageWords> words = Words(aba), single = Words(alone);
  ASSERT_EQ(words.size(), 3u);
  ASSERT_EQ(single.size(), 1u);
  // B's page comes out where B alone puts it.
  ASSERT_EQ(words[1].count("1.1"), 1u);
  ASSERT_EQ(single[0].count("1.1"), 1u);
  EXPECT_NEAR(words[1].find("1.1")->second.x0, single[0].find("1.1")->second.x0, 0.3);
  EXPECT_NEAR(words[1].find("1.1")->second.y0, single[0].find("1.1")->second.y0, 0.3);
  EXPECT_EQ(words[1].count("BBB"), 1u);  // B's own strip
  // Each sheet carries its page's number within its part.
  EXPECT_EQ(FootNumber(words[0]), "1");
  EXPECT_EQ(FootNumber(words[1]), "1");
  EXPECT_EQ(FootNumber(words[2]), "2");

  // Both forms are back on the screen as they were.
  EXPECT_EQ(sa->painter->ResolutionX(), resA);
  EXPECT_EQ(sb->painter->ResolutionX(), resB);
  EXPECT_FALSE(sb->painter->BorrowsPrintJob());
  EXPECT_EQ(Painted(a, 1), before);
}

// A part that borrows the job lays its notes out afresh for the printer,
// and again for the screen once the job is over, as the job's own form does.
TEST_F(PrintExports, ABorrowingPartsNotesAreLaidOutForThePrintAndAgainForTheScreen) {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted("NOTES")}, {"DtSirka", dt::Fixed4(210)}, {"DtVyska", dt::Fixed4(297)}};
  dt::Style st;
  st.name = "NORMAL";
  st.font = "Arial";
  st.size = 9;
  s.styles = {st};
  s.poznamka = "Vysvetlivka celeho vykazu, dost dlouha na nekolik radku textu v drzaku poznamek.";
  dt::TextKeys t;
  t.hasText = 0;
  dt::StatementPage pg;
  pg.objects = dt::TextBlock(dt::Box(20, 20, 60, 40), t);
  s.pages = {pg};
  testkit::WriteWholeFile(dir / "vyk/N.V01", dt::StatementText(s));
  const int32_t a = Open("TEST.V01"), b = Open("N.V01");
  Painted(b, 1);
  FormSlot* sb = nullptr;
  ASSERT_EQ(FindForm(b, sb), 0);
  ASSERT_EQ(sb->statement->holders.size(), 1u);
  TVykText* holder = sb->statement->holders[0];
  ASSERT_GE(holder->flowPosition, 0);  // laid out for the screen
  KzorPrintSettings ps = To(dir / "job.pdf");
  ASSERT_EQ(TiskniPozadiKzorOpen(a, 1, 0, nullptr, &ps), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(a, 1, nullptr, &ps), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(b, 1, nullptr, &ps), 0);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  EXPECT_EQ(holder->flowPosition, -1);  // to be laid out again for the screen
}

TEST_F(PrintExports, APageIsShrunkToThePaperOnlyBetween80And100Percent) {
  testkit::WriteWholeFile(dir / "vyk/FIT.V01", Statement("FIT", 210, 297, {FitPage(1.05), FitPage(1.21), FitPage(1.30)}));
  int32_t h = Open("FIT.V01");
  std::string pdf = dir / "fit.pdf";
  PrintJob(pdf, {{h, 1}, {h, 2}, {h, 3}}, false);
  std::vector<PageWords> words = Words(pdf);
  ASSERT_EQ(words.size(), 3u);
  const double expected[] = {1 / 1.05, 1 / 1.21, 1.0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(words[i].count("LEVA"), 1u) << i;
    ASSERT_EQ(words[i].count("PRAVA"), 1u) << i;
    double scale = (words[i].find("PRAVA")->second.x0 - words[i].find("LEVA")->second.x0) / 100;
    EXPECT_NEAR(scale, expected[i], 0.005) << "page " << i + 1;
  }
}

// The page number stands centred at the foot of the sheet, the same on a
// page shrunk to the paper as on one printed 1:1: the zoom is the page's,
// not the sheet's.
TEST_F(PrintExports, ThePageNumberStandsCentredAtTheFootOfAFittedPageToo) {
  testkit::WriteWholeFile(dir / "vyk/FIT.V01", Statement("FIT", 210, 297, {FitPage(1.0), FitPage(1 / 0.83)}));
  int32_t h = Open("FIT.V01");
  std::string pdf = dir / "cisla.pdf";
  PrintJob(pdf, {{h, 1}, {h, 2}}, true);
  std::vector<PageWords> words = Words(pdf);
  ASSERT_EQ(words.size(), 2u);
  double scale = (words[1].find("PRAVA")->second.x0 - words[1].find("LEVA")->second.x0) / 100;
  ASSERT_NEAR(scale, 0.83, 0.005);  // the second page is fitted
  const WordBox* number[2] = {};
  for (int i = 0; i < 2; ++i) {
    auto it = words[size_t(i)].find(std::to_string(i + 1));
    ASSERT_NE(it, words[size_t(i)].end()) << "page " << i + 1;
    number[i] = &it->second;
    EXPECT_NEAR((number[i]->x0 + number[i]->x1) / 2, 105, 0.3) << "page " << i + 1;
    EXPECT_GT(number[i]->y0, 297 - 20) << "page " << i + 1;
  }
  EXPECT_NEAR(number[1]->y0, number[0]->y0, 0.2);
}

// Objects of no width give nothing to fit by: the page prints 1:1, though
// their height alone (the page's) would call for 99 %. Their texts stand a
// letter a line. A page of objects without height prints its sheet too.
TEST_F(PrintExports, PagesOfObjectsWithoutWidthOrHeightPrintOneToOne) {
  testkit::WriteWholeFile(dir / "vyk/NULA.V01",
                          Statement("NULA", 210, 297,
                                    {dt::TextAt(20, 0, "H", 0, 8) + dt::TextAt(20, 289, "D", 0, 8),
                                     dt::TextAt(0, 100, "LEVA", 40, 0) + dt::TextAt(170, 100, "PRAVA", 40, 0)}));
  int32_t h = Open("NULA.V01");
  std::string pdf = dir / "nula.pdf";
  PrintJob(pdf, {{h, 1}, {h, 2}}, false);
  EXPECT_TRUE(ui.Texts().empty());
  std::vector<PageWords> words = Words(pdf);
  ASSERT_EQ(words.size(), 2u);
  ASSERT_EQ(words[0].count("H"), 1u);
  ASSERT_EQ(words[0].count("D"), 1u);
  EXPECT_NEAR(words[0].find("D")->second.y0 - words[0].find("H")->second.y0, 289, 0.3);
}

TEST_F(PrintExports, AWidePageIsTiledUnscaledAndTurnsItsSheets) {
  testkit::WriteWholeFile(dir / "vyk/WIDE.V01",
                          Statement("WIDE", 500, 150,
                                    {dt::TextAt(100, 50, "PRVNI", 40, 8) + dt::TextAt(400, 50, "DRUHY", 40, 8)}));
  int32_t a = Open("TEST.V01"), wide = Open("WIDE.V01");
  std::string pdf = dir / "wide.pdf";
  PrintJob(pdf, {{a, 1}, {wide, 1}}, true);
  EXPECT_EQ(PdfPageSizes(pdf, 3), (std::vector<std::string>{"595x842", "842x595", "842x595"}));
  std::vector<PageWords> words = Words(pdf);
  ASSERT_EQ(words.size(), 3u);
  ASSERT_EQ(words[1].count("PRVNI"), 1u);
  ASSERT_EQ(words[2].count("DRUHY"), 1u);
  // The second sheet starts 5 mm before the first one ends (297 - 5 mm).
  EXPECT_NEAR(words[2].find("DRUHY")->second.x0 - (400 - 292), words[1].find("PRVNI")->second.x0 - 100, 0.3);
  EXPECT_EQ(FootNumber(words[1], 210), "1");
  EXPECT_EQ(FootNumber(words[2], 210), "1");
}

// The caller's own sheets in the job (the program's comment of a
// statement): upright after a turned page, the job's first sheet taken as
// it stands while empty rather than left blank, none without a job.
TEST_F(PrintExports, TheCallerAddsUprightSheetsOfItsOwnToTheJob) {
  testkit::WriteWholeFile(dir / "vyk/WIDE.V01", Statement("WIDE", 500, 150, {dt::TextAt(100, 50, "PRVNI", 40, 8)}));
  int32_t wide = Open("WIDE.V01");
  EXPECT_EQ(TiskniPozadiKzorList(), nullptr);
  auto own = [](const char* text) {
    auto* p = reinterpret_cast<QPainter*>(TiskniPozadiKzorList());
    ASSERT_NE(p, nullptr);
    p->save();
    p->setFont(QFont("Liberation Sans", 12));
    p->drawText(QPointF(p->device()->logicalDpiX(), p->device()->logicalDpiY()), text);
    p->restore();
  };
  struct Case {
    const char* name;
    bool page;
    std::vector<std::string> sizes;
  } cases[] = {{"after", true, {"842x595", "842x595", "595x842"}}, {"alone", false, {"842x595"}}};
  for (const Case& c : cases) {
    std::string pdf = dir / (std::string(c.name) + ".pdf");
    KzorPrintSettings s = To(pdf);
    ASSERT_EQ(TiskniPozadiKzorOpen(wide, 1, 0, nullptr, &s), 0);
    if (c.page) ASSERT_EQ(TiskniPozadiKzorPage(wide, 1, nullptr, &s), 0);
    own("VLASTNI");
    EXPECT_EQ(TiskniPozadiKzorClose(), 0);
    EXPECT_EQ(PdfPageSizes(pdf, int(c.sizes.size())), c.sizes) << c.name;
    std::vector<PageWords> words = Words(pdf);
    ASSERT_EQ(words.size(), c.sizes.size()) << c.name;
    ASSERT_EQ(words.back().count("VLASTNI"), 1u) << c.name;
    EXPECT_NEAR(words.back().find("VLASTNI")->second.x0, 25.4, 0.5) << c.name;  // no transform left from the page
    EXPECT_EQ(TiskniPozadiKzorList(), nullptr);
  }
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(PrintExports, OneCallPrintsARangeOfOneForm) {
  int32_t h = Open("TEST.V01");
  struct Case {
    uint16_t first, last;
    int32_t code;
    int sheets;  // -1: no file
    bool text;
  };
  for (const Case& c : std::vector<Case>{{1, 2, 0, 2, true}, {2, 9, 0, 1, true}, {2, 1, 0, -1, false},
                                         {0, 2, 4, -1, false}, {3, 3, 4, -1, false}}) {
    std::string pdf = dir / ("range" + std::to_string(c.first) + std::to_string(c.last) + ".pdf");
    KzorPrintSettings s = To(pdf);
    EXPECT_EQ(TiskniPozadiKzorSpec(h, c.first, c.last, 0, nullptr, &s), c.code) << c.first << "-" << c.last;
    if (c.sheets < 0) {
      EXPECT_NE(access(pdf.c_str(), F_OK), 0);
      continue;
    }
    std::vector<PageWords> words = Words(pdf);
    ASSERT_EQ(int(words.size()), c.sheets) << c.first << "-" << c.last;
    EXPECT_EQ(words[0].empty(), !c.text);
  }
  // No job is left behind: painting goes on.
  EXPECT_EQ(TiskniPozadiKzorClose(), 1);
  EXPECT_FALSE(AllWhite(Painted(h, 1)));
}

TEST_F(PrintExports, JobStatesAndRefusals) {
  int32_t h = Open("TEST.V01");
  std::string pdf = dir / "job.pdf";
  KzorPrintSettings s = To(pdf);
  EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 1);  // no job
  EXPECT_EQ(TiskniPozadiKzorClose(), 1);
  EXPECT_EQ(TiskniPozadiKzorOpen(9, 1, 0, nullptr, &s), 3);
  EXPECT_EQ(TiskniPozadiKzorOpen(h, 0, 0, nullptr, &s), 4);
  EXPECT_EQ(TiskniPozadiKzorOpen(h, 3, 0, nullptr, &s), 4);

  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  int32_t code = -1;
  EXPECT_TRUE(AllWhite(Painted(h, 1, &code)));  // the screen waits for the job
  EXPECT_EQ(code, 0);
  EXPECT_EQ(TiskniPozadiKzorPage(9, 1, nullptr, &s), 3);
  EXPECT_EQ(TiskniPozadiKzorPage(-1, 1, nullptr, &s), 3);
  EXPECT_EQ(TiskniPozadiKzorPage(h, 3, nullptr, &s), 4);
  EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  EXPECT_EQ(TiskniPozadiKzorClose(), 1);
  EXPECT_FALSE(AllWhite(Painted(h, 1)));
  EXPECT_TRUE(ui.Texts().empty());

  // A file that cannot be written: the document does not start, no job runs.
  KzorPrintSettings bad = To("/nonexistent-folder/x.pdf");
  EXPECT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &bad), 2);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], Cz("Chyba začátku dokumentu !"));
  EXPECT_EQ(TiskniPozadiKzorClose(), 1);
  EXPECT_FALSE(AllWhite(Painted(h, 1)));

  // Settings that know only their size and paper: the rest defaults, so the
  // job goes to the default printer (here the host's default PDF file).
  if (!QPrinterInfo::defaultPrinterName().isEmpty()) return;  // a real printer would print
  std::string a5 = dir / "a5.pdf";
  SetDefaultPdfPath(a5);
  KzorPrintSettings shortOne = To(dir / "not-known.pdf");
  shortOne.paper = 11;
  shortOne.size = offsetof(KzorPrintSettings, paperWidth);
  EXPECT_EQ(TiskniPozadiKzorSpec(h, 1, 1, 0, nullptr, &shortOne), 0);
  SetDefaultPdfPath("");
  // A5, turned: the A4 page is wider than it.
  EXPECT_EQ(PdfPageSizes(a5, 1), std::vector<std::string>{"595x420"});
}

// A PDF named by pointer may lie below a folder deeper than the fixed field
// holds; a caller whose settings end before the pointer keeps the field.
TEST_F(PrintExports, APdfNamedByPointerMayBeLongerThanTheField) {
  int32_t h = Open("TEST.V01");
  std::string deep = dir.path() + "/";
  for (int i = 0; i < 3; ++i) {
    deep += "slozka" + std::to_string(i) + std::string(100, 'x') + "/";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep;
  }
  const std::string pdf = deep + "vykaz.pdf";
  ASSERT_GT(pdf.size(), sizeof(KzorPrintSettings::outputFile));
  KzorPrintSettings s = To(dir / "pole.pdf");
  s.outputPath = pdf.c_str();
  ASSERT_EQ(TiskniPozadiKzorSpec(h, 1, 1, 0, nullptr, &s), 0) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Words(pdf).size(), 1u);
  EXPECT_NE(access((dir / "pole.pdf").c_str(), F_OK), 0);
  // Settings of the size before the pointer: the field names the file.
  s.size = offsetof(KzorPrintSettings, outputPath);
  ASSERT_EQ(TiskniPozadiKzorSpec(h, 1, 1, 0, nullptr, &s), 0);
  EXPECT_EQ(Words(dir / "pole.pdf").size(), 1u);
  EXPECT_TRUE(ui.Texts().empty());
}

// Ten thousand empty frames of 170 x 250 mm dashed every 0.2 mm ask for
// forty million dashes: the page's dashes are counted against the work a
// page may take, and the page is refused with a box naming its file, once
// for each page however often it is drawn; the job stops with it.
TEST_F(PrintExports, APageOfTooManyDashesIsRefusedNamingItsFile) {
  std::string frames;
  dt::TextKeys empty;
  empty.hasText = 0;
  dt::Common box = dt::Box(20, 20, 170, 250);
  box.linTy = "1,1";
  const std::string frame = dt::TextBlock(box, empty);
  for (int i = 0; i < 10000; ++i) frames += frame;
  testkit::WriteWholeFile(dir / "vyk/DASH.V01", Statement("DASH", 210, 297, {frames, dt::TextAt(20, 20, "KLID")}));
  int32_t h = Open("DASH.V01");
  KzorPrintSettings s = To(dir / "carky.pdf");
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 6);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find("DASH.V01"), std::string::npos) << ui.Texts()[0];
  EXPECT_NE(ui.Texts()[0].find(Cz("příliš mnoho práce")), std::string::npos) << ui.Texts()[0];
  ui.Clear();
  // On a screen fine enough to show the dashes: refused again, not told again.
  QImage img(300, 420, QImage::Format_RGB32);
  img.setDotsPerMeterX(23622);
  img.setDotsPerMeterY(23622);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    // The frames' top left corner in view.
    EXPECT_EQ(KresliPozadiKzor(h, reinterpret_cast<KzorCanvas*>(&p), 1, -400, -400), 6);
  }
  EXPECT_TRUE(ui.Texts().empty());
  // The next page is no worse for it.
  int32_t code = -1;
  EXPECT_FALSE(AllWhite(Painted(h, 2, &code)));
  EXPECT_EQ(code, 0);
}

// Every character a page prints is work of its own: texts of a thousand
// characters each, within what a read may hold, make a page of millions of
// characters, which is refused naming its file, while a page of a million is
// printed.
TEST_F(PrintExports, APageOfTooManyCharactersIsRefusedNamingItsFile) {
  std::string words;
  while (words.size() < 1000) words += "slovo ";
  dt::TextKeys long_;
  long_.text = words.substr(0, 1000);
  const std::string text = dt::TextBlock(dt::Box(20, 20, 170, 250), long_);
  const struct {
    int texts;
    bool printed;
  } cases[] = {{1000, true}, {2500, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts);
    ui.Clear();
    std::string texts;
    for (int i = 0; i < c.texts; ++i) texts += text;
    const std::string name = "TEXTY" + std::to_string(c.texts) + ".V01";
    testkit::WriteWholeFile(dir / ("vyk/" + name), Statement("TEXTY", 210, 297, {texts}));
    int32_t h = Open(name);
    KzorPrintSettings s = To(dir / "texty.pdf");
    ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
    const int32_t page = TiskniPozadiKzorPage(h, 1, nullptr, &s);
    EXPECT_EQ(TiskniPozadiKzorClose(), 0);
    if (c.printed) {
      EXPECT_EQ(page, 0);
      EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
      continue;
    }
    EXPECT_EQ(page, 6);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find(name), std::string::npos) << ui.Texts()[0];
    EXPECT_NE(ui.Texts()[0].find(Cz("příliš mnoho práce")), std::string::npos) << ui.Texts()[0];
  }
}

// A text of a thousand characters filling a box of 170 x 250 mm at X, 20.
std::string ThousandCharacters(double x = 20) {
  std::string words;
  while (words.size() < 1000) words += "slovo ";
  dt::TextKeys long_;
  long_.text = words.substr(0, 1000);
  return dt::TextBlock(dt::Box(x, 20, 170, 250), long_);
}

// A table block of Col x Lin fields in Box, each divided as Deleni gives.
std::string DividedTable(const dt::Common& box, int col, int lin, const std::string& deleni) {
  namespace tb = testkit::table;
  tb::Table t;
  t.common = box;
  t.col = col;
  t.lin = lin;
  for (int i = 1; i <= col * lin; ++i) {
    tb::Field f;
    f.number = i;
    f.deleni = deleni;
    t.fields.push_back(f);
  }
  return tb::TableBlock(t);
}

// The pages of one job are bounded together, besides each on its own: pages
// each far within what a page may take print until the job has taken what
// it may; the page past that is refused with one box naming the form and
// the job, the pages after it are refused untold, and the job puts out no
// file (the pages before it would stand as a whole print). Under the full
// bound the same job prints.
TEST_F(PrintExports, AJobOfManyPagesIsBoundedAsAWholeAndLeavesNoFile) {
  constexpr int kPages = 10;
  testkit::WriteWholeFile(dir / "vyk/MNOHO.V01",
                          Statement("MNOHO", 210, 297, std::vector<std::string>(kPages, ThousandCharacters())));
  const int32_t h = Open("MNOHO.V01");
  struct Bound {
    ~Bound() { PrintJobStepBound() = kPrintJobSteps; }
  } restore;
  for (const int64_t bound : {int64_t(4000), kPrintJobSteps}) {
    SCOPED_TRACE(bound);
    ui.Clear();
    PrintJobStepBound() = bound;
    const std::string pdf = dir / "mnoho.pdf";
    KzorPrintSettings s = To(pdf);
    ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
    std::vector<int32_t> results;
    for (int page = 1; page <= kPages; ++page) results.push_back(TiskniPozadiKzorPage(h, uint16_t(page), nullptr, &s));
    EXPECT_EQ(TiskniPozadiKzorClose(), 0);
    if (bound == kPrintJobSteps) {
      EXPECT_EQ(results, std::vector<int32_t>(kPages, 0));
      EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
      EXPECT_EQ(PdfPageSizes(pdf, kPages).size(), size_t(kPages));
      continue;
    }
    // Some pages print, the first refused stops the job.
    const size_t refused = size_t(std::find(results.begin(), results.end(), 6) - results.begin());
    EXPECT_GE(refused, 1u) << ::testing::PrintToString(results);
    EXPECT_LT(refused, size_t(kPages)) << ::testing::PrintToString(results);
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i < refused ? 0 : 6) << i;
    ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_NE(ui.Texts()[0].find("MNOHO.V01"), std::string::npos) << ui.Texts()[0];
    EXPECT_NE(ui.Texts()[0].find(Cz("tisková úloha")), std::string::npos) << ui.Texts()[0];
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf)));
  }
}

// Five placements at X, 20 of free section NA, which places NB twenty times;
// NB holds ten texts of 21 characters: a thousand texts drawn through two
// free sections' transforms. Writes NA and NB into the tree's vod folder.
std::string NestedFreeSectionTexts(const testkit::TempDir& dir, double x) {
  ::mkdir((dir / "vod").c_str(), 0755);
  fs::Contents b;
  b.ident = "NB";
  b.sirka = b.vyska = 100;
  for (int i = 0; i < 10; ++i) b.objects.push_back(dt::TextAt(1, 1 + 9 * i, "abcdefghij klmnopqrst", 90, 8));
  testkit::WriteWholeFile(dir / "vod/NB.w01", fs::ContentsText(b));
  fs::Contents a;
  a.ident = "NA";
  a.sirka = a.vyska = 100;
  fs::Instance inner;
  inner.c = dt::Box(0, 0, 100, 100);
  inner.verVod = 1;
  inner.ident = "NB";
  a.objects = {""};
  for (int i = 0; i < 20; ++i) a.objects[0] += fs::VodilBlock(inner);
  testkit::WriteWholeFile(dir / "vod/NA.w01", fs::ContentsText(a));
  std::string placed;
  for (int i = 0; i < 5; ++i) {
    fs::Instance outer;
    outer.c = dt::Box(x, 20 + 25 * i, 100, 100);
    outer.verVod = 1;
    outer.ident = "NA";
    placed += fs::VodilBlock(outer);
  }
  return placed;
}

// A statement of twenty pages, each dense with fields divided into boxes
// whose separators are dashed (about half the work a page may take), prints
// whole under the job's own bound: a job of ordinary length is not refused
// for pages each within theirs.
TEST_F(PrintExports, TwentyPagesEachWithinTheirBoundPrintAsOneJob) {
  const std::string table = DividedTable(dt::Box(10, 20, 190, 250), 10, 30, "10,10,\"1,1\"");
  constexpr int kPages = 20;
  testkit::WriteWholeFile(dir / "vyk/HUSTA.V01",
                          Statement("HUSTA", 210, 297, std::vector<std::string>(kPages, table)));
  const int32_t h = Open("HUSTA.V01");
  const std::string pdf = dir / "husta.pdf";
  KzorPrintSettings s = To(pdf);
  // A page takes a large part of what a page may: the job as a whole takes
  // several times what the page may.
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  {
    StepBudgetScope measured;
    EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
    EXPECT_GT(StepsTaken(), StepBudgetScope::kSteps / 3);
  }
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  for (int page = 1; page <= kPages; ++page) EXPECT_EQ(TiskniPozadiKzorPage(h, uint16_t(page), nullptr, &s), 0) << page;
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(PdfPageSizes(pdf, kPages).size(), size_t(kPages));
}

// A page wider than the paper is drawn once for each sheet it is tiled on:
// each sheet pays only for the characters that fall on it, so the tiled page
// takes about the work the same texts take on a page of one sheet; texts
// placed through free sections within free sections as well as texts of the
// page.
TEST_F(PrintExports, EachSheetOfATiledPagePaysOnlyForWhatFallsOnIt) {
  struct Case {
    const char* what;
    std::function<std::string(double)> objects;
    int64_t least;  // the work on one sheet, at least
  };
  const Case cases[] = {
      // The blanks where lines break are not drawn.
      {"a text of the page", [](double x) { return ThousandCharacters(x); }, 900},
      {"texts in nested free sections", [&](double x) { return NestedFreeSectionTexts(dir, x); }, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    testkit::WriteWholeFile(dir / "vyk/UZKA.V01", Statement("UZKA", 210, 297, {c.objects(20)}));
    // At the far end of the wide page: every sheet before it has it to its right.
    testkit::WriteWholeFile(dir / "vyk/SIROKA.V01", Statement("SIROKA", 2000, 297, {c.objects(1800)}));
    auto taken = [&](const std::string& part, int* sheets) {
      const int32_t h = Open(part);
      const std::string pdf = dir / (part + ".pdf");
      KzorPrintSettings s = To(pdf);
      EXPECT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
      int64_t steps = 0;
      {
        StepBudgetScope work;
        EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
        steps = StepsTaken();
      }
      EXPECT_EQ(TiskniPozadiKzorClose(), 0);
      UzavriPozadiKzor();
      *sheets = int(Words(pdf).size());
      return steps;
    };
    int narrowSheets = 0, wideSheets = 0;
    const int64_t narrow = taken("UZKA.V01", &narrowSheets), wide = taken("SIROKA.V01", &wideSheets);
    EXPECT_EQ(narrowSheets, 1);
    EXPECT_GE(wideSheets, 8);
    EXPECT_GE(narrow, c.least);
    EXPECT_LT(wide, narrow + narrow / 2) << wide << " steps on " << wideSheets << " sheets, " << narrow << " on one";
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  }
}

// A page tiled over many sheets lays its texts out once: the sheets after
// the first draw the lines the first one broke, so the page breaks about as
// many lines as the same texts on a page of one sheet.
TEST_F(PrintExports, ATiledPageLaysItsTextsOutOnce) {
  struct Case {
    const char* what;
    std::function<std::string(double)> objects;
  };
  const Case cases[] = {
      {"a text of the page", [](double x) { return ThousandCharacters(x); }},
      {"texts in nested free sections", [&](double x) { return NestedFreeSectionTexts(dir, x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    testkit::WriteWholeFile(dir / "vyk/UZKA.V01", Statement("UZKA", 210, 297, {c.objects(20)}));
    testkit::WriteWholeFile(dir / "vyk/SIROKA.V01", Statement("SIROKA", 2000, 297, {c.objects(1800)}));
    auto broken = [&](const std::string& part) {
      const int32_t h = Open(part);
      FormSlot* slot = nullptr;
      EXPECT_EQ(FindForm(h, slot), 0);
      KzorPrintSettings s = To(dir / (part + ".pdf"));
      EXPECT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
      const int64_t before = slot->painter->linesBroken;
      EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
      const int64_t lines = slot->painter->linesBroken - before;
      EXPECT_EQ(TiskniPozadiKzorClose(), 0);
      UzavriPozadiKzor();
      return lines;
    };
    const int64_t narrow = broken("UZKA.V01"), wide = broken("SIROKA.V01");
    EXPECT_GT(narrow, 10);
    EXPECT_LT(wide, narrow + narrow / 2) << wide << " lines broken, " << narrow << " on one sheet";
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  }
}

// A table of a hundred fields side by side, each divided into 255 boxes
// whose separators are dashed every 0.2 mm, asks for some three million
// dashes: the separators and their dashes are counted, and the page is
// refused naming its file.
TEST_F(PrintExports, ATableOfFinelyDividedCellsIsRefusedNamingItsFile) {
  testkit::WriteWholeFile(dir / "vyk/DEL.V01",
                          Statement("DEL", 210, 297, {DividedTable(dt::Box(10, 20, 190, 250), 100, 1, "255,10,\"1,1\"")}));
  int32_t h = Open("DEL.V01");
  KzorPrintSettings s = To(dir / "deleni.pdf");
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 6);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find("DEL.V01"), std::string::npos) << ui.Texts()[0];
}

// A free section of a hundred v-fields each divided into 254 boxes, placed
// a hundred times over through nested sections: some two and a half million
// separators from a file of a few kilobytes. They are counted as lines
// drawn, and the page is refused naming its file.
TEST_F(PrintExports, APageOfFinelyDividedFreeSectionFieldsIsRefusedNamingItsFile) {
  ::mkdir((dir / "vod").c_str(), 0755);
  fs::Contents inner;
  inner.ident = "DB";
  inner.sirka = inner.vyska = 100;
  inner.objects = {""};
  for (int i = 0; i < 100; ++i) {
    fs::Vpole v;
    v.c = dt::Box(0, i, 100, 1);
    v.deleni = "254,10,\"\",100,0,\"\",\"\"";
    inner.objects[0] += fs::VpoleBlock(v);
  }
  testkit::WriteWholeFile(dir / "vod/DB.w01", fs::ContentsText(inner));
  fs::Contents outer;
  outer.ident = "DA";
  outer.sirka = outer.vyska = 100;
  outer.objects = {""};
  fs::Instance placed;
  placed.c = dt::Box(0, 0, 100, 100);
  placed.verVod = 1;
  placed.ident = "DB";
  for (int i = 0; i < 20; ++i) outer.objects[0] += fs::VodilBlock(placed);
  testkit::WriteWholeFile(dir / "vod/DA.w01", fs::ContentsText(outer));
  std::string page;
  for (int i = 0; i < 5; ++i) {
    fs::Instance p;
    p.c = dt::Box(20, 20 + 25 * i, 100, 100);
    p.verVod = 1;
    p.ident = "DA";
    page += fs::VodilBlock(p);
  }
  testkit::WriteWholeFile(dir / "vyk/DVP.V01", Statement("DVP", 210, 297, {page}));
  const int32_t h = Open("DVP.V01");
  KzorPrintSettings s = To(dir / "dvp.pdf");
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 6);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_NE(ui.Texts()[0].find("DVP.V01"), std::string::npos) << ui.Texts()[0];
}

// A table across a page of many sheets, of fields divided into boxes: each
// sheet pays for the separators that fall on it, not for every separator of
// the page again, so the page prints sheet by sheet where one sheet could
// not take all its sheets' share of the work over again.
TEST_F(PrintExports, EachSheetOfATiledTablePaysOnlyForItsOwnSeparators) {
  testkit::WriteWholeFile(dir / "vyk/PAS.V01",
                          Statement("PAS", 3000, 100, {DividedTable(dt::Box(10, 20, 2980, 40), 300, 1, "200,10,\"\"")}));
  const int32_t h = Open("PAS.V01");
  const std::string pdf = dir / "pas.pdf";
  PrintJob(pdf, {{h, 1}}, false);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  ui.Clear();
  KzorPrintSettings s = To(pdf);
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  int64_t steps = 0;
  {
    StepBudgetScope measured(std::string(), 0, int64_t(1) << 40);
    EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
    steps = StepsTaken();
  }
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  const size_t sheets = PdfPageSizes(pdf, 20).size();
  EXPECT_GE(sheets, 10u);
  // The separators once, with those of a sheet's edges twice, and those of
  // the first sheet's collection of the page's lines.
  constexpr int64_t kSeparators = 300 * 199 * kDrawnLineSteps;
  EXPECT_LT(steps, 3 * kSeparators) << steps << " steps on " << sheets << " sheets";
}

// The table's line set holds the whole page's lines, its separators among
// them: a sheet the page is drawn on again draws those that fall on it, so
// the page draws its lines about twice over all its sheets (the separators
// and the set on its first), not once more for every sheet.
TEST_F(PrintExports, EachSheetOfATiledTableDrawsOnlyTheLinesThatFallOnIt) {
  testkit::WriteWholeFile(dir / "vyk/PAS.V01",
                          Statement("PAS", 3000, 100, {DividedTable(dt::Box(10, 20, 2980, 40), 300, 1, "200,10,\"\"")}));
  const int32_t h = Open("PAS.V01");
  FormSlot* slot = nullptr;
  ASSERT_EQ(FindForm(h, slot), 0);
  const std::string pdf = dir / "pas.pdf";
  KzorPrintSettings s = To(pdf);
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  const int64_t before = slot->painter->setLinesDrawn;
  EXPECT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
  const int64_t drawn = slot->painter->setLinesDrawn - before;
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  const size_t sheets = PdfPageSizes(pdf, 20).size();
  EXPECT_GE(sheets, 10u);
  constexpr int64_t kSeparators = 300 * 199;
  EXPECT_LT(drawn, 5 * kSeparators) << drawn << " lines on " << sheets << " sheets";
}

TEST_F(PrintExports, ClosingTheFormsEndsARunningJob) {
  int32_t h = Open("TEST.V01");
  std::string pdf = dir / "cut.pdf";
  KzorPrintSettings s = To(pdf);
  ASSERT_EQ(TiskniPozadiKzorOpen(h, 1, 0, nullptr, &s), 0);
  ASSERT_EQ(TiskniPozadiKzorPage(h, 1, nullptr, &s), 0);
  UzavriPozadiKzor();
  EXPECT_FALSE(PrintJobRunning());
  EXPECT_EQ(TiskniPozadiKzorClose(), 1);
  EXPECT_EQ(Words(pdf).size(), 1u);  // the document was ended, its page kept
  h = Open("TEST.V01");
  EXPECT_FALSE(AllWhite(Painted(h, 1)));
}

TEST_F(PrintExports, AnExceptionGives336AndLeavesOrEndsTheJobAsTheExportSays) {
  RegisterObjectKind("VYJTISK", [](TVykKresli*, TVykPole*, int32_t*) {
    return std::make_unique<ThrowsWhenDrawn>("tisk selhal");
  });
  dt::Common c;
  c.x = 20, c.y = 40, c.w = 10, c.h = 10;
  testkit::WriteWholeFile(dir / "vyk/VYJ.V01",
                          Statement("VYJ", 210, 297, {dt::TextAt(10, 10, "a") + dt::CommonText("VYJTISK(", c) + ")\r\n"}));
  int32_t good = Open("TEST.V01"), bad = Open("VYJ.V01");
  std::string pdf = dir / "vyj.pdf";
  KzorPrintSettings s = To(pdf);
  const std::string box = Cz("Výjimka KZOR32 při tisku pozadí (tisk selhal) !");
  ASSERT_EQ(TiskniPozadiKzorOpen(good, 1, 0, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(bad, 1, nullptr, &s), 336);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], box);
  EXPECT_TRUE(PrintJobRunning());  // a failed page leaves the job open
  EXPECT_EQ(TiskniPozadiKzorPage(good, 1, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);

  EXPECT_EQ(TiskniPozadiKzorSpec(bad, 1, 1, 0, nullptr, &s), 336);
  EXPECT_EQ(ui.Texts().back(), box);
  EXPECT_FALSE(PrintJobRunning());
  EXPECT_EQ(TiskniPozadiKzorClose(), 1);
  EXPECT_FALSE(AllWhite(Painted(good, 1)));
}

// A page that fails while shrunk to the paper leaves no zoom behind: the
// next page of the same form prints 1:1.
TEST_F(PrintExports, AFittedPageThatFailsLeavesNoZoomBehind) {
  RegisterObjectKind("VYJTISK", [](TVykKresli*, TVykPole*, int32_t*) {
    return std::make_unique<ThrowsWhenDrawn>("tisk selhal");
  });
  dt::Common c;
  c.x = 20, c.y = 40, c.w = 10, c.h = 10;
  testkit::WriteWholeFile(
      dir / "vyk/VYJ.V01",
      Statement("VYJ", 210, 297,
                {FitPage(1 / 0.83) + dt::CommonText("VYJTISK(", c) + ")\r\n", FitPage(1.0)}));
  int32_t bad = Open("VYJ.V01");
  std::string pdf = dir / "vyjzoom.pdf";
  KzorPrintSettings s = To(pdf);
  ASSERT_EQ(TiskniPozadiKzorOpen(bad, 1, 0, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorPage(bad, 1, nullptr, &s), 336);
  EXPECT_EQ(TiskniPozadiKzorPage(bad, 2, nullptr, &s), 0);
  EXPECT_EQ(TiskniPozadiKzorClose(), 0);
  std::vector<PageWords> words = Words(pdf);
  ASSERT_FALSE(words.empty());
  const PageWords& last = words.back();
  ASSERT_EQ(last.count("LEVA"), 1u);
  ASSERT_EQ(last.count("PRAVA"), 1u);
  EXPECT_NEAR((last.find("PRAVA")->second.x0 - last.find("LEVA")->second.x0) / 100, 1.0, 0.005);
}

// A sheet prints through the exports with the codes of its template.
TEST_F(PrintExports, ASheetPrintsWithItsTemplatesCodes) {
  std::string pdf = dir / "sheet.pdf", out;
  ASSERT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "TEST.L01", pdf}, &out), 0) << out;
  EXPECT_EQ(out, "PAGES 1\n");
  std::vector<PageWords> words = Words(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].count("0101"), 1u);
  EXPECT_EQ(words[0].count("0102"), 1u);
}

}  // namespace
}  // namespace qvo::formlib
