// Print jobs written as PDF: the orientation per page, tiles, the page number
// at the foot, the job name, the configured offset, and failures as boxes.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>

#include "formlib/kzorcfg.h"
#include "formlib/painter.h"
#include "formlib/print_bounds.h"
#include "formlib/tests/section_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/sanitized.h"

namespace qvo::formlib {
namespace {

TEST(Printing, PaperSizesAndOrientation) {
  struct Paper {
    int code, w10, l10;
    float w, h;
  };
  for (const Paper& p : std::vector<Paper>{{5, 0, 0, 215.9f, 355.6f}, {0, 2000, 3000, 200, 300}, {8, 0, 0, 297, 420},
                                           {99, 0, 0, 210, 297}, {1, 0, 0, 215.9f, 279.4f}}) {
    PrintSettings s;
    s.paper = p.code;
    s.paperWidth = p.w10;
    s.paperLength = p.l10;
    float w = 0, h = 0;
    PaperSize(w, h, &s);
    EXPECT_FLOAT_EQ(w, p.w) << p.code;
    EXPECT_FLOAT_EQ(h, p.h) << p.code;
  }
  TVykKresli p;
  EXPECT_EQ(p.ChooseOrientation(210), 1);
  EXPECT_EQ(p.ChooseOrientation(250), 2);
  EXPECT_EQ(p.ChooseOrientation(500), 2);  // 3 x 210 = 630 mm against 2 x 297 = 594 mm
  EXPECT_EQ(p.ChooseOrientation(600), 1);  // 4 x 210 = 840 mm against 3 x 297 = 891 mm
}

struct Page {
  float w, h;
  int number;
};

// Starts a job into Pdf on P (96 dpi, the standard style) with First's size;
// a painter that printed before keeps its style.
int StartPdfJob(TVykKresli& p, PrintSettings& settings, const std::string& pdf, const Page& first, bool numbers) {
  p.SetResolution(96, 96);
  if (p.styles.empty()) AddStandardStyle(p, 10);
  settings.outputFile = pdf;
  TPageFormat format;
  format.Width = first.w;
  format.Height = first.h;
  format.PageNo = first.number;
  return p.StartPrintJob(format, Cz("Výkaz"), numbers, "", &settings);
}

// Prints the pages into Pdf: each page gets a frame and its label at (50, 50).
int PrintPages(TVykKresli& p, const std::string& pdf, const std::vector<Page>& pages, bool numbers = true) {
  PrintSettings settings;
  if (int r = StartPdfJob(p, settings, pdf, pages[0], numbers)) return r;
  for (const Page& page : pages) {
    TPageFormat pf;
    pf.Width = page.w;
    pf.Height = page.h;
    pf.PageNo = page.number;
    if (int r = p.StartPrintPage(pf, "", &settings)) return r;
    int error = 0;
    do {
      p.SelectStyle("STANDARD");
      std::string label = "Strana" + std::to_string(page.number);
      p.TextOutMm(50, 50, label);
      p.DrawFrame(25, "", 10, 10, page.w - 20, page.h - 20);
    } while (p.NextSheet(error));
    if (error) return 10 + error;
    if (int r = p.FinishSheet()) return r;
  }
  return p.EndPrintJob();
}

int PrintPages(const std::string& pdf, const std::vector<Page>& pages, bool numbers = true) {
  TVykKresli p;
  return PrintPages(p, pdf, pages, numbers);
}

struct Word {
  double x0, y0, x1;
  std::string text;
};

std::vector<Word> Words(const std::string& pdf, int page, const testkit::TempDir& dir) {
  std::string html = dir / "words.html";
  testkit::RunProcess({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-bbox", pdf, html});
  std::string xml = testkit::ReadWholeFile(html);
  QRegularExpression re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  std::vector<Word> words;
  auto it = re.globalMatch(QString::fromStdString(xml));
  while (it.hasNext()) {
    auto m = it.next();
    words.push_back({m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72,
                     m.captured(3).toDouble() * 25.4 / 72, m.captured(4).toStdString()});
  }
  return words;
}

const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

TEST(Printing, AJobWrittenAsPdf) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  std::string pdf = dir / "tisk.pdf";
  ASSERT_EQ(PrintPages(pdf, {{210, 297, 1}, {250, 200, 2}, {500, 200, 3}, {210, 420, 4}}), 0);
  EXPECT_TRUE(ui.shown().empty());
  // 210 portrait; 250 landscape; 500 landscape on two sheets side by side; 420 high on two rows.
  EXPECT_EQ(PdfPageSizes(pdf, 6),
            (std::vector<std::string>{"595x842", "842x595", "842x595", "842x595", "595x842", "595x842"}));
  std::string info;
  testkit::RunProcess({"pdfinfo", pdf}, &info);
  EXPECT_NE(info.find(Cp1250ToUtf8(Cz("Výkaz/1"))), std::string::npos) << info;
  // The page number at the foot: centred on half the paper width, paper height - (line height + 1 mm).
  TVykKresli m;
  AddStandardStyle(m, 10);
  m.StyleFont("STANDARD");
  float lh = m.fonts[0].lineHeight;
  auto words = Words(pdf, 1, dir);
  const Word* number = Find(words, "1");
  ASSERT_TRUE(number);
  EXPECT_NEAR((number->x0 + number->x1) / 2, 105, 0.3);
  EXPECT_NEAR(number->y0, 297 - (lh + 1), 0.5);
  words = Words(pdf, 2, dir);  // landscape: half the paper height across
  ASSERT_TRUE(Find(words, "2"));
  EXPECT_NEAR((Find(words, "2")->x0 + Find(words, "2")->x1) / 2, 148.5, 0.3);
  EXPECT_NEAR(Find(words, "2")->y0, 210 - (lh + 1), 0.5);
  // The second tile of the wide page shows the page 292 mm further on.
  words = Words(pdf, 4, dir);
  EXPECT_FALSE(Find(words, "Strana3"));
  words = Words(pdf, 3, dir);
  ASSERT_TRUE(Find(words, "Strana3"));
  EXPECT_NEAR(Find(words, "Strana3")->x0, 50, 0.2);
}

TEST(Printing, TheConfiguredOffsetMovesTheContent) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  KzorSettings().ForcePrintXOffset = 600;  // one inch at 600 dpi
  ASSERT_EQ(PrintPages(dir / "posun.pdf", {{210, 297, 1}}, false), 0);
  KzorSettings() = KzorConfig();
  auto words = Words(dir / "posun.pdf", 1, dir);
  ASSERT_TRUE(Find(words, "Strana1"));
  EXPECT_NEAR(Find(words, "Strana1")->x0, 50 - 25.4, 0.2);
  // An implausible value is ignored with a warning.
  KzorSettings().ForcePrintXSize = -5;
  ASSERT_EQ(PrintPages(dir / "rovne.pdf", {{210, 297, 1}}, false), 0);
  KzorSettings() = KzorConfig();
  EXPECT_EQ(ui.shown().size(), 1u);
  words = Words(dir / "rovne.pdf", 1, dir);
  ASSERT_TRUE(Find(words, "Strana1"));
  EXPECT_NEAR(Find(words, "Strana1")->x0, 50, 0.2);
}

// A page is tiled over sheets of paper up to a bound: one of 9,999 mm by
// 9,999 mm would take 1,715 sheets, and is refused before the first; the
// job goes on with the next page.
TEST(Printing, APageOfTooManySheetsIsRefused) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  const std::string pdf = dir / "velka.pdf";
  TVykKresli p;
  PrintSettings settings;
  ASSERT_EQ(StartPdfJob(p, settings, pdf, {210, 297, 1}, false), 0);
  TPageFormat a4;
  a4.Width = 210;
  a4.Height = 297;
  a4.PageNo = 1;
  for (float size : {9999.0f, 99999.0f}) {
    TPageFormat huge = a4;
    huge.Width = huge.Height = size;
    huge.PageNo = 2;
    EXPECT_NE(p.StartPrintPage(huge, "", &settings), 0) << size;
    ASSERT_EQ(ui.shown().size(), 1u) << size;
    EXPECT_NE(ui.shown()[0].text.find(Cz("listů papíru")), std::string::npos) << ui.shown()[0].text;
    ui.Clear();
  }
  ASSERT_EQ(p.StartPrintPage(a4, "", &settings), 0);
  int error = 0;
  do p.TextOutMm(50, 50, "Strana1");
  while (p.NextSheet(error));
  EXPECT_EQ(p.FinishSheet(), 0);
  EXPECT_EQ(p.EndPrintJob(), 0);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(PdfPageSizes(pdf, 1), (std::vector<std::string>{"595x842"}));
}

// A job that begins no page puts out nothing: no file holding one blank
// sheet is left, and ending it is no failure. Its only page refused (told
// in a box), or no page asked for at all.
TEST(Printing, AJobThatPrintsNoPageLeavesNoFile) {
  const struct {
    const char* what;
    std::vector<float> sizes;  // the pages asked for, square, in mm
    size_t boxes;
  } cases[] = {
      {"no page", {}, 0},
      {"its only page refused", {9999.0f}, 1},
      {"every page refused", {9999.0f, 99999.0f}, 2},
  };
  for (const auto& c : cases) {
    ui::ScriptedUi ui;
    testkit::TempDir dir;
    const std::string pdf = dir / "prazdna.pdf";
    TVykKresli p;
    PrintSettings settings;
    ASSERT_EQ(StartPdfJob(p, settings, pdf, {210, 297, 1}, false), 0) << c.what;
    for (float size : c.sizes) {
      TPageFormat huge;
      huge.Width = huge.Height = size;
      huge.PageNo = 1;
      EXPECT_EQ(p.StartPrintPage(huge, "", &settings), 4) << c.what;
    }
    EXPECT_EQ(p.EndPrintJob(), 0) << c.what;
    EXPECT_EQ(ui.shown().size(), c.boxes) << c.what;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pdf))) << c.what;
    std::string info;
    EXPECT_NE(testkit::RunProcess({"pdfinfo", pdf}, &info), 0) << c.what << info;
    // The painter is free for the next job, which prints its page.
    ui.Clear();
    ASSERT_EQ(PrintPages(p, pdf, {{210, 297, 1}}, false), 0) << c.what;
    EXPECT_EQ(PdfPageSizes(pdf, 1), (std::vector<std::string>{"595x842"})) << c.what;
    EXPECT_TRUE(ui.shown().empty()) << c.what;
  }
}

