/*
 * Checks calendar arithmetic on day numbers, where 0 is 1 January 1600 and -1 stands for no date,
 * and the splitting and formatting of times held as seconds of the day. The conversions are first
 * compared with std::chrono for each valid day. Later tests build their expected values with
 * DateToDayNum, so a failure in that first comparison should be cleared up before theirs. The
 * remaining tests are tables of edge cases, and one runs over all pairs of days in a span.
 */
#include "common/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "common/failure.h"

using namespace qvo;
namespace chr = std::chrono;

// Every day of the valid range, both ways, with its weekday, against the
// standard library's proleptic Gregorian calendar.
TEST(Dates, AgreeWithIndependentCalendarOverWholeRange) {
  const chr::sys_days first = chr::year{1600} / chr::January / 1;
  const chr::sys_days last = chr::year{3999} / chr::December / 31;
  int32_t expected = 0;
  int failures = 0;
  // The expected number is simply counted along with the calendar, so no formula is shared with
  // the tested code. Six cycles of 146097 days make 876582 days.
  for (chr::sys_days d = first; d <= last; d += chr::days{1}, ++expected) {
    const chr::year_month_day ymd{d};
    const int y = int(ymd.year()), m = int(unsigned(ymd.month())), dd = int(unsigned(ymd.day()));
    const int32_t n = DateToDayNum(dd, m, y);
    int d2, m2, y2;
    DayNumToDate(expected, d2, m2, y2);
    const int weekday = int(chr::weekday{d}.c_encoding());  // 0 Sunday
    if (n != expected || d2 != dd || m2 != m || y2 != y || DayOfWeekNum(expected) != weekday) {
      ADD_FAILURE() << y << "-" << m << "-" << dd << " gives " << n << ", " << expected
                    << " gives " << y2 << "-" << m2 << "-" << d2;
      // A systematic mistake would report hundreds of thousands of days; the test gives up at the
      // eleventh.
      if (++failures > 10) return;
    }
  }
  // After the loop the counter is one past the last day, so the highest number is 876581.
  EXPECT_EQ(MaxDayNum(), expected - 1);
}

TEST(Dates, KnownDayNumbers) {
  // 29 February 2000 is 146097 days for the first 400 years plus 59. 1900 was not a leap year, so
  // its 29 February gives -1. Years 0 to 49 mean 2000 to 2049, and 50 to 99 mean 1950 to 1999.
  struct Case {
    int d, m, y;
    int32_t n;
  } cases[] = {
      {1, 1, 1600, 0},     {31, 1, 1600, 30},      {29, 2, 1600, 59}, {1, 3, 1600, 60},
      {29, 2, 1900, -1},   {13, 12, 2026, 155940}, {29, 2, 2000, 146156},
      {1, 1, 49, DateToDayNum(1, 1, 2049)},        {1, 1, 50, DateToDayNum(1, 1, 1950)},
      {31, 12, 99, DateToDayNum(31, 12, 1999)},    {1, 1, 0, DateToDayNum(1, 1, 2000)},
  };
  for (const Case& c : cases) EXPECT_EQ(DateToDayNum(c.d, c.m, c.y), c.n) << c.d << "." << c.m << "." << c.y;
  // The two-digit rows compare two results of the same function, which would also agree if both
  // were -1.
  EXPECT_NE(DateToDayNum(1, 1, 49), -1);
  // Day 0 is weekday 6, and (155940 + 6) divides by 7 without a remainder, which gives 0.
  EXPECT_EQ(DayOfWeekNum(155940), 0);  // a Sunday
  EXPECT_EQ(DayOfWeekNum(0), 6);       // 1 January 1600, a Saturday
}

