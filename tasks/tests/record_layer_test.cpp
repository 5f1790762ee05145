// A task's record through the record layer: its complex opened on the task's
// own description and record buffer, new records with IN flags, masks and
// defaults, values stored by name, and the insert sheet chosen on reading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "db/restruct.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "tasks/taskflush.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

class TaskRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testfix::StartTaskData());
    BTSetFlushOnMark(true);
    TaskTextItemHook = [this](const TTaskRec&, uint16_t n) { return texts[n]; };
  }
  void TearDown() override {
    if (task && task->Complex && task->Complex->FileBlock) CloseDataComplex(task->Complex.get());
    TaskTextItemHook = nullptr;
    AfterFieldInputHook = nullptr;
    RestructPort() = TRestructPort();
    testfix::StopTaskData();
  }
  // TYP C2 (CASE field, default "S1"), KOD C4 (key 1), POCET I.
  void MakeTask() {
    TaskBuilder b;
    b.Field("typ", 'C', 2);
    b.Field("kod", 'C', 4);
    b.Field("pocet", 'I');
    AppendActiveTask(task);
    task->State = kTaskInitialized;
    task->Name = "vyk";
    task->Period = "0312";
    task->DataPath = dir.path() + "vyk";
    ASSERT_TRUE(testfix::DescribeTk3Task(*task, b, "KOD", true)) << Cp1250ToUtf8(DataErrorText);
    // Item 2 (TYP) defaults to S1; sheet 2 does not apply to POCET.
    const TDescrItem& it = task->Descr.Item(2);
    task->Descr.Blocks[0][it.Offset + itemoff::kMaskText] = 1;
    texts[1] = "S1";
    task->HasCase = 1;
    TTaskSheets& s = SheetsOf(*task);
    s.CaseFieldNo = 1;
    s.CaseFieldName = "TYP";
    s.CaseItemNo = 2;
    AddVectItem(&s.CaseValues, 'C', "S1");
    AddVectItem(&s.CaseValues, 'C', "S2");
    s.Sheets.resize(2);
    s.Sheets[1].In2Mask = {0x04};
    task->State = kTaskActive;
    task->ReloadNeeded = 1;
    task->Complex = std::make_unique<TDataComplex>();
    InitComplexHandle(task->Complex.get());
    SetCurrentTask(task);
  }
  void Open() {
    OpenDataComplex(task->Complex.get(), dir.path() + "data/vyk0312;", false, "", "", false);
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  }
  void Store(const char* name, const void* value) {
    const int32_t m = FindComplexField(task->Complex.get(), name);
    ASSERT_GT(m, 0);
    ASSERT_TRUE(PutComplexFieldValue(task->Complex.get(), m, static_cast<const uint8_t*>(value)));
  }
  std::map<uint16_t, std::string> texts;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TTaskRec* task = nullptr;
};

