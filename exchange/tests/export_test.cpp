#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "common/armour.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/registry.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "exchange/export.h"
#include "exchange/comments.h"
#include "exchange/identindex.h"
#include "exchange/mail.h"
#include "exchange/tests/export_fixture.h"
#include "platform/cp1250.h"
#include "platform/killpoint.h"
#include "db/descr.h"
#include "shell/qvoparam.h"
#include "testkit/check_task.h"
#include "testkit/hex.h"
#include "testkit/roundtrip_cases.h"
#include "common/chars.h"
#include "common/config.h"
#include "common/sectfile.h"
#include "lang/itemaccess.h"
#include "tasks/fieldaccess.h"
#include "db/recordlayer.h"
#include "exchange/exchfields.h"
#include "exchange/importarchive.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/taskrec.h"
#include <cmath>
#include <cstring>
#include "tasks/progflags.h"

namespace qvo {
namespace {

using testkit::ReadWholeFile;
using testkit::RunProcess;
using testkit::RunPython;
using testkit::WriteWholeFile;

// Texts the tests compare, as the program holds them.
std::string C(const char* utf8) { return Utf8ToCp1250(utf8); }

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The zip inside an armoured export file, written beside it as Name + ".zip".
std::string Dearmoured(const std::string& file) {
  std::string zip;
  EXPECT_TRUE(ReadArmouredStream(ReadWholeFile(file), zip)) << Cp1250ToUtf8(ErrorText);
  WriteWholeFile(file + ".zip", zip);
  return file + ".zip";
}

// Member names (sorted) of an archive that Python's zipfile tests with the
// password; "" when the test fails.
std::string ZipMembers(const std::string& zip, const std::string& password) {
  std::string out;
  int rc = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "z.setpassword(sys.argv[2].encode())\n"
      "assert z.testzip() is None\n"
      "assert all(i.flag_bits & 1 for i in z.infolist())\n"
      "print(' '.join(sorted(i.filename for i in z.infolist())))\n",
      {zip, password}, &out);
  return rc == 0 ? out.substr(0, out.find('\n')) : "";
}

class ExportTest : public testfix::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    password = BuildScrambleKey(32);
    QvoParam->Tasks[0].PorCisEx = 6;
  }
  void InstallTask(Opts o = Opts().Plain()) {
    Install(testkit::StatementTask("vyk", o));
    CurrentTask->ExportName1 = "Kod1";
    CurrentTask->ExportName2 = "KOD2";
    CurrentTask->FormFile = "Vykaz.V01";
    CurrentTask->Version = C("Výkaz");
  }
  // Statements whose checks passed.
  void AddChecked(const std::vector<std::pair<std::string, std::string>>& statements) {
    for (const auto& [ico, period] : statements)
      ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", ico}, {"OBDOBI", period}, {"KONTROLYOK", "A"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  }
  static std::vector<std::string> Keys(TDataINavigSupp& s) { return testfix::StatementKeys(s); }
  std::string Name(TDataINavigSupp& s, const std::vector<std::string>& keys, int seq, const std::string& suffix) {
    std::string name;
    EXPECT_TRUE(BuildExportFileName(s, keys, "/x/", name, "abcdef01", seq, suffix)) << Cp1250ToUtf8(ErrorText);
    return name.substr(3);
  }
  std::string password;
};

TEST(UserIdCode, PublishedTableFromZeroWithoutInversion) {
  EXPECT_EQ(UserIdCodeOf("123456789"), "2dfd2d88");
  EXPECT_EQ(UserIdCodeOf(""), "00000000");
}

TEST_F(ExportTest, UserIdIsMadeOnceAndKeptWhereItCanBeWritten) {
  // The machine's key writable: the identification goes there.
  const std::string code = GetUserIdCode();
  std::string id;
  ASSERT_TRUE(RegistryRead(RegistryRoot::LocalMachine, kMailRegistryKey, "UzivId", id));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(code, UserIdCodeOf(id));
  EXPECT_EQ(GetUserIdCode(), code);

  // The machine's key not writable (its folder is a file): a key of the
  // user's keeps the identification, so the code stays from export to
  // export; the user's mail key is not made (it would hide the machine's).
  SetRegistryFolders(dir / "user2", dir / "blocked");
  WriteWholeFile(dir / "blocked", "no folder here");
  const std::string second = GetUserIdCode();
  EXPECT_NE(second, code);
  EXPECT_EQ(GetUserIdCode(), second);
  ASSERT_TRUE(RegistryRead(RegistryRoot::CurrentUser, kUserIdRegistryKey, "UzivId", id));
  EXPECT_EQ(UserIdCodeOf(id), second);
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kMailRegistryKey));

  // An identification an older version kept in the user's mail key stays.
  SetRegistryFolders(dir / "user3", dir / "blocked");
  ASSERT_TRUE(RegistryWrite(RegistryRoot::CurrentUser, kMailRegistryKey, "UzivId", "123456789", id));
  EXPECT_EQ(GetUserIdCode(), "2dfd2d88");
}

// Where the kernel refuses getrandom (a seccomp filter, a kernel without
// it) the identification is still made, from the random device.
TEST_F(ExportTest, UserIdIsMadeWhereTheKernelRefusesGetrandom) {
  WriteWholeFile(dir / "blocked", "no folder here");
  int n = 0;
  for (const int err : {ENOSYS, EPERM}) {
    SCOPED_TRACE(err);
    SetRegistryFolders(dir / ("user" + std::to_string(++n)), dir / "blocked");
    platform::FailRandomCall refused(err);
    const std::string code = GetUserIdCode();
    EXPECT_EQ(ErrorText, "");
    std::string id;
    ASSERT_TRUE(RegistryRead(RegistryRoot::CurrentUser, kUserIdRegistryKey, "UzivId", id));
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(id, std::string(32, '0'));
    EXPECT_EQ(code, UserIdCodeOf(id));
  }
}

