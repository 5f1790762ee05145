// Drawable objects: blocks written by the test kit read and write back byte
// for byte; geometry and frame-line tables; a page of objects in a PDF checked
// with pdftotext and pdftoppm; bitmaps drawn like python3-pil decodes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "formlib/objects.h"
#include "formlib/pole.h"
#include "formlib/readbudget.h"
#include "formlib/tests/section_fixture.h"
#include "formlib/ziparch.h"
#include "platform/cp1250.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

namespace dt = testkit::deftext;

std::unique_ptr<TVykObjekt> Make(const std::string& keyword) {
  if (keyword == "TEXT") return std::make_unique<TVykText>();
  if (keyword == "CARA") return std::make_unique<TVykLinka>();
  if (keyword == "BITMAP") return std::make_unique<TVykBitmap>();
  return nullptr;
}

// Reads one block (keyword line included) with Painter.
std::unique_ptr<TVykObjekt> ReadBlock(const std::string& text, TVykKresli* painter, int& err) {
  TBufFil f;
  f.OpenMemory(text);
  f.SkipBlanks();
  std::string keyword;
  f.GetName(keyword, 20);
  f.Expect("(");
  auto obj = Make(keyword);
  if (!obj) return nullptr;
  obj->Painter = painter;
  err = 0;
  obj->ReadKeys(f, err);
  return obj;
}

std::string WriteBlock(TVykObjekt& obj, bool styleDefs) {
  TBufFil out;
  out.OpenGrowing();
  int err = 0;
  obj.WriteBlock(out, err, styleDefs);
  EXPECT_EQ(err, 0) << LibError();
  return std::string(out.MemoryText());
}

dt::Common Box(double x, double y, double w, double h, int frame = 1, const std::string& styl = "") {
  dt::Common c = dt::Box(x, y, w, h);
  c.frame = frame;
  c.styl = styl;
  return c;
}

uint32_t Stripes(int x, int y) { return uint32_t((x + y) % 2); }
uint32_t Nibbles(int x, int y) { return uint32_t((x * 3 + y) % 16); }
uint32_t Bytes(int x, int y) { return uint32_t((x * 7 + y * 13) % 200); }
uint32_t Colours(int x, int y) { return uint32_t((x * 40) << 16 | (y * 30) << 8 | ((x + y) * 17 & 255)); }

class DrawableObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "bmp").c_str(), 0755), 0);
    SetFolders(dir.path());
    std::vector<uint32_t> gray(256);
    for (uint32_t i = 0; i < 256; ++i) gray[i] = i * 0x010101;
    testkit::WriteWholeFile(dir / "bmp/znak.bmp", dt::BmpFile(8, 6, 8, false, false, gray, Bytes));
  }
  void TearDown() override {
    ResetLibraryState();
    ClearLibError();
  }
  testkit::TempDir dir;
};

TEST_F(DrawableObjects, BlocksRoundTrip) {
  TVykKresli painter;
  painter.renames.push_back({"STARY", "NOVY"});
  dt::Common plain = Box(10, 20, 80, 12.5, 1, "STANDARD");
  dt::Common extended = plain;
  extended.stylEx = true;
  extended.style.name = "VLASTNI";
  extended.style.font = "Arial CE";
  extended.style.size = 9;
  extended.style.bold = true;
  extended.extNum = 3;
  extended.red = 200;
  extended.barvaA = true;
  extended.linTy = "20,10";
  dt::TextKeys marks;
  marks.text = Cz("První řádek, \x01\x01" "B\x02tučně\x01\x01" "b\x02 a dál\r\ndruhý řádek \x01\x01" "FTimes New Roman CE\x02" "x\x01\x01H12\x02");
  dt::TextKeys link;
  link.link = 65535;
  link.text = "Viz @7@ a @12@";
  link.fill = '.';
  link.txTabFlag = 1;
  link.lockedLin = 4;
  link.pdfPers = true;
  link.pdfId = "A1";
  link.pdfRad = 3;
  link.pdfLen = 12;
  dt::TextKeys flowed;
  flowed.hasText = 0;
  // Lines and bitmaps write their style by name only; a line has no frame.
  dt::Common byName = extended;
  byName.stylEx = false;
  byName.styl = "VLASTNI";
  dt::Common lineCommon = byName;
  lineCommon.frame = 0;
  dt::Common noFrame = plain;
  noFrame.frame = 0;
  noFrame.styl = "";
  struct Case {
    std::string text;
    bool styleDefs;
  };
  std::vector<Case> cases = {
      {dt::TextBlock(plain, marks), false},
      {dt::TextBlock(extended, link), true},
      {dt::TextBlock(noFrame, flowed), false},
      {dt::CaraBlock(noFrame, 2, {{0, 0}, {40, 0}, {40, 7.25}}), false},
      {dt::CaraBlock(lineCommon, 1, {{0, 5}, {12.5, 0}}), false},
      {dt::BitmapBlock(plain, -1, "znak.bmp"), false},
      {dt::BitmapBlock(byName, 4, ""), false},
  };
  for (const auto& c : cases) {
    int err = 0;
    auto obj = ReadBlock(c.text, &painter, err);
    ASSERT_TRUE(obj);
    ASSERT_EQ(err, 0) << LibError() << "\n" << c.text;
    std::string written = WriteBlock(*obj, c.styleDefs);
    EXPECT_EQ(written, c.text);
    auto again = ReadBlock(written, &painter, err);
    ASSERT_EQ(err, 0);
    EXPECT_TRUE(obj->SameAs(*again));
    EXPECT_EQ(obj->ExtNum, again->ExtNum);
    EXPECT_EQ(obj->BarvaH, again->BarvaH);
  }
  // A style listed among the renames is stored under its new name.
  dt::Common renamed = plain;
  renamed.styl = "STARY";
  int err = 0;
  auto obj = ReadBlock(dt::TextBlock(renamed, marks), &painter, err);
  EXPECT_EQ(obj->Styl, "NOVY");
}

