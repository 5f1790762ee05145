#include "exchange/exchfields.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/dates.h"
#include "common/failure.h"
#include "common/filewrap.h"
#include "db/recordlayer.h"
#include "lang/numtext.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/itemvalues.h"
#include "tasks/record.h"
#include "tasks/rights.h"
#include "tasks/structure.h"
#include "tasks/taskrec.h"

namespace qvo {

namespace {

TExchangeFieldList g_list;

// The largest 6-byte real: exponent byte 255, every fraction bit set.
double MaxReal48() {
  const uint8_t b[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  return platform::Real48ToDouble(b);
}

std::string Asterisks(int length) { return std::string(size_t(std::max(length, 0)), '*'); }

std::string Trimmed(std::string_view t) {
  std::string s(t);
  TrimBlanks(s);
  return s;
}

std::string PadRight(std::string s, int length) {
  if (int(s.size()) < length) s.append(size_t(length) - s.size(), ' ');
  return s;
}

std::string PadLeft(std::string s, int length) {
  if (int(s.size()) < length) s.insert(0, size_t(length) - s.size(), ' ');
  return s;
}

std::string DateText(int32_t dayNum) {
  if (dayNum < 0) return {};  // the empty marker reads back as the empty marker
  int d = 0, m = 0, y = 0;
  DayNumToDate(dayNum, d, m, y);
  char t[24];
  std::snprintf(t, sizeof t, "%02d.%02d.%04d", d, m, y);
  return t;
}

bool AllDigits(std::string_view t) {
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return !t.empty();
}

// "dd.mm.yyyy" when the text holds a '.', else eight digits DDMMYYYY.
int32_t DateFromText(std::string_view t) {
  int d = 0, m = 0, y = 0;
  if (t.find('.') != std::string_view::npos) {
    const size_t p1 = t.find('.'), p2 = t.find('.', p1 + 1);
    if (p2 == std::string_view::npos) return kNoDate;
    const std::string_view a = t.substr(0, p1), b = t.substr(p1 + 1, p2 - p1 - 1), c = t.substr(p2 + 1);
    if (!AllDigits(a) || !AllDigits(b) || !AllDigits(c) || a.size() > 2 || b.size() > 2 || c.size() > 4)
      return kNoDate;
    d = std::stoi(std::string(a));
    m = std::stoi(std::string(b));
    y = std::stoi(std::string(c));
  } else {
    if (t.size() != 8 || !AllDigits(t)) return kNoDate;
    d = std::stoi(std::string(t.substr(0, 2)));
    m = std::stoi(std::string(t.substr(2, 2)));
    y = std::stoi(std::string(t.substr(4, 4)));
  }
  return IsValidDate(d, m, y) ? DateToDayNum(d, m, y) : kNoDate;
}

// The value of T nearest to the number Text (read as X already): read
// straight as T, since rounding it to a long double first can land on the
// other neighbour of a value written in its shortest form.
template <typename T>
T NearestOfType(std::string_view text, long double x) {
  std::string_view t = text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  T v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return v;
  // Out of the type's range: infinity past its largest value, the
  // conversion's rounding below its least.
  return T(x);
}

// Infinity of the number's sign for a number text (as ParseDecimal reads
// one) whose value lies past a long double's range; 0 for any other text,
// with Below set for a number too small for it (its nearest value is 0).
long double PastLongDouble(std::string_view text, bool& below) {
  below = false;
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const std::string s(DecimalBody(text));
  if (!c || s.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const long double x = strtold_l(s.c_str(), &end, c);
  if (end != s.c_str() + s.size() || errno != ERANGE) return 0;
  // strtold also reads "inf" and hexadecimal numbers, which are not numbers here.
  for (char ch : s)
    if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == 'e' || ch == 'E' || ch == '+' ||
          ch == '-'))
      return 0;
  if (!std::isinf(x)) {
    below = true;
    return 0;
  }
  return x;
}

long double RoundHalfAway(long double v) { return v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L); }

}  // namespace

