// The program's test seam: QVO_UI_SCRIPT names a text file of answers and
// steps. With it the program answers every question from the file instead of
// asking a person, runs the menu commands it lists once the main window is
// up, takes screenshots, and logs every text it shows (QVO_UI_LOG names the
// log file; without it the log goes to standard error).
//
// One item per line, '#' starts a comment line:
//   yes | no | cancel-question          answer of a yes/no question
//   button ok|cancel|yes|no|abort|all|retry|ignore   the button of a message box
//   text <text>                         an input, file name or password
//   notext                              an input window cancelled
//   target mail | target <folder>       the export's target (notext cancels it)
//   form <v1>|<v2>|…                    the values of a form window (button cancel cancels it)
//   pick <n>                            list choice n (1-based); pick 0 cancels
//   protocol disk <file> | protocol screen | protocol print | protocol cancel
//   pages <from> <to>                   the pages of the print range window (Ok;
//                                       button cancel cancels it)
//   menu <n>                            posts menu command n; when the
//                                       command opens a window of its own,
//                                       the next steps act in that window
//   screenshot <file.png>               the main window as a picture
//   buttons                             logs what a person can press in the
//                                       active window: "Buttons|<title>|" and
//                                       the captions, ';' between them (a
//                                       window's own menu items too); on the
//                                       main window "Commands||" and the
//                                       numbers of the menu's offered commands
//   wait <ms>                           lets the program run a while
//   key <combination>                   a key pressed in the focused window
//                                       (Tab, Shift+Tab, Enter, Esc, F12, Alt+H ...)
//   type <text>                         characters typed there
//   click <caption>                     the visible button of that caption (or
//                                       name, where a narrow window shortened
//                                       the caption) clicked,
//                                       else the item of that caption in a
//                                       window's menu
//                                       (a key or click that opens a window of
//                                       its own: the next steps act in it)
// Answers before the first step serve the start-up; an answer after a step
// is given when that step runs (a menu command the menu does not offer is
// skipped with its answers). Steps run in order after the main window
// showed, each after the previous one finished. When the steps are done the
// program ends. A question without a fitting answer ends
// the program with exit code 70.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scripted_ui.h"

namespace qvo {

constexpr int kScriptExhaustedExitCode = 70;

struct TUiScriptStep {
  enum Kind { Menu, Screenshot, Wait, Key, Type, Click, Buttons } kind = Menu;
  int number = 0;     // command or milliseconds
  std::string file;   // screenshot file (UTF-8 as written)
  std::string text;   // key combination, typed text or caption (UTF-8 as written)
  std::vector<ui::Answer> answers;  // given when the step runs
};

struct TUiScript {
  std::vector<ui::Answer> answers;
  std::vector<TUiScriptStep> steps;
};

// Parses the script text; false with a message (UTF-8) on a bad line.
bool ParseUiScript(const std::string& text, TUiScript& script, std::string& error);

// One log line "kind|caption|text" (texts code page 1250, written as UTF-8,
// line breaks as "\n").
void LogUiLine(const std::string& kind, const std::string& caption, const std::string& text);
// Where the log goes (a file name, empty: standard error).
void SetUiLogFile(const std::string& path);

// The scripted interface of the program: answers from the script, every
// window logged, events still delivered through Pump.
class ScriptedProgramUi : public ui::ScriptedUi {
 public:
  explicit ScriptedProgramUi(const TUiScript& script);
  void QueueAll(const std::vector<ui::Answer>& answers) {
    for (const auto& a : answers) Queue(a);
  }
  std::function<void()> pump;

  ui::Button Message(const ui::MessageRequest& request) override;
  ui::YesNoAnswer AskYesNo(const ui::YesNoRequest& request) override;
  std::optional<std::string> AskInput(const ui::InputRequest& request) override;
  std::optional<std::string> SelectFile(const ui::FileRequest& request) override;
  int Pick(const ui::PickRequest& request) override;
  void PumpMessages() override;
  std::optional<std::string> AskPassword(const ui::PasswordRequest& request) override;
  std::optional<std::string> ChooseDirectory(const ui::DirectoryRequest& request) override;
  int OpenBox(const ui::BoxRequest& request, std::shared_ptr<ui::BoxState> state) override;
  std::optional<ui::ProtOutputChoice> ChooseProtokolOutput(const ui::ProtOutputRequest& request,
                                                           const ui::ProtOutputCheck& check) override;
  ui::WindowRect ShowTextBrowser(const ui::TextBrowserRequest& request) override;
  ui::PrinterSetupResult PrinterSetup(const std::string& printerName) override;
  std::optional<std::string> EditText(const ui::TextEditRequest& request) override;
  bool MemoBox(const ui::MemoBoxRequest& request) override;
  std::optional<std::vector<std::string>> EnterKeyComponents(const ui::KeyComponentsRequest& request) override;
  std::optional<std::vector<std::string>> AskForm(const ui::FormRequest& request) override;
  std::optional<std::string> ChooseExportTarget(const ui::ExportTargetRequest& request) override;
  std::optional<ui::PrintRangeChoice> AskPrintRange(const ui::PrintRangeRequest& request) override;

 private:
  template <class F>
  auto Logged(F call) -> decltype(call());
  void LogSince(size_t first);
};

}  // namespace qvo
