// The file viewer inside the editor (the statement check's messages, the
// record overview) leaves the program's folders as they were: what the
// program writes after the viewer closed goes to the user folder, never to
// the folder the program was started in.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui/tests/demo_program.h"
#include "testkit/process.h"

using namespace qvo;
using testdemo::Has;
using testkit::ReadWholeFile;
using testkit::TempDir;

namespace {

// What the program may write into the user folder and must not write into
// the folder it was started in.
void ExpectNothingWrittenBesideTheProgram(const TempDir& dir) {
  for (const char* name : {"QVO.PCF", "QVO.~pc", "kvykazum.txt", "TOSK.$TM", "exporty", "tosk.pcw"})
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  EXPECT_FALSE(Has(ReadWholeFile(dir / "qvo32.ini"), "[TFMain]")) << ReadWholeFile(dir / "qvo32.ini");
}

TEST(ViewerUserFolder, TheCheckViewerLeavesTheStateToTheUserFolder) {
  TempDir dir;
  testdemo::BuildDemoProgram(dir);
  // The third statement (IČO 27082440) has a negative turnover: its check
  // opens the viewer "Kontrola výkazu", closed from its menu.
  std::string log;
  const int code = testdemo::RunProgram(
      dir, "menu 199\npick 1\nkey F12\nkey F12\nclick kontrola\nclick Konec\nkey Esc\nyes\nmenu 197\nyes\n", log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "Click||kontrola\nWindow||Kontrola výkazu\n")) << log;
  EXPECT_TRUE(Has(log, "YesNo||Opravdu ukončit Qvo ?\n")) << log;
  EXPECT_TRUE(std::filesystem::exists(dir / "demo/QVO.PCF"));
  EXPECT_TRUE(std::filesystem::exists(dir / "demo/QVO.~pc"));
  EXPECT_TRUE(Has(ReadWholeFile(dir / "demo/qvo32.ini"), "[TFMain]\r\nLeft="));
  ExpectNothingWrittenBesideTheProgram(dir);
}

TEST(ViewerUserFolder, AfterTheRecordOverviewEverythingStaysInTheUserFolder) {
  TempDir dir;
  testdemo::BuildDemoProgram(dir);
  std::filesystem::create_directory(dir / "ven");
  // Alt+J shows the overview, closed from the viewer's menu; then a
  // comment, the check with its messages, an export, Esc; the editor opens
  // once more, and the program ends.
  std::string log;
  const int code = testdemo::RunProgram(dir,
                                        "menu 199\npick 1\nkey F12\nkey F12\n"
                                        "key Alt+J\nclick Konec\n"
                                        "click komentář\ntext Dobropis.\n"
                                        "click kontrola\nclick Konec\n"
                                        "click export\nyes\ntarget " + dir / "ven" + "\n"
                                        "key Esc\nyes\n"
                                        "menu 199\npick 1\nkey Esc\nyes\n"
                                        "menu 197\nyes\n",
                                        log, {"XDG_CONFIG_HOME=" + dir / "config"});
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "Key||Alt+J\nWindow||")) << log;
  EXPECT_TRUE(Has(log, "Click||kontrola\nWindow||Kontrola výkazu\n")) << log;
  EXPECT_FALSE(Has(log, "nenalezen")) << log;
  EXPECT_FALSE(Has(log, "Chyba")) << log;
  // The editor opened twice, and was left twice.
  const size_t first = log.find("Ukončit edici souboru");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("Ukončit edici souboru", first + 1), std::string::npos) << log;
  EXPECT_TRUE(Has(ReadWholeFile(dir / "demo/kvykazum.txt"), ">demo|27082440\r\n:Dobropis.")) << log;
  EXPECT_TRUE(std::filesystem::exists(dir / "demo/TOSK.$TM"));
  EXPECT_FALSE(std::filesystem::is_empty(dir / "demo/exporty"));
  EXPECT_FALSE(std::filesystem::is_empty(dir / "ven"));
  EXPECT_TRUE(std::filesystem::exists(dir / "demo/QVO.~pc"));
  EXPECT_TRUE(Has(ReadWholeFile(dir / "demo/qvo32.ini"), "[TFMain]\r\nLeft="));
  ExpectNothingWrittenBesideTheProgram(dir);
}

}  // namespace
