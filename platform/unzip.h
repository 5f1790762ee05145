// Zip archives on minizip and zlib: a member list, whole members read into
// memory (the form library's archive access), the extraction of a whole
// package into a folder (task and respondent packages, imported archives),
// and packing files into a new archive (exports).
//
// Results of reading are the unzip engine's numbers, so that callers can
// show them in their messages as before: 0 success, 3 a damaged structure or
// a refused member, 9 archive not found, 28 an output file that cannot be
// created, 39 a bad CRC, 41 an encrypted member without a password, 42 an
// unknown compression method, 44 a missing or wrong password, 50 a full
// disk. UnzipErrorText gives the engine's Czech text of a number. Packing
// gives the zip engine's numbers (ZipErrorText).
//
// Member names are internal text (code page 1250): names flagged as UTF-8,
// and unflagged names that are valid UTF-8 with bytes above 127 (what Linux
// tools write), are converted; other names are taken byte for byte. '\' in
// a stored name reads as '/'.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::platform {

enum UnzipResult : int {
  kUnzipOk = 0,
  kUnzipDamaged = 3,       // damaged structure, a refused name, data past the declared size
  kUnzipNoMemory = 4,
  kUnzipNotFound = 9,      // the archive (or a member asked for) does not exist
  kUnzipCreateFailed = 28, // an output file or folder cannot be created or written
  kUnzipBadCrc = 39,
  kUnzipEncrypted = 41,
  kUnzipUnknownMethod = 42,
  kUnzipBadPassword = 44,  // the password is missing or wrong (the check byte disagrees)
  kUnzipDiskFull = 50,
};

// Results of packing: the zip engine's numbers.
enum ZipResult : int {
  kZipOk = 0,
  kZipNoMemory = 4,
  kZipNothingToDo = 12,     // no file to pack
  kZipReadFailed = 11,      // an input file cannot be read
  kZipWriteFailed = 14,     // the archive cannot be written (a full disk)
  kZipCreateFailed = 15,    // the archive cannot be created
  kZipBadParameters = 16,   // two files of one base name
  kZipFileNotFound = 18,    // an input file is missing or not readable
};

// The engine's Czech text of a result number ("Chyba CRC-kódu !" for 39), as
// internal text.
std::string UnzipErrorText(int code);
// "Archiv <Archive>, soubor <Member> : chyba (<Reason>) !": a member that is
// refused or cannot be read, both names marked.
std::string MemberFailureText(std::string_view archive, std::string_view member, std::string_view reason);
// The zip engine's Czech text of a packing result ("Nelze založit výstupní
// soubor !" for 15).
std::string ZipErrorText(int code);

// The engine's text of a message code (its string table); "????" for a code
// it does not know. Some texts hold the two characters '\' 'n' literally.
std::string ArchiveMessageText(int code);

// The engines talk to the program through a message callback: the message
// id, the message box style the engine wants (Windows MB_* bits), the result
// (a Windows button number, IDOK 1 ... IDNO 7), a text buffer, a second value
// and a value. It returns the result it stored.
using ArchiveMessageFn = std::function<int(int id, unsigned type, int& result, std::string& text,
                                           int second, int value)>;
// The program's answers in Czech through the user-interface port: disk
// prompts, errors by number (the zip or the unzip table), warnings, and the
// text of a message code (id 13, no box).
int ZipMessageCallback(int id, unsigned type, int& result, std::string& text, int second, int value);
int UnzipMessageCallback(int id, unsigned type, int& result, std::string& text, int second, int value);

struct ZipEntry {
  std::string name;          // stored name with '\' read as '/'
  uint64_t size = 0;         // declared uncompressed size
  uint64_t packedSize = 0;   // declared compressed size
  uint32_t crc = 0;
  uint32_t dosDateTime = 0;  // DOS date in the high word, time in the low word
  int method = 0;            // 0 stored, 8 deflated
  bool isDirectory = false;  // the name ends in '/'
  bool isLink = false;       // made on Unix as a symbolic link (or another non-file)
  bool encrypted = false;
  bool nameKept = true;      // false: a character of the name has no code page 1250 byte
  bool dataDescriptor = false;  // flag bit 3: the password check byte is the time's high byte
};

// True when the member claims more unpacked bytes than its packed bytes can
// give (deflate gives at most 1032 for each, storing one): such a member is
// damaged, and its claim must take no room before the data show it false.
bool ClaimsMoreThanItPacks(const ZipEntry& e);

