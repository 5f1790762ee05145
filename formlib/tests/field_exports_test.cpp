// The field exports on a page with a classic section, a table, a free
// section (a v-field and a table inside) and a plain text: texts written
// by place and by the returned token, the lookup's codes, the extra texts
// of a row, the field information for the foreign system, the local help
// and the worksheet script.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "formlib/deklar.h"
#include "formlib/extension.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/oddil.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/vodil.h"
#include "formlib/vpole.h"
#include "formlib/ziparch.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/kzortree.h"

namespace qvo::formlib {
namespace {

namespace sec = testkit::section;

// Object numbers on the page.
constexpr int32_t kSection = 1, kTable = 2, kFree = 3, kText = 4;

// Page Page of the form painted on the screen at 127 dpi (5 pixels to the mm).
constexpr double kPixelsPerMm = 5;
QImage Painted(int32_t handle, int32_t page) {
  QImage img(int(210 * kPixelsPerMm), int(297 * kPixelsPerMm), QImage::Format_RGB32);
  img.setDotsPerMeterX(int(kPixelsPerMm * 1000));
  img.setDotsPerMeterY(int(kPixelsPerMm * 1000));
  img.fill(Qt::white);
  QPainter p(&img);
  EXPECT_EQ(KresliPozadiKzor(handle, reinterpret_cast<KzorCanvas*>(&p), page, 0, 0), 0);
  return img;
}

// Whether the pixels that differ between Before and After (some must) all
// lie inside Rect (mm on the page, 0.5 mm to spare).
testing::AssertionResult ChangedOnlyInside(const QImage& before, const QImage& after, const RectMm& rect) {
  int x0 = after.width(), y0 = after.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < after.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
    for (int x = 0; x < after.width(); ++x)
      if (a[x] != b[x]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  if (x1 < 0) return testing::AssertionFailure() << "nothing changed";
  const double m = 0.5 * kPixelsPerMm;
  if (x0 < rect.left * kPixelsPerMm - m || x1 > rect.right * kPixelsPerMm + m || y0 < rect.top * kPixelsPerMm - m ||
      y1 > rect.bottom * kPixelsPerMm + m)
    return testing::AssertionFailure() << "changed " << x0 / kPixelsPerMm << "," << y0 / kPixelsPerMm << " to "
                                       << x1 / kPixelsPerMm << "," << y1 / kPixelsPerMm << " mm, outside "
                                       << rect.left << "," << rect.top << " to " << rect.right << "," << rect.bottom;
  return testing::AssertionSuccess();
}

// A cell of Grid on the page, the grid's millimetres scaled by (Sx, Sy)
// from (X, Y).
RectMm CellOnPage(const TVykTable& grid, int32_t row, int32_t col, float x, float y, float sx, float sy) {
  return {x + grid.ColX[size_t(col)] * sx, y + grid.HorD[size_t(row)] * sy, x + grid.ColRight(col) * sx,
          y + grid.HorD[size_t(row) + 1] * sy};
}

class FieldExports : public ::testing::Test {
 protected:
  void SetUp() override {
    UzavriPozadiKzor();
    testkit::kzortree::WriteFieldsForm(dir.path(), &layout);

    int32_t pages = 0, r1 = 0, r2 = 0;
    ASSERT_EQ(OtevriPozadiKzor(&handle, nullptr, "", dir.path().c_str(), "POLE.V01", &pages, &r1, &r2, 0, "/x/qvo32"),
              0)
        << (ui.Texts().size() > 1 ? ui.Texts()[1] : "");
    ui.Clear();
    ASSERT_EQ(FindForm(handle, slot), 0);
    TVykSetPage* page = slot->statement->doc.Page(0);
    ASSERT_EQ(page->objects.Count(), 4);
    section = static_cast<TVykOddil*>(FindPageObject(*slot->statement, 1, kSection * 64));
    table = static_cast<TVykTable*>(FindPageObject(*slot->statement, 1, kTable * 64));
    free = static_cast<TVykVodil*>(FindPageObject(*slot->statement, 1, kFree * 64));
    ASSERT_EQ(section->TypeLetter, 'O');
    ASSERT_EQ(table->TypeLetter, 'T');
    ASSERT_EQ(free->TypeLetter, 'G');
  }
  void TearDown() override {
    UzavriPozadiKzor();
    ResetLibraryState();
  }
  int32_t Write(int32_t code, int32_t row, int32_t col, const std::string& text, const uint8_t* extra = nullptr,
                void** token = nullptr, int32_t* field = nullptr, int32_t page = 1) {
    void* none = nullptr;
    int32_t number = 0;
    return ZapisTextPoleKzor(handle, page, code, row, col, text.c_str(), extra, token ? token : &none,
                             field ? field : &number);
  }
  std::string Body(int32_t row, int32_t col) { return section->Fields->GetText(layout.hlava[row][col]); }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  sec::Layout layout;
  int32_t handle = 0;
  FormSlot* slot = nullptr;
  TVykOddil* section = nullptr;
  TVykTable* table = nullptr;
  TVykVodil* free = nullptr;
};

TEST_F(FieldExports, TextsGoIntoTheFieldsOfEveryKindOfObject) {
  const int32_t data = section->Predsl + 1;  // the first data column of the body
  EXPECT_EQ(Write(kSection * 64, 1, data, "111"), 0);
  EXPECT_EQ(Body(1, data), "111");
  // Object numbers 0 and 1 both name the first object.
  EXPECT_EQ(Write(0, 2, data, "222"), 0);
  EXPECT_EQ(Body(2, data), "222");
  EXPECT_EQ(Write(kTable * 64, 1, 0, "tabulka"), 0);
  EXPECT_STREQ(table->Pole->GetText(3), "tabulka");
  // Inside the free section: the v-field by its sub-index (answer = row id),
  // the table after it.
  EXPECT_EQ(Write(kFree * 64 + 1, 1, 0, "odpoved"), 0);
  auto* vfield = static_cast<TVykVpole*>(free->InnerPage()->objects.First());
  ASSERT_EQ(vfield->TypeLetter, 'V');
  EXPECT_EQ(vfield->OdpLeg[1]->OwnText, "odpoved");
  EXPECT_EQ(Write(kFree * 64 + 2, 0, 2, "vnitrni"), 0);
  EXPECT_TRUE(ui.Texts().empty());

  // Painted and printed, the texts stand on the page.
  std::string pdf = dir / "pole.pdf";
  KzorPrintSettings s{};
  s.size = sizeof s;
  s.paper = 9;
  std::snprintf(s.outputFile, sizeof s.outputFile, "%s", pdf.c_str());
  ASSERT_EQ(TiskniPozadiKzorSpec(handle, 1, 1, 0, nullptr, &s), 0);
  std::vector<PageWords> words = PdfWords(pdf, dir / "pole.html");
  ASSERT_EQ(words.size(), 1u);
  for (const char* w : {"111", "222", "tabulka", "vnitrni"}) EXPECT_EQ(words[0].count(w), 1u) << w;
}

TEST_F(FieldExports, WrittenTextsArePaintedOnTheScreenInTheirCells) {
  const int32_t data = section->Predsl + 1;
  auto* vfield = static_cast<TVykVpole*>(free->InnerPage()->objects.First());
  ASSERT_EQ(vfield->TypeLetter, 'V');
  auto* inner = static_cast<TVykTable*>(TMyList::Next(TMyList::Next(vfield)));
  ASSERT_EQ(inner->TypeLetter, 'T');
  const TVykText& answer = *vfield->OdpLeg[1];
  struct Case {
    int32_t code, row, col;
    RectMm cell;
  } cases[] = {
      {kSection * 64, 2, data, CellOnPage(section->Hlava, 2, data, section->XOrg, section->YOrg, section->ScaleX,
                                          section->ScaleY)},
      {kTable * 64, 1, 0, CellOnPage(*table, 1, 0, 0, 0, 1, 1)},
      {kFree * 64 + 1, 1, 0,
       {free->XOrg + answer.XOrg * free->ScaleX, free->YOrg + answer.YOrg * free->ScaleY,
        free->XOrg + (answer.XOrg + answer.XLen) * free->ScaleX, free->YOrg + (answer.YOrg + answer.YLen) * free->ScaleY}},
      {kFree * 64 + 2, 0, 2, CellOnPage(*inner, 0, 2, free->XOrg, free->YOrg, free->ScaleX, free->ScaleY)},
  };
  for (const Case& c : cases) {
    const QImage before = Painted(handle, 1);
    ASSERT_EQ(Write(c.code, c.row, c.col, "888"), 0);
    EXPECT_TRUE(ChangedOnlyInside(before, Painted(handle, 1), c.cell)) << c.code;
  }
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(FieldExports, LookupCodes) {
  struct Case {
    int32_t page, code, row, col, result;
  };
  const int32_t data = section->Predsl + 1;
  for (const Case& c : std::vector<Case>{
           {2, kSection * 64, 1, data, 4},            // no such page
           {0, kSection * 64, 1, data, 4},
           {1, 9 * 64, 0, 0, 4},                      // past the last object
           {1, kSection * 64, 99, data, 6},           // outside the body grid
           {1, kSection * 64, 1, -1, 6},
           {1, kTable * 64, 2, 0, 6},
           {1, kTable * 64, 1, 1, 9},                 // the table's empty cell
           {1, kFree * 64 + 1, 2, 0, 5},              // no second further answer
           {1, kFree * 64 + 1, -1, 0, 5},
           {1, kFree * 64 + 2, 0, 3, 6},
           {1, kFree * 64 + 5, 0, 0, 7},              // no v-field or table with the sub-index
           {1, kText * 64, 0, 0, 8},
       }) {
    EXPECT_EQ(Write(c.code, c.row, c.col, "x", nullptr, nullptr, nullptr, c.page), c.result)
        << c.page << " " << c.code << " " << c.row << " " << c.col;
  }
  EXPECT_TRUE(ui.Texts().empty());
  void* none = nullptr;
  int32_t field = 0;
  EXPECT_EQ(ZapisTextPoleKzor(0, 1, 64, 0, 0, "x", nullptr, &none, &field), 3);
  EXPECT_EQ(ZapisTextPoleKzor(7, 1, 64, 0, 0, "x", nullptr, &none, &field), 3);
}

TEST_F(FieldExports, ACellWithoutAFieldIsShownInABoxAndRefused) {
  const int32_t data = section->Predsl + 1;
  section->Hlava.SetField(1, data, 0);
  EXPECT_EQ(Write(kSection * 64, 1, data, "x"), 9);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], "ZapisTextPoleKzor: w=0, CisloStr=1, CisloObj=1, Id1=1, Id2=" + std::to_string(data) +
                               ", Col=" + std::to_string(section->Hlava.Col) +
                               ", Lin=" + std::to_string(section->Hlava.Lin));
}

TEST_F(FieldExports, TheReturnedTokenWritesWithoutALookupAndOnlyItIs) {
  const int32_t data = section->Predsl + 1;
  void* token = nullptr;
  int32_t field = 0;
  ASSERT_EQ(Write(kSection * 64, 1, data, "prvni", nullptr, &token, &field), 0);
  EXPECT_EQ(token, static_cast<void*>(section->Fields));
  EXPECT_EQ(field, layout.hlava[1][data]);
  // Handed back, the token and field are written whatever the place says.
  EXPECT_EQ(Write(9 * 64, 0, 0, "znovu", nullptr, &token, &field), 0);
  EXPECT_EQ(Body(1, data), "znovu");
  // A field table this form did not hand out, or a field beyond it, is looked up.
  TVykPole foreign;
  void* forged = &foreign;
  EXPECT_EQ(Write(9 * 64, 0, 0, "cizi", nullptr, &forged, &field), 4);
  int32_t beyond = section->Fields->FieldCount() + 1;
  EXPECT_EQ(Write(9 * 64, 0, 0, "cizi", nullptr, &token, &beyond), 4);
  EXPECT_EQ(Body(1, data), "znovu");
}

TEST_F(FieldExports, ExtraTextsFillTheRowsLegendAndBodyColumns) {
  const int32_t legend = section->LBlok.Col, body = section->Hlava.Col, data = section->Predsl + 1;
  std::vector<uint8_t> extra = {4};
  auto add = [&](int column, const std::string& text) {
    extra.push_back(uint8_t(column));
    extra.push_back(uint8_t(text.size()));
    extra.insert(extra.end(), text.begin(), text.end());
  };
  add(0, "nic");                          // skipped
  add(1, "legenda");                      // the row's first legend column
  add(legend + data + 2, "druhy");        // the body's second data column
  add(legend + body + 1, "mimo");         // beyond: skipped
  ASSERT_EQ(Write(kSection * 64, 1, data, "hodnota", extra.data()), 0);
  EXPECT_EQ(Body(1, data), "hodnota");
  EXPECT_STREQ(section->Fields->GetText(layout.lblok[1][0]), "legenda");
  EXPECT_EQ(Body(1, data + 1), "druhy");
  // A row outside the legend grid takes no extra text.
  std::vector<uint8_t> one = {1, 1, 3, 'x', 'y', 'z'};
  EXPECT_EQ(Write(kSection * 64, 99, data, "x", one.data()), 6);
}

TEST_F(FieldExports, FieldInformation) {
  struct Result {
    int32_t code;
    std::string kind, section, row, column, rowLegend, columnLegend;
  };
  auto info = [&](int32_t page, int32_t code, int32_t row, int32_t col) {
    char kind[KZOR_KIND_SIZE] = "?", sec[KZOR_INFO_SIZE] = "?", r[KZOR_INFO_SIZE] = "?", c[KZOR_INFO_SIZE] = "?",
         rl[KZOR_INFO_SIZE] = "?", cl[KZOR_INFO_SIZE] = "?";
    Result x;
    x.code = ZiskejInfoPoleKzor(handle, page, code, row, col, kind, sec, r, c, rl, cl);
    x.kind = kind, x.section = sec, x.row = r, x.column = c, x.rowLegend = rl, x.columnLegend = cl;
    return x;
  };
  const int32_t data = section->Predsl + 1;
  Result o = info(1, kSection * 64, 2, data);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.kind, "O");
  EXPECT_EQ(o.section, "A001");
  EXPECT_EQ(o.row, section->Fields->GetText(layout.hlava[2][section->Predsl]));
  EXPECT_EQ(o.column, section->Fields->GetText(layout.hlava[0][data]));
  // Three legend cells of one field: its text once, then the separators.
  EXPECT_EQ(o.rowLegend, std::string(section->Fields->GetText(layout.lblok[2][0])) + ", , ");
  EXPECT_FALSE(o.rowLegend.empty());
  // The first two of three legend cells share a field, the third has its
  // own: "A, , C". Cells of no field, or of one beyond the field table, add
  // nothing while the legend is still empty.
  const uint32_t own = uint32_t(section->Fields->FieldCount()) + 1;
  ASSERT_EQ(section->Fields->EnsureFields(own), 0);
  section->Fields->SetText(int32_t(own), "C");
  section->Fields->SetText(layout.lblok[2][0], "A");
  section->LBlok.SetField(2, 2, own);
  EXPECT_EQ(info(1, kSection * 64, 2, data).rowLegend, "A, , C");
  section->LBlok.SetField(2, 0, 0);
  EXPECT_EQ(info(1, kSection * 64, 2, data).rowLegend, "A, C");
  section->LBlok.SetField(2, 1, own + 1);
  EXPECT_EQ(info(1, kSection * 64, 2, data).rowLegend, "C");

