// The editor's roads over every variant of the task family: opening on the
// first statement, the form's texts of each statement, moving by Tab and
// between statements, leaving a field with its on-line check, typing a
// value and saving it, and deleting a statement.
#include <algorithm>
#include <fstream>
#include <tuple>
#include <set>

#include "db/recordlayer.h"
#include "common/protokol.h"
#include "editor/codelistpick.h"
#include "editor/editorcommands.h"
#include "editor/keysearch.h"
#include "editor/xlsexchange.h"
#include "editor/overview_walk.h"
#include "lang/programs.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/process.h"

namespace qvo::editortest {
namespace {

class VariantEditor : public EditorTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallVariant(variant());
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  int page() const { return variant().formPage; }
  // The place of the variant's placed field (1-based).
  int32_t PlaceOf(const std::string& field) const {
    const auto& placed = variant().placed;
    return int32_t(std::find(placed.begin(), placed.end(), field) - placed.begin()) + 1;
  }
  // The text the form shows for the field, without its trailing blanks.
  std::string Shown(const std::string& field) {
    std::string t = Text(1, page(), 63 + PlaceOf(field));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return Cp1250ToUtf8(t);
  }
  void ExpectShows(size_t statement) {
    for (const testkit::VariantValue& x : variant().statements[statement]) {
      if (size_t(PlaceOf(x.field)) > variant().placed.size()) continue;
      EXPECT_EQ(Shown(x.field), x.shown) << x.field << " of statement " << statement + 1;
    }
  }
  // The single fields' texts and those of the section's shown row.
  std::string SheetTexts() {
    std::string out;
    for (const std::string& f : variant().placed) out += Shown(f) + "|";
    const int row = DataEditor()->Group(1).ShownRow;
    for (size_t c = 1; c <= variant().sectionRows[0].size(); ++c) {
      std::string t = Text(1, page(), 128, row, int(c));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      out += "|" + Cp1250ToUtf8(t);
    }
    return out;
  }
  // What SheetTexts gives for the statement's row 1 and each other filled
  // row: data without IN flags have every row filled.
  std::vector<std::string> ExpectedSheets(size_t statement) {
    const testkit::TaskVariant& v = variant();
    std::string single;
    for (const std::string& f : v.placed) single += v.Shown(statement, f) + "|";
    std::vector<std::string> out;
    for (size_t r = 0; r < v.sectionRows.size(); ++r) {
      std::string row;
      bool filled = r == 0 || v.Tk2();
      for (const std::string& f : v.sectionRows[r]) {
        row += "|" + v.Shown(statement, f);
        filled = filled || !v.Shown(statement, f).empty();
      }
      if (filled) out.push_back(single + row);
    }
    return out;
  }
  // "do XLS" into Vykaz.xlsx, one sheet per row of the repeated section
  // (the form library's script is a stand-in that names the cells of the
  // first entry's section; another entry's form has none).
  void ToXls() {
    const size_t rows = variant().sectionRows.size();
    FormLib().WriteXlsScript = [this, rows](int32_t handle, const std::string& file,
                                            void (*refill)(int32_t, int32_t)) {
      std::ofstream out(file, std::ios::binary);
      out << "VolSlpVlevo=1\r\nVolRadNahore=2\r\n";
      for (size_t i = 0; handle == 1 && i < rows; ++i) {
        out << "SheetNew=\"OA101/" << i + 1 << "\"\r\n";
        refill(page() - 1, int32_t(i));
        const int row = DataEditor()->Group(1).ShownRow;
        for (int c = 1; c <= 2; ++c)
          out << "CellGet=" << c << ",2\r\nCellText=\"" << Text(handle, page(), 128, row, c)
              << "\"\r\nCellFree=\r\n";
      }
      return 0;
    };
    ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
    ui.Queue(ui::YesNoAnswer::No);
    bool modified = false;
    DataEditor()->RunEditorCommand(kCmdToXls, modified);
  }
  TDataEditor& OpenOnFormPage() {
    TDataEditor& ed = Open();
    TPageSwitch s;
    s.Page = page();
    ed.SwitchPage(s);
    return ed;
  }
  static TRecordAction Act(TDataEditor& ed, int action) {
    TRecordAction a;
    a.Action = action;
    ed.RecordAction(a);
    return a;
  }
  // Types Value into the field and leaves it by Tab.
  void Type(TDataEditor& ed, const std::string& field, const std::string& value) {
    Set(field, value);
    TFieldExit e;
    e.Command = kCmdNextField;
    e.Field = PlaceOf(field);
    e.Changed = true;
    ed.FieldExit(e);
  }
  // The reports of the on-line program shown since the last call.
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const ui::Shown& s : ui.shown())
      if (s.kind == ui::Shown::TextBrowser && Cp1250ToUtf8(s.textBrowser.caption).rfind("Chyby", 0) == 0)
        out.push_back(Cp1250ToUtf8(s.textBrowser.text));
    ui.Clear();
    return out;
  }
};

