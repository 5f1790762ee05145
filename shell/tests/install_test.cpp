#include "shell/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/failure.h"
#include "common/strutil.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/download.h"
#include "shell/ports.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "shell/startup.h"
#include "testkit/hex.h"
#include "testkit/http_server.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

using namespace qvo;
using qvo::testkit::PythonHttpServer;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::RunPython;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

std::string Ico(const std::string& seven) {
  for (char c = '0'; c <= '9'; ++c)
    if (CheckIco(seven + c)) return seven + c;
  return "";
}

// Eight digits that fail the check.
std::string NotIco(const std::string& seven) {
  std::string s = Ico(seven);
  s.back() = s.back() == '9' ? '0' : char(s.back() + 1);
  return s;
}

// Writes a zip with Python: pairs of member name and text; a name given as
// "!crc:NAME" gets a damaged CRC.
void Zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<std::string> args{path};
  for (auto& [n, t] : members) {
    args.push_back(n);
    args.push_back(t);
  }
  ASSERT_EQ(RunPython(R"PY(
import sys, zipfile, struct
out, rest = sys.argv[1], sys.argv[2:]
bad = []
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(0, len(rest), 2):
        name = rest[i]
        if name.startswith('!crc:'):
            name = name[5:]; bad.append(name.encode())
        z.writestr(name, rest[i + 1].encode('cp1250'))
b = bytearray(open(out, 'rb').read())
for sig, crc_at, name_at, len_at in ((b'PK\x03\x04', 14, 30, 26), (b'PK\x01\x02', 16, 46, 28)):
    i = 0
    while (i := b.find(sig, i)) >= 0:
        n = struct.unpack_from('<H', b, i + len_at)[0]
        if bytes(b[i + name_at:i + name_at + n]) in bad: b[i + crc_at] ^= 0xFF
        i += 4
open(out, 'wb').write(bytes(b))
)PY",
                      args),
            0);
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    UserFolder = dir.path();
    ProgramFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
  }
  void TearDown() override {
    FreeProgramParams();
    SetSecretStore(nullptr);
    ResetFailureState();
  }
  bool Exists(const std::string& rel) { return std::filesystem::exists(dir / rel); }
  TempDir dir;
  ui::ScriptedUi ui;
};

}  // namespace

TEST_F(InstallTest, TaskPackagesAskTheProducerOnce) {
  std::string ico = Ico("6123456");
  Zip(dir / "ULOHY1.ZIP", {{"tasks/A.TSK", "first"}, {"QVO.CFG", "Rocnik='2024'\r\n"}});
  Zip(dir / "uloha2.zip", {{"ignored.txt", "x"}});
  Zip(dir / "ULOHY2.zip", {{"tasks\\B.TSK", "second"}});
  WriteWholeFile(dir / "ULOHY2.~ZI", "older");
  // A wrong repetition starts the question again.
  for (const std::string& a : {ico, Ico("6123457"), ico, ico}) ui.Queue(std::optional<std::string>(a));
  ASSERT_TRUE(InstallTaskPackages()) << ErrorText;
  EXPECT_EQ(QvoParam->IcoProd, ico);
  EXPECT_EQ(ReadWholeFile(dir / "tasks/A.TSK"), "first");
  EXPECT_EQ(ReadWholeFile(dir / "tasks/B.TSK"), "second");
  EXPECT_TRUE(Exists("ULOHY1.~ZI"));
  EXPECT_NE(ReadWholeFile(dir / "ULOHY2.~ZI"), "older");
  EXPECT_FALSE(Exists("ULOHY1.ZIP"));
  EXPECT_TRUE(Exists("uloha2.zip"));
  EXPECT_FALSE(Exists("ignored.txt"));
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("IcoProd='" + ico + "'"), std::string::npos);
  std::vector<std::string> texts = ui.Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[2], Cz("Kontrolní zadání nesouhlasí, proces zjišťování IČO bude zopakován !"));

  // No package: nothing asked, no state file written; the staging folder
  // of an unpacking stopped by a crash goes.
  TempDir other;
  UserFolder = other.path();
  std::filesystem::create_directory(other / ".qvo-unzip-x1Y2z3");
  WriteWholeFile(other / ".qvo-unzip-x1Y2z3/m000000", "half");
  ui.Clear();
  EXPECT_TRUE(InstallTaskPackages());
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(std::filesystem::exists(other / "QVO.PCF"));
  EXPECT_FALSE(std::filesystem::exists(other / ".qvo-unzip-x1Y2z3"));
}

TEST_F(InstallTest, ProducerIcoChecks) {
  ui.Queue(std::optional<std::string>("1234"));
  ui.Queue(std::optional<std::string>(NotIco("1234567")));
  ui.Queue(std::optional<std::string>());
  EXPECT_FALSE(AskProducerIco());
  std::vector<std::string> texts = ui.Texts();
  EXPECT_EQ(texts[1], Cz("IČO musí mít právě 8 míst !"));
  EXPECT_EQ(texts[3], Cz("Zadané IČO neprošlo kontrolou na modulo11 !"));
  EXPECT_EQ(texts.back(), Cz("Odmítnutím zadat IČO program končí !"));
}

