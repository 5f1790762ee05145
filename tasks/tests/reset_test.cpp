/*
 * Exercises how a task's state is started, changed and taken down: activation defaults, list
 * options, the validity date, relation indexes and uninstalling. Tasks live in a global list with
 * a current task, an error text and some flags beside it, so a test appends a task, works on it
 * through those globals and reads them back. The fixture resets that state before a test and
 * uninstalls what is left after it. The scripted UI records messages and hands out queued answers,
 * and open descriptors below a temporary folder show whether files were really closed.
 */
#include <gtest/gtest.h>


#include "common/failure.h"
#include "db/fileops.h"
#include "db/recordlayer.h"
#include "platform/scripted_ui.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/langport.h"
#include "tasks/progflags.h"
#include "tasks/reset.h"
#include "tasks/tests/task_data_fixture.h"
#include "platform/cp1250.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

class TaskReset : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ValidityDate.clear();
  }
  void TearDown() override {
    // Tests that uninstall by themselves come through here a second time, so hooks that point to
    // locals of their bodies must be gone by now.
    UninstallTasks(true, true);
    SetValidityClock(nullptr);
  }
  ui::ScriptedUi ui;
};

TEST_F(TaskReset, StartValues) {
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  // Other values are planted first, so the zeros and the blank checked below come from the reset
  // and not from a fresh record.
  t->Modified = 1;
  t->LinkOptA = 1;
  t->SyncLetter = 'A';
  ResetTaskForActivation(t);
  EXPECT_EQ(t->SsdStart, kNoSsdPosition);
  EXPECT_EQ(t->SsdEnd, kNoSsdPosition);
  EXPECT_EQ(t->Reserved4, -6);
  EXPECT_EQ(t->StatusText, "U=  D=  O=  S=!!");
  EXPECT_EQ(t->RefreshAll + t->EditAllowed + t->ReloadNeeded + t->RunOptionI1 + t->RunOptionI2, 5);
  EXPECT_EQ(t->Modified + t->LinkOptA, 0);
  EXPECT_EQ(t->SyncLetter, ' ');
  // '(' ',' ';' '=' and nothing else.
  int members = 0;
  // The set is a bitmap: character c has bit c % 8 of byte c / 8. '(' is 40, so it is bit 0 of
  // byte 5.
  for (int c = 0; c < 256; ++c) members += (t->IdentSeparators[c / 8] >> (c % 8)) & 1;
  EXPECT_EQ(members, 4);
  EXPECT_TRUE((t->IdentSeparators['(' / 8] >> ('(' % 8)) & 1);
}

TEST_F(TaskReset, ListOptionsFromTheProgramStatement) {
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  SetCurrentTask(t);
  // Entries 2 and 3 both start at 1: LISTRFLDS=N must turn the first to 0, while the other must
  // stay.
  t->ListOptions = {0, 0, 1, 1, 0, 0};
  SetListOptions("  LISTEMPTYROWS=A LISTFLDSWIDTH=12 LISTRFLDS=N ");
  EXPECT_EQ(t->ListOptions[0], 1);
  EXPECT_EQ(t->ListOptions[2], 0);
  EXPECT_EQ(t->ListOptions[3], 1);  // not named: kept
  EXPECT_EQ(t->ListWidth, 12);
  SetListOptions("listemptyrows=N LISTMATXWIDTH=x");  // lower case is not the name
  EXPECT_EQ(t->ListOptions[0], 1);
  EXPECT_EQ(t->ListLineLen, 1);  // no integer: the low word of 0x80000001
}

TEST_F(TaskReset, UninstallLeavesNoTaskAndNothingOpen) {
  testkit::TempDir dir;
  // A dBASE-style table shared by two tasks.
  ASSERT_EQ(testfix::WriteNazevTable(dir / "c.dbf", 0), 0);
  for (const char* name : {"c1", "c2"}) testfix::AddTableTask(name, dir, "c", 9);
  AttachTaskDatabases();
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(OpenTaskTableCount(), 1u);  // shared, opened once
  EXPECT_EQ(ActiveTask(1)->State, kTaskTosk1);
  EXPECT_GT(testkit::OpenFdsUnder(dir.path()), 0);
  // Both flags are set against what uninstalling has to leave, so the checks below cannot pass on
  // leftover values.
  ProgramReady = false;
  StopFlag = true;
  UninstallTasks(true, true);
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_EQ(CurrentTask, nullptr);
  EXPECT_EQ(CurrentTaskNo, 0);
  EXPECT_EQ(OpenTaskTableCount(), 0u);
  EXPECT_EQ(testkit::OpenFdsUnder(dir.path()), 0);
  EXPECT_TRUE(ProgramReady);
  EXPECT_FALSE(StopFlag);
  EXPECT_TRUE(ui.shown().empty());
}

