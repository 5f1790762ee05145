#include "db/restruct.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "common/ask.h"
#include "common/dialogs.h"
#include "common/dirpath.h"
#include "common/failure.h"
#include "common/dates.h"
#include "common/filewrap.h"
#include "common/hooks.h"
#include "common/protokol.h"
#include "common/protokol_print.h"
#include "common/temptext.h"
#include "platform/textname.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo {

bool RestructureRequested = false;
bool RestructureGlobal = false;
std::function<void(int32_t)> RestructRecordHook;
std::function<void(int)> RestructStageHook;

namespace {

constexpr int32_t kMaxDay = 876581;

bool& InRestructureFlag() {
  static bool f = false;
  return f;
}

TRestructCounts& Counts() {
  static TRestructCounts c;
  return c;
}

std::string Squeeze(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (uint8_t(ch) > 32) out += char(Cp1250Upper(uint8_t(ch)));
  return out;
}

std::string NoBlanks(std::string_view s) {
  std::string out;
  for (char ch : s)
    if (ch != ' ') out += ch;
  return out;
}

// In a long double, which holds every value of every numeric type exactly
// (a Comp's 19 digits and an extended's range included).
long double ReadNum(char t, const uint8_t* p) {
  switch (t) {
    case 'I': return int32_t(platform::LeGetU32(p));
    case 'D': return int32_t(platform::LeGetU32(p));
    case 'O': return platform::DoubleFromBytes(p);
    // Comp's own NaN is no number, as a floating one is not.
    case 'P': return platform::CompToInt64(p) == platform::kCompNaN ? std::numeric_limits<long double>::quiet_NaN()
                                                                   : (long double)platform::CompToInt64(p);
    case 'R': return platform::Real48ToDouble(p);
    case 'S': return platform::SingleFromBytes(p);
    case 'X': return platform::ExtendedToLongDouble(p);
  }
  return 0;
}

// Stores V when the type can hold it; Truncate: I and P take the integer
// part, else they round. False, with nothing written, for a value the type
// cannot hold (beyond its range, so small that it would become 0, or not a
// number at all).
bool WriteNum(char t, uint8_t* p, long double v, bool truncate) {
  if (!std::isfinite(v)) return false;
  switch (t) {
    case 'I':
    case 'D': {
      const long double w = truncate ? std::trunc(v) : std::nearbyint(v);
      if (w < -2147483648.0L || w > 2147483647.0L) return false;
      platform::LePutU32(p, uint32_t(int32_t(w)));
      return true;
    }
    case 'O': {
      const double d = double(v);
      if (!std::isfinite(d) || (d == 0 && v != 0)) return false;
      platform::DoubleToBytes(d, p);
      return true;
    }
    case 'P': {
      const long double w = truncate ? std::trunc(v) : std::nearbyint(v);
      // Below 2^63 in magnitude; the most negative Comp is its "no value".
      if (!(std::fabs(w) < 9223372036854775808.0L)) return false;
      platform::Int64ToComp(int64_t(w), p);
      return true;
    }
    case 'R': {
      // Too large, or so small that it would become 0.
      uint8_t b[6];
      const double d = double(v);
      if (!std::isfinite(d) || !platform::DoubleToReal48(d, b) || (b[0] == 0 && v != 0)) return false;
      std::memcpy(p, b, 6);
      return true;
    }
    case 'S': {
      if (std::fabs(v) > (long double)std::numeric_limits<float>::max()) return false;
      if (float(v) == 0 && v != 0) return false;
      platform::SingleToBytes(float(v), p);
      return true;
    }
    case 'X': platform::LongDoubleToExtended(v, p); return true;
  }
  return false;
}

// A C text as a P value: whole numbers exactly (a Comp holds 19 digits, a
// double only 15), others rounded. False when it is no number or too large.
bool TextToComp(const std::string& t, uint8_t* p) {
  char* end = nullptr;
  errno = 0;
  const long long whole = std::strtoll(t.c_str(), &end, 10);
  if (end && *end == 0 && errno == 0) {
    if (whole == std::numeric_limits<long long>::min()) return false;
    platform::Int64ToComp(int64_t(whole), p);
    return true;
  }
  const long double v = std::strtold(t.c_str(), &end);
  if (!end || *end != 0 || !std::isfinite(v)) return false;
  const long double w = std::nearbyint(v);
  if (!(std::fabs(w) < 9223372036854775808.0L)) return false;
  platform::Int64ToComp(int64_t(w), p);
  return true;
}

// A numeric value of type T as plain decimal text: I and P exactly, the
// floating types with the fewest digits that give the stored value back.
std::string NumberText(char t, const uint8_t* p) {
  if (t == 'I' || t == 'D') return std::to_string(int32_t(platform::LeGetU32(p)));
  if (t == 'P' && platform::CompToInt64(p) != platform::kCompNaN) return std::to_string(platform::CompToInt64(p));
  return PlainDecimal(ReadNum(t, p), t);
}

std::string FieldText(const uint8_t* p, int len) {
  return std::string(reinterpret_cast<const char*>(p), size_t(std::max(len, 0)));
}

void PutText(uint8_t* p, int len, std::string_view text) {
  std::memset(p, ' ', size_t(len));
  std::memcpy(p, text.data(), std::min<size_t>(text.size(), size_t(len)));
}

std::string Message(const char* utf8, int32_t rec, int oldField, int newField) {
  std::string m = Cz(utf8);
  std::string out;
  for (char ch : m) {
    if (ch == '$')
      out += std::to_string(rec);
    else if (ch == '%')
      out += std::to_string(oldField);
    else if (ch == '&')
      out += std::to_string(newField);
    else
      out += ch;
  }
  return "\r\n" + out;
}

bool Exists(const std::string& p) { return platform::FileExists(platform::ResolvePath(p)); }
std::string Os(const std::string& p) { return platform::PathToOs(platform::ResolvePath(p)); }

bool RemoveFile(const std::string& p) {
  if (!Exists(p)) return true;
  if (platform::InjectedFileFailure() || ::unlink(Os(p).c_str()) != 0) {
    SetDataErrorText(p + Cz(" nelze zrušit"));
    return false;
  }
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (!Exists(from)) return true;
  if (platform::InjectedFileFailure() || ::rename(Os(from).c_str(), platform::PathToOs(to).c_str()) != 0) {
    SetDataErrorText(from + Cz(" nelze přejmenovat na ") + to);
    return false;
  }
  platform::SyncParentFolder(to);
  return true;
}

// The base without the last component's extension.
std::string StripExt(const std::string& p) {
  const size_t slash = p.find_last_of('/');
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return p.substr(0, dot);
  return p;
}

std::string FolderOf(const std::string& p) {
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string Word(const std::string& list, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t semi = list.find(';', start);
    if (semi == std::string::npos) return {};
    start = semi + 1;
  }
  const size_t end = list.find(';', start);
  return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const char* const kParts[] = {"tkx", "sav", "tkd"};

}  // namespace

TRestructPort& RestructPort() {
  static TRestructPort p;
  return p;
}

const TRestructCounts& LastRestructCounts() { return Counts(); }

uint8_t CompareStructures(const TKeyTable* ka, const TKeyTable* kb, const TDbFieldTable* fa, const TDbFieldTable* fb) {
  if (!ka || !kb || !fa || !fb) InternalErrorHalt(5007);
  if (fa->Count() != fb->Count()) return 1;
  for (size_t i = 0; i < fa->Fields.size(); ++i) {
    uint8_t a[kFieldDescrSize], b[kFieldDescrSize];
    EncodeFieldDescr(fa->Fields[i], a);
    EncodeFieldDescr(fb->Fields[i], b);
    if (std::memcmp(a, b, 39) != 0) return 2;
  }
  const int n = std::max(ka->Count, kb->Count);
  for (int i = 0; i < n && i < kKeyTableSize; ++i) {
    const TKeyDescr& x = ka->Keys[size_t(i)];
    const TKeyDescr& y = kb->Keys[size_t(i)];
    if (Squeeze(x.Description) != Squeeze(y.Description) || x.KeyLength != y.KeyLength ||
        x.Duplicates != y.Duplicates)
      return 3;
  }
  return 0;
}

uint8_t ConversionKind(char s, char t) {
  const int row = s == 'B' ? 0 : s == 'C' ? 1 : s == 'D' ? 2 : 3;
  const int col = t == 'B' ? 0 : t == 'C' ? 1 : t == 'D' ? 2 : 3;
  static const uint8_t table[4][4] = {{0, 8, 10, 9}, {11, 0, 3, 1}, {13, 6, 0, 5}, {12, 2, 4, 0}};
  if (row == 3 && col == 3) return s == t ? 0 : 7;
  return table[row][col];
}

std::vector<TFieldConversion> BuildConversionMap(const TDbFieldTable& oldFields, const TDbFieldTable& newFields) {
  std::vector<TFieldConversion> map(oldFields.Fields.size());
  for (size_t i = 0; i < oldFields.Fields.size(); ++i) {
    const TFieldDescr& o = oldFields.Fields[i];
    const int32_t m = FindFieldInTable(&newFields, o.Name);
    if (m < 1) continue;
    const TFieldDescr& n = newFields.Fields[size_t(m - 1)];
    TFieldConversion& e = map[i];
    e.HasTarget = true;
    e.TargetType = n.Type;
    e.TargetLength = n.Length;
    e.TargetOffset = n.Offset;
    e.TargetField = uint16_t(m);
    e.TargetDecimals = n.Decimals;
    e.Size = uint16_t(FieldSizeByType(n.Type, std::min(o.Length, n.Length)));
    e.Kind = ConversionKind(o.Type, n.Type);
  }
  return map;
}

namespace {

// V as its type stores it (R 6 bytes, S 4 bytes, X 10 bytes, the others as
// a double), so that two values the type cannot tell apart compare equal.
bool SameStored(char type, long double a, long double b) {
  if (type == 'R') {
    uint8_t x[6], y[6];
    return platform::DoubleToReal48(double(a), x) == platform::DoubleToReal48(double(b), y) &&
           std::memcmp(x, y, 6) == 0;
  }
  if (type == 'S') return float(a) == float(b);
  if (type == 'X') return a == b;
  return double(a) == double(b);
}

}  // namespace

std::string PlainDecimal(long double v, char type) {
  // A type other than X holds no more than a double.
  if (type != 'X') v = double(v);
  if (v == 0) return "0";
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
  // The fewest significant digits that give the stored value back, at most
  // those the type holds: 0.1 in a 6-byte real is "0.1", not the noise of
  // its binary form, and a tiny value keeps its digits instead of "0".
  const int most = type == 'S' ? 7 : type == 'R' ? 12 : type == 'X' ? 18 : 15;
  char buf[64];
  for (int digits = 1; digits <= most; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*Le", digits - 1, v);
    if (digits == most || SameStored(type, std::strtold(buf, nullptr), v)) break;
  }
  // buf holds [-]d[.ddd]e[+-]xx: the digits and the exponent in plain form.
  std::string text = buf;
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exponent < 0) {
    out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
  } else if (size_t(exponent) + 1 >= digits.size()) {
    out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
  } else {
    out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
  }
  return negative ? "-" + out : out;
}

