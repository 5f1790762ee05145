/*
 * Opens the data behind the active tasks and binds linked items to the indexes they use.
 * AttachTaskDatabases is the main path: it gives each task a record buffer, attaches either a
 * complex or a table, binds item addresses, and only then binds relation indexes across tasks.
 * Tables live in a shared list plus a map from task to table, so tasks that resolve to the same
 * path use one cursor. Failures travel through the globals DataErrorText and TaskAbort, which
 * callers must test after a step. Several steps depend on CurrentTask, which is switched during
 * the loops.
 */
#include "tasks/attach.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/ask.h"
#include "common/dates.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "platform/textname.h"
#include "db/engine_files.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/dataswap.h"
#include "tasks/structure.h"

namespace qvo {

namespace {

// An empty clock means the system date; SetValidityClock replaces it.
TTodayClock& Clock() {
  static TTodayClock clock;
  return clock;
}

void Today(int& y, int& m, int& d) {
  if (Clock()) return Clock()(y, m, d);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  y = tm.tm_year + 1900;
  m = tm.tm_mon + 1;
  d = tm.tm_mday;
}

// Accepts exactly two ASCII digits and leaves v unchanged otherwise, so "07" gives 7 while "7" and
// "7a" are refused.
bool TwoDigits(std::string_view s, int& v) {
  if (s.size() != 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
  v = (s[0] - '0') * 10 + (s[1] - '0');
  return true;
}

// The remainder keeps the result at two characters for non-negative values: 2024 gives "24", 3
// gives "03".
std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

// Tables by task; several tasks may share one.
std::vector<std::shared_ptr<TDbfHandle>>& Tables() {
  static std::vector<std::shared_ptr<TDbfHandle>> tables;
  return tables;
}

// Declared ahead because TaskTables registers it, while its body in turn uses TaskTables.
void DropTaskTable(const TTaskRec* task);

std::map<const TTaskRec*, std::shared_ptr<TDbfHandle>>& TaskTables() {
  static std::map<const TTaskRec*, std::shared_ptr<TDbfHandle>> m;
  // Runs once, on the first access to the map, so the cleanup is registered before any entry can
  // exist.
  static const bool registered = (RegisterTaskSideTable(&DropTaskTable), true);
  (void)registered;
  return m;
}

// Keeps a failure text that was already pending: a new text from Done is shown at once, then the
// old one is put back. The caller must pass a handle that is not itself an element of Tables(),
// because the erase below moves and destroys elements of that list.
void CloseHandle(const std::shared_ptr<TDbfHandle>& h) {
  const std::string pending = DataErrorText;
  h->Cursor.Done();
  if (!DataErrorText.empty() && DataErrorText != pending) ShowErrorBox(DataErrorText);
  DataErrorText = pending;
  auto& all = Tables();
  all.erase(std::remove(all.begin(), all.end(), h), all.end());
}

// With null it closes all tables and empties the map; with a task it releases that task's share
// and closes the table only when no other task still maps to it.
void DropTaskTable(const TTaskRec* task) {
  auto& m = TaskTables();
  if (!task) {
    // Iterates over a copy, since CloseHandle erases from the list being walked.
    for (auto& h : std::vector<std::shared_ptr<TDbfHandle>>(Tables())) CloseHandle(h);
    m.clear();
    return;
  }
  auto it = m.find(task);
  if (it == m.end()) return;
  std::shared_ptr<TDbfHandle> h = it->second;
  // The task's own entry goes first, otherwise the scan below would find it and take the table for
  // shared. The local h keeps the handle alive meanwhile.
  m.erase(it);
  bool shared = false;
  for (auto& [t, other] : m) shared = shared || other == h;
  if (!shared) CloseHandle(h);
}

}  // namespace

void SetValidityClock(TTodayClock clock) { Clock() = std::move(clock); }

// Fills ValidityDate once, as a century digit (0 for 19xx, 1 from 2000 on) followed by YYMMDD. A
// date already set is kept, so it has to be emptied before it can be computed anew. The current
// task's Period is tried first, then its eight-digit ValidityPeriod, then today.
void ComputeValidityDate() {
  if (!ValidityDate.empty()) return;
  const TTaskRec* t = CurrentTask;
  // A non-empty Period that does not parse leads straight to today's date; ValidityPeriod is
  // consulted only when Period is empty.
  if (t && !t->Period.empty()) {
    int yy = 0, mm = 0;
    if (t->Period.size() >= 4 && TwoDigits(std::string_view(t->Period).substr(0, 2), yy) &&
        TwoDigits(std::string_view(t->Period).substr(2, 2), mm)) {
      // Two-digit years pivot at 50: Period "2403" gives year 2024 and "1240301", "9811" gives
      // 1998 and "0981101". Month 13 fails IsValidDate and leaves the date empty.
      const int year = yy < 50 ? 2000 + yy : 1900 + yy;
      if (IsValidDate(1, mm, year)) ValidityDate = std::string(1, yy < 50 ? '1' : '0') + Two(yy) + Two(mm) + "01";
    }
  } else if (t && t->ValidityPeriod.size() == 8) {
    // Here the century is written out, so "19981231" splits into 19, 98, 12, 31 and becomes
    // "0981231".
    int c = 0, yy = 0, mm = 0, dd = 0;
    const std::string_view v = t->ValidityPeriod;
    if (TwoDigits(v.substr(0, 2), c) && TwoDigits(v.substr(2, 2), yy) && TwoDigits(v.substr(4, 2), mm) &&
        TwoDigits(v.substr(6, 2), dd)) {
      const int year = c * 100 + yy;
      if (IsValidDate(dd, mm, year))
        ValidityDate = std::string(1, year < 2000 ? '0' : '1') + Two(yy) + Two(mm) + Two(dd);
    }
  }
  if (ValidityDate.empty()) {
    int y = 0, m = 0, d = 0;
    Today(y, m, d);
    ValidityDate = std::string(1, y < 2000 ? '0' : '1') + Two(y % 100) + Two(m) + Two(d);
  }
}

// Null for a task without an attached table. The pointer is not owning and ends with the table's
// closing.
TDbfHandle* TaskTable(const TTaskRec& task) {
  auto& m = TaskTables();
  auto it = m.find(&task);
  return it == m.end() ? nullptr : it->second.get();
}

// Paths are compared as plain text, so the caller must pass the resolved form, as AttachTable
// stores it.
bool FindOpenTable(std::string_view path, TDbfHandle*& handle) {
  for (auto& h : Tables())
    if (h->Path == path) {
      handle = h.get();
      return true;
    }
  handle = nullptr;
  return false;
}

const std::vector<std::shared_ptr<TDbfHandle>>& OpenTaskTables() { return Tables(); }
size_t OpenTaskTableCount() { return Tables().size(); }

void CloseAllTaskTables() { DropTaskTable(nullptr); }

void DetachTaskTable(TTaskRec& task) { DropTaskTable(&task); }

// True with the 1-based slot when the name is already recorded. False has two meanings: a slot
// above 0 without an error text is the first free one, while DataErrorText tells of a failure.
// Nothing is reserved here; the caller records the name.
bool FindTableIndex(TDbfHandle& table, std::string_view name, int& slot) {
  const std::string taskName = CurrentTask ? CurrentTask->Name : std::string();
  // This exit leaves slot untouched, so callers should start it at 0.
  if (name.size() > 12) {
    SetDataErrorText(NamedText(Cz("Příliš dlouhé jméno indexového souboru "), name, Cz(" v úloze ") + taskName + "."));
    return false;
  }
  for (int i = 0; i < kTableIndexSlots; ++i) {
    // The first empty name ends the search, which relies on slots being filled from the front
    // without gaps.
    if (table.IndexNames[i].empty()) {
      slot = i + 1;
      return false;
    }
    if (table.IndexNames[i] == name) {
      slot = i + 1;
      return true;
    }
  }
  slot = 0;
  SetDataErrorText(NamedText(Cz("Více než ") + "10" + Cz(" indexů pro "), table.Path, Cz(" v úloze ") + taskName + "."));
  return false;
}

// Yes or cancel means going back: TaskAbort is set and the table stays unmarked. No means working
// without the index: the slot is marked missing and clear is run.
void AskMissingIndexFile(const std::string& path, TDbfHandle& table, int slot, const std::function<void()>& clear) {
  std::string shown = path;
  // Limits the shown path to 55 characters by keeping its end: a path of 60 becomes "..." plus its
  // last 52.
  if (shown.size() > 55) shown = "..." + shown.substr(shown.size() - 52);
  bool cancelled = false;
  const bool yes = AskYesNo(0, 0, shown + Cz(" neexistuje. Návrat"),
                            Cz("Před novou aktivací této úlohy doplníme chybějící soubor"),
                            Cz("Neexistence tohoto souboru neznemožňuje zpracování (jen snižuje komfort)"), true,
                            cancelled);
  if (yes || cancelled) {
    TaskAbort = 1;
    return;
  }
  if (slot >= 1 && slot <= kTableIndexSlots) table.Missing[slot - 1] = 1;
  if (clear) clear();
}

namespace {

bool quietMissingIndexes = false;

// Keeps the trailing separator, so a file name can be appended directly; a bare name gives an
// empty folder.
std::string FolderOf(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Index designated by name in a linked dBASE-style table.
void BindTableIndex(TTaskRec& linked, TDbfHandle& table, const std::string& designation, uint8_t& indexNo,
                    TDbfHandle*& itemTable) {
  // Must start at 0, because a name that is too long returns without setting it.
  int slot = 0;
  if (FindTableIndex(table, designation, slot)) {
    // A declined index keeps its slot, so it is not asked for again.
    if (table.Missing[slot - 1])
      itemTable = nullptr;
    else
      indexNo = uint8_t(slot);
    return;
  }
  if (!DataErrorText.empty() || slot == 0) return;
  // Index names come from the module: a bare name beside the data.
  if (designation.find_first_of("/\\:") != std::string::npos || designation.find("..") != std::string::npos) {
    SetDataErrorText(NamedText(Cz("Nepřípustné jméno indexového souboru "), designation, "."));
    return;
  }
  const std::string path = FolderOf(linked.DataPath) + designation;
  const std::string resolved = platform::ResolvePath(path);
  if (platform::FileExists(resolved)) {
    table.Cursor.AddIndex(resolved);
    // On failure the name is not recorded, so the slot stays free for a later attempt.
    if (!DataErrorText.empty()) {
      ShowErrorBox(DataErrorText);
      DataErrorText.clear();
      TaskAbort = 1;
      return;
    }
    table.IndexNames[slot - 1] = designation;
    // The slot number and the cursor's own index number can differ, since a declined index takes a
    // slot but adds nothing to the cursor.
    table.CursorIndex[slot - 1] = uint8_t(table.Cursor.Indexes.size());
    indexNo = uint8_t(slot);
    return;
  }
  // In quiet mode the item merely loses its table: no question, no abort and no slot taken, so a
  // later binding outside this mode still asks.
  if (quietMissingIndexes) {
    itemTable = nullptr;
    return;
  }
  // Only a declined index keeps the slot; after "Návrat" the slot stays free,
  // so that the next binding opens the file added meanwhile or asks again.
  AskMissingIndexFile(path, table, slot, [&] { itemTable = nullptr; });
  if (table.Missing[slot - 1]) table.IndexNames[slot - 1] = designation;
}

}  // namespace

// The previous value is kept and restored, so nested guards work and the mode ends only with the
// outermost one.
TQuietMissingIndexes::TQuietMissingIndexes() : was_(quietMissingIndexes) { quietMissingIndexes = true; }
TQuietMissingIndexes::~TQuietMissingIndexes() { quietMissingIndexes = was_; }

namespace {

// One linked-data binding (an E N Q R item, or one index of an S item).
void BindOne(TTaskRec& task, uint16_t n, uint16_t linkNo, bool byNumber, std::string designation,
             TDataComplex*& complex, TDbfHandle*& table, uint8_t& indexNo, uint16_t err1, uint16_t err2,
             const std::string& fieldName) {
  // Link numbers are 1-based positions among the active tasks. The linked task must already have
  // its complex or table, which is why attaching precedes binding.
  if (linkNo == 0 || linkNo > ActiveTaskCount()) InternalErrorHalt(err1);
  if (task.IndexDefs.empty()) InternalErrorHalt(err2);
  TTaskRec* linked = ActiveTask(linkNo);
  TDbfHandle* h = TaskTable(*linked);
  if (!linked->Complex && !h) InternalErrorHalt(5454);
  if (linked->Complex && !linked->KeyTable) InternalErrorHalt(5268);
  complex = linked->Complex.get();
  table = h && !h->Unusable ? h : nullptr;
  (void)n;
  // An index given by number refers to the linked task's key table. One given by name is looked up
  // only for a table; for a complex indexNo then keeps the value the caller loaded from the
  // record.
  if (byNumber) {
    int v = 0;
    // A record that keeps only the number (the text left empty) names it.
    if (designation.empty() && indexNo != 0) designation = std::to_string(indexNo);
    bool digits = !designation.empty();
    for (char c : designation) digits = digits && c >= '0' && c <= '9';
    // The limit of three digits also keeps stoi below from overflowing.
    if (!digits || designation.size() > 3) {
      SetDataErrorText(Cz("Chybné označení TK3/2-indexu (v SSD) pro pole ") + fieldName + ": " + designation + ".");
      return;
    }
    v = std::stoi(designation);
    const int keys = linked->KeyTable ? linked->KeyTable->Count : 0;
    // Valid numbers run from 1 to the key count: with 4 keys, "4" is accepted while "0" and "5"
    // set DataErrorText. Without a key table the count is 0 and any number is refused.
    if (v < 1 || v > keys) {
      SetDataErrorText(Cz("Primární TK3/2-komplex úlohy ") + task.Name + Cz(" nemá index č.") + designation + ".");
      return;
    }
    indexNo = uint8_t(v);
  } else if (h) {
    BindTableIndex(*linked, *h, designation, indexNo, table);
  }
}

}  // namespace

// Walks the items of a complete description and stops at the first error or abort; the caller
// finds the outcome in DataErrorText and TaskAbort.
void BindRelationIndexes(TTaskRec& task) {
  TTaskDescription& d = task.Descr;
  if (!d.Complete()) return;
  for (uint32_t n = 1; n <= d.Count() && DataErrorText.empty() && !TaskAbort; ++n) {
    const char k = d.Item(n).Kind;
    TItemBinding& b = d.Binding(n);
    if (k == 'E' || k == 'N' || k == 'Q' || k == 'R') {
      const std::string des = d.RecStr(n, itemoff::kIndexName, 12);
      // Loaded before BindOne, which falls back on this number when the text designation is empty.
      b.IndexNo = d.RecByte(n, itemoff::kIndexNo);
      BindOne(task, n, b.LinkTaskNo, d.RecByte(n, itemoff::kIndexByNumber) != 0, des, b.LinkComplex, b.LinkTable,
              b.IndexNo, 5200, 5260, ItemName(task, n));
    } else if (k == 'S') {
      const bool byNumber = d.RecByte(n, itemoff::kSByNumber) != 0;
      b.IndexNo = d.RecByte(n, itemoff::kSIndex1No);
      b.IndexNo2 = d.RecByte(n, itemoff::kSIndex2No);
      BindOne(task, n, b.LinkTaskNo, byNumber, d.RecStr(n, itemoff::kSIndex1, 12), b.LinkComplex, b.LinkTable,
              b.IndexNo, 5201, 5262, Cz("první výběrové pole"));
      // Without this stop the second index would be bound over the first one's failure.
      if (!DataErrorText.empty() || TaskAbort) break;
      const std::string second = d.RecStr(n, itemoff::kSIndex2, 12);
      // An S item may have just one index; an empty second name leaves LinkComplex2 and LinkTable2
      // as they were.
      if (!second.empty())
        BindOne(task, n, b.LinkTaskNo, byNumber, second, b.LinkComplex2, b.LinkTable2, b.IndexNo2, 5201, 5262,
                Cz("druhé výběrové pole"));
    }
  }
  if (task.State == kTaskActive || task.State == kTaskMaximized) task.LoadFlags[3] = 1;
}

// Binds only tasks in the active or maximized state. Each becomes current first, because
// FindTableIndex names the current task in its messages. After a failure the task being bound
// stays current; the saved one returns only after a full pass.
void BindAllRelationIndexes() {
  TTaskRec* saved = CurrentTask;
  for (uint32_t i = 1; i <= ActiveTaskCount(); ++i) {
    TTaskRec* t = ActiveTask(i);
    if (!t) InternalErrorHalt(5199);
    if (t->State != kTaskActive && t->State != kTaskMaximized) continue;
    SetCurrentTask(t);
    BindRelationIndexes(*t);
    if (!DataErrorText.empty() || TaskAbort) return;
  }
  SetCurrentTask(saved);
}

namespace {

// True when PLATIOD is the first field and NEPLATIPO is a date, or text of 7 or 8 characters, that
// shares its length or type with PLATIOD. Text of 8 with text of 7 passes by type, and text of 8
// with a date of length 8 passes by length; a numeric NEPLATIPO fails.
bool ValidityFields(const TDbFieldTable* f) {
  if (!f || f->Fields.empty()) return false;
  if (Cp1250UpperStr(f->Fields[0].Name) != "PLATIOD") return false;
  for (const TFieldDescr& x : f->Fields) {
    if (Cp1250UpperStr(x.Name) != "NEPLATIPO") continue;
    const bool kindOk = x.Type == 'D' || (x.Type == 'C' && (x.Length == 7 || x.Length == 8));
    return kindOk && (f->Fields[0].Length == x.Length || f->Fields[0].Type == x.Type);
  }
  return false;
}

// A data name holding a '.' ("d.vo") once lost everything from its last '.'
// on, so that every period of the task shared one complex ("d.tk3"), the
// periods' statements mixed in it. Such a complex is left as it stands:
// taken for one period's it would show the others' statements there and
// lose them to that period's deletion or restructuring. The user is told
// once where it lies; each period now keeps files of its own.
void TellSharedDataOfDottedName(const TTaskRec& t) {
  const std::string base = TaskPeriodBase(t);
  size_t pos = 0;
  // Without a '.' in the name nothing could have been cut off, so there is nothing to tell.
  if (!FindFileExt(base, pos)) return;
  static std::set<std::string> told;
  for (const char* ext : {"tk3", "tk2"}) {
    const std::string shared = platform::ResolvePath(ForceFileExt(base, ext));
    // A path enters the set only if its file exists, so each one is reported at most once per
    // program run, however many periods lead to it.
    if (!platform::FileExists(shared) || !told.insert(shared).second) continue;
    // Both names marked: a deep folder shortens them in their middle, never
    // the sentence's end.
    ShowErrorBox(NamedText(NamedText(Cz("Soubor "), shared,
                                     Cz(" obsahuje data všech období úlohy ") + t.Name +
                                         Cz(" zapsaná starší verzí programu. Zůstává beze změny a nepoužívá se: "
                                            "každé období má nyní svůj soubor (")),
                           AppendFileExt(base, ext), ")."));
  }
}

// Opens the task's complex and sets its state. On false TaskAbort is set, and the task itself may
// no longer exist, so the caller must not touch it.
bool AttachComplex(TTaskRec& t) {
  if (t.Complex) InternalErrorHalt(5323);
  // Data that a killed restore or import left half replaced go back to their
  // old state before any of them is read.
  if (!RecoverDataSwap()) {
    TaskAbort = 1;
    return false;
  }
  t.Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(t.Complex.get());
  // Drops everything up to the first '!', so "A!B" becomes "B", and points the data at the task's
  // own DataDir. This comes before the name list is built from the task.
  size_t bang = t.DataSpec.find('!');
  if (bang != std::string::npos) {
    t.DataSpec.erase(0, bang + 1);
    t.DataFileDir = t.DataDir;
    t.DataPath = t.DataDir + t.DataBaseName;
  }
  const std::string list = TaskComplexNameList(t);
  SetHelpLine(NamedText(Cz("Připojování DB - "), TaskPeriodBase(t), ".tk3/2"));
  TellSharedDataOfDottedName(t);
  TTaskRec* const self = &t;
  OpenDataComplex(t.Complex.get(), list, false, t.ModuleName, t.LibraryPath, false);
  // A failed opening may have uninstalled every task through the data
  // layer's port, this one with it: then nothing of it may be touched.
  bool stillActive = false;
  for (uint32_t i = 1; i <= ActiveTaskCount() && !stillActive; ++i) stillActive = ActiveTask(i) == self;
  if (!stillActive) {
    TaskAbort = 1;
    return false;
  }
  if (!DataErrorText.empty() || TaskAbort || !t.Complex->FileBlock) {
    // The pointer must leave OpenComplexes before reset destroys the complex, or the list would
    // keep a dangling entry.
    OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), t.Complex.get()),
                        OpenComplexes.end());
    t.Complex.reset();
    t.RecordBuffer.clear();
    TaskAbort = 1;
    return false;
  }
  t.Complex->ValidityTest = ValidityFields(t.Complex->Fields);
  TTaskRec* first1 = ActiveTask(1);
  // A maximized task keeps its state. Otherwise the period is compared with the first task's: with
  // "2403" there, a task of "2402" becomes reduced, while one of "2403" or without a period is set
  // active aside.
  if (t.DataKind == kDataTkdOnly)
    t.State = kTaskNoSsd;
  else if (t.State != kTaskMaximized)
    t.State = (!t.Period.empty() && first1 && t.Period != first1->Period) ? kTaskReduced : kTaskActiveAside;
  return true;
}

bool AttachTable(TTaskRec& t) {
  if (t.DataKind != kDataTkn && t.DataKind != kDataDbf) InternalErrorHalt(5189);
  const std::string base = TaskDataFile(t, t.DataKind == kDataTkn ? "tkn" : "dbf");
  const std::string path = platform::ResolvePath(base);
  TDbfHandle* open = nullptr;
  // The path is already open, so the task only joins the existing handle; the cursor's position
  // and indexes are common to both tasks.
  if (FindOpenTable(path, open)) {
    // Shared with the task that opened it.
    for (auto& h : Tables())
      if (h.get() == open) TaskTables()[&t] = h;
  } else {
    SetHelpLine(NamedText(Cz("Připojování DB - "), base, ""));
    auto h = std::make_shared<TDbfHandle>();
    h->Path = path;
    // Registered before opening, so that DropTaskTable can find and close the handle if the
    // opening fails.
    Tables().push_back(h);
    TaskTables()[&t] = h;
    h->Cursor.OpenTable(path);
    if (!ErrorText.empty()) {
      ShowErrorBox(ErrorText);
      ErrorText.clear();
      // This does not end the function: if the table is open nevertheless, the result is true and
      // the caller stops on TaskAbort.
      TaskAbort = 1;
    }
    if (!DataErrorText.empty() || !h->Cursor.Table || !h->Cursor.Table->IsOpen()) {
      if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
      DataErrorText.clear();
      TaskAbort = 1;
      DropTaskTable(&t);
      t.RecordBuffer.clear();
      return false;
    }
    const TDbfTable& tab = *h->Cursor.Table;
    h->ValidityTest = tab.FieldNumber("PLATIOD") == 1 && tab.FieldNumber("NEPLATIPO") > 0;
    h->Cursor.First();
    // A failure to reach the first record does not count against the attachment.
    DataErrorText.clear();
  }
  t.State = kTaskTosk1;
  return true;
}

}  // namespace

