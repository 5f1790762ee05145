// Record statements of the current task and the MT statements on a second
// active task, as tables of small programs over real complexes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "common/failure.h"
#include "common/protokol.h"
#include "platform/textname.h"
#include "db/recordlayer.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/conrel.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"

namespace qvo {
namespace {

using testkit::CheckTask;
using testkit::ProgramBuilder;

enum : uint8_t {
  FOR = 1, ENDFOR = 3, FILL = 7, READ = 8, WRITELN = 10, GETREC = 12, PUTREC = 13, IMPORT = 14, EXPORT = 15, SETORDER = 19, TOP = 22, GET = 23, GOTOREC = 25, GETPREV = 26,
  DELREC = 27, RANGELO = 28, RANGEHI = 29, NORANGE = 30, CONREL = 31, MTGETNEXT = 38, MTADD = 39, MTSETORDER = 40,
  MTTOP = 41,
  MTGET = 42, MTGOTOREC = 43, MTGETPREV = 44, MTNORANGE = 48, MTSETIN1 = 49, MTSETIN2 = 50, MTSETINNONE = 51,
  MTSETDBFLD = 52, MTSETDBIN1 = 58, MTSETDBIN2 = 59, MTMASKIN2 = 60,
};

std::string captured;
void Capture(std::string_view text, bool lineEnd) {
  captured += text;
  if (lineEnd) captured += '|';
}

// Program parts: the status variable (variable 1) and the fields of both tasks.
struct Vars {
  int status, ico, pocet, mIco, mPocet;
};
using Body = std::function<void(ProgramBuilder&, const Vars&)>;

class RecordStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    k.module.keys = {{"ICO", 8, 0}, {"POCET", 4, 1}};
    m.name = "m";
    m.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    m.module.keys = {{"ICO", 8, 0}};
    k.Write(dir.path());
    m.Write(dir.path());
    ASSERT_TRUE(k.Activate(dir.path(), &m));
    // Task k: AB, 00000002 .. 00000005 with POCET 4..7 (added in mixed order).
    const std::pair<const char*, const char*> rows[] = {
        {"00000004", "6"}, {"AB", "9"}, {"00000002", "4"}, {"00000005", "7"}, {"00000003", "5"}};
    for (const auto& [ico, pocet] : rows)
      ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}, {"POCET", pocet}}));
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    TTaskRec* primary = CurrentTask;
    SetCurrentTask(ActiveTask(2));
    ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", "00000011"}, {"POCET", "1"}}));
    ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", "00000012"}, {"POCET", "2"}}));
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    SetCurrentTask(primary);
    ResetLanguageState();
    ProtocolSink = Capture;
  }
  void TearDown() override {
    ProtocolSink = nullptr;
    ResetLanguageState();
    CheckTask::Deactivate();
    ResetFailureState();
  }
  // Runs the body as the record section (or the initialisation section):
  // the protocol lines joined by '|', then "ERR:" and a text left.
  std::string Run(const Body& body, bool init = false) {
    ProgramBuilder b;
    Vars v{};
    v.status = b.Variable("S", kTypeBool);
    const int rk = b.TaskRef("k", 0, "0712"), rm = b.TaskRef("m", 0, "0712");
    v.ico = b.TaskField("ICO", kTypeChar, uint8_t(rk), 1, uint32_t(k.Offset(1)), 8);
    v.pocet = b.TaskField("POCET", kTypeLong, uint8_t(rk), 2, uint32_t(k.Offset(2)));
    v.mIco = b.TaskField("MICO", kTypeChar, uint8_t(rm), 1, uint32_t(m.Offset(1)), 8);
    v.mPocet = b.TaskField("MPOCET", kTypeLong, uint8_t(rm), 2, uint32_t(m.Offset(2)));
    body(b, v);
    if (init)
      b.Sections(1, b.StatementCount(), b.StatementCount());
    else
      b.Sections(1, 0, b.StatementCount());
    TTaskProgram p;
    if (!ReadProgramMember(b.Member(), p) || !BindProgramBases(p)) return "LOAD:" + Cp1250ToUtf8(ErrorText);
    p.Protocol = protocol;
    BuildRightsCopies(p, false, 0, 255);
    captured.clear();
    if (init)
      RunInitSection(p);
    else
      RunRecordSection(p);
    std::string out = Cp1250ToUtf8(captured);
    // What the user is shown of the failure.
    if (!ErrorText.empty()) out += "ERR:" + Cp1250ToUtf8(ShownText(ErrorText));
    ErrorText.clear();
    DataErrorText.clear();
    FreeProgramContext(p);
    return out;
  }
  static void Print(ProgramBuilder& b, std::vector<int> vars) {
    std::vector<TExprItem> none;
    const int first = b.Expr({b.Var(vars[0])});
    for (size_t i = 1; i < vars.size(); ++i) b.Expr({b.Var(vars[i])});
    b.Statement(WRITELN, uint16_t(vars.size()), first);
  }
  static void Op(ProgramBuilder& b, uint8_t op, std::vector<std::vector<TExprItem>> exprs, uint16_t target = 0) {
    if (exprs.empty()) {
      b.Statement(op, target);
      return;
    }
    const int first = b.Expr(exprs[0]);
    for (size_t i = 1; i < exprs.size(); ++i) b.Expr(exprs[i]);
    b.Statement(op, target, first);
  }
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  CheckTask k, m;
  TProtokol* protocol = nullptr;  // the run's, when it has one
};

// READ into a fixed-width text field of the record takes its whole width.
TEST_F(RecordStatements, ReadFillsAFixedWidthFieldWhole) {
  ui.Queue(std::optional<std::string>("abcdefghij"));
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
              Op(b, READ, {{b.Var(v.ico)}, {b.LitText("ICO")}, {b.LitBool(false)}}, 1);
              Print(b, {v.ico});
            }),
            "abcdefgh|");
}

