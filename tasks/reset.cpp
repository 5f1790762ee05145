/*
 * Moves task records through the stages around activation and keeps the process-wide task state in
 * step with them. ResetTaskForActivation gives a record its start values. ActivateLoadedTasks then
 * loads modules for the tasks that wait in the kTaskStructSsd state and leaves them put aside or
 * maximized. UninstallTasks closes the data, frees the module parts and removes the records from
 * last to first. Errors travel through the shared DataErrorText and TaskAbort, which Failed()
 * tests after each load, so a message left there by an earlier step also stops the work.
 */
#include "tasks/reset.h"

#include <algorithm>
#include <charconv>

#include "common/config.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/vectlist.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "tasks/attach.h"
#include "tasks/editordef.h"
#include "tasks/itemnames.h"
#include "tasks/langport.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/progflags.h"
#include "tasks/record.h"
#include "tasks/rights.h"

namespace qvo {

const char* const kStartStatusText = "U=  D=  O=  S=!!";

void ResetTaskForActivation(TTaskRec* task) {
  if (!task) InternalErrorHalt(5197);
  TTaskRec& t = *task;
  t.SsdStart = kNoSsdPosition;
  t.SsdEnd = kNoSsdPosition;
  t.Reserved4 = -6;
  t.IdentSeparators.fill(0);
  // The separators form a bit set with one bit per byte value: byte c / 8, bit c % 8. '(' is 40
  // and sets bit 0 of byte 5, ',' is 44 and sets bit 4 of the same byte, so byte 5 ends as 0x11.
  // The array must be zeroed first because the loop only adds bits.
  for (char c : std::string_view("(,;=")) t.IdentSeparators[uint8_t(c) / 8] |= uint8_t(1u << (uint8_t(c) % 8));
  t.StatusText = kStartStatusText;
  t.RefreshAll = 1;
  t.EditAllowed = 1;
  t.ReloadNeeded = 1;
  t.RunOptionI1 = 1;
  t.RunOptionI2 = 1;
  t.RunOptionA = t.RunOptionB = 0;
  t.RunOptionD = t.RunOptionE = 0;
  t.RunOptionF = t.RunOptionG = 0;
  t.RunOptionH = 0;
  t.RunOptionI3 = 0;
  t.Modified = 0;
  t.StatusFlag = 0;
  t.LinkOptA = t.LinkOptB = 0;
  t.RelRefreshNeeded = t.RelRefreshAll = 0;
  t.ProgramSection = 0;
  t.OptionWord = 0;
  t.ListInit = 0;
  t.LoadFlags[4] = 0;
  t.IdentFlag = 0;
  const TPlatformSettings& p = PlatformSettings;
  // The six values stand in the same order as kFlags in SetListOptions, which overwrites them by
  // index. Changing one order without the other would switch the wrong option.
  t.ListOptions = {uint8_t(p.ListEmptyRows), uint8_t(p.ListDoubleRows), uint8_t(p.ListRflds),
                   uint8_t(p.ListNflds),     uint8_t(p.ListToCheckProt), uint8_t(p.ListToProtAtEnd)};
  t.ListWidth = int16_t(p.ListFldsWidth);
  t.ListLineLen = p.ListMatxWidth;
  t.LastText.clear();
  t.SyncLetter = ' ';
  t.CaseValues.clear();
  t.CaseField.clear();
  ResetLinkMarks();
}

// A pending DataErrorText wins over the text passed in, which is then not shown. The result can be
// true even with both texts empty, when TaskAbort was already set before the call.
bool ShowPendingOrText(std::string_view text) {
  if (!DataErrorText.empty()) {
    ShowErrorBox(DataErrorText);
    TaskAbort = 1;
  } else if (!text.empty()) {
    ShowErrorBox(CutToShortString(text));
    TaskAbort = 1;
  }
  return TaskAbort != 0;
}

void FreeMktTexts(TTaskRec* task) {
  if (!task) InternalErrorHalt(5132);
  for (auto& m : task->MktTexts) m.clear();
}

void FreeVTexts(TTaskRec* task) {
  // KeyPartsIndexNo doubles as the mark that the text blocks are filled, so a second call returns
  // at once. Unlike FreeMktTexts, a null task is accepted here.
  if (!task || task->KeyPartsIndexNo == 0) return;
  task->KeyPartsIndexNo = 0;
  for (auto& b : task->VTextBlocks) b.clear();
}

// Tables and their counters are reset together, because a count that outlives its table would send
// later loops past the end. The kind decides what is spared: 6 keeps In2Mask and its flag, 8 keeps
// the base tables and the Z items, and 9, as passed by UninstallTasks, spares neither.
void FreeModuleParts(TTaskRec& task, int kind) {
  FreeSheetParts(&task, kind);
  FreeVTexts(&task);
  FreeMktTexts(&task);
  task.TextTable.clear();
  task.TextBuffer.clear();
  task.LabelTable.clear();
  task.LabelBuffer.clear();
  task.LabelMode = 0;
  task.EditorCmds.clear();
  task.EditorCmdCount = 0;
  task.EditorTexts.clear();
  task.EditorTextsSize = 0;
  FreeEditorDefinition(task);
  task.LinkTable.clear();
  task.LinkCount = 0;
  task.LinkFields.clear();
  task.LinkFieldCount = 0;
  task.LinkDeps.clear();
  task.LinkDepCount = 0;
  task.LinkedTaskTable.clear();
  task.Descr.Clear();
  task.SsdFile = nullptr;
  task.LinkOptA = task.LinkOptB = 0;
  task.LoadFlags[3] = 0;
  FreeItemNames(task);
  task.FormFieldNames.clear();
  task.FormLegends.clear();
  task.FormPlaces.clear();
  task.FormLevels.clear();
  task.FormLegendColumns.clear();
  task.FormLegendColumnCount = 0;
  task.FormPlaceCapacity = task.FormPlaceCount = 0;
  task.FormLegendCount = 0;
  task.OwnFormMap = 0;
  FreeItemMap(task);
  if (kind != 6) {
    task.In2Mask.clear();
    task.MaskFlags[0] = 0;
  }
  task.Mask2.clear();
  task.MaskFlags[1] = 0;
  task.Vectors.clear();
  task.VectorCount = 0;
  if (kind != 8) {
    task.BaseTables.clear();
    task.BaseTableCount = 0;
    SheetsOf(task).BaseTables.clear();
    task.ZItems.clear();
    task.ZCount = 0;
    task.MaskFlags[2] = 0;
  }
  task.RelBuffer.clear();
  task.LegendTable.clear();
  task.LegendCount = 0;
}

namespace {

bool Failed() { return !DataErrorText.empty() || TaskAbort; }

// ComputeTaskRights reports through ErrorText, while Failed() looks at DataErrorText and
// TaskAbort. The text is therefore moved across, except one that IsShownText recognises, and
// ErrorText is left empty for the next step.
void RightsOf(TTaskRec& task) {
  ComputeTaskRights(&task);
  if (!ErrorText.empty()) {
    if (!IsShownText(ErrorText)) SetDataErrorText(ErrorText);
    ErrorText.clear();
  }
}

// A load that fails without a message shown is a fault of ours: halt with the given code.
bool LoadOrHalt(TTaskRec& task, uint16_t no, bool primary, bool load, uint16_t haltCode) {
  if (LoadTaskModule(task, no, primary, load)) return true;
  if (Failed()) return false;
  InternalErrorHalt(haltCode);
}

// Vectors are rebuilt on the next use; the rights are worked out again for the reloaded module.
bool DropVectorsAndReadRights(TTaskRec& task) {
  task.Vectors.clear();
  task.VectorCount = 0;
  RightsOf(task);
  return !Failed();
}

// The load with primary set is made only when the task has no period of its own or shares that of
// the first active task; the second load is made in either case. State and Ready are set last, so
// a failed step returns before the task is marked as usable.
bool PutAside(TTaskRec& task, uint16_t no) {
  TTaskRec* first = ActiveTask(1);
  if (task.Period.empty() || (first && task.Period == first->Period)) {
    if (!LoadOrHalt(task, no, true, false, 5240)) return false;
  }
  if (!LoadOrHalt(task, no, false, true, 5245)) return false;
  if (!DropVectorsAndReadRights(task)) return false;
  // ComputeTaskRights has just filled ItemNames, so this release has to come after the rights are
  // worked out.
  FreeItemNames(task);
  FreeItemMap(task);
  task.Maximized = 0;
  task.State = kTaskActiveAside;
  task.Ready = 1;
  return true;
}

// Both loads run here whatever the period is, the one without primary first. As in PutAside, the
// state changes only after the loads and the rights have succeeded.
bool MaximizeForGood(TTaskRec& task, uint16_t no) {
  if (!LoadOrHalt(task, no, false, true, 5341)) return false;
  if (!LoadOrHalt(task, no, true, true, 5342)) return false;
  if (!DropVectorsAndReadRights(task)) return false;
  task.LoadFlags[1] = 1;
  task.Maximized = 1;
  task.State = kTaskMaximized;
  task.Ready = 1;
  return true;
}

}  // namespace

void ActivateLoadedTasks() {
  if (ActiveTaskCount() == 0) InternalErrorHalt(5211);
  TTaskRec* savedTask = CurrentTask;
  const std::string savedHelp = GetHelpLine();
  for (uint32_t i = 1; i <= ActiveTaskCount(); ++i) {
    TTaskRec* t = ActiveTask(i);
    if (!t) InternalErrorHalt(5212);
    SetCurrentTask(t);
    if ((t->DataKind == 1 || t->DataKind == 2) && t->State == kTaskStructSsd) {
      bool ok;
      // Only a task with MayReduce can be maximized, and only if its period is empty or equals
      // CurrentPeriod. With CurrentPeriod "05", a task of period "04" is put aside, while one of
      // "05" or with no period is maximized.
      if (t->MayReduce) {
        if (!t->Period.empty() && t->Period != CurrentPeriod)
          ok = PutAside(*t, i);
        else
          ok = MaximizeForGood(*t, i);
      } else {
        ok = PutAside(*t, i);
      }
      (void)ok;
    }
    // Failed() reads process-wide state, so it is tested after each task, also after one that
    // needed no load. A stop leaves the task just visited as CurrentTask.
    if (Failed()) return;
  }
  SetCurrentTask(savedTask);
  SetHelpLine(savedHelp);
}

namespace {

void CloseTaskData(TTaskRec& task) {
  if (task.DataKind == kDataTkn || task.DataKind == kDataDbf) {
    DetachTaskTable(task);
  } else if (task.Complex) {
    TDataComplex* c = task.Complex.get();
    // The complex leaves the list of open ones while its pointer is still valid, before the record
    // gives it up below. UninstallTasks later takes a list that is not empty as a sign that
    // something was left behind.
    OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), c), OpenComplexes.end());
    // A pending record that cannot be written must not keep the file open:
    // the user is told once, the change goes with the task, and the files
    // close.
    CloseDataComplex(c);
    if (!DataErrorText.empty()) {
      ShowErrorBox(DataErrorText);
      DataErrorText.clear();
      // The first close failed, so the state is set to drop the changes and the close is repeated.
      // A second error is shown too and then cleared, so that it does not count as a failure of
      // the next task.
      c->State = kRecDropChanges;
      CloseDataComplex(c);
    }
    if (!DataErrorText.empty()) {
      ShowErrorBox(DataErrorText);
      DataErrorText.clear();
    }
  }
  task.Complex.reset();
  task.DataKind = 0;
  task.Maximized = 0;
}

}  // namespace

