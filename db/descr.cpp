#include "db/descr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/crc.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "platform/textname.h"
#include "db/keybytes.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "platform/lebytes.h"

namespace qvo {

namespace {

bool ParseNumber(std::string_view s, uint32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + uint32_t(c - '0');
  }
  return true;
}

// The parts of a key description, split at '+'.
std::vector<std::string> KeyWords(const std::string& d) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < d.size()) {
    size_t plus = d.find('+', i);
    if (plus == std::string::npos) plus = d.size();
    if (plus > i) words.push_back(d.substr(i, plus - i));
    i = plus + 1;
  }
  return words;
}

enum class PartResult { Field, Literal, End, NoField, BadSubstring };

// One key part: a quoted literal, or a field name with an optional '/'
// (ascending) or '\' (descending) and a substring "<start,length" of a C
// field.
PartResult ParseKeyPart(const std::string& raw, const TDbFieldTable& fields, TKeyComponent& c,
                        std::string& name) {
  std::string w = TrimCtl(raw);
  if (w.empty()) return PartResult::End;
  c = TKeyComponent();
  if (w.back() == '/') {
    w.pop_back();
  } else if (w.back() == '\\') {
    w.pop_back();
    c.Descending = true;
  }
  if (!w.empty() && w[0] == '\'') {
    c.Literal = w.size() >= 2 ? w.substr(1, w.size() - 2) : std::string();
    if (c.Literal.size() > 20) c.Literal.resize(20);
    return PartResult::Literal;
  }
  const size_t lt = w.find('<');
  name = Cp1250UpperStr(w.substr(0, lt));
  const int32_t found = FindFieldInTable(&fields, name) - 1;
  if (found < 0) return PartResult::NoField;
  const TFieldDescr& f = fields.Fields[size_t(found)];
  c.Type = f.Type;
  c.FieldOffset = f.Offset;
  switch (f.Type) {
    case 'B': c.Width = 1; break;
    case 'D': case 'I': case 'S': c.Width = 4; break;
    case 'R': c.Width = 6; break;
    case 'O': case 'P': c.Width = 8; break;
    case 'X': c.Width = 10; break;
    case 'C': c.Width = f.Length; break;
    default: c.Width = 0; break;
  }
  if (f.Type == 'C' && lt != std::string::npos) {
    c.Substring = true;
    const std::string range = w.substr(lt + 1);
    const size_t comma = range.find(',');
    uint32_t start = 0, len = 0;
    const bool ok = comma != std::string::npos && ParseNumber(range.substr(0, comma), start) &&
                    ParseNumber(range.substr(comma + 1), len) && start >= 1 && start <= 0xFFFF &&
                    len <= 255 && start + len - 1 <= f.Length;
    if (!ok) return PartResult::BadSubstring;
    c.Start = uint16_t(start);
    c.Width = uint8_t(len);
  }
  return PartResult::Field;
}

// The longest key an index holds, and the bytes of a record's mark.
constexpr int64_t kIndexKeyMax = 40;
constexpr int32_t kRecordMarkBytes = 4;

// Every key part that names a field of a known type lies within the record
// (the last field's end), so that a key value can always be built, and a
// key that names fields, all known, has 1 to 40 bytes, as an index holds
// them: a rebuild by such a key would stop with the data moved aside. Names
// that are not in the table and bad substrings are reported when the keys
// are parsed at opening.
bool KeyPartsFitRecord(const TKeyTable& keys, const TDbFieldTable& fields) {
  if (fields.Fields.empty()) return true;
  const TFieldDescr& last = fields.Fields.back();
  const int64_t recordLength = int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
  for (const TKeyDescr& key : keys.Keys) {
    int64_t length = 0;
    bool known = true, named = false;
    const std::vector<std::string> words = KeyWords(key.Description);
    for (const std::string& raw : words) {
      TKeyComponent c;
      std::string name;
      const PartResult r = ParseKeyPart(raw, fields, c, name);
      if (r == PartResult::End) break;
      if (r == PartResult::NoField || r == PartResult::BadSubstring) known = false;
      if (r != PartResult::Field) continue;
      if (FieldSizeByType(c.Type, 1) == 0) return false;
      const int64_t from = int64_t(c.FieldOffset) + (c.Substring ? c.Start - 1 : 0);
      if (from < 0 || from + c.Width > recordLength) return false;
      length += c.Width;
      named = true;
    }
    if (named && known && (length < 1 || length > kIndexKeyMax)) return false;
  }
  return true;
}

