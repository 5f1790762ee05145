// Conditional symbols of the definition-text preprocessor: a table of named
// flags. The platform configuration fills one process-wide table; the
// preprocessor and the currency check of task modules make their own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qvo {

// One entry; stored as 37 bytes (string[32] and four flag bytes) in task
// modules.
struct TCondSymbol {
  static constexpr size_t kNameMax = 32;
  static constexpr size_t kDiskSize = 37;
  std::string name;  // upper case, at most 32 bytes
  bool defined = false;
  bool predefined = false;
  bool tested = false;
  bool createdByTest = false;

  std::string Serialize() const;
  // False when Data is not 37 bytes or its length byte is above 32.
  bool Parse(std::string_view data);
};

struct TCondSymbolTable {
  std::vector<TCondSymbol> entries;
  bool allocated = false;  // the entry block exists
  // Position of each name in entries, kept by the functions below so that a
  // text with thousands of DEFINEs is not a search per directive; made anew
  // when it does not cover the entries.
  std::unordered_map<std::string, size_t> index;
};

void InitCondSymbols(TCondSymbolTable& table);
void FreeCondSymbols(TCondSymbolTable& table);
// The name is upper-cased and cut to 32; an existing entry is marked, a new
// one appended.
void DefineCondSymbol(TCondSymbolTable& table, std::string_view name);
void UndefCondSymbol(TCondSymbolTable& table, std::string_view name);
// The defined flag, the entry marked tested; a missing name gives false and,
// with Create, is appended as tested and created by the test.
bool TestCondSymbol(TCondSymbolTable& table, std::string_view name, bool create);
// True when for each stored entry in order the table's defined state equals
// the stored flag (true for none).
bool CondSymbolsMatch(TCondSymbolTable& table, const std::vector<TCondSymbol>& stored);

// The process-wide table of the platform configuration (DefineCondSymb,
// UndefCondSymb); not allocated until the first such item.
TCondSymbolTable& ConfigCondSymbols();

}  // namespace qvo
