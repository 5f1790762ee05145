// A writer of binary workbooks from their records, written from the format
// alone so that the workbook readers can be fed what no spreadsheet program
// writes (sheet entries that share a worksheet, claimed extents past the
// cells, formulas without results): the records of a workbook stream and a
// compound file that holds the stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::testkit::biff {

constexpr uint16_t kExcel97 = 0x0600, kExcel5 = 0x0500;

std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
std::string LeDouble(double v);

// One record: its type, its length and its body.
std::string Record(uint16_t type, std::string_view body);

// Cell records of Excel 97 and later (Number and Dimensions also serve
// Excel 5, whose Dimensions has 16-bit rows).
std::string Number(uint16_t row, uint16_t column, uint16_t xf, double value);
std::string LabelSst(uint16_t row, uint16_t column, uint32_t index);
// Count cells from First of one row, each the small integer Value.
std::string MulRk(uint16_t row, uint16_t first, uint16_t count, int32_t value);
// A formula (the constant 42) with the given 8 result bytes.
std::string Formula(uint16_t row, uint16_t column, std::string_view result);
std::string FormulaNumber(uint16_t row, uint16_t column, double value);
// A formula whose result is the empty text, as also written by programs
// that store no result.
std::string FormulaBlankText(uint16_t row, uint16_t column);
std::string Dimensions(uint16_t version, uint32_t rows, uint16_t columns);
// Shared texts (single-byte characters, each short enough for one record).
std::string Sst(const std::vector<std::string>& texts);
// The code page of the texts (older readers need it to read the sheet names).
std::string CodePage(uint16_t codePage);
std::string Format(uint16_t index, std::string_view code, uint16_t version = kExcel97);
// A boolean (IsError false) or an error value (Value its code).
std::string BoolErr(uint16_t row, uint16_t column, uint8_t value, bool isError);
// A text cell of Excel 5: single-byte characters.
std::string Excel5Label(uint16_t row, uint16_t column, std::string_view text);
// A formula's text result of Excel 5, after a formula whose result says so.
std::string Excel5String(std::string_view text);
// A cell format with the number format Format.
std::string Xf(uint16_t format);

struct Book {
  uint16_t version = kExcel97;
  std::string globals;  // records after the globals' BOF, before the sheet entries
  struct Sheet {
    std::string name;
    std::string records;  // between the worksheet's BOF and EOF
  };
  std::vector<Sheet> sheets;
  // The sheet each sheet entry points at; empty: one entry per sheet.
  std::vector<size_t> entries;
  // The workbook stream.
  std::string Stream() const;
};

// A compound file with one stream (padded with zeros to the size that
// keeps it out of the small-stream area).
std::string CompoundFile(std::string_view streamName, std::string stream);

}  // namespace qvo::testkit::biff
