// The statement loop and the control and value statements, as small programs
// made with the builder; protocol output captured line by line.
#include "common/workbudget.h"
#include "lang/interp.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"

namespace qvo::langtest {
namespace {

// Each piece the protocol gets on its own line: "W", 1 when it ends a line, the text.
void Capture(std::string_view text, bool lineEnd) {
  // The protocol's text is in CP1250 and the expected strings are UTF-8, hence the conversion. An
  // empty piece that ends a line shows as "W 1 " with nothing after it.
  Out += "W ";
  Out += lineEnd ? "1 " : "0 ";
  Out += Cp1250ToUtf8(text);
  Out += "\n";
}

// Statement codes as the interpreter numbers them; St puts them into the program as they are, so a
// changed number here would run another statement. Some tests below give further codes as bare
// numbers.
enum : uint8_t {
  FOR = 1, FORI = 2, ENDFOR = 3, IF = 4, ELSE = 5, TEST = 6, FILL = 7, WRITE = 9, WRITELN = 10, ID = 11,
  ERROR_ = 17, EXIT = 18, RETURN = 20, HALT = 21, BREAK = 34, CONTINUE = 35, SETNULL = 37, DATEDIFF = 96,
  DATEDIFFDDY = 97, RANDSEED = 123,
};

class Interpreter : public ProtocolTest {
 public:
  // The newline closes the ERROR text that RunAll adds after a failed run, so that it stands on a
  // line of its own like the captured pieces.
  Interpreter() : ProtocolTest(Capture, "\n") {}
  // Variables are numbered from 1, VarAddress from 0. Fits just a kTypeLong variable that has its
  // storage, since four bytes are read at its address.
  int32_t Long(int v) { return platform::LeGetI32(p.VarAddress[size_t(v) - 1]); }
};

// The FOR is added before its ENDFOR has a number, so its jump target is filled in afterwards with
// SetTarget; the other loops here are built the same way. The variable is stepped before the range
// is tested, which is why it ends at 4.
TEST_F(Interpreter, ForRunsItsRangeAndLeavesTheVariableBehindIt) {
  const int i = b.Variable("I", kTypeLong);
  const int f = St(FOR, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(3)}, {b.LitLong(1)}});
  St(WRITE, {{b.Var(i)}}, 1);
  const int e = St(ENDFOR);
  b.SetTarget(f, uint16_t(e));
  EXPECT_EQ(RunAll(), "W 0 1\nW 0 2\nW 0 3\n");
  EXPECT_EQ(Long(i), 4);
}

// A run without a protocol has no stop button: an on-line check that loops
// (a loop of millions of passes, a jump back) is refused, naming the program,
// once its statements pass the bound of the work; within it the loop runs out.
class BoundedRun : public Interpreter {
 public:
  // A FOR of Passes empty passes, then a WRITE; what the run wrote.
  std::string RunLoop(int32_t passes) {
    // The refusal names the program by this title, and the expected text is made with the same
    // one.
    p.Title = "KONTROLA";
    i = b.Variable("I", kTypeLong);
    const int f = St(FOR, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(passes)}, {b.LitLong(1)}});
    b.SetTarget(f, uint16_t(St(ENDFOR)));
    St(WRITE, {{b.LitText("end")}}, 1);
    return RunAll();
  }
  // The number of the loop variable, not its value. It is 0 until RunLoop has made the variable,
  // so Long(i) may be called only after that.
  int i = 0;
};

TEST_F(BoundedRun, ALoopPastTheBoundOfTheWorkIsRefused) {
  // Two statements a pass: three million passes are past two million steps.
  EXPECT_EQ(RunLoop(3000000), "ERROR " + Cp1250ToUtf8(FileWorkRefusal("KONTROLA")) + "\n");
  // The variable stopped short of the range, so the run was broken off inside the loop and not
  // after it.
  EXPECT_LT(Long(i), 3000000);
}

TEST_F(BoundedRun, ALoopWithinTheBoundRunsOut) {
  EXPECT_EQ(RunLoop(1000), "W 0 end\n");
  EXPECT_EQ(Long(i), 1001);
}

