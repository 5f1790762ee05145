// Calendar arithmetic on day numbers (days from 1 January 1600, day 0) and
// time-of-day helpers. -1 stands for no valid date or no time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

constexpr int BaseYear = 1600;
constexpr int YearPivot = 1950;
constexpr int kMaxYear = 3999;
constexpr int32_t kNoDate = -1;
constexpr int32_t kNoTime = -1;
constexpr int32_t kSecondsPerDay = 86400;

// A year below 100 becomes 19yy when 1900 + yy >= YearPivot, else 20yy.
int ExpandTwoDigitYear(int year);

// Divisible by 4, not by 4000, and not by 100 unless by 400.
bool IsLeapYear(int year);
// 0 for a month outside 1..12; two-digit years as ExpandTwoDigitYear.
int DaysInMonth(int month, int year);
// 1 <= Day <= DaysInMonth, 1 <= Month <= 12, 1600 <= Year <= 3999 (two-digit
// years expanded).
bool IsValidDate(int day, int month, int year);

// kNoDate unless IsValidDate.
int32_t DateToDayNum(int day, int month, int year);
// kNoDate (and any other negative number) gives 0, 0, 0.
void DayNumToDate(int32_t dayNum, int& day, int& month, int& year);
// The day number of 31 December 3999, the last valid date.
int32_t MaxDayNum();
// 0 Sunday .. 6 Saturday; 1 January 1600 was a Saturday.
int DayOfWeekNum(int32_t dayNum);

int32_t TodayDayNum();
// Today through DayNumToStr (filewrap.h) with Mask (both at most 20 characters).
std::string TodayText(std::string_view mask);

// The date moved by Years, Months and Days; a day above 28 is moved as 28 and
// the excess added back as days (31 January + 1 month = 3 March in a common
// year). kNoDate when the date or the result is not valid.
int32_t IncDayNum(int32_t dayNum, int days, int months, int years);

// Difference of two dates in calendar parts, the dates taken in ascending
// order: the most whole months that IncDayNum can add to the earlier date
// without passing the later one, and the days left. No part is ever negative,
// and IncDayNum(earlier, Days, Months, Years) gives the later date back
// (30 Jan .. 1 Mar 2021: 30 days, as 30 Jan + 1 month is 2 Mar). From a day
// up to 28 this is the usual borrowing of the month before the later date.
// Invalid dates give 0, 0, 0.
void DateDiffParts(int32_t date1, int32_t date2, int& days, int& months, int& years);
// Whole years between the dates (anniversaries on 29 February fall to the
// 28th) and the days since the last anniversary; TotalDays = later - earlier.
// Invalid dates give zeros.
void DateDiffYears(int32_t date1, int32_t date2, int32_t& totalDays, int32_t& days, int& years);

// Seconds from midnight; kNoTime gives 0, 0, 0.
void SecsToHMS(int32_t seconds, int& hour, int& minute, int& second);
// ((Hour mod 24) x 3600 + Minute x 60 + Second) mod 86400.
int32_t TimeToSecs(int hour, int minute, int second);
int32_t NowSecs();

// Writes Value right-aligned into the first run of Letter in Mask (else of
// its upper-case form): a lower-case run pads with '0', an upper-case one with
// blanks; surplus leading digits are lost.
void FillNumRun(std::string& mask, char letter, int value);

// Mask (at most 20 characters) with runs of h, m, s filled with the time;
// 't' and the first 'e' after it make "am"/"pm" and a 12-hour clock.
// Seconds kNoTime blanks every h, m and s.
std::string FormatTimeMask(std::string_view mask, int32_t seconds);
std::string NowText(std::string_view mask);

}  // namespace qvo
