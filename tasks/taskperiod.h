// Periods of tasks (YYMM, YYMMDD or YYYYMMDD; two-digit years from 1950 to
// 2049) and the status text of the current task.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qvo {

// Period moved by N months, written in the same form. Failures (length,
// digits, date) leave their text in DataErrorText and an empty result.
void ShiftPeriod(std::string_view period, int n, std::string& result);
// The period that shifts of linked tasks and of a program's task references
// count from: the current period, or without one the YYMM of the validity
// date. Either rule alone would put a task of a YYMMDD or YYYYMMDD period,
// or one bound before the validity date is known, on another period.
std::string PeriodShiftBase();
// Whole months from B to A (positive when A is later); 0 and DataErrorText
// when either is no period.
int PeriodDistance(std::string_view a, std::string_view b);

// The start value of a status text.
inline constexpr std::string_view kEmptyStatusText = "U=  D=  O=  S=!!";
// Rewrites the four parts of Text from the current task (nothing without
// one), upper-cased and cut to MaxLen.
void BuildTaskStatusText(std::string& text, size_t maxLen);

}  // namespace qvo
