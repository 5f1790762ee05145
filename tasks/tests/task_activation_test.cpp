#include <gtest/gtest.h>

#include "common/helpline.h"
#include "common/protokol.h"
#include "common/statusfile.h"
#include "db/descr.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"

#include <cstring>
#include "tasks/activate.h"
#include "tasks/module.h"
#include "tasks/progflags.h"
#include "tasks/reset.h"
#include "tasks/statline.h"
#include "tasks/structure.h"
#include "tasks/tests/taskreg_fixture.h"
#include "platform/scripted_ui.h"
#include "testkit/module_builder.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo {
namespace {

using testkit::TaskModuleBuilder;
using testkit::TlbBuilder;
using testkit::TskWriter;

class TaskActivation : public TaskTreeFixture {
 protected:
  void SetUp() override {
    TaskTreeFixture::SetUp();
    ResetActivationState();
    ResetStatusLine();
    ResetProgramFlags();
    RegisterStatLineSections({"", "", ""}, [](const std::vector<std::string>&) {});
  }
  void TearDown() override {
    UninstallTasks(true, true);
    ResetHelpLine();
    ResetActivationState();
    TaskTreeFixture::TearDown();
  }

  // Task Name in folder Folder (else Name) with a library holding both kinds
  // of its module "m" (one field ICO C 8, one key).
  void AddTask(const std::string& name, const std::string& folder = "") {
    tree.AddTask(FolderOf(name, folder), name,
                 TskWriter().Caption("Úloha " + name).Item('D', name + ".tlb,m").Item('F', name));
    WriteTaskLibrary(name, false, false, folder);
  }
  static std::string FolderOf(const std::string& name, const std::string& folder) {
    return folder.empty() ? name : folder;
  }

  // The library of task Name; either member may have its last block damaged,
  // which only a load reads (the search finds the member current).
  void WriteTaskLibrary(const std::string& name, bool damagedFullModule, bool damagedReducedModule,
                        const std::string& folder = "") {
    TaskModuleBuilder m;
    m.moduleName = "m";
    m.description.Field("ICO", 'C', 8).Field("NAZEV", 'C', 8);
    m.keys.push_back({"ICO", 8, 0});
    m.keys.push_back({"NAZEV", 8, 1});
    m.ssdText = 0x1234;
    m.ssdTextLen = 99;
    TlbBuilder lib;
    std::string reduced = m.Member(9);
    if (damagedReducedModule) reduced.back() ^= 0x55;
    lib.Add(4, 9, ".m", reduced);
    std::string full = m.Member(8);
    if (damagedFullModule) full.back() ^= 0x55;
    lib.Add(4, 8, ".m", full);
    lib.Write(tree.base() + FolderOf(name, folder) + "/" + name + ".tlb");
  }

  // Data of task Name as a bare complex (its description file and an empty
  // data file), so that an activation finds the record structure there.
  void AddData(const std::string& name, const std::string& folder = "") {
    const std::string base = tree.base() + FolderOf(name, folder) + "/" + name;
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("ICO", 'C', 8, 4), testfix::Field("NAZEV", 'C', 8, 12)};
    TKeyTable keys;
    keys.Keys[0].Description = "ICO";
    keys.Count = 1;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    testkit::WriteWholeFile(base + ".tk3", std::string(21, '\0'));
  }

  // An active task of the register's entry Name whose reduced module is in
  // (state 7), as the structure load of an activation leaves it.
  TTaskRec* Loaded(const std::string& name) {
    std::string dp;
    uint8_t created = 0;
    TTaskRec* t = nullptr;
    uint16_t no = 0;
    GetActiveTask(name, "", dp, created, t, no);
    EXPECT_TRUE(t) << Cp1250ToUtf8(DataErrorText);
    ReadTaskInfo(RegNo(name), true);
    SetUpTaskFromInfo(t, int16_t(RegNo(name)), "");
    ResetTaskForActivation(t);
    t->State = kTaskInitialized;
    t->SsdText = 0x1234;
    t->SsdTextLen = 99;
    EXPECT_TRUE(LoadTaskModule(*t, no, false, true)) << Cp1250ToUtf8(DataErrorText);
    MakeZeroFieldTable(*t);
    LoadDescription(*t, true);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    t->RecordBuffer.assign(size_t(t->RecordLength), 0);
    return t;
  }