// The sheets tiling adds are bounded for the whole job, not only per page:
// pages that reach the bound together fit, the next is refused with a box
// naming it, and pages of one sheet still print after it. Each sheet is a
// page of the file and costs its writing, so the job's bound is lowered to
// ten pages of ten sheets: the pages that reach it print in seconds where
// those reaching the program's own bound take minutes under the sanitizers.
// The release build prints those too, at the program's own bound.
TEST(Printing, AJobOfManyTiledPagesIsBounded) {
  ASSERT_EQ(TiledSheetsPerJobBound(), kMaxTiledSheetsPerJob);
  struct Case {
    int64_t bound;       // 0: the program's own
    float width, height;  // of each tiled page, on A4
    int sheets;          // the ten pages that fit take
    const char* text;    // the refusal of the eleventh says
  };
  const std::vector<Case> cases = {
      // A page as wide as the paper and ten sheets tall adds nine sheets.
      {10 * 9, 200, 2900, 100, "přes 90 listů papíru navíc"},
      // Pages of 240 sheets: ten add 2390, the eleventh would pass 2500.
      {0, 2000, 7000, 2400, "přes 2500 listů papíru navíc"},
  };
  for (const Case& c : cases) {
    if (c.bound == 0 && testkit::kSanitized) continue;
    SCOPED_TRACE(c.text);
    struct Bound {
      ~Bound() { TiledSheetsPerJobBound() = kMaxTiledSheetsPerJob; }
    } restore;
    if (c.bound != 0) TiledSheetsPerJobBound() = c.bound;
    ui::ScriptedUi ui;
    testkit::TempDir dir;
    TVykKresli p;
    PrintSettings settings;
    ASSERT_EQ(StartPdfJob(p, settings, dir / "dlazdice.pdf", {210, 297, 1}, false), 0);
    TPageFormat tiled;
    tiled.Width = c.width;
    tiled.Height = c.height;
    int printed = 0, sheets = 0;
    for (int page = 1; page <= 11; ++page) {
      tiled.PageNo = page;
      if (p.StartPrintPage(tiled, "", &settings) != 0) break;
      int error = 0;
      do ++sheets;
      while (p.NextSheet(error));
      ASSERT_EQ(error, 0);
      ASSERT_EQ(p.FinishSheet(), 0);
      ++printed;
    }
    EXPECT_EQ(printed, 10);
    EXPECT_EQ(sheets, c.sheets);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(Cz("Stránku 11 ")), std::string::npos) << ui.shown()[0].text;
    EXPECT_NE(ui.shown()[0].text.find(Cz(c.text)), std::string::npos) << ui.shown()[0].text;
    TPageFormat a4;
    a4.Width = 210;
    a4.Height = 297;
    a4.PageNo = 12;
    ASSERT_EQ(p.StartPrintPage(a4, "", &settings), 0);
    int error = 0;
    while (p.NextSheet(error)) {
    }
    EXPECT_EQ(p.FinishSheet(), 0);
    EXPECT_EQ(p.EndPrintJob(), 0);
  }
}

