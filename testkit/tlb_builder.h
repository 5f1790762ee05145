// Builds library container files (".tlb") for tests, byte by byte and
// independently of the reader in db/: a 32768-byte directory block ("LIB",
// header CRC, version 6, block size, member and free counts, 44-byte
// entries, 8-byte free records at the block's end), then every member as a
// 42-byte member header (flag, size, stamp, key, CRC) and its data, the file
// padded to a multiple of 16 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::testkit {

// The platform's 16-bit CRC (polynomial 0x1021, start 0, each byte shifted
// into the low end); "abc" gives 0x1EE4.
uint16_t TlbCrc16(std::string_view data);

struct TlbMember {
  uint8_t type = 4;
  uint8_t kind = 8;
  std::string name;  // cut to 24 characters in the key
  std::string data;
  double stamp = 1.0;
  uint8_t flag = 0;  // member header flag byte (covered by the CRC)
};

class TlbBuilder {
 public:
  // Adds a member; members are stored in the order they are added.
  TlbBuilder& Add(uint8_t type, uint8_t kind, std::string_view name, std::string_view data,
                  double stamp = 1.0);
  TlbBuilder& Add(const TlbMember& m);

  // The key of a member: type character, kind character, name cut to 24.
  static std::string Key(uint8_t type, uint8_t kind, std::string_view name);

  const std::vector<TlbMember>& Members() const { return members_; }

  // The whole file. HeaderPos receives each member header's offset.
  std::string Bytes(std::vector<uint32_t>* headerPos = nullptr) const;
  void Write(const std::string& path) const;

  // Layout knobs for crafted files.
  uint16_t blockSize = 32768;
  uint16_t version = 6;
  uint16_t freeCount = 0;

  // Offset of directory entry n (from 1) in the file.
  static size_t EntryOffset(int n) { return 16 + size_t(n - 1) * 44; }

 private:
  std::vector<TlbMember> members_;
};

}  // namespace qvo::testkit