TEST_F(InstallTest, BadTaskPackageExtractsNothing) {
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                      "z.writestr('good.txt', 'g')\n"
                      "i = zipfile.ZipInfo('x'); i.filename = '..\\\\evil.txt'; z.writestr(i, 'e')\n"
                      "z.close()\n",
                      {dir / "ULOHY.ZIP"}),
            0);
  std::string ico = Ico("6123456");
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(std::optional<std::string>(ico));
  EXPECT_FALSE(InstallTaskPackages());
  EXPECT_EQ(ErrorText, Cz("Chyba extrakce úloh č. 3 !"));
  // The archive's words come first, in their own box, naming the member
  // refused.
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_NE(ui.shown().back().text.find(Cz(", soubor ../evil.txt : chyba (Vadná struktura archivu !) !")),
            std::string::npos)
      << ui.shown().back().text;
  EXPECT_FALSE(Exists("good.txt"));
  EXPECT_TRUE(Exists("ULOHY.ZIP"));
}

// A task package that cannot be unpacked leaves the state file and its old
// copy as they were, however often the start tries it again: the
// respondents and the export numbers stay in both.
TEST_F(InstallTest, ATaskPackageThatCannotBeUnpackedKeepsTheState) {
  const std::string state = "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\nIco='00000019'\r\n";
  const std::string copy = "IcoProd='25596641'\r\nPorCisEx='DEMO',3\r\n";
  Zip(dir / "ULOHY1.ZIP", {{"!crc:tasks/A.TSK", "first"}});
  const std::string ico = Ico("6123456");
  // Without a state file before, none is left behind.
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(std::optional<std::string>(ico));
  EXPECT_FALSE(InstallTaskPackages());
  ErrorText.clear();
  EXPECT_FALSE(Exists("QVO.PCF"));
  EXPECT_FALSE(Exists("QVO.~pc"));
  WriteWholeFile(dir / "QVO.PCF", state);
  WriteWholeFile(dir / "QVO.~pc", copy);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    FreeProgramParams();
    CreateProgramParams();
    ui.Clear();
    ui.Queue(std::optional<std::string>(ico));
    ui.Queue(std::optional<std::string>(ico));
    EXPECT_FALSE(InstallTaskPackages());
    EXPECT_EQ(ErrorText, Cz("Chyba extrakce úloh č. 39 !"));
    ErrorText.clear();
    EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), state);
    EXPECT_EQ(ReadWholeFile(dir / "QVO.~pc"), copy);
    EXPECT_TRUE(Exists("ULOHY1.ZIP"));
    EXPECT_FALSE(Exists("tasks/A.TSK"));
  }
  // A package that unpacks starts the state afresh, the old one its copy.
  Zip(dir / "ULOHY1.ZIP", {{"tasks/A.TSK", "first"}});
  FreeProgramParams();
  CreateProgramParams();
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(std::optional<std::string>(ico));
  ASSERT_TRUE(InstallTaskPackages()) << ErrorText;
  EXPECT_EQ(ReadWholeFile(dir / "QVO.~pc"), state);
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("IcoProd='" + ico + "'"), std::string::npos);
}

// A state file that is a link to the user's file elsewhere is read through
// the link, and its text comes back there when the package cannot be
// unpacked, as a plain file's does.
TEST_F(InstallTest, ALinkedStateFileKeepsItsTextWhenAPackageCannotBeUnpacked) {
  const std::string state = "IcoProd='25596641'\r\nPorCisEx='DEMO',4\r\nIco='00000019'\r\n";
  ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0700), 0);
  WriteWholeFile(dir / "shared/QVO.PCF", state);
  ASSERT_EQ(::symlink((dir / "shared/QVO.PCF").c_str(), (dir / "QVO.PCF").c_str()), 0);
  Zip(dir / "ULOHY1.ZIP", {{"!crc:tasks/A.TSK", "first"}});
  const std::string ico = Ico("6123456");
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(std::optional<std::string>(ico));
  EXPECT_FALSE(InstallTaskPackages());
  EXPECT_EQ(ErrorText, Cz("Chyba extrakce úloh č. 39 !"));
  ErrorText.clear();
  EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), state);
  EXPECT_FALSE(Exists("QVO.~pc"));
}

