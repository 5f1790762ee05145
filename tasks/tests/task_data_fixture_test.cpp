// The shared set-up over real data must leave nothing of the record port
// behind: a test run after it in the same process (an activation of a task
// whose structure comes from its data) has to start as it would alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/restruct.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_defaults.h"
#include "tasks/structure.h"
#include "tasks/tests/task_data_fixture.h"

namespace qvo {
namespace {

// Each hook the record port installs, by name, and whether it is set.
std::vector<std::pair<std::string, std::function<bool()>>> PortHooks() {
  return {
      {"RecordTaskPort.CurrentComplex", [] { return bool(RecordTaskPort().CurrentComplex); }},
      {"OpenComplexPort.UninstallTasks", [] { return bool(OpenComplexPort().UninstallTasks); }},
      {"RestructPort.TaskHasCase", [] { return bool(RestructPort().TaskHasCase); }},
      {"RestructPort.CaseCheck", [] { return bool(RestructPort().CaseCheck); }},
      {"TaskTextItemHook", [] { return bool(TaskTextItemHook); }},
      {"TaskFieldTextHook", [] { return bool(TaskFieldTextHook); }},
      {"FindRecordDescriptionHook", [] { return bool(FindRecordDescriptionHook); }},
      {"AfterFieldInputHook", [] { return bool(AfterFieldInputHook); }},
  };
}

// The package fixture's own set-up and tear-down, run inside a test.
struct PackageRun : PackageFixture {
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
};

TEST(TaskDataFixture, StoppingTakesBackEveryHookTheRecordPortInstalled) {
  struct Case {
    const char* name;
    std::function<void()> start, stop;
  };
  std::unique_ptr<PackageRun> package;
  const std::vector<Case> cases = {
      {"task data", [] { ASSERT_TRUE(testfix::StartTaskData()); }, [] { testfix::StopTaskData(); }},
      {"package",
       [&] {
         package = std::make_unique<PackageRun>();
         package->Start();
       },
       [&] {
         package->Stop();
         package.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.start();
    for (const auto& [name, set] : PortHooks()) EXPECT_TRUE(set()) << name << " not installed";
    c.stop();
    for (const auto& [name, set] : PortHooks()) EXPECT_FALSE(set()) << name << " left behind";
  }
}

}  // namespace
}  // namespace qvo