TEST_F(TaskRecords, NewRecordsCarryFlagsDefaultsAndSheets) {
  MakeTask();
  Open();
  TDataComplex* c = task->Complex.get();
  EXPECT_TRUE(platform::FileExists(dir.path() + "data/vyk0312.tk3"));
  EXPECT_EQ(c->Buffer, task->RecordBuffer.data());
  EXPECT_TRUE(c->AtEnd);

  NewRecord(c);
  EXPECT_EQ(c->State, kRecBlankNew);
  EXPECT_EQ(GetValIN(1), '0');  // defaulted
  EXPECT_EQ(GetValIN(2), '1');
  EXPECT_EQ(task->CurSheet, 1);
  // An untouched blank record is not written.
  GoTop(c);
  EXPECT_EQ(RecCount(c), 0);

  NewRecord(c);
  Store("KOD", "A001");
  int32_t n = 7;
  Store("POCET", &n);
  EXPECT_EQ(c->State, kRecNewModified);
  EXPECT_EQ(GetValIN(3), '0');
  NewRecord(c);  // posts the add
  ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_EQ(RecCount(c), 1);
  Store("TYP", "S2");
  EXPECT_EQ(task->CurSheet, 2);
  EXPECT_EQ(GetValIN(3), '2');
  Store("KOD", "B002");
  CommitComplex(c);
  EXPECT_EQ(RecCount(c), 2);

  // Reading chooses the sheet from the record without touching its flags.
  GoTop(c);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer + 6), 4), "A001");
  EXPECT_EQ(task->CurSheet, 1);
  GoNext(c);
  EXPECT_EQ(task->CurSheet, 2);
  EXPECT_EQ(GetValIN(3), '2');
  EXPECT_EQ(c->State, kRecClean);

  // A duplicate identifier leaves the record unwritten.
  NewRecord(c);
  Store("KOD", "A001");
  GoTop(c);
  EXPECT_EQ(c->State, kRecBlankNew);
  EXPECT_EQ(RecCount(c), 2);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_NE(ui.Texts().back().find("nezaps"), std::string::npos);
  CloseDataComplex(c);
  EXPECT_EQ(c->FileBlock, nullptr);
}

TEST_F(TaskRecords, FlushesFinishBulkAppendingAndKeepTheCurrentTask) {
  MakeTask();
  Open();
  TDataComplex* c = task->Complex.get();
  // A second task, current while the flush runs, without records.
  TTaskRec* other = nullptr;
  AppendActiveTask(other);
  other->Name = "jiny";
  other->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(other->Complex.get());
  SetCurrentTask(task);
  BulkLoad = true;
  const char* codes[] = {"C003", "A001", "B002"};
  for (const char* kod : codes) {
    NewRecord(c);
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
    Store("KOD", kod);
  }
  BulkLoad = false;
  ASSERT_TRUE(c->BulkPending);
  SetCurrentTask(other);
  FlushAllTaskComplexes();
  EXPECT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_EQ(CurrentTask, other);
  EXPECT_EQ(CurrentTaskNo, 2);
  EXPECT_FALSE(c->BulkPending);
  EXPECT_TRUE(IndexesCurrent);
  EXPECT_EQ(RecCount(c), 3);

  SetCurrentTask(task);
  SelectKeyAfterWrite(c, 1);
  GoTop(c);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer + 6), 4), "A001");
  // An ordinary change is committed by the flush of the current task.
  Store("POCET", "\x05\0\0\0");
  FlushTaskComplex();
  EXPECT_EQ(c->State, kRecClean);
  GoBottom(c);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer + 6), 4), "C003");
}

// An index that lost the entry of the first record (its counts still right)
// is found out when key 1 is positioned at the opening; the complex is
// opened again with rebuilt indexes, still on the task's own description.
TEST_F(TaskRecords, AnIndexWithoutTheCurrentRecordsEntryIsRebuiltAtOpening) {
  MakeTask();
  Open();
  TDataComplex* c = task->Complex.get();
  for (const char* kod : {"A001", "B002", "C003"}) {
    NewRecord(c);
    Store("KOD", kod);
  }
  CommitComplex(c);
  ASSERT_EQ(DataErrorText, "");
  SelectKeyAfterWrite(c, 0);
  GoTop(c);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(c->Buffer + 6), 4), "A001");
  const std::string own = BuildKeyValue(c, c->Buffer, 1);
  std::vector<uint8_t> other(c->Buffer, c->Buffer + task->RecordLength);
  std::memcpy(other.data() + 6, "Z999", 4);
  const std::string wrong = BuildKeyValue(c, other.data(), 1);
  BTDeleteKey(c->FileBlock, 1, 1, own);
  ASSERT_TRUE(BTStatus.ok);
  BTAddKey(c->FileBlock, 1, 1, wrong);
  ASSERT_TRUE(BTStatus.ok);
  CloseDataComplex(c);
  ASSERT_EQ(DataErrorText, "");

  MakeTask();
  TTaskRec* const second = task;
  OpenDataComplex(task->Complex.get(), dir.path() + "data/vyk0312;", false, "", "", false);
  if (FindActiveTaskNo(second) == 0) {
    task = nullptr;
    FAIL() << "the opening uninstalled the tasks: " << Cp1250ToUtf8(DataErrorText);
  }
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "");
  c = task->Complex.get();
  ASSERT_NE(c->FileBlock, nullptr);
  EXPECT_EQ(c->KeyNo, 1);
  std::vector<std::string> walk;
  for (GoTop(c); !c->AtEnd && walk.size() < 10; GoNext(c))
    walk.emplace_back(reinterpret_cast<char*>(c->Buffer + 6), 4);
  EXPECT_EQ(walk, (std::vector<std::string>{"A001", "B002", "C003"}));
}

