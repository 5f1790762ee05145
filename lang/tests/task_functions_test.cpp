// The built-ins of the current task and of the other active tasks, over two
// tasks installed on real complexes.
#include <gtest/gtest.h>

#include <functional>

#include "common/chars.h"
#include "common/failure.h"
#include "db/recordlayer.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/tests/lang_fixture.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/realcodec.h"
#include "tasks/fieldaccess.h"
#include "platform/scripted_ui.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using langtest::Fn;
using langtest::LangTest;
using langtest::Op;
using testkit::CheckTask;
using testkit::ProgramBuilder;

// Installs two real tasks, k as task 1 and current and m as task 2, seeds them with records, and
// runs small built programs against them. Eval evaluates a single expression and returns its
// printed value; SetDbField runs one statement and returns the error text. The tests share the
// tasks' record buffers, the current task and ErrorText, so SetUp and TearDown frame each test and
// both helpers clear ErrorText before they return.
class TaskFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names AL3R5S2 and BR5 are test data themselves: FieldFunctionsReadTheItemName reads the
    // numbers behind their letters. Their places as third and fourth field matter too, because
    // that test asks for offsets by position.
    k.fields = {{"ICO", 'C', 8}, {"OBRAT", 'I', 10}, {"AL3R5S2", 'I', 10}, {"BR5", 'I', 10}, {"CX", 'I', 10}};
    k.module.keys.push_back({"ICO", 8, 0});
    m.name = "m";
    // From FR on, the second letter of a name repeats its field type.
    // FieldTextOfRealAndLogicalFields picks the encoding by that letter, so a renamed field needs
    // its switch changed as well.
    m.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 20}, {"POCET", 'I', 10}, {"FR", 'R'}, {"FO", 'O'},
                {"FS", 'S'}, {"FX", 'X'}, {"FB", 'B'}, {"FP", 'P'}};
    m.module.keys.push_back({"ICO", 8, 0});
    k.Write(dir.path());
    m.Write(dir.path());
    // A failed ASSERT here makes gtest skip the test body, so no test runs on half-installed
    // tasks; TearDown still runs.
    ASSERT_TRUE(k.Activate(dir.path(), &m));
    ASSERT_EQ(ActiveTaskCount(), 2);
    // Task 2 is made current only while its records are added. The saved pointer must be put back
    // before k is seeded, since the code below reaches k's complex through CurrentTask.
    TTaskRec* saved = CurrentTask;
    SetCurrentTask(ActiveTask(2));
    ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", "00000001"}, {"NAZEV", "Pekárna"}, {"POCET", "-12"}}));
    ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", "00000002"}, {"NAZEV", "Mlýn"}, {"POCET", "7"}}));
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    // Leaves task 2 on its first record, which is why MTCRECNO expects 1 and MTDBFLDSTR of NAZEV
    // expects Pekárna.
    GoTop(CurrentTask->Complex.get());
    SetCurrentTask(saved);
    // Three records here against two in task 2, and a stop on record 2 rather than 1, give the
    // tasks different counts and positions. A built-in that read the wrong task would show it:
    // RECNR is 3 but MTRECNR is 2, CRECNO is 2 but MTCRECNO is 1.
    for (int i = 1; i <= 3; ++i)
      ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", "0000000" + std::to_string(i)}, {"OBRAT", "5"}}));
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    GotoRec(CurrentTask->Complex.get(), 2);
    ResetLanguageState();
  }
  // Runs before the fixture's members are destroyed, so the tasks are deactivated while their
  // directory and their CheckTask objects still exist.
  void TearDown() override {
    ResetLanguageState();
    CheckTask::Deactivate();
    ResetFailureState();
  }
  // Evaluates one expression of a fresh program in the current state.
  std::string Eval(const std::function<std::vector<TExprItem>(ProgramBuilder&)>& items) {
    ProgramBuilder b;
    // The builder returns the index of the expression it added, and evaluation starts from that
    // index once the program is built.
    const int first = b.Expr(items(b));
    TTaskProgram p;
    b.Build(p);
    EnterRunContext(nullptr, &p, kValueStackSize);
    int32_t n = first;
    TProgValue r;
    EvaluateExpression(n, r);
    // The value is turned into a string while the run context is still entered, so the returned
    // text does not depend on anything that LeaveRunContext gives up.
    const std::string shown = LangTest::Show(r);
    LeaveRunContext();
    // An error case must not leave its message behind for the next Eval of the same test.
    ErrorText.clear();
    return shown;
  }
  // The bytes of field Name in task 2's record.
  static uint8_t* FieldOfTask2(const char* name) {
    uint8_t* address = nullptr;
    int32_t index = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    GetFieldByName(ActiveTask(2), name, address, index, decimals, length, type);
    // EXPECT is used because gtest's ASSERT macros need a function returning void. An unknown name
    // is therefore reported as a failure and null is still returned, which callers have to check
    // before they read the bytes.
    EXPECT_NE(address, nullptr) << name;
    return address;
  }
  // Runs MTSETDBFLD on field Name of task 2 with Text; the error text it
  // left (cleared afterwards).
  static std::string SetDbField(const char* name, const char* text) {
    ProgramBuilder b;
    // Only the index of this first expression goes to the statement. The field name and the text
    // are added directly after it, so the three Expr calls must stay together and in this order:
    // handle, name, value.
    const int first = b.Expr({b.LitLong(2)});
    b.Expr({b.LitText(name)});
    b.Expr({b.LitText(text)});
    b.Statement(52, 0, first);  // MTSETDBFLD
    TTaskProgram p;
    b.Build(p);
    RunProgram(p, 1, kRunToEnd);
    FreeProgramContext(p);
    // Copied and converted before the clear, so that callers can compare it with the UTF-8
    // literals of this source.
    std::string error = Cp1250ToUtf8(ErrorText);
    ErrorText.clear();
    return error;
  }
  ui::ScriptedUi ui;
  // Holds the files that both tasks write. It is declared before k and m and is therefore
  // destroyed after them.
  testkit::TempDir dir;
  CheckTask k, m;
};

