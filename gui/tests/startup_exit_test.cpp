// The program as a child process on a copy in a temporary program folder:
// start-up failures and their exit codes, and an orderly end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gui/tests/demo_program.h"
#include "platform/cp1250.h"
#include "shell/folderlock.h"
#include "testkit/process.h"

using qvo::testdemo::Has;
using qvo::testdemo::ProgramRun;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::WriteWholeFile;

namespace {

// The user folder is the program folder unless the ini names another.
struct ProgramFolder : qvo::testdemo::ProgramFolder {
  ProgramFolder() { WriteWholeFile(dir / "QVO.CFG", "Uloha='DEMO','dm',''\r\n"); }
};

TEST(ProgramStartup, NoPlatformConfigurationGivesTwelve) {
  ProgramFolder p;
  // The ini names a user folder that does not exist; the program folder's
  // QVO.CFG is a product configuration, not a platform one.
  WriteWholeFile(p / "qvo32.ini", "[InstallSettings]\r\nUsrPath=" + p / "nowhere" + "\r\n");
  WriteWholeFile(p / "QVO.CFG", "Uloha='DEMO','dm',''\r\n");
  ProgramRun r = p.Start("no\n");
  EXPECT_EQ(r.code, 12) << r.log;
  EXPECT_TRUE(Has(r.log, "YesNo||Vzhledem k chybě konfiguračního souboru nedoporučujeme pokračovat v práci. "
                         "Ukončit program ?"))
      << r.log;
  EXPECT_TRUE(Has(r.log, "Message|Chyba :|")) << r.log;
  EXPECT_FALSE(Has(r.log, "Window|TFMain|shown")) << r.log;
}

TEST(ProgramStartup, DamagedStatusFileIsDeletedAndTheNextStartIsClean) {
  ProgramFolder p;
  WriteWholeFile(p / "tosk.pcw", std::string("\x07\x00\x00\x00\xff\xff\x00\x00garbage", 16));
  ProgramRun r = p.Start("");
  EXPECT_EQ(r.code, 15) << r.log;
  EXPECT_TRUE(Has(r.log, "Soubor " + p / "tosk.pcw" + " byl vadný, TOSK jej zrušil a bude zastaven.")) << r.log;
  EXPECT_FALSE(std::filesystem::exists(p / "tosk.pcw"));

  r = p.Start("menu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_TRUE(Has(r.log, "YesNo||Opravdu ukončit Qvo ?")) << r.log;
  EXPECT_TRUE(std::filesystem::exists(p / "tosk.pcw"));
}

// A folder in the status file's place is nothing to read: the program starts,
// and the end says that the state could not be written. (A damaged status
// file that cannot be deleted ends the start with code 15; root, which runs
// these tests, can delete any file, so that path has no test here.)
TEST(ProgramStartup, AFolderInTheStatusFilesPlaceIsToldAtTheEnd) {
  ProgramFolder p;
  ASSERT_EQ(::mkdir((p / "tosk.pcw").c_str(), 0700), 0);
  WriteWholeFile(p / "tosk.pcw/x", "x");
  ProgramRun r = p.Start("");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_TRUE(Has(r.log, "Stavový soubor nemohl být založen. (" + p / "tosk.pcw" + ").")) << r.log;
  EXPECT_TRUE(std::filesystem::exists(p / "tosk.pcw/x"));
}

TEST(ProgramStartup, UserFileThatCannotGoFailsTheUserCheck) {
  ProgramFolder p;
  ASSERT_EQ(::mkdir((p / "TOSK.SEC").c_str(), 0700), 0);
  WriteWholeFile(p / "TOSK.SEC/x", "x");
  ProgramRun r = p.Start("");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "Message|Chyba :|Poškozený programový soubor.")) << r.log;
  EXPECT_FALSE(Has(r.log, "Window|TFMain|shown")) << r.log;

  // A plain user file is deleted and the program starts.
  ::unlink((p / "TOSK.SEC/x").c_str());
  ::rmdir((p / "TOSK.SEC").c_str());
  WriteWholeFile(p / "TOSK.SEC", "old users");
  r = p.Start("");
  EXPECT_TRUE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_FALSE(std::filesystem::exists(p / "TOSK.SEC"));
}

