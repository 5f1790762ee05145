// A field descriptor in one line, for the complexes the tests describe.
#pragma once
#include <cstdint>

#include "db/descr.h"

namespace qvo::testfix {

inline TFieldDescr Field(const char* name, char type, int length, int offset) {
  TFieldDescr f;
  f.Name = name;
  f.Type = type;
  f.Length = uint8_t(length);
  f.Offset = offset;
  return f;
}

}  // namespace qvo::testfix
