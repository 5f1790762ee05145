// The task's key-text file ("<task>.mkt" in the user folder): the texts the
// editor shows for the keys F3 to F10.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace qvo {

// The texts of F3..F10 from the lines of a key-text file: a line with ':'
// whose part before it, upper-cased and without blanks, is F3 .. F10 gives
// that key the rest of the line (at most 255 characters). Reading stops
// after the ninth line with a colon.
std::array<std::string, 8> ParseKeyTexts(std::string_view text);

// "<name>.mkt" in lower case.
std::string LowerKeyFileName(std::string_view taskName);

// Reads (or creates empty) the file; false with DataErrorText "Chyba při
// otevírání souboru " + the name when it can be neither read nor created.
bool ReadKeyTextFile(const std::string& path, std::array<std::string, 8>& texts);

}  // namespace qvo
