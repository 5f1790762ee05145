// Every kind of form object at sizes and places no form should have (no or
// negative width and height, a box far too small or too large for its
// contents, far off the page) drawn on the three roads a page takes: the
// screen painter, the painter into a PDF and the print exports of the C
// interface. Nothing may be drawn outside the object's box, nothing may
// crash. The pages are read back as pixels and as word boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formlib/deklar.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/extension.h"
#include "formlib/table.h"
#include "formlib/vodil.h"
#include "formlib/tests/section_fixture.h"
#include "platform/scripted_ui.h"
#include "testkit/deftext.h"
#include "testkit/freesection.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"
#include "testkit/sectionfile.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace fs = testkit::freesec;
namespace ts = testkit::section;
namespace tb = testkit::table;

constexpr int kDpi = 72;
// Pens, caps and glyph edges may reach this far (mm) past a box.
constexpr double kMargin = 1.0;

struct Geometry {
  const char* name;
  double x, y, w, h;
};
// A4 pages: 210 x 297 mm.
const Geometry kGeometries[] = {
    // The one every kind draws something at: the sweep shows nothing by default.
    {"ordinary", 40, 40, 60, 30},
    {"no width", 40, 40, 0, 30},
    {"no height", 40, 40, 60, 0},
    {"a twentieth of a mm", 40, 40, 0.05, 0.05},
    {"negative", 120, 120, -60, -40},
    {"huge", 40, 40, 1e7, 1e7},
    // A free section's contents zoomed almost a hundred-fold.
    {"a large zoom", -2000, -2000, 6000, 6000},
    {"off the page", 250, 320, 40, 20},
    {"far off the page", -1e7, 1e7, 40, 20},
    {"as far and as large as a file can say", -9e14, -9e14, 9e14, 9e14},
    {"too small for its contents", 40, 40, 12, 3},
    {"a line and a bit high", 40, 40, 60, 5.5},
};

uint32_t Checker(int x, int y) { return uint32_t((x + y) % 2); }

// The object blocks of one kind with its box at C; the texts say "Slovo".
struct Kind {
  const char* name;
  std::function<std::string(const dt::Common&)> block;
  double margin = kMargin;
  // The objects of a page before each of the kind's (not checked), given
  // the extension number that the kind's box then carries.
  std::function<std::string(int)> before = nullptr;
  // Letters enlarged many times over may stand across the box's edge, cut
  // there: each word must reach into the box rather than centre in it.
  bool stretched = false;
};

dt::Common At(const Geometry& g) {
  dt::Common c = dt::Box(g.x, g.y, g.w, g.h);
  c.frame = 1;
  return c;
}

std::string LongText() {
  std::string t;
  for (int i = 0; i < 30; ++i) t += "Slovo ";
  return t;
}

tb::Table Grid(const dt::Common& c) {
  tb::Table t;
  t.common = c;
  t.col = 3, t.lin = 2;
  t.notes = {{"Poznamka pod tabulkou"}};
  for (int n = 1; n <= 6; ++n) {
    tb::Field f;
    f.number = n;
    f.text = n == 1 ? LongText() : "Slovo";
    if (n == 1) f.poz1 = {1};
    t.fields.push_back(f);
  }
  tb::Area a;
  a.linOd = 0, a.linDo = 1, a.colOd = 0, a.colDo = 2, a.pocCar = 2, a.sirka = 25, a.mezera = 5;
  t.obla = {a};
  return t;
}

