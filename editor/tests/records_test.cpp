// Leaving fields, moving among statements, creating, deleting and saving
// them, and leaving the editor.
#include <sys/stat.h>

#include "db/btree.h"
#include "db/engine.h"
#include "editor/editorcommands.h"
#include "editor/recordsteps.h"
#include "editor/statmanager.h"
#include "testkit/editor/statement_fixture.h"
#include "platform/files.h"
#include "tasks/rights.h"
#include "testkit/rights.h"

namespace qvo::editortest {
namespace {

class Records : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    // Names that contain or are contained in the respondent's five.
    t.fields.insert(t.fields.end(), {{"NAZEVS", 'C', 10}, {"EMAIL", 'C', 10}, {"MENO", 'C', 6}, {"EMAILY", 'C', 6}});
    ASSERT_NO_FATAL_FAILURE(Install(t));
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"},
                            {"NAZEV", 1, 67, 0, 0, 20, 40, 10, 5, "NAZEV"},
                            {"KONTROLYOK", 1, 68, 0, 0, 20, 50, 5, 5, "KONTROLYOK"},
                            {"NAZEVS", 1, 69, 0, 0, 20, 60, 10, 5, "NAZEVS"},
                            {"EMAIL", 1, 70, 0, 0, 20, 70, 10, 5, "EMAIL"},
                            {"MENO", 1, 71, 0, 0, 20, 80, 10, 5, "MENO"},
                            {"EMAILY", 1, 72, 0, 0, 20, 90, 10, 5, "EMAILY"}});
    recs = {Add("25596641", "1203", {{"JMENO", "A"}, {"NAZEV", "n1"}}),
            Add("25596641", "1204", {{"JMENO", "A"}, {"NAZEV", "n2"}}),
            Add("11111111", "1203", {{"JMENO", "B"}, {"NAZEV", "n3"}})};
  }
  void Leave(TDataEditor& ed, int32_t place, int16_t command = 266) {
    TFieldExit e;
    e.Command = command;
    e.Field = place;
    e.Changed = true;
    ed.FieldExit(e);
  }
  // Another statement as the navigator would reach it.
  static void Goto(TDataEditor& ed, int32_t rec) {
    GotoRec(Complex(), rec);
    Complex()->State = kRecClean;
    ed.Navigator->RememberIdent();
  }
  // Runs a record action and gives back its record.
  static TRecordAction Act(TDataEditor& ed, int action, bool modified = false) {
    TRecordAction a;
    a.Action = action;
    a.Modified = modified;
    ed.RecordAction(a);
    return a;
  }
  // A new statement after record 1 with a name typed and left, not written.
  TDataEditor& OpenANewStatementWithAName() {
    TDataEditor& ed = Open();
    Goto(ed, recs[0]);
    Act(ed, 7);
    Set("NAZEV", "x");
    Leave(ed, 4);
    return ed;
  }
  std::string At(int32_t rec, const std::string& field) {
    GotoRec(Complex(), rec);
    return Get(field);
  }
  std::vector<int32_t> recs;
};

TEST_F(Records, AChangeUndoesASuccessfulCheck) {
  TDataEditor& ed = Open();
  struct Case {
    std::string before;
    int32_t place;  // 3 JMENO, 5 KONTROLYOK
    std::string after;
  } cases[] = {{"A", 3, "N"}, {"P", 3, "N"}, {"p", 3, "N"}, {"P", 5, "P"}, {"n", 3, "n"}, {" ", 3, " "}};
  for (const auto& c : cases) {
    Set("KONTROLYOK", c.before);
    Leave(ed, c.place);
    EXPECT_EQ(Get("KONTROLYOK"), c.after) << c.before << " " << c.place;
  }
}

// Only the five names themselves are copied, not names that contain one of
// them or are contained in one.
TEST_F(Records, TheRespondentsNameGoesToAllItsStatementsAndNothingElse) {
  TDataEditor& ed = Open();
  struct Case {
    const char* field;
    int32_t place;
    bool copied;
  } cases[] = {{"JMENO", 3, true},  {"NAZEVS", 6, true}, {"EMAIL", 7, true},
               {"NAZEV", 4, false}, {"MENO", 8, false},  {"EMAILY", 9, false}};
  Goto(ed, recs[0]);
  for (const Case& c : cases) {
    Set(c.field, Cz("Nový"));
    Leave(ed, c.place);
  }
  ed.SaveAllEntries(true);
  for (const Case& c : cases) {
    const std::string value = Cp1250ToUtf8(At(recs[0], c.field));
    EXPECT_EQ(value.substr(0, 5), "Nový") << c.field;
    // The same respondent's other statement; another respondent's stays.
    EXPECT_EQ(Cp1250ToUtf8(At(recs[1], c.field)) == value, c.copied) << c.field;
    EXPECT_NE(Cp1250ToUtf8(At(recs[2], c.field)).substr(0, 5), "Nový") << c.field;
  }
  EXPECT_EQ(Cp1250ToUtf8(At(recs[1], "JMENO")), "Nový                ");
  EXPECT_EQ(At(recs[2], "JMENO").substr(0, 1), "B");
  EXPECT_EQ(At(recs[1], "NAZEV"), "n2    ");
}

// Under a key range (Alt+G) that holds only one of the respondent's
// statements the name still reaches every statement of the respondent, and
// the range holds afterwards as before.
TEST_F(Records, TheRespondentsNameReachesStatementsOutsideAKeyRange) {
  TDataEditor& ed = Open();
  for (int bound = 0; bound < 2; ++bound) ui.Queue(std::vector<std::string>{"25596641", "1203"});
  bool modified = false;
  ed.RunEditorCommand(kCmdKeyRange, modified);
  ASSERT_EQ(Complex()->RecNo, recs[0]) << ::testing::PrintToString(ui.Texts());
  Set("JMENO", Cz("Nový"));
  Leave(ed, 3);
  ASSERT_TRUE(ed.SaveAllEntries(true));
  EXPECT_EQ(Complex()->RecNo, recs[0]);
  for (const int action : {4, 3, 1}) {
    EXPECT_EQ(Act(ed, action).Refusal, kRefuseNone) << action;
    EXPECT_EQ(Complex()->RecNo, recs[0]) << action;
  }
  EXPECT_EQ(Cp1250ToUtf8(At(recs[1], "JMENO")), "Nový                ");
  EXPECT_EQ(At(recs[2], "JMENO").substr(0, 1), "B");
}

