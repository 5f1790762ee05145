// Connects the record layer and the opening of complexes to the task layer:
// the current task's record, its insert sheets, IN flags and defaults.
#pragma once

namespace qvo {

// Installs the task layer's side of the record layer, the opening of
// complexes and the field-input hook. Called once at start-up (and by
// tests).
void InstallRecordTaskPort();

}  // namespace qvo
