#include "platform/files.h"

#include "platform/killpoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/cp1250.h"

namespace qvo::platform {

namespace {

// True, with errno set as the call itself would set it, where the file-
// failure seam fails this call.
bool FailedByTheSeam() {
  if (const int e = InjectedFileFailure()) {
    errno = e;
    return true;
  }
  return false;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::string ParentOf(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && IsSep(path[i - 1])) --i;  // trailing separators
  while (i > 0 && !IsSep(path[i - 1])) --i;
  if (i == 0) return ".";
  return std::string(path.substr(0, i));
}

bool OsDirExists(const std::string& os) {
  struct stat st;
  return ::stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False with errno set; a write that takes nothing counts as a full disk.
bool WriteAll(int fd, const char* data, size_t size) {
  int err = 0;
  if (WriteFully(fd, data, size, err) == size) return true;
  errno = err ? err : ENOSPC;
  return false;
}

// Copies a file's bytes and times into a new file; used where a rename
// cannot cross file systems.
bool CopyToNew(const std::string& osFrom, const std::string& osTo) {
  int in = ::open(osFrom.c_str(), O_RDONLY);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  int out = ::open(osTo.c_str(), O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { ok = false; break; }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), size_t(n))) { ok = false; break; }
  }
  int e = errno;
  if (ok && ::fsync(out) != 0) { ok = false; e = errno; }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out, times);
  ::close(out);
  ::close(in);
  if (!ok) {
    ::unlink(osTo.c_str());
    errno = e;
  }
  return ok;
}

struct TempState {
  std::string root;  // where the private folder goes; empty: $TMPDIR or /tmp
  std::string dir;   // internal form, ends in '/'
  pid_t owner = 0;
};

TempState& Temp() {
  static TempState s;
  return s;
}

void RemoveTempDir() {
  TempState& s = Temp();
  // A forked child (a death test, a spawned helper) must not remove the
  // parent's folder.
  if (!s.dir.empty() && s.owner == ::getpid()) {
    std::error_code ec;
    std::filesystem::remove_all(PathToOs(s.dir), ec);
  }
}

}  // namespace

int DosErrorFromErrno(int err, std::string_view path) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT:
      if (!path.empty() && !OsDirExists(PathToOs(ParentOf(path)))) return kDosPathNotFound;
      return kDosFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kDosPathNotFound;
    case EMFILE: case ENFILE: return kDosTooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EEXIST: case ETXTBSY: case EBUSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOSPC: case EFBIG: case EDQUOT: return kDosDiskWrite;
    case EROFS: return kDosWriteProtected;
    case EIO: return kDosDriveNotReady;
    default: return kDosAccessDenied;
  }
}

std::string PathToOs(std::string_view p) { return Cp1250ToUtf8(p); }
std::string PathFromOs(std::string_view p) { return Utf8ToCp1250(p); }

namespace {

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(PathToOs(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Path split at '/', each component without its trailing blanks; empty
// components dropped.
std::vector<std::string> TrimmedParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.push_back(std::move(part));
    i = j + 1;
  }
  return parts;
}

// The names of one folder by their upper case (Cp1250UpperStr, which
// Cp1250SameText compares), each to the first of its spellings in sorted
// order. Kept while the folder is the same one (device and inode) and its
// modification and change times are those seen when it was read: every
// entry made, removed or renamed in it moves its modification time.
struct FolderListing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {}, ctime {};
  std::unordered_map<std::string, std::string> byUpper;
  uint64_t used = 0;
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFolder(const FolderListing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.mtime, st.st_mtim) &&
         SameTime(l.ctime, st.st_ctim);
}

// A listing is kept only when the folder's modification time lies this far
// before the moment the reading began. Times move in the clock ticks of the
// file system (a jiffy; two seconds on some), so a change made just after
// the reading could leave the time as it was; a change made after a time
// this old cannot.
constexpr time_t kSettledSeconds = 3;
constexpr size_t kListingsKept = 64;

struct ListingCache {
  std::mutex lock;
  std::unordered_map<std::string, FolderListing> folders;  // by OS path
  uint64_t clock = 0;
};

ListingCache& Listings() {
  static ListingCache* cache = new ListingCache;  // outlives every static that resolves a name
  return *cache;
}

