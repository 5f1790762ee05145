#include "db/reindex.h"

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/hooks.h"
#include "platform/textname.h"
#include "db/btree.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"

namespace qvo {

bool ReIndexRunning = false;
bool IndexesCurrent = true;

namespace {

const char* const kDamaged = "Vadný primární soubor .TK3/2 - možnost nápravy: export, reset .TK3/2, import.";

// Atomic swap: Linux rename replaces the target in one step.
bool RenameOver(const std::string& from, const std::string& to) {
  if (platform::InjectedFileFailure()) return false;
  if (std::rename(platform::PathToOs(from).c_str(), platform::PathToOs(to).c_str()) != 0) return false;
  platform::SyncParentFolder(to);
  return true;
}

int64_t FileSizeOf(const std::string& path) {
  TBTFile f;
  TBTStatus saved = BTStatus;
  BTResetStatus();
  BTSetFileName(f, path);
  BTOpenFile(f, true);
  int64_t size = -1;
  if (BTStatus.ok) {
    BTFileSize(f, size);
    if (!BTStatus.ok) size = -1;
    BTCloseFile(f);
  }
  BTStatus = saved;
  return size;
}

// Sets byte 20 of a data file's header (the update mark) directly.
void WriteUpdateMark(const std::string& dataName, uint8_t mark) {
  TBTFile f;
  TBTStatus saved = BTStatus;
  BTResetStatus();
  BTSetFileName(f, dataName);
  BTOpenFile(f, false);
  if (BTStatus.ok) {
    BTWriteAt(f, 20, 1, &mark);
    BTFlushFile(f);
    BTCloseFile(f);
  }
  BTStatus = saved;
}

// round(Done + 1) x 100 / Total, as a progress display takes it.
int PercentOf(int64_t done, int64_t total) {
  if (total <= 0) return 100;
  return int(((done + 1) * 200 + total) / (2 * total));
}

struct TSrxScan {
  int32_t lenRec = 0;
  int32_t numRec = 0;   // from the file length
  int32_t numFree = 0;
  int32_t headerNumRec = 0;
  int32_t headerFree = 0;
  // Key items per key: the values padded to the key length one after
  // another (one block, so that gathering and sorting 10^5 of them moves no
  // strings), and the records in the same order.
  struct TKeyItems {
    size_t len = 0;
    std::string values;
    std::vector<int32_t> recs;
    std::string_view Value(size_t i) const { return std::string_view(values).substr(i * len, len); }
  };
  std::vector<TKeyItems> items;
};

// Reads the .srx in blocks, makes its header agree with the file (record
// count from the length, free chain from the records' first four bytes,
// key count, update mark 0) and gathers every live record's key values. The
// file is opened for writing only when something there must be put right.
bool RepairAndScan(const std::string& srx, int32_t lenRec, const TKeyTable& keys, TSrxScan& out) {
  TBTFile f;
  BTResetStatus();
  BTSetFileName(f, srx);
  BTOpenFile(f, true);
  if (!BTStatus.ok) return false;
  auto fail = [&] {
    TBTStatus s = BTStatus;
    BTCloseFile(f);
    BTStatus = s;
    return false;
  };
  uint8_t h[kDataHeaderLen];
  BTReadAt(f, 0, kDataHeaderLen, h);
  if (!BTStatus.ok) return fail();
  out.headerFree = GetI32(h + 4);
  out.headerNumRec = GetI32(h + 8);
  const int32_t storedLen = GetI32(h + 12);
  if (storedLen != lenRec) {
    BTFail(10445);
    return fail();
  }
  int64_t size = 0;
  BTFileSize(f, size);
  if (!BTStatus.ok) return fail();
  out.lenRec = lenRec;
  out.numRec = int32_t(std::max<int64_t>(size / lenRec - 1, 0));
  // A partial record at the end is a write that never completed.
  const bool partial = size != int64_t(out.numRec + 1) * lenRec;
  out.items.assign(keys.Count, {});
  for (int k = 1; k <= keys.Count; ++k) {
    TSrxScan::TKeyItems& it = out.items[size_t(k) - 1];
    it.len = keys.Keys[k - 1].KeyLength;
    it.values.reserve(size_t(out.numRec) * it.len);
    it.recs.reserve(size_t(out.numRec));
  }
  std::vector<int32_t> freeRecs, links;
  const int32_t perBlock = std::max<int32_t>(1, kComplexBlockSize / lenRec);
  std::vector<uint8_t> block(size_t(perBlock) * lenRec);
  for (int32_t first = 1; first <= out.numRec; first += perBlock) {
    const int32_t n = std::min(perBlock, out.numRec - first + 1);
    // Progress every 1024 records read.
    for (int32_t i = (first + 1023) / 1024 * 1024; i < first + n; i += 1024)
      HookShowPercent(PercentOf(i, out.numRec));
    BTReadAt(f, int64_t(first) * lenRec, size_t(n) * lenRec, block.data());
    if (!BTStatus.ok) return fail();
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* rec = block.data() + size_t(i) * lenRec;
      const int32_t recNo = first + i;
      if (GetI32(rec) != 0) {
        freeRecs.push_back(recNo);
        links.push_back(GetI32(rec));
        continue;
      }
      for (int k = 1; k <= keys.Count; ++k) {
        TSrxScan::TKeyItems& it = out.items[size_t(k) - 1];
        const size_t at = it.values.size();
        AppendKeyValue(keys, rec, lenRec, k, it.values);
        it.values.resize(at + it.len, ' ');
        it.recs.push_back(recNo);
      }
    }
  }
  // The free chain in record order, ended by -1.
  std::vector<size_t> relink;
  for (size_t i = 0; i < freeRecs.size(); ++i)
    if (links[i] != (i + 1 < freeRecs.size() ? freeRecs[i + 1] : -1)) relink.push_back(i);
  out.numFree = int32_t(freeRecs.size());
  uint8_t want[kDataHeaderLen];
  std::memcpy(want, h, kDataHeaderLen);
  PutI32(want, freeRecs.empty() ? -1 : freeRecs[0]);
  PutI32(want + 4, out.numFree);
  PutI32(want + 8, out.numRec);
  PutI32(want + 16, keys.Count);
  want[20] = 0;
  if (!partial && relink.empty() && std::memcmp(want, h, kDataHeaderLen) == 0) {
    BTCloseFile(f);
    return BTStatus.ok;
  }
  BTCloseFile(f);
  if (!BTStatus.ok) return false;
  BTOpenFile(f, false);
  if (!BTStatus.ok) return false;
  if (partial) {
    BTTruncateFile(f, int64_t(out.numRec + 1) * lenRec);
    if (!BTStatus.ok) return fail();
  }
  for (size_t i : relink) {
    uint8_t link[4];
    PutI32(link, i + 1 < freeRecs.size() ? freeRecs[i + 1] : -1);
    BTWriteAt(f, int64_t(freeRecs[i]) * lenRec, 4, link);
    if (!BTStatus.ok) return fail();
  }
  BTWriteAt(f, 0, kDataHeaderLen, want);
  if (!BTStatus.ok) return fail();
  BTFlushFile(f);
  if (!BTStatus.ok) return fail();
  BTCloseFile(f);
  return BTStatus.ok;
}

}  // namespace

