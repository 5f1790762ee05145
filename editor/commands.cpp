// The editor's commands that the form panel hands to the controller, and
// the replacement of a statement's forms when they follow its identifier.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "common/ask.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "common/printsetup.h"
#include "platform/textname.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "editor/dataeditor.h"
#include "exchange/identindex.h"
#include "editor/keyentry.h"
#include "editor/keysearch.h"
#include "editor/recordsteps.h"
#include "editor/xlsexchange.h"
#include "editor/zipmember.h"
#include "exchange/comments.h"
#include "lang/programs.h"
#include "editor/formlibport.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/qvoparam.h"
#include "tasks/rights.h"
#include "tasks/editordef.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/links.h"
#include "tasks/statline.h"

namespace qvo {

TEditorCommandHooks& EditorCommandHooks() {
  static TEditorCommandHooks h;
  return h;
}

namespace {

TDataComplex* Complex() { return CurrentComplex(); }

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// A whole number; anything else is asked again. One too large for a record
// number stands for the largest, which no statement has.
bool RecordNumberOf(const std::string& text, int32_t& n) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    if (v <= INT32_MAX) v = v * 10 + (t[i] - '0');
  }
  v = std::min<long long>(v, INT32_MAX);
  n = int32_t(t[0] == '-' ? -v : v);
  return true;
}

}  // namespace

// The record a failed move goes back to, and the one a command stands on:
// none for a new record, whose number is that of the record shown before it.
static int32_t StoredRecNo(const TDataComplex* c) { return IsNewRecord(c) ? 0 : c->RecNo; }

// The after-move step of the key search, record number and key range.
// Without an abort, restart or lock conflict the record changed.
static void AfterCommandMove(int32_t remembered, TEditorCommandResult& r) {
  TDataComplex* c = Complex();
  bool& restart = r.Restart;
  bool conflict = false;
  if (MoveFailed) {
    ShowPendingDataError();
    if (remembered > 0) GotoRec(c, remembered);
    conflict = ReportLockConflict();
    ShowPendingDataError();
  } else {
    conflict = ReportLockConflict();
    if (TaskAbort) restart = true;
  }
  if (FinishMove()) conflict = true;
  r.RecordChanged = !restart && !conflict && !TaskAbort;
}