TEST_F(InstallTest, RespondentFilesAndPackagesEndInTheState) {
  QvoParam->JeIndDist = 1;
  std::string a = Ico("1111111"), b = Ico("2222222"), c = Ico("3333333"), d = Ico("4444444");
  WriteWholeFile(dir / (a + ".zic"), "Ico='" + a + "'\r\nVykazy='V1'\r\n");
  WriteWholeFile(dir / (a + ".cfg"), "old");
  Zip(dir / (b + ".zip"), {{b + ".cfg", "Ico='" + b + "'\r\nVykazy='V2'\r\n"}, {"data/x.dat", "x"}});
  Zip(dir / (c + "_inkr.ZIP"), {{"!crc:" + c + ".cfg", "Ico='" + c + "'\r\n"}});
  std::string notIco = NotIco("1234567");
  Zip(dir / (notIco + ".zip"), {{"n.txt", "not an IČO package"}});
  Zip(dir / "abc.zip", {{"m.txt", "no IČO"}});
  (void)d;
  ui.Queue(ui::Button::Ok);  // the failed package's message
  ASSERT_TRUE(InstallRespondents());
  ASSERT_EQ(QvoParam->RespondentCount(), 2u);
  EXPECT_EQ(QvoParam->Respondents[0].Ico, a);
  EXPECT_EQ(QvoParam->Respondents[1].Ico, b);
  EXPECT_TRUE(Exists(a + ".cfg"));
  EXPECT_FALSE(Exists(a + ".zic"));
  EXPECT_TRUE(Exists(b + ".~ZI"));
  EXPECT_TRUE(Exists("data/x.dat"));
  // The damaged package is gone, with nothing of it extracted.
  EXPECT_FALSE(Exists(c + "_inkr.ZIP"));
  EXPECT_FALSE(Exists(c + ".cfg"));
  std::vector<std::string> texts = ui.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], Cz("Chyba CRC-kódu !"));
  EXPECT_EQ(texts[1], Cz("Chyba rozbalení č. 39 balíčku pro IČO=") + c +
                          Cz(" ! Balíček bude zrušen a bude nutné jej získat znova !"));
  EXPECT_TRUE(Exists(notIco + ".zip"));
  EXPECT_FALSE(Exists("n.txt"));
  EXPECT_TRUE(Exists("abc.zip"));
  std::string state = ReadWholeFile(dir / "QVO.PCF");
  EXPECT_NE(state.find(a), std::string::npos);
  EXPECT_NE(state.find(b), std::string::npos);
}

// The boxes about a respondent that could not be added read as sentences:
// the reason and the IČO stand apart from the words around them.
TEST_F(InstallTest, ARespondentThatCannotBeAddedIsToldInWholeWords) {
  QvoParam->JeIndDist = 1;
  std::string a = Ico("6100001"), b = Ico("6100002"), c = Ico("6100003");
  WriteWholeFile(dir / (a + ".zic"), "Nesmysl='1'\r\n");
  Zip(dir / (b + ".zip"), {{b + ".cfg", "Nesmysl='1'\r\n"}});
  WriteWholeFile(dir / (c + ".zic"), "Ico='" + c + "'\r\nVykazy='V1'\r\n");
  ui.Queue(ui::Button::Ok);                // the respondent file's box
  ui.Queue(ui::YesNoAnswer::No);           // go on after the package
  ASSERT_TRUE(InstallRespondents());
  // Each after the reader's own box about the file.
  const std::vector<std::string> texts = ui.Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], Cz("Vzhledem k chybě ") + texts[0] + Cz(" při přidávání nového IČO= ") + a +
                          Cz(" doporučujeme pokusit se přidat toto IČO později znovu."));
  EXPECT_EQ(texts[3], Cz("Vzhledem k chybě při přidávání nového IČO= ") + b +
                          Cz(" nedoporučujeme pokračovat v práci, ale znovu stáhnout inkrementální balíček pro toto "
                             "IČO a umístit jej do adresáře ") +
                          dir.path() + Cz(". Ukončit program ?"));
}

// In a user folder too deep for the question's 255 bytes the folder gives
// way, not the question the answer is about.
TEST_F(InstallTest, TheQuestionAfterAFailedPackageEndsWholeInADeepFolder) {
  QvoParam->JeIndDist = 1;
  std::string deep = dir.path() + "hluboka";
  while (deep.size() < 300) deep += "/slozka s dlouhym jmenem";
  deep += "/posledni~slozka";
  std::filesystem::create_directories(deep);
  UserFolder = deep;
  ProgramFolder = deep;
  const std::string b = Ico("6100002"), c = Ico("6100003");
  Zip(deep + "/" + b + ".zip", {{b + ".cfg", "Nesmysl='1'\r\n"}});
  WriteWholeFile(deep + "/" + c + ".zic", "Ico='" + c + "'\r\nVykazy='V1'\r\n");
  ui.Queue(ui::YesNoAnswer::No);  // go on after the package
  ASSERT_TRUE(InstallRespondents());
  std::string question;
  for (const std::string& t : ui.Texts())
    if (t.find(Cz("IČO= ") + b) != std::string::npos) question = t;
  const std::string start = Cz("Vzhledem k chybě při přidávání nového IČO= ") + b +
                            Cz(" nedoporučujeme pokračovat v práci, ale znovu stáhnout inkrementální balíček pro toto "
                               "IČO a umístit jej do adresáře ");
  const std::string end = Cz(". Ukončit program ?");
  EXPECT_LE(question.size(), 255u);
  EXPECT_EQ(question.compare(0, start.size(), start), 0) << Cp1250ToUtf8(question);
  ASSERT_GE(question.size(), end.size());
  EXPECT_EQ(question.substr(question.size() - end.size()), end) << Cp1250ToUtf8(question);
  // The folder keeps its last folder, with its own '~'.
  EXPECT_NE(question.find("posledni~slozka/."), std::string::npos) << Cp1250ToUtf8(question);
}

