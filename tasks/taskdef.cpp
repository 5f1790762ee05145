/*
 * Reads a task's definition text into the shared TaskInfo, copies it into task records, and finds
 * or creates entries in the list of active tasks. ReadTaskInfo fills TaskInfo in a fixed order:
 * register data, the task's own items, the subtasks, then the rights. SetUpTaskFromInfo takes its
 * values from there, so it belongs after a successful read and before the next one replaces the
 * contents. Parsing errors are reported through ErrorText, which stops the reading at the item
 * concerned. The active-task functions work on ActiveTasks and do not use TaskInfo.
 */
#include "tasks/taskdef.h"

#include <algorithm>

#include "common/buftext.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/paths.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "tasks/rights.h"
#include "tasks/taskperiod.h"
#include "tasks/taskreg.h"

namespace qvo {

TTaskInfo TaskInfo;
std::string ValidityDate;

namespace {

// Cuts by bytes, to the field widths the callers give.
std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// A part left out at the end of a value reads as empty, so optional parts need no check of their
// own.
std::string Part(const std::vector<std::string>& parts, size_t i) { return i < parts.size() ? parts[i] : std::string(); }

// False for an empty text as well, which lets callers hand the text to std::stoi without it
// throwing for want of digits.
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Refuses a path of the definition that would leave the task's folder.
bool Confined(const std::string& value, const std::string& file) {
  if (IsConfinedTaskPath(value)) return true;
  SetUnconfinedPathError(value, file);
  return false;
}

// The items of a task definition and of its subtasks: "X=value;", a value
// cut to a short string, a subtask "*K=name;" followed by its own items, at
// most 100 of a kind.
constexpr std::string_view kItem = "%k=%v;\r\n";
// The spec fields are 64-bit, hence the conversions of the two limits.
constexpr int64_t kShortValue = int64_t(kMaxShortString);
constexpr int64_t kSubtasks = int64_t(kMaxSubtasksPerKind);
// These rows mirror the letters ReadTaskItems and ReadSubtaskItems take; a letter added there
// needs a row here too, since TaskInfoKeys hands this table out. The sample of item V uses 32767,
// the largest period count its reader accepts.
constexpr KeySpec kKeys[] = {
    {.scope = "", .key = "A", .kind = KeyKind::Apostrophe, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "C", .kind = KeyKind::Apostrophe, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "D", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "E", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "F", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "G", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "H", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "U", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "I", .kind = KeyKind::Other, .limit = 0, .value = "Y", .form = kItem},
    {.scope = "", .key = "M", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "P", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "", .key = "V", .kind = KeyKind::Other, .limit = 0, .value = "'1.0',a.zip,a.wpo,32767,K1", .form = kItem},
    {.scope = "", .key = "X", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    // The subtasks follow the task's items.
    {.scope = "", .key = "*K", .kind = KeyKind::Block, .limit = 0, .keysEnd = "", .times = kSubtasks, .value = "S",
     .form = kItem},
    {.scope = "", .key = "*E", .kind = KeyKind::Block, .limit = 0, .keysEnd = "", .times = kSubtasks, .value = "S",
     .form = kItem},
    {.scope = "", .key = "*I", .kind = KeyKind::Block, .limit = 0, .keysEnd = "", .times = kSubtasks, .value = "S",
     .form = kItem},
    {.scope = "", .key = "*S", .kind = KeyKind::Block, .limit = 0, .keysEnd = "", .times = kSubtasks, .value = "S",
     .form = kItem},
    {.scope = "", .key = "*P", .kind = KeyKind::Block, .limit = 0, .keysEnd = "", .times = kSubtasks, .value = "S",
     .form = kItem},
    {.scope = "*K", .key = "C", .kind = KeyKind::Apostrophe, .limit = kShortValue, .form = kItem},
    {.scope = "*K", .key = "D", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "*K", .key = "F", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "*K", .key = "G", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "*K", .key = "O", .kind = KeyKind::Other, .limit = 0, .value = "Y", .form = kItem},
    {.scope = "*K", .key = "P", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "*K", .key = "R", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
    {.scope = "*K", .key = "S", .kind = KeyKind::Other, .limit = 0, .value = "x,YES", .form = kItem},
    {.scope = "*K", .key = "T", .kind = KeyKind::Value, .limit = kShortValue, .form = kItem},
};
// Refuses a library's path that would leave the folder of the installed
// tasks; a library shared by tasks may lie beside their folders.
bool LibraryConfined(const std::string& value, const std::string& file) {
  // Judged relative to the task's own folder, so TaskInfo.Dir has to be filled before any item is
  // read.
  if (IsConfinedLibraryPath(TaskInfo.Dir, value)) return true;
  SetUnconfinedPathError(value, file);
  return false;
}

// A subtask's kind letter to its kind, -1 for none.
int SubtaskKindOf(char letter) {
  // Knows capitals only; ReadSubtaskSection raises the letter before asking.
  switch (letter) {
    case 'K': return kSubtaskK;
    case 'E': return kSubtaskE;
    case 'I': return kSubtaskI;
    case 'S': return kSubtaskS;
    case 'P': return kSubtaskP;
  }
  return -1;
}

// Takes a list such as "A,B/P", where "/P" marks a privileged group, and looks for the user's
// group in it. Numbering starts at 1 and runs on over several G items: after "A,B/P" a further
// item "C" gives C the number 3. When a name is listed twice, the later one counts.
void ReadGroups(const std::string& value) {
  if (value.empty()) return;
  // The added comma closes the last name, so every name ends in one; GroupCount relies on this.
  const std::string text = value + ",";
  // Taken before the new text is appended below; afterwards the new names would be counted twice.
  int32_t no = TaskInfo.GroupCount();
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    // An empty name between two commas is counted too, which keeps these numbers in step with
    // GroupCount and with the letters of a subtask's G item.
    ++no;
    std::string piece = Cut(TrimBlanks(std::string_view(text).substr(start, comma - start)), 32);
    std::string name = piece, flag;
    if (size_t slash = piece.find('/'); slash != std::string::npos) {
      name = TrimBlanks(piece.substr(0, slash));
      flag = TrimBlanks(piece.substr(slash + 1));
    }
    if (!name.empty() && name == PlatformSettings.NetUserGroup) {
      TaskInfo.UserGroupNo = no;
      TaskInfo.GroupPrivileged = flag == "P" ? 1 : 0;
    }
  }
  TaskInfo.GroupText += text;
}

// The task items up to the end or a '*'.
void ReadTaskItems(TBufTextFile& r, const std::string& file) {
  // Items may come in any order and a repeated one replaces the earlier value, except G, which
  // adds to the groups. The error test at the end of the loop stops at the first bad item, with
  // the values before it already stored.
  for (TDefItem item; ReadDefItem(r, false, item);) {
    std::string& value = item.Value;
    switch (item.Letter) {
      case 'A':
        TaskInfo.MailRecipients = value;
        break;
      case 'C':
        TaskInfo.Caption = Cut(value, 60);
        break;
      case 'D': {
        auto parts = SplitParts(value);
        // Library and module name are stored together or not at all, so a refused path leaves no
        // module name behind.
        if (LibraryConfined(parts[0], file)) {
          TaskInfo.LibPath = parts[0];
          TaskInfo.ModuleName = Cut(Part(parts, 1), 16);
        }
        break;
      }
      case 'E':
        value = TrimBlanks(value);
        // Either case of A or Y switches it on; any other start, or an empty value, leaves it off.
        TaskInfo.FlagE = !value.empty() && (Cp1250Upper(value[0]) == 'A' || Cp1250Upper(value[0]) == 'Y');
        break;
      case 'F':
        value = TrimBlanks(value);
        if (Confined(value, file)) TaskInfo.DataSpec = value;
        break;
      case 'G':
        ReadGroups(TrimBlanks(value));
        break;
      // Accepted without effect; without these labels the letters would be reported as text
      // errors.
      case 'H':
      case 'U':
        break;
      case 'I':
        // For an empty value value[0] is the string's terminating zero, so the answer is no.
        TaskInfo.ReduceAllowed = Cp1250Upper(static_cast<unsigned char>(value[0])) == 'Y';
        break;
      case 'M':
        TaskInfo.TextM = TrimBlanks(value);
        break;
      case 'P': {
        auto parts = SplitParts(value);
        if (Confined(parts[0], file)) {
          TaskInfo.ExportPath = parts[0];
          TaskInfo.ExportName1 = Cut(Part(parts, 1), 36);
          TaskInfo.ExportName2 = Cut(Part(parts, 2), 36);
          TaskInfo.ExportName3 = Cut(Part(parts, 3), 36);
        }
        break;
      }
      case 'V': {
        // For '1.0',a.zip,a.wpo,32767,K1 the version is 1.0 and the rest splits into an empty part
        // 0, a.zip, a.wpo, 32767 and K1, which is why the parts are taken from 1.
        TaskInfo.Version = Cut(value, 20);
        // The rest begins with the ',' after the quoted version.
        auto parts = SplitParts(item.Rest);
        // The form archive and its form file are opened under the user
        // folder: they stay there, as the export path of item P does.
        if (!Confined(Part(parts, 1), file) || !Confined(Part(parts, 2), file)) break;
        TaskInfo.FormArchive = Cut(Part(parts, 1), 36);
        TaskInfo.FormFile = Cut(Part(parts, 2), 36);
        const std::string number = Part(parts, 3);
        // At most five digits keep std::stoi in range and the limit keeps the value within 16
        // bits. An empty text, "12x" or "40000" gives 0.
        TaskInfo.PeriodsPerYear = IsDigits(number) && number.size() <= 5 && std::stoi(number) <= 32767
                                      ? int16_t(std::stoi(number))
                                      : 0;
        TaskInfo.VersionCode = Cut(Part(parts, 4), 8);
        break;
      }
      case 'X':
        value = TrimBlanks(value);
        if (Confined(value, file)) TaskInfo.DataDirSpec = value;
        break;
      default:
        r.ReportTextError(true);
        break;
    }
    if (!ErrorText.empty()) return;
  }
}

// One subtask's items up to the next '*' or the end.
bool ReadSubtaskItems(TBufTextFile& r, TSubtaskDef& s, int kind, const std::string& file) {
  // Each item is stored as it is read, and false means the caller must drop the half-filled
  // subtask.
  for (TDefItem item; ReadDefItem(r, true, item);) {
    const std::string& value = item.Value;
    // The caption is taken whole before the value is split, since it may itself contain commas.
    if (item.Letter == 'C') {
      s.Caption = Cut(value, 60);
      continue;
    }
    auto parts = SplitParts(value);
    switch (item.Letter) {
      case 'D':
        if (!LibraryConfined(parts[0], file)) return false;
        s.LibPath = parts[0];
        s.ModuleName = Cut(Part(parts, 1), 8);
        break;
      case 'F':
        if (!Confined(parts[0], file)) return false;
        s.DataSpec = parts[0];
        s.DataName = Cut(Part(parts, 1), 8);
        break;
      case 'G': {
        const std::string groups = TrimBlanks(value);
        // One letter per group of the task, in the order of its numbers. This needs the complete
        // group list, which holds because the task's items are read before any subtask.
        const int32_t count = TaskInfo.GroupCount();
        if (int32_t(groups.size()) != count) {
          ShowErrorBox(Cz("Nesouhlasí počet skupin v podúloze ") + s.Name);
          // A wrong count is shown but does not stop the reading: every group gets 'N', so with 3
          // groups the subtask gets "NNN".
          s.Groups = Cut(std::string(size_t(std::max(count, 0)), 'N'), 64);
        } else {
          s.Groups = Cut(groups, 64);
        }
        break;
      }
      case 'O':
        // Only a subtask of kind K can become the check program that SetUpTaskFromInfo looks for.
        s.IsCheck = kind == kSubtaskK && TrimBlanks(value) == "Y";
        break;
      case 'P':
        if (!LibraryConfined(parts[0], file)) return false;
        s.ProgPath = parts[0];
        s.ProgModule = Cut(Part(parts, 1), 8);
        break;
      case 'R':
        s.RItem = Cut(TrimBlanks(value), 3);
        break;
      case 'S': {
        if (!Confined(parts[0], file)) return false;
        s.SelectPath = parts[0];
        const std::string again = Part(parts, 1);
        // The second part is required: a missing one reads as empty and is refused like any other
        // word.
        if (again == "YES") {
          s.Reselect = "ANO";
        } else if (again == "NO") {
          s.Reselect = "NE";
        } else {
          SetErrorText(NamedText(Cz("Chyba v "), file, Cz(" : dovýběr může být YES nebo NO.")));
          return false;
        }
        break;
      }
      case 'T':
        s.TItem = Cut(TrimBlanks(value), 1);
        break;
      default:
        r.ReportTextError(true);
        return false;
    }
  }
  // The loop also ends when reading an item fails, so the end alone does not mean success.
  return ErrorText.empty();
}

// Expects a run of "*K=name;" headings, each followed by its items. The items stop in front of the
// next '*', which this loop then takes; anything else in that place is a text error.
void ReadSubtaskSection(TBufTextFile& r, std::string_view prefix, const std::string& file) {
  for (;;) {
    r.SkipWhiteSpace();
    if (!ErrorText.empty() || !r.More()) return;
    if (r.Take() != '*') {
      r.ReportTextError(true);
      return;
    }
    const int kind = SubtaskKindOf(static_cast<char>(Cp1250Upper(static_cast<unsigned char>(r.Take()))));
    if (kind < 0) {
      r.ReportTextError(true);
      return;
    }
    r.SkipWhiteSpace();
    if (r.Take() != '=') {
      r.ReportTextError(true);
      return;
    }
    std::string name;
    ReadValueToSemicolon(r, name);
    if (!ErrorText.empty()) return;
    // The lists hold 100 subtasks of a kind: a further one is refused where
    // it stands instead of being written past the list.
    if (TaskInfo.Subtasks[kind].size() >= kMaxSubtasksPerKind) {
      std::string text;
      r.FormatTextError(Cz("více než 100 podúloh jednoho druhu"), text);
      SetErrorText(text);
      return;
    }
    // Owned here until its items have all been read; on a failure it is destroyed and neither the
    // list nor the count changes.
    auto s = std::make_unique<TSubtaskDef>();
    s->Name = Cut(std::string(prefix) + TrimBlanks(name), 16);
    if (!ReadSubtaskItems(r, *s, kind, file)) return;
    TaskInfo.Subtasks[kind].push_back(std::move(s));
    // Kept equal to the list's size, as the counts are copied into the task record without the
    // lists.
    ++TaskInfo.SubtaskCounts[kind];
  }
}

}  // namespace

// The view stays valid for the whole run, as the table is static.
std::span<const KeySpec> TaskInfoKeys() { return kKeys; }

// Counts the commas, which works because ReadGroups closes each name with one.
int32_t TTaskInfo::GroupCount() const { return int32_t(std::count(GroupText.begin(), GroupText.end(), ',')); }

// Leaves the subtask counts as they were, so callers assign a fresh TTaskInfo afterwards to bring
// counts and lists back together.
void FreeTaskInfoLists(TTaskInfo& info) {
  info.GroupText.clear();
  info.GroupText.shrink_to_fit();
  FreeRights(info);
  for (auto& list : info.Subtasks) list.clear();
}

// Starts from an empty TaskInfo, so nothing of the previous task remains even when reading fails.
// After a failure TaskInfo may hold the items read so far; ErrorText tells whether it can be used.
void ReadTaskInfo(int regNo, bool substitute) {
  ErrorText.clear();
  FreeTaskInfoLists(TaskInfo);
  TaskInfo = TTaskInfo();
  // Register numbers start at 1, hence the minus one when the entry is fetched below.
  if (regNo < 1 || regNo > int(TaskRegister.size())) {
    SetErrorText(Cz("Úloha č. ") + std::to_string(regNo) + Cz(" není v rejstříku úloh."));
    return;
  }
  const std::string path = TaskDefFileName(regNo);
  // The name is locked before the file is opened, and each way out from here has to unlock it.
  LockFileName(path);
  auto reader = OpenTaskDefFile(path, substitute);
  if (!reader) {
    UnlockFileName(path);
    return;
  }
  const TTaskRegEntry& entry = TaskRegister[regNo - 1];
  TaskInfo.RegNo = regNo;
  // Name and folder come from the register and must be in place before the items, whose library
  // paths are checked against the folder.
  TaskInfo.Name = entry.Name;
  TaskInfo.Dir = entry.Dir;
  // The value for a task whose groups do not include the user's; ReadGroups replaces it on a
  // match, so it has to be set first.
  TaskInfo.GroupPrivileged = 1;
  ReadTaskItems(*reader, path);
  if (ErrorText.empty() && reader->More() && reader->Look() == '*') ReadSubtaskSection(*reader, "", path);
  reader->CloseBufFile();
  UnlockFileName(path);
  if (ErrorText.empty()) {
    // Comes last because it adds to a TaskInfo that is otherwise complete, and is left out after
    // an error.
    NactiSouborOchran("", TaskInfo);
    if (TaskInfo.RightsGroups.empty()) TaskInfo.RightsGroupCount = 0;
  }
}

// The first four characters behind the last separator: "dir/abcdef" gives "abcd" and "lib!xy"
// gives "xy". A text without a separator is used from its start, and one that ends in a separator
// gives an empty name.
std::string DataBaseNameOf(std::string_view dataSpec) {
  size_t last = dataSpec.find_last_of("!:\\/");
  std::string_view rest = last == std::string_view::npos ? dataSpec : dataSpec.substr(last + 1);
  return std::string(rest.substr(0, 4));
}

// TaskInfo must already hold the definition of regNo; this is not checked. A null task is ignored.
void SetUpTaskFromInfo(TTaskRec* task, int16_t regNo, std::string_view period) {
  if (!task) return;
  const TTaskInfo& info = TaskInfo;
  task->RegNo = regNo;
  const std::string base = AddTrailBackslash(TaskBaseDir);
  // The folders come first, as the library path is merged from TaskDir and the data specification
  // from DataDir.
  task->TaskDir = base + info.Dir + "/";
  task->DataDir = AddTrailBackslash(MergePath(base, info.Dir));
  task->DataFileDir = DataFileFolderFor(base + info.Dir, info.DataDirSpec, info.DataSpec);
  task->Reserved2 = -1;
  task->Name = LowerCp1250(info.Name);
  task->Caption = info.Caption;
  task->LibraryPath = MergePath(task->TaskDir, LowerCp1250(info.LibPath));
  task->ModuleName = LowerCp1250(info.ModuleName);
  task->SelProgPath.clear();
  task->SelProgModule.clear();
  task->DataBaseName = LowerCp1250(DataBaseNameOf(info.DataSpec));
  task->DataSpec = MergePath(task->DataDir, LowerCp1250(info.DataSpec));
  task->FormArchive = info.FormArchive;
  task->FormFile = info.FormFile;
  task->ExportName1 = DelFileExt(DelTrailBackslash(info.ExportName1));
  task->ExportName2 = DelFileExt(DelTrailBackslash(info.ExportName2));
  task->Version = info.Version;
  task->PeriodsPerYear = info.PeriodsPerYear;
  task->VersionCode = info.VersionCode;
  task->MailRecipients = info.MailRecipients;
  task->TextM = info.TextM;
  task->ReduceAllowed = info.ReduceAllowed;
  task->FullRights = 1;
  for (const auto& s : info.Subtasks[kSubtaskK]) {
    // The first K subtask marked by item O becomes the check program; later marked ones are passed
    // over.
    if (s && s->IsCheck) {
      task->CheckProgram = s->Name;
      task->CheckProgPath = s->ProgPath;
      task->CheckProgModule = s->ProgModule;
      break;
    }
  }
  task->SubtaskCounts = info.SubtaskCounts;
  task->SubtaskProgram = nullptr;
  task->TaskProgram = nullptr;
  task->ProgramFlag = task->InProgramRun = task->InProgramRun2 = task->Reserved3 = 0;
  // FindActiveTask and CreateActiveTask put the period directly behind this path to name the data.
  task->DataPath = task->DataSpec;
  task->Period = std::string(period.substr(0, 8));
  task->PeriodOffset = 0;
  task->ValidityPeriod.clear();
}

// Turns a relative code into a period counted from PeriodShiftBase: "m3" becomes "M3" and shifts
// by -3, "P1" shifts by +1. Anything else, such as "M" alone or "P1A", is only raised to capitals
// and cut to 8.
void NormalizePeriodCode(std::string& code) {
  code = Cut(Cp1250UpperStr(code), 8);
  if (code.size() < 2 || (code[0] != 'M' && code[0] != 'P') || !IsDigits(std::string_view(code).substr(1))) return;
  // Cannot overflow: the code was cut to 8 characters, so at most 7 digits follow the letter.
  const int n = std::stoi(code.substr(1));
  std::string result;
  ShiftPeriod(PeriodShiftBase(), code[0] == 'M' ? -n : n, result);
  code = Cut(result, 8);
}

// Names match without regard to case, periods exactly, with "0" standing for no period. Empty
// slots and tasks in state 0 are passed over. On a miss number is one past the end of the list and
// dataPeriod is left untouched.
TTaskRec* FindActiveTask(std::string_view name, std::string_view period, std::string& dataPeriod,
                         uint16_t& number) {
  if (period == "0") period = {};
  for (size_t i = 0; i < ActiveTasks.size(); ++i) {
    TTaskRec* t = ActiveTasks[i].get();
    if (t && t->State != 0 && Cp1250SameText(t->Name, name) && t->Period == period) {
      dataPeriod = t->DataPath + t->Period;
      number = uint16_t(i + 1);
      return t;
    }
  }
  number = uint16_t(ActiveTasks.size() + 1);
  return nullptr;
}

// The task joins the list first and is then filled from its definition. It does not look for an
// existing entry and takes the period as given; GetActiveTask does both beforehand.
TTaskRec* CreateActiveTask(std::string_view name, std::string_view period, std::string& dataPeriod,
                           uint16_t& number) {
  TTaskRec* task = nullptr;
  number = AppendActiveTask(task);
  task->Name = Cut(std::string(name), 16);
  bool ok = TaskLibraryOf(name, task->LibraryPath, task->ModuleName) && TaskDataSpecOf(name, task->DataPath);
  if (!ok) {
    // The half-made entry leaves the list again, and the text moves to DataErrorText with
    // ErrorText emptied, so the failure is told as a data error.
    RemoveActiveTask(number);
    number = 0;
    DataErrorText = ErrorText;
    ErrorText.clear();
    return nullptr;
  }
  task->Period = Cut(std::string(period), 8);
  // Library modules are never forbidden by the configuration here.
  task->NoLibReduced = task->NoLibFull = 0;
  task->State = kTaskInitialized;
  dataPeriod = task->DataPath + task->Period;
  return task;
}

// Returns the active task or makes one; an empty name halts the program. created is set to 1 even
// when the making failed, with task null and number 0, so callers test task before using it.
void GetActiveTask(std::string_view name, std::string_view period, std::string& dataPeriod, uint8_t& created,
                   TTaskRec*& task, uint16_t& number) {
  const std::string lname = LowerCp1250(name);
  if (lname.empty()) InternalErrorHalt(5059);
  if (period == "0") period = {};
  created = 0;
  task = FindActiveTask(lname, period, dataPeriod, number);
  if (task) return;
  task = CreateActiveTask(lname, period, dataPeriod, number);
  created = 1;
}

// Takes the first task of that name whatever its period. On a miss number is 0, unlike in
// FindActiveTask.
TTaskRec* FindActiveTaskByName(std::string_view name, int16_t& number) {
  for (size_t i = 0; i < ActiveTasks.size(); ++i) {
    TTaskRec* t = ActiveTasks[i].get();
    if (t && t->State != 0 && Cp1250SameText(t->Name, name)) {
      number = int16_t(i + 1);
      return t;
    }
  }
  number = 0;
  return nullptr;
}

// Also drops the validity date, which ReadTaskInfo leaves alone.
void ResetTaskInfo() {
  FreeTaskInfoLists(TaskInfo);
  TaskInfo = TTaskInfo();
  ValidityDate.clear();
}

}  // namespace qvo
