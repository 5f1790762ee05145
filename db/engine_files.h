// The bottom layer of the database engine: the engine status, the file
// primitives that turn operating-system failures into engine codes, the
// name-list helpers and the file extensions of the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

// Engine status: every primitive leaves ok false and code set on failure and
// leaves both untouched on success; each engine call resets it on entry.
struct TBTStatus {
  bool ok = true;
  int32_t code = 0;
  // The file whose read or write failed (empty for a fault found in what was
  // read), so that the user is told the file that is wrong.
  std::string file;
};
extern TBTStatus BTStatus;

void BTResetStatus();
void BTSaveStatus(TBTStatus& saved);
void BTRestoreStatus(const TBTStatus& saved);
// Sets ok false and the code.
void BTFail(int32_t code);

// File positions of the engine stay below 2 GiB: the files keep 32-bit
// offsets, so anything further is refused (10140) instead of wrapping.
constexpr int64_t kBTMaxFilePos = 0x7FFFFFFF;

// One physical file of a file-block. Handle 0 while closed.
struct TBTFile {
  int handle = 0;
  std::string name;  // code page 1250, at most 255 bytes
  int64_t pos = 0;   // current position
  // Keeps blocks of the file for reads (write-through) in the engine's block
  // cache while the budget allows.
  bool cacheBlocks = false;
  // Reads go through a shared mapping of the file, the same bytes as the
  // kernel's cache without a system call, while the operating system's file
  // operations are in use; the size the engine knows the file to have at
  // least (-1: not known), so that nothing reaches past its end.
  bool mapReads = false;
  uint8_t* map = nullptr;
  int64_t knownSize = -1;
  // With mapWrites, a write into memory pages of the file that were written
  // several times since its last sync is stored into the mapping: those
  // pages are dirty and writable already, so the store costs no more than a
  // copy. The first write into a page after a sync goes through a call,
  // because a store into a page the sync cleaned takes a fault that waits
  // for the file system; so do the next few, because the first store into a
  // page of the mapping costs the process a page-table entry, more than a
  // few calls (a page written once or twice between syncs never pays it).
  // storeGen holds, per memory page, the sync generation of its last write,
  // storeCalls the writes by call in that generation; syncGen counts the
  // file's syncs.
  bool mapWrites = false;
  uint32_t syncGen = 1;
  std::vector<uint32_t> storeGen;
  std::vector<uint8_t> storeCalls;
  // With holdAppends, records appended at the end of the file are held in
  // memory from heldPos on and written as one run: before a sync, before a
  // read or write that reaches the run without lying inside it, or when the
  // pool of held bytes is full. A call per record costs more than the copy.
  bool holdAppends = false;
  int64_t heldPos = 0;
  std::vector<uint8_t> held;
};

// The block cache for record reads: blocks of this size, within a budget in
// bytes that the page cache sets (the bytes of frames that hold no page yet).
constexpr size_t kBTBlockBytes = 4096;
void BTSetBlockCacheBudget(int64_t bytes);
int64_t BTBlockCacheBytes();
// The bytes that all files together may hold as appends (0: none held).
void BTSetHoldBudget(int64_t bytes);
int64_t BTHeldBytes();

void BTSetFileName(TBTFile& f, std::string_view name);
std::string BTGetFileName(const TBTFile& f);

void BTCreateFile(TBTFile& f);
void BTOpenFile(TBTFile& f, bool readOnly);
void BTCloseFile(TBTFile& f);
void BTDeleteFile(TBTFile& f);  // failure ignored, status untouched
void BTSeek(TBTFile& f, int64_t pos);
void BTFileSize(TBTFile& f, int64_t& size);
void BTReadExact(TBTFile& f, void* buf, size_t count);
void BTWriteExact(TBTFile& f, const void* buf, size_t count);
void BTReadAt(TBTFile& f, int64_t pos, size_t count, void* buf);
void BTWriteAt(TBTFile& f, int64_t pos, size_t count, const void* buf);
void BTWriteZerosAt(TBTFile& f, int64_t pos, int64_t count);
// A write at the end of the file's records: held in memory when the file
// holds appends and the pool has room, otherwise written at once.
void BTAppendAt(TBTFile& f, int64_t pos, size_t count, const void* buf);
// Writes the held run; on failure it stays held (and the status tells why).
void BTWriteHeld(TBTFile& f);
void BTFlushFile(TBTFile& f);
// Cuts the file to Size (the journal's reset).
void BTTruncateFile(TBTFile& f, int64_t size);

// Zero-filled heap block of Size bytes (free with std::free); nullptr for a
// size of 0 or less or when memory is exhausted. Never throws.
bool BTAllocZeroed(void*& p, int64_t size);

// Name and string helpers.
std::string TrimLongStr(std::string_view text);
void TrimInPlace(std::string& text);
bool CharInStr(std::string_view text, char c);
bool FindWordStart(int n, std::string_view text, std::string_view delims, size_t& pos);
std::string ExtractWordStr(int n, std::string_view text, std::string_view delims);
void SplitNameList(std::string_view list, std::string& dataName, std::string& indexName);
bool FindFileExt(std::string_view name, size_t& pos);
std::string ForceFileExt(std::string_view name, std::string_view ext);
// Name + "." + Ext, its last part in lower case: what ForceFileExt makes of
// a name without an extension. A '.' already in the last part stays part of
// the name ("d.vo0712" gives "d.vo0712.tk3").
std::string AppendFileExt(std::string_view name, std::string_view ext);
// Base, a name without extension, as a word of a name list. The engine
// gives each word its extensions with ForceFileExt, which would take a '.'
// in the base's last part for the start of one: such a base is given Ext
// for the engine to replace. Another base stays as it is.
std::string NameListWord(std::string_view base, std::string_view ext);
void SleepMs(int ms);

// Engine file extensions.
inline constexpr std::string_view kExtData = "tk3";
inline constexpr std::string_view kExtIndex = "tkx";
inline constexpr std::string_view kExtJournal = "dia";
inline constexpr std::string_view kExtSave = "sav";
inline constexpr std::string_view kExtMsg = "msg";

}  // namespace qvo
