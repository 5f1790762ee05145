/*
 * Checks how ApplyNewRecordDefaults fills a new record from default texts. Make builds an active
 * task whose complex works directly on the task's record buffer, Mask ties a description item to a
 * text number, and a hook answers that number from the texts map. The tests then read back the
 * fields, their IN flags, the relation buffer and the chosen sheet. Mask patches the built
 * description, so it has to follow Make.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "common/failure.h"
#include "platform/realcodec.h"
#include "platform/scripted_ui.h"
#include "tasks/itemvalues.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"
#include "tasks/structure.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

class Defaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    // The hook captures this fixture, so TearDown must clear it before the fixture is gone. A
    // number not in texts yields an empty string.
    TaskTextItemHook = [this](const TTaskRec&, uint16_t n) { return texts[n]; };
  }
  void TearDown() override {
    TaskTextItemHook = nullptr;
    ResetTaskState();
  }
  TTaskRec& Make(const TaskBuilder& b) {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "vyk";
    t->Period = "0312";
    t->DataKind = kDataTk3;
    t->DataPath = dir.path() + "vyk";
    b.Build(t->Descr);
    t->Descr.PrepareBindings();
    MakeZeroFieldTable(*t);
    LoadDescription(*t, true);
    t->RecordBuffer.assign(t->RecordLength, 0);
    // Filled with 7 so that the zeroing done by the defaults can be seen.
    t->RelBuffer.assign(8, 7);
    BindItemAddresses(*t);
    t->State = kTaskActive;
    t->Complex = std::make_unique<TDataComplex>();
    t->Complex->Fields = t->FieldTable.get();
    // A raw pointer into the vector: RecordBuffer must keep its size from here on, or the complex
    // would write to freed memory.
    t->Complex->Buffer = t->RecordBuffer.data();
    t->Complex->BufferLength = t->RecordLength;
    // A blank new record.
    TRecordBuffer rb = TRecordBuffer::Of(*t);
    for (const auto& f : t->FieldTable->Fields)
      if (f.Type == 'C') std::memset(rb.Data() + f.Offset, ' ', f.Length);
    for (int m = 1; m <= rb.FieldCount(); ++m) rb.Data()[rb.FlagIndex(m)] = '1';
    t->Complex->State = 4;
    SetCurrentTask(t);
    return *t;
  }
  // Blocks are numbered from 1, and the text number is stored low byte first.
  void Mask(TTaskRec& t, uint16_t item, uint16_t text) {
    const TDescrItem& it = t.Descr.Item(item);
    uint8_t* p = t.Descr.Blocks[it.Block - 1].data() + it.Offset + itemoff::kMaskText;
    p[0] = uint8_t(text);
    p[1] = uint8_t(text >> 8);
  }
  std::string C(TTaskRec& t, int m) {
    const TFieldDescr& f = t.FieldTable->Fields[m - 1];
    return std::string(reinterpret_cast<char*>(t.RecordBuffer.data() + f.Offset), f.Length);
  }
  int32_t I(TTaskRec& t, int m) {
    int32_t v;
    std::memcpy(&v, t.RecordBuffer.data() + t.FieldTable->Fields[m - 1].Offset, 4);
    return v;
  }
  std::map<uint16_t, std::string> texts;
  ui::ScriptedUi ui;
  testkit::TempDir dir;
};

TEST_F(Defaults, FillABlankRecordThatStaysBlank) {
  TaskBuilder b;
  b.Field("b1", 'B');                     // 2, field 1
  b.Field("obd", 'C', 6);                 // 3, field 2
  b.Field("p", 'P');                      // 4, field 3
  b.Field("i", 'I');                      // 5, field 4
  b.Field("x", 'C', 4);                   // 6, field 5
  b.Field("d", 'D', 0, 0, 'D', "", 1);    // 7, field 6: last default
  b.Field("late", 'I');                   // 8, field 7
  TTaskRec& t = Make(b);
  // Text n belongs to item n + 1. Period 0312 less one month gives 200311, "!2.5" stores 2, "12.0"
  // leaves the integer at 0, and 31.02.2009, which is no real date, gives -1.
  texts = {{1, "X"}, {2, "@D[-1]"}, {3, "!2.5"}, {4, "12.0"}, {5, "@X"}, {6, "31.02.2009"}, {7, "5"}};
  for (uint16_t i = 2; i <= 8; ++i) Mask(t, i, uint16_t(i - 1));
  ApplyNewRecordDefaults(&t);
  ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_EQ(C(t, 1).substr(0, 1), "x");
  EXPECT_EQ(C(t, 2), "200311");
  EXPECT_EQ(platform::CompToInt64(t.RecordBuffer.data() + t.FieldTable->Fields[2].Offset), 2);
  EXPECT_EQ(I(t, 4), 0);
  EXPECT_EQ(C(t, 5), "    ");
  EXPECT_EQ(I(t, 6), -1);
  // Text 7 is "5", yet it is not applied, because field 6 carries the last-default mark.
  EXPECT_EQ(I(t, 7), 0);
  EXPECT_EQ(GetValIN(5), '0');  // "@X" wrote nothing, the flag is still set
  EXPECT_EQ(GetValIN(6), '0');
  EXPECT_EQ(GetValIN(7), '1');  // after the last default
  // Filling in defaults does not count as a change to the record.
  EXPECT_EQ(t.Complex->State, 4);
  EXPECT_EQ(t.RelBuffer, std::vector<uint8_t>(8, 0));
}

TEST_F(Defaults, NoDefaultsLeaveTheRecord) {
  TaskBuilder b;
  b.Field("a", 'C', 3);
  TTaskRec& t = Make(b);
  const auto before = t.RecordBuffer;
  ApplyNewRecordDefaults(&t);
  EXPECT_EQ(t.RecordBuffer, before);
  EXPECT_EQ(t.Complex->State, 4);
  // The relation buffer is cleared even when there is no default to apply.
  EXPECT_EQ(t.RelBuffer, std::vector<uint8_t>(8, 0));
}

TEST_F(Defaults, DefaultOfTheCaseFieldChoosesTheSheet) {
  TaskBuilder b;
  b.Field("typ", 'C', 2);   // field 1
  b.Field("v", 'I');        // field 2
  TTaskRec& t = Make(b);
  texts = {{1, "S2"}};
  Mask(t, 2, 1);
  t.HasCase = 1;
  TTaskSheets& s = SheetsOf(t);
  s.CaseFieldNo = 1;
  s.CaseFieldName = "TYP";
  AddVectItem(&s.CaseValues, 'C', "S1");
  AddVectItem(&s.CaseValues, 'C', "S2");
  s.Sheets.resize(2);
  // Bit n - 1 stands for field n, so 0x02 marks field 2, which gets flag '2' once sheet 2 is
  // chosen.
  s.Sheets[1].In2Mask = {0x02};
  ApplyNewRecordDefaults(&t);
  EXPECT_EQ(t.CurSheet, 2);
  EXPECT_EQ(GetValIN(2), '2');
  EXPECT_EQ(t.Complex->State, 4);
  // S9 is not among the CASE values, so this second run ends in an error text.
  texts = {{1, "S9"}};
  ApplyNewRecordDefaults(&t);
  EXPECT_EQ(ErrorText.substr(0, 20), "Pole pro CASE-volbu ");
}

}  // namespace
}  // namespace qvo