TEST_F(TaskFunctions, CurrentTaskAndOtherTasks) {
  using B = ProgramBuilder;
  struct Case {
    const char* name;
    // The items come from a function because literals must be added to the very builder whose
    // program is evaluated, and Eval makes a new one for each case.
    std::function<std::vector<TExprItem>(B&)> items;
    const char* expect;
  };
  // Items stand in postfix order: arguments first, then the built-in with its argument count. The
  // MTTASKHAN rows show that a name matches without regard to case (M finds m) and that the period
  // must match too: 0712 gives handle 2, 0713 gives -1. In the row with width 6, the text -12
  // comes back without padding.
  const std::vector<Case> cases = {
      {"TASK", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::TASK, 0)}; }, "CHAR 'K'"},
      {"PERIOD", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::PERIOD, 0)}; }, "CHAR '0712'"},
      {"PERIOD6", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::PERIOD6, 0)}; }, "CHAR '200712'"},
      {"CRECNO", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::CRECNO, 0)}; }, "LONG 2"},
      {"RECNR", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::RECNR, 0)}; }, "LONG 3"},
      {"RECNRV", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::RECNRV, 0)}; }, "LONG 3"},
      {"GETORDER", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::GETORDER, 0)}; }, "LONG 1"},
      {"ONLINE", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::ONLINE, 0)}; }, "BOOL false"},
      {"INDED", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::INDED, 0)}; }, "BOOL false"},
      {"INFLDR outside a function", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::INFLDR, 0)}; }, "CHAR ''"},
      {"INFLDT outside a function", [](B& b) { return std::vector<TExprItem>{b.LitText("L"), Fn(TBuiltin::INFLDT, 1)}; }, "LONG -1"},
      {"MTTASKHAN empty name", [](B& b) { return std::vector<TExprItem>{b.LitText(""), b.LitText(""), Fn(TBuiltin::MTTASKHAN, 2)}; }, "LONG 1"},
      {"MTTASKHAN m", [](B& b) { return std::vector<TExprItem>{b.LitText("M"), b.LitText("0712"), Fn(TBuiltin::MTTASKHAN, 2)}; }, "LONG 2"},
      {"MTTASKHAN unknown", [](B& b) { return std::vector<TExprItem>{b.LitText("x"), b.LitText("0712"), Fn(TBuiltin::MTTASKHAN, 2)}; }, "LONG -1"},
      {"MTTASKHAN other period", [](B& b) { return std::vector<TExprItem>{b.LitText("m"), b.LitText("0713"), Fn(TBuiltin::MTTASKHAN, 2)}; }, "LONG -1"},
      {"MTTASKCNT", [](B&) { return std::vector<TExprItem>{Fn(TBuiltin::MTTASKCNT, 0)}; }, "LONG 2"},
      {"MTTASK", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTTASK, 1)}; }, "CHAR 'M'"},
      {"MTTASK 0 is the current", [](B& b) { return std::vector<TExprItem>{b.LitLong(0), Fn(TBuiltin::MTTASK, 1)}; }, "CHAR 'K'"},
      {"MTPERIOD", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTPERIOD, 1)}; }, "CHAR '0712'"},
      {"MTPERIOD6", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTPERIOD6, 1)}; }, "CHAR '200712'"},
      {"MTRECNR", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTRECNR, 1)}; }, "LONG 2"},
      {"MTRECNRV", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTRECNRV, 1)}; }, "LONG 2"},
      {"MTCRECNO", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTCRECNO, 1)}; }, "LONG 1"},
      {"MTGETORDER", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTGETORDER, 1)}; }, "LONG 1"},
      {"MTTASK bad handle", [](B& b) { return std::vector<TExprItem>{b.LitLong(3), Fn(TBuiltin::MTTASK, 1)}; }, "ERR:Neplatný handle úlohy !"},
      {"MTDBFLDSTR text", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), b.LitText("NAZEV"), Fn(TBuiltin::MTDBFLDSTR, 2)}; }, "CHAR 'Pekárna'"},
      {"MTDBFLDSTR number", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), b.LitText("POCET"), b.LitLong(6), Fn(TBuiltin::MTDBFLDSTR, 3)}; }, "CHAR '-12'"},
      {"MTDBFLDSTR unknown field", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), b.LitText("NIC"), Fn(TBuiltin::MTDBFLDSTR, 2)}; }, "ERR:?"},
      {"MTDBFLDIN", [](B& b) { return std::vector<TExprItem>{b.LitLong(2), b.LitText("POCET"), Fn(TBuiltin::MTDBFLDIN, 2)}; }, "CHAR '?'"},
      // Without its name the call must not take an entry left below it.
      {"MTDBFLDSTR without a name", [](B& b) { return std::vector<TExprItem>{b.LitText("POCET"), b.LitLong(2), Fn(TBuiltin::MTDBFLDSTR, 1)}; }, "ERR:Interní chyba č.446 v programu úlohy."},
  };
  for (const Case& c : cases) {
    const std::string got = Eval(c.items);
    // The two expectations with a question mark are wildcards: only the first four characters,
    // ERR: or CHAR, are compared. Any error text satisfies the unknown field, and any character
    // result satisfies MTDBFLDIN.
    if (std::string(c.expect) == "ERR:?" || std::string(c.expect) == "CHAR '?'")
      EXPECT_EQ(got.substr(0, 4), std::string(c.expect).substr(0, 4)) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.expect) << c.name;
    // Checked after every row, the failing ones included, because the calls with handle 2 work on
    // another task and must not leave it current.
    EXPECT_EQ(CurrentTask, ActiveTask(1)) << c.name << ": the current task is restored";
  }
}

