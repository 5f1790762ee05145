// The choice of where a protocol goes: the output form ("Výstup protokolu")
// with its checks, run through the user-interface port.
#pragma once
#include <string>
#include <string_view>

#include "common/protokol.h"
#include "platform/uiport.h"

namespace qvo {

// The form's OK: true when it may close. A disk file must be named; an
// existing file with content is overwritten only after a question (or kept
// when appending); the file is created empty so that a wrong name shows now
// and not once the action runs. Messages go to the error box.
bool CheckProtokolOutputChoice(std::string_view baseFolder, const ui::ProtOutputChoice& choice);

// Defaults (screen with paging, no printer, no disk file), the title (cut to
// 16 characters), then the form with the channels of Allowed (bits 1, 2, 4).
// Cancelled when the form was not closed with OK; then nothing of it is taken.
// Either way the disk name ends up as a whole path under the protocol's base
// folder (the task's data folder or the user folder).
void ChooseProtokolOutput(TProtokol& p, std::string_view title, unsigned allowed, bool& cancelled);

}  // namespace qvo
