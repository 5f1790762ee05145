// The readers of the program's own files that declare their keys
// (platform/keytable.h): the definition texts' directives, the product
// state "QVO.PCF", the product configuration "QVO.CFG" and the task
// definition ".tsk" with its subtasks, the status file "tosk.pcw", the
// record description ".tkd" of a data complex and the task program member
// of a task library. Each is run on
// one text in a folder of its own: what it gave back and its text when it
// refused. Header only: the test kit's library links neither the language
// nor the shell, its users do.
#pragma once
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/failure.h"
#include "common/findrepl.h"
#include "common/paths.h"
#include "common/statusfile.h"
#include "db/descr.h"
#include "db/opencomplex.h"
#include "lang/preproc.h"
#include "lang/progload.h"
#include "lang/values.h"
#include "lang/taskdef_reader.h"
#include "platform/keytable.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/taskdef.h"
#include "tasks/taskreg.h"
#include "testkit/keylimits.h"
#include "testkit/module_builder.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo::testkit::keylimits {

// The readers and their tables, by the names ReadCoreKeyText takes.
inline const std::vector<ReaderKeys>& CoreReaderKeys() {
  static const std::vector<ReaderKeys> readers = {
      {"definition-text", DefinitionTextKeys(), ""},
      {"state-file", StateFileKeys(), ""},
      {"program-config", ProgramConfigKeys(), ""},
      {"task-info", TaskInfoKeys(), "", "*V=2;*T;\r\n"},
      {"status-file", StatusFileKeys(), ""},
      {"record-description", ComplexDescriptionKeys(), ""},
      {"task-program", ProgramMemberKeys(), ""},
      {"task-module", ModuleMemberKeys(), ""},
  };
  return readers;
}

// Into how many parts a reader's walk is cut.
inline int CoreReaderShards(const std::string& reader) {
  if (reader == "task-module") return 24;
  if (reader == "task-program") return 2;
  return 1;
}

// Every part of every reader's walk.
inline std::vector<ReaderShard> CoreReaderShards() {
  std::vector<ReaderShard> shards;
  for (const ReaderKeys& r : CoreReaderKeys()) {
    const int n = CoreReaderShards(r.reader);
    for (int i = 0; i < n; ++i) shards.push_back({r, i, n});
  }
  return shards;
}

// What "k.inc" beside a definition text holds: as much text as lets a
// reading include it as often as one may include files and still take no
// more than a reading may take from its includes (32 MB of characters over
// 10,000 inclusions), so that a text at the one limit comes near the other.
inline const std::string& IncludedText() {
  static const std::string text = [] {
    std::string t;
    while (t.size() + 40 <= 3300) t += "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
    return t;
  }();
  return text;
}

