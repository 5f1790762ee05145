// The XLS export: worksheet command scripts carried out on a workbook (what
// a spreadsheet reader sees in the saved file), their errors, the
// per-section files and their names, and command 322 over a statement whose
// repeated rows become one sheet each.
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/formlibport.h"
#include "testkit/editor/statement_fixture.h"
#include "editor/xlsexchange.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/oddil.h"
#include "testkit/kzortree.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"
#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include <set>

namespace qvo::editortest {
namespace {

// Sheet names, then per sheet its cells, merges, borders, alignments,
// fills, set column widths (pixels) and row heights (pixels).
const char kDescribe[] = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", "|".join(wb.sheetnames))
for ws in wb.worksheets:
    print("sheet", ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("text", c.coordinate, c.value)
            b = c.border
            edges = [(n, getattr(b, n).style) for n in ("left", "top", "right", "bottom") if getattr(b, n).style]
            if edges:
                print("border", c.coordinate, " ".join("%s=%s" % e for e in edges))
            if c.alignment.horizontal or c.alignment.vertical:
                print("align", c.coordinate, c.alignment.horizontal, c.alignment.vertical)
            if c.fill.fill_type:
                print("fill", c.coordinate, c.fill.fill_type, c.fill.fgColor.rgb)
    for m in sorted(str(r) for r in ws.merged_cells.ranges):
        print("merge", m)
    for k, d in sorted(ws.column_dimensions.items()):
        if d.width:
            print("width", k, round(d.width * 7))
    for k, d in sorted(ws.row_dimensions.items()):
        if d.height:
            print("height", k, round(d.height / 0.75))
)";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t a = 0;
  while (a < text.size()) {
    size_t b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    out.push_back(text.substr(a, b - a));
    a = b + 1;
  }
  return out;
}

std::vector<std::string> Describe(const std::string& path) {
  std::string out;
  EXPECT_EQ(testkit::RunPython(kDescribe, {path}, &out), 0) << out;
  return Lines(out);
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class XlsScripts : public ::testing::Test {
 protected:
  // A script file in code page 1250 from UTF-8 lines.
  std::string Script(const std::string& name, const std::string& utf8) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << Cz(utf8);
    return path;
  }
  bool Run(const std::string& utf8, bool perSection = false, const std::string& output = "") {
    return RunXlsScript(state, Script("s" + std::to_string(++runs) + ".txt", utf8),
                        output.empty() ? dir / "vykaz.XLS" : output, perSection);
  }
  std::string Save() {
    std::string error;
    const std::string path = dir / "kniha.xlsx";
    EXPECT_TRUE(SaveXlsBook(*state.Book, path, error)) << error;
    return path;
  }
  void TearDown() override { ResetFailureState(); }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TXlsExportState state;
  int runs = 0;
};

TEST_F(XlsScripts, ASectionSheetCarriesTextsMergesBordersAlignmentsFillsAndSizes) {
  ASSERT_TRUE(Run("VolSlpVlevo=1\r\nVolRadNahore=2\r\n"
                  "SheetNew=\"Odd \"\"X\"\"/1\"\r\n"
                  "CellGet=0,0\r\nCellText=\"Oddíl \"\"1\"\"\"\r\nCellFree=\r\n"
                  "SheetSetMergedState=2,4,0,0\r\n"
                  "CellGet=1,2\r\nCellEdge=eLeft,lsThin\r\nCellEdge=eTop,lsDouble\r\n"
                  "CellHorzTextAlign=haLEFT\r\nCellVertTextAlign=vaCENTER\r\nCellSetBgColor=27\r\n"
                  "CellText=\"ř. 1\"\r\nCellFree=\r\n"
                  "CellGet=2,2\r\nCellHorzTextAlign=haCENTER\r\nCellEdge=eRight,lsThin\r\n"
                  "CellEdge=eBottom,lsDouble\r\nCellFree=\r\n"
                  "SheetColSize=1,10.000\r\nSheetColSize=2,20.000\r\nSheetColSize=3,30.000\r\nSheetColEnd=\r\n"
                  "SheetRowSize=2,5.000\r\nSheetRowSize=3,10.000\r\nSheetRowEnd=\r\n"))
      << ::testing::PrintToString(ui.Texts());
  const std::vector<std::string> d = Describe(Save());
  for (const char* line : {"sheets Odd \"X\"-1", "text A1 Oddíl \"1\"", "text B3 ř. 1", "merge C1:E1",
                           "border B3 left=thin top=double", "border C3 right=thin bottom=double",
                           "align B3 left center", "align C3 center None", "fill B3 solid FFCCFFFF",
                           // 10, 20 and 30 mm over three columns of 64 px: 1.4 times 192 px shared.
                           "width B 45", "width C 90", "width D 134",
                           // 5 and 10 mm over two rows of 20 px: 1.25 times 40 px shared.
                           "height 3 17", "height 4 33"})
    EXPECT_TRUE(Has(d, line)) << line << "\n" << ::testing::PrintToString(d);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
}

TEST_F(XlsScripts, TwoPartsOfTwoSectionsGiveFourSheetsInOrder) {
  ASSERT_TRUE(Run("SheetNew=\"A\"\r\nCellGet=0,0\r\nCellText=\"a\"\r\nSheetNew=\"B/1\"\r\n"));
  ASSERT_TRUE(Run("SheetNew=\"C\"\r\nSheetNew=\"C\"\r\nCellGet=1,1\r\nCellText=\"c2\"\r\n"));
  ASSERT_EQ(state.SheetCount, 4);
  const std::vector<std::string> d = Describe(Save());
  EXPECT_EQ(d.front(), "sheets A|B-1|C|C (2)");
  EXPECT_TRUE(Has(d, "text A1 a"));
  EXPECT_TRUE(Has(d, "text B2 c2"));
}

TEST_F(XlsScripts, PerSectionFilesAreNamedByCounterAndSectionInsideTheChosenFolder) {
  ASSERT_TRUE(Run("SheetNew=\"A\"\r\nCellGet=0,0\r\nCellText=\"a\"\r\nSheetNew=\"B/1\"\r\nCellGet=0,0\r\n"
                  "CellText=\"b\"\r\n",
                  true));
  ASSERT_TRUE(Run("SheetNew=\"../x\"\r\n", true));
  EXPECT_TRUE(state.Saved);
  EXPECT_EQ(state.Book, nullptr);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".xlsx") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"vykaz_001_A.xlsx", "vykaz_002_B-1.xlsx", "vykaz_003_-.-x.xlsx"}));
  EXPECT_EQ(Describe(dir / "vykaz_002_B-1.xlsx"), (std::vector<std::string>{"sheets B-1", "sheet B-1", "text A1 b"}));
}

