/*
 * Lays out a library container in memory and writes it to disk. Added members stay in a list, and
 * Bytes makes one pass over it, appending each member's header and data while filling its
 * directory entry in the block at the front. Both copies take their key from Key and their size
 * and stamp from the same member, so they agree. Numbers are stored low byte first.
 */
#include "testkit/tlb_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace qvo::testkit {

namespace {

// Overwrites bytes in place, so the string must already reach at + bytes.
void PutLe(std::string& s, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

void PutDouble(std::string& s, size_t at, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  PutLe(s, at, v, 8);
}

// Length byte and up to 26 key bytes, zero padded.
void PutKey(std::string& s, size_t at, const std::string& key) {
  s[at] = char(key.size());
  for (size_t i = 0; i < key.size() && i < 26; ++i) s[at + 1 + i] = key[i];
}

}  // namespace

// No zero bits are fed in after the data, so inputs of up to two bytes come out unchanged: 06 00
// gives 0x0600.
uint16_t TlbCrc16(std::string_view data) {
  uint32_t crc = 0;
  for (unsigned char b : data) {
    // Bit by bit: the byte enters at the low end, the polynomial acts on the
    // bits leaving at the top.
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = crc & 0x8000;
      crc = ((crc << 1) | ((b >> bit) & 1)) & 0xFFFF;
      if (top) crc ^= 0x1021;
    }
  }
  return uint16_t(crc);
}

TlbBuilder& TlbBuilder::Add(uint8_t type, uint8_t kind, std::string_view name, std::string_view data,
                            double stamp) {
  TlbMember m;
  m.type = type;
  m.kind = kind;
  m.name = std::string(name);
  m.data = std::string(data);
  m.stamp = stamp;
  return Add(m);
}

TlbBuilder& TlbBuilder::Add(const TlbMember& m) {
  members_.push_back(m);
  return *this;
}

std::string TlbBuilder::Key(uint8_t type, uint8_t kind, std::string_view name) {
  std::string k;
  k += char(type);
  k += char(kind);
  k += name.substr(0, 24);
  return k;
}

std::string TlbBuilder::Bytes(std::vector<uint32_t>* headerPos) const {
  std::string out(blockSize, '\0');
  if (blockSize >= 16) {
    std::memcpy(out.data(), "LIB", 3);
    PutLe(out, 5, version, 2);
    std::string ver = out.substr(5, 2);
    // The CRC covers just the two version bytes, so the version must be written first.
    PutLe(out, 3, TlbCrc16(ver), 2);
    PutLe(out, 7, blockSize, 2);
    PutLe(out, 9, members_.size(), 2);
    PutLe(out, 11, freeCount, 2);
  }
  if (headerPos) headerPos->clear();
  for (size_t i = 0; i < members_.size(); ++i) {
    const TlbMember& m = members_[i];
    const std::string key = Key(m.type, m.kind, m.name);
    while (out.size() % 16) out += '\0';
    const size_t pos = out.size();
    if (headerPos) headerPos->push_back(uint32_t(pos));
    std::string h(42, '\0');
    h[0] = char(m.flag);
    PutLe(h, 1, m.data.size(), 4);
    PutDouble(h, 5, m.stamp);
    PutKey(h, 13, key);
    // Covers bytes 0 to 39, so flag, size, stamp and key must be in place by now.
    PutLe(h, 40, TlbCrc16(std::string_view(h).substr(0, 40)), 2);
    out += h;
    out += m.data;
    // Entries start at 16, 60, 104 and so on; a 32768-byte block holds 744. Later members are
    // still stored, but get no entry.
    const size_t e = 16 + i * 44;
    if (e + 44 <= out.size() && e + 44 <= blockSize) {
      out[e] = 0;
      PutKey(out, e + 1, key);
      PutLe(out, e + 28, pos, 4);
      PutLe(out, e + 32, m.data.size(), 4);
      PutDouble(out, e + 36, m.stamp);
    }
  }
  while (out.size() % 16) out += '\0';
  return out;
}

void TlbBuilder::Write(const std::string& path) const {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  const std::string b = Bytes();
  f.write(b.data(), std::streamsize(b.size()));
}

}  // namespace qvo::testkit
