// One run of the program per user folder: two runs on one folder would
// write over each other's statements and state without a word. A run holds
// an advisory lock on a lock file in the folder from its start to its end;
// the kernel releases it with the process, so a crash leaves no stale lock.
#pragma once
#include <string>

namespace qvo {

// The lock file's name in the user folder.
extern const char* const kUserFolderLockName;

// Takes the lock of Folder (internal text, ending in '/') for this run;
// a folder this run already holds is held. False with the refusal in
// ErrorText when another run holds it. A folder where no lock file can be
// made (missing, read-only) is not refused here: what the start then reads
// or writes there says what is wrong.
bool LockUserFolder(const std::string& folder);
// Releases every lock this run holds.
void UnlockUserFolders();

}  // namespace qvo