// With step -2 from 5 the variable takes 5, 3 and 1, and -1 lies past the end. The empty outer
// loop has to jump by its target: looking for the next ENDFOR would stop at the one of the inner
// FORI.
TEST_F(Interpreter, ForDownwardAndEmptyRanges) {
  const int i = b.Variable("I", kTypeLong);
  const int j = b.Variable("J", kTypeLong);
  const int f1 = St(FOR, {{b.Var(i)}, {b.LitLong(5)}, {b.LitLong(1)}, {b.LitLong(-2)}});
  St(WRITE, {{b.Var(i)}}, 1);
  b.SetTarget(f1, uint16_t(St(ENDFOR)));
  // 5 TO 1 with step 1 runs nothing, also with a FORI in its body.
  const int f2 = St(FOR, {{b.Var(i)}, {b.LitLong(5)}, {b.LitLong(1)}, {b.LitLong(1)}});
  const int f3 = St(FORI, {{b.Var(j)}, {b.LitLong(1)}, {b.LitLong(1)}, {b.LitLong(2)}}, 0, 1);
  St(WRITE, {{b.LitText("never")}}, 1);
  b.SetTarget(f3, uint16_t(St(ENDFOR)));
  b.SetTarget(f2, uint16_t(St(ENDFOR)));
  St(WRITE, {{b.LitText("after")}}, 1);
  EXPECT_EQ(RunAll(), "W 0 5\nW 0 3\nW 0 1\nW 0 after\n");
}

// The step comes first after the variable, then pairs of bounds, and the last number given to St
// is the count of pairs. The first loop has 1 to 2 and 5 to 4, and the second pair runs nothing;
// the next loop runs 1 to 1 and then goes on with 7 to 8.
TEST_F(Interpreter, ForiRunsItsIntervals) {
  const int i = b.Variable("I", kTypeLong);
  const int f1 = St(FORI, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(1)}, {b.LitLong(2)}, {b.LitLong(5)}, {b.LitLong(4)}}, 0, 2);
  St(WRITE, {{b.Var(i)}}, 1);
  b.SetTarget(f1, uint16_t(St(ENDFOR)));
  const int f2 = St(FORI, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(1)}, {b.LitLong(1)}, {b.LitLong(7)}, {b.LitLong(8)}}, 0, 2);
  St(WRITE, {{b.Var(i)}}, 1);
  b.SetTarget(f2, uint16_t(St(ENDFOR)));
  EXPECT_EQ(RunAll(), "W 0 1\nW 0 2\nW 0 1\nW 0 7\nW 0 8\n");
}

// Each outer pass writes the pairs for J = 1 and J = 2, then breaks. That the outer loop goes on
// to I = 2 shows that BREAK took just one loop off.
TEST_F(Interpreter, BreakLeavesOnlyTheInnermostLoop) {
  const int i = b.Variable("I", kTypeLong);
  const int j = b.Variable("J", kTypeLong);
  const int outer = St(FOR, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(2)}, {b.LitLong(1)}});
  const int inner = St(FOR, {{b.Var(j)}, {b.LitLong(1)}, {b.LitLong(5)}, {b.LitLong(1)}});
  St(WRITE, {{b.Var(i)}, {b.Var(j)}}, 2);
  const int cond = St(IF, {{b.Var(j), b.LitLong(2), Op(kOpGe)}});
  St(BREAK);
  // A false IF skips the BREAK at cond + 1 and lands on the inner ENDFOR.
  b.SetTarget(cond, uint16_t(cond + 2));
  b.SetTarget(inner, uint16_t(St(ENDFOR)));
  b.SetTarget(outer, uint16_t(St(ENDFOR)));
  EXPECT_EQ(RunAll(), "W 0 1\nW 0 1\nW 0 1\nW 0 2\nW 0 2\nW 0 1\nW 0 2\nW 0 2\n");
}

TEST_F(Interpreter, IfElseFillAndHalt) {
  const int x = b.Variable("X", kTypeLong);
  St(FILL, {{b.LitLong(7)}, {b.Var(x)}}, 1);
  const int cond = St(IF, {{b.Var(x), b.LitLong(7), Op(kOpEq)}});
  St(WRITE, {{b.LitText("yes")}}, 1);
  const int els = St(ELSE);
  St(WRITE, {{b.LitText("no")}}, 1);
  // The IF goes to the statement after ELSE when false. ELSE itself is reached at the end of the
  // true branch and jumps over the "no" to HALT.
  b.SetTarget(cond, uint16_t(els + 1));
  b.SetTarget(els, uint16_t(els + 2));
  St(HALT);
  St(WRITE, {{b.LitText("after halt")}}, 1);
  EXPECT_EQ(RunAll(), "W 0 yes\n");
  EXPECT_EQ(p.Run.HaltFlag, 1);
}