// Under a key range that holds no statement, the first, the previous and
// the last statement from a new statement find nothing: the new statement
// stays new, and what is typed into it is added as a statement of its own
// rather than written over the stored statement whose number the complex
// last held.
TEST_F(Records, AMoveThatFindsNoStatementInTheRangeKeepsANewStatementNew) {
  TDataEditor& ed = Open();
  ui.Queue(std::vector<std::string>{"", ""});
  ui.Queue(std::vector<std::string>{"10000000", "1203"});
  bool modified = false;
  ed.RunEditorCommand(kCmdKeyRange, modified);
  ASSERT_EQ(Act(ed, 7).Refusal, kRefuseNone);
  for (const int action : {1, 2, 4}) {
    ui.Clear();
    EXPECT_EQ(Act(ed, action).Refusal, kRefuseNone) << action;
    EXPECT_TRUE(ed.NewRecordMode) << action;
    EXPECT_TRUE(IsNewRecord(Complex())) << action;
    EXPECT_EQ(Get("ICO"), "        ") << action;
  }
  Set("ICO", "30000000");
  Set("OBDOBI", "1203");
  Set("NAZEV", "n4");
  Leave(ed, 4);
  ASSERT_TRUE(ed.SaveAllEntries(true));
  SetKeyRange(Complex(), "", "");
  int stored = 0;
  for (GoTop(Complex()); !Complex()->AtEnd; GoNext(Complex())) ++stored;
  EXPECT_EQ(stored, 4);
  EXPECT_EQ(At(recs[0], "NAZEV"), "n1    ");
  EXPECT_EQ(At(recs[1], "NAZEV"), "n2    ");
  EXPECT_EQ(At(recs[2], "NAZEV"), "n3    ");
}

// Esc over a blank new statement saves first; answered "go on", the editor
// stays on a statement that is still new: the save wrote nothing and put no
// blank identifier into the navigator, and a move leaves it for a stored one.
TEST_F(Records, GoingOnAfterEscKeepsABlankNewStatementNew) {
  TDataEditor& ed = Open();
  ASSERT_EQ(Act(ed, 7).Refusal, kRefuseNone);
  ASSERT_TRUE(ed.NewRecordMode);
  const std::vector<std::string> icos = ed.Navigator->Component(1).Values;
  ui.Queue(ui::YesNoAnswer::No);  // "Pokračovat v pořizování"
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  EXPECT_FALSE(q.MayEnd);
  EXPECT_TRUE(ed.NewRecordMode);
  EXPECT_TRUE(IsNewRecord(Complex()));
  EXPECT_EQ(ed.Navigator->Component(1).Values, icos);
  // Next has nothing after a new statement; Home reaches the first stored.
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  EXPECT_TRUE(IsNewRecord(Complex()));
  EXPECT_EQ(Act(ed, 1).Refusal, kRefuseNone);
  EXPECT_FALSE(ed.NewRecordMode);
  EXPECT_EQ(Get("ICO"), "11111111");
  SetKeyRange(Complex(), "", "");
  int stored = 0;
  for (GoTop(Complex()); !Complex()->AtEnd; GoNext(Complex())) ++stored;
  EXPECT_EQ(stored, 3);
}

// A stored statement whose period was changed to one the respondent already
// has: leaving its name (or another of the five) tells the refused write
// once and ends there; the statement keeps what was typed and the other
// statements stay as they were.
TEST_F(Records, ARespondentFieldLeftAfterARefusedWriteEndsWithOneBox) {
  TDataEditor& ed = Open();
  for (const auto& [field, place] : std::vector<std::pair<const char*, int32_t>>{{"JMENO", 3}, {"NAZEVS", 6}}) {
    Goto(ed, recs[1]);
    Set("OBDOBI", "1203");
    Leave(ed, 2);
    Set(field, "Z");
    ui.Clear();
    Leave(ed, place);
    ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]).rfind("Duplicitní identifikátor věty ", 0), 0u) << field;
    EXPECT_EQ(Complex()->RecNo, recs[1]) << field;
    EXPECT_EQ(Get("OBDOBI"), "1203") << field;
    EXPECT_EQ(Get(field).substr(0, 1), "Z") << field;
    EXPECT_TRUE(HasPendingChange(Complex()) || Complex()->EditMark) << field;
    Complex()->State = kRecClean;
    Complex()->EditMark = 0;
    EXPECT_EQ(At(recs[0], field).substr(0, 1), std::string(field) == "JMENO" ? "A" : " ") << field;
    EXPECT_EQ(At(recs[1], "OBDOBI"), "1204") << field;
    EXPECT_EQ(At(recs[1], field).substr(0, 1), std::string(field) == "JMENO" ? "A" : " ") << field;
  }
}

// A new statement shown after record 3: leaving its name writes nothing of
// it (first with half an identifier, then with a whole one), the name goes
// to the respondent's stored statements, and every value typed afterwards
// stays with the new statement; record 3 keeps its own.
TEST_F(Records, ANameTypedIntoANewStatementStaysWithIt) {
  TDataEditor& ed = Open();
  Goto(ed, recs[2]);
  Act(ed, 7);
  ASSERT_TRUE(ed.NewRecordMode);
  const std::pair<const char*, int32_t> typed[] = {{"ICO", 1}, {"JMENO", 3}, {"OBDOBI", 2}, {"JMENO", 3}, {"NAZEV", 4}};
  for (const auto& [field, place] : typed) {
    const std::string value = std::string(field) == "ICO" ? "25596641" : std::string(field) == "OBDOBI" ? "1205" : "n9";
    Set(field, std::string(field) == "JMENO" ? Cz("Nový") : value);
    Leave(ed, place);
    EXPECT_EQ(LiveRecCount(Complex()), 3) << field;
    EXPECT_TRUE(IsNewRecord(Complex())) << field;
  }
  const std::string name = Cp1250ToUtf8(Get("JMENO"));
  EXPECT_EQ(name.substr(0, 5), "Nový");
  EXPECT_EQ(Get("NAZEV"), "n9    ");
  ASSERT_EQ(Act(ed, 3, true).Refusal, kRefuseNone) << ::testing::PrintToString(ui.Texts());
  ASSERT_EQ(LiveRecCount(Complex()), 4);
  for (int32_t rec = 1; rec <= 4; ++rec) {
    GotoRec(Complex(), rec);
    if (rec == recs[2]) {
      EXPECT_EQ(Get("JMENO").substr(0, 1), "B");
      EXPECT_EQ(Get("NAZEV"), "n3    ");
    } else if (Get("OBDOBI") == "1205") {
      EXPECT_EQ(Get("ICO"), "25596641");
      EXPECT_EQ(Cp1250ToUtf8(Get("JMENO")), name);
      EXPECT_EQ(Get("NAZEV"), "n9    ");
    } else {
      EXPECT_EQ(Cp1250ToUtf8(Get("JMENO")), name) << rec;
    }
  }
}

