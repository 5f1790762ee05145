// Field moves over one statement of two pages: the next, previous, up and
// down moves with their wrap and their bound, clicks and go-to, the rows of
// a repeated section, and the texts each kind of value shows in the form.
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

// The controller's answer to a move from its current field.
TFieldMove MoveFrom(TDataEditor& ed, int16_t command, uint16_t target = 0, float left = 0, float top = 0) {
  TFieldMove m;
  m.Command = command;
  m.Field = target;
  m.Left = left;
  m.Top = top;
  ed.MoveField(m);
  return m;
}

class FieldMoves : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    partPages["vyk.v01"] = 2;
    places = {
        {"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
        {"JMENO", 1, 65, 0, 0, 20, 20, 40, 5, "JMENO"},
        {"NAZEV", 1, 66, 0, 0, 20, 30, 10, 5, "NAZEV"},
        {"FB", 1, 67, 0, 0, 70, 30, 5, 5, "FB"},
    };
    for (const PlaceSpec& cell : TwoRowSection()) places.push_back(cell);
    places.push_back({"FC", 2, 64, 0, 0, 20, 20, 30, 5, "FC"});
    places.push_back({"FI", 2, 65, 0, 0, 20, 30, 30, 5, "FI"});
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
  }
  // Places by name: 1 ICO, 2 JMENO, 3 NAZEV, 4 FB, 5..10 C1..C6, 11 FC, 12 FI.
  std::vector<PlaceSpec> places;
  TFieldMove Move(TDataEditor& ed, int16_t command, int32_t from, uint16_t target = 0, float left = 0,
                  float top = 0) {
    ed.CurrentField = from;
    ed.CurrentPage = from >= 11 ? 2 : 1;
    return MoveFrom(ed, command, target, left, top);
  }
};

TEST_F(FieldMoves, PagesAndTheRepeatedSectionAreBuilt) {
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.PageCount(), 2);
  EXPECT_EQ(ed.Page(1).FirstField, 1);
  EXPECT_EQ(ed.Page(1).LastField, 10);
  EXPECT_EQ(ed.Page(2).FirstField, 11);
  EXPECT_EQ(ed.Page(2).LastField, 12);
  ASSERT_EQ(ed.GroupCount(), 1);
  EXPECT_EQ(ed.Page(1).FirstGroup, 1);
  EXPECT_EQ(ed.Page(1).GroupCount, 1);
  EXPECT_EQ(ed.Page(2).GroupCount, 0);
  const TFieldGroup& g = ed.Group(1);
  EXPECT_EQ(g.FirstField, 5);
  EXPECT_EQ(g.RowCount, 2);
  EXPECT_EQ(g.RowLength, 3);
  EXPECT_EQ(g.TurnerX, 0.0f);
  EXPECT_EQ(g.TurnerY, 40.0f);
  EXPECT_TRUE(ed.Entry(1).HasEditable);
  EXPECT_EQ(ed.Entry(1).FieldBase, 12);
  EXPECT_EQ(windowLog, (std::vector<std::string>{"pages 2 groups 1", "editors", "start VYK"}));
}

