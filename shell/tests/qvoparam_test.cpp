#include "shell/qvoparam.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/failure.h"
#include "platform/textname.h"
#include "common/scramble.h"
#include "platform/files.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/secretstore.h"
#include "testkit/damage.h"
#include "testkit/hex.h"
#include "testkit/lasting_store.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

using namespace qvo;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

class QvoParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    UserFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
  }
  void TearDown() override {
    FreeProgramParams();
    SetSecretStore(nullptr);
    ResetFailureState();
  }
  // Writes Text (UTF-8 in the test, code page 1250 on disk) and reads it.
  bool ReadCfg(const std::string& name, const std::string& utf8) {
    WriteWholeFile(dir / name, Cz(utf8));
    return ReadProgramConfig(dir / name);
  }
  // Removes the state files a failed read set aside.
  void RemoveSetAside() {
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("QVO.PCF.bad")) std::filesystem::remove(e.path());
  }
  TempDir dir;
  ui::ScriptedUi ui;
};

struct CfgCase {
  const char* what;
  std::vector<std::string> files;  // read in order, each by ReadProgramConfig
  std::string error;               // UTF-8; empty: every read succeeds
  std::function<void(const TQvoParam&)> check;
};

TEST_F(QvoParamTest, ConfigurationEdgeCases) {
  const std::vector<CfgCase> cases = {
      {"Uloha updates a known row and makes it primary; SekUloha of a known name changes nothing",
       {"SekUloha='B' Uloha='A','a1','x' SekUloha='A' Uloha='B','b1','sep','extra'"},
       "",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.Tasks.size(), 2u);
         EXPECT_EQ(p.Tasks[0].Name, "B");
         EXPECT_EQ(p.Tasks[0].Primary, 1);
         EXPECT_TRUE(p.Tasks[0].SepExport);
         EXPECT_EQ(p.Tasks[0].Fourth, "extra");
         EXPECT_EQ(p.Tasks[1].Name, "A");
         EXPECT_EQ(p.Tasks[1].Primary, 1);
         EXPECT_EQ(p.Tasks[1].ExportExt, "a1");
         EXPECT_FALSE(p.Tasks[1].SepExport);
       }},
      {"a Uloha line in another case makes a row of its own (exact names)",
       {"Uloha='Demo','d1','' Uloha='DEMO','d2',''"},
       "",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.Tasks.size(), 2u);
         EXPECT_EQ(p.Tasks[1].ExportExt, "d2");
       }},
      {"secondary rows follow the file order; names and extensions are cut",
       {"Uloha='ABCDEFGHIJKLMNOPQRS','xyz','' SekUloha='S1'\r\n\tUloh=2"},
       "",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.Tasks.size(), 2u);
         EXPECT_EQ(p.Tasks[0].Name, "ABCDEFGHIJKLMNOPQ");
         EXPECT_EQ(p.Tasks[0].ExportExt, "xy");
         EXPECT_EQ(p.Tasks[1].Primary, 0);
       }},
      {"file:// with two names sets the sample mode",
       {"InkrBalUrl='file://vzorek.txt,mapy.zip'"},
       "",
       [](const TQvoParam& p) {
         EXPECT_TRUE(p.SampleMode);
         EXPECT_EQ(p.SampleFileName, "vzorek.txt");
         EXPECT_EQ(p.SampleArchiveName, "mapy.zip");
       }},
      {"file:// names longer than 32 characters stay whole (cut, they would name no file)",
       {"InkrBalUrl='file://vzorek_respondentu_setreni_2024.txt,mapy_formularu_setreni_2024_v2.zip'"},
       "",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.SampleFileName, "vzorek_respondentu_setreni_2024.txt");
         EXPECT_EQ(p.SampleArchiveName, "mapy_formularu_setreni_2024_v2.zip");
       }},
      {"file:// names lose the blanks around them, as the file system drops them",
       {"InkrBalUrl='file://vzorek.txt   , mapy.zip   '"},
       "",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.SampleFileName, "vzorek.txt");
         EXPECT_EQ(p.SampleArchiveName, "mapy.zip");
       }},
      {"file:// with one name is an error",
       {"InkrBalUrl='file://vzorek.txt' Rocnik='2026'"},
       "Chybný tvar URL='file://vzorek.txt' !",
       [](const TQvoParam& p) { EXPECT_EQ(p.Rocnik, ""); }},
      {"an empty AktualUrl reads as '/', others get a trailing '/'",
       {"AktualUrl='' Rocnik='20261' BatchId='b'", "AktualUrl='http://h/x'"},
       "",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.AktualUrl, "http://h/x/");
         EXPECT_EQ(p.Rocnik, "2026");
       }},
      {"an AktualUrl of 255 characters keeps its trailing '/'",
       {"AktualUrl='http://h/" + std::string(255 - 9, 'a') + "'"},
       "",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.AktualUrl.size(), 256u);
         EXPECT_EQ(p.AktualUrl.back(), '/');
       }},
      {"a respondent file with the same IČO and IdPlus replaces the row",
       {"Uloha='T','ex','' Ico='12345678' Vykazy='V1' IdPlus='p' Ico='87654321'",
        "Ico='12345678' IdPlus='p' Vykazy='V2'"},
       "",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.Respondents.size(), 2u);
         EXPECT_EQ(p.Respondents[0].Vykazy, "V2");
         // The second file set no task: the single task row is taken.
         EXPECT_EQ(p.Respondents[0].TaskName, "T");
         EXPECT_EQ(p.Respondents[0].ExportCode, "ex");
         // Texts carry over from block to block.
         EXPECT_EQ(p.Respondents[1].Vykazy, "V1");
         EXPECT_EQ(p.Respondents[1].IdPlus, "p");
       }},
      {"a second MenuTextu drops the table but the MenuText counter goes on",
       {"MenuTextu=2 MenuText='a.txt','A' MenuTextu=1 MenuText='b.txt','B'"},
       "Vnitřní nekonzistence konfiguračního souboru !",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.MenuTextCount, 1);
         EXPECT_EQ(p.MenuTexts[0].FileName, "");
       }},
      {"MenuText rows fill in order, file names whole (a cut name names no file), captions cut to 36",
       {"MenuTextu=2 MenuText='abcdefghijklm.txt','Čtěte' MenuText='b.txt','B'"},
       "",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.MenuTexts.size(), 2u);
         EXPECT_EQ(p.MenuTexts[0].FileName, "abcdefghijklm.txt");
         EXPECT_EQ(p.MenuTexts[0].Caption, Cz("Čtěte"));
         EXPECT_EQ(p.MenuTexts[1].Caption, "B");
       }},
      {"MenuTextu over 1310 is an inconsistency",
       {"MenuTextu=1311"},
       "Vnitřní nekonzistence konfiguračního souboru !",
       [](const TQvoParam& p) { EXPECT_EQ(p.MenuTextCount, 0); }},
      {"a MenuText line beyond the table still hands over the respondent block read before it",
       {"Uloha='A','a1','x' MenuTextu=1 MenuText='a.txt','A' Ico='12345678' MenuText='b.txt','B'"},
       "Vnitřní nekonzistence konfiguračního souboru !",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.Respondents.size(), 1u);
         EXPECT_EQ(p.Respondents[0].Ico, "12345678");
         EXPECT_EQ(p.Respondents[0].TaskName, "A");
         EXPECT_EQ(p.MenuTexts[0].FileName, "a.txt");
       }},
      {"MenuTextu over 1310 after a respondent block still hands the block over",
       {"Uloha='A','a1','x' Ico='12345678' MenuTextu=1311"},
       "Vnitřní nekonzistence konfiguračního souboru !",
       [](const TQvoParam& p) {
         ASSERT_EQ(p.Respondents.size(), 1u);
         EXPECT_EQ(p.Respondents[0].Ico, "12345678");
       }},
      {"an unknown key ends reading and keeps what was read",
       {"JeIndDist=1 Nazdar='x' Rocnik='2026'"},
       "Neznámá proměnná 'Nazdar' v konfiguračním souboru !",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.JeIndDist, 1);
         EXPECT_EQ(p.Rocnik, "");
       }},
      {"keys compare in their exact case",
       {"rocnik='2026'"},
       "Neznámá proměnná 'rocnik' v konfiguračním souboru !",
       nullptr},
      {"hex escapes of SlozkyIdVysv, a long JmPoli, ignored keys",
       {"SlozkyIdVysv='a$41$$' MSber='x' Ikkd='y' Ikv='1' Ico='1' JmPoli='" + std::string(600, 'j') + "'"},
       "",
       [](const TQvoParam& p) {
         EXPECT_EQ(p.SlozkyIdVysv, "aA$");
         ASSERT_EQ(p.Respondents.size(), 1u);
         EXPECT_EQ(p.Respondents[0].JmPoli.size(), 600u);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CreateProgramParams();
    ui.Clear();
    bool ok = true;
    for (size_t i = 0; i < c.files.size(); ++i) ok = ReadCfg("f" + std::to_string(i) + ".cfg", c.files[i]) && ok;
    if (c.error.empty()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(ErrorText, "");
      EXPECT_TRUE(ui.shown().empty());
    } else {
      EXPECT_FALSE(ok);
      // Shown and left in ErrorText for the caller.
      EXPECT_EQ(ErrorText, Cz(c.error));
      ASSERT_EQ(ui.shown().size(), 1u);
      EXPECT_EQ(ui.shown()[0].text, Cz(c.error));
    }
    if (c.check) c.check(*QvoParam);
  }
}

