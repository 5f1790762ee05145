#include "common/filewrap.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/dates.h"
#include "common/failure.h"
#include "common/paths.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"

namespace qvo {
namespace {

// An internal path as it exists, found case-insensitively.
std::string Resolved(std::string_view name) { return platform::ResolvePath(name); }
// The file-system name of an internal path, found case-insensitively.
std::string Os(std::string_view name) { return platform::PathToOs(Resolved(name)); }

// For a name that is to be created: the folder resolved, the last
// component kept as given (internal form).
std::string NewPath(std::string_view name) {
  std::string n(name);
  for (char& c : n)
    if (c == '\\') c = '/';
  size_t end = n.size();
  while (end > 1 && n[end - 1] == '/') --end;
  n.resize(end);
  size_t sep = n.rfind('/');
  if (sep == std::string::npos) return n;
  std::string folder = sep == 0 ? "/" : platform::ResolvePath(n.substr(0, sep));
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + n.substr(sep + 1);
}

struct LocalParts {
  int year, month, day, hour, minute, second, millisecond;
};

LocalParts LocalNow() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  struct tm tm {};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     static_cast<int>(ts.tv_nsec / 1000000)};
}

char g_dateSeparator = '.';

}  // namespace

uint32_t PackDosDateTime(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return (1u << 5 | 1u) << 16;
  int year = tm.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;                   // 1980-01-01 00:00:00
  if (year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(tm.tm_mon + 1) << 5 | uint32_t(tm.tm_mday);
  uint32_t time = uint32_t(tm.tm_hour) << 11 | uint32_t(tm.tm_min) << 5 | uint32_t(tm.tm_sec / 2);
  return date << 16 | time;
}

int64_t UnpackDosDateTime(uint32_t packed) {
  uint32_t date = packed >> 16, time = packed & 0xFFFF;
  int year = int(date >> 9) + 1980, month = int(date >> 5 & 15), day = int(date & 31);
  int hour = int(time >> 11), minute = int(time >> 5 & 63), second = int(time & 31) * 2;
  if (!IsValidDate(day, month, year) || hour > 23 || minute > 59 || second > 59) return -1;
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(::mktime(&tm));
}

bool FileGetDateOf(const FileRec& f, uint32_t& packed) {
  if (f.handle < 0) return false;
  struct stat st;
  if (::fstat(f.handle, &st) != 0) return false;
  packed = PackDosDateTime(st.st_mtim.tv_sec);
  return true;
}

bool FileSetDateOf(const FileRec& f, uint32_t packed) {
  if (f.handle < 0) return false;
  int64_t secs = UnpackDosDateTime(packed);
  if (secs < 0) {
    errno = EINVAL;
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(secs);
  times[1].tv_nsec = 0;
  return ::futimens(f.handle, times) == 0;
}

bool FileExistsStr(std::string_view name) {
  if (name.empty()) return false;
  struct stat st;
  return platform::StatPath(std::string(name), st) && !S_ISDIR(st.st_mode);
}

bool DeleteFileStr(std::string_view name) {
  if (name.empty()) return false;
  std::string os = Os(name);
  struct stat st;
  if (platform::LstatPath(std::string(name), st) && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return platform::UnlinkOs(os);
}

bool RenameFileStr(std::string_view oldName, std::string_view newName) {
  if (oldName.empty() || newName.empty()) return false;
  // Stored names are case-insensitive, so names that differ in case only
  // name one file: a target that exists in any case is never replaced.
  struct stat st;
  if (platform::LstatPath(std::string(newName), st)) {
    std::string from = Resolved(oldName), to = Resolved(newName);
    // Renaming a file to another case of its own name is a plain rename.
    if (from != to) {
      errno = EEXIST;
      return false;
    }
  }
  return platform::RenameNoReplace(Resolved(oldName), NewPath(newName));
}

bool CreateDirStr(std::string_view path, uint8_t) {
  if (path.empty()) return false;
  return platform::MakeDirOs(platform::PathToOs(NewPath(path)), 0777);
}

std::string ExpandPath(std::string_view path) {
  if (path.empty()) return {};
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || p[0] != '/') {
    std::string cwd;
    char buf[4096];
    if (::getcwd(buf, sizeof buf) != nullptr) cwd = platform::PathFromOs(buf);
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    p = cwd + p;
  }
  const bool trailing = p.size() > 1 && p.back() == '/';
  std::string out;
  std::vector<size_t> starts;  // where each kept component begins in Out
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string_view part(p.data() + i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!starts.empty()) {
        out.resize(starts.back());
        starts.pop_back();
      }
    } else {
      starts.push_back(out.size());
      out += '/';
      out += part;
    }
    i = j + 1;
  }
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

void SplitFileName(std::string_view path, std::string& folder, std::string& name,
                   std::string& extension, size_t folderCapacity, size_t nameCapacity,
                   size_t extensionCapacity) {
  size_t cut = path.size();
  while (cut > 0 && !IsPathSep(path[cut - 1])) --cut;
  std::string_view f = path.substr(0, cut), n = path.substr(cut);
  size_t dot = n.rfind('.');
  std::string_view e = dot == std::string_view::npos ? std::string_view() : n.substr(dot);
  folder = std::string(f.substr(0, folderCapacity));
  name = std::string(n.substr(0, nameCapacity));
  extension = std::string(e.substr(0, extensionCapacity));
}

uint32_t GetFileAttrs(std::string_view name) {
  struct stat st;
  std::string os = Os(name);
  if (name.empty() || !platform::StatPath(std::string(name), st)) {
    SetDataErrorText(std::string(name) + " neexistuje");
    return kInvalidFileAttrs;
  }
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode))
    a |= kFaDirectory;
  else
    a |= kFaArchive;
  // Read-only: nobody may write it (as its mode says, which holds for root
  // too), or this process may not.
  if (platform::ReadOnlyFile(os, st)) a |= kFaReadOnly;
  std::string_view base = name;
  while (!base.empty() && IsPathSep(base.back())) base.remove_suffix(1);
  size_t sep = base.find_last_of("/\\");
  if (sep != std::string_view::npos) base = base.substr(sep + 1);
  if (base.size() > 1 && base[0] == '.' && base != "..") a |= kFaHidden;
  return a;
}

