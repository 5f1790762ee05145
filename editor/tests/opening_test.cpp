// Opening the editor: the entries and their pages over several tasks, the
// action list, the repeated sections that do not divide into rows, linked
// groups, and the statements that are not there.
#include <filesystem>
#include <tuple>

#include "db/engine.h"
#include "editor/editorcommands.h"
#include "editor/formlibport.h"
#include "formlib/kzor32.h"
#include "testkit/deftext.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/entryform.h"
#include "testkit/kzortree.h"

namespace qvo::editortest {
namespace {

class Opening : public EditorTest {};

std::vector<int> Commands(const TDataEditor& ed) {
  std::vector<int> out;
  for (const TActionLine& a : ed.Actions) out.push_back(a.Command);
  return out;
}

// The tasks of a set bring their forms in archives of their own under one
// part name. Each task's pages come from its own form: the second task's
// box where NAZEV is typed is the one its form has, and the value is
// written there.
TEST_F(Opening, EachTaskOfASetTakesItsPagesFromItsOwnArchive) {
  namespace ef = testkit::entryform;
  const std::vector<ef::FieldBox> boxes1{{"JMENO", "Jméno", 60, 20, 40, 7}};
  const std::vector<ef::FieldBox> boxes2{{"JMENO", "Jméno", 60, 20, 40, 7}, {"NAZEV", "Název", 60, 120, 30, 7}};
  const std::vector<int> codes1 = ef::FieldObjectCodes(boxes1), codes2 = ef::FieldObjectCodes(boxes2);
  ASSERT_EQ(codes1.size(), 1u);
  ASSERT_NE(codes2[1], codes1[0]);
  const std::string page2 = testkit::deftext::TextAt(20, 20, "Strana 2", 100, 10);
  for (const auto& [task, boxes, more] :
       {std::tuple{std::string("vyk"), boxes1, std::vector<std::string>{}},
        std::tuple{std::string("vyk2"), boxes2, std::vector<std::string>{page2}}}) {
    const std::string src = dir.path() + "src_" + task + "/";
    std::filesystem::create_directories(src + "vyk");
    testkit::WriteWholeFile(src + "vyk/form.v01", ef::StatementFile(task, task, boxes, more));
    testkit::kzortree::ZipTree(src, dir.path() + task + ".zip", false);
  }
  testkit::CheckTask second = Task("vyk2", "form.v01");
  Install(Task("vyk", "form.v01"), &second);
  BindFormLibrary();  // the program's own opener: each task's archive in the user folder
  const std::vector<std::vector<PlaceSpec>> places{
      {{"JMENO", 1, codes1[0], 0, 0, 60, 20, 40, 7, "JMENO"}},
      {{"JMENO", 1, codes2[0], 0, 0, 60, 20, 40, 7, "JMENO"}, {"NAZEV", 1, codes2[1], 0, 0, 60, 120, 30, 7, "NAZEV"}}};
  for (int n = 1; n <= 2; ++n) {
    SetPlaces(ActiveTask(n), places[size_t(n - 1)]);
    SetCurrentTask(ActiveTask(n));
    CurrentTaskNo = uint16_t(n);
    Add("25596641", "1203");
  }
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.EntryCount(), 2);
  EXPECT_EQ(ed.Entry(1).PageCount, 1);
  EXPECT_EQ(ed.Entry(2).PageCount, 2);
  EXPECT_EQ(ed.PageCount(), 3);
  const int32_t handle = int32_t(ed.Entry(2).FormHandle);
  std::string kind, section, row, column, rowLegend, columnLegend;
  EXPECT_EQ(FormLib().FieldInfo(handle, 1, codes2[1], 0, 0, kind, section, row, column, rowLegend, columnLegend), 0);
  EXPECT_EQ(FormLib().WriteFieldText(handle, 1, codes2[1], 0, 0, "Zeta", nullptr, nullptr, nullptr), 0);
  CloseDataEditor();
  UzavriPozadiKzor();
}

TEST_F(Opening, TwoTasksNumberTheirPagesOneAfterAnother) {
  testkit::CheckTask second = Task("vyk2", "vyk2.v01");
  Install(Task("vyk", "vyk.v01"), &second);
  partPages["vyk.v01"] = 2;
  partPages["vyk2.v01"] = 3;
  for (int n = 1; n <= 2; ++n) {
    TTaskRec* t = ActiveTask(n);
    SetPlaces(t, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}, {"NAZEV", 2, 64, 0, 0, 20, 20, 10, 5, "NAZEV"}});
    SetCurrentTask(t);
    CurrentTaskNo = uint16_t(n);
    Add("25596641", "1203");
  }
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.EntryCount(), 2);
  EXPECT_EQ(ed.Entry(1).FirstPage, 1);
  EXPECT_EQ(ed.Entry(2).FirstPage, 3);
  ASSERT_EQ(ed.PageCount(), 5);
  const int entries[] = {1, 1, 2, 2, 2};
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(ed.Page(p).Entry, entries[p - 1]) << p;
  EXPECT_EQ(ed.Page(5).FirstField, 0);
  EXPECT_TRUE(ed.Entry(1).EditableAfter);
  EXPECT_TRUE(ed.Entry(2).EditableBefore);
  EXPECT_FALSE(ed.MayCreateDelete);
  EXPECT_EQ(Commands(ed), (std::vector<int>{292, 321, 293, 300, 304, 318, 322, 323}));

  // Tab on the last field of the first task: the window switches the page,
  // the controller the task, and the repeated move lands on its first field.
  ed.CurrentPage = 2;
  ed.CurrentField = 2;
  TFieldMove m;
  m.Command = 266;
  ed.MoveField(m);
  EXPECT_EQ(m.Field, kSwitchPageFirst);
  EXPECT_EQ(m.PageToShow, 3);
  TPageSwitch s;
  s.Page = 3;
  ed.SwitchPage(s);
  EXPECT_EQ(ed.CurrentEntry, 2);
  EXPECT_EQ(s.TaskName, "VYK2");
  EXPECT_EQ(CurrentTask, ActiveTask(2));
  TFieldMove again;
  again.Command = 266;
  ed.MoveField(again);
  EXPECT_EQ(again.Field, 1);
  // Shift+Tab goes back to the first task's last field.
  TFieldMove back;
  back.Command = 284;
  ed.MoveField(back);
  EXPECT_EQ(back.Field, kSwitchPageFirst);
  EXPECT_EQ(back.PageToShow, 2);
  TPageSwitch s2;
  s2.Page = 2;
  ed.SwitchPage(s2);
  EXPECT_EQ(ed.CurrentField, 3);  // the entry's FieldBase + 1
  TFieldMove back2;
  back2.Command = 284;
  ed.MoveField(back2);
  EXPECT_EQ(back2.Field, 2);
}

