#include "tasks/activate.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/workbudget.h"
#include "common/helpline.h"
#include "common/paths.h"
#include "common/protokol.h"
#include "common/statusfile.h"
#include "db/complex.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/langport.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/progflags.h"
#include "tasks/reset.h"
#include "tasks/rights.h"
#include "tasks/statline.h"
#include "tasks/structure.h"
#include "tasks/taskdef.h"
#include "tasks/taskperiod.h"
#include "tasks/taskreg.h"
#include "tasks/dataswap.h"

namespace qvo {

std::array<uint8_t, 2> FullRightsFlags{};

TTaskSwitchPort& TaskSwitchPort() {
  static TTaskSwitchPort port;
  return port;
}

namespace {

constexpr size_t kStatusTextMax = 255;

std::string Padded(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

void MoveErrorToData() {
  if (!ErrorText.empty()) {
    DataErrorText = ErrorText;
    ErrorText.clear();
  }
}

// The linked tasks of a description's items, by item: the kind and the
// active-task number the full module's load bound it to.
using TLinkedTaskNumbers = std::vector<std::pair<char, uint16_t>>;

TLinkedTaskNumbers KeepLinkedTaskNumbers(const TTaskDescription& d) {
  TLinkedTaskNumbers kept;
  if (!d.Complete()) return kept;
  for (uint32_t n = 1; n <= d.Count(); ++n) kept.emplace_back(d.Item(n).Kind, d.Binding(n).LinkTaskNo);
  return kept;
}

// The reduced module carries no linked-task table, so its load leaves the
// relation and selection items unbound; their linked tasks stay active
// under the numbers the full load found, and are given back item by item.
void RestoreLinkedTaskNumbers(TTaskDescription& d, const TLinkedTaskNumbers& kept) {
  if (!d.Complete() || kept.size() != d.Count()) return;
  for (uint32_t n = 1; n <= d.Count(); ++n)
    if (d.Binding(n).LinkTaskNo == 0 && kept[n - 1].first == d.Item(n).Kind)
      d.Binding(n).LinkTaskNo = kept[n - 1].second;
}

void SetOnlineTaskNo(uint16_t n) {
  if (TaskSwitchPort().SetOnlineCheckTaskNo) TaskSwitchPort().SetOnlineCheckTaskNo(n);
}

bool RefuseWithoutDescription(TTaskRec& task) {
  if (TaskHasRecordDescription(task)) return false;
  SetDataErrorText(Cz("Úloha ") + task.Name + Cz(" nemá popis věty a nemůže být hlavní úlohou."));
  return true;
}

void ReplaceShadowRecord(const TTaskRec& task) {
  ShadowRecord.assign(size_t(std::max<int32_t>(task.RecordLength, 0)), 0);
}

void BuildAndShowStatus(TTaskRec* task) {
  if (!task) return;
  BuildTaskStatusText(task->StatusText, kStatusTextMax);
  ShowTaskStatus(task);
}

// The file dialogs start in the task's folders.
void SetTaskFileMasks(const TTaskRec& task) {
  const std::string masks[5] = {task.TaskDir + "*.fse", task.DataDir + "*.*", task.DataDir + "*.tk3",
                                task.TaskDir + "*.*", task.TaskDir + "*.*"};
  for (size_t i = 0; i < 5; ++i)
    if (StatusData.mruLists[i]) StatusData.mruLists[i]->SetCurrent(masks[i]);
}

// The protocol's files go to the current task's data folder when the
// configuration asks for it (the user folder while no task is current).
void ConnectTaskDataFolder() {
  if (!CurrentTaskDataFolder)
    CurrentTaskDataFolder = [] { return CurrentTask ? CurrentTask->DataDir : UserFolder; };
}

}  // namespace

bool TaskHasRecordDescription(const TTaskRec& task) {
  return !(task.DataKind >= kDataTkdOnly && task.DataKind <= kDataDbf && task.Descr.Items.empty());
}

void UninstallActiveTasks() {
  if (CurrentTask) UninstallTasks(true, true);
}

void UninstallAllTasks() {
  if (!ErrorText.empty()) {
    const std::string text = ErrorText;
    ErrorText.clear();
    ShowErrorBox(text);
  }
  if (!DataErrorText.empty()) {
    const std::string text = DataErrorText;
    DataErrorText.clear();
    ShowErrorBox(text);
  }
  TaskAbort = 0;
  StopFlag = false;
  UninstallTasks(true, true);
}

void ActivatePrimaryTask(int regNo, std::string_view periodIn, uint8_t& failed, uint8_t syncIndexNo,
                         char syncLetter, uint8_t mayReduce) {
  failed = 1;
  ErrorText.clear();
  // Data that a killed restore or import left half replaced go back to their
  // old state before any task looks at them.
  if (!RecoverDataSwap()) {
    ErrorText = DataErrorText;
    DataErrorText.clear();
    return;
  }
  ConnectTaskDataFolder();
  const std::string help = GetHelpLine().substr(0, 100);
  SetHelpLine(Cz("Probíhá čtení informací o primární úloze ..."));
  ReadTaskInfo(regNo, true);
  if (ErrorText.empty()) {
    failed = 0;
    const std::string period(periodIn == "0" ? std::string_view() : periodIn.substr(0, 8));
    SetHelpLine(Cz("Probíhá deinstalace všech aktivních úloh ..."));
    if (CurrentTask) {
      UninstallActiveTasks();
    } else {
      // Nothing to uninstall, but a stop or an abort left by an earlier
      // action (a message shown at its end) belongs to that action, as the
      // uninstall would have cleared them: this activation must not end on
      // it without a word.
      StopFlag = false;
      TaskAbort = 0;
    }
    // The uninstall forgets the period of the old set: the validity date
    // stays as the caller set it.
    if (!TaskAbort) {
      std::string dataPeriod;
      uint8_t created = 0;
      TTaskRec* task = nullptr;
      uint16_t no = 0;
      GetActiveTask(TaskInfo.Name, period, dataPeriod, created, task, no);
      SetCurrentTask(task);
      if (!DataErrorText.empty()) {
        ErrorText = DataErrorText;
        DataErrorText.clear();
      } else {
        if (!task) InternalErrorHalt(5180);
        SetUpTaskFromInfo(task, int16_t(regNo), period);
        ResetTaskForActivation(task);
        CurrentTaskName = task->Name;
        CurrentPeriod = task->Period;
        if (created) {
          if (task->Period.empty()) {
            task->PeriodOffset = kNoPeriodOffset;
          } else {
            task->PeriodOffset = PeriodDistance(task->Period, PeriodShiftBase());
          }
        }
        LoadTaskStructure(*task, true);
        if (DataErrorText.empty() && !TaskAbort && task->Descr.Complete() && !task->Descr.Blocks.empty()) {
          if (task->State != kTaskInitialized) InternalErrorHalt(5186);
          LoadDescription(*task, true);
        }
        if (!DataErrorText.empty()) {
          ErrorText = DataErrorText;
          DataErrorText.clear();
        } else {
          FullRightsFlags = {task->FullRights, task->FullRights};
          SetTaskFileMasks(*task);
          task->MayReduce = (mayReduce || task->ReduceAllowed) ? 1 : 0;
          task->SyncLetter = syncLetter;
          task->SyncIndexNo = syncIndexNo;
        }
      }
    }
    if (CurrentTask) BuildTaskStatusText(CurrentTask->StatusText, kStatusTextMax);
  }
  FreeTaskInfoLists(TaskInfo);
  SetHelpLine(help);
}

uint8_t InstallTaskList(const std::vector<std::string>* list) {
  ErrorText.clear();
  DataErrorText.clear();
  const std::string help = GetHelpLine().substr(0, 100);
  SetHelpLine(Cz("Probíhá instalace úlohy ..."));
  uint8_t result = 0;
  auto failedNow = [] { return !ErrorText.empty() || !DataErrorText.empty() || TaskAbort; };
  auto finish = [&](uint8_t r) {
    if (!DataErrorText.empty() && ErrorText.empty()) {
      ErrorText = DataErrorText;
      DataErrorText.clear();
    }
    SetHelpLine(help);
    return r;
  };
  if (!list || list->empty()) {
    SetErrorTextCz("Žádná úloha není k dispozici.");
    return finish(0);
  }
  if (!RecoverDataSwap()) return finish(0);
  bool first = true;
  for (const std::string& entry : *list) {
    // A period is digits only, while a task's name may hold a '.' (its
    // definition file's name up to the extension): the period follows the
    // last '.'.
    const size_t dot = entry.rfind('.');
    const std::string name = LowerCp1250(TrimBlanks(entry.substr(0, dot)));
    std::string period = dot == std::string::npos ? std::string() : TrimBlanks(entry.substr(dot + 1)).substr(0, 8);
    if (period == "0") period.clear();
    // Names come from configuration rows: they are matched ignoring case.
    int regNo = 0;
    for (size_t i = 0; i < TaskRegister.size() && !regNo; ++i)
      if (Cp1250SameText(TaskRegister[i].Name, name)) regNo = int(i + 1);
    if (regNo == 0) {
      SetErrorText(Cz("Úloha ") + name + Cz(" nebyla nalezena."));
      break;
    }
    TTaskRec* task = nullptr;
    if (first) {
      uint8_t failed = 0;
      ActivatePrimaryTask(regNo, period, failed, 1, 'A', 1);
      if (!ErrorText.empty()) break;
      task = CurrentTask;
      first = false;
    } else {
      std::string dataPeriod;
      uint8_t created = 0;
      uint16_t no = 0;
      GetActiveTask(TaskRegister[regNo - 1].Name, period, dataPeriod, created, task, no);
      if (!DataErrorText.empty()) break;
      uint8_t busy = 0;
      ActivateTask(task, int16_t(no), busy, 1, created != 0, 1, 'A', 1);
      if (!DataErrorText.empty() || !ErrorText.empty()) break;
    }
    if (task) task->InTaskSet = 1;
  }
  // No half-activated set stays: everything goes, and the reason stays in
  // ErrorText for the caller to show (the task choice shows it as it takes
  // the set down); shown here, it would reach a caller without a window as
  // a failure without a word. A second pending text is shown, not lost.
  auto refuse = [&] {
    std::string text = ErrorText.empty() ? DataErrorText : ErrorText;
    if (!ErrorText.empty() && !DataErrorText.empty() && DataErrorText != ErrorText) ShowErrorBox(DataErrorText);
    ErrorText.clear();
    DataErrorText.clear();
    TaskAbort = 0;
    StopFlag = false;
    UninstallTasks(true, true);
    ErrorText = text;
    return finish(0);
  };
  if (failedNow()) return refuse();
  ComputeValidityDate();
  PositionText.clear();
  ActivateLoadedTasks();
  if (failedNow()) return refuse();
  AttachTaskDatabases();
  if (failedNow()) return refuse();
  MakeTaskCurrent(1);
  result = DataErrorText.empty() ? 1 : 0;
  return finish(result);
}

void MakeTaskCurrent(int n) {
  TTaskRec* task = ActiveTask(n);
  if (!task) InternalErrorHalt(5243);
  FileWorkScope work(TaskLibraryPath(*task));
  ConnectTaskDataFolder();
  SetCurrentTask(task);
  if (task->State != kTaskActive && task->State != kTaskMaximized) {
    if (RefuseWithoutDescription(*task)) return;
    const bool loaded = LoadTaskModule(*task, uint16_t(n), true, true);
    if (!DataErrorText.empty() || TaskAbort) return;
    if (!loaded) InternalErrorHalt(5243);
    task->Maximized = 1;
  }
  BindItemAddresses(*task);
  if (!DataErrorText.empty()) return;
  ComputeTaskRights(task);
  MoveErrorToData();
  if (!DataErrorText.empty()) return;
  BuildItemMap(*task);
  if (!DataErrorText.empty() || TaskAbort) return;
  BindRelationIndexes(*task);
  if (!DataErrorText.empty()) return;
  ReplaceShadowRecord(*task);
  if (task->State != kTaskMaximized) task->State = kTaskActive;
  task->Ready = 1;
  BuildAndShowStatus(task);
}

namespace {

// Puts a task aside with its reduced module; Kept holds the linked-task
// numbers of its items when its description is no longer in the record.
void PutTaskAside(TTaskRec* task, int n, const TLinkedTaskNumbers* kept) {
  if (!task) return;
  FreeItemMap(*task);
  FreeItemNames(*task);
  ShadowRecord.clear();
  PortEndSubtaskProgram(task);
  if (PortOnlineChecksRunning()) {
    if (!PortEditorBrowseMode()) {
      PortFreeOnlineProgram();
      PortResetOnlineCheckState();
    }
    FreeMktTexts(task);
    FreeItemMap(*task);
    task->ReloadNeeded = 1;
  }
  const TLinkedTaskNumbers linked = kept ? *kept : KeepLinkedTaskNumbers(task->Descr);
  const bool loaded = LoadTaskModule(*task, uint16_t(n), false, true);
  if (!DataErrorText.empty() || TaskAbort) return;
  if (!loaded) InternalErrorHalt(5246);
  RestoreLinkedTaskNumbers(task->Descr, linked);
  ComputeTaskRights(task);
  MoveErrorToData();
  if (!DataErrorText.empty()) return;
  FreeItemNames(*task);
  BindItemAddresses(*task);
  if (!DataErrorText.empty()) return;
  BindRelationIndexes(*task);
  if (!DataErrorText.empty()) return;
  task->Maximized = 0;
  task->State = kTaskActiveAside;
  task->Ready = 0;
}

// Runs Step with the refusal's text and abort flag put aside, shows what
// Step itself reports, and gives the refusal back: it stays the one reported.
template <class F>
void KeepingTheRefusal(F step) {
  const std::string refusal = DataErrorText;
  const uint8_t abort = TaskAbort;
  DataErrorText.clear();
  TaskAbort = 0;
  step();
  if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
  DataErrorText = refusal;
  TaskAbort = abort;
}

// A current task whose putting aside was refused has lost its module with
// the refused read: it is made current again with its full module.
void StayWithTheCurrentTask(int n) {
  TTaskRec* t = ActiveTask(n);
  if (!t || t->State == kTaskActive) return;
  KeepingTheRefusal([&] { MakeTaskCurrent(n); });
}

// A switch that was refused gives the chosen task back its reduced module
// (put aside, or permanently maximised as it was) and makes the former task
// current again, so that the user goes on where he was; the refusal's text
// stays the one reported.
void GoBackAfterRefusedSwitch(int n, int former, const TLinkedTaskNumbers& kept, uint8_t chosenState) {
  KeepingTheRefusal([&] {
    TTaskRec* chosen = ActiveTask(n);
    if (chosen && chosenState == kTaskMaximized) {
      // A permanently maximised task: its reduced module, and state 13 again.
      if (LoadTaskModule(*chosen, uint16_t(n), false, true) && DataErrorText.empty() && !TaskAbort) {
        RestoreLinkedTaskNumbers(chosen->Descr, kept);
        chosen->State = kTaskMaximized;
        chosen->Ready = 1;
      }
    } else if (chosen && chosenState == kTaskActiveAside) {
      // Its missing index was just asked for: not again on the way back.
      const TQuietMissingIndexes quiet;
      PutTaskAside(chosen, n, &kept);
    }
    // The former task is made current even when the chosen one could not
    // be given its module back.
    if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
    DataErrorText.clear();
    TaskAbort = 0;
    TTaskRec* back = ActiveTask(former);
    if (back) {
      if (back->State == kTaskMaximized)
        SwitchToMaximizedTask(former);
      else
        MakeTaskCurrent(former);
    }
  });
}

}  // namespace

void DeactivateTask(TTaskRec* task, int n) { PutTaskAside(task, n, nullptr); }

void ChangeCurrentTask(int n) {
  if (n == CurrentTaskNo && CurrentTask) return;
  int former = 0;
  if (CurrentTask && CurrentTask->State == kTaskActive) {
    former = CurrentTaskNo;
    DeactivateTask(CurrentTask, CurrentTaskNo);
    if (!DataErrorText.empty() || TaskAbort) return StayWithTheCurrentTask(former);
  }
  const TTaskRec* chosen = ActiveTask(n);
  const uint8_t chosenState = chosen ? chosen->State : 0;
  const TLinkedTaskNumbers kept = chosen ? KeepLinkedTaskNumbers(chosen->Descr) : TLinkedTaskNumbers();
  MakeTaskCurrent(n);
  if ((!DataErrorText.empty() || TaskAbort) && former) GoBackAfterRefusedSwitch(n, former, kept, chosenState);
}

void SwitchToMaximizedTask(int n) {
  TTaskRec* cur = CurrentTask;
  if (cur && cur->State == kTaskActive) {
    const int no = CurrentTaskNo;
    DeactivateTask(cur, no);
    if (!DataErrorText.empty()) return StayWithTheCurrentTask(no);
  }
  if (cur) PortEndSubtaskProgram(cur);
  const bool online = PortOnlineChecksRunning();
  if (online) {
    if (!PortEditorBrowseMode()) PortResetOnlineCheckState();
    if (cur) {
      ResetItemCaches(cur);
      cur->ReloadNeeded = 1;
    }
  }
  TTaskRec* task = ActiveTask(n);
  if (!task) InternalErrorHalt(5353);
  const int former = cur ? FindActiveTaskNo(cur) : 0;
  SetCurrentTask(task);
  if (!task->Maximized && task->State == kTaskMaximized) {
    const TLinkedTaskNumbers kept = KeepLinkedTaskNumbers(task->Descr);
    const bool loaded = LoadTaskModule(*task, uint16_t(n), true, true);
    if (!DataErrorText.empty() || TaskAbort) {
      if (former && former != n) GoBackAfterRefusedSwitch(n, former, kept, kTaskMaximized);
      return;
    }
    if (!loaded) InternalErrorHalt(5352);
    task->Maximized = 1;
  }
  if (!task->Maximized || !task->Ready || task->State != kTaskMaximized) InternalErrorHalt(5353);
  ReplaceShadowRecord(*task);
  if (!task->LoadFlags[0]) {
    BindItemAddresses(*task);
    if (!DataErrorText.empty()) return;
    task->LoadFlags[0] = 1;
  }
  if (!task->LoadFlags[1]) {
    ComputeTaskRights(task);
    MoveErrorToData();
    if (!DataErrorText.empty()) return;
    task->LoadFlags[1] = 1;
  }
  BuildItemMap(*task);
  if (!DataErrorText.empty() || TaskAbort) return;
  BindRelationIndexes(*task);
  if (!DataErrorText.empty()) return;
  PortEndSubtaskProgram(task);
  if (online) {
    task->ReloadNeeded = 1;
    SetOnlineTaskNo(uint16_t(n));
  }
  BuildAndShowStatus(task);
}

bool SwitchToTask(int n) {
  TTaskRec* task = ActiveTask(n);
  if (!task) return false;
  if (task->State == kTaskMaximized)
    SwitchToMaximizedTask(n);
  else
    ChangeCurrentTask(n);
  if (!DataErrorText.empty()) {
    const std::string text = DataErrorText;
    DataErrorText.clear();
    ShowErrorBox(text);
    return false;
  }
  return true;
}

bool SaveTaskPosition() {
  TTaskRec* task = CurrentTask;
  if (!task || !task->Complex) return true;
  TDataComplex* c = task->Complex.get();
  if (c->EditMark) {
    MarkRecordModified(c);
    // A change that cannot be written is told and the switch does not
    // happen: the statement stays on screen as it is.
    if (!CommitComplex(c)) {
      if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
      DataErrorText.clear();
      return false;
    }
    ShowRecordPosition(task);
  }
  task->SavedRecNo = c->RecNo;
  task->SavedBuffer = task->RecordBuffer;
  task->SavedKeyNo = c->KeyNo;
  task->SavedChanged = task->Modified;
  task->SavedSelection = c->Filter ? 1 : 0;
  return true;
}

void RestoreTaskPosition() {
  TTaskRec* task = CurrentTask;
  if (!task) return;
  BuildItemMap(*task);
  task->ReloadNeeded = 1;
  SetOnlineTaskNo(CurrentTaskNo);
  TDataComplex* c = task->Complex.get();
  if (!c) return;
  const bool browse = PortEditorBrowseMode();
  const int keyCount = task->KeyTable ? task->KeyTable->Count : 0;
  if (!browse && !task->SavedBuffer.empty() && task->SavedKeyNo <= keyCount && task->SavedKeyNo != c->KeyNo) {
    auto nothingSelected = [&] {
      if (c->Filter && c->AtEnd) ShowErrorBox(Cz("Selekčním kritériem nebyla vybrána žádná věta."));
    };
    SelectKeyAfterWrite(c, task->SavedKeyNo);
    nothingSelected();
    if (!task->SyncPending) {
      // The selection routine itself cannot be brought back from the kept
      // flag: the complex keeps the filter it has now.
      task->Modified = task->SavedChanged;
      if (task->Modified) {
        c->State = kRecClean;
        if (!NewRecord(c) && !DataErrorText.empty()) {
          ShowErrorBox(DataErrorText);
          DataErrorText.clear();
        }
      } else if (task->SavedRecNo != 0) {
        GotoRec(c, task->SavedRecNo);
        if (!DataErrorText.empty() || c->AtEnd) {
          DataErrorText.clear();
          GoTop(c);
          nothingSelected();
        }
      } else {
        GoTop(c);
      }
    }
    const uint8_t refreshAll = task->RefreshAll;
    task->RefreshAll = 1;
    if (!browse && c->Buffer && c->Buffer != task->RecordBuffer.data()) {
      const size_t n = std::min<size_t>({size_t(std::max<int32_t>(task->RecordLength, 0)), task->RecordBuffer.size(),
                                         size_t(std::max<int32_t>(c->BufferLength, 0))});
      std::copy_n(task->RecordBuffer.data(), n, c->Buffer);
    }
    RefreshLinkedData(true);
    if (!task->SyncPending) SyncOpenTasks(task);
    task->SyncPending = 0;
    task->RefreshAll = refreshAll;
  }
  ShowRecordPosition(task);
  c->EditMark = 0;
}

void ResetItemCaches(TTaskRec* task) {
  if (!task) return;
  // The item records stay as the module delivered them; what a walk left in
  // the side table of a counter goes back to the counter's start. Data and
  // relation items keep no per-record state beside their bindings.
  TTaskDescription& d = task->Descr;
  for (uint32_t n = 1; n <= d.Count() && n <= d.Bindings.size(); ++n) {
    if (d.Item(n).Kind != 'C') continue;
    d.Binding(n).CounterValue = d.RecStr(n, itemoff::kCCurrent, 12);
    d.Binding(n).Repetition = 0;
  }
}

void HandleTaskSwitchMessage(int taskNo) {
  if (!SaveTaskPosition()) {
    // The editor that asked for the switch has ended its input already: it
    // is opened again on the same task and record, or nothing would answer.
    if (TaskSwitchPort().CloseEditor) TaskSwitchPort().CloseEditor();
    if (TaskSwitchPort().ReopenEditor) TaskSwitchPort().ReopenEditor();
    return;
  }
  if (TaskSwitchPort().CloseEditor) TaskSwitchPort().CloseEditor();
  SwitchToTask(taskNo);
  RestoreTaskPosition();
  if (TaskSwitchPort().ReopenEditor) TaskSwitchPort().ReopenEditor();
}

std::vector<TTaskChoiceRow> BuildTaskChoiceRows() {
  std::vector<TTaskChoiceRow> rows;
  for (uint32_t i = 1; i <= ActiveTaskCount(); ++i) {
    const TTaskRec* t = ActiveTask(i);
    TTaskChoiceRow r;
    r.Name = Padded(t->Name, 8);
    r.Period = Padded(t->Period, 8);
    r.State = TaskStateText(t->State);
    r.StateNo = t->State;
    if (t->DataKind == kDataTkn || t->DataKind == kDataDbf) {
      if (const TDbfHandle* h = TaskTable(*t)) r.DataName = h->Path;
    } else if (t->Complex && t->Complex->FileBlock) {
      r.DataName = BTDataFileName(t->Complex->FileBlock);
      if (!BTStatus.ok) SetDataErrorText(Cz("Nezjištěno jméno DB.") + IsamCodeMessage(BTStatus.code));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string TaskChoiceLine(const TTaskChoiceRow& row, bool current) {
  std::string line = "     " + Padded(row.Name, 8) + "  " + Padded(row.Period, 8) + "  " + Padded(row.State, 20);
  if (current) line[2] = '*';
  if (line.size() > 80) line.resize(80);
  return line;
}

uint8_t ChooseAndSwitchTask() {
  if (!CurrentTask || !(CurrentTask->Complex || CurrentTask->DataKind == kDataTkn || CurrentTask->DataKind == kDataDbf))
    InternalErrorHalt(5126);
  const std::string help = GetHelpLine().substr(0, 100);
  for (;;) {
    std::vector<TTaskChoiceRow> rows = BuildTaskChoiceRows();
    if (rows.empty()) {
      ShowErrorBox(Cz("Chyba v definici úloh. Stiskněte <Esc>"));
      return 0;
    }
    if (!DataErrorText.empty()) {
      const std::string text = DataErrorText;
      DataErrorText.clear();
      ShowErrorBox(text);
      return 0;
    }
    ui::PickRequest r;
    r.caption = Cz(" Vyberte úlohu, do které nyní chcete přejít: ");
    for (size_t i = 0; i < rows.size(); ++i) r.items.push_back(TaskChoiceLine(rows[i], int(i + 1) == CurrentTaskNo));
    r.initial = int(CurrentTaskNo) - 1;
    r.helpButton = true;
    SetHelpLine(Cz("Vybírat můžete pouze z úloh, které jsou ve stavu =PLNĚ AKTIVNÍ=."));
    const int chosen = ui::Ui().Pick(r);
    SetHelpLine(help);
    if (chosen < 0 || chosen >= int(rows.size())) return 255;
    const uint8_t state = rows[size_t(chosen)].StateNo;
    if (state != kTaskActive && state != kTaskActiveAside && state != kTaskMaximized) continue;
    const int n = chosen + 1;
    if (state == kTaskMaximized)
      SwitchToMaximizedTask(n);
    else if (state == kTaskActiveAside)
      ChangeCurrentTask(n);
    if (!DataErrorText.empty()) {
      const std::string text = DataErrorText;
      DataErrorText.clear();
      ShowErrorBox(text);
      return 0;
    }
    return uint8_t(n);
  }
}

void ResetActivationState() {
  FullRightsFlags = {};
  TaskSwitchPort() = TTaskSwitchPort();
}

}  // namespace qvo
