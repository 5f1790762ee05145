#include "common/chars.h"

#include <algorithm>
#include <cstring>

#include "platform/cp1250.h"

namespace qvo {

constinit CharTable InputCharTable = IdentityCharTable();
constinit CharTable OutputCharTable = IdentityCharTable();

void ResetCharTables() {
  InputCharTable = IdentityCharTable();
  OutputCharTable = IdentityCharTable();
}

namespace {

std::array<unsigned char, 128> BuildDiacritics() {
  std::array<unsigned char, 128> t{};
  for (int i = 0; i < 128; ++i) t[i] = static_cast<unsigned char>(128 + i);
  // Code page 1250 letter -> base letter, same case.
  static const struct { unsigned char from; char to; } kMap[] = {
      {0x8A, 'S'}, {0x8C, 'S'}, {0x8D, 'T'}, {0x8E, 'Z'}, {0x8F, 'Z'},
      {0x9A, 's'}, {0x9C, 's'}, {0x9D, 't'}, {0x9E, 'z'}, {0x9F, 'z'},
      {0xA3, 'L'}, {0xA5, 'A'}, {0xAA, 'S'}, {0xAF, 'Z'},
      {0xB3, 'l'}, {0xB9, 'a'}, {0xBA, 's'}, {0xBC, 'L'}, {0xBE, 'l'}, {0xBF, 'z'},
      {0xC0, 'R'}, {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'}, {0xC4, 'A'}, {0xC5, 'L'},
      {0xC6, 'C'}, {0xC7, 'C'}, {0xC8, 'C'}, {0xC9, 'E'}, {0xCA, 'E'}, {0xCB, 'E'},
      {0xCC, 'E'}, {0xCD, 'I'}, {0xCE, 'I'}, {0xCF, 'D'},
      {0xD0, 'D'}, {0xD1, 'N'}, {0xD2, 'N'}, {0xD3, 'O'}, {0xD4, 'O'}, {0xD5, 'O'},
      {0xD6, 'O'}, {0xD8, 'R'}, {0xD9, 'U'}, {0xDA, 'U'}, {0xDB, 'U'}, {0xDC, 'U'},
      {0xDD, 'Y'}, {0xDE, 'T'},
      {0xE0, 'r'}, {0xE1, 'a'}, {0xE2, 'a'}, {0xE3, 'a'}, {0xE4, 'a'}, {0xE5, 'l'},
      {0xE6, 'c'}, {0xE7, 'c'}, {0xE8, 'c'}, {0xE9, 'e'}, {0xEA, 'e'}, {0xEB, 'e'},
      {0xEC, 'e'}, {0xED, 'i'}, {0xEE, 'i'}, {0xEF, 'd'},
      {0xF0, 'd'}, {0xF1, 'n'}, {0xF2, 'n'}, {0xF3, 'o'}, {0xF4, 'o'}, {0xF5, 'o'},
      {0xF6, 'o'}, {0xF8, 'r'}, {0xF9, 'u'}, {0xFA, 'u'}, {0xFB, 'u'}, {0xFC, 'u'},
      {0xFD, 'y'}, {0xFE, 't'},
  };
  for (const auto& m : kMap) t[m.from - 128] = static_cast<unsigned char>(m.to);
  return t;
}

// Ranks by code page 852 position. The index keys of stored data complexes
// hold these values, gaps included.
CharTable BuildCollation() {
  CharTable t{};
  t.fill(kRankBlank);
  t['?'] = 0x21;
  for (int d = 0; d < 10; ++d) t['0' + d] = static_cast<unsigned char>(0x30 + d);
  static const unsigned char kLetterRank[26] = {
      0x41, 0x44, 0x45, 0x47, 0x49, 0x4D, 0x4E, 0x4F, 0x51, 0x53, 0x54, 0x55, 0x58,
      0x59, 0x5B, 0x5F, 0x60, 0x61, 0x64, 0x66, 0x68, 0x6C, 0x6D, 0x6E, 0x6F, 0x71};
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = kLetterRank[i];
    t['a' + i] = kLetterRank[i];
  }
  static const struct { unsigned char rank; unsigned char codes[10]; } kAccented[] = {
      // A: Á á Ä ä Â â Ă ă Ą ą
      {0x41, {0xB5, 0xA0, 0x8E, 0x84, 0xB6, 0x83, 0xC6, 0xC7, 0xA4, 0xA5}},
      // C: Ć ć Ç ç
      {0x45, {0x8F, 0x86, 0x80, 0x87}},
      // Č č
      {0x46, {0xAC, 0x9F}},
      // D: đ Đ
      {0x47, {0xD0, 0xD1}},
      // Ď ď
      {0x48, {0xD2, 0xD4}},
      // E: É é Ë ë Ę ę Ě ě
      {0x49, {0x90, 0x82, 0xD3, 0x89, 0xA8, 0xA9, 0xB7, 0xD8}},
      // I: Í í Î î
      {0x51, {0xD6, 0xA1, 0xD7, 0x8C}},
      // L: Ĺ ĺ Ľ ľ Ł ł
      {0x55, {0x91, 0x92, 0x95, 0x96, 0x9D, 0x88}},
      // N: ń Ń
      {0x59, {0xE4, 0xE3}},
      // Ň ň
      {0x5A, {0xD5, 0xE5}},
      // O: Ó ó Ö ö Ô ô Ő ő
      {0x5B, {0xE0, 0xA2, 0x99, 0x94, 0xE2, 0x93, 0x8A, 0x8B}},
      // R: ŕ Ŕ
      {0x61, {0xEA, 0xE8}},
      // Ř ř
      {0x63, {0xFC, 0xFD}},
      // S: Ś ś Ş ş
      {0x64, {0x97, 0x98, 0xB8, 0xAD}},
      // Š š
      {0x65, {0xE6, 0xE7}},
      // T: ţ Ţ
      {0x66, {0xEE, 0xDD}},
      // Ť ť
      {0x67, {0x9B, 0x9C}},
      // U: Ú ú Ů ů Ű ű Ü (the small ü ranks apart)
      {0x68, {0xE9, 0xA3, 0xDE, 0x85, 0xEB, 0xFB, 0x9A}},
      // ü
      {0x6B, {0x81}},
      // Y: ý Ý
      {0x6F, {0xEC, 0xED}},
      // Z: Ź ź Ż ż
      {0x71, {0x8D, 0xAB, 0xBD, 0xBE}},
      // Ž ž
      {0x72, {0xA6, 0xA7}},
  };
  for (const auto& a : kAccented)
    for (unsigned char c : a.codes)
      if (c != 0) t[c] = a.rank;
  return t;
}

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Only 'C' and 'c' are 'C' in capitals, and only 'H' and 'h' are 'H': a sort
// key is made for every record a rebuild indexes, so no table is asked.
bool IsCH(char c, char h) { return (c == 'C' || c == 'c') && (h == 'H' || h == 'h'); }

}  // namespace

const std::array<unsigned char, 128>& DiacriticsTable() {
  static const auto t = BuildDiacritics();
  return t;
}

const CharTable& CollationTable() {
  static const CharTable t = BuildCollation();
  return t;
}

std::string StripDiacritics(std::string_view text) {
  const auto& d = DiacriticsTable();
  std::string out(text);
  for (char& c : out)
    if (U(c) >= 128) c = static_cast<char>(d[U(c) - 128]);
  return out;
}

void MakeSortKeyBuf(char* buffer, size_t bufferSize, size_t start, size_t length, bool mergeCH) {
  if (buffer == nullptr || start >= bufferSize) return;
  length = std::min(length, bufferSize - start);
  const CharTable& col = CollationTable();
  char* p = buffer + start;
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    if (mergeCH && i + 1 < length && IsCH(p[i], p[i + 1])) {
      p[out++] = static_cast<char>(kRankCH);
      ++i;
    } else {
      p[out++] = static_cast<char>(col[U(p[i])]);
    }
  }
  std::memset(p + out, ' ', length - out);
}