// With neither getrandom nor the random device the export is refused in
// Czech and no identification is kept; the next attempt makes one. Every
// file call is failed in turn: an empty code always comes with its text.
TEST_F(ExportTest, NoRandomSourceRefusesTheUserIdAndKeepsNone) {
  WriteWholeFile(dir / "blocked", "no folder here");
  platform::FailRandomCall refused(EPERM);
  bool sawRefusal = false;
  for (long k = 1;; ++k) {
    SCOPED_TRACE(k);
    ErrorText.clear();
    SetRegistryFolders(dir / ("user" + std::to_string(k)), dir / "blocked");
    std::string code;
    bool fired = false;
    {
      platform::FailFileCall fail(k, EMFILE);
      code = GetUserIdCode();
      fired = fail.Fired();
    }
    if (!fired) break;
    if (!code.empty()) {
      EXPECT_EQ(code.size(), 8u);
      continue;
    }
    EXPECT_NE(ErrorText, "");
    if (ErrorText.find(C("Identifikaci uživatele nelze vytvořit")) == std::string::npos) continue;
    sawRefusal = true;
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kUserIdRegistryKey));
    ErrorText.clear();
    EXPECT_EQ(GetUserIdCode().size(), 8u) << Cp1250ToUtf8(ErrorText);
  }
  EXPECT_TRUE(sawRefusal);
  ErrorText.clear();
}

// The export refuses to run without an identification: the user reads why
// and no file is left in the export folder. Each file call is failed in
// turn until the one opening the random device.
TEST_F(ExportTest, AnExportWithoutARandomSourceIsRefused) {
  InstallTask();
  AddChecked({{"11111111", "2403"}});
  TDataINavigSupp s;
  const auto keys = Keys(s);
  platform::FailRandomCall refused(EPERM);
  bool sawRefusal = false;
  for (long k = 1; !sawRefusal; ++k) {
    SCOPED_TRACE(k);
    SetRegistryFolders(dir / ("user" + std::to_string(k)), dir / ("machine" + std::to_string(k)));
    std::filesystem::remove_all(dir / "exporty");
    ui.Clear();
    ui.Queue(std::optional<std::string>(dir / "exporty/"));
    bool fired = false, ok = false;
    {
      platform::FailFileCall fail(k, EMFILE);
      ok = ExportStatements(s, keys);
      fired = fail.Fired();
    }
    ASSERT_TRUE(fired) << "the random device was never opened";
    if (ok || !Contains(ui.Texts(), C("Identifikaci uživatele nelze vytvořit"))) continue;
    sawRefusal = true;
    EXPECT_EQ(ui.Texts().back(), C("Export dat nebyl proveden !"));
    if (std::filesystem::exists(dir / "exporty")) EXPECT_EQ(FilesIn(dir / "exporty"), std::vector<std::string>{});
    EXPECT_EQ(ErrorText, "");
  }
}

