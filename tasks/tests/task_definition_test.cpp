/*
 * Checks how a task definition is turned into the shared TaskInfo, and from there into a task
 * record, along with the active task table, the period arithmetic and the status text. A typical
 * test writes definitions into a temporary tree, rebuilds the register, reads a definition by its
 * register number and looks at TaskInfo, ErrorText and the message boxes. The order matters: a
 * number from RegNo belongs to the register as last built, and SetUpTaskFromInfo works from what
 * ReadTaskInfo left behind. TaskInfo, ErrorText, DataErrorText, CurrentPeriod and ValidityDate are
 * globals, so one step's leftovers are visible to the next.
 */
#include <gtest/gtest.h>

#include "tasks/taskperiod.h"
#include "tasks/tests/taskreg_fixture.h"

namespace qvo {
namespace {

using testkit::TskWriter;

class TaskDefinitionTest : public TaskTreeFixture {};

TEST_F(TaskDefinitionTest, ReadTaskInfoFillsEveryItemAndSubtask) {
  // Has to be set before the read: the user's group is looked up in the G list while TaskInfo is
  // filled.
  PlatformSettings.NetUserGroup = "UCTO";
  TskWriter w;
  // Position decides ownership: an item written after a Subtask call belongs to that subtask. The
  // D, F and G under vyber therefore leave the task's own D, F and G alone.
  w.Quoted('A', "a@b.cz").Caption("Výkaz o práci").Item('D', "lib/vyk.tlb, Vykaz")
      .Item('E', "ano").Item('F', "data!vk").Item('G', "SPRAVA,UCTO/P").Item('H', "cokoli")
      .Item('I', "y").Item('M', "text m").Item('P', "export, jm1.txt ,jm2,jm3").Item('U', "x")
      .Version("3.2", "arch.zip", "form.frm", "12").Item('X', "soubory").Item('G', "DALSI/x")
      .Item('C', "'Později'")
      .Subtask('K', "kontr1").Caption("Kontrola").Item('O', "N").Item('P', "prg/k.tlb,K1")
      .Subtask('K', "kontr2").Item('O', "Y").Item('P', "prg/k.tlb,K2").Item('G', "ANN")
      .Subtask('S', "vyber").Item('S', "sel/v.txt,YES").Item('G', "AN").Item('R', "abcd")
      .Item('T', "xy").Item('F', "d/f,jm").Item('D', "l/d.tlb,md")
      .Subtask('s', "vyber2").Item('S', "sel/w.txt,NO").Item('O', "Y");
  tree.AddTask("vyk", "vykaz", w);
  BuildTaskRegister();
  ASSERT_EQ(RegNo("vykaz"), 1);
  ReadTaskInfo(1, true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  const TTaskInfo& i = TaskInfo;
  EXPECT_EQ(i.RegNo, 1);
  EXPECT_EQ(i.Name, "vykaz");
  EXPECT_EQ(i.Dir, "vyk");
  EXPECT_EQ(i.MailRecipients, "a@b.cz");
  EXPECT_EQ(Cp1250ToUtf8(i.Caption), "Později");  // the later C wins
  EXPECT_EQ(i.LibPath, "lib/vyk.tlb");
  EXPECT_EQ(i.ModuleName, "Vykaz");
  EXPECT_EQ(i.FlagE, 1);
  EXPECT_EQ(i.DataSpec, "data!vk");
  EXPECT_EQ(i.GroupText, "SPRAVA,UCTO/P,DALSI/x,");  // G accumulates
  EXPECT_EQ(i.GroupCount(), 3);
  // Groups count from one: UCTO stands second in SPRAVA,UCTO/P,DALSI/x, and its /P suffix is what
  // makes the next value 1.
  EXPECT_EQ(i.UserGroupNo, 2);
  EXPECT_EQ(i.GroupPrivileged, 1);
  EXPECT_EQ(i.ReduceAllowed, 1);
  EXPECT_EQ(i.TextM, "text m");
  EXPECT_EQ(i.ExportPath, "export");
  // The blanks around the name are dropped but its extension is kept here; only the task record
  // cuts it, to jm1.
  EXPECT_EQ(i.ExportName1, "jm1.txt");
  EXPECT_EQ(i.ExportName3, "jm3");
  EXPECT_EQ(i.Version, "3.2");
  EXPECT_EQ(i.FormArchive, "arch.zip");
  EXPECT_EQ(i.FormFile, "form.frm");
  EXPECT_EQ(i.PeriodsPerYear, 12);
  EXPECT_EQ(i.VersionCode, "");
  EXPECT_EQ(i.DataDirSpec, "soubory");
  // The lower-case 's' of vyber2 counts as kind S, which gives two K and two S subtasks.
  EXPECT_EQ(i.SubtaskCounts, (std::array<int32_t, 5>{2, 0, 0, 2, 0}));
  ASSERT_EQ(i.Subtasks[kSubtaskK].size(), 2u);
  const TSubtaskDef& k1 = *i.Subtasks[kSubtaskK][0];
  const TSubtaskDef& k2 = *i.Subtasks[kSubtaskK][1];
  EXPECT_EQ(k1.Name, "kontr1");
  EXPECT_EQ(k1.Caption, "Kontrola");
  EXPECT_EQ(k1.IsCheck, 0);
  EXPECT_EQ(k2.IsCheck, 1);
  EXPECT_EQ(k2.Groups, "ANN");
  const TSubtaskDef& s = *i.Subtasks[kSubtaskS][0];
  // The words YES and NO of the definition are stored as ANO and NE.
  EXPECT_EQ(s.Reselect, "ANO");
  EXPECT_EQ(s.SelectPath, "sel/v.txt");
  // A wrong number of letters discards the whole string instead of padding it: AN turns into NNN,
  // not ANN, so the first group loses its A as well. The mismatch is reported in a box. Subtasks
  // with no G, such as kontr1, raise none.
  EXPECT_EQ(s.Groups, "NNN");  // two letters for three groups
  // Longer texts are cut silently: abcd to three letters here, xy to one in the T item below.
  EXPECT_EQ(s.RItem, "abc");
  EXPECT_EQ(s.TItem, "x");
  EXPECT_EQ(s.DataSpec, "d/f");
  EXPECT_EQ(s.DataName, "jm");
  EXPECT_EQ(s.LibPath, "l/d.tlb");
  EXPECT_EQ(s.ModuleName, "md");
  EXPECT_EQ(i.Subtasks[kSubtaskS][1]->Reselect, "NE");
  EXPECT_EQ(i.Subtasks[kSubtaskS][1]->IsCheck, 0);  // O=Y counts for K only
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Nesouhlasí počet skupin v podúloze vyber"});

  // The task record takes the first check subtask as its check program.
  TTaskRec t;
  // Any non-null pointer would do; it lets the later nullptr check show that the set-up clears the
  // field.
  t.SubtaskProgram = &t;
  SetUpTaskFromInfo(&t, 1, "0912");
  // kontr1 comes first but has O=N, so IsCheck is 0 and it is passed over.
  EXPECT_EQ(t.CheckProgram, "kontr2");
  EXPECT_EQ(t.CheckProgPath, "prg/k.tlb");
  EXPECT_EQ(t.CheckProgModule, "K2");
  EXPECT_EQ(t.TaskDir, tree.base() + "vyk/");
  EXPECT_EQ(t.DataDir, tree.base() + "vyk/");
  // The X item moves only the data files' folder; DataDir remains the task's folder.
  EXPECT_EQ(t.DataFileDir, tree.base() + "vyk/soubory/");
  EXPECT_EQ(t.LibraryPath, tree.base() + "vyk/lib/vyk.tlb");
  EXPECT_EQ(t.ModuleName, "vykaz");
  // The part of data!vk after the '!'.
  EXPECT_EQ(t.DataBaseName, "vk");
  EXPECT_EQ(t.DataSpec, tree.base() + "vyk/data!vk");
  EXPECT_EQ(t.DataPath, t.DataSpec);
  EXPECT_EQ(t.ExportName1, "jm1");
  EXPECT_EQ(t.Period, "0912");
  EXPECT_EQ(t.FullRights, 1);
  EXPECT_EQ(t.SubtaskProgram, nullptr);
  EXPECT_EQ(t.SubtaskCounts[kSubtaskS], 2);

  // After this call SubtaskCounts no longer tells how long the lists are, so it must not be used
  // to index them. The references k1, k2 and s are not to be read from here on either.
  FreeTaskInfoLists(TaskInfo);
  EXPECT_TRUE(TaskInfo.Subtasks[kSubtaskK].empty());
  EXPECT_EQ(TaskInfo.SubtaskCounts[kSubtaskK], 2);  // counts stay
}

// A task folder whose name holds a dot is a folder all the same: the task's
// library, data and data files are found in it, not beside it.
TEST_F(TaskDefinitionTest, ATaskFolderWithADotInItsNameHoldsTheTasksFiles) {
  // With x empty the data files' folder comes from the F item, so data!vk gives data/. A filled X
  // takes precedence, so soubory gives soubory/.
  struct Case {
    std::string name, folder, x;
    std::string dataFiles;  // below the task's folder
  } cases[] = {
      {"vykaz", "vyk", "", "data/"},
      {"vykaz24", "vyk.24", "", "data/"},
      {"vykaz25", "vyk.25", "soubory", "soubory/"},
      {"roky", "v.2024.a", "", "data/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + "|" + c.x);
    TskWriter w;
    w.Caption("Výkaz").Item('D', "lib/vyk.tlb,Vykaz").Item('F', "data!vk");
    if (!c.x.empty()) w.Item('X', c.x);
    tree.AddTask(c.folder, c.name, w);
    // The tree keeps the tasks of earlier passes, so the register grows each time and the number
    // has to be asked for by name.
    BuildTaskRegister();
    const int regNo = RegNo(c.name);
    ASSERT_NE(regNo, 0);
    const std::string own = tree.base() + c.folder + "/";
    std::string path, module, dataSpec;
    ASSERT_TRUE(TaskLibraryOf(c.name, path, module));
    EXPECT_EQ(path, own + "lib/vyk.tlb");
    ASSERT_TRUE(TaskDataSpecOf(c.name, dataSpec));
    EXPECT_EQ(dataSpec, own + "data!vk");

    // The two questions above are answered by task name without this read. The folder functions
    // below take no arguments and depend on the TaskInfo it fills.
    ReadTaskInfo(regNo, true);
    ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    EXPECT_EQ(TaskFolderOf(), own);
    EXPECT_EQ(DataFolderOf(), own);
    EXPECT_EQ(DataFileFolderOf(), own + c.dataFiles);
    TTaskRec t;
    SetUpTaskFromInfo(&t, int16_t(regNo), "");
    EXPECT_EQ(t.TaskDir, own);
    EXPECT_EQ(t.DataDir, own);
    EXPECT_EQ(t.DataFileDir, own + c.dataFiles);
    EXPECT_EQ(t.LibraryPath, own + "lib/vyk.tlb");
    EXPECT_EQ(t.DataSpec, own + "data!vk");
    FreeTaskInfoLists(TaskInfo);
  }
}

// The braces hold a complete C item with its own semicolon, so a reader that split the text before
// removing comments would take "ne" as a caption. %1 stands for Param[0], the parameters being
// numbered from one: %1!dn becomes Data!dn.
TEST_F(TaskDefinitionTest, CommentsAndParametersGoThroughTheSourceReader) {
  PlatformSettings.Param[0] = "Data";
  tree.AddTask("p", "param", TskWriter().Raw("{ poznámka; C='ne'; }\r\n").Item('F', "%1!dn").Caption("Ano"));
  BuildTaskRegister();
  ASSERT_EQ(TaskRegister.size(), 1u);
  EXPECT_EQ(TaskRegister[0].Caption, "Ano");
  ReadTaskInfo(1, true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(TaskInfo.DataSpec, "Data!dn");
  ReadTaskInfo(1, false);  // without substitution the text stays
  EXPECT_EQ(TaskInfo.DataSpec, "%1!dn");
}

// A period count that is not a number, here x4, reads as 0 and raises no error. The optional fifth
// part of V is the version code.
TEST_F(TaskDefinitionTest, VersionCodeAndBadNumber) {
  tree.AddTask("a", "a", TskWriter().Version("1", "ar", "fo", "x4", "KOD"));
  BuildTaskRegister();
  ReadTaskInfo(1, false);
  ASSERT_TRUE(ErrorText.empty());
  EXPECT_EQ(TaskInfo.PeriodsPerYear, 0);
  EXPECT_EQ(TaskInfo.VersionCode, "KOD");
}

TEST_F(TaskDefinitionTest, BadDefinitionsLeaveTheirText) {
  // The cases cover an unknown item letter or subtask kind, a wrong word in S, and paths that
  // leave the permitted folders. The line in the first two is 3 because the writer's header takes
  // two lines.
  struct Case {
    const char* name;
    TskWriter w;
    std::string want;  // with PATH for the definition's path
  } cases[] = {
      {"pismeno", TskWriter().Item('Z', "x"), "Chyba v souboru ~PATH~ na řádce 3."},
      {"druh", TskWriter().Subtask('Q', "x"), "Chyba v souboru ~PATH~ na řádce 3."},
      {"dovyber", TskWriter().Subtask('S', "v").Item('S', "a,MOZNA"),
       "Chyba v ~PATH~ : dovýběr může být YES nebo NO."},
      {"cesta", TskWriter().Item('X', "data/../../jinde"), "Nepřípustná cesta data/../../jinde v souboru ~PATH~."},
      {"export", TskWriter().Item('P', "/tmp,a,b,c"), "Nepřípustná cesta /tmp v souboru ~PATH~."},
      {"podcesta", TskWriter().Subtask('K', "k").Item('P', "..\\..\\k.tlb,k"),
       "Nepřípustná cesta ..\\..\\k.tlb v souboru ~PATH~."},
      {"knihovna", TskWriter().Item('D', "..\\..\\spol\\x.tlb,m"),
       "Nepřípustná cesta ..\\..\\spol\\x.tlb v souboru ~PATH~."},
      {"podknihovna", TskWriter().Subtask('K', "k").Item('D', "../../x.tlb,k"),
       "Nepřípustná cesta ../../x.tlb v souboru ~PATH~."},
      {"disk", TskWriter().Item('D', "c:\\lib.tlb,m"), "Nepřípustná cesta c:\\lib.tlb v souboru ~PATH~."},
      {"archiv", TskWriter().Item('V', "'1.0',..\\..\\x.zip,a.wpo,12,K1"),
       "Nepřípustná cesta ..\\..\\x.zip v souboru ~PATH~."},
      {"formular", TskWriter().Item('V', "'1.0',a.zip,../../a.wpo,12,K1"),
       "Nepřípustná cesta ../../a.wpo v souboru ~PATH~."},
  };
  for (auto& c : cases) tree.AddTask("x", c.name, c.w);
  BuildTaskRegister();
  // The faults surface only in the full read; the scan has registered these tasks, otherwise RegNo
  // would not find them. ErrorText is not cleared between passes, so each read must replace the
  // previous text.
  for (auto& c : cases) {
    ReadTaskInfo(RegNo(c.name), true);
    std::string want = c.want;
    // Every want has to contain PATH: without it find returns npos and replace throws.
    want.replace(want.find("PATH"), 4, tree.base() + "x/" + c.name + ".tsk");
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), want) << c.name;
  }
}

// The task's library and its subtasks' libraries may lie in a folder beside
// the task's, among the installed tasks; the other paths stay in its folder.
TEST_F(TaskDefinitionTest, LibrariesInASiblingFolderAreRead) {
  // One step up from vyk/ reaches spol/, still inside the folder holding the tasks. Two steps
  // would leave it, which BadDefinitionsLeaveTheirText shows being refused.
  tree.AddTask("vyk", "vykaz",
               TskWriter().Item('D', "..\\spol\\x.tlb,Vykaz").Item('F', "vk")
                   .Subtask('K', "kontr").Item('O', "Y").Item('P', "../spol/x.tlb,K1")
                   .Subtask('S', "vyber").Item('S', "v.txt,NO").Item('D', "..\\spol\\d.tlb,md"));
  // The same single step up is refused in a data item.
  tree.AddTask("vyk", "data", TskWriter().Item('D', "x.tlb,m").Item('F', "..\\spol\\dn"));
  BuildTaskRegister();
  ReadTaskInfo(RegNo("vykaz"), true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  // TaskInfo keeps the path as written, backslashes and ".." included.
  EXPECT_EQ(TaskInfo.LibPath, "..\\spol\\x.tlb");
  EXPECT_EQ(TaskInfo.ModuleName, "Vykaz");
  ASSERT_EQ(TaskInfo.Subtasks[kSubtaskK].size(), 1u);
  EXPECT_EQ(TaskInfo.Subtasks[kSubtaskK][0]->ProgPath, "../spol/x.tlb");
  ASSERT_EQ(TaskInfo.Subtasks[kSubtaskS].size(), 1u);
  EXPECT_EQ(TaskInfo.Subtasks[kSubtaskS][0]->LibPath, "..\\spol\\d.tlb");
  ReadTaskInfo(RegNo("data"), true);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText),
            "Nepřípustná cesta ..\\spol\\dn v souboru ~" + tree.base() + "vyk/data.tsk~.");
}

// A data item that begins with '!' names data in the task's own
// folder: nothing leaves it.
TEST_F(TaskDefinitionTest, ADataItemBeginningWithABangIsRead) {
  tree.AddTask("vyk", "vykaz", TskWriter().Item('D', "x.tlb,m").Item('F', "!vk"));
  BuildTaskRegister();
  ReadTaskInfo(RegNo("vykaz"), true);
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(TaskInfo.DataSpec, "!vk");
  // Blanks around the '!' do not matter. The '!' also separates folders, so the ".." in the next
  // path counts as a step up.
  EXPECT_TRUE(IsConfinedTaskPath(" ! vk"));
  EXPECT_FALSE(IsConfinedTaskPath("!..!vk"));
  EXPECT_FALSE(IsConfinedTaskPath("/vk"));
}

TEST_F(TaskDefinitionTest, The101stSubtaskOfAKindIsRefusedWithItsLine) {
  TskWriter w;
  for (int i = 1; i <= 101; ++i) w.Subtask('E', "e" + std::to_string(i));
  w.Subtask('K', "k");
  tree.AddTask("x", "mnoho", w);
  BuildTaskRegister();
  ReadTaskInfo(1, true);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Chyba v souboru ~" + tree.base() +
                                         "x/mnoho.tsk~ na řádce 103 : více než 100 podúloh jednoho druhu");
  EXPECT_EQ(TaskInfo.Subtasks[kSubtaskE].size(), 100u);
}

TEST_F(TaskDefinitionTest, ActiveTaskTableLookups) {
  tree.AddTask("dan", "dan", TskWriter().Item('D', "dan.tlb,dan").Item('F', "dn"));
  BuildTaskRegister();
  std::string dp;
  // Neither 0 nor 1, so a call that failed to set it would be noticed.
  uint8_t created = 9;
  TTaskRec* t = nullptr;
  uint16_t no = 0;
  // Names match regardless of case, and period "0" is stored as an empty one. That is why the
  // later call with "" finds this same entry instead of creating a second.
  GetActiveTask("DAN", "0", dp, created, t, no);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(no, 1);
  EXPECT_EQ(t->State, kTaskInitialized);
  EXPECT_EQ(t->Name, "dan");
  EXPECT_EQ(t->Period, "");
  EXPECT_EQ(t->LibraryPath, tree.base() + "dan/dan.tlb");
  EXPECT_EQ(t->ModuleName, "dan");
  EXPECT_EQ(dp, tree.base() + "dan/dn");
  TTaskRec* again = nullptr;
  GetActiveTask("dan", "", dp, created, again, no);
  EXPECT_EQ(again, t);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(FindActiveTask("Dan", "0912", dp, no), nullptr);  // periods compare exactly
  // On a miss the number is one past the last entry, here 2 for a table of one.
  // FindActiveTaskByName gives 0 instead.
  EXPECT_EQ(no, 2);
  int16_t n16 = 0;
  EXPECT_EQ(FindActiveTaskByName("DAN", n16), t);
  t->State = 0;
  EXPECT_EQ(FindActiveTask("dan", "", dp, no), nullptr);  // state 0 is never found
  EXPECT_EQ(FindActiveTaskByName("dan", n16), nullptr);
  EXPECT_EQ(n16, 0);
  // A task the register does not know is not created.
  GetActiveTask("nikdo", "", dp, created, again, no);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(no, 0);
  // The entry whose State was set to 0 still counts, although no search returns it.
  EXPECT_EQ(ActiveTaskCount(), 1);
  // This failure goes to DataErrorText, unlike the definition errors, which go to ErrorText.
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Úloha nikdo nenalezena.");
  EXPECT_TRUE(ErrorText.empty());
}

// Runs without the fixture, so it resets the failure state and supplies its own scripted interface
// to catch the boxes.
TEST(TaskPeriodTest, ShiftPeriodCases) {
  ResetFailureState();
  ui::ScriptedUi ui;
  // The result keeps the shape of the period given. A day the target month lacks runs over into
  // the next: 31 December 2006 plus two months is 31 February 2007, hence 3 March.
  struct Case {
    const char* period;
    int n;
    const char* want;
    const char* error;
  } cases[] = {
      {"0612", 1, "0701", ""},
      {"20061231", 2, "20070303", ""},
      {"061231", 2, "070303", ""},
      {"0612", -12, "0512", ""},
      {"4912", 1, "5001", ""},  // 2050 is written as 50, which reads as 1950
      {"5001", 0, "5001", ""},
      {"061131", 1, "", "Neplatný údaj období 061131."},
      {"0613", 1, "", "Neplatný údaj období 0613."},
      {"06a2", 1, "", "Nenumerický údaj období 06a2."},
      {"06123", 1, "", "Nesprávná délka údaje období 06123."},
  };
  for (const Case& c : cases) {
    // A text left pending would be shown as a box by the next call and upset the count at the end.
    DataErrorText.clear();
    // A failed shift has to empty the result, not merely leave it alone.
    std::string r = "x";
    ShiftPeriod(c.period, c.n, r);
    EXPECT_EQ(r, c.want) << c.period;
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText), c.error) << c.period;
  }
  std::string r;
  // Shifting back does not undo the 4912 case of the table: 5001 reads as January 1950, so this
  // 4912 means December 1949.
  ShiftPeriod("5001", -1, r);
  EXPECT_EQ(r, "4912");
  DataErrorText.clear();
  // First period minus second, in whole months; the next lines show the sign and that shapes may
  // be mixed.
  EXPECT_EQ(PeriodDistance("0912", "0901"), 11);
  EXPECT_EQ(PeriodDistance("0901", "0912"), -11);
  EXPECT_EQ(PeriodDistance("20100115", "0912"), 1);
  // A bad period also gives 0, the same as two equal periods, so only DataErrorText tells them
  // apart.
  EXPECT_EQ(PeriodDistance("0913", "0912"), 0);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Neplatný údaj období 0913.");
  // A pending text is shown before a new operation.
  EXPECT_EQ(PeriodDistance("0912", "0912"), 0);
  EXPECT_TRUE(DataErrorText.empty());
  // The two boxes are the length error of the table's last case, shown by the ShiftPeriod call
  // after the loop, and the 0913 text shown by the last PeriodDistance.
  EXPECT_EQ(ui.Texts().size(), 2u);
}

