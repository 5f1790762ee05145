/*
 * Stores records in append-only blocks and finds them through sorted pages of key references. Add
 * searches the indexes first, then appends the record and inserts its keys at the positions those
 * searches left. Reading goes the other way: a search or step sets an index's CurPage and CurPos,
 * Current yields the record reference there, and ReadCurrent turns it into a data pointer. That
 * position is shared state, so Next and DeleteAndNext depend on the call made before them on the
 * same index. A separate scan position walks the records in storage order to fill an index added
 * later.
 */
#include "db/memindfile.h"

#include <cstring>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"

namespace qvo {

namespace {

[[noreturn]] void Fail(std::string_view utf8) { throw EMemIndFileError(Cz(utf8)); }

}  // namespace

namespace memind {

// A length of 0 or more fixes the stored size: longer data is cut, shorter data padded. A negative
// length takes dataLen as the size. With a status byte, length 10 and dataLen 4, four bytes are
// copied, six stay zero and Used grows by 11.
TMemRef BlockStore::Append(bool withStatus, int32_t length, const void* data, int32_t dataLen,
                           bool withLengthWord) {
  ErrorText.clear();
  if (dataLen < 0) dataLen = 0;
  const int32_t stored = length >= 0 ? length : dataLen;
  // Summed in 64 bits, because a length near the int32_t limit plus the extra bytes would
  // overflow. With status byte and length word, 65520 - 3 = 65517 bytes of data is the most a
  // record can hold.
  const int64_t needed = int64_t(stored) + (withStatus ? 1 : 0) + (withLengthWord ? 2 : 0);
  // One entry must fit into one block; no caller stores a larger one.
  if (needed > kMemBlockSize || (withLengthWord && stored > 0xFFFF))
    Fail("věta je příliš dlouhá pro blok paměti");
  try {
    // An entry that does not fit the rest of the last block starts a new one; the rest stays
    // unused, as earlier blocks are not tried again.
    if (blocks_.empty() || blocks_.back().Capacity - blocks_.back().Used < needed) {
      // The block number has to fit the low 16 bits of a reference, where 0 means no entry; hence
      // at most 65535 blocks.
      if (blocks_.size() >= 0xFFFF) throw EMemIndOutOfMemory();
      TMemBlockEntry e;
      // The trailing parentheses zero the block, which the padding of short records relies on.
      e.Data.reset(new (std::nothrow) uint8_t[kMemBlockSize]());
      if (!e.Data) throw EMemIndOutOfMemory();
      e.Capacity = kMemBlockSize;
      e.Used = 0;
      blocks_.push_back(std::move(e));
    }
  } catch (const EMemIndOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw EMemIndOutOfMemory();
  }
  TMemBlockEntry& b = blocks_.back();
  // Built before Used advances, so it names the entry's first byte: offset 11 in block 1 gives
  // 0x000B0001.
  const TMemRef ref = TMemRef(blocks_.size()) | (TMemRef(b.Used) << 16);
  uint8_t* p = b.Data.get() + b.Used;
  int32_t used = b.Used;
  if (withStatus) {
    *p++ = kMemRecLive;
    ++used;
  }
  if (withLengthWord) {
    platform::LePutU16(p, uint16_t(stored));
    p += 2;
    used += 2;
  }
  const int32_t copied = dataLen < stored ? dataLen : stored;
  if (copied > 0 && data) std::memcpy(p, data, size_t(copied));
  used += stored;  // the rest of a short record stays zero
  b.Used = uint16_t(used);
  return ref;
}

}  // namespace memind

// ---------------------------------------------------------------------------
// Index

TMemIndFileIndex::TMemIndFileIndex(bool duplicates) : Duplicates(duplicates) {
  ErrorText.clear();
  try {
    // One empty page exists from the start, so a search in an empty index can leave page 1,
    // position 0, which Insert accepts.
    Page p;
    p.Refs.reset(new TMemRef[kMemIndPageKeys]());
    pages_.reserve(4);
    pages_.push_back(std::move(p));
  } catch (const std::bad_alloc&) {
    throw EMemIndOutOfMemory();
  }
  PageCount = 1;
}

TMemIndFileIndex::~TMemIndFileIndex() = default;

std::string_view TMemIndFileIndex::KeyOf(TMemRef keyRef) { return MemKeyText(keys_.At(keyRef)); }

std::string_view TMemIndFileIndex::FirstOfPage(int page) { return KeyInPage(page, 1); }

std::string_view TMemIndFileIndex::LastOfPage(int page) { return KeyInPage(page, pages_[page - 1].Count); }

// Page and position count from 1. The position is not checked here; the empty-page test also keeps
// LastOfPage from reading at position 0.
std::string_view TMemIndFileIndex::KeyInPage(int page, int pos) {
  const Page& p = pages_[page - 1];
  if (!p.Refs) Fail("nulový pointr na stránku indexu");
  if (p.Count == 0) Fail("prázdná indexová stránka");
  return KeyOf(p.Refs[pos - 1]);
}

// Sets the current position and tells whether the key there equals the one sought. Keys compare by
// byte value, not by Czech collation. With keys A C C E, an exact search for C stands on position
// 2, an inexact one on 3, behind which Insert adds a further C. A miss stands on the nearest
// smaller key: D gives 3 either way. For a key below A, exact gives 1 and inexact 0.
bool TMemIndFileIndex::Search(std::string_view key, bool exact) {
  CurPage = 0;
  CurPos = 0;
  if (PageCount == 0) Fail("není založena ani jedna stránka indexu");
  if (!pages_[0].Refs) Fail("nulový pointr na stránku indexu");
  if (pages_[0].Count == 0) {
    CurPage = 1;
    CurPos = 0;
    return false;
  }
  // Narrowing over the first keys of the pages, then short walks.
  int lo = 1, hi = PageCount;
  // The bounds are halved separately and both round down: lo 1 and hi 3 would give mid 1 and loop
  // forever. The narrowing therefore stops at a gap of two and leaves the rest to the walks.
  while (lo + 2 < hi) {
    const int mid = hi / 2 + lo / 2;
    if (FirstOfPage(mid) <= key)
      lo = mid;
    else
      hi = mid;
  }
  if (lo > 1) --lo;
  if (exact) {
    while (lo > 1 && FirstOfPage(lo) == key) --lo;
    while (lo < PageCount && FirstOfPage(lo) < key) ++lo;
    while (lo > 1 && FirstOfPage(lo) > key) --lo;
    // Equal keys may run over from the page before: the first of them is
    // the one a find must stand on.
    while (lo > 1 && FirstOfPage(lo) == key && LastOfPage(lo - 1) == key) --lo;
  } else {
    while (lo < PageCount && FirstOfPage(lo) <= key) ++lo;
    while (lo > 1 && FirstOfPage(lo) > key) --lo;
  }
  CurPage = lo;
  const Page& pg = pages_[lo - 1];
  if (!pg.Refs) Fail("nulový pointr na stránku indexu");
  if (pg.Count == 0) Fail("prázdná indexová stránka");
  const int n = pg.Count;
  int lo2 = 1, hi2 = n;
  while (lo2 + 2 < hi2) {
    const int mid = hi2 / 2 + lo2 / 2;
    if (KeyInPage(lo, mid) <= key)
      lo2 = mid;
    else
      hi2 = mid;
  }
  if (lo2 > 1) --lo2;
  if (exact) {
    while (lo2 > 1 && KeyInPage(lo, lo2) == key) --lo2;
    while (lo2 < n && KeyInPage(lo, lo2) < key) ++lo2;
    while (lo2 > 1 && KeyInPage(lo, lo2) > key) --lo2;
  } else {
    while (lo2 < n && KeyInPage(lo, lo2) <= key) ++lo2;
    while (lo2 >= 1 && KeyInPage(lo, lo2) > key) --lo2;
  }
  CurPos = lo2;
  // Position 0 arises when an inexact search meets a key below the whole index; it holds no key to
  // compare.
  return lo2 > 0 && KeyInPage(lo, lo2) == key;
}

// A full page needs a split, which adds a page; a page with room takes the key even at the page
// limit.
bool TMemIndFileIndex::CanInsert() const {
  if (CurPage < 1 || CurPage > PageCount) return true;  // Insert reports it
  return !(pages_[CurPage - 1].Count >= kMemIndPageKeys && PageCount >= kMemIndMaxPages);
}

// Puts the key right behind the current position, so Search with exact false must have run for the
// same key and nothing may have moved the index since; the order of keys is not checked here.
void TMemIndFileIndex::Insert(std::string_view key, TMemRef ref) {
  ErrorText.clear();
  uint8_t entry[256 + 4];
  const size_t len = key.size() > 255 ? 255 : key.size();
  entry[0] = uint8_t(len);
  std::memcpy(entry + 1, key.data(), len);
  platform::LePutU32(entry + 1 + len, ref);
  if (CurPage < 1 || CurPage > PageCount) Fail("špatný stránkový odkaz");
  if (pages_[CurPage - 1].Count < CurPos || CurPos < 0) Fail("špatný odkaz na položku stránky");
  if (pages_[CurPage - 1].Count >= kMemIndPageKeys && PageCount >= kMemIndMaxPages)
    Fail("příliš mnoho stránek indexu");
  // The entry is a length byte, the characters and the four-byte record reference: "ABC" takes 8
  // bytes. It is appended after the checks, so a refused insertion leaves no entry behind.
  const TMemRef keyRef = keys_.Append(false, -1, entry, int32_t(len + 5), false);
  // A full page of 1024 keys is split into two of 512, and the position follows its key: 600
  // becomes 88 on the new page, while 512 stays at the end of the old one.
  if (pages_[CurPage - 1].Count >= kMemIndPageKeys) {
    Page np;
    try {
      np.Refs.reset(new TMemRef[kMemIndPageKeys]());
    } catch (const std::bad_alloc&) {
      throw EMemIndOutOfMemory();
    }
    Page& old = pages_[CurPage - 1];
    const int half = kMemIndPageKeys / 2;
    std::memcpy(np.Refs.get(), old.Refs.get() + half, sizeof(TMemRef) * half);
    std::memset(old.Refs.get() + half, 0, sizeof(TMemRef) * half);
    old.Count = half;
    np.Count = half;
    pages_.insert(pages_.begin() + CurPage, std::move(np));
    ++PageCount;
    if (CurPos > half) {
      ++CurPage;
      CurPos -= half;
    }
  }
  // Inserting a page may relocate the vector's elements, so the reference is taken only now.
  Page& pg = pages_[CurPage - 1];
  // Position CurPos counted from 1 is slot CurPos - 1, so slot CurPos is the one right behind it.
  std::memmove(pg.Refs.get() + CurPos + 1, pg.Refs.get() + CurPos,
               sizeof(TMemRef) * size_t(pg.Count - CurPos));
  pg.Refs[CurPos] = keyRef;
  ++CurPos;
  ++pg.Count;
}

// Removes the reference from the page and leaves the position on the following key, or past the
// end; callers go on from there without calling Next. The key's bytes stay in the key store.
void TMemIndFileIndex::DeleteCurrent() {
  if (CurPage < 1 || CurPage > PageCount) Fail("číslo strany indexu mimo meze");
  Page& pg = pages_[CurPage - 1];
  if (CurPos < 1 || CurPos > pg.Count) Fail("číslo položky indexu mimo meze");
  std::memmove(pg.Refs.get() + CurPos - 1, pg.Refs.get() + CurPos,
               sizeof(TMemRef) * size_t(pg.Count - CurPos));
  pg.Refs[pg.Count - 1] = 0;
  --pg.Count;
  if (pg.Count > 0) {
    if (CurPos > pg.Count) {
      // The page's last key went: the next one is first on the following page. On the last page
      // this yields PageCount + 1, which Eof recognises.
      ++CurPage;
      CurPos = 1;
    }
  } else if (PageCount == 1) {
    // The sole page is kept though empty, since Search and Insert need one.
    CurPos = 0;
  } else {
    // Emptied pages are removed because Search raises an error on them. CurPage then names the
    // page that moved up.
    pages_.erase(pages_.begin() + (CurPage - 1));
    --PageCount;
    CurPos = 1;
  }
}

bool TMemIndFileIndex::First() {
  if (PageCount >= 1 && pages_[0].Count > 0) {
    CurPage = 1;
    CurPos = 1;
    return true;
  }
  CurPage = 0;
  CurPos = 0;
  return false;
}

// Page 0 stands before the first key and PageCount + 1 behind the last. Running off the end parks
// the position there, and further calls keep returning false.
bool TMemIndFileIndex::Next() {
  if (IsEmpty()) {
    CurPage = 0;
    CurPos = 0;
    return false;
  }
  if (CurPage < 1) return First();  // before the first key: the first one follows
  if (CurPage > PageCount) return false;
  if (CurPos < pages_[CurPage - 1].Count) {
    ++CurPos;
    return true;
  }
  if (CurPage < PageCount) {
    ++CurPage;
    CurPos = 1;
    return true;
  }
  CurPage = PageCount + 1;
  CurPos = 0;
  return false;
}

bool TMemIndFileIndex::Eof() const {
  if (CurPage > PageCount) return true;
  if (CurPage == PageCount) {
    const int n = pages_[CurPage - 1].Count;
    return n == 0 || n < CurPos;
  }
  return false;
}

bool TMemIndFileIndex::IsEmpty() const { return PageCount <= 1 && (PageCount == 0 || pages_[0].Count == 0); }

// An empty index yields a null key and reference 0, which callers test through the block number;
// in a non-empty index a position off the keys raises an error.
void TMemIndFileIndex::Current(const uint8_t*& keyPtr, TMemRef& ref) {
  keyPtr = nullptr;
  ref = 0;
  if (IsEmpty()) return;
  if (CurPage < 1 || CurPage > PageCount) Fail("číslo strany indexu mimo meze");
  const Page& pg = pages_[CurPage - 1];
  if (CurPos < 1 || CurPos > pg.Count) Fail("číslo položky indexu mimo meze");
  keyPtr = keys_.At(pg.Refs[CurPos - 1]);
  const uint8_t* r = keyPtr + 1 + keyPtr[0];
  ref = TMemRef(platform::LeGetU32(r));
}

// ---------------------------------------------------------------------------
// File

TMemIndFile::TMemIndFile(const std::vector<bool>& duplicates, int32_t recordLength) {
  ErrorText.clear();
  // A negative length means records of varying size, stored with a length word after the status
  // byte.
  RecordLength_ = recordLength;
  if (duplicates.size() > size_t(kMemIndMaxIndexes)) Fail("příliš mnoho indexů");
  for (size_t i = 0; i < duplicates.size(); ++i)
    indexes_[i] = std::make_unique<TMemIndFileIndex>(duplicates[i]);
  IndexCount_ = uint16_t(duplicates.size());
}

TMemIndFile::~TMemIndFile() = default;

void TMemIndFile::CheckIndex(int32_t index) const {
  if (index < 1 || index > IndexCount_) Fail("číslo indexu mimo meze");
}

// Checks that the reference lies within the used part of an existing block before reading. It
// cannot tell whether a record starts there; callers check the status value for that.
uint8_t TMemIndFile::StatusOf(TMemRef ref) {
  const uint16_t block = uint16_t(ref & 0xFFFF);
  if (block == 0 || block > records_.Count() || (ref >> 16) >= records_.Block(block).Used)
    Fail("neplatný odkaz na data");
  return *records_.At(ref);
}

// Hands out a pointer into the block, not a copy, so writing through it changes the stored record.
void TMemIndFile::DeliverRecord(TMemRef ref, uint8_t*& data, int32_t& len) {
  uint8_t* p = records_.At(ref);
  if (RecordLength_ < 0) {
    len = platform::LeGetU16(p + 1);
    data = p + 3;
  } else {
    len = RecordLength_;
    data = p + 1;
  }
}

// Expects the position on a key. Keys of deleted records are removed until a live record turns up,
// so the key returned may be a later one than the caller moved to.
bool TMemIndFile::ReadCurrent(TMemIndFileIndex& ix, const uint8_t*& keyPtr, uint8_t*& data,
                              int32_t& len) {
  if (ix.Bof() || ix.Eof()) Fail("stav Bof či Eof");
  for (;;) {
    const uint8_t* kp;
    TMemRef ref;
    ix.Current(kp, ref);
    if ((ref & 0xFFFF) == 0) return false;
    const uint8_t status = StatusOf(ref);
    if (status == kMemRecDeleted) {
      ix.DeleteCurrent();  // a stale key of a deleted record
      if (ix.Eof()) return false;
      continue;
    }
    if (status != kMemRecLive) Fail("poškozená data");
    DeliverRecord(ref, data, len);
    keyPtr = kp;
    return true;
  }
}

// The first loop checks the keys against the indexes before anything is stored; the second inserts
// at the positions left by the first, so nothing may move an index between them.
int32_t TMemIndFile::Add(const std::vector<std::string>& keys, const void* data, int32_t dataLen) {
  if (keys.size() != IndexCount_) Fail("špatný počet klíčů");
  for (int i = 0; i < IndexCount_; ++i) {
    if (keys[i].size() > kMaxKeyLength) return 100 + i + 1;
    TMemIndFileIndex& ix = *indexes_[i];
    bool found = ix.Search(keys[i], false);
    // Keys whose only holder is a deleted record must not block the key.
    while (found && !ix.Duplicates) {
      const uint8_t* kp;
      TMemRef ref;
      ix.Current(kp, ref);
      if ((ref & 0xFFFF) == 0 || StatusOf(ref) != kMemRecDeleted) break;
      ix.DeleteCurrent();
      // The deletion moved the position to the following key; searching again restores the place
      // where Insert has to put the new one.
      found = ix.Search(keys[i], false);
    }
    if (found && !ix.Duplicates) return i + 1;
    if (!ix.CanInsert()) Fail("příliš mnoho stránek indexu");
  }
  const TMemRef ref = records_.Append(true, RecordLength_, data, dataLen, RecordLength_ < 0);
  for (int i = 0; i < IndexCount_; ++i) indexes_[i]->Insert(keys[i], ref);
  return 0;
}

bool TMemIndFile::FindKey(int32_t index, std::string_view key, uint8_t*& data, int32_t& len) {
  CheckIndex(index);
  TMemIndFileIndex& ix = Index(index);
  if (!ix.Search(key, true)) return false;
  const uint8_t* kp = nullptr;
  if (!ReadCurrent(ix, kp, data, len)) return false;
  // ReadCurrent may have purged the key found and stopped on the next one, so the key is compared
  // again.
  return MemKeyText(kp) == key;
}

// Finds the first key not below the one sought. With A C E, B lands on A and steps to C, a key
// below A stays on A, and F steps off the end and returns false.
bool TMemIndFile::SearchKey(int32_t index, std::string_view key, const uint8_t*& keyPtr,
                            uint8_t*& data, int32_t& len) {
  CheckIndex(index);
  TMemIndFileIndex& ix = Index(index);
  if (!ix.Search(key, true)) {
    if (ix.Eof()) return false;
    const uint8_t* kp;
    TMemRef ref;
    ix.Current(kp, ref);
    if (MemKeyText(kp) < key && !ix.Next()) return false;
  }
  return ReadCurrent(ix, keyPtr, data, len);
}

bool TMemIndFile::First(int32_t index, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len) {
  CheckIndex(index);
  TMemIndFileIndex& ix = Index(index);
  if (!ix.First()) return false;
  return ReadCurrent(ix, keyPtr, data, len);
}

bool TMemIndFile::Next(int32_t index, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len) {
  CheckIndex(index);
  TMemIndFileIndex& ix = Index(index);
  if (!ix.Next()) return false;
  return ReadCurrent(ix, keyPtr, data, len);
}

// Marks the record deleted but removes its key from this index alone. A record already deleted
// through another index is accepted; its leftover key goes.
bool TMemIndFile::DeleteAndNext(int32_t index, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len) {
  CheckIndex(index);
  TMemIndFileIndex& ix = Index(index);
  const uint8_t* kp;
  TMemRef ref;
  ix.Current(kp, ref);
  if ((ref & 0xFFFF) == 0) return false;
  const uint8_t status = StatusOf(ref);
  if (status != kMemRecLive && status != kMemRecDeleted) Fail("poškozená data");
  *records_.At(ref) = kMemRecDeleted;
  ix.DeleteCurrent();
  if (ix.Eof()) return false;
  return ReadCurrent(ix, keyPtr, data, len);
}

void TMemIndFile::DropIndex(int32_t index) {
  CheckIndex(index);
  indexes_[index - 1].reset();
  // Higher indexes move down: dropping index 2 of 4 turns 3 and 4 into 2 and 3, so numbers held by
  // callers change.
  for (int i = index - 1; i + 1 < IndexCount_; ++i) indexes_[i] = std::move(indexes_[i + 1]);
  indexes_[IndexCount_ - 1].reset();
  --IndexCount_;
}

// Steps over one record by its stored size: with a fixed length of 100, records start at 0, 101,
// 202. At the end it returns false and stays on the last record.
bool TMemIndFile::ScanAdvance() {
  const uint8_t* p = records_.At(TMemRef(ScanBlock) | TMemRef(ScanOffset) << 16);
  const int32_t size = RecordLength_ < 0 ? 3 + int32_t(platform::LeGetU16(p + 1)) : 1 + RecordLength_;
  const int32_t offset = int32_t(ScanOffset) + size;
  if (offset >= records_.Block(ScanBlock).Used) {
    if (ScanBlock >= records_.Count()) return false;
    ++ScanBlock;
    ScanOffset = 0;
  } else {
    ScanOffset = uint16_t(offset);
  }
  return true;
}

bool TMemIndFile::ScanDeliver(uint8_t*& data, int32_t& len) {
  for (;;) {
    const TMemRef ref = TMemRef(ScanBlock) | TMemRef(ScanOffset) << 16;
    const uint8_t status = StatusOf(ref);
    if (status == kMemRecDeleted) {
      if (!ScanAdvance()) return false;
      continue;
    }
    if (status != kMemRecLive) Fail("poškozená data");
    DeliverRecord(ref, data, len);
    return true;
  }
}

bool TMemIndFile::ScanFirst(uint8_t*& data, int32_t& len) {
  if (records_.Count() == 0 || records_.Block(1).Used == 0) return false;
  ScanBlock = 1;
  ScanOffset = 0;
  return ScanDeliver(data, len);
}

bool TMemIndFile::ScanNext(uint8_t*& data, int32_t& len) {
  if (!ScanAdvance()) return false;
  return ScanDeliver(data, len);
}

// The index is filled aside and attached once complete. Equal keys keep the storage order of their
// records, as each goes behind its equals.
void TMemIndFile::AddIndex(bool duplicates, const KeyProc& keyProc) {
  if (IndexCount_ >= kMemIndMaxIndexes) Fail("příliš mnoho indexů");
  auto ix = std::make_unique<TMemIndFileIndex>(duplicates);
  uint8_t* data = nullptr;
  int32_t len = 0;
  bool more = ScanFirst(data, len);
  while (more) {
    std::string key;
    bool stop = false;
    keyProc(data, len, key, stop);
    if (stop) return;  // abandoned: the file keeps its former indexes
    // Cut before the search, so the comparison sees the key as Insert will store it; the length
    // byte holds no more than 255.
    if (key.size() > 255) key.resize(255);
    // A repeated key in an index without duplicates abandons the build with no error raised; an
    // unchanged IndexCount shows it.
    if (ix->Search(key, false) && !duplicates) return;
    // The scan position still names the record just delivered, so it serves as its reference.
    ix->Insert(key, TMemRef(ScanBlock) | TMemRef(ScanOffset) << 16);
    more = ScanNext(data, len);
  }
  indexes_[IndexCount_] = std::move(ix);
  ++IndexCount_;
}

}  // namespace qvo
