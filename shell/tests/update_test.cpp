#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "common/armour.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "common/filewrap.h"
#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "platform/killpoint.h"
#include "platform/scripted_ui.h"
#include "shell/download.h"
#include "shell/qvoparam.h"
#include "shell/secretstore.h"
#include "tasks/dataswap.h"
#include "testkit/http_server.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::HttpRoute;
using qvo::testkit::PythonHttpServer;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::RunPython;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%X", v);
  return b;
}

// DOS date and time of a local time.
uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  return uint32_t(y - 1980) << 25 | uint32_t(mo) << 21 | uint32_t(d) << 16 | uint32_t(h) << 11 |
         uint32_t(mi) << 5 | uint32_t(s / 2);
}

std::string Armoured(const std::string& data) {
  std::string out;
  EXPECT_TRUE(WriteArmouredStream(data, out));
  return out;
}

// The stand-in for the outside updater: records its arguments and folder,
// waits for the program to end and says so.
const char* kUpdater =
    "#!/bin/sh\n"
    "echo \"$@\" > updater-args.txt\n"
    "pwd > updater-cwd.txt\n"
    "i=0\n"
    "while kill -0 \"$2\" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
    "kill -0 \"$2\" 2>/dev/null || echo ended > updater-ended.txt\n";

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    setenv("TZ", "Europe/Prague", 1);
    tzset();
    SetArmourPassPhrase("testklic");
    ProgramFolder = dir.path();
    UserFolder = dir.path();
    CreateProgramParams();
    SetSecretStore(MakeMemorySecretStore());
    std::filesystem::create_directories(dir / "sub/deeper");
  }
  void TearDown() override {
    FreeProgramParams();
    SetSecretStore(nullptr);
    ResetKeySettings();
    ResetFailureState();
    unsetenv("TZ");
    tzset();
  }
  void InstallUpdater() {
    WriteWholeFile(dir / kUpdaterName, kUpdater);
    ::chmod((dir / kUpdaterName).c_str(), 0755);
  }
  // A local file with its DOS date.
  void Local(const std::string& rel, const std::string& data, uint32_t dos) {
    WriteWholeFile(dir / rel, data);
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(UnpackDosDateTime(dos));
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, (dir / rel).c_str(), ts, 0);
  }
  void Configure(const PythonHttpServer& server) {
    QvoParam->AktualUrl = server.Url("/upd/");
    QvoParam->Rocnik = "2024";
    QvoParam->BatchId = "B7";
  }
  TempDir dir;
  ui::ScriptedUi ui;
};

}  // namespace

TEST(UpdateList, Parses) {
  ResetFailureState();
  std::vector<TUpdateEntry> e;
  ASSERT_TRUE(ParseUpdateList("Pocet=2\r\n 'qvo32_cfg.x' , 5A8B1234 ,123;\r\n'a_b_win31sgr_cri.z',F,-1;", e))
      << ErrorText;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].localName, "qvo32.cfg");
  EXPECT_EQ(e[0].date, 0x5A8B1234);
  EXPECT_EQ(e[0].size, 123);
  EXPECT_EQ(e[1].localName, "a_b_win31sgr.cri");
  EXPECT_EQ(e[1].date, 15);
  EXPECT_EQ(e[1].size, -1);

  struct Bad {
    std::string text, error;
  } bad[] = {
      {"Pocet=1 'a/b_c.x',1,1;", Cz("Chybné jméno souboru a/b_c.x v aktual.vyk !")},
      {"Pocet=1 'a\\b_c.x',1,1;", Cz("Chybné jméno souboru a\\b_c.x v aktual.vyk !")},
      {"Pocet=1 'c:b_c.x',1,1;", Cz("Chybné jméno souboru c:b_c.x v aktual.vyk !")},
      {"Pocet=1 '.._c.x',1,1;", Cz("Chybné jméno souboru .._c.x v aktual.vyk !")},
      {"Pocet=1 'nodot_c',1,1;", Cz("Chybné jméno souboru nodot_c v aktual.vyk !")},
      {"Pocet=1 'nounder.x',1,1;", Cz("Chybné jméno souboru nounder.x v aktual.vyk !")},
      {"Pocet=1 '" + std::string(29, 'n') + "_ab.x',1,1;",
       Cz("Chybné jméno souboru ") + std::string(29, 'n') + Cz("_ab.x v aktual.vyk !")},
      {"Pocet=0 Jine=1", Cz("Neočekávaná proměnná Jine v souboru aktual.vyk !")},
  };
  for (const Bad& b : bad) {
    ResetFailureState();
    EXPECT_FALSE(ParseUpdateList(b.text, e)) << b.text;
    EXPECT_EQ(ShownText(ErrorText), b.error) << b.text;
    EXPECT_TRUE(e.empty());
  }
  // A huge count reserves nothing: the text simply ends too early.
  ResetFailureState();
  EXPECT_FALSE(ParseUpdateList("Pocet=2147483647 'a_b.c',1,1;", e));
  EXPECT_FALSE(ErrorText.empty());
  ResetFailureState();
}

