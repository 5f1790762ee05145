// Printing a statement through the form library into a PDF: one sheet for
// row 1 and one per filled row of a repeated section, each value inside its
// place on the sheet, the respondent's comment printed after the job, and
// the paper, copies and colour of the printer set-up.
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "exchange/comments.h"
#include "testkit/editor/statement_fixture.h"
#include "tasks/fieldaccess.h"
#include "testkit/pdf_words.h"
#include "testkit/print_device.h"
#include "testkit/process.h"

namespace qvo::editortest {
namespace {

using testkit::entryform::FieldBox;

// Where a field's texts may stand: its box, give or take 0.3 mm.
bool Inside(const testkit::WordBox& w, const FieldBox& b) {
  constexpr double kSlack = 0.3;
  return w.x0 >= b.x - kSlack && w.x1 <= b.x + b.w + kSlack && w.y0 >= b.y - kSlack && w.y1 <= b.y + b.h + kSlack;
}

class PrintingOnPaper : public EditorTest {
 protected:
  // The library draws with fonts and prints through Qt: an application
  // (offscreen) around the suite, freed with its font caches after it.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "editor_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static inline QGuiApplication* app_ = nullptr;

  void TearDown() override {
    EditorTest::TearDown();
    SetTextPrintDeviceFactory(nullptr);
    UzavriPozadiKzor();
  }
  // A one-page form with ICO and a section of RowsA rows on the one cell of
  // box A (and of RowsB rows on box B); row i shows C<i> (C6 from row 6 on).
  void Build(int rowsA, int rowsB = 0) {
    boxes = {{"ICO", "IČO", 60, 20, 30, 7}, {"RA", "Řádek A", 60, 40, 30, 7}};
    if (rowsB > 0) boxes.push_back({"RB", "Řádek B", 60, 60, 30, 7});
    const std::vector<int> codes = UseRealForm(boxes);
    Install(Task("vyk", "vyk.v01"));
    std::vector<PlaceSpec> places = {Spec("ICO", 0, codes[0], "ICO")};
    for (int i = 1; i <= rowsA; ++i)
      places.push_back(Spec("L" + std::to_string(rowsA) + "OA1R" + std::to_string(i) + "S1", 1, codes[1], Cell(i)));
    for (int i = 1; i <= rowsB; ++i)
      places.push_back(Spec("L" + std::to_string(rowsB) + "OB1R" + std::to_string(i) + "S1", 2, codes[2], Cell(i)));
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
    for (int i = 1; i <= 6; ++i) SetValIN(FindDbFieldByName(CurrentTask, Cell(i)), '1');
    FormLib().PrintFile = pdf = dir.path() + "vykaz.pdf";
  }
  PlaceSpec Spec(const std::string& name, int box, int object, const std::string& field) const {
    const FieldBox& b = boxes[size_t(box)];
    return {name, 1, object, 0, 0, float(b.x), float(b.y), float(b.w), float(b.h), field};
  }
  static std::string Cell(int row) { return "C" + std::to_string(std::min(row, 6)); }
  std::vector<testkit::PageWords> Sheets() { return testkit::PdfWords(pdf, dir.path() + "vykaz.html"); }