// The record description laid out from a text of its keys
// (ComplexDescriptionKeys): the key slots, at least the file's twenty and
// as many more as the text gives, then the field count and as many fields
// as it counts or the text gives, each slot and field with the values the
// text gives it and sound ones otherwise (fields of one character one after
// the other behind the record's mark), and both word sums right, so that
// the reader checks what follows them. A count stands once more: the list
// starts again.
inline std::string DescriptionFromKeyText(const std::string& text) {
  struct Slot {
    std::string description;
    int64_t length = 0, duplicates = 0;
  };
  struct Field {
    std::string name, type = "C", picture = " ";
    int64_t offset = -1, length = 1, decimals = 0, flags = 0, link = 0, mask = 0;
  };
  bool older = false;
  int64_t keyCount = -1, fieldCount = -1;
  std::vector<Slot> keySlots;
  std::vector<Field> fields;
  enum class List { Nothing, Keys, Fields } list = List::Nothing;
  size_t entry = 0;
  const auto unquoted = [](const std::string& v) {
    return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
  };
  ForEachKeyLine(text, [&] { ++entry; }, [&](const std::string& key, const std::string& value) {
    const int64_t number = std::strtoll(value.c_str(), nullptr, 10);
    if (key == "older") {
      older = number != 0;
    } else if (key == "keys" || key == "fields") {
      (key == "keys" ? keyCount : fieldCount) = number;
      (key == "keys" ? keySlots.clear() : fields.clear());
      list = key == "keys" ? List::Keys : List::Fields;
      entry = 0;
    } else if (list == List::Keys) {
      if (keySlots.size() <= entry) keySlots.resize(entry + 1);
      Slot& s = keySlots[entry];
      if (key == "description") s.description = unquoted(value);
      if (key == "length") s.length = number;
      if (key == "duplicates") s.duplicates = number;
    } else if (list == List::Fields) {
      if (fields.size() <= entry) fields.resize(entry + 1);
      Field& f = fields[entry];
      if (key == "name") f.name = unquoted(value);
      if (key == "type") f.type = value;
      if (key == "picture") f.picture = value;
      if (key == "offset") f.offset = number;
      if (key == "length") f.length = number;
      if (key == "decimals") f.decimals = number;
      if (key == "flags") f.flags = number;
      if (key == "link") f.link = number;
      if (key == "mask") f.mask = number;
    }
  });
  keySlots.resize(std::max<size_t>({size_t(kKeyTableSize), keySlots.size(), size_t(std::max<int64_t>(keyCount, 0))}));
  const int64_t n = fieldCount >= 0 ? fieldCount : std::max<int64_t>(2, int64_t(fields.size()));
  fields.resize(std::max<size_t>(size_t(n), fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name.empty()) fields[i].name = "F" + std::to_string(i + 1);
    if (fields[i].offset < 0) fields[i].offset = 4 + int64_t(i);
  }
  const auto sum = [](const std::string& b, size_t words) {
    uint32_t s = 0;
    for (size_t i = 0; i < words; ++i) s += platform::LeGetU16(reinterpret_cast<const uint8_t*>(b.data()) + 2 * i);
    return s;
  };
  std::string out;
  if (!older) platform::LeAppendU32(out, kTkdMagic);
  std::string keyBlock;
  for (const Slot& s : keySlots) {
    std::string part(kStoredKeySize, '\0');
    part[0] = char(s.description.size());
    part.replace(1, std::min(s.description.size(), kKeyDescriptionMax), s.description.substr(0, kKeyDescriptionMax));
    part[60] = char(s.length);
    part[61] = char(s.duplicates);
    keyBlock += part;
  }
  platform::LeAppendU32(keyBlock, sum(keyBlock, keyBlock.size() / 2));
  out += keyBlock;
  out += char(n & 0xFF);
  out += char((n >> 8) & 0xFF);
  std::string fieldBlock;
  for (const Field& f : fields) {
    std::string d(older ? 25 : kFieldDescrSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    if (older) {
      d.replace(0, std::min<size_t>(f.name.size(), 11), f.name.substr(0, 11));
      p[11] = uint8_t(f.type.empty() ? 0 : f.type[0]);
      platform::LePutU16(p + 12, uint16_t(f.offset));
      p[14] = uint8_t(f.length);
      p[15] = uint8_t(f.decimals);
      p[17] = uint8_t(f.picture.empty() ? 0 : f.picture[0]);
    } else {
      d.replace(0, std::min(f.name.size(), kFieldNameMax + 1), f.name.substr(0, kFieldNameMax + 1));
      p[31] = uint8_t(f.type.empty() ? 0 : f.type[0]);
      platform::LePutU32(p + 32, uint32_t(f.offset));
      p[36] = uint8_t(f.length);
      p[37] = uint8_t(f.decimals);
      p[38] = uint8_t(f.picture.empty() ? 0 : f.picture[0]);
      p[39] = uint8_t(f.flags);
      platform::LePutU16(p + 40, uint16_t(f.link));
      platform::LePutU16(p + 42, uint16_t(f.mask));
    }
    fieldBlock += d;
  }
  if (fieldBlock.size() % 2) fieldBlock += '\0';
  platform::LeAppendU32(fieldBlock, sum(fieldBlock, fieldBlock.size() / 2));
  return out + fieldBlock;
}

// A text of keys of a binary file's table taken apart: the outermost
// keys by name, and the entries of each list a count opens (the keys of
// each entry by name, "*" ending it). A count standing once more starts
// its list again; the last value of a key counts.
struct KeyTextParts {
  std::map<std::string, std::string> top;
  std::map<std::string, std::vector<std::map<std::string, std::string>>> lists;
  bool Has(const std::string& key) const { return top.count(key) != 0; }
  int64_t Number(const std::string& key, int64_t otherwise = 0) const {
    const auto it = top.find(key);
    return it == top.end() ? otherwise : std::strtoll(it->second.c_str(), nullptr, 10);
  }
  const std::vector<std::map<std::string, std::string>>& List(const std::string& key) const {
    static const std::vector<std::map<std::string, std::string>> none;
    const auto it = lists.find(key);
    return it == lists.end() ? none : it->second;
  }
};

inline KeyTextParts KeyTextApart(std::span<const KeySpec> table, const std::string& text) {
  KeyTextParts parts;
  std::string list;
  size_t entry = 0;
  const auto opens = [&](const std::string& key) {
    for (const KeySpec& k : table)
      if (key == k.scope) return true;
    return false;
  };
  ForEachKeyLine(text, [&] { ++entry; }, [&](const std::string& key, std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!list.empty() && FindKeySpec(table, list, key)) {
      auto& entries = parts.lists[list];
      if (entries.size() <= entry) entries.resize(entry + 1);
      entries[entry][key] = value;
      return;
    }
    parts.top[key] = value;
    if (opens(key)) {
      list = key;
      entry = 0;
      parts.lists[key].clear();
    } else {
      list.clear();
    }
  });
  return parts;
}

