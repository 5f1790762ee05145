// The records a program run left in a task's data, read field by field.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/recordlayer.h"

namespace qvo::testdemo {

// Walks C's records from the top, handing Each the data of the named fields
// in order; the walk stops at a record that lacks one of them.
inline void ForEachRecord(TDataComplex* c, const std::vector<std::string>& names,
                          const std::function<void(const std::vector<const uint8_t*>&)>& each) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  std::vector<const uint8_t*> fields(names.size());
  for (GoTop(c); !c->AtEnd; GoNext(c)) {
    for (size_t i = 0; i < names.size(); ++i) {
      fields[i] = FieldInfoByName(c, names[i], type, number, decimals, length);
      if (!fields[i]) return;
    }
    each(fields);
  }
}

}  // namespace qvo::testdemo
