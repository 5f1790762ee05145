// Small workbooks written from the formats alone: the binary one as a
// compound file, the Office Open XML one as a zip, with sheet entries that
// all name one worksheet (read once, shown in each entry).
#pragma once
#include <string>

namespace qvo::testkit {

// A worksheet's records: Rows x 256 small numbers (row r holds r + 1).
std::string BiffNumberRows(int rows);
// The same rows as the sheet data of Office Open XML (row r holds r).
std::string XlsxNumberRows(int rows);
// Office Open XML at Path: Entries sheet entries naming one worksheet whose
// sheet data are Rows; with Shared, a shared-text table of that one text.
void WriteXlsxOfOneSheet(const std::string& path, int entries, const std::string& rows,
                         const std::string& shared = std::string());

// A binary workbook: BiffNumberRows(Rows) named by Entries sheet entries.
std::string SharedSheetBiff(int entries, int rows);
// XlsxNumberRows(Rows) named by Entries sheet entries; with Shared, every
// cell is the one shared text Shared instead of a number.
void WriteSharedSheetXlsx(const std::string& path, int entries, int rows, const std::string& shared = std::string());

}  // namespace qvo::testkit
