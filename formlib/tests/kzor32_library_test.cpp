// The shared library as the program loads it: its dynamic symbols are the
// exports of kzor32.h and nothing else, and a plain C program that loads it
// opens, paints and measures forms from a folder tree and from its archive.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <regex>
#include <set>
#include <sstream>

#include "formlib/deklar.h"
#include "formlib/statement.h"
#include "testkit/kzortree.h"
#include "testkit/process.h"

namespace {

std::set<std::string> HeaderExports() {
  std::string header = qvo::testkit::ReadWholeFile(std::string(QVO_SOURCE_DIR) + "/formlib/kzor32.h");
  std::set<std::string> names;
  std::regex decl(R"(^KZOR_EXPORT[^(;]*?\b(\w+)\s*\()");
  std::istringstream lines(header);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_search(line, m, decl)) names.insert(m[1]);
  return names;
}

TEST(Kzor32Library, DynamicSymbolsAreExactlyTheHeadersExports) {
  std::set<std::string> expected = HeaderExports();
  ASSERT_GE(expected.size(), 4u);
  EXPECT_TRUE(expected.count("OtevriPozadiKzor"));
  std::string out;
  std::set<std::string> defined;
  ASSERT_EQ(qvo::testkit::NmSymbols({"-D", "--defined-only", QVO_KZOR32_LIB}, defined, &out), 0);
  EXPECT_EQ(defined, expected) << out;
}

}  // namespace