std::string SortSourceName(const std::string& dataFileName) { return ForceFileExt(dataFileName, "srx"); }

bool RecoverInterruptedRebuild(const std::string& dataFileName) {
  const std::string data = platform::ResolvePath(dataFileName);
  const std::string srx = platform::ResolvePath(SortSourceName(dataFileName));
  if (!platform::FileExists(srx)) return false;
  const int64_t srxSize = FileSizeOf(srx);
  const int64_t dataSize = platform::FileExists(data) ? FileSizeOf(data) : -1;
  // The data file holds records when it is longer than its header record.
  if (dataSize > 0) {
    TComplexHeader h;
    if (ReadComplexHeader(data, h, true) && h.LenRec > 0 && dataSize / h.LenRec - 1 > 0) return false;
    DataErrorText.clear();
  }
  if (srxSize < kDataHeaderLen) return false;
  if (!RenameOver(srx, data)) {
    SetDataErrorText(srx + Cz(" nelze přejmenovat na ") + data);
    return false;
  }
  ShowErrorBox(NamedText(Cz("Přerušená reindexace: věty obnoveny ze souboru "), srx, Cz(", indexy budou znovu vytvořeny.")));
  return true;
}

std::string ReadOnlyIndexRefusal(const std::string& indexFile) {
  bool failed = false;
  if (!platform::FileExists(indexFile) || (!FileIsReadOnly(indexFile, failed) && !failed)) return {};
  return NamedText("", indexFile, Cz(" je třeba obnovit, soubor je však jen pro čtení."));
}

