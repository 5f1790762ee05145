// The common layer of the form library: its error text, the data folders,
// message boxes, the fatal halt, the message pump, growable arrays with the
// library's capacity rule, the in-place sort and small text helpers. All
// texts are code page 1250 bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::formlib {

// --- Error text --------------------------------------------------------------

// The library's error text (at most 1023 bytes; empty means no error). A
// failing routine replaces it with one sentence and returns non-zero.
const std::string& LibError();
void SetLibError(std::string_view text);  // cut to 1023 bytes
void ClearLibError();

// "Málo paměti !" into LibError; result 1.
int ReportMemoryShort();
// "Nepřípustné jméno souboru 'Name' !" into LibError, for a name that would
// leave its folder.
void RefuseFileName(std::string_view name);

// A Czech literal (UTF-8 in the source) as internal text.
std::string Cz(std::string_view utf8);

// --- Folders -----------------------------------------------------------------

constexpr int kFolderCount = 27;
enum FolderIndex : int {
  kFolderPar = 0, kFolderSty = 1, kFolderBmp = 2, kFolderOdd = 3, kFolderOddObj = 4,
  kFolderVod = 5, kFolderVodObj = 6, kFolderVyk = 7, kFolderVykObj = 8, kFolderPro = 9,
  kFolderMkt = 10, kFolderProObj = 11, kFolderMha = 12, kFolderMhaPtk = 13, kFolderUka = 14,
  kFolderNad = 15, kFolderKme = 16, kFolderPri = 17, kFolderVzo = 18, kFolderVlo = 19,
  kFolderPla = 20, kFolderStr = 21, kFolderMak = 22, kFolderKop = 23, kFolderOup = 24,
  kFolderExp = 25, kFolderPdf = 26,
};

struct DataFolder {
  const char* name;  // lower case, '/' for a nested folder
  char letter;       // first letter of the definition files' extension, 0 none
};
const DataFolder& DataFolderRow(int index);

// Stores the base folder (its case kept, '/' separators, one trailing '/')
// and builds every FolderPath: the base folder, the row's name and '/'.
void SetFolders(std::string_view baseFolder);
const std::string& BaseFolder();
const std::string& FolderPath(int index);

// The path of a name taken from content (a definition file, a member name)
// under Base: a bare name or a relative path below it. "..", absolute paths,
// drive prefixes and symbolic links are refused: "" and LibError set. The
// result is resolved case-insensitively below Base (Base keeps its case).
std::string ConfinedPath(std::string_view base, std::string_view name);

// --- Boxes, fatal halt, pump -----------------------------------------------------

// Shows LibError in a box captioned "Chyba !" and empties it (nothing when empty).
void ShowLibError();
void WarnBox(std::string_view caption, std::string_view text);
void ErrorBox(std::string_view text);
// A question box with Yes and No; 6 for Yes, 7 otherwise.
int AskBox(std::string_view text, std::string_view caption);

// "Chyba %i - program bude ukončen !" in the box "Interní chyba !", then the
// process ends with exit code 3 without any clean-up. For broken invariants.
[[noreturn]] void FatalError(int number);
[[noreturn]] void FatalErrorText(std::string_view text);
// "Chyba %i" as an exception: for a fault that data from outside can cause,
// which fails the export in hand (its guard shows the box and gives its
// code) and leaves the program running.
[[noreturn]] void DataFault(int number);

// Delivers waiting window events (the user-interface port's pump).
void LibPumpMessages();

// --- Growable arrays ---------------------------------------------------------------

// An owning array with the library's capacity rule: created with an initial
// capacity and a growth step; growing to hold count + extra makes the
// capacity count + extra + step. New elements are value-initialised (zero).
// An array created with capacity 0 cannot grow (a broken invariant).
template <class T>
class GrowArray {
 public:
  // 0; the array is empty with Initial elements of room.
  int Create(int32_t initial, int32_t step) {
    Free();
    if (initial < 0 || step < 0) return ReportBadCount();
    step_ = step;
    if (initial == 0) return 0;
    items_.resize(static_cast<size_t>(initial));
    live_ = true;
    return 0;
  }
  bool Created() const { return live_; }