void UninstallTasks(bool closeData, bool resetText) {
  // Going downwards keeps the indexes valid: removing task 3 of 3 does not move tasks 1 and 2,
  // which are still to be visited.
  for (int i = int(ActiveTaskCount()); i >= 1; --i) {
    TTaskRec* t = ActiveTask(i);
    if (!t) InternalErrorHalt(5203);
    SetCurrentTask(t);
    t->Ready = 0;
    t->State = 0;
    PortEndSubtaskProgram(t);
    // The record is freed below in every case, so its data are closed in
    // every case: nothing of a package may stay open.
    (void)closeData;
    CloseTaskData(*t);
    if (resetText) t->StatusText = kStartStatusText;
    FreeModuleParts(*t, 9);
    RemoveActiveTask(i);
  }
  if (ActiveTaskCount() == 0 && (!OpenComplexes.empty() || OpenTaskTableCount() != 0)) {
    OpenComplexes.clear();
    CloseAllTaskTables();
    ShowErrorBox(Cz("Varování : interní chyba 5202 - není fatální, ale reklamujte."));
  }
  ActiveTasks.clear();
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  SetCurrentTask(nullptr);
  // A TaskAbort left set would make Failed() true and stop the next activation at its first check.
  TaskAbort = 0;
  WalkStop = 0;
  ValidityDate.clear();
  CurrentPeriod.clear();
  ShadowRecord.clear();
  ResetLinkMarks();
  ProgramReady = true;
  StopFlag = false;
}