TEST(UpdateTree, WalksDoNotFollowLinks) {
  TempDir d;
  std::filesystem::create_directories(d / "prog/b/c");
  std::filesystem::create_directories(d / "outside");
  WriteWholeFile(d / "prog/b/c/Target.TXT", "t");
  WriteWholeFile(d / "outside/x.new", "keep");
  WriteWholeFile(d / "prog/a.new", "1");
  WriteWholeFile(d / "prog/b/c/d.NEW", "2");
  WriteWholeFile(d / "prog/b/e.old", "3");
  std::filesystem::create_directory_symlink(d / "prog", d / "prog/b/loop");
  std::filesystem::create_directory_symlink(d / "outside", d / "prog/a-link");
  EXPECT_EQ(FindFileInTree(d / "prog", "target.txt"), d / "prog/b/c/");
  EXPECT_EQ(FindFileInTree(d / "prog/", "x.new"), "");
  EXPECT_EQ(FindFileInTree(d / "prog/", "none"), "");
  EXPECT_TRUE(DeleteFilesInTree(d / "prog/", "*.new"));
  EXPECT_FALSE(std::filesystem::exists(d / "prog/a.new"));
  EXPECT_FALSE(std::filesystem::exists(d / "prog/b/c/d.NEW"));
  EXPECT_TRUE(std::filesystem::exists(d / "prog/b/e.old"));
  EXPECT_EQ(ReadWholeFile(d / "outside/x.new"), "keep");
  EXPECT_EQ(FileSizeByName(d / "prog/b/e.old"), 1);
  EXPECT_EQ(FileSizeByName(d / "prog/none"), -1);
}

