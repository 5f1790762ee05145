// The page cache shared by all open file-blocks, header I/O and free chains.
#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "db/btree.h"

namespace qvo {

bool FlushOnMark = false;

namespace {

// The ring: Head is the least recently used frame (the victim); following
// prev goes toward newer frames, Head->next is the most recently used one.
TPageFrame* g_head = nullptr;
int g_frameCount = 0;

// Frames that hold a page, found by owner, key and page: open addressing
// with linear probing in a table at least twice the frame count, so that a
// lookup touches a slot or two and nothing is allocated per page.
std::vector<TPageFrame*> g_table;
size_t g_mask = 0;

size_t Slot(const TFileBlock* owner, int key, int32_t page) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(owner)) * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t(uint32_t(key)) << 32 | uint32_t(page)) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return size_t(h) & g_mask;
}

TPageFrame* Lookup(const TFileBlock* owner, int key, int32_t page) {
  if (g_table.empty()) return nullptr;
  for (size_t i = Slot(owner, key, page);; i = (i + 1) & g_mask) {
    TPageFrame* f = g_table[i];
    if (!f) return nullptr;
    if (f->page == page && f->key == key && f->owner == owner) return f;
  }
}

void TableInsert(TPageFrame* f) {
  size_t i = Slot(f->owner, f->key, f->page);
  while (g_table[i]) i = (i + 1) & g_mask;
  g_table[i] = f;
  ++f->owner->frameCount;
}

// Removes F and shifts the entries behind it back, so that no probe chain
// is broken.
void TableErase(TPageFrame* f) {
  size_t i = Slot(f->owner, f->key, f->page);
  while (g_table[i] != f) i = (i + 1) & g_mask;
  --f->owner->frameCount;
  size_t hole = i;
  for (size_t j = (i + 1) & g_mask; g_table[j]; j = (j + 1) & g_mask) {
    TPageFrame* g = g_table[j];
    size_t home = Slot(g->owner, g->key, g->page);
    // G may fill the hole when its home does not lie cyclically in (hole, j].
    bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!stays) {
      g_table[hole] = g;
      hole = j;
    }
  }
  g_table[hole] = nullptr;
}

void Unlink(TPageFrame* f) {
  f->prev->next = f->next;
  f->next->prev = f->prev;
}

// Insert F between the most recently used frame and the head.
void InsertNewest(TPageFrame* f) {
  TPageFrame* mru = g_head->next;
  f->next = mru;
  f->prev = g_head;
  mru->prev = f;
  g_head->next = f;
}

void MakeNewest(TPageFrame* f) {
  if (f == g_head) {
    g_head = g_head->prev;
    return;
  }
  if (g_head->next == f) return;
  Unlink(f);
  InsertNewest(f);
}

// Empty frames go to the old end so that they are reused first.
void MakeOldest(TPageFrame* f) {
  if (f == g_head) return;
  Unlink(f);
  InsertNewest(f);
  g_head = f;
}

void Detach(TPageFrame* f) {
  if (f->owner) TableErase(f);
  f->owner = nullptr;
  f->dirty = false;
  f->journaled = false;
}

// Spreads a packed disk page into the fixed memory slots, checking every
// value that later steps rely on. Disk holds kPackSlack readable bytes behind
// the page: each key is copied in a block of Copy bytes (its length byte and
// key rounded up, within the slot), and the bytes behind its key length are
// never looked at (nor written back).
template <size_t Copy>
bool SpreadItems(const uint8_t* p, int count, int stride, bool leaf, uint8_t keyLen, int32_t pages, TMemPage& pg) {
  bool bad = false;
  for (int i = 1; i <= count; ++i, p += stride) {
    TPageItem& it = pg.items[i];
    it.rec = GetI32(p);
    const int32_t child = GetI32(p + 4);
    it.child = child;
    bad |= (child == 0) != leaf || child < 0 || child > pages || p[8] > keyLen;
    std::memcpy(it.key, p + 8, Copy);
  }
  return !bad;
}

