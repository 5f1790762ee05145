// Opening and closing the statement editor: the task entries, their pages
// and field groups, the navigator, the action list and the window.
#include "editor/dataeditor.h"
#include "exchange/identindex.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/ask.h"
#include "common/failure.h"
#include "common/fileview.h"
#include "common/filewrap.h"
#include "common/minibrowser.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "editor/codelist.h"
#include "editor/formlibport.h"
#include "exchange/newstatements.h"
#include "lang/programs.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "common/chars.h"
#include "platform/textname.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/itemnames.h"
#include "tasks/reset.h"
#include "tasks/record.h"
#include "tasks/record_sheetmap.h"
#include "tasks/statline.h"

namespace qvo {

namespace {

std::unique_ptr<TDataEditor> g_editor;
// The editor a halt left to the process's end, still reachable (no leak).
TDataEditor* g_leftAtHalt = nullptr;

TFormFieldPlace Place(int32_t k) { return PlaceAt(CurrentTask, k); }

std::string UserFile(std::string_view name) { return UserFolder + std::string(name); }

// "<what><file> (č. <DOS code>)".
std::string IoError(const char* what, const std::string& file, int err) {
  return NamedText(Cz(what), file, Cz(" (č. ") + std::to_string(platform::DosErrorFromErrno(err, file)) + ")");
}

}  // namespace

TEditorWindowFactory& EditorWindowFactory() {
  static TEditorWindowFactory f;
  return f;
}

TEditorProgramPort& EditorProgramPort() {
  static TEditorProgramPort p;
  return p;
}

TDataEditor* DataEditor() { return g_editor.get(); }
bool DataEditorExists() { return g_editor != nullptr; }

// A new statement of a task with insert sheets has no sheet until its CASE
// value is typed; its form is the map the sheets share meanwhile.
TDataEditor::TDataEditor() {
  Legend.reserve(kLegendSize);
  ReadBaseFormMapWithoutSheet(true);
}

TDataEditor::~TDataEditor() {
  ReadBaseFormMapWithoutSheet(false);
  Window.reset();
  if (FormLib().CloseAll) FormLib().CloseAll();
}

bool TDataEditor::SelectEditorTask(int entry) {
  if (ActivateListedTask(Entries, entry) == 1 && ErrorText.empty()) return true;
  if (ErrorText.empty() && !DataErrorText.empty()) ErrorText = DataErrorText;
  DataErrorText.clear();
  // An abort of the task layer without a text stops silently: its reason
  // was shown where it arose. It ends with this selection, so that the
  // next one is not refused for it too.
  if (ErrorText.empty() && !TaskAbort) {
    const std::string name = entry >= 1 && entry <= EntryCount() ? Entry(entry).Name : std::string();
    ErrorText = Cz("Úloha ") + name + Cz(" editoru není aktivní.");
  }
  TaskAbort = 0;
  if (!ErrorText.empty()) ShowErrorBox(ErrorText);
  ErrorText.clear();
  return false;
}

void TDataEditor::LeavePreparedEntries() {
  bool left = false;
  for (int i = 1; i <= EntryCount() && size_t(i) <= States.size(); ++i) {
    // A task uninstalled meanwhile took its program and state with it.
    if (!State(i).Prepared || !ActiveTask(Entry(i).TaskNo) || !SelectEditorTask(i)) continue;
    LeaveEntry(i, false);
    left = true;
  }
  if (left && CurrentEntry >= 1 && CurrentEntry <= EntryCount()) SelectEditorTask(CurrentEntry);
  EditorActive = false;
}

bool TDataEditor::BuildFieldGroups(int firstPage) {
  TTaskRec* task = CurrentTask;
  const int32_t n = task ? GetFieldPlaceCount(task) : 0;
  std::string prefix, part;
  int32_t p = 1;
  while (p <= n) {
    if (!ParseLegendPlaceName(task, p, prefix, part)) {
      ++p;
      continue;
    }
    const TFormFieldPlace first = Place(p);
    int32_t q = p + 1;
    while (q <= n) {
      const TFormFieldPlace pl = Place(q);
      if (pl.Page != first.Page || pl.Object != first.Object) break;
      ++q;
    }
    // The rows are the number after the leading 'L' of the run's last name.
    std::string lastPrefix, lastPart;
    ParseLegendPlaceName(task, q - 1, lastPrefix, lastPart);
    long rows = 0;
    bool number = lastPrefix.size() > 1 && lastPrefix.size() <= 10;
    for (size_t i = 1; number && i < lastPrefix.size(); ++i) {
      if (lastPrefix[i] < '0' || lastPrefix[i] > '9') number = false;
      else rows = rows * 10 + (lastPrefix[i] - '0');
    }
    const int32_t cells = q - p;
    if (!number || rows <= 0 || rows > cells || cells % rows != 0) {
      char text[300];
      std::snprintf(text, sizeof text, "%s%s%s", Cz("Nesouhlasí rozvržení polí do listů v oddíle ").c_str(),
                    (lastPart.empty() ? part : lastPart).c_str(), " !");
      SetErrorText(text);
      return false;
    }
    TFieldGroup g;
    g.FirstField = p;
    g.RowCount = int32_t(rows);
    g.RowLength = cells / g.RowCount;
    g.TurnerX = std::max(0.0f, first.Rect[0] - 20);
    g.TurnerY = std::max(0.0f, first.Rect[1] - 10);
    Groups.push_back(g);
    const int gno = GroupCount();
    const int pageNo = firstPage + Place(q - 1).Page - 1;
    if (pageNo >= 1 && pageNo <= PageCount()) {
      TEditorPage& page = Page(pageNo);
      if (page.FirstGroup == 0) page.FirstGroup = gno;
      page.GroupCount = gno - page.FirstGroup + 1;
    }
    p = q;
  }
  if (EditorProgramPort().GroupLinks) {
    const std::vector<int32_t> links = EditorProgramPort().GroupLinks();
    int32_t counter = 1;
    for (const int32_t g : links) {
      if (g == 0) {
        ++counter;
        continue;
      }
      if (g >= 1 && g <= GroupCount()) Group(g).Link = counter;
    }
  }
  // Linked groups must have equal rows; a pair that differs unlinks its link.
  for (bool again = true; again;) {
    again = false;
    for (int a = 1; a <= GroupCount() && !again; ++a)
      for (int b = a + 1; b <= GroupCount() && !again; ++b) {
        if (Group(a).Link == 0 || Group(a).Link != Group(b).Link || Group(a).RowCount == Group(b).RowCount)
          continue;
        const int32_t link = Group(a).Link;
        for (TFieldGroup& g : Groups)
          if (g.Link == link) g.Link = 0;
        again = true;
      }
  }
  return true;
}

bool TDataEditor::BuildPageTable() {
  FieldTextSlots.clear();
  if (TextsAside) TextsAside->clear();
  TFormTaskEntry& e = Entry(CurrentEntry);
  const int32_t n = CurrentTask ? GetFieldPlaceCount(CurrentTask) : 0;
  // A place off the form's pages would have no page to be shown on (and one
  // before page 1 would hide every place after it). Forms that follow the
  // statement's identifier are not open yet at the opening: the places the
  // task holds then are those of the last statement's forms, read again
  // with the forms of the next.
  const bool formless = DynamicForms && e.FormHandle == 0 && e.PartCount == 0;
  for (int32_t k = 1; !formless && k <= n; ++k) {
    const int page = Place(k).Page;
    if (page >= 1 && page <= e.PageCount) continue;
    const std::string format = Cz("Místo %s formulářové mapy leží na straně %d, počet stran formuláře %s je %d !");
    char text[400];
    std::snprintf(text, sizeof text, format.c_str(), PlaceNameAt(CurrentTask, k).c_str(), page, e.Name.c_str(),
                  e.PageCount);
    SetErrorText(text);
    return false;
  }
  for (int i = 0; i < e.PageCount; ++i) {
    const int pg = e.FirstPage + i;
    if (pg < 1 || pg > PageCount()) continue;
    TEditorPage& page = Page(pg);
    page.Entry = CurrentEntry;
    page.FormHandle = int32_t(e.FormHandle);
    page.PageInPart = i + 1;
    if (e.PartCount > 0) {
      int rest = i + 1;
      uint32_t part = 0;
      while (part < e.PartCount && rest > e.Parts[part].Pages) rest -= e.Parts[part++].Pages;
      if (part >= e.PartCount) RaiseInternalError(7832);
      page.FormHandle = e.Parts[part].Handle;
      page.PageInPart = rest;
    }
    page.FirstField = page.LastField = 0;
  }
  e.HasEditable = 0;
  int32_t k = 1;
  for (int l = 1; l <= e.PageCount; ++l) {
    const int pg = e.FirstPage + l - 1;
    const int32_t start = k;
    while (k <= n && Place(k).Page == l) ++k;
    if (pg < 1 || pg > PageCount()) continue;
    TEditorPage& page = Page(pg);
    if (k > start) {
      page.FirstField = start;
      page.LastField = k - 1;
      for (int32_t j = start; j < k && !e.HasEditable; ++j)
        if (!IsFieldReadOnly(j)) e.HasEditable = 1;
    }
  }
  return true;
}

void TDataEditor::SetEditableNeighbours() {
  for (int i = 1; i <= EntryCount(); ++i) {
    Entry(i).EditableBefore = Entry(i).EditableAfter = 0;
    for (int j = 1; j <= EntryCount(); ++j) {
      if (!Entry(j).HasEditable) continue;
      if (j < i) Entry(i).EditableBefore = 1;
      if (j > i) Entry(i).EditableAfter = 1;
    }
  }
}

void TDataEditor::RebuildPageTables() {
  // Entry 1's task is current; the set's other tasks follow with their pages
  // after its new ones.
  int32_t total = 0;
  for (const TFormTaskEntry& e : Entries) total = std::max(total, e.FirstPage + e.PageCount - 1);
  Pages.assign(size_t(std::max(0, total)), TEditorPage{});
  Groups.clear();
  bool built = true;
  for (int i = 1; i <= EntryCount() && built; ++i) {
    CurrentEntry = i;
    if (i > 1 && !SelectEditorTask(i)) return;
    built = BuildFieldGroups(Entry(i).FirstPage);
    if (!built) break;
    Entry(i).FieldBase = CurrentTask ? GetFieldPlaceCount(CurrentTask) : 0;
    built = BuildPageTable();
  }
  if (CurrentEntry != 1) {
    // A failure's text is the caller's to show, not the selection's.
    std::string failure;
    failure.swap(ErrorText);
    CurrentEntry = 1;
    const bool selected = SelectEditorTask(1);
    ErrorText = failure;
    if (!selected) return;
  }
  if (!built) return;
  SetEditableNeighbours();
  if (Window) Window->SetupPages(PageCount(), GroupCount());
}

void TDataEditor::LeaveEntry(int entry, bool keepProgram) {
  if (!keepProgram) FreeOnlineProgram();
  EditorActive = false;
  ShowEditorModeStatus(CurrentTask);
  State(entry).Prepared = false;
  ResetKeyTable();
  if (CurrentTask) {
    FreeMktTexts(CurrentTask);
    FreeItemMap(*CurrentTask);
    CurrentTask->ItemMapValid = 0;
  }
  NewRecordMode = false;
}

void TDataEditor::ShowEntryMessages(const std::string& caption, bool viewer, bool& shown) {
  shown = false;
  const std::string target = UserFile("TOSK.$TM");
  std::string collected, error;
  for (int i = 1; i <= EntryCount(); ++i) {
    const std::string& report = Entry(i).CheckReport;
    if (report.empty() || !FileExistsStr(report)) continue;
    std::FILE* f = std::fopen(platform::PathToOs(report).c_str(), "rb");
    if (!f) {
      if (error.empty()) error = IoError("Chyba otevření souboru ", report, errno);
      continue;
    }
    std::string part;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) part.append(block, got);
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad && error.empty()) error = IoError("Chyba čtení souboru ", report, EIO);
    if (!part.empty()) collected += part + "\r\n";
    if (!DeleteFileStr(report) && error.empty()) error = NamedText(Cz("Nepodařilo se zrušit soubor "), report, "");
  }
  if (!collected.empty()) {
    // An error with one report file leaves the text collected from the
    // others to be shown, then the error. A TOSK.$TM that cannot be written
    // (a read-only user folder) gives way to a private file of the moment,
    // so that the messages still reach the user; only when neither can be
    // written is nothing shown.
    auto write = [&](const std::string& file) {
      std::string failure;
      std::FILE* out = std::fopen(platform::PathToOs(file).c_str(), "wb");
      if (!out || std::fwrite(collected.data(), 1, collected.size(), out) != collected.size())
        failure = IoError(out ? "Chyba zápisu do souboru " : "Chyba otevření souboru ", file, errno);
      if (out && std::fclose(out) != 0 && failure.empty()) failure = IoError("Chyba uzavření souboru ", file, errno);
      return failure;
    };
    std::string shownFile = target;
    std::string written = write(target);
    std::string temporary;
    if (!written.empty()) {
      temporary = platform::MakeTempFile("qvo-zpravy-", ".txt");
      if (!temporary.empty() && write(temporary).empty()) {
        shownFile = temporary;
        written.clear();
      }
    }
    if (error.empty()) error = written;
    if (written.empty()) {
      PlayBeep();
      if (viewer) {
        ViewTextFile(caption, shownFile);
        shown = true;
      } else {
        ShowMiniBrowser(caption, shownFile, shown);
      }
    }
    if (!temporary.empty()) DeleteFileStr(temporary);
  }
  if (!error.empty()) ShowErrorBox(error);
}

