#include "exchange/restore.h"

#include <cstdint>
#include <vector>

#include "common/ask.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/helpline.h"
#include "common/mru.h"
#include "common/paths.h"
#include "common/sectfile.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/exchfields.h"
#include "exchange/identindex.h"
#include "exchange/taskreplace.h"
#include "lang/itemaccess.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/batchmode.h"
#include "tasks/notfound.h"
#include "tasks/record.h"
#include "tasks/taskdef.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

// Values longer than any field are still read whole, so that the reader can
// say they are too long.
constexpr size_t kValueCapacity = 4096;

// One task line of the backup's task list.
struct TRestoreSection {
  std::string name, period;  // as the line gives them (period "0": none)
  uint16_t taskNo = 0;
};

std::string PeriodOrZero(const std::string& period) { return period.empty() ? "0" : period; }

// The task list "TOSK.EXPLIST": its lines whose task is active.
bool ReadSectionList(const std::string& file, std::vector<TRestoreSection>& rows) {
  TSectionFile f(file, ExchangeCodeTable.data());
  f.OpenBufFile(kBufModeReadOnly);
  if (!ErrorText.empty()) return false;
  f.FindSection("TOSK.EXPLIST");
  if (!ErrorText.empty()) return false;
  while (f.More()) {
    std::string line;
    f.ReadTextLine(line);
    if (!ErrorText.empty()) return false;
    std::string t = line;
    TrimBlanks(t);
    if (t == "@ENDSECTION") break;
    if (t.empty() || t[0] == '@') continue;
    TRestoreSection row;
    // The period (digits) follows the last '.': a task's name may hold one.
    const size_t dot = t.rfind('.');
    row.name = t.substr(0, std::min(dot, size_t(17)));
    row.period = dot == std::string::npos ? std::string() : t.substr(dot + 1, 8);
    std::string dataPeriod;
    uint16_t number = 0;
    if (FindActiveTask(row.name, PeriodOrZero(row.period), dataPeriod, number) && TaskTakesPartInBackup(number))
      rows.push_back(row);
  }
  f.DoneSectionFile();
  return true;
}

// Reads one field of the record in hand; false (with the message) when the
// record has ended.
bool ReadField(TSectionFile& f, std::string& value, int32_t recordNo) {
  int kind = 0;
  f.ReadSectionField(value, kValueCapacity, kind);
  if (!ErrorText.empty()) return false;
  if (kind == kFieldRecordEnd) {
    SetErrorText(Cz("Předčasný konec ") + std::to_string(recordNo) + Cz(". importované věty !"));
    return false;
  }
  if (kind == kFieldEmpty) value.clear();
  return true;
}

void SkipRestOfRecord(TSectionFile& f) {
  std::string value;
  int kind = kFieldText;
  while (kind != kFieldRecordEnd && ErrorText.empty()) f.ReadSectionField(value, kValueCapacity, kind);
}

// One record's values and IN flags into the task's record buffer.
bool ConvertRecord(TSectionFile& f, int32_t n, bool tk3) {
  auto& list = ExchangeFields().Entries;
  std::string text;
  for (size_t j = 0; j < list.size(); ++j) {
    TExchangeField& e = list[j];
    const int field = int(j + 1);
    if (!ReadField(f, text, n)) return false;
    e.nonEmpty = !IsEmptyFieldText(text, e.typeLetter);
    std::string message;
    const bool take = CheckImportValue(field, e.nonEmpty != 0, text, 255, message);
    if (MoveDataErrorText()) return false;
    if (!take) continue;
    if (IsEmptyBackupText(text, e.typeLetter)) {
      // Empty values come back empty, not as a number or a refused text.
      WriteNotFoundMarker(e.typeLetter, e.valueAddress, NotFoundMarkerSize(e.typeLetter, e.length));
      continue;
    }
    RestoreFieldValue(e, text, n, field);
    if (!ErrorText.empty()) return false;
  }
  if (tk3) {
    for (size_t i = 1; i <= list.size(); ++i) {
      char c = 0;
      if (!ReadField(f, text, n) || !ReadInFlag(text, i, c)) return false;
      bool filled = false;
      std::string message;
      bool take = CheckImportIN(int(i), c, filled, 255, message);
      if (MoveDataErrorText()) return false;
      // IN1 over a value means the value counts; over an empty value (kept as
      // the type's empty marker) it stays IN1.
      if (!take && c == '1' && filled) {
        if (list[i - 1].nonEmpty) c = '0';
        take = true;
      }
      if (take) SetValIN(int(i), c);
      if (MoveDataErrorText()) return false;
    }
  }
  SkipRestOfRecord(f);
  if (!ErrorText.empty()) return false;
  f.NextSectionRecord();
  return ErrorText.empty();
}

