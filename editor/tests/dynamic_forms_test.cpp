// Statements whose forms follow their identifier: the statement codes of
// the record, the code table and maps in the task's form archive, and what
// ends the editor when they are not there.
#include "platform/textname.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/deftext.h"

namespace qvo::editortest {
namespace {

class DynamicForms : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The identifier text of a record names its IKV items: "IKV=1203,IKV2=12345678".
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    t.fields.push_back({"IKV2", 'C', 8});
    ASSERT_NO_FATAL_FAILURE(Install(t));
    SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
    rec = Add("12345678", "1203", {{"IKV", "1203"}, {"IKV2", "12345678"}});
    CurrentTask->IdentFlag = 1;
  }
  TDataEditor& OpenDynamic() {
    TDataEditor& ed = Open();
    EXPECT_TRUE(ed.DynamicForms);
    GotoRec(Complex(), rec);
    return ed;
  }
  std::string map = testkit::ScrambledModuleText("mapa\r\nJMENO 1 64 0 0 20 20 40 5;\r\n");
  int32_t rec = 0;
};

TEST_F(DynamicForms, TheCodesChooseThePartsFromTheArchive) {
  testkit::deftext::WriteZip(dir.path() + "vyk.zip",
                             {{"dll/kodqvo.txt", "2:\r\nA,'12345678','VYKA';\r\nB,'1203','VYKB';\r\n"},
                              {"wpo/VYKA.wpo", map},
                              {"wpo/vykb.wpo", testkit::ScrambledModuleText("mapa\r\n")}});
  partPages["VYKA"] = 2;
  partPages["VYKB"] = 1;
  TDataEditor& ed = OpenDynamic();
  ed.SwapDynamicForms();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
  EXPECT_EQ(ed.Entry(1).PartCount, 2u);
  EXPECT_EQ(ed.Entry(1).PageCount, 3);
  EXPECT_EQ(ed.PageCount(), 3);
  // The codes in the identifier's order: 1203 (VYKB, one page), then 12345678 (VYKA, two).
  EXPECT_EQ(ed.Page(1).FormHandle, ed.Entry(1).Parts[0].Handle);
  EXPECT_EQ(ed.Page(3).PageInPart, 2);
  EXPECT_EQ(ed.Page(3).FormHandle, ed.Entry(1).Parts[1].Handle);
  EXPECT_EQ(ed.Entry(1).Parts[1].Pages, 2);
}

// The places a swap read stay with the task when the editor closes: opened
// again, the editor starts without the statement's form (its one page) and
// takes them up with the next swap, instead of refusing places that lie on
// the statement's later pages.
TEST_F(DynamicForms, TheEditorOpensAgainAfterASwapToALongerForm) {
  testkit::deftext::WriteZip(dir.path() + "vyk.zip",
                             {{"dll/kodqvo.txt", "2:\r\nA,'12345678','VYKA';\r\nB,'1203','VYKB';\r\n"},
                              {"wpo/VYKA.wpo", map},
                              {"wpo/vykb.wpo", testkit::ScrambledModuleText("mapa\r\n")}});
  partPages["VYKA"] = 2;
  partPages["VYKB"] = 1;
  OpenDynamic().SwapDynamicForms();
  ASSERT_EQ(ui.Texts(), std::vector<std::string>{});
  ASSERT_EQ(PlaceAt(CurrentTask, 1).Page, 2);  // JMENO on VYKA's first page, after VYKB's
  CloseDataEditor();
  TDataEditor& ed = OpenDynamic();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "");
  ed.SwapDynamicForms();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
  EXPECT_EQ(ed.PageCount(), 3);
  EXPECT_EQ(ed.Page(2).FirstField, 1);
}

TEST_F(DynamicForms, FailuresEndTheEditorWithTheirText) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;  // none: no archive
    std::string text;
  } cases[] = {
      {"a code missing from the table",
       {{"dll/kodqvo.txt", "1: A,'12345678','VYKA';"}, {"wpo/VYKA.wpo", "x"}},
       "Výměna pozadí: Kód výkazu 1203 nebyl nalezen !"},
      {"a map missing from the archive",
       {{"dll/kodqvo.txt", "2: A,'12345678','VYKA'; B,'1203','VYKB';"}, {"wpo/VYKA.wpo", "x"}},
       "Výměna pozadí: Archiv " + dir.path() + "vyk.zip, soubor wpo/VYKB.wpo : chyba ("},
      {"a damaged code table", {{"dll/kodqvo.txt", "2: A,'1"}},
       "Výměna pozadí: Chyba v souboru dll/kodqvo.txt na řádce 1 : Text v apostrofech není ukončen"},
      {"no form archive at all", {},
       "Výměna pozadí: Chyba: V .TSK zadaný soubor " + dir.path() +
           "vyk.zip neexistuje ! Bude hlášena fatální interní chyba č.5489"},
  };
  for (const auto& c : cases) {
    std::remove((dir.path() + "vyk.zip").c_str());
    if (!c.members.empty()) testkit::deftext::WriteZip(dir.path() + "vyk.zip", c.members);
    TDataEditor& ed = OpenDynamic();
    ui.Clear();
    windowLog.clear();
    ed.SwapDynamicForms();
    ASSERT_EQ(ui.Texts().size(), 1u) << c.what;
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]).substr(0, c.text.size()), c.text) << c.what;
    EXPECT_EQ(windowLog, std::vector<std::string>{"post 285"}) << c.what;
    EXPECT_FALSE(ed.FormSwap);
    CloseDataEditor();
  }
}

