/*
 * Checks how a task's items turn into addresses, element numbers, composite sort keys and form
 * cells. A TaskBuilder lists the items, and Make turns them into a loaded, attached and current
 * task whose buffers the tests then fill by hand. The builder's first item has number 2, which is
 * what the trailing numbers beside the builder calls show. Field values start at byte 4 of the
 * record buffer, so the expected offsets count from there. Task and failure state is global, so
 * the fixture resets it before its tests and clears the tasks again afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/chars.h"
#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/itemvalues.h"
#include "tasks/record.h"
#include "tasks/structure.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;
using testkit::VPartSpec;

class ItemValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
  }
  void TearDown() override {
    ResetTaskState();
  }
  // An attached task (state 8) made from the builder.
  TTaskRec& Make(const TaskBuilder& b) {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "vyk";
    t->DataKind = kDataTk3;
    t->DataPath = dir.path() + "vyk";
    b.Build(t->Descr);
    t->Descr.PrepareBindings();
    MakeZeroFieldTable(*t);
    LoadDescription(*t, true);
    // Expectations are used here because the ASSERT macros need a function returning void; a
    // failed load is reported and the test runs on.
    EXPECT_TRUE(DataErrorText.empty()) << DataErrorText;
    // Both buffers get their final size before the binding, which stores addresses into them;
    // resizing one later could leave those addresses dangling.
    t->RecordBuffer.assign(t->RecordLength, 0);
    // At least one byte, so the relation buffer has storage even when the builder holds no
    // relation item.
    t->RelBuffer.assign(std::max(b.RelBufferLength(), 1), 0);
    EXPECT_TRUE(BindItemAddresses(*t)) << DataErrorText;
    t->State = kTaskActive;
    SetCurrentTask(t);
    return *t;
  }
  // Changes a byte of the item's description, not of its data. Block numbers count from 1, and off
  // is relative to the item's own description record.
  void PutByte(TTaskRec& t, uint16_t item, int off, uint8_t v) {
    const TDescrItem& it = t.Descr.Item(item);
    t.Descr.Blocks[it.Block - 1][it.Offset + off] = v;
  }
  // Copies just the bytes given, without padding or a length check: a shorter text leaves the rest
  // of the field as it was, and a longer one would run past it.
  void PutC(TTaskRec& t, uint16_t item, const std::string& v) {
    std::memcpy(t.Descr.Binding(item).Value, v.data(), v.size());
  }
  ui::ScriptedUi ui;
  testkit::TempDir dir;
};

// A cycle's stride covers the cycles nested in it. Cycle 5 takes 4 record bytes for its integer
// and 10 relation bytes; cycle 3 takes 5 + 3 * 4 = 17 record bytes and 3 * 10 = 30 relation bytes.
TEST(TaskBuilderStrides, CountersCarryTheBytesOfOneRepetition) {
  TaskBuilder b;
  b.Field("ico", 'C', 8);                                   // 2
  b.Cycle("A", 2);                                          // 3
  b.Field("nazev", 'C', 5);                                 // 4
  b.Cycle("01", 3);                                         // 5
  b.Field("radek", 'I');                                    // 6
  b.Relation('E', "", "B.NAZEV", "ciselnik", 'C', 10, 0);   // 7
  b.End();                                                  // 8
  b.End();                                                  // 9
  TTaskDescription d;
  b.Build(d);
  EXPECT_EQ(d.RecLong(5, itemoff::kCRecStride), 4);
  EXPECT_EQ(d.RecLong(5, itemoff::kCRelStride), 10);
  EXPECT_EQ(d.RecLong(3, itemoff::kCRecStride), 5 + 3 * 4);
  EXPECT_EQ(d.RecLong(3, itemoff::kCRelStride), 3 * 10);
}

TEST_F(ItemValues, ThirdRepetitionOfACycle) {
  TaskBuilder b;
  b.Field("ico", 'C', 8);   // 2
  b.Cycle("01", 3);         // 3
  b.Field("radek", 'I');    // 4
  b.Field("pocet", 'I');    // 5
  b.End();
  TTaskRec& t = Make(b);
  // The current repetition is kept in the cycle's binding, counted from 1, and the address lookup
  // reads it from there.
  t.Descr.Binding(3).Repetition = 3;
  uint16_t el, len;
  uint8_t dec;
  char type;
  int32_t off;
  uint8_t* a;
  GetItemAddress(&t, TItemBufferKind::Record, 5, el, dec, len, type, off, a);
  // The first pocet lies at 4 + 8 + 4 = 16, after ico and radek; a repetition is 8 bytes, so the
  // third one is at 32.
  EXPECT_EQ(off, 16 + 2 * 8);
  EXPECT_EQ(a, t.RecordBuffer.data() + 32);
  // Elements count each repetition's fields separately: ico is 1, the first radek 2 and the first
  // pocet 3. Two repetitions of two fields further on gives 7.
  EXPECT_EQ(el, 3 + 2 * 2);
  EXPECT_EQ(type, 'I');
  // Not attached: types and element numbers, no address.
  t.State = kTaskLoaded;
  GetItemAddress(&t, TItemBufferKind::Record, 5, el, dec, len, type, off, a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(el, 7);
  // In the failed state even the element number is withheld and comes back as 0.
  t.State = kTaskFailed;
  GetItemAddress(&t, TItemBufferKind::Record, 5, el, dec, len, type, off, a);
  EXPECT_EQ(el, 0);
}

TEST_F(ItemValues, CompositeValuesAndTheirLimit) {
  TaskBuilder b;
  b.Field("a", 'C', 30);  // 2
  b.Field("b", 'C', 30);  // 3
  b.Field("c", 'C', 5);   // 4
  b.Composite("v2", {{2, ""}, {3, ""}});            // 5
  b.Composite("v3", {{2, ""}, {3, ""}, {4, ""}});   // 6
  b.Composite("vl", {{0, "LIT"}, {4, ""}});         // 7
  TTaskRec& t = Make(b);
  PutC(t, 2, std::string(30, 'A'));
  PutC(t, 3, std::string(30, 'B'));
  PutC(t, 4, "     ");
  bool empty = true;
  // Two parts of 30 bytes make 60, within the limit of 64.
  ASSERT_TRUE(ComposeVValue(&t, 5, empty));
  EXPECT_FALSE(empty);
  EXPECT_EQ(VValueOf(t, 5).Length, 60);
  EXPECT_EQ(VValueOf(t, 5).Value[0], uint8_t(MakeSortKey("A", true)[0]));
  // The third part would bring the length to 65, so composing fails, raises TaskAbort and shows
  // one message.
  EXPECT_FALSE(ComposeVValue(&t, 6, empty));
  EXPECT_EQ(TaskAbort, 1);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], Cz("Překročena max. délka obsahu \"V\" pole (64)."));
  TaskAbort = 0;
  // Literal parts do not make a value non-empty.
  ASSERT_TRUE(ComposeVValue(&t, 7, empty));
  EXPECT_TRUE(empty);
  // The literal still counts towards the length: 3 bytes of it and the 5 blanks of item 4.
  EXPECT_EQ(VValueOf(t, 7).Length, 8);
}

TEST_F(ItemValues, DescendingPartIsComplemented) {
  TaskBuilder b;
  b.Field("a", 'C', 2);                 // 2
  b.Field("n", 'I');                    // 3
  b.Composite("v", {{2, ""}, {3, ""}}); // 4
  TTaskRec& t = Make(b);
  // Only the first part is marked descending, so the integer after it must keep its ascending
  // form.
  PutByte(t, 4, itemoff::VPart(1) + itemoff::kVPartDescending, 1);
  PutC(t, 2, "ab");
  bool empty;
  ASSERT_TRUE(ComposeVValue(&t, 4, empty));
  const std::string key = MakeSortKey("ab", true);
  const TVValue& v = VValueOf(t, 4);
  ASSERT_EQ(v.Length, 6);
  EXPECT_EQ(v.Value[0], uint8_t(~uint8_t(key[0])));
  EXPECT_EQ(v.Value[1], uint8_t(~uint8_t(key[1])));
  EXPECT_EQ(v.Value[2], 0x80);  // zero as an ascending int32 key
}

// A text part cut from a field: from its start for its length, or to the
// field's end without one; a length beyond the end is cut there and a start
// past the end adds nothing. The value is empty only when the cut is blank.
TEST_F(ItemValues, TextPartsRunFromTheirStartToTheirLengthOrTheFieldsEnd) {
  const struct {
    const char* field;
    int start, len;
    std::string part;
    bool empty;
  } cases[] = {
      {"ABCDE", 0, 0, "ABCDE", false}, {"ABCDE", 1, 5, "ABCDE", false}, {"ABCDE", 2, 3, "BCD", false},
      {"ABCDE", 3, 0, "CDE", false},   {"ABCDE", 5, 0, "E", false},     {"ABCDE", 4, 9, "DE", false},
      {"ABCDE", 6, 0, "", true},       {"ABCDE", 7, 2, "", true},       {"AB   ", 3, 0, "   ", true},
      {"   DE", 3, 9, " DE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " from " << c.start << " for " << c.len);
    // Each case appends a task of its own, so the one from the case before is dropped first.
    ResetTaskState();
    TaskBuilder b;
    b.Field("a", 'C', 5);                  // 2
    // The literal behind the cut shows where the part ended; when the start is past the field's
    // end, the literal's single byte is the whole value.
    b.Composite("v", {{2, ""}, {0, "!"}}); // 3
    TTaskRec& t = Make(b);
    PutByte(t, 3, itemoff::VPart(1) + itemoff::kVPartSubStart, uint8_t(c.start));
    PutByte(t, 3, itemoff::VPart(1) + itemoff::kVPartSubLen, uint8_t(c.len));
    PutC(t, 2, c.field);
    bool empty = false;
    ASSERT_TRUE(ComposeVValue(&t, 3, empty));
    const TVValue& v = VValueOf(t, 3);
    // The part's sort key, then the literal after it.
    const std::string want = MakeSortKey(c.part, true).substr(0, c.part.size()) + MakeSortKey("!", true).substr(0, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.Value.data()), v.Length), want);
    EXPECT_EQ(empty, c.empty);
  }
}

TEST_F(ItemValues, LocateByNameAndNumber) {
  TaskBuilder b;
  b.Field("kod", 'C', 3);               // 2
  b.Composite("vkod", {{2, ""}});       // 3
  b.Field(std::string(30, 'X'), 'I');   // 4
  TTaskRec& t = Make(b);
  PutC(t, 2, "K1 ");
  bool empty;
  uint8_t kind, dec;
  int32_t off;
  uint8_t* a;
  uint16_t db, el, len, no = 0;
  char type;
  // A composite item is not found by its name, although the lookup by number below reaches it.
  EXPECT_FALSE(LocateTaskItem(&t, "vkod", empty, kind, off, a, db, el, dec, len, type, no));
  EXPECT_EQ(no, 0);
  // The last argument is input as well as output: with an empty name it selects the item, so it is
  // set back to 0 before each lookup by name.
  no = 3;
  EXPECT_TRUE(LocateTaskItem(&t, "", empty, kind, off, a, db, el, dec, len, type, no));
  EXPECT_FALSE(empty);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(type, 'C');
  no = 0;
  EXPECT_TRUE(LocateTaskItem(&t, "kod", empty, kind, off, a, db, el, dec, len, type, no));
  EXPECT_EQ(no, 2);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(a, t.RecordBuffer.data() + 4);
  EXPECT_EQ(db, 1);
  no = 0;
  // Names match regardless of case: the field was built with capital letters.
  EXPECT_TRUE(LocateTaskItem(&t, std::string(30, 'x'), empty, kind, off, a, db, el, dec, len, type, no));
  EXPECT_EQ(no, 4);
  no = 0;
  // A name of 31 characters is simply not found, while one of 32 is refused with a message and
  // TaskAbort.
  EXPECT_FALSE(LocateTaskItem(&t, std::string(31, 'x'), empty, kind, off, a, db, el, dec, len, type, no));
  EXPECT_EQ(no, 0);
  EXPECT_EQ(TaskAbort, 0);
  no = 0;
  EXPECT_FALSE(LocateTaskItem(&t, std::string(32, 'x'), empty, kind, off, a, db, el, dec, len, type, no));
  EXPECT_EQ(TaskAbort, 1);
  EXPECT_EQ(ui.Texts().back(), Cz("Zadán příliš dlouhý název pole ") + std::string(32, 'x'));
  TaskAbort = 0;
  // The composite item 3 has no database field, so the second field belongs to item 4.
  EXPECT_EQ(DbFieldToDataItem(&t, 2), 4);
}

// DB fields are named by their items' names, never by an alias: a data
// item with an alias is still the item of its field.
TEST_F(ItemValues, DataItemOfAFieldWhoseItemHasAnAlias) {
  TaskBuilder b;
  b.Field("ICO", 'C', 8);
  b.Field("OBRAT", 'I', 0, 0, 'D', "TRZBY");
  b.Cycle("1", 2).Field("RADEK", 'I', 0, 0, 'M', "R").End();
  TTaskRec& t = Make(b);
  ASSERT_EQ(t.FieldTable->Fields[1].Name, "OBRAT");
  EXPECT_EQ(DbFieldToDataItem(&t, 1), 2);
  EXPECT_EQ(DbFieldToDataItem(&t, 2), 3);
  // Fields is indexed from 0 while field numbers start at 1, so this is field 4. Each repetition
  // has a field of its own, with its number in front of the name, yet the field leads back to the
  // one item 5.
  EXPECT_EQ(t.FieldTable->Fields[3].Name, "2RADEK");
  EXPECT_EQ(DbFieldToDataItem(&t, 4), 5);
}

TEST_F(ItemValues, CellOfASecondRepetition) {
  TaskBuilder b;
  b.Cycle("01", 3);        // 2
  b.Field("r", 'I');       // 3
  b.End();
  TTaskRec& t = Make(b);
  // A form place holds its item number at index 0 and the repetition of the item's innermost cycle
  // at index 2; the next cycle outwards follows at index 4.
  t.FormLevels.assign(18, 0);
  t.FormLevels[0] = 3;
  t.FormLevels[2] = 2;
  uint16_t el, len;
  uint8_t bk, dec;
  uint8_t* a;
  char type;
  bool empty;
  int32_t v = 5;
  // The second repetition of r starts at 4 + 4 = 8; a value other than zero makes the cell
  // non-empty.
  std::memcpy(t.RecordBuffer.data() + 8, &v, 4);
  ASSERT_TRUE(GetCellValueRef(&t, 1, 3, empty, el, bk, a, dec, len, type));
  EXPECT_EQ(a, t.RecordBuffer.data() + 8);
  EXPECT_EQ(el, 2);
  EXPECT_EQ(bk, 1);
  EXPECT_FALSE(empty);
}

// A legend's relation item may sit in fewer cycles than the place's item: each
// of the item's own cycles takes the repetition the place gives that cycle.
TEST_F(ItemValues, CellOfAnItemInFewerCyclesThanThePlace) {
  TaskBuilder b;
  b.Relation('E', "", "C.TOP", "ciselnik", 'C', 10, 0);     // 2: in no cycle
  b.Cycle("A", 3);                                          // 3
  b.Relation('E', "", "C.OUTER", "ciselnik", 'C', 10, 0);   // 4: in A
  b.Cycle("01", 4);                                         // 5
  b.Field("r", 'I');                                        // 6: the place's item, in A and 01
  b.Relation('E', "", "C.INNER", "ciselnik", 'C', 10, 0);   // 7: in A and 01
  b.End();
  b.End();
  TTaskRec& t = Make(b);
  // The place: item 6 at repetition 3 of 01 (innermost) and 2 of A.
  t.FormLevels.assign(18, 0);
  t.FormLevels[0] = 6;
  t.FormLevels[2] = 3;
  t.FormLevels[4] = 2;
  // One repetition of 01 takes 10 relation bytes and one of A takes 10 + 4 * 10 = 50. At the place
  // set above, item 4 therefore moves by 50 and item 7 by 50 + 2 * 10 = 70, while item 2 stays
  // put.
  const int32_t outer = t.Descr.RecLong(3, itemoff::kCRelStride), inner = t.Descr.RecLong(5, itemoff::kCRelStride);
  const uint16_t perOuter = t.Descr.RecWord(3, itemoff::kCPerD) + t.Descr.RecWord(3, itemoff::kCPerT);
  const uint16_t perInner = t.Descr.RecWord(5, itemoff::kCPerD) + t.Descr.RecWord(5, itemoff::kCPerT);
  const struct {
    uint16_t item;
    int32_t shift;
    int elementShift;
  } cases[] = {
      {2, 0, 0},
      {4, outer, perOuter},
      {7, outer + 2 * inner, perOuter + 2 * perInner},
  };
  for (const auto& c : cases) {
    uint16_t el = 0;
    uint8_t bk = 0;
    uint8_t* a = nullptr;
    GetCellAddress(&t, 1, TItemBufferKind::Relation, el, bk, a, c.item);
    EXPECT_EQ(a, t.Descr.Binding(c.item).Value + c.shift) << c.item;
    EXPECT_EQ(el, t.Descr.RecWord(c.item, itemoff::kNameNo) + c.elementShift) << c.item;
    // Kind 2 stands for the relation buffer, as kind 1 does for the record buffer in the tests
    // above.
    EXPECT_EQ(bk, 2);
  }
}

}  // namespace
}  // namespace qvo