  // Task A's data: a complex of three records with two keys; null when it
  // cannot be made.
  TDataComplex* ThreeRecordComplex(TTaskRec* a) {
    const std::string base = tree.base() + "a/a";
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("ICO", 'C', 8, 4), testfix::Field("NAZEV", 'C', 8, 12)};
    TKeyTable keys;
    keys.Keys[0].Description = "ICO";
    keys.Keys[1].Description = "NAZEV";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    a->Complex = std::make_unique<TDataComplex>();
    EXPECT_TRUE(testfix::OpenFreshComplex(*a->Complex, base)) << Cp1250ToUtf8(DataErrorText);
    TDataComplex* c = a->Complex.get();
    if (!c->FileBlock) return nullptr;
    for (const char* r : {"00000003zzzzzzzz", "00000002aaaaaaaa", "00000001mmmmmmmm"}) {
      NewRecord(c);
      std::memcpy(c->Buffer + 4, r, 16);
      c->State = kRecNewModified;
      PostRecord(c);
    }
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(a->KeyTable->Count, 2);
    return DataErrorText.empty() ? c : nullptr;
  }
};

TEST_F(TaskActivation, SwitchingPutsTheCurrentTaskAsideAndBack) {
  AddTask("a");
  AddTask("b");
  BuildTaskRegister();
  TTaskRec* a = Loaded("a");
  TTaskRec* b = Loaded("b");
  ASSERT_TRUE(a && b);
  MakeTaskCurrent(1);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(CurrentTask, a);
  EXPECT_EQ(a->State, kTaskActive);
  EXPECT_EQ(a->Ready, 1);
  EXPECT_EQ(a->Maximized, 1);
  EXPECT_EQ(ShadowRecord.size(), size_t(a->RecordLength));
  EXPECT_EQ(a->ItemRights.size(), 2u);
  EXPECT_EQ(a->GroupRights, 255);

  EXPECT_TRUE(SwitchToTask(2));
  EXPECT_EQ(CurrentTask, b);
  EXPECT_EQ(a->State, kTaskActiveAside);
  EXPECT_EQ(a->Ready, 0);
  EXPECT_EQ(a->Maximized, 0);
  EXPECT_EQ(b->State, kTaskActive);

  // The current task again, and numbers outside the table: nothing happens.
  EXPECT_TRUE(SwitchToTask(2));
  EXPECT_EQ(a->State, kTaskActiveAside);
  EXPECT_FALSE(SwitchToTask(0));
  EXPECT_FALSE(SwitchToTask(3));
  EXPECT_TRUE(ui.Texts().empty());

  EXPECT_TRUE(SwitchToTask(1));
  EXPECT_EQ(CurrentTask, a);
  EXPECT_EQ(a->State, kTaskActive);
  EXPECT_EQ(b->State, kTaskActiveAside);
}