TEditorCommandResult TDataEditor::RunEditorCommand(int command, bool& modified) {
  DataErrorText.clear();
  TEditorCommandResult r;
  // The key-component rows of the current order; a failure asks a restart.
  auto prepareKeys = [&] {
    int parts = 0;
    if (PrepareKeyEntry(CurrentTask, parts) && ErrorText.empty()) return true;
    r.Restart = true;
    return false;
  };
  auto saveFirst = [&] {
    const bool saved = SaveAllEntries(modified);
    modified = false;
    if (saved && DataErrorText.empty()) return true;
    ShowPendingDataError();
    return false;
  };
  // A statement is sought, numbered and ranged in the first entry, whose
  // identifier the navigator shows, from whichever task's page: a further
  // task's own move would be undone as it follows the statement shown.
  if ((command == kCmdFindKey || command == kCmdGotoRecord || command == kCmdKeyRange) && CurrentEntry != 1 &&
      EntryCount() > 1) {
    if (!saveFirst()) return r;
    const int shown = CurrentEntry;
    CurrentEntry = 1;
    if (SelectEditorTask(1)) r = RunEditorCommand(command, modified);
    CurrentEntry = shown;
    SelectEditorTask(shown);
    return r;
  }
  TDataComplex* c = Complex();
  bool align = true;
  try {
    switch (command) {
      case kCmdCheck: {
        if (!saveFirst()) return r;
        for (int i = 1; i <= EntryCount(); ++i) {
          if (!SelectEditorTask(i)) continue;
          TDataComplex* ci = Complex();
          if (CurrentTask->CheckProgram.empty() || !OnlineProgramOf(CurrentTask)) {
            char text[300];
            std::snprintf(text, sizeof text, Cz("Pro úlohu \"%s\" není k dispozici program kontrol.").c_str(),
                          CurrentTask->Name.c_str());
            ShowErrorBox(text);
            continue;
          }
          if (ci->EditMark) {
            MarkRecordModified(ci);
            // A change that cannot be written is told, and the statement is
            // not checked as if it were stored.
            if (!PostRecord(ci) || !DataErrorText.empty() || !CommitComplex(ci)) {
              ShowPendingDataError();
              continue;
            }
          }
          if (ReportLockConflict()) continue;
          ShowPendingDataError();
          ci->EditMark = 0;
          int errors = 0;
          std::string message;
          // The report file stays the protocol's file for the program's next reports.
          CheckCurrentRecord(Entry(i).CheckReport, nullptr, Entry(i).CheckReport, errors, message);
          if (!message.empty()) ShowErrorBox(message);
          ShowTaskStatus(CurrentTask);
          ShowPendingDataError();
        }
        SelectEditorTask(CurrentEntry);
        bool shown = false;
        ShowEntryMessages(Cz("Kontrola výkazu"), true, shown);
        UpdatePageFieldTexts(CurrentPage);
        break;
      }
      case kCmdPrint:
        if (!saveFirst()) return r;
        PrintStatement();
        break;
      case kCmdKeyFunction1:
      case kCmdKeyFunction1 + 1:
      case kCmdKeyFunction3: {
        const int n = command - kCmdKeyFunction1 + 1;
        std::string caption, message;
        if (OnlineProgramOf(CurrentTask)) RunDedKeyFunction(n, caption, 255, message);
        if (!message.empty()) ShowErrorBox(message);
        if (caption.empty()) caption = "Funkce DedKey" + std::to_string(n) + " :";
        bool shown = false;
        ShowEntryMessages(caption, true, shown);
        break;
      }
      case kCmdSave:
        if (!saveFirst()) return r;
        break;
      case kCmdExport: {
        if (!saveFirst()) return r;
        // A new statement nothing was typed into is not written by the save:
        // it does not exist yet, and its buffer must stay the new one.
        if (TTaskRec* first = ActiveTask(Entry(1).TaskNo);
            first && first->Complex && IsNewRecord(first->Complex.get())) {
          SetErrorTextCz("Nový výkaz ještě není uložen - nelze jej exportovat !");
          break;
        }
        if (!CurrentTask->HasRespondents) {
          bool cancelled = false;
          if (!AskYesNo(0, 0,
                        Cz("Bude exportován aktuální výkaz. Přejete-li si exportovat více výkazů, použijte "
                           "dialog Správy výkazů. Exportovat ?"),
                        Cz("Výkaz bude exportován."), Cz("Export bude odvolán."), false, cancelled) ||
              cancelled)
            break;
        }
        for (int n = 1; n <= ActiveTaskCount(); ++n) {
          TTaskRec* t = ActiveTask(n);
          if (!t || !t->Complex) continue;
          const int32_t rec = StoredRecNo(t->Complex.get());
          SelectKeyAfterWrite(t->Complex.get(), 1);
          if (rec > 0) GotoRec(t->Complex.get(), rec);
        }
        SelectEditorTask(1);
        const std::vector<std::string> keys{Navigator->GetRecordKey().Key};
        if (EditorCommandHooks().ExportStatements) EditorCommandHooks().ExportStatements(keys, HostPanel);
        SelectEditorTask(CurrentEntry);
        break;
      }
      case kCmdOverview:
      case kCmdOverviewAll:
        if (EditorCommandHooks().ShowRecordOverview) EditorCommandHooks().ShowRecordOverview(command == kCmdOverviewAll);
        break;
      case kCmdComment:
        EditStatementComment(UserFolder + kCommentFileName, StatementCommentKey());
        break;
      case kCmdFindKey: {
        if (!saveFirst() || !HasLiveRecords(c)) break;
        if (!MayReadWholeIdent(CurrentTask)) {
          SetErrorTextCz("Nemáte právo čtení k celému identifikátoru věty.");
          break;
        }
        const int32_t remembered = StoredRecNo(c);
        if (!prepareKeys()) break;
        std::vector<std::string> values;
        if (AskKeyRows(Cz("Zadejte složky klíče věty :"), KeyEntryState().Rows, values)) {
          RunEntryExitFunctions(false, Cz("Opuštění věty :"));
          SearchByKey(CurrentTask, values, ValidityPartLength(CurrentTask));
          ShowPendingDataError();
          RunEntryExitFunctions(true, Cz("Vstup do věty :"));
        }
        AfterCommandMove(remembered, r);
        break;
      }
      case kCmdGotoRecord: {
        if (!saveFirst() || !HasLiveRecords(c)) break;
        const int32_t remembered = StoredRecNo(c);
        // The number typed is the one the status line shows: the
        // statement's place among those stored, in the order of the file.
        int32_t n = 0;
        bool cancelled = false;
        for (;;) {
          std::string answer;
          AskInput(Cz("Zadej číslo věty :"), 15, answer, cancelled);
          if (cancelled) break;
          int32_t place = 0;
          if (!RecordNumberOf(answer, place)) continue;
          n = LiveRecAtOrdinal(c, place);
          if (n > 0) break;
          ShowErrorBox(Cz("Věta tohoto čísla neexistuje (") + Trimmed(answer) + Cz("), zadejte číslo od 1 do ") +
                       std::to_string(LiveRecCount(c)) + ".");
        }
        // Cancel leaves the statement and the page on screen as they are, as
        // cancelling the key range does: closing and reopening the editor
        // would show page 1 and install the check program anew.
        if (cancelled) break;
        RunEntryExitFunctions(false, Cz("Opuštění věty :"));
        GotoRec(c, n);
        ShowPendingDataError();
        RunEntryExitFunctions(true, Cz("Vstup do věty :"));
        AfterCommandMove(remembered, r);
        break;
      }
      case kCmdChooseOrder: {
        if (!saveFirst() || !c) break;
        const int32_t remembered = c->RecNo;
        const bool wasNew = IsNewRecord(c);
        if (c->EditMark) MarkRecordModified(c);
        const uint8_t key = c->KeyNo;
        RebuildIndexes(CurrentTask, true);
        if (c->KeyNo == key) {
          // The rebuild leaves the complex on its first record: the editor
          // goes back to the statement it shows, so that what is typed next
          // is written to it.
          if (wasNew) {
            c->State = kRecClean;
            if (!NewRecord(c) && DataErrorText.empty()) DataErrorText = kShownText;
          } else if (remembered > 0 && (c->RecNo != remembered || c->AtEnd)) {
            GotoRec(c, remembered);
          }
          if (ReportLockConflict() || !DataErrorText.empty()) {
            ShowPendingDataError();
            r.Restart = true;
          }
        } else {
          if (!MoveFailed) {
            if (ReportLockConflict() || !DataErrorText.empty()) {
              ShowPendingDataError();
              r.Restart = true;
            } else if (!TaskAbort) {
              ShowEditorModeStatus(CurrentTask);
              RunEntryExitFunctions(false, Cz("Opuštění věty :"));
              GoTop(c);
              if (!MoveFailed) {
                if (ReportLockConflict() || !DataErrorText.empty()) {
                  ShowPendingDataError();
                  r.Restart = true;
                } else if (!TaskAbort) {
                  // The record reached is the statement shown now: its
                  // identifier is the one its next save replaces.
                  NewRecordMode = false;
                  c->EditMark = 0;
                  if (Navigator) Navigator->RememberIdent();
                  RunEntryExitFunctions(true, Cz("Vstup do věty :"));
                  RefreshLinkedData(true);
                  SyncOpenTasks(CurrentTask);
                  KeepSetInStep();
                  ShowRecordPosition(CurrentTask);
                }
              } else {
                r.Restart = true;
              }
            }
          } else {
            r.Restart = true;
          }
        }
        UpdatePageFieldTexts(CurrentPage);
        break;
      }
      case kCmdKeyRange: {
        if (!saveFirst() || !HasLiveRecords(c)) break;
        const int32_t remembered = StoredRecNo(c);
        if (!prepareKeys()) break;
        std::string low, high;
        bool done = true;
        for (int k = 0; k < 2 && done; ++k) {
          std::vector<std::string> values;
          if (!AskKeyRows(Cz(k == 0 ? "Zadejte DOLNÍ mez range :" : "Zadejte HORNÍ mez range :"),
                          KeyEntryState().Rows, values)) {
            done = false;
            break;
          }
          std::string key;
          if (!BuildSearchKey(CurrentTask, values, key) || !DataErrorText.empty()) {
            ShowPendingDataError();
            r.Restart = true;
            done = false;
            break;
          }
          if (Trimmed(key).empty()) key.clear();
          (k == 0 ? low : high) = key;
        }
        if (!done) break;
        RunEntryExitFunctions(false, Cz("Opuštění věty :"));
        SetKeyRange(c, low, high);
        GoTop(c);
        if (!DataErrorText.empty()) {
          ShowPendingDataError();
          r.Restart = true;
          break;
        }
        RunEntryExitFunctions(true, Cz("Vstup do věty :"));
        AfterCommandMove(remembered, r);
        break;
      }
      case kCmdPrinterSetup: RunPrinterSetup(); break;
      case kCmdToXls: ExportStatementToXls(*this); break;
      case kCmdFromXls: ImportXlsIntoSection(*this, modified); break;
      default: break;
    }
  } catch (const EInternalError&) {
    align = false;
  }
  if (align && !r.Restart && Navigator && Complex()) {
    Navigator->TakeRecordIdent();
    int32_t rec = Complex()->RecNo;
    Navigator->NavigCommand(5, rec);
  }
  ShowPendingDataError();
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  return r;
}