  // Room for Count + Extra elements (Count is the owner's count). A negative
  // count or extra is refused ("chybný parametr", 4) instead of passing the
  // capacity test without growing.
  int Ensure(int32_t count, int32_t extra) {
    if (!live_) FatalError(6511);
    if (count < 0 || extra < 0) return ReportBadCount();
    int64_t need = int64_t(count) + extra;
    if (need <= static_cast<int64_t>(items_.size())) return 0;
    int64_t cap = need + step_;
    if (cap > INT32_MAX) return ReportBadCount();
    try {
      items_.resize(static_cast<size_t>(cap));
    } catch (const std::bad_alloc&) {
      ReportMemoryShort();
      return 3;
    }
    return 0;
  }
  int AddOne() { return AddN(1); }
  int AddN(int32_t n) {
    if (int r = Ensure(count_, n)) return r;
    count_ += n;
    return 0;
  }
  void Free() {
    items_.clear();
    items_.shrink_to_fit();
    count_ = 0;
    live_ = false;
  }
  // Removes element I, moving the later ones up.
  void Erase(int32_t i) {
    if (i < 0 || i >= count_) return;
    for (int32_t k = i; k + 1 < count_; ++k) items_[size_t(k)] = std::move(items_[size_t(k + 1)]);
    items_[size_t(count_ - 1)] = T{};
    --count_;
  }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(items_.size()); }
  T& operator[](int32_t i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
  T& Last() { return items_[static_cast<size_t>(count_ - 1)]; }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + count_; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + count_; }

 private:
  static int ReportBadCount() {
    SetLibError(Cz("chybný parametr"));
    return 4;
  }
  std::vector<T> items_;  // size() is the capacity
  int32_t count_ = 0;
  int32_t step_ = 0;
  bool live_ = false;
};

// --- Sorting ------------------------------------------------------------------------

// In-place quicksort (not stable): pivot the middle element, i/j sweep, recurse
// on both sides. Less returns true when A must come before B.
template <class T, class Less>
void SortArray(T* base, int32_t count, Less less) {
  if (count < 2) return;
  struct Rec {
    static void Sort(T* a, int32_t lo, int32_t hi, Less& less) {
      T pivot = a[(lo + hi) / 2];
      int32_t i = lo, j = hi;
      while (i <= j) {
        while (less(a[i], pivot)) ++i;
        while (less(pivot, a[j])) --j;
        if (i <= j) {
          std::swap(a[i], a[j]);
          ++i;
          --j;
        }
      }
      if (lo < j) Sort(a, lo, j, less);
      if (i < hi) Sort(a, i, hi, less);
    }
  };
  Rec::Sort(base, 0, count - 1, less);
}

// --- Text helpers -----------------------------------------------------------------------

std::string StrLower(std::string_view s);  // code page 1250 letters too
std::string StrUpper(std::string_view s);
bool IsAsciiAlnum(unsigned char c);
bool IsDigitChar(unsigned char c);
bool IsAllDigits(std::string_view s);
// Value of the leading digits as an unsigned 16-bit number (wrapping) and their count.
uint16_t ParseDigits(std::string_view s, int& count);
int DigitCount(int32_t n);  // 1 for every n up to 9, negatives included
// LF dropped, CR and other characters below 32 become blanks.
std::string FlattenControls(std::string_view s);
std::string StripBlanks(std::string_view s);
// Cut at the last dot after the last separator ('\' or '/').
std::string StripExtension(std::string_view name);
// Ten characters "dd.mm.yyyy" from a loosely written date ("5.3.98" -> "05.03.1998").
std::string NormalizeDate(std::string_view text);
// Position of Word in Text from Start, -1 when absent; with WholeWord the
// first candidate must stand between separators (only the first is tried).
int32_t FindWord(std::string_view word, bool wholeWord, bool caseSensitive,
                 std::string_view text, int32_t start);

// A name taken from content that becomes part of a path: not empty, no
// folder separator, drive colon, "..", or control character.
bool IsBareName(std::string_view name);

// Copies a file over an existing target: 0 or the DOS error code.
int CopyFileOver(std::string_view source, std::string_view target);

// A counted text that may be absent (a null pointer).
struct CountedText {
  const char* ptr = nullptr;
  int32_t len = 0;
};
int TextsEqual(const CountedText* a, const CountedText* b, bool loose);
std::string TextSlice(const CountedText* t, int32_t start, int32_t max);

struct RectMm {
  float left = 0, top = 0, right = 0, bottom = 0;
};
bool RectsOverlap(const RectMm& a, const RectMm& b);

// --- Day numbers -----------------------------------------------------------------------

// Days since 1600-01-01 (day 0); -1 is no date.
int32_t DayNumber(int day, int month, int year);  // -1 for an invalid date
void DayToDate(int32_t dayNumber, int& day, int& month, int& year);
// A year of one or two digits placed in 1950..2049; larger years unchanged.
int YearOfEpoch1950(int year);
// Day number -> "dd/mm/yyyy" ("" for -1); DateFromPictureText reads it back.
std::string DateToPicture(int32_t dayNumber);

// Test support: every process-wide state of the library to its start.
void ResetLibraryState();

}  // namespace qvo::formlib
