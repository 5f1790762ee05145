// Check runs: the task's check program over a whole batch of statements (or
// over the records a previous run found erroneous), the error files of the
// run and the listing of erroneous records into the protocol.
//
// Error files lie in the user folder, named by the task's data-file base
// name and period in lower case: ".erk" holds the previous run's record
// numbers (int32 little-endian, no header, in run order), ".erq" the ones
// this run finds. A clean run renames ".erq" over ".erk" in one step.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/protokol.h"
#include "lang/progtypes.h"
#include "platform/files.h"

namespace qvo {

// Writes the readable overview of the current record of the current task
// into the protocol (the statement editor connects it; empty: nothing).
extern std::function<void(TProtokol& protocol)> WriteRecordOverview;

// The state of one check run.
struct TCheckRun {
  TTaskProgram& program;
  TProtokol protocol;
  std::string erkName, erqName;
  int erkFd = -1;
  platform::TWholeFile erq;  // written as ".erq", committed as ".erk"
  int32_t recordsRun = 0, errorRecords = 0;
  // Records whose changes by the program data that may only be read refused.
  int32_t refusedWrites = 0;
  std::string refusedText;  // the refusal's ": datový komplex ... je jen pro čtení."
  // The record the per-record section was given, and whether the section
  // deleted it (DELREC): a deleted record is neither listed nor written, as
  // the record current after it is its neighbour.
  int32_t recordChecked = 0;
  bool recordDeleted = false;
  bool errorFileFailed = false;
  bool locked = false;
  bool replaced = false;  // ".erq" became ".erk"
  explicit TCheckRun(TTaskProgram& p) : program(p) {}
};

// The check run. Count 0 shows the protocol-output choice first; on return
// Count holds the number of erroneous records. Messages end in the protocol
// or, when it cannot take them, in the error box.
void RunCheckProgram(std::string_view title, std::string_view library, uint8_t memberType, int32_t& count,
                     bool errorsOnly, std::string_view programName);

// The two record loops, the count after each record and the listing
// (mode 1 right after an erroneous record, mode 2 at the end of the run).
void CheckAllRecords(TCheckRun& run);
void RecheckErrorRecords(TCheckRun& run);
void CountCheckedRecord(TCheckRun& run);
void ListErrorRecords(TCheckRun& run, int mode);

// Error-file names and batch mode of the task's complex around the run.
bool LockCheckFiles(TCheckRun& run);
void UnlockCheckFiles(TCheckRun& run);

// The error files' common name (without extension) of the current task.
std::string ErrorFileBaseName();

}  // namespace qvo