// The value of Key in Entry of a list, or Otherwise.
inline int64_t EntryNumber(const std::map<std::string, std::string>& entry, const std::string& key, int64_t otherwise) {
  const auto it = entry.find(key);
  return it == entry.end() ? otherwise : std::strtoll(it->second.c_str(), nullptr, 10);
}
inline std::string EntryText(const std::map<std::string, std::string>& entry, const std::string& key) {
  const auto it = entry.find(key);
  return it == entry.end() ? std::string() : it->second;
}

// The program member laid out from a text of its keys (ProgramMemberKeys):
// each list as many rows as its count says, or as the text gives when it
// has no count, each row with the values the text gives it and sound ones
// otherwise (a statement of opcode 1, a function from statement 1, a long
// variable of its own, a dimension 1..1, an expression of one long
// constant, a data block of 65,535 bytes), and as much as the rows need
// where the text does not say it (a statement for functions, a name for
// variables, four bytes of constants for the items, the data blocks the
// variables and the initial data name). The rest of the image is as a
// program of no initialisation section writes it.
inline std::vector<uint8_t> ProgramMemberFromKeyText(const std::string& text) {
  using platform::LePutI32;
  using platform::LePutU16;
  using platform::LePutU32;
  const KeyTextParts t = KeyTextApart(ProgramMemberKeys(), text);
  const auto rows = [&](const std::string& key, int64_t otherwise = 0) {
    return std::max<int64_t>(t.Number(key, std::max<int64_t>(otherwise, int64_t(t.List(key).size()))), 0);
  };
  const auto entry = [&](const std::string& key, int64_t i) -> const std::map<std::string, std::string>& {
    static const std::map<std::string, std::string> none;
    const auto& l = t.List(key);
    return size_t(i) < l.size() ? l[size_t(i)] : none;
  };
  const int64_t variables = rows("variables"), items = rows("items"), functions = rows("functions"),
                initData = rows("initdata");
  int64_t slotUsed = initData > 0 ? 1 : 0, dimUsed = 0;
  for (int64_t i = 0; i < variables; ++i) {
    slotUsed = std::max(slotUsed, EntryNumber(entry("variables", i), "block", 0));
    dimUsed = std::max(dimUsed, EntryNumber(entry("variables", i), "dimrecord", 0));
  }
  const int64_t statements = rows("statements", functions > 0 ? 1 : 0), pool = rows("pool", variables > 0 ? 1 : 0),
                constants = rows("constants", items > 0 ? 4 : 0), blocks = rows("blocks", slotUsed),
                dims = rows("dims", dimUsed), lists = rows("lists"), symbols = rows("symbols"),
                stamps = rows("stamps"), taskRefs = rows("taskrefs"), entries6 = rows("entries6"),
                texts = rows("texts"), rawText = rows("rawtext"), checks = rows("fieldchecks"),
                entries69 = rows("entries69");
  std::vector<uint8_t> m(10, 0);
  LePutU16(m.data(), kProgramFormat);
  LePutU16(m.data() + 2, uint16_t(kProgramImageSize));
  LePutU16(m.data() + 4, uint16_t(lists));
  LePutU16(m.data() + 6, uint16_t(symbols));
  LePutU16(m.data() + 8, uint16_t(stamps));
  m.resize(m.size() + 8 * size_t(lists) + 37 * size_t(symbols) + kSourceStampSize * size_t(stamps), 0);
  std::vector<uint8_t> img(size_t(kProgramImageSize), 0);
  using namespace progimg;
  img[kKind] = 1;
  LePutI32(img.data() + kInitFirst, 1);
  LePutU16(img.data() + kInitDataOffset, uint16_t(t.Number("initoffset")));
  LePutU16(img.data() + kTaskRefCount, uint16_t(taskRefs));
  LePutU16(img.data() + kStatementCount, uint16_t(statements));
  LePutU16(img.data() + kEntry6Count, uint16_t(entries6));
  LePutU16(img.data() + kFunctionCount, uint16_t(functions));
  LePutU16(img.data() + kVariableCount, uint16_t(variables));
  LePutU16(img.data() + kNamePoolSize, uint16_t(pool));
  LePutU16(img.data() + kDimRecordCount, uint16_t(dims));
  LePutI32(img.data() + kItemCount, int32_t(items));
  LePutU16(img.data() + kTextBlockCount, uint16_t(texts));
  LePutU16(img.data() + kRawTextSize, uint16_t(rawText));
  LePutU16(img.data() + kFieldCheckCount, uint16_t(checks));
  LePutI32(img.data() + kWorkStoredSize, int32_t(constants));
  LePutU16(img.data() + kDataBlockCount, uint16_t(blocks));
  LePutU16(img.data() + kEntry69Count, uint16_t(entries69));
  LePutU16(img.data() + kInitDataSize, uint16_t(initData));
  LePutI32(img.data() + kEntryFunction, int32_t(t.Number("entry")));
  m.insert(m.end(), img.begin(), img.end());
  const auto section = [&](const std::string& key, size_t size, int64_t count,
                           const std::function<void(const std::map<std::string, std::string>&, uint8_t*)>& row) {
    for (int64_t i = 0; i < count; ++i) {
      const size_t at = m.size();
      m.resize(at + size, 0);
      row(entry(key, i), m.data() + at);
    }
  };
  section("taskrefs", kProgTaskRefSize, taskRefs, [](const auto& e, uint8_t* q) {
    TProgTaskRef r;
    r.Name = EntryText(e, "name");
    r.Shift = int32_t(EntryNumber(e, "shift", 0));
    r.Period = EntryText(e, "period");
    EncodeProgTaskRef(r, q);
  });
  section("statements", kProgStatementSize, statements, [](const auto& e, uint8_t* q) {
    // WRITE: its word counts its operands, so that any value of the key is
    // one the loader takes (a jump's target must lie ahead of it).
    TProgStatement s;
    s.Opcode = 9;
    s.Target = uint16_t(EntryNumber(e, "target", 0));
    s.FirstItem = int32_t(EntryNumber(e, "item", 0));
    EncodeProgStatement(s, q);
  });
  m.resize(m.size() + 6 * size_t(entries6), 0);
  section("functions", kProgFunctionSize, functions, [](const auto& e, uint8_t* q) {
    TProgFunction f;
    f.Name = EntryText(e, "name");
    f.FirstStatement = uint16_t(EntryNumber(e, "statement", 1));
    f.FirstParam = uint16_t(EntryNumber(e, "param", 0));
    EncodeProgFunction(f, q);
  });
  section("variables", kProgVariableSize, variables, [](const auto& e, uint8_t* q) {
    TProgVariable v;
    v.Type = kTypeLong;
    v.Storage = e.count("block") ? kStoreDataBlock : kStoreOwn5;
    v.TaskSlot = uint8_t(EntryNumber(e, "block", 0));
    v.Size = uint16_t(EntryNumber(e, "size", 4));
    v.Address = uint32_t(EntryNumber(e, "address", 0));
    v.DimCount = uint8_t(EntryNumber(e, "dims", 0));
    v.DimRecord = uint16_t(EntryNumber(e, "dimrecord", 0));
    EncodeProgVariable(v, q);
  });
  m.resize(m.size() + size_t(pool), 0);
  section("dims", kDimRecordSize, dims, [](const auto& e, uint8_t* q) {
    TDimRecord d;
    d.Dims[0].Low = int32_t(EntryNumber(e, "low", 1));
    d.Dims[0].High = int32_t(EntryNumber(e, "high", 1));
    d.Dims[0].Stride = uint16_t(EntryNumber(e, "stride", 4));
    EncodeDimRecord(d, q);
  });
  section("items", kExprItemSize, items, [](const auto& e, uint8_t* q) {
    TExprItem x;
    x.Kind = kItemOperand;
    x.Type = kTypeLong;
    x.N2 = int32_t(EntryNumber(e, "size", 4));
    x.Address = uint32_t(EntryNumber(e, "address", 0));
    x.End = 1;
    EncodeExprItem(x, q);
  });
  section("texts", kProgTextBlockSize, texts, [](const auto& e, uint8_t* q) {
    TProgTextBlock b;
    b.Name = EntryText(e, "name");
    b.Start = uint16_t(EntryNumber(e, "start", 0));
    b.Length = uint16_t(EntryNumber(e, "length", 0));
    EncodeProgTextBlock(b, q);
  });
  m.resize(m.size() + size_t(rawText), 0);
  section("fieldchecks", kFieldCheckRowSize, checks, [](const auto& e, uint8_t* q) {
    for (int i = 0; i < 10; ++i) LePutU16(q + 2 * i, uint16_t(EntryNumber(e, "function", 0)));
  });
  section("blocks", kDataBlockRowSize, blocks, [](const auto& e, uint8_t* q) {
    LePutU32(q, 0);
    LePutU16(q + 4, uint16_t(EntryNumber(e, "size", 65535)));
  });
  m.resize(m.size() + size_t(constants) + 69 * size_t(entries69) + size_t(initData), 0);
  return m;
}