// A program that reads the records of a large file itself (a loop over
// GETREC) refreshes the description's items at every record: each refresh is
// bounded on its own, and the run, which its protocol can stop, reads every
// record however many the file holds.
class RecordLoopOverAWideTask : public RecordStatements {
 protected:
  void SetUp() override {
    k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}, {"001", '(', 900}, {"V", 'C', 1}, {"", ')', 0}};
    k.module.keys = {{"ICO", 8, 0}};
    m.name = "m";
    m.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    k.Write(dir.path());
    m.Write(dir.path());
    ASSERT_TRUE(k.Activate(dir.path(), &m));
    for (int i = 1; i <= kRecords; ++i) {
      char ico[9];
      std::snprintf(ico, sizeof ico, "%08d", i);
      ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}}));
    }
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    ResetLanguageState();
    ProtocolSink = Capture;
    SetProtokolFile(prot, dir.path() + "prot.txt", false);
    OpenProtokol(prot, false, &abort);
    ASSERT_TRUE(ErrorText.empty());
    protocol = &prot;
  }
  void TearDown() override {
    CloseProtokol(prot);
    RecordStatements::TearDown();
  }
  static constexpr int kRecords = 1000;
  TProtokol prot;
  bool abort = false;
};

TEST_F(RecordLoopOverAWideTask, EveryRecordIsReadThoughTheRefreshesPassTheBoundTogether) {
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
              const int i = b.Variable("I", kTypeLong);
              Op(b, TOP, {});
              Op(b, FOR, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(kRecords)}, {b.LitLong(1)}});
              const int f = b.StatementCount();
              Op(b, GETREC, {});
              b.SetTarget(f, uint16_t(b.Statement(ENDFOR)));
              Print(b, {v.ico, v.status});
            }),
            "00001000ANO|");
}

TEST_F(RecordStatements, PrimaryTaskTable) {
  struct Case {
    const char* name;
    Body body;
    const char* expect;
    bool init = false;
  };
  auto L = [](ProgramBuilder& b, int32_t x) { return std::vector<TExprItem>{b.LitLong(x)}; };
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  const std::vector<Case> cases = {
      {"TOP then GETREC reads the first, the next GETREC the second",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, TOP, {});
         Op(b, GETREC, {});
         Print(b, {v.ico, v.status});
         Op(b, GETREC, {});
         Print(b, {v.ico, v.status});
       },
       "00000002ANO|00000003ANO|"},
      {"GETREC past the last record clears the status",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, TOP, {});
         for (int i = 0; i < 6; ++i) Op(b, GETREC, {});
         Print(b, {v.status});
       },
       "NE|"},
      {"GET of a shorter text finds the key padded with blanks",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, GET, {T(b, "AB")}, 1);
         Print(b, {v.pocet, v.status});
         Op(b, GET, {T(b, "ZZ")}, 1);
         Print(b, {v.status});
       },
       "9ANO|NE|"},
      {"GET by a number on the second key",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, SETORDER, {L(b, 2)});
         Op(b, GET, {L(b, 6)}, 1);
         Print(b, {v.ico, v.status});
       },
       "00000004ANO|"},
      {"GET whose value calls a function that chooses the second key",
       [&](ProgramBuilder& b, const Vars& v) {
         TExprItem call = b.Call(1, 0);
         call.Type = kTypeLong;
         Op(b, GET, {{call}}, 1);
         Print(b, {v.ico, v.status});
         Op(b, 18, {});
         const int body = b.StatementCount() + 1;
         Op(b, SETORDER, {L(b, 2)});
         Op(b, 20, {L(b, 6)});
         b.Function("F", kTypeLong, uint16_t(body), 0);
       },
       "00000004ANO|"},
      // The key of a whole-number component holds what the field would:
      // halves to the even neighbour, as every LONG store rounds; a value
      // no such field can hold stands past every key rather than wrapped
      // onto another record's (2^32 + 6 would be POCET 6): GET finds
      // nothing, a range bound leaves its side open.
      {"GET by halves on a whole-number key finds the value a store would keep",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, SETORDER, {L(b, 2)});
         Op(b, GET, {{b.LitDble(4.5)}}, 1);
         Print(b, {v.ico, v.status});
         Op(b, GET, {{b.LitDble(6.5)}}, 1);
         Print(b, {v.ico, v.status});
         Op(b, GET, {{b.LitDble(-4.5)}}, 1);
         Print(b, {v.status});
       },
       "00000002ANO|00000004ANO|NE|"},
      {"GET and ranges by numbers outside a whole-number key",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, SETORDER, {L(b, 2)});
         Op(b, GET, {{b.LitDble(4294967302.0)}}, 1);
         Print(b, {v.status});
         Op(b, GET, {{b.LitDble(-4294967290.0)}}, 1);
         Print(b, {v.status});
         Op(b, RANGELO, {{b.LitDble(-1e30)}}, 1);
         Op(b, RANGEHI, {{b.LitDble(4294967302.0)}}, 1);
         Op(b, TOP, {});
         for (int i = 0; i < 6; ++i) {
           Op(b, GETREC, {});
           Print(b, {v.pocet});
         }
         Op(b, GET, {{b.LitDble(std::nan(""))}}, 1);
       },
       "NE|NE|4|5|6|7|9|9|ERR:Konstantu Nan s plovoucí des.tečkou nelze převést na LONG"},
      {"GET in physical order",
       [&](ProgramBuilder& b, const Vars&) {
         Op(b, SETORDER, {L(b, 0)});
         Op(b, GET, {T(b, "AB")}, 1);
       },
       "ERR:Používáte MTGet nebo Get a přístup k datům úlohy není řízen indexem."},
      {"GET with a wrong type and too many values",
       [&](ProgramBuilder& b, const Vars&) { Op(b, GET, {L(b, 5)}, 1); },
       "ERR:1. složka klíče musí být znaková"},
      {"GET with too many values", [&](ProgramBuilder& b, const Vars&) { Op(b, GET, {T(b, "AB"), T(b, "X")}, 2); },
       "ERR:Příliš mnoho parametrů GET"},
      {"GET without values", [&](ProgramBuilder& b, const Vars&) { Op(b, GET, {}, 0); },
       "ERR:Nesouhlasí počet parametrů GET"},
      {"SETORDER 21", [&](ProgramBuilder& b, const Vars&) { Op(b, SETORDER, {L(b, 21)}); },
       "ERR:Číslo indexu větší než povolené maximum (20)"},
      {"SETORDER 3", [&](ProgramBuilder& b, const Vars&) { Op(b, SETORDER, {L(b, 3)}); },
       "ERR:Index s požadovaným číslem (3) není aktivní"},
      {"SETORDER -1", [&](ProgramBuilder& b, const Vars&) { Op(b, SETORDER, {L(b, -1)}); },
       "ERR:Číslo indexu nesmí být záporné"},
      {"RANGELO and RANGEHI bound the second key",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, SETORDER, {L(b, 2)});
         Op(b, RANGELO, {L(b, 5)}, 1);
         Op(b, RANGEHI, {L(b, 6)}, 1);
         Op(b, TOP, {});
         for (int i = 0; i < 3; ++i) {
           Op(b, GETREC, {});
           Print(b, {v.pocet, v.status});
         }
         Op(b, NORANGE, {});
         Print(b, {v.pocet});
       },
       "5ANO|6ANO|6NE|4|"},
      {"GOTOREC and GETPREV",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, GOTOREC, {L(b, 2)});
         Print(b, {v.ico, v.status});
         Op(b, GETPREV, {});
         Print(b, {v.ico, v.status});
       },
       "AB      ANO|00000005ANO|"},
      {"GETREC in the initialisation section", [&](ProgramBuilder& b, const Vars&) { Op(b, GETREC, {}); },
       "ERR:V inicializační a koncové sekci není GETREC přípustný.", true},
      {"PUTREC in the initialisation section", [&](ProgramBuilder& b, const Vars&) { Op(b, PUTREC, {}); },
       "ERR:V inicializační a koncové sekci není PUTREC přípustný.", true},
      {"DELREC in the initialisation section", [&](ProgramBuilder& b, const Vars&) { Op(b, DELREC, {}); },
       "ERR:V inicializační a koncové sekci není DELREC přípustný.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.body, c.init), c.expect) << c.name;
    TDataComplex* cx = CurrentTask->Complex.get();
    SelectKeyAfterWrite(cx, 1);
    SetKeyRange(cx, "", "");
    GoTop(cx);
  }
}

