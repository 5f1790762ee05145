// Helpers shared by the record-buffer units of the task layer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tasks/taskrec.h"

namespace qvo::recint {

// Whether the task's complex (or, before it is attached, its data kind) is
// TK3.
bool TaskIsTk3(const TTaskRec& task);
// How the precondition boxes show a pointer: "ok" or "nil" (addresses are
// never shown).
const char* NilText(const void* p);
// "name.period: "
std::string TaskId(const TTaskRec& task);
int32_t CurrentRecNo(const TTaskRec& task);
// A whole 32-bit number (blanks around it allowed).
bool ParseInt32(std::string_view text, int32_t& out);
// A decimal number after NormalizeNumberText, "." as the point.
bool ParseDecimal(std::string_view text, long double& out);
// The number stored at P in the binary form of the type letter.
long double NumberAt(const uint8_t* p, char type);
// The sheet (1-based) whose CASE value of the type is Value itself, whole:
// "10" is not the sheet of "1"; 0 for none.
int SheetOfCaseValue(const TTaskRec& task, char type, std::string_view value);

}  // namespace qvo::recint
