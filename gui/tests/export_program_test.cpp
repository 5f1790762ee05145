// The export in the program itself: a script drives the program through
// the editor's export button, or through the statement management window
// (menu 186), answers the questions and names a folder. The file left there
// is checked as the authority's side would: out of its armour, the archive
// passes unzip's and Python's tests with the password, its members are
// encrypted and carry no folders, and the sequence number is raised in the
// state file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/armour.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "gui/tests/demo_program.h"
#include "testkit/process.h"

using namespace qvo;
using testkit::ReadWholeFile;
using testkit::RunProcess;
using testkit::TempDir;
using testkit::WriteWholeFile;
using testdemo::Has;

namespace {

const char* const kSentence = "Kazde slovo jedno pismeno hesla pro zkousku";

// Runs the program in Dir with the script; its exit code, the log in Log.
int RunScripted(const TempDir& dir, const std::string& script, std::string& log) {
  std::filesystem::create_directories(dir / "config");
  return testdemo::RunProgram(dir, script, log,
                              {"XDG_CONFIG_HOME=" + dir / "config", "QVO_MACHINE_CONFIG_DIR=" + dir / "machine",
                               std::string("QVO_SCRAMBLE_SENTENCE=") + kSentence});
}

// The one file in Dir/out; empty (and a failure) when there is not exactly one.
std::string DeliveredFile(const TempDir& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir / "out")) files.push_back(e.path().filename());
  EXPECT_EQ(files.size(), 1u);
  return files.size() == 1 ? files[0] : std::string();
}

// The delivered file taken apart as the authority would: out of its armour,
// tested by unzip and by Python with the password, every member encrypted
// and without a folder. The members are extracted into Dir/members; their
// names, sorted and joined by blanks.
std::string OpenDelivered(const TempDir& dir, const std::string& file) {
  std::string zip;
  EXPECT_TRUE(ReadArmouredStream(ReadWholeFile(dir / "out/" + file), zip));
  WriteWholeFile(dir / "export.blb", zip);
  SetScrambleSentence(kSentence);
  const std::string password = BuildScrambleKey(32);
  ResetKeySettings();
  EXPECT_EQ(RunProcess({"unzip", "-tqq", "-P", password, dir / "export.blb"}), 0);
  std::string info;
  EXPECT_EQ(RunProcess({"zipinfo", "-v", dir / "export.blb"}, &info), 0);
  size_t encrypted = 0;
  for (size_t p = 0; (p = info.find("file security status:", p)) != std::string::npos; ++p)
    encrypted += info.compare(info.find_first_not_of(' ', p + 21), 9, "encrypted") == 0;
  EXPECT_EQ(encrypted, 2u) << info;
  std::string names;
  EXPECT_EQ(testkit::RunPython("import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "z.setpassword(sys.argv[2].encode())\n"
                               "assert z.testzip() is None\n"
                               "assert all('/' not in n and '\\\\' not in n for n in z.namelist())\n"
                               "z.extractall(sys.argv[3])\n"
                               "print(' '.join(sorted(z.namelist())), end='')\n",
                               {dir / "export.blb", password, dir / "members"}, &names),
            0);
  return names;
}

// Služby / E-mail opens its window under the script as for a person;
// opening it and Storno store nothing.
TEST(ExportProgram, TheEmailSettingsOpenUnderTheScript) {
  TempDir dir;
  testdemo::CopyDemoProgram(dir);
  std::string log;
  EXPECT_EQ(RunScripted(dir, "menu 77\nclick Storno\nmenu 197\nyes\n", log), 0) << log;
  EXPECT_TRUE(Has(log, "Menu||77\nWindow||Parametry pro posílání dat elektronickou poštou :\nClick||Storno\n")) << log;
  EXPECT_FALSE(std::filesystem::exists(dir / "config/Valcor Software s.r.o."));
  EXPECT_FALSE(std::filesystem::exists(dir / "machine"));
}

