// Workbooks that hold far more than their size suggests (sheet entries that
// share one worksheet, one long text in many cells, older sheets claiming an
// extent they do not hold) are refused as too large instead of being read
// until the memory runs out; workbooks of ordinary shape still read.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "editor/xlsbook.h"
#include "platform/cp1250.h"
#include "testkit/biff_builder.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "testkit/sanitized.h"
#include "testkit/shared_workbooks.h"
#include "testkit/workbook_keys.h"

namespace qvo {
namespace {

namespace biff = testkit::biff;

const std::string kTooLarge = Utf8ToCp1250("sešit je příliš velký");
using testkit::kSanitized;

std::string WriteBiff(const testkit::TempDir& dir, const std::string& name, const biff::Book& book,
                      const char* stream = "Workbook") {
  const std::string path = dir / name;
  testkit::WriteWholeFile(path, biff::CompoundFile(stream, book.Stream()));
  return path;
}

// Office Open XML with Entries sheet entries that all name one worksheet.
std::string WriteXlsx(const testkit::TempDir& dir, const std::string& name, int entries, const std::string& rows,
                      const std::string& shared = std::string()) {
  const std::string path = dir / name;
  testkit::WriteXlsxOfOneSheet(path, entries, rows, shared);
  return path;
}

// Rows x 256 cells of small numbers: the worksheet's records, and its XML.
std::string BiffRows(uint16_t rows) { return testkit::BiffNumberRows(rows); }
std::string XmlRows(int rows) { return testkit::XlsxNumberRows(rows); }

struct Read {
  bool ok = false;
  TXlsReadBook book;
  std::string error;
};
Read ReadBook(const std::string& path) {
  Read r;
  r.ok = ReadXlsWorkbook(path, r.book, r.error);
  return r;
}

TEST(XlsWorkbookBounds, SheetEntriesSharingAWorksheetShowItInEachButCountItEachTime) {
  testkit::TempDir dir;
  const int kRows = 40, kOver = int(kXlsMaxBookCells / (kRows * 256)) + 1;
  auto biffBook = [&](int entries) {
    biff::Book b;
    b.sheets = {{"Data", BiffRows(kRows)}};
    b.entries.assign(size_t(entries), 0);
    return b;
  };
  struct Case {
    std::string path;
    size_t sheets;  // 0: refused
  } cases[] = {
      {WriteBiff(dir, "three.xls", biffBook(3)), 3},
      {WriteBiff(dir, "over.xls", biffBook(kOver)), 0},
      {WriteXlsx(dir, "three.xlsx", 3, XmlRows(kRows)), 3},
      {WriteXlsx(dir, "over.xlsx", kOver, XmlRows(kRows)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Read r = ReadBook(c.path);
    if (!c.sheets) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, kTooLarge);
      EXPECT_TRUE(r.book.Sheets.empty());
      continue;
    }
    ASSERT_TRUE(r.ok) << Cp1250ToUtf8(r.error);
    ASSERT_EQ(r.book.Sheets.size(), c.sheets);
    for (const TXlsReadSheet& s : r.book.Sheets) {
      EXPECT_EQ(s.Texts.size(), size_t(kRows * 256));
      EXPECT_EQ(s.Rows, kRows);
      EXPECT_EQ(s.Columns, 256);
      EXPECT_EQ(s.Text(kRows - 1, 255), std::to_string(kRows));
    }
  }
}

TEST(XlsWorkbookBounds, OneLongSharedTextCountsInEveryCellThatShowsIt) {
  testkit::TempDir dir;
  const std::string text(8000, 'a');
  const int cells = int(kXlsMaxBookTextBytes / int64_t(text.size())) + 1;
  biff::Book b;
  b.globals = biff::Sst({text});
  b.sheets = {{"Data", std::string()}};
  std::string rows;
  for (int k = 0; k < cells; ++k) {
    b.sheets[0].records += biff::LabelSst(uint16_t(k / 256), uint16_t(k % 256), 0);
    if (k % 256 == 0) rows += (k ? "</row>" : "") + std::string("<row>");
    rows += "<c t=\"s\"><v>0</v></c>";
  }
  rows += "</row>";
  for (const std::string& path : {WriteBiff(dir, "texts.xls", b), WriteXlsx(dir, "texts.xlsx", 1, rows, text)}) {
    SCOPED_TRACE(path);
    const Read r = ReadBook(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kTooLarge);
  }
}

TEST(XlsWorkbookBounds, SheetsPastTheBoundAreRefused) {
  testkit::TempDir dir;
  // Entries whose worksheet is missing still make sheets.
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
  auto book = [&](const std::string& name, int64_t sheets) {
    std::string list;
    for (int64_t k = 1; k <= sheets; ++k) list += "<sheet name=\"L" + std::to_string(k) + "\"/>";
    const std::string path = dir / name;
    testkit::deftext::WriteZip(path, {{"xl/workbook.xml", "<workbook><sheets>" + list + "</sheets></workbook>"},
                                      {"xl/_rels/workbook.xml.rels", rels}});
    return path;
  };
  const Read most = ReadBook(book("most.xlsx", kXlsMaxBookSheets));
  ASSERT_TRUE(most.ok) << Cp1250ToUtf8(most.error);
  EXPECT_EQ(most.book.Sheets.size(), size_t(kXlsMaxBookSheets));
  const Read over = ReadBook(book("over.xlsx", kXlsMaxBookSheets + 1));
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.error, kTooLarge);
}

// Workbooks older than Excel 97 go to the other library, in a child process.
TEST(XlsWorkbookBounds, AnOlderWorkbookReadsUnlessItsSheetsClaimMoreThanTheyHold) {
  testkit::TempDir dir;
  biff::Book plain;
  plain.version = biff::kExcel5;
  plain.globals = biff::CodePage(1250);
  plain.sheets = {{"Prvni", biff::Dimensions(biff::kExcel5, 1, 1) + biff::Number(0, 0, 0, 7)},
                  {"Data", biff::Dimensions(biff::kExcel5, 3, 2) + biff::Number(0, 0, 0, 12.5) +
                               biff::Number(2, 1, 0, -3)}};
  const Read r = ReadBook(WriteBiff(dir, "plain.xls", plain, "Book"));
  ASSERT_TRUE(r.ok) << Cp1250ToUtf8(r.error);
  ASSERT_EQ(r.book.Sheets.size(), 2u);
  EXPECT_EQ(r.book.Sheets[1].Name, "Data");
  EXPECT_EQ(r.book.Sheets[1].Text(0, 0), "12.5");
  EXPECT_EQ(r.book.Sheets[1].Text(2, 1), "-3");
  EXPECT_EQ(r.book.Sheets[1].Rows, 3);

  // 200 entries of one sheet that claims 65,535 rows of 256 cells and holds one.
  biff::Book claims = plain;
  claims.sheets = {{"Data", biff::Dimensions(biff::kExcel5, 65535, 256) + biff::Number(0, 0, 0, 1)}};
  claims.entries.assign(200, 0);
  const Read c = ReadBook(WriteBiff(dir, "claims.xls", claims, "Book"));
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.book.Sheets.empty());
  // The address sanitizer's allocator ends the child where the memory bound
  // makes an allocation fail, instead of failing it: the workbook is still
  // refused, but as damaged.
  EXPECT_EQ(c.error, kSanitized ? Utf8ToCp1250("sešit je poškozen") : kTooLarge);
}