// "zápis" of a new statement without its identifier is refused once; the
// editor stays on the new statement, and deleting it then asks nothing and
// reaches no stored statement.
TEST_F(Records, AFailedSaveOfANewStatementLeavesTheStoredOnesToTheDelete) {
  TDataEditor& ed = OpenANewStatementWithAName();
  ui.Clear();
  bool modified = true;
  ed.RunEditorCommand(kCmdSave, modified);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Prazdny klic pri ADD !!!"});
  EXPECT_TRUE(ed.NewRecordMode);
  EXPECT_TRUE(IsNewRecord(Complex()));
  EXPECT_EQ(Get("NAZEV"), "x     ");
  ui.Clear();
  EXPECT_EQ(Act(ed, 8).Refusal, kRefuseNone);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Complex()->State, kRecBlankNew);
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  EXPECT_EQ(At(recs[0], "NAZEV"), "n1    ");
  EXPECT_EQ(At(recs[1], "NAZEV"), "n2    ");
  EXPECT_EQ(At(recs[2], "NAZEV"), "n3    ");
}

// Esc on a new statement the data layer refuses to write (no identifier, or
// that of a stored statement): the refusal is told once and, instead of the
// end question and a second write, the user is asked whether to leave
// without it. No keeps the editor on the statement with its values; yes
// leaves with the stored statements as they were.
TEST_F(Records, LeavingANewStatementThatCannotBeWrittenAsksFirst) {
  struct Case {
    const char *ico, *obdobi;
    const char* refusal;  // the start of the refusal's text
  } cases[] = {{"", "", "Prazdny klic pri ADD !!!"}, {"25596641", "1203", "Duplicitní identifikátor věty "}};
  for (const Case& c : cases) {
    TDataEditor& ed = OpenANewStatementWithAName();
    Set("ICO", c.ico);
    Set("OBDOBI", c.obdobi);
    for (const ui::YesNoAnswer answer : {ui::YesNoAnswer::No, ui::YesNoAnswer::Yes}) {
      ui.Clear();
      ui.Queue(answer);
      TEndQuestion q;
      q.Command = kCmdEnd;
      q.Modified = true;
      ed.EndQuestion(q);
      const bool yes = answer == ui::YesNoAnswer::Yes;
      EXPECT_EQ(q.MayEnd, yes) << c.refusal;
      ASSERT_EQ(ui.Texts().size(), 2u) << ::testing::PrintToString(ui.Texts());
      EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]).rfind(c.refusal, 0), 0u) << Cp1250ToUtf8(ui.Texts()[0]);
      EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[1]).rfind("Modifikovanou větu nelze uložit. Přesto opustit editor", 0), 0u);
      EXPECT_EQ(LiveRecCount(Complex()), 3) << c.refusal;
      if (!yes) {
        EXPECT_TRUE(IsNewRecord(Complex())) << c.refusal;
        EXPECT_EQ(Get("NAZEV"), "x     ") << c.refusal;
      }
    }
    EXPECT_EQ(At(recs[0], "NAZEV"), "n1    ");
    EXPECT_EQ(At(recs[1], "NAZEV"), "n2    ");
    EXPECT_EQ(At(recs[2], "NAZEV"), "n3    ");
    CloseDataEditor();
  }
}

// A new statement with the identifier of a stored one: after its write was
// refused (by a move or by "zápis"), a further move or "nový výkaz" refuses
// again instead of dropping it; the statement stays with what was typed.
TEST_F(Records, ANewStatementRefusedOnceIsNotDroppedByTheNextMove) {
  struct Case {
    bool firstBySave;
    int next;
  } cases[] = {{false, 2}, {false, 3}, {false, 7}, {true, 2}, {true, 7}};
  for (const Case& k : cases) {
    TDataEditor& ed = OpenANewStatementWithAName();
    Set("ICO", "25596641");
    Set("OBDOBI", "1203");
    Leave(ed, 2);
    if (k.firstBySave) {
      bool modified = true;
      ed.RunEditorCommand(kCmdSave, modified);
    } else {
      EXPECT_EQ(Act(ed, 2, true).Refusal, kRefuseSaveFailed);
    }
    ui.Clear();
    EXPECT_EQ(Act(ed, k.next).Refusal, kRefuseSaveFailed) << k.firstBySave << " " << k.next;
    ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]).rfind("Duplicitní identifikátor věty ", 0), 0u);
    EXPECT_TRUE(ed.NewRecordMode);
    EXPECT_TRUE(IsNewRecord(Complex()));
    EXPECT_EQ(Get("NAZEV"), "x     ");
    EXPECT_EQ(Get("ICO"), "25596641");
    EXPECT_EQ(LiveRecCount(Complex()), 3);
    CloseDataEditor();
  }
}

// The identifier of a stored statement is never entered; that of a new one
// is, by a click and by a move.
TEST_F(Records, ANewStatementsIdentifierIsTypedOnTheForm) {
  TDataEditor& ed = Open();
  auto move = [&](int16_t command, int32_t from, float left = 0, float top = 0) {
    ed.CurrentPage = 1;
    ed.CurrentField = from;
    TFieldMove m;
    m.Command = command;
    m.Left = left;
    m.Top = top;
    ed.MoveField(m);
    return int(m.Field);
  };
  Goto(ed, recs[0]);
  EXPECT_EQ(move(kCmdClickedField, 3, 25, 12), 0);
  EXPECT_EQ(move(kCmdPrevField, 2), 9);  // wraps past ICO to the last field
  Act(ed, 7);
  EXPECT_EQ(move(kCmdClickedField, 3, 25, 12), 1);
  EXPECT_EQ(move(kCmdPrevField, 2), 1);
}

