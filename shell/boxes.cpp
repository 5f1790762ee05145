#include "shell/boxes.h"

#include "platform/cp1250.h"
#include "platform/textname.h"

namespace qvo {

void ShowBox(const std::string& caption, const std::string& text, ui::Icon icon) {
  ui::MessageRequest m;
  m.caption = caption;
  // A name shows as in the error box, without its marks; these texts may
  // be longer than a failure text and are not cut.
  m.text = WithoutMarks(text);
  m.icon = icon;
  m.buttons = {ui::Button::Ok};
  ui::Ui().Message(m);
}

void ShowInformation(const std::string& text, const std::string& caption) {
  ShowBox(caption, text, ui::Icon::Information);
}

void ShowInformation(const std::string& text) { ShowInformation(text, Cz("Informace :")); }

bool AskYesNoBox(const std::string& text) {
  ui::MessageRequest m;
  m.caption = Cz("Dotaz :");
  m.text = WithoutMarks(text);
  m.icon = ui::Icon::Question;
  m.buttons = {ui::Button::Yes, ui::Button::No};
  return ui::Ui().Message(m) == ui::Button::Yes;
}

}  // namespace qvo
