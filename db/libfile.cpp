/*
 * Opens a library file, finds a member by its key and reads the member's data in pieces, reporting
 * outcomes as one-byte codes that LibraryErrorText turns into Czech text. OpenLibraryFile loads
 * the directory block into memory or, for a missing file, writes an empty one. LibSelectMember
 * then checks an entry against the member's own header and sets Selected and DataPos, from which
 * LibReadMember continues, so the three must run in that order on the same TLibFile. Reads and
 * writes pass through LibReadExact and LibWriteExact, which carry the file offset in Position.
 */
#include "db/libfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/crc.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo {

namespace {

using platform::DoubleFromBytes;
using platform::LeGetI32;
using platform::LeGetU16;
using platform::LePutU16;

// Resolved as internal text, then converted once for the system calls.
std::string OsPath(const TLibFile& lib) { return platform::PathToOs(platform::ResolvePath(lib.Path)); }

uint8_t DosCode(int err, const std::string& osPath) {
  return uint8_t(platform::DosErrorFromErrno(err, osPath) & 0xFF);
}

// Harmless on a closed library, since -1 marks "no handle". It ignores a failing close; LibClose
// is the one that reports it.
void CloseHandle(TLibFile& lib) {
  if (lib.Handle >= 0) ::close(lib.Handle);
  lib.Handle = -1;
}

// Forgets the directory and the selection, and gives the directory's memory back. Handle, Path,
// Position and FileLength stay as they are, so callers deal with those themselves.
void ClearState(TLibFile& lib) {
  lib.Directory.clear();
  lib.Directory.shrink_to_fit();
  lib.Entries = 0;
  lib.FreeRecords = 0;
  lib.Selected = 0;
  lib.DataPos = 0;
}

// Libraries are only ever read here, so they are opened read-only: a library
// in a folder without write access opens all the same.
uint8_t LibOpenExisting(TLibFile& lib) {
  ErrorText.clear();
  const std::string os = OsPath(lib);
  struct stat st;
  // The stat comes first to tell a folder that cannot be searched from a file that is gone; the
  // two get different codes and different messages.
  if (::stat(os.c_str(), &st) != 0)
    return errno == EACCES || errno == ENOTDIR || errno == ELOOP ? kLibFolderNotSearchable : kLibFileVanished;
  int fd;
  do {
    fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosCode(errno, os);
  // Asked of the open descriptor, not the path, so type and length belong to the file really
  // opened even if the path was replaced after the stat. Anything but a regular file is refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kLibAccessDenied;
  }
  // Overwrites Handle without closing an old one; callers run CloseHandle first, or the descriptor
  // would leak.
  lib.Handle = fd;
  lib.Position = 0;
  lib.FileLength = st.st_size;
  return kLibOk;
}

uint8_t LibCreateFile(TLibFile& lib) {
  ErrorText.clear();
  const std::string os = OsPath(lib);
  // The file was found missing; O_EXCL keeps a link planted meanwhile from
  // being followed.
  int fd = ::open(os.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return DosCode(errno, os);
  lib.Handle = fd;
  lib.Position = 0;
  lib.FileLength = 0;
  return kLibOk;
}

// Swaps the read-write handle of a newly created library for a read-only one. Opening resets
// Position to 0, hence the saved copy; FileLength is taken afresh from the file.
uint8_t LibReopen(TLibFile& lib) {
  const int64_t pos = lib.Position;
  CloseHandle(lib);
  const uint8_t r = LibOpenExisting(lib);
  if (r == kLibOk) lib.Position = pos;
  return r;
}

// A short read still moves Position by the bytes that arrived and gives kLibReadError; a system
// error leaves Position alone. A negative count reads nothing.
uint8_t LibReadExact(TLibFile& lib, void* buffer, int64_t count) {
  int err = 0;
  const int64_t done =
      int64_t(platform::PReadFully(lib.Handle, buffer, count > 0 ? size_t(count) : 0, lib.Position, err));
  if (err) return DosCode(err, "");
  lib.Position += done;
  return done < count ? kLibReadError : kLibOk;
}

uint8_t LibWriteExact(TLibFile& lib, const void* buffer, int64_t count) {
  int err = 0;
  const int64_t done =
      int64_t(platform::PWriteFully(lib.Handle, buffer, count > 0 ? size_t(count) : 0, lib.Position, err));
  if (err) return DosCode(err, "");
  lib.Position += done;
  if (done < count) return kLibShortWrite;
  // FileLength only grows here: rewriting bytes inside the file leaves it unchanged.
  if (lib.Position > lib.FileLength) lib.FileLength = lib.Position;
  return kLibOk;
}

uint8_t LoadDirectory(TLibFile& lib) {
  uint8_t header[kLibHeaderSize];
  uint8_t r = LibReadExact(lib, header, kLibHeaderSize);
  if (r != kLibOk) return r;
  if (std::memcmp(header, "LIB", 3) != 0) return kLibNotLibrary;
  if (LeGetU16(header + 5) != kLibVersion) return kLibBadVersion;
  if (lib.FileLength % 16 != 0) return kLibNotLibrary;
  const uint16_t blockSize = LeGetU16(header + 7);
  // A block that cannot even hold its own header is no library.
  if (blockSize < kLibHeaderSize) return kLibNotLibrary;
  lib.Directory.assign(blockSize, 0);
  std::memcpy(lib.Directory.data(), header, kLibHeaderSize);
  // The first read only served to learn the block size. The whole block, header included, is now
  // read again from offset 0.
  lib.Position = 0;
  r = LibReadExact(lib, lib.Directory.data(), blockSize);
  if (r != kLibOk) return r;
  const uint8_t* d = lib.Directory.data();
  // The checksum at offset 3 is taken over the two version bytes at offset 5. CreateEmptyLibrary
  // computes it over the same span, so both must change together.
  if (LeGetU16(d + 3) != Crc16Buf(d + 5, 2)) return kLibHeaderCrc;
  // The entries and the free-space records must both fit into the block.
  const int64_t entriesEnd = kLibHeaderSize + int64_t(lib.MemberCount()) * kLibEntrySize;
  // Entries grow upwards from behind the header and free-space records occupy the end of the
  // block. They may touch but not overlap; this check is what lets later code index entries by
  // MemberCount without testing bounds again.
  const int64_t freeStart = int64_t(blockSize) - int64_t(lib.FreeCount()) * kLibFreeRecordSize;
  if (freeStart < kLibHeaderSize || entriesEnd > freeStart) return kLibNotLibrary;
  lib.Entries = kLibHeaderSize;
  lib.FreeRecords = size_t(freeStart);
  return kLibOk;
}

uint8_t CreateEmptyLibrary(TLibFile& lib, uint8_t sizeCode) {
  uint8_t r = LibCreateFile(lib);
  if (r != kLibOk) return r;
  ClearState(lib);
  // SizeCode 0 gives 1 << 15 = 32768 bytes.
  const uint32_t size = uint32_t(1) << (15 + (sizeCode > 5 ? 5 : sizeCode));
  const uint16_t blockSize = uint16_t(size);  // only SizeCode 0 fits the field
  if (blockSize < kLibHeaderSize) return kLibNotLibrary;
  lib.Directory.assign(blockSize, 0);
  uint8_t* d = lib.Directory.data();
  std::memcpy(d, "LIB", 3);
  LePutU16(d + 5, kLibVersion);
  LePutU16(d + 7, blockSize);
  LePutU16(d + 3, Crc16Buf(d + 5, 2));
  lib.Entries = kLibHeaderSize;
  // With no free-space records yet, their start coincides with the end of the block.
  lib.FreeRecords = blockSize;
  r = LibWriteExact(lib, d, blockSize);
  if (r != kLibOk) return r;
  return LibReopen(lib);
}

// The field holds a length byte followed by the key. Lengths are compared first, so a key that is
// merely a prefix of another does not match.
bool EntryKeyEquals(const uint8_t* keyField, std::string_view key) {
  return keyField[0] == key.size() && std::memcmp(keyField + 1, key.data(), key.size()) == 0;
}

}  // namespace

TLibFile::~TLibFile() { CloseHandle(*this); }

// These three counters are read from the loaded block on each call, not cached, and give 0 while
// no directory is loaded.
uint16_t TLibFile::BlockSize() const { return Directory.size() >= 16 ? LeGetU16(Directory.data() + 7) : 0; }
uint16_t TLibFile::MemberCount() const { return Directory.size() >= 16 ? LeGetU16(Directory.data() + 9) : 0; }
uint16_t TLibFile::FreeCount() const { return Directory.size() >= 16 ? LeGetU16(Directory.data() + 11) : 0; }

void LibInit(TLibFile& lib, std::string_view path) {
  CloseHandle(lib);
  lib.Path = std::string(path);
  ClearState(lib);
  lib.Position = 0;
  lib.FileLength = 0;
}

uint8_t OpenLibraryFile(TLibFile& lib, uint8_t sizeCode) {
  CloseHandle(lib);
  ClearState(lib);
  const std::string os = OsPath(lib);
  struct stat st;
  uint8_t r;
  // Only a missing file leads to creation. Other stat failures go on to LibOpenExisting, which
  // repeats the stat and returns the fitting code.
  if (::stat(os.c_str(), &st) != 0 && errno == ENOENT) {
    r = CreateEmptyLibrary(lib, sizeCode);
  } else {
    r = LibOpenExisting(lib);
    if (r == kLibOk) r = LoadDirectory(lib);
  }
  // A failed open leaves neither a handle nor a half-loaded directory behind, so later select
  // calls answer kLibMemberNotFound.
  if (r != kLibOk) {
    CloseHandle(lib);
    ClearState(lib);
  }
  return r;
}

// Type and kind become the first two bytes, so equal names of different types stay distinct. Type
// 1, kind 2 and name "ABC" give 01 02 41 42 43. Names beyond kLibNameMax are cut, so longer ones
// with the same beginning share a key.
std::string LibMemberKey(uint8_t memberType, uint8_t kind, std::string_view name) {
  std::string key;
  key += char(memberType);
  key += char(kind);
  key += name.substr(0, kLibNameMax);
  return key;
}

uint8_t LibSelectMember(TLibFile& lib, uint8_t memberType, uint8_t kind, std::string_view name,
                        int32_t& size) {
  const std::string key = LibMemberKey(memberType, kind, name);
  // The old selection is dropped before the search, so after any failure LibReadMember returns
  // kLibNoSelection instead of reading the previous member.
  lib.Selected = 0;
  lib.DataPos = 0;
  size = -1;
  if (lib.Directory.empty() || lib.Handle < 0) return kLibMemberNotFound;  // nothing open, no entries
  const uint16_t count = lib.MemberCount();
  for (uint16_t i = 1; i <= count; ++i) {
    // Selected and i count from 1, because 0 means "nothing selected"; hence the i - 1 here and in
    // LibReadMember.
    const uint8_t* e = lib.Directory.data() + lib.Entries + size_t(i - 1) * kLibEntrySize;
    if (!EntryKeyEquals(e + 1, key)) continue;
    const int32_t headerPos = LeGetI32(e + 28);
    const int32_t entrySize = LeGetI32(e + 32);
    const double stamp = DoubleFromBytes(e + 36);
    // The member must lie behind the directory and inside the file.
    if (headerPos < lib.BlockSize() || entrySize < 0 ||
        int64_t(headerPos) + kLibMemberHeaderSize + entrySize > lib.FileLength)
      return kLibMemberHeader;
    uint8_t h[kLibMemberHeaderSize];
    lib.Position = headerPos;
    const uint8_t r = LibReadExact(lib, h, kLibMemberHeaderSize);
    if (r != kLibOk) return r;
    if (LeGetU16(h + 40) != Crc16Buf(h, 40)) return kLibMemberCrc;
    // Key, size and stamp are stored both in the directory entry and in the member header. A
    // difference means the entry points at something other than its member.
    if (!EntryKeyEquals(h + 13, key) || LeGetI32(h + 1) != entrySize || DoubleFromBytes(h + 5) != stamp)
      return kLibMemberHeader;
    lib.Selected = i;
    lib.DataPos = headerPos + kLibMemberHeaderSize;
    size = entrySize;
    return kLibOk;
  }
  return kLibMemberNotFound;
}

uint8_t LibReadMember(TLibFile& lib, void* buffer, int32_t maxLen, int32_t& count) {
  count = 0;
  if (lib.Selected == 0 || lib.Directory.empty()) return kLibNoSelection;
  const uint8_t* e = lib.Directory.data() + lib.Entries + size_t(lib.Selected - 1) * kLibEntrySize;
  const int64_t dataStart = int64_t(LeGetI32(e + 28)) + kLibMemberHeaderSize;
  // Bytes not yet delivered. For a member of 100 bytes with 60 already read this is 40, so a
  // buffer of 64 gets 40; the next call returns kLibOk with count 0, which marks the end.
  const int64_t remaining = int64_t(LeGetI32(e + 32)) - (lib.DataPos - dataStart);
  if (remaining <= 0) return kLibOk;
  const int64_t n = remaining < maxLen ? remaining : maxLen;
  if (n <= 0) return kLibOk;
  lib.Position = lib.DataPos;
  const uint8_t r = LibReadExact(lib, buffer, n);
  // DataPos moves only after a complete read, so a failed call does not skip data.
  if (r == kLibOk) lib.DataPos += int32_t(n);
  count = int32_t(n);
  return r;
}

uint8_t LibClose(TLibFile& lib) {
  if (lib.Handle < 0) return kLibOk;
  ClearState(lib);
  const int fd = lib.Handle;
  // Marked closed before the result of close is known, so the destructor cannot close the same
  // descriptor number twice, even after an error. Path is kept, and OpenLibraryFile can be called
  // again.
  lib.Handle = -1;
  if (::close(fd) != 0) return DosCode(errno, "");
  return kLibOk;
}

std::string LibraryErrorText(const TLibFile& lib, uint8_t code) {
  if (code == kLibOk) return "";
  const char* msg = nullptr;
  switch (code) {
    case 5: msg = "není přístup k souboru"; break;
    case 20: msg = "chyba čtení"; break;
    case 21: msg = "soubor není knihovna"; break;
    case 22: msg = "nekompatibilní verze"; break;
    case 24: msg = "délka zápisu neodpovídá"; break;
    case 25: msg = "nesouhlasí CRC záhlaví"; break;
    case 26: msg = "člen nebyl nalezen"; break;
    case 27: msg = "nebyla selekce členu"; break;
    case 28: msg = "chyba záhlaví členu"; break;
    case 29: msg = "nelze rozšířit"; break;
    case 30: msg = "disk plný"; break;
    case 31: msg = "člen je právě čten"; break;
    case 32: msg = "dvojí zápis členu"; break;
    case 33: msg = "zápis více dat"; break;
    case 34: msg = "hledání bez inicializace"; break;
    case 35: msg = "další člen již není"; break;
    case 36: msg = "chybný parametr"; break;
    case 37: msg = "neexistuje"; break;
    case 38: msg = "chybné CRC členu"; break;
    case 39: msg = "kolize s koncem souboru"; break;
    case 40: msg = "blok není v rejstříku"; break;
    case 41: msg = "nesoulad Dir-Hdr členu"; break;
    case 42: msg = "přeběh volného místa"; break;
    case 43: msg = "nesoulad Dir-Hdr volna"; break;
    case 44: msg = "bezprizorný člen"; break;
    case 45: msg = "bezprizorné volno"; break;
    case 46: msg = "kolize rejstříku"; break;
    case 47: msg = "špatný příznak zrušení"; break;
    default: break;
  }
  // The path is lowercased byte by byte in code page 1250, for display only; lib.Path itself is
  // unchanged.
  std::string lower;
  for (unsigned char c : lib.Path) lower += char(Cp1250Lower(c));
  std::string message = msg ? Cz(msg) : Cz("neznámá chyba č.") + std::to_string(code);
  if (code == kLibFolderNotSearchable) {
    // This message replaces the one chosen above and names the folder, with its final slash:
    // "data/a.lib" gives "data/", and a bare "a.lib" gives "./".
    const size_t slash = lower.find_last_of("/\\");
    message = NamedText(Cz("složku "), slash == std::string::npos ? std::string("./") : lower.substr(0, slash + 1),
                        Cz(" nelze prohledat"));
  }
  return NamedText(Cz("Knihovna "), lower, " : " + message + ".");
}

}  // namespace qvo
