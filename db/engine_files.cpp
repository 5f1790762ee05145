#include "db/engine_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "common/failure.h"
#include "db/fileops.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

TBTStatus BTStatus;

void BTResetStatus() {
  BTStatus.ok = true;
  BTStatus.code = 0;
  BTStatus.file.clear();
}
void BTSaveStatus(TBTStatus& saved) { saved = BTStatus; }
void BTRestoreStatus(const TBTStatus& saved) { BTStatus = saved; }
void BTFail(int32_t code) {
  BTStatus.ok = false;
  BTStatus.code = code;
  BTStatus.file.clear();
}

namespace {

// Names F as the file of a failure that its call brought.
class FailureOf {
 public:
  explicit FailureOf(const TBTFile& f) : f_(f), wasOk_(BTStatus.ok) {}
  ~FailureOf() {
    if (wasOk_ && !BTStatus.ok) BTStatus.file = f_.name;
  }
  FailureOf(const FailureOf&) = delete;
  FailureOf& operator=(const FailureOf&) = delete;

 private:
  const TBTFile& f_;
  bool wasOk_;
};

}  // namespace

namespace {

int DosOf(int err, const std::string& name) { return platform::DosErrorFromErrno(err, name); }

// Close, seek, size, read, write, flush: an invalid handle is 9904, the rest 10140.
void FailIo(int err) { BTFail(err == EBADF ? 9904 : 10140); }

bool RangeOk(const TBTFile& f, size_t count) {
  if (f.pos < 0 || f.pos > kBTMaxFilePos || int64_t(count) > kBTMaxFilePos + 1 - f.pos) {
    BTFail(10140);
    return false;
  }
  return true;
}

// ---- mapped reads ----
// A page of a mapping that cannot be read (the file cut short by someone
// else, a failing disk) raises SIGBUS instead of failing a call. While a
// mapped read copies, the handler jumps back to it, and the read is done
// again with a system call, which reports the failure with the usual code.
// Any other SIGBUS goes to whatever handled it before.

thread_local sigjmp_buf* volatile t_busJump = nullptr;
struct sigaction g_oldBus;
bool g_busGuarded = false;

void OnBus(int sig, siginfo_t* info, void*) {
  if (sigjmp_buf* j = t_busJump) {
    t_busJump = nullptr;
    siglongjmp(*j, 1);
  }
  sigaction(SIGBUS, &g_oldBus, nullptr);
  // A fault happens again on return; a sent signal has to be sent again.
  if (!info || info->si_code <= 0) raise(sig);
}

bool GuardBus() {
  if (g_busGuarded) return true;
  struct sigaction sa {};
  sa.sa_sigaction = OnBus;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGBUS, &sa, &g_oldBus) != 0) return false;
  g_busGuarded = true;
  return true;
}

void Unmap(TBTFile& f) {
  if (f.map) munmap(f.map, size_t(kBTMaxFilePos) + 1);
  f.map = nullptr;
  f.knownSize = -1;
  std::vector<uint32_t>().swap(f.storeGen);
  std::vector<uint8_t>().swap(f.storeCalls);
}

// Whether the file is known to reach End, asking the system for its size
// when the size known so far falls short.
bool ReachesTo(TBTFile& f, int64_t end) {
  if (f.knownSize >= end) return true;
  struct stat st;
  if (fstat(f.handle - 1, &st) != 0) return false;
  f.knownSize = int64_t(st.st_size);
  return f.knownSize >= end;
}

