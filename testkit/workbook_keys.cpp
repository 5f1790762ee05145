/*
 * Builds test workbooks, binary or Office Open XML, from a text of keys that says how many or how
 * large their parts are. Parse sorts the keys into outer ones and lists of entries, and both
 * builders walk the outer keys in order, looking lists up by index. The binary side gathers
 * records in memory under a size limit and computes sheet offsets before it joins the pieces; the
 * XML side collects the start of each member and then streams them, padded to size, through
 * ZipWriter. Counts may exceed the entries given, and the rest take default values.
 */
#include "testkit/workbook_keys.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "testkit/biff_builder.h"
#include "testkit/keylimits.h"

namespace qvo::testkit::workbookkeys {

namespace {

using biff::Le16;
using biff::Le32;

struct Item {
  std::string key, value;
  // Text without leading digits gives 0, so a malformed value counts as none.
  int64_t Number() const { return std::strtoll(value.c_str(), nullptr, 10); }
};
using Entry = std::vector<Item>;

// One list a count opened: the count and the entries given.
struct List {
  std::string key;
  // The number claimed in the text; it may be more or less than the entries given, and may be
  // negative.
  int64_t count = 0;
  std::vector<Entry> entries;
  // As many entries as the count says or the text gives.
  size_t Size() const { return std::max<size_t>(size_t(std::max<int64_t>(count, 0)), entries.size()); }
  // Null stands for an entry that was counted but not described: with a count of 5 and two
  // entries, Size is 5 and places 2 to 4 give null.
  const Entry* At(size_t k) const { return k < entries.size() ? &entries[k] : nullptr; }
};

// The keys of the text in their order: the outermost ones, each list with
// its entries in the place of its count.
struct KeyText {
  std::vector<Item> outer;  // a list's count stands here too, Value its index in Lists
  std::vector<List> lists;
};

// An outer key met inside a list goes to the outer items but does not close the list, so later
// keys still join its current entry.
KeyText Parse(const std::string& text, std::initializer_list<const char*> listKeys) {
  KeyText t;
  List* list = nullptr;
  bool open = false;  // an entry of List has begun
  // An entry already begun is just closed; with none begun an empty one is added, so an entry
  // without keys keeps its place in the list.
  const auto endEntry = [&] {
    if (list) {
      if (!open) list->entries.emplace_back();
      open = false;
    }
  };
  keylimits::ForEachKeyLine(text, endEntry, [&](const std::string& key, const std::string& value) {
    Item item{key, value};
    if (std::find_if(listKeys.begin(), listKeys.end(), [&](const char* k) { return item.key == k; }) != listKeys.end()) {
      // The list is stored before its outer item, whose value is then the index: "strings" with 5
      // as the first list gives a count of 5 here and an outer value of "0".
      t.lists.push_back({item.key, item.Number(), {}});
      t.outer.push_back({item.key, std::to_string(t.lists.size() - 1)});
      // Adding a list may move the earlier ones in memory, so the pointer is taken anew each time
      // and is used only for the newest list.
      list = &t.lists.back();
      open = false;
      return;
    }
    static const std::initializer_list<std::string_view> kOuter = {
        "recordLength", "continues", "styles", "relationships", "workbookBytes", "relsBytes", "stylesBytes", "sharedBytes"};
    if (list && std::find(kOuter.begin(), kOuter.end(), item.key) == kOuter.end()) {
      if (!open) list->entries.emplace_back();
      open = true;
      list->entries.back().push_back(std::move(item));
    } else {
      t.outer.push_back(std::move(item));
    }
  });
  return t;
}

// --- The binary workbook -----------------------------------------------------

// A record of any length its field holds (the builder's own stops at what
// writers write).
std::string Raw(uint16_t type, std::string_view body) {
  // The length field has 16 bits and agrees with the body only up to 65535 bytes.
  return Le16(type) + Le16(uint16_t(body.size())) + std::string(body);
}

// A record whose body runs on in continuation records, each at most 8224
// bytes; a text's characters cut by a part's end go on after a byte of
// their flags.
class Continued {
 public:
  // One empty part from the start, so that the last part can be used at once and Records has a
  // first body even when nothing was put.
  explicit Continued(uint16_t type) : type_(type) { parts_.emplace_back(); }
  void Put(std::string_view bytes) {
    bytes_ += bytes.size();
    while (!bytes.empty()) {
      // A new part begins only when bytes are still waiting, so a body of exactly 8224 bytes gets
      // no empty continuation. Bytes cut here go on without a flag byte, unlike characters.
      if (parts_.back().size() >= kPart) parts_.emplace_back();
      const size_t n = std::min(bytes.size(), kPart - parts_.back().size());
      parts_.back().append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  // Count characters, one byte each or two with Wide.
  void Chars(int64_t count, bool wide) {
    const size_t unit = wide ? 2 : 1;
    for (int64_t left = count; left > 0;) {
      // The unit is tested whole, so a wide character is never split: with one byte left the part
      // is closed short. After the flag byte a continuation takes 8223 narrow or 4111 wide
      // characters. A label of 9000 characters has 9 bytes before them, so 8215 stand in the first
      // part and 785 in the second.
      if (parts_.back().size() + unit > kPart) parts_.push_back(std::string(1, wide ? '\1' : '\0'));
      const int64_t n = std::min<int64_t>(left, int64_t((kPart - parts_.back().size()) / unit));
      if (wide)
        for (int64_t i = 0; i < n; ++i) parts_.back().append("x\0", 2);
      else
        parts_.back().append(size_t(n), 'x');
      left -= n;
    }
    bytes_ += size_t(std::max<int64_t>(count, 0)) * unit;
  }
  // The bytes put so far, the continuation flags and record heads left out.
  size_t Bytes() const { return bytes_; }
  std::string Records() const {
    std::string out = Raw(type_, parts_[0]);
    // The first part alone carries the record's own type; the others follow as continuations in
    // order.
    for (size_t k = 1; k < parts_.size(); ++k) out += Raw(0x003C, parts_[k]);
    return out;
  }

 private:
  static constexpr size_t kPart = 8224;
  uint16_t type_;
  size_t bytes_ = 0;
  std::vector<std::string> parts_;
};

std::string Bof(uint16_t kind) { return Raw(0x0809, Le16(0x0600) + Le16(kind) + Le16(0x0DBB) + Le16(0x07CC) + Le32(0) + Le32(6)); }
const std::string kEof = Raw(0x000A, "");

// The first item with the key wins, and a null entry gives the default, so callers need no check
// of their own.
int64_t Value(const Entry* e, const char* key, int64_t otherwise) {
  if (e)
    for (const Item& i : *e)
      if (i.key == key) return i.Number();
  return otherwise;
}

// The table of shared texts, or nothing where it would pass Room: the stream
// could not take it, and a list at its count's limit would take minutes.
std::string SharedTexts(const List& l, size_t room) {
  Continued sst(0x00FC);
  // Both totals are the claimed count, even when more entries are given and written below.
  sst.Put(Le32(uint32_t(l.count)) + Le32(uint32_t(l.count)));
  for (size_t k = 0; k < l.Size(); ++k) {
    // Checked before each text, so the last one may still pass Room; the caller's own limit then
    // drops the whole table.
    if (sst.Bytes() > room) return {};
    const Entry* e = l.At(k);
    const int64_t length = Value(e, "length", 1), runs = Value(e, "runs", 0), phonetic = Value(e, "phonetic", 0);
    const bool wide = Value(e, "wide", 0) != 0;
    // The flags tell which of the two optional fields follow and therefore come first: a wide text
    // with runs and no phonetic part gives 1 + 8 = 9.
    sst.Put(Le16(uint16_t(length)) + char((wide ? 1 : 0) | (runs ? 8 : 0) | (phonetic ? 4 : 0)));
    if (runs) sst.Put(Le16(uint16_t(runs)));
    if (phonetic) sst.Put(Le32(uint32_t(phonetic)));
    sst.Chars(length, wide);
    for (int64_t r = 0; r < runs; ++r) sst.Put(Le16(uint16_t(r)) + Le16(0));
    // The phonetic bytes are claimed only: the table ends before them.
  }
  return sst.Records();
}

// A worksheet's records from its entry's keys, each key standing again
// adding its records again; Room the bytes the stream may still take.
std::string SheetRecords(const Entry* e, size_t room) {
  std::string out;
  // Shared by all keys of the entry: each key that writes cells leaves it on a later row, so cells
  // of different keys do not fall on the same row.
  uint32_t row = 0;
  // A record that does not fit is left out whole. The cells loop stops on the first refusal; the
  // other keys just go on to the next key.
  auto add = [&](const std::string& r) {
    if (out.size() + r.size() > room) return false;
    out += r;
    return true;
  };
  if (!e) return out;
  for (const Item& i : *e) {
    const int64_t n = i.Number();
    if (i.key == "rows") {
      // The number is only claimed in this record; no rows or cells are written for it, nor for
      // "columns" below.
      add(Raw(0x0200, Le32(0) + Le32(uint32_t(n)) + Le16(0) + Le16(1) + Le16(0)));
    } else if (i.key == "columns") {
      add(Raw(0x0200, Le32(0) + Le32(1) + Le16(0) + Le16(uint16_t(n)) + Le16(0)));
    } else if (i.key == "cells") {
      // The counter goes up before the row test, so the row changes after column 255: 300 cells
      // fill row 0 and columns 0 to 43 of row 1, and the next key starts at row 2.
      for (int64_t k = 0; k < n; ++k, row += (k % 256 == 0))
        if (!add(Raw(0x027E, Le16(uint16_t(row)) + Le16(uint16_t(k % 256)) + Le16(0) + Le32(uint32_t(1) << 2 | 2)))) break;
      ++row;
    } else if (i.key == "mulCells") {
      std::string body = Le16(uint16_t(row)) + Le16(0);
      for (int64_t k = 0; k < n; ++k) body += Le16(0) + Le32(uint32_t(1) << 2 | 2);
      // The record ends with its last column, 2 for three cells; the maximum keeps it at 0 when
      // there are none. At 6 bytes a cell, the 16-bit length holds for up to 10921 cells.
      add(Raw(0x00BD, body + Le16(uint16_t(std::max<int64_t>(n, 1) - 1))));
      ++row;
    } else if (i.key == "label") {
      Continued label(0x0204);
      label.Put(Le16(uint16_t(row)) + Le16(0) + Le16(0) + Le16(uint16_t(n)) + '\0');
      label.Chars(n, false);
      add(label.Records());
      ++row;
    } else if (i.key == "formulaText") {
      const std::string rpn = Le16(3) + "\x1E" + Le16(42);
      // The text is not in this record but in the one added next, so nothing may come between
      // them. The explicit length 8 keeps the zero bytes, at which a plain literal would end.
      add(Raw(0x0006, Le16(uint16_t(row)) + Le16(0) + Le16(0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + Le16(0) +
                          Le32(0) + rpn));
      Continued text(0x0207);
      text.Put(Le16(uint16_t(n)) + '\0');
      text.Chars(n, false);
      add(text.Records());
      ++row;
    }
  }
  return out;
}

// --- The Office Open XML workbook ---------------------------------------------

const std::string kNs =
    " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A member: its start, what fills it up to Size bytes (comments, which no
// reader counts, each shorter than any run of text a reader refuses), and
// its end.
struct Member {
  std::string name, head, tail;
  // Zero, or anything below head plus tail, adds no filler; the member is never cut.
  uint64_t size = 0;
};

// Writes a zip archive member by member without holding the packed data in memory. Call Add for
// each member, then Finish once; without Finish the file is closed but has no directory. Offsets
// and sizes are kept in 32 bits, so the archive and each member must stay below 4 GiB.
class ZipWriter {
 public:
  explicit ZipWriter(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write " + path);
  }
  ~ZipWriter() {
    if (f_) std::fclose(f_);
  }
  void Add(const Member& m) {
    // Compared before subtracting, because the unsigned difference would wrap for a size smaller
    // than head and tail.
    const uint64_t fill = m.size > m.head.size() + m.tail.size() ? m.size - m.head.size() - m.tail.size() : 0;
    Central c{m.name, uint32_t(std::ftell(f_)), 0, 0, uint32_t(m.head.size() + fill + m.tail.size())};
    // A placeholder: checksum and packed size are still zero and become known only after packing.
    // The final header has the same length, so it can be written over this one.
    Write(Header(0x04034b50, c, false));
    z_stream z{};
    // The negative window size asks for a raw deflate stream without the zlib header and trailer,
    // as zip members need.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uint32_t crc = crc32(0, nullptr, 0);
    auto feed = [&](const char* p, size_t n, bool last) {
      crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
      z.avail_in = uInt(n);
      unsigned char out[1 << 16];
      // A full output buffer means more may be waiting, so deflate is called again until it leaves
      // space. By then the input is used up, and the caller may change or free its buffer.
      do {
        z.next_out = out;
        z.avail_out = sizeof out;
        deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        const size_t got = sizeof out - z.avail_out;
        std::fwrite(out, 1, got, f_);
        c.packed += uint32_t(got);
      } while (z.avail_out == 0 || (last && z.avail_in));
    };
    feed(m.head.data(), m.head.size(), false);
    // Exactly 65536 bytes with the comment marks, so each full piece is a complete comment. A
    // remainder would cut one open and is made of spaces instead: a fill of 70000 gives one
    // comment and 4464 spaces.
    std::string filler = "<!--" + std::string(65536 - 8, ' ') + "-->\n";
    for (uint64_t left = fill; left > 0;) {
      const size_t n = size_t(std::min<uint64_t>(left, filler.size()));
      if (n < filler.size()) filler = std::string(n, ' ');  // the last piece: spaces
      feed(filler.data(), n, false);
      left -= n;
    }
    // The tail comes last in every member, and its flag makes deflate finish the stream.
    feed(m.tail.data(), m.tail.size(), true);
    deflateEnd(&z);
    c.crc = crc;
    const long end = std::ftell(f_);
    std::fseek(f_, long(c.offset), SEEK_SET);
    Write(Header(0x04034b50, c, false));
    // Back to the end, or the next member would overwrite this one's data.
    std::fseek(f_, end, SEEK_SET);
    central_.push_back(c);
  }
  void Finish() {
    const uint32_t start = uint32_t(std::ftell(f_));
    for (const Central& c : central_) Write(Header(0x02014b50, c, true));
    // The end record needs the directory's start and length, so the position is read before and
    // after its entries are written.
    const uint32_t size = uint32_t(std::ftell(f_)) - start;
    Write(Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(uint16_t(central_.size())) + Le16(uint16_t(central_.size())) +
          Le32(size) + Le32(start) + Le16(0));
    std::fclose(f_);
    // Cleared so that the destructor does not close the file a second time; nothing can be added
    // from here on.
    f_ = nullptr;
  }

 private:
  struct Central {
    std::string name;
    uint32_t offset, crc, packed, size;
  };
  static std::string Header(uint32_t signature, const Central& c, bool central) {
    // Local and directory headers share this middle run of fields: 30 bytes before the name in the
    // local one, 46 in the directory one, which adds a version in front and the member's offset
    // behind.
    std::string h = Le32(signature) + (central ? Le16(20) : "") + Le16(20) + Le16(0) + Le16(8) + Le16(0) + Le16(0x21) +
                    Le32(c.crc) + Le32(c.packed) + Le32(c.size) + Le16(uint16_t(c.name.size())) + Le16(0);
    if (central) h += Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(c.offset);
    return h + c.name;
  }
  void Write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), f_); }
  std::FILE* f_;
  std::vector<Central> central_;
};

// A member's start stops growing past this (past the largest member a
// reader takes): further elements are left out.
constexpr size_t kMostHeadBytes = size_t(300) << 20;

std::string XmlCells(const Entry* e) {
  std::string out;
  if (!e) return out;
  for (const Item& i : *e) {
    // Tested between keys only, so the elements of a key once begun are written in full.
    if (out.size() > kMostHeadBytes) break;
    const int64_t n = i.Number();
    if (i.key == "rows") {
      for (int64_t k = 0; k < n; ++k) out += "<row/>";
    } else if (i.key == "cells") {
      // Rows as wide as a sheet is, so that every cell stands in one.
      for (int64_t k = 0; k < n; k += 16384) {
        out += "<row>";
        // 20000 cells give one row of 16384 and one of 3616.
        for (int64_t c = k; c < std::min<int64_t>(n, k + 16384); ++c) out += "<c/>";
        out += "</row>";
      }
    } else if (i.key == "rowNumber") {
      out += "<row r=\"" + i.value + "\"><c><v>1</v></c></row>";
    } else if (i.key == "reference") {
      out += "<row><c r=\"" + i.value + "\"><v>1</v></c></row>";
    } else if (i.key == "inlineText") {
      // The value goes in unescaped, so markup characters in it become part of the XML.
      out += "<row><c t=\"inlineStr\"><is><t>" + i.value + "</t></is></c></row>";
    }
  }
  return out;
}

}  // namespace

std::string BiffFromKeyText(const std::string& text) {
  const KeyText t = Parse(text, {"strings", "sheets"});
  std::string globals;
  auto add = [&](const std::string& r) {
    // The globals may take half the stream at most, which leaves room for the worksheets. A record
    // that would pass this is dropped whole, while later, smaller ones may still go in.
    if (globals.size() + r.size() <= kMostStreamBytes / 2) globals += r;
  };
  // The sheet entries of every list, in order.
  std::vector<const Entry*> sheets;
  for (const Item& i : t.outer) {
    const int64_t n = i.Number();
    if (i.key == "recordLength") {
      add(Raw(0x0099, std::string(size_t(n), '\0')));
    } else if (i.key == "continues") {
      std::string r = Raw(0x0099, "");
      for (int64_t k = 0; k < n && globals.size() + r.size() < kMostStreamBytes / 2; ++k) r += Raw(0x003C, "");
      add(r);
    } else if (i.key == "strings") {
      add(SharedTexts(t.lists[size_t(n)], kMostStreamBytes / 2 - std::min(globals.size(), kMostStreamBytes / 2)));
    } else if (i.key == "sheets") {
      const List& l = t.lists[size_t(n)];
      for (size_t k = 0; k < l.Size(); ++k) sheets.push_back(l.At(k));
    }
  }
  // Without any sheet entry the workbook still gets one empty worksheet, S1.
  if (sheets.empty()) sheets.push_back(nullptr);
  // Each entry's worksheet, or the first one's where it shares it.
  std::vector<std::string> sheetRecords;
  std::vector<int64_t> owner(sheets.size());
  size_t used = globals.size();
  for (size_t k = 0; k < sheets.size(); ++k) {
    const bool shared = k > 0 && Value(sheets[k], "shared", 0) != 0;
    // Index of the entry whose worksheet is used: three entries with the second shared give 0, 0,
    // 2. The first has none before it to share.
    owner[k] = shared ? 0 : int64_t(k);
    std::string r = shared ? std::string() : SheetRecords(sheets[k], kMostStreamBytes > used ? kMostStreamBytes - used : 0);
    used += r.size();
    sheetRecords.push_back(std::move(r));
  }
  std::vector<std::string> names;
  // Length of all that precedes the first worksheet. It must match what is joined at the end, or
  // the sheet offsets point to the wrong place.
  size_t head = Bof(0x0005).size() + globals.size() + kEof.size();
  for (size_t k = 0; k < sheets.size(); ++k) {
    std::string name = "S" + std::to_string(k + 1);
    if (sheets[k])
      for (const Item& i : *sheets[k])
        if (i.key == "name") name = i.value.substr(0, 255);
    names.push_back(std::move(name));
    // 4 bytes of record head and 8 of offset, flags and name length, then the name: "S1" takes 14.
    head += 4 + 8 + names.back().size();
  }
  std::vector<uint32_t> offsets(sheets.size());
  std::string body;
  for (size_t k = 0; k < sheets.size(); ++k) {
    if (owner[k] != int64_t(k)) continue;
    // Counted from the start of the stream; sharing entries are skipped and later take the first
    // one's offset.
    offsets[k] = uint32_t(head + body.size());
    body += Bof(0x0010) + sheetRecords[k] + kEof;
  }
  std::string out = Bof(0x0005) + globals;
  for (size_t k = 0; k < sheets.size(); ++k)
    out += Raw(0x0085, Le32(offsets[size_t(owner[k])]) + std::string(2, '\0') + char(names[k].size()) + '\0' + names[k]);
  return biff::CompoundFile("Workbook", out + kEof + body);
}

void WriteXlsxFromKeyText(const std::string& path, const std::string& text) {
  const KeyText t = Parse(text, {"strings", "sheets"});
  Member workbook{"xl/workbook.xml", "<workbook" + kNs + "><sheets>", "</sheets></workbook>"};
  Member rels{"xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">",
              "</Relationships>"};
  Member styles{"xl/styles.xml", "<styleSheet" + kNs + "><cellXfs>", "</cellXfs></styleSheet>"};
  Member shared{"xl/sharedStrings.xml", "<sst" + kNs + ">", "</sst>"};
  std::vector<Member> worksheets;
  // Runs on across several lists, so that sheet numbers stay unique in the whole workbook.
  size_t entries = 0;
  for (const Item& i : t.outer) {
    const int64_t n = i.Number();
    if (i.key == "workbookBytes") workbook.size = uint64_t(n);
    else if (i.key == "relsBytes") rels.size = uint64_t(n);
    else if (i.key == "stylesBytes") styles.size = uint64_t(n);
    else if (i.key == "sharedBytes") shared.size = uint64_t(n);
    else if (i.key == "styles")
      for (int64_t k = 0; k < n && styles.head.size() < kMostHeadBytes; ++k) styles.head += "<xf/>";
    else if (i.key == "relationships")
      for (int64_t k = 0; k < n && rels.head.size() < kMostHeadBytes; ++k)
        rels.head += "<Relationship Id=\"x" + std::to_string(k) + "\"/>";
    else if (i.key == "strings") {
      const List& l = t.lists[size_t(n)];
      for (size_t k = 0; k < l.Size() && shared.head.size() < kMostHeadBytes; ++k) {
        const Entry* e = l.At(k);
        std::string item = "<si><t>";
        if (e)
          for (const Item& j : *e)
            if (j.key == "length") item += j.value;
        item += "</t>";
        for (int64_t r = Value(e, "runs", 0); r > 0; --r) item += "<r><t>x</t></r>";
        shared.head += item + "</si>";
      }
    } else if (i.key == "sheets") {
      const List& l = t.lists[size_t(n)];
      for (size_t k = 0; k < l.Size(); ++k, ++entries) {
        const Entry* e = l.At(k);
        const bool sharesFirst = entries > 0 && Value(e, "shared", 0) != 0;
        // A shared second sheet is S2 with id rId1 and gets no relationship or member of its own;
        // the third is then rId3 in sheet3.xml, and number 2 stays unused.
        const std::string id = "rId" + std::to_string(sharesFirst ? 1 : entries + 1);
        workbook.head += "<sheet name=\"S" + std::to_string(entries + 1) + "\" sheetId=\"" +
                         std::to_string(entries + 1) + "\" r:id=\"" + id + "\"/>";
        if (sharesFirst) continue;
        const std::string target = "worksheets/sheet" + std::to_string(entries + 1) + ".xml";
        rels.head += "<Relationship Id=\"" + id + "\" Target=\"" + target + "\"/>";
        // Relationship targets are relative to the xl folder, while member names carry it. A
        // negative size is raised to 0 before it becomes unsigned.
        worksheets.push_back({"xl/" + target, "<worksheet" + kNs + "><sheetData>" + XmlCells(e),
                              "</sheetData></worksheet>", uint64_t(std::max<int64_t>(Value(e, "sheetBytes", 0), 0))});
      }
    }
  }
  if (entries == 0) {
    workbook.head += "<sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/>";
    rels.head += "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>";
    worksheets.push_back({"xl/worksheets/sheet1.xml", "<worksheet" + kNs + "><sheetData>", "</sheetData></worksheet>"});
  }
  // Opened only now, when all the member starts are complete, because a member's size is fixed
  // when it is added.
  ZipWriter zip(path);
  for (const Member* m : {&workbook, &rels, &styles, &shared}) zip.Add(*m);
  for (const Member& m : worksheets) zip.Add(m);
  zip.Finish();
}

}  // namespace qvo::testkit::workbookkeys