  // The free section: the row id is the v-field's place in its list, the
  // column id its answer.
  void* none = nullptr;
  int32_t field = 0;
  ASSERT_EQ(ZapisTextPoleKzor(handle, 1, kFree * 64 + 1, 0, 0, "Ano", nullptr, &none, &field), 0);
  Result g = info(1, kFree * 64 + 1, 1, 0);
  EXPECT_EQ(g.code, 0);
  EXPECT_EQ(g.kind, "G");
  EXPECT_EQ(g.section, "A1");
  EXPECT_EQ(g.row, "00");
  EXPECT_EQ(g.rowLegend, "Ano");
  Result past = info(1, kFree * 64, 1, 7);  // an answer past the v-field's: empty legend
  EXPECT_EQ(past.code, 0);
  EXPECT_EQ(past.rowLegend, "");

  for (const auto& [page, code, row, col, result] : std::vector<std::tuple<int, int, int, int, int>>{
           {1, kFree * 64, 3, 0, 3},    // the table inside is no v-field
           {1, kFree * 64, 99, 0, 3},   // past the list
           {1, kFree * 64, 0, 0, 3},
           {1, kTable * 64, 0, 0, 0},
           {1, kText * 64, 0, 0, 4},
           {1, 9 * 64, 0, 0, 2},
           {3, 64, 0, 0, 2}}) {
    Result x = info(page, code, row, col);
    EXPECT_EQ(x.code, result) << code << " " << row;
    if (result == 2) {
      EXPECT_EQ(x.kind, "");
    }
  }
  // A row outside the grids gives empty texts, not a read outside them.
  Result outside = info(1, kSection * 64, 99, 99);
  EXPECT_EQ(outside.code, 0);
  EXPECT_EQ(outside.row, "");
  EXPECT_EQ(outside.rowLegend, "");  // no text yet, so no separator either
  EXPECT_EQ(outside.columnLegend, "");
}

TEST_F(FieldExports, LocalHelpOfRowsHeadingsAndSections) {
  std::vector<char> title(KZOR_HELP_TITLE_SIZE), text(KZOR_HELP_TEXT_SIZE);
  auto help = [&](float x, float y, int32_t page = 1) {
    std::fill(title.begin(), title.end(), '?');
    std::fill(text.begin(), text.end(), '?');
    return ZiskejLokalniNapoveduKzor(handle, title.data(), text.data(), page, x, y);
  };
  // The page point of the middle of a grid's cell.
  auto at = [&](const TVykTable& grid, int32_t row, int32_t col, float& x, float& y) {
    x = section->XOrg + (grid.ColX[size_t(col)] + grid.ColRight(col)) / 2 * section->ScaleX;
    y = section->YOrg + (grid.HorD[size_t(row)] + grid.HorD[size_t(row) + 1]) / 2 * section->ScaleY;
  };
  const std::string sectionPart = Cz("Vysvětlivka k oddílu:\r\nVysvetlivka oddilu");
  const std::string label = section->Fields->GetText(layout.hlava[1][section->Predsl]);
  const std::string row1 = Cz("Poznámka k řádku ") + label + " :\r\nPoznamka prvni\r\n" + Cz("Vysvětlivka k řádku ") +
                           label + " :\r\nVysvetlivka prvni\r\n\r\n" + sectionPart;
  float x, y;
  at(section->Hlava, 1, section->Predsl + 1, x, y);
  ASSERT_EQ(help(x, y), 0);
  EXPECT_EQ(std::string(title.data()), Cz("Nápověda k oddílu A001"));
  EXPECT_EQ(std::string(text.data()), row1);
  // The three legend cells of the row share one field: its texts once.
  at(section->LBlok, 1, 2, x, y);
  ASSERT_EQ(help(x, y), 0);
  EXPECT_EQ(std::string(text.data()), row1);
  // A heading: its own field alone (none of its texts), then the section's.
  at(section->HBlok, 0, section->Predsl + 1, x, y);
  ASSERT_EQ(help(x, y), 0);
  EXPECT_EQ(std::string(text.data()), sectionPart);
  // The free section: its explanation.
  ASSERT_EQ(help(free->XOrg + 1, free->YOrg + 1), 0);
  EXPECT_EQ(std::string(title.data()), Cz("Nápověda k oddílu A1"));
  EXPECT_EQ(std::string(text.data()), "Vysvetlivka volneho");
  // No section there, no such page: 4 and empty outputs.
  for (auto [px, py, page] : std::vector<std::tuple<float, float, int32_t>>{{5, 5, 1}, {30, 30, 2}, {30, 30, 0}}) {
    EXPECT_EQ(help(px, py, page), 4) << px << " " << page;
    EXPECT_EQ(title[0], 0);
    EXPECT_EQ(text[0], 0);
  }
  EXPECT_EQ(ZiskejLokalniNapoveduKzor(handle + 1, title.data(), text.data(), 1, 30, 30), 3);
  // A help text longer than the caller's buffer is cut to it.
  section->Explanations.front().Text = std::string(70000, 'x');
  at(section->Hlava, 1, section->Predsl + 1, x, y);
  ASSERT_EQ(help(x, y), 0);
  EXPECT_EQ(std::strlen(text.data()), size_t(KZOR_HELP_TEXT_SIZE - 1));
  EXPECT_TRUE(ui.Texts().empty());
}

// The callback of the worksheet script: each instance's value into row 1.
int32_t g_handle = 0, g_column = 0;
std::vector<std::pair<int32_t, int32_t>> g_calls;
void FillInstance(int32_t page, int32_t instance) {
  g_calls.push_back({page, instance});
  void* none = nullptr;
  int32_t field = 0;
  std::string value = "hodnota" + std::to_string(instance + 1);
  ZapisTextPoleKzor(g_handle, page + 1, kSection * 64, 1, g_column, value.c_str(), nullptr, &none, &field);
}
void Throws(int32_t, int32_t) { throw std::runtime_error("zpetne volani"); }

TEST_F(FieldExports, TheWorksheetScriptTakesEachInstancesValuesFromTheCallback) {
  g_handle = handle, g_column = section->Predsl + 1;
  g_calls.clear();
  std::string path = dir / "xls.script", out;
  ASSERT_EQ(ExportujVykazDoXls(handle, path.c_str(), FillInstance), 0) << LibError();
  EXPECT_EQ(g_calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {0, 2}}));
  const char* reader = R"(
