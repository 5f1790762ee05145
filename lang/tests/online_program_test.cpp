// The on-line program of the current task: installed from a task library,
// its swap slots, the editor's entry points and freeing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "lang/interp.h"
#include "lang/programs.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "tasks/attach.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo::langtest {
namespace {

enum : uint8_t { FOR = 1, ENDFOR = 3, FILL = 7, EXIT = 18, RETURN = 20 };

class OnlineProgram : public LangTest {
 public:
  void SetUp() override {
    LangTest::SetUp();
    AppendActiveTask(task);
    task->Name = "vyk";
    task->Period = "2401";
    SetCurrentTask(task);
  }
  void TearDown() override {
    FreeOnlineProgram();
    LangTest::TearDown();
  }
  // X counts the initialisation runs; the functions read it.
  void Install() {
    x = b.Variable("X", kTypeLong);
    vect = b.Variable("V", kTypeVect);
    dv = b.Unallocated("DV", kTypeVect, 0, {{1, 2}});
    const int longName = b.Unallocated(std::string(70, 'N'), kTypeLong);
    St(FILL, {{b.Var(x), b.LitLong(1), Op(kOpAdd)}, {b.Var(x)}}, 1);         // 1: initialisation
    St(EXIT);                                                                 // 2: per record
    const int entry = St(RETURN, {{b.Var(x), b.LitLong(10), Op(kOpMul)}});   // 3
    const int key = St(RETURN, {{b.LitText("key"), b.Var(x), Fn(TBuiltin::STR, 1), Op(kOpAdd)}});  // 4
    const int del = St(RETURN, {{b.Var(x), b.LitLong(100), Op(kOpGt)}});     // 5
    const int check = St(FILL, {{b.Var(x), b.LitLong(100), Op(kOpAdd)}, {b.Var(x)}}, 1);  // 6
    St(RETURN, {{b.LitBool(true)}});                                           // 7
    const int failing = St(RETURN, {{b.Var(longName), b.LitLong(1), Op(kOpAdd)}});  // 8
    const int param = b.Variable("F", kTypeLong);
    const int fEntry = b.Function("VSTUP", kTypeLong, uint16_t(entry), 0);
    const int fKey = b.Function("KLAVESA", kTypeChar, uint16_t(key), 0);
    const int fDel = b.Function("ZRUS", kTypeBool, uint16_t(del), 0);
    const int fCheck = b.Function("KONTROLA", kTypeBool, uint16_t(check), uint16_t(param));
    const int fFail = b.Function("CHYBA", kTypeChar, uint16_t(failing), 0);
    b.Sections(1, 1, 0);
    b.Events(fEntry, 0, fKey, 0, fFail, fDel);
    b.FieldCheckRow({uint16_t(fCheck)});
    p.Functions.clear();
    InstallBuilt();
    prog = OnlineProgramOf(task);
  }
  // Installs the program B builds as the task's on-line program.
  void InstallBuilt() {
    const std::vector<uint8_t> m = b.Member();
    testkit::TlbBuilder tlb;
    tlb.Add(2, 1, "2401.ONLINE", std::string(m.begin(), m.end()));
    tlb.Write(dir / "vyk.tlb");
    InstallOnlineProgram(dir / "vyk.tlb", 2, "ONLINE", result, "", nullptr);
  }
  int32_t X() { return platform::LeGetI32(prog->VarAddress[size_t(x) - 1]); }
  TTaskRec* task = nullptr;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  int16_t result = 0;
  int x = 0, vect = 0, dv = 0;
  TTaskProgram* prog = nullptr;
};

TEST_F(OnlineProgram, InstallRunsTheSectionsAndWritesThreePrivateSwapFiles) {
  Install();
  ASSERT_NE(prog, nullptr) << ui.Texts().size();
  EXPECT_EQ(result, -2);
  std::vector<std::string> names;
  for (int slot = 0; slot < 3; ++slot) {
    names.push_back(SwapFileName(slot));
    struct stat st{};
    ASSERT_EQ(::stat(names.back().c_str(), &st), 0) << names.back();
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  struct stat dirStat{};
  ASSERT_EQ(::stat(names[0].substr(0, names[0].rfind('/')).c_str(), &dirStat), 0);
  EXPECT_EQ(dirStat.st_mode & 0777, 0700u);
  // Each entry point starts from its slot's state: slot 0 after one
  // initialisation run, slot 1 after two.
  std::string text, message;
  RunDedKeyFunction(1, text, 80, message);
  EXPECT_EQ(text, "key1");
  EXPECT_EQ(message, "");
  bool allowed = true;
  RunDeleteEvent(allowed, message);
  EXPECT_FALSE(allowed);
  bool ran = false;
  TTaskItemNo word;
  uint8_t field[4] = {};
  EXPECT_TRUE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(1)));
  EXPECT_TRUE(ran);
  EXPECT_EQ(X(), 101);
  RunDedKeyFunction(1, text, 80, message);
  EXPECT_EQ(text, "key1");  // back to slot 0
  EXPECT_FALSE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(9)) == false);  // no row: no checks
  RunDedEntryExit(true, message);
  EXPECT_EQ(X(), 2);
  // Messages are cut to 80 characters.
  RunDedKeyFunction(3, text, 80, message);
  EXPECT_EQ(message.size(), 80u);
  EXPECT_EQ(message.substr(0, 9), Cz("Proměnná "));
  FreeOnlineProgram();
  EXPECT_EQ(OnlineProgramOf(task), nullptr);
  for (const std::string& n : names) {
    struct stat st{};
    EXPECT_NE(::stat(n.c_str(), &st), 0) << n;
  }
}