// The records of the row's data section, converted in the task's record
// buffer; nothing is written. The box counts them as the backup did.
bool ConvertSection(const std::string& file, const TRestoreSection& row, TConvertedTask& out, uint64_t& held,
                    const TBoxHandlePtr& box) {
  if (!SwitchToActiveTask(row.taskNo)) return false;
  TTaskRec* task = CurrentTask;
  const bool tk3 = task->Complex->IsTk3();
  BuildExchangeFieldList();
  TSectionFile f(file, ExchangeCodeTable.data());
  f.breakEscapes = true;  // line breaks inside texts
  f.OpenBufFile(kBufModeReadOnly);
  // The backup names the section without the task name's leading '_'.
  if (ErrorText.empty())
    f.FindSection("ALL.DATA." + DelLeadUnderscore(row.name) + "." + PeriodOrZero(row.period));
  int32_t n = 0;
  while (ErrorText.empty()) {
    StartConvertedRecord();
    std::string name;
    int kind = 0;
    f.ReadSectionField(name, kValueCapacity, kind);
    if (!ErrorText.empty() || kind == kFieldRecordEnd) break;
    ++n;
    if (name != task->Name) {
      SetErrorText(Cz("Nesouhlasí jméno úlohy v datech (") + name + ") !");
      break;
    }
    if (!ConvertRecord(f, n, tk3)) break;
    std::string image = TakeConvertedRecord();
    if (!HoldConvertedBytes(held, ConvertedRecordBytes(image))) break;
    out.records.push_back(std::move(image));
    SetInfoBoxText(box, ShowBackupProgress(*task, n));
  }
  StartConvertedRecord();
  f.DoneSectionFile();
  FreeExchangeFieldList();
  return ErrorText.empty();
}

// Where each task stood, to go back there when nothing is stored.
struct TPosition {
  uint16_t taskNo;
  int32_t recNo;
};

void GoBack(const std::vector<TPosition>& positions) {
  const uint16_t current = CurrentTaskNo;
  const std::string error = ErrorText, dataError = DataErrorText;
  for (const TPosition& p : positions) {
    ErrorText.clear();
    DataErrorText.clear();
    if (!SwitchToActiveTask(p.taskNo)) continue;
    TDataComplex* c = CurrentTask->Complex.get();
    if (p.recNo > 0)
      GotoRec(c, p.recNo);
    else
      GoTop(c);
  }
  ErrorText.clear();
  DataErrorText.clear();
  SwitchToActiveTask(current);
  ErrorText = error;
  DataErrorText = dataError;
}

TMruList& BackupFileList() {
  static TMruList list;
  return list;
}

}  // namespace

bool IsEmptyBackupText(std::string_view text, char type) {
  if (type == 'B' || type == 'C') return false;
  for (char c : text)
    if (c != ' ' && c != '*' && !(type == 'D' && c == '.')) return false;
  return true;
}

bool ChooseBackupFile(std::string& fileName) {
  const std::string folder = CurrentTask ? CurrentTask->DataDir : UserFolder;
  for (;;) {
    TMruList& list = BackupFileList();
    list.SetCurrent(folder + "ZALOHA*.*");
    bool cancelled = false;
    SelectUsedFile(Cz("Import ze souboru :"), list, true, cancelled);
    if (cancelled) return false;
    fileName = list.current();
    if (GetFileAttrs(fileName) != kInvalidFileAttrs && platform::FileExists(fileName)) return true;
    if (DataErrorText.empty()) SetDataErrorText(fileName + " neexistuje");
    ShowErrorBox(DataErrorText);
    DataErrorText.clear();
  }
}

