// The handle of an open data complex (a TK3/TK2 data file with its index
// and description), the Czech texts of the engine codes, and the policy for
// lock conflicts: silent retries with short random pauses, then a question.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/descr.h"

namespace qvo {

struct TFileBlock;

// A link mark of the data links: a key text and the record it found.
struct TLinkMark {
  std::string Text;  // at most 40 bytes
  int32_t RecNo = 0;
};

constexpr int32_t kComplexBlockSize = 140001;

struct TDataComplex {
  TDataComplex() = default;
  TDataComplex(TDataComplex&&) = default;
  TDataComplex& operator=(TDataComplex&&) = default;
  // One destroyed while still listed among the open complexes leaves the
  // list, which is walked to find the files already open.
  ~TDataComplex();

  std::string Kind = "tk3";           // "tk3" or "tk2"
  TFileBlock* FileBlock = nullptr;    // nil while closed
  TKeyTable* Keys = nullptr;          // owned by the task unless Auxiliary
  TDbFieldTable* Fields = nullptr;    // owned by the task unless Auxiliary
  uint8_t KeyNo = 1;
  uint8_t State = 0;
  std::function<bool(const uint8_t*)> Filter;
  bool Auxiliary = false;
  bool BulkPending = false;
  uint8_t* Buffer = nullptr;          // current record
  int32_t BufferLength = 0;           // bytes at Buffer
  std::vector<uint8_t> SavedCopy;
  std::vector<uint8_t> ReadBack;
  int32_t RecNo = 0;
  bool AtEnd = false;
  bool Inexact = false;
  uint8_t EditMark = 0;
  bool ValidityTest = false;
  bool Reindexing = false;
  bool BlockMode = false;
  std::vector<uint8_t> Block;
  int32_t BlockCapacity = 0;
  int32_t BlockPos = 0;
  int32_t BlockCount = 0;
  int32_t BlockBytes = 0;
  std::vector<TLinkMark> LinkMarks;
  bool ReadOnlyFile = false;
  bool ReadOnly = false;
  // The data file of the last opening, kept while the complex is closed so
  // that a write refused then can name it.
  std::string DataFile;
  void* Protocol = nullptr;           // the batch run's protocol, not owned here
  bool OwnsProtocol = false;
  uint8_t BatchParam1 = 0;
  uint8_t BatchParam2 = 0;
  bool Batch = false;
  int32_t BatchWord = 0;
  bool InFlagCheck = true;

  // Auxiliary complexes own their tables and record buffer.
  std::unique_ptr<TKeyTable> OwnKeys;
  std::unique_ptr<TDbFieldTable> OwnFields;
  std::vector<uint8_t> OwnBuffer;

  // Length of the data file's records; the buffer's length while closed.
  int32_t RecordLength() const;
  bool IsTk3() const { return Kind == "tk3"; }
};

// Name put in front of the next IsamErrorText; emptied by it.
extern std::string IsamErrorFileName;
extern int32_t LastIsamErrorClass;
extern int32_t LockRetryCount;
extern int32_t LockRetryDelay;
constexpr int kLockRetryLimit = 20;
constexpr int kLockRetryDelayRange = 100;

// The bare Czech message of an engine code (code page 1250, empty when the
// code has none).
std::string IsamCodeMessage(int32_t code);
// Before + "~" + IsamErrorFileName + "~ " + message, at most 255 bytes: a
// long name is shortened in its middle, not the message.
std::string IsamErrorText(int32_t code, std::string_view before = {});
// After a failed engine call on FileBlock: the code's text into DataErrorText.
void ReportIsamError(TFileBlock* fileBlock);


bool IsPrimaryComplex(const TDataComplex* complex, const TDataComplex* taskComplex);
inline bool IsComplexFree(const TDataComplex*, std::string_view) { return true; }

// Lock calls: complexes are opened for one user, so none takes a lock.
void LockRecord(TDataComplex* c, int32_t recNo);
void UnlockRecord(TDataComplex* c, int32_t recNo);
void LockComplex(TDataComplex* c, int kind);
inline void UnlockComplex(TDataComplex*) {}
inline void ReleaseComplexLocks(TDataComplex*) {}

// True: make the same engine call again. A failure that remains is named
// after C's data file, or after Name while C is not open yet.
bool RetryOnLockConflict(TDataComplex* c, bool ask, std::string_view name = {});
bool RetryLockByName(bool ask, bool engineComplex, std::string_view name);

// Random pause source of the retry policy (0..99); tests may replace it.
void SetLockRetryRandom(std::function<int()> random);
// Sleep of the retry policy; tests may replace it.
void SetLockRetrySleep(std::function<void(int)> sleep);
// Process-wide values of this unit back to their start.
void ResetComplexState();

// Data-file header (21 bytes) read raw.
struct TComplexHeader {
  int32_t FirstFree = 0;
  int32_t NumberFree = 0;
  int32_t NumRec = 0;
  int32_t LenRec = 0;
  int32_t NumberOfKeys = 0;
  uint8_t UpdateMark = 0;
  int64_t FileSize = 0;  // of the data file, in bytes
};
bool ReadComplexHeader(const std::string& fileName, TComplexHeader& header, bool readOnly);
// How many of the last records the header counts hold nothing but zero
// bytes, read from the end until one that does not (a tail a failing disk or
// a lost write left zeroed); 0 when the file cannot be read.
int32_t ZeroRecordsAtEnd(const std::string& fileName, const TComplexHeader& header);
// True when the index must be made anew: its entry counts disagree with the
// data header's, a key header or a key's root page cannot be right, or the
// file is shorter than its key headers and pages claim. Damage, when given,
// then says what is wrong with the file (empty for counts that disagree). A
// file that cannot be read at all leaves its text in DataErrorText.
bool IndexNeedsRebuild(const std::string& indexFileName, int32_t recCount, int32_t freeCount,
                       int32_t keyCount, std::string* damage = nullptr);

}  // namespace qvo
