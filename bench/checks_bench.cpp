// Check programs: about twenty typical checks (comparisons, sums over fields,
// text and date functions, IF and TEST with protocol lines) over the same
// seeded records of fifteen fields, about one record in twenty failing.
//
// qvo: a builder-made program loaded from a task library; each record is
// placed in the task's record buffer and the per-record section runs, the
// protocol going to a disk file. lua: the same checks as a Lua 5.4 script
// over records held as Lua tables (built before timing), failures written to
// a file. Only the record loops are timed. The run fails when the two sides
// disagree on the failing checks.
//   checks_bench [records [repeat]]   (default 100000 records; the sides take
//   turns and each keeps its shortest of 5 runs, since other work on the
//   machine disturbs single runs)
//   CHECKS records=N qvo=<s> lua=<s> ratio=<qvo/lua>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/protokol.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"
#include "testkit/tlb_builder.h"

using namespace qvo;
using testkit::ProgramBuilder;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "checks_bench: %s %s\n", what.c_str(), Cp1250ToUtf8(ErrorText).c_str());
  std::exit(1);
}

// The record: five text fields, ten 32-bit integers.
struct Rec {
  std::string ico, nazev, obec, psc, pravni;  // 8, 30, 20, 5, 3 characters, blank padded
  int32_t rok, mes, den, zam, mzdy, obrat, nakl, zisk, inv, dan;
};
struct FieldSpec {
  const char* name;
  uint8_t type;
  int size;
};
// The order is a contract: the five texts come first and the ten integers after them, RecordBytes
// fills the buffer by these positions, and the enum of field indexes in CheckProgram counts the
// same way. A field moved here has to move in both.
constexpr FieldSpec kFields[15] = {{"ICO", kTypeChar, 8},    {"NAZEV", kTypeChar, 30}, {"OBEC", kTypeChar, 20},
                                   {"PSC", kTypeChar, 5},    {"PRAVNI", kTypeChar, 3}, {"ROK", kTypeLong, 4},
                                   {"MES", kTypeLong, 4},    {"DEN", kTypeLong, 4},    {"ZAM", kTypeLong, 4},
                                   {"MZDY", kTypeLong, 4},   {"OBRAT", kTypeLong, 4},  {"NAKL", kTypeLong, 4},
                                   {"ZISK", kTypeLong, 4},   {"INV", kTypeLong, 4},    {"DAN", kTypeLong, 4}};
// The first field starts at 4, and each later one follows the sizes before it: Offset(1) = 4 + 8 =
// 12, Offset(5) = 4 + 66 = 70. Offset(15) lies just past the last field, 70 + 10 * 4 = 110, and so
// serves as the record length.
int32_t Offset(int n) {  // field n (0-based) in the record buffer
  int32_t at = 4;
  for (int i = 0; i < n; ++i) at += kFields[i].size;
  return at;
}
const int32_t kRecordLength = Offset(15);

