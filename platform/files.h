// The file layer that stands in for the Windows file API: DOS error codes,
// a rename that never overwrites, private temporary files, the
// case-insensitive path resolver and safe replacement of a file's contents.
// Paths given to and returned by these routines are internal text (code
// page 1250); they convert to the file system's UTF-8 at the system call.
// Code that calls the system itself converts with PathToOs/PathFromOs.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvo::platform {

// Old DOS result codes that the failure texts name.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosDiskRead = 100,
  kDosDiskWrite = 101,
  kDosFileNotAssigned = 102,
  kDosFileNotOpen = 103,
  kDosFileNotOpenForInput = 104,
  kDosFileNotOpenForOutput = 105,
  kDosWriteProtected = 150,
  kDosDriveNotReady = 152,
};

// DOS code for an errno of an operation on Path: ENOENT gives 2 when the
// parent folder exists, else 3.
int DosErrorFromErrno(int err, std::string_view path = {});

// Internal (code page 1250) path to the file system's UTF-8 and back.
std::string PathToOs(std::string_view cp1250Path);
std::string PathFromOs(std::string_view osPath);

// The one way a name from outside (a package item, a definition, a form
// map, a config key, the user's answer, a task program's text, a record
// field, a chosen folder) reaches the disk; every call of this layer that
// takes a path goes through it, so callers cannot forget it. In order:
// - '\' reads as '/';
// - a name that exists exactly as given is returned as it is (names the
//   program makes itself keep working unchanged);
// - trailing blanks of each component are dropped, as the Windows file
//   system drops them (packages and programs written there rely on it);
// - with a Base folder the name must stay below it (ConfinedRelativeName)
//   and no component below Base may be a symbolic link; a name that leaves
//   it gives "" (errno EACCES). Base is found in its case like the rest;
// - letter case is resolved level by level: the exact component first, then
//   a case-insensitive match (code page 1250 aware; candidates sorted so
//   that the choice is stable). Components that do not exist keep their
//   spelling, so a name to be created keeps its new last component's case.
// The result uses '/'.
std::string ResolvePath(std::string_view path, std::string_view base = {});

// The lexical half of the confinement: Name as a relative name that stays
// below its base folder, '\' read as '/', "." and empty components dropped,
// trailing blanks of each component dropped unless KeepBlanks. Nothing
// (std::nullopt) for an absolute name, one with ':' (a drive or a stream), a
// NUL or a ".." component; "" for a name of no component (the base itself).
std::optional<std::string> ConfinedRelativeName(std::string_view name, bool keepBlanks = false);

// Renames From to To; fails (errno EEXIST, false) when To exists. Falls back
// to copy, sync and delete across file systems.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Keeps a damaged file aside for inspection: Path.bad, or .bad2 ... .bad99
// when earlier ones exist. The name it got; "" when none was free or the
// rename failed.
std::string RenameAsideAsBad(const std::string& path);

// The mode of a file written whole: that of the file it replaces, or 0666
// less the umask for a new one.
constexpr int kKeepMode = -1;

// True when the file at OsPath (with its stat St) is marked read-only: no
// write bit at all (which holds for root too), or this process may not
// write it.
bool ReadOnlyFile(const std::string& osPath, const struct stat& st);

// A file written whole or not at all. Create makes a temporary file in the
// target's folder that already has the final mode; a target marked read-only
// is refused (EACCES), as the rename would replace it; the caller writes through
// Write or Fd(); Commit syncs it, closes it (a failed close fails), renames it
// over the target and syncs the folder. A temporary file that is never
// committed is removed, except one the caller named (Temp): that one is only
// closed, since the caller may still read it. On failure errno says why and
// the old target is left as it was.
class TWholeFile {
 public:
  TWholeFile() = default;
  ~TWholeFile() { Abandon(); }
  TWholeFile(const TWholeFile&) = delete;
  TWholeFile& operator=(const TWholeFile&) = delete;

  bool Create(const std::string& path, int mode = kKeepMode, const std::string& temp = "");
  int Fd() const { return fd_; }
  const std::string& TempPath() const { return temp_; }
  bool Write(std::string_view data);
  bool Commit();
  // Closes without renaming; removes the temporary file unless it was named.
  void Abandon();

 private:
  std::string path_, temp_;
  int fd_ = -1;
  bool named_ = false;
};

// Writes Data to Path whole or not at all (TWholeFile). On failure the old
// file is left as it was and errno says why.
bool ReplaceFileContents(const std::string& path, std::string_view data, int mode = kKeepMode);

// The process's private temporary folder (mode 0700, removed at exit), under
// $TMPDIR or /tmp, ending in '/'. SetTempRoot changes where later ones go.
const std::string& PrivateTempDir();
void SetTempRoot(const std::string& folder);

// Creates a new empty file (mode 0600) named Prefix + unique part + Suffix in
// Folder (the private temporary folder when empty) and returns its path, or
// "" with errno set.
std::string MakeTempFile(std::string_view prefix, std::string_view suffix = "",
                         const std::string& folder = "");

bool FileExists(const std::string& path);      // a regular file
bool DirectoryExists(const std::string& path);

// stat and lstat of the file Path (internal text) names; false, errno set,
// when there is none.
bool StatPath(const std::string& path, struct stat& st);
bool LstatPath(const std::string& path, struct stat& st);

// Syncs the folder that holds Path, so that a create or rename of Path
// survives a power loss. Failures are ignored.
void SyncParentFolder(const std::string& path);

// Read or write Count bytes through the descriptor (at offset Pos for the P
// forms, which leave the file position alone), again after EINTR and partial
// transfers, and give the bytes moved. A failing call stops early with
// Err := its errno; a write that takes nothing, or a read at the end of the
// file, stops early with Err := 0. Err is 0 whenever nothing failed.
size_t WriteFully(int fd, const void* buf, size_t count, int& err);
size_t PReadFully(int fd, void* buf, size_t count, int64_t pos, int& err);

// The plain calls of the layers above, each failing first (errno set, as
// the call itself would fail) where the file-failure seam says so: OpenOs is
// ::open after EINTR, ReadSome one ::read after EINTR, UnlinkOs, RenameOs and
// MakeDirOs the calls of their names. Paths are file-system names.
int OpenOs(const std::string& osPath, int flags, int mode = 0);
ssize_t ReadSome(int fd, void* buf, size_t count);
bool UnlinkOs(const std::string& osPath);
bool RenameOs(const std::string& osFrom, const std::string& osTo);
bool MakeDirOs(const std::string& osPath, int mode);

// Count random bytes into Out from the kernel: getrandom, again after EINTR;
// where the kernel refuses it (a seccomp filter, a kernel without the call)
// the random device, read through OpenOs and ReadSome. False, errno set,
// when neither gives them.
bool RandomBytes(void* out, size_t count);

// The whole file Path (internal text) into Out; false when it cannot be
// opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
size_t PWriteFully(int fd, const void* buf, size_t count, int64_t pos, int& err);

}  // namespace qvo::platform
