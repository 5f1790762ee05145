// Data records, the update mark and flushing, and the journal of
// before-images with its replay.
#include <algorithm>
#include <map>

#include "db/btree.h"

namespace qvo {

// ---- data records ----

int32_t AddRecord(TFileBlock& fb, const void* buf) {
  TFileBlockKey& d = fb.keys[0];
  int32_t oldHead = d.FirstFree;
  int32_t n = AllocSlot(fb, 0);
  if (!BTStatus.ok) return 0;
  if (fb.journalMode) {
    FlushJournal(fb);
    if (!BTStatus.ok) return 0;
  }
  if (d.reused) BTWriteAt(fb.dataFile, int64_t(n) * d.PageLen, size_t(d.PageLen), buf);
  else BTAppendAt(fb.dataFile, int64_t(n) * d.PageLen, size_t(d.PageLen), buf);
  if (!BTStatus.ok) {
    if (d.reused) {
      d.FirstFree = oldHead;
      ++d.NumberFree;
    } else {
      --d.NumPages;
    }
    return 0;
  }
  return n;
}

void DeleteRecord(TFileBlock& fb, int32_t n) {
  if (n < 1 || n > fb.keys[0].NumPages) {
    BTFail(10135);
    return;
  }
  FreeSlot(fb, 0, n);
}

void ReadRecord(TFileBlock& fb, int32_t n, void* buf) {
  BTReadAt(fb.dataFile, int64_t(n) * fb.keys[0].PageLen, size_t(fb.keys[0].PageLen), buf);
}

void WriteRecord(TFileBlock& fb, int32_t n, const void* buf) {
  if (n == 0) {
    BTFail(10130);
    return;
  }
  BTWriteAt(fb.dataFile, int64_t(n) * fb.keys[0].PageLen, size_t(fb.keys[0].PageLen), buf);
}

// ---- update mark and flushing ----

void SetUpdateMark(TFileBlock& fb) {
  if (fb.updateMarkSet) return;
  uint8_t one = 1;
  BTWriteAt(fb.dataFile, 20, 1, &one);
  if (!BTStatus.ok) return;
  fb.updateMarkSet = true;
  if (FlushOnMark) BTFlushFile(fb.dataFile);
}

void CommitFileBlock(TFileBlock& fb, bool dropFrames) {
  // Records held in memory go out first, as if each had been written when
  // it was added; a failure leaves them held and the mark set.
  BTWriteHeld(fb.dataFile);
  if (!BTStatus.ok) return;
  if (fb.keyCount > 0) {
    FlushAll(fb, dropFrames);
    if (!BTStatus.ok) return;
    BTFlushFile(fb.indexFile);
    if (!BTStatus.ok) return;
  }
  // The counts go out while the mark still says "changed"; only when they
  // and the records are on disk does the mark drop to 0.
  WriteHeader(fb, 0, 1);
  if (!BTStatus.ok) return;
  BTFlushFile(fb.dataFile);
  if (!BTStatus.ok) return;
  fb.keys[0].headerDirty = false;
  if (fb.damaged) return;
  uint8_t zero = 0;
  BTWriteAt(fb.dataFile, 20, 1, &zero);
  if (!BTStatus.ok) return;
  BTFlushFile(fb.dataFile);
  if (!BTStatus.ok) return;
  fb.updateMarkSet = false;
}

void FlushFileBlock(TFileBlock& fb) {
  if (fb.readOnly || fb.journalMode) return;
  if (!fb.updateMarkSet) return;  // nothing changed since the last flush
  CommitFileBlock(fb, false);
}

// ---- journal ----

void BeginJournalOp(TFileBlock& fb) { fb.journaledThisOp.clear(); }

bool JournalPage(TFileBlock& fb, const TPageFrame& f) {
  const TMemPage& pg = *f.buffer;
  if (pg.count < 1 || pg.count > kMaxItems) {
    BTFail(10170);
    return false;
  }
  uint8_t img[6 + kMaxItems * (kMaxKeyLen + 9) + 8];
  uint8_t packed[kPackedPageMax + kPackSlack];
  size_t n = PackPage(fb, f.key, pg, packed);
  PutU16(img, pg.count);
  PutU16(img + 2, uint16_t(f.key));
  PutU16(img + 4, 0);
  std::memcpy(img + 6, packed + 6, n - 6);
  PutI32(img + n, f.page);
  PutI32(img + n + 4, pg.items[0].child);
  size_t len = n + 8;
  BTWriteAt(fb.journalFile, fb.journalPos, len, img);
  if (!BTStatus.ok) return false;
  fb.journalPos += int64_t(len);
  fb.journalUnsynced = true;
  return true;
}

bool JournalHeader(TFileBlock& fb, int entry, int32_t successor) {
  uint8_t img[36] = {};
  PutU16(img, uint16_t(kTagHeaderImage));
  PutU16(img + 2, uint16_t(entry));
  const TFileBlockKey& k = fb.keys[size_t(entry)];
  if (entry == 0) {
    PutI32(img + 4, k.FirstFree);
    PutI32(img + 8, k.NumberFree);
    PutI32(img + 12, k.NumPages);
    PutI32(img + 16, k.PageLen);
    PutI32(img + 20, fb.keyCount);
  } else {
    EncodeKeyHeader(k, img + 4);
  }
  PutI32(img + 32, successor);
  BTWriteAt(fb.journalFile, fb.journalPos, sizeof img, img);
  if (!BTStatus.ok) return false;
  fb.journalPos += int64_t(sizeof img);
  fb.journalUnsynced = true;
  return true;
}

void FlushJournal(TFileBlock& fb) {
  if (fb.journalUnsynced) {
    BTFlushFile(fb.journalFile);
    if (!BTStatus.ok) return;
    fb.journalUnsynced = false;
  }
  ClearJournaledMarks(fb);
}

void ResetJournal(TFileBlock& fb) {
  BTTruncateFile(fb.journalFile, 1);
  if (!BTStatus.ok) return;
  BTFlushFile(fb.journalFile);
  if (!BTStatus.ok) return;
  fb.journalPos = 1;
  fb.journalUnsynced = false;
}

namespace {

// Checks a key header read from a file or a journal image.
bool KeyHeaderSane(const TFileBlockKey& k) {
  return k.NumPages >= 0 && k.RootPage >= 0 && k.RootPage <= k.NumPages &&
         (k.FirstFree == -1 || (k.FirstFree >= 1 && k.FirstFree <= k.NumPages)) && k.NumberFree >= 0 &&
         k.NumberFree <= k.NumPages && (k.FirstFree == -1) == (k.NumberFree == 0) && k.NumKeys >= 0;
}

bool DataHeaderSane(const TFileBlockKey& d) {
  return d.NumPages >= 0 && (d.FirstFree == -1 || (d.FirstFree >= 1 && d.FirstFree <= d.NumPages)) &&
         d.NumberFree >= 0 && d.NumberFree <= d.NumPages && (d.FirstFree == -1) == (d.NumberFree == 0);
}

// Whether the file holds only zero bytes from Pos to its end (false too when
// it cannot be read).
bool ZerosToEnd(TBTFile& f, int64_t pos) {
  uint8_t buf[4096];
  for (;;) {
    BTReadAt(f, pos, sizeof buf, buf);
    size_t got = sizeof buf;
    if (!BTStatus.ok) {
      if (BTStatus.code != 10070) return false;
      BTResetStatus();
      got = size_t(f.pos - pos);  // the short read's bytes
    }
    for (size_t i = 0; i < got; ++i)
      if (buf[i] != 0) return false;
    if (got < sizeof buf) return true;
    pos += int64_t(got);
  }
}

}  // namespace

void ReplayJournal(TFileBlock& fb) {
  if (fb.readOnly) {
    BTFail(10430);
    return;
  }
  ForgetPages(fb);
  for (auto& k : fb.keys) {
    k.positionValid = false;
    k.depth = 0;
  }
  uint8_t first = 0;
  BTWriteAt(fb.journalFile, 0, 1, &first);
  if (!BTStatus.ok) return;

  auto fail = [&] { BTFail(10180); };
  int64_t fileSets = 0;
  if (fb.keyCount > 0) {
    int64_t size = 0;
    BTFileSize(fb.indexFile, size);
    if (!BTStatus.ok) return fail();
    fileSets = size / fb.setLen - 1;
  }
  // Header fields come from the first image of each entry; later images of
  // the same entry only link a taken slot back into its chain.
  std::map<int, TFileBlockKey> firstImage;
  bool endTag = false;
  int64_t pos = 1;
  for (;;) {
    uint8_t tagBuf[2];
    BTReadAt(fb.journalFile, pos, 2, tagBuf);
    if (!BTStatus.ok) {
      if (BTStatus.code != 10070) return fail();
      BTResetStatus();
      break;
    }
    pos += 2;
    int tag = int16_t(GetU16(tagBuf));
    if (tag >= 1 && tag <= kMaxItems) {
      uint8_t hdr[4];
      BTReadAt(fb.journalFile, pos, 4, hdr);
      if (!BTStatus.ok) {
        if (BTStatus.code != 10070) return fail();
        BTResetStatus();
        break;
      }
      int key = GetU16(hdr);
      if (key < 1 || key > fb.keyCount) return fail();
      const TFileBlockKey& K = fb.keys[size_t(key)];
      if (tag > K.ItemsPerPage) return fail();
      int stride = K.KeyLen + 9;
      size_t len = size_t(tag * stride + 8);
      uint8_t body[kMaxItems * (kMaxKeyLen + 9) + 8];
      BTReadAt(fb.journalFile, pos + 4, len, body);
      if (!BTStatus.ok) {
        if (BTStatus.code != 10070) return fail();
        BTResetStatus();  // a torn last image: its page was never overwritten
        break;
      }
      pos += 4 + int64_t(len);
      int32_t page = GetI32(body + len - 8);
      int32_t left = GetI32(body + len - 4);
      if (page < 1 || page > std::max<int64_t>(fb.highestPage, fileSets) || left < 0) return fail();
      for (int i = 0; i < tag; ++i) {
        const uint8_t* it = body + i * stride;
        if (it[8] > K.KeyLen || GetI32(it + 4) < 0) return fail();
      }
      uint8_t disk[6 + kMaxItems * (kMaxKeyLen + 9)];
      PutU16(disk, uint16_t(tag));
      PutI32(disk + 2, left);
      std::memcpy(disk + 6, body, len - 8);
      BTWriteAt(fb.indexFile, PageOffset(fb, key, page), 6 + len - 8, disk);
      if (!BTStatus.ok) return fail();
    } else if (tag == kTagHeaderImage) {
      uint8_t img[34];
      BTReadAt(fb.journalFile, pos, sizeof img, img);
      if (!BTStatus.ok) {
        if (BTStatus.code != 10070) return fail();
        BTResetStatus();
        break;
      }
      pos += int64_t(sizeof img);
      int entry = GetU16(img);
      if (entry > fb.keyCount) return fail();
      const uint8_t* h = img + 2;
      int32_t successor = GetI32(img + 30);
      TFileBlockKey& K = fb.keys[size_t(entry)];
      TFileBlockKey im = K;
      im.FirstFree = GetI32(h);
      im.NumberFree = GetI32(h + 4);
      im.NumPages = GetI32(h + 8);
      if (GetI32(h + 12) != K.PageLen) return fail();
      if (entry == 0) {
        if (GetI32(h + 16) != fb.keyCount || !DataHeaderSane(im)) return fail();
      } else {
        im.RootPage = GetI32(h + 16);
        im.dups = h[20] != 0;
        im.NumKeys = GetI32(h + 22);
        uint16_t ipp = GetU16(h + 26);
        if ((ipp == 0 ? kMaxItems : ipp) != K.ItemsPerPage || !KeyHeaderSane(im)) return fail();
      }
      if (successor != -2) {
        // The operation had taken the image's head slot: link it back.
        int32_t n = im.FirstFree;
        if (n < 1 || n > im.NumPages || (successor != -1 && (successor < 1 || successor > im.NumPages)))
          return fail();
        uint8_t link[4];
        PutI32(link, successor);
        BTWriteAt(entry == 0 ? fb.dataFile : fb.indexFile, SlotOffset(fb, entry, n), 4, link);
        if (!BTStatus.ok) return fail();
      }
      // The first image of the data file with no slot taken, while the
      // header names one more free record whose link is the image's head:
      // the interrupted change freed that live record. Its link goes, so
      // that it holds the zeros of a live record again.
      if (entry == 0 && successor == -2 && !firstImage.count(0) && K.FirstFree != im.FirstFree &&
          K.NumberFree == im.NumberFree + 1 && K.FirstFree >= 1 && K.FirstFree <= K.NumPages) {
        uint8_t link[4];
        BTReadAt(fb.dataFile, SlotOffset(fb, 0, K.FirstFree), 4, link);
        if (!BTStatus.ok) return fail();
        if (GetI32(link) == im.FirstFree) {
          PutI32(link, 0);
          BTWriteAt(fb.dataFile, SlotOffset(fb, 0, K.FirstFree), 4, link);
          if (!BTStatus.ok) return fail();
        }
      }
      auto [it, fresh] = firstImage.emplace(entry, im);
      const TFileBlockKey& use = it->second;
      K.FirstFree = use.FirstFree;
      K.NumberFree = use.NumberFree;
      K.NumPages = use.NumPages;
      if (entry > 0) {
        K.RootPage = use.RootPage;
        K.dups = use.dups;
        K.NumKeys = use.NumKeys;
      }
      WriteHeader(fb, entry, 0);
      if (!BTStatus.ok) return fail();
      K.headerDirty = false;
    } else if (tag == kTagJournalEnd) {
      endTag = true;
      break;
    } else if (tag == 0) {
      // A power loss while the journal grew can leave its new end as zeros
      // (the size reached the disk, the bytes did not); no page it protects
      // was overwritten yet. Only zeros to the end count as such an end.
      if (!ZerosToEnd(fb.journalFile, pos)) return fail();
      break;
    } else {
      return fail();
    }
  }
  if (endTag && (fb.keys[0].headerDirty || !fb.journalMode)) {
    WriteHeader(fb, 0, 0);
    if (!BTStatus.ok) return fail();
    fb.keys[0].headerDirty = false;
  }
  // The restored pages reach the disk before the journal is cut.
  BTFlushFile(fb.dataFile);
  if (BTStatus.ok && fb.keyCount > 0) BTFlushFile(fb.indexFile);
  if (!BTStatus.ok) return fail();
  ResetJournal(fb);
  if (!BTStatus.ok) fail();
}

// ---- opening and creating ----

std::string JournalNameFor(const std::string& dataName) { return ForceFileExt(dataName, kExtJournal); }

namespace {

void SplitNames(std::string_view list, std::string& data, std::string& index) {
  std::string rest;
  SplitNameList(list, data, rest);
  std::string ignored;
  SplitNameList(rest, index, ignored);
}

void CloseQuietly(TBTFile& f) {
  if (f.handle > 0) {
    TBTStatus s = BTStatus;
    BTCloseFile(f);
    BTStatus = s;
    f.handle = 0;
  }
}

}  // namespace

void CloseFileBlockFiles(TFileBlock& fb) {
  int32_t failure = 0;
  for (TBTFile* f : {&fb.journalFile, &fb.indexFile, &fb.dataFile}) {
    if (f->handle <= 0) continue;
    BTCloseFile(*f);
    if (!BTStatus.ok) {
      if (!failure) failure = 10160;
      BTResetStatus();
      f->handle = 0;
    }
  }
  if (failure) BTFail(failure);
}

TFileBlock* OpenFileBlockFiles(std::string_view nameList, bool readOnly, bool journalMode) {
  TFileBlock* fb = new (std::nothrow) TFileBlock;
  if (!fb) {
    BTFail(10090);
    return nullptr;
  }
  fb->readOnly = readOnly;
  fb->journalMode = journalMode && !readOnly;
  std::string dataName, indexName;
  SplitNames(nameList, dataName, indexName);
  BTSetFileName(fb->dataFile, dataName);
  BTSetFileName(fb->indexFile, indexName);
  BTSetFileName(fb->journalFile, JournalNameFor(dataName));

  auto abandon = [&](int32_t code) -> TFileBlock* {
    CloseQuietly(fb->journalFile);
    CloseQuietly(fb->indexFile);
    CloseQuietly(fb->dataFile);
    ForgetPages(*fb);
    delete fb;
    BTFail(code);
    return nullptr;
  };

  // A journal left by an interrupted change is looked for first, before any
  // page is read; journal mode makes an empty one for its own changes.
  bool haveJournal = true;
  BTOpenFile(fb->journalFile, readOnly);
  if (!BTStatus.ok) {
    if (BTStatus.code != 9903) return abandon(BTStatus.code);
    BTResetStatus();
    if (fb->journalMode) {
      BTCreateFile(fb->journalFile);
      if (!BTStatus.ok) return abandon(BTStatus.code);
      uint8_t zero = 0;
      BTWriteAt(fb->journalFile, 0, 1, &zero);
      if (BTStatus.ok) BTFlushFile(fb->journalFile);
      if (!BTStatus.ok) return abandon(BTStatus.code);
      BTCloseFile(fb->journalFile);
      if (!BTStatus.ok) return abandon(BTStatus.code);
      BTOpenFile(fb->journalFile, false);
      if (!BTStatus.ok) return abandon(BTStatus.code);
    } else {
      haveJournal = false;
    }
  }

  // The data header gives the key count and the update mark, which decide
  // what else is opened and whether the files can be trusted.
  BTOpenFile(fb->dataFile, readOnly);
  if (!BTStatus.ok) return abandon(BTStatus.code);
  fb->keys.resize(1);
  uint8_t mark = 0;
  ReadHeader(*fb, 0, &mark);
  if (!BTStatus.ok) return abandon(BTStatus.code == 10070 ? 10060 : BTStatus.code);
  if (fb->keyCount > kMaxKeys) return abandon(10060);
  if (fb->keys[0].PageLen < kMinLenRec) return abandon(10020);
  if (!DataHeaderSane(fb->keys[0])) return abandon(10170);
  fb->keys[0].ItemsPerPage = 0;

  // A file-block without keys has no index file to open.
  if (fb->keyCount > 0) {
    BTOpenFile(fb->indexFile, readOnly);
    if (!BTStatus.ok) {
      int32_t c = BTStatus.code;
      return abandon(c == 9901 || c == 10110 ? c : 10010);
    }
  }

  // Each key's page length and item count give its key length and where its
  // page lies in a page set; a header that does not fit them is damage.
  fb->keys.resize(size_t(fb->keyCount) + 1);
  int64_t base = 0;
  for (int k = 1; k <= fb->keyCount; ++k) {
    TFileBlockKey& K = fb->keys[size_t(k)];
    K.base = int32_t(base);
    ReadHeader(*fb, k);
    if (!BTStatus.ok) return abandon(BTStatus.code);
    if (K.ItemsPerPage > kMaxItems) return abandon(10122);
    if (K.ItemsPerPage < 2) return abandon(10122);
    if (K.PageLen < 6 || (K.PageLen - 6) % K.ItemsPerPage != 0) return abandon(10120);
    int keyLen = (K.PageLen - 6) / K.ItemsPerPage - 9;
    if (keyLen < 1 || keyLen > kMaxKeyLen) return abandon(10121);
    K.KeyLen = uint8_t(keyLen);
    if (!KeyHeaderSane(K)) return abandon(10170);
    fb->highestPage = std::max(fb->highestPage, K.NumPages);
    K.depth = 0;
    K.headerDirty = false;
    K.reused = false;
    base += K.PageLen;
  }
  fb->setLen = int32_t(base);

  // A set update mark: the last session neither flushed nor closed, so the
  // indexes cannot be trusted and must be rebuilt by reindexing.
  if (mark == 1) return abandon(10010);

  // A journal longer than its first byte holds before-images of a change
  // that did not finish: they are put back before anything is used.
  if (haveJournal) {
    int64_t size = 0;
    BTFileSize(fb->journalFile, size);
    if (!BTStatus.ok) return abandon(BTStatus.code);
    if (size != 1) {
      if (readOnly) return abandon(10440);
      ReplayJournal(*fb);
      if (!BTStatus.ok) return abandon(BTStatus.code);
    }
    fb->journalPos = 1;
    // Outside journal mode a journal only served that roll-back.
    if (!fb->journalMode) {
      BTCloseFile(fb->journalFile);
      if (!BTStatus.ok) return abandon(BTStatus.code);
      if (!readOnly) BTDeleteFile(fb->journalFile);
    }
  }
  fb->dataFile.cacheBlocks = true;
  fb->dataFile.holdAppends = !readOnly && !fb->journalMode;
  fb->dataFile.mapReads = true;
  fb->indexFile.mapReads = true;
  fb->indexFile.mapWrites = !readOnly;
  return fb;
}

void CreateFileBlockFiles(std::string_view nameList, int32_t lenRec, int keyCount, const TBTKeyDescr* keys) {
  if (lenRec < kMinLenRec) {
    BTFail(10020);
    return;
  }
  if (keyCount < 0 || keyCount > kMaxKeys) {
    BTFail(10050);
    return;
  }
  TFileBlock fb;
  std::string dataName, indexName;
  SplitNames(nameList, dataName, indexName);
  BTSetFileName(fb.dataFile, dataName);
  BTSetFileName(fb.indexFile, indexName);
  BTSetFileName(fb.journalFile, JournalNameFor(dataName));
  BTDeleteFile(fb.dataFile);
  if (keyCount > 0) BTDeleteFile(fb.indexFile);
  BTDeleteFile(fb.journalFile);

  bool dataMade = false, indexMade = false;
  auto undo = [&](int32_t code) {
    CloseQuietly(fb.dataFile);
    CloseQuietly(fb.indexFile);
    if (dataMade) BTDeleteFile(fb.dataFile);
    if (indexMade) BTDeleteFile(fb.indexFile);
    BTFail(code);
  };

  BTCreateFile(fb.dataFile);
  if (!BTStatus.ok) return undo(BTStatus.code);
  dataMade = true;
  fb.keys.resize(size_t(keyCount) + 1);
  fb.keyCount = uint8_t(keyCount);
  TFileBlockKey& d = fb.keys[0];
  d.FirstFree = -1;
  d.NumberFree = 0;
  d.NumPages = 0;
  d.PageLen = lenRec;
  BTWriteZerosAt(fb.dataFile, 0, lenRec);
  if (BTStatus.ok) WriteHeader(fb, 0, 0);
  if (BTStatus.ok) BTFlushFile(fb.dataFile);
  if (!BTStatus.ok) return undo(BTStatus.code);

  if (keyCount > 0) {
    int64_t base = 0;
    for (int i = 1; i <= keyCount; ++i) {
      const TBTKeyDescr& kd = keys[i - 1];
      if (kd.keyLen < 1 || kd.keyLen > kMaxKeyLen) return undo(10055);
      TFileBlockKey& K = fb.keys[size_t(i)];
      K.KeyLen = kd.keyLen;
      K.PageLen = (kd.keyLen + 9) * kMaxItems + 6;
      K.base = int32_t(base);
      K.FirstFree = -1;
      K.NumberFree = 0;
      K.NumPages = 0;
      K.RootPage = 0;
      K.ItemsPerPage = kMaxItems;
      K.dups = kd.dups;
      K.NumKeys = 0;
      base += K.PageLen;
    }
    fb.setLen = int32_t(base);
    BTCreateFile(fb.indexFile);
    if (!BTStatus.ok) return undo(BTStatus.code);
    indexMade = true;
    BTWriteZerosAt(fb.indexFile, 0, fb.setLen);
    for (int i = 1; i <= keyCount && BTStatus.ok; ++i) WriteHeader(fb, i);
    if (BTStatus.ok) BTFlushFile(fb.indexFile);
    if (!BTStatus.ok) return undo(BTStatus.code);
  }
  BTCloseFile(fb.dataFile);
  if (!BTStatus.ok) return undo(BTStatus.code);
  if (keyCount > 0) {
    BTCloseFile(fb.indexFile);
    if (!BTStatus.ok) return undo(BTStatus.code);
  }
}

}  // namespace qvo
