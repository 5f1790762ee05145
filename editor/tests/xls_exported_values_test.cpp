// What "do XLS" writes comes back through "z XLS" as it was: a value the
// workbook only shows (a blank answer) is exported and kept, and a workbook's
// date cell fills a date field whatever its picture.
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "editor/dataeditor.h"
#include "editor/formlibport.h"
#include "editor/xlsbook.h"
#include "editor/xlsexchange.h"
#include "platform/cp1250.h"
#include "tasks/fieldaccess.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/process.h"

namespace qvo::editortest {
namespace {

// A classic section of one row: a box, a text and a date shown as dd.mm.yy.
class XlsExportedValues : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    testkit::CheckField f;
    f.name = "FDY";
    f.type = 'D';
    f.length = 4;
    f.mask = "dd.mm.yy";
    t.fields.insert(t.fields.begin() + 4, f);
    ASSERT_NO_FATAL_FAILURE(Install(t));
    SetPlaces(CurrentTask, {{"OA1R01S01", 1, 128, 1, 1, 0, 50, 15, 5, "FB"},
                            {"OA1R01S02", 1, 128, 1, 2, 20, 50, 15, 5, "FC"},
                            {"OA1R01S03", 1, 128, 1, 3, 40, 50, 15, 5, "FDY"}});
    Add("25596641", "1203");
    // The form library's script: the row's cells from B3 on, as the form
    // holds them.
    FormLib().WriteXlsScript = [this](int32_t handle, const std::string& file, void (*refill)(int32_t, int32_t)) {
      std::ofstream out(file, std::ios::binary);
      out << "VolSlpVlevo=1\r\nVolRadNahore=2\r\nSheetNew=\"OA1\"\r\n";
      refill(0, 0);
      for (int c = 1; c <= 3; ++c)
        out << "CellGet=" << c << ",2\r\nCellText=\"" << Text(handle, 1, 128, 1, c) << "\"\r\nCellFree=\r\n";
      return 0;
    };
  }
  int M(const char* field) { return FindDbFieldByName(CurrentTask, field); }
  // The cells B3:D3 of Path laid onto the section from its first place.
  TXlsImportContext Import(const std::string& path) {
    TXlsReadBook book;
    std::string error;
    EXPECT_TRUE(ReadXlsWorkbook(path, book, error)) << error;
    TXlsImportSelection sel;
    sel.Left = 1;
    sel.Right = 3;
    sel.Top = sel.Bottom = 2;
    TakeXlsArea(book.Sheets.empty() ? nullptr : &book.Sheets[0], sel);
    TXlsImportContext ctx;
    ctx.Editor = DataEditor();
    ctx.Field = 1;
    ctx.Selection = &sel;
    MapXlsAreaToSection(true, ctx);
    return ctx;
  }
};

// A task program's field write answers a box or a text with a blank (IN
// '0'): "do XLS" exports the statement, and "z XLS" of that workbook leaves
// every value and flag as it was.
TEST_F(XlsExportedValues, ABlankAnswerIsExportedAndComesBackAsItWas) {
  TDataEditor& ed = Open();
  for (const char* blank : {"FB", "FC"}) {
    SCOPED_TRACE(blank);
    Set("FB", "x");
    Set("FC", "abc");
    Set("FDY", "15.06.1990");
    for (const char* f : {"FB", "FC", "FDY"}) SetValIN(M(f), '0');
    Set(blank, " ");
    ed.UpdatePageFieldTexts(1);
    const std::string record(reinterpret_cast<const char*>(Complex()->Buffer), size_t(Complex()->RecordLength()));
    std::filesystem::remove(dir / "Vykaz.xlsx");
    ui.Clear();
    ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
    ui.Queue(ui::YesNoAnswer::No);
    bool modified = false;
    ed.RunEditorCommand(kCmdToXls, modified);
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts().back(), Cz("Export do XLS proveden.")) << Cp1250ToUtf8(ui.Texts().back());
    ASSERT_TRUE(std::filesystem::exists(dir / "Vykaz.xlsx"));
    const TXlsImportContext ctx = Import(dir / "Vykaz.xlsx");
    EXPECT_TRUE(ctx.Errors.empty()) << ::testing::PrintToString(ctx.Errors);
    EXPECT_FALSE(ctx.Changed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Complex()->Buffer), size_t(Complex()->RecordLength())), record);
    for (const char* f : {"FB", "FC", "FDY"}) EXPECT_EQ(GetValIN(M(f)), '0') << f;
  }
}