TEST(Dates, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  // 4000 is divisible by 400, but it lies past 3999, the last valid year.
  EXPECT_FALSE(IsLeapYear(4000));
  EXPECT_EQ(DaysInMonth(2, 0), 29);   // 2000
  EXPECT_EQ(DaysInMonth(2, 99), 28);  // 1999
  EXPECT_EQ(DaysInMonth(0, 2000), 0);
  EXPECT_EQ(DaysInMonth(13, 2000), 0);
  EXPECT_EQ(DaysInMonth(4, 2000), 30);
  EXPECT_EQ(DaysInMonth(12, 2000), 31);
}

TEST(Dates, InvalidDatesGiveNeutralValues) {
  // Each row breaks a limit of the day, month or year. A negative year must not pass as a
  // two-digit one, and the INT_MAX row must be refused without overflowing.
  const int bad[][3] = {{0, 1, 2000},  {32, 1, 2000}, {31, 4, 2000},  {1, 0, 2000},
                        {1, 13, 2000}, {1, 1, 1599},  {1, 1, 4000},   {1, 1, -1},
                        {-5, 1, 2000}, {1, -1, 2000}, {INT_MAX, INT_MAX, INT_MAX}};
  for (const auto& b : bad) {
    EXPECT_FALSE(IsValidDate(b[0], b[1], b[2]));
    EXPECT_EQ(DateToDayNum(b[0], b[1], b[2]), kNoDate);
  }
  for (int32_t n : {kNoDate, -2, INT32_MIN}) {
    // Starting from 9 shows that the three results are really set to zero and not just left alone.
    int d = 9, m = 9, y = 9;
    DayNumToDate(n, d, m, y);
    EXPECT_EQ(d + m + y, 0) << n;
  }
  int d, m, y;
  DayNumToDate(INT32_MAX, d, m, y);  // far beyond the range: defined, no overflow
  EXPECT_GT(y, kMaxYear);
  // The remainder of a negative number is negative in C++, so a plain % 7 could give a weekday
  // below 0.
  EXPECT_GE(DayOfWeekNum(INT32_MIN), 0);
}

TEST(Dates, IncDayNum) {
  // A day that the target month lacks runs on into the next one: 31 January 2001 plus a month is
  // 31 February, three days past the 28th, so 3 March. Months carry into years both ways: 25
  // months from June 2000 lead to July 2002. A result outside the valid range, or a start without
  // a date, gives kNoDate.
  struct Case {
    int32_t from;
    int days, months, years;
    int32_t to;
  } cases[] = {
      {DateToDayNum(31, 1, 2001), 0, 1, 0, DateToDayNum(3, 3, 2001)},
      {DateToDayNum(31, 1, 2000), 0, 1, 0, DateToDayNum(2, 3, 2000)},
      {DateToDayNum(15, 6, 2000), 0, 7, 0, DateToDayNum(15, 1, 2001)},
      {DateToDayNum(15, 6, 2000), 0, -6, 0, DateToDayNum(15, 12, 1999)},
      {DateToDayNum(15, 6, 2000), 0, -13, 0, DateToDayNum(15, 5, 1999)},
      {DateToDayNum(15, 6, 2000), 0, 25, 0, DateToDayNum(15, 7, 2002)},
      {DateToDayNum(15, 6, 2000), 10, 0, 1, DateToDayNum(25, 6, 2001)},
      {DateToDayNum(29, 2, 2000), 0, 0, 1, DateToDayNum(1, 3, 2001)},
      {DateToDayNum(1, 1, 2000), -1, 0, 0, DateToDayNum(31, 12, 1999)},
      {kNoDate, 1, 1, 1, kNoDate},
      {DateToDayNum(1, 1, 3999), 0, 0, 1, kNoDate},
      {DateToDayNum(1, 1, 1600), -1, 0, 0, kNoDate},
      {DateToDayNum(31, 12, 3999), 1, 0, 0, kNoDate},
      {0, INT_MAX, INT_MAX, INT_MAX, kNoDate},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IncDayNum(c.from, c.days, c.months, c.years), c.to)
        << c.from << " + " << c.days << "/" << c.months << "/" << c.years;
}

