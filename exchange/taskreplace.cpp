/*
 * Empties task data files and fills them with records already converted in memory, so that all the
 * tasks given change together or get their old files back. StoreConvertedTasks checks every task
 * first, then begins the swap, resets each complex, writes and commits its records and at last
 * commits the swap; a failure on the way closes the new files and rolls back. The small functions
 * at the end serve the reading side, which fills the current task's buffer and takes it away as an
 * image. Failures travel in the globals DataErrorText and ErrorText, so these are saved and
 * cleared around the clean-up steps.
 */
#include "exchange/taskreplace.h"

#include <cstring>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "tasks/dataswap.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

struct TComplexFiles {
  std::string data, index;
  // The same files as named on the disk, which may differ in letter case.
  std::string diskData, diskIndex;
};

TComplexFiles FilesOf(TDataComplex* c) {
  TComplexFiles f;
  // Without an open file block the names stay empty, which callers test before touching a file.
  if (!c || !c->FileBlock) return f;
  f.data = BTDataFileName(c->FileBlock);
  f.index = BTIndexFileName(c->FileBlock);
  f.diskData = platform::ResolvePath(f.data);
  f.diskIndex = platform::ResolvePath(f.index);
  return f;
}

void EngineFailure(TDataComplex* c) {
  // The first failure wins: a text already set is kept.
  if (!DataErrorText.empty()) return;
  if (c && c->FileBlock) IsamErrorFileName = BTDataFileNameKeepError(c->FileBlock);
  SetDataErrorText(IsamErrorText(BTStatus.code));
}

// Opens the complex's files again with its flags, positioned before its
// first record.
bool Reopen(TDataComplex* c, const TComplexFiles& f) {
  for (;;) {
    BTOpenFileBlock(c->FileBlock, f.data + ";" + f.index, c->ReadOnlyFile, false, false, c->ReadOnly);
    if (BTStatus.ok) break;
    if (!RetryOnLockConflict(c, false)) break;
  }
  if (!BTStatus.ok) {
    // A null FileBlock marks the complex as closed; StoreConvertedTasks looks for it when it opens
    // the old files again.
    c->FileBlock = nullptr;
    IsamErrorFileName = f.data;
    SetDataErrorText(IsamErrorText(BTStatus.code));
    return false;
  }
  c->RecNo = 0;
  c->AtEnd = true;
  c->BlockMode = false;
  c->BlockPos = 0;
  c->BlockCount = c->BlockCapacity;
  c->State = 0;
  GoTop(c);
  return DataErrorText.empty();
}

bool Close(TDataComplex* c) {
  ReleaseComplexLocks(c);
  for (;;) {
    BTCloseFileBlock(c->FileBlock);
    // Code 10160 counts as closed, just like success.
    if (BTStatus.ok || BTStatus.code == 10160) break;
    if (!RetryOnLockConflict(c, false)) break;
  }
  if (!BTStatus.ok && BTStatus.code != 10160) {
    EngineFailure(c);
    return false;
  }
  // Reached only after a successful close; a failed one keeps the handle.
  c->FileBlock = nullptr;
  return true;
}

// The file of the complex that may only be read ("": none): a new complex
// would open read-only as well and drop every record written into it.
std::string ReadOnlyFileOf(TDataComplex* c, const TComplexFiles& f) {
  for (const std::string* file : {&f.diskData, &f.diskIndex}) {
    bool failed = false;
    // A failed attribute query does not count as read-only; the complex's own flags still decide
    // below.
    if (platform::FileExists(*file) && FileIsReadOnly(*file, failed) && !failed) return *file;
  }
  return c->ReadOnly || c->ReadOnlyFile ? f.data : std::string();
}

// True, with DataErrorText naming the file, when the data may only be read.
bool RefusedAsReadOnlyData(TDataComplex* c, const TComplexFiles& f) {
  const std::string file = ReadOnlyFileOf(c, f);
  if (file.empty()) return false;
  SetDataErrorText(NamedText(Cz("Soubor "), file, Cz(" je jen pro čtení, data úlohy do něj nelze zapsat.")));
  return true;
}

}  // namespace

