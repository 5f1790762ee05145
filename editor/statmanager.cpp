#include "editor/statmanager.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <set>
#include <string_view>
#include <vector>

#include "common/ask.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/strutil.h"
#include "platform/textname.h"
#include "db/memindfile.h"
#include "db/recordlayer.h"
#include "editor/dataeditor.h"
#include "editor/foreignfiles.h"
#include "editor/navigmodel.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "lang/programs.h"
#include "platform/cp1250.h"
#include "platform/positions.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

void NothingSelected() { ShowErrorBox(Cz("Nebylo nic vybráno !")); }

// The question before an export; true for Yes.
bool AskExport(const char* question) {
  bool cancelled = false;
  return AskYesNo(0, 0, Cz(question), Cz("Výkazy budou exportovány."), Cz("Export bude odvolán."), false, cancelled) &&
         !cancelled;
}

std::vector<int> SetTasks() {
  std::vector<int> tasks;
  for (int n = 1; n <= ActiveTaskCount(); ++n)
    if (TTaskRec* t = ActiveTask(n); t && t->InTaskSet) tasks.push_back(n);
  return tasks;
}

// The task's delete function runs through its on-line program: the one the
// editor installed, or one installed for this action and freed after it.
class DeleteFunctions {
 public:
  ~DeleteFunctions() {
    const int remembered = CurrentTaskNo;
    for (int n : installed_) {
      if (SwitchToActiveTask(n)) FreeOnlineProgram();
    }
    if (remembered >= 1) SwitchToActiveTask(remembered);
    for (const std::string& r : reports_) DeleteFileStr(r);
  }
  // For the current task (number N); false when the function refused.
  bool Allowed(int n) {
    TTaskRec* task = CurrentTask;
    if (!task) return true;
    if (!OnlineProgramOf(task) && !task->CheckProgram.empty() && !tried_.count(n)) {
      tried_.insert(n);
      std::string lib = task->Name, module = task->CheckProgram;
      if (!lib.empty() && lib[0] == '_') lib.erase(0, 1);
      if (!module.empty() && module[0] == '_') module.erase(0, 1);
      std::string report;
      MakeTempFileName(report);
      reports_.push_back(report);
      int16_t result = 0;
      InstallOnlineProgram(task->TaskDir + lib + ".tlb", 2, module.substr(0, 8), result, report, nullptr);
      if (OnlineProgramOf(task)) installed_.push_back(n);
      if (!ErrorText.empty()) {
        ShowErrorBox(ErrorText);
        ErrorText.clear();
      }
    }
    if (!OnlineProgramOf(task)) return true;
    std::string message;
    bool allowed = true;
    std::string report;
    MakeTempFileName(report);
    reports_.push_back(report);
    RunDeleteEventLogged(report, nullptr, "", message, allowed);
    if (!message.empty()) ShowErrorBox(message);
    return allowed;
  }

 private:
  std::set<int> tried_;
  std::vector<int> installed_;
  std::vector<std::string> reports_;
};

DeleteFunctions* gDeleteFunctions = nullptr;

// The keys of a list that Wanted takes, found by the key in a flat table of
// hashes and positions: a selection of a hundred thousand statements then
// neither copies nor allocates per key.
class KeyPositions {
 public:
  template <class Wanted>
  KeyPositions(const std::vector<std::string>& keys, Wanted wanted) : positions_(KeyAt{&keys}) {
    std::vector<size_t> taken;
    for (size_t i = 0; i < keys.size(); ++i)
      if (wanted(keys[i])) taken.push_back(i);
    positions_.Reserve(taken.size());
    for (size_t i : taken) positions_.Put(i);
  }
  // The first position of Key among the keys taken, or kAbsent.
  size_t Find(std::string_view key) const { return positions_.Find(key); }
  bool Contains(std::string_view key) const { return Find(key) != kAbsent; }
  static constexpr size_t kAbsent = size_t(-1);

 private:
  struct KeyAt {
    const std::vector<std::string>* keys;
    std::string_view operator()(size_t i) const { return (*keys)[i]; }
  };
  platform::TextPositions<KeyAt> positions_;
};

