/*
 * Fills the callback slots of three ports and a few hooks, so that the record layer, the opening
 * of complexes and restructuring can reach the task layer. Installing only stores the callbacks.
 * Those that need a task look up CurrentTask at the time of the call, so a change of the current
 * task needs no new installation.
 */
#include "tasks/record_port.h"

#include <algorithm>

#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "tasks/fieldaccess.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"
#include "tasks/module.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "tasks/taskrec.h"

namespace qvo {

void InstallRecordTaskPort() {
  TRecordTaskPort& p = RecordTaskPort();
  p.CurrentComplex = [] { return CurrentTask ? CurrentTask->Complex.get() : nullptr; };
  p.CurrentTaskName = [] { return CurrentTask ? CurrentTask->Name : std::string(); };
  p.AfterRead = [] { SelectVlozkaFromRecord(CurrentTask); };
  p.BlankTaskPart = [] { PrepareBlankTaskRecord(CurrentTask); };
  p.ApplyDefaults = [] { ApplyNewRecordDefaults(CurrentTask); };
  p.ReloadNeeded = [] { return CurrentTask && CurrentTask->ReloadNeeded != 0; };
  p.MarkTaskModified = [] {
    if (CurrentTask) CurrentTask->Modified = 1;
  };
  p.AdjustImportCount = [](int k) {
    if (CurrentTask) CurrentTask->ImportCount += k;
  };

  TOpenComplexPort& o = OpenComplexPort();
  o.HasCurrentTask = [] { return CurrentTask != nullptr; };
  o.CurrentTaskDataKind = [] { return CurrentTask ? int(CurrentTask->DataKind) : 0; };
  o.CurrentTaskRecordBuffer = [](uint8_t*& data, int32_t& length) {
    if (!CurrentTask || CurrentTask->RecordBuffer.empty()) return false;
    data = CurrentTask->RecordBuffer.data();
    // The smaller of the declared length and the real buffer size is reported: a record length of
    // 200 over a buffer of 150 bytes gives 150.
    length = int32_t(std::min<size_t>(size_t(CurrentTask->RecordLength), CurrentTask->RecordBuffer.size()));
    return true;
  };
  o.ShareTaskTables = [](TDataComplex* c) {
    // Both tables must exist, or nothing is shared. The complex gets plain pointers, and the task
    // stays the owner.
    if (!CurrentTask || !CurrentTask->FieldTable || !CurrentTask->KeyTable) return false;
    c->Fields = CurrentTask->FieldTable.get();
    c->Keys = CurrentTask->KeyTable.get();
    return true;
  };
  o.FreeTaskTables = [](TDataComplex* c) {
    // The tables are destroyed only when the complex belongs to the current task. The complex's
    // pointers are cleared in either case, so that none is left to a freed table.
    if (CurrentTask && CurrentTask->Complex.get() == c) {
      CurrentTask->FieldTable.reset();
      CurrentTask->KeyTable.reset();
    }
    c->Fields = nullptr;
    c->Keys = nullptr;
  };

  o.UninstallTasks = [] { UninstallTasks(true, true); };
  // The stored structure against the task's, and what follows from a
  // difference.
  o.CheckAgainstDescription = CheckComplexAgainstDescription;
  o.ReplaceBadLengthComplex = ReplaceBadLengthComplex;
  o.ModuleHasSsd = [](const std::string& library, const std::string& module) {
    return FileHasTaggedName(library, module, '*');
  };
  RestructPort().TaskHasCase = [] { return CurrentTask && CurrentTask->HasCase; };
  // The new record is the task's record while its CASE value is checked,
  // and takes back what the sheet's choice did to it.
  RestructPort().CaseCheck = [](uint8_t* record, int32_t length, int field, int32_t offset, char type, int len) {
    if (!CurrentTask || length <= 0 || CurrentTask->RecordBuffer.size() < size_t(length)) return;
    // SelectVlozkaAtOffset reads and changes the task's own buffer, hence the copy in and the copy
    // back. The buffer keeps the new record's bytes afterwards.
    std::copy_n(record, size_t(length), CurrentTask->RecordBuffer.begin());
    SelectVlozkaAtOffset(CurrentTask, field, offset, type, len);
    std::copy_n(CurrentTask->RecordBuffer.begin(), size_t(length), record);
  };

  // What waited for the module loader.
  TaskTextItemHook = TaskTextItem;
  TaskFieldTextHook = TaskFieldText;
  FindRecordDescriptionHook = FindRecordDescription;

  AfterFieldInputHook = [](TTaskRec* task, int n, const uint8_t* value, int32_t m, std::string_view text,
                           int kind) {
    // AfterFieldInput writes the field number it resolved through a reference, so it gets a local
    // copy and the hook's caller does not see the change.
    int field = m;
    int length = 0;
    if (task && task->FieldTable && m >= 1 && m <= task->FieldTable->Count())
      length = task->FieldTable->Fields[m - 1].Length;
    AfterFieldInput(task, uint16_t(n), value, field, text, kind, length);
  };
}

}  // namespace qvo
