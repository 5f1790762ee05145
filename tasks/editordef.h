// The data editor's definition of a task: the ordered list of elements the
// statement editor shows (DB fields, values taken from linked tasks and
// layout elements), built from the record description after a full module
// load and rearranged by the module's editor commands; the identifier text
// of the current record.
#pragma once
#include <cstdint>
#include <string>

#include "tasks/taskrec.h"

namespace qvo {

constexpr size_t kEditorCmdSize = 112;
constexpr size_t kEditorNameSize = 32;      // string[30] and the kind byte
constexpr size_t kEditorItemSize = 16;
constexpr size_t kEditorStrSize = 37;       // string[36]
constexpr size_t kEditorTextItemSize = 42;
constexpr int kMaxEditorEntries = 30000;
constexpr int kTextItemCodeBase = 15000;

// Editor element kinds.
enum EditorElementKind : uint8_t {
  kEdDbField = 1,
  kEdTextItem = 2,
  kEdText = 3,
  kEdValue = 4,
  kEdString = 5,
  kEdAfter = 6,  // only as a command: moves elements
};

// One editor command as the module stores it (112 bytes).
struct TEditorCmd {
  std::string After;   // <= 30: the element after which the command acts
  std::string Name;    // <= 30
  uint16_t Count = 0;
  uint8_t Kind = 0;
  uint16_t TextOffset = 0;  // kind 3
  uint8_t TextByte = 0;     // kind 3
  uint16_t Value = 0;       // kind 4
  std::string Str;          // kind 5, <= 36
  uint8_t StrByte1 = 0, StrByte2 = 0;
  uint8_t Flag = 0;

  static TEditorCmd Decode(const uint8_t* p);
  void Encode(uint8_t* out112) const;
};

// Builds the element lists from the description (DB fields and text items
// in walk order). False with DataErrorText or ErrorText set.
bool BuildEditorDefinition(TTaskRec& task);
// Applies the module's editor commands (inserts and AFTER moves). False
// with ErrorText set.
bool ApplyEditorCommands(TTaskRec& task);
// Both, as a full module load needs them. False with the failure text
// moved into DataErrorText.
bool BuildFullEditorDefinition(TTaskRec& task);
// Frees the built element lists.
void FreeEditorDefinition(TTaskRec& task);

// The element's name and kind (1-based element number).
std::string EditorElementName(const TTaskRec& task, int k);
uint8_t EditorElementKindOf(const TTaskRec& task, int k);

// What the iterator gives for one element.
struct TEditorDefItem {
  uint8_t Kind = 0;
  std::string Label;
  char Type = 0;
  std::string FieldText;
  uint8_t* Value = nullptr;
  uint8_t* InFlag = nullptr;
  bool ReadOnly = false;
  int32_t Code = 0;
  std::string Text;         // kind 3: text, kind 5: string
  uint8_t Byte1 = 0, Byte2 = 0;
  uint16_t Number = 0;      // kind 4: value
  uint8_t GroupBreak = 0;
};

// Gives the next element to show; Pos 0 after the last one (the next walk
// then starts at the first element again).
void NextEditorDefItem(TTaskRec& task, int& pos, TEditorDefItem& out);

// Whether DB field M is marked in the current sheet's second mask.
bool IsMaskedInSheet(TTaskRec& task, int m);
// Whether DB field M is a Z item of the current sheet with its read-only bit.
bool IsZItemReadOnly(TTaskRec& task, int m);
// Whether DB field M's mask text begins with '!'.
bool HasReadOnlyMask(TTaskRec& task, int m);

// The identifier text of the current record: "NAME=value" parts joined by
// ',' (at most 255 characters).
std::string BuildIdentText(TTaskRec& task);

}  // namespace qvo