TEST_F(OnlineProgram, VectorBuffersRoundTripThroughASwapSlot) {
  Install();
  ASSERT_NE(prog, nullptr);
  TVectList* v = VectorOfSlot(*prog, prog->VarAddress[size_t(vect) - 1], true);
  AddVectItem(v, 'C', "alpha");
  AddVectItem(v, 'C', "beta");
  ASSERT_TRUE(WriteSwapFile(0));
  FreeVectList(v);
  platform::LePutI32(prog->VarAddress[size_t(x) - 1], 55);
  ASSERT_TRUE(ReadSwapFile(0));
  TVectList* back = VectorOfSlot(*prog, prog->VarAddress[size_t(vect) - 1], false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetVectCount(back), 2);
  std::string data;
  char type = 0;
  GetVectItem(back, 2, type, data);
  EXPECT_EQ(data, "beta");
  EXPECT_EQ(X(), 2);  // the state written with the vector
}

// A dynamic array's vectors are no part of a slot: reading one back keeps
// their contents and gives a vector of the slot no handle of theirs.
TEST_F(OnlineProgram, DynamicArrayVectorsKeepTheirOwnContentsOverASwapRead) {
  Install();
  ASSERT_NE(prog, nullptr);
  // DVNEW(DV, 2): the array's own block of two vector slots.
  auto block = std::make_unique<uint8_t[]>(2 * kVectSlotSize);
  std::memset(block.get(), 0, 2 * kVectSlotSize);
  BindVariable(*prog, dv, block.get(), 2 * kVectSlotSize);
  uint8_t* dv1 = block.get();
  prog->VarOwnBlock[size_t(dv) - 1] = std::move(block);
  AddVectItem(VectorOfSlot(*prog, dv1, true), 'C', "dynamic");
  ASSERT_TRUE(ReadSwapFile(0));
  AddVectItem(VectorOfSlot(*prog, prog->VarAddress[size_t(vect) - 1], true), 'C', "plain");
  auto items = [](TVectList* l) {
    std::string out;
    char type = 0;
    for (int i = 1; l && i <= GetVectCount(l); ++i) {
      std::string data;
      GetVectItem(l, i, type, data);
      out += data + ";";
    }
    return out;
  };
  EXPECT_EQ(items(VectorOfSlot(*prog, dv1, false)), "dynamic;");
  EXPECT_EQ(items(VectorOfSlot(*prog, prog->VarAddress[size_t(vect) - 1], false)), "plain;");
  // A second read keeps them apart again.
  ASSERT_TRUE(ReadSwapFile(0));
  EXPECT_EQ(items(VectorOfSlot(*prog, dv1, false)), "dynamic;");
  EXPECT_EQ(items(VectorOfSlot(*prog, prog->VarAddress[size_t(vect) - 1], false)), "");
}

