// Free sections drawn into PDF pages and read back with pdftotext and
// pdftoppm: the scale of an instance, answers in character boxes and check
// boxes, parts shown by their extension objects, the overflow extension of
// a statement, the edit marks, and the predecessor of a classic section.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formlib/extension.h"
#include "formlib/readbudget.h"
#include "formlib/statement.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/vodil.h"
#include "testkit/freesection.h"
#include "testkit/statementtext.h"
#include "testkit/tableblock.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;
namespace fs = testkit::freesec;

// A box like dt::Box with its frame set. The frame is on by default because several tests find a
// box's edges as dark lines in the rendered page; 0 leaves the outline out where it would only
// disturb the probes.
dt::Common Box(double x, double y, double w, double h, int frame = 1) {
  dt::Common c = dt::Box(x, y, w, h);
  c.frame = frame;
  return c;
}

// A framed text gives a test two traces of one object: the word, found by pdftotext, and the
// outline, found in the image.
std::string Framed(double x, double y, double w, double h, const std::string& text) {
  dt::TextKeys t;
  t.text = text;
  return dt::TextBlock(Box(x, y, w, h), t);
}

// The tests read blocks from memory or from files under dir, draw them to a PDF with the fixture's
// painter, and judge the words and pixels that come out, in millimetres from the page's top left
// corner.
class FreeSectionPages : public SectionTest {
 protected:
  FreeSectionPages() : SectionTest(10, false) {}
  // Reads a section whose contents stand in its own block. The box given replaces the instance's,
  // and c is written out as the contents only if the instance has no inline value yet, so a caller
  // can pass ready text instead. The keyword and the opening parenthesis are consumed here because
  // ReadInstance starts behind them. A failed read is reported, but the section is still returned.
  std::unique_ptr<TVykVodil> Inline(const fs::Contents& c, const dt::Common& box, fs::Instance i = {}) {
    i.c = box;
    if (i.inlineValue.empty()) i.inlineValue = fs::ContentsText(c);
    auto v = std::make_unique<TVykVodil>(&painter);
    std::string block = fs::VodilBlock(i);
    TBufFil f;
    f.OpenMemory(block);
    f.SkipBlanks();
    std::string keyword;
    f.GetName(keyword, 16);
    f.Expect("(");
    int err = 0;
    EXPECT_EQ(v->ReadInstance(f, nullptr, err), 0) << LibError();
    return v;
  }
  // Draws once on a single A4 page and returns the path of the PDF, which lies in the fixture's
  // directory; each stem used within a test must differ or the earlier file is replaced.
  std::string Pdf(const std::string& stem, const std::function<void()>& draw) {
    const std::string pdf = dir / (stem + ".pdf");
    DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { draw(); });
    return pdf;
  }
};

// The objects span x 12 to 80 and y 30 to 95, which is the natural size 68 by 65. The instance is
// 136 by 65, so the scales are 136 / 68 = 2 and 65 / 65 = 1. Positions count from the objects' top
// left corner (12, 30): the second box starts at 20 + (46 - 12) * 2 = 88 and is 34 * 2 = 68 wide.
TEST_F(FreeSectionPages, AnInstanceTwiceAsWideDoublesTheWidthsOnly) {
  fs::Contents c;
  c.sirka = 68, c.vyska = 65;
  c.objects = {Framed(12, 30, 34, 30, "A"), Framed(46, 60, 34, 35, "B")};
  auto v = Inline(c, Box(20, 40, 136, 65, 0));
  ASSERT_FLOAT_EQ(v->ScaleX, 2);
  ASSERT_FLOAT_EQ(v->ScaleY, 1);
  const std::string pdf = Pdf("scale", [&] { v->Draw(); });
  QImage img = PdfPage(pdf, 1, dir / "scale");
  // The first box from x 20 to 88, y 40 to 70; the second to x 156, y 105.
  EXPECT_TRUE(DarkNear(img, 20, 55));
  EXPECT_TRUE(DarkNear(img, 88, 55));
  // An unscaled first box would have its right edge here, at 20 + 34 = 54.
  EXPECT_FALSE(DarkNear(img, 54, 55));
  EXPECT_TRUE(DarkNear(img, 156, 90));
  EXPECT_TRUE(DarkNear(img, 120, 105));
  // Just below the second box's bottom edge at 105: the height must not grow with the width.
  EXPECT_FALSE(DarkNear(img, 120, 108));
  EXPECT_TRUE(DarkNear(img, 50, 70));
}