// The first respondent of an individual distribution opens two tasks whose
// stores are still empty: each shows a blank new statement. Esc answered
// "go on" saves first, and so does turning to the second task's page; with
// nothing typed neither writes anything and the statement stays new, with
// no blank identifier put into the navigator's lists, and a page turned
// back finds it so.
TEST_F(Opening, ABlankNewStatementStaysNewWhenThePageTurnsToTheNextTask) {
  testkit::CheckTask second = Task("vyk2", "vyk2.v01");
  Install(Task("vyk", "vyk.v01"), &second);
  for (int n = 1; n <= 2; ++n)
    SetPlaces(ActiveTask(n), {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  TQvoParam& p = CreateProgramParams();
  p.JeIndDist = 1;
  p.CurrentIco = "25596641";
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.EntryCount(), 2);
  ASSERT_EQ(ed.Page(2).Entry, 2);
  ASSERT_TRUE(ed.NewRecordMode);
  ASSERT_EQ(CurrentTask, ActiveTask(1));
  const std::vector<std::string> icos = ed.Navigator->Component(1).Values;
  const std::vector<std::string> periods = ed.Navigator->Component(2).Values;
  ui.Queue(ui::YesNoAnswer::No);  // "Pokračovat v pořizování"
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  ASSERT_FALSE(q.MayEnd);
  ui.Clear();
  for (const int page : {2, 1}) {
    SCOPED_TRACE("page " + std::to_string(page));
    TPageSwitch s;
    s.Page = page;
    ed.SwitchPage(s);
    EXPECT_EQ(ed.CurrentEntry, page);
    EXPECT_TRUE(ed.NewRecordMode);
    EXPECT_EQ(ed.Navigator->Component(1).Values, icos);
    EXPECT_EQ(ed.Navigator->Component(2).Values, periods);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  }
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(1))), 0);
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(2))), 0);
}

