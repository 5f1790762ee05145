/*
 * Checks access to the fields of a task record by name and by number: lookups, value copies, the
 * one-byte flag of a field, identifier texts and validity keys. Layout builds the field table, the
 * record buffer and the complex that refers to both, with no description involved; SetC then fills
 * character fields, and a test calls the access functions and looks at the raw bytes. The current
 * task, the input hook and the error text are global, so the fixture resets them around a test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/dates.h"
#include "common/failure.h"
#include "db/keybytes.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"

namespace qvo {
namespace {

// A task with a TK3 record: fields laid out from offset 4, flags behind them.
class FieldAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    AppendActiveTask(task);
    task->Name = "vyk";
    SetCurrentTask(task);
  }
  void TearDown() override {
    // The hook set in a test captures that test's locals by reference, so it must be gone before
    // they can be used again.
    AfterFieldInputHook = nullptr;
    ResetTaskState();
  }
  // Places the fields one after another from offset 4 and puts one flag byte per field behind the
  // last: a C field of length 3 is at 4, and the next field is at 7. It can be called again within
  // a test, but that replaces the table and the complex, so pointers taken earlier must be fetched
  // again.
  void Layout(std::vector<std::tuple<std::string, char, int>> fields, const char* kind = "tk3") {
    task->FieldTable = std::make_unique<TDbFieldTable>();
    int32_t off = 4;
    for (auto& [name, type, len] : fields) {
      TFieldDescr f;
      f.Name = name;
      f.Type = type;
      f.Length = uint8_t(len);
      f.Offset = off;
      off += FieldSizeByType(type, len);
      task->FieldTable->Fields.push_back(f);
    }
    flags = off;
    task->RecordLength = std::max<int32_t>(off + int32_t(fields.size()), 21);
    task->RecordBuffer.assign(task->RecordLength, ' ');
    // Flags start as '1', the state before a value is put in.
    for (size_t i = 0; i < fields.size(); ++i) task->RecordBuffer[off + i] = '1';
    task->Complex = std::make_unique<TDataComplex>();
    task->Complex->Kind = kind;
    // The complex only borrows the field table and the record buffer. Both must outlive it, and
    // resizing the buffer would leave its pointer stale.
    task->Complex->Fields = task->FieldTable.get();
    task->Complex->Buffer = task->RecordBuffer.data();
    task->Complex->BufferLength = task->RecordLength;
  }
  // Pads the value with blanks or cuts it to the field length. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void SetC(const char* name, const std::string& value) {
    int32_t i = FindComplexField(task->Complex.get(), name);
    ASSERT_GT(i, 0);
    const TFieldDescr& f = task->FieldTable->Fields[i - 1];
    std::string v = value;
    v.resize(f.Length, ' ');
    std::memcpy(task->RecordBuffer.data() + f.Offset, v.data(), f.Length);
  }
  TTaskRec* task = nullptr;
  int32_t flags = 0;
  ui::ScriptedUi ui;
};

TEST_F(FieldAccess, NamesMatchOverTheirExactLength) {
  const std::string thirty(30, 'Z');
  // ABCD stands before ABC on purpose for the lookup: a search that accepted a prefix would return
  // 1 for "abc" instead of 2.
  Layout({{"ABCD", 'C', 2}, {"ABC", 'I', 0}, {thirty, 'B', 0}, {"", 'B', 0}});
  TDataComplex* c = task->Complex.get();
  EXPECT_EQ(FindComplexField(c, "abc"), 2);
  EXPECT_EQ(FindComplexField(c, "AB"), -1);
  EXPECT_EQ(FindComplexField(c, "abcd"), 1);
  EXPECT_EQ(FindComplexField(c, thirty + "XYZ"), 3);  // cut to 30
  EXPECT_EQ(FindComplexField(c, ""), -1);
  EXPECT_EQ(FindDbFieldByName(task, ""), 4);
  EXPECT_EQ(FindDbFieldByName(task, "abc"), 2);
}

TEST_F(FieldAccess, PutRefusesNotApplicableAndMarksOthers) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}});
  TDataComplex* c = task->Complex.get();
  int hooked = 0;
  // The hook expects field 1 and the text "xyz", and the counter ends at 1, so the refused write
  // to field 2 must not call it.
  AfterFieldInputHook = [&](TTaskRec*, int, const uint8_t*, int32_t m, std::string_view text, int kind) {
    ++hooked;
    EXPECT_EQ(m, 1);
    EXPECT_EQ(text, "xyz");
    EXPECT_EQ(kind, 4);
  };
  // Flag '2' marks field 2 as not applicable. The write must then return false and leave both the
  // stored bytes and the state as they were.
  task->RecordBuffer[flags + 1] = '2';
  const int32_t v = 42;
  EXPECT_FALSE(PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(&v)));
  EXPECT_EQ(c->State, 0);
  int32_t stored;
  // Field B starts at 7, the record start 4 plus the three bytes of A. It is copied out with
  // memcpy because that address need not be aligned.
  std::memcpy(&stored, task->RecordBuffer.data() + 7, 4);
  EXPECT_NE(stored, 42);

  EXPECT_TRUE(PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>("xyz")));
  // A successful write turns the flag from '1' to '0' and moves the state from 0 to 1.
  EXPECT_EQ(task->RecordBuffer[flags], '0');
  EXPECT_EQ(c->State, 1);
  EXPECT_EQ(hooked, 1);
  c->State = 4;
  // Marking depends on the earlier state: 4 becomes 3, whereas an unmodified 0 became 1 above.
  MarkRecordModified(c);
  EXPECT_EQ(c->State, 3);
}

TEST_F(FieldAccess, FlagsNeverBecomeTwoAndTk2HasNone) {
  Layout({{"A", 'C', 3}});
  TDataComplex* c = task->Complex.get();
  // A request for '2' is ignored and the flag keeps the '1' from Layout, while '9' is stored.
  TK2SetValIN(c, 1, '2', true);
  EXPECT_EQ(TK2GetValIN(c, 1), '1');
  TK2SetValIN(c, 1, '9', false);
  EXPECT_EQ(TK2GetValIN(c, 1), '9');
  EXPECT_EQ(c->State, 1);
  // A byte that is not a permitted flag is read as '?' and reported in a message box; it does not
  // stop the program.
  task->RecordBuffer[flags] = 'x';
  EXPECT_EQ(TK2GetValIN(c, 1), '?');
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find(Cz("TK2GetValIN - nepřípustná hodnota IN - ")), std::string::npos);
  EXPECT_EQ(TK2GetValIN(c, 2), '?');  // out of range: box, no halt
  EXPECT_NE(ui.Texts()[1].find("0 < 2 < 1"), std::string::npos);
  c->Kind = "tk2";
  EXPECT_EQ(TK2GetValIN(c, 1), '?');
}

TEST_F(FieldAccess, ValueCopiesNeedRoom) {
  Layout({{"A", 'C', 10}, {"N", 'I', 0}});
  SetC("A", "hello");
  uint8_t buf[16];
  char type;
  uint8_t dec, len;
  // The copy is a length byte followed by the value, so a field of 10 needs 11 bytes. With room
  // for only 10 the type comes back as a blank, which is how the caller learns that nothing usable
  // was delivered.
  GetComplexFieldValue(task->Complex.get(), 1, type, 10, buf, dec, len);
  EXPECT_EQ(type, ' ');
  GetComplexFieldValue(task->Complex.get(), 1, type, 11, buf, dec, len);
  EXPECT_EQ(type, 'C');
  EXPECT_EQ(buf[0], 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 1), 10), "hello     ");
  uint8_t* addr;
  ASSERT_TRUE(GetFieldValueByName(task, "A", buf, addr, type, sizeof buf));
  // Access by name drops the trailing blanks, so the length is 5 here against 10 for the copy by
  // number.
  EXPECT_EQ(buf[0], 5);
}

TEST_F(FieldAccess, UnknownNameGivesText) {
  Layout({{"A", 'C', 3}});
  uint8_t* addr;
  int32_t index;
  uint8_t dec, len;
  char type;
  GetFieldByName(task, "NIC", addr, index, dec, len, type);
  EXPECT_EQ(addr, nullptr);
  EXPECT_EQ(DataErrorText, Cz("Pole se zadaným jménem není v úloze (NIC/vyk)"));
  // The text is cleared by hand so that the message of the failed lookup is not left over for the
  // next one.
  DataErrorText.clear();
  GetFieldByName(task, "a", addr, index, dec, len, type);
  EXPECT_EQ(addr, task->RecordBuffer.data() + 4);
  EXPECT_EQ(index, 1);
}

TEST_F(FieldAccess, CheckStateTable) {
  // A null pointer means that the record has no such field, which differs from a field holding a
  // blank. EQA decides when present: '5' passes unless EQAV objects, and '3' fails even with
  // KONTROLYOK at 'A'. Without EQA, KONTROLYOK decides, and a record with neither passes.
  struct Case {
    const char* eqa;
    const char* eqav;
    const char* kok;
    bool ok;
  } cases[] = {
      {"5", "3", nullptr, false}, {"5", nullptr, nullptr, true}, {"5", "0", nullptr, true},
      {"3", nullptr, "A", false}, {" ", nullptr, nullptr, false}, {nullptr, nullptr, " ", false},
      {nullptr, nullptr, "n", false}, {nullptr, nullptr, "A", true}, {nullptr, nullptr, nullptr, true},
  };
  for (const Case& k : cases) {
    std::vector<std::tuple<std::string, char, int>> f{{"X", 'I', 0}};
    if (k.eqa) f.emplace_back("EQA", 'C', 1);
    if (k.eqav) f.emplace_back("EQAV", 'C', 1);
    if (k.kok) f.emplace_back("KONTROLYOK", 'C', 1);
    // Values are set after Layout, because it fills the record with blanks again.
    Layout(f);
    if (k.eqa) SetC("EQA", k.eqa);
    if (k.eqav) SetC("EQAV", k.eqav);
    if (k.kok) SetC("KONTROLYOK", k.kok);
    EXPECT_EQ(IsCheckOK(task), k.ok) << (k.eqa ? k.eqa : "-") << (k.eqav ? k.eqav : "-") << (k.kok ? k.kok : "-");
  }
}

TEST_F(FieldAccess, IdentifierPartsText) {
  Layout({{"ICO", 'C', 8}, {"ROK", 'I', 4}});
  SetC("ICO", "12345678");
  const int32_t year = 2009;
  // ROK lies at 12, behind the start 4 and the eight bytes of ICO.
  std::memcpy(task->RecordBuffer.data() + 12, &year, 4);
  task->IdentDef = " ico + rok ";
  // The text form names the parts and ends each with a blank; the value form joins the bare
  // values. Blanks and lower case in IdentDef do not matter.
  EXPECT_EQ(BuildIdentPartsText(task), "ICO=12345678 ROK=2009 ");
  EXPECT_EQ(BuildIdentPartsValue(task), "123456782009");
  std::string name;
  int32_t off, index;
  uint8_t dec, len;
  char type;
  EXPECT_FALSE(GetIdentPart(task, 3, name, off, dec, len, type, index));
}

TEST_F(FieldAccess, ValidityKeyByMonth) {
  Layout({{"PLATIOD", 'D', 0}, {"NEPLATIPO", 'D', 0}});
  std::string ref;
  int length = 0;
  // The date text "1090315" stands for 15 March 2009. A date field gives a four-byte key made from
  // the day number, a character field the eight characters "20090315".
  BuildNeplatipoKey(task->Complex.get(), "1090315", ref, length);
  ASSERT_EQ(length, 4);
  auto key = [](int d, int m, int y) {
    int32_t dn = DateToDayNum(d, m, y);
    return ValueKeyBytes(&dn, kKeyInt32);
  };
  EXPECT_EQ(ref, key(15, 3, 2009));
  EXPECT_TRUE(ValidityKeyReached(key(31, 3, 2009), ref, 4));
  // The comparison goes by month: 31 March counts although it is after the 15th, and only 1 April
  // is too late.
  EXPECT_TRUE(ValidityKeyReached(key(28, 2, 2009), ref, 4));
  EXPECT_FALSE(ValidityKeyReached(key(1, 4, 2009), ref, 4));

  Layout({{"NEPLATIPO", 'C', 8}});
  BuildNeplatipoKey(task->Complex.get(), "1090315", ref, length);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(ref, "20090315");
  EXPECT_TRUE(ValidityKeyReached("20090331", ref, 8));
  EXPECT_FALSE(ValidityKeyReached("20090401", ref, 8));
}

TEST_F(FieldAccess, SameLayoutAndNameVector) {
  Layout({{"A", 'C', 3}, {"B", 'I', 0}});
  TTaskRec* other;
  AppendActiveTask(other);
  // The table is copied, so changing a length in the second task leaves the first one as it was.
  other->FieldTable = std::make_unique<TDbFieldTable>(*task->FieldTable);
  EXPECT_TRUE(SameDbLayout(1, 2));
  other->FieldTable->Fields[0].Length = 4;
  EXPECT_FALSE(SameDbLayout(1, 2));
  // There is no third active task, and that gives false.
  EXPECT_FALSE(SameDbLayout(1, 3));
  TVectList v;
  DbFldsNamesToVc(task, &v);
  EXPECT_EQ(GetVectCount(&v), 2);
}

}  // namespace
}  // namespace qvo
