// What the workbook readers of the XLS import take from the allocator,
// measured against what their bound accounts for (testkit/alloc/counting.h
// counts). A workbook's bound is its cells and their text bytes; each cell
// kept costs its map node beside its text. Inputs: the two fuzz targets'
// seeds and corpora, and generated workbooks whose sheet entries share one
// worksheet (read once, copied per entry).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "editor/xlsbook.h"
#include "platform/unzip.h"
#include "testkit/alloc/counting.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "testkit/shared_workbooks.h"
#include "testkit/workbook_keys.h"

#define QVO_TARGETS(X) X(xls_reader) X(xlsx_reader)
#define QVO_DECLARE(n)                           \
  extern "C" int Run_##n(const uint8_t*, size_t); \
  extern "C" int Seed_##n(int*, char***);
QVO_TARGETS(QVO_DECLARE)

namespace qvo {
namespace {

namespace counting = testkit::alloc;

// A kept cell: its map node (key, text object, links) beside its text.
constexpr int64_t kCellBytes = 96;
constexpr int64_t kBookBound = kXlsMaxBookCells * kCellBytes + kXlsMaxBookTextBytes;

int64_t BookCharge(const TXlsReadBook& book) {
  int64_t charged = 0;
  for (const TXlsReadSheet& s : book.Sheets) {
    charged += int64_t(s.Texts.size() + s.Unreadable.size()) * kCellBytes;
    for (const auto& cell : s.Texts) charged += int64_t(cell.second.size());
  }
  return charged;
}

// A refused read stops at its bound, which is all it has charged by then (the
// reader keeps its tally to itself); what it took is held to that.
counting::Measure ReadMeasured(const std::string& path, int64_t inputBytes) {
  int64_t charged = 0;
  counting::Measure m = counting::Counted([&] {
    ResetFailureState();
    TXlsReadBook book;
    std::string error;
    charged = ReadXlsWorkbook(path, book, error) ? BookCharge(book) : kBookBound;
  });
  m.charged = inputBytes + charged;
  return m;
}

TEST(WorkbookReadAllocation, FuzzInputsTakeAFixedMultipleOfTheirCharge) {
  testkit::TempDir dir;
#define QVO_ENTRY(n) {#n, Run_##n, Seed_##n},
  const counting::FuzzTarget targets[] = {QVO_TARGETS(QVO_ENTRY)};
  counting::Ratios worst;
  for (const counting::FuzzTarget& t : targets)
    counting::ForEachFuzzInput(t, dir.path() + "/" + t.name, [&](const std::string& name, const std::string& bytes) {
      const std::string path = dir / (std::string(t.name) == "xls_reader" ? "in.xls" : "in.xlsx");
      testkit::WriteWholeFile(path, bytes);
      worst.Check(t.name, name, bytes.size(), ReadMeasured(path, int64_t(bytes.size())),
                  int64_t(bytes.size()) + kBookBound);
    });
  worst.Report();
}

// Small files whose sheet entries all name one worksheet of 40 x 256 cells:
// read once, copied per entry, up to the book's bound and past it.
TEST(WorkbookReadAllocation, SharedWorksheetsTakeAFixedMultipleOfTheirCharge) {
  testkit::TempDir dir;
  counting::Ratios worst;
  for (int entries : {1, 10, 90, 100}) {
    const std::string xls = dir / ("shared" + std::to_string(entries) + ".xls");
    const std::string bytes = testkit::SharedSheetBiff(entries, 40);
    testkit::WriteWholeFile(xls, bytes);
    worst.Check("xls", xls, bytes.size(), ReadMeasured(xls, int64_t(bytes.size())), int64_t(bytes.size()) + kBookBound);
    const std::string xlsx = dir / ("shared" + std::to_string(entries) + ".xlsx");
    testkit::WriteSharedSheetXlsx(xlsx, entries, 40);
    const int64_t size = int64_t(testkit::ReadWholeFile(xlsx).size());
    worst.Check("xlsx", xlsx, size_t(size), ReadMeasured(xlsx, size), size + kBookBound);
  }
  worst.Report();
}

// A zip member states its unpacked size in the archive's headers; a workbook
// of a few hundred bytes whose workbook part claims 200 MB is refused as a
// damaged archive, and the claim takes no room before its data show it false.
TEST(WorkbookReadAllocation, AMemberClaimingMoreThanItPacksTakesNoRoom) {
  testkit::TempDir dir;
  const std::string path = dir / "claims.xlsx";
  testkit::deftext::WriteZip(path, {{"xl/workbook.xml", "<workbook/>"}});
  std::string bytes = testkit::ReadWholeFile(path);
  auto claim = [&](size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((200000000u >> (8 * i)) & 0xFF);
  };
  claim(22);                                   // the local header's unpacked size
  claim(bytes.find("PK\x01\x02") + 24);       // the central directory's
  testkit::WriteWholeFile(path, bytes);
  bool read = true;
  std::string error;
  const counting::Measure m = counting::Counted([&] {
    ResetFailureState();
    TXlsReadBook book;
    read = ReadXlsWorkbook(path, book, error);
  });
  EXPECT_FALSE(read);
  EXPECT_EQ(error, platform::UnzipErrorText(platform::kUnzipDamaged));
  EXPECT_LT(m.peak, int64_t(4) << 20) << "bytes alive at the peak, from " << bytes.size() << " bytes of file";
}


// A workbook's relationships that no sheet entry names (hundreds of
// thousands of them, in a member of a dozen megabytes) are passed over, not
// kept: what the read holds at its peak is the member and the parsing of it.
TEST(WorkbookReadAllocation, RelationshipsNoSheetEntryNamesTakeNoRoom) {
  testkit::TempDir dir;
  const std::string path = dir / "rels.xlsx";
  constexpr int kRelationships = 400000;
  testkit::workbookkeys::WriteXlsxFromKeyText(path, "relationships=" + std::to_string(kRelationships) + "\r\n");
  constexpr int64_t kMemberBytes = int64_t(kRelationships) * 28;  // "<Relationship Id=\"xNNNNNN\"/>"
  bool read = false;
  std::string error;
  const counting::Measure m = counting::Counted([&] {
    ResetFailureState();
    TXlsReadBook book;
    read = ReadXlsWorkbook(path, book, error);
  });
  EXPECT_TRUE(read) << error;
  // The member, and its characters as the XML reader decodes them.
  EXPECT_LT(m.peak, 4 * kMemberBytes) << "bytes alive at the peak";
}


// Each of thousands of sheet entries finds its worksheet member at once,
// not by going through the archive's list folding every name again: what
// the read takes for each sheet, all told, is the same for a book of
// thousands of sheets as for one of a few hundred.
TEST(WorkbookReadAllocation, ThousandsOfSheetEntriesFindTheirMembersWithoutGoingThroughTheList) {
  testkit::TempDir dir;
  auto perSheet = [&](int64_t sheets) {
    const std::string path = dir / ("sheets" + std::to_string(sheets) + ".xlsx");
    testkit::workbookkeys::WriteXlsxFromKeyText(path, "sheets=" + std::to_string(sheets) + "\r\n");
    bool read = false;
    std::string error;
    const counting::Measure m = counting::Counted([&] {
      ResetFailureState();
      TXlsReadBook book;
      read = ReadXlsWorkbook(path, book, error);
    });
    EXPECT_TRUE(read) << error;
    return double(m.total) / double(sheets);
  };
  const double few = perSheet(256), many = perSheet(kXlsMaxBookSheets);
  EXPECT_LT(many, 1.15 * few) << "bytes taken per sheet";
}

}  // namespace
}  // namespace qvo
