/*
 * Builds binary workbook data as byte strings whose embedded zeros count. The cell and table
 * functions lay out a body in little-endian order and hand it to Record, which puts the type and
 * length before it. Book::Stream joins such records into a workbook stream and works out where
 * each worksheet starts; CompoundFile then lays a stream out in sectors behind a header. Apart
 * from the two length limits that throw, input goes out as given, so a caller can build
 * contradictory workbooks on purpose.
 */
#include "testkit/biff_builder.h"

#include <cstring>
#include <stdexcept>

namespace qvo::testkit::biff {

namespace {

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085;

std::string Bof(uint16_t version, uint16_t kind) {
  std::string body = Le16(version) + Le16(kind) + Le16(0x0DBB) + Le16(0x07CC);
  if (version == kExcel97) body += Le32(0) + Le32(6);
  return Record(kBof, body);
}

std::string BoundSheet(uint16_t version, uint32_t offset, const std::string& name) {
  // The name's length takes one byte, so a name may have at most 255 characters. The extra zero of
  // Excel 97 marks the characters as single-byte.
  std::string body = Le32(offset) + std::string(2, '\0') + char(name.size());
  if (version == kExcel97) body += '\0';
  return Record(kBoundSheet, body + name);
}

}  // namespace

std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }
std::string LeDouble(double v) {
  uint64_t bits = 0;
  // The bits are copied unchanged and go out low half first: 1.0 becomes six zero bytes, then F0
  // 3F.
  std::memcpy(&bits, &v, 8);
  return Le32(uint32_t(bits)) + Le32(uint32_t(bits >> 32));
}

std::string Record(uint16_t type, std::string_view body) {
  // A longer body would need continuation records, which are not written here, so it is refused
  // and not split.
  if (body.size() > 8224) throw std::length_error("record body too long");
  return Le16(type) + Le16(uint16_t(body.size())) + std::string(body);
}

std::string Number(uint16_t row, uint16_t column, uint16_t xf, double value) {
  return Record(0x0203, Le16(row) + Le16(column) + Le16(xf) + LeDouble(value));
}

std::string LabelSst(uint16_t row, uint16_t column, uint32_t index) {
  return Record(0x00FD, Le16(row) + Le16(column) + Le16(0) + Le32(index));
}

std::string MulRk(uint16_t row, uint16_t first, uint16_t count, int32_t value) {
  std::string body = Le16(row) + Le16(first);
  // An RK value keeps its integer in the upper 30 bits, and bit 1 marks it as an integer: 5 is
  // stored as 22, -1 as 0xFFFFFFFE. Value must therefore fit in 30 signed bits.
  for (uint16_t k = 0; k < count; ++k) body += Le16(0) + Le32(uint32_t(value) << 2 | 2);
  return Record(0x00BD, body + Le16(uint16_t(first + count - 1)));
}

std::string Formula(uint16_t row, uint16_t column, std::string_view result) {
  // The expression is its length of 3 bytes, then the token 0x1E for an integer constant and its
  // 16-bit value. Result has to be exactly 8 bytes, as the fields after it have fixed places.
  const std::string rpn = Le16(3) + "\x1E" + Le16(42);
  return Record(0x0006, Le16(row) + Le16(column) + Le16(0) + std::string(result) + Le16(0) + Le32(0) + rpn);
}

std::string FormulaNumber(uint16_t row, uint16_t column, double value) {
  return Formula(row, column, LeDouble(value));
}

std::string FormulaBlankText(uint16_t row, uint16_t column) {
  // FF FF at the end says that the result is no number, and the leading 3 that it is an empty
  // text. The explicit length keeps the zeros, at which a plain literal would end.
  return Formula(row, column, std::string("\x03\0\0\0\0\0\xFF\xFF", 8));
}

std::string Dimensions(uint16_t version, uint32_t rows, uint16_t columns) {
  if (version == kExcel97) return Record(0x0200, Le32(0) + Le32(rows) + Le16(0) + Le16(columns) + Le16(0));
  return Record(0x0200, Le16(0) + Le16(uint16_t(rows)) + Le16(0) + Le16(columns) + Le16(0));
}

std::string Sst(const std::vector<std::string>& texts) {
  // Both counts, of uses and of distinct texts, are the list's size. Equal texts are not merged,
  // so the index in LabelSst is simply the position in Texts.
  std::string body = Le32(uint32_t(texts.size())) + Le32(uint32_t(texts.size()));
  for (const std::string& t : texts) body += Le16(uint16_t(t.size())) + '\0' + t;
  return Record(0x00FC, body);
}

std::string CodePage(uint16_t codePage) { return Record(0x0042, Le16(codePage)); }

std::string Format(uint16_t index, std::string_view code, uint16_t version) {
  if (version != kExcel97) return Record(0x041E, Le16(index) + char(code.size()) + std::string(code));
  return Record(0x041E, Le16(index) + Le16(uint16_t(code.size())) + '\0' + std::string(code));
}

std::string BoolErr(uint16_t row, uint16_t column, uint8_t value, bool isError) {
  return Record(0x0205, Le16(row) + Le16(column) + Le16(0) + char(value) + char(isError ? 1 : 0));
}

std::string Excel5Label(uint16_t row, uint16_t column, std::string_view text) {
  return Record(0x0204, Le16(row) + Le16(column) + Le16(0) + Le16(uint16_t(text.size())) + std::string(text));
}

