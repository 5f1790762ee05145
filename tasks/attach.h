// Attaching the data of active tasks: the validity reference date of the
// run, the open data complex or dBASE-style table of every task with the
// binding of its values, and the binding of relation items to the data and
// index of their linked tasks.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/dbfcursor.h"
#include "tasks/taskrec.h"

namespace qvo {

// Century character ('0' 19xx, '1' 20xx) and YYMMDD; empty until set
// (defined with the task definitions).
extern std::string ValidityDate;

// Today's date for ComputeValidityDate (tests replace it).
using TTodayClock = std::function<void(int& year, int& month, int& day)>;
void SetValidityClock(TTodayClock clock);

void ComputeValidityDate();

// An open dBASE-style table of a task (data kinds 4 and 5). Tasks that name
// the same table share one handle.
constexpr int kTableIndexSlots = 10;
struct TDbfHandle {
  std::string Path;
  TDbfCursor Cursor;
  std::array<std::string, kTableIndexSlots> IndexNames;  // each <= 12
  std::array<uint8_t, kTableIndexSlots> Missing{};        // declined: not asked again
  // The cursor's index number of each slot, 0 for none: a declined slot
  // adds no index to the cursor, so the two numberings differ behind it.
  std::array<uint8_t, kTableIndexSlots> CursorIndex{};
  bool ValidityTest = false;
  bool Unusable = false;
  uint8_t RefreshIndexNo = 0;
};

// The table handle of a task of data kind 4 or 5 (nullptr when none).
TDbfHandle* TaskTable(const TTaskRec& task);
// True when a table of Path is already open; Handle receives it.
bool FindOpenTable(std::string_view path, TDbfHandle*& handle);
// Looks Name up among the table's index slots (Slot from 1). Failures in
// DataErrorText.
bool FindTableIndex(TDbfHandle& table, std::string_view name, int& slot);
// The question for a missing index file; Clear is called when the user
// goes on without it.
void AskMissingIndexFile(const std::string& path, TDbfHandle& table, int slot,
                         const std::function<void()>& clear);

// Attaches every active task in turn; failure in DataErrorText or TaskAbort.
void AttachTaskDatabases();
void BindAllRelationIndexes();
void BindRelationIndexes(TTaskRec& task);
// While one lives, a missing index file is left unbound without its
// question: a task going back aside after a refused switch whose user has
// just answered it. The next activation asks again.
class TQuietMissingIndexes {
 public:
  TQuietMissingIndexes();
  ~TQuietMissingIndexes();
  TQuietMissingIndexes(const TQuietMissingIndexes&) = delete;
  TQuietMissingIndexes& operator=(const TQuietMissingIndexes&) = delete;

 private:
  bool was_;
};

// Closes the task's table (when no other task shares it) and forgets it.
void DetachTaskTable(TTaskRec& task);
size_t OpenTaskTableCount();
void CloseAllTaskTables();
// Every table handle, in the order opened.
const std::vector<std::shared_ptr<TDbfHandle>>& OpenTaskTables();

}  // namespace qvo