// A set whose second task lacks the statement the editor opens on (its
// record, as a repair of its cut data leaves it): the editor opens on the
// nearest statement both tasks hold and says why; where they hold none in
// common, or the second task none at all, it refuses in Czech. The engine's
// own text is never shown.
TEST_F(Opening, ASetWhoseSecondTaskLacksTheStatementOpensOnTheNearestItHolds) {
  const struct {
    const char* what;
    std::vector<std::string> first, second;  // the tasks' statements (ICO), in record order; "-" deleted
    const char* shows;                       // the ICO opened on; none: refused
    const char* said;                        // the text shown, if any
  } cases[] = {
      {"the second holds the statement opened on", {"10000000", "20000000"}, {"10000000"}, "10000000", nullptr},
      {"the second lost its last", {"20000000", "10000000"}, {"20000000"}, "20000000",
       "Výkaz, na němž se měl editor otevřít, v úloze vyk2 chybí. Editor se otevírá na nejbližším výkazu, který "
       "mají všechny úlohy sady."},
      {"the second lacks one between, the earlier is taken", {"30000000", "10000000", "20000000"},
       {"30000000", "-", "20000000"}, "30000000",
       "Výkaz, na němž se měl editor otevřít, v úloze vyk2 chybí. Editor se otevírá na nejbližším výkazu, který "
       "mají všechny úlohy sady."},
      {"none in common", {"10000000"}, {"-", "20000000"}, nullptr,
       "Žádný výkaz úlohy vyk nemá své věty ve všech úlohách sady (chybí v úloze vyk2) - nelze editovat !"},
      {"the second holds none", {"10000000"}, {}, nullptr, "Není k dispozici žádná věta výkazu - nelze editovat !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path() + "vyk");
    std::filesystem::remove_all(dir.path() + "vyk2");
    testkit::CheckTask second = Task("vyk2", "vyk2.v01");
    Install(Task("vyk", "vyk.v01"), &second);
    const std::vector<std::string>* stored[] = {&c.first, &c.second};
    for (int n = 1; n <= 2; ++n) {
      SetCurrentTask(ActiveTask(n));
      CurrentTaskNo = uint16_t(n);
      SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
      // A deleted record is deleted once all are added: the engine would
      // give its number to the next one.
      const std::vector<std::string>& icos = *stored[n - 1];
      for (size_t k = 0; k < icos.size(); ++k) Add(icos[k] == "-" ? "9999999" + std::to_string(k) : icos[k], "1203");
      for (size_t k = 0; k < icos.size(); ++k) {
        if (icos[k] != "-") continue;
        GotoRec(Complex(), int32_t(k + 1));
        ASSERT_TRUE(DeleteCurrentRecord(Complex())) << Cp1250ToUtf8(DataErrorText);
        ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
      }
    }
    SetCurrentTask(ActiveTask(1));
    CurrentTaskNo = 1;
    ui.Clear();
    OpenDataEditor(nullptr, false);
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts()) said.push_back(Cp1250ToUtf8(t));
    EXPECT_EQ(said, c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
    if (!c.shows) {
      EXPECT_EQ(DataEditor(), nullptr);
      continue;
    }
    if (!DataEditor()) {
      ADD_FAILURE() << "the editor did not open";
      continue;
    }
    for (int n = 2; n >= 1; --n) {
      ASSERT_TRUE(DataEditor()->SelectEditorTask(n));
      EXPECT_EQ(Get("ICO"), c.shows) << n;
    }
    CloseDataEditor();
  }
}

// Three tasks of 2, 3 and 1 pages: each entry's pages follow the one
// before, each from its own form part.
TEST_F(Opening, ThreeTasksStartTheirPagesAtOneThreeAndSix) {
  testkit::CheckTask second = Task("vyk2", "vyk2.v01"), third = Task("vyk3", "vyk3.v01");
  Install(Task("vyk", "vyk.v01"), {&second, &third});
  partPages = {{"vyk.v01", 2}, {"vyk2.v01", 3}, {"vyk3.v01", 1}};
  for (int n = 1; n <= 3; ++n) {
    TTaskRec* t = ActiveTask(n);
    // The third task shows only fields no one may write.
    if (n == 3)
      SetPlaces(t, {{"ICO", 1, 64, 0, 0, 20, 20, 40, 5, "ICO"}, {"CISOBD", 1, 65, 0, 0, 20, 30, 10, 5, "CISOBD"}});
    else
      SetPlaces(t, {{"ICO", 1, 64, 0, 0, 20, 20, 40, 5, "ICO"}, {"OBDOBI", 1, 65, 0, 0, 20, 30, 10, 5, "OBDOBI"},
                    {"JMENO", 1, 66, 0, 0, 20, 40, 10, 5, "JMENO"}});
    SetCurrentTask(t);
    CurrentTaskNo = uint16_t(n);
    Add("25596641", "1203");
  }
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.EntryCount(), 3);
  const int firstPages[] = {1, 3, 6}, pageCounts[] = {2, 3, 1};
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(ed.Entry(e).FirstPage, firstPages[e - 1]) << e;
    EXPECT_EQ(ed.Entry(e).PageCount, pageCounts[e - 1]) << e;
  }
  ASSERT_EQ(ed.PageCount(), 6);
  const int entries[] = {1, 1, 2, 2, 2, 3}, inPart[] = {1, 2, 1, 2, 3, 1};
  for (int p = 1; p <= 6; ++p) {
    EXPECT_EQ(ed.Page(p).Entry, entries[p - 1]) << p;
    EXPECT_EQ(ed.Page(p).FormHandle, entries[p - 1]) << p;
    EXPECT_EQ(ed.Page(p).PageInPart, inPart[p - 1]) << p;
  }
  EXPECT_EQ(windowLog.front(), "pages 6 groups 0");
  // Pages without places are there, but no field on them takes the focus.
  for (int p : {2, 4, 5}) EXPECT_EQ(ed.Page(p).FirstField, 0) << p;
  ed.CurrentPage = 4;
  ed.CurrentField = 0;
  TFieldMove m;
  m.Command = 286;
  ed.MoveField(m);
  EXPECT_EQ(m.Field, 0);
  EXPECT_EQ(ed.CurrentField, 0);
  // The read-only third task: nothing to edit there, nor after the second.
  const bool editable[] = {true, true, false}, before[] = {false, true, true}, after[] = {true, false, false};
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(bool(ed.Entry(e).HasEditable), editable[e - 1]) << e;
    EXPECT_EQ(bool(ed.Entry(e).EditableBefore), before[e - 1]) << e;
    EXPECT_EQ(bool(ed.Entry(e).EditableAfter), after[e - 1]) << e;
  }
  // The identifier is on the first form, but statements are created and
  // deleted only where one task is edited.
  EXPECT_FALSE(ed.MayCreateDelete);
  EXPECT_EQ(Commands(ed), (std::vector<int>{292, 321, 293, 300, 304, 318, 322, 323}));
}

