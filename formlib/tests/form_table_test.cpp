// The table of open forms behind the C interface: opening parts by their
// extension, handles, the first open's set-up, closing, painting a page into
// the caller's painter and its size, the refusals, and the guard that turns
// an exception into a box and a code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QPainter>
#include <stdexcept>

#include "formlib/deklar.h"
#include "formlib/document.h"
#include "formlib/formtable.h"
#include "formlib/kzor32.h"
#include "formlib/kzorcfg.h"
#include "formlib/tests/section_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"
#include "testkit/statementtext.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace kt = testkit::kzortree;
namespace dt = testkit::deftext;

struct Opened {
  int32_t code = -1, handle = -1, pages = -1, reserved1 = -1, reserved2 = -1;
};

Opened Open(const std::string& base, const std::string& part, const std::string& archive = "",
            const std::string& program = "/nikde/qvo32") {
  Opened o;
  o.code = OtevriPozadiKzor(&o.handle, nullptr, archive.c_str(), base.c_str(), part.c_str(), &o.pages, &o.reserved1,
                            &o.reserved2, 77, program.c_str());
  return o;
}

// A white image of the A4 page at Dpi.
QImage Canvas(int dpi) {
  QImage img(int(210 / 25.4 * dpi) + 1, int(297 / 25.4 * dpi) + 1, QImage::Format_RGB32);
  img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  return img;
}

int32_t Paint(QImage& img, int32_t handle, int32_t page, int32_t x = 0, int32_t y = 0) {
  QPainter p(&img);
  return KresliPozadiKzor(handle, reinterpret_cast<KzorCanvas*>(&p), page, x, y);
}

bool AllWhite(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

class FormTable : public ::testing::Test {
 protected:
  void SetUp() override {
    UzavriPozadiKzor();
    kt::WriteTree(dir.path());
  }
  void TearDown() override {
    UzavriPozadiKzor();
    KzorSettings() = KzorConfig();
    ResetLibraryState();
  }
  // Every export answers Code for Handle.
  void ExpectAllAnswer(int32_t handle, int32_t code) {
    QImage img = Canvas(20);
    EXPECT_EQ(Paint(img, handle, 1), code) << handle;
    float w = -1, h = -1;
    EXPECT_EQ(RozmeryStranyKzor(handle, 1, &w, &h), code) << handle;
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(FormTable, PartsOpenByTheirExtensionWithHandlesFromOne) {
  struct Case {
    const char* part;
    int32_t pages, kind;
    bool sheet;
  } cases[] = {
      {"TEST.V01", 2, 3, false}, {"TEST.V01", 2, 3, false},         {"TEST.M01", kt::kPagesM, 4, false},
      {"TEST.R01", kt::kPagesR, 5, false}, {"TEST.L01", kt::kPagesL, 6, true}, {"TEST", kt::kPagesNoExtension, 3, false},
      {"test.m01", kt::kPagesM, 4, false},  // the folders' files are found in any case
  };
  int32_t expected = 0;
  for (const Case& c : cases) {
    Opened o = Open(dir.path(), c.part);
    ASSERT_EQ(o.code, 0) << c.part << " " << (ui.Texts().empty() ? "" : ui.Texts().back());
    EXPECT_EQ(o.handle, ++expected) << c.part;
    EXPECT_EQ(o.pages, c.pages) << c.part;
    EXPECT_EQ(o.reserved1, 0);
    EXPECT_EQ(o.reserved2, 0);
    FormSlot* slot = nullptr;
    ASSERT_EQ(FindForm(o.handle, slot), 0);
    EXPECT_EQ(slot->statement->doc.kind, c.kind) << c.part;
    EXPECT_EQ(slot->sheet != nullptr, c.sheet) << c.part;
    // Without a window the screen's resolution stands in (96 offscreen), never 0.
    EXPECT_EQ(slot->painter->ResolutionX(), 96);
  }
  // The same part twice: two independent forms.
  FormSlot *a = nullptr, *b = nullptr;
  FindForm(1, a);
  FindForm(2, b);
  EXPECT_NE(a->statement.get(), b->statement.get());
  float w = 0, h = 0;
  EXPECT_EQ(RozmeryStranyKzor(2, 2, &w, &h), 0);
  EXPECT_EQ(w, 210.0f);
  EXPECT_EQ(h, 297.0f);
  // Each open without a window said so once.
  EXPECT_EQ(ui.Texts(), std::vector<std::string>(std::size(cases), Cz("Nebylo možno založit kontext příslušný handlu okna !")));
  UzavriPozadiKzor();
  EXPECT_EQ(FormCount(), 0);
  for (int32_t handle : {1, 2, 7}) ExpectAllAnswer(handle, 2);
  UzavriPozadiKzor();  // closing twice is harmless
}

TEST_F(FormTable, TheFirstOpensSetUpHoldsAndAFailedOpenClosesAll) {
  testkit::TempDir other;
  kt::Options five;
  five.pages = 5;
  kt::WriteTree(other.path(), five);
  ASSERT_EQ(Open(dir.path(), "TEST.V01").code, 0);
  // Another base folder: the first's counts.
  Opened second = Open(other.path(), "TEST.V01");
  ASSERT_EQ(second.code, 0);
  EXPECT_EQ(second.pages, 2);
  EXPECT_EQ(second.handle, 2);
  ui.Clear();
  Opened third = Open(other.path(), "CHYBI.V01");
  EXPECT_EQ(third.code, 3);
  EXPECT_EQ(third.handle, 0);
  EXPECT_EQ(third.pages, 0);
  std::vector<std::string> texts = ui.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), Cz("Chyba načtení výkazu !"));
  for (int32_t handle : {1, 2, 3}) ExpectAllAnswer(handle, 2);
  // The next open sets up anew with its own arguments.
  Opened again = Open(other.path(), "TEST.V01");
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.handle, 1);
  EXPECT_EQ(again.pages, 5);
}

