// Shared set-up of the task-language tests: a clean language, task layer and
// failure state, a program built with the test kit and a run context over it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "lang/builtins.h"
#include "lang/evaluator.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/numtext.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/program_builder.h"

namespace qvo::langtest {

using testkit::ProgramBuilder;
using Items = std::function<std::vector<TExprItem>(ProgramBuilder&)>;

class LangTest : public ::testing::Test {
 public:
  void SetUp() override {
    ResetFailureState();
    ResetLanguageState();
    ResetTaskState();
  }
  void TearDown() override {
    ResetLanguageState();
    ResetTaskState();
    ResetFailureState();
  }
  // Builds the program and makes it current.
  void Load() {
    b.Build(p);
    EnterRunContext(executor, &p, kValueStackSize);
  }
  TProgValue Eval(int first) {
    int32_t n = first;
    TProgValue r;
    EvaluateExpression(n, r);
    return r;
  }
  // A value as "TYPE text" (numbers in their free form), or "ERR:" and the
  // pending text in UTF-8.
  static std::string Show(const TProgValue& r) {
    if (!ErrorText.empty()) return "ERR:" + Cp1250ToUtf8(ErrorText);
    std::string s = TypeKeyword(r.Type);
    switch (r.Type) {
      case kTypeLong: return s + " " + std::to_string(ValueToLong(r));
      case kTypeReal:
      case kTypeSgle:
      case kTypeDble:
      case kTypeExtn: return s + " " + FreeNumberText(ValueToExtn(r));
      case kTypeComp: return s + " " + std::to_string(int64_t(ValueToComp(r)));
      case kTypeChar: return s + " '" + Cp1250ToUtf8(ValueToText(r)) + "'";
      case kTypeBool: return s + (ValueToBool(r) ? " true" : " false");
      case kTypeDate: return s + " " + std::to_string(ValueToDate(r));
      default: return s + "?";
    }
  }
  // A statement whose expressions follow one another from its first item.
  int St(uint8_t op, std::vector<std::vector<TExprItem>> exprs = {}, uint16_t target = 0, uint8_t option = 0) {
    int first = 0;
    for (auto& e : exprs) {
      const int n = b.Expr(e);
      if (!first) first = n;
    }
    return b.Statement(op, target, first, option);
  }
  std::string Run(const Items& items) {
    const int first = b.Expr(items(b));
    Load();
    return Show(Eval(first));
  }
  ProgramBuilder b;
  TTaskProgram p;
  TExecutor executor = nullptr;
};

// What a program wrote to the protocol: each piece ends in "|", a line in "|\n".
inline std::string Out;
inline void CaptureProtocol(std::string_view text, bool lineEnd) {
  Out += Cp1250ToUtf8(text);
  Out += lineEnd ? "|\n" : "|";
}

// Programs run from their first statement with the protocol caught in Out
// (by CaptureProtocol unless a fixture gives its own sink).
class ProtocolTest : public LangTest {
 public:
  explicit ProtocolTest(TProtocolSink sink = CaptureProtocol, const char* errorEnd = "")
      : sink_(sink), errorEnd_(errorEnd) {}
  void SetUp() override {
    LangTest::SetUp();
    Out.clear();
    ProtocolSink = sink_;
  }
  void TearDown() override {
    ProtocolSink = nullptr;
    LangTest::TearDown();
  }
  // What the run wrote, then "ERROR ", the pending text and ErrorEnd if one
  // is left.
  std::string RunAll() {
    b.Build(p);
    RunProgram(p, 1, kRunToEnd);
    return Out + (ErrorText.empty() ? "" : "ERROR " + Cp1250ToUtf8(ErrorText) + errorEnd_);
  }

 private:
  TProtocolSink sink_;
  const char* errorEnd_;
};

// The same for a current task whose data folder is a fresh temporary folder;
// the program's context (its open files) is freed after each test.
class TaskProtocolTest : public ProtocolTest {
 public:
  void SetUp() override {
    ProtocolTest::SetUp();
    AppendActiveTask(task);
    task->DataDir = dir.path();
    SetCurrentTask(task);
  }
  void TearDown() override {
    FreeProgramContext(p);
    ProtocolTest::TearDown();
  }
  testkit::TempDir dir;
  TTaskRec* task = nullptr;
};

inline TExprItem Op(int c) { return ProgramBuilder::Op(c); }
inline TExprItem Fn(TBuiltin f, int argc, uint8_t type = 0) { return ProgramBuilder::Builtin(f, argc, type); }

}  // namespace qvo::langtest