TEST_F(DrawableObjects, BadBlocksFailTheRead) {
  TVykKresli painter;
  dt::Common c = Box(0, 0, 10, 10);
  struct Bad {
    std::string text;
    int result;
    std::string error;
  };
  std::string text = dt::TextBlock(c, {});
  std::string textNoOwn = dt::TextBlock(c, {});
  textNoOwn.replace(textNoOwn.find("HasText=1"), 9, "HasText=0");
  // The keys come in any order: a text given before HasText=0 is refused
  // just as one after it, rather than kept where nothing shows or writes it.
  dt::TextKeys owned;
  owned.text = "vlastni";
  std::string textThenNoOwn = dt::TextBlock(c, owned);
  textThenNoOwn.insert(textThenNoOwn.rfind("  *\r\n)"), "  HasText=0\r\n");
  std::string bitmapKey = dt::BitmapBlock(c, -1, "znak.bmp");
  bitmapKey.replace(bitmapKey.find("Soubor"), 6, "Obraz");
  std::string caraKey = dt::CaraBlock(c, 0, {{0, 0}});
  caraKey.replace(caraKey.find("Sipka"), 5, "Hrot");
  std::vector<Bad> bad = {
      {"TEXT(\r\n  XOrg=1\r\n  Barva=1\r\n", 1, Cz("Neznámá proměnná Barva !")},
      {text.substr(0, text.find("  HasText")) + "  Rotace=1\r\n", 1, Cz("Neznámá proměnná Rotace !")},
      {textNoOwn, 2, Cz("Objekt nemůže mít vlastní text !")},
      {textThenNoOwn, 2, Cz("Objekt nemůže mít vlastní text !")},
      {bitmapKey, 1, Cz("Neznámá proměnná Obraz !")},
      {dt::BitmapBlock(c, -1, ""), 1, Cz("Chyba  na řádce 13: nedefinovaná bitmapa")},
      {dt::BitmapBlock(c, -1, "nic.bmp"), 3, Cz("Chyba přístupu k bitmapě ") + dir / "bmp/nic.bmp !"},
      {dt::BitmapBlock(c, -1, "../znak.bmp"), 3, Cz("Nepřípustné jméno souboru '../znak.bmp' !")},
      {dt::BitmapBlock(c, -1, "a\\znak.bmp"), 3, Cz("Nepřípustné jméno souboru 'a\\znak.bmp' !")},
      {caraKey, 1, Cz("Chyba  na řádce 13: chybný parametr")},
      {"CARA(\r\n  *\r\n  Bodu=-3\r\n", 1, Cz("Chyba  na řádce 3: chybný parametr")},
      {"CARA(\r\n  *\r\n  Bodu=3\r\n  Body1=1,2,", 1, Cz("Chyba  na řádce 4: předčasný konec textu")},
  };
  for (const auto& b : bad) {
    int err = 0;
    auto obj = ReadBlock(b.text, &painter, err);
    EXPECT_EQ(err, b.result) << b.text;
    EXPECT_EQ(WithoutMarks(LibError()), b.error) << b.text;
    ClearLibError();
  }
  // A BMP whose information header claims 14 bytes is not a bitmap.
  std::string bmp = dt::BmpFile(2, 2, 24, false, false, {}, Colours);
  bmp[14] = 14;
  testkit::WriteWholeFile(dir / "bmp/spatny.bmp", bmp);
  int err = 0;
  ReadBlock(dt::BitmapBlock(c, -1, "spatny.bmp"), &painter, err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba čtení bitmapy spatny.bmp !"));
  ClearLibError();
  // A '~' of the file's name is shown as it stands.
  testkit::WriteWholeFile(dir / "bmp/spat~ny.bmp", bmp);
  ReadBlock(dt::BitmapBlock(c, -1, "spat~ny.bmp"), &painter, err);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba čtení bitmapy spat~ny.bmp !"));
  ClearLibError();
  // Writing a style definition the table does not hold is reported, not fatal.
  TVykText t;
  t.Painter = &painter;
  t.Styl = "NIKDE";
  TBufFil out;
  out.OpenGrowing();
  err = 0;
  EXPECT_EQ(t.WriteBlock(out, err, true), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Styl 'NIKDE' nenalezen !"));
  ClearLibError();
}

// A bitmap naming both a number and a file shows by its number, but its file
// is still read (a missing one fails the read), written back and listed.
TEST_F(DrawableObjects, ABitmapWithANumberAndAFileKeepsTheFile) {
  TVykKresli painter;
  const std::string block = dt::BitmapBlock(Box(0, 0, 10, 10), 4, "znak.bmp");
  int err = 0;
  auto obj = ReadBlock(block, &painter, err);
  ASSERT_EQ(err, 0) << LibError();
  auto* bm = static_cast<TVykBitmap*>(obj.get());
  EXPECT_EQ(bm->Cislo, 4);
  EXPECT_EQ(bm->Soubor, "znak.bmp");
  EXPECT_TRUE(bm->Picture());
  EXPECT_EQ(bm->Describe(40), "bitmapa 4");
  EXPECT_EQ(WriteBlock(*obj, false), block);
  std::vector<UsedFileEntry> used;
  bm->ListFiles(used);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].name, "znak");
  ReadBlock(dt::BitmapBlock(Box(0, 0, 10, 10), 4, "nic.bmp"), &painter, err);
  EXPECT_EQ(err, 3);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba přístupu k bitmapě ") + dir / "bmp/nic.bmp !");
  ClearLibError();
}