fs::Contents FreeContents() {
  fs::Contents c;
  c.ident = "A1";
  c.sirka = 68, c.vyska = 65;
  dt::TextKeys t;
  t.text = "Slovo";
  dt::Common a = dt::Box(0, 0, 34, 30), b = dt::Box(34, 30, 34, 35);
  fs::Vpole v;
  v.c = dt::Box(0, 40, 30, 8);
  v.deleni = "5,10,\"\",100,0,\"\",\"\"";
  v.own.specInfo = "12";
  c.objects = {dt::TextBlock(a, t), dt::TextBlock(b, t), fs::VpoleBlock(v)};
  return c;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"text",
       [](const dt::Common& c) {
         dt::TextKeys t;
         t.text = LongText();
         return dt::TextBlock(c, t);
       }},
      {"dashed frame",
       [](const dt::Common& c) {
         dt::Common d = c;
         d.linTy = "20,10";
         d.linWi = 50;
         return dt::TextBlock(d, dt::TextKeys{});
       }},
      // An arrow's head is 4 mm long whatever the line.
      {"line",
       [](const dt::Common& c) {
         return dt::CaraBlock(c, 2, {{0, 0}, {c.w, c.h}});
       },
       4.5},
      {"table", [](const dt::Common& c) { return tb::TableBlock(Grid(c)); }},
      {"ruler", [](const dt::Common& c) { return tb::RulerBlock(c, 1, {{10}}); }},
      {"bitmap", [](const dt::Common& c) { return dt::BitmapBlock(c, -1, "sach.bmp"); }},
      {"classic section", [](const dt::Common& c) { return ts::OddilBlock(c, [] {
                             ts::OddilKeys k;
                             k.verOdd = 1;
                             k.ident = "A001";
                             return k;
                           }()); }},
      // A section 2 mm wide, whose title and legends its layout makes
      // wider than that: its box enlarges all of it many times over.
      {"classic section far narrower than its box", [](const dt::Common& c) { return ts::OddilBlock(c, [] {
                                                       ts::OddilKeys k;
                                                       k.verOdd = 1;
                                                       k.ident = "N001";
                                                       return k;
                                                     }()); },
       kMargin, nullptr, true},
      // Broken into two columns a section stands at its own size, whatever
      // its box.
      {"classic section in two columns", [](const dt::Common& c) { return ts::OddilBlock(c, [] {
                                            ts::OddilKeys k;
                                            k.verOdd = 1;
                                            k.ident = "A001";
                                            k.zlom = 1;
                                            return k;
                                          }()); }},
      {"free section",
       [](const dt::Common& c) {
         fs::Instance i;
         i.c = c;
         i.inlineValue = fs::ContentsText(FreeContents());
         return fs::VodilBlock(i);
       }},
      // A v-field stands in a free section only: one of the same box, so
      // that the v-field is drawn at its own size.
      {"v-field",
       [](const dt::Common& c) {
         fs::Vpole v;
         v.c = dt::Box(0, 0, c.w, c.h);
         v.deleni = "5,10,\"\",100,0,\"\",\"\"";
         v.own.specInfo = "12345";
         fs::Contents contents;
         contents.ident = "V1";
         // Contents declare a natural size a page holds (others are refused
         // as they are read); the box placing them keeps the odd geometry.
         auto natural = [](double mm) { return mm >= 0 && mm < 100000 ? mm : 60.0; };
         contents.sirka = natural(c.w), contents.vyska = natural(c.h);
         contents.objects = {fs::VpoleBlock(v)};
         fs::Instance i;
         i.c = c;
         i.ident = "V1";
         i.inlineValue = fs::ContentsText(contents);
         return fs::VodilBlock(i);
       }},
      // A text without one of its own holds the statement's notes.
      {"note holder",
       [](const dt::Common& c) {
         dt::TextKeys t;
         t.hasText = 0;
         return dt::TextBlock(c, t);
       }},
      // A band of a free section stands at its full size from the box's
      // corner (the section itself, placed beside it, shows nothing).
      {"free-section part",
       [](const dt::Common& c) {
         fs::Instance i;
         i.c = dt::Box(20, 200, 68, 65);
         i.ident = "A1";
         i.inlineValue = fs::ContentsText(FreeContents());
         i.extPar = true;
         i.breaks = {40, 70};
         return ts::ExtVodBlock(c, "A1", 0) + fs::VodilBlock(i);
       }},
      // What a free section cannot show in its box continues in its
      // extension on a later page, at its full size from the box's corner.
      {"free-section extension", [](const dt::Common& c) { return ts::ExtenzeBlock(c, false, false); }, kMargin,
       [](int extNum) {
         fs::Instance i;
         i.c = dt::Box(20, 200, 68, 35);
         i.c.frame = 0;
         i.c.extNum = extNum;
         i.ident = "A1";
         i.inlineValue = fs::ContentsText(FreeContents());
         return fs::VodilBlock(i);
       }},
      // Rows of a classic section that its box cannot hold continue in its
      // extension, a part of one cut into parts stands on its own; both at
      // the section's own size from the box's corner.
      {"classic-section extension", [](const dt::Common& c) { return ts::ExtenzeBlock(c, false, false); }, kMargin,
       [](int extNum) {
         dt::Common c = dt::Box(20, 250, 170, 20);
         c.frame = 0;
         c.extNum = extNum;
         ts::OddilKeys k;
         k.ident = "A001";
         k.verOdd = 1;
         return ts::OddilBlock(c, k);
       }},
      // (Each part shows a section of its own: P and the number.)
      {"classic-section part",
       [](const dt::Common& c) {
         dt::Common e = c;
         e.extNum = 0;
         return ts::ExtOddBlock(e, "P" + std::to_string(c.extNum), 0);
       },
       kMargin,
       [](int n) {
         dt::Common c = dt::Box(20, 200, 170, 60);
         c.frame = 0;
         ts::OddilKeys k;
         k.ident = "P" + std::to_string(n);
         k.verOdd = 1;
         k.extPar = true;
         k.vert = {{true, 1}, {false, 1}};
         k.horz = {{false, 1}};
         return ts::OddilBlock(c, k);
       }},
  };
  return kinds;
}

