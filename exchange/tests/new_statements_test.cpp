#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "exchange/identindex.h"
#include "exchange/newstatements.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"

namespace qvo {
namespace {

std::vector<std::string> Utf8(const std::vector<std::string>& v) {
  std::vector<std::string> out;
  for (const std::string& s : v) out.push_back(Cp1250ToUtf8(s));
  return out;
}

TEST(PeriodLists, CodesAndCaptionsPerPeriodicity) {
  struct Case {
    int periodicity;
    int length;
    std::vector<std::string> codes, captions;
  };
  const std::vector<Case> cases = {
      {1, 4, {"1212"}, {"rok 2012"}},
      {2, 4, {"1206", "1212"}, {"1.", "2."}},
      {4, 4, {"1203", "1206", "1209", "1212"}, {"1.", "2.", "3.", "4."}},
      {4, 6, {"201203", "201206", "201209", "201212"}, {"1.", "2.", "3.", "4."}},
      {3, 4, {"1201", "1202", "1203"}, {"1.", "2.", "3."}},
  };
  for (const Case& c : cases) {
    const TPeriodLists l = MakePeriodLists(c.periodicity, "2012", c.length);
    EXPECT_EQ(l.Codes, c.codes) << c.periodicity;
    EXPECT_EQ(Utf8(l.Captions), c.captions) << c.periodicity;
  }
  const TPeriodLists months = MakePeriodLists(12, "2012", 4);
  ASSERT_EQ(months.Codes.size(), 12u);
  EXPECT_EQ(months.Codes.front(), "1201");
  EXPECT_EQ(months.Codes.back(), "1212");
  EXPECT_EQ(Cp1250ToUtf8(months.Captions[1]), "únor");
  EXPECT_EQ(Cp1250ToUtf8(months.Captions[11]), "prosinec");
}

class NewStatements : public testfix::StatementTaskTest {
 protected:
  // SecondLength: the second task's OBDOBI (0: as the first's).
  void InstallSet(int periodsPerYear, int periodLength = 4, int secondLength = 0) {
    second = testkit::StatementTask(
        "dru", Opts().Periods(periodsPerYear, secondLength ? secondLength : periodLength).NoCisobd().Plain());
    Install(testkit::StatementTask("vyk", Opts().Periods(periodsPerYear, periodLength).Plain()),
            &second);
  }
  // Every record of task N as "ICO/OBDOBI/CISOBD".
  std::vector<std::string> Records(int n) {
    const int before = CurrentTaskNo;
    SwitchToActiveTask(n);
    TDataComplex* c = CurrentTask->Complex.get();
    std::vector<std::string> out;
    GoTop(c);
    while (DataErrorText.empty() && !c->AtEnd) {
      std::string line;
      for (const char* name : {"ICO", "OBDOBI", "CISOBD"}) {
        char type = 0;
        int32_t number = 0;
        uint8_t decimals = 0, length = 0;
        const uint8_t* a = FieldInfoByName(c, name, type, number, decimals, length);
        if (!a) continue;
        std::string v(reinterpret_cast<const char*>(a), length);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        line += (line.empty() ? "" : "/") + Cp1250ToUtf8(v);
      }
      out.push_back(line);
      GoNext(c);
    }
    SwitchToActiveTask(before);
    return out;
  }

  testkit::CheckTask second;
};

TEST_F(NewStatements, AQuarterlyTaskGetsFourStatementsInEveryTaskAfterOneQuestion) {
  InstallSet(4);
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  ASSERT_EQ(entry.controls.size(), 2u);
  EXPECT_EQ(entry.controls[0].kind, TStatementEntryControl::Picture);
  EXPECT_EQ(entry.controls[1].kind, TStatementEntryControl::None);
  EXPECT_TRUE(entry.allPeriods);
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(RunStatementEntry(s, entry, {" 25596641 ", ""}));
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Bude založeno 4 výkazů s ICO=25596641 ?");
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[1].text), "Bylo přidáno 4 výkazů !");
  EXPECT_EQ(Records(1), (std::vector<std::string>{"25596641/1203/1.", "25596641/1206/2.", "25596641/1209/3.",
                                                  "25596641/1212/4."}));
  EXPECT_EQ(Records(2), (std::vector<std::string>{"25596641/1203", "25596641/1206", "25596641/1209",
                                                  "25596641/1212"}));
  // The index took them; the entered values became the shown statement.
  EXPECT_EQ(s.Component(1).Shown, "25596641");
  EXPECT_EQ(s.Component(2).Values.size(), 4u);
}

