#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tasks/rights.h"
#include "tasks/structure.h"
#include "tasks/tests/taskreg_fixture.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;
using testkit::TkaBuilder;
using testkit::TskWriter;

class TaskRightsTest : public TaskTreeFixture {
 protected:
  void SetUp() override {
    TaskTreeFixture::SetUp();
    PlatformSettings.NetUserGroup = "UCTO";
    tree.AddTask("uc", "ucet", TskWriter());
    tree.AddTask("ci", "ciselnik", TskWriter());
  }
  TTaskRec& Make(const TaskBuilder& b) {
    BuildTaskRegister();
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "ucet";
    t->DataKind = kDataTk3;
    b.Build(t->Descr);
    t->Descr.PrepareBindings();
    MakeZeroFieldTable(*t);
    LoadDescription(*t, true);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    SetCurrentTask(t);
    return *t;
  }
};

TEST_F(TaskRightsTest, RightsComeFromTheFilesOfTheSourceTasks) {
  tree.AddRights("uc", "ucet", TkaBuilder().Field("A", 1).Field("NAZ", 2).Group("UCTO", 1, {{1, 3}}).Group("JINA", 3));
  tree.AddRights("ci", "ciselnik", TkaBuilder().Field("NAZEV", 1).Group("UCTO", 0, {{1, 1}}));
  TaskBuilder b;
  b.Field("A", 'C', 3).Field("B", 'I');                           // items 2, 3
  b.Relation('R', "NAZ", "B.NAZEV", "ciselnik", 'C', 20, 0, 2);   // item 4, key A
  TTaskRec& t = Make(b);
  ComputeTaskRights(&t);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(t.GroupRights, 1);  // the user's group's task flags
  EXPECT_EQ(t.ItemCount, 4);    // D 2 + T 1 + L 1
  EXPECT_EQ(t.ItemNames, (std::vector<std::string>{"A", "B", "NAZ", "NAZEV"}));
  // Every item starts with all four rights; a name the rights file does not
  // know gets 255; relation items carry bit 7, others never.
  EXPECT_EQ(t.ItemRights, (std::vector<uint8_t>{0x0F, 0x7F, 0x8F, 0x8F}));
}

// The rules file beside the task's rights file takes its rights away from
// the active task too, not only from the definition read at activation.
TEST_F(TaskRightsTest, TheRulesFileReachesTheTasksRights) {
  tree.AddRights("uc", "ucet", TkaBuilder().Field("A", 1).Group("UCTO", 3).Group("JINA", 3));
  tree.AddRules("uc", "ucet", "GROUPS=UCTO;GLB=NODELETE;\r\n");
  TaskBuilder b;
  b.Field("A", 'C', 3);
  TTaskRec& t = Make(b);
  ComputeTaskRights(&t);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(t.GroupRights, 1);  // append kept, delete taken away
  PlatformSettings.NetUserGroup = "JINA";
  ComputeTaskRights(&t);
  EXPECT_EQ(t.GroupRights, 3);  // another group keeps both
  EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(TaskRightsTest, LinkedFilesThatFailOrAreMissingChangeNothing) {
  tree.AddRights("uc", "ucet", TkaBuilder().Field("A", 1).Group("SPRAVA", 2));
  tree.AddFile("ci", "ciselnik.tka", "TKA\x01\x00 damaged");
  TaskBuilder b;
  b.Field("A", 'C', 3);
  b.Relation('E', "NAZ", "B.NAZEV", "ciselnik", 'C', 20, 0, 2);
  TTaskRec& t = Make(b);
  ComputeTaskRights(&t);
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_EQ(t.GroupRights, 255);  // the user's group is not in the file
  EXPECT_EQ(t.ItemRights, (std::vector<uint8_t>{0x0F, 0x8F, 0x8F}));
  // The linked task's damaged file was only read: no question, kept as it is.
  EXPECT_TRUE(ui.shown().empty() || ui.shown()[0].kind != ui::Shown::YesNo);
  EXPECT_EQ(testkit::ReadWholeFile(tree.base() + "ci/ciselnik.tka"), std::string("TKA\x01\x00 damaged"));
}

TEST_F(TaskRightsTest, ACycleOfDependenciesEndsTheSettling) {
  TaskBuilder b;
  b.Field("A", 'C', 3);
  b.Relation('R', "R1", "B.X", "ciselnik", 'C', 4, 0, 4);  // item 3 keyed by item 4
  b.Relation('R', "R2", "B.Y", "ciselnik", 'C', 4, 0, 3);  // item 4 keyed by item 3
  TTaskRec& t = Make(b);
  ComputeTaskRights(&t);
  EXPECT_TRUE(ErrorText.empty());
  ASSERT_EQ(t.ItemRights.size(), 5u);
  EXPECT_EQ(t.ItemRights[1], 0x8F);
  EXPECT_EQ(t.ItemRights[2], 0x8F);
  // Computing rights only reads rights files (the task's own one is made
  // when its definition is read): nothing was created.
  struct stat st {};
  EXPECT_NE(::stat((tree.base() + "uc/ucet.tka").c_str(), &st), 0);
  EXPECT_NE(::stat((tree.base() + "ci/ciselnik.tka").c_str(), &st), 0);
  FreeItemRights(&t);
  EXPECT_TRUE(t.ItemRights.empty());
  EXPECT_FALSE(t.HasItemNames);
}

// A dBASE-style task whose description begins with a relation item: its
// own items still take the rights of its own file (its data are the
// task's own, not a table it links to), and the computation goes on.
TEST_F(TaskRightsTest, TheTasksOwnFileAppliesWhateverItsFirstItem) {
  tree.AddRights("uc", "ucet", TkaBuilder().Field("A", 1).Field("NAZ", 2).Group("UCTO", 1, {{1, 3}}));
  TaskBuilder b;
  b.Relation('R', "NAZ", "B.NAZEV", "ciselnik", 'C', 20, 0, 3);  // item 2, keyed by A
  b.Field("A", 'C', 3);                                           // item 3
  TTaskRec& t = Make(b);
  t.DataKind = kDataDbf;
  ComputeTaskRights(&t);
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(t.GroupRights, 1);
  EXPECT_EQ(t.ItemNames, (std::vector<std::string>{"NAZ", "A", "NAZEV"}));
  EXPECT_EQ(t.ItemRights, (std::vector<uint8_t>{0x8F, 0x0F, 0x8F}));
}

}  // namespace
}  // namespace qvo
