/*
 * Turns text into the bytes a field stores, chosen by a one-letter type, and works out a
 * year-and-month code shifted by a number of months. Both jobs parse through the same strict
 * helpers, which report failure rather than accept part of a text, and a failed number is replaced
 * by a default. All output passes through one bounded copy, so nothing is written past the
 * destination size given.
 */
#include "db/fieldtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "common/dates.h"
#include "common/filewrap.h"
#include "platform/realcodec.h"

namespace qvo {

namespace {

std::string Trim(std::string_view s) {
  size_t a = 0, e = s.size();
  while (a < e && s[a] == ' ') ++a;
  while (e > a && s[e - 1] == ' ') --e;
  return std::string(s.substr(a, e - a));
}

// std::from_chars refuses a leading '+', so one is skipped here. For "12a" it stores 12 in out
// although the result is false, so callers must set their own default on failure.
bool WholeNumber(std::string_view text, int64_t& out) {
  std::string s = Trim(text);
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

template <class Real>
bool Decimal(std::string_view text, Real& out) {
  std::string s(text.substr(0, 255));
  NormalizeNumberText(s, 255);
  s = Trim(s);
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  if (b == e) return false;
  auto r = std::from_chars(b, e, out);
  // from_chars also accepts "inf" and "nan", which are dropped here; a number too large for Real
  // already comes back with an error code.
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// Bytes beyond n keep what they held: a 'C' text of 3 characters in a field of 10 leaves the last
// 7 alone.
void Put(uint8_t* dest, int destSize, const void* src, int n) {
  if (dest && destSize > 0) std::memcpy(dest, src, size_t(std::min(n, destSize)));
}

}  // namespace

bool TextToValue(char type, std::string_view text, uint8_t* dest, int destSize) {
  switch (type) {
    case 'B': {
      const char c = text.empty() ? ' ' : text[0];
      const uint8_t v = (c == ' ' || c == 'x') ? uint8_t(c) : uint8_t('x');
      Put(dest, destSize, &v, 1);
      return true;
    }
    case 'C':
      Put(dest, destSize, text.data(), int(std::min<size_t>(text.size(), 255)));
      return true;
    case 'D': {
      const int32_t d = StrToDayNum("dd.mm.yyyy", text);
      const int32_t v = d < 0 ? -1 : d;
      Put(dest, destSize, &v, 4);
      return true;
    }
    case 'I': {
      int64_t w = 0;
      int32_t v = WholeNumber(text, w) && w >= INT32_MIN && w <= INT32_MAX ? int32_t(w) : 0;
      Put(dest, destSize, &v, 4);
      return true;
    }
    case 'X': {
      // At the extended's own precision and range, as a typed or imported
      // value is stored.
      long double x = 0;
      if (!Decimal(text, x)) x = 0;
      uint8_t b[10] = {};
      platform::LongDoubleToExtended(x, b);
      Put(dest, destSize, b, 10);
      return true;
    }
    case 'O':
    case 'P':
    case 'R':
    case 'S': {
      double v = 0;
      if (!Decimal(text, v)) v = 0;
      uint8_t b[10] = {};
      int n = 0;
      switch (type) {
        case 'O':
          platform::DoubleToBytes(v, b);
          n = 8;
          break;
        case 'P': {
          // Halves to the even neighbour (the default rounding mode).
          const double r = std::nearbyint(v);
          // The bound lies just inside the int64_t limit of about 9.22e18, because casting a
          // double beyond that is undefined; larger values store 0.
          const int64_t p = (r >= -9.2e18 && r <= 9.2e18) ? int64_t(r) : 0;
          platform::Int64ToComp(p, b);
          n = 8;
          break;
        }
        case 'R':
          if (!platform::DoubleToReal48(v, b)) std::memset(b, 0, 6);
          n = 6;
          break;
        case 'S':
          // Beyond the range of a 4-byte real the text does not convert;
          // an infinity would be stored otherwise.
          if (std::fabs(v) > double(std::numeric_limits<float>::max())) v = 0;
          platform::SingleToBytes(float(v), b);
          n = 4;
          break;
      }
      Put(dest, destSize, b, n);
      return true;
    }
    default: return false;
  }
}

void ApplyPeriodDefault(std::string_view mask, uint8_t* dest, int length, int destSize,
                        std::string_view period) {
  if (mask.size() < 2 || (mask[1] != 'D' && mask[1] != 'd')) return;
  int64_t offset = 0;
  const size_t close = mask.find(']');
  // In "@D[-2]" the ']' is at 5, and the two characters from 3 on give -2; "@D[]" yields an empty
  // text and so offset 0.
  if (close != std::string_view::npos && close >= 3) {
    if (!WholeNumber(mask.substr(3, close - 3), offset) || offset < -120000 || offset > 120000) offset = 0;
  }
  std::string base = Trim(period);
  if (base.empty() || base == "0") base = DayNumToStr("yyyymmdd", TodayDayNum()).substr(2, 4);
  int64_t yy = 0, mm = 0;
  if (base.size() < 2 || !WholeNumber(base.substr(0, 2), yy)) yy = 53;
  // A month outside 1-12 is no month, as a text that is no number: no
  // date can be made of it.
  if (base.size() < 4 || !WholeNumber(base.substr(2, 2), mm) || mm < 1 || mm > 12) mm = 2;
  const int year = yy < YearPivot - 1900 ? int(yy) + 2000 : int(yy) + 1900;
  // Day 14 exists in every month, so a shift by months never meets a missing day.
  int32_t d = DateToDayNum(14, int(mm), year);
  d = IncDayNum(d, 0, int(offset), 0);
  int day, month, y;
  DayNumToDate(d, day, month, y);
  char buf[32];
  // Short numbers are padded with blanks, which become '0' below: February 2025 prints as "2025
  // 2", is cut to "25 2" unless length is 6, and ends as "2502".
  std::snprintf(buf, sizeof buf, "%4d%2d", y, month);
  std::string code = buf;
  if (code.size() > 6) code = code.substr(code.size() - 6);
  if (length != 6) code = code.substr(2);
  for (char& c : code)
    if (c == ' ') c = '0';
  Put(dest, destSize, code.data(), int(code.size()));
}

}  // namespace qvo