TEST_F(QvoParamTest, TooManyIkvCodesAndMissingFile) {
  std::string text;
  for (int i = 0; i < 6; ++i) text += "Ikv='" + std::to_string(i) + "' ";
  EXPECT_FALSE(ReadCfg("ikv.cfg", text));
  EXPECT_EQ(ShownText(ErrorText), Cz("Konfigurační soubor ") + dir / "ikv.cfg" + Cz(" obsahuje příliš mnoho kódů IKV !"));

  ui.Clear();
  EXPECT_FALSE(ReadProgramConfig(dir / "none.cfg"));
  EXPECT_EQ(ErrorText, Cz("Konfigurační soubor '") + dir / "none.cfg" + Cz("' nebyl nalezen !"));
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(QvoParamTest, StateFileEntriesUpdateConfiguredRespondents) {
  ASSERT_TRUE(ReadCfg("QVO.CFG", "Uloha='T1','e1','' Uloha='T2','e2','' Ico='11111111' IdPlus='a'"));
  // Entries carry values over; an over-long IČO meets its own row (cut to 8)
  // instead of doubling it.
  WriteWholeFile(dir / "QVO.PCF", Cz("IcoProd='25596641' SpecIco=3\r\n"
                                      "  Ico='11111111' JmPrimUl='T1' PripExp='e1' IdPlus='a' Vykazy='X'\r\n  *\r\n"
                                      "  Ico='1234567890' IdPlus='b'\r\n  *\r\n"
                                      "  Ico='12345678' IdPlus='b' *\r\n"
                                      "PorCisEx=7 PorCisEx='T2',9 PorCisEx='zz',4\r\n"
                                      "FrgManual=2 FrgDdeTopic='" + std::string(70, 't') + "' ProxyPort=-1 ProxyBrat=0"));
  ASSERT_TRUE(ReadStateFile()) << ErrorText;
  const TQvoParam& p = *QvoParam;
  EXPECT_EQ(p.IcoProd, "25596641");
  ASSERT_EQ(p.Respondents.size(), 2u);
  EXPECT_EQ(p.Respondents[0].Vykazy, "X");
  EXPECT_EQ(p.Respondents[1].Ico, "12345678");
  EXPECT_EQ(p.Respondents[1].IdPlus, "b");
  EXPECT_EQ(p.Respondents[1].Vykazy, "X");
  EXPECT_EQ(p.Tasks[0].PorCisEx, 7);
  EXPECT_EQ(p.Tasks[1].PorCisEx, 9);
  EXPECT_TRUE(p.FrgManual);
  EXPECT_EQ(p.FrgDdeTopic.size(), 64u);
  EXPECT_EQ(p.ProxyPort, -1);
}

// Each entry of the state file and each block of a configuration meets the
// first row of its IČO (cut to 8) and IdPlus, whether that row was there
// before the read or came from an earlier entry; other pairs add rows in
// the order read.
TEST_F(QvoParamTest, EntriesMeetTheirRowsByIcoAndIdPlus) {
  AddRespondent("44444444", "T1", "e1", "Z", "", "", "");
  WriteWholeFile(dir / "QVO.PCF", "SpecIco=5\r\n"
                                  "  Ico='33333333' Vykazy='A' *\r\n"
                                  "  Ico='33333333' IdPlus='p' Vykazy='B' *\r\n"
                                  "  Ico='44444444' Vykazy='C' *\r\n"
                                  "  Ico='333333339' IdPlus='p' Vykazy='D' *\r\n"
                                  "  Ico='33333333' Vykazy='E' *\r\n");
  ASSERT_TRUE(ReadStateFile()) << ErrorText;
  ASSERT_TRUE(ReadCfg("R.CFG", "Uloha='T1','e1','' Ico='55555555' Vykazy='F' Ico='33333333' Vykazy='G' "
                               "Ico='55555555' Vykazy='H'"))
      << ErrorText;
  std::vector<std::string> rows;
  for (const TQvoRespondent& r : QvoParam->Respondents) rows.push_back(r.Ico + "/" + r.IdPlus + "/" + r.Vykazy);
  EXPECT_EQ(rows, (std::vector<std::string>{"44444444//C", "33333333//G", "33333333/p/D", "55555555//H"}));
}

// A count of respondents larger than the entries that follow makes no
// respondent of its own: the missing ones are left out and said so, the
// keys after the entries are read, and the next write gives the true count.
TEST_F(QvoParamTest, ACountLargerThanTheEntriesMakesNoPhantomRespondent) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> rows;
    unsigned announced, found;
  } cases[] = {
      {"entries end with the file", "SpecIco=3\r\n  Ico='11111111' IdPlus='a' *\r\n", {"11111111/a"}, 3, 1},
      {"no entry at all", "SpecIco=1\r\n", {}, 1, 0},
      {"other keys follow", "SpecIco=2\r\n  Ico='11111111' *\r\nPorCisEx=7\r\nFrgManual=1\r\n", {"11111111/"}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    CreateProgramParams();
    WriteWholeFile(dir / "QVO.PCF", c.file);
    ASSERT_TRUE(ReadStateFile());
    std::vector<std::string> rows;
    for (const TQvoRespondent& r : QvoParam->Respondents) rows.push_back(r.Ico + "/" + r.IdPlus);
    EXPECT_EQ(rows, c.rows);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text),
              "Stavový soubor " + dir / "QVO.PCF" + " ohlašuje " + std::to_string(c.announced) +
                  " respondentů, obsahuje však jen " + std::to_string(c.found) +
                  ". Chybějící respondenti nebyli převzati.");
    if (c.file.find("FrgManual") != std::string::npos) EXPECT_TRUE(QvoParam->FrgManual);
    if (!rows.empty()) {
      ASSERT_TRUE(WriteStateFile());
      EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("SpecIco=" + std::to_string(rows.size()) + "\r\n"),
                std::string::npos);
    }
  }
}

