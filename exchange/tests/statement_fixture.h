// The statement task of the exchange tests, installed as the current task in
// a temporary user folder, with helpers to add and read statements.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

namespace qvo {
using Opts = testkit::StatementTaskOptions;
}  // namespace qvo

namespace qvo::testfix {

// The keys of every statement of the navigator's index, in its order: what
// the statement manager's "all" hands to the export.
inline std::vector<std::string> StatementKeys(TDataINavigSupp& s) {
  std::vector<std::string> keys;
  const uint8_t* key = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  for (bool more = s.Index()->First(1, key, data, len); more; more = s.Index()->Next(1, key, data, len))
    keys.push_back(TIdentKeyRecord::Decode(data, len).Key);
  return keys;
}

class StatementTaskTest : public ::testing::Test {
 protected:
  // Installs the task (and a second one) as the current task set.
  void Install(testkit::CheckTask task, testkit::CheckTask* also = nullptr) {
    primary = std::move(task);
    primary.Write(dir.path());
    if (also) also->Write(dir.path());
    ASSERT_TRUE(primary.Activate(dir.path(), also));
  }
  void TearDown() override {
    testkit::CheckTask::Deactivate();
    ResetFailureState();
  }
  TDataComplex* Complex() { return CurrentTask->Complex.get(); }
  // Adds statements and commits them; their record numbers in order.
  std::vector<int32_t> Add(const std::vector<std::pair<std::string, std::string>>& statements) {
    std::vector<int32_t> recs;
    for (const auto& [ico, period] : statements) {
      EXPECT_TRUE(testkit::AddStatement(Complex(), ico, period)) << Cp1250ToUtf8(DataErrorText);
      recs.push_back(Complex()->RecNo);
    }
    EXPECT_TRUE(testkit::CheckTask::Commit(Complex()));
    return recs;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  testkit::CheckTask primary;
};

}  // namespace qvo::testfix