namespace {

// The records of Rebuilt stand as those of Original say: the same length and
// header, each record free in both or live and the same in both. The links
// of the free chain may differ, the rebuild orders them by record.
bool SameRecords(const std::string& original, const std::string& rebuilt, int32_t lenRec) {
  if (original.size() != rebuilt.size() || lenRec < kDataHeaderLen || original.size() < size_t(lenRec)) return false;
  if (original.compare(4, kDataHeaderLen - 4, rebuilt, 4, kDataHeaderLen - 4) != 0) return false;
  for (size_t at = size_t(lenRec); at + size_t(lenRec) <= original.size(); at += size_t(lenRec)) {
    const bool freeBefore = GetI32(reinterpret_cast<const uint8_t*>(original.data() + at)) != 0;
    const bool freeAfter = GetI32(reinterpret_cast<const uint8_t*>(rebuilt.data() + at)) != 0;
    if (freeBefore != freeAfter) return false;
    if (!freeBefore && original.compare(at, size_t(lenRec), rebuilt, at, size_t(lenRec)) != 0) return false;
  }
  return true;
}


// The complex, opened afresh, stands on the first record of its key; false,
// with the reason shown, when that record cannot be read.
bool StandOnFirstRecord(TDataComplex* c) {
  c->BlockMode = false;
  c->BlockCount = c->BlockCapacity;
  c->BlockPos = c->BlockCapacity + 1;
  SelectKeyAfterWrite(c, c->KeyNo);
  GoTop(c);
  if (DataErrorText.empty()) return true;
  ShowErrorBox(DataErrorText);
  DataErrorText.clear();
  return false;
}

}  // namespace

