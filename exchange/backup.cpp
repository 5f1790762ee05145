#include "exchange/backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "common/filewrap.h"
#include "common/helpline.h"
#include "common/paths.h"
#include "common/sectfile.h"
#include "db/recordlayer.h"
#include "exchange/exchfields.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/importarchive.h"
#include "exchange/restore.h"
#include "exchange/taskreplace.h"
#include "lang/itemaccess.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "shell/ports.h"
#include "tasks/activate.h"
#include "tasks/batchmode.h"
#include "tasks/links.h"
#include "tasks/notfound.h"
#include "tasks/record.h"
#include "tasks/statline.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

std::string PeriodOrZero(const TTaskRec& t) { return t.Period.empty() ? "0" : t.Period; }

std::string PadTo(std::string s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

// Whether the restore reads Text back to the bytes the field holds: the
// backup refuses a value that would come back as another one (NaN, an
// infinity, a number past the reader's range, a date outside the calendar).
bool RestoresExactly(const TExchangeField& e, const std::string& text, bool emptyNumber) {
  if (emptyNumber) return true;
  const size_t size = NotFoundMarkerSize(e.typeLetter, e.length);
  if (IsEmptyBackupText(text, e.typeLetter)) return false;
  std::vector<uint8_t> back(std::max<size_t>(size, 1));
  const std::string t = e.typeLetter == 'B' && text.empty() ? std::string(" ") : text;
  if (!ConvertFieldText(t, back.data(), e.typeLetter, e.length, true, false).empty()) return false;
  return std::equal(back.begin(), back.begin() + std::ptrdiff_t(size), e.valueAddress);
}

// One record of the current task with every field: values exact (numbers
// that read back to the same value, texts with their line breaks, never
// cut), empty values as empty texts, B and C texts escaped, then the IN
// flags of a TK3 record. A value or a flag that the restore would not give
// back as it is refuses the backup (ErrorText) before the record is written.
//
// RoundTrip is what a byte of the file comes back as: the export alphabet
// the file is written through, then the import alphabet the restore reads it
// through; an alphabet that folds characters together would change the text.
void WriteBackupRecord(TSectionFile& f, int32_t recordNo, const CharTable& roundTrip) {
  const auto& list = ExchangeFields().Entries;
  const bool tk3 = CurrentTask->Complex->IsTk3();
  std::vector<std::string> texts(list.size());
  auto refuse = [&](size_t i, const std::string& what) {
    char type = 0;
    std::string name;
    int32_t offset = 0;
    uint8_t decimals = 0, length = 0;
    FieldInfoByNumber(CurrentTask->Complex.get(), int32_t(i + 1), type, name, offset, decimals, length);
    SetErrorText(Cz("Pole ") + name + " " + std::to_string(recordNo) + Cz(". věty úlohy ") + CurrentTask->Name +
                 Cz(" má ") + what + Cz(" by obnova nevrátila beze změny. Záloha nebyla provedena !"));
  };
  for (size_t i = 0; i < list.size(); ++i) {
    const TExchangeField& e = list[i];
    int kind = 0;
    const size_t size = NotFoundMarkerSize(e.typeLetter, e.length);
    const bool emptyNumber = e.typeLetter != 'B' && e.typeLetter != 'C' && IsNotFoundMarker(e.typeLetter, e.valueAddress, size);
    if (!emptyNumber) texts[i] = EntryValueText(e, TValueTextMode::Exact, kind);
    const bool alphabetKeeps = std::all_of(texts[i].begin(), texts[i].end(),
                                           [&](char c) { return roundTrip[uint8_t(c)] == uint8_t(c); });
    if (!alphabetKeeps || !RestoresExactly(e, texts[i], emptyNumber))
      return refuse(i, Cz("hodnotu '") + texts[i] + Cz("', kterou"));
  }
  std::string flags;
  if (tk3)
    for (size_t i = 1; i <= list.size(); ++i) {
      // Read as stored: GetValIN would box a damaged byte before the refusal.
      const uint8_t* in = GetAdrIN(int(i));
      const char c = in ? char(*in) : '\0';
      if (!ValidInFlag(c)) {
        char code[8];
        std::snprintf(code, sizeof code, "%02X", unsigned(uint8_t(c)));
        return refuse(i - 1, Cz("nepřípustný příznak IN (") + code + Cz("h), který"));
      }
      // IN2 over a value that is not zero: the restore takes no such pair.
      bool filled = false;
      std::string message;
      if (c == '2' && !CheckImportIN(int(i), c, filled, 255, message) && filled)
        return refuse(i - 1, Cz("příznak IN2 u nenulové hodnoty, který"));
      flags.push_back(c);
    }
  f.WriteSectionField(CurrentTask->Name, kFieldText);
  for (size_t i = 0; i < list.size(); ++i)
    f.WriteSectionField(texts[i], list[i].typeLetter == 'B' || list[i].typeLetter == 'C' ? kFieldTextBreaks : kFieldPlain);
  for (char c : flags) f.WriteSectionField(std::string(1, c), kFieldPlain);
  f.EndSectionRecord();
}

}  // namespace

