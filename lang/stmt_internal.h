// Statement groups of the interpreter kept in their own files; each returns
// false for an opcode it does not handle.
#pragma once
#include <cstdint>

#include "lang/progtypes.h"

namespace qvo {

// VC statements, LINKSHTS and the saved-record statements.
bool VectorAndSavedStatements(TTaskProgram& p, const TProgStatement& s, int32_t& current);

}  // namespace qvo