TEST_F(ExportTest, FileNamesFromTheStatements) {
  InstallTask(Opts().Plain().Periods(12, 6));
  Add({{"11111111", "202403"}, {"11111111", "202412"}, {"22222222", "202401"}});
  TDataINavigSupp s;
  const auto k = Keys(s);
  ASSERT_EQ(k.size(), 3u);
  struct Case {
    std::vector<std::string> keys;
    int seq;
    std::string suffix, name;
  } cases[] = {
      // One IČO: it names the file; months 03 and 12 give 'C'.
      {{k[0], k[1]}, 7, "$", "kod1_C_vykaz_11111111_kod2_abcdef01_007_mbi$.txt"},
      // Another IČO among them: the producer's; month 01 alone gives '1'.
      {{k[2]}, 1234, "", "kod1_1_vykaz_22222222_kod2_abcdef01_1234_mbi.txt"},
      {{k[0], k[2]}, 0, "@", "kod1_3_vykaz_99999999_kod2_abcdef01_000_mbi@.txt"},
      {{k[1]}, 12, "002", "kod1_C_vykaz_11111111_kod2_abcdef01_012_mbi002.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(s, c.keys, c.seq, c.suffix), c.name);

  EXPECT_EQ(ExportIndexFileName("/u/a.b/kod1_C_x_mbi$.txt"), "/u/a.b/kod1_C_x_mbi&.txt");
  EXPECT_EQ(ExportIndexFileName("/u/a.b/noext"), "/u/a.b/noext");

  // Name parts from the task definition or the configuration that would
  // reach another folder are refused.
  for (const char* bad : {"../up", "a\\b", "a/b"}) {
    CurrentTask->ExportName1 = bad;
    std::string name;
    EXPECT_FALSE(BuildExportFileName(s, {k[0]}, "/x/", name, "abcdef01", 1, "")) << bad;
    EXPECT_NE(ErrorText.find(C("nesmí obsahovat složku")), std::string::npos);
    ErrorText.clear();
  }
  CurrentTask->ExportName1 = "kod1";
  QvoParam->IcoProd = "1/2";
  std::string name;
  EXPECT_FALSE(BuildExportFileName(s, {k[0], k[2]}, "/x/", name, "abcdef01", 1, ""));
  ErrorText.clear();
}

TEST_F(ExportTest, DataAndIndexFilesAsWritten) {
  InstallTask(Opts());
  // A date in the test kit's D field (a day number in 4 bytes).
  ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", "11111111"}, {"OBDOBI", "2403"}, {"FD", "24.12.2012"}}));
  Add({{"22222222", "2403"}});
  WriteWholeFile(dir / "odpoved.txt", "Dekujeme.\r\n");
  ASSERT_TRUE(WriteStatementComment(dir / kCommentFileName, "vyk|222222222403", C("Opraveno.\r\nDruhý řádek")));
  TDataINavigSupp s;
  const auto keys = Keys(s);
  ASSERT_TRUE(WriteExportFiles(s, keys, dir / "d$.txt", dir / "d&.txt")) << Cp1250ToUtf8(ErrorText);

  EXPECT_EQ(ReadWholeFile(dir / "d&.txt"),
            "IcoProd='99999999'\r\nPocetVet=2\r\nICO=11111111, OBDOBI=2403\r\nICO=22222222, OBDOBI=2403\r\n");
  const std::string data = ReadWholeFile(dir / "d$.txt");
  EXPECT_EQ(data.substr(0, 34), "\r\n@SECTION 1 ALL.RECORD.vyk\r\nNAME=");
  for (const char* line :
       {"NAME=ICO                             TYPE=C LENGTH=8   FORMAT=  \r\n",
        "NAME=FD                              TYPE=D FORMAT=dd.mm.yyyy \r\n",
        "NAME=FI                              TYPE=I FORMAT=4 \r\n", "NAME=FO                              TYPE=O FORMAT=8.2   \r\n",
        "NAME=KIICO                           TYPE=C LENGTH=1 FORMAT=9 \r\n", "@ENDSECTION\r\n\r\n@SECTION 1 ALL.DATA.vyk.0712\r\n",
        "\r\n@SECTION 1 URV.MESSAGE\r\n ICO=99999999\r\n Dekujeme.\\M\\J\\0\r\n@ENDSECTION\r\n", "\r\n@SECTION 1 URV.MESSAGE1\r\n vyk|222222222403\r\n Opraveno.\\M\\JDruh\xfd \xf8\xe1" "dek\\0\r\n@ENDSECTION\r\n"})
    EXPECT_NE(data.find(line), std::string::npos) << line << "\n" << data;
  // One record per statement, and no comment line for the one without.
  EXPECT_NE(data.find("vyk|11111111|2403|"), std::string::npos);
  // The date goes out whole in its format, never as the asterisks of a
  // value too wide for its field.
  EXPECT_NE(data.find("|24.12.2012|"), std::string::npos) << data;
  EXPECT_EQ(data.find("**"), std::string::npos) << data;
  EXPECT_EQ(data.find(" vyk|111111112403"), std::string::npos);
  EXPECT_EQ(data.substr(data.size() - 13), "@ENDSECTION\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "d$.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A statement the task does not hold stops the export.
  std::string missing = keys[0];
  missing[0] = '7';
  EXPECT_FALSE(WriteExportFiles(s, {keys[0], missing}, dir / "e$.txt", dir / "e&.txt"));
  EXPECT_EQ(ErrorText, C("Věta s klíčem ") + missing + C(" nebyla nalezena !"));
}

// The respondent's answer goes out to its last byte: a zero byte in it is
// escaped as any control byte is, and the text after it is not lost.
TEST_F(ExportTest, AnswerFileGoesOutToItsLastByte) {
  InstallTask(Opts());
  Add({{"22222222", "2403"}});
  WriteWholeFile(dir / "odpoved.txt", std::string("Dekujeme.\0Konec\r\n", 17));
  TDataINavigSupp s;
  const auto keys = Keys(s);
  ASSERT_TRUE(WriteExportFiles(s, keys, dir / "d$.txt", dir / "d&.txt")) << Cp1250ToUtf8(ErrorText);
  const std::string data = ReadWholeFile(dir / "d$.txt");
  EXPECT_NE(data.find("\r\n@SECTION 1 URV.MESSAGE\r\n ICO=99999999\r\n Dekujeme.\\@Konec\\M\\J\\0\r\n@ENDSECTION\r\n"),
            std::string::npos)
      << data;
}

// Companion tasks (a name beginning "stavk", a caption holding the marker,
// in any case) follow the main task with their records of the listed
// statements, in the order of the active tasks; another task does not.
TEST_F(ExportTest, CompanionTasksFollowTheMainTask) {
  primary = testkit::StatementTask("vyk", Opts().Plain());
  std::vector<testkit::CheckTask> others;
  for (const char* name : {"pom", "jin", "stavk1"}) others.push_back(testkit::StatementTask(name, Opts().Plain()));
  std::vector<const testkit::CheckTask*> also;
  primary.Write(dir.path());
  for (auto& t : others) {
    t.Write(dir.path());
    also.push_back(&t);
  }
  ASSERT_TRUE(primary.Activate(dir.path(), also));
  ActiveTask(2)->Caption = C("Pomocná úloha <QVOEXP>");
  ActiveTask(3)->Caption = C("Jiná úloha");
  const std::vector<std::vector<std::pair<std::string, std::string>>> statements = {
      {{"11111111", "2403"}, {"22222222", "2403"}, {"44444444", "2403"}},  // vyk
      {{"22222222", "2403"}},                                              // pom
      {{"11111111", "2403"}},                                              // jin
      {{"11111111", "2403"}, {"33333333", "2403"}},                        // stavk1
  };
  for (uint16_t n = 1; n <= 4; ++n) {
    SetCurrentTask(ActiveTask(n));
    Add(statements[n - 1]);
  }
  SetCurrentTask(ActiveTask(1));
  TDataINavigSupp s;
  const auto keys = Keys(s);
  ASSERT_EQ(keys.size(), 3u);
  ASSERT_TRUE(WriteExportFiles(s, {keys[0], keys[1]}, dir / "d$.txt", dir / "d&.txt")) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(CurrentTask, ActiveTask(1));

  // The sections and the records (task, ICO, period), in file order.
  std::vector<std::string> seen;
  const std::string data = ReadWholeFile(dir / "d$.txt");
  for (size_t p = 0; p < data.size();) {
    const size_t e = data.find("\r\n", p);
    const std::string line = data.substr(p, e - p);
    p = e + 2;
    if (line.rfind("@SECTION 1 ", 0) == 0) {
      seen.push_back(line.substr(11));
    } else if (!line.empty() && line[0] != ' ' && line.find('|') != std::string::npos) {
      const size_t third = line.find('|', line.find('|', line.find('|') + 1) + 1);
      seen.push_back(line.substr(0, third));
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ALL.RECORD.vyk", "ALL.DATA.vyk.0712", "vyk|11111111|2403", "vyk|22222222|2403",
                                            "ALL.RECORD.pom", "ALL.DATA.pom.0712", "pom|22222222|2403",
                                            "ALL.RECORD.stavk1", "ALL.DATA.stavk1.0712", "stavk1|11111111|2403",
                                            "URV.MESSAGE1"}));
  // The index lists the main task's statements only.
  EXPECT_EQ(ReadWholeFile(dir / "d&.txt"),
            "IcoProd='99999999'\r\nPocetVet=2\r\nICO=11111111, OBDOBI=2403\r\nICO=22222222, OBDOBI=2403\r\n");
}

TEST_F(ExportTest, NormalExportIntoAFolderAndTheStateFile) {
  InstallTask();
  AddChecked({{"11111111", "2403"}, {"11111111", "2404"}});
  TDataINavigSupp s;
  testkit::TempDir target;
  ui.Queue(std::optional<std::string>(target.path()));
  ASSERT_TRUE(ExportStatements(s, Keys(s)));
  EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, 7);
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("PorCisEx='VYK',7"), std::string::npos);

  const auto files = FilesIn(target.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(0, 23), "kod1_4_vykaz_11111111_k");
  EXPECT_EQ(files[0].substr(files[0].size() - 12), "_007_mbi.txt");
  // The export folder keeps the final file only.
  EXPECT_EQ(FilesIn(dir / "exporty"), std::vector<std::string>{files[0]});
  const std::string zip = Dearmoured(target / files[0]);
  const std::string stem = files[0].substr(0, files[0].size() - 7);
  EXPECT_EQ(ZipMembers(zip, password), stem + "mbi$.txt " + stem + "mbi&.txt");
  EXPECT_EQ(RunProcess({"unzip", "-tqq", "-P", password, zip}), 0);
  EXPECT_NE(RunProcess({"unzip", "-tqq", "-P", password + "x", zip}), 0);
  EXPECT_TRUE(Contains(ui.Texts(), C("Pořízená data (počet výkazů = 2) byla úspěšně exportována do souboru")));
  EXPECT_TRUE(Contains(ui.Texts(), target / files[0]));
}