namespace {

// Only the first character of a value is tested, and only in capitals: "Y" and "YES" both switch
// an option on, "yes" switches it off.
bool IsYes(char c) { return c == 'A' || c == 'T' || c == 'Y'; }

}  // namespace

void SetListOptions(std::string_view text) {
  while (!text.empty() && uint8_t(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && uint8_t(text.back()) <= ' ') text.remove_suffix(1);
  if (text.empty() || !CurrentTask) return;
  static const char* const kFlags[6] = {"LISTEMPTYROWS",   "LISTDOUBLEROWS", "LISTRFLDS",
                                        "LISTNFLDS",       "LISTTOCHECKPROT", "LISTTOPROTATEND"};
  // A name must not be the tail of a longer one (LISTRFLDS in LISTNRFLDS).
  auto valueAfter = [&](std::string_view name, size_t& at) {
    std::string key = std::string(name) + "=";
    size_t p = 0;
    while ((p = text.find(key, p)) != std::string_view::npos) {
      // A match preceded by a letter is part of another word, so the search moves on one
      // character. "XLISTRFLDS=A" is passed over, while a blank or a digit before the name is
      // accepted.
      if (p == 0 || !std::isalpha(uint8_t(text[p - 1]))) {
        at = p + key.size();
        return true;
      }
      ++p;
    }
    return false;
  };
  for (int i = 0; i < 6; ++i) {
    size_t at = 0;
    // An option that is not named keeps its value; one named with nothing after the "=" becomes 0.
    // "LISTRFLDS=A LISTNFLDS=N" sets index 2 to 1 and index 3 to 0.
    if (valueAfter(kFlags[i], at)) CurrentTask->ListOptions[i] = at < text.size() && IsYes(text[at]) ? 1 : 0;
  }
  auto number = [&](std::string_view name, auto& out) {
    size_t at = 0;
    if (!valueAfter(name, at)) return;
    size_t end = text.find(' ', at);
    std::string_view digits = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The whole value up to the next blank must be a number. Otherwise v gets a constant whose low
    // 16 bits are 1, so "80x" or an empty value stores 1.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) v = int32_t(0x80000001u);
    // Only the low 16 bits are kept: 80 stays 80, and 70000 becomes 4464.
    out = static_cast<std::remove_reference_t<decltype(out)>>(v & 0xFFFF);
  };
  number("LISTFLDSWIDTH", CurrentTask->ListWidth);
  number("LISTMATXWIDTH", CurrentTask->ListLineLen);
}

}  // namespace qvo