void AnalyseDateText(std::string& text, size_t maxLen, std::string& format, int& status, char& sep) {
  status = 0;
  format.clear();
  sep = 0;
  for (char c : {'/', '.', '-'})
    if (text.find(c) != std::string::npos) {
      sep = c;
      break;
    }
  size_t p1 = sep ? text.find(sep) + 1 : 0;
  size_t p2 = 0;
  if (p1 == 2) {
    text = ("0" + text).substr(0, maxLen);
    p1 = 3;
  }
  if (p1 == 3 || p1 == 5) {
    text[p1 - 1] = '~';
    const size_t next = text.find(sep);
    p2 = next == std::string::npos ? 0 : next + 1;
    text[p1 - 1] = sep;
    if (p2 < 5 || p2 > 8) {
      status = -1;
      return;
    }
    if (p2 == 5 || p2 == 7) {
      text.insert(p2 - 2, "0");
      ++p2;
    }
  } else if (p1 != 0) {
    status = -1;
    return;
  }
  const size_t len = text.size();
  const bool ok = (len == 10 && p1 == 3 && p2 == 6) || (len == 10 && p1 == 5 && p2 == 8) ||
                  (len == 8 && p1 == 3 && p2 == 6) || (len == 8 && p1 == 0) || (len == 6 && p1 == 0);
  if (!ok) status = -1;
  format = std::to_string(len) + "-" + std::to_string(p1) + "-" + std::to_string(p2);
}

int32_t DateTextToDayNumber(char sep, std::string_view format, std::string_view text) {
  const std::string s(1, sep);
  std::vector<std::string> pictures;
  if (format == "10-3-6")
    pictures = {"dd" + s + "mm" + s + "yyyy", "mm" + s + "dd" + s + "yyyy"};
  else if (format == "10-5-8")
    pictures = {"yyyy" + s + "mm" + s + "dd"};
  else if (format == "8-3-6")
    pictures = {"dd" + s + "mm" + s + "yy", "yy" + s + "mm" + s + "dd", "mm" + s + "dd" + s + "yy"};
  else if (format == "8-0-0")
    pictures = {"ddmmyyyy", "yyyymmdd", "mmddyyyy"};
  else if (format == "6-0-0")
    pictures = {"yymmdd", "ddmmyy", "mmddyy"};
  for (const std::string& p : pictures) {
    const int32_t d = StrToDayNum(p, text);
    if (d >= 0) return d;
  }
  return -1;
}