TEST_F(Opening, ActionListOffersNewAndDeleteWhenTheIdentifierIsOnTheForm) {
  struct Case {
    const char* what;
    std::vector<PlaceSpec> places;
    bool newAndDelete;
  } cases[] = {
      {"the whole identifier",
       {{"ICO", 1, 64, 0, 0, 20, 20, 40, 5, "ICO"}, {"OBDOBI", 1, 65, 0, 0, 20, 30, 10, 5, "OBDOBI"},
        {"JMENO", 1, 66, 0, 0, 20, 40, 10, 5, "JMENO"}},
       true},
      {"the period missing",
       {{"ICO", 1, 64, 0, 0, 20, 20, 40, 5, "ICO"}, {"JMENO", 1, 66, 0, 0, 20, 40, 10, 5, "JMENO"}},
       false},
  };
  Install(Task("vyk", "vyk.v01"));
  Add("25596641", "1203");
  const std::vector<int> always = {292, 321, 293, 300, 304, 318, 322, 323};
  for (const Case& c : cases) {
    SetPlaces(CurrentTask, c.places);
    TDataEditor& ed = Open();
    EXPECT_EQ(ed.MayCreateDelete, c.newAndDelete) << c.what;
    std::vector<int> expected = always;
    if (c.newAndDelete) expected.insert(expected.end(), {312, 295});
    EXPECT_EQ(Commands(ed), expected) << c.what;
    if (c.newAndDelete) {
      ASSERT_EQ(ed.Actions.size(), 10u);
      EXPECT_EQ(Cp1250ToUtf8(ed.Actions[8].Text), "nový výkaz|Založí se nový výkaz.");
      EXPECT_EQ(Cp1250ToUtf8(ed.Actions[9].Text), "zruš.výkaz|Aktuální výkaz se zruší.");
    }
    CloseDataEditor();
  }
}

