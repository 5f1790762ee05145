// The XLS import: workbooks read from both formats (as spreadsheet programs
// write them), section field names, and command 323 laying a rectangle of
// cells onto a classic section by row and column identifiers.
#include <cstring>
#include <functional>
#include <set>

#include "common/dates.h"
#include "common/helpline.h"
#include "db/recordlayer.h"
#include "tasks/progflags.h"
#include "testkit/editor/statement_fixture.h"
#include "editor/xlsexchange.h"
#include "testkit/biff_builder.h"
#include "testkit/deftext.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

namespace qvo::editortest {
namespace {

// Two sheets; the second holds "Hlavička" at A1 and four rows of two cells
// from B2: the last row is a section's total row.
const char kWriteWorkbook[] = R"(
import sys, datetime
kind, path = sys.argv[1], sys.argv[2]
rows = [["12,5", 42], [3.25, "Žlutý kůň je moc dlouhý text"], [datetime.date(2024, 3, 5), None], [999, 999]]
if kind == "xls":
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    wb.add_sheet("Prázdný")
    ws = wb.add_sheet("Data")
    date = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    ws.write(0, 0, "Hlavička")
    ws.write(0, 3, True)
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, datetime.date):
                ws.write(r + 1, c + 1, v, date)
            else:
                ws.write(r + 1, c + 1, v)
    wb.save(path)
else:
    import openpyxl
    wb = openpyxl.Workbook()
    wb.active.title = "Prázdný"
    ws = wb.create_sheet("Data")
    ws["A1"] = "Hlavička"
    ws["D1"] = True
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            if v is None:
                continue
            cell = ws.cell(row=r + 2, column=c + 2, value=v)
            if isinstance(v, datetime.date):
                cell.number_format = "DD.MM.YYYY"
    wb.save(path)
)";

// The workbook a script of this file writes, as Name.Kind in Dir.
std::string WrittenWorkbook(const testkit::TempDir& dir, const char* script, const std::string& name,
                            const std::string& kind) {
  const std::string path = dir / (name + "." + kind);
  std::string out;
  EXPECT_EQ(testkit::RunPython(script, {kind, path}, &out), 0) << out;
  return path;
}

std::string Workbook(const testkit::TempDir& dir, const std::string& kind) {
  return WrittenWorkbook(dir, kWriteWorkbook, "sesit", kind);
}

TEST(XlsWorkbooks, BothFormatsReadAsTheCellsShowThem) {
  testkit::TempDir dir;
  for (const char* kind : {"xls", "xlsx"}) {
    TXlsReadBook book;
    std::string error;
    ASSERT_TRUE(ReadXlsWorkbook(Workbook(dir, kind), book, error)) << kind << " " << Cp1250ToUtf8(error);
    ASSERT_EQ(book.Sheets.size(), 2u) << kind;
    EXPECT_EQ(book.Sheets[0].Name, Cz("Prázdný"));
    const TXlsReadSheet& s = book.Sheets[1];
    EXPECT_EQ(s.Name, "Data");
    EXPECT_EQ(s.Rows, 5) << kind;
    EXPECT_EQ(s.Columns, 4) << kind;
    const std::pair<std::pair<int, int>, std::string> cells[] = {
        {{0, 0}, "Hlavička"}, {{0, 3}, "1"},           {{1, 1}, "12,5"}, {{1, 2}, "42"}, {{2, 1}, "3.25"},
        {{2, 2}, "Žlutý kůň je moc dlouhý text"},      {{3, 1}, "05.03.2024"},
        {{3, 2}, ""},         {{4, 1}, "999"},         {{0, 2}, ""}};
    for (const auto& [at, text] : cells)
      EXPECT_EQ(s.Text(at.first, at.second), Cz(text)) << kind << " " << at.first << "," << at.second;
  }
}

// A workbook that a spreadsheet program saved in both formats (made by
// data/cell_kinds.py): formulas with their results, booleans, a date with a
// time of day, an error value and a text of 9,000 characters beside another.
const std::string kCellKinds = std::string(QVO_TEST_DATA) + "/cell_kinds";

std::string LongText() {
  std::string text;
  while (text.size() < 9000) text += Cz("Příliš žluťoučký kůň úpěl ďábelské ódy. ");
  return text.substr(0, 9000);
}

// Where the cell record of the given type for Row and Column (from 0) starts.
size_t CellRecord(const std::string& bytes, uint16_t type, uint16_t row, uint16_t column) {
  const std::string head{char(type), char(type >> 8)}, at{char(row), 0, char(column), 0};
  for (size_t k = bytes.find(head); k != std::string::npos && k + 8 <= bytes.size(); k = bytes.find(head, k + 1))
    if (bytes.compare(k + 4, 4, at) == 0) return k;
  return std::string::npos;
}

// The fixture's binary workbook with two cells damaged: the text of B7 points
// past the shared texts, and the text result of the formula in C3 is lost.
std::string DamagedBinaryWorkbook(const testkit::TempDir& dir) {
  std::string bytes = testkit::ReadWholeFile(kCellKinds + ".xls");
  const size_t label = CellRecord(bytes, 0x00FD, 6, 1), formula = CellRecord(bytes, 0x0006, 2, 2);
  EXPECT_NE(label, std::string::npos);
  EXPECT_NE(formula, std::string::npos);
  if (label == std::string::npos || formula == std::string::npos) return std::string();
  bytes.replace(label + 10, 4, "\xFF\xFF\xFF\x00", 4);
  // The STRING record after the formula becomes one of no known kind.
  const size_t result = formula + 4 + (uint8_t(bytes[formula + 2]) | uint8_t(bytes[formula + 3]) << 8);
  EXPECT_EQ(bytes.substr(result, 2), std::string("\x07\x02", 2));
  bytes[result] = '\x7F';
  const std::string path = dir / "poskozeny.xls";
  testkit::WriteWholeFile(path, bytes);
  return path;
}