TEST_P(VariantEditor, ShowsEveryStatementsValuesAndMovesAmongThem) {
  TDataEditor& ed = OpenOnFormPage();
  ExpectShows(0);
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  ExpectShows(1);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  ExpectShows(0);
}

// Tab goes from each editable field to the next placed one and from the
// last into the shown row of the repeated section; from the row's last cell
// it lands in the same row again while rows follow it (a move into a block
// keeps to the row on display). Shift+Tab goes back and from the first
// editable field wraps to the shown row's last cell, or in a set to the last
// task's page. ICO identifies a stored statement and is passed over.
TEST_P(VariantEditor, TabAndShiftTabVisitTheEditableFieldsInTheirOrder) {
  TDataEditor& ed = OpenOnFormPage();
  const int32_t first = 2, rowStart = int32_t(variant().placed.size()) + 1;
  const int32_t rowEnd = rowStart + int32_t(variant().sectionRows[0].size()) - 1;
  for (int32_t from = first; from <= rowEnd; ++from) {
    for (const int16_t command : {int16_t(kCmdNextField), int16_t(kCmdPrevField)}) {
      ed.CurrentPage = page();
      ed.CurrentField = from;
      TFieldMove m;
      m.Command = command;
      ed.MoveField(m);
      if (command == kCmdPrevField && from == first && ed.EntryCount() > 1) {
        // Back from the first field of a set's first task: the last task's page.
        EXPECT_EQ(m.Field, kSwitchPageFirst);
        EXPECT_EQ(m.PageToShow, ed.Entry(ed.EntryCount()).FirstPage);
        continue;
      }
      const int32_t expected = command == kCmdNextField ? (from == rowEnd ? rowStart : from + 1)
                                                        : (from == first ? rowEnd : from - 1);
      EXPECT_EQ(m.Field, expected) << "command " << command << " from place " << from;
    }
  }
}

// The variants whose statement task has a second index with duplicate keys.
class VariantDuplicates : public VariantEditor {};

// In a set, Tab past the first task's last editable place goes to the next
// task's page.
class VariantSet : public VariantEditor {
 protected:
  TFieldMove Tab(TDataEditor& ed, int32_t from) {
    ed.CurrentPage = page();
    ed.CurrentField = from;
    TFieldMove m;
    m.Command = kCmdNextField;
    ed.MoveField(m);
    return m;
  }
  int32_t singles() const { return int32_t(variant().placed.size()); }
  int rows() const { return int(variant().sectionRows.size()); }
};

// From the last cell of the section's last row.
TEST_P(VariantSet, TabFromTheLastRowsLastCellGoesToTheNextTask) {
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_GT(ed.EntryCount(), 1);
  ed.Group(1).ShownRow = rows();
  const TFieldMove m = Tab(ed, singles() + int32_t(variant().sectionRows.back().size()) * rows());
  EXPECT_EQ(m.Field, kSwitchPageFirst);
  EXPECT_EQ(m.PageToShow, ed.Entry(2).FirstPage);
}

// From the last single field when the section's shown row is read-only (its
// values stored by a program).
TEST_P(VariantSet, TabPastAReadOnlyShownRowGoesToTheNextTask) {
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_GT(ed.EntryCount(), 1);
  ed.Group(1).ShownRow = rows();
  for (const std::string& f : variant().sectionRows.back())
    TK2SetValIN(Complex(), FindComplexField(Complex(), f), kInByProgram, true);
  const TFieldMove m = Tab(ed, singles());
  EXPECT_EQ(m.Field, kSwitchPageFirst);
  EXPECT_EQ(m.PageToShow, ed.Entry(2).FirstPage);
}