// The task module laid out from a text of its keys (ModuleMemberKeys)
// through the test kit's module builder: each list as many entries as its
// count says or the text gives, each with the values the text gives it and
// sound ones otherwise (a field of one character, a linked task of no
// period, link fields of field text 1, dependent values of item 1 with no
// bytes, Z items of a character of base table 1, a sheet per empty CASE
// value as far as the value list holds them),
// and what the entries need where the text does not say it (a field text
// for link fields, a base table for Z items). Kind: 8 where "full" is 1,
// else 9.
inline std::string ModuleMemberFromKeyText(const std::string& text, uint8_t& kind) {
  const KeyTextParts t = KeyTextApart(ModuleMemberKeys(), text);
  const auto rows = [&](const std::string& key, int64_t otherwise = 0) {
    return size_t(std::max<int64_t>(t.Number(key, std::max<int64_t>(otherwise, int64_t(t.List(key).size()))), 0));
  };
  const auto entry = [&](const std::string& key, size_t i) -> const std::map<std::string, std::string>& {
    static const std::map<std::string, std::string> none;
    const auto& l = t.List(key);
    return i < l.size() ? l[i] : none;
  };
  kind = t.Number("full") == 1 ? 8 : 9;
  TaskModuleBuilder m;
  m.moduleName = t.Has("name") ? t.top.at("name") : "a";
  if (t.Has("validity")) m.validityPeriod = t.top.at("validity");
  if (t.Has("translation")) m.translationPeriod = t.top.at("translation");
  if (t.Has("identdef")) m.identDef = t.top.at("identdef");
  if (t.Has("recordlength")) m.recordLength = int32_t(t.Number("recordlength"));
  if (t.Has("relbuffer")) m.relBufferLen = int32_t(t.Number("relbuffer"));
  m.identItems.assign(rows("idents"), {0, 0});
  m.symbolStates.assign(rows("symbols"), std::string(37, '\0'));
  m.sourceStamps.assign(rows("stamps"), std::string(264, '\0'));
  for (size_t i = 0, n = rows("linked"); i < n; ++i) {
    const auto& e = entry("linked", i);
    m.linkedTable.push_back({e.count("name") ? e.at("name") : "a", int32_t(EntryNumber(e, "offset", kNoPeriodLink)),
                             uint8_t(EntryNumber(e, "flag", 1))});
  }
  for (size_t i = 0, n = rows("linkedlist"); i < n; ++i)
    m.linkedList.push_back(uint16_t(EntryNumber(entry("linkedlist", i), "entry", 1)));
  for (size_t i = 0, n = rows("fields"); i < n; ++i)
    m.description.Field("F" + std::to_string(i + 1), 'C', 1, 0, 'D', "", uint16_t(EntryNumber(entry("fields", i), "flags", 0)));
  for (size_t i = 0, n = rows("texts"); i < n; ++i) m.texts.push_back(EntryText(entry("texts", i), "text"));
  for (size_t i = 0, n = rows("labels"); i < n; ++i)
    m.labels.push_back({uint16_t(EntryNumber(entry("labels", i), "element", 0)), ""});
  m.editorCommands.assign(rows("editorcmds"), std::string(112, '\0'));
  m.editorTexts.assign(rows("editortexts"), '\0');
  const size_t linkFields = rows("linkfields");
  for (size_t i = 0, n = rows("linktable", linkFields ? 1 : 0); i < n; ++i)
    m.fieldTexts.push_back(EntryText(entry("linktable", i), "text"));
  for (size_t i = 0; i < linkFields; ++i) {
    const auto& e = entry("linkfields", i);
    m.linkFields.push_back({EntryText(e, "name"), uint16_t(EntryNumber(e, "link", 1))});
  }
  for (size_t i = 0, n = rows("linkdeps"); i < n; ++i) {
    const auto& e = entry("linkdeps", i);
    ModuleLinkDep d;
    d.item = uint16_t(EntryNumber(e, "item", 1));
    d.length = uint16_t(EntryNumber(e, "length", 0));
    m.linkDeps.push_back(d);
  }
  for (size_t i = 0, n = rows("keys"); i < n; ++i) {
    const auto& e = entry("keys", i);
    m.keys.push_back({EntryText(e, "description"), uint8_t(EntryNumber(e, "length", 0)),
                      uint8_t(EntryNumber(e, "duplicates", 0))});
  }
  m.in2Mask.assign(rows("in2mask"), '\1');
  m.mask2.assign(rows("mask2"), '\1');
  const size_t zItems = rows("zitems");
  m.zItems.assign(zItems, std::string("C\x04\x01\x00\x00\x01\x00\x00\x00\x00\x00", 11));
  m.baseTables.assign(rows("basetables", zItems ? 1 : 0), "abcd");
  m.formNames.assign(rows("formplaces"), std::string(31, '\0'));
  m.legendColumns.assign(rows("legendcolumns"), std::string(40, '\0'));
  if (const size_t sheets = rows("sheets")) {
    m.caseFieldNo = 1;
    m.caseFieldName = t.Has("casefield") ? t.top.at("casefield") : "F1";
    m.caseItemNo = 2;
    m.sheets.resize(sheets);
    // An empty value takes two bytes of the CASE value list.
    m.caseValues.assign(std::min<size_t>(sheets, size_t(kVectListMaxBytes) / 2), "");
  }
  return m.Member(kind);
}