// A second start on a user folder that another run holds says so and writes
// nothing there; once that run has ended the folder starts as before.
TEST(ProgramStartup, ASecondRunOnTheUserFolderSaysSoAndWritesNothing) {
  ProgramFolder p;
  const std::string state = "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\n";
  WriteWholeFile(p / "QVO.PCF", state);
  // This process is the run that holds the folder.
  ASSERT_TRUE(qvo::LockUserFolder(qvo::Cz(p.dir.path())));
  ProgramRun r = p.Start("menu 197\nyes\n");
  qvo::UnlockUserFolders();
  EXPECT_TRUE(Has(r.log, "Message|Chyba :|Složku " + p.dir.path() +
                             " právě používá jiné spuštění programu Qvo. Toto spuštění v ní nic nezměnilo a končí."))
      << r.log;
  EXPECT_FALSE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_EQ(ReadWholeFile(p / "QVO.PCF"), state);
  EXPECT_FALSE(std::filesystem::exists(p / "QVO.~pc"));
  EXPECT_FALSE(std::filesystem::exists(p / "tosk.pcw"));

  r = p.Start("menu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_TRUE(std::filesystem::exists(p / "QVO.~pc"));
}

// The demo written into a user folder with Czech letters and blanks, the
// ini naming it in UTF-8 as the demo's builder writes it: the program finds
// the folder and starts on it.
TEST(ProgramStartup, AUserFolderWithCzechLettersNamedInUtf8Starts) {
  qvo::testkit::TempDir dir;
  ASSERT_EQ(qvo::testkit::RunProcess({QVO_DEMO_BUILDER, dir / "Účetní data", dir.path()}), 0);
  EXPECT_TRUE(Has(ReadWholeFile(dir / "qvo32.ini"), "UsrPath=" + dir / "Účetní data/")) << ReadWholeFile(dir / "qvo32.ini");
  std::filesystem::copy_file(QVO_QVO32, dir / "qvo32");
  std::string log;
  EXPECT_EQ(qvo::testdemo::RunProgram(dir, "menu 197\nyes\n", log), 0) << log;
  EXPECT_TRUE(Has(log, "Window|TFMain|shown")) << log;
  EXPECT_FALSE(Has(log, "Vzhledem k chybě")) << log;
  EXPECT_TRUE(std::filesystem::exists(dir / "Účetní data/QVO.~pc"));
}

TEST(ProgramStartup, KonecWritesTheStateAndTheWindowPlace) {
  ProgramFolder p;
  WriteWholeFile(p / "QVO.CFG", "Uloha='DEMO','dm',''\r\n");
  WriteWholeFile(p / "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\n");
  // Refusing the close question keeps the program running.
  ProgramRun r = p.Start("menu 197\nno\nmenu 194\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "YesNo||Opravdu ukončit Qvo ?\nMenu||194\nAbout|")) << r.log;

  WriteWholeFile(p / "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\n");
  r = p.Start("menu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_EQ(ReadWholeFile(p / "QVO.~pc"), "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\n");
  std::string pcf = ReadWholeFile(p / "QVO.PCF");
  EXPECT_TRUE(Has(pcf, "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\nFrgManual=0\r\n")) << pcf;
  std::string ini = ReadWholeFile(p / "qvo32.ini");
  EXPECT_TRUE(Has(ini, "[TFMain]\r\nLeft=")) << ini;
}

// "Konec" over a copy of the state that cannot be refreshed (a folder in its
// place): the copy's box, then the close question once; answered, the
// program ends.
TEST(ProgramStartup, KonecOverAStateCopyThatCannotBeRefreshedAsksOnce) {
  ProgramFolder p;
  WriteWholeFile(p / "QVO.PCF", "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\n");
  ASSERT_EQ(::mkdir((p / "QVO.~pc").c_str(), 0700), 0);
  for (const char* script : {"menu 197\nbutton ok\nyes\n", "menu 197\nbutton ok\nno\nmenu 197\nyes\n"}) {
    SCOPED_TRACE(script);
    ProgramRun r = p.Start(script);
    EXPECT_EQ(r.code, 0) << r.log;
    size_t asked = 0;
    for (size_t at = r.log.find("Opravdu ukončit"); at != std::string::npos; at = r.log.find("Opravdu ukončit", at + 1))
      ++asked;
    EXPECT_EQ(asked, std::string(script).find("no") != std::string::npos ? 2u : 1u) << r.log;
    EXPECT_TRUE(Has(r.log, "kopie zůstává ze staršího stavu")) << r.log;
  }
}

// A place kept on a screen since removed (left of and above this one) is
// pulled onto the screen, and the splash stands over it.
TEST(ProgramStartup, AKeptPlaceOffTheScreenIsPulledOnto) {
  ProgramFolder p;
  WriteWholeFile(p / "qvo32.ini", "[TFMain]\r\nLeft=-3000\r\nTop=-2000\r\nWidth=600\r\nHeight=400\r\n");
  ProgramRun r = p.Start("menu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  // Centred over 600 x 400 at the screen's corner (a 360 x 160 splash).
  EXPECT_TRUE(Has(r.log, "Window|TFSplash|120,120\n")) << r.log;
  EXPECT_TRUE(Has(ReadWholeFile(p / "qvo32.ini"), "[TFMain]\r\nLeft=0\r\nTop=0\r\nWidth=600\r\nHeight=400\r\n"))
      << ReadWholeFile(p / "qvo32.ini");
}

TEST(ProgramStartup, DemoWalk) {
  ProgramFolder p;
  std::filesystem::copy(QVO_DEMO_DIR, p / "demo", std::filesystem::copy_options::recursive);
  WriteWholeFile(p / "qvo32.ini", "[InstallSettings]\r\nUsrPath=" + p / "demo/" + "\r\n");
  std::string pcf = ReadWholeFile(p / "demo/QVO.PCF");
  ProgramRun r = p.Start("menu 196\npick 1\nprotocol disk " + p / "protokol.txt" +
                         "\nmenu 196\npick 1\nprotocol screen\nclick Konec\nmenu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "Window|TFMain|shown")) << r.log;
  // The same check to the screen waits in its protocol until "Konec".
  EXPECT_TRUE(Has(r.log, "Window||Protokol kontrol\nClick||Konec\nMenu||197")) << r.log;
  // Výkazy → Kontrola dat → the task → the protocol to a file: it names the
  // statement with the negative turnover and no other.
  EXPECT_TRUE(Has(r.log, "Menu||196\nPick|Volba úlohy :|Demonstrační výkaz\nProtOutput|")) << r.log;
  const std::string protocol = ReadWholeFile(p / "protokol.txt");
  EXPECT_TRUE(Has(protocol, "27082440")) << protocol;
  EXPECT_FALSE(Has(protocol, "25596641")) << protocol;
  EXPECT_FALSE(Has(protocol, "00064581")) << protocol;
  EXPECT_EQ(ReadWholeFile(p / "demo/QVO.~pc"), pcf);
  // Konec writes the same producer and sequence number again (an export in
  // an earlier walk of the demo may have raised the number).
  const std::string state = pcf.substr(0, pcf.find("\r\n", pcf.find("PorCisEx='demo',")) + 2);
  EXPECT_EQ(state.substr(0, 36), "IcoProd='25596641'\r\nPorCisEx='demo',");
  EXPECT_TRUE(Has(ReadWholeFile(p / "demo/QVO.PCF"), state));
  EXPECT_TRUE(Has(ReadWholeFile(p / "demo/qvo32.ini"), "[TFMain]\r\n"));
}

TEST(ProgramStartup, ScriptWithoutAnAnswerEndsTheProgram) {
  ProgramFolder p;
  ProgramRun r = p.Start("menu 197\n");
  EXPECT_EQ(r.code, 70) << r.log;
  EXPECT_TRUE(Has(r.log, "Unanswered|")) << r.log;
}

}  // namespace