TEST_F(QvoParamTest, StateFileErrorsAreShownAndCleared) {
  const std::pair<const char*, const char*> cases[] = {
      {"IcoProd='1' Foo=1", "Neznámá proměnná 'Foo' ve stavovém souboru !"},
      {"SpecIco=1 Ico='1' Bar='x' *", "Neznámá proměnná Bar v PCF-souboru !"},
  };
  for (auto [text, error] : cases) {
    SCOPED_TRACE(text);
    ui.Clear();
    WriteWholeFile(dir / "QVO.PCF", text);
    EXPECT_FALSE(ReadStateFile());
    EXPECT_EQ(ErrorText, "");
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0].text.rfind(Cz(error) + Cz(" Soubor ") + dir / "QVO.PCF.", 0), 0u)
        << Cp1250ToUtf8(ui.shown()[0].text);
  }
  EXPECT_EQ(QvoParam->IcoProd, "1");
}

// A state file marked read-only (the proxy settings saved, say) is not
// written: one box names it, and the file keeps what it held.
TEST_F(QvoParamTest, AReadOnlyStateFileIsNotWritten) {
  QvoParam->IcoProd = "25596641";
  ASSERT_TRUE(WriteStateFile());
  const std::string before = ReadWholeFile(dir / "QVO.PCF");
  ::chmod((dir / "QVO.PCF").c_str(), 0444);
  QvoParam->ProxyServer = "proxy.local";
  ui.Clear();
  EXPECT_FALSE(WriteStateFile());
  EXPECT_EQ(ErrorText, "");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find("QVO.PCF"), std::string::npos) << ui.shown()[0].text;
  EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), before);
  ::chmod((dir / "QVO.PCF").c_str(), 0600);
}

// A write the state file refuses (marked read-only, in either letter case)
// leaves its copy of the state before as well: "QVO.~pc" still holds the
// earlier state, not the one the refused write would have replaced.
TEST_F(QvoParamTest, ARefusedWriteLeavesTheCopyAsItWas) {
  for (const char* name : {"QVO.PCF", "qvo.pcf"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(dir / "QVO.PCF");
    std::filesystem::remove(dir / "qvo.pcf");
    std::filesystem::remove(dir / "QVO.~pc");
    QvoParam->IcoProd = "11111111";
    ASSERT_TRUE(WriteStateFile());
    QvoParam->IcoProd = "25596641";
    ASSERT_TRUE(WriteStateFile());
    if (std::string(name) != "QVO.PCF") std::filesystem::rename(dir / "QVO.PCF", dir / name);
    const std::string file = ReadWholeFile(dir / name), copy = ReadWholeFile(dir / "QVO.~pc");
    ASSERT_NE(copy.find("IcoProd='11111111'"), std::string::npos);
    ::chmod((dir / name).c_str(), 0444);
    QvoParam->IcoProd = "33333333";
    ui.Clear();
    EXPECT_FALSE(WriteStateFile());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(name), std::string::npos) << ui.shown()[0].text;
    EXPECT_EQ(ReadWholeFile(dir / name), file);
    EXPECT_EQ(ReadWholeFile(dir / "QVO.~pc"), copy);
    ::chmod((dir / name).c_str(), 0600);
  }
}

