// VC statements, LINKSHTS and the saved-record statements as small programs.
#include "lang/interp.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"

namespace qvo::langtest {
namespace {

// Opcodes handed to St for each statement. They have to agree with the numbers the interpreter
// dispatches on, since nothing here checks them by name.
enum : uint8_t {
  FILL = 7, WRITE = 9, MTSAVEREC = 53, MTRESTREC = 54, MTCOMPREC = 55, KILLSAVREC = 56, VCADD = 98,
  VCDELETE = 99, VCINSERT = 100, VCGET = 101, VCCLEAR = 102, VCFREE = 103, SETOPTIONS = 36, DVDELETE = 61,
  RANDSEED = 123, LINKSHTS = 124,
};

// Adds nothing to ProtocolTest but the suite name. The tests queue statements with St, whose
// return value is the statement's number, so a run can be stopped at one statement and resumed at
// the next.
class Statements : public ProtocolTest {};

// Out gets one '|' after each written value, so the expected text lists the nine values of the
// four WRITEs in order.
TEST_F(Statements, VectorsAddInsertGetAndDelete) {
  const int v = b.Variable("V", kTypeVect);
  const int code = b.Variable("K", kTypeLong);
  const int t = b.Variable("T", kTypeChar, 11);
  const int n = b.Variable("N", kTypeLong);
  St(VCADD, {{b.Var(v)}, {b.LitLong(7)}, {b.Var(code)}});
  St(VCADD, {{b.Var(v)}, {b.LitText("abc")}, {b.Var(code)}});
  // Position 0 inserts in front: the items become true, 7, "abc". That is why "abc" is then found
  // at index 3 and item 1 reads "true".
  St(VCINSERT, {{b.Var(v)}, {b.LitLong(0)}, {b.LitBool(true)}, {b.Var(code)}});
  St(WRITE, {{b.Var(v), Fn(TBuiltin::VCCOUNT, 1)}, {b.Var(v), b.LitText("abc"), Fn(TBuiltin::VCINDEXOF, 2)}, {b.Var(v), b.LitLong(1), Fn(TBuiltin::VCGETS, 2)}}, 3);
  St(VCGET, {{b.Var(v)}, {b.LitLong(3)}, {b.Var(t)}, {b.Var(code)}});
  St(VCGET, {{b.Var(v)}, {b.LitLong(2)}, {b.Var(n)}, {b.Var(code)}});
  St(WRITE, {{b.Var(t)}, {b.Var(n)}, {b.Var(code)}}, 3);
  // Item 9 of 3 does not exist: K becomes 4 and the run goes on, where a successful get leaves 0.
  St(VCGET, {{b.Var(v)}, {b.LitLong(9)}, {b.Var(n)}, {b.Var(code)}});
  St(VCDELETE, {{b.Var(v)}, {b.LitLong(1)}});
  St(WRITE, {{b.Var(code)}, {b.Var(v), Fn(TBuiltin::VCCOUNT, 1)}}, 2);
  St(VCCLEAR, {{b.Var(v)}});
  St(WRITE, {{b.Var(v), Fn(TBuiltin::VCCOUNT, 1)}}, 1);
  EXPECT_EQ(RunAll(), "3|3|true|abc|7|0|4|2|0|");
}

// A vector added to a vector is held by its handle: VCGET gives it back as
// it stands then, an emptied one when it was freed, and the vector a deleted
// dynamic array held keeps its items with the program.
TEST_F(Statements, AVectorItemComesBackAsTheVectorItHolds) {
  // W is the vector held, V the one holding it, and Z receives what VCGET gives back.
  const int w = b.Variable("W", kTypeVect);
  const int v = b.Variable("V", kTypeVect);
  const int z = b.Variable("Z", kTypeVect);
  const int code = b.Variable("K", kTypeLong);
  const int n = b.Variable("N", kTypeLong);
  St(VCADD, {{b.Var(w)}, {b.LitText("abc")}, {b.Var(code)}});
  St(VCADD, {{b.Var(v)}, {b.Var(w)}, {b.Var(code)}});
  St(VCGET, {{b.Var(v)}, {b.LitLong(1)}, {b.Var(z)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}, {b.Var(z), Fn(TBuiltin::VCCOUNT, 1)}, {b.Var(z), b.LitLong(1), Fn(TBuiltin::VCGETS, 2)}}, 3);
  // Z is a copy: what is added to it stays out of W.
  St(VCADD, {{b.Var(z)}, {b.LitText("z")}, {b.Var(code)}});
  St(WRITE, {{b.Var(w), Fn(TBuiltin::VCCOUNT, 1)}}, 1);
  // W grows after it was added to V, so the next VCGET must show 2 items, not the 1 it had at that
  // time.
  St(VCADD, {{b.Var(w)}, {b.LitText("def")}, {b.Var(code)}});
  St(VCGET, {{b.Var(v)}, {b.LitLong(1)}, {b.Var(z)}, {b.Var(code)}});
  St(WRITE, {{b.Var(z), Fn(TBuiltin::VCCOUNT, 1)}}, 1);
  St(VCFREE, {{b.Var(w)}});
  // Freeing W does not make the item in V invalid: the get still reports 0 and leaves Z with no
  // items.
  St(VCGET, {{b.Var(v)}, {b.LitLong(1)}, {b.Var(z)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}, {b.Var(z), Fn(TBuiltin::VCCOUNT, 1)}}, 2);
  // A vector item asked for into a number is refused.
  St(VCGET, {{b.Var(v)}, {b.LitLong(1)}, {b.Var(n)}, {b.Var(code)}});
  b.Build(p);
  // RunProgram is called directly because this run is meant to end in a failure, and its text is
  // compared apart from the output.
  RunProgram(p, 1, kRunToEnd);
  EXPECT_EQ(Out, "0|1|abc|1|2|0|0|");
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Interní chyba č.573 v programu úlohy.");
  ErrorText.clear();
  Out.clear();
  ProgramBuilder other;
  // Builder and program are both replaced, so the variable numbers above no longer apply; the
  // second program declares its own.
  b = std::move(other);
  p = TTaskProgram{};
  const int v2 = b.Variable("V", kTypeVect);
  const int z2 = b.Variable("Z", kTypeVect);
  const int code2 = b.Variable("K", kTypeLong);
  const int r2 = b.Variable("R", kTypeLong);
  const int dyn2 = b.Unallocated("DYN", kTypeVect, 0, {{1, 2}});
  St(FILL, {{b.Var(dyn2), b.LitLong(2), Fn(TBuiltin::DVNEW, 2)}, {b.Var(r2)}}, 1);
  St(VCADD, {{b.LitLong(1), b.Var(dyn2, 1)}, {b.LitText("xy")}, {b.Var(code2)}});
  St(VCADD, {{b.Var(v2)}, {b.LitLong(1), b.Var(dyn2, 1)}, {b.Var(code2)}});
  St(DVDELETE, {{b.Var(dyn2)}});
  // The array is allocated again under the same name, so a mix-up between the held vector and the
  // new element 1 would show: Z must have "xy" while DYN[1] counts 0.
  St(FILL, {{b.Var(dyn2), b.LitLong(2), Fn(TBuiltin::DVNEW, 2)}, {b.Var(r2)}}, 1);
  St(VCGET, {{b.Var(v2)}, {b.LitLong(1)}, {b.Var(z2)}, {b.Var(code2)}});
  St(WRITE, {{b.Var(code2)}, {b.Var(z2), Fn(TBuiltin::VCCOUNT, 1)}, {b.Var(z2), b.LitLong(1), Fn(TBuiltin::VCGETS, 2)},
             {b.LitLong(1), b.Var(dyn2, 1), Fn(TBuiltin::VCCOUNT, 1)}}, 4);
  EXPECT_EQ(RunAll(), "0|1|xy|0|");
}

// Of the values 1 to 25 the first twenty stay, so the last one kept is 20 and 21 to 25 are
// dropped.
TEST_F(Statements, LinkShtsKeepsTwentyAndDropsALoneZero) {
  std::vector<std::vector<TExprItem>> values;
  for (int i = 1; i <= 25; ++i) values.push_back({b.LitLong(i)});
  St(LINKSHTS, values, 25);
  b.Build(p);
  RunProgram(p, 1, 2147483647);
  ASSERT_EQ(p.LinkedParts.size(), 20u);
  EXPECT_EQ(p.LinkedParts.back(), 20);
  ProgramBuilder other;
  b = std::move(other);
  p = TTaskProgram{};
  St(LINKSHTS, {{b.LitLong(0)}}, 1);
  b.Build(p);
  RunProgram(p, 1, 2147483647);
  EXPECT_TRUE(p.LinkedParts.empty());
}

// An active task whose record holds one text field of Len characters at
// offset 4 (and one byte behind it).
TTaskRec* MakeTask(const char* field, int len) {
  // AppendActiveTask sets the pointer; the task is filled in only after it.
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->FieldTable = std::make_unique<TDbFieldTable>();
  TFieldDescr f;
  f.Name = field;
  f.Type = 'C';
  f.Length = uint8_t(len);
  f.Offset = 4;
  t->FieldTable->Fields.push_back(f);
  // For a length of 3 the record has 8 bytes: 0 to 3 before the field, 4 to 6 the text, 7 behind
  // it.
  t->RecordLength = 4 + len + 1;
  t->RecordBuffer.assign(size_t(t->RecordLength), ' ');
  t->Complex = std::make_unique<TDataComplex>();
  // Only a borrowed pointer: the task's FieldTable owns the fields and must stay in place as long
  // as Complex uses them.
  t->Complex->Fields = t->FieldTable.get();
  return t;
}

// The records are 8 and 10 bytes long, so a copy saved from task 1 does not fit task 2.
TEST_F(Statements, SavedRecordsKeepTheLaterCopyAndCheckTheLayout) {
  TTaskRec* t1 = MakeTask("A", 3);
  TTaskRec* t2 = MakeTask("B", 5);
  SetCurrentTask(t1);
  const int code = b.Variable("K", kTypeLong);
  const int v = b.Variable("V", kTypeVect);
  // A save under number 0 is refused with code 4.
  St(MTSAVEREC, {{b.LitLong(1)}, {b.LitLong(0)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}}, 1);
  // Nothing has been saved yet, which gives code 2. Once a copy has been saved, a restore that
  // finds no fitting one gives 3 instead, as in the two cases further down.
  St(MTRESTREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}}, 1);
  St(MTSAVEREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(code)}});
  // The number of this WRITE splits the run, so the test can change the record between the first
  // and the second save.
  const int marker = St(WRITE, {{b.Var(code)}}, 1);
  St(MTSAVEREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(code)}});
  St(MTRESTREC, {{b.LitLong(2)}, {b.LitLong(5)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}}, 1);
  St(MTCOMPREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(v)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}, {b.Var(v), Fn(TBuiltin::VCCOUNT, 1)}}, 2);
  St(MTRESTREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}}, 1);
  St(KILLSAVREC, {{b.LitLong(5)}});
  St(MTRESTREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(code)}});
  St(WRITE, {{b.Var(code)}}, 1);
  b.Build(p);
  // Between the two saves the record changes: the later copy is kept.
  RunProgram(p, 1, marker);
  std::memcpy(t1->RecordBuffer.data() + 4, "xyz", 3);
  RunProgram(p, marker + 1, marker + 1);
  ASSERT_EQ(p.SavedRecords.size(), 1u);
  EXPECT_EQ(std::string(p.SavedRecords[0].Bytes.begin() + 4, p.SavedRecords[0].Bytes.begin() + 7), "xyz");
  // The record now differs from the saved "xyz" in its one field: MTCOMPREC puts 1 item in V, and
  // the restore must bring "xyz" back.
  std::memcpy(t1->RecordBuffer.data() + 4, "abc", 3);
  RunProgram(p, marker + 2, 2147483647);
  EXPECT_EQ(Out, "4|2|0|3|0|1|0|3|");
  EXPECT_EQ(std::string(t1->RecordBuffer.begin() + 4, t1->RecordBuffer.begin() + 7), "xyz");
  (void)t2;
}