import sys
sheets = []
for raw in open(sys.argv[1], 'rb').read().decode('cp1250').split('\r\n'):
    if not raw: continue
    cmd, arg = raw.split('=', 1)
    if cmd == 'SheetNew':
        sheets.append((arg[1:-1], []))
    elif cmd == 'CellText' and arg.startswith('"hodnota'):
        sheets[-1][1].append(arg[1:-1])
for name, values in sheets:
    print(name, *values)
)";
  ASSERT_EQ(testkit::RunPython(reader, {path}, &out), 0) << out;
  EXPECT_EQ(out, "A001/1 hodnota1\nA001/2 hodnota2\nA001/3 hodnota3\n");
  EXPECT_NE(ExportujVykazDoXls(handle, (dir / "nikde/x.script").c_str(), FillInstance), 0);
  EXPECT_EQ(ExportujVykazDoXls(handle + 1, path.c_str(), FillInstance), 3);
}

TEST_F(FieldExports, TheArchiveComesBackAfterTheScriptWhateverHappens) {
  testkit::TempDir other;
  std::string zip = other / "formy.zip";
  testkit::kzortree::ZipTree(dir.path(), zip, false);
  UzavriPozadiKzor();
  int32_t h = 0, pages = 0, r1 = 0, r2 = 0;
  ASSERT_EQ(OtevriPozadiKzor(&h, nullptr, zip.c_str(), other.path().c_str(), "POLE.V01", &pages, &r1, &r2, 0,
                             "/x/qvo32"),
            0);
  ui.Clear();
  TZipArch* archive = CurrentArchive();
  ASSERT_NE(archive, nullptr);
  g_handle = h;
  EXPECT_EQ(ExportujVykazDoXls(h, (other / "a.script").c_str(), FillInstance), 0);
  EXPECT_EQ(CurrentArchive(), archive);
  EXPECT_EQ(ExportujVykazDoXls(h, (other / "b.script").c_str(), Throws), 340);
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], Cz("Výjimka KZOR32 při exportu do XLS (zpetne volani) !"));
  EXPECT_EQ(CurrentArchive(), archive);
  // The next part is read from the archive again.
  EXPECT_EQ(OtevriPozadiKzor(&h, nullptr, "", "", "POLE.V01", &pages, &r1, &r2, 0, ""), 0);
  EXPECT_EQ(h, 2);
}