// Whether the index key of statement key Key (its values in display order)
// starts with Prefix, as the index's own key is made from the statement key.
bool IndexKeyStartsWith(const TDataINavigSupp& s, std::string_view key, std::string_view prefix) {
  for (int i = 1; i <= s.Count && !prefix.empty(); ++i) {
    const TIdentComponent& c = s.Component(s.Order[size_t(i)]);
    const std::string_view value = c.KeyOffset < key.size() ? key.substr(c.KeyOffset, c.Length) : std::string_view();
    const size_t n = std::min(value.size(), prefix.size());
    if (value.substr(0, n) != prefix.substr(0, n)) return false;
    prefix.remove_prefix(n);
  }
  return prefix.empty();
}

}  // namespace

TStatementManager::TStatementManager() {
  index_ = std::make_unique<TDataINavigSupp>();
  if (ErrorText.empty() && index_->Count == 0 && CurrentTask)
    SetErrorText(Cz("Úloha ") + CurrentTask->Name + Cz(" nemá identifikátor výkazu, výkazy v ní nelze spravovat ani exportovat !"));
  if (!ErrorText.empty() || !index_->Index()) {
    ShowPendingErrors();
    index_.reset();
    return;
  }
  int32_t recordNo = -1;
  index_->FillIdentLists(recordNo);
}

TStatementManager::~TStatementManager() {
  if (conversation_) conversation_->Close();
}

std::string TStatementManager::SelectHint(int component) const {
  if (!index_) return Cz("Není co vybírat !");
  const TDataINavigSupp& s = *index_;
  int p = 0;
  for (int i = 1; i <= s.Count; ++i)
    if (s.Order[size_t(i)] == component) p = i;
  std::string pairs;
  for (int i = 1; i <= p; ++i) {
    const TIdentComponent& c = s.Component(s.Order[size_t(i)]);
    if (c.Shown.empty()) break;
    pairs += (pairs.empty() ? "" : ", ") + c.FieldName + "=" + c.Shown;
  }
  if (pairs.empty()) return Cz("Není co vybírat !");
  if (p < s.Count) return Cz("Budou vybrány všechny výkazy s ") + pairs + " !";
  return Cz("Bude vybrán výkaz s ") + pairs + " !";
}

std::string TStatementManager::AllHint() const {
  if (!index_ || index_->Count == 0 || SelectHint(index_->Order[size_t(index_->Count)]) == Cz("Není co vybírat !"))
    return Cz("Není co vybírat !");
  return Cz("Budou vybrány všechny výkazy !");
}

void TStatementManager::AddByPrefix(const std::string& prefix) {
  TMemIndFile* ix = index_ ? index_->Index() : nullptr;
  if (!ix) return;
  const uint8_t* keyPtr = nullptr;
  uint8_t* data = nullptr;
  int32_t len = 0;
  // The keys selected before this step that the step can meet (their values
  // begin with the prefix), looked up as each statement comes instead of
  // searched through the whole selection: a step over one respondent in a
  // large selection hashes a few keys, not all. The step itself meets each
  // statement once: the index refuses a second entry of an index key, which
  // holds the statement key's values reordered (and an index whose keys
  // would not fit whole is not built), so what the step adds needs no
  // look-up, and selecting everything into an empty selection looks up
  // nothing.
  const KeyPositions selected(SelectedKeys, [&](const std::string& key) {
    return prefix.empty() || IndexKeyStartsWith(*index_, key, prefix);
  });
  for (bool ok = ix->SearchKey(1, prefix, keyPtr, data, len); ok && MemKeyText(keyPtr).starts_with(prefix);
       ok = ix->Next(1, keyPtr, data, len)) {
    std::string key = TIdentKeyRecord::Decode(data, len).Key;
    if (selected.Contains(key)) continue;
    // The line in display order is read from the index key, which holds the
    // values in that order; the statement key holds them in component order.
    SelectedLines.push_back(index_->ListLine(MemKeyText(keyPtr), true));
    SelectedKeys.push_back(std::move(key));
  }
}

void TStatementManager::SelectByComponent(int component) {
  if (!index_) return;
  std::string prefix;
  for (int i = 1; i <= index_->Count; ++i) {
    const int c = index_->Order[size_t(i)];
    prefix += index_->Component(c).Shown;
    if (c == component) break;
  }
  if (prefix.empty()) {
    NothingSelected();
    return;
  }
  AddByPrefix(prefix);
}

