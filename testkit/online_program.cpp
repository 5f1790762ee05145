/*
 * Builds the bytes of a small on-line program for tests. A ProgramBuilder collects variables,
 * expressions, statements and functions, and the numbers it hands back tie them together, so a
 * part is written before whatever refers to it. Section statements come first, function bodies
 * next, and the section, event and field check tables last. The shape selects either the full set
 * of event functions or the field check alone.
 */
#include "testkit/online_program.h"

#include <algorithm>
#include <string>

#include "lang/evaluator.h"
#include "lang/progtypes.h"
#include "platform/cp1250.h"
#include "testkit/program_builder.h"

namespace qvo::testkit {

namespace {

enum : uint8_t { kTest = 6, kWriteLn = 10, kId = 11, kExit = 18, kReturn = 20, kSetDedFld = 33 };

}  // namespace

std::vector<uint8_t> OnlineStatementProgram(const CheckTask& task, const OnlineProgramShape& shape) {
  ProgramBuilder b;
  auto st = [&b](uint8_t op, std::vector<std::vector<TExprItem>> exprs, uint16_t target = 0) {
    // The statement is given only its first expression's number, so its expressions are written in
    // one run just before it. An empty list leaves 0.
    int first = 0;
    for (auto& e : exprs) {
      const int n = b.Expr(std::move(e));
      if (!first) first = n;
    }
    return b.Statement(op, target, first);
  };
  const int ref = b.TaskRef(task.name, 0, task.period);
  // With the check alone this stays 0 and is not used: declaring the field would make the program
  // name a task item.
  const int period = shape.checkAlone ? 0
                                      : b.TaskField("OBDOBI", kTypeChar, uint8_t(ref), shape.periodItem,
                                                    uint32_t(task.OffsetOf("OBDOBI")), 4);
  // Two protocol lines, then the result: the function's first statement.
  auto function = [&](const char* first, const char* second, TExprItem result, bool asks = false,
                      const std::function<void(ProgramBuilder&)>& before = nullptr) {
    // The number the next statement will get. Statements written by before start here, so the
    // function must begin at this number and not at its first protocol line.
    const int own = b.StatementCount() + 1;
    if (before) before(b);
    const int start = st(kWriteLn, {{b.LitText(Cz(first))}}, 1);
    st(kWriteLn, {{b.LitText(Cz(second))}, {b.Var(period)}}, 2);
    if (asks) st(kSetDedFld, {{b.Var(period)}});
    st(kReturn, {{result}});
    return uint16_t(before ? own : start);
  };
  const int param = b.Variable("HODNOTA", kTypeLong);
  // The sections come first: the initialisation, the per-record section,
  // and the final section, which ends before the functions (a run of it
  // would otherwise go on into the entry function).
  st(kExit, {});
  // Without a recordSection this is statement 2, right after the initialisation's single
  // statement.
  const int recordLast = shape.recordSection ? shape.recordSection(b) : st(kExit, {});
  st(kExit, {});
  if (shape.checkAlone) {
    const int checkStart = st(kId, {{b.LitText("K1")}});
    st(kTest, {{b.Var(param), b.LitLong(100), ProgramBuilder::Op(kOpLe)}});
    st(kReturn, {{b.Var(param), b.LitLong(100), ProgramBuilder::Op(kOpLe)}});
    const int check = b.Function("KONTROLA", kTypeBool, uint16_t(checkStart), uint16_t(param), 1, 1);
    b.TextBlock("K1", Cz("Hodnota nad 100\r\nOpravte ji."));
    b.Sections(1, 1, recordLast);
    // One row per task item up to the last checked one.
    std::vector<uint16_t> checked = shape.alsoChecked;
    checked.push_back(shape.checkedItem);
    // Rows go by position, so unchecked items need empty ones. With checkedItem 5 and alsoChecked
    // {3}, five rows are written and rows 3 and 5 hold the check; with 0 and no others, none is.
    const uint16_t last = *std::max_element(checked.begin(), checked.end());
    for (uint16_t f = 1; f <= last; ++f)
      b.FieldCheckRow(std::find(checked.begin(), checked.end(), f) != checked.end() ? std::vector<uint16_t>{uint16_t(check)}
                                                                                 : std::vector<uint16_t>{});
    return b.Member();
  }
  const int entry = b.Function("VSTUP", kTypeLong, function("vstup", "do věty ", b.LitLong(0), shape.entryAsksForPeriod, shape.entryFirst), 0);
  const int exit = b.Function("VYSTUP", kTypeLong, function("výstup", "z věty ", b.LitLong(0)), 0);
  const int key1 = b.Function("KLAVESA1", kTypeChar, function("klávesa 1", "věta ", b.LitText(Cz("Klávesa jedna"))), 0);
  const int key2 = b.Function("KLAVESA2", kTypeChar, function("klávesa 2", "věta ", b.LitText("")), 0);
  const int del = b.Function("ZRUS", kTypeBool, function("rušení", "věty ", b.LitBool(!shape.refuseDelete)), 0);
  // The check: ID K1, TEST value <= 100, RETURN the same; it runs on every
  // move off its field.
  const int checkStart = st(kId, {{b.LitText("K1")}});
  // Operands come before the operator: 100 passes, 101 does not.
  st(kTest, {{b.Var(param), b.LitLong(100), ProgramBuilder::Op(kOpLe)}});
  st(kReturn, {{b.Var(param), b.LitLong(100), ProgramBuilder::Op(kOpLe)}});
  const int check = b.Function("KONTROLA", kTypeBool, uint16_t(checkStart), uint16_t(param), 1, 1);
  b.TextBlock("K1", Cz("Hodnota nad 100\r\nOpravte ji."));
  b.Sections(1, 1, recordLast);
  b.Events(entry, exit, key1, key2, 0, del);
  if (shape.checkedItem > 0) {
    // For checkedItem 3, two empty rows put the check in the third.
    for (uint16_t f = 1; f < shape.checkedItem; ++f) b.FieldCheckRow({});
    b.FieldCheckRow({uint16_t(check)});
  }
  return b.Member();
}

}  // namespace qvo::testkit