// A stored statement whose period was changed to that of another one: the
// save is refused, and so is the delete that follows, with the refusal told
// once and nothing deleted (no word of a cancelled action with a record
// gone all the same). Once the period is put right, the delete goes.
TEST_F(Records, ADeleteAfterARefusedSaveDeletesNothing) {
  TDataEditor& ed = Open();
  Goto(ed, recs[1]);
  Set("OBDOBI", "1203");
  Leave(ed, 2);
  bool modified = true;
  ed.RunEditorCommand(kCmdSave, modified);
  ASSERT_EQ(Complex()->State, kRecModified);
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  EXPECT_EQ(Act(ed, 8).Refusal, kRefuseDelete);
  ASSERT_EQ(ui.Texts().size(), 2u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), "Opravdu si přejete zrušit tento výkaz ?");
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[1]).rfind("Duplicitní identifikátor věty ", 0), 0u);
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  EXPECT_EQ(Get("OBDOBI"), "1203");
  Set("OBDOBI", "1206");
  Leave(ed, 2);
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  EXPECT_EQ(Act(ed, 8).Refusal, kRefuseNone);
  EXPECT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(LiveRecCount(Complex()), 2);
  EXPECT_EQ(At(recs[0], "NAZEV"), "n1    ");
  EXPECT_EQ(At(recs[2], "NAZEV"), "n3    ");
}

// "zrušit" on a statement of data that may only be read: the refusal names
// the file, the statement stays shown, and it stays reachable: F12 goes on
// from it and F11 comes back to it. Nothing is deleted.
TEST_F(Records, ARefusedDeleteKeepsTheStatementShownAndReachable) {
  TDataEditor& ed = Open();
  // Key order (ICO + OBDOBI): statement 3, 1, 2.
  Goto(ed, recs[0]);
  const std::string data = Cp1250ToUtf8(BTDataFileName(Complex()->FileBlock));
  Complex()->ReadOnlyFile = true;
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  EXPECT_EQ(Act(ed, 8).Refusal, kRefuseDelete);
  ASSERT_EQ(ui.Texts().size(), 2u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[1]), "Věta č." + std::to_string(recs[0]) + " nebyla zrušena: datový komplex " +
                                             data + " je jen pro čtení.");
  EXPECT_EQ(Complex()->RecNo, recs[0]);
  EXPECT_EQ(Get("NAZEV"), "n1    ");
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  ui.Clear();
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[0]);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[2]);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  Complex()->ReadOnlyFile = false;
}

// A new statement whose identifier was typed and cleared again: "zápis" is
// refused for its empty identifier, and the next move does not stop on it
// again: the statement holds nothing typed and is left as a blank one, F11
// shows the last stored statement. One with a name typed still stops.
TEST_F(Records, AMoveAfterARefusedSaveOfAClearedNewStatementWorks) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "a name typed" : "nothing left typed");
    TDataEditor& ed = named ? OpenANewStatementWithAName() : Open();
    if (!named) {
      Goto(ed, recs[0]);
      Act(ed, 7);
    }
    Set("ICO", "12345679");
    Leave(ed, 1);
    // Cleared as the field editor clears a text: flagged unanswered again.
    Set("ICO", "");
    SetValIN(FindDbFieldByName(CurrentTask, "ICO"), '1');
    Leave(ed, 1);
    ui.Clear();
    bool modified = true;
    ed.RunEditorCommand(kCmdSave, modified);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Prazdny klic pri ADD !!!"});
    ui.Clear();
    const TRecordAction back = Act(ed, 2);
    if (named) {
      EXPECT_EQ(back.Refusal, kRefuseIdentIncomplete);
      EXPECT_TRUE(IsNewRecord(Complex()));
      EXPECT_EQ(Get("NAZEV"), "x     ");
    } else {
      EXPECT_EQ(back.Refusal, kRefuseNone);
      EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
      EXPECT_FALSE(ed.NewRecordMode);
      EXPECT_EQ(Complex()->RecNo, recs[1]);
      EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
      EXPECT_EQ(Complex()->RecNo, recs[0]);
    }
    EXPECT_EQ(LiveRecCount(Complex()), 3);
    CloseDataEditor();
  }
}

// "zápis" of a new statement whose identifier does not fill its width, or
// a command that saves first, is refused as a move off it is: stored, its
// IČO would take no typing and every move off it would be refused, the
// statement stuck where it could not be put right. It stays new with its
// IČO typeable; put right, it is written. Leaving the editor asks whether
// to leave without it, and nothing is stored.
TEST_F(Records, ASaveOfANewStatementWithAShortIdentifierIsRefusedAsAMoveIs) {
  const std::string told = Cz("Pole ICO patřící do identifikátoru není řádně vyplněno !");
  struct Case {
    int command;
    const char* what;
    const char* period;
  } cases[] = {{kCmdSave, "zápis", "1205"}, {kCmdExport, "export", "1206"}, {kCmdCheck, "kontrola", "1207"}};
  int32_t stored = 3;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TDataEditor& ed = Open();
    std::vector<std::vector<std::string>> exported;
    EditorCommandHooks().ExportStatements = [&](const std::vector<std::string>& keys, void*) {
      exported.push_back(keys);
    };
    Act(ed, 7);
    Set("ICO", "1234");
    Leave(ed, 1);
    Set("OBDOBI", k.period);
    Leave(ed, 2);
    Set("NAZEV", "x");
    Leave(ed, 4);
    ui.Clear();
    bool modified = true;
    ed.RunEditorCommand(k.command, modified);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{told});
    EXPECT_TRUE(exported.empty());
    EXPECT_EQ(LiveRecCount(Complex()), stored);
    EXPECT_TRUE(IsNewRecord(Complex()));
    EXPECT_FALSE(ed.IsFieldReadOnly(1));
    ui.Clear();
    EXPECT_EQ(Act(ed, 2).Refusal, kRefuseIdentIncomplete);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{told});
    Set("ICO", "12345679");
    Leave(ed, 1);
    ui.Clear();
    modified = true;
    ed.RunEditorCommand(kCmdSave, modified);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(LiveRecCount(Complex()), ++stored);
    EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
    EditorCommandHooks() = {};
    CloseDataEditor();
  }
  TDataEditor& ed = Open();
  Act(ed, 7);
  Set("ICO", "1234");
  Leave(ed, 1);
  Set("OBDOBI", "1208");
  Leave(ed, 2);
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  TEndQuestion q;
  q.Command = kCmdEnd;
  q.Modified = true;
  ed.EndQuestion(q);
  EXPECT_TRUE(q.MayEnd);
  ASSERT_EQ(ui.Texts().size(), 2u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.Texts()[0], told);
  EXPECT_EQ(ui.Texts()[1], Cz("Modifikovanou větu nelze uložit. Přesto opustit editor ?"));
  CloseDataEditor();
  EXPECT_EQ(LiveRecCount(Complex()), stored);
}