// A box of no or negative size, or one below a thousandth of its contents,
// shows its frame alone: the contents are not drawn unzoomed over the page
// around it.
TEST_F(FreeSectionPages, ContentsTooLargeForTheirBoxStayInsideIt) {
  fs::Contents c;
  c.sirka = 68, c.vyska = 65;
  c.objects = {Framed(12, 30, 34, 30, "Alfa"), Framed(46, 60, 34, 35, "Beta")};
  struct Case {
    double w, h;
  };
  // The cases reach the limit by both axes: 0.05 / 68 is about 0.00074 and 0.05 / 65 about
  // 0.00077, both under a thousandth. The others have a zero or negative side.
  const std::vector<Case> cases = {{0, 65}, {0.05, 65}, {68, 0.05}, {-68, 65}, {68, -65}};
  std::vector<std::unique_ptr<TVykVodil>> sections;
  // All sections are read before drawing starts and stay in the vector, since the callback draws
  // the section whose index equals the page number, counted from 0.
  for (const Case& k : cases) sections.push_back(Inline(c, Box(20, 40, k.w, k.h)));
  const std::string pdf = dir / "small.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, int(cases.size()), [&](int page) { sections[size_t(page)]->Draw(); });
  const auto words = PdfWords(pdf, dir / "small.html");
  const auto images = PdfPages(pdf, 100, dir / "small");
  ASSERT_EQ(words.size(), cases.size());
  ASSERT_EQ(images.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    // The first word is looked up only when the expectation fails, so begin() is not dereferenced
    // on an empty page.
    EXPECT_TRUE(words[i].empty()) << k.w << " x " << k.h << ": " << words[i].begin()->first;
    // The corners are computed from the signed size, so with a negative width the second x lies
    // left of the first. DarkOutside answers an empty string when it finds nothing dark beyond the
    // rectangle.
    EXPECT_EQ(DarkOutside(images[i], 100, 20, 40, 20 + k.w, 40 + k.h, 0.5), "") << k.w << " x " << k.h;
  }
}