bool SpreadPage(const TFileBlock& fb, int key, const uint8_t* disk, TMemPage& pg) {
  const TFileBlockKey& k = fb.keys[size_t(key)];
  int count = GetU16(disk);
  if (count < 1 || count > k.ItemsPerPage) return false;
  int32_t left = GetI32(disk + 2);
  bool leaf = left == 0;
  if (left < 0 || left > k.NumPages) return false;
  pg.count = uint16_t(count);
  pg.items[0] = TPageItem{};
  pg.items[0].child = left;
  const int stride = k.KeyLen + 9;
  const uint8_t* p = disk + 6;
  if (k.KeyLen < 8) return SpreadItems<8>(p, count, stride, leaf, k.KeyLen, k.NumPages, pg);
  if (k.KeyLen < 16) return SpreadItems<16>(p, count, stride, leaf, k.KeyLen, k.NumPages, pg);
  if (k.KeyLen < 24) return SpreadItems<24>(p, count, stride, leaf, k.KeyLen, k.NumPages, pg);
  if (k.KeyLen < 32) return SpreadItems<32>(p, count, stride, leaf, k.KeyLen, k.NumPages, pg);
  return SpreadItems<1 + kMaxKeyLen>(p, count, stride, leaf, k.KeyLen, k.NumPages, pg);
}

template <size_t Copy>
void PackItems(const TMemPage& pg, int stride, uint8_t* p) {
  for (int i = 1; i <= pg.count; ++i, p += stride) {
    const TPageItem& it = pg.items[i];
    PutI32(p, it.rec);
    PutI32(p + 4, it.child);
    std::memcpy(p + 8, it.key, Copy);  // the next item overwrites the tail
  }
}

}  // namespace

// Packs a memory page into its disk layout; returns the bytes used.
size_t PackPage(const TFileBlock& fb, int key, const TMemPage& pg, uint8_t* out) {
  const TFileBlockKey& k = fb.keys[size_t(key)];
  PutU16(out, pg.count);
  PutI32(out + 2, pg.items[0].child);
  const int stride = k.KeyLen + 9;
  uint8_t* p = out + 6;
  if (k.KeyLen < 8) PackItems<8>(pg, stride, p);
  else if (k.KeyLen < 16) PackItems<16>(pg, stride, p);
  else if (k.KeyLen < 24) PackItems<24>(pg, stride, p);
  else if (k.KeyLen < 32) PackItems<32>(pg, stride, p);
  else PackItems<1 + kMaxKeyLen>(pg, stride, p);
  return size_t(6 + pg.count * stride);
}

