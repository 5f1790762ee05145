// Tasks of a set may share one library in a folder beside theirs
// (D=..\spol\spol.tlb): activated, each reads its description from there,
// and its data stay in its own folder. A library that would lie outside the
// folder of the installed tasks keeps the task from being activated.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

testkit::CheckTask SharingTask(const std::string& name) {
  testkit::CheckTask t;
  t.name = name;
  t.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 10}};
  t.module.keys.push_back({"ICO", 8, 0});
  t.library = "..\\spol\\spol.tlb";
  return t;
}

class SharedLibrary : public ::testing::Test {
 protected:
  void TearDown() override { testkit::CheckTask::Deactivate(); }
  testkit::TempDir dir;
};

TEST_F(SharedLibrary, TasksReadTheirLibraryFromAFolderBesideTheirs) {
  testkit::CheckTask vyk = SharingTask("vyk"), vyk2 = SharingTask("vyk2");
  vyk.Write(dir.path());
  vyk2.Write(dir.path());
  ASSERT_TRUE(platform::FileExists(dir / "spol/spol.tlb"));
  ASSERT_TRUE(vyk.Activate(dir.path(), &vyk2)) << Cp1250ToUtf8(ErrorText + DataErrorText);
  ASSERT_EQ(ActiveTaskCount(), 2);
  for (uint16_t n = 1; n <= 2; ++n) {
    const TTaskRec* t = ActiveTask(n);
    EXPECT_EQ(t->LibraryPath, dir / (t->Name + "/../spol/spol.tlb"));
    EXPECT_TRUE(platform::FileExists(platform::ResolvePath(t->LibraryPath))) << t->Name;
  }
  TDataComplex* c = CurrentTask->Complex.get();
  ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", "00000001"}, {"NAZEV", "prvni"}}));
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  EXPECT_EQ(RecCount(c), 1);
  EXPECT_TRUE(platform::FileExists(dir / "vyk/vyk0712.tk3"));
  EXPECT_FALSE(platform::FileExists(dir / "spol/vyk0712.tk3"));
}

TEST_F(SharedLibrary, ALibraryOutsideTheInstalledTasksKeepsTheTaskInactive) {
  testkit::CheckTask vyk = SharingTask("vyk");
  vyk.Write(dir.path());
  // The same definition naming a library above the folder of the tasks.
  const std::string tsk = dir / "vyk/vyk.tsk";
  std::string text = testkit::ReadWholeFile(tsk);
  for (size_t at; (at = text.find("..\\spol\\spol.tlb")) != std::string::npos;)
    text.replace(at, 16, "..\\..\\spol.tlb");
  testkit::WriteWholeFile(tsk, text);
  EXPECT_FALSE(vyk.Activate(dir.path()));
  EXPECT_FALSE(CurrentTask && CurrentTask->Complex);
}

}  // namespace
}  // namespace qvo