namespace {

// The respondent of the record's "ICO" field (individual distribution):
// the field must be a character field of 8.
const TQvoRespondent* RecordRespondent(std::string_view missing, std::string_view wrongType, bool decimalsToo) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  uint8_t* v = FieldInfoByName(Complex(), "ICO", type, number, decimals, length);
  if (!v) {
    SetErrorText(std::string(missing));
    return nullptr;
  }
  if (type != 'C' || length != 8 || (decimalsToo && decimals != 0)) {
    SetErrorText(std::string(wrongType));
    return nullptr;
  }
  const std::string ico(reinterpret_cast<const char*>(v), 8);
  for (const TQvoRespondent& r : QvoParam->Respondents)
    if (r.Ico == ico) return &r;
  SetErrorTextCz("IČO věty, jež má být nyní editována, nebylo v Qvo založeno regulérním způsobem !!!!");
  return nullptr;
}

bool ReadPlainFile(const std::string& path, std::string& out) {
  if (!platform::ReadWholeFile(path, out)) {
    SetErrorText(NamedText(Cz("Soubor "), path, Cz(" nebyl nalezen.")));
    return false;
  }
  return true;
}

// Any setting but 0 is an individual distribution, as the new-statement
// window and the opening read it.
bool IndividualDistribution() { return QvoParam && QvoParam->JeIndDist != 0 && !QvoParam->Respondents.empty(); }

