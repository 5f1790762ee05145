/*
 * Computes the 16-bit CRC a byte at a time from a table made at compile time; the running value is
 * the only state, so data may be fed in pieces.
 */
#include "common/crc.h"

#include <array>

namespace qvo {
namespace {

// T[i]: the byte i shifted left by 8 and divided by 0x1021.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    t[i] = static_cast<uint16_t>(crc);
  }
  return t;
}

}  // namespace

// The extern declaration in the header gives this array external linkage, which the inline
// Crc16UpdateByte needs.
constexpr std::array<uint16_t, 256> kCrc16Table = MakeTable();

uint16_t Crc16Update(uint16_t crc, const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  unsigned c = crc;
  // The new byte enters at the low end, not the top: "abc" passes through 0x0061 and 0x6162 to
  // 0x1EE4.
  for (size_t i = 0; i < count; ++i) c = (kCrc16Table[c >> 8] ^ (c << 8) ^ p[i]) & 0xFFFF;
  return static_cast<uint16_t>(c);
}

uint16_t Crc16Buf(const void* buffer, size_t count) { return Crc16Update(0, buffer, count); }

}  // namespace qvo
