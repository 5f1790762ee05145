// Export of statements to the authority: the two text files of one export
// (the sectioned data file and the keyword index file), their fixed names
// with the user code, and the one export command that checks, numbers,
// writes, packs, armours and delivers them (to a folder or by mail).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

class TDataINavigSupp;
class TSectionFile;
struct TTaskRec;

// The user code of export names: the CRC-32 (published table, start value 0,
// no final inversion) of the stored UzivId, 8 lower-case hex digits. A
// missing UzivId is made from 16 random bytes and kept: in the machine's
// registry key, or when that cannot be written in a key of the user's kept
// apart from the mail settings (kUserIdRegistryKey), so that the code stays
// the same from one export to the next. Empty, with ErrorText, when a key
// that may hold it failed while read or a new one cannot be made.
std::string GetUserIdCode();
inline constexpr std::string_view kUserIdRegistryKey = "SOFTWARE\\Valcor Software s.r.o.\\Qvo32-UzivId";
// The code of a given UzivId text ("123456789" gives "2dfd2d88").
std::string UserIdCodeOf(std::string_view value);

// Folder + code1 "_" period letter "_" form "_" IČO "_" code2 "_" user code
// "_" sequence number (at least 3 digits) "_mbi" + Suffix + ".txt", for the
// statements Keys of the current task (active task 1 for IcoProd). False
// with ErrorText when a name part taken from the task or the statements
// carries a folder ('/', '\' or "..").
bool BuildExportFileName(const TDataINavigSupp& s, const std::vector<std::string>& keys, std::string_view folder,
                         std::string& name, std::string_view userCode, int32_t sequence, std::string_view suffix);

// The index file's name of a data file: the character before the last '.'
// becomes '&'.
std::string ExportIndexFileName(std::string_view dataFile);

// The field-definition section "ALL.RECORD.<task>" of task T: one line per
// DB field, then for a TK3 complex one line per field's IN flag.
void WriteRecordSection(TSectionFile& f, TTaskRec& t);

// Writes the index file of Keys ("IcoProd=", "PocetVet=", one ListLine per
// statement). False with ErrorText.
bool WriteExportIndexFile(const TDataINavigSupp& s, const std::vector<std::string>& keys,
                          const std::string& indexFile);

// Writes the data file and the index file of the statements Keys of the
// main task (active task 1) and its companion tasks. Both files are made
// readable by the user only. A statement the main task does not hold stops
// the export with "Věta s klíčem %s nebyla nalezena !". False with
// ErrorText left for the caller.
bool WriteExportFiles(TDataINavigSupp& s, const std::vector<std::string>& keys, const std::string& dataFile,
                      const std::string& indexFile);

// Packs Files (no cap on their number) into Target + ".blb" with Password,
// tests the archive, armours it into Target and deletes the archive. Every
// failure is shown; false then.
bool PackExportFiles(const std::vector<std::string>& files, const std::string& password, const std::string& target);

// The export command over the statements Keys of the main task: check
// question, target choice, sequence number, files, packing, delivery, state
// file. True when the export file was made and delivered or kept.
bool ExportStatements(TDataINavigSupp& s, const std::vector<std::string>& keys, void* owner = nullptr);

// The result window of an export (three lines, the second the file name).
void ShowExportInfo(const std::string& first, const std::string& second, const std::string& third);

// The export's folder: the user folder's "exporty/", made when missing;
// the task's folder when it cannot be made.
std::string ExportFolder();

}  // namespace qvo
