// Small dBASE-style table and index headers (the seeds of the dBASE fuzz
// targets, the benchmarks); records and keys then go in through the
// project's own writers.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvo::testkit {

struct DbfSeedField {
  const char* name;
  char type;
  uint8_t length;
};

// Header of an empty table: 32 bytes, 32 per field, the 0x0D end mark and
// the 0x1A end of data.
inline std::string DbfHeader(const std::vector<DbfSeedField>& fields) {
  uint16_t recLen = 1;
  for (const auto& f : fields) recLen = uint16_t(recLen + (f.type == 'I' ? 4 : f.type == 'R' ? 6 : f.length));
  const uint16_t hdrLen = uint16_t(32 + 32 * fields.size() + 1);
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 124;
  h[2] = 5;
  h[3] = 17;
  h[8] = char(hdrLen & 0xFF);
  h[9] = char(hdrLen >> 8);
  h[10] = char(recLen & 0xFF);
  h[11] = char(recLen >> 8);
  for (const auto& f : fields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type;
    d[16] = char(f.length);
    h += d;
  }
  h += '\r';
  h += '\x1a';
  return h;
}

// An empty index: header block (root 1, next free 2, key length, entries
// per node, item size, key expression) and an empty root leaf.
inline std::string NdxHeader(uint16_t keyLen, uint16_t maxEntries, const char* expression) {
  std::string h(1024, '\0');
  auto put16 = [&](size_t at, uint16_t v) {
    h[at] = char(v & 0xFF);
    h[at + 1] = char(v >> 8);
  };
  h[0] = 1;
  h[4] = 2;
  put16(12, keyLen);
  put16(14, maxEntries);
  const uint16_t item = uint16_t((keyLen + 8 + 3) / 4 * 4);
  put16(18, item);
  std::memcpy(h.data() + 24, expression, std::strlen(expression));
  return h;
}

}  // namespace qvo::fuzz