// The task's own fields are bound for the editor whatever the shape of its
// period: the program's reference keeps the period the task was installed
// with, not the month of the validity date.
TEST_F(OnlineProgram, TheTasksFieldsBindForEveryPeriodShape) {
  struct Case {
    const char* period;
    const char* validity;  // as the attach computes it for that period
  };
  for (const Case& c : {Case{"2401", "1240101"}, Case{"240115", "1240101"}, Case{"20240115", "1261217"}}) {
    task->Period = c.period;
    task->RecordBuffer.assign(20, ' ');
    task->ItemRights = {15};
    task->ItemCount = 1;
    CurrentPeriod = c.period;
    ValidityDate = c.validity;
    platform::LePutI32(task->RecordBuffer.data() + 8, 41);
    b = ProgramBuilder();
    const int ref = b.TaskRef("VYK", 0, c.period);
    const int f = b.TaskField("F", kTypeLong, uint8_t(ref), 1, 8);
    x = b.Variable("X", kTypeLong);
    St(FILL, {{b.Var(f), b.LitLong(1), Op(kOpAdd)}, {b.Var(x)}}, 1);  // initialisation
    St(EXIT);
    b.Sections(1, 1, 0);
    const std::vector<uint8_t> m = b.Member();
    testkit::TlbBuilder tlb;
    tlb.Add(2, 1, std::string(c.period) + ".ONLINE", std::string(m.begin(), m.end()));
    tlb.Write(dir / "vyk.tlb");
    const size_t shown = ui.Texts().size();
    InstallOnlineProgram(dir / "vyk.tlb", 2, "ONLINE", result, "", nullptr);
    prog = OnlineProgramOf(task);
    ASSERT_NE(prog, nullptr) << c.period << ": "
                             << (ui.Texts().size() > shown ? Cp1250ToUtf8(ui.Texts().back()) : "");
    EXPECT_EQ(X(), 42) << c.period;
    FreeOnlineProgram();
    ValidityDate.clear();
    CurrentPeriod.clear();
  }
}

TEST_F(OnlineProgram, AMissingMemberIsShownAndNothingStaysInstalled) {
  testkit::TlbBuilder tlb;
  tlb.Add(2, 1, "2401.JINY", "x");
  tlb.Write(dir / "vyk.tlb");
  InstallOnlineProgram(dir / "vyk.tlb", 2, "ONLINE", result, "", nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(OnlineProgramOf(task), nullptr);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_TRUE(ErrorText.empty());
}

// A member of another kind is damaged: refused before any run, and neither
// the failure path nor the editor's later close halts.
TEST_F(OnlineProgram, AMemberOfAnotherKindIsRefusedAndFreesCleanly) {
  for (const uint8_t kind : {uint8_t(0), uint8_t(2)}) {
    for (const bool cut : {false, true}) {
      ProgramBuilder pb;
      pb.kind = kind;
      std::vector<uint8_t> m = pb.Member();
      if (cut) m.resize(10 + 15019);  // header and image only
      testkit::TlbBuilder tlb;
      tlb.Add(2, 1, "2401.ONLINE", std::string(m.begin(), m.end()));
      tlb.Write(dir / "vyk.tlb");
      const size_t shown = ui.Texts().size();
      InstallOnlineProgram(dir / "vyk.tlb", 2, "ONLINE", result, "", nullptr);
      EXPECT_EQ(result, 0) << int(kind) << cut;
      EXPECT_EQ(OnlineProgramOf(task), nullptr) << int(kind) << cut;
      ASSERT_EQ(ui.Texts().size(), shown + 1);
      EXPECT_NE(Cp1250ToUtf8(ui.Texts().back()).find("Chyba čtení knihovny !"), std::string::npos);
      FreeOnlineProgram();
    }
  }
}

TEST_F(OnlineProgram, CheckCommandWritesItsProtocolAndReportsTheError) {
  // Initialisation: statement 1; per record: ID, TEST false; final: WRITE.
  const int x = b.Variable("X", kTypeLong);
  St(FILL, {{b.LitLong(3)}, {b.Var(x)}}, 1);
  St(11, {{b.LitText("K1")}});
  St(6, {{b.LitBool(false)}});
  St(9, {{b.LitText("konec "), b.Var(x), Fn(TBuiltin::STR, 1), Op(kOpAdd)}}, 1);
  St(EXIT);
  const int del = St(RETURN, {{b.LitBool(true)}});
  b.TextBlock("K1", Cz("Špatná hodnota"));
  b.Function("ZRUS", kTypeBool, uint16_t(del), 0);
  b.Sections(1, 1, 3);
  b.Events(0, 0, 0, 0, 0, 1);
  InstallBuilt();
  ASSERT_NE(OnlineProgramOf(task), nullptr);
  int errorFlag = 0;
  std::string message;
  CheckCurrentRecord(dir / "kontrola.txt", nullptr, "", errorFlag, message);
  EXPECT_EQ(message, "");
  EXPECT_EQ(errorFlag, 1);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "kontrola.txt"), Cz("K1 : Špatná hodnota\r\nkonec 3"));
  // A check the user broke off leaves its break-off behind; the next check
  // command runs all the same and reports what it finds.
  OnlineProgramOf(task)->AbortFlag = true;
  errorFlag = 0;
  CheckCurrentRecord(dir / "kontrola.txt", nullptr, "", errorFlag, message);
  EXPECT_EQ(message, "");
  EXPECT_EQ(errorFlag, 1);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "kontrola.txt"), Cz("K1 : Špatná hodnota\r\nkonec 3"));
  bool allowed = false;
  RunDeleteEventLogged(dir / "zruseni.txt", nullptr, "", message, allowed);
  EXPECT_TRUE(allowed);
  EXPECT_EQ(message, "");
}