// A page printed with no job running starts its own job on the paper it is
// given: it is laid out for that paper, not for the paper of the job before.
TEST(Printing, APageWithoutAJobIsLaidOutForItsOwnPaper) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  TVykKresli p;
  PrintSettings a3;
  a3.paper = 8;
  ASSERT_EQ(StartPdfJob(p, a3, dir / "a3.pdf", {250, 200, 1}, false), 0);
  TPageFormat wide;
  wide.Width = 250;
  wide.Height = 200;
  wide.PageNo = 1;
  ASSERT_EQ(p.StartPrintPage(wide, "", &a3), 0);
  int error = 0;
  while (p.NextSheet(error)) {
  }
  ASSERT_EQ(p.FinishSheet(), 0);
  ASSERT_EQ(p.EndPrintJob(), 0);
  // A 250 mm wide page on A4 paper: one landscape sheet.
  PrintSettings a4;
  a4.outputFile = dir / "a4.pdf";
  ASSERT_EQ(p.StartPrintPage(wide, "", &a4), 0);
  EXPECT_EQ(p.Print()->columns, 1);
  EXPECT_EQ(p.Print()->rows, 1);
  int sheets = 1;
  while (p.NextSheet(error)) ++sheets;
  EXPECT_EQ(sheets, 1);
  ASSERT_EQ(p.FinishSheet(), 0);
  ASSERT_EQ(p.EndPrintJob(), 0);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(PdfPageSizes(dir / "a4.pdf", 1), (std::vector<std::string>{"842x595"}));
}

