// A field descriptor in one line, for the complexes the tests describe, and
// a description file in the older format.
#pragma once
#include <cstdint>
#include <string>

#include "db/descr.h"
#include "testkit/process.h"

namespace qvo::testfix {

inline TFieldDescr Field(const char* name, char type, int length, int offset) {
  TFieldDescr f;
  f.Name = name;
  f.Type = type;
  f.Length = uint8_t(length);
  f.Offset = offset;
  return f;
}

// Writes Path in the older description format, from JSON lists: keys
// [[description, key length, duplicates], ...] and fields [[name, type,
// offset, length, decimals, format character code], ...]: the key block with
// its word sum, the field count, 25-byte field descriptors (a pad byte
// after an odd count) and their word sum. 0 when written.
inline int WriteOlderFormatTkd(const std::string& path, const std::string& keysJson, const std::string& fieldsJson) {
  static const char* const kScript = R"PY(
import json, struct, sys
keys = bytearray(1240)
for i, (desc, length, dups) in enumerate(json.loads(sys.argv[2])):
    d = desc.encode('cp1250'); keys[62 * i] = len(d); keys[62 * i + 1:62 * i + 1 + len(d)] = d
    keys[62 * i + 60] = length; keys[62 * i + 61] = dups
kb = bytes(keys) + struct.pack('<I', sum(struct.unpack('<620H', bytes(keys))) & 0xffffffff)
fields = json.loads(sys.argv[3])
fb = b''
for name, t, off, ln, dec, fmt in fields:
    fb += name.encode('cp1250').ljust(11, b'\0') + t.encode() + struct.pack('<H', off) + bytes([ln, dec, 0, fmt]) + b'\x07' * 7
if len(fields) % 2: fb += b'\0'
fb += struct.pack('<I', sum(struct.unpack('<%dH' % (len(fb) // 2), fb)) & 0xffffffff)
open(sys.argv[1], 'wb').write(kb + struct.pack('<H', len(fields)) + fb)
)PY";
  return testkit::RunPython(kScript, {path, keysJson, fieldsJson});
}

}  // namespace qvo::testfix
