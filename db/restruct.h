// Structure comparison, conversion and restructuring of data complexes: the
// structure stored with the data (".tkd") against the one the task expects,
// the question when they differ, the listing of the differences, a new empty
// complex in place of one whose record length is wrong, and the
// restructuring, which sets the old complex aside under the name RESTRUCT,
// converts every live record field by field into the new complex, writes a
// protocol (".msg") and keeps the old data as ".ur1" and the old description
// as ".1md".
//
// The old records are never lost: until the new complex is complete they
// stay in the RESTRUCT files, which nothing deletes; the opening of the
// complex they belong to (named in "restruct.own" beside them) asks whether
// to put them back.
#pragma once
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/complex.h"
#include "db/descr.h"

namespace qvo {

// 0 equal, 1 field counts differ, 2 a field differs, 3 a key differs.
uint8_t CompareStructures(const TKeyTable* keysA, const TKeyTable* keysB, const TDbFieldTable* fieldsA,
                          const TDbFieldTable* fieldsB);

struct TFieldConversion {
  bool HasTarget = false;
  uint16_t Size = 0;
  uint8_t Kind = 0;
  char TargetType = 0;
  uint16_t TargetLength = 0;
  int32_t TargetOffset = 0;
  uint16_t TargetField = 0;
  uint8_t TargetDecimals = 0;
};

// The conversion kind by source and target type letters.
uint8_t ConversionKind(char source, char target);
// One entry per old field, by name.
std::vector<TFieldConversion> BuildConversionMap(const TDbFieldTable& oldFields, const TDbFieldTable& newFields);

// What ConvertRecord needs besides the buffers.
struct TConvertContext {
  int32_t RecNo = 0;       // old record number for the messages
  bool Tk3 = true;
  bool HasCase = false;    // the task has a CASE field
  // Messages (each "\r\n" + text) for the protocol.
  std::function<void(const std::string&)> Message;
  // Checks a new value of the task's CASE field in the new record (Record,
  // Length bytes; target field, offset, type, length); a text left in
  // DataErrorText refuses the record.
  std::function<void(uint8_t* record, int32_t recordLength, int field, int32_t offset, char type, int length)>
      CaseCheck;
};
// Converts the old record into the new buffer (which holds a blank new
// record). DataErrorText "INVALID_CASE ..." when the record is refused.
void ConvertRecord(const uint8_t* oldBuf, const TDbFieldTable& oldFields, uint8_t* newBuf,
                   const TDbFieldTable& newFields, const std::vector<TFieldConversion>& map,
                   const TConvertContext& ctx);

// Date texts: the format ("10-3-6" ...) and status (-1 invalid) of a text
// without blanks, which may get a leading "0" or one after a separator.
void AnalyseDateText(std::string& text, size_t maxLen, std::string& format, int& status, char& separator);
int32_t DateTextToDayNumber(char separator, std::string_view format, std::string_view text);

// A number of the floating type Type (O, R, S or X) as a converted C value
// shows it: plain decimal, no exponent, the fewest digits that give the
// stored value back (at most 15, 12 for R, 7 for S, 18 for X).
std::string PlainDecimal(long double v, char type = 'O');

// True when a line of the text file, without blanks and control characters
// and upper-cased, contains Tag + Name + ";".
bool FileHasTaggedName(const std::string& fileName, std::string_view name, char tag);

// The side-by-side listing of two field tables (A expected, B stored), shown
// in the file viewer, or printed under a heading.
void ListStructureComparison(const TDbFieldTable* a, bool print, const TDbFieldTable* b);
// The lines of that listing.
std::vector<std::string> StructureComparisonLines(const TDbFieldTable& a, const TDbFieldTable& b);

// C's description. Opened with its own tables (Auxiliary): read from the
// ".tkd" of NameList's first element (OwnTables 1; an older format is
// rewritten in the current one). Otherwise the current task's tables,
// shared (OwnTables 0; false when the task has none).
bool AttachOwnDescription(const std::string& nameList, TDataComplex* c, uint8_t& ownTables);
// Reads C's own tables from Tkd; with RewriteOlder a description in the
// older format is rewritten in the current format once it has been read.
void ReadOwnDescription(const std::string& tkd, TDataComplex* c, bool rewriteOlder = true);

// A fresh name T (folder and stem, no extension) in Folder for a temporary
// complex whose files do not exist yet. Temp is the temporary file that
// reserves the stem; the caller removes it. False: no name; where Temp is
// empty its box has been shown (DataErrorText holds kShownText).
bool FreshComplexName(const std::string& folder, std::string& temp, std::string& t);

// Deletes the index file of Name (extension "tkx"); false with the file
// name + " nelze zrušit" in DataErrorText.
bool DeleteIndexFile(const std::string& name);
// Makes an empty index file IndexName.tkx for C's keys. The engine makes an
// index only together with a data file, so a temporary complex beside it
// is created and its data file deleted; DataName's header then names that
// index (its key count, update mark 0). A failure is shown and leaves the
// already-shown text in DataErrorText.
void RecreateIndexFile(TDataComplex* c, const std::string& dataName, const std::string& indexName);

// Process-wide state.
extern bool RestructureRequested;
extern bool RestructureGlobal;

// The menu when the stored structure differs.
void HandleStructureMismatch(TDataComplex* c, const std::string& nameList, const TKeyTable* descKeys,
                             const TDbFieldTable* descFields);
// Compares C's tables with its stored description (TkdName); Rebuild is set
// when only a key differs. NameList is the opening's, where the mismatch
// menu makes a new empty complex.
void CheckComplexAgainstDescription(TDataComplex* c, const std::string& tkdName, const std::string& nameList,
                                    bool& rebuild);
// Asks whether to replace a complex whose record length is wrong by a new
// empty one (the old data file kept as ".old"); one that may not be written
// is refused with a text naming the file.
void ReplaceBadLengthComplex(TDataComplex* c, const std::string& nameList);

// The RESTRUCT names beside the complex's data and index (the base names
// without extension: only the last component's extension is dropped), and
// the data extension of the complex (tk3 or tk2), fixed for the whole run:
// the openings within it switch the process-wide one.
struct TRestructNames {
  std::string Base, IndexBase, OldData, OldIndex;  // bases without extension
  std::string Ext;
};
TRestructNames RestructNamesOf(const std::string& nameList);

// An opening finds RESTRUCT files of an interrupted restructuring of this
// complex: asks whether to put the old files back (yes: they are back and
// true). No: DataErrorText names the files and false. Leftovers whose note
// names another complex of the folder, or that have no note while this
// complex has its data file, are left alone (true).
bool RecoverInterruptedRestructure(const std::string& nameList);

// The old complex as a restructuring reads it: its description and its data
// file (records in physical order after the 21-byte header).
struct TRestructSource {
  TRestructNames Names;
  std::unique_ptr<TKeyTable> Keys;
  std::unique_ptr<TDbFieldTable> Fields;
  std::ifstream Data;  // at the first record (after a header slot of RecLen bytes)
  int32_t Count = 0;   // the header's record count
  int32_t RecLen = 0;  // and record length
  // Of data cut short: the count the header gave, more than the whole
  // records the file holds, which Count then is (-1: not cut short).
  int32_t HeaderCount = -1;
};

// Sets the old files of the complex aside under the RESTRUCT names (the data
// file first: from then on an interrupted run is recognised by it) and opens
// them as Source. Refused while RESTRUCT files of an earlier run exist: they
// may be the only copy of its records and are never deleted. False with
// DataErrorText; files renamed before a failure keep their RESTRUCT names
// (the next opening offers to put them back). Tk3: the old records carry IN
// flags.
bool OpenRestructSource(const std::string& nameList, bool tk3, TRestructSource& source);

// The whole restructuring of C (open for nothing yet, with the task's
// tables): old files set aside, new complex made and filled, old files
// kept as ".ur1"/".1md". False with the failure in DataErrorText (or shown);
// a protocol that cannot be opened refuses the run before anything moves,
// and one whose writing fails ends it.
bool RestructureComplex(TDataComplex* c, const std::string& nameList);

// Whether a restructuring runs: the openings within it leave the tasks to
// the opening that started it.
bool InRestructure();

// The records converted by the last restructuring (read, deleted, moved).
struct TRestructCounts {
  int32_t Read = 0, Deleted = 0, Transferred = 0;
};
const TRestructCounts& LastRestructCounts();

// What the restructuring needs from the task layer.
struct TRestructPort {
  bool HasCase = false;
  // As TConvertContext::CaseCheck.
  std::function<void(uint8_t* record, int32_t recordLength, int field, int32_t offset, char type, int length)>
      CaseCheck;
  std::function<bool()> TaskHasCase;
};
TRestructPort& RestructPort();

// Test hooks: called after every converted record, and after each step that
// moves files (numbered from 1 in the order of the run), so that a test may
// stop the run there.
extern std::function<void(int32_t)> RestructRecordHook;
extern std::function<void(int)> RestructStageHook;

}  // namespace qvo