// The same exports reached through the objects that continue a section on
// another page: an extension (E) of a classic or of a free section, a part
// of a cut classic section (F) and a band of a free section (H).
class FieldExportsThroughExtensions : public ::testing::Test {
 protected:
  void SetUp() override {
    UzavriPozadiKzor();
    testkit::kzortree::WriteFieldsForm(dir.path(), &layout);
    testkit::kzortree::WriteExtensionsForm(dir.path());
    int32_t pages = 0, r1 = 0, r2 = 0;
    ASSERT_EQ(OtevriPozadiKzor(&handle, nullptr, "", dir.path().c_str(), "EXT.V01", &pages, &r1, &r2, 0, "/x/qvo32"),
              0)
        << ::testing::PrintToString(ui.Texts());
    ASSERT_EQ(pages, 2);
    ui.Clear();
    FormSlot* slot = nullptr;
    ASSERT_EQ(FindForm(handle, slot), 0);
    slot->statement->doc.Page(0)->ForEach([&](TVykObjekt* o) { first.push_back(o); });
    slot->statement->doc.Page(1)->ForEach([&](TVykObjekt* o) { second.push_back(o); });
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 5u);
    ASSERT_EQ(std::string({first[0]->TypeLetter, first[1]->TypeLetter, first[2]->TypeLetter, first[3]->TypeLetter}),
              "OGOG");
    ASSERT_EQ(std::string({second[0]->TypeLetter, second[1]->TypeLetter, second[2]->TypeLetter,
                           second[3]->TypeLetter, second[4]->TypeLetter}),
              "EEEFH");
    ASSERT_EQ(second[0]->Owner, first[0]);
    ASSERT_EQ(second[1]->Owner, first[1]);
    ASSERT_EQ(second[2]->Owner, nullptr);
    ASSERT_EQ(second[3]->Owner, first[2]);
    ASSERT_EQ(second[4]->Owner, first[3]);
  }
  void TearDown() override {
    UzavriPozadiKzor();
    ResetLibraryState();
  }
  // Writes through object Number of page 2, giving the result and the token.
  int32_t Write(int32_t number, int32_t sub, int32_t row, int32_t col, const std::string& text, void** token) {
    *token = nullptr;
    int32_t field = 0;
    return ZapisTextPoleKzor(handle, 2, number * 64 + sub, row, col, text.c_str(), nullptr, token, &field);
  }
  TVykOddil& Classic(size_t i) { return *static_cast<TVykOddil*>(first[i]); }
  TVykVpole& VField(size_t i) {
    return *static_cast<TVykVpole*>(static_cast<TVykVodil*>(first[i])->InnerPage()->objects.First());
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  sec::Layout layout;
  int32_t handle = 0;
  std::vector<TVykObjekt*> first, second;
};