TEST_F(XlsScripts, SectionFileNamesCannotLeaveTheFolder) {
  struct Case {
    std::string sheet, file;
  } cases[] = {
      {"A", "/d/v_007_A.xlsx"},
      {"B-1", "/d/v_007_B-1.xlsx"},
      {"a/b\\c", "/d/v_007_a-b-c.xlsx"},
      {"..", "/d/v_007_-..xlsx"},
      {".skryty", "/d/v_007_-skryty.xlsx"},
      {std::string("x\ty\n", 4), "/d/v_007_x-y-.xlsx"},
  };
  for (const Case& c : cases) EXPECT_EQ(XlsSectionFileName("/d/v", 7, c.sheet), c.file) << c.sheet;
}

TEST_F(XlsScripts, SheetNamesFitAWorkbook) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string result;
  } cases[] = {
      {"A", {}, "A"},
      {"a[b]:c*d?e/f\\g", {}, "a-b--c-d-e-f-g"},
      {"", {}, "List"},
      {"'x'", {}, "-x-"},
      {std::string(40, 'N'), {}, std::string(31, 'N')},
      // Cut to 31 characters, the name still must not end with an apostrophe.
      {std::string(30, 'N') + "'NNN", {}, std::string(30, 'N') + "-"},
      {"A", {"a"}, "A (2)"},
      {"A", {"A", "A (2)"}, "A (3)"},
      {std::string(40, 'N'), {std::string(31, 'N')}, std::string(27, 'N') + " (2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkbookSheetName(c.name, c.taken), c.result) << c.name;
  // Names taken one after another go on where the last suffix stopped and
  // skip a suffix another sheet's name already has.
  TWorkbookSheetNames names;
  names.Add("A (3)");
  std::vector<std::string> taken;
  for (const char* n : {"A", "a", "A", "A (2)", "a", "A"}) taken.push_back(names.Take(n));
  EXPECT_EQ(taken, (std::vector<std::string>{"A", "a (2)", "A (4)", "A (2) (2)", "a (5)", "A (6)"}));
  // A name the workbook would refuse loses no sheet: it is saved and reads back.
  TXlsBook book;
  book.Sheets.resize(1);
  book.Sheets[0].Name = std::string(30, 'N') + "'NNN";
  book.Sheets[0].Cell(0, 0).Text = "x";
  std::string error;
  ASSERT_TRUE(SaveXlsBook(book, dir / "apostrof.xlsx", error)) << Cp1250ToUtf8(error);
  TXlsReadBook in;
  ASSERT_TRUE(ReadXlsWorkbook(dir / "apostrof.xlsx", in, error)) << Cp1250ToUtf8(error);
  ASSERT_EQ(in.Sheets.size(), 1u);
  EXPECT_EQ(in.Sheets[0].Text(0, 0), "x");
}

// A cell the workbook refuses fails the save, naming the cell and its
// sheet, and leaves the file that was there; a text a cell can hold saves.
TEST_F(XlsScripts, ACellTheWorkbookRefusesFailsTheSave) {
  struct Case {
    std::string text;
    bool saved;
  } cases[] = {
      {std::string(32767, 'x'), true},
      {std::string(32767, '\xE8'), true},
      {std::string(32768, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const std::string path = dir / "odmitnuto.xlsx";
    testkit::WriteWholeFile(path, "dosavadni");
    TXlsBook book;
    book.Sheets.resize(1);
    book.Sheets[0].Name = "Data";
    book.Sheets[0].Cell(0, 0).Text = "a";
    book.Sheets[0].Cell(2, 4).Text = c.text;
    std::string error;
    ASSERT_EQ(SaveXlsBook(book, path, error), c.saved) << Cp1250ToUtf8(error);
    if (!c.saved) {
      EXPECT_NE(error.find("C5"), std::string::npos) << Cp1250ToUtf8(error);
      EXPECT_NE(error.find("\"Data\""), std::string::npos) << Cp1250ToUtf8(error);
      EXPECT_EQ(testkit::ReadWholeFile(path), "dosavadni");
      continue;
    }
    TXlsReadBook in;
    ASSERT_TRUE(ReadXlsWorkbook(path, in, error)) << Cp1250ToUtf8(error);
    ASSERT_EQ(in.Sheets.size(), 1u);
    EXPECT_EQ(in.Sheets[0].Text(4, 2), c.text);
  }
}

TEST_F(XlsScripts, AnErrorStopsItsScriptOnly) {
  struct Case {
    const char* command;
    std::string text;
  } cases[] = {
      {"CellEdge=eTop,lsDashed", "Chyba typu cary "},
      {"CellEdge=eMiddle,lsThin", "Chyba typu borderu "},
      {"CellHorzTextAlign=haRIGHT", "Chyba typu horiz.al. "},
      {"CellVertTextAlign=vaTOP", "Chyba typu vert.al. "},
      {"CellBold=1", "Neznama promenna 'CellBold' !"},
  };
  for (const Case& c : cases) {
    ui.Clear();
    state = {};
    // In one workbook the sheet begun stays and the next part goes on.
    EXPECT_FALSE(Run(std::string("SheetNew=\"A\"\r\nCellGet=0,0\r\n") + c.command + "\r\nCellText=\"po\"\r\n"));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz(c.text)}) << c.command;
    EXPECT_EQ(ErrorText, Cz(c.text));
    EXPECT_TRUE(Run("SheetNew=\"B\"\r\nCellGet=0,0\r\nCellText=\"b\"\r\n"));
    ASSERT_NE(state.Book, nullptr);
    ASSERT_EQ(state.Book->Sheets.size(), 2u);
    EXPECT_EQ(state.Book->Sheets[0].Cells.begin()->second.Text, "") << "stopped before the text";
    EXPECT_EQ(state.Book->Sheets[1].Cells.begin()->second.Text, "b");
  }
  // A section whose script stops is not saved on its own.
  state = {};
  EXPECT_FALSE(Run("SheetNew=\"A\"\r\nCellEdge=eTop,lsDashed\r\n", true, dir / "sekce.XLS"));
  EXPECT_FALSE(std::filesystem::exists(dir / "sekce_001_A.xlsx"));
  // A bad number carries the reader's own message with the line.
  ui.Clear();
  EXPECT_FALSE(Run("SheetNew=\"A\"\r\nCellGet=x,1\r\n"));
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find("2"), std::string::npos) << ui.Texts()[0];
}