std::string StatementText(const std::vector<std::string>& pages) {
  dt::Statement s;
  s.verze = 1;
  s.param = {{"DtIdent", dt::Quoted("GEOM")}, {"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::Style st;
  st.name = "STANDARD";
  st.font = "Arial";
  st.size = 9;
  s.styles = {st};
  s.poznamka = LongText() + "\n" + LongText();
  for (const std::string& objects : pages) {
    dt::StatementPage p;
    p.objects = objects;
    s.pages.push_back(p);
  }
  return dt::StatementText(s);
}

// One page for each kind at each geometry, opened through the C interface
// once for the whole suite.
class DegenerateGeometry : public ::testing::Test {
 protected:
  struct Page {
    const Kind* kind;
    const Geometry* geometry;
  };
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir;
    ui_ = new ui::ScriptedUi;
    const std::string base = dir_->path();
    for (const char* d : {"vyk", "odd", "bmp", "vod"}) mkdir((base + d).c_str(), 0755);
    ts::Shape s;
    s.rowTexts = {LongText(), "Slovo"};
    s.colTexts = {"Slovo", "Slovo"};
    testkit::WriteWholeFile(base + "odd/A001.o01", ts::SectionText(s));
    ts::Shape narrow = s;
    narrow.ident = "N001";
    narrow.sirOdd = 2;
    testkit::WriteWholeFile(base + "odd/N001.o01", ts::SectionText(narrow));
    for (int n = 1; n <= 40; ++n) {
      s.ident = "P" + std::to_string(n);
      testkit::WriteWholeFile(base + "odd/" + s.ident + ".o01", ts::SectionText(s));
    }
    testkit::WriteWholeFile(base + "bmp/sach.bmp", dt::BmpFile(8, 8, 1, false, false, {0, 0xFFFFFF}, Checker));
    std::vector<std::string> objects;
    int extNum = 0;
    for (const Kind& k : Kinds())
      for (const Geometry& g : kGeometries) {
        dt::Common c = At(g);
        if (k.before) {
          c.extNum = ++extNum;
          pages_.push_back({nullptr, nullptr});
          objects.push_back(k.before(c.extNum));
        }
        pages_.push_back({&k, &g});
        objects.push_back(k.block(c));
      }
    testkit::WriteWholeFile(base + "vyk/GEOM.V01", StatementText(objects));
    UzavriPozadiKzor();
    int32_t pages = 0, r1 = 0, r2 = 0;
    ASSERT_EQ(OtevriPozadiKzor(&handle_, nullptr, "", base.c_str(), "GEOM.V01", &pages, &r1, &r2, 0, "/nikde/qvo32"), 0)
        << [] {
             std::string all;
             for (const std::string& t : ui_->Texts()) all += t + "\n";
             return all;
           }();
    ASSERT_EQ(size_t(pages), pages_.size());
  }
  static void TearDownTestSuite() {
    UzavriPozadiKzor();
    ResetLibraryState();
    delete ui_;
    delete dir_;
    pages_.clear();
  }
  // Where page I may show anything: its object's box, and below a table
  // its notes; a band of a free section from its box's corner. A classic
  // section's box of no width or height takes the section's own on that
  // side. A box narrower than a letter shows its text a letter a line, one
  // lower than a letter its first line (or its characters centred on it),
  // each letter whole.
  struct Allowed {
    double left, top, right, bottom;
  };
  static Allowed AllowedBox(size_t i) {
    const Geometry& g = *pages_[i].geometry;
    double w = g.w, h = g.h, notes = 0, bandW = 0, bandH = 0;
    FormSlot* slot = nullptr;
    EXPECT_EQ(FindForm(handle_, slot), 0);
    if (auto* o = slot ? static_cast<TVykObjekt*>(slot->statement->doc.Page(int32_t(i))->objects.First()) : nullptr) {
      if (o->TypeLetter == 'T') notes = static_cast<TVykTable*>(o)->NotesHeight();
      if (o->TypeLetter == 'E') {
        auto* e = static_cast<TVykExtenze*>(o);
        if (e->Section && e->Section->TypeLetter == 'G')
          bandW = static_cast<TVykVodil*>(e->Section)->SirkaOdd, bandH = e->YLen;
        if (e->Section && e->Section->TypeLetter == 'O')
          bandW = static_cast<TVykOddil*>(e->Section)->SirOdd, bandH = static_cast<TVykOddil*>(e->Section)->VyskaZobr;
      }
      if (o->TypeLetter == 'F') {
        auto* part = static_cast<TVykExtOdd*>(o);
        if (part->Valid()) {
          const TVykOddil& shown = *part->LinkedSection->Parts[size_t(part->Index)];
          bandW = shown.XLen, bandH = shown.YLen;
        }
      }
      if (o->TypeLetter == 'H') {
        auto* part = static_cast<TVykExtVod*>(o);
        int32_t count = 0;
        RectMm band;
        if (part->Valid()) part->LinkedSection->PartBounds(true, part->Index, count, band);
        if (count > 0) bandW = band.right - band.left, bandH = band.bottom - band.top;
      }
      if (o->TypeLetter == 'O') {
        const auto* section = static_cast<TVykOddil*>(o);
        if (w == 0) w = section->SirOdd;
        if (h == 0) h = section->VyskaZobr;
        if (section->ZlomDoSloupcu) w = section->XLen, h = section->YLen;
      }
    }
    const double letter = std::fabs(w) < 3 ? 3 : 0, line = std::fabs(h) < 4 ? 2 : 0;
    return {std::min(g.x, g.x + w), std::min(g.y, g.y + h) - line, std::max({g.x, g.x + w, g.x + bandW}) + letter,
            std::max({g.y, g.y + h, g.y + bandH}) + notes + line};
  }
  static std::string Name(size_t i) {
    if (!pages_[i].kind) return "page " + std::to_string(i + 1);
    return std::string(pages_[i].kind->name) + " / " + pages_[i].geometry->name;
  }
  // Each page's dark pixels lie inside its object's box; Shown: the road's
  // images of the pages.
  static void ExpectInsideTheBoxes(const std::vector<QImage>& shown, const char* road) {
    ASSERT_EQ(shown.size(), pages_.size()) << road;
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (!pages_[i].kind) continue;
      const Allowed a = AllowedBox(i);
      EXPECT_EQ(DarkOutside(shown[i], kDpi, a.left, a.top, a.right, a.bottom, pages_[i].kind->margin), "")
          << road << ": " << Name(i);
      if (pages_[i].geometry == &kGeometries[0])
        EXPECT_NE(DarkOutside(shown[i], kDpi, 0, 0, 0, 0, -1), "") << road << ": nothing drawn: " << Name(i);
    }
  }
  static void ExpectWordsInsideTheBoxes(const std::vector<PageWords>& words, const char* road) {
    ASSERT_EQ(words.size(), pages_.size()) << road;
    // A word's box holds the font's whole height: its middle is what must
    // stand inside.
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (!pages_[i].kind) continue;
      const Allowed a = AllowedBox(i);
      for (const auto& [word, box] : words[i]) {
        const double x = (box.x0 + box.x1) / 2, y = (box.y0 + box.y1) / 2;
        if (pages_[i].kind->stretched)
          EXPECT_TRUE(box.x1 >= a.left - kMargin && box.x0 <= a.right + kMargin && box.y1 >= a.top - kMargin &&
                      box.y0 <= a.bottom + kMargin)
              << road << ": " << Name(i) << ": " << word << " from " << box.x0 << " " << box.y0 << " to " << box.x1
              << " " << box.y1;
        else
          EXPECT_TRUE(x >= a.left - kMargin && x <= a.right + kMargin && y >= a.top - kMargin &&
                      y <= a.bottom + kMargin)
              << road << ": " << Name(i) << ": " << word << " at " << x << " " << y;
      }
    }
  }
  static testkit::TempDir* dir_;
  static ui::ScriptedUi* ui_;
  static int32_t handle_;
  static std::vector<Page> pages_;
};
testkit::TempDir* DegenerateGeometry::dir_ = nullptr;
ui::ScriptedUi* DegenerateGeometry::ui_ = nullptr;
int32_t DegenerateGeometry::handle_ = 0;
std::vector<DegenerateGeometry::Page> DegenerateGeometry::pages_;

