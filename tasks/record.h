// A task's record buffer: the field values at their offsets and, in ".tk3"
// complexes, one IN-flag character per DB field behind the last value. The
// IN-flag operations by task item and by DB field, the clearing of a field,
// the checks of imported values and flags, the insert sheets chosen by the
// CASE field with their IN2 masks and Z items, the accessors of the current
// sheet or base record, and the "dd.mm.yyyy" date texts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/vectlist.h"
#include "db/descr.h"
#include "tasks/fieldnumbers.h"
#include "tasks/taskrec.h"

namespace qvo {

// IN-flag characters.
constexpr char kInFilled = '0';
constexpr char kInMissing = '1';   // IN1: to be filled
constexpr char kInNotApplicable = '2';  // IN2: does not apply, not fillable
constexpr char kInByProgram = '9';  // stored by a program statement
inline bool ValidInFlag(char c) {
  return c == kInFilled || c == kInMissing || c == kInNotApplicable || c == kInByProgram;
}

// Layout of a task's record: where the flags begin and how long a record of
// a field table is.
class TRecordBuffer {
 public:
  TRecordBuffer(uint8_t* data, int32_t length, const TDbFieldTable* fields, bool tk3)
      : data_(data), length_(length), fields_(fields), tk3_(tk3) {}
  // The current record of a task (its RecordBuffer, RecordLength, field
  // table and the kind of its complex).
  static TRecordBuffer Of(TTaskRec& task);

  uint8_t* Data() const { return data_; }
  int32_t Length() const { return length_; }
  bool Tk3() const { return tk3_; }
  int FieldCount() const { return fields_ ? fields_->Count() : 0; }

  // E: the offset of the last field + its value size (0 without fields).
  int64_t FlagsStart() const;
  // Byte index of DB field m's flag (E + m - 1); -1 when there is none.
  int64_t FlagIndex(int m) const;
  // Whether the whole value of field m lies inside the record (and, in TK3,
  // before the flags): offsets come from task modules and are checked before
  // they address the buffer.
  bool ValueInside(int m) const;

  // Record length of a complex for a field table: E (+ one flag per field in
  // TK3), at least 21.
  static int32_t LengthFor(const TDbFieldTable& fields, bool tk3);