TEST_F(FieldMoves, MovesByCommand) {
  TDataEditor& ed = Open();
  struct Case {
    const char* what;
    int16_t command;
    int32_t from;
    int shownRow;
    uint16_t field;   // the answer
    int32_t page;     // page to show
    float left = 0, top = 0;
    uint16_t target = 0;
  } cases[] = {
      {"Tab goes on", 266, 2, 1, 3, 0},
      {"Enter goes on into the shown row", 299, 4, 1, 5, 0},
      {"Tab into a block lands on the shown row, first column", 266, 4, 2, 8, 0},
      {"Tab within a row", 266, 8, 2, 9, 0},
      {"Tab on the last field wraps past the read-only ICO", 266, 12, 1, 2, 1},
      {"Shift+Tab from the first editable field wraps to the last", 284, 2, 1, 12, 2},
      {"Shift+Tab into a block lands on the shown row, same column", 284, 11, 2, 10, 1},
      {"Up finds the overlapping field above", 272, 3, 1, 2, 0},
      {"Up from the top row stays", 272, 2, 1, 2, 0},
      {"Down finds the field below", 274, 2, 1, 3, 0},
      {"First field of the page skips ICO", 286, 12, 1, 11, 0},
      {"A click inside a field", 287, 2, 1, 3, 0, 25, 32},
      {"A click on a row not shown selects nothing", 287, 2, 1, 0, 0, 45, 62},
      {"A click on the shown row", 287, 2, 2, 9, 0, 45, 62},
      {"A click on the border selects nothing", 287, 2, 1, 0, 0, 20, 32},
      {"Go to a field of another page", 291, 2, 1, 12, 2, 0, 0, 12},
      {"Any other command keeps the field", 301, 3, 1, 3, 0},
  };
  for (const auto& c : cases) {
    ed.Group(1).ShownRow = c.shownRow;
    const TFieldMove m = Move(ed, c.command, c.from, c.target, c.left, c.top);
    EXPECT_EQ(m.Field, c.field) << c.what;
    EXPECT_EQ(m.PageToShow, c.page) << c.what;
    if (c.field != 0) EXPECT_EQ(ed.CurrentField, c.field) << c.what;
  }
}

TEST_F(FieldMoves, TheMovedFieldIsDescribedForItsEditor) {
  TDataEditor& ed = Open();
  const TFieldMove m = Move(ed, 291, 2, 4);
  EXPECT_EQ(m.Field, 4);
  EXPECT_EQ(m.TypeCode, 10);  // B
  EXPECT_EQ(m.Left, 70.0f);
  EXPECT_EQ(m.Top, 30.0f);
  EXPECT_EQ(m.Width, 5.0f);
  EXPECT_EQ(m.FontSize, 10);
  ASSERT_NE(m.Value, nullptr);
  ASSERT_NE(m.InFlag, nullptr);
  EXPECT_EQ(m.InFlag, GetAdrIN(FindDbFieldByName(CurrentTask, "FB")));
}

// The field's editor takes the place's font size byte whole (sizes past
// 127 points too); 0 takes the default 10.
TEST_F(FieldMoves, TheFontSizeIsThePlacesWholeByte) {
  TDataEditor& ed = Open();
  for (const auto& [stored, size] : std::vector<std::pair<int, int>>{{0, 10}, {9, 9}, {127, 127}, {128, 128},
                                                                      {200, 200}, {255, 255}}) {
    TFormFieldPlace p = PlaceAt(CurrentTask, 4);
    p.Small1 = int8_t(uint8_t(stored));
    p.Encode(GetFieldPlaces(CurrentTask)->data() + 3 * kPlaceSize);
    const TFieldMove m = Move(ed, 291, 2, 4);
    EXPECT_EQ(m.Field, 4);
    EXPECT_EQ(m.FontSize, size) << stored;
  }
}

TEST_F(FieldMoves, EveryFieldReadOnlyEndsTheSearch) {
  TDataEditor& ed = Open();
  for (int m = 1; m <= CurrentTask->FieldTable->Count(); ++m) SetValIN(m, '2');
  for (int16_t command : {266, 299, 284, 272, 274}) {
    const TFieldMove m = Move(ed, command, 3);
    EXPECT_EQ(ed.CurrentField, 3) << command;
    EXPECT_TRUE(m.Field == 3 || m.Field == 0) << command;
  }
  TFieldMove first;
  first.Command = 286;
  ed.MoveField(first);
  EXPECT_EQ(first.Field, 0);
}