namespace {

// The cache's budget is what the frames wanted would take as 3056-byte
// blocks. A frame gets its memory page when it first takes a page; until
// then its bytes hold blocks of the data files for record reads.
constexpr int64_t kFrameBytes = 3056;

// Memory pages are cut from slabs mapped with their memory present: one call
// for many pages instead of an allocation and a page fault for each. A slab
// is as large as all slabs before it (8 to 256 pages), never beyond the
// frame count; its pages count against the budget once the slab exists.
struct Slab {
  void* base;
  size_t bytes;
};
std::vector<Slab> g_slabs;
TMemPage* g_slabNext = nullptr;
int g_slabLeft = 0;
int g_slabPages = 0;  // pages in all slabs

// Appended records held in memory take their bytes from the blocks' share
// of the budget: a few KiB make one write of many records, and the frames
// keep every page they would have had (which pages stay cached decides the
// bytes left behind the items of a page on disk).
// A killed process loses the records held here, at most these bytes, as it
// loses every change no commit covered yet: each write the user is told is
// stored (the editor's save, new statements, the end of a restore or an
// import) commits, and so flushes them, before it is told.
constexpr int64_t kMaxHoldBytes = 8 * 1024;
int64_t g_holdBytes = 0;

int64_t BlockBudget(int pages) {
  int64_t all = int64_t(g_frameCount) * kFrameBytes;
  int64_t held = g_holdBytes + int64_t(pages) * int64_t(sizeof(TMemPage)) +
                 int64_t(g_frameCount) * int64_t(sizeof(TPageFrame)) +
                 int64_t(g_table.size()) * int64_t(sizeof(TPageFrame*));
  return all > held ? all - held : 0;
}

// Pages a new slab gets when at most Limit pages may exist.
// Past the first few hundred pages a slab fills one huge page of the system
// (2 MiB): the process then pays for one page-table entry where it would
// pay for 512, which on a virtual machine costs more than the copies.
constexpr size_t kHugeBytes = size_t(2) << 20;
constexpr int kHugeSlabPages = int(kHugeBytes / sizeof(TMemPage));

int NextSlabPages(int limit) {
  const int room = limit - g_slabPages;
  if (g_slabPages >= 256 && room >= kHugeSlabPages) return kHugeSlabPages;
  return std::min(std::clamp(g_slabPages, kMaxHeight, 256), room);
}

// A huge page's worth of memory at a huge page's boundary, present.
void* MapHuge() {
  void* m = mmap(nullptr, 2 * kHugeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return m;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(m);
  const uintptr_t at = (raw + kHugeBytes - 1) & ~uintptr_t(kHugeBytes - 1);
  if (at > raw) munmap(m, at - raw);
  if (at + kHugeBytes < raw + 2 * kHugeBytes) munmap(reinterpret_cast<void*>(at + kHugeBytes), raw + kHugeBytes - at);
  void* p = reinterpret_cast<void*>(at);
  madvise(p, kHugeBytes, MADV_HUGEPAGE);
  madvise(p, kHugeBytes, MADV_POPULATE_WRITE);
  return p;
}

bool AddSlab(int pages) {
  if (pages <= 0) return false;
  const size_t bytes = pages == kHugeSlabPages ? kHugeBytes : size_t(pages) * sizeof(TMemPage);
  void* m = pages == kHugeSlabPages
                ? MapHuge()
                : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (m == MAP_FAILED) return false;
  try {
    g_slabs.push_back({m, bytes});
  } catch (const std::bad_alloc&) {
    munmap(m, bytes);
    return false;
  }
  g_slabNext = static_cast<TMemPage*>(m);  // zero-filled by the system
  g_slabLeft = pages;
  g_slabPages += pages;
  return true;
}

// A zeroed memory page; nullptr when no more may exist or memory is short.
TMemPage* TakeMemPage(int limit) {
  if (g_slabLeft == 0 && !AddSlab(NextSlabPages(limit))) return nullptr;
  --g_slabLeft;
  return new (g_slabNext++) TMemPage;
}

void FreeSlabs() {
  for (const Slab& s : g_slabs) munmap(s.base, s.bytes);
  g_slabs.clear();
  g_slabNext = nullptr;
  g_slabLeft = 0;
  g_slabPages = 0;
}

// Gives F its memory page, taking the bytes from the block cache first.
bool GiveBuffer(TPageFrame* f) {
  if (g_slabLeft == 0) BTSetBlockCacheBudget(BlockBudget(g_slabPages + NextSlabPages(g_frameCount)));
  f->buffer = TakeMemPage(g_frameCount);
  BTSetBlockCacheBudget(BlockBudget(g_slabPages));
  return f->buffer != nullptr;
}

}  // namespace

int InitCache(int framesWanted) {
  FreeCache();
  // An entry into a tree of full height pins one frame per level and then
  // needs one more for the new or neighbouring page; a cache of only
  // kMaxHeight frames would fail that entry half done.
  constexpr int kFewestFrames = kMaxHeight + 1;
  if (framesWanted >= kMaxHeight) framesWanted = std::max(framesWanted, kFewestFrames);
  for (int i = 0; i < framesWanted; ++i) {
    TPageFrame* f = new (std::nothrow) TPageFrame;
    if (!f) break;
    // The fewest frames a tree operation needs get their pages at once.
    if (i < kFewestFrames) {
      f->buffer = TakeMemPage(kFewestFrames);
      if (!f->buffer) {
        delete f;
        break;
      }
    }
    if (!g_head) {
      f->next = f->prev = f;
      g_head = f;
    } else {
      InsertNewest(f);
    }
    ++g_frameCount;
  }
  if (g_frameCount < kFewestFrames) {
    FreeCache();
    BTFail(10000);
    return 0;
  }
  size_t slots = 16;
  while (slots < size_t(g_frameCount) * 2) slots *= 2;
  try {
    g_table.assign(slots, nullptr);
  } catch (const std::bad_alloc&) {
    FreeCache();
    BTFail(10000);
    return 0;
  }
  g_mask = slots - 1;
  g_holdBytes = std::min(kMaxHoldBytes, int64_t(g_frameCount) * kFrameBytes / 16);
  BTSetHoldBudget(g_holdBytes);
  BTSetBlockCacheBudget(BlockBudget(g_slabPages));
  return g_frameCount;
}

void FreeCache() {
  if (g_head) {
    TPageFrame* f = g_head;
    do {
      TPageFrame* n = f->next;
      if (f->owner) f->owner->frameCount = 0;
      delete f;
      f = n;
    } while (f != g_head);
  }
  FreeSlabs();
  g_head = nullptr;
  g_frameCount = 0;
  std::vector<TPageFrame*>().swap(g_table);
  g_mask = 0;
  g_holdBytes = 0;
  BTSetHoldBudget(0);
  BTSetBlockCacheBudget(0);
}

int CacheFrameCount() { return g_frameCount; }

void EncodeKeyHeader(const TFileBlockKey& k, uint8_t* h) {
  std::memset(h, 0, kKeyHeaderLen);
  PutI32(h, k.FirstFree);
  PutI32(h + 4, k.NumberFree);
  PutI32(h + 8, k.NumPages);
  PutI32(h + 12, k.PageLen);
  PutI32(h + 16, k.RootPage);
  h[20] = k.dups ? 1 : 0;
  PutI32(h + 22, k.NumKeys);
  PutU16(h + 26, k.ItemsPerPage);
}

void ReadHeader(TFileBlock& fb, int entry, uint8_t* mark) {
  TFileBlockKey& k = fb.keys[size_t(entry)];
  if (entry == 0) {
    uint8_t h[kDataHeaderLen];
    BTReadAt(fb.dataFile, 0, sizeof h, h);
    if (!BTStatus.ok) return;
    k.FirstFree = GetI32(h);
    k.NumberFree = GetI32(h + 4);
    k.NumPages = GetI32(h + 8);
    k.PageLen = GetI32(h + 12);
    int32_t keys = GetI32(h + 16);
    fb.keyCount = uint8_t(keys < 0 || keys > 255 ? 255 : keys);
    if (keys < 0 || keys > 20) fb.keyCount = 21;  // refused by the caller
    if (mark) *mark = h[20];
    return;
  }
  uint8_t h[kKeyHeaderLen];
  BTReadAt(fb.indexFile, k.base, sizeof h, h);
  if (!BTStatus.ok) return;
  k.FirstFree = GetI32(h);
  k.NumberFree = GetI32(h + 4);
  k.NumPages = GetI32(h + 8);
  k.PageLen = GetI32(h + 12);
  k.RootPage = GetI32(h + 16);
  k.dups = h[20] != 0;
  k.NumKeys = GetI32(h + 22);
  k.ItemsPerPage = GetU16(h + 26);
  if (k.ItemsPerPage == 0) k.ItemsPerPage = kMaxItems;
}

void WriteHeader(TFileBlock& fb, int entry, uint8_t mark) {
  TFileBlockKey& k = fb.keys[size_t(entry)];
  if (entry == 0) {
    uint8_t h[kDataHeaderLen];
    PutI32(h, k.FirstFree);
    PutI32(h + 4, k.NumberFree);
    PutI32(h + 8, k.NumPages);
    PutI32(h + 12, k.PageLen);
    PutI32(h + 16, fb.keyCount);
    h[20] = mark;
    BTWriteAt(fb.dataFile, 0, sizeof h, h);
    return;
  }
  uint8_t h[kKeyHeaderLen];
  EncodeKeyHeader(k, h);
  BTWriteAt(fb.indexFile, k.base, sizeof h, h);
}

bool TouchHeader(TFileBlock& fb, int entry, int32_t successor) {
  if (fb.journalMode) {
    uint64_t id = uint64_t(uint32_t(entry)) << 32 | uint32_t(-2);
    bool saved = std::find(fb.journaledThisOp.begin(), fb.journaledThisOp.end(), id) != fb.journaledThisOp.end();
    // A second slot taken from the chain in one operation gets its own image,
    // so that the replay can link that slot back too.
    if (!saved || successor != -2) {
      if (!JournalHeader(fb, entry, successor)) return false;
      if (!saved) fb.journaledThisOp.push_back(id);
    }
  }
  fb.keys[size_t(entry)].headerDirty = true;
  return true;
}

namespace {

// The sorted free slots still describe the data file's chain.
bool FreeSlotsCurrent(const TFileBlock& fb) {
  const TFileBlockKey& d = fb.keys[0];
  return fb.freeSlotsKnown && fb.freeSlotsFirst == d.FirstFree && fb.freeSlotsCount == d.NumberFree &&
         int32_t(fb.freeSlots.size()) == d.NumberFree;
}

void NoteFreeSlots(TFileBlock& fb) {
  fb.freeSlotsKnown = true;
  fb.freeSlotsFirst = fb.keys[0].FirstFree;
  fb.freeSlotsCount = fb.keys[0].NumberFree;
}

}  // namespace

int32_t AllocSlot(TFileBlock& fb, int entry) {
  TFileBlockKey& k = fb.keys[size_t(entry)];
  if (k.FirstFree == -1) {
    if (k.NumPages >= 0x7FFFFFFF) {
      BTFail(10140);
      return 0;
    }
    if (!TouchHeader(fb, entry, -2)) return 0;
    k.reused = false;
    int32_t n = ++k.NumPages;
    if (entry > 0 && n > fb.highestPage) {
      BTWriteZerosAt(fb.indexFile, int64_t(fb.highestPage + 1) * fb.setLen, fb.setLen);
      if (!BTStatus.ok) {
        --k.NumPages;
        return 0;
      }
      ++fb.highestPage;
    }
    return n;
  }
  int32_t n = k.FirstFree;
  if (n < 1 || n > k.NumPages || k.NumberFree < 1) {
    BTFail(10170);
    return 0;
  }
  uint8_t link[4];
  BTReadAt(entry == 0 ? fb.dataFile : fb.indexFile, SlotOffset(fb, entry, n), 4, link);
  if (!BTStatus.ok) return 0;
  int32_t next = GetI32(link);
  // The chain and its count must end together.
  if ((next == -1) != (k.NumberFree == 1) || (next != -1 && (next < 1 || next > k.NumPages || next == n))) {
    BTFail(10170);
    return 0;
  }
  if (!TouchHeader(fb, entry, next)) return 0;
  const bool known = entry == 0 && FreeSlotsCurrent(fb);
  k.FirstFree = next;
  --k.NumberFree;
  k.reused = true;
  if (known) {
    const auto at = std::lower_bound(fb.freeSlots.begin(), fb.freeSlots.end(), n);
    if (at != fb.freeSlots.end() && *at == n) fb.freeSlots.erase(at);
    NoteFreeSlots(fb);
  }
  return n;
}

void FreeSlot(TFileBlock& fb, int entry, int32_t n) {
  TFileBlockKey& k = fb.keys[size_t(entry)];
  if (n < 1 || n > k.NumPages) {
    BTFail(10170);
    return;
  }
  if (!TouchHeader(fb, entry, -2)) return;
  // The link overwrites the slot on disk directly: its before-image (and the
  // header's) must be on disk first.
  if (fb.journalMode) {
    FlushJournal(fb);
    if (!BTStatus.ok) return;
  }
  // A freed record's link overwrites the zeros that mark it live, and no
  // image keeps them. The data header naming the slot as the chain's head
  // reaches the disk first, so that a roll-back can tell the slot and make
  // it live again (see the replay).
  if (fb.journalMode && entry == 0) {
    const int32_t head = k.FirstFree, count = k.NumberFree;
    k.FirstFree = n;
    ++k.NumberFree;
    WriteHeader(fb, 0, 0);
    if (BTStatus.ok) BTFlushFile(fb.dataFile);
    k.FirstFree = head;
    k.NumberFree = count;
    if (!BTStatus.ok) return;
  }
  uint8_t link[4];
  PutI32(link, k.FirstFree);
  BTWriteAt(entry == 0 ? fb.dataFile : fb.indexFile, SlotOffset(fb, entry, n), 4, link);
  if (!BTStatus.ok) return;
  const bool known = entry == 0 && FreeSlotsCurrent(fb);
  k.FirstFree = n;
  ++k.NumberFree;
  if (known) {
    fb.freeSlots.insert(std::lower_bound(fb.freeSlots.begin(), fb.freeSlots.end(), n), n);
    NoteFreeSlots(fb);
  }
}

namespace {

// The sorted free slots made current from the chain when the header no
// longer shows the ones kept; false when the chain cannot be read (the
// engine's status is left as it was).
bool KnowFreeSlots(TFileBlock& fb) {
  if (fb.keys.empty()) return false;
  if (FreeSlotsCurrent(fb)) return true;
  const TFileBlockKey& d = fb.keys[0];
  const TBTStatus before = BTStatus;
  BTResetStatus();
  std::vector<int32_t> slots;
  bool sound = d.NumberFree >= 0 && d.NumberFree <= d.NumPages;
  if (sound) slots.reserve(size_t(d.NumberFree));
  // At most NumberFree links, each inside the file and met once.
  for (int32_t at = d.FirstFree; sound && at != -1; ) {
    if (at < 1 || at > d.NumPages || int32_t(slots.size()) >= d.NumberFree) {
      sound = false;
      break;
    }
    slots.push_back(at);
    uint8_t link[4];
    BTReadAt(fb.dataFile, SlotOffset(fb, 0, at), 4, link);
    if (!BTStatus.ok) sound = false;
    at = GetI32(link);
  }
  BTStatus = before;
  std::sort(slots.begin(), slots.end());
  if (!sound || int32_t(slots.size()) != d.NumberFree ||
      std::adjacent_find(slots.begin(), slots.end()) != slots.end()) {
    fb.freeSlotsKnown = false;
    return false;
  }
  fb.freeSlots = std::move(slots);
  NoteFreeSlots(fb);
  return true;
}

}  // namespace

int32_t FreeDataSlotsBelow(TFileBlock& fb, int32_t n) {
  if (!KnowFreeSlots(fb)) return -1;
  return int32_t(std::lower_bound(fb.freeSlots.begin(), fb.freeSlots.end(), n) - fb.freeSlots.begin());
}

int32_t LiveDataSlot(TFileBlock& fb, int32_t place) {
  if (!KnowFreeSlots(fb)) return -1;
  const TFileBlockKey& d = fb.keys[0];
  if (place < 1 || place > d.NumPages - d.NumberFree) return 0;
  // Free slot i (from 0, in order) has slot - 1 - i live slots below it, a
  // count that never falls along the list: the live slot sought lies above
  // exactly those free slots that have fewer than Place live ones below.
  const std::vector<int32_t>& f = fb.freeSlots;
  size_t lo = 0, hi = f.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (f[mid] - 1 - int32_t(mid) < place) lo = mid + 1;
    else hi = mid;
  }
  return place + int32_t(lo);
}

