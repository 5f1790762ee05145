// The storage core of the engine: the handle of an open file-block, the page
// cache shared by all file-blocks, the free chains, the B-tree keys, the data
// records, the update mark and the journal of before-images.
//
// Data file: record n at n * LenRec; record 0 is the 21-byte header
// (FirstFree, NumberFree, NumRec, LenRec, NumberOfKeys, update mark).
// Index file: page p of key k at p * SetLen + Base(k); page set 0 holds the
// 28-byte key headers. Journal: one byte, then page images (tag = item count)
// and header images (tag 1000); tag 2000 ends it.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/engine_files.h"
#include "platform/lebytes.h"

namespace qvo {

constexpr uint32_t kFileBlockTag = 0x11195851;
constexpr int kMaxKeys = 20;
constexpr int kMaxKeyLen = 40;
constexpr int kMaxItems = 62;
constexpr int kMaxHeight = 8;
constexpr int kDataHeaderLen = 21;
constexpr int kKeyHeaderLen = 28;
constexpr int kMinLenRec = 21;
constexpr int16_t kTagHeaderImage = 1000;
// An entry refused because the key's tree would grow past kMaxHeight levels;
// nothing was changed.
constexpr int32_t kCodeTreeTooDeep = 10172;
constexpr int16_t kTagJournalEnd = 2000;

// One item of a memory page: every key length uses the same 40-byte slot.
struct TPageItem {
  int32_t rec;
  int32_t child;
  uint8_t key[1 + kMaxKeyLen];  // length byte, then the bytes; zero behind them
};

// A page in memory. Items are 1-based; items[0] carries only the left child.
struct TMemPage {
  uint16_t count;
  TPageItem items[kMaxItems + 1];
  int32_t& LeftChild() { return items[0].child; }
};

struct TPathEntry {
  int32_t page;
  uint8_t item;
};

struct TFileBlock;

struct TFileBlockKey {
  int32_t NumKeys = 0;
  int32_t FirstFree = -1;
  int32_t NumberFree = 0;
  int32_t NumPages = 0;  // entry 0: NumRec
  int32_t PageLen = 0;   // entry 0: LenRec
  int32_t RootPage = 0;
  uint16_t ItemsPerPage = kMaxItems;
  bool dups = false;
  bool headerDirty = false;
  bool reused = false;
  bool positionValid = false;
  uint8_t KeyLen = 0;
  int32_t base = 0;
  TPathEntry path[kMaxHeight + 1] = {};  // 1-based, level 1 = root
  uint8_t depth = 0;
};

struct TPageFrame {
  TPageFrame* next = nullptr;  // toward older frames
  TPageFrame* prev = nullptr;  // toward newer frames
  TFileBlock* owner = nullptr;
  int32_t page = 0;
  TMemPage* buffer = nullptr;
  int16_t key = 0;
  bool dirty = false;
  bool journaled = false;
  int pins = 0;  // held by a running tree operation: never a victim
};

struct TFileBlock {
  uint32_t tag = 0;
  TBTFile dataFile;
  TBTFile indexFile;
  TBTFile journalFile;
  uint8_t keyCount = 0;
  int32_t setLen = 0;
  int32_t highestPage = 0;
  std::vector<TFileBlockKey> keys;  // key count + 1; entry 0 is the data file
  bool updateMarkSet = false;
  bool readOnly = false;
  bool journalMode = false;

