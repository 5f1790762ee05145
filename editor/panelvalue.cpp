#include "editor/panelvalue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/chars.h"
#include "common/dates.h"
#include "common/filewrap.h"
#include "editor/fieldtext.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo::editor {
namespace {

constexpr char kTypeLetters[] = "?CRI?DPXSOB";

char TypeLetter(int typeCode) { return typeCode >= 1 && typeCode <= 10 ? kTypeLetters[typeCode] : '?'; }

bool IsNumeric(int typeCode) { return EditorKindFor(typeCode) == FieldEditorKind::Numeric; }

bool HasControlChar(std::string_view text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

std::string Trimmed(std::string_view text) {
  std::string s(text);
  TrimBlanks(s);
  return s;
}

// A date picture: the picture itself when it has places for a day, a month
// and a year, else the usual one.
std::string DatePicture(std::string_view picture) {
  const bool ok = picture.find_first_of("dD") != std::string_view::npos &&
                  picture.find_first_of("mM") != std::string_view::npos &&
                  picture.find_first_of("yY") != std::string_view::npos;
  return ok ? std::string(picture) : std::string("dd.mm.yyyy");
}

// A number typed into a numeric editor: blanks around it, one sign, digits
// and one decimal point or comma. Nothing else (no exponent, no "inf").
bool ParseNumber(std::string_view text, long double& out) {
  std::string s = Trimmed(text);
  bool negative = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::string digits;
  bool point = false, anyDigit = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      anyDigit = true;
    } else if ((c == '.' || c == ',') && !point) {
      digits += '.';
      point = true;
    } else {
      return false;
    }
  }
  if (!anyDigit) return false;
  // strtold follows LC_NUMERIC, which the program keeps at "C".
  char* end = nullptr;
  const long double v = std::strtold(digits.c_str(), &end);
  if (end != digits.c_str() + digits.size()) return false;
  out = negative ? -v : v;
  return std::isfinite(out);
}

// Places typed after the point, trailing zeros not counted.
int TypedDecimals(std::string_view text) {
  const std::string s = Trimmed(text);
  const size_t point = s.find_first_of(".,");
  if (point == std::string::npos) return 0;
  size_t end = s.size();
  while (end > point + 1 && s[end - 1] == '0') --end;
  return int(end - point - 1);
}