TEST_F(DegenerateGeometry, OnTheScreen) {
  std::vector<QImage> shown;
  for (size_t i = 0; i < pages_.size(); ++i) {
    QImage img(int(210 / 25.4 * kDpi), int(297 / 25.4 * kDpi), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    QPainter p(&img);
    EXPECT_EQ(KresliPozadiKzor(handle_, reinterpret_cast<KzorCanvas*>(&p), int32_t(i + 1), 0, 0), 0) << Name(i);
    p.end();
    shown.push_back(img);
  }
  ExpectInsideTheBoxes(shown, "screen");
}

// The caller may place the page anywhere on its canvas: placed far off it,
// every page leaves the canvas blank (but where its box, that large, still
// reaches the canvas).
TEST_F(DegenerateGeometry, PagesFarOffTheCanvasLeaveItBlank) {
  const int32_t offsets[][2] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {-100000, 0}, {0, 100000}};
  QImage img(64, 64, QImage::Format_RGB32);
  img.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
  for (const auto& o : offsets)
    for (size_t i = 0; i < pages_.size(); ++i) {
      img.fill(Qt::white);
      QPainter p(&img);
      EXPECT_EQ(KresliPozadiKzor(handle_, reinterpret_cast<KzorCanvas*>(&p), int32_t(i + 1), o[0], o[1]), 0);
      p.end();
      if (pages_[i].kind) {
        const Allowed a = AllowedBox(i);
        auto reaches = [&](double from, double to, int32_t offset, int size) {
          const double margin = pages_[i].kind->margin;
          return (from - margin) / 25.4 * kDpi + offset < size && (to + margin) / 25.4 * kDpi + offset > 0;
        };
        if (reaches(a.left, a.right, o[0], img.width()) && reaches(a.top, a.bottom, o[1], img.height())) continue;
      }
      EXPECT_EQ(DarkOutside(img, kDpi, 0, 0, 0, 0, -1), "") << Name(i) << " at " << o[0] << " " << o[1];
    }
  // Placed so that the first page's box starts at the canvas's corner, it shows.
  img.fill(Qt::white);
  QPainter p(&img);
  const int32_t back = -int32_t(kGeometries[0].x / 25.4 * kDpi);
  EXPECT_EQ(KresliPozadiKzor(handle_, reinterpret_cast<KzorCanvas*>(&p), 1, back, back), 0);
  p.end();
  EXPECT_NE(DarkOutside(img, kDpi, 0, 0, 0, 0, -1), "");
}

