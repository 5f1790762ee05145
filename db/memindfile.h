// In-memory record file with up to ten string indexes. Records and keys are
// appended to 65520-byte blocks that never move, so the pointers handed out
// stay valid; a deleted record is only marked, and the keys other indexes
// still hold for it are purged when a navigation meets them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

// Failures of the in-memory indexed file; the message is code page 1250.
class EMemIndFileError : public std::runtime_error {
 public:
  explicit EMemIndFileError(const std::string& cp1250Message) : std::runtime_error(cp1250Message) {}
};

// Exhausted memory, with the message "chyba alokace pameti".
class EMemIndOutOfMemory : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "chyba alokace pameti"; }
};

// Low 16 bits: block number from 1 (0 = no entry); high 16 bits: offset.
using TMemRef = uint32_t;

constexpr uint16_t kMemBlockSize = 65520;
constexpr int kMemIndMaxIndexes = 10;
constexpr int kMemIndPageKeys = 1024;
constexpr int kMemIndMaxPages = 1024;
constexpr uint8_t kMemRecLive = 0xAA;
constexpr uint8_t kMemRecDeleted = 0x99;

// The characters of a key entry given by its pointer (length byte first).
inline std::string_view MemKeyText(const uint8_t* keyPtr) {
  return keyPtr ? std::string_view(reinterpret_cast<const char*>(keyPtr) + 1, keyPtr[0])
                : std::string_view();
}

namespace memind {

struct TMemBlockEntry {
  uint16_t Capacity = 0;
  uint16_t Used = 0;
  std::unique_ptr<uint8_t[]> Data;
};

// Append-only store of entries in fixed blocks; an entry never spans blocks.
class BlockStore {
 public:
  TMemRef Append(bool withStatus, int32_t length, const void* data, int32_t dataLen,
                 bool withLengthWord);
  uint16_t Count() const { return uint16_t(blocks_.size()); }
  TMemBlockEntry& Block(uint16_t n) { return blocks_[n - 1]; }  // n from 1
  uint8_t* At(TMemRef ref) { return blocks_[(ref & 0xFFFF) - 1].Data.get() + (ref >> 16); }

 private:
  std::vector<TMemBlockEntry> blocks_;
};

}  // namespace memind

class TMemIndFileIndex {
 public:
  explicit TMemIndFileIndex(bool duplicates);
  virtual ~TMemIndFileIndex();

  bool Search(std::string_view key, bool exact);
  void Insert(std::string_view key, TMemRef ref);
  // False when an insertion at the position would need a page beyond the last.
  bool CanInsert() const;
  void DeleteCurrent();
  bool First();
  bool Next();
  // Key entry (length byte first) and the record reference at the position.
  void Current(const uint8_t*& keyPtr, TMemRef& ref);
  bool Bof() const { return CurPage == 0; }
  bool Eof() const;
  bool IsEmpty() const;

  bool Duplicates = false;
  uint16_t PageCount = 0;
  int32_t CurPage = 0;
  int32_t CurPos = 0;

  // Test access to the page layout.
  uint16_t PageKeyCount(int page) const { return pages_[page - 1].Count; }

 private:
  struct Page {
    uint16_t Count = 0;
    std::unique_ptr<TMemRef[]> Refs;
  };
  std::string_view KeyOf(TMemRef keyRef);
  std::string_view FirstOfPage(int page);
  std::string_view LastOfPage(int page);
  std::string_view KeyInPage(int page, int pos);
  std::vector<Page> pages_;
  memind::BlockStore keys_;
};

class TMemIndFile {
 public:
  // Out of the navigation: KeyPtr points to the key entry (length byte first,
  // see MemKeyText), Data to the record's data, Len is its length.
  using KeyProc = std::function<void(const uint8_t* data, int32_t len, std::string& key, bool& stop)>;

  TMemIndFile(const std::vector<bool>& duplicates, int32_t recordLength);
  virtual ~TMemIndFile();
  TMemIndFile(const TMemIndFile&) = delete;
  TMemIndFile& operator=(const TMemIndFile&) = delete;

  // The longest key an index takes.
  static constexpr size_t kMaxKeyLength = 250;

  // 0 added; i when key i exists in index i without duplicates; 100 + i when
  // key i is longer than kMaxKeyLength. Nothing is stored unless 0.
  int32_t Add(const std::vector<std::string>& keys, const void* data, int32_t dataLen);
  bool FindKey(int32_t index, std::string_view key, uint8_t*& data, int32_t& len);
  bool SearchKey(int32_t index, std::string_view key, const uint8_t*& keyPtr, uint8_t*& data,
                 int32_t& len);
  bool First(int32_t index, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len);
  bool Next(int32_t index, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len);
  bool DeleteAndNext(int32_t index, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len);
  void DropIndex(int32_t index);
  void AddIndex(bool duplicates, const KeyProc& keyProc);

  uint16_t IndexCount() const { return IndexCount_; }
  int32_t RecordLength() const { return RecordLength_; }
  TMemIndFileIndex& Index(int32_t index) { return *indexes_[index - 1]; }
  memind::BlockStore& Records() { return records_; }

 private:
  void CheckIndex(int32_t index) const;
  bool ReadCurrent(TMemIndFileIndex& ix, const uint8_t*& keyPtr, uint8_t*& data, int32_t& len);
  void DeliverRecord(TMemRef ref, uint8_t*& data, int32_t& len);
  uint8_t StatusOf(TMemRef ref);
  bool ScanFirst(uint8_t*& data, int32_t& len);
  bool ScanNext(uint8_t*& data, int32_t& len);
  bool ScanDeliver(uint8_t*& data, int32_t& len);
  bool ScanAdvance();

  int32_t RecordLength_ = 0;
  std::unique_ptr<TMemIndFileIndex> indexes_[kMemIndMaxIndexes];
  uint16_t IndexCount_ = 0;
  memind::BlockStore records_;
  uint16_t ScanBlock = 0;
  uint16_t ScanOffset = 0;
};

}  // namespace qvo
