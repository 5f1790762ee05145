// Backup of task data (menu command 67): every record of every active task
// into one sectioned exchange text "ZALOHADAT_nnnn.000" in the current
// task's data folder, which the restore reads back. The file is written
// under a private name and gets its own name only when it is complete.
#pragma once
#include <cstdint>
#include <string>

namespace qvo {

struct TTaskRec;

// The menu command.
void BackupTaskData();

// Puts the backup, the restore and the archive import on the main menu
// (commands 67, 74 and 185).
void InstallTaskDataCommands();

// Whether active task N takes part in the backup and the restore: it has a
// data complex and a record description. Data that only their description
// file describes cannot be made current, so they are neither written nor
// emptied by a restore.
bool TaskTakesPartInBackup(uint16_t n);

// The progress text of one task: "name.period: n" padded to 26, " vět.".
std::string ShowBackupProgress(const TTaskRec& task, int32_t records);

// The backup file's name: the first "ZALOHADAT_nnnn.000" (1..9999) in Folder
// that does not exist; Folder + "ZALOHADAT_0001.001" when all do.
std::string BackupFileName(const std::string& folder);

// The backup into a given file without the questions and boxes of the menu
// command; false with the failure in ErrorText (or Cancelled set by the
// progress box) and no file left behind.
bool WriteBackupFile(const std::string& fileName, bool replace, bool& cancelled);

}  // namespace qvo
