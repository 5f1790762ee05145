// Not-found markers: what a field of a linked task holds when its linked
// record was not found. The data links write them; the task language's
// RELFOUND recognises them. Defined once here so that writer and reader
// always agree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvo {

constexpr int32_t kNotFoundLong = -2147483647;               // I (LONG)
constexpr int32_t kNotFoundDate = -1;                        // D (DATE day number)
constexpr int64_t kNotFoundComp = -9200000000000000000LL;    // P (COMP)
constexpr double kNotFoundDouble = -3.14159265358979323846;  // O (DBLE), -pi
constexpr float kNotFoundSingle = -3.14159265358979323846f;  // S (SGLE), -pi
constexpr long double kNotFoundExtended = -3.14159265358979323846264338327950288L;  // X (EXTN)

// R (REAL): -pi as a 6-byte real, 82 21 A2 DA 0F C9.
extern const uint8_t NotFoundReal[6];
// B, C: "?" followed by 254 blanks; a field of length n holds its first n bytes.
extern const std::string NotFoundText;

// Size in bytes of the marker's stored form for a field type letter
// (B 1, C its length, D I S 4, O P 8, R 6, X 10); 0 for other letters.
size_t NotFoundMarkerSize(char type, size_t length);

// Writes the marker of the type into value (size bytes, as the field stores
// it). False, with nothing written, for a letter that has no marker or a
// size that does not fit the type.
bool WriteNotFoundMarker(char type, uint8_t* value, size_t size);

// True when the size bytes hold exactly the marker WriteNotFoundMarker
// writes for the type. A text field compares with as many bytes of
// NotFoundText as it has. False for letters without a marker.
bool IsNotFoundMarker(char type, const uint8_t* value, size_t size);

}  // namespace qvo