void TStatementManager::SelectAll() { AddByPrefix(""); }

void TStatementManager::RemoveSelected() {
  if (ListSelection < 0 || size_t(ListSelection) >= SelectedKeys.size()) {
    ListSelection = SelectedKeys.empty() ? -1 : 0;
    return;
  }
  SelectedKeys.erase(SelectedKeys.begin() + ListSelection);
  SelectedLines.erase(SelectedLines.begin() + ListSelection);
  ListSelection = std::min(ListSelection, int(SelectedKeys.size()) - 1);
}

void TStatementManager::RemoveAll() {
  SelectedKeys.clear();
  SelectedLines.clear();
  ListSelection = -1;
}

TStatementManager::TDeletion TStatementManager::DeleteStatement(const std::string& key) {
  const auto split = index_->SplitKey(key);
  const std::vector<std::string> values(split.begin(), split.begin() + index_->Count);
  bool deleted = false;
  // A task that could not be searched, or whose record stayed, may still
  // hold the statement.
  bool mayRemain = false;
  for (int n : SetTasks()) {
    if (!SwitchToActiveTask(n)) {
      ShowPendingErrors();
      mayRemain = true;
      continue;
    }
    TTaskRec* task = CurrentTask;
    DataErrorText.clear();
    const int32_t rec = FindListedStatementRecord(task, values);
    if (!DataErrorText.empty()) {
      ShowPendingErrors();
      mayRemain = true;
      continue;
    }
    if (rec < 0 || !IdentMatchesRecord(task, values)) {
      ShowErrorBox(Cz("Věta s klíčem ") + key + Cz(" nebyla nalezena !"));
      continue;
    }
    mayRemain = true;
    if (gDeleteFunctions && !gDeleteFunctions->Allowed(n)) continue;
    // A refused deletion is told and not counted as done.
    if (!DeleteCurrentRecord(task->Complex.get()) || !DataErrorText.empty() ||
        !CommitComplex(task->Complex.get())) {
      ShowPendingErrors();
      continue;
    }
    deleted = true;
  }
  return deleted ? TDeletion::Deleted : mayRemain ? TDeletion::Kept : TDeletion::Gone;
}