// Folder's entry whose name equals Part with case ignored, in Match; false
// when there is none or the folder cannot be read. Where a folder has many
// entries, a lookup of a name that is not there would read all of them each
// time: a listing is kept for a folder that has not changed.
bool FindInFolder(const std::string& folder, const std::string& part, std::string& match) {
  const std::string os = PathToOs(folder);
  const std::string upper = Cp1250UpperStr(part);
  struct stat before;
  if (::stat(os.c_str(), &before) != 0 || !S_ISDIR(before.st_mode)) return false;
  ListingCache& cache = Listings();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    const auto it = cache.folders.find(os);
    if (it != cache.folders.end()) {
      if (SameFolder(it->second, before)) {
        it->second.used = ++cache.clock;
        const auto found = it->second.byUpper.find(upper);
        if (found == it->second.byUpper.end()) return false;
        match = found->second;
        return true;
      }
      cache.folders.erase(it);
    }
  }
  struct timespec began {};
  ::clock_gettime(CLOCK_REALTIME, &began);
  DIR* d = ::opendir(os.c_str());
  if (!d) return false;
  FolderListing listing;
  while (dirent* e = ::readdir(d)) {
    std::string name = PathFromOs(e->d_name);
    if (name == "." || name == "..") continue;
    std::string& first = listing.byUpper[Cp1250UpperStr(name)];
    if (first.empty() || name < first) first = std::move(name);
  }
  ::closedir(d);
  const auto found = listing.byUpper.find(upper);
  const bool have = found != listing.byUpper.end();
  if (have) match = found->second;
  struct stat after;
  if (::stat(os.c_str(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino &&
      SameTime(after.st_mtim, before.st_mtim) && SameTime(after.st_ctim, before.st_ctim) &&
      before.st_mtim.tv_sec < began.tv_sec - kSettledSeconds) {
    listing.dev = before.st_dev;
    listing.ino = before.st_ino;
    listing.mtime = before.st_mtim;
    listing.ctime = before.st_ctim;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.folders.size() >= kListingsKept) {
      auto oldest = cache.folders.begin();
      for (auto it = cache.folders.begin(); it != cache.folders.end(); ++it)
        if (it->second.used < oldest->second.used) oldest = it;
      cache.folders.erase(oldest);
    }
    listing.used = ++cache.clock;
    cache.folders[os] = std::move(listing);
  }
  return have;
}

// Built (a folder ending in '/' or empty) + Parts, each found in its
// folder's letter case where it exists.
std::string ResolveParts(std::string built, const std::vector<std::string>& parts) {
  struct stat st;
  size_t k = 0;
  for (; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    std::string candidate = built + part;
    if (part == "." || part == ".." || ::lstat(PathToOs(candidate).c_str(), &st) == 0) {
      built = candidate + "/";
      continue;
    }
    std::string match;
    if (!FindInFolder(built.empty() ? "." : built, part, match)) break;
    built += match + "/";
  }
  for (; k < parts.size(); ++k) built += parts[k] + "/";
  return built;
}

