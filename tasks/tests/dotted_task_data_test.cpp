// A task whose data name holds a '.' ("d.vo") keeps each period's
// statements in a complex of their own: the name's dot is part of the
// name, never the start of an extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "db/engine_files.h"
#include "db/recordlayer.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "tasks/taskreg.h"
#include "tasks/taskrec.h"
#include "testkit/check_task.h"
#include "testkit/process.h"

namespace qvo {
namespace {

testkit::CheckTask DottedTask(const std::string& period) {
  testkit::CheckTask t;
  t.name = "d.vo";
  t.period = period;
  t.fields = {{"ICO", 'C', 8}, {"NAZEV", 'C', 10}};
  t.module.keys.push_back({"ICO", 8, 0});
  return t;
}

class DottedTaskData : public ::testing::Test {
 protected:
  void TearDown() override {
    testkit::CheckTask::Deactivate();
    SetDefinitionReaderMaker(nullptr);
    SetDefinitionModuleFinder(nullptr);
  }
  // Activates the task in Period and adds one statement of Ico to it; the
  // count of statements the period held before.
  void AddIn(const std::string& period, const std::string& ico, int& before) {
    testkit::CheckTask t = DottedTask(period);
    t.Write(dir.path());
    ASSERT_TRUE(t.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
    TDataComplex* c = CurrentTask->Complex.get();
    before = RecCount(c);
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", ico}, {"NAZEV", "x"}}) && testkit::CheckTask::Commit(c))
        << Cp1250ToUtf8(DataErrorText);
    testkit::CheckTask::Deactivate();
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(DottedTaskData, EachPeriodKeepsItsStatementsInItsOwnFiles) {
  int before = -1;
  ASSERT_NO_FATAL_FAILURE(AddIn("0712", "00000001", before));
  EXPECT_EQ(before, 0);
  ASSERT_NO_FATAL_FAILURE(AddIn("0801", "00000002", before));
  EXPECT_EQ(before, 0) << "the second period found the first one's statement";
  const std::string task = dir / "d.vo/";
  for (const char* name : {"d.vo0712.tk3", "d.vo0712.tkx", "d.vo0712.tkd", "d.vo0801.tk3", "d.vo0801.tkx"})
    EXPECT_TRUE(platform::FileExists(task + name)) << name;
  for (const char* name : {"d.tk3", "d.tkx", "d.tkd"}) EXPECT_FALSE(platform::FileExists(task + name)) << name;
  // Each period opened again holds its own statement alone.
  for (const char* period : {"0801", "0712"}) {
    testkit::CheckTask t = DottedTask(period);
    t.Write(dir.path());  // the library's module of this period
    ASSERT_TRUE(t.Activate(dir.path())) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(RecCount(CurrentTask->Complex.get()), 1) << period;
    testkit::CheckTask::Deactivate();
  }
}

// The names each task's files take: a data name without a '.' keeps the
// names it always had (files on disk rely on them), one with a '.' keeps
// it whole in every name.
TEST(DottedTaskNames, EveryNameKeepsTheWholeDataName) {
  struct Case {
    std::string dataSpec, baseName, fileDir, period;
    std::string list, data, index, description;
  } cases[] = {
      {"/u/vyk", "vyk", "", "0712", "/u/vyk0712", "/u/vyk0712.tk3", "/u/vyk0712.tkx", "/u/vyk0712.tkd"},
      {"/u/vyk", "vyk", "", "", "/u/vyk", "/u/vyk.tk3", "/u/vyk.tkx", "/u/vyk.tkd"},
      {"/u/vyk", "vyk", "/idx/", "0712", "/u/vyk0712;/idx/vyk0712", "/u/vyk0712.tk3", "/idx/vyk0712.tkx",
       "/u/vyk0712.tkd"},
      {"/jinde/Vyk", "vyk", "", "0712", "/jinde/Vyk0712", "/jinde/vyk0712.tk3", "/jinde/vyk0712.tkx",
       "/jinde/vyk0712.tkd"},
      {"/u/vyk.24/vyk", "vyk", "", "0712", "/u/vyk.24/vyk0712", "/u/vyk.24/vyk0712.tk3", "/u/vyk.24/vyk0712.tkx",
       "/u/vyk.24/vyk0712.tkd"},
      {"/u/d.vo", "d.vo", "", "0712", "/u/d.vo0712.tk3", "/u/d.vo0712.tk3", "/u/d.vo0712.tkx", "/u/d.vo0712.tkd"},
      {"/u/d.vo", "d.vo", "", "", "/u/d.vo.tk3", "/u/d.vo.tk3", "/u/d.vo.tkx", "/u/d.vo.tkd"},
      {"/u/D.Vo", "d.vo", "", "0712", "/u/d.vo0712.tk3", "/u/d.vo0712.tk3", "/u/d.vo0712.tkx", "/u/d.vo0712.tkd"},
      {"/u/d.vo", "d.vo", "/idx/", "0712", "/u/d.vo0712.tk3;/idx/d.vo0712.tkx", "/u/d.vo0712.tk3",
       "/idx/d.vo0712.tkx", "/u/d.vo0712.tkd"},
      // A longer data name names the data whole, its first four letters the index.
      {"/u/ab.cde", "ab.c", "/u/", "0712", "/u/ab.cde0712.tk3;/u/ab.c0712.tkx", "/u/ab.cde0712.tk3",
       "/u/ab.c0712.tkx", "/u/ab.cde0712.tkd"},
  };
  for (const Case& c : cases) {
    TTaskRec t;
    t.DataDir = "/u/";
    t.DataSpec = c.dataSpec;
    t.DataBaseName = c.baseName;
    t.DataFileDir = c.fileDir;
    t.Period = c.period;
    const std::string list = TaskComplexNameList(t);
    EXPECT_EQ(list, c.list) << c.dataSpec;
    // The names the engine makes of the list's words.
    const std::string data = ExtractWordStr(1, list, ";"), index = ExtractWordStr(2, list, ";");
    EXPECT_EQ(ForceFileExt(data, kExtData), c.data) << c.dataSpec;
    EXPECT_EQ(ForceFileExt(index.empty() ? data : index, kExtIndex), c.index) << c.dataSpec;
    EXPECT_EQ(ForceFileExt(data, "tkd"), c.description) << c.dataSpec;
    EXPECT_EQ(ForceFileExt(ForceFileExt(data, kExtData), kExtJournal),
              c.data.substr(0, c.data.size() - 3) + std::string(kExtJournal))
        << c.dataSpec;
  }
}

// The one complex the old naming left for every period ("d.tk3") stays as
// it is: the user is told once where it lies, no period takes it. The text
// keeps both names whole in their ends, in a folder however deep.
TEST_F(DottedTaskData, TheComplexOnceSharedByEveryPeriodIsLeftAndToldOnce) {
  for (const std::string sub : {std::string(), std::string(120, 'p') + "/"}) {
    SCOPED_TRACE(sub);
    testkit::TempDir here;
    const std::string task = here / "d.vo/";
    testkit::CheckTask t = DottedTask("0712");
    if (!sub.empty()) t.dataItem = sub.substr(0, sub.size() - 1) + "\\d.vo";
    t.Write(here.path());
    const std::string shared = "not a complex of any period";
    testkit::WriteWholeFile(task + sub + "d.tk3", shared);
    ui.Clear();
    for (const auto& [period, ico] : {std::pair{"0801", "00000002"}, std::pair{"0712", "00000001"}}) {
      t.period = period;
      t.Write(here.path());
      ASSERT_TRUE(t.Activate(here.path())) << Cp1250ToUtf8(DataErrorText);
      TDataComplex* c = CurrentTask->Complex.get();
      EXPECT_EQ(RecCount(c), 0) << period;
      ASSERT_TRUE(testkit::CheckTask::Add(c, {{"ICO", ico}, {"NAZEV", "x"}}) && testkit::CheckTask::Commit(c));
      testkit::CheckTask::Deactivate();
    }
    const std::vector<std::string> boxes = ui.MessageTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("d.tk3 "), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(" d.vo "), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("d.vo0801.tk3)."), std::string::npos) << boxes[0];
    if (sub.empty()) EXPECT_NE(boxes[0].find(task + "d.tk3"), std::string::npos) << boxes[0];
    EXPECT_EQ(testkit::ReadWholeFile(task + sub + "d.tk3"), shared);
  }
}

}  // namespace
}  // namespace qvo