// PUTREC and MTADD on data opened read-only are refused naming the file, as
// DELREC is, and the run stops: nothing the program adds is dropped unseen.
TEST_F(RecordStatements, AddsToReadOnlyDataAreRefusedNamingTheFile) {
  TDataComplex* own = CurrentTask->Complex.get();
  TDataComplex* other = ActiveTask(2)->Complex.get();
  own->ReadOnlyFile = true;
  const std::string told = Run([&](ProgramBuilder& b, const Vars& v) {
    Op(b, PUTREC, {});
    Print(b, {v.status});
  });
  EXPECT_EQ(told.rfind("ERR:Primární soubor : Věta nebyla zapsána: datový komplex " + dir.path(), 0), 0u) << told;
  EXPECT_TRUE(told.ends_with(".tk3 je jen pro čtení.")) << told;
  EXPECT_EQ(LiveRecCount(own), 5);
  own->ReadOnlyFile = false;
  other->ReadOnly = true;
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) { Op(b, MTADD, {{b.LitLong(2)}}); }).substr(0, 4), "ERR:");
  EXPECT_EQ(LiveRecCount(other), 2);
  other->ReadOnly = false;
}

// GETREC past the end of a key range keeps the last record shown: DELREC
// then deletes that record, not the one beyond the range. GOTOREC and
// MTGOTOREC past the last record find nothing and keep the record, as
// GOTOREC 0 does, also in a run of the editor.
TEST_F(RecordStatements, PastTheEndOfARangeOrTheFileNothingElseIsReached) {
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
              Op(b, RANGELO, {T(b, "00000003")}, 1);
              Op(b, RANGEHI, {T(b, "00000003")}, 1);
              Op(b, TOP, {});
              Op(b, GETREC, {});
              Op(b, GETREC, {});
              Print(b, {v.ico, v.status});
              Op(b, DELREC, {});
              Op(b, NORANGE, {});
              Op(b, TOP, {});
              for (int i = 0; i < 4; ++i) {
                Op(b, GETREC, {});
                Print(b, {v.ico});
              }
            }),
            "00000003NE|00000002|00000004|00000005|AB      |");
  for (const bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "editor" : "alone");
    EditorActive = editor;
    EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
                Op(b, GOTOREC, {{b.LitLong(2)}});
                Op(b, GOTOREC, {{b.LitLong(99)}});
                Print(b, {v.ico, v.status});
                Op(b, MTGOTOREC, {{b.LitLong(2)}, {b.LitLong(2)}});
                Op(b, MTGOTOREC, {{b.LitLong(2)}, {b.LitLong(3)}});
                Print(b, {v.mIco, v.status});
              }),
              "AB      NE|00000012NE|");
    // A deleted number is not found either: the run goes on with the record
    // it had.
    const int32_t gone = editor ? 1 : 3;
    EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
                Op(b, GOTOREC, {{b.LitLong(gone)}});
                Op(b, DELREC, {});
                Op(b, GOTOREC, {{b.LitLong(2)}});
                Op(b, GOTOREC, {{b.LitLong(gone)}});
                Print(b, {v.ico, v.status});
              }),
              "AB      NE|");
    EditorActive = false;
  }
}

// GOTOREC takes the record's number in the file, which stays when records
// before it are deleted (the status line and the editor's Alt+N count the
// live records instead): after record 1 (00000004) is deleted, 3 is still
// 00000002, 2 still AB, and 1 is found no more.
TEST_F(RecordStatements, GotoRecordTakesTheNumberInTheFile) {
  TDataComplex* c = CurrentTask->Complex.get();
  GotoRec(c, 1);
  ASSERT_TRUE(DeleteCurrentRecord(c).Written()) << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(CheckTask::Commit(c));
  for (const bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "editor" : "alone");
    EditorActive = editor;
    EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
                for (const int32_t n : {3, 2, 1}) {
                  Op(b, GOTOREC, {{b.LitLong(n)}});
                  Print(b, {v.ico, v.status});
                }
              }),
              "00000002ANO|AB      ANO|AB      NE|");
    EditorActive = false;
  }
}