TEST_F(InstallTest, RespondentFileValuesCannotAddKeys) {
  std::string ico = Ico("5555555");
  std::string value = "x' AktualUrl='http://elsewhere/";
  ASSERT_TRUE(WriteRespondentFile(2, ico, "V1", "", value, "NAZEV"));
  ASSERT_TRUE(WriteRespondentFile(3, ico, "V2", "OKRES=O'1", "b", "NAZEV"));
  EXPECT_EQ(ReadWholeFile(dir / (ico + ".zic")),
            "Ico='" + ico + "'\r\nVykazy='V1'\r\nJmPoli='NAZEV'\r\nHoPoli='x'' AktualUrl=''http://elsewhere/'\r\n" +
                "Ico='" + ico + "'\r\nVykazy='V2'\r\nJmPoli='NAZEV'\r\nHoPoli='b'\r\nIdPlus='OKRES=O''1'\r\n");
  ASSERT_TRUE(ReadProgramConfig(dir / (ico + ".zic"))) << ErrorText;
  EXPECT_EQ(QvoParam->AktualUrl, "");
  ASSERT_EQ(QvoParam->RespondentCount(), 2u);
  EXPECT_EQ(QvoParam->Respondents[0].HoPoli, value);
  EXPECT_EQ(QvoParam->Respondents[1].IdPlus, "OKRES=O'1");
}

TEST_F(InstallTest, RespondentsFromTheSampleFile) {
  QvoParam->JeIndDist = 1;
  std::string a = Ico("7000001"), b = Ico("7000002"), stranger = Ico("7000003");
  WriteWholeFile(dir / "vzorek.txt", "00000000|NAZEV,OKRES|;\r\n" + a + "|V1,V2|Firma A,Praha;\r\n  " + b +
                                         "|V3|Firma B,Brno;" + b + "|V4|Firma B2,Plzen;");
  QvoParam->InkrBalUrl = "file://vzorek.txt,vzorek.zip";
  QvoParam->SampleMode = true;
  QvoParam->SampleFileName = "vzorek.txt";
  ui.Queue(ui::Button::Ok);  // the introduction
  ui.Queue(std::optional<std::string>(a));
  ui.Queue(std::optional<std::string>(stranger));
  ui.Queue(ui::Button::Ok);  // not a respondent
  ui.Queue(std::optional<std::string>(b));
  ui.Queue(std::optional<std::string>(""));
  ASSERT_TRUE(InstallRespondents());
  ASSERT_EQ(QvoParam->RespondentCount(), 2u);
  EXPECT_EQ(QvoParam->Respondents[0].HoPoli, "Firma A,Praha");
  EXPECT_EQ(QvoParam->Respondents[0].JmPoli, "NAZEV,OKRES");
  EXPECT_EQ(QvoParam->Respondents[1].Vykazy, "V3");
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find(b), std::string::npos);
  bool sawStranger = false;
  for (const std::string& t : ui.Texts())
    sawStranger = sawStranger || t == Cz("IČO ") + stranger + Cz(" není respondentem tohoto šetření !");
  EXPECT_TRUE(sawStranger);

  // With a composition the key components pick the record.
  FreeProgramParams();
  CreateProgramParams();
  QvoParam->SampleMode = true;
  QvoParam->SampleFileName = "vzorek.txt";
  QvoParam->SlozkyIdVysv = "Vysvětlení";
  QvoParam->Tasks.push_back({1, "ULOHA", "AB", false, 0, Cz("ICO(IČO),OKRES(Okres sídla)")});
  ui.Clear();
  ui.Queue(std::vector<std::string>{b, "Plzen"});
  ui.Queue(std::vector<std::string>{b, "Ostrava"});
  ui.Queue(ui::Button::Ok);  // no such subject
  ui.Queue(ui::Button::Cancel);
  EXPECT_EQ(AddRespondentsFromSample(), 1);
  ASSERT_EQ(ui.shown()[0].kind, ui::Shown::KeyComponents);
  EXPECT_EQ(ui.shown()[0].keyComponents.rows[1].caption, Cz("Okres sídla"));
  EXPECT_EQ(ui.shown()[0].keyComponents.rows[1].type, 'C');
  EXPECT_EQ(ui.shown()[0].keyComponents.rows[1].mask.size(), 40u);
  EXPECT_EQ(ui.shown()[0].text, "Vysvětlení");
  EXPECT_EQ(ui.Texts()[2], Cz("Subjekt s parametry ICO=") + b + Cz(",OKRES=Ostrava není respondentem tohoto šetření !"));
  std::string zic = ReadWholeFile(dir / (b + ".zic"));
  EXPECT_NE(zic.find("HoPoli='Firma B2,Plzen'\r\nIdPlus='OKRES=Plzen'"), std::string::npos) << zic;

  std::vector<TIdentCompositionItem> comps;
  ResetFailureState();
  EXPECT_FALSE(ParseIdentComposition("ICO(a),X(b)Y(c)", comps));
  EXPECT_EQ(ErrorText, Cz("Nekonzistentní složení identifikátoru (2) !"));
  ResetFailureState();
  EXPECT_FALSE(ParseIdentComposition("ICO(a),X)b(", comps));
  EXPECT_EQ(ErrorText, Cz("Nekonzistentní složení identifikátoru (1) !"));
  ResetFailureState();
  EXPECT_FALSE(ParseIdentComposition("RC(a)", comps));
  EXPECT_EQ(ErrorText, Cz("Nekonzistentní složení identifikátoru (IČO) !"));
  ResetFailureState();
}