TEST_F(FieldExportsThroughExtensions, TextsGoIntoTheSectionEachContinues) {
  const int32_t data = Classic(0).Predsl + 1;
  void* token = nullptr;
  // E of the first classic section, F of the cut one: each its own copy.
  EXPECT_EQ(Write(1, 0, 1, data, "pokracovani", &token), 0);
  EXPECT_EQ(token, Classic(0).Fields);
  EXPECT_STREQ(Classic(0).Fields->GetText(layout.hlava[1][data]), "pokracovani");
  EXPECT_EQ(Write(4, 0, 2, data, "cast", &token), 0);
  EXPECT_EQ(token, Classic(2).Fields);
  EXPECT_STREQ(Classic(2).Fields->GetText(layout.hlava[2][data]), "cast");
  EXPECT_STRNE(Classic(0).Fields->GetText(layout.hlava[2][data]), "cast");
  // E of the first free section and H of the other: the v-field's answer.
  EXPECT_EQ(Write(2, 1, 1, 0, "volny", &token), 0);
  EXPECT_EQ(VField(1).OdpLeg[1]->OwnText, "volny");
  EXPECT_EQ(Write(5, 1, 1, 0, "pas", &token), 0);
  EXPECT_EQ(VField(3).OdpLeg[1]->OwnText, "pas");
  EXPECT_EQ(VField(1).OdpLeg[1]->OwnText, "volny");
  // The free-section lookup's codes hold through them, and the cell
  // outside the classic grid too; an extension continuing nothing does
  // nothing.
  for (const auto& [number, sub, row, col, result] : std::vector<std::tuple<int, int, int, int, int>>{
           {2, 1, 2, 0, 5}, {5, 1, -1, 0, 5}, {5, 2, 0, 3, 6}, {2, 6, 0, 0, 7}, {1, 0, 99, data, 6}, {4, 0, 1, -1, 6},
           {3, 0, 1, data, 0}}) {
    EXPECT_EQ(Write(number, sub, row, col, "x", &token), result) << number << " " << sub << " " << row;
    if (number == 3) EXPECT_EQ(token, nullptr);
  }
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(FieldExportsThroughExtensions, ABandShowsTheAnswerWrittenThroughIt) {
  const QImage before = Painted(handle, 2);
  void* token = nullptr;
  ASSERT_EQ(Write(5, 1, 1, 0, "888", &token), 0);
  // The band stands at full size with its objects' corner on its origin.
  const TVykText& answer = *VField(3).OdpLeg[1];
  const TVykObjekt& band = *second[4];
  RectMm bounds;
  int32_t count = 0;
  static_cast<TVykVodil*>(first[3])->PartBounds(true, 0, count, bounds);
  const float x = band.XOrg - bounds.left + answer.XOrg, y = band.YOrg - bounds.top + answer.YOrg;
  EXPECT_TRUE(ChangedOnlyInside(before, Painted(handle, 2), {x, y, x + answer.XLen, y + answer.YLen}));
}

TEST_F(FieldExportsThroughExtensions, FieldInformationOfExtensions) {
  struct Case {
    int32_t number, result;
    std::string kind, section;
  } cases[] = {{1, 0, "E", "A001"}, {2, 0, "E", ""}, {3, 0, "E", ""}, {4, 0, "F", "A001"}, {5, 4, "H", ""}};
  const int32_t data = Classic(0).Predsl + 1;
  for (const Case& c : cases) {
    char kind[KZOR_KIND_SIZE] = "?", sec[KZOR_INFO_SIZE] = "?", r[KZOR_INFO_SIZE] = "?", col[KZOR_INFO_SIZE] = "?",
         rl[KZOR_INFO_SIZE] = "?", cl[KZOR_INFO_SIZE] = "?";
    EXPECT_EQ(ZiskejInfoPoleKzor(handle, 2, c.number * 64, 1, data, kind, sec, r, col, rl, cl), c.result) << c.number;
    EXPECT_EQ(std::string(kind), c.kind) << c.number;
    EXPECT_EQ(std::string(sec), c.section) << c.number;
    // The classic sections' row and column texts; the others give none.
    const TVykOddil& s = Classic(c.number == 4 ? 2 : 0);
    EXPECT_EQ(std::string(r), c.section.empty() ? "" : s.Fields->GetText(layout.hlava[1][s.Predsl])) << c.number;
    EXPECT_EQ(std::string(col), c.section.empty() ? "" : s.Fields->GetText(layout.hlava[0][data])) << c.number;
  }
}

}  // namespace
}  // namespace qvo::formlib

