// Indexes of dBASE-style tables (512-byte blocks in the dBASE III index
// layout, keys built by the table's key expressions) and the cursor that
// moves over a table in index or physical order, skips deleted records and
// writes a changed record back with its index entries.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/dbfile.h"
#include "db/dbftable.h"

namespace qvo {

constexpr int kNdxBlockSize = 512;
constexpr int kNdxMaxDepth = 20;
constexpr int kNdxMaxKey = 64;

class TNdxIndex {
 public:
  void Init(std::string_view fileName);
  // Opens the file, checks its header and stands on the first entry.
  void Open(int mode);
  void Close();
  void Seek(std::string_view key);
  void Next();
  void Prev();
  void First();
  void Last();
  void AddKey(std::string_view key, int32_t recNo);
  void DeleteKey(std::string_view key, int32_t recNo);
  void SeekKeyAndRecord(std::string_view key, int32_t recNo);
  // Key cut to the key length and blank-padded to it.
  std::string PadKey(std::string_view key) const;

  TDbFile File;
  int32_t RootBlock = 0;
  int32_t NextFreeBlock = 0;
  uint16_t KeyLength = 0;
  uint16_t MaxEntries = 0;
  uint16_t ItemSize = 0;
  std::string Expression;
  bool AtEnd = true;
  bool Inexact = false;
  int32_t CurrentRecNo = 0;
  std::string CurrentKey;

 private:
  struct Level {
    int32_t Block = 0;
    int Pos = 0;  // current item, from 1
    std::array<uint8_t, kNdxBlockSize> Data{};
  };
  bool ReadNode(int32_t block, Level& level);
  void WriteNode(const Level& level);
  void WriteHeader(int bytes);
  bool Push(int32_t block);
  int Keys(const Level& l) const;
  bool IsInner(const Level& l) const;
  int Entries(const Level& l) const;
  uint8_t* Item(Level& l, int i);
  const uint8_t* Item(const Level& l, int i) const;
  int32_t ChildAt(const Level& l, int i) const;
  std::string_view KeyAt(const Level& l, int i) const;
  void SetCurrentFromLeaf();
  bool Search(const std::string& padded);
  // Search, carried on into the next leaf when the one reached ends below the key.
  bool SearchOn(const std::string& padded);
  bool DescendFirst(int32_t block);
  bool DescendLast(int32_t block);
  void Step(bool forward);
  void InsertAt(size_t depth, int pos, const std::string& key, int32_t recNo, int32_t newChild);
  void RemoveAt(size_t depth, int pos);
  void StructureError();
  // Starts the record of the blocks a walk entered: those on the path now.
  void StartWalk(int direction);
  bool passedLeaf_ = false;
  std::vector<Level> stack_;
  // Blocks entered since the walk started or turned: a sound tree is never
  // entered twice on the way in one direction.
  std::unordered_set<int32_t> walked_;
  int walkDirection_ = 0;
};

struct TDbfRecord {
  uint8_t State = 0;  // 0 clean, 1 rewrite, 3 append, 4 blank new, 5 deleted
  int32_t RecNo = 0;
  // Per index, the key the index holds for the record; none when it holds none.
  std::vector<std::optional<std::string>> KeyImages;
  std::vector<uint8_t> Buffer;         // deletion byte first
};

class TDbfCursor {
 public:
  TDbfCursor() { Init(); }
  ~TDbfCursor();
  TDbfCursor(const TDbfCursor&) = delete;
  TDbfCursor& operator=(const TDbfCursor&) = delete;

  void Init();
  void OpenTable(std::string_view fileName);
  void AddIndex(std::string_view fileName);
  void SelectIndex(int n);
  void First();
  void Last();
  // The next visible record in the current order; from a blank new record
  // the first, as Prev goes.
  void Next();
  void Prev();
  void Seek(std::string_view key);
  void NewRecord();
  // Posts, writes the table's record count, and loads the record again.
  void Reread();
  void MarkModified();
  bool AtEnd() const;
  bool LastSeekInexact() const;
  std::string CurrentKey() const;
  uint8_t* RecordBuffer() { return Record.Buffer.data(); }
  // Type letter, length, decimals and address of field n; false for n = 0
  // or a field that does not exist.
  bool FieldInfo(int n, char& type, uint8_t& length, uint8_t& decimals, uint8_t*& address);
  int FieldNumber(std::string_view name) const { return Table ? Table->FieldNumber(name) : -1; }
  void Done();

  std::unique_ptr<TDbfTable> Table;
  std::vector<std::unique_ptr<TNdxIndex>> Indexes;
  TDbfRecord Record;
  TNdxIndex* CurrentIndex = nullptr;
  uint8_t CurrentIndexNo = 0;
  std::string LowKey;
  std::string HighKey;
  uint8_t OpenMode = 66;

 private:
  void Post();
  void Load(int32_t recNo);
  void MakeBlank();
  std::string KeyFor(TNdxIndex& ix);
  std::string CutPad(const std::string& key, size_t len) const;
  void ForwardInRange();
  void BackwardInRange();
  void LastInRange();
  void KeepHeldAtEnd(int32_t held, bool tableAtEnd);
  // Next or Prev: one visible record on in the current order.
  void Step(bool forward);
};

}  // namespace qvo
