// The in-memory side of tasks: the task record (one per active task), the
// table of active tasks, the current task, the process-wide values of the
// task layer and the task states with their texts.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/complex.h"
#include "db/descr.h"
#include "tasks/taskdescr.h"

namespace qvo {

// Task states.
enum TaskState : uint8_t {
  kTaskZero = 0,           // being uninstalled
  kTaskInitialized = 1,
  kTaskStructSsd = 2,
  kTaskStructTkd = 3,
  kTaskStructTosk1 = 4,
  kTaskState5 = 5,
  kTaskTranslated = 6,
  kTaskLoaded = 7,
  kTaskActive = 8,         // fully active and current
  kTaskActiveAside = 9,    // fully active, not current
  kTaskReduced = 10,
  kTaskNoSsd = 11,
  kTaskTosk1 = 12,
  kTaskMaximized = 13,
  kTaskSwapped = 14,
  kTaskFailed = 15,
};

// The text of a state as the task choice window shows it: 20 characters,
// padded with blanks (code page 1250). States above 15 give 20 blanks.
std::string TaskStateText(int state);

// Data kinds.
enum DataKindValue : uint8_t {
  kDataNone = 0,
  kDataTk2 = 1,
  kDataTk3 = 2,
  kDataTkdOnly = 3,
  kDataTkn = 4,
  kDataDbf = 5,
};

constexpr int32_t kNoSsdPosition = int32_t(0xBDC5CA39);
constexpr int32_t kNoPeriodOffset = -32768;

struct TTaskRec {
  // Identification of the record description.
  int32_t SsdText = 0;
  int32_t SsdTextLen = 0;
  uint8_t State = 0;
  uint8_t Reserved1 = 0;
  uint8_t Ready = 0;
  int16_t RegNo = 0;
  std::string Name;            // <= 16, lower case
  std::string Caption;         // <= 60
  std::string LibraryPath;     // <= 255
  std::string ModuleName;      // <= 16
  std::string CheckProgram;    // <= 16
  std::string CheckProgPath;   // <= 255
  std::string CheckProgModule; // <= 8
  std::string SelProgPath;
  std::string SelProgModule;
  std::string DataBaseName;    // <= 8
  std::string DataSpec;        // <= 255
  std::string TaskDir;         // ends in '/'
  std::string DataDir;         // ends in '/'
  std::string DataFileDir;     // ends in '/'
  int16_t Reserved2 = 0;
  uint8_t FullRights = 0;
  uint8_t ItemMapValid = 0;
  uint8_t GroupRights = 0;
  std::vector<uint8_t> ItemRights;  // one byte per item
  std::vector<std::string> ItemNames;  // ItemCount names, each <= 30
  // Item map: element number and DB field number per task item (0 for
  // relation items).
  struct TItemMapEntry {
    uint16_t Element = 0;
    uint16_t DbField = 0;
  };
  std::vector<TItemMapEntry> ItemMap;
  bool HasItemMap = false;
  uint16_t ItemCount = 0;

  // Form map of the base record (module blocks).
  std::vector<uint8_t> FormFieldNames, FormLegends, FormPlaces, FormLevels, FormLegendColumns;
  uint16_t FormLegendColumnCount = 0;
  int16_t FormPlaceCapacity = 0;
  int16_t FormPlaceCount = 0;
  uint16_t FormLegendCount = 0;

  std::string FormArchive;  // <= 36
  std::string FormFile;
  std::string ExportName1;
  std::string ExportName2;
  int16_t PeriodsPerYear = 0;
  std::string VersionCode;  // <= 8
  std::string Version;      // <= 20
  std::string ExportExt;    // <= 2
  uint8_t InTaskSet = 0;
  uint8_t SepFlag = 0;
  uint8_t HasRespondents = 0;
  std::string MailRecipients;
  std::string TextM;
  uint8_t ReduceAllowed = 0;
  std::array<int32_t, 5> SubtaskCounts{};  // K E I S P
  void* SubtaskProgram = nullptr;          // owned by the interpreter
  void* TaskProgram = nullptr;
  uint8_t ProgramFlag = 0, InProgramRun = 0, InProgramRun2 = 0, Reserved3 = 0;
  // Set while the statement editor runs the task's on-line program: the
  // statements that move the primary complex leave it alone then.
  uint8_t OnlineRun = 0;
  std::string DataPath;
  std::string Period;           // <= 8
  int32_t PeriodOffset = 0;
  std::string ValidityPeriod;   // <= 8
  uint8_t MayReduce = 0;
  std::array<uint8_t, 5> LoadFlags{};
  int32_t SsdStart = 0, SsdEnd = 0;
  // Module under test.
  std::vector<uint8_t> ModuleSymbols;
  int16_t ModuleSymbolCount = 0;
  std::vector<uint8_t> ModuleSources;
  int16_t ModuleSourceCount = 0;
  std::vector<uint8_t> ModuleHeader;