// Every field lies behind the first four bytes of the record, which tell a
// live record (zeros) from a free one: a value written there would make
// the record free. And none ends past the longest record a description
// makes: the task would make its record, and the complex its data file's,
// as long as the field's end.
bool FieldsLieInARecord(const TDbFieldTable& fields) {
  return std::all_of(fields.Fields.begin(), fields.Fields.end(), [](const TFieldDescr& f) {
    return f.Offset >= kRecordMarkBytes && int64_t(f.Offset) + FieldSizeByType(f.Type, f.Length) <= kMaxRecordEnd;
  });
}

constexpr KeySpec kDescriptionKeys[] = {
    {.scope = "", .key = "older", .kind = KeyKind::Bool, .limit = 1},
    {.scope = "", .key = "keys", .kind = KeyKind::Count, .limit = kKeyTableSize},
    {.scope = "keys", .key = "description", .kind = KeyKind::Text, .limit = int64_t(kKeyDescriptionMax) + 1},
    {.scope = "keys", .key = "length", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "keys", .key = "duplicates", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "", .key = "fields", .kind = KeyKind::Count, .limit = kMaxFieldCount},
    {.scope = "fields", .key = "name", .kind = KeyKind::Text, .limit = int64_t(kFieldNameMax) + 1},
    {.scope = "fields", .key = "type", .kind = KeyKind::Other, .limit = 0, .value = "C"},
    {.scope = "fields", .key = "offset", .kind = KeyKind::Long, .limit = kMaxRecordEnd - 1},
    {.scope = "fields", .key = "length", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "fields", .key = "decimals", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "fields", .key = "picture", .kind = KeyKind::Char, .limit = 0},
    {.scope = "fields", .key = "flags", .kind = KeyKind::Byte, .limit = 255},
    {.scope = "fields", .key = "link", .kind = KeyKind::Word, .limit = 65535},
    {.scope = "fields", .key = "mask", .kind = KeyKind::Word, .limit = 65535},
};

// Sum of Words little-endian 16-bit words, wrapping at 32 bits.
uint32_t WordSum(const uint8_t* p, size_t words) {
  uint32_t sum = 0;
  for (size_t i = 0; i < words; ++i) sum += platform::LeGetU16(p + 2 * i);
  return sum;
}

std::string ZeroTerminated(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads the whole file; false with errno on failure.
bool ReadFileBytes(const std::string& path, std::string& out) { return platform::ReadWholeFile(path, out); }

}  // namespace

std::span<const KeySpec> ComplexDescriptionKeys() { return kDescriptionKeys; }

void InitFieldTable(TDbFieldTable* table) {
  if (!table) InternalErrorHalt(5063);
  table->Fields.clear();
}

void FreeFieldTable(std::unique_ptr<TDbFieldTable>& table) {
  if (!table) InternalErrorHalt(5067);
  table.reset();
}

void FreeKeyTable(std::unique_ptr<TKeyTable>& table) {
  if (!table) RaiseInternalError(5068);
  table.reset();
}

int32_t FindFieldInTable(const TDbFieldTable* table, std::string_view name) {
  if (!table) return -1;
  const std::string n = Cp1250UpperStr(name.substr(0, std::min(name.size(), kFieldNameMax)));
  for (size_t i = 0; i < table->Fields.size(); ++i)
    if (std::string_view(table->Fields[i].Name).substr(0, kFieldNameMax) == n) return int32_t(i + 1);
  return -1;
}

