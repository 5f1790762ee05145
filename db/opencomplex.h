// Opening, creating and closing data complexes: the kind (TK3 or TK2), the
// description from the task or the complex's own ".tkd", creation of a
// missing complex, the record-length test, index rebuilds, positioning on
// the first record with key 1 as the order; the list of open complexes and
// the saving and restoring of a complex's position.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/complex.h"
#include "db/recordlayer.h"

namespace qvo {

extern std::vector<TDataComplex*> OpenComplexes;
extern std::string CurrentDataExt;  // "tk3" or "tk2"

// What the opening needs from the task layer, which installs it.
struct TOpenComplexPort {
  std::function<bool()> HasCurrentTask;
  std::function<int()> CurrentTaskDataKind;
  // The current task's record buffer and its length.
  std::function<bool(uint8_t*&, int32_t&)> CurrentTaskRecordBuffer;
  // The module is described by its SSD in the library (tagged "*").
  std::function<bool(const std::string& library, const std::string& module)> ModuleHasSsd;
  // Gives C the current task's field and key tables (shared with the task);
  // false when the task has none.
  std::function<bool(TDataComplex*)> ShareTaskTables;
  // Compares C's description with the stored ".tkd" (may ask for an index
  // rebuild); NameList is the opening's (data;index). Without it a missing
  // ".tkd" is written from C's tables.
  std::function<void(TDataComplex*, const std::string& tkdName, const std::string& nameList, bool& rebuild)>
      CheckAgainstDescription;
  // Offers to replace a complex whose record length is wrong.
  std::function<void(TDataComplex*, const std::string& nameList)> ReplaceBadLengthComplex;
  // Every active task uninstalled, their complexes closed.
  std::function<void()> UninstallTasks;
  // The current task's field and key tables freed (closing its primary complex).
  std::function<void(TDataComplex*)> FreeTaskTables;
};
TOpenComplexPort& OpenComplexPort();

void ResetOpenComplexState();

void PrepareComplexFile(TDataComplex* c, std::string& nameList, int part, bool create,
                        std::string_view extension);
void CreateComplexHook(const std::string& nameList, TDataComplex* c);
void CreateComplex(TDataComplex* c, const std::string& nameList, const TKeyTable* keys,
                   const TDbFieldTable* fields);
void OpenDataComplex(TDataComplex* c, std::string nameList, bool auxiliary, std::string_view module,
                     std::string_view library, bool ownBuffer);
void CloseDataComplex(TDataComplex* c);
// Where a complex stands, kept across a search of its own records; a blank
// new record is kept whole with it (it has no stored record to return to).
struct TComplexPosition {
  int KeyNo = 0;
  int32_t RecNo = 0;
  uint8_t State = 0;
  bool AtEnd = false;
  TNewRecordImage NewRecord;
};
TComplexPosition SaveComplexPosition(const TDataComplex* c);
void RestoreComplexPosition(TDataComplex* c, const TComplexPosition& p);
// As SaveComplexPosition, with a change pending on the record held aside in
// the position (see HoldPendingRecord): a search before the restore neither
// writes it nor loses it.
TComplexPosition HoldComplexPosition(TDataComplex* c);
void RefuseSsdFromTkd();

// A file is read-only when the owner's write permission is off or this user
// may not open it for writing. Failed: its attributes could not be read.
bool FileIsReadOnly(const std::string& path, bool& failed);

// A folder is read-only when the owner's write permission is off or this
// user may not make files in it.
bool FolderIsReadOnly(const std::string& folder);

// The record length a description gives (fields' flags in TK3), without the
// minimum of 21.
int64_t ExpectedRecordLength(const TDbFieldTable& fields, bool tk3);

}  // namespace qvo
