/*
 * Keeps one on-line check program per active task and runs its functions against saved states of
 * its data. InstallOnlineProgram loads and binds the program, runs its initialisation section
 * twice and stores the results as swap slots 0 and 1; slot 2 holds the state after the entry
 * function. An entry point reads a slot back before it runs a function, so changes an earlier run
 * made in the data blocks do not carry over. Errors travel through the global ErrorText, which the
 * entry points cut into their message and clear. CurrentTask selects the program, so it must be
 * set before a call.
 */
#include "lang/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "common/failure.h"
#include "common/helpline.h"
#include "common/protokol.h"
#include "lang/interp.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

struct TOnlineProgram {
  TTaskProgram program;
  TProtokol protocol;
  std::string swapFolder;  // private folder (mode 0700) holding the three swap files
  bool fieldChecks = false;  // the field-check flag
};

// A null key is never stored, since InstallOnlineProgram returns early without a task. Finding an
// entry for CurrentTask therefore also proves that CurrentTask is not null.
std::map<const TTaskRec*, std::unique_ptr<TOnlineProgram>>& Table() {
  static std::map<const TTaskRec*, std::unique_ptr<TOnlineProgram>> t;
  return t;
}

// An empty swapFolder means there is no folder, so a second call does nothing. The files go first
// because rmdir removes only an empty folder; unlink on a slot that was not written fails and is
// ignored.
void RemoveSwapFiles(TOnlineProgram& o) {
  if (o.swapFolder.empty()) return;
  for (int slot = 0; slot < 3; ++slot) ::unlink((o.swapFolder + "swap" + char('0' + slot)).c_str());
  ::rmdir(o.swapFolder.c_str());
  o.swapFolder.clear();
}

// A null task drops the programs of all tasks. The swap files must go before the entry is erased,
// because the entry holds the folder's name.
void Drop(const TTaskRec* task) {
  auto& t = Table();
  if (!task) {
    for (auto& [k, v] : t) RemoveSwapFiles(*v);
    t.clear();
    return;
  }
  auto it = t.find(task);
  if (it == t.end()) return;
  RemoveSwapFiles(*it->second);
  t.erase(it);
}

TOnlineProgram* Current() {
  RegisterTaskSideTable(Drop);
  auto it = Table().find(CurrentTask);
  return it == Table().end() ? nullptr : it->second.get();
}

// write may take fewer bytes than asked: if 60 of 100 are taken, p moves on by 60 and the next
// round writes the other 40.
bool WriteAll(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// The task's "on-line program runs" mark (and, for a field check, the
// program's and the record's field-check marks) while a run lasts, however
// it ends: an internal error that the editor shows and goes on from leaves
// none of them set.
struct TOnlineRunScope {
  explicit TOnlineRunScope(TOnlineProgram* o = nullptr) : checks(o) {
    CurrentTask->OnlineRun = 1;
    if (checks) {
      checks->fieldChecks = true;
      checks->program.FieldCheckFlag = 1;
    }
  }
  ~TOnlineRunScope() {
    if (CurrentTask) CurrentTask->OnlineRun = 0;
    if (checks) {
      checks->fieldChecks = false;
      checks->program.FieldCheckFlag = 0;
    }
  }
  TOnlineProgram* checks;
};

// Runs function F of the on-line program in function mode; a message is
// taken out of ErrorText, cut to 80 characters.
void RunFunction(TOnlineProgram& o, int f, std::string& message, bool fieldCheck = false) {
  TTaskProgram& p = o.program;
  {
    TOnlineRunScope run(fieldCheck ? &o : nullptr);
    p.AbortFlag = 0;
    ClearProtokolPending(o.protocol);
    // Function numbers start at 1, so function 3 is Functions[2]; callers check the number with
    // ValidFunction first.
    RunProgram(p, p.Functions[size_t(f) - 1].FirstStatement, kRunToEnd, f);
  }
  // The first message wins: one already in message is kept. ErrorText is cleared in either case,
  // because later steps would take a text left there for their own failure.
  if (!ErrorText.empty()) {
    if (message.empty()) message = ErrorText.substr(0, 80);
    ErrorText.clear();
  }
}

bool Usable(const TOnlineProgram* o) { return o && o->program.Kind == 1 && !o->program.Functions.empty(); }

bool ValidFunction(const TOnlineProgram& o, int32_t f) { return f >= 1 && size_t(f) <= o.program.Functions.size(); }

}  // namespace

