// The 16-bit CRC that guards the platform's stored files (library
// containers, descriptions, task modules): polynomial 0x1021, most
// significant bit first, start value 0, direct form. "abc" gives 0x1EE4.
// Note: it equals CRC-16/XMODEM only of the data with two zero bytes
// appended to it, i.e. Crc16Buf(d + 00 00) == CRC-16/XMODEM(d).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvo {

uint16_t Crc16Buf(const void* buffer, size_t count);
inline uint16_t Crc16Buf(std::string_view data) { return Crc16Buf(data.data(), data.size()); }

// Continues a CRC over further bytes (for data read in pieces).
uint16_t Crc16Update(uint16_t crc, const void* buffer, size_t count);

extern const std::array<uint16_t, 256> kCrc16Table;
// Crc16Update over one byte, inline for readers that count every character.
inline uint16_t Crc16UpdateByte(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(kCrc16Table[crc >> 8] ^ (crc << 8) ^ byte);
}

}  // namespace qvo