TEST_F(ExportTest, PerStatementArchivesInOneFileAndNothingLeftBehind) {
  InstallTask();
  AddChecked({{"11111111", "2401"}, {"22222222", "2402"}, {"33333333", "2403"}});
  QvoParam->Tasks[0].SepExport = true;
  TDataINavigSupp s;
  ui.Queue(std::optional<std::string>(dir / "exporty/"));
  ASSERT_TRUE(ExportStatements(s, Keys(s))) << testing::PrintToString(ui.Texts());
  const auto files = FilesIn(dir / "exporty");
  ASSERT_EQ(files.size(), 1u) << testing::PrintToString(files);
  const std::string zip = Dearmoured(dir / ("exporty/" + files[0]));
  std::string members = ZipMembers(zip, password);
  // Three statement archives and the summary index, without folders.
  for (const char* suffix : {"_11111111_", "_22222222_", "_33333333_"})
    EXPECT_NE(members.find(suffix), std::string::npos) << members;
  for (const char* suffix : {"mbi001.txt", "mbi002.txt", "mbi003.txt", "_99999999_kod2_"})
    EXPECT_NE(members.find(suffix), std::string::npos) << members;
  EXPECT_NE(members.find("mbi@.txt"), std::string::npos);
  EXPECT_EQ(members.find('/'), std::string::npos);

  // Each statement archive is an armoured archive of its own two files.
  testkit::TempDir out;
  ASSERT_EQ(RunProcess({"unzip", "-qq", "-P", password, zip, "-d", out.path()}), 0);
  int archives = 0;
  for (const std::string& m : FilesIn(out.path())) {
    if (m.find("mbi00") == std::string::npos) {
      EXPECT_EQ(ReadWholeFile(out / m).substr(0, 20), "IcoProd='99999999'\r\n");
      continue;
    }
    ++archives;
    const std::string inner = Dearmoured(out / m);
    EXPECT_EQ(RunProcess({"unzip", "-tqq", "-P", password, inner}), 0) << m;
  }
  EXPECT_EQ(archives, 3);
}

TEST_F(ExportTest, ChecksTargetAndTaskRowDecideWhetherItRuns) {
  InstallTask();
  ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", "11111111"}, {"OBDOBI", "2403"}, {"KONTROLYOK", "N"}}));
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  TDataINavigSupp s;
  const auto keys = Keys(s);
  struct Case {
    std::vector<ui::Answer> answers;
    bool done;
  } cases[] = {
      {{ui::YesNoAnswer::Yes}, false},
      {{ui::YesNoAnswer::Cancelled}, false},
      {{ui::YesNoAnswer::No, std::optional<std::string>()}, false},  // the target cancelled
      {{ui::YesNoAnswer::No, std::optional<std::string>(dir / "exporty/")}, true},
  };
  int32_t expected = 6;
  for (const Case& c : cases) {
    ui.Clear();
    for (const auto& a : c.answers) ui.Queue(a);
    EXPECT_EQ(ExportStatements(s, keys), c.done);
    if (c.done) ++expected;
    EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, expected);
    EXPECT_EQ(Contains(ui.Texts(), C("Export dat nebyl proveden !")), !c.done);
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown()[0].text,
              C("Výkaz (věta) č.1 s identifikátorem ICO=11111111 OBDOBI=2403  v úloze vyk nevyhovuje kontrolám (nebo "
                "neproběhly). Chcete ještě opravit chyby  ?"));
  }

  // A task without its row in the configuration: an internal error that
  // ends the export, not the program.
  QvoParam->Tasks[0].Name = "jina";
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);
  ui.Queue(std::optional<std::string>(dir / "exporty/"));
  EXPECT_FALSE(ExportStatements(s, keys));
  EXPECT_TRUE(Contains(ui.Texts(), C("Interní chyba 6732 !")));
  EXPECT_TRUE(Contains(ui.Texts(), C("Export dat nebyl proveden !")));
}

// An export takes the next number after the state file's; a number after
// which none can be made (the type's largest, or below zero, which would
// give the number 000 or a negative one) refuses the export with a text
// instead of wrapping, and the state file and the folders stay as they were.
TEST_F(ExportTest, AnExportWhoseNextNumberCannotBeMadeIsRefused) {
  InstallTask();
  AddChecked({{"11111111", "2403"}});
  TDataINavigSupp s;
  const auto keys = Keys(s);
  struct Case {
    int32_t kept;
    bool done;
  } cases[] = {{0, true}, {2147483646, true}, {2147483647, false}, {-1, false}, {-2147483647 - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    testkit::TempDir target;
    QvoParam->Tasks[0].PorCisEx = c.kept;
    ASSERT_TRUE(WriteStateFile());
    const std::string state = ReadWholeFile(dir / "QVO.PCF");
    const size_t exported = std::filesystem::exists(dir / "exporty") ? FilesIn(dir / "exporty").size() : 0;
    ui.Clear();
    ui.Queue(std::optional<std::string>(target.path()));
    EXPECT_EQ(ExportStatements(s, keys), c.done);
    if (c.done) {
      EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, c.kept + 1);
      EXPECT_EQ(FilesIn(target.path()).size(), 1u);
      continue;
    }
    EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, c.kept);
    EXPECT_EQ(ReadWholeFile(dir / "QVO.PCF"), state);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{
                                     "Další pořadové číslo exportu úlohy vyk nelze vytvořit: stavový soubor QVO.PCF "
                                     "uvádí číslo " + std::to_string(c.kept) + " !",
                                     "Export dat nebyl proveden !"}));
    EXPECT_TRUE(FilesIn(target.path()).empty());
    EXPECT_EQ(FilesIn(dir / "exporty").size(), exported);
  }
}