// An on-line check runs with a protocol, yet nothing the user could stop it
// by: a loop that never ends (a FOR whose body sets its own variable back)
// is stopped by the statements one check run may take, the check ending
// with a message naming the program. Each run has its bound afresh: the
// next check is stopped the same way, not refused before it starts. A
// delete function stopped so allows nothing: the statement stays.
TEST_F(OnlineProgram, ACheckThatNeverEndsIsStoppedNamingTheProgram) {
  struct Restore {
    ~Restore() { OnlineRunStepBound() = kOnlineRunSteps; }
  } restore;
  const int i = b.Variable("I", kTypeLong);
  const int x = b.Variable("X", kTypeLong);
  St(FILL, {{b.LitLong(0)}, {b.Var(x)}}, 1);                                                // 1: initialisation
  const int f = St(FOR, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(2)}, {b.LitLong(1)}});     // 2: per record
  St(FILL, {{b.LitLong(1)}, {b.Var(i)}}, 1);                                                // 3
  St(FILL, {{b.Var(x), b.LitLong(1), Op(kOpAdd)}, {b.Var(x)}}, 1);                         // 4
  b.SetTarget(f, uint16_t(St(ENDFOR)));                                                     // 5
  St(EXIT);                                                                                 // 6
  // The delete function runs the same loop.
  b.Function("ZRUS", kTypeBool, uint16_t(f), 0);
  b.Sections(1, 1, 5);
  b.Events(0, 0, 0, 0, 0, 1);
  InstallBuilt();
  TTaskProgram* online = OnlineProgramOf(task);
  ASSERT_NE(online, nullptr);
  OnlineRunStepBound() = 20000;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    int errorFlag = 0;
    std::string message;
    CheckCurrentRecord(dir / "kontrola.txt", nullptr, "", errorFlag, message);
    EXPECT_EQ(errorFlag, 1);
    EXPECT_NE(message.find("2401.ONLINE"), std::string::npos) << message;
    EXPECT_NE(message.find(Cz("příliš mnoho práce")), std::string::npos) << message;
    EXPECT_TRUE(ErrorText.empty());
    // Thousands of trips, not millions: stopped by the bound.
    const int32_t trips = platform::LeGetI32(online->VarAddress[size_t(x) - 1]);
    EXPECT_GT(trips, 1000);
    EXPECT_LT(trips, 20000);
    bool allowed = true;
    message.clear();
    RunDeleteEventLogged(dir / "zruseni.txt", nullptr, "", message, allowed);
    EXPECT_FALSE(allowed);
    EXPECT_NE(message.find("2401.ONLINE"), std::string::npos) << message;
    EXPECT_NE(message.find(Cz("příliš mnoho práce")), std::string::npos) << message;
    EXPECT_TRUE(ErrorText.empty());
  }
}