TEST_F(UpdateTest, ChangedFilesAreFetchedAndTheUpdaterTakesOver) {
  // At a change of summer time: local 2021-03-28 03:10:20 exists only in
  // summer time, 2021-03-28 01:59:58 only in winter time.
  uint32_t summer = Dos(2021, 3, 28, 3, 10, 20), winter = Dos(2021, 3, 28, 1, 59, 58);
  Local("same.cfg", "unchanged", winter);
  Local("sub/deeper/tab.cri", "old table", winter);
  Local("sub/deeper/tab.cro", "old other table", winter);
  Local("other.txt", "old", winter);
  InstallUpdater();
  // Two files of one name and two extensions each get their own new file.
  std::string newTab = std::string(3000, 't'), newCro = std::string(2000, 'o'), newOther = "new text";
  std::string list = "Pocet=6\r\n'same_cfg.1'," + Hex(winter) + ",9;\r\n" +  //
                     "'tab_cri.1'," + Hex(summer) + "," + std::to_string(newTab.size()) + ";\r\n" +
                     "'tab_cro.1'," + Hex(summer) + "," + std::to_string(newCro.size()) + ";\r\n" +
                     "'other_txt.1'," + Hex(summer) + "," + std::to_string(newOther.size()) + ";\r\n" +
                     "'qvo32_exe.1'," + Hex(summer) + ",5;\r\n" + "'helper_dll.1',1,1;\r\n";
  PythonHttpServer server({{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain", .body = list},
                           {.path = "/upd/2024/B7/tab_cri.1", .body = Armoured(newTab)},
                           {.path = "/upd/2024/B7/tab_cro.1", .body = Armoured(newCro)},
                           {.path = "/upd/2024/B7/other_txt.1", .body = Armoured(newOther)}});
  Configure(server);
  WriteWholeFile(dir / "same.new", "stale");
  WriteWholeFile(dir / "same.cfg.new", "stale");
  WriteWholeFile(dir / "sub/stale.new", "not the list's");
  ui.Queue(ui::Button::Yes);

  // The program runs in a child process that ends once the updater started,
  // as the start-up does.
  pid_t child = fork();
  if (child == 0) _exit(CheckOnlineUpdate() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 100 && !std::filesystem::exists(dir / "updater-ended.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(dir / "updater-ended.txt"));
  EXPECT_EQ(ReadWholeFile(dir / "updater-args.txt"), "qvo32 " + std::to_string(child) + "\n");
  std::string cwd = dir.path();
  cwd.pop_back();
  EXPECT_EQ(ReadWholeFile(dir / "updater-cwd.txt"), cwd + "\n");

  // Only changed files were requested; Windows program files not at all.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/upd/2024/B7/aktual.vyk auth=no",
                                                         "/upd/2024/B7/tab_cri.1 auth=no",
                                                         "/upd/2024/B7/tab_cro.1 auth=no",
                                                         "/upd/2024/B7/other_txt.1 auth=no"}));
  EXPECT_TRUE(ReadWholeFile(dir / "sub/deeper/tab.cri.new") == newTab);
  EXPECT_TRUE(ReadWholeFile(dir / "sub/deeper/tab.cro.new") == newCro);
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/deeper/tab.new"));
  EXPECT_EQ(ReadWholeFile(dir / "other.txt.new"), newOther);
  EXPECT_FALSE(std::filesystem::exists(dir / "same.new"));
  EXPECT_FALSE(std::filesystem::exists(dir / "same.cfg.new"));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/stale.new"));
  EXPECT_EQ(ReadWholeFile(dir / "sub/deeper/tab.cri"), "old table");

  // Python reads the dates back as local DOS time.
  std::string out;
  ASSERT_EQ(RunPython("import os, sys, time\n"
                      "for p in sys.argv[1:]:\n"
                      "    t = time.localtime(os.stat(p).st_mtime)\n"
                      "    dos = (t.tm_year-1980)<<25 | t.tm_mon<<21 | t.tm_mday<<16 | t.tm_hour<<11 | t.tm_min<<5 | t.tm_sec//2\n"
                      "    print('%X %d' % (dos, os.stat(p).st_size))\n",
                      {dir / "sub/deeper/tab.cri.new", dir / "sub/deeper/tab.cro.new", dir / "other.txt.new"}, &out),
            0);
  EXPECT_EQ(out, Hex(summer) + " 3000\n" + Hex(summer) + " 2000\n" + Hex(summer) + " 8\n");
}