// The tasks of a statement set bring their forms in archives of their own,
// under the same part names: each open reads its part from the archive it
// names (opened once), one naming none from the first open's; a part its
// archive lacks is not taken from another one.
TEST_F(FormTable, ALaterOpenReadsItsPartFromTheArchiveItNames) {
  testkit::TempDir other, zips, base;
  kt::Options five;
  five.pages = 5;
  kt::WriteTree(other.path(), five);
  const std::string two = zips / "two.zip", fiveZip = zips / "five.zip";
  kt::ZipTree(dir.path(), two, false);
  kt::ZipTree(other.path(), fiveZip, false);
  struct Case {
    std::string archive;
    int32_t pages;
  } cases[] = {{two, 2}, {fiveZip, 5}, {"", 2}, {two, 2}, {fiveZip, 5}};
  int32_t handle = 0;
  for (const Case& c : cases) {
    Opened o = Open(base.path(), "TEST.V01", c.archive);
    ASSERT_EQ(o.code, 0) << c.archive;
    EXPECT_EQ(o.handle, ++handle);
    EXPECT_EQ(o.pages, c.pages) << c.archive;
  }
  QImage img = Canvas(20);
  for (int32_t h = 1; h <= handle; ++h) EXPECT_EQ(Paint(img, h, 2), 0) << h;
  EXPECT_EQ(Paint(img, 2, 5), 0);
  ui.Clear();
  EXPECT_EQ(Open(base.path(), "TEST.V01", zips / "nic.zip").code, 3);
  EXPECT_EQ(FormCount(), 0);
}