// The mapped bytes of Count bytes at Pos; nullptr when they cannot be used
// (another file operations object installed, the range reaching past the
// known end, no mapping to be had).
uint8_t* MapAt(TBTFile& f, int64_t pos, size_t count) {
  if (!f.mapReads || count == 0 || f.handle <= 0 || !FileOpsAreOs()) return nullptr;
  if (!ReachesTo(f, pos + int64_t(count))) return nullptr;
  if (!f.map) {
    const int prot = f.mapWrites ? PROT_READ | PROT_WRITE : PROT_READ;
    void* m = GuardBus() ? mmap(nullptr, size_t(kBTMaxFilePos) + 1, prot, MAP_SHARED, f.handle - 1, 0)
                         : MAP_FAILED;
    if (m == MAP_FAILED) {
      f.mapReads = f.mapWrites = false;
      return nullptr;
    }
    f.map = static_cast<uint8_t*>(m);
  }
  return f.map + pos;
}

// Copies from the mapping; false when a page of the file could not be had
// (the caller then uses a system call, which reports why).
bool GuardedCopy(TBTFile& f, void* to, const void* from, size_t count) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    f.knownSize = -1;
    return false;
  }
  // The fences keep the copy between the two stores.
  t_busJump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_busJump = nullptr;
  return true;
}

// Serves a read from the mapping; false when the caller must read the file.
bool MappedRead(TBTFile& f, void* buf, size_t count) {
  const uint8_t* src = MapAt(f, f.pos, count);
  if (!src || !GuardedCopy(f, buf, src, count)) return false;
  f.pos += int64_t(count);
  return true;
}

// Fills a block at Start from the mapping: the bytes of it that the file
// holds, or -1 when a call has to read them.
int64_t MappedBlock(TBTFile& f, int64_t start, uint8_t* out) {
  if (!f.mapReads || f.handle <= 0 || !FileOpsAreOs()) return -1;
  int64_t count = int64_t(kBTBlockBytes);
  if (!ReachesTo(f, start + count)) count = f.knownSize - start;
  if (count <= 0) return -1;
  const uint8_t* src = MapAt(f, start, size_t(count));
  if (!src || !GuardedCopy(f, out, src, size_t(count))) return -1;
  return count;
}


// ---- the block cache for record reads ----
// Blocks of kBTBlockBytes at multiples of that size, shared by every file
// that keeps blocks, least recently used first out. Every write through the
// primitives updates or drops the blocks it touches, so a block never shows
// other bytes than the file.

struct CBlock {
  const TBTFile* file = nullptr;
  int64_t no = 0;
  size_t valid = 0;  // bytes of the block that exist in the file
  CBlock* newer = nullptr;
  CBlock* older = nullptr;
  uint8_t bytes[kBTBlockBytes];
};
constexpr int64_t kBlockCharge = int64_t(sizeof(CBlock));

int64_t g_budget = 0;
int64_t g_used = 0;
CBlock* g_newest = nullptr;
CBlock* g_oldest = nullptr;
std::vector<CBlock*> g_index;  // open addressing, linear probing
size_t g_imask = 0;
size_t g_count = 0;

size_t BlockSlot(const TBTFile* f, int64_t no) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(f)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(no) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return size_t(h) & g_imask;
}

CBlock* FindBlock(const TBTFile* f, int64_t no) {
  if (g_index.empty()) return nullptr;
  for (size_t i = BlockSlot(f, no);; i = (i + 1) & g_imask) {
    CBlock* b = g_index[i];
    if (!b) return nullptr;
    if (b->no == no && b->file == f) return b;
  }
}

void IndexInsert(CBlock* b) {
  size_t i = BlockSlot(b->file, b->no);
  while (g_index[i]) i = (i + 1) & g_imask;
  g_index[i] = b;
}

void IndexErase(CBlock* b) {
  size_t i = BlockSlot(b->file, b->no);
  while (g_index[i] != b) i = (i + 1) & g_imask;
  size_t hole = i;
  for (size_t j = (i + 1) & g_imask; g_index[j]; j = (j + 1) & g_imask) {
    CBlock* c = g_index[j];
    size_t home = BlockSlot(c->file, c->no);
    bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!stays) {
      g_index[hole] = c;
      hole = j;
    }
  }
  g_index[hole] = nullptr;
}