// A second task keeping OBDOBI in six characters gets its statements in
// that form, where its search by the first task's identifier finds them.
TEST_F(NewStatements, ASecondTaskWithALongPeriodGetsStatementsItsSearchFinds) {
  InstallSet(4, 4, 6);
  TDataINavigSupp s;
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(RunStatementEntry(s, BuildStatementEntry(s, "2012"), {"25596641", ""}));
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[1].text), "Bylo přidáno 4 výkazů !");
  EXPECT_EQ(Records(2), (std::vector<std::string>{"25596641/201203", "25596641/201206", "25596641/201209",
                                                  "25596641/201212"}));
  ASSERT_TRUE(SwitchToActiveTask(2));
  for (const char* period : {"1203", "1206", "1209", "1212"})
    EXPECT_GE(FindStatementRecord(CurrentTask, {"25596641", period}), 0) << period;
  EXPECT_TRUE(IdentMatchesRecord(CurrentTask, {"25596641", "1212"}));
  SwitchToActiveTask(1);
}

// A second task keeping ICO in 6 characters cannot hold statement
// 25596641 (cut, it would be statement 255966's record): its refusal names
// the part and the task, it makes no record, and no statement counts as
// added.
TEST_F(NewStatements, ASecondTaskWhoseIcoIsNarrowerRefusesAnIcoItWouldCut) {
  testkit::CheckTask second = testkit::StatementTask("dru", Opts().Periods(1).NoCisobd().Plain().IcoLength(6));
  Install(testkit::StatementTask("vyk", Opts().Periods(1).Plain()), &second);
  TDataINavigSupp s;
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(RunStatementEntry(s, BuildStatementEntry(s, "2012"), {"25596641", ""}));
  EXPECT_EQ(Utf8(ui.Texts()), (std::vector<std::string>{
                                  "Bude založeno 1 výkazů s ICO=25596641 ?",
                                  "Složka identifikátoru ICO je delší než její pole v úloze dru (6 zn.), větu tam "
                                  "nelze vytvořit.",
                                  "Bylo přidáno 0 výkazů !"}));
  EXPECT_TRUE(Records(2).empty());
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_TRUE(DataErrorText.empty());
}

TEST_F(NewStatements, AMonthlyTaskStoresTheMonthNames) {
  InstallSet(12);
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(RunStatementEntry(s, entry, {"25596641", ""}));
  const std::vector<std::string> r = Records(1);
  ASSERT_EQ(r.size(), 12u);
  EXPECT_EQ(r[0], "25596641/1201/leden");
  EXPECT_EQ(r[8], "25596641/1209/září");
  EXPECT_EQ(Records(2).size(), 12u);
}

// The period codes begin with the product's year: without its four digits
// they would lack it ("03") or the tasks of a set would disagree ("1203" in
// one, "201203" in the other). Nothing is asked or made, the window does not
// open, and the box names the year and the configuration file.
TEST_F(NewStatements, AYearNotOfFourDigitsIsRefusedBeforeAnythingIsMade) {
  InstallSet(4, 4, 6);
  struct Case {
    const char* year;
    const char* says;  // UTF-8
  } cases[] = {
      {"", "chybí ročník (Rocnik)"},
      {"12", "Ročník '12'"},
      {"201", "Ročník '201'"},
      {"20a2", "Ročník '20a2'"},
  };
  QvoParam = std::make_unique<TQvoParam>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    TDataINavigSupp s;
    const TNewStatementEntry entry = BuildStatementEntry(s, c.year);
    ui.Clear();
    EXPECT_FALSE(RunStatementEntry(s, entry, {"25596641", ""}));
    QvoParam->Rocnik = c.year;
    ShowNewStatementForm();
    ASSERT_EQ(ui.shown().size(), 2u);
    for (const ui::Shown& shown : ui.shown()) {
      EXPECT_EQ(shown.kind, ui::Shown::Message);
      const std::string text = Cp1250ToUtf8(shown.text);
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      EXPECT_NE(text.find(Cp1250ToUtf8(UserFolder) + "QVO.CFG"), std::string::npos) << text;
      EXPECT_NE(text.find("Výkazy nebyly založeny !"), std::string::npos) << text;
    }
    EXPECT_TRUE(Records(1).empty());
    EXPECT_TRUE(Records(2).empty());
  }
  // A year of four digits makes the set's statements alike.
  ui.Clear();
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  EXPECT_EQ(entry.refusal, "");
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(RunStatementEntry(s, entry, {"25596641", ""}));
  EXPECT_EQ(Records(2).front(), "25596641/201203");
  QvoParam.reset();
}