TTaskProgram* OnlineProgramOf(const TTaskRec* task) {
  auto it = Table().find(task);
  return it == Table().end() ? nullptr : &it->second->program;
}

TTaskRec* EndSubtaskProgram(TTaskRec* task) { return task; }

std::string SwapFileName(int slot) {
  TOnlineProgram* o = Current();
  if (!o || o->swapFolder.empty() || slot < 0 || slot > 2) return {};
  return o->swapFolder + "swap" + char('0' + slot);
}

// Layout: the data blocks in order without their sizes, a 4-byte vector count, then for each
// vector its used bytes and item count (4 bytes each) and its data. A vector with 12 used bytes
// takes 8 + 12 = 20 bytes. Block sizes come from the program, so a slot fits only the program that
// wrote it.
bool WriteSwapFile(int slot) {
  TOnlineProgram* o = Current();
  if (!o) return false;
  if (slot < 0 || slot > 2) InternalErrorHalt(7854);
  const std::string name = SwapFileName(slot);
  const int fd = name.empty() ? -1 : ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetErrorText(Cz("Chyba založení odkládacího souboru !"));
    return false;
  }
  TTaskProgram& p = o->program;
  bool ok = true;
  for (const auto& b : p.DataBlocks) ok = ok && WriteAll(fd, b.data(), b.size());
  // The vector buffers in handle order: count, then per vector its items.
  uint8_t head[4];
  platform::LePutU32(head, uint32_t(p.VectorBuffers.size()));
  ok = ok && WriteAll(fd, head, 4);
  for (const auto& v : p.VectorBuffers) {
    uint8_t h[8];
    // A null buffer is written as 0 bytes and 0 items, not skipped: handles are positions, and
    // leaving one out would shift the handles of the vectors after it.
    const uint32_t used = v ? uint32_t(v->used) : 0;
    platform::LePutU32(h, used);
    platform::LePutU32(h + 4, v ? v->count : 0);
    ok = ok && WriteAll(fd, h, 8) && (used == 0 || WriteAll(fd, v->data.data(), used));
  }
  if (!ok) SetErrorText(Cz("Chyba zápisu do odkládacího souboru !"));
  if (::close(fd) != 0 && ok) {
    SetErrorText(Cz("Chyba uzavření odkládacího souboru !"));
    ok = false;
  }
  return ok;
}