void ConvertRecord(const uint8_t* oldBuf, const TDbFieldTable& oldFields, uint8_t* newBuf,
                   const TDbFieldTable& newFields, const std::vector<TFieldConversion>& map,
                   const TConvertContext& ctx) {
  auto inStart = [](const TDbFieldTable& f) -> int64_t {
    if (f.Fields.empty()) return 0;
    const TFieldDescr& l = f.Fields.back();
    return int64_t(l.Offset) + FieldSizeByType(l.Type, l.Length);
  };
  const int64_t oldIn = inStart(oldFields), newIn = inStart(newFields);
  for (size_t h = 0; h < map.size() && h < oldFields.Fields.size(); ++h) {
    const TFieldConversion& e = map[h];
    if (!e.HasTarget) continue;
    const TFieldDescr& of = oldFields.Fields[h];
    const uint8_t* src = oldBuf + of.Offset;
    uint8_t* dst = newBuf + e.TargetOffset;
    bool convert = true;
    if (ctx.Tk3) {
      const char oldFlag = char(oldBuf[oldIn + int64_t(h)]);
      uint8_t& newFlag = newBuf[newIn + e.TargetField - 1];
      // A value a program stored ('9') is a value as much as a filled one.
      convert = (oldFlag == '0' || oldFlag == '9') && char(newFlag) != '2';
      if (!ctx.HasCase && oldFlag == '2') newFlag = '2';
      if (convert) newFlag = uint8_t(oldFlag);
    }
    const int oldNo = int(h + 1), newNo = e.TargetField;
    auto msg = [&](const char* text) {
      if (ctx.Message) ctx.Message(Message(text, ctx.RecNo, oldNo, newNo));
    };
    if (convert) {
      const char tt = e.TargetType;
      const int tl = e.TargetLength;
      switch (e.Kind) {
        case 0: std::memcpy(dst, src, e.Size); break;
        case 1: {
          const std::string t = NoBlanks(FieldText(src, of.Length));
          char* end = nullptr;
          bool ok = !t.empty();
          // Decimal numbers only: no hexadecimal form, no "inf" or "nan".
          if (ok && t.find_first_of("xXpPiInN") != std::string::npos) ok = false;
          if (ok && tt == 'I') {
            errno = 0;
            const long long v = std::strtoll(t.c_str(), &end, 10);
            ok = end && *end == 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
            if (ok) platform::LePutU32(dst, uint32_t(int32_t(v)));
          } else if (ok && tt == 'P') {
            ok = TextToComp(t, dst);
          } else if (ok) {
            errno = 0;
            const long double v = std::strtold(t.c_str(), &end);
            // A value below the smallest long double reads as 0 with ERANGE.
            ok = end && *end == 0 && !(errno == ERANGE && v == 0) && WriteNum(tt, dst, v, false);
          }
          if (!ok) msg("Chyba konverze do numer. tvaru (věta: $, z pole: %, do pole: &)");
          break;
        }
        case 2: {
          std::string t = NumberText(of.Type, src);
          if (int(t.size()) > tl) {
            msg("Číslo převedené do znak. tvaru se nevešlo do cíl. pole (věta: $, z pole: %, do pole: &)");
            t.resize(size_t(tl));
          }
          PutText(dst, tl, t);
          break;
        }
        case 3: {
          std::string t = NoBlanks(FieldText(src, of.Length));
          if (t.size() < 6 || t.size() > 10)
            msg("Znakové datum nemá délku 6 až 10 zn. (věta: $, z pole: %, do pole: &)");
          std::string format;
          int status = 0;
          char sep = 0;
          AnalyseDateText(t, 10, format, status, sep);
          int32_t d = status == -1 ? -1 : DateTextToDayNumber(sep, format, t);
          if (d < 0) {
            msg("Neplatné datum ve zdrojovém poli (věta: $, z pole: %, do pole: &)");
            d = -1;
          }
          platform::LePutU32(dst, uint32_t(d));
          break;
        }
        case 4: {
          const long double n = ReadNum(of.Type, src);
          if (std::isnan(n)) break;
          const long double v = std::clamp(std::trunc(n), 0.0L, (long double)kMaxDay);
          platform::LePutU32(dst, uint32_t(int32_t(v)));
          break;
        }
        case 5: {
          const int32_t d = int32_t(platform::LeGetU32(src));
          if (tt == 'S' && std::to_string(d).size() >= 8) {
            msg("Příliš velké datum do pole typu SINGLE (věta: $, z pole: %, do pole: &)");
            break;
          }
          if (!WriteNum(tt, dst, double(d), true))
            msg("Chyba konverze do numer. tvaru (věta: $, z pole: %, do pole: &)");
          break;
        }
        case 6: {
          std::string t = DayNumToStr("dd.mm.yyyy", int32_t(platform::LeGetU32(src)));
          if (tl < 10) {
            msg("Cílové znakové pole pro datum musí mít alespoň 10 zn. (věta: $, z pole: %, do pole: &)");
            t.resize(size_t(tl));
          }
          PutText(dst, tl, t);
          break;
        }
        case 7:
          // A value the new type cannot hold is reported like a text that
          // is no number; the field keeps its blank-record value.
          if (of.Type == 'P' && (tt == 'I' || tt == 'P')) {
            const int64_t v = platform::CompToInt64(src);
            if (tt == 'P') {
              std::memcpy(dst, src, 8);
            } else if (v >= INT32_MIN && v <= INT32_MAX) {
              platform::LePutU32(dst, uint32_t(int32_t(v)));
            } else {
              msg("Chyba konverze do numer. tvaru (věta: $, z pole: %, do pole: &)");
            }
          } else if (!WriteNum(tt, dst, ReadNum(of.Type, src), true)) {
            msg("Chyba konverze do numer. tvaru (věta: $, z pole: %, do pole: &)");
          }
          break;
        case 8: dst[0] = src[0]; break;
        case 9: WriteNum(tt, dst, src[0] == ' ' ? 0 : 1, true); break;
        case 10: platform::LePutU32(dst, src[0] == ' ' ? 0u : uint32_t(kMaxDay)); break;
        case 11: {
          const std::string t = FieldText(src, of.Length);
          dst[0] = t.find_first_not_of(' ') == std::string::npos ? ' ' : 'x';
          break;
        }
        case 12: dst[0] = ReadNum(of.Type, src) != 0 ? 'x' : ' '; break;
        case 13: dst[0] = int32_t(platform::LeGetU32(src)) != 0 ? 'x' : ' '; break;
        default: InternalErrorHalt(5391);
      }
    }
    if (ctx.CaseCheck) {
      const int32_t newLen = int32_t(newIn + (ctx.Tk3 ? int64_t(newFields.Fields.size()) : 0));
      ctx.CaseCheck(newBuf, newLen, e.TargetField, e.TargetOffset, e.TargetType, e.TargetLength);
      if (!DataErrorText.empty()) {
        std::string value;
        const TFieldDescr& nf = newFields.Fields[size_t(e.TargetField - 1)];
        if (nf.Type == 'C' || nf.Type == 'B')
          value = FieldText(dst, nf.Type == 'B' ? 1 : nf.Length);
        else if (nf.Type == 'D')
          value = DayNumToStr("yyyy-mm-dd", int32_t(platform::LeGetU32(dst)));
        else
          value = NumberText(nf.Type, dst);
        DataErrorText = "INVALID_CASE " + nf.Name + "=" + value;
        return;
      }
    }
  }
}

bool FileHasTaggedName(const std::string& fileName, std::string_view name, char tag) {
  std::ifstream in(Os(fileName), std::ios::binary);
  if (!in) return false;
  const std::string want = Squeeze(std::string(1, tag) + std::string(name) + ";");
  std::string line;
  while (std::getline(in, line))
    if (Squeeze(line).find(want) != std::string::npos) return true;
  return false;
}

std::vector<std::string> StructureComparisonLines(const TDbFieldTable& a, const TDbFieldTable& b) {
  std::vector<std::string> out;
  // Each side: blanks into which the name, type, length and decimals are
  // inserted at their columns (1-based 9, 20, 23 and 31), cut to 37.
  auto side = [](const TDbFieldTable& t, size_t i, size_t width) {
    std::string s(width, ' ');
    if (i < t.Fields.size()) {
      const TFieldDescr& f = t.Fields[i];
      char len[8], dec[8];
      std::snprintf(len, sizeof len, "%4d", f.Length);
      std::snprintf(dec, sizeof dec, "%2d", f.Decimals);
      s.insert(8, f.Name);
      s.insert(19, std::string(1, f.Type));
      s.insert(22, len);
      s.insert(30, dec);
    }
    return s.substr(0, 37);
  };
  const size_t n = std::max(a.Fields.size(), b.Fields.size());
  for (size_t i = 0; i < n; ++i) {
    std::string left = side(a, i, 43), right = side(b, i, 37);
    if (left != right) {
      left.resize(43, ' ');
      left.insert(36, "!!!");
    }
    char num[8];
    std::snprintf(num, sizeof num, "%4d", int(i + 1));
    left.insert(7, num);
    right.insert(7, num);
    left.resize(43, ' ');
    right.resize(37, ' ');
    std::string line = left + right;
    for (char& ch : line)
      if (ch == 0) ch = ' ';
    out.push_back(line);
  }
  return out;
}

void ListStructureComparison(const TDbFieldTable* a, bool print, const TDbFieldTable* b) {
  if (!a || !b) return;
  ErrorText.clear();
  if (print) {
    // On paper: a heading and a rule over the lines.
    if (BeginTextPrint(TPrintFont{}, true)) {
      std::vector<std::string> lines = {
          Cz("POPIS: poř. jm.pole  typ délka des.m. DB-KOMPLEX: poř. jm.pole  typ délka des.m."),
          std::string(80, '-')};
      for (std::string& line : StructureComparisonLines(*a, *b)) lines.push_back(std::move(line));
      bool aborted = false;
      for (const std::string& line : lines) {
        PrintTextBuffer(line + "\r\n", true, aborted);
        if (aborted) break;
      }
      EndTextPrint();
    }
  } else {
    TTempText t;
    CreateTempText(t);
    if (!ErrorText.empty()) return;
    for (const std::string& line : StructureComparisonLines(*a, *b)) {
      WriteTempTextLine(t, line);
      if (!ErrorText.empty()) break;
    }
    CloseAndShowTempText(t);
    DeleteTempText(t);
  }
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
}