// Record number 0 names no record: GOTOREC 0 and MTGOTOREC 0 find none,
// whether a record was current before or not, also in a task whose records
// are all gone.
TEST_F(RecordStatements, GotoRecordZeroFindsNoRecord) {
  auto body = [&](bool before) {
    return [&, before](ProgramBuilder& b, const Vars& v) {
      if (before) {
        Op(b, GOTOREC, {{b.LitLong(2)}});
        Op(b, MTGOTOREC, {{b.LitLong(2)}, {b.LitLong(2)}});
      }
      Op(b, GOTOREC, {{b.LitLong(0)}});
      Print(b, {v.status});
      Op(b, MTGOTOREC, {{b.LitLong(2)}, {b.LitLong(0)}});
      Print(b, {v.status});
    };
  };
  for (const bool init : {false, true})
    for (const bool before : {false, true}) {
      SCOPED_TRACE(testing::Message() << (init ? "initialisation" : "record section") << (before ? " after GOTOREC 2" : ""));
      EXPECT_EQ(Run(body(before), init), "NE|NE|");
    }
  // Both tasks without a record: nothing is current.
  for (const int n : {1, 2}) {
    TDataComplex* c = ActiveTask(n)->Complex.get();
    for (int32_t r = 1; r <= RecCount(c); ++r) {
      GotoRec(c, r);
      if (LiveRecordNumber(c, r)) DeleteCurrentRecord(c);
    }
    ASSERT_TRUE(CheckTask::Commit(c));
    c->RecNo = 0;  // as an empty file opens
  }
  for (const bool init : {false, true}) {
    SCOPED_TRACE(init ? "empty, initialisation" : "empty, record section");
    EXPECT_EQ(Run(body(false), init), "NE|NE|");
  }
}

TEST_F(RecordStatements, IdentAndTheCheckHeading) {
  const std::string ident = Run([&](ProgramBuilder& b, const Vars&) {
    Op(b, GOTOREC, {{b.LitLong(2)}});
    Op(b, 24, {});
  });
  // The task has no identifier item nor definition: the number alone.
  EXPECT_EQ(ident, "\r\nDoklad č. 2|");
  // A task's identifier definition (field names and texts of its own
  // joined by '+') names the record's identification.
  CurrentTask->IdentDef = "ICO + 'x' + POCET";
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) {
              Op(b, GOTOREC, {{b.LitLong(2)}});
              Op(b, 24, {});
            }),
            "\r\nDoklad č. 2   ICO: AB         'X'   POCET: 9|");
  CurrentTask->IdentDef.clear();
  const std::string heading = Run([&](ProgramBuilder& b, const Vars&) { Op(b, 32, {}); });
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = heading.find('|', at)) != std::string::npos; at = end + 1)
    lines.push_back(heading.substr(at, end - at));
  ASSERT_EQ(lines.size(), 7u) << heading;
  EXPECT_EQ(lines[0], std::string(28, ' ') + "PROTOKOL  O  KONTROLÁCH");
  EXPECT_EQ(lines[2].rfind("Úloha : k            Soubor : ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("k0712.tk3     Období : 0712"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("Zpracováno dne ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "Místo zpracování : ");
  EXPECT_EQ(lines[5], std::string(79, '-'));
}

TEST_F(RecordStatements, OtherTaskTable) {
  struct Case {
    const char* name;
    Body body;
    const char* expect;
  };
  auto H = [](ProgramBuilder& b, int32_t h) { return std::vector<TExprItem>{b.LitLong(h)}; };
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  const std::vector<Case> cases = {
      {"MTTOP and MTGETNEXT move the second task only",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTTOP, {H(b, 2)});
         Print(b, {v.mIco, v.status});
         Op(b, MTGETNEXT, {H(b, 2)});
         Print(b, {v.mIco, v.status});
         Op(b, MTGETNEXT, {H(b, 2)});
         Print(b, {v.status});
       },
       "00000011ANO|00000012ANO|NE|"},
      {"MTGET and MTGOTOREC",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTGET, {H(b, 2), T(b, "00000012")}, 1);
         Print(b, {v.mPocet, v.status});
         Op(b, MTGOTOREC, {H(b, 2), {b.LitLong(1)}});
         Print(b, {v.mIco, v.status});
       },
       "2ANO|00000011ANO|"},
      {"an MT function nested in an MT statement leaves the primary task current",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, GOTOREC, {{b.LitLong(1)}});
         Op(b, MTGOTOREC, {H(b, 2), {b.LitLong(1), ProgramBuilder::Builtin(TBuiltin::MTCRECNO, 1), b.LitLong(0),
                                     ProgramBuilder::Op(kOpMul), b.LitLong(2), ProgramBuilder::Op(kOpAdd)}});
         Op(b, GOTOREC, {{b.LitLong(3)}});
         Print(b, {v.ico, v.mIco, v.status});
       },
       "0000000200000012ANO|"},
      {"MTNORANGE in physical order goes to the first record",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTSETORDER, {H(b, 2), {b.LitLong(0)}});
         Op(b, MTGOTOREC, {H(b, 2), {b.LitLong(2)}});
         Op(b, MTNORANGE, {H(b, 2)});
         Print(b, {v.mIco});
       },
       "00000011|"},
      {"MTGET in physical order",
       [&](ProgramBuilder& b, const Vars&) {
         Op(b, MTSETORDER, {H(b, 2), {b.LitLong(0)}});
         Op(b, MTGET, {H(b, 2), T(b, "1")}, 1);
       },
       "ERR:Používáte MTGet nebo Get a přístup k datům úlohy není řízen indexem."},
      {"MTSETDBFLD converts by the field's type",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTTOP, {H(b, 2)});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "POCET"), T(b, " 42 ")});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, "!:X")});
         Print(b, {v.mPocet, v.mIco});
         const int in = b.Expr({b.LitLong(2), b.LitText("ICO"), ProgramBuilder::Builtin(TBuiltin::MTDBFLDIN, 2)});
         b.Expr({b.LitLong(2), b.LitText("POCET"), ProgramBuilder::Builtin(TBuiltin::MTDBFLDIN, 2)});
         b.Statement(WRITELN, 2, in);
       },
       "42X       |90|"},
      {"MTSETDBFLD with a value the field cannot take",
       [&](ProgramBuilder& b, const Vars&) { Op(b, MTSETDBFLD, {H(b, 2), T(b, "POCET"), T(b, "x1")}); },
       "ERR:Chyba konverze hodnoty 'x1' do pole POCET !"},
      {"a bad handle", [&](ProgramBuilder& b, const Vars&) { Op(b, MTTOP, {H(b, 7)}); },
       "ERR:Neplatný handle úlohy !"},
      {"MTSETIN1 of a variable that is no task field",
       [&](ProgramBuilder& b, const Vars& v) { Op(b, MTSETIN1, {H(b, 2), {b.Var(v.status)}}); },
       "ERR:Interní chyba č.432 v programu úlohy."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.body), c.expect) << c.name;
    EXPECT_EQ(CurrentTask, ActiveTask(1)) << c.name;
    TDataComplex* cx = ActiveTask(2)->Complex.get();
    SelectKeyAfterWrite(cx, 1);
    GoTop(cx);
  }
}

