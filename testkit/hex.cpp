/*
 * Turns each byte into two digits through unsigned char, so 0xF5 gives f5 whatever the sign of
 * char.
 */
#include "testkit/hex.h"

namespace qvo::testkit {

std::string HexOf(const void* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::string s;
  s.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

}  // namespace qvo::testkit