// Checks the whole round trip of a table in a free section: contents read and written alone, then
// placed by an instance, written back as a block, and drawn.
TEST_F(FreeSectionPages, ATablesNotesCountInTheNaturalSizeAndItsGridFollowsTheContents) {
  namespace tb = testkit::table;
  tb::Table t;
  t.common = Box(12, 50, 60, 10);
  t.col = 2, t.lin = 1;
  t.notes = {{"Prvni poznamka"}, {"Druha poznamka"}};
  tb::Field a, b;
  a.number = 1, a.text = "a", a.poz1 = {1};
  b.number = 2, b.text = "b", b.poz1 = {2};
  t.fields = {a, b};
  fs::Contents c;
  c.ident = "T1";
  // From the framed text's top at 30 to the table's bottom at 50 + 10 = 60. The ruler at y 20 does
  // not count, otherwise the height would be 40.
  c.sirka = 60, c.vyska = 30;  // the objects alone, without the notes
  c.objects = {testkit::table::RulerBlock(Box(12, 20, 60, 6), 1, {{10}}), Framed(12, 30, 20, 10, "Nahore"),
               tb::TableBlock(t)};
  const std::string text = fs::ContentsText(c);
  TVykVodil read(&painter);
  TBufFil f;
  f.OpenMemory(text);
  ASSERT_EQ(read.ReadContents(f, 0), 0) << LibError();
  ASSERT_TRUE(read.InnerPage()->rulers.First());
  // Written, the natural size holds the two lines of notes; everything else,
  // the ruler and the table, is written as it was read.
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  ASSERT_EQ(read.WriteContents(w, err, false), 0) << LibError();
  const std::string written(w.MemoryText());
  // Taken after the writing, so that it is the height that went into the text. The bounds below
  // allow each of the two lines of notes between 3 and 6 mm, a total between 36 and 42.
  const float height = read.VyskaOdd;
  EXPECT_GT(height, 30 + 2 * 3.0f);
  EXPECT_LT(height, 30 + 2 * 6.0f);
  std::string expected = text;
  const std::string line = "  VyskaOdd=30.0000\r\n";
  // Without this check a missing line would make replace() throw for a position of npos, instead
  // of failing with a clear message.
  ASSERT_NE(expected.find(line), std::string::npos);
  expected.replace(expected.find(line), line.size(), "  VyskaOdd=" + dt::Fixed4(height) + "\r\n");
  EXPECT_EQ(written, expected);

  // An instance moves the table to the contents' origin, its grid along,
  // and writes it back where it was.
  fs::Instance i;
  // The box takes the new height, so the vertical scale is exactly 1 and the positions below can
  // be compared without scaling.
  i.c = Box(20, 40, 60, height, 0);
  // As the inline value is already set, Inline does not write c out again; c still states the
  // height of 30 without the notes.
  i.inlineValue = written;
  auto v = Inline(c, i.c, i);
  ASSERT_FLOAT_EQ(v->ScaleY, 1);
  TVykTable* table = nullptr;
  v->InnerPage()->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'T') table = static_cast<TVykTable*>(o);
  });
  ASSERT_TRUE(table);
  // The origin of the contents is (12, 30), so the table at (12, 50) moves to (0, 20). Its grid
  // must move by the same amount: the first horizontal line to 20, the second column to 30, half
  // of the 60 mm width.
  EXPECT_FLOAT_EQ(table->XOrg, 0);
  EXPECT_FLOAT_EQ(table->YOrg, 20);
  EXPECT_FLOAT_EQ(table->HorD[0], 20);
  EXPECT_FLOAT_EQ(table->ColX[1], 30);
  TBufFil wb;
  wb.OpenGrowing();
  err = 0;
  ASSERT_EQ(v->WriteBlock(wb, err, false), 0) << LibError();
  // Writing must undo that shift. A block with the moved coordinates would creep towards the
  // origin each time it is read and written.
  EXPECT_EQ(std::string(wb.MemoryText()), fs::VodilBlock(i));
  // Drawn, the notes stand below the table inside the section's rectangle.
  const std::string pdf = Pdf("notes", [&] { v->Draw(); });
  const auto pages = PdfWords(pdf, dir / "notes.html");
  ASSERT_EQ(pages.size(), 1u);
  for (const char* word : {"Prvni", "Druha"}) {
    ASSERT_EQ(pages[0].count(word), 1u) << word;
    const WordBox& box = pages[0].find(word)->second;
    // The table ends at 40 + 20 + 10 = 70 on the page, and the section at 40 + height; the notes
    // must lie between the two.
    EXPECT_GT(box.y0, 40 + 30 - 0.3) << word;
    EXPECT_LT(box.y1, 40 + height + 0.3) << word;
  }
}

TEST_F(FreeSectionPages, AnswersInCharacterBoxesAndCheckBoxes) {
  fs::Contents c;
  fs::Vpole boxes;
  boxes.c = Box(20, 20, 50, 8);
  // Five character boxes of 10 mm fill the 50 mm width. The answer of two characters is set to the
  // right, so it takes the fourth and fifth box and leaves the first three empty.
  boxes.deleni = "5,10,\"\",100,0,\"\",\"\"";
  boxes.own.specInfo = "12";
  fs::Vpole check;
  check.c = Box(20, 60, 8, 8);
  check.own.charTyp = "B";
  // The answer "0" still counts as an answer: the box gets its cross, and the character itself is
  // not printed, as the last check of the test confirms.
  check.own.specInfo = "0";
  fs::Part empty;
  empty.c = Box(40, 60, 8, 8);
  check.answers = {empty};
  // The text in the corner pins the contents' origin to (0, 0); without it the first field at (20,
  // 20) would be the top left object and everything would shift.
  c.objects = {fs::VpoleBlock(boxes), fs::VpoleBlock(check), "", dt::TextAt(0, 0, "roh", 10, 5)};
  c.sirka = 70, c.vyska = 68;
  // The contents start at (0, 0): the instance places them at (10, 10).
  auto v = Inline(c, Box(10, 10, 70, 68, 0));
  ASSERT_FLOAT_EQ(v->ScaleX, 1);
  const std::string pdf = Pdf("boxes", [&] { v->Draw(); });
  const auto pages = PdfWords(pdf, dir / "boxes.html");
  ASSERT_EQ(pages.size(), 1u);
  // A missing word gives -1, so the failure is recorded and the comparison fails too, without
  // dereferencing end().
  auto centre = [&](const std::string& w) {
    auto it = pages[0].find(w);
    EXPECT_NE(it, pages[0].end()) << w;
    return it == pages[0].end() ? -1.0 : (it->second.x0 + it->second.x1) / 2;
  };
  // Boxes of 10 mm from x 30: "1" in the fourth, "2" in the fifth.
  EXPECT_NEAR(centre("1"), 30 + 35, 1.5);
  EXPECT_NEAR(centre("2"), 30 + 45, 1.5);
  QImage img = PdfPage(pdf, 1, dir / "boxes");
  // Separators between the boxes, none inside them.
  EXPECT_TRUE(DarkNear(img, 40, 35));
  EXPECT_TRUE(DarkNear(img, 70, 35));
  // The check box with an answer is crossed at its centre, the empty one not.
  EXPECT_TRUE(DarkNear(img, 34, 74));
  EXPECT_FALSE(DarkNear(img, 54, 74));
  EXPECT_EQ(pages[0].count("0"), 0u);
}