int FieldSizeByType(char type, int length) {
  switch (type) {
    case 'B': return 1;
    case 'C': return length;
    case 'D':
    case 'I':
    case 'S': return 4;
    case 'O':
    case 'P': return 8;
    case 'R': return 6;
    case 'X': return 10;
    default: return 0;
  }
}

void EncodeFieldDescr(const TFieldDescr& f, uint8_t* out) {
  std::memset(out, 0, kFieldDescrSize);
  size_t n = std::min(f.Name.size(), kFieldNameMax);
  std::memcpy(out, f.Name.data(), n);
  out[31] = uint8_t(f.Type);
  platform::LePutU32(out + 32, uint32_t(f.Offset));
  out[36] = f.Length;
  out[37] = f.Decimals;
  out[38] = uint8_t(f.Picture);
  out[39] = f.Flags;
  platform::LePutU16(out + 40, f.FieldText);
  platform::LePutU16(out + 42, f.MaskText);
}

TFieldDescr DecodeFieldDescr(const uint8_t* in) {
  TFieldDescr f;
  f.Name = ZeroTerminated(in, kFieldNameMax);
  f.Type = char(in[31]);
  f.Offset = int32_t(platform::LeGetU32(in + 32));
  f.Length = in[36];
  f.Decimals = in[37];
  f.Picture = char(in[38]);
  f.Flags = in[39];
  f.FieldText = platform::LeGetU16(in + 40);
  f.MaskText = platform::LeGetU16(in + 42);
  return f;
}

uint16_t CountUsedKeys(const TKeyTable& keys) {
  uint16_t n = 0;
  while (n < kKeyTableSize && !keys.Keys[n].Description.empty()) ++n;
  return n;
}