// Up and Down go to the field above or below that shares more than an edge
// with the current one: along the single fields, from the last into the
// section's shown row and back, and not sideways between a row's cells
// (within the section the shown row stays; the page turner changes it).
TEST_P(VariantEditor, UpAndDownGoToTheFieldAboveAndBelow) {
  TDataEditor& ed = OpenOnFormPage();
  const int32_t n = int32_t(variant().placed.size()), cell1 = n + 1, cell2 = n + 2;
  struct Case {
    int16_t command;
    int32_t from, to;
  };
  std::vector<Case> cases = {{kCmdFieldUp, 2, 2},          {kCmdFieldDown, n, cell1}, {kCmdFieldUp, cell1, n},
                             {kCmdFieldUp, cell2, n},      {kCmdFieldDown, cell1, cell1},
                             {kCmdFieldDown, cell2, cell2}};
  for (int32_t p = 2; p < n; ++p) {
    cases.push_back({kCmdFieldDown, p, p + 1});
    cases.push_back({kCmdFieldUp, p + 1, p});
  }
  for (const Case& c : cases) {
    ed.CurrentPage = page();
    ed.CurrentField = c.from;
    TFieldMove m;
    m.Command = c.command;
    ed.MoveField(m);
    EXPECT_EQ(m.Field, c.to) << "command " << c.command << " from place " << c.from;
  }
}

// The record-entry function asks for OBDOBI: the record action names its
// place, and the window's go-to reaches it from the page it starts on,
// described for its field editor.
TEST_P(VariantEditor, TheEntryFunctionsFieldIsReachedOnOpening) {
  TDataEditor& ed = Open();
  TRecordAction a;
  a.Action = 0;
  callbacks.RecordAction(a);
  EXPECT_EQ(a.TargetField, PlaceOf("OBDOBI")) << ::testing::PrintToString(ui.Texts());
  ed.CurrentPage = 1;
  TFieldMove m;
  m.Command = kCmdGotoField;
  m.Field = uint16_t(PlaceOf("OBDOBI"));
  ed.MoveField(m);
  EXPECT_EQ(m.Field, PlaceOf("OBDOBI"));
  EXPECT_NE(m.TypeCode, 0);
  EXPECT_EQ(m.PageToShow, page() == 1 ? 0 : page());
}

// Leaving FI runs the check of FI: 150 is refused, 50 passes; leaving FC
// with any text runs no check.
TEST_P(VariantEditor, LeavingAFieldRunsItsOwnOnlineCheck) {
  TDataEditor& ed = OpenOnFormPage();
  ASSERT_NE(OnlineProgramOf(CurrentTask), nullptr) << ::testing::PrintToString(ui.Texts());
  Reports();
  Type(ed, "FI", "150");
  EXPECT_EQ(Reports(), std::vector<std::string>{"K1 : Hodnota nad 100\r\n     Opravte ji.\r\n"});
  Type(ed, "FI", "50");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  Type(ed, "FC", "150");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// A value typed and saved is on disk and shown again after moving away
// and back; the other statement keeps its own.
TEST_P(VariantEditor, ATypedValueIsSavedAndShownAgain) {
  TDataEditor& ed = OpenOnFormPage();
  Type(ed, "FC", "gama");
  bool modified = true;
  ed.RunEditorCommand(kCmdSave, modified);
  EXPECT_EQ(Complex()->State, kRecClean) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  ExpectShows(1);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  EXPECT_EQ(Shown("FC"), "gama");
  EXPECT_EQ(Get("FC"), "gama      ");
}

// Yes to the question deletes the statement shown and the editor shows the
// other one. A form of several entries neither creates nor deletes
// statements.
TEST_P(VariantEditor, ADeleteRemovesTheStatementShown) {
  TDataEditor& ed = OpenOnFormPage();
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  const TRecordAction a = Act(ed, 8);
  if (ed.EntryCount() > 1) {
    EXPECT_EQ(a.Refusal, kRefuseDelete);
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Výkazy tohoto typu nelze z datového editoru rušit !");
    EXPECT_EQ(LiveRecCount(Complex()), 2);
    ExpectShows(0);
    return;
  }
  EXPECT_EQ(a.Refusal, kRefuseNone) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(LiveRecCount(Complex()), 1);
  ExpectShows(1);
}

// "tisk" prints the page once for row 1 and once for every other filled row
// of the repeated section, each with the texts the form shows.
TEST_P(VariantEditor, PrintingTakesTheFormsTextsForEachFilledRow) {
  std::vector<std::string> sheets;
  FormLib().PrintOpen = [](int32_t, int32_t, bool, const std::string&) { return 0; };
  FormLib().PrintPage = [&](int32_t, int32_t, const std::string&) {
    sheets.push_back(SheetTexts());
    return 0;
  };
  FormLib().PrintClose = [] { return 0; };
  TDataEditor& ed = OpenOnFormPage();
  ui.Queue(ui::PrintRangeChoice{page(), page(), true});
  ed.PrintStatement();
  EXPECT_EQ(sheets, ExpectedSheets(0));
}

// "do XLS" writes a sheet per row of the repeated section with the texts the
// form shows in that row; a spreadsheet reader finds them in the workbook.
TEST_P(VariantEditor, ToXlsWritesEachRowsShownTexts) {
  const size_t rows = variant().sectionRows.size();
  OpenOnFormPage();
  ToXls();
  ASSERT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Export do XLS proveden.");
  std::string described;
  ASSERT_EQ(testkit::RunPython(R"(
import sys, openpyxl
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    print(ws.title, "|".join(("" if ws[c].value is None else str(ws[c].value)).strip() for c in ("B3", "C3")))
)",
                               {dir / "Vykaz.xlsx"}, &described),
            0)
      << described;
  std::string expected;
  for (size_t r = 0; r < rows; ++r)
    expected += "OA101-" + std::to_string(r + 1) + " " + variant().Shown(0, variant().sectionRows[r][0]) + "|" +
                variant().Shown(0, variant().sectionRows[r][1]) + "\n";
  EXPECT_EQ(described, expected);
}