TEST(XlsWorkbooks, ABinaryWorkbookReadsAsTheSameWorkbookInTheNewFormat) {
  TXlsReadBook xls, xlsx;
  std::string error;
  ASSERT_TRUE(ReadXlsWorkbook(kCellKinds + ".xls", xls, error)) << Cp1250ToUtf8(error);
  ASSERT_TRUE(ReadXlsWorkbook(kCellKinds + ".xlsx", xlsx, error)) << Cp1250ToUtf8(error);
  ASSERT_EQ(xls.Sheets.size(), 2u);
  ASSERT_EQ(xlsx.Sheets.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(xls.Sheets[k].Name, xlsx.Sheets[k].Name);
    EXPECT_EQ(xls.Sheets[k].Texts, xlsx.Sheets[k].Texts) << k;
    EXPECT_TRUE(xls.Sheets[k].Unreadable.empty()) << k;
  }
  const TXlsReadSheet& s = xls.Sheets[1];
  EXPECT_EQ(xls.Sheets[0].Name, Cz("Úvod"));
  const std::pair<const char*, std::string> cells[] = {
      {"B2", "42"}, {"C2", "1"},       {"E2", "0"},      {"B3", "2.5"},       {"C3", Cz("Čř")},
      {"B4", "05.03.2024"}, {"B7", Cz("Další text")}, {"C7", "#DIV/0!"}, {"D7", "1"}, {"A7", LongText()}};
  for (const auto& [at, text] : cells) EXPECT_EQ(s.Text(at[1] - '1', at[0] - 'A'), text) << at;
  EXPECT_EQ(s.Rows, 7);
  EXPECT_EQ(s.Columns, 5);
}

TEST(XlsWorkbooks, ACellOfABinaryWorkbookThatCannotBeReadIsMarked) {
  testkit::TempDir dir;
  TXlsReadBook book;
  std::string error;
  ASSERT_TRUE(ReadXlsWorkbook(DamagedBinaryWorkbook(dir), book, error)) << Cp1250ToUtf8(error);
  ASSERT_EQ(book.Sheets.size(), 2u);
  const TXlsReadSheet& s = book.Sheets[1];
  EXPECT_EQ(s.Unreadable, (std::set<std::pair<int32_t, int32_t>>{{2, 2}, {6, 1}}));
  EXPECT_EQ(s.Text(2, 2), "");
  EXPECT_EQ(s.Text(6, 1), "");
  EXPECT_EQ(s.Text(6, 0), LongText());
  EXPECT_EQ(s.Text(1, 1), "42");
}

// Formulas as programs that never calculate write them (B2 a number, C2 a
// formula with no result), and 45000 in elapsed-time and date formats (row 4).
const char kUncalculatedWorkbook[] = R"(
import sys
kind, path = sys.argv[1], sys.argv[2]
formats = ["[h]:mm", "[mm]:ss", "[ss]", "[h]:mm:ss", "DD.MM.YYYY", "[$-405]D.M.YYYY"]
if kind == "xls":
    import xlwt
    wb = xlwt.Workbook()
    wb.add_sheet("Prvni")
    ws = wb.add_sheet("Data")
    ws.write(1, 1, 12.5)
    ws.write(1, 2, xlwt.Formula("20+22"))
    for c, f in enumerate(formats):
        ws.write(3, c, 45000, xlwt.easyxf(num_format_str=f))
else:
    import openpyxl
    wb = openpyxl.Workbook()
    wb.active.title = "Prvni"
    ws = wb.create_sheet("Data")
    ws["B2"] = 12.5
    ws["C2"] = "=20+22"
    for c, f in enumerate(formats):
        ws.cell(row=4, column=c + 1, value=45000).number_format = f
wb.save(path)
)";

std::string UncalculatedWorkbook(const testkit::TempDir& dir, const std::string& kind) {
  return WrittenWorkbook(dir, kUncalculatedWorkbook, "nepocitany", kind);
}

TEST(XlsWorkbooks, AFormulaWithoutAStoredResultIsMarkedUnreadable) {
  testkit::TempDir dir;
  for (const char* kind : {"xls", "xlsx"}) {
    TXlsReadBook book;
    std::string error;
    ASSERT_TRUE(ReadXlsWorkbook(UncalculatedWorkbook(dir, kind), book, error)) << kind << Cp1250ToUtf8(error);
    const TXlsReadSheet& s = book.Sheets.at(1);
    EXPECT_EQ(s.Unreadable, (std::set<std::pair<int32_t, int32_t>>{{1, 2}})) << kind;
    EXPECT_EQ(s.Text(1, 1), "12.5") << kind;
  }
}

// An empty text is a result of its own where the workbook stores results
// (an empty text beside a number); where every formula claims it, none does.
TEST(XlsWorkbooks, AFormulaWithAnEmptyTextResultIsEmptyWhereTheWorkbookStoresResults) {
  namespace biff = testkit::biff;
  testkit::TempDir dir;
  const std::pair<std::string, bool> cases[] = {
      {biff::FormulaNumber(0, 0, 42) + biff::FormulaBlankText(0, 1), true},
      {biff::FormulaBlankText(0, 1) + biff::FormulaBlankText(1, 1), false},
  };
  for (const auto& [records, readable] : cases) {
    biff::Book b;
    b.sheets = {{"Data", records}};
    const std::string path = dir / "vzorce.xls";
    testkit::WriteWholeFile(path, biff::CompoundFile("Workbook", b.Stream()));
    TXlsReadBook book;
    std::string error;
    ASSERT_TRUE(ReadXlsWorkbook(path, book, error)) << Cp1250ToUtf8(error);
    const TXlsReadSheet& s = book.Sheets.at(0);
    EXPECT_EQ(s.Readable(0, 1), readable);
    EXPECT_EQ(s.Text(0, 1), "");
    EXPECT_EQ(s.Columns, 2);
    if (readable) EXPECT_EQ(s.Text(0, 0), "42");
    else EXPECT_EQ(s.Readable(1, 1), false);
  }
}