TEST_F(XlsScripts, SizeRunsThatGiveNoProportionLeaveTheSizes) {
  ASSERT_TRUE(Run("SheetNew=\"A\"\r\nSheetColSize=1,0.000\r\nSheetColSize=2,0.000\r\nSheetColEnd=\r\n"
                  "SheetRowSize=2,3\r\nSheetRowSize=3,-3\r\nSheetRowEnd=\r\n"
                  "SheetColSize=250,10\r\nSheetColSize=-1,10\r\nSheetColEnd=\r\nSheetRowEnd=\r\n"));
  ASSERT_NE(state.Book, nullptr);
  EXPECT_TRUE(state.Book->Sheets[0].ColumnPx.empty());
  EXPECT_TRUE(state.Book->Sheets[0].RowPx.empty());
}

TEST_F(XlsScripts, AScriptThatWasNotWrittenFailsOnOpening) {
  EXPECT_FALSE(RunXlsScript(state, dir / "nikde.txt", dir / "v.xls", false));
  EXPECT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(state.Book, nullptr);
}

// Command 322 over a statement with one repeated section of two rows: the
// form library's script (a stand-in) asks for each row's values through the
// callback.
class XlsExport : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    SetPlaces(CurrentTask, {
                               {"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"},
                               {"L2OA101R01S01", 1, 128, 1, 1, 20, 50, 15, 5, "C1"},
                               {"L2OA101R01S02", 1, 128, 1, 2, 40, 50, 15, 5, "C2"},
                               {"L2OA101R02S01", 1, 128, 2, 1, 20, 60, 15, 5, "C3"},
                               {"L2OA101R02S02", 1, 128, 2, 2, 40, 60, 15, 5, "C4"},
                           });
    Add("25596641", "1203", {{"C1", "11"}, {"C2", "12"}, {"C3", "21"}, {"C4", "22"}});
    FormLib().WriteXlsScript = [this](int32_t handle, const std::string& file, void (*refill)(int32_t, int32_t)) {
      std::ofstream out(file, std::ios::binary);
      out << "VolSlpVlevo=1\r\nVolRadNahore=2\r\n";
      for (int i = 0; i < sections; ++i) {
        out << "SheetNew=\"OA101/" << i + 1 << "\"\r\n";
        refill(0, i);
        // The shown row's cells, as the form now holds them.
        const int row = DataEditor()->Group(1).ShownRow;
        out << "CellGet=1,2\r\nCellText=\"" << Text(handle, 1, 128, row, 1) << "\"\r\nCellFree=\r\n";
        out << "CellGet=2,2\r\nCellText=\"" << Text(handle, 1, 128, row, 2) << "\"\r\nCellFree=\r\n";
      }
      scripts.push_back(file);
      return 0;
    };
  }
  void Export(bool perSection) {
    ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
    ui.Queue(perSection ? ui::YesNoAnswer::Yes : ui::YesNoAnswer::No);
    bool modified = false;
    DataEditor()->RunEditorCommand(kCmdToXls, modified);
  }
  int sections = 2;
  std::vector<std::string> scripts;
};