bool RebuildIndexOfReadOnlyData(TDataComplex* c, const std::string& dataName, const std::string& indexFile) {
  const std::string refusal = ReadOnlyIndexRefusal(indexFile);
  if (!refusal.empty()) {
    SetDataErrorText(refusal);
    return false;
  }
  const std::string repair = dataName + Cz(" potřebuje opravu, soubor je však jen pro čtení.");
  TComplexHeader h;
  if (!ReadComplexHeader(dataName, h, true)) return false;
  if (h.UpdateMark) {
    SetDataErrorText(repair);
    return false;
  }
  std::string bytes;
  if (!platform::ReadWholeFile(dataName, bytes)) {
    SetDataErrorText(NamedText(Cz("Chyba čtení souboru "), dataName, "."));
    return false;
  }
  std::string temp, t;
  if (!FreshComplexName(indexFile.substr(0, indexFile.find_last_of('/') + 1), temp, t)) {
    if (DataErrorText != kShownText) SetDataErrorText(NamedText(Cz("Nelze založit pomocný soubor pro index "), indexFile, ""));
    return false;
  }
  const std::string copy = ForceFileExt(t, CurrentDataExt), copyIndex = t + ".tkx";
  // The copy and whatever its rebuild leaves go when this ends.
  struct Leftovers {
    std::vector<std::string> files;
    ~Leftovers() {
      for (const std::string& f : files) ::unlink(platform::PathToOs(f).c_str());
    }
  } leftovers{{temp, copy, copyIndex, SortSourceName(copy), ForceFileExt(t, kExtJournal)}};
  if (!platform::ReplaceFileContents(copy, bytes)) {
    SetDataErrorText(NamedText(Cz("Nelze zapsat soubor "), copy, ""));
    return false;
  }
  TDataComplex tc;
  tc.Keys = c->Keys;
  tc.Fields = c->Fields;
  tc.Kind = c->Kind;
  const bool rebuilt = ReIndex(&tc, copy + ";" + copyIndex);
  if (tc.FileBlock) BTCloseFileBlock(tc.FileBlock);
  if (!rebuilt || !BTStatus.ok) {
    BTResetStatus();
    DataErrorText = kShownText;
    return false;
  }
  std::string after;
  if (!platform::ReadWholeFile(copy, after) || !SameRecords(bytes, after, h.LenRec)) {
    SetDataErrorText(repair);
    return false;
  }
  if (!RenameOver(copyIndex, indexFile)) {
    SetDataErrorText(NamedText(NamedText("", copyIndex, Cz(" nelze přejmenovat na ")), indexFile, ""));
    return false;
  }
  return true;
}