// A new statement whose identifier the task's defaults fill: a zero typed
// over a blank number leaves the field's bytes as they were but marks it
// answered (its IN flag), and a move writes the statement, as it writes any
// typed one, rather than leave it as one nothing was typed into.
class DefaultIdentRecords : public Records {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    for (testkit::CheckField& f : t.fields) {
      if (f.name == "ICO") f.mask = "12345678";
      if (f.name == "OBDOBI") f.mask = "1205";
    }
    Install(t);
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"C1", 1, 66, 0, 0, 20, 30, 10, 5, "C1"}});
    recs = {Add("25596641", "1203", {{"JMENO", "A"}})};
  }
};

TEST_F(DefaultIdentRecords, AZeroTypedIntoANewStatementIsWrittenByAMove) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "a zero typed" : "nothing typed");
    TDataEditor& ed = Open();
    const int32_t stored = LiveRecCount(Complex());
    ASSERT_EQ(Act(ed, 7).Refusal, kRefuseNone);
    ASSERT_TRUE(IsNewRecord(Complex()));
    EXPECT_EQ(Get("ICO"), "12345678");
    EXPECT_EQ(Get("OBDOBI"), "1205");
    const int32_t c1 = FindDbFieldByName(CurrentTask, "C1");
    EXPECT_EQ(GetValIN(c1), '1');
    if (typed) {
      Set("C1", "0");
      Leave(ed, 3);
    }
    ui.Clear();
    EXPECT_EQ(Act(ed, 2, typed).Refusal, kRefuseNone);
    EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(LiveRecCount(Complex()), stored + (typed ? 1 : 0));
    CloseDataEditor();
  }
}

// After "zápis" of a new statement the field editor stays where it was;
// on its IČO, which now identifies a stored statement, it takes no typing.
TEST_F(Records, AWrittenNewStatementsIcoIsReadOnlyAtOnce) {
  TDataEditor& ed = Open();
  Act(ed, 7);
  Set("ICO", "23456787");
  Leave(ed, 1);
  Set("OBDOBI", "1205");
  Leave(ed, 2);
  ed.CurrentPage = 1;
  ed.CurrentField = 1;
  TFieldMove before;
  ed.MoveField(before);
  ASSERT_EQ(before.Field, 1);  // a new statement's IČO is typed
  bool modified = true;
  ed.RunEditorCommand(kCmdSave, modified);
  ASSERT_EQ(LiveRecCount(Complex()), 4) << ::testing::PrintToString(ui.Texts());
  TFieldMove stay;
  ed.MoveField(stay);
  EXPECT_EQ(stay.Field, 0);
  EXPECT_EQ(ed.CurrentField, 1);
  TFieldMove tab;
  tab.Command = kCmdNextField;
  ed.MoveField(tab);
  EXPECT_EQ(tab.Field, 2);
}

TEST_F(Records, MovesStopAtTheEnds) {
  TDataEditor& ed = Open();
  // Key order (ICO + OBDOBI): statement 3, 1, 2.
  struct Case {
    int action;
    int32_t from, to;
  } cases[] = {{4, 0, 2}, {3, 2, 2}, {1, 2, 3}, {2, 3, 3}, {3, 3, 1}, {2, 2, 1}};
  for (const auto& c : cases) {
    if (c.from) Goto(ed, recs[size_t(c.from - 1)]);
    TRecordAction a;
    a.Action = c.action;
    ed.RecordAction(a);
    EXPECT_EQ(a.Refusal, kRefuseNone) << c.action;
    EXPECT_EQ(Complex()->RecNo, recs[size_t(c.to - 1)]) << c.action << " from " << c.from;
  }
  // Previous from a new statement not yet saved: the last stored one.
  TRecordAction a;
  a.Action = 7;
  ed.RecordAction(a);
  ASSERT_TRUE(ed.NewRecordMode);
  a = {};
  a.Action = 2;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  EXPECT_FALSE(ed.NewRecordMode);
  EXPECT_EQ(LiveRecCount(Complex()), 3);
}

TEST_F(Records, NewAndDeleteFollowTheRights) {
  TDataEditor& ed = Open();
  ASSERT_TRUE(ed.MayCreateDelete);
  // A new statement, deleted before it was saved: nothing asked, a new one again.
  TRecordAction a;
  a.Action = 7;
  ed.RecordAction(a);
  EXPECT_EQ(Complex()->State, kRecBlankNew);
  EXPECT_TRUE(ed.NewRecordMode);
  ui.Clear();
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(Complex()->State, kRecBlankNew);
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  // Without the right nothing is deleted and the statement stays in the index.
  Goto(ed, recs[0]);
  ed.NewRecordMode = false;
  CurrentTask->GroupRights = uint8_t(CurrentTask->GroupRights & ~kTaskMayDelete);
  ui.Queue(ui::YesNoAnswer::Yes);
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseDelete);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Nemáte právo rušit věty.");
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  uint8_t* data = nullptr;
  int32_t len = 0;
  EXPECT_TRUE(ed.Navigator->Index()->FindKey(1, ed.Navigator->KeyFromValues(ed.Navigator->GetRecordKey()), data, len));
  // With it, the statement goes.
  CurrentTask->GroupRights = 255;
  Goto(ed, recs[0]);
  ui.Queue(ui::YesNoAnswer::Yes);
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseNone);
  EXPECT_EQ(LiveRecCount(Complex()), 2) << ::testing::PrintToString(ui.Texts());
}

TEST_F(Records, ALockedWriteOnLeavingAsksAndNoKeepsTheChange) {
  TDataEditor& ed = Open();
  Goto(ed, recs[0]);
  Set("NAZEV", "zz");
  Complex()->EditMark = 1;
  // Another program holds the file: every write is refused as locked.
  Complex()->FileBlock->readOnly = true;
  SetLockRetrySleep([](int) {});
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);   // the save before the question: no more retries
  ui.Queue(ui::YesNoAnswer::Yes);  // end the editing
  ui.Queue(ui::YesNoAnswer::No);   // the save on leaving: no more retries
  ui.Queue(ui::YesNoAnswer::No);   // but not with the change lost
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  Complex()->FileBlock->readOnly = false;
  SetLockRetrySleep(nullptr);
  EXPECT_FALSE(q.MayEnd);
  bool asked = false;
  for (const std::string& t : ui.Texts())
    asked = asked || Cp1250ToUtf8(t).rfind("Modifikovanou větu nelze uložit. Přesto opustit editor", 0) == 0;
  EXPECT_TRUE(asked) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(Get("NAZEV"), "zz    ");
}

