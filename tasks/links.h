// Data links between tasks: where a task's record description lies in its
// text file (with the form map it names), the link fields that a task module
// re-masks, and the values that relation items fetch from the data of
// linked tasks, with the not-found markers and the dependent values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tasks/taskrec.h"

namespace qvo {

struct TDataComplex;

// Searches the task's record description in its text file and records its
// place and identification (SsdStart, SsdEnd, SsdText, SsdTextLen) and the
// form map's identification. False (no error) when the file does not exist.
bool LocateSsdText(TTaskRec& task);

// Gives the DB fields named in LinkFields their new edit masks; failure in
// ErrorText.
void BindLinkFields(TTaskRec& task);

// The digits and decimals that an edit mask holds.
void EditMaskDigits(std::string_view mask, int& digits, int& decimals);

// Link marks: per complex, each key text looked up with its result and the
// record the complex stood on. True with Index when the text was met on the
// complex's current record; otherwise a new mark is made (Index) and false.
bool FindLinkMark(TDataComplex* complex, std::string_view text, size_t& index);
// The found flag of mark Index.
bool LinkMarkFound(TDataComplex* complex, size_t index);
void SetLinkMarkFound(TDataComplex* complex, size_t index, bool found);
// Empties the marks of every complex.
void ResetLinkMarks();
// Index searches the fetches made (benchmarks and tests).
extern uint64_t LinkSeekCount;

// Process-wide values of the fetch in hand.
extern std::string LinkKeyText;
extern std::string LinkSeekKey;
extern bool KeyEmpty;
extern bool OwnComplex;
extern bool FetchHappened;
extern bool ShadowActive;
extern bool LinkRefreshPending;

// The text a relation's fetch searches its linked index by: the sort key of
// the prefix (the stored prefix or the prefix item's value as it stands),
// then the key item's value in key form, inverted for a descending index;
// at most 64 bytes.
std::string RelationKeyText(std::string_view prefix, std::string keyPart, bool descending);

// The walk callback of relation items (E, N, Q, R): fetches one value.
void RelationFetch(TTaskRec& task, uint16_t item);
// Copies (or with Clear clears) the dependent values of the item at DescrPos.
void ApplyLinkDeps(TTaskRec& task, bool clear);
// Refreshes every relation item of the current task.
void RefreshLinkedData(bool go);
// The refresh after one value was edited (kind 2: a form place, 3: a DB field).
void RefreshLinkedDataAfterEdit(bool go, uint16_t number, uint8_t kind);
// Keeps open tasks of one synchronisation group together; no group is ever
// defined here, so it returns at once.
inline void SyncOpenTasks(TTaskRec*) {}

}  // namespace qvo