// Both files marked read-only (a folder copied from a read-only medium):
// once the user has made QVO.PCF writable, as its box asks, the state is
// written although its copy cannot be refreshed. One box names the copy as
// it is called, and the later writes of the run do not repeat it until a
// refresh has succeeded.
TEST_F(QvoParamTest, ACopyThatCannotBeRefreshedDoesNotStopTheStateWrite) {
  QvoParam->IcoProd = "11111111";
  ASSERT_TRUE(WriteStateFile());
  QvoParam->IcoProd = "22222222";
  ASSERT_TRUE(WriteStateFile());
  const std::string copy = ReadWholeFile(dir / "QVO.~pc");
  ::chmod((dir / "QVO.~pc").c_str(), 0444);
  ::chmod((dir / "QVO.PCF").c_str(), 0444);
  ui.Clear();
  EXPECT_FALSE(WriteStateFile());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find(dir / "QVO.PCF"), std::string::npos) << ui.shown()[0].text;
  ::chmod((dir / "QVO.PCF").c_str(), 0600);
  struct Step {
    const char* ico;
    bool copyWritable;
    bool told;
  } steps[] = {{"33333333", false, true}, {"44444444", false, false}, {"55555555", true, false},
               {"66666666", false, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ico);
    ::chmod((dir / "QVO.~pc").c_str(), step.copyWritable ? 0600 : 0444);
    const std::string before = ReadWholeFile(dir / "QVO.PCF"), copyBefore = ReadWholeFile(dir / "QVO.~pc");
    QvoParam->IcoProd = step.ico;
    ui.Clear();
    EXPECT_TRUE(WriteStateFile());
    EXPECT_EQ(ErrorText, "");
    EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find(std::string("IcoProd='") + step.ico), std::string::npos);
    EXPECT_EQ(ReadWholeFile(dir / "QVO.~pc"), step.copyWritable ? before : copyBefore);
    ASSERT_EQ(ui.shown().size(), step.told ? 1u : 0u);
    if (step.told) {
      const std::string text = Cp1250ToUtf8(ui.shown()[0].text);
      EXPECT_NE(text.find(dir / "QVO.~pc"), std::string::npos) << text;
      EXPECT_NE(text.find("Nový stav byl přesto zapsán"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(copy.find("IcoProd='11111111'"), 0u);
  ::chmod((dir / "QVO.~pc").c_str(), 0600);
}

// A state file that could not be read whole (an unknown key in its first
// entry, a second respondent and an export number after it) is set aside
// before anything replaces it: the box names the file and where it went,
// the fields read before the damage stay, and the writes of the state that
// follow (as an export makes two) leave it whole.
TEST_F(QvoParamTest, AStateFileReadInPartIsSetAsideBeforeTheStateIsWritten) {
  const std::string damaged =
      "IcoProd='25596641'\r\nSpecIco=2\r\n  Ico='11111111'\r\n  Novy='x'\r\n  *\r\n"
      "  Ico='22222222'\r\n  *\r\nPorCisEx='vyk',41\r\n";
  struct Case {
    const char* what;
    std::string file;
    const char* reason;    // UTF-8, the reader's text
    int takenBefore;       // aside names already taken: .bad, .bad2, ...
    const char* asideAs;   // the name the box gives
  } cases[] = {
      {"an unknown key in an entry", damaged, "Neznámá proměnná Novy v PCF-souboru ! Soubor ", 0, "QVO.PCF.bad"},
      {"an unknown key of the file", "IcoProd='25596641'\r\nNovy=1\r\nPorCisEx='vyk',41\r\n",
       "Neznámá proměnná 'Novy' ve stavovém souboru ! Soubor ", 0, "QVO.PCF.bad"},
      {"a number that is none", "IcoProd='25596641'\r\nProxyPort=abc\r\nPorCisEx='vyk',41\r\n",
       "Chyba v souboru ", 0, "QVO.PCF.bad"},
      {"an earlier damaged file kept", damaged, "Neznámá proměnná Novy v PCF-souboru ! Soubor ", 2, "QVO.PCF.bad3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(e.path());
    for (int i = 1; i <= c.takenBefore; ++i)
      WriteWholeFile(dir / ("QVO.PCF.bad" + (i == 1 ? std::string() : std::to_string(i))), "earlier");
    CreateProgramParams();
    QvoParam->Tasks = {{1, "vyk", "vy", false, 0, ""}};
    WriteWholeFile(dir / "QVO.PCF", c.file);
    ui.Clear();
    EXPECT_FALSE(ReadStateFile());
    EXPECT_EQ(ErrorText, "");
    ASSERT_EQ(ui.shown().size(), 1u);
    const std::string text = Cp1250ToUtf8(ui.shown()[0].text);
    EXPECT_EQ(text.rfind(c.reason, 0), 0u) << text;
    EXPECT_NE(text.find(dir / "QVO.PCF"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("uschován jako ") + c.asideAs + " "), std::string::npos) << text;
    EXPECT_EQ(ReadWholeFile(dir / c.asideAs), c.file);
    // What stood before the damage stays in the record.
    EXPECT_EQ(QvoParam->IcoProd, "25596641");
    // The user goes on; an export raises the number and writes twice.
    ++QvoParam->Tasks[0].PorCisEx;
    EXPECT_TRUE(WriteStateFile());
    ++QvoParam->Tasks[0].PorCisEx;
    EXPECT_TRUE(WriteStateFile());
    EXPECT_EQ(ReadWholeFile(dir / c.asideAs), c.file);
    EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("IcoProd='25596641'"), std::string::npos);
    for (int i = 1; i <= c.takenBefore; ++i)
      EXPECT_EQ(ReadWholeFile(dir / ("QVO.PCF.bad" + (i == 1 ? std::string() : std::to_string(i)))), "earlier");
  }
}

// Where no aside name is free, the file read in part is not replaced: the
// read says so, and every write of the state refuses, naming the file.
TEST_F(QvoParamTest, AStateFileReadInPartThatCannotBeSetAsideIsNotReplaced) {
  for (int i = 1; i <= 99; ++i)
    WriteWholeFile(dir / ("QVO.PCF.bad" + (i == 1 ? std::string() : std::to_string(i))), "earlier");
  const std::string file = "IcoProd='25596641'\r\nNovy=1\r\nPorCisEx='vyk',41\r\n";
  WriteWholeFile(dir / "QVO.PCF", file);
  QvoParam->Tasks = {{1, "vyk", "vy", false, 0, ""}};
  EXPECT_FALSE(ReadStateFile());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[0].text).find("nelze uschovat stranou"), std::string::npos);
  for (int attempt = 0; attempt < 2; ++attempt) {
    ui.Clear();
    EXPECT_FALSE(WriteStateFile());
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown()[0].text.find(dir / "QVO.PCF"), std::string::npos) << Cp1250ToUtf8(ui.shown()[0].text);
    EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), file);
    EXPECT_FALSE(platform::FileExists(dir / "QVO.~pc"));
  }
  // Once a name is free again, the next write sets it aside and goes on.
  std::filesystem::remove(dir / "QVO.PCF.bad50");
  ui.Clear();
  EXPECT_TRUE(WriteStateFile());
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF.bad50"), file);
}

