/*
 * Keeps a table of named symbols that can be defined, undefined and tested. Names are cut to
 * kNameMax and put in capitals before each lookup, and an index from name to position speeds up
 * the search. The index is rebuilt when its size differs from that of the entries. A symbol also
 * converts to and from a fixed-size record.
 */
#include "common/condsym.h"

#include "platform/cp1250.h"

namespace qvo {

namespace {

std::string SymbolName(std::string_view name) {
  return Cp1250UpperStr(name.substr(0, TCondSymbol::kNameMax));
}

TCondSymbol* Find(TCondSymbolTable& t, const std::string& upper) {
  // Equal sizes count as proof that the index is current, so code that renames an entry in place
  // must clear the index.
  if (t.index.size() != t.entries.size()) {
    // The first entry of a name is the one a search in order finds.
    t.index.clear();
    for (size_t i = 0; i < t.entries.size(); ++i) t.index.emplace(t.entries[i].name, i);
    // Names A, B, A give two keys for three entries, so the sizes still differ and a scan in order
    // takes the first A.
    if (t.index.size() != t.entries.size()) {
      for (auto& e : t.entries)
        if (e.name == upper) return &e;
      return nullptr;
    }
  }
  const auto it = t.index.find(upper);
  return it == t.index.end() ? nullptr : &t.entries[it->second];
}

void Append(TCondSymbolTable& t, TCondSymbol e) {
  // Extended only while in step; the position is read before push_back, so it is that of the new
  // entry.
  if (t.index.size() == t.entries.size()) t.index.emplace(e.name, t.entries.size());
  t.entries.push_back(std::move(e));
}

void Mark(TCondSymbolTable& t, std::string_view name, bool defined) {
  std::string upper = SymbolName(name);
  t.allocated = true;
  if (TCondSymbol* e = Find(t, upper)) {
    e->defined = defined;
    return;
  }
  TCondSymbol e;
  e.name = upper;
  e.defined = defined;
  Append(t, std::move(e));
}

}  // namespace

std::string TCondSymbol::Serialize() const {
  std::string out(kDiskSize, '\0');
  size_t n = std::min(name.size(), kNameMax);
  out[0] = static_cast<char>(n);
  name.copy(out.data() + 1, n);
  out[33] = defined;
  out[34] = predefined;
  out[35] = tested;
  out[36] = createdByTest;
  return out;
}

bool TCondSymbol::Parse(std::string_view d) {
  // Checked before any assignment, so a rejected record leaves the symbol unchanged.
  if (d.size() != kDiskSize || static_cast<unsigned char>(d[0]) > kNameMax) return false;
  name.assign(d.substr(1, static_cast<unsigned char>(d[0])));
  defined = d[33] != 0;
  predefined = d[34] != 0;
  tested = d[35] != 0;
  createdByTest = d[36] != 0;
  return true;
}

void InitCondSymbols(TCondSymbolTable& table) {
  table.entries.clear();
  table.index.clear();
  table.allocated = false;
}

void FreeCondSymbols(TCondSymbolTable& table) {
  table.entries.clear();
  table.entries.shrink_to_fit();
  table.index = {};
  table.allocated = false;
}

void DefineCondSymbol(TCondSymbolTable& table, std::string_view name) { Mark(table, name, true); }
void UndefCondSymbol(TCondSymbolTable& table, std::string_view name) { Mark(table, name, false); }

bool TestCondSymbol(TCondSymbolTable& table, std::string_view name, bool create) {
  std::string upper = SymbolName(name);
  if (TCondSymbol* e = Find(table, upper)) {
    e->tested = true;
    return e->defined;
  }
  if (create) {
    TCondSymbol e;
    e.name = upper;
    e.tested = true;
    e.createdByTest = true;
    table.allocated = true;
    Append(table, std::move(e));
  }
  return false;
}

bool CondSymbolsMatch(TCondSymbolTable& table, const std::vector<TCondSymbol>& stored) {
  // A name absent from the table counts as undefined and matches a stored undefined symbol.
  // Symbols found are marked tested, up to the first mismatch.
  for (const auto& s : stored)
    if (TestCondSymbol(table, s.name, false) != s.defined) return false;
  return true;
}

TCondSymbolTable& ConfigCondSymbols() {
  static TCondSymbolTable table;
  return table;
}

}  // namespace qvo