  std::unique_ptr<TDbFieldTable> FieldTable;
  std::unique_ptr<TKeyTable> KeyTable;
  std::vector<uint8_t> RecordBuffer;
  int32_t RecordLength = 0;
  uint16_t EditorTextItemCount = 0;
  std::vector<uint8_t> EditorTextItems;
  uint8_t DataKind = 0;
  std::unique_ptr<TDataComplex> Complex;
  int32_t SavedRecNo = 0;
  std::vector<uint8_t> SavedBuffer;
  uint8_t SavedKeyNo = 0;
  uint8_t SavedChanged = 0;
  uint8_t SavedSelection = 0;

  // Description items, value blocks, counters and their run-time bindings.
  TTaskDescription Descr;

  uint8_t Maximized = 0;
  std::vector<uint8_t> TextTable, LabelTable;
  // Editor definition (module blocks).
  uint16_t EditorCmdCount = 0;
  std::vector<uint8_t> EditorCmds;
  std::vector<uint8_t> EditorTexts;
  uint16_t EditorItemCount = 0;
  std::vector<uint8_t> EditorItemNames, EditorItems;
  uint16_t EditorStrCount = 0;
  std::vector<uint8_t> EditorStrs;
  // Links to other tasks.
  uint16_t LinkCount = 0;
  std::vector<uint8_t> LinkTable;
  int16_t LinkFieldCount = 0;
  std::vector<uint8_t> LinkFields;
  uint16_t LinkDepCount = 0;
  std::vector<uint8_t> LinkDeps;
  // Sheets, masks, Z items.
  std::vector<uint8_t> SheetWork;
  int16_t SheetWorkCount = 0;
  std::vector<uint8_t> In2Mask;
  std::vector<uint8_t> Mask2;
  uint16_t ZCount = 0;
  std::vector<uint8_t> ZItems;
  uint16_t BaseTableCount = 0;
  std::vector<uint8_t> BaseTables;
  std::vector<uint8_t> RelBuffer;  // relation buffer (RelBufferLen = size)
  uint8_t OwnFormMap = 0;
  std::array<int32_t, 2> FormMapStamp{};
  std::array<std::vector<uint8_t>, 8> MktTexts;
  std::vector<uint8_t> RunTableA;
  int16_t RunTableACount = 0;
  std::vector<uint8_t> RunTableB;
  int16_t RunTableBCount = 0;
  uint16_t VectorCount = 0;
  std::vector<uint8_t> Vectors;
  std::array<std::vector<uint8_t>, 20> VTextBlocks;
  std::vector<uint8_t> LegendTable;
  uint16_t LegendCount = 0;
  uint8_t HasCase = 0;
  std::string CaseField;  // <= 35
  uint16_t CurSheet = 0;
  int16_t PrevSheet = 0;
  std::vector<uint8_t> CaseValues2, CaseValues, Sheets;
  uint16_t SheetCount = 0;
  uint8_t SheetFlag = 0;
  void* SsdFile = nullptr;  // owned by the data links
  int16_t IndexDefCount = 0;
  std::vector<uint8_t> IndexDefs, IndexDefs2;
  std::array<uint8_t, 32> IdentSeparators{};
  int16_t Reserved4 = 0, ProgramSection = 0;
  int32_t OptionWord = 0;
  uint8_t LinkOptA = 0, LinkOptB = 0;
  int16_t RunOptionA = 0, RunOptionB = 0;
  uint8_t RefreshAll = 0;
  std::array<uint8_t, 3> MaskFlags{};
  char SyncLetter = ' ';
  uint8_t SyncIndexNo = 0;
  std::string IdentDef;  // <= 59
  // Description item (kind I or V) that identifies a record in protocols; 0 none.
  uint16_t IdentItem = 0;
  uint8_t IdentFlag = 0, SyncPending = 0, BatchFlag = 0;
  int32_t ImportCount = 0, ImportCount2 = 0;
  uint8_t KeyPartsIndexNo = 0, StatusFlag = 0;
  std::string StatusText;
  uint32_t RunOptionC = 0;
  uint8_t EditAllowed = 0, RelRefreshNeeded = 0, RelRefreshAll = 0;
  int16_t RunOptionD = 0, RunOptionE = 0;
  uint8_t ListInit = 0;
  std::array<uint8_t, 6> ListOptions{};
  int16_t ListWidth = 0;
  uint16_t ListLineLen = 0;
  uint8_t RunOptionF = 0, RunOptionG = 0;
  uint8_t Modified = 0;
  int16_t RunOptionH = 0;
  uint8_t RunOptionI1 = 0, RunOptionI2 = 0, RunOptionI3 = 0, ReloadNeeded = 0;
  std::string LastText;
  uint8_t RefreshKeyNo = 0, InRefresh = 0;
  uint8_t Reserved5 = 0, ChecksNeeded = 0;
  int16_t EditorPos = 0, RunOptionJ = 0;
  std::array<uint8_t, 9> Reserved6{};
  uint8_t SsdFromText = 0;
  uint8_t NoLibReduced = 0, NoLibFull = 0;

