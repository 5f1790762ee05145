// The shared set-ups must leave nothing of the ports they install behind: a
// test run after them in the same process (an activation of a task whose
// structure comes from its data, a search for a module in a definition
// text) has to start as it would alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/restruct.h"
#include "tasks/fieldaccess.h"
#include "tasks/record_defaults.h"
#include "tasks/structure.h"
#include "tasks/taskreg.h"
#include "tasks/tests/task_data_fixture.h"

namespace qvo {
namespace {

using THooks = std::vector<std::pair<std::string, std::function<bool()>>>;

// Each hook the record port installs, by name, and whether it is set.
THooks RecordPortHooks() {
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

// What the task language's source reader installs besides its maker.
THooks DefinitionReaderHooks() {
  return {{"DefinitionModuleFinder", [] { return bool(DefinitionModuleFinder()); }}};
}

// A fixture's own set-up and tear-down, run inside a test.
template <class Fixture>
struct FixtureRun : Fixture {
  void TestBody() override {}
  void Start() { this->SetUp(); }
  void Stop() { this->TearDown(); }
};

TEST(TaskDataFixture, StoppingTakesBackEveryHookTheSetUpInstalled) {
  struct Case {
    const char* name;
    std::function<void()> start, stop;
    THooks hooks;
  };
  std::unique_ptr<FixtureRun<TaskTreeFixture>> tree;
  std::unique_ptr<FixtureRun<PackageFixture>> package;
  THooks both = RecordPortHooks();
  for (auto& h : DefinitionReaderHooks()) both.push_back(h);
  const std::vector<Case> cases = {
      {"task data", [] { ASSERT_TRUE(testfix::StartTaskData()); }, [] { testfix::StopTaskData(); },
       RecordPortHooks()},
      {"task tree",
       [&] {
         tree = std::make_unique<FixtureRun<TaskTreeFixture>>();
         tree->Start();
       },
       [&] {
         tree->Stop();
         tree.reset();
       },
       DefinitionReaderHooks()},
      {"package",
       [&] {
         package = std::make_unique<FixtureRun<PackageFixture>>();
         package->Start();
       },
       [&] {
         package->Stop();
         package.reset();
       },
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.start();
    for (const auto& [name, set] : c.hooks) EXPECT_TRUE(set()) << name << " not installed";
    c.stop();
    for (const auto& [name, set] : c.hooks) EXPECT_FALSE(set()) << name << " left behind";
  }
}

}  // namespace
}  // namespace qvo