// The value in the type's bytes; false when it lies beyond the type.
bool EncodeNumber(int typeCode, long double v, uint8_t* bytes) {
  switch (typeCode) {
    case 2:  // R
      return platform::DoubleToReal48(double(v), bytes);
    case 3: {  // I: whole numbers of 32 bits
      const long double r = std::nearbyintl(v);
      if (r != v || r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return false;
      platform::LePutU32(bytes, uint32_t(int32_t(r)));
      return true;
    }
    case 6: {  // P: rounded; the lowest 64-bit value is the type's NaN
      const long double r = std::nearbyintl(v);
      if (!(r > -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
      platform::Int64ToComp(int64_t(r), bytes);
      return true;
    }
    case 7:  // X
      platform::LongDoubleToExtended(v, bytes);
      return true;
    case 8: {  // S
      if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
      const float f = float(v);
      if (!std::isfinite(f)) return false;
      platform::SingleToBytes(f, bytes);
      return true;
    }
    case 9: {  // O
      const double d = double(v);
      if (!std::isfinite(d)) return false;
      platform::DoubleToBytes(d, bytes);
      return true;
    }
    default:
      return false;
  }
}

StoreResult Write(uint8_t* value, const uint8_t* bytes, int size, char* inFlag, char in) {
  const bool changed = std::memcmp(value, bytes, size_t(size)) != 0 || *inFlag != in;
  if (!changed) return StoreResult::Unchanged;
  std::memcpy(value, bytes, size_t(size));
  *inFlag = in;
  return StoreResult::Changed;
}

}  // namespace

FieldEditorKind EditorKindFor(int typeCode) {
  switch (typeCode) {
    case 2: case 3: case 6: case 7: case 8: case 9: return FieldEditorKind::Numeric;
    case 1: case 5: case 10: return FieldEditorKind::Picture;
    default: return FieldEditorKind::None;
  }
}

int EditorValueSize(int typeCode, int fieldLength) {
  switch (typeCode) {
    case 1: case 10: return fieldLength > 0 ? fieldLength : 0;
    case 2: return 6;
    case 3: case 5: case 8: return 4;
    case 6: case 9: return 8;
    case 7: return 10;
    default: return 0;
  }
}

std::string EditorPicture(int typeCode, std::string_view picture) {
  std::string p(picture);
  const bool floating = typeCode == 2 || typeCode == 7 || typeCode == 8 || typeCode == 9;
  if (floating && !p.empty() && p.back() == '.') p.pop_back();
  return p;
}

std::string DateEditorPicture(std::string_view picture, const uint8_t* value, char inFlag) {
  std::string pic = DatePicture(picture);
  const int32_t day = value ? platform::LeGetI32(value) : 0;
  if (day <= 0 || inFlag == '1' || StrToDayNum(pic, DayNumToStr(pic, day)) == day) return pic;
  const size_t y = pic.find_first_of("yY");
  size_t end = y;
  while (end < pic.size() && (pic[end] == 'y' || pic[end] == 'Y')) ++end;
  if (end - y < 4) pic.replace(y, end - y, "yyyy");
  return pic;
}

int PictureDecimals(std::string_view picture) {
  const size_t dot = picture.find('.');
  return dot == std::string_view::npos ? 0 : int(picture.size() - dot - 1);
}

std::string LoadFieldText(int typeCode, std::string_view picture, int valueSize, const uint8_t* value, char inFlag,
                          int decimals) {
  switch (typeCode) {
    case 1: {
      std::string s(reinterpret_cast<const char*>(value), size_t(valueSize));
      s.erase(std::min(s.find('\0'), s.size()));
      for (char& c : s) c = char(InputCharTable[uint8_t(c)]);
      return s;
    }
    case 10:
      return value[0] == ' ' || value[0] == 0 ? std::string() : std::string(1, char(value[0]));
    case 5: {
      const int32_t day = platform::LeGetI32(value);
      if (day <= 0 || inFlag == '1') return std::string();
      return DayNumToStr(DatePicture(picture), day);
    }
    default: {
      if (!IsNumeric(typeCode) || inFlag == '1') return std::string();
      const std::string own = EditorPicture(typeCode, picture);
      const int places = own.empty() ? std::max(0, decimals) : PictureDecimals(own);
      return Trimmed(FormValueText(value, TypeLetter(typeCode), 0, places, ""));
    }
  }
}

StoreResult StoreFieldText(int typeCode, std::string_view picture, int valueSize, std::string_view text,
                           std::string_view loadedText, uint8_t* value, char* inFlag) {
  if (!loadedText.empty() && text == loadedText) return StoreResult::Unchanged;
  if (HasControlChar(text)) return StoreResult::Invalid;
  uint8_t bytes[256] = {};
  if (valueSize < 0 || valueSize > int(sizeof bytes)) return StoreResult::Invalid;
  switch (typeCode) {
    case 1: {
      // The picture may be longer than the field: only the field's bytes are written.
      std::memset(bytes, ' ', size_t(valueSize));
      const size_t n = std::min(text.size(), size_t(valueSize));
      for (size_t i = 0; i < n; ++i) bytes[i] = OutputCharTable[uint8_t(text[i])];
      return Write(value, bytes, valueSize, inFlag, Trimmed(text).empty() ? '1' : '0');
    }
    case 10: {
      if (valueSize < 1) return StoreResult::Invalid;
      std::memset(bytes, ' ', size_t(valueSize));
      const char c = text.empty() ? ' ' : text[0];
      // A field that never had a value (its zero byte) shows no text: left
      // without one, it stays as it was.
      if (c == ' ' && value[0] == 0) return StoreResult::Unchanged;
      bytes[0] = uint8_t(c == ' ' || c == 'x' ? c : 'x');
      return Write(value, bytes, valueSize, inFlag, bytes[0] == ' ' ? '1' : '0');
    }
    case 5: {
      int32_t day = 0;
      const std::string pic = DatePicture(picture);
      const std::string t = Trimmed(text);
      // An editor holding only the picture's separators is an empty date.
      const bool empty = t.find_first_of("0123456789") == std::string::npos;
      // Left empty over a field without a date (day 0, or -1 where a default
      // was no date), which shows no text, it stays as it was.
      if (empty && int32_t(platform::LeGetU32(value)) <= 0) return StoreResult::Unchanged;
      if (!empty) {
        std::string padded(text.substr(0, pic.size()));
        padded.resize(pic.size(), ' ');
        day = StrToDayNum(pic, padded);
        if (day < 0) return StoreResult::Invalid;
      }
      platform::LePutU32(bytes, uint32_t(day));
      return Write(value, bytes, 4, inFlag, day != 0 ? '0' : '1');
    }
    default:
      break;
  }
  if (!IsNumeric(typeCode) || valueSize != EditorValueSize(typeCode, 0)) return StoreResult::Invalid;
  if (text == loadedText) return StoreResult::Unchanged;
  if (Trimmed(text).empty()) {
    // An emptied editor is a missing value: zero bytes and IN '1'.
    return Write(value, bytes, valueSize, inFlag, '1');
  }
  long double v = 0;
  if (!ParseNumber(text, v) || !EncodeNumber(typeCode, v, bytes)) return StoreResult::Invalid;
  // A picture fixes the places after the point: a value with more would be
  // stored other than the form shows and prints it.
  if (!picture.empty() && TypedDecimals(text) > PictureDecimals(EditorPicture(typeCode, picture)))
    return StoreResult::Invalid;
  return Write(value, bytes, valueSize, inFlag, '0');
}

}  // namespace qvo::editor
