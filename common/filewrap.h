// The thin layer under the engine and the text files: file variables, file
// operations on names, temporary names, file dates, today and now, day
// numbers through picture masks and the normalising of number texts.
// Names are internal (code page 1250) paths; '\' and '/' are both accepted
// and files are opened through the case-insensitive resolver.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

// Open modes of a file variable.
enum FileMode : uint16_t {
  fmClosed = 0xD7B0,
  fmInput = 0xD7B1,
  fmOutput = 0xD7B2,
  fmInOut = 0xD7B3,
};

constexpr int kNoHandle = -1;  // descriptor 0 is a valid one on Linux

// The run-time record of an assigned file (typed, untyped or text).
struct FileRec {
  uint16_t mode = fmClosed;
  int handle = kNoHandle;
  std::string name;  // at most 259 characters
};

inline uint16_t FileRecMode(const FileRec& f) { return f.mode; }
inline uint16_t TextRecMode(const FileRec& f) { return f.mode; }
inline const std::string& FileRecName(const FileRec& f) { return f.name; }
inline const std::string& TextRecName(const FileRec& f) { return f.name; }
inline int FileRecHandle(const FileRec& f) { return f.handle; }
// A closed file stores kNoHandle.
inline void SetFileRecHandle(FileRec& f, int handle) { f.handle = handle; }

// Packed DOS date and time (local time): date in the high word (year - 1980,
// month, day), time in the low word (hour, minute, second / 2). Dates out of
// 1980..2107 are clamped to the nearest representable one.
uint32_t PackDosDateTime(int64_t unixSeconds);
// Seconds since the epoch of a packed value; -1 when it is not a valid date.
int64_t UnpackDosDateTime(uint32_t packed);

// Date and time of the open handle as a packed DOS value; false when the
// handle is not open.
bool FileGetDateOf(const FileRec& f, uint32_t& packed);
bool FileSetDateOf(const FileRec& f, uint32_t packed);

bool FileExistsStr(std::string_view name);
bool DeleteFileStr(std::string_view name);
// Moves or renames; fails (false) when the new name exists, in any case of
// its letters; across file systems the file is copied and the old deleted.
bool RenameFileStr(std::string_view oldName, std::string_view newName);
// Creates one folder; the byte argument is kept for callers and has no effect.
bool CreateDirStr(std::string_view path, uint8_t unused = 0);
// The full path against the current folder, with '/' and without "." and
// ".." components; "" for an empty path.
std::string ExpandPath(std::string_view path);
// Folder with its trailing separator, name with extension, extension with
// its dot; each cut to its capacity. A bare name gives an empty folder.
void SplitFileName(std::string_view path, std::string& folder, std::string& name,
                   std::string& extension, size_t folderCapacity = 255,
                   size_t nameCapacity = 255, size_t extensionCapacity = 255);

// DOS attribute bits, as task programs and stored files use them.
constexpr uint32_t kFaReadOnly = 0x01;
constexpr uint32_t kFaHidden = 0x02;
constexpr uint32_t kFaDirectory = 0x10;
constexpr uint32_t kFaArchive = 0x20;
constexpr uint32_t kInvalidFileAttrs = 0xFFFFFFFF;
// The file's attribute bits; for a missing file kInvalidFileAttrs and
// DataErrorText "<name> neexistuje".
uint32_t GetFileAttrs(std::string_view name);

std::string PCharToShortStr(const char* text);
// No file of this system needs a pause before it is reused.
inline bool PathNeedsDelay(std::string_view) { return false; }

// Name becomes the path of a new empty private temporary file ("QQQ…",
// mode 0600); on failure an error box is shown and Name stays empty.
void MakeTempFileName(std::string& name, size_t capacity = 255);

void DecodeToday(int& year, int& month, int& day);
void DecodeNow(int& hour, int& minute, int& second, int& millisecond);
// Milliseconds of local date and time counted from 1 January of year 1.
int64_t NowMilliseconds();

// The character a '/' of a picture mask stands for (default '.').
char DateSeparator();
void SetDateSeparator(char separator);

// The date read from Text through Mask (runs of d, m and y; a year of one or
// two places is 19yy from 50 on and 20yy below, one below 100 in a longer
// place 19yy). kNoDate when Text is not as long as Mask or not a valid date.
int32_t StrToDayNum(std::string_view mask, std::string_view text);
// Mask filled with the date; kNoDate leaves the date places blank.
std::string DayNumToStr(std::string_view mask, int32_t dayNum);

// Removes blanks (code 32 only) at the end, then at the start.
void TrimBlanks(std::string& text);
// Prepares a decimal number text for conversion: blanks trimmed, "" gives
// "0", a point at either end gets a 0 on that side, "-." becomes "-0.".
void NormalizeNumberText(std::string& text, size_t capacity = 255);

// The system's message beep; the kind has no effect here.
void PlayBeep(uint16_t kind = 0);

}  // namespace qvo