TEST(Dates, DateDiffParts) {
  // Whole years and months are counted from the earlier date, then the days left. From 20 May 2003
  // one year and 9 months lead to 20 February 2005, and 23 days more to 15 March. From 31 January
  // 2021 a month would lead to 3 March, past 1 March, so that pair is 29 days and no month.
  struct Case {
    int32_t a, b;
    int days, months, years;
  } cases[] = {
      {DateToDayNum(15, 3, 2000), DateToDayNum(20, 5, 2003), 5, 2, 3},
      {DateToDayNum(20, 5, 2003), DateToDayNum(15, 3, 2005), 23, 9, 1},
      {DateToDayNum(20, 12, 2000), DateToDayNum(5, 1, 2001), 16, 0, 0},
      {DateToDayNum(1, 1, 2000), DateToDayNum(1, 1, 2000), 0, 0, 0},
      {kNoDate, DateToDayNum(1, 1, 2000), 0, 0, 0},
      // From a day above 28 a month counts only where adding it does not pass
      // the later date: no part is negative.
      {DateToDayNum(30, 1, 2021), DateToDayNum(1, 3, 2021), 30, 0, 0},
      {DateToDayNum(31, 1, 2021), DateToDayNum(1, 3, 2021), 29, 0, 0},
      {DateToDayNum(31, 1, 2021), DateToDayNum(3, 3, 2021), 0, 1, 0},
      {DateToDayNum(31, 1, 2021), DateToDayNum(30, 4, 2021), 30, 2, 0},
      {DateToDayNum(29, 2, 2020), DateToDayNum(28, 2, 2021), 30, 11, 0},
      {DateToDayNum(29, 2, 2020), DateToDayNum(1, 3, 2021), 0, 0, 1},
  };
  for (const Case& c : cases) {
    int d = -9, m = -9, y = -9;
    DateDiffParts(c.a, c.b, d, m, y);
    EXPECT_EQ(d, c.days);
    EXPECT_EQ(m, c.months);
    EXPECT_EQ(y, c.years);
    DateDiffParts(c.b, c.a, d, m, y);  // the order of the arguments does not matter
    EXPECT_EQ(d, c.days);
    EXPECT_EQ(m, c.months);
    EXPECT_EQ(y, c.years);
  }
}

// Over every pair of days of two years (a leap year and a common one):
// no part is negative, months stay below 12, and IncDayNum undoes the
// difference.
TEST(Dates, DateDiffPartsIsUndoneByIncDayNum) {
  const int32_t first = DateToDayNum(1, 12, 2019), last = DateToDayNum(31, 3, 2022);
  for (int32_t a = first; a <= last; ++a) {
    // Starting at a covers equal days and leaves out reversed pairs, whose result the test above
    // expects to be the same. The span of 852 days gives about 363 thousand pairs.
    for (int32_t b = a; b <= last; ++b) {
      int d = -9, m = -9, y = -9;
      DateDiffParts(a, b, d, m, y);
      ASSERT_TRUE(d >= 0 && m >= 0 && m < 12 && y >= 0) << a << " " << b << ": " << d << "/" << m << "/" << y;
      ASSERT_EQ(IncDayNum(a, d, m, y), b) << a << " " << b << ": " << d << "/" << m << "/" << y;
    }
  }
}