// Folds a member name for lookups: '\' to '/', then the upper case of code
// page 1250. Two names that fold alike are the same member to a lookup.
std::string FoldMemberName(std::string_view name);

// Checks that a member name is a relative path that stays under its base
// folder: not empty, no leading '/', no drive prefix ("C:"), no ':' at all,
// no ".." component, no NUL. "." components and doubled separators are
// dropped. Gives the clean relative path ('/'-separated; a folder keeps its
// trailing '/'), or "" when the name is refused.
std::string ConfinedMemberPath(std::string_view name);

// One open archive, read only. Not copyable; movable through unique_ptr.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive and reads its central directory. 0, 9 (missing or not
  // readable) or 3 (not a zip archive, or its directory is damaged).
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  const std::string& path() const { return path_; }

  const std::vector<ZipEntry>& Entries() const { return entries_; }

  // The password that encrypted members are read with (internal text, taken
  // byte for byte). Without one they give 41; with a wrong one 44. The
  // archive keeps its own copy and zeroes it when it is replaced and when the
  // archive goes.
  void SetPassword(const std::string& password);

  // Index of the member whose name folds like Name (FoldMemberName), or -1.
  // When several do, the first in the archive's order.
  int Find(std::string_view name) const;

  // Reads member Index whole into Out, checking its size and CRC. 0, 3
  // (damaged, or the data run past the declared size), 39, 41, 42, or 9 for
  // an index out of range. Out is empty unless the result is 0.
  int Read(size_t index, std::string& out);

  // Streams member Index to Sink in pieces, with the same checks as Read.
  // A false from Sink stops with the result Sink stored in SinkError.
  int ReadTo(size_t index, const std::function<bool(const char*, size_t)>& sink, int* sinkError = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  std::string password_;
  std::vector<ZipEntry> entries_;
};

struct ExtractResult {
  int code = kUnzipOk;
  std::string member;          // the member that failed, when one did
  std::vector<std::string> written;  // paths written (success only), internal text
};

// Extracts every member of Archive into Folder (which must exist), keeping
// the archive's folders and overwriting existing files (an existing file of
// another case is the one overwritten). All or nothing: every name is checked
// first (links and names leaving Folder are refused with 3), the declared
// sizes are compared with the free space (50), every member goes to a private
// temporary file beside its target and is checked (size, CRC), and only when
// all passed are they renamed into place. Files get the member's date.
//
// Names that would become one file (two members alike but for case, or a
// name that cannot be kept in code page 1250) refuse the whole archive (3).
// The entry "./" is Folder itself. Every folder created or written into is
// synced once the members are in place.
struct ExtractOptions {
  std::string password;    // decrypts encrypted members (44 when wrong)
  // Each member lands in Folder under its base name (after the last '/' or
  // '\'); folder entries are skipped. Base names that are empty, "." or "..",
  // hold a control character or a drive (':'), or repeat another member's
  // name (case ignored) refuse the whole archive (3).
  bool baseNames = false;
  uint64_t maxTotal = 0;   // declared sizes above this in all refuse the archive (3); 0 no cap
};
ExtractResult ExtractArchive(const std::string& archive, const std::string& folder,
                             const ExtractOptions& options = {});

// Zeroes a copy of a password before it is freed, and empties it.
void WipePassword(std::string& password);

// The cap of imported archives: 1 GiB of members in all.
constexpr uint64_t kImportArchiveCap = uint64_t(1) << 30;

// Removes the private staging folders (".qvo-unzip-*") that an extraction
// stopped by a crash left in Folder. Only real folders of that name go.
void RemoveStaleStaging(const std::string& folder);

// Packs Files into a new archive (replacing an old one only once the new
// one is complete and has passed a test): each under its base name, with
// its date, deflated at level 5, and encrypted with the traditional zip
// cipher when Password is not empty. Two files of one base name (case
// ignored) are refused (16). Failures are reported through OnMessage (id 11
// with the result) when one is given; the result is the zip engine's number.
int PackArchive(const std::string& archive, const std::vector<std::string>& files,
                const std::string& password, const ArchiveMessageFn& onMessage = {});

// Reads every member to its end with the password, checking sizes and CRCs
// (the engine's "test" run). 0, or the unzip number of the first member that
// fails (its name in *Member).
int TestArchive(const std::string& archive, const std::string& password, std::string* member = nullptr);

}  // namespace qvo::platform