TEST_F(FormTable, BadPartNamesAndDamagedPartsLeaveNoForm) {
  testkit::WriteWholeFile(dir / "vyk/ZLY.V01", "PARAM(\r\n  DtNeznamy=1\r\n)\r\n");
  testkit::WriteWholeFile(dir / "vlo/BEZVZORU.L01", testkit::deftext::SheetText({"CHYBI.z01", "", {}, 0, 0, "", ""}));
  testkit::WriteWholeFile(dir / "vlo/ZLA.L01", "Nesmysl");
  struct Case {
    std::string part;
    std::string box;  // the last box shown
  } cases[] = {
      {"../vyk/TEST.V01", Cz("Nepřípustné jméno souboru '../vyk/TEST.V01' !")},
      {"vyk/TEST.V01", Cz("Nepřípustné jméno souboru 'vyk/TEST.V01' !")},
      {"vyk\\TEST.V01", Cz("Nepřípustné jméno souboru 'vyk\\TEST.V01' !")},
      {"C:TEST.V01", Cz("Nepřípustné jméno souboru 'C:TEST.V01' !")},
      {"..", Cz("Nepřípustné jméno souboru '..' !")},
      {"", Cz("Nepřípustné jméno souboru '' !")},
      {"CHYBI.V01", Cz("Chyba načtení výkazu !")},
      {"ZLY.V01", Cz("Chyba načtení výkazu !")},
      {"CHYBI.L01", Cz("Chyba načtení vložky !")},
      {"ZLA.L01", Cz("Chyba načtení vložky !")},
      {"BEZVZORU.L01", Cz("Chyba naplnění výkazu z vložky !")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(dir.path(), "TEST.V01").code, 0);
    ui.Clear();
    Opened o = Open(dir.path(), c.part);
    EXPECT_EQ(o.code, 3) << c.part;
    ASSERT_FALSE(ui.Texts().empty()) << c.part;
    EXPECT_EQ(ui.Texts().back(), c.box) << c.part;
    EXPECT_EQ(FormCount(), 0) << c.part;
    EXPECT_EQ(WithoutMarks(LibError()), "") << c.part;
    ExpectAllAnswer(1, 2);
  }
  // A null part name is refused the same way.
  int32_t handle = 5, pages = 5;
  EXPECT_EQ(OtevriPozadiKzor(&handle, nullptr, nullptr, dir.path().c_str(), nullptr, &pages, nullptr, nullptr, 0,
                             nullptr),
            3);
  EXPECT_EQ(handle, 0);
}

TEST_F(FormTable, HandlesPagesAndCanvasesAreChecked) {
  ASSERT_EQ(Open(dir.path(), "TEST.V01").code, 0);
  ui.Clear();
  QImage img = Canvas(20);
  struct Case {
    int32_t handle, page, code;
  } cases[] = {{0, 1, 3}, {-1, 1, 3}, {2, 1, 3}, {1, 0, 4}, {1, 3, 4}, {1, -5, 4}, {1, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Paint(img, c.handle, c.page), c.code) << c.handle << "/" << c.page;
    float w = -1, h = -1;
    EXPECT_EQ(RozmeryStranyKzor(c.handle, c.page, &w, &h), c.code) << c.handle << "/" << c.page;
    if (c.code) {
      EXPECT_EQ(w, -1.0f);
    }
  }
  EXPECT_TRUE(ui.Texts().empty());
  // A null or inactive canvas paints nothing and says so.
  EXPECT_EQ(KresliPozadiKzor(1, nullptr, 1, 0, 0), 5);
  QPainter idle;
  EXPECT_EQ(KresliPozadiKzor(1, reinterpret_cast<KzorCanvas*>(&idle), 1, 0, 0), 5);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>(2, Cz("Nulový kontext !")));
  // While a print job runs the screen is not painted.
  QImage blank = Canvas(20);
  PrintJobRunning() = true;
  EXPECT_EQ(Paint(blank, 1, 1), 0);
  PrintJobRunning() = false;
  EXPECT_TRUE(AllWhite(blank));
}