// A subject whose respondent file is refused after another was written:
// the refusal is shown, not left for the next step to drop.
TEST_F(InstallTest, ARefusedRespondentFileIsShownAfterAnotherWasWritten) {
  std::string a = Ico("7100001"), b = Ico("7100002");
  WriteWholeFile(dir / "vzorek.txt", "00000000|NAZEV|;\r\n" + a + "|V1|Firma A;\r\n" + b + "|" +
                                         std::string(300, 'V') + "|Firma B;");
  QvoParam->SampleMode = true;
  QvoParam->SampleFileName = "vzorek.txt";
  ui.Queue(std::optional<std::string>(a));
  ui.Queue(std::optional<std::string>(b));
  ui.Queue(ui::Button::Ok);  // the refusal
  EXPECT_EQ(AddRespondentsFromSample(), 1);
  EXPECT_EQ(ErrorText, "");
  EXPECT_FALSE(Exists(b + ".zic"));
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Hodnota Vykazy je delší než 255 znaků, které soubor přenese. Soubor respondenta ") +
                                   dir / (b + ".zic") + Cz(" nebyl zapsán !"));
}

TEST_F(InstallTest, RespondentPackageDownloadedAndInstalled) {
  QvoParam->JeIndDist = 1;
  std::string ico = Ico("8100000");
  TempDir work;
  Zip(work / "p.zip", {{ico + ".cfg", "Ico='" + ico + "'\r\nVykazy='V9'\r\n"}});
  PythonHttpServer server({{.path = "/inkr?r=1&ico=" + ico, .contentType = "application/x-zip",
                            .body = ReadWholeFile(work / "p.zip")}});
  QvoParam->InkrBalUrl = server.Url("/inkr?r=1");
  ui.Queue(ui::Button::Yes);  // download them
  ui.Queue(ui::Button::No);   // no proxy
  ui.Queue(std::optional<std::string>(ico));
  ui.Queue(std::optional<std::string>());
  ASSERT_TRUE(InstallRespondents());
  ASSERT_EQ(QvoParam->RespondentCount(), 1u);
  EXPECT_EQ(QvoParam->Respondents[0].Vykazy, "V9");
  EXPECT_TRUE(Exists(ico + ".~ZI"));
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find(ico), std::string::npos);

  // Without an address the user is told to complain.
  FreeProgramParams();
  CreateProgramParams();
  ui.Clear();
  ui.Queue(ui::Button::Ok);
  EXPECT_FALSE(InstallRespondents());
  EXPECT_NE(ui.Texts()[0].find(Cz("Program však nezná příslušné URL")), std::string::npos);
}

TEST_F(InstallTest, ProxySettingsKeepThePasswordOutOfFiles) {
  ui.Queue(std::vector<std::string>{"1", " proxy.local ", "3128", " jan ", " tajne "});
  EditProxySettings();
  const TQvoParam& p = *QvoParam;
  EXPECT_TRUE(p.ProxyBrat);
  EXPECT_EQ(p.ProxyServer, "proxy.local");
  EXPECT_EQ(p.ProxyPort, 3128);
  EXPECT_EQ(p.ProxyUser, "jan");
  EXPECT_EQ(p.ProxyPass, "tajne");
  EXPECT_EQ(Secrets().Lookup("proxy proxy.local jan").value_or(""), "tajne");
  std::string state = ReadWholeFile(dir / "QVO.PCF");
  EXPECT_NE(state.find("proxy.local"), std::string::npos);
  EXPECT_EQ(state.find("tajne"), std::string::npos);
  const ui::FormRequest& form = ui.shown()[0].form;
  EXPECT_EQ(form.caption, Cz("Parametry přístupu k webu přes proxy-server :"));
  ASSERT_EQ(form.fields.size(), 5u);
  EXPECT_EQ(form.fields[2].kind, ui::FormField::Number);
  EXPECT_EQ(form.fields[2].maxValue, 65535);
  EXPECT_EQ(form.fields[4].kind, ui::FormField::Password);

  // Cancel changes nothing.
  ui.Queue(ui::Button::Cancel);
  EditProxySettings();
  EXPECT_EQ(QvoParam->ProxyServer, "proxy.local");
}