// The key search over the identifier's index finds each statement by its
// ICO and OBDOBI from another one; over an index with duplicate keys it
// stands on the first statement of the key typed.
TEST_P(VariantEditor, TheKeySearchFindsEachStatement) {
  const auto& statements = variant().statements;
  SelectKeyAfterWrite(Complex(), 1);
  int parts = 0;
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(parts, 2);
  for (size_t s = 0; s < statements.size(); ++s) {
    GotoRec(Complex(), int32_t((s + 1) % statements.size() + 1));
    EXPECT_TRUE(SearchByKey(CurrentTask, {statements[s][0].value, statements[s][1].value}, 0)) << s;
    EXPECT_EQ(Complex()->RecNo, int32_t(s + 1)) << s;
  }
  if (variant().Entry().module.keys.size() < 2) return;
  SelectKeyAfterWrite(Complex(), 2);
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  GotoRec(Complex(), 2);
  EXPECT_TRUE(SearchByKey(CurrentTask, {"alfa"}, 0));
  EXPECT_EQ(Complex()->RecNo, 1);
  EXPECT_TRUE(ui.shown().empty()) << ::testing::PrintToString(ui.Texts());
}

// A key range (Alt+G) from the second statement's key to the same keeps
// the editor on that statement: the first, the last, the next and the
// previous statement are all it.
TEST_P(VariantEditor, AKeyRangeKeepsTheEditorWithinIt) {
  TDataEditor& ed = OpenOnFormPage();
  const auto& second = variant().statements[1];
  ui.Clear();
  ui.Queue(std::vector<std::string>{second[0].value, second[1].value});
  ui.Queue(std::vector<std::string>{second[0].value, second[1].value});
  bool modified = false;
  ed.RunEditorCommand(kCmdKeyRange, modified);
  EXPECT_EQ(Complex()->RecNo, 2) << ::testing::PrintToString(ui.Texts());
  for (const int action : {1, 4, 3, 2}) {
    EXPECT_EQ(Act(ed, action).Refusal, kRefuseNone) << action;
    EXPECT_EQ(Complex()->RecNo, 2) << action;
  }
  ExpectShows(1);
}

// Over an index with duplicate keys a range of one key holds every
// statement of that key: the first and the last of them are the first and
// the last statement.
TEST_P(VariantDuplicates, AKeyRangeOfADuplicateKeyHoldsAllItsStatements) {
  TDataEditor& ed = OpenOnFormPage();
  SelectKeyAfterWrite(Complex(), 2);
  ui.Clear();
  ui.Queue(std::vector<std::string>{"alfa"});
  ui.Queue(std::vector<std::string>{"alfa"});
  bool modified = false;
  ed.RunEditorCommand(kCmdKeyRange, modified);
  ASSERT_EQ(Complex()->KeyNo, 2) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Act(ed, 4).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, 2);
  EXPECT_EQ(Act(ed, 1).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, 1);
}