std::string FormArchiveOf(TTaskRec* t) {
  std::string name = t->FormArchive;
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  return platform::ResolvePath(name + ".zip", UserFolder);
}

}  // namespace

bool LoadDynamicForm(TDataEditor& ed, const std::string& identText, std::vector<std::string>& parts,
                     std::vector<std::string>& maps) {
  parts.clear();
  maps.clear();
  TTaskRec* task = CurrentTask;
  if (IndividualDistribution()) {
    const TQvoRespondent* r = RecordRespondent(
        Cz("Pořizovací úloha v Qvo s možností dynamické změny formuláře pro edici věty musí obsahovat pole "
           "\"ICO\" !"),
        Cz("Pole \"ICO\" ve větě Qvo musí být znakové pole délky 8 zn. !"), false);
    if (!r) return false;
    size_t pos = 0;
    while (pos <= r->Vykazy.size()) {
      size_t comma = r->Vykazy.find(',', pos);
      if (comma == std::string::npos) comma = r->Vykazy.size();
      const std::string part = Trimmed(r->Vykazy.substr(pos, comma - pos));
      if (!part.empty()) parts.push_back(part);
      pos = comma + 1;
    }
    // Without a statement the form would have no page to show or fill.
    if (parts.empty()) {
      SetErrorText(Cz("Respondent s IČO ") + r->Ico + Cz(" nemá v Qvo uveden žádný výkaz !"));
      return false;
    }
    for (const std::string& part : parts) {
      if (!IsBarePartName(part)) {
        SetErrorText(Cz("Nepřípustné jméno části výkazu ") + part + " !");
        return false;
      }
      std::string map;
      if (QvoParam->SampleMode) {
        if (!ReadZipMember(platform::ResolvePath(QvoParam->SampleArchiveName, UserFolder), "wpo/" + part + ".wpo", map))
          return false;
      } else {
        const std::string file = UserFolder + part + ".wpo";
        if (!FileExistsStr(file)) {
          SetErrorText(NamedText(Cz("Soubor "), file, Cz(" nebyl nalezen.")));
          return false;
        }
        if (!ReadPlainFile(file, map)) return false;
      }
      maps.push_back(std::move(map));
    }
    return true;
  }
  const std::string archive = FormArchiveOf(task);
  if (!FileExistsStr(archive)) {
    char text[400];
    std::snprintf(text, sizeof text,
                  Cz("Chyba: V .TSK zadaný soubor %s neexistuje ! Bude hlášena fatální interní chyba č.5489").c_str(),
                  archive.c_str());
    SetErrorText(text);
    return false;
  }
  if (!ed.StatementCodesRead) {
    std::string table;
    if (!ReadZipMember(archive, "dll/kodqvo.txt", table)) return false;
    if (!ParseStatementCodeTable(table, "dll/kodqvo.txt", ed.StatementCodes)) return false;
    ed.StatementCodesRead = true;
  }
  for (const std::string& code : StatementCodesOf(identText)) {
    const std::string part = PartOfStatementCode(ed.StatementCodes, code);
    if (part.empty()) {
      SetErrorText(Cz("Kód výkazu ") + code + Cz(" nebyl nalezen !"));
      return false;
    }
    std::string map;
    if (!ReadZipMember(archive, "wpo/" + part + ".wpo", map)) return false;
    parts.push_back(part);
    maps.push_back(std::move(map));
  }
  return true;
}