std::string PCharToShortStr(const char* text) {
  if (text == nullptr) return {};
  return std::string(text, ::strnlen(text, kMaxShortString));
}

void MakeTempFileName(std::string& name, size_t capacity) {
  name.clear();
  const std::string& folder = platform::PrivateTempDir();
  if (folder.empty() || folder.size() >= 982) {
    ShowErrorCancelBox(Cz("Příliš dlouhá TEMP-cesta"));
    return;
  }
  errno = 0;
  std::string made = platform::MakeTempFile("QQQ", ".tmp");
  if (made.empty()) {
    int err = errno;
    std::string msg;
    if (err != 0) msg = Utf8ToCp1250(std::strerror(err));
    if (msg.empty()) {
      msg = Cz("WinAPI-funkce \"GetTempFileName\" skončila chybou ") + std::to_string(err);
    }
    ShowErrorCancelBox(msg);
    return;
  }
  // A cut name would point at some other file, possibly in a shared folder.
  if (made.size() > capacity) {
    platform::UnlinkOs(platform::PathToOs(made));
    ShowErrorCancelBox(Cz("Příliš dlouhá TEMP-cesta"));
    return;
  }
  name = made;
}

void DecodeToday(int& year, int& month, int& day) {
  LocalParts p = LocalNow();
  year = p.year;
  month = p.month;
  day = p.day;
}

void DecodeNow(int& hour, int& minute, int& second, int& millisecond) {
  LocalParts p = LocalNow();
  hour = p.hour;
  minute = p.minute;
  second = p.second;
  millisecond = p.millisecond;
}

