// The statement identifier index: the statements of the current task kept
// in memory under the values of their identifier components (at most five
// character fields, e.g. ICO and OBDOBI), the cascading value lists of the
// identifier navigator, and the key helpers of export and exchange.
//
// Three forms of an identifier travel around: the statement key (values in
// component order, each exactly as long as its field), the index key (the
// same values in the navigator's display order) and the 260-byte key record
// (record number, then the statement key as a short string).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/memindfile.h"

namespace qvo {

struct TTaskRec;
struct TDataComplex;

// The key range of a complex's current key (the editor's Alt+G, which stays
// on the complex until it is opened again) lifted for as long as this lives:
// a walk over every statement meets those outside the range too, and the
// range the user set holds again afterwards.
class TKeyRangeLifted {
 public:
  explicit TKeyRangeLifted(TDataComplex* c);
  ~TKeyRangeLifted();
  TKeyRangeLifted(const TKeyRangeLifted&) = delete;
  TKeyRangeLifted& operator=(const TKeyRangeLifted&) = delete;

 private:
  TDataComplex* c_;
  std::string low_, high_;
  int key_ = 0;
};

// The record of a statement a list built from the index offers (the index
// holds every statement, whatever key range the editor left): found with
// the range lifted, which holds again afterwards; -1 when absent.
int32_t FindListedStatementRecord(TTaskRec* task, const std::vector<std::string>& parts);

constexpr int kMaxIdentComponents = 5;
constexpr int32_t kIdentKeyRecordSize = 260;

struct TIdentComponent {
  std::string Label;                // navigator caption (<= 16)
  std::vector<std::string> Values;  // distinct values offered for the component
  // Changes whenever the index gives Values anew (0: never given by it), so
  // that a window showing them refills only a list that changed.
  uint64_t ValuesStamp = 0;
  // Values of the shown statement, of the navigator's request and at the
  // last remembering. Values are kept whole, however long the field.
  std::string Shown, Requested, Remembered;
  std::string FieldName;            // upper case
  uint8_t* FieldData = nullptr;     // the field's bytes in the record buffer
  uint16_t Length = 0;
  uint16_t KeyOffset = 0;           // lengths of the components before it
  void* InputControl = nullptr;     // the statement windows' controls
  void* InputControl2 = nullptr;
  void* SelectButton = nullptr;
  std::string Mask;                 // the field's picture mask (<= 32)
  std::string Entered;              // the value typed in the windows (<= 32)
};

struct TIdentKeyRecord {
  int32_t RecNo = 0;
  std::string Key;  // statement key, <= 255
  std::string Encode() const;  // 260 bytes
  static TIdentKeyRecord Decode(const uint8_t* data, int32_t len);
};

class TDataINavigSupp {
 public:
  // Takes the identifier components of the current task and builds the
  // index. A component that is not a character field stops the taking with
  // an error box; a field that cannot be read leaves ErrorText and no index.
  // A task without an identifier (a code list) gets Count 0 and no index.
  TDataINavigSupp();
  ~TDataINavigSupp();
  TDataINavigSupp(const TDataINavigSupp&) = delete;
  TDataINavigSupp& operator=(const TDataINavigSupp&) = delete;

  uint8_t Kind = 0;  // 2: the editor's identifier navigator
  int32_t Count = 0;
  std::array<TIdentComponent, kMaxIdentComponents + 1> Components;  // 1-based
  std::array<int32_t, kMaxIdentComponents + 1> Order{};             // display position -> component
  std::array<int32_t, kMaxIdentComponents + 1> SavedOrder{};

  TIdentComponent& Component(int i) { return Components[size_t(i)]; }
  const TIdentComponent& Component(int i) const { return Components[size_t(i)]; }
  // The index; nullptr until built and after a failed build.
  TMemIndFile* Index() const { return index_.get(); }

  TIdentKeyRecord GetRecordKey() const;
  std::string CurrentValue(int i) const;
  void RememberIdent();
  void TakeRecordIdent();
  bool IdentUnchanged() const;
  // The index key of a key record (display order), at most MaxLength bytes.
  std::string KeyFromValues(const TIdentKeyRecord& record, size_t maxLength = 255) const;
  void RemoveOldIdent();
  void UpdateIdentIndex(bool changedOnly);
  void BuildIdentIndex();
  void FillIdentLists(int32_t& recordNo);
  void ClearSelection();
  // Files every statement again under the display order (after the
  // navigator re-ordered the components) and refills the lists; gives the
  // record number of the statement shown.
  int32_t Resort();
  void NavigCommand(int8_t code, int32_t& recordNo);
  // Values 0..4 of a statement key (components beyond Count stay empty).
  std::array<std::string, kMaxIdentComponents> SplitKey(std::string_view statementKey) const;
  int ComponentByName(std::string_view name) const;
  std::string ComponentValue(std::string_view statementKey, int i) const;
  std::string ListLine(std::string_view key, bool displayOrder) const;
  // Task name + "|" + the shown values (comments and export messages).
  std::string BuildStatementKey(TTaskRec* task, size_t maxLength = 255) const;
  bool IdentInEditorFields() const;
  bool CheckIdentFilled() const;

 private:
  // Files the current record; the index's result (0 done), shown in a box
  // or put into ErrorText when it is not 0.
  int32_t AddCurrentRecord(bool box);
  void InvalidateLists() { firstLevelValid_ = false; }
  const std::vector<std::string>& FirstLevelValues();
  std::string LevelValue(std::string_view indexKey, int level) const;

  std::unique_ptr<TMemIndFile> index_;
  bool firstLevelValid_ = false;
  std::vector<std::string> firstLevel_;
  // The component whose Values hold firstLevel_ as last built (0: none): a
  // move to the next statement then keeps that list instead of copying
  // every first-level value again.
  int firstLevelIn_ = 0;
};

// Makes active task N current (SwitchToMaximizedTask for a task in state
// 13, ChangeCurrentTask otherwise). True with nothing to do for N <= 0, the
// current task, or numbers outside the table; false with the data layer's
// failure moved into ErrorText.
bool SwitchToActiveTask(int n);

}  // namespace qvo