bool TaskTakesPartInBackup(uint16_t n) {
  return TaskHasDataComplex(n) && TaskHasRecordDescription(*ActiveTask(n));
}

std::string ShowBackupProgress(const TTaskRec& task, int32_t records) {
  return PadTo(task.Name + "." + PeriodOrZero(task) + ": " + std::to_string(records), 26) + Cz(" vět.");
}

std::string BackupFileName(const std::string& folder) {
  char name[32];
  for (int n = 1; n <= 9999; ++n) {
    std::snprintf(name, sizeof name, "ZALOHADAT_%04d.000", n);
    if (!platform::FileExists(platform::ResolvePath(folder + name))) return folder + name;
  }
  // Every number taken: the one name left stays in the data folder too.
  return folder + "ZALOHADAT_0001.001";
}

bool WriteBackupFile(const std::string& fileName, bool replace, bool& cancelled) {
  cancelled = false;
  const size_t slash = fileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  // A private file beside the target: no other program sees a half-written
  // backup, and a killed backup leaves no file of the backups' name.
  const std::string temp = platform::MakeTempFile(".zaloha-", ".tmp", folder);
  if (temp.empty()) {
    SetErrorText(NamedText(Cz("Chyba otevření souboru "), fileName, "."));
    return false;
  }
  LoadImportCodeTable(7);
  const CharTable importTable = ExchangeCodeTable;
  LoadExportCodeTable(7);
  CharTable roundTrip;
  for (size_t b = 0; b < roundTrip.size(); ++b) roundTrip[b] = importTable[ExchangeCodeTable[b]];
  LockFileName(fileName);
  BeginBatchAllTasks(nullptr);
  const bool batch = !MoveDataErrorText();
  TBoxHandlePtr box;
  const uint16_t current = CurrentTaskNo;
  if (batch) {
    SetHelpLine(Cz("Probíhá export dokladu"));
    OpenInfoBox(box, Cz("Průběh exportu"), Cz("Exportováno:"), Cz("Přerušení"));
    TSectionFile f(temp, ExchangeCodeTable.data());
    f.OpenBufFile(kBufModeRewrite);
    if (ErrorText.empty()) {
      f.PutLine("");
      f.PutLine("@SECTION 1 TOSK.EXPLIST");
      for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
        if (!TaskTakesPartInBackup(n)) continue;
        const TTaskRec& t = *ActiveTask(n);
        f.PutLine(("  " + t.Name + "." + PeriodOrZero(t)).substr(0, 80));
      }
      f.PutLine("@ENDSECTION");
      f.PutLine("");
    }
    for (uint16_t n = 1; n <= ActiveTaskCount() && ErrorText.empty(); ++n)
      if (TaskTakesPartInBackup(n) && SwitchToActiveTask(n)) WriteRecordSection(f, *CurrentTask);
    try {
      for (uint16_t n = 1; n <= ActiveTaskCount() && ErrorText.empty(); ++n) {
        if (!TaskTakesPartInBackup(n)) continue;
        if (!SwitchToActiveTask(n)) break;
        TTaskRec& t = *CurrentTask;
        TDataComplex* c = t.Complex.get();
        f.PutLine("@SECTION 1 ALL.DATA." + DelLeadUnderscore(t.Name) + "." + PeriodOrZero(t));
        BuildExchangeFieldList();
        for (TExchangeField& e : ExchangeFields().Entries) e.selected = 1;
        int32_t written = 0;
        if (!cancelled) {
          // Every statement, whatever key range the editor left.
          const TKeyRangeLifted wholeFile(c);
          GoTop(c);
          RefreshLinkedData(false);
          while (!c->AtEnd && ErrorText.empty() && !MoveDataErrorText() && !cancelled) {
            ShowRecordPosition(&t);
            WriteBackupRecord(f, written + 1, roundTrip);
            if (!ErrorText.empty()) break;
            ++written;
            SetInfoBoxText(box, ShowBackupProgress(t, written));
            platform::KillPoint("backup-records");
            if (InfoBoxActionPressed(box)) cancelled = true;
            GoNext(c);
            RefreshLinkedData(false);
          }
        }
        FreeExchangeFieldList();
        f.PutLine("@ENDSECTION");
        f.PutLine("");
      }
    } catch (const EInternalError&) {
      FreeExchangeFieldList();
      if (ErrorText.empty()) ErrorText = kShownText;
    }
    MoveDataErrorText();
    f.CloseBufFile();
  }
  UnlockFileName(fileName);
  const std::string error = ErrorText;
  ErrorText.clear();
  SwitchToActiveTask(current);
  ErrorText = error;
  if (batch) EndBatchAllTasks();
  MoveDataErrorText();
  CloseInfoBox(box);
  bool ok = ErrorText.empty() && !cancelled;
  if (ok) {
    // The whole file reaches the disk before it takes the backup's name.
    const int fd = platform::OpenOs(platform::PathToOs(temp), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (ok) {
      ok = replace ? platform::RenameOs(platform::PathToOs(temp), platform::PathToOs(fileName))
                   : platform::RenameNoReplace(temp, fileName);
      if (ok) platform::SyncParentFolder(fileName);
    }
    if (!ok) SetErrorText(NamedText(Cz("Chyba zápisu do souboru "), fileName, "."));
  }
  if (!ok) platform::UnlinkOs(platform::PathToOs(temp));
  return ok;
}

