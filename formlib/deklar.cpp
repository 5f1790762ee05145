/*
 * Holds what the form library's parts share: the last error text, the data folders, message boxes,
 * ways to stop, and helpers for texts, files and dates. A function that fails with a message, such
 * as ConfinedPath, stores it with SetLibError, and ShowLibError later shows and clears it.
 * SetFolders must run before BaseFolder and FolderPath give anything but empty strings. This state
 * is process-wide, and ResetLibraryState empties it. Message texts are CP1250, so Czech literals
 * go through Cz and FatalErrorText converts back for stderr.
 */
#include "formlib/deklar.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/textname.h"
#include "platform/uiport.h"

namespace qvo::formlib {

// Refuses both separators, the drive colon and control characters, and also ".." wherever it
// stands, so "a..b" fails too. An empty name is refused as well.
bool IsBareName(std::string_view s) {
  if (s.empty() || s.find("..") != std::string_view::npos) return false;
  for (char c : s)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

namespace {

std::string g_libError;
std::string g_base;
std::string g_folderPaths[kFolderCount];

// The position of a row is the index taken by DataFolderRow and FolderPath, so inserting or
// reordering rows shifts the folders behind those numbers. A zero stands where a folder has no
// letter.
const DataFolder kFolders[kFolderCount] = {
    {"par", 0},     {"sty", 0},     {"bmp", 0},     {"odd", 'o'},     {"odd/obj", 0}, {"vod", 'w'},
    {"vod/obj", 0}, {"vyk", 'v'},   {"vyk/obj", 0}, {"pro", 'p'},     {"mkt", 0},     {"pro/obj", 0},
    {"mha", 0},     {"mha/ptk", 0}, {"uka", 0},     {"nad", 'n'},     {"kme", 'm'},   {"pri", 'r'},
    {"vzo", 'z'},   {"vlo", 'l'},   {"pla", 0},     {"str", 's'},     {"mak", 'k'},   {"kop", 'a'},
    {"oup", 'b'},   {"exp", 0},     {"pdf", 0},
};

}  // namespace

std::string Cz(std::string_view utf8) { return qvo::Utf8ToCp1250(utf8); }

const std::string& LibError() { return g_libError; }
void SetLibError(std::string_view text) { g_libError.assign(text.substr(0, 1023)); }
void ClearLibError() { g_libError.clear(); }

int ReportMemoryShort() {
  SetLibError(Cz("Málo paměti !"));
  return 1;
}

void RefuseFileName(std::string_view name) {
  SetLibError(NamedText(Cz("Nepřípustné jméno souboru '"), name, "' !"));
}

const DataFolder& DataFolderRow(int index) { return kFolders[index]; }

// Turns "C:\forms" into "C:/forms/" and the first row into "C:/forms/par/". The argument must not
// be a view of BaseFolder(), which is emptied before the argument is read.
void SetFolders(std::string_view baseFolder) {
  g_base.clear();
  for (char c : baseFolder) g_base.push_back(c == '\\' ? '/' : c);
  if (g_base.empty() || g_base.back() != '/') g_base.push_back('/');
  for (int i = 0; i < kFolderCount; ++i) g_folderPaths[i] = g_base + kFolders[i].name + "/";
}

const std::string& BaseFolder() { return g_base; }
const std::string& FolderPath(int index) { return g_folderPaths[index]; }

std::string ConfinedPath(std::string_view base, std::string_view name) {
  std::string path = platform::ResolvePath(name, base);
  if (path.empty())
    RefuseFileName(name);
  return path;
}

// --- Boxes -------------------------------------------------------------------------

void ShowLibError() {
  if (g_libError.empty()) return;
  std::string text = g_libError;
  // Cleared before the box opens, so an error set while it is up is kept for the next call.
  g_libError.clear();
  ErrorBox(text);
}

// The boxes show a name as the program's boxes do: without its marks.
void WarnBox(std::string_view caption, std::string_view text) {
  ui::MessageRequest r;
  r.caption = std::string(caption);
  r.text = WithoutMarks(text);
  r.icon = ui::Icon::Warning;
  r.buttons = {ui::Button::Ok};
  ui::Ui().Message(r);
}

void ErrorBox(std::string_view text) { WarnBox(Cz("Chyba !"), text); }

int AskBox(std::string_view text, std::string_view caption) {
  ui::MessageRequest r;
  r.caption = std::string(caption);
  r.text = WithoutMarks(text);
  r.icon = ui::Icon::Question;
  r.buttons = {ui::Button::Yes, ui::Button::No};
  return ui::Ui().Message(r) == ui::Button::Yes ? 6 : 7;
}

void FatalError(int number) {
  FatalErrorText(Cz("Chyba ") + std::to_string(number) + Cz(" - program bude ukončen !"));
}

// Does not return, which PutTextEsc relies on: it would otherwise go on with an end position that
// was not found. The text goes to stderr first, ahead of the box. _Exit then skips destructors and
// exit handlers.
void FatalErrorText(std::string_view text) {
  std::string utf8 = qvo::Cp1250ToUtf8(text);
  std::fprintf(stderr, "%s\n", utf8.c_str());
  std::fflush(stderr);
  ui::MessageRequest r;
  r.caption = Cz("Interní chyba !");
  r.text = std::string(text);
  r.icon = ui::Icon::Warning;
  r.buttons = {ui::Button::Ok};
  ui::Ui().Message(r);
  std::_Exit(3);
}

void DataFault(int number) { throw std::runtime_error(Cz("Chyba ") + std::to_string(number)); }

void LibPumpMessages() { ui::Ui().PumpMessages(); }

// --- Text helpers ----------------------------------------------------------------

std::string StrLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(qvo::Cp1250Lower(static_cast<unsigned char>(c)));
  return r;
}

std::string StrUpper(std::string_view s) { return qvo::Cp1250UpperStr(s); }

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigitChar(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigitChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Count tells how many leading digits were taken, 0 when there are none. The value wraps at 16
// bits: "65537" gives 1 with count 5.
uint16_t ParseDigits(std::string_view s, int& count) {
  uint16_t v = 0;
  count = 0;
  while (size_t(count) < s.size() && IsDigitChar(static_cast<unsigned char>(s[size_t(count)]))) {
    v = static_cast<uint16_t>(v * 10 + (s[size_t(count)] - '0'));
    ++count;
  }
  return v;
}

int DigitCount(int32_t n) {
  int d = 1;
  while (n > 9) {
    n /= 10;
    ++d;
  }
  return d;
}

std::string FlattenControls(std::string_view s) {
  std::string r;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 10) continue;
    r.push_back(c < 32 ? ' ' : ch);
  }
  return r;
}

