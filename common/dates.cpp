/*
 * Converts between calendar dates and day numbers, does arithmetic on them, and splits and formats
 * times of day. Day 0 is 1 January of BaseYear, and kNoDate stands for a date that does not exist
 * or lies out of range. DateToDayNum and DayNumToDate are inverses, and the functions that add to
 * dates or compare them go through this pair. Times are seconds since midnight; FormatTimeMask
 * splits them with SecsToHMS and writes them into a mask with FillNumRun.
 */
#include "common/dates.h"

#include <algorithm>
#include <ctime>

#include "common/failure.h"
#include "common/filewrap.h"
#include "platform/cp1250.h"

namespace qvo {

int ExpandTwoDigitYear(int year) {
  if (year < 0 || year >= 100) return year;
  // The pivot is the first year of the hundred that two digits can mean. With a pivot of 1930, 30
  // gives 1930 and 29 gives 2029.
  return 1900 + year >= YearPivot ? 1900 + year : 2000 + year;
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int month, int year) {
  year = ExpandTwoDigitYear(year);
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 0;
  }
}

bool IsValidDate(int day, int month, int year) {
  year = ExpandTwoDigitYear(year);
  if (month < 1 || month > 12 || year < BaseYear || year > kMaxYear) return false;
  return day >= 1 && day <= DaysInMonth(month, year);
}

int32_t DateToDayNum(int day, int month, int year) {
  if (!IsValidDate(day, month, year)) return kNoDate;
  year = ExpandTwoDigitYear(year);
  // January and February of BaseYear would fall into a year before the first, so they are numbered
  // directly: 31 January is 30, 29 February is 59.
  if (year == BaseYear && month < 3) return month == 1 ? day - 1 : day + 30;
  int64_t y = year - BaseYear;
  int64_t m = month;
  // Years are counted from March, so the leap day comes last and the month formula needs no
  // leap-year case. January and February become months 13 and 14 of the year before.
  if (month < 3) {
    y -= 1;
    m += 12;
  }
  return static_cast<int32_t>((y / 100) * 146097 / 4 + (y % 100) * 1461 / 4 + (153 * m - 457) / 5 +
                              day + 59);
}

void DayNumToDate(int32_t dayNum, int& day, int& month, int& year) {
  if (dayNum < 0) {
    day = month = year = 0;
    return;
  }
  if (dayNum <= 59) {
    year = BaseYear;
    if (dayNum <= 30) {
      month = 1;
      day = dayNum + 1;
    } else {
      month = 2;
      day = dayNum - 30;
    }
    return;
  }
  // Undoes the March-based count by taking off centuries, then years, then months. Day 60 gives i
  // = 3, j = 3 and y = 0, then i = 2, so m = 0 and d = 1: 1 March of BaseYear.
  int64_t i = 4 * (int64_t(dayNum) - 59) - 1;
  int64_t j = 4 * ((i % 146097) / 4) + 3;
  int64_t y = 100 * (i / 146097) + j / 1461;
  i = 5 * (((j % 1461) + 4) / 4) - 3;
  int64_t m = i / 153;
  int64_t d = (i % 153 + 5) / 5;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  day = static_cast<int>(d);
  month = static_cast<int>(m);
  year = static_cast<int>(y + BaseYear);
}

int32_t MaxDayNum() {
  static const int32_t n = DateToDayNum(31, 12, kMaxYear);
  return n;
}

// Day 0 gives 6 and day 1 gives 0.
int DayOfWeekNum(int32_t dayNum) {
  // Wide and non-negative so that no day number gives a negative weekday.
  int64_t r = (int64_t(dayNum) + 6) % 7;
  return static_cast<int>(r < 0 ? r + 7 : r);
}

int32_t TodayDayNum() {
  int y, m, d;
  DecodeToday(y, m, d);
  return DateToDayNum(d, m, y);
}

std::string TodayText(std::string_view mask) {
  return DayNumToStr(mask.substr(0, 20), TodayDayNum()).substr(0, 20);
}

int32_t IncDayNum(int32_t dayNum, int days, int months, int years) {
  int d, m, y;
  DayNumToDate(dayNum, d, m, y);
  if (!IsValidDate(d, m, y)) return kNoDate;
  int excess = 0;
  // Day 28 exists in every month, so the shifted date can be converted without fail, and the days
  // cut off are added afterwards. 31 January plus one month becomes 28 February plus 3 days: 3
  // March, or 2 March in a leap year.
  if (d > 28) {
    excess = d - 28;
    d = 28;
  }
  int64_t year = int64_t(y) + years + months / 12;
  int64_t month = int64_t(m) + months % 12;
  // The remainder of months has the sign of months, so the sum can leave 1 to 12 on either side,
  // but by less than a year: January minus one month gives 0, which becomes December of the year
  // before.
  if (month < 1) {
    month += 12;
    year -= 1;
  } else if (month > 12) {
    month -= 12;
    year += 1;
  }
  if (year < BaseYear || year > kMaxYear) return kNoDate;
  int64_t r = int64_t(DateToDayNum(d, int(month), int(year))) + days + excess;
  if (r < 0 || r > MaxDayNum()) return kNoDate;
  return static_cast<int32_t>(r);
}

namespace {

bool ValidDayNum(int32_t n) { return n >= 0 && n <= MaxDayNum(); }

}  // namespace

