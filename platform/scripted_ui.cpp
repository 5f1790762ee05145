/*
 * Keeps the program's current user-interface port and offers a scripted one that answers dialogs
 * from a queue. A scripted dialog records its request in shown_, and one that needs an answer
 * looks at the front of answers_. An answer of the wrong type stays queued, so answers must be
 * queued in the order in which the dialogs will ask for them. Making a ScriptedUi installs it as
 * the current port; destroying it gives back the scripted one it replaced, or the silent default.
 */
#include "platform/scripted_ui.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/cp1250.h"

namespace qvo::ui {
namespace {

// Declines without waiting, so code that asks while no real port is set goes on as if the user had
// cancelled. A message gets its last button, or Ok when it lists none.
class SilentUi : public UiPort {
 public:
  Button Message(const MessageRequest& r) override {
    return r.buttons.empty() ? Button::Ok : r.buttons.back();
  }
  YesNoAnswer AskYesNo(const YesNoRequest&) override { return YesNoAnswer::Cancelled; }
  std::optional<std::string> AskInput(const InputRequest&) override { return std::nullopt; }
  std::optional<std::string> SelectFile(const FileRequest&) override { return std::nullopt; }
  int Pick(const PickRequest&) override { return -1; }
  void PumpMessages() override {}
  void Beep() override {}
};

SilentUi g_silent;
// Not owned and never null: SetUi puts the silent port in place of null. A port has to be replaced
// here before it is destroyed.
UiPort* g_port = &g_silent;

// The record of one window shown: its kind, caption and text.
Shown Window(Shown::Kind kind, std::string caption, std::string text) {
  Shown s{};
  s.kind = kind;
  s.caption = std::move(caption);
  s.text = std::move(text);
  return s;
}

// The same, with the request kept in its own member.
template <class R>
Shown Window(Shown::Kind kind, std::string caption, std::string text, R Shown::*slot, const R& request) {
  Shown s = Window(kind, std::move(caption), std::move(text));
  s.*slot = request;
  return s;
}

}  // namespace

UiPort& Ui() { return *g_port; }
void SetUi(UiPort* port) { g_port = port ? port : &g_silent; }

namespace {
// The scripted windows alive, oldest first, each with the scripted window it
// replaced: one made inside another's scope gives the outer one back when it
// ends, so the outer one's queue is still the one answering.
struct LiveScripted {
  ScriptedUi* self;
  ScriptedUi* previous;
};
// Made at first use, so that a ScriptedUi constructed during static initialisation finds the list
// ready.
std::vector<LiveScripted>& Live() {
  static std::vector<LiveScripted> live;
  return live;
}
}  // namespace

ScriptedUi::ScriptedUi() {
  auto& live = Live();
  // Only a scripted window still alive is given back; any other port may be
  // gone by then, so the silent default stands in for it.
  ScriptedUi* previous = nullptr;
  // Compares addresses only, since g_port may point to a port that no longer exists.
  for (const LiveScripted& l : live)
    if (l.self == g_port) previous = l.self;
  live.push_back({this, previous});
  SetUi(this);
}
ScriptedUi::~ScriptedUi() {
  auto& live = Live();
  ScriptedUi* previous = nullptr;
  for (const LiveScripted& l : live)
    if (l.self == this) previous = l.previous;
  live.erase(std::remove_if(live.begin(), live.end(), [this](const LiveScripted& l) { return l.self == this; }),
             live.end());
  // Scopes may end out of order: with A, B and C made in turn, the end of B makes C give back A
  // instead of the destroyed B.
  for (LiveScripted& l : live)
    if (l.previous == this) l.previous = previous;
  // A port installed since then by someone else stays.
  if (g_port == this) SetUi(previous);
}

// The counter of box ids is not reset, so an id handed out earlier finds no box afterwards instead
// of meeting a new one.
void ScriptedUi::Clear() {
  answers_.clear();
  shown_.clear();
  boxes_.clear();
  printerSetupStarts.clear();
  pumps_ = beeps_ = unanswered_ = 0;
}

std::vector<std::string> ScriptedUi::Texts() const {
  std::vector<std::string> out;
  for (const auto& s : shown_) out.push_back(s.text);
  return out;
}

// Only messages, converted to UTF-8; Texts gives the stored bytes of every window shown.
std::vector<std::string> ScriptedUi::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& s : shown_)
    if (s.kind == Shown::Message) out.push_back(Cp1250ToUtf8(s.text));
  return out;
}

// Removes the front answer only when it holds a T. Otherwise out and the queue stay as they are
// and the question is counted as unanswered, so a queued YesNoAnswer makes Pick return -1 and then
// waits for the next AskYesNo.
template <class T>
bool ScriptedUi::Take(T& out) {
  if (!answers_.empty()) {
    if (auto* v = std::get_if<T>(&answers_.front())) {
      out = *v;
      answers_.pop_front();
      return true;
    }
  }
  ++unanswered_;
  return false;
}

// One hook for all ScriptedUi objects, unset at first. Message calls it with the caption when a
// text is empty or holds nothing but spaces and line ends.
std::function<void(const std::string&)>& ScriptedUi::EmptyMessageCheck() {
  static std::function<void(const std::string&)> check;
  return check;
}

