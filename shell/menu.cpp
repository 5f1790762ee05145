/*
 * Builds the main menu as a tree of items, greys out what the current task does not allow, and
 * carries out the chosen commands. PopulateMainMenu points the shared builder at a menu, has the
 * items defined in order, then sets their enabling and detaches the builder again. Commands arrive
 * through HandleMenuCommand, which refreshes the task label around ExecuteMenuCommand. Those that
 * work on data first go through ChooseAndActivateTask, which either leaves one task of the product
 * ready or uninstalls them all. The work itself lies behind ports whose functions may be unset, so
 * they are tested before being called. Reasons for failure travel in the shared ErrorText, which
 * must be shown before a command ends, because it is emptied there.
 */
#include "shell/menu.h"

#include <bitset>
#include <initializer_list>

#include "common/dialogs.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/mru.h"
#include "common/printsetup.h"
#include "common/statusfile.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/unzip.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "tasks/pendingerror.h"
#include "tasks/progflags.h"

namespace qvo {

const char* const kProgramName = "Qvo";

namespace {

using CommandSet = std::bitset<256>;

// Both ends of a pair belong to the set: {12, 18} gives seven commands, {3, 3} one. Numbers must
// stay within 0..255, as set() throws beyond the bitset's size.
CommandSet MakeSet(std::initializer_list<std::pair<int, int>> ranges) {
  CommandSet s;
  for (auto [from, to] : ranges)
    for (int n = from; n <= to; ++n) s.set(n);
  return s;
}

// Commands that need an existing, ready task; a number outside this set is enabled regardless of
// the task. Of the commands DefineMainMenuItems adds, only 75 is in it.
const CommandSet& SetA() {
  static const CommandSet s = MakeSet({{3, 3}, {6, 6}, {10, 10}, {12, 18}, {20, 20}, {26, 28}, {30, 30},
                                       {68, 73}, {75, 75}, {98, 98}, {128, 128}, {152, 158}});
  return s;
}
// Narrows SetA by the presetRight1 right. UpdateMenuEnabling asks SetA first, so a number added
// here has an effect only if it stands there too.
const CommandSet& SetB() {
  static const CommandSet s = MakeSet({{12, 12}, {68, 68}});
  return s;
}
// Together with SetD: commands that also need anyFieldRight2. Both sets lead to the same
// condition, and both must stay within SetA.
const CommandSet& SetC() {
  static const CommandSet s = MakeSet({{20, 20}, {69, 69}});
  return s;
}
const CommandSet& SetD() {
  static const CommandSet s = MakeSet({{30, 30}, {70, 70}});
  return s;
}

// Builder state.
struct Builder {
  // Null except while a menu is being populated; AddMenuItem and UpdateMenuEnabling then do
  // nothing.
  TMenuModel* menu = nullptr;
  int level = 0;
  // A level was asked for but has no item yet; the next item added opens it.
  bool pending = false;
  std::vector<std::vector<TMenuItem>*> parents;  // per level: where items go
  std::vector<TMenuItem>* lastList = nullptr;     // list holding the last item
} builder;

// A disabled item ends the descent, so the flags of its children are left as they were. The range
// is tested before the set because test() throws for a number outside it.
void EnableMenuItemTree(TMenuItem& item, const CommandSet& enabled) {
  item.enabled = item.command >= 0 && item.command <= 255 && enabled.test(item.command);
  if (!item.enabled) return;
  for (auto& child : item.items) EnableMenuItemTree(child, enabled);
}

TMenuModel* currentMenu = nullptr;

}  // namespace

// The stored field works against its name: nonzero means that the message is hidden.
bool AuthorityMessageHidden() { return StatusData.showAuthorityMessage != 0; }
void SetAuthorityMessageHidden(bool hidden) { StatusData.showAuthorityMessage = hidden ? 1 : 0; }

// Needs builder.menu set beforehand, since the top list's address is taken here.
void ResetMenuBuilder() {
  builder.level = 0;
  builder.pending = false;
  builder.parents.assign(1, builder.menu ? &builder.menu->top : nullptr);
  builder.lastList = nullptr;
}

// Only leaves a mark, so two calls with no item between them open a single level.
void OpenMenuLevel() { builder.pending = true; }

// Does not take back a mark left by OpenMenuLevel: add at least one item between the two calls, or
// the next item goes a level down.
void CloseMenuLevel() {
  if (builder.level > 0) --builder.level;
}

// The first byte of the caption is not text but the 1-based place of the "&" that marks the access
// key: "\1Proxy" becomes "&Proxy", and 3 puts it after the second byte. Zero, or a place beyond
// the text, gives no "&".
void AddMenuItem(std::string_view caption, int command, std::string_view hint) {
  if (!builder.menu) return;
  if (builder.pending) {
    ++builder.level;
    // The new level hangs under the last item added. Its address is taken afresh at each opening,
    // because adding a sibling may reallocate the list and move the items, leaving an older
    // pointer dangling.
    if (builder.level > 1 && builder.lastList && !builder.lastList->empty()) {
      if (static_cast<int>(builder.parents.size()) <= builder.level) builder.parents.resize(builder.level + 1);
      builder.parents[builder.level] = &builder.lastList->back().items;
    }
    builder.pending = false;
  }
  // The top list is level 1, so the first submenu is level 2.
  if (builder.level == 0) builder.level = 1;
  std::vector<TMenuItem>* target = builder.level <= 1 ? &builder.menu->top : builder.parents[builder.level];
  TMenuItem item;
  int pos = caption.empty() ? 0 : static_cast<unsigned char>(caption[0]);
  std::string text(caption.empty() ? std::string_view{} : caption.substr(1));
  if (pos != 0 && pos <= static_cast<int>(text.size())) text.insert(pos - 1, "&");
  item.caption = text;
  item.command = command;
  item.hint = std::string(hint);
  target->push_back(std::move(item));
  builder.lastList = target;
}

namespace {
// A caption with the "&" position in front, as AddMenuItem takes it.
std::string Cap(int pos, std::string_view utf8) { return std::string(1, static_cast<char>(pos)) + Cz(utf8); }
void Add(int pos, std::string_view captionUtf8, int command, std::string_view hintUtf8) {
  AddMenuItem(Cap(pos, captionUtf8), command, Cz(hintUtf8));
}
}  // namespace

// The order of calls makes the tree: OpenMenuLevel puts what follows under the item added just
// before it. A new command number also needs its case in ExecuteMenuCommand, and a place in SetA
// if it depends on a task.
void DefineMainMenuItems() {
  const TQvoParam* p = QvoParam.get();
  ResetMenuBuilder();
  Add(1, "Služby", 193, "Různé služební akce");
  OpenMenuLevel();
  Add(1, "Nastavení tiskárny", 195, "Zvolí se tiskárna ...");
  if (p && p->JeIndDist != 0 && !p->InkrBalUrl.empty()) Add(1, "Další IČO", 75, "Přidání dalšího respondenta");
  Add(1, "Proxy", 76, "Zadání parametrů přístupu přes proxy-server");
  Add(1, "E-mail", 77, "Zadání parametrů odesílání e-mailu");
  Add(1, "Zálohování dat", 67, "Vhodné i pro převod na jiný počítač");
  Add(1, "Obnova dat", 74, "Ze záložních souborů");
  Add(1, "O aplikaci", 194, "Základní údaje o aplikaci");
  Add(1, "Konec", 197, "Ukončení programu");
  CloseMenuLevel();
  Add(1, "Výkazy", 192, "Práce s daty");
  OpenMenuLevel();
  // With respondents present no statements are founded by hand, so the item for it is left out and
  // command 186 is described as export only.
  if (!p || p->Respondents.empty()) {
    Add(1, "Zakládání nových výkazů", 189, "Jednoduché zakládání nových výkazů");
    Add(1, "Správa výkazů", 186, "Přidávání a rušení výkazů");
  } else {
    Add(1, "Správa výkazů", 186, "Export výkazů");
  }
  Add(1, "Pořízení dat", 199, "Pořízení dat výkazu");
  Add(1, "Kontrola dat", 196, "Pořízená data se zkontrolují");
  Add(1, "Vzkaz od ÚRV", 190, "Přečíst vzkaz od statistického úřadu");
  Add(1, "Import dat z ÚRV", 185, "Import personalizovaných dat ze statistického úřadu");
  CloseMenuLevel();
  if (p && !p->MenuTexts.empty()) {
    Add(1, "Texty", 200, "Prohlížení textových souborů");
    OpenMenuLevel();
    // 200 is the submenu's own head, so the texts start at 201: the third has i = 2 and command
    // 203, from which ExecuteMenuCommand gets back 3 by subtracting 200.
    for (size_t i = 0; i < p->MenuTexts.size(); ++i)
      AddMenuItem(std::string(1, '\1') + p->MenuTexts[i].Caption, 200 + static_cast<int>(i) + 1,
                  p->MenuTexts[i].Caption);
    CloseMenuLevel();
  }
  Add(3, "Nápověda", 189, "Funkce nápovědy");
  OpenMenuLevel();
  Add(1, "Obsah", 188, "Zobrazí se obsah nápovědy");
  CloseMenuLevel();
}

// The tests run from the general to the special: outside SetA on, without a ready task off, then
// the rights for SetB, SetC and SetD, and the rest of SetA on.
void UpdateMenuEnabling() {
  if (!builder.menu) return;
  TCurrentTaskInfo task;
  if (TaskServices().CurrentTask) task = TaskServices().CurrentTask();
  bool f = task.exists && task.ready && task.anyFieldRight2;
  CommandSet enabled;
  for (int n = 0; n < 256; ++n) {
    bool on;
    if (!SetA().test(n))
      on = true;
    else if (!task.exists || !task.ready)
      on = false;
    else if (SetB().test(n))
      on = task.presetRight1;
    else if (SetC().test(n) || SetD().test(n))
      on = f;
    else
      on = true;
    enabled.set(n, on);
  }
  for (auto& item : builder.menu->top) EnableMenuItemTree(item, enabled);
}

void PopulateMainMenu(TMenuModel& menu) {
  menu.top.clear();
  builder.menu = &menu;
  currentMenu = &menu;
  DefineMainMenuItems();
  UpdateMenuEnabling();
  // Detached so that a later AddMenuItem cannot write into a finished menu, or one already
  // destroyed.
  builder.menu = nullptr;
}

// --- Task choice -------------------------------------------------------------

bool ChooseAndActivateTask(int& offered) {
  auto& ts = TaskServices();
  offered = 0;
  // Each way out without a task passes here, a cancelled choice included: the tasks are
  // uninstalled, so a partly installed list is not left behind, and the pending reason is shown.
  // Callers therefore just return on false.
  auto fail = [&] {
    if (ts.UninstallAllTasks) ts.UninstallAllTasks();
    ShowPendingDataError();
    if (ts.ShowTaskStatus) ts.ShowTaskStatus();
    return false;
  };
  std::vector<TRegisterEntry> entries;
  if (ts.RegisterEntries) entries = ts.RegisterEntries();
  TCurrentTaskInfo current;
  if (ts.CurrentTask) current = ts.CurrentTask();
  const TQvoParam* p = QvoParam.get();
  std::vector<std::string> captions;
  std::vector<int> entryOf;  // offered row -> register position
  // Rows count from 1, so the size of captions right after adding a row is that row's number.
  uint16_t preselect = 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Without product settings no row is offered, and the index check below then fails; past it p
    // is not null.
    if (!e.primary || !p) continue;
    bool named = false;
    for (const auto& row : p->Tasks)
      if (row.Primary && Cp1250UpperStr(row.Name) == Cp1250UpperStr(e.name)) named = true;
    if (!named) continue;
    captions.push_back(e.caption);
    // Skipped entries make rows and register positions differ: if positions 0 and 2 are offered,
    // row 2 leads to entryOf[1] = 2.
    entryOf.push_back(static_cast<int>(i));
    if (current.exists && current.ready && current.name == e.name) preselect = static_cast<uint16_t>(captions.size());
  }
  offered = static_cast<int>(captions.size());
  uint16_t index = preselect;
  if (PickFromList(Cz("Volba úlohy :"), index, captions, 0) != ui::Button::Ok) return fail();
  // The chosen row's own entry: two tasks whose captions agree in their first
  // 20 characters can both be chosen.
  if (index < 1 || index > captions.size()) return fail();
  const TRegisterEntry& entry = entries[entryOf[index - 1]];
  int registerIndex = entryOf[index - 1];

