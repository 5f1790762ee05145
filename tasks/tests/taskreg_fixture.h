// A base folder of tasks with the register's state reset around each test.
#pragma once
#include <gtest/gtest.h>

#include "common/config.h"
#include "common/failure.h"
#include "testkit/tsk_reader.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/taskdef.h"
#include "tasks/taskreg.h"
#include "testkit/tsk_builder.h"

namespace qvo {

class TaskTreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ResetTaskRegister();
    ResetTaskInfo();
    ResetPlatformSettings();
    CurrentPeriod.clear();
    testkit::UseSourceReaderForDefinitions();
    TaskBaseDir = tree.base();
  }
  void TearDown() override {
    ResetTaskState();
    ResetTaskRegister();
    ResetTaskInfo();
    TaskBaseDir.clear();
    // The source reader installs both; a module finder left without its
    // maker would search a later test's plain reader the source reader's way.
    SetDefinitionReaderMaker(nullptr);
    SetDefinitionModuleFinder(nullptr);
  }

  // Texts of the error boxes shown, in UTF-8.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const std::string& t : ui.Texts()) out.push_back(Cp1250ToUtf8(t));
    return out;
  }
  // Register number of Name, 0 when absent.
  int RegNo(const std::string& name) const {
    for (size_t i = 0; i < TaskRegister.size(); ++i)
      if (TaskRegister[i].Name == name) return int(i + 1);
    return 0;
  }

  ui::ScriptedUi ui;
  testkit::TaskTree tree;
};

}  // namespace qvo
