// A task's record through the record layer: its complex opened on the task's
// own description and record buffer, new records with IN flags, masks and
// defaults, values stored by name, and the insert sheet chosen on reading.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"
#include "tasks/record_port.h"
#include "tasks/structure.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

class TaskRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    ResetRecordLayerState();
    ResetOpenComplexState();
    ResetComplexState();
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, 50), 0);
    BTSetFlushOnMark(true);
    InstallRecordTaskPort();
    TaskTextItemHook = [this](const TTaskRec&, uint16_t n) { return texts[n]; };
  }
  void TearDown() override {
    if (task && task->Complex && task->Complex->FileBlock) CloseDataComplex(task->Complex.get());
    TaskTextItemHook = nullptr;
    AfterFieldInputHook = nullptr;
    RecordTaskPort() = TRecordTaskPort();
    OpenComplexPort() = TOpenComplexPort();
    ResetOpenComplexState();
    ResetRecordState();
    ResetTaskState();
    BTResetEngineState();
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
    task->DataKind = kDataTk3;
    task->DataPath = dir.path() + "vyk";
    b.Build(task->Descr);
    task->Descr.PrepareBindings();
    MakeZeroFieldTable(*task);
    LoadDescription(*task, true);
    ASSERT_TRUE(DataErrorText.empty());
    task->RecordBuffer.assign(task->RecordLength, 0);
    BindItemAddresses(*task);
    BuildItemNames(*task);
    BuildItemMap(*task);
    task->KeyTable = std::make_unique<TKeyTable>();
    task->KeyTable->Keys[0].Description = "KOD";
    task->KeyTable->Count = 1;
    ParseKeyDescriptions(*task->KeyTable, *task->FieldTable, "vyk");
    ASSERT_TRUE(DataErrorText.empty());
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

}  // namespace
}  // namespace qvo