TEST_F(Opening, LayoutsThatDoNotDivideIntoRowsStopTheOpening) {
  struct Case {
    const char* what;
    int cells;
    std::string prefix;
  } cases[] = {
      {"12 rows over 25 cells", 25, "L12"},
      {"no rows", 4, "L0"},
      {"more rows than cells", 3, "L4"},
      {"a row count that is no number", 2, "L999999999999"},
  };
  Install(Task("vyk", "vyk.v01"));
  Add("25596641", "1203");
  for (const auto& c : cases) {
    std::vector<PlaceSpec> places;
    for (int i = 0; i < c.cells; ++i)
      places.push_back({c.prefix + "OA1R" + std::to_string(i + 1) + "S1", 1, 128, i + 1, 1, 20, float(10 + i), 5, 1, "C1"});
    SetPlaces(CurrentTask, places);
    ui.Clear();
    OpenDataEditor(nullptr, false);
    EXPECT_EQ(DataEditor(), nullptr) << c.what;
    ASSERT_FALSE(ui.Texts().empty()) << c.what;
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Nesouhlasí rozvržení polí do listů v oddíle OA1 !") << c.what;
  }
}

// A map place off its form's pages has no page to be shown on: the opening
// stops and names it.
TEST_F(Opening, PlacesOffTheFormsPagesStopTheOpening) {
  Install(Task("vyk", "vyk.v01"));
  Add("25596641", "1203");
  partPages["vyk.v01"] = 2;
  for (const int page : {3, 0, -1}) {
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 20, 40, 5, "ICO"}, {"JMENO", page, 66, 0, 0, 20, 40, 10, 5, "JMENO"}});
    ui.Clear();
    OpenDataEditor(nullptr, false);
    EXPECT_EQ(DataEditor(), nullptr) << page;
    ASSERT_FALSE(ui.Texts().empty()) << page;
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Místo JMENO formulářové mapy leží na straně " + std::to_string(page) +
                                                   ", počet stran formuláře VYK je 2 !");
  }
  // On its last page it opens.
  SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 20, 40, 5, "ICO"}, {"JMENO", 2, 66, 0, 0, 20, 40, 10, 5, "JMENO"}});
  EXPECT_EQ(Open().Page(2).FirstField, 2);
}

