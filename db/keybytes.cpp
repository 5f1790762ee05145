/*
 * Turns typed little-endian values into byte strings whose unsigned order matches the order of the
 * values. NormalizeKeyBytes works in place and picks the rewrite by type code, with NormalizeFloat
 * shared by types 9, 11 and 12; ValueKeyBytes runs it on a copy of a fixed-size value.
 */
#include "db/keybytes.h"

#include <algorithm>
#include <cstring>

namespace qvo {

int KeyTypeSize(int type) {
  switch (type) {
    case 1: case 2: case 3: case 4: return 1;
    case 5: case 6: return 2;
    case 7: case 9: return 4;
    case 8: case 11: return 8;
    case 10: return 6;
    case 12: return 10;
    default: return 0;
  }
}

namespace {

void Flip(uint8_t* b) { b[0] ^= 0x80; }

// Floating types: big-endian, then the sign decides between flipping the top
// bit (positive) and inverting everything (negative, so larger magnitudes
// sort lower).
void NormalizeFloat(uint8_t* b, int n) {
  // The sign has to be read before the reversal moves it to b[0]. As a Single, 1.0 ends as BF 80
  // 00 00, -1.0 as 40 7F FF FF and -2.0 as 3F FF FF FF.
  bool negative = (b[n - 1] & 0x80) != 0;
  std::reverse(b, b + n);
  if (!negative) {
    Flip(b);
  } else {
    for (int i = 0; i < n; ++i) b[i] = uint8_t(~b[i]);
  }
}

}  // namespace

void NormalizeKeyBytes(uint8_t* b, int type, int keyLen) {
  switch (type) {
    case 4:
      Flip(b);
      break;
    case 5:
      std::swap(b[0], b[1]);
      break;
    case 6:
      std::swap(b[0], b[1]);
      Flip(b);
      break;
    case 7:
      std::reverse(b, b + 4);
      Flip(b);
      break;
    case 8:
      std::reverse(b, b + 8);
      Flip(b);
      break;
    case 9:
      NormalizeFloat(b, 4);
      break;
    case 11:
      NormalizeFloat(b, 8);
      break;
    case 12:
      NormalizeFloat(b, 10);
      break;
    case 10: {
      uint8_t in[6];
      std::memcpy(in, b, 6);
      bool negative = (in[5] & 0x80) != 0;
      // The exponent in in[0] slides in between the sign and the mantissa bits of in[5], so it
      // outranks them: 1.0, stored as 81 00 00 00 00 00, ends as C0 80 00 00 00 00.
      b[0] = uint8_t((in[5] & 0x80) | (in[0] >> 1));
      b[1] = uint8_t(((in[0] & 1) << 7) | (in[5] & 0x7F));
      b[2] = in[4];
      b[3] = in[3];
      b[4] = in[2];
      b[5] = in[1];
      if (!negative) {
        Flip(b);
      } else {
        for (int i = 0; i < 6; ++i) b[i] = uint8_t(~b[i]);
      }
      break;
    }
    case 13: {
      if (keyLen <= 0) break;
      uint8_t len = b[0];
      // With keyLen 5, 02 41 42 becomes 41 42 00 00 02. The length byte goes in unchanged even
      // when characters are cut, and it separates strings that differ only in trailing zeros.
      int keep = std::min<int>(len, keyLen - 1);
      std::memmove(b, b + 1, size_t(keep));
      std::memset(b + keep, 0, size_t(keyLen - 1 - keep));
      b[keyLen - 1] = len;
      break;
    }
    default:
      break;
  }
}

std::string ValueKeyBytes(const void* value, int type) {
  int n = (type == 13) ? 0 : KeyTypeSize(type);
  if (n == 0) return {};
  uint8_t buf[255] = {};
  std::memcpy(buf, value, size_t(n));
  NormalizeKeyBytes(buf, type, 255);
  return std::string(reinterpret_cast<const char*>(buf), size_t(n));
}

}  // namespace qvo