// Excel 5 workbooks show formulas by their stored results, error values by
// their names (which no number field takes) and elapsed times as numbers, as
// later workbooks do; their texts stay as they were read.
TEST(XlsWorkbooks, AnExcel5WorkbookShowsFormulasAndErrorsAsLaterOnesDo) {
  namespace biff = testkit::biff;
  testkit::TempDir dir;
  biff::Book b;
  b.version = biff::kExcel5;
  b.globals = biff::CodePage(1250) + biff::Format(164, "[h]:mm", biff::kExcel5) +
              biff::Format(165, "DD.MM.YYYY", biff::kExcel5) + biff::Xf(0) + biff::Xf(164) + biff::Xf(165);
  const std::string text = Cz("Žlutý kůň");
  b.sheets = {{"Prvni", biff::Dimensions(biff::kExcel5, 1, 1) + biff::Number(0, 0, 0, 7)},
              {"Data", biff::Dimensions(biff::kExcel5, 4, 4) + biff::FormulaNumber(0, 0, 42) +
                           biff::Formula(0, 1, std::string("\x02\0\x07\0\0\0\xFF\xFF", 8)) +
                           biff::Formula(0, 2, std::string("\x01\0\x01\0\0\0\xFF\xFF", 8)) +
                           biff::Formula(0, 3, std::string("\0\0\0\0\0\0\xFF\xFF", 8)) + biff::Excel5String(text) +
                           biff::BoolErr(1, 0, 0x07, true) + biff::BoolErr(1, 1, 0x2A, true) +
                           biff::BoolErr(1, 2, 0x00, true) + biff::BoolErr(1, 3, 1, false) +
                           biff::Number(2, 0, 1, 1.5) + biff::Number(2, 1, 2, 45000) + biff::Number(2, 2, 0, 12.5) +
                           biff::Excel5Label(3, 0, text)}};
  const std::string path = dir / "excel5.xls";
  testkit::WriteWholeFile(path, biff::CompoundFile("Book", b.Stream()));
  TXlsReadBook book;
  std::string error;
  ASSERT_TRUE(ReadXlsWorkbook(path, book, error)) << Cp1250ToUtf8(error);
  ASSERT_EQ(book.Sheets.size(), 2u);
  EXPECT_EQ(book.Sheets[0].Text(0, 0), "7");
  const TXlsReadSheet& s = book.Sheets[1];
  EXPECT_EQ(s.Name, "Data");
  const std::string texts[4][4] = {{"42", "#DIV/0!", "1", text},
                                   {"#DIV/0!", "#N/A", "#NULL!", "1"},
                                   {"1.5", "15.03.2023", "12.5", ""},
                                   {text, "", "", ""}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.Text(r, c), texts[r][c]) << r << " " << c;
  EXPECT_TRUE(s.Unreadable.empty());
}

