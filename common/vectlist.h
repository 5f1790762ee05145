// TVectList: a compact list of typed items packed back to back into one
// growable buffer of at most 65520 bytes. An item is a length byte (data
// length + 1), a type character and 0..254 data bytes. One cached offset
// makes walking the list in order cost one step per item.
//
// The owner keeps a pointer to the list record; every operation accepts a
// null pointer and then does nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TVectList {
  int32_t capacity = 0;       // bytes allocated for the buffer
  int32_t used = 0;           // bytes of the buffer in use
  uint16_t count = 0;         // number of items
  std::vector<uint8_t> data;  // the buffer (capacity bytes; empty until the first add)
  // The cache changes on reads too.
  mutable uint16_t cacheIndex = 0;   // 1-based item whose offset is cached; 0 = none
  mutable uint16_t cacheOffset = 0;  // that item's offset in the buffer
};

constexpr int32_t kVectListMaxBytes = 65520;
constexpr size_t kVectItemMaxData = 254;

// Result codes of the list operations.
enum : int32_t {
  kVectOk = 0,
  kVectFull = 1,         // the list would exceed 65520 bytes
  kVectDataTooLong = 2,  // more than 254 data bytes for a type other than 'C'
  kVectNoItem = 4,       // no such item
};

// Makes room for Extra more bytes (grows by at least 1024, in multiples of
// 16, to at most 65520).
int32_t EnsureVectCapacity(TVectList* list, int32_t extra);

// Appends an item. Data longer than 254 bytes is cut to 254 for type 'C'
// and refused (code 2) for any other type.
int32_t AddVectItem(TVectList* list, char type, std::string_view data);

// Inserts an item after item N (N <= 0: at the front; N >= count: at the end).
int32_t InsertVectItem(TVectList* list, int n, char type, std::string_view data);

// Copies item N (1-based) out: its type, its data length and at most
// Capacity of its data bytes into Buffer. Code 4 when there is no such item.
// The data length is the item's own; a caller whose buffer was too small
// sees DataLength > Capacity.
int32_t GetVectItem(const TVectList* list, int n, char& type, uint16_t& dataLength, void* buffer,
                    size_t capacity);
// The same into a string.
int32_t GetVectItem(const TVectList* list, int n, char& type, std::string& data);

// The first item of Type whose data equal the first bytes of Data (so a
// longer Data that begins with an item's data finds it); 0 when none.
int FindVectItem(const TVectList* list, char type, std::string_view data);

// Removes item N; nothing when there is no such item.
void DeleteVectItem(TVectList* list, int n);

// Count and cache to zero; the buffer stays.
void ClearVectList(TVectList* list);
// Frees the buffer and zeroes the record.
void FreeVectList(TVectList* list);
uint16_t GetVectCount(const TVectList* list);

// Dest becomes a copy of Source with its own buffer of Source's capacity.
bool CopyVectList(const TVectList* source, TVectList& dest);
// Reallocates the buffer to exactly the bytes in use.
bool CompactVectList(TVectList* list);

// The offset of item N; false for N <= 0 or N > count. Updates the cache.
bool FindVectOffset(const TVectList* list, int n, int32_t& offset);

}  // namespace qvo