// A task whose pending record cannot be written (the disk fails every
// write) is uninstalled with one message about it, and none of its files
// stays open.
TEST_F(TaskReset, UninstallWithAnUnwritableRecordSaysSoOnceAndClosesTheFiles) {
  testkit::TempDir dir;
  ASSERT_TRUE(testfix::StartTaskData());
  testkit::TaskBuilder b;
  b.Field("kod", 'C', 4).Field("pocet", 'I');
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "vyk";
  t->State = kTaskInitialized;
  ASSERT_TRUE(testfix::DescribeTk3Task(*t, b, "KOD", true)) << Cp1250ToUtf8(DataErrorText);
  t->State = kTaskActive;
  t->ReloadNeeded = 1;
  t->Complex = std::make_unique<TDataComplex>();
  TDataComplex* c = t->Complex.get();
  InitComplexHandle(c);
  SetCurrentTask(t);
  OpenDataComplex(c, dir.path() + "vyk;", false, "", "", false);
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  NewRecord(c);
  // An 'I' field takes the raw bytes of a 32-bit integer. The call gets a bare pointer without a
  // length, so the value must cover the whole field.
  const int32_t n = 7;
  ASSERT_TRUE(PutComplexFieldValue(c, FindComplexField(c, "KOD"), reinterpret_cast<const uint8_t*>("A001")));
  CommitComplex(c);
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  ASSERT_EQ(LiveRecCount(c), 1);
  // Changing the committed record without a second commit leaves it pending, which gives
  // UninstallTasks something it has to write.
  GoTop(c);
  ASSERT_TRUE(PutComplexFieldValue(c, FindComplexField(c, "POCET"), reinterpret_cast<const uint8_t*>(&n)));
  ASSERT_EQ(c->State, kRecModified);
  ASSERT_GT(testkit::OpenFdsUnder(dir.path()), 0);
  ui.Clear();
  PosixFileOps disk;
  FaultFileOps faults(&disk);
  faults.FailAt(FaultFileOps::kWrite, 1, EIO, true);
  SetFileOps(&faults);
  UninstallTasks(true, true);
  // The installed pointer refers to a local, and TearDown uninstalls again after this body has
  // ended, so it is taken back here.
  SetFileOps(nullptr);
  EXPECT_EQ(ActiveTaskCount(), 0);
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_NE(Cp1250ToUtf8(ui.Texts()[0]).find("Přístup není možný."), std::string::npos);
  EXPECT_EQ(testkit::OpenFdsUnder(dir.path()), 0);
  testfix::StopTaskData();
}

TEST_F(TaskReset, ValidityDateFromPeriodValidityPeriodOrToday) {
  struct Case {
    std::string period, validity;
    int y, m, d;
    std::string want;
  };
  // The result is the year less 1900 in three digits, then month and day. Period 0712 is December
  // 2007 and gives 107, 12 and 01, the first of the month. Period 0713 names no month, so the
  // clock's 2030-01-01 is used and gives 1300101.
  const std::vector<Case> cases = {
      {"0712", "", 2030, 1, 1, "1071201"},
      {"9912", "", 2030, 1, 1, "0991201"},
      {"0713", "", 2030, 1, 1, "1300101"},  // no valid period: today
      {"", "20091015", 2030, 1, 1, "1091015"},
      {"", "", 1999, 12, 31, "0991231"},
      {"", "", 2000, 1, 1, "1000101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ResetTaskState();
    // ComputeValidityDate keeps a date that is already there, so a case has to start from an empty
    // one.
    ValidityDate.clear();
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    SetCurrentTask(t);
    t->Period = c.period;
    t->ValidityPeriod = c.validity;
    SetValidityClock([&](int& y, int& m, int& d) { y = c.y, m = c.m, d = c.d; });
    ComputeValidityDate();
    EXPECT_EQ(ValidityDate, c.want);
    ComputeValidityDate();  // once set, kept
    EXPECT_EQ(ValidityDate, c.want);
  }
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST_F(TaskReset, MissingIndexOfALinkedTableIsAskedForOnce) {
  testkit::TempDir dir;
  ASSERT_EQ(testfix::WriteNazevTable(dir / "c.dbf", 0), 0);
  TTaskRec* c = testfix::AddTableTask("c", dir, "c", 9);
  c->DataPath = dir / "c";
  AttachTaskDatabases();
  ASSERT_EQ(DataErrorText, "");

  TTaskRec* a = nullptr;
  AppendActiveTask(a);
  a->Name = "a";
  testkit::TaskBuilder b;
  b.Field("ico", 'C', 8);
  b.Relation('R', "NAZ", "C.NAZEV", "c", 'C', 8, 0, 2);
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  testfix::UseIndexFile(*a, 3, "c.ndx");
  // Tasks are numbered from 1 in the order they were appended, so this points at c, whose table
  // was attached above.
  a->Descr.Binding(3).LinkTaskNo = 1;
  a->IndexDefs = {1, 0};

  // One answer serves the whole test: No declines the offered return, so binding goes on without
  // the index. The second bind must not ask for another.
  ui.Queue(ui::YesNoAnswer::No);
  BindRelationIndexes(*a);
  EXPECT_EQ(TaskAbort, 0);
  EXPECT_EQ(DataErrorText, "");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[0].text).find("c.ndx neexistuje. Návrat"), std::string::npos);
  EXPECT_EQ(a->Descr.Binding(3).LinkTable, nullptr);  // works without the index

  BindRelationIndexes(*a);  // bound again while the table stays open
  EXPECT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(a->Descr.Binding(3).LinkTable, nullptr);
  EXPECT_EQ(TaskAbort, 0);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST_F(TaskReset, UninstallEndsEveryTasksProgramFromTheLast) {
  std::vector<std::string> ended;
  LangPort().EndSubtaskProgram = [&](TTaskRec* t) { ended.push_back(t->Name); };
  for (const char* name : {"a", "b", "c"}) {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->Name = name;
  }
  UninstallTasks(true, true);
  EXPECT_EQ(ended, (std::vector<std::string>{"c", "b", "a"}));
  // The hook writes to a local of this body, so it has to go before TearDown uninstalls once more.
  ResetLangPort();
}

}  // namespace
}  // namespace qvo