  // Module parts kept as the module delivers them: the text table (5-byte
  // entries in TextTable, the buffer here), the label overrides (6-byte
  // entries in LabelTable, their buffer here), the linked-task table
  // (32-byte entries) and the identification items of the linked tasks.
  std::vector<uint8_t> TextBuffer, LabelBuffer, LinkedTaskTable;
  uint8_t LabelMode = 0;
  int32_t EditorTextsSize = 0;

  // Whether item names exist (the list may legitimately be empty only when
  // ItemCount is 0).
  bool HasItemNames = false;
};

// Process-wide state.
extern std::vector<std::unique_ptr<TTaskRec>> ActiveTasks;  // task n at [n - 1]
extern TTaskRec* CurrentTask;
extern uint16_t CurrentTaskNo;
extern std::string CurrentTaskName;  // <= 16
extern std::string CurrentPeriod;    // <= 8
extern uint8_t TaskAbort;
extern uint8_t WalkStop;
extern std::vector<uint8_t> ShadowRecord;

inline uint16_t ActiveTaskCount() { return static_cast<uint16_t>(ActiveTasks.size()); }
// Task n (1-based), nullptr outside the table.
TTaskRec* ActiveTask(int n);

// Where a task's data lie, without period and extension: DataSpec when it
// is a full path (the definition's data item merged with the task folder,
// which may name a folder of its own: F=data\vyk), else DataDir +
// DataBaseName. A DataSpec with '!' keeps its data in the task folder.
// The structure load, the module's currency check, the attach and the
// batch locks all look for the data here.
std::string TaskDataBase(const TTaskRec& task);
// The names of a task's files in its period, every one made from the data
// base name and the period with its extension appended: a '.' in the data
// name ("d.vo") is part of the name, never the start of an extension, so
// that each period keeps files of its own.
// TaskDataBase + Period, without extension.
std::string TaskPeriodBase(const TTaskRec& task);
// The index's: DataFileDir + DataBaseName + Period when DataFileDir is set,
// else TaskPeriodBase.
std::string TaskIndexBase(const TTaskRec& task);
// TaskPeriodBase + "." + Ext, case kept: the names are opened through the
// case-insensitive resolver.
std::string TaskDataFile(const TTaskRec& task, std::string_view ext);
// The name list (data;index) of a task's complex as the engine takes it:
// TaskPeriodBase, then ";" + TaskIndexBase when DataFileDir is set; a word
// whose last part holds a '.' carries its extension (NameListWord).
std::string TaskComplexNameList(const TTaskRec& task);
// The 1-based number of Task in ActiveTasks, 0 when it is not there.
uint16_t FindActiveTaskNo(const TTaskRec* task);
// Appends a fresh, zero-filled record (state 0) and gives its number.
uint16_t AppendActiveTask(TTaskRec*& task);
// Removes task n; the tasks behind it move up by one. The current task
// pointer is cleared when it was that task, renumbered otherwise.
void RemoveActiveTask(int n);
void SetCurrentTask(TTaskRec* task);

// Units that keep data per task beside the task record register how to drop
// it: for one task when it leaves the active tasks, or for every task (Task
// nullptr) when ResetTaskState runs. Registering twice is harmless.
using TTaskSideTableDrop = void (*)(const TTaskRec* task);
void RegisterTaskSideTable(TTaskSideTableDrop drop);

// Everything of this unit, and the side tables registered with it, back to
// program start (tests).
void ResetTaskState();

}  // namespace qvo
