#include "testkit/keylimits.h"

#include <algorithm>
#include <set>

namespace qvo::testkit::keylimits {

using formlib::KeyKind;

namespace {

constexpr size_t kLongTextMax = 65510;

const KeySpec* Find(std::span<const KeySpec> table, const std::string& scope, const std::string& key) {
  for (const KeySpec& k : table)
    if (scope == k.scope && key == k.key) return &k;
  return nullptr;
}

// The block entry that opens Scope.
const KeySpec* BlockOf(std::span<const KeySpec> table, const std::string& scope) {
  for (const KeySpec& k : table)
    if (k.kind == KeyKind::Block && scope == k.key) return &k;
  return nullptr;
}

// The count before the list Block ("XxxB" counted by "XxxC").
const KeySpec* CountOf(std::span<const KeySpec> table, const KeySpec& block) {
  std::string name = block.key;
  if (name.empty() || name.back() != 'B') return nullptr;
  name.back() = 'C';
  const KeySpec* c = Find(table, block.scope, name);
  return c && c->kind == KeyKind::Count ? c : nullptr;
}

std::string Line(const KeySpec& k) { return std::string(k.key) + "=" + ValueAtLimit(k) + "\r\n"; }

// Every key of Scope that is not a block, at its limit.
std::string BlockBody(std::span<const KeySpec> table, const std::string& scope) {
  std::string t;
  for (const KeySpec& k : table)
    if (scope == k.scope && k.kind != KeyKind::Block) t += Line(k);
  return t;
}

std::string Name(const char* shape, const KeySpec& k) { return std::string(shape) + " " + k.scope + "/" + k.key; }

}  // namespace

std::string ValueAtLimit(const KeySpec& k) {
  switch (k.kind) {
    case KeyKind::Count: return std::to_string(k.limit);
    case KeyKind::Word: return "65535";
    case KeyKind::Long: return std::to_string(k.limit ? k.limit : 2147483647);
    case KeyKind::Byte: return "255";
    case KeyKind::Bool: return "1";
    case KeyKind::Char: return "Z";
    case KeyKind::Text: return "\"" + std::string(size_t(std::max<int64_t>(k.limit - 1, 0)), 'x') + "\"";
    case KeyKind::LongText: return "\\x" + std::string(kLongTextMax, 'x') + "\\z";
    case KeyKind::Float: return std::string(20, '9');
    case KeyKind::Block: return "";
  }
  return "";
}

std::string OpenScope(std::span<const KeySpec> table, const std::string& scope, int64_t count) {
  if (scope.empty()) return "";
  const KeySpec* b = BlockOf(table, scope);
  if (!b) return "";
  std::string t = OpenScope(table, b->scope, count);
  if (const KeySpec* c = CountOf(table, *b)) t += std::string(c->key) + "=" + std::to_string(count < 0 ? c->limit : count) + "\r\n";
  return t + b->key + "=\r\n";
}

std::string CloseScope(std::span<const KeySpec> table, const std::string& scope) {
  if (scope.empty()) return "";
  const KeySpec* b = BlockOf(table, scope);
  return "*\r\n" + (b ? CloseScope(table, b->scope) : std::string());
}

void ForEachAlone(std::span<const KeySpec> table, const std::function<void(const Input&)>& each) {
  for (const KeySpec& k : table)
    each({Name("alone", k), OpenScope(table, k.scope) + Line(k) + CloseScope(table, k.scope) + "*\r\n"});
}

void ForEachDeep(std::span<const KeySpec> table, const std::function<void(const Input&)>& each) {
  for (const KeySpec& k : table)
    if (*k.scope) each({Name("deep", k), OpenScope(table, k.scope, -1) + Line(k) + CloseScope(table, k.scope) + "*\r\n"});
}

void ForEachPair(std::span<const KeySpec> table, const std::function<void(const Input&)>& each) {
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      const KeySpec &a = table[i], &b = table[j];
      if (std::string(a.scope) != b.scope) continue;
      each({Name("pair", a) + "+" + b.key,
            OpenScope(table, a.scope) + Line(a) + Line(b) + CloseScope(table, a.scope) + "*\r\n"});
    }
}

void ForEachRepeated(std::span<const KeySpec> table, size_t maxBytes, const std::function<void(const Input&)>& each) {
  for (const KeySpec& k : table) {
    const std::string open = OpenScope(table, k.scope), close = CloseScope(table, k.scope) + "*\r\n";
    const std::string line = Line(k);
    const size_t room = maxBytes > open.size() + close.size() ? maxBytes - open.size() - close.size() : 0;
    const size_t times = std::max<size_t>(2, room / line.size());
    std::string t = open;
    for (size_t i = 0; i < times; ++i) t += line;
    each({Name("repeated", k) + "-x" + std::to_string(times), t + close});
  }
  // Each block with all its keys at their limits, as often as its count allows.
  std::set<std::string> scopes;
  for (const KeySpec& k : table)
    if (*k.scope) scopes.insert(k.scope);
  for (const std::string& scope : scopes) {
    const KeySpec* b = BlockOf(table, scope);
    const KeySpec* c = b ? CountOf(table, *b) : nullptr;
    const std::string body = BlockBody(table, scope) + "*\r\n";
    const std::string outer = b ? OpenScope(table, b->scope) : std::string();
    const std::string outerClose = (b ? CloseScope(table, b->scope) : std::string()) + "*\r\n";
    const size_t room = maxBytes > outer.size() + outerClose.size() + 64 ? maxBytes - outer.size() - outerClose.size() - 64 : 0;
    int64_t times = std::max<int64_t>(1, int64_t(room / body.size()));
    if (c) times = std::min(times, c->limit);
    std::string t = outer;
    if (c) t += std::string(c->key) + "=" + std::to_string(times) + "\r\n";
    t += std::string(b ? b->key : scope.c_str()) + "=\r\n";
    for (int64_t i = 0; i < times; ++i) t += body;
    each({"placed " + scope + "-x" + std::to_string(times), t + outerClose});
  }
}

}  // namespace qvo::testkit::keylimits
