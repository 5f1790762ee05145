/*
 * Turns chained builder calls into the bytes of task files and writes them into a folder tree.
 * TskWriter gathers UTF-8 text and converts it to code page 1250 once, when Bytes is called;
 * TkaBuilder converts each name as it is added, since its fixed fields count single bytes.
 * TaskTree passes either builder's bytes through AddFile, which makes the folder first.
 */
#include "testkit/tsk_builder.h"

#include <algorithm>
#include <filesystem>

#include "platform/cp1250.h"
#include "platform/lebytes.h"

namespace qvo::testkit {

namespace {

std::string Doubled(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back(c);
  }
  return out;
}

// A length byte, the text, then zero bytes up to Max + 1 in all: "AB" with Max 4 gives 02 41 42 00
// 00. Longer text is cut to Max, which must not pass 255 to fit the length byte.
std::string ShortString(const std::string& cp1250, size_t max) {
  std::string out(max + 1, '\0');
  const size_t n = std::min(cp1250.size(), max);
  out[0] = char(n);
  std::copy_n(cp1250.begin(), n, out.begin() + 1);
  return out;
}

void PutU16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

}  // namespace

TskWriter::TskWriter(int version) : header_("*V=" + std::to_string(version) + ";\r\n*T;\r\n") {}

TskWriter& TskWriter::Header(const std::string& header) {
  header_ = header;
  return *this;
}

TskWriter& TskWriter::Item(char letter, const std::string& value) {
  body_ += std::string(1, letter) + "=" + value + ";\r\n";
  return *this;
}

TskWriter& TskWriter::Quoted(char letter, const std::string& text) {
  return Item(letter, "'" + Doubled(text) + "'");
}

// Only the version text is quoted; archive, form and number go in as given, and an empty code
// leaves out its comma too.
TskWriter& TskWriter::Version(const std::string& version, const std::string& archive, const std::string& form,
                              const std::string& number, const std::string& code) {
  std::string v = "'" + Doubled(version) + "'," + archive + "," + form + "," + number;
  if (!code.empty()) v += "," + code;
  return Item('V', v);
}

TskWriter& TskWriter::Subtask(char kind, const std::string& name) {
  body_ += "*" + std::string(1, kind) + "=" + name + ";\r\n";
  return *this;
}

TskWriter& TskWriter::Raw(const std::string& text) {
  body_ += text;
  return *this;
}

std::string TskWriter::Bytes() const { return Utf8ToCp1250(header_ + body_); }

TkaBuilder& TkaBuilder::Field(const std::string& name, uint16_t number) {
  // Counts the fields added so far, not the highest number given: the third call takes 3 whatever
  // the first two were given.
  if (number == 0) number = uint16_t(fields_.size() + 1);
  fields_.push_back({Utf8ToCp1250(name), number});
  return *this;
}

TkaBuilder& TkaBuilder::Group(const std::string& name, uint8_t flags, const std::map<uint16_t, uint8_t>& rights,
                              uint8_t defaultRights) {
  groups_.push_back({Utf8ToCp1250(name), flags, rights, defaultRights});
  return *this;
}

std::string TkaBuilder::Bytes() const {
  const uint16_t n = NameCount();
  const uint16_t len = RecordLen();
  std::string out = "TKA";
  PutU16(out, version_);
  PutU16(out, uint16_t(groups_.size()));
  PutU16(out, len);
  PutU16(out, n);
  out.append(5, '\0');
  // A copy is sorted, so the order of adding stays. Each number travels with its name, and the
  // nibbles below go by number, not by place in this list.
  std::vector<FieldDef> sorted = fields_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const FieldDef& a, const FieldDef& b) { return a.name < b.name; });
  for (const FieldDef& f : sorted) {
    out += ShortString(f.name, 30);
    PutU16(out, f.number);
  }
  for (const GroupDef& g : groups_) {
    std::string rec(len, '\0');
    std::string name = ShortString(g.name, 32);
    std::copy_n(name.begin(), std::min(name.size(), rec.size()), rec.begin());
    if (rec.size() > 33) rec[33] = char(g.flags);
    // Field 1 takes the high nibble of byte 35, field 2 its low one, field 3 the high one of byte
    // 36. A forced record length may end sooner, hence the size checks; rights for numbers above
    // the name count are not written.
    for (uint16_t field = 1; field <= n; ++field) {
      auto it = g.rights.find(field);
      const uint8_t nib = (it != g.rights.end() ? it->second : g.def) & 0x0F;
      const size_t at = 35 + (field - 1) / 2;
      if (at >= rec.size()) continue;
      if (field % 2 == 1)
        rec[at] = char(uint8_t(rec[at]) | uint8_t(nib << 4));
      else
        rec[at] = char(uint8_t(rec[at]) | nib);
    }
    out += rec;
  }
  return out;
}

TaskTree::TaskTree() = default;

std::string TaskTree::AddFile(const std::string& folder, const std::string& file, const std::string& bytes) {
  const std::string dir = folder.empty() ? dir_.path() : dir_.path() + folder + "/";
  std::filesystem::create_directories(dir);
  const std::string path = dir + file;
  WriteWholeFile(path, bytes);
  return path;
}

std::string TaskTree::AddTask(const std::string& folder, const std::string& name, const TskWriter& tsk) {
  return AddFile(folder, name + ".tsk", tsk.Bytes());
}

std::string TaskTree::AddRights(const std::string& folder, const std::string& name, const TkaBuilder& tka) {
  return AddFile(folder, name + ".tka", tka.Bytes());
}

std::string TaskTree::AddRules(const std::string& folder, const std::string& name, const std::string& text) {
  return AddFile(folder, name + ".rgl", Utf8ToCp1250(text));
}

}  // namespace qvo::testkit
