// dBASE-style tables (".tkn"/".dbf"): the dBASE III layout plus the field
// types I (4-byte integer) and R (6-byte real), and the key expressions that
// turn a record into a key for the table's 512-byte-block indexes.
// Failures go through DbErrorHandler into DataErrorText; every routine stops
// while DataErrorText is not empty after a step.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/dbfile.h"

namespace qvo {

struct TDbfField {
  std::string Name;  // at most 10 characters
  char Type = 'C';
  uint16_t Offset = 0;  // in the record; the deletion byte is offset 0
  uint8_t Length = 0;   // as in the descriptor
  uint8_t Decimals = 0;
  // Bytes the field takes in a record: 4 for I, 6 for R, else its length.
  uint16_t Width() const { return Type == 'I' ? 4 : Type == 'R' ? 6 : Length; }
};

class TDbfTable {
 public:
  void Init(std::string_view fileName);
  // Mode of TDbFile::Open: 0/66 read-write, 1/64 read-only, 2 create.
  void Open(int mode);
  // Writes the record count and today's date when the table was changed.
  void Close();
  bool IsOpen() const { return File.IsOpen(); }

  void First(uint8_t* buffer);
  void Last(uint8_t* buffer);
  void Next(uint8_t* buffer);
  void Prev(uint8_t* buffer);
  void ReadRec(int32_t n, uint8_t* buffer);
  void RewriteRec(int32_t n, uint8_t* buffer);
  void AppendRec(uint8_t* buffer);
  void ClearDeletedFlag(int32_t n);
  // Writes the record count and the date now when the table was changed
  // since the last time, so that appended records survive a crash.
  void FlushHeader();
  // Records marked deleted among the table's records, and among those
  // before record N: read from the file once per opening, then kept as
  // writes change them (a write stores its record live, an append adds a
  // live one), so that a count shown at every move costs no read. A table
  // that cannot be read through counts none.
  int32_t DeletedRecordCount();
  int32_t DeletedRecordsBefore(int32_t n);

  // 1-based number of the field named so (upper-cased), -1 when none.
  int FieldNumber(std::string_view name) const;
  // Field n; the first field for n below 1; null beyond the last or when
  // the table has no fields.
  const TDbfField* FieldByNumber(int n) const;
  // Null buffer: blanks of the field's length; n = 0: the deletion byte;
  // otherwise the field's bytes, never more than the field's width.
  std::string FieldText(int n, const uint8_t* buffer) const;
  uint8_t FieldByte(int n, const uint8_t* buffer) const;
  long double FieldReal(int n, const uint8_t* buffer) const;

  TDbFile File;
  int32_t RecordCount = 0;
  uint16_t RecordLength = 0;
  uint16_t HeaderLength = 0;
  int32_t FieldCount = 0;
  int32_t CurrentRecord = 0;
  bool AtEnd = true;
  bool Deleted = false;
  bool Changed = false;
  std::vector<TDbfField> Fields;

 private:
  void ReadAt(int32_t n, uint8_t* buffer);
  void WriteAt(int32_t n, uint8_t* buffer, bool append);
  void WriteHeader();
  void FindDeletedRecords();
  bool headerDirty_ = false;
  bool deletedKnown_ = false;
  std::vector<int32_t> deleted_;  // ascending
};

// The table of the last table routine called.
extern TDbfTable* CurrentDbfTable;

// The key of a record by a key expression ("KOD+NAZEV<1,20\+'X'"), at most
// 255 characters. A bad substring suffix sets DataErrorText and leaves Key
// unchanged.
void BuildIndexKey(TDbfTable& table, std::string_view expression, const uint8_t* record,
                   std::string& key);

// Copies Text into a Width-byte area, blank-filled behind it.
void PadField(std::string_view text, uint8_t* buffer, size_t width);
// Every byte complemented.
std::string InvertBytes(std::string_view text);
// Two upper-case hexadecimal digits.
std::string DbByteToHex(uint8_t b);

}  // namespace qvo