std::string Excel5String(std::string_view text) {
  return Record(0x0207, Le16(uint16_t(text.size())) + std::string(text));
}

std::string Xf(uint16_t format) { return Record(0x00E0, Le16(0) + Le16(format) + std::string(16, '\0')); }

std::string Book::Stream() const {
  std::vector<size_t> list = entries;
  if (list.empty())
    for (size_t k = 0; k < sheets.size(); ++k) list.push_back(k);
  // The globals' length is known before the offsets that it carries.
  size_t head = Bof(version, 0x0005).size() + globals.size() + Record(kEof, "").size();
  // The offset's value does not change an entry's size, so 0 stands in for it. Two Excel 97 sheets
  // "A" and "B" without globals give 20 + 4 + 13 + 13 = 50, the offset of the first sheet; if that
  // one has no records, the second starts at 74.
  for (size_t k : list) head += BoundSheet(version, 0, sheets[k].name).size();
  std::vector<uint32_t> offsets;
  std::string body;
  for (const Sheet& s : sheets) {
    offsets.push_back(uint32_t(head + body.size()));
    body += Bof(version, 0x0010) + s.records + Record(kEof, "");
  }
  std::string out = Bof(version, 0x0005) + globals;
  // Entries index the sheets, so each must be below their count. Two entries with the same index
  // carry the same offset, and a sheet that no entry names is still in the body.
  for (size_t k : list) out += BoundSheet(version, offsets[k], sheets[k].name);
  return out + Record(kEof, "") + body;
}

std::string CompoundFile(std::string_view streamName, std::string stream) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD, kNone = 0xFFFFFFFF;
  if (stream.size() < 4096) stream.resize(4096, '\0');
  const uint32_t size = uint32_t(stream.size());
  // Sectors of 512 bytes while the header's sector table reaches; past that,
  // the format's later sectors of 4096 bytes (with a header of that size).
  uint32_t sector = 512;
  auto fatSectorsFor = [&](uint32_t sectorSize) {
    const uint32_t streamSectors = uint32_t((uint64_t(size) + sectorSize - 1) / sectorSize), perSector = sectorSize / 4;
    // The table also has an entry for the directory sector and for each of its own sectors, so its
    // size is raised until all fit. 4096 bytes in sectors of 512 need 8 + 1 + 1 = 10 entries, and
    // one table sector holds 128.
    uint32_t fat = 1;
    while (uint64_t(fat) * perSector < uint64_t(streamSectors) + 1 + fat) ++fat;
    return fat;
  };
  if (fatSectorsFor(512) > 109) sector = 4096;
  const uint32_t fatSectors = fatSectorsFor(sector);
  if (fatSectors > 109) throw std::length_error("stream too long for a header-only sector table");
  // The padding to whole sectors comes after Size was taken, so the directory entry gives the
  // length without it.
  stream.resize((stream.size() + sector - 1) / sector * sector, '\0');
  const uint32_t streamSectors = uint32_t(stream.size() / sector), dirSector = streamSectors;
  const bool large = sector == 4096;

  std::string header = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0') + Le16(0x003E) +
                       Le16(large ? 4 : 3) + Le16(0xFFFE) + Le16(large ? 12 : 9) + Le16(6) + std::string(6, '\0') +
                       Le32(large ? 1 : 0) + Le32(fatSectors) + Le32(dirSector) + Le32(0) + Le32(4096) + Le32(kEnd) +
                       Le32(0) + Le32(kEnd) + Le32(0);
  // Sectors are numbered from 0 after the header: the stream, one directory sector, then the
  // allocation table. The 109 places fill the header up to byte 512.
  for (uint32_t k = 0; k < 109; ++k) header += Le32(k < fatSectors ? dirSector + 1 + k : kFree);
  header.resize(sector, '\0');

  // Makes one directory entry of 128 bytes. The name is widened to 16-bit characters in 64 bytes
  // with its terminator, so it may have at most 31 characters; its length counts bytes and the
  // terminator, 22 for "Root Entry".
  auto entry = [](std::string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t length) {
    std::string e;
    for (char c : name) e += Le16(uint8_t(c));
    e.resize(64, '\0');
    e += Le16(name.empty() ? 0 : uint16_t(2 * name.size() + 2));
    e += char(type);
    e += char(1);  // black
    e += Le32(kNone) + Le32(kNone) + Le32(child) + std::string(16 + 4 + 16, '\0') + Le32(start) + Le32(length) +
         Le32(0);
    return e;
  };
  std::string dir = entry("Root Entry", 5, 1, kEnd, 0) + entry(streamName, 2, kNone, 0, size);
  while (dir.size() < sector) dir += entry("", 0, kNone, 0, 0);

  std::string fat;
  // Each stream sector names the next one and the last ends the chain; the directory is a chain of
  // one sector.
  for (uint32_t k = 0; k < streamSectors; ++k) fat += Le32(k + 1 < streamSectors ? k + 1 : kEnd);
  fat += Le32(kEnd);
  for (uint32_t k = 0; k < fatSectors; ++k) fat += Le32(kFatSector);
  fat.resize(size_t(fatSectors) * sector, '\xFF');
  return header + stream + dir + fat;
}

}  // namespace qvo::testkit::biff