// M with a number goes back that many months and P goes ahead, in either letter case. Six digits
// are read as year, month and day, so 200912 with p1 gives 201012, not 201001. With no current
// period the validity date's month serves: 1091231 gives 0912, and M12 leads to 0812. Anything
// else is only put in capitals and cut to eight characters.
TEST_F(TaskDefinitionTest, PeriodCodes) {
  struct Case {
    const char* current;
    const char* validity;
    const char* code;
    const char* want;
  } cases[] = {
      {"0912", "", "m1", "0911"},   {"0912", "", "P3", "1003"},   {"0912", "", "M0", "0912"},
      {"0912", "", "m", "M"},       {"0912", "", "Mx1", "MX1"},   {"", "1091231", "M12", "0812"},
      {"200912", "", "p1", "201012"}, {"0912", "", "abcdefghij", "ABCDEFGH"},
      // A current period of any shape goes before the validity date's month.
      {"20091215", "1091201", "P2", "20100215"}, {"091215", "1091201", "M1", "091115"},
  };
  for (const Case& c : cases) {
    // Both are globals the code is worked out from, so each case sets the pair, even when one is
    // empty.
    CurrentPeriod = c.current;
    ValidityDate = c.validity;
    std::string code = c.code;
    NormalizePeriodCode(code);
    EXPECT_EQ(code, c.want) << c.code;
  }
}