TEST_F(Interpreter, ExitStopsOnItsStatementAndEmptyRangesRunNothing) {
  St(WRITE, {{b.LitText("a")}}, 1);
  const int exit = St(EXIT);
  St(WRITE, {{b.LitText("b")}}, 1);
  EXPECT_EQ(RunAll(), "W 0 a\n");
  // EXIT leaves NextStatement on its own number and not on the one behind it.
  EXPECT_EQ(p.NextStatement, exit);
  Out.clear();
  // The first statement lies after the last, so nothing runs and NextStatement keeps the start it
  // was given.
  RunProgram(p, 3, 2);
  EXPECT_EQ(Out, "");
  EXPECT_EQ(p.NextStatement, 3);
}

// K1 has no text block, so its failed TEST writes the default text. K2 has two blocks: the second
// line of the first is indented by five, the width of "K2 : ", and the value 42 follows the texts.
// The TEST that holds writes nothing.
TEST_F(Interpreter, TestWritesItsTextBlocksOrTheDefault) {
  St(ID, {{b.LitText("K1")}});
  St(TEST, {{b.LitBool(false)}});
  St(ID, {{b.LitText("K2")}});
  St(TEST, {{b.LitBool(false)}, {b.LitLong(42)}}, 1);
  St(TEST, {{b.LitBool(true)}});
  b.TextBlock("K2", "First line\r\nSecond");
  b.TextBlock("K2", "Linked", 3);
  EXPECT_EQ(RunAll(),
            "W 0 Chyba bez popisu\nW 1 \n"
            "W 0 K2 : First line\nW 1 \nW 0      Second\nW 1 \nW 1 \nW 0 " + std::string(18, ' ') + "Linked\nW 0 42\nW 1 \n");
  EXPECT_EQ(p.Run.TestFlag, 1);
  EXPECT_EQ(p.ErrorFlag, 1);
}

// From 15.1.2020 to 20.3.2021 is 1 year, 2 months and 5 days, written as days, months, years. With
// the dates exchanged the result is the same and not negative.
TEST_F(Interpreter, DateDifferencesInEitherOrder) {
  const int d = b.Variable("D", kTypeLong), m = b.Variable("M", kTypeLong), y = b.Variable("Y", kTypeLong);
  auto date = [&](int dd, int mm, int yy) { return std::vector{b.LitLong(dd), b.LitLong(mm), b.LitLong(yy), Fn(TBuiltin::DMYTODATE, 3)}; };
  St(DATEDIFF, {date(15, 1, 2020), date(20, 3, 2021), {b.Var(d)}, {b.Var(m)}, {b.Var(y)}});
  St(WRITE, {{b.Var(d)}, {b.Var(m)}, {b.Var(y)}}, 3);
  St(DATEDIFF, {date(20, 3, 2021), date(15, 1, 2020), {b.Var(d)}, {b.Var(m)}, {b.Var(y)}});
  St(WRITE, {{b.Var(d)}, {b.Var(m)}, {b.Var(y)}}, 3);
  EXPECT_EQ(RunAll(), "W 0 5\nW 0 2\nW 0 1\nW 0 5\nW 0 2\nW 0 1\n");
}

