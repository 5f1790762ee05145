/*
 * Does month arithmetic on period texts of the forms YYMM, YYMMDD and YYYYMMDD, and fills the
 * current task's data into a status text. ShiftPeriod and PeriodDistance both parse through
 * ParsePeriod, which yields a day number or leaves a message in DataErrorText. They first show and
 * clear any message already waiting there, so a text found afterwards comes from their own call.
 */
#include "tasks/taskperiod.h"

#include <algorithm>
#include <cstdio>

#include "common/dates.h"
#include "common/failure.h"
#include "platform/cp1250.h"
#include "tasks/taskdef.h"
#include "tasks/taskrec.h"
#include "tasks/taskreg.h"

namespace qvo {

namespace {

void ShowPendingDataError() {
  if (DataErrorText.empty()) return;
  std::string text = DataErrorText;
  DataErrorText.clear();
  ShowErrorBox(text);
}

// Reads a period into its day number and form (its length); false with
// DataErrorText.
bool ParsePeriod(std::string_view period, int32_t& dayNum, size_t& form) {
  const std::string shown(period);
  // Only the first 8 characters count, while the messages quote the whole text.
  const std::string p = TrimBlanks(period.substr(0, 8));
  form = p.size();
  if (form != 4 && form != 6 && form != 8) {
    SetDataErrorText(Cz("Nesprávná délka údaje období ") + shown + ".");
    return false;
  }
  // Must come before the conversions: std::stoi throws on text without a number and would accept a
  // sign.
  if (!std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    SetDataErrorText(Cz("Nenumerický údaj období ") + shown + ".");
    return false;
  }
  // YYMM has no day and stands for the first of the month, so "2403" is 1 March.
  int year, month, day = 1;
  if (form == 8) {
    year = std::stoi(p.substr(0, 4));
    month = std::stoi(p.substr(4, 2));
    day = std::stoi(p.substr(6, 2));
  } else {
    year = ExpandTwoDigitYear(std::stoi(p.substr(0, 2)));
    month = std::stoi(p.substr(2, 2));
    if (form == 6) day = std::stoi(p.substr(4, 2));
  }
  dayNum = IsValidDate(day, month, year) ? DateToDayNum(day, month, year) : kNoDate;
  if (dayNum == kNoDate) {
    SetDataErrorText(Cz("Neplatný údaj období ") + shown + ".");
    return false;
  }
  return true;
}

// Replaces the text between the end of Start and two characters before End
// (or End itself when Gap is 0) by Value.
void ReplacePart(std::string& text, std::string_view start, std::string_view end, size_t gap,
                 const std::string& value) {
  size_t s = text.find(start);
  if (s == std::string::npos) return;
  s += start.size();
  size_t e = text.find(end, s);
  if (e == std::string::npos) return;
  // Keeps the separator before the next marker: with gap 2, "U=old, D=" becomes "U=new, D=". When
  // fewer than gap characters lie between the markers, nothing is removed and the value is just
  // inserted.
  e = e >= s + gap ? e - gap : s;
  text.replace(s, e - s, value);
}

std::string WithoutBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r.push_back(c);
  return r;
}

}  // namespace

// The result keeps the form of the input: "2411" shifted by 3 gives "2502". It stays empty on
// failure. Since result is cleared first, period must not be a view into it.
void ShiftPeriod(std::string_view period, int n, std::string& result) {
  result.clear();
  ShowPendingDataError();
  int32_t dayNum = 0;
  size_t form = 0;
  if (!ParsePeriod(period, dayNum, form)) return;
  const int32_t moved = IncDayNum(dayNum, 0, n, 0);
  if (moved == kNoDate) {
    SetDataErrorText(Cz("Neplatný údaj období ") + std::string(period) + ".");
    return;
  }
  int day, month, year;
  DayNumToDate(moved, day, month, year);
  char buf[16];
  if (form == 4)
    std::snprintf(buf, sizeof buf, "%02d%02d", year % 100, month);
  else if (form == 6)
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", year % 100, month, day);
  else
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  result = buf;
}

std::string PeriodShiftBase() {
  if (!CurrentPeriod.empty()) return CurrentPeriod;
  // Skips the century flag and takes YYMM: "1240315" gives "2403".
  return ValidityDate.size() > 1 ? ValidityDate.substr(1, 4) : std::string();
}

// Negative when a is the earlier period: "2401" against "2503" gives -(2 + 12 * 1) = -14. Leftover
// days are dropped. A failed parse also returns 0, so only DataErrorText tells it from equal
// periods.
int PeriodDistance(std::string_view a, std::string_view b) {
  ShowPendingDataError();
  int32_t da = 0, db = 0;
  size_t form = 0;
  if (!ParsePeriod(a, da, form) || !ParsePeriod(b, db, form)) return 0;
  int days, months, years;
  DateDiffParts(da, db, days, months, years);
  const int distance = months + 12 * years;
  return da < db ? -distance : distance;
}

// Fills the parts after U=, D=, O= and S= in place; a part whose markers are absent is left alone.
// The blank-free name is also stored back into the task record. Without a current task the text
// stays as it is, not even cut to maxLen.
void BuildTaskStatusText(std::string& text, size_t maxLen) {
  TTaskRec* task = CurrentTask;
  if (!task) return;
  task->Name = WithoutBlanks(task->Name);
  ReplacePart(text, "U=", "D=", 2, task->Name);
  ReplacePart(text, "D=", "O=", 2, WithoutBlanks(task->DataSpec));
  ReplacePart(text, "O=", "S=", 2, task->Period);
  std::string sel;
  if (!task->SelProgPath.empty() || !task->SelProgModule.empty())
    sel = task->SelProgPath.substr(0, task->SelProgPath.find('.')) + ">" + task->SelProgModule;
  ReplacePart(text, "S=", "!!", 0, sel);
  text = Cp1250UpperStr(text);
  if (text.size() > maxLen) text.resize(maxLen);
}

}  // namespace qvo
