// A UiPort that answers from a queue and records every window it was asked to
// show: the implementation the tests install.
#pragma once
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "platform/uiport.h"

namespace qvo::ui {

struct Shown {
  enum Kind { Message, YesNo, Input, File, Pick } kind;
  std::string caption;
  std::string text;  // message text, question or first input line
  MessageRequest message;
  YesNoRequest yesNo;
  InputRequest input;
  FileRequest file;
  PickRequest pick;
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

 private:
  template <class T>
  bool Take(T& out);

  std::deque<Answer> answers_;
  std::vector<Shown> shown_;
  int pumps_ = 0;
  int beeps_ = 0;
  int unanswered_ = 0;
};

}  // namespace qvo::ui
