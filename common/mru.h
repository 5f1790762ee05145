// The history of recently used file names behind each file dialog: record 0
// is the current name, records 1 to 8 the history, most recent first. Each
// record carries 117 bytes of its own that move with the name. The status
// file stores a list whole, as 9 records of 373 bytes (string[255] + 117).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

struct TMruEntry {
  static constexpr size_t kNameMax = 255;
  static constexpr size_t kExtraSize = 117;
  static constexpr size_t kRecordSize = 1 + kNameMax + kExtraSize;  // 373

  std::string name;  // code page 1250, whole; empty = free record
  std::array<uint8_t, kExtraSize> extra{};
};

struct TMruList {
  static constexpr size_t kCount = 9;
  static constexpr size_t kDiskSize = kCount * TMruEntry::kRecordSize;  // 3357

  std::array<TMruEntry, kCount> items;

  // Record 0: the current name.
  const std::string& current() const { return items[0].name; }
  // Sets record 0's name, kept whole; its 117 bytes stay.
  void SetCurrent(std::string_view name);

  // The 3357 bytes of the status file. Bytes after a name's length are
  // written as zero; a name longer than 255 bytes is written as an empty
  // record, since cut it would name another file.
  std::string Serialize() const;
  // Reads 3357 bytes; false (list unchanged) when Data is not that size.
  // Name bytes beyond the length byte are ignored.
  bool Parse(std::string_view data);
};

// Moves Name to record 1: an equal record among 1..8 (byte for byte) is taken
// out with its 117 bytes and put first; otherwise records 1..7 move down,
// record 8 is lost and Name enters with zeroed bytes. Record 0 is untouched.
// Names longer than 255 bytes are cut.
void MruUpdate(TMruList& list, std::string_view name);

}  // namespace qvo