TEST(XlsWorkbooks, ANumberInAnElapsedTimeFormatIsNoDate) {
  testkit::TempDir dir;
  for (const char* kind : {"xls", "xlsx"}) {
    TXlsReadBook book;
    std::string error;
    ASSERT_TRUE(ReadXlsWorkbook(UncalculatedWorkbook(dir, kind), book, error)) << kind << Cp1250ToUtf8(error);
    const TXlsReadSheet& s = book.Sheets.at(1);
    const char* texts[] = {"45000", "45000", "45000", "45000", "15.03.2023", "15.03.2023"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(s.Text(3, c), texts[c]) << kind << " " << c;
  }
}

// Times of day, built-in (18 to 21, 45) or written out ("hh:mm"), show a
// number whatever its size, in binary workbooks of either age and in the
// new format; a format with a day, month or year shows the date.
TEST(XlsWorkbooks, ATimeOfDayFormatShowsANumberEvenPastADay) {
  namespace biff = testkit::biff;
  testkit::TempDir dir;
  const std::vector<uint16_t> formats = {18, 19, 20, 21, 45, 164, 22, 0};
  const std::vector<std::string> want = {"1.5", "1.5", "1.5", "1.5", "1.5", "1.5", "01.01.1900", "1.5"};
  for (const uint16_t version : {biff::kExcel5, biff::kExcel97}) {
    biff::Book b;
    b.version = version;
    b.globals = biff::CodePage(1250) + biff::Format(164, "hh:mm", version);
    std::string cells;
    for (size_t k = 0; k < formats.size(); ++k) {
      b.globals += biff::Xf(formats[k]);
      cells += biff::Number(0, uint16_t(k), uint16_t(k), 1.5);
    }
    b.sheets = {{"Data", biff::Dimensions(version, 1, uint16_t(formats.size())) + cells}};
    const std::string path = dir / "casy.xls";
    testkit::WriteWholeFile(path, biff::CompoundFile(version == biff::kExcel5 ? "Book" : "Workbook", b.Stream()));
    TXlsReadBook book;
    std::string error;
    ASSERT_TRUE(ReadXlsWorkbook(path, book, error)) << version << Cp1250ToUtf8(error);
    for (size_t k = 0; k < formats.size(); ++k)
      EXPECT_EQ(book.Sheets.at(0).Text(0, int32_t(k)), want[k]) << version << " format " << formats[k];
  }
  const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  std::string xfs, cells;
  for (size_t k = 0; k < formats.size(); ++k) {
    xfs += "<xf numFmtId=\"" + std::to_string(formats[k]) + "\"/>";
    cells += "<c s=\"" + std::to_string(k) + "\"><v>1.5</v></c>";
  }
  const std::string path = dir / "casy.xlsx";
  testkit::deftext::WriteZip(
      path, {{"xl/workbook.xml", "<workbook" + ns + "><sheets><sheet name=\"L\"/></sheets></workbook>"},
             {"xl/styles.xml", "<styleSheet" + ns + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/></numFmts><cellXfs>" +
                                   xfs + "</cellXfs></styleSheet>"},
             {"xl/worksheets/sheet1.xml",
              "<worksheet" + ns + "><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>"}});
  TXlsReadBook book;
  std::string error;
  ASSERT_TRUE(ReadXlsWorkbook(path, book, error)) << Cp1250ToUtf8(error);
  for (size_t k = 0; k < formats.size(); ++k)
    EXPECT_EQ(book.Sheets.at(0).Text(0, int32_t(k)), want[k]) << "xlsx format " << formats[k];
}

TEST(XlsWorkbooks, AWorkbookWrittenByTheExportReadsBack) {
  testkit::TempDir dir;
  TXlsBook out;
  out.Sheets.resize(2);
  out.Sheets[0].Name = Cz("Oddíl A");
  out.Sheets[0].Cell(3, 2).Text = Cz("Příliš žluťoučký");
  out.Sheets[0].Cell(0, 0).Edges[kXlsEdgeTop] = kXlsLineDouble;
  out.Sheets[1].Name = Cz("Oddíl A");
  std::string error;
  ASSERT_TRUE(SaveXlsBook(out, dir / "a.xlsx", error)) << error;
  TXlsReadBook in;
  ASSERT_TRUE(ReadXlsWorkbook(dir / "a.xlsx", in, error)) << error;
  ASSERT_EQ(in.Sheets.size(), 2u);
  EXPECT_EQ(in.Sheets[0].Name, Cz("Oddíl A"));
  EXPECT_EQ(in.Sheets[1].Name, Cz("Oddíl A (2)"));
  EXPECT_EQ(in.Sheets[0].Text(2, 3), Cz("Příliš žluťoučký"));
  EXPECT_EQ(in.Sheets[0].Rows, 3);
  EXPECT_EQ(in.Sheets[0].Columns, 4);
}

// Every generated text in a cell, in a merged area and in a sheet's name
// reads back as written; control characters other than the tab and the line
// ends, which a workbook cannot hold, as blanks.
TEST(XlsWorkbooks, GeneratedTextsReadBackAsWritten) {
  testkit::TempDir dir;
  auto cases = testkit::TextCases(255);
  // Texts that look like the workbook's own escapes of characters.
  // Four hex digits make one; blanks, a sign or a "0x" among them do not.
  for (const char* t : {"_x0041_", "a_x000D_b", "_x005F_", "_x00", "_X0041_", "__x0041__", "_x 41 _", "_x+041_",
                        "_x0x41_", "_x41  _"})
    cases.push_back({t, t});
  TXlsBook out;
  out.Sheets.resize(1);
  for (size_t i = 0; i < cases.size(); ++i) {
    out.Sheets[0].Cell(0, int32_t(i)).Text = cases[i].value;
    out.Sheets[0].Cell(2, int32_t(i)).Text = cases[i].value;
    out.Sheets[0].Merges.push_back({2, 3, int32_t(i), int32_t(i)});
  }
  std::string error;
  ASSERT_TRUE(SaveXlsBook(out, dir / "g.xlsx", error)) << error;
  TXlsReadBook in;
  ASSERT_TRUE(ReadXlsWorkbook(dir / "g.xlsx", in, error)) << error;
  ASSERT_EQ(in.Sheets.size(), 1u);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    std::string want = cases[i].value;
    for (char& c : want)
      if (uint8_t(c) < 32 && c != '\t' && c != '\r' && c != '\n') c = ' ';
    for (int32_t column : {0, 2})
      EXPECT_EQ(testkit::HexOf(in.Sheets[0].Text(int32_t(i), column)), testkit::HexOf(want)) << column;
  }
}