// Overwrites the data blocks in place, so addresses into them stay good, but rebuilds
// VectorBuffers; a TVectList pointer taken before the call may dangle after it. When a read fails,
// the blocks may already be partly overwritten.
bool ReadSwapFile(int slot) {
  TOnlineProgram* o = Current();
  if (!o) return false;
  if (slot < 0 || slot > 2) InternalErrorHalt(7854);
  const std::string name = SwapFileName(slot);
  const int fd = name.empty() ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErrorText(Cz("Chyba otevření odkládacího souboru !"));
    return false;
  }
  TTaskProgram& p = o->program;
  // The vectors of a dynamic array live in the array's own block, which no
  // slot holds: they keep their contents, and get handles after the ones
  // read back, so that no vector of the slot shares one of theirs.
  std::vector<std::pair<uint8_t*, std::unique_ptr<TVectList>>> dynamic;
  for (size_t n = 1; n <= p.Variables.size() && n <= p.VarOwnBlock.size() && n <= p.VarExtent.size(); ++n) {
    if (p.Variables[n - 1].Type != kTypeVect || !p.VarOwnBlock[n - 1]) continue;
    uint8_t* block = p.VarOwnBlock[n - 1].get();
    for (size_t at = 0; at + kVectSlotSize <= p.VarExtent[n - 1]; at += kVectSlotSize) {
      // Moving the buffer out leaves null behind, so a second slot with the same handle fails this
      // test and is set to 0. One list thus never ends up under two slots.
      const uint32_t h = platform::LeGetU32(block + at);
      if (h >= 1 && h <= p.VectorBuffers.size() && p.VectorBuffers[h - 1])
        dynamic.emplace_back(block + at, std::move(p.VectorBuffers[h - 1]));
      else
        platform::LePutU32(block + at, 0);
    }
  }
  p.VectorBuffers.clear();
  bool ok = true;
  for (auto& b : p.DataBlocks) ok = ok && ReadAll(fd, b.data(), b.size());
  uint8_t head[4];
  ok = ok && ReadAll(fd, head, 4);
  const uint32_t n = ok ? platform::LeGetU32(head) : 0;
  for (uint32_t i = 0; ok && i < n && i < 65536; ++i) {
    uint8_t h[8];
    ok = ReadAll(fd, h, 8);
    if (!ok) break;
    auto v = std::make_unique<TVectList>();
    const uint32_t used = platform::LeGetU32(h);
    if (used > uint32_t(kVectListMaxBytes)) {
      ok = false;
      break;
    }
    v->capacity = int32_t(used);
    v->used = int32_t(used);
    v->count = uint16_t(platform::LeGetU32(h + 4));
    v->data.resize(used);
    ok = used == 0 || ReadAll(fd, v->data.data(), used);
    p.VectorBuffers.push_back(std::move(v));
  }
  // The handle is the table's size after the push: with 3 vectors read back and 2 kept, the kept
  // ones get handles 4 and 5. This runs after a failed read too, so the arrays are not left with
  // handles of the old numbering.
  for (auto& [slot, v] : dynamic) {
    p.VectorBuffers.push_back(std::move(v));
    platform::LePutU32(slot, uint32_t(p.VectorBuffers.size()));
  }
  if (!ok) SetErrorText(Cz("Chyba čtení odkládacího souboru !"));
  if (::close(fd) != 0 && ok) {
    SetErrorText(Cz("Chyba uzavření odkládacího souboru !"));
    ok = false;
  }
  return ok;
}

// Entry starts from slot 1, the state after initialisation; exit starts from slot 2, the state the
// entry function left. Entry saves that state even when its function ended with a message.
void RunDedEntryExit(bool entry, std::string& message) {
  TOnlineProgram* o = Current();
  if (!Usable(o)) return;
  TTaskProgram& p = o->program;
  const int32_t f = entry ? p.EntryFunction : p.ExitFunction;
  if (!ValidFunction(*o, f)) return;
  if (!ReadSwapFile(entry ? 1 : 2)) {
    message = ErrorText.substr(0, 80);
    ErrorText.clear();
    return;
  }
  p.ResultWord = 0;
  RunFunction(*o, f, message);
  CloseProtokolExtraFile(o->protocol);
  if (entry && !WriteSwapFile(2)) {
    if (message.empty()) message = ErrorText.substr(0, 80);
    ErrorText.clear();
  }
}

void RunDedKeyFunction(int key, std::string& text, size_t maxLength, std::string& message) {
  text.clear();
  TOnlineProgram* o = Current();
  if (!Usable(o) || key == 0) return;
  TTaskProgram& p = o->program;
  if (key < 1 || key > 3) InternalErrorHalt(573);
  const int32_t f = key == 1 ? p.KeyFunction1 : key == 2 ? p.KeyFunction2 : p.KeyFunction3;
  if (!ValidFunction(*o, f)) return;
  if (!ReadSwapFile(0)) {
    message = ErrorText.substr(0, 80);
    ErrorText.clear();
    return;
  }
  RunFunction(*o, f, message);
  CloseProtokolExtraFile(o->protocol);
  // The result is a length byte followed by the characters, cut to maxLength: a length of 12 with
  // maxLength 8 gives the first 8 characters. Without a held character result text stays empty.
  if (p.Result.Storage == kValueHeld && p.Result.Type == kTypeChar && p.Result.Address) {
    const uint8_t len = p.Result.Address[0];
    text.assign(reinterpret_cast<const char*>(p.Result.Address + 1), std::min<size_t>(len, maxLength));
  }
}