// The export's number is kept in the state file before any file carries
// it: a state file that cannot be written refuses the export, so that no
// later export takes the number again and writes over the file of this one.
TEST_F(ExportTest, AStateFileThatCannotBeWrittenRefusesTheExport) {
  InstallTask();
  AddChecked({{"11111111", "2403"}});
  TDataINavigSupp s;
  const auto keys = Keys(s);
  testkit::TempDir target;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "QVO.PCF"));
  ui.Queue(std::optional<std::string>(target.path()));
  EXPECT_FALSE(ExportStatements(s, keys));
  EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, 6);
  EXPECT_TRUE(Contains(ui.Texts(), C("Export dat nebyl proveden !")));
  EXPECT_TRUE(FilesIn(target.path()).empty());
  EXPECT_TRUE(FilesIn(dir / "exporty").empty());

  std::filesystem::remove(dir / "QVO.PCF");
  ui.Clear();
  ui.Queue(std::optional<std::string>(target.path()));
  ASSERT_TRUE(ExportStatements(s, keys));
  EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, 7);
  EXPECT_NE(ReadWholeFile(dir / "QVO.PCF").find("PorCisEx='VYK',7"), std::string::npos);
  const auto files = FilesIn(target.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(files[0].size() - 12), "_007_mbi.txt");
}

TEST_F(ExportTest, AFailedCopyOrMailStillNamesTheFile) {
  InstallTask();
  AddChecked({{"11111111", "2403"}});
  TDataINavigSupp s;
  const auto keys = Keys(s);

  // The target holds a folder of the export file's name: the copy fails,
  // the file stays in the export folder and the window says so.
  testkit::TempDir target;
  std::string name;
  ASSERT_TRUE(BuildExportFileName(s, keys, target.path(), name, GetUserIdCode(), 7, ""));
  std::filesystem::create_directory(name);
  ui.Queue(std::optional<std::string>(target.path()));
  EXPECT_TRUE(ExportStatements(s, keys));
  const std::string kept = dir / "exporty/" + name.substr(target.path().size());
  EXPECT_TRUE(Contains(ui.Texts(), kept)) << testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.shown().back().kind, ui::Shown::Message);
  EXPECT_EQ(ui.shown().back().caption, "Informace :");

  // Mail without a mail program on the path: the box of the missing client,
  // then the file named as exported all the same.
  CurrentTask->MailRecipients = "urv@example.cz";
  testkit::TempDir emptyPath;
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", emptyPath.path().c_str(), 1);
  ui.Clear();
  ui.Queue(std::optional<std::string>(""));
  EXPECT_TRUE(ExportStatements(s, keys));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_TRUE(ui.shown()[0].exportTarget.mailAllowed);
  EXPECT_TRUE(Contains(ui.Texts(), C("Rozhraní MAPI nenašlo žádného poštovního klienta")));
  EXPECT_TRUE(Contains(ui.Texts(), C("sice nemohla být odeslána elektronickou poštou")));
  EXPECT_TRUE(Contains(ui.Texts(), C("_008_mbi.txt")));
  EXPECT_EQ(QvoParam->Tasks[0].PorCisEx, 8);
}

// The export folder chosen as the target, named in another case, is the
// export folder: the file is not copied onto itself and is named as it lies.
// A user folder named in another case gets its export folder made inside
// it, not a second tree beside it.
TEST_F(ExportTest, TheExportFolderNamedInAnotherCaseIsTheExportFolder) {
  InstallTask();
  AddChecked({{"11111111", "2403"}});
  TDataINavigSupp s;
  std::filesystem::create_directories(dir / "exporty");
  ui.Queue(std::optional<std::string>(dir / "EXPORTY"));
  ASSERT_TRUE(ExportStatements(s, Keys(s)));
  const auto files = FilesIn(dir / "exporty");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(Contains(ui.Texts(), dir / "exporty/" + files[0])) << testing::PrintToString(ui.Texts());

  std::filesystem::remove_all(dir / "exporty");
  const std::string user = UserFolder;
  std::string upper = user;
  const size_t last = upper.find_last_of('/', upper.size() - 2) + 1;
  for (size_t i = last; i < upper.size(); ++i) upper[i] = char(std::toupper(static_cast<unsigned char>(upper[i])));
  ASSERT_NE(upper, user);
  UserFolder = upper;
  const std::string folder = ExportFolder();
  UserFolder = user;
  EXPECT_EQ(folder, user + "exporty/");
  EXPECT_TRUE(std::filesystem::is_directory(user + "exporty"));
  EXPECT_FALSE(std::filesystem::exists(upper)) << upper;
}

// An export that fails at its final file leaves none of its clear-text
// files behind, in either mode: only what blocked it, and the encrypted
// archive that could not be armoured.
TEST_F(ExportTest, AFailedExportLeavesNoClearTextFilesBehind) {
  InstallTask();
  AddChecked({{"11111111", "2401"}, {"22222222", "2402"}});
  for (const bool perStatement : {false, true}) {
    SCOPED_TRACE(perStatement);
    QvoParam->Tasks[0].SepExport = perStatement;
    TDataINavigSupp s;
    const auto keys = Keys(s);
    std::filesystem::remove_all(dir / "exporty");
    std::filesystem::create_directories(dir / "exporty");
    // A folder of the final file's name: its armour cannot be written.
    std::string name;
    ASSERT_TRUE(BuildExportFileName(s, keys, dir / "exporty/", name, GetUserIdCode(),
                                    QvoParam->Tasks[0].PorCisEx + 1, ""));
    std::filesystem::create_directory(name);
    ui.Clear();
    ui.Queue(std::optional<std::string>(dir / "exporty/"));
    EXPECT_FALSE(ExportStatements(s, keys));
    EXPECT_TRUE(Contains(ui.Texts(), C("Export dat nebyl proveden !")));
    const std::string base = name.substr(name.find_last_of('/') + 1);
    EXPECT_EQ(FilesIn(dir / "exporty"),
              (std::vector<std::string>{base.substr(0, base.size() - 4) + ".blb", base}));
  }
}