TEST(XlsWorkbooks, WhatIsNoWorkbookIsRefusedWithAReason) {
  testkit::TempDir dir;
  const std::string text = dir / "text.xlsx", ole = dir / "ole.xls", zip = dir / "zip.xlsx";
  testkit::WriteWholeFile(text, "not a workbook");
  testkit::WriteWholeFile(ole, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
  testkit::deftext::WriteZip(zip, {{"xl/workbook.xml", "<workbook><sheets>"}});
  for (const std::string& path : {text, ole, zip, dir / "nikde.xls"}) {
    TXlsReadBook book;
    std::string error;
    EXPECT_FALSE(ReadXlsWorkbook(path, book, error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_TRUE(book.Sheets.empty()) << path;
  }
}

TEST(XlsWorkbooks, NumbersAndDatesAsTexts) {
  const std::pair<double, const char*> numbers[] = {
      {0, "0"}, {-0.0, "0"}, {12.5, "12.5"}, {0.1, "0.1"}, {-3, "-3"}, {1234567.891, "1234567.891"}, {1e20, "1e+20"}};
  for (const auto& [v, text] : numbers) EXPECT_EQ(XlsNumberText(v), text) << v;
  const std::pair<double, const char*> dates[] = {
      {45356, "05.03.2024"}, {45356.75, "05.03.2024"}, {1, "01.01.1900"}, {59, "28.02.1900"},
      {60, ""},              {61, "01.03.1900"},       {0, ""},           {-5, ""}};
  for (const auto& [v, text] : dates) EXPECT_EQ(XlsSerialDateText(v), text) << v;
}

TEST(XlsImportNames, SectionFieldNamesSplitIntoTheirParts) {
  struct Case {
    const char* name;
    bool ok;
    const char *sheet, *section, *row, *column;
  } cases[] = {
      {"L1O2R01S1", true, "L1", "O2", "R01", "S1"},
      {"O2R01S1", true, "", "O2", "R01", "S1"},
      {"L12OA101R05S02", true, "L12", "OA101", "R05", "S02"},
      {"OR1X", true, "", "O", "R1", "X"},
      {"O2R01", false},
      {"O2S1", false},
      {"O2RS1", false},
      {"L1X2R01S1", false},
      {"LO2R01S1", false},
      {"JMENO", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string sheet, section, row, column;
    ASSERT_EQ(SplitSectionFieldName(c.name, sheet, section, row, column), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(sheet, c.sheet) << c.name;
    EXPECT_EQ(section, c.section) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
  }
}

class XlsImport : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    // Section A1: rows 5 to 7 and its total row (id 8), columns 2 and 3;
    // a cell of column 1 before them and another section after them.
    SetPlaces(CurrentTask, {
                               {"JMENO", 1, 64, 0, 0, 20, 20, 40, 5, "JMENO"},
                               {"OA1R05S01", 1, 128, 5, 1, 0, 50, 15, 5, "FX"},
                               {"OA1R05S02", 1, 128, 5, 2, 20, 50, 15, 5, "FS"},
                               {"OA1R05S03", 1, 128, 5, 3, 40, 50, 15, 5, "FI"},
                               {"OA1R06S02", 1, 128, 6, 2, 20, 60, 15, 5, "FO"},
                               {"OA1R06S03", 1, 128, 6, 3, 40, 60, 15, 5, "FC"},
                               {"OA1R07S02", 1, 128, 7, 2, 20, 70, 15, 5, "FD"},
                               {"OA1R07S03", 1, 128, 7, 3, 40, 70, 15, 5, "FB"},
                               {"OA1R99S02", 1, 128, 8, 2, 20, 80, 15, 5, "C1"},
                               {"OA1R99S03", 1, 128, 8, 3, 40, 80, 15, 5, "C2"},
                               {"OB1R06S02", 1, 192, 6, 2, 20, 90, 15, 5, "FP"},
                           });
    Add("25596641", "1203", {{"FI", "7"}, {"FC", "puvodni"}, {"C1", "1"}, {"C2", "2"}});
  }
  static int32_t Int(const std::string& field) {
    const std::string b = Get(field);
    int32_t v = 0;
    std::memcpy(&v, b.data(), 4);
    return v;
  }
  static float Single(const std::string& field) {
    const std::string b = Get(field);
    float v = 0;
    std::memcpy(&v, b.data(), 4);
    return v;
  }
  static double Double(const std::string& field) {
    const std::string b = Get(field);
    double v = 0;
    std::memcpy(&v, b.data(), 8);
    return v;
  }
  static char In(const std::string& field) { return GetValIN(FindDbFieldByName(CurrentTask, field)); }
  // The dialog's answer: the area B2:C5 of the workbook's second sheet.
  void ChooseArea(const std::string& workbook, int rows = 4, int columns = 2) {
    XlsImportDialog() = [=](TXlsImportSelection& sel) {
      TXlsReadBook book;
      std::string error;
      if (!ReadXlsWorkbook(workbook, book, error)) return false;
      sel.FileName = workbook;
      sel.SheetIndex = 1;
      sel.Left = 1;
      sel.Top = 1;
      sel.Right = columns;
      sel.Bottom = rows;
      TakeXlsArea(&book.Sheets[1], sel);
      return true;
    };
  }
  bool Import(int32_t field) {
    TDataEditor* ed = DataEditor();
    ed->CurrentField = field;
    ed->CurrentPage = 1;
    bool modified = false;
    ed->RunEditorCommand(kCmdFromXls, modified);
    return modified;
  }
  void TearDown() override {
    XlsImportDialog() = nullptr;
    EditorTest::TearDown();
  }
};

TEST_F(XlsImport, TheAreaFillsTheSectionFromTheCurrentFieldDownAndRight) {
  for (const char* kind : {"xls", "xlsx"}) {
    SCOPED_TRACE(kind);
    Open();
    ChooseArea(Workbook(dir, kind));
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    EXPECT_TRUE(Import(3));  // OA1R05S02
    const std::vector<ui::Shown>& shown = ui.shown();
    ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(ui.Texts());
    // Row 99 neither counts nor changes.
    EXPECT_EQ(shown[0].text, Cz("Do klasického oddílu A1 bude importováno nejvýše 6 polí. Opravdu provést ?"));
    EXPECT_TRUE(shown[0].yesNo.defaultYes);
    EXPECT_EQ(shown[1].kind, ui::Shown::MemoBox);
    EXPECT_EQ(shown[1].caption, Cz("Během importu došlo k těmto chybám :"));
    EXPECT_TRUE(shown[1].memoBox.readOnly);  // only to read: no "Zrušit", no editing
    EXPECT_EQ(shown[1].text, Cz("Pole OA1R05S02 nelze naplnit hodnotou 12,5 !\r\n"
                                "Pole OA1R06S03 nepojme celý text Žlutý kůň je moc dlouhý text, zkráceno na 10 "
                                "znaků !\r\n"));
    EXPECT_EQ(Int("FI"), 42);
    EXPECT_EQ(In("FI"), '0');
    EXPECT_EQ(Double("FO"), 3.25);
    EXPECT_EQ(Get("FC"), Cz("Žlutý kůň "));
    EXPECT_EQ(In("FC"), '0');
    EXPECT_EQ(Int("FD"), DateToDayNum(5, 3, 2024));
    // The empty cell leaves the B field that never had a value as it was.
    EXPECT_EQ(Get("FB"), std::string(1, '\0'));
    EXPECT_EQ(In("FB"), '1');
    EXPECT_EQ(Int("C1"), 1);
    EXPECT_EQ(Int("C2"), 2);
    CloseDataEditor();
  }
}

// A checked statement whose section the import changes counts as unchecked
// again, as after a value typed into a field, so that the export asks about
// its checks; an import that changes nothing keeps the mark.
TEST_F(XlsImport, AnImportThatChangesValuesUndoesASuccessfulCheck) {
  Open();
  ChooseArea(Workbook(dir, "xlsx"));
  for (const auto& [before, after] : {std::pair{"A", "N"}, std::pair{"P", "P"}}) {
    SCOPED_TRACE(before);
    Set("KONTROLYOK", before);
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    EXPECT_TRUE(Import(3));
    EXPECT_EQ(Get("KONTROLYOK"), after);
  }
  EXPECT_EQ(Int("FI"), 42);
}

// An empty cell over a box answered with a blank (marked filled) is what
// "do XLS" writes for it: the answer and its flag stay, and a checked
// statement stays checked, as nothing changed.
TEST_F(XlsImport, AnEmptyCellOverABlankAnswerChangesNothing) {
  Open();
  ChooseArea(Workbook(dir, "xlsx"));
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(Import(3));
  Set("FB", " ");  // the box answered with a blank
  SetValIN(FindDbFieldByName(CurrentTask, "FB"), '0');
  Set("KONTROLYOK", "A");
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  Import(3);
  EXPECT_EQ(Get("FB"), " ");
  EXPECT_EQ(In("FB"), '0');
  EXPECT_EQ(Get("KONTROLYOK"), "A");
}

// A B field that never had a value holds a zero byte and shows no text:
// an empty or blank cell over it leaves that byte and its flag, and a
// checked statement stays checked, as nothing changed; a tick lands.
TEST_F(XlsImport, AnEmptyCellOverANeverSetLogicalFieldChangesNothing) {
  Open();
  ASSERT_EQ(Get("FB"), std::string(1, '\0'));
  struct Case {
    const char* cell;
    std::string stored;
    char in;
    const char* check;
  } cases[] = {{"", std::string(1, '\0'), '1', "A"}, {" ", std::string(1, '\0'), '1', "A"}, {"x", "x", '0', "N"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.cell + "'");
    Set("FB", std::string(1, '\0'));
    SetValIN(FindDbFieldByName(CurrentTask, "FB"), '1');
    Set("KONTROLYOK", "A");
    XlsImportDialog() = [&](TXlsImportSelection& sel) {
      sel.Right = 0;
      sel.Bottom = 0;
      sel.SetCells({c.cell});
      return true;
    };
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    Import(8);
    EXPECT_EQ(Get("FB"), c.stored);
    EXPECT_EQ(In("FB"), c.in);
    EXPECT_EQ(Get("KONTROLYOK"), c.check);
  }
}

TEST_F(XlsImport, ABinaryWorkbookFillsWhatTheNewFormatFills) {
  for (const char* kind : {".xls", ".xlsx"}) {
    SCOPED_TRACE(kind);
    Open();
    ChooseArea(kCellKinds + kind);
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    EXPECT_TRUE(Import(3));
    // No error list: every cell was read.
    EXPECT_EQ(ui.shown().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Single("FS"), 42.0f);
    EXPECT_EQ(Int("FI"), 1);
    EXPECT_EQ(Double("FO"), 2.5);
    EXPECT_EQ(Get("FC"), Cz("Čř        "));
    EXPECT_EQ(Int("FD"), DateToDayNum(5, 3, 2024));
    EXPECT_EQ(In("FD"), '0');
    CloseDataEditor();
  }
}

TEST_F(XlsImport, ACellThatCannotBeReadIsListedAndItsFieldKept) {
  Open();
  ChooseArea(DamagedBinaryWorkbook(dir));
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(Import(3));
  EXPECT_EQ(ui.Texts().back(), Cz("Pole OA1R06S03 nelze naplnit, buňku C3 sešitu nelze přečíst !\r\n"));
  EXPECT_EQ(Get("FC"), "puvodni   ");
  EXPECT_EQ(Int("FI"), 1);
}

TEST_F(XlsImport, AFormulaWithoutAResultIsListedAndItsFieldKept) {
  for (const char* kind : {"xls", "xlsx"}) {
    SCOPED_TRACE(kind);
    Open();
    ChooseArea(UncalculatedWorkbook(dir, kind), 1, 2);  // B2:C2
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(ui::Button::Ok);
    EXPECT_TRUE(Import(3));  // OA1R05S02
    EXPECT_EQ(ui.Texts().back(), Cz("Pole OA1R05S03 nelze naplnit, buňku C2 sešitu nelze přečíst !\r\n"));
    EXPECT_EQ(Single("FS"), 12.5f);
    EXPECT_EQ(Int("FI"), 7);
    CloseDataEditor();
  }
}

TEST_F(XlsImport, ValuesByTypeEmptyCellsAndReadOnlyFields) {
  Open();
  SetValIN(FindDbFieldByName(CurrentTask, "FO"), '2');  // not applicable: read-only
  const std::vector<std::string> cells = {"12.5", "", "1", " ", "x", "abc"};
  XlsImportDialog() = [&](TXlsImportSelection& sel) {
    sel.Right = 1;
    sel.Bottom = 2;
    sel.SetCells(cells);
    return true;
  };
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  Import(3);
  EXPECT_EQ(ui.Texts().back(), Cz("Pole OA1R06S02 je jen pro čtení, proto nelze naplnit !\r\n"
                                  "Pole OA1R07S02 nelze naplnit hodnotou x !\r\n"));
  EXPECT_EQ(Single("FS"), 12.5f);
  EXPECT_EQ(In("FS"), '0');
  // An empty cell: the value stays, the field is to be filled.
  EXPECT_EQ(Int("FI"), 7);
  EXPECT_EQ(In("FI"), '1');
  EXPECT_EQ(In("FO"), '2');
  // Blanks only: kept as blanks, to be filled.
  EXPECT_EQ(Get("FC"), std::string(10, ' '));
  EXPECT_EQ(In("FC"), '1');
  EXPECT_EQ(Get("FB"), "x");
  EXPECT_EQ(In("FB"), '0');
}

TEST_F(XlsImport, NothingIsWrittenUnlessTheCountIsConfirmed) {
  Open();
  ChooseArea(Workbook(dir, "xlsx"));
  ui.Queue(ui::YesNoAnswer::No);
  EXPECT_FALSE(Import(3));
  EXPECT_EQ(Int("FI"), 7);
  EXPECT_EQ(Get("FC"), "puvodni   ");
  // A cancelled view asks nothing.
  XlsImportDialog() = [](TXlsImportSelection&) { return false; };
  ui.Clear();
  EXPECT_FALSE(Import(3));
  EXPECT_TRUE(ui.Texts().empty());
}

// Each refusal of the import leaves the editor as it was: no flag, no text
// left, the same field, and the import done right next fills the section.
TEST_F(XlsImport, AfterARefusalTheNextImportFillsTheSection) {
  const struct {
    const char* how;
    std::function<void()> refuse;
    std::vector<std::string> said;
  } cases[] = {
      {"a field outside any classic section",
       [this] {
         ChooseArea(Workbook(dir, "xlsx"));
         EXPECT_FALSE(Import(1));
       },
       {"Pole JMENO není polem klasického oddílu, import nelze provést !"}},
      {"the count declined",
       [this] {
         ChooseArea(Workbook(dir, "xlsx"));
         ui.Queue(ui::YesNoAnswer::No);
         EXPECT_FALSE(Import(3));
       },
       {"Do klasického oddílu A1 bude importováno nejvýše 6 polí. Opravdu provést ?"}},
      {"the area's window cancelled",
       [this] {
         XlsImportDialog() = [](TXlsImportSelection&) { return false; };
         EXPECT_FALSE(Import(3));
       },
       {}},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    SetHelpLine("Edice");
    ui.Clear();
    c.refuse();
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts()) said.push_back(Cp1250ToUtf8(t));
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(Int("FI"), 7);
    EXPECT_EQ(TaskAbort, 0);
    EXPECT_FALSE(StopFlag);
    EXPECT_EQ(ErrorText, "");
    EXPECT_EQ(DataErrorText, "");
    EXPECT_EQ(GetHelpLine(), "Edice");
    EXPECT_TRUE(EditorActive);
  }
  ChooseArea(Workbook(dir, "xlsx"));
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(Import(3));
  EXPECT_EQ(Int("FI"), 42);
  CloseDataEditor();
}

TEST_F(XlsImport, OnlyAClassicSectionFieldTakesAnArea) {
  Open();
  ChooseArea(Workbook(dir, "xlsx"));
  EXPECT_FALSE(Import(1));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Pole JMENO není polem klasického oddílu, import nelze provést !")});
}

TEST_F(XlsImport, AnAreaPastTheSectionCountsOnlyItsFields) {
  Open();
  // From the first column: column ids 1 to 4, rows 5 to 9; row 8 is the total.
  TXlsImportSelection sel;
  sel.Right = 3;
  sel.Bottom = 4;
  TXlsImportContext ctx;
  ctx.Editor = DataEditor();
  ctx.Field = 2;
  ctx.Selection = &sel;
  EXPECT_EQ(MapXlsAreaToSection(false, ctx), 7);
  ctx.Field = 11;  // another section: its own cells only
  EXPECT_EQ(MapXlsAreaToSection(false, ctx), 1);
}

// An area as large as the view allows (Ctrl+A on a workbook whose extent
// reaches far) keeps only the cells the sheet holds, and maps by the
// section's places: the far cells are passed over, the near ones land.
TEST_F(XlsImport, AnAreaAsLargeAsTheViewKeepsOnlyHeldCells) {
  Open();
  TXlsReadSheet sheet;
  sheet.Rows = 4096;
  sheet.Columns = 1024;
  sheet.Texts[{1, 1}] = "12.5";   // B2: the current field
  sheet.Texts[{1, 2}] = "9";      // C2: the field to its right
  sheet.Texts[{4095, 1023}] = "far";
  sheet.Texts[{0, 5}] = "above";  // above the area: not taken
  sheet.Unreadable.insert({4000, 1});
  TXlsImportSelection sel;
  sel.Left = 1;
  sel.Top = 1;
  sel.Right = 1023;
  sel.Bottom = 4095;
  TakeXlsArea(&sheet, sel);
  EXPECT_EQ(sel.Cells, (std::map<size_t, std::string>{{0, "12.5"}, {1, "9"}, {size_t(4094) * 1023 + 1022, "far"}}));
  EXPECT_EQ(sel.Unreadable, (std::set<size_t>{size_t(3999) * 1023}));
  XlsImportDialog() = [&](TXlsImportSelection& chosen) {
    chosen = sel;
    return true;
  };
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  EXPECT_TRUE(Import(3));  // OA1R05S02
  EXPECT_EQ(ui.Texts().front(), Cz("Do klasického oddílu A1 bude importováno nejvýše 6 polí. Opravdu provést ?"));
  EXPECT_EQ(Single("FS"), 12.5f);
  EXPECT_EQ(Int("FI"), 9);
}

TEST_F(XlsImport, AFieldOfAnUnknownTypeEndsTheImportAsAnInternalError) {
  Open();
  XlsImportDialog() = [](TXlsImportSelection& sel) {
    sel.Right = 1;
    sel.SetCells({"1", "2"});
    return true;
  };
  CurrentTask->FieldTable->Fields[size_t(FindDbFieldByName(CurrentTask, "FI") - 1)].Type = 'Q';
  ui.Queue(ui::YesNoAnswer::Yes);
  Import(3);
  EXPECT_EQ(ui.Texts().back(), Cz("Interní chyba 4550 !"));
  EXPECT_EQ(Single("FS"), 1.0f);  // the field before it was written
}

}  // namespace
}  // namespace qvo::editortest