TEST_F(FreeSectionPages, ExtensionPartsShowTheirBandsAtTheirOrigins) {
  fs::Contents c;
  c.sirka = 70, c.vyska = 80;
  c.objects = {Framed(0, 0, 30, 10, "Nula"), Framed(0, 30, 30, 10, "Jedna"), Framed(40, 50, 30, 10, "Dva"),
               Framed(0, 70, 30, 10, "Mimo")};
  fs::Instance i;
  i.extPar = true;
  // An object goes to a part by its bottom edge, and a break belongs to the part after it. The
  // bottoms here are 10, 40, 60 and 80: the first falls in part 0, the next two in part 1, the
  // last in neither.
  i.breaks = {40, 80};
  auto v = Inline(c, Box(20, 20, 70, 60), i);
  TVykExtVod first, second;
  // The links are set by hand because no statement is read here; reading one sets them itself, as
  // the next test shows.
  for (TVykExtVod* e : {&first, &second}) {
    e->Painter = &painter;
    e->LinkedSection = v.get();
    e->Frame = 0;
  }
  first.Index = 0;
  first.XOrg = 100, first.YOrg = 200;
  second.Index = 1;
  second.XOrg = 10, second.YOrg = 150;
  TVykExtVod none;
  none.LinkedSection = v.get();
  // Two breaks make parts 0 and 1, so index 2 is the first one past the end.
  none.Index = 2;
  EXPECT_FALSE(none.Valid());
  const std::string pdf = Pdf("parts", [&] {
    v->Draw();
    first.Draw();
    second.Draw();
  });
  const auto pages = PdfWords(pdf, dir / "parts.html");
  ASSERT_EQ(pages.size(), 1u);
  const PageWords& w = pages[0];
  // The section's own rectangle shows nothing; a bottom at 40 belongs to
  // part 1, one at 80 to none.
  ASSERT_EQ(w.count("Nula"), 1u);
  ASSERT_EQ(w.count("Jedna"), 1u);
  ASSERT_EQ(w.count("Dva"), 1u);
  EXPECT_EQ(w.count("Mimo"), 0u);
  EXPECT_NEAR(w.find("Nula")->second.y0, 200.5, 2);
  EXPECT_NEAR(w.find("Nula")->second.x0, 100.5, 2);
  // A band starts at the topmost object of its part, not at the break: "Jedna" with its top at 30
  // stands at the band's origin, 150, and "Dva" at 150 + (50 - 30) = 170. Across, the offset is
  // kept, 10 + 40 = 50.
  EXPECT_NEAR(w.find("Jedna")->second.y0, 150.5, 2);
  EXPECT_NEAR(w.find("Dva")->second.y0, 170.5, 2);
  EXPECT_NEAR(w.find("Dva")->second.x0, 50.5, 2);
}