TEST(Dates, DateDiffYears) {
  // The days count from the last anniversary. For 29 February it falls on the 28th in a common
  // year, so 28 February 2005 completes 5 years, whereas IncDayNum moves on to 1 March. A day
  // earlier it is 4 years and 364 days.
  struct Case {
    int32_t a, b;
    int32_t days;
    int years;
  } cases[] = {
      {DateToDayNum(29, 2, 2000), DateToDayNum(28, 2, 2005), 0, 5},
      {DateToDayNum(29, 2, 2000), DateToDayNum(27, 2, 2005),
       DateToDayNum(27, 2, 2005) - DateToDayNum(29, 2, 2004), 4},
      {DateToDayNum(10, 6, 1990), DateToDayNum(9, 6, 2000),
       DateToDayNum(9, 6, 2000) - DateToDayNum(10, 6, 1999), 9},
      {DateToDayNum(10, 6, 1990), DateToDayNum(10, 6, 2000), 0, 10},
  };
  for (const Case& c : cases) {
    int32_t total = -9, days = -9;
    int years = -9;
    // The later date is passed first here.
    DateDiffYears(c.b, c.a, total, days, years);
    EXPECT_EQ(total, c.b - c.a);
    EXPECT_EQ(days, c.days);
    EXPECT_EQ(years, c.years);
  }
  int32_t total = -9, days = -9;
  int years = -9;
  DateDiffYears(kNoDate, 100, total, days, years);
  EXPECT_EQ(total + days + years, 0);
}

TEST(Times, SecondsAndParts) {
  int h, m, s;
  SecsToHMS(kNoTime, h, m, s);
  EXPECT_EQ(h + m + s, 0);
  SecsToHMS(3661, h, m, s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 1);
  SecsToHMS(86399, h, m, s);
  EXPECT_EQ(h * 10000 + m * 100 + s, 235959);
  // Times wrap at 86400 seconds: 25 hours are 90000 seconds, which leaves 3600, and 23:59:60
  // becomes midnight.
  EXPECT_EQ(TimeToSecs(25, 0, 0), 3600);
  EXPECT_EQ(TimeToSecs(23, 59, 60), 0);
  EXPECT_EQ(TimeToSecs(9, 5, 0), 9 * 3600 + 300);
}

TEST(Times, FormatTimeMask) {
  // Lower-case letters pad with zeros and upper-case ones with blanks. With te in the mask the
  // hours follow the 12-hour clock, so both midnight and noon show 12. Without a time the digits
  // become blanks and the colons stay. Only the first run of each letter is filled: the last mask
  // keeps its second hh.mm.ss as it is, and its 23 characters are cut to 20.
  struct Case {
    const char* mask;
    int32_t secs;
    const char* text;
  } cases[] = {
      {"hh:mm te", 9 * 3600 + 5 * 60, "09:05 am"},
      {"hh:mm:ss te", 13 * 3600 + 30 * 60 + 15, "01:30:15 pm"},
      {"hh:mm te", 0, "12:00 am"},
      {"hh:mm te", 12 * 3600, "12:00 pm"},
      {"te hh:mm", 9 * 3600 + 5 * 60, "am 09:05"},
      {"hh:mm:ss", 23 * 3600 + 59 * 60 + 59, "23:59:59"},
      {"HH:mm", 9 * 3600 + 5 * 60, " 9:05"},
      {"HH:MM", 0, " 0: 0"},
      {"h:mm", 14 * 3600, "4:00"},   // surplus leading digits are lost
      {"hh:mm", kNoTime, "  :  "},
      {"HH:MM:SS", kNoTime, "  :  :  "},
      {"hh.mm.ss.hh.mm.ss.hh.mm", 3661, "01.01.01.hh.mm.ss.hh"},  // cut to 20
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTimeMask(c.mask, c.secs), c.text) << c.mask;
}

TEST(Times, FillNumRun) {
  std::string m = "a-yyyy-b";
  // The run has room for four digits, so 12345 keeps its last four.
  FillNumRun(m, 'y', 12345);
  EXPECT_EQ(m, "a-2345-b");
  m = "x DDD";
  // The letter matches in either case, and the upper-case run is padded with blanks.
  FillNumRun(m, 'd', 7);
  EXPECT_EQ(m, "x   7");
  m = "no run";
  FillNumRun(m, 'q', 1);
  EXPECT_EQ(m, "no run");
}
