// The failure protocol: a failing routine leaves one Czech sentence (code
// page 1250, at most 255 bytes) in ErrorText or DataErrorText and returns a
// neutral value; callers stop while a text is pending.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qvo {

constexpr size_t kMaxShortString = 255;

// The text cut to a short string's 255 bytes.
inline std::string_view CutToShortString(std::string_view text) { return text.substr(0, kMaxShortString); }

extern std::string ErrorText;      // common services and every non-data layer
extern std::string DataErrorText;  // data and task layers

// The one-character text (code 0): the failure was already shown or the user
// broke off; callers stop and show nothing more.
inline const std::string kShownText(1, '\0');
inline bool IsShownText(std::string_view t) { return t.size() == 1 && t[0] == '\0'; }

// Sets a failure text, cut to 255 bytes.
void SetErrorText(std::string_view cp1250);
void SetDataErrorText(std::string_view cp1250);
// The same from a UTF-8 literal.
void SetErrorTextCz(std::string_view utf8);
void SetDataErrorTextCz(std::string_view utf8);

// Folders and screen size that the start-up fills. Folders end in '/'.
extern std::string ProgramFolder;
extern std::string UserFolder;
extern int ScreenWidth;
extern int ScreenHeight;

// Empties both failure texts and the folders: tests start clean with it.
void ResetFailureState();

// Error box "Chyba :" with the '~' marks around names removed, a doubled
// "~~" shown as the name's own '~' (BoxName); the shown text shows nothing.
void ShowErrorBox(std::string_view text);
// Shows a pending ErrorText, then a pending DataErrorText, and empties both
// (the end of a user's action).
void ShowPendingErrors();

// Error box "Chyba" with a single Cancel button (text cut to 255 bytes).
void ShowErrorCancelBox(const std::string& text);

// Broken invariant: shows "Interní chyba č.N (TOSK zastaven)", runs the exit
// procedures and ends the process with kInternalHaltExitCode.
constexpr int kInternalHaltExitCode = 3;
[[noreturn]] void InternalErrorHalt(uint16_t code);

// Raised by RaiseInternalError; ends the user's action at its boundary.
class EInternalError : public std::runtime_error {
 public:
  EInternalError(uint16_t code, const std::string& cp1250Message)
      : std::runtime_error(cp1250Message), code_(code) {}
  uint16_t code() const { return code_; }

 private:
  uint16_t code_;
};

// Shows "Interní chyba N !" with a Cancel button and throws EInternalError
// with the message "Interní chyba N ! : záměrné ukončení TOSK".
[[noreturn]] void RaiseInternalError(uint16_t code);

// Ends the process with the exit code after running the exit procedures.
[[noreturn]] void HaltProgram(uint16_t code);

// Exit procedures run in reverse order of registration by HaltProgram and
// InternalErrorHalt (and by RunExitProcedures at a normal end).
void AddExitProcedure(std::function<void()> proc);
void RunExitProcedures();

}  // namespace qvo
