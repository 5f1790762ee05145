// A UiPort that answers from a queue and records every window it was asked to
// show: the implementation the tests install.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/uiport.h"

namespace qvo::ui {

struct Shown {
  enum Kind { Message, YesNo, Input, File, Pick, Password, Directory, Box, ProtOutput, TextBrowser,
              PrinterSetup, Form, PrintRange, TextEdit, ExportTarget, MemoBox, KeyComponents } kind;
  std::string caption;
  std::string text;  // message text, question or first input line
  MessageRequest message;
  YesNoRequest yesNo;
  InputRequest input;
  FileRequest file;
  PickRequest pick;
  PasswordRequest password;
  DirectoryRequest directory;
  BoxRequest box;
  ProtOutputRequest protOutput = {};
  TextBrowserRequest textBrowser = {};
  FormRequest form = {};
  PrintRangeRequest printRange = {};
  ExportTargetRequest exportTarget = {};
  TextEditRequest textEdit = {};
  MemoBoxRequest memoBox = {};
  KeyComponentsRequest keyComponents = {};
};

// What a scripted non-modal box holds now.
struct ScriptedBox {
  BoxRequest request;
  std::shared_ptr<BoxState> state;
  bool open = true;
  int percent = 0;
  std::string label;  // meter label or the information text
};

// One queued answer: a button for a message, a yes/no answer, a text (or
// nullopt for cancel) for input and file windows, an index for a pick list,
// the boxes and edit of the protocol output form (Button::Cancel cancels it),
// the outcome of a printer set-up, the values of a form (Button::Cancel
// cancels it).
using Answer = std::variant<Button, YesNoAnswer, std::optional<std::string>, int, ProtOutputChoice,
                            PrinterSetupResult, std::vector<std::string>, PrintRangeChoice>;

class ScriptedUi : public UiPort {
 public:
  ScriptedUi();               // installs itself
  ~ScriptedUi() override;     // gives back the scripted window it replaced, else the silent default
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  // Called with the caption of a message box whose text shows nothing: a
  // user never meets one, so the test programs install a failure here.
  static std::function<void(const std::string& caption)>& EmptyMessageCheck();

  void Queue(Answer a) { answers_.push_back(std::move(a)); }
  const std::vector<Shown>& shown() const { return shown_; }
  // Texts of everything shown, in order.
  std::vector<std::string> Texts() const;
  // Texts of the message boxes shown, in order, as UTF-8.
  std::vector<std::string> MessageTexts() const;
  int pumps() const { return pumps_; }
  int beeps() const { return beeps_; }
  // Questions that found no fitting answer in the queue (answered Cancel).
  int unanswered() const { return unanswered_; }
  void Clear();

  Button Message(const MessageRequest& request) override;
  YesNoAnswer AskYesNo(const YesNoRequest& request) override;
  std::optional<std::string> AskInput(const InputRequest& request) override;
  std::optional<std::string> SelectFile(const FileRequest& request) override;
  int Pick(const PickRequest& request) override;
  void PumpMessages() override { ++pumps_; }
  void Beep() override { ++beeps_; }
  std::optional<std::string> AskPassword(const PasswordRequest& request) override;
  std::optional<std::string> ChooseDirectory(const DirectoryRequest& request) override;
  int OpenBox(const BoxRequest& request, std::shared_ptr<BoxState> state) override;
  void SetMeter(int box, int percent, const std::string& caption, const std::string& label) override;
  void SetBoxText(int box, const std::string& text) override;
  void CloseBox(int box) override;
  // Takes a ProtOutputChoice and runs Check on it (masked by the allowed
  // channels, as the form's disabled boxes would be) until Check accepts one
  // or the queue holds something else (cancel).
  std::optional<ProtOutputChoice> ChooseProtokolOutput(const ProtOutputRequest& request,
                                                       const ProtOutputCheck& check) override;
  WindowRect ShowTextBrowser(const TextBrowserRequest& request) override;
  // Takes a list of values (missing ones keep the field's value, extra ones
  // are dropped); anything else cancels.
  std::optional<std::vector<std::string>> AskForm(const FormRequest& request) override;
  // Takes a text (or nullopt: cancelled); anything else cancels.
  std::optional<std::string> EditText(const TextEditRequest& request) override;
  // Takes a button: Ok closes with Ok, anything else cancels.
  bool MemoBox(const MemoBoxRequest& request) override;
  // Takes a list of values as AskForm does (missing ones keep the row's value).
  std::optional<std::vector<std::string>> EnterKeyComponents(const KeyComponentsRequest& request) override;
  std::optional<std::string> CurrentPrinterName() override { return printerName; }
  std::optional<PrinterChoices> CurrentPrinterChoices() override { return printerChoices; }
  PrinterSetupResult PrinterSetup(const std::string& printerName) override;
  // Takes a PrintRangeChoice; anything else cancels.
  std::optional<PrintRangeChoice> AskPrintRange(const PrintRangeRequest& request) override;
  // Takes a text: "" for mail, a folder; anything else cancels.
  std::optional<std::string> ChooseExportTarget(const ExportTargetRequest& request) override;

  // The printer that CurrentPrinterName reports (none by default).
  std::optional<std::string> printerName;
  // What CurrentPrinterChoices reports (none by default).
  std::optional<PrinterChoices> printerChoices;
  // Where the user leaves the next text browser (none: it stays put).
  std::optional<WindowRect> browserMovedTo;
  // The printer names that the set-up dialog was started on.
  std::vector<std::string> printerSetupStarts;

  // Boxes by id, also after they closed.
  const std::map<int, ScriptedBox>& boxes() const { return boxes_; }
  // What the user can do to an open box: press its action button, or close
  // it (its own abort button or the close box). The box then forgets its state.
  void PressBoxAction(int box);
  void CloseBoxByUser(int box);

 private:
  template <class T>
  bool Take(T& out);
  // Takes a Cancel button at the front: true when one was there.
  bool TakeCancel();
  // Takes a list of values over Values (missing ones stay, extra ones are dropped).
  std::optional<std::vector<std::string>> TakeValues(std::vector<std::string> values);

  std::deque<Answer> answers_;
  std::vector<Shown> shown_;
  std::map<int, ScriptedBox> boxes_;
  int nextBox_ = 1;
  int pumps_ = 0;
  int beeps_ = 0;
  int unanswered_ = 0;
};

}  // namespace qvo::ui
