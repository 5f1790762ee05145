// Lower-case hexadecimal of bytes, as Python's bytes.hex() writes it: for
// comparing with independent checkers and for readable assertion messages.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qvo::testkit {

std::string HexOf(const void* bytes, size_t count);
inline std::string HexOf(std::string_view bytes) { return HexOf(bytes.data(), bytes.size()); }

}  // namespace qvo::testkit
