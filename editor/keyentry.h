// The key components of a record typed in the shell's key-components window.
#pragma once
#include <string>
#include <vector>

#include "editor/keysearch.h"

namespace qvo {

// One entry per row (its name, the proposed value); the typed values on OK.
bool AskKeyRows(const std::string& caption, const std::vector<TKeyEntryRow>& rows, std::vector<std::string>& values);

}  // namespace qvo