// A bitmap file refused for what it is (larger than any form file may be, or
// a folder) is named with the reason, not as a failed access.
TEST_F(DrawableObjects, ABitmapRefusedForWhatItIsSaysWhy) {
  TVykKresli painter;
  const std::string big = dir / "bmp/velky.bmp";
  const int64_t size = TZipArch::kMaxMemberSize + 1;
  testkit::WriteWholeFile(big, "");
  ASSERT_EQ(::truncate(big.c_str(), size), 0);
  ASSERT_EQ(::mkdir((dir / "bmp/slozka.bmp").c_str(), 0755), 0);
  struct Case {
    std::string file, error;
  } cases[] = {
      {"velky.bmp", Cz("Soubor ") + big + Cz(" je příliš velký (") + std::to_string(size) + Cz(" bajtů) !")},
      {"slozka.bmp", Cz("Místo souboru ") + dir / "bmp/slozka.bmp" + Cz(" je složka !")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ClearLibError();
    int err = 0;
    ReadBlock(dt::BitmapBlock(Box(0, 0, 10, 10), -1, c.file), &painter, err);
    EXPECT_EQ(err, 3);
    EXPECT_EQ(WithoutMarks(LibError()), c.error);
  }
  ClearLibError();
}

TEST(ObjectGeometry, HitZonesRescaleKeepAndCheckBoxes) {
  TVykObjekt big('X', 10, 10, 40, 40, 1, nullptr, nullptr);
  struct Zone {
    float x, y;
    int zone;
  };
  for (const Zone& z : std::vector<Zone>{{10, 10, 1}, {30, 10.5f, 2}, {47, 10, 3}, {10, 30, 4}, {30, 30, 5},
                                         {50, 30, 6}, {10, 50, 7}, {30, 50, 8}, {50, 50, 9}, {14, 10, 1},
                                         {15.5f, 10, 2}, {9.9f, 30, 0}, {30, 50.1f, 0}})
    EXPECT_EQ(big.HitZone(z.x, z.y), z.zone) << z.x << "," << z.y;
  TVykObjekt small('X', 10, 10, 2, 2, 1, nullptr, nullptr);  // corner length 1
  EXPECT_EQ(small.HitZone(11, 10.5f), 1);
  EXPECT_EQ(small.HitZone(11.5f, 10.5f), 3);

  TVykObjekt r('X', 10, 10, 20, 10, 1, nullptr, nullptr);
  r.Rescale({0, 0, 50, 200}, {0, 0, 100, 100});
  EXPECT_FLOAT_EQ(r.XOrg, 5);
  EXPECT_FLOAT_EQ(r.XLen, 10);
  EXPECT_FLOAT_EQ(r.YOrg, 20);
  EXPECT_FLOAT_EQ(r.YLen, 20);
  r.Rescale({7, 0, 7, 100}, {0, 0, 0, 100});  // no width: a shift, no division by zero
  EXPECT_FLOAT_EQ(r.XOrg, 12);
  EXPECT_FLOAT_EQ(r.XLen, 10);

  TVykObjekt k('X', 3, 0, 4, 1, 1, nullptr, nullptr);
  k.KeepOrRestoreX();
  k.XOrg = 9;
  k.XLen = 1;
  k.KeepOrRestoreX();
  EXPECT_EQ(k.XOrg, 3);
  EXPECT_EQ(k.XLen, 4);

  TVykObjekt box('X', 0, 0, 10, 6, 1, nullptr, nullptr);
  box.LineWeight = 20;
  float x = 0, y = 0, w = 10, h = 6;
  box.CheckBoxSquare(x, y, w, h);
  EXPECT_FLOAT_EQ(x, 2.95f);
  EXPECT_FLOAT_EQ(y, 0.95f);
  EXPECT_FLOAT_EQ(w, 4);
  EXPECT_FLOAT_EQ(h, 4);
  EXPECT_EQ(big.KindName(), "text");
  TVykLinka line;
  EXPECT_EQ(line.KindName(), Cz("čára"));
  EXPECT_EQ(line.Frame, 0);
  EXPECT_EQ(CopyTextClean("a\\\\b\r\nc  ", 100), "a\\\\\\bc");
  EXPECT_EQ(CopyTextClean("\\\\\\\\\\\\", 5), "\\\\\\\\");  // never past its room
}

// Drawing rewrites a mark's second byte to its font's switch byte: for the
// fonts 7 and 10 that is an LF and a CR, which belong to the mark and stay.
// A mark that does not fit the room whole is left out whole.
TEST(ObjectGeometry, CopyTextCleanKeepsRewrittenMarksWhole) {
  struct Case {
    std::string source;
    int32_t size;
    std::string copied;
  };
  for (const Case& k : {Case{"a\x01\x0a" "B\x02" "b\r\n", 100, "a\x01\x0a" "B\x02" "b"},
                        Case{"a\x01\x0d" "B\x02" "b  ", 100, "a\x01\x0d" "B\x02" "b"},
                        Case{"a\r\n\x01\x01" "U\x02" "b", 100, "a\x01\x01" "U\x02" "b"},
                        Case{"ab\x01\x0d" "B\x02", 5, "ab"},
                        Case{"ab\x01\x0d" "B\x02", 7, "ab\x01\x0d" "B\x02"}}) {
    std::string shown;
    for (char c : k.source) shown += std::to_string(int(static_cast<unsigned char>(c))) + " ";
    EXPECT_EQ(CopyTextClean(k.source, k.size), k.copied) << shown << "/ " << k.size;
  }
}

TEST(ObjectGeometry, FlowedTextDrawsItsLaidOutLines) {
  QImage img(400, 400, QImage::Format_RGB32);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  img.fill(Qt::white);
  QPainter qp(&img);
  TVykKresli p;
  p.SetDevice(&qp);
  AddStandardStyle(p, 10);
  p.StyleFont("STANDARD");
  TVykText t(10, 10, 80, 30, &p, nullptr, "STANDARD", 0, 0, "", 0, 0);
  t.OwnText = "prvni radek druhy radek";
  FontState state;
  p.InitFontState(state);
  float lh = state.lineHeight;
  t.Lines = {{0, 11, 0, true, false, "", state, lh}, {12, 11, lh, false, true, "", state, lh}};
  p.tracing = true;
  t.Draw();
  std::string first, second;
  ASSERT_FALSE(p.trace.empty());
  int32_t y0 = p.trace.front().y;
  for (const auto& c : p.trace) (c.y == y0 ? first : second).push_back(char(c.c));
  EXPECT_EQ(first, "prvni radek");
  EXPECT_EQ(second, "druhy radek");
  EXPECT_GT(p.trace.back().y, y0);
  EXPECT_TRUE(t.ContainsWord("druhy", true, false));
  EXPECT_FALSE(t.ContainsWord("treti", true, false));
}

// A text object's own text is rewritten by its first drawing: a bold mark
// whose font is the seventh gets the switch byte of a TAB. Drawn again, the
// text keeps its characters on one line, and it is written back as it was
// read.
TEST(ObjectGeometry, ATextWhoseMarkTakesTheSeventhFontDrawsAgainAlike) {
  QImage img(400, 400, QImage::Format_RGB32);
  img.setDotsPerMeterX(3780);
  img.setDotsPerMeterY(3780);
  img.fill(Qt::white);
  QPainter qp(&img);
  TVykKresli p;
  p.SetDevice(&qp);
  AddStandardStyle(p, 10);
  p.StyleFont("STANDARD");
  for (int size = 11; size <= 15; ++size) {
    TextStyle s;
    s.NAME = "S" + std::to_string(size);
    s.FONT = "Arial CE";
    s.size = uint16_t(size);
    p.styles.push_back(s);
    p.StyleFont(s.NAME);
  }
  ASSERT_EQ(p.fonts.size(), 6u);
  dt::TextKeys keys;
  keys.text = "ab \x01\x01" "B\x02" "cd";
  const std::string block = dt::TextBlock(Box(10, 10, 80, 20, 0, "STANDARD"), keys);
  int err = 0;
  auto t = ReadBlock(block, &p, err);
  ASSERT_EQ(err, 0) << LibError();
  const std::string written = WriteBlock(*t, false);
  p.tracing = true;
  for (int round = 0; round < 2; ++round) {
    p.trace.clear();
    t->Draw();
    std::string drawn;
    for (const auto& k : p.trace) drawn.push_back(char(k.c));
    EXPECT_EQ(drawn, "ab cd") << "round " << round;
    ASSERT_EQ(p.trace.size(), 5u);
    EXPECT_EQ(p.trace[3].y, p.trace[0].y) << "round " << round;
  }
  EXPECT_EQ(p.fonts.size(), 7u);
  EXPECT_EQ(WriteBlock(*t, false), written);
}

// Two texts' fill characters in the difference report: a missing one shows
// as nothing, never as a zero byte in the report's text.
TEST(ObjectGeometry, TheTextReportShowsAMissingFillCharacterAsNothing) {
  struct Case {
    char a, b;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{{0, '*', Cz("plnicí znak:  A = , B = *\r\n")},
                                         {'.', 0, Cz("plnicí znak:  A = ., B = \r\n")},
                                         {'.', '*', Cz("plnicí znak:  A = ., B = *\r\n")},
                                         {'*', '*', ""}}) {
    TVykText a, b;
    a.Fill = c.a;
    b.Fill = c.b;
    TBufFil out;
    out.OpenGrowing();
    EXPECT_EQ(a.ReportDifferences(b, out), 0);
    const std::string text(out.MemoryText());
    EXPECT_EQ(text, c.line) << int(c.a) << " / " << int(c.b);
  }
}

TEST(ObjectGeometry, FrameLinesMergeSplitAndErase) {
  auto spans = [](const TVykCary& c) {
    std::string r;
    for (const auto& e : c.entries) {
      std::ostringstream s;
      s << e.kind << (e.kind == 'H' ? e.x : e.y) << "+" << e.length << "w" << int(e.width) << " ";
      r += s.str();
    }
    return r;
  };
  TVykCary c;
  c.Add(0, 'H', 0, 10, 50, 25, "");
  c.Add(0, 'H', 20, 10, 50, 25, "");
  EXPECT_EQ(spans(c), "H0+70w25 ");
  c.Add(0, 'H', 0, 10, 70, 25, "");
  EXPECT_EQ(spans(c), "H0+70w25 ");
  c.Add(0, 'H', 30, 10, 20, 50, "");  // another width in the middle: three pieces
  EXPECT_EQ(spans(c), "H0+30w25 H50+20w25 H30+20w50 ");
  c.Add(0, 'H', 60, 10, 20, 0, "");  // width 0 only erases
  EXPECT_EQ(spans(c), "H0+30w25 H50+10w25 H30+20w50 ");
  TVykCary v;
  v.Add(0, 'V', 20, 0, 10, 25, "");
  v.Add(0, 'V', 20.05f, 5, 10, 25, "");
  EXPECT_EQ(v.entries.size(), 1u);  // 0.05 mm apart: collinear
  v.Add(0, 'V', 20.1f, 0, 10, 25, "");
  EXPECT_EQ(v.entries.size(), 2u);  // 0.1 mm apart: not
  EXPECT_EXIT(v.Add(0, 'X', 0, 0, 1, 25, ""), ::testing::ExitedWithCode(3), "Chyba 745");
}

// A line of another style that reaches an older line's end within the
// tolerance covers that end: no stub of the older width a few hundredths of
// a millimetre long is left, scanned or merged through the index.
TEST(ObjectGeometry, ALineCoveringAnotherWithinTheToleranceLeavesNoStub) {
  struct Case {
    float start, length;                              // the new line, of width 50, over 10 .. 50 of width 25
    std::vector<std::pair<float, float>> kept;       // what is left of the old one
  } cases[] = {
      {9.95f, 40.0f, {}},
      {10.05f, 39.95f, {}},
      {9.95f, 40.1f, {}},
      {10.05f, 39.9f, {}},
      {10.05f, 19.95f, {{30, 20}}},
      {30.0f, 19.95f, {{10, 20}}},
      {9.95f, 20.05f, {{30, 20}}},
      {20.0f, 30.05f, {{10, 10}}},
      {20.0f, 10.0f, {{10, 10}, {30, 20}}},
  };
  for (const Case& c : cases)
    for (bool merge : {false, true}) {
      TVykCary lines;
      lines.Add(0, 'H', 10, 5, 40, 25, "");
      if (merge) lines.BeginMerge();
      lines.Add(0, 'H', c.start, 5, c.length, 50, "");
      if (merge) lines.EndMerge();
      std::vector<std::pair<float, float>> kept;
      for (const auto& e : lines.entries)
        if (e.width == 25) kept.push_back({e.x, e.length});
      ASSERT_EQ(kept.size(), c.kept.size()) << c.start << "+" << c.length << (merge ? " merged" : "");
      std::sort(kept.begin(), kept.end());
      for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_NEAR(kept[i].first, c.kept[i].first, 0.06f) << c.start << "+" << c.length;
        EXPECT_NEAR(kept[i].second, c.kept[i].second, 0.06f) << c.start << "+" << c.length;
      }
    }
}

