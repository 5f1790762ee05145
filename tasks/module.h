// Task modules: the compiled form of a task that the task library holds as
// members of type 4 (kind 8 full, kind 9 reduced), the search for a module
// that still fits the task, and the reading of its blocks into the task
// record. The library is produced elsewhere; this system only reads it.
//
// A member is a run of blocks, each n x s bytes followed by their 16-bit
// CRC (little-endian); a block of no bytes is absent. Every count, size and
// offset taken from a member is checked against the member and the buffer
// it reaches before use: damaged content gives "Poškozená TLB-knihovna
// <path>" or makes the module "not current", never more.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keytable.h"
#include "tasks/taskrec.h"

namespace qvo {

constexpr int kModuleHeaderSize = 267;
constexpr int kModuleMinMemberSize = 277;  // members of 276 bytes or less are never usable
constexpr uint8_t kModuleMemberType = 4;
constexpr int kLinkedTaskEntrySize = 32;
constexpr int32_t kNoPeriodLink = -32768;

// Block sizes of the member (element sizes).
namespace modblk {
constexpr int kIdent = 8, kSymbol = 37, kStamp = 264, kLinked = 32, kList = 2, kItem = 9,
              kValueBlock = 12, kTextEntry = 5, kLabel = 6, kEditorCmd = 112, kFieldText = 260,
              kLinkField = 35, kLinkDep = 18, kCounter = 45, kKey = 62, kZItem = 11,
              kFormName = 31, kFormPlace = 28, kFormLevel = 18, kLegendColumn = 40, kSheet = 82;
}  // namespace modblk

// The module header, decoded from its 267 bytes.
struct TModuleHeader {
  int32_t SsdText = 0, SsdTextLen = 0;
  uint8_t Kind = 0;
  std::string ModuleName;  // <= 17
  int32_t SsdStart = 0, SsdLength = 0;
  std::string ValidityPeriod, TranslationPeriod;  // <= 8
  uint16_t ProgramSection = 0;
  int32_t OptionWord = 0;
  uint8_t LinkOptA = 0, LinkOptB = 0;
  int16_t RunOptionA = 0, RunOptionB = 0;
  uint8_t RefreshAll = 0;
  int32_t RecordLength = 0;
  std::array<uint8_t, 3> MaskFlags{};
  char SyncLetter = ' ';
  uint8_t SyncIndexNo = 0;
  std::string IdentDef;  // <= 59
  uint8_t HasCase = 0;
  uint16_t CaseFieldNo = 0;
  std::string CaseFieldName;  // <= 30
  uint8_t CaseFlag = 0;
  uint16_t CaseItemNo = 0;
  int32_t CaseCapacity = 0, CaseUsed = 0;
  uint16_t CaseCount = 0;
  int32_t CaseContentsSize = 0;
  uint16_t LinkedEntries = 0, LinkedCount = 0, DescrCount = 0, DescrFileCount = 0;
  uint16_t TextEntries = 0;
  int32_t TextSize = 0;
  uint16_t LabelCount = 0;
  int32_t LabelSize = 0;
  uint8_t LabelMode = 0;
  uint16_t LinkCount = 0, LinkFieldCount = 0, LinkDepCount = 0, CounterCount = 0;
  uint16_t In2MaskLen = 0, Mask2Len = 0, ZCount = 0, BaseTableCount = 0, SheetCount = 0,
           KeyCount = 0;
  int32_t RelBufferLen = 0;
  uint8_t OwnFormMap = 0;
  std::array<int32_t, 2> FormMapStamp{};
  uint16_t FormPlaceCount = 0, FormLegendColumnCount = 0, EditorCmdCount = 0;
  int32_t EditorTextsSize = 0;
  uint8_t IdentFlag = 0;