TEST_F(RecordStatements, WritesAndFlagsOfTheOtherTask) {
  auto H = [](ProgramBuilder& b, int32_t h) { return std::vector<TExprItem>{b.LitLong(h)}; };
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  // IN flags through a task-field variable and through DB field names.
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
              Op(b, MTTOP, {H(b, 2)});
              Op(b, MTSETIN1, {H(b, 2), {b.Var(v.mPocet)}});
              const int a = b.Expr({b.LitLong(2), b.Var(v.mPocet), ProgramBuilder::Builtin(TBuiltin::MTGETIN1, 2)});
              b.Expr({b.LitLong(2), b.Var(v.mPocet), ProgramBuilder::Builtin(TBuiltin::MTGETIN2, 2)});
              b.Statement(WRITELN, 2, a);
              Op(b, MTSETIN2, {H(b, 2), {b.Var(v.mPocet)}});
              const int c = b.Expr({b.LitLong(2), b.Var(v.mPocet), ProgramBuilder::Builtin(TBuiltin::MTGETIN1, 2)});
              b.Expr({b.LitLong(2), b.Var(v.mPocet), ProgramBuilder::Builtin(TBuiltin::MTGETIN2, 2)});
              b.Statement(WRITELN, 2, c);
              Op(b, MTSETDBIN1, {H(b, 2), T(b, "ICO")});
              const int d = b.Expr({b.LitLong(2), b.LitText("ICO"), ProgramBuilder::Builtin(TBuiltin::MTDBFLDIN, 2)});
              b.Statement(WRITELN, 1, d);
              Op(b, MTSETDBIN2, {H(b, 2), T(b, "ICO")});
              const int e = b.Expr({b.LitLong(2), b.LitText("ICO"), ProgramBuilder::Builtin(TBuiltin::MTDBFLDIN, 2)});
              b.Statement(WRITELN, 1, e);
              Op(b, MTSETDBIN1, {H(b, 2), T(b, "NIC")});
            }).substr(0, 20),
            "ANONE|NEANO|1|2|ERR:");
  // The names of the DB fields into a vector.
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) {
              const int vec = b.Variable("V", kTypeVect);
              Op(b, 57, {H(b, 2), {b.Var(vec)}});
              const int c = b.Expr({b.Var(vec), ProgramBuilder::Builtin(TBuiltin::VCCOUNT, 1)});
              b.Expr({b.Var(vec), b.LitLong(1), ProgramBuilder::Builtin(TBuiltin::VCGETS, 2)});
              b.Expr({b.Var(vec), b.LitLong(2), ProgramBuilder::Builtin(TBuiltin::VCGETS, 2)});
              b.Statement(WRITELN, 3, c);
            }),
            "2ICOPOCET|");
  // MTSETDBIN1 above emptied the identifier of the other task's record: that
  // change cannot be written, so MTDELREC deletes nothing and says why.
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) { Op(b, 45, {H(b, 2)}); }),
            "ERR:Primární soubor : Věta č.1 nebyla zrušena: její změnu nelze zapsat.");
  EXPECT_EQ(LiveRecCount(ActiveTask(2)->Complex.get()), 2);
  ActiveTask(2)->Complex->State = kRecClean;  // the change dropped
  // MTDELREC removes the other task's current record.
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) {
              Op(b, MTTOP, {H(b, 2)});
              Op(b, 45, {H(b, 2)});
              b.Statement(WRITELN, 1, b.Expr({b.LitLong(2), ProgramBuilder::Builtin(TBuiltin::MTRECNRV, 1)}));
              b.Statement(WRITELN, 1, b.Expr({ProgramBuilder::Builtin(TBuiltin::RECNRV, 0)}));
            }),
            "1|5|");
  // DELREC on the primary task.
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) {
              Op(b, GOTOREC, {{b.LitLong(2)}});
              Op(b, DELREC, {});
              b.Statement(WRITELN, 1, b.Expr({ProgramBuilder::Builtin(TBuiltin::RECNRV, 0)}));
            }),
            "4|");
}