TEST_F(FreeSectionPages, AStatementLinksItsExtensionsAndRemovesTheOrphans) {
  mkdir((dir / "vyk").c_str(), 0755);
  fs::Contents parts;
  parts.ident = "P1";
  parts.sirka = 30, parts.vyska = 40;
  parts.objects = {Framed(0, 0, 30, 10, "Horni"), Framed(0, 30, 30, 10, "Dolni")};
  fs::Instance pi;
  pi.c = Box(20, 20, 30, 40);
  pi.inlineValue = fs::ContentsText(parts);
  pi.extPar = true;
  pi.breaks = {20, 50};
  fs::Contents over;
  over.ident = "P2";
  over.sirka = 30, over.vyska = 65;
  over.objects = {Framed(0, 0, 30, 10, "Vrsek"), Framed(0, 40, 30, 20, "Spodek"), Framed(0, 55, 30, 10, "Konec")};
  fs::Instance oi;
  oi.c = Box(20, 200, 30, 50);
  oi.c.extNum = 7;
  oi.inlineValue = fs::ContentsText(over);
  dt::Statement s;
  dt::StatementPage p1, p2;
  // The three bands cover one existing part, a part number beyond the breaks, and a section that
  // is not in the statement. The message counts parts from 1, so index 5 is reported as the sixth.
  p1.objects = fs::VodilBlock(pi) + fs::VodilBlock(oi) +
               testkit::section::ExtVodBlock(Box(120, 20, 30, 10), "P1", 1) +
               testkit::section::ExtVodBlock(Box(120, 60, 30, 10), "P1", 5) +
               testkit::section::ExtVodBlock(Box(120, 90, 30, 10), "B9", 0);
  dt::Common e = Box(20, 30, 30, 50, 0);
  e.extNum = 7;
  p2.objects = testkit::section::ExtenzeBlock(e, false, false);
  s.pages = {p1, p2};
  testkit::WriteWholeFile(dir / "vyk/s.v01", dt::StatementText(s));
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/s.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                            Cz("6.tá extenze oddílu 'P1' neexistuje !"),
                            Cz("Výkaz obsahuje extenzi oddílu 'B9', který nebyl ve výkazu nalezen nebo nemá "
                               "extenze. Extenze bude odstraněna.")}));
  TVykVodil* withParts = nullptr;
  TVykVodil* split = nullptr;
  int bands = 0;
  v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'G') (static_cast<TVykVodil*>(o)->Ident == "P1" ? withParts : split) = static_cast<TVykVodil*>(o);
    if (o->TypeLetter == 'H') ++bands;
  });
  // The band of the missing part is reported but stays on the page; only the one naming an unknown
  // section is removed.
  EXPECT_EQ(bands, 2);
  ASSERT_TRUE(withParts && split);
  ASSERT_EQ(withParts->PartExtensions.size(), 2u);
  // No band asks for part 0, so its slot stays null and "Horni" is drawn nowhere. Code that walks
  // these slots must expect null.
  EXPECT_EQ(withParts->PartExtensions[0], nullptr);
  ASSERT_NE(withParts->PartExtensions[1], nullptr);
  // The section 50 mm high keeps the objects whose bottom is at most 50.01.
  ASSERT_TRUE(split->Extension);
  // The bottoms are 10, 60 and 65 against a height of 50, so only "Vrsek" stays and the section
  // shrinks from 50 to 10.
  EXPECT_FLOAT_EQ(split->YLen, 10);
  const std::string pdf = dir / "statement.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int page) {
    v.doc.Page(page)->ForEach([](TVykObjekt* o) { o->Draw(); });
  });
  const auto pages = PdfWords(pdf, dir / "statement.html");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].count("Horni"), 0u);
  ASSERT_EQ(pages[0].count("Dolni"), 1u);
  EXPECT_NEAR(pages[0].find("Dolni")->second.y0, 20.5, 2);
  EXPECT_NEAR(pages[0].find("Dolni")->second.x0, 120.5, 2);
  ASSERT_EQ(pages[0].count("Vrsek"), 1u);
  EXPECT_EQ(pages[0].count("Spodek"), 0u);
  // The extension on page 2 shows the rest, the topmost at its top edge.
  ASSERT_EQ(pages[1].count("Spodek"), 1u);
  ASSERT_EQ(pages[1].count("Konec"), 1u);
  EXPECT_NEAR(pages[1].find("Spodek")->second.y0, 30.5, 2);
  // "Spodek" with its top at 40 moves to the extension's top at 30, and "Konec" keeps its
  // distance: 30 + (55 - 40) = 45.
  EXPECT_NEAR(pages[1].find("Konec")->second.y0, 45.5, 2);
}