// One job of one A4 page into Pdf with "Strana1" at (50, 50), the printer's
// resolution forced to Dpi (0: the device's own, 600 for PDF).
int PrintAtResolution(TVykKresli& p, const std::string& pdf, int dpi) {
  KzorSettings().ForcePrintDevResX = KzorSettings().ForcePrintDevResY = dpi;
  const int r = PrintPages(p, pdf, {{210, 297, 1}}, false);
  KzorSettings() = KzorConfig();
  return r;
}

// A second job on a printer of another resolution (the user switched the
// printer between two prints) draws its text as the first job of a painter
// does: the fonts made for the first job's resolution are made anew.
TEST(Printing, ASecondJobAtAnotherResolutionDrawsTextAsAFirstJobDoes) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  struct Case {
    int first, second;
  } cases[] = {{0, 300}, {300, 0}, {150, 1200}};
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.first) + " dpi, then " + std::to_string(c.second) + " dpi";
    TVykKresli fresh, reused;
    ASSERT_EQ(PrintAtResolution(fresh, dir / "fresh.pdf", c.second), 0) << what;
    ASSERT_EQ(PrintAtResolution(reused, dir / "first.pdf", c.first), 0) << what;
    ASSERT_EQ(PrintAtResolution(reused, dir / "second.pdf", c.second), 0) << what;
    const auto a = PdfWords(dir / "fresh.pdf", dir / "fresh.html");
    const auto b = PdfWords(dir / "second.pdf", dir / "second.html");
    ASSERT_EQ(a.size(), 1u) << what;
    ASSERT_EQ(b.size(), 1u) << what;
    ASSERT_TRUE(a[0].count("Strana1")) << what;
    ASSERT_TRUE(b[0].count("Strana1")) << what;
    const WordBox wa = a[0].find("Strana1")->second, wb = b[0].find("Strana1")->second;
    EXPECT_NEAR(wb.x1 - wb.x0, wa.x1 - wa.x0, 0.3) << what << ": width of the word";
    EXPECT_NEAR(wb.y1 - wb.y0, wa.y1 - wa.y0, 0.3) << what << ": height of the word";
    EXPECT_NEAR(wb.x0, wa.x0, 0.3) << what;
    EXPECT_NEAR(wb.y0, wa.y0, 0.3) << what;
  }
  EXPECT_TRUE(ui.shown().empty());
}

