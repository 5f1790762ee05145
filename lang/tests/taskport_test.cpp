/*
 * Checks the two questions the installed language port answers about a stored module: do its
 * symbol states fit the current task, and have its stamped sources changed. The fixture installs
 * the port over freshly reset state and takes it down after each test.
 */
#include <gtest/gtest.h>

#include "common/condsym.h"
#include "common/failure.h"
#include "lang/preproc.h"
#include "lang/taskport.h"
#include "tasks/langport.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"

namespace qvo {
namespace {

class LangTaskPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    InstallLangTaskPort();
  }
  void TearDown() override {
    ResetLangPort();
    // A global pointer: left set, it would carry this test's symbols into the next one.
    CurrentTaskSymbols = nullptr;
    ResetTaskState();
  }
};

TEST_F(LangTaskPort, StoredSymbolStatesAreComparedWithTheCurrentTasks) {
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "dan";
  t->Period = "0912";
  SetCurrentTask(t);
  TCondSymbol mode;
  mode.name = "MODE_QVO";
  mode.defined = true;
  TCondSymbol task;
  task.name = "TASK_DAN";
  task.defined = true;
  EXPECT_TRUE(LangPort().ModuleSymbolsMatch({mode, task}));
  // One differing symbol is enough to fail the whole set, though MODE_QVO still matches.
  task.name = "TASK_OTHER";
  EXPECT_FALSE(LangPort().ModuleSymbolsMatch({mode, task}));
}

TEST_F(LangTaskPort, ChangedSourceMakesTheModuleStaleAMissingOneDoesNot) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "a.ssd", "*A;\nx\n");
  TSourceFileStamp s = MakeSourceFileStamp(dir / "a.ssd");
  // The stamp now holds a bare name, so the file is found through the folder given to
  // SourcesChanged.
  s.path = "a.ssd";
  const std::string bytes = s.Serialize();
  const std::vector<uint8_t> stamps(bytes.begin(), bytes.end());
  EXPECT_FALSE(LangPort().SourcesChanged(stamps, dir.path()));
  // Same length as before, 6 bytes, so size alone cannot show the change.
  testkit::WriteWholeFile(dir / "a.ssd", "*A;\ny\n");
  EXPECT_TRUE(LangPort().SourcesChanged(stamps, dir.path()));
  std::remove((dir / "a.ssd").c_str());
  EXPECT_FALSE(LangPort().SourcesChanged(stamps, dir.path()));
  // A source that now reads with an error has changed: the module is made
  // again and that reading reports the error.
  for (const char* text : {"*A;\n{ never closed\n", "*A;\n}\n", "*A;\n'over\nline'\n"}) {
    testkit::WriteWholeFile(dir / "a.ssd", text);
    EXPECT_TRUE(LangPort().SourcesChanged(stamps, dir.path())) << text;
    EXPECT_EQ(ErrorText, "") << text;
  }
}

}  // namespace
}  // namespace qvo