// "Alt+U" rebuilds the indexes. Cancelled, the editor stays on the
// statement it shows and the name typed afterwards is written to it; with
// another order chosen it stands on that order's first statement, whose
// identifier the following moves and saves start from: every statement
// stays in the list and every edit is written without a box.
TEST_F(Records, ChoosingTheOrderKeepsTheStatementShownAndEveryEdit) {
  TDataEditor& ed = Open();
  std::vector<TIdentKeyRecord> keys;
  for (int32_t rec : recs) {
    Goto(ed, rec);
    keys.push_back(ed.Navigator->GetRecordKey());
  }
  auto listed = [&] {
    int n = 0;
    for (const auto& key : keys) {
      uint8_t* data = nullptr;
      int32_t len = 0;
      n += ed.Navigator->Index()->FindKey(1, ed.Navigator->KeyFromValues(key), data, len) ? 1 : 0;
    }
    return n;
  };
  auto type = [&](const char* name) {
    Set("NAZEV", name);
    Leave(ed, 4);
    bool modified = true;
    ed.RunEditorCommand(kCmdSave, modified);
  };
  Goto(ed, recs[1]);
  ui.Clear();
  ui.Queue(-1);  // Storno
  bool modified = false;
  TEditorCommandResult r = ed.RunEditorCommand(kCmdChooseOrder, modified);
  EXPECT_FALSE(r.Restart);
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  type("m1");
  EXPECT_EQ(At(recs[1], "NAZEV"), "m1    ");
  Goto(ed, recs[1]);
  ui.Queue(0);  // -bez indexu-
  r = ed.RunEditorCommand(kCmdChooseOrder, modified);
  EXPECT_FALSE(r.Restart);
  EXPECT_EQ(Complex()->KeyNo, 0);
  EXPECT_EQ(Complex()->RecNo, recs[0]);
  if (r.RecordChanged) Act(ed, 0);
  type("m2");
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  type("m3");
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[2]);
  for (const std::string& t : ui.Texts()) EXPECT_EQ(t, "") << Cp1250ToUtf8(t);  // the picks only
  EXPECT_EQ(listed(), 3);
  EXPECT_EQ(LiveRecCount(Complex()), 3);
  EXPECT_EQ(At(recs[0], "NAZEV"), "m2    ");
  EXPECT_EQ(At(recs[1], "NAZEV"), "m3    ");
  EXPECT_EQ(At(recs[2], "NAZEV"), "n3    ");
}

// The same answered yes: the change is lost, also once the file is free
// again (nothing writes it later).
TEST_F(Records, ALockedWriteOnLeavingAnsweredYesDropsTheChange) {
  TDataEditor& ed = Open();
  Goto(ed, recs[0]);
  Set("NAZEV", "zz");
  Complex()->EditMark = 1;
  Complex()->FileBlock->readOnly = true;
  SetLockRetrySleep([](int) {});
  ui.Queue(ui::YesNoAnswer::No);   // the save before the question: no more retries
  ui.Queue(ui::YesNoAnswer::Yes);  // end the editing
  ui.Queue(ui::YesNoAnswer::No);   // the save on leaving: no more retries
  ui.Queue(ui::YesNoAnswer::Yes);  // leave with the change lost
  TEndQuestion q;
  q.Command = kCmdEnd;
  ed.EndQuestion(q);
  Complex()->FileBlock->readOnly = false;
  SetLockRetrySleep(nullptr);
  EXPECT_TRUE(q.MayEnd);
  PostRecord(Complex());
  CommitComplex(Complex());
  EXPECT_TRUE(DataErrorText.empty());
  EXPECT_EQ(At(recs[0], "NAZEV"), "n1    ");
}

// A report file that cannot be deleted (here one of the kernel's, which
// nobody may remove) still has its text shown, and then the error.
TEST_F(Records, AReportThatCannotBeDeletedIsShownBeforeItsError) {
  if (!platform::FileExists("/proc/version")) GTEST_SKIP() << "no /proc to hold an undeletable file";
  TDataEditor& ed = Open();
  ed.Entry(1).CheckReport = "/proc/version";
  ui.Clear();
  bool shown = false;
  ed.ShowEntryMessages(Cz("Opuštění věty :"), false, shown);
  EXPECT_TRUE(shown);
  const auto& seen = ui.shown();
  ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(seen[0].kind, ui::Shown::TextBrowser);
  EXPECT_NE(seen[0].textBrowser.text.find("Linux"), std::string::npos);
  EXPECT_EQ(Cp1250ToUtf8(seen[1].text), "Nepodařilo se zrušit soubor /proc/version");
  ed.Entry(1).CheckReport.clear();
}