// A delete right after an add drops the new record and nothing stored; a
// delete after a change that cannot be written deletes nothing and stops
// the program with the reason.
TEST_F(RecordStatements, DeletesAfterAnAddOrARefusedChange) {
  auto H = [](ProgramBuilder& b, int32_t h) { return std::vector<TExprItem>{b.LitLong(h)}; };
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  auto Count = [&](ProgramBuilder& b) {
    b.Statement(WRITELN, 1, b.Expr({b.LitLong(2), ProgramBuilder::Builtin(TBuiltin::MTRECNRV, 1)}));
  };
  const std::pair<const char*, const char*> added[] = {{"blank", nullptr}, {"new", "00000013"}, {"duplicate", "00000012"}};
  for (const auto& entry : added) {
    SCOPED_TRACE(entry.first);
    const char* ico = entry.second;
    EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
                Op(b, MTTOP, {H(b, 2)});
                Op(b, MTADD, {H(b, 2)});
                if (ico) Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, ico)});
                Op(b, 45, {H(b, 2)});
                Print(b, {v.mIco});
                Count(b);
                Op(b, MTTOP, {H(b, 2)});
                Print(b, {v.mIco});
              }),
              "00000011|2|00000011|");
  }
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars&) {
              Op(b, MTTOP, {H(b, 2)});
              Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, "00000012")});
              Op(b, 45, {H(b, 2)});
            }),
            "ERR:Primární soubor : Věta č.1 nebyla zrušena: její změnu nelze zapsat.");
  // The refused change is still pending; dropped, the stored records are as before.
  TDataComplex* c = ActiveTask(2)->Complex.get();
  EXPECT_EQ(c->State, kRecModified);
  c->State = kRecClean;
  EXPECT_EQ(LiveRecCount(c), 2);
  GotoRec(c, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer) + m.Offset(1), 8), "00000011");
}

// A change the record layer refuses to write (an identifier another record
// has) keeps the record where it is. A loop over GETREC or GETPREV would read
// that record again and again with the status still 1; the program stops
// with the reason instead.
TEST_F(RecordStatements, AMoveAfterARefusedChangeStopsTheProgram) {
  struct Case {
    uint8_t move;
    int32_t start;  // GOTOREC target, 0: TOP
    const char* expect;
    bool handle = false;  // the MT form, on the primary task's own handle
  };
  const Case cases[] = {
      {GETREC, 0, "ANO00000002|ERR:Primární soubor : Věta č.3 nebyla opuštěna: její změnu nelze zapsat."},
      {GETPREV, 1, "ANO00000003|ERR:Primární soubor : Věta č.5 nebyla opuštěna: její změnu nelze zapsat."},
      {MTGETNEXT, 0, "ANO00000003|ERR:Primární soubor : Věta č.5 nebyla opuštěna: její změnu nelze zapsat.", true},
      {MTGETPREV, 1, "ANO00000003|ERR:Primární soubor : Věta č.5 nebyla opuštěna: její změnu nelze zapsat.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.move));
    const size_t shownBefore = ui.shown().size();
    EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
                const int i = b.Variable("I", kTypeLong);
                if (c.start)
                  Op(b, GOTOREC, {{b.LitLong(c.start)}});
                else
                  Op(b, TOP, {});
                const int loop = b.Statement(FOR, 0, b.Expr({b.Var(i)}));
                b.Expr({b.LitLong(1)});
                b.Expr({b.LitLong(4)});
                b.Expr({b.LitLong(1)});
                if (c.handle)
                  Op(b, c.move, {{b.LitLong(1)}});
                else
                  Op(b, c.move, {});
                Print(b, {v.status, v.ico});
                Op(b, FILL, {{b.LitText("00000005")}, {b.Var(v.ico)}}, 1);
                b.SetTarget(loop, uint16_t(b.Statement(ENDFOR)));
              }),
              c.expect);
    // The user was told once, by the refused write itself.
    ASSERT_EQ(ui.shown().size(), shownBefore + 1);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown().back().text).rfind("Duplicitní identifikátor věty ", 0), 0u);
    // The change is still pending; dropped, the stored records are as before.
    TDataComplex* cx = CurrentTask->Complex.get();
    EXPECT_EQ(cx->State, kRecModified);
    cx->State = kRecClean;
    EXPECT_EQ(LiveRecCount(cx), 5);
    for (const auto& [rec, ico] : {std::pair{3, "00000002"}, std::pair{4, "00000005"}, std::pair{5, "00000003"}}) {
      GotoRec(cx, rec);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(cx->Buffer) + k.Offset(1), 8), ico);
    }
    GoTop(cx);
  }
}