TEST_F(TaskDefinitionTest, StatusTextOfTheCurrentTask) {
  std::string text(kEmptyStatusText);
  BuildTaskStatusText(text, 80);
  EXPECT_EQ(text, "U=  D=  O=  S=!!");  // no current task
  TTaskRec* t = nullptr;
  // The new entry shows in the status text only once SetCurrentTask has made it the current one.
  AppendActiveTask(t);
  SetCurrentTask(t);
  t->Name = "a bc";
  t->DataSpec = "d x";
  t->Period = "0912";
  BuildTaskStatusText(text, 80);
  EXPECT_EQ(text, "U=ABC  D=DX  O=0912  S=!!");
  // Building the text also changes the record: the blank is gone from Name itself, while the
  // capitals appear only in the text.
  EXPECT_EQ(t->Name, "abc");
  // The program is shown without its extension, followed by '>' and the module: vyb.tlb and m1
  // give VYB>M1.
  t->SelProgPath = "vyb.tlb";
  t->SelProgModule = "m1";
  t->Period = "1001";
  BuildTaskStatusText(text, 80);
  EXPECT_EQ(text, "U=ABC  D=DX  O=1001  S=VYB>M1!!");
  // The limit is a plain cut after ten characters, even in the middle of an item.
  BuildTaskStatusText(text, 10);
  EXPECT_EQ(text, "U=ABC  D=D");
}

}  // namespace
}  // namespace qvo