// The place a move maps into the shown row may be read-only by its own
// flag while the first row's is not: the move goes on to the next place that
// takes input instead of staying put.
TEST_F(FieldMoves, AReadOnlyPlaceInTheShownRowIsPassedOver) {
  TDataEditor& ed = Open();
  struct Case {
    std::vector<const char*> readOnly;
    int16_t command;
    int32_t from;
    uint16_t field;
    int32_t page;
  } cases[] = {
      {{"C4"}, 266, 4, 9, 0},
      {{"C4", "C5", "C6"}, 266, 4, 11, 2},
      {{"C6"}, 284, 11, 9, 1},
      {{"C4", "C5", "C6"}, 284, 11, 4, 1},
  };
  for (const Case& c : cases) {
    for (const char* f : {"C4", "C5", "C6"}) SetValIN(FindDbFieldByName(CurrentTask, f), '0');
    for (const char* f : c.readOnly) SetValIN(FindDbFieldByName(CurrentTask, f), '2');
    ed.Group(1).ShownRow = 2;
    for (int round = 0; round < 2; ++round) {
      const TFieldMove m = Move(ed, c.command, c.from);
      EXPECT_EQ(m.Field, c.field) << c.command << " " << c.readOnly.size();
      EXPECT_EQ(m.PageToShow, c.page) << c.command << " " << c.readOnly.size();
    }
  }
}

// Tab, Enter, Shift+Tab and the arrows inside a repeated section: a move
// whose next place lies in another row of the section goes on past the
// section (the page turner shows the other rows), so a keyboard user always
// gets out of it; the field after the section, FC, stands below it.
TEST_F(FieldMoves, SteppingMovesGoOnPastTheRowsOfASection) {
  places.insert(places.end() - 2, {"FC", 1, 68, 0, 0, 20, 70, 30, 5, "FC"});
  places.pop_back();
  places.back() = {"FI", 2, 64, 0, 0, 20, 30, 30, 5, "FI"};
  SetPlaces(CurrentTask, places);
  // Places: 1 ICO, 2 JMENO, 3 NAZEV, 4 FB, 5..10 C1..C6, 11 FC, 12 FI.
  TDataEditor& ed = Open();
  struct Case {
    int16_t command;
    int shownRow;
    int32_t from;
    std::vector<uint16_t> fields;  // after each repeated move
  } cases[] = {
      {266, 1, 5, {6, 7, 11, 12, 2, 3, 4, 5}},
      {266, 2, 8, {9, 10, 11}},
      {299, 1, 7, {11}},
      {284, 2, 10, {9, 8, 4, 3}},
      {284, 1, 11, {7, 6, 5, 4}},
      {274, 1, 5, {11}},
      {274, 2, 9, {11}},
      {272, 2, 8, {3}},
      {272, 2, 11, {9}},
  };
  for (const Case& c : cases) {
    ed.Group(1).ShownRow = c.shownRow;
    ed.CurrentField = c.from;
    ed.CurrentPage = 1;
    for (size_t i = 0; i < c.fields.size(); ++i) {
      const TFieldMove m = MoveFrom(ed, c.command);
      ASSERT_EQ(m.Field, c.fields[i]) << "command " << c.command << " from " << c.from << ", move " << i + 1;
      if (m.PageToShow != 0) ed.CurrentPage = m.PageToShow;
    }
  }
}

// Cells of a table that touch, as the demo's section lays them out: the
// arrows go straight up and down, never into the neighbouring column whose
// edge only touches the cell's.
TEST_F(FieldMoves, UpAndDownStayInTheColumnOfCellsThatTouch) {
  places = {{"C1", 1, 128, 1, 1, 138.8f, 46.3f, 25.2f, 6, "C1"},
            {"C2", 1, 128, 1, 2, 164.0f, 46.3f, 25.2f, 6, "C2"},
            {"C3", 1, 128, 2, 1, 138.8f, 52.3f, 25.2f, 6, "C3"},
            {"C4", 1, 128, 2, 2, 164.0f, 52.3f, 25.2f, 6, "C4"}};
  SetPlaces(CurrentTask, places);
  TDataEditor& ed = Open();
  struct Case {
    int16_t command;
    int32_t from;
    uint16_t field;
  } cases[] = {{274, 1, 3}, {274, 2, 4}, {272, 3, 1}, {272, 4, 2}};
  for (const Case& c : cases) {
    const TFieldMove m = Move(ed, c.command, c.from);
    EXPECT_EQ(m.Field, c.field) << c.command << " from " << c.from;
  }
}