std::string StripBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r.push_back(c);
  return r;
}

std::string StripExtension(std::string_view name) {
  size_t sep = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return std::string(name);
  return std::string(name.substr(0, dot));
}

// Takes three runs of digits as day, month and year and leaves zeros in unfilled places: "(5. 3.
// 98)" gives "05.03.1998". Blanks are removed first, so they do not separate. The calendar is not
// checked.
std::string NormalizeDate(std::string_view text) {
  std::string r(10, '0');
  std::string t = StripBlanks(text);
  std::string groups[3];
  size_t p = 0;
  for (int g = 0; g < 3; ++g) {
    // Whatever stands before a run of digits separates (a bracket before
    // the day too).
    while (p < t.size() && !IsDigitChar(static_cast<unsigned char>(t[p]))) ++p;
    while (p < t.size() && IsDigitChar(static_cast<unsigned char>(t[p]))) {
      if (groups[g].size() < 19) groups[g].push_back(t[p]);
      ++p;
    }
  }
  auto two = [&](const std::string& g, size_t at) {
    if (g.size() == 1) {
      r[at + 1] = g[0];
    } else if (g.size() >= 2) {
      r[at] = g[0];
      r[at + 1] = g[1];
    }
  };
  two(groups[0], 0);
  if (!groups[0].empty()) r[2] = '.';
  two(groups[1], 3);
  if (!groups[1].empty()) r[5] = '.';
  // Two digits mean 19xx here, without the pivot of YearOfEpoch1950; a year of one or three digits
  // leaves "0000".
  if (groups[2].size() == 2) {
    r.replace(6, 4, "19" + groups[2]);
  } else if (groups[2].size() >= 4) {
    r.replace(6, 4, groups[2].substr(0, 4));
  }
  return r;
}