// R, O, S and X fields read as STR reads their value: without a width the
// free form; B fields: any character but a blank is true (a 1 byte written by
// an older writer too).
TEST_F(TaskFunctions, FieldTextOfRealAndLogicalFields) {
  auto field = FieldOfTask2;
  struct Case {
    const char* name;
    long double value;
    // -1 means that the argument is left out of the call. A width of -2 is a real argument and
    // selects the exponent form, as the last row shows.
    int32_t w, d;
    const char* expect;
  };
  // 12.5 is a sum of powers of two and exact in all four formats, so the first four rows must
  // print the same text. The small and large values show where the free form changes: 100000 stays
  // plain, while 0.0001 becomes 1.0E-4.
  const std::vector<Case> cases = {
      {"FR", 12.5L, -1, -1, "12.5"},
      {"FO", 12.5L, -1, -1, "12.5"},
      {"FS", 12.5L, -1, -1, "12.5"},
      {"FX", 12.5L, -1, -1, "12.5"},
      {"FO", 100000.0L, -1, -1, "100000"},
      {"FO", 0.0001L, -1, -1, "1.0E-4"},
      {"FX", 1e-11L, -1, -1, "1.0E-11"},
      {"FO", 12.5L, 8, 2, "12.50"},
      {"FO", 12.5L, -2, -1, "1.25000000000000E+0001"},
  };
  for (const Case& c : cases) {
    uint8_t* a = field(c.name);
    // Encodes the value straight into the bytes of task 2's record, in the field's own format.
    // This bypasses MTSETDBFLD, so the test covers reading alone, and nothing is committed.
    switch (c.name[1]) {
      case 'R': platform::DoubleToReal48(double(c.value), a); break;
      case 'O': platform::DoubleToBytes(double(c.value), a); break;
      case 'S': platform::SingleToBytes(float(c.value), a); break;
      case 'X': platform::LongDoubleToExtended(c.value, a); break;
    }
    const std::string got = Eval([&](ProgramBuilder& b) {
      std::vector<TExprItem> items{b.LitLong(2), b.LitText(c.name)};
      if (c.w != -1 || c.d != -1) items.push_back(b.LitLong(c.w));
      if (c.d != -1) items.push_back(b.LitLong(c.d));
      // The size is taken before the push and so equals the number of arguments already there:
      // handle and name give 2, width and decimals as well give 4.
      items.push_back(Fn(TBuiltin::MTDBFLDSTR, int(items.size())));
      return items;
    });
    const std::string str = Eval([&](ProgramBuilder& b) {
      std::vector<TExprItem> items{b.LitExtn(c.value)};
      if (c.w != -1 || c.d != -1) items.push_back(b.LitLong(c.w));
      if (c.d != -1) items.push_back(b.LitLong(c.d));
      items.push_back(Fn(TBuiltin::STR, int(items.size())));
      return items;
    });
    EXPECT_EQ(got, std::string("CHAR '") + c.expect + "'") << c.name << " " << double(c.value);
    // The comparison with STR covers only rows without a width, and leaves out the S field, which
    // is checked against its literal alone.
    if (c.name[1] != 'S' && c.w == -1) EXPECT_EQ(got, str) << c.name << " as STR";
  }
  // Besides the blank, a zero byte also reads as false and gives an empty text. Every other byte
  // listed gives x, whatever character was stored.
  for (const auto& [stored, expect] : std::vector<std::pair<uint8_t, const char*>>{
           {'x', "x"}, {'X', "x"}, {'1', "x"}, {'A', "x"}, {1, "x"}, {' ', ""}, {0, ""}}) {
    *field("FB") = stored;
    EXPECT_EQ(Eval([](ProgramBuilder& b) {
                return std::vector<TExprItem>{b.LitLong(2), b.LitText("FB"), Fn(TBuiltin::MTDBFLDSTR, 2)};
              }),
              std::string("CHAR '") + expect + "'")
        << int(stored);
  }
}

