#include "platform/unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/zipcipher.h"

namespace qvo::platform {

std::string FoldMemberName(std::string_view name) {
  std::string s = Cp1250UpperStr(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string ConfinedMemberPath(std::string_view name) {
  // Member names keep their blanks: they are compared and extracted as stored.
  const std::optional<std::string> relative = ConfinedRelativeName(name, true);
  if (!relative || relative->empty()) return "";
  const bool folder = name.back() == '/' || name.back() == '\\';
  return folder ? *relative + '/' : *relative;
}

void WipePassword(std::string& password) {
  // The whole buffer: a shorter text assigned over a longer one leaves the
  // longer one's tail behind its end.
  explicit_bzero(password.data(), password.capacity());
  password.clear();
}

// Deflate gives at most 1032 bytes for each packed byte (and a stored
// member its packed bytes): a member that claims more is damaged, and its
// claim must not take room before the data show it false.
bool ClaimsMoreThanItPacks(const ZipEntry& e) {
  constexpr uint64_t kMostPerPackedByte = 1032, kSlack = 1024;
  if (e.packedSize > (UINT64_MAX - kSlack) / kMostPerPackedByte) return false;
  return e.size > (e.method == 0 ? e.packedSize : e.packedSize * kMostPerPackedByte + kSlack);
}

struct ZipArchive::Impl {
  unzFile zf = nullptr;
  int fd = -1;  // the member data are read here, by offset
  std::vector<unz64_file_pos> positions;
};

ZipArchive::ZipArchive() : impl_(std::make_unique<Impl>()) {}
ZipArchive::~ZipArchive() {
  Close();
  WipePassword(password_);
}

bool ZipArchive::IsOpen() const { return impl_->zf != nullptr; }

void ZipArchive::Close() {
  if (impl_->zf) unzClose(impl_->zf);
  impl_->zf = nullptr;
  if (impl_->fd >= 0) ::close(impl_->fd);
  impl_->fd = -1;
  impl_->positions.clear();
  entries_.clear();
  path_.clear();
}

namespace {

// A member made on Unix whose mode says something other than a regular file
// or a folder (a symbolic link, a device, a pipe).
bool IsSpecialUnixEntry(const unz_file_info64& info) {
  if ((info.version >> 8) != 3) return false;
  unsigned mode = unsigned(info.external_fa >> 16);
  unsigned type = mode & S_IFMT;
  return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// The zip64 sizes of the central directory's extra field: the library does
// not take them on a 64-bit system, so a member's true declared size would
// be lost behind the 0xFFFFFFFF mark.
void ReadZip64Sizes(const unsigned char* extra, size_t len, ZipEntry& e) {
  size_t i = 0;
  while (i + 4 <= len) {
    unsigned id = LeGetU16(extra + i), size = LeGetU16(extra + i + 2);
    const unsigned char* p = extra + i + 4;
    size_t avail = std::min<size_t>(size, len - i - 4);
    if (id == 1) {
      size_t at = 0;
      if (e.size == 0xFFFFFFFFu && at + 8 <= avail) {
        e.size = LeGetU64(p + at);
        at += 8;
      }
      if (e.packedSize == 0xFFFFFFFFu && at + 8 <= avail) e.packedSize = LeGetU64(p + at);
      return;
    }
    i += 4 + size;
  }
}

// A stored name as internal text. Kept is false when a character has no
// code page 1250 byte (it shows as '?').
std::string MemberNameText(const std::string& raw, bool utf8Flag, bool& kept) {
  kept = true;
  if (!utf8Flag && !(HasHighBytes(raw) && IsValidUtf8(raw))) return raw;
  std::string strict = Utf8ToCp1250(raw, '\0');
  if (strict.find('\0') != std::string::npos && raw.find('\0') == std::string::npos) kept = false;
  return Utf8ToCp1250(raw);
}


}  // namespace

void ZipArchive::SetPassword(const std::string& password) {
  WipePassword(password_);
  // Reserved first, so that the copy never moves to a new buffer and leaves
  // the old one behind unwiped.
  password_.reserve(password.size());
  password_.assign(password);
}

int ZipArchive::Open(const std::string& path) {
  Close();
  std::string os = PathToOs(ResolvePath(path));
  struct stat st;
  if (::stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kUnzipNotFound;
  int probe = ::open(os.c_str(), O_RDONLY);
  if (probe < 0) return kUnzipNotFound;
  ::close(probe);
  unzFile zf = unzOpen64(os.c_str());
  if (!zf) return kUnzipDamaged;
  std::vector<ZipEntry> entries;
  std::vector<unz64_file_pos> positions;
  int rc = unzGoToFirstFile(zf);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char name[65536];
    unsigned char extra[65536];
    if (unzGetCurrentFileInfo64(zf, &info, name, sizeof name - 1, extra, sizeof extra, nullptr, 0) != UNZ_OK) {
      rc = UNZ_BADZIPFILE;
      break;
    }
    size_t len = std::min<size_t>(info.size_filename, sizeof name - 1);
    std::string raw(name, len);
    ZipEntry e;
    e.name = MemberNameText(raw, (info.flag & 0x800) != 0, e.nameKept);
    std::replace(e.name.begin(), e.name.end(), '\\', '/');
    e.size = info.uncompressed_size;
    e.packedSize = info.compressed_size;
    ReadZip64Sizes(extra, std::min<size_t>(info.size_file_extra, sizeof extra), e);
    e.crc = uint32_t(info.crc);
    e.dosDateTime = uint32_t(info.dosDate);
    e.method = int(info.compression_method);
    e.isDirectory = !e.name.empty() && e.name.back() == '/';
    e.isLink = IsSpecialUnixEntry(info);
    e.encrypted = (info.flag & 1) != 0;
    e.dataDescriptor = (info.flag & 8) != 0;
    unz64_file_pos pos;
    if (unzGetFilePos64(zf, &pos) != UNZ_OK) {
      rc = UNZ_BADZIPFILE;
      break;
    }
    entries.push_back(std::move(e));
    positions.push_back(pos);
    rc = unzGoToNextFile(zf);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    unzClose(zf);
    return kUnzipDamaged;
  }
  impl_->fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl_->fd < 0) {
    unzClose(zf);
    return kUnzipNotFound;
  }
  impl_->zf = zf;
  impl_->positions = std::move(positions);
  entries_ = std::move(entries);
  path_ = path;
  return kUnzipOk;
}

int ZipArchive::Find(std::string_view name) const {
  std::string key = FoldMemberName(name);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (FoldMemberName(entries_[i].name) == key) return int(i);
  return -1;
}

int ZipArchive::Read(size_t index, std::string& out) {
  out.clear();
  if (index < entries_.size() && !ClaimsMoreThanItPacks(entries_[index]))
    out.reserve(size_t(std::min<uint64_t>(entries_[index].size, 64u << 20)));
  int rc = ReadTo(index, [&](const char* p, size_t n) {
    out.append(p, n);
    return true;
  });
  if (rc != kUnzipOk) {
    out.clear();
    out.shrink_to_fit();
  }
  return rc;
}

int ZipArchive::ReadTo(size_t index, const std::function<bool(const char*, size_t)>& sink, int* sinkError) {
  if (!impl_->zf || index >= entries_.size()) return kUnzipNotFound;
  const ZipEntry& e = entries_[index];
  if (e.encrypted && password_.empty()) return kUnzipEncrypted;
  if (e.method != 0 && e.method != Z_DEFLATED) return kUnzipUnknownMethod;
  if (ClaimsMoreThanItPacks(e)) return kUnzipDamaged;
  uint64_t header = e.encrypted ? kCipherHeader : 0;
  if (e.packedSize < header) return kUnzipDamaged;
  if (e.method == 0 && e.packedSize - header != e.size) return kUnzipDamaged;
  unz64_file_pos pos = impl_->positions[index];
  if (unzGoToFilePos64(impl_->zf, &pos) != UNZ_OK) return kUnzipDamaged;
  int method = 0, level = 0;
  // The library checks the local header and finds where the data begin; the
  // raw bytes are then read and inflated here, so that output beyond the
  // declared size is seen instead of silently cut off, and zip64 sizes
  // (which the library misreads on 64-bit systems) hold.
  if (unzOpenCurrentFile2(impl_->zf, &method, &level, 1) != UNZ_OK) return kUnzipDamaged;
  uint64_t dataPos = unzGetCurrentFileZStreamPos64(impl_->zf);
  unzCloseCurrentFile(impl_->zf);

  int result = kUnzipOk;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  bool inflating = e.method == Z_DEFLATED;
  if (inflating && inflateInit2(&zs, -MAX_WBITS) != Z_OK) return kUnzipNoMemory;
  std::vector<char> in(1 << 16), outBuf(1 << 16);
  uint64_t produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool streamEnd = false;
  auto deliver = [&](const char* p, size_t n) {
    if (n == 0) return true;
    if (produced + n > e.size) {
      result = kUnzipDamaged;
      return false;
    }
    produced += n;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
    if (!sink(p, n)) {
      result = sinkError ? *sinkError : kUnzipCreateFailed;
      if (result == kUnzipOk) result = kUnzipCreateFailed;
      return false;
    }
    return true;
  };
  uint64_t rawLeft = e.packedSize;
  std::unique_ptr<ZipCipher> cipher;
  if (e.encrypted) {
    // The twelve bytes before the data end in a check byte: the CRC's high
    // byte, or the time's when the sizes follow the data.
    cipher = std::make_unique<ZipCipher>(password_);
    char head[kCipherHeader];
    int err = 0;
    if (PReadFully(impl_->fd, head, kCipherHeader, int64_t(dataPos), err) < kCipherHeader) {
      if (inflating) inflateEnd(&zs);
      return kUnzipDamaged;
    }
    cipher->Decrypt(head, kCipherHeader);
    unsigned check = e.dataDescriptor ? (e.dosDateTime >> 8) & 0xFF : e.crc >> 24;
    if (static_cast<unsigned char>(head[kCipherHeader - 1]) != check) {
      if (inflating) inflateEnd(&zs);
      return kUnzipBadPassword;
    }
    dataPos += kCipherHeader;
    rawLeft -= kCipherHeader;
  }
  while (result == kUnzipOk && rawLeft > 0 && !streamEnd) {
    size_t want = size_t(std::min<uint64_t>(in.size(), rawLeft));
    int err = 0;
    size_t got = PReadFully(impl_->fd, in.data(), want, int64_t(dataPos), err);
    if (got < want) {
      result = kUnzipDamaged;  // the archive ends inside the member (or cannot be read)
      break;
    }
    dataPos += got;
    rawLeft -= got;
    if (cipher) cipher->Decrypt(in.data(), got);
    if (!inflating) {
      deliver(in.data(), size_t(got));
      continue;
    }
    zs.next_in = reinterpret_cast<Bytef*>(in.data());
    zs.avail_in = uInt(got);
    while (zs.avail_in > 0 && result == kUnzipOk && !streamEnd) {
      zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
      zs.avail_out = uInt(outBuf.size());
      int z = inflate(&zs, Z_NO_FLUSH);
      if (z != Z_OK && z != Z_STREAM_END && !(z == Z_BUF_ERROR && zs.avail_out > 0)) {
        result = kUnzipDamaged;
        break;
      }
      if (!deliver(outBuf.data(), outBuf.size() - zs.avail_out)) break;
      if (z == Z_STREAM_END) streamEnd = true;
    }
  }
  if (inflating) {
    // Output still held inside the inflater once all input is in.
    while (result == kUnzipOk && !streamEnd) {
      zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
      zs.avail_out = uInt(outBuf.size());
      int z = inflate(&zs, Z_FINISH);
      size_t n = outBuf.size() - zs.avail_out;
      if (!deliver(outBuf.data(), n)) break;
      if (z == Z_STREAM_END) streamEnd = true;
      else if (n == 0) {
        result = kUnzipDamaged;  // the compressed data end too early
      }
    }
    inflateEnd(&zs);
  }
  if (result == kUnzipOk && produced != e.size) result = kUnzipDamaged;
  if (result == kUnzipOk && uint32_t(crc) != e.crc) result = kUnzipBadCrc;
  // One wrong password in 256 passes the check byte; its data then fail.
  if (e.encrypted && (result == kUnzipDamaged || result == kUnzipBadCrc)) result = kUnzipBadPassword;
  return result;
}

namespace {

bool IsDir(const std::string& os) {
  struct stat st;
  return ::lstat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The existing entry of Folder whose name equals Name with case ignored
// (the exact name first, then the first in sorted order), or Name itself.
std::string ExistingVariant(const std::string& folder, const std::string& name) {
  std::string resolved = ResolvePath(folder + name);
  size_t sep = resolved.find_last_of('/');
  std::string tail = sep == std::string::npos ? resolved : resolved.substr(sep + 1);
  return Cp1250SameText(tail, name) ? tail : name;
}

// Creates (or finds) the folders of Rel under Base, reusing existing case
// variants and refusing anything that is not a real folder (a link could
// lead outside). Gives the folder path ending in '/', or "" with Code set.
std::string MakeFolders(const std::string& base, const std::string& rel, int& code,
                        std::vector<std::string>* created = nullptr) {
  std::string built = base;
  size_t i = 0;
  while (true) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) break;
    std::string part = ExistingVariant(built, rel.substr(i, j - i));
    std::string next = built + part;
    std::string os = PathToOs(next);
    struct stat st;
    if (::lstat(os.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        code = S_ISLNK(st.st_mode) ? kUnzipDamaged : kUnzipCreateFailed;
        return "";
      }
    } else if (::mkdir(os.c_str(), 0777) == 0) {
      if (created) created->push_back(os);
    } else if (!IsDir(os)) {
      code = errno == ENOSPC ? kUnzipDiskFull : kUnzipCreateFailed;
      return "";
    }
    built = next + "/";
    i = j + 1;
  }
  return built;
}

time_t DosToTime(uint32_t dos) {
  struct tm t {};
  t.tm_year = int((dos >> 25) & 0x7F) + 80;
  t.tm_mon = int((dos >> 21) & 0x0F) - 1;
  t.tm_mday = int((dos >> 16) & 0x1F);
  t.tm_hour = int((dos >> 11) & 0x1F);
  t.tm_min = int((dos >> 5) & 0x3F);
  t.tm_sec = int(dos & 0x1F) * 2;
  t.tm_isdst = -1;
  return mktime(&t);
}

// Checks, without creating anything, that the folders and the file of Rel
// under Base are real folders and a regular file where they exist already.
int CheckTarget(const std::string& base, const std::string& rel) {
  std::string built = base;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    bool last = j == std::string::npos;
    if (last) j = rel.size();
    std::string part = ExistingVariant(built, rel.substr(i, j - i));
    std::string next = built + part;
    struct stat st;
    if (::lstat(PathToOs(next).c_str(), &st) != 0) return kUnzipOk;  // created later
    if (S_ISLNK(st.st_mode)) return kUnzipDamaged;
    bool wantDir = !last || rel.back() == '/';
    if (wantDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return kUnzipCreateFailed;
    built = next + "/";
    i = j + 1;
  }
  return kUnzipOk;
}

struct Staged {
  std::string tmp;    // the checked member in its private folder (OS path)
  std::string rel;    // its confined relative path
  uint32_t dosDateTime;
};

void RemoveTree(const std::string& os) {
  std::error_code ec;
  std::filesystem::remove_all(os, ec);
}


// "./" (what some tools store for the archive's own top): the target itself.
bool IsTargetItself(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string_view part(name.data() + i, j - i);
    if (!part.empty() && part != ".") return false;
    i = j + 1;
  }
  return true;
}

// A base name that may become a file of the target folder.
bool IsSafeBaseName(const std::string& base) {
  if (base.empty() || base == "." || base == "..") return false;
  for (char c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == ':' || c == '/' || c == '\\') return false;
  }
  return true;
}

void SyncFolderOs(const std::string& os) {
  int fd = ::open(os.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string OsParent(const std::string& os) {
  size_t sep = os.find_last_of('/');
  return sep == std::string::npos ? "." : os.substr(0, sep == 0 ? 1 : sep);
}

// Decides where every member goes (Rels; "" for entries that write nothing)
// and refuses the archive for the first member that may not be written.
int PlanMembers(const ZipArchive& za, const std::string& folder, const ExtractOptions& options,
                std::vector<std::string>& rels, std::string& member) {
  const auto& entries = za.Entries();
  rels.assign(entries.size(), "");
  // Folded names of the files and of the folders they need: two members
  // that become one name, or a file where a folder must be, refuse the lot.
  std::set<std::string> files, folders;
  uint64_t total = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    member = e.name;
    if (!e.nameKept || e.isLink) return kUnzipDamaged;
    std::string rel = ConfinedMemberPath(e.name);
    if (rel.empty()) {
      if (e.isDirectory && IsTargetItself(e.name)) continue;
      return kUnzipDamaged;
    }
    if (options.baseNames) {
      if (e.isDirectory) continue;
      size_t sep = e.name.find_last_of("/\\");
      rel = sep == std::string::npos ? e.name : e.name.substr(sep + 1);
      if (!IsSafeBaseName(rel)) return kUnzipDamaged;
    }
    // Compared as the Windows file system keeps them: "a" and "a " (or "A ")
    // are one file there, and packages made there hold no such pair.
    const std::string key = FoldMemberName(ConfinedRelativeName(rel).value_or(rel));
    if (e.isDirectory) {
      if (files.count(key)) return kUnzipDamaged;
      folders.insert(key);
    } else {
      if (files.count(key) || folders.count(key)) return kUnzipDamaged;
      files.insert(key);
    }
    for (size_t sep = key.find('/'); sep != std::string::npos; sep = key.find('/', sep + 1)) {
      std::string parent = key.substr(0, sep);
      if (files.count(parent)) return kUnzipDamaged;
      folders.insert(parent);
    }
    int code = CheckTarget(folder, rel);
    if (code != kUnzipOk) return code;
    rels[i] = rel;
    if (e.isDirectory) continue;
    if (e.encrypted && options.password.empty()) return kUnzipEncrypted;
    if (e.method != 0 && e.method != Z_DEFLATED) return kUnzipUnknownMethod;
    total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
    if (options.maxTotal && total > options.maxTotal) return kUnzipDamaged;
  }
  member.clear();
  return kUnzipOk;
}

}  // namespace

void RemoveStaleStaging(const std::string& folder) {
  std::string os = PathToOs(folder);
  DIR* dir = ::opendir(os.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (struct dirent* d = ::readdir(dir))
    if (std::strncmp(d->d_name, ".qvo-unzip-", 11) == 0) stale.push_back(d->d_name);
  ::closedir(dir);
  std::string base = os.empty() || os.back() == '/' ? os : os + "/";
  for (const std::string& name : stale) {
    struct stat st;
    if (::lstat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(base + name);
  }
  if (!stale.empty()) SyncFolderOs(os);
}

ExtractResult ExtractArchive(const std::string& archive, const std::string& folderIn,
                             const ExtractOptions& options) {
  ExtractResult res;
  std::string folder = ResolvePath(folderIn);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  ZipArchive za;
  res.code = za.Open(archive);
  if (res.code != kUnzipOk) return res;
  za.SetPassword(options.password);
  if (!IsDir(PathToOs(folder))) {
    res.code = kUnzipCreateFailed;
    return res;
  }

  // Every name and kind first: nothing is written for a package that holds
  // one bad member.
  std::vector<std::string> rels;
  res.code = PlanMembers(za, folder, options, rels, res.member);
  if (res.code != kUnzipOk) return res;
  uint64_t total = 0;
  for (size_t i = 0; i < za.Entries().size(); ++i) {
    const ZipEntry& e = za.Entries()[i];
    if (!rels[i].empty() && !e.isDirectory) total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
  }
  struct statvfs vfs;
  if (::statvfs(PathToOs(folder).c_str(), &vfs) == 0) {
    unsigned __int128 avail = (unsigned __int128)vfs.f_bavail * vfs.f_frsize;
    if ((unsigned __int128)total > avail) {
      res.code = kUnzipDiskFull;
      return res;
    }
  }

  // The members go to a private folder inside the target (same file system,
  // so the final renames cannot fail half-way for lack of space).
  std::string stageTmpl = PathToOs(folder) + ".qvo-unzip-XXXXXX";
  if (!::mkdtemp(stageTmpl.data())) {
    res.code = errno == ENOSPC ? kUnzipDiskFull : kUnzipCreateFailed;
    return res;
  }
  std::string stage = stageTmpl + "/";
  std::vector<Staged> staged;
  for (size_t i = 0; i < za.Entries().size() && res.code == kUnzipOk; ++i) {
    const ZipEntry& e = za.Entries()[i];
    if (e.isDirectory || rels[i].empty()) continue;
    char nm[32];
    std::snprintf(nm, sizeof nm, "m%06zu", i);
    std::string tmp = stage + nm;
    // Created fresh in a folder only this process can enter; never executable.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      res.code = errno == ENOSPC ? kUnzipDiskFull : kUnzipCreateFailed;
      res.member = e.name;
      break;
    }
    int sinkError = kUnzipOk;
    int rc = za.ReadTo(
        i,
        [&](const char* p, size_t n) {
          int err = 0;
          if (WriteFully(fd, p, n, err) == n) return true;
          sinkError = (err == 0 || err == ENOSPC || err == EDQUOT) ? kUnzipDiskFull : kUnzipCreateFailed;
          return false;
        },
        &sinkError);
    if (rc == kUnzipOk && ::fsync(fd) != 0) rc = errno == ENOSPC ? kUnzipDiskFull : kUnzipCreateFailed;
    ::close(fd);
    if (rc != kUnzipOk) {
      res.code = rc;
      res.member = e.name;
      break;
    }
    time_t when = DosToTime(e.dosDateTime);
    if (when != time_t(-1)) {
      struct timespec ts[2];
      ts[0].tv_sec = ts[1].tv_sec = when;
      ts[0].tv_nsec = ts[1].tv_nsec = 0;
      ::utimensat(AT_FDCWD, tmp.c_str(), ts, 0);
    }
    staged.push_back({tmp, rels[i], e.dosDateTime});
  }
  if (res.code != kUnzipOk) {
    RemoveTree(stageTmpl);
    return res;
  }

  // Into place. What this step already did is undone when a later member
  // fails here, so that the folder ends as it was: replaced files come back
  // from their links in the private folder, new files and folders go.
  std::vector<std::string> createdDirs;
  struct Placed {
    std::string target, backup;  // OS paths; no backup for a new file
  };
  std::vector<Placed> placed;
  for (size_t i = 0; i < za.Entries().size() && res.code == kUnzipOk; ++i)
    if (za.Entries()[i].isDirectory && !rels[i].empty() &&
        MakeFolders(folder, rels[i], res.code, &createdDirs).empty())
      res.member = za.Entries()[i].name;
  for (size_t k = 0; k < staged.size() && res.code == kUnzipOk; ++k) {
    const Staged& s = staged[k];
    std::string dir = MakeFolders(folder, s.rel, res.code, &createdDirs);
    if (dir.empty()) {
      res.member = s.rel;
      break;
    }
    size_t sep = s.rel.find_last_of('/');
    std::string base = sep == std::string::npos ? s.rel : s.rel.substr(sep + 1);
    std::string target = dir + ExistingVariant(dir, base);
    std::string osTarget = PathToOs(target);
    struct stat st;
    Placed p{osTarget, ""};
    if (::lstat(osTarget.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        // A folder or a link of that name: never replaced or followed.
        res.code = S_ISLNK(st.st_mode) ? kUnzipDamaged : kUnzipCreateFailed;
        res.member = s.rel;
        break;
      }
      char nm[32];
      std::snprintf(nm, sizeof nm, "b%06zu", k);
      p.backup = stage + nm;
      if (::link(osTarget.c_str(), p.backup.c_str()) != 0) {
        res.code = kUnzipCreateFailed;
        res.member = s.rel;
        break;
      }
    }
    if (::rename(s.tmp.c_str(), osTarget.c_str()) != 0) {
      res.code = errno == ENOSPC ? kUnzipDiskFull : kUnzipCreateFailed;
      res.member = s.rel;
      break;
    }
    placed.push_back(p);
    res.written.push_back(target);
  }
  if (res.code != kUnzipOk) {
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
      if (it->backup.empty()) ::unlink(it->target.c_str());
      else ::rename(it->backup.c_str(), it->target.c_str());
    }
    for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it) ::rmdir(it->c_str());
    res.written.clear();
  }
  RemoveTree(stageTmpl);
  if (res.code == kUnzipOk) {
    // The new names and folders survive a power loss: every folder that got
    // an entry is synced, deepest first.
    std::set<std::string> touched{PathToOs(folder.substr(0, folder.size() - 1))};
    for (const Placed& p : placed) touched.insert(OsParent(p.target));
    for (const std::string& d : createdDirs) {
      touched.insert(d);
      touched.insert(OsParent(d));
    }
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) SyncFolderOs(*it);
  }
  return res;
}

}  // namespace qvo::platform
