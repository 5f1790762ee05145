// A statement task activated again over data files that an older record
// description wrote: the data layer refuses them and uninstalls the tasks,
// and the activation ends with the refusal instead of touching the task it
// was attaching.
#include <gtest/gtest.h>

#include "exchange/tests/statement_fixture.h"

namespace qvo {
namespace {

class TaskReactivation : public testfix::StatementTaskTest {};

TEST_F(TaskReactivation, DataOfAnotherDescriptionEndTheActivationWithoutACrash) {
  Install(testkit::StatementTask("vyk"));
  Add({{"25596641", "1203"}});
  testkit::CheckTask::Deactivate();
  testkit::CheckTask plain = testkit::StatementTask("vyk", Opts().Plain());
  plain.Write(dir.path());
  EXPECT_FALSE(plain.Activate(dir.path()));
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_EQ(CurrentTask, nullptr);
  // The same description as the data's is activated again as before.
  testkit::CheckTask::Deactivate();
  primary.Write(dir.path());
  ASSERT_TRUE(primary.Activate(dir.path()));
  Add({{"25596641", "1204"}});
}

}  // namespace
}  // namespace qvo