namespace qvo::formlib {
namespace {

// A value from a data file may hold any byte, also the library's own mark
// characters and other control characters: written into every kind of
// field, it is painted and printed and the process lives.
TEST_F(FieldExports, ControlCharactersInValuesArePaintedAndPrinted) {
  const int32_t data = section->Predsl + 1;
  const std::string texts[] = {"\x01", "a\x01", "\x01\x01", "\x01\x01Q\x02", "\x01\x01" "F", "\x01\x01H9999\x02",
                               "\x01\x01" "B", "\x01x\x02", "\x02", "\x05\x1f", "\x01\x01H\x02", "\x01\x01" "F\x02"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(::testing::PrintToString(t));
    EXPECT_EQ(Write(kSection * 64, 1, data, t), 0);
    EXPECT_EQ(Write(kTable * 64, 1, 0, t), 0);
    EXPECT_EQ(Write(kFree * 64 + 1, 1, 0, t), 0);
    EXPECT_EQ(Write(kFree * 64 + 2, 0, 2, t), 0);
    Painted(handle, 1);
    KzorPrintSettings s{};
    s.size = sizeof s;
    s.paper = 9;
    std::snprintf(s.outputFile, sizeof s.outputFile, "%s", (dir / "znaky.pdf").c_str());
    EXPECT_EQ(TiskniPozadiKzorSpec(handle, 1, 1, 0, nullptr, &s), 0);
  }
}

}  // namespace
}  // namespace qvo::formlib

