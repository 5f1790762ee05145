// Restore of task data from a backup file (menu command 74): every active
// task gets the records of its section in the backup, or none. The whole
// backup is read and converted first; only when all of it passed are the
// tasks' data replaced, as one step.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// The file choice from the task data folder's "ZALOHA*.*"; a chosen file
// that does not exist is reported and the choice repeated. False when the
// user cancels.
bool ChooseBackupFile(std::string& fileName);

// The menu command.
void RestoreTaskData();

// The restore on a given backup file, without the file choice and the
// closing box: true when the tasks hold the backup's records; otherwise the
// failure stays in ErrorText or DataErrorText and no task was changed.
bool RestoreTaskDataFrom(const std::string& fileName);

// Whether a backup text stands for an empty value of a numeric or date
// field: the empty text, and the forms older backups wrote for empty values
// (asterisks for I, a date picture without digits for D).
bool IsEmptyBackupText(std::string_view text, char type);

}  // namespace qvo