TExchangeFieldList& ExchangeFields() { return g_list; }

void FreeExchangeFieldList() {
  g_list.Entries.clear();
  g_list.Entries.shrink_to_fit();
  g_list.Rights.clear();
}

void BuildExchangeFieldList() {
  FreeExchangeFieldList();
  TTaskRec* task = CurrentTask;
  if (!task || !task->Complex || !task->Complex->Fields) RaiseInternalError(5105);
  const TDbFieldTable& fields = *task->Complex->Fields;
  const size_t count = fields.Count();
  // The item rights hold a byte for every named item; the copy takes those
  // of the data items, each by the element its value stands for, so that
  // selection windows and composite values, which have rights of their own,
  // do not shift the fields' rights.
  if (task->ItemRights.size() != task->ItemCount) {
    FreeExchangeFieldList();
    RaiseInternalError(523);
  }
  g_list.Entries.reserve(count);
  g_list.Rights.reserve(count);
  bool overrun = false, rightless = false;
  TWalkCallbacks cb;
  cb.Set("DIM", [&](TTaskRec& t, uint16_t item) {
    if (g_list.Entries.size() >= count) {
      overrun = true;
      WalkStop = 1;
      return;
    }
    uint16_t element = 0, length = 0;
    uint8_t decimals = 0;
    char type = 0;
    int32_t offset = 0;
    uint8_t* address = nullptr;
    GetItemAddress(&t, TItemBufferKind::Record, item, element, decimals, length, type, offset, address);
    if (element < 1 || element > t.ItemRights.size()) {
      rightless = true;
      WalkStop = 1;
      return;
    }
    g_list.Rights.push_back(t.ItemRights[element - 1]);
    const TFieldDescr& f = fields.Fields[g_list.Entries.size()];
    TExchangeField e;
    e.valueAddress = address;
    e.item = item;
    e.itemKind = t.Descr.Item(item).Kind;
    e.length = f.Length;
    e.decimals = f.Decimals;
    e.typeLetter = f.Type;
    // A value outside the record buffer is a damaged description.
    if (!address) overrun = true;
    g_list.Entries.push_back(e);
  });
  cb.Set("VSQNER", EmptyWalkCallback);
  WalkTaskDescription(*task, cb);
  if (rightless) {
    FreeExchangeFieldList();
    RaiseInternalError(523);
  }
  if (overrun || g_list.Entries.size() != count) {
    FreeExchangeFieldList();
    RaiseInternalError(741);
  }
}