// No cell holds a text of megabytes: such a text, shared or in the sheet, is
// refused before the XML reader builds it whole.
TEST(XlsWorkbookBounds, ATextNoCellCanHoldIsRefused) {
  testkit::TempDir dir;
  const std::string huge(size_t(2) << 20, 'a');
  const std::string fits(32767, 'b');
  // Runs that each fit, of one text that no cell holds.
  const std::string part(size_t(1) << 19, 'c');
  const std::string runs = part + "</t><t>" + part + "</t><t>" + part + "</t><t>" + part;
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {WriteXlsx(dir, "shared.xlsx", 1, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", huge), false},
      {WriteXlsx(dir, "inline.xlsx", 1, "<row r=\"1\"><c t=\"inlineStr\"><is><t>" + huge + "</t></is></c></row>"),
       false},
      {WriteXlsx(dir, "shared-runs.xlsx", 1, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", runs), false},
      {WriteXlsx(dir, "inline-runs.xlsx", 1, "<row r=\"1\"><c t=\"inlineStr\"><is><t>" + runs + "</t></is></c></row>"),
       false},
      {WriteXlsx(dir, "fits.xlsx", 1, "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", fits), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Read r = ReadBook(c.path);
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      ASSERT_EQ(r.book.Sheets.size(), 1u);
      EXPECT_EQ(r.book.Sheets[0].Text(0, 0), fits);
    } else {
      EXPECT_EQ(r.error, kTooLarge);
      EXPECT_TRUE(r.book.Sheets.empty());
    }
  }
}

// Spoils the CRC that the local and the central header of Member give.
void SpoilCrc(const std::string& path, const std::string& member) {
  std::string zip = testkit::ReadWholeFile(path);
  int patched = 0;
  // The CRC at 14 of the local header and at 16 of the central one.
  for (const auto& [signature, nameAt, crcAt] : {std::tuple{"PK\x03\x04", 30, 14}, std::tuple{"PK\x01\x02", 46, 16}})
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1))
      if (zip.compare(at + size_t(nameAt), member.size(), member) == 0) {
        zip[at + size_t(crcAt)] = char(zip[at + size_t(crcAt)] ^ 0x5A);
        ++patched;
      }
  ASSERT_EQ(patched, 2);
  testkit::WriteWholeFile(path, zip);
}

// A worksheet whose stored CRC disagrees with its data shows no cells, also
// when its XML is whole and read before the check comes.
TEST(XlsWorkbookBounds, AWorksheetWithABadCrcShowsNoCells) {
  testkit::TempDir dir;
  const std::string path = WriteXlsx(dir, "crc.xlsx", 1, "<row r=\"1\"><c><v>7</v></c></row>");
  SpoilCrc(path, "xl/worksheets/sheet1.xml");
  const Read r = ReadBook(path);
  ASSERT_TRUE(r.ok) << Cp1250ToUtf8(r.error);
  ASSERT_EQ(r.book.Sheets.size(), 1u);
  EXPECT_TRUE(r.book.Sheets[0].Texts.empty());
}

// A cell that names a shared text the book does not give (past the end of
// the table, a table the archive cannot give, no table at all, no number)
// is marked unreadable, as the binary reader marks it: an import must not
// take it as an empty cell and blank the field under it.
TEST(XlsWorkbookBounds, ACellWhoseSharedTextIsNotGivenIsUnreadable) {
  testkit::TempDir dir;
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>5</v></c><c r=\"C1\"><v>7</v></c>"
      "<c r=\"D1\" t=\"s\"><v>x</v></c></row>";
  struct Case {
    const char* name;
    const char* shared;  // the one shared text, or none
    bool spoilShared;
    bool firstReadable;  // A1, which names text 0
  } cases[] = {
      {"past.xlsx", "Alfa", false, true},
      {"crc.xlsx", "Alfa", true, false},
      {"none.xlsx", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteXlsx(dir, c.name, 1, rows, c.shared);
    if (c.spoilShared) SpoilCrc(path, "xl/sharedStrings.xml");
    const Read r = ReadBook(path);
    ASSERT_TRUE(r.ok) << Cp1250ToUtf8(r.error);
    const TXlsReadSheet& s = r.book.Sheets.at(0);
    EXPECT_EQ(s.Readable(0, 0), c.firstReadable);
    EXPECT_EQ(s.Text(0, 0), c.firstReadable ? "Alfa" : "");
    EXPECT_FALSE(s.Readable(0, 1));
    EXPECT_FALSE(s.Readable(0, 3));
    EXPECT_EQ(s.Text(0, 2), "7");
    EXPECT_TRUE(s.Readable(0, 2));
    EXPECT_EQ(s.Columns, 4);
  }
}

// Formats that count minutes and seconds, and literals escaped with a
// backslash, show no date; day, month and year still do.
TEST(XlsWorkbookBounds, MinutesAndEscapedLettersAreNoDates) {
  testkit::TempDir dir;
  const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::vector<std::string> codes = {"mm:ss", "#,##0\\ \\m", "h:mm AM/PM", "[h]:mm", "dd.mm.yyyy", "m/d/yy",
                                          "yyyy\\ mmmm"};
  std::string formats, xfs, cells;
  for (size_t k = 0; k < codes.size(); ++k) {
    formats += "<numFmt numFmtId=\"" + std::to_string(164 + k) + "\" formatCode=\"" + codes[k] + "\"/>";
    xfs += "<xf numFmtId=\"" + std::to_string(164 + k) + "\"/>";
    cells += "<c s=\"" + std::to_string(k) + "\"><v>45000.5</v></c>";
  }
  const std::string path = dir / "formats.xlsx";
  testkit::deftext::WriteZip(
      path, {{"xl/workbook.xml", "<workbook" + ns + "><sheets><sheet name=\"L\"/></sheets></workbook>"},
             {"xl/styles.xml", "<styleSheet" + ns + "><numFmts>" + formats + "</numFmts><cellXfs>" + xfs +
                                   "</cellXfs></styleSheet>"},
             {"xl/worksheets/sheet1.xml",
              "<worksheet" + ns + "><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>"}});
  const Read r = ReadBook(path);
  ASSERT_TRUE(r.ok) << Cp1250ToUtf8(r.error);
  ASSERT_EQ(r.book.Sheets.size(), 1u);
  const std::vector<std::string> want = {"45000.5", "45000.5", "45000.5", "45000.5", "15.03.2023", "15.03.2023",
                                         "15.03.2023"};
  for (size_t k = 0; k < codes.size(); ++k) EXPECT_EQ(r.book.Sheets[0].Text(0, int32_t(k)), want[k]) << codes[k];
}

// Cells in rows out of order, and a cell given twice, read as the records
// give them (the later value of a cell wins), in either format.
TEST(XlsWorkbookBounds, CellsOutOfOrderOrRepeatedReadAsTheirLastRecord) {
  testkit::TempDir dir;
  const std::vector<std::tuple<uint16_t, uint16_t, int>> given = {{2, 0, 1}, {2, 3, 2}, {0, 1, 3}, {2, 0, 4},
                                                                   {1, 5, 5}, {3, 3, 6}, {0, 0, 7}};
  const std::map<std::pair<int32_t, int32_t>, std::string> want = {
      {{0, 0}, "7"}, {{0, 1}, "3"}, {{1, 5}, "5"}, {{2, 0}, "4"}, {{2, 3}, "2"}, {{3, 3}, "6"}};
  biff::Book b;
  std::string records = biff::Dimensions(biff::kExcel97, 4, 6), xml;
  for (const auto& [row, column, value] : given) {
    records += biff::Number(row, column, 0, value);
    xml += "<row r=\"" + std::to_string(row + 1) + "\"><c r=\"" + char('A' + column) + std::to_string(row + 1) +
           "\"><v>" + std::to_string(value) + "</v></c></row>";
  }
  b.sheets = {{"Data", records}};
  for (const std::string& path : {WriteBiff(dir, "poradi.xls", b), WriteXlsx(dir, "poradi.xlsx", 1, xml)}) {
    const Read r = ReadBook(path);
    ASSERT_TRUE(r.ok) << path << " " << Cp1250ToUtf8(r.error);
    ASSERT_EQ(r.book.Sheets.size(), 1u);
    EXPECT_EQ(r.book.Sheets[0].Texts, want) << path;
    EXPECT_EQ(r.book.Sheets[0].Rows, 4);
    EXPECT_EQ(r.book.Sheets[0].Columns, 6);
  }
}

// Sheet entries that point at worksheet starts following one another
// without an end: each would read on over all the later ones. Every record
// read counts, so the book is refused once they pass what a workbook holds:
// a record for each cell it may hold and one for the cell's row, and a few
// hundred for each sheet.
std::string ChainedStarts(int sheets, int filler) {
  const std::string bof = biff::Record(0x0809, biff::Le16(0x0600) + biff::Le16(0x0010) + biff::Le16(0x0DBB) +
                                                   biff::Le16(0x07CC) + biff::Le32(0) + biff::Le32(6));
  const std::string head = biff::Record(0x0809, biff::Le16(0x0600) + biff::Le16(0x0005) + biff::Le16(0x0DBB) +
                                                    biff::Le16(0x07CC) + biff::Le32(0) + biff::Le32(6));
  auto entry = [](uint32_t offset) { return biff::Record(0x0085, biff::Le32(offset) + std::string(2, '\0') + std::string("\x01\x00L", 3)); };
  const size_t start = head.size() + size_t(sheets) * entry(0).size() + biff::Record(0x000A, "").size();
  std::string out = head;
  for (int k = 0; k < sheets; ++k) out += entry(uint32_t(start + size_t(k) * bof.size()));
  out += biff::Record(0x000A, "");
  for (int k = 0; k < sheets; ++k) out += bof;
  for (int k = 0; k < filler; ++k) out += biff::Record(0x0000, "");
  return out;
}

TEST(XlsWorkbookBounds, SheetEntriesAtChainedStartsAreRefused) {
  testkit::TempDir dir;
  const std::string few = dir / "few.xls", many = dir / "many.xls";
  testkit::WriteWholeFile(few, biff::CompoundFile("Workbook", ChainedStarts(3, 10)));
  testkit::WriteWholeFile(many, biff::CompoundFile("Workbook", ChainedStarts(int(kXlsMaxBookSheets), 3000)));
  const Read small = ReadBook(few);
  ASSERT_TRUE(small.ok) << Cp1250ToUtf8(small.error);
  EXPECT_EQ(small.book.Sheets.size(), 3u);
  // 1,024 entries walk some 3.6 million records: more than a book of a
  // million cells in 1,024 sheets has.
  const std::string some = dir / "some.xls";
  testkit::WriteWholeFile(some, biff::CompoundFile("Workbook", ChainedStarts(1024, 3000)));
  for (const std::string& path : {some, many}) {
    SCOPED_TRACE(path);
    const Read r = ReadBook(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kTooLarge);
    EXPECT_TRUE(r.book.Sheets.empty());
  }
}


// A workbook laid out from the text of its keys (testkit/workbook_keys.h).
Read ReadLaidOut(const std::string& text, bool binary) {
  testkit::TempDir dir;
  const std::string path = dir / (binary ? "k.xls" : "k.xlsx");
  if (binary) testkit::WriteWholeFile(path, testkit::workbookkeys::BiffFromKeyText(text));
  else testkit::workbookkeys::WriteXlsxFromKeyText(path, text);
  return ReadBook(path);
}

// Members that unpack, alone or together, to more XML than any book within
// the bounds holds are refused as too large before their parsing takes
// seconds or, held whole, hundreds of megabytes; a large book within them
// still reads.
TEST(XlsWorkbookBounds, MembersUnpackingPastWhatABookHoldsAreRefused) {
  const std::string mb20 = std::to_string(20 << 20), mb60 = std::to_string(60 << 20), mb100 = std::to_string(100 << 20);
  struct Case {
    std::string text;
    bool read;
  };
  const std::vector<Case> cases = {
      {"stylesBytes=" + mb20 + "\r\n", false},
      {"workbookBytes=" + mb20 + "\r\n", false},
      {"relsBytes=" + mb20 + "\r\n", false},
      {"sharedBytes=" + mb100 + "\r\n", false},
      {"sheets=1\r\nsheetBytes=" + mb100 + "\r\n*\r\n", false},
      {"sheets=2\r\nsheetBytes=" + mb60 + "\r\n*\r\nsheetBytes=" + mb60 + "\r\n*\r\n", false},
      {"stylesBytes=" + std::to_string(10 << 20) + "\r\nsheets=1\r\nsheetBytes=" + std::to_string(40 << 20) +
           "\r\nreference=B2\r\n*\r\n",
       true},
  };
  for (const Case& c : cases) {
    const Read r = ReadLaidOut(c.text, false);
    EXPECT_EQ(r.ok, c.read) << c.text;
    if (c.read) EXPECT_EQ(r.book.Sheets.at(0).Text(1, 1), "1") << c.text;
    else EXPECT_EQ(r.error, kTooLarge) << c.text;
  }
}

// A worksheet walks its cell elements, empty ones too, at most four times
// as many as the book may hold cells: more are refused before they take
// seconds; a sheet of as many empty cells as the book holds reads.
TEST(XlsWorkbookBounds, AWorksheetOfMoreEmptyCellsThanTheWalkGoesIsRefused) {
  const Read most = ReadLaidOut("sheets=1\r\ncells=" + std::to_string(kXlsMaxBookCells) + "\r\n*\r\n", false);
  EXPECT_TRUE(most.ok) << Cp1250ToUtf8(most.error);
  const Read past = ReadLaidOut("sheets=1\r\ncells=" + std::to_string(5 * kXlsMaxBookCells) + "\r\n*\r\n", false);
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.error, kTooLarge);
}

// The shared texts of a binary workbook are one table however many records
// hold them: several tables count together against the book's bound, so
// that repeating the table takes no more than the bound allows.
TEST(XlsWorkbookBounds, SharedTextsOfSeveralTablesCountTogether) {
  const std::string table = "strings=" + std::to_string(kXlsMaxBookCells * 3 / 5) + "\r\n";
  const Read one = ReadLaidOut(table, true);
  EXPECT_TRUE(one.ok) << Cp1250ToUtf8(one.error);
  const Read two = ReadLaidOut(table + table, true);
  EXPECT_FALSE(two.ok);
  EXPECT_EQ(two.error, kTooLarge);
}


// The elements of the shared texts are walked as a sheet's are, and
// bounded: at most two for each text the book may hold. A rich text of a
// million runs is refused before it takes seconds; a full table of plain
// texts, alone or with a sheet of as many empty cells as the book holds,
// reads.
TEST(XlsWorkbookBounds, TheElementsOfTheSharedTextsAreBounded) {
  const std::string cells = std::to_string(kXlsMaxBookCells), full = "strings=" + cells + "\r\n";
  struct Case {
    std::string text;
    bool read;
  };
  const std::vector<Case> cases = {
      {full, true},
      {full + "sheets=1\r\ncells=" + cells + "\r\n*\r\n", true},
      {"strings=1\r\nruns=" + std::to_string(kXlsMaxBookCells + 16) + "\r\n*\r\n", false},
  };
  for (const Case& c : cases) {
    const Read r = ReadLaidOut(c.text, false);
    EXPECT_EQ(r.ok, c.read) << c.text.substr(0, 40) << ": " << Cp1250ToUtf8(r.error);
    if (!c.read) {
      EXPECT_EQ(r.error, kTooLarge) << c.text.substr(0, 40);
    }
  }
}

// A record of a binary workbook runs on in as many continuation records as
// a stream of the largest size holds full ones; a longer chain of them (of
// empty ones, each held as a part of its record) is refused as damage.
TEST(XlsWorkbookBounds, ARecordRunningOnInMoreContinuationsThanAStreamHoldsIsRefused) {
  const Read most = ReadLaidOut("continues=65535\r\n", true);
  EXPECT_TRUE(most.ok) << Cp1250ToUtf8(most.error);
  const Read past = ReadLaidOut("continues=65536\r\n", true);
  EXPECT_FALSE(past.ok);
  EXPECT_EQ(past.error, Utf8ToCp1250("sešit je poškozen"));
}

}  // namespace
}  // namespace qvo