// A function that ends before RETURN gives no value: what the last function
// left in the result area is not its answer. The delete is refused, the key
// function gives no text, the field check does not pass.
TEST_F(OnlineProgram, AFunctionEndingBeforeReturnGivesNoValue) {
  struct Case {
    const char* what;
    bool halt;  // HALT, else a division by zero
    const char* message;
  } cases[] = {{"a run-time error", false, "Dělení nulou"}, {"HALT", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = ProgramBuilder();
    const int y = b.Variable("Y", kTypeLong);
    St(EXIT);                                                     // 1: initialisation
    St(EXIT);                                                     // 2: per record
    const int pass = St(RETURN, {{b.LitBool(true)}});             // 3
    const int text = St(RETURN, {{b.LitText("abc")}});            // 4
    const int stop = c.halt ? St(21) : St(FILL, {{b.LitLong(1), b.LitLong(0), Op(kOpDiv)}, {b.Var(y)}}, 1);
    St(RETURN, {{b.LitBool(true)}});
    const int param = b.Variable("F", kTypeLong);
    const int fPass = b.Function("PROJDE", kTypeBool, uint16_t(pass), uint16_t(param));
    const int fText = b.Function("TEXT", kTypeChar, uint16_t(text), 0);
    const int fStop = b.Function("STOP", kTypeBool, uint16_t(stop), uint16_t(param));
    const int fStopText = b.Function("STOPTEXT", kTypeChar, uint16_t(stop), 0);
    b.Sections(1, 1, 2);
    b.Events(0, 0, fText, fStopText, 0, fStop);
    b.FieldCheckRow({uint16_t(fPass)});
    b.FieldCheckRow({uint16_t(fStop)});
    InstallBuilt();
    ASSERT_NE(OnlineProgramOf(task), nullptr);
    std::string message, shown;
    bool ran = false, allowed = true;
    TTaskItemNo word;
    uint8_t field[4] = {};
    ASSERT_TRUE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(1)));
    RunDeleteEvent(allowed, message);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(Cp1250ToUtf8(message), c.message);
    RunDedKeyFunction(1, shown, 80, message);
    ASSERT_EQ(shown, "abc");
    RunDedKeyFunction(2, shown, 80, message);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(Cp1250ToUtf8(message), c.message);
    ASSERT_TRUE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(1)));
    EXPECT_FALSE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(2)));
    EXPECT_EQ(Cp1250ToUtf8(message), c.message);
    // Without its swap file the delete function cannot run: no delete.
    ::unlink(SwapFileName(0).c_str());
    allowed = true;
    RunDeleteEvent(allowed, message);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(Cp1250ToUtf8(message), "Chyba otevření odkládacího souboru !");
    FreeOnlineProgram();
  }
}

