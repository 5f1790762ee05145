// The description of a data complex: field descriptors, key descriptions
// and the description file ".tkd" that stores them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "platform/keytable.h"

namespace qvo {

// One field of a complex's record; 44 bytes in the description file.
struct TFieldDescr {
  std::string Name;        // at most 30 bytes, no zero byte inside
  char Type = 0;           // B C D I O P R S X
  int32_t Offset = 0;      // of the value in the record
  uint8_t Length = 0;
  uint8_t Decimals = 0;
  char Picture = ' ';      // format character
  uint8_t Flags = 0;       // 1 and 2 from the description item
  uint16_t FieldText = 0;  // entry of the task's link table
  uint16_t MaskText = 0;   // entry of the task's text table
};

constexpr size_t kFieldDescrSize = 44;
constexpr size_t kFieldNameMax = 30;
constexpr int kMaxFieldCount = 15000;
// The farthest a field may end in a record: the most fields, each of the
// longest value, behind the record's four-byte mark. A description laying
// a field past it is not one the program makes.
constexpr int64_t kMaxRecordEnd = 4 + int64_t(kMaxFieldCount) * 255;

// The field table of a complex or task.
struct TDbFieldTable {
  std::vector<TFieldDescr> Fields;
  uint16_t Count() const { return static_cast<uint16_t>(Fields.size()); }
};

// Empty table (count 0, no descriptors); nullptr is internal error 5063.
void InitFieldTable(TDbFieldTable* table);
// Frees the table and sets the pointer to nil (nil: internal error 5067).
void FreeFieldTable(std::unique_ptr<TDbFieldTable>& table);

// 1-based number of the field called Name (cut to 30 bytes and upper-cased)
// in Table, compared over the stored name's first 30 bytes; -1 when none.
int32_t FindFieldInTable(const TDbFieldTable* table, std::string_view name);

// Value size of a field by its type letter: B 1, C length, D/I/S 4, O/P 8,
// R 6, X 10; 0 for any other letter.
int FieldSizeByType(char type, int length);

// The 44 stored bytes of a descriptor and back.
void EncodeFieldDescr(const TFieldDescr& f, uint8_t* out44);
TFieldDescr DecodeFieldDescr(const uint8_t* in44);

struct TKeyComponent {
  std::string Literal;   // quoted component's text, at most 20 bytes
  int32_t FieldOffset = 0;
  uint8_t Width = 0;
  char Type = 0;          // 0 for a quoted component
  bool Substring = false;
  uint16_t Start = 1;
  bool Descending = false;
};

struct TKeyDescr {
  std::string Description;  // at most 59 bytes, components joined by '+'
  uint8_t KeyLength = 0;
  uint8_t Duplicates = 0;   // 1 = equal values allowed
  uint8_t ComponentCount = 0;
  std::vector<TKeyComponent> Components;
  std::string Current;      // key value of the current record (<= 40)
  std::string RangeLow;
  std::string RangeHigh;
};

constexpr int kKeyTableSize = 20;
constexpr size_t kKeyDescriptionMax = 59;
constexpr size_t kStoredKeySize = 62;

struct TKeyTable {
  uint16_t Count = 0;  // keys in use, an unbroken run from key 1
  std::array<TKeyDescr, kKeyTableSize> Keys;
};

// Frees a key table (nil is internal error 5068).
void FreeKeyTable(std::unique_ptr<TKeyTable>& table);

// The number of keys from key 1 up to the first one with an empty
// description.
uint16_t CountUsedKeys(const TKeyTable& keys);

// Parses the description of every key against Fields: components, their
// widths and each key's length. Failure: DataErrorText (DataFileName goes
// into the text of a broken key run). Components of earlier keys stay.
void ParseKeyDescriptions(TKeyTable& keys, const TDbFieldTable& fields,
                          const std::string& dataFileName);

// The value of key N (1-based) for the record in Buffer (RecordLength
// bytes): each component's bytes in byte-comparable form, descending ones
// inverted, at most 40 bytes. Empty for N outside the keys.
std::string KeyValueFromRecord(const TKeyTable& keys, const uint8_t* buffer, int32_t recordLength,
                               int n);
// The same value appended to Out.
void AppendKeyValue(const TKeyTable& keys, const uint8_t* buffer, int32_t recordLength, int n, std::string& out);

// Description file.
constexpr uint32_t kTkdMagic = 0x09020B01;
constexpr size_t kTkdKeyBlock = 1244;  // 20 x 62 + 4

// Reads FileName. Fields must be nil (else internal error 5006). Keys nil:
// a key table is allocated. Nothing happens while DataErrorText is set.
// OldFormat is 1 for the older 25-byte layout. Crcs[0]: CRC-16 of the field
// block, Crcs[1]: of the key block. An unreadable file is renamed aside to
// FileName + ".bad" (never deleted), so that the caller may write it anew
// without losing the only copy.
void ReadComplexDescription(const std::string& fileName, std::unique_ptr<TKeyTable>& keys,
                            std::unique_ptr<TDbFieldTable>& fields, int lockMode,
                            uint8_t& oldFormat, int32_t crcs[2]);

// Writes the current format through a temporary file renamed over the old
// one. Nothing happens while DataErrorText is set or when Keys is nil.
void WriteComplexDescription(const std::string& fileName, const TKeyTable* keys,
                             const TDbFieldTable* fields);

// What a description file holds, as keys at the largest values its reader
// takes: the key slots with the room of their descriptions, the field
// count and each field's name room, lengths and numbers, and whether the
// older layout is used. The file lays them out in fixed places (a test
// lays a walked text of these keys out so); it is read by place, not by
// these names.
std::span<const KeySpec> ComplexDescriptionKeys();

// The bytes of a description file (also used by the writer).
std::string EncodeComplexDescription(const TKeyTable& keys, const TDbFieldTable* fields);

}  // namespace qvo