 private:
  uint8_t* data_;
  int32_t length_;
  const TDbFieldTable* fields_;
  bool tk3_;
};

// Value size by type letter; any other letter is internal error 5300.
int FieldSizeByTypeChecked(char type, int length);

// IN flags by task item number (1..ItemCount); the setters answer the DB
// field they set.
bool IsIN1(TTaskItemNo n);
bool IsIN2(TTaskItemNo n);
bool IsMiss(TTaskItemNo n);
TDbFieldNo SetIN1(TTaskItemNo n);
TDbFieldNo SetIN2(TTaskItemNo n);
TDbFieldNo SetFull(TTaskItemNo n);
void SetIN1AndClear(TTaskItemNo n);
void SetIN2AndClear(TTaskItemNo n);

// IN flags by DB field number (1..number of DB fields).
uint8_t* GetAdrIN(int m);
char GetValIN(int m);
void SetValIN(int m, char c);
char GetValINByName(std::string_view name);
void VynulujDbPole(int m);
void SetDbIN1AndClear(int m);
void SetDbIN2AndClear(int m);

// Import checks.
bool IsEmptyFieldText(std::string_view text, char type);
bool CheckImportValue(int m, bool nonEmpty, std::string_view text, size_t maxLen,
                      std::string& message);
bool CheckImportIN(int m, char c, bool& nonZero, size_t maxLen, std::string& message);

// Dates.
std::string DateToDmyText(int32_t dayNum);
int32_t DmyTextToDate(std::string_view text);

// One insert sheet. Its tables are owned here, never referenced from a
// record; counts follow the sizes of the vectors where the record has none.
struct TTaskVlozka {
  std::array<uint8_t, 3> MaskFlags{};  // own IN2 mask, own second mask, own Z items
  std::vector<uint8_t> In2Mask;
  std::vector<uint8_t> Mask2;
  std::vector<uint8_t> ZItems;  // ZCount x 11 bytes as loaded from the module
  uint16_t ZCount = 0;
  std::vector<std::vector<uint8_t>> BaseTables;  // value blocks, base table k at [k - 1]
  uint8_t OwnFormMap = 0;
  std::array<int32_t, 2> FormMapStamp{};
  std::vector<uint8_t> FormFieldNames, FormLegends, FormPlaces, FormLevels, FormLegendColumns;
  uint16_t FormLegendColumnCount = 0;
  int16_t FormPlaceCapacity = 0;
  int16_t FormPlaceCount = 0;
  uint16_t FormLegendCount = 0;
  std::array<std::vector<uint8_t>, 3> Further;
};

// Sheets of a task and what the task record keeps only as bytes: the CASE
// field, the CASE value vector, the sheet table and the base record's base
// tables. The module loader fills it; FreeSheetParts with kind 9 and
// ResetRecordState empty it.
struct TTaskSheets {
  uint16_t CaseFieldNo = 0;   // DB field number of the CASE field
  std::string CaseFieldName;  // <= 30
  uint8_t CaseFlag = 0;
  uint16_t CaseItemNo = 0;    // description item of the CASE field
  TVectList CaseValues;       // item k selects sheet k
  std::vector<TTaskVlozka> Sheets;
  std::vector<std::vector<uint8_t>> BaseTables;  // of the base record
};
TTaskSheets& SheetsOf(const TTaskRec& task);
// Drops the sheet side tables of every task (tests, program end).
void ResetRecordState();

// Z item (11 bytes).
struct TZItem {
  char Type = 0;
  uint8_t Length = 0;
  uint16_t Field = 0;
  uint8_t Flags = 0;
  uint16_t BaseTable = 0;
  int32_t Offset = 0;
};
constexpr size_t kZItemSize = 11;
TZItem DecodeZItem(const uint8_t* p);
void EncodeZItem(const TZItem& z, uint8_t* out11);

// Current sheet or base record.
std::vector<uint8_t>* GetPlaceNames(TTaskRec* task);
void SetPlaceNames(TTaskRec* task, std::vector<uint8_t> v);
std::vector<uint8_t>* GetLegends(TTaskRec* task);
void SetLegends(TTaskRec* task, std::vector<uint8_t> v);
std::vector<uint8_t>* GetFieldPlaces(TTaskRec* task);
void SetFieldPlaces(TTaskRec* task, std::vector<uint8_t> v);
std::vector<uint8_t>* GetPlaceLevels(TTaskRec* task);
void SetPlaceLevels(TTaskRec* task, std::vector<uint8_t> v);
std::vector<uint8_t>* GetLegendColumns(TTaskRec* task);
void SetLegendColumns(TTaskRec* task, std::vector<uint8_t> v);
uint16_t GetLegendColumnCount(TTaskRec* task);
void SetLegendColumnCount(TTaskRec* task, uint16_t v);
int16_t GetPlaceCapacity(TTaskRec* task);
void SetPlaceCapacity(TTaskRec* task, int16_t v);
void SetOwnFormMap(TTaskRec* task, uint8_t v);
int16_t GetFieldPlaceCount(TTaskRec* task);
void SetFieldPlaceCount(TTaskRec* task, int16_t v);
uint16_t GetLegendCount(TTaskRec* task);
void SetLegendCount(TTaskRec* task, uint16_t v);
void SetFormMapStamp(TTaskRec* task, int32_t crc, int32_t position);
const std::vector<uint8_t>* GetIN2Mask(TTaskRec* task);
// Whether DB field M is marked in an IN2 mask (bit (M - 1) mod 8 of byte
// (M - 1) div 8); bits beyond the stored mask count as clear.
inline bool In2MaskBit(const std::vector<uint8_t>& mask, int m) {
  const size_t byte = size_t(m - 1) / 8;
  return m >= 1 && byte < mask.size() && (mask[byte] >> ((m - 1) % 8) & 1);
}
uint8_t GetSheetIN2Flag(TTaskRec* task);
const std::vector<uint8_t>* GetMask2(TTaskRec* task);
uint16_t GetZItemCount(TTaskRec* task);
const std::vector<uint8_t>* GetZItems(TTaskRec* task);
const std::vector<std::vector<uint8_t>>* GetZBaseTables(TTaskRec* task);

// Sheet choice.
bool AfterFieldInput(TTaskRec* task, uint16_t n, const uint8_t* value, int& m,
                     std::string_view valueText, int entryKind, int length);
void SelectVlozkaByValue(TTaskRec* task, uint16_t n, const uint8_t* value, int& m, char type,
                         int length);
void SelectVlozkaAtOffset(TTaskRec* task, int m, int32_t offset, char type, int length);
// False when the value of the CASE field chooses no sheet (the text is in
// DataErrorText); true otherwise, also for any other field.
bool SelectVlozkaByField(TTaskRec* task, int m, const TFieldDescr* descr);
// Puts the CASE value of the current sheet back into the CASE field, flagged
// filled; without a current sheet the field is cleared and flagged IN1. So a
// value that chose no sheet is not kept in the record.
void RestoreCaseValue(TTaskRec* task);
void SelectVlozkaFromRecord(TTaskRec* task);
void ApplyVlozkaIN2Mask(TTaskRec* task);
void FillVlozkaZItems(TTaskRec* task);
void FreeSheetParts(TTaskRec* task, int moduleKind);

// The current insert sheet takes a form map of its own with Capacity
// places; false, with nothing changed, when it has one already. Without
// sheets the base record takes it when it has no place tables yet.
bool TakeOwnFormMap(TTaskRec* task, int16_t capacity);
// Form-map name and place tables of the current sheet or base record
// allocated for its place capacity when they are missing (statement editor).
void AllocFieldTables(TTaskRec* task);
// Frees the task's key table and its complex's pointer to it (a missing task
// or table is internal error 5058).
void FreeTaskKeyTable(TTaskRec* task);

// The part of a new blank record that belongs to the task: sheets back to
// none, IN2 flags of the mask and the Z items of GetIN2Mask/GetZItems. The
// record layer blanks the values and sets every flag to '1' before.
void PrepareBlankTaskRecord(TTaskRec* task);

}  // namespace qvo
