// Round trips of the XLS exchange over generated values: the form library's
// worksheet command script read by the export, and a section's values
// through "do XLS" (the script, the workbook) and back through "z XLS".
#include <QGuiApplication>
#include <cstring>
#include <filesystem>
#include <limits>

#include "editor/fieldtext.h"
#include "editor/xlsexchange.h"
#include "editor/editorcommands.h"
#include "platform/realcodec.h"
#include "tasks/fieldaccess.h"
#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/expxls.h"
#include "formlib/oddil.h"
#include "formlib/statement.h"
#include "formlib/table.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/hex.h"
#include "testkit/roundtrip_cases.h"

namespace qvo::editortest {
namespace {

using formlib::TVykOddil;
using formlib::TVykPole;
using formlib::TVykTable;

// A block of Texts.size() rows and one column, field n in row n.
void Column(TVykTable& t, TVykPole& pole, const std::vector<std::string>& texts, uint32_t firstField) {
  t.Lin = int32_t(texts.size());
  t.Col = 1;
  t.XLen = 20;
  t.LinHei = 5;
  t.YLen = 5.0f * float(t.Lin);
  ASSERT_EQ(t.MakeArrays(), 0);
  t.Pole = &pole;
  t.OwnsPole = 0;
  for (size_t r = 0; r < texts.size(); ++r) {
    t.Matx[r] = firstField + uint32_t(r);
    ASSERT_EQ(pole.SetText(int32_t(firstField + r), texts[r]), 0);
  }
}

// A statement of classic sections, one a Section call, each with a one-cell
// upper and left block and a main grid of one column.
struct ScriptStatement {
  formlib::TVykKresli painter;
  formlib::TVykaz statement{&painter, 3};
  std::vector<std::unique_ptr<TVykPole>> poles;
  ScriptStatement() { statement.doc.AddPage(0); }
  TVykOddil* Section(const std::string& ident, const std::string& title, const std::vector<std::string>& cells,
                     const std::string& upper = "h", const std::string& left = "l") {
    poles.push_back(std::make_unique<TVykPole>());
    TVykPole& pole = *poles.back();
    pole.EnsureFields(int64_t(cells.size()) + 2);
    auto* s = new TVykOddil();
    s->Ident = ident;
    s->Nazev = title;
    s->Listu = 0;
    s->Predsl = 0;
    Column(s->HBlok, pole, {upper}, 1);
    Column(s->LBlok, pole, {left}, 2);
    Column(s->Hlava, pole, cells, 3);
    EXPECT_EQ(statement.doc.AddObject(s, 0), 0);
    return s;
  }
  // The script written and carried out on a book in memory.
  void Run(const std::string& path, TXlsExportState& state) {
    ASSERT_EQ(formlib::WriteWorksheetScript(path, statement, nullptr), 0) << formlib::LibError();
    ASSERT_TRUE(RunXlsScript(state, path, path + ".xlsx", false)) << ErrorText;
    ASSERT_TRUE(state.Book);
  }
};

// What a cell of the book holds ("<none>" for no cell).
std::string BookText(const TXlsSheet& sheet, int32_t column, int32_t row) {
  auto it = sheet.Cells.find({row, column});
  return it == sheet.Cells.end() ? "<none>" : it->second.Text;
}

// Every generated text as a section's name, its title, the texts of its
// blocks and of its grid's cell: the book the export builds from the script
// holds each as the writer wrote it, its control characters flattened and
// the form's marks left out (the name as a workbook's sheet may hold it).
TEST(XlsScriptTexts, GeneratedSectionTextsReachTheBookAsWritten) {
  ui::ScriptedUi ui;
  testkit::TempDir dir;
  ScriptStatement st;
  const auto cases = testkit::TextCases(255);
  std::vector<std::string> cells;
  for (const auto& c : cases) cells.push_back(c.value);
  // One section per case for its name and title; one holding every case
  // in its grid.
  for (const auto& c : cases) st.Section(c.value.substr(0, 8), c.value, {c.value}, c.value, c.value);
  st.Section("V", "", cells);
  TXlsExportState state;
  st.Run(dir / "t.script", state);
  ASSERT_EQ(state.Book->Sheets.size(), cases.size() + 1);
  // A field's text is a text of the C interface: it ends at a zero byte.
  auto shown = [](const std::string& t) {
    return formlib::FlattenControls(formlib::StripMarks(t.substr(0, t.find('\0')), 65535));
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const TXlsSheet& sheet = state.Book->Sheets[i];
    const std::string name = formlib::FlattenControls(cases[i].value.substr(0, 8));
    EXPECT_EQ(testkit::HexOf(BookText(sheet, 0, 0)), testkit::HexOf(name));
    // The first '/' of a sheet's name (the instance's number) becomes '-'.
    std::string sheetName = name;
    if (name.find('/') != std::string::npos) sheetName[name.find('/')] = '-';
    EXPECT_EQ(testkit::HexOf(sheet.Name), testkit::HexOf(sheetName));
    EXPECT_EQ(testkit::HexOf(BookText(sheet, 2, 0)), testkit::HexOf(formlib::FlattenControls(cases[i].value)));
    EXPECT_EQ(testkit::HexOf(BookText(sheet, 2, 2)), testkit::HexOf(shown(cases[i].value)));  // upper block
    EXPECT_EQ(testkit::HexOf(BookText(sheet, 1, 3)), testkit::HexOf(shown(cases[i].value)));  // left block
    EXPECT_EQ(testkit::HexOf(BookText(sheet, 2, 3)), testkit::HexOf(shown(cases[i].value)));  // grid
    const TXlsSheet& all = state.Book->Sheets.back();
    EXPECT_EQ(testkit::HexOf(BookText(all, 2, 3 + int32_t(i))), testkit::HexOf(shown(cases[i].value)));
  }
}

// A classic section A1 of one row whose cells show every field type.
class XlsValueRoundTrip : public EditorTest {
 protected:
  static constexpr const char* kFields[] = {"FB", "FC", "FD", "FI", "FO", "FP", "FR", "FS", "FX"};
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(Task("vyk", "vyk.v01")));
    std::vector<PlaceSpec> places;
    for (int c = 0; c < 9; ++c) {
      char name[16];
      std::snprintf(name, sizeof name, "OA1R01S%02d", c + 1);
      places.push_back({name, 1, 128, 1, c + 1, float(20 * c), 50, 15, 5, kFields[c]});
    }
    SetPlaces(CurrentTask, places);
    Add("25596641", "1203");
  }
  static int PlaceOf(char type) {
    for (int c = 0; c < 9; ++c)
      if (kFields[c][1] == type) return c + 1;
    return 0;
  }
  static uint8_t* Stored(int place, int32_t& number, uint8_t& length) {
    char type = 0;
    uint8_t decimals = 0;
    return FieldInfoByName(Complex(), kFields[place - 1], type, number, decimals, length);
  }
};