// A screen text that cannot be given back after a workbook that was saved:
// the user learns both, that the export was done and then why the screen
// may still show an exported value.
TEST_F(XlsExportedValues, ASavedBookIsReportedThoughAScreenTextCannotBeGivenBack) {
  TDataEditor& ed = Open();
  Set("FC", "abc");
  ed.UpdatePageFieldTexts(1);
  int refusals = 0;
  const auto script = FormLib().WriteXlsScript;
  FormLib().WriteXlsScript = [&, script](int32_t handle, const std::string& file, void (*refill)(int32_t, int32_t)) {
    // The values the export shows differ from the screen's.
    Set("FC", "xyz");
    return script(handle, file, refill);
  };
  // The form refuses texts once the book is saved.
  std::filesystem::remove(dir / "Vykaz.xlsx");
  const auto write = FormLib().WriteFieldText;
  FormLib().WriteFieldText = [&, write](int32_t handle, int32_t page, int32_t object, int32_t row, int32_t column,
                                        const std::string& text, const std::string* legend, void** table,
                                        int32_t* number) {
    if (std::filesystem::exists(dir / "Vykaz.xlsx") && refusals++ == 0) throw std::runtime_error("form closed");
    return write(handle, page, object, row, column, text, legend, table, number);
  };
  ui.Clear();
  ui.Queue(std::optional<std::string>(dir / "Vykaz.xls"));
  ui.Queue(ui::YesNoAnswer::No);
  bool modified = false;
  ed.RunEditorCommand(kCmdToXls, modified);
  ASSERT_GT(refusals, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "Vykaz.xlsx"));
  std::vector<std::string> told;
  for (const std::string& t : ui.Texts())
    if (t == Cz("Export do XLS proveden.") || t.find("form closed") != std::string::npos) told.push_back(t);
  EXPECT_EQ(told, (std::vector<std::string>{Cz("Export do XLS proveden."), "form closed"}))
      << ::testing::PrintToString(ui.Texts());
  EXPECT_TRUE(ErrorText.empty());
}

// A workbook's date cell, shown with a two- or four-digit year, fills the
// date field whose picture is dd.mm.yy with its day; a text cell in the
// picture's form too.
TEST_F(XlsExportedValues, ADateCellFillsADateFieldOfAnyPicture) {
  Open();
  Set("FDY", "01.01.2000");
  const std::string path = dir / "datum.xlsx";
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {{"'DD.MM.YY'", "15.06.1990"}, {"'DD.MM.YYYY'", "15.06.1990"}, {"None", "16.06.1990"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string out;
    ASSERT_EQ(testkit::RunPython(std::string("import datetime, sys, openpyxl\n"
                                             "wb = openpyxl.Workbook()\n"
                                             "fmt = ") + c.format + "\n"
                                             "c = wb.active.cell(row=3, column=4)\n"
                                             "c.value = datetime.date(1990, 6, 15) if fmt else '16.06.90'\n"
                                             "if fmt: c.number_format = fmt\n"
                                             "wb.save(sys.argv[1])\n",
                                 {path}, &out),
              0)
        << out;
    Set("FDY", "01.01.2000");
    const TXlsImportContext ctx = Import(path);
    EXPECT_TRUE(ctx.Errors.empty()) << ::testing::PrintToString(ctx.Errors);
    const std::string got = Get("FDY");
    Set("FDY", c.want);
    EXPECT_EQ(got, Get("FDY"));
    EXPECT_EQ(GetValIN(M("FDY")), kInFilled);
  }
}

}  // namespace
}  // namespace qvo::editortest
