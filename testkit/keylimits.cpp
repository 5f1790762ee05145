/*
 * Generates input texts for a keyed reader from its key table, with values and counts at the
 * limits the table states, and hands each with a name to a callback. A text is the reader's base,
 * the openings of the scopes around a key, the key lines, the closings and the reader's end.
 * Scopes nest by name: a key opens the scope that bears its name, and OpenScope and CloseScope
 * follow that chain in opposite orders. ValueAtLimit picks a value by kind, KeyWith puts it into
 * the key's line, and KeyAtLimit adds entries where asked. The table is only read and nothing is
 * kept between calls.
 */
#include "testkit/keylimits.h"

#include <algorithm>
#include <set>

namespace qvo::testkit::keylimits {

using formlib::KeyKind;

namespace {

constexpr size_t kLongTextMax = 65510;

// The first match in table order wins; a key of the same name in another scope is not taken.
const KeySpec* Find(std::span<const KeySpec> table, const std::string& scope, const std::string& key) {
  for (const KeySpec& k : table)
    if (scope == k.scope && key == k.key) return &k;
  return nullptr;
}

bool HasEntries(std::span<const KeySpec> table, const std::string& scope) {
  for (const KeySpec& k : table)
    if (scope == k.scope) return true;
  return false;
}

// The count before the list Block ("XxxB" counted by "XxxC").
const KeySpec* CountOf(std::span<const KeySpec> table, const KeySpec& block) {
  std::string name = block.key;
  // The test for an empty name must come before back(), which is undefined on an empty string.
  // RowB then looks for RowC in the same scope, and a key of that name that is not a Count is not
  // accepted.
  if (block.kind != KeyKind::Block || name.empty() || name.back() != 'B') return nullptr;
  name.back() = 'C';
  const KeySpec* c = Find(table, block.scope, name);
  return c && c->kind == KeyKind::Count ? c : nullptr;
}

// The key that opens Scope: a block, a file's block or a count whose
// entries follow it.
const KeySpec* OpenerOf(std::span<const KeySpec> table, const std::string& scope) {
  // The kind decides before the table order: a Block of this name anywhere in the table is taken
  // before a Paren, and a Paren before a Count. A name without keys in its scope has no opener.
  for (const KeyKind kind : {KeyKind::Block, KeyKind::Paren, KeyKind::Count})
    for (const KeySpec& k : table)
      if (k.kind == kind && scope == k.key && HasEntries(table, scope)) return &k;
  return nullptr;
}

// Whether K opens the scope of its name (one of several keys of that name
// in different blocks may, the first found standing for all).
bool Opens(std::span<const KeySpec> table, const KeySpec& k) {
  const KeySpec* o = OpenerOf(table, k.key);
  return o && o->kind == k.kind;
}

// The largest number of entries Opener's scope may hold; 0 when it holds one.
int64_t EntryLimit(std::span<const KeySpec> table, const KeySpec& opener) {
  // A Count or Paren carries the limit itself, while a Block has it on its paired count key.
  if (opener.kind == KeyKind::Count || opener.kind == KeyKind::Paren) return opener.limit;
  const KeySpec* c = CountOf(table, opener);
  return c ? c->limit : 0;
}

// The text of Opener itself with Count entries to follow.
std::string Opening(std::span<const KeySpec> table, const KeySpec& opener, int64_t count) {
  switch (opener.kind) {
    case KeyKind::Paren: return std::string(opener.key) + "(" + (opener.limit ? " " + std::to_string(count) : "") + "\r\n";
    case KeyKind::Count: return KeyWith(opener, std::to_string(count));
    default: {
      // The count line goes before the block: RowB opened for three entries gives RowC=3 and then
      // the RowB line.
      const KeySpec* c = CountOf(table, opener);
      return (c ? std::string(c->key) + "=" + std::to_string(count) + "\r\n" : "") + KeyWith(opener, ValueAtLimit(opener));
    }
  }
}

// What ends one entry of Opener's scope, and what ends Opener's block after its entries.
std::string EntryEnd(const KeySpec& opener) {
  // keysEnd has three states: null takes the default end, an empty string writes no end, and other
  // text becomes a line of its own. By default an entry ends with an asterisk, except in a Paren
  // without a limit, which its closing parenthesis ends.
  if (opener.keysEnd) return *opener.keysEnd ? std::string(opener.keysEnd) + "\r\n" : "";
  return opener.kind == KeyKind::Paren && !opener.limit ? "" : "*\r\n";
}
std::string BlockEnd(const KeySpec& opener) { return opener.kind == KeyKind::Paren ? ")\r\n" : ""; }

}  // namespace

// A form replaces the default key=value line: %k gives the key and %v the value, and other percent
// signs are copied. With key Row and value 5 the form "%k:%v" gives Row:5. No CR LF is added, so a
// form must hold its own line end.
std::string KeyWith(const KeySpec& k, const std::string& value) {
  if (k.form.empty()) return std::string(k.key) + "=" + value + "\r\n";
  std::string t;
  for (size_t i = 0; i < k.form.size(); ++i)
    if (k.form[i] == '%' && i + 1 < k.form.size() && (k.form[i + 1] == 'k' || k.form[i + 1] == 'v'))
      t += k.form[++i] == 'k' ? std::string(k.key) : value;
    else
      t += k.form[i];
  return t;
}

std::string KeyAtLimit(std::span<const KeySpec> table, const KeySpec& k, bool withEntries) {
  // Above kMaxWrittenEntries the count is still written at its limit but no entries follow, which
  // keeps the text from growing with a huge limit.
  auto entries = [&](const KeySpec& opener) {
    std::string t;
    if (withEntries && opener.limit <= kMaxWrittenEntries && Opens(table, opener))
      for (int64_t i = 0; i < opener.limit; ++i) t += EntryEnd(opener);
    return t;
  };
  if (k.kind == KeyKind::Paren)
    return std::string(k.key) + "(" + (k.limit ? " " + std::to_string(k.limit) + "\r\n" + entries(k) : "\r\n") + ")\r\n";
  std::string t = KeyWith(k, ValueAtLimit(k));
  // A block of keys of one entry: that entry, empty.
  if (k.kind == KeyKind::Block && !CountOf(table, k) && Opens(table, k)) t += EntryEnd(k);
  // Entries may belong to the count's own scope or to the partner list whose name ends in B; both
  // are tried. The key must not be empty, since its last letter is replaced.
  if (k.kind == KeyKind::Count) {
    t += entries(k);
    std::string list = k.key;
    list.back() = 'B';
    const KeySpec* b = Find(table, k.scope, list);
    if (withEntries && k.limit <= kMaxWrittenEntries && b && b->kind == KeyKind::Block) {
      if (Opens(table, *b)) {
        // With a limit of 2 and asterisk ends, a list gives RowB=, *, *; one with perEntry gives
        // RowB=, *, RowB=, *.
        if (!b->perEntry) t += list + "=\r\n";
        for (int64_t i = 0; i < k.limit; ++i) t += (b->perEntry ? list + "=\r\n" : "") + EntryEnd(*b);
      } else if (b->perEntry && b->value) {
        // A list of values, one line each: the key with its value before each.
        for (int64_t i = 0; i < k.limit; ++i) t += KeyWith(*b, b->value);
      }
    }
  }
  return t;
}

namespace {

std::string Line(std::span<const KeySpec> table, const KeySpec& k) { return KeyAtLimit(table, k, true); }

// Every key of Scope that opens nothing, at its limit.
std::string BlockBody(std::span<const KeySpec> table, const std::string& scope) {
  std::string t;
  // Entries are switched off, so a list count that stays in the body is written as its number
  // alone.
  for (const KeySpec& k : table)
    if (scope == k.scope && k.kind != KeyKind::Block && k.kind != KeyKind::Paren &&
        !(k.kind == KeyKind::Count && HasEntries(table, k.key)))
      t += KeyAtLimit(table, k, false);
  return t;
}

std::string Name(const char* shape, const KeySpec& k) { return std::string(shape) + " " + k.scope + "/" + k.key; }

// The end text may be empty but not null, whereas the base may be null.
std::string End(const formlib::ReaderKeys& r) { return *r.end ? std::string(r.end) + "\r\n" : ""; }
std::string Base(const formlib::ReaderKeys& r) { return r.base ? r.base : ""; }

}  // namespace

std::string ValueAtLimit(const KeySpec& k) {
  switch (k.kind) {
    case KeyKind::Count: return std::to_string(k.limit);
    case KeyKind::Word: return "65535";
    // A limit of 0 means none is stated, and the largest signed 32-bit number is used.
    case KeyKind::Long: return std::to_string(k.limit ? k.limit : 2147483647);
    case KeyKind::Byte: return "255";
    case KeyKind::Bool: return "1";
    case KeyKind::Char: return "Z";
    // One character less than the limit: 5 gives four x between the quotes, and 0 or 1 gives an
    // empty quoted text.
    case KeyKind::Text: return "\"" + std::string(size_t(std::max<int64_t>(k.limit - 1, 0)), 'x') + "\"";
    case KeyKind::LongText: return "\\x" + std::string(kLongTextMax, 'x') + "\\z";
    case KeyKind::Float: return std::string(20, '9');
    case KeyKind::Other: return k.value ? k.value : "0";
    case KeyKind::Sized: {
      // The length goes first as four bytes, lowest first, then that many characters: 300 is 0x12C
      // and gives 2C 01 00 00.
      const auto n = uint32_t(std::max<int64_t>(k.limit, 0));
      std::string t{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
      return t + std::string(n, 'x');
    }
    case KeyKind::Value: return std::string(size_t(std::max<int64_t>(k.limit, 1)), 'x');
    case KeyKind::Name: return std::string(size_t(std::max<int64_t>(k.limit, 1)), 'x');
    case KeyKind::Apostrophe: return "'" + std::string(k.limit ? size_t(k.limit) : kLongTextMax, 'x') + "'";
    case KeyKind::Block: return k.value ? k.value : "";
    case KeyKind::Paren: return "";
  }
  return "";
}

// The recursion puts the outermost opening first and ends at the empty scope or at one without an
// opener, so the table must not nest a scope in itself. A negative count opens every level with
// its own limit, or with 1 where it has none; another count is used unchanged at every level.
std::string OpenScope(std::span<const KeySpec> table, const std::string& scope, int64_t count) {
  if (scope.empty()) return "";
  const KeySpec* o = OpenerOf(table, scope);
  if (!o) return "";
  const int64_t limit = EntryLimit(table, *o);
  return OpenScope(table, o->scope, count) + Opening(table, *o, count < 0 ? std::max<int64_t>(limit, 1) : count);
}

// Closes the innermost scope first. A scope without an opener gives an empty string here as in
// OpenScope, so the two stay balanced.
std::string CloseScope(std::span<const KeySpec> table, const std::string& scope) {
  if (scope.empty()) return "";
  const KeySpec* o = OpenerOf(table, scope);
  if (!o) return "";
  return EntryEnd(*o) + BlockEnd(*o) + CloseScope(table, o->scope);
}

// The line is made without entries, so the key occurs exactly as often as asked; 0 leaves the
// scope open and closed with nothing between.
std::string KeyTimes(const formlib::ReaderKeys& r, const KeySpec& k, int64_t times) {
  std::string t = Base(r) + OpenScope(r.keys, k.scope);
  const std::string line = KeyAtLimit(r.keys, k, false);
  for (int64_t i = 0; i < times; ++i) t += line;
  return t + CloseScope(r.keys, k.scope) + End(r);
}

void ForEachAlone(const formlib::ReaderKeys& r, const std::function<void(const Input&)>& each) {
  for (const KeySpec& k : r.keys)
    each({Name("alone", k), Base(r) + OpenScope(r.keys, k.scope) + Line(r.keys, k) + CloseScope(r.keys, k.scope) + End(r)});
}

// Keys outside any scope are skipped: with no opening to enlarge, their text would equal the one
// from ForEachAlone.
void ForEachDeep(const formlib::ReaderKeys& r, const std::function<void(const Input&)>& each) {
  for (const KeySpec& k : r.keys)
    if (*k.scope)
      each({Name("deep", k), Base(r) + OpenScope(r.keys, k.scope, -1) + Line(r.keys, k) + CloseScope(r.keys, k.scope) + End(r)});
}

// Each pair within one scope comes once, in table order, so three keys of a scope give three
// texts.
void ForEachPair(const formlib::ReaderKeys& r, const std::function<void(const Input&)>& each) {
  for (size_t i = 0; i < r.keys.size(); ++i)
    for (size_t j = i + 1; j < r.keys.size(); ++j) {
      const KeySpec &a = r.keys[i], &b = r.keys[j];
      if (std::string(a.scope) != b.scope) continue;
      each({Name("pair", a) + "+" + b.key,
            Base(r) + OpenScope(r.keys, a.scope) + Line(r.keys, a) + Line(r.keys, b) + CloseScope(r.keys, a.scope) + End(r)});
    }
}

void ForEachRepeated(const formlib::ReaderKeys& r, size_t maxBytes, const std::function<void(const Input&)>& each) {
  for (const KeySpec& k : r.keys) {
    const std::string open = Base(r) + OpenScope(r.keys, k.scope), close = CloseScope(r.keys, k.scope) + End(r);
    const std::string line = Line(r.keys, k);
    // The comparison guards the unsigned subtraction, which would wrap to a huge number if the
    // frame alone exceeded maxBytes.
    const size_t room = maxBytes > open.size() + close.size() ? maxBytes - open.size() - close.size() : 0;
    // With 900 bytes of room and a line of 300 the key comes three times. At least two are written
    // even when they pass maxBytes, for a single one would repeat nothing.
    const size_t times = std::max<size_t>(2, room / line.size());
    std::string t = open;
    for (size_t i = 0; i < times; ++i) t += line;
    each({Name("repeated", k) + "-x" + std::to_string(times), t + close});
    // A key with a stated number of times is tried at that number and one above it, 4 and 5 for a
    // value of 4, whatever maxBytes says.
    if (k.times > 0)
      for (const int64_t n : {k.times, k.times + 1})
        each({Name("times", k) + "-x" + std::to_string(n), KeyTimes(r, k, n)});
  }
  // Each block with all its keys at their limits, as often as its count allows.
  std::set<std::string> scopes;
  for (const KeySpec& k : r.keys)
    if (*k.scope) scopes.insert(k.scope);
  for (const std::string& scope : scopes) {
    const KeySpec* o = OpenerOf(r.keys, scope);
    if (!o) continue;
    const std::string body = BlockBody(r.keys, scope) + EntryEnd(*o);
    const std::string outer = Base(r) + OpenScope(r.keys, o->scope), outerClose = CloseScope(r.keys, o->scope) + End(r);
    // The opening is measured with a count of 0, and the 32 spare bytes cover the digits of the
    // real count and the block's end.
    const size_t fixed = outer.size() + outerClose.size() + Opening(r.keys, *o, 0).size() + 32;
    const size_t room = maxBytes > fixed ? maxBytes - fixed : 0;
    // An empty body counts as one byte, so the division never has a zero divisor.
    int64_t times = std::max<int64_t>(1, int64_t(room / std::max<size_t>(body.size(), 1)));
    std::string t = outer;
    if (const int64_t limit = EntryLimit(r.keys, *o)) {
      // Capped before the count is written, so the number announced equals the entries that
      // follow.
      times = std::min(times, limit);
      if (o->perEntry) {
        // The count, then the key before each entry.
        const KeySpec* c = CountOf(r.keys, *o);
        // For a Block, a limit other than 0 can only come from its count key, so CountOf finds one
        // here.
        t += std::string(c->key) + "=" + std::to_string(times) + "\r\n";
        for (int64_t i = 0; i < times; ++i) t += std::string(o->key) + "=\r\n" + body;
      } else {
        t += Opening(r.keys, *o, times);
        for (int64_t i = 0; i < times; ++i) t += body;
      }
      t += BlockEnd(*o);
    } else {
      // A block of one entry: the block itself again and again.
      for (int64_t i = 0; i < times; ++i) t += Opening(r.keys, *o, 1) + body + BlockEnd(*o);
    }
    each({"placed " + scope + "-x" + std::to_string(times), t + outerClose});
  }
}

}  // namespace qvo::testkit::keylimits