void ResetTaskData(TDataComplex* c) {
  if (!c || !c->FileBlock) return;
  if (!IsComplexFree(c, {})) {
    SetDataErrorTextCz("Tuto úlohu má spuštěnu alespoň jeden další uživatel. Nelze provést reset TK3.");
    return;
  }
  // The names are taken before Close, which clears the file block they are derived from.
  const TComplexFiles f = FilesOf(c);
  if (f.data.empty() || f.index.empty()) {
    EngineFailure(c);
    return;
  }
  if (RefusedAsReadOnlyData(c, f)) return;
  // The record in hand belongs to the old data: it is dropped with them.
  c->State = 0;
  if (!Close(c)) return;
  const bool dataAside = SetAsideDataFile(f.data);
  // The index is tried only once the data file is aside, so dataAside alone tells what has to be
  // put back.
  if (!dataAside || !SetAsideDataFile(f.index)) {
    // The complex opens again on its own files; the user reads why the
    // reset failed, once.
    const std::string text = DataErrorText;
    DataErrorText.clear();
    if (dataAside) PutBackDataFile(f.data);
    DataErrorText.clear();
    Reopen(c, f);
    DataErrorText = text;
    return;
  }
  const std::string savedExt = CurrentDataExt;
  // CurrentDataExt is global; it holds the complex's kind only while the new files are created.
  CurrentDataExt = c->Kind;
  CreateComplex(c, f.data + ";" + f.index, c->Keys, c->Fields);
  CurrentDataExt = savedExt;
  if (!DataErrorText.empty()) return;
  Reopen(c, f);
}

// A task with no records ends up empty. A record refused without an error text is counted in the
// task's refused and does not stop the store; an error text stops it and brings the old data back.
bool StoreConvertedTasks(std::vector<TConvertedTask>& tasks) {
  const uint16_t current = CurrentTaskNo;
  std::vector<TComplexFiles> files;
  std::vector<std::string> list;
  for (const TConvertedTask& t : tasks) {
    TTaskRec* task = ActiveTask(t.taskNo);
    TDataComplex* c = task ? task->Complex.get() : nullptr;
    files.push_back(FilesOf(c));
    if (files.back().data.empty() || files.back().index.empty()) {
      EngineFailure(c);
      return false;
    }
    // Refused before any file is set aside.
    if (RefusedAsReadOnlyData(c, files.back())) return false;
    list.push_back(files.back().data);
    list.push_back(files.back().index);
  }
  // Up to here no file has been changed, so the earlier returns need no rollback.
  if (!BeginDataSwap(list)) return false;
  size_t reset = 0;
  bool ok = true;
  for (; ok && reset < tasks.size(); ++reset) {
    ResetTaskData(ActiveTask(tasks[reset].taskNo)->Complex.get());
    ok = DataErrorText.empty();
    platform::KillPoint("reset");
  }
  // The loop increments even after a failure. If the third of three resets fails, reset goes from
  // 2 to 3 and back to 2, and the rollback closes tasks 0 and 1.
  if (!ok) --reset;  // a failed reset has put its complex back itself
  for (size_t i = 0; ok && i < tasks.size(); ++i) {
    if (!SwitchToActiveTask(tasks[i].taskNo)) {
      ok = false;
      break;
    }
    TDataComplex* c = CurrentTask->Complex.get();
    const size_t len = size_t(c->RecordLength());
    tasks[i].refused = 0;
    for (const std::string& image : tasks[i].records) {
      // A false result without a text still has to count as a failure, hence the placeholder text.
      if (!NewRecord(c) && DataErrorText.empty()) DataErrorText = kShownText;
      if (!DataErrorText.empty()) break;
      std::memcpy(c->Buffer, image.data(), std::min(len, image.size()));
      MarkRecordModified(c);
      std::string mark;
      const bool written = WritePendingRecord(c, mark).Written();
      if (!DataErrorText.empty()) break;
      if (!written) {
        // The refused record is blanked so that it does not stay in hand when the next one begins.
        BlankNewRecord(c);
        ++tasks[i].refused;
      }
      platform::KillPoint("records");
    }
    if (DataErrorText.empty() && !CommitComplex(c) && DataErrorText.empty()) DataErrorText = kShownText;
    // The new data replace the old ones only when they hold every record
    // taken: one the data layer refused keeps the old data.
    const int32_t expected = int32_t(tasks[i].records.size()) - tasks[i].refused;
    // With 5 images and 1 refused, 4 live records are expected; any other count fails the whole
    // store.
    if (DataErrorText.empty() && LiveRecCount(c) != expected)
      SetDataErrorText(NamedText(Cz("Soubor "), files[i].data,
                                 Cz(" převzal ") + std::to_string(LiveRecCount(c)) + Cz(" vět z ") +
                                     std::to_string(expected) + Cz(", data úlohy zůstala beze změny.")));
    // Both files are synced before the swap can be committed, since the commit gives up the old
    // data.
    ok = DataErrorText.empty() && SyncDataFile(files[i].data) && SyncDataFile(files[i].index);
  }
  if (ok) ok = CommitDataSwap();
  if (!ok) {
    // The new files are closed and the old ones put back under the open
    // handles' names.
    const std::string text = DataErrorText.empty() ? ErrorText : DataErrorText;
    DataErrorText.clear();
    for (size_t i = 0; i < reset; ++i) {
      TDataComplex* c = ActiveTask(tasks[i].taskNo)->Complex.get();
      // The record in hand belongs to the new files and is dropped before they close.
      c->State = 0;
      if (c->FileBlock) Close(c);
      DataErrorText.clear();
    }
    const bool back = RollBackDataSwap();
    std::string again = back ? std::string() : DataErrorText;
    DataErrorText.clear();
    for (size_t i = 0; i < tasks.size(); ++i) {
      TDataComplex* c = ActiveTask(tasks[i].taskNo)->Complex.get();
      // Only closed complexes are opened; tasks whose reset never began still have their handles.
      if (!c->FileBlock) Reopen(c, files[i]);
    }
    DataErrorText = text;
    // A failed rollback is reported in place of the first error.
    if (!again.empty()) DataErrorText = again;
  }
  // The text is put aside because the switch back to the caller's task runs with a clean error
  // state.
  const std::string pending = DataErrorText;
  DataErrorText.clear();
  SwitchToActiveTask(current);
  ErrorText.clear();
  DataErrorText = pending;
  return ok;
}

