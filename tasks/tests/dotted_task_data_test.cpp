// A task whose data name holds a '.' ("d.vo") keeps each period's
// statements in a complex of their own: the name's dot is part of the
// name, never the start of an extension.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

testkit::CheckTask DottedTask(const std::string& period) {
  testkit::CheckTask t;
  t.name = "d.vo";
  t.period = period;
  t.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 10}};
  t.module.keys.push_back({"ICO", 8, 0});
  return t;
}

class DottedTaskData : public ::testing::Test {
 protected:
  void TearDown() override { testkit::CheckTask::Deactivate(); }
  // Activates the task in Period and adds one statement of Ico to it; the
  // count of statements the period held before.
  void AddIn(const std::string& period, const std::string& ico, int& before) {
    testkit::CheckTask t = DottedTask(period);
    t.Write(dir.path());
    ASSERT_TRUE(t.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
    TDataComplex* c = CurrentTask->Complex.get();
    before = RecCount(c);
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", ico}, {"NAZEV", "x"}}) && testkit::CheckTask::Commit(c))
        << Cp1250ToUtf8(DataErrorText);
    testkit::CheckTask::Deactivate();
  }
  testkit::TempDir dir;
};

TEST_F(DottedTaskData, EachPeriodKeepsItsStatementsInItsOwnFiles) {
  int before = -1;
  ASSERT_NO_FATAL_FAILURE(AddIn("0712", "00000001", before));
  EXPECT_EQ(before, 0);
  ASSERT_NO_FATAL_FAILURE(AddIn("0801", "00000002", before));
  EXPECT_EQ(before, 0) << "the second period found the first one's statement";
  const std::string task = dir / "d.vo/";
  for (const char* name : {"d.vo0712.tk3", "d.vo0712.tkx", "d.vo0712.tkd", "d.vo0801.tk3", "d.vo0801.tkx"})
    EXPECT_TRUE(platform::FileExists(task + name)) << name;
  for (const char* name : {"d.tk3", "d.tkx", "d.tkd"}) EXPECT_FALSE(platform::FileExists(task + name)) << name;
  // Each period opened again holds its own statement alone.
  for (const char* period : {"0712", "0801"}) {
    testkit::CheckTask t = DottedTask(period);
    t.Write(dir.path());  // the library's module of this period
    ASSERT_TRUE(t.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(RecCount(CurrentTask->Complex.get()), 1) << period;
    testkit::CheckTask::Deactivate();
  }
}

}  // namespace
}  // namespace qvo
