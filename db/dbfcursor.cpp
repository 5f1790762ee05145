#include "db/dbfcursor.h"

#include <algorithm>
#include <cstring>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"

namespace qvo {

namespace {

constexpr int kCodeBadFormat = 11;

bool Failed() { return !DataErrorText.empty(); }

// N bytes from Offset of a node block, or as many as the block holds.
size_t BytesToBlockEnd(size_t offset, size_t n) {
  return offset >= size_t(kNdxBlockSize) ? 0 : std::min(n, size_t(kNdxBlockSize) - offset);
}

}  // namespace

// ---------------------------------------------------------------------------
// Index

void TNdxIndex::Init(std::string_view fileName) {
  File.Init();
  File.Assign(fileName);
  stack_.clear();
  AtEnd = true;
  Inexact = false;
  CurrentRecNo = 0;
  CurrentKey.clear();
}

void TNdxIndex::StructureError() {
  SetDataErrorTextCz("Vadná struktura indexů prim. souboru. Zrušte je !!!");
  AtEnd = true;
  stack_.clear();
}

void TNdxIndex::Open(int mode) {
  File.Open(mode);
  if (Failed()) return;
  uint8_t h[124];
  File.Seek(0);
  File.ReadBlock(h, sizeof h);
  if (Failed()) {
    const std::string pending = DataErrorText;
    File.Close();
    DataErrorText = pending;
    return;
  }
  RootBlock = platform::LeGetI32(h);
  NextFreeBlock = platform::LeGetI32(h + 4);
  KeyLength = platform::LeGetU16(h + 12);
  MaxEntries = platform::LeGetU16(h + 14);
  ItemSize = platform::LeGetU16(h + 18);
  size_t n = 0;
  while (n < 100 && h[24 + n] != 0) ++n;
  Expression.assign(reinterpret_cast<const char*>(h + 24), n);
  const int64_t size = File.Size();
  // The header must describe nodes that fit a block and a root in the file.
  // A full node is the key count, its items and, in an inner node, the last
  // child pointer: 8 + maximum × item size bytes, as other writers size it.
  // New blocks go to the next free one, which lies at the file's end: one
  // far beyond it would make the first split write a file of that size.
  const int64_t fileBlocks = (size + kNdxBlockSize - 1) / kNdxBlockSize;
  const bool bad = KeyLength < 1 || ItemSize < 8 + KeyLength || MaxEntries < 2 ||
                   8 + int64_t(MaxEntries) * ItemSize > kNdxBlockSize || RootBlock < 1 ||
                   RootBlock >= NextFreeBlock || int64_t(RootBlock + 1) * kNdxBlockSize > size ||
                   NextFreeBlock > fileBlocks + 1;
  if (!Failed() && bad) DbErrorHandler.SetError(kCodeBadFormat, File.NameOf());
  if (Failed()) {
    const std::string pending = DataErrorText;
    File.Close();
    DataErrorText = pending;
    return;
  }
  stack_.clear();
  First();
  CurrentKey.clear();
}

void TNdxIndex::Close() {
  stack_.clear();
  if (File.IsOpen()) File.Close();
}

std::string TNdxIndex::PadKey(std::string_view key) const {
  std::string k(key.substr(0, KeyLength));
  k.resize(KeyLength, ' ');
  return k;
}

int TNdxIndex::Keys(const Level& l) const { return platform::LeGetI32(l.Data.data()); }
bool TNdxIndex::IsInner(const Level& l) const { return platform::LeGetI32(l.Data.data() + 4) != 0; }
int TNdxIndex::Entries(const Level& l) const { return Keys(l) + (IsInner(l) ? 1 : 0); }
uint8_t* TNdxIndex::Item(Level& l, int i) { return l.Data.data() + 4 + size_t(i - 1) * ItemSize; }
const uint8_t* TNdxIndex::Item(const Level& l, int i) const {
  return l.Data.data() + 4 + size_t(i - 1) * ItemSize;
}
int32_t TNdxIndex::ChildAt(const Level& l, int i) const { return platform::LeGetI32(Item(l, i)); }
std::string_view TNdxIndex::KeyAt(const Level& l, int i) const {
  return std::string_view(reinterpret_cast<const char*>(Item(l, i)) + 8, KeyLength);
}

bool TNdxIndex::ReadNode(int32_t block, Level& level) {
  if (block < 1 || block >= NextFreeBlock) {
    StructureError();
    return false;
  }
  File.Seek(int64_t(block) * kNdxBlockSize);
  File.ReadBlock(level.Data.data(), kNdxBlockSize);
  if (Failed()) return false;
  level.Block = block;
  level.Pos = 0;
  const int32_t keys = Keys(level);
  // Other writers fill an inner node with as many keys as a leaf (its last
  // child pointer still fits); this one splits it a key earlier, unless
  // nodes hold fewer than four entries.
  if (keys < 0 || keys > MaxEntries) {
    StructureError();
    return false;
  }
  return true;
}

void TNdxIndex::WriteNode(const Level& level) {
  File.Seek(int64_t(level.Block) * kNdxBlockSize);
  File.WriteBlock(level.Data.data(), kNdxBlockSize);
}

void TNdxIndex::WriteHeader(int bytes) {
  uint8_t b[8];
  platform::LePutI32(b, RootBlock);
  platform::LePutI32(b + 4, NextFreeBlock);
  if (bytes == 8) {
    File.Seek(0);
    File.WriteBlock(b, 8);
  } else {
    File.Seek(4);
    File.WriteBlock(b + 4, 4);
  }
}

// Every descent goes through here, so a cycle of child pointers ends at the
// depth limit instead of running forever, and nodes that share a child (whose
// walk would multiply with every level) end where the walk meets the child
// again.
bool TNdxIndex::Push(int32_t block) {
  if (stack_.size() >= size_t(kNdxMaxDepth) || !walked_.insert(block).second) {
    StructureError();
    return false;
  }
  stack_.emplace_back();
  if (!ReadNode(block, stack_.back())) {
    if (!stack_.empty()) stack_.pop_back();
    return false;
  }
  return true;
}

void TNdxIndex::SetCurrentFromLeaf() {
  const Level& l = stack_.back();
  CurrentRecNo = platform::LeGetI32(Item(l, l.Pos) + 4);
  CurrentKey = std::string(KeyAt(l, l.Pos).substr(0, kNdxMaxKey));
}

void TNdxIndex::StartWalk(int direction) {
  walkDirection_ = direction;
  walked_.clear();
  for (const Level& l : stack_) walked_.insert(l.Block);
}

bool TNdxIndex::Search(const std::string& padded) {
  AtEnd = false;
  Inexact = false;
  passedLeaf_ = false;
  stack_.clear();
  StartWalk(0);
  if (!Push(RootBlock)) return false;
  for (;;) {
    Level& l = stack_.back();
    const int n = Keys(l);
    int pos = 1;
    while (pos <= n && KeyAt(l, pos) < padded) ++pos;
    l.Pos = pos;
    if (!IsInner(l)) {
      if (pos > n) {
        AtEnd = Inexact = true;
        passedLeaf_ = true;
      } else {
        SetCurrentFromLeaf();
        Inexact = KeyAt(l, pos) != padded;
      }
      return true;
    }
    if (!Push(ChildAt(l, pos))) return false;
  }
}

bool TNdxIndex::DescendFirst(int32_t block) {
  if (!Push(block)) return false;
  for (;;) {
    Level& l = stack_.back();
    l.Pos = 1;
    if (IsInner(l)) {
      if (!Push(ChildAt(l, 1))) return false;
      continue;
    }
    if (Keys(l) == 0) {
      if (stack_.size() == 1) {
        AtEnd = true;
        return true;
      }
      StructureError();  // only the root may be an empty leaf
      return false;
    }
    SetCurrentFromLeaf();
    return true;
  }
}

bool TNdxIndex::DescendLast(int32_t block) {
  if (!Push(block)) return false;
  for (;;) {
    Level& l = stack_.back();
    l.Pos = Entries(l);
    if (IsInner(l)) {
      if (!Push(ChildAt(l, l.Pos))) return false;
      continue;
    }
    if (Keys(l) == 0) {
      if (stack_.size() == 1) {
        AtEnd = true;
        return true;
      }
      StructureError();
      return false;
    }
    SetCurrentFromLeaf();
    return true;
  }
}

void TNdxIndex::First() {
  AtEnd = false;
  Inexact = false;
  stack_.clear();
  StartWalk(1);
  DescendFirst(RootBlock);
}

void TNdxIndex::Last() {
  AtEnd = false;
  Inexact = false;
  stack_.clear();
  StartWalk(-1);
  DescendLast(RootBlock);
}

void TNdxIndex::Step(bool forward) {
  if (AtEnd) return;
  if (stack_.empty()) {
    AtEnd = true;
    return;
  }
  const int dir = forward ? 1 : -1;
  if (dir != walkDirection_) StartWalk(dir);
  stack_.back().Pos += dir;
  bool dropped = false;
  while (stack_.back().Pos < 1 || stack_.back().Pos > Entries(stack_.back())) {
    stack_.pop_back();
    dropped = true;
    if (stack_.empty()) {
      AtEnd = true;
      return;
    }
    stack_.back().Pos += dir;
  }
  if (!dropped) {
    SetCurrentFromLeaf();
    return;
  }
  const int32_t child = ChildAt(stack_.back(), stack_.back().Pos);
  if (forward)
    DescendFirst(child);
  else
    DescendLast(child);
}

void TNdxIndex::Next() { Step(true); }
void TNdxIndex::Prev() { Step(false); }

bool TNdxIndex::SearchOn(const std::string& padded) {
  if (!Search(padded)) return false;
  if (passedLeaf_ && Keys(stack_.back()) > 0) {
    // The leaf ends below the key while a later leaf may hold the first key
    // not below it (indexes written elsewhere may keep a parent key high
    // after deletions).
    AtEnd = false;
    stack_.back().Pos = Keys(stack_.back());
    Step(true);
    if (Failed()) return false;
    Inexact = AtEnd || KeyAt(stack_.back(), stack_.back().Pos) != padded;
  }
  return true;
}

void TNdxIndex::Seek(std::string_view key) { SearchOn(PadKey(key)); }

void TNdxIndex::InsertAt(size_t depth, int pos, const std::string& key, int32_t recNo, int32_t newChild) {
  Level& l = stack_[depth];
  const bool inner = newChild != 0;
  const int e = Entries(l);
  auto place = [&](Level& t, int p) {
    const int te = Entries(t);
    uint8_t* at = Item(t, p);
    // A full inner node's last item may hold its child pointer alone.
    std::memmove(at + ItemSize, at, BytesToBlockEnd(4 + size_t(p) * ItemSize, size_t(te - p + 1) * ItemSize));
    std::memset(at, 0, ItemSize);
    if (inner) {
      platform::LePutI32(at, platform::LeGetI32(at + ItemSize));  // takes over the child at the position
      platform::LePutI32(at + ItemSize, newChild);
    } else {
      platform::LePutI32(at + 4, recNo);
    }
    std::memcpy(at + 8, key.data(), KeyLength);
    platform::LePutI32(t.Data.data(), Keys(t) + 1);
  };
  // Below four entries a split before the insert would leave an inner half
  // a lone child without a key, and keys added in order would then add a
  // level every few keys until the depth limit. Such inner nodes fill as
  // other writers fill them, to the maximum in keys, and split after the
  // insert into halves of two children or more.
  const bool smallInner = inner && MaxEntries < 4;
  if (e < (smallInner ? MaxEntries + 1 : MaxEntries)) {
    place(l, pos);
    WriteNode(l);
    return;
  }
  Level upper;
  upper.Block = NextFreeBlock;
  std::string separator;
  if (smallInner) {
    const int n = e + 1;
    const int lower = n / 2;
    std::vector<uint8_t> all(4 + size_t(n + 1) * ItemSize, 0);
    std::memcpy(all.data(), l.Data.data(), std::min(all.size(), l.Data.size()));
    uint8_t* at = all.data() + 4 + size_t(pos - 1) * ItemSize;
    std::memmove(at + ItemSize, at, size_t(e - pos + 1) * ItemSize);
    std::memset(at, 0, ItemSize);
    platform::LePutI32(at, platform::LeGetI32(at + ItemSize));
    platform::LePutI32(at + ItemSize, newChild);
    std::memcpy(at + 8, key.data(), KeyLength);
    const uint8_t* items = all.data() + 4;
    separator.assign(reinterpret_cast<const char*>(items) + size_t(lower - 1) * ItemSize + 8, KeyLength);
    l.Data.fill(0);
    platform::LePutI32(l.Data.data(), lower - 1);
    std::memcpy(Item(l, 1), items, BytesToBlockEnd(4, size_t(lower) * ItemSize));
    platform::LePutI32(upper.Data.data(), n - lower - 1);
    std::memcpy(Item(upper, 1), items + size_t(lower) * ItemSize, BytesToBlockEnd(4, size_t(n - lower) * ItemSize));
    ++NextFreeBlock;
    WriteHeader(4);
    if (Failed()) return;
  } else {
    // Full: the upper entries move into a new block (the rest of the block,
    // whatever the last item's size).
    const int half = e / 2;
    const size_t moved = BytesToBlockEnd(4 + size_t(half) * ItemSize, size_t(e - half) * ItemSize + 4);
    std::memcpy(Item(upper, 1), Item(l, half + 1), moved);
    std::memset(Item(l, half + 1), 0, moved);
    platform::LePutI32(l.Data.data(), inner ? half - 1 : half);
    platform::LePutI32(upper.Data.data(), inner ? e - half - 1 : e - half);
    ++NextFreeBlock;
    WriteHeader(4);
    if (Failed()) return;
    separator.assign(KeyAt(l, half));
    if (pos <= half)
      place(l, pos);
    else
      place(upper, pos - half);
  }
  WriteNode(upper);
  if (Failed()) return;
  WriteNode(l);
  if (Failed()) return;
  if (depth == 0) {
    Level root;
    root.Block = NextFreeBlock;
    platform::LePutI32(root.Data.data(), 1);
    platform::LePutI32(Item(root, 1), l.Block);
    std::memcpy(Item(root, 1) + 8, separator.data(), KeyLength);
    platform::LePutI32(Item(root, 2), upper.Block);
    ++NextFreeBlock;
    WriteNode(root);
    if (Failed()) return;
    RootBlock = root.Block;
    WriteHeader(8);
    return;
  }
  InsertAt(depth - 1, stack_[depth - 1].Pos, separator, 0, upper.Block);
}

void TNdxIndex::AddKey(std::string_view key, int32_t recNo) {
  const std::string padded = PadKey(key);
  if (!Search(padded)) return;
  InsertAt(stack_.size() - 1, stack_.back().Pos, padded, recNo, 0);
  if (Failed()) return;
  if (!Search(padded)) return;
  AtEnd = false;
  CurrentRecNo = recNo;
  CurrentKey = padded.substr(0, kNdxMaxKey);
}

void TNdxIndex::RemoveAt(size_t depth, int pos) {
  Level& l = stack_[depth];
  const bool inner = IsInner(l);
  const int e = Entries(l);
  uint8_t* at = Item(l, pos);
  // The last item of a full inner node is only its child pointer.
  const size_t from = 4 + size_t(pos) * ItemSize;
  std::memmove(at, at + ItemSize, BytesToBlockEnd(from, size_t(e - pos) * ItemSize));
  std::memset(Item(l, e), 0, BytesToBlockEnd(4 + size_t(e - 1) * ItemSize, ItemSize));
  const int keys = (inner ? e - 2 : e - 1);
  platform::LePutI32(l.Data.data(), keys < 0 ? 0 : keys);
  WriteNode(l);
  if (Failed()) return;
  if (pos == e && depth > 0 && e > 1) {
    // The node's largest key changed: every level above whose entry for it
    // is the last of its node carries that key up as well, so that a search
    // for an equal key still reaches the entries behind it.
    const std::string largest(KeyAt(l, e - 1));
    for (size_t d = depth; d > 0; --d) {
      Level& parent = stack_[d - 1];
      // The trailing entry of an inner node has no key of its own.
      if (parent.Pos <= Keys(parent)) {
        std::memcpy(Item(parent, parent.Pos) + 8, largest.data(), KeyLength);
        WriteNode(parent);
        if (Failed()) return;
      }
      if (parent.Pos < Entries(parent)) break;
    }
  }
  if (e - 1 == 0 && depth > 0) RemoveAt(depth - 1, stack_[depth - 1].Pos);
}

void TNdxIndex::DeleteKey(std::string_view key, int32_t recNo) {
  const std::string padded = PadKey(key);
  if (!SearchOn(padded)) return;
  if (!Inexact && !AtEnd) {
    while (!AtEnd && CurrentRecNo != recNo) {
      Step(true);
      if (Failed()) return;
      if (!AtEnd && KeyAt(stack_.back(), stack_.back().Pos) != padded) break;
    }
    if (!AtEnd && CurrentRecNo == recNo && KeyAt(stack_.back(), stack_.back().Pos) == padded) {
      RemoveAt(stack_.size() - 1, stack_.back().Pos);
      if (Failed()) return;
    }
  }
  Search(padded);
  CurrentKey = padded.substr(0, kNdxMaxKey);
}

void TNdxIndex::SeekKeyAndRecord(std::string_view key, int32_t recNo) {
  Seek(key);
  const std::string padded = PadKey(key).substr(0, kNdxMaxKey);
  while (!Failed() && !AtEnd && CurrentRecNo != recNo && CurrentKey == padded) Next();
}

// ---------------------------------------------------------------------------
// Cursor

TDbfCursor::~TDbfCursor() = default;

void TDbfCursor::Init() { OpenMode = 66; }

void TDbfCursor::OpenTable(std::string_view fileName) {
  Table = std::make_unique<TDbfTable>();
  Table->Init(fileName);
  Table->Open(OpenMode);
  Indexes.clear();
  CurrentIndex = nullptr;
  CurrentIndexNo = 0;
  LowKey.assign(kNdxMaxKey, '\x01');
  HighKey.assign(kNdxMaxKey, '\xFF');
  Record.State = 0;
  Record.RecNo = 0;
  Record.KeyImages.clear();
  Record.Buffer.assign(Table->RecordLength, 0);
}

void TDbfCursor::AddIndex(std::string_view fileName) {
  auto ix = std::make_unique<TNdxIndex>();
  ix->Init(fileName);
  ix->Open(OpenMode);
  // An index that did not open is not kept: every later move would fail on it.
  if (Failed()) return;
  Indexes.push_back(std::move(ix));
  Record.KeyImages.resize(Indexes.size());
  if (Indexes.size() == 1) {
    CurrentIndex = Indexes[0].get();
    CurrentIndexNo = 1;
  }
}

std::string TDbfCursor::KeyFor(TNdxIndex& ix) {
  std::string key;
  BuildIndexKey(*Table, ix.Expression, Record.Buffer.data(), key);
  if (key.size() > size_t(kNdxMaxKey)) key.resize(kNdxMaxKey);
  return key;
}

void TDbfCursor::SelectIndex(int n) {
  if (n <= 0 || size_t(n) > Indexes.size()) {
    CurrentIndex = nullptr;
    CurrentIndexNo = 0;
    return;
  }
  CurrentIndex = Indexes[size_t(n - 1)].get();
  CurrentIndexNo = uint8_t(n);
  if (Record.RecNo != 0 && Record.State != 4) {
    const std::string key = KeyFor(*CurrentIndex);
    if (Failed()) return;
    CurrentIndex->SeekKeyAndRecord(key, Record.RecNo);
  }
}

void TDbfCursor::Post() {
  if (!Table) return;
  switch (Record.State) {
    case 1:
      Table->RewriteRec(Record.RecNo, Record.Buffer.data());
      if (Failed()) return;
      break;
    case 3:
      Table->AppendRec(Record.Buffer.data());
      if (Failed()) return;
      Record.RecNo = Table->RecordCount;
      // Stored now: a failure below leaves a rewrite that adds the keys still missing.
      Record.State = 1;
      for (auto& image : Record.KeyImages) image.reset();
      break;
    case 5:
      // A deleted record stays deleted: becoming clean would let the next
      // change rewrite it, and a rewrite stores it live again.
      return;
    default:
      if (Record.RecNo != 0) Table->ClearDeletedFlag(Record.RecNo);
      Record.State = 0;
      return;
  }
  for (size_t i = 0; i < Indexes.size(); ++i) {
    const std::string key = KeyFor(*Indexes[i]);
    if (Failed()) return;
    auto& image = Record.KeyImages[i];
    if (image && *image == key) continue;
    if (image) {
      Indexes[i]->DeleteKey(*image, Record.RecNo);
      if (Failed()) return;
      image.reset();
    }
    Indexes[i]->AddKey(key, Record.RecNo);
    if (Failed()) return;
    image = key;  // kept until the next load: they are what the index holds
  }
  Record.State = 0;
}

void TDbfCursor::Load(int32_t recNo) {
  Table->ReadRec(recNo, Record.Buffer.data());
  if (Failed()) return;
  Record.State = Record.Buffer[0] == '*' ? 5 : 0;
  Record.RecNo = recNo;
  for (auto& image : Record.KeyImages) image.reset();
  if (OpenMode != 64)
    for (size_t i = 0; i < Indexes.size(); ++i) {
      Record.KeyImages[i] = KeyFor(*Indexes[i]);
      if (Failed()) return;
    }
}

void TDbfCursor::MakeBlank() {
  Record.State = 4;
  Record.RecNo = 0;
  std::fill(Record.Buffer.begin(), Record.Buffer.end(), 0);
  if (!Record.Buffer.empty()) Record.Buffer[0] = ' ';
  for (const auto& f : Table->Fields)
    if (f.Type != 'I' && f.Type != 'R') std::memset(Record.Buffer.data() + f.Offset, ' ', f.Width());
  for (auto& image : Record.KeyImages) image.reset();
}

std::string TDbfCursor::CutPad(const std::string& key, size_t len) const {
  std::string k = key.substr(0, len);
  k.resize(len, ' ');
  return k;
}

void TDbfCursor::ForwardInRange() {
  TNdxIndex& ix = *CurrentIndex;
  while (!Failed() && !ix.AtEnd) {
    if (CutPad(ix.CurrentKey, HighKey.size()) > HighKey) {
      ix.AtEnd = true;
      return;
    }
    Load(ix.CurrentRecNo);
    if (Failed() || Record.State != 5) return;
    ix.Next();
  }
}

void TDbfCursor::BackwardInRange() {
  TNdxIndex& ix = *CurrentIndex;
  while (!Failed() && !ix.AtEnd) {
    if (CutPad(ix.CurrentKey, LowKey.size()) < LowKey) {
      ix.AtEnd = true;
      return;
    }
    Load(ix.CurrentRecNo);
    if (Failed() || Record.State != 5) return;
    ix.Prev();
  }
}

void TDbfCursor::LastInRange() {
  TNdxIndex& ix = *CurrentIndex;
  std::string above;
  if (HighKey.size() < ix.KeyLength) {
    above = HighKey + '\xFF';
  } else {
    above = ix.PadKey(HighKey);
    if (!above.empty() && static_cast<unsigned char>(above.back()) != 0xFF) above.back() = char(above.back() + 1);
  }
  ix.Seek(above);
  if (Failed()) return;
  if (ix.AtEnd) ix.Last();
  while (!Failed() && !ix.AtEnd && CutPad(ix.CurrentKey, HighKey.size()) > HighKey) ix.Prev();
}

// A move that ran out while passing over deleted records leaves the last of
// them in the buffer: the record held before the move comes back (a blank
// new record when there was none), so that a deleted one is neither shown
// nor written back live. The at-end state of the move stays.
void TDbfCursor::KeepHeldAtEnd(int32_t held, bool tableAtEnd) {
  if (Failed() || !AtEnd() || Record.Buffer.empty() || Record.Buffer[0] != '*') return;
  if (held != 0) {
    Load(held);
    if (Table) Table->AtEnd = tableAtEnd;
    if (Failed() || Record.State != 5) return;
  }
  MakeBlank();
}

void TDbfCursor::First() {
  Post();
  if (Failed() || !Table) return;
  const int32_t held = Record.RecNo;
  if (CurrentIndex) {
    CurrentIndex->Seek(LowKey);
    if (!Failed()) ForwardInRange();
    KeepHeldAtEnd(held, Table->AtEnd);
    return;
  }
  uint8_t* b = Record.Buffer.data();
  Table->First(b);
  while (!Failed() && !Table->AtEnd && b[0] == '*') Table->Next(b);
  if (!Failed() && !Table->AtEnd) Load(Table->CurrentRecord);
  KeepHeldAtEnd(held, true);
}

void TDbfCursor::Last() {
  Post();
  if (Failed() || !Table) return;
  const int32_t held = Record.RecNo;
  if (CurrentIndex) {
    LastInRange();
    if (!Failed()) BackwardInRange();
    KeepHeldAtEnd(held, Table->AtEnd);
    return;
  }
  uint8_t* b = Record.Buffer.data();
  Table->Last(b);
  while (!Failed() && !Table->AtEnd && b[0] == '*') Table->Prev(b);
  if (!Failed() && !Table->AtEnd) Load(Table->CurrentRecord);
  KeepHeldAtEnd(held, true);
}

void TDbfCursor::Step(bool forward) {
  Post();
  if (Failed() || !Table) return;
  if (Record.RecNo == 0) {
    First();
    return;
  }
  const int32_t held = Record.RecNo;
  if (CurrentIndex) {
    forward ? CurrentIndex->Next() : CurrentIndex->Prev();
    if (!Failed()) forward ? ForwardInRange() : BackwardInRange();
    KeepHeldAtEnd(held, Table->AtEnd);
    return;
  }
  uint8_t* b = Record.Buffer.data();
  const auto move = [&] { forward ? Table->Next(b) : Table->Prev(b); };
  move();
  while (!Failed() && !Table->AtEnd && b[0] == '*') move();
  if (!Failed() && !Table->AtEnd) Load(Table->CurrentRecord);
  KeepHeldAtEnd(held, true);
}

void TDbfCursor::Next() { Step(true); }
void TDbfCursor::Prev() { Step(false); }

void TDbfCursor::Seek(std::string_view key) {
  Post();
  if (Failed() || !Table) return;
  const int32_t held = Record.RecNo;
  if (!CurrentIndex) {
    uint8_t* b = Record.Buffer.data();
    Table->Next(b);
    while (!Failed() && !Table->AtEnd && b[0] == '*') Table->Next(b);
    if (!Failed() && !Table->AtEnd) Load(Table->CurrentRecord);
    KeepHeldAtEnd(held, true);
    return;
  }
  TNdxIndex& ix = *CurrentIndex;
  if (key < std::string_view(LowKey))
    ix.Seek(LowKey);
  else if (key > std::string_view(HighKey))
    LastInRange();
  else
    ix.Seek(key);
  if (Failed()) return;
  ForwardInRange();
  KeepHeldAtEnd(held, Table->AtEnd);
  if (Failed()) return;
  ix.Inexact = ix.AtEnd || ix.PadKey(ix.CurrentKey) != ix.PadKey(key);
}

void TDbfCursor::NewRecord() {
  Post();
  if (Failed() || !Table) return;
  MakeBlank();
}

void TDbfCursor::Reread() {
  Post();
  if (Failed() || !Table) return;
  Table->FlushHeader();
  if (Failed()) return;
  if (Record.RecNo != 0)
    Load(Record.RecNo);
  else
    MakeBlank();
}

void TDbfCursor::MarkModified() {
  if (Record.State == 0)
    Record.State = 1;
  else if (Record.State == 4)
    Record.State = 3;
}

bool TDbfCursor::AtEnd() const {
  if (CurrentIndex) return CurrentIndex->AtEnd;
  return !Table || Table->AtEnd;
}

bool TDbfCursor::LastSeekInexact() const { return CurrentIndex ? CurrentIndex->Inexact : false; }

std::string TDbfCursor::CurrentKey() const { return CurrentIndex ? CurrentIndex->CurrentKey : std::string(); }

bool TDbfCursor::FieldInfo(int n, char& type, uint8_t& length, uint8_t& decimals, uint8_t*& address) {
  if (n == 0 || !Table) return false;
  const TDbfField* f = Table->FieldByNumber(n);
  if (!f) return false;
  type = f->Type;
  length = f->Length;
  decimals = f->Decimals;
  address = Record.Buffer.data() + f->Offset;
  return true;
}

void TDbfCursor::Done() {
  Post();
  const std::string pending = DataErrorText;
  for (auto& ix : Indexes) ix->Close();
  Indexes.clear();
  CurrentIndex = nullptr;
  CurrentIndexNo = 0;
  if (Table) {
    Table->Close();
    Table.reset();
  }
  Record.Buffer.clear();
  Record.KeyImages.clear();
  Record.State = 0;
  Record.RecNo = 0;
  if (!pending.empty()) DataErrorText = pending;
}

}  // namespace qvo
