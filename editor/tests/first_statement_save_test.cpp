// The statement the editor begins itself when it opens at the end of the
// data (nothing stored, or nothing the opening leaves to show): typed into
// and saved, it is added as a new statement, and no stored one changes.
#include <filesystem>

#include "db/engine.h"
#include "editor/editorcommands.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

class FirstStatement : public EditorTest {
 protected:
  void PlaceIdent() {
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"NAZEV", 1, 66, 0, 0, 20, 30, 10, 5, "NAZEV"}});
  }
  void Leave(TDataEditor& ed, int32_t place) {
    TFieldExit e;
    e.Command = 266;
    e.Field = place;
    e.Changed = true;
    ed.FieldExit(e);
  }
  // Types a whole identifier and a name into the statement shown and saves.
  void TypeAndSave(TDataEditor& ed, const std::string& ico, const std::string& name) {
    EXPECT_TRUE(ed.NewRecordMode);
    EXPECT_EQ(Complex()->State, kRecBlankNew);
    Set("ICO", ico);
    Leave(ed, 1);
    Set("OBDOBI", "1205");
    Leave(ed, 2);
    Set("NAZEV", name);
    Leave(ed, 3);
    EXPECT_EQ(Complex()->State, kRecNewModified);
    bool modified = true;
    ed.RunEditorCommand(kCmdSave, modified);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  }
  // A set of two tasks over an empty store, its identifier on each task's
  // page, the respondent 25596641 chosen under individual distribution.
  TQvoParam& InstallSetForARespondent() {
    testkit::CheckTask second = Task("vyk2", "vyk2.v01");
    Install(Task("vyk", "vyk.v01"), &second);
    for (int n = 1; n <= 2; ++n) {
      CurrentTask = ActiveTask(n);
      PlaceIdent();
    }
    CurrentTask = ActiveTask(1);
    TQvoParam& p = CreateProgramParams();
    p.JeIndDist = 1;
    p.CurrentIco = "25596641";
    return p;
  }
  // The stored statements' ICO, OBDOBI and NAZEV, in record order.
  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    SetKeyRange(Complex(), "", "");
    for (int32_t r = 1; r <= RecCount(Complex()); ++r) {
      GotoRec(Complex(), r);
      if (!Complex()->AtEnd) out.push_back(Get("ICO") + "/" + Get("OBDOBI") + "/" + Get("NAZEV"));
    }
    return out;
  }
};

TEST_F(FirstStatement, OverAnEmptyStoreItIsAdded) {
  Install(Task("vyk", "vyk.v01"));
  PlaceIdent();
  TDataEditor& ed = Open();
  TypeAndSave(ed, "30000000", "n9");
  EXPECT_EQ(LiveRecCount(Complex()), 1);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"30000000/1205/n9    "}));
}


// Stored statements outside the key range the opening takes: it lands at
// the end and begins a new statement; its save adds it and the stored ones
// keep their values.
TEST_F(FirstStatement, AfterAKeyRangeLeavingNothingItIsAddedBesideTheStoredOnes) {
  Install(Task("vyk", "vyk.v01"));
  PlaceIdent();
  Add("25596641", "1203", {{"NAZEV", "n1"}});
  Add("11111111", "1203", {{"NAZEV", "n2"}});
  SetKeyRange(Complex(), "40000000", "40000000");
  TDataEditor& ed = Open();
  TypeAndSave(ed, "40000000", "n9");
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"25596641/1203/n1    ", "11111111/1203/n2    ",
                                                "40000000/1205/n9    "}));
}

// The second task of a set over an empty store, reached by its page: the
// statement begun there is added to its own data.
TEST_F(FirstStatement, InTheSetsSecondTaskItIsAdded) {
  InstallSetForARespondent();
  TDataEditor& ed = Open();
  ASSERT_NE(DataEditor(), nullptr);
  TPageSwitch s;
  s.Page = 2;
  ed.SwitchPage(s);
  ASSERT_EQ(CurrentTask, ActiveTask(2));
  ui.Clear();
  TypeAndSave(ed, "25596641", "n9");
  EXPECT_EQ(LiveRecCount(Complex(ActiveTask(2))), 1);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"25596641/1205/n9    "}));
}

// The chosen respondent's first statement, under individual distribution,
// over a store that holds none: the blank statement of each task of the set
// carries the respondent's IČO, as a statement made for it would; nothing
// is written until something is typed, and what is saved keeps the IČO.
TEST_F(FirstStatement, UnderIndividualDistributionEachTasksNewStatementCarriesTheRespondentsIco) {
  TQvoParam& p = InstallSetForARespondent();
  TQvoRespondent r;
  r.Ico = p.CurrentIco;
  p.Respondents.push_back(r);
  TDataEditor& ed = Open();
  ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
  for (int n = 2; n >= 1; --n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(ed.SelectEditorTask(n));
    EXPECT_EQ(Get("ICO"), "25596641");
    EXPECT_EQ(Complex()->State, kRecBlankNew);
    EXPECT_EQ(LiveRecCount(Complex()), 0);
  }
  ui.Clear();
  Set("OBDOBI", "1205");
  Leave(ed, 2);
  Set("NAZEV", "n9");
  Leave(ed, 3);
  bool modified = true;
  ed.RunEditorCommand(kCmdSave, modified);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Stored(), (std::vector<std::string>{"25596641/1205/n9    "}));
}

// The respondent's IČO goes into the blank statement only whole: a field
// narrower than the IČO stays blank for the user to type rather than name
// a respondent that does not exist; a wider one holds it with blanks after.
TEST_F(FirstStatement, TheRespondentsIcoIsCarriedOnlyWhereItFitsWhole) {
  const struct {
    int length;
    const char* carried;
  } cases[] = {{8, "25596641"}, {10, "25596641  "}, {6, "      "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    CloseDataEditor();
    std::filesystem::remove_all(dir.path() + "vyk");
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    t.fields[0].length = c.length;
    t.module.keys[0].length = uint8_t(c.length + 4);
    Install(t);
    PlaceIdent();
    TQvoParam& p = CreateProgramParams();
    p.JeIndDist = 1;
    p.CurrentIco = "25596641";
    Open();
    ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Get("ICO"), c.carried);
    EXPECT_EQ(Complex()->State, kRecBlankNew);
  }
}

// The carried IČO is the blank statement's own: typing that is all taken
// back leaves a statement a move passes over as untouched, not one stopped
// for its identifier.
TEST_F(FirstStatement, ARespondentsStatementWhoseTypingIsTakenBackIsLeftUntouched) {
  Install(Task("vyk", "vyk.v01"));
  PlaceIdent();
  TQvoParam& p = CreateProgramParams();
  p.JeIndDist = 1;
  p.CurrentIco = "25596641";
  TDataEditor& ed = Open();
  ASSERT_TRUE(ed.NewRecordMode);
  Set("OBDOBI", "1205");
  Leave(ed, 2);
  Set("OBDOBI", "");
  // Cleared as the field editor clears a text: flagged unanswered again.
  SetValIN(FindDbFieldByName(CurrentTask, "OBDOBI"), '1');
  Leave(ed, 2);
  ui.Clear();
  TRecordAction a;
  a.Action = 1;
  a.Modified = true;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseNone);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Complex()->State, kRecBlankNew);
  EXPECT_EQ(Get("ICO"), "25596641");
  EXPECT_EQ(LiveRecCount(Complex()), 0);
}

}  // namespace
}  // namespace qvo::editortest
