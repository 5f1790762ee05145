// Message boxes of the download and installation routines: a caption, the
// text and the buttons, straight through the user-interface port.
#pragma once
#include <string>

#include "platform/uiport.h"

namespace qvo {

// A box with OK only.
void ShowBox(const std::string& caption, const std::string& text, ui::Icon icon);
// "Informace :" (or the given caption) with OK.
void ShowInformation(const std::string& text, const std::string& caption);
void ShowInformation(const std::string& text);
// "Dotaz :" with Yes and No; true for Yes.
bool AskYesNoBox(const std::string& text);

}  // namespace qvo