namespace qvo::editortest {
namespace {

// A TK2 task (no IN flags) whose text field FC has a picture of 6
// characters: a longer cell is cut to the picture and listed, and no flag is
// written anywhere in the record.
class XlsImportTk2 : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask t = testkit::StatementTask("dvo", testkit::StatementTaskOptions().Plain().Form("dvo.zip", "dvo.v01"));
    t.programName.clear();
    t.tk2 = true;
    t.fields.push_back({"FC", 'C', 10});
    t.fields.push_back({"FI", 'I', 10});
    // Item 1 heads the description; FC is the item after its field's place.
    const uint16_t fc = uint16_t(t.fields.size() - 2 + 2);
    t.module.texts = {"XXXXXX"};
    t.module.recordPatches.push_back({fc, itemoff::kMaskText, std::string("\x01\x00", 2)});
    ASSERT_NO_FATAL_FAILURE(Install(t));
    SetPlaces(CurrentTask, {{"OA1R05S02", 1, 128, 5, 2, 20, 50, 15, 5, "FC"},
                            {"OA1R05S03", 1, 128, 5, 3, 40, 50, 15, 5, "FI"}});
    Add("25596641", "1203", {{"FC", "puvodni"}, {"FI", "7"}});
  }
  void TearDown() override {
    XlsImportDialog() = nullptr;
    EditorTest::TearDown();
  }
};

