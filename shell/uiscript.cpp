/*
 * Turns a script text into queued answers and steps, and lets the program's windows be answered
 * from them while their texts are logged. ParseUiScript goes line by line, filling the start-up
 * answers until the first step appears and the latest step's own answers after that.
 * ScriptedProgramUi queues only the start-up answers when built; those of a step wait until they
 * are handed to QueueAll. A window call runs the base class's version inside Logged, which writes
 * what was newly shown and halts if a question stayed unanswered. The log's destination is shared
 * by the whole process, so SetUiLogFile has to come before the first line meant for the file.
 */
#include "shell/uiscript.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/failure.h"
#include "platform/cp1250.h"

namespace qvo {
namespace {

// Built on first use, so it is ready whenever the first log line comes. An empty name selects
// standard error.
std::string& LogFile() {
  static std::string file;
  return file;
}

// Stripping '\r' lets scripts with Windows line ends parse like the others, as getline removes
// only the '\n'. Blank input gives "".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string OneLine(const std::string& cp1250) {
  std::string out;
  // "a\r\nb" becomes the single line a\nb with a literal backslash and n, which keeps one window
  // to one log line.
  for (char c : cp1250) {
    if (c == '\r') continue;
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  // Converted last, so that the scan above still meets one byte per character.
  return Cp1250ToUtf8(out);
}

const char* KindName(ui::Shown::Kind k) {
  switch (k) {
    case ui::Shown::Message: return "Message";
    case ui::Shown::YesNo: return "YesNo";
    case ui::Shown::Input: return "Input";
    case ui::Shown::File: return "File";
    case ui::Shown::Pick: return "Pick";
    case ui::Shown::Password: return "Password";
    case ui::Shown::Directory: return "Directory";
    case ui::Shown::Box: return "Box";
    case ui::Shown::ProtOutput: return "ProtOutput";
    case ui::Shown::TextBrowser: return "TextBrowser";
    case ui::Shown::PrinterSetup: return "PrinterSetup";
    case ui::Shown::Form: return "Form";
    case ui::Shown::PrintRange: return "PrintRange";
    case ui::Shown::TextEdit: return "TextEdit";
    case ui::Shown::ExportTarget: return "ExportTarget";
    case ui::Shown::MemoBox: return "MemoBox";
    case ui::Shown::KeyComponents: return "KeyComponents";
  }
  // The switch has no default, so a compiler can warn of a Kind without a name; such a value is
  // logged as "?".
  return "?";
}

}  // namespace

void SetUiLogFile(const std::string& path) { LogFile() = path; }

void LogUiLine(const std::string& kind, const std::string& caption, const std::string& text) {
  std::string line = kind + "|" + OneLine(caption) + "|" + OneLine(text) + "\n";
  if (LogFile().empty()) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  // Opened and closed for each line, so the text has left the program's buffers before a halt can
  // follow. Binary mode keeps "\n" from being widened to "\r\n".
  std::ofstream out(LogFile(), std::ios::app | std::ios::binary);
  out << line;
}

// Appends to the script without clearing it first. On false, the items before the bad line are
// already in it, and error holds the line's number and text.
bool ParseUiScript(const std::string& text, TUiScript& script, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so the number in an error matches the file.
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Only a space ends the keyword; "text  two words" gives "text" and "two words", and a line
    // without a space is all keyword.
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp + 1));
    // Answers before the first step serve the start-up; the others are
    // given when the step before them runs.
    auto target = [&]() -> std::vector<ui::Answer>& {
      return script.steps.empty() ? script.answers : script.steps.back().answers;
    };
    auto bad = [&] {
      error = "line " + std::to_string(lineNo) + ": " + line;
      return false;
    };
    // Refuses an empty, overflowing or partly numeric argument: stoi throws for the first two, and
    // "12x" uses only 2 of 3 characters. Negative values pass, so callers test for them.
    auto number = [&](int& n) {
      try {
        size_t used = 0;
        n = std::stoi(rest, &used);
        return used == rest.size();
      } catch (...) {
        return false;
      }
    };
    if (word == "yes") {
      target().emplace_back(ui::YesNoAnswer::Yes);
    } else if (word == "no") {
      target().emplace_back(ui::YesNoAnswer::No);
    } else if (word == "cancel-question") {
      target().emplace_back(ui::YesNoAnswer::Cancelled);
    } else if (word == "button") {
      static const std::pair<const char*, ui::Button> names[] = {
          {"ok", ui::Button::Ok}, {"cancel", ui::Button::Cancel}, {"yes", ui::Button::Yes},
          {"no", ui::Button::No}, {"abort", ui::Button::Abort},   {"all", ui::Button::All},
          {"retry", ui::Button::Retry}, {"ignore", ui::Button::Ignore}};
      bool found = false;
      for (auto [n, b] : names)
        if (rest == n) {
          target().emplace_back(b);
          found = true;
        }
      if (!found) return bad();
    } else if (word == "text") {
      // Answers are stored in code page 1250. A bare "text" queues an empty string, which is not
      // the empty optional of "notext".
      target().emplace_back(std::optional<std::string>(Utf8ToCp1250(rest)));
    } else if (word == "form") {
      std::vector<std::string> values;
      size_t start = 0;
      // Runs one position past the end so that the last value is stored as well: "a||b" gives "a",
      // "" and "b", and an empty argument gives one empty value.
      for (size_t i = 0; i <= rest.size(); ++i)
        if (i == rest.size() || rest[i] == '|') {
          values.push_back(Utf8ToCp1250(rest.substr(start, i - start)));
          start = i + 1;
        }
      target().emplace_back(values);
    } else if (word == "target") {
      // The export's target: "mail", or a folder.
      if (rest.empty()) return bad();
      // Empty text stands for mail, which is why a target without an argument is refused above.
      target().emplace_back(std::optional<std::string>(rest == "mail" ? std::string() : Utf8ToCp1250(rest)));
    } else if (word == "notext") {
      target().emplace_back(std::optional<std::string>());
    } else if (word == "pick") {
      int n = 0;
      if (!number(n) || n < 0) return bad();
      // From the script's 1-based choice to a 0-based index: pick 3 queues 2, and pick 0 queues
      // -1, the cancelled list.
      target().emplace_back(n - 1);
    } else if (word == "protocol") {
      ui::ProtOutputChoice c;
      std::string how = rest.substr(0, rest.find(' '));
      // Only the first space splits, so a file name may contain spaces. "disk" without a name ends
      // in the error branch.
      std::string file = rest.find(' ') == std::string::npos ? "" : Trim(rest.substr(rest.find(' ') + 1));
      if (how == "disk" && !file.empty()) {
        c.display = c.pageWise = false;
        c.disk = true;
        c.fileName = Utf8ToCp1250(file);
      } else if (how == "screen") {
      } else if (how == "print") {
        c.display = c.pageWise = false;
        c.print = true;
      } else if (how == "cancel") {
        target().emplace_back(ui::Button::Cancel);
        // Skips the shared emplace below, which would queue a second answer for the same window.
        continue;
      } else {
        return bad();
      }
      target().emplace_back(c);
    } else if (word == "pages") {
      ui::PrintRangeChoice c;
      std::istringstream numbers(rest);
      std::string tail;
      // Both numbers must be there and nothing may follow: "2 5" passes, "2" and "2 5 x" are
      // refused. Their order is not checked here.
      if (!(numbers >> c.fromPage >> c.toPage) || (numbers >> tail)) return bad();
      target().emplace_back(c);
    } else if (word == "menu" || word == "wait") {
      TUiScriptStep step;
      step.kind = word == "menu" ? TUiScriptStep::Menu : TUiScriptStep::Wait;
      if (!number(step.number) || step.number < 0) return bad();
      // From here on target() yields this step's answers, so the answer lines that follow belong
      // to it.
      script.steps.push_back(step);
    } else if (word == "key" || word == "type" || word == "click") {
      if (rest.empty()) return bad();
      TUiScriptStep step;
      step.kind = word == "key" ? TUiScriptStep::Key : word == "type" ? TUiScriptStep::Type : TUiScriptStep::Click;
      // Kept in UTF-8 as written, unlike the answers.
      step.text = rest;
      script.steps.push_back(step);
    } else if (word == "buttons") {
      if (!rest.empty()) return bad();
      TUiScriptStep step;
      step.kind = TUiScriptStep::Buttons;
      script.steps.push_back(step);
    } else if (word == "screenshot") {
      if (rest.empty()) return bad();
      TUiScriptStep step;
      step.kind = TUiScriptStep::Screenshot;
      step.file = rest;
      script.steps.push_back(step);
    } else {
      return bad();
    }
  }
  return true;
}