TEST_F(Interpreter, FunctionsReturnTheirValues) {
  const int x = b.Variable("X", kTypeLong);
  const int param = b.Variable("P", kTypeLong);
  // Statement 1..2: the main part; statement 3: the function's RETURN P * 2.
  St(FILL, {{b.LitLong(21), }, {b.Var(x)}}, 1);
  const int call = St(WRITE, {{b.Var(x), b.Call(0, 1)}}, 1);
  // Keeps the main part from running on into the function's body, where a RETURN outside a call
  // would end the run with an error.
  St(EXIT);
  const int body = St(RETURN, {{b.Var(param), b.LitLong(2), Op(kOpMul)}});
  const int f = b.Function("DVAKRAT", kTypeLong, uint16_t(body), uint16_t(param));
  // Built here and not by RunAll, because the call item can be changed only between the building
  // and the run. FirstItem counts from 1 and Items from 0, so the index FirstItem without a
  // subtraction is the second item of the expression, the call after X.
  b.Build(p);
  // The call item names function 0 until the function exists: fix it here.
  p.Items[size_t(p.Statements[size_t(call) - 1].FirstItem)].N1 = f;
  p.Items[size_t(p.Statements[size_t(call) - 1].FirstItem)].Type = kTypeLong;
  RunProgram(p, 1, kRunToEnd);
  EXPECT_EQ(Out, "W 0 42\n");
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  // A function run on its own leaves its value in the result.
  platform::LePutI32(p.VarAddress[size_t(param) - 1], 5);
  // With no call to pass an argument, the parameter's storage was set to 5 by hand; the function's
  // number tells RunProgram that RETURN is allowed, and 5 * 2 stays in p.Result.
  RunProgram(p, body, kRunToEnd, f);
  EXPECT_EQ(Show(p.Result), "LONG 10");
}

TEST_F(Interpreter, DamagedControlFlowEndsTheRunWithAText) {
  struct Case { const char* name; std::function<void(Interpreter&)> make; const char* expect; };
  const std::vector<Case> cases = {
      {"ENDFOR without FOR", [](Interpreter& t) { t.St(ENDFOR); }, "ERROR Interní chyba č.1226 v programu úlohy.\n"},
      {"BREAK without FOR", [](Interpreter& t) { t.St(BREAK); }, "ERROR Interní chyba č.1226 v programu úlohy.\n"},
      {"RETURN outside a function", [](Interpreter& t) { t.St(RETURN, {{t.b.LitLong(1)}}); },
       "ERROR Interní chyba č.485 v programu úlohy.\n"},
      {"declaration reached", [](Interpreter& t) { t.b.Statement(63); }, "ERROR Interní chyba č.222 v programu úlohy.\n"},
      {"step 0",
       [](Interpreter& t) {
         const int i = t.b.Variable("I", kTypeLong);
         t.St(FOR, {{t.b.Var(i)}, {t.b.LitLong(1)}, {t.b.LitLong(3)}, {t.b.LitLong(0)}}, 2);
         t.St(ENDFOR);
       },
       "ERROR Krok cyklu nesmí být 0.\n"},
      {"eleven nested loops",
       [](Interpreter& t) {
         const int i = t.b.Variable("I", kTypeLong);
         // Loop k is statement k + 1 and closes at 22 - k: the outermost at 22, the innermost,
         // statement 11, at 12. Each range is 1 to 1, so every FOR is entered and the depth really
         // grows.
         for (int k = 0; k < 11; ++k) t.St(FOR, {{t.b.Var(i)}, {t.b.LitLong(1)}, {t.b.LitLong(1)}, {t.b.LitLong(1)}}, uint16_t(22 - k));
         for (int k = 0; k < 11; ++k) t.St(ENDFOR);
       },
       "ERROR Příliš hluboké vnoření cyklů.\n"},
  };
  for (const Case& c : cases) {
    // Builder and program start anew for each case; otherwise the statements of the earlier cases
    // would run first and give their error again.
    ProgramBuilder fresh;
    b = std::move(fresh);
    p = TTaskProgram{};
    Out.clear();
    ErrorText.clear();
    c.make(*this);
    EXPECT_EQ(RunAll(), c.expect) << c.name;
  }
  ErrorText.clear();
}

// The C++ loops make six FILL statements, which set M[i,j] to 10 * i + j, so each value shows its
// own indices. One index leaves a row, none the whole array; the elements come out in one piece
// with the last index moving fastest.
TEST_F(Interpreter, WriteOfASubArrayWritesEachElement) {
  const int m = b.Variable("M", kTypeLong, 0, {{1, 2}, {1, 3}});
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j)
      St(FILL, {{b.LitLong(10 * i + j)}, {b.LitLong(i), b.LitLong(j), b.Var(m, 2)}}, 1);
  St(WRITE, {{b.LitLong(2), b.Var(m, 1)}}, 1);
  St(WRITE, {{b.Var(m)}}, 1);
  EXPECT_EQ(RunAll(), "W 0 212223\nW 0 111213212223\n");
}

