// Field values from text: a default text converted into the binary form of
// a field's type letter, and the period-code default ("@D" with a month
// offset) relative to a task's period.
#pragma once
#include <cstdint>
#include <string_view>

namespace qvo {

// Writes Text's value in the binary form of Type at Dest, which has room for
// DestSize bytes (the field's value size). A text that does not convert
// stores 0 (-1 for D). False for a type letter outside B C D I O P R S X
// (nothing written).
bool TextToValue(char type, std::string_view text, uint8_t* dest, int destSize);

// "@D[+n]" / "@d-n]...": the period code of Period (two-digit year and
// month; empty or "0" means today) moved by the month offset, as "yyyymm"
// for a length of 6, else "yymm", written at Dest (at most DestSize bytes).
// A second character other than D or d writes nothing.
void ApplyPeriodDefault(std::string_view mask, uint8_t* dest, int length, int destSize,
                        std::string_view period);

}  // namespace qvo
