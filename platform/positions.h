// Positions in a growing list, found by a text key each element has: open
// addressing with linear probing in a flat table at least twice the count,
// each slot the key's hash and the position. A list of hundreds of thousands
// of elements then allocates nothing per key, and a look-up touches a slot or
// two (and the element only when the hash matches) instead of chasing the
// nodes of a node-based map through memory.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace qvo::platform {

// KeyOf(position) gives the key of the list's element at that position; the
// list may grow (and move) between calls, as long as the positions stay.
// Positions are kept in 32 bits: a list stays below 4,294,967,295 elements.
template <class KeyOf>
class TextPositions {
 public:
  static constexpr size_t kAbsent = size_t(-1);

  explicit TextPositions(KeyOf keyOf) : keyOf_(std::move(keyOf)) {}

  // Makes room for Count keys without growing on the way.
  void Reserve(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size > slots_.size()) Rebuild(size);
  }

  // The position first put under Key, or kAbsent.
  size_t Find(std::string_view key) const {
    if (slots_.empty()) return kAbsent;
    const uint32_t h = Hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const uint64_t s = slots_[i];
      if (!s) return kAbsent;
      if (uint32_t(s >> 32) == h && keyOf_(size_t(uint32_t(s)) - 1) == key) return size_t(uint32_t(s)) - 1;
    }
  }

  // Puts Position under its key unless the key has a position already (the
  // first one stays); true when put.
  bool Put(size_t position) {
    if (2 * (count_ + 1) > slots_.size()) Rebuild(std::max<size_t>(16, 2 * slots_.size()));
    const std::string_view key = keyOf_(position);
    const uint32_t h = Hash(key);
    size_t i = h & mask_;
    for (; slots_[i]; i = (i + 1) & mask_)
      if (uint32_t(slots_[i] >> 32) == h && keyOf_(size_t(uint32_t(slots_[i])) - 1) == key) return false;
    slots_[i] = uint64_t(h) << 32 | uint64_t(position + 1);
    ++count_;
    return true;
  }

 private:
  static uint32_t Hash(std::string_view key) {
    const uint64_t h = std::hash<std::string_view>{}(key);
    return uint32_t(h ^ (h >> 32));
  }
  void Rebuild(size_t size) {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (uint64_t s : old) {
      if (!s) continue;
      size_t i = uint32_t(s >> 32) & mask_;
      while (slots_[i]) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  KeyOf keyOf_;
  std::vector<uint64_t> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace qvo::platform