namespace {

// Writes a frame back to its page; the journal reaches the disk first when
// the frame's before-image is in it.
bool WriteBack(TPageFrame* f) {
  TFileBlock& fb = *f->owner;
  if (fb.journalMode && f->journaled) {
    FlushJournal(fb);
    if (!BTStatus.ok) return false;
  }
  uint8_t disk[kPackedPageMax + kPackSlack];
  size_t n = PackPage(fb, f->key, *f->buffer, disk);
  BTWriteAt(fb.indexFile, PageOffset(fb, f->key, f->page), n, disk);
  if (!BTStatus.ok) return false;
  f->dirty = false;
  return true;
}

TPageFrame* TakeVictim() {
  if (!g_head) {
    BTFail(10000);
    return nullptr;
  }
  TPageFrame* f = g_head;
  while (f->pins > 0 || (!f->buffer && !GiveBuffer(f))) {
    f = f->prev;
    if (f == g_head) {
      BTFail(10000);
      return nullptr;
    }
  }
  if (f->dirty && !WriteBack(f)) return nullptr;
  Detach(f);
  return f;
}

}  // namespace

namespace {

// The undo entry of PAGE in the key change under way; null when none yet.
TFileBlock::TUndoPage* UndoEntry(TFileBlock& fb, int32_t page) {
  for (size_t i = 0; i < fb.undoUsed; ++i)
    if (fb.undoPages[i].page == page) return &fb.undoPages[i];
  return nullptr;
}

TFileBlock::TUndoPage* NewUndoEntry(TFileBlock& fb, int32_t page) {
  if (fb.undoUsed == fb.undoPages.size()) fb.undoPages.emplace_back();
  TFileBlock::TUndoPage& u = fb.undoPages[fb.undoUsed++];
  u.page = page;
  u.taken = u.reused = false;
  u.link = 0;
  return &u;
}

void CopyPage(const TMemPage& from, TMemPage& to) {
  to.count = from.count;
  std::memcpy(to.items, from.items, sizeof(TPageItem) * (size_t(std::min<int>(from.count, kMaxItems)) + 1));
}

}  // namespace