// Every band of a free section's parts goes over all the section's
// objects when drawn: the page is charged bands times objects, and a bound
// below that refuses the page with one box naming the statement and page.
TEST_F(FreeSectionPages, BandsTimesObjectsAreChargedToThePageDrawn) {
  constexpr int kObjects = 60, kBands = 80;
  mkdir((dir / "vyk").c_str(), 0755);
  fs::Contents parts;
  parts.ident = "P1";
  parts.sirka = 30, parts.vyska = 60;
  for (int i = 0; i < kObjects; ++i) parts.objects.push_back(dt::TextAt(0, i, "t", 30, 1));
  fs::Instance pi;
  pi.c = Box(20, 20, 30, 60);
  pi.inlineValue = fs::ContentsText(parts);
  pi.extPar = true;
  pi.breaks = {30, 60};
  dt::Statement s;
  s.param = {{"DtSirka", "210"}, {"DtVyska", "297"}};
  dt::StatementPage p1;
  p1.objects = fs::VodilBlock(pi);
  // The bands alternate between the two parts. Each one shows only some of the objects, yet has to
  // look at all 60 of them to find its own.
  for (int i = 0; i < kBands; ++i) p1.objects += testkit::section::ExtVodBlock(Box(120, 10 + i, 30, 10), "P1", i % 2);
  s.pages = {p1};
  const std::string text = dt::StatementText(s);
  ASSERT_LT(text.size(), 64000u);
  testkit::WriteWholeFile(dir / "vyk/pasy.v01", text);
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/pasy.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? LibError() : ui.shown()[0].text);
  QImage image(400, 560, QImage::Format_RGB32);
  QPainter device(&image);
  painter.SetDevice(&device);
  int64_t whole = 0;
  {
    // This first drawing only measures: the steps are read inside the scope, and the refusal below
    // derives its bound from them, so the test does not depend on the exact cost of a drawing.
    StepBudgetScope work;
    EXPECT_TRUE(v.DrawPage(0));
    whole = StepsTaken();
  }
  // At least two steps for each pair of band and object: 2 * 80 * 60 = 9600.
  EXPECT_GE(whole, int64_t(2) * kBands * kObjects);
  ui.Clear();
  {
    // The bound lies 80 * 60 = 4800 steps below what the same page has just needed, so the drawing
    // must run out of it.
    StepBudgetScope work(v.fileName, 1, whole - kBands * kObjects);
    EXPECT_FALSE(v.DrawPage(0));
  }
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find(Cz("příliš mnoho práce")), std::string::npos) << ui.shown()[0].text;
  EXPECT_NE(ui.shown()[0].text.find("pasy.v01"), std::string::npos) << ui.shown()[0].text;
  // The painter outlives the local device, so it has to let go of it before the function ends.
  painter.ReleasePainterDC();
}