  const TQvoTaskRow* row = nullptr;
  size_t rowIndex = 0;
  for (size_t i = 0; p && i < p->Tasks.size(); ++i)
    if (p->Tasks[i].Primary && Cp1250UpperStr(p->Tasks[i].Name) == Cp1250UpperStr(entry.name)) {
      row = &p->Tasks[i];
      rowIndex = i;
      break;
    }
  if (!row || row->ExportExt.empty()) {
    SetErrorTextCz("Zvolená úloha nemá stanovenou příponu pro export dat !");
    return fail();
  }
  // The primary task takes along the rows after it up to the next primary one: for rows A
  // (primary), B, C, D (primary), choosing A gives A.0, B.0, C.0.
  std::vector<std::string> list{entry.name + ".0"};
  for (size_t i = rowIndex + 1; i < p->Tasks.size() && !p->Tasks[i].Primary; ++i)
    list.push_back(p->Tasks[i].Name + ".0");
  // Activating a single task also counts as failed when it returned true but left an error text, a
  // data error or the stop flag.
  auto pending = [] { return !ErrorText.empty() || !DataErrorText.empty() || StopFlag; };
  if (list.size() > 1) {
    if (!ts.InstallTaskList || !ts.InstallTaskList(list) || !ErrorText.empty()) return fail();
  } else {
    if (!ts.ActivatePrimaryTask || !ts.ActivatePrimaryTask(registerIndex) || pending()) return fail();
  }
  bool respondents = !p->Respondents.empty();
  if (ts.SetProductFields) ts.SetProductFields(row->ExportExt, row->SepExport, respondents, respondents);
  // An IČO selected earlier must not carry over to the newly chosen task. Written through QvoParam
  // because p points to const.
  if (respondents) QvoParam->CurrentIco.clear();
  return true;
}

