// A task whose record description changed since its data were made: the
// data are restructured as the task is activated, and nothing of the run
// stays among the open complexes for the uninstall of the tasks to find.
#include <gtest/gtest.h>

#include <cstring>

#include "common/failure.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "db/descr.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/reset.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

using testkit::CheckField;
using testkit::CheckTask;

TEST(TaskRestructuring, TheUninstallAfterARestructuringFindsNothingLeftOpen) {
  // The mode chosen: globally (0), by menu (1, not offered), or none (-1).
  for (const int mode : {0, 1, -1})
  for (const bool tk2 : {false, true}) {
    SCOPED_TRACE(tk2 ? "TK2" : "TK3");
    SCOPED_TRACE(mode);
    testkit::TempDir dir;
    ui::ScriptedUi ui;
    CheckTask k;
    k.tk2 = tk2;
    k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
    k.module.keys = {{"ICO", 8, 0}};
    k.Write(dir.path());
    ASSERT_TRUE(k.Activate(dir.path()));
    for (const char* ico : {"00000001", "00000002", "00000003"})
      ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}, {"POCET", "1"}}));
    ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
    CheckTask::Deactivate();
    // A field more: the task's description no longer matches the data's.
    k.fields.push_back({"OBRAT", 'I', 10});
    k.Write(dir.path());
    ui.Clear();
    ui.Queue(4);                     // the mismatch menu: restructuring
    ui.Queue(ui::YesNoAnswer::Yes);  // really
    ui.Queue(mode);
    const bool activated = k.Activate(dir.path());
    if (mode != 0) {
      // Refused: the opening uninstalled the tasks, and left nothing open.
      EXPECT_FALSE(activated);
      for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find("5202"), std::string::npos) << Cp1250ToUtf8(t);
      EXPECT_TRUE(OpenComplexes.empty());
      CheckTask::Deactivate();
      continue;
    }
    ASSERT_TRUE(activated) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(LastRestructCounts().Transferred, 3) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(LiveRecCount(CurrentTask->Complex.get()), 3);
    EXPECT_EQ(OpenComplexes, std::vector<TDataComplex*>{CurrentTask->Complex.get()});
    ui.Clear();
    UninstallTasks(true, true);
    for (const std::string& t : ui.Texts()) EXPECT_EQ(t.find("5202"), std::string::npos) << Cp1250ToUtf8(t);
    EXPECT_TRUE(OpenComplexes.empty());
    CheckTask::Deactivate();
  }
}

// Fields a newer version of the task adds hold, in every restructured
// record, what a new blank statement of the task holds: the default value,
// the IN2 mark and the Z item's value with their IN flags.
TEST(TaskRestructuring, AddedFieldsHoldWhatANewBlankStatementHolds) {
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  CheckTask k;
  k.fields = {{"ICO", 'C', 8}, {"POCET", 'I', 10}};
  k.module.keys = {{"ICO", 8, 0}};
  k.Write(dir.path());
  ASSERT_TRUE(k.Activate(dir.path()));
  for (const char* ico : {"00000001", "00000002", "00000003"})
    ASSERT_TRUE(CheckTask::Add(CurrentTask->Complex.get(), {{"ICO", ico}, {"POCET", "5"}}));
  ASSERT_TRUE(CheckTask::Commit(CurrentTask->Complex.get()));
  CheckTask::Deactivate();
  // OBRAT with the default 42, POZN marked IN2 (field 4), ZK filled by a Z
  // item from the base table's first three bytes (field 5).
  CheckField obrat{"OBRAT", 'I', 10};
  obrat.mask = "42";
  k.fields.push_back(obrat);
  k.fields.push_back({"POZN", 'C', 4});
  k.fields.push_back({"ZK", 'C', 3});
  k.module.in2Mask = std::string(1, '\x08');
  k.module.zItems.push_back(std::string("C\x03\x05\x00\x00\x01\x00\x00\x00\x00\x00", 11));
  k.module.baseTables.push_back("abc");
  k.Write(dir.path());
  ui.Clear();
  ui.Queue(4);                     // the mismatch menu: restructuring
  ui.Queue(ui::YesNoAnswer::Yes);  // really
  ui.Queue(0);                     // globally
  ASSERT_TRUE(k.Activate(dir.path())) << ::testing::PrintToString(ui.Texts());
  ASSERT_EQ(LastRestructCounts().Transferred, 3);
  TDataComplex* c = CurrentTask->Complex.get();
  const std::vector<TFieldDescr>& f = c->Fields->Fields;
  ASSERT_EQ(f.size(), 5u);
  const int32_t flags = f.back().Offset + FieldSizeByType(f.back().Type, f.back().Length);
  // Each added field's value and IN flag.
  auto added = [&] {
    std::string s;
    for (int m = 3; m <= 5; ++m) {
      s += std::string(reinterpret_cast<const char*>(c->Buffer) + f[size_t(m - 1)].Offset,
                       size_t(FieldSizeByType(f[size_t(m - 1)].Type, f[size_t(m - 1)].Length)));
      s += "/" + std::string(1, char(c->Buffer[flags + m - 1])) + ";";
    }
    return s;
  };
  ASSERT_TRUE(NewRecord(c));
  const std::string blank = added();
  int32_t fortyTwo = 42;
  EXPECT_EQ(blank, std::string(reinterpret_cast<const char*>(&fortyTwo), 4) + "/0;    /2;abc/0;");
  int walked = 0;
  for (GoTop(c); !c->AtEnd && DataErrorText.empty(); GoNext(c), ++walked) {
    SCOPED_TRACE(walked);
    EXPECT_EQ(added(), blank);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->Buffer) + flags, 2), "00");  // ICO, POCET as stored
  }
  EXPECT_EQ(walked, 3);
  CheckTask::Deactivate();
}

}  // namespace
}  // namespace qvo