std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Valid records; each check is broken in about one record of four hundred.
std::vector<Rec> MakeRecords(int n) {
  // The seed is fixed and the C++ standard defines what mt19937 yields for it, so the same n gives
  // the same records on each run. The order and number of draws are part of this: one more pick
  // changes the records after it.
  std::mt19937 rnd(20240101);
  auto pick = [&](int lo, int hi) { return lo + int(rnd() % uint32_t(hi - lo + 1)); };
  static const char* kTowns[] = {"Praha", "Brno", "Ostrava", "Plzen", "Liberec", "Olomouc", "Zlin", "Jihlava"};
  static const char* kForms[] = {"SRO", "AS ", "VOS", "KS ", "DRU"};
  std::vector<Rec> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    Rec r;
    char ico[12];
    // Numbering from 1 gives each record its own ICO, which main relies on when it counts failing
    // records as distinct ICOs. Eight digits are enough for 99999999 records.
    std::snprintf(ico, sizeof ico, "%08d", i + 1);
    r.ico = ico;
    r.nazev = Pad("Firma " + std::to_string(pick(1, 99999)) + " spol.", 30);
    r.obec = Pad(kTowns[pick(0, 7)], 20);
    r.psc = Pad(std::to_string(pick(10000, 79999)), 5);
    r.pravni = kForms[pick(0, 4)];
    r.rok = pick(2000, 2025);
    r.mes = pick(1, 12);
    r.den = pick(1, 28);
    r.zam = pick(1, 500);
    r.mzdy = r.zam * pick(15000, 60000) / 10;
    r.obrat = pick(1000000, 90000000);
    r.nakl = pick(0, r.obrat);
    r.zisk = r.obrat - r.nakl;
    r.inv = pick(0, r.obrat / 2);
    r.dan = r.zisk / 5;
    for (int k = 1; k <= 20; ++k) {
      // Each of the twenty faults is drawn on its own, so a record can get several, and later
      // cases work on values that earlier ones have changed. One fault can fail several checks:
      // obrat = -5 alone fails K03, K05, because zisk no longer equals obrat - nakl, and K20,
      // because zisk is then above obrat.
      if (rnd() % 400 != 0) continue;
      switch (k) {
        case 1: r.zam = -pick(1, 5); break;
        case 2: r.mzdy = -pick(1, 500); break;
        case 3: r.obrat = -pick(1, 500); break;
        case 4: r.nakl = -pick(1, 500); break;
        case 5: r.zisk += pick(1, 9); break;
        case 6: r.zam = 0; break;
        case 7: r.mzdy = r.zam * 200000 + pick(1, 100); break;
        case 8: r.inv = r.obrat + 1000000 + pick(1, 100); break;
        case 9: r.dan = (r.zisk < 0 ? -r.zisk : r.zisk) + pick(1, 100); break;
        // 30 February is invalid in leap years too. Unbroken dates stop at day 28, which is valid
        // in each month.
        case 10: r.mes = 2; r.den = 30; break;
        case 11: r.rok = pick(1990, 1999); break;
        case 12: r.nazev = Pad("", 30); break;
        case 13: r.obec = Pad("X", 20); break;
        case 14: r.psc = "0" + r.psc.substr(1); break;
        case 15: r.pravni = "sro"; break;
        // This puts dan alone one above the limit of check 16: with obrat = 1000000 it is 7000001
        // against 7000000. In an otherwise valid record it also exceeds zisk, so check 9 fails
        // along with it.
        case 16: r.dan = 2 * r.obrat + 5000001; break;
        case 17: r.zam = 5001 + pick(0, 900); r.mzdy = r.zam * 1000; break;
        case 18: r.inv = -pick(1, 100); break;
        case 19: r.dan = -pick(1, 100); break;
        case 20: r.zisk = r.obrat + pick(1, 100); break;
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<uint8_t> RecordBytes(const Rec& r) {
  std::vector<uint8_t> b(size_t(kRecordLength), 0);
  const std::string* texts[5] = {&r.ico, &r.nazev, &r.obec, &r.psc, &r.pravni};
  // Each text must hold at least its field's size, because memcpy takes that many bytes whatever
  // the string's length; Pad and the fixed-width values in MakeRecords see to that. The four bytes
  // before the first field stay zero.
  for (int i = 0; i < 5; ++i) std::memcpy(b.data() + Offset(i), texts[i]->data(), size_t(kFields[i].size));
  const int32_t nums[10] = {r.rok, r.mes, r.den, r.zam, r.mzdy, r.obrat, r.nakl, r.zisk, r.inv, r.dan};
  for (int i = 0; i < 10; ++i) std::memcpy(b.data() + Offset(5 + i), &nums[i], 4);
  return b;
}

// The check program: checks 1..19 as IF <broken> ERROR; WRITELN "Knn ", ICO;
// check 20 as ID "K20"; TEST <holds>, ICO.
std::vector<uint8_t> CheckProgram() {
  enum : uint8_t { IF = 4, TEST = 6, WRITELN = 10, ID = 11, ERROR = 17 };
  ProgramBuilder pb;
  const int ref = pb.TaskRef("bench", 0, "2401");
  int v[15];
  for (int i = 0; i < 15; ++i)
    v[i] = pb.TaskField(kFields[i].name, kFields[i].type, uint8_t(ref), uint16_t(i + 1), uint32_t(Offset(i)),
                        kFields[i].size);
  enum { ICO, NAZEV, OBEC, PSC, PRAVNI, ROK, MES, DEN, ZAM, MZDY, OBRAT, NAKL, ZISK, INV, DAN };
  auto V = [&](int f) { return pb.Var(v[f]); };
  auto L = [&](int32_t x) { return pb.LitLong(x); };
  auto T = [&](const char* s) { return pb.LitText(s); };
  auto O = [](int op) { return ProgramBuilder::Op(op); };
  auto F = [](TBuiltin f, int argc) { return ProgramBuilder::Builtin(f, argc); };
  using enum TBuiltin;
  // Expressions are in postfix order, operands before their operator, and each is true when the
  // record is broken; row k, counted from 0, gives check k + 1. Row 4 with zisk = 30, obrat = 100
  // and nakl = 80: 100 - 80 = 20, 30 differs from 20, so K05 is reported. kLuaChecks states the
  // same conditions with the same limits, and a change on one side needs the same change on the
  // other.
  const std::vector<std::vector<TExprItem>> broken = {
      {V(ZAM), L(0), O(kOpLt)},
      {V(MZDY), L(0), O(kOpLt)},
      {V(OBRAT), L(0), O(kOpLt)},
      {V(NAKL), L(0), O(kOpLt)},
      {V(ZISK), V(OBRAT), V(NAKL), O(kOpSub), O(kOpNe)},
      {V(ZAM), L(0), O(kOpEq), V(MZDY), L(0), O(kOpGt), O(kOpAnd)},
      {V(ZAM), L(0), O(kOpGt), V(MZDY), V(ZAM), L(200000), O(kOpMul), O(kOpGt), O(kOpAnd)},
      {V(INV), V(OBRAT), L(1000000), O(kOpAdd), O(kOpGt)},
      {V(DAN), V(ZISK), F(ABS, 1), O(kOpGt)},
      {V(DEN), V(MES), V(ROK), F(DATEVALID, 3), O(kOpNot)},
      {V(ROK), L(2000), O(kOpLt), V(ROK), L(2025), O(kOpGt), O(kOpOr)},
      {V(NAZEV), F(TRIM, 1), F(LEN, 1), L(0), O(kOpEq)},
      {V(OBEC), F(TRIM, 1), F(LEN, 1), L(2), O(kOpLt)},
      {V(PSC), L(1), L(1), F(SUB, 3), T("0"), O(kOpEq)},
      {V(PRAVNI), L(1), L(1), F(SUB, 3), F(UPCASE, 1), V(PRAVNI), L(1), L(1), F(SUB, 3), O(kOpNe)},
      {V(MZDY), V(NAKL), O(kOpAdd), V(INV), O(kOpAdd), V(DAN), O(kOpAdd), L(2), V(OBRAT), O(kOpMul),
       L(5000000), O(kOpAdd), O(kOpGt)},
      {V(ZAM), L(5000), O(kOpGt)},
      {V(INV), L(0), O(kOpLt)},
      {V(DAN), L(0), O(kOpLt)},
  };
  int last = 0;
  for (size_t k = 0; k < broken.size(); ++k) {
    const int test = pb.Statement(IF, 0, pb.Expr(broken[k]));
    pb.Statement(ERROR);
    char head[8];
    std::snprintf(head, sizeof head, "K%02d ", int(k + 1));
    const int text = pb.Expr({T(head)});
    // This expression's number is not kept: WRITELN gets only the number of the first expression
    // and a count of 2, so the ICO has to be added directly after the text.
    pb.Expr({V(ICO)});
    last = pb.Statement(WRITELN, 2, text);
    // The IF's target is known only once the statements it guards exist. If the IF is number 1,
    // ERROR 2 and WRITELN 3, the target becomes 4, past both.
    pb.SetTarget(test, uint16_t(last + 1));
  }
  pb.Statement(ID, 0, pb.Expr({T("K20")}));
  // Unlike the table above, this condition states what holds in a good record, and TEST reports
  // when it is false. The ID statement before it names the check, and the text block below carries
  // the same key, K20.
  const int cond = pb.Expr({V(ZISK), V(OBRAT), O(kOpLe)});
  pb.Expr({V(ICO)});
  last = pb.Statement(TEST, 1, cond);
  pb.TextBlock("K20", "zisk nad obratem ");
  pb.TextBlock("*", Cz("Zkušební kontroly výkazu"));
  pb.Sections(1, 0, last);
  return pb.Member();
}

// The function run is a global because main fetches it by name for each round. The conditions
// follow the numbering of CheckProgram, with K20 written as the negation of the TEST condition.
// The lines have the form that Failures reads, such as "K05 00000042".
const char* kLuaChecks = R"LUA(
local function trim(s) return (s:match("^ *(.-) *$")) end
local function leap(y) return (y % 4 == 0 and y % 100 ~= 0) or y % 400 == 0 end
local mdays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}
local function datevalid(d, m, y)
  if m < 1 or m > 12 or d < 1 or y < 1 then return false end
  local n = mdays[m]
  if m == 2 and leap(y) then n = 29 end
  return d <= n
end
function run(recs, name)
  local f = assert(io.open(name, "wb"))
  for i = 1, #recs do
    local r = recs[i]
    local ico = r.ico
    if r.zam < 0 then f:write("K01 ", ico, "\n") end
    if r.mzdy < 0 then f:write("K02 ", ico, "\n") end
    if r.obrat < 0 then f:write("K03 ", ico, "\n") end
    if r.nakl < 0 then f:write("K04 ", ico, "\n") end
    if r.zisk ~= r.obrat - r.nakl then f:write("K05 ", ico, "\n") end
    if r.zam == 0 and r.mzdy > 0 then f:write("K06 ", ico, "\n") end
    if r.zam > 0 and r.mzdy > r.zam * 200000 then f:write("K07 ", ico, "\n") end
    if r.inv > r.obrat + 1000000 then f:write("K08 ", ico, "\n") end
    if r.dan > math.abs(r.zisk) then f:write("K09 ", ico, "\n") end
    if not datevalid(r.den, r.mes, r.rok) then f:write("K10 ", ico, "\n") end
    if r.rok < 2000 or r.rok > 2025 then f:write("K11 ", ico, "\n") end
    if #trim(r.nazev) == 0 then f:write("K12 ", ico, "\n") end
    if #trim(r.obec) < 2 then f:write("K13 ", ico, "\n") end
    if r.psc:sub(1, 1) == "0" then f:write("K14 ", ico, "\n") end
    local p = r.pravni:sub(1, 1)
    if p:upper() ~= p then f:write("K15 ", ico, "\n") end
    if r.mzdy + r.nakl + r.inv + r.dan > 2 * r.obrat + 5000000 then f:write("K16 ", ico, "\n") end
    if r.zam > 5000 then f:write("K17 ", ico, "\n") end
    if r.inv < 0 then f:write("K18 ", ico, "\n") end
    if r.dan < 0 then f:write("K19 ", ico, "\n") end
    if not (r.zisk <= r.obrat) then f:write("K20 ", ico, "\n") end
  end
  f:close()
end
)LUA";

// (check, ICO) pairs from lines that start with "Knn" and end with the ICO.
std::set<std::pair<int, std::string>> Failures(const std::string& text) {
  std::set<std::pair<int, std::string>> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Twelve characters are the shortest report: "K05 00000042" gives (5, "00000042"). The ICO is
    // taken from the end because other text may stand between it and the number. Trailing CRs and
    // blanks are stripped first, or they would shift those last eight characters.
    if (line.size() >= 12 && line[0] == 'K') out.insert({std::atoi(line.substr(1, 2).c_str()), line.substr(line.size() - 8)});
    at = end + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  // At least one round has to run, or the best times would stay at their starting value of 1e9.
  const int repeat = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const std::vector<Rec> records = MakeRecords(n);
  testkit::TempDir dir;

  // --- qvo: the program from a library, records into the task's buffer.
  TTaskRec* task = nullptr;
  AppendActiveTask(task);
  task->Name = "bench";
  task->Period = "2401";
  task->RecordBuffer.assign(size_t(kRecordLength), 0);
  task->ItemRights.assign(16, 15);
  task->ItemCount = 15;
  SetCurrentTask(task);
  const std::vector<uint8_t> member = CheckProgram();
  testkit::TlbBuilder lib;
  lib.Add(2, 1, "2401.kontrola", std::string(member.begin(), member.end()));
  lib.Write(dir / "bench.tlb");
  std::vector<std::vector<uint8_t>> raw;
  raw.reserve(records.size());
  for (const Rec& r : records) raw.push_back(RecordBytes(r));

  auto program = std::make_unique<TTaskProgram>();
  TTaskProgram& p = *program;
  LoadStoredProgram(p, dir / "bench.tlb", 2, "kontrola");
  if (!ErrorText.empty() || !BindProgramBases(p)) Die("the program does not load");
  BuildRightsCopies(p, true, 2, 254);
  // Set back to 0 in each round, so it ends as the count of the last round; a sum over the rounds
  // would not match the number of distinct failing records.
  int erroneous = 0;
  double qs = 1e9;
  auto qvoRound = [&] {
    TProtokol prot;
    SetProtokolFile(prot, dir / "qvo.txt", false);
    OpenProtokol(prot, false, &p.AbortFlag);
    if (!ErrorText.empty()) Die("the protocol does not open");
    p.Protocol = &prot;
    p.ChannelMask = 7;
    PrintProtocolHeading(p);
    erroneous = 0;
    const auto q0 = Clock::now();
    for (const auto& bytes : raw) {
      std::memcpy(task->RecordBuffer.data(), bytes.data(), bytes.size());
      // Cleared for each record, or an earlier failure would be counted again. The sum equals the
      // number of failing records only if the flag is 1 however many checks fail.
      p.ErrorFlag = 0;
      RunRecordSection(p);
      if (!ErrorText.empty()) Die("the run failed");
      erroneous += p.ErrorFlag;
    }
    const auto q1 = Clock::now();
    qs = std::min(qs, std::chrono::duration<double>(q1 - q0).count());
    CloseProtokol(prot);
    // prot lives only for this round, so the program must not keep its address.
    p.Protocol = nullptr;
  };
  // --- lua: the same checks over tables.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, kLuaChecks) != LUA_OK) Die(std::string("lua: ") + lua_tostring(L, -1));
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    const Rec& r = records[size_t(i)];
    lua_createtable(L, 0, 15);
    auto text = [&](const char* k, const std::string& v) {
      // The value is pushed on top, which puts the record's table at -2; lua_setfield pops the
      // value, so the table is on top again for the next field.
      lua_pushlstring(L, v.data(), v.size());
      lua_setfield(L, -2, k);
    };
    auto num = [&](const char* k, int32_t v) {
      lua_pushinteger(L, v);
      lua_setfield(L, -2, k);
    };
    text("ico", r.ico), text("nazev", r.nazev), text("obec", r.obec), text("psc", r.psc), text("pravni", r.pravni);
    num("rok", r.rok), num("mes", r.mes), num("den", r.den), num("zam", r.zam), num("mzdy", r.mzdy);
    num("obrat", r.obrat), num("nakl", r.nakl), num("zisk", r.zisk), num("inv", r.inv), num("dan", r.dan);
    // Lua arrays count from 1 and run walks 1 to #recs, hence i + 1. The call pops the record's
    // table and leaves the outer one on top.
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "records");
  const std::string luaOut = dir / "lua.txt";
  double ls = 1e9;
  auto luaRound = [&] {
    lua_getglobal(L, "run");
    lua_getglobal(L, "records");
    lua_pushstring(L, luaOut.c_str());
    const auto l0 = Clock::now();
    // The call takes the function and its two arguments off the stack and leaves no results, so
    // each round starts with the same stack.
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) Die(std::string("lua: ") + lua_tostring(L, -1));
    const auto l1 = Clock::now();
    ls = std::min(ls, std::chrono::duration<double>(l1 - l0).count());
  };
  // The sides take turns, so that a busy moment of the machine falls on both
  // alike; each keeps its best run.
  for (int round = 0; round < repeat; ++round) {
    qvoRound();
    luaRound();
  }
  FreeProgramContext(p);
  lua_close(L);

  const auto qvoSet = Failures(testkit::ReadWholeFile(dir / "qvo.txt"));
  const auto luaSet = Failures(testkit::ReadWholeFile(luaOut));
  std::set<std::string> qvoRecs, luaRecs;
  for (const auto& f : qvoSet) qvoRecs.insert(f.second);
  for (const auto& f : luaSet) luaRecs.insert(f.second);
  std::printf("CHECKS records=%d qvo=%.3f lua=%.3f ratio=%.2f\n", n, qs, ls, ls > 0 ? qs / ls : 0.0);
  std::printf("failing records=%zu (%.1f%%) failing checks=%zu\n", luaRecs.size(), 100.0 * double(luaRecs.size()) / n,
              luaSet.size());
  // Two conditions must hold: the same pairs on both sides, and as many records marked through
  // ErrorFlag as have lines in the protocol. A record with K03, K05 and K20 makes three pairs but
  // counts once in qvoRecs. The second condition catches a check that prints without marking the
  // record, or the reverse.
  if (qvoSet != luaSet || int(qvoRecs.size()) != erroneous) {
    std::fprintf(stderr, "checks_bench: the sides disagree: qvo %zu checks on %zu records (%d marked), lua %zu on %zu\n",
                 qvoSet.size(), qvoRecs.size(), erroneous, luaSet.size(), luaRecs.size());
    for (const auto& f : qvoSet)
      if (!luaSet.count(f)) { std::fprintf(stderr, "  only qvo: K%02d %s\n", f.first, f.second.c_str()); break; }
    for (const auto& f : luaSet)
      if (!qvoSet.count(f)) { std::fprintf(stderr, "  only lua: K%02d %s\n", f.first, f.second.c_str()); break; }
    return 1;
  }
  return 0;
}
