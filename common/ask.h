// Questions, boxes and the file-name choice. Every window goes through the
// user-interface port; each modal one is followed by PumpMessages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/mru.h"

namespace qvo {

// Delivers waiting window events without turning key presses into typing.
void PumpMessages();

// Yes/no question. Positive Top/Left place the window (pixels); a question
// that does not end in '?' gets " ?". Without DefaultYes, No has the focus.
// Cancelled is true when the window was closed without an answer (result
// false then).
bool AskYesNo(int top, int left, std::string_view question, std::string_view yesHint,
              std::string_view noHint, bool defaultYes, bool& cancelled);

// "Opravdu si přejete přerušit zpracování ?"; true means break the run off.
// Silent gives true at once without asking.
bool AskAbort(bool silent, bool& cancelled);

// Text question with the caption "Odpovězte, prosím :"; the question is split
// into lines at each CR. On OK the typed text, cut to Capacity, replaces
// Answer. Cancelled is true when the window was not closed with OK.
void AskInput(std::string_view question, uint8_t maxLength, std::string& answer, bool& cancelled,
              size_t capacity = 255);

// Information box with OK when Keys holds '\r' and Cancel when it holds
// '\x1b'; gives '\r' for OK and '\x1b' for Cancel. A box closed without a
// button counts as its Cancel button, or as OK when it has only OK.
char ShowInfoWaitKey(std::string_view text, std::string_view keys);

// Chooses a file name with the list's history; on success slot 0 of List is
// the chosen name with its folder and heads the history.
void SelectUsedFile(std::string_view caption, TMruList& list, bool mustExist, bool& cancelled);
bool SelectFileDialog(std::string_view caption, TMruList& list, bool mustExist);

// The file-name window's fixed filters ("description|mask"), in order.
const std::vector<std::string>& StandardFileFilters();

}  // namespace qvo