// The arrows at the foot or the top of a page go on to the next or the
// previous page, and compare positions only within one page: a place near
// the top of page 2 is not "above" the foot of page 1.
TEST_F(FieldMoves, ArrowsGoOnToTheNextOrPreviousPage) {
  places = {{"JMENO", 1, 64, 0, 0, 20, 40, 30, 5, "JMENO"},
            {"NAZEV", 1, 65, 0, 0, 120, 100, 30, 5, "NAZEV"},
            {"FC", 2, 64, 0, 0, 20, 20, 30, 5, "FC"},
            {"FI", 2, 65, 0, 0, 60, 30, 30, 5, "FI"},
            {"FB", 3, 64, 0, 0, 60, 50, 30, 5, "FB"}};
  partPages["vyk.v01"] = 4;
  SetPlaces(CurrentTask, places);
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.Page(4).FirstField, 0);
  struct Case {
    const char* what;
    int16_t command;
    int32_t from;
    uint16_t field;
    int page;  // page to show, 0 = stay
  } cases[] = {
      {"Down from page 1's top goes below on its own page, not to page 2's column", 274, 1, 2, 0},
      {"Down from page 1's foot goes on to page 2 though no place there stands lower", 274, 2, 3, 2},
      {"Up from page 2's top goes to page 1, the place in its column", 272, 3, 1, 1},
      {"Up from page 2's lower place goes to the place above on its page", 272, 4, 3, 0},
      {"Down from page 2 goes to the place in its column on page 3", 274, 4, 5, 3},
      {"Down from the last page with places stays", 274, 5, 5, 0},
      {"Up from page 1's top stays", 272, 1, 1, 0},
  };
  const int pageOf[] = {0, 1, 1, 2, 2, 3};
  for (const Case& c : cases) {
    ed.CurrentField = c.from;
    ed.CurrentPage = pageOf[c.from];
    const TFieldMove m = MoveFrom(ed, c.command);
    EXPECT_EQ(m.Field, c.field) << c.what;
    EXPECT_EQ(m.PageToShow, c.page) << c.what;
  }
}

// A go-to from a page without field places (a cover page, as the record-
// entry function may ask for one while page 1 shows): the field on its own
// page, never the bare number without its editor.
TEST_F(FieldMoves, GoToFromAPageWithoutPlacesShowsTheFieldsPage) {
  for (PlaceSpec& s : places) s.page += 1;
  partPages["vyk.v01"] = 3;
  SetPlaces(CurrentTask, places);
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.Page(1).FirstField, 0);
  ed.CurrentPage = 1;
  ed.CurrentField = 0;
  const TFieldMove m = MoveFrom(ed, 291, 12);
  EXPECT_EQ(m.Field, 12);
  EXPECT_EQ(m.PageToShow, 3);
  EXPECT_EQ(m.TypeCode, 3);  // FI
  EXPECT_EQ(ed.CurrentField, 12);
  // Any other move there finds no field.
  for (int16_t command : {266, 284, 272, 274, 286, 299}) {
    ed.CurrentPage = 1;
    ed.CurrentField = 0;
    const TFieldMove other = MoveFrom(ed, command);
    EXPECT_EQ(other.Field, 0) << command;
    EXPECT_EQ(other.PageToShow, 0) << command;
  }
}

TEST_F(FieldMoves, GroupRowsStepAndStopAtTheirEnds) {
  TDataEditor& ed = Open();
  ed.CurrentPage = 1;
  int32_t first = -1, row = 0;
  ed.ChangeGroupRow(1, 1, first, row);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(first, 8);
  first = -1;
  ed.ChangeGroupRow(1, 1, first, row);
  EXPECT_EQ(ed.Group(1).ShownRow, 2);
  EXPECT_EQ(first, 0);
  ed.ChangeGroupRow(1, -1, first, row);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(first, 5);
  row = 2;
  ed.ChangeGroupRow(1, 0, first, row);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(ed.FindFieldGroup(9), std::make_pair(1, 2));
  EXPECT_EQ(ed.FindFieldGroup(3), std::make_pair(0, 0));
  EXPECT_EQ(ed.FindFieldGroup(99), std::make_pair(0, 0));
}

