/*
 * Puts the program's small questions and boxes on screen by filling a request structure, handing
 * it to the object that ui::Ui() returns, and turning the reply into the caller's variables. The
 * questions return a result at once and leave the caller's value alone on cancel, except the
 * password, which is emptied. The progress and information boxes stay open between calls: an open
 * function fills a TBoxHandlePtr, the set functions use it, and a close function releases it. The
 * box's state is shared through that handle, so the later calls can tell that the box has already
 * closed.
 */
#include "common/dialogs.h"

#include "common/ask.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {
std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }
}  // namespace

bool AskLongInput(std::string_view caption, std::string_view prompt, int maxLength, size_t capacity,
                  std::string& answer) {
  ui::InputRequest r;
  r.caption = std::string(caption);
  size_t start = 0;
  // The loop runs one step past the end so that the last line is stored without a closing CR:
  // "A\rB" gives "A" at i = 1 and "B" at i = 3. An empty prompt gives one empty line. The size
  // test must stay first, as it guards prompt[i].
  for (size_t i = 0; i <= prompt.size(); ++i)
    if (i == prompt.size() || prompt[i] == '\r') {
      r.questionLines.emplace_back(prompt.substr(start, i - start));
      start = i + 1;
    }
  r.initial = answer;
  r.maxLength = maxLength;
  auto typed = ui::Ui().AskInput(r);
  if (!typed) return false;
  answer = Cut(*typed, capacity);
  return true;
}

ui::Button PickFromList(std::string_view caption, uint16_t& index, const std::vector<std::string>& items,
                        int helpContext) {
  ui::PickRequest r;
  r.caption = std::string(caption);
  r.items = items;
  // From 1-based to 0-based: 3 of 5 items becomes 2, while 0 or 6 becomes -1.
  r.initial = index >= 1 && index <= items.size() ? index - 1 : -1;
  r.helpButton = helpContext != 0;
  int chosen = ui::Ui().Pick(r);
  ui::Button result = ui::Button::Cancel;
  // The sign is tested before the cast, since -1 as size_t would be a huge number. On cancel the
  // index keeps its old value.
  if (chosen >= 0 && static_cast<size_t>(chosen) < items.size()) {
    index = static_cast<uint16_t>(chosen + 1);
    result = ui::Button::Ok;
  }
  PumpMessages();
  return result;
}

bool PickFromCollection(uint16_t& index, const std::vector<std::string>* status,
                        const std::vector<std::string>& items, int /*helpContext*/, std::string_view caption) {
  ui::PickRequest r;
  r.caption = std::string(caption);
  r.items = items;
  if (status) r.hints = *status;
  r.initial = index >= 1 && index <= items.size() ? index - 1 : -1;
  r.helpButton = true;
  int chosen = ui::Ui().Pick(r);
  PumpMessages();
  if (chosen < 0 || static_cast<size_t>(chosen) >= items.size()) return false;
  index = static_cast<uint16_t>(chosen + 1);
  return true;
}

bool PickOneOfTwo(std::string_view caption, std::string_view first, std::string_view second, bool& flag,
                  bool& cancelled) {
  flag = false;
  uint16_t index = 0;
  // Index 0 preselects nothing, and the non-zero help context shows the Help button. The second
  // choice and a cancel both return false, so the caller tells them apart by Cancelled, which is
  // set here but not cleared and must be false beforehand.
  if (PickFromList(caption, index, {std::string(first), std::string(second)}, 999) != ui::Button::Ok) {
    cancelled = true;
    return false;
  }
  return index == 1;
}

void AskPassword(std::string& password, size_t capacity) {
  // Emptied before asking, so a cancel cannot leave an earlier password behind.
  password.clear();
  ui::PasswordRequest r;
  r.minLength = 4;
  r.maxLength = 8;
  if (auto typed = ui::Ui().AskPassword(r)) password = Cut(*typed, capacity);
  PumpMessages();
}

void ChooseDirectory(std::string& folder, size_t capacity, bool readOnlyEntry, bool& cancelled) {
  ui::DirectoryRequest r;
  r.folder = folder;
  while (r.folder.size() > 1 && (r.folder.back() == '/' || r.folder.back() == '\\')) r.folder.pop_back();
  r.readOnlyEntry = readOnlyEntry;
  auto chosen = ui::Ui().ChooseDirectory(r);
  if (!chosen) {
    cancelled = true;
    return;
  }
  // The trailing separators go before the length test, so they do not count against Capacity; a
  // lone "/" is kept.
  std::string f = *chosen;
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  // Cut, the path would name a folder that does not exist: it is refused.
  if (f.size() > capacity) {
    ShowErrorBox(NamedText(Cz("Cesta ke složce "), f,
                           Cz(" je delší než ") + std::to_string(capacity) +
                               Cz(" bajtů a nelze ji uložit. Zvolte složku s kratší cestou.")));
    cancelled = true;
    return;
  }
  folder = f;
}

void OpenMeterBox(TBoxHandlePtr& handle, bool showAbortButton) {
  // The assignment drops any handle held before without closing its box, so close that one first.
  handle = std::make_unique<TBoxHandle>();
  ui::BoxRequest r;
  r.kind = ui::BoxRequest::Meter;
  r.abortButton = showAbortButton;
  handle->box = ui::Ui().OpenBox(r, handle->state);
}

void SetMeterBox(const TBoxHandlePtr& handle, uint8_t percent, std::string_view caption,
                 std::string_view prefix) {
  if (!handle || handle->closed()) return;
  ui::Ui().SetMeter(handle->box, percent, std::string(caption),
                    std::string(prefix) + std::to_string(percent) + "%");
}

void CloseMeterBox(TBoxHandlePtr& handle) {
  if (!handle) return;
  // A box that has closed itself is not closed again, but its handle is still released; a second
  // call then finds null and returns.
  if (!handle->closed()) ui::Ui().CloseBox(handle->box);
  PumpMessages();
  handle.reset();
}

void OpenInfoBox(TBoxHandlePtr& handle, std::string_view caption, std::string_view message,
                 std::string_view actionCaption) {
  handle = std::make_unique<TBoxHandle>();
  ui::BoxRequest r;
  r.kind = ui::BoxRequest::Info;
  r.caption = std::string(caption);
  r.text = std::string(message);
  r.actionCaption = Cut(actionCaption, 16);
  handle->box = ui::Ui().OpenBox(r, handle->state);
}

void SetInfoBoxText(const TBoxHandlePtr& handle, std::string_view message) {
  if (!handle || handle->closed()) return;
  ui::Ui().SetBoxText(handle->box, std::string(message));
  PumpMessages();
}

bool InfoBoxActionPressed(const TBoxHandlePtr& handle) {
  if (!handle) return false;
  // Waiting messages are handled first, so that the flags read below are current.
  PumpMessages();
  return handle->state->pressed || handle->state->closed;
}

void CloseInfoBox(TBoxHandlePtr& handle) { CloseMeterBox(handle); }

}  // namespace qvo
