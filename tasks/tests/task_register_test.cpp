#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tasks/tests/taskreg_fixture.h"

namespace qvo {
namespace {

using testkit::TskWriter;

class TaskRegisterTest : public TaskTreeFixture {};

TEST_F(TaskRegisterTest, ScanIsSortedAndDuplicatesNameBothFolders) {
  tree.AddTask("b", "zeta", TskWriter().Caption("Zéta").Version("2.1", "a", "f", "12"));
  tree.AddTask("b", "alfa", TskWriter().Caption("Druhá alfa"));
  tree.AddFile("A", "ALFA.TSK", TskWriter().Caption("První alfa").Bytes());
  tree.AddTask(".skryta", "skryta", TskWriter().Caption("x"));
  tree.AddFile("", "koren.tsk", TskWriter().Caption("x").Bytes());
  tree.AddFile("b", "pozn.txt", "nic");
  for (int run = 0; run < 2; ++run) {
    ui.Clear();
    BuildTaskRegister();
    ASSERT_EQ(TaskRegister.size(), 2u);
    EXPECT_EQ(TaskRegister[0].Name, "alfa");
    EXPECT_EQ(TaskRegister[0].Dir, "a");  // the folder read first wins, every run
    EXPECT_EQ(Cp1250ToUtf8(TaskRegister[0].Caption), "První alfa");
    EXPECT_EQ(TaskRegister[0].HasVersion, 0);
    EXPECT_EQ(TaskRegister[0].Reserved, -1);
    EXPECT_EQ(TaskRegister[1].Name, "zeta");
    EXPECT_EQ(TaskRegister[1].Version, "2.1");
    EXPECT_EQ(TaskRegister[1].HasVersion, 1);
    ASSERT_EQ(TaskRegIndex.size(), 3u);
    EXPECT_EQ(TaskRegIndex[0].Dir, "a");
    EXPECT_EQ(TaskRegIndex[1].Dir, "b");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Duplicitní výskyt úlohy alfa v adresářích a a b !"});
  }
  uint16_t pos = 0;
  std::string path;
  TaskDefPathOf("ALFA", pos, path);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(path, tree.base() + "a/alfa.tsk");
  TaskFilePathOf("nic", pos, path);
  EXPECT_EQ(path, "");
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(TaskDefFileName(2), tree.base() + "b/zeta.tsk");
  EXPECT_EQ(TaskRightsFileOf("zeta"), tree.base() + "b/zeta.tka");
}

TEST_F(TaskRegisterTest, BadHeadersAndItemsAreShownAndTheScanGoesOn) {
  const std::string v3 = tree.AddTask("t", "v3", TskWriter(3).Caption("x"));
  const std::string nosep = tree.AddTask("t", "nosep", TskWriter().Header("*V=2*T;\r\n").Caption("x"));
  const std::string empty = tree.AddFile("t", "prazdna.tsk", " \r\n");
  const std::string bad = tree.AddTask("t", "spatna", TskWriter().Caption("x").Raw("C=bez uvozovek;\r\n"));
  tree.AddTask("t", "v2", TskWriter(2).Caption("dobrá"));
  tree.AddTask("t", "w1", TskWriter(1).Caption("dobrá"));
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 2u);
  EXPECT_EQ(TaskRegister[0].Name, "v2");
  EXPECT_EQ(TaskRegister[1].Name, "w1");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Chyba v " + nosep + " : není oddělovač za verzí.",
                         "Chyba v " + empty + " : soubor prázdný.",
                         "Chyba v souboru " + bad + " na řádce 4.",
                         "Soubor " + v3 + " byl pořízen vyšší verzí Qvo.",
                     }));
  // The file with the bad item passed its header: it is in the index.
  EXPECT_EQ(TaskRegIndex.size(), 3u);
  EXPECT_TRUE(ErrorText.empty());
}

