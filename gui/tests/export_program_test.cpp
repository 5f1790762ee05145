// The export in the program itself, on a copy of the demo: a script opens
// the editor on the first statement, presses its export button, answers the
// question and names a folder. The file left there is checked as the
// authority's side would: out of its armour, the archive passes unzip's and
// Python's tests with the password, its members are encrypted and carry no
// folders, and the sequence number is raised in the state file.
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

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
  std::filesystem::create_directories(dir / "config");
  const std::string sentence = "Kazde slovo jedno pismeno hesla pro zkousku";
  WriteWholeFile(dir / "script.txt", "menu 199\npick 1\nclick export\nyes\ntarget " + dir / "out" +
                                         "\nkey Esc\nyes\nmenu 197\nyes\n");
  const int code =
      RunProcess({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "QVO_UI_SCRIPT=" + dir / "script.txt",
                  "QVO_UI_LOG=" + dir / "log.txt", "QVO_NO_SECRET_STORE=1", "XDG_CONFIG_HOME=" + dir / "config",
                  "QVO_MACHINE_CONFIG_DIR=" + dir / "machine", "QVO_SCRAMBLE_SENTENCE=" + sentence,
                  "LSAN_OPTIONS=suppressions=" QVO_SOURCE_DIR "/scripts/lsan.supp", dir / "qvo32"});
  const std::string log = ReadWholeFile(dir / "log.txt");
  EXPECT_EQ(code, 0) << log;
  EXPECT_TRUE(Has(log, "ExportTarget||" + dir / "demo/exporty/\n")) << log;
  EXPECT_TRUE(Has(log, "Pořízená data (počet výkazů = 1) byla úspěšně exportována do souboru\\n" + dir / "out/"))
      << log;

  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir / "out")) files.push_back(e.path().filename());
  ASSERT_EQ(files.size(), 1u) << log;
  // The first statement by IČO; no codes in the demo's definition.
  EXPECT_EQ(files[0].substr(0, 17), "_0_demo_00064581_") << files[0];
  EXPECT_EQ(files[0].substr(files[0].size() - 12), suffix);
  EXPECT_TRUE(Has(ReadWholeFile(dir / "demo/QVO.PCF"), "PorCisEx='demo'," + std::to_string(sequence) + "\r\n"));

  std::string zip;
  ASSERT_TRUE(ReadArmouredStream(ReadWholeFile(dir / "out/" + files[0]), zip));
  WriteWholeFile(dir / "export.blb", zip);
  SetScrambleSentence(sentence);
  const std::string password = BuildScrambleKey(32);
  ResetKeySettings();
  EXPECT_EQ(RunProcess({"unzip", "-tqq", "-P", password, dir / "export.blb"}), 0);
  std::string info;
  ASSERT_EQ(RunProcess({"zipinfo", "-v", dir / "export.blb"}, &info), 0);
  size_t encrypted = 0;
  for (size_t p = 0; (p = info.find("file security status:", p)) != std::string::npos; ++p)
    encrypted += info.compare(info.find_first_not_of(' ', p + 21), 9, "encrypted") == 0;
  EXPECT_EQ(encrypted, 2u) << info;
  std::string names;
  ASSERT_EQ(testkit::RunPython("import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "z.setpassword(sys.argv[2].encode())\n"
                               "assert z.testzip() is None\n"
                               "print(' '.join(sorted(z.namelist())))\n"
                               "print(z.read(sorted(z.namelist())[1]).decode('cp1250'), end='')\n",
                               {dir / "export.blb", password}, &names),
            0);
  const std::string stem = files[0].substr(0, files[0].size() - 7);
  EXPECT_EQ(names, stem + "mbi$.txt " + stem + "mbi&.txt\n" +
                       "IcoProd='25596641'\r\nPocetVet=1\r\nICO=00064581\r\n");
}

}  // namespace