// Works through the active tasks in order and stops at the first failure, leaving the task being
// attached as current if it still exists. Relations are bound after the loop because an item may
// link to a task later in the list.
void AttachTaskDatabases() {
  TTaskRec* saved = CurrentTask;
  for (uint32_t i = 1; i <= ActiveTaskCount(); ++i) {
    TTaskRec* t = ActiveTask(i);
    if (!t) InternalErrorHalt(5188);
    SetCurrentTask(t);
    if (t->RecordLength <= 0) InternalErrorHalt(5190);
    if (t->RecordBuffer.empty()) t->RecordBuffer.assign(size_t(t->RecordLength), 0);
    const std::string help = GetHelpLine();
    // Kinds 1 to 3 are complexes; the rest go to AttachTable, which halts on a kind it does not
    // know.
    const bool ok = t->DataKind >= 1 && t->DataKind <= 3 ? AttachComplex(*t) : AttachTable(*t);
    if (!ok) {
      // The line named the data being attached; they are not.
      SetHelpLine(help);
      return;
    }
    // A task without record description (a .tkd or a table) has no items to
    // bind.
    if (t->DataKind <= 2 && t->Descr.Complete() && !BindItemAddresses(*t)) {
      TaskAbort = 1;
      return;
    }
    SetHelpLine(help);
    // Catches an abort raised by an attachment that still returned true.
    if (TaskAbort) return;
  }
  BindAllRelationIndexes();
  if (!DataErrorText.empty() || TaskAbort) return;
  // The loop left another task current, so the caller's one is put back; having no current task at
  // this point counts as an abort.
  if (CurrentTask)
    SetCurrentTask(saved);
  else
    TaskAbort = 1;
}

}  // namespace qvo