PageRef GetPage(TFileBlock& fb, int32_t page, int key) {
  const TFileBlockKey& k = fb.keys[size_t(key)];
  if (page < 1 || page > k.NumPages) {
    BTFail(10170);
    return PageRef();
  }
  if (TPageFrame* hit = Lookup(&fb, key, page)) {
    MakeNewest(hit);
    return PageRef(hit);
  }
  TPageFrame* f = TakeVictim();
  if (!f) return PageRef();
  uint8_t disk[kPackedPageMax + kPackSlack];
  size_t len = size_t(k.PageLen) <= kPackedPageMax ? size_t(k.PageLen) : kPackedPageMax;
  std::memset(disk + len, 0, kPackSlack);
  BTReadAt(fb.indexFile, PageOffset(fb, key, page), len, disk);
  if (!BTStatus.ok) {
    MakeOldest(f);
    return PageRef();
  }
  if (!SpreadPage(fb, key, disk, *f->buffer)) {
    MakeOldest(f);
    BTFail(10170);
    return PageRef();
  }
  f->owner = &fb;
  f->page = page;
  f->key = int16_t(key);
  f->dirty = false;
  f->journaled = false;
  TableInsert(f);
  MakeNewest(f);
  return PageRef(f);
}

PageRef NewPage(TFileBlock& fb, int key, int32_t& page) {
  TPageFrame* f = TakeVictim();
  if (!f) return PageRef();
  MakeOldest(f);
  int32_t n = AllocSlot(fb, key);
  if (!BTStatus.ok) return PageRef();
  if (fb.undoKey == key && !UndoEntry(fb, n)) {
    TFileBlock::TUndoPage* u = NewUndoEntry(fb, n);
    u->taken = true;
    u->reused = fb.keys[size_t(key)].reused;
    u->link = fb.keys[size_t(key)].FirstFree;
  }
  f->owner = &fb;
  f->page = n;
  f->key = int16_t(key);
  f->dirty = false;
  f->journaled = false;
  f->buffer->count = 0;
  f->buffer->items[0] = TPageItem{};
  TableInsert(f);
  MakeNewest(f);
  // A new page has no before-image worth keeping: the header image brings
  // the slot back to the free chain.
  if (fb.journalMode) fb.journaledThisOp.push_back(uint64_t(uint32_t(key)) << 32 | uint32_t(n));
  page = n;
  return PageRef(f);
}