TEST_F(FormTable, PaintingMatchesThePageRoutineAndGivesThePainterBack) {
  kt::Options o;
  testkit::WriteWholeFile(dir / "vyk/PRAZDNA.V01", kt::StatementFile(o, 2, true));
  ASSERT_EQ(Open(dir.path(), "TEST.V01").code, 0);
  ASSERT_EQ(Open(dir.path(), "PRAZDNA.V01").code, 0);
  // The page routine called directly on a statement read the same way.
  SetFolders(dir.path());
  TVykKresli painter;
  TVykaz direct(&painter, 3);
  direct.fileName = dir / "vyk/TEST.V01";
  ASSERT_EQ(direct.ReadDefinition(), 0);
  QImage expected = Canvas(254);
  {
    QPainter p(&expected);
    painter.SetDevice(&p);
    painter.SetOrigin(30, -20);
    direct.DrawPage(0);
    painter.ReleasePainterDC();
  }
  QImage got = Canvas(254);
  {
    QPainter p(&got);
    QPen pen(Qt::red, 3);
    p.setPen(pen);
    p.setBrush(Qt::green);
    p.setClipRect(QRect(5, 5, 4000, 4000));
    p.setTransform(QTransform::fromTranslate(0, 0));
    QTransform before = p.transform();
    ASSERT_EQ(KresliPozadiKzor(1, reinterpret_cast<KzorCanvas*>(&p), 1, 30, -20), 0);
    EXPECT_EQ(p.pen(), pen);
    EXPECT_EQ(p.brush().color(), QColor(Qt::green));
    EXPECT_EQ(p.transform(), before);
    EXPECT_EQ(p.clipBoundingRect(), QRectF(5, 5, 4000, 4000));
  }
  // The clip kept the first five rows and columns white on both sides.
  {
    QPainter p(&expected);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, expected.width(), 5, Qt::white);
    p.fillRect(0, 0, 5, expected.height(), Qt::white);
  }
  EXPECT_FALSE(AllWhite(got));
  EXPECT_TRUE(got == expected);
  // Painting at another resolution and back gives the same picture again.
  QImage coarse = Canvas(96);
  EXPECT_EQ(Paint(coarse, 1, 1, 30, -20), 0);
  QImage again = Canvas(254);
  {
    QPainter p(&again);
    p.setClipRect(QRect(5, 5, 4000, 4000));
    ASSERT_EQ(KresliPozadiKzor(1, reinterpret_cast<KzorCanvas*>(&p), 1, 30, -20), 0);
  }
  EXPECT_TRUE(again == expected);
  // A page without objects paints nothing, not even the strip.
  QImage empty = Canvas(96);
  EXPECT_EQ(Paint(empty, 2, 2), 0);
  EXPECT_TRUE(AllWhite(empty));
  QImage full = Canvas(96);
  EXPECT_EQ(Paint(full, 2, 1), 0);
  EXPECT_FALSE(AllWhite(full));
}

TEST_F(FormTable, TheStripIsDrawnOncePerPage) {
  ASSERT_EQ(Open(dir.path(), "TEST.V01").code, 0);
  FormSlot* slot = nullptr;
  ASSERT_EQ(FindForm(1, slot), 0);
  for (int32_t page : {1, 2}) {
    slot->painter->tracing = true;
    slot->painter->trace.clear();
    QImage img = Canvas(96);
    ASSERT_EQ(Paint(img, 1, page), 0);
    std::string drawn;
    for (const TracedChar& c : slot->painter->trace) drawn.push_back(char(c.c));
    std::string strip = "TEST 1-01   str. " + std::to_string(page) + "/2";
    size_t at = drawn.find(strip);
    ASSERT_NE(at, std::string::npos) << drawn;
    EXPECT_EQ(drawn.find(strip, at + 1), std::string::npos) << drawn;
  }
  slot->painter->tracing = false;
}

// The print tool opens through the exports and prints with the page routine:
// each page of its PDF holds the strip once.
TEST_F(FormTable, PrintedPagesHoldTheStripOnce) {
  testkit::TempDir out;
  std::string zip = out / "formy.zip";
  kt::ZipTree(dir.path(), zip, true);
  for (bool fromZip : {false, true}) {
    std::string pdf = out / (fromZip ? "zip.pdf" : "dir.pdf"), text;
    std::vector<std::string> argv = {QVO_PRINT_FORM, dir.path(), "TEST.V01", pdf};
    if (fromZip) argv = {QVO_PRINT_FORM, out.path(), "TEST.V01", pdf, zip};
    ASSERT_EQ(testkit::RunProcess(argv, &text), 0) << text;
    EXPECT_EQ(text, "PAGES 2\n");
    for (int page : {1, 2}) {
      std::string words;
      ASSERT_EQ(testkit::RunProcess({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf, "-"},
                                    &words),
                0);
      // Blanks between words come out as the text extractor sees the gaps.
      std::string flat;
      for (char c : words) {
        char ch = c == '\n' ? ' ' : c;
        if (!(ch == ' ' && !flat.empty() && flat.back() == ' ')) flat.push_back(ch);
      }
      words = flat;
      std::string strip = "TEST 1-01 str. " + std::to_string(page) + "/2";
      size_t at = words.find(strip);
      ASSERT_NE(at, std::string::npos) << words;
      EXPECT_EQ(words.find("str.", at + strip.size()), std::string::npos) << words;
    }
  }
}