TEST_F(TaskActivation, ARefusedSwitchLeavesTheFormerTaskCurrentAndBothWhole) {
  struct Case {
    const char* what;
    bool damagedFullB, damagedReducedA, maximisedB, damagedReducedB;
  };
  const Case cases[] = {
      {"b's full module damaged, b put aside", true, false, false, false},
      {"b's full module damaged, b permanently maximised", true, false, true, false},
      {"a's reduced module damaged: a cannot be put aside", false, true, false, false},
      {"both of b's modules damaged: b cannot even go back", true, false, false, true},
  };
  AddTask("a");
  AddTask("b");
  BuildTaskRegister();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UninstallTasks(true, true);
    WriteTaskLibrary("a", false, false);
    WriteTaskLibrary("b", c.damagedFullB, false);
    TTaskRec* a = Loaded("a");
    TTaskRec* b = Loaded("b");
    ASSERT_TRUE(a && b);
    MakeTaskCurrent(1);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    b->State = c.maximisedB ? kTaskMaximized : kTaskActiveAside;
    b->Ready = c.maximisedB ? 1 : 0;
    b->Maximized = 0;
    // The damage is read only by a load, after the search found the member
    // current: damaged once a is current.
    if (c.damagedReducedA) WriteTaskLibrary("a", false, true);
    if (c.damagedReducedB) WriteTaskLibrary("b", true, true);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ui.Clear();
      EXPECT_FALSE(SwitchToTask(2));
      // One box for the refusal; one more when b could not go back (then it
      // is no longer put aside, and the second time nothing is to go back).
      ASSERT_EQ(ui.Texts().size(), c.damagedReducedB && round == 0 ? 2u : 1u);
      for (const std::string& text : ui.Texts())
        EXPECT_NE(Cp1250ToUtf8(text).find("Poškozená TLB-knihovna"), std::string::npos);
      // The former task is current and whole again; the other one has its
      // reduced module and its state, as it had, or shows that it has no
      // module (not offered in the task choice).
      EXPECT_EQ(CurrentTask, a);
      EXPECT_EQ(CurrentTaskNo, 1);
      EXPECT_EQ(a->State, kTaskActive);
      EXPECT_EQ(a->Descr.Count(), 3);
      EXPECT_EQ(b->Maximized, 0);
      if (c.damagedReducedB) {
        EXPECT_EQ(b->State, kTaskStructSsd);
        continue;
      }
      EXPECT_EQ(b->State, c.maximisedB ? kTaskMaximized : kTaskActiveAside);
      EXPECT_EQ(b->Descr.Count(), 3);
      EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    }
  }
}

TEST_F(TaskActivation, APermanentlyMaximisedTaskKeepsItsModuleAcrossSwitches) {
  AddTask("a");
  AddTask("b");
  BuildTaskRegister();
  TTaskRec* a = Loaded("a");
  TTaskRec* b = Loaded("b");
  MakeTaskCurrent(1);
  ASSERT_TRUE(DataErrorText.empty());
  // Task b as the activation of loaded tasks leaves a maximised one.
  b->State = kTaskMaximized;
  b->Ready = 1;
  b->Maximized = 0;
  EXPECT_TRUE(SwitchToTask(2));
  EXPECT_EQ(CurrentTask, b);
  EXPECT_EQ(b->Maximized, 1);
  EXPECT_EQ(b->State, kTaskMaximized);
  EXPECT_EQ(b->LoadFlags[0], 1);
  EXPECT_EQ(b->LoadFlags[1], 1);
  EXPECT_EQ(b->ItemRights.size(), 2u);
  EXPECT_EQ(a->State, kTaskActiveAside);
  EXPECT_TRUE(SwitchToTask(1));
  EXPECT_EQ(CurrentTask, a);
  EXPECT_EQ(a->State, kTaskActive);
  EXPECT_EQ(b->State, kTaskMaximized);  // not put aside, module kept
  EXPECT_EQ(b->Maximized, 1);
  EXPECT_TRUE(SwitchToTask(2));
  EXPECT_EQ(CurrentTask, b);
  EXPECT_EQ(a->State, kTaskActiveAside);
}

TEST_F(TaskActivation, TaskChoiceRowsAndWindow) {
  AddTask("a");
  AddTask("b");
  BuildTaskRegister();
  TTaskRec* a = Loaded("a");
  TTaskRec* b = Loaded("b");
  b->Period = "0912";
  MakeTaskCurrent(1);
  a->Complex = std::make_unique<TDataComplex>();  // the window needs the current task's data
  ASSERT_TRUE(DataErrorText.empty());
  std::vector<TTaskChoiceRow> rows = BuildTaskChoiceRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(TaskChoiceLine(rows[0], true)), "  *  a       " + std::string(12, ' ') + "=PLNĚ AKTIVNÍ=      ");
  EXPECT_EQ(Cp1250ToUtf8(TaskChoiceLine(rows[1], false)), "     b         0912      načteno z knihovny  ");
  // A task that is not fully active cannot be chosen: the window comes
  // again; closing it gives 255.
  ui.Queue(1);
  ui.Queue(-1);
  EXPECT_EQ(ChooseAndSwitchTask(), 255);
  ASSERT_EQ(ui.shown().size(), 2u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].pick.caption), " Vyberte úlohu, do které nyní chcete přejít: ");
  EXPECT_EQ(ui.shown()[0].pick.initial, 0);
  // The same task: chosen, nothing changes.
  ui.Clear();
  ui.Queue(0);
  EXPECT_EQ(ChooseAndSwitchTask(), 1);
  EXPECT_EQ(CurrentTaskNo, 1);
}

