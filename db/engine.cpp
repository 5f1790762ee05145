// The entry layer of the engine: state checks, the list of open file-blocks
// and the journal epilogue of the changing operations.
#include "db/engine.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "common/failure.h"

namespace qvo {

namespace {

bool g_started = false;
bool g_exitInstalled = false;
std::vector<TFileBlock*> g_open;

// Closed handles are kept a while, emptied, before their memory goes back:
// the next open would otherwise get the same address, and a copy of the
// closed handle would reach the new file-block instead of failing.
constexpr size_t kRetiredKept = 1024;
struct RetiredHandles {
  std::deque<TFileBlock*> list;
  bool gone = false;  // past the end of the process: nothing is kept
  ~RetiredHandles() {
    for (TFileBlock* h : list) delete h;
    list.clear();
    gone = true;
  }
};
RetiredHandles g_retiredHandles;
std::deque<TFileBlock*>& g_retired = g_retiredHandles.list;

void Retire(TFileBlock* h) {
  if (g_retiredHandles.gone) {
    delete h;
    return;
  }
  *h = TFileBlock{};
  try {
    g_retired.push_back(h);
  } catch (...) {
    delete h;
    return;
  }
  if (g_retired.size() > kRetiredKept) {
    delete g_retired.front();
    g_retired.pop_front();
  }
}

// kOneBlock: the operation works on one file-block, so "no file-block" is
// no handle for it.
enum : unsigned { kCheckWrite = 1, kCheckKey = 2, kOneBlock = 4 };

bool IsOpen(TFileBlock* h) { return std::find(g_open.begin(), g_open.end(), h) != g_open.end(); }

// Entry: reset the status and check the engine, the handle, write access
// and the key number. A handle that is not one of the open file-blocks is
// never looked into: it may point to freed memory.
bool BTEnter(TFileBlock* h, unsigned flags = 0, int key = 0) {
  BTResetStatus();
  if (!g_started) {
    BTFail(10455);
    return false;
  }
  if (h == nullptr) {
    BTFail(10445);
    return false;
  }
  if (h == NoFileBlock()) {
    if (!(flags & (kCheckWrite | kCheckKey | kOneBlock))) return true;
    BTFail(10445);
    return false;
  }
  if (!IsOpen(h) || h->tag != kFileBlockTag) {
    BTFail(10445);
    return false;
  }
  if ((flags & kCheckWrite) && h->readOnly) {
    BTFail(10065);
    return false;
  }
  if ((flags & kCheckKey) && (key < 1 || key > h->keyCount)) {
    BTFail(10164);
    return false;
  }
  return true;
}

void BTLeave(TFileBlock* h) {
  if (!g_started || BTStatus.code == 10445) return;
  if (h && h != NoFileBlock() && IsOpen(h) && h->readOnly && BTStatus.code == 10140) BTFail(10397);
}

// Keys longer than 40 bytes are cut to 40. The usual short key is passed on
// as it is, without a copy.
const std::string& CutKey(const std::string& s, std::string& holder) {
  if (s.size() <= size_t(kMaxKeyLen)) return s;
  holder.assign(s, 0, size_t(kMaxKeyLen));
  return holder;
}
void CutKeyInPlace(std::string& s) {
  if (s.size() > size_t(kMaxKeyLen)) s.resize(size_t(kMaxKeyLen));
}

// Journal mode: a failed change is rolled back from the journal; a
// successful one is made durable and the journal cut.
void JournalEpilogue(TFileBlock& fb, bool isKeyOp, int32_t rollbackCode) {
  if (!BTStatus.ok) {
    BTResetStatus();
    ReplayJournal(fb);
    if (BTStatus.ok) BTFail(rollbackCode);
    else fb.damaged = true;
    return;
  }
  if (isKeyOp) {
    FlushJournal(fb);
    if (BTStatus.ok) FlushAll(fb, false);
    if (BTStatus.ok) BTFlushFile(fb.indexFile);
  } else {
    WriteHeader(fb, 0, 0);
    if (BTStatus.ok) BTFlushFile(fb.dataFile);
    fb.keys[0].headerDirty = false;
  }
  if (!BTStatus.ok) {
    BTResetStatus();
    ReplayJournal(fb);
    if (BTStatus.ok) BTFail(rollbackCode);
    else fb.damaged = true;
    return;
  }
  ResetJournal(fb);
  if (isKeyOp) ClearJournaledMarks(fb);
}

// Outside journal mode, a failure inside a tree or chain change leaves the
// file-block damaged: its update mark must never be cleared again.
void NoteDamage(TFileBlock& fb) {
  if (!BTStatus.ok && !fb.journalMode) fb.damaged = true;
}

// A key change that failed outside journal mode goes back; a tree that
// could not be put back, or that the change found broken (its pages do not
// form a tree), keeps the update mark for a rebuild.
void PutBackKeyChange(TFileBlock& fb) {
  const bool putBack = RollBackKeyChange(fb);
  if (!putBack || BTStatus.code == 10170) NoteDamage(fb);
}

// A live record holds zero in its first four bytes; a free one holds its
// link in the chain there.
bool RecordIsLive(TFileBlock& fb, int32_t rec) {
  uint8_t link[4];
  BTReadAt(fb.dataFile, int64_t(rec) * fb.keys[0].PageLen, sizeof link, link);
  return BTStatus.ok && GetI32(link) == 0;
}

bool CloseOne(TFileBlock* h, bool write) {
  if (write && !h->journalMode && !h->readOnly) {
    if (h->updateMarkSet || h->keys[0].headerDirty) {
      CommitFileBlock(*h, true);
    } else {
      FlushAll(*h, true);
    }
    if (!BTStatus.ok) return false;
  }
  ForgetPages(*h);
  CloseFileBlockFiles(*h);
  int32_t code = BTStatus.ok ? 0 : BTStatus.code;
  g_open.erase(std::find(g_open.begin(), g_open.end(), h));
  Retire(h);
  if (code) BTFail(code);
  return code == 0;
}

void ExitProcedure() {
  if (!g_started) return;
  std::vector<TFileBlock*> list = g_open;
  for (TFileBlock* h : list) {
    BTResetStatus();
    if (!CloseOne(h, true) && IsOpen(h)) {
      // Left open after a failed flush: drop it without further writes.
      CloseOne(h, false);
    }
  }
  BTResetStatus();
}

}  // namespace

TFileBlock* NoFileBlock() { return reinterpret_cast<TFileBlock*>(intptr_t(-1)); }

bool BTEngineStarted() { return g_started; }

int BTInitEngine(bool /*network*/, int framesWanted) {
  BTResetStatus();
  if (g_started) {
    BTFail(10450);
    return 0;
  }
  if (framesWanted < kMaxHeight) {
    BTFail(10451);
    return 0;
  }
  FlushOnMark = false;
  int made = InitCache(framesWanted);
  if (!BTStatus.ok) return 0;
  g_started = true;
  if (!g_exitInstalled) {
    g_exitInstalled = true;
    AddExitProcedure(ExitProcedure);
  }
  return made;
}

void BTExitEngine() {
  if (!BTEnter(NoFileBlock())) return;
  int32_t first = 0;
  std::vector<TFileBlock*> list = g_open;
  for (TFileBlock* h : list) {
    BTResetStatus();
    if (!CloseOne(h, true) && !first) first = BTStatus.code;
  }
  BTResetStatus();
  if (first) {
    BTFail(first);
    return;
  }
  g_started = false;
  FreeCache();
}

void BTSetFlushOnMark(bool flag) { FlushOnMark = flag; }

void BTCreateFileBlock(std::string_view nameList, int32_t lenRec, int keyCount, const TBTKeyDescr* keys) {
  if (!BTEnter(NoFileBlock())) return;
  CreateFileBlockFiles(nameList, lenRec, keyCount, keys);
}

void BTDeleteFileBlock(std::string_view nameList) {
  if (!BTEnter(NoFileBlock())) return;
  std::string data, rest, index, ignored;
  SplitNameList(nameList, data, rest);
  SplitNameList(rest, index, ignored);
  TBTFile f;
  BTSetFileName(f, index);
  BTDeleteFile(f);
  BTSetFileName(f, JournalNameFor(data));
  BTDeleteFile(f);
  BTSetFileName(f, data);
  BTDeleteFile(f);
}

void BTOpenFileBlock(TFileBlock*& handle, std::string_view nameList, bool readOnly, bool forcedReadOnly,
                     bool journalMode, bool /*network*/) {
  handle = nullptr;
  if (!BTEnter(NoFileBlock())) return;
  readOnly = readOnly || forcedReadOnly;
  if (readOnly) journalMode = false;
  TFileBlock* fb = OpenFileBlockFiles(nameList, readOnly, journalMode);
  if (!fb) return;
  try {
    g_open.push_back(fb);
  } catch (...) {
    ForgetPages(*fb);
    CloseFileBlockFiles(*fb);
    delete fb;
    BTFail(10100);
    return;
  }
  fb->tag = kFileBlockTag;
  handle = fb;
}

void BTCloseFileBlock(TFileBlock*& handle) {
  if (!BTEnter(handle)) return BTLeave(handle);
  if (!IsOpen(handle)) {
    BTFail(10080);
    return;
  }
  TFileBlock* h = handle;
  bool ok = CloseOne(h, true);
  if (ok || !IsOpen(h)) handle = nullptr;
}

void BTFlushFileBlock(TFileBlock* h) {
  if (BTEnter(h, kOneBlock)) FlushFileBlock(*h);
  BTLeave(h);
}

void BTGetRec(TFileBlock* h, int32_t rec, void* buf, bool /*lock*/) {
  if (BTEnter(h, kOneBlock)) ReadRecord(*h, rec, buf);
  BTLeave(h);
}

void BTPutRec(TFileBlock* h, int32_t rec, const void* buf, bool /*lock*/) {
  if (BTEnter(h, kCheckWrite)) {
    if (rec == 0) {
      BTFail(10130);
    } else {
      if (!h->journalMode) SetUpdateMark(*h);
      if (BTStatus.ok) WriteRecord(*h, rec, buf);
    }
  }
  BTLeave(h);
}

void BTAddRec(TFileBlock* h, int32_t& rec, const void* buf) {
  if (BTEnter(h, kCheckWrite)) {
    if (h->journalMode) {
      BeginJournalOp(*h);
      rec = AddRecord(*h, buf);
      JournalEpilogue(*h, false, 10001);
    } else {
      SetUpdateMark(*h);
      if (BTStatus.ok) {
        rec = AddRecord(*h, buf);
        NoteDamage(*h);
      }
    }
    if (!BTStatus.ok) rec = 0;
  }
  BTLeave(h);
}

void BTDeleteRec(TFileBlock* h, int32_t rec) {
  if (BTEnter(h, kCheckWrite)) {
    if (rec < 1 || rec > h->keys[0].NumPages) {
      BTFail(10135);
    } else if (!RecordIsLive(*h, rec)) {
      // Freed twice, the slot would link to itself and the chain would hand
      // it out again; a record already on the chain is not there to delete.
      if (BTStatus.ok) BTFail(10275);
    } else if (h->journalMode) {
      BeginJournalOp(*h);
      DeleteRecord(*h, rec);
      JournalEpilogue(*h, false, 10002);
    } else {
      SetUpdateMark(*h);
      if (BTStatus.ok) {
        DeleteRecord(*h, rec);
        NoteDamage(*h);
      }
    }
  }
  BTLeave(h);
}

int32_t BTLiveRecCount(TFileBlock* h) {
  int32_t n = 0;
  if (BTEnter(h, kOneBlock)) n = h->keys[0].NumPages - h->keys[0].NumberFree;
  BTLeave(h);
  return n;
}

int32_t BTFreeRecCount(TFileBlock* h) {
  int32_t n = 0;
  if (BTEnter(h, kOneBlock)) n = h->keys[0].NumberFree;
  BTLeave(h);
  return n;
}

int32_t BTNextFreeRecNr(TFileBlock* h) {
  int32_t n = 0;
  if (BTEnter(h, kOneBlock)) {
    const TFileBlockKey& d = h->keys[0];
    if (d.FirstFree != -1) {
      if (d.FirstFree >= 1 && d.FirstFree <= d.NumPages) n = d.FirstFree;
      else BTFail(10170);
    } else {
      n = d.NumPages + 1;
    }
  }
  BTLeave(h);
  return n;
}

namespace {

// PutBack: a failed change is put back from the images of the pages it
// touched; without it no images are taken.
void AddKey(TFileBlock* h, int key, int32_t rec, const std::string& str, bool putBack, bool ascending = false) {
  if (BTEnter(h, kCheckWrite | kCheckKey, key)) {
    std::string holder;
    const std::string& s = CutKey(str, holder);
    if (s.size() > h->keys[size_t(key)].KeyLen) {
      BTFail(10125);
    } else if (h->journalMode) {
      BeginJournalOp(*h);
      bool ok = InsertKey(*h, key, rec, s, ascending);
      if (!ok && BTStatus.ok) {
        BTFail(10230);  // nothing changed
      } else if (ok || BTStatus.code != kCodeTreeTooDeep) {
        JournalEpilogue(*h, true, 10003);
      }
    } else {
      SetUpdateMark(*h);
      if (BTStatus.ok && !putBack) {
        if (!InsertKey(*h, key, rec, s, ascending) && BTStatus.ok) BTFail(10230);
      } else if (BTStatus.ok) {
        BeginKeyChange(*h, key);
        bool ok = InsertKey(*h, key, rec, s);
        // A refused entry changed nothing: no damage; a failed one is put
        // back, and only a tree that could not be put back, or was found
        // broken, is damaged.
        if (!BTStatus.ok && BTStatus.code != kCodeTreeTooDeep) PutBackKeyChange(*h);
        EndKeyChange(*h);
        if (!ok && BTStatus.ok) BTFail(10230);
      }
    }
  }
  BTLeave(h);
}

}  // namespace

void BTAddKey(TFileBlock* h, int key, int32_t rec, const std::string& str) { AddKey(h, key, rec, str, true); }

void BTAddKeyToRebuilt(TFileBlock* h, int key, int32_t rec, const std::string& str) {
  AddKey(h, key, rec, str, false, true);
}

void BTFinishRebuiltKey(TFileBlock* h, int key) {
  if (BTEnter(h, kCheckWrite | kCheckKey, key)) {
    if (h->journalMode) {
      BeginJournalOp(*h);
      BalanceRightEdge(*h, key);
      JournalEpilogue(*h, true, 10003);
    } else {
      SetUpdateMark(*h);
      if (BTStatus.ok) BalanceRightEdge(*h, key);
    }
  }
  BTLeave(h);
}

void BTMarkForRebuild(TFileBlock* h) {
  const TBTStatus held = BTStatus;
  BTResetStatus();
  if (BTEnter(h, kCheckWrite)) {
    if (!h->journalMode && !h->updateMarkSet) SetUpdateMark(*h);
    h->damaged = true;
  }
  BTLeave(h);
  BTStatus = held;
}

void BTDeleteKey(TFileBlock* h, int key, int32_t rec, const std::string& str) {
  if (BTEnter(h, kCheckWrite | kCheckKey, key)) {
    std::string holder;
    const std::string& s = CutKey(str, holder);
    if (h->journalMode) {
      BeginJournalOp(*h);
      bool ok = DeleteKey(*h, key, rec, s);
      if (!ok && BTStatus.ok) {
        BTFail(10220);
      } else {
        JournalEpilogue(*h, true, 10004);
      }
    } else {
      SetUpdateMark(*h);
      if (BTStatus.ok) {
        BeginKeyChange(*h, key);
        bool ok = DeleteKey(*h, key, rec, s);
        if (!BTStatus.ok) PutBackKeyChange(*h);
        EndKeyChange(*h);
        if (!ok && BTStatus.ok) BTFail(10220);
      }
    }
  }
  BTLeave(h);
}

void BTFindKey(TFileBlock* h, int key, int32_t& rec, const std::string& str) {
  if (BTEnter(h, kCheckKey, key)) {
    std::string holder;
    const std::string& s = CutKey(str, holder);
    int32_t r = 0;
    bool found = SearchKey(*h, key, s, r);
    if (BTStatus.ok && found) {
      rec = r;
    } else if (BTStatus.ok && h->keys[size_t(key)].dups) {
      std::string t = s;
      NextKey(*h, key, r, t);
      if (BTStatus.ok && t == s) rec = r;
      else if (BTStatus.ok || (BTStatus.code >= 10200 && BTStatus.code <= 10299)) BTFail(10200);
    } else if (BTStatus.ok || (BTStatus.code >= 10200 && BTStatus.code <= 10299)) {
      BTFail(10200);
    }
  }
  BTLeave(h);
}

void BTSearchKey(TFileBlock* h, int key, int32_t& rec, std::string& s) {
  if (BTEnter(h, kCheckKey, key)) {
    CutKeyInPlace(s);
    SearchKeyGE(*h, key, rec, s);
  }
  BTLeave(h);
}

void BTSearchKeyOrLast(TFileBlock* h, int key, int32_t& rec, std::string& s) {
  if (BTEnter(h, kCheckKey, key)) {
    CutKeyInPlace(s);
    SearchKeyGE(*h, key, rec, s);
    if (BTStatus.code == 10210) {
      BTResetStatus();
      TFileBlockKey& K = h->keys[size_t(key)];
      K.depth = 0;
      K.positionValid = true;
      PrevKey(*h, key, rec, s);
      if (BTStatus.code == 10260) BTFail(10245);
    }
  }
  BTLeave(h);
}

void BTFindKeyAndRef(TFileBlock* h, int key, int32_t& rec, std::string& s, int direction) {
  if (BTEnter(h, kCheckKey, key)) {
    CutKeyInPlace(s);
    FindKeyAndRef(*h, key, rec, s, direction);
  }
  BTLeave(h);
}

void BTNextKey(TFileBlock* h, int key, int32_t& rec, std::string& s) {
  if (BTEnter(h, kCheckKey, key)) {
    CutKeyInPlace(s);
    NextKey(*h, key, rec, s);
  }
  BTLeave(h);
}

void BTPrevKey(TFileBlock* h, int key, int32_t& rec, std::string& s) {
  if (BTEnter(h, kCheckKey, key)) {
    CutKeyInPlace(s);
    PrevKey(*h, key, rec, s);
  }
  BTLeave(h);
}

bool BTKeyExists(TFileBlock* h, int key, int32_t rec, const std::string& s) {
  bool r = false;
  if (BTEnter(h, kCheckKey, key)) {
    std::string holder;
    r = KeyExists(*h, key, rec, CutKey(s, holder));
  }
  BTLeave(h);
  return r;
}

std::string BTDataFileName(TFileBlock* h) {
  std::string n;
  if (BTEnter(h) && h != NoFileBlock()) n = BTGetFileName(h->dataFile);
  BTLeave(h);
  return n;
}

std::string BTDataFileNameKeepError(TFileBlock* h) {
  TBTStatus saved;
  BTSaveStatus(saved);
  std::string n = BTDataFileName(h);
  if (BTStatus.ok) BTRestoreStatus(saved);
  return n;
}

std::string BTIndexFileName(TFileBlock* h) {
  std::string n;
  if (BTEnter(h) && h != NoFileBlock() && h->keyCount > 0) n = BTGetFileName(h->indexFile);
  BTLeave(h);
  return n;
}

void BTLockFileBlock(TFileBlock* h) {
  BTEnter(h);
  BTLeave(h);
}
void BTLockFileBlockForFlush(TFileBlock* h) {
  BTEnter(h);
  BTLeave(h);
}
void BTUnlockFileBlock(TFileBlock* h) {
  BTEnter(h);
  BTLeave(h);
}
void BTLockRec(TFileBlock* h, int32_t) {
  BTEnter(h);
  BTLeave(h);
}
void BTUnlockRec(TFileBlock* h, int32_t) {
  BTEnter(h);
  BTLeave(h);
}
bool BTFileBlockLocked(TFileBlock* h) {
  BTEnter(h);
  BTLeave(h);
  return false;
}
bool BTRecLocked(TFileBlock* h, int32_t) {
  BTEnter(h);
  BTLeave(h);
  return false;
}
bool BTFileBlockLockedKeepError(TFileBlock* h) {
  TBTStatus saved;
  BTSaveStatus(saved);
  BTFileBlockLocked(h);
  if (BTStatus.ok) BTRestoreStatus(saved);
  return false;
}
bool BTRecLockedKeepError(TFileBlock* h, int32_t rec) {
  TBTStatus saved;
  BTSaveStatus(saved);
  BTRecLocked(h, rec);
  if (BTStatus.ok) BTRestoreStatus(saved);
  return false;
}

int BTErrorClass() {
  int32_t c = BTStatus.code;
  if (c == 0) return 0;
  if (c == 9903 || (c >= 10200 && c <= 10299) || c == 10410) return 1;
  switch (c) {
    case 9900: case 10065: case 10110: case 10306: case 10330: case 10332: case 10335:
    case 10355: case 10360: case 10390: case 10397: case 10399:
      return 2;
    default:
      break;
  }
  if (c >= 10001 && c <= 10009) return 3;
  return 4;
}

void BTAbandonFileBlock(TFileBlock*& handle) {
  if (!handle || !IsOpen(handle)) return;
  TBTStatus saved = BTStatus;
  CloseOne(handle, false);
  BTStatus = saved;
  handle = nullptr;
}

void BTResetEngineState() {
  std::vector<TFileBlock*> list = g_open;
  for (TFileBlock* h : list) CloseOne(h, false);
  FreeCache();
  g_started = false;
  FlushOnMark = false;
  BTResetStatus();
}

}  // namespace qvo