// A respondent's archive named in another letter case than its file (IČO +
// ".z01" for the file "….Z01") is opened, and its parts are read from it.
TEST_F(FormTable, AnArchiveNamedInAnotherCaseIsOpened) {
  testkit::TempDir out;
  kt::ZipTree(dir.path(), out / "12345678.Z01", true);
  Opened o = Open(out.path(), "TEST.V01", out / "12345678.z01");
  EXPECT_EQ(o.code, 0) << (ui.Texts().empty() ? std::string() : Cp1250ToUtf8(ui.Texts()[0]));
  EXPECT_EQ(o.pages, 2);
}

TEST_F(FormTable, TheFirstOpenReadsKzorCfgFromTheProgramFolder) {
  testkit::TempDir program;
  testkit::WriteWholeFile(program / "kzor.cfg", "ForcePrintYOffset=4\r\nforceprintxoffset=5\r\nForcePrintXSize=6\r\n");
  ASSERT_EQ(Open(dir.path(), "TEST.V01", "", program / "qvo32").code, 0);
  EXPECT_EQ(KzorSettings().ForcePrintYOffset, 4);
  EXPECT_EQ(KzorSettings().ForcePrintXOffset, 0);
  EXPECT_EQ(KzorSettings().ForcePrintXSize, 0);
  EXPECT_EQ(ui.Texts()[0], Cz("Neznámá CFG-proměnná 'forceprintxoffset' !"));
}

TEST_F(FormTable, AnExceptionBecomesTheExportsBoxAndCode) {
  auto throwing = [](TVykKresli*, TVykPole*, int32_t*) { return std::make_unique<ThrowsWhenDrawn>("kresba selhala"); };
  RegisterObjectKind("VYJKRESBA", throwing);
  RegisterObjectKind(
      "VYJCTENI", throwing,
      [](TVykObjekt&, TBufFil&, int32_t, int&) -> int { throw std::runtime_error("cteni selhalo"); });
  auto withObject = [](const std::string& block) {
    dt::Statement s;
    s.param = {{"DtIdent", dt::Quoted("X")}, {"DtSirka", "210"}, {"DtVyska", "297"}};
    dt::StatementPage p;
    p.objects = dt::TextAt(10, 10, "a") + block;
    s.pages = {p};
    return dt::StatementText(s);
  };
  dt::Common c;
  c.x = 20, c.y = 40, c.w = 10, c.h = 10;
  testkit::WriteWholeFile(dir / "vyk/KRESBA.V01", withObject(dt::CommonText("VYJKRESBA(", c) + ")\r\n"));
  testkit::WriteWholeFile(dir / "vyk/CTENI.V01", withObject(dt::CommonText("VYJCTENI(", c) + ")\r\n"));
  ASSERT_EQ(Open(dir.path(), "TEST.V01").code, 0);
  ASSERT_EQ(Open(dir.path(), "KRESBA.V01").code, 0);
  ui.Clear();
  QImage img = Canvas(96);
  EXPECT_EQ(Paint(img, 2, 1), 334);
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{Cz("Výjimka KZOR32 při kreslení pozadí výkazu (kresba selhala) !")});
  EXPECT_EQ(WithoutMarks(LibError()), "");
  // The forms stay open and paint again.
  EXPECT_EQ(Paint(img, 1, 1), 0);
  ui.Clear();
  Opened o = Open(dir.path(), "CTENI.V01");
  EXPECT_EQ(o.code, 3);
  ASSERT_EQ(ui.Texts().size(), 2u);
  EXPECT_EQ(ui.Texts().back(), Cz("Výjimka KZOR32 při otevření pozadí KZOR (cteni selhalo) !"));
  EXPECT_EQ(FormCount(), 0);
  ExpectAllAnswer(1, 2);
}

}  // namespace
}  // namespace qvo::formlib