// A merge finds the lines a new one meets through its index: the list comes
// out as the scan of every line makes it, for merges, splits, erasures and
// lines just inside or outside the tolerance, in any order.
TEST(ObjectGeometry, FrameLinesMergedThroughTheIndexAsByTheScan) {
  struct Seg {
    char kind;
    float x, y, length;
    uint8_t width;
    const char* type;
  };
  std::vector<Seg> segs = {{'H', 0, 10, 50, 25, ""},     {'H', 20, 10, 50, 25, ""},    {'H', 30, 10, 20, 50, ""},
                           {'H', 60, 10.05f, 20, 0, ""}, {'H', 40, 10, 5, 50, "2,1"},  {'H', 0, 10.1f, 90, 25, ""},
                           {'V', 20, 0, 10, 25, ""},     {'V', 20.05f, 5, 10, 25, ""}, {'V', 20.1f, 0, 10, 25, ""},
                           {'V', 19.95f, 2, 3, 70, ""},  {'V', 20, 2.5f, 1, 70, ""},   {'V', 20, -5, 40, 25, ""},
                           {'H', -0.05f, -0.02f, 5, 25, ""}, {'H', 0.04f, 0.03f, 5, 25, ""}, {'V', 20, 0, 40, 0, ""},
                           // Lines long and backwards, which the short ones after them cut.
                           {'H', -500, 20, 1000, 70, ""},  {'H', 300, 30.02f, -400, 70, ""},
                           {'V', 45, 0, INFINITY, 70, ""},  {'V', 55.5f, 60, -58, 50, ""}};
  // And many more from a fixed sequence: short lines near a few places, of
  // three styles and the eraser.
  uint32_t state = 12345;
  auto next = [&](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  const uint8_t widths[] = {0, 25, 25, 50};
  const char* types[] = {"", "", "20,10"};
  for (int i = 0; i < 4000; ++i)
    segs.push_back({next(2) ? 'H' : 'V', float(next(200)) * 0.5f, float(next(20)) * 0.05f + float(next(4)) * 10,
                    float(next(40)) * 0.5f, widths[next(4)], types[next(3)]});
  TVykCary scanned, merged;
  merged.Append('H', 0, 10, 5, 25, "");
  scanned.Append('H', 0, 10, 5, 25, "");
  merged.BeginMerge();
  merged.BeginMerge();  // nested: one merge
  for (const Seg& g : segs) {
    scanned.Add(0, g.kind, g.x, g.y, g.length, g.width, g.type);
    merged.Add(0, g.kind, g.x, g.y, g.length, g.width, g.type);
  }
  // From a later line on, the lines before it are passed over.
  scanned.Add(3, 'H', 0, 10, 100, 50, "");
  merged.Add(3, 'H', 0, 10, 100, 50, "");
  merged.EndMerge();
  merged.EndMerge();
  ASSERT_EQ(merged.entries.size(), scanned.entries.size());
  for (size_t i = 0; i < scanned.entries.size(); ++i) {
    const auto &a = scanned.entries[i], &b = merged.entries[i];
    EXPECT_TRUE(a.kind == b.kind && a.x == b.x && a.y == b.y && a.length == b.length && a.width == b.width &&
                a.type == b.type)
        << "entry " << i;
  }
}

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

TEST_F(DrawableObjects, APageOfObjectsInAPdf) {
  std::string pdf = dir / "objekty.pdf";
  TDeleni comb;
  comb.count = 5;
  comb.lineWidth = 10;
  TVykKresli p;
  AddStandardStyle(p, 10);
  TextStyle centre = p.styles[0];
  centre.NAME = "STRED";
  centre.HCENTR = centre.VCENTR = 1;
  p.styles.push_back(centre);
  DrawPdf(p, pdf, QPageSize::A4, 1, [&](int) {
    TVykText left(20, 20, 60, 10, &p, nullptr, "STANDARD", 1, 1, "Vlevo", 0, 0);
    TVykText centred(20, 40, 60, 10, &p, nullptr, "STRED", 1, 1, Cz("Uprostřed"), 0, 0);
    TVykText cells(20, 60, 50, 8, &p, nullptr, "STANDARD", 1, 1, "12", 0, 0);
    cells.DeleniRef = &comb;
    TVykText yes(100, 20, 10, 10, &p, nullptr, "STANDARD", 0, 1, "X", 0, 0);
    yes.CheckBox = 1;
    TVykText no(120, 20, 10, 10, &p, nullptr, "STANDARD", 0, 1, "", 0, 0);
    no.CheckBox = 1;
    TVykText dashed(100, 80, 50, 20, &p, nullptr, "STANDARD", 1, 1, "", 0, 0);
    dashed.LinTy = "20,10";
    TVykLinka arrow;
    arrow.Painter = &p;
    arrow.Sipka = 2;
    arrow.LinWi = 25;
    arrow.Points = {{100, 60}, {150, 60}};
    arrow.Bodu = 2;
    arrow.NormalizePoints();
    for (TVykObjekt* o : std::initializer_list<TVykObjekt*>{&left, &centred, &cells, &yes, &no, &dashed, &arrow})
      o->Draw();
  });
  const auto pages = PdfWords(pdf, dir / "objekty.html");
  ASSERT_EQ(pages.size(), 1u);
  const PageWords& words = pages[0];
  auto word = [&](const std::string& w) { return words.find(w)->second; };
  ASSERT_TRUE(words.count("Vlevo")) << testkit::ReadWholeFile(dir / "objekty.html");
  WordBox b = word("Vlevo");
  EXPECT_GE(b.x0, 20.5);
  EXPECT_LE(b.x0, 20.7);
  EXPECT_GE(b.y0, 20);
  EXPECT_LE(b.y1, 30);
  std::string mid = Cp1250ToUtf8(Cz("Uprostřed"));
  ASSERT_TRUE(words.count(mid));
  b = word(mid);
  EXPECT_NEAR((b.x0 + b.x1) / 2, 20 + (60 - 0.5) / 2, 0.2);  // the centre of the inset box
  EXPECT_GE(b.y0, 40);
  EXPECT_LE(b.y1, 50);
  // "12" in five cells: the last two.
  ASSERT_TRUE(words.count("1") && words.count("2"));
  EXPECT_NEAR((word("1").x0 + word("1").x1) / 2, 55, 0.2);
  EXPECT_NEAR((word("2").x0 + word("2").x1) / 2, 65, 0.2);
  EXPECT_FALSE(words.count("X"));  // the yes/no box shows a cross, not its text

  QImage img = PdfPage(pdf, 1, dir / "objekty");
  ASSERT_FALSE(img.isNull());
  auto px = [](double v) { return int(std::lround(v * 10)); };
  auto darkNear = [&](double x, double y) { return DarkNear(img, x, y); };
  // Frames and the dashed frame: 2 mm dashes, 1 mm gaps.
  EXPECT_TRUE(darkNear(20, 25));
  EXPECT_TRUE(darkNear(80, 25));
  for (double at = 100; at < 148; at += 3) {
    EXPECT_TRUE(darkNear(at + 1, 80)) << at;
    EXPECT_FALSE(Dark(img, px(at + 2.5), px(80))) << at;
  }
  // The line and its arrow head: two strokes of 4 mm back from the tip at ±22.5°.
  EXPECT_TRUE(darkNear(125, 60));
  EXPECT_TRUE(darkNear(150 - 3 * std::cos(M_PI / 8), 60 - 3 * std::sin(M_PI / 8)));
  EXPECT_TRUE(darkNear(150 - 3 * std::cos(M_PI / 8), 60 + 3 * std::sin(M_PI / 8)));
  // The cross of the yes/no box only when it has a text.
  EXPECT_TRUE(darkNear(105, 25));
  EXPECT_FALSE(darkNear(125, 25));
  EXPECT_TRUE(darkNear(123, 22.8));  // the empty box's frame
}

// A two-line caption shows both lines in a box a little lower than the two
// lines: the second starts inside the box and is drawn where it belongs,
// cut at the object's lower edge where it reaches below.
TEST_F(DrawableObjects, ACaptionsLastLineShowsInABoxALittleLowerThanItsLines) {
  const std::string pdf = dir / "popisek.pdf";
  TVykKresli p;
  AddStandardStyle(p, 10);
  p.StyleFont("STANDARD");
  const float lh = p.fonts[0].lineHeight;
  const float heights[] = {6.5f, 7, 8, 9};
  DrawPdf(p, pdf, QPageSize::A4, 1, [&](int) {
    float y = 20;
    for (float h : heights) {
      TVykText caption(20, y, 60, h, &p, nullptr, "STANDARD", 0, 1, Cz("Počet zaměstnanců\rv průměru"), 0, 0);
      caption.Draw();
      y += 20;
    }
  });
  const auto pages = PdfWords(pdf, dir / "popisek.html");
  ASSERT_EQ(pages.size(), 1u);
  const std::string second = Cp1250ToUtf8(Cz("průměru"));
  std::vector<WordBox> firsts, seconds;
  for (const auto& [word, box] : pages[0]) {
    if (word == "Počet") firsts.push_back(box);
    if (word == second) seconds.push_back(box);
  }
  ASSERT_EQ(firsts.size(), std::size(heights));
  ASSERT_EQ(seconds.size(), std::size(heights)) << testkit::ReadWholeFile(dir / "popisek.html");
  std::sort(firsts.begin(), firsts.end(), [](const WordBox& a, const WordBox& b) { return a.y0 < b.y0; });
  std::sort(seconds.begin(), seconds.end(), [](const WordBox& a, const WordBox& b) { return a.y0 < b.y0; });
  for (size_t i = 0; i < std::size(heights); ++i) {
    const double top = 20 + 20 * double(i);
    // Each line one line height below the one before, from the box's top.
    EXPECT_NEAR(seconds[i].y0 - firsts[i].y0, lh, 0.1) << heights[i];
    EXPECT_GE(firsts[i].y0, top) << heights[i];
    EXPECT_LT(seconds[i].y0, top + heights[i]) << heights[i];
  }
}

TEST_F(DrawableObjects, BitmapsDrawLikePilDecodesThem) {
  std::vector<uint32_t> two = {0xFFFFFF, 0x102030};
  std::vector<uint32_t> sixteen(16), many(200);
  for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x0F0E0D;
  for (uint32_t i = 0; i < 200; ++i) many[i] = (i * 0x010203) & 0xFFFFFF;
  struct Pic {
    const char* name;
    int w, h, bits;
    bool core, topDown;
    const std::vector<uint32_t>* palette;
    uint32_t (*pixel)(int, int);
  };
  std::vector<Pic> pics = {
      {"b1core.bmp", 13, 7, 1, true, false, &two, Stripes},      {"b1info.bmp", 9, 5, 1, false, true, &two, Stripes},
      {"b4core.bmp", 7, 6, 4, true, false, &sixteen, Nibbles},   {"b4info.bmp", 11, 4, 4, false, true, &sixteen, Nibbles},
      {"b8info.bmp", 10, 9, 8, false, false, &many, Bytes},      {"b8top.bmp", 5, 3, 8, false, true, &many, Bytes},
      {"b24core.bmp", 6, 5, 24, true, false, &two, Colours},     {"b24top.bmp", 7, 4, 24, false, true, &two, Colours},
  };
  for (const Pic& pic : pics) {
    testkit::WriteWholeFile(dir / "bmp/" + pic.name,
                            dt::BmpFile(pic.w, pic.h, pic.bits, pic.core, pic.topDown, *pic.palette, pic.pixel));
    std::string out;
    ASSERT_EQ(testkit::RunPython(
                  "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                  "print(im.size[0], im.size[1], im.tobytes().hex())\n",
                  {dir / "bmp/" + pic.name}, &out),
              0)
        << pic.name;
    std::istringstream in(out);
    int w = 0, h = 0;
    std::string hex;
    in >> w >> h >> hex;
    ASSERT_EQ(w, pic.w);
    // Drawn 1:1 on a 254-dpi image (0.1 mm per pixel) over a gray page.
    QImage img(40, 40, QImage::Format_RGB32);
    img.setDotsPerMeterX(10000);
    img.setDotsPerMeterY(10000);
    img.fill(QColor(200, 200, 200));
    {
      QPainter qp(&img);
      TVykKresli p;
      p.SetDevice(&qp);
      TVykBitmap bm;
      bm.Painter = &p;
      std::string block = dt::BitmapBlock(Box(1, 1, pic.w * 0.1, pic.h * 0.1, 0), -1, pic.name);
      ASSERT_EQ(ReadObjectBlock(bm, block), 0) << LibError();
      bm.Draw();
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        size_t at = size_t(y * w + x) * 6;
        int r = std::stoi(hex.substr(at, 2), nullptr, 16), g = std::stoi(hex.substr(at + 2, 2), nullptr, 16),
            b = std::stoi(hex.substr(at + 4, 2), nullptr, 16);
        // AND with the gray page: white pixels leave it as it was.
        QRgb want = qRgb(r & 200, g & 200, b & 200);
        ASSERT_EQ(img.pixel(10 + x, 10 + y), want) << pic.name << " " << x << "," << y;
      }
  }
  // A file that passes the reader's checks but cannot be drawn shows its name.
  std::string cut = dt::BmpFile(50, 50, 24, false, false, {}, Colours).substr(0, 200);
  testkit::WriteWholeFile(dir / "bmp/kratky.bmp", cut);
  QImage img(300, 300, QImage::Format_RGB32);
  img.setDotsPerMeterX(10000);
  img.setDotsPerMeterY(10000);
  img.fill(Qt::white);
  {
    QPainter qp(&img);
    TVykKresli p;
    p.SetDevice(&qp);
    TVykBitmap bm;
    bm.Painter = &p;
    std::string block = dt::BitmapBlock(Box(1, 1, 25, 10, 0), -1, "kratky.bmp");
    ASSERT_EQ(ReadObjectBlock(bm, block), 0);
    bm.Draw();
  }
  int dark = 0;
  for (int y = 10; y < 110; ++y)
    for (int x = 10; x < 260; ++x) dark += Dark(img, x, y);
  EXPECT_GT(dark, 100);  // its frame and "?? kratky.bmp ??"
  EXPECT_TRUE(Dark(img, 10, 50));
}

// A picture of one bit per pixel takes an eighth of a byte per pixel in its
// file and four once decoded: one beyond 40 million pixels is not decoded
// (it is drawn as a picture that cannot be shown).
TEST(Bitmaps, APictureOfTooManyPixelsIsNotDecoded) {
  const std::vector<uint32_t> two = {0xFFFFFF, 0};
  const std::string big = dt::BmpFile(6400, 6400, 1, false, false, two, Stripes);
  EXPECT_TRUE(DecodeBmp(std::vector<uint8_t>(big.begin(), big.end())).isNull());
  const std::string small = dt::BmpFile(640, 640, 1, false, false, two, Stripes);
  EXPECT_EQ(DecodeBmp(std::vector<uint8_t>(small.begin(), small.end())).width(), 640);
}

// A BMP file of a 40-byte information header with Compression, the colour
// masks after it when given, the palette (0xRRGGBB) and the pixel bytes.
std::string RawBmp(int w, int h, int bits, uint32_t compression, const std::vector<uint32_t>& masks,
                   const std::vector<uint32_t>& palette, const std::string& pixels) {
  std::string header;
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 255);
  };
  le32(header, 40);
  le32(header, uint32_t(w));
  le32(header, uint32_t(h));
  header += std::string("\x01\x00", 2) + char(bits) + '\0';
  le32(header, compression);
  le32(header, uint32_t(pixels.size()));
  le32(header, 2835);
  le32(header, 2835);
  le32(header, uint32_t(palette.size()));
  le32(header, 0);
  for (uint32_t m : masks) le32(header, m);
  for (uint32_t c : palette) le32(header, c);
  std::string file = "BM";
  le32(file, uint32_t(14 + header.size() + pixels.size()));
  le32(file, 0);
  le32(file, uint32_t(14 + header.size()));
  return file + header + pixels;
}