TEST_F(DegenerateGeometry, IntoAPdf) {
  FormSlot* slot = nullptr;
  ASSERT_EQ(FindForm(handle_, slot), 0);
  const std::string pdf = dir_->path() + "painter.pdf";
  // The canvas origin of the last screen painting does not count here, nor
  // the notes laid out at the screen's resolution.
  slot->painter->SetOrigin(0, 0);
  slot->statement->ResetNoteLayout();
  DrawPdf(*slot->painter, pdf, QPageSize::A4, int(pages_.size()), [&](int page) { slot->statement->DrawPage(page); });
  slot->statement->ResetNoteLayout();
  ExpectWordsInsideTheBoxes(PdfWords(pdf, dir_->path() + "painter.html"), "pdf");
  ExpectInsideTheBoxes(PdfPages(pdf, kDpi, dir_->path() + "painter"), "pdf");
}

TEST_F(DegenerateGeometry, ThroughThePrintExports) {
  const std::string pdf = dir_->path() + "printed.pdf";
  KzorPrintSettings s{};
  s.size = sizeof s;
  s.paper = 9;
  std::snprintf(s.outputFile, sizeof s.outputFile, "%s", pdf.c_str());
  ASSERT_EQ(TiskniPozadiKzorSpec(handle_, 1, uint16_t(pages_.size()), 0, nullptr, &s), 0);
  ExpectWordsInsideTheBoxes(PdfWords(pdf, dir_->path() + "printed.html"), "print");
  ExpectInsideTheBoxes(PdfPages(pdf, kDpi, dir_->path() + "printed"), "print");
}