TEST_F(TaskActivation, ATaskWithoutRecordDescriptionCannotBeCurrent) {
  BuildTaskRegister();
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "pom";
  t->State = kTaskStructTkd;
  t->DataKind = kDataTkdOnly;
  MakeTaskCurrent(1);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Úloha pom nemá popis věty a nemůže být hlavní úlohou.");
  EXPECT_EQ(t->Ready, 0);
  // The shell's answer to a failed activation: the text is shown and every
  // task uninstalled, with the stop flag cleared.
  StopFlag = true;
  TaskAbort = 1;
  UninstallAllTasks();
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_EQ(CurrentTask, nullptr);
  EXPECT_FALSE(StopFlag);
  EXPECT_EQ(TaskAbort, 0);
  EXPECT_TRUE(DataErrorText.empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Úloha pom nemá popis věty a nemůže být hlavní úlohou."});
}

TEST_F(TaskActivation, TaskListsNamingUnknownTasksOrNothing) {
  AddTask("a");
  BuildTaskRegister();
  EXPECT_EQ(InstallTaskList(nullptr), 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Žádná úloha není k dispozici.");
  std::vector<std::string> list = {"NIKDO.0912"};
  EXPECT_EQ(InstallTaskList(&list), 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Úloha nikdo nebyla nalezena.");
  EXPECT_EQ(ActiveTaskCount(), 0);
  // A known task named in capitals is found; its record structure is
  // missing here, so the set stops at it, says why and nothing stays active.
  list = {"A.0", "NIKDO.0"};
  EXPECT_EQ(InstallTaskList(&list), 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba při generování tabulky polí primárního souboru úlohy a");
  EXPECT_EQ(ActiveTaskCount(), 0);
  EXPECT_EQ(CurrentTask, nullptr);
}

// The shell names a task set by the register's names with ".0": a task
// whose name holds a '.' is the one taken, not the task named by its first
// part (their record structures are missing here, so the set stops at the
// task it took and names it).
TEST_F(TaskActivation, ATaskListTakesTheWholeDottedName) {
  AddTask("a");
  AddTask("a.b", "ab");
  BuildTaskRegister();
  ASSERT_GT(RegNo("a.b"), 0);
  std::vector<std::string> list = {"A.B.0"};
  EXPECT_EQ(InstallTaskList(&list), 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba při generování tabulky polí primárního souboru úlohy a.b");
  list = {"a.b.0712"};
  EXPECT_EQ(InstallTaskList(&list), 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba při generování tabulky polí primárního souboru úlohy a.b");
  EXPECT_EQ(ActiveTaskCount(), 0);
}

TEST_F(TaskActivation, PrimaryTaskIsSetUpFromItsDefinition) {
  AddTask("a");
  AddData("a");
  BuildTaskRegister();
  TStatusData saved = StatusData;
  TMruList masks[5];
  for (int i = 0; i < 5; ++i) StatusData.mruLists[i] = &masks[i];
  SetHelpLine("pomoc");
  uint8_t failed = 9;
  ActivatePrimaryTask(RegNo("a"), "0", failed, 1, ' ', 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  ASSERT_TRUE(CurrentTask);
  EXPECT_EQ(CurrentTaskNo, 1);
  EXPECT_EQ(CurrentTask->Name, "a");
  EXPECT_EQ(CurrentTask->Period, "");
  EXPECT_EQ(CurrentTask->PeriodOffset, kNoPeriodOffset);
  EXPECT_EQ(CurrentTaskName, "a");
  EXPECT_EQ(masks[0].current(), tree.base() + "a/*.fse");
  EXPECT_EQ(masks[2].current(), tree.base() + "a/*.tk3");
  EXPECT_EQ(GetHelpLine(), "pomoc");
  ASSERT_TRUE(CurrentTaskDataFolder);
  EXPECT_EQ(CurrentTaskDataFolder(), tree.base() + "a/");
  EXPECT_TRUE(TaskInfo.Subtasks[0].empty());
  StatusData = saved;
  // A definition that cannot be read fails at once.
  ActivatePrimaryTask(99, "", failed, 1, ' ', 0);
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(ErrorText.empty());
}

// A task folder named like a file ("vyk.24") is the task's folder: the
// library and the data are read from it, taken as a linked task (by its name
// alone) or as the primary one.
TEST_F(TaskActivation, ATaskInAFolderWithADotWorksInThatFolder) {
  AddTask("vyk", "vyk.24");
  AddData("vyk", "vyk.24");
  BuildTaskRegister();
  const std::string own = tree.base() + "vyk.24/";
  {
    std::string dataPeriod;
    uint8_t created = 0;
    TTaskRec* t = nullptr;
    uint16_t no = 0;
    GetActiveTask("vyk", "", dataPeriod, created, t, no);
    ASSERT_TRUE(t) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(t->LibraryPath, own + "vyk.tlb");
    EXPECT_EQ(t->ModuleName, "m");
    EXPECT_EQ(t->DataPath, own + "vyk");
    EXPECT_EQ(dataPeriod, own + "vyk");
    UninstallTasks(true, true);
  }
  TStatusData saved = StatusData;
  TMruList masks[5];
  for (int i = 0; i < 5; ++i) StatusData.mruLists[i] = &masks[i];
  uint8_t failed = 9;
  ActivatePrimaryTask(RegNo("vyk"), "", failed, 1, ' ', 0);
  StatusData = saved;
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  ASSERT_EQ(failed, 0);
  ASSERT_TRUE(CurrentTask);
  EXPECT_EQ(CurrentTask->LibraryPath, own + "vyk.tlb");
  EXPECT_EQ(CurrentTask->DataPath, own + "vyk");
  EXPECT_EQ(CurrentTask->DataFileDir, own);
  EXPECT_EQ(masks[2].current(), own + "*.tk3");
  ASSERT_TRUE(CurrentTaskDataFolder);
  EXPECT_EQ(CurrentTaskDataFolder(), own);
}

TEST_F(TaskActivation, TheSwitchMessageKeepsAndRestoresTheRecordPosition) {
  ASSERT_TRUE(testfix::ResetRecordLayerWorld());
  AddTask("a");
  AddTask("b");
  BuildTaskRegister();
  TTaskRec* a = Loaded("a");
  Loaded("b");
  MakeTaskCurrent(1);
  ASSERT_TRUE(DataErrorText.empty());
  TDataComplex* c = ThreeRecordComplex(a);
  ASSERT_TRUE(c);
  SelectKeyAfterWrite(c, 2);
  GotoRec(c, 3);
  std::vector<std::string> calls;
  TaskSwitchPort().CloseEditor = [&] { calls.push_back("close"); };
  TaskSwitchPort().ReopenEditor = [&] { calls.push_back("reopen"); };
  TaskSwitchPort().SetOnlineCheckTaskNo = [&](uint16_t n) { calls.push_back("online " + std::to_string(n)); };

  HandleTaskSwitchMessage(2);
  EXPECT_EQ(CurrentTaskNo, 2);
  EXPECT_EQ(a->SavedRecNo, 3);
  EXPECT_EQ(a->SavedKeyNo, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "online 2", "reopen"}));

  // Meanwhile the complex moved to another order and record.
  SelectKeyAfterWrite(c, 1);
  GoTop(c);
  EXPECT_EQ(c->RecNo, 3);
  GotoRec(c, 1);
  calls.clear();
  HandleTaskSwitchMessage(1);
  EXPECT_EQ(CurrentTaskNo, 1);
  EXPECT_EQ(c->KeyNo, 2);
  EXPECT_EQ(c->RecNo, 3);
  EXPECT_EQ(c->EditMark, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "online 1", "reopen"}));
  CloseDataComplex(c);
}

// The editor that asked for the switch has ended its input: when the change
// of its record cannot be written, the refusal is told and the editor comes
// back on the same task and record, so that the user can undo, retry or
// save elsewhere instead of facing an editor that takes no key.
TEST_F(TaskActivation, ARefusedSwitchMessageBringsTheEditorBackOnTheSameRecord) {
  ASSERT_TRUE(testfix::ResetRecordLayerWorld());
  AddTask("a");
  AddTask("b");
  BuildTaskRegister();
  TTaskRec* a = Loaded("a");
  Loaded("b");
  MakeTaskCurrent(1);
  ASSERT_TRUE(DataErrorText.empty());
  TDataComplex* c = ThreeRecordComplex(a);
  ASSERT_TRUE(c);
  SelectKeyAfterWrite(c, 2);
  GotoRec(c, 3);
  a->SavedRecNo = 0;
  a->SavedKeyNo = 0;
  // The user changes the name; meanwhile the data became read-only.
  std::memcpy(c->Buffer + 12, "changed!", 8);
  c->EditMark = 1;
  c->ReadOnlyFile = true;
  std::vector<std::string> calls;
  TaskSwitchPort().CloseEditor = [&] { calls.push_back("close"); };
  TaskSwitchPort().ReopenEditor = [&] { calls.push_back("reopen"); };
  TaskSwitchPort().SetOnlineCheckTaskNo = [&](uint16_t n) { calls.push_back("online " + std::to_string(n)); };
  ui::ScriptedUi ui;
  ui.Queue(ui::Button::Ok);

  HandleTaskSwitchMessage(2);
  ASSERT_EQ(ui.MessageTexts().size(), 1u);
  EXPECT_NE(ui.MessageTexts()[0].find(" je jen pro čtení."), std::string::npos) << ui.MessageTexts()[0];
  EXPECT_EQ(CurrentTaskNo, 1);
  EXPECT_EQ(CurrentTask, a);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "reopen"}));
  EXPECT_EQ(c->KeyNo, 2);
  EXPECT_EQ(c->RecNo, 3);
  // Nothing of the refused switch was kept as the task's position.
  EXPECT_EQ(a->SavedRecNo, 0);
  EXPECT_EQ(a->SavedKeyNo, 0);
  EXPECT_TRUE(DataErrorText.empty());

  // Once the data can be written again the same switch goes through.
  c->ReadOnlyFile = false;
  calls.clear();
  HandleTaskSwitchMessage(2);
  EXPECT_EQ(CurrentTaskNo, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "online 2", "reopen"}));
  CloseDataComplex(c);
}