TEST_F(TaskRecords, FlushWithoutComplexHalts) {
  MakeTask();
  TTaskRec* other = nullptr;
  AppendActiveTask(other);
  EXPECT_EXIT(FlushAllTaskComplexes(), ::testing::ExitedWithCode(kInternalHaltExitCode), "");
  SetCurrentTask(nullptr);
  EXPECT_EXIT(FlushTaskComplex(), ::testing::ExitedWithCode(kInternalHaltExitCode), "");
}

TEST_F(TaskRecords, In2MaskToVector) {
  MakeTask();
  TVectList v{};
  auto numbers = [&] {
    std::vector<int32_t> out;
    for (int i = 1; i <= GetVectCount(&v); ++i) {
      char type;
      std::string data;
      GetVectItem(&v, i, type, data);
      EXPECT_EQ(type, 'I');
      int32_t n = 0;
      std::memcpy(&n, data.data(), std::min<size_t>(4, data.size()));
      out.push_back(n);
    }
    return out;
  };
  // The sheet that the CASE value names: field 3.
  IN2MaskToVc(task, &v, "S2");
  EXPECT_EQ(numbers(), (std::vector<int32_t>{3}));
  // A sheet without mask, or a blank value: the vector is emptied.
  IN2MaskToVc(task, &v, "S1");
  EXPECT_TRUE(numbers().empty());
  AddVectItem(&v, 'C', "x");
  IN2MaskToVc(task, &v, "  ");
  EXPECT_EQ(GetVectCount(&v), 0);
  // An unknown value.
  IN2MaskToVc(task, &v, "S9");
  EXPECT_EQ(ErrorText, "vyk - " + Cz("Neznámá hodnota CaseField (S9)"));
  ErrorText.clear();
  // The task's own mask goes first: fields 1 and 2.
  task->In2Mask = {0x03};
  IN2MaskToVc(task, &v, "S2");
  EXPECT_EQ(numbers(), (std::vector<int32_t>{1, 2}));
  FreeVectList(&v);
}

// A CASE value that chose no sheet gives way to the value of the sheet
// shown, flagged filled; with no sheet shown the field is emptied, IN1.
TEST_F(TaskRecords, ARefusedCaseValueGivesWayToTheShownSheets) {
  MakeTask();
  Open();
  TDataComplex* c = task->Complex.get();
  NewRecord(c);
  ASSERT_EQ(task->CurSheet, 1);
  std::memcpy(c->Buffer + 4, "ZZ", 2);
  EXPECT_FALSE(SelectVlozkaByField(task, 1, &task->FieldTable->Fields[0]));
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Pole pro CASE-volbu typu vety bylo naplneno nepovolenou hodnotou (TYP)");
  DataErrorText.clear();
  RestoreCaseValue(task);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer + 4), 2), "S1");
  EXPECT_EQ(GetValIN(1), kInFilled);
  EXPECT_EQ(task->CurSheet, 1);
  task->CurSheet = 0;
  std::memcpy(c->Buffer + 4, "ZZ", 2);
  RestoreCaseValue(task);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c->Buffer + 4), 2), "  ");
  EXPECT_EQ(GetValIN(1), kInMissing);
  EXPECT_TRUE(SelectVlozkaByField(task, 2, &task->FieldTable->Fields[1]));
}