TEST_F(Interpreter, DateStatementsErrorFlagFieldAndDynamicArrays) {
  TTaskRec* task = nullptr;
  AppendActiveTask(task);
  SetCurrentTask(task);
  const int d = b.Variable("D", kTypeLong), m = b.Variable("M", kTypeLong), y = b.Variable("Y", kTypeLong);
  const int arr = b.Unallocated("DYN", kTypeLong, 0, {{1, 4}});
  const int field = b.TaskField("F", kTypeLong, 1, 7, 0);
  // The field is item 7 of the task, so the rights need at least seven entries.
  task->RecordBuffer.assign(8, 0);
  task->ItemRights.assign(7, 15);
  St(95, {{b.LitLong(29), b.LitLong(2), b.LitLong(2024), Fn(TBuiltin::DMYTODATE, 3)}, {b.Var(d)}, {b.Var(m)}, {b.Var(y)}});
  St(WRITE, {{b.Var(d)}, {b.Var(m)}, {b.Var(y)}}, 3);
  // From 1.3.2021 to 5.3.2024 is 1100 days: three years with one leap day make 1096, and 4 more.
  // The second result is those 4 days past the full years, the third the 3 years.
  St(DATEDIFFDDY, {{b.LitLong(1), b.LitLong(3), b.LitLong(2021), Fn(TBuiltin::DMYTODATE, 3)},
                   {b.LitLong(5), b.LitLong(3), b.LitLong(2024), Fn(TBuiltin::DMYTODATE, 3)}, {b.Var(d)}, {b.Var(m)}, {b.Var(y)}});
  St(WRITE, {{b.Var(d)}, {b.Var(m)}, {b.Var(y)}}, 3);
  St(ERROR_);
  St(33, {{b.Var(field)}});
  St(WRITE, {{b.Var(arr), b.LitLong(4), Fn(TBuiltin::DVNEW, 2)}}, 1);
  St(FILL, {{b.LitLong(9)}, {b.LitLong(4), b.Var(arr, 1)}}, 1);
  St(WRITE, {{b.LitLong(4), b.Var(arr, 1)}}, 1);
  St(61, {{b.Var(arr)}});
  St(WRITE, {{b.LitLong(4), b.Var(arr, 1)}}, 1);
  b.Build(p);
  // Works on the built program, so it has to come after Build and before the run.
  BuildRightsCopies(p, false, 0, 255);
  RunProgram(p, 1, kRunToEnd);
  // The 0 is what DVNEW returns when the array was made. The last WRITE adds no line, because DYN
  // is freed by then and the run ends there with the text checked below.
  EXPECT_EQ(Out, "W 0 29\nW 0 2\nW 0 2024\nW 0 1100\nW 0 4\nW 0 3\nW 0 0\nW 0 9\n");
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Proměnná DYN není alokována !");
  ErrorText.clear();
  EXPECT_EQ(p.ErrorFlag, 1);
  // ERROR raises ErrorFlag alone, where a failed TEST raises TestFlag too.
  EXPECT_EQ(p.Run.TestFlag, 0);
  EXPECT_EQ(p.ResultWord, 7);
}

