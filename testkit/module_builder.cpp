/*
 * Builds the bytes of a task module from the builder's fields, as a row of blocks that each end in
 * a checksum. Member puts them in order: a short block of counts, the tables it counts, the
 * header, then the tables whose counts and lengths the header holds. An empty block leaves no
 * bytes at all, so only those counts tell what follows. Header and Member work from the same
 * fields but separately, so a change to a table, its entry size or the condition for writing it
 * has to be made in both.
 */
#include "testkit/module_builder.h"

#include <algorithm>
#include <cstring>

namespace qvo::testkit {

namespace {

// Low byte first; higher bits of V are dropped. The string must already reach past At + 1, as
// nothing here makes it longer.
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}
// Writes a length byte and then the text, cut to Max, so the field takes Max + 1 bytes: a name of
// at most 17 at offset 9 fills 9 to 26, and the next field starts at 27. Bytes after a shorter
// text are left as they were. Max may not exceed 255, or the length byte would overflow.
void PutStr(std::string& s, size_t at, const std::string& v, size_t max) {
  const size_t n = std::min(v.size(), max);
  s[at] = char(n);
  for (size_t i = 0; i < n; ++i) s[at + 1 + i] = v[i];
}
std::string Le16(uint32_t v) {
  std::string s(2, '\0');
  Put16(s, 0, v);
  return s;
}

// Fixed-size entries joined.
std::string Join(const std::vector<std::string>& parts, size_t size) {
  // Longer entries are cut and shorter ones filled with zeros, so that entry n always starts at n
  // times Size.
  std::string out;
  for (const std::string& p : parts) {
    std::string e = p.substr(0, size);
    e.resize(size, '\0');
    out += e;
  }
  return out;
}

// Reads the 16-bit number, low byte first, that stands 16 bytes into the first item's value. Block
// numbers count from 1, hence the - 1. Gives 0 when there is no item or the block ends before the
// number does.
uint16_t DCount(const TTaskDescription& d) {
  if (d.Blocks.empty() || d.Items.empty()) return 0;
  const auto& b = d.Blocks[size_t(d.Items[0].Block - 1)];
  const size_t at = size_t(d.Items[0].Offset) + 16;
  return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

}  // namespace

// A CRC with polynomial 0x1021 starting from 0, where each byte enters at the low end of the
// register after the shift. It is therefore not the common table form, which mixes the byte into
// the table index: that one gives the same result only if two zero bytes are added to the data
// here. The single byte 01 gives 0001, the bytes 01 00 give 0100, and 01 00 00 give 1021.
uint16_t ModuleCrc16(const std::string& data) {
  // Shifting a byte in bit by bit is linear: the eight shifts of the
  // register's high byte are looked up once for all (modules of tens of
  // megabytes are built).
  static const std::array<uint16_t, 256> shifted = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned high = 0; high < 256; ++high) {
      uint16_t crc = uint16_t(high << 8);
      for (int bit = 0; bit < 8; ++bit) crc = uint16_t((crc << 1) ^ ((crc & 0x8000) ? 0x1021 : 0));
      t[high] = crc;
    }
    return t;
  }();
  uint16_t crc = 0;
  // The high byte leaves the register and picks its table entry; the low byte moves up and the new
  // byte takes its place.
  for (unsigned char byte : data) crc = uint16_t(shifted[crc >> 8] ^ uint16_t(crc << 8) ^ byte);
  return crc;
}

// Empty data gives nothing, not even a checksum, so callers can pass tables without asking whether
// they hold anything.
std::string ModuleBlock(const std::string& bytes) {
  if (bytes.empty()) return {};
  return bytes + Le16(ModuleCrc16(bytes));
}

// A length set by the test, 0 included, is taken as it is; a negative one means that it is worked
// out. The result is never below 21: a value end of 10 with a count of 4 makes 14 and is raised to
// 21.
int32_t TaskModuleBuilder::RecordLength() const {
  if (recordLength >= 0) return recordLength;
  TTaskDescription d;
  description.Build(d);
  return std::max<int32_t>(description.ValueEnd() + DCount(d), 21);
}