int64_t NowMilliseconds() {
  using namespace std::chrono;
  LocalParts p = LocalNow();
  const sys_days epoch = year{1} / January / 1;
  const sys_days today = year{p.year} / month{unsigned(p.month)} / day{unsigned(p.day)};
  const int64_t days = (today - epoch).count();
  return days * 86400000LL +
         ((int64_t(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
}

char DateSeparator() { return g_dateSeparator; }
void SetDateSeparator(char separator) { g_dateSeparator = separator; }

namespace {

// Runs of one date letter (either case) in a mask.
struct Run {
  size_t pos = std::string_view::npos;
  size_t len = 0;
};

Run FindRun(std::string_view mask, char lower) {
  const char upper = static_cast<char>(lower - 'a' + 'A');
  Run r;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == lower || mask[i] == upper) {
      r.pos = i;
      while (i < mask.size() && mask[i] == mask[r.pos]) ++i;
      r.len = i - r.pos;
      return r;
    }
  }
  return r;
}

// The number in Text at the run; blanks around the digits are allowed.
bool ReadRun(std::string_view text, const Run& run, int& value) {
  std::string_view s = text.substr(run.pos, run.len);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // A long place may hold leading zeros; a number past any date part is
    // no date (it must not wrap round to one).
    if (value > 99999999) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

void WriteRun(std::string& out, const Run& run, int value, bool blank) {
  if (run.pos == std::string::npos) return;
  const bool lower = out[run.pos] >= 'a' && out[run.pos] <= 'z';
  for (size_t i = run.pos + run.len; i > run.pos; --i) {
    if (blank) {
      out[i - 1] = ' ';
    } else if (value > 0 || i == run.pos + run.len) {
      out[i - 1] = static_cast<char>('0' + value % 10);
      value /= 10;
    } else {
      out[i - 1] = lower ? '0' : ' ';
    }
  }
}

}  // namespace

int32_t StrToDayNum(std::string_view mask, std::string_view text) {
  if (text.size() != mask.size()) return kNoDate;
  Run d = FindRun(mask, 'd'), m = FindRun(mask, 'm'), y = FindRun(mask, 'y');
  if (d.len == 0 || m.len == 0 || y.len == 0) return kNoDate;
  int day, month, year;
  if (!ReadRun(text, d, day) || !ReadRun(text, m, month) || !ReadRun(text, y, year)) return kNoDate;
  // A two-letter year place follows the system's pivot, as every other
  // two-digit year: 07 is 2007, which is how such a place shows 2007, so
  // a date shown and typed again stays the same. A longer place that holds
  // a small number keeps the old reading.
  if (year < 100) year = y.len <= 2 ? ExpandTwoDigitYear(year) : year + 1900;
  return DateToDayNum(day, month, year);
}

std::string DayNumToStr(std::string_view mask, int32_t dayNum) {
  std::string out(mask);
  for (char& c : out)
    if (c == '/') c = g_dateSeparator;
  int day, month, year;
  DayNumToDate(dayNum, day, month, year);
  const bool blank = year == 0;
  // A year with more digits than a full-width year place would lose its
  // leading digits and read as another year: the places are starred as an
  // overflow instead. A two-digit place shows the short year by design.
  const Run y = FindRun(mask, 'y');
  if (!blank && y.pos != std::string::npos && y.len >= 3) {
    int64_t room = 1;
    for (size_t i = 0; i < y.len && room <= year; ++i) room *= 10;
    if (year >= room) {
      for (const char part : {'d', 'm', 'y'}) {
        const Run r = FindRun(mask, part);
        if (r.pos != std::string::npos) std::fill_n(out.begin() + std::ptrdiff_t(r.pos), r.len, '*');
      }
      return out;
    }
  }
  WriteRun(out, FindRun(mask, 'd'), day, blank);
  WriteRun(out, FindRun(mask, 'm'), month, blank);
  WriteRun(out, y, year, blank);
  return out;
}

void TrimBlanks(std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  text.resize(end);
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  text.erase(0, start);
}

void NormalizeNumberText(std::string& text, size_t capacity) {
  TrimBlanks(text);
  if (text.empty()) {
    text.assign(1, '0');
    return;
  }
  if (text.back() == '.') text += '0';
  if (text.front() == '.') text = "0" + text;
  if (text.size() > 1 && text[0] == '-' && text[1] == '.') text = "-0" + text.substr(1);
  if (text.size() > capacity) text.resize(capacity);
}

void PlayBeep(uint16_t) { ui::Ui().Beep(); }

}  // namespace qvo
