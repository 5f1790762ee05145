#include "db/recordlayer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "common/chars.h"
#include "common/failure.h"
#include "common/protokol.h"
#include "platform/textname.h"
#include "db/btree.h"
#include "db/engine.h"
#include "db/reindex.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"

namespace qvo {

bool EditorActive = false;
bool KeepPositionOnKeyChange = false;
bool RefreshingLinks = false;
uint8_t MoveFailed = 0;
bool BulkLoad = false;
bool RestructureRunning = false;

TRecordTaskPort& RecordTaskPort() {
  static TRecordTaskPort port;
  return port;
}

void ResetRecordLayerState() {
  EditorActive = false;
  KeepPositionOnKeyChange = false;
  RefreshingLinks = false;
  MoveFailed = 0;
  BulkLoad = false;
  RestructureRunning = false;
}

namespace {

// The mark of the operations that post for a move.
std::string& MoveMark() {
  static std::string mark;
  return mark;
}

TDataComplex* PortComplex() {
  auto& p = RecordTaskPort();
  return p.CurrentComplex ? p.CurrentComplex() : nullptr;
}

std::string PortTaskName() {
  auto& p = RecordTaskPort();
  return p.CurrentTaskName ? p.CurrentTaskName() : std::string();
}

int32_t NumRec(const TDataComplex* c) { return c->FileBlock ? c->FileBlock->keys[0].NumPages : 0; }
int32_t NumFree(const TDataComplex* c) { return c->FileBlock ? c->FileBlock->keys[0].NumberFree : 0; }
int32_t LenRec(const TDataComplex* c) { return c->RecordLength(); }
int KeyCount(const TDataComplex* c) { return c->Keys ? c->Keys->Count : 0; }
TKeyDescr& Key(TDataComplex* c, int n) { return c->Keys->Keys[size_t(n - 1)]; }
bool InKeyOrder(const TDataComplex* c) { return c->KeyNo >= 1 && c->KeyNo <= KeyCount(c); }

std::string DataFileName(const TDataComplex* c) {
  return c->FileBlock ? BTDataFileNameKeepError(c->FileBlock) : c->DataFile;
}


bool Live(const uint8_t* b) { return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0; }

bool Accepted(const TDataComplex* c, const uint8_t* b) { return Live(b) && (!c->Filter || c->Filter(b)); }

void SaveCopy(TDataComplex* c) {
  if (c->Buffer) c->SavedCopy.assign(c->Buffer, c->Buffer + LenRec(c));
}

void SetState(TDataComplex* c, uint8_t s) {
  c->State = s;
  c->EditMark = 0;
}

bool Tolerated(std::initializer_list<int> codes) {
  if (BTStatus.ok) return false;
  for (int k : codes)
    if (BTStatus.code == k) return true;
  return false;
}

// Runs an engine call under the retry policy. Codes in Tolerated end it
// without a text (the caller reads the status); any other failure that
// remains leaves DataErrorText.
template <class F>
bool Engine(TDataComplex* c, F call, std::initializer_list<int> tolerated = {}) {
  for (;;) {
    call();
    if (BTStatus.ok) return true;
    if (Tolerated(tolerated)) return false;
    if (!RetryOnLockConflict(c, !c->Batch)) return BTStatus.ok;
  }
}

bool ReadRecord(TDataComplex* c, int32_t r, uint8_t* into) {
  return Engine(c, [&] { BTGetRec(c->FileBlock, r, into); });
}

void AfterMove(TDataComplex* c) {
  auto& p = RecordTaskPort();
  if (p.AfterRead && c == PortComplex()) p.AfterRead();
}

// A value cut or filled with code 1 to Len.
std::string Fit(std::string_view v, size_t len) {
  std::string s(v.substr(0, std::min(v.size(), len)));
  s.resize(len, '\1');
  return s;
}

void ShowPending() {
  if (!DataErrorText.empty()) {
    ShowErrorBox(DataErrorText);
    DataErrorText.clear();
  }
}

// ---------------------------------------------------------------------------
// Block buffer

void EnsureBlock(TDataComplex* c) {
  const int32_t s = LenRec(c);
  if (c->BlockCapacity <= 0) c->BlockCapacity = BlockCapacityFor(s);
  c->BlockBytes = c->BlockCapacity * s;
  if (int64_t(c->Block.size()) < c->BlockBytes) c->Block.assign(size_t(c->BlockBytes), 0);
}

bool UseBlock(const TDataComplex* c) { return c->BlockMode; }

// The current record was reached without the block (an add, the neighbour of
// a delete, a direct read): the block no longer surrounds it, so the next
// physical step fills it anew from the file instead of serving a slot that
// belongs to another record number.
void ForgetBlockWindow(TDataComplex* c) {
  if (c->BlockMode && !c->BulkPending) c->BlockPos = c->BlockCapacity + 1;
}

// Fills the block with Count records from record First.
bool FillBlock(TDataComplex* c, int32_t first, int32_t count) {
  const int32_t s = LenRec(c);
  EnsureBlock(c);
  BTResetStatus();
  BTReadAt(c->FileBlock->dataFile, int64_t(first) * s, size_t(count) * size_t(s), c->Block.data());
  if (BTStatus.ok) {
    c->BlockCount = count;
    return true;
  }
  if (BTStatus.code == 10070) {
    char tail[80];
    std::snprintf(tail, sizeof tail, " (CRecNo/RecNum/RecL)(%d/%d/%d)", int(c->RecNo), int(NumRec(c)), int(s));
    SetDataErrorText(Cz("Údaj o počtu vět v záhlaví .TK2/3 je příliš velký vzhl. k jeho fyz. délce.") + tail);
  } else {
    ReportIsamError(c->FileBlock);
  }
  return false;
}

void FromSlot(TDataComplex* c, int32_t slot) {
  const int32_t s = LenRec(c);
  std::memcpy(c->Buffer, c->Block.data() + size_t(slot) * size_t(s), size_t(s));
}

// The first record in physical order without skipping; the block is started
// when it may be used.
void GoTopPhysical(TDataComplex* c, bool blockAllowed) {
  const int32_t n = NumRec(c);
  if (n == NumFree(c)) {
    c->AtEnd = true;
    return;
  }
  std::memset(c->Buffer, 255, 4);
  if (blockAllowed) {
    c->BlockMode = true;
    EnsureBlock(c);
    c->RecNo = 0;
    c->BlockPos = c->BlockCapacity + 1;
    NextRecPhysical(c);
    return;
  }
  ForgetBlockWindow(c);
  for (int32_t r = 1; r <= n; ++r) {
    if (!ReadRecord(c, r, c->Buffer)) return;
    if (Live(c->Buffer)) {
      c->RecNo = r;
      c->AtEnd = false;
      SaveCopy(c);
      return;
    }
  }
  SetDataErrorText(NamedText("", DataFileName(c), " " + Cz("Nekonsistentní DB-komplex ") + "(Err1)."));
}

void GoBottomPhysical(TDataComplex* c, bool blockAllowed) {
  const int32_t n = NumRec(c);
  if (n == NumFree(c)) {
    c->AtEnd = true;
    return;
  }
  std::memset(c->Buffer, 255, 4);
  if (blockAllowed) {
    c->BlockMode = true;
    EnsureBlock(c);
    c->RecNo = n + 1;
    c->BlockPos = 0;
    PrevRecPhysical(c);
    return;
  }
  ForgetBlockWindow(c);
  for (int32_t r = n; r >= 1; --r) {
    if (!ReadRecord(c, r, c->Buffer)) return;
    if (Live(c->Buffer)) {
      c->RecNo = r;
      c->AtEnd = false;
      SaveCopy(c);
      return;
    }
  }
  SetDataErrorText(NamedText("", DataFileName(c), " " + Cz("Nekonsistentní DB-komplex ") + "(Err2)."));
}

bool BlockAllowedForTopBottom(const TDataComplex* c) {
  return (!InKeyOrder(c) && !EditorActive) || ReIndexRunning || RestructureRunning;
}

void GotoRecBlock(TDataComplex* c, int32_t n) {
  const int32_t total = NumRec(c);
  if (n < 1 || n > total) {
    SetDataErrorText(NamedText(Cz("Pokus o \"GotoRecBlock\" na neex. číslo věty v "), DataFileName(c),
                               Cz("(č.v.=") + std::to_string(n) + ")"));
    return;
  }
  if (!c->BlockMode) return;
  const int32_t count = std::min(c->BlockCapacity, total - n + 1);
  if (!FillBlock(c, n, count)) return;
  c->BlockPos = 1;
  c->RecNo = n;
  FromSlot(c, 0);
}

// ---------------------------------------------------------------------------
// Skipping

// A read that failed ends the walk with its text for the caller: shown and
// passed over, it would leave the record before as the next one, and a loop
// until the end flag would never end.
bool StepFailed(TDataComplex* c) {
  if (DataErrorText.empty()) return false;
  MoveFailed = 1;
  c->AtEnd = true;
  return true;
}

void FinishSkip(TDataComplex* c) {
  if (!StepFailed(c) && !c->AtEnd) SaveCopy(c);
}

void SkipForward(TDataComplex* c) {
  MoveFailed = 0;
  if (StepFailed(c)) return;
  const int32_t n = NumRec(c);
  while (!c->AtEnd && !Accepted(c, c->Buffer) && DataErrorText.empty()) {
    if (UseBlock(c)) {
      NextRecPhysical(c);
    } else {
      if (c->RecNo >= n) {
        c->AtEnd = true;
        break;
      }
      ++c->RecNo;
      if (!ReadRecord(c, c->RecNo, c->Buffer)) break;
    }
  }
  FinishSkip(c);
}

void SkipBackward(TDataComplex* c) {
  MoveFailed = 0;
  if (StepFailed(c)) return;
  while (!c->AtEnd && !Accepted(c, c->Buffer) && DataErrorText.empty()) {
    if (UseBlock(c)) {
      PrevRecPhysical(c);
    } else {
      if (c->RecNo <= 1) {
        c->AtEnd = true;
        break;
      }
      --c->RecNo;
      if (!ReadRecord(c, c->RecNo, c->Buffer)) break;
    }
  }
  FinishSkip(c);
}

bool AboveHigh(TDataComplex* c) {
  const TKeyDescr& k = Key(c, c->KeyNo);
  return Fit(k.Current, k.RangeHigh.size()) > k.RangeHigh;
}

bool BelowLow(TDataComplex* c) {
  const TKeyDescr& k = Key(c, c->KeyNo);
  return Fit(k.Current, k.RangeLow.size()) < k.RangeLow;
}

// Reads the record the key is positioned on (RecNo).
void ReadAtKey(TDataComplex* c) {
  if (ReadRecord(c, c->RecNo, c->Buffer)) c->AtEnd = false;
}

void SkipInRange(TDataComplex* c, bool forward) {
  if (c->AtEnd || (forward ? AboveHigh(c) : BelowLow(c)))
    c->AtEnd = true;
  else
    ReadAtKey(c);
  MoveFailed = 0;
  if (StepFailed(c)) return;
  TKeyDescr& k = Key(c, c->KeyNo);
  // A walk that starts outside the range (a go-to to a record outside it)
  // steps over the records before the range as over rejected ones.
  auto shown = [&] { return Accepted(c, c->Buffer) && !(forward ? BelowLow(c) : AboveHigh(c)); };
  while (!c->AtEnd && !shown() && DataErrorText.empty()) {
    int32_t r = c->RecNo;
    std::string s = k.Current;
    const int end = forward ? 10250 : 10260;
    const bool ok = Engine(c, [&] {
      if (forward)
        BTNextKey(c->FileBlock, c->KeyNo, r, s);
      else
        BTPrevKey(c->FileBlock, c->KeyNo, r, s);
    }, {end});
    if (!ok) {
      if (BTStatus.code == end) {
        BTResetStatus();
        c->AtEnd = true;
      }
      break;
    }
    k.Current = s;
    c->RecNo = r;
    if (forward ? AboveHigh(c) : BelowLow(c)) {
      c->AtEnd = true;
      break;
    }
    if (!ReadRecord(c, r, c->Buffer)) break;
  }
  FinishSkip(c);
}

// Positions the current key on (value, record); false with the status set.
bool PositionKey(TDataComplex* c, int key, const std::string& value, int32_t rec) {
  int32_t r = rec;
  std::string s = value;
  return Engine(c, [&] { BTFindKeyAndRef(c->FileBlock, key, r, s, 0); }, {10270});
}

// The last record of the key's range that the filter accepts; AtEnd when
// the range holds none.
void BottomInRange(TDataComplex* c) {
  TKeyDescr& k = Key(c, c->KeyNo);
  k.Current.clear();
  // The last entry at or below range high: every entry that range high
  // begins is in the range, so the search starts above all of them, at
  // range high filled with code 255, and steps back.
  std::string bound = k.RangeHigh;
  bound.resize(size_t(kMaxKeyLen), '\xff');
  std::string s = bound;
  int32_t r = 0;
  bool ok = Engine(c, [&] { BTSearchKeyOrLast(c->FileBlock, c->KeyNo, r, s); }, {10245, 10210});
  // Entries equal to the filled bound itself are in the range too: on to
  // the last of them.
  while (ok && s == bound) {
    const int32_t heldRec = r;
    const std::string held = s;
    ok = Engine(c, [&] { BTNextKey(c->FileBlock, c->KeyNo, r, s); }, {10250});
    if (!ok && BTStatus.code == 10250) {
      BTResetStatus();
      r = heldRec;
      s = held;
      ok = PositionKey(c, c->KeyNo, s, r);
      break;
    }
  }
  if (!ok) {
    BTResetStatus();
    c->AtEnd = true;
  } else {
    while (Fit(s, k.RangeHigh.size()) > k.RangeHigh) {
      ok = Engine(c, [&] { BTPrevKey(c->FileBlock, c->KeyNo, r, s); }, {10260});
      if (!ok) break;
    }
    if (!ok) {
      BTResetStatus();
      c->AtEnd = true;
    } else {
      k.Current = s;
      c->RecNo = r;
      c->AtEnd = false;
    }
  }
  if (DataErrorText.empty()) SkipInRange(c, false);
}

// ---------------------------------------------------------------------------
// Posting

struct PostFlags {
  bool inFlagCheck;
};

void WriteProtocol(TDataComplex* c, const std::string& line) {
  auto* p = static_cast<TProtokol*>(c->Protocol);
  if (!p) return;
  // Only a failure of this write moves into DataErrorText; a text the caller
  // already holds (a program's message, say) stays where it is.
  const std::string held = std::exchange(ErrorText, std::string());
  WriteProtokolLine(*p, line, kProtScreen | kProtPrinter | kProtDisk, true, false);
  if (!ErrorText.empty()) SetDataErrorText(ErrorText);
  ErrorText = held;
}

std::string KeyValueShown(const std::string& v) {
  std::string out;
  for (char ch : v.substr(0, 40)) {
    uint8_t b = uint8_t(ch);
    if (b == 5)
      b = 217;
    else if (b == 7)
      b = 218;
    else if (b < 32)
      b = uint8_t(b + 176);
    out += char(b);
  }
  return out;
}

std::string Key1Description(TDataComplex* c) { return KeyCount(c) ? Key(c, 1).Description : std::string(); }

// The head of a refusal's protocol line. A new record has no number yet:
// RecNo still holds the record shown before it, which must not be named.
std::string RefusalHead(TDataComplex* c, bool add) {
  std::string head = PortTaskName() + " - ";
  if (!add) head += Cz("**** Věta č.") + std::to_string(c->RecNo) + " - ";
  return head;
}

void RefuseEmptyKey(TDataComplex* c, bool add, std::string& mark) {
  if (add) ShowErrorCancelBox("Prazdny klic pri ADD !!!");
  if (c->Batch) {
    if (c->Protocol) {
      WriteProtocol(c, RefusalHead(c, add) + Cz("prázdný klíč č.") + "1" + " (" +
                           Key1Description(c).substr(0, 59) + ")");
    } else {
      ShowErrorCancelBox(Cz("IDENT věty je prázdný (") + Key1Description(c) + ").");
      SetDataErrorTextCz(add ? "Není aktivován protokol" : "Není aktivován protokol.");
    }
    mark = "EMPTY";
    return;
  }
  ShowPending();
  mark = "EMPTY";
}

void RefuseDuplicate(TDataComplex* c, int key, const std::string& value, bool add, std::string& mark) {
  const std::string desc = KeyCount(c) >= key ? Key(c, key).Description : std::string();
  // The file named as in every box; the key and its value are shown as they
  // stand, a '~' of theirs too.
  const std::string duplicate = NamedText(Cz("Duplicitní identifikátor věty "), DataFileName(c),
                                          " (" + PlainText(desc + "=" + value) + ")" + Cz(" - nezapsáno."));
  if (c->Batch) {
    if (c->Protocol) {
      WriteProtocol(c, RefusalHead(c, add) + Cz("duplicitní klíč č.") + std::to_string(key) + " (" + desc.substr(0, 59) + ")");
      WriteProtocol(c, Cz("     Hodnota klíče: ") + KeyValueShown(value));
      if (add && RecordTaskPort().AdjustImportCount) RecordTaskPort().AdjustImportCount(-1);
    } else {
      ShowErrorCancelBox(duplicate);
      SetDataErrorTextCz("Není aktivován protokol.");
    }
    mark = "DUP";
    return;
  }
  ShowPending();
  ShowErrorBox(duplicate);
  DataErrorText.clear();
  mark = "DUP";
}

bool EmptyText(const std::string& v) {
  for (char ch : v)
    if (uint8_t(ch) > 32) return false;
  return true;
}

// The IN flags of the current task's record must hold no byte 0.
void CheckInFlags() {
  TDataComplex* t = PortComplex();
  if (!t || !t->IsTk3() || !t->Buffer || !t->Fields || t->Fields->Fields.empty() || t->RecNo <= 0) return;
  const TFieldDescr& last = t->Fields->Fields.back();
  const int64_t e = int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
  const int64_t end = std::min<int64_t>(e + t->Fields->Count(), t->BufferLength);
  for (int64_t i = std::max<int64_t>(e, 0); i < end; ++i) {
    if (t->Buffer[i] != 0) continue;
    char head[160];
    std::snprintf(head, sizeof head, "%d", int(t->RecNo));
    ShowErrorCancelBox(NamedText(Cz("POZOR, věta č.") + head + Cz(" souboru "), DataFileName(t),
                 Cz(" má zničené příznaky IN !!! ") +
                 Cz("Nemáte-li k ní doklad, větu si vytiskněte (po Alt-J na ní v datovém editoru), zrušte ji, znovu "
                    "založte a pořiďte. ") +
                 Cz("Pokud dokážete určit, při jaké akci byla věta poškozena, oznamte to, prosím, autorům.")));
    return;
  }
}

void UpdateBlockSlot(TDataComplex* c) {
  if (c->BlockMode && c->BlockPos > 0 && c->BlockPos <= c->BlockCount && !c->Block.empty()) {
    const int32_t s = LenRec(c);
    std::memcpy(c->Block.data() + size_t(c->BlockPos - 1) * size_t(s), c->Buffer, size_t(s));
  }
}

// Key values of every key for Buffer.
std::vector<std::string> KeyValuesOf(TDataComplex* c, const uint8_t* b) {
  std::vector<std::string> v;
  for (int k = 1; k <= KeyCount(c); ++k) v.push_back(BuildKeyValue(c, b, k));
  return v;
}

// A record and its entries that could not be put back after a failure: the
// index no longer matches the records, so the next opening rebuilds it, and
// the user is told so beside the failure.
void MarkIndexForRebuild(TDataComplex* c) {
  BTMarkForRebuild(c->FileBlock);
  const std::string text = DataErrorText;
  DataErrorText.clear();
  SetDataErrorText(NamedText(Cz("Index souboru "), DataFileName(c), Cz(" je narušen, při příštím otevření bude obnoven.")) +
                   (text.empty() ? std::string() : " " + text));
}

void Rewrite(TDataComplex* c, std::string& mark) {
  const int32_t s = LenRec(c);
  if (!Live(c->Buffer) || c->RecNo < 1 || c->RecNo > NumRec(c)) return;
  if (c->SavedCopy.size() == size_t(s) && std::memcmp(c->SavedCopy.data(), c->Buffer, size_t(s)) == 0) return;
  LockRecord(c, c->RecNo);
  c->ReadBack.resize(size_t(s));
  if (!ReadRecord(c, c->RecNo, c->ReadBack.data())) return;
  if (c->Batch && c->ReadBack != c->SavedCopy) {
    if (c->Protocol)
      WriteProtocol(c, PortTaskName() + " - " + Cz("**** Věta č.") + std::to_string(c->RecNo) +
                           Cz(" nemohla být přepsána. Někdo jiný ji změnil (mohl ji též zrušit)."));
    else
      SetDataErrorTextCz("Není aktivován protokol.");
    mark = "CHANGED";
    UnlockRecord(c, c->RecNo);
    return;
  }
  RefreshKeyValues(c);
  if (!DataErrorText.empty()) return;
  // A complex without keys has nothing to test or maintain but the record.
  const std::vector<std::string> now = KeyValuesOf(c, c->Buffer);
  const std::vector<std::string> old = KeyValuesOf(c, c->ReadBack.data());
  // A refused rewrite leaves the keys on the stored record, whose values
  // they hold: the record's change stays pending, and given up it leaves
  // the next step to start from the record shown, not from the value that
  // was refused.
  auto backToStored = [&] {
    for (int k = 1; k <= int(old.size()); ++k) Key(c, k).Current = old[k - 1];
    if (InKeyOrder(c) && !PositionKey(c, c->KeyNo, old[c->KeyNo - 1], c->RecNo)) BTResetStatus();
  };
  if (!now.empty() && EmptyText(now[0])) {
    RefuseEmptyKey(c, false, mark);
    backToStored();
    UnlockRecord(c, c->RecNo);
    return;
  }
  // Every unique key that changes is tested before anything is written, so
  // that a collision in a later key leaves the record and its entries as
  // they were.
  for (int k = 1; k <= int(now.size()); ++k) {
    if (k > 1 && (Key(c, k).Duplicates || now[k - 1] == old[k - 1])) continue;
    int32_t r = 0;
    const bool found = Engine(c, [&] { BTFindKey(c->FileBlock, k, r, now[k - 1]); }, {10200});
    if (!found && BTStatus.code != 10200) return;
    BTResetStatus();
    if (found && r != c->RecNo) {
      RefuseDuplicate(c, k, now[k - 1], false, mark);
      backToStored();
      UnlockRecord(c, c->RecNo);
      return;
    }
  }
  if (!Engine(c, [&] { BTPutRec(c->FileBlock, c->RecNo, c->Buffer); })) return;
  // Key entries; on a failure the stored record and the entries changed so
  // far are put back.
  for (int k = 1; k <= int(now.size()); ++k) {
    if (now[k - 1] == old[k - 1]) continue;
    bool ok = Engine(c, [&] { BTDeleteKey(c->FileBlock, k, c->RecNo, old[k - 1]); }, {10220});
    if (!ok && BTStatus.code == 10220) ok = true, BTResetStatus();
    const bool oldGone = ok;
    if (ok) ok = Engine(c, [&] { BTAddKey(c->FileBlock, k, c->RecNo, now[k - 1]); });
    if (!ok) {
      // A failed entry change leaves its key as it was; the keys changed
      // before it get their old entries back, and key K its old entry when
      // that was already gone.
      const TBTStatus failed = BTStatus;
      const std::string text = DataErrorText;
      DataErrorText.clear();
      bool undone = true;
      BTResetStatus();
      BTPutRec(c->FileBlock, c->RecNo, c->ReadBack.data());
      undone = BTStatus.ok;
      for (int j = 1; j <= k; ++j) {
        if (now[j - 1] == old[j - 1]) continue;
        if (j < k) {
          BTResetStatus();
          BTDeleteKey(c->FileBlock, j, c->RecNo, now[j - 1]);
          undone = undone && BTStatus.ok;
        }
        if (j < k || oldGone) {
          BTResetStatus();
          BTAddKey(c->FileBlock, j, c->RecNo, old[j - 1]);
          undone = undone && BTStatus.ok;
        }
      }
      BTStatus = failed;
      SetDataErrorText(text.empty() ? IsamErrorText(failed.code) : text);
      if (!undone) MarkIndexForRebuild(c);
      UnlockRecord(c, c->RecNo);
      return;
    }
  }
  c->SavedCopy.assign(c->Buffer, c->Buffer + s);
  UnlockRecord(c, c->RecNo);
  UpdateBlockSlot(c);
  SetState(c, kRecClean);
}

// Next live record after R in physical order, else the previous one; 0 when
// none.
int32_t PhysicalNeighbour(TDataComplex* c, int32_t r, std::vector<uint8_t>& tmp) {
  const int32_t n = NumRec(c);
  for (int32_t i = r + 1; i <= n; ++i) {
    if (!ReadRecord(c, i, tmp.data())) return 0;
    if (Live(tmp.data())) return i;
  }
  for (int32_t i = r - 1; i >= 1; --i) {
    if (!ReadRecord(c, i, tmp.data())) return 0;
    if (Live(tmp.data())) return i;
  }
  return 0;
}

// Moves to the neighbour of the record just deleted (or found deleted).
void MoveToNeighbour(TDataComplex* c, int32_t r, const std::string& keyValue, bool deleteEntries,
                     const std::vector<std::string>& values) {
  const int32_t s = LenRec(c);
  std::vector<uint8_t> tmp(static_cast<size_t>(s));
  int32_t nr = 0;
  std::string nv;
  bool none = false;
  if (InKeyOrder(c)) {
    int32_t rr = r;
    std::string sv = keyValue;
    if (!PositionKey(c, c->KeyNo, keyValue, r)) {
      BTResetStatus();
      DataErrorText.clear();
    }
    bool ok = Engine(c, [&] { BTNextKey(c->FileBlock, c->KeyNo, rr, sv); }, {10250});
    if (!ok && BTStatus.code == 10250) {
      BTResetStatus();
      rr = r;
      sv = keyValue;
      PositionKey(c, c->KeyNo, keyValue, r);
      BTResetStatus();
      ok = Engine(c, [&] { BTPrevKey(c->FileBlock, c->KeyNo, rr, sv); }, {10260});
      if (!ok && BTStatus.code == 10260) {
        BTResetStatus();
        none = true;
      }
    }
    if (!DataErrorText.empty()) return;
    if (!none) {
      nr = rr;
      nv = sv;
    }
  } else {
    nr = PhysicalNeighbour(c, r, tmp);
    if (!DataErrorText.empty()) return;
    none = nr == 0;
  }
  ForgetBlockWindow(c);
  if (deleteEntries) {
    // A failure leaves the record live: the entries deleted before it come
    // back, so that the record keeps all of them.
    std::vector<bool> gone(values.size(), false);
    auto putBack = [&] {
      const TBTStatus failed = BTStatus;
      const std::string text = DataErrorText;
      DataErrorText.clear();
      bool undone = true;
      for (int j = 1; j <= int(values.size()); ++j) {
        if (!gone[size_t(j - 1)]) continue;
        BTResetStatus();
        BTAddKey(c->FileBlock, j, r, values[j - 1]);
        undone = undone && BTStatus.ok;
      }
      BTStatus = failed;
      SetDataErrorText(text.empty() ? IsamErrorText(failed.code) : text);
      if (!undone) MarkIndexForRebuild(c);
    };
    for (int k = 1; k <= int(values.size()); ++k) {
      bool ok = Engine(c, [&] { BTDeleteKey(c->FileBlock, k, r, values[k - 1]); }, {10220});
      if (!ok && BTStatus.code != 10220) return putBack();
      gone[size_t(k - 1)] = ok;
      BTResetStatus();
    }
    if (!Engine(c, [&] { BTDeleteRec(c->FileBlock, r); })) return putBack();
  }
  if (none) {
    if (NumRec(c) - NumFree(c) > 0) {
      SetDataErrorText(NamedText(Cz("Narušen soubor "), DataFileName(c), "."));
      return;
    }
    c->RecNo = 0;
    c->AtEnd = true;
    if (EditorActive && RecordTaskPort().MarkTaskModified) RecordTaskPort().MarkTaskModified();
    return;
  }
  if (InKeyOrder(c)) {
    if (!PositionKey(c, c->KeyNo, nv, nr)) return;
    Key(c, c->KeyNo).Current = nv;
  }
  c->RecNo = nr;
  if (ReadRecord(c, nr, c->Buffer)) {
    c->AtEnd = false;
    SaveCopy(c);
  }
}

void Delete(TDataComplex* c, std::string& mark) {
  const int32_t s = LenRec(c);
  const int32_t r = c->RecNo;
  LockRecord(c, r);
  c->ReadBack.resize(size_t(s));
  if (!ReadRecord(c, r, c->ReadBack.data())) return;
  if (std::memcmp(c->ReadBack.data(), c->Buffer, size_t(s)) == 0) {
    RefreshKeyValues(c);
    const std::vector<std::string> values = KeyValuesOf(c, c->Buffer);
    const std::string kv = InKeyOrder(c) ? values[c->KeyNo - 1] : std::string();
    MoveToNeighbour(c, r, kv, true, values);
    UnlockRecord(c, r);
    return;
  }
  if (!Live(c->ReadBack.data())) {
    LockComplex(c, 1);
    RefreshKeyValues(c);
    MoveToNeighbour(c, r, InKeyOrder(c) ? BuildKeyValue(c, c->Buffer, c->KeyNo) : std::string(), false, {});
    UnlockComplex(c);
    return;
  }
  std::memcpy(c->Buffer, c->ReadBack.data(), size_t(s));
  c->SavedCopy = c->ReadBack;
  UpdateBlockSlot(c);
  // The deletion is refused, not postponed: the record shown is the stored
  // one, which the next move must not delete.
  SetState(c, kRecClean);
  if (c->Batch) {
    if (c->Protocol) {
      WriteProtocol(c, PortTaskName() + " - " + Cz("**** Věta č.") + std::to_string(r) +
                           Cz(" nemohla být zrušena. Někdo jiný ji změnil (mohl ji též zrušit)."));
    } else {
      ShowErrorCancelBox(Cz("BATCH#DELETE#Někdo jiný zatím změnil obsah věty. Vaše akce je zrušena."));
      SetDataErrorTextCz("Není aktivován protokol.");
    }
  } else {
    ShowPending();
    ShowErrorCancelBox(Cz("noBATCH#DELETE#Někdo jiný zatím změnil obsah věty. Vaše akce je zrušena."));
    mark = "CHANGED";
    DataErrorText.clear();
  }
  UnlockRecord(c, r);
}

void Add(TDataComplex* c, std::string& mark) {
  RefreshKeyValues(c);
  if (!DataErrorText.empty()) return;
  // A complex without keys stores the record without an identifier.
  const std::vector<std::string> values = KeyValuesOf(c, c->Buffer);
  if (!values.empty() && EmptyText(values[0])) {
    RefuseEmptyKey(c, true, mark);
    return;
  }
  SetState(c, kRecClean);
  BTResetStatus();
  const bool exists = !values.empty() && BTKeyExists(c->FileBlock, 1, 0, values[0]);
  if (!BTStatus.ok) {
    ShowErrorCancelBox("Chyba pri BTKeyExists v ADD");
    ReportIsamError(c->FileBlock);
    SetState(c, kRecBlankNew);
    return;
  }
  if (exists) {
    SetState(c, kRecBlankNew);
    RefuseDuplicate(c, 1, values[0], true, mark);
    return;
  }
  int32_t r = 0;
  // The engine's text names the file and the reason: the user reads it once,
  // saying that the record was not stored.
  if (!Engine(c, [&] { BTAddRec(c->FileBlock, r, c->Buffer); })) {
    SetDataErrorText(Cz("Věta nebyla uložena: ") + DataErrorText);
    SetState(c, kRecBlankNew);
    return;
  }
  for (int k = 1; k <= int(values.size()); ++k) {
    if (Engine(c, [&] { BTAddKey(c->FileBlock, k, r, values[k - 1]); })) continue;
    const TBTStatus failed = BTStatus;
    const std::string text = DataErrorText;
    DataErrorText.clear();
    bool undone = true;
    for (int j = 1; j < k; ++j) {
      BTResetStatus();
      BTDeleteKey(c->FileBlock, j, r, values[j - 1]);
      undone = undone && BTStatus.ok;
    }
    BTResetStatus();
    BTDeleteRec(c->FileBlock, r);
    undone = undone && BTStatus.ok;
    BTStatus = failed;
    if (!undone) {
      SetDataErrorText(NamedText(Cz("Příliš mnoho chyb při ADD "), DataFileName(c), "."));
      MarkIndexForRebuild(c);
    } else
      SetDataErrorText(text.empty() ? IsamErrorText(failed.code, Cz("Věta nebyla uložena: "))
                                    : Cz("Věta nebyla uložena: ") + text);
    SetState(c, kRecBlankNew);
    return;
  }
  c->RecNo = r;
  c->AtEnd = false;
  ForgetBlockWindow(c);
  SaveCopy(c);
}

TWriteResult Post(TDataComplex* c, bool check, std::string& mark) {
  const bool saved = c->InFlagCheck;
  c->InFlagCheck = check;
  const TWriteResult written = WritePendingRecord(c, mark);
  c->InFlagCheck = saved;
  return written;
}

// Posting for a move: false when the move must end.
bool PostForMove(TDataComplex* c, bool check) {
  std::string& mark = MoveMark();
  mark.clear();
  return Post(c, check, mark).Written() && DataErrorText.empty();
}

// A move of a closed complex reads nothing; a change pending there is
// refused naming the file rather than left behind unwritten.
void RefusePendingOfClosed(TDataComplex* c) {
  if (c && HasPendingChange(c)) (void)PostForMove(c, false);
}

// Where a move starts, taken after its posting. A move that finds no record
// in its order, range and filter (AtEnd) comes back here when it ends: the
// buffer, the record number and the key's value and position name the
// record shown last again, never the record beyond the end that the move
// stepped on or read, which a delete or a write would otherwise reach.
class MoveOrigin {
 public:
  explicit MoveOrigin(TDataComplex* c)
      : c_(c), recNo_(c->RecNo), saved_(c->SavedCopy), state_(c->State), keyNo_(c->KeyNo),
        value_(InKeyOrder(c) ? Key(c, c->KeyNo).Current : std::string()) {
    if (c->Buffer) buffer_.assign(c->Buffer, c->Buffer + LenRec(c));
  }
  // The move ends where it is although AtEnd is set.
  void Keep() { keep_ = true; }
  MoveOrigin(const MoveOrigin&) = delete;
  MoveOrigin& operator=(const MoveOrigin&) = delete;
  ~MoveOrigin() {
    TDataComplex* c = c_;
    if (keep_ || !c->AtEnd || !DataErrorText.empty() || !c->Buffer || c->KeyNo != keyNo_) return;
    c->RecNo = recNo_;
    std::memcpy(c->Buffer, buffer_.data(), buffer_.size());
    c->SavedCopy = saved_;
    if (c->State != state_) SetState(c, state_);
    ForgetBlockWindow(c);
    if (!InKeyOrder(c)) return;
    Key(c, c->KeyNo).Current = value_;
    // The next step in either direction starts from the record shown.
    if (recNo_ >= 1 && recNo_ <= NumRec(c) && !PositionKey(c, c->KeyNo, value_, recNo_)) BTResetStatus();
  }