TEST_F(RecordStatements, NewRecordsAndFlagsTable) {
  struct Case {
    const char* name;
    Body body;
    const char* expect;
    bool init = false;
  };
  auto H = [](ProgramBuilder& b, int32_t h) { return std::vector<TExprItem>{b.LitLong(h)}; };
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  auto Fn = [](ProgramBuilder& b, TBuiltin fn, std::vector<TExprItem> args) {
    const uint8_t n = uint8_t(args.size());
    args.push_back(ProgramBuilder::Builtin(fn, n));
    b.Statement(WRITELN, 1, b.Expr(args));
  };
  const std::vector<Case> cases = {
      // A blank new record keeps the number it had until it is changed;
      // changed, it shows minus the number it will get; the next move adds it.
      {"MTADD, MTCRECNO of the new record, the next move adds it",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTTOP, {H(b, 2)});
         Op(b, MTADD, {H(b, 2)});
         Fn(b, TBuiltin::MTCRECNO, {b.LitLong(2)});
         Print(b, {v.mIco, v.mPocet});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, "00000013")});
         Fn(b, TBuiltin::MTCRECNO, {b.LitLong(2)});
         Op(b, MTTOP, {H(b, 2)});
         Fn(b, TBuiltin::MTRECNRV, {b.LitLong(2)});
         Op(b, MTGET, {H(b, 2), T(b, "00000013")}, 1);
         Fn(b, TBuiltin::MTCRECNO, {b.LitLong(2)});
       },
       "1|        0|-3|3|3|"},
      // A pending record with an empty identifier is refused by the posting:
      // MTADD then keeps it and makes no new record.
      {"MTADD after a record whose identifier was emptied",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTTOP, {H(b, 2)});
         Op(b, MTSETDBIN1, {H(b, 2), T(b, "ICO")});
         Op(b, MTADD, {H(b, 2)});
         Fn(b, TBuiltin::MTCRECNO, {b.LitLong(2)});
         Print(b, {v.mPocet});
         Fn(b, TBuiltin::MTRECNRV, {b.LitLong(2)});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, "00000011")});
       },
       "1|1|3|"},
      {"PUTREC starts a blank record, the next PUTREC adds it",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, GOTOREC, {{b.LitLong(3)}});
         Op(b, PUTREC, {});
         Print(b, {v.ico, v.pocet});
         Op(b, MTSETDBFLD, {H(b, 1), T(b, "ICO"), T(b, "00000009")});
         Op(b, MTSETDBFLD, {H(b, 1), T(b, "POCET"), T(b, "12")});
         Fn(b, TBuiltin::MTCRECNO, {b.LitLong(1)});
         Op(b, PUTREC, {});
         Fn(b, TBuiltin::RECNRV, {});
         Op(b, GET, {T(b, "00000009")}, 1);
         Print(b, {v.pocet, v.status});
         Fn(b, TBuiltin::CRECNO, {});
       },
       "        0|-6|6|12ANO|6|"},
      {"MTGETPREV to the start",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTGOTOREC, {H(b, 2), {b.LitLong(2)}});
         Op(b, MTGETPREV, {H(b, 2)});
         Print(b, {v.mIco, v.status});
         Op(b, MTGETPREV, {H(b, 2)});
         Print(b, {v.status});
       },
       "00000011ANO|NE|"},
      {"MTSETINNONE, MTSETIN1 and MTSETIN2 seen by MTGETINANY",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTTOP, {H(b, 2)});
         for (uint8_t op : {uint8_t(MTSETINNONE), uint8_t(MTSETIN1), uint8_t(MTSETINNONE), uint8_t(MTSETIN2)}) {
           Op(b, op, {H(b, 2), {b.Var(v.mPocet)}});
           Fn(b, TBuiltin::MTGETINANY, {b.LitLong(2), b.Var(v.mPocet)});
         }
         const int in = b.Expr({b.LitLong(2), b.LitText("POCET"), ProgramBuilder::Builtin(TBuiltin::MTDBFLDIN, 2)});
         b.Statement(WRITELN, 1, in);
       },
       "NE|ANO|NE|ANO|2|"},
      {"MTGETINANY of a variable that is no task field",
       [&](ProgramBuilder& b, const Vars& v) { Fn(b, TBuiltin::MTGETINANY, {b.LitLong(2), b.Var(v.status)}); },
       "ERR:Interní chyba č.432 v programu úlohy."},
      {"MTMASKIN2 empties the vector and lists the IN2 fields",
       [&](ProgramBuilder& b, const Vars&) {
         const int vec = b.Variable("V", kTypeVect);
         Op(b, 57, {H(b, 2), {b.Var(vec)}});
         Op(b, MTMASKIN2, {H(b, 2), {b.Var(vec)}, T(b, "")});
         const int c = b.Expr({b.Var(vec), ProgramBuilder::Builtin(TBuiltin::VCCOUNT, 1)});
         b.Expr({b.Var(vec), b.LitLong(1), ProgramBuilder::Builtin(TBuiltin::VCGETS, 2)});
         b.Statement(WRITELN, 2, c);
       },
       "12|"},
      // F(), the case value, frees DYN and allocates DYN2 of the same size:
      // the list still goes to the vector DYN[1] named, DYN2 stays empty.
      {"MTMASKIN2 into a dynamic array its next operand frees",
       [&](ProgramBuilder& b, const Vars&) {
         const int dyn = b.Unallocated("DYN", kTypeVect, 0, {{1, 2}});
         const int dyn2 = b.Unallocated("DYN2", kTypeVect, 0, {{1, 2}});
         const int r = b.Variable("R", kTypeLong);
         Op(b, FILL, {{b.Var(dyn), b.LitLong(2), ProgramBuilder::Builtin(TBuiltin::DVNEW, 2)}, {b.Var(r)}}, 1);
         TExprItem call = b.Call(1, 0);
         call.Type = kTypeChar;
         Op(b, MTMASKIN2, {H(b, 2), {b.LitLong(1), b.Var(dyn, 1)}, {call}});
         b.Statement(WRITELN, 1, b.Expr({b.LitLong(1), b.Var(dyn2, 1), ProgramBuilder::Builtin(TBuiltin::VCCOUNT, 1)}));
         Op(b, 18, {});
         const int body = b.StatementCount() + 1;
         Op(b, 61, {{b.Var(dyn)}});
         Op(b, FILL, {{b.Var(dyn2), b.LitLong(2), ProgramBuilder::Builtin(TBuiltin::DVNEW, 2)}, {b.Var(r)}}, 1);
         Op(b, 20, {{b.LitText("")}});
         b.Function("F", kTypeChar, uint16_t(body), 0);
       },
       "0|"},
      {"MTMASKIN2 of a variable that is no vector",
       [&](ProgramBuilder& b, const Vars& v) { Op(b, MTMASKIN2, {H(b, 2), {b.Var(v.status)}, T(b, "")}); },
       "ERR:Interní chyba č.4328 v programu úlohy."},
      {"IMPORT without an exchange file reads nothing, EXPORT writes nothing",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, TOP, {});
         Op(b, GETREC, {});
         Print(b, {v.status});
         Op(b, IMPORT, {});
         Print(b, {v.status});
         Op(b, EXPORT, {});
         Print(b, {v.ico});
       },
       "ANO|NE|00000002|"},
      {"IMPORT in the initialisation section", [&](ProgramBuilder& b, const Vars&) { Op(b, IMPORT, {}); },
       "ERR:V inicializační a koncové sekci není IMPORT přípustný.", true},
      {"EXPORT in the initialisation section", [&](ProgramBuilder& b, const Vars&) { Op(b, EXPORT, {}); },
       "ERR:V inicializační a koncové sekci není EXPORT přípustný.", true},
  };
  ActiveTask(2)->In2Mask = {0x02};  // field 2
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.body, c.init), c.expect) << c.name;
    EXPECT_EQ(CurrentTask, ActiveTask(1)) << c.name;
    for (int h : {1, 2}) {
      TDataComplex* cx = ActiveTask(h)->Complex.get();
      SelectKeyAfterWrite(cx, 1);
      GoTop(cx);
    }
  }
}