// Run-length coded pictures of 4 and 8 bits (runs, pixels one by one, jumps,
// row and picture ends) and 16 and 32 bits with and without colour masks
// decode as the platform's reader and python3-pil decode them.
TEST_F(DrawableObjects, RunLengthAndMaskedBitmapsDecodeLikePil) {
  // Pixels a jump passes over are black to the platform's reader: index 0.
  const std::vector<uint32_t> four = {0x000000, 0xFFFFFF, 0x40A060, 0x0000C0};
  std::vector<uint32_t> sixteen(16);
  for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x0F0E0D;
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
  };
  auto words = [](int bits, std::initializer_list<uint32_t> px, int w) {
    std::string s;
    int n = 0;
    for (uint32_t v : px) {
      for (int i = 0; i < bits / 8; ++i) s += char((v >> (8 * i)) & 255);
      if (++n % w == 0)
        while (s.size() % 4) s += '\0';
    }
    return s;
  };
  // Run-length pictures are compared with the platform's own image reader
  // (python3-pil of this system reads four bytes for a jump); the others
  // with python3-pil, whose scaling of 5- and 6-bit colours (v * 255 / 31)
  // keeps white white.
  struct Case {
    const char* name;
    std::string file;
    bool platformReader = false;
  };
  const std::vector<Case> cases = {
      {"rle8", RawBmp(6, 4, 8, 1, {}, four,
                      bytes({3, 1, 0, 3, 2, 3, 1, 0, 0, 0,   // a run, three by one (padded), row end
                             6, 3, 0, 0, 2, 3, 0, 0,         // a whole row; a short one
                             6, 2, 0, 1})), true},           // a whole row; picture end
      {"rle4", RawBmp(5, 3, 4, 2, {}, sixteen,
                      bytes({5, 0x12, 0, 0,                  // a run of two alternating colours
                             0, 3, 0x34, 0x50, 2, 0x66, 0, 0,  // three by one, then a run
                             3, 0xF1, 0, 1})), true},        // a short last row; picture end
      {"rgb16", RawBmp(3, 2, 16, 0, {}, {}, words(16, {0x4210, 0x7FFF, 0x0421, 0x001F, 0x03E0, 0x7C00}, 3))},
      {"mask565", RawBmp(3, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {},
                         words(16, {0x8410, 0xFFFF, 0x0821, 0xF800, 0x07E0, 0x001F}, 3))},
      {"mask555", RawBmp(2, 2, 16, 3, {0x7C00, 0x03E0, 0x001F}, {}, words(16, {0x4210, 0x7FFF, 0x0421, 0x1234}, 2))},
      {"mask32", RawBmp(2, 2, 32, 3, {0xFF0000, 0xFF00, 0xFF}, {},
                        words(32, {0x00112233, 0xFFFFFFFF, 0x00ABCDEF, 0x80010203}, 2))},
  };
  for (const Case& c : cases) {
    const std::string path = dir / ("bmp/" + std::string(c.name) + ".bmp");
    testkit::WriteWholeFile(path, c.file);
    int w = 0, h = 0;
    std::vector<QRgb> want;
    if (c.platformReader) {
      const QImage ref = QImage::fromData(QByteArray(c.file.data(), qsizetype(c.file.size())), "BMP")
                             .convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(ref.isNull()) << c.name;
      w = ref.width(), h = ref.height();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) want.push_back(ref.pixel(x, y));
      // The platform's reader leaves what the picture's end passes over
      // unset (it differs from run to run); ours gives it index 0.
      if (std::string(c.name) == "rle4")
        for (int x = 3; x < w; ++x) want[size_t(x)] = QRgb(sixteen[0]) | 0xFF000000u;
    } else {
      std::string out;
      ASSERT_EQ(testkit::RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                                   "print(im.size[0], im.size[1], im.tobytes().hex())\n",
                                   {path}, &out),
                0)
          << c.name;
      std::istringstream in(out);
      std::string hex;
      in >> w >> h >> hex;
      for (int at = 0; at < w * h; ++at)
        want.push_back(QRgb(std::stoul(hex.substr(size_t(at) * 6, 6), nullptr, 16)) | 0xFF000000u);
    }
    const QImage img = DecodeBmp(std::vector<uint8_t>(c.file.begin(), c.file.end()));
    ASSERT_FALSE(img.isNull()) << c.name;
    ASSERT_EQ(img.width(), w) << c.name;
    ASSERT_EQ(img.height(), h) << c.name;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(img.pixel(x, y), want[size_t(y * w + x)]) << c.name << " " << x << "," << y;
  }
  // A jump two right and one up: what it passes over keeps index 0.
  const std::string jump = RawBmp(3, 2, 8, 1, {}, four, bytes({1, 2, 0, 2, 1, 1, 1, 3, 0, 1}));
  const QImage jumped = DecodeBmp(std::vector<uint8_t>(jump.begin(), jump.end()));
  ASSERT_FALSE(jumped.isNull());
  const QRgb c0 = qRgb(0, 0, 0), c2 = qRgb(0x40, 0xA0, 0x60), c3 = qRgb(0, 0, 0xC0);
  EXPECT_EQ((std::vector<QRgb>{jumped.pixel(0, 1), jumped.pixel(1, 1), jumped.pixel(2, 1), jumped.pixel(0, 0),
                               jumped.pixel(1, 0), jumped.pixel(2, 0)}),
            (std::vector<QRgb>{c2, c0, c0, c0, c0, c3}));
  // Codes that run past the data draw no picture.
  const std::string cut = RawBmp(6, 4, 8, 1, {}, four, bytes({3, 1, 0, 5, 2, 3}));
  EXPECT_TRUE(DecodeBmp(std::vector<uint8_t>(cut.begin(), cut.end())).isNull());
}

