// Task definitions: the task-info block into which one ".tsk" is read (its
// items and its subtask section), the set-up of a task record from it, the
// lookups of the table of active tasks and the period codes "M<n>"/"P<n>".
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keytable.h"
#include "tasks/taskrec.h"

namespace qvo {

// Subtask kinds in the order of SubtaskCounts and Subtasks.
enum TSubtaskKind : uint8_t { kSubtaskK = 0, kSubtaskE = 1, kSubtaskI = 2, kSubtaskS = 3, kSubtaskP = 4 };
constexpr size_t kMaxSubtasksPerKind = 100;

struct TSubtaskDef {
  std::string Name;        // <= 16: the name prefix and the subtask name
  std::string Caption;     // <= 60
  uint8_t IsCheck = 0;     // kind K with O=Y
  std::string TItem;       // <= 1
  std::string RItem;       // <= 3
  std::string SelectPath;  // <= 255
  std::string Reselect;    // "ANO" or "NE"
  std::string DataSpec;    // <= 255
  std::string LibPath;     // <= 255
  std::string ModuleName;  // <= 8
  std::string ProgPath;    // <= 255
  std::string ProgModule;  // <= 8
  std::string DataName;    // <= 8
  std::string Groups;      // <= 64, one character per user group of the task
};

// One entry of a rights file's name table.
struct TRightsName {
  std::string Name;     // <= 30
  uint16_t Number = 0;  // 1-based field number (its nibble in the group records)
};

struct TTaskInfo {
  int32_t RegNo = 0;
  std::string Name;         // <= 16
  uint8_t FlagE = 0;
  std::string LibPath;      // item D first part
  std::string ModuleName;   // item D second part (<= 16)
  std::string DataSpec;     // item F
  std::string DataDirSpec;  // item X
  std::string Caption;      // <= 60
  std::string Dir;          // <= 8
  std::string GroupText;    // every G value followed by ','
  // The rights file (Part of the rights reader): header, names, group records.
  std::array<uint8_t, 16> RightsHeader{};
  std::vector<TRightsName> RightsNames;
  uint16_t RightsGroupCount = 0;
  std::vector<std::vector<uint8_t>> RightsGroups;
  std::array<int32_t, 5> SubtaskCounts{};
  std::string FormArchive;  // <= 36
  std::string FormFile;     // <= 36
  int16_t PeriodsPerYear = 0;
  std::string VersionCode;  // <= 8
  std::string Version;      // <= 20
  std::string MailRecipients;
  std::string ExportPath;
  std::string ExportName1, ExportName2, ExportName3;  // <= 36
  std::array<std::vector<std::unique_ptr<TSubtaskDef>>, 5> Subtasks;
  uint8_t GroupPrivileged = 0;
  std::string TextM;
  uint8_t ReduceAllowed = 0;
  // Position (1-based) of the user's group among the G groups, 0 when absent.
  int32_t UserGroupNo = 0;

  int32_t GroupTextLen() const { return int32_t(GroupText.size()); }
  // Number of user groups named by the G items so far.
  int32_t GroupCount() const;
};

// The one process-wide task-info block.
extern TTaskInfo TaskInfo;

// The validity reference date: century flag '0'/'1' and YYMMDD (set by the
// attaching of task data from the current period).
extern std::string ValidityDate;

// Reads the definition of register entry RegNo into TaskInfo, then its
// rights. Failures stay in ErrorText.
void ReadTaskInfo(int regNo, bool substitute);
// Frees the group text, the rights tables and the subtasks; counts stay.
void FreeTaskInfoLists(TTaskInfo& info);
// Fills a task record from TaskInfo (nothing for nullptr).
void SetUpTaskFromInfo(TTaskRec* task, int16_t regNo, std::string_view period);
// The characters after the last '!', ':', '\' or '/' of Spec, at most 4.
std::string DataBaseNameOf(std::string_view dataSpec);
// "M<n>"/"P<n>" become the period n months before/after the current one;
// any other code is only upper-cased (at most 8 characters).
void NormalizePeriodCode(std::string& code);

// Table of active tasks.
// The first task (state not 0) of that name (case ignored) and period
// ("0" = none, compared exactly). DataPeriod := its DataPath + Period.
// Not found: nullptr, Number = count + 1.
TTaskRec* FindActiveTask(std::string_view name, std::string_view period, std::string& dataPeriod,
                         uint16_t& number);
// Appends a task in state 1 with its library and data file path; on failure the
// record is removed, the text moved to DataErrorText, nullptr, Number 0.
TTaskRec* CreateActiveTask(std::string_view name, std::string_view period, std::string& dataPeriod,
                           uint16_t& number);
// The active task of that name and period, created when missing (Created 1).
void GetActiveTask(std::string_view name, std::string_view period, std::string& dataPeriod, uint8_t& created,
                   TTaskRec*& task, uint16_t& number);
// The first active task (state not 0) of that name whatever its period.
TTaskRec* FindActiveTaskByName(std::string_view name, int16_t& number);

// Start state (tests).
void ResetTaskInfo();

// The items of a task definition and its subtasks, at the limits
// ReadTaskInfo takes them.
std::span<const KeySpec> TaskInfoKeys();

}  // namespace qvo
