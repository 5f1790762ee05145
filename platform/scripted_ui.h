// A UiPort that answers from a queue and records every window it was asked to
// show: the implementation the tests install.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/uiport.h"

namespace qvo::ui {

struct Shown {
  enum Kind { Message, YesNo, Input, File, Pick, Password, Directory, Box } kind;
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
// nullopt for cancel) for input and file windows, an index for a pick list.
using Answer = std::variant<Button, YesNoAnswer, std::optional<std::string>, int>;

class ScriptedUi : public UiPort {
 public:
  ScriptedUi();               // installs itself
  ~ScriptedUi() override;     // restores the silent default
  ScriptedUi(const ScriptedUi&) = delete;
  ScriptedUi& operator=(const ScriptedUi&) = delete;

  void Queue(Answer a) { answers_.push_back(std::move(a)); }
  const std::vector<Shown>& shown() const { return shown_; }
  // Texts of everything shown, in order.
  std::vector<std::string> Texts() const;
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

  // Boxes by id, also after they closed.
  const std::map<int, ScriptedBox>& boxes() const { return boxes_; }
  // What the user can do to an open box: press its action button, or close
  // it (its own abort button or the close box). The box then forgets its state.
  void PressBoxAction(int box);
  void CloseBoxByUser(int box);

 private:
  template <class T>
  bool Take(T& out);

  std::deque<Answer> answers_;
  std::vector<Shown> shown_;
  std::map<int, ScriptedBox> boxes_;
  int nextBox_ = 1;
  int pumps_ = 0;
  int beeps_ = 0;
  int unanswered_ = 0;
};

}  // namespace qvo::ui
