// Stored programs: members made by the test kit's builder, read, checked and
// bound; damaged members refused before any run.
#include <random>
#include <sstream>

#include "lang/progload.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"
#include "tasks/attach.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo::langtest {
namespace {

class ProgramLoad : public LangTest {
 protected:
  // A small program: X LONG, T CHAR(10), an array A[1..3], a text block "*",
  // two statements and expressions X * 2 and SUB('ABCDEF', 2, 3).
  void Sample(ProgramBuilder& pb) {
    x = pb.Variable("X", kTypeLong);
    pb.Variable("T", kTypeChar, 11);
    pb.Variable("A", kTypeLong, 0, {{1, 3}});
    e1 = pb.Expr({pb.Var(x), pb.LitLong(2), Op(kOpMul)});
    e2 = pb.Expr({pb.LitText("ABCDEF"), pb.LitLong(2), pb.LitLong(3), Fn(TBuiltin::SUB, 3)});
    pb.Statement(9, 1, e1);
    pb.Statement(21, 0, 0);
    pb.TextBlock("*", "Kontrola\r\n\r\nHlavicka");
    pb.Sections(1, 0, 0);
  }
  std::string Refusal(const std::vector<uint8_t>& member) {
    TTaskProgram q;
    ErrorText.clear();
    const bool ok = ReadProgramMember(member, q);
    FreeProgramContext(q);
    return ok ? "loaded" : Cp1250ToUtf8(ErrorText);
  }
  // The active task "vyk" of period 2401.
  static TTaskRec* Vyk() {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->Name = "vyk";
    t->Period = "2401";
    return t;
  }
  // Writes Path, a task library holding the sample program as 2401.KONTROLA.
  void WriteSampleLibrary(const std::string& path) {
    ProgramBuilder pb;
    Sample(pb);
    const std::vector<uint8_t> member = pb.Member();
    testkit::TlbBuilder tlb;
    tlb.Add(2, 1, "2401.KONTROLA", std::string(member.begin(), member.end()));
    tlb.Write(path);
  }
  int x = 0, e1 = 0, e2 = 0;
};

TEST_F(ProgramLoad, BuilderMemberLoadsBindsAndEvaluates) {
  ProgramBuilder pb;
  Sample(pb);
  const std::vector<uint8_t> member = pb.Member();
  TTaskProgram q;
  ASSERT_TRUE(ReadProgramMember(member, q)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(q.Variables.size(), 3u);
  EXPECT_EQ(q.Statements.size(), 2u);
  EXPECT_EQ(q.Statements[0].Opcode, 9);
  EXPECT_EQ(q.TextBlocks.size(), 1u);
  EXPECT_EQ(q.WorkArea.size(), size_t(q.WorkStoredSize) + 5000);
  EXPECT_EQ(q.WorkLimit, q.WorkStoredSize + 4999);
  ASSERT_TRUE(BindProgramBases(q));
  EnterRunContext(nullptr, &q, kValueStackSize);
  platform::LePutI32(q.VarAddress[size_t(x) - 1], 21);
  EXPECT_EQ(Show(Eval(e1)), "LONG 42");
  EXPECT_EQ(Show(Eval(e2)), "CHAR 'BCD'");
  LeaveRunContext();
  FreeProgramContext(q);
  EXPECT_TRUE(q.Variables.empty());
  EXPECT_TRUE(q.WorkArea.empty());
}

// A member's data-block rows declare up to 65,535 bytes each; the program
// holds only what its variables reach, and a variable past its block's
// declared end is still damage.
TEST_F(ProgramLoad, DataBlocksHoldWhatTheirVariablesReach) {
  ProgramBuilder pb;
  const int first = pb.DeclaredBlocks(3000, 65535);  // about 200 MB declared
  const int v = pb.BlockVariable(first + 1, "A", kTypeChar, 100, {{1, 10}});
  TTaskProgram q;
  ASSERT_TRUE(ReadProgramMember(pb.Member(), q)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(q.DataBlocks.size(), 3001u);
  size_t held = 0;
  for (const auto& block : q.DataBlocks) held += block.size();
  EXPECT_EQ(held, 1000u);
  ASSERT_TRUE(BindProgramBases(q));
  EXPECT_EQ(q.VarExtent[size_t(v) - 1], 1000u);
  FreeProgramContext(q);

  ProgramBuilder past;
  past.BlockVariable(past.DeclaredBlocks(2, 500), "A", kTypeChar, 100, {{1, 6}});
  TTaskProgram r;
  EXPECT_FALSE(ReadProgramMember(past.Member(), r));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Poškozený program úlohy (proměnná 1) !");
  FreeProgramContext(r);
}

TEST_F(ProgramLoad, EmptyProgramLoadsWithTheBareWorkArea) {
  ProgramBuilder pb;
  TTaskProgram q;
  ASSERT_TRUE(ReadProgramMember(pb.Member(), q)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(q.WorkArea.size(), 5000u);
  EXPECT_EQ(q.WorkLimit, 4999);
}

TEST_F(ProgramLoad, DamagedMembersAreRefusedBeforeAnyRun) {
  const std::string lib = "Chyba čtení knihovny !";
  struct Case {
    const char* name;
    std::function<void(ProgramBuilder&)> damage;
    std::function<void(std::vector<uint8_t>&)> bytes;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"format word", [](ProgramBuilder& b) { b.formatWord = 0x0131; }, nullptr, lib},
      {"image size", [](ProgramBuilder& b) { b.imageSize = 15018; }, nullptr, lib},
      {"kind 0", [](ProgramBuilder& b) { b.kind = 0; }, nullptr, lib},
      {"kind 2", [](ProgramBuilder& b) { b.kind = 2; }, nullptr, lib},
      {"truncated", nullptr, [](std::vector<uint8_t>& m) { m.resize(m.size() - 3); }, lib},
      {"stamp list past the end", nullptr, [](std::vector<uint8_t>& m) { platform::LePutU16(m.data() + 8, 249); }, lib},
      {"statement count beyond the member", nullptr,
       [](std::vector<uint8_t>& m) { platform::LePutU16(m.data() + 10 + 0x0A1, 30000); }, lib},
      {"too many items", nullptr,
       [](std::vector<uint8_t>& m) { platform::LePutI32(m.data() + 10 + 0x0AD, 200000); },
       "Poškozený program úlohy (počty) !"},
      {"work area too big", nullptr,
       [](std::vector<uint8_t>& m) { platform::LePutI32(m.data() + 10 + 0x0B7, 61000); },
       "Poškozený program úlohy (konstanty) !"},
      {"variable outside its block",
       [](ProgramBuilder& b) { b.Variable("Z", kTypeLong); b.Block(1).resize(b.Block(1).size() - 2); }, nullptr,
       "Poškozený program úlohy (proměnná 4) !"},
      {"unbalanced expression", [](ProgramBuilder& b) { b.Expr({b.LitLong(1), b.LitLong(2)}); }, nullptr,
       "Poškozený program úlohy (výraz 9) !"},
      {"operator without operand", [](ProgramBuilder& b) { b.Expr({Op(kOpAdd)}); }, nullptr,
       "Poškozený program úlohy (výraz 8) !"},
      {"unknown operator", [](ProgramBuilder& b) { b.Expr({b.LitLong(1), Op(40)}); }, nullptr,
       "Poškozený program úlohy (výraz 9) !"},
      {"builtin argument count", [](ProgramBuilder& b) { b.Expr({b.LitLong(1), Fn(TBuiltin::SUB, 1)}); }, nullptr,
       "Poškozený program úlohy (výraz 9) !"},
      {"too many indexes", [](ProgramBuilder& b) { b.Expr({b.LitLong(1), b.LitLong(1), b.Var(3, 2)}); }, nullptr,
       "Poškozený program úlohy (výraz 10) !"},
      {"unknown opcode", [](ProgramBuilder& b) { b.Statement(125); }, nullptr, "Poškozený program úlohy (příkaz 3) !"},
      {"statement item beyond", [](ProgramBuilder& b) { b.Statement(4, 0, 999); }, nullptr,
       "Poškozený program úlohy (příkaz 3) !"},
      // Jumps go forward only (ENDFOR alone goes back, and its loop ends): a
      // target at or behind its statement would never let the run end.
      {"ELSE jumping back", [](ProgramBuilder& b) { b.Statement(5, 1); }, nullptr, "Poškozený program úlohy (příkaz 3) !"},
      {"IF jumping to itself", [](ProgramBuilder& b) { b.Statement(4, 3, 1); }, nullptr,
       "Poškozený program úlohy (příkaz 3) !"},
      {"IF without a target", [](ProgramBuilder& b) { b.Statement(4, 0, 1); }, nullptr,
       "Poškozený program úlohy (příkaz 3) !"},
      {"FOR ending before it", [](ProgramBuilder& b) { b.Statement(1, 2, 1); }, nullptr,
       "Poškozený program úlohy (příkaz 3) !"},
      {"FORI ending at itself", [](ProgramBuilder& b) { b.Statement(2, 3, 1); }, nullptr,
       "Poškozený program úlohy (příkaz 3) !"},
      {"ELSE past the end", [](ProgramBuilder& b) { b.Statement(5, 5); }, nullptr, "Poškozený program úlohy (příkaz 3) !"},
      {"forward jumps", [](ProgramBuilder& b) { b.Statement(4, 5, 1); b.Statement(5, 5); }, nullptr, "loaded"},
      {"a loop to its ENDFOR", [](ProgramBuilder& b) { b.Statement(1, 4, 1); b.Statement(3); }, nullptr, "loaded"},
      {"function statement beyond", [](ProgramBuilder& b) { b.Function("F", kTypeLong, 50, 0); }, nullptr,
       "Poškozený program úlohy (funkce 1) !"},
      {"event function beyond", [](ProgramBuilder& b) { b.Events(3, 0); }, nullptr, "Poškozený program úlohy (událost) !"},
      {"text beyond raw text", nullptr,
       [](std::vector<uint8_t>& m) {
         // the text block's length word: header 10, image, task refs 0, statements 2 x 10, functions 0,
         // variables 3 x 18, names, dims 1 x 60, items ... located by searching its name
         for (size_t i = 0; i + 27 <= m.size(); ++i)
           if (m[i] == 1 && m[i + 1] == '*' && m[i + 25] == 20) { m[i + 25] = 200; break; }
       },
       "Poškozený program úlohy (text 1) !"},
  };
  for (const Case& c : cases) {
    ProgramBuilder pb;
    Sample(pb);
    if (c.damage) c.damage(pb);
    std::vector<uint8_t> member = pb.Member();
    if (c.bytes) c.bytes(member);
    EXPECT_EQ(Refusal(member), c.expect) << c.name;
  }
}

TEST_F(ProgramLoad, TaskFieldsBindToActiveTasksOrRefuse) {
  TTaskRec* t = Vyk();
  t->RecordBuffer.assign(20, ' ');
  t->ItemRights = {15};
  t->ItemCount = 1;
  ProgramBuilder pb;
  const int ref = pb.TaskRef("VYK", 0, "2401");
  (void)ref;
  const int f = pb.TaskField("F", kTypeLong, 1, 1, 8);
  const int e = pb.Expr({pb.Var(f)});
  TTaskProgram q;
  ASSERT_TRUE(ReadProgramMember(pb.Member(), q)) << Cp1250ToUtf8(ErrorText);
  ASSERT_TRUE(BindProgramBases(q)) << Cp1250ToUtf8(ErrorText);
  BuildRightsCopies(q, false, 0, 255);
  EXPECT_EQ(q.TaskRefs[0].Position, 1);
  EXPECT_EQ(q.Variables[size_t(f) - 1].TaskSlot, 1);
  platform::LePutI32(t->RecordBuffer.data() + 8, 77);
  EnterRunContext(nullptr, &q, kValueStackSize);
  EXPECT_EQ(Show(Eval(e)), "LONG 77");
  LeaveRunContext();

  // The same program with the task in another period, and with a field
  // beyond the record.
  t->Period = "2402";
  TTaskProgram other;
  ASSERT_TRUE(ReadProgramMember(pb.Member(), other));
  EXPECT_FALSE(BindProgramBases(other));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba konverze báze proměnných !");
  ErrorText.clear();
  t->Period = "2401";
  t->RecordBuffer.resize(10);
  TTaskProgram shortRecord;
  ASSERT_TRUE(ReadProgramMember(pb.Member(), shortRecord));
  EXPECT_FALSE(BindProgramBases(shortRecord));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba konverze báze proměnných !");
}

// A reference's period is its shift from the current period, in the current
// period's own shape; only without a current period does the validity date
// (century flag + YYMMDD) give the YYMM base. A validity date that is today's
// (a YYYYMMDD period gives no date of its own) must not move a reference.
TEST_F(ProgramLoad, TaskReferencesShiftFromTheCurrentPeriodOfEveryShape) {
  struct Case {
    const char* current;   // CurrentPeriod
    const char* validity;  // ValidityDate
    int32_t shift;
    const char* stored;    // the period the reference was translated with
    const char* bound;     // the period of the task it must bind to
  };
  const Case cases[] = {
      {"2401", "1240101", 0, "2401", "2401"},
      {"2401", "1240101", -1, "2312", "2312"},
      {"240115", "1240101", 0, "240115", "240115"},
      {"240115", "1240101", -1, "231215", "231215"},
      {"20240115", "1261217", 0, "20240115", "20240115"},
      {"20240131", "1261217", 1, "20240229", "20240302"},
      {"20240115", "1261217", -12, "20230115", "20230115"},
      {"", "1240101", -1, "2312", "2312"},  // no current period: the validity date's YYMM
  };
  for (const Case& c : cases) {
    ResetTaskState();
    ErrorText.clear();
    DataErrorText.clear();
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->Name = "vyk";
    t->Period = c.bound;
    t->RecordBuffer.assign(20, ' ');
    t->ItemRights = {15};
    t->ItemCount = 1;
    CurrentPeriod = c.current;
    ValidityDate = c.validity;
    ProgramBuilder pb;
    pb.TaskRef("VYK", c.shift, c.stored);
    pb.TaskField("F", kTypeLong, 1, 1, 8);
    TTaskProgram q;
    ASSERT_TRUE(ReadProgramMember(pb.Member(), q)) << Cp1250ToUtf8(ErrorText);
    EXPECT_TRUE(BindProgramBases(q)) << c.current << " " << c.shift << ": " << Cp1250ToUtf8(ErrorText);
    EXPECT_EQ(q.TaskRefs[0].Period, c.bound) << c.current << " " << c.shift;
    EXPECT_EQ(q.TaskRefs[0].Position, 1) << c.current << " " << c.shift;
    FreeProgramContext(q);
    ValidityDate.clear();
    CurrentPeriod.clear();
  }
}

TEST_F(ProgramLoad, LoadsFromATaskLibraryOnDisk) {
  SetCurrentTask(Vyk());
  testkit::TempDir dir;
  WriteSampleLibrary(dir / "vyk.tlb");
  TTaskProgram q;
  LoadStoredProgram(q, dir / "vyk.tlb", 2, "KONTROLA");
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(q.Statements.size(), 2u);
  TTaskProgram missing;
  LoadStoredProgram(missing, dir / "vyk.tlb", 2, "JINY");
  EXPECT_NE(ErrorText.find("Knihovna"), std::string::npos);
}

TEST_F(ProgramLoad, PeriodThatForbidsStoredProgramsLoadsNothing) {
  TTaskRec* t = Vyk();
  t->LoadFlags[4] = 1;
  SetCurrentTask(t);
  testkit::TempDir dir;
  WriteSampleLibrary(dir / "vyk.tlb");
  TTaskProgram q;
  ErrorText.clear();
  LoadStoredProgram(q, dir / "vyk.tlb", 2, "KONTROLA");
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Období aktivace nedovoluje spustit uložený program !");
  EXPECT_TRUE(q.Statements.empty());
}

const char* const kMemberScript = R"PY(
import struct, sys
m = sys.stdin.buffer.read()
fmt, size, a, b, c = struct.unpack_from('<HHHHH', m, 0)
img = 10 + 8 * a + 37 * b + 264 * c
u16 = lambda o: struct.unpack_from('<H', m, img + o)[0]
i32 = lambda o: struct.unpack_from('<i', m, img + o)[0]
refs, stmts, e6, funcs, vars_, pool, dims = (u16(o) for o in (0x9F, 0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xAB))
items = i32(0xAD)
sec = img + size + 32 * refs
ops = [m[sec + 10 * i] for i in range(stmts)]
print(fmt, size, refs, stmts, funcs, vars_, pool, dims, items, i32(0xB7), ' '.join(map(str, ops)))
)PY";

TEST_F(ProgramLoad, PythonStructReadsWhatTheBuilderWrote) {
  ProgramBuilder pb;
  Sample(pb);
  pb.Function("F", kTypeLong, 2, 1);
  const std::vector<uint8_t> member = pb.Member();
  std::string out;
  ASSERT_EQ(testkit::RunPython(kMemberScript, {}, &out, std::string(member.begin(), member.end())), 0);
  TTaskProgram q;
  ASSERT_TRUE(ReadProgramMember(member, q));
  std::ostringstream expect;
  expect << 49 << ' ' << 15019 << ' ' << 0 << ' ' << 2 << ' ' << 1 << ' ' << 3 << ' ' << q.NamePool.size() << ' '
         << 1 << ' ' << q.Items.size() << ' ' << q.WorkStoredSize << " 9 21\n";
  EXPECT_EQ(out, expect.str());
}

// Random byte damage of a valid member gives a refusal or a program whose
// every expression evaluates without touching memory outside its tables.
TEST_F(ProgramLoad, RandomDamageIsRefusedOrRunsCleanly) {
  ProgramBuilder pb;
  Sample(pb);
  pb.Expr({pb.LitLong(2), pb.LitLong(3), pb.Var(3, 1)});
  pb.Expr({pb.LitText("x"), pb.LitLong(40), Fn(TBuiltin::REPT, 2), pb.LitText("y"), Op(kOpAdd)});
  const std::vector<uint8_t> member = pb.Member();
  std::mt19937 rnd(4242);
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> m = member;
    const int hits = 1 + int(rnd() % 4);
    for (int i = 0; i < hits; ++i) {
      // Most damage goes to the sections behind the image, where the numbers are.
      const size_t at = rnd() % 3 ? 10 + 15019 + rnd() % (m.size() - 15029) : rnd() % m.size();
      m[at] = uint8_t(rnd());
    }
    TTaskProgram q;
    ErrorText.clear();
    if (!ReadProgramMember(m, q) || !BindProgramBases(q)) continue;
    ++loaded;
    EnterRunContext(nullptr, &q, kValueStackSize);
    int32_t start = 1;
    while (start >= 1 && size_t(start) <= q.Items.size()) {
      int32_t n = start;
      TProgValue v;
      ErrorText.clear();
      EvaluateExpression(n, v);
      // Every evaluation ends with a value or with an error and no value.
      if (ErrorText.empty())
        EXPECT_TRUE(v.Type != 0 && n > start) << "round " << round << ": no value from item " << start;
      else
        EXPECT_TRUE(v.Type == 0 && v.Address == nullptr) << "round " << round << ": a value beside an error";
      q.WorkTop = q.WorkStoredSize;
      // next expression: after the next end flag
      int32_t k = start;
      while (size_t(k) <= q.Items.size() && !q.Items[size_t(k) - 1].End) ++k;
      start = k + 1;
    }
    LeaveRunContext();
  }
  EXPECT_GT(loaded, 0);
  ErrorText.clear();
}

}  // namespace
}  // namespace qvo::langtest