// A clear-text file of the export that cannot be removed is named in a box
// whose request to remove it stays whole in a deep folder, the file's own
// name shown.
TEST_F(ExportTest, AClearTextFileLeftBehindIsNamedInAWholeBox) {
  InstallTask();
  AddChecked({{"11111111", "2401"}});
  TDataINavigSupp s;
  const auto keys = Keys(s);
  std::string deep = dir / "hluboka";
  while (deep.size() < 300) deep += "/slozka s dlouhym jmenem";
  deep += "/";
  std::filesystem::create_directories(deep);
  // The clear-text files are made in the user folder's export folder.
  const std::string user = UserFolder;
  UserFolder = deep;
  const std::string end = C(" s nezašifrovanými daty nelze smazat. Smažte jej, prosím.");
  std::string box;
  for (long k = 1; k < 400 && box.empty(); ++k) {
    ui.Clear();
    ui.Queue(std::optional<std::string>(dir / "exporty/"));
    bool fired = false;
    {
      platform::FailFileCall failing(k, EIO);
      ExportStatements(s, keys);
      fired = failing.Fired();
    }
    for (const std::string& t : ui.Texts())
      if (t.rfind(C("Pomocný soubor exportu "), 0) == 0) box = t;
    ErrorText.clear();
    DataErrorText.clear();
    if (!fired) break;
  }
  UserFolder = user;
  ASSERT_FALSE(box.empty()) << "no removal of an intermediate file failed";
  EXPECT_LE(box.size(), 255u);
  ASSERT_GE(box.size(), end.size());
  EXPECT_EQ(box.substr(box.size() - end.size()), end) << Cp1250ToUtf8(box);
  EXPECT_NE(box.find(".txt" + end), std::string::npos) << Cp1250ToUtf8(box);
}

