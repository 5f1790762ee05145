// Statements by their identifier: the record of a statement found from the
// parts of its identifier, whether the current record carries them, the
// record of a new statement with its identifier filled, and the statements
// of a whole year for one respondent.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/taskrec.h"

namespace qvo {

// The respondent row of an IČO in the product configuration: its 4-character
// code and its code text. The application shell installs it; false when the
// configuration does not list the IČO.
using TRespondentLookup = std::function<bool(std::string_view ico, std::string& code4, std::string& codeText)>;
extern TRespondentLookup RespondentLookup;

// Record number of the statement (the complex ordered by its identifier
// key), -1 when absent.
int32_t FindStatementRecord(TTaskRec* task, const std::vector<std::string>& parts);
bool IdentMatchesRecord(TTaskRec* task, const std::vector<std::string>& parts);
// The identifier parts of the task's current record, in the order of its
// identifier's components: what FindStatementRecord takes for the primary
// task and for the further tasks of its set.
std::vector<std::string> CurrentStatementParts(TTaskRec* task);
// Puts the statement's identifier (the primary task's parts) into the
// task's current record, as its record of that statement holds it; the
// record's state and edited mark stay as they were. False when a part does
// not fit its field (cut, it would name another statement).
bool PutStatementIdent(TTaskRec* task, const std::vector<std::string>& parts);
// Creates the record of a new statement, with the further character fields
// Extra (field number, value) stored in the same write; its record number or
// -1 (with ErrorText or DataErrorText).
int32_t GenerateStatementRecords(TTaskRec* task, const std::vector<std::string>& parts,
                                 const std::vector<std::pair<int32_t, std::string>>& extra = {});
// Creates the statements of every period of Year for the respondent IČO
// unless the year's last statement exists.
void GenerateYearStatements(TTaskRec* task, std::string_view year, std::string_view ico);

}  // namespace qvo
