#include <gtest/gtest.h>

#include "tasks/tests/taskreg_fixture.h"

namespace qvo {
namespace {

using testkit::TskWriter;

class DefinitionItemsTest : public TaskTreeFixture {};

// A quoted item is one value whatever it holds: the register, the definition
// and the activation (which reads items D and F past the others) all take it
// whole, so a task that the register lists can be activated.
TEST_F(DefinitionItemsTest, QuotedValuesReadAlikeInTheRegisterTheDefinitionAndTheActivation) {
  PlatformSettings.Param[0] = "PARAM";
  const std::vector<std::string> texts = {
      "Výkaz; roční",  "a=b", "x; F=jinam;", "{ pozn }", "(* pozn *)", "it's", "'; '", "%1 a //",
      "a; b=c {d} (*e*) 'f'",
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string n = "t" + std::to_string(i);
    tree.AddTask(n, n,
                 TskWriter().Caption(texts[i]).Quoted('A', texts[i]).Item('D', n + ".tlb,M").Item('F', "data!dn")
                     .Version(texts[i], "a.zip", "f.frm", "12").Item('I', "Y")
                     .Subtask('K', "kontrola").Caption(texts[i]).Item('O', "Y"));
  }
  BuildTaskRegister();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  ASSERT_EQ(TaskRegister.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string n = "t" + std::to_string(i);
    SCOPED_TRACE(texts[i]);
    const int reg = RegNo(n);
    ASSERT_GT(reg, 0);
    EXPECT_EQ(Cp1250ToUtf8(TaskRegister[reg - 1].Caption), texts[i]);
    EXPECT_EQ(Cp1250ToUtf8(TaskRegister[reg - 1].Version), texts[i]);

    ReadTaskInfo(reg, true);
    ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    EXPECT_EQ(Cp1250ToUtf8(TaskInfo.Caption), texts[i]);
    EXPECT_EQ(Cp1250ToUtf8(TaskInfo.MailRecipients), texts[i]);
    EXPECT_EQ(Cp1250ToUtf8(TaskInfo.Version), texts[i]);
    EXPECT_EQ(TaskInfo.FormArchive, "a.zip");
    EXPECT_EQ(TaskInfo.PeriodsPerYear, 12);
    EXPECT_EQ(TaskInfo.ReduceAllowed, 1);
    EXPECT_EQ(TaskInfo.DataSpec, "data!dn");
    ASSERT_EQ(TaskInfo.Subtasks[kSubtaskK].size(), 1u);
    EXPECT_EQ(Cp1250ToUtf8(TaskInfo.Subtasks[kSubtaskK][0]->Caption), texts[i]);
    EXPECT_EQ(TaskInfo.Subtasks[kSubtaskK][0]->IsCheck, 1);
    FreeTaskInfoLists(TaskInfo);

    std::string dp;
    uint8_t created = 0;
    TTaskRec* t = nullptr;
    uint16_t no = 0;
    GetActiveTask(n, "", dp, created, t, no);
    ASSERT_NE(t, nullptr) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(t->LibraryPath, tree.base() + n + "/" + n + ".tlb");
    EXPECT_EQ(t->ModuleName, "M");
    EXPECT_EQ(dp, tree.base() + n + "/data!dn");
  }
}

// Items whose values the register and the activation read past: a quoted
// value there is taken whole too, its ';' and '=' included.
TEST_F(DefinitionItemsTest, AQuotedRunInsideAValueIsTakenWhole) {
  tree.AddTask("m", "m",
               TskWriter().Caption("Pošta").Quoted('A', "a@x.cz; b@y.cz").Item('M', "'a;b', c").Item('D', "m.tlb,M")
                   .Item('F', "dn"));
  BuildTaskRegister();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  ASSERT_EQ(RegNo("m"), 1);
  ReadTaskInfo(1, true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(TaskInfo.MailRecipients, "a@x.cz; b@y.cz");
  EXPECT_EQ(TaskInfo.TextM, "'a;b', c");  // a value keeps its quotes as written
  std::string lib, module;
  EXPECT_TRUE(TaskLibraryOf("m", lib, module)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(module, "M");
}

// A quoted value without its closing quote is refused where the register
// reads it, not taken up to the next ';'.
TEST_F(DefinitionItemsTest, AnUnclosedQuoteIsRefusedByTheRegister) {
  tree.AddTask("b", "b", TskWriter().Item('A', "'a@x.cz; b@y.cz").Item('D', "b.tlb,M"));
  BuildTaskRegister();
  EXPECT_EQ(TaskRegister.size(), 0u);
  EXPECT_EQ(Boxes().size(), 1u);
}

// The name of a task is its definition file's name without the extension:
// every file of the task is found by that name, so a dot inside the name
// keeps it whole rather than lending the task another definition's name.
TEST_F(DefinitionItemsTest, ADotInTheFileNameStaysInTheTaskName) {
  tree.AddTask("a", "vyk", TskWriter().Caption("Výkaz").Item('D', "vyk.tlb,M").Item('F', "dn"));
  tree.AddTask("a", "vyk.old", TskWriter().Caption("Stará kopie").Item('D', "old.tlb,M").Item('F', "dn"));
  tree.AddTask("b", "ucet.2024", TskWriter().Caption("Účet 2024").Item('D', "ucet.tlb,U").Item('F', "dn"));
  BuildTaskRegister();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  ASSERT_EQ(TaskRegister.size(), 3u);
  ASSERT_GT(RegNo("vyk"), 0);
  EXPECT_EQ(Cp1250ToUtf8(TaskRegister[RegNo("vyk") - 1].Caption), "Výkaz");
  ASSERT_GT(RegNo("vyk.old"), 0);
  EXPECT_EQ(Cp1250ToUtf8(TaskRegister[RegNo("vyk.old") - 1].Caption), "Stará kopie");
  const int ucet = RegNo("ucet.2024");
  ASSERT_GT(ucet, 0);
  EXPECT_EQ(TaskDefFileName(ucet), tree.base() + "b/ucet.2024.tsk");
  ReadTaskInfo(ucet, true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(Cp1250ToUtf8(TaskInfo.Caption), "Účet 2024");
  EXPECT_EQ(TaskInfoRightsFile(), tree.base() + "b/ucet.2024.tka");
  FreeTaskInfoLists(TaskInfo);
  std::string lib, module;
  ASSERT_TRUE(TaskLibraryOf("ucet.2024", lib, module)) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(lib, tree.base() + "b/ucet.tlb");
  EXPECT_EQ(module, "U");
  std::string def;
  uint16_t pos = 0;
  TaskDefPathOf("vyk", pos, def);
  EXPECT_EQ(def, tree.base() + "a/vyk.tsk");
}

}  // namespace
}  // namespace qvo
