// Start-up and shutdown of the program, the user check, the file-dialog
// history lists and the installation step of the start-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/mru.h"

namespace qvo {

// Protection switches read by the user check: all zero at start-up.
extern std::array<uint8_t, 32> ProtectionSettings;
extern bool UserFullRights;
extern bool ActiveFullRights;
extern bool FixedCodeTables;
extern std::string CurrentUserName;
// Set once the start-up has read the status file (or found none): only then
// does the shutdown write it, so that a start that stopped before keeps the
// user's file as it was.
extern bool StatusFileRead;

// The user check: false makes the start-up fail. A "TOSK.SEC" in the program
// folder is deleted; when it cannot be, the check fails.
bool LoginUser();
void LoadUserTable();
void FreeUserTable();

// A history list seeded with Pattern (cut to 80) in record 0.
void AllocFileList(TMruList*& list, std::string_view pattern);
void FreeFileList(TMruList*& list);

// Makes the user folder ready: alphabet tables, the product configuration
// and state. False when the start-up must end.
bool InstallAndConfigure();

// The program folder from the executable's path (ends in '/').
std::string ExecutableFolder();

// The program folder, and the user folder the ini file of the program
// folder names (the program folder, or the user's data folder where that is
// not writable, when it names none). The start-up's first step; the main
// window's kept place can be read once it is done.
void FindStartFolders();

// The start-up; false when the message loop must not run. Exit codes 12 and
// 15 end the process inside it.
bool RunStartup();

// The close question and what goes with it. True: the program may end.
bool ConfirmClose();

// The orderly end (the main window's close).
void ShutdownApplication();

// "neznámá verze" or the program's version, at most 32 characters.
std::string GetProgramVersion();

}  // namespace qvo
