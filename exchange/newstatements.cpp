#include "exchange/newstatements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ask.h"
#include "common/chars.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/strutil.h"
#include "platform/textname.h"
#include "db/recordlayer.h"
#include "exchange/identindex.h"
#include "platform/cp1250.h"
#include "platform/uiport.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/statrecords.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

constexpr size_t kEnteredMax = 32;
constexpr size_t kCisobdLength = 32;

std::string TwoDigits(int n) {
  char t[16];
  std::snprintf(t, sizeof t, "%2.2d", n);
  return t;
}

std::string Trimmed(std::string_view t) {
  std::string s(t);
  TrimBlanks(s);
  return s;
}

// The year as period codes begin: its last two digits for a 4-character
// period, else the whole year.
std::string YearPrefix(std::string_view year, int periodLength) {
  if (periodLength == 4) return std::string(year.size() >= 2 ? year.substr(year.size() - 2) : year);
  return std::string(year);
}

// The period codes begin with the year: without all four of its digits
// they would lack it, or the tasks of a set (4 and 6 characters) would
// disagree on the statement's period.
std::string YearRefusal(std::string_view year) {
  if (year.size() == 4 && std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  const std::string config = UserFolder + "QVO.CFG";
  if (Trimmed(year).empty())
    return NamedText(Cz("V konfiguračním souboru "), config,
                     Cz(" chybí ročník (Rocnik), bez něj nelze určit období výkazů. Výkazy nebyly založeny !"));
  return NamedText(Cz("Ročník '") + PlainText(year) + Cz("' v konfiguračním souboru "), config,
                   Cz(" není čtyřmístný rok, bez něj nelze určit období výkazů. Výkazy nebyly založeny !"));
}

}  // namespace

bool RefusedNewStatementsOverReadOnlyData(TTaskRec* also) {
  const auto readOnly = [](const TTaskRec* t) {
    return t && t->Complex && (t->Complex->ReadOnly || t->Complex->ReadOnlyFile);
  };
  TTaskRec* t = readOnly(also) ? also : ReadOnlyStatementSetTask();
  if (!t || !RefusedAsReadOnly(t->Complex.get(), Cz("Výkazy nebyly založeny"))) return false;
  ShowErrorBox(DataErrorText);
  DataErrorText.clear();
  return true;
}

TTaskRec* ReadOnlyStatementSetTask() {
  for (int n = 1; n <= ActiveTaskCount(); ++n) {
    TTaskRec* t = ActiveTask(n);
    if (t && t->InTaskSet && t->Complex && (t->Complex->ReadOnly || t->Complex->ReadOnlyFile)) return t;
  }
  return nullptr;
}

TPeriodLists MakePeriodLists(int periodicity, std::string_view year, int periodLength) {
  TPeriodLists l;
  const std::string yy = YearPrefix(year, periodLength);
  static const char* const kMonths[] = {"leden",    "únor",  "březen", "duben", "květen",   "červen",
                                        "červenec", "srpen", "září",   "říjen", "listopad", "prosinec"};
  for (int i = 1; i <= periodicity; ++i) {
    std::string code, caption = std::to_string(i) + ".";
    switch (periodicity) {
      case 1:
        code = yy + "12";
        caption = "rok " + std::string(year);
        break;
      case 2: code = yy + (i == 1 ? "06" : "12"); break;
      case 4: code = yy + TwoDigits(3 * i); break;
      case 12:
        code = yy + TwoDigits(i);
        caption = Cz(kMonths[i - 1]);
        TranslateBytes(caption, OutputCharTable.data());
        break;
      default: code = yy + TwoDigits(i); break;
    }
    l.Codes.push_back(code);
    l.Captions.push_back(caption);
  }
  return l;
}

TNewStatementEntry BuildStatementEntry(const TDataINavigSupp& s, std::string_view year) {
  TNewStatementEntry e;
  TTaskRec* task = CurrentTask;
  e.periodicity = task ? task->PeriodsPerYear : 0;
  for (int i = 1; i <= s.Count; ++i) {
    const TIdentComponent& c = s.Component(i);
    TStatementEntryControl control;
    control.component = i;
    control.label = c.FieldName;
    if (Cp1250UpperStr(c.FieldName) != "OBDOBI") {
      control.kind = TStatementEntryControl::Picture;
      control.mask = c.Mask;
      // A field without a mask takes as many characters as it holds.
      control.maxLength = c.Mask.empty() ? int(c.Length) : int(c.Mask.size());
    } else if (e.periodicity > 0) {
      e.refusal = YearRefusal(year);
      e.allPeriods = true;
      e.periods = MakePeriodLists(e.periodicity, year, c.Length);
    } else {
      control.kind = TStatementEntryControl::MonthList;
      e.refusal = YearRefusal(year);
      const std::string yy = YearPrefix(year, c.Length);
      for (int j = 1; j <= 12; ++j) control.items.push_back(yy + TwoDigits(j));
    }
    e.controls.push_back(control);
  }
  return e;
}