// Whatever ends one function of the on-line program (a PRINT with no output
// file, a run-time error, HALT, the user's abort of a READ) ends that
// function once: the field check, the delete, the key and entry functions
// and the check of the record that follow run as before.
TEST_F(OnlineProgram, AfterEachKindOfFailureTheNextFunctionRuns) {
  struct Case {
    const char* what;
    std::function<int(ProgramBuilder&, int)> body;  // the failing statement; its number
    bool readAbort;
    const char* message;
  } cases[] = {
      {"PRINT without an output file", [](ProgramBuilder& b, int) { return b.Statement(16, 1, b.Expr({b.LitText("x")})); },
       false, "Výstupní zařízení protokolu nedostupné. Akce přerušena."},
      {"a division by zero",
       [](ProgramBuilder& b, int y) {
         const int first = b.Expr({b.LitLong(1), b.LitLong(0), Op(kOpDiv)});
         b.Expr({b.Var(y)});
         return b.Statement(FILL, 1, first);
       },
       false, "Dělení nulou"},
      {"HALT", [](ProgramBuilder& b, int) { return b.Statement(21); }, false, ""},
      {"an aborted READ",
       [](ProgramBuilder& b, int y) {
         const int first = b.Expr({b.Var(y)});
         b.Expr({b.LitText("Kolik")});
         return b.Statement(8, 0, first);
       },
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = ProgramBuilder();
    const int y = b.Variable("Y", kTypeLong);
    St(EXIT);                                                  // 1: initialisation
    St(11, {{b.LitText("K1")}});                               // 2: per record
    St(6, {{b.LitBool(false)}});                               // 3
    St(EXIT);                                                  // 4
    const int pass = St(RETURN, {{b.LitBool(true)}});          // field check, delete
    const int text = St(RETURN, {{b.LitText("abc")}});         // key 2
    const int entry = St(RETURN, {{b.LitLong(7)}});            // entry
    const int fail = c.body(b, y);                             // key 1
    St(RETURN, {{b.LitText("dal")}});
    const int param = b.Variable("F", kTypeLong);
    const int fPass = b.Function("PROJDE", kTypeBool, uint16_t(pass), uint16_t(param));
    const int fDel = b.Function("ZRUS", kTypeBool, uint16_t(pass), 0);
    const int fText = b.Function("TEXT", kTypeChar, uint16_t(text), 0);
    const int fEntry = b.Function("VSTUP", kTypeLong, uint16_t(entry), 0);
    const int fFail = b.Function("SELZE", kTypeChar, uint16_t(fail), 0);
    b.TextBlock("K1", "chyba");
    b.Sections(1, 1, 4);
    b.Events(fEntry, 0, fFail, fText, 0, fDel);
    b.FieldCheckRow({uint16_t(fPass)});
    InstallBuilt();
    ASSERT_NE(OnlineProgramOf(task), nullptr);
    std::string message, shown;
    bool ran = false, allowed = false;
    TTaskItemNo word;
    uint8_t field[4] = {};
    for (int round = 0; round < 2; ++round) {
      if (c.readAbort) {
        ui.Queue(std::optional<std::string>());
        ui.Queue(ui::YesNoAnswer::Yes);
      }
      message.clear();
      RunDedKeyFunction(1, shown, 80, message);
      EXPECT_EQ(Cp1250ToUtf8(message), c.message);
      EXPECT_EQ(shown, "");
      message.clear();
      EXPECT_TRUE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(1)));
      EXPECT_TRUE(ran);
      EXPECT_EQ(message, "");
      allowed = false;
      RunDeleteEvent(allowed, message);
      EXPECT_TRUE(allowed);
      EXPECT_EQ(message, "");
      RunDedKeyFunction(2, shown, 80, message);
      EXPECT_EQ(shown, "abc");
      EXPECT_EQ(message, "");
      RunDedEntryExit(true, message);
      EXPECT_EQ(message, "");
      int errorFlag = 0;
      CheckCurrentRecord(dir / "kontrola.txt", nullptr, "", errorFlag, message);
      EXPECT_EQ(message, "");
      EXPECT_EQ(errorFlag, 1);
      EXPECT_EQ(testkit::ReadWholeFile(dir / "kontrola.txt"), "K1 : chyba\r\n");
    }
    FreeOnlineProgram();
  }
}

// A statement that ends in an internal error (its box shown, the editor goes
// on) leaves neither the field-check marks nor the run context behind: the
// next function runs as a plain function.
// The protocol's sink stands in for any layer below that raises one.
void ThrowingSink(std::string_view, bool) { throw EInternalError(9999, "test"); }

TEST_F(OnlineProgram, AnInternalErrorInsideAFieldCheckLeavesNoMarkBehind) {
  St(EXIT);                                          // 1: initialisation
  St(EXIT);                                          // 2: per record
  const int check = St(9, {{b.LitText("x")}}, 1);    // 3
  St(RETURN, {{b.LitBool(true)}});
  const int text = St(RETURN, {{b.LitText("abc")}});
  const int param = b.Variable("F", kTypeLong);
  const int fCheck = b.Function("KONTROLA", kTypeBool, uint16_t(check), uint16_t(param));
  const int fText = b.Function("TEXT", kTypeChar, uint16_t(text), 0);
  b.Sections(1, 1, 2);
  b.Events(0, 0, fText, 0, 0, 0);
  b.FieldCheckRow({uint16_t(fCheck)});
  InstallBuilt();
  TTaskProgram* program = OnlineProgramOf(task);
  ASSERT_NE(program, nullptr);
  ProtocolSink = ThrowingSink;
  std::string message, shown;
  bool ran = false;
  TTaskItemNo word;
  uint8_t field[4] = {};
  EXPECT_THROW(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(1)), EInternalError);
  ProtocolSink = nullptr;
  EXPECT_FALSE(OnlineFieldChecksRunning());
  EXPECT_EQ(task->OnlineRun, 0);
  EXPECT_EQ(program->FieldCheckFlag, 0);
  EXPECT_EQ(RunContext.Program, nullptr);
  RunDedKeyFunction(1, shown, 80, message);
  EXPECT_EQ(shown, "abc");
  EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace qvo::langtest