// --- Commands ----------------------------------------------------------------

namespace {

// The read-only test needs the chosen task active and must come before the editor opens.
void RunDataEntry() {
  int offered = 0;
  if (!ChooseAndActivateTask(offered)) return;
  if (EditorPort().ResetEditorState) EditorPort().ResetEditorState();
  if (TaskServices().PrimaryComplexReadOnly && TaskServices().PrimaryComplexReadOnly()) {
    ShowErrorBox(Cz("Některý ze souborů primárního datového komplexu má nastaven atribut ReadOnly."));
    return;
  }
  if (EditorPort().OpenDataEditor) EditorPort().OpenDataEditor(false, QvoParam && !QvoParam->Respondents.empty());
  ShowPendingDataError();
}

std::string DelLeadingUnderscore(std::string s) {
  if (!s.empty() && s[0] == '_') s.erase(0, 1);
  return s;
}

void RunChecks() {
  int offered = 0;
  if (!ChooseAndActivateTask(offered)) return;
  auto& ts = TaskServices();
  std::string program = ts.CheckProgramName ? ts.CheckProgramName() : "";
  if (program.empty()) {
    SetErrorTextCz("Není zadán program kontrol !");
  } else if (ts.LiveRecordCount && ts.LiveRecordCount() == 0) {
    ShowErrorBox(Cz("Akci nelze provést, neboť nebyl založen žádný výkaz ! Výkazy lze zakládat funkcí "
                    "'Správa výkazů'."));
  } else if (ts.RunCheckProgram) {
    std::string library = ts.TaskLibraryPath ? ts.TaskLibraryPath() : "";
    // The underscore goes before the cut to 8 characters: "_ABCDEFGHIJ" gives "ABCDEFGH", not
    // "ABCDEFG".
    ts.RunCheckProgram(program.substr(0, 17), library, 2, DelLeadingUnderscore(program).substr(0, 8));
  }
  // Shown here because ExecuteMenuCommand empties ErrorText when it ends.
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
}

// Runs an exchange routine after the task choice.
void WithTask(const std::function<void()>& routine, bool checkOpen) {
  int offered = 0;
  if (!ChooseAndActivateTask(offered)) return;
  if (checkOpen && TaskServices().CurrentTask && !TaskServices().CurrentTask().exists) RaiseInternalError(5099);
  if (routine) routine();
}

}  // namespace

