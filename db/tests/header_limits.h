// Every field of a complex's headers (the data file's 21 bytes, each key's
// 28 bytes in the index) set to zero, one, the most the file can mean and
// the most its type holds: the table the opening tests and the allocation
// tests walk alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvo::testfix {

struct HeaderLimit {
  std::string what;
  bool index;  // a key header in the index, else the data header
  size_t off;
  int width;  // 1, 2 or 4 bytes, little-endian
  int64_t value;
  size_t keyBase = 0;  // where the key's header starts, for a key header
};

// Data and Index are a closed complex's files; its keys' headers lie one
// after the other from the index's start, each page-length long.
inline std::vector<HeaderLimit> HeaderLimits(const std::string& data, const std::string& index, int keys) {
  auto i32 = [](const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | uint8_t(s[at + size_t(b)]);
    return int32_t(v);
  };
  const int32_t lenRec = i32(data, 12);
  const int32_t records = i32(data, 8);
  const int64_t fileRecords = int64_t(data.size()) / lenRec - 1;
  std::vector<HeaderLimit> out;
  size_t base = 0;
  auto field = [&](bool idx, size_t at, const char* name, int width, std::vector<int64_t> values) {
    for (int64_t v : values)
      out.push_back(
          {std::string(idx ? "key header at " + std::to_string(at) + " " : "data ") + name + " " + std::to_string(v),
           idx, at, width, v, base});
  };
  const int64_t kMax = INT32_MAX, kAll = -1;
  field(false, 0, "first free", 4, {0, 1, records, kMax, kAll});
  field(false, 4, "free count", 4, {0, 1, records, kMax, kAll});
  field(false, 8, "record count", 4, {0, 1, fileRecords, fileRecords + 1, kMax, kAll});
  field(false, 12, "record length", 4, {0, 1, 20, 21, lenRec - 1, lenRec + 1, int64_t(data.size()), kMax, kAll});
  field(false, 16, "key count", 4, {0, 1, keys - 1, keys + 1, 20, 21, kMax, kAll});
  field(false, 20, "update mark", 1, {0, 1, 255});
  for (int k = 1; k <= keys; ++k) {
    const int32_t pageLen = i32(index, base + 12);
    const int32_t pages = i32(index, base + 8);
    const int64_t filePages = int64_t(index.size()) / pageLen;
    field(true, base + 0, "first free", 4, {0, 1, pages, kMax, kAll});
    field(true, base + 4, "free count", 4, {0, 1, pages, kMax, kAll});
    field(true, base + 8, "page count", 4, {0, 1, filePages, kMax, kAll});
    field(true, base + 12, "page length", 4, {0, 1, 6, pageLen - 1, pageLen + 62, int64_t(index.size()), kMax, kAll});
    field(true, base + 16, "root page", 4, {0, 1, pages, pages + 1, kMax, kAll});
    field(true, base + 20, "duplicates", 1, {0, 1, 255});
    field(true, base + 22, "entry count", 4, {0, 1, records, kMax, kAll});
    field(true, base + 26, "items per page", 2, {0, 1, 2, 61, 63, 65535});
    base += size_t(pageLen);
  }
  return out;
}

// The files with the case's field set.
inline void ApplyHeaderLimit(const HeaderLimit& c, std::string& data, std::string& index) {
  std::string& t = c.index ? index : data;
  for (int b = 0; b < c.width; ++b) t[c.off + size_t(b)] = char((uint64_t(c.value) >> (8 * b)) & 255);
}

}  // namespace qvo::testfix