namespace {

// A complex that may not be written (either of its files) is neither
// replaced nor restructured, as no command writes it: true when refused,
// the text naming the file.
bool RefusedReadOnlyComplex(const std::string& nameList) {
  const std::string dataFile = ForceFileExt(Word(nameList, 1), CurrentDataExt);
  const std::string index = ForceFileExt(Word(nameList, 2).empty() ? Word(nameList, 1) : Word(nameList, 2), "tkx");
  for (const std::string& file : {dataFile, index}) {
    bool failed = false;
    if (!Exists(file) || !FileIsReadOnly(platform::ResolvePath(file), failed) || failed) continue;
    SetDataErrorText(NamedText("", file, Cz(" je jen pro čtení, datový komplex nelze zrušit ani restrukturalizovat.")));
    return true;
  }
  return false;
}

}  // namespace

void HandleStructureMismatch(TDataComplex* c, const std::string& nameList, const TKeyTable* descKeys,
                             const TDbFieldTable* descFields) {
  const std::string dataFile = ForceFileExt(Word(nameList, 1), CurrentDataExt);
  const std::vector<std::string> items = {
      Cz("- ukončit činnost, návrat do hl. menu"), Cz("- zobrazit vzájemné porovnání na obrazovce"),
      Cz("- vypsat vzájemné porovnání na tiskárně"), Cz("- původní DB-k. zrušit a založit nový prázdný"),
      Cz("- restrukturalizace DB-komplexu")};
  const std::vector<std::string> hints = {
      Cz("Nepokračovat dále, příčiny nesouladu obou struktur odstraníme jinde"),
      Cz("Zobrazení protokolu s vyznačením rozdílu mezi oběma strukturami"),
      Cz("Tisk protokolu s vyznačením rozdílu mezi oběma strukturami"),
      Cz("Bude založen nový prázdný DB-komplex dle popisu, původní bude ztracen"),
      Cz("Obsah původního DB-kompl. přejde do nového (možnost ztráty části informace !)")};
  bool cancelled = false;
  for (;;) {
    uint16_t choice = 0;
    if (!PickFromCollection(choice, &hints, items, 0, Cz("SSD-popis nesouhlasí s ") + dataFile)) choice = 0;
    if ((choice == 4 || choice == 5) && RefusedReadOnlyComplex(nameList)) return;
    switch (choice) {
      case 2:
      case 3:
        ListStructureComparison(c->Fields, choice == 3, descFields);
        continue;
      case 4: {
        if (!AskYesNo(5, 40, Cz("Opravdu zrušit"),
                      Cz("Původní TK3/2-komplex bude zrušen a založí se nový, prázdný, s novou strukturou."),
                      Cz("Návrat k předchozímu menu bez jakékoli akce."), false, cancelled))
          continue;
        CreateComplex(c, nameList, c->Keys, c->Fields);
        if (!DataErrorText.empty()) {
          ShowErrorBox(DataErrorText);
          DataErrorText.clear();
          return;
        }
        WriteComplexDescription(ForceFileExt(Word(nameList, 1), "tkd"), c->Keys, c->Fields);
        return;
      }
      case 5:
        if (!AskYesNo(5, 40, Cz("Opravdu restrukturalizovat"),
                      Cz("Bude provedena restrukturalizace stávajícího TK3/2-komplexu."),
                      Cz("Návrat k předchozímu menu bez jakékoli akce."), false, cancelled))
          continue;
        RestructureRequested = true;
        return;
      default:
        DataErrorText = kShownText;
        return;
    }
  }
  (void)descKeys;
}

void CheckComplexAgainstDescription(TDataComplex* c, const std::string& tkd, const std::string& nameList,
                                    bool& rebuild) {
  if (!c || !c->Keys || !c->Fields || tkd.empty()) InternalErrorHalt(5009);
  std::unique_ptr<TKeyTable> keys;
  std::unique_ptr<TDbFieldTable> fields;
  uint8_t oldFormat = 0;
  int32_t crcs[2] = {};
  if (!Exists(tkd)) {
    WriteComplexDescription(tkd, c->Keys, c->Fields);
    return;
  }
  ReadComplexDescription(tkd, keys, fields, 0, oldFormat, crcs);
  if (!DataErrorText.empty() || !keys || !fields) {
    // A damaged description has been put aside and is written anew from the
    // task's tables. One still in its place could not be read (the disk
    // failed) or not be put aside: it is the only record of the data's
    // layout, and the opening ends with the reason.
    if (Exists(tkd)) {
      if (DataErrorText.empty()) SetDataErrorText(NamedText(Cz("Chyba čtení souboru "), tkd, "."));
      return;
    }
    DataErrorText.clear();
    WriteComplexDescription(tkd, c->Keys, c->Fields);
    return;
  }
  const uint8_t r = CompareStructures(c->Keys, keys.get(), c->Fields, fields.get());
  if (r == 1 || r == 2) {
    // The caller's name list: a new empty complex goes where the opening
    // looks for its data and index.
    HandleStructureMismatch(c, nameList.empty() ? NameListWord(StripExt(tkd), CurrentDataExt) + ";" : nameList,
                            keys.get(), fields.get());
  } else if (r == 3) {
    rebuild = true;
  } else if (oldFormat) {
    WriteComplexDescription(tkd, c->Keys, c->Fields);
  }
}

void ReplaceBadLengthComplex(TDataComplex* c, const std::string& nameList) {
  bool cancelled = false;
  if (!AskYesNo(17, 0, Cz("Založit nový prázdný TK3-komplex"),
                Cz("TK3/2-komplex s vadnou délkou věty se stane .OLD a bude nahrazen novým prázdným"),
                Cz("Příčinu nesouladu odstraníme jinak - návrat do hlavního menu"), false, cancelled))
    return;
  DataErrorText.clear();
  if (RefusedReadOnlyComplex(nameList)) return;
  const std::string d = StripExt(Word(nameList, 1));
  if (!RemoveFile(d + ".old")) return;
  CreateComplexHook(nameList, c);
  if (!RenameFile(AppendFileExt(d, CurrentDataExt), d + ".old")) return;
  const std::string i = Word(nameList, 2);
  if (!i.empty() && !RemoveFile(AppendFileExt(StripExt(i), "tkx"))) return;
  CreateComplex(c, nameList, c->Keys, c->Fields);
}

TRestructNames RestructNamesOf(const std::string& nameList) {
  TRestructNames n;
  n.Base = StripExt(Word(nameList, 1));
  const std::string i = Word(nameList, 2);
  n.IndexBase = i.empty() ? n.Base : StripExt(i);
  n.OldData = FolderOf(n.Base) + "RESTRUCT";
  n.OldIndex = FolderOf(n.IndexBase) + "RESTRUCT";
  n.Ext = CurrentDataExt;
  return n;
}

