// Stores into variables: task fields of a TK3 record (padding, BOOL marks,
// IN flags, the change mark, rights), read-only data, whole arrays, index
// bounds, the null writer, program functions and task handles.
#include <cstring>
#include <functional>
#include <limits>

#include "lang_fixture.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "testkit/task_builder.h"

namespace qvo::langtest {
namespace {

using V = std::vector<TExprItem>;

// One field of the record to build. The length goes to the task description and to
// FieldSizeByType, which decides how far the next offset moves.
struct TestField {
  const char* name;
  char type;
  int len;
};

// Task "vyk" with a TK3 record of the given fields from offset 4 on, one
// flag per field behind them ('1' at the start); item n is DB field n.
// By default A C5, B B, N I, R R at offsets 4, 9, 10, 14.
class StoreIntoTask : public LangTest {
 protected:
  void SetUp() override { SetUpTask({{"A", 'C', 5}, {"B", 'B', 1}, {"N", 'I', 4}, {"R", 'R', 6}}); }
  // Builds the same fields three times over: in the task description, in the field table and in
  // the item lists. They must agree in order and number, since item, field and flag are matched by
  // position. Fixtures with other fields override SetUp and call this with their own list.
  void SetUpTask(const std::vector<TestField>& fields) {
    LangTest::SetUp();
    AppendActiveTask(task);
    task->Name = "vyk";
    testkit::TaskBuilder tb;
    for (const TestField& f : fields) tb.Field(f.name, f.type, f.len);
    tb.Build(task->Descr);
    task->Descr.PrepareBindings();
    task->FieldTable = std::make_unique<TDbFieldTable>();
    int32_t off = 4;
    for (const TestField& tf : fields) {
      TFieldDescr f;
      f.Name = tf.name;
      f.Type = tf.type;
      f.Length = uint8_t(tf.len);
      f.Offset = off;
      // With the default fields the sizes 5, 1, 4 and 6 move the offset from 4 to 20. The flags
      // then start at 20 and the record is 24 bytes long.
      off += FieldSizeByType(tf.type, tf.len);
      task->FieldTable->Fields.push_back(f);
    }
    const int count = int(fields.size());
    flags = off;
    task->RecordLength = off + count;
    // Fields start as blanks and flags as '1', so both a written value and a touched flag, which
    // becomes '0', can be seen in the bytes.
    task->RecordBuffer.assign(size_t(task->RecordLength), ' ');
    for (int i = 0; i < count; ++i) task->RecordBuffer[size_t(flags + i)] = '1';
    task->Complex = std::make_unique<TDataComplex>();
    task->Complex->Kind = "tk3";
    // The complex points into the field table and the record buffer owned by the task. Tests
    // change the buffer's bytes in place; resizing it would leave Buffer pointing at freed memory.
    task->Complex->Fields = task->FieldTable.get();
    task->Complex->Buffer = task->RecordBuffer.data();
    task->Complex->BufferLength = task->RecordLength;
    task->ItemCount = uint16_t(count);
    for (int i = 0; i < count; ++i) {
      task->ItemNames.push_back(fields[size_t(i)].name);
      // Field numbers count from 1: the first item maps to field 1.
      task->ItemMap.push_back({0, uint16_t(i + 1)});
    }
    task->HasItemNames = true;
    task->HasItemMap = true;
    task->ItemMapValid = 1;
    // 15 contains both the 1 that allows reading and the 4 that allows writing, which the rights
    // tests set singly.
    task->ItemRights.assign(size_t(count), 15);
    SetCurrentTask(task);
  }
  void TearDown() override {
    // The hook is global and is cleared here so that none set by a test stays for the next one.
    AfterFieldInputHook = nullptr;
    LangTest::TearDown();
  }
  // Gives raw record bytes by offset and length, blanks included. The range may span several
  // fields, as the array tests use it.
  std::string Field(int offset, int len) const {
    return std::string(reinterpret_cast<const char*>(task->RecordBuffer.data()) + offset, size_t(len));
  }
  TTaskRec* task = nullptr;
  int32_t flags = 0;
  ui::ScriptedUi ui;
};

// Target and source evaluated one by one, then stored.
class Stores : public StoreIntoTask {
 protected:
  // Both sides are evaluated before the store, target first, so an error from evaluating either
  // one also shows in ErrorText afterwards.
  void Store(int target, int source) {
    const TProgValue t = Eval(target);
    const TProgValue s = Eval(source);
    StoreValue(t, s);
  }
};

TEST_F(Stores, TextIsPaddedOrCutAndMarksTheRecord) {
  // The last three numbers are item, record offset and length; they must match the layout made by
  // SetUpTask, here item 1 at offset 4 with 5 bytes.
  const int a = b.TaskField("A", kTypeChar, 1, 1, 4, 5);
  const int ref = b.Expr({b.Var(a)});
  const int shortText = b.Expr({b.LitText("ab")});
  const int longText = b.Expr({b.LitText("abcdefgh")});
  Load();
  Store(ref, shortText);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(Field(4, 5), "ab   ");
  // The store has to leave two marks: the flag of the field goes from '1' to '0', and the state of
  // the complex becomes 1.
  EXPECT_EQ(task->RecordBuffer[size_t(flags)], '0');
  EXPECT_EQ(task->Complex->State, 1);
  Store(ref, longText);
  // Eight characters into a field of five keep the first five, and the second store needs no
  // clearing of the first.
  EXPECT_EQ(Field(4, 5), "abcde");
  EXPECT_EQ(Show(Eval(ref)), "CHAR 'abcde'");
}

TEST_F(Stores, BoolFieldsGetACrossOrABlank) {
  const int v = b.TaskField("B", kTypeBool, 1, 2, 9, 1);
  const int ref = b.Expr({b.Var(v)});
  const int yes = b.Expr({b.LitBool(true)});
  const int no = b.Expr({b.LitBool(false)});
  Load();
  Store(ref, yes);
  EXPECT_EQ(Field(9, 1), "x");
  // Reading back must turn the stored mark into the same truth value, so the cross and the blank
  // are checked in both directions.
  EXPECT_EQ(ValueToBool(Eval(ref)), true);
  Store(ref, no);
  EXPECT_EQ(Field(9, 1), " ");
  EXPECT_EQ(ValueToBool(Eval(ref)), false);
  // The flag of item 2 is the second one, at index 1 behind the start of the flags.
  EXPECT_EQ(task->RecordBuffer[size_t(flags + 1)], '0');
}

TEST_F(Stores, NumbersGoToTheirFieldsWithTheirFlags) {
  const int n = b.TaskField("N", kTypeLong, 1, 3, 10);
  const int r = b.TaskField("R", kTypeReal, 1, 4, 14);
  const int refN = b.Expr({b.Var(n)});
  const int refR = b.Expr({b.Var(r)});
  // The half is chosen so that the LONG field must round, while the REAL field can hold 6.5
  // exactly.
  const int seven = b.Expr({b.LitDble(6.5)});
  Load();
  Store(refN, seven);
  Store(refR, seven);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(platform::LeGetI32(task->RecordBuffer.data() + 10), 6);  // halves to even
  EXPECT_EQ(platform::Real48ToDouble(task->RecordBuffer.data() + 14), 6.5);
  // Just the flags of items 3 and 4 change; those of A and B, which were not stored into, stay
  // '1'.
  EXPECT_EQ(Field(flags, 4), "1100");
}

TEST_F(Stores, MissingRightsGiveTheirTexts) {
  task->ItemRights = {1, 4, 15, 15};  // A read only, B write only
  const int a = b.TaskField("A", kTypeChar, 1, 1, 4, 5);
  const int bb = b.TaskField("B", kTypeBool, 1, 2, 9, 1);
  const int refA = b.Expr({b.Var(a)});
  const int refB = b.Expr({b.Var(bb)});
  const int text = b.Expr({b.LitText("x")});
  Load();
  Store(refA, text);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Nemáte přístup k poli vyk.A pro zápis !");
  ErrorText.clear();
  // The value is of no interest here: the read is made for the refusal text it leaves.
  ValueToBool(Eval(refB));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Nemáte přístup k poli vyk.B pro čtení !");
  ErrorText.clear();
  const int rights = b.Expr({b.Var(a), Fn(TBuiltin::RIGHTS, 1)});
  // The RIGHTS expression was added after the first Load, so the program is loaded again before it
  // is evaluated. The result is the 1 set for A above.
  Load();
  EXPECT_EQ(ValueToLong(Eval(rights)), 1);
}

TEST_F(Stores, FieldOutsideTheTaskEndsTheRunWithoutHalting) {
  const int bad = b.TaskField("Z", kTypeLong, 1, 9, 10);
  const int ref = b.Expr({b.Var(bad)});
  const int one = b.Expr({b.LitLong(1)});
  Load();
  // The record has four items, and the variable names item 9. Nine entries of 15 give that item
  // full rights, so the text expected is the internal error and not a refusal for missing rights.
  p.Rights[1].assign(9, 15);
  Store(ref, one);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Interní chyba č.5381 v programu úlohy.");
}

// An array A[1..3] of task fields (items 1 to 3) and a field Z behind it.
class StoreIntoFieldArray : public StoreIntoTask {
 protected:
  void SetUp() override { SetUpTask({{"A1", 'I', 4}, {"A2", 'I', 4}, {"A3", 'I', 4}, {"Z", 'I', 4}}); }
  // Counts elements from 0: At(2) reads offset 12, which is A3.
  int32_t At(int i) const { return platform::LeGetI32(task->RecordBuffer.data() + 4 + 4 * i); }
  // Stores 7 into the whole array by the way given.
  void StoreSeven(const std::string& how) {
    // The array starts at item 1 and offset 4, so its elements 1 to 3 are the fields A1 to A3.
    const int a = b.TaskField("A", kTypeLong, 1, 1, 4, 0, {{1, 3}});
    if (how == "store") {
      const int whole = b.Expr({b.Var(a)});
      const int seven = b.Expr({b.LitLong(7)});
      Load();
      StoreValue(Eval(whole), Eval(seven));
    } else if (how == "FILL") {
      // The first 7 is the number of the FILL statement, the second the value it stores.
      St(7, {{b.LitLong(7)}, {b.Var(a)}}, 1);
      Load();
      RunProgram(p, 1, kRunToEnd);
    } else {  // SETNULL writes its own value
      // 37 is the number of the SETNULL statement; it names a target but no value, which is why
      // the caller expects kNullLong.
      St(37, {{b.Var(a)}});
      Load();
      RunProgram(p, 1, kRunToEnd);
    }
  }
};

// A store into the whole array is a store into each element: each takes the
// value and its IN flag '0' (a restructuring converts only fields so
// flagged), and the record is marked changed.
TEST_F(StoreIntoFieldArray, AStoreIntoTheWholeArrayFlagsEveryElement) {
  for (const char* how : {"store", "FILL", "SETNULL"}) {
    SCOPED_TRACE(how);
    StoreSeven(how);
    ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    const int32_t want = std::string(how) == "SETNULL" ? kNullLong : 7;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(At(i), want) << i;
    EXPECT_EQ(Field(16, 4), "    ");  // Z as it was
    // Flags follow the four LONG fields at offset 20. The last one belongs to Z and must stay '1'.
    EXPECT_EQ(Field(flags, 4), "0001");
    EXPECT_EQ(task->Complex->State, 1);
    // The next way must start from the same state as the first: an empty program, a blank record
    // and an unchanged mark. Otherwise its checks could pass on what this one stored.
    LeaveRunContext();
    b = ProgramBuilder();
    p = TTaskProgram{};
    std::fill(task->RecordBuffer.begin(), task->RecordBuffer.end(), uint8_t(' '));
    // The fill above also blanks the flags, so they are set to '1' again after it.
    std::fill_n(task->RecordBuffer.begin() + flags, 4, uint8_t('1'));
    task->Complex->State = 0;
  }
}

// One element that may only be read refuses the whole store before any
// element is written, with the text a store into that element alone gives.
TEST_F(StoreIntoFieldArray, AnElementThatMayOnlyBeReadRefusesTheWholeStore) {
  task->ItemRights = {15, 1, 15, 15};
  const int a = b.TaskField("A", kTypeLong, 1, 1, 4, 0, {{1, 3}});
  const int whole = b.Expr({b.Var(a)});
  // The index comes before the variable, whose second argument is the number of indices to take.
  const int second = b.Expr({b.LitLong(2), b.Var(a, 1)});
  const int first = b.Expr({b.LitLong(1), b.Var(a, 1)});
  const int seven = b.Expr({b.LitLong(7)});
  Load();
  // The whole array and its second element must give the same text, naming the field A2 that
  // refuses.
  for (int target : {whole, second}) {
    StoreValue(Eval(target), Eval(seven));
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Nemáte přístup k poli vyk.A2 pro zápis !");
    ErrorText.clear();
    // A1 may be written and comes before A2, yet it must be blank too. This holds only if the
    // rights of the elements are checked before the first one is written.
    EXPECT_EQ(Field(4, 12), std::string(12, ' '));
    EXPECT_EQ(Field(flags, 4), "1111");
    EXPECT_EQ(task->Complex->State, 0);
  }
  // A store into A1 alone does not depend on the rights of A2, so it succeeds and changes one
  // flag.
  StoreValue(Eval(first), Eval(seven));
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(At(0), 7);
  EXPECT_EQ(Field(flags, 4), "0111");
}

TEST_F(LangTest, ReadOnlyDataAndWholeArrays) {
  const int k = b.Variable("K", kTypeLong, 0, {}, kStoreInitData);
  // Three by four elements make 12 LONGs, 48 bytes, which the loop below checks one by one.
  const int m = b.Variable("M", kTypeLong, 0, {{1, 3}, {1, 4}});
  const int after = b.Variable("AFTER", kTypeLong);
  const int refK = b.Expr({b.Var(k)});
  const int refM = b.Expr({b.Var(m)});
  const int refAfter = b.Expr({b.Var(after)});
  const int seven = b.Expr({b.LitLong(7)});
  // [3,4] is the last element: (3 - 1) * 4 + (4 - 1) = 11, counted from 0. Both indices are at
  // their upper bounds, so this checks that the bounds themselves are allowed.
  const int elem = b.Expr({b.LitLong(3), b.LitLong(4), b.Var(m, 2)});
  const int badIndex = b.Expr({b.LitLong(0), b.LitLong(4), b.Var(m, 2)});
  // Three indices for an array of two dimensions; this is reported as an internal error, not as an
  // index out of bounds.
  const int tooMany = b.Expr({b.LitLong(1), b.LitLong(1), b.LitLong(1), b.Var(m, 3)});
  Load();
  StoreValue(Eval(refK), Eval(seven));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Do proměnné K nelze zapisovat");
  ErrorText.clear();
  StoreValue(Eval(refM), Eval(seven));
  ASSERT_TRUE(ErrorText.empty());
  // Variable numbers count from 1, the address table from 0.
  const uint8_t* base = p.VarAddress[size_t(m) - 1];
  for (int i = 0; i < 12; ++i) EXPECT_EQ(platform::LeGetI32(base + 4 * i), 7) << i;
  EXPECT_EQ(ValueToLong(Eval(refAfter)), 0);  // nothing written past the array
  EXPECT_EQ(ValueToLong(Eval(elem)), 7);
  Eval(badIndex);
  // The text names the position of the index, its value in brackets and then the bounds, here
  // index 1 with value 0 against 1 to 3.
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "1. index proměnné M mimo meze (0)1->3");
  ErrorText.clear();
  Eval(tooMany);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Interní chyba č.4562 v programu úlohy.");
}

// A value its target cannot hold is refused with a text, as for LONG; one
// it can hold (infinities and NaN in the IEEE types) is stored.
TEST_F(LangTest, ANumberItsTargetCannotHoldIsRefused) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // The numbers lie close to the limits on both sides: SGLE ends near 3.403e38, DBLE near
  // 1.798e308 and COMP, a 64-bit whole number, near 9.223e18. So 9.2e18 fits a COMP and -9.3e18
  // does not. COMP has no form for NaN or infinity, which are therefore refused there.
  struct Case {
    const char* what;
    uint8_t target;
    // The source is a function and not a finished item, because the literal has to be made by the
    // builder of its own case, which is replaced in each round.
    std::function<TExprItem(ProgramBuilder&)> source;
    const char* refused;  // the target named in the text, or "" when stored
  } cases[] = {
      {"1e39 into SGLE", kTypeSgle, [](ProgramBuilder& b) { return b.LitExtn(1e39L); }, "SGLE"},
      {"1e309 into DBLE", kTypeDble, [](ProgramBuilder& b) { return b.LitExtn(1e309L); }, "DBLE"},
      {"-1e309 into DBLE", kTypeDble, [](ProgramBuilder& b) { return b.LitExtn(-1e309L); }, "DBLE"},
      {"1e19 into COMP", kTypeComp, [](ProgramBuilder& b) { return b.LitExtn(1e19L); }, "COMP"},
      {"-9.3e18 into COMP", kTypeComp, [](ProgramBuilder& b) { return b.LitDble(-9.3e18); }, "COMP"},
      {"NaN into COMP", kTypeComp, [nan](ProgramBuilder& b) { return b.LitExtn(nan); }, "COMP"},
      {"infinity into COMP", kTypeComp, [inf](ProgramBuilder& b) { return b.LitExtn(inf); }, "COMP"},
      {"3.4e38 into SGLE", kTypeSgle, [](ProgramBuilder& b) { return b.LitExtn(3.4e38L); }, ""},
      {"1.7e308 into DBLE", kTypeDble, [](ProgramBuilder& b) { return b.LitExtn(1.7e308L); }, ""},
      {"infinity into DBLE", kTypeDble, [inf](ProgramBuilder& b) { return b.LitExtn(-inf); }, ""},
      {"NaN into SGLE", kTypeSgle, [nan](ProgramBuilder& b) { return b.LitExtn(nan); }, ""},
      {"9.2e18 into COMP", kTypeComp, [](ProgramBuilder& b) { return b.LitExtn(9.2e18L); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = ProgramBuilder();
    p = TTaskProgram{};
    ErrorText.clear();
    const int t = b.Variable("T", c.target);
    const int target = b.Expr({b.Var(t)});
    const int source = b.Expr({c.source(b)});
    Load();
    StoreValue(Eval(target), Eval(source));
    const std::string text = Cp1250ToUtf8(ErrorText);
    if (*c.refused) {
      // The part of the text before this is left open, so the test does not depend on how the
      // refused number is written.
      EXPECT_NE(text.find(std::string(" s plovoucí des.tečkou nelze převést na ") + c.refused), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, "");
    }
    LeaveRunContext();
  }
  ErrorText.clear();
}

TEST_F(LangTest, NullWriterIsRecognisedForEveryTypeAndKeepsNeighbours) {
  const uint8_t types[] = {kTypeLong, kTypeReal, kTypeChar, kTypeSgle, kTypeDble, kTypeExtn, kTypeComp, kTypeDate};
  std::vector<std::pair<int, int>> vars;  // variable, guard behind it
  // Braced values are evaluated from left to right, so each guard is declared directly after the
  // variable it guards.
  for (uint8_t t : types) vars.push_back({b.Variable("V", t), b.Variable("G", kTypeLong)});
  std::vector<std::pair<int, int>> exprs;
  // For each variable, one expression is the target of the null store and the other asks ISNULL
  // about it.
  for (auto [v, g] : vars) exprs.push_back({b.Expr({b.Var(v)}), b.Expr({b.Var(v), Fn(TBuiltin::ISNULL, 1)})});
  Load();
  // The guards are filled after Load, when the addresses are known. A null writer that used too
  // many bytes for its type would change this pattern.
  for (auto [v, g] : vars) platform::LePutI32(p.VarAddress[size_t(g) - 1], 0x5A5A5A5A);
  for (size_t i = 0; i < vars.size(); ++i) {
    StoreNullValue(Eval(exprs[i].first));
    ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    EXPECT_TRUE(ValueToBool(Eval(exprs[i].second))) << TypeKeyword(types[i]);
    EXPECT_EQ(platform::LeGetI32(p.VarAddress[size_t(vars[i].second) - 1]), 0x5A5A5A5A) << TypeKeyword(types[i]);
  }
  // The REAL null is six bytes: the 6-byte rounding of 1 - pi.
  uint8_t expect[6];
  ASSERT_TRUE(platform::DoubleToReal48(1.0 - 3.14159265358979323846, expect));
  // vars[1] is the REAL variable, second in the list of types; changing the order there needs a
  // change here.
  EXPECT_EQ(0, std::memcmp(p.VarAddress[size_t(vars[1].first) - 1], expect, 6));
  EXPECT_EQ(0, std::memcmp(kNullReal, expect, 6));
}

TEST_F(LangTest, UnallocatedVariablesAreReported) {
  const int d = b.Unallocated("DYN", kTypeLong);
  const int ref = b.Expr({b.Var(d), b.LitLong(1), Op(kOpAdd)});
  Load();
  Eval(ref);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Proměnná DYN není alokována !");
  ErrorText.clear();
  // Number 99 has no variable behind it, so there is no name to report and the general text is
  // given.
  ReportUnallocatedVariable(p, 99);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Neplatná adresa !");
}

// The test executor runs a function body as one expression whose number is
// the function's first statement, and returns its value as a LONG.
void RunBodyAsExpression(TTaskProgram& prog, int32_t first) {
  int32_t n = first;
  TProgValue v;
  EvaluateExpression(n, v);
  if (!ErrorText.empty()) return;
  platform::LePutI32(prog.ResultArea, ValueToLong(v));
}

TEST_F(LangTest, ProgramFunctionsBindParametersAndRefuseRecursionAndDepth) {
  executor = RunBodyAsExpression;
  const int x = b.Variable("X", kTypeLong);
  const int param = b.Variable("P", kTypeLong);
  // Function 1 (DOUBLE): P * 2.
  const int body1 = b.Expr({b.Var(param), b.LitLong(2), Op(kOpMul)});
  // DOUBLE can be given its body at once, as it calls no function; the others are declared with 0
  // and get theirs below.
  const int f1 = b.Function("DOUBLE", kTypeLong, uint16_t(body1), uint16_t(param));
  // Function 2 (SELF): calls itself.
  const int f2 = b.Function("SELF", kTypeLong, 0, 0);
  // Functions 3..13: each calls the next; 13 gives 1.
  std::vector<int> chain;
  // Eleven functions, F0 to F10. A call of F0 nests eleven deep, a call of F1 ten deep, which puts
  // the two cases on either side of the limit.
  for (int i = 0; i < 11; ++i) chain.push_back(b.Function("F" + std::to_string(i), kTypeLong, 0, 0));
  Load();
  // Bodies that call functions are added after the functions exist.
  ProgramBuilder& pb = b;
  const int selfBody = pb.Expr({pb.Call(f2, 0)});
  std::vector<int> bodies;
  for (size_t i = 0; i < chain.size(); ++i)
    bodies.push_back(i + 1 < chain.size() ? pb.Expr({pb.Call(chain[i + 1], 0)}) : pb.Expr({pb.LitLong(1)}));
  // X is 21, so DOUBLE gives 42 and the added 1 makes 43.
  const int callDouble = pb.Expr({pb.Var(x), pb.Call(f1, 1), pb.LitLong(1), Op(kOpAdd)});
  const int callSelf = pb.Expr({pb.Call(f2, 0)});
  const int callChain = pb.Expr({pb.Call(chain[0], 0)});
  const int callShort = pb.Expr({pb.Call(chain[1], 0)});
  const int notVariable = pb.Expr({pb.LitLong(3), pb.Call(f1, 1)});
  Load();
  // The bodies did not exist when the functions were declared, so their numbers are entered into
  // the loaded program. This has to follow the second Load, which loads the new expressions.
  p.Functions[size_t(f2) - 1].FirstStatement = uint16_t(selfBody);
  for (size_t i = 0; i < chain.size(); ++i) p.Functions[size_t(chain[i]) - 1].FirstStatement = uint16_t(bodies[i]);
  platform::LePutI32(p.VarAddress[size_t(x) - 1], 21);
  EXPECT_EQ(Show(Eval(callDouble)), "LONG 43");
  EXPECT_EQ(p.CallDepth, 0);
  EXPECT_EQ(Show(Eval(callSelf)), "ERR:Funkce SELF byla volána rekurzívně");
  ErrorText.clear();
  // The depth is set by hand after a refused call, so the next case counts from 0 whatever that
  // call left behind.
  p.CallDepth = 0;
  EXPECT_EQ(Show(Eval(callChain)), "ERR:Příliš hluboké vnoření funkcí");
  ErrorText.clear();
  p.CallDepth = 0;
  // The work area is also set back to its stored size, so the last calls start without remains of
  // the refused ones.
  p.WorkTop = p.WorkStoredSize;
  EXPECT_EQ(Show(Eval(callShort)), "LONG 1");  // ten nested calls are allowed
  // DOUBLE takes its parameter from a variable; a literal in that place is an internal error.
  EXPECT_EQ(Show(Eval(notVariable)), "ERR:Interní chyba č.4562 v programu úlohy.");
}

TEST_F(LangTest, TaskHandlesSelectAndRestore) {
  TTaskRec* t1 = nullptr;
  TTaskRec* t2 = nullptr;
  AppendActiveTask(t1);
  AppendActiveTask(t2);
  SetCurrentTask(t2);
  const int zero = b.Expr({b.LitLong(0)});
  const int one = b.Expr({b.LitLong(1)});
  const int three = b.Expr({b.LitLong(3)});
  Load();
  TTaskSelection saved, inner;
  // Handle 0 means the current task: the selection succeeds and t2 stays current.
  EXPECT_TRUE(SelectTaskHandle(Eval(zero), saved));
  EXPECT_EQ(CurrentTask, t2);
  RestoreTaskHandle(saved);
  // Handles count from 1 in the order the tasks were appended, so 1 is t1.
  EXPECT_TRUE(SelectTaskHandle(Eval(one), saved));
  EXPECT_EQ(CurrentTask, t1);
  EXPECT_EQ(CurrentTaskNo, 1);
  // A nested selection restores what it replaced, the outer one its own.
  EXPECT_TRUE(SelectTaskHandle(Eval(one), inner));
  RestoreTaskHandle(inner);
  EXPECT_EQ(CurrentTask, t1);
  RestoreTaskHandle(saved);
  EXPECT_EQ(CurrentTask, t2);
  // With two tasks, handle 3 is refused, and as nothing was selected no restore follows.
  EXPECT_FALSE(SelectTaskHandle(Eval(three), saved));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Neplatný handle úlohy !");
}

TEST_F(LangTest, VectorFunctionsReadTheProgramsVectors) {
  const int v = b.Variable("VC", kTypeVect);
  const int count = b.Expr({b.Var(v), Fn(TBuiltin::VCCOUNT, 1)});
  const int find = b.Expr({b.Var(v), b.LitText("abc"), Fn(TBuiltin::VCINDEXOF, 2)});
  const int findLong = b.Expr({b.Var(v), b.LitLong(7), Fn(TBuiltin::VCINDEXOF, 2)});
  const int get1 = b.Expr({b.Var(v), b.LitLong(1), Fn(TBuiltin::VCGETS, 2)});
  const int get2 = b.Expr({b.Var(v), b.LitLong(2), Fn(TBuiltin::VCGETS, 2)});
  const int get3 = b.Expr({b.Var(v), b.LitLong(3), Fn(TBuiltin::VCGETS, 2)});
  const int get4 = b.Expr({b.Var(v), b.LitLong(4), Fn(TBuiltin::VCGETS, 2)});
  const int get5 = b.Expr({b.Var(v), b.LitLong(5), Fn(TBuiltin::VCGETS, 2)});
  const int get9 = b.Expr({b.Var(v), b.LitLong(9), Fn(TBuiltin::VCGETS, 2)});
  Load();
  // Counting must work before the vector has a list, and gives 0.
  EXPECT_EQ(Show(Eval(count)), "LONG 0");
  TVectList* list = VectorOfSlot(p, p.VarAddress[size_t(v) - 1], true);
  ASSERT_NE(list, nullptr);
  uint8_t b4[4];
  platform::LePutI32(b4, 7);
  // Items are raw bytes with an explicit length; taken as C text, the LONG 7 would end at its
  // first zero byte.
  AddVectItem(list, 'I', std::string_view(reinterpret_cast<char*>(b4), 4));
  AddVectItem(list, 'C', "abc");
  AddVectItem(list, 'B', std::string_view("\x01", 1));
  uint8_t r6[6];
  platform::DoubleToReal48(1.5e11, r6);
  AddVectItem(list, 'R', std::string_view(reinterpret_cast<char*>(r6), 6));
  // A COMP item is a whole number: every digit, not a 15-digit exponent form.
  uint8_t p8[8];
  // The number is odd and above 2 to the power 53, about 9.007e15, so a double could not hold it
  // exactly. A detour through DBLE would show in the last digits.
  platform::Int64ToComp(12345678901234567LL, p8);
  AddVectItem(list, 'P', std::string_view(reinterpret_cast<char*>(p8), 8));
  EXPECT_EQ(Show(Eval(count)), "LONG 5");
  // Positions count from 1: "abc" was added second.
  EXPECT_EQ(Show(Eval(find)), "LONG 2");
  EXPECT_EQ(Show(Eval(findLong)), "LONG 1");
  EXPECT_EQ(Show(Eval(get1)), "CHAR '7'");
  EXPECT_EQ(Show(Eval(get2)), "CHAR 'abc'");
  EXPECT_EQ(Show(Eval(get3)), "CHAR 'true'");
  EXPECT_EQ(Show(Eval(get4)), "CHAR '1.5E+0011'");
  EXPECT_EQ(Show(Eval(get5)), "CHAR '12345678901234567'");
  // A position behind the last of the five items gives an empty text and no error.
  EXPECT_EQ(Show(Eval(get9)), "CHAR ''");
}

}  // namespace
}  // namespace qvo::langtest