// A page's texts are rewritten on every field exit: each field is looked up
// in the form once, and again only after the page tables were built anew
// (forms opened again).
TEST_F(FieldMoves, FieldsAreLookedUpOnceWhileTheFormsStayOpen) {
  TDataEditor& ed = Open();
  ed.CurrentPage = 1;
  writes.clear();
  lookups = 0;
  ed.UpdatePageFieldTexts(1);
  const int perPage = int(writes.size());
  ASSERT_GT(perPage, 0);
  EXPECT_EQ(lookups, perPage);
  ed.UpdatePageFieldTexts(1);
  EXPECT_EQ(int(writes.size()), 2 * perPage);
  EXPECT_EQ(lookups, perPage);
  ed.RebuildPageTables();
  ed.UpdatePageFieldTexts(1);
  EXPECT_EQ(lookups, 2 * perPage);
}

// The texts and legends that reach the form, by type and IN flag: the
// record's own length and decimals, no legend where the place has none.
TEST_F(FieldMoves, TextsByTypeAndFlag) {
  int object = 66;
  for (const char* typed : {"FD", "FO", "FP", "FR", "FS", "FX"})
    places.push_back({typed, 2, ++object, 0, 0, 20, float(object - 25), 30, 5, typed});
  SetPlaces(CurrentTask, places);
  TDataEditor& ed = Open();
  struct Case {
    const char* field;
    std::string value;
    char in;
    int page, object;
    std::string text;
  } cases[] = {
      {"JMENO", "Novák", '0', 1, 65, "Novák               "},
      {"NAZEV", "abc", '2', 1, 66, "X"},
      {"NAZEV", "abc", '1', 1, 66, ""},
      {"NAZEV", "abc", '9', 1, 66, "abc   "},  // set by a task program
      {"FB", "y", '0', 1, 67, "x"},
      {"FB", " ", '0', 1, 67, ""},
      {"FC", "a", '0', 2, 64, "a         "},
      {"FI", "-17", '0', 2, 65, "-17"},
      {"FD", "29.02.2024", '0', 2, 67, "29.02.2024"},
      {"FO", "-12.345", '0', 2, 68, "  -12.35"},
      {"FP", "-1234567", '0', 2, 69, "-1234567"},
      {"FR", "3.14159", '0', 2, 70, "  3.14"},
      {"FS", "2.25", '0', 2, 71, " 2.3"},
      {"FX", "1.0005", '0', 2, 72, "     1.001"},
      {"FX", "1.0005", '2', 2, 72, "X"},
  };
  for (const auto& c : cases) {
    Set(c.field, Cz(c.value));
    SetValIN(FindDbFieldByName(CurrentTask, c.field), c.in);
    ed.UpdatePageFieldTexts(c.page);
    EXPECT_EQ(Cp1250ToUtf8(Text(1, c.page, c.object)), c.text) << c.field << " " << c.in;
    EXPECT_EQ(Legend(1, c.page, c.object), "<none>") << c.field;
  }
}

TEST_F(FieldMoves, OnlyTheShownRowIsWrittenAndReportsValues) {
  TDataEditor& ed = Open();
  for (int i = 1; i <= 6; ++i) SetValIN(FindDbFieldByName(CurrentTask, "C" + std::to_string(i)), '1');
  Set("C5", "55");
  ed.Group(1).ShownRow = 1;
  writes.clear();
  EXPECT_TRUE(ed.UpdatePageFieldTexts(1));
  EXPECT_EQ(writes.size(), 7u);  // four fields and one row of three
  ed.Group(1).ShownRow = 2;
  EXPECT_FALSE(ed.UpdatePageFieldTexts(1));
  EXPECT_EQ(Text(1, 1, 128, 2, 2), "55");
}