void BeginKeyChange(TFileBlock& fb, int key) {
  fb.undoKey = key;
  fb.undoUsed = 0;
  fb.undoHeader = fb.keys[size_t(key)];
}

void EndKeyChange(TFileBlock& fb) {
  fb.undoKey = 0;
  fb.undoUsed = 0;
}

bool RollBackKeyChange(TFileBlock& fb) {
  const int key = fb.undoKey;
  if (key == 0) return false;
  const TBTStatus failed = BTStatus;
  BTResetStatus();
  for (size_t i = fb.undoUsed; i-- > 0 && BTStatus.ok;) {
    const TFileBlock::TUndoPage& u = fb.undoPages[i];
    TPageFrame* f = Lookup(&fb, key, u.page);
    if (u.taken) {
      // A page taken by the change goes unwritten; a slot from the free
      // chain gets its link back, in case its frame reached the disk.
      if (f && f->pins == 0) {
        Detach(f);
        MakeOldest(f);
      }
      if (u.reused) {
        uint8_t link[4];
        PutI32(link, u.link);
        BTWriteAt(fb.indexFile, SlotOffset(fb, key, u.page), 4, link);
      }
    } else if (f) {
      CopyPage(u.image, *f->buffer);
      f->dirty = true;
    } else {
      // Written back (or freed) during the change: the disk holds the
      // changed page or a free link, so the image goes there.
      uint8_t disk[kPackedPageMax + kPackSlack];
      const size_t n = PackPage(fb, key, u.image, disk);
      BTWriteAt(fb.indexFile, PageOffset(fb, key, u.page), n, disk);
    }
  }
  const bool ok = BTStatus.ok;
  TFileBlockKey& k = fb.keys[size_t(key)];
  const TFileBlockKey& h = fb.undoHeader;
  k.NumKeys = h.NumKeys;
  k.FirstFree = h.FirstFree;
  k.NumberFree = h.NumberFree;
  k.NumPages = h.NumPages;
  k.RootPage = h.RootPage;
  k.reused = h.reused;
  k.positionValid = false;
  EndKeyChange(fb);
  BTStatus = failed;
  return ok;
}

