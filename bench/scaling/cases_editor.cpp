// The editor's loops: "z XLS" over a large area onto a large section, and
// the workbook readers on workbooks grown by rows.
#include <string>
#include <vector>

#include "bench/scaling/scaling.h"
#include "editor/xlsbook.h"
#include "editor/xlsexchange.h"
#include "testkit/biff_builder.h"
#include "testkit/process.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::scaling {
namespace {

long sink = 0;

// The statement fixture of the editor's tests, set up outside a test.
class Statement : public editortest::EditorTest {
 public:
  void TestBody() override {}
  // A classic section of Rows rows and two columns on page 1.
  void Build(int64_t rows) {
    SetUp();
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    Install(t);
    std::vector<editortest::PlaceSpec> places;
    for (int64_t r = 1; r <= rows; ++r)
      for (int c = 1; c <= 2; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "OA1R%05lldS%02d", (long long)r, c);
        places.push_back({name, 1, 128, int(r), c, 20.0f * float(c), 50, 15, 5, c == 1 ? "C1" : "C2"});
      }
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
    OpenDataEditor(nullptr, false);
    if (!DataEditor()) Fail("loop.xls_import_area", "the editor did not open");
  }
  void Close() {
    CloseDataEditor();
    TearDown();
  }
};

// N rows of a two-column section; the area is N rows by 512 columns, with
// the section's cells filled.
const Register xlsImport(
    "loop.xls_import_area", 25,
    [](int64_t n) {
      static Statement* statement = nullptr;
      if (statement) {
        statement->Close();
        delete statement;
      }
      statement = new Statement;
      statement->Build(n);
      auto sheet = std::make_shared<TXlsReadSheet>();
      sheet->Rows = int32_t(n);
      sheet->Columns = 512;
      for (int64_t r = 0; r < n; ++r)
        for (int c = 0; c < 2; ++c) sheet->Texts[{int32_t(r), c}] = std::to_string(r % 1000);
      // The places of a form map are bounded and one import is quick: each
      // run imports 32 times.
      return Work{{}, [sheet, n] {
                  for (int repeat = 0; repeat < 32; ++repeat) {
                    TXlsImportSelection sel;
                    sel.Left = 0;
                    sel.Top = 0;
                    sel.Right = 511;
                    sel.Bottom = int32_t(n - 1);
                    TakeXlsArea(sheet.get(), sel);
                    TXlsImportContext ctx;
                    ctx.Editor = DataEditor();
                    ctx.Field = 1;
                    ctx.Selection = &sel;
                    // The command counts first, asks, then writes.
                    if (const int32_t k = MapXlsAreaToSection(false, ctx); k != 2 * n) Fail("loop.xls_import_area", "count " + std::to_string(k) + " places " + std::to_string(GetFieldPlaceCount(CurrentTask)) + " field " + std::to_string(DataEditor() ? DataEditor()->CurrentField : -1));
                    MapXlsAreaToSection(true, ctx);
                    sink += long(ctx.Errors.size());
                  }
                  }};
    },
    16000);  // two places a row, and a form map holds at most 32767

// A workbook of N rows of five cells, saved by the program's own writer and
// read back by the reader of its kind.
Work WorkbookRead(const std::string& name, const std::string& extension, int64_t n) {
  TXlsBook book;
  book.Sheets.resize(1);
  book.Sheets[0].Name = "List1";
  for (int64_t r = 0; r < n; ++r)
    for (int c = 0; c < 5; ++c)
      book.Sheets[0].Cell(c, int32_t(r)).Text = c % 2 ? std::to_string(r * 7 + c) : "text " + std::to_string(r);
  const std::string path = Folder(name) + "kniha" + extension;
  std::string error;
  if (!SaveXlsBook(book, path, error)) Fail(name, error);
  return Work{{}, [path, name] {
                TXlsReadBook read;
                std::string error;
                if (!ReadXlsWorkbook(path, read, error)) Fail(name, error);
                sink += long(read.Sheets.size());
              }};
}

const Register xlsx("reader.workbook_xlsx", 200, [](int64_t n) { return WorkbookRead("reader.workbook_xlsx", ".xlsx", n); },
                    1000000);

// A workbook of N sheets of one name (one section placed N times), saved:
// each sheet's name is found beside those taken.
const Register sheetNames(
    "loop.workbook_sheet_names", 50,
    [](int64_t n) {
      auto book = std::make_shared<TXlsBook>();
      book->Sheets.resize(size_t(n));
      for (TXlsSheet& sheet : book->Sheets) {
        sheet.Name = "Oddil A1";
        sheet.Cell(0, 0).Text = "x";
      }
      const std::string path = Folder("loop.workbook_sheet_names") + "listy.xlsx";
      return Work{{}, [book, path] {
                    std::string error;
                    if (!SaveXlsBook(*book, path, error)) Fail("loop.workbook_sheet_names", error);
                  }};
    },
    100000);

// A binary workbook of N rows of numbers and formula results. A sheet holds
// at most 65,536 rows and one read is quick: each run reads eight times.
const Register xls(
    "reader.workbook_xls", 200,
    [](int64_t n) {
      namespace biff = testkit::biff;
      biff::Book b;
      std::string records = biff::Dimensions(biff::kExcel97, uint32_t(n), 4);
      for (int64_t r = 0; r < n; ++r)
        records += biff::Number(uint16_t(r), 0, 0, double(r) * 1.5) + biff::FormulaNumber(uint16_t(r), 1, double(r)) +
                   biff::MulRk(uint16_t(r), 2, 2, int32_t(r));
      b.sheets = {{"Data", records}};
      const std::string path = Folder("reader.workbook_xls") + "kniha.xls";
      testkit::WriteWholeFile(path, biff::CompoundFile("Workbook", b.Stream()));
      return Work{{}, [path, n] {
                    for (int repeat = 0; repeat < 8; ++repeat) {
                      TXlsReadBook read;
                      std::string error;
                      if (!ReadXlsWorkbook(path, read, error)) Fail("reader.workbook_xls", error);
                      if (read.Sheets.size() != 1 || read.Sheets[0].Rows != n)
                        Fail("reader.workbook_xls", "rows " + std::to_string(read.Sheets.empty() ? 0 : read.Sheets[0].Rows));
                      sink += long(read.Sheets[0].Texts.size());
                    }
                  }};
    },
    65535);

}  // namespace
}  // namespace qvo::scaling