bool CreateStatements(TDataINavigSupp& s, const std::vector<std::string>& values, int period,
                      const TPeriodLists& periods) {
  if (RefusedNewStatementsOverReadOnlyData()) return false;
  const int remembered = CurrentTaskNo;
  bool ok = true;
  // A statement that only some tasks of the set hold (a repair of cut data
  // dropped its record from the others) is made whole: those tasks keep the
  // record they hold, and the statement counts as made once the others have
  // theirs. One that every task holds is a duplicate: the first write
  // refuses it before anything is written.
  std::vector<bool> held(size_t(ActiveTaskCount()) + 1, false);
  bool heldByAll = true;
  for (int n = 1; n <= ActiveTaskCount() && ok; ++n) {
    TTaskRec* t = ActiveTask(n);
    if (!t || !t->InTaskSet) continue;
    if (!SwitchToActiveTask(n)) {
      ShowPendingErrors();
      ok = false;
      break;
    }
    held[size_t(n)] = FindListedStatementRecord(t, values) >= 0;
    heldByAll = heldByAll && held[size_t(n)];
    if (!DataErrorText.empty()) {
      ShowPendingErrors();
      ok = false;
    }
  }
  for (int n = 1; n <= ActiveTaskCount() && ok; ++n) {
    TTaskRec* t = ActiveTask(n);
    if (!t || !t->InTaskSet || (held[size_t(n)] && !heldByAll)) continue;
    if (!SwitchToActiveTask(n)) {
      ShowPendingErrors();
      ok = false;
      break;
    }
    // The period's caption is stored with the record, in one write: a
    // failure leaves no statement without it.
    std::vector<std::pair<int32_t, std::string>> extra;
    TDataComplex* c = t->Complex.get();
    const int32_t m = FindComplexField(c, "CISOBD");
    if (period > 0 && size_t(period) <= periods.Captions.size() && m >= 1 &&
        c->Fields->Fields[size_t(m - 1)].Type == 'C')
      extra.push_back({m, periods.Captions[size_t(period - 1)].substr(0, kCisobdLength)});
    if (GenerateStatementRecords(t, values, extra) < 0) {
      ShowPendingErrors();
      ok = false;
      break;
    }
    if (n == 1) s.UpdateIdentIndex(false);
  }
  if (remembered >= 1) SwitchToActiveTask(remembered);
  return ok;
}

bool RunStatementEntry(TDataINavigSupp& s, const TNewStatementEntry& entry, const std::vector<std::string>& texts) {
  ErrorText.clear();
  DataErrorText.clear();
  // Whatever the values, nothing could be made.
  if (!entry.refusal.empty()) {
    ShowErrorBox(entry.refusal);
    return false;
  }
  if (RefusedNewStatementsOverReadOnlyData()) return false;
  std::vector<std::string> values(size_t(s.Count));
  std::vector<bool> hasControl(size_t(s.Count), false);
  for (size_t j = 0; j < entry.controls.size(); ++j) {
    const TStatementEntryControl& control = entry.controls[j];
    TIdentComponent& c = s.Component(control.component);
    c.Entered.clear();
    if (control.kind == TStatementEntryControl::None) continue;
    hasControl[size_t(control.component - 1)] = true;
    c.Entered = Trimmed(j < texts.size() ? texts[j] : std::string()).substr(0, kEnteredMax);
    if (c.Entered.size() != c.Length) {
      SetErrorText(Cz("Hodnota ") + c.FieldName + Cz(" musí mít ") + std::to_string(c.Length) + Cz(" znaků !"));
      ShowPendingErrors();
      return false;
    }
    if (c.FieldName == "ICO" && !CheckIco(c.Entered)) {
      SetErrorTextCz("Zadané IČO neprošlo kontrolou na modulo11 !");
      ShowPendingErrors();
      return false;
    }
    values[size_t(control.component - 1)] = c.Entered;
  }
  std::string pairs;
  for (int i = 1; i <= s.Count; ++i) {
    if (entry.allPeriods && !hasControl[size_t(i - 1)]) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += s.Component(i).FieldName + "=" + s.Component(i).Entered;
  }
  bool cancelled = false;
  int created = 0;
  if (entry.allPeriods) {
    const std::string q = Cz("Bude založeno ") + std::to_string(entry.periodicity) + Cz(" výkazů s ") + pairs;
    if (!AskYesNo(0, 0, q, "", "", true, cancelled)) return false;
    for (int k = 1; k <= entry.periodicity; ++k) {
      std::vector<std::string> v = values;
      for (int i = 1; i <= s.Count; ++i)
        if (!hasControl[size_t(i - 1)] && size_t(k) <= entry.periods.Codes.size())
          v[size_t(i - 1)] = entry.periods.Codes[size_t(k - 1)];
      if (CreateStatements(s, v, k, entry.periods)) ++created;
    }
  } else {
    const std::string q = Cz("Bude založen výkaz s ") + pairs;
    if (!AskYesNo(0, 0, q, "", "", true, cancelled)) return false;
    if (CreateStatements(s, values, 0, entry.periods)) ++created;
  }
  if (created > 0) {
    for (int i = 1; i <= s.Count; ++i) s.Component(i).Requested = s.Component(i).Entered;
    int32_t recordNo = -1;
    s.FillIdentLists(recordNo);
  }
  ShowPendingErrors();
  ShowInfoWaitKey(Cz("Bylo přidáno ") + std::to_string(created) + Cz(" výkazů !"), "\r");
  return true;
}