TEST_F(QvoParamTest, MissingStateFileIsWrittenWhenRespondentsExist) {
  EXPECT_TRUE(ReadStateFile());
  EXPECT_FALSE(platform::FileExists(dir / "QVO.PCF"));
  AddRespondent("12345678", "T", "e", "", "", "", "");
  EXPECT_TRUE(ReadStateFile());
  EXPECT_TRUE(platform::FileExists(dir / "QVO.PCF"));
}

TEST_F(QvoParamTest, WrittenStateFileReadsBackAndPythonAgrees) {
  TQvoParam& p = *QvoParam;
  p.IcoProd = "25596641";
  const std::string task = Cz("Ú'LOHA");
  p.Tasks = {{1, task, "ab", false, 12, ""}, {0, "SEK", "", false, 0, ""}};
  AddRespondent("11111111", task, "ab", "V1,V2", std::string(400, 'f'), "h", "");
  AddRespondent("22222222", task, "ab", "", "", "", "plus");
  p.FrgManual = true;
  p.FrgManDir = Cz("/tmp/ruční");
  p.FrgDdeService = "svc";
  p.ProxyBrat = true;
  p.ProxyServer = "proxy.local";
  p.ProxyPort = 3128;
  p.ProxyUser = "user";
  p.ProxyPass = "tajne";
  ASSERT_TRUE(WriteStateFile());

  std::string text = ReadWholeFile(dir / "QVO.PCF");
  EXPECT_EQ(text.find("ProxyPass"), std::string::npos);
  EXPECT_NE(text.find("PorCisEx='" + Cz("Ú") + "''LOHA',12\r\n"), std::string::npos);
  EXPECT_NE(text.find("  IdPlus='plus'\r\n"), std::string::npos);
  EXPECT_NE(text.find("  IdPlus=''"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "QVO.PCF").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A state file that others could read becomes private again, and so does
  // the copy of its previous contents.
  ::chmod((dir / "QVO.PCF").c_str(), 0644);
  ASSERT_TRUE(WriteStateFile());
  for (const char* name : {"QVO.PCF", "QVO.~pc"}) {
    ASSERT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }

  // An independent reader of the key=value form.
  const char* reader = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read().decode('cp1250')
assert '\n' not in data.replace('\r\n', '')
items = re.findall(r"(\w+)=('(?:[^']|'')*'|-?\d+)|(\*)", data)
for key, value, star in items:
    if star: print('*'); continue
    print(key, value[1:-1].replace("''", "'") if value.startswith("'") else int(value))
)PY";
  std::string out;
  ASSERT_EQ(testkit::RunPython(reader, {dir / "QVO.PCF"}, &out), 0) << out;
  EXPECT_NE(out.find("IcoProd 25596641\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SpecIco 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PorCisEx Ú'LOHA\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ProxyPort 3128\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FrgManDir /tmp/ruční\n"), std::string::npos) << out;

  TQvoParam written = p;
  CreateProgramParams();
  QvoParam->Tasks = {{1, task, "ab", false, 0, ""}, {0, "SEK", "", false, 0, ""}};
  ASSERT_TRUE(ReadStateFile());
  const TQvoParam& r = *QvoParam;
  EXPECT_EQ(r.IcoProd, written.IcoProd);
  ASSERT_EQ(r.Respondents.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.Respondents[i].Ico, written.Respondents[i].Ico);
    EXPECT_EQ(r.Respondents[i].TaskName, written.Respondents[i].TaskName);
    EXPECT_EQ(r.Respondents[i].ExportCode, written.Respondents[i].ExportCode);
    EXPECT_EQ(r.Respondents[i].Vykazy, written.Respondents[i].Vykazy);
    EXPECT_EQ(r.Respondents[i].JmPoli, written.Respondents[i].JmPoli);
    EXPECT_EQ(r.Respondents[i].HoPoli, written.Respondents[i].HoPoli);
    EXPECT_EQ(r.Respondents[i].IdPlus, written.Respondents[i].IdPlus);
  }
  EXPECT_EQ(r.Tasks[0].PorCisEx, 12);
  EXPECT_EQ(FormatStateFile(r), FormatStateFile(written));
  // The password stays for the run in memory, not in the file.
  EXPECT_EQ(r.ProxyPass, "");
}

// A row is the pair IČO and IdPlus: an empty IdPlus after a filled one
// neither takes it over nor makes a further row at the next start.
TEST_F(QvoParamTest, RespondentsSurviveTheNextStart) {
  struct Case {
    const char* what;
    std::string stateFile;  // empty: written by the program
  } cases[] = {
      {"written by the program", ""},
      {"written without empty IdPlus", "SpecIco=3\r\n  Ico='12345678' IdPlus='X' *\r\n  Ico='12345678' *\r\n"
                                       "  Ico='87654321' *\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CreateProgramParams();
    if (c.stateFile.empty()) {
      AddRespondent("12345678", "T", "e", "", "", "", "X");
      AddRespondent("12345678", "T", "e", "", "", "", "");
      AddRespondent("87654321", "T", "e", "", "", "", "");
      ASSERT_TRUE(WriteStateFile());
    } else {
      WriteWholeFile(dir / "QVO.PCF", c.stateFile);
    }
    CreateProgramParams();
    ASSERT_TRUE(ReadStateFile());
    ASSERT_EQ(QvoParam->Respondents.size(), 3u);
    EXPECT_EQ(QvoParam->Respondents[1].IdPlus, "");
    EXPECT_EQ(QvoParam->Respondents[2].Ico, "87654321");
    EXPECT_EQ(QvoParam->Respondents[2].IdPlus, "");
  }
  // Two starts on a configuration of two respondents.
  std::remove((dir / "QVO.PCF").c_str());
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    CreateProgramParams();
    ASSERT_TRUE(ReadCfg("QVO.CFG", "Uloha='T1','e1','' Ico='11111111' IdPlus='OKRES=A' Ico='22222222' IdPlus=''"));
    ASSERT_TRUE(ReadStateFile());
    ASSERT_EQ(QvoParam->Respondents.size(), 2u);
    EXPECT_EQ(QvoParam->Respondents[1].IdPlus, "");
    ASSERT_TRUE(WriteStateFile());
  }
}

