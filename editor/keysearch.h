// The editor's work on the primary file's indexes beyond plain moves: an
// index definition parsed into key parts, a search key built from values
// the user types (the nearest higher key is searched), the choice of the
// main index and the rebuilding of all indexes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

struct TTaskRec;

constexpr size_t kSearchKeyMax = 40;

// One part of an index definition.
struct TKeyPart {
  std::string Name;         // the field's name, upper case
  int32_t FieldNo = 0;      // 1-based in the primary file
  char Type = 0;            // B C D I O P R S X
  int32_t Offset = 0;       // of the field in the record
  uint8_t FieldLength = 0;
  uint8_t KeyLength = 0;    // bytes the part takes in the key
  uint16_t Start = 1;       // substring start (1-based)
  bool Substring = false;
  std::string SubMask;      // "X" x the substring's length (<= 40)
  bool Descending = false;
  std::string Value;        // the value buffer (blanks, zeros or the validity value)
};

// One row of the key-entry dialog.
struct TKeyEntryRow {
  char Type = 0;
  std::string Name;      // <= 32
  std::string Mask;      // <= 32
  std::string Proposed;  // <= 32
};

// The parts and rows of the index last prepared (one editor at a time).
struct TKeyEntryState {
  std::vector<TKeyPart> Parts;
  std::vector<TKeyEntryRow> Rows;
};
TKeyEntryState& KeyEntryState();

// Parses Definition ("ICO+OBDOBI\;", "NAZEV<3,5>+ICO", "NAZEV<3,5\") against the task's
// primary file. False with DataErrorText on a bad substring or an unknown
// field; nothing is parsed without a current index.
bool ParseIndexDefinition(TTaskRec* task, std::string_view definition, std::vector<TKeyPart>& parts);
// Makes the parts and rows of the current index ready (parsed at every
// call); PartCount their number. False with ErrorText.
bool PrepareKeyEntry(TTaskRec* task, int& partCount);
// The search key (at most 40 bytes) from the typed values of the prepared
// parts: the same bytes the index stores. A value that is no number of its
// part's type shows the error box and gives false.
bool BuildSearchKey(TTaskRec* task, const std::vector<std::string>& values, std::string& key);
// Bytes of the validity part (NEPLATIPO, last in the key) of the prepared
// index when it is dated; 0 otherwise.
int ValidityPartLength(TTaskRec* task);
// Makes the record with the key, or the nearest higher one, current; the
// information box when the key was not found (at the end: the last record).
bool SearchByKey(TTaskRec* task, const std::vector<std::string>& values, int validityLength);
// The choice of the main index: the chosen number (0 physical order), 255
// when nothing was chosen.
int ChooseMainIndex(TTaskRec* task);
// Rebuilds every index of the primary file (the status line says so), then
// the current index is set again; WithChoice lets the user choose it first.
void RebuildIndexes(TTaskRec* task, bool withChoice);

}  // namespace qvo