// The plain C caller: the exports as the program reaches them.
namespace qvo::formlib {
namespace {

namespace kt = testkit::kzortree;

const std::string kNoWindow = "box Nebylo možno založit kontext příslušný handlu okna !\n";

std::string RunCaller(const std::vector<std::string>& commands) {
  std::vector<std::string> argv = {QVO_KZOR32_CALLER, QVO_KZOR32_LIB};
  argv.insert(argv.end(), commands.begin(), commands.end());
  std::string out;
  EXPECT_EQ(testkit::RunProcess(argv, &out), 0) << out;
  return out;
}

std::vector<std::string> OpenCmd(const std::string& archive, const std::string& base, const std::string& part) {
  return {"open", archive, base, part, "/nikde/qvo32"};
}

// Page 1 of vyk/TEST.V01 under Base painted by the page routine on the
// caller's A4 canvas at Dpi.
QImage DirectPage(const std::string& base, int dpi) {
  SetFolders(base);
  TVykKresli painter;
  TVykaz v(&painter, 3);
  v.fileName = base + "vyk/TEST.V01";
  EXPECT_EQ(v.ReadDefinition(), 0);
  QImage img(2100 * dpi / 254 + 1, 2970 * dpi / 254 + 1, QImage::Format_RGB32);
  img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
  img.fill(Qt::white);
  QPainter p(&img);
  painter.SetDevice(&p);
  v.DrawPage(0);
  painter.ReleasePainterDC();
  p.end();
  ResetLibraryState();
  return img;
}

bool SamePixels(const std::string& png, const QImage& expected) {
  QImage got(QString::fromStdString(png));
  return !got.isNull() && got.convertToFormat(QImage::Format_RGB32) == expected;
}

class Kzor32Caller : public ::testing::Test {
 protected:
  void SetUp() override { kt::WriteTree(tree.path()); }
  // The parts of the tree opened from Base (and Archive, "-" none), page 1
  // painted at 254 dpi into Png, measured, painted with a marked state.
  std::string OpenEveryPart(const std::string& archive, const std::string& base, const std::string& png) {
    std::vector<std::string> cmds;
    for (const char* part : {"TEST.V01", "TEST.V01", "TEST.M01", "TEST.R01", "TEST.L01", "TEST"}) {
      auto c = OpenCmd(archive, base, part);
      cmds.insert(cmds.end(), c.begin(), c.end());
    }
    for (const char* c : {"size", "1", "1", "draw", "1", "1", "254", "0", "0", png.c_str(), "drawmarked", "1",
                                 "2", "96", "drawnull", "1", "1", "draw", "1", "3", "96", "0", "0", "-"})
      cmds.push_back(c);
    return RunCaller(cmds);
  }
  std::string Expected() const {
    std::string r;
    const int pages[] = {2, 2, kt::kPagesM, kt::kPagesR, kt::kPagesL, kt::kPagesNoExtension};
    for (int i = 0; i < 6; ++i)
      r += "open 0 " + std::to_string(i + 1) + " " + std::to_string(pages[i]) + " 0 0\n" + kNoWindow;
    return r + "size 0 210.0 297.0\ndraw 0 kept=1\ndraw 0 kept=1\ndraw 5 kept=1\nbox Nulový kontext !\n"
               "draw 4 kept=1\n";
  }
  testkit::TempDir tree, work;
};

TEST_F(Kzor32Caller, OpensPaintsAndMeasuresThroughTheLoadedLibrary) {
  std::string png = work / "page1.png";
  EXPECT_EQ(OpenEveryPart("-", tree.path(), png), Expected());
  EXPECT_TRUE(SamePixels(png, DirectPage(tree.path(), 254)));
}

TEST_F(Kzor32Caller, TheZippedTreeGivesTheSame) {
  // '\' separators and other cases in the member names; the base folder
  // itself holds nothing.
  std::string zip = work / "formy.zip";
  kt::ZipTree(tree.path(), zip, true);
  testkit::TempDir base;
  std::string png = work / "zip.png";
  EXPECT_EQ(OpenEveryPart(zip, base.path(), png), Expected());
  EXPECT_TRUE(SamePixels(png, DirectPage(tree.path(), 254)));
  std::string out = RunCaller(OpenCmd(zip, base.path(), "CHYBI.V01"));
  EXPECT_EQ(out.substr(0, out.find('\n')), "open 3 0 0 0 0");
  EXPECT_NE(out.find("box Chyba načtení výkazu !\n"), std::string::npos) << out;
  // An archive that cannot be read: its parts are not found.
  testkit::WriteWholeFile(work / "zly.zip", "PK nesmysl");
  out = RunCaller(OpenCmd(work / "zly.zip", base.path(), "TEST.V01"));
  EXPECT_EQ(out.substr(0, out.find('\n')), "open 3 0 0 0 0");
}

TEST_F(Kzor32Caller, AFailingThirdOpenClosesTheFirstTwo) {
  testkit::TempDir other;
  kt::Options five;
  five.pages = 5;
  kt::WriteTree(other.path(), five);
  std::vector<std::string> cmds = OpenCmd("-", tree.path(), "TEST.V01");
  // Another base folder for the second: the first open's counts.
  for (const auto& c : {OpenCmd("-", other.path(), "TEST.V01"), OpenCmd("-", other.path(), "CHYBI.V01")})
    cmds.insert(cmds.end(), c.begin(), c.end());
  for (const char* c : {"size", "1", "1", "size", "2", "1", "draw", "1", "1", "96", "0", "0", "-", "draw", "2", "1",
                        "96", "0", "0", "-"})
    cmds.push_back(c);
  std::string out = RunCaller(cmds);
  std::string expected = "open 0 1 2 0 0\n" + kNoWindow + "open 0 2 2 0 0\n" + kNoWindow + "open 3 0 0 0 0\n" +
                         kNoWindow + "box Výkazový soubor " + tree.path() +
                         "vyk/CHYBI.V01 nenalezen !\nbox Chyba načtení výkazu !\n"
                         "size 2 -1.0 -1.0\nsize 2 -1.0 -1.0\ndraw 2 kept=1\ndraw 2 kept=1\n";
  EXPECT_EQ(out, expected);
}

// Texts of the library end at a zero byte: a section whose quoted text holds
// one opens and paints as the same file cut there, and the process lives.
TEST_F(Kzor32Caller, AZeroByteInASectionTextEndsIt) {
  auto form = [](const testkit::TempDir& dir, const std::string& rokVzn) {
    kt::WriteFieldsForm(dir.path());
    std::string text = testkit::ReadWholeFile(dir / "odd/A001.o01");
    const size_t at = text.find("RokVzn=\"2024\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 13, "RokVzn=\"" + rokVzn + "\"");
    testkit::WriteWholeFile(dir / "odd/A001.o01", text);
  };
  testkit::TempDir zero, cut;
  form(zero, std::string("\x01\x00", 2));
  form(cut, "\x01");
  auto run = [&](const testkit::TempDir& dir, const std::string& png) {
    std::vector<std::string> cmds = OpenCmd("-", dir.path(), "POLE.V01");
    for (const char* c : {"draw", "1", "1", "96", "0", "0", png.c_str()}) cmds.push_back(c);
    return RunCaller(cmds);
  };
  const std::string out = run(zero, work / "zero.png");
  EXPECT_EQ(out, "open 0 1 1 0 0\n" + kNoWindow + "draw 0 kept=1\n");
  EXPECT_EQ(run(cut, work / "cut.png"), out);
  EXPECT_TRUE(SamePixels(work / "zero.png", QImage(QString::fromStdString(work / "cut.png"))));
}

// A section a tenth of a millimetre wide placed in a box of 170 mm would be
// drawn 1,700 times enlarged: it is drawn as its empty box, on the screen
// and on paper alike, and neither ends the program.
TEST_F(Kzor32Caller, ASectionTooNarrowToScaleIsAnEmptyBox) {
  testkit::TempDir dir;
  kt::WriteFieldsForm(dir.path());
  testkit::section::Shape narrow;
  narrow.ident = "A001";
  narrow.sirOdd = 0.1;
  narrow.radku = 1;
  narrow.slpcu = 1;
  narrow.rowNotes = {std::string(40, 'p')};
  testkit::WriteWholeFile(dir / "odd/A001.o01", testkit::section::SectionText(narrow));
  const std::string png = work / "narrow.png";
  std::vector<std::string> cmds = OpenCmd("-", dir.path(), "POLE.V01");
  for (const char* c : {"draw", "1", "1", "254", "0", "0", png.c_str()}) cmds.push_back(c);
  EXPECT_EQ(RunCaller(cmds), "open 0 1 1 0 0\n" + kNoWindow + "draw 0 kept=1\n");
  const std::string pdf = work / "narrow.pdf";
  std::string out;
  ASSERT_EQ(testkit::RunProcess({QVO_PRINT_FORM, dir.path(), "POLE.V01", pdf}, &out), 0) << out;
  EXPECT_EQ(out, "PAGES 1\n");
  std::string info;
  ASSERT_EQ(testkit::RunProcess({"pdfinfo", pdf}, &info), 0);
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
}

}  // namespace
}  // namespace qvo::formlib