// A task without a program or without a delete function may delete, as allowed starts as true.
// Once there is such a function, a failed slot read, a missing result or a false answer turns it
// to false.
void RunDeleteEvent(bool& allowed, std::string& message) {
  allowed = true;
  TOnlineProgram* o = Current();
  if (!Usable(o)) return;
  TTaskProgram& p = o->program;
  if (!ValidFunction(*o, p.DeleteFunction)) return;
  if (!ReadSwapFile(0)) {
    // The function that decides cannot run: nothing is allowed.
    message = ErrorText.substr(0, 80);
    ErrorText.clear();
    allowed = false;
    return;
  }
  RunFunction(*o, p.DeleteFunction, message);
  CloseProtokolExtraFile(o->protocol);
  // A run that gave no answer (it ended on an error or HALT) allows nothing.
  if (p.Result.Storage == 0)
    allowed = false;
  else if (p.Result.Storage == kValueHeld && p.Result.Type == kTypeBool && p.Result.Address)
    allowed = p.Result.Address[0] != 0;
}

// Runs the functions listed for one field and combines their answers with a logical and. Each
// check starts from slot 0, so it does not see what the one before did to the data blocks. A
// message stops the row, while a plain false answer lets the remaining checks run.
bool RunFieldChecks(uint8_t* fieldAddress, uint16_t fieldSize, int8_t format, std::string& message, bool& ran,
                    TTaskItemNo& requested, bool all, uint8_t taskPosition, TTaskItemNo item) {
  bool result = true;
  message.clear();
  ran = false;
  requested = TTaskItemNo();
  const uint16_t fieldNo = item.value;
  TOnlineProgram* o = Current();
  if (!o || o->program.Kind != 1 || o->program.FieldChecks.empty()) return true;
  TTaskProgram& p = o->program;
  p.ResultWord = 0;
  // A field beyond the rows has no checks.
  if (fieldNo < 1 || fieldNo > p.FieldChecks.size()) return true;
  // A 0 ends the row: with 3, 5, 0 functions 3 and 5 are taken in turn. A number outside the
  // function table ends it as well.
  for (uint16_t f : p.FieldChecks[fieldNo - 1]) {
    if (f == 0) break;
    if (!ValidFunction(*o, f)) break;
    const TProgFunction& fn = p.Functions[f - 1];
    if (!all && fn.Online == 0) continue;
    p.AbortFlag = 0;
    ClearProtokolPending(o->protocol);
    // The function's first parameter becomes a task-field variable at fieldAddress. Slot, size,
    // format and field number are set before each run, since the same function may be listed for
    // several fields; a null address is bound with size 0.
    if (fn.FirstParam >= 1 && fn.FirstParam <= p.Variables.size()) {
      TProgVariable& v = p.Variables[fn.FirstParam - 1];
      v.Storage = kStoreTaskField;
      v.TaskSlot = taskPosition;
      v.Size = fieldSize;
      v.Decimals = format;
      v.FieldNo = fieldNo;
      v.DimCount = 0;
      BindVariable(p, fn.FirstParam, fieldAddress, fieldAddress ? fieldSize : 0);
      // The parameter is the program's only way to the task when no variable
      // names it: its rights copy is made here, as the installation does.
      BuildRightsCopy(p, taskPosition, true, 0, 255);
    }
    if (!ReadSwapFile(0)) {
      message = ErrorText.substr(0, 80);
      ErrorText.clear();
      break;
    }
    RunFunction(*o, f, message, true);
    // Takes the result word as it stands after the latest run, so with several checks the caller
    // gets the last one's word.
    requested = TTaskItemNo(p.ResultWord);
    ran = true;
    if (!message.empty()) {
      result = false;
      break;
    }
    // A check that ended before its RETURN (HALT) has not passed.
    if (p.Result.Storage == 0) {
      result = false;
      continue;
    }
    if (!(p.Result.Storage == kValueHeld && p.Result.Type == kTypeBool && p.Result.Address)) {
      ProgramFault(987);
      message = ErrorText.substr(0, 80);
      ErrorText.clear();
      break;
    }
    result = result && p.Result.Address[0] != 0;
  }
  CloseProtokolExtraFile(o->protocol);
  return result;
}