void TDataEditor::RunEntryExitFunctions(bool entry, const std::string& caption) {
  for (int i = 1; i <= EntryCount(); ++i) {
    if (!State(i).Prepared) continue;
    if (!SelectEditorTask(i)) continue;
    std::string message;
    if (OnlineProgramOf(CurrentTask)) RunDedEntryExit(entry, message);
    if (!message.empty()) ShowErrorBox(message);
  }
  if (CurrentEntry >= 1 && CurrentEntry <= EntryCount()) SelectEditorTask(CurrentEntry);
  bool shown = false;
  ShowEntryMessages(caption.substr(0, 80), false, shown);
}

void TDataEditor::BindCallbacks() {
  TDataEditCallbacks& c = Callbacks;
  c.MoveField = [this](TFieldMove& m) { MoveField(m); };
  c.Command = [this](int command, bool& modified) { return RunEditorCommand(command, modified); };
  c.ValidateField = [](int, const std::string&, int) { return true; };
  c.FieldExit = [this](TFieldExit& e) { FieldExit(e); };
  c.FieldLeaving = [](int) {};
  c.FieldEntered = [](int) {};
  c.InvalidInput = [] { ShowErrorBox(Cz("Neplatné zadání !")); };
  c.GroupRow = [this](int g, int d, int32_t& first, int32_t& row) { ChangeGroupRow(g, d, first, row); };
  c.RecordAction = [this](TRecordAction& a) { RecordAction(a); };
  c.SwitchPage = [this](TPageSwitch& s) { SwitchPage(s); };
  c.EndQuestion = [this](TEndQuestion& q) { EndQuestion(q); };
  c.PaintPage = [this](void* canvas, int x, int y) {
    if (FormSwap || CurrentPage < 1 || CurrentPage > PageCount() || !FormLib().DrawPage) return;
    FormLib().DrawPage(Page(CurrentPage).FormHandle, canvas, Page(CurrentPage).PageInPart, x, y);
  };
  c.LocalHelp = [this](float x, float y, std::string& title, std::string& text) {
    if (CurrentPage < 1 || CurrentPage > PageCount() || !FormLib().LocalHelp) return false;
    return FormLib().LocalHelp(Page(CurrentPage).FormHandle, Page(CurrentPage).PageInPart, x, y, title, text) == 0;
  };
  c.CodeList = [this](bool infoOnly, int& columns, int& order, bool& reverse, bool& flag, std::string& caption) {
    caption.clear();
    flag = false;
    if (CurrentField == 0) return false;
    std::string name;
    if (!OpenCodeList(CurrentField, infoOnly, columns, order, reverse, name)) {
      // A list whose file cannot be prepared is said, not silently missing.
      if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
      DataErrorText.clear();
      return false;
    }
    caption = Cz("Výběr do pole ") + name + " :";
    return true;
  };
  c.FetchPrevious = [](std::vector<std::string>& row, bool& atStart) { return FetchPrevious(row, atStart); };
  c.FetchNext = [](std::vector<std::string>& row, bool& atEnd) { return FetchNext(row, atEnd); };
  c.DescribeOrder = [](int order, int& keyColumn, std::vector<int>& widths, std::vector<std::string>& row) {
    return DescribeOrder(order, keyColumn, widths, row);
  };
  c.Navigator = Navigator.get();
  c.Actions = &Actions;
}