// F(DYN[1]) whose body frees DYN and allocates DYN2: the parameter no longer
// reaches the freed block, nor the new one that may take its place.
TEST_F(Interpreter, ParameterIntoAFreedDynamicArrayIsRefused) {
  const int dyn = b.Unallocated("DYN", kTypeLong, 0, {{1, 4}});
  const int dyn2 = b.Unallocated("DYN2", kTypeLong, 0, {{1, 4}});
  const int param = b.Variable("P", kTypeLong);
  St(WRITE, {{b.Var(dyn), b.LitLong(4), Fn(TBuiltin::DVNEW, 2)}}, 1);
  const int call = St(WRITE, {{b.LitLong(1), b.Var(dyn, 1), b.Call(0, 1)}}, 1);
  // Not reached in the expected run. Had P still led into memory now held by DYN2, the 77 could
  // show up here.
  St(WRITE, {{b.LitLong(1), b.Var(dyn2, 1)}}, 1);
  St(EXIT);
  const int body = St(61, {{b.Var(dyn)}});
  St(WRITE, {{b.Var(dyn2), b.LitLong(4), Fn(TBuiltin::DVNEW, 2)}}, 1);
  St(FILL, {{b.LitLong(77)}, {b.Var(param)}}, 1);
  St(RETURN, {{b.LitLong(1)}});
  const int f = b.Function("F", kTypeLong, uint16_t(body), uint16_t(param));
  b.Build(p);
  // The call is the third item here, after the index and DYN, hence one more than in the test of
  // the function values.
  p.Items[size_t(p.Statements[size_t(call) - 1].FirstItem) + 1].N1 = f;
  p.Items[size_t(p.Statements[size_t(call) - 1].FirstItem) + 1].Type = kTypeLong;
  RunProgram(p, 1, kRunToEnd);
  // The second 0 comes from DVNEW inside the function: the freeing and the new array both succeed,
  // and just the later FILL of P ends the run.
  EXPECT_EQ(Out, "W 0 0\nW 0 0\n");
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Proměnná P není alokována !");
  ErrorText.clear();
}

// FOR DYN[1] := 1 TO 3 whose body frees DYN: the loop's end step finds its
// variable gone and says so, as any use of the freed array does.
TEST_F(Interpreter, ALoopVariableFreedInItsBodyEndsTheRunNamingIt) {
  const int dyn = b.Unallocated("DYN", kTypeLong, 0, {{1, 4}});
  St(WRITE, {{b.Var(dyn), b.LitLong(4), Fn(TBuiltin::DVNEW, 2)}}, 1);
  const int f = St(FOR, {{b.LitLong(1), b.Var(dyn, 1)}, {b.LitLong(1)}, {b.LitLong(3)}, {b.LitLong(1)}});
  St(WRITE, {{b.LitText("body")}}, 1);
  St(61, {{b.Var(dyn)}});
  b.SetTarget(f, uint16_t(St(ENDFOR)));
  St(WRITE, {{b.LitText("after")}}, 1);
  // One pass of the body and no "after": the run ends at ENDFOR, before the variable is stepped.
  EXPECT_EQ(RunAll(), "W 0 0\nW 0 body\nERROR Proměnná DYN není alokována !\n");
}

// FOR DYN[1] := 1 TO 3 whose body frees DYN and makes it again: the loop's
// variable was an element of the block that is gone, whatever address the
// new block has; the end step says so, naming the array.
TEST_F(Interpreter, ALoopVariableFreedAndMadeAgainInItsBodyEndsTheRunNamingIt) {
  const int dyn = b.Unallocated("DYN", kTypeLong, 0, {{1, 4}});
  St(WRITE, {{b.Var(dyn), b.LitLong(4), Fn(TBuiltin::DVNEW, 2)}}, 1);
  const int f = St(FOR, {{b.LitLong(1), b.Var(dyn, 1)}, {b.LitLong(1)}, {b.LitLong(3)}, {b.LitLong(1)}});
  St(WRITE, {{b.LitText("body")}}, 1);
  St(61, {{b.Var(dyn)}});
  St(WRITE, {{b.Var(dyn), b.LitLong(4), Fn(TBuiltin::DVNEW, 2)}}, 1);
  b.SetTarget(f, uint16_t(St(ENDFOR)));
  St(WRITE, {{b.LitText("after")}}, 1);
  // The second 0 shows that DYN is allocated again when ENDFOR is reached. A test of whether the
  // array exists would therefore pass; the text differs from that of an array merely freed.
  EXPECT_EQ(RunAll(), "W 0 0\nW 0 body\nW 0 0\nERROR Proměnná DYN byla uvolněna a alokována znovu !\n");
}

TEST_F(Interpreter, SetNullAndRandSeed) {
  const int r = b.Variable("R", kTypeReal);
  St(SETNULL, {{b.Var(r)}});
  St(WRITE, {{b.Var(r), Fn(TBuiltin::ISNULL, 1)}}, 1);
  St(RANDSEED, {{b.LitLong(12345)}});
  EXPECT_EQ(RunAll(), "W 0 ANO\n");
  // The statement sets the global seed to exactly the number given, with no draw in between.
  EXPECT_EQ(RandSeed, 12345u);
}

}  // namespace
}  // namespace qvo::langtest