// Many objects of one form naming one file share one read of it, charged
// once to the form's read with its decoded picture; a picture the read
// cannot afford, or larger than any picture may be, refuses the read.
TEST_F(DrawableObjects, ABitmapFileIsReadOncePerFormAndCharged) {
  const std::vector<uint32_t> two = {0xFFFFFF, 0};
  testkit::WriteWholeFile(dir / "bmp/vzor.bmp", dt::BmpFile(400, 400, 1, false, false, two, Stripes));
  const std::string block = dt::BitmapBlock(Box(1, 1, 40, 40, 0), -1, "vzor.bmp");
  std::vector<std::unique_ptr<TVykObjekt>> objects;
  {
    // 40 copies of the file and their pictures would take some 27 MB.
    ReadBudgetScope budget(1000000);
    for (int i = 0; i < 40; ++i) {
      int err = 0;
      objects.push_back(ReadBlock(block, nullptr, err));
      ASSERT_EQ(err, 0) << i << " " << LibError();
    }
  }
  const auto* first = static_cast<TVykBitmap*>(objects[0].get());
  ASSERT_NE(first->Picture(), nullptr);
  for (const auto& o : objects) EXPECT_EQ(static_cast<TVykBitmap*>(o.get())->Picture(), first->Picture());
  // Drawn on a raster, on a device that cannot AND, and on a raster again:
  // one decoded picture serves both, and white still leaves the page as it is.
  auto drawOnGray = [&](TVykObjekt& o) {
    QImage img(420, 420, QImage::Format_RGB32);
    img.setDotsPerMeterX(10000);
    img.setDotsPerMeterY(10000);
    img.fill(QColor(200, 200, 200));
    QPainter qp(&img);
    TVykKresli p;
    p.SetDevice(&qp);
    o.Painter = &p;
    o.Draw();
    o.Painter = nullptr;
    qp.end();
    return img;
  };
  const QImage before = drawOnGray(*objects[0]);
  EXPECT_EQ(before.pixel(10, 10), qRgb(200, 200, 200));
  EXPECT_EQ(before.pixel(11, 10), qRgb(0, 0, 0));
  EXPECT_EQ(before.pixel(409, 409), qRgb(200, 200, 200));
  {
    QPicture record;
    QPainter qp(&record);
    TVykKresli p;
    p.SetDevice(&qp);
    objects[1]->Painter = &p;
    objects[1]->Draw();
    objects[1]->Painter = nullptr;
  }
  EXPECT_EQ(drawOnGray(*objects[2]), before);
  EXPECT_FALSE(first->Picture()->image.isNull());
  // The next form reads the file anew.
  {
    ReadBudgetScope budget(1000000);
    int err = 0;
    auto again = ReadBlock(block, nullptr, err);
    ASSERT_EQ(err, 0) << LibError();
    EXPECT_NE(static_cast<TVykBitmap*>(again.get())->Picture(), first->Picture());
  }
  // 600 x 600 pixels decoded take 1.44 MB, more than the read allows.
  testkit::WriteWholeFile(dir / "bmp/velka.bmp", dt::BmpFile(600, 600, 1, false, false, two, Stripes));
  {
    ReadBudgetScope budget(1000000);
    int err = 0;
    ReadBlock(dt::BitmapBlock(Box(1, 1, 4, 4, 0), -1, "velka.bmp"), nullptr, err);
    EXPECT_NE(err, 0);
    EXPECT_NE(LibError().find(Cz("příliš velké")), std::string::npos) << LibError();
  }
  // 20 million pixels are refused by any read.
  // (its '~' shown as it stands).
  testkit::WriteWholeFile(dir / "bmp/ob~ri.bmp", dt::BmpFile(5000, 4000, 1, false, false, two, Stripes));
  int err = 0;
  ReadBlock(dt::BitmapBlock(Box(1, 1, 4, 4, 0), -1, "ob~ri.bmp"), nullptr, err);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Bitmapa ob~ri.bmp je příliš velká (5000 x 4000 bodů) !"));
}

}  // namespace
}  // namespace qvo::formlib