TEST_F(Opening, LinkedGroupsShareRowsOnlyWhenTheirRowsAgree) {
  Install(Task("vyk", "vyk.v01"));
  Add("25596641", "1203");
  struct Case {
    int rowsA, rowsB;
    bool linked;
  } cases[] = {{5, 5, true}, {5, 6, false}};
  for (const auto& c : cases) {
    std::vector<PlaceSpec> places;
    for (int i = 0; i < c.rowsA; ++i)
      places.push_back({"L" + std::to_string(c.rowsA) + "OA1R" + std::to_string(i) + "S1", 1, 128, i, 1, 20, 10, 5, 1, "C1"});
    for (int i = 0; i < c.rowsB; ++i)
      places.push_back({"L" + std::to_string(c.rowsB) + "OB1R" + std::to_string(i) + "S1", 1, 192, i, 1, 20, 30, 5, 1, "C2"});
    SetPlaces(CurrentTask, places);
    EditorProgramPort().GroupLinks = [] { return std::vector<int32_t>{1, 2, 0}; };
    TDataEditor& ed = Open();
    ASSERT_EQ(ed.GroupCount(), 2);
    EXPECT_EQ(ed.Group(1).Link != 0, c.linked);
    EXPECT_EQ(ed.Group(1).Link, ed.Group(2).Link);
    ed.CurrentPage = 1;
    int32_t first = 0, row = 3;
    ed.ChangeGroupRow(1, 0, first, row);
    EXPECT_EQ(ed.Group(2).ShownRow == 3, c.linked);
    CloseDataEditor();
  }
}

TEST_F(Opening, WithoutStatements) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  // Declining to create the first statement is no error.
  ui.Queue(ui::YesNoAnswer::No);
  OpenDataEditor(nullptr, false);
  EXPECT_EQ(DataEditor(), nullptr);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Dosud nebyl založen žádný výkaz ! Přejete si jej nyní založit ?");
  // In an individual distribution (any setting but 0, as the new-statement
  // window reads it) nothing is asked and the opening fails: a yes would
  // only meet that window's refusal and the same question again.
  for (const int indDist : {1, 2}) {
    SCOPED_TRACE("JeIndDist " + std::to_string(indDist));
    ui.Clear();
    CreateProgramParams().JeIndDist = indDist;
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    ui.Queue(ui::YesNoAnswer::Yes);
    OpenDataEditor(nullptr, false);
    EXPECT_EQ(DataEditor(), nullptr);
    ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Není k dispozici žádná věta výkazu - nelze editovat !");
  }
}

// Without statements over data that may only be read, a yes to the first
// statement meets the refusal naming the data file, and the editor stays
// closed instead of asking again for what cannot be made.
TEST_F(Opening, WithoutStatementsOverReadOnlyDataTheRefusalEndsTheOpening) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  CreateProgramParams().Rocnik = "2012";
  const std::string data = BTDataFileName(Complex()->FileBlock);
  Complex()->ReadOnlyFile = true;  // as an opening of a file that may only be read sets it
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  ui.Queue(ui::YesNoAnswer::Yes);  // a second question would take it
  OpenDataEditor(nullptr, false);
  Complex()->ReadOnlyFile = false;
  EXPECT_EQ(DataEditor(), nullptr);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                            Cz("Dosud nebyl založen žádný výkaz ! Přejete si jej nyní založit ?"),
                            Cz("Výkazy nebyly založeny: datový komplex ") + data + Cz(" je jen pro čtení.")}));
  EXPECT_EQ(LiveRecCount(Complex()), 0);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_TRUE(DataErrorText.empty());
}

