/*
 * Checks and rewrites short single-byte texts, with code page 1250 rules for upper case, and
 * allocates raw blocks without throwing. The date and time masks work in two layers: one function
 * reads the local clock and passes numbers to its "For" partner, which fills one run of letters
 * after another through FillMaskRun.
 */
#include "common/strutil.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "common/failure.h"
#include "platform/cp1250.h"

namespace qvo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Pads 7 to "07"; longer numbers stay whole.
std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return s;
}

struct tm LocalNow() {
  std::time_t t = std::time(nullptr);
  struct tm now {};
  localtime_r(&t, &now);
  return now;
}

}  // namespace

bool ParseYesNoWord(std::string_view word, bool& invalid) {
  static const char* const kWords[] = {"A", "ANO", "Y", "YES", "T", "TRUE", "N", "NE", "NO", "F", "FALSE"};
  // The first six words mean yes, so a new word must go into its own part, with this count and the
  // loop's 11 adjusted.
  constexpr int kYesWords = 6;
  std::string upper = Cp1250UpperStr(word.substr(0, 8));
  for (int i = 0; i < 11; ++i) {
    if (upper == kWords[i]) {
      invalid = false;
      return i < kYesWords;
    }
  }
  // An unknown or empty word also returns true, so invalid has to be looked at first.
  invalid = true;
  return true;
}

bool CheckIco(std::string_view text) {
  text = text.substr(0, 32);
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  const size_t n = text.size();
  if (n == 0) return false;  // nothing to check: not a valid IČO
  int sum = 0;
  // Weights fall from n to 2, the last digit being the check digit. For 12345679 the sum is
  // 8+14+18+20+20+18+14 = 112, the remainder by 11 is 2, and 11 - 2 = 9 matches.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!IsDigit(text[i])) return false;
    sum += (text[i] - '0') * int(n - i);
  }
  int c = 11 - sum % 11;
  // Remainder 0 gives 11 and so 1; remainder 1 gives 10 and so 0.
  if (c >= 10) c -= 10;
  return IsDigit(text[n - 1]) && text[n - 1] - '0' == c;
}

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  // 'A' is 65, which gives 10. Nothing is rejected: 'G' gives 16.
  return int(Cp1250Upper(static_cast<unsigned char>(c))) - 55;
}

uint8_t HexPairValue(char high, char low) {
  return static_cast<uint8_t>(16 * HexDigitValue(high) + HexDigitValue(low));
}

std::string ByteToHex(uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 15]};
}

int LastNonEmptyIndex(std::span<const std::string> items, int last) {
  if (last >= int(items.size())) last = int(items.size()) - 1;
  for (int i = last; i >= 0; --i)
    if (!items[size_t(i)].empty()) return i;
  return -1;
}

// The unsigned comparison keeps letters above 127 from counting as blanks.
std::string TrimTrailCtl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string TrimCtl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return TrimTrailCtl(text);
}

bool OverlayStr(std::string_view base, int position, std::string_view overlay, std::string& result) {
  if (position < 1 || size_t(position) > base.size()) return false;
  std::string out(base);
  size_t from = size_t(position) - 1;
  // The overlay never lengthens the text: "xyz" at position 4 of "ABCDE" gives "ABCxy".
  size_t n = std::min(overlay.size(), base.size() - from);
  out.replace(from, n, overlay.substr(0, n));
  // Assigned last, so base and overlay may be views of result itself.
  result = std::move(out);
  return true;
}

void MapChars(std::string& text, std::string_view toSet, std::string_view fromSet) {
  if (fromSet.size() > toSet.size()) fromSet = fromSet.substr(0, toSet.size());
  for (char& c : text) {
    // The first match counts, and each character is mapped once, so swapping two letters works.
    size_t at = fromSet.find(c);
    if (at != std::string_view::npos) c = toSet[at];
  }
}

void TranslateBytes(void* buffer, size_t count, const uint8_t table[256]) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < count; ++i) p[i] = table[p[i]];
}

void TranslateBytes(std::string& text, const uint8_t table[256]) {
  TranslateBytes(text.data(), text.size(), table);
}

// Fills only the first run, aligned right: 2024 turns "RR" into "24" and "RRRRRR" into "  2024".
// The letters must be upper case, since mask characters are raised before the search.
void FillMaskRun(std::string& mask, std::string_view letters, std::string_view value) {
  if (value.size() > 8) value = value.substr(0, 8);
  auto inSet = [&](char c) {
    return letters.find(static_cast<char>(Cp1250Upper(static_cast<unsigned char>(c)))) != std::string_view::npos;
  };
  size_t start = 0;
  while (start < mask.size() && !inSet(mask[start])) ++start;
  if (start == mask.size()) return;
  size_t end = start;
  while (end < mask.size() && inSet(mask[end])) ++end;
  const size_t run = end - start;
  if (value.size() >= run) {
    mask.replace(start, run, value.substr(value.size() - run));
  } else {
    mask.replace(start, run, std::string(run - value.size(), ' ') + std::string(value));
  }
}

std::string FillDateMaskFor(std::string_view mask, int year, int month, int day) {
  std::string result(mask);
  FillMaskRun(result, "RY", std::to_string(year));
  FillMaskRun(result, "M", TwoDigits(month));
  FillMaskRun(result, "D", TwoDigits(day));
  return result;
}

std::string FillDateMask(std::string_view mask) {
  struct tm now = LocalNow();
  return FillDateMaskFor(mask, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

std::string FillTimeMaskFor(std::string_view mask, int hour, int minute, int second) {
  std::string result(mask);
  FillMaskRun(result, "H", TwoDigits(hour));
  FillMaskRun(result, "M", TwoDigits(minute));
  FillMaskRun(result, "S", TwoDigits(second));
  return result;
}

std::string FillTimeMask(std::string_view mask) {
  struct tm now = LocalNow();
  return FillTimeMaskFor(mask, now.tm_hour, now.tm_min, now.tm_sec);
}

bool TryGetMem(std::unique_ptr<uint8_t[]>& block, size_t size) {
  // Zero bytes still allocate one, so null means failure only. The previous block is freed even
  // then.
  block.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
  return block != nullptr;
}

bool TryGetMemZero(std::unique_ptr<uint8_t[]>& block, size_t size) {
  if (!TryGetMem(block, size)) return false;
  std::memset(block.get(), 0, size);
  return true;
}

void SetOutOfMemoryError() { SetErrorTextCz("Nedostatek volné paměti."); }

}  // namespace qvo