std::string FieldValueToText(const uint8_t* value, char type, int length, int decimals, TValueTextMode mode,
                             int& kind, size_t maxLength) {
  const bool trimmed = mode != TValueTextMode::Padded;
  const bool exact = mode == TValueTextMode::Exact;
  const bool whole = mode == TValueTextMode::Whole || exact;
  std::string s;
  auto number = [&](long double x, int k) {
    kind = k;
    s = FixedForm(x, decimals, decimals > 0 ? length + 1 : length);
    if (trimmed) TrimBlanks(s);
  };
  // The shortest text that reads back to V of its own type.
  auto shortest = [&](auto v, int k) {
    kind = k;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.assign(buf, r.ptr);
  };
  switch (type) {
    case 'B':
      kind = kValueKindB;
      // The backup keeps every byte but the blank (the restore's empty B).
      if (value[0] > 32 || (exact && value[0] != ' ')) s.assign(1, char(value[0]));
      break;
    case 'C': {
      kind = kValueKindC;
      s.assign(reinterpret_cast<const char*>(value), size_t(std::max(length, 0)));
      if (exact) {
        // Only the blanks of the padding go (the restore pads with blanks);
        // line breaks and zero bytes stay (the writer escapes them).
        while (!s.empty() && s.back() == ' ') s.pop_back();
        break;
      }
      if (trimmed) {
        while (!s.empty() && uint8_t(s.back()) < 33) s.pop_back();
      }
      for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
      break;
    }
    case 'D':
      // The text takes the width of the date's format (dd.mm.yyyy), not the
      // stored length of the day number (4 bytes): a date is never cut.
      kind = kValueKindD;
      s = DateText(platform::LeGetI32(value));
      if (!trimmed) s = PadRight(s, length);
      break;
    case 'I':
      kind = kValueKindI;
      s = PadLeft(std::to_string(platform::LeGetI32(value)), length);
      if (trimmed) TrimBlanks(s);
      if (!whole && int(s.size()) > length) s = Asterisks(length);
      break;
    case 'O':
      if (exact)
        shortest(platform::DoubleFromBytes(value), kValueKindO);
      else
        number(platform::DoubleFromBytes(value), kValueKindO);
      break;
    case 'P':
      if (exact)
        shortest(platform::CompToInt64(value), kValueKindP);
      else
        number((long double)platform::CompToInt64(value), kValueKindP);
      break;
    case 'R':
      if (exact)
        shortest(platform::Real48ToDouble(value), kValueKindR);
      else
        number(platform::Real48ToDouble(value), kValueKindR);
      break;
    case 'S':
      if (exact)
        shortest(platform::SingleFromBytes(value), kValueKindS);
      else
        number(platform::SingleFromBytes(value), kValueKindS);
      break;
    case 'X':
      if (exact)
        shortest(platform::ExtendedToLongDouble(value), kValueKindX);
      else
        number(platform::ExtendedToLongDouble(value), kValueKindX);
      break;
    default: RaiseInternalError(321);
  }
  if (!exact && s.size() > maxLength) s.resize(maxLength);
  return s;
}

std::string EntryValueText(const TExchangeField& entry, TValueTextMode mode, int& kind) {
  return FieldValueToText(entry.valueAddress, entry.typeLetter, entry.length, entry.decimals, mode, kind);
}

bool FieldValueText(std::string_view fieldName, TValueTextMode mode, std::string& text, int& kind) {
  text.clear();
  kind = 0;
  if (!CurrentTask || !CurrentTask->Complex) return false;
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  const uint8_t* address = FieldInfoByName(CurrentTask->Complex.get(), fieldName, type, number, decimals, length);
  if (!address) return false;
  text = FieldValueToText(address, type, length, decimals, mode, kind);
  return true;
}

