// The description items of a task: which values a record has, how they are
// named, which values come from linked tasks and which parts repeat.
//
// The item records are kept exactly as the module delivers them and are
// never written to. What the run time needs beside them (value
// addresses, element-number pointers, linked complexes, counter values) is
// held in side tables indexed by item number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TDataComplex;
struct TDbfHandle;

// Item descriptor (9 bytes in the module).
struct TDescrItem {
  char Kind = 0;
  uint16_t Parent = 0;  // enclosing item; for ')' the cycle's counter item
  uint16_t Block = 0;   // 1-based value block
  int32_t Offset = 0;   // of the item's record in the block
};

// Record offsets that this system reads.
namespace itemoff {
// first item
constexpr int kCountS = 10, kCountV = 12, kCountL = 14, kCountD = 16, kCountT = 18;
// D I M E N Q R S V
constexpr int kNameNo = 0;
// D I M
constexpr int kFlags = 2;
// D I M E N Q R
constexpr int kFieldText = 8, kMaskText = 10, kValueOffset = 12, kType = 22, kLength = 23,
              kDecimals = 25, kAlias = 36, kName = 67;
// E N Q R
constexpr int kLinkTask = 145, kIndexName = 151, kIndexNo = 164, kKeyItem = 166,
              kLinkTaskName = 254, kIndexByNumber = 272;
// S
constexpr int kSLinkTask = 23, kSIndex1 = 29, kSIndex1No = 42, kSIndex2 = 43, kSIndex2No = 56,
              kSKeyItem = 58, kSLinkTaskName = 322, kSByNumber = 340;
constexpr int kSSelField[4] = {147, 190, 233, 276};
// V
constexpr int kVName = 5;
constexpr int kVPartSize = 34;
constexpr int kVParts = 20;
inline constexpr int VPart(int j) { return 34 * j + 2; }  // j = 1..20
constexpr int kVPartItem = 0, kVPartOffset = 2, kVPartText = 10;
// C
constexpr int kCStart = 55, kCCurrent = 68, kCRepetition = 94, kCRepetitions = 96, kCPerD = 106,
              kCPerT = 108, kCPerS = 110, kCPerV = 112, kCCycleKind = 114, kCCycleFlag = 115;
// C: int32 bytes of one repetition in the record and in the relation buffer
constexpr int kCRecStride = 98, kCRelStride = 102;
}  // namespace itemoff

// Record sizes that the readers need for each kind (the builder writes
// exactly these).
int ItemRecordMinSize(char kind);

// Counter table entry (45 bytes in the module): saved value at +26, saved
// repetition at +39, counter item at +43.
struct TCounterEntry {
  std::string SavedValue;  // at most 12
  int16_t SavedRepetition = 0;
  uint16_t Item = 0;
};

// Run-time state of one item (side table).
struct TItemBinding {
  uint8_t* Value = nullptr;                   // D I M: record buffer, E N Q R: relation buffer
  bool HasElement = false;                    // the record points to an element number
  uint16_t Element = 0;                       // that element number
  uint16_t LinkTaskNo = 0;                    // E N Q R S: active-task number once bound
  TDataComplex* LinkComplex = nullptr;        // E N Q R S: linked complex or table
  TDbfHandle* LinkTable = nullptr;            // E N Q R S: linked dBASE-style table
  uint8_t IndexNo = 0;                        // E N Q R: index read; S: first index
  TDataComplex* LinkComplex2 = nullptr;       // S: second selection index
  TDbfHandle* LinkTable2 = nullptr;
  uint8_t IndexNo2 = 0;
  std::vector<uint8_t*> VPartValues;          // V: part addresses (20)
  // C: current value and repetition
  std::string CounterValue;
  int16_t Repetition = 0;
};

struct TTaskDescription {
  std::vector<TDescrItem> Items;                // item n at [n - 1]
  std::vector<std::vector<uint8_t>> Blocks;     // value blocks, block b at [b - 1]
  std::vector<TCounterEntry> Counters;
  std::vector<TItemBinding> Bindings;           // item n at [n - 1]
  uint16_t Pos = 0;                             // DescrPos

  uint16_t Count() const { return static_cast<uint16_t>(Items.size()); }
  bool Complete() const { return !Items.empty() && Bindings.size() == Items.size(); }
  void Clear();
  // Makes a side-table entry per item and sets each counter to its start.
  void PrepareBindings();

  const TDescrItem& Item(uint16_t n) const { return Items[n - 1]; }
  TItemBinding& Binding(uint16_t n) { return Bindings[n - 1]; }
  const TItemBinding& Binding(uint16_t n) const { return Bindings[n - 1]; }

  // Readers of item n's record; zero or empty outside the block.
  uint8_t RecByte(uint16_t n, int off) const;
  uint16_t RecWord(uint16_t n, int off) const;
  int16_t RecSWord(uint16_t n, int off) const { return int16_t(RecWord(n, off)); }
  int32_t RecLong(uint16_t n, int off) const;
  // Length-prefixed string at Off, cut to Max bytes.
  std::string RecStr(uint16_t n, int off, size_t max = 255) const;

  // Checks that every descriptor names a block and a record that holds its
  // kind's fields, every parent and counter entry an item in range. False
  // with DataErrorText set otherwise.
  bool Validate(std::string_view what) const;
};

}  // namespace qvo