// The record overview of a statement names each of its fields (by its alias
// where it has one) with the text of its value.
TEST_P(VariantEditor, TheRecordOverviewShowsEveryValue) {
  GotoRec(Complex(), 1);
  TProtokol p;
  SetProtokolFile(p, dir / "over.txt", false);
  bool abort = false;
  OpenProtokol(p, false, &abort);
  editor::WriteRecordOverview(p);
  CloseProtokol(p);
  const std::string text = Cp1250ToUtf8(testkit::ReadWholeFile(dir / "over.txt"));
  for (const testkit::VariantValue& x : variant().statements[0]) {
    std::string name = x.field;
    for (const testkit::CheckField& f : variant().Entry().fields)
      if (f.name == x.field && !f.alias.empty()) name = f.alias;
    const size_t at = text.find("   " + name + "=");
    ASSERT_NE(at, std::string::npos) << name << "\n" << text;
    const std::string line = text.substr(at, text.find('\r', at) - at);
    EXPECT_NE(line.find(" " + x.shown), std::string::npos) << line;
  }
}

// "z XLS" on the section's first cell takes the area of the first sheet
// that "do XLS" wrote back into the row after it was changed.
TEST_P(VariantEditor, FromXlsTakesARowWrittenToXlsBack) {
  TDataEditor& ed = OpenOnFormPage();
  ToXls();
  ASSERT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Export do XLS proveden.");
  const std::vector<std::string>& row = variant().sectionRows[0];
  const std::string a = Get(row[0]), b = Get(row[1]);
  Set(row[0], "zz");
  Set(row[1], "99");
  XlsImportDialog() = [this](TXlsImportSelection& sel) {
    TXlsReadBook book;
    std::string error;
    if (!ReadXlsWorkbook(dir / "Vykaz.xlsx", book, error)) return false;
    sel.FileName = dir / "Vykaz.xlsx";
    sel.SheetIndex = 0;
    sel.Left = 1;
    sel.Right = 2;
    sel.Top = sel.Bottom = 2;
    TakeXlsArea(&book.Sheets[0], sel);
    return true;
  };
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  ed.CurrentPage = page();
  ed.CurrentField = int32_t(variant().placed.size()) + 1;
  bool modified = false;
  ed.RunEditorCommand(kCmdFromXls, modified);
  XlsImportDialog() = nullptr;
  EXPECT_TRUE(modified) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Get(row[0]), a);
  EXPECT_EQ(Get(row[1]), b);
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantEditor, ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

// The code-list roads over the variants whose statement task has a coded
// field with a legend: the picker offers the codes of the statement's region
// in the order by code and its choice comes back (a field without a
// selection window has none), and the code's name stands in the field's
// legend, for each statement.
class VariantCodes : public VariantEditor {
 protected:
  // The coded field's place, object, row and column: a single field or a
  // cell of the section's first row.
  std::tuple<int32_t, int, int, int> CodedPlace() {
    const testkit::TaskVariant& v = variant();
    const auto& row = v.sectionRows[0];
    const auto cell = std::find(row.begin(), row.end(), v.codedField);
    if (cell == row.end()) return {PlaceOf(v.codedField), 63 + PlaceOf(v.codedField), 0, 0};
    const int c = int(cell - row.begin());
    return {int32_t(v.placed.size()) + 1 + c, 128, 1, c + 1};
  }
};