void DateDiffParts(int32_t date1, int32_t date2, int& days, int& months, int& years) {
  days = months = years = 0;
  if (!ValidDayNum(date1) || !ValidDayNum(date2)) return;
  if (date1 > date2) std::swap(date1, date2);
  int d1, m1, y1, d2, m2, y2;
  DayNumToDate(date1, d1, m1, y1);
  DayNumToDate(date2, d2, m2, y2);
  // The months to the later date's month, then back while the moved date
  // lies past the later date (a day above 28 moves past a short month's
  // end): at most a few steps, and 0 months always fit.
  int total = (y2 - y1) * 12 + (m2 - m1);
  int32_t moved = IncDayNum(date1, 0, total, 0);
  while (total > 0 && (moved == kNoDate || moved > date2)) moved = IncDayNum(date1, 0, --total, 0);
  // From 31 January to 1 March of a common year, two months and one month both overshoot, so the
  // result is 0 months and 29 days.
  days = date2 - moved;
  months = total % 12;
  years = total / 12;
}

void DateDiffYears(int32_t date1, int32_t date2, int32_t& totalDays, int32_t& days, int& years) {
  totalDays = days = 0;
  years = 0;
  if (!ValidDayNum(date1) || !ValidDayNum(date2)) return;
  if (date1 > date2) std::swap(date1, date2);
  totalDays = date2 - date1;
  int d1, m1, y1, d2, m2, y2;
  DayNumToDate(date1, d1, m1, y1);
  DayNumToDate(date2, d2, m2, y2);
  auto anniversary = [&](int year) {
    int32_t a = DateToDayNum(d1, m1, year);
    // Only 29 February can be missing in another year; its anniversary is then 28 February.
    if (a == kNoDate) a = DateToDayNum(d1 - 1, m1, year);
    if (a == kNoDate) RaiseInternalError(5424);
    return a;
  };
  int ay = y2;
  int32_t a = anniversary(ay);
  // Within one year the anniversary is the first date itself and cannot lie past the second, so
  // years does not become negative.
  if (a > date2) a = anniversary(--ay);
  years = ay - y1;
  days = date2 - a;
}

void SecsToHMS(int32_t seconds, int& hour, int& minute, int& second) {
  if (seconds < 0) {
    hour = minute = second = 0;
    return;
  }
  // The hour is not limited to a day: 90000 seconds give 25:00:00.
  hour = seconds / 3600;
  int32_t rest = seconds % 3600;
  minute = rest / 60;
  second = rest % 60;
}

int32_t TimeToSecs(int hour, int minute, int second) {
  int64_t s = (int64_t(hour) % 24) * 3600 + int64_t(minute) * 60 + second;
  return static_cast<int32_t>(s % kSecondsPerDay);
}

int32_t NowSecs() {
  int h, m, s, ms;
  DecodeNow(h, m, s, ms);
  return TimeToSecs(h, m, s);
}

// Writes the number over the first run of the letter, right-aligned; without a lower-case run the
// upper-case one is used. Lower case pads with zeros and upper case with blanks, so 7 gives 07 in
// hh and a blank and 7 in HH. Digits that do not fit are lost from the left, and the sign is
// dropped.
void FillNumRun(std::string& mask, char letter, int value) {
  size_t pos = mask.find(letter);
  char found = letter;
  if (pos == std::string::npos) {
    found = static_cast<char>(Cp1250Upper(static_cast<unsigned char>(letter)));
    pos = mask.find(found);
    if (pos == std::string::npos) return;
  }
  size_t end = pos;
  while (end < mask.size() && mask[end] == found) ++end;
  const bool lower = found != static_cast<char>(Cp1250Upper(static_cast<unsigned char>(found)));
  int64_t v = value < 0 ? -int64_t(value) : value;
  for (size_t i = end; i > pos; --i) {
    if (v > 0) {
      mask[i - 1] = static_cast<char>('0' + v % 10);
      v /= 10;
    } else {
      // A zero value still shows its last digit.
      mask[i - 1] = (i == end) ? '0' : (lower ? '0' : ' ');
    }
  }
}

std::string FormatTimeMask(std::string_view maskIn, int32_t seconds) {
  std::string text(maskIn.substr(0, 20));
  int hour, minute, second;
  SecsToHMS(seconds, hour, minute, second);
  size_t mPos = std::string::npos;
  const size_t t = text.find('t');
  // A t in the mask asks for the 12-hour clock, and the next e after it becomes the m. For 50700
  // seconds, 14:05, the mask "hh:mm te" gives "02:05 pm"; hour 0 is shown as 12.
  if (t != std::string::npos) {
    text[t] = hour < 12 ? 'a' : 'p';
    mPos = text.find('e', t + 1);
    if (hour == 0)
      hour = 12;
    else if (hour > 12)
      hour -= 12;
  }
  // The 'm' of "am"/"pm" is written after the fields so that no minute run
  // is looked for in it.
  if (mPos != std::string::npos) text[mPos] = '\0';
  if (seconds == kNoTime) {
    for (char& c : text)
      if (c == 'h' || c == 'H' || c == 'm' || c == 'M' || c == 's' || c == 'S') c = ' ';
  } else {
    FillNumRun(text, 'h', hour);
    FillNumRun(text, 'm', minute);
    FillNumRun(text, 's', second);
  }
  if (mPos != std::string::npos) text[mPos] = 'm';
  return text;
}

std::string NowText(std::string_view mask) { return FormatTimeMask(mask, NowSecs()); }

}  // namespace qvo