bool TouchPage(TFileBlock& fb, const PageRef& ref) {
  TPageFrame* f = ref.frame();
  if (fb.undoKey != 0 && f->key == fb.undoKey && !UndoEntry(fb, f->page))
    CopyPage(*f->buffer, NewUndoEntry(fb, f->page)->image);
  if (fb.journalMode) {
    uint64_t id = uint64_t(uint32_t(f->key)) << 32 | uint32_t(f->page);
    if (std::find(fb.journaledThisOp.begin(), fb.journaledThisOp.end(), id) == fb.journaledThisOp.end()) {
      if (!JournalPage(fb, *f)) return false;
      fb.journaledThisOp.push_back(id);
      f->journaled = true;
    }
  }
  f->dirty = true;
  return true;
}

void MarkDirty(const PageRef& ref) { ref.frame()->dirty = true; }

void ReleasePage(TFileBlock& fb, PageRef& ref) {
  TPageFrame* f = ref.frame();
  if (!TouchPage(fb, ref)) return;
  FreeSlot(fb, f->key, f->page);
  if (!BTStatus.ok) return;
  Detach(f);
  ref.reset();
  MakeOldest(f);
}

namespace {

// The frames that hold pages of FB (kept between calls: no allocation per flush).
std::vector<TPageFrame*>& FramesOf(const TFileBlock& fb) {
  static std::vector<TPageFrame*> list;
  list.clear();
  if (fb.frameCount == 0 || !g_head) return list;
  TPageFrame* f = g_head;
  do {
    if (f->owner == &fb) list.push_back(f);
    f = f->next;
  } while (f != g_head);
  return list;
}

}  // namespace

