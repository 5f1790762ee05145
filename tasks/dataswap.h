// Replacing the data of several tasks as one step: after a crash every task
// holds its old records or every task its new ones, never a mix. The caller
// (a restore or an import) first converts everything it will store; then
//   BeginDataSwap(files)    writes and syncs the swap record in the user folder
//   SetAsideDataFile(path)  each data and index file becomes path + ".old"
//   ...                     the new files are created, filled and synced
//   CommitDataSwap()        removes the record (the commit), then the old files
// A failure before the commit ends with RollBackDataSwap (the caller has
// closed the new files first). A record that a killed process left behind is
// undone whole by RecoverDataSwap, which the attaching of a task's data calls
// before any data file opens.
#pragma once
#include <string>
#include <vector>

namespace qvo {

// The record's name in the user folder.
extern const char* const kDataSwapRecordName;

// Writes the record listing Files (data and index files, internal text) and
// syncs it. False with DataErrorText when it cannot be written.
bool BeginDataSwap(const std::vector<std::string>& files);
// Renames File to File + ".old" (an older ".old" is removed first), syncs
// the folder and marks File in the record as set aside; a missing File is
// nothing to set aside. False with DataErrorText (File then stays in place).
bool SetAsideDataFile(const std::string& file);
// Undoes SetAsideDataFile(File) while the swap runs on (the other files of
// a complex could not be set aside): the record forgets the mark first, as a
// recovery puts back every listed file that has its ".old". False with
// DataErrorText.
bool PutBackDataFile(const std::string& file);
// Syncs a new file's data to the disk (before the commit). False with
// DataErrorText.
bool SyncDataFile(const std::string& file);
// Removes the record, then the ".old" files of the listed files. False with
// DataErrorText when the record stays (the swap is then still undone by the
// next recovery).
bool CommitDataSwap();
// Puts back every listed file that was set aside and removes the record.
// False with DataErrorText when something could not be put back (the record
// then stays for the next attempt).
bool RollBackDataSwap();
// True while a swap of this process runs (recovery leaves it alone).
bool DataSwapRunning();
// Undoes a leftover record of a killed process; nothing when there is none or
// while this process swaps. False with DataErrorText when the old files could
// not all be put back: no task data may open then. When a file marked as set
// aside has no ".old" any more, it says so and touches nothing.
bool RecoverDataSwap();
// Back to the start (tests).
void ResetDataSwapState();

}  // namespace qvo
