#include "shell/taskwiring.h"

#include "common/failure.h"
#include "lang/checkrun.h"
#include "lang/taskdef_reader.h"
#include "db/recordlayer.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/activate.h"
#include "tasks/attach.h"
#include "tasks/progflags.h"
#include "tasks/reset.h"
#include "tasks/statline.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"
#include "tasks/taskreg.h"

namespace qvo {

namespace {

// The byte of rights as a set of values 0..7.
bool HasValue(uint8_t byte, int value) { return (byte >> value) & 1; }

}  // namespace

bool LookUpRespondent(std::string_view ico, std::string& code4, std::string& codeText) {
  code4.clear();
  codeText.clear();
  if (!QvoParam) return false;
  const std::string_view key = ico.substr(0, 8);
  for (const auto& r : QvoParam->Respondents)
    if (r.Ico == key) return true;  // its code and code text are kept empty in this system
  return false;
}

void ConnectTaskLayer() {
  RespondentLookup = LookUpRespondent;
  // Task definitions are read with comments and %1..%9 like every definition text.
  InstallDefinitionReader();
  auto& t = TaskServices();
  t.RegisterEntries = [] {
    std::vector<TRegisterEntry> out;
    // A task with a version item is a primary task.
    for (const auto& e : TaskRegister) out.push_back({e.Name, e.Caption, e.HasVersion != 0});
    return out;
  };
  t.CurrentTask = [] {
    TCurrentTaskInfo info;
    if (!CurrentTask) return info;
    info.exists = true;
    info.ready = CurrentTask->Ready != 0;
    info.name = CurrentTask->Name;
    info.presetRight1 = HasValue(CurrentTask->GroupRights, 1);
    for (uint16_t i = 0; i < CurrentTask->ItemCount && i < CurrentTask->ItemRights.size(); ++i)
      if (HasValue(CurrentTask->ItemRights[i], 2)) info.anyFieldRight2 = true;
    return info;
  };
  t.ShowTaskStatus = [] {
    if (CurrentTask) ShowTaskStatus(CurrentTask);
  };
  t.CheckProgramName = [] { return CurrentTask ? CurrentTask->CheckProgram : std::string(); };
  t.TaskLibraryPath = [] {
    if (!CurrentTask) return std::string();
    std::string name = CurrentTask->Name;
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    return CurrentTask->TaskDir + name + ".tlb";
  };
  // The protocol-output choice is offered (count 0); the whole batch is checked.
  t.RunCheckProgram = [](const std::string& title, const std::string& library, int memberType,
                         const std::string& programName) {
    int32_t count = 0;
    RunCheckProgram(title, library, uint8_t(memberType), count, false, programName);
  };
  t.PrimaryComplexReadOnly = [] { return CurrentTask && CurrentTask->Complex && CurrentTask->Complex->ReadOnlyFile; };
  t.LiveRecordCount = []() -> long {
    if (!CurrentTask || !CurrentTask->Complex) return -1;
    return LiveRecCount(CurrentTask->Complex.get());
  };
  t.SetProductFields = [](const std::string& ext, bool sep, bool respondents, bool statementCleared) {
    if (!CurrentTask) return;
    CurrentTask->ExportExt = ext;
    CurrentTask->SepFlag = sep ? 1 : 0;
    CurrentTask->HasRespondents = respondents ? 1 : 0;
    // With respondents no task counts as a statement set.
    if (statementCleared)
      for (int i = 1; i <= ActiveTaskCount(); ++i)
        if (TTaskRec* t = ActiveTask(i)) t->InTaskSet = 0;
  };
  t.ActivatePrimaryTask = [](int registerIndex) {
    // A step that stopped after showing its reason (data that cannot be
    // opened) leaves only the task layer's abort: the steps after it would
    // find no task to work on.
    auto pending = [] { return !ErrorText.empty() || !DataErrorText.empty() || StopFlag || TaskAbort; };
    uint8_t failed = 0;
    ActivatePrimaryTask(registerIndex + 1, "", failed, 1, ' ', 0);
    if (failed || pending()) return false;
    for (auto step : {&ComputeValidityDate, &ActivateLoadedTasks, &AttachTaskDatabases}) {
      step();
      if (pending()) return false;
    }
    MakeTaskCurrent(1);
    if (pending()) return false;
    // A task chosen alone is a statement set of its own.
    if (CurrentTask) CurrentTask->InTaskSet = 1;
    return true;
  };
  t.InstallTaskList = [](const std::vector<std::string>& list) { return InstallTaskList(&list) == 1; };
  t.UninstallAllTasks = [] { UninstallAllTasks(); };
  TaskSwitchPort().CloseEditor = [] {
    if (EditorPort().CloseDataEditor) EditorPort().CloseDataEditor();
  };
  TaskSwitchPort().ReopenEditor = [] {
    if (EditorPort().OpenDataEditor) EditorPort().OpenDataEditor(false, true);
  };
  t.SwitchTaskForEditor = [](int taskNo, bool) { HandleTaskSwitchMessage(taskNo); };
  t.ResetTaskLayer = [] { UninstallTasks(true, true); };
  // Tasks live in folders below the user folder.
  t.BuildTaskRegister = [] {
    TaskBaseDir = UserFolder;
    BuildTaskRegister();
  };
  t.ShutdownTaskLayer = [] {
    UninstallTasks(true, true);
    ActiveTasks.clear();
    ResetTaskRegister();
  };
}

}  // namespace qvo