// An address or a name that the state file could not carry (a line end, a
// zero byte, the end-of-text mark inside it) is refused while the window is
// open: it is said why, the window comes back with what was typed, and after
// Storno the settings and the file stay as they were, so that the next write
// of the state (an export's number) is not refused for it.
TEST_F(InstallTest, ProxySettingsTheStateFileCannotCarryAreRefusedInTheWindow) {
  ui.Queue(std::vector<std::string>{"1", "proxy.local", "3128", "jan", ""});
  EditProxySettings();
  const std::string before = ReadWholeFile(dir / "QVO.PCF");
  ASSERT_NE(before.find("proxy.local"), std::string::npos);
  struct Case {
    std::string server, user, key;
  } cases[] = {{std::string("proxy\nother", 11), "jan", "ProxyServer"},
               {std::string("proxy\0other", 11), "jan", "ProxyServer"},
               {"proxy.other", std::string("jan\r\neva", 8), "ProxyUser"},
               {"proxy.other", std::string("ja\x1an", 4), "ProxyUser"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + testkit::HexOf(c.server + "|" + c.user));
    ui.Clear();
    ui.Queue(std::vector<std::string>{"0", c.server, "8080", c.user, ""});
    ui.Queue(ui::Button::Ok);
    ui.Queue(ui::Button::Cancel);
    EditProxySettings();
    const std::vector<std::string> texts = ui.MessageTexts();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Hodnota " + c.key +
                                          " obsahuje konec řádku nebo řídicí znak, který soubor nepřenese."
                                          " Stavový soubor nebyl zapsán !");
    const TQvoParam& p = *QvoParam;
    EXPECT_TRUE(p.ProxyBrat);
    EXPECT_EQ(p.ProxyServer, "proxy.local");
    EXPECT_EQ(p.ProxyPort, 3128);
    EXPECT_EQ(p.ProxyUser, "jan");
    EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), before);
    // The window came back with the values as typed.
    const std::vector<ui::Shown> shown = ui.shown();
    ui.Clear();
    EXPECT_TRUE(WriteStateFile());
    EXPECT_TRUE(ui.MessageTexts().empty()) << ::testing::PrintToString(ui.MessageTexts());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].form.fields[1].value, c.server);
  }
  // Put right in the window that came back, the settings are taken.
  ui.Clear();
  ui.Queue(std::vector<std::string>{"0", std::string("proxy\nother", 11), "8080", "eva", ""});
  ui.Queue(ui::Button::Ok);
  ui.Queue(std::vector<std::string>{"0", "proxy.other", "8080", "eva", ""});
  EditProxySettings();
  EXPECT_EQ(QvoParam->ProxyServer, "proxy.other");
  EXPECT_EQ(QvoParam->ProxyUser, "eva");
  EXPECT_FALSE(QvoParam->ProxyBrat);
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("proxy.other"), std::string::npos);
}

TEST_F(InstallTest, AnotherRespondentRunsTheInstallationAgain) {
  std::string a = Ico("7100001");
  WriteWholeFile(dir / "vzorek.txt", "00000000|NAZEV|;" + a + "|V1|Firma;");
  QvoParam->SampleMode = true;
  QvoParam->SampleFileName = "vzorek.txt";
  int runs = 0;
  auto again = [&] {
    ++runs;
    CreateProgramParams();
    QvoParam->JeIndDist = 1;
    return InstallRespondents();
  };
  ui.Queue(std::optional<std::string>());
  EXPECT_FALSE(AddAnotherRespondent(again));  // nothing added: nothing else happens
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(QvoParam);

  ui.Queue(std::optional<std::string>(a));
  ui.Queue(std::optional<std::string>());
  EXPECT_TRUE(AddAnotherRespondent(again));
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(QvoParam->RespondentCount(), 1u);
  EXPECT_EQ(QvoParam->Respondents[0].Ico, a);
  EXPECT_TRUE(Exists(a + ".cfg"));
}