// A task that lists the months to pick from refuses the same way.
TEST_F(NewStatements, AMonthListWithoutAFourDigitYearIsRefused) {
  InstallSet(0, 6);
  QvoParam = std::make_unique<TQvoParam>();
  QvoParam->Rocnik = "12";
  ShowNewStatementForm();
  // The editor that asked for the first statement learns that it was told.
  EXPECT_TRUE(IsShownText(ErrorText));
  ErrorText.clear();
  // The menu's command leaves nothing pending after it.
  InstallExchangeCommands();
  ExchangePort().ShowNewStatementForm();
  EXPECT_EQ(ErrorText, "");
  ASSERT_EQ(ui.shown().size(), 2u);
  for (const ui::Shown& shown : ui.shown()) {
    EXPECT_EQ(shown.kind, ui::Shown::Message);
    EXPECT_NE(Cp1250ToUtf8(shown.text).find("Ročník '12'"), std::string::npos);
  }
  EXPECT_TRUE(Records(1).empty());
  ExchangePort().ShowNewStatementForm = nullptr;
  QvoParam.reset();
}

TEST_F(NewStatements, RefusedValuesAndANoCreateNothing) {
  InstallSet(0, 6);
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  ASSERT_EQ(entry.controls.size(), 2u);
  ASSERT_EQ(entry.controls[1].kind, TStatementEntryControl::MonthList);
  EXPECT_EQ(entry.controls[1].items.size(), 12u);
  EXPECT_EQ(entry.controls[1].items.front(), "201201");
  EXPECT_EQ(entry.controls[1].items.back(), "201212");
  struct Case {
    std::vector<std::string> texts;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"25596642", "201203"}, "Zadané IČO neprošlo kontrolou na modulo11 !"},
      {{"2559664", "201203"}, "Hodnota ICO musí mít 8 znaků !"},
      {{"25596641", "2012"}, "Hodnota OBDOBI musí mít 6 znaků !"},
  };
  for (const Case& c : cases) {
    ui.Clear();
    EXPECT_FALSE(RunStatementEntry(s, entry, c.texts));
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Message);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), c.message);
  }
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);
  EXPECT_FALSE(RunStatementEntry(s, entry, {"25596641", "201203"}));
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Bude založen výkaz s ICO=25596641, OBDOBI=201203 ?");
  EXPECT_TRUE(Records(1).empty());
}

TEST_F(NewStatements, TheWindowStaysOpenUntilTheValuesPass) {
  InstallSet(0);
  QvoParam = std::make_unique<TQvoParam>();
  QvoParam->Rocnik = "2012";
  ui.Queue(std::vector<std::string>{"25596642", "1203"});  // refused
  ui.Queue(ui::Button::Ok);                                // its error box
  ui.Queue(std::vector<std::string>{"25596641", "1205"});
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  ShowNewStatementForm();
  EXPECT_EQ(ui.unanswered(), 0);
  ASSERT_GE(ui.shown().size(), 1u);
  const ui::Shown& form = ui.shown()[0];
  EXPECT_EQ(form.kind, ui::Shown::Form);
  EXPECT_EQ(Cp1250ToUtf8(form.caption).rfind("Založení nového výkazu  ", 0), 0u);
  ASSERT_EQ(form.form.fields.size(), 2u);
  EXPECT_EQ(form.form.fields[0].kind, ui::FormField::Picture);
  EXPECT_EQ(form.form.fields[0].maxLength, 8);
  EXPECT_EQ(form.form.fields[1].kind, ui::FormField::List);
  EXPECT_EQ(form.form.fields[1].items.size(), 12u);
  EXPECT_EQ(Records(1), (std::vector<std::string>{"25596641/1205/"}));
  EXPECT_EQ(Records(2), (std::vector<std::string>{"25596641/1205"}));
  // An individual distribution adds statements elsewhere.
  ui.Clear();
  QvoParam->JeIndDist = 1;
  ShowNewStatementForm();
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "V tomto Qvo přidáváme výkazy přes hlavní menu:   Služby / Další IČO");
  QvoParam.reset();
}

