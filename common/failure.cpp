#include "common/failure.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/cp1250.h"
#include "platform/textname.h"
#include "platform/uiport.h"

namespace qvo {

// The texts a name is fitted into are the protocol's short texts.
static_assert(kMaxShortString == kShortTextMost);

std::string ErrorText;
std::string DataErrorText;
std::string ProgramFolder;
std::string UserFolder;
int ScreenWidth = 1024;
int ScreenHeight = 768;

namespace {
std::vector<std::function<void()>>& ExitProcs() {
  static std::vector<std::function<void()>> procs;
  return procs;
}
}  // namespace

// A long text gives way in its marked names, not in its words.
void SetErrorText(std::string_view t) { ErrorText = FitShortText(t); }
void SetDataErrorText(std::string_view t) { DataErrorText = FitShortText(t); }
void SetErrorTextCz(std::string_view utf8) { SetErrorText(Cz(utf8)); }
void SetDataErrorTextCz(std::string_view utf8) { SetDataErrorText(Cz(utf8)); }

void ResetFailureState() {
  ErrorText.clear();
  DataErrorText.clear();
  ProgramFolder.clear();
  UserFolder.clear();
  ScreenWidth = 1024;
  ScreenHeight = 768;
}

void ShowErrorBox(std::string_view text) {
  if (IsShownText(text)) return;
  // A lone '~' marks a name and is dropped; a doubled one is a '~' of the
  // name itself.
  const std::string shown = ShownText(text);
  ui::MessageRequest r;
  r.caption = Cz("Chyba :");
  r.text = shown;
  r.icon = ui::Icon::Error;
  r.buttons = {ui::Button::Ok};
  ui::Ui().Message(r);
  ui::Ui().PumpMessages();
}

void ShowPendingErrors() {
  if (!ErrorText.empty()) ShowErrorBox(ErrorText);
  if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
  ErrorText.clear();
  DataErrorText.clear();
}

void AddExitProcedure(std::function<void()> proc) { ExitProcs().push_back(std::move(proc)); }

void RunExitProcedures() {
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    auto p = std::move(procs.back());
    procs.pop_back();
    try {
      p();
    } catch (...) {
      // An exit procedure must not stop the ones after it.
    }
  }
}

void HaltProgram(uint16_t code) {
  RunExitProcedures();
  std::fflush(nullptr);
  std::exit(code);
}

void InternalErrorHalt(uint16_t code) {
  ShowErrorBox(Cz("Interní chyba č.") + std::to_string(code) + Cz(" (TOSK zastaven)"));
  // A halt on a broken invariant must not look like success to the caller.
  HaltProgram(kInternalHaltExitCode);
}

void ShowErrorCancelBox(const std::string& text) {
  ui::MessageRequest r;
  r.caption = Cz("Chyba");
  r.text = ShownText(text);
  r.icon = ui::Icon::Error;
  r.buttons = {ui::Button::Cancel};
  ui::Ui().Message(r);
}

void RaiseInternalError(uint16_t code) {
  std::string text = Cz("Interní chyba ") + std::to_string(code) + " !";
  ShowErrorCancelBox(text);
  throw EInternalError(code, text + Cz(" : záměrné ukončení TOSK"));
}

}  // namespace qvo
