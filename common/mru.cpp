#include "common/mru.h"

#include <algorithm>

namespace qvo {

namespace {
// The name as the status file can hold it: whole, or not at all.
std::string_view StoredName(std::string_view name) {
  return name.size() <= TMruEntry::kNameMax ? name : std::string_view();
}
}  // namespace

// Names are kept whole: a file chosen under a deep folder is opened or
// written by the name the user chose.
void TMruList::SetCurrent(std::string_view name) { items[0].name = std::string(name); }

std::string TMruList::Serialize() const {
  std::string out(kDiskSize, '\0');
  for (size_t i = 0; i < kCount; ++i) {
    const TMruEntry& e = items[i];
    const size_t base = i * TMruEntry::kRecordSize;
    const std::string_view name = StoredName(e.name);
    out[base] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), out.begin() + base + 1);
    const size_t extraAt = base + 1 + TMruEntry::kNameMax;
    for (size_t k = 0; k < TMruEntry::kExtraSize; ++k) out[extraAt + k] = static_cast<char>(e.extra[k]);
  }
  return out;
}

bool TMruList::Parse(std::string_view data) {
  if (data.size() != kDiskSize) return false;
  for (size_t i = 0; i < kCount; ++i) {
    TMruEntry& e = items[i];
    const size_t base = i * TMruEntry::kRecordSize;
    const size_t len = static_cast<uint8_t>(data[base]);  // at most 255: always inside the record
    e.name.assign(data.substr(base + 1, len));
    const size_t extraAt = base + 1 + TMruEntry::kNameMax;
    for (size_t k = 0; k < TMruEntry::kExtraSize; ++k) e.extra[k] = static_cast<uint8_t>(data[extraAt + k]);
  }
  return true;
}

void MruUpdate(TMruList& list, std::string_view name) {
  size_t found = 0;
  for (size_t k = 1; k < TMruList::kCount; ++k) {
    if (list.items[k].name == name) {
      found = k;
      break;
    }
  }
  if (found != 0) {
    // Records 1..found-1 move down by one; the found record becomes record 1.
    std::rotate(list.items.begin() + 1, list.items.begin() + static_cast<std::ptrdiff_t>(found),
                list.items.begin() + static_cast<std::ptrdiff_t>(found) + 1);
    return;
  }
  std::rotate(list.items.begin() + 1, list.items.end() - 1, list.items.end());
  list.items[1].name = std::string(name);
  list.items[1].extra.fill(0);
}

}  // namespace qvo