 private:
  TDataComplex* c_;
  int32_t recNo_;
  std::vector<uint8_t> buffer_, saved_;
  uint8_t state_, keyNo_;
  std::string value_;
  bool keep_ = false;
};

// A move that read a stored record into the buffer: a blank new record it
// started from is given up, so that a change to the record shown is
// written to it rather than added as a new one with its identifier.
void ShowingStoredRecord(TDataComplex* c, bool shown) {
  if (c->State == kRecBlankNew && shown && DataErrorText.empty()) SetState(c, kRecClean);
}
void ShowingStoredRecord(TDataComplex* c) { ShowingStoredRecord(c, !c->AtEnd); }

}  // namespace

// ---------------------------------------------------------------------------

int32_t BlockCapacityFor(int32_t recordLength) {
  if (recordLength <= 0) return 1;
  return std::max<int32_t>(1, kComplexBlockSize / recordLength);
}

void InitComplexHandle(TDataComplex* c) {
  if (!c) return;
  const std::string kind = c->Kind;
  *c = TDataComplex();
  c->Kind = kind;
  c->KeyNo = 1;
  c->InFlagCheck = true;
  c->LinkMarks.reserve(10);
}

bool HasPendingChange(const TDataComplex* c) {
  return c && (c->State == kRecModified || c->State == kRecToDelete || c->State == kRecNewModified);
}

int32_t RecCount(const TDataComplex* c) { return c ? NumRec(c) : 0; }
int32_t LiveRecCount(const TDataComplex* c) { return c ? NumRec(c) - NumFree(c) : 0; }
int32_t LiveRecOrdinal(const TDataComplex* c) {
  if (!c || !c->FileBlock) return 0;
  // Read from the header as the count is, leaving the engine's status alone.
  const int32_t below = c->RecNo >= 1 ? FreeDataSlotsBelow(*c->FileBlock, c->RecNo) : -1;
  return below >= 0 ? c->RecNo - below : c->RecNo;
}
int32_t LiveRecAtOrdinal(const TDataComplex* c, int32_t ordinal) {
  if (!c || !c->FileBlock) return 0;
  const int32_t rec = LiveDataSlot(*c->FileBlock, ordinal);
  if (rec >= 0) return rec;
  // The places shown are record numbers then.
  return ordinal >= 1 && ordinal <= NumRec(c) ? ordinal : 0;
}

std::string BuildKeyValue(TDataComplex* c, const uint8_t* buffer, int n) {
  if (!c || !c->Keys || n < 1 || n > KeyCount(c) || !buffer) return {};
  if (Key(c, n).Description.empty()) {
    SetDataErrorText("Pro KeyN=" + std::to_string(n) + " je " + "KeyDescr=" + "'+'" + ".");
    return {};
  }
  // Padded to the key's length as the index rebuild stores it.
  std::string v = KeyValueFromRecord(*c->Keys, buffer, LenRec(c), n);
  v.resize(std::min<size_t>(Key(c, n).KeyLength, 40), ' ');
  return v;
}

void RefreshKeyValues(TDataComplex* c) {
  if (!c || !c->Buffer || !c->Keys) return;
  for (int k = 1; k <= kKeyTableSize && !Key(c, k).Description.empty(); ++k)
    Key(c, k).Current = BuildKeyValue(c, c->Buffer, k);
}

std::string CurrentKeyValue(const TDataComplex* c) { return c ? KeyValueOf(c, c->KeyNo) : std::string(); }

std::string KeyValueOf(const TDataComplex* c, int n) {
  if (!c || !c->Keys || n < 1 || n > KeyCount(c)) return {};
  return c->Keys->Keys[size_t(n - 1)].Current;
}

bool IsValidityKey(const TDataComplex* c, int n) {
  if (!c || !c->ValidityTest || !c->Keys || n < 1 || n > KeyCount(c)) return false;
  std::string d;
  for (char ch : c->Keys->Keys[size_t(n - 1)].Description)
    if (uint8_t(ch) > 32) d += char(Cp1250Upper(uint8_t(ch)));
  if (d.size() > 40) d.resize(40);
  const size_t p = d.find("NEPLATIPO");
  return d.size() > 9 && p != std::string::npos && p + 9 == d.size();
}

void SetKeyRange(TDataComplex* c, std::string_view low, std::string_view high) {
  if (!c || !InKeyOrder(c)) return;
  TKeyDescr& k = Key(c, c->KeyNo);
  k.RangeLow = low.empty() ? std::string(40, '\1') : std::string(low.substr(0, 40));
  k.RangeHigh = high.empty() ? std::string(40, '\xff') : std::string(high.substr(0, 40));
}

// A pending change the data cannot take, read-only or closed: refused with
// a text naming the file, and given back, so that the record shown is the
// stored one and the next move or write is not refused again for it.
static TWriteResult RefuseUnwritable(TDataComplex* c, std::string& mark) {
  const bool closed = !c->FileBlock;
  const bool changed =
      c->State == kRecToDelete || c->State == kRecNewModified ||
      (c->State == kRecModified && (closed || !c->Buffer || c->SavedCopy.size() != size_t(LenRec(c)) ||
                                    std::memcmp(c->SavedCopy.data(), c->Buffer, c->SavedCopy.size()) != 0));
  if (!changed) {
    if (c->State != kRecBlankNew) SetState(c, kRecClean);
    return TWriteResult::Done();
  }
  std::string what = c->State == kRecNewModified ? Cz("Věta nebyla zapsána")
                     : c->State == kRecToDelete  ? Cz("Věta č.") + std::to_string(c->RecNo) + Cz(" nebyla zrušena")
                                                 : Cz("Věta č.") + std::to_string(c->RecNo) + Cz(" nebyla zapsána");
  if (closed)
    SetDataErrorText(NamedText(what + Cz(": datový komplex "), DataFileName(c), Cz(" není otevřen.")));
  else
    SetDataErrorText(what + ReadOnlyComplexText(c));
  if (c->State == kRecNewModified) {
    SetState(c, kRecBlankNew);
  } else {
    if (c->SavedCopy.size() == size_t(LenRec(c)) && c->Buffer) std::memcpy(c->Buffer, c->SavedCopy.data(), c->SavedCopy.size());
    SetState(c, kRecClean);
  }
  mark = closed ? "CLOSED" : "READONLY";
  return closed ? TWriteResult::Refused() : TWriteResult::RefusedReadOnly();
}

TWriteResult WritePendingRecord(TDataComplex* c, std::string& mark) {
  mark.clear();
  if (!c) return TWriteResult::Done();
  if (!c->FileBlock || !c->Buffer) {
    if (!HasPendingChange(c)) return TWriteResult::Done();
    return RefuseUnwritable(c, mark);
  }
  if (c->ReadOnly || c->ReadOnlyFile) return RefuseUnwritable(c, mark);
  // The task's own new record stays pending while linked data are
  // refreshed; the posting after the refresh writes it.
  if (RefreshingLinks && c->State == kRecNewModified && c == PortComplex()) return TWriteResult::Done();
  if (c->InFlagCheck) CheckInFlags();
  switch (c->State) {
    case kRecModified: Rewrite(c, mark); break;
    case kRecToDelete: Delete(c, mark); break;
    case kRecNewModified: Add(c, mark); break;
    default: break;
  }
  if (!mark.empty() || !DataErrorText.empty()) return TWriteResult::Refused();
  if (c->State != kRecBlankNew) SetState(c, kRecClean);
  return TWriteResult::Done();
}

bool ReportRefusedMove(const TDataComplex* c) {
  if (!c || MoveMark().empty() || !DataErrorText.empty()) return false;
  if ((c->State == kRecModified || c->State == kRecToDelete) && c->RecNo > 0)
    SetDataErrorText(Cz("Věta č.") + std::to_string(c->RecNo) + Cz(" nebyla opuštěna: její změnu nelze zapsat."));
  else
    SetDataErrorTextCz("Nová věta nebyla opuštěna: nelze ji zapsat.");
  return true;
}

bool RefusedAsReadOnly(TDataComplex* c, const std::string& what) {
  if (!c || !(c->ReadOnly || c->ReadOnlyFile)) return false;
  SetDataErrorText(what + ReadOnlyComplexText(c));
  return true;
}

std::string ReadOnlyComplexText(const TDataComplex* c) {
  return NamedText(Cz(": datový komplex "), DataFileName(c), Cz(" je jen pro čtení."));
}

TWriteResult PostRecord(TDataComplex* c) {
  std::string mark;
  return Post(c, false, mark);
}

TWriteResult CommitComplex(TDataComplex* c) {
  if (!c) return TWriteResult::Done();
  std::string mark;
  if (!c->FileBlock) return Post(c, false, mark);
  if (const TWriteResult posted = Post(c, false, mark); !posted) return posted;
  LockComplex(c, 2);
  for (;;) {
    BTFlushFileBlock(c->FileBlock);
    if (BTStatus.ok) break;
    if (!RetryOnLockConflict(c, !c->Batch)) break;
  }
  if (!BTStatus.ok && DataErrorText.empty()) ReportIsamError(c->FileBlock);
  UnlockComplex(c);
  return BTStatus.ok && DataErrorText.empty() ? TWriteResult::Done() : TWriteResult::Refused();
}

void NextRecPhysical(TDataComplex* c) {
  if (!c || !c->FileBlock || !c->Buffer) return;
  const int32_t n = NumRec(c);
  const int32_t old = c->RecNo;
  ++c->RecNo;
  if (UseBlock(c)) {
    if (c->BlockPos >= 1 && c->BlockPos < c->BlockCount && c->BlockPos <= c->BlockCapacity && c->RecNo <= n) {
      FromSlot(c, c->BlockPos);
      ++c->BlockPos;
    } else if (c->RecNo <= n) {
      const int32_t count = std::min(c->BlockCapacity, n - old);
      if (!FillBlock(c, c->RecNo, count)) {
        c->RecNo = old;
        return;
      }
      c->BlockPos = 1;
      FromSlot(c, 0);
    } else {
      c->AtEnd = true;
      c->RecNo = std::min(old, n);
      return;
    }
  } else {
    if (c->RecNo > n) {
      c->AtEnd = true;
      c->RecNo = std::min(old, n);
      return;
    }
    if (!ReadRecord(c, c->RecNo, c->Buffer)) {
      c->RecNo = old;
      return;
    }
  }
  c->AtEnd = false;
  SaveCopy(c);
}

void PrevRecPhysical(TDataComplex* c) {
  if (!c || !c->FileBlock || !c->Buffer) return;
  const int32_t old = c->RecNo;
  --c->RecNo;
  if (c->RecNo < 1) {
    c->AtEnd = true;
    c->RecNo = old;
    return;
  }
  if (UseBlock(c)) {
    if (c->BlockPos > 1 && c->BlockPos <= c->BlockCount) {
      --c->BlockPos;
      FromSlot(c, c->BlockPos - 1);
    } else {
      const int32_t count = std::min(c->BlockCapacity, c->RecNo);
      if (!FillBlock(c, c->RecNo - count + 1, count)) {
        c->RecNo = old;
        return;
      }
      c->BlockPos = count;
      FromSlot(c, count - 1);
    }
  } else if (!ReadRecord(c, c->RecNo, c->Buffer)) {
    c->RecNo = old;
    return;
  }
  c->AtEnd = false;
  SaveCopy(c);
}

void SeekKey(TDataComplex* c, std::string_view value) {
  if (!c || !c->FileBlock) return RefusePendingOfClosed(c);
  if (!PostForMove(c, false)) return;
  if (!InKeyOrder(c)) return;
  bool shown = false;
  {
    MoveOrigin origin(c);
    TKeyDescr& k = Key(c, c->KeyNo);
    c->AtEnd = false;
    const std::string v(value.substr(0, 40));
    k.Current = v;
    const std::string& L = k.RangeLow;
    const std::string& H = k.RangeHigh;
    std::string search = v;
    if (Fit(v, L.size()) < L) {
      search = L;
    } else if (Fit(v, H.size()) > H) {
      const int first = H.empty() ? 0 : uint8_t(H[0]);
      search = std::string(1, char(std::min(first + 1, 255)));
    }
    int32_t r = 0;
    std::string s = search;
    const bool found = Engine(c, [&] { BTSearchKey(c->FileBlock, c->KeyNo, r, s); }, {10210});
    if (!found && BTStatus.code != 10210) {
      StepFailed(c);
      return;
    }
    if (found && Fit(s, H.size()) <= H) {
      k.Current = s;
      c->RecNo = r;
      SkipInRange(c, true);
    } else {
      BTResetStatus();
      c->AtEnd = true;
    }
    if (c->AtEnd && DataErrorText.empty()) {
      // Nothing at or above the value in the range: the seek ends on the
      // range's last record, as a walk to its end does, and says it is not
      // the one asked for. With no record in the range the one shown stays.
      BottomInRange(c);
      if (!c->AtEnd) origin.Keep();
      shown = !c->AtEnd;
      c->AtEnd = true;
    } else {
      shown = !c->AtEnd;
    }
    const size_t len = std::max<size_t>(k.KeyLength, 1);
    c->Inexact = c->AtEnd || Fit(v, len) != Fit(k.Current, len);
  }
  if (!DataErrorText.empty()) return;
  ShowingStoredRecord(c, shown);
  AfterMove(c);
}

void GoTop(TDataComplex* c) {
  if (!c || !c->FileBlock) return RefusePendingOfClosed(c);
  if (!PostForMove(c, false)) return;
  {
    MoveOrigin origin(c);
    if (InKeyOrder(c)) {
      SeekKey(c, Key(c, c->KeyNo).RangeLow);
      if (!MoveMark().empty() || !DataErrorText.empty()) return;
      SkipInRange(c, true);
      c->Inexact = false;
    } else {
      GoTopPhysical(c, BlockAllowedForTopBottom(c));
      SkipForward(c);
    }
  }
  ShowingStoredRecord(c);
  AfterMove(c);
}

void GoBottom(TDataComplex* c) {
  if (!c || !c->FileBlock) return RefusePendingOfClosed(c);
  if (!PostForMove(c, true)) return;
  {
    MoveOrigin origin(c);
    if (InKeyOrder(c)) {
      BottomInRange(c);
      c->Inexact = false;
    } else {
      GoBottomPhysical(c, BlockAllowedForTopBottom(c));
      SkipBackward(c);
    }
  }
  ShowingStoredRecord(c);
  AfterMove(c);
}

namespace {

// One entry on in key order, then on to the first record within the range
// that the filter accepts; the end of the key sets AtEnd.
void StepKey(TDataComplex* c, bool forward) {
  TKeyDescr& k = Key(c, c->KeyNo);
  int32_t r = c->RecNo;
  std::string s = k.Current;
  const int endCode = forward ? 10250 : 10260;
  const bool ok = Engine(
      c,
      [&] {
        if (forward)
          BTNextKey(c->FileBlock, c->KeyNo, r, s);
        else
          BTPrevKey(c->FileBlock, c->KeyNo, r, s);
      },
      {endCode});
  if (!ok && BTStatus.code == endCode) {
    BTResetStatus();
    c->AtEnd = true;
  } else if (ok) {
    k.Current = s;
    c->RecNo = r;
    c->AtEnd = false;
  }
  if (!StepFailed(c)) SkipInRange(c, forward);
}

}  // namespace

void GoNext(TDataComplex* c) {
  if (!c || !c->FileBlock) return RefusePendingOfClosed(c);
  if (!PostForMove(c, true)) return;
  {
    MoveOrigin origin(c);
    if (InKeyOrder(c)) {
      StepKey(c, true);
      c->Inexact = false;
    } else {
      NextRecPhysical(c);
      SkipForward(c);
    }
  }
  ShowingStoredRecord(c);
  AfterMove(c);
}

void GoPrev(TDataComplex* c) {
  if (!c || !c->FileBlock) return RefusePendingOfClosed(c);
  if (c->State == kRecBlankNew) {
    SetState(c, kRecClean);
    GoBottom(c);
    // With nothing to show the blank new record stays what it was, not a
    // stored record with the blank's fields.
    if (c->AtEnd && DataErrorText.empty()) SetState(c, kRecBlankNew);
    return;
  }
  if (!PostForMove(c, true)) return;
  {
    MoveOrigin origin(c);
    if (InKeyOrder(c)) {
      StepKey(c, false);
    } else {
      PrevRecPhysical(c);
      SkipBackward(c);
    }
  }
  ShowingStoredRecord(c);
  AfterMove(c);
}

bool LiveRecordNumber(TDataComplex* c, int32_t n) {
  if (!c || !c->FileBlock || n < 1 || n > NumRec(c)) return false;
  std::vector<uint8_t> tmp(static_cast<size_t>(LenRec(c)));
  return ReadRecord(c, n, tmp.data()) && Live(tmp.data());
}

void GotoRec(TDataComplex* c, int32_t n) {
  if (!c || !c->FileBlock) return RefusePendingOfClosed(c);
  if (n <= 0) {
    MoveMark().clear();  // no posting: nothing refused
    // The copy taken here must not hide a pending change from its writing.
    if (!EditorActive && !HasPendingChange(c)) SaveCopy(c);
    return;
  }
  if (!PostForMove(c, false)) return;
  // A number past the last record names no record, as 0 does: nothing is
  // read and the record shown stays (the editor says why).
  if (n > NumRec(c)) {
    if (EditorActive)
      SetDataErrorText(Cz("GotoRec : Věta tohoto čísla neexistuje (") + std::to_string(n) + ").");
    return;
  }
  c->AtEnd = false;
  const int32_t s = LenRec(c);
  std::vector<uint8_t> tmp(static_cast<size_t>(s));
  if (!ReadRecord(c, n, tmp.data())) return;
  if (!Live(tmp.data())) {
    if (EditorActive)
      SetDataErrorText(Cz("GotoRec : Věta tohoto čísla je zrušena (") + std::to_string(n) + ").");
    // A blank new record keeps its blank buffer: the number it carries is
    // that of the record shown before it, not its own.
    if (c->State != kRecBlankNew && c->RecNo >= 1 && c->RecNo <= NumRec(c)) {
      const std::string saved = DataErrorText;
      DataErrorText.clear();
      ReadRecord(c, c->RecNo, c->Buffer);
      if (DataErrorText.empty()) DataErrorText = saved;
    }
    return;
  }
  c->RecNo = n;
  std::memcpy(c->Buffer, tmp.data(), size_t(s));
  if (!InKeyOrder(c)) {
    GotoRecBlock(c, n);
    ShowPending();
  } else {
    TKeyDescr& k = Key(c, c->KeyNo);
    k.Current = BuildKeyValue(c, c->Buffer, c->KeyNo);
    PositionKey(c, c->KeyNo, k.Current, n);
  }
  SaveCopy(c);
  ShowingStoredRecord(c);
  AfterMove(c);
}

void SelectKeyAfterWrite(TDataComplex* c, int n) {
  if (!c || !c->FileBlock) RaiseInternalError(5179);
  if (!PostForMove(c, false)) return;
  c->KeyNo = uint8_t(n >= 0 && n <= KeyCount(c) ? n : 0);
  // The block holds records around the place of the last physical step; a
  // new order moves from elsewhere (and the editor moves without it), so it
  // is emptied whatever the order, lest a later step or write meet a slot of
  // another record number.
  c->BlockMode = false;
  c->BlockCount = c->BlockCapacity;
  c->BlockPos = c->BlockCapacity + 1;
  if (!EditorActive && !InKeyOrder(c)) {
    // The first record in physical order that is not deleted: a deleted one
    // would take a change that no move then writes.
    GoTopPhysical(c, true);
    while (!c->AtEnd && !Live(c->Buffer) && DataErrorText.empty()) NextRecPhysical(c);
    ShowingStoredRecord(c);
    AfterMove(c);
    return;
  }
  if (!InKeyOrder(c)) return;
  const int32_t total = NumRec(c);
  // A blank new record stays what it is: the number it carries is that of
  // the record shown before it.
  if (c->RecNo < 1 || c->RecNo > total || c->State == kRecBlankNew) return;
  // The new key is positioned on the current record, so that the next move
  // continues from it.
  const int32_t oldRec = c->RecNo;
  TKeyDescr& k = Key(c, c->KeyNo);
  const std::string oldValue = k.Current;
  if (!ReadRecord(c, c->RecNo, c->Buffer)) return;
  if (!Live(c->Buffer)) {
    if (total == NumFree(c)) {
      c->AtEnd = true;
      return;
    }
    int32_t r = 1;
    for (; r <= total; ++r) {
      if (!ReadRecord(c, r, c->Buffer)) return;
      if (Live(c->Buffer)) break;
    }
    c->RecNo = r;
  }
  k.Current = BuildKeyValue(c, c->Buffer, c->KeyNo);
  if (!PositionKey(c, c->KeyNo, k.Current, c->RecNo)) {
    if (BTStatus.code == 10270 && DataErrorText.empty()) {
      // The entry of the record is missing from the index: the index is named.
      const TBTStatus missing = BTStatus;
      IsamErrorFileName = BTIndexFileName(c->FileBlock);
      BTStatus = missing;
      SetDataErrorText(IsamErrorText(10270));
    }
    if (KeepPositionOnKeyChange) {
      k.Current = oldValue;
      c->RecNo = oldRec;
    }
    return;
  }
  c->AtEnd = false;
  SaveCopy(c);
  AfterMove(c);
}

void BlankNewRecord(TDataComplex* c) {
  if (!c || !c->Buffer) return;
  const int32_t s = std::min<int32_t>(LenRec(c), c->BufferLength > 0 ? c->BufferLength : LenRec(c));
  std::memset(c->Buffer, 0, size_t(s));
  if (c->Fields) {
    for (const TFieldDescr& f : c->Fields->Fields) {
      const int size = FieldSizeByType(f.Type, f.Length);
      if (f.Type == 'C' && f.Offset >= 0 && int64_t(f.Offset) + size <= s)
        std::memset(c->Buffer + f.Offset, ' ', size_t(size));
    }
    if (c->IsTk3() && !c->Fields->Fields.empty()) {
      const TFieldDescr& last = c->Fields->Fields.back();
      const int64_t e = int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
      for (int64_t i = e; i < e + c->Fields->Count() && i < s; ++i)
        if (i >= 0) c->Buffer[i] = '1';
    }
  }
  const bool own = c == PortComplex();
  auto& p = RecordTaskPort();
  if (own && p.BlankTaskPart) p.BlankTaskPart();
  SetState(c, kRecBlankNew);
  if (own && p.ApplyDefaults) p.ApplyDefaults();
}

namespace {

TNewRecordImage RecordImage(const TDataComplex* c) {
  TNewRecordImage image;
  image.Record.assign(c->Buffer, c->Buffer + LenRec(c));
  image.SavedCopy = c->SavedCopy;
  image.EditMark = c->EditMark;
  image.State = c->State;
  for (int k = 1; k <= KeyCount(c); ++k) image.KeyValues.push_back(KeyValueOf(c, k));
  return image;
}

}  // namespace

TNewRecordImage TakeNewRecordImage(const TDataComplex* c) {
  if (!c || c->State != kRecBlankNew || !c->Buffer) return {};
  return RecordImage(c);
}

TNewRecordImage HoldPendingRecord(TDataComplex* c) {
  if (!c || !c->Buffer) return {};
  if (c->State == kRecBlankNew) return RecordImage(c);
  const bool pending = c->State == kRecModified || c->State == kRecNewModified || (c->State == kRecClean && c->EditMark);
  if (!pending) return {};
  TNewRecordImage image = RecordImage(c);
  SetState(c, kRecClean);
  return image;
}

void ReturnToNewRecord(TDataComplex* c, const TNewRecordImage& image) {
  if (!c || !c->Buffer || image.Record.size() != size_t(LenRec(c))) return;
  // Nothing left it.
  if (c->State == image.State && c->EditMark == image.EditMark &&
      std::memcmp(c->Buffer, image.Record.data(), image.Record.size()) == 0)
    return;
  std::memcpy(c->Buffer, image.Record.data(), image.Record.size());
  c->SavedCopy = image.SavedCopy;
  for (int k = 1; k <= KeyCount(c) && size_t(k) <= image.KeyValues.size(); ++k)
    Key(c, k).Current = image.KeyValues[size_t(k - 1)];
  ForgetBlockWindow(c);
  SetState(c, image.State);
  c->EditMark = image.EditMark;
  AfterMove(c);
}

void BlankRecordIfRequested(TDataComplex* c) {
  auto& p = RecordTaskPort();
  if (p.ReloadNeeded && !p.ReloadNeeded()) return;
  BlankNewRecord(c);
  RefreshKeyValues(c);
}

namespace {

// Bulk appending: records collect in the block and go to the end of the data
// file in whole blocks, without index maintenance.
TWriteResult BulkAppend(TDataComplex* c) {
  const int32_t s = LenRec(c);
  ++c->RecNo;
  if (c->Block.empty() || !c->BlockMode) {
    c->BlockCapacity = BlockCapacityFor(s);
    c->BlockBytes = c->BlockCapacity * s;
    c->Block.assign(size_t(c->BlockBytes), 0);
    c->BlockMode = true;
    c->RecNo = NumRec(c) + 1;
    c->BlockCount = c->BlockCapacity;
    c->BlockPos = 0;
    IndexesCurrent = false;
  }
  const bool pending = c->State >= kRecModified && c->State <= kRecNewModified;
  if (c->BlockPos < c->BlockCount) {
    if (pending) {
      std::memcpy(c->Block.data() + size_t(c->BlockPos) * size_t(s), c->Buffer, size_t(s));
      ++c->BlockPos;
    }
  } else {
    BTResetStatus();
    BTWriteAt(c->FileBlock->dataFile, int64_t(NumRec(c) + 1) * s, size_t(c->BlockCount) * size_t(s),
              c->Block.data());
    if (!BTStatus.ok) {
      ReportIsamError(c->FileBlock);
      return TWriteResult::Refused();
    }
    if (!RaiseHeaderRecordCount(c, c->BlockCount)) return TWriteResult::Refused();
    std::fill(c->Block.begin(), c->Block.end(), 0);
    c->BlockPos = 0;
    if (pending) {
      std::memcpy(c->Block.data(), c->Buffer, size_t(s));
      c->BlockPos = 1;
    }
  }
  BlankNewRecord(c);
  c->BulkPending = true;
  return TWriteResult::Done();
}

}  // namespace

TWriteResult NewRecord(TDataComplex* c) {
  if (!c) return TWriteResult::Refused();
  std::string& mark = MoveMark();
  mark.clear();
  if (!c->FileBlock) {
    if (HasPendingChange(c)) return WritePendingRecord(c, mark);
    SetDataErrorText(NamedText(Cz("Věta nebyla zapsána: datový komplex "), DataFileName(c), Cz(" není otevřen.")));
    return TWriteResult::Refused();
  }
  if (BulkLoad && NumFree(c) == 0) {
    // The block goes to the file without a posting: read-only data are
    // refused here (the text is made only then: this runs for every record
    // a restructuring appends).
    if ((c->ReadOnly || c->ReadOnlyFile) && RefusedAsReadOnly(c, Cz("Věta nebyla zapsána")))
      return TWriteResult::RefusedReadOnly();
    return BulkAppend(c);
  }
  if (c->State == kRecBlankNew) SetState(c, kRecClean);
  const TWriteResult posted = Post(c, true, mark);
  if (!posted) return posted;
  if (!DataErrorText.empty()) return TWriteResult::Refused();
  if (c->State == kRecBlankNew) return TWriteResult::Done();
  BlankRecordIfRequested(c);
  return TWriteResult::Done();
}

TWriteResult MarkForDeletion(TDataComplex* c) {
  if (!c) return TWriteResult::Refused();
  if (c->FileBlock && c->Buffer && (!Live(c->Buffer) || c->RecNo < 1 || c->RecNo > NumRec(c))) {
    SetDataErrorText(NamedText(Cz("Věta č.") + std::to_string(c->RecNo) + Cz(" nebyla zrušena: v souboru "),
                               DataFileName(c), Cz(" taková věta není.")));
    return TWriteResult::Refused();
  }
  SetState(c, kRecToDelete);
  std::string mark;
  return Post(c, true, mark);
}

TWriteResult DeleteCurrentRecord(TDataComplex* c) {
  if (!c) return TWriteResult::Refused();
  const int32_t r = c->RecNo;
  if (!c->FileBlock) {
    SetDataErrorText(NamedText(Cz("Věta č.") + std::to_string(r) + Cz(" nebyla zrušena: datový komplex "),
                               DataFileName(c), Cz(" není otevřen.")));
    return TWriteResult::Refused();
  }
  auto failed = [] { return !DataErrorText.empty(); };
  // A new record is not stored yet: deleting it drops it, and the record
  // shown before it (whose number it still carries) stays.
  if (c->State == kRecBlankNew || c->State == kRecNewModified) {
    SetState(c, kRecClean);
    if (r >= 1 && r <= NumRec(c)) {
      GotoRec(c, r);
      if (failed()) return TWriteResult::Refused();
      if (c->RecNo == r && Live(c->Buffer)) return TWriteResult::Done();
    }
    BlankNewRecord(c);
    c->AtEnd = true;
    c->RecNo = 0;
    return TWriteResult::Done();
  }
  // A read-only complex keeps its records: the deletion is refused, not
  // dropped in silence at the next move.
  if (RefusedAsReadOnly(c, Cz("Věta č.") + std::to_string(r) + Cz(" nebyla zrušena")))
    return TWriteResult::RefusedReadOnly();
  // A pending change is written first; when it is refused the record is not
  // deleted either, and the caller learns that nothing happened.
  std::string& mark = MoveMark();
  mark.clear();
  if (HasPendingChange(c)) (void)Post(c, true, mark);
  if (failed()) return TWriteResult::Refused();
  if (!mark.empty()) {
    SetDataErrorText(Cz("Věta č.") + std::to_string(r) + Cz(" nebyla zrušena: její změnu nelze zapsat."));
    return TWriteResult::Refused();
  }
  GoNext(c);
  if (failed()) return TWriteResult::Refused();
  int32_t neighbour = 0;
  if (c->AtEnd) {
    GotoRec(c, r);
    if (failed()) return TWriteResult::Refused();
    GoPrev(c);
    if (failed()) return TWriteResult::Refused();
    neighbour = c->AtEnd ? 0 : c->RecNo;
  } else {
    neighbour = c->RecNo;
  }
  GotoRec(c, r);
  if (failed()) return TWriteResult::Refused();
  if (!MarkForDeletion(c) || failed()) return TWriteResult::Refused();
  if (neighbour != 0) {
    // The record is gone; a failure to read its neighbour is the move's.
    GotoRec(c, neighbour);
    return TWriteResult::Done();
  }
  BlankNewRecord(c);
  if (RecordTaskPort().MarkTaskModified) RecordTaskPort().MarkTaskModified();
  c->AtEnd = true;
  c->RecNo = 0;
  return TWriteResult::Done();
}

int32_t FieldNumberByName(const TDataComplex* c, std::string_view name) {
  if (!c || name.empty()) return -1;
  return FindFieldInTable(c->Fields, name);
}

uint8_t* FieldInfoByNumber(TDataComplex* c, int32_t n, char& type, std::string& name, int32_t& offset,
                           uint8_t& decimals, uint8_t& length) {
  if (!c || !c->Fields || n < 1 || n > c->Fields->Count()) return nullptr;
  const TFieldDescr& f = c->Fields->Fields[size_t(n - 1)];
  type = f.Type;
  name = f.Name.substr(0, 30);
  offset = f.Offset;
  decimals = f.Decimals;
  length = f.Length;
  const int size = FieldSizeByType(f.Type, f.Length);
  if (!c->Buffer || f.Offset < 0 || int64_t(f.Offset) + size > LenRec(c)) return nullptr;
  return c->Buffer + f.Offset;
}

uint8_t* FieldInfoByName(TDataComplex* c, std::string_view name, char& type, int32_t& number,
                         uint8_t& decimals, uint8_t& length) {
  const int32_t m = FieldNumberByName(c, name);
  if (m < 1) return nullptr;
  const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
  type = f.Type;
  if (!c->Buffer) return nullptr;
  const int size = FieldSizeByType(f.Type, f.Length);
  if (f.Offset < 0 || int64_t(f.Offset) + size > LenRec(c)) return nullptr;
  number = m;
  decimals = f.Decimals;
  length = f.Length;
  return c->Buffer + f.Offset;
}

TWriteResult RaiseHeaderRecordCount(TDataComplex* c, int32_t k) {
  if (!c || !c->FileBlock) {
    if (c) SetDataErrorText(NamedText(Cz("Počet vět nelze zapsat: datový komplex "), DataFileName(c), Cz(" není otevřen.")));
    return TWriteResult::Refused();
  }
  if (RefusedAsReadOnly(c, Cz("Počet vět nebyl zapsán"))) return TWriteResult::RefusedReadOnly();
  uint8_t h[kDataHeaderLen];
  BTResetStatus();
  BTReadAt(c->FileBlock->dataFile, 0, kDataHeaderLen, h);
  if (BTStatus.ok) {
    PutI32(h + 8, GetI32(h + 8) + k);
    BTWriteAt(c->FileBlock->dataFile, 0, kDataHeaderLen, h);
  }
  if (!BTStatus.ok) {
    ReportIsamError(c->FileBlock);
    return TWriteResult::Refused();
  }
  c->FileBlock->keys[0].NumPages += k;
  return TWriteResult::Done();
}

}  // namespace qvo