bool ReopenDynamicForms(TDataEditor& ed, const std::vector<std::string>& parts, std::vector<int>& pageCounts) {
  pageCounts.clear();
  if (FormLib().CloseAll) FormLib().CloseAll();
  ed.FieldTextSlots.clear();  // they held the closed forms' fields
  if (ed.TextsAside) ed.TextsAside->clear();
  TFormTaskEntry& e = ed.Entry(1);
  e.PartCount = 0;
  e.Parts = {};
  std::string name = CurrentTask->FormFile;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  e.Name = name;
  std::string archive;
  if (IndividualDistribution() && !QvoParam->SampleMode) {
    const TQvoRespondent* r = RecordRespondent(Cz("Ediční úloha musí obsahovat ve větě pole IČO ! "),
                                               Cz("Pole IČO není znakové, či nemá délku 8 znaků !"), true);
    if (!r) return false;
    archive = platform::ResolvePath(r->Ico + ".Z01", UserFolder);
  } else if (IndividualDistribution()) {
    archive = platform::ResolvePath(QvoParam->SampleArchiveName, UserFolder);
  } else {
    archive = FormArchiveOf(CurrentTask);
  }
  e.FormHandle = 0;
  e.FirstPage = 1;
  e.PageCount = 0;
  for (const std::string& part : parts) {
    if (part.empty()) break;
    if (int(e.PartCount) >= kMaxFormParts) {
      SetErrorText(Cz("Překročen max.počet částí výkazu (") + std::to_string(kMaxFormParts) + ") !");
      return false;
    }
    int32_t handle = 0, pages = 0;
    const int32_t r = FormPartOpener() ? FormPartOpener()(handle, ed.Window ? ed.Window->FormOwner() : nullptr,
                                                          archive, part, pages)
                                       : 2;
    if (r != 0) {
      SetErrorText(Cz("Chyba otevření výkazu ") + part + Cz(" č.") + std::to_string(r) + " !");
      return false;
    }
    e.Parts[e.PartCount++] = {handle, pages};
    pageCounts.push_back(pages);
    e.PageCount += pages;
  }
  // Closing took the forms of the set's other tasks too: they are opened
  // again, their pages after the statement's new ones.
  if (ed.EntryCount() < 2) return true;
  int32_t total = e.PageCount;
  return OpenEntryForms(ed.Window ? ed.Window->FormOwner() : nullptr, total, ed.Entries, 2);
}

void TDataEditor::SwapDynamicForms() {
  // The forms that follow the identifier are the statement task's (entry
  // 1); a record reached from another task's page swaps them as well, and
  // that page stays the one shown.
  const int shown = CurrentEntry;
  if (shown != 1 && !SelectEditorTask(1)) return;
  const int shownFirstPage = shown >= 1 && shown <= EntryCount() ? Entry(shown).FirstPage : 0;
  struct Back {
    TDataEditor& ed;
    int shown, firstPage;
    ~Back() {
      if (shown == 1 || shown > ed.EntryCount()) return;
      ed.CurrentPage += ed.Entry(shown).FirstPage - firstPage;
      ed.CurrentEntry = shown;
      ed.SelectEditorTask(shown);
    }
  } back{*this, shown, shownFirstPage};
  CurrentEntry = 1;
  TDataComplex* c = Complex();
  if (!c || !CurrentTask) return;
  const std::string ident = BuildIdentText(*CurrentTask);
  if (ident.empty() || c->State == kRecBlankNew || c->State == kRecNewModified) return;
  FormSwap = true;
  std::vector<std::string> parts, maps;
  std::vector<int> pageCounts;
  if (LoadDynamicForm(*this, ident, parts, maps) && ErrorText.empty() &&
      ReopenDynamicForms(*this, parts, pageCounts) && ErrorText.empty()) {
    std::vector<TFormMapText> texts;
    for (const std::string& m : maps) texts.push_back({m.data(), int32_t(m.size())});
    LoadFormFieldPlaces(CurrentTask, texts, pageCounts);
    if (!DataErrorText.empty() && ErrorText.empty()) ErrorText = DataErrorText;
    DataErrorText.clear();
    if (ErrorText.empty()) RebuildPageTables();
  }
  FormSwap = false;
  if (!ErrorText.empty()) {
    ShowErrorBox(Cz("Výměna pozadí: ") + ErrorText);
    ErrorText.clear();
    if (Window) Window->PostCommand(kCmdEnd);
  }
}

}  // namespace qvo