void ShowNewStatementForm() {
  ErrorText.clear();
  DataErrorText.clear();
  if (QvoParam && QvoParam->JeIndDist != 0) {
    ShowErrorBox(Cz("V tomto Qvo přidáváme výkazy přes hlavní menu:   Služby / Další IČO"));
    return;
  }
  TTaskRec* task = CurrentTask;
  if (!task) return;
  // No window to type values into that nothing could be made of.
  if (RefusedNewStatementsOverReadOnlyData()) return;
  TDataINavigSupp s;
  ui::FormRequest request;
  request.caption = Cz("Založení nového výkazu") + "  " + task->Caption.substr(0, 34);
  request.okCaption = Cz("Založit výkaz(y) dle zadaných parametrů");
  // Without a reachable identifier nothing can be made: a window without
  // fields would only ask to make a statement of empty values and add none.
  if (ErrorText.empty() && s.Count == 0)
    SetErrorText(Cz("Úloha ") + task->Name + Cz(" nemá identifikátor výkazu, nové výkazy v ní nelze zakládat !"));
  if (!ErrorText.empty()) {
    ShowPendingErrors();
    return;
  }
  const TNewStatementEntry entry = BuildStatementEntry(s, QvoParam ? QvoParam->Rocnik : std::string());
  // No window to type values into that no statement could be made of; the
  // shown text tells a caller that asks again that it would only repeat it.
  if (!entry.refusal.empty()) {
    ShowErrorBox(entry.refusal);
    ErrorText = kShownText;
    return;
  }
  std::vector<size_t> shownControls;
  for (size_t j = 0; j < entry.controls.size(); ++j) {
    const TStatementEntryControl& c = entry.controls[j];
    if (c.kind == TStatementEntryControl::None) continue;
    ui::FormField f;
    f.label = c.label;
    if (c.kind == TStatementEntryControl::Picture) {
      f.kind = ui::FormField::Picture;
      f.mask = c.mask;
      f.maxLength = c.maxLength;
    } else {
      f.kind = ui::FormField::List;
      f.items = c.items;
      f.value = c.items.empty() ? std::string() : c.items.front();
    }
    request.fields.push_back(f);
    shownControls.push_back(j);
  }
  ui::Ui().AskCheckedForm(request, [&](const std::vector<std::string>& values) {
    std::vector<std::string> texts(entry.controls.size());
    for (size_t i = 0; i < shownControls.size() && i < values.size(); ++i) texts[shownControls[i]] = values[i];
    return RunStatementEntry(s, entry, texts);
  });
  ShowPendingErrors();
}

void InstallExchangeCommands() {
  // The menu's command ends here: a refusal already shown leaves nothing
  // pending for what runs after it.
  ExchangePort().ShowNewStatementForm = [] {
    ShowNewStatementForm();
    if (IsShownText(ErrorText)) ErrorText.clear();
  };
}

}  // namespace qvo