bool ReIndex(TDataComplex* c, const std::string& nameList, int /*flag*/) {
  if (!c || !c->Keys || !c->Fields) {
    BTFail(10080);
    return false;
  }
  BTResetStatus();
  const uint8_t keptKey = c->KeyNo;
  // A pending change of the current record is written first: the rebuild
  // reads the records from the data file and leaves no record current.
  const bool positioned = c->Buffer && c->FileBlock &&
                          std::find(OpenComplexes.begin(), OpenComplexes.end(), c) != OpenComplexes.end();
  // Only the change is written, with no walk of an index: the rebuild is
  // what repairs one that a walk would fail on.
  if (positioned && HasPendingChange(c)) {
    const bool posted = bool(PostRecord(c));
    if (!DataErrorText.empty()) return false;
    if (!posted || HasPendingChange(c)) {
      // Refused and told to the user: the change stays pending, unrebuilt.
      BTFail(10080);
      return false;
    }
  }
  // Without a list the open complex names its own files, which are the ones
  // the current task's settings would give.
  const std::string given = nameList.empty() && c->FileBlock
                                ? BTDataFileNameKeepError(c->FileBlock) + ";" + BTIndexFileName(c->FileBlock)
                                : nameList;
  std::string dataName, indexName;
  SplitNameList(given, dataName, indexName);
  dataName = platform::ResolvePath(dataName);
  std::string indexFile, journal;
  SplitNameList(indexName, indexFile, journal);
  indexFile = platform::ResolvePath(indexFile);
  // The complex is made again under the names its files have on disk: under
  // the task's own letter case it would be a second, empty complex beside
  // them, and the one opened from then on.
  const std::string list = given.find(';') == std::string::npos
                               ? given
                               : dataName + ";" + indexFile +
                                     (indexName.find(';') == std::string::npos ? "" : ";" + journal);
  const std::string srx = SortSourceName(dataName);
  // A complex that could not be opened (its update mark was set) is
  // rebuilt from its data file's own header.
  int32_t lenRec = 0;
  if (c->FileBlock && !c->FileBlock->keys.empty()) {
    lenRec = c->FileBlock->keys[0].PageLen;
  } else {
    TComplexHeader h;
    const std::string source = platform::FileExists(dataName) ? dataName : SortSourceName(dataName);
    if (!ReadComplexHeader(source, h, true)) return false;
    lenRec = h.LenRec;
  }
  if (lenRec < kMinLenRec) {
    IsamErrorFileName = dataName;
    SetDataErrorText(IsamErrorText(10020));
    BTFail(10020);
    return false;
  }
  bool keepMark = false;  // after a failure the next opening must rebuild again
  const bool wasOpen = c->FileBlock != nullptr;
  HookBeginWork();
  struct EndWork {
    ~EndWork() { HookEndWork(); }
  } endWork;

  auto cleanup = [&](int32_t code) {
    if (!DataErrorText.empty()) {
      ShowErrorBox(DataErrorText);
      DataErrorText.clear();
    }
    ReIndexRunning = false;
    if (c->FileBlock) {
      TFileBlock* fb = c->FileBlock;
      BTAbandonFileBlock(fb);
      c->FileBlock = nullptr;
    }
    if (keepMark && platform::FileExists(dataName)) WriteUpdateMark(dataName, 1);
    // A refusal before the records were set aside leaves the files as they
    // were: the complex is opened on them again, so that what follows reads
    // and writes them rather than a closed complex.
    if (wasOpen && !keepMark && platform::FileExists(dataName)) {
      BTResetStatus();
      TFileBlock* fb = nullptr;
      BTOpenFileBlock(fb, list, c->ReadOnlyFile, false, false, c->ReadOnly);
      if (BTStatus.ok && fb) {
        c->FileBlock = fb;
        c->RecNo = 0;
        c->State = 0;
        c->KeyNo = keptKey <= CountUsedKeys(*c->Keys) ? keptKey : 0;
        if (positioned) StandOnFirstRecord(c);
      }
    }
    ErrorText.clear();
    BTResetStatus();
    BTFail(code);
    return false;
  };

  // An engine call on the new complex failed: its text names the data file.
  auto engineFailure = [&] {
    const int32_t code = BTStatus.code;
    IsamErrorFileName = dataName;
    SetDataErrorText(IsamErrorText(code));
    return cleanup(code);
  };

  c->Keys->Count = CountUsedKeys(*c->Keys);
  ParseKeyDescriptions(*c->Keys, *c->Fields, dataName);
  if (!DataErrorText.empty()) return false;
  const int keyCount = c->Keys->Count;
  TBTKeyDescr pairs[kKeyTableSize];
  for (int k = 0; k < keyCount; ++k) {
    pairs[k].keyLen = c->Keys->Keys[k].KeyLength;
    pairs[k].dups = c->Keys->Keys[k].Duplicates != 0;
  }

  // Open again on the new indexes, back in the previous key's order on its
  // first record.
  auto reopen = [&]() -> bool {
    TFileBlock* fb = nullptr;
    BTOpenFileBlock(fb, list, c->ReadOnly, false, false, false);
    if (!BTStatus.ok) return engineFailure();
    c->FileBlock = fb;
    c->KeyNo = keptKey <= keyCount ? keptKey : 0;
    c->RecNo = 0;
    c->State = 0;
    DataErrorText.clear();
    // The indexes stand where only the first record could not be read.
    if (positioned && !StandOnFirstRecord(c)) {
      if (BTStatus.ok) BTFail(10215);
      return false;
    }
    return true;
  };

  // An index that may not be written is not replaced, and the complex is
  // left open as it is; data that may not be written are neither moved nor
  // written: the index is made from a copy.
  if (const std::string refusal = ReadOnlyIndexRefusal(indexFile); !refusal.empty()) {
    ShowErrorBox(refusal);
    BTFail(10215);
    return false;
  }

  if (c->FileBlock) {
    BTCloseFileBlock(c->FileBlock);
    if (!BTStatus.ok) {
      ReportIsamError(c->FileBlock);
      return cleanup(BTStatus.code);
    }
    c->FileBlock = nullptr;
  }
  bool roFailed = false;
  if (platform::FileExists(dataName) && FileIsReadOnly(dataName, roFailed)) {
    if (!RebuildIndexOfReadOnlyData(c, dataName, indexFile)) {
      if (DataErrorText == kShownText) DataErrorText.clear();
      return cleanup(10215);
    }
    return reopen();
  }

  // Source: the records move to the .srx, or an .srx left by a rebuild that
  // stopped is used when the data file holds nothing.
  if (!platform::FileExists(srx)) {
    if (!platform::RenameNoReplace(dataName, srx)) {
      SetDataErrorText(NamedText(NamedText("", dataName, Cz(" nelze přejmenovat na ")), srx, ""));
      return cleanup(10410);
    }
  } else {
    const int64_t size = FileSizeOf(dataName);
    if (size > 0 && size / lenRec - 1 > 0) {
      SetDataErrorText(Cz("Datový soubor a SAVE-soubor existují současně.") + " (" + srx + ")");
      return cleanup(10465);
    }
  }
  platform::SyncParentFolder(srx);
  keepMark = true;

  TSrxScan scan;
  ReIndexRunning = true;
  if (!RepairAndScan(srx, lenRec, *c->Keys, scan)) {
    const int32_t code = BTStatus.code;
    IsamErrorFileName = srx;
    SetDataErrorText(IsamErrorText(code));
    // The records stay in the .srx; the next opening puts them back.
    return cleanup(code);
  }

  BTCreateFileBlock(list, lenRec, keyCount, pairs);
  if (!BTStatus.ok) return engineFailure();
  if (!RenameOver(srx, dataName)) {
    SetDataErrorText(NamedText(NamedText("", srx, Cz(" nelze přejmenovat na ")), dataName, ""));
    return cleanup(10413);
  }

  // The keys go into the index just made, also for a complex that is
  // read-only: its data file keeps its attribute and the complex is opened
  // read-only again below.
  TFileBlock* fb = nullptr;
  BTOpenFileBlock(fb, list, false, false, false, false);
  if (!BTStatus.ok) return engineFailure();
  c->FileBlock = fb;

  // Load each key in sorted order; every addition is tested.
  int32_t added = 0;
  std::vector<std::string> duplicates;
  for (int k = 1; k <= keyCount; ++k) {
    const TSrxScan::TKeyItems& items = scan.items[size_t(k) - 1];
    // Record order where the values already come sorted (records appended
    // in key order, as a restructuring of a complex read in its order
    // gives them); otherwise sorted, equal values kept in record order.
    const size_t count = items.recs.size();
    std::vector<int32_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = items.Value(i - 1) <= items.Value(i);
    if (!sorted)
      std::stable_sort(order.begin(), order.end(),
                       [&](int32_t a, int32_t b) { return items.Value(size_t(a)) < items.Value(size_t(b)); });
    int32_t item = 0;
    std::string value;
    for (const int32_t at : order) {
      const int32_t rec = items.recs[size_t(at)];
      value.assign(items.Value(size_t(at)));
      if (++item % 1024 == 0) HookShowPercent(PercentOf(item, scan.numRec));
      BTAddKeyToRebuilt(fb, k, rec, value);
      if (BTStatus.ok) {
        if (k == 1) ++added;
        continue;
      }
      if (BTStatus.code != 10230) {
        IsamErrorFileName = dataName;
        SetDataErrorText(Cz("ReIndex SortOut: ") + IsamErrorText(BTStatus.code));
        return cleanup(10215);
      }
      BTResetStatus();
      duplicates.push_back(std::to_string(k) + "/" + std::to_string(rec));
      // The record leaves the keys before this one, so that every key holds
      // the same records.
      std::vector<uint8_t> buf(static_cast<size_t>(lenRec));
      BTGetRec(fb, rec, buf.data());
      if (!BTStatus.ok) {
        ReportIsamError(fb);
        return cleanup(10215);
      }
      for (int j = 1; j < k; ++j) {
        std::string v = KeyValueFromRecord(*c->Keys, buf.data(), lenRec, j);
        v.resize(c->Keys->Keys[j - 1].KeyLength, ' ');
        BTDeleteKey(fb, j, rec, v);
        if (!BTStatus.ok) {
          ReportIsamError(fb);
          return cleanup(10215);
        }
        if (j == 1) --added;
      }
    }
    BTFinishRebuiltKey(fb, k);
    if (!BTStatus.ok) {
      ReportIsamError(fb);
      return cleanup(10215);
    }
  }
  BTFlushFileBlock(fb);
  if (!BTStatus.ok) {
    ReportIsamError(fb);
    return cleanup(10215);
  }
  ReIndexRunning = false;

  // The header was made to agree with the file before the load, so only
  // records that could not be indexed count as damage here.
  const bool damaged = !duplicates.empty() || (keyCount > 0 && added != scan.numRec - scan.numFree);
  BTCloseFileBlock(fb);
  c->FileBlock = nullptr;
  if (!BTStatus.ok) {
    ReportIsamError(nullptr);
    return cleanup(BTStatus.code);
  }
  keepMark = false;
  if (!duplicates.empty()) {
    std::string list;
    for (size_t i = 0; i < duplicates.size() && i < 10; ++i) list += (i ? ", " : "") + duplicates[i];
    ShowErrorBox(Cz("Duplicitní hodnota klíče (klíč/věta): ") + list);
  }
  if (damaged) ShowErrorBox(Cz(kDamaged));

  return reopen();
}

