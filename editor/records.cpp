// Preparing task entries, leaving fields, moving among statements,
// creating, deleting and saving them, and leaving the editor, with the lock
// conflicts and errors of the record layer reported as they happen.
#include <algorithm>
#include <cstring>

#include "common/ask.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/minibrowser.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "editor/codelist.h"
#include "editor/dataeditor.h"
#include "exchange/identindex.h"
#include "exchange/newstatements.h"
#include "editor/keytexts.h"
#include "editor/recordsteps.h"
#include "db/engine_files.h"
#include "lang/programs.h"
#include "platform/cp1250.h"
#include "tasks/activate.h"
#include "tasks/batchmode.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/itemnames.h"
#include "tasks/links.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/rights.h"
#include "tasks/statline.h"
#include "tasks/statrecords.h"

namespace qvo {

namespace {

TDataComplex* Complex() { return CurrentComplex(); }

// The editor move code a field was left with, for the task program.
int MoveCodeOf(int command) {
  switch (command) {
    case 266: case 284: return 2;
    case 267: case 275: return 8;
    case 268: case 276: return 9;
    case 272: return 3;
    case 274: return 7;
    case 285: return 5;
    case 287: return 4;
    case 299: return 1;
    default: return 6;
  }
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The five fields a respondent's statements share.
bool IsRespondentField(const std::string& name) {
  static const char* names[] = {"NAZEVS", "JMENO", "TELEFON", "FAX", "EMAIL"};
  const std::string u = Upper(name);
  for (const char* n : names)
    if (u == n) return true;
  return false;
}

}  // namespace

TDataComplex* CurrentComplex() { return CurrentTask && CurrentTask->Complex ? CurrentTask->Complex.get() : nullptr; }

bool HasLiveRecords(TDataComplex* c) { return c && c->FileBlock && BTLiveRecCount(c->FileBlock) > 0; }

bool IsNewRecord(const TDataComplex* c) { return c->State == kRecBlankNew || c->State == kRecNewModified; }

bool ReportLockConflict() {
  if (LastIsamErrorClass != 2 && BTErrorClass() != 2) return false;
  ShowErrorBox(DataErrorText);
  DataErrorText.clear();
  LastIsamErrorClass = 0;
  BTResetStatus();
  return true;
}

void UndoSuccessfulCheck(TDataComplex* c, bool checkFieldItself) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  uint8_t* ok = c ? FieldInfoByName(c, "KONTROLYOK", type, number, decimals, length) : nullptr;
  if (!ok || type != 'C' || length < 1 || ok[0] == ' ' || ok[0] == 0) return;
  const char v = char(ok[0]);
  if (v != 'N' && v != 'n' && v != 'P' && v != 'p') ok[0] = 'N';
  else if ((v == 'P' || v == 'p') && !checkFieldItself) ok[0] = 'N';
}

bool DeleteAllowed(const TTaskRec& task) { return (task.GroupRights & kTaskMayDelete) != 0; }

void TDataEditor::PrepareEntry(bool& failed, bool& noRecord) {
  failed = noRecord = false;
  TTaskRec* task = CurrentTask;
  TDataComplex* c = Complex();
  if (!task || !c) {
    failed = true;
    return;
  }
  TFormTaskEntry& e = Entry(CurrentEntry);
  TEntryState& st = State(CurrentEntry);
  EditorActive = true;
  BuildItemMap(*task);
  if (TaskAbort || !DataErrorText.empty()) {
    failed = true;
    return;
  }
  task->ItemMapValid = 0;
  ShowEditorModeStatus(task);
  st.Prepared = true;
  MakeTempFileName(e.CheckReport);
  if (!task->CheckProgram.empty()) {
    std::string lib = task->Name, module = task->CheckProgram;
    if (!lib.empty() && lib[0] == '_') lib.erase(0, 1);
    if (!module.empty() && module[0] == '_') module.erase(0, 1);
    const int32_t before = RecCount(c);
    int16_t result = 0;
    InstallOnlineProgram(task->TaskDir + lib + ".tlb", 2, module.substr(0, 8), result, e.CheckReport, nullptr);
    if (!ErrorText.empty()) {
      FreeOnlineProgram();
      ShowErrorBox(ErrorText);
    }
    bool shown = false;
    if (FileExistsStr(e.CheckReport))
      ShowMiniBrowser(Cz("Hlášení z programu kontrol :"), e.CheckReport, shown);
    if (RecCount(c) != before && Navigator) Navigator->BuildIdentIndex();
  }
  if (!ErrorText.empty()) {
    DataErrorText = ErrorText;
    ErrorText.clear();
    failed = true;
    return;
  }
  if (!DataErrorText.empty()) {
    if (DataErrorText.rfind("9C", 0) != 0) {
      failed = true;
      return;
    }
    DataErrorText.clear();
    CreateDirStr(UserFolder);
  }
  std::array<std::string, 8> keys;
  if (!ReadKeyTextFile(UserFolder + LowerKeyFileName(task->Name), keys)) {
    failed = true;
    return;
  }
  for (size_t i = 0; i < keys.size(); ++i) task->MktTexts[i].assign(keys[i].begin(), keys[i].end());
  if (TaskAbort || !DataErrorText.empty()) {
    failed = true;
    return;
  }
  EndBatch(c, 0, 0);
  st.SavedRecNo = -1;
  ShowEditorModeStatus(task);
  const int32_t remembered = c->RecNo;
  const bool keep = KeepPositionOnKeyChange;
  KeepPositionOnKeyChange = true;
  SelectKeyAfterWrite(c, c->KeyNo);
  KeepPositionOnKeyChange = keep;
  if (KeepPosition && c->RecNo != remembered && remembered > 0) GotoRec(c, remembered);
  auto noSelection = [&] {
    if (!MoveFailed) return false;
    SetDataErrorTextCz("Selekčním kritériem nebyla vybrána žádná věta.");
    noRecord = true;
    return true;
  };
  if (noSelection()) return;
  if (!KeepPosition) {
    GoTop(c);
    if (noSelection()) return;
  }
  if (c->AtEnd) {
    // Nothing stored to show, and data that may only be read would refuse a
    // blank statement only at its save, after the user typed all of it.
    if (RefusedNewStatementsOverReadOnlyData(task)) {
      noRecord = true;
      return;
    }
    // Clean first, so that the move to the new statement posts nothing of
    // the buffer it leaves; the statement itself stays new (4, then 3 once
    // typed into) and its save adds it instead of writing over record 0 or
    // a stored record.
    c->State = kRecClean;
    if (!NewRecord(c) && DataErrorText.empty()) DataErrorText = kShownText;
    RefreshLinkedData(true);
    NewRecordMode = true;
    RememberNewStatement(c);
  } else {
    c->SavedCopy.assign(c->Buffer, c->Buffer + c->BufferLength);
    RefreshLinkedData(true);
    SyncOpenTasks(task);
  }
  ShowPendingDataError();
  if (TaskAbort) {
    noRecord = true;
    return;
  }
  ShowRecordPosition(task);
  st.MayLeave = false;
  c->EditMark = 0;
}

namespace {

// The bytes of a record: its fields and the IN flags that follow them (a
// value typed that equals the blank one still marks its field answered).
size_t RecordBytes(const TDataComplex* c) {
  return size_t(std::clamp<int64_t>(c->RecordLength(), 0, std::max(c->BufferLength, 0)));
}

// Whether no component of the statement's identifier holds anything.
bool IdentLeftEmpty(const TDataINavigSupp& navigator) {
  for (int i = 1; i <= navigator.Count; ++i)
    if (navigator.CurrentValue(i).find_first_not_of(' ') != std::string::npos) return false;
  return true;
}

}  // namespace

void TDataEditor::RememberNewStatement(const TDataComplex* c) {
  NewStatementImage.assign(c->Buffer, c->Buffer + RecordBytes(c));
  NewStatementBegun = true;
}

bool TDataEditor::NewStatementUntouched(const TDataComplex* c) const {
  const size_t n = RecordBytes(c);
  return n > 0 && NewStatementImage.size() == n && std::memcmp(NewStatementImage.data(), c->Buffer, n) == 0;
}

bool TDataEditor::SaveAllEntries(bool modified, int* refused) {
  if (modified && Complex()) Complex()->EditMark = 1;
  bool saved = true;
  for (int i = 1; i <= EntryCount(); ++i) {
    if (!SelectEditorTask(i)) break;
    TDataComplex* c = Complex();
    // A new statement nothing was typed into is not written: it stays new
    // and out of the identifier index.
    const bool written = c && c->EditMark;
    // A new statement is written only with its whole identifier, as a move
    // off it asks: stored, its IČO takes no typing and every move off it is
    // refused, so it could not be put right. An identifier left wholly
    // empty is the record layer's to refuse.
    if (i == 1 && written && NewRecordMode && Navigator && IsNewRecord(c) && !IdentLeftEmpty(*Navigator)) {
      std::string pending;
      pending.swap(ErrorText);
      const bool filled = Navigator->CheckIdentFilled();
      if (!filled) {
        ShowErrorBox(ErrorText);
        c->EditMark = 1;
        if (refused) *refused = i;
        saved = false;
      }
      ErrorText.swap(pending);
      if (!filled) break;
    }
    if (c && c->EditMark) {
      MarkRecordModified(c);
      const bool posted = PostRecord(c).Written();
      // A refused write (an empty or duplicate identifier, already told to
      // the user) leaves the record pending: the statement stays what it
      // is, a new one stays new, and the change is written by a later save.
      if (DataErrorText.empty() && (!posted || c->State != kRecClean)) {
        c->EditMark = 1;
        if (refused) *refused = i;
        saved = false;
        break;
      }
      if (DataErrorText.empty() && !CommitComplex(c) && DataErrorText.empty()) DataErrorText = kShownText;
      if (!DataErrorText.empty()) {
        saved = false;
        break;
      }
      c->EditMark = 0;
    }
    if (i == 1 && Navigator && (written || !NewRecordMode)) {
      Navigator->UpdateIdentIndex(!NewRecordMode);
      NewRecordMode = false;
    }
  }
  if (CurrentEntry >= 1 && CurrentEntry <= EntryCount()) SelectEditorTask(CurrentEntry);
  return saved;
}

void TDataEditor::CopyRespondentField(int32_t d) {
  TDataComplex* c = Complex();
  if (!c || !Navigator) return;
  const TFieldDescr& fd = CurrentTask->FieldTable->Fields[size_t(d - 1)];
  TRecordBuffer rb = TRecordBuffer::Of(*CurrentTask);
  if (!rb.ValueInside(d)) return;
  std::string value(reinterpret_cast<const char*>(rb.Data() + fd.Offset), fd.Length);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  value.resize(fd.Length, ' ');
  // The statements of the respondent: every identifier value but the period,
  // read from the task's own record (the navigator shows the first entry's,
  // not those of a further task of the set that is walked here).
  struct TSameField {
    const uint8_t* data;
    std::string value;
  };
  std::vector<TSameField> same;
  for (int i = 1; i <= 100; ++i) {
    std::string name;
    int32_t offset = 0, index = 0, number = 0;
    uint8_t decimals = 0, length = 0;
    char type = 0;
    if (!GetIdentPart(CurrentTask, i, name, offset, decimals, length, type, index)) break;
    if (Upper(name) == "OBDOBI") continue;
    const uint8_t* v = FieldInfoByName(c, name, type, number, decimals, length);
    if (v) same.push_back({v, std::string(reinterpret_cast<const char*>(v), length)});
  }
  // The statement on screen is written here only when it is a stored one
  // with its whole identifier; a new statement, or one whose identifier is
  // being changed to an incomplete one, is set aside (it holds the value
  // already) and is left to the save.
  std::string pending;
  pending.swap(ErrorText);
  const bool isNew = IsNewRecord(c);
  const bool writeShown = !isNew && Navigator->CheckIdentFilled();
  ErrorText.swap(pending);
  struct {
    std::vector<uint8_t> buffer, savedCopy;
    uint8_t state = 0, editMark = 0;
    int32_t recNo = 0;
    bool atEnd = false;
  } aside;
  int32_t back = 0;
  if (writeShown) {
    if (!PostRecord(c) && DataErrorText.empty()) return;
    // A refused write (an identifier another statement has, told to the
    // user) moves nowhere: the walk is not started, and the statement keeps
    // what was typed, to be put right or written by a later save.
    if (!DataErrorText.empty() || HasPendingChange(c)) return;
    back = c->RecNo;
  } else {
    aside.buffer.assign(c->Buffer, c->Buffer + c->BufferLength);
    aside.savedCopy = c->SavedCopy;
    aside.state = c->State;
    aside.editMark = c->EditMark;
    aside.recNo = c->RecNo;
    aside.atEnd = c->AtEnd;
    back = isNew ? 0 : c->RecNo;
    // Nothing is posted by the walk's first move.
    c->State = kRecClean;
  }
  // The respondent's statements outside a key range (Alt+G) take the value too.
  const TKeyRangeLifted wholeFile(c);
  // The records are found first and rewritten by number afterwards: the
  // current order's key may hold this field, and each write would move its
  // record past others of the respondent that a walk still has to meet.
  std::vector<int32_t> targets;
  GoTop(c);
  while (DataErrorText.empty() && !c->AtEnd && c->RecNo != 0) {
    bool match = c->RecNo != back || writeShown;
    for (const TSameField& f : same)
      match = match && std::memcmp(f.data, f.value.data(), f.value.size()) == 0;
    if (match && std::string(reinterpret_cast<const char*>(c->Buffer + fd.Offset), fd.Length) != value)
      targets.push_back(c->RecNo);
    GoNext(c);
  }
  for (const int32_t rec : targets) {
    if (!DataErrorText.empty()) break;
    GotoRec(c, rec);
    if (!DataErrorText.empty() || c->RecNo != rec || c->AtEnd) break;
    std::copy(value.begin(), value.end(), c->Buffer + fd.Offset);
    MarkRecordModified(c);
    // A refused write (told on the way) gives the copy there up and ends
    // the rewriting.
    if (!PostRecord(c)) {
      if (DataErrorText.empty() && HasPendingChange(c)) c->State = kRecDropChanges;
      break;
    }
  }
  // A refusal told on the way leaves its record pending for the user.
  if (PostRecord(c) && DataErrorText.empty() && !CommitComplex(c) && DataErrorText.empty())
    DataErrorText = kShownText;
  if (back > 0) GotoRec(c, back);
  if (!writeShown) {
    std::copy(aside.buffer.begin(), aside.buffer.end(), c->Buffer);
    c->SavedCopy = aside.savedCopy;
    c->State = aside.state;
    c->EditMark = aside.editMark;
    if (isNew) {
      c->RecNo = aside.recNo;
      c->AtEnd = aside.atEnd;
      RefreshKeyValues(c);
    }
  }
}

void TDataEditor::FieldExit(TFieldExit& e) {
  e.TargetField = e.Page = e.GroupRow = 0;
  e.Refresh = false;
  if (e.FieldId >= 10000) return;
  TTaskRec* task = CurrentTask;
  TDataComplex* c = Complex();
  if (!task || !c) return;
  const int32_t d = PlaceAt(task, e.Field).DbField;
  if (!task->FieldTable || d < 1 || d > task->FieldTable->Count()) RaiseInternalError(8756);
  const TFieldDescr& fd = task->FieldTable->Fields[size_t(d - 1)];
  // A CASE value that chooses no sheet is told and not kept: a record
  // written with it could not be placed on a sheet by any later read.
  bool refused = false;
  if (e.Changed) {
    MarkRecordModified(c);
    c->EditMark = 1;
    if (task->HasCase) {
      refused = !SelectVlozkaByField(task, d, &fd);
      if (refused) RestoreCaseValue(task);
      ShowPendingDataError();
    }
  }
  if (e.Changed && !refused) {
    UndoSuccessfulCheck(c, Upper(fd.Name) == "KONTROLYOK");
    if (fd.Flags & 3) {
      RefreshLinkedDataAfterEdit(true, uint16_t(e.Field), 2);
      ShowPendingDataError();
      e.Refresh = true;
    }
    if (fd.Type == 'C' && IsRespondentField(fd.Name)) CopyRespondentField(d);
  }
  if (State(CurrentEntry).Prepared) {
    if (EditorProgramPort().SetMoveCode) EditorProgramPort().SetMoveCode(MoveCodeOf(e.Command));
    RestoreCodeListOrder();
    std::string message;
    bool ran = false;
    TTaskItemNo target;
    TRecordBuffer rb = TRecordBuffer::Of(*task);
    uint8_t* value = rb.ValueInside(d) ? rb.Data() + fd.Offset : nullptr;
    // The checks are kept by task item, the place names a DB field.
    const TTaskItemNo item = DbFieldToTaskItem(task, TDbFieldNo(uint16_t(d)));
    const bool passed = RunFieldChecks(value, uint16_t(FieldSizeByTypeChecked(fd.Type, fd.Length)),
                                       int8_t(fd.Decimals), message, ran, target, e.Command == kCmdEnterField,
                                       uint8_t(CurrentTaskNo), item);
    if (!message.empty()) ShowErrorBox(message);
    if (!passed) e.Refresh = true;
    bool shown = false;
    const std::string& report = Entry(CurrentEntry).CheckReport;
    if (!report.empty() && FileExistsStr(report)) {
      ShowMiniBrowser(Cz("Chyby při kontrole :"), report, shown);
      DeleteFileStr(report);
    }
    int32_t targetField = 0;
    if (shown || !message.empty() || refused)
      targetField = d;
    else if (target.value != 0)
      targetField = TaskItemToDbField(task, target).value;
    if (targetField > 0) {
      const int32_t n = GetFieldPlaceCount(task);
      for (int32_t k = 1; k <= n; ++k) {
        if (PlaceAt(task, k).DbField != targetField) continue;
        e.TargetField = k;
        e.Page = PageOfPlace(k);
        const auto [g, row] = FindFieldGroup(k);
        if (g != 0) {
          const TEditorPage& pg = Page(e.Page);
          if (pg.GroupCount == 0) RaiseInternalError(8755);
          Group(g).ShownRow = row;
          e.GroupRow = (g << 16) | (row & 0xFFFF);
        }
        break;
      }
    }
  }
  UpdatePageFieldTexts(CurrentPage);
  e.Refresh = true;
}

namespace {

// A link refresh stops on an abort once it has shown why (a linked table
// that cannot be read) and marked the values it could not read. The stop
// belongs to the move: the statement reached stays in the editor, and the
// text already shown is not shown again.
void EndLinkAbort() {
  if (!TaskAbort) return;
  TaskAbort = 0;
  DataErrorText.clear();
}

// A further task's record of the statement, sought in the identifier's
// order over the whole file: the order and key range chosen on that task's
// page would find another statement's record, or none, and both stay as
// chosen. -1 when the task holds none.
int32_t SetStatementRecord(TTaskRec* t, const std::vector<std::string>& parts) {
  TDataComplex* c = t->Complex.get();
  const uint8_t order = c->KeyNo;
  if (order != 1) SelectKeyAfterWrite(c, 1);
  int32_t rec = DataErrorText.empty() ? FindListedStatementRecord(t, parts) : -1;
  if (rec > 0 && !IdentMatchesRecord(t, parts)) rec = -1;
  if (order != c->KeyNo && DataErrorText.empty()) SelectKeyAfterWrite(c, order);
  return rec;
}

}  // namespace

void TDataEditor::KeepSetInStep() {
  if (EntryCount() < 2) return;
  const int shown = CurrentEntry;
  if (!SelectEditorTask(1)) return;
  TDataComplex* first = Complex();
  const bool blank = !first || first->AtEnd || IsNewRecord(first);
  const std::vector<std::string> parts = CurrentStatementParts(CurrentTask);
  for (int i = 2; i <= EntryCount(); ++i) {
    if (!SelectEditorTask(i)) continue;
    TDataComplex* c = Complex();
    if (!c) continue;
    // Already on the statement's record (followed there by the same move a
    // step before): nothing to seek or read again.
    if (!blank && !c->AtEnd && !IsNewRecord(c) && IdentMatchesRecord(CurrentTask, parts)) continue;
    const int32_t rec = blank ? -1 : SetStatementRecord(CurrentTask, parts);
    // A search the data refused (told) leaves no statement to tell apart
    // from one the task lacks: nothing blank is begun in its place.
    if (!DataErrorText.empty()) {
      ShowPendingDataError();
      continue;
    }
    if (rec > 0) {
      if (c->RecNo != rec || c->AtEnd || IsNewRecord(c)) {
        c->State = kRecClean;
        GotoRec(c, rec);
      }
      c->SavedCopy.assign(c->Buffer, c->Buffer + c->BufferLength);
    } else if (!IsNewRecord(c) || !PutStatementIdent(CurrentTask, parts)) {
      // The task has no record of the statement yet: a blank one of its
      // identifier, written only once something is typed into it.
      c->State = kRecClean;
      if (NewRecord(c) && DataErrorText.empty()) PutStatementIdent(CurrentTask, parts);
    }
    ShowPendingDataError();
    RefreshLinkedData(true);
    EndLinkAbort();
    ShowPendingDataError();
    c->EditMark = 0;
  }
  SelectEditorTask(shown);
}

bool FinishMove() {
  RefreshLinkedData(true);
  if (ReportLockConflict()) return true;
  EndLinkAbort();
  ShowPendingDataError();
  SyncOpenTasks(CurrentTask);
  if (TDataEditor* ed = DataEditor()) ed->KeepSetInStep();
  ShowRecordPosition(CurrentTask);
  if (TDataComplex* c = Complex()) c->EditMark = 0;
  return false;
}

void TDataEditor::AfterMove() {
  if (ReportLockConflict()) return;
  EndLinkAbort();
  ShowPendingDataError();
  FinishMove();
}

void TDataEditor::RecordMove(int action) {
  TDataComplex* c = Complex();
  if (!c) return;
  if (c->EditMark) MarkRecordModified(c);
  TEntryState& st = State(CurrentEntry);
  st.SavedRecNo = c->RecNo;
  auto back = [&] {
    ShowPendingDataError();
    if (st.SavedRecNo > 0) GotoRec(c, st.SavedRecNo);
  };
  switch (action) {
    case 1:
      if (!HasLiveRecords(c)) return;
      GoTop(c);
      if (MoveFailed) back();
      break;
    case 3:
      if (!c->AtEnd) GoNext(c);
      if (c->AtEnd || MoveFailed) back();
      break;
    case 2:
      if (!HasLiveRecords(c)) return;
      if (!IsNewRecord(c)) {
        GoPrev(c);
        if (c->AtEnd || MoveFailed) back();
        c->AtEnd = false;
      } else {
        if (!c->EditMark) c->State = kRecClean;
        GoBottom(c);
        if (!MoveFailed) RefreshLinkedData(true);
      }
      break;
    case 4: {
      const bool fromNew = IsNewRecord(c);
      GoBottom(c);
      if (MoveFailed) back();
      else if (fromNew) RefreshLinkedData(true);
      break;
    }
    default: return;
  }
  AfterMove();
}

bool TDataEditor::NavigateRecord(int action, int entry) {
  (void)entry;
  TDataComplex* c = Complex();
  if (!c || !Navigator) return false;
  // A new statement stands after the last stored one: nothing follows it,
  // and the index's last position is no place to go on from.
  if (action == 3 && IsNewRecord(c)) return true;
  if (action >= 1 && action <= 4) {
    const bool fromNew = IsNewRecord(c);
    const uint8_t newState = c->State;
    RecordMove(action);
    // A move from a new statement that found none (a key range holding no
    // statement) leaves the new statement as it was: the record number the
    // complex still holds is another statement's, and a save would write
    // over it.
    if (fromNew && c->AtEnd && !MoveFailed && DataErrorText.empty()) {
      c->State = newState;
      return true;
    }
    Navigator->TakeRecordIdent();
    action = 5;
  } else if (action == 9) {
    Navigator->TakeRecordIdent();
    action = 5;
  }
  int32_t recNo = c->RecNo;
  Navigator->NavigCommand(int8_t(action), recNo);
  if (action == 7 || (action == 0 && (recNo == 0 || IsNewRecord(c)))) {
    c->State = kRecClean;
    if (!NewRecord(c) && DataErrorText.empty()) DataErrorText = kShownText;
    if (!DataErrorText.empty()) {
      ShowPendingDataError();
      return true;
    }
    Navigator->ClearSelection();
    NewRecordMode = true;
    RememberNewStatement(c);
    Navigator->RememberIdent();
    return true;
  }
  if (recNo > 0) {
    if (recNo != c->RecNo) GotoRec(c, recNo);
    ShowPendingDataError();
    NewRecordMode = false;
    c->State = kRecClean;
    Navigator->RememberIdent();
  }
  return true;
}

// The changes still waiting in the statement's records are written before
// anything is deleted, as the delete's own moves would write them. A write
// refused there (an identifier another statement has, told to the user)
// refuses the whole delete: the moves around the deleted record would stop
// on it, and a delete carried on after that reports itself cancelled while
// the record goes all the same.
bool TDataEditor::WriteChangesBeforeDelete() {
  bool written = true;
  for (int i = 1; i <= EntryCount() && written; ++i) {
    if (!SelectEditorTask(i)) continue;
    TDataComplex* c = Complex();
    if (!c || IsNewRecord(c)) continue;
    if (c->EditMark) MarkRecordModified(c);
    if (!HasPendingChange(c)) continue;
    const bool posted = PostRecord(c).Written();
    if (ReportLockConflict()) {
      written = false;
      continue;
    }
    written = posted && DataErrorText.empty() && c->State == kRecClean;
    ShowPendingDataError();
    if (written) c->EditMark = 0;
  }
  SelectEditorTask(CurrentEntry);
  return written;
}

bool TDataEditor::DeleteInAllEntries() {
  bool deleted = true;
  for (int i = 1; i <= EntryCount() && deleted; ++i) {
    if (!SelectEditorTask(i)) continue;
    TDataComplex* c = Complex();
    if (!c) continue;
    if (c->EditMark) MarkRecordModified(c);
    if (IsNewRecord(c)) {
      BlankRecordIfRequested(c);
    } else {
      std::string message;
      bool allowed = true;
      // The report file is also the protocol's file again afterwards, so that
      // the next reports of the program reach the user.
      const std::string& report = Entry(i).CheckReport;
      if (OnlineProgramOf(CurrentTask)) RunDeleteEventLogged(report, nullptr, report, message, allowed);
      if (!message.empty()) ShowErrorBox(message);
      // A deletion the data refuse (data that may only be read) is told
      // below, and the statement stays, as one its delete function keeps.
      if (allowed) deleted = DeleteCurrentRecord(c) && DataErrorText.empty() && CommitComplex(c);
      if ((!allowed || !deleted) && i == 1 && Navigator) {
        // The statement its delete function keeps is found again.
        Navigator->UpdateIdentIndex(false);
      }
      ShowTaskStatus(CurrentTask);
    }
    if (ReportLockConflict()) continue;
    ShowPendingDataError();
    if (!MoveFailed && !c->AtEnd) {
      RefreshLinkedData(true);
      SyncOpenTasks(CurrentTask);
      ShowRecordPosition(CurrentTask);
    }
  }
  SelectEditorTask(CurrentEntry);
  RefreshLinkedData(true);
  SyncOpenTasks(CurrentTask);
  KeepSetInStep();
  ShowRecordPosition(CurrentTask);
  return deleted;
}

void TDataEditor::RecordAction(TRecordAction& a) {
  a.TargetField = 0;
  a.CurrentPage = 0;
  a.Refusal = kRefuseNone;
  a.Close = false;
  DataErrorText.clear();
  TDataComplex* c = Complex();
  if (!c || !Navigator) return;
  int action = a.Action;
  // A new statement whose typing was all taken back holds nothing to write:
  // a move leaves it as one nothing was typed into, rather than stop on its
  // empty identifier every time.
  if (action != 0 && action != 8 && NewRecordMode && IsNewRecord(c) && EntryCount() == 1 &&
      NewStatementUntouched(c)) {
    a.Modified = false;
    c->EditMark = 0;
    if (c->State == kRecNewModified) c->State = kRecBlankNew;
  }
  if (action == 8) {
    a.Modified = false;
    c->EditMark = 0;
    if (!MayCreateDelete) {
      ShowErrorBox(Cz("Výkazy tohoto typu nelze z datového editoru rušit !"));
      a.Refusal = kRefuseDelete;
      return;
    }
    // A statement not yet written is only blanked: whatever record number
    // the complex still holds belongs to another statement.
    if (!IsNewRecord(c)) {
      bool cancelled = false;
      if (!AskYesNo(0, 0, Cz("Opravdu si přejete zrušit tento výkaz ?"), Cz("Výkaz bude zrušen."),
                    Cz("Zrušení bude odvoláno."), true, cancelled) ||
          cancelled)
        return;
      // Every entry's right first: a refusal deletes nothing.
      for (int i = 1; i <= EntryCount(); ++i) {
        TTaskRec* t = ActiveTask(Entry(i).TaskNo);
        if (t && !DeleteAllowed(*t)) {
          ShowErrorBox(Cz("Nemáte právo rušit věty."));
          a.Refusal = kRefuseDelete;
          SelectEditorTask(CurrentEntry);
          return;
        }
      }
      if (!WriteChangesBeforeDelete()) {
        a.Refusal = kRefuseDelete;
        return;
      }
      Navigator->RemoveOldIdent();
      if (!DeleteInAllEntries()) {
        // The editor stays on the statement that was not deleted.
        a.Refusal = kRefuseDelete;
        return;
      }
    }
    NewRecordMode = false;
    c = Complex();
    if (c->AtEnd || IsNewRecord(c)) {
      action = 7;
    } else {
      Navigator->TakeRecordIdent();
      action = 5;
    }
  } else if (action == 7 && !MayCreateDelete) {
    ShowErrorBox(Cz("Výkazy tohoto typu nelze z datového editoru zakládat !"));
    a.Refusal = kRefuseCreate;
    return;
  } else if (action == 7 && RefusedNewStatementsOverReadOnlyData(CurrentTask)) {
    // Data that may only be read would refuse the statement only at its
    // save, after the user typed all of it: no blank one is begun.
    a.Refusal = kRefuseCreate;
    return;
  } else if (action != 0 && (!NewRecordMode || a.Modified || c->EditMark)) {
    // A new statement whose write was refused is still marked edited: it is
    // tried again, so that a move never drops it unasked.
    if (a.Modified) c->EditMark = 1;
    a.Modified = false;
    if (!Navigator->CheckIdentFilled()) {
      ShowErrorBox(ErrorText);
      ErrorText.clear();
      a.Refusal = kRefuseIdentIncomplete;
      return;
    }
    const bool wasNew = NewRecordMode;
    NewRecordMode = false;
    RunEntryExitFunctions(false, Cz("Opuštění věty :"));
    if (!SaveAllEntries(false) || !DataErrorText.empty()) {
      ShowPendingDataError();
      // The editor stays on the statement it could not write.
      NewRecordMode = wasNew;
      a.Refusal = kRefuseSaveFailed;
      return;
    }
  }
  // The statement moves in the first entry, whose identifier the navigator
  // shows, from whichever task's page; the set's further tasks follow it.
  const int shown = CurrentEntry;
  if (shown != 1 && EntryCount() > 1) {
    CurrentEntry = 1;
    SelectEditorTask(1);
  }
  NewStatementBegun = false;
  NavigateRecord(action, CurrentEntry);
  KeepSetInStep();
  if (CurrentEntry != shown) {
    CurrentEntry = shown;
    SelectEditorTask(shown);
  }
  // The item the record-entry function asks for is the program's result
  // word (a check run before may have left one there).
  TTaskProgram* program = OnlineProgramOf(CurrentTask);
  if (EditorProgramPort().ClearRequestedItem)
    EditorProgramPort().ClearRequestedItem();
  else if (program)
    program->ResultWord = 0;
  RunEntryExitFunctions(true, Cz("Vstup do věty :"));
  // What the record-entry function fills or marks in a statement just begun
  // is no typing of the user's: the statement is taken as it stands now.
  if (NewStatementBegun && NewRecordMode && Complex() && IsNewRecord(Complex())) RememberNewStatement(Complex());
  if (DynamicForms) SwapDynamicForms();
  program = OnlineProgramOf(CurrentTask);
  const TTaskItemNo requested = EditorProgramPort().RequestedItem ? EditorProgramPort().RequestedItem()
                                : program                         ? TTaskItemNo(program->ResultWord)
                                                                  : TTaskItemNo();
  const int32_t field = requested.value ? TaskItemToDbField(CurrentTask, requested).value : 0;
  if (field > 0) {
    const int32_t n = GetFieldPlaceCount(CurrentTask);
    for (int32_t k = 1; k <= n; ++k)
      if (PlaceAt(CurrentTask, k).DbField == field) {
        a.TargetField = k;
        break;
      }
    UpdatePageFieldTexts(CurrentPage);
  } else if (CurrentPage > 0) {
    UpdatePageFieldTexts(CurrentPage);
  }
}

namespace {

// The change the user agreed to lose: nothing writes it later, and a stored
// statement's record is what is on disk again.
void DropPendingChange(TDataComplex* c) {
  if (!IsNewRecord(c) && c->Buffer && c->SavedCopy.size() == size_t(c->BufferLength))
    std::copy(c->SavedCopy.begin(), c->SavedCopy.end(), c->Buffer);
  c->State = kRecDropChanges;
  c->EditMark = 0;
}

// Leaving with a change that cannot be written: yes drops the change.
bool LeaveWithoutTheChange() {
  bool cancelled = false;
  const bool leave =
      AskYesNo(0, 0, Cz("Modifikovanou větu nelze uložit. Přesto opustit editor"),
               Cz("Opustit datový editor ... námi provedená modifikace věty bude ztracena."),
               Cz("Návrat do editoru ... vyčkáme do uvolnění souboru (do odemčení pro zápis)."), false, cancelled);
  return leave && !cancelled;
}

}  // namespace

void TDataEditor::EndQuestion(TEndQuestion& q) {
  // A statement whose write was refused (an empty or duplicate identifier,
  // told to the user by the save) is neither tried again nor lost unasked:
  // the user goes back to it or leaves without it.
  int refused = 0;
  SaveAllEntries(q.Modified, &refused);
  q.Modified = false;
  q.ChosenTask = 0;
  q.MayEnd = false;
  if (q.Command == kCmdEnd) {
    bool cancelled = false;
    if (refused != 0) {
      if (!LeaveWithoutTheChange()) return;
    } else if (!AskYesNo(0, 0, Cz(" Ukončit edici souboru "),
                         Cz("Ukončit pořizování nebo opravy primárního souboru - Návrat do hl. menu"),
                         Cz("Pokračovat v pořizování nebo opravách primárního souboru"), true, cancelled) ||
               cancelled) {
      return;
    }
  } else if (q.Command == kCmdSwitchTask) {
    const uint8_t chosen = ChooseAndSwitchTask();
    if (chosen == 255) return;
    if (refused != 0 && !LeaveWithoutTheChange()) {
      // The choice has switched the task already: the editor keeps its own.
      SelectEditorTask(CurrentEntry);
      return;
    }
    q.ChosenTask = chosen;
  } else if (refused != 0 && !LeaveWithoutTheChange()) {
    return;
  }
  if (refused != 0) {
    if (SelectEditorTask(refused) && Complex()) DropPendingChange(Complex());
    SelectEditorTask(CurrentEntry);
  }
  RunEntryExitFunctions(false, Cz("Opuštění věty :"));
  bool all = true;
  for (int i = 1; i <= EntryCount(); ++i) {
    if (!State(i).Prepared) continue;
    if (!SelectEditorTask(i)) {
      all = false;
      continue;
    }
    TDataComplex* c = Complex();
    State(i).MayLeave = true;
    if (!c) continue;
    if (c->EditMark) MarkRecordModified(c);
    const bool posted = PostRecord(c).Written();
    if (LastIsamErrorClass == 2 || BTErrorClass() == 2) {
      // Yes drops the change, so that no later write brings it back.
      if (LeaveWithoutTheChange())
        DropPendingChange(c);
      else
        State(i).MayLeave = false;
      DataErrorText.clear();
      LastIsamErrorClass = 0;
      BTResetStatus();
    } else {
      if (posted && DataErrorText.empty() && !CommitComplex(c) && DataErrorText.empty()) DataErrorText = kShownText;
      ShowPendingDataError();
    }
    if (!State(i).MayLeave) all = false;
  }
  if (all) {
    for (int i = 1; i <= EntryCount(); ++i) {
      if (!State(i).Prepared) continue;
      if (SelectEditorTask(i)) LeaveEntry(i, false);
    }
    SelectEditorTask(CurrentEntry);
    q.MayEnd = true;
  } else {
    SelectEditorTask(CurrentEntry);
  }
}

}  // namespace qvo