Button ScriptedUi::Message(const MessageRequest& r) {
  if (r.text.find_first_not_of(" \r\n") == std::string::npos && EmptyMessageCheck()) EmptyMessageCheck()(r.caption);
  shown_.push_back(Window(Shown::Message, r.caption, r.text, &Shown::message, r));
  Button b;
  // A queued Button is used up even by a message with one button, so an answer meant for a later
  // question must not be at the front when a plain message comes.
  if (!answers_.empty() && std::holds_alternative<Button>(answers_.front())) {
    b = std::get<Button>(answers_.front());
    answers_.pop_front();
    return b;
  }
  // A plain message with one button needs no scripted answer.
  if (r.buttons.size() <= 1) return r.buttons.empty() ? Button::Ok : r.buttons[0];
  ++unanswered_;
  return Button::Cancel;
}

YesNoAnswer ScriptedUi::AskYesNo(const YesNoRequest& r) {
  shown_.push_back(Window(Shown::YesNo, "", r.question, &Shown::yesNo, r));
  YesNoAnswer a;
  return Take(a) ? a : YesNoAnswer::Cancelled;
}

// The dialogs that return an optional string share one answer type, so only the order of the queue
// tells them apart. A queued nullopt is a scripted cancel and is not counted as unanswered.
std::optional<std::string> ScriptedUi::AskInput(const InputRequest& r) {
  shown_.push_back(
      Window(Shown::Input, r.caption, r.questionLines.empty() ? "" : r.questionLines[0], &Shown::input, r));
  std::optional<std::string> a;
  return Take(a) ? a : std::nullopt;
}

std::optional<std::string> ScriptedUi::SelectFile(const FileRequest& r) {
  shown_.push_back(Window(Shown::File, r.caption, r.fileName, &Shown::file, r));
  std::optional<std::string> a;
  return Take(a) ? a : std::nullopt;
}

int ScriptedUi::Pick(const PickRequest& r) {
  shown_.push_back(Window(Shown::Pick, r.caption, "", &Shown::pick, r));
  int a;
  return Take(a) ? a : -1;
}

std::optional<std::string> ScriptedUi::AskPassword(const PasswordRequest& r) {
  shown_.push_back(Window(Shown::Password, r.caption, "", &Shown::password, r));
  std::optional<std::string> a;
  return Take(a) ? a : std::nullopt;
}

std::optional<std::string> ScriptedUi::ChooseDirectory(const DirectoryRequest& r) {
  shown_.push_back(Window(Shown::Directory, "", r.folder, &Shown::directory, r));
  std::optional<std::string> a;
  return Take(a) ? a : std::nullopt;
}

// Takes no answer. The state is shared with the caller, who learns through it of a press or a
// close by the user.
int ScriptedUi::OpenBox(const BoxRequest& r, std::shared_ptr<BoxState> state) {
  shown_.push_back(Window(Shown::Box, r.caption, r.text, &Shown::box, r));
  int id = nextBox_++;
  ScriptedBox b;
  b.request = r;
  b.state = std::move(state);
  b.label = r.text;
  boxes_[id] = std::move(b);
  return id;
}

void ScriptedUi::SetMeter(int box, int percent, const std::string& caption, const std::string& label) {
  auto it = boxes_.find(box);
  if (it == boxes_.end() || !it->second.open) return;
  it->second.percent = percent;
  // An empty caption keeps the old one, whereas an empty label does replace the label.
  if (!caption.empty()) it->second.request.caption = caption;
  it->second.label = label;
}

void ScriptedUi::SetBoxText(int box, const std::string& text) {
  auto it = boxes_.find(box);
  if (it == boxes_.end() || !it->second.open) return;
  it->second.label = text;
}

// A close by the program: unlike CloseBoxByUser it leaves the closed flag alone. The entry stays
// in boxes_ with its last label and percentage.
void ScriptedUi::CloseBox(int box) {
  auto it = boxes_.find(box);
  if (it == boxes_.end()) return;
  it->second.open = false;
  it->second.state.reset();
}

// When the check refuses a choice, the next queued one is tried, like a form that stays open. The
// loop ends with an accepted choice, or with nullopt once the front is no ProtOutputChoice; a
// Button of any value there counts as the cancel and is removed.
std::optional<ProtOutputChoice> ScriptedUi::ChooseProtokolOutput(const ProtOutputRequest& r,
                                                                 const ProtOutputCheck& check) {
  shown_.push_back(Window(Shown::ProtOutput, r.title, r.initial.fileName, &Shown::protOutput, r));
  for (;;) {
    if (answers_.empty() || !std::holds_alternative<ProtOutputChoice>(answers_.front())) {
      if (!answers_.empty() && std::holds_alternative<Button>(answers_.front()))
        answers_.pop_front();  // the form's cancel
      else
        ++unanswered_;
      return std::nullopt;
    }
    ProtOutputChoice c = std::get<ProtOutputChoice>(answers_.front());
    answers_.pop_front();
    // Clears what the request does not allow before the check sees it: allowed 5 keeps display and
    // disk and drops print.
    if (!(r.allowed & 1)) c.display = c.pageWise = false;
    if (!(r.allowed & 2)) c.print = false;
    if (!(r.allowed & 4)) {
      c.disk = c.append = false;
      c.fileName.clear();
    }
    if (!check || check(c)) return c;
  }
}