struct CoreOutcome {
  int result = 0;    // 0 read, else refused
  std::string text;  // the reason of a refusal (code page 1250)
  // The bytes of the buffers for the run that the file asked for and the
  // read made, within the reader's limit for them (a module's relation
  // buffer): the reader's due, not a part of the file it kept.
  int64_t asked = 0;
};

// Reader is one of CoreReaderKeys()' names; an unknown one is refused with
// a text. The definition text is read through whole with its directives
// ("k.inc" stands beside it to be included); the state file is
// read from the user folder, the configuration from its path, a refusal of
// either is the text of its box; the task definition is registered from a
// task folder of its own and read through the source reader as the program
// reads it, a refusal of its registration the text of its box; the status
// file is read from the user folder into six history lists, and what it
// set is put back afterwards; the record description is laid out from its
// keys' text (DescriptionFromKeyText) and read, its keys parsed against its
// fields, as the opening of a complex does, and the record made that a task
// taking its structure from it makes; the task program is laid out from
// its keys' text (ProgramMemberFromKeyText), put into a task library and
// loaded from it and bound, as a task's check loads its program.
// The text a text reader reads, or the binary file laid out from it for a
// reader of one (the record description; the task library holding the
// task program): what ReadCoreKeyFile reads, kept apart so that what is
// measured of a read leaves the laying out out.
inline std::string CoreKeyFile(const std::string& reader, const std::string& text) {
  if (reader == "record-description") return DescriptionFromKeyText(text);
  if (reader == "task-program") {
    const std::vector<uint8_t> member = ProgramMemberFromKeyText(text);
    TlbBuilder lib;
    lib.Add(2, 1, ".P", std::string(member.begin(), member.end()));
    return lib.Bytes();
  }
  if (reader == "task-module") {
    // The module under the name a task of no module name and no period
    // looks for, so that the name the header gives is the task's.
    uint8_t kind = 9;
    const std::string member = ModuleMemberFromKeyText(text, kind);
    TlbBuilder lib;
    lib.Add(kModuleMemberType, kind, ".", member);
    return lib.Bytes();
  }
  return text;
}