namespace {

// The steps of the opening that can fail; false with ErrorText (or nothing
// to show when the user declined).
bool OpenSteps(TDataEditor& ed, void* hostPanel) {
  ed.HostPanel = hostPanel;
  ListEditorTasks(ed.Mode, ed.Entries);
  if (ed.Entries.empty()) {
    SetErrorTextCz("Nebyla nalezena žádná odpovídající úloha !");
    return false;
  }
  ed.States.assign(ed.Entries.size(), TEntryState{});
  ed.CurrentEntry = 1;
  if (!ed.SelectEditorTask(1)) return false;
  ed.Navigator = std::make_unique<TDataINavigSupp>();
  ed.Navigator->Kind = 2;
  TTaskRec* task = CurrentTask;
  if (ErrorText.empty() && ed.Navigator->Count == 0)
    SetErrorText(Cz("Úloha ") + task->Name + Cz(" nemá identifikátor výkazu, výkazy v ní nelze pořizovat !"));
  if (!ErrorText.empty()) return false;
  const bool respondents = task->HasRespondents != 0;
  ed.MayCreateDelete = !respondents && ed.EntryCount() == 1 && ed.Navigator->IdentInEditorFields();
  if (!ed.MayCreateDelete) {
    // Any setting but 0: the new-statement window refuses there, and a yes
    // would only meet its refusal and this question again.
    const bool indDist = QvoParam && QvoParam->JeIndDist != 0;
    while (!indDist && task->Complex && task->Complex->FileBlock && BTLiveRecCount(task->Complex->FileBlock) <= 0) {
      bool cancelled = false;
      const bool yes = AskYesNo(0, 0, Cz("Dosud nebyl založen žádný výkaz ! Přejete si jej nyní založit ?"),
                                Cz("Bude spuštěn dialog k založení výkazu."),
                                Cz("Akce bude odvolána pro neexistující výkaz."), true, cancelled);
      if (!yes || cancelled) return false;
      ShowNewStatementForm();
      // The window said why no statement can be made: asking again would
      // only repeat it.
      if (ReadOnlyStatementSetTask()) return false;
      if (IsShownText(ErrorText)) {
        ErrorText.clear();
        return false;
      }
      ed.Navigator->BuildIdentIndex();
      if (!ErrorText.empty()) return false;
    }
  }
  const struct {
    const char* text;
    int command;
  } actions[] = {
      {"kontrola|Provede se kontrola právě pořizovaného výkazu.", kCmdCheck},
      {"volba tisk.|Spustí se dialog pro volbu a nastavení parametrů tiskárny.", kCmdPrinterSetup},
      {"tisk|Vytiskne se právě pořizovaný výkaz.", kCmdPrint},
      {"zápis|Pořizovaný výkaz se zapíše na disk.", kCmdSave},
      {"export|Pořizovaný výkaz se exportuje do souboru anebo odešle na ÚRV.", kCmdExport},
      {"komentář|Umožní se pořízení komentáře k výkazu.", kCmdComment},
      {"do XLS|Klasické (maticové) oddíly výkazu se vyexportují do souboru pro Excel.", kCmdToXls},
      {"z XLS|Umožní se import dat z XLS-souboru do klasických oddílů výkazu.", kCmdFromXls},
      {"nový výkaz|Založí se nový výkaz.", kCmdNewStatement},
      {"zruš.výkaz|Aktuální výkaz se zruší.", kCmdDeleteStatement},
  };
  for (const auto& a : actions) {
    if (!ed.MayCreateDelete && (a.command == kCmdNewStatement || a.command == kCmdDeleteStatement)) continue;
    ed.Actions.push_back({Cz(a.text), a.command});
  }
  return true;
}

// The chosen respondent's first statement: by the second index (ICO and
// period). A task with one index has no such order, and a seek in record
// order would land on anybody's statement: the first order is walked for
// the respondent's first statement instead. A respondent with none opens
// on the first statement of that order, as the seek leaves the complex on
// some statement with the second index, untold.
void SeekRespondentsFirst(TDataComplex* c, const std::string& ico) {
  if (c->Keys && c->Keys->Count >= 2) {
    SelectKeyAfterWrite(c, 2);
    SeekKey(c, ico);
    return;
  }
  SelectKeyAfterWrite(c, 1);
  if (!DataErrorText.empty()) return;
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  const uint8_t* v = FieldInfoByName(c, "ICO", type, number, decimals, length);
  GoTop(c);
  if (!v || type != 'C') return;
  std::string wanted = ico.substr(0, length);
  wanted.resize(length, ' ');
  const int32_t first = c->RecNo;
  while (DataErrorText.empty() && !c->AtEnd) {
    if (std::string_view(reinterpret_cast<const char*>(v), length) == wanted) return;
    GoNext(c);
  }
  if (DataErrorText.empty() && first > 0) GoTop(c);
}

// The statement nearest to record Rec (the earlier first) that every task of
// the set holds: the set's tasks keep a statement under one record number,
// and a repair of cut data leaves a task without its last ones, a deletion
// in that task alone without one between. 0 when no
// statement is left in all of them; Lacking names a task that lacks Rec.
// A task without any statement keeps Rec: the opening refuses it as such.
int32_t NearestStatementOfTheSet(TDataEditor& ed, int32_t rec, std::string& lacking) {
  std::vector<TDataComplex*> complexes;
  for (int j = 1; j <= ed.EntryCount(); ++j) {
    TTaskRec* t = ActiveTask(ed.Entry(j).TaskNo);
    complexes.push_back(t && t->Complex ? t->Complex.get() : nullptr);
  }
  size_t missing = 0;
  auto heldByAll = [&](int32_t n) {
    for (size_t j = 0; j < complexes.size(); ++j)
      if (!complexes[j] || !LiveRecordNumber(complexes[j], n)) {
        missing = j;
        return false;
      }
    return true;
  };
  if (heldByAll(rec)) return rec;
  TDataComplex* without = complexes[missing];
  if (!without || !without->FileBlock || BTLiveRecCount(without->FileBlock) <= 0) return rec;
  const TTaskRec* t = ActiveTask(ed.Entry(int(missing) + 1).TaskNo);
  lacking = t ? t->Name : ed.Entry(int(missing) + 1).Name;
  const int32_t last = complexes.empty() || !complexes[0] ? 0 : RecCount(complexes[0]);
  for (int32_t d = 1; d < std::max(rec, last); ++d) {
    if (rec - d >= 1 && heldByAll(rec - d)) return rec - d;
    if (rec + d <= last && heldByAll(rec + d)) return rec + d;
  }
  return 0;
}

// The chosen respondent's statement begun blank carries its IČO, as one made
// for the respondent would; like a new record's defaults it stays an
// untouched new record, written only once something is typed. A field too
// narrow for the whole IČO is left blank: a cut one names nobody. True when
// the IČO was carried.
bool CarryRespondentsIco(TDataComplex* c, const std::string& ico) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  if (c->State != kRecBlankNew || !FieldInfoByName(c, "ICO", type, number, decimals, length) || type != 'C')
    return false;
  std::string value = ico;
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (value.size() > length) return false;
  value.resize(length, ' ');
  const uint8_t state = c->State, editMark = c->EditMark;
  const bool put = PutComplexFieldValue(c, number, reinterpret_cast<const uint8_t*>(value.data()));
  c->State = state;
  c->EditMark = editMark;
  return put;
}

}  // namespace