TEST(ExportProgram, TheEditorsExportLeavesTheFileInTheFolder) {
  TempDir dir;
  testdemo::CopyDemoProgram(dir);
  std::filesystem::create_directories(dir / "out");
  // The demo's sequence number so far (a walk of the demo may have raised it).
  const std::string before = ReadWholeFile(dir / "demo/QVO.PCF");
  const size_t at = before.find("PorCisEx='demo',");
  ASSERT_NE(at, std::string::npos);
  const int sequence = std::stoi(before.substr(at + 16)) + 1;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "_%03d_mbi.txt", sequence);
  // As the demo walk does: a name and a turnover typed and written first.
  std::string log;
  EXPECT_EQ(RunScripted(dir,
                        "menu 199\npick 1\ntype Knihovna Nová\nkey Tab\ntype 512000\nclick zápis\n"
                        "click export\nyes\ntarget " + dir / "out" + "\nkey Esc\nyes\nmenu 197\nyes\n",
                        log),
            0)
      << log;
  EXPECT_TRUE(Has(log, "ExportTarget||" + dir / "demo/exporty/\n")) << log;
  EXPECT_TRUE(Has(log, "Pořízená data (počet výkazů = 1) byla úspěšně exportována do souboru\\n" + dir / "out/"))
      << log;

  const std::string file = DeliveredFile(dir);
  ASSERT_FALSE(file.empty()) << log;
  // The first statement by IČO; no codes in the demo's definition.
  EXPECT_EQ(file.substr(0, 17), "_0_demo_00064581_") << file;
  EXPECT_EQ(file.substr(file.size() - 12), suffix);
  EXPECT_TRUE(Has(ReadWholeFile(dir / "demo/QVO.PCF"), "PorCisEx='demo'," + std::to_string(sequence) + "\r\n"));

  const std::string stem = file.substr(0, file.size() - 7);
  EXPECT_EQ(OpenDelivered(dir, file), stem + "mbi$.txt " + stem + "mbi&.txt");
  EXPECT_EQ(ReadWholeFile(dir / ("members/" + stem + "mbi&.txt")),
            "IcoProd='25596641'\r\nPocetVet=1\r\nICO=00064581\r\n");
  // The turnover as typed: it fits the field's ten digits.
  const std::string data = ReadWholeFile(dir / ("members/" + stem + "mbi$.txt"));
  EXPECT_TRUE(Has(data, Cz("\r\ndemo|00064581|Knihovna Nová|512000|"))) << data;
}

// The statement management window: every statement selected and exported
// into a folder, then the window closed. The demo is written afresh, so the
// data and index files are the same bytes on every run; the golden files in
// gui/tests/data were made by this run and checked by hand against the
// export's formats (field definitions, one record per statement in IČO
// order with the name escaped, the respondent's message, the empty comment
// section; the index with the producer's IČO, the count and one line per
// statement).
TEST(ExportProgram, TheManagementWindowExportsEveryStatement) {
  TempDir dir;
  testdemo::BuildDemoProgram(dir);
  std::filesystem::create_directories(dir / "out");
  std::string log;
  EXPECT_EQ(RunScripted(dir,
                        "menu 186\npick 1\nclick všechno\nclick exportovat\ntarget " + dir / "out" +
                            "\nclick Konec\n",
                        log),
            0)
      << log;
  EXPECT_TRUE(Has(log, "Window||Správa výkazů Demonstrační výkaz\n")) << log;
  EXPECT_TRUE(Has(log, "Pořízená data (počet výkazů = 3) byla úspěšně exportována do souboru\\n" + dir / "out/"))
      << log;
  const std::string file = DeliveredFile(dir);
  ASSERT_FALSE(file.empty()) << log;
  // Three respondents: the producer's IČO; the first export of the demo.
  EXPECT_EQ(file.substr(0, 17), "_0_demo_25596641_") << file;
  EXPECT_EQ(file.substr(file.size() - 12), "_001_mbi.txt");
  EXPECT_TRUE(Has(ReadWholeFile(dir / "demo/QVO.PCF"), "PorCisEx='demo',1\r\n"));

  const std::string stem = file.substr(0, file.size() - 7);
  ASSERT_EQ(OpenDelivered(dir, file), stem + "mbi$.txt " + stem + "mbi&.txt");
  for (const auto& [member, golden] : {std::pair<std::string, std::string>{"mbi$.txt", "demo_export_data.txt"},
                                       {"mbi&.txt", "demo_export_index.txt"}})
    EXPECT_EQ(RunProcess({"cmp", dir / ("members/" + stem + member), QVO_TEST_DATA "/" + golden}), 0) << golden;
}

}  // namespace
