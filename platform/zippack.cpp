// Packing files into a new zip archive on minizip, and the engine's test run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/unzip.h"
#include "platform/zipcipher.h"

namespace qvo::platform {

namespace {

// Size of both the read buffer and the deflate output buffer; 256 KiB fits the 32-bit counts that
// zlib and minizip take.
constexpr size_t kChunk = 1 << 18;
constexpr unsigned kMbOk = 0, kMbIconError = 0x10;

// Cuts after the last separator of either kind: "a/b\c.txt" gives "c.txt". A path that ends in a
// separator gives "".
std::string BaseName(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// One input file, open for both passes (the cipher needs the CRC before the data).
struct Input {
  // -1 means not open; the destructor relies on it, so every early return of AddMember closes the
  // file.
  int fd = -1;
  struct stat st {};
  ~Input() {
    if (fd >= 0) ::close(fd);
  }
};

// A missing file, a denied one and anything but a regular file give 18; other failures give 11.
// The type and date come from the open descriptor, so they belong to the file that is read.
int OpenInput(const std::string& path, Input& in) {
  in.fd = OpenOs(PathToOs(path), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) return errno == ENOENT || errno == EACCES || errno == ENOTDIR ? kZipFileNotFound : kZipReadFailed;
  if (::fstat(in.fd, &in.st) != 0) return kZipReadFailed;
  if (!S_ISREG(in.st.st_mode)) return kZipFileNotFound;
  return kZipOk;
}

// Streams the file from its start to Sink; false when a read fails.
template <class Sink>
bool ReadAll(int fd, std::vector<char>& buf, Sink&& sink) {
  // Reads are by position, so a second pass over the same descriptor starts at 0 without a seek.
  int64_t pos = 0;
  while (true) {
    int err = 0;
    size_t got = PReadFully(fd, buf.data(), buf.size(), pos, err);
    if (err != 0) return false;
    if (got == 0) return true;
    // A false from the sink ends the pass like a read error; the caller has to tell the two apart.
    if (!sink(buf.data(), got)) return false;
    pos += int64_t(got);
    // A short read means the end of the file and saves one more call.
    if (got < buf.size()) return true;
  }
}

// Writes one member: CRC pass if encrypting, local header, cipher header, deflated data, then the
// closing sizes and CRC. A failure may leave the member half written, so the caller must discard
// the archive.
int AddMember(zipFile zf, const std::string& path, const std::string& password, std::vector<char>& buf) {
  Input in;
  int rc = OpenInput(path, in);
  if (rc != kZipOk) return rc;
  uLong crc = crc32(0L, Z_NULL, 0);
  if (!password.empty() && !ReadAll(in.fd, buf, [&](const char* p, size_t n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
        return true;
      }))
    return kZipReadFailed;

  zip_fileinfo info{};
  struct tm t;
  time_t m = in.st.st_mtime;
  localtime_r(&m, &t);
  info.tmz_date.tm_sec = uInt(t.tm_sec);
  info.tmz_date.tm_min = uInt(t.tm_min);
  info.tmz_date.tm_hour = uInt(t.tm_hour);
  info.tmz_date.tm_mday = uInt(t.tm_mday);
  info.tmz_date.tm_mon = uInt(t.tm_mon);
  // DOS dates begin in 1980; a file from 1975 keeps its month and day but gets 1980.
  info.tmz_date.tm_year = uInt(t.tm_year + 1900 < 1980 ? 1980 : t.tm_year + 1900);
  // Names beyond ASCII are stored in UTF-8 and flagged so.
  std::string name = BaseName(path);
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string stored = ascii ? name : Cp1250ToUtf8(name);
  // From 0xFFFFFFFF bytes on, the 32-bit size field no longer suffices and the member needs zip64
  // fields.
  int zip64 = uint64_t(in.st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
  // The member is deflated and enciphered here and handed to the library
  // raw, with the encryption flag: the data are then exactly what the
  // traditional cipher makes of them.
  bool encrypt = !password.empty();
  // The 1 after the level selects raw mode, so minizip neither deflates nor computes a CRC. An
  // encrypted member with a non-ASCII name gets the flags 0x801.
  if (zipOpenNewFileInZip4_64(zf, stored.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 5, 1,
                              -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                              (ascii ? 0 : 0x800) | (encrypt ? 1 : 0), zip64) != ZIP_OK)
    return kZipWriteFailed;
  std::unique_ptr<ZipCipher> cipher;
  std::vector<char> out(kChunk);
  int writeRc = kZipOk;
  // Enciphers in place, which is fine because the buffers are refilled afterwards. The cipher
  // state advances with each byte, so pieces must come in file order.
  auto emit = [&](char* p, size_t n) {
    if (n == 0) return true;
    if (cipher) cipher->Encrypt(p, n);
    if (zipWriteInFileInZip(zf, p, unsigned(n)) == ZIP_OK) return true;
    writeRc = kZipWriteFailed;
    return false;
  };
  if (encrypt) {
    cipher = std::make_unique<ZipCipher>(password);
    char head[kCipherHeader];
    if (::getentropy(head, sizeof head) != 0) return kZipWriteFailed;
    // The reader compares this byte to detect a wrong password: a CRC of 0xA1B2C3D4 gives 0xA1. It
    // needs the CRC before any data is written, hence the first pass.
    head[kCipherHeader - 1] = static_cast<char>(crc >> 24);
    if (!emit(head, sizeof head)) return writeRc;
  }
  z_stream zs{};
  if (deflateInit2(&zs, 5, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return kZipNoMemory;
  // A full output buffer may mean that more is pending, so deflate is called again; Z_FINISH
  // repeats until the stream ends. Z_BUF_ERROR only says that nothing was left to do and is not a
  // failure.
  auto pump = [&](int flush) {
    int z;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = uInt(out.size());
      z = deflate(&zs, flush);
      if (z == Z_STREAM_ERROR) return false;
      if (!emit(out.data(), out.size() - zs.avail_out)) return false;
    } while (zs.avail_out == 0 || (flush == Z_FINISH && z != Z_STREAM_END));
    return true;
  };
  bool ok = ReadAll(in.fd, buf, [&](const char* p, size_t n) {
    // With a password the CRC is already complete from the first pass; adding the data again would
    // spoil it.
    if (!encrypt) crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    zs.avail_in = uInt(n);
    return pump(Z_NO_FLUSH);
  });
  // A stop without a recorded write error is reported as a read failure.
  bool readFailed = !ok && writeRc == kZipOk;
  if (ok) ok = pump(Z_FINISH);
  uint64_t size = zs.total_in;
  deflateEnd(&zs);
  // Raw mode needs the plain size and CRC from here. The size is what deflate consumed, not what
  // fstat reported.
  int closeRc = zipCloseFileInZipRaw64(zf, size, crc);
  if (writeRc != kZipOk) return writeRc;
  if (readFailed) return kZipReadFailed;
  if (!ok) return kZipNoMemory;
  return closeRc == ZIP_OK ? kZipOk : kZipWriteFailed;
}

// Returns the code unchanged, so callers can report and return in one statement; the callback's
// answer is ignored.
int Report(const ArchiveMessageFn& onMessage, int code) {
  if (code != kZipOk && onMessage) {
    int result = 0;
    std::string text;
    onMessage(11, kMbOk | kMbIconError, result, text, 0, code);
  }
  return code;
}

}  // namespace

// Nothing is created until the names are checked, and the target is touched only by the final
// rename.
int PackArchive(const std::string& archive, const std::vector<std::string>& files, const std::string& password,
                const ArchiveMessageFn& onMessage) {
  if (files.empty()) return Report(onMessage, kZipNothingToDo);
  std::set<std::string> names;
  for (const std::string& f : files)
    if (!names.insert(Cp1250UpperStr(BaseName(f))).second) return Report(onMessage, kZipBadParameters);

  size_t sep = archive.find_last_of("/\\");
  std::string folder = sep == std::string::npos ? "" : archive.substr(0, sep + 1);
  // The temporary file shares the archive's folder because a rename cannot cross file systems.
  if (folder.empty()) folder = "./";
  std::string tmp = MakeTempFile(".qvo-zip-", ".tmp", folder);
  if (tmp.empty()) return Report(onMessage, errno == ENOSPC ? kZipWriteFailed : kZipCreateFailed);
  std::string osTmp = PathToOs(tmp);
  zipFile zf = zipOpen64(osTmp.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    ::unlink(osTmp.c_str());
    return Report(onMessage, kZipCreateFailed);
  }
  std::vector<char> buf(kChunk);
  int rc = kZipOk;
  for (const std::string& f : files) {
    rc = AddMember(zf, f, password, buf);
    if (rc != kZipOk) break;
  }
  // Runs after a failed member too, since it also releases the handle; the earlier error is kept.
  if (zipClose(zf, nullptr) != ZIP_OK && rc == kZipOk) rc = kZipWriteFailed;
  if (rc == kZipOk) {
    // The data must reach the disk before the rename, or a crash could leave the archive's name on
    // an incomplete file.
    int fd = OpenOs(osTmp, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) rc = kZipWriteFailed;
    if (fd >= 0) ::close(fd);
  }
  // The engine's test pass: every member decrypts and inflates to its CRC.
  if (rc == kZipOk && TestArchive(tmp, password) != kUnzipOk) rc = kZipWriteFailed;
  if (rc == kZipOk && !RenameOs(osTmp, PathToOs(archive))) rc = kZipCreateFailed;
  if (rc != kZipOk) {
    ::unlink(osTmp.c_str());
    return Report(onMessage, rc);
  }
  // Makes the rename itself last through a crash.
  SyncParentFolder(archive);
  return kZipOk;
}

int TestArchive(const std::string& archive, const std::string& password, std::string* member) {
  ZipArchive za;
  int rc = za.Open(archive);
  if (rc != kUnzipOk) return rc;
  za.SetPassword(password);
  for (size_t i = 0; i < za.Entries().size(); ++i) {
    if (za.Entries()[i].isDirectory) continue;
    // The data are dropped; only the checks made by ReadTo matter.
    rc = za.ReadTo(i, [](const char*, size_t) { return true; });
    if (rc != kUnzipOk) {
      if (member) *member = za.Entries()[i].name;
      return rc;
    }
  }
  return kUnzipOk;
}

}  // namespace qvo::platform