// A task whose data are a dBASE-style table has no data complex to make a
// statement in: the box says which identifier field it cannot reach, and no
// window then offers to make a statement of empty values.
TEST(NewStatementsOfATableTask, TheBoxSaysWhyNothingCanBeMade) {
  ResetFailureState();
  ResetTaskState();
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "tab";
  t->DataKind = kDataDbf;
  t->DataDir = dir.path();
  t->IdentDef = "ICO+OBDOBI";
  t->InTaskSet = 1;
  t->FieldTable = std::make_unique<TDbFieldTable>();
  t->FieldTable->Fields.resize(2);
  t->FieldTable->Fields[0].Name = "ICO";
  t->FieldTable->Fields[0].Type = 'C';
  t->FieldTable->Fields[0].Length = 8;
  t->FieldTable->Fields[1].Name = "OBDOBI";
  t->FieldTable->Fields[1].Type = 'C';
  t->FieldTable->Fields[1].Offset = 8;
  t->FieldTable->Fields[1].Length = 4;
  CurrentTask = t;
  CurrentTaskNo = 1;
  QvoParam = std::make_unique<TQvoParam>();
  QvoParam->Rocnik = "2012";
  ui.Queue(ui::Button::Ok);  // the error box
  ShowNewStatementForm();
  std::vector<std::string> texts;
  for (const ui::Shown& shown : ui.shown()) texts.push_back(Cp1250ToUtf8(shown.text));
  EXPECT_EQ(texts, std::vector<std::string>{"Nelze získat obsah pole ICO !"});

  // Without any identifier part the box names the task.
  t->IdentDef.clear();
  ui.Clear();
  ui.Queue(ui::Button::Ok);
  ShowNewStatementForm();
  texts.clear();
  for (const ui::Shown& shown : ui.shown()) texts.push_back(Cp1250ToUtf8(shown.text));
  EXPECT_EQ(texts,
            std::vector<std::string>{"Úloha tab nemá identifikátor výkazu, nové výkazy v ní nelze zakládat !"});
  QvoParam.reset();
  ResetTaskState();
  ResetFailureState();
}

// A second creation of the same periods after one period's record was
// dropped from the first task alone (as a repair of cut data drops it): the
// statements every task holds are refused as duplicates before anything is
// written; the one the second task still holds is made whole, the second
// task keeping its record, and counts as added.
TEST_F(NewStatements, ASecondCreationMakesWholeTheStatementATaskLost) {
  InstallSet(4);
  {
    TDataINavigSupp first;
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    ASSERT_TRUE(RunStatementEntry(first, BuildStatementEntry(first, "2012"), {"25596641", ""}));
  }
  // The second period is gone from the first task alone.
  ASSERT_GE(FindStatementRecord(CurrentTask, {"25596641", "1206"}), 0);
  DeleteCurrentRecord(CurrentTask->Complex.get());
  CommitComplex(CurrentTask->Complex.get());
  ui.Clear();
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  ui.Queue(ui::YesNoAnswer::Yes);
  for (int i = 0; i < 5; ++i) ui.Queue(ui::Button::Ok);
  // The second task's record of the period, marked to show it is kept.
  ASSERT_TRUE(SwitchToActiveTask(2));
  const int32_t kept = FindStatementRecord(CurrentTask, {"25596641", "1206"});
  ASSERT_GE(kept, 0);
  const std::vector<std::string> second = Records(2);
  ASSERT_TRUE(SwitchToActiveTask(1));
  EXPECT_TRUE(RunStatementEntry(s, entry, {"25596641", ""}));
  const std::vector<std::string> texts = ui.Texts();
  ASSERT_EQ(texts.size(), 5u) << ::testing::PrintToString(texts);
  for (size_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(texts[i].rfind(Cz("Duplicitní identifikátor věty "), 0), 0u) << i;
    EXPECT_EQ(texts[i].find("dru"), std::string::npos) << i;
  }
  EXPECT_EQ(Cp1250ToUtf8(texts[4]), "Bylo přidáno 1 výkazů !");
  EXPECT_EQ(Records(1), (std::vector<std::string>{"25596641/1203/1.", "25596641/1206/2.", "25596641/1209/3.",
                                                  "25596641/1212/4."}));
  EXPECT_EQ(Records(2), second);
  ASSERT_TRUE(SwitchToActiveTask(2));
  EXPECT_EQ(FindStatementRecord(CurrentTask, {"25596641", "1206"}), kept);
  ASSERT_TRUE(SwitchToActiveTask(1));
  EXPECT_EQ(CurrentTaskNo, 1);
  EXPECT_EQ(CurrentTask->Complex->State, kRecClean);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_TRUE(DataErrorText.empty());
  // The statement made again in the first task is in the index.
  uint8_t* data = nullptr;
  int32_t len = 0;
  EXPECT_TRUE(s.Index()->FindKey(1, "255966411206", data, len));
}

