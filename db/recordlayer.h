// The record layer: one current record per open complex, moved in physical
// order (through a block buffer) or in the order of a key within its range,
// skipping deleted records and records the filter rejects. Every move first
// posts the pending change of the current record: a rewrite with its keys,
// a deletion, or an add after the identifier was tested for duplicates.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/complex.h"

namespace qvo {

// Record states.
enum : uint8_t {
  kRecClean = 0,
  kRecModified = 1,
  kRecToDelete = 2,
  kRecNewModified = 3,
  kRecBlankNew = 4,
  kRecDropChanges = 5,
};

// Process-wide flags of the data layer.
extern bool EditorActive;
extern bool KeepPositionOnKeyChange;
extern bool RefreshingLinks;
extern uint8_t MoveFailed;
extern bool BulkLoad;
extern bool RestructureRunning;

// What the record layer needs from the task layer, which installs it
// (InstallRecordTaskPort). Without it the layer works on complexes alone.
struct TRecordTaskPort {
  // The complex of the current task, nullptr when there is none.
  std::function<TDataComplex*()> CurrentComplex;
  std::function<std::string()> CurrentTaskName;
  // After a record was read into the current task's complex: the insert
  // sheet the record selects.
  std::function<void()> AfterRead;
  // The task's part of a new blank record (sheets, IN2 mask, Z items) after
  // the values were blanked and every flag set to '1'.
  std::function<void()> BlankTaskPart;
  // The defaults of the current task's description.
  std::function<void()> ApplyDefaults;
  std::function<bool()> ReloadNeeded;
  std::function<void()> MarkTaskModified;
  std::function<void(int)> AdjustImportCount;
};
TRecordTaskPort& RecordTaskPort();

// Every process-wide value of this unit back to its start (tests).
void ResetRecordLayerState();

// Set-up and state.
void InitComplexHandle(TDataComplex* c);
bool HasPendingChange(const TDataComplex* c);
int32_t RecCount(const TDataComplex* c);
int32_t LiveRecCount(const TDataComplex* c);
// The current record's place among the live records in record order (its
// record number when the free chain cannot be read).
int32_t LiveRecOrdinal(const TDataComplex* c);
// The inverse: the record number of the live record at place Ordinal in
// record order, 0 when none has that place (Ordinal itself within the file
// when the free chain cannot be read, as the place is then the number).
int32_t LiveRecAtOrdinal(const TDataComplex* c, int32_t ordinal);

// Keys.
void SelectKeyAfterWrite(TDataComplex* c, int n);
void SetKeyRange(TDataComplex* c, std::string_view low, std::string_view high);
std::string BuildKeyValue(TDataComplex* c, const uint8_t* buffer, int n);
void RefreshKeyValues(TDataComplex* c);
std::string CurrentKeyValue(const TDataComplex* c);
std::string KeyValueOf(const TDataComplex* c, int n);
bool IsValidityKey(const TDataComplex* c, int n);

// Moves.
void GoTop(TDataComplex* c);
void GoBottom(TDataComplex* c);
void GoNext(TDataComplex* c);
void GoPrev(TDataComplex* c);
void SeekKey(TDataComplex* c, std::string_view value);
void GotoRec(TDataComplex* c, int32_t n);
// Whether record N exists and is not deleted; nothing moves. A failed read
// leaves DataErrorText.
bool LiveRecordNumber(TDataComplex* c, int32_t n);
void NextRecPhysical(TDataComplex* c);
void PrevRecPhysical(TDataComplex* c);

// What a write of the record layer came to. A write that did not happen
// left its Czech text, naming the file, in DataErrorText, or showed it to
// the user already (an empty or duplicate identifier); either way the caller
// stops rather than go on as if the record were stored.
class [[nodiscard]] TWriteResult {
 public:
  static TWriteResult Done() { return TWriteResult(true, false); }
  static TWriteResult Refused() { return TWriteResult(false, false); }
  static TWriteResult RefusedReadOnly() { return TWriteResult(false, true); }
  bool Written() const { return written_; }
  explicit operator bool() const { return written_; }
  // Refused because the complex may only be read: the change was given back
  // and the record shown is the stored one again.
  bool ReadOnlyData() const { return readOnly_; }

 private:
  TWriteResult(bool written, bool readOnly) : written_(written), readOnly_(readOnly) {}
  bool written_;
  bool readOnly_;
};

// Writing.
TWriteResult PostRecord(TDataComplex* c);
TWriteResult CommitComplex(TDataComplex* c);
TWriteResult NewRecord(TDataComplex* c);
TWriteResult MarkForDeletion(TDataComplex* c);
TWriteResult DeleteCurrentRecord(TDataComplex* c);
// A complex opened read-only keeps its records: true, with DataErrorText
// What (a text) + ReadOnlyComplexText, when C is one.
bool RefusedAsReadOnly(TDataComplex* c, const std::string& what);
// ": datový komplex <data file> je jen pro čtení."
std::string ReadOnlyComplexText(const TDataComplex* c);
void BlankNewRecord(TDataComplex* c);
// A blank new record as it stands (empty for a record in another state):
// a search of the complex's own records reads stored ones into the buffer,
// and the return to the number the new record carries would read the record
// shown before it, which the next change and save would then overwrite.
struct TNewRecordImage {
  std::vector<uint8_t> Record, SavedCopy;
  std::vector<std::string> KeyValues;
  uint8_t EditMark = 0;
  uint8_t State = kRecBlankNew;
};
TNewRecordImage TakeNewRecordImage(const TDataComplex* c);
// The current record taken whole when a change is pending on it (typed into
// a stored or a new record) or it is blank new; a pending one is set aside:
// the complex stands on it unchanged, so that a search of its records before
// ReturnToNewRecord writes nothing of what was typed and loses none of it.
TNewRecordImage HoldPendingRecord(TDataComplex* c);
// The record in Image is the current one again, in the state it was taken
// in, and the task's part follows it as after a read.
void ReturnToNewRecord(TDataComplex* c, const TNewRecordImage& image);
void BlankRecordIfRequested(TDataComplex* c);
// The posting itself; Mark is empty or holds a short text when a posting was
// refused and the user was told. A change that data which may only be read,
// or a closed complex, cannot take is refused naming the file: the change is
// given back (a new record stays new and blank of what cannot be stored) and
// the refusal is in DataErrorText.
TWriteResult WritePendingRecord(TDataComplex* c, std::string& mark);
// Right after a move of C: true when the move ended because the pending
// change could not be written (the user or the batch protocol was told why),
// with DataErrorText naming the record that stayed current. Callers that
// step from record to record stop on it rather than meet the same record
// again. False, and nothing set, after a move that went or a data error.
bool ReportRefusedMove(const TDataComplex* c);

// Fields.
int32_t FieldNumberByName(const TDataComplex* c, std::string_view name);
// The address of field N's value in Buffer with its description; nullptr
// for N outside the fields or without a buffer.
uint8_t* FieldInfoByNumber(TDataComplex* c, int32_t n, char& type, std::string& name, int32_t& offset,
                           uint8_t& decimals, uint8_t& length);
uint8_t* FieldInfoByName(TDataComplex* c, std::string_view name, char& type, int32_t& number,
                         uint8_t& decimals, uint8_t& length);

// Adds K to the record count of the data file's header.
TWriteResult RaiseHeaderRecordCount(TDataComplex* c, int32_t k);

// Records in the block buffer for a record length (at least one record, also
// for records longer than the block).
int32_t BlockCapacityFor(int32_t recordLength);

}  // namespace qvo