TEST_F(XlsExport, EachInstanceOfTheSectionBecomesASheetWithItsRow) {
  TDataEditor& ed = Open();
  ed.Group(1).ShownRow = 2;
  Export(false);
  EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden."));
  const std::vector<std::string> d = Describe(dir / "Vykaz.xlsx");
  EXPECT_EQ(d, (std::vector<std::string>{"sheets OA101-1|OA101-2", "sheet OA101-1", "text B3 11", "text C3 12",
                                         "sheet OA101-2", "text B3 21", "text C3 22"}));
  // The row on screen is back, the script gone.
  EXPECT_EQ(ed.Group(1).ShownRow, 2);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(scripts[0]));
}

// The screen and the workbook's sheets share the form's texts: each
// instance's row is written into the form in turn. Afterwards the row not on
// display shows what it showed before (blank here, never shown), filled or
// not, with and without IN flags.
TEST_F(XlsExport, TheScreensTextsAfterTheExportAreThoseBeforeIt) {
  struct Case {
    const char* what;
    bool tk2;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> sheets;  // the texts of the book's sheets
  } cases[] = {
      {"TK3, row 2 blank", false, {{"C1", "11"}}, {"text B3 11"}},
      {"TK3, row 2 filled", false, {{"C1", "11"}, {"C3", "21"}}, {"text B3 11", "text B3 21"}},
      {"TK2, row 2 blank", true, {{"C1", "11"}}, {"text B3 11", "text C3 0", "text B3 0", "text C3 0"}},
      {"TK2, row 2 filled", true, {{"C1", "11"}, {"C3", "21"}}, {"text B3 11", "text C3 0", "text B3 21", "text C3 0"}},
  };
  char name = 'a';
  for (const Case& c : cases) {
    testkit::CheckTask t = Task(std::string("vyk") + name++, "vyk.v01");
    t.tk2 = c.tk2;
    Install(t);
    SetPlaces(CurrentTask, {
                               {"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"},
                               {"L2OA101R01S01", 1, 128, 1, 1, 20, 50, 15, 5, "C1"},
                               {"L2OA101R01S02", 1, 128, 1, 2, 40, 50, 15, 5, "C2"},
                               {"L2OA101R02S01", 1, 128, 2, 1, 20, 60, 15, 5, "C3"},
                               {"L2OA101R02S02", 1, 128, 2, 2, 40, 60, 15, 5, "C4"},
                           });
    Add("25596641", "1203", c.values);
    TDataEditor& ed = Open();
    TPageSwitch shown;
    shown.Page = 1;
    ed.SwitchPage(shown);
    const int form = int(ed.Page(1).FormHandle);
    // A place never written shows the form's own blank.
    auto screen = [&] {
      std::vector<std::string> out;
      for (int r = 1; r <= 2; ++r)
        for (int col = 1; col <= 2; ++col) {
          const std::string t = Text(form, 1, 128, r, col);
          out.push_back(t == "<none>" ? "" : t);
        }
      return out;
    };
    const std::vector<std::string> before = screen();
    std::filesystem::remove(dir / "Vykaz.xlsx");
    ui.Clear();
    Export(false);
    EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden.")) << c.what;
    std::vector<std::string> sheets;
    for (const std::string& line : Describe(dir / "Vykaz.xlsx"))
      if (line.rfind("text ", 0) == 0) sheets.push_back(line);
    EXPECT_EQ(sheets, c.sheets) << c.what;
    EXPECT_EQ(screen(), before) << c.what;
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

TEST_F(XlsExport, PerSectionFilesTakeTheChosenNameAsPrefix) {
  Open();
  Export(true);
  EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden."));
  EXPECT_TRUE(std::filesystem::exists(dir / "Vykaz_001_OA101-1.xlsx"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Vykaz_002_OA101-2.xlsx"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Vykaz.xlsx"));
}

TEST_F(XlsExport, AFormWithoutSectionsHasNothingToExport) {
  sections = 0;
  Open();
  Export(false);
  EXPECT_EQ(ui.Texts().back(), Cz("Nebylo co exportovat (nebyl žádný oddíl) !"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Vykaz.xlsx"));
}

TEST_F(XlsExport, ACancelledChoiceExportsNothing) {
  Open();
  ui.Queue(std::optional<std::string>());
  bool modified = false;
  DataEditor()->RunEditorCommand(kCmdToXls, modified);
  EXPECT_TRUE(scripts.empty());
  ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
  ui.Queue(ui::YesNoAnswer::Cancelled);
  DataEditor()->RunEditorCommand(kCmdToXls, modified);
  EXPECT_TRUE(scripts.empty());
}

// A workbook chosen over an existing file replaces it only after Yes: No
// keeps the user's file as it was and writes nothing.
TEST_F(XlsExport, AnExistingWorkbookIsReplacedOnlyAfterYes) {
  Open();
  testkit::WriteWholeFile(dir / "Vykaz.xlsx", "mine");
  for (const ui::YesNoAnswer answer : {ui::YesNoAnswer::No, ui::YesNoAnswer::Yes}) {
    ui.Clear();
    ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
    ui.Queue(ui::YesNoAnswer::No);  // one workbook, not one per section
    ui.Queue(answer);
    bool modified = false;
    DataEditor()->RunEditorCommand(kCmdToXls, modified);
    bool asked = false;
    for (const std::string& t : ui.Texts()) asked = asked || Cp1250ToUtf8(t).rfind("Přepsat soubor ", 0) == 0;
    EXPECT_TRUE(asked) << ::testing::PrintToString(ui.Texts());
  }
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden."));
  EXPECT_EQ(Describe(dir / "Vykaz.xlsx").front(), "sheets OA101-1|OA101-2");
}

// A script error in a part before the last is shown where it stopped, and
// the export does not end as done although the last part went through.
TEST_F(XlsExport, AnErrorInAPartBeforeTheLastIsNotReportedAsDone) {
  TDataEditor& ed = Open();
  TFormTaskEntry& entry = ed.Entry(ed.CurrentEntry);
  const int32_t handle = int32_t(entry.FormHandle);
  entry.Parts[0] = {handle, entry.PageCount};
  entry.Parts[1] = {handle, 0};
  entry.PartCount = 2;
  entry.FormHandle = 0;
  auto writer = FormLib().WriteXlsScript;
  FormLib().WriteXlsScript = [&, writer](int32_t h, const std::string& file, void (*refill)(int32_t, int32_t)) {
    const int32_t r = writer(h, file, refill);
    if (scripts.size() == 1) {
      std::ofstream out(file, std::ios::binary | std::ios::app);
      out << "CellBold=1\r\n";
    }
    return r;
  };
  Export(false);
  ASSERT_EQ(scripts.size(), 2u);
  const std::vector<std::string> texts = ui.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Neznama promenna 'CellBold' !"), texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_EQ(std::find(texts.begin(), texts.end(), Cz("Export do XLS proveden.")), texts.end())
      << ::testing::PrintToString(texts);
}

// The export's work is bounded as a whole: scripts of many commands stop
// where the bound is passed, told once in a box, the book they were filling
// is not saved as if whole, and the export is not reported done.
TEST_F(XlsExport, AnExportPastItsWorkIsRefusedAndSavesNoBook) {
  struct Restore {
    ~Restore() { XlsExportStepBound() = kXlsExportSteps; }
  } restore;
  Open();
  sections = 50;  // fifty sheets of eight commands each
  XlsExportStepBound() = 100;
  Export(false);
  const std::vector<std::string> texts = ui.Texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) {
                            return t.find(Cz("Export do XLS žádá příliš mnoho práce")) != std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(texts);
  EXPECT_EQ(std::find(texts.begin(), texts.end(), Cz("Export do XLS proveden.")), texts.end())
      << ::testing::PrintToString(texts);
  EXPECT_FALSE(std::filesystem::exists(dir / "Vykaz.xlsx"));
  // Under the full bound the same export is done.
  XlsExportStepBound() = kXlsExportSteps;
  ui.Clear();
  Export(false);
  EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden."));
  EXPECT_TRUE(std::filesystem::exists(dir / "Vykaz.xlsx"));
}

TEST_F(XlsExport, AWorkbookThatCannotBeWrittenIsReportedAsAnException) {
  Open();
  ui.Queue(std::optional<std::string>(dir / "nikde/Vykaz.xls"));
  ui.Queue(ui::YesNoAnswer::No);
  bool modified = false;
  DataEditor()->RunEditorCommand(kCmdToXls, modified);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back().rfind(Cz("Výjimka při exportu do XLS ("), 0), 0u) << ui.Texts().back();
}

}  // namespace
}  // namespace qvo::editortest

namespace qvo::editortest {
namespace {

// Command 322 over the real form library: a form whose classic section A001
// has three instances, the map giving each instance two cells of the
// section's first data column. The library writes the script and calls back
// for every instance; the workbook holds each instance's own values.
class XlsExportThroughTheFormLibrary : public EditorTest {
 protected:
  void SetUp() override {
    // The library measures its texts with the fonts of a Qt application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!QCoreApplication::instance()) app = std::make_unique<QGuiApplication>(argc, argv);
    EditorTest::SetUp();
    const std::string base = dir.path() + "forms/";
    std::filesystem::create_directories(base);
    testkit::kzortree::WriteFieldsForm(base);
    BindFormLibrary();
    FormPartOpener() = [base](int32_t& handle, void*, const std::string&, const std::string& part, int32_t& pages) {
      int32_t r1 = 0, r2 = 0;
      return OtevriPozadiKzor(&handle, nullptr, "", base.c_str(), part.c_str(), &pages, &r1, &r2, 0, "/x/qvo32");
    };
    // The section's first data column, as the library lays it out.
    int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
    ASSERT_EQ(OtevriPozadiKzor(&handle, nullptr, "", base.c_str(), "POLE.V01", &pages, &r1, &r2, 0, "/x/qvo32"), 0);
    formlib::FormSlot* slot = nullptr;
    ASSERT_EQ(formlib::FindForm(handle, slot), 0);
    const auto* section = dynamic_cast<formlib::TVykOddil*>(formlib::FindPageObject(*slot->statement, 1, 64));
    ASSERT_NE(section, nullptr);
    const int column = section->Predsl + 1;
    UzavriPozadiKzor();
    ui.Clear();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "POLE.V01")));
    std::vector<PlaceSpec> places;
    for (int instance = 1; instance <= 3; ++instance)
      for (int row = 1; row <= 2; ++row)
        places.push_back({"L3OA001R0" + std::to_string(row) + "S01", 1, 64, row, column, 20, float(20 + 10 * row),
                          15, 5, "C" + std::to_string(2 * (instance - 1) + row)});
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203", {{"C1", "11"}, {"C2", "12"}, {"C3", "21"}, {"C4", "22"}, {"C5", "31"}, {"C6", "32"}});
  }
  void TearDown() override {
    EditorTest::TearDown();
    UzavriPozadiKzor();
    app.reset();
  }
  int argc = 1;
  char arg0[8] = "test";
  char* argv[2] = {arg0, nullptr};
  std::unique_ptr<QGuiApplication> app;
};