namespace qvo::formlib {
namespace {

// Arguments no caller should pass reach every export as refusals with a
// code, never as an end of the process: pages, objects, rows and columns
// outside the form, a print page without its job, a close without a job, a
// script without its callback; the form still paints afterwards.
TEST_F(FieldExports, ArgumentsOutsideTheFormAreRefusedWithACode) {
  float w = 0, h = 0;
  for (int32_t page : {0, -1, 2, 1000}) {
    SCOPED_TRACE(page);
    EXPECT_NE(RozmeryStranyKzor(handle, page, &w, &h), 0);
    QImage img(100, 100, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_NE(KresliPozadiKzor(handle, reinterpret_cast<KzorCanvas*>(&p), page, 0, 0), 0);
    EXPECT_NE(Write(kSection * 64, 1, 1, "x", nullptr, nullptr, nullptr, page), 0);
    char k[KZOR_INFO_SIZE], s[KZOR_INFO_SIZE], r[KZOR_INFO_SIZE], c[KZOR_INFO_SIZE], rl[KZOR_INFO_SIZE],
        cl[KZOR_INFO_SIZE];
    EXPECT_NE(ZiskejInfoPoleKzor(handle, page, 64, 0, 0, k, s, r, c, rl, cl), 0);
    std::string title(KZOR_HELP_TITLE_SIZE, '\0'), text(KZOR_HELP_TEXT_SIZE, '\0');
    EXPECT_NE(ZiskejLokalniNapoveduKzor(handle, title.data(), text.data(), page, 10, 10), 0);
  }
  for (int32_t code : {5 * 64, kFree * 64 + 9, 1000 * 64})
    EXPECT_NE(Write(code, 0, 0, "x"), 0) << code;
  for (auto [row, col] : {std::pair{-1, 0}, {0, -1}, {1000, 0}, {0, 1000}, {INT32_MAX, INT32_MAX}}) {
    EXPECT_NE(Write(kSection * 64, row, col, "x"), 0) << row << "," << col;
    EXPECT_NE(Write(kTable * 64, row, col, "x"), 0) << row << "," << col;
  }
  KzorPrintSettings ps{};
  ps.size = sizeof ps;
  EXPECT_NE(TiskniPozadiKzorPage(handle, 1, nullptr, &ps), 0);
  TiskniPozadiKzorClose();
  TiskniPozadiKzorClose();
  EXPECT_EQ(ExportujVykazDoXls(handle, (dir / "bez.script").c_str(), nullptr), 0) << LibError();
  ui.Clear();
  Painted(handle, 1);
}

}  // namespace
}  // namespace qvo::formlib