// MTCOMPREC(1, 5, DYN[1], C[F()]) where F frees DYN and allocates DYN2 of
// the same size: the changed fields go to the vector DYN[1] named, and DYN2
// stays empty.
TEST_F(Statements, CompareRecordsIntoADynamicArrayItsTargetFrees) {
  TTaskRec* t = MakeTask("A", 3);
  SetCurrentTask(t);
  const int dyn = b.Unallocated("DYN", kTypeVect, 0, {{1, 2}});
  const int dyn2 = b.Unallocated("DYN2", kTypeVect, 0, {{1, 2}});
  const int codes = b.Variable("C", kTypeLong, 0, {{1, 2}});
  const int r = b.Variable("R", kTypeLong);
  St(FILL, {{b.Var(dyn), b.LitLong(2), Fn(TBuiltin::DVNEW, 2)}, {b.Var(r)}}, 1);
  const int save = St(MTSAVEREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.LitLong(1), b.Var(codes, 1)}});
  // The call yields the subscript of C, so its type is set to the LONG that F is declared with
  // below.
  TExprItem call = b.Call(1, 0);
  call.Type = kTypeLong;
  St(MTCOMPREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.LitLong(1), b.Var(dyn, 1)}, {call, b.Var(codes, 1)}});
  St(WRITE, {{b.LitLong(1), b.Var(codes, 1)}, {b.LitLong(1), b.Var(dyn2, 1), Fn(TBuiltin::VCCOUNT, 1)}}, 2);
  St(18);
  // F's body starts here; 61 is DVDELETE. It frees DYN while MTCOMPREC is still evaluating its
  // operands, after DYN[1] has been named.
  const int body = St(61, {{b.Var(dyn)}});
  St(FILL, {{b.Var(dyn2), b.LitLong(2), Fn(TBuiltin::DVNEW, 2)}, {b.Var(r)}}, 1);
  St(20, {{b.LitLong(1)}});
  b.Function("F", kTypeLong, uint16_t(body), 0);
  b.Build(p);
  RunProgram(p, 1, save);
  // Without a changed field the comparison would have nothing to store, and an empty DYN2 would
  // prove nothing.
  std::memcpy(t->RecordBuffer.data() + 4, "xyz", 3);
  RunProgram(p, save + 1, kRunToEnd);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  EXPECT_EQ(Out, "0|0|");
}