// A text field is read as every field read is: its stored bytes through the
// alphabet of text coming in (".cro"), not through the one that stores text.
TEST_F(TaskFunctions, FieldTextReadsThroughTheIncomingAlphabet) {
  // The two tables map P to different letters, so the result names the table that was used: Q for
  // the incoming one, R for the storing one, and P for none. The record was filled in SetUp,
  // before the change, so its stored byte is still P.
  InputCharTable['P'] = 'Q';
  OutputCharTable['P'] = 'R';
  const std::string got = Eval([](ProgramBuilder& b) {
    return std::vector<TExprItem>{b.LitLong(2), b.LitText("NAZEV"), Fn(TBuiltin::MTDBFLDSTR, 2)};
  });
  // Both tables live outside the fixture, so they are set back to identity before the check; a
  // later test would otherwise read P as another letter.
  InputCharTable = IdentityCharTable();
  OutputCharTable = IdentityCharTable();
  EXPECT_EQ(got, "CHAR 'Qekárna'");
}

// MTSETDBFLD writes a logical field as every other writer of the system does
// (a cross or a blank), which the editor and the readers take for true and false.
TEST_F(TaskFunctions, SetDbFieldWritesLogicalFieldsAsACrossOrABlank) {
  // Input is reduced to two stored values: A is written as x and not kept, and the last row is
  // stored as a blank although it holds characters other than blanks.
  const std::pair<const char*, char> cases[] = {{"", ' '}, {" ", ' '}, {"x", 'x'}, {"A", 'x'}, {"!: ", ' '}};
  for (const auto& [text, stored] : cases) {
    EXPECT_EQ(SetDbField("FB", text), "") << text;
    uint8_t* address = FieldOfTask2("FB");
    // ASSERT ends the test here, before a null address is read on the next line.
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(char(address[0]), stored) << "'" << text << "'";
  }
}

