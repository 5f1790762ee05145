// The on-line check program of the current task (installed when the
// statement editor opens, freed when it closes), its swap files and the
// entry points through which the editor runs it. The IMPORT and EXPORT
// statements are in lang/exchange_stmt.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "lang/progtypes.h"
#include "tasks/itemnames.h"

namespace qvo {

struct TTaskRec;  // the task layer's record of an active task
struct TProtokolScreenRecord;

// The on-line program a task owns (nullptr when none).
TTaskProgram* OnlineProgramOf(const TTaskRec* task);

// Ends the task's subtask program. A task never holds one here (no
// selection program is ever attached), so the task is returned unchanged.
TTaskRec* EndSubtaskProgram(TTaskRec* task);

// Loads, binds and starts the current task's on-line program: the
// initialisation section twice (swap slots 0 and 1) and the record-entry
// function (slot 2). Result: the program's result word, -2 when it gave
// none, 0 when the program could not be installed (the text was shown).
void InstallOnlineProgram(std::string_view libraryPath, uint8_t memberType, std::string_view programName,
                          int16_t& result, std::string_view extraFileName, TProtokolScreenRecord* screenRecord);
// Frees the current task's on-line check program (protocol, swap files,
// blocks); nothing when there is none.
void FreeOnlineProgram();

// Swap files of the current task's on-line program: the data blocks and the
// vector buffers (in handle order). Slots 0..2.
bool WriteSwapFile(int slot);
bool ReadSwapFile(int slot);
// The swap file of a slot ("" without an on-line program).
std::string SwapFileName(int slot);

// Editor entry points. Messages are at most 80 characters.
void RunDedEntryExit(bool entry, std::string& message);
void RunDedKeyFunction(int key, std::string& text, size_t maxLength, std::string& message);
void RunDeleteEvent(bool& allowed, std::string& message);
// The editor's check command: the per-record and final sections over the
// current record, the protocol going to ProtocolFile (when ErrorFlag is 0 on
// entry). ErrorFlag becomes 1 when the record was found erroneous.
void CheckCurrentRecord(std::string_view protocolFile, TProtokolScreenRecord* screenRecord,
                        std::string_view extraFileName, int& errorFlag, std::string& message);
// The delete event with its protocol written to ProtocolFile.
void RunDeleteEventLogged(std::string_view protocolFile, TProtokolScreenRecord* screenRecord,
                          std::string_view extraFileName, std::string& message, bool& allowed);
// Whether the current task's on-line field checks are running.
bool OnlineFieldChecksRunning();
// The checks of task item Item (its row of the field-check table); the
// result word a check left (SETDEDFLD) is the task item it asks for.
bool RunFieldChecks(uint8_t* fieldAddress, uint16_t fieldSize, int8_t format, std::string& message, bool& ran,
                    TTaskItemNo& requested, bool all, uint8_t taskPosition, TTaskItemNo item);

}  // namespace qvo
