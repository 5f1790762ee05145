// Commands on a new statement nothing was typed into, a respondent's field
// copied to their statements in an order that field leads, and the opening
// on a chosen respondent's first statement.
#include "db/recordlayer.h"
#include "editor/editorcommands.h"
#include "editor/recordsteps.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

class UntouchedNewStatement : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"},
                            {"NAZEV", 1, 67, 0, 0, 20, 40, 10, 5, "NAZEV"}});
    recs = {Add("25596641", "1203", {{"JMENO", "A"}, {"NAZEV", "n1"}}),
            Add("25596641", "1204", {{"JMENO", "A"}, {"NAZEV", "n2"}})};
  }
  void TearDown() override {
    EditorCommandHooks() = {};
    EditorTest::TearDown();
  }
  // The editor on the first statement, then "nový výkaz" with nothing typed.
  TDataEditor& OpenOnNewStatement() {
    TDataEditor& ed = Open();
    GotoRec(Complex(), recs[0]);
    Complex()->State = kRecClean;
    ed.Navigator->RememberIdent();
    TRecordAction a;
    a.Action = 7;
    ed.RecordAction(a);
    return ed;
  }
  void TypeName(TDataEditor& ed, const std::string& name) {
    Set("NAZEV", name);
    TFieldExit e;
    e.Command = 266;
    e.Field = 4;
    e.Changed = true;
    ed.FieldExit(e);
  }
  std::string At(int32_t rec, const std::string& field) {
    GotoRec(Complex(), rec);
    return Get(field);
  }
  std::vector<int32_t> recs;
};

// A statement that does not exist yet cannot be exported: nothing goes out,
// the user is told, and the new statement stays new, so that a name typed
// afterwards makes a statement of its own.
TEST_F(UntouchedNewStatement, ExportIsRefusedAndTheStatementStaysNew) {
  TDataEditor& ed = OpenOnNewStatement();
  ASSERT_TRUE(ed.MayCreateDelete);
  ASSERT_TRUE(ed.NewRecordMode);
  ASSERT_TRUE(IsNewRecord(Complex()));
  std::vector<std::vector<std::string>> exported;
  EditorCommandHooks().ExportStatements = [&](const std::vector<std::string>& keys, void*) { exported.push_back(keys); };
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  bool modified = false;
  ed.RunEditorCommand(kCmdExport, modified);
  EXPECT_TRUE(exported.empty());
  EXPECT_TRUE(IsNewRecord(Complex()));
  EXPECT_EQ(Get("NAZEV"), "      ");
  bool told = false;
  for (const std::string& t : ui.Texts()) told = told || t.find(Cz("nelze jej exportovat")) != std::string::npos;
  EXPECT_TRUE(told) << ::testing::PrintToString(ui.Texts());
  // The identifier and a name typed: "zápis" makes a statement of its own.
  Set("ICO", "11111111");
  Set("OBDOBI", "1205");
  TypeName(ed, "zz");
  modified = false;
  ed.RunEditorCommand(kCmdSave, modified);
  EXPECT_FALSE(IsNewRecord(Complex()));
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  const int32_t made = Complex()->RecNo;
  EXPECT_NE(made, recs[0]);
  EXPECT_NE(made, recs[1]);
  EXPECT_EQ(At(recs[0], "NAZEV"), "n1    ");
  EXPECT_EQ(At(recs[1], "NAZEV"), "n2    ");
  EXPECT_EQ(At(made, "NAZEV"), "zz    ");
}

// A stored statement is still exported under its own key.
TEST_F(UntouchedNewStatement, AStoredStatementIsExported) {
  TDataEditor& ed = Open();
  GotoRec(Complex(), recs[1]);
  Complex()->State = kRecClean;
  ed.Navigator->RememberIdent();
  std::vector<std::vector<std::string>> exported;
  EditorCommandHooks().ExportStatements = [&](const std::vector<std::string>& keys, void*) { exported.push_back(keys); };
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  bool modified = false;
  ed.RunEditorCommand(kCmdExport, modified);
  ASSERT_EQ(exported.size(), 1u);
  ASSERT_EQ(exported[0].size(), 1u);
  EXPECT_NE(exported[0][0].find("1204"), std::string::npos) << exported[0][0];
  EXPECT_EQ(Complex()->RecNo, recs[1]);
}