void TStatementManager::DeleteSelected() {
  const ActionUnderWay action(*this);
  ErrorText.clear();
  DataErrorText.clear();
  TMemIndFile* ix = index_ ? index_->Index() : nullptr;
  if (SelectedKeys.empty() || !ix) {
    NothingSelected();
    return;
  }
  bool cancelled = false;
  if (!AskYesNo(0, 0,
                Cz("Opravdu si přejete zrušit ") + std::to_string(SelectedKeys.size()) + Cz(" vybraných výkazů ?"),
                Cz("Výkazy budou zrušeny."), Cz("Zrušení bude odvoláno."), false, cancelled) ||
      cancelled)
    return;
  // With no task of a statement set nothing is searched, so nothing may
  // leave the index or the selection as if found nowhere.
  if (SetTasks().empty()) {
    ShowInfoWaitKey(Cz("Bylo zrušeno 0 výkazů !"), "\r");
    return;
  }
  // The delete right of every task first: a refusal deletes nothing.
  for (int n : SetTasks()) {
    if (!DeleteAllowed(*ActiveTask(n))) {
      ShowErrorBox(Cz("Nemáte právo rušit věty."));
      return;
    }
  }
  // Nor does data that may only be read: a statement would keep its record
  // there and lose it in the other tasks.
  for (int n : SetTasks()) {
    if (RefusedAsReadOnly(ActiveTask(n)->Complex.get(), Cz("Výkazy nebyly zrušeny"))) {
      ShowErrorBox(DataErrorText);
      DataErrorText.clear();
      return;
    }
  }
  const int remembered = CurrentTaskNo;
  int deleted = 0;
  int gone = 0;  // found in no task: they leave the index all the same
  {
    DeleteFunctions functions;
    gDeleteFunctions = &functions;
    const uint8_t* keyPtr = nullptr;
    uint8_t* data = nullptr;
    int32_t len = 0;
    // Each statement of the index is looked up in the selection, and the
    // statements met leave the selection once after the walk: neither a
    // search nor an erase through the whole selection per statement.
    const KeyPositions selected(SelectedKeys, [](const std::string&) { return true; });
    std::vector<char> met(SelectedKeys.size(), 0);
    bool ok = ix->First(1, keyPtr, data, len);
    while (ok) {
      const std::string key = TIdentKeyRecord::Decode(data, len).Key;
      const size_t i = selected.Find(key);
      if (i == KeyPositions::kAbsent || met[i]) {
        ok = ix->Next(1, keyPtr, data, len);
        continue;
      }
      met[i] = 1;
      // A statement whose records all stayed keeps its place in the index;
      // one whose record is gone from every task leaves it.
      const TDeletion outcome = DeleteStatement(key);
      if (outcome != TDeletion::Kept) {
        ++(outcome == TDeletion::Deleted ? deleted : gone);
        ok = ix->DeleteAndNext(1, keyPtr, data, len);
      } else {
        ok = ix->Next(1, keyPtr, data, len);
      }
    }
    gDeleteFunctions = nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < met.size(); ++i) {
      if (met[i]) continue;
      if (kept != i) {
        SelectedKeys[kept] = std::move(SelectedKeys[i]);
        SelectedLines[kept] = std::move(SelectedLines[i]);
      }
      ++kept;
    }
    SelectedKeys.resize(kept);
    SelectedLines.resize(kept);
  }
  if (remembered >= 1) SwitchToActiveTask(remembered);
  ListSelection = SelectedKeys.empty() ? -1 : std::min(ListSelection, int(SelectedKeys.size()) - 1);
  if (deleted + gone > 0) {
    std::vector<std::string> shown;
    for (int i = 1; i <= index_->Count; ++i) shown.push_back(index_->Component(i).Shown);
    // Filed again: the index changed under its lists.
    index_->Resort();
    for (int i = 1; i <= index_->Count; ++i) index_->Component(i).Requested = shown[size_t(i - 1)];
    int32_t recordNo = -1;
    index_->FillIdentLists(recordNo);
    if (IndexChanged) IndexChanged();
  }
  ShowInfoWaitKey(Cz("Bylo zrušeno ") + std::to_string(deleted) + Cz(" výkazů !"), "\r");
  ShowPendingErrors();
}

bool TStatementManager::SomethingSelected() {
  ErrorText.clear();
  DataErrorText.clear();
  if (SelectedKeys.empty() || !index_) {
    NothingSelected();
    return false;
  }
  return true;
}

void TStatementManager::ExportSelected(void* owner) {
  const ActionUnderWay action(*this);
  if (!SomethingSelected()) return;
  bool asked = false;
  if (const int period = index_->ComponentByName("OBDOBI")) {
    std::string previous;
    for (const std::string& key : SelectedKeys) {
      const std::string value = index_->ComponentValue(key, period);
      if (!previous.empty() && value != previous) {
        asked = true;
        break;
      }
      previous = value;
    }
    if (asked && !AskExport("Vybrané výkazy zahrnují více období. Opravdu si přejete je všechny exportovat ?")) return;
  }
  if (const int ico = index_->ComponentByName("ICO"); ico && !asked) {
    std::set<std::string> distinct;
    for (const std::string& key : SelectedKeys) distinct.insert(index_->ComponentValue(key, ico));
    if (distinct.size() < SelectedKeys.size()) {
      asked = true;
      if (!AskExport("Bylo vybráno více výkazů za jedno IČO. Opravdu si přejete je všechny exportovat ?")) return;
    }
  }
  if (SelectedKeys.size() > 4 && !asked &&
      !AskExport("Byl vybrán větší počet výkazů. Opravdu si přejete je všechny exportovat ?"))
    return;
  if (Exporter)
    Exporter(*index_, SelectedKeys, owner);
  else
    ExportStatements(*index_, SelectedKeys, owner);
  ShowPendingErrors();
}