TEST_P(VariantCodes, ThePickerOffersTheRegionsCodesAndTheLegendNamesTheCode) {
  TDataEditor& ed = OpenOnFormPage();
  std::vector<std::string> offered;
  editor::CodeListPickerPort() = [&](const editor::CodeListPickRequest& r, std::string& chosen) {
    editor::CodeListRow row;
    bool atEnd = false;
    while (r.source.fetchNext(row, atEnd) && !atEnd) offered.push_back(row[0]);
    if (offered.empty()) return editor::CodeListPick::Closed;
    chosen = offered.back();
    return editor::CodeListPick::Chosen;
  };
  const auto [place, object, row, column] = CodedPlace();
  TFieldMove m;
  m.Command = kCmdGotoField;
  m.Field = uint16_t(place);
  callbacks.MoveField(m);
  std::string chosen;
  if (!variant().codePicker) {
    // A field without a selection window has no list to pick from.
    EXPECT_FALSE(m.CodeList);
    EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "0002", chosen), editor::CodeListPick::NoList);
    EXPECT_TRUE(offered.empty());
  } else {
    ASSERT_TRUE(m.CodeList);
    EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "0002", chosen), editor::CodeListPick::Chosen);
    EXPECT_EQ(offered, (std::vector<std::string>{"0001", "0002"}));
    EXPECT_EQ(chosen, "0002");
  }

  SetLegend(CurrentTask, place, 1);
  for (size_t statement = 0; statement < variant().codeNames.size(); ++statement) {
    const std::string& name = variant().codeNames[statement];
    GotoRec(Complex(), int32_t(statement + 1));
    ed.UpdatePageFieldTexts(page());
    EXPECT_EQ(Legend(1, page(), object, row, column), std::string("\1\1") + char(name.size()) + name) << statement;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantCodes, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasCodes)),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Matrix, VariantSet, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::IsSet)),
                         [](const auto& info) { return info.param; });

// A statement opened through its sheet's form part: the sheet's map is read
// from the part's .wpo into the sheet's own places, and again at every
// opening of the editor, which neither doubles the places nor refuses the
// map as a second one.
class VariantSheetMaps : public VariantEditor {};

TEST_P(VariantSheetMaps, ReopeningAStatementThroughItsSheetsPartReadsTheSheetsMapAgain) {
  const testkit::TaskVariant& v = variant();
  const std::string sheet = v.Entry().module.caseValues[0];
  QvoParam = std::make_unique<TQvoParam>();
  QvoParam->JeIndDist = 1;
  QvoParam->CurrentIco = v.statements[0][0].value;
  TQvoRespondent r;
  r.Ico = QvoParam->CurrentIco;
  r.Vykazy = sheet;
  QvoParam->Respondents.push_back(r);
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ui.Clear();
    texts.clear();
    opened = 0;  // the part's handle is 1 at each opening
    OpenOnFormPage();
    ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(CurrentTask->CurSheet, 1);
    EXPECT_EQ(GetFieldPlaceCount(CurrentTask), int(v.placed.size()));
    ExpectShows(0);
    CloseDataEditor();
  }
}

// A code list as the task being edited. A plain one activates, but the
// statement editor takes only tasks that name a form archive: with the code
// list alone active it refuses in Czech, opens nothing and leaves the codes
// as they were. A dBASE-style table is data a task reaches through its
// links: activated as the task itself (its table the data of period 0) it
// is refused for want of a TK2/TK3 complex, its table unchanged.
TEST_F(EditorTest, ACodeListAsTheEditedTaskIsRefusedInCzech) {
  ASSERT_TRUE(testkit::ActivateVariant(testkit::FindTaskVariant("RelationFirst"), dir.path()));
  ASSERT_TRUE(testkit::CodeListTask("cis").Activate(dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  ASSERT_EQ(ActiveTaskCount(), 1);
  ASSERT_EQ(CurrentTask->Name, "cis");
  ui.Clear();
  OpenDataEditor(nullptr, false);
  EXPECT_EQ(DataEditor(), nullptr);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Utf8ToCp1250("Nebyla nalezena žádná odpovídající úloha !")});
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  testkit::CheckTask::Deactivate();

  ASSERT_TRUE(testkit::ActivateVariant(testkit::FindTaskVariant("DbaseCodeList"), dir.path()));
  testkit::CheckTask::Deactivate();
  std::filesystem::copy_file(dir / "cd/cd.dbf", dir / "cd/cd0.dbf");
  const std::string table = testkit::ReadWholeFile(dir / "cd/cd0.dbf");
  testkit::CheckTask cd;
  cd.name = "cd";
  cd.period = "0";
  EXPECT_FALSE(cd.Activate(dir.path()));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba při generování tabulky polí primárního souboru úlohy cd");
  EXPECT_EQ(testkit::ReadWholeFile(dir / "cd/cd0.dbf"), table);
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantSheetMaps, ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasSheetMaps)),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Matrix, VariantDuplicates,
                         ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasDuplicateKeys)),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qvo::editortest