// Reader reading File (CoreKeyFile's).
inline CoreOutcome ReadCoreKeyFile(const std::string& reader, const std::string& text) {
  ResetFailureState();
  ui::ScriptedUi ui;
  TempDir dir;
  CoreOutcome o;
  if (reader == "definition-text") {
    WriteWholeFile(dir / "k.inc", IncludedText());
    WriteWholeFile(dir / "src.txt", text);
    TSourceReader r;
    r.InitSourceReader(dir / "src.txt", false, kSrcDirectives);
    r.OpenBufFile(kBufModeReadOnly);
    while (r.HasMoreChars()) r.NextChar();
    o.text = ErrorText;
    r.DoneSourceReader();
    o.result = o.text.empty() ? 0 : 1;
  } else if (reader == "state-file" || reader == "program-config") {
    const std::string folder = UserFolder;
    UserFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
    bool read = false;
    if (reader == "state-file") {
      WriteWholeFile(dir / "QVO.PCF", text);
      read = ReadStateFile();
    } else {
      WriteWholeFile(dir / "QVO.CFG", text);
      read = ReadProgramConfig(dir / "QVO.CFG");
    }
    o.result = read ? 0 : 1;
    o.text = ErrorText;
    if (o.text.empty() && !ui.shown().empty() && !read) o.text = ui.shown()[0].text;
    SetSecretStore(nullptr);
    FreeProgramParams();
    UserFolder = folder;
  } else if (reader == "task-info") {
    const std::string base = TaskBaseDir;
    TaskBaseDir = dir.path();
    std::filesystem::create_directories(dir / "t");
    WriteWholeFile(dir / "t/t.tsk", text);
    InstallDefinitionReader();
    ResetTaskRegister();
    BuildTaskRegister();
    if (!ui.shown().empty()) {
      o.text = ui.shown()[0].text;
    } else {
      ReadTaskInfo(1, false);
      o.text = ErrorText;
    }
    o.result = o.text.empty() ? 0 : 1;
    ResetTaskInfo();
    ResetTaskRegister();
    TaskBaseDir = base;
  } else if (reader == "status-file") {
    const std::string folder = UserFolder;
    const CharTable print = PrintCodeTable, import = ImportCodeTable, export_ = ExportCodeTable;
    const std::string importName = PlatformSettings.ImportAlphabetName,
                      exportName = PlatformSettings.ExportAlphabetName;
    const TFindReplDlgParam findRepl = EditorFindReplParams();
    UserFolder = dir.path();
    WriteWholeFile(dir / "tosk.pcw", text);
    ResetStatusData();
    std::array<TMruList, 6> lists;
    for (size_t i = 0; i < lists.size(); ++i) StatusData.mruLists[i] = &lists[i];
    SaveLoadStatusFile(false);
    o.text = ErrorText;
    o.result = o.text.empty() ? 0 : 1;
    ResetStatusData();
    EditorFindReplParams() = findRepl;
    PlatformSettings.ImportAlphabetName = importName;
    PlatformSettings.ExportAlphabetName = exportName;
    PrintCodeTable = print, ImportCodeTable = import, ExportCodeTable = export_;
    UserFolder = folder;
  } else if (reader == "record-description") {
    const std::string path = dir / "d.tkd";
    WriteWholeFile(path, text);
    std::unique_ptr<TKeyTable> keys;
    std::unique_ptr<TDbFieldTable> fields;
    uint8_t older = 0;
    int32_t crcs[2] = {0, 0};
    ReadComplexDescription(path, keys, fields, 1, older, crcs);
    if (keys && fields && DataErrorText.empty()) {
      ParseKeyDescriptions(*keys, *fields, dir / "d.tk3");
      // The record a task taking its structure from the description makes
      // (held outside, so that making it is not left out).
      static std::vector<uint8_t> record;
      record.assign(size_t(std::clamp<int64_t>(ExpectedRecordLength(*fields, true), 21, INT32_MAX)), 0);
      record.clear();
      record.shrink_to_fit();
    }
    o.text = !DataErrorText.empty() ? DataErrorText : ErrorText;
    if (o.text.empty() && !ui.shown().empty()) o.text = ui.shown()[0].text;
    o.result = o.text.empty() ? 0 : 1;
  } else if (reader == "task-program") {
    // Loaded from a task library as a task's check loads it, then bound.
    WriteWholeFile(dir / "p.tlb", text);
    ResetLanguageState();
    TTaskProgram p;
    LoadStoredProgram(p, dir / "p.tlb", 2, "P");
    if (ErrorText.empty()) BindProgramBases(p);
    o.text = ErrorText;
    o.result = o.text.empty() ? 0 : 1;
    FreeProgramContext(p);
    ResetLanguageState();
  } else if (reader == "task-module") {
    // Tested for currency and read as the activation of a task tests and
    // reads its module, of the kind the library holds.
    const std::string path = dir / "a.tlb";
    WriteWholeFile(path, text);
    ResetTaskState();
    ResetRecordState();
    TaskAbort = 0;
    for (const uint8_t kind : {uint8_t(9), uint8_t(8)}) {
      std::vector<uint8_t> member;
      if (!ReadLibraryMember(path, kModuleMemberType, kind, ".", member, false)) continue;
      TTaskRec* t = nullptr;
      AppendActiveTask(t);
      ResetTaskForActivation(t);
      t->Name = "a";
      t->TaskDir = dir.path();
      t->State = kTaskInitialized;
      SetCurrentTask(t);
      ModuleIsCurrent(*t, member, kind, path);
      // The relation buffer its header asks for, which the read makes
      // before it reads on (and frees again when it refuses later).
      if (member.size() >= 12) {
        size_t at = 12;
        const auto skip = [&](size_t bytes) { at += bytes ? bytes + 2 : 0; };
        skip(8 * size_t(platform::LeGetU16(member.data() + 4)));
        skip(37 * size_t(platform::LeGetU16(member.data() + 6)));
        skip(264 * size_t(platform::LeGetU16(member.data() + 8)));
        if (member.size() >= at + size_t(kModuleHeaderSize)) {
          const int32_t rel = TModuleHeader::Decode(member.data() + at).RelBufferLen;
          if (rel > 0 && rel <= KeyLimit(ModuleMemberKeys(), "", "relbuffer")) o.asked = std::max<int64_t>(o.asked, rel);
        }
      }
      member.clear();
      member.shrink_to_fit();
      DataErrorText.clear();
      ErrorText.clear();
      t->ModuleName.clear();
      t->RecordLength = 0;
      if (!ReadTaskModule(*t, path, kModuleMemberType, kind)) o.text = DataErrorText;
      FreeModuleParts(*t, kind);
      ResetTaskState();
      ResetRecordState();
      TaskAbort = 0;
    }
    o.result = o.text.empty() ? 0 : 1;
  } else {
    o.text = "no reader " + reader;
    o.result = 1;
  }
  ResetFailureState();
  return o;
}

inline CoreOutcome ReadCoreKeyText(const std::string& reader, const std::string& text) {
  return ReadCoreKeyFile(reader, CoreKeyFile(reader, text));
}

}  // namespace qvo::testkit::keylimits

namespace qvo {
// A reader's table as a test shows its parameter: the reader's name.
inline void PrintTo(const ReaderKeys& r, std::ostream* os) { *os << r.reader; }
}  // namespace qvo

