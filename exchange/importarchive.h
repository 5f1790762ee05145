// Import of an archive of statement data (menu command 185): every data
// section "ALL.DATA.<task>.0" of every file of a zip archive replaces the
// records of its active task. Every section is read and checked before any
// task changes; the tasks whose sections passed, or stopped on a record
// after others were read whole, are then replaced as one step.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

class TSectionFile;
struct TSectionPath;

// The menu command.
void ImportArchiveData();

// The import of a given archive, without the file choice: what the menu
// command does after it (messages through boxes, "Import dokončen !" last).
void ImportArchiveFile(const std::string& archive);

// The task of a data section "ALL.DATA.<task>.0": the parts between
// "ALL.DATA" and the period joined by their dots, as a task's name (its
// definition file's name up to the last '.') may hold dots; "" for a
// section of another period.
std::string ImportSectionTask(const TSectionPath& path);

// Makes the task of a section current and ready for its records; false
// after an error box.
bool PrepareImportTask(std::string_view sectionTaskName);

// Reads and checks the records of the section in hand for the current task
// into Records (whole record buffers; nothing is stored); Count is their
// number. DataEnded is set when a record without fields ended the data.
// Failures stay in ErrorText; when the section stops on a record, Records
// holds the records before it and nothing of that record stays pending.
void ImportSectionRecords(TSectionFile& f, bool& dataEnded, int32_t& count, std::vector<std::string>& records);

// Whether a value may be imported into DB field T of the current record:
// false with Message for a value that is not empty in a field that the
// current sheet marks not fillable (and on a data error, without one).
bool CheckImportValueRule(int t, std::string_view text, std::string& message);
// Whether IN flag C may be imported for DB field T; Filled tells whether the
// field holds a value.
bool CheckImportINRule(int t, char c, bool& filled, std::string& message);

}  // namespace qvo