std::string EncodeComplexDescription(const TKeyTable& keys, const TDbFieldTable* fields) {
  std::string out(4 + kTkdKeyBlock, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  platform::LePutU32(p, kTkdMagic);
  uint8_t* kb = p + 4;
  for (int k = 0; k < kKeyTableSize; ++k) {
    const TKeyDescr& d = keys.Keys[k];
    uint8_t* s = kb + k * kStoredKeySize;
    size_t n = std::min(d.Description.size(), kKeyDescriptionMax);
    s[0] = uint8_t(n);
    std::memcpy(s + 1, d.Description.data(), n);
    s[60] = d.KeyLength;
    s[61] = d.Duplicates;
  }
  platform::LePutU32(kb + 1240, WordSum(kb, 620));
  if (!fields) return out;
  size_t n = fields->Fields.size();
  std::string block(2 + kFieldDescrSize * n + 4, '\0');
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  platform::LePutU16(b, uint16_t(n));
  for (size_t i = 0; i < n; ++i) EncodeFieldDescr(fields->Fields[i], b + 2 + i * kFieldDescrSize);
  platform::LePutU32(b + 2 + kFieldDescrSize * n, WordSum(b + 2, 22 * n));
  return out + block;
}

void ReadComplexDescription(const std::string& fileName, std::unique_ptr<TKeyTable>& keys,
                            std::unique_ptr<TDbFieldTable>& fields, int /*lockMode*/,
                            uint8_t& oldFormat, int32_t crcs[2]) {
  if (fields) RaiseInternalError(5006);
  if (!DataErrorText.empty()) return;
  oldFormat = 0;
  const std::string path = platform::ResolvePath(fileName);
  if (!platform::FileExists(path)) {
    SetDataErrorText(NamedText("", fileName, Cz(" neexistuje.")));
    return;
  }
  std::string data;
  const std::string damaged = NamedText(Cz("Soubor "), fileName, Cz(" je zřejmě poškozen."));
  const std::string broken = NamedText(Cz("Soubor "), fileName, Cz(" narušen."));
  std::string failure;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  size_t pos = 0;
  auto fail = [&](const std::string& text) { failure = text; };

  do {
    if (!ReadFileBytes(path, data)) {
      // The disk failed, not the file: it stays where it is for the next
      // try.
      SetDataErrorText(NamedText(Cz("Chyba čtení souboru "), fileName, "."));
      return;
    }
    p = reinterpret_cast<const uint8_t*>(data.data());
    if (data.size() < 4) {
      fail(damaged);
      break;
    }
    bool current = platform::LeGetU32(p) == kTkdMagic;
    pos = current ? 4 : 0;
    if (data.size() < pos + kTkdKeyBlock) {
      fail(damaged);
      break;
    }
    const uint8_t* kb = p + pos;
    crcs[1] = Crc16Buf(kb, kTkdKeyBlock);
    if (WordSum(kb, 620) != platform::LeGetU32(kb + 1240)) {
      fail(broken);
      break;
    }
    pos += kTkdKeyBlock;
    if (data.size() < pos + 2) {
      fail(damaged);
      break;
    }
    int n = platform::LeGetU16(p + pos);
    pos += 2;
    // One field is a valid layout (a task with a single B field writes it).
    if (n < 1 || n > kMaxFieldCount) {
      fail(damaged);
      break;
    }
    size_t w = current ? size_t(22) * n : (size_t(25) * n + 1) / 2;
    if (data.size() < pos + 2 * w + 4) {
      fail(damaged);
      break;
    }
    const uint8_t* fb = p + pos;
    crcs[0] = Crc16Buf(fb, 2 * w + 4);
    if (WordSum(fb, w) != platform::LeGetU32(fb + 2 * w)) {
      fail(broken);
      break;
    }
    // Everything checked: build the tables.
    // Tables are made only once everything was checked, so a failure never
    // leaves a half-filled one behind.
    if (!keys) keys = std::make_unique<TKeyTable>();
    *keys = TKeyTable();
    for (int k = 0; k < kKeyTableSize; ++k) {
      const uint8_t* s = kb + k * kStoredKeySize;
      size_t len = std::min<size_t>(s[0], kKeyDescriptionMax);
      keys->Keys[k].Description.assign(reinterpret_cast<const char*>(s + 1), len);
      keys->Keys[k].KeyLength = s[60];
      keys->Keys[k].Duplicates = s[61];
    }
    keys->Count = CountUsedKeys(*keys);
    auto table = std::make_unique<TDbFieldTable>();
    InitFieldTable(table.get());
    table->Fields.resize(n);
    for (int i = 0; i < n; ++i) {
      if (current) {
        table->Fields[i] = DecodeFieldDescr(fb + i * kFieldDescrSize);
      } else {
        const uint8_t* d = fb + i * 25;
        TFieldDescr& f = table->Fields[i];
        f.Name = ZeroTerminated(d, 11);
        f.Type = char(d[11]);
        f.Offset = platform::LeGetU16(d + 12);
        f.Length = d[14];
        f.Decimals = d[15];
        f.Picture = d[17] < 32 ? ' ' : char(d[17]);
      }
    }
    // A field of a type no reader knows has no size: every field after it
    // and the record's length would be read at the wrong place.
    const bool knownTypes = std::all_of(table->Fields.begin(), table->Fields.end(),
                                        [](const TFieldDescr& f) { return FieldSizeByType(f.Type, 1) != 0; });
    if (!knownTypes || !FieldsLieInARecord(*table) || !KeyPartsFitRecord(*keys, *table)) {
      keys.reset();
      fail(damaged);
      break;
    }
    oldFormat = current ? 0 : 1;
    fields = std::move(table);
  } while (false);

  if (failure.empty()) return;
  // The caller may write the file anew from its tables; the unreadable one is
  // kept aside, since for complexes without a record description it is the
  // only copy of their layout.
  if (!platform::RenameAsideAsBad(path).empty()) {
    SetDataErrorText(failure);
    return;
  }
  ShowErrorBox(failure);
  SetDataErrorText(NamedText(Cz("Chyba při přejmenování souboru "), fileName, ""));
  ErrorText.clear();
}

void WriteComplexDescription(const std::string& fileName, const TKeyTable* keys,
                             const TDbFieldTable* fields) {
  if (!DataErrorText.empty()) return;
  // Without keys there is nothing to write, and the old file must stay.
  if (!keys) return;
  std::string data = EncodeComplexDescription(*keys, fields);
  std::string path = platform::ResolvePath(fileName);
  if (!platform::ReplaceFileContents(path, data)) {
    SetDataErrorText(NamedText(Cz("Chyba zápisu do souboru "), fileName, "."));
    ErrorText.clear();
  }
}

}  // namespace qvo