// After each refusal of an export nothing stays behind (no text, no flag,
// the help line and the current task as they were) and the next export,
// with the cause gone, delivers its file.
TEST_F(ExportTest, AfterARefusalTheNextExportDelivers) {
  InstallTask();
  AddChecked({{"11111111", "2403"}});
  TDataINavigSupp s;
  const auto keys = Keys(s);
  const std::string out = dir / "out/";
  std::filesystem::create_directories(out);
  std::string blocked;  // a folder in the final file's place
  const struct {
    const char* how;
    std::function<void()> refuse;
  } cases[] = {
      {"the target cancelled", [&] { ui.Queue(std::optional<std::string>()); }},
      {"the final file blocked",
       [&] {
         ASSERT_TRUE(BuildExportFileName(s, keys, dir / "exporty/", blocked, GetUserIdCode(),
                                         QvoParam->Tasks[0].PorCisEx + 1, ""));
         std::filesystem::create_directories(blocked);
         ui.Queue(std::optional<std::string>(out));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    SetHelpLine("Nabidka");
    ui.Clear();
    c.refuse();
    EXPECT_FALSE(ExportStatements(s, keys));
    EXPECT_EQ(ui.Texts().back(), C("Export dat nebyl proveden !"));
    for (const std::string& t : ui.Texts()) EXPECT_FALSE(t.empty());
    EXPECT_EQ(ErrorText, "");
    EXPECT_EQ(DataErrorText, "");
    EXPECT_EQ(TaskAbort, 0);
    EXPECT_FALSE(StopFlag);
    EXPECT_EQ(GetHelpLine(), "Nabidka");
    EXPECT_EQ(CurrentTaskNo, 1);
    if (!blocked.empty()) std::filesystem::remove_all(blocked);
    ui.Clear();
    ui.Queue(std::optional<std::string>(out));
    EXPECT_TRUE(ExportStatements(s, keys)) << testing::PrintToString(ui.Texts());
    EXPECT_EQ(GetHelpLine(), "Nabidka");
  }
  EXPECT_EQ(FilesIn(out).size(), 2u);
}

TEST_F(ExportTest, PackingRefusesMissingFilesAndKeepsTheTargetName) {
  WriteWholeFile(dir / "a.txt", "alfa");
  EXPECT_FALSE(PackExportFiles({dir / "a.txt", dir / "chybi.txt"}, password, dir / "Cil.TXT"));
  EXPECT_EQ(ui.Texts().back(), C("Soubor ") + (dir / "chybi.txt") + C(" měl být zabalen, ale nebyl nalezen !"));
  ASSERT_TRUE(PackExportFiles({dir / "a.txt"}, password, dir / "Cil.TXT"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Cil.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Cil.blb"));
  EXPECT_EQ(ZipMembers(Dearmoured(dir / "Cil.TXT"), password), "a.txt");
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// One generated value of one field of the statement task; Refused: a value
// the export cannot carry (a zero byte ends the reader's text; a number of
// more than 255 characters or wider than an I field's width; NaN, the
// infinities, the smallest 64-bit integer, which its reader takes for none).
struct ExportCase {
  std::string field, label, bytes;
  bool refused = false;
};

std::vector<ExportCase> GeneratedExportCases() {
  std::vector<ExportCase> out;
  auto special = [](const std::string& label) {
    return label.find("NaN") != std::string::npos || label.find("infinity") != std::string::npos;
  };
  for (const testkit::StoredCase& c : testkit::StoredCases(10)) {
    bool refused = false;
    switch (c.type) {
      case 'C': {
        // Control bytes at the end are padding; a zero byte before a letter is not.
        std::string kept = c.bytes;
        while (!kept.empty() && uint8_t(kept.back()) < 33) kept.pop_back();
        refused = kept.find('\0') != std::string::npos;
        break;
      }
      case 'O':
      case 'X': refused = special(c.label) || c.label == "largest" || c.label == "lowest"; break;
      case 'S': refused = special(c.label); break;
      case 'P': refused = c.label == "smallest"; break;
      // FI is 4 wide.
      case 'I': refused = std::to_string(int32_t(platform::LeGetU32(reinterpret_cast<const uint8_t*>(c.bytes.data())))).size() > 4; break;
      default: break;
    }
    out.push_back({std::string("F") + c.type, c.label, c.bytes, refused});
  }
  return out;
}

long double NumberOfType(const uint8_t* p, char type) {
  switch (type) {
    case 'O': return platform::DoubleFromBytes(p);
    case 'R': return platform::Real48ToDouble(p);
    case 'S': return platform::SingleFromBytes(p);
    default: return platform::ExtendedToLongDouble(p);
  }
}

// What the import of an export gives back: texts without their line breaks
// (blanks instead) and their end padding, a B below the blank as a blank,
// numbers to the field's decimals, integers and dates exactly; or the export
// refuses the value in Czech and writes no file.
TEST_F(ExportTest, GeneratedValuesReachTheImportOrTheExportRefusesThem) {
  InstallTask(Opts());
  ImportCodeTable = ExportCodeTable = IdentityCharTable();
  const auto cases = GeneratedExportCases();
  TDataComplex* c = Complex();
  auto field = [&](const std::string& name, size_t& offset, int& decimals) {
    char type = 0;
    int32_t number = 0;
    uint8_t d = 0, length = 0;
    const uint8_t* at = FieldInfoByName(c, name, type, number, d, length);
    offset = size_t(at - c->Buffer);
    decimals = d;
  };
  std::vector<std::string> carried, refused;  // their keys
  int n = 0;
  for (const ExportCase& ec : cases) {
    char ico[16];
    std::snprintf(ico, sizeof ico, "%08d", ++n);
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", ico}, {"OBDOBI", "1203"}, {"KONTROLYOK", "A"}, {"FB", " "}}));
    size_t offset = 0;
    int decimals = 0;
    field(ec.field, offset, decimals);
    std::memcpy(c->Buffer + offset, ec.bytes.data(), ec.bytes.size());
    MarkRecordModified(c);
    PostRecord(c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    (ec.refused ? refused : carried).push_back(std::string(ico) + "1203");
  }
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  TDataINavigSupp s;
  // The keys as the index gives them, in the cases' order.
  std::vector<std::string> keys = Keys(s);
  ASSERT_EQ(keys.size(), cases.size());
  std::vector<std::string> carriedKeys, refusedKeys;
  std::vector<const ExportCase*> carriedCases;
  for (size_t i = 0; i < cases.size(); ++i) {
    (cases[i].refused ? refusedKeys : carriedKeys).push_back(keys[i]);
    if (!cases[i].refused) carriedCases.push_back(&cases[i]);
  }
  ASSERT_TRUE(WriteExportFiles(s, carriedKeys, dir / "d$.txt", dir / "d&.txt")) << Cp1250ToUtf8(ErrorText);
  TSectionFile f(dir / "d$.txt", ExchangeCodeTable.data());
  f.OpenBufFile(kBufModeReadOnly);
  f.FindSection("ALL.DATA.vyk.*");
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  CurrentTask->InTaskSet = 0;
  ASSERT_TRUE(PrepareImportTask("vyk"));
  bool ended = false;
  int32_t count = 0;
  std::vector<std::string> records;
  ImportSectionRecords(f, ended, count, records);
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  f.DoneSectionFile();
  FreeExchangeFieldList();
  ASSERT_EQ(records.size(), carriedCases.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ExportCase& ec = *carriedCases[i];
    SCOPED_TRACE(ec.field + " " + ec.label);
    size_t offset = 0;
    int decimals = 0;
    field(ec.field, offset, decimals);
    const uint8_t* got = reinterpret_cast<const uint8_t*>(records[i].data()) + offset;
    const uint8_t* want = reinterpret_cast<const uint8_t*>(ec.bytes.data());
    const std::string gotBytes(reinterpret_cast<const char*>(got), ec.bytes.size());
    if (ec.field == "FC") {
      std::string text = ec.bytes;
      while (!text.empty() && uint8_t(text.back()) < 33) text.pop_back();
      for (char& ch : text)
        if (ch == '\r' || ch == '\n') ch = ' ';
      text.resize(10, ' ');
      EXPECT_EQ(testkit::HexOf(gotBytes), testkit::HexOf(text));
    } else if (ec.field == "FB") {
      // A byte up to the blank goes out as no value, which leaves the new
      // record's zero byte.
      EXPECT_EQ(got[0], want[0] > 32 ? want[0] : uint8_t(0));
    } else if (ec.field == "FI" || ec.field == "FP" || ec.field == "FD") {
      EXPECT_EQ(testkit::HexOf(gotBytes), testkit::HexOf(ec.bytes));
    } else {
      // Within half a unit of the field's last decimal.
      const long double a = NumberOfType(want, ec.field[1]), b = NumberOfType(got, ec.field[1]);
      EXPECT_LE(std::fabs(a - b), 0.5L * std::pow(10.0L, -decimals) * (1 + 1e-6L)) << double(a) << " " << double(b);
    }
  }
  // Each value the export cannot carry, alone: refused in Czech, no file.
  std::vector<const ExportCase*> refusedCases;
  for (const ExportCase& ec : cases)
    if (ec.refused) refusedCases.push_back(&ec);
  for (size_t i = 0; i < refusedKeys.size(); ++i) {
    SCOPED_TRACE(refusedCases[i]->field + " " + refusedCases[i]->label);
    ErrorText.clear();
    const std::string data = dir / "r$.txt";
    EXPECT_FALSE(WriteExportFiles(s, {refusedKeys[i]}, data, dir / "r&.txt"));
    EXPECT_NE(Cp1250ToUtf8(ErrorText).find("výkazu s klíčem " + refusedKeys[i] + " má hodnotu"), std::string::npos)
        << Cp1250ToUtf8(ErrorText);
    // No record of it was written.
    EXPECT_EQ(ReadWholeFile(data).find("vyk|" + refusedKeys[i].substr(0, 8)), std::string::npos);
  }
  ErrorText.clear();
}


// The IN flag byte of a TK3 record's field Number (1-based), as stored.
uint8_t& StoredInFlag(TDataComplex* c, size_t number) {
  const TFieldDescr& last = c->Fields->Fields.back();
  const size_t flags = size_t(last.Offset) + FieldSizeByType(last.Type, last.Length);
  return c->Buffer[flags + number - 1];
}

// The parts of the data file's record of the statement whose key begins
// with Ico, "" parts when it is not there.
std::vector<std::string> RecordParts(const std::string& data, const std::string& ico) {
  const size_t at = data.find("\r\nvyk|" + ico);
  if (at == std::string::npos) return {};
  const std::string line = data.substr(at + 2, data.find("\r\n", at + 2) - at - 2);
  std::vector<std::string> parts;
  for (size_t p = 0;;) {
    const size_t e = line.find('|', p);
    parts.push_back(line.substr(p, e - p));
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return parts;
}

// A TK3 record carries each field's IN flag as stored ('0', '1', '2', '9');
// a stored byte that is none of them refuses the export in Czech, naming the
// field and the statement, with no record of it and no index written.
TEST_F(ExportTest, AnInFlagGoesOutAsStoredOrItsDamageRefusesTheExport) {
  InstallTask(Opts());
  TDataComplex* c = Complex();
  const struct {
    uint8_t flag;
    bool refused;
  } cases[] = {{'0', false}, {'1', false}, {'2', false}, {'9', false},
               {'X', true},  {'3', true},  {' ', true},  {0, true}, {0xFF, true}};
  int n = 0;
  for (const auto& k : cases) {
    char ico[16];
    std::snprintf(ico, sizeof ico, "%08d", ++n);
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", ico}, {"OBDOBI", "2403"}, {"KONTROLYOK", "A"}, {"FB", " "}}));
    StoredInFlag(c, 6) = k.flag;
    MarkRecordModified(c);
    PostRecord(c);
  }
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  const size_t fields = c->Fields->Fields.size();
  const std::string sixth = c->Fields->Fields[5].Name;
  TDataINavigSupp s;
  const auto keys = Keys(s);
  ASSERT_EQ(keys.size(), std::size(cases));
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(int(cases[i].flag));
    ErrorText.clear();
    ui.Clear();
    std::filesystem::remove(dir / "d$.txt");
    std::filesystem::remove(dir / "d&.txt");
    const bool ok = WriteExportFiles(s, {keys[i]}, dir / "d$.txt", dir / "d&.txt");
    const auto parts = RecordParts(ReadWholeFile(dir / "d$.txt"), keys[i].substr(0, 8));
    if (!cases[i].refused) {
      ASSERT_TRUE(ok) << Cp1250ToUtf8(ErrorText);
      // The task, every field's value, then every field's flag.
      ASSERT_EQ(parts.size(), 1 + 2 * fields);
      EXPECT_EQ(parts[1 + fields + 5], std::string(1, char(cases[i].flag)));
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(Cp1250ToUtf8(ErrorText).find("Pole " + sixth + " výkazu s klíčem " + keys[i] + " má nepřípustný příznak IN"),
              std::string::npos)
        << Cp1250ToUtf8(ErrorText);
    EXPECT_NE(ErrorText.find(C("Export nebyl proveden !")), std::string::npos);
    EXPECT_TRUE(parts.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "d&.txt"));
    // The refusal is the one text the user gets, shown by the caller.
    EXPECT_TRUE(ui.MessageTexts().empty()) << testing::PrintToString(ui.MessageTexts());
  }
  ErrorText.clear();
}

// Through the export as the user runs it, a damaged IN flag leaves no file
// in the export folder and the user reads why.
TEST_F(ExportTest, ADamagedInFlagLeavesNoExportFileBehind) {
  InstallTask(Opts());
  TDataComplex* c = Complex();
  ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", "11111111"}, {"OBDOBI", "2403"}, {"KONTROLYOK", "A"}, {"FB", " "}}));
  StoredInFlag(c, 6) = 'X';
  MarkRecordModified(c);
  PostRecord(c);
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  for (const bool perStatement : {false, true}) {
    SCOPED_TRACE(perStatement);
    QvoParam->Tasks[0].SepExport = perStatement;
    TDataINavigSupp s;
    const auto keys = Keys(s);
    std::filesystem::remove_all(dir / "exporty");
    std::filesystem::create_directories(dir / "exporty");
    ui.Clear();
    ui.Queue(std::optional<std::string>(dir / "exporty/"));
    EXPECT_FALSE(ExportStatements(s, keys));
    EXPECT_TRUE(Contains(ui.Texts(), C("má nepřípustný příznak IN")));
    EXPECT_EQ(ui.Texts().back(), C("Export dat nebyl proveden !"));
    EXPECT_EQ(FilesIn(dir / "exporty"), std::vector<std::string>{});
    EXPECT_EQ(ErrorText, "");
  }
}

// A companion task's value the export refuses fails the export, and the
// main task is current again, as after an export that went through.
TEST_F(ExportTest, ACompanionTaskRefusalLeavesTheMainTaskCurrent) {
  primary = testkit::StatementTask("vyk", Opts().Plain());
  testkit::CheckTask other = testkit::StatementTask("stavk1", Opts());
  primary.Write(dir.path());
  other.Write(dir.path());
  ASSERT_TRUE(primary.Activate(dir.path(), {&other}));
  Add({{"11111111", "2403"}});
  SetCurrentTask(ActiveTask(2));
  TDataComplex* c = Complex();
  ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", "11111111"}, {"OBDOBI", "2403"}, {"FB", " "}}));
  char type = 0;
  int32_t number = 0;
  uint8_t d = 0, length = 0;
  uint8_t* at = FieldInfoByName(c, "FC", type, number, d, length);
  ASSERT_NE(at, nullptr);
  std::memcpy(at, "A\0B", 3);  // a zero byte ends the reader's text
  MarkRecordModified(c);
  PostRecord(c);
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  SetCurrentTask(ActiveTask(1));
  TDataINavigSupp s;
  const auto keys = Keys(s);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_FALSE(WriteExportFiles(s, keys, dir / "d$.txt", dir / "d&.txt"));
  EXPECT_NE(Cp1250ToUtf8(ErrorText).find("Pole FC výkazu s klíčem " + keys[0] + " má hodnotu"), std::string::npos)
      << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  EXPECT_EQ(CurrentTaskNo, 1);
  ErrorText.clear();
}

}  // namespace
}  // namespace qvo
