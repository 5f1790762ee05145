// Little-endian reading and writing of integers at a byte pointer, for the
// byte layouts of stored files and records. Independent of the host's byte
// order and of alignment.
#pragma once
#include <cstdint>
#include <string>

namespace qvo::platform {

inline uint16_t LeGetU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t LeGetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t LeGetI32(const uint8_t* p) { return int32_t(LeGetU32(p)); }

inline uint64_t LeGetU64(const uint8_t* p) { return uint64_t(LeGetU32(p)) | uint64_t(LeGetU32(p + 4)) << 32; }

inline void LePutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void LePutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline void LePutI32(uint8_t* p, int32_t v) { LePutU32(p, uint32_t(v)); }

inline void LePutU64(uint8_t* p, uint64_t v) {
  LePutU32(p, uint32_t(v));
  LePutU32(p + 4, uint32_t(v >> 32));
}

// The same over records held as text (std::string bytes).
inline uint32_t LeGetU32(const char* p) { return LeGetU32(reinterpret_cast<const uint8_t*>(p)); }
inline void LePutU32(char* p, uint32_t v) { LePutU32(reinterpret_cast<uint8_t*>(p), v); }
inline void LeAppendU32(std::string& out, uint32_t v) {
  char b[4];
  LePutU32(b, v);
  out.append(b, 4);
}

}  // namespace qvo::platform