// Room in the index for Count blocks at half load; false when memory is short.
bool IndexRoom(size_t count) {
  if (count * 2 <= g_index.size()) return true;
  size_t slots = 64;
  while (slots < count * 2) slots *= 2;
  std::vector<CBlock*> fresh;
  try {
    fresh.assign(slots, nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  g_index.swap(fresh);
  g_imask = slots - 1;
  for (CBlock* b = g_newest; b; b = b->older) IndexInsert(b);
  return true;
}

void Unlink(CBlock* b) {
  (b->newer ? b->newer->older : g_newest) = b->older;
  (b->older ? b->older->newer : g_oldest) = b->newer;
  b->newer = b->older = nullptr;
}

void LinkNewest(CBlock* b) {
  b->older = g_newest;
  b->newer = nullptr;
  if (g_newest) g_newest->newer = b;
  g_newest = b;
  if (!g_oldest) g_oldest = b;
}

void FreeBlock(CBlock* b) {
  IndexErase(b);
  Unlink(b);
  --g_count;
  g_used -= kBlockCharge;
  delete b;
}

void ShrinkTo(int64_t budget) {
  while (g_oldest && g_used > budget) FreeBlock(g_oldest);
}

// The block No of F, read from the file on a miss; nullptr with the status
// set when the read fails, or without it when the budget holds no block.
CBlock* GetBlock(TBTFile& f, int64_t no, bool& failed) {
  failed = false;
  if (CBlock* b = FindBlock(&f, no)) {
    if (b != g_newest) {
      Unlink(b);
      LinkNewest(b);
    }
    return b;
  }
  CBlock* b = nullptr;
  if (g_used + kBlockCharge > g_budget && g_oldest) {
    b = g_oldest;  // reuse the oldest block's memory
    IndexErase(b);
    Unlink(b);
    --g_count;
    g_used -= kBlockCharge;
  } else if (g_used + kBlockCharge <= g_budget && IndexRoom(g_count + 1)) {
    b = new (std::nothrow) CBlock;
  }
  if (!b) return nullptr;
  int64_t n = MappedBlock(f, no * int64_t(kBTBlockBytes), b->bytes);
  if (n < 0) n = CurrentFileOps().ReadAt(f.handle, b->bytes, kBTBlockBytes, no * int64_t(kBTBlockBytes));
  if (n < 0) {
    delete b;
    FailIo(int(-n));
    failed = true;
    return nullptr;
  }
  b->file = &f;
  b->no = no;
  b->valid = size_t(n);
  IndexInsert(b);
  LinkNewest(b);
  ++g_count;
  g_used += kBlockCharge;
  return b;
}

// Reads through the cache; false when it cannot serve the read (no budget),
// true when it did (the status tells how).
bool CachedRead(TBTFile& f, void* buf, size_t count) {
  if (count == 0 || count > kBTBlockBytes || g_budget < kBlockCharge) return false;
  const int64_t bs = int64_t(kBTBlockBytes);
  int64_t pos = f.pos;
  const int64_t end = pos + int64_t(count);
  uint8_t* out = static_cast<uint8_t*>(buf);
  for (int64_t no = pos / bs; pos < end; ++no) {
    bool failed = false;
    CBlock* b = GetBlock(f, no, failed);
    if (failed) return true;
    if (!b) return false;  // no room: the caller reads from the file

    const int64_t start = no * bs;
    const int64_t from = pos - start;
    const int64_t want = std::min<int64_t>(end, start + bs) - pos;
    const int64_t have = std::max<int64_t>(0, std::min<int64_t>(want, int64_t(b->valid) - from));
    std::memcpy(out, b->bytes + from, size_t(have));
    out += have;
    pos += have;
    if (have < want) {
      f.pos = pos;
      BTFail(10070);
      return true;
    }
  }
  f.pos = pos;
  return true;
}

// After a write of Count bytes at Pos (Done of them written): copies them
// into the blocks they touch, and drops a block the write did not cover in
// full where it reaches beyond the block's known bytes.
void WriteThrough(const TBTFile& f, int64_t pos, size_t count, int64_t done, const void* buf) {
  if (g_count == 0 || count == 0) return;
  const int64_t bs = int64_t(kBTBlockBytes);
  const int64_t end = pos + int64_t(count);
  const uint8_t* in = static_cast<const uint8_t*>(buf);
  for (int64_t no = pos / bs; no * bs < end; ++no) {
    CBlock* b = FindBlock(&f, no);
    if (!b) continue;
    const int64_t start = no * bs;
    const int64_t from = std::max(pos, start) - start;
    const int64_t to = std::min(end, start + bs) - start;
    const bool written = done == int64_t(count);
    if (!written || from > int64_t(b->valid)) {
      FreeBlock(b);
      continue;
    }
    std::memcpy(b->bytes + from, in + (start + from - pos), size_t(to - from));
    if (size_t(to) > b->valid) b->valid = size_t(to);
  }
}

void DropBlocksOf(const TBTFile& f) {
  if (g_count == 0) return;
  for (CBlock* b = g_oldest; b;) {
    CBlock* next = b->newer;
    if (b->file == &f) FreeBlock(b);
    b = next;
  }
}

constexpr int kMemPageShift = 12;
constexpr uint8_t kCallsBeforeStore = 8;

// Stores a write into the mapping when every memory page it touches was
// written by call kCallsBeforeStore times since the file's last sync; false
// when the caller must write with a call.
bool MappedStore(TBTFile& f, const void* buf, size_t count) {
  const size_t first = size_t(f.pos >> kMemPageShift);
  const size_t last = size_t((f.pos + int64_t(count) - 1) >> kMemPageShift);
  if (last >= f.storeGen.size()) return false;
  for (size_t p = first; p <= last; ++p)
    if (f.storeGen[p] != f.syncGen || f.storeCalls[p] < kCallsBeforeStore) return false;
  uint8_t* dst = MapAt(f, f.pos, count);
  if (!dst || !GuardedCopy(f, dst, buf, count)) return false;
  WriteThrough(f, f.pos, count, int64_t(count), buf);
  f.pos += int64_t(count);
  return true;
}

// Notes that Count bytes at Pos were written with a call: their pages are
// dirty until the next sync. Without memory for the note the pages simply
// keep being written with calls.
void NoteWritten(TBTFile& f, int64_t pos, int64_t count) {
  const size_t first = size_t(pos >> kMemPageShift);
  const size_t last = size_t((pos + count - 1) >> kMemPageShift);
  if (last >= f.storeGen.size()) {
    try {
      const size_t size = std::max(last + 1, f.storeGen.size() * 2);
      f.storeCalls.resize(size, 0);
      f.storeGen.resize(size, 0);
    } catch (const std::bad_alloc&) {
      return;  // storeCalls may be the longer: only storeGen's size counts
    }
  }
  for (size_t p = first; p <= last; ++p) {
    if (f.storeGen[p] != f.syncGen) {
      f.storeGen[p] = f.syncGen;
      f.storeCalls[p] = 1;
    } else if (f.storeCalls[p] < 255) {
      ++f.storeCalls[p];
    }
  }
}

// ---- held appends ----

int64_t g_holdBudget = 0;
int64_t g_heldTotal = 0;

void DropHeld(TBTFile& f) {
  g_heldTotal -= int64_t(f.held.size());
  std::vector<uint8_t>().swap(f.held);
}

// Writes Count bytes at the file's position with a call; false with the
// status set when they were not all written.
bool RawWrite(TBTFile& f, const void* buf, size_t count) {
  if (f.mapWrites && MappedStore(f, buf, count)) return true;
  int64_t n = CurrentFileOps().WriteAt(f.handle, buf, count, f.pos);
  WriteThrough(f, f.pos, count, n, buf);
  if (n > 0 && f.knownSize >= 0) f.knownSize = std::max(f.knownSize, f.pos + n);
  if (n > 0 && f.mapWrites) NoteWritten(f, f.pos, n);
  if (n < 0) {
    FailIo(int(-n));
    return false;
  }
  f.pos += n;
  if (size_t(n) != count) {
    BTFail(10075);
    return false;
  }
  return true;
}

// Writes the held run and lets it go; false (the run kept) when it failed.
bool WriteHeld(TBTFile& f) {
  if (f.held.empty()) return true;
  const int64_t at = f.pos;
  f.pos = f.heldPos;
  const bool ok = RawWrite(f, f.held.data(), f.held.size());
  f.pos = at;
  if (!ok) return false;
  g_heldTotal -= int64_t(f.held.size());
  f.held.clear();
  return true;
}

enum class Held { kApart, kInside, kReaches };

// How Count bytes at the file's position lie to the held run. A write
// behind the run reaches it too: the run goes first, so that the file never
// shows a gap in front of later bytes.
Held HeldRelation(const TBTFile& f, size_t count, bool write) {
  if (f.held.empty()) return Held::kApart;
  const int64_t from = f.heldPos, to = f.heldPos + int64_t(f.held.size());
  const int64_t end = f.pos + int64_t(count);
  if (f.pos >= from && end <= to) return Held::kInside;
  if (end > from && (write || f.pos < to)) return Held::kReaches;
  return Held::kApart;
}

}  // namespace

void BTSetHoldBudget(int64_t bytes) { g_holdBudget = std::max<int64_t>(0, bytes); }

int64_t BTHeldBytes() { return g_heldTotal; }

void BTWriteHeld(TBTFile& f) { WriteHeld(f); }

void BTAppendAt(TBTFile& f, int64_t pos, size_t count, const void* buf) {
  const FailureOf failure(f);
  if (!f.holdAppends || int64_t(count) > g_holdBudget) {
    BTWriteAt(f, pos, count, buf);
    return;
  }
  BTSeek(f, pos);
  if (!BTStatus.ok || count == 0 || !RangeOk(f, count)) return;
  if (!f.held.empty() && pos != f.heldPos + int64_t(f.held.size()) && !WriteHeld(f)) return;
  if (g_heldTotal + int64_t(count) > g_holdBudget) {
    if (!WriteHeld(f)) return;
    // The pool is held by other files: this one writes at once.
    if (g_heldTotal + int64_t(count) > g_holdBudget) {
      RawWrite(f, buf, count);
      return;
    }
  }
  try {
    if (f.held.empty()) {
      f.heldPos = pos;
      f.held.reserve(size_t(g_holdBudget));
    }
    const uint8_t* b = static_cast<const uint8_t*>(buf);
    f.held.insert(f.held.end(), b, b + count);
  } catch (const std::bad_alloc&) {
    RawWrite(f, buf, count);
    return;
  }
  g_heldTotal += int64_t(count);
  f.pos += int64_t(count);
}

void BTSetBlockCacheBudget(int64_t bytes) {
  g_budget = std::max<int64_t>(0, bytes);
  ShrinkTo(g_budget);
  if (g_count == 0) {
    std::vector<CBlock*>().swap(g_index);
    g_imask = 0;
  }
}

int64_t BTBlockCacheBytes() { return g_used; }


void BTSetFileName(TBTFile& f, std::string_view name) {
  // The whole name: cut, it would name some other file.
  f.name = std::string(name);
  f.handle = 0;
  f.pos = 0;
}

std::string BTGetFileName(const TBTFile& f) { return f.name; }

void BTCreateFile(TBTFile& f) {
  Unmap(f);
  DropHeld(f);
  int h = CurrentFileOps().Open(platform::PathToOs(f.name), true, false);
  if (h <= 0) {
    int dos = DosOf(-h, f.name);
    BTFail(dos == 3 ? 9900 : dos == 4 ? 9901 : 10140);
    return;
  }
  f.handle = h;
  f.pos = 0;
}

void BTOpenFile(TBTFile& f, bool readOnly) {
  Unmap(f);
  DropHeld(f);
  std::string resolved = platform::ResolvePath(f.name);
  int h = CurrentFileOps().Open(platform::PathToOs(resolved), false, readOnly);
  if (h <= 0) {
    int err = -h;
    if (err == EINVAL) {
      BTFail(9908);
      return;
    }
    int dos = DosOf(err, f.name);
    BTFail(dos == 2 ? 9903 : dos == 3 ? 9900 : dos == 4 ? 9901 : 10140);
    return;
  }
  f.handle = h;
  f.pos = 0;
}

void BTCloseFile(TBTFile& f) {
  // What is still held is lost, as in a process that ends: whoever wants it
  // kept flushes first.
  DropHeld(f);
  DropBlocksOf(f);
  Unmap(f);
  int rc = CurrentFileOps().Close(f.handle);
  if (rc != 0) {
    FailIo(rc);
    return;
  }
  f.handle = 0;
}

void BTDeleteFile(TBTFile& f) {
  CurrentFileOps().Unlink(platform::PathToOs(platform::ResolvePath(f.name)));
}

void BTSeek(TBTFile& f, int64_t pos) {
  if (f.handle <= 0) {
    BTFail(9904);
    return;
  }
  if (pos < 0 || pos > kBTMaxFilePos) {
    BTFail(10140);
    return;
  }
  f.pos = pos;
}

void BTFileSize(TBTFile& f, int64_t& size) {
  const FailureOf failure(f);
  if (!WriteHeld(f)) return;
  int64_t s = CurrentFileOps().Size(f.handle);
  if (s < 0) {
    FailIo(int(-s));
    return;
  }
  size = s;
  f.pos = s;
}

void BTReadExact(TBTFile& f, void* buf, size_t count) {
  if (!RangeOk(f, count)) return;
  if (!f.held.empty()) {
    const Held h = HeldRelation(f, count, false);
    if (h == Held::kInside) {
      std::memcpy(buf, f.held.data() + (f.pos - f.heldPos), count);
      f.pos += int64_t(count);
      return;
    }
    if (h == Held::kReaches && !WriteHeld(f)) return;
  }
  if (f.cacheBlocks && CachedRead(f, buf, count)) return;
  if (f.mapReads && MappedRead(f, buf, count)) return;
  int64_t n = CurrentFileOps().ReadAt(f.handle, buf, count, f.pos);
  if (n < 0) {
    FailIo(int(-n));
    return;
  }
  f.pos += n;
  if (size_t(n) != count) BTFail(10070);
}

void BTWriteExact(TBTFile& f, const void* buf, size_t count) {
  if (count == 0) return;
  if (!RangeOk(f, count)) return;
  if (!f.held.empty()) {
    const Held h = HeldRelation(f, count, true);
    if (h == Held::kInside) {
      std::memcpy(f.held.data() + (f.pos - f.heldPos), buf, count);
      f.pos += int64_t(count);
      return;
    }
    if (h == Held::kReaches && !WriteHeld(f)) return;
  }
  RawWrite(f, buf, count);
}

void BTReadAt(TBTFile& f, int64_t pos, size_t count, void* buf) {
  const FailureOf failure(f);
  BTSeek(f, pos);
  if (BTStatus.ok) BTReadExact(f, buf, count);
}

void BTWriteAt(TBTFile& f, int64_t pos, size_t count, const void* buf) {
  const FailureOf failure(f);
  BTSeek(f, pos);
  if (BTStatus.ok) BTWriteExact(f, buf, count);
}

void BTWriteZerosAt(TBTFile& f, int64_t pos, int64_t count) {
  // A page set of the index (at most 20 keys of 2486 bytes) comes from here
  // at every growth: no allocation for it.
  static const uint8_t kZeros[64 * 1024] = {};
  if (count > 1024 && count <= int64_t(sizeof kZeros)) {
    BTWriteAt(f, pos, size_t(count), kZeros);
    return;
  }
  if (count > 1024) {
    void* block = nullptr;
    if (BTAllocZeroed(block, count)) {
      BTWriteAt(f, pos, size_t(count), block);
      std::free(block);
      return;
    }
  }
  BTSeek(f, pos);
  if (!BTStatus.ok) return;
  static const char zeros[1024] = {};
  while (count > 0 && BTStatus.ok) {
    size_t n = count > 1024 ? 1024 : size_t(count);
    BTWriteExact(f, zeros, n);
    count -= int64_t(n);
  }
}

void BTFlushFile(TBTFile& f) {
  const FailureOf failure(f);
  if (!WriteHeld(f)) return;
  int rc = CurrentFileOps().Sync(f.handle);
  // The sync cleaned the pages written so far (a failed one may have too).
  if (++f.syncGen == 0) {
    std::fill(f.storeGen.begin(), f.storeGen.end(), 0);
    f.syncGen = 1;
  }
  if (rc != 0) FailIo(rc);
}

void BTTruncateFile(TBTFile& f, int64_t size) {
  if (!WriteHeld(f)) return;
  DropBlocksOf(f);
  f.knownSize = -1;
  int rc = CurrentFileOps().Truncate(f.handle, size);
  if (rc != 0) FailIo(rc);
}

bool BTAllocZeroed(void*& p, int64_t size) {
  p = nullptr;
  if (size <= 0) return false;
  if (uint64_t(size) > SIZE_MAX) return false;
  p = std::calloc(1, size_t(size));
  return p != nullptr;
}

std::string TrimLongStr(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

void TrimInPlace(std::string& text) { text = TrimLongStr(text); }

bool CharInStr(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

bool FindWordStart(int n, std::string_view text, std::string_view delims, size_t& pos) {
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && CharInStr(delims, text[i])) ++i;
    if (i >= text.size()) break;
    if (++count == n) {
      pos = i + 1;
      return true;
    }
    while (i < text.size() && !CharInStr(delims, text[i])) ++i;
  }
  return false;
}

std::string ExtractWordStr(int n, std::string_view text, std::string_view delims) {
  size_t pos;
  if (!FindWordStart(n, text, delims, pos)) return {};
  size_t i = pos - 1, e = i;
  while (e < text.size() && !CharInStr(delims, text[e])) ++e;
  return std::string(text.substr(i, e - i));
}

void SplitNameList(std::string_view list, std::string& dataName, std::string& indexName) {
  std::string t = TrimLongStr(list);
  size_t semi = t.find(';');
  if (semi == std::string::npos) {
    dataName = t;
    indexName = t;
    return;
  }
  dataName = t.substr(0, semi);
  indexName = t.substr(semi + 1);
}

bool FindFileExt(std::string_view name, size_t& pos) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    pos = 0;
    return false;
  }
  pos = dot + 1;
  std::string_view behind = name.substr(dot + 1);
  return behind.find('\\') == std::string_view::npos && behind.find('/') == std::string_view::npos;
}

std::string ForceFileExt(std::string_view name, std::string_view ext) {
  size_t pos;
  if (FindFileExt(name, pos)) return std::string(name.substr(0, pos)) + std::string(ext);
  return AppendFileExt(name, ext);
}

std::string AppendFileExt(std::string_view name, std::string_view ext) {
  // A new extension: the name the system makes is lower case, but folders
  // keep their case, or the file would be looked for in another folder.
  std::string result = std::string(name) + "." + std::string(ext);
  size_t slash = result.find_last_of("/\\");
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  for (size_t i = from; i < result.size(); ++i)
    result[i] = static_cast<char>(Cp1250Lower(static_cast<unsigned char>(result[i])));
  return result;
}

std::string NameListWord(std::string_view base, std::string_view ext) {
  size_t pos;
  return FindFileExt(base, pos) ? AppendFileExt(base, ext) : std::string(base);
}

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace qvo