// The collected reports reach the user also where the user folder's
// TOSK.$TM cannot be written (here a folder stands in its place): they are
// shown from a file of their own, and nothing is left behind.
TEST_F(Records, ReportsAreShownWhereTheirCollectedFileCannotBeWritten) {
  TDataEditor& ed = Open();
  const std::string report = dir.path() + "zprava.txt";
  testkit::WriteWholeFile(report, "Chyba 1\r\nChyba 2\r\n");
  ed.Entry(1).CheckReport = report;
  ASSERT_EQ(::mkdir((dir.path() + "TOSK.$TM").c_str(), 0700), 0);
  ui.Clear();
  bool shown = false;
  ed.ShowEntryMessages(Cz("Chyby při kontrole :"), false, shown);
  ::rmdir((dir.path() + "TOSK.$TM").c_str());
  EXPECT_TRUE(shown);
  const auto& seen = ui.shown();
  ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(seen[0].kind, ui::Shown::TextBrowser);
  EXPECT_NE(seen[0].textBrowser.text.find("Chyba 2"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(report));
  ed.Entry(1).CheckReport.clear();
}

// A statement over two tasks whose second task may not delete: every
// entry's right is asked before anything goes, so both records and the
// index entry stay; with the right both records go.
class DeleteOverTwoTasks : public EditorTest {};

TEST_F(DeleteOverTwoTasks, ALaterTasksRefusalDeletesNothing) {
  testkit::CheckTask second = Task("vyk2", "vyk2.v01");
  Install(Task("vyk", "vyk.v01"), &second);
  for (int n = 1; n <= 2; ++n) {
    SetCurrentTask(ActiveTask(n));
    CurrentTaskNo = uint16_t(n);
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"}, {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"}});
    Add("25596641", "1203");
    Add("25596641", "1204");
  }
  TDataEditor& ed = Open();
  ASSERT_EQ(ed.EntryCount(), 2);
  ed.MayCreateDelete = true;  // the opening allows it for one task only
  const auto key = ed.Navigator->GetRecordKey();
  ActiveTask(2)->GroupRights = uint8_t(ActiveTask(2)->GroupRights & ~kTaskMayDelete);
  ui.Queue(ui::YesNoAnswer::Yes);
  TRecordAction a;
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseDelete);
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Nemáte právo rušit věty.");
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(LiveRecCount(ActiveTask(n)->Complex.get()), 2) << n;
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  uint8_t* data = nullptr;
  int32_t len = 0;
  EXPECT_TRUE(ed.Navigator->Index()->FindKey(1, ed.Navigator->KeyFromValues(key), data, len));
  ActiveTask(2)->GroupRights = 255;
  ui.Queue(ui::YesNoAnswer::Yes);
  a = {};
  a.Action = 8;
  ed.RecordAction(a);
  EXPECT_EQ(a.Refusal, kRefuseNone) << ::testing::PrintToString(ui.Texts());
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(LiveRecCount(ActiveTask(n)->Complex.get()), 1) << n;
}

// Alt+3 on a new statement whose write is refused: the task chosen in the
// list has been made current already; answering No to leaving without the
// statement keeps the editor on its own task.
TEST_F(DeleteOverTwoTasks, NoAfterTheTaskChoiceKeepsTheEditorsTask) {
  testkit::CheckTask second = Task("vyk2", "vyk2.v01");
  Install(Task("vyk", "vyk.v01"), &second);
  for (int n = 2; n >= 1; --n) {
    SetCurrentTask(ActiveTask(n));
    CurrentTaskNo = uint16_t(n);
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"}, {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"}});
    Add("25596641", "1203");
  }
  TDataEditor& ed = Open();
  ed.MayCreateDelete = true;
  TRecordAction a;
  a.Action = 7;
  ed.RecordAction(a);
  ASSERT_TRUE(ed.NewRecordMode);
  Set("ICO", "25596641");
  Set("OBDOBI", "1203");
  ActiveTask(2)->State = kTaskActiveAside;
  ui.Clear();
  ui.Queue(1);  // the second task
  ui.Queue(ui::YesNoAnswer::No);
  TEndQuestion q;
  q.Command = kCmdSwitchTask;
  q.Modified = true;
  ed.EndQuestion(q);
  EXPECT_FALSE(q.MayEnd);
  bool asked = false;
  for (const std::string& t : ui.Texts())
    asked = asked || Cp1250ToUtf8(t).rfind("Modifikovanou větu nelze uložit. Přesto opustit editor", 0) == 0;
  EXPECT_TRUE(asked) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(CurrentTask, ActiveTask(ed.Entry(ed.CurrentEntry).TaskNo));
  EXPECT_EQ(CurrentTask->Name, "vyk");
  EXPECT_TRUE(IsNewRecord(Complex()));
  EXPECT_EQ(Get("ICO"), "25596641");
}


// A statement task with two insert sheets chosen by TYP ("S1", "S2") and
// two statements, one of each sheet.
class CaseSheets : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask t = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Form("vyk.zip", "vyk.v01").Plain());
    t.programName.clear();
    t.fields.push_back({"JMENO", 'C', 20});
    t.fields.push_back({"TYP", 'C', 2});
    t.module.caseFieldNo = 7;  // TYP, item 8 of the description
    t.module.caseFieldName = "TYP";
    t.module.caseItemNo = 8;
    t.module.caseValues = {"S1", "S2"};
    t.module.sheets.resize(2);
    ASSERT_NO_FATAL_FAILURE(Install(t));
    recs = {Add("25596641", "1203", {{"TYP", "S1"}}), Add("25596641", "1204", {{"TYP", "S2"}})};
    // A sheet is current: the places go to the base record's map.
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"JMENO", 1, 66, 0, 0, 20, 30, 40, 5, "JMENO"},
                            {"TYP", 1, 67, 0, 0, 20, 40, 10, 5, "TYP"}});
  }
  // Types Value into TYP (place 4) as the form panel stores it and leaves it.
  TFieldExit Type(TDataEditor& ed, const std::string& value) {
    Set("TYP", value);
    TFieldExit e;
    e.Command = 266;
    e.Field = 4;
    e.Changed = true;
    ed.FieldExit(e);
    return e;
  }
  static char TypFlag() { return GetValIN(FindDbFieldByName(CurrentTask, "TYP")); }
  static TRecordAction Act(TDataEditor& ed, int action, bool modified = false) {
    TRecordAction a;
    a.Action = action;
    a.Modified = modified;
    ed.RecordAction(a);
    return a;
  }
  std::vector<int32_t> recs;
};

// A CASE value that chooses no sheet is told and not kept: the field goes
// back to the value of the sheet shown and the cursor stays on it, so no
// move writes a record that no later read could place on a sheet; the
// editor opens on the statement again.
TEST_F(CaseSheets, AValueThatChoosesNoSheetIsToldAndNotKept) {
  const std::string refused = "Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (TYP)";
  TDataEditor& ed = Open();
  GotoRec(Complex(), recs[0]);
  Complex()->State = kRecClean;
  ed.Navigator->RememberIdent();
  ASSERT_EQ(CurrentTask->CurSheet, 1);
  ui.Clear();
  const TFieldExit e = Type(ed, "ZZ");
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{refused});
  EXPECT_EQ(Get("TYP"), "S1");
  EXPECT_EQ(TypFlag(), '0');
  EXPECT_EQ(CurrentTask->CurSheet, 1);
  EXPECT_EQ(e.TargetField, 4);
  ui.Clear();
  EXPECT_EQ(Act(ed, 3, true).Refusal, kRefuseNone);
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  GotoRec(Complex(), recs[0]);
  EXPECT_EQ(Get("TYP"), "S1");
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());

  // A value of the list then chooses its sheet.
  GotoRec(Complex(), recs[0]);
  Complex()->State = kRecClean;
  ed.Navigator->RememberIdent();
  Type(ed, "S2");
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(CurrentTask->CurSheet, 2);
  EXPECT_EQ(Get("TYP"), "S2");
  EXPECT_EQ(Act(ed, 3, true).Refusal, kRefuseNone);

  CloseDataEditor();
  ui.Clear();
  OpenDataEditor(nullptr, false);
  EXPECT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
}