int32_t TaskModuleBuilder::RelBufferLength() const {
  if (relBufferLen >= 0) return relBufferLen;
  TTaskDescription d;
  description.Build(d);
  return description.RelBufferLength();
}

// The patches go over the finished value bytes and change neither the size nor the number of
// blocks, so the sizes Member writes still hold. Items count from 1; a patch for an item that does
// not exist is passed over, and bytes that would fall behind the end of the block are dropped.
void TaskModuleBuilder::BuildDescription(TTaskDescription& d) const {
  description.Build(d);
  for (const ModuleRecordPatch& p : recordPatches) {
    if (p.item < 1 || p.item > d.Items.size()) continue;
    const TDescrItem& it = d.Items[p.item - 1];
    auto& block = d.Blocks[size_t(it.Block - 1)];
    for (size_t i = 0; i < p.bytes.size(); ++i) {
      // For an item at offset 4 and a patch at offset 2, the third byte (i = 2) lands at 8 in the
      // item's block.
      const size_t at = size_t(it.Offset) + size_t(p.offset) + i;
      if (at < block.size()) block[at] = uint8_t(p.bytes[i]);
    }
  }
}

std::string TaskModuleBuilder::CaseContents() const {
  std::string out;
  for (const std::string& v : caseValues) {
    // The length counts the letter C as well as the value: "AB" is written as 3, C, A, B. A value
    // may have at most 254 characters for the sum to fit its byte.
    out += char(v.size() + 1);
    out += 'C';
    out += v;
  }
  return out;
}

std::string TaskModuleBuilder::Header(uint8_t kind) const {
  // Built without the record patches, so a patched value never changes the counts or lengths given
  // here.
  TTaskDescription d;
  description.Build(d);
  // Everything is put at fixed offsets, and places not set below stay zero. Member announces the
  // length 267 in its first block, so the two must agree.
  std::string h(267, '\0');
  Put32(h, 0, uint32_t(ssdText));
  Put32(h, 4, uint32_t(ssdTextLen));
  h[8] = char(kind);
  PutStr(h, 9, moduleName, 17);
  Put32(h, 27, uint32_t(ssdStart));
  Put32(h, 31, uint32_t(ssdLength));
  PutStr(h, 35, validityPeriod, 8);
  PutStr(h, 44, translationPeriod, 8);
  Put16(h, 53, programSection);
  Put32(h, 55, uint32_t(optionWord));
  h[59] = char(linkOptA);
  // One value serves twice: whether it is zero goes to offset 60, the length itself to 239.
  const int32_t rel = RelBufferLength();
  h[60] = char(rel != 0 ? 1 : 0);
  Put16(h, 61, uint16_t(runOptionA));
  Put16(h, 63, uint16_t(runOptionB));
  h[65] = char(refreshAll);
  Put32(h, 66, uint32_t(RecordLength()));
  h[70] = char(in2Mask.empty() ? 0 : 1);
  h[71] = char(mask2.empty() ? 0 : 1);
  h[73] = syncLetter;
  h[74] = char(syncIndexNo);
  PutStr(h, 75, identDef, 59);
  // Without sheets the whole CASE part stays zero, and Member leaves out its blocks under the same
  // condition.
  if (!sheets.empty()) {
    h[135] = 1;
    Put16(h, 136, caseFieldNo);
    PutStr(h, 138, caseFieldName, 30);
    h[169] = char(caseFlag);
    Put16(h, 170, caseItemNo);
    const std::string contents = CaseContents();
    Put32(h, 172, uint32_t(contents.size()));
    Put32(h, 176, uint32_t(contents.size()));
    Put16(h, 180, uint16_t(caseValues.size()));
    Put16(h, 235, uint16_t(sheets.size()));
  }
  Put16(h, 208, uint16_t(labels.size()));
  // The sum of the text lengths, equal to the size of the label text block that Member writes
  // without its checksum.
  size_t labelBytes = 0;
  for (const ModuleLabel& l : labels) labelBytes += l.text.size();
  Put32(h, 214, uint32_t(labelBytes));
  h[218] = char(labelMode);
  Put16(h, 190, uint16_t(linkedTable.size()));
  Put16(h, 192, uint16_t(linkedList.size()));
  Put16(h, 194, uint16_t(d.Items.size()));
  Put16(h, 196, uint16_t(d.Blocks.size()));
  Put16(h, 198, uint16_t(texts.size()));
  size_t textBytes = 0;
  for (const std::string& t : texts) textBytes += t.size();
  Put32(h, 204, uint32_t(textBytes));
  Put16(h, 219, uint16_t(fieldTexts.size()));
  Put16(h, 221, uint16_t(linkFields.size()));
  Put16(h, 223, uint16_t(linkDeps.size()));
  Put16(h, 225, uint16_t(d.Counters.size()));
  Put16(h, 227, uint16_t(in2Mask.size()));
  Put16(h, 229, uint16_t(mask2.size()));
  // Counted for kind 9 only, because Member writes these two tables for that kind alone; other
  // kinds must show 0 or a reader would look for blocks that are not there.
  Put16(h, 231, uint16_t(kind == 9 ? zItems.size() : 0));
  Put16(h, 233, uint16_t(kind == 9 ? baseTables.size() : 0));
  Put16(h, 237, uint16_t(keys.size()));
  Put32(h, 239, uint32_t(rel));
  h[243] = char(formNames.empty() ? 0 : 1);
  Put32(h, 244, uint32_t(formMapStamp[0]));
  Put32(h, 248, uint32_t(formMapStamp[1]));
  Put16(h, 252, uint16_t(formNames.size()));
  Put16(h, 254, uint16_t(legendColumns.size()));
  Put16(h, 256, uint16_t(editorCommands.size()));
  Put32(h, 262, uint32_t(editorTexts.size()));
  h[266] = char(identFlag);
  return h;
}