// The menu's "Další IČO" empties the error text after the command: why no
// respondent was added must be shown here, or the user sees nothing at all.
TEST_F(InstallTest, AnotherRespondentShowsWhyNoneWasAdded) {
  std::string a = Ico("7100001");
  WriteWholeFile(dir / "vzorek.txt", "00000000|NAZEV,OKRES|;" + a + "|V1|Firma,Praha;");
  struct Case {
    const char* composition;
    std::vector<std::string> keys;  // the key-components window's answer, when it is shown
    std::string failAgain;          // the installation run again fails with this text
    std::string shown;
  } cases[] = {
      {"ICO(a),X(b)Y(c)", {}, "", Cz("Nekonzistentní složení identifikátoru (2) !")},
      {"ICO(a),KRAJ(b)", {a, "Morava"}, "", Cz("Pole KRAJ není součástí výběrového souboru !")},
      {"", {}, Cz("Chyba extrakce úloh č. 3 !"), Cz("Chyba extrakce úloh č. 3 !")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.composition);
    ErrorText.clear();
    CreateProgramParams();
    QvoParam->SampleMode = true;
    QvoParam->SampleFileName = "vzorek.txt";
    if (*c.composition) QvoParam->Tasks.push_back({1, "ULOHA", "AB", false, 0, c.composition});
    ui.Clear();
    if (!c.keys.empty()) ui.Queue(c.keys);
    if (!*c.composition) {
      ui.Queue(std::optional<std::string>(a));
      ui.Queue(std::optional<std::string>());
    }
    auto again = [&] {
      CreateProgramParams();
      SetErrorText(c.failAgain);
      return false;
    };
    bool ended = false;
    MainWindowPort().EndProgram = [&] { ended = true; };
    EXPECT_FALSE(AddAnotherRespondent(again));
    MainWindowPort().EndProgram = nullptr;
    std::vector<std::string> texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.shown), texts.end());
    EXPECT_EQ(ErrorText, "");
    // Only an installation that ran again and stopped ends the program.
    EXPECT_EQ(ended, !c.failAgain.empty());
  }
}

// "Ukončit program ?" answered "Ano" while the menu's "Další IČO" installs
// the new respondent's damaged package: the program ends as it would at
// the start.
TEST_F(InstallTest, AnotherRespondentWhoseInstallationStopsEndsTheProgram) {
  std::string a = Ico("7100001");
  WriteWholeFile(dir / "vzorek.txt", "00000000|NAZEV|;" + a + "|V1|Firma;");
  QvoParam->SampleMode = true;
  QvoParam->SampleFileName = "vzorek.txt";
  std::string b = Ico("7100002");
  Zip(dir / (b + "_inkr.ZIP"), {{"n.txt", "no configuration of the respondent"}});
  bool ended = false;
  MainWindowPort().EndProgram = [&] { ended = true; };
  auto again = [&] {
    CreateProgramParams();
    QvoParam->JeIndDist = 1;
    return InstallRespondents();
  };
  ui.Queue(std::optional<std::string>(a));
  ui.Queue(std::optional<std::string>());
  ui.Queue(ui::YesNoAnswer::Yes);  // "Ukončit program ?"
  EXPECT_FALSE(AddAnotherRespondent(again));
  MainWindowPort().EndProgram = nullptr;
  EXPECT_TRUE(ended);
}

// Every generated text in the texts of a respondent file reads back as
// written, or the write refuses it in Czech and leaves the file as it was.
TEST_F(InstallTest, RespondentFileTextsComeBackOrAreRefused) {
  const std::string ico = Ico("5555555");
  const std::string path = dir / (ico + ".zic");
  auto cases = testkit::TextCases(255);
  cases.push_back({"one past the full length", std::string(256, 'x')});
  auto refusable = [](const std::string& t) {
    return t.size() > 255 || t.find_first_of(std::string("\r\n\0\x1a", 4)) != std::string::npos;
  };
  const std::string before = "Ico='" + ico + "'\r\n";
  // Statements, names, values and IdPlus take four texts at a time (a new
  // file each time: each write is synced to the disk).
  std::vector<const testkit::Case<std::string>*> carried;
  for (const auto& c : cases)
    if (!refusable(c.value)) carried.push_back(&c);
  for (size_t k = 0; k < carried.size(); k += 4) {
    std::string t[4];
    for (size_t j = 0; j < 4; ++j) t[j] = carried[std::min(k + j, carried.size() - 1)]->value;
    SCOPED_TRACE(carried[k]->label);
    ASSERT_TRUE(WriteRespondentFile(2, ico, t[0], t[3], t[2], t[1])) << Cp1250ToUtf8(ErrorText);
    CreateProgramParams();
    ASSERT_TRUE(ReadProgramConfig(path)) << Cp1250ToUtf8(ErrorText);
    ASSERT_EQ(QvoParam->RespondentCount(), 1u);
    const TQvoRespondent& r = QvoParam->Respondents[0];
    EXPECT_EQ(r.Vykazy, t[0]);
    EXPECT_EQ(r.JmPoli, t[1]);
    EXPECT_EQ(r.HoPoli, t[2]);
    EXPECT_EQ(r.IdPlus, t[3]);
  }
  for (const auto& c : cases) {
    if (!refusable(c.value)) continue;
    SCOPED_TRACE(c.label);
    for (int field = 0; field < 4; ++field) {
      std::string t[4] = {"V1", "NAZEV", "hodnota", "OKRES=1"};
      t[field] = c.value;
      // JmPoli has no length limit.
      if (field == 1 && c.value.size() > 255 && !refusable(c.value.substr(0, 255))) continue;
      std::filesystem::remove(path);
      testkit::WriteWholeFile(path, before);
      ErrorText.clear();
      EXPECT_FALSE(WriteRespondentFile(2, ico, t[0], t[3], t[2], t[1])) << field;
      EXPECT_EQ(Cp1250ToUtf8(ErrorText).find("Hodnota "), 0u) << Cp1250ToUtf8(ErrorText);
      EXPECT_EQ(ReadWholeFile(path), before);
    }
  }
  ErrorText.clear();
}

