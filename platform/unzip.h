// Reading zip archives on minizip and zlib: a member list, whole members read
// into memory (the form library's archive access) and the extraction of a
// whole package into a folder (task and respondent packages).
//
// Results are the unzip engine's numbers, so that callers can show them in
// their messages as before: 0 success, 3 a damaged structure or a refused
// member, 9 archive not found, 28 an output file that cannot be created,
// 39 a bad CRC, 41 an encrypted member, 42 an unknown compression method,
// 50 a full disk. UnzipErrorText gives the engine's Czech text of a number.
//
// Member names are internal text (code page 1250): names flagged as UTF-8 are
// converted, others are taken byte for byte. '\' in a stored name reads as '/'.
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
  kUnzipDiskFull = 50,
};

// The engine's Czech text of a result number ("Chyba CRC-kódu !" for 39), as
// internal text.
std::string UnzipErrorText(int code);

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
};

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
ExtractResult ExtractArchive(const std::string& archive, const std::string& folder);

}  // namespace qvo::platform
