// Byte-comparable key values: typed values rewritten so that comparing the
// bytes unsigned, one by one, gives the numeric or textual order.
#pragma once
#include <cstdint>
#include <string>

namespace qvo {

// Key type codes and the size of their stored value (13: the key length).
enum KeyType : int {
  kKeyNone = 0,
  kKeyByte = 1,
  kKeyChar = 2,
  kKeyBool = 3,
  kKeyInt8 = 4,
  kKeyWord = 5,
  kKeyInt16 = 6,
  kKeyInt32 = 7,
  kKeyComp = 8,
  kKeySingle = 9,
  kKeyReal48 = 10,
  kKeyDouble = 11,
  kKeyExtended = 12,
  kKeyString = 13,
};

// Size in bytes of a stored value of the type (0 for 0, 13 and unknown codes).
int KeyTypeSize(int type);

// Rewrites the value in Buf in place (little-endian input). For type 13 Buf
// holds a length-prefixed string and must have room for L bytes; the result
// is exactly L bytes: the characters, zeros, and the length byte last.
void NormalizeKeyBytes(uint8_t* buf, int type, int keyLen);

// The normalized bytes of a value of the type (the type's size; empty for
// 0 and 13).
std::string ValueKeyBytes(const void* value, int type);

}  // namespace qvo
