// Texts that write every key of a reader's key table at the largest value
// the reader accepts: each key alone, every two keys of one block together,
// each key repeated, and each block placed as often as its count and the
// size allow. The table is the reader's own (formlib/keytable.h), so a key
// added to it is written here without a case of its own.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>
#include <ostream>

#include "formlib/keytable.h"

namespace qvo::testkit::keylimits {

using formlib::KeySpec;

// Entries are written for counts up to this; a larger count is written
// alone (its file would not be small).
constexpr int64_t kMaxWrittenEntries = 65535;

// The value of Key at its largest, as it follows "Key=" (a block gives an
// empty one).
std::string ValueAtLimit(const KeySpec& key);

// Key standing with Value as its reader reads it ("Key=Value" and the
// line's end, or the key's own form).
std::string KeyWith(const KeySpec& key, const std::string& value);

// "Key=" and its value at its largest, and the line's end. A count of
// entries that are blocks of keys is followed, WithEntries, by that many
// empty entries, so that the count is taken whole.
std::string KeyAtLimit(std::span<const KeySpec> table, const KeySpec& key, bool withEntries = true);

// The text that opens Scope from the outermost block (the count before
// each block on the way at Count, or at its limit when Count is negative)
// and the text that closes it again; both empty for the outermost block.
std::string OpenScope(std::span<const KeySpec> table, const std::string& scope, int64_t count = 1);
std::string CloseScope(std::span<const KeySpec> table, const std::string& scope);

struct Input {
  std::string name;  // "<shape> <scope>/<key>[+<key>]"
  std::string text;
};

// Each is called with every input of its shape for Table:
//   alone: every key at its limit in the smallest text reaching its block;
//   deep:  the same with every count on the way at its limit;
//   pairs: every two keys of one block at their limits;
//   repeated: every key at its limit as often as fits in MaxBytes, a key
//     with a number of times as often as it may stand and once more, and
//     every block with all its keys at their limits placed as often as its
//     count and MaxBytes allow.
// Key written Times times in the smallest text reaching its block.
std::string KeyTimes(const formlib::ReaderKeys& reader, const KeySpec& key, int64_t times);

void ForEachAlone(const formlib::ReaderKeys& reader, const std::function<void(const Input&)>& each);
void ForEachDeep(const formlib::ReaderKeys& reader, const std::function<void(const Input&)>& each);
void ForEachPair(const formlib::ReaderKeys& reader, const std::function<void(const Input&)>& each);
void ForEachRepeated(const formlib::ReaderKeys& reader, size_t maxBytes, const std::function<void(const Input&)>& each);

// A part of a reader's walk: Shard of Shards takes the inputs whose running
// number (in the order the walks give them) leaves Shard over Shards, so
// that the parts together take every input exactly once. Readers whose
// inputs take seconds each on a busy machine are walked in parts that run
// side by side, each in its own time.
struct ReaderShard {
  ReaderKeys keys;
  int shard = 0;
  int shards = 1;
};

// Each, called only with the inputs of Part; Running counts every input
// it is given, its own or not, and goes on across the walks it serves.
// The laying out and reading happen in Each, so the inputs of other parts
// cost only their text.
inline std::function<void(const Input&)> InShard(const ReaderShard& part, int& running,
                                                 std::function<void(const Input&)> each) {
  return [&part, &running, each = std::move(each)](const Input& in) {
    if (running++ % part.shards == part.shard) each(in);
  };
}

// A part's name as a test's name may hold it (letters, digits and '_'):
// the reader's name, and which part of how many when it is cut.
inline std::string ShardTestName(const ReaderShard& part) {
  std::string name = part.keys.reader;
  std::replace(name.begin(), name.end(), '-', '_');
  if (part.shards > 1) name += "_part" + std::to_string(part.shard + 1) + "of" + std::to_string(part.shards);
  return name;
}

inline void PrintTo(const ReaderShard& part, std::ostream* os) {
  *os << part.keys.reader << " part " << part.shard + 1 << " of " << part.shards;
}

// Every reader of Readers, each cut into Shards parts.
inline std::vector<ReaderShard> ShardsOf(const std::vector<ReaderKeys>& readers, int shards) {
  std::vector<ReaderShard> parts;
  for (const ReaderKeys& r : readers)
    for (int i = 0; i < shards; ++i) parts.push_back({r, i, shards});
  return parts;
}

// The lines of a text these write, for the layouts that turn one into a
// binary file: EndEntry() at each "*", Key(key, value) at each "key=value";
// any other line carries nothing.
template <class EndEntry, class Key>
void ForEachKeyLine(std::string_view text, EndEntry endEntry, Key key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    if (line == "*") {
      endEntry();
      continue;
    }
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos) key(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
}

}  // namespace qvo::testkit::keylimits
