/*
 * Keeps variable-length items in one byte buffer and moves its bytes when items are inserted or
 * removed. Adding and inserting share one path: the length is checked, the buffer is grown, and
 * only then are the bytes written, so a refusal leaves the items as they were. Access by number
 * goes through FindVectOffset, which walks the length bytes and remembers where it stopped. Code
 * that moves bytes must keep that remembered offset true.
 */
#include "common/vectlist.h"

#include <algorithm>
#include <cstring>

namespace qvo {
namespace {

// Needs the room already made by PrepareItem, and an offset at the start of an item or at the end.
// Three data bytes take 5: a length byte of 4, the type and the data. At 254 data bytes the length
// byte reaches 255, its limit.
int32_t PutItem(TVectList* list, int32_t offset, char type, std::string_view data) {
  const int32_t size = int32_t(data.size()) + 2;
  uint8_t* p = list->data.data();
  if (offset < list->used) std::memmove(p + offset + size, p + offset, size_t(list->used - offset));
  p[offset] = static_cast<uint8_t>(data.size() + 1);
  p[offset + 1] = static_cast<uint8_t>(type);
  if (!data.empty()) std::memcpy(p + offset + 2, data.data(), data.size());
  list->used += size;
  ++list->count;
  return kVectOk;
}

// Checks the length rule and makes room; code 0 with Data possibly cut.
int32_t PrepareItem(TVectList* list, char type, std::string_view& data) {
  if (data.size() > kVectItemMaxData) {
    if (type != 'C') return kVectDataTooLong;
    // Data is a reference, so the caller goes on to store the cut bytes.
    data = data.substr(0, kVectItemMaxData);
  }
  return EnsureVectCapacity(list, int32_t(data.size()) + 2);
}

}  // namespace

int32_t EnsureVectCapacity(TVectList* list, int32_t extra) {
  if (!list) return kVectOk;
  const int64_t needed = int64_t(list->used) + std::max<int32_t>(extra, 0);
  if (needed > kVectListMaxBytes) return kVectFull;
  if (!list->data.empty() && list->capacity >= needed) return kVectOk;
  int64_t cap = std::max<int64_t>(int64_t(list->capacity) + 1024, needed);
  // A compacted list of 37 bytes that needs a few more asks for 1061 and gets 1072.
  cap = std::min<int64_t>((cap + 15) / 16 * 16, kVectListMaxBytes);
  std::vector<uint8_t> grown(size_t(cap), 0);
  if (list->used > 0) std::memcpy(grown.data(), list->data.data(), size_t(list->used));
  list->data = std::move(grown);
  list->capacity = int32_t(cap);
  return kVectOk;
}

int32_t AddVectItem(TVectList* list, char type, std::string_view data) {
  if (!list) return kVectOk;
  int32_t code = PrepareItem(list, type, data);
  if (code != kVectOk) return code;
  return PutItem(list, list->used, type, data);
}

int32_t InsertVectItem(TVectList* list, int n, char type, std::string_view data) {
  if (!list) return kVectOk;
  int32_t code = PrepareItem(list, type, data);
  if (code != kVectOk) return code;
  if (n < 0) n = 0;
  int32_t offset = list->used;
  if (n < list->count) FindVectOffset(list, n + 1, offset);  // the cache now names the new item
  return PutItem(list, offset, type, data);
}

bool FindVectOffset(const TVectList* list, int n, int32_t& offset) {
  if (!list || n <= 0 || n > list->count) return false;
  int index = 1;
  int32_t off = 0;
  // The walk only goes forward, so a number below the cached one starts again at item 1.
  if (list->cacheIndex != 0 && n >= list->cacheIndex) {
    index = list->cacheIndex;
    off = list->cacheOffset;
  }
  const uint8_t* p = list->data.data();
  // The length byte does not count itself, hence the + 1: length bytes 4 and 2 put items 2 and 3
  // at offsets 5 and 8.
  for (; index < n; ++index) off += int32_t(p[off]) + 1;
  list->cacheIndex = static_cast<uint16_t>(n);
  list->cacheOffset = static_cast<uint16_t>(off);
  offset = off;
  return true;
}

int32_t GetVectItem(const TVectList* list, int n, char& type, uint16_t& dataLength, void* buffer,
                    size_t capacity) {
  int32_t offset = 0;
  if (!FindVectOffset(list, n, offset)) return kVectNoItem;
  const uint8_t* p = list->data.data() + offset;
  dataLength = static_cast<uint16_t>(p[0] - 1);
  type = static_cast<char>(p[1]);
  size_t copy = std::min<size_t>(dataLength, capacity);
  if (copy > 0) std::memcpy(buffer, p + 2, copy);
  return kVectOk;
}

int32_t GetVectItem(const TVectList* list, int n, char& type, std::string& data) {
  int32_t offset = 0;
  if (!FindVectOffset(list, n, offset)) return kVectNoItem;
  const uint8_t* p = list->data.data() + offset;
  type = static_cast<char>(p[1]);
  data.assign(reinterpret_cast<const char*>(p + 2), size_t(p[0] - 1));
  return kVectOk;
}

int FindVectItem(const TVectList* list, char type, std::string_view data) {
  if (!list) return 0;
  const uint8_t* p = list->data.data();
  int32_t off = 0;
  // An earlier, shorter item wins: with AB stored before ABC, a search for ABC finds AB. An item
  // without data matches any input of its type.
  for (int i = 1; i <= list->count; ++i) {
    const size_t len = size_t(p[off]) - 1;
    // Only an input at least as long as the item's data is compared.
    if (static_cast<char>(p[off + 1]) == type && data.size() >= len &&
        (len == 0 || std::memcmp(p + off + 2, data.data(), len) == 0))
      return i;
    off += int32_t(p[off]) + 1;
  }
  return 0;
}

void DeleteVectItem(TVectList* list, int n) {
  int32_t offset = 0;
  if (!FindVectOffset(list, n, offset)) return;
  uint8_t* p = list->data.data();
  const int32_t size = int32_t(p[offset]) + 1;
  // FindVectOffset has just cached item n. After the move that offset belongs to the item that
  // followed, now number n, so the cache stays right. Behind the last item nothing follows, so the
  // cache is dropped.
  if (n == list->count) {
    list->cacheIndex = 0;
    list->cacheOffset = 0;
  } else {
    std::memmove(p + offset, p + offset + size, size_t(list->used - offset - size));
  }
  list->used -= size;
  std::memset(p + list->used, 0, size_t(size));  // capacity beyond used stays zero
  --list->count;
}

void ClearVectList(TVectList* list) {
  if (!list) return;
  if (list->used > 0) std::memset(list->data.data(), 0, size_t(list->used));
  list->used = 0;
  list->count = 0;
  list->cacheIndex = 0;
  list->cacheOffset = 0;
}

void FreeVectList(TVectList* list) {
  if (!list) return;
  *list = TVectList{};
}

uint16_t GetVectCount(const TVectList* list) { return list ? list->count : 0; }

bool CopyVectList(const TVectList* source, TVectList& dest) {
  if (!source) {
    dest = TVectList{};
    return true;
  }
  dest = *source;  // its own buffer of the same capacity and content
  return true;
}

bool CompactVectList(TVectList* list) {
  if (!list) return true;
  list->data.resize(size_t(list->used));
  list->data.shrink_to_fit();
  // Offsets do not move, so the cache still holds; the next item added needs a new buffer.
  list->capacity = list->used;
  return true;
}

}  // namespace qvo