TEST_F(DynamicForms, TheRespondentsStatementsNameThePartsInAnIndividualDistribution) {
  TQvoParam& p = CreateProgramParams();
  p.JeIndDist = 1;
  p.CurrentIco = "";
  p.Respondents.push_back({"12345678", "vyk", "", "VYKA,../VYKB", "", "", ""});
  testkit::WriteWholeFile(dir.path() + "VYKA.wpo", map);
  TDataEditor& ed = OpenDynamic();
  std::vector<std::string> parts, maps;
  EXPECT_FALSE(LoadDynamicForm(ed, "ICO=12345678", parts, maps));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Nepřípustné jméno části výkazu ../VYKB !");
  ErrorText.clear();
  p.Respondents[0].Vykazy = "VYKA,VYKC";
  EXPECT_FALSE(LoadDynamicForm(ed, "ICO=12345678", parts, maps));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Soubor " + dir.path() + "VYKC.wpo nebyl nalezen.");
  ErrorText.clear();
  p.Respondents[0].Ico = "87654321";
  EXPECT_FALSE(LoadDynamicForm(ed, "ICO=12345678", parts, maps));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)),
            "IČO věty, jež má být nyní editována, nebylo v Qvo založeno regulérním způsobem !!!!");
  ErrorText.clear();
  p.Respondents[0].Ico = "12345678";
  p.Respondents[0].Vykazy = "VYKA";
  EXPECT_TRUE(LoadDynamicForm(ed, "ICO=12345678", parts, maps));
  EXPECT_EQ(parts, std::vector<std::string>{"VYKA"});
  EXPECT_EQ(maps, std::vector<std::string>{map});
  // Any setting but 0 is an individual distribution: the respondent's list
  // still names the parts.
  p.JeIndDist = 2;
  EXPECT_TRUE(LoadDynamicForm(ed, "ICO=12345678", parts, maps)) << Cp1250ToUtf8(ShownText(ErrorText));
  EXPECT_EQ(parts, std::vector<std::string>{"VYKA"});
  EXPECT_EQ(maps, std::vector<std::string>{map});
}

// A respondent whose list of statements names none would get a form of no
// pages, with nothing to show or fill: the editor ends with a box saying so.
TEST_F(DynamicForms, ARespondentWithoutStatementsEndsTheEditorWithABox) {
  TQvoParam& p = CreateProgramParams();
  p.JeIndDist = 1;
  p.CurrentIco = "";
  p.Respondents.push_back({"12345678", "vyk", "", "", "", "", ""});
  for (const char* list : {"", " , ,"}) {
    p.Respondents[0].Vykazy = list;
    TDataEditor& ed = OpenDynamic();
    ui.Clear();
    windowLog.clear();
    ed.SwapDynamicForms();
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{Cz("Výměna pozadí: Respondent s IČO 12345678 nemá v Qvo uveden žádný výkaz !")})
        << "'" << list << "'";
    EXPECT_EQ(windowLog, std::vector<std::string>{"post 285"}) << "'" << list << "'";
    CloseDataEditor();
  }
}

// In an individual distribution the respondent is found by the record's
// ICO, which must be a text of 8 characters.
TEST_F(DynamicForms, AnIcoOfAnotherLengthIsRefused) {
  testkit::CheckTask::Deactivate();
  testkit::CheckTask t = Task("vyk10", "vyk10.v01");
  t.fields[0] = {"ICO", 'C', 10};
  t.module.keys[0].length = 14;
  Install(t);
  SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"}});
  rec = Add("1234567890", "1203");
  CurrentTask->IdentFlag = 1;
  TQvoParam& p = CreateProgramParams();
  p.JeIndDist = 1;
  p.Respondents.push_back({"12345678", "vyk10", "", "VYKA", "", "", ""});
  TDataEditor& ed = OpenDynamic();
  std::vector<std::string> parts, maps;
  std::vector<int> pages;
  EXPECT_FALSE(LoadDynamicForm(ed, "ICO=1234567890", parts, maps));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Pole \"ICO\" ve větě Qvo musí být znakové pole délky 8 zn. !");
  ErrorText.clear();
  EXPECT_FALSE(ReopenDynamicForms(ed, {"VYKA"}, pages));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Pole IČO není znakové, či nemá délku 8 znaků !");
  ErrorText.clear();
}

}  // namespace
}  // namespace qvo::editortest