// An older copy of a task that the register refused (a bad item after a
// good header) stays in the index before the registered copy: the path
// questions must still answer with the registered copy's folder, or the
// task would be activated with the library, data and rights of the other.
TEST_F(TaskRegisterTest, LookupsByNameFollowTheRegisteredCopy) {
  tree.AddTask("a", "ucet", TskWriter().Raw("C=bez uvozovek;\r\n").Item('D', "stara.tlb,M").Item('F', "stara!uc"));
  tree.AddTask("b", "ucet", TskWriter().Caption("Účet").Item('D', "ucet.tlb,M").Item('F', "data!uc"));
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 1u);
  EXPECT_EQ(TaskRegister[0].Dir, "b");
  ASSERT_EQ(TaskRegIndex.size(), 2u);
  EXPECT_EQ(TaskRegIndex[0].Dir, "a");
  uint16_t pos = 0;
  std::string path, module, dataSpec;
  TaskDefPathOf("ucet", pos, path);
  EXPECT_EQ(path, tree.base() + "b/ucet.tsk");
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(TaskRightsFileOf("UCET"), tree.base() + "b/ucet.tka");
  ASSERT_TRUE(TaskLibraryOf("ucet", path, module));
  EXPECT_EQ(path, tree.base() + "b/ucet.tlb");
  ASSERT_TRUE(TaskDataSpecOf("ucet", dataSpec));
  EXPECT_EQ(dataSpec, tree.base() + "b/data!uc");
  // A name the register does not hold at all answers with its first copy.
  tree.AddTask("c", "jen", TskWriter().Raw("C=bez uvozovek;\r\n"));
  BuildTaskRegister();
  EXPECT_EQ(TaskRightsFileOf("jen"), tree.base() + "c/jen.tka");
}

TEST_F(TaskRegisterTest, TheRegisterHoldsAtMost1756Tasks) {
  const TskWriter w = TskWriter().Caption("u");
  for (int i = 0; i < 1758; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "u%04d", i);
    tree.AddTask("mnoho", name, w);
  }
  BuildTaskRegister();
  EXPECT_EQ(TaskRegister.size(), kMaxRegisteredTasks);
  EXPECT_EQ(TaskRegister.back().Name, "u1755");
  EXPECT_EQ(Boxes(), std::vector<std::string>(2, "Příliš mnoho úloh !"));
  EXPECT_EQ(TaskRegIndex.size(), 1758u);
}

TEST_F(TaskRegisterTest, LibraryAndDataSpecAreConfinedToTheTaskFolder) {
  tree.AddTask("dan", "dan", TskWriter().Item('D', " LIB/Dan.tlb , Modul ").Item('F', "DATA!dn"));
  tree.AddTask("zla", "zla", TskWriter().Item('D', "../../jina/x.tlb,m").Item('F', "/etc/dn"));
  tree.AddTask("drv", "drv", TskWriter().Item('F', "c:data"));
  BuildTaskRegister();
  std::string path, module, dataSpec;
  ASSERT_TRUE(TaskLibraryOf("dan", path, module));
  EXPECT_EQ(path, tree.base() + "dan/lib/dan.tlb");
  EXPECT_EQ(module, "Modul");
  ASSERT_TRUE(TaskDataSpecOf("dan", dataSpec));
  EXPECT_EQ(dataSpec, tree.base() + "dan/data!dn");
  const std::string zla = tree.base() + "zla/zla.tsk";
  EXPECT_FALSE(TaskLibraryOf("zla", path, module));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Nepřípustná cesta ../../jina/x.tlb v souboru ~" + zla + "~.");
  EXPECT_FALSE(TaskDataSpecOf("zla", dataSpec));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Nepřípustná cesta /etc/dn v souboru ~" + zla + "~.");
  EXPECT_FALSE(TaskDataSpecOf("drv", dataSpec));
  EXPECT_NE(ErrorText.find("c:data"), std::string::npos);
  EXPECT_FALSE(TaskLibraryOf("nikde", path, module));
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Úloha nikde nenalezena.");
}

// A library shared by several tasks may lie in a folder beside theirs; a
// path that climbs out of the folder holding the tasks is refused with its
// text, and only a library's path may climb at all.
TEST_F(TaskRegisterTest, LibraryInASiblingFolderIsTakenWhileItStaysAmongTheTasks) {
  struct Case {
    const char* task;
    const char* d;
    bool taken;
  } cases[] = {
      {"sour", "..\\spol\\x.tlb,m", true},   {"soub", "../spol/x.tlb,m", true},
      {"koren", "..\\x.tlb,m", true},         {"tam", "lib/../../spol/x.tlb,m", true},
      {"ven", "..\\..\\spol\\x.tlb,m", false}, {"ven2", "../spol/../../x.tlb,m", false},
      {"ven3", "spol/../../../x.tlb,m", false},  {"tecky", ".. /.. /x.tlb,m", false},
  };
  for (const Case& c : cases) tree.AddTask("ukol", c.task, TskWriter().Item('D', c.d).Item('F', "../spol/dn"));
  BuildTaskRegister();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    std::string path, module;
    ErrorText.clear();
    const std::string lib = std::string(c.d).substr(0, std::string(c.d).find(','));
    EXPECT_EQ(TaskLibraryOf(c.task, path, module), c.taken);
    if (c.taken) {
      std::string want = "ukol/" + lib;
      std::replace(want.begin(), want.end(), '\\', '/');
      EXPECT_EQ(path, tree.base() + want);
      EXPECT_EQ(module, "m");
      EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    } else {
      EXPECT_EQ(Cp1250ToUtf8(ErrorText),
                "Nepřípustná cesta " + lib + " v souboru ~" + tree.base() + "ukol/" + c.task + ".tsk~.");
    }
    // The data stay in the task's folder.
    std::string dataSpec;
    EXPECT_FALSE(TaskDataSpecOf(c.task, dataSpec));
  }
}