// Sheets are built from a section's own sizes: sections of degenerate width
// or row height build sheets that stay on their pages, or are refused.
TEST(DegenerateSheetSections, StayOnTheirPagesOrAreRefused) {
  struct Case {
    double sirOdd, vysRad;
  };
  const Case cases[] = {{170, 0.05}, {170, 0}, {0.05, 8}, {0, 8}, {170, 9999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sirOdd) + " x " + std::to_string(c.vysRad));
    testkit::TempDir dir;
    ui::ScriptedUi ui;
    testkit::kzortree::WriteTree(dir.path());
    testkit::WriteWholeFile(dir / "odd/A050.o01", ts::SheetSectionText("A050", c.sirOdd, c.vysRad));
    UzavriPozadiKzor();
    int32_t handle = 0, pages = 0, r1 = 0, r2 = 0;
    const int32_t opened =
        OtevriPozadiKzor(&handle, nullptr, "", dir.path().c_str(), "TEST.L01", &pages, &r1, &r2, 0, "/nikde/qvo32");
    if (opened != 0) {
      EXPECT_EQ(opened, 3);
      EXPECT_FALSE(ui.Texts().empty());
      continue;
    }
    EXPECT_LT(pages, 10);
    for (int32_t page = 1; page <= pages; ++page) {
      float width = 0, height = 0;
      ASSERT_EQ(RozmeryStranyKzor(handle, page, &width, &height), 0);
      QImage img(int((width + 40) / 25.4 * kDpi), int((height + 40) / 25.4 * kDpi), QImage::Format_RGB32);
      img.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
      img.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
      img.fill(Qt::white);
      QPainter p(&img);
      EXPECT_EQ(KresliPozadiKzor(handle, reinterpret_cast<KzorCanvas*>(&p), page, 0, 0), 0);
      p.end();
      EXPECT_EQ(DarkOutside(img, kDpi, 0, 0, width, height, kMargin), "") << "page " << page;
    }
    const std::string pdf = dir / "sheet.pdf";
    KzorPrintSettings s{};
    s.size = sizeof s;
    s.paper = 9;
    std::snprintf(s.outputFile, sizeof s.outputFile, "%s", pdf.c_str());
    EXPECT_EQ(TiskniPozadiKzorSpec(handle, 1, uint16_t(pages), 0, nullptr, &s), 0);
    EXPECT_LT(testkit::PdfPageCount(pdf), 20);
    UzavriPozadiKzor();
    ResetLibraryState();
  }
}

}  // namespace
}  // namespace qvo::formlib