// A COMP field takes every digit of its text (beyond the 53 bits of a
// double) and rounds a half to the even neighbour, as every COMP store does;
// MTDBFLDSTR gives every digit back, with or without a width.
TEST_F(TaskFunctions, SetDbFieldKeepsEveryDigitOfACompField) {
  // Between 2^53 and 2^54 a double holds only even integers, so 12345678901234567 would change if
  // it passed through one. The halves tell the rounding rules apart: 2.5 gives 2, where rounding
  // away from zero gives 3, and 3.5 gives 4, where truncation gives 3.
  const std::pair<const char*, int64_t> cases[] = {
      {"12345678901234567", 12345678901234567LL}, {"-9000000000000000001", -9000000000000000001LL},
      {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}};
  for (const auto& [text, stored] : cases) {
    EXPECT_EQ(SetDbField("FP", text), "") << text;
    uint8_t* address = FieldOfTask2("FP");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(platform::CompToInt64(address), stored) << text;
    // -1 omits the width argument, while 0 and 30 are passed. Even 30, wider than any of these
    // numbers, must not add blanks to the text.
    for (int32_t w : {-1, 0, 30}) {
      EXPECT_EQ(Eval([&](ProgramBuilder& b) {
                  std::vector<TExprItem> items{b.LitLong(2), b.LitText("FP")};
                  if (w != -1) items.push_back(b.LitLong(w));
                  items.push_back(Fn(TBuiltin::MTDBFLDSTR, int(items.size())));
                  return items;
                }),
                "CHAR '" + std::to_string(stored) + "'")
          << text << " width " << w;
    }
  }
}

// "nan" and "inf" are no numbers of a field, nor is a number past the
// field's range (it would be stored as an infinity): refused as any other text.
TEST_F(TaskFunctions, SetDbFieldRefusesTextsThatAreNoNumbers) {
  // The limit is that of the field's own type: 1e400 is past a double's range of about 1.8e308,
  // while -1e39 would fit a double but is past a single's range of about 3.4e38.
  const std::pair<const char*, const char*> cases[] = {
      {"FO", "nan"}, {"FX", "inf"}, {"FS", "-Infinity"}, {"FO", "1e400"}, {"FS", "-1e39"}};
  // The message must repeat the text exactly as it was given, together with the field name.
  for (const auto& [field, text] : cases)
    EXPECT_EQ(SetDbField(field, text), std::string("Chyba konverze hodnoty '") + text + "' do pole " + field + " !");
}

TEST_F(TaskFunctions, PeriodsWithTheirCentury) {
  struct Case {
    const char* period;
    const char* period6;
    // Kept apart from period6 because the two built-ins answer differently in the last two rows:
    // one returns a different text, the other reports a different error number.
    const char* mtPeriod6;
  } cases[] = {
      {"9912", "CHAR '199912'", "CHAR '199912'"},
      {"0412", "CHAR '200412'", "CHAR '200412'"},
      {"5001", "CHAR '195001'", "CHAR '195001'"},
      {"", "CHAR ''", "CHAR '0'"},
      {"A412", "ERR:Interní chyba č.5412 v programu úlohy.", "ERR:Interní chyba č.5413 v programu úlohy."},
  };
  for (const auto& c : cases) {
    // Both tasks get the same period, so any difference between the two results comes from the
    // built-ins and not from the data.
    ActiveTask(1)->Period = c.period;
    ActiveTask(2)->Period = c.period;
    EXPECT_EQ(Eval([](ProgramBuilder&) { return std::vector<TExprItem>{Fn(TBuiltin::PERIOD6, 0)}; }), c.period6) << c.period;
    EXPECT_EQ(Eval([](ProgramBuilder& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTPERIOD6, 1)}; }), c.mtPeriod6)
        << c.period;
  }
  // MTPERIOD, like MTPERIOD6, answers 0 and not an empty text for a task without a period.
  ActiveTask(2)->Period.clear();
  EXPECT_EQ(Eval([](ProgramBuilder& b) { return std::vector<TExprItem>{b.LitLong(2), Fn(TBuiltin::MTPERIOD, 1)}; }), "CHAR '0'");
  ActiveTask(1)->Period = ActiveTask(2)->Period = "0712";
}

