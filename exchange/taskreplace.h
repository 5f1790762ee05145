// Emptying a task's data complex, and replacing the data of several tasks by
// records converted beforehand, as one step: after a failure or a crash
// every task holds its old records or every task its new ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvo {

struct TDataComplex;

// Empties the complex: its data and index files are set aside as
// "<file>.old" (tasks/dataswap.h), an empty complex of the same description
// is created and opened with the same flags. Failures go to DataErrorText.
// Only inside a swap (StoreConvertedTasks), which can put the old files back.
void ResetTaskData(TDataComplex* c);
// Whether active task N has a data complex of its own. One without (a code
// list kept as a dBASE table, data described only by a description file)
// has no records to keep and cannot be made current: it takes no part in a
// backup, a restore or a reset of all tasks.
bool TaskHasDataComplex(uint16_t n);
// ResetTaskData for every active task with a data complex in order, stopping at the first data
// error; false also without a current or an active task.
bool ResetAllTaskData();

// The records of one task, converted and checked before anything is
// stored: each a whole record buffer (values and IN flags).
struct TConvertedTask {
  uint16_t taskNo = 0;  // in ActiveTasks
  std::vector<std::string> records;
  int32_t refused = 0;  // set by the store: records the data layer refused
};

// Replaces the data of the listed tasks by their records: a swap record,
// every task's files set aside and new ones created, the records written and
// synced, the commit. On failure the old files come back and the text stays
// in DataErrorText (or ErrorText). The current task is kept. A record the
// data layer refuses (an empty or a duplicate identifier; the user was told)
// is dropped at once and counted in its task's Refused, so that no later
// move posts it again.
bool StoreConvertedTasks(std::vector<TConvertedTask>& tasks);

// DataErrorText moved into ErrorText (which keeps a text it already holds);
// true when there was one.
bool MoveDataErrorText();
// The IN flag field of DB field I as read: one character '0', '1', '2' or
// '9'; otherwise false with the message in ErrorText.
bool ReadInFlag(const std::string& text, size_t i, char& c);

// The current record buffer of the current task's complex, taken as a
// converted record, and made a blank new record again (never written).
std::string TakeConvertedRecord();
// Blanks the current task's record for the next conversion (a blank new
// record, which no move writes).
void StartConvertedRecord();

// An import or a restore holds every record it reads, as read and as
// converted, before it stores any: a file of many short records takes many
// times its size so. Past this many bytes held the file is refused.
extern uint64_t ConvertedBytesCap;
// Adds BYTES to HELD; once past the cap false, with the refusal in ErrorText.
bool HoldConvertedBytes(uint64_t& held, uint64_t bytes);
// The bytes a converted record holds.
uint64_t ConvertedRecordBytes(const std::string& record);

}  // namespace qvo