std::string ConvertFieldText(std::string_view textIn, uint8_t* value, char type, int length, bool store,
                             bool bLengthCheck) {
  std::string word;
  std::string text(textIn);
  if (type != 'B' && type != 'C') text = Trimmed(text);
  long double x = 0;
  // A number text; false (with 0) when it is none.
  auto parse = [&]() {
    if (text.empty()) return true;
    if (!ParseDecimal(text, x) || !std::isfinite(x)) {
      // A number past even a long double's range is that infinity, which
      // each type below clips to its own end.
      bool below = false;
      x = PastLongDouble(text, below);
      return x != 0 || below;
    }
    return true;
  };
  switch (type) {
    case 'B': {
      if (text.size() != 1 || (bLengthCheck && length != 1)) word = Cz("BOOL (délka)");
      if (store) value[0] = text.empty() ? uint8_t(' ') : uint8_t(text[0]);
      break;
    }
    case 'C': {
      const size_t n = size_t(std::max(length, 0));
      if (text.size() > n) {
        word = Cz("CHAR (délka)");
        text.resize(n);
      }
      if (store) {
        std::memset(value, ' ', n);
        std::memcpy(value, text.data(), text.size());
      }
      break;
    }
    case 'D': {
      // An empty text is the empty date, not day 0 (1 January 1600).
      int32_t d = kNoDate;
      if (!text.empty()) {
        d = DateFromText(text);
        if (d == kNoDate) word = "DATE";
      }
      if (store) platform::LePutI32(value, d);
      break;
    }
    case 'I': {
      int32_t v = 0;
      if (!parse()) {
        word = Cz("číslo");
      } else {
        const long double r = RoundHalfAway(x);
        if (r > 2147483647.0L) {
          v = 2147483647;
          word = "LONG";
        } else if (r < -2147483647.0L) {
          v = -2147483647;
          word = "LONG";
        } else {
          v = int32_t(r);
        }
      }
      if (store) platform::LePutI32(value, v);
      break;
    }
    case 'O': {
      double d = 0;
      if (!parse()) {
        word = "DBLE";
      } else {
        d = NearestOfType<double>(text, x);
        if (!std::isfinite(d)) {
          // Past the double's range: clipped with the word, as R and S are.
          d = x < 0 ? -DBL_MAX : DBL_MAX;
          word = "DBLE";
        }
      }
      if (store) platform::DoubleToBytes(d, value);
      break;
    }
    case 'P': {
      int64_t v = 0;
      if (!parse()) {
        word = "COMP";
      } else {
        const long double r = RoundHalfAway(x);
        // Past the 64-bit range: clipped, as the integer reader does. The
        // range's ends are values (a long double holds them exactly).
        if (r > 9223372036854775807.0L) {
          v = INT64_MAX;
          word = "COMP";
        } else if (r < -9223372036854775807.0L) {
          v = -INT64_MAX;
          word = "COMP";
        } else {
          v = int64_t(r);
        }
      }
      if (store) platform::Int64ToComp(v, value);
      break;
    }
    case 'R': {
      if (!parse()) word = "REAL";
      const long double top = MaxReal48();
      if (std::fabs(x) > top) {
        x = x < 0 ? -top : top;
        word = "REAL";
      }
      if (store) platform::DoubleToReal48(double(x), value);
      break;
    }
    case 'S': {
      float f = 0;
      if (!parse()) {
        word = "SGLE";
      } else {
        f = NearestOfType<float>(text, x);
        if (!std::isfinite(f)) {
          f = x < 0 ? -FLT_MAX : FLT_MAX;
          word = "SGLE";
        }
      }
      if (store) platform::SingleToBytes(f, value);
      break;
    }
    case 'X': {
      if (!parse()) word = "EXTN";
      if (std::isinf(x)) {
        x = x < 0 ? -LDBL_MAX : LDBL_MAX;
        word = "EXTN";
      }
      if (store) platform::LongDoubleToExtended(x, value);
      break;
    }
    default: RaiseInternalError(531);
  }
  return word;
}

void TextToFieldValue(std::string_view text, uint8_t* value, char type, bool store, int length) {
  ErrorText.clear();
  const std::string word = ConvertFieldText(text, value, type, length, store, true);
  if (!word.empty()) SetErrorText(word);
}

namespace {

void ReportConversion(const std::string& word, int32_t recordNo, int fieldNo) {
  if (word.empty()) return;
  SetErrorText(Cz("Pole ") + std::to_string(fieldNo) + Cz(" věty ") + std::to_string(recordNo) +
               Cz(" nelze konvertovat na ") + word);
}

bool NonEmptyText(std::string_view text) { return !Trimmed(text).empty(); }

}  // namespace

void RestoreFieldValue(TExchangeField& entry, std::string_view text, int32_t recordNo, int fieldNo) {
  std::string t(text);
  if (entry.typeLetter == 'B' && t.empty()) t = " ";
  // A B byte below the blank (a new statement's zero) is empty, as the
  // restore asked before taking the value: no value that would turn the
  // backup's IN1 into IN0.
  entry.nonEmpty = (entry.typeLetter == 'B' ? !IsEmptyFieldText(t, 'B') : NonEmptyText(t)) ? 1 : 0;
  ReportConversion(ConvertFieldText(t, entry.valueAddress, entry.typeLetter, entry.length, true, false), recordNo,
                   fieldNo);
}

void ImportFieldValue(TExchangeField& entry, std::string_view text, int32_t recordNo, int fieldNo) {
  entry.nonEmpty = NonEmptyText(text) ? 1 : 0;
  ReportConversion(ConvertFieldText(text, entry.valueAddress, entry.typeLetter, entry.length, true, false),
                   recordNo, fieldNo);
}

}  // namespace qvo