// A new statement has no sheet until its CASE value is typed: the form
// shows the map the sheets share, with only the CASE field taking input;
// the value typed there chooses the sheet, whose fields then take input
// and are written with the statement.
TEST_F(CaseSheets, ANewStatementTakesItsCaseValueFirstAndThenTheSheetsFields) {
  TDataEditor& ed = Open();
  ed.MayCreateDelete = true;
  ed.CurrentPage = 1;
  Act(ed, 7);
  ASSERT_TRUE(ed.NewRecordMode);
  ASSERT_EQ(CurrentTask->CurSheet, 0);
  auto move = [&](int16_t command, uint16_t field = 0) {
    TFieldMove m;
    m.Command = command;
    m.Field = field;
    ed.MoveField(m);
    return m.Field;
  };
  EXPECT_EQ(move(286), 4);
  EXPECT_EQ(move(266), 4);
  EXPECT_EQ(move(291, 3), 0);
  // Leaving another place before a sheet is chosen changes nothing.
  ui.Clear();
  TFieldExit other;
  other.Command = 266;
  other.Field = 1;
  other.Changed = false;
  EXPECT_NO_THROW(ed.FieldExit(other));
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());

  ed.CurrentField = 4;
  Type(ed, "S2");
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(CurrentTask->CurSheet, 2);
  EXPECT_EQ(move(286), 1);
  EXPECT_EQ(move(291, 3), 3);
  Set("ICO", "25596641");
  Set("OBDOBI", "1205");
  Set("JMENO", "Nova");
  TFieldExit e;
  e.Command = 266;
  e.Field = 3;
  e.Changed = true;
  ed.FieldExit(e);
  EXPECT_EQ(Act(ed, 1, true).Refusal, kRefuseNone);
  bool found = false;
  for (GoTop(Complex()); !Complex()->AtEnd && !found; GoNext(Complex()))
    found = Get("OBDOBI") == "1205" && Get("TYP") == "S2" && Get("JMENO").rfind("Nova", 0) == 0;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace qvo::editortest

namespace qvo::editortest {
namespace {

// "Alt+N" and "Alt+K" from a new statement go to the stored statement, as
// "Alt+G" and "Alt+U" do: it is shown with its values, a change typed there
// is written to it and the next move refuses nothing. A number past the
// count of the statements stored (the last one's deleted) is refused, and
// cancelled then leaves the new statement blank.
TEST_F(Records, GoingToANumberOrAKeyFromANewStatementShowsTheStoredOne) {
  TDataEditor& ed = Open();
  auto fromNew = [&](int command, const std::function<void()>& answer) {
    Goto(ed, recs[0]);
    Act(ed, 7);
    EXPECT_TRUE(IsNewRecord(Complex()));
    ui.Clear();
    answer();
    bool modified = false;
    const TEditorCommandResult r = ed.RunEditorCommand(command, modified);
    if (r.RecordChanged) Act(ed, 0);
  };
  const std::pair<int, std::function<void()>> moves[] = {
      {kCmdGotoRecord, [&] { ui.Queue(std::optional<std::string>(std::to_string(recs[1]))); }},
      {kCmdFindKey, [&] { ui.Queue(std::vector<std::string>{"25596641", "1204"}); }},
  };
  for (const auto& [command, answer] : moves) {
    SCOPED_TRACE(command);
    fromNew(command, answer);
    EXPECT_EQ(Complex()->RecNo, recs[1]);
    EXPECT_FALSE(IsNewRecord(Complex()));
    EXPECT_EQ(Get("NAZEV"), "n2    ");
    Set("NAZEV", "z");
    Leave(ed, 4);
    EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
    for (const std::string& t : ui.Texts()) EXPECT_EQ(Cp1250ToUtf8(t).find("Duplicitn"), std::string::npos) << Cp1250ToUtf8(t);
    EXPECT_EQ(At(recs[1], "NAZEV"), "z     ");
    Goto(ed, recs[1]);
    Set("NAZEV", "n2");
    Leave(ed, 4);
    EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  }
  Goto(ed, recs[2]);
  DeleteCurrentRecord(Complex());
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  for (const int32_t n : {recs[2], recs[2] + 5}) {
    SCOPED_TRACE(n);
    fromNew(kCmdGotoRecord, [&] { ui.Queue(std::optional<std::string>(std::to_string(n))); });
    EXPECT_TRUE(IsNewRecord(Complex()));
    EXPECT_EQ(Get("NAZEV"), "      ");
    EXPECT_EQ(Get("JMENO").find_first_not_of(' '), std::string::npos) << Get("JMENO");
    bool told = false;
    for (const std::string& t : ui.Texts()) told = told || Cp1250ToUtf8(t).rfind("Věta tohoto čísla neexistuje (" + std::to_string(n) + ")", 0) == 0;
    EXPECT_TRUE(told) << ::testing::PrintToString(ui.Texts());
  }
}

}  // namespace
}  // namespace qvo::editortest

namespace qvo::editortest {
namespace {

// The F3..F10 texts are a user's extra: a user folder the program may not
// write (no key-text file yet) opens the editor without them, and one that
// holds the file gives its texts.
TEST_F(Records, AUserFolderThatCannotBeWrittenStillOpensTheEditor) {
  const std::string folder = dir.path() + "uzivatel/";
  std::filesystem::create_directories(folder);
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    if (withFile) testkit::WriteWholeFile(folder + "vyk.mkt", "F5: Obrat\r\n");
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    UserFolder = folder;
    ui.Clear();
    {
      testkit::WithoutRightsOverride unprivileged;
      OpenDataEditor(nullptr, false);
    }
    ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(std::string(CurrentTask->MktTexts[2].begin(), CurrentTask->MktTexts[2].end()),
              withFile ? " Obrat" : "");
    EXPECT_FALSE(std::filesystem::exists(folder + "vyk.mkt") && !withFile);
    CloseDataEditor();
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace qvo::editortest