  static TModuleHeader Decode(const uint8_t* p);
};

// The blocks of a member in order, each checked against its CRC.
class TModuleBlockReader {
 public:
  explicit TModuleBlockReader(const std::vector<uint8_t>& data) : data_(data) {}
  // Reads the next block of N elements of S bytes into Out (empty for no
  // bytes). False when it does not fit in the member or its CRC differs;
  // every later call is then false as well.
  bool Next(uint64_t n, uint64_t s, std::vector<uint8_t>& out);
  bool Damaged() const { return damaged_; }
  size_t Position() const { return pos_; }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_ = 0;
  bool damaged_ = false;
};

// What the module load needs from the data editor's definition, which a
// later layer installs.
struct TModuleTaskServices {
  // Builds the data editor's definition after a full module was read.
  std::function<void(TTaskRec& task)> BuildEditorDefinition;
};
TModuleTaskServices& ModuleTaskServices();

// The library path of a task: TaskDir + name without a leading '_' + ".tlb".
std::string TaskLibraryPath(const TTaskRec& task);
// The member name: Period + "." + ModuleName in lower case.
std::string ModuleMemberName(const TTaskRec& task);

// Finds a usable module of the asked kind (6 full, 7 reduced) in the task's
// library. NotUsable: none found.
void FindTaskModule(TTaskRec& task, std::string& libraryPath, bool& notUsable,
                    std::string_view moduleName, int askedKind, uint8_t memberType);

// The same search for a linked task (its library from its own TaskDir, or
// the first active task's when that is empty); true when a current module
// of the kind (6/7) exists.
bool CheckLinkedTaskModule(TTaskRec& task, int askedKind);

// Forgets where the task's description lies and which text it was.
void ResetModuleStamp(TTaskRec& task);

// Whether the selected member (its whole data) still fits the task. Kind is
// 8 or 9. A member that no longer fits the description, the symbols, the
// sources or the linked tasks also resets the task's stamp. LinkedCheck:
// the member is a linked task's reduced module, whose identification items
// give the task its identifications first.
bool ModuleIsCurrent(TTaskRec& task, const std::vector<uint8_t>& member, int kind,
                     const std::string& libraryPath, bool linkedCheck = false);

// The keys of a module member, as its reader takes them: the lists of the
// first block and of the blocks after the header, which a word of the file
// counts (at most 65,535; the description's items one more than its
// fields), the texts of the header and of the entries within their bytes,
// the key slots of a record and the buffers the header asks for within the
// largest a module may ask for. "full" 1 makes a full module (kind 8),
// else a reduced one.
std::span<const KeySpec> ModuleMemberKeys();

// Reads the module of Kind (8 or 9) into the task. False with
// DataErrorText on failure.
bool ReadTaskModule(TTaskRec& task, const std::string& libraryPath, uint8_t memberType, int kind);

// Finds the task's module and, with Load, reads it; true when the module is
// in place.
bool LoadTaskModule(TTaskRec& task, uint16_t taskNo, bool primary, bool load);

// Sets a task created as a linked task up from its register entry and
// definition (ReadTaskInfo, SetUpTaskFromInfo, ResetTaskForActivation).
// False with DataErrorText on failure.
bool SetUpTaskFromRegister(TTaskRec& task);

// Activates one further task of a task set.
void ActivateTask(TTaskRec* task, int16_t registerWord, uint8_t& busy, uint8_t loadFlag,
                  bool newlyCreated, uint8_t reduceFlag, char syncLetter, uint8_t syncIndexNo);

// Where the task's record description comes from: another active task of
// the same name, its text file or its library; with TkFlag a found
// description's module is loaded. False when none was found (DataErrorText
// says why).
bool FindRecordDescription(TTaskRec& task, bool tkFlag);

// Text N of the task's text table (the text item readers use it).
std::string TaskTextItem(const TTaskRec& task, uint16_t n);
// The field text of entry N of the task's LinkTable.
std::string TaskFieldText(const TTaskRec& task, uint16_t n);

// Reads a library member whole; false with the library's text in
// DataErrorText.
bool ReadLibraryMember(const std::string& libraryPath, uint8_t memberType, uint8_t kind,
                       std::string_view name, std::vector<uint8_t>& data, bool reportErrors);

}  // namespace qvo