std::string TaskModuleBuilder::Member(uint8_t kind) const {
  // Here the record patches are applied, so they reach the value blocks written below.
  TTaskDescription d;
  BuildDescription(d);
  std::string out;
  // Stands before the header because it gives the header's length and the counts of the three
  // tables that come between them.
  std::string b1(10, '\0');
  Put16(b1, 0, 70);
  Put16(b1, 2, 267);
  Put16(b1, 4, uint16_t(identItems.size()));
  Put16(b1, 6, uint16_t(symbolStates.size()));
  Put16(b1, 8, uint16_t(sourceStamps.size()));
  out += ModuleBlock(b1);
  std::string ident;
  for (const auto& i : identItems) {
    std::string e(8, '\0');
    Put32(e, 0, uint32_t(i[0]));
    Put32(e, 4, uint32_t(i[1]));
    ident += e;
  }
  out += ModuleBlock(ident);
  out += ModuleBlock(Join(symbolStates, 37));
  out += ModuleBlock(Join(sourceStamps, 264));
  out += ModuleBlock(Header(kind));
  // 6, 7: linked tasks.
  std::string linked;
  for (const ModuleLinkedTask& l : linkedTable) {
    // The name takes bytes 0 to 17, the period offset 18 to 21 and the flag 22; the rest stays
    // zero.
    std::string e(32, '\0');
    PutStr(e, 0, l.name, 17);
    Put32(e, 18, uint32_t(l.periodOffset));
    e[22] = char(l.flag);
    linked += e;
  }
  out += ModuleBlock(linked);
  std::string list;
  for (uint16_t n : linkedList) list += Le16(n);
  out += ModuleBlock(list);
  // 8, 9: description items and value blocks.
  std::string items;
  for (const TDescrItem& it : d.Items) {
    std::string e(9, '\0');
    e[0] = it.Kind;
    Put16(e, 1, it.Parent);
    Put16(e, 3, it.Block);
    Put32(e, 5, uint32_t(it.Offset));
    items += e;
  }
  out += ModuleBlock(items);
  // All the sizes come first, in one block; then each value block follows in the same order with
  // its own checksum. The first eight bytes of an entry stay zero.
  std::string entries;
  for (const auto& b : d.Blocks) {
    std::string e(12, '\0');
    Put32(e, 8, uint32_t(b.size()));
    entries += e;
  }
  out += ModuleBlock(entries);
  for (const auto& b : d.Blocks) out += ModuleBlock(std::string(b.begin(), b.end()));
  // 10, 11: text table.
  std::string textEntries, textBuffer;
  for (const std::string& t : texts) {
    std::string e(5, '\0');
    // The offset is taken before the text is added: "AB" and "C" start at 0 and 2.
    Put32(e, 0, uint32_t(textBuffer.size()));
    // Only the length byte stops at 255; the buffer gets the whole text, so later offsets and the
    // header's total still count all of it.
    e[4] = char(std::min<size_t>(t.size(), 255));
    textEntries += e;
    textBuffer += t;
  }
  out += ModuleBlock(textEntries);
  out += ModuleBlock(textBuffer);
  // 12, 13: label overrides and their texts.
  std::string labelEntries, labelBuffer;
  for (const ModuleLabel& l : labels) {
    std::string e(6, '\0');
    Put16(e, 0, l.element);
    // An entry holds the start of its text but no length.
    Put32(e, 2, uint32_t(labelBuffer.size()));
    labelEntries += e;
    labelBuffer += l.text;
  }
  out += ModuleBlock(labelEntries);
  out += ModuleBlock(labelBuffer);
  // 14, 15: editor.
  out += ModuleBlock(Join(editorCommands, 112));
  out += ModuleBlock(editorTexts);
  // 16, 17, 18: field texts, link fields, dependent values.
  std::string ft;
  for (size_t i = 0; i < fieldTexts.size(); ++i) {
    std::string e(260, '\0');
    // Field texts are numbered from 1, by their place in the list. The text field starts at 4 and
    // takes 256 bytes with its length, which fills the entry's 260.
    Put16(e, 0, uint16_t(i + 1));
    PutStr(e, 4, fieldTexts[i], 255);
    ft += e;
  }
  out += ModuleBlock(ft);
  std::string lf;
  for (const ModuleLinkField& f : linkFields) {
    std::string e(35, '\0');
    PutStr(e, 0, f.name, 30);
    Put16(e, 31, f.linkNo);
    lf += e;
  }
  out += ModuleBlock(lf);
  std::string ld;
  for (const ModuleLinkDep& x : linkDeps) {
    std::string e(18, '\0');
    Put16(e, 0, x.item);
    e[2] = x.type;
    e[3] = char(x.source);
    Put32(e, 4, uint32_t(x.sourceOffset));
    Put16(e, 8, x.sourceAdd);
    Put32(e, 12, uint32_t(x.targetOffset));
    Put16(e, 16, x.length);
    ld += e;
  }
  out += ModuleBlock(ld);
  // The counters block.
  std::string counters;
  for (const TCounterEntry& c : d.Counters) {
    // The saved value takes bytes 26 to 38, right up to the repetition at 39; the bytes before it
    // and the two at 41 stay zero.
    std::string e(45, '\0');
    PutStr(e, 26, c.SavedValue, 12);
    Put16(e, 39, uint16_t(c.SavedRepetition));
    Put16(e, 43, c.Item);
    counters += e;
  }
  out += ModuleBlock(counters);
  // The keys block.
  std::string k;
  for (const ModuleKey& key : keys) {
    std::string e(62, '\0');
    PutStr(e, 0, key.description, 59);
    e[60] = char(key.length);
    e[61] = char(key.duplicates);
    k += e;
  }
  out += ModuleBlock(k);
  // 21, 22: masks.
  out += ModuleBlock(in2Mask);
  out += ModuleBlock(mask2);
  // 23, 24: Z items and base tables (reduced modules).
  if (kind == 9) {
    // The entries are cut to 11 bytes each, and the header counts entries, not bytes.
    out += ModuleBlock(Join(zItems, 11));
    std::string be;
    for (const std::string& b : baseTables) {
      std::string e(12, '\0');
      Put32(e, 8, uint32_t(b.size()));
      be += e;
    }
    out += ModuleBlock(be);
    for (const std::string& b : baseTables) out += ModuleBlock(b);
  }
  // 25 to 28: form map (places and levels zero-filled unless given).
  if (!formNames.empty()) {
    out += ModuleBlock(Join(formNames, 31));
    // With two names the missing places become 56 zero bytes. The header holds only the number of
    // names, so places that are given must be as many as the names; the same goes for the levels.
    out += ModuleBlock(formPlaces.empty() ? std::string(formNames.size() * 28, '\0') : Join(formPlaces, 28));
    out += ModuleBlock(formLevels.empty() ? std::string(formNames.size() * 18, '\0') : Join(formLevels, 18));
    out += ModuleBlock(Join(legendColumns, 40));
  }
  // 29, 30: CASE values and the insert-sheet table, then each sheet's parts.
  if (!sheets.empty()) {
    // The same bytes whose length Header gives at 172 and 176, which is why both take them from
    // CaseContents.
    out += ModuleBlock(CaseContents());
    std::string table;
    for (const ModuleSheet& v : sheets) {
      // One entry of 82 bytes for each sheet, with flags and counts for the sheet's own tables;
      // whatever is not set stays zero.
      std::string e(82, '\0');
      e[0] = char(v.in2Mask.empty() ? 0 : 1);
      e[1] = char(v.mask2.empty() ? 0 : 1);
      e[2] = char(v.zItems.empty() ? 0 : 1);
      Put32(e, 3, 0x11111111);  // a pointer slot: nothing usable on disk
      Put16(e, 7, uint16_t(v.in2Mask.size()));
      Put16(e, 13, uint16_t(v.mask2.size()));
      Put16(e, 19, uint16_t(v.zItems.size()));
      Put16(e, 25, uint16_t(v.baseTables.size()));
      e[27] = char(v.formNames.empty() ? 0 : 1);
      Put32(e, 28, uint32_t(v.formMapStamp[0]));
      Put32(e, 32, uint32_t(v.formMapStamp[1]));
      Put16(e, 60, uint16_t(v.formNames.size()));
      table += e;
    }
    out += ModuleBlock(table);
    // The parts follow only after the whole table, sheet by sheet in the table's order, each
    // sheet's masks first.
    for (const ModuleSheet& v : sheets) {
      out += ModuleBlock(v.in2Mask);
      out += ModuleBlock(v.mask2);
      if (kind == 9) {
        out += ModuleBlock(Join(v.zItems, 11));
        std::string be;
        for (const std::string& b : v.baseTables) {
          std::string e(12, '\0');
          Put32(e, 8, uint32_t(b.size()));
          be += e;
        }
        out += ModuleBlock(be);
        for (const std::string& b : v.baseTables) out += ModuleBlock(b);
      }
      if (!v.formNames.empty()) {
        out += ModuleBlock(Join(v.formNames, 31));
        out += ModuleBlock(v.formPlaces.empty() ? std::string(v.formNames.size() * 28, '\0') : Join(v.formPlaces, 28));
        // A sheet's levels are always zeros, 18 bytes for each name; unlike the module's own, they
        // cannot be given.
        out += ModuleBlock(std::string(v.formNames.size() * 18, '\0'));
      }
    }
  }
  return out;
}

}  // namespace qvo::testkit
