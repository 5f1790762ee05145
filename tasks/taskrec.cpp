/*
 * Owns the active task records and keeps the pointer and number of the current task in step with
 * them. A task's number is its place in the table plus one, so it changes when an earlier task is
 * removed, while a record's address holds until its removal. Per-task data kept elsewhere is
 * dropped through registered callbacks before the records go. The path functions build on one
 * another, from data base to period to file name.
 */
#include "tasks/taskrec.h"

#include <algorithm>

#include "db/engine_files.h"
#include "platform/cp1250.h"
#include "tasks/dataswap.h"

namespace qvo {

std::vector<std::unique_ptr<TTaskRec>> ActiveTasks;
TTaskRec* CurrentTask = nullptr;
uint16_t CurrentTaskNo = 0;
std::string CurrentTaskName;
std::string CurrentPeriod;
uint8_t TaskAbort = 0;
uint8_t WalkStop = 0;
std::vector<uint8_t> ShadowRecord;

namespace {

// Constructed on first call, so a unit may register from its own static initializer whatever the
// order of initialization.
std::vector<TTaskSideTableDrop>& SideTableDrops() {
  static std::vector<TTaskSideTableDrop> drops;
  return drops;
}

void DropSideTables(const TTaskRec* task) {
  for (TTaskSideTableDrop drop : SideTableDrops()) drop(task);
}

}  // namespace

void RegisterTaskSideTable(TTaskSideTableDrop drop) {
  auto& drops = SideTableDrops();
  if (drop && std::find(drops.begin(), drops.end(), drop) == drops.end()) drops.push_back(drop);
}

std::string TaskDataBase(const TTaskRec& t) {
  const std::string& s = t.DataSpec;
  // "/u/vyk" is returned as it stands; "vyk" and "/u!vyk" both give DataDir + DataBaseName. The
  // empty test must come before s[0].
  const bool full = !s.empty() && s.find('!') == std::string::npos &&
                    (s[0] == '/' || s.find(':') != std::string::npos);
  return full ? s : t.DataDir + t.DataBaseName;
}

std::string TaskPeriodBase(const TTaskRec& t) { return TaskDataBase(t) + t.Period; }

std::string TaskIndexBase(const TTaskRec& t) {
  return t.DataFileDir.empty() ? TaskPeriodBase(t) : t.DataFileDir + t.DataBaseName + t.Period;
}

std::string TaskDataFile(const TTaskRec& t, std::string_view ext) { return TaskPeriodBase(t) + "." + std::string(ext); }

std::string TaskComplexNameList(const TTaskRec& t) {
  std::string list = NameListWord(TaskPeriodBase(t), kExtData);
  if (!t.DataFileDir.empty()) list += ";" + NameListWord(TaskIndexBase(t), kExtIndex);
  return list;
}

std::string TaskStateText(int state) {
  static const char* const kTexts[16] = {
      "nulový stav",       "inicializováno",     "struktura ze SSD",   "struktura z TKD",
      "struktura TOSK1",   "",                   "přeloženo ze SSD",   "načteno z knihovny",
      "=PLNĚ AKTIVNÍ=",    "=PLNĚ AKTIVNÍ=",     "redukovaně aktivní", "aktivní bez SSD",
      "aktivní - TOSK1",   "=TRVALE MAXIMALIZ.=", "odloženo z paměti", "chyba"};
  std::string text = (state >= 0 && state < 16) ? Cz(kTexts[state]) : std::string();
  // Padded after the conversion, so that 20 counts single-byte characters.
  text.resize(20, ' ');
  return text;
}

TTaskRec* ActiveTask(int n) {
  if (n < 1 || n > int(ActiveTasks.size())) return nullptr;
  return ActiveTasks[n - 1].get();
}

uint16_t FindActiveTaskNo(const TTaskRec* task) {
  if (!task) return 0;
  for (size_t i = 0; i < ActiveTasks.size(); ++i)
    if (ActiveTasks[i].get() == task) return uint16_t(i + 1);
  return 0;
}

uint16_t AppendActiveTask(TTaskRec*& task) {
  // Each record has its own heap block, so pointers to it survive growth of the vector and removal
  // of other tasks.
  ActiveTasks.push_back(std::make_unique<TTaskRec>());
  task = ActiveTasks.back().get();
  return uint16_t(ActiveTasks.size());
}

void RemoveActiveTask(int n) {
  if (n < 1 || n > int(ActiveTasks.size())) return;
  // A later task may be given the same address: nothing of this one may stay.
  DropSideTables(ActiveTasks[n - 1].get());
  if (CurrentTask == ActiveTasks[n - 1].get()) {
    CurrentTask = nullptr;
    CurrentTaskNo = 0;
  }
  ActiveTasks.erase(ActiveTasks.begin() + (n - 1));
  // With task 3 current, removing task 1 makes it number 2.
  CurrentTaskNo = FindActiveTaskNo(CurrentTask);
}

void SetCurrentTask(TTaskRec* task) {
  CurrentTask = task;
  // A task outside the table becomes current with number 0. CurrentTaskName and CurrentPeriod are
  // left as they were.
  CurrentTaskNo = FindActiveTaskNo(task);
}

void ResetTaskState() {
  // Runs while the records still exist. The registrations themselves outlast the reset.
  DropSideTables(nullptr);
  CurrentTask = nullptr;
  CurrentTaskNo = 0;
  ActiveTasks.clear();
  CurrentTaskName.clear();
  CurrentPeriod.clear();
  TaskAbort = 0;
  WalkStop = 0;
  ShadowRecord.clear();
  ResetDataSwapState();
}

}  // namespace qvo