std::string MakeSortKey(std::string_view text, bool mergeCH) {
  std::string key(text);
  MakeSortKeyBuf(key, 0, key.size(), mergeCH);
  return key;
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (U(c) > 32) out += c;
  return out;
}

void ReplaceCharCI(std::string& text, char ch, char replacement) {
  const unsigned char up = Cp1250Upper(U(ch));
  for (char& c : text)
    if (Cp1250Upper(U(c)) == up) c = replacement;
}

bool IsMaskPositionChar(char c) {
  if (c >= '1' && c <= '9') return true;
  switch (c) {
    case '!': case '#':
    case 'A': case 'B': case 'D': case 'H': case 'L': case 'M': case 'N': case 'S':
    case 'X': case 'Y':
    case 'a': case 'd': case 'e': case 'h': case 'l': case 'm': case 's': case 't':
    case 'y':
      return true;
    default:
      return false;
  }
}

void MarkMaskPositions(std::string_view mask, MaskFlags& flags) {
  flags.fill(0);
  const size_t n = std::min(mask.size(), flags.size());
  for (size_t i = 0; i < n; ++i)
    if (IsMaskPositionChar(mask[i])) flags[i] = 1;
}

void SwapBytes(void* a, void* b, size_t count) {
  if (a == b) return;
  auto* pa = static_cast<unsigned char*>(a);
  auto* pb = static_cast<unsigned char*>(b);
  for (size_t i = 0; i < count; ++i) std::swap(pa[i], pb[i]);
}

void HookRecordState(int) {}
void ResetKeyTable() {}

}  // namespace qvo