// The respondent's name typed into one statement while the statements are
// shown in an order whose key begins with that name: each write moves its
// statement in that order, and every statement of the respondent still
// takes the name; the editor stays on its statement and order.
class RespondentNameInItsOwnOrder : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    t.module.keys.push_back({"JMENO+ICO+OBDOBI", 32, 0});
    ASSERT_NO_FATAL_FAILURE(Install(t));
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"}});
    recs = {Add("25596641", "1201", {{"JMENO", "A"}}), Add("25596641", "1202", {{"JMENO", "A"}}),
            Add("25596641", "1203", {{"JMENO", "A"}}), Add("25596641", "1204", {{"JMENO", "A"}}),
            Add("11111111", "1203", {{"JMENO", "M"}})};
  }
  std::vector<int32_t> recs;
};

TEST_F(RespondentNameInItsOwnOrder, EveryStatementOfTheRespondentTakesTheName) {
  struct Case {
    int shown;  // index into recs
    const char* name;
    const char* expected;
  };
  for (const Case& k : {Case{1, "Z", "1:Z 2:Z 3:Z 4:Z 5:M "}, Case{0, "B", "1:B 2:B 3:B 4:B 5:M "},
                        Case{3, "0", "1:0 2:0 3:0 4:0 5:M "}}) {
    TDataEditor& ed = Open();
    SelectKeyAfterWrite(Complex(), 2);
    ASSERT_EQ(Complex()->KeyNo, 2);
    GotoRec(Complex(), recs[size_t(k.shown)]);
    Complex()->State = kRecClean;
    ed.Navigator->RememberIdent();
    ed.CurrentEntry = ed.CurrentPage = 1;
    Set("JMENO", k.name);
    TFieldExit e;
    e.Command = 266;
    e.Field = 3;
    e.Changed = true;
    ed.FieldExit(e);
    EXPECT_EQ(Complex()->RecNo, recs[size_t(k.shown)]) << k.name;
    EXPECT_EQ(Complex()->KeyNo, 2) << k.name;
    bool modified = false;
    ed.RunEditorCommand(kCmdSave, modified);
    std::string seen;
    for (int32_t r : recs) {
      GotoRec(Complex(), r);
      seen += std::to_string(r) + ":" + Get("JMENO").substr(0, 1) + " ";
    }
    EXPECT_EQ(seen, k.expected) << k.name;
    CloseDataEditor();
  }
}

// The chosen respondent: the editor opens on that respondent's first
// statement, with and without a second index on the identifier, and says
// so when the respondent has no statement.
class ChosenRespondent : public EditorTest, public ::testing::WithParamInterface<bool> {
 protected:
  void Prepare(const std::string& ico) {
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    if (GetParam()) t.module.keys.push_back({"ICO+OBDOBI", 12, 0});
    Install(t);
    SetPlaces(CurrentTask, {{"JMENO", 1, 64, 0, 0, 20, 30, 40, 5, "JMENO"}});
    Add("99999999", "1201", {{"JMENO", "c"}});
    Add("11111111", "1201", {{"JMENO", "a"}});
    Add("25596641", "1202", {{"JMENO", "b2"}});
    Add("25596641", "1201", {{"JMENO", "b1"}});
    QvoParam = std::make_unique<TQvoParam>();
    QvoParam->CurrentIco = ico;
  }
};

TEST_P(ChosenRespondent, OpensOnTheRespondentsFirstStatement) {
  Prepare("25596641");
  TDataEditor& ed = Open();
  TRecordAction a;
  ed.RecordAction(a);
  EXPECT_EQ(Get("JMENO").substr(0, 2), "b1") << "RecNo " << Complex()->RecNo;
}

// A respondent without statements: the editor still opens, on a stored
// statement, with either index.
TEST_P(ChosenRespondent, ARespondentWithoutStatementsOpensOnAStoredOne) {
  Prepare("12345678");
  TDataEditor& ed = Open();
  TRecordAction a;
  ed.RecordAction(a);
  EXPECT_GT(Complex()->RecNo, 0);
  EXPECT_FALSE(IsNewRecord(Complex()));
  EXPECT_NE(Get("JMENO").substr(0, 1), " ");
}

INSTANTIATE_TEST_SUITE_P(Keys, ChosenRespondent, ::testing::Bool());

}  // namespace
}  // namespace qvo::editortest