// A mutated free section's bands name it with or without the mutation
// letter; an identifier of the full eight characters keeps its bands too.
TEST_F(FreeSectionPages, TheBandsOfAMutatedSectionStayLinkedToIt) {
  struct Case {
    std::string ident, symbol;
  };
  // Each case in a lambda of its own, so that a failed assertion ends only it.
  auto check = [&](const Case& k) {
    // Fails harmlessly from the second case on, when the folder already exists; the statement file
    // is overwritten by each case.
    mkdir((dir / "vyk").c_str(), 0755);
    fs::Contents parts;
    parts.ident = k.ident;
    parts.sirka = 30, parts.vyska = 60;
    parts.objects = {Framed(0, 0, 30, 10, "Horni"), Framed(0, 30, 30, 10, "Dolni"), Framed(0, 45, 30, 5, "Pryc")};
    // The area marked "B" encloses "Pryc", which spans 45 to 50, and no other object completely;
    // the instance's mutation "B" selects it for removal.
    parts.areas = {{0, 44, 30, 51, "B"}};
    fs::Instance pi;
    pi.c = Box(20, 20, 30, 40);
    pi.inlineValue = fs::ContentsText(parts);
    pi.extPar = true;
    pi.breaks = {20, 50};
    pi.mutOdd = "B";
    dt::Statement s;
    dt::StatementPage p1;
    p1.objects = fs::VodilBlock(pi) + testkit::section::ExtVodBlock(Box(120, 20, 30, 10), k.symbol, 1);
    s.pages = {p1};
    testkit::WriteWholeFile(dir / "vyk/s.v01", dt::StatementText(s));
    ui.Clear();
    TVykaz v(&painter, 3);
    v.fileName = dir / "vyk/s.v01";
    ASSERT_EQ(v.ReadDefinition(), 0);
    // A band that was not matched to its section would be reported and removed, so no box may
    // appear.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{});
    int bands = 0;
    TVykVodil* g = nullptr;
    v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
      if (o->TypeLetter == 'H') ++bands;
      if (o->TypeLetter == 'G') g = static_cast<TVykVodil*>(o);
    });
    EXPECT_EQ(bands, 1);
    ASSERT_NE(g, nullptr);
    // The section's own name gains the mutation letter in lower case. With an identifier of eight
    // characters that makes nine, more than the band's symbol holds, and the link must still be
    // found.
    EXPECT_EQ(g->Ident, k.ident + "b");
    ASSERT_EQ(g->PartExtensions.size(), 2u);
    ASSERT_NE(g->PartExtensions[1], nullptr);
    EXPECT_EQ(g->PartExtensions[1]->LinkedSection, g);
    // The band shows the second part where it stands; the mutation's area is gone.
    const std::string pdf = dir / "bands.pdf";
    DrawPdf(painter, pdf, QPageSize::A4, 1, [&](int) { v.doc.Page(0)->ForEach([](TVykObjekt* o) { o->Draw(); }); });
    const auto pages = PdfWords(pdf, dir / "bands.html");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].count("Dolni"), 1u);
    EXPECT_NEAR(pages[0].find("Dolni")->second.x0, 120.5, 2);
    EXPECT_EQ(pages[0].count("Pryc"), 0u);
  };
  for (const Case& k : std::vector<Case>{{"P1", "P1B"}, {"P1", "P1"}, {"ABCDEFGH", "ABCDEFGH"}}) {
    SCOPED_TRACE(k.ident + " / " + k.symbol);
    check(k);
  }
}

// A free section whose contents all fit on its page leaves its framed
// overflow extension nothing to show: it has no height and draws nothing.
TEST_F(FreeSectionPages, AnOverflowExtensionWithNothingToShowDrawsNothing) {
  mkdir((dir / "vyk").c_str(), 0755);
  fs::Contents c;
  c.ident = "P3";
  c.sirka = 30, c.vyska = 40;
  // The lower object ends at exactly 40, the height of the section, so it still fits and nothing
  // is left for the extension.
  c.objects = {Framed(0, 0, 30, 10, "Vrsek"), Framed(0, 30, 30, 10, "Spodek")};
  fs::Instance i;
  i.c = Box(20, 200, 30, 40);
  i.c.extNum = 3;
  i.inlineValue = fs::ContentsText(c);
  dt::Statement s;
  dt::StatementPage p1, p2;
  p1.objects = fs::VodilBlock(i);
  dt::Common e = Box(20, 30, 30, 50, 1);
  e.extNum = 3;
  p2.objects = testkit::section::ExtenzeBlock(e, false, false);
  s.pages = {p1, p2};
  testkit::WriteWholeFile(dir / "vyk/s.v01", dt::StatementText(s));
  TVykaz v(&painter, 3);
  v.fileName = dir / "vyk/s.v01";
  ASSERT_EQ(v.ReadDefinition(), 0) << (ui.shown().empty() ? "" : ui.shown()[0].text);
  TVykVodil* section = nullptr;
  v.doc.Page(0)->ForEach([&](TVykObjekt* o) {
    if (o->TypeLetter == 'G') section = static_cast<TVykVodil*>(o);
  });
  ASSERT_TRUE(section && section->Extension);
  EXPECT_FLOAT_EQ(section->YLen, 40);
  // The extension's box says 50 mm, but its height follows from what it shows, here nothing.
  EXPECT_FLOAT_EQ(section->Extension->YLen, 0);
  const std::string pdf = dir / "empty-ext.pdf";
  DrawPdf(painter, pdf, QPageSize::A4, 2, [&](int page) {
    v.doc.Page(page)->ForEach([](TVykObjekt* o) { o->Draw(); });
  });
  const auto pages = PdfWords(pdf, dir / "empty-ext.html");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].count("Spodek"), 1u);
  EXPECT_TRUE(pages[1].empty());
  // Nothing on the second page: no frame above, at or below the extension's place.
  const QImage img = PdfPage(pdf, 2, dir / "empty-ext");
  ASSERT_FALSE(img.isNull());
  // The probes cover the edges and the middle of the box as declared, x 20 to 50 and y 30 to 80,
  // and places above it, so a frame drawn at full size or collapsed to a line would be noticed.
  for (double y : {5.0, 15.0, 29.9, 30.0, 55.0, 80.0})
    for (double x : {20.0, 35.0, 50.0}) EXPECT_FALSE(DarkNear(img, x, y)) << x << " " << y;
}