bool TaskHasDataComplex(uint16_t n) {
  const TTaskRec* t = ActiveTask(n);
  return t && t->Complex && t->Complex->Fields;
}

bool ResetAllTaskData() {
  if (!CurrentTask || ActiveTaskCount() == 0) return false;
  std::vector<TConvertedTask> all;
  for (uint16_t n = 1; n <= ActiveTaskCount(); ++n)
    if (TaskHasDataComplex(n)) all.push_back({n, {}, 0});
  // Empty record lists make the store a pure reset, still all tasks or none.
  return StoreConvertedTasks(all);
}

bool MoveDataErrorText() {
  if (DataErrorText.empty()) return false;
  // An ErrorText already present is kept and the data error dropped, yet the result is true.
  if (ErrorText.empty()) ErrorText = DataErrorText;
  DataErrorText.clear();
  return true;
}

bool ReadInFlag(const std::string& text, size_t i, char& c) {
  const std::string no = std::to_string(i);
  if (text.size() != 1) {
    SetErrorText(Cz("Příznak IN u pole č.") + no + Cz(" má délku <> 1 !"));
    return false;
  }
  c = text[0];
  if (c != '0' && c != '1' && c != '2' && c != '9') {
    SetErrorText(Cz("Příznak IN u pole č.") + no + Cz(" má nesprávnou hodnotu '") + c + "' !");
    return false;
  }
  return true;
}

void StartConvertedRecord() {
  if (CurrentTask && CurrentTask->Complex) BlankNewRecord(CurrentTask->Complex.get());
}

uint64_t ConvertedBytesCap = uint64_t(512) << 20;

// The caller keeps held across tasks, so the cap of 536,870,912 bytes covers the whole import;
// exactly that amount still passes.
bool HoldConvertedBytes(uint64_t& held, uint64_t bytes) {
  held += bytes;
  if (held <= ConvertedBytesCap) return true;
  if (ErrorText.empty()) SetErrorTextCz("Data souboru jsou příliš rozsáhlá, nelze je převzít !");
  return false;
}

// Counts capacity, not size, because that is the memory the string occupies.
uint64_t ConvertedRecordBytes(const std::string& record) { return sizeof(std::string) + record.capacity(); }

// Needs a current task with a complex. The image is the raw buffer at full record length, which
// StoreConvertedTasks copies back unchanged; the buffer is blanked for the next record.
std::string TakeConvertedRecord() {
  TDataComplex* c = CurrentTask->Complex.get();
  std::string image(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
  BlankNewRecord(c);
  return image;
}

}  // namespace qvo
