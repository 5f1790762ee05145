/*
 * Converts between code page 1250 and Unicode through one table for the upper 128 bytes, with
 * ASCII passed straight through. Decoding indexes the table, encoding searches it, and the UTF-8
 * functions add the packing and unpacking of byte sequences around those two steps. Case mapping
 * does not use the table: it works on the bytes themselves, and the text comparison builds on it.
 */
#include "platform/cp1250.h"

#include <algorithm>
#include <array>

namespace qvo {
namespace {

// Indexed by byte minus 0x80, so 0x8A is entry 10, U+0160. The entries must stay distinct, because
// the reverse search returns the first match.
constexpr char16_t kHigh[128] = {
    0x20AC, 0xF781, 0x201A, 0xF783, 0x201E, 0x2026, 0x2020, 0x2021,
    0xF788, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0xF790, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xF798, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Each later byte carries six bits: U+0160 becomes 0xC0 | 5 and 0x80 | 0x20, that is C5 A0.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

unsigned char Cp1250Upper(unsigned char b) {
  if (b >= 'a' && b <= 'z') return b - 32;
  switch (b) {
    // 0x9B is left out because it is a quotation mark. The cases below it have no common distance
    // to their capitals, so each is listed.
    case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return b - 0x10;
    case 0xB3: return 0xA3;
    case 0xB9: return 0xA5;
    case 0xBA: return 0xAA;
    case 0xBE: return 0xBC;
    case 0xBF: return 0xAF;
    default: break;
  }
  // 0xF7 is the division sign and 0xFF a lone accent; neither has a capital. The sharp s, 0xDF,
  // lies below the range and also stays.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return b - 0x20;
  return b;
}

unsigned char Cp1250Lower(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return b + 32;
  switch (b) {
    case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F: return b + 0x10;
    case 0xA3: return 0xB3;
    case 0xA5: return 0xB9;
    case 0xAA: return 0xBA;
    case 0xBC: return 0xBE;
    case 0xAF: return 0xBF;
    default: break;
  }
  // Mirrors the range in Cp1250Upper; 0xD7 is the multiplication sign.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return b + 0x20;
  return b;
}

std::string Cp1250UpperStr(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Cp1250Upper(static_cast<unsigned char>(c)));
  return out;
}

bool Cp1250SameText(std::string_view a, std::string_view b) {
  // Case mapping replaces one byte with one byte, so texts of different length can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Cp1250Upper(static_cast<unsigned char>(a[i])) != Cp1250Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

char32_t Cp1250ToUnicode(unsigned char b) {
  return b < 0x80 ? char32_t(b) : char32_t(kHigh[b - 0x80]);
}

// Returns int so that -1 stays apart from byte 0xFF.
int UnicodeToCp1250(char32_t c) {
  if (c < 0x80) return int(c);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

std::string Cp1250ToUtf8(std::string_view in) {
  // Paths and names are mostly plain ASCII, which stays as it is.
  size_t ascii = 0;
  while (ascii < in.size() && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
  std::string out;
  // Only an estimate: a high byte becomes two or three bytes, and the string grows if needed.
  out.reserve(in.size() + (in.size() - ascii) / 4);
  out.append(in.substr(0, ascii));
  for (unsigned char b : in.substr(ascii)) AppendUtf8(out, Cp1250ToUnicode(b));
  return out;
}

std::string Utf8ToCp1250(std::string_view in, char replacement) {
  std::string out;
  // Each step reads at least one byte and writes exactly one, so the result never outgrows the
  // input.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { out += replacement; ++i; continue; }
    // A sequence cut off by the end of the text gives one replacement for the whole tail.
    if (i + len > in.size()) { out += replacement; break; }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (t & 0x3F);
    }
    // Only the lead byte is dropped, so the byte that broke the sequence is read afresh: C5
    // followed by "x" gives "?x".
    if (!ok) { out += replacement; ++i; continue; }
    i += len;
    int v = UnicodeToCp1250(c);
    out += v < 0 ? replacement : static_cast<char>(v);
  }
  return out;
}

bool HasHighBytes(std::string_view s) {
  // The cast matters where char is signed, since high bytes would then compare as negative.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t c, min;
    if (b < 0x80) { ++i; continue; }
    // min is the smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; min = 0x10000; }
    else return false;
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace qvo