bool RestoreTaskDataFrom(const std::string& fileName) {
  LoadImportCodeTable(7);
  std::vector<TRestoreSection> rows;
  if (!ReadSectionList(fileName, rows)) return false;
  if (rows.empty()) {
    SetErrorTextCz("Seznam neobsahuje žádnou (platnou) sekci.");
    return false;
  }
  // Each active task with a data complex and a record description takes the
  // first line of its name and period; the others take no part and keep
  // their data.
  std::vector<TConvertedTask> tasks;
  std::vector<size_t> slot(size_t(ActiveTaskCount()) + 1, 0);
  bool any = false;
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
    if (!TaskTakesPartInBackup(n)) continue;
    slot[n] = tasks.size();
    tasks.push_back({n, {}, 0});
    TTaskRec* t = ActiveTask(n);
    for (TRestoreSection& row : rows)
      if (row.taskNo == 0 && row.name == t->Name && PeriodOrZero(row.period) == PeriodOrZero(t->Period)) {
        row.taskNo = n;
        any = true;
        break;
      }
  }
  if (!any) {
    SetErrorTextCz("Nebyla vybrána žádná sekce !");
    return false;
  }
  BeginBatchAllTasks(nullptr);
  if (MoveDataErrorText()) {
    EndBatchAllTasks();
    return false;
  }
  const uint16_t current = CurrentTaskNo;
  std::vector<TPosition> positions;
  uint64_t held = 0;  // bytes of the records converted so far
  bool ok = true;
  TBoxHandlePtr box;
  try {
    SetHelpLine(Cz("Probíhá import dat"));
    OpenInfoBox(box, Cz("Průběh importu"), Cz("Importováno:"), "");
    // Every section is read and converted before any task is touched.
    for (const TRestoreSection& row : rows) {
      if (row.taskNo == 0) continue;
      positions.push_back({row.taskNo, ActiveTask(row.taskNo)->Complex->RecNo});
      if (!ConvertSection(fileName, row, tasks[slot[row.taskNo]], held, box)) {
        ok = false;
        break;
      }
    }
    if (ok) {
      SwitchToActiveTask(current);
      ok = ErrorText.empty() && StoreConvertedTasks(tasks);
      if (!ok) {
        // The data layer has shown why it refused a record (a duplicate or
        // an empty identifier) and left only that no protocol took it; the
        // user learns instead that nothing was restored.
        const std::string noProtocol = Cz("Není aktivován protokol");
        if (DataErrorText.compare(0, noProtocol.size(), noProtocol) == 0) DataErrorText.clear();
        if (ErrorText.empty()) SetErrorTextCz("Obnova dat nebyla provedena, data úloh zůstala beze změny !");
      }
    } else {
      GoBack(positions);
    }
  } catch (const EInternalError&) {
    FreeExchangeFieldList();
    GoBack(positions);
    if (ErrorText.empty()) ErrorText = kShownText;
    ok = false;
  }
  CloseInfoBox(box);
  const std::string error = ErrorText, dataError = DataErrorText;
  ErrorText.clear();
  DataErrorText.clear();
  SwitchToActiveTask(current);
  EndBatchAllTasks();
  ErrorText = error.empty() ? ErrorText : error;
  DataErrorText = dataError.empty() ? DataErrorText : dataError;
  return ok && ErrorText.empty() && DataErrorText.empty();
}

void RestoreTaskData() {
  ErrorText.clear();
  DataErrorText.clear();
  const std::string help = GetHelpLine();
  SetHelpLine("");
  std::string fileName;
  const bool chosen = ChooseBackupFile(fileName);
  if (chosen) RestoreTaskDataFrom(fileName);
  SetHelpLine("");
  bool shown = false;
  for (std::string* text : {&DataErrorText, &ErrorText}) {
    if (text->empty()) continue;
    ShowErrorBox(*text);
    text->clear();
    shown = true;
  }
  if (!shown && ActiveTaskCount() > 0)
    ShowInfoWaitKey(Cz("Obnova dat Qvo pro ") + Cp1250UpperStr(ActiveTask(1)->Name) +
                        (chosen ? Cz(":  H o t o v o") : Cz(":  S t o r n o v á n o")),
                    "\r");
  SetHelpLine(help);
}

}  // namespace qvo
