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
#include "lang/numtext.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "tasks/taskrec.h"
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
  std::string Run(const Items& items) {
    const int first = b.Expr(items(b));
    Load();
    return Show(Eval(first));
  }
  ProgramBuilder b;
  TTaskProgram p;
  TExecutor executor = nullptr;
};

inline TExprItem Op(int c) { return ProgramBuilder::Op(c); }
inline TExprItem Fn(int n, int argc, uint8_t type = 0) { return ProgramBuilder::Builtin(n, argc, type); }

}  // namespace qvo::langtest