bool TextFileNameAllowed(std::string_view name, std::string& path) {
  // A file of the user folder or of a folder below it ('\\' reads as '/');
  // nothing that leaves it: "..", an absolute path, a drive, a link.
  const bool file = !name.empty() && name.back() != '/' && name.back() != '\\';
  // An empty path stands for refusal, both for a name ending in a slash and for one ResolvePath
  // does not accept. ErrorText is left for the caller to show and clear.
  path = file ? platform::ResolvePath(name, UserFolder) : std::string();
  if (path.empty()) {
    SetErrorText(NamedText(Cz("Soubor '"), name,
                           Cz("' nelze zobrazit: v nabídce Texty smí být jen soubor v adresáři uživatele nebo pod ním.")));
    return false;
  }
  return true;
}

void ShowMenuTextFile(int n) {
  const TQvoParam* p = QvoParam.get();
  // The command range lets through up to 99 texts whatever the list holds, so a number past its
  // end is ignored here.
  if (!p || p->MenuTexts.empty() || n < 1 || n > static_cast<int>(p->MenuTexts.size())) return;
  std::string path;
  if (!TextFileNameAllowed(p->MenuTexts[n - 1].FileName, path)) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
    return;
  }
  // Only an accepted file, under its resolved path, enters the recent list.
  if (TMruList* list = StatusData.mruLists[3]) MruUpdate(*list, path);
  if (MainWindowPort().ShowTextViewer) MainWindowPort().ShowTextViewer(path, p->MenuTexts[n - 1].Caption);
}

