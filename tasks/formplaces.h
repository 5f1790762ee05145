// The form map of a task: where each DB field lies on the pages of the
// printed statement form. Reading it from the scrambled form-map texts, the
// reading order of the places, the legend cells and the legend tables
// through which the statement editor shows texts of linked tasks next to
// the cells of repeated sections.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/buftext.h"
#include "tasks/taskrec.h"

namespace qvo {

constexpr size_t kPlaceNameSize = 31, kPlaceSize = 28, kLevelSize = 18, kLegendSize = 33,
                 kLegendColumnSize = 40, kLegendSlotSize = 10;
constexpr int kMaxCycleLevels = 5, kLegendSlots = 4;

// Legend fields of a relation item's record: flags word (bit 0: the item
// feeds a legend), the item whose cells it labels, its group and letter.
namespace itemoff {
constexpr int kRelLegendFlags = 2, kRelLegendSource = 4, kRelLegendGroup = 6, kRelLegendLetter = 7;
}  // namespace itemoff

// One place (28 bytes in the tables).
struct TFormFieldPlace {
  int16_t Page = 0, Object = 0, Row = 0, Column = 0;
  float Rect[4] = {0, 0, 0, 0};
  uint16_t DbField = 0;
  int8_t Small1 = 0;      // font size
  int8_t KeyedRows = 0;   // rows and columns decide the reading order
  static TFormFieldPlace Decode(const uint8_t* p);
  void Encode(uint8_t* out28) const;
};

// One entry of a form-map text: up to MaxItems items (11 in the task's own
// maps, 10 in the editor's) separated by blanks, tabs, line ends, Ctrl-Z or
// commas; it ends at ';' or after the last item.
struct TFormPlaceEntry {
  std::string Name;  // upper case, <= 30
  TFormFieldPlace Place;
  int Items = 0;
};
// Reads the next entry. False at the end of the text or with ErrorText set
// (a malformed number: the text's error with its line).
bool ReadFormPlaceEntry(TBufTextFile& f, TFormPlaceEntry& e, int maxItems = 11);
// Reads the entries of one scrambled form-map block as a module carries it
// (a heading line, then the entries), handing each to Each; Each returns
// false to stop. Reading stops too once ErrorText is set.
void ReadFormMapBlock(std::string_view scrambled, const std::function<bool(TFormPlaceEntry&)>& each);

// Tables of the current sheet or base record.
void AllocFormPlaces(TTaskRec* task, int n);
void AllocPlaceLevels(TTaskRec* task, int n);
void SortFieldPlaces(TTaskRec* task);
bool ParseLegendPlaceName(TTaskRec* task, int k, std::string& prefix, std::string& part);
uint16_t GroupLegendPlaces(TTaskRec* task);
void BuildLegendTables(TTaskRec* task);
bool FindLegend(TTaskRec* task, std::string_view name, int& k);
bool IsFieldPlaced(int m);

// Place K (1-based) and its name; a default place outside the table.
TFormFieldPlace PlaceAt(TTaskRec* task, int k);
std::string PlaceNameAt(TTaskRec* task, int k);
// The level entry of place K.
struct TPlaceLevel {
  uint16_t Item = 0;
  uint16_t Reps[kMaxCycleLevels] = {0, 0, 0, 0, 0};
  uint16_t Ordinal = 0;
  uint8_t InLegend = 0, Group = 0;
  uint16_t FirstColumn = 0;
  static TPlaceLevel Decode(const uint8_t* p);
  void Encode(uint8_t* out18) const;
};
TPlaceLevel LevelAt(TTaskRec* task, int k);
// The column value of a level entry.
uint16_t PlaceColumnValue(const TPlaceLevel& l);

// One form-map text handed over by the statement editor.
struct TFormMapText {
  const char* Data = nullptr;
  int32_t Length = 0;
};
// Reads the form map of the current sheet from the texts (scrambled with
// the module-text key); PageCounts: pages of each text's form part.
void LoadFormFieldPlaces(TTaskRec* task, const std::vector<TFormMapText>& texts,
                         const std::vector<int>& pageCounts);

}  // namespace qvo
