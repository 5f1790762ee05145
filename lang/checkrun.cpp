#include "lang/checkrun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/hooks.h"
#include "common/paths.h"
#include "common/protvyb.h"
#include "platform/textname.h"
#include "db/recordlayer.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "tasks/batchmode.h"
#include "tasks/links.h"
#include "tasks/progflags.h"
#include "tasks/statline.h"
#include "tasks/taskflush.h"
#include "tasks/taskrec.h"

namespace qvo {

std::function<void(TProtokol& protocol)> WriteRecordOverview;

namespace {

enum : int { kListToCheckProt = 4, kListToProtAtEnd = 5 };

bool TaskOption(int n) { return CurrentTask && CurrentTask->ListOptions[size_t(n)] != 0; }

TDataComplex* TaskComplex() { return CurrentTask ? CurrentTask->Complex.get() : nullptr; }

void Line(TCheckRun& run, std::string_view text, uint8_t channels, bool lineEnd) {
  WriteProtokolLine(run.protocol, text, channels, lineEnd, false);
}

std::string OsName(const std::string& name) { return platform::PathToOs(platform::ResolvePath(name)); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads the next record number; false at the end. A short or failed read
// sets Failed.
bool ReadNumber(int fd, int32_t& n, bool& failed) {
  uint8_t b[4];
  size_t got = 0;
  failed = false;
  while (got < 4) {
    const ssize_t r = platform::ReadSome(fd, b + got, 4 - got);
    if (r < 0) {
      failed = true;
      return false;
    }
    if (r == 0) {
      failed = got != 0;
      return false;
    }
    got += size_t(r);
  }
  n = platform::LeGetI32(b);
  return true;
}

// The data error moves into the run's message: left behind, it would greet
// the next run's batch start as a failure of its own.
std::string DataFailure() {
  std::string text = Cz("Primární soubor : ") + DataErrorText;
  DataErrorText.clear();
  return text;
}

// Where a move to a number read back from an error file ended.
enum class TListedMove { Reached, PassedOver, Failed };

// Moves to record N of an error file, its linked data read. The file is the
// user's and may be damaged or older than a deletion: a number that names no
// live record (0 and below, past the end, deleted since) is passed over, as
// the move would leave the record before it, to be checked or listed under
// that number. A data error fails the move with its text in ErrorText.
TListedMove GotoListedRecord(TDataComplex* c, int32_t n) {
  if (n <= 0 || n > RecCount(c)) return TListedMove::PassedOver;
  const bool live = LiveRecordNumber(c, n);
  if (DataErrorText.empty() && !live) return TListedMove::PassedOver;
  if (DataErrorText.empty()) {
    GotoRec(c, n);
    ReportRefusedMove(c);
  }
  if (!DataErrorText.empty() || StopFlag) {
    ErrorText = DataFailure();
    return TListedMove::Failed;
  }
  if (c->AtEnd) return TListedMove::PassedOver;
  RefreshLinkedData(true);
  if (!DataErrorText.empty()) {
    ErrorText = DataFailure();
    return TListedMove::Failed;
  }
  return TListedMove::Reached;
}

// The per-record part shared by both loops: the initialisation section
// before the first record, the record section, the count. Listed: the
// number of the re-check's record (0 in the whole batch). False when the
// loop must end.
bool CheckOneRecord(TCheckRun& run, int32_t listed = 0) {
  TTaskProgram& p = run.program;
  TDataComplex* c = TaskComplex();
  if (p.FirstRecord && p.InitFirst <= p.InitLast) {
    RunInitSection(p);
    if (p.AbortFlag) return false;
    // The re-check's record is the one listed: an order the section set
    // (SETORDER goes to the first record) does not put another in its place.
    if (listed > 0 && ErrorText.empty() && (c->AtEnd || c->RecNo != listed)) {
      const TListedMove back = GotoListedRecord(c, listed);
      if (back == TListedMove::Failed) return false;
      if (back == TListedMove::PassedOver) {
        p.FirstRecord = 0;
        return true;
      }
    }
  }
  ShowRecordPosition(CurrentTask);
  run.recordChecked = c->AtEnd ? 0 : c->RecNo;
  p.ErrorFlag = 0;
  RunRecordSection(p);
  p.FirstRecord = 0;
  // A deletion moves off the record deleted: a section that stayed on its
  // record did not delete it, and the record need not be read again.
  run.recordDeleted = false;
  if (run.recordChecked > 0 && (c->AtEnd || c->RecNo != run.recordChecked) && DataErrorText.empty()) {
    run.recordDeleted = !LiveRecordNumber(c, run.recordChecked);
    // A read that failed tells nothing of the record: the run ends there.
    if (!DataErrorText.empty()) {
      run.recordDeleted = false;
      const std::string failure = DataFailure();
      if (ErrorText.empty()) ErrorText = failure;
    }
  }
  if (ErrorText.empty()) FlushProtokolPaged(run.protocol);
  CountCheckedRecord(run);
  return !run.errorFileFailed;
}

void FinishLoop() {
  FlushAllTaskComplexes();
  if (!DataErrorText.empty())
    ErrorText = DataFailure();
  else
    ShowRecordPosition(CurrentTask);
}

}  // namespace

std::string ErrorFileBaseName() {
  if (!CurrentTask) return {};
  std::string name = CurrentTask->DataBaseName + CurrentTask->Period;
  for (char& ch : name) ch = char(Cp1250Lower(uint8_t(ch)));
  // Only the file name is lower-cased: the user folder keeps its case.
  return MergePath(UserFolder, name);
}

namespace {

// Data that may only be read keep their records: a change the program made
// to the record checked is refused, counted for the protocol, and given
// back, so that the run goes on to the next record.
void TakeRefusalOfReadOnlyData(TCheckRun& run, TDataComplex* c) {
  if (!HasPendingChange(c) || !(c->ReadOnly || c->ReadOnlyFile) || !DataErrorText.empty()) return;
  const TWriteResult written = PostRecord(c);
  if (written || !written.ReadOnlyData()) return;
  ++run.refusedWrites;
  run.refusedText = ReadOnlyComplexText(c);
  DataErrorText.clear();
}

}  // namespace

void CheckAllRecords(TCheckRun& run) {
  TTaskProgram& p = run.program;
  TDataComplex* c = TaskComplex();
  p.FirstRecord = 1;
  GoTop(c);
  RefreshLinkedData(true);
  if (!DataErrorText.empty()) {
    ErrorText = DataFailure();
    return;
  }
  // The record the loop last stepped from.
  int32_t steppedFrom = 0;
  while (!c->AtEnd && ErrorText.empty() && !p.AbortFlag) {
    if (!CheckOneRecord(run)) break;
    TakeRefusalOfReadOnlyData(run, c);
    // A record the section deleted leaves the record after it current, not
    // yet checked: the loop goes on with that one. After the last record the
    // deletion leaves the one before it, which the loop stepped from, and
    // after the only one none at all.
    const bool nextIsCurrent = run.recordDeleted && !c->AtEnd && c->RecNo != steppedFrom;
    if (!nextIsCurrent && !(run.recordDeleted && c->AtEnd)) {
      // A change the program made that cannot be written keeps the record:
      // the run ends rather than check it again and again.
      steppedFrom = c->RecNo;
      GoNext(c);
      ReportRefusedMove(c);
    }
    if (DataErrorText.empty()) RefreshLinkedData(true);
    if (!DataErrorText.empty()) {
      ErrorText = DataFailure();
      break;
    }
    if (c->AtEnd && !p.AbortFlag && ErrorText.empty()) RunFinalSection(p);
    CheckProtokolAbort(run.protocol);
  }
  FinishLoop();
}

void RecheckErrorRecords(TCheckRun& run) {
  TTaskProgram& p = run.program;
  TDataComplex* c = TaskComplex();
  // The check visits the listed records whatever the editor's filter hides.
  auto filter = std::move(c->Filter);
  c->Filter = nullptr;
  p.FirstRecord = 1;
  while (ErrorText.empty() && !p.AbortFlag) {
    int32_t n = 0;
    bool failed = false;
    if (!ReadNumber(run.erkFd, n, failed)) {
      if (failed)
        ErrorText = NamedText(Cz("Chyba čtení souboru "), run.erkName, ".");
      else if (!p.AbortFlag)
        RunFinalSection(p);
      break;
    }
    // The change the program made to the record checked before is taken
    // first, whether the number read names a record or not.
    TakeRefusalOfReadOnlyData(run, c);
    const TListedMove moved = GotoListedRecord(c, n);
    if (moved == TListedMove::Failed) break;
    if (moved == TListedMove::PassedOver) continue;
    if (!CheckOneRecord(run, n)) break;
    CheckProtokolAbort(run.protocol);
  }
  FinishLoop();
  c->Filter = std::move(filter);
}

void CountCheckedRecord(TCheckRun& run) {
  TTaskProgram& p = run.program;
  ++run.recordsRun;
  if (p.ErrorFlag) {
    ++run.errorRecords;
    // A record the program marked and then deleted counts, as its findings
    // stand in the protocol; but it is gone, and the record current now is
    // another one, which is neither listed nor written under its name.
    if (!run.recordDeleted) {
      if (TaskOption(kListToCheckProt)) {
        // The listing starts by clearing the failure text; a failure of the
        // record's own run must survive it, or the loop would go on as if the
        // record had passed and the old error file be replaced.
        const std::string failure = ErrorText;
        ListErrorRecords(run, 1);
        if (!failure.empty()) ErrorText = failure;
      }
      uint8_t b[4];
      platform::LePutI32(b, TaskComplex()->RecNo);
      int err = 0;
      if (run.erq.Fd() < 0 || platform::WriteFully(run.erq.Fd(), b, 4, err) != 4) {
        ErrorText = NamedText(Cz("Chyba zápisu souboru "), run.erqName, ".");
        run.errorFileFailed = true;
      }
    }
  }
  if (IsProtokolStopped(run.protocol)) ErrorText = Cz("Výstup protokolu nepřístupný. Kontrola přerušena.");
}

void ListErrorRecords(TCheckRun& run, int mode) {
  TDataComplex* c = TaskComplex();
  if (!c) InternalErrorHalt(5070);
  ErrorText.clear();
  if (mode == 1) {
    if (!TaskOption(kListToProtAtEnd) && WriteRecordOverview) WriteRecordOverview(run.protocol);
    return;
  }
  if (mode != 2 || !TaskOption(kListToProtAtEnd)) return;
  const std::string name = run.replaced ? run.erkName : run.erqName;
  const int fd = platform::OpenOs(OsName(name), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ErrorText = NamedText(Cz("Chyba při otevírání soub. "), name, ".");
    run.errorFileFailed = true;
    return;
  }
  const uint8_t channels = run.protocol.print || run.protocol.disk ? (run.program.ChannelMask & 6) : 6;
  for (;;) {
    int32_t n = 0;
    bool failed = false;
    if (!ReadNumber(fd, n, failed)) {
      if (failed) {
        ErrorText = NamedText(Cz("Chyba při čtení soub. "), name, ".");
        run.errorFileFailed = true;
      }
      break;
    }
    // The same guards as the re-check's: a number of no live record lists
    // nothing, and a data error ends the listing with its text for the
    // protocol instead of ending it as if every record were listed.
    const TListedMove moved = GotoListedRecord(c, n);
    if (moved == TListedMove::Failed) break;
    if (moved == TListedMove::PassedOver) continue;
    ShowRecordPosition(CurrentTask);
    const std::string head = Cz("Doklad č. ") + std::to_string(n);
    Line(run, "\r\n" + head, channels, true);
    Line(run, std::string(head.size(), '-'), channels, false);
    if (WriteRecordOverview) WriteRecordOverview(run.protocol);
  }
  ::close(fd);
}

bool LockCheckFiles(TCheckRun& run) {
  TDataComplex* c = TaskComplex();
  if (!c) InternalErrorHalt(5079);
  for (;;) {
    const bool both = LockFileName(run.erkName) && LockFileName(run.erqName);
    if (both) {
      BeginBatch(c, 0, 0, true, &run.protocol);
      ErrorText = DataErrorText;
      DataErrorText.clear();
      run.locked = ErrorText.empty();
      if (run.locked) return true;
      EndBatch(c, 0, 0);
    }
    UnlockFileName(run.erkName);
    UnlockFileName(run.erqName);
    bool cancelled = false;
    const bool again = AskYesNo(0, 0, ErrorText, Cz("Bude proveden nový pokus."), Cz("Akce bude utípnuta !"),
                                false, cancelled);
    if (!again && !cancelled) return false;
    ErrorText.clear();
  }
}

void UnlockCheckFiles(TCheckRun& run) {
  if (!run.locked) return;
  TDataComplex* c = TaskComplex();
  if (!c) InternalErrorHalt(5078);
  UnlockFileName(run.erkName);
  UnlockFileName(run.erqName);
  // The complex must not keep the run's protocol: it is freed with the run.
  EndBatch(c, 0, 0);
  run.locked = false;
}

void RunCheckProgram(std::string_view title, std::string_view library, uint8_t memberType, int32_t& count,
                     bool errorsOnly, std::string_view programName) {
  ErrorText.clear();
  const std::string savedHelp = GetHelpLine();
  SetHelpLine("");
  auto program = std::make_unique<TTaskProgram>();
  TTaskProgram& p = *program;
  p.Kind = 1;
  TCheckRun run(p);
  bool working = false;
  std::string renameMessage;
  std::string untold;  // the run's failure, which a protocol that failed cannot take

  LoadStoredProgram(p, library, memberType, programName);
  const bool loaded = ErrorText.empty() && BindProgramBases(p);
  if (loaded && !TaskComplex()) SetErrorTextCz("Úloha nemá otevřený datový komplex.");
  if (loaded && ErrorText.empty()) {
    // A flag left by the statement editor would hold back the run's own
    // order statements.
    CurrentTask->OnlineRun = 0;
    p.Unattended = 0;
    p.Title = std::string(title.substr(0, 17));
    p.ErrorsOnly = errorsOnly ? 1 : 0;
    const std::string base = ErrorFileBaseName();
    // The previous run's file in another letter case is the one read and
    // replaced, or a second file of the name would be left beside it.
    run.erkName = platform::ResolvePath(base + ".erk");
    run.erqName = base + ".erq";
    HookBeginWork();
    working = true;
    p.Protocol = &run.protocol;

    bool cancelled = false;
    if (count == 0) ChooseProtokolOutput(run.protocol, Cz("kontrol"), 7, cancelled);
    // Not unattended: the page stop waits and "Přeruš" asks.
    if (!cancelled) OpenProtokol(run.protocol, p.Unattended != 0, &p.AbortFlag);
    if (!cancelled && ErrorText.empty()) {
      p.ChannelMask = 7;
      BuildRightsCopies(p, run.protocol.print || run.protocol.disk, 2, 254);
      bool go = LockCheckFiles(run);
      if (go && errorsOnly) {
        run.erkFd = platform::OpenOs(OsName(run.erkName), O_RDONLY | O_CLOEXEC);
        if (run.erkFd < 0) {
          ShowErrorBox(Cz("Chybový soubor neexistuje."));
          go = false;
        }
      }
      if (go) {
        // A file of its own: what may be done to the old one is decided at the end.
        if (!run.erq.Create(run.erqName, platform::kKeepMode, run.erqName))
          ShowErrorBox(Cz("Nový chybový soubor nelze vytvořit."));
        PrintProtocolHeading(p);
        if (!p.AbortFlag && ErrorText.empty()) {
          DataErrorText.clear();
          SetHelpLine(Cz("Probíhá program kontrol."));
          if (errorsOnly)
            RecheckErrorRecords(run);
          else
            CheckAllRecords(run);
          SetHelpLine("");
        }
        ClearProtokolPending(run.protocol);
        CloseFd(run.erkFd);
        if (p.AbortFlag || run.errorFileFailed || !ErrorText.empty()) {
          run.erq.Abandon();  // the ".erq" stays for the listing
        } else {
          // The new file is complete on disk first; then it takes the old
          // one's place in one step, so a failure leaves the old file there.
          const std::string erk = platform::PathToOs(run.erkName);
          const bool made = run.erq.Commit();
          // An old file marked read-only is neither replaced nor deleted.
          struct stat st;
          const bool readOnly = ::stat(erk.c_str(), &st) == 0 && S_ISREG(st.st_mode) && platform::ReadOnlyFile(erk, st);
          if (made && !readOnly && platform::RenameOs(platform::PathToOs(run.erqName), erk)) {
            run.replaced = true;
            platform::SyncParentFolder(run.erkName);
          } else {
            // The new file cannot take the old one's place: the old one goes
            // all the same, as it no longer lists this run's records.
            if (!readOnly) platform::UnlinkOs(erk);
            if (::access(erk.c_str(), F_OK) == 0)
              ShowErrorBox(NamedText(Cz("Původní (vstupní) chybový soubor nelze zrušit ! ("), run.erkName, ")"));
            else
              renameMessage = Cz("Chybovému souboru nelze dát definitivní jméno.");
          }
        }
        UnlockCheckFiles(run);
        if (p.AbortFlag) Line(run, Cz(">>>>>>>>  Kontrola přerušena operátorem <<<<<<<"), 7, true);
        if (!ErrorText.empty()) {
          if (IsProtokolStopped(run.protocol))
            untold = ErrorText;
          else
            Line(run, ShownText(ErrorText), 7, true);  // the protocol shows a name as the boxes do
          ErrorText.clear();
        }
        if (!renameMessage.empty()) Line(run, renameMessage, 7, true);
        // Read-only data refused the program's changes; the user learns how
        // many records kept their stored values.
        if (run.refusedWrites > 0)
          Line(run,
               ShownText(Cz("Změny vět, které program udělal, nebyly zapsány (počet vět: ") +
                         std::to_string(run.refusedWrites) + ")" + run.refusedText),
               7, true);
        if (TaskOption(kListToCheckProt)) {
          ListErrorRecords(run, 2);
          if (!ErrorText.empty()) {
            Line(run, ShownText(ErrorText), 7, true);
            ErrorText.clear();
          }
        }
        Line(run, "", 7, true);
        Line(run, Cz("Konec kontroly dávky."), 7, true);
        Line(run, "", 7, true);
        count = run.errorRecords;
        CloseProtokol(run.protocol);
        HookEndWork();
        working = false;
      }
    }
  }
  // Clean-up in every case; batch mode ends before the program is freed.
  UnlockCheckFiles(run);
  CloseFd(run.erkFd);
  run.erq.Abandon();
  if (working) HookEndWork();
  p.Protocol = nullptr;
  FreeProgramContext(p);
  if (ErrorText.empty()) ErrorText = untold;
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  SetHelpLine(savedHelp);
}

}  // namespace qvo