TEST_F(FreeSectionPages, EditMarksTellInlineContentsFromFiles) {
  fs::Contents c;
  c.ident = "M1";
  c.sirka = 30, c.vyska = 10;
  c.objects = {Framed(0, 0, 30, 10, "obsah")};
  testkit::WriteWholeFile(dir / "vod/M1.w01", fs::ContentsText(c));
  auto inlined = Inline(c, Box(40, 20, 30, 10));
  fs::Instance i;
  i.c = Box(40, 60, 30, 10);
  i.ident = "M1";
  // Read by hand because Inline would fill the empty inline value from the contents; without one,
  // the section takes them from the file of its identifier, written above.
  auto fromFile = std::make_unique<TVykVodil>(&painter);
  {
    std::string block = fs::VodilBlock(i);
    TBufFil f;
    f.OpenMemory(block);
    std::string keyword;
    f.GetName(keyword, 16);
    f.Expect("(");
    int err = 0;
    ASSERT_EQ(fromFile->ReadInstance(f, nullptr, err), 0) << LibError();
  }
  painter.editMarks = 1;
  const std::string pdf = Pdf("marks", [&] {
    inlined->Draw();
    fromFile->Draw();
  });
  const auto pages = PdfWords(pdf, dir / "marks.html");
  ASSERT_EQ(pages[0].count("H"), 1u);
  ASSERT_EQ(pages[0].count("O"), 1u);
  // The mark stands in the margin, 4 mm left of the section's edge at 40, and level with its top:
  // "H" for inline contents at 20, "O" for those from a file at 60.
  EXPECT_NEAR(pages[0].find("H")->second.x0, 36, 1);
  EXPECT_NEAR(pages[0].find("H")->second.y0, 21, 1.5);
  EXPECT_NEAR(pages[0].find("O")->second.y0, 61, 1.5);
}

TEST_F(FreeSectionPages, AClassicSectionDrawsItsPredecessorAboveItsTitle) {
  fs::Contents c;
  c.ident = "P1";
  c.sirka = 60, c.vyska = 20;
  c.objects = {Framed(0, 0, 60, 20, "Predchudce")};
  // The predecessor's file has to exist before the section is read, as reading the section loads
  // it.
  testkit::WriteWholeFile(dir / "vod/P1.w01", fs::ContentsText(c));
  testkit::section::Shape s;
  s.ident = "H1";
  s.nazev = "Nadpis";
  s.predrIdent = "P1";
  s.predrVerze = 1;
  WriteSection(s);
  auto o = ReadSectionBlock(painter, SectionBlock(20, 30, 150, 0, "H1"));
  ASSERT_TRUE(o->Predecessor);
  EXPECT_FLOAT_EQ(o->PredrVyska, 20);
  const std::string pdf = Pdf("predecessor", [&] { o->Draw(); });
  const auto pages = PdfWords(pdf, dir / "predecessor.html");
  ASSERT_EQ(pages[0].count("Predchudce"), 1u);
  ASSERT_EQ(pages[0].count("Nadpis"), 1u);
  const WordBox pred = pages[0].find("Predchudce")->second, title = pages[0].find("Nadpis")->second;
  EXPECT_NEAR(pred.x0, 20.5, 1.5);
  EXPECT_NEAR(pred.y0, 30.5, 1.5);
  // The title follows below the predecessor, whose bottom is at 30 + 20 = 50, with a further 10 mm
  // between them less half a millimetre of tolerance.
  EXPECT_GT(title.y0, 30 + 20 + 10 - 0.5);
}

}  // namespace
}  // namespace qvo::formlib