namespace qvo::langtest {
namespace {

TEST_F(LangTest, RecordIdentificationTextJoinsLiteralsAndItems) {
  TTaskRec* task = nullptr;
  AppendActiveTask(task);
  testkit::TaskBuilder tb;
  tb.Field("N", 'I');
  // LastItem names the item added last, so it is read before the next field is added.
  const uint16_t n = tb.LastItem();
  tb.Field("DAT", 'D');
  const uint16_t d = tb.LastItem();
  // A part with item 0 is a literal given by its text; other parts name an item and leave the text
  // empty.
  tb.Composite("ID", {{0, "A"}, {n, ""}, {d, ""}});
  const uint16_t id = tb.LastItem();
  // Numbers read as WRITE shows them: a COMP as its digits, not as a
  // 23-character exponent form.
  tb.Field("ICO", 'P');
  const uint16_t ico = tb.LastItem();
  tb.Field("K", 'R');
  const uint16_t k = tb.LastItem();
  tb.Field("X", 'X');
  const uint16_t x = tb.LastItem();
  tb.Composite("ID2", {{ico, ""}, {k, ""}, {x, ""}});
  const uint16_t id2 = tb.LastItem();
  tb.Build(task->Descr);
  task->Descr.PrepareBindings();
  uint8_t value[4], date[4], comp[8], real[6], extn[10];
  platform::LePutI32(value, 5);
  // 876582 days are six cycles of 400 years with 146097 days each, so the expected 01.01.4000
  // means that day 0 is 01.01.1600.
  platform::LePutI32(date, 876582);
  platform::Int64ToComp(64581, comp);
  platform::DoubleToReal48(2.5, real);
  platform::LongDoubleToExtended(100000, extn);
  // The bindings point to the local arrays, which must live until the last text is built.
  task->Descr.Binding(n).Value = value;
  task->Descr.Binding(d).Value = date;
  task->Descr.Binding(ico).Value = comp;
  task->Descr.Binding(k).Value = real;
  task->Descr.Binding(x).Value = extn;
  task->IdentItem = id;
  SetCurrentTask(task);
  std::string text;
  BuildRecordIdentText(text);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  // Each part is led by three blanks, the first one too. The literal stands in quotes, items as
  // name and value.
  EXPECT_EQ(text, "   'A'   N: 5   DAT: 01.01.4000");
  task->IdentItem = n;
  // The text is appended to what the string already holds, so the "x" stays in front. An item that
  // is no composite gives just its own part.
  text = "x";
  BuildRecordIdentText(text);
  EXPECT_EQ(text, "x   N: 5");
  task->IdentItem = id2;
  text.clear();
  BuildRecordIdentText(text);
  EXPECT_EQ(text, "   ICO: 64581   K: 2.5   X: 100000");
}

}  // namespace
}  // namespace qvo::langtest