void TStatementManager::HandOverSelected(KzorWindow* window) {
  if (!SomethingSelected()) return;
  const ActionUnderWay action(*this);
  window_ = window;
  std::string file;
  if (WriteRequestFile(*index_, SelectedKeys, window, file)) HandOverRequest(file);
  ShowPendingErrors();
}

void TStatementManager::TakeOverAnswer(KzorWindow* window) {
  const ActionUnderWay action(*this);
  if (index_) ReadAnswerFile(*index_, window, "");
}

void TStatementManager::NavigatorRequest(int argument) {
  if (!index_) return;
  int32_t recordNo = -1;
  index_->NavigCommand(int8_t(argument), recordNo);
  // The navigator re-ordered its components: the selection's lines show the
  // values in the new order, as the lines selected from now on do.
  if (argument == editor::kNavigReordered)
    for (size_t i = 0; i < SelectedKeys.size(); ++i)
      SelectedLines[i] = index_->ListLine(index_->KeyFromValues(TIdentKeyRecord{0, SelectedKeys[i]}), true);
}

TStatementManager::ActionUnderWay::ActionUnderWay(TStatementManager& m)
    : manager(m), exceptions(std::uncaught_exceptions()) {
  ++manager.actions_;
}

TStatementManager::ActionUnderWay::~ActionUnderWay() {
  // An action an exception ends (an internal error ends the user's action
  // half-way, the current task perhaps another) stores no answer on the
  // way out: the answers wait for the next action's end or the next answer.
  if (--manager.actions_ == 0 && std::uncaught_exceptions() == exceptions) manager.TakeWaitingAnswers();
}

void TStatementManager::TakeAnswer(const std::string& answerFile) {
  if (!index_) return;
  waitingAnswers_.push_back(answerFile);
  TakeWaitingAnswers();
}

void TStatementManager::TakeWaitingAnswers() {
  // Reading an answer is itself an action: an answer that its boxes let in
  // waits for it, in the order the answers came.
  bool read = false;
  while (actions_ == 0 && index_ && !waitingAnswers_.empty()) {
    const std::string file = waitingAnswers_.front();
    waitingAnswers_.erase(waitingAnswers_.begin());
    ++actions_;
    struct Ended {
      int& actions;
      ~Ended() { --actions; }
    } ended{actions_};
    // The reading's own failure ends that reading alone, as a command's
    // does: it may run as an action ends, in a destructor, where an
    // exception would end the process.
    const int remembered = CurrentTaskNo;
    try {
      ReadAnswerFile(*index_, window_, file);
    } catch (const EInternalError&) {
      // Its box was shown.
      if (remembered >= 1) SwitchToActiveTask(remembered);
    } catch (const std::exception& ex) {
      if (remembered >= 1) SwitchToActiveTask(remembered);
      ShowErrorBox(ex.what());
    }
    read = true;
  }
  if (read && actions_ == 0 && TakeFocus) TakeFocus();
}

void TStatementManager::HandOverRequest(const std::string& requestFile) {
  if (!QvoParam) return;
  const TQvoParam& p = *QvoParam;
  if (p.FrgManual) {
    ShowInfoWaitKey(NamedText(Cz("Data byla zapsána do souboru "), requestFile,
                              Cz(". Další akce nad cizím informačním systémem je nutno provést ručně.")),
                    "\r");
    return;
  }
  if (!conversation_) {
    conversation_ = std::make_unique<ForeignConversation>(LinkFactory ? LinkFactory() : MakeBusForeignLink());
    conversation_->onAnswer = [this](const std::string& answerFile) { TakeAnswer(answerFile); };
  }
  conversation_->HandOver({p.FrgDdeAppl, p.FrgDdeService, p.FrgDdeTopic, p.FrgDdeItem}, requestFile);
}

TStatementManagerWindow& StatementManagerWindow() {
  static TStatementManagerWindow window;
  return window;
}

void ShowStatementManager() {
  ErrorText.clear();
  if (!CurrentTask) return;
  TStatementManager manager;
  // Its box said why there is nothing to manage: no empty window follows.
  if (manager.Index() && StatementManagerWindow()) StatementManagerWindow()(manager);
  if (!ErrorText.empty()) ShowErrorBox(ErrorText);
  ErrorText.clear();
}

}  // namespace qvo
