// The traditional zip cipher (PKWARE): three keys stirred by every plain
// byte. The reader and the packer of platform/unzip share it.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvo::platform {

// Twelve bytes before the data; the last is the check byte.
constexpr size_t kCipherHeader = 12;

struct ZipCipher {
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  const z_crc_t* table = get_crc_table();
  explicit ZipCipher(std::string_view password) {
    for (char c : password) Update(static_cast<unsigned char>(c));
  }
  void Update(unsigned char c) {
    k0 = table[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = table[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
  }
  unsigned char Stream() const {
    unsigned t = (k2 | 2) & 0xFFFF;
    return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
  }
  void Decrypt(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      unsigned char plain = static_cast<unsigned char>(p[i]) ^ Stream();
      Update(plain);
      p[i] = static_cast<char>(plain);
    }
  }
  void Encrypt(char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      unsigned char plain = static_cast<unsigned char>(p[i]);
      p[i] = static_cast<char>(plain ^ Stream());
      Update(plain);
    }
  }
};

}  // namespace qvo::platform
