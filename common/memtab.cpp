/*
 * Keeps a registry of zero-filled heap blocks and enlarges them on request. A vector holds the
 * entries with their sizes and order, and a hash map leads from a block's address to its index, so
 * a change to one has to be mirrored in the other. Growth can move a block, which is why the
 * growing calls take the owner's pointer by address and write the new one back. The string
 * collection at the end is a client that packs strings into one such block.
 */
#include "common/memtab.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/failure.h"

namespace qvo {

namespace {

// Entries keep the order the owners can observe (registration order, the
// swap of a repeatedly ensured block into entry 1, removal closing the gap);
// the map finds a block's entry without scanning the whole table, so code
// that appends to several arrays in turn stays fast.
struct Table {
  std::vector<TMemTabEntry> entries;
  std::unordered_map<const void*, size_t> where;  // block -> index in entries
  // Block of the latest MemTabEnsure; a second call in a row on it moves its entry to the front.
  // It is only compared, never dereferenced.
  const void* lastUsed = nullptr;
};

std::unique_ptr<Table>& TheTable() {
  static std::unique_ptr<Table> table;
  return table;
}

bool EnsureTable() {
  auto& t = TheTable();
  if (t) return true;
  try {
    auto fresh = std::make_unique<Table>();
    fresh->entries.reserve(kMemTabMaxEntries);
    fresh->where.reserve(kMemTabMaxEntries);
    // Published only after both reserves succeed, so a failed start leaves no table and the next
    // allocation tries again.
    t = std::move(fresh);
    return true;
  } catch (const std::bad_alloc&) {
    SetErrorText("Chyba MEMALLOC.MGET.1");
    return false;
  }
}

bool HasEntries() { return TheTable() && !TheTable()->entries.empty(); }

// Index of Block's entry, or -1.
long Find(const void* block) {
  // Dereferences the table unchecked, so callers test HasEntries or TheTable first.
  const Table& t = *TheTable();
  if (!t.entries.empty() && t.entries[0].block == block) return 0;  // the usual case of a loop on one array
  auto it = t.where.find(block);
  return it == t.where.end() ? -1 : static_cast<long>(it->second);
}

// Grows the entry so that its capacity exceeds Need, moving the block.
void Grow(Table& t, size_t i, int64_t need) {
  TMemTabEntry& e = t.entries[i];
  if (e.growStep <= 0) RaiseInternalError(kMemTabCannotGrow);
  // One step is added to the quotient so that the result lands above Need: capacity 2048, step
  // 2048 and need 2049 give 1 step and 4096 elements; need 4096 gives 2 steps and 6144.
  const int64_t steps = (need - e.capacity) / e.growStep + 1;
  const int64_t newCapacity = e.capacity + steps * int64_t{e.growStep};
  if (newCapacity > INT32_MAX) throw std::bad_alloc();
  const size_t newBytes = static_cast<size_t>(newCapacity) * static_cast<size_t>(e.elementSize);
  // Dividing back detects a product that wrapped where size_t has 32 bits. The divisor is not 0,
  // since MemTabAlloc registers no block with an element size below 1.
  if (newBytes / static_cast<size_t>(e.elementSize) != static_cast<size_t>(newCapacity))
    throw std::bad_alloc();
  void* fresh = std::calloc(newBytes, 1);
  if (fresh == nullptr) throw std::bad_alloc();
  const size_t oldBytes = static_cast<size_t>(e.capacity) * static_cast<size_t>(e.elementSize);
  // Capacity 0, as MemTabClear leaves it, copies nothing; whatever lies past the old bytes stays
  // zero from calloc.
  if (oldBytes > 0) std::memcpy(fresh, e.block, oldBytes);
  std::free(e.block);
  t.where.erase(e.block);
  t.where[fresh] = i;
  e.block = fresh;
  e.capacity = static_cast<int32_t>(newCapacity);
}

}  // namespace

void MemTabAlloc(void** block, int32_t elementSize, int32_t initialCount, int32_t growStep) {
  if (!EnsureTable()) return;
  Table& t = *TheTable();
  if (t.entries.size() >= static_cast<size_t>(kMemTabMaxEntries)) RaiseInternalError(kMemTabFull);
  if (initialCount == 0 && growStep == 0) return;
  void* fresh = nullptr;
  if (elementSize > 0 && initialCount > 0) {
    const size_t bytes = static_cast<size_t>(elementSize) * static_cast<size_t>(initialCount);
    fresh = std::calloc(bytes, 1);
  }
  if (fresh == nullptr) {
    SetErrorText("Chyba MEMALLOC.MGET.2");
    return;
  }
  try {
    // The map is filled first because its insertion can throw, and then only the new block has to
    // be undone. The index is the one push_back is about to fill.
    t.where[fresh] = t.entries.size();
  } catch (const std::bad_alloc&) {
    std::free(fresh);
    SetErrorText("Chyba MEMALLOC.MGET.2");
    return;
  }
  t.entries.push_back(TMemTabEntry{fresh, elementSize, initialCount, growStep});  // reserved: cannot throw
  *block = fresh;
}

void MemTabEnsure(void** block, int32_t index, int32_t n) {
  if (!HasEntries()) RaiseInternalError(kMemTabEnsureEmpty);
  Table& t = *TheTable();
  long found = Find(*block);
  if (found < 0) RaiseInternalError(kMemTabEnsureUnknown);
  size_t i = static_cast<size_t>(found);
  // With A in entries[0] and B in entries[3], the first ensure of B only records it; the second
  // swaps the two, and Find then meets B at once. Both map indexes must follow the swap.
  if (i != 0 && *block == t.lastUsed) {
    std::swap(t.entries[0], t.entries[i]);
    t.where[t.entries[0].block] = 0;
    t.where[t.entries[i].block] = i;
    i = 0;
  }
  const int64_t need = int64_t{index} + n;
  if (need > t.entries[i].capacity) {
    Grow(t, i, need);
    *block = t.entries[i].block;
  }
  // Recorded after growth, so the next call compares with the address the owner now holds.
  t.lastUsed = *block;
}

void MemTabIncIndex(void** block, uint16_t& count) {
  if (count == UINT16_MAX) RaiseInternalError(kMemTabCountFull);
  MemTabEnsure(block, count, 1);
  if (ErrorText.empty()) ++count;
}

void MemTabAppend(void** block, int32_t& offset, const void* source, int32_t n) {
  if (n < 0 || offset < 0) RaiseInternalError(kMemTabCannotGrow);
  // Offset counts elements here but bytes in the copy below, so the two agree only for blocks with
  // an element size of 1.
  MemTabEnsure(block, offset, n);
  if (!ErrorText.empty()) return;
  if (source != nullptr && n > 0) std::memcpy(static_cast<char*>(*block) + offset, source, static_cast<size_t>(n));
  offset += n;
}

bool MemTabClear(void* block, uint16_t& count) {
  if (block == nullptr || !TheTable()) return false;
  long found = Find(block);
  if (found < 0) return false;
  TMemTabEntry& e = TheTable()->entries[static_cast<size_t>(found)];
  std::memset(e.block, 0, static_cast<size_t>(e.capacity) * static_cast<size_t>(e.elementSize));
  // The memory stays allocated under the same address; capacity 0 just makes the next ensure with
  // a positive need go through Grow, which frees it.
  e.capacity = 0;
  count = 0;
  return true;
}

void MemTabFree(void** block) {
  if (!HasEntries()) {
    *block = nullptr;
    if (TheTable()) TheTable()->lastUsed = nullptr;
    RaiseInternalError(kMemTabFreeEmpty);
  }
  Table& t = *TheTable();
  long found = Find(*block);
  if (found >= 0) {
    const size_t i = static_cast<size_t>(found);
    std::free(t.entries[i].block);
    t.where.erase(t.entries[i].block);
    t.entries.erase(t.entries.begin() + static_cast<std::ptrdiff_t>(i));
    // Entries behind the gap moved down by one, so their map indexes are rewritten; those before
    // it are unchanged.
    for (size_t k = i; k < t.entries.size(); ++k) t.where[t.entries[k].block] = k;
  }
  *block = nullptr;
  // A later allocation may reuse the freed address and must not pass for the block used last.
  t.lastUsed = nullptr;
}

int32_t MemTabCount() { return TheTable() ? static_cast<int32_t>(TheTable()->entries.size()) : 0; }

// Returns a copy, so later swaps or growth do not show in it; an index out of range gives an empty
// entry.
TMemTabEntry MemTabEntry(int32_t i) {
  if (i < 1 || i > MemTabCount()) return {};
  return TheTable()->entries[static_cast<size_t>(i - 1)];
}

void MemTabReset() { TheTable().reset(); }

// ---- string collection ----

void StrCollectionInit(StrCollection& c) {
  c = StrCollection{};
  MemTabAlloc(&c.block, 1, 2048, 2048);
}

void StrCollectionAdd(StrCollection& c, std::string_view text) {
  if (!ErrorText.empty()) return;
  if (c.count == UINT16_MAX) RaiseInternalError(kMemTabCountFull);
  text = CutToShortString(text);
  unsigned char buf[1 + kMaxShortString];
  // The length byte goes in front of the text: "abc" is stored as 3, a, b, c and advances used by
  // 4.
  buf[0] = static_cast<unsigned char>(text.size());
  std::memcpy(buf + 1, text.data(), text.size());
  MemTabAppend(&c.block, c.used, buf, static_cast<int32_t>(text.size() + 1));
  ++c.count;
}

uint16_t StrCollectionCount(const StrCollection& c) { return c.count; }

void StrCollectionGet(const StrCollection& c, int32_t position, std::string& text) {
  text.clear();
  if (position < 1 || position > c.count || c.block == nullptr) return;
  const unsigned char* bytes = static_cast<const unsigned char*>(c.block);
  int64_t off = 0;
  // There is no index of offsets, so each lookup walks the length bytes from the start: with "ab"
  // and "c" stored, position 2 begins at offset 0 + 2 + 1 = 3.
  for (int32_t k = 1; k < position; ++k) {
    if (off >= c.used) return;
    off += bytes[off] + 1;
  }
  if (off >= c.used || off + 1 + bytes[off] > c.used) return;
  text.assign(reinterpret_cast<const char*>(bytes + off + 1), bytes[off]);
}

void StrCollectionDone(StrCollection& c) {
  // A collection whose allocation failed has no block, and MemTabFree would raise an error if the
  // table were empty.
  if (c.block != nullptr) MemTabFree(&c.block);
  c.used = 0;
  c.count = 0;
}

}  // namespace qvo