// Where the editor itself makes the first statement (its identifier is on
// the form), an empty store over data that may only be read opens on no
// blank statement for the user to type into and lose at its save: the
// opening ends at the box naming the data file, and nothing is written.
TEST_F(Opening, WithoutStatementsOverReadOnlyDataNoBlankStatementIsBegun) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                          {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                          {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"}});
  const std::string data = BTDataFileName(Complex()->FileBlock);
  Complex()->ReadOnlyFile = true;  // as an opening of a file that may only be read sets it
  OpenDataEditor(nullptr, false);
  Complex()->ReadOnlyFile = false;
  EXPECT_EQ(DataEditor(), nullptr);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{Cz("Výkazy nebyly založeny: datový komplex ") + data +
                                                   Cz(" je jen pro čtení.")}));
  EXPECT_EQ(LiveRecCount(Complex()), 0);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_TRUE(DataErrorText.empty());
}

// Without statements and without the year in four digits, a yes to the
// first statement meets the refusal naming the year, and the editor stays
// closed instead of asking again for what cannot be made.
TEST_F(Opening, WithoutStatementsAndAFourDigitYearTheRefusalEndsTheOpening) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  for (const char* year : {"", "12"}) {
    SCOPED_TRACE(year);
    ui.Clear();
    CreateProgramParams().Rocnik = year;
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    ui.Queue(ui::YesNoAnswer::Yes);  // a second question would take it
    OpenDataEditor(nullptr, false);
    EXPECT_EQ(DataEditor(), nullptr);
    ASSERT_EQ(ui.Texts().size(), 2u);
    EXPECT_EQ(ui.Texts()[0], Cz("Dosud nebyl založen žádný výkaz ! Přejete si jej nyní založit ?"));
    EXPECT_NE(ui.Texts()[1].find(Cz("Výkazy nebyly založeny !")), std::string::npos) << Cp1250ToUtf8(ui.Texts()[1]);
    EXPECT_EQ(LiveRecCount(Complex()), 0);
    EXPECT_TRUE(ErrorText.empty());
    EXPECT_TRUE(DataErrorText.empty());
  }
}

TEST_F(Opening, WithoutAWindowTheEditorDoesNotOpen) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  Add("25596641", "1203");
  EditorWindowFactory() = nullptr;
  OpenDataEditor(nullptr, false);
  EXPECT_EQ(DataEditor(), nullptr);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Okno datového editoru nebylo možno založit !");
}

// A command that asks for a restart (Alt+N cancelled, say) ends the editor,
// and the main window opens it again with the position kept: on the
// statement it showed, with the navigator's values on it.
TEST_F(Opening, ReopenedWithThePositionKeptItShowsTheSameStatement) {
  Install(Task("vyk", "vyk.v01"));
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  Add("11111111", "1203");
  const int32_t second = Add("25596641", "1203");
  Add("25596641", "1204");
  TDataEditor& ed = Open();
  TRecordAction next;
  next.Action = 3;
  ed.RecordAction(next);
  ASSERT_EQ(Complex()->RecNo, second);
  TEndQuestion q;
  q.Command = kCmdGotoRecord;
  ed.EndQuestion(q);
  ASSERT_TRUE(q.MayEnd);
  CloseDataEditor();
  OpenDataEditor(nullptr, true);
  ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Complex()->RecNo, second);
  EXPECT_EQ(DataEditor()->Navigator->Component(1).Shown, "25596641");
  EXPECT_EQ(DataEditor()->Navigator->Component(2).Shown, "1203");
  // Opened from the menu without the position kept: the first statement.
  CloseDataEditor();
  OpenDataEditor(nullptr, false);
  ASSERT_NE(DataEditor(), nullptr);
  EXPECT_EQ(DataEditor()->Navigator->Component(1).Shown, "11111111");
}

}  // namespace
}  // namespace qvo::editortest
