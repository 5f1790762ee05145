/*
 * Tests the task record layer: values and one-character IN flags in a record buffer, the choice of
 * a sheet by a CASE field, and the checks made on imported texts and flags. The base fixture
 * registers a task, and each test using it lays out a record, then calls the functions under test
 * and compares buffer bytes, record state and message texts. The sheet fixture adds three sheets,
 * so a value entered in field A runs through sheet choice, IN2 mask and Z copy. The task list, the
 * current task and the error texts are shared global state, so task state is reset before and
 * after each fixture test, and Layout must run before the buffer helpers are used.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/record_sheetmap.h"
#include "tasks/taskrec.h"

namespace qvo {
namespace {

// A length of 0 is given for numbers and dates, whose size follows from the type alone; 'C' fields
// take their size from it.
struct FieldSpec {
  std::string name;
  char type;
  int length;
};

// A task whose record has the given fields from offset 4; task item i maps
// to DB field Map[i - 1] (0: no DB field).
class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    // Fills in the task pointer, which is null until then, so everything below depends on this
    // call.
    AppendActiveTask(task);
    task->Name = "vyk";
    task->Period = "0312";
    SetCurrentTask(task);
  }
  void TearDown() override {
    ResetTaskState();
  }
  // Builds field table, buffer, item map and TDataComplex in that order. Without a map, item i
  // gets field i. The TDataComplex holds raw pointers into the task's own table and buffer, so a
  // test that makes the buffer grow afterwards would leave it pointing at freed memory; the tests
  // here only shrink or clear it.
  void Layout(const std::vector<FieldSpec>& fields, const char* kind = "tk3",
              std::vector<uint16_t> map = {}) {
    task->FieldTable = std::make_unique<TDbFieldTable>();
    int32_t off = 4;
    for (const auto& s : fields) {
      TFieldDescr f;
      f.Name = s.name;
      f.Type = s.type;
      f.Length = uint8_t(s.length);
      f.Offset = off;
      // Fields are packed without gaps. For C(3), I, D the first value is at 4, the second at 7
      // and the third at 11.
      off += FieldSizeByType(s.type, s.length);
      task->FieldTable->Fields.push_back(f);
    }
    const bool tk3 = std::string(kind) == "tk3";
    // First byte after the last value, where the tk3 flags begin. For tk2 it is also the record's
    // end, so Flag() may be used only after a tk3 layout.
    flags = off;
    task->RecordLength = TRecordBuffer::LengthFor(*task->FieldTable, tk3);
    task->RecordBuffer.assign(task->RecordLength, 0);
    // An empty text is blanks, not zero bytes, so C fields are filled here while numbers keep the
    // zeros from assign.
    for (const auto& f : task->FieldTable->Fields)
      if (f.Type == 'C') std::memset(task->RecordBuffer.data() + f.Offset, ' ', f.Length);
    // Every field starts as IN1: one character '1' per field, in field order.
    if (tk3)
      for (size_t i = 0; i < fields.size(); ++i) task->RecordBuffer[off + i] = '1';
    task->Complex = std::make_unique<TDataComplex>();
    task->Complex->Kind = kind;
    task->Complex->Fields = task->FieldTable.get();
    task->Complex->Buffer = task->RecordBuffer.data();
    task->Complex->BufferLength = task->RecordLength;
    task->Descr.Items.resize(1);
    if (map.empty())
      for (size_t i = 1; i <= fields.size(); ++i) map.push_back(uint16_t(i));
    task->ItemCount = uint16_t(map.size());
    task->ItemMap.clear();
    for (uint16_t m : map) task->ItemMap.push_back({0, m});
    task->HasItemMap = true;
    task->ItemMapValid = 1;
  }
  // Field numbers count from 1 here and in the helpers below. The byte is read directly, so a test
  // does not rely on GetValIN to check what SetValIN wrote.
  char Flag(int m) const { return char(task->RecordBuffer[flags + m - 1]); }
  // Pads with blanks or cuts to the field length, and touches neither flag nor State, so a test
  // can prepare a value without marking the record as changed.
  void SetC(int m, const std::string& v) {
    const TFieldDescr& f = task->FieldTable->Fields[m - 1];
    std::string s = v;
    s.resize(f.Length, ' ');
    std::memcpy(task->RecordBuffer.data() + f.Offset, s.data(), f.Length);
  }
  std::string GetC(int m) const {
    const TFieldDescr& f = task->FieldTable->Fields[m - 1];
    return std::string(reinterpret_cast<const char*>(task->RecordBuffer.data() + f.Offset), f.Length);
  }
  // Copied with memcpy because values are packed and a number can lie at an unaligned offset, such
  // as 7 after a C(3) field.
  int32_t GetI(int m) const {
    int32_t v;
    std::memcpy(&v, task->RecordBuffer.data() + task->FieldTable->Fields[m - 1].Offset, 4);
    return v;
  }
  void SetI(int m, int32_t v) {
    std::memcpy(task->RecordBuffer.data() + task->FieldTable->Fields[m - 1].Offset, &v, 4);
  }
  uint8_t State() const { return task->Complex->State; }

  // Not deleted by the fixture; TearDown hands the clean-up to ResetTaskState.
  TTaskRec* task = nullptr;
  int32_t flags = 0;
  ui::ScriptedUi ui;
};

// Values end at 30 + 4 = 34, so the three flags take 34 to 36 and the record is 37 long, or 34
// without flags.
TEST(RecordLayout, FlagPositionsAndMinimumLength) {
  TDbFieldTable t;
  t.Fields = {{"A", 'C', 4, 25}, {"B", 'B', 29, 0}, {"C", 'I', 30, 0}};
  TRecordBuffer b(nullptr, 37, &t, true);
  EXPECT_EQ(b.FlagIndex(1), 34);
  EXPECT_EQ(b.FlagIndex(3), 36);
  EXPECT_EQ(TRecordBuffer::LengthFor(t, true), 37);
  EXPECT_EQ(TRecordBuffer::LengthFor(t, false), 34);
  // The flags follow the last field in the table, not the highest end of a value: C now ends at
  // 14, though A still reaches to 29. Three flags would need 17 bytes, yet LengthFor gives 21, so
  // a short tk3 record is longer than its contents.
  t.Fields[2].Offset = 10;
  TRecordBuffer small(nullptr, 21, &t, true);
  EXPECT_EQ(small.FlagIndex(1), 14);
  EXPECT_EQ(small.FlagIndex(3), 16);
  EXPECT_EQ(TRecordBuffer::LengthFor(t, true), 21);
  TRecordBuffer tk2(nullptr, 21, &t, false);
  EXPECT_EQ(tk2.FlagIndex(1), -1);
}

// On a tk2 record the flag functions are quiet: tests give false, reads give '?' or null, and
// setters return 0. Even the calls that would also clear a value leave the bytes and State alone,
// and no box appears.
TEST_F(RecordTest, Tk2HasNoFlags) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}}, "tk2");
  const std::vector<uint8_t> before = task->RecordBuffer;
  EXPECT_FALSE(IsIN1(TTaskItemNo(1)));
  EXPECT_FALSE(IsMiss(TTaskItemNo(2)));
  EXPECT_EQ(GetValIN(1), '?');
  EXPECT_EQ(GetAdrIN(1), nullptr);
  EXPECT_EQ(SetIN1(TTaskItemNo(1)).value, 0);
  EXPECT_EQ(SetFull(TTaskItemNo(2)).value, 0);
  SetValIN(1, '2');
  SetDbIN2AndClear(2);
  SetIN2AndClear(TTaskItemNo(1));
  EXPECT_EQ(task->RecordBuffer, before);
  EXPECT_EQ(State(), 0);
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(RecordTest, ClearingTheLastTk2FieldWorks) {
  // 10 C(5) fields: length 54; the last value ends at 54, not before 44.
  std::vector<FieldSpec> f;
  for (int i = 0; i < 10; ++i) f.push_back({"F" + std::to_string(i), 'C', 5});
  Layout(f, "tk2");
  EXPECT_EQ(task->RecordLength, 54);
  SetC(10, "abcde");
  // The bound must not reserve flag bytes in tk2: taking off one per field would give 54 - 10 = 44
  // and reject the field at 49 to 53. Clearing also moves State from 0 to 1.
  VynulujDbPole(10);
  EXPECT_EQ(GetC(10), "     ");
  EXPECT_EQ(State(), 1);
}

// VynulujDbPole resets just the value, to zero or blanks by type, whereas SetDbIN2AndClear also
// writes '2' into the flag.
TEST_F(RecordTest, ClearingKeepsTheFlagAndZeroesNumbers) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}});
  SetI(2, 77);
  SetValIN(2, '0');
  VynulujDbPole(2);
  EXPECT_EQ(GetI(2), 0);
  EXPECT_EQ(Flag(2), '0');
  SetC(1, "xyz");
  SetDbIN2AndClear(1);
  EXPECT_EQ(GetC(1), "   ");
  EXPECT_EQ(Flag(1), '2');
}

TEST_F(RecordTest, ItemFamilyTestsAndSets) {
  // Item and field numbers differ here: item 2 has no field, item 3 is field 2 and item 4 is field
  // 3. The setters return the field number, so SetIN2 on item 3 gives 2.
  Layout({{"A", 'C', 3}, {"B", 'I', 0}, {"C", 'D', 0}}, "tk3", {1, 0, 2, 3});
  EXPECT_TRUE(IsIN1(TTaskItemNo(1)));
  EXPECT_FALSE(IsIN1(TTaskItemNo(2)));  // no DB field: false, no box
  EXPECT_TRUE(ui.Texts().empty());
  // IN1 on a field that already holds '1' changes nothing.
  EXPECT_EQ(SetIN1(TTaskItemNo(1)).value, 1);
  EXPECT_EQ(State(), 0);
  EXPECT_EQ(SetIN2(TTaskItemNo(3)).value, 2);
  EXPECT_EQ(Flag(2), '2');
  EXPECT_EQ(State(), 1);
  EXPECT_TRUE(IsIN2(TTaskItemNo(3)));
  // IN2 counts as missing too; after '0' is written, the last check below finds the field no
  // longer missing.
  EXPECT_TRUE(IsMiss(TTaskItemNo(3)));
  // SetFull keeps a program value, SetValIN overwrites it.
  SetValIN(3, '9');
  EXPECT_EQ(SetFull(TTaskItemNo(4)).value, 3);
  EXPECT_EQ(Flag(3), '9');
  SetValIN(3, '0');
  EXPECT_EQ(Flag(3), '0');
  EXPECT_FALSE(IsMiss(TTaskItemNo(4)));
}

// SetIN1 compares first and skips an equal flag, but SetValIN marks the record even when it writes
// the '1' already there. The mark turns State 4 into 3, where an untouched record goes from 0 to
// 1.
TEST_F(RecordTest, SetValInAlwaysMarksAndTurnsBlankIntoNew) {
  Layout({{"A", 'C', 3}});
  task->Complex->State = 4;
  SetIN1(TTaskItemNo(1));  // no change: stays a blank record
  EXPECT_EQ(State(), 4);
  SetValIN(1, '1');
  EXPECT_EQ(State(), 3);
}

// A bad value is refused on writing and the old flag stays; on reading it comes back as '?'. The
// box shows the character code in hex: '3' is 33 and 'x' is 78. The 'x' has to be put straight
// into the buffer because SetValIN would not store it.
TEST_F(RecordTest, InvalidFlagValuesShowBoxes) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}});
  SetValIN(1, '3');
  EXPECT_EQ(Flag(1), '1');
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find("IN=33,"), std::string::npos);
  EXPECT_EQ(ui.Texts()[0].find("SetValIN - "), 0u);
  EXPECT_EQ(ui.shown()[0].message.buttons, std::vector<ui::Button>{ui::Button::Cancel});
  task->RecordBuffer[flags + 1] = 'x';
  EXPECT_EQ(GetValIN(2), '?');
  ASSERT_EQ(ui.Texts().size(), 2u);
  EXPECT_EQ(ui.Texts()[1], Cz("GetValIN - nepřípustná hodnota IN - vyk.0312: CRecNo=0, DbFldOrdNum=2, JmPole=B, IN=78, "));
}

// A number out of range gives a box and a neutral result, not a halt. The text lists each
// condition in turn, with the offending number between its limits, so item 3 of 2 and field 0 of 2
// can be told apart.
TEST_F(RecordTest, PreconditionBoxes) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}});
  EXPECT_FALSE(IsIN1(TTaskItemNo(3)));
  EXPECT_EQ(GetValIN(0), '?');
  ASSERT_EQ(ui.Texts().size(), 2u);
  EXPECT_EQ(ui.Texts()[0], Cz("IsIN1 - nesplněny vstupní podmínky provedení v úloze vyk.0312: ok !<> 0, ok !<> 0, ok !<> 0, 0 < 3 < 2"));
  EXPECT_EQ(ui.Texts()[1], Cz("GetValIN - nesplněny vstupní podmínky provedení v úloze vyk.0312: ok !<> 0, ok !<> 0, ok !<> 0, 1 <= 0 <= 2"));
  // With an empty buffer the first condition prints nil instead of ok, and SetIN1 returns 0
  // without writing.
  task->RecordBuffer.clear();
  EXPECT_EQ(SetIN1(TTaskItemNo(1)).value, 0);
  EXPECT_NE(ui.Texts()[2].find("nil !<> 0, ok"), std::string::npos);
}

// Names are matched without regard to case. An unknown name goes to DataErrorText together with
// the task name, and the result is '?'.
TEST_F(RecordTest, UnknownNameGivesText) {
  Layout({{"A", 'C', 3}});
  EXPECT_EQ(GetValINByName("a"), '1');
  EXPECT_EQ(GetValINByName("NIC"), '?');
  EXPECT_EQ(DataErrorText, Cz("Pole se zadaným jménem není v úloze (NIC/vyk)"));
}

using RecordDeathTest = RecordTest;

// Asking about an item without a DB field just gives false, but setting its flag halts the
// program.
TEST_F(RecordDeathTest, SetOnItemWithoutFieldHalts) {
  Layout({{"A", 'C', 3}}, "tk3", {1, 0});
  EXPECT_EXIT(SetIN1(TTaskItemNo(2)), ::testing::ExitedWithCode(kInternalHaltExitCode), "");
}

TEST_F(RecordDeathTest, FlagAtTheRecordLengthHalts) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}, {"C", 'I', 0}, {"D", 'I', 0}, {"E", 'I', 0}});
  // A record one byte short of its flags: the last flag would lie at index
  // RecordLength, one past the buffer.
  task->RecordLength = flags + 4;
  task->RecordBuffer.resize(task->RecordLength);
  EXPECT_EQ(GetValIN(4), '1');
  EXPECT_EXIT(GetValIN(5), ::testing::ExitedWithCode(kInternalHaltExitCode), "");
}

// The flags start where the last table field ends: B at 4 plus 4 bytes gives 8. Clearing A from 6
// to 13 would overwrite them, so VynulujDbPole halts instead.
TEST_F(RecordDeathTest, ValueReachingIntoFlagsHalts) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}});
  task->FieldTable->Fields[0].Length = 7;  // would overlap B
  task->FieldTable->Fields[1].Offset = 4;
  task->FieldTable->Fields[0].Offset = 6;  // ends at 13 > E = 8
  EXPECT_EXIT(VynulujDbPole(1), ::testing::ExitedWithCode(kInternalHaltExitCode), "");
}

// A text that cannot be read as its type counts as empty, as do zero and blanks: day 32, "abc" for
// a number, or "12.0" for the whole-number type I. Type P rounds first, so "0.4" is empty and
// "0.6" is not.
TEST(RecordImport, EmptyTexts) {
  struct Case {
    const char* text;
    char type;
    bool empty;
  } cases[] = {
      {" 0 ", 'I', true},       {" 12 ", 'I', false},    {"01.01.2009", 'D', false},
      {"32.01.2009", 'D', true}, {"01012009", 'D', false}, {"abc", 'O', true},
      {"x", 'C', false},        {"   ", 'C', true},      {"0.0", 'S', true},
      {"-1.5e2", 'X', false},   {"", 'B', true},         {"12.0", 'I', true},
      {"0.4", 'P', true},       {"0.6", 'P', false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsEmptyFieldText(c.text, c.type), c.empty) << c.text << " " << c.type;
}

TEST_F(RecordTest, ImportChecks) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}, {"C", 'D', 0}});
  std::string msg;
  bool nz = true;
  SetValIN(1, '2');
  // The value is trimmed before it is quoted in the message. With false as the second argument the
  // same IN2 field is accepted, but a field number outside the table is refused either way.
  EXPECT_FALSE(CheckImportValue(1, true, "  ab  ", 255, msg));
  EXPECT_EQ(msg, Cz("vyk: (pole A) 1. pole je IN2. Nelze importovat neprázdnou hodnotu=ab"));
  EXPECT_TRUE(CheckImportValue(1, false, "ab", 255, msg));
  EXPECT_FALSE(CheckImportValue(9, false, "ab", 255, msg));

  // A field that is IN2 in the task takes neither '0' nor '1' from an import. The second case also
  // resets nz, which was true, because the refusal is not caused by a nonzero value.
  EXPECT_FALSE(CheckImportIN(1, '0', nz, 255, msg));
  EXPECT_EQ(msg, Cz("vyk: (pole A) Nelze importovat vyplněné pole do pole, které je v úloze IN2 - pole č.1"));
  EXPECT_FALSE(CheckImportIN(1, '1', nz, 255, msg));
  EXPECT_FALSE(nz);
  EXPECT_EQ(msg, Cz("vyk: (pole A) Nelze importovat IN1 do pole, které je v úloze IN2 - pole č.1"));
  SetI(2, 42);
  // RecNo counts from 0 and the message from 1, so 6 is shown as rec.7. Here nz becomes true,
  // since the 42 in the field is what prevents IN2.
  task->Complex->RecNo = 6;
  EXPECT_FALSE(CheckImportIN(2, '2', nz, 255, msg));
  EXPECT_TRUE(nz);
  EXPECT_EQ(msg, Cz("vyk, rec.7: Nelze importovat příznak IN2 k nenulovému poli č.2=42"));
  // The fourth argument limits the message length; the text is cut to 10 characters.
  EXPECT_FALSE(CheckImportIN(2, '2', nz, 10, msg));
  EXPECT_EQ(msg.size(), 10u);
  EXPECT_TRUE(CheckImportIN(3, '1', nz, 255, msg));
  EXPECT_TRUE(CheckImportIN(3, '9', nz, 255, msg));
  // An unknown flag is refused with an empty message, so a caller cannot rely on the text to
  // notice the refusal.
  EXPECT_FALSE(CheckImportIN(3, '5', nz, 255, msg));
  EXPECT_TRUE(msg.empty());
}

// A logical field holds a value only with a character that is no blank:
// a cleared field (byte 0, as clearing and a new blank record leave it)
// takes IN1 and IN2 as a blank one does.
TEST_F(RecordTest, ImportedFlagsOnALogicalField) {
  Layout({{"L", 'B', 1}});
  struct Case {
    uint8_t value;
    bool allowed;
  } cases[] = {{' ', true}, {0, true}, {'x', false}, {'A', false}};
  for (const Case& c : cases) {
    for (char in : {'1', '2'}) {
      // Resets the flag each time; a '2' left in the field would be refused for that reason before
      // its value mattered.
      SetValIN(1, '0');
      task->RecordBuffer[size_t(task->FieldTable->Fields[0].Offset)] = c.value;
      task->Complex->RecNo = 0;
      std::string msg;
      bool nz = !c.allowed;
      EXPECT_EQ(CheckImportIN(1, in, nz, 255, msg), c.allowed) << int(c.value) << in;
      EXPECT_EQ(nz, !c.allowed) << int(c.value) << in;
      if (!c.allowed)
        EXPECT_EQ(msg, Cz("vyk, rec.1: Nelze importovat příznak IN") + in + Cz(" k nenulovému poli č.1=x"));
    }
  }
  // Cleared as the record layer clears it, the field takes the flags.
  task->RecordBuffer[size_t(task->FieldTable->Fields[0].Offset)] = 'x';
  VynulujDbPole(1);
  std::string msg;
  bool nz = true;
  EXPECT_TRUE(CheckImportIN(1, '2', nz, 255, msg)) << msg;
  EXPECT_FALSE(nz);
}

// A tk2 record refuses the flag itself, while a value passes even with the IN2 check asked for,
// because no field can be IN2 there.
TEST_F(RecordTest, Tk2RefusesImportedFlags) {
  Layout({{"A", 'C', 3}}, "tk2");
  std::string msg;
  bool nz;
  EXPECT_FALSE(CheckImportIN(1, '1', nz, 255, msg));
  EXPECT_EQ(msg, "Do TK2 nelze zapsat IN1 nebo IN2.");
  EXPECT_TRUE(CheckImportValue(1, true, "x", 255, msg));
}

// The date is accepted with or without dots, and -1 reports a text that is no real day, such as 31
// February.
TEST(RecordDates, BothFormsGiveTheSameDay) {
  const int32_t a = DmyTextToDate("05.01.1999");
  EXPECT_GT(a, 0);
  EXPECT_EQ(DmyTextToDate("05011999"), a);
  EXPECT_EQ(DateToDmyText(a), "05.01.1999");
  EXPECT_EQ(DmyTextToDate("31.02.2009"), -1);
  EXPECT_EQ(DmyTextToDate("05.01.1999" + std::string(71, 'x')), -1);  // 81: read on 80
  EXPECT_EQ(DmyTextToDate(std::string("05011999")), a);
}

// Sheets: CASE field A (C 2), fields B..E; sheet 1 has an IN2 mask for C,
// sheet 2 nothing, sheet 3 Z items copying into D and E.
class SheetTest : public RecordTest {
 protected:
  // The values lie at A 4, B 6, C 10, D 14 and E 18, with the flags from 21. Layout must come
  // first, since the sheets refer to its fields by number.
  void SetUp() override {
    RecordTest::SetUp();
    Layout({{"A", 'C', 2}, {"B", 'I', 0}, {"C", 'C', 4}, {"D", 'I', 0}, {"E", 'C', 3}});
    task->HasCase = 1;
    TTaskSheets& s = SheetsOf(*task);
    s.CaseFieldNo = 1;
    s.CaseFieldName = "A";
    AddVectItem(&s.CaseValues, 'C', "S1");
    AddVectItem(&s.CaseValues, 'C', "S2");
    AddVectItem(&s.CaseValues, 'C', "S3");
    s.Sheets.resize(3);
    s.Sheets[0].MaskFlags[0] = 1;
    // Bit m - 1 stands for field m, so 0x04 is bit 2 and means field 3.
    s.Sheets[0].In2Mask = {0x04};  // field 3
    TTaskVlozka& z = s.Sheets[2];
    z.BaseTables.push_back({0, 0, 0, 0, 9, 0, 0, 0, 'x', 'y', 'z'});
    z.ZItems.resize(2 * kZItemSize);
    // Copies 4 bytes from table offset 4, the number 9, into field 4; the next item copies 3
    // characters from offset 8, "xyz", into field 5. The table has 11 bytes, so the second item
    // ends exactly at its end.
    EncodeZItem({'I', 0, 4, 0, 1, 4}, z.ZItems.data());
    EncodeZItem({'C', 3, 5, 0, 1, 8}, z.ZItems.data() + kZItemSize);
    z.ZCount = 2;
    z.MaskFlags[2] = 1;
  }
  // The CASE item's description record gives offset, type and length.
  void DescribeCaseItem() {
    // Item 2 is Items[1], and its record in block 0 repeats the place of field A: offset 4, type
    // C, length 2. SelectVlozkaFromRecord needs this description to find the CASE value.
    TTaskDescription& d = task->Descr;
    d.Items.assign(2, TDescrItem{});
    d.Items[1] = {'D', 0, 1, 0};
    d.Blocks.assign(1, std::vector<uint8_t>(200, 0));
    d.Blocks[0][itemoff::kValueOffset] = 4;
    d.Blocks[0][itemoff::kType] = 'C';
    d.Blocks[0][itemoff::kLength] = 2;
    SheetsOf(*task).CaseItemNo = 2;
  }
  // Stores the value first and then reports the input, as AfterFieldInput expects the record to
  // hold it already. The result is false when the value chooses no sheet.
  bool Enter(const std::string& v) {
    SetC(1, v);
    int m = 1;
    return AfterFieldInput(task, 0, task->RecordBuffer.data() + 4, m, v, 4, 2);
  }
};

TEST_F(SheetTest, MaskOfTheChosenSheetAppliesAgainOnReselection) {
  SetC(3, "abcd");
  SetValIN(3, '0');
  ASSERT_TRUE(Enter("S1"));
  EXPECT_EQ(task->CurSheet, 1);
  EXPECT_EQ(Flag(3), '2');
  EXPECT_EQ(GetC(3), "    ");
  EXPECT_EQ(task->ChecksNeeded, 1);
  // Undoes the mask by hand: entering S1 again must set '2' once more although the sheet does not
  // change. PrevSheet then equals CurSheet.
  SetValIN(3, '1');
  ASSERT_TRUE(Enter("S1"));
  EXPECT_EQ(Flag(3), '2');
  EXPECT_EQ(task->PrevSheet, 1);
}

// On leaving sheet 1, the field it had masked goes from '2' back to '1', so it can be filled in
// again.
TEST_F(SheetTest, LeavingAMaskedSheetGivesFieldsBack) {
  ASSERT_TRUE(Enter("S1"));
  ASSERT_EQ(Flag(3), '2');
  ASSERT_TRUE(Enter("S2"));
  EXPECT_EQ(task->CurSheet, 2);
  EXPECT_EQ(task->PrevSheet, 1);
  EXPECT_EQ(Flag(3), '1');
}

// A copied field gets flag '0'. Unlike a mask, the copy is not undone on a change of sheet: value
// and flag both stay.
TEST_F(SheetTest, ZItemsAreCopiedAndStayWhenLeaving) {
  ASSERT_TRUE(Enter("S3"));
  EXPECT_EQ(GetI(4), 9);
  EXPECT_EQ(GetC(5), "xyz");
  EXPECT_EQ(Flag(4), '0');
  EXPECT_EQ(Flag(5), '0');
  ASSERT_TRUE(Enter("S2"));
  EXPECT_EQ(GetI(4), 9);
  EXPECT_EQ(Flag(5), '0');
}

// Blanks are a valid input that means no sheet, without error or further checks. S9 also leaves
// sheet 0 but returns false.
TEST_F(SheetTest, BlankAndUnknownValues) {
  ASSERT_TRUE(Enter("  "));
  EXPECT_EQ(task->CurSheet, 0);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_EQ(task->ChecksNeeded, 0);
  EXPECT_FALSE(Enter("S9"));
  EXPECT_EQ(task->CurSheet, 0);
  EXPECT_EQ(ErrorText, Cz("Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (A)"));
  ErrorText.clear();
  // The record still holds S9 from the refused input. Called directly, the selection reports the
  // same text through DataErrorText, whereas field input uses ErrorText.
  SelectVlozkaByField(task, 1, &task->FieldTable->Fields[0]);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_EQ(DataErrorText, Cz("Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (A)"));
}

// The CASE values are compared whole: "10" is its own sheet's value, not
// the sheet of "1" that it begins with, and "1X" is no value of the list.
TEST_F(SheetTest, AValueThatBeginsWithAnotherChoosesItsOwnSheet) {
  TTaskSheets& s = SheetsOf(*task);
  ClearVectList(&s.CaseValues);
  for (const char* v : {"1", "10", "S3"}) AddVectItem(&s.CaseValues, 'C', v);
  SetC(3, "abcd");
  SetValIN(3, '0');
  ASSERT_TRUE(Enter("10"));
  EXPECT_EQ(task->CurSheet, 2);
  // Sheet 2 has no mask, so the text in C survives; had "10" been taken for "1", sheet 1 would
  // have cleared it.
  EXPECT_EQ(GetC(3), "abcd");
  EXPECT_FALSE(Enter("1X"));
  EXPECT_EQ(ErrorText, Cz("Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (A)"));
  ErrorText.clear();
  ASSERT_TRUE(Enter("1"));
  EXPECT_EQ(task->CurSheet, 1);
}

// Field 4 is already IN2 when the Z items come to fill it. The copy stops at that item, so field 5
// stays blank as well, yet the input itself is accepted.
TEST_F(SheetTest, FieldInBothXAndZStopsTheCopy) {
  SetValIN(4, '2');
  ASSERT_TRUE(Enter("S3"));
  EXPECT_EQ(ErrorText, Cz("(Uloha/Pole) je v SSD soucasne v prikazech X a Z (vyk/D)"));
  EXPECT_EQ(GetC(5), "   ");
}

TEST_F(SheetTest, ZItemOutsideItsTableIsADamagedModule) {
  // Moves the second item to offset 10, where 3 characters would end at 13 in a table of 11 bytes.
  // Nothing is written to field 5.
  EncodeZItem({'C', 3, 5, 0, 1, 10}, SheetsOf(*task).Sheets[2].ZItems.data() + kZItemSize);
  Enter("S3");
  EXPECT_NE(DataErrorText.find(Cz("Poškozený modul úlohy vyk")), std::string::npos);
  EXPECT_EQ(GetC(5), "   ");
}

// Choosing a sheet for a record just read must not alter it: field 3 keeps its '1' and State stays
// 0, although sheet 1 has a mask.
TEST_F(SheetTest, ReadRecordChoosesWithoutMasks) {
  DescribeCaseItem();
  SetC(1, "S1");
  SelectVlozkaFromRecord(task);
  EXPECT_EQ(task->CurSheet, 1);
  EXPECT_EQ(Flag(3), '1');  // no mask step after a read
  EXPECT_EQ(State(), 0);
}

// A record read whose CASE value is blank or chooses no sheet is shown
// without a sheet (only its CASE field takes input), not in the sheet of the
// record read before it.
TEST_F(SheetTest, ARecordReadWithoutAValidCaseValueHasNoSheet) {
  DescribeCaseItem();
  for (const char* value : {"  ", "ZZ"}) {
    // Selects sheet 2 first in each round, so a sheet left over from the previous record would
    // show up below.
    SetC(1, "S2");
    SelectVlozkaFromRecord(task);
    ASSERT_EQ(task->CurSheet, 2);
    ErrorText.clear();
    SetC(1, value);
    SelectVlozkaFromRecord(task);
    EXPECT_EQ(task->CurSheet, 0) << "'" << value << "'";
    EXPECT_EQ(task->PrevSheet, 2) << "'" << value << "'";
    EXPECT_EQ(State(), 0);
  }
  // The unknown value is still named.
  EXPECT_EQ(ErrorText, Cz("Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (A)"));
}

// A form map comes from the sheet only if OwnFormMap is set, otherwise from the task; the IN2 mask
// is taken from the sheet in both cases. With HasCase at 0 the task's own data is used, whatever
// CurSheet says.
TEST_F(SheetTest, AccessorsFollowTheSheetRules) {
  task->FormFieldNames = {1, 2};
  task->In2Mask.clear();
  EXPECT_EQ(GetPlaceNames(task), nullptr);  // HasCase and no sheet
  EXPECT_EQ(GetIN2Mask(task), nullptr);
  task->CurSheet = 1;
  EXPECT_EQ(GetPlaceNames(task), &task->FormFieldNames);  // sheet without own form map
  EXPECT_EQ(GetIN2Mask(task), &SheetsOf(*task).Sheets[0].In2Mask);
  EXPECT_EQ(GetSheetIN2Flag(task), 1);
  SheetsOf(*task).Sheets[0].OwnFormMap = 1;
  SetFieldPlaceCount(task, 5);
  EXPECT_EQ(SheetsOf(*task).Sheets[0].FormPlaceCount, 5);
  // The sheet now uses its own map, which is still empty, and an empty map is returned as null
  // rather than replaced by the task's.
  EXPECT_EQ(GetPlaceNames(task), nullptr);
  task->CurSheet = 3;
  EXPECT_EQ(GetZItemCount(task), 2);
  task->HasCase = 0;
  task->ZCount = 0;
  EXPECT_EQ(GetZItemCount(task), 0);
  EXPECT_EQ(GetPlaceNames(task), &task->FormFieldNames);
  FreeSheetParts(task, 9);
  EXPECT_EQ(task->HasCase, 0);
  EXPECT_TRUE(SheetsOf(*task).Sheets.empty());
}

// While the editor asks for it, a record without a sheet reads the base
// record's map (none when a sheet out of range is current); setters still
// write nothing, and the masks keep their rule.
TEST_F(SheetTest, ARecordWithoutASheetReadsTheBaseMapWhileTheEditorAsks) {
  task->FormFieldNames = {1, 2};
  task->FormPlaceCount = 1;
  // The switch takes no task and stays on until it is called with false, so the test turns it off
  // itself.
  ReadBaseFormMapWithoutSheet(true);
  EXPECT_EQ(GetPlaceNames(task), &task->FormFieldNames);
  EXPECT_EQ(GetFieldPlaceCount(task), 1);
  EXPECT_EQ(GetIN2Mask(task), nullptr);
  SetFieldPlaceCount(task, 5);
  EXPECT_EQ(task->FormPlaceCount, 1);
  // One more than the three sheets: the base map stands in only for sheet 0, not for a number out
  // of range.
  task->CurSheet = 4;
  EXPECT_EQ(GetPlaceNames(task), nullptr);
  task->CurSheet = 0;
  ReadBaseFormMapWithoutSheet(false);
  EXPECT_EQ(GetPlaceNames(task), nullptr);
  EXPECT_EQ(GetFieldPlaceCount(task), 0);
}

// CurSheet is set to 2 beforehand to show that it is reset to 0. Mask 0x02 makes field 2 IN2, and
// the Z item copies the 5 at table offset 4 into field 4. State stays 0, so preparing a blank
// record does not count as a change.
TEST_F(SheetTest, BlankRecordTakesMaskAndZOfTheBaseRecordOnly) {
  task->HasCase = 0;
  task->In2Mask = {0x02};
  task->ZItems.resize(kZItemSize);
  EncodeZItem({'I', 0, 4, 0, 1, 4}, task->ZItems.data());
  task->ZCount = 1;
  SheetsOf(*task).BaseTables.push_back({0, 0, 0, 0, 5, 0, 0, 0});
  task->CurSheet = 2;
  PrepareBlankTaskRecord(task);
  EXPECT_EQ(task->CurSheet, 0);
  EXPECT_EQ(Flag(2), '2');
  EXPECT_EQ(Flag(4), '0');
  EXPECT_EQ(GetI(4), 5);
  EXPECT_EQ(State(), 0);
}

// The sizes are multiples of the capacity, 3 * 31 = 93 and 3 * 28 = 84. They go to the current
// sheet because it has its own map, and the task's table stays empty.
TEST_F(SheetTest, FieldTablesAreAllocatedForTheCapacity) {
  task->CurSheet = 2;
  SheetsOf(*task).Sheets[1].OwnFormMap = 1;
  SheetsOf(*task).Sheets[1].FormPlaceCapacity = 3;
  AllocFieldTables(task);
  EXPECT_EQ(SheetsOf(*task).Sheets[1].FormFieldNames.size(), 93u);
  EXPECT_EQ(SheetsOf(*task).Sheets[1].FormPlaces.size(), 84u);
  EXPECT_TRUE(task->FormFieldNames.empty());
}

}  // namespace
}  // namespace qvo