// New statements over data that may only be read: refused before anything
// is asked or made, the box names the data file, no count claims a
// creation, and the files stay byte for byte as they were.
TEST_F(NewStatements, OverReadOnlyDataTheRefusalNamesTheFileAndNothingIsAdded) {
  InstallSet(0, 6);
  TDataComplex* c = CurrentTask->Complex.get();
  const std::string data = Cp1250ToUtf8(BTDataFileName(c->FileBlock));
  const std::string index = Cp1250ToUtf8(BTIndexFileName(c->FileBlock));
  ASSERT_TRUE(CommitComplex(c));
  const std::string dataBytes = testkit::ReadWholeFile(data), indexBytes = testkit::ReadWholeFile(index);
  c->ReadOnlyFile = true;  // as an opening of a file that may only be read sets it
  TDataINavigSupp s;
  const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
  ui.Queue(ui::Button::Ok);
  EXPECT_FALSE(RunStatementEntry(s, entry, {"25596641", "201203"}));
  EXPECT_EQ(Utf8(ui.Texts()),
            std::vector<std::string>{"Výkazy nebyly založeny: datový komplex " + data + " je jen pro čtení."});
  EXPECT_TRUE(Records(1).empty());
  EXPECT_TRUE(DataErrorText.empty());
  c->ReadOnlyFile = false;
  EXPECT_TRUE(testkit::ReadWholeFile(data) == dataBytes);
  EXPECT_TRUE(testkit::ReadWholeFile(index) == indexBytes);
}

// A file of any task of the set that may only be read (its data or its
// index) stops the creation before any task is searched: the box names
// that task's data file, no other task gets the statement's record, nothing
// is counted as added, and no byte of either task changes. The menu's
// window does not open over such a set.
TEST_F(NewStatements, ASetWithAFileThatMayOnlyBeReadMakesNoStatementInAnyTask) {
  struct Case {
    int task;    // whose file may only be read
    bool index;  // its index rather than its data
  };
  for (const Case& k : {Case{1, false}, Case{2, false}, Case{2, true}}) {
    SCOPED_TRACE("task " + std::to_string(k.task) + (k.index ? ", index" : ", data"));
    InstallSet(4);
    if (HasFatalFailure()) return;
    std::vector<std::string> files;
    for (int n : {1, 2}) {
      const TDataComplex* c = ActiveTask(n)->Complex.get();
      files.push_back(Cp1250ToUtf8(BTDataFileName(c->FileBlock)));
      files.push_back(Cp1250ToUtf8(BTIndexFileName(c->FileBlock)));
    }
    const std::string data = files[size_t(2 * (k.task - 1))];
    const std::string readOnly = files[size_t(2 * (k.task - 1) + (k.index ? 1 : 0))];
    testkit::CheckTask::Deactivate();
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::vector<std::string> bytes;
    for (const std::string& f : files) bytes.push_back(testkit::ReadWholeFile(f));
    ASSERT_TRUE(primary.Activate(dir.path(), &second));
    const std::string refusal = "Výkazy nebyly založeny: datový komplex " + data + " je jen pro čtení.";

    ui.Clear();
    TDataINavigSupp s;
    const TNewStatementEntry entry = BuildStatementEntry(s, "2012");
    ui.Queue(ui::Button::Ok);
    EXPECT_FALSE(RunStatementEntry(s, entry, {"25596641", ""}));
    EXPECT_EQ(Utf8(ui.Texts()), std::vector<std::string>{refusal});
    EXPECT_TRUE(Records(1).empty());
    EXPECT_TRUE(Records(2).empty());
    EXPECT_EQ(CurrentTaskNo, 1);
    EXPECT_TRUE(ErrorText.empty());
    EXPECT_TRUE(DataErrorText.empty());

    // Nor does the creation of one statement itself, whoever calls it.
    ui.Clear();
    ui.Queue(ui::Button::Ok);
    EXPECT_FALSE(CreateStatements(s, {"25596641", "1203"}, 1, entry.periods));
    EXPECT_EQ(Utf8(ui.Texts()), std::vector<std::string>{refusal});
    EXPECT_TRUE(Records(1).empty());
    EXPECT_TRUE(Records(2).empty());
    EXPECT_EQ(CurrentTaskNo, 1);

    ui.Clear();
    QvoParam = std::make_unique<TQvoParam>();
    QvoParam->Rocnik = "2012";
    ui.Queue(ui::Button::Ok);
    ShowNewStatementForm();
    QvoParam.reset();
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Message);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), refusal);

    testkit::CheckTask::Deactivate();
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(testkit::ReadWholeFile(files[i]) == bytes[i]) << files[i];
    ::chmod(readOnly.c_str(), 0644);
    for (const std::string& f : files) std::filesystem::remove(f);
  }
}

}  // namespace
}  // namespace qvo