// A statement whose number operand cannot become a LONG stops the run and
// changes nothing: the saved copies, the vector, the random seed.
TEST_F(Statements, ARefusedNumberOperandChangesNothing) {
  // Each case runs a statement whose operand 3e9 lies above the largest LONG, 2147483647.
  struct Case {
    const char* name;
    uint8_t op;
  };
  const Case cases[] = {{"KILLSAVREC", KILLSAVREC}, {"VCDELETE", VCDELETE}, {"RANDSEED", RANDSEED}};
  for (const Case& c : cases) {
    // The fixture is set up once for the whole test, so each case clears the global state itself;
    // otherwise tasks, seed and output of the previous case would carry over.
    ResetLanguageState();
    ResetTaskState();
    ResetFailureState();
    Out.clear();
    ProgramBuilder other;
    b = std::move(other);
    p = TTaskProgram{};
    TTaskRec* t = MakeTask("A", 3);
    SetCurrentTask(t);
    const int code = b.Variable("K", kTypeLong);
    const int v = b.Variable("V", kTypeVect);
    St(MTSAVEREC, {{b.LitLong(1)}, {b.LitLong(5)}, {b.Var(code)}});
    St(VCADD, {{b.Var(v)}, {b.LitText("a")}, {b.Var(code)}});
    // Sets a known seed, so that a refused RANDSEED that still stored something would show as a
    // value other than 77.
    St(RANDSEED, {{b.LitLong(77)}});
    if (c.op == VCDELETE) St(VCDELETE, {{b.Var(v)}, {b.LitDble(3e9)}});
    else St(c.op, {{b.LitDble(3e9)}});
    const std::string out = RunAll();
    // Fifteen characters cover "ERROR " and the first word of the message; the rest is left
    // unchecked.
    EXPECT_EQ(out.substr(0, 15), "ERROR Konstantu") << c.name << ": " << out;
    EXPECT_EQ(p.SavedRecords.size(), 1u) << c.name;
    EXPECT_TRUE(p.HasSavedList) << c.name;
    EXPECT_EQ(RandSeed, 77u) << c.name;
    // Variable numbers start at 1 and the address table at 0, hence the minus one.
    const TVectList* l = VectorOfSlot(p, p.VarAddress[size_t(v) - 1], false);
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->count, 1) << c.name;
  }
}

}  // namespace
}  // namespace qvo::langtest