namespace {

// Back to the editor's protocol: screen record and extra file, defaults.
void ReopenEditorProtocol(TOnlineProgram& o, TProtokolScreenRecord* screenRecord, std::string_view extraFileName) {
  InitProtokol(o.protocol);
  SetProtokolScreenRecord(o.protocol, screenRecord, extraFileName);
  OpenProtokol(o.protocol, false, &o.program.AbortFlag);
  o.program.ChannelMask = 15;
}

}  // namespace

// Needs both marks, the task's and the program's: CheckCurrentRecord and the delete event set only
// the first and so give false here.
bool OnlineFieldChecksRunning() {
  TOnlineProgram* o = Current();
  return o && CurrentTask->OnlineRun && o->fieldChecks;
}

// Runs the statements after the initialisation section on the state of slot 1. The editor's
// protocol is closed for the run and opened again at the end, whether or not the check could run.
void CheckCurrentRecord(std::string_view protocolFile, TProtokolScreenRecord* screenRecord,
                        std::string_view extraFileName, int& errorFlag, std::string& message) {
  message.clear();
  TOnlineProgram* o = Current();
  if (!o || o->program.Kind != 1) return;
  TTaskProgram& p = o->program;
  {
    TOnlineRunScope run;
    CloseProtokol(o->protocol);
    InitProtokol(o->protocol);
    if (errorFlag == 0) {
      SetProtokolFile(o->protocol, protocolFile, false);
      OpenProtokol(o->protocol, false, &p.AbortFlag);
    }
    if (ErrorText.empty()) {
      p.ChannelMask = 7;
      ReadSwapFile(1);
    }
    if (ErrorText.empty()) {
      p.ErrorFlag = 0;
      // A check the user broke off leaves its break-off behind: this check
      // must run, not report a record without findings.
      p.AbortFlag = false;
      RunProgram(p, p.InitLast + 1, kRunToEnd);
      errorFlag = p.ErrorFlag;
      p.FirstRecord = 0;
      // A run that broke off with an error counts as an erroneous record, whatever p.ErrorFlag
      // said.
      if (!ErrorText.empty()) {
        message = ErrorText.substr(0, 80);
        errorFlag = 1;
        ErrorText.clear();
      }
      CloseProtokol(o->protocol);
    } else {
      message = ErrorText.substr(0, 80);
      ErrorText.clear();
    }
  }
  ReopenEditorProtocol(*o, screenRecord, extraFileName);
}

// Wraps RunDeleteEvent in a protocol file of its own. The order matters because the editor and the
// report share one TProtokol: the editor's is closed first and opened again only after the report.
void RunDeleteEventLogged(std::string_view protocolFile, TProtokolScreenRecord* screenRecord,
                          std::string_view extraFileName, std::string& message, bool& allowed) {
  allowed = true;
  message.clear();
  TOnlineProgram* o = Current();
  if (!o) return;
  {
    TOnlineRunScope run;
    CloseProtokol(o->protocol);
    InitProtokol(o->protocol);
    SetProtokolFile(o->protocol, protocolFile, false);
    OpenProtokol(o->protocol, false, &o->program.AbortFlag);
    if (ErrorText.empty()) {
      o->program.ChannelMask = 7;
      RunDeleteEvent(allowed, message);
      // Closed also when the function ends with a message: the report is
      // complete on disk, and the editor's protocol that follows would
      // otherwise drop it with its files still open.
      CloseProtokol(o->protocol);
    } else {
      message = ErrorText.substr(0, 80);
      ErrorText.clear();
      // The delete function that decides did not run: nothing is allowed.
      if (Usable(o) && ValidFunction(*o, o->program.DeleteFunction)) allowed = false;
    }
  }
  ReopenEditorProtocol(*o, screenRecord, extraFileName);
}