bool TDataEditor::OpenRest() {
  BindCallbacks();
  if (EditorWindowFactory()) Window = EditorWindowFactory()(HostPanel, Callbacks);
  if (!Window) {
    SetErrorTextCz("Okno datového editoru nebylo možno založit !");
    return false;
  }
  Window->Show();
  Window->SetBusy(true);
  int32_t total = 0;
  const bool formsOpened = OpenStatementForms(Mode, Window->FormOwner(), total, DynamicForms, Entries);
  Window->SetBusy(false);
  if (!formsOpened || !ErrorText.empty()) {
    if (ErrorText.empty()) ErrorText = DataErrorText;
    DataErrorText.clear();
    return false;
  }
  for (const TFormTaskEntry& e : Entries) total = std::max(total, e.FirstPage + e.PageCount - 1);
  Pages.assign(size_t(std::max(0, total)), TEditorPage{});
  Groups.clear();
  Groups.reserve(20);
  for (int i = 1; i <= EntryCount(); ++i) {
    CurrentEntry = i;
    if (!SelectEditorTask(i)) return false;
    bool failed = false, noRecord = false;
    PrepareEntry(failed, noRecord);
    if (failed || noRecord) {
      if (ErrorText.empty()) ErrorText = DataErrorText;
      DataErrorText.clear();
      if (ErrorText.empty()) ErrorText = kShownText;
      return false;
    }
    if (!BuildFieldGroups(Entry(i).FirstPage)) return false;
    TDataComplex* c = CurrentTask->Complex.get();
    const std::string ico = QvoParam ? QvoParam->CurrentIco : std::string();
    if (!ico.empty()) {
      if (ico.find_first_not_of(' ') == std::string::npos) {
        SelectKeyAfterWrite(c, 2);
        GoTop(c);
      } else {
        SeekRespondentsFirst(c, ico);
        // The carried IČO belongs to the blank statement: only what is typed
        // after it makes the statement one to write.
        if (DataErrorText.empty() && CarryRespondentsIco(c, ico)) RememberNewStatement(c);
      }
      if (!DataErrorText.empty()) {
        ErrorText = DataErrorText;
        DataErrorText.clear();
        return false;
      }
    } else if (!c->FileBlock || BTLiveRecCount(c->FileBlock) <= 0) {
      if (!MayCreateDelete) {
        SetErrorTextCz("Není k dispozici žádná věta výkazu - nelze editovat !");
        return false;
      }
    } else {
      int32_t rec = c->RecNo;
      // Opened again with the position kept (after a restart or a task
      // switch): the lists start from the statement the complex stands on,
      // which they would otherwise leave for the first one.
      if (Navigator && KeepPosition && i == 1 && rec > 0 && !c->AtEnd) Navigator->TakeRecordIdent();
      if (Navigator) Navigator->FillIdentLists(rec);
      // The statement chosen is read in every task of the set under its
      // number: where a task lacks it, the set opens on the nearest one they
      // all hold, and the user is told why.
      if (i == 1 && rec > 0 && EntryCount() > 1) {
        std::string lacking;
        const int32_t held = NearestStatementOfTheSet(*this, rec, lacking);
        if (held == 0) {
          SetErrorText(Cz("Žádný výkaz úlohy ") + CurrentTask->Name +
                       Cz(" nemá své věty ve všech úlohách sady (chybí v úloze ") + lacking + Cz(") - nelze editovat !"));
          return false;
        }
        if (held != rec) {
          // The opening cannot tell why the task lacks it (a repair of cut
          // data, a deletion in that task alone): it names only the task.
          ShowInfoWaitKey(Cz("Výkaz, na němž se měl editor otevřít, v úloze ") + lacking +
                              Cz(" chybí. Editor se otevírá na nejbližším výkazu, který mají všechny úlohy sady."),
                          "\r");
          rec = held;
          GotoRec(c, rec);
          if (Navigator && DataErrorText.empty()) {
            Navigator->TakeRecordIdent();
            Navigator->FillIdentLists(rec);
          }
        }
      }
      if (rec > 0 && rec != c->RecNo) GotoRec(c, rec);
      if (!DataErrorText.empty()) {
        ErrorText = DataErrorText;
        DataErrorText.clear();
        return false;
      }
    }
    Entry(i).FieldBase = GetFieldPlaceCount(CurrentTask);
    if (!BuildPageTable()) return false;
  }
  SetEditableNeighbours();
  Window->SetupPages(PageCount(), GroupCount());
  CurrentEntry = 1;
  KeepSetInStep();
  if (!SelectEditorTask(1)) return false;
  // The statement shown is the one the index compares a later save with.
  if (Navigator) Navigator->RememberIdent();
  Window->CreateFieldEditors();
  Window->Start(Entry(1).Name);
  return ErrorText.empty();
}