// ErrorText is emptied at both ends, so a reason neither leaks in from earlier work nor outlives
// the command. Only command 197 sets close.
void ExecuteMenuCommand(int command, bool& close) {
  ErrorText.clear();
  close = false;
  SendMainMessage(WM_MAIN_HIDE_MESSAGE);
  auto& x = ExchangePort();
  switch (command) {
    case 67: WithTask(x.BackupTaskData, true); break;
    case 74: WithTask(x.RestoreTaskData, true); break;
    case 75: if (InstallPort().AddAnotherRespondent) InstallPort().AddAnotherRespondent(); break;
    case 76: if (InstallPort().EditProxySettings) InstallPort().EditProxySettings(); break;
    case 77: if (x.ShowEmailSettings) x.ShowEmailSettings(); break;
    case 185: WithTask(x.ImportArchiveData, false); break;
    case 186: WithTask(x.ShowStatementManager, false); break;
    case 188: ShowHelpContext(500); break;
    case 189: WithTask(x.ShowNewStatementForm, false); break;
    case 190:
      SendMainMessage(WM_MAIN_HIDE_MESSAGE);
      // Asking for the message lifts its lasting hiding too, before the window is told to show it.
      SetAuthorityMessageHidden(false);
      SendMainMessage(WM_MAIN_SHOW_MESSAGE);
      break;
    // 192 is the head of a submenu, so receiving it as a command is an internal error; the heads
    // 193 and 200 match nothing and are ignored.
    case 192: RaiseInternalError(9854);
    case 194: if (MainWindowPort().ShowAbout) MainWindowPort().ShowAbout(); break;
    case 195: RunPrinterSetup(); break;
    case 196: RunChecks(); break;
    case 197:
      WriteStateFile();
      close = true;
      break;
    case 199: RunDataEntry(); break;
    default:
      if (command >= 201 && command <= 299) ShowMenuTextFile(command - 200);
      break;
  }
  ShowPendingDataError();
  if (TaskServices().ShowTaskStatus) TaskServices().ShowTaskStatus();
  ErrorText.clear();
}

// The label is blanked first and set again from the state found afterwards, since a command may
// change the task or, after a failed choice, uninstall it.
void HandleMenuCommand(int command, bool& close) {
  SendMainMessage(WM_MAIN_TASK_LABEL, 0, 0, "");
  ExecuteMenuCommand(command, close);
  if (TaskServices().CurrentTask) {
    TCurrentTaskInfo t = TaskServices().CurrentTask();
    if (t.exists && t.ready) SendMainMessage(WM_MAIN_TASK_LABEL, 0, 0, Cz("  Úloha připravena k práci  "));
  }
}

std::vector<std::string> LinesToPrint(const std::vector<std::string>& lines, bool selection, int firstLine,
                                      int firstColumn, int lastLine, int lastColumn) {
  if (!selection) return lines;
  std::vector<std::string> out;
  if (firstLine < 0) firstLine = 0;
  for (int i = firstLine; i <= lastLine && i < static_cast<int>(lines.size()); ++i) {
    std::string line = lines[i];
    // Cut before blanking, so a selection within one line works: columns 2 to 4 of "abcdef" leave
    // "abcd", then "  cd". A lastColumn of 0 still yields an empty line.
    if (i == lastLine && lastColumn < static_cast<int>(line.size())) line.resize(std::max(lastColumn, 0));
    if (i == firstLine) {
      int n = std::min<int>(firstColumn, static_cast<int>(line.size()));
      for (int c = 0; c < n; ++c) line[c] = ' ';
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace qvo