WindowRect ScriptedUi::ShowTextBrowser(const TextBrowserRequest& r) {
  shown_.push_back(Window(Shown::TextBrowser, r.caption, r.text, &Shown::textBrowser, r));
  // Stays set after use, so later browsers report the same rectangle.
  if (browserMovedTo) return *browserMovedTo;
  return r.geometry;
}

std::optional<std::vector<std::string>> ScriptedUi::AskForm(const FormRequest& r) {
  shown_.push_back(Window(Shown::Form, r.caption, r.explanation, &Shown::form, r));
  std::vector<std::string> values;
  for (const FormField& f : r.fields) values.push_back(f.value);
  return TakeValues(std::move(values));
}

// Cancel closes a window of values as its button does.
bool ScriptedUi::TakeCancel() {
  const Button* cancel = answers_.empty() ? nullptr : std::get_if<Button>(&answers_.front());
  if (!cancel || *cancel != Button::Cancel) return false;
  answers_.pop_front();
  return true;
}

// Starts from the window's initial values and overwrites them by position: a, b, c with the single
// answer x gives x, b, c. Surplus answers are ignored, and an empty list accepts the initial
// values.
std::optional<std::vector<std::string>> ScriptedUi::TakeValues(std::vector<std::string> values) {
  // Tried before Take, which would leave the Button in the queue and count the window as
  // unanswered.
  if (TakeCancel()) return std::nullopt;
  std::vector<std::string> given;
  if (!Take(given)) return std::nullopt;
  for (size_t i = 0; i < values.size() && i < given.size(); ++i) values[i] = given[i];
  return values;
}

bool ScriptedUi::MemoBox(const MemoBoxRequest& r) {
  shown_.push_back(Window(Shown::MemoBox, r.caption, r.text, &Shown::memoBox, r));
  Button b = Button::Cancel;
  // Any other button is used up as well, but gives false.
  return Take(b) && b == Button::Ok;
}

std::optional<std::vector<std::string>> ScriptedUi::EnterKeyComponents(const KeyComponentsRequest& r) {
  shown_.push_back(Window(Shown::KeyComponents, r.caption, r.explanation, &Shown::keyComponents, r));
  std::vector<std::string> values;
  for (const KeyComponentRow& row : r.rows) values.push_back(row.value);
  return TakeValues(std::move(values));
}

std::optional<std::string> ScriptedUi::EditText(const TextEditRequest& r) {
  shown_.push_back(Window(Shown::TextEdit, r.caption, r.text, &Shown::textEdit, r));
  std::optional<std::string> text;
  if (!Take(text) || !text) return std::nullopt;
  // The window takes no more than its limit.
  if (r.maxLength > 0) {
    size_t n = 0, i = 0;
    for (; i < text->size(); ++i) {
      // A line feed counts as two: with a limit of 5, "ab\ncd" reaches 5 at c and is cut before d.
      n += (*text)[i] == '\n' ? 2 : 1;
      if (n > r.maxLength) break;
    }
    text->resize(i);
  }
  return text;
}

PrinterSetupResult ScriptedUi::PrinterSetup(const std::string& name) {
  shown_.push_back(Window(Shown::PrinterSetup, "", name));
  printerSetupStarts.push_back(name);
  PrinterSetupResult a;
  if (Take(a)) return a;
  a.kind = PrinterSetupResult::Cancelled;
  return a;
}

std::optional<PrintRangeChoice> ScriptedUi::AskPrintRange(const PrintRangeRequest& r) {
  shown_.push_back(Window(Shown::PrintRange, "", "", &Shown::printRange, r));
  PrintRangeChoice a;
  if (TakeCancel()) return std::nullopt;
  if (Take(a)) return a;
  return std::nullopt;
}

std::optional<std::string> ScriptedUi::ChooseExportTarget(const ExportTargetRequest& r) {
  shown_.push_back(Window(Shown::ExportTarget, "", r.defaultFolder, &Shown::exportTarget, r));
  std::optional<std::string> a;
  return Take(a) ? a : std::nullopt;
}

// Only raises the flag; the box stays open until one of the close calls.
void ScriptedUi::PressBoxAction(int box) {
  auto it = boxes_.find(box);
  if (it == boxes_.end() || !it->second.open) return;
  if (it->second.state) it->second.state->pressed = true;
}

void ScriptedUi::CloseBoxByUser(int box) {
  auto it = boxes_.find(box);
  if (it == boxes_.end() || !it->second.open) return;
  // Set before the reset below, which gives up this object's share of the state; a caller holding
  // its own share still sees the flag.
  if (it->second.state) it->second.state->closed = true;
  it->second.open = false;
  it->second.state.reset();
}

}  // namespace qvo::ui
