// Small workbooks whose sheet entries all name one worksheet (read once,
// shown in each entry), written from the formats alone: the binary one as
// a compound file, the Office Open XML one as a zip.
#pragma once
#include <string>

namespace qvo::testkit {

// Rows x 256 small numbers in one worksheet, named by Entries sheet entries.
std::string SharedSheetBiff(int entries, int rows);
// The same as Office Open XML at Path; with Shared, every cell is the one
// shared text Shared instead of a number.
void WriteSharedSheetXlsx(const std::string& path, int entries, int rows, const std::string& shared = std::string());

}  // namespace qvo::testkit
