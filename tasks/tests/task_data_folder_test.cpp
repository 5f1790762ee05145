// A task whose data item names a folder below the task's (F=data\vyk) keeps
// its data and index there: the structure load, the attach and the batch
// locks look for one and the same complex.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/helpline.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/batchlocks.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

testkit::CheckTask DataTask(const std::string& dataItem) {
  testkit::CheckTask t;
  t.name = "vyk";
  t.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 10}};
  t.module.keys.push_back({"ICO", 8, 0});
  t.dataItem = dataItem;
  return t;
}

bool AddTwo() {
  TDataComplex* c = CurrentTask->Complex.get();
  return testkit::CheckTask::Add(c, {{"ICO", "00000001"}, {"NAZEV", "prvni"}}) &&
         testkit::CheckTask::Add(c, {{"ICO", "00000002"}, {"NAZEV", "druhy"}}) && testkit::CheckTask::Commit(c);
}

class TaskDataFolder : public ::testing::Test {
 protected:
  void TearDown() override { testkit::CheckTask::Deactivate(); }
  testkit::TempDir dir;
};

TEST_F(TaskDataFolder, DataMovedIntoTheFolderTheDataItemNamesAreFoundThere) {
  testkit::CheckTask plain = DataTask("");
  plain.Write(dir.path());
  ASSERT_TRUE(plain.Activate(dir.path()));
  ASSERT_TRUE(AddTwo()) << Cp1250ToUtf8(DataErrorText);
  testkit::CheckTask::Deactivate();
  // The data and its index go to data/, as a respondent keeping them apart
  // would move them, and the definition names that folder.
  const std::string task = dir / "vyk/";
  ASSERT_EQ(::mkdir((task + "data").c_str(), 0755), 0);
  for (const char* ext : {".tk3", ".tkx", ".tkd"}) {
    const std::string from = task + "vyk0712" + ext;
    if (platform::FileExists(from))
      ASSERT_EQ(std::rename(from.c_str(), (task + "data/vyk0712" + ext).c_str()), 0) << ext;
  }
  const std::string indexBefore = testkit::ReadWholeFile(task + "data/vyk0712.tkx");
  testkit::CheckTask moved = DataTask("data\\vyk");
  moved.Write(dir.path());
  ASSERT_TRUE(moved.Activate(dir.path()));
  EXPECT_EQ(RecCount(CurrentTask->Complex.get()), 2);
  EXPECT_EQ(TaskComplexNameList(*CurrentTask), task + "data/vyk0712;" + task + "data/vyk0712");
  testkit::CheckTask::Deactivate();
  EXPECT_FALSE(platform::FileExists(task + "vyk0712.tk3"));
  EXPECT_FALSE(platform::FileExists(task + "vyk0712.tkx"));
  EXPECT_EQ(testkit::ReadWholeFile(task + "data/vyk0712.tkx").size(), indexBefore.size());
}

// A data folder whose letter case differs from the one the data item
// names: the task finds its statements there, and no empty complex is made
// in a folder of the item's case.
TEST_F(TaskDataFolder, DataInAFolderOfAnotherLetterCaseAreFoundThere) {
  testkit::CheckTask plain = DataTask("");
  plain.Write(dir.path());
  ASSERT_TRUE(plain.Activate(dir.path()));
  ASSERT_TRUE(AddTwo()) << Cp1250ToUtf8(DataErrorText);
  testkit::CheckTask::Deactivate();
  const std::string task = dir / "vyk/";
  ASSERT_EQ(::mkdir((task + "Data").c_str(), 0755), 0);
  for (const char* ext : {".tk3", ".tkx", ".tkd"}) {
    const std::string from = task + "vyk0712" + ext;
    if (platform::FileExists(from))
      ASSERT_EQ(std::rename(from.c_str(), (task + "Data/vyk0712" + ext).c_str()), 0) << ext;
  }
  testkit::CheckTask moved = DataTask("DATA\\vyk");
  moved.Write(dir.path());
  // Only the folder on disk, as the respondent named it.
  ::rmdir((task + "DATA").c_str());
  ASSERT_TRUE(moved.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(CurrentTask->Complex.get()), 2);
  testkit::CheckTask::Deactivate();
  // Asked of the file system as it is: the file layer would find Data.
  EXPECT_FALSE(std::filesystem::exists(task + "DATA"));
  EXPECT_FALSE(platform::FileExists(task + "vyk0712.tk3"));
}

TEST_F(TaskDataFolder, ANewTaskMakesItsDataInTheFolderTheDataItemNames) {
  const std::string task = dir / "vyk/";
  testkit::CheckTask t = DataTask("data\\vyk");
  t.Write(dir.path());
  // The test kit makes the folder the item names, as a package carries it.
  ASSERT_TRUE(platform::DirectoryExists(task + "data"));
  ASSERT_TRUE(t.Activate(dir.path()));
  ASSERT_TRUE(AddTwo()) << Cp1250ToUtf8(DataErrorText);
  testkit::CheckTask::Deactivate();
  EXPECT_TRUE(platform::FileExists(task + "data/vyk0712.tk3"));
  EXPECT_FALSE(platform::FileExists(task + "vyk0712.tk3"));
  ASSERT_TRUE(t.Activate(dir.path()));
  EXPECT_EQ(RecCount(CurrentTask->Complex.get()), 2);
}

// A data item longer than four letters names its data file whole (its
// first four letters name only the index): a TK2 task's data are found,
// none are made beside them.
TEST_F(TaskDataFolder, ALongDataItemNamesItsDataWhole) {
  testkit::CheckTask t = DataTask("");
  t.name = "abcde";
  t.tk2 = true;
  t.Write(dir.path());
  ASSERT_TRUE(t.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(AddTwo()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(CurrentTask->Complex->Kind, "tk2");
  testkit::CheckTask::Deactivate();
  ASSERT_TRUE(t.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(CurrentTask->Complex.get()), 2);
  const std::string task = dir / "abcde/";
  for (const char* ext : {".tk2", ".tk3"}) EXPECT_FALSE(platform::FileExists(task + "abcd0712" + ext)) << ext;
}

// The help line names the data being attached as they stand, a '~' of the
// folder's name included.
TEST_F(TaskDataFolder, TheAttachLineShowsAFolderWithATildeWhole) {
  const std::string base = dir / "a~b/";
  ASSERT_TRUE(std::filesystem::create_directories(base));
  testkit::CheckTask t = DataTask("");
  t.Write(base);
  std::vector<std::string> seen;
  RegisterHelpLine([&seen](const std::string& line) { seen.push_back(line); });
  const bool active = t.Activate(base);
  RegisterHelpLine(nullptr);
  ASSERT_TRUE(active) << Cp1250ToUtf8(DataErrorText);
  const std::string head = Cz("Připojování DB - ");
  std::vector<std::string> attach;
  for (const std::string& line : seen)
    if (line.rfind(head, 0) == 0) attach.push_back(line);
  ASSERT_FALSE(attach.empty());
  for (const std::string& line : attach) EXPECT_NE(line.find(base + "vyk/"), std::string::npos) << line;
}

}  // namespace
}  // namespace qvo