// The start-up over a state file that announces more respondents than it
// holds: the reader's one box, no question whether to end, and the
// installation goes on with the respondents the file holds; with none, an
// individual distribution asks for them as it would with no state file.
TEST_F(InstallTest, TheStartUpGoesOnWithTheRespondentsACutStateFileHolds) {
  const std::string a = Ico("5100001");
  struct Case {
    const char* what;
    std::string state;
    std::vector<std::string> icos;
    bool installed;
    size_t boxes;
  } cases[] = {
      {"one of three", "SpecIco=3\r\n  Ico='" + a + "' IdPlus='x' *\r\n", {a}, true, 1},
      {"an entry the file ends inside", "SpecIco=2\r\n  Ico='" + a + "' *\r\n  Ico='" + a + "'", {a}, true, 1},
      {"none", "SpecIco=1\r\n", {}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    WriteWholeFile(dir / "win31sgr.cri", "");
    WriteWholeFile(dir / "win31sgr.cro", "");
    WriteWholeFile(dir / "QVO.CFG", "JeIndDist=1\r\n");
    WriteWholeFile(dir / "QVO.PCF", c.state);
    ui.Queue(ui::Button::Ok);
    ui.Queue(ui::Button::Ok);
    EXPECT_EQ(InstallAndConfigure(), c.installed) << Cp1250ToUtf8(ErrorText);
    std::vector<std::string> icos;
    for (const TQvoRespondent& r : QvoParam->Respondents) icos.push_back(r.Ico);
    EXPECT_EQ(icos, c.icos);
    const std::vector<std::string> texts = ui.Texts();
    ASSERT_EQ(texts.size(), c.boxes) << ::testing::PrintToString(texts);
    EXPECT_NE(Cp1250ToUtf8(texts[0]).find(" respondentů, obsahuje však jen "), std::string::npos);
    for (const std::string& t : texts) EXPECT_EQ(Cp1250ToUtf8(t).find("Ukončit program ?"), std::string::npos);
  }
}

// A subject refused after another was written, through the two ways that add
// respondents from the sample file: the first start with none and the menu's
// "Další IČO". Both take the one written for success and go on; the refusal
// is shown on the way, once, and none is left pending.
TEST_F(InstallTest, ARespondentRefusedAfterAnotherIsShownByEveryWayThatAddsThem) {
  std::string a = Ico("7200001"), b = Ico("7200002");
  WriteWholeFile(dir / "vzorek.txt", "00000000|NAZEV|;\r\n" + a + "|V1|Firma A;\r\n" + b + "|" +
                                         std::string(300, 'V') + "|Firma B;");
  const std::string refusal = Cz("Hodnota Vykazy je delší než 255 znaků, které soubor přenese. Soubor respondenta ") +
                              dir / (b + ".zic") + Cz(" nebyl zapsán !");
  for (bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "Další IČO" : "first start");
    std::filesystem::remove(dir / (a + ".cfg"));
    std::filesystem::remove(dir / "QVO.PCF");
    ResetFailureState();
    UserFolder = dir.path();
    ProgramFolder = dir.path();
    CreateProgramParams();
    QvoParam->JeIndDist = 1;
    QvoParam->InkrBalUrl = "file://vzorek.txt,vzorek.zip";
    QvoParam->SampleMode = true;
    QvoParam->SampleFileName = "vzorek.txt";
    ui.Clear();
    if (!fromMenu) ui.Queue(ui::Button::Ok);  // the introduction
    ui.Queue(std::optional<std::string>(a));
    ui.Queue(std::optional<std::string>(b));
    ui.Queue(ui::Button::Ok);  // the refusal
    if (fromMenu) {
      auto again = [&] {
        CreateProgramParams();
        QvoParam->JeIndDist = 1;
        return InstallRespondents();
      };
      EXPECT_TRUE(AddAnotherRespondent(again));
    } else {
      EXPECT_TRUE(InstallRespondents());
    }
    ASSERT_TRUE(QvoParam);
    ASSERT_EQ(QvoParam->RespondentCount(), 1u);
    EXPECT_EQ(QvoParam->Respondents[0].Ico, a);
    EXPECT_FALSE(Exists(b + ".zic"));
    const std::vector<std::string> texts = ui.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), 1);
    EXPECT_EQ(ErrorText, "");
  }
}