void OpenDataEditor(void* hostPanel, bool keepPosition) {
  // A halt ends the process from within the editor's own commands: the
  // editor and its windows are left to the process's end, since freeing
  // them after the window system's own globals are gone crashes the halt.
  static const bool leftAtHalt = [] {
    AddExitProcedure([] { g_leftAtHalt = g_editor.release(); });
    return true;
  }();
  static_cast<void>(leftAtHalt);
  ErrorText.clear();
  // The controller before this one is freed first, with what its opening
  // prepared in the tasks.
  if (g_editor) g_editor->LeavePreparedEntries();
  g_editor.reset();
  const bool dynamic = CurrentTask && !CurrentTask->FormArchive.empty() && !CurrentTask->FormFile.empty() &&
                       CurrentTask->IdentFlag != 0;
  g_editor = std::make_unique<TDataEditor>();
  TDataEditor& ed = *g_editor;
  ed.Mode = kEditorModeStatements;
  ed.KeepPosition = keepPosition;
  ed.DynamicForms = dynamic;
  bool ok = false;
  try {
    ok = OpenSteps(ed, hostPanel) && ed.OpenRest();
  } catch (const EInternalError&) {
    ok = false;
  }
  if (ok && ErrorText.empty()) return;
  // What the opening prepared before it failed goes with it.
  {
    const std::string text = ErrorText;
    ErrorText.clear();
    g_editor->LeavePreparedEntries();
    ErrorText = text;
  }
  g_editor.reset();
  if (!ErrorText.empty() && !IsShownText(ErrorText)) ShowErrorBox(ErrorText);
  ErrorText.clear();
  PostMainMessage(WM_MAIN_EDITOR_CLOSED, 0, 0);
}

void CloseDataEditor() {
  if (g_editor && g_editor->Window) g_editor->Window->TakeFieldText();
  if (g_editor) g_editor->LeavePreparedEntries();
  g_editor.reset();
  PumpMessages();
}

}  // namespace qvo
