// Library container files (".tlb"): a directory block followed by members,
// each a 42-byte member header and its data. The system only reads them:
// a member is selected by type byte, kind byte and name and read in portions.
// Every routine returns a byte result code (0 success, the codes below, or a
// DOS file error code passed on).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

enum LibResult : uint8_t {
  kLibOk = 0,
  kLibAccessDenied = 5,
  kLibReadError = 20,
  kLibNotLibrary = 21,
  kLibBadVersion = 22,
  kLibShortWrite = 24,
  kLibHeaderCrc = 25,
  kLibMemberNotFound = 26,
  kLibNoSelection = 27,
  kLibMemberHeader = 28,
  kLibMemberCrc = 38,
  // The library's folder cannot be searched (no search right, not a
  // folder, a loop of links): the text names the folder.
  kLibFolderNotSearchable = 48,
  kLibFileVanished = 49,
};

constexpr uint16_t kLibVersion = 6;
constexpr int kLibHeaderSize = 16;
constexpr int kLibEntrySize = 44;
constexpr int kLibMemberHeaderSize = 42;
constexpr int kLibFreeRecordSize = 8;
constexpr int kLibKeyMax = 26;
constexpr int kLibNameMax = 24;

// One open library; a caller's local object. The directory block is held in
// memory while the library is open.
struct TLibFile {
  TLibFile() = default;
  ~TLibFile();
  TLibFile(const TLibFile&) = delete;
  TLibFile& operator=(const TLibFile&) = delete;

  std::string Path;                // as the caller gave it (code page 1250)
  int Handle = -1;                 // -1 while closed
  std::vector<uint8_t> Directory;  // empty while not open
  size_t Entries = 0;              // offset of the first directory entry
  size_t FreeRecords = 0;          // offset of the first free-space record
  uint16_t Selected = 0;           // member number from 1; 0 none
  int32_t DataPos = 0;             // next byte of the selected member
  int64_t Position = 0;            // file position of the next read or write
  int64_t FileLength = 0;          // length at open

  // Fields of the directory block (valid while open).
  uint16_t BlockSize() const;
  uint16_t MemberCount() const;
  uint16_t FreeCount() const;
};

// Binds the library to Path and clears its state; no file is touched.
void LibInit(TLibFile& lib, std::string_view path);
// Opens the library and loads its directory; a missing file becomes a new
// empty library. Every caller passes SizeCode 0.
uint8_t OpenLibraryFile(TLibFile& lib, uint8_t sizeCode = 0);
// The member key: type character, kind character, name cut to 24 characters.
std::string LibMemberKey(uint8_t memberType, uint8_t kind, std::string_view name);
uint8_t LibSelectMember(TLibFile& lib, uint8_t memberType, uint8_t kind, std::string_view name,
                        int32_t& size);
// Reads at most MaxLen further bytes of the selected member; Count 0 at its end.
uint8_t LibReadMember(TLibFile& lib, void* buffer, int32_t maxLen, int32_t& count);
uint8_t LibClose(TLibFile& lib);
inline void LibNoOp(TLibFile&) {}
// "Knihovna ~<path in lower case>~ : <message>." (code page 1250); "" for 0.
std::string LibraryErrorText(const TLibFile& lib, uint8_t code);

}  // namespace qvo