TEST_F(TaskRegisterTest, DataFileFolderFollowsXOrTheDataSpec) {
  struct Case {
    std::string x, f, want;
  } cases[] = {
      {"", "dn", "abc/"},
      {"", "DATA!dn", "abc/data/"},
      {"", "data/sub/dn", "abc/data/sub/"},
      {"Vystup", "data!dn", "abc/vystup/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataFileFolderFor(tree.base() + "abc", c.x, c.f), tree.base() + c.want) << c.x << "|" << c.f;
  EXPECT_EQ(DataBaseNameOf("data!dnabc"), "dnab");
  EXPECT_EQ(DataBaseNameOf("a:b\\cd"), "cd");
  EXPECT_EQ(DataBaseNameOf("xy"), "xy");
}

// The folders are listed on a second thread while the task files are read:
// the register, the index and the order of the messages must be those of
// reading the folders one after another in name order.
TEST_F(TaskRegisterTest, ManyFoldersAreReadInNameOrderEveryTime) {
  const TskWriter good = TskWriter().Caption("u");
  std::vector<std::string> folders;
  for (int i = 0; i < 240; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, i % 9 == 4 ? "D%03d" : "d%03d", i);
    folders.push_back(name);
  }
  // Created back to front, so that no file system hands them out sorted.
  std::vector<std::string> expected;
  const std::string firstSpol = "d005";
  for (int i = 239; i >= 0; --i) {
    const std::string& f = folders[size_t(i)];
    if (i % 13 == 0) {
      std::filesystem::create_directories(tree.base() + f + "/sub.tsk");
      continue;
    }
    char task[8];
    std::snprintf(task, sizeof task, "t%03d", i);
    tree.AddTask(f, task, good);
    expected.push_back(task);
    if (i % 7 == 0) {
      std::snprintf(task, sizeof task, "X%03d", i);
      tree.AddFile(f, std::string(task) + ".TSK", good.Bytes());
      expected.push_back(LowerCp1250(task));
      tree.AddFile(f, "pozn.txt", "nic");
    }
  }
  std::vector<std::string> want;  // the messages, in folder order
  for (int i = 0; i < 240; ++i) {
    if (i % 13 == 0) continue;
    const std::string lower = LowerCp1250(folders[size_t(i)]);
    if (i % 50 == 0) {
      tree.AddFile(folders[size_t(i)], "prazdna.tsk", " \r\n");
      want.push_back("Chyba v " + tree.base() + lower + "/prazdna.tsk : soubor prázdný.");
    }
    if (i == 5 || i == 17 || i == 103 || i == 150 || i == 230) {
      tree.AddTask(folders[size_t(i)], "spol", good);
      if (i != 5) want.push_back("Duplicitní výskyt úlohy spol v adresářích " + firstSpol + " a " + lower + " !");
    }
  }
  expected.push_back("spol");
  std::sort(expected.begin(), expected.end());
  tree.AddTask(".skryta", "skryta", good);
  for (int run = 0; run < 3; ++run) {
    ui.Clear();
    BuildTaskRegister();
    std::vector<std::string> names;
    for (const TTaskRegEntry& e : TaskRegister) names.push_back(e.Name);
    ASSERT_EQ(names, expected);
    EXPECT_EQ(TaskRegister[size_t(RegNo("spol") - 1)].Dir, firstSpol);
    EXPECT_EQ(TaskRegister[size_t(RegNo("t004") - 1)].Dir, "d004");
    EXPECT_EQ(Boxes(), want);
    // Every file whose header passed, the duplicates too; the empty ones not.
    EXPECT_EQ(TaskRegIndex.size(), expected.size() + 4);
  }
}

}  // namespace
}  // namespace qvo
