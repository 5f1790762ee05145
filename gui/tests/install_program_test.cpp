// The installation and the online update in the program itself: a copy of
// qvo32 in a temporary program folder, answered by a script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/armour.h"
#include "common/settings_keys.h"
#include "common/strutil.h"
#include "gui/tests/demo_program.h"
#include "testkit/http_server.h"
#include "testkit/process.h"

using qvo::testdemo::Has;
using qvo::testdemo::ProgramFolder;
using qvo::testdemo::ProgramRun;
using qvo::testkit::PythonHttpServer;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::RunPython;
using qvo::testkit::WriteWholeFile;

namespace {

// Tries the ten possible last digits in turn and returns the first full number CheckIco accepts,
// so the tests need not hard-code a check digit. The result is empty if none passes.
std::string Ico(const std::string& seven) {
  for (char c = '0'; c <= '9'; ++c)
    if (qvo::CheckIco(seven + c)) return seven + c;
  return "";
}

}  // namespace

TEST(ProgramInstall, TaskPackagesAtStart) {
  ProgramFolder p;
  std::string ico = Ico("6543210");
  // The second package names its entry with a backslash, demo\two.txt, and the file is still
  // expected at demo/two.txt: both separators must lead into the same folder.
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1] + '/ULOHY1.ZIP', 'w') as z:\n"
                      "    z.writestr('QVO.CFG', \"Uloha='DEMO','dm',''\\r\\nRocnik='2024'\\r\\n\")\n"
                      "    z.writestr('demo/DEMO.TXT', 'one')\n"
                      "with zipfile.ZipFile(sys.argv[1] + '/ULOHY2.ZIP', 'w') as z:\n"
                      "    z.writestr('demo\\\\two.txt', 'two')\n",
                      {p.dir.path()}),
            0);
  // The number is given twice because this first start asks for text two times. It ends up in
  // QVO.PCF as IcoProd, which is why the second start below can run from a script without text
  // answers.
  ProgramRun r = p.Start("text " + ico + "\ntext " + ico + "\nmenu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_EQ(ReadWholeFile(p / "demo/DEMO.TXT"), "one");
  EXPECT_EQ(ReadWholeFile(p / "demo/two.txt"), "two");
  EXPECT_TRUE(std::filesystem::exists(p / "ULOHY1.~ZI"));
  EXPECT_TRUE(std::filesystem::exists(p / "ULOHY2.~ZI"));
  EXPECT_TRUE(Has(ReadWholeFile(p / "QVO.PCF"), "IcoProd='" + ico + "'"));

  // The next start asks nothing.
  r = p.Start("menu 197\nyes\n");
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_FALSE(Has(r.log, "Input|")) << r.log;
}

TEST(ProgramInstall, UpdateHandsOverToTheUpdater) {
  ProgramFolder p;
  // The pass phrase here must equal the one handed to the program in its environment below, or the
  // program could not read the armoured table.
  qvo::SetArmourPassPhrase("testklic");
  std::string armoured;
  ASSERT_TRUE(qvo::WriteArmouredStream("new table", armoured));
  qvo::ResetKeySettings();
  PythonHttpServer server({{.path = "/a/2024/B1/aktual.vyk", .contentType = "text/plain",
                            .body = "Pocet=1 'tab_cri.1',5A8B1234,9;"},
                           {.path = "/a/2024/B1/tab_cri.1", .body = armoured}});
  // The server has to be running first, since its address goes into AktualUrl. Rocnik and BatchId
  // complete the path: /a/ with 2024 and B1 gives /a/2024/B1/, where both served files lie.
  WriteWholeFile(p / "QVO.CFG", "Uloha='DEMO','dm',''\r\nRocnik='2024'\r\nBatchId='B1'\r\nAktualUrl='" +
                                    server.Url("/a/") + "'\r\n");
  WriteWholeFile(p / "tab.cri", "old");
  WriteWholeFile(p / "qvoupd",
                 "#!/bin/sh\necho \"$@\" > updater-args.txt\npwd > updater-cwd.txt\n"
                 "i=0; while kill -0 \"$2\" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                 "kill -0 \"$2\" 2>/dev/null || echo ended > updater-ended.txt\n");
  ::chmod((p / "qvoupd").c_str(), 0755);
  // The window never showed: the place kept from the last run stays.
  const std::string ini = "[TFMain]\r\nLeft=40\r\nTop=30\r\nWidth=500\r\nHeight=350\r\n";
  WriteWholeFile(p / "qvo32.ini", ini);
  ProgramRun r = p.Start("button yes\n", {"QVO_ARMOUR_PASS=testklic"});
  EXPECT_EQ(ReadWholeFile(p / "qvo32.ini"), ini);
  EXPECT_FALSE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_EQ(ReadWholeFile(p / "tab.cri.new"), "new table") << r.code << "\n" << r.log;
  // The updater outlives the program, so its last file may come after Start returns; the wait is
  // at most 100 times 50 ms, about 5 s. The arguments and folder are written before that file, so
  // they are complete once it exists.
  for (int i = 0; i < 100 && !std::filesystem::exists(p / "updater-ended.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(p / "updater-ended.txt")) << r.code << "\n" << r.log;
  std::string args = ReadWholeFile(p / "updater-args.txt");
  // Only the fixed start is compared, because the process number after it differs with each run.
  EXPECT_EQ(args.substr(0, 6), "qvo32 ") << args;
  std::string folder = p.dir.path();
  // The temporary folder's path ends with a slash, which pwd does not print.
  folder.pop_back();
  EXPECT_EQ(ReadWholeFile(p / "updater-cwd.txt"), folder + "\n");
}

TEST(ProgramInstall, BadTaskPackageEndsTheStartWithItsNumber) {
  ProgramFolder p;
  std::string ico = Ico("6543210");
  WriteWholeFile(p / "QVO.CFG", "Uloha='DEMO','dm',''\r\n");
  // A good entry comes first and one with an absolute path second, to show that the bad one stops
  // the whole package.
  ASSERT_EQ(RunPython("import sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1] + '/ULOHY.ZIP', 'w') as z:\n"
                      "    z.writestr('ok.txt', 'fine')\n"
                      "    i = zipfile.ZipInfo('x'); i.filename = '/tmp/evil.txt'; z.writestr(i, 'evil')\n",
                      {p.dir.path()}),
            0);
  ProgramRun r = p.Start("text " + ico + "\ntext " + ico + "\nbutton ok\n");
  EXPECT_FALSE(Has(r.log, "Window|TFMain|shown")) << r.log;
  EXPECT_TRUE(Has(r.log, "Vadná struktura archivu !")) << r.log;  // the archive's own words
  EXPECT_TRUE(Has(r.log, "Chyba extrakce úloh č. 3 !")) << r.log;
  // Not even the good entry remains, and the package keeps its .ZIP name, unlike the installed
  // ones, which are found as .~ZI.
  EXPECT_FALSE(std::filesystem::exists(p / "ok.txt"));
  EXPECT_TRUE(std::filesystem::exists(p / "ULOHY.ZIP"));
}