TEST_F(XlsExportThroughTheFormLibrary, EachInstanceSheetHoldsItsOwnValues) {
  Open();
  ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
  ui.Queue(ui::YesNoAnswer::No);
  bool modified = false;
  DataEditor()->RunEditorCommand(kCmdToXls, modified);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden.")) << ::testing::PrintToString(ui.Texts());
  // Per sheet: the cells holding numbers from 10 up (the values; the section's
  // row and column codes are 01 to 03, 1 and 2).
  const char kValues[] = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    values = [c.coordinate + "=" + str(c.value) for row in ws.iter_rows() for c in row
              if str(c.value).strip().isdigit() and int(c.value) >= 10]
    print(ws.title, *values)
)";
  std::string out;
  ASSERT_EQ(testkit::RunPython(kValues, {dir / "Vykaz.xlsx"}, &out), 0) << out;
  EXPECT_EQ(out, "A001-1 G5=11 G6=12\nA001-2 G5=21 G6=22\nA001-3 G5=31 G6=32\n");
}

// Texts the callback writes into the instance's cells.
std::vector<std::vector<std::string>>* g_instanceTexts = nullptr;
std::vector<std::pair<int32_t, int32_t>>* g_instanceCells = nullptr;
int32_t g_handle = 0;

// Every generated text written through the C interface into a field of the
// classic section, a different one in each field of each instance, as the
// program's callback does: the book carried out from the script the
// library's export writes holds each in its cell, up to a zero byte (a text
// of the C interface ends there), the form's marks left out and control
// characters flattened.
TEST_F(XlsExportThroughTheFormLibrary, GeneratedTextsWrittenThroughTheInterfaceReachTheBook) {
  int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
  const std::string base = dir.path() + "forms/";
  ASSERT_EQ(OtevriPozadiKzor(&handle, nullptr, "", base.c_str(), "POLE.V01", &pages, &r1, &r2, 0, "/x/qvo32"), 0);
  formlib::FormSlot* slot = nullptr;
  ASSERT_EQ(formlib::FindForm(handle, slot), 0);
  auto* section = dynamic_cast<formlib::TVykOddil*>(formlib::FindPageObject(*slot->statement, 1, 64));
  ASSERT_NE(section, nullptr);
  // The first cell of each field of the main grid, row by row.
  std::vector<std::pair<int32_t, int32_t>> cells;
  std::set<uint32_t> seen;
  for (int32_t r = 0; r < section->Hlava.Lin; ++r)
    for (int32_t c = 0; c < section->Hlava.Col; ++c) {
      const uint32_t f = section->Hlava.GetField(r, c);
      if (f && seen.insert(f).second) cells.push_back({r, c});
    }
  const int instances = section->Listu;
  ASSERT_GE(cells.size(), 6u);
  ASSERT_EQ(instances, 3);
  const auto cases = testkit::TextCases(255);
  const size_t perExport = cells.size() * size_t(instances);
  const int32_t H = section->HBlok.Lin, L = section->LBlok.Col;
  size_t checked = 0;
  for (size_t first = 0; first < cases.size(); first += perExport) {
    std::vector<std::vector<std::string>> texts(static_cast<size_t>(instances));
    for (size_t k = 0; k < perExport; ++k)
      texts[k / cells.size()].push_back(cases[std::min(first + k, cases.size() - 1)].value);
    g_instanceTexts = &texts;
    g_instanceCells = &cells;
    g_handle = handle;
    const std::string script = dir / "c.script";
    ASSERT_EQ(ExportujVykazDoXls(handle, script.c_str(),
                                 [](int32_t, int32_t instance) {
                                   const auto& t = (*g_instanceTexts)[size_t(instance)];
                                   for (size_t i = 0; i < t.size(); ++i)
                                     ZapisTextPoleKzor(g_handle, 1, 64, (*g_instanceCells)[i].first,
                                                       (*g_instanceCells)[i].second, t[i].c_str(), nullptr, nullptr,
                                                       nullptr);
                                 }),
              0);
    TXlsExportState state;
    ASSERT_TRUE(RunXlsScript(state, script, dir / "c.xlsx", false)) << ErrorText;
    ASSERT_TRUE(state.Book);
    ASSERT_EQ(state.Book->Sheets.size(), size_t(instances));
    for (size_t k = 0; k < perExport && first + k < cases.size(); ++k) {
      const auto& c = cases[first + k];
      SCOPED_TRACE(c.label);
      const TXlsSheet& sheet = state.Book->Sheets[k / cells.size()];
      const auto [r, col] = cells[k % cells.size()];
      auto it = sheet.Cells.find({H + 2 + r, L + 1 + col});
      ASSERT_NE(it, sheet.Cells.end());
      const std::string cText = c.value.substr(0, c.value.find('\0'));
      EXPECT_EQ(testkit::HexOf(it->second.Text), testkit::HexOf(formlib::FlattenControls(formlib::StripMarks(cText, 65535))));
      ++checked;
    }
  }
  EXPECT_EQ(checked, cases.size());
  g_instanceTexts = nullptr;
  g_instanceCells = nullptr;
}

}  // namespace
}  // namespace qvo::editortest