std::string Slashed(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

std::optional<std::string> ConfinedRelativeName(std::string_view name, bool keepBlanks) {
  std::string norm = Slashed(name);
  if (norm.empty() || norm[0] == '/' || norm.find(':') != std::string::npos ||
      norm.find('\0') != std::string::npos)
    return std::nullopt;
  std::string out;
  size_t i = 0;
  while (i <= norm.size()) {
    size_t j = norm.find('/', i);
    if (j == std::string::npos) j = norm.size();
    std::string part = norm.substr(i, j - i);
    i = j + 1;
    if (!keepBlanks)
      while (!part.empty() && part.back() == ' ') part.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string ResolvePath(std::string_view path, std::string_view base) {
  std::string norm = Slashed(path);
  if (!base.empty()) {
    std::string folder = ResolvePath(base);
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    const std::optional<std::string> relative = ConfinedRelativeName(norm);
    if (!relative || relative->empty()) {
      errno = EACCES;
      return {};
    }
    const std::string exact = folder + *relative;
    std::string built;
    struct stat st;
    if (::lstat(PathToOs(exact).c_str(), &st) == 0) {
      built = exact;
    } else {
      built = ResolveParts(folder, TrimmedParts(*relative));
      built.pop_back();
    }
    // No component below the base may be a link: it could lead anywhere.
    for (size_t pos = folder.size(); pos <= built.size(); ++pos) {
      if (pos == built.size() || built[pos] == '/') {
        if (IsLink(built.substr(0, pos))) {
          errno = EACCES;
          return {};
        }
      }
    }
    return built;
  }
  if (norm.empty()) return norm;
  struct stat st;
  if (::lstat(PathToOs(norm).c_str(), &st) == 0) return norm;
  const bool absolute = norm[0] == '/';
  const bool trailing = norm.back() == '/';
  std::string built = ResolveParts(absolute ? "/" : "", TrimmedParts(norm));
  if (!trailing && !built.empty() && built.back() == '/' && built != "/") built.pop_back();
  return built;
}

namespace {

// The file-system name an OS path (UTF-8) resolves to: unchanged when it
// exists as given.
std::string ResolveOs(const std::string& osPath) {
  struct stat st;
  if (osPath.empty() || ::lstat(osPath.c_str(), &st) == 0) return osPath;
  // A name the internal code page cannot spell would come back as another
  // name: it is used as given.
  const std::string internal = PathFromOs(osPath);
  if (PathToOs(internal) != osPath) return osPath;
  return PathToOs(ResolvePath(internal));
}

// The target of a rename of From (resolved): resolved like any name, except
// that a name that finds From itself (its name in another case) keeps its
// own spelling of the last component, so that the rename changes the case.
std::string RenameTarget(const std::string& from, std::string_view to) {
  const std::string resolved = ResolvePath(to);
  if (resolved != from) return resolved;
  std::string given = Slashed(to);
  while (!given.empty() && given.back() == ' ') given.pop_back();
  const size_t slash = resolved.rfind('/');
  const size_t givenSlash = given.rfind('/');
  return resolved.substr(0, slash == std::string::npos ? 0 : slash + 1) +
         given.substr(givenSlash == std::string::npos ? 0 : givenSlash + 1);
}

}  // namespace

std::string RenameAsideAsBad(const std::string& path) {
  for (int i = 1; i <= 99; ++i) {
    std::string target = path + ".bad" + (i == 1 ? std::string() : std::to_string(i));
    if (FileExists(target)) continue;
    return RenameNoReplace(path, target) ? target : std::string();
  }
  return {};
}

bool RenameNoReplace(const std::string& fromName, const std::string& toName) {
  if (FailedByTheSeam()) return false;
  const std::string from = ResolvePath(fromName), to = RenameTarget(from, toName);
  std::string osFrom = PathToOs(from), osTo = PathToOs(to);
  if (::renameat2(AT_FDCWD, osFrom.c_str(), AT_FDCWD, osTo.c_str(), RENAME_NOREPLACE) == 0) {
    SyncParentFolder(to);
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno == EINVAL || errno == ENOSYS) {
    // The file system cannot rename without replacing: a hard link fails on
    // an existing target just the same.
    if (::link(osFrom.c_str(), osTo.c_str()) == 0) {
      ::unlink(osFrom.c_str());
      return true;
    }
    if (errno != EXDEV && errno != EPERM) return false;
  } else if (errno != EXDEV) {
    return false;
  }
  struct stat st;
  if (::lstat(osTo.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  if (!CopyToNew(osFrom, osTo)) return false;
  SyncParentFolder(to);
  ::unlink(osFrom.c_str());
  return true;
}

bool ReadOnlyFile(const std::string& osPath, const struct stat& st) {
  return (st.st_mode & 0222) == 0 || ::access(osPath.c_str(), W_OK) != 0;
}

bool TWholeFile::Create(const std::string& name, int mode, const std::string& temp) {
  Abandon();
  const std::string path = ResolvePath(name);
  const std::string osPath = PathToOs(path);
  // A file marked read-only is not written, though its folder would let the
  // rename replace it.
  if (struct stat target; ::stat(osPath.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
                          ReadOnlyFile(osPath, target)) {
    errno = EACCES;
    return false;
  }
  if (mode == kKeepMode) {
    struct stat st;
    if (::stat(osPath.c_str(), &st) == 0) {
      mode = int(st.st_mode & 07777);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = int(0666 & ~mask);
    }
  }
  named_ = !temp.empty();
  if (named_) {
    temp_ = temp;
  } else {
    const size_t sep = path.find_last_of("/\\");
    const std::string folder = sep == std::string::npos ? "./" : path.substr(0, sep + 1);
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    temp_ = MakeTempFile(".~" + name.substr(0, 40) + ".", "", folder);
    if (temp_.empty()) return false;
  }
  // The final mode before any byte: a private file is never readable by
  // others, not even for a moment.
  if (const int e = InjectedFileFailure()) {
    Abandon();
    errno = e;
    return false;
  }
  fd_ = ::open(PathToOs(temp_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode_t(mode) & 0600);
  if (fd_ < 0 || ::fchmod(fd_, mode_t(mode)) != 0) {
    const int e = errno;
    Abandon();
    errno = e;
    return false;
  }
  path_ = path;
  return true;
}

bool TWholeFile::Write(std::string_view data) { return fd_ >= 0 && WriteAll(fd_, data.data(), data.size()); }

bool TWholeFile::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  int e = InjectedFileFailure();
  bool ok = e == 0 && ::fsync(fd_) == 0;
  if (e == 0) e = errno;
  // A failed close can be the first news of a write that did not reach the disk.
  if (::close(fd_) != 0 && ok) {
    ok = false;
    e = errno;
  }
  fd_ = -1;
  if (ok && ::rename(PathToOs(temp_).c_str(), PathToOs(path_).c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    Abandon();
    errno = e;
    return false;
  }
  temp_.clear();
  SyncParentFolder(path_);
  return true;
}

void TWholeFile::Abandon() {
  const int e = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty() && !named_) ::unlink(PathToOs(temp_).c_str());
  temp_.clear();
  errno = e;
}

bool ReplaceFileContents(const std::string& path, std::string_view data, int mode) {
  TWholeFile f;
  if (!f.Create(path, mode) || !f.Write(data)) {
    const int e = errno;
    f.Abandon();
    errno = e;
    return false;
  }
  return f.Commit();
}

void SetTempRoot(const std::string& folder) {
  RemoveTempDir();
  Temp().dir.clear();
  Temp().root = folder;
}

const std::string& PrivateTempDir() {
  TempState& s = Temp();
  if (!s.dir.empty() && s.owner == ::getpid() && OsDirExists(PathToOs(s.dir))) return s.dir;
  std::string root = s.root;
  if (root.empty()) {
    const char* t = std::getenv("TMPDIR");
    root = (t && *t) ? PathFromOs(t) : "/tmp";
  }
  if (!root.empty() && !IsSep(root.back())) root += '/';
  std::string tmpl = PathToOs(root) + "qvorix-XXXXXX";
  if (::mkdtemp(tmpl.data())) {
    ::chmod(tmpl.c_str(), 0700);
    static bool registered = false;
    if (!registered) {
      std::atexit(RemoveTempDir);
      registered = true;
    }
    s.dir = PathFromOs(tmpl) + "/";
    s.owner = ::getpid();
  } else {
    s.dir.clear();
  }
  return s.dir;
}

std::string MakeTempFile(std::string_view prefix, std::string_view suffix, const std::string& folder) {
  std::string dir = folder.empty() ? PrivateTempDir() : ResolvePath(folder);
  if (dir.empty()) return "";
  if (!IsSep(dir.back())) dir += '/';
  if (FailedByTheSeam()) return "";
  std::string tmpl = PathToOs(dir) + PathToOs(prefix) + "XXXXXX" + PathToOs(suffix);
  int fd = ::mkstemps(tmpl.data(), int(PathToOs(suffix).size()));
  if (fd < 0) return "";
  ::close(fd);
  return PathFromOs(tmpl);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(PathToOs(ResolvePath(path)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) { return OsDirExists(PathToOs(ResolvePath(path))); }

bool StatPath(const std::string& path, struct stat& st) { return ::stat(PathToOs(ResolvePath(path)).c_str(), &st) == 0; }

bool LstatPath(const std::string& path, struct stat& st) {
  return ::lstat(PathToOs(ResolvePath(path)).c_str(), &st) == 0;
}

void SyncParentFolder(const std::string& path) {
  int fd = ::open(PathToOs(ParentOf(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

namespace {

// Repeats Call(done), one system call for the bytes from Done on, until
// Count bytes are moved, a call fails (Err := its errno) or moves nothing.
template <class Call>
size_t MoveFully(size_t count, int& err, Call call) {
  err = InjectedFileFailure();
  if (err) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = call(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return done;
}

}  // namespace

size_t WriteFully(int fd, const void* buf, size_t count, int& err) {
  const auto* p = static_cast<const char*>(buf);
  return MoveFully(count, err, [&](size_t done) { return ::write(fd, p + done, count - done); });
}

size_t PReadFully(int fd, void* buf, size_t count, int64_t pos, int& err) {
  auto* p = static_cast<char*>(buf);
  return MoveFully(count, err, [&](size_t done) {
    return ::pread(fd, p + done, count - done, off_t(pos + int64_t(done)));
  });
}

int OpenOs(const std::string& osPath, int flags, int mode) {
  if (FailedByTheSeam()) return -1;
  const std::string os = ResolveOs(osPath);
  int fd;
  do {
    fd = ::open(os.c_str(), flags, mode_t(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t ReadSome(int fd, void* buf, size_t count) {
  if (FailedByTheSeam()) return -1;
  ssize_t n;
  do {
    n = ::read(fd, buf, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool UnlinkOs(const std::string& osPath) {
  if (FailedByTheSeam()) return false;
  return ::unlink(ResolveOs(osPath).c_str()) == 0;
}

bool RenameOs(const std::string& osFrom, const std::string& osTo) {
  if (FailedByTheSeam()) return false;
  const std::string from = ResolveOs(osFrom);
  const bool spelt = PathToOs(PathFromOs(from)) == from && PathToOs(PathFromOs(osTo)) == osTo;
  const std::string to = spelt ? PathToOs(RenameTarget(PathFromOs(from), PathFromOs(osTo))) : ResolveOs(osTo);
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool MakeDirOs(const std::string& osPath, int mode) {
  if (FailedByTheSeam()) return false;
  return ::mkdir(ResolveOs(osPath).c_str(), mode_t(mode)) == 0;
}

bool RandomBytes(void* out, size_t count) {
  auto* p = static_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < count) {
    ssize_t n = -1;
    if (const int e = InjectedRandomFailure())
      errno = e;
    else
      n = ::getrandom(p + got, count - got, 0);
    if (n > 0) got += size_t(n);
    else if (n == 0 || errno != EINTR) break;
  }
  if (got == count) return true;
  const int fd = OpenOs("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  got = 0;
  int err = 0;
  while (got < count) {
    const ssize_t n = ReadSome(fd, p + got, count - got);
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    got += size_t(n);
  }
  ::close(fd);
  errno = err;
  return got == count;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  if (FailedByTheSeam()) return false;
  int fd = ::open(PathToOs(ResolvePath(path)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int64_t pos = 0;
  bool ok = true;
  // A file of known size is read straight into its text, at once; what it
  // holds beyond that size (a file still growing) follows in pieces.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.resize(size_t(st.st_size));
    int err = 0;
    const size_t got = PReadFully(fd, out.data(), out.size(), 0, err);
    out.resize(got);
    pos = int64_t(got);
    if (err) {
      ok = false;
      errno = err;
    }
  }
  char buf[1 << 16];
  while (ok) {
    int err = 0;
    size_t got = PReadFully(fd, buf, sizeof buf, pos, err);
    if (err) {
      ok = false;
      errno = err;
    }
    out.append(buf, got);
    pos += int64_t(got);
    if (got < sizeof buf) break;
  }
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

size_t PWriteFully(int fd, const void* buf, size_t count, int64_t pos, int& err) {
  const auto* p = static_cast<const char*>(buf);
  return MoveFully(count, err, [&](size_t done) {
    return ::pwrite(fd, p + done, count - done, off_t(pos + int64_t(done)));
  });
}

}  // namespace qvo::platform