TEST_F(XlsImportTk2, ALongTextIsCutToThePictureAndNoFlagIsWritten) {
  TDataEditor& ed = Open();
  ASSERT_FALSE(Complex()->IsTk3());
  const std::string before(reinterpret_cast<const char*>(Complex()->Buffer), size_t(Complex()->RecordLength()));
  XlsImportDialog() = [](TXlsImportSelection& sel) {
    sel.Right = 1;
    sel.SetCells({Cz("Žlutý kůň je moc dlouhý text"), "42"});
    return true;
  };
  ui.Queue(ui::YesNoAnswer::Yes);
  ui.Queue(ui::Button::Ok);
  ed.CurrentField = 1;
  ed.CurrentPage = 1;
  bool modified = false;
  ed.RunEditorCommand(kCmdFromXls, modified);
  EXPECT_TRUE(modified);
  EXPECT_EQ(ui.Texts().back(), Cz("Pole OA1R05S02 nepojme celý text Žlutý kůň je moc dlouhý text, zkráceno na 6 "
                                  "znaků !\r\n"));
  EXPECT_EQ(Get("FC"), Cz("Žlutý     "));
  // The record differs from before only in the two values.
  std::string expected = before;
  const int32_t fc = primary.Offset(int(primary.fields.size()) - 1), fi = primary.Offset(int(primary.fields.size()));
  expected.replace(size_t(fc), 10, Cz("Žlutý     "));
  expected.replace(size_t(fi), 4, std::string("\x2a\0\0\0", 4));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Complex()->Buffer), size_t(Complex()->RecordLength())), expected);
  EXPECT_EQ(GetValIN(FindDbFieldByName(CurrentTask, "FC")), '?');
}

// A text shorter than the picture stands in the workbook as the form shows
// it, padded to the field: it comes back without a cut listed; a text longer
// than the picture, over itself, stays whole and nothing is listed.
TEST_F(XlsImportTk2, ATextPaddedPastThePictureComesBackWithoutACut) {
  TDataEditor& ed = Open();
  for (const char* value : {"abc", "puvodni"}) {
    SCOPED_TRACE(value);
    Set("FC", value);
    const std::string before = Get("FC");
    const std::string shown = ed.FieldFormText(1);
    XlsImportDialog() = [&](TXlsImportSelection& sel) {
      sel.SetCells({shown});
      return true;
    };
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    ed.CurrentField = 1;
    ed.CurrentPage = 1;
    bool modified = false;
    ed.RunEditorCommand(kCmdFromXls, modified);
    EXPECT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
    EXPECT_EQ(Get("FC"), before);
  }
  EXPECT_EQ(Get("FC"), "puvodni   ");
}

}  // namespace
}  // namespace qvo::editortest