TEST_F(TaskRecords, RemovedTaskLeavesNoSheetsBehind) {
  MakeTask();
  ASSERT_EQ(SheetsOf(*task).Sheets.size(), 2u);
  const TTaskRec* gone = task;
  RemoveActiveTask(1);
  task = nullptr;
  // A task made later may get the same address; it must start without sheets.
  EXPECT_TRUE(SheetsOf(*gone).Sheets.empty());
  TTaskRec* again = nullptr;
  AppendActiveTask(again);
  SheetsOf(*again).Sheets.resize(1);
  ResetTaskState();
  EXPECT_TRUE(SheetsOf(*gone).Sheets.empty());
}

TEST_F(TaskRecords, ARestructuringDropsOnlyTheRecordsWhoseCaseValueChoosesNoSheet) {
  // The complex as an earlier version of the task left it: TYP and KOD, no
  // POCET; one record with a TYP that no sheet of the task has.
  MakeTask();
  ASSERT_EQ(::mkdir((dir.path() + "data").c_str(), 0755), 0);
  const std::string base = dir.path() + "data/vyk0312";
  {
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("TYP", 'C', 2, 4), testfix::Field("KOD", 'C', 4, 6)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Count = 1;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    TDataComplex old;
    InitComplexHandle(&old);
    OpenDataComplex(&old, base + ";", true, "", "", true);
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
    for (const char* r : {"S1A001", "S2A002", "XXA003", "S1A004"}) {
      NewRecord(&old);
      std::memcpy(old.Buffer + 4, r, 6);
      std::memcpy(old.Buffer + 10, "00", 2);
      old.State = kRecNewModified;
    }
    PostRecord(&old);
    CommitComplex(&old);
    ASSERT_EQ(RecCount(&old), 4);
    CloseDataComplex(&old);
    OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), &old), OpenComplexes.end());
  }
  ui.Queue(4);                     // the mismatch menu: restructuring
  ui.Queue(ui::YesNoAnswer::Yes);  // really
  ui.Queue(0);                     // globally
  Open();
  TDataComplex* c = task->Complex.get();
  EXPECT_EQ(LastRestructCounts().Read, 4);
  EXPECT_EQ(LastRestructCounts().Transferred, 3);
  EXPECT_EQ(RecCount(c), 3);
  // The kept records read back with the sheet their TYP chooses.
  SelectKeyAfterWrite(c, 1);
  GoTop(c);
  std::vector<std::string> kept;
  std::vector<int> sheets;
  while (!c->AtEnd) {
    kept.emplace_back(reinterpret_cast<char*>(c->Buffer + 4), 6);
    sheets.push_back(task->CurSheet);
    GoNext(c);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"S1A001", "S2A002", "S1A004"}));
  EXPECT_EQ(sheets, (std::vector<int>{1, 2, 1}));
  // No complex of the run stays among the open ones: the uninstall of the
  // tasks closes the task's data and finds nothing else open.
  EXPECT_EQ(OpenComplexes, std::vector<TDataComplex*>{c});
  ui.Clear();
  UninstallTasks(true, true);
  task = nullptr;
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
  EXPECT_TRUE(OpenComplexes.empty());
  const std::string msg = Cp1250ToUtf8(testkit::ReadWholeFile(base + ".msg"));
  EXPECT_NE(msg.find("\r\nINVALID_CASE TYP=XX"), std::string::npos) << msg;
  EXPECT_NE(msg.find("\r\n\r\nPOZOR!!!"), std::string::npos) << msg;
  // The old records, the dropped one too, are kept in ".ur1".
  EXPECT_NE(testkit::ReadWholeFile(base + ".ur1").find("XXA003"), std::string::npos);
}

}  // namespace
}  // namespace qvo