struct ValueCase {
  char type;
  std::string label, bytes;
  char in;
};

// Every generated value of every field type with the flag '0', and one value
// of each type with each other flag, in its field of the section. Its text
// on the form goes through the form library's script into a workbook, which
// is saved and read. "z XLS" takes the cell into the field: over the value
// it was exported from, the field keeps its bytes and its flag whatever they
// are (a value no text reads as included); over something else the plain
// values come back, a number and a box as the form shows them.
TEST_F(XlsValueRoundTrip, GeneratedValuesComeBackThroughTheWorkbook) {
  TDataEditor& ed = Open();
  std::vector<ValueCase> cases;
  for (const auto& c : testkit::StoredCases(10)) cases.push_back({c.type, c.label, c.bytes, '0'});
  const std::pair<const char*, const char*> plain[] = {{"FB", "x"},   {"FC", "abc"},  {"FD", "29.02.2024"},
                                                        {"FI", "-7"},  {"FO", "2.5"},  {"FP", "12"},
                                                        {"FR", "0.25"}, {"FS", "1.5"}, {"FX", "3.125"}};
  for (const auto& [field, value] : plain)
    for (const char in : {'0', '1', '2', '9'}) {
      Set(field, value);
      cases.push_back({field[1], value, Get(field), in});
    }
  auto put = [&](const ValueCase& c, bool sentinel) {
    int32_t number = 0;
    uint8_t length = 0;
    uint8_t* v = Stored(PlaceOf(c.type), number, length);
    EXPECT_EQ(size_t(length), c.bytes.size()) << c.type;
    const bool keeps = c.in == '2' || c.in == '9';
    if (sentinel && !keeps)
      std::memset(v, 0x55, length);
    else
      std::memcpy(v, c.bytes.data(), length);
    SetValIN(number, sentinel && !keeps ? '0' : c.in);
    return v;
  };
  for (const char* f : kFields) SetValIN(FindDbFieldByName(CurrentTask, f), '1');
  std::vector<std::string> texts;
  for (const ValueCase& c : cases) {
    put(c, false);
    ed.UpdatePageFieldTexts(1);
    texts.push_back(Text(1, 1, 128, 1, PlaceOf(c.type)));
    SetValIN(FindDbFieldByName(CurrentTask, kFields[PlaceOf(c.type) - 1]), '1');
  }
  ScriptStatement st;
  st.Section("A1", "", texts);
  TXlsExportState state;
  st.Run(dir / "v.script", state);
  std::string error;
  ASSERT_TRUE(SaveXlsBook(*state.Book, dir / "v.xlsx", error)) << error;
  TXlsReadBook book;
  ASSERT_TRUE(ReadXlsWorkbook(dir / "v.xlsx", book, error)) << error;
  auto takeCell = [&](size_t i, int place) {
    TXlsImportSelection sel;
    sel.Left = sel.Right = 2;
    sel.Top = sel.Bottom = 3 + int32_t(i);
    TakeXlsArea(&book.Sheets[0], sel);
    TXlsImportContext ctx;
    ctx.Editor = &ed;
    ctx.Field = place;
    ctx.Selection = &sel;
    MapXlsAreaToSection(true, ctx);
    return ctx;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const ValueCase& c = cases[i];
    SCOPED_TRACE(std::string(1, c.type) + " " + c.label + " IN" + c.in + " shown '" + texts[i] + "'");
    const int place = PlaceOf(c.type);
    const int m = FindDbFieldByName(CurrentTask, kFields[place - 1]);
    const TFieldDescr& d = CurrentTask->FieldTable->Fields[size_t(m - 1)];
    const auto* want = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // Over the value it was exported from: an answer stays as it was (a
    // field without one keeps having none).
    uint8_t* v = put(c, false);
    const TXlsImportContext same = takeCell(i, place);
    if (c.in != '1') {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(v), c.bytes.size()), c.bytes);
      EXPECT_FALSE(same.Changed);
    }
    EXPECT_EQ(GetValIN(m), c.in);
    // A field only to read is listed as such.
    EXPECT_TRUE(same.Errors.empty() || c.in == '2' || c.in == '9') << ::testing::PrintToString(same.Errors);
    // Over something else: a plain value comes back.
    if (i >= cases.size() - std::size(plain) * 4) {
      v = put(c, true);
      const TXlsImportContext other = takeCell(i, place);
      EXPECT_EQ(GetValIN(m), c.in);
      EXPECT_TRUE(other.Errors.empty() || c.in == '2' || c.in == '9') << ::testing::PrintToString(other.Errors);
      if (c.in != '1') {
        if (std::string_view("BORSX").find(c.type) != std::string_view::npos)
          EXPECT_EQ(FormValueText(v, c.type, d.Length, d.Decimals, ""), FormValueText(want, c.type, d.Length, d.Decimals, ""));
        else
          EXPECT_EQ(std::string(reinterpret_cast<char*>(v), c.bytes.size()), c.bytes);
      }
    }
    SetValIN(m, '1');
  }
}

}  // namespace
}  // namespace qvo::editortest
