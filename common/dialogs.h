// Drivers of the small common windows: the long-prompt question, pick lists,
// the two-choice question, password, folder choice, and the non-modal
// progress and information boxes. All windows go through the user-interface
// port.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uiport.h"

namespace qvo {

// Caption, a prompt split into lines at every CR (the CR dropped, what follows
// starts the next line), at most MaxLength typed characters. True for OK; the
// typed text, cut to Capacity, then replaces Answer.
bool AskLongInput(std::string_view caption, std::string_view prompt, int maxLength, size_t capacity,
                  std::string& answer);

// Pick list; Index is 1-based (0 or out of range: nothing preselected); OK
// writes the chosen index. The Help button is hidden for help context 0.
// Returns the window's result (Ok or Cancel).
ui::Button PickFromList(std::string_view caption, uint16_t& index, const std::vector<std::string>& items,
                        int helpContext);
// The same over a collection, with a status text per item (Status may be
// null); the Help button stays. True for OK.
bool PickFromCollection(uint16_t& index, const std::vector<std::string>* status,
                        const std::vector<std::string>& items, int helpContext, std::string_view caption);
// True when OK was pressed on the first choice; Flag is set to false; without
// OK the result is false and Cancelled is set.
bool PickOneOfTwo(std::string_view caption, std::string_view first, std::string_view second, bool& flag,
                  bool& cancelled);

// 4 to 8 characters; empty when cancelled; cut to Capacity.
void AskPassword(std::string& password, size_t capacity);

// Starts in Folder (a trailing separator dropped); on OK the chosen folder
// without a trailing separator, cut to Capacity, replaces it; otherwise
// Cancelled is set. The case of the chosen path is kept: it names a real folder.
void ChooseDirectory(std::string& folder, size_t capacity, bool readOnlyEntry, bool& cancelled);

// The caller's hold on an open progress or information box. What the box did
// (closed itself, action pressed) is kept here, so asking after the box has
// gone is safe.
struct TBoxHandle {
  std::shared_ptr<ui::BoxState> state = std::make_shared<ui::BoxState>();
  int box = 0;
  bool closed() const { return state->closed; }
};
using TBoxHandlePtr = std::unique_ptr<TBoxHandle>;

void OpenMeterBox(TBoxHandlePtr& handle, bool showAbortButton);
// Meter := Percent; caption when not empty; the label Prefix + percent + "%".
void SetMeterBox(const TBoxHandlePtr& handle, uint8_t percent, std::string_view caption,
                 std::string_view prefix);
void CloseMeterBox(TBoxHandlePtr& handle);
// The action caption is cut to 16 characters; an empty one hides the button.
void OpenInfoBox(TBoxHandlePtr& handle, std::string_view caption, std::string_view message,
                 std::string_view actionCaption);
void SetInfoBoxText(const TBoxHandlePtr& handle, std::string_view message);
// False for no box; else whether the action button was pressed. A box that
// the user closed counts as pressed: the action it offers is to stop.
bool InfoBoxActionPressed(const TBoxHandlePtr& handle);
void CloseInfoBox(TBoxHandlePtr& handle);

}  // namespace qvo