void FlushPages(TFileBlock& fb, bool drop) {
  std::vector<TPageFrame*>& list = FramesOf(fb);
  // Write in file order.
  std::sort(list.begin(), list.end(), [](const TPageFrame* a, const TPageFrame* b) {
    return a->page != b->page ? a->page < b->page : a->key < b->key;
  });
  for (TPageFrame* f : list) {
    if (f->dirty && !WriteBack(f)) return;
    if (drop && f->pins == 0) {
      Detach(f);
      MakeOldest(f);
    }
  }
}

void FlushAll(TFileBlock& fb, bool drop) {
  FlushPages(fb, drop);
  if (!BTStatus.ok) return;
  for (int e = 1; e <= fb.keyCount; ++e) {
    if (!fb.keys[size_t(e)].headerDirty) continue;
    WriteHeader(fb, e);
    if (!BTStatus.ok) return;
    fb.keys[size_t(e)].headerDirty = false;
  }
}

void ForgetPages(TFileBlock& fb) {
  for (TPageFrame* f : FramesOf(fb)) {
    Detach(f);
    MakeOldest(f);
  }
}

void ClearJournaledMarks(TFileBlock& fb) {
  if (fb.frameCount == 0 || !g_head) return;
  TPageFrame* f = g_head;
  do {
    if (f->owner == &fb) f->journaled = false;
    f = f->next;
  } while (f != g_head);
}

}  // namespace qvo