// Two tasks on one form, a repeated section at the end of the first and at
// the start of the second, the shown row of each read-only: Tab and
// Shift+Tab cross from one task to the other instead of going round in one.
class FieldMovesTwoTasks : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask second = Task("vyk2", "vyk2.v01");
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01"), &second));
    const PlaceSpec jmeno{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"};
    std::vector<PlaceSpec> first{jmeno}, other = TwoRowSection();
    for (const PlaceSpec& cell : TwoRowSection()) first.push_back(cell);
    other.push_back({"JMENO", 1, 64, 0, 0, 20, 80, 40, 5, "JMENO"});
    for (int n = 1; n <= 2; ++n) {
      SetPlaces(ActiveTask(n), n == 1 ? first : other);
      SetCurrentTask(ActiveTask(n));
      CurrentTaskNo = uint16_t(n);
      Add("25596641", "1203");
    }
  }
  // Places: task 1 JMENO 1, C1..C6 2..7; task 2 C1..C6 1..6, JMENO 7.
};

TEST_F(FieldMovesTwoTasks, TabAndShiftTabCrossPastAReadOnlyShownRow) {
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.PageCount(), 2);
  ASSERT_EQ(ed.GroupCount(), 2);
  for (int e = 2; e >= 1; --e) {
    ed.SelectEditorTask(e);
    for (const char* f : {"C4", "C5", "C6"}) SetValIN(FindDbFieldByName(CurrentTask, f), '2');
  }
  ed.Group(1).ShownRow = ed.Group(2).ShownRow = 2;
  ed.CurrentEntry = 1;
  ed.CurrentPage = 1;
  ed.CurrentField = 1;
  // Each crossing: the window shows the other task's page, and the move
  // repeated there lands on its first field (its last, going back).
  struct Crossing {
    int16_t command;
    int page;
    uint16_t lands;
  } crossings[] = {{266, 2, 7}, {284, 1, 1}};
  for (const Crossing& c : crossings) {
    const TFieldMove m = MoveFrom(ed, c.command);
    EXPECT_EQ(m.Field, kSwitchPageFirst) << c.command;
    EXPECT_EQ(m.PageToShow, c.page) << c.command;
    TPageSwitch s;
    s.Page = c.page;
    ed.SwitchPage(s);
    ASSERT_EQ(ed.CurrentEntry, c.page) << c.command;
    EXPECT_EQ(MoveFrom(ed, c.command).Field, c.lands) << c.command;
  }
}

// The coded field KOD has a legend column showing the code's name from the
// code list (key KRAJ + KOD): its bytes go with KOD's text, the other
// fields have none.
class FieldLegends : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallCoded(true));
  }
};

TEST_F(FieldLegends, TheCodesLinkedTextGoesWithTheFieldsText) {
  TDataEditor& ed = Open();
  struct Case {
    const char *kraj, *kod;
    std::string legend;
  } cases[] = {
      {"01", "0003", std::string("\1\1\4Gama", 7)},
      {"02", "0001", std::string("\1\1\5Omega", 8)},
      {"02", "0003", std::string("\1\1\1?", 4)},  // no such code in that region
      {"01", "0002", std::string("\1\1\4Beta", 7)},
  };
  for (const auto& c : cases) {
    Set("KRAJ", c.kraj);
    Set("KOD", c.kod);
    ed.UpdatePageFieldTexts(1);
    EXPECT_EQ(Text(1, 1, 66), c.kod);
    EXPECT_EQ(Legend(1, 1, 66), c.legend) << c.kraj << " " << c.kod;
    EXPECT_EQ(Legend(1, 1, 65), "<none>");
    EXPECT_EQ(Legend(1, 1, 64), "<none>");
  }
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(ErrorText, "");
}

}  // namespace
}  // namespace qvo::editortest