int32_t FindWord(std::string_view word, bool wholeWord, bool caseSensitive, std::string_view text,
                 int32_t start) {
  if (word.size() > text.size() || start < 0) return -1;
  int32_t last = static_cast<int32_t>(text.size() - word.size());
  int32_t found = -1;
  for (int32_t i = start; i <= last && found < 0; ++i) {
    std::string_view cand = text.substr(size_t(i), word.size());
    bool eq = caseSensitive ? cand == word : qvo::Cp1250SameText(cand, word);
    if (eq) found = i;
  }
  if (found < 0 || !wholeWord) return found;
  // Digits separate, so "set" is a whole word in "set2". strchr also matches its terminating zero,
  // so a zero byte separates too; an underscore or a tab does not.
  auto isSep = [](char c) {
    static const char kSeps[] = " .,:<>?;'!#$%^&*()-+=|\\/~[]{}@\"";
    return (c >= '0' && c <= '9') || std::strchr(kSeps, c) != nullptr;
  };
  if (found > 0 && !isSep(text[size_t(found - 1)])) return -1;
  size_t after = size_t(found) + word.size();
  if (after < text.size() && !isSep(text[after])) return -1;
  return found;
}

int TextsEqual(const CountedText* a, const CountedText* b, bool loose) {
  if (!a && !b) return 1;
  if (!a || !b) return 0;
  if (!a->ptr && !b->ptr) return 1;
  if (!a->ptr || !b->ptr || a->len != b->len) return 0;
  for (int32_t i = 0; i < a->len; ++i) {
    unsigned char x = static_cast<unsigned char>(a->ptr[i]), y = static_cast<unsigned char>(b->ptr[i]);
    if (x == y) continue;
    // Loose lets two different control characters match, so a tab equals a line feed.
    if (!loose || x >= 32 || y >= 32) return 0;
  }
  return 1;
}

std::string TextSlice(const CountedText* t, int32_t start, int32_t max) {
  if (!t || !t->ptr || start < 0 || start >= t->len || max <= 0) return {};
  // The rest is taken as a difference, so start + max cannot overflow: with length 10, start 8 and
  // max 5 the slice has 2 characters.
  return std::string(t->ptr + start, size_t(std::min<int32_t>(max, t->len - start)));
}

// The whole source is read into memory before the target is touched, so a failed read leaves the
// target as it was. Returns 0 or a DOS error code.
int CopyFileOver(std::string_view source, std::string_view target) {
  std::string from = platform::ResolvePath(source);
  std::string data;
  if (!platform::ReadWholeFile(from, data)) {
    // errno is saved at once because FileExists may change it.
    const int err = errno;
    // A file that is there but could not be read is a read error.
    return platform::FileExists(from) && err != EACCES ? platform::kDosDiskRead
                                                        : platform::DosErrorFromErrno(err, from);
  }
  std::string to = platform::ResolvePath(target);
  if (!platform::ReplaceFileContents(to, data)) return platform::DosErrorFromErrno(errno, to);
  return 0;
}

// Touching edges count as overlap. Top is expected to be the smaller value and bottom the larger.
bool RectsOverlap(const RectMm& a, const RectMm& b) {
  return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

// --- Day numbers -------------------------------------------------------------------

namespace {
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int MonthDays(int m, int y) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}
// Days from 0000-03-01 style civil count (proleptic Gregorian).
int64_t CivilDays(int64_t y, int m, int d) {
  // January and February count to the year before, which puts the leap day at the very end of the
  // shifted year.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // The division gives the days before a month counted from March: April is 1, and (153 + 2) / 5 =
  // 31.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}
const int64_t kDay1600 = CivilDays(1600, 1, 1);
}  // namespace

// Day 0 is 1 January 1600; an impossible date gives -1. The month is tested before MonthDays uses
// it as an index.
int32_t DayNumber(int day, int month, int year) {
  if (year < 1600 || year > 9999 || month < 1 || month > 12 || day < 1 || day > MonthDays(month, year))
    return -1;
  return static_cast<int32_t>(CivilDays(year, month, day) - kDay1600);
}

void DayToDate(int32_t n, int& day, int& month, int& year) {
  int64_t z = n + kDay1600;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Undoes the month step of CivilDays: day 31 of the shifted year gives (155 + 2) / 153 = 1,
  // April, and the day 31 - 31 + 1 = 1.
  int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// 49 becomes 2049 and 50 becomes 1950; years from 100 on stay as they are.
int YearOfEpoch1950(int year) { return year >= 100 ? year : year + (year < 50 ? 2000 : 1900); }

// DayNumber's -1 comes out as an empty text, while 59 gives "29/02/1600".
std::string DateToPicture(int32_t n) {
  if (n < 0) return {};
  int d, m, y;
  DayToDate(n, d, m, y);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  return buf;
}

void ResetLibraryState() {
  g_libError.clear();
  g_base.clear();
  for (auto& p : g_folderPaths) p.clear();
}

}  // namespace qvo::formlib