namespace {

std::string OldDataFile(const TRestructNames& n) { return ForceFileExt(n.OldData, n.Ext); }

// RESTRUCT is one name per folder, and every period of a task is a complex
// of its own in the task's data folder: a note beside the RESTRUCT files
// names the complex they belong to, so that no other complex of the folder
// takes them for its own.
std::string OwnerNote(const TRestructNames& n) { return ForceFileExt(n.OldData, "own"); }
std::string OwnerName(const TRestructNames& n) {
  const std::string data = AppendFileExt(n.Base, n.Ext);
  const size_t slash = data.find_last_of('/');
  return data.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The data file name the note holds; empty without a note.
std::string NoteText(const TRestructNames& n) {
  std::string text;
  if (!Exists(OwnerNote(n)) || !platform::ReadWholeFile(platform::ResolvePath(OwnerNote(n)), text)) return {};
  while (!text.empty() && uint8_t(text.back()) <= 32) text.pop_back();
  return text;
}

// The data extension of the leftovers. A TK2 complex whose data file has
// already taken the RESTRUCT name has none of its own any more and is
// opened as tk3, so the note (or else the old data file) tells.
std::string LeftoverExt(const TRestructNames& n) {
  std::string ext = NoteText(n);
  const size_t dot = ext.find_last_of('.');
  ext = dot == std::string::npos ? std::string() : ext.substr(dot + 1);
  for (char& ch : ext) ch = char(Cp1250Lower(uint8_t(ch)));
  if (ext == "tk2" || ext == "tk3") return ext;
  if (Exists(ForceFileExt(n.OldData, n.Ext))) return n.Ext;
  for (const char* e : {"tk3", "tk2"})
    if (Exists(ForceFileExt(n.OldData, e))) return e;
  return n.Ext;
}

// 1 the note names this complex, 0 there is no note, -1 it names another.
int OwnerOfLeftovers(const TRestructNames& n) {
  std::string text = NoteText(n);
  if (text.empty()) return 0;
  // By base name: the data extension (tk3 or tk2) is not known before the
  // data file is found.
  text = StripExt(text);
  std::string mine = StripExt(OwnerName(n));
  for (char& ch : text) ch = char(Cp1250Lower(uint8_t(ch)));
  for (char& ch : mine) ch = char(Cp1250Lower(uint8_t(ch)));
  return text == mine ? 1 : -1;
}

bool WriteOwnerNote(const TRestructNames& n) {
  if (platform::ReplaceFileContents(platform::ResolvePath(OwnerNote(n)), OwnerName(n) + "\r\n")) return true;
  SetDataErrorText(NamedText(Cz("Chyba zápisu do souboru "), OwnerNote(n), "."));
  return false;
}

// The RESTRUCT files that exist, for the messages.
std::string ExistingRestructFiles(const TRestructNames& n) {
  std::string out;
  // Old data of either kind: a folder may hold TK2 and TK3 complexes.
  for (const std::string& f : {ForceFileExt(n.OldData, "tk3"), ForceFileExt(n.OldData, "tk2"),
                               ForceFileExt(n.OldIndex, "tkx"), ForceFileExt(n.OldData, "sav"),
                               ForceFileExt(n.OldData, "tkd")})
    if (Exists(f)) out += (out.empty() ? "" : ", ") + f;
  return out;
}

// Puts the old files back: each RESTRUCT file that exists replaces the file
// of the same part under the complex's name (which, beside it, is new).
bool PutOldFilesBack(const TRestructNames& n) {
  const std::pair<std::string, std::string> parts[] = {
      {ForceFileExt(n.OldIndex, "tkx"), AppendFileExt(n.IndexBase, "tkx")},
      {ForceFileExt(n.OldData, "sav"), AppendFileExt(n.Base, "sav")},
      {ForceFileExt(n.OldData, "tkd"), AppendFileExt(n.Base, "tkd")},
      {OldDataFile(n), AppendFileExt(n.Base, n.Ext)},
  };
  // The new records a rebuild within the run left in its sort source go
  // with the new complex.
  if (!RemoveFile(SortSourceName(AppendFileExt(n.Base, n.Ext)))) return false;
  for (const auto& p : parts) {
    if (!Exists(p.first)) continue;
    if (!RemoveFile(p.second) || !RenameFile(p.first, p.second)) return false;
  }
  return RemoveFile(OwnerNote(n));
}

}  // namespace

bool RecoverInterruptedRestructure(const std::string& nameList) {
  // The restructuring opens the old and the new complex itself.
  if (InRestructure()) return true;
  TRestructNames n = RestructNamesOf(nameList);
  n.Ext = LeftoverExt(n);
  // Leftovers of another complex of the folder are left to it. Without a
  // note (an older run) they are offered only to a complex whose data file
  // is missing: one with data of its own may not be their owner.
  const int owner = OwnerOfLeftovers(n);
  if (owner < 0) return true;
  if (owner == 0 && (!Exists(OldDataFile(n)) || Exists(AppendFileExt(n.Base, n.Ext)))) return true;
  if (!Exists(OldDataFile(n))) {
    // The old data already became ".ur1": only the rest of the putting away
    // was left (the old index and journal hold nothing that ".ur1" lacks).
    if (Exists(n.Base + ".ur1") &&
        (Exists(ForceFileExt(n.OldData, "tkd")) || Exists(ForceFileExt(n.OldIndex, "tkx")) ||
         Exists(ForceFileExt(n.OldData, "sav")))) {
      if (Exists(ForceFileExt(n.OldData, "tkd")) &&
          (!RemoveFile(n.Base + ".1md") || !RenameFile(ForceFileExt(n.OldData, "tkd"), n.Base + ".1md")))
        return false;
      if (!RemoveFile(ForceFileExt(n.OldIndex, "tkx")) || !RemoveFile(ForceFileExt(n.OldData, "sav"))) return false;
    }
    return ExistingRestructFiles(n).empty() ? RemoveFile(OwnerNote(n)) : true;
  }
  const std::string files = ExistingRestructFiles(n);
  bool cancelled = false;
  if (AskYesNo(5, 40,
               NamedText(Cz("Restrukturalizace souboru "), AppendFileExt(n.Base, n.Ext),
                         Cz(" byla přerušena. Vrátit původní soubory")),
               NamedText(Cz("Původní soubory ("), files, Cz(") se vrátí na svá místa, nový obsah bude zrušen.")),
               Cz("Nic se nezmění; soubory RESTRUCT zůstanou, jak jsou."), true, cancelled)) {
    return PutOldFilesBack(n);
  }
  SetDataErrorText(NamedText(Cz("Po přerušené restrukturalizaci zůstaly soubory "), files,
                             Cz(". Vraťte je na původní místa nebo je odstraňte ručně.")));
  return false;
}

namespace {

// Refuses while RESTRUCT files of an earlier run are there.
bool NoLeftovers(const TRestructNames& n) {
  const std::string left = ExistingRestructFiles(n);
  if (left.empty()) return true;
  SetDataErrorText(NamedText(Cz("Restrukturalizaci nelze provést: zůstaly soubory "), left,
                             Cz(" z dřívější restrukturalizace. Vraťte je na původní místa nebo je odstraňte ručně.")));
  return false;
}

}  // namespace

bool OpenRestructSource(const std::string& nameList, bool tk3, TRestructSource& source) {
  const TRestructNames n = RestructNamesOf(nameList);
  source.Names = n;
  // Leftovers of an earlier run are the only copy of its old records: never
  // deleted, the restructuring is refused while they are there.
  if (!NoLeftovers(n)) return false;
  const std::pair<std::string, std::string> moves[] = {
      {AppendFileExt(n.Base, n.Ext), OldDataFile(n)},
      {AppendFileExt(n.Base, "sav"), ForceFileExt(n.OldData, "sav")},
      {AppendFileExt(n.Base, "tkd"), ForceFileExt(n.OldData, "tkd")},
      {AppendFileExt(n.IndexBase, "tkx"), ForceFileExt(n.OldIndex, "tkx")},
  };
  if (!WriteOwnerNote(n)) return false;
  int stage = 0;
  for (const auto& m : moves) {
    if (!RenameFile(m.first, m.second)) return false;
    if (RestructStageHook) RestructStageHook(++stage);
  }
  // The old records are read in physical order straight from the old data
  // file, described by the old description.
  uint8_t oldFormat = 0;
  int32_t crcs[2] = {};
  ReadComplexDescription(ForceFileExt(n.OldData, "tkd"), source.Keys, source.Fields, 0, oldFormat, crcs);
  if (!DataErrorText.empty() || !source.Fields) {
    if (DataErrorText.empty()) SetDataErrorText(NamedText("", ForceFileExt(n.OldData, "tkd"), Cz(" nelze přečíst.")));
    return false;
  }
  const TDbFieldTable& f = *source.Fields;
  if (!platform::InjectedFileFailure()) source.Data.open(Os(OldDataFile(n)), std::ios::binary);
  uint8_t header[21] = {};
  if (!source.Data.is_open() || !source.Data.read(reinterpret_cast<char*>(header), 21)) {
    SetDataErrorText(NamedText("", OldDataFile(n), Cz(" nelze přečíst.")));
    return false;
  }
  source.Count = int32_t(platform::LeGetU32(header + 8));
  source.RecLen = int32_t(platform::LeGetU32(header + 12));
  source.Data.seekg(0, std::ios::end);
  const int64_t size = int64_t(source.Data.tellg());
  source.Data.clear();
  const bool cutShort = source.RecLen >= 21 && source.Count >= 0 && size >= source.RecLen &&
                        (int64_t(source.Count) + 1) * source.RecLen > size;
  if (cutShort) {
    // Data cut short: the records the file still holds whole are converted,
    // as the opening keeps them; the rest are not there to be read. Under
    // the update mark too: the header then counts no more records than
    // were written.
    source.HeaderCount = source.Count;
    source.Count = int32_t(size / source.RecLen - 1);
  } else if (header[20] != 0 && source.RecLen >= 21 && size >= 0) {
    // The update mark: the last session did not close the complex, and
    // records it added may lie beyond the header's count. The file's
    // length counts them (a partial last record is a write that never
    // completed), as a rebuild of the indexes would.
    source.Count = int32_t(std::min<int64_t>(size / source.RecLen - 1, INT32_MAX));
  }
  // The values end where the IN flags begin (behind the last field); every
  // field must lie within them, since the records are read by these
  // offsets.
  const int64_t inStart = f.Fields.empty() ? 0
                          : int64_t(f.Fields.back().Offset) +
                                FieldSizeByType(f.Fields.back().Type, f.Fields.back().Length);
  const int64_t needLen = inStart + (tk3 ? f.Count() : 0);
  // The header slot is one record long: a record longer than the whole
  // file is a damaged header, refused before a record's room is taken.
  if (source.RecLen < 21 || source.RecLen > size || source.Count < 0 || needLen > source.RecLen) {
    SetDataErrorText(NamedText("", OldDataFile(n), Cz(" má vadné záhlaví.")));
    return false;
  }
  for (const TFieldDescr& field : f.Fields)
    if (field.Offset < 0 || int64_t(field.Offset) + FieldSizeByType(field.Type, field.Length) > inStart) {
      SetDataErrorText(NamedText(Cz("Popis "), ForceFileExt(n.OldData, "tkd"),
                                 Cz(" je vadný: pole ") + field.Name + Cz(" leží mimo větu.")));
      return false;
    }
  // The first record follows a header slot of one record's length.
  source.Data.seekg(source.RecLen);
  return true;
}

namespace {

// The parts of the current task's blank new record that the fields a new
// structure adds take: each such field's value and IN flag, as a new
// statement of the task starts with them (defaults, IN2 marks, Z items).
// Empty when C is not the current task's complex or the task's record is
// not of the new structure (Len, the work copy's record length). The work copy is a complex of its own, whose
// blank records carry none of the task's part; the task's record buffer is
// lent for a moment and given back as it was.
struct TAddedFieldBlank {
  std::vector<uint8_t> record;
  std::vector<std::pair<int32_t, int32_t>> spans;  // offset and size of each part
};

TAddedFieldBlank AddedFieldBlank(TDataComplex* c, const std::vector<TFieldConversion>& map, int32_t len) {
  TAddedFieldBlank out;
  auto& rp = RecordTaskPort();
  auto& op = OpenComplexPort();
  if (!c->Fields || c->Buffer || !rp.CurrentComplex || rp.CurrentComplex() != c || !op.CurrentTaskRecordBuffer)
    return out;
  const TDbFieldTable& fields = *c->Fields;
  std::vector<bool> converted(fields.Fields.size() + 1, false);
  for (const TFieldConversion& e : map)
    if (e.HasTarget && e.TargetField >= 1 && e.TargetField < converted.size()) converted[e.TargetField] = true;
  int64_t flags = 0;
  if (!fields.Fields.empty()) {
    const TFieldDescr& last = fields.Fields.back();
    flags = int64_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
  }
  for (size_t i = 1; i < converted.size(); ++i) {
    if (converted[i]) continue;
    const TFieldDescr& f = fields.Fields[i - 1];
    out.spans.push_back({f.Offset, FieldSizeByType(f.Type, f.Length)});
    if (c->IsTk3()) out.spans.push_back({int32_t(flags + int64_t(i) - 1), 1});
  }
  for (const auto& [off, size] : out.spans)
    if (off < 0 || size < 0 || int64_t(off) + size > len) out.spans.clear();
  uint8_t* data = nullptr;
  int32_t taskLen = 0;
  if (out.spans.empty() || !op.CurrentTaskRecordBuffer(data, taskLen) || !data || taskLen != len) {
    out.spans.clear();
    return out;
  }
  const std::vector<uint8_t> kept(data, data + len);
  const uint8_t state = c->State, editMark = c->EditMark;
  c->Buffer = data;
  c->BufferLength = len;
  BlankNewRecord(c);
  out.record.assign(data, data + len);
  std::copy(kept.begin(), kept.end(), data);
  c->Buffer = nullptr;
  c->BufferLength = 0;
  c->State = state;
  c->EditMark = editMark;
  return out;
}

}  // namespace

bool RestructureComplex(TDataComplex* c, const std::string& nameList) {
  struct TGuard {
    TGuard() { InRestructureFlag() = true; }
    ~TGuard() {
      InRestructureFlag() = false;
      RestructureRunning = false;
      BulkLoad = false;
    }
  } guard;
  Counts() = TRestructCounts();
  const TRestructNames n = RestructNamesOf(nameList);
  const std::string dataFile = AppendFileExt(n.Base, n.Ext);
  // Refused before any question while leftovers of an earlier run are there
  // (OpenRestructSource checks again).
  if (!NoLeftovers(n)) return false;
  // The mode.
  for (;;) {
    bool flag = true, cancelled = false;
    const bool first = PickOneOfTwo(Cz("Jak má být provedena restrukturalizace ?"),
                                    Cz(" - GLOBÁLNĚ (automatické přiřazení polí)"), Cz(" - podle menu"), flag,
                                    cancelled);
    if (cancelled) {
      ShowErrorBox(Cz("Restrukturalizace zrušena."));
      DataErrorText = kShownText;
      return false;
    }
    if (!first) {
      RestructureGlobal = false;
      SetDataErrorTextCz("Restrukturalizace dle menu není v této verzi implementována.");
      return false;
    }
    // Not all old fields have a new one: asked while nothing is moved yet,
    // so that going back leaves the files as they are.
    std::unique_ptr<TKeyTable> keys;
    std::unique_ptr<TDbFieldTable> fields;
    uint8_t format = 0;
    int32_t crcs[2] = {};
    ReadComplexDescription(AppendFileExt(n.Base, "tkd"), keys, fields, 0, format, crcs);
    if (!DataErrorText.empty() || !fields) {
      if (DataErrorText.empty()) SetDataErrorText(AppendFileExt(n.Base, "tkd") + Cz(" nelze přečíst."));
      return false;
    }
    bool all = true;
    for (const TFieldConversion& e : BuildConversionMap(*fields, *c->Fields)) all &= e.HasTarget;
    if (all) break;
    flag = true;
    cancelled = false;
    if (PickOneOfTwo(Cz("Ne všechna pole pův.věty nalezena v nové větě"),
                     Cz(" - i přesto restrukturalizovat globálně      "), Cz(" - návrat k předchozímu menu"), flag,
                     cancelled))
      break;
  }
  RestructureGlobal = true;

  // A protocol the complex already has (a batch run's, on the screen, the
  // printer or a file) takes the lines; otherwise one of the run's own
  // appends them to ".msg". Its file is opened before anything is moved:
  // one that cannot be opened refuses the run with its text.
  struct TOwnProtocol {
    TProtokol p;
    bool open = false;
    void Close() {
      if (open) CloseProtokol(p);
      open = false;
    }
    ~TOwnProtocol() { Close(); }
  } own;
  TProtokol* prot = static_cast<TProtokol*>(c->Protocol);
  if (!prot) {
    prot = &own.p;
    InitProtokol(own.p);
    SetProtokolDisplay(own.p, false);
    SetProtokolFile(own.p, n.Base + ".msg", true);
    OpenProtokol(own.p, false, nullptr);
    if (!ErrorText.empty()) {
      DataErrorText = ErrorText;
      ErrorText.clear();
      return false;
    }
    own.open = true;
  }

  TRestructSource src;
  if (!OpenRestructSource(nameList, c->IsTk3(), src)) return false;
  int stage = 4;  // the four renamings
  auto reached = [&] {
    if (RestructStageHook) RestructStageHook(++stage);
  };
  // The file named as in every box: a deep folder is shortened, not the
  // counts after it.
  const std::string cutShort =
      src.HeaderCount < 0 ? std::string()
                          : NamedText("", dataFile,
                                      Cz(" je kratší, než udává jeho záhlaví: celých vět je ") +
                                          std::to_string(src.Count) + Cz(" z ") + std::to_string(src.HeaderCount) +
                                          Cz(". Chybějící věty jsou ztraceny."));
  if (!cutShort.empty()) ShowErrorBox(cutShort);
  const std::unique_ptr<TDbFieldTable>& oldFields = src.Fields;
  std::ifstream& oldFile = src.Data;
  const int32_t oldCount = src.Count;
  const int32_t oldLen = src.RecLen;
  auto closeOld = [&] { oldFile.close(); };
  const std::vector<TFieldConversion> map = BuildConversionMap(*oldFields, *c->Fields);

  // The new complex under the old names, filled through a handle of its own.
  WriteComplexDescription(AppendFileExt(n.Base, "tkd"), c->Keys, c->Fields);
  CreateComplex(c, nameList, c->Keys, c->Fields);
  if (!DataErrorText.empty()) {
    closeOld();
    return false;
  }
  reached();
  // The work copy is a complex of the run alone: it leaves the list of
  // open complexes with the run, however the run ends.
  struct TWorkCopy {
    TDataComplex c;
    ~TWorkCopy() { OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), &c), OpenComplexes.end()); }
  } copy;
  TDataComplex& newC = copy.c;
  newC.Kind = c->Kind;
  InitComplexHandle(&newC);
  OpenDataComplex(&newC, nameList, true, "", "", true);
  // The opening leaves the process on tk3; the run stays with its kind.
  CurrentDataExt = n.Ext;
  if (!DataErrorText.empty() || !newC.FileBlock) {
    closeOld();
    return false;
  }
  SelectKeyAfterWrite(&newC, 0);

  // The long part: the abort key is hooked and the work announced; the
  // progress box (no abort button) follows the protocol's head. All three
  // end with the run, however it ends.
  struct TWork {
    TBoxHandlePtr box;
    uint8_t abort = 0;
    TWork() {
      HookAbortKey(1, 0x011B, abort);
      HookBeginWork();
    }
    ~TWork() {
      CloseMeterBox(box);
      UnhookAbortKey(abort);
      HookEndWork();
    }
  } work;
  // A line the protocol could not take (its write failed and nobody chose
  // to go on without it) ends the run, naming the protocol's file.
  bool protocolFailed = false;
  std::string protocolText;
  auto line = [&](const std::string& text) {
    if (protocolFailed) return;
    const bool stoppedBefore = prot->stopped;
    WriteProtokolLine(*prot, text, kProtScreen | kProtPrinter | kProtDisk, false, false);
    if (prot->stopped && !stoppedBefore) {
      protocolFailed = true;
      protocolText = !ErrorText.empty() ? ErrorText
                                        : NamedText(Cz("Chyba zápisu protokolu do souboru "), prot->diskName, ".");
      ErrorText.clear();
    }
  };
  line("\r\n\r\n" + std::string(67, '-'));
  line(Cz("\r\nRestrukturalizace souboru"));
  line("\r\n" + dataFile);
  line(Cz("\r\nDatum a čas začátku akce: ") + TodayText("dd.mm.yyyy") + "   " + NowText("hh:mm:ss"));
  line("\r\n\r\n" + std::string(67, '-'));
  if (!cutShort.empty()) line("\r\n" + cutShort);
  OpenMeterBox(work.box, false);

  const TAddedFieldBlank addedBlank = AddedFieldBlank(c, map, newC.RecordLength());
  TConvertContext ctx;
  ctx.Tk3 = c->IsTk3();
  ctx.HasCase = RestructPort().TaskHasCase && RestructPort().TaskHasCase();
  ctx.Message = line;
  ctx.CaseCheck = RestructPort().CaseCheck;
  RestructureRunning = true;
  TRestructCounts& k = Counts();
  auto progress = [&] {
    const int percent = oldCount > 0 ? int(std::lround(double(k.Read) * 100 / oldCount)) : 100;
    SetMeterBox(work.box, uint8_t(std::clamp(percent, 0, 100)), "", "Restruct...");
    HookShowPercent(percent);
  };
  // A blank record whose task part failed has said why; nothing is moved.
  bool failed = !DataErrorText.empty();
  BulkLoad = true;
  std::vector<uint8_t> rec(static_cast<size_t>(oldLen));
  for (int32_t r = 1; r <= oldCount && !failed && !protocolFailed; ++r) {
    if (!oldFile.read(reinterpret_cast<char*>(rec.data()), oldLen)) {
      SetDataErrorText(Cz("Údaj o počtu vět v záhlaví .TK2/3 je příliš velký vzhl. k jeho fyz. délce."));
      failed = true;
      break;
    }
    ++k.Read;
    if (k.Read % 1024 == 0) progress();
    if (!(rec[0] == 0 && rec[1] == 0 && rec[2] == 0 && rec[3] == 0)) {
      ++k.Deleted;
      continue;
    }
    if (!NewRecord(&newC) || !DataErrorText.empty()) {
      if (DataErrorText.empty()) SetDataErrorText(Cz("Věta č.") + std::to_string(r) + Cz(" nebyla přenesena."));
      failed = true;
      break;
    }
    for (const auto& [off, size] : addedBlank.spans)
      std::memcpy(newC.Buffer + off, addedBlank.record.data() + off, size_t(size));
    ctx.RecNo = r;
    ConvertRecord(rec.data(), *oldFields, newC.Buffer, *newC.Fields, map, ctx);
    if (!DataErrorText.empty()) {
      if (DataErrorText.find("INVALID_CASE") == std::string::npos) {
        failed = true;
        break;
      }
      line("\r\n" + DataErrorText);
      DataErrorText.clear();
      newC.State = kRecBlankNew;
      continue;
    }
    // The next NewRecord appends it to the block buffer.
    if (newC.State == kRecBlankNew) newC.State = kRecNewModified;
    ++k.Transferred;
    if (RestructRecordHook) RestructRecordHook(r);
  }
  RestructureRunning = false;
  if (!failed && !protocolFailed) {
    // The records go to the data file in blocks; the indexes are built once
    // at the end, under the names the open complex has (the name list
    // carries no extension). A rebuild that failed has shown its text.
    failed = !FinishBulkAppend(&newC, std::string(), 0) || !DataErrorText.empty();
    if (failed && DataErrorText.empty()) DataErrorText = kShownText;
  }
  BulkLoad = false;
  progress();
  line(Cz("\r\nPočet všech vět v pův. primárním souboru (nyní .UR1) : ") + std::to_string(k.Read));
  line(Cz("\r\nZ toho počet zruš. vět v původním souboru .TK3/2     : ") + std::to_string(k.Deleted));
  line(Cz("\r\nPočet vět přenesených do nového prim. souboru .TK3/2 : ") + std::to_string(k.Transferred));
  if (k.Deleted + k.Transferred != k.Read)
    line(Cz("\r\n\r\nPOZOR!!!  Původní počet vět musí být součtem zrušených a přenesených vět !"));
  own.Close();
  std::string failure = DataErrorText;
  DataErrorText.clear();
  if (protocolFailed && !failed) {
    failed = true;
    failure = protocolText;
  }
  CloseDataComplex(&newC);
  CurrentDataExt = n.Ext;
  closeOld();
  if (failed) {
    // The old records stay in the RESTRUCT files; the next opening offers
    // to put them back.
    DataErrorText = failure.empty() ? kShownText : failure;
    return false;
  }
  // Putting away: the generations, then the old data (the moment the run is
  // complete), the old description, and the old index and journal last.
  reached();
  if (!RemoveFile(n.Base + ".ur2") || !RenameFile(n.Base + ".ur1", n.Base + ".ur2")) return false;
  reached();
  if (!RemoveFile(n.Base + ".2md") || !RenameFile(n.Base + ".1md", n.Base + ".2md")) return false;
  reached();
  if (!RenameFile(OldDataFile(n), n.Base + ".ur1")) return false;
  reached();
  if (!RenameFile(ForceFileExt(n.OldData, "tkd"), n.Base + ".1md")) return false;
  reached();
  if (!RemoveFile(ForceFileExt(n.OldIndex, "tkx")) || !RemoveFile(ForceFileExt(n.OldData, "sav"))) return false;
  return RemoveFile(OwnerNote(n));
}