TEST_F(QvoParamTest, NoRespondentsNoSpecIco) {
  QvoParam->Tasks = {{1, "T", "e", false, 3, ""}};
  std::string text = FormatStateFile(*QvoParam);
  EXPECT_EQ(text.find("SpecIco"), std::string::npos);
  EXPECT_EQ(text.rfind("IcoProd=''\r\nPorCisEx='T',3\r\nFrgManual=0\r\n", 0), 0u) << text;
}

TEST_F(QvoParamTest, PasswordInOldFileMovesToSecretStore) {
  // The desktop's store, which outlives the program.
  std::map<std::string, std::string> desktop;
  SetSecretStore(std::make_unique<testkit::LastingStore>(desktop));
  QvoParam->ProxyPass = "heslo";
  // A file from an older installation with the scrambled password.
  std::string old = "IcoProd='1'\r\nProxyServer='p'\r\nProxyUser='u'\r\nProxyPass='";
  old += ScrambleToHex("heslo");
  old += "'\r\n";
  WriteWholeFile(dir / "QVO.PCF", old);
  CreateProgramParams();
  ASSERT_TRUE(ReadStateFile());
  EXPECT_EQ(QvoParam->ProxyPass, "heslo");
  EXPECT_EQ(Secrets().Lookup("proxy p u").value_or(""), "heslo");
  // Written again at once: neither the file nor its old copy keeps it.
  EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF").find("ProxyPass"), std::string::npos);
  std::string kept = ReadWholeFile(dir / "QVO.~pc");
  EXPECT_EQ(kept.find("ProxyPass"), std::string::npos);
  EXPECT_NE(kept.find("ProxyServer='p'"), std::string::npos);

  // A later run finds it in the store, nothing is asked.
  SetSecretStore(std::make_unique<testkit::LastingStore>(desktop));
  CreateProgramParams();
  ASSERT_TRUE(ReadStateFile());
  EXPECT_EQ(QvoParam->ProxyPass, "");
  EXPECT_EQ(ObtainProxyPassword(), "heslo");
  EXPECT_TRUE(ui.shown().empty());
}

// Where no store outlives the program the password read from the file stays
// in it as it stands, through later writes of the state, so that the next
// start still has it; the old copy holds none. Confirmed unchanged it stays;
// a password set anew is kept for the run only and the file's goes.
TEST_F(QvoParamTest, PasswordInOldFileStaysWhereNoStoreLasts) {
  const std::string line = "ProxyPass='" + ScrambleToHex("heslo") + "'";
  WriteWholeFile(dir / "QVO.PCF", "IcoProd='1'\r\nProxyServer='p'\r\nProxyUser='u'\r\n" + line + "\r\n");
  const std::string before = ReadWholeFile(dir / "QVO.PCF");
  ASSERT_TRUE(ReadStateFile());
  EXPECT_EQ(QvoParam->ProxyPass, "heslo");
  EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), before);
  QvoParam->IcoProd = "2";
  ASSERT_TRUE(WriteStateFile());
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find(line), std::string::npos);
  EXPECT_EQ(ReadWholeFile(dir / "QVO.~pc").find("ProxyPass"), std::string::npos);

  // The next start, with a new store of its own run: nothing is asked.
  SetSecretStore(MakeMemorySecretStore());
  CreateProgramParams();
  ASSERT_TRUE(ReadStateFile());
  EXPECT_EQ(ObtainProxyPassword(), "heslo");
  SetProxyPassword("heslo");
  ASSERT_TRUE(WriteStateFile());
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find(line), std::string::npos);
  EXPECT_TRUE(ui.shown().empty());

  SetProxyPassword("nove");
  ASSERT_TRUE(WriteStateFile());
  EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF").find("ProxyPass"), std::string::npos);
  EXPECT_EQ(ObtainProxyPassword(), "nove");
}

TEST_F(QvoParamTest, PasswordAskedWhenNoStoreKnowsIt) {
  QvoParam->ProxyServer = "p";
  ui.Queue(std::optional<std::string>("typed"));
  EXPECT_EQ(ObtainProxyPassword(), "typed");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::Password);
  EXPECT_EQ(ObtainProxyPassword(), "typed");
  EXPECT_EQ(ui.shown().size(), 1u);
}

TEST_F(QvoParamTest, FailedWriteKeepsTheOldFile) {
  QvoParam->IcoProd = "1";
  ASSERT_TRUE(WriteStateFile());
  QvoParam->IcoProd = "2";
  ASSERT_TRUE(WriteStateFile());
  EXPECT_NE(ReadWholeFile(dir / "QVO.~pc").find("IcoProd='1'"), std::string::npos);
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("IcoProd='2'"), std::string::npos);

  // A folder in the way of the file (holds as root, where permissions do not).
  TempDir other;
  UserFolder = other.path();
  ASSERT_EQ(::mkdir((other / "QVO.PCF").c_str(), 0700), 0);
  WriteWholeFile(other / "QVO.PCF/x", "x");
  ui.Clear();
  EXPECT_FALSE(WriteStateFile());
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(ui.shown()[0].text.find(Cz("Chyba zápisu souboru")), std::string::npos) << ui.shown()[0].text;
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(ReadWholeFile(other / "QVO.PCF/x"), "x");
}

}  // namespace