  // A tree or chain change failed half-way outside journal mode: the update
  // mark stays set on disk so that the next open asks for a rebuild.
  bool damaged = false;
  // Journal state: where the next image goes, whether images were appended
  // since the last sync, and what this operation has already saved
  // (entry * 2^32 + page; page -2 for the header).
  int64_t journalPos = 1;
  bool journalUnsynced = false;
  std::vector<uint64_t> journaledThisOp;
  // How many cache frames hold pages of this file-block.
  int frameCount = 0;
  // The data file's free slots, sorted, for numbering the live records: read
  // from the chain when first asked, kept by AllocSlot and FreeSlot, and read
  // again when the header no longer shows the chain they were read from.
  std::vector<int32_t> freeSlots;
  bool freeSlotsKnown = false;
  int32_t freeSlotsFirst = -1, freeSlotsCount = 0;
  // Outside journal mode, one key change keeps the before-images of the
  // pages it touches and of its key's header, so that a failure half way
  // (a page that cannot be read, or a full disk under the cache) puts the
  // tree back as it was instead of leaving it torn. Kept between changes:
  // nothing is allocated per entry.
  struct TUndoPage {
    int32_t page = 0;
    bool taken = false;    // the change took this page: it held nothing yet
    bool reused = false;   // taken from the free chain, whose link it held
    int32_t link = 0;
    TMemPage image;
  };
  int undoKey = 0;  // 0: no change under way
  size_t undoUsed = 0;
  std::vector<TUndoPage> undoPages;
  TFileBlockKey undoHeader;
};

// Little-endian helpers for the byte layouts (the engine's short names).
inline int32_t GetI32(const uint8_t* p) { return platform::LeGetI32(p); }
inline uint16_t GetU16(const uint8_t* p) { return platform::LeGetU16(p); }
inline void PutI32(uint8_t* p, int32_t v) { platform::LePutI32(p, v); }
inline void PutU16(uint8_t* p, uint16_t v) { platform::LePutU16(p, v); }

// Byte order of two length-prefixed keys: common bytes, then the shorter
// first. Both are whole key slots (1 + kMaxKeyLen bytes), so the first eight
// key bytes can be read at once and compared as one big-endian number.
inline uint64_t KeyPrefix8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}
inline int CompareKeys(const uint8_t* a, const uint8_t* b) {
  const int la = a[0], lb = b[0];
  const int n = la < lb ? la : lb;
  uint64_t x = KeyPrefix8(a + 1), y = KeyPrefix8(b + 1);
  if (n < 8) {
    const uint64_t mask = n == 0 ? 0 : ~uint64_t(0) << (8 * (8 - n));
    x &= mask;
    y &= mask;
  }
  if (x != y) return x < y ? -1 : 1;
  if (n > 8) {
    int c = std::memcmp(a + 9, b + 9, size_t(n - 8));
    if (c != 0) return c;
  }
  return la - lb;
}