bool InRestructure() { return InRestructureFlag(); }

bool AttachOwnDescription(const std::string& nameList, TDataComplex* c, uint8_t& ownTables) {
  auto& port = OpenComplexPort();
  if (!c || c->Fields || !port.HasCurrentTask || !port.HasCurrentTask()) InternalErrorHalt(5017);
  if (c->Auxiliary) {
    ownTables = 1;
    ReadOwnDescription(ForceFileExt(Word(nameList, 1), "tkd"), c);
    return DataErrorText.empty() && c->Fields && c->Keys;
  }
  ownTables = 0;
  return port.ShareTaskTables && port.ShareTaskTables(c) && c->Fields && c->Keys;
}

void ReadOwnDescription(const std::string& tkd, TDataComplex* c, bool rewriteOlder) {
  uint8_t oldFormat = 0;
  int32_t crcs[2] = {};
  ReadComplexDescription(tkd, c->OwnKeys, c->OwnFields, 0, oldFormat, crcs);
  c->Keys = c->OwnKeys.get();
  c->Fields = c->OwnFields.get();
  if (rewriteOlder && oldFormat && DataErrorText.empty() && c->Keys && c->Fields)
    WriteComplexDescription(tkd, c->Keys, c->Fields);
}

bool DeleteIndexFile(const std::string& name) {
  // Whatever stands under the index's name goes; what cannot go is named.
  const std::string file = ForceFileExt(name, "tkx");
  struct stat st;
  if (::lstat(Os(file).c_str(), &st) != 0) return true;
  if (platform::InjectedFileFailure() || ::unlink(Os(file).c_str()) != 0) {
    SetDataErrorText(NamedText("", file, Cz(" nelze zrušit")));
    return false;
  }
  return true;
}

