// The keys a reader of text files takes, as data: each reader declares the
// keys of its blocks in a table it reads by, so that what a key may hold
// (a count, a length, a word) is stated once and can be walked by anyone
// who has to write every key at its largest value. The form library and the
// readers of the program's own files (definition texts, the product's
// configuration and state) share the one table type, so it stands here, on
// the one layer all of them may include.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace qvo {

// How a key's value is read.
enum class KeyKind : uint8_t {
  Count,     // a count of the list that follows; Limit the largest accepted
  Word,      // 0 to 65535
  Long,      // a signed 32-bit number; Limit the largest accepted, 0 the type's
  Byte,      // 0 to 255
  Bool,      // 0 or 1
  Char,      // one character
  Text,      // a quoted text in Limit bytes of room (Limit - 1 characters)
  LongText,  // a block text of at most TBufFil::kLongTextMax characters
  Float,     // a number with decimals
  Other,     // a value of its own shape, neither a count nor a length
  Block,     // "Key=" and a block of its own keys (its scope is the key's
             // name), or a list whose count is the key named with C for B
  Paren,     // "Key(" a block of a file's, to ")"; Limit, when not 0, the
             // largest count of entries its text starts with
  Name,      // a bare word of at most Limit characters
  Apostrophe,  // a text in apostrophes of at most Limit characters; 0: of
               // any length (written as long as a block text)
  Value,     // a bare value of which the reader keeps Limit characters
             // (it cuts a longer one)
  Sized,     // Limit bytes of data after their length, a little-endian
             // 32-bit number (a block of a binary file)
};
// A Count key may open a scope of its own name too: its entries follow it.

struct KeySpec {
  const char* scope;  // the block the key stands in; "" the outermost
  const char* key;
  KeyKind kind;
  int64_t limit;
  // For a key that opens a block: what ends the keys of each of its
  // entries, when it is not the kind's own ("*" for a list entry, nothing
  // for a file's block).
  const char* keysEnd = nullptr;
  // The most times the key may stand in one entry of its block; 0 when
  // that is not counted.
  int64_t times = 0;
  // For a value of its own shape (Other), or what follows a block's key
  // (Block): one such value.
  const char* value = nullptr;
  // For a list (Block) its count counts: the key stands again before each
  // entry, not once before them all; with a value and no keys of its own,
  // each entry is the key with that value on a line of its own.
  bool perEntry = false;
  // How the key and its value stand, "%k" the key and "%v" the value, with
  // the line's end, when not "Key=value" and a line's end (a directive
  // "{$%k %v}\r\n", a binary block's id before its data, or a count with
  // the "*" or the entries that follow it on their lines).
  std::string_view form = {};
  // A count or length kept in a field of a binary file that holds no larger
  // value (a word): none past Limit can be written, so none is refused.
  bool widest = false;
};

// One reader and its keys.
struct ReaderKeys {
  const char* reader;
  std::span<const KeySpec> keys;
  const char* end;  // what ends the outermost block ("*", or "" for a whole file)
  // The smallest text the reader takes as a whole, which the keys are
  // written after (a free section with no size is refused as unfinished).
  const char* base = "";
};

// The key Key of Scope in Table; null when the block has no such key.
const KeySpec* FindKeySpec(std::span<const KeySpec> table, std::string_view scope, std::string_view key);

// The limit of Key of Scope in Table; a reader asking for a key its table
// lacks is a fault of the program's (std::logic_error).
int64_t KeyLimit(std::span<const KeySpec> table, std::string_view scope, std::string_view key);

}  // namespace qvo