namespace qvo {

void ParseKeyDescriptions(TKeyTable& keys, const TDbFieldTable& fields, const std::string& dataFileName) {
  int withWords = 0;
  for (int j = 1; j <= kKeyTableSize; ++j) {
    TKeyDescr& key = keys.Keys[j - 1];
    const std::vector<std::string> words = KeyWords(key.Description);
    key.Components.clear();
    key.ComponentCount = 0;
    key.KeyLength = 0;
    if (words.empty()) continue;
    if (withWords != j - 1) {
      SetDataErrorText(NamedText(Cz("Int.err.1: Řídící blok TK2 není korektní "), dataFileName, "."));
      return;
    }
    ++withWords;
    std::vector<TKeyComponent> comps;
    int length = 0;
    for (const std::string& raw : words) {
      TKeyComponent c;
      std::string name;
      const PartResult r = ParseKeyPart(raw, fields, c, name);
      if (r == PartResult::End) break;
      if (r == PartResult::NoField) {
        SetDataErrorText(Cz("Index: V tabulce polí věty nebyl nalezen název pole \"") + name + "\"");
        return;
      }
      if (r == PartResult::BadSubstring) {
        SetDataErrorText(Cz("Chybné zadání podřetězce jako složky klíče indexu č.") + std::to_string(j) + ".");
        return;
      }
      if (r == PartResult::Field) length += c.Width;
      comps.push_back(c);
    }
    key.Components = std::move(comps);
    key.ComponentCount = uint8_t(key.Components.size());
    key.KeyLength = uint8_t(std::min(length, 255));
  }
}

void AppendKeyValue(const TKeyTable& keys, const uint8_t* buffer, int32_t recordLength, int n, std::string& out) {
  if (n < 1 || n > keys.Count || !buffer) return;
  const TKeyDescr& key = keys.Keys[n - 1];
  const size_t start = out.size();
  // Each part is made in place at the end of Out: a rebuild takes a value
  // per record and key, and a string per part would cost more than the part.
  for (const TKeyComponent& c : key.Components) {
    if (c.Type == 0) continue;  // a quoted component adds nothing
    int64_t from = int64_t(c.FieldOffset) + (c.Substring ? c.Start - 1 : 0);
    if (from < 0 || from + c.Width > recordLength) RaiseInternalError(5486);
    const size_t at = out.size();
    out.append(reinterpret_cast<const char*>(buffer + from), size_t(c.Width));
    uint8_t* part = reinterpret_cast<uint8_t*>(out.data() + at);
    int type = 0;
    switch (c.Type) {
      case 'B': break;
      case 'C': MakeSortKeyBuf(out, at, size_t(c.Width), true); break;
      case 'D': case 'I': type = 7; break;
      case 'O': type = 11; break;
      case 'P': type = 8; break;
      case 'R': type = 10; break;
      case 'S': type = 9; break;
      case 'X': type = 12; break;
      default: RaiseInternalError(5486);
    }
    if (type != 0) NormalizeKeyBytes(part, type, int(c.Width));
    if (c.Descending)
      for (size_t i = 0; i < size_t(c.Width); ++i) part[i] = uint8_t(~part[i]);
  }
  if (out.size() - start > 40) out.resize(start + 40);
}

std::string KeyValueFromRecord(const TKeyTable& keys, const uint8_t* buffer, int32_t recordLength, int n) {
  std::string value;
  AppendKeyValue(keys, buffer, recordLength, n, value);
  return value;
}

}  // namespace qvo
