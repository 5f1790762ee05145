/*
 * Linear look-ups in a reader's key table by exact scope and key; the first match wins, so an
 * earlier entry hides a later duplicate.
 */
#include "platform/keytable.h"

#include <stdexcept>
#include <string>

namespace qvo {

const KeySpec* FindKeySpec(std::span<const KeySpec> table, std::string_view scope, std::string_view key) {
  for (const KeySpec& k : table)
    if (scope == k.scope && key == k.key) return &k;
  return nullptr;
}

// Unlike FindKeySpec, treats a missing key as fatal.
int64_t KeyLimit(std::span<const KeySpec> table, std::string_view scope, std::string_view key) {
  if (const KeySpec* k = FindKeySpec(table, scope, key)) return k->limit;
  throw std::logic_error("no key " + std::string(scope) + "/" + std::string(key) + " in the reader's table");
}

}  // namespace qvo
