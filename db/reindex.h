// Rebuilding all indexes of a complex from its data file, and the recovery
// of a rebuild that was cut off between its renames.
#pragma once
#include <string>

#include "db/complex.h"

namespace qvo {

// True while ReIndex reads the records and loads the keys.
extern bool ReIndexRunning;
extern bool IndexesCurrent;

// Rebuilds every index of the open complex C. NameList: data, index and
// journal parts (data;index;journal). The data header is first made to agree
// with the file: the record count from the file length (a partial last
// record dropped), the free chain rebuilt from the records' first four
// bytes. Success: true, the complex open again on the same file-block
// handle field, DataErrorText empty. Failure: the text was shown, the engine
// status holds the code (10215 for a failed load), the update mark stays
// set so that the next opening rebuilds again, and C is left closed.
// Duplicates in keys without duplicates are reported, in every key.
// An empty NameList names the complex's own data and index files.
bool ReIndex(TDataComplex* c, const std::string& nameList, int flag = 1);

// A new index IndexFile for the records of DataName, a data file that may
// not be written, which is neither moved nor written: a copy of it beside the
// index is rebuilt and its index takes the old one's place. Data that the
// rebuild would change (closed uncleanly, a header that disagrees with the
// file) and an index that may not be written are refused with the file
// named. False with the text in DataErrorText (kShownText when shown).
bool RebuildIndexOfReadOnlyData(TDataComplex* c, const std::string& dataName, const std::string& indexFile);

// Text when IndexFile must be made anew but may not be written; empty when
// it may (or does not exist).
std::string ReadOnlyIndexRefusal(const std::string& indexFile);

// Ends the bulk appending of C: the records still in the block buffer (and a
// pending change of the current record) go to the end of the data file, the
// indexes are rebuilt when IndexesCurrent is false, and the complex is
// committed. False with the failure shown or in DataErrorText.
bool FinishBulkAppend(TDataComplex* c, const std::string& nameList, int flag = 1);

// Opening after a rebuild that stopped between its renames: when
// DataFileName's ".srx" exists and the data file is missing or holds no
// records, the ".srx" is renamed back over it (one atomic rename) and the
// user is told. True: a rebuild is needed. False: nothing to do, or the
// recovery failed (DataErrorText).
bool RecoverInterruptedRebuild(const std::string& dataFileName);

// The ".srx" name of a data file.
std::string SortSourceName(const std::string& dataFileName);

}  // namespace qvo
