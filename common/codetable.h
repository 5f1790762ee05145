// Alphabet files (".cri", ".cro", ".imp", ".exp", ".pro"): 256 bytes written
// as two hexadecimal digits each, separated by white space.
#pragma once
#include <string_view>

#include "common/chars.h"

namespace qvo {

void InitIdentityTable(CharTable& table);

// ErrorText is emptied; an open failure leaves its text and the table as it
// was. Otherwise the table becomes the identity and then takes the bytes of
// the file in order: an empty file leaves the identity, a file that ends
// after 1 to 255 bytes is a line error, a bad digit the lexer's error;
// anything after the 256th byte is not read.
void LoadCodeTable(std::string_view fileName, CharTable& table);

}  // namespace qvo