namespace qvo::editortest {
namespace {

// The task's own map places JMENO only; the statement's map places JMENO and
// IKV2. After the change of form every field the statement's map names has
// its place, so IKV2 is shown and filled on the statement's form.
TEST_F(DynamicForms, TheStatementsMapPlacesEveryFieldItNamesBeyondTheTasksMap) {
  const std::string own =
      testkit::ScrambledModuleText("mapa\r\nJMENO 1 64 0 0 20 20 40 5;\r\nIKV2 1 64 0 0 20 40 40 5;\r\n");
  testkit::deftext::WriteZip(dir.path() + "vyk.zip",
                             {{"dll/kodqvo.txt", "2:\r\nA,'12345678','VYKA';\r\nB,'1203','VYKB';\r\n"},
                              {"wpo/VYKA.wpo", own},
                              {"wpo/vykb.wpo", testkit::ScrambledModuleText("mapa\r\n")}});
  partPages["VYKA"] = 1;
  partPages["VYKB"] = 1;
  TDataEditor& ed = OpenDynamic();
  ed.SwapDynamicForms();
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
  EXPECT_EQ(GetFieldPlaceCount(CurrentTask), 2);
  for (const char* name : {"JMENO", "IKV2"}) {
    int m = 0;
    for (int i = 1; i <= CurrentTask->FieldTable->Count(); ++i)
      if (CurrentTask->FieldTable->Fields[size_t(i - 1)].Name == name) m = i;
    ASSERT_NE(m, 0) << name;
    EXPECT_TRUE(IsFieldPlaced(m)) << name;
  }
}

// A statement set whose statement task has dynamic forms: the set's other
// task opens with its own form after the statement's page, and the swap of
// the statement's forms, also from the other task's page, keeps that task's
// pages after the new ones.
using DynamicFormsInASet = EditorTest;

TEST_F(DynamicFormsInASet, TheOtherTaskKeepsItsFormAcrossTheSwap) {
  testkit::CheckTask first = Task("vyk", "vyk.v01");
  first.fields.push_back({"IKV2", 'C', 8});
  testkit::CheckTask second = Task("dru", "dru.v01");
  second.fields.push_back({"IKV2", 'C', 8});
  Install(first, &second);
  partPages["dru.v01"] = 2;
  partPages["VYKA"] = 2;
  partPages["VYKB"] = 1;
  testkit::deftext::WriteZip(dir.path() + "vyk.zip",
                             {{"dll/kodqvo.txt", "2:\r\nA,'12345678','VYKA';\r\nB,'1203','VYKB';\r\n"},
                              {"wpo/VYKA.wpo", testkit::ScrambledModuleText("mapa\r\nJMENO 1 64 0 0 20 20 40 5;\r\n")},
                              {"wpo/vykb.wpo", testkit::ScrambledModuleText("mapa\r\n")}});
  SetPlaces(ActiveTask(2), {{"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"},
                                        {"NAZEV", 2, 64, 0, 0, 20, 20, 10, 5, "NAZEV"}});
  int32_t rec = 0;
  for (int n = 2; n >= 1; --n) {
    SetCurrentTask(ActiveTask(n));
    CurrentTaskNo = uint16_t(n);
    rec = Add("12345678", "1203", {{"IKV", "1203"}, {"IKV2", "12345678"}});
  }
  CurrentTask->IdentFlag = 1;
  TDataEditor& ed = Open();
  ASSERT_EQ(ui.Texts(), std::vector<std::string>{});
  ASSERT_TRUE(ed.DynamicForms);
  ASSERT_EQ(ed.EntryCount(), 2);
  EXPECT_EQ(ed.Entry(2).FirstPage, 2);
  EXPECT_EQ(ed.Entry(2).PageCount, 2);
  EXPECT_EQ(ed.PageCount(), 3);
  for (const int from : {1, 2}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(ed.SelectEditorTask(from));
    ed.CurrentEntry = from;
    ed.CurrentPage = ed.Entry(from).FirstPage;
    GotoRec(Complex(), rec);
    ed.SwapDynamicForms();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    EXPECT_EQ(ed.Entry(1).PageCount, 3);
    EXPECT_EQ(ed.Entry(2).FirstPage, 4);
    ASSERT_EQ(ed.PageCount(), 5);
    for (int p = 4; p <= 5; ++p) {
      EXPECT_EQ(ed.Page(p).Entry, 2) << p;
      EXPECT_EQ(ed.Page(p).FormHandle, int32_t(ed.Entry(2).FormHandle)) << p;
      EXPECT_EQ(ed.Page(p).PageInPart, p - 3) << p;
    }
    EXPECT_NE(ed.Entry(2).FormHandle, 0u);
    EXPECT_EQ(ed.Page(5).FirstField, 2);
    EXPECT_EQ(ed.CurrentEntry, from);
    EXPECT_EQ(ed.CurrentPage, ed.Entry(from).FirstPage);
    EXPECT_EQ(CurrentTask, ActiveTask(from));
  }
}

}  // namespace
}  // namespace qvo::editortest