TEST(Printing, FailuresAreShownAndReturned) {
  ui::ScriptedUi ui;
  TVykKresli p;
  TPageFormat pf;
  EXPECT_EQ(p.StartPrintJob(pf, "X", false, "Tiskarna-ktera-neni", nullptr), 1);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].caption, Cz("Chyba tisku !"));
  EXPECT_NE(ui.shown()[0].text.find("(101) OpenPrinter"), std::string::npos);
  EXPECT_FALSE(p.printing);
  ui.Clear();
  PrintSettings bad;
  bad.outputFile = "/nonexistent-folder/x/tisk.pdf";
  EXPECT_EQ(p.StartPrintJob(pf, "X", false, "", &bad), 2);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Chyba začátku dokumentu !"));
  // A page of negative width starts no job, and is refused, not drawn.
  ui.Clear();
  TPageFormat negative;
  negative.Width = -210;
  negative.Height = 297;
  EXPECT_EQ(p.StartPrintJob(negative, "X", false, "", nullptr), 0);
  EXPECT_EQ(p.StartPrintPage(negative, "", nullptr), 1);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Stránku se zápornou šířkou nelze tisknout !"));
  EXPECT_FALSE(p.printing);
  // No printer, no file and no default PDF: nothing to print to.
  ui.Clear();
  if (QPrinterInfo::defaultPrinterName().isEmpty()) {
    EXPECT_EQ(p.StartPrintJob(pf, "X", false, "", nullptr), 1);
    testkit::TempDir dir;
    SetDefaultPdfPath(dir / "vychozi.pdf");
    EXPECT_EQ(p.StartPrintJob(pf, "X", false, "", nullptr), 0);
    // A page is printed: a job of none would leave no file.
    TPageFormat a4;
    a4.Width = 210;
    a4.Height = 297;
    a4.PageNo = 1;
    EXPECT_EQ(p.StartPrintPage(a4, "", nullptr), 0);
    EXPECT_EQ(p.FinishSheet(), 0);
    EXPECT_EQ(p.EndPrintJob(), 0);
    SetDefaultPdfPath("");
    EXPECT_GT(testkit::ReadWholeFile(dir / "vychozi.pdf").size(), 0u);
  } else {
    std::printf("a default printer exists here: the no-printer case is not run\n");
  }
}

}  // namespace
}  // namespace qvo::formlib