ScriptedProgramUi::ScriptedProgramUi(const TUiScript& script) { QueueAll(script.answers); }

void ScriptedProgramUi::LogSince(size_t first) {
  for (size_t i = first; i < shown().size(); ++i) {
    const auto& s = shown()[i];
    std::string text = s.text;
    // The choices follow the window's own text: "Choose" with items A and B is logged as "Choose;
    // A; B", and without a text as "A; B".
    if (s.kind == ui::Shown::Pick) {
      for (const auto& item : s.pick.items) text += (text.empty() ? "" : "; ") + item;
    }
    if (s.kind == ui::Shown::TextBrowser) text = s.textBrowser.text;
    LogUiLine(KindName(s.kind), s.caption, text);
  }
}

template <class F>
auto ScriptedProgramUi::Logged(F call) -> decltype(call()) {
  // Both marks are taken before the call, so that only what this call adds is logged and judged.
  size_t first = shown().size();
  int before = unanswered();
  auto result = call();
  // Logged before the check below, so the window that had no answer is in the log when the program
  // ends.
  LogSince(first);
  if (unanswered() > before) {
    LogUiLine("Unanswered", "", "the script has no answer for this window");
    HaltProgram(kScriptExhaustedExitCode);
  }
  return result;
}

ui::Button ScriptedProgramUi::Message(const ui::MessageRequest& r) {
  // The qualified name calls the base version directly; an unqualified call would come back to
  // this override without end.
  return Logged([&] { return ScriptedUi::Message(r); });
}
ui::YesNoAnswer ScriptedProgramUi::AskYesNo(const ui::YesNoRequest& r) {
  return Logged([&] { return ScriptedUi::AskYesNo(r); });
}
std::optional<std::string> ScriptedProgramUi::AskInput(const ui::InputRequest& r) {
  return Logged([&] { return ScriptedUi::AskInput(r); });
}
std::optional<std::string> ScriptedProgramUi::SelectFile(const ui::FileRequest& r) {
  return Logged([&] { return ScriptedUi::SelectFile(r); });
}
int ScriptedProgramUi::Pick(const ui::PickRequest& r) {
  return Logged([&] { return ScriptedUi::Pick(r); });
}
// Stays outside Logged, which needs a result to return. The hook may be unset, and calling an
// empty std::function would throw.
void ScriptedProgramUi::PumpMessages() {
  ScriptedUi::PumpMessages();
  if (pump) pump();
}
std::optional<std::string> ScriptedProgramUi::AskPassword(const ui::PasswordRequest& r) {
  return Logged([&] { return ScriptedUi::AskPassword(r); });
}
std::optional<std::string> ScriptedProgramUi::ChooseDirectory(const ui::DirectoryRequest& r) {
  return Logged([&] { return ScriptedUi::ChooseDirectory(r); });
}
int ScriptedProgramUi::OpenBox(const ui::BoxRequest& r, std::shared_ptr<ui::BoxState> state) {
  // Moving out of the captured pointer is sound only because Logged runs the lambda exactly once.
  return Logged([&] { return ScriptedUi::OpenBox(r, std::move(state)); });
}
std::optional<ui::ProtOutputChoice> ScriptedProgramUi::ChooseProtokolOutput(const ui::ProtOutputRequest& r,
                                                                            const ui::ProtOutputCheck& check) {
  return Logged([&] { return ScriptedUi::ChooseProtokolOutput(r, check); });
}
ui::WindowRect ScriptedProgramUi::ShowTextBrowser(const ui::TextBrowserRequest& r) {
  return Logged([&] { return ScriptedUi::ShowTextBrowser(r); });
}
std::optional<std::vector<std::string>> ScriptedProgramUi::AskForm(const ui::FormRequest& r) {
  return Logged([&] { return ScriptedUi::AskForm(r); });
}
std::optional<std::string> ScriptedProgramUi::EditText(const ui::TextEditRequest& r) {
  return Logged([&] { return ScriptedUi::EditText(r); });
}

bool ScriptedProgramUi::MemoBox(const ui::MemoBoxRequest& r) {
  return Logged([&] { return ScriptedUi::MemoBox(r); });
}
std::optional<std::vector<std::string>> ScriptedProgramUi::EnterKeyComponents(const ui::KeyComponentsRequest& r) {
  return Logged([&] { return ScriptedUi::EnterKeyComponents(r); });
}

std::optional<std::string> ScriptedProgramUi::ChooseExportTarget(const ui::ExportTargetRequest& r) {
  return Logged([&] { return ScriptedUi::ChooseExportTarget(r); });
}

std::optional<ui::PrintRangeChoice> ScriptedProgramUi::AskPrintRange(const ui::PrintRangeRequest& r) {
  return Logged([&] { return ScriptedUi::AskPrintRange(r); });
}

ui::PrinterSetupResult ScriptedProgramUi::PrinterSetup(const std::string& name) {
  return Logged([&] { return ScriptedUi::PrinterSetup(name); });
}

}  // namespace qvo