void InstallOnlineProgram(std::string_view libraryPath, uint8_t memberType, std::string_view programName,
                          int16_t& result, std::string_view extraFileName, TProtokolScreenRecord* screenRecord) {
  RegisterTaskSideTable(Drop);
  TTaskRec* task = CurrentTask;
  if (!task) return;
  // A task must free its program before installing another; replacing the entry would destroy a
  // program that task->TaskProgram still points to.
  if (Table().count(task)) InternalErrorHalt(243);
  result = 0;
  ErrorText.clear();
  const std::string savedHelp = GetHelpLine();
  SetHelpLine(Cz("Probíhá instalace programu on-line kontrol ..."));
  auto o = std::make_unique<TOnlineProgram>();
  TOnlineProgram* op = o.get();
  // Entered before loading: Current, and through it the swap file functions and RunDedEntryExit,
  // finds the program only in the table, and FreeOnlineProgram needs the entry to clean up after a
  // failure.
  Table()[task] = std::move(o);
  task->TaskProgram = &op->program;  // for the layers below: the task has an on-line program
  TTaskProgram& p = op->program;
  p.Kind = 1;
  LoadStoredProgram(p, libraryPath, memberType, programName);
  if (ErrorText.empty()) {
    p.Title.clear();
    InitProtokol(op->protocol);
    SetProtokolScreenRecord(op->protocol, screenRecord, extraFileName);
    OpenProtokol(op->protocol, false, &p.AbortFlag);
    p.Protocol = &op->protocol;
    p.ChannelMask = 15;
    if (BindProgramBases(p)) BuildRightsCopies(p, true, 0, 255);
    p.ErrorsOnly = 0;
    DataErrorText.clear();
  }
  if (ErrorText.empty()) {
    // A private folder for the three swap files.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvo-swap-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) op->swapFolder = std::string(buf.data()) + "/";
    else SetErrorText(Cz("Chyba založení odkládacího souboru !"));
  }
  if (ErrorText.empty()) {
    {
      TOnlineRunScope run;
      // The first pass runs with the field-check mark on and becomes slot 0, the start for field
      // checks, key functions and the delete event. The second runs with it off and becomes slot
      // 1, for the entry function and the record check. OnlineFieldChecksRunning answers true in
      // the first pass and false in the second.
      op->fieldChecks = true;
      RunInitSection(p);
      if (ErrorText.empty()) WriteSwapFile(0);
      op->fieldChecks = false;
      if (ErrorText.empty()) RunInitSection(p);
      if (ErrorText.empty()) WriteSwapFile(1);
      if (ErrorText.empty()) {
        p.ResultWord = 0;
        std::string message;
        RunDedEntryExit(true, message);
        if (!message.empty()) ShowErrorBox(message);
        result = p.ResultWord != 0 ? int16_t(p.ResultWord) : int16_t(-2);
        // Without an entry function RunDedEntryExit returns before writing slot 2, so this write
        // is what gives the exit function a state to start from.
        if (ErrorText.empty()) WriteSwapFile(2);
      }
    }
  }
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
    FreeOnlineProgram();
    result = 0;
  }
  SetHelpLine(savedHelp);
}

void FreeOnlineProgram() {
  RegisterTaskSideTable(Drop);
  auto it = Table().find(CurrentTask);
  if (it == Table().end()) return;
  TOnlineProgram& o = *it->second;
  if (o.program.Kind != 1) InternalErrorHalt(285);
  if (!o.program.FieldChecks.empty()) CloseProtokol(o.protocol);
  RemoveSwapFiles(o);
  // The task is being closed: output its files could not take is told here.
  const std::string pending = ErrorText;
  // The caller's text is set aside so that only a text from the freeing itself is shown, and is
  // put back afterwards.
  ErrorText.clear();
  FreeProgramContext(o.program);
  if (!ErrorText.empty()) ShowErrorBox(ErrorText);
  ErrorText = pending;
  // TaskProgram points into the entry, so it is cleared before erase destroys the program.
  if (CurrentTask) CurrentTask->TaskProgram = nullptr;
  Table().erase(it);
}

}  // namespace qvo
