// Printing a statement: one sheet per page, pages with repeated rows once
// per filled row, the rows on screen back afterwards however printing ended,
// the range the user chose, and the comment's lines.
#include <algorithm>
#include <stdexcept>

#include "common/dates.h"
#include "exchange/comments.h"
#include "exchange/identindex.h"
#include "formlib/kzor32.h"
#include "platform/lebytes.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/print_device.h"

namespace qvo::editortest {
namespace {

class Printing : public EditorTest {
 protected:
  // One page with a section of RowsA rows (cells C1) and one of RowsB rows
  // (cells C2); a second page with JMENO.
  void Build(int rowsA, int rowsB, const std::string& fieldB = "") {
    Install(Task("vyk", "vyk.v01"));
    partPages["vyk.v01"] = 2;
    std::vector<PlaceSpec> places;
    for (int i = 1; i <= rowsA; ++i)
      places.push_back({"L" + std::to_string(rowsA) + "OA1R" + std::to_string(i) + "S1", 1, 128, i, 1, 20,
                        float(10 * i), 5, 5, "C" + std::to_string(i <= 6 ? i : 6)});
    for (int i = 1; i <= rowsB; ++i)
      places.push_back({"L" + std::to_string(rowsB) + "OB1R" + std::to_string(i) + "S1", 1, 192, i, 1, 60,
                        float(10 * i), 5, 5, fieldB.empty() ? "C" + std::to_string(i <= 6 ? i : 6) : fieldB});
    places.push_back({"JMENO", 2, 64, 0, 0, 20, 20, 40, 5, "JMENO"});
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
    for (int i = 1; i <= 6; ++i) SetValIN(FindDbFieldByName(CurrentTask, "C" + std::to_string(i)), '1');
    FormLib().PrintOpen = [this](int32_t, int32_t page, bool numbers, const std::string&) {
      log.push_back("open " + std::to_string(page) + (numbers ? " numbered" : ""));
      return 0;
    };
    FormLib().PrintPage = [this](int32_t, int32_t page, const std::string&) {
      std::string sheet = "page " + std::to_string(page);
      if (page == 1) sheet += " " + Text(1, 1, 128, shownA(), 1) + "/" + Text(1, 1, 192, shownB(), 1);
      log.push_back(sheet);
      if (++sheets == failAt) return 7;
      if (sheets == throwAt) throw std::runtime_error("no paper");
      if (sheets == pressAt) ui.PressBoxAction(ui.boxes().rbegin()->first);
      return 0;
    };
    FormLib().PrintClose = [this] {
      log.push_back("close");
      return 0;
    };
  }
  int shownA() { return DataEditor()->Group(1).ShownRow; }
  int shownB() { return DataEditor()->Group(2).ShownRow; }
  std::vector<std::string> log;
  int sheets = 0, failAt = 0, pressAt = 0, throwAt = 0;
};

TEST_F(Printing, TheCurrentPagePrintsRowOneAndTheFilledRows) {
  Build(6, 1, "NAZEV");
  TDataEditor& ed = Open();
  Set("C1", "11");
  Set("C3", "33");
  ed.CurrentPage = 1;
  ed.Group(1).ShownRow = 2;
  ui.Queue(ui::PrintRangeChoice{1, 1, true});
  ed.PrintStatement();
  EXPECT_EQ(log, (std::vector<std::string>{"open 1 numbered", "page 1 11/", "page 1 33/", "close"}));
  EXPECT_EQ(ed.Group(1).ShownRow, 2);
  EXPECT_EQ(Text(1, 1, 128, 2, 1), "");
  EXPECT_TRUE(ui.boxes().rbegin()->second.open == false);
}

TEST_F(Printing, TwoGroupsPrintAsManySheetsAsTheLongerHasFilledRows) {
  Build(5, 8);
  TDataEditor& ed = Open();
  for (int i = 1; i <= 6; ++i) Set("C" + std::to_string(i), std::to_string(i));
  ed.CurrentPage = 1;
  ui.Queue(ui::PrintRangeChoice{1, 2, false});
  ed.PrintStatement();
  ASSERT_EQ(log.size(), 11u);  // open, 8 sheets of page 1, page 2, close
  EXPECT_EQ(log[6], "page 1 5/6");  // from row 6 on the first group shows its row 5
  EXPECT_EQ(log[9], "page 2");
  EXPECT_EQ(ed.Group(1).ShownRow, 0);  // never used: still row 1 on screen
  EXPECT_EQ(ed.Group(2).ShownRow, 0);
}

// A row past the end of the shorter group shows that group's last row
// again: a sheet for it is printed only when a group that has the row holds
// a value there, not once more for every row of the longer group.
TEST_F(Printing, ASheetPastTheShorterGroupsLastRowIsPrintedOnlyForTheLongerGroupsValues) {
  Build(5, 8, "NAZEV");
  TDataEditor& ed = Open();
  Set("C5", "55");
  ed.CurrentPage = 1;
  ui.Queue(ui::PrintRangeChoice{1, 1, false});
  ed.PrintStatement();
  EXPECT_EQ(log, (std::vector<std::string>{"open 1", "page 1 /", "page 1 55/", "close"}));
}

TEST_F(Printing, InterruptedOrFailedPrintingGivesTheRowsBack) {
  // The failure is told in one box, an exception's message inside it.
  struct Case {
    const char* what;
    int failAt, pressAt, throwAt;
    size_t sheets;
    const char* box;  // the one box about the failure, "" none
  } cases[] = {{"Přerušení", 0, 2, 0, 2, ""},
               {"a failing page", 3, 0, 0, 3, "Chyba tisku !"},
               {"an exception", 0, 0, 3, 3, "Chyba tisku (výjimka při tisku : no paper) !"}};
  for (const auto& c : cases) {
    Build(5, 8);
    TDataEditor& ed = Open();
    for (int i = 1; i <= 6; ++i) Set("C" + std::to_string(i), std::to_string(i));
    ed.CurrentPage = 1;
    ed.Group(1).ShownRow = 4;
    ed.Group(2).ShownRow = 2;
    log.clear();
    sheets = 0;
    failAt = c.failAt;
    pressAt = c.pressAt;
    throwAt = c.throwAt;
    ui.Clear();
    ui.Queue(ui::PrintRangeChoice{1, 2, false});
    ed.PrintStatement();
    EXPECT_EQ(size_t(sheets), c.sheets) << c.what;
    EXPECT_EQ(log.back(), "close") << c.what;
    EXPECT_EQ(ed.Group(1).ShownRow, 4) << c.what;
    EXPECT_EQ(ed.Group(2).ShownRow, 2) << c.what;
    EXPECT_EQ(Text(1, 1, 128, 4, 1), "4") << c.what;
    std::vector<std::string> failures;
    for (const std::string& t : ui.Texts())
      if (Cp1250ToUtf8(t).find("Chyba tisku") != std::string::npos || t.find("no paper") != std::string::npos)
        failures.push_back(Cp1250ToUtf8(t));
    EXPECT_EQ(failures, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.what;
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// "Přerušení" stops printing after the page being printed also on a run of
// pages without repeated rows; the job is closed all the same.
TEST_F(Printing, InterruptedDuringPlainPagesStopsAfterThePageBeingPrinted) {
  struct Case {
    int pressAt;
    std::vector<int> printed;
  } cases[] = {{1, {1}}, {3, {1, 2, 3}}, {4, {1, 2, 3, 4}}, {0, {1, 2, 3, 4}}};
  for (const Case& c : cases) {
    Install(Task("vyk", "vyk.v01"));
    partPages["vyk.v01"] = 4;
    std::vector<PlaceSpec> places;
    for (int page = 1; page <= 4; ++page) places.push_back({"JMENO", page, 64, 0, 0, 20, 20, 40, 5, "JMENO"});
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
    std::vector<int> printed;
    bool closed = false;
    FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
    FormLib().PrintPage = [&](int32_t, int32_t page, const std::string&) {
      printed.push_back(page);
      if (int(printed.size()) == c.pressAt) ui.PressBoxAction(ui.boxes().rbegin()->first);
      return 0;
    };
    FormLib().PrintClose = [&] {
      closed = true;
      return 0;
    };
    TDataEditor& ed = Open();
    ASSERT_EQ(ed.PageCount(), 4);
    ui.Clear();
    ui.Queue(ui::PrintRangeChoice{1, 4, false});
    ed.PrintStatement();
    EXPECT_EQ(printed, c.printed) << "pressed on the sheet " << c.pressAt;
    EXPECT_TRUE(closed) << "pressed on the sheet " << c.pressAt;
    for (const std::string& t : ui.Texts())
      EXPECT_EQ(Cp1250ToUtf8(t).find("Chyba"), std::string::npos) << Cp1250ToUtf8(t);
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// A statement kept without IN flags (TK2) tells a filled row by its values:
// row 2 of a section gets its sheet only when its cell holds something, a
// blank text, a zero, an unset date or an unticked B being nothing.
TEST_F(Printing, WithoutInFlagsASectionRowIsPrintedWhenItsCellHoldsAValue) {
  struct Case {
    const char* field;     // row 2's cell
    const char* row1;      // C1's value, "" none
    const char* row2;      // the cell's value, "" none
    std::vector<int> rows;  // the rows printed
    int32_t day = 0;        // a day number written into the cell instead, 0 none
  } cases[] = {
      {"C2", "11", "", {1}},          {"C2", "11", "0", {1}},          {"C2", "11", "7", {1, 2}},
      {"C2", "", "7", {1, 2}},        {"C2", "", "", {1}},             {"NAZEV", "11", "", {1}},
      {"NAZEV", "11", "   ", {1}},    {"NAZEV", "11", "ab", {1, 2}},   {"FD", "11", "", {1}},
      {"FD", "11", "01.02.2003", {1, 2}}, {"FB", "11", "", {1}},       {"FB", "11", "x", {1, 2}},
      {"FO", "11", "0", {1}},         {"FO", "11", "1.25", {1, 2}},
      // The empty date an import stores for an empty text.
      {"FD", "11", "", {1}, kNoDate},
  };
  // Each case its own task, so that no statement stored by another is met.
  char name = 'a';
  for (const Case& c : cases) {
    const std::string what = std::string(c.field) + " '" + c.row1 + "' '" + c.row2 + "'";
    testkit::CheckTask t = Task(std::string("vyk") + name++, "vyk.v01");
    t.tk2 = true;
    t.fields.push_back({"FD", 'D', 4});
    t.fields.push_back({"FB", 'B', 1});
    t.fields.push_back({"FO", 'O', 8, 2});
    Install(t);
    SetPlaces(CurrentTask, {{"L2OA101R01S01", 1, 128, 1, 1, 20, 50, 15, 5, "C1"},
                            {"L2OA101R02S01", 1, 128, 2, 1, 20, 60, 15, 5, c.field}});
    std::vector<std::pair<std::string, std::string>> values;
    if (*c.row1) values.push_back({"C1", c.row1});
    if (*c.row2) values.push_back({c.field, c.row2});
    const int32_t rec = Add("25596641", "1203", values);
    if (c.day != 0) {
      GotoRec(Complex(), rec);
      char type = 0;
      int32_t number = 0;
      uint8_t decimals = 0, length = 0;
      uint8_t* at = FieldInfoByName(Complex(), c.field, type, number, decimals, length);
      ASSERT_NE(at, nullptr) << what;
      platform::LePutI32(at, c.day);
      MarkRecordModified(Complex());
      ASSERT_TRUE(PostRecord(Complex()).Written()) << what;
      ASSERT_TRUE(CommitComplex(Complex())) << what;
    }
    TDataEditor& ed = Open();
    ASSERT_EQ(ed.GroupCount(), 1) << what;
    ed.CurrentPage = 1;
    std::vector<int> printed;
    FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
    FormLib().PrintPage = [&](int32_t, int32_t, const std::string&) {
      printed.push_back(std::max(1, ed.Group(1).ShownRow));
      return 0;
    };
    FormLib().PrintClose = [] { return 0; };
    ui.Clear();
    ui.Queue(ui::PrintRangeChoice{1, 1, false});
    ed.PrintStatement();
    EXPECT_EQ(printed, c.rows) << what;
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// The screen and the print share the form's texts: printing writes each
// row of a section into it in turn. Afterwards every place shows what it
// showed before, a row never on display blank (not the 0 an unfilled
// integer of data without IN flags prints) and a row seen earlier as it
// was, with and without IN flags; the sheets are printed as before.
TEST_F(Printing, TheScreensTextsAfterPrintingAreThoseBeforeIt) {
  struct Case {
    const char* what;
    bool tk2;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<int> turns;         // the rows the turner showed before the print, in order
    std::vector<std::string> sheets;  // the section's row on each sheet printed
  } cases[] = {
      {"TK2, rows 2 and 3 blank", true, {{"T1", "a"}, {"C1", "9"}}, {}, {"a|9"}},
      {"TK2, row 2 filled", true, {{"T1", "a"}, {"C1", "9"}, {"T2", "b"}, {"C2", "5"}}, {}, {"a|9", "b|5"}},
      {"TK2, row 2 on display", true, {{"C1", "9"}, {"C2", "5"}}, {2}, {"|9", "|5"}},
      {"TK2, row 3 seen, row 1 on display", true, {{"C1", "9"}, {"T3", "c"}}, {3, 1}, {"|9", "c|0"}},
      {"TK3, rows 2 and 3 blank", false, {{"T1", "a"}, {"C1", "9"}}, {}, {"a|9"}},
      {"TK3, row 2 filled", false, {{"T1", "a"}, {"C1", "9"}, {"T2", "b"}, {"C2", "5"}}, {}, {"a|9", "b|5"}},
      {"TK3, row 2 on display", false, {{"C1", "9"}, {"C2", "5"}}, {2}, {"|9", "|5"}},
      {"TK3, row 3 seen, row 1 on display", false, {{"C1", "9"}, {"T3", "c"}}, {3, 1}, {"|9", "c|"}},
  };
  char name = 'a';
  for (const Case& c : cases) {
    // Each case its own task, so that no statement stored by another is met.
    testkit::CheckTask t = Task(std::string("vyk") + name++, "vyk.v01");
    t.tk2 = c.tk2;
    for (int i = 1; i <= 3; ++i) t.fields.push_back({"T" + std::to_string(i), 'C', 5});
    Install(t);
    std::vector<PlaceSpec> places;
    for (int i = 1; i <= 3; ++i) {
      const std::string row = "L3OA101R0" + std::to_string(i);
      places.push_back({row + "S01", 1, 128, i, 1, 20, float(40 + 10 * i), 15, 5, "T" + std::to_string(i)});
      places.push_back({row + "S02", 1, 128, i, 2, 40, float(40 + 10 * i), 15, 5, "C" + std::to_string(i)});
    }
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203", c.values);
    TDataEditor& ed = Open();
    ASSERT_EQ(ed.GroupCount(), 1) << c.what;
    TPageSwitch s;
    s.Page = 1;
    ed.SwitchPage(s);
    for (const int row : c.turns) {
      int32_t first = 0, shownRow = row;
      ed.ChangeGroupRow(1, 0, first, shownRow);
    }
    // A place never written shows the form's own blank.
    const int form = int(ed.Page(1).FormHandle);
    auto cell = [&](int row, int column) {
      std::string t = Text(form, 1, 128, row, column);
      if (t == "<none>") t.clear();
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return t;
    };
    auto screen = [&] {
      std::vector<std::string> rows;
      for (int r = 1; r <= 3; ++r) rows.push_back(cell(r, 1) + "|" + cell(r, 2));
      return rows;
    };
    const std::vector<std::string> before = screen();
    std::vector<std::string> sheets;
    FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
    FormLib().PrintPage = [&](int32_t, int32_t, const std::string&) {
      const int row = std::max(1, ed.Group(1).ShownRow);
      sheets.push_back(cell(row, 1) + "|" + cell(row, 2));
      return 0;
    };
    FormLib().PrintClose = [] { return 0; };
    ui.Clear();
    ui.Queue(ui::PrintRangeChoice{1, 1, false});
    ed.PrintStatement();
    EXPECT_EQ(sheets, c.sheets) << c.what;
    EXPECT_EQ(screen(), before) << c.what;
    EXPECT_EQ(ed.Group(1).ShownRow, c.turns.empty() ? 1 : c.turns.back()) << c.what;
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
  }
}

// A coded field's row writes the code's name into its legend columns too:
// after the print a row never shown has its text and those columns blank
// again, a row seen earlier its text and legend as they were. Each case on
// a code list of its own.
class PrintingLegend : public Printing, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(PrintingLegend, TheLegendOfARowNotOnDisplayIsGivenBackAfterPrinting) {
  const std::vector<int>& turns = GetParam();  // the rows the turner showed before the print, in order
  InstallCoded(true);
  SetPlaces(CurrentTask, {{"L2OA101R01S01", 1, 128, 1, 1, 20, 50, 15, 5, "KOD"},
                          {"L2OA101R02S01", 1, 128, 2, 1, 20, 60, 15, 5, "KOD"}});
  SetLegend(CurrentTask, 2, 1);
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.GroupCount(), 1);
  TPageSwitch s;
  s.Page = 1;
  ed.SwitchPage(s);
  for (const int row : turns) {
    int32_t first = 0, shownRow = row;
    ed.ChangeGroupRow(1, 0, first, shownRow);
  }
  const int form = int(ed.Page(1).FormHandle);
  const std::string text = Text(form, 1, 128, 2, 1), legend = Legend(form, 1, 128, 2, 1);
  std::vector<std::string> printed;  // row 2's legend on its sheet
  FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
  FormLib().PrintPage = [&](int32_t, int32_t, const std::string&) {
    if (ed.Group(1).ShownRow == 2) printed.push_back(Legend(form, 1, 128, 2, 1));
    return 0;
  };
  FormLib().PrintClose = [] { return 0; };
  ui.Clear();
  ui.Queue(ui::PrintRangeChoice{1, 1, false});
  ed.PrintStatement();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_NE(printed[0].find("Alfa"), std::string::npos);
  if (turns.empty()) {
    EXPECT_EQ(text, "<none>");
    EXPECT_EQ(Text(form, 1, 128, 2, 1), "");
    // The one column, with no text.
    const std::string blank = Legend(form, 1, 128, 2, 1);
    ASSERT_EQ(blank.size(), 3u);
    EXPECT_EQ(blank[0], '\1');
    EXPECT_EQ(blank[1], printed[0][1]);
    EXPECT_EQ(blank[2], '\0');
  } else {
    EXPECT_EQ(Text(form, 1, 128, 2, 1), text);
    EXPECT_EQ(Legend(form, 1, 128, 2, 1), legend);
    EXPECT_NE(legend.find("Alfa"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PrintingLegend, ::testing::Values(std::vector<int>{}, std::vector<int>{2, 1}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& i) {
                           return std::string(i.param.empty() ? "Row2NeverShown" : "Row2Seen");
                         });

// The statement's job takes the set-up's paper (by its size), copies, sides
// and colour; without a printer the library's defaults: A4, one copy, one
// side, colour.
TEST(PrintJobSettings, TakeThePrinterSetUpsChoices) {
  ui::ScriptedUi ui;
  struct Case {
    const char* what;
    std::optional<ui::PrinterChoices> choices;
    int32_t paper, width, length, copies, duplex, colour;
  } cases[] = {
      {"no printer", std::nullopt, 9, 0, 0, 1, 0, 1},
      {"Letter, two copies, both sides, grey", ui::PrinterChoices{2159, 2794, 2, true, false}, 0, 2159, 2794, 2, 1, 0},
      {"A3 in colour", ui::PrinterChoices{2970, 4200, 1, false, true}, 0, 2970, 4200, 1, 0, 1},
      {"no copies count as one", ui::PrinterChoices{2100, 2970, 0, false, true}, 0, 2100, 2970, 1, 0, 1},
      {"a paper of no size stays A4", ui::PrinterChoices{0, 0, 3, true, true}, 9, 0, 0, 3, 1, 1},
  };
  for (const Case& c : cases) {
    ui.printerChoices = c.choices;
    const KzorPrintSettings s = PrintJobSettings();
    EXPECT_EQ(s.size, sizeof s) << c.what;
    EXPECT_EQ(s.paper, c.paper) << c.what;
    EXPECT_EQ(s.paperWidth, c.width) << c.what;
    EXPECT_EQ(s.paperLength, c.length) << c.what;
    EXPECT_EQ(s.copies, c.copies) << c.what;
    EXPECT_EQ(s.duplex, c.duplex) << c.what;
    EXPECT_EQ(s.colour, c.colour) << c.what;
  }
}

TEST_F(Printing, RangesThatRunBackwardsPrintNothingAndSaySo) {
  Build(1, 1);
  TDataEditor& ed = Open();
  ui.Clear();
  ui.Queue(ui::PrintRangeChoice{2, 1, false});
  ed.PrintStatement();
  EXPECT_TRUE(log.empty());
  // The user is told why nothing came out.
  std::vector<std::string> boxes;
  for (const std::string& t : ui.Texts())
    if (!t.empty()) boxes.push_back(Cp1250ToUtf8(t));
  EXPECT_EQ(boxes, std::vector<std::string>{"Rozsah stran od 2 do 1 neobsahuje žádnou stranu, nic nebylo vytištěno."});
  ui.Queue(ui::PrintRangeChoice{-5, 99, false});
  ed.PrintStatement();
  EXPECT_EQ(log, (std::vector<std::string>{"open 1", "page 1 /", "page 2", "close"}));
}

// A row's text that cannot be given back to the screen after a print that
// went well leaves a printed row showing: the user is told why, and the
// print is not reported as done without a word.
TEST_F(Printing, AScreenTextThatCannotBeGivenBackIsShown) {
  Build(5, 8);
  TDataEditor& ed = Open();
  for (int i = 1; i <= 6; ++i) Set("C" + std::to_string(i), std::to_string(i));
  ed.CurrentPage = 1;
  bool closed = false;
  int refusals = 0;
  FormLib().PrintClose = [&] {
    closed = true;
    return 0;
  };
  const auto write = FormLib().WriteFieldText;
  FormLib().WriteFieldText = [&, write](int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column,
                                        const std::string& text, const std::string* legend, void** table,
                                        int32_t* number) {
    if (closed && refusals++ == 0) throw std::runtime_error("form closed");
    return write(handle, page, object, row, column, text, legend, table, number);
  };
  ui.Clear();
  ui.Queue(ui::PrintRangeChoice{1, 1, false});
  ed.PrintStatement();
  ASSERT_GT(refusals, 0);
  std::vector<std::string> boxes;
  for (const std::string& t : ui.Texts())
    if (t.find("form closed") != std::string::npos) boxes.push_back(t);
  EXPECT_EQ(boxes, std::vector<std::string>{"form closed"});
  EXPECT_TRUE(ErrorText.empty());
}

TEST(StatementComment, LinesOfPrinting) {
  const std::string line200(200, 'a');
  const std::vector<std::string> lines = StatementCommentLines(line200);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 81u);
  EXPECT_EQ(lines[1].size(), 81u);
  EXPECT_EQ(lines[2].size(), 38u);
  EXPECT_EQ(StatementCommentLines("a\r\nb\n\rc\rd\ne\r\n\r\n"),
            (std::vector<std::string>{"a", "b", "c", "d", "e", ""}));
}

// A statement set's comment is filed under its first task ("komentář" from
// any page): "tisk" prints it from the page of either task.
using PrintingASet = EditorTest;

TEST_F(PrintingASet, EitherTasksPagePrintsTheSetsComment) {
  testkit::CheckTask second = Task("vyk2", "vyk2.v01");
  Install(Task("vyk", "vyk.v01"), &second);
  for (int n = 1; n <= 2; ++n) {
    SetPlaces(ActiveTask(n), {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
    SetCurrentTask(ActiveTask(n));
    CurrentTaskNo = uint16_t(n);
    Add("25596641", "1203");
  }
  FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
  FormLib().PrintPage = [](int32_t, int32_t, const std::string&) { return 0; };
  FormLib().PrintClose = [] { return 0; };
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.PageCount(), 2);
  ASSERT_TRUE(WriteStatementComment(dir.path() + kCommentFileName, ed.Navigator->BuildStatementKey(ActiveTask(1), 255),
                                    Cz("Poznámka k sadě")));
  for (int entry = 1; entry <= 2; ++entry) {
    SCOPED_TRACE(entry);
    std::vector<testkit::RecordingPrintDevice::Op> ops;
    SetTextPrintDeviceFactory([&](const TPrintFont&) { return std::make_unique<testkit::RecordingPrintDevice>(&ops); });
    ASSERT_TRUE(ed.SelectEditorTask(entry));
    ed.CurrentEntry = entry;
    ed.CurrentPage = entry;
    ui.Queue(ui::PrintRangeChoice{entry, entry, false});
    ed.PrintStatement();
    SetTextPrintDeviceFactory(nullptr);
    std::vector<std::string> lines;
    for (const auto& op : ops)
      if (op.kind == 'T') lines.push_back(Cp1250ToUtf8(op.text));
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(lines[0], "    Komentáře respondenta k výkazu vyk: ICO=25596641 OBDOBI=1203 ");
    EXPECT_EQ(lines[2], "Poznámka k sadě");
  }
}

}  // namespace
}  // namespace qvo::editortest