namespace {

// Writes the first Count slots of the block buffer behind the last record
// and raises the header's record count by Count.
bool WriteBlockRecords(TDataComplex* c, int32_t count) {
  if (count <= 0) return true;
  const int32_t s = c->RecordLength();
  BTResetStatus();
  BTWriteAt(c->FileBlock->dataFile, int64_t(RecCount(c) + 1) * s, size_t(count) * size_t(s), c->Block.data());
  if (!BTStatus.ok) {
    ReportIsamError(c->FileBlock);
    return false;
  }
  return RaiseHeaderRecordCount(c, count) && DataErrorText.empty();
}

}  // namespace

bool FinishBulkAppend(TDataComplex* c, const std::string& nameList, int flag) {
  if (!c || !c->FileBlock || !c->Buffer) return false;
  if (c->BulkPending && c->BlockMode && !c->Block.empty()) {
    const int32_t s = c->RecordLength();
    const int32_t n = RecCount(c);
    int32_t written = 0;
    if (HasPendingChange(c)) {
      // A full block goes out first, so that the last record finds a slot.
      if (c->BlockPos >= c->BlockCapacity) {
        if (!WriteBlockRecords(c, c->BlockPos)) return false;
        written += c->BlockPos;
        c->BlockPos = 0;
      }
      std::memcpy(c->Block.data() + size_t(c->BlockPos) * size_t(s), c->Buffer, size_t(s));
      ++c->BlockPos;
      BlankNewRecord(c);
    }
    if (!WriteBlockRecords(c, c->BlockPos)) return false;
    written += c->BlockPos;
    BTResetStatus();
    BTFlushFile(c->FileBlock->dataFile);
    if (!BTStatus.ok) {
      ReportIsamError(c->FileBlock);
      return false;
    }
    c->BlockMode = false;
    c->Block.clear();
    c->Block.shrink_to_fit();
    c->BlockCapacity = BlockCapacityFor(s);
    c->BlockCount = c->BlockCapacity;
    c->BlockPos = c->BlockCapacity + 1;  // an empty block for the next physical step
    c->RecNo = n + written;
    c->State = kRecClean;
    c->BulkPending = false;
  }
  if (!IndexesCurrent) {
    const std::string savedExt = CurrentDataExt;
    const bool rebuilt = ReIndex(c, nameList, flag);
    CurrentDataExt = savedExt;
    if (!rebuilt || !DataErrorText.empty()) return false;
    IndexesCurrent = true;
  }
  return CommitComplex(c) && DataErrorText.empty() && BTStatus.ok;
}

}  // namespace qvo