  std::vector<FieldBox> boxes;
  std::string pdf;
};

TEST_F(PrintingOnPaper, TheCurrentPagePrintsRowOneAndTheFilledRowInTheirPlaces) {
  Build(12);
  TDataEditor& ed = Open();
  Set("C1", "11");
  Set("C3", "33");
  ed.CurrentPage = 1;
  ed.Group(1).ShownRow = 2;  // on screen: row 2, which is empty
  ui.Queue(ui::PrintRangeChoice{1, 1, false});
  ed.PrintStatement();
  ASSERT_EQ(testkit::PdfPageCount(pdf), 2) << ::testing::PrintToString(ui.Texts());
  const std::vector<testkit::PageWords> sheets = Sheets();
  ASSERT_EQ(sheets.size(), 2u);
  const struct {
    int sheet;
    const char* word;
    int box;
  } expected[] = {{0, "25596641", 0}, {0, "11", 1}, {1, "25596641", 0}, {1, "33", 1}};
  for (const auto& e : expected) {
    const auto found = sheets[size_t(e.sheet)].equal_range(e.word);
    ASSERT_NE(found.first, found.second) << e.word << " on sheet " << e.sheet + 1;
    for (auto it = found.first; it != found.second; ++it)
      EXPECT_TRUE(Inside(it->second, boxes[size_t(e.box)]))
          << e.word << " at " << it->second.x0 << "," << it->second.y0 << "-" << it->second.x1 << "," << it->second.y1;
  }
  EXPECT_EQ(sheets[0].count("33"), 0u);
  EXPECT_EQ(sheets[1].count("11"), 0u);
  EXPECT_EQ(ed.Group(1).ShownRow, 2);
}

TEST_F(PrintingOnPaper, TwoSectionsOfFiveAndEightRowsGiveEightSheets) {
  Build(5, 8);
  TDataEditor& ed = Open();
  for (int i = 1; i <= 6; ++i) Set(Cell(i), std::to_string(i * 11));
  ed.CurrentPage = 1;
  ui.Queue(ui::PrintRangeChoice{1, 1, false});
  ed.PrintStatement();
  ASSERT_EQ(testkit::PdfPageCount(pdf), 8);
  const std::vector<testkit::PageWords> sheets = Sheets();
  ASSERT_EQ(sheets.size(), 8u);
  // From row 6 on the first section shows its row 5 (C5), the second C6.
  for (int sheet = 5; sheet < 8; ++sheet) {
    ASSERT_EQ(sheets[size_t(sheet)].count("55"), 1u) << sheet + 1;
    EXPECT_TRUE(Inside(sheets[size_t(sheet)].find("55")->second, boxes[1])) << sheet + 1;
    ASSERT_EQ(sheets[size_t(sheet)].count("66"), 1u) << sheet + 1;
    EXPECT_TRUE(Inside(sheets[size_t(sheet)].find("66")->second, boxes[2])) << sheet + 1;
  }
}

// A comment of 200 characters is printed after the statement's pages as
// lines of 81, 81 and 38: into the statement's own job, so that a job
// written to a file holds it on the sheet after the pages; and, where the
// job could not be opened, in a job of its own.
TEST_F(PrintingOnPaper, ALongCommentFollowsThePagesInLinesOf81) {
  const std::string k81(81, 'k'), k38(38, 'k');
  for (const bool jobOpens : {true, false}) {
    SCOPED_TRACE(jobOpens ? "into the statement's job" : "a job of its own");
    Build(1);
    TDataEditor& ed = Open();
    ASSERT_TRUE(WriteStatementComment(dir.path() + kCommentFileName,
                                      CurrentTask->Name + "|" + BuildIdentPartsValue(CurrentTask),
                                      std::string(200, 'k')));
    std::vector<testkit::RecordingPrintDevice::Op> ops;
    SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<testkit::RecordingPrintDevice>(&ops); });
    if (!jobOpens) FormLib().PrintFile = dir.path() + "nikde/vykaz.pdf";
    ed.CurrentPage = 1;
    ui.Queue(ui::PrintRangeChoice{1, 1, false});
    ed.PrintStatement();
    std::vector<std::string> own;
    for (const auto& op : ops)
      if (op.kind == 'T') own.push_back(op.text);
    if (!jobOpens) {
      ASSERT_EQ(own.size(), 5u) << ::testing::PrintToString(ui.Texts());
      EXPECT_EQ(Cp1250ToUtf8(own[0]), "    Komentáře respondenta k výkazu vyk: ICO=25596641 OBDOBI=1203 ");
      EXPECT_EQ(std::vector<std::string>(own.begin() + 2, own.end()), (std::vector<std::string>{k81, k81, k38}));
      CloseDataEditor();
      testkit::CheckTask::Deactivate();
      continue;
    }
    EXPECT_TRUE(own.empty());
    ASSERT_EQ(testkit::PdfPageCount(pdf), 2) << ::testing::PrintToString(ui.Texts());
    const std::vector<testkit::PageWords> sheets = Sheets();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].count("25596641"), 1u);
    for (const auto& [word, box] : sheets[0]) EXPECT_EQ(word.find("kkk"), std::string::npos) << word;
    // The sheet after the page: the title, its rule, then the three lines in
    // order, each at the left margin under the one before.
    std::vector<std::pair<double, std::string>> lines;
    double left = -1;
    for (const auto& [word, box] : sheets[1]) {
      if (word.size() < 2 || word.find_first_not_of('k') != std::string::npos) continue;  // not the title's "k"
      lines.push_back({box.y0, word});
      if (left < 0) left = box.x0;
      EXPECT_NEAR(box.x0, left, 0.3) << word.size();
    }
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, k81);
    EXPECT_EQ(lines[1].second, k81);
    EXPECT_EQ(lines[2].second, k38);
    EXPECT_NEAR(left, 210.0 / 20, 0.5);  // the text layout's margin: a twentieth of the sheet
    ASSERT_EQ(sheets[1].count("Komentáře"), 1u);
    ASSERT_EQ(sheets[1].count("ICO=25596641"), 1u);
    EXPECT_LT(sheets[1].find("Komentáře")->second.y1, lines[0].first);
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// The size of the first page of Pdf in points, "595x842" (pdfinfo).
std::string FirstPageSize(const std::string& pdf) {
  std::string out;
  testkit::RunProcess({"pdfinfo", "-f", "1", "-l", "1", pdf}, &out);
  const auto m = QRegularExpression("Page +1 size: +([0-9.]+) x ([0-9.]+) pts").match(QString::fromStdString(out));
  if (!m.hasMatch()) return out;
  return std::to_string(std::lround(m.captured(1).toDouble())) + "x" +
         std::to_string(std::lround(m.captured(2).toDouble()));
}

