// The process-wide table of growable blocks. An owner keeps a block in a
// pointer variable of its own and passes the variable's address: the table
// finds the block, grows it (zero-filled) and moves it, and the variable
// follows. Only the owner frees a block, with MemTabFree.
//
// Blocks hold plain data only (they are copied byte-wise when they grow);
// the typed forms below refuse anything else at compile time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace qvo {

struct TMemTabEntry {
  void* block = nullptr;
  int32_t elementSize = 0;
  int32_t capacity = 0;  // elements
  int32_t growStep = 0;  // elements added per growth step
};

constexpr int32_t kMemTabMaxEntries = 4096;

// Internal error numbers of the table.
constexpr uint16_t kMemTabFull = 60005;
constexpr uint16_t kMemTabEnsureEmpty = 60008;
constexpr uint16_t kMemTabEnsureUnknown = 60009;
constexpr uint16_t kMemTabFreeEmpty = 60010;
// A 16-bit element or string count would wrap past 65,535.
constexpr uint16_t kMemTabCountFull = 60011;
// A block cannot take the request: its grow step is 0 (or negative), or a
// negative element count was asked for.
constexpr uint16_t kMemTabCannotGrow = 60012;

// Registers a new block of InitialCount zeroed elements. With both counts 0
// nothing happens. Failures: "Chyba MEMALLOC.MGET.1" (table) and
// "Chyba MEMALLOC.MGET.2" (block, also for a size of 0) in ErrorText; a full
// table raises internal error 60005.
void MemTabAlloc(void** block, int32_t elementSize, int32_t initialCount, int32_t growStep);

// Makes room for elements up to Index + N (capacity stays strictly above
// it), growing by whole grow steps. Raises 60008 with no block registered,
// 60009 for an unregistered block, 60012 when the block cannot grow;
// std::bad_alloc when memory runs out.
void MemTabEnsure(void** block, int32_t index, int32_t n);

// Room for one more element, then Count + 1 (unless ErrorText is set).
// Raises 60011 instead of letting Count wrap from 65,535 to 0.
void MemTabIncIndex(void** block, uint16_t& count);

// Appends N bytes (Source nullptr only reserves them) at Offset and adds N
// to Offset (unless ErrorText is set).
void MemTabAppend(void** block, int32_t& offset, const void* source, int32_t n);

// Zero-fills the block and sets its capacity and Count to 0; false for
// nullptr or an unregistered block. The next growth allocates afresh.
bool MemTabClear(void* block, uint16_t& count);

// Frees a registered block and removes its entry; an unregistered block is
// left alone. Block becomes nullptr either way. Raises 60010 with no block
// registered at all.
void MemTabFree(void** block);

// The table as it stands: count of entries and entry I (1-based).
int32_t MemTabCount();
TMemTabEntry MemTabEntry(int32_t i);
// Forgets the table (not the blocks, which belong to their owners).
void MemTabReset();

// Typed forms over the owner's pointer variable.
template <class T>
void MemTabAlloc(T*& block, int32_t initialCount, int32_t growStep) {
  static_assert(std::is_trivially_copyable_v<T>, "memory-table blocks hold plain data");
  void* p = block;
  MemTabAlloc(&p, static_cast<int32_t>(sizeof(T)), initialCount, growStep);
  block = static_cast<T*>(p);
}
template <class T>
void MemTabEnsure(T*& block, int32_t index, int32_t n) {
  void* p = block;
  MemTabEnsure(&p, index, n);
  block = static_cast<T*>(p);
}
template <class T>
void MemTabIncIndex(T*& block, uint16_t& count) {
  void* p = block;
  MemTabIncIndex(&p, count);
  block = static_cast<T*>(p);
}
template <class T>
void MemTabFree(T*& block) {
  void* p = block;
  block = nullptr;
  MemTabFree(&p);
}

// Length-prefixed strings packed one after another in a registered byte
// block.
struct StrCollection {
  void* block = nullptr;
  int32_t used = 0;    // offset of the first free byte
  uint16_t count = 0;  // strings held
};

// Empty collection on a block of 2048 bytes growing by 2048.
void StrCollectionInit(StrCollection& c);
// Appends Text (cut to 255 bytes); nothing while ErrorText is set. Raises
// 60011 instead of letting the count wrap.
void StrCollectionAdd(StrCollection& c, std::string_view text);
uint16_t StrCollectionCount(const StrCollection& c);
// String Position (1-based); empty outside 1..count.
void StrCollectionGet(const StrCollection& c, int32_t position, std::string& text);
inline std::string StrCollectionGet(const StrCollection& c, int32_t position) {
  std::string t;
  StrCollectionGet(c, position, t);
  return t;
}
void StrCollectionDone(StrCollection& c);

}  // namespace qvo