// A cached page held by a running operation: pinned while the reference lives.
class PageRef {
 public:
  PageRef() = default;
  explicit PageRef(TPageFrame* f) : f_(f) {
    if (f_) ++f_->pins;
  }
  ~PageRef() { reset(); }
  PageRef(PageRef&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  PageRef& operator=(PageRef&& o) noexcept {
    if (this != &o) {
      reset();
      f_ = o.f_;
      o.f_ = nullptr;
    }
    return *this;
  }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
  void reset() {
    if (f_) --f_->pins;
    f_ = nullptr;
  }
  explicit operator bool() const { return f_ != nullptr; }
  TPageFrame* frame() const { return f_; }
  TMemPage& pg() const { return *f_->buffer; }
  int32_t number() const { return f_->page; }

 private:
  TPageFrame* f_ = nullptr;
};

// Engine options and cache (process-wide).
extern bool FlushOnMark;
int InitCache(int framesWanted);
void FreeCache();
int CacheFrameCount();

// Offsets (64-bit; the primitives refuse anything past 2 GiB).
inline int64_t PageOffset(const TFileBlock& fb, int key, int32_t page) {
  return int64_t(page) * fb.setLen + fb.keys[size_t(key)].base;
}
inline int64_t SlotOffset(const TFileBlock& fb, int entry, int32_t n) {
  return entry == 0 ? int64_t(n) * fb.keys[0].PageLen : PageOffset(fb, entry, n);
}

// Header I/O.
void ReadHeader(TFileBlock& fb, int entry, uint8_t* mark = nullptr);
void WriteHeader(TFileBlock& fb, int entry, uint8_t mark = 0);
void EncodeKeyHeader(const TFileBlockKey& k, uint8_t* out28);

// Free chains.
int32_t AllocSlot(TFileBlock& fb, int entry);
void FreeSlot(TFileBlock& fb, int entry, int32_t n);
// How many data slots below N are free; -1 when the chain cannot be read
// (the engine's status is left as it was).
int32_t FreeDataSlotsBelow(TFileBlock& fb, int32_t n);
// The data slot of the live record at Place (from 1) in record order, the
// inverse of the count above: 0 when no live record has that place, -1 when
// the chain cannot be read (the engine's status is left as it was).
int32_t LiveDataSlot(TFileBlock& fb, int32_t place);

// Cache.
PageRef GetPage(TFileBlock& fb, int32_t page, int key);
PageRef NewPage(TFileBlock& fb, int key, int32_t& page);
// Before the first change of a page in an operation: journal its
// before-image (journal mode) and mark it dirty.
bool TouchPage(TFileBlock& fb, const PageRef& ref);
void MarkDirty(const PageRef& ref);
void ReleasePage(TFileBlock& fb, PageRef& ref);
void FlushPages(TFileBlock& fb, bool drop);
void FlushAll(TFileBlock& fb, bool drop);
void ForgetPages(TFileBlock& fb);
void ClearJournaledMarks(TFileBlock& fb);
// A key change outside journal mode: BeginKeyChange starts keeping
// before-images, EndKeyChange drops them, and RollBackKeyChange puts the
// touched pages and the key's header back. False when putting back failed
// too (the tree is then torn); the engine's status is left as it was.
void BeginKeyChange(TFileBlock& fb, int key);
void EndKeyChange(TFileBlock& fb);
bool RollBackKeyChange(TFileBlock& fb);
// The largest packed page, and the slack a packing buffer needs behind it:
// keys are copied in whole 41-byte slots, each item overwriting the tail of
// the one before.
constexpr size_t kPackedPageMax = 6 + kMaxItems * (kMaxKeyLen + 9);
constexpr size_t kPackSlack = 1 + kMaxKeyLen;
// Packs a memory page into its disk layout (Out holds kPackedPageMax +
// kPackSlack bytes); returns the bytes used.
size_t PackPage(const TFileBlock& fb, int key, const TMemPage& pg, uint8_t* out);

// Key headers: journal (journal mode) and mark dirty before a change.
bool TouchHeader(TFileBlock& fb, int entry, int32_t successor = -2);

// B-tree. Key strings are the key's bytes (at most 40).
bool SearchKey(TFileBlock& fb, int key, const std::string& s, int32_t& rec);
// False with code 0: the entry exists already. Ascending: the entries come
// in key order (a load of sorted keys), which fills the pages whole; any
// entry is still placed right.
bool InsertKey(TFileBlock& fb, int key, int32_t rec, const std::string& s, bool ascending = false);
// After an ascending load: the rightmost page of each level, which the load
// may have left with fewer than half its items, takes items from (or is
// merged into) its left neighbour, so that every page but the root holds at
// least half again.
bool BalanceRightEdge(TFileBlock& fb, int key);
// False with code 0: the entry does not exist.
bool DeleteKey(TFileBlock& fb, int key, int32_t rec, const std::string& s);
void NextKey(TFileBlock& fb, int key, int32_t& rec, std::string& s);
void PrevKey(TFileBlock& fb, int key, int32_t& rec, std::string& s);
void FindKeyAndRef(TFileBlock& fb, int key, int32_t& rec, std::string& s, int direction);
void SearchKeyGE(TFileBlock& fb, int key, int32_t& rec, std::string& s);
bool KeyExists(TFileBlock& fb, int key, int32_t rec, const std::string& s);

// Data records.
int32_t AddRecord(TFileBlock& fb, const void* buf);
void DeleteRecord(TFileBlock& fb, int32_t n);
void ReadRecord(TFileBlock& fb, int32_t n, void* buf);
void WriteRecord(TFileBlock& fb, int32_t n, const void* buf);

// Journal.
void BeginJournalOp(TFileBlock& fb);
bool JournalPage(TFileBlock& fb, const TPageFrame& frame);
bool JournalHeader(TFileBlock& fb, int entry, int32_t successor);
void FlushJournal(TFileBlock& fb);
void ResetJournal(TFileBlock& fb);
void ReplayJournal(TFileBlock& fb);

// Update mark and flushing.
void SetUpdateMark(TFileBlock& fb);
void FlushFileBlock(TFileBlock& fb);
// Makes everything of the file-block durable and, unless it is damaged,
// writes update mark 0: index pages and headers, sync the index, the data
// counts, sync the data, mark 0, sync the data.
void CommitFileBlock(TFileBlock& fb, bool dropFrames);

// Opening and creating.
struct TBTKeyDescr {
  uint8_t keyLen = 0;
  bool dups = false;
};
TFileBlock* OpenFileBlockFiles(std::string_view nameList, bool readOnly, bool journalMode);
void CloseFileBlockFiles(TFileBlock& fb);  // closes what is open; 10160 on failure
void CreateFileBlockFiles(std::string_view nameList, int32_t lenRec, int keyCount,
                          const TBTKeyDescr* keys);
std::string JournalNameFor(const std::string& dataName);

}  // namespace qvo