// The paper, copies and colour chosen in the printer set-up reach the
// statement's job (a PDF keeps no sides); without a printer the job keeps A4,
// one copy and colour.
TEST_F(PrintingOnPaper, TheSetUpsPaperCopiesAndColourReachTheJob) {
  struct Case {
    const char* what;
    std::optional<ui::PrinterChoices> choices;
    const char* pageSize;
    int copies;
    bool colour;
  } cases[] = {
      {"no printer", std::nullopt, "595x842", 1, true},
      {"Letter, two copies, grey", ui::PrinterChoices{2159, 2794, 2, true, false}, "612x792", 2, false},
      {"A3, three copies", ui::PrinterChoices{2970, 4200, 3, false, true}, "842x1191", 3, true},
      // The form's page is as wide as A4: A5 paper takes it turned.
      {"A5, grey", ui::PrinterChoices{1480, 2100, 1, false, false}, "595x420", 1, false},
  };
  for (const Case& c : cases) {
    Build(1);
    TDataEditor& ed = Open();
    ui.printerChoices = c.choices;
    // The job's printer, seen on a sheet of the caller's own at its end.
    std::optional<int> copies;
    std::optional<bool> colour;
    const auto close = FormLib().PrintClose;
    FormLib().PrintClose = [&] {
      if (auto* canvas = static_cast<QPainter*>(FormLib().PrintSheet()))
        if (auto* printer = dynamic_cast<QPrinter*>(canvas->device())) {
          copies = printer->copyCount();
          colour = printer->colorMode() == QPrinter::Color;
        }
      return close();
    };
    ed.CurrentPage = 1;
    ui.Queue(ui::PrintRangeChoice{1, 1, false});
    ed.PrintStatement();
    EXPECT_EQ(FirstPageSize(pdf), c.pageSize) << c.what << ::testing::PrintToString(ui.Texts());
    // The form's text stands in its place whatever the paper.
    const std::vector<testkit::PageWords> sheets = Sheets();
    ASSERT_FALSE(sheets.empty()) << c.what;
    ASSERT_EQ(sheets[0].count("25596641"), 1u) << c.what;
    EXPECT_TRUE(Inside(sheets[0].find("25596641")->second, boxes[0])) << c.what;
    EXPECT_EQ(copies, c.copies) << c.what;
    EXPECT_EQ(colour, c.colour) << c.what;
    ui.printerChoices.reset();
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// A user folder deeper than 250 bytes: the PDF the statement prints into is
// named whole to the form library, never dropped for the printer.
TEST_F(PrintingOnPaper, AStatementPrintsIntoAPdfBelowADeepFolder) {
  Build(1);
  std::string deep = dir.path();
  for (int i = 0; i < 3; ++i) {
    deep += "slozka" + std::to_string(i) + std::string(100, 'x') + "/";
    ASSERT_TRUE(std::filesystem::create_directory(deep)) << deep;
  }
  FormLib().PrintFile = pdf = deep + "vykaz.pdf";
  ASSERT_GT(pdf.size(), 300u);
  TDataEditor& ed = Open();
  ed.CurrentPage = 1;
  ui.Queue(ui::PrintRangeChoice{1, 1, false});
  ed.PrintStatement();
  ASSERT_EQ(testkit::PdfPageCount(pdf), 1) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(testkit::PdfWords(pdf, dir.path() + "hluboky.html")[0].count("25596641"), 1u);
}

}  // namespace
}  // namespace qvo::editortest