bool FreshComplexName(const std::string& folder, std::string& temp, std::string& t) {
  // Creating a complex first deletes the files its names name, so the name
  // must be one whose files do not exist yet.
  for (int attempt = 0;; ++attempt) {
    MakeTempFileName(temp);
    if (temp.empty()) {
      // Its box has been shown.
      t.clear();
      DataErrorText = kShownText;
      return false;
    }
    const size_t slash = temp.find_last_of('/');
    std::string stem = temp.substr(slash == std::string::npos ? 0 : slash + 1);
    stem = stem.substr(0, stem.find('.'));
    for (char& ch : stem) ch = char(Cp1250Lower(uint8_t(ch)));
    t = folder + stem;
    if (!Exists(t + ".tkx") && !Exists(ForceFileExt(t, CurrentDataExt)) && !Exists(ForceFileExt(t, kExtJournal)))
      return true;
    ::unlink(platform::PathToOs(temp).c_str());
    temp.clear();
    t.clear();  // another's files
    if (attempt > 100) return false;
  }
}

void RecreateIndexFile(TDataComplex* c, const std::string& dataName, const std::string& indexName) {
  const std::string indexFile = ForceFileExt(indexName, "tkx");
  const std::string folder = FolderOf(indexFile);
  std::string temp, t;
  auto fail = [&](std::string text) {
    const std::string pending = DataErrorText;
    DataErrorText.clear();
    if (!pending.empty() && pending != kShownText && pending != text) ShowErrorBox(pending);
    ShowErrorBox(text);
    DataErrorText = kShownText;
    if (!temp.empty()) ::unlink(platform::PathToOs(temp).c_str());
    // Whatever of the temporary complex is still there goes with it.
    if (!t.empty())
      for (const std::string& f : {ForceFileExt(t, CurrentDataExt), t + ".tkx", ForceFileExt(t, kExtJournal)})
        ::unlink(Os(f).c_str());
  };
  auto engineFailure = [&](const std::string& file) {
    const int32_t code = BTStatus.code;
    BTResetStatus();
    fail(file + " " + IsamErrorText(code));
  };
  if (!folder.empty() && !MakeFolderPath(folder)) return fail(NamedText(Cz("Nelze založit složku "), folder, ""));
  if (!FreshComplexName(folder, temp, t)) {
    if (DataErrorText == kShownText) return;
    return fail(NamedText(Cz("Nelze založit pomocný soubor pro index "), indexFile, ""));
  }
  CreateComplex(c, t + ";" + t, c->Keys, c->Fields);
  if (!DataErrorText.empty()) {
    const std::string text = DataErrorText;
    DataErrorText.clear();
    RemoveFile(ForceFileExt(t, CurrentDataExt));
    RemoveFile(t + ".tkx");
    return fail(text);
  }
  TComplexHeader h;
  const std::string tempData = ForceFileExt(t, CurrentDataExt);
  const bool read = ReadComplexHeader(tempData, h, true);
  RemoveFile(tempData);
  RemoveFile(ForceFileExt(t, kExtJournal));
  if (!read) {
    RemoveFile(t + ".tkx");
    const std::string text = DataErrorText.empty() ? tempData : DataErrorText;
    DataErrorText.clear();
    return fail(text);
  }
  if (!DataErrorText.empty() || !RenameFile(t + ".tkx", indexFile)) return fail(DataErrorText);
  ::unlink(platform::PathToOs(temp).c_str());
  temp.clear();
  // The data file's header now describes the new index.
  const std::string dataFile = ForceFileExt(dataName, CurrentDataExt);
  uint8_t patch[5];
  platform::LePutI32(patch, h.NumberOfKeys);
  patch[4] = 0;
  TBTFile f;
  BTResetStatus();
  BTSetFileName(f, dataFile);
  BTOpenFile(f, false);
  if (BTStatus.ok) BTWriteAt(f, 16, sizeof patch, patch);
  if (BTStatus.ok) BTFlushFile(f);
  if (!BTStatus.ok) {
    const TBTStatus failed = BTStatus;
    BTCloseFile(f);
    BTStatus = failed;
    return engineFailure(dataFile);
  }
  BTCloseFile(f);
  if (!BTStatus.ok) return engineFailure(dataFile);
}

}  // namespace qvo