namespace {

// Every text of the state file, each generated text at the field's full
// length, and the export numbers at their limits: what the next start reads
// is what was written, or the write refuses and leaves the file as it was.
TEST_F(QvoParamTest, GeneratedValuesComeBackOrTheWriteRefusesThem) {
  using Set = std::function<std::string&(TQvoParam&)>;
  struct Field {
    const char* name;
    size_t capacity;
    Set at;
  };
  auto respondent = [](std::string TQvoRespondent::*m) {
    return Set([m](TQvoParam& p) -> std::string& { return p.Respondents[0].*m; });
  };
  auto param = [](std::string TQvoParam::*m) { return Set([m](TQvoParam& p) -> std::string& { return p.*m; }); };
  const Field fields[] = {
      {"IcoProd", 8, param(&TQvoParam::IcoProd)},
      {"Ico", 8, respondent(&TQvoRespondent::Ico)},
      {"JmPrimUl", 17, respondent(&TQvoRespondent::TaskName)},
      {"PripExp", 2, respondent(&TQvoRespondent::ExportCode)},
      {"Vykazy", 255, respondent(&TQvoRespondent::Vykazy)},
      {"JmPoli", 600, respondent(&TQvoRespondent::JmPoli)},
      {"HoPoli", 255, respondent(&TQvoRespondent::HoPoli)},
      {"IdPlus", 255, respondent(&TQvoRespondent::IdPlus)},
      {"FrgManDir", 255, param(&TQvoParam::FrgManDir)},
      {"FrgAutDir", 255, param(&TQvoParam::FrgAutDir)},
      {"FrgDdeAppl", 255, param(&TQvoParam::FrgDdeAppl)},
      {"FrgDdeService", 64, param(&TQvoParam::FrgDdeService)},
      {"FrgDdeTopic", 64, param(&TQvoParam::FrgDdeTopic)},
      {"FrgDdeItem", 64, param(&TQvoParam::FrgDdeItem)},
      {"ProxyServer", 255, param(&TQvoParam::ProxyServer)},
      {"ProxyUser", 255, param(&TQvoParam::ProxyUser)},
  };
  const auto numbers = testkit::IntegerCases<int32_t>();
  const std::string path = dir / "QVO.PCF";
  // A round: Values (by field, empty: the field as made) are written and read.
  auto round = [&](const std::vector<std::string>& values, const std::string& label, bool mustRefuse) {
    SCOPED_TRACE(label);
    static size_t count = 0;
    const int32_t number = numbers[count++ % numbers.size()].value;
    CreateProgramParams();
    TQvoParam& p = *QvoParam;
    p.Tasks = {{1, "ULOHA", "ab", false, number, ""}};
    AddRespondent("11111111", "ULOHA", "ab", "V", "J", "H", "");
    p.ProxyPort = number;
    for (size_t k = 0; k < std::size(fields); ++k) fields[k].at(p) = values[k];
    const TQvoParam written = p;
    // A new file each round: rewriting one in place makes the file system
    // flush it at every close.
    std::filesystem::remove(path);
    WriteWholeFile(path, "IcoProd='before'\r\n");
    ui.Clear();
    // The write itself (its check, then the text) where it refuses; the
    // text alone where it does not, which spares the disk's syncs.
    const std::string refusal = Cp1250ToUtf8(UnwritableStateText(p));
    EXPECT_FALSE(mustRefuse && refusal.empty());
    if (!refusal.empty()) {
      EXPECT_FALSE(WriteStateFile());
      ASSERT_FALSE(ui.shown().empty());
      EXPECT_EQ(Cp1250ToUtf8(ui.shown().back().text), refusal);
      EXPECT_EQ(refusal.find("Hodnota "), 0u) << refusal;
      EXPECT_EQ(ReadWholeFile(path), "IcoProd='before'\r\n");
      return;
    }
    std::filesystem::remove(path);
    WriteWholeFile(path, FormatStateFile(p));
    CreateProgramParams();
    QvoParam->Tasks = {{1, "ULOHA", "ab", false, 0, ""}};
    ui.Clear();
    const bool read = ReadStateFile();
    EXPECT_TRUE(read) << (ui.shown().empty() ? "" : Cp1250ToUtf8(ui.shown().back().text));
    TQvoParam& r = *QvoParam;
    if (!read || r.Respondents.size() != 1) {
      ADD_FAILURE() << "respondents: " << r.Respondents.size();
      return;
    }
    for (size_t k = 0; k < std::size(fields); ++k)
      EXPECT_EQ(testkit::HexOf(fields[k].at(r)), testkit::HexOf(values[k])) << fields[k].name;
    EXPECT_EQ(FormatStateFile(r), FormatStateFile(written));
    EXPECT_EQ(r.Tasks[0].PorCisEx, number);
    EXPECT_EQ(r.ProxyPort, number);
  };
  // Each generated text in every field at once, cut to the field's length.
  for (const auto& c : testkit::TextCases(255)) {
    std::vector<std::string> values;
    for (const Field& f : fields) values.push_back(c.value.substr(0, f.capacity));
    round(values, c.label, false);
  }
  // Each field at its full length, and one past what its reader keeps
  // (JmPoli has no limit).
  for (size_t k = 0; k < std::size(fields); ++k) {
    const Field& f = fields[k];
    auto cases = testkit::TextCases(f.capacity);
    const bool limited = std::string(f.name) != "JmPoli";
    if (limited) cases.push_back({"full length and one more", std::string(f.capacity + 1, 'x')});
    for (const auto& c : cases) {
      if (c.label.rfind("full length", 0) != 0) continue;
      std::vector<std::string> values(std::size(fields));
      values[k] = c.value;
      round(values, std::string(f.name) + " " + c.label, limited && c.value.size() > f.capacity);
    }
  }
}

}  // namespace

