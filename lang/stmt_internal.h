// Statement groups of the interpreter kept in their own files; each returns
// false for an opcode it does not handle.
#pragma once
#include <cstdint>

#include "lang/progtypes.h"

namespace qvo {

// VC statements, LINKSHTS and the saved-record statements.
bool VectorAndSavedStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);

}  // namespace qvo

namespace qvo {

// The text-file statements (TF…, opcodes 106 to 120).
bool TextFileStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);
// The text-file built-ins (86 to 104, 106, 107); false for other numbers.
bool CallTextFileFunction(int number, int argc, int& top);
// A file name a program gives, made a path: resolved against the current
// task's data folder (Resolve false: taken as given, for TFDELETE's plain
// name) and confined to the data, user or program folder. False with
// ErrorText "Nepřípustné jméno souboru …" for a name that leaves them.
bool ProgramFilePath(std::string_view name, std::string& path);

}  // namespace qvo

namespace qvo {

// READ, PRINT and NEWOUTFILE.
bool OutputStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);

}  // namespace qvo
