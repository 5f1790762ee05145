// Menu command 189 in the program itself: a copy of qvo32 with a statement
// task in its folder, answered by a script; the new statement is then read
// from the task's data file.
#include <gtest/gtest.h>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "gui/tests/demo_program.h"
#include "gui/tests/task_records.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"

using namespace qvo;
using testdemo::Has;
using testkit::TempDir;
using testkit::WriteWholeFile;

namespace {

// Reads the identifiers of every statement in the task's data file.
std::vector<std::string> Statements(TTaskRec* task) {
  std::vector<std::string> out;
  testdemo::ForEachRecord(task->Complex.get(), {"ICO", "OBDOBI"}, [&](const auto& f) {
    out.push_back(std::string(reinterpret_cast<const char*>(f[0]), 8) + "|" +
                  std::string(reinterpret_cast<const char*>(f[1]), 4));
  });
  return out;
}

// The program in a folder of its own with the product configuration given.
void Prepare(const TempDir& dir, const std::string& config) {
  testdemo::CopyProgram(dir);
  WriteWholeFile(dir / "QVO.CFG", "JeIndDist=0\r\nRocnik='2012'\r\n" + config);
  WriteWholeFile(dir / "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='vyk',0\r\n");
}

}  // namespace

TEST(NewStatementProgram, MenuCommand189LeavesTheStatementInEveryTaskOfTheSet) {
  TempDir dir;
  Prepare(dir, "Uloha='vyk','vy',''\r\nSekUloha='dru'\r\n");
  // The primary task is a statement task through its form; the second one
  // joins it as the set's secondary task.
  testkit::CheckTask task = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Plain().Form("vyk.zip", "vyk.v01"));
  testkit::CheckTask second = testkit::StatementTask("dru", testkit::StatementTaskOptions().Plain());
  task.period = "";
  second.period = "";
  task.Write(dir.path());
  second.Write(dir.path());
  std::string log;
  const int code =
      testdemo::RunProgram(dir, "menu 189\npick 1\nform 25596641|1205\nyes\nbutton ok\nmenu 197\nyes\n", log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "Form|Založení nového výkazu")) << log;
  EXPECT_TRUE(Has(log, "YesNo||Bude založen výkaz s ICO=25596641, OBDOBI=1205")) << log;
  EXPECT_TRUE(Has(log, "Bylo přidáno 1 výkazů !")) << log;
  ASSERT_TRUE(task.Activate(dir.path(), &second)) << log;
  for (int n = 1; n <= 2; ++n)
    EXPECT_EQ(Statements(ActiveTask(n)), std::vector<std::string>{"25596641|1205"}) << ActiveTask(n)->Name;
  testkit::CheckTask::Deactivate();
  ResetFailureState();
}

// A task chosen alone is its own statement set: a monthly one gets a
// statement for every month of the year after one question.
TEST(NewStatementProgram, AMonthlyTaskChosenAloneGetsTwelveStatements) {
  TempDir dir;
  Prepare(dir, "Uloha='vyk','vy',''\r\n");
  testkit::CheckTask task = testkit::StatementTask("vyk", testkit::StatementTaskOptions().Plain().Periods(12));
  task.period = "";
  task.Write(dir.path());
  std::string log;
  const int code = testdemo::RunProgram(dir, "menu 189\npick 1\nform 25596641\nyes\nbutton ok\nmenu 197\nyes\n", log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "YesNo||Bude založeno 12 výkazů s ICO=25596641")) << log;
  EXPECT_TRUE(Has(log, "Bylo přidáno 12 výkazů !")) << log;
  ASSERT_TRUE(task.Activate(dir.path())) << log;
  const std::vector<std::string> made = Statements(CurrentTask);
  ASSERT_EQ(made.size(), 12u);
  EXPECT_EQ(made.front(), "25596641|1201");
  EXPECT_EQ(made.back(), "25596641|1212");
  testkit::CheckTask::Deactivate();
  ResetFailureState();
}