namespace {

// A damaged state file: cut at every byte, its tail from every byte filled
// with zeros, a zero byte in place of each byte. The respondents read are
// the first ones written, in order, whole (an entry the damage reaches is
// not taken, or it could lose the IdPlus that tells it from another), never
// one made up; a failure shows one box that names the file.
TEST_F(QvoParamTest, DamagedStateFilesKeepTheFirstRespondentsAndNameTheFile) {
  TQvoParam& p = *QvoParam;
  p.IcoProd = "25596641";
  p.Tasks = {{1, "VYK", "ab", false, 12, ""}};
  AddRespondent("11111111", "VYK", "ab", "V1,V2", "pole", "h", "");
  AddRespondent("22222222", "VYK", "ab", "", "", "", "plus");
  AddRespondent("33333333", "VYK", "cd", "V3", "", "", "");
  p.FrgManDir = "/tmp/rucni";
  ASSERT_TRUE(WriteStateFile());
  const std::string good = ReadWholeFile(dir / "QVO.PCF");
  const std::vector<std::string> all = {"11111111/", "22222222/plus", "33333333/"};
  const std::string path = dir / "QVO.PCF";
  for (const testkit::Damage kind : testkit::kDamages) {
    for (size_t at = 0; at < good.size(); ++at) {
      const std::string damaged = testkit::Damaged(good, kind, at);
      SCOPED_TRACE(testkit::DamageName(kind, at));
      RemoveSetAside();
      WriteWholeFile(dir / "QVO.PCF", damaged);
      ui.Clear();
      CreateProgramParams();
      QvoParam->Tasks = {{1, "VYK", "ab", false, 0, ""}};
      ReadStateFile();
      EXPECT_EQ(ErrorText, "");
      std::vector<std::string> rows;
      for (const TQvoRespondent& r : QvoParam->Respondents) rows.push_back(r.Ico + "/" + r.IdPlus);
      ASSERT_LE(rows.size(), all.size());
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], all[i]);
      ASSERT_LE(ui.shown().size(), 1u);
      if (!ui.shown().empty()) EXPECT_NE(ui.shown()[0].text.find(path), std::string::npos) << Cp1250ToUtf8(ui.shown()[0].text);
    }
  }
}

// The open descriptors of the process.
int OpenFds() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// The state file's counts and numbers at zero, one, their limits and their
// type's: read as written where they fit, else one box naming the file; no
// respondent made of nothing, and the file is written and read again.
TEST_F(QvoParamTest, StateFileNumbersAtTheirLimitsAreReadOrNameTheFile) {
  const std::string path = dir / "QVO.PCF";
  const std::string entry = "  Ico='11111111' IdPlus='a' *\r\n";
  const std::vector<std::string> values = {"0", "1", "65535", "65536", "2147483647", "2147483648",
                                           "4294967295", "4294967296", "-1", "-2147483649"};
  for (const char* key : {"SpecIco", "PorCisEx", "FrgManual", "ProxyBrat", "ProxyPort"}) {
    for (const std::string& v : values) {
      SCOPED_TRACE(std::string(key) + "=" + v);
      ui.Clear();
      ErrorText.clear();
      CreateProgramParams();
      QvoParam->Tasks = {{1, "VYK", "ab", false, 0, ""}};
      std::string text = std::string(key) + "=" + v + "\r\n";
      if (std::string(key) == "SpecIco") text += entry;
      RemoveSetAside();
      WriteWholeFile(path, text);
      const int fds = OpenFds();
      const bool read = ReadStateFile();
      EXPECT_EQ(OpenFds(), fds);
      EXPECT_EQ(ErrorText, "");
      ASSERT_LE(ui.shown().size(), 1u);
      // (With a count of none the entry's keys stand where the file's own
      // keys are read, and the reader's text names the key it does not know.)
      if (!ui.shown().empty() && !ui.shown()[0].text.starts_with(Cz("Neznámá proměnná 'Ico'")))
        EXPECT_NE(ui.shown()[0].text.find(path), std::string::npos) << Cp1250ToUtf8(ui.shown()[0].text);
      if (ui.shown().empty()) EXPECT_TRUE(read);
      for (const TQvoRespondent& r : QvoParam->Respondents) EXPECT_EQ(r.Ico, "11111111");
      ui.Clear();
      ASSERT_TRUE(WriteStateFile());
      CreateProgramParams();
      QvoParam->Tasks = {{1, "VYK", "ab", false, 0, ""}};
      EXPECT_TRUE(ReadStateFile());
      EXPECT_TRUE(ui.shown().empty());
    }
  }
}

}  // namespace

namespace qvo {
namespace {

// In a user folder deeper than a box's 255 bytes (Czech letters, blanks and
// a '~' in its names) the state file's boxes keep their words: the file's
// name gives way in its middle, never the reason or what became of the file.
TEST_F(QvoParamTest, TheStateFilesBoxesInADeepFolderKeepTheirWords) {
  std::string deep = dir.path() + Cz("Účetní ~data");
  for (int n = 1; deep.size() < 250; ++n) deep += Cz("/dlouhá složka ") + std::to_string(n);
  deep += "/";
  std::filesystem::create_directories(Cp1250ToUtf8(deep));
  UserFolder = deep;
  const std::string os = Cp1250ToUtf8(deep);
  // A file read in part: the reader's reason, the file, where it went.
  WriteWholeFile(os + "QVO.PCF", "IcoProd='25596641'\r\nNovy=1\r\n");
  ui.Clear();
  EXPECT_FALSE(ReadStateFile());
  ASSERT_EQ(ui.shown().size(), 1u);
  std::string text = ui.shown()[0].text;
  EXPECT_LE(text.size(), 255u);
  EXPECT_TRUE(text.starts_with(Cz("Neznámá proměnná 'Novy' ve stavovém souboru ! Soubor "))) << Cp1250ToUtf8(text);
  EXPECT_TRUE(text.ends_with(Cz("/QVO.PCF. Stavový soubor byl uschován jako QVO.PCF.bad ve stejné složce.")))
      << Cp1250ToUtf8(text);
  // A copy of the state before that cannot be refreshed: the state is
  // written all the same, and the box says so.
  ErrorText.clear();
  QvoParam->IcoProd = "11111111";
  ASSERT_TRUE(WriteStateFile());
  ASSERT_TRUE(WriteStateFile());
  ::chmod((os + "QVO.~pc").c_str(), 0444);
  QvoParam->IcoProd = "22222222";
  ui.Clear();
  EXPECT_TRUE(WriteStateFile());
  ASSERT_EQ(ui.shown().size(), 1u);
  text = ui.shown()[0].text;
  EXPECT_LE(text.size(), 255u);
  EXPECT_NE(text.find("/QVO.~pc ("), std::string::npos) << Cp1250ToUtf8(text);
  EXPECT_TRUE(text.ends_with(Cz(". Nový stav byl přesto zapsán, kopie zůstává ze staršího stavu.")))
      << Cp1250ToUtf8(text);
  ::chmod((os + "QVO.~pc").c_str(), 0600);
  UserFolder = dir.path();
}

}  // namespace
}  // namespace qvo
