// The statement management window's logic without widgets: its own
// statement index, the selection collected by the navigator's values, the
// hints of the select buttons, deleting, exporting, and the hand-over to a
// foreign information system with the answers that come back.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/foreignlink.h"
#include "formlib/kzor32.h"

namespace qvo {

class TDataINavigSupp;

class TStatementManager {
 public:
  // Builds the statement index over the current task; a failure is shown
  // and leaves the manager without one.
  TStatementManager();
  ~TStatementManager();
  TStatementManager(const TStatementManager&) = delete;
  TStatementManager& operator=(const TStatementManager&) = delete;

  TDataINavigSupp* Index() const { return index_.get(); }

  // The selection, parallel lists in the list box's order.
  std::vector<std::string> SelectedKeys, SelectedLines;
  // The list box's selected item (-1 none).
  int ListSelection = -1;

  // Hint of the select button of component C (1-based) and of "všechno".
  std::string SelectHint(int component) const;
  std::string AllHint() const;

  // "vybrat" of component C and "všechno".
  void SelectByComponent(int component);
  void SelectAll();
  // "vyřadit" and "vyřadit vše".
  void RemoveSelected();
  void RemoveAll();
  // "zrušit": the selected statements in every task of the set.
  void DeleteSelected();
  // "exportovat" with its questions, then the export of the selection.
  void ExportSelected(void* owner);
  // "předat": the request for the selection, then its hand-over.
  void HandOverSelected(KzorWindow* window);
  // "převzít": an answer chosen by the user.
  void TakeOverAnswer(KzorWindow* window);

  // The navigator's request (WM_EDIT_NOTIFY kind 1 with its argument).
  void NavigatorRequest(int argument);

  // After the request file was written: only shown in manual mode, handed
  // to the foreign system over the link otherwise.
  void HandOverRequest(const std::string& requestFile);

  // The window's side: told when the statement index changed (the
  // navigator refills), asked to take the focus back after an answer.
  std::function<void()> IndexChanged;
  std::function<void()> TakeFocus;
  // The export of statement keys over this window's index (the exchange's
  // ExportStatements unless set).
  std::function<void(TDataINavigSupp& index, const std::vector<std::string>& keys, void* owner)> Exporter;
  // Makes the link of a new conversation (the session bus unless set).
  std::function<std::unique_ptr<IForeignLink>()> LinkFactory;

  ForeignConversation* Conversation() const { return conversation_.get(); }

 private:
  void AddByPrefix(const std::string& prefix);
  // Clears the error texts; false, told to the user, when nothing is selected.
  bool SomethingSelected();
  // Deleted from some task; kept where a task still may hold it (a refused
  // deletion, a task that could not be searched); gone where no task held it.
  enum class TDeletion { Deleted, Kept, Gone };
  TDeletion DeleteStatement(const std::string& key);
  // The foreign system's answer, taken now, or once the action under way
  // (its questions and boxes) has ended, so that it cannot move the records
  // that action works on.
  void TakeAnswer(const std::string& answerFile);
  // Reads the answers waiting, one after the other, while no action is under way.
  void TakeWaitingAnswers();
  struct ActionUnderWay {
    explicit ActionUnderWay(TStatementManager& m);
    ~ActionUnderWay();
    TStatementManager& manager;
    // The exceptions in flight when the action began: one more at its end
    // (an internal error that ended it half-way) leaves the answers waiting.
    int exceptions;
  };

  int actions_ = 0;
  std::vector<std::string> waitingAnswers_;

  std::unique_ptr<TDataINavigSupp> index_;
  std::unique_ptr<ForeignConversation> conversation_;
  KzorWindow* window_ = nullptr;
};

// Menu command 186: the window over the current task (the program's window
// layer installs it).
using TStatementManagerWindow = std::function<void(TStatementManager&)>;
TStatementManagerWindow& StatementManagerWindow();
void ShowStatementManager();

}  // namespace qvo