// After an add refused for its identifier (the user is told, nothing is
// stored) the program's next record starts blank: a program that fills only
// the identifier of that record stores none of the refused one's values.
TEST_F(RecordStatements, TheRecordAfterARefusedAddStartsBlank) {
  auto H = [](ProgramBuilder& b, int32_t h) { return std::vector<TExprItem>{b.LitLong(h)}; };
  auto T = [](ProgramBuilder& b, const char* s) { return std::vector<TExprItem>{b.LitText(s)}; };
  struct Case {
    const char* name;
    Body body;
    const char* expect;
  };
  const Case cases[] = {
      {"PUTREC",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, GOTOREC, {{b.LitLong(3)}});
         Op(b, PUTREC, {});
         Op(b, MTSETDBFLD, {H(b, 1), T(b, "ICO"), T(b, "00000004")});
         Op(b, MTSETDBFLD, {H(b, 1), T(b, "POCET"), T(b, "99")});
         Op(b, PUTREC, {});  // refused: 00000004 is stored
         Print(b, {v.ico, v.pocet});
         Op(b, MTSETDBFLD, {H(b, 1), T(b, "ICO"), T(b, "00000009")});
         Op(b, PUTREC, {});
         Op(b, GET, {T(b, "00000009")}, 1);
         Print(b, {v.status, v.pocet});
       },
       "        0|ANO0|"},
      {"MTADD",
       [&](ProgramBuilder& b, const Vars& v) {
         Op(b, MTTOP, {H(b, 2)});
         Op(b, MTADD, {H(b, 2)});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, "00000011")});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "POCET"), T(b, "99")});
         Op(b, MTADD, {H(b, 2)});  // refused: 00000011 is stored
         Print(b, {v.status, v.mIco, v.mPocet});
         Op(b, MTSETDBFLD, {H(b, 2), T(b, "ICO"), T(b, "00000019")});
         Op(b, MTADD, {H(b, 2)});
         Op(b, MTGET, {H(b, 2), T(b, "00000019")}, 1);
         Print(b, {v.status, v.mPocet});
       },
       "NE        0|ANO0|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t shownBefore = ui.shown().size();
    EXPECT_EQ(Run(c.body), c.expect);
    ASSERT_EQ(ui.shown().size(), shownBefore + 1);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown().back().text).rfind("Duplicitní identifikátor věty ", 0), 0u);
  }
}

TEST_F(RecordStatements, ConrelKeepsTheRecordBuffer) {
  // With a saved copy the record buffer is copied into it and written back
  // after the linked data are refreshed; the flag is down afterwards.
  std::vector<uint8_t> saved(CurrentTask->RecordBuffer.size(), 0xEE);
  ConrelSavedRecord.Data = saved.data();
  ConrelSavedRecord.Size = saved.size();
  const std::string out = Run([&](ProgramBuilder& b, const Vars& v) {
    Op(b, GOTOREC, {{b.LitLong(2)}});
    Op(b, CONREL, {});
    Print(b, {v.ico, v.pocet});
  });
  ConrelSavedRecord = {};
  EXPECT_EQ(out, "AB      9|");
  EXPECT_FALSE(ConrelActive);
  EXPECT_EQ(std::vector<uint8_t>(CurrentTask->RecordBuffer.begin(), CurrentTask->RecordBuffer.end()), saved);
  // Without a saved copy only the refresh and the sync run.
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
              Op(b, GOTOREC, {{b.LitLong(3)}});
              Op(b, CONREL, {});
              Print(b, {v.ico});
            }),
            "00000002|");
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// DELREC on the primary task: a new record (blank, filled, or with an
// identifier another record has) is only dropped, and the record shown
// before it stays, stored and current; a stored record whose change cannot
// be written is not deleted, and the program stops with the reason.
TEST_F(RecordStatements, DelrecDropsANewRecordAndRefusesAfterAChangeThatCannotBeWritten) {
  TDataComplex* c = CurrentTask->Complex.get();
  const int32_t ico = FindComplexField(c, "ICO");
  ASSERT_GE(ico, 1);
  auto put = [&](const char* value) {
    ASSERT_TRUE(PutComplexFieldValue(c, ico, reinterpret_cast<const uint8_t*>(value)));
    MarkRecordModified(c);
  };
  const std::pair<const char*, const char*> added[] = {
      {"blank", nullptr}, {"filled", "00000009"}, {"duplicate", "00000004"}};
  for (const auto& [name, value] : added) {
    SCOPED_TRACE(name);
    GotoRec(c, 3);  // 00000002
    ASSERT_EQ(c->RecNo, 3);
    ASSERT_TRUE(NewRecord(c));
    if (value) put(value);
    EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
                Op(b, DELREC, {});
                Print(b, {v.ico});
              }),
              "00000002|");
    EXPECT_EQ(c->RecNo, 3);
    EXPECT_EQ(c->State, kRecClean);
    EXPECT_EQ(LiveRecCount(c), 5);
  }
  GotoRec(c, 3);
  put("00000004");
  EXPECT_EQ(Run([&](ProgramBuilder& b, const Vars& v) {
              Op(b, DELREC, {});
              Print(b, {v.ico});
            }),
            "ERR:Primární soubor : Věta č.3 nebyla zrušena: její změnu nelze zapsat.");
  EXPECT_EQ(LiveRecCount(c), 5);
  EXPECT_EQ(c->State, kRecModified);
  c->State = kRecClean;  // the change dropped
  GotoRec(c, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer) + k.Offset(1), 8), "00000002");
}

}  // namespace
}  // namespace qvo