TEST_F(UpdateTest, NothingIsAskedWithoutUpdaterOrBatch) {
  PythonHttpServer server({{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain", .body = "Pocet=0"}});
  Configure(server);
  EXPECT_FALSE(CheckOnlineUpdate());  // no updater in the program folder
  InstallUpdater();
  QvoParam->BatchId.clear();
  EXPECT_FALSE(CheckOnlineUpdate());
  EXPECT_TRUE(server.Requests().empty());
  QvoParam->BatchId = "B7";
  EXPECT_FALSE(CheckOnlineUpdate());  // an empty list: nothing changed, nothing asked
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(UpdateTest, FailuresStopWithTheirText) {
  InstallUpdater();
  Local("a.txt", "old", Dos(2020, 1, 1, 0, 0, 0));
  Local("b.txt", "old", Dos(2020, 1, 1, 0, 0, 0));
  const std::string when = Hex(Dos(2023, 1, 1, 0, 0, 0));
  std::string list = "Pocet=2 'a_txt.1'," + when + ",1; 'b_txt.1'," + when + ",1;";
  const std::string cutB = Armoured(std::string(5000, 'b'));
  struct Case {
    std::vector<HttpRoute> files;
    std::string error;
  } cases[] = {
      {{}, Cz("Nezdařilo se stáhnout aktualizovaný soubor a.txt !")},
      {{{.path = "/upd/2024/B7/a_txt.1", .body = "not armoured"}},
       Cz("Nelze aktualizovat - nezdařilo se dekódovat soubor a_txt.1 !")},
      // The peer drops the second file halfway: the first, saved already,
      // goes again with the update that stopped.
      {{{.path = "/upd/2024/B7/a_txt.1", .body = Armoured("new a")},
        {.path = "/upd/2024/B7/b_txt.1", .body = cutB, .cutAfter = long(cutB.size() / 2)}},
       Cz("Nezdařilo se stáhnout aktualizovaný soubor b.txt !")},
  };
  for (const Case& c : cases) {
    std::vector<HttpRoute> routes{{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain", .body = list}};
    routes.insert(routes.end(), c.files.begin(), c.files.end());
    PythonHttpServer server(routes);
    Configure(server);
    ui.Clear();
    ui.Queue(ui::Button::Yes);
    EXPECT_FALSE(CheckOnlineUpdate());
    std::vector<std::string> texts = ui.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), c.error);
    EXPECT_TRUE(ErrorText.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "updater-args.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt.new"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt.new"));
  }
  // A bad list stops before anything is asked.
  PythonHttpServer server({{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain",
                            .body = "Pocet=1 '../x_txt.1',1,1;"}});
  Configure(server);
  ui.Clear();
  EXPECT_FALSE(CheckOnlineUpdate());
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_EQ(ui.Texts()[0], Cz("Chybné jméno souboru ../x_txt.1 v aktual.vyk !"));
}

// The update's "Ano" clears only its own leftovers: a task's data set aside
// by a swap that a killed run left behind is still there for the recovery.
TEST_F(UpdateTest, TheUserDataKeepsItsOldCopies) {
  InstallUpdater();
  Local("other.txt", "old", Dos(2020, 1, 1, 0, 0, 0));
  WriteWholeFile(dir / "other.old", "previous update");
  WriteWholeFile(dir / "other.new", "unfinished update");
  std::filesystem::create_directories(dir / "ULOHA");
  WriteWholeFile(dir / "ULOHA/V01.DBF", "whole old data");
  WriteWholeFile(dir / "V02.DBF", "whole old data 2");
  // A restore set both aside, then was killed while writing the new data.
  ResetDataSwapState();
  ASSERT_TRUE(BeginDataSwap({dir / "ULOHA/V01.DBF", dir / "V02.DBF"}));
  ASSERT_TRUE(SetAsideDataFile(dir / "ULOHA/V01.DBF"));
  ASSERT_TRUE(SetAsideDataFile(dir / "V02.DBF"));
  WriteWholeFile(dir / "ULOHA/V01.DBF", "half");
  WriteWholeFile(dir / "V02.DBF", "half");
  ResetDataSwapState();
  // A list naming the data's own stems too.
  std::string list = "Pocet=3 'other_txt.1',1,1; 'V01_DBF.1',1,1; 'V02.DBF_x.1',1,1;";
  PythonHttpServer server({{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain", .body = list}});
  Configure(server);
  ui.Queue(ui::Button::Yes);
  EXPECT_FALSE(CheckOnlineUpdate());  // the files cannot be fetched
  EXPECT_FALSE(std::filesystem::exists(dir / "other.old"));
  EXPECT_FALSE(std::filesystem::exists(dir / "other.new"));
  EXPECT_EQ(ReadWholeFile(dir / "ULOHA/V01.DBF.old"), "whole old data");
  EXPECT_EQ(ReadWholeFile(dir / "V02.DBF.old"), "whole old data 2");
  ASSERT_TRUE(RecoverDataSwap());
  EXPECT_EQ(ReadWholeFile(dir / "ULOHA/V01.DBF"), "whole old data");
  EXPECT_EQ(ReadWholeFile(dir / "V02.DBF"), "whole old data 2");
}

// A user folder inside the program folder holds the user's own files: a
// listed name that one of them bears is not the program's file, so the new
// file goes beside the program's copy, or into the program folder when the
// program has none, and never among the user's data.
TEST_F(UpdateTest, TheUserFolderInsideTheProgramFolderIsNotUpdated) {
  InstallUpdater();
  const uint32_t old = Dos(2020, 1, 1, 0, 0, 0), when = Dos(2023, 1, 1, 0, 0, 0);
  std::filesystem::create_directories(dir / "a-user/ULOHA");
  Local("a-user/tab.cri", "the user's table", old);
  Local("sub/deeper/tab.cri", "old table", old);
  Local("a-user/ULOHA/only.txt", "the user's text", old);
  UserFolder = dir / "a-user/";
  EXPECT_EQ(FindFileInTree(dir.path(), "tab.cri", UserFolder), dir / "sub/deeper/");
  // The settings may spell the user folder in other letter cases.
  UserFolder = dir / "A-User/";
  EXPECT_EQ(FindFileInTree(dir.path(), "only.txt", dir / "a-user/"), "");
  EXPECT_EQ(FindFileInTree(dir.path(), "tab.cri"), dir / "a-user/");

  std::string list = "Pocet=2 'tab_cri.1'," + Hex(when) + ",3; 'only_txt.1'," + Hex(when) + ",4;";
  PythonHttpServer server({{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain", .body = list},
                           {.path = "/upd/2024/B7/tab_cri.1", .body = Armoured("new")},
                           {.path = "/upd/2024/B7/only_txt.1", .body = Armoured("only")}});
  Configure(server);
  ui.Queue(ui::Button::Yes);
  pid_t child = fork();
  if (child == 0) _exit(CheckOnlineUpdate() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(dir / "sub/deeper/tab.cri.new"), "new");
  EXPECT_EQ(ReadWholeFile(dir / "only.txt.new"), "only");
  EXPECT_FALSE(std::filesystem::exists(dir / "a-user/tab.cri.new"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a-user/ULOHA/only.txt.new"));
  EXPECT_EQ(ReadWholeFile(dir / "a-user/tab.cri"), "the user's table");
  for (int i = 0; i < 100 && !std::filesystem::exists(dir / "updater-ended.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

namespace {

// Every file below a folder (relative names) with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), folder).string()] = ReadWholeFile(e.path());
  return out;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string out;
  for (auto& [name, bytes] : files) out += " " + name;
  return out;
}

}  // namespace

// The update with a disk that fails at the K-th file call, for every K until
// one run passes them all: one text, nothing left open, the program folder
// as before (old files, no new file of this run) or as after (every new file
// whole), and the update asked again without a failure goes through.
TEST_F(UpdateTest, EveryFileCallOfTheUpdateMayFail) {
  const std::string newA = std::string(700, 'a'), newB = std::string(1500, 'b');
  const uint32_t when = Dos(2023, 5, 6, 7, 8, 10);
  const std::string list = "Pocet=2\r\n'a_txt.1'," + Hex(when) + "," + std::to_string(newA.size()) + ";\r\n" +
                           "'b_cri.1'," + Hex(when) + "," + std::to_string(newB.size()) + ";\r\n";
  PythonHttpServer server({{.path = "/upd/2024/B7/aktual.vyk", .contentType = "text/plain", .body = list},
                           {.path = "/upd/2024/B7/a_txt.1", .body = Armoured(newA)},
                           {.path = "/upd/2024/B7/b_cri.1", .body = Armoured(newB)}});
  Configure(server);
  // The program's own work files of a transfer may stay in any state.
  auto WithoutWork = [](std::map<std::string, std::string> files) {
    for (const char* w : {"_dwnld.bin", "_log.txt", "_error.txt"}) files.erase(w);
    return files;
  };
  long points = 0;
  for (long k = 1;; ++k) {
    TempDir run;
    ProgramFolder = UserFolder = run.path();
    std::filesystem::create_directories(run / "sub");
    WriteWholeFile(run / kUpdaterName, "#!/bin/sh\nexit 0\n");
    ::chmod((run / kUpdaterName).c_str(), 0755);
    WriteWholeFile(run / "a.txt", "old a");
    WriteWholeFile(run / "sub/b.cri", "old b");
    // Leftovers of updates that stopped, by this version and an earlier
    // one: they may go with either end.
    const std::map<std::string, std::string> leftovers{{"sub/b.cri.new", "unfinished"}, {"a.old", "older"}};
    for (auto& [name, bytes] : leftovers) WriteWholeFile(run / name, bytes);
    std::map<std::string, std::string> before = FilesBelow(run.path());
    for (auto& [name, bytes] : leftovers) before.erase(name);
    std::map<std::string, std::string> after = before;
    after["a.txt.new"] = newA;
    after["sub/b.cri.new"] = newB;
    ui.Clear();
    ui.Queue(ui::Button::Yes);
    bool started = false, fired = false;
    {
      platform::FailFileCall fail(k, EIO);
      started = CheckOnlineUpdate();
      fired = fail.Fired();
    }
    SCOPED_TRACE("failing file call " + std::to_string(k));
    EXPECT_EQ(testkit::OpenFdsUnder(run.path()), 0);
    EXPECT_TRUE(ErrorText.empty());
    // Beyond the question whether to update.
    auto Said = [&] {
      std::vector<std::string> texts = ui.MessageTexts();
      std::erase_if(texts, [](const std::string& t) { return t.find("Přejete si provést aktualizaci") != t.npos; });
      return texts;
    };
    const std::vector<std::string> said = Said();
    std::map<std::string, std::string> now = WithoutWork(FilesBelow(run.path()));
    if (started) {
      EXPECT_TRUE(said.empty()) << said[0];
      EXPECT_TRUE(now == after);
    } else {
      ASSERT_EQ(said.size(), 1u) << (said.empty() ? "" : said[1]);
      EXPECT_FALSE(said[0].empty());
      for (auto& [name, bytes] : leftovers)
        if (now.count(name) && now[name] == bytes) now.erase(name);
      EXPECT_TRUE(now == before) << said[0] << Names(now);
      // The update asked again on a sound disk goes through.
      ui.Clear();
      ui.Queue(ui::Button::Yes);
      EXPECT_TRUE(CheckOnlineUpdate());
      EXPECT_TRUE(Said().empty());
      EXPECT_TRUE(WithoutWork(FilesBelow(run.path())) == after);
    }
    if (!fired) break;
    ++points;
    if (::testing::Test::HasFailure()) break;  // the first failing call shows the fault
  }
  EXPECT_GT(points, 5);
  // An updater that cannot be started leaves no new file for a later start.
  TempDir run;
  ProgramFolder = UserFolder = run.path();
  WriteWholeFile(run / kUpdaterName, "#!/bin/sh\nexit 0\n");
  ::chmod((run / kUpdaterName).c_str(), 0644);
  ui.Clear();
  ui.Queue(ui::Button::Yes);
  EXPECT_FALSE(CheckOnlineUpdate());
  EXPECT_EQ(ui.MessageTexts().back(), "Nelze aktualizovat - nepodařilo se spustit aktualizační program !");
  EXPECT_EQ(Names(WithoutWork(FilesBelow(run.path()))), " qvoupd");
  RecordProperty("points", int(points));
  std::printf("update: %ld failing file calls\n", points);
}