namespace qvo::langtest {
namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A delete function that ends with a message leaves its report complete
// and its protocol closed: the editor's protocol that follows does not
// drop it with its files still open.
TEST_F(OnlineProgram, ADeleteThatEndsWithAMessageClosesItsReport) {
  const int y = b.Variable("Y", kTypeLong);
  St(EXIT);                                                                     // 1: initialisation
  St(EXIT);                                                                     // 2: per record
  const int del = St(9, {{b.LitText("rusim")}}, 1);                             // 3: WRITE
  St(FILL, {{b.LitLong(1), b.LitLong(0), Op(kOpDiv)}, {b.Var(y)}}, 1);          // 4: division by zero
  St(RETURN, {{b.LitBool(true)}});
  const int fDel = b.Function("ZRUS", kTypeBool, uint16_t(del), 0);
  b.Sections(1, 1, 2);
  b.Events(0, 0, 0, 0, 0, fDel);
  InstallBuilt();
  ASSERT_NE(OnlineProgramOf(task), nullptr);
  testkit::TempDir dir;
  std::string message;
  bool allowed = true;
  RunDeleteEventLogged(dir / "zruseni.txt", nullptr, "", message, allowed);  // the first opens what stays open
  const size_t before = OpenDescriptors();
  for (int i = 0; i < 3; ++i) {
    RunDeleteEventLogged(dir / "zruseni.txt", nullptr, "", message, allowed);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(Cp1250ToUtf8(message), "Dělení nulou");
    EXPECT_EQ(testkit::ReadWholeFile(dir / "zruseni.txt"), "rusim");
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace qvo::langtest

namespace qvo::langtest {
namespace {

// A check that reads the field only through its parameter reads it under
// the task's item rights: a readable field is checked by its value, a field
// the user may not read is refused by name of its number.
TEST_F(OnlineProgram, AFieldCheckReadsTheFieldThroughItsParameterUnderTheItemRights) {
  St(EXIT);                                                                  // 1: initialisation
  St(EXIT);                                                                  // 2: per record
  const int param = b.Variable("F", kTypeLong);
  const int check = St(RETURN, {{b.Var(param), b.LitLong(10), Op(kOpGt)}});  // 3
  const int fCheck = b.Function("KONTROLA", kTypeBool, uint16_t(check), uint16_t(param));
  b.Sections(1, 1, 2);
  b.FieldCheckRow({uint16_t(fCheck)});
  b.FieldCheckRow({uint16_t(fCheck)});
  task->ItemRights = {15, 4};  // item 1 readable, item 2 write only
  InstallBuilt();
  ASSERT_NE(OnlineProgramOf(task), nullptr);
  struct Case {
    uint16_t item;
    int32_t value;
    bool passes;
    const char* message;
  } cases[] = {{1, 25, true, ""}, {1, 5, false, ""}, {2, 25, false, "Nemáte přístup k poli 2 pro čtení !"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.item << " " << c.value);
    uint8_t field[4] = {};
    platform::LePutI32(field, c.value);
    std::string message;
    bool ran = false;
    TTaskItemNo word;
    EXPECT_EQ(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(c.item)), c.passes);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Cp1250ToUtf8(message), c.message);
  }
}

}  // namespace
}  // namespace qvo::langtest

namespace qvo::langtest {
namespace {

// INDED tells an event of the editor from the program's own start: false
// while the initialisation runs (with the field-check flag set or not), true
// in the record-entry function, the hot keys and the field checks.
TEST_F(OnlineProgram, InDedIsFalseWhileTheInitialisationRuns) {
  const int t = b.Variable("T", kTypeChar, 20);
  const int seen = b.Variable("E", kTypeLong);
  St(FILL, {{b.LitText("ne")}, {b.Var(t)}}, 1);                                          // 1: initialisation
  const int test = St(4, {{Fn(TBuiltin::INDED, 0)}});                                  // 2: IF INDED
  St(FILL, {{b.LitText("ano")}, {b.Var(t)}}, 1);                                         // 3
  b.SetTarget(test, 4);
  St(EXIT);                                                                              // 4: per record
  const int key = St(RETURN, {{b.Var(t)}});                                              // 5
  const int entry = St(FILL, {{b.Var(seen), b.LitLong(1), Op(kOpAdd)}, {b.Var(seen)}}, 1);  // 6
  const int entryIf = St(4, {{Fn(TBuiltin::INDED, 0)}});                                // 7
  St(FILL, {{b.Var(seen), b.LitLong(10), Op(kOpAdd)}, {b.Var(seen)}}, 1);                // 8
  b.SetTarget(entryIf, 9);
  St(RETURN, {{b.Var(seen)}});                                                            // 9
  const int check = St(RETURN, {{Fn(TBuiltin::INDED, 0)}});                              // 10
  const int param = b.Variable("F", kTypeLong);
  const int fKey = b.Function("KLAVESA", kTypeChar, uint16_t(key), 0);
  const int fEntry = b.Function("VSTUP", kTypeLong, uint16_t(entry), 0);
  const int fCheck = b.Function("KONTROLA", kTypeBool, uint16_t(check), uint16_t(param));
  b.Sections(1, 3, 4);
  b.Events(fEntry, 0, fKey, 0, 0, 0);
  b.FieldCheckRow({uint16_t(fCheck)});
  InstallBuilt();
  ASSERT_NE(OnlineProgramOf(task), nullptr);
  std::string text, message;
  RunDedEntryExit(true, message);
  TTaskProgram* program = OnlineProgramOf(task);
  ASSERT_EQ(program->Result.Type, kTypeLong);
  EXPECT_EQ(platform::LeGetI32(program->Result.Address), 11);  // the entry function sees INDED
  RunDedKeyFunction(1, text, 80, message);
  EXPECT_EQ(text, "ne");
  EXPECT_EQ(message, "");
  bool ran = false;
  TTaskItemNo word;
  uint8_t field[4] = {};
  EXPECT_TRUE(RunFieldChecks(field, 4, -1, message, ran, word, true, 1, TTaskItemNo(1)));
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace qvo::langtest

namespace qvo::langtest {
namespace {

// A delete whose report file cannot be opened (its folder is gone) never
// reaches the delete function, so nothing decided for it: it is refused
// with the report's text, whatever the function would have answered. A
// program without a delete function has nothing to ask and allows it.
TEST_F(OnlineProgram, ADeleteWhoseReportCannotBeOpenedIsRefused) {
  struct Case {
    const char* what;
    bool function;  // the program has a delete function
    bool answer;    // what it answers
    bool allowed;   // the delete with the report's folder gone
  } cases[] = {{"a function that allows", true, true, false},
               {"a function that refuses", true, false, false},
               {"no delete function", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b = ProgramBuilder();
    St(EXIT);                                                                  // 1: initialisation
    St(EXIT);                                                                  // 2: per record
    const int del = St(RETURN, {{b.LitBool(c.answer)}});                       // 3
    const int fDel = b.Function("ZRUS", kTypeBool, uint16_t(del), 0);
    b.Sections(1, 1, 2);
    b.Events(0, 0, 0, 0, 0, c.function ? fDel : 0);
    InstallBuilt();
    ASSERT_NE(OnlineProgramOf(task), nullptr);
    std::string message;
    bool allowed = !c.answer;
    RunDeleteEventLogged(dir / "zruseni.txt", nullptr, "", message, allowed);
    EXPECT_EQ(allowed, c.function ? c.answer : true);
    EXPECT_EQ(message, "");
    allowed = !c.allowed;
    RunDeleteEventLogged(dir / "chybi/zruseni.txt", nullptr, "", message, allowed);
    EXPECT_EQ(allowed, c.allowed);
    EXPECT_EQ(Cp1250ToUtf8(message), "Protokol pro výpis souboru nepřístupný.");
    EXPECT_EQ(ErrorText, "");
    FreeOnlineProgram();
  }
}

}  // namespace
}  // namespace qvo::langtest