void InstallTaskDataCommands() {
  ExchangePort().BackupTaskData = BackupTaskData;
  ExchangePort().RestoreTaskData = RestoreTaskData;
  ExchangePort().ImportArchiveData = ImportArchiveData;
}

void BackupTaskData() {
  const std::string help = GetHelpLine();
  SetHelpLine("");
  ErrorText.clear();
  if (!CurrentTask || ActiveTaskCount() == 0) return;
  const std::string folder = CurrentTask->DataDir;
  std::string name;
  bool replace = false, cancelled = false;
  name = BackupFileName(folder);
  if (platform::FileExists(platform::ResolvePath(name))) {
    bool closed = false;
    replace = AskYesNo(0, 0, NamedText(Cz("Přepsat soubor "), name, ""), Cz("Existující soubor bude přepsán"),
                       Cz("Bude provedena nová volba souboru"), false, closed);
    // No other name is left to choose: No ends the backup as Cancel does.
    cancelled = !replace;
  }
  bool done = false;
  if (!cancelled) done = WriteBackupFile(name, replace, cancelled);
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  if (done)
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n)
      if (TaskHasDataComplex(n) && !TaskTakesPartInBackup(n))
        ShowErrorBox(Cz("Data úlohy ") + ActiveTask(n)->Name + Cz(" nemají popis věty a nebyla zálohována."));
  SetHelpLine("");
  const std::string who = Cp1250UpperStr(ActiveTask(1)->Name);
  ShowInfoWaitKey(NamedText(Cz("Zálohování dat Qvo pro ") + who + Cz(" do souboru "), name,
                            done ? Cz(" :  H o t o v o") : Cz(" :  S t o r n o v á n o")),
                  "\r");
  SetHelpLine(help);
}

}  // namespace qvo