// A message shown at the end of an earlier command raises the stop flag;
// an abort may be left behind the same way. With a task current the
// activation's uninstall clears both; with none current they must not end
// the activation either (the shell would give up without a word, or go on
// with no task at all).
TEST_F(TaskActivation, AStopOrAbortLeftByAnEarlierActionDoesNotEndTheActivation) {
  AddTask("a");
  AddData("a");
  BuildTaskRegister();
  struct Case {
    bool stop;  // else an abort
    bool taskBefore;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.stop ? "stop" : "abort") + (c.taskBefore ? " with a task" : " without a task"));
    uint8_t failed = 9;
    if (c.taskBefore) {
      ActivatePrimaryTask(RegNo("a"), "", failed, 1, ' ', 0);
      ASSERT_TRUE(CurrentTask);
    }
    if (c.stop)
      StopFlag = true;
    else
      TaskAbort = 1;
    ActivatePrimaryTask(RegNo("a"), "", failed, 1, ' ', 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
    EXPECT_EQ(TaskAbort, 0);
    EXPECT_FALSE(StopFlag);
    ASSERT_TRUE(CurrentTask);
    EXPECT_EQ(CurrentTask->Name, "a");
    UninstallTasks(true, true);
  }
}

}  // namespace
}  // namespace qvo
