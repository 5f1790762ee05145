/*
 * Builds workbooks with many sheet entries over a single stored worksheet. Row helpers make the
 * cell data, 256 columns wide; the binary path wraps it in a stream and returns the compound file,
 * while the Open XML path puts it into markup and writes a zip to disk. Nothing is kept between
 * calls.
 */
#include "testkit/shared_workbooks.h"

#include <cstdint>

#include "testkit/biff_builder.h"
#include "testkit/deftext.h"

namespace qvo::testkit {

std::string BiffNumberRows(int rows) {
  std::string out = biff::Dimensions(biff::kExcel97, uint32_t(rows), 256);
  // The row index is cut to 16 bits, so index 65536 would come out as row 0 again; keep rows at
  // 65536 or below.
  for (int r = 0; r < rows; ++r) out += biff::MulRk(uint16_t(r), 0, 256, r + 1);
  return out;
}

std::string XlsxNumberRows(int rows) {
  std::string out;
  for (int r = 1; r <= rows; ++r) {
    out += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 256; ++c) out += "<c><v>" + std::to_string(r) + "</v></c>";
    out += "</row>";
  }
  return out;
}

void WriteXlsxOfOneSheet(const std::string& path, int entries, const std::string& rows, const std::string& shared) {
  std::string sheets;
  // Names and sheetIds differ but rId1 is shared, so entries L1, L2 and L3 all lead to sheet1.xml.
  for (int k = 1; k <= entries; ++k)
    sheets += "<sheet name=\"L" + std::to_string(k) + "\" sheetId=\"" + std::to_string(k) + "\" r:id=\"rId1\"/>";
  const std::string ns =
      " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  std::vector<std::pair<std::string, std::string>> members = {
      {"xl/workbook.xml", "<workbook" + ns + "><sheets>" + sheets + "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet" + ns + "><sheetData>" + rows + "</sheetData></worksheet>"}};
  // The text goes into the markup unescaped, so it must already be valid XML content.
  if (!shared.empty()) members.push_back({"xl/sharedStrings.xml", "<sst" + ns + "><si><t>" + shared + "</t></si></sst>"});
  deftext::WriteZip(path, members);
}

std::string SharedSheetBiff(int entries, int rows) {
  biff::Book b;
  b.sheets = {{"Data", BiffNumberRows(rows)}};
  b.entries.assign(size_t(entries), 0);
  return biff::CompoundFile("Workbook", b.Stream());
}

void WriteSharedSheetXlsx(const std::string& path, int entries, int rows, const std::string& shared) {
  // Number rows are built only without a shared text; with one, each cell refers to index 0, the
  // table's single entry.
  std::string cells = shared.empty() ? XlsxNumberRows(rows) : std::string();
  if (!shared.empty())
    for (int r = 1; r <= rows; ++r) {
      cells += "<row r=\"" + std::to_string(r) + "\">";
      for (int c = 0; c < 256; ++c) cells += "<c t=\"s\"><v>0</v></c>";
      cells += "</row>";
    }
  WriteXlsxOfOneSheet(path, entries, cells, shared);
}

}  // namespace qvo::testkit