// INFLDR and INFLDT inside a field function whose parameter is bound to a
// task item.
TEST_F(TaskFunctions, FieldFunctionsReadTheItemName) {
  // Item numbers count from 1, which leaves 0 free to mean that the name was not found; the loop
  // below asserts on that before it builds a program.
  auto itemOf = [](const std::string& name) {
    const auto& names = CurrentTask->ItemNames;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return uint16_t(i + 1);
    return uint16_t(0);
  };
  struct Case {
    const char* item;
    const char* selector;  // nullptr: INFLDR
    const char* expect;
    // Passed to the builder's Function. With 1 the built-ins see the bound item; with 0 the same
    // calls answer as they do outside a function, -1 and an empty text.
    uint8_t kind;
  } cases[] = {
      {"AL3R5S2", "L", "LONG 3", 1}, {"AL3R5S2", "r", "LONG 5", 1}, {"AL3R5S2", "S", "LONG 2", 1},
      {"BR5", "S", "LONG 1", 1},     {"BR5", "L", "LONG 0", 1},     {"BR5", "X", "LONG 0", 1},
      {"AL3R5S2", nullptr, "CHAR 'AL3R5S2'", 1},
      {"AL3R5S2", "L", "LONG -1", 0}, {"AL3R5S2", nullptr, "CHAR ''", 0},
  };
  for (const auto& c : cases) {
    const uint16_t item = itemOf(c.item);
    ASSERT_GT(item, 0) << c.item;
    ProgramBuilder b;
    const int ref = b.TaskRef("k", 0, "0712");
    // The parameter needs both the item number and the offset of the same field. Offset takes the
    // field's position counted from 1, so 3 is AL3R5S2 and 4 is BR5; another item in the cases
    // would need its own position here.
    const int param = b.TaskField("P", kTypeLong, uint8_t(ref), item, uint32_t(k.Offset(c.item[0] == 'A' ? 3 : 4)));
    const int e = c.selector ? b.Expr({b.LitText(c.selector), Fn(TBuiltin::INFLDT, 1)}) : b.Expr({Fn(TBuiltin::INFLDR, 0)});
    const int body = b.Statement(20, 0, e);
    const int f = b.Function("F", c.selector ? kTypeLong : kTypeChar, uint16_t(body), uint16_t(param), c.kind);
    TTaskProgram p;
    // The program goes through its stored member form here, unlike in Eval, and its task reference
    // is bound before the run because the parameter refers to a field of k.
    ASSERT_TRUE(ReadProgramMember(b.Member(), p)) << Cp1250ToUtf8(ErrorText);
    ASSERT_TRUE(BindProgramBases(p)) << Cp1250ToUtf8(ErrorText);
    // Starts at the function's body statement and names the function, so that the run takes place
    // inside F and INFLDR and INFLDT have a parameter to look at.
    RunProgram(p, body, kRunToEnd, f);
    // A text result lies in the result area as a length byte and its characters.
    const std::string shown = p.Result.Type == kTypeChar && p.Result.Address
                                  ? "CHAR '" + std::string(reinterpret_cast<const char*>(p.Result.Address) + 1,
                                                           p.Result.Address[0]) + "'"
                                  : LangTest::Show(p.Result);
    EXPECT_EQ(shown, c.expect) << c.item << " " << (c.selector ? c.selector : "INFLDR");
    ErrorText.clear();
    // Freed last, because the result text is read through p.Result.Address above; by now it has
    // been copied into a string.
    FreeProgramContext(p);
  }
}

}  // namespace
}  // namespace qvo
