// Generated cases for the round-trip tests of every writer and the reader of
// its file: texts over every byte value and the bytes the formats give a
// meaning, numbers of each type at their limits, dates at the ends of their
// range. One generator, so that every pair meets the same cases.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::testkit {

// Bytes that one format or another reads as structure: line ends, field and
// escape characters, section and key marks, quotes, the end-of-text mark 26,
// the tab, the blank and the zero byte.
inline constexpr std::string_view kMeaningfulBytes{"\r\n|^@;\"'=[],\t \x1a\\\0", 17};

// A case: what it is (for the failure message) and the value.
template <typename T>
struct Case {
  std::string label;
  T value;
};

// Texts of at most MaxLength bytes: each byte value 0-255 at the start,
// inside and at the end of one text ("b" alone where MaxLength < 5); each
// meaningful byte alone, doubled and at both ends; the empty text; a text
// of MaxLength letters and one that ends with a meaningful byte there.
std::vector<Case<std::string>> TextCases(size_t maxLength, std::string_view meaningful = kMeaningfulBytes);

// The label of a byte value: "0x0d" and the like.
std::string ByteLabel(unsigned char b);

// Floating types (float, double, long double): largest and lowest, the
// smallest normal and the smallest subnormal of both signs, 0 and -0,
// values with every digit the type holds, round values (100000, 0.0001),
// and, when WithSpecials, NaN and both infinities.
template <typename T>
std::vector<Case<T>> FloatCases(bool withSpecials);

// Integer types: largest, smallest and its neighbour, 0, +-1 and a value
// with every digit the type holds.
template <typename T>
std::vector<Case<T>> IntegerCases();

// Day numbers (days from 1 January 1600): the first and the last valid
// date, a leap day, and the empty date -1.
std::vector<Case<int32_t>> DateCases();

// A generated value of a record field in its stored form (little-endian,
// as the data files hold it), by the field's type letter.
struct StoredCase {
  char type;
  std::string label, bytes;
};

// Every case above as the field types store them: C texts of TextCases
// padded with blanks to TextLength, every B byte, O S X and the R values a
// 6-byte real holds from FloatCases with NaN and infinities, P and I from
// IntegerCases, D from DateCases.
std::vector<StoredCase> StoredCases(size_t textLength);

}  // namespace qvo::testkit
