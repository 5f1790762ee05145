/*
 * Checks how a task description and its editor commands become the ordered element list of the
 * data editor, and how form-map places are sorted, named, grouped and read from text. Make turns a
 * TaskBuilder description into the current, active task; commands are then appended as encoded
 * bytes, BuildFullEditorDefinition runs, and Names and Walk turn the result into strings to
 * compare. Places adds helpers that write the place tables directly, so sorting and legend lookup
 * can be tested without parsing a map. Tasks, record state, error texts and the text key are
 * global, so loops that build a task per case must reset them before calling Make again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/failure.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "tasks/editordef.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/record_sheetmap.h"
#include "tasks/structure.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

// Gives a map text the form LoadFormFieldPlaces reads; the key passed here has to be the one set
// by SetModuleTextKey in SetUp.
std::string Scramble(const std::string& text, const std::string& key) { return ScrambleText(text, key); }

class EditorDef : public ::testing::Test {
 protected:
  // The resets run before the test as well as after it, so state left by another test in the same
  // process cannot reach this one.
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    // FormMapFailuresAndLimits repeats this literal as its own key, so the two have to change
    // together.
    SetModuleTextKey("klicprotexty");
  }
  void TearDown() override {
    ResetTaskState();
    ResetRecordState();
    ResetKeySettings();
    ResetFailureState();
  }
  // Builds an active task in a fixed order. The description and its bindings come first, then the
  // field table and LoadDescription; the buffers are sized from those results, and the addresses
  // are bound last, because binding needs buffers that will not be resized afterwards. Problems
  // are reported with EXPECT, since gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  TTaskRec& Make(const TaskBuilder& b) {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "vyk";
    t->Period = "0712";
    t->DataKind = kDataTk3;
    b.Build(t->Descr);
    t->Descr.PrepareBindings();
    MakeZeroFieldTable(*t);
    LoadDescription(*t, true);
    EXPECT_TRUE(DataErrorText.empty()) << DataErrorText;
    t->RecordBuffer.assign(t->RecordLength, ' ');
    // At least one byte is allocated, so a description without relation items still has a buffer
    // behind its pointer.
    t->RelBuffer.assign(std::max(b.RelBufferLength(), 1), ' ');
    EXPECT_TRUE(BindItemAddresses(*t)) << DataErrorText;
    t->State = kTaskActive;
    // Calls that take no task, such as GetAdrIN and IsFieldPlaced, depend on this one being
    // current.
    SetCurrentTask(t);
    return *t;
  }
  // Overwrites one byte of a description item after the task is built. Block numbers start at 1,
  // hence the subtraction, while the offset counts from 0. Nothing but that byte changes, so a
  // wider value is set correctly only if it is below 256 and its other bytes are already zero.
  static void PutRec(TTaskRec& t, uint16_t item, int off, uint8_t v) {
    const TDescrItem& it = t.Descr.Item(item);
    t.Descr.Blocks[it.Block - 1][it.Offset + off] = v;
  }
  // Appends the command in its encoded form. The byte table and the count have to grow together,
  // because a command's position follows from its number times kEditorCmdSize.
  static void AddCmd(TTaskRec& t, const TEditorCmd& c) {
    std::vector<uint8_t> b(kEditorCmdSize);
    c.Encode(b.data());
    t.EditorCmds.insert(t.EditorCmds.end(), b.begin(), b.end());
    ++t.EditorCmdCount;
  }
  // Fills the parts shared by the command kinds. TextOffset, Value and Str keep their defaults,
  // and a test that needs one of them sets it afterwards.
  static TEditorCmd Cmd(uint8_t kind, const std::string& after, const std::string& name, uint16_t count = 0) {
    TEditorCmd c;
    c.Kind = kind;
    c.After = after;
    c.Name = name;
    c.Count = count;
    return c;
  }
  // The walk as "label/code" lines (layout elements by their text or value).
  static std::vector<std::string> Walk(TTaskRec& t) {
    std::vector<std::string> out;
    int pos = 0;
    TEditorDefItem it;
    for (;;) {
      NextEditorDefItem(t, pos, it);
      // The iterator sets the position back to 0 when no element is left, so 0 means "start" going
      // in and "finished" coming out. The test must come before the item is used.
      if (pos == 0) break;
      if (it.Kind <= 2)
        out.push_back(it.Label + "/" + std::to_string(it.Code) + (it.GroupBreak ? "*" : "") + (it.ReadOnly ? "!" : ""));
      else if (it.Kind == 4)
        out.push_back("#" + std::to_string(it.Number));
      else
        out.push_back("'" + it.Text + "'");
    }
    return out;
  }
  // Lists the names in stored order, without the iterator, so elements that a walk would skip by
  // mask still appear. Element numbers start at 1.
  static std::string Names(const TTaskRec& t) {
    std::string s;
    for (int k = 1; k <= t.EditorItemCount; ++k) s += (k > 1 ? " " : "") + EditorElementName(t, k);
    return s;
  }
  ui::ScriptedUi ui;
};

// The cycle of two gives RADEK two DB fields, 01RADEK and 02RADEK, so the DB fields are numbered
// ICO 1, NAZEV 2, 01RADEK 3, 02RADEK 4 and POZN 5. JMENO is a relation item and takes no DB
// number, which makes six elements from five DB fields.
TaskBuilder SmallTask() {
  TaskBuilder b;
  b.Field("ICO", 'C', 8).Field("NAZEV", 'C', 20);
  b.Relation('R', "JMENO", "B.JMENO", "b", 'C', 10);
  b.Cycle("01", 2).Field("RADEK", 'I').End();
  b.Field("POZN", 'C', 5);
  return b;
}

// The same DB fields without the cycle: form-map names begin with a letter.
TaskBuilder MapTask() {
  TaskBuilder b;
  // The order fixes the DB numbers the form-map tests expect: RADEK2 is 4 and POZN is 5.
  b.Field("ICO", 'C', 8).Field("NAZEV", 'C', 20).Field("RADEK1", 'I').Field("RADEK2", 'I').Field("POZN", 'C', 5);
  return b;
}

TEST_F(EditorDef, ElementsFollowTheDescriptionWithTextItemsAndGroupBreaks) {
  TTaskRec& t = Make(SmallTask());
  ASSERT_TRUE(BuildFullEditorDefinition(t)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(Names(t), "ICO NAZEV JMENO 01RADEK 02RADEK POZN");
  EXPECT_EQ(t.EditorPos, 1);
  // Label mode 0: every DB field its own name; the relation item is read
  // only with code 15000 + 1; each repetition of the cycle breaks the group.
  const std::vector<std::string> want = {"ICO/1", "NAZEV/2", "JMENO/15001!", "01RADEK/3*", "02RADEK/4*", "POZN/5"};
  EXPECT_EQ(Walk(t), want);
  // A complete walk starts the next one at the first element again.
  EXPECT_EQ(Walk(t), want);
}

// Masks are applied while walking, not while building: they are set here after the definition is
// complete and still take effect.
TEST_F(EditorDef, IteratorGivesValueAddressesReadOnlyMasksAndSkipsMaskedFields) {
  TTaskRec& t = Make(SmallTask());
  ASSERT_TRUE(BuildFullEditorDefinition(t));
  // Field 2 masked in the second mask, field 5 read-only by its mask text.
  t.Mask2 = {0x02};
  // One text entry takes five bytes: a four-byte offset into TextBuffer and a one-byte length.
  // Offset 0 with length 2 selects "!X", and the leading "!" is what makes the field read-only.
  t.TextTable.assign(5, 0);
  t.TextBuffer = {'!', 'X'};
  platform::LePutI32(t.TextTable.data(), 0);
  t.TextTable[4] = 2;
  // MaskText counts entries from 1, so 1 is the entry just written; Fields[4] is DB field 5, POZN.
  t.FieldTable->Fields[4].MaskText = 1;
  const std::vector<std::string> want = {"ICO/1", "JMENO/15001!", "01RADEK/3*", "02RADEK/4*", "POZN/5!"};
  EXPECT_EQ(Walk(t), want);
  int pos = 0;
  TEditorDefItem it;
  NextEditorDefItem(t, pos, it);
  // The value address points into the record buffer itself, so an edit through it changes the
  // record directly.
  EXPECT_EQ(it.Value, t.RecordBuffer.data() + t.FieldTable->Fields[0].Offset);
  EXPECT_EQ(it.InFlag, GetAdrIN(1));
  EXPECT_EQ(it.Type, 'C');
  // Label overrides in mode 1.
  t.LabelMode = 1;
  // The label is stored as its length, 3, followed by its characters; the 1 in the first table
  // entry selects it for ICO.
  t.LabelBuffer = {3, 'I', 'C', '!'};
  t.LabelTable.assign(6, 0);
  platform::LePutU16(t.LabelTable.data(), 1);
  pos = 0;
  // The walk was left after one element, so both the caller's position and the task's EditorPos
  // are put back to the start.
  t.EditorPos = 1;
  NextEditorDefItem(t, pos, it);
  EXPECT_EQ(it.Label, "IC!");
}

TEST_F(EditorDef, CommandsInsertAndMoveElements) {
  struct Case {
    std::vector<TEditorCmd> cmds;
    std::string names;
  };
  // The three kinds carry their content differently: kind 3 points into EditorTexts by offset,
  // kind 4 holds a number, and kind 5 holds its own string.
  TEditorCmd text = Cmd(3, "__TOP", "NADPIS");
  text.TextOffset = 0;
  TEditorCmd value = Cmd(4, "NAZEV", "MEZERA");
  value.Value = 7;
  TEditorCmd str = Cmd(5, "POZN", "KONEC");
  str.Str = "Konec";
  // In a move, After names the target, Name the first element of the run and Count its length. For
  // the last case, nine elements from 02RADEK are asked for but only 02RADEK and POZN remain, so
  // those two move behind ICO.
  const std::vector<Case> cases = {
      {{text, value, str}, "NADPIS ICO NAZEV MEZERA JMENO 01RADEK 02RADEK POZN KONEC"},
      // AFTER: the run of two starting at 01RADEK moves behind ICO.
      {{Cmd(6, "ICO", "01RADEK", 2)}, "ICO 01RADEK 02RADEK NAZEV JMENO POZN"},
      // Moving forward past the target, and to the front.
      {{Cmd(6, "POZN", "ICO", 1)}, "NAZEV JMENO 01RADEK 02RADEK POZN ICO"},
      {{Cmd(6, "__TOP", "POZN", 1)}, "POZN ICO NAZEV JMENO 01RADEK 02RADEK"},
      // A target inside the run changes nothing.
      {{Cmd(6, "02RADEK", "01RADEK", 2)}, "ICO NAZEV JMENO 01RADEK 02RADEK POZN"},
      // A run reaching past the end is shortened.
      {{Cmd(6, "ICO", "02RADEK", 9)}, "ICO 02RADEK POZN NAZEV JMENO 01RADEK"},
  };
  for (const Case& c : cases) {
    ResetTaskState();
    TTaskRec& t = Make(SmallTask());
    // The length byte 6 stands at offset 0, which is where the TextOffset of the kind 3 command
    // points.
    t.EditorTexts = {6, 'N', 'a', 'd', 'p', 'i', 's'};
    for (const TEditorCmd& cmd : c.cmds) AddCmd(t, cmd);
    ASSERT_TRUE(BuildFullEditorDefinition(t)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(Names(t), c.names);
    // Only the first case has three commands, so this picks the one with layout elements. Its walk
    // starts NADPIS, ICO, NAZEV, MEZERA, which puts the number at index 3.
    if (c.cmds.size() == 3) {
      const std::vector<std::string> walk = Walk(t);
      EXPECT_EQ(walk.front(), "'Nadpis'");
      EXPECT_EQ(walk[3], "#7");
      EXPECT_EQ(walk.back(), "'Konec'");
    }
  }
}

TEST_F(EditorDef, CommandFailuresGiveTheirTexts) {
  struct Case {
    TEditorCmd cmd;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Cmd(6, "NIC", "ICO", 1), "Neexistuje prvek se jménem NIC (použitý v AFT[ER])"},
      {Cmd(6, "ICO", "NIC", 1), "Neexistuje prvek se jménem NIC (použitý v AFT[ER])"},
      {Cmd(6, "ICO", "__TOP", 1), "Příznak __TOP nelze použít jako jméno prvku v datovém editoru"},
      {Cmd(3, "NIC", "X"), "Neexistuje prvek se jménem NIC (použitý v AFT[ER])"},
      // Kinds that may not come from a module are damage, not a halt.
      {Cmd(1, "ICO", "X"), "Poškozená TLB-knihovna"},
      {Cmd(9, "ICO", "X"), "Poškozená TLB-knihovna"},
  };
  for (const Case& c : cases) {
    ResetTaskState();
    ResetFailureState();
    TTaskRec& t = Make(SmallTask());
    AddCmd(t, c.cmd);
    EXPECT_FALSE(BuildFullEditorDefinition(t));
    // Compares the beginning of the message only, so the message may go on after the expected
    // text.
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText).rfind(c.text, 0), 0u) << Cp1250ToUtf8(DataErrorText);
    // Bad commands are reported through DataErrorText and a false result; ErrorText has to stay
    // untouched.
    EXPECT_TRUE(ErrorText.empty());
  }
  // Too many entries.
  ResetTaskState();
  ResetFailureState();
  TTaskRec& t = Make(SmallTask());
  // Only the count is raised and no command bytes stand behind it, so the limit must be caught
  // before any command is decoded. With six elements from the description the sum is 30006.
  t.EditorCmdCount = 30000;
  EXPECT_FALSE(BuildFullEditorDefinition(t));
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText),
            "Počet DB-polí + relač.polí + počet příkazů AFT[ER] v SSD je větší než 30000");
}

// IKKD replaces a field named exactly IKF, even when IKF comes first, but IKF1 stays beside it.
// IKV counts inside a longer name and with a digit behind it (XIKV2), not with a letter (IKVA).
// Values lose their outer blanks, and a blank value or "?" leaves the field out.
TEST_F(EditorDef, IdentifierTextKeepsIkkdOverIkf) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"IKF", "12345678"}, {"IKKD", "0001"}}, "IKKD=0001"},
      {{{"IKF", "12345678"}}, "IKF=12345678"},
      {{{"IKF1", "12345678"}, {"IKKD", "0001"}}, "IKF1=12345678,IKKD=0001"},
      {{{"OBDOBI", "0712"}, {"IKV", " 55 "}, {"XIKV2", "7"}, {"IKVA", "9"}}, "IKV=55,XIKV2=7"},
      {{{"IKKD", "?"}, {"IKV", "   "}}, ""},
  };
  for (const Case& c : cases) {
    ResetTaskState();
    TaskBuilder b;
    for (const auto& f : c.fields) b.Field(f.first, 'C', 8);
    TTaskRec& t = Make(b);
    for (size_t i = 0; i < c.fields.size(); ++i) {
      std::string v = c.fields[i].second;
      // Values are padded with blanks to the full field length, because the record has no
      // terminators.
      v.resize(8, ' ');
      std::memcpy(t.RecordBuffer.data() + t.FieldTable->Fields[i].Offset, v.data(), 8);
    }
    EXPECT_EQ(BuildIdentText(t), c.text);
  }
}

// --- Form-map places -------------------------------------------------------

class Places : public EditorDef {
 protected:
  // Names and places given directly.
  static void SetPlaces(TTaskRec& t, const std::vector<std::pair<std::string, TFormFieldPlace>>& v) {
    AllocFormPlaces(&t, int(v.size()));
    std::vector<uint8_t> names(v.size() * kPlaceNameSize), places(v.size() * kPlaceSize);
    for (size_t i = 0; i < v.size(); ++i) {
      names[i * kPlaceNameSize] = uint8_t(v[i].first.size());
      std::memcpy(names.data() + i * kPlaceNameSize + 1, v[i].first.data(), v[i].first.size());
      v[i].second.Encode(places.data() + i * kPlaceSize);
    }
    SetPlaceNames(&t, names);
    SetFieldPlaces(&t, places);
    SetFieldPlaceCount(&t, int16_t(v.size()));
  }
  // Only the first two rectangle values can be given, since they are the ones that the ordering
  // tests vary.
  static TFormFieldPlace P(int page, int object, float x, float y, int row = 0, int col = 0, int8_t keyed = 0) {
    TFormFieldPlace p;
    p.Page = int16_t(page);
    p.Object = int16_t(object);
    p.Row = int16_t(row);
    p.Column = int16_t(col);
    p.Rect[0] = x;
    p.Rect[1] = y;
    p.KeyedRows = keyed;
    return p;
  }
  static std::string Order(TTaskRec& t) {
    std::string s;
    for (int k = 1; k <= GetFieldPlaceCount(&t); ++k) s += (k > 1 ? " " : "") + PlaceNameAt(&t, k);
    return s;
  }
};

TEST_F(Places, ReadingOrderTakesTheSecondRectangleValueFirst) {
  TTaskRec& t = Make(SmallTask());
  // Page decides first, then object, then the second rectangle value, then the first. D is on page
  // 0; E has object 0 on page 1; C has 10 against 20 for A and B; and B comes before A because 5
  // is less than 10.
  SetPlaces(t, {{"A", P(1, 1, 10, 20)}, {"B", P(1, 1, 5, 20)}, {"C", P(1, 1, 1, 10)}, {"D", P(0, 9, 50, 50)},
                {"E", P(1, 0, 50, 50)}});
  SortFieldPlaces(&t);
  EXPECT_EQ(Order(t), "D E C B A");
  // Keyed rows: row, then column decide.
  SetPlaces(t, {{"A", P(1, 1, 1, 1, 2, 1, 1)}, {"B", P(1, 1, 9, 9, 1, 2, 1)}, {"C", P(1, 1, 5, 5, 1, 1, 1)}});
  SortFieldPlaces(&t);
  EXPECT_EQ(Order(t), "C B A");
}

// The prefix is "L" with its digits. The part is either the "O" section up to "R", as in "O4", or
// the three characters after "V", as in "ABC". In the "O" form something must follow the digits
// after "R": L12O4R7A is accepted, L12O4R7 is not.
TEST_F(Places, LegendCellNames) {
  TTaskRec& t = Make(SmallTask());
  const std::vector<std::tuple<std::string, bool, std::string, std::string>> cases = {
      {"L12O4R7A", true, "L12", "O4"},  {"L12O4R7", false, "", ""},    {"L3VABC123X", true, "L3", "ABC"},
      {"L3VAB12", false, "", ""},       {"L3VABC123", true, "L3", "ABC"}, {"LX", false, "", ""},
      {"L1", false, "", ""},            {"L1Q55", false, "", ""},       {"L7OXYR12BC", true, "L7", "OXY"},
  };
  std::vector<std::pair<std::string, TFormFieldPlace>> v;
  for (const auto& c : cases) v.push_back({std::get<0>(c), P(1, 1, 0, 0)});
  SetPlaces(t, v);
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string prefix, part;
    EXPECT_EQ(ParseLegendPlaceName(&t, int(i + 1), prefix, part), std::get<1>(cases[i])) << std::get<0>(cases[i]);
    // Prefix and part are compared only after success; nothing is expected of them when the name
    // is refused.
    if (std::get<1>(cases[i])) {
      EXPECT_EQ(prefix, std::get<2>(cases[i]));
      EXPECT_EQ(part, std::get<3>(cases[i]));
    }
  }
}

TEST_F(Places, LegendCellsOfOneObjectAreOrderedByPrefixThenPosition) {
  TTaskRec& t = Make(SmallTask());
  // Within object 2 both L1 cells come before the L2 cells, although L2VAB002 has the smallest
  // second rectangle value. Inside a prefix the position decides: 1 before 9 for L1, and 5 before
  // 10 for L2. L1VAB003 belongs to object 3 and is not drawn into the group.
  SetPlaces(t, {{"ICO", P(1, 1, 0, 0)},
                {"L2VAB001", P(1, 2, 5, 10)},
                {"L1VAB002", P(1, 2, 9, 30)},
                {"L1VAB001", P(1, 2, 1, 30)},
                {"L2VAB002", P(1, 2, 0, 5)},
                {"L1VAB003", P(1, 3, 0, 0)}});
  EXPECT_EQ(GroupLegendPlaces(&t), 6);
  EXPECT_EQ(Order(t), "ICO L1VAB001 L1VAB002 L2VAB002 L2VAB001 L1VAB003");
}

TEST_F(Places, FindLegendFindsFirstAndLastEntries) {
  TTaskRec& t = Make(SmallTask());
  for (int n : {1, 2, 3, 100}) {
    std::vector<std::pair<std::string, TFormFieldPlace>> v;
    // Names are entered in descending order, so place order is the reverse of name order. F001
    // sits at place n, which shows that the lookup returns the place number and not the rank in
    // its sorted names.
    for (int i = n; i >= 1; --i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d", i);
      v.push_back({name, P(1, 1, 0, 0)});
    }
    SetPlaces(t, v);
    BuildLegendTables(&t);
    int k = 0;
    EXPECT_TRUE(FindLegend(&t, "F001", k)) << n;
    EXPECT_EQ(k, n);
    char last[16];
    std::snprintf(last, sizeof last, "F%03d", n);
    EXPECT_TRUE(FindLegend(&t, last, k)) << n;
    EXPECT_EQ(k, 1);
    // F000 sorts before the entries and G behind them, so the search has to stop properly past
    // either end.
    EXPECT_FALSE(FindLegend(&t, "F000", k));
    EXPECT_FALSE(FindLegend(&t, "G", k));
    EXPECT_FALSE(FindLegend(&t, "  ", k));
  }
}

TEST_F(Places, LevelsAndLegendColumns) {
  // An item in three nested cycles, its places, and relation items feeding
  // its legend.
  TaskBuilder b;
  b.Field("ICO", 'C', 8);
  // The cycles repeat 1, 5 and 2 times. Their one-character start value gives one digit per level
  // in a name, so the last repetition of X is called 152X.
  b.Cycle("1", 1).Cycle("1", 5).Cycle("1", 2).Field("X", 'C', 2).End().End().End();
  for (int i = 0; i < 5; ++i) b.Relation('R', "LEG" + std::to_string(i), "B.N", "b", 'C', 4);
  TTaskRec& t = Make(b);
  // Description item numbers, which depend on the builder calls above: X is 6, the three cycle
  // ends take 7 to 9, and the first relation item is 10. Adding an item before them shifts both
  // numbers.
  const uint16_t x = 6, rel1 = 10;
  // The place of the last repetition of X (1, 5, 2 outermost first).
  SetPlaces(t, {{"ICO", P(1, 1, 0, 0)}, {"152X", P(1, 1, 0, 9)}});
  // Four relation items are tied to X in the same legend group with the letters A to D, which
  // fills one legend column to its limit.
  for (int i = 0; i < 4; ++i) {
    PutRec(t, uint16_t(rel1 + i), itemoff::kRelLegendFlags, 1);
    PutRec(t, uint16_t(rel1 + i), itemoff::kRelLegendSource, uint8_t(x));
    PutRec(t, uint16_t(rel1 + i), itemoff::kRelLegendGroup, 1);
    PutRec(t, uint16_t(rel1 + i), itemoff::kRelLegendLetter, uint8_t('A' + i));
  }
  BuildLegendTables(&t);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  int k = 0;
  ASSERT_TRUE(FindLegend(&t, "152X", k));
  const TPlaceLevel l = LevelAt(&t, k);
  EXPECT_EQ(l.Item, x);
  // Repetitions are kept innermost first, so the name's 1, 5, 2 becomes 2, 5, 1; the unused levels
  // hold 0.
  EXPECT_EQ(std::vector<uint16_t>(l.Reps, l.Reps + 5), (std::vector<uint16_t>{2, 5, 1, 0, 0}));
  // The column value equals the repetition of the middle cycle, here 5.
  EXPECT_EQ(PlaceColumnValue(l), 5);
  EXPECT_EQ(l.InLegend, 1);
  EXPECT_EQ(l.Group, 1);
  EXPECT_EQ(l.FirstColumn, 1);
  EXPECT_EQ(GetLegendColumnCount(&t), 1);
  const std::vector<uint8_t>& cols = *GetLegendColumns(&t);
  // Bytes 30 to 34 describe the fourth relation item: its number 13, its letter and the column
  // value 5 as a 16-bit number.
  EXPECT_EQ(platform::LeGetU16(cols.data() + 30), rel1 + 3);
  EXPECT_EQ(cols[32], 'D');
  EXPECT_EQ(platform::LeGetU16(cols.data() + 33), 5);
  // A fifth relation item of the same column is one too many.
  PutRec(t, uint16_t(rel1 + 4), itemoff::kRelLegendFlags, 1);
  PutRec(t, uint16_t(rel1 + 4), itemoff::kRelLegendSource, uint8_t(x));
  PutRec(t, uint16_t(rel1 + 4), itemoff::kRelLegendGroup, 1);
  PutRec(t, uint16_t(rel1 + 4), itemoff::kRelLegendLetter, 'E');
  // The columns of the first build are dropped so that the second build starts from empty tables
  // and the error comes from the fifth relation item alone.
  SetLegendColumns(&t, {});
  SetLegendColumnCount(&t, 0);
  BuildLegendTables(&t);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Maximální počet sloupců legendy @WL... pro jeden oddíl je 4");
}

TEST_F(Places, SixNestedCyclesGiveTheFiveLevelsMessage) {
  TaskBuilder b;
  for (int i = 0; i < 6; ++i) b.Cycle("1", 1);
  b.Field("X", 'C', 1);
  for (int i = 0; i < 6; ++i) b.End();
  // Make expects no error, so six levels are accepted while the description loads; the limit shows
  // only when BuildLegendTables resolves the place name.
  TTaskRec& t = Make(b);
  SetPlaces(t, {{"111111X", P(1, 1, 0, 0)}});
  BuildLegendTables(&t);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "V SSD-popisu je více úrovní vnoření cyklu než 5");
}

TEST_F(Places, FormMapTextsAreReadSortedAndBound) {
  TTaskRec& t = Make(MapTask());
  const std::string key = ModuleTextKey();
  // The first line of a text is a heading. Entries follow: a name, page, object, row, column, four
  // rectangle values, the font size and the keyed-rows mark. Blanks and commas both separate
  // items, and "ico" finds the field ICO.
  std::vector<std::string> raw = {
      "hlavicka\r\nPOZN 1 2 0 0 10.5 40 20 5 9 0;\r\nico,1,1,0,0,10,10,20,5;",
      "hlavicka\r\nNAZEV 2 1 0 0 1 1 1 1 8 1 RADEK2 1 1 0 0 0 0 1 1;"};
  std::vector<std::string> texts;
  for (const std::string& r : raw) texts.push_back(Scramble(r, key));
  std::vector<TFormMapText> in;
  // Data pointers are taken in a second loop, once texts is complete; a vector that still grows
  // may move its strings and leave earlier pointers dangling.
  for (const std::string& s : texts) in.push_back({s.data(), int32_t(s.size())});
  // The numbers 3 and 1 are the page counts of the two texts.
  LoadFormFieldPlaces(&t, in, {3, 1});
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  // NAZEV ended at its 11th item: RADEK2 is an entry of its own.
  EXPECT_EQ(Order(t), "ICO POZN RADEK2 NAZEV");
  EXPECT_EQ(PlaceAt(&t, 1).DbField, 1);
  EXPECT_EQ(PlaceAt(&t, 2).DbField, 5);
  EXPECT_EQ(PlaceAt(&t, 2).Rect[0], 10.5f);
  EXPECT_EQ(PlaceAt(&t, 2).Small1, 9);
  EXPECT_EQ(PlaceAt(&t, 3).Page, 4);  // pages of the second text follow the first text's 3
  EXPECT_EQ(PlaceAt(&t, 3).DbField, 4);
  // NAZEV is on page 2 of the second text, and 2 + 3 gives 5.
  EXPECT_EQ(PlaceAt(&t, 4).Page, 5);
  EXPECT_EQ(PlaceAt(&t, 4).KeyedRows, 1);
  EXPECT_EQ(PlaceAt(&t, 4).DbField, 2);
  EXPECT_EQ(t.OwnFormMap, 1);
  int k = 0;
  EXPECT_TRUE(FindLegend(&t, "NAZEV", k));
  // Lookup returns the place number after sorting, so NAZEV is 4 although it was the third entry
  // read.
  EXPECT_EQ(k, 4);
  EXPECT_TRUE(IsFieldPlaced(5));
  // DB field 3, RADEK1, appears in neither text.
  EXPECT_FALSE(IsFieldPlaced(2 + 1));
}

TEST_F(Places, FormMapFailuresAndLimits) {
  const std::string key = "klicprotexty";
  struct Case {
    std::string text;
    int places;
    std::string error;
  };
  const std::vector<Case> cases = {
      // A name placed twice fails at its second place.
      {"h\r\nICO 1 1 0 0 0 0 1 1;ICO 1 1 0 0 0 5 1 1;", 2, "Ve WPOS je a v SSD chybí pole ICO"},
      {"h\r\nNENI 1 1 0 0 0 0 1 1;", 1, "Ve WPOS je a v SSD chybí pole NENI"},
      // A malformed number: the text's error with its line.
      {"h\r\nICO 1 1 0 0 0 0 1 1;\r\nNAZEV 1 x 0 0 0 0 1 1;", 1, "Chyba v textu na řádce 3."},
      {"h\r\nICO 1 1 0 0 0 0 1 1;\r\n\r\nNAZEV 1 99999 0 0 0 0 1 1;", 1, "Chyba v textu na řádce 4."},
      // The end of the text ends the last entry as a ';' would.
      {"h\r\nICO 1 1 0 0 0 0 1 1;\r\nNAZEV 1 2 0 0 0 5 1 1", 2, ""},
      // The font size takes its whole byte; the eleventh item stays a signed one.
      {"h\r\nICO 1 1 0 0 0 0 1 1 200;", 1, ""},
      {"h\r\nICO 1 1 0 0 0 0 1 1 256;", 0, "Chyba v textu na řádce 2."},
      {"h\r\nICO 1 1 0 0 0 0 1 1 9 128;", 0, "Chyba v textu na řádce 2."},
      // More entries than DB fields: only as many as there are fields.
      {"h\r\nICO 1 1;NAZEV 1 2;POZN 1 3;RADEK1 1 4;RADEK2 1 5;L1 1 6;L2 1 7;", 5, ""},
  };
  for (const Case& c : cases) {
    ResetTaskState();
    ResetRecordState();
    ResetFailureState();
    TTaskRec& t = Make(MapTask());
    const std::string s = Scramble(c.text, key);
    LoadFormFieldPlaces(&t, {{s.data(), int32_t(s.size())}}, {1});
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), c.error) << c.text;
    EXPECT_EQ(GetFieldPlaceCount(&t), c.places) << c.text;
  }
  // Tables that came with the module (capacity 2) grow to take a place for
  // every DB field the map names, and no more.
  ResetTaskState();
  ResetRecordState();
  ResetFailureState();
  TTaskRec& t = Make(MapTask());
  t.OwnFormMap = 1;
  // Capacity and both byte tables describe the same two entries and have to agree, as they do
  // again after growing to five.
  t.FormPlaceCapacity = 2;
  t.FormFieldNames.assign(2 * kPlaceNameSize, 0);
  t.FormPlaces.assign(2 * kPlaceSize, 0);
  const std::string s = Scramble(cases.back().text, key);
  LoadFormFieldPlaces(&t, {{s.data(), int32_t(s.size())}}, {1});
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(GetFieldPlaceCount(&t), 5);
  EXPECT_EQ(t.FormPlaceCapacity, 5);
  EXPECT_EQ(t.FormFieldNames.size(), 5 * kPlaceNameSize);
  EXPECT_EQ(t.FormPlaces.size(), 5 * kPlaceSize);
  for (int m = 1; m <= 5; ++m) EXPECT_TRUE(IsFieldPlaced(m)) << "DB field " << m;

  // A record of a task with insert sheets that has no sheet reads into no
  // map, also while the editor lends it the base record's.
  t.HasCase = 1;
  t.CurSheet = 0;
  // These are copies, so they keep the old contents if the load writes into the task's tables.
  const std::vector<uint8_t> names = t.FormFieldNames, places = t.FormPlaces;
  ReadBaseFormMapWithoutSheet(true);
  // This map differs from the loaded one, so reading it by mistake would change the compared
  // bytes.
  const std::string other = Scramble("h\r\nPOZN 1 3;", key);
  LoadFormFieldPlaces(&t, {{other.data(), int32_t(other.size())}}, {1});
  // The switch is turned off again right after the load so that it does not stay on for later
  // code.
  ReadBaseFormMapWithoutSheet(false);
  EXPECT_EQ(t.FormFieldNames, names);
  EXPECT_EQ(t.FormPlaces, places);
  EXPECT_EQ(t.FormPlaceCount, 5);
}

}  // namespace
}  // namespace qvo
