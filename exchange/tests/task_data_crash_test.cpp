// The restore and the backup under a crash: a child process (the road
// tools) is killed by SIGKILL at a named point; after the next activation
// every task holds exactly its old records or its new ones, all tasks of
// one generation, and a killed backup leaves no backup file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "db/engine.h"
#include "db/recordlayer.h"
#include "exchange/backup.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "tasks/taskrec.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;

class TaskDataCrash : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    second = testkit::StatementTask("dvo", Opts().Plain().NoCisobd());
    second.tk2 = true;
    // Text fields only: a blank record's B byte would come back as a blank.
    ASSERT_NO_FATAL_FAILURE(Install(testkit::StatementTask("vyk", Opts().Plain()), &second));
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
  }
  void AddTo(uint16_t n, const std::vector<std::pair<std::string, std::string>>& statements) {
    SetCurrentTask(ActiveTask(n));
    Add(statements);
    SetCurrentTask(ActiveTask(1));
  }
  // Every task's records, whole, task after task.
  std::vector<std::vector<std::string>> Generation() {
    std::vector<std::vector<std::string>> g;
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) {
      SetCurrentTask(ActiveTask(n));
      TDataComplex* c = Complex();
      g.emplace_back();
      for (GoTop(c); !c->AtEnd; GoNext(c))
        g.back().emplace_back(reinterpret_cast<const char*>(c->Buffer), size_t(c->RecordLength()));
    }
    SetCurrentTask(ActiveTask(1));
    return g;
  }
  int Run(const std::vector<std::string>& argv, const std::string& killAt) {
    setenv("QVO_KILL_AT", killAt.c_str(), 1);
    std::string out;
    const int rc = testkit::RunProcess(argv, &out);
    unsetenv("QVO_KILL_AT");
    return rc;
  }
  testkit::CheckTask second;
};

TEST_F(TaskDataCrash, AKilledRestoreLeavesOneGeneration) {
  AddTo(1, {{"00000001", "1203"}, {"00000002", "1203"}, {"00000003", "1204"}});
  AddTo(2, {{"10000001", "1203"}, {"10000002", "1203"}});
  std::string backup = BackupFileName(ActiveTask(1)->DataDir);
  bool cancelled = false;
  ASSERT_TRUE(WriteBackupFile(backup, false, cancelled)) << Cp1250ToUtf8(ErrorText);
  const auto fresh = Generation();
  // The old generation: other records in both tasks.
  AddTo(1, {{"00000009", "1203"}});
  AddTo(2, {{"10000009", "1203"}});
  const auto old = Generation();
  const std::string saved = dir.path() + "saved/";
  testkit::CheckTask::Deactivate();
  fs::create_directories(saved);
  for (const char* task : {"vyk", "dvo"}) fs::copy(dir.path() + task, saved + task, fs::copy_options::recursive);

  struct Case {
    std::string point;
    bool newData;
  };
  // Points in order: after the check (the swap record written), between the
  // renames of a task's files, after each reset, amid the records of the
  // first and of the second task, and after the commit.
  const std::vector<Case> cases = {{"swap-record", false}, {"set-aside#1", false}, {"set-aside#3", false},
                                   {"reset#1", false},     {"reset#2", false},     {"records#2", false},
                                   {"records#4", false},   {"commit", true},       {"", true}};
  // The same with the first task's data and index named in capitals, as a
  // copy from a system that does not tell cases apart leaves them.
  for (const bool capitals : {false, true})
  for (const Case& k : cases) {
    SCOPED_TRACE(k.point + (capitals ? ", files in capitals" : ""));
    for (const char* task : {"vyk", "dvo"}) {
      fs::remove_all(dir.path() + task);
      fs::copy(saved + task, dir.path() + task, fs::copy_options::recursive);
    }
    if (capitals)
      for (const char* ext : {".tk3", ".tkx"}) {
        std::string upper = std::string("vyk0712") + ext;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        fs::rename(dir.path() + "vyk/vyk0712" + ext, dir.path() + "vyk/" + upper);
      }
    const int rc = Run({QVO_RESTORE_ROAD, dir.path(), backup, "vyk.0712", "dvo.0712"}, k.point);
    EXPECT_EQ(rc, k.point.empty() ? 0 : 128 + SIGKILL);
    ASSERT_TRUE(primary.Activate(dir.path(), &second));
    EXPECT_EQ(Generation(), k.newData ? fresh : old);
    EXPECT_FALSE(fs::exists(dir.path() + "TOSKDATA.SWP"));
    testkit::CheckTask::Deactivate();
  }
  ASSERT_TRUE(primary.Activate(dir.path(), &second));
}

TEST_F(TaskDataCrash, AKilledBackupLeavesNoBackupFile) {
  AddTo(1, {{"00000001", "1203"}, {"00000002", "1203"}, {"00000003", "1204"}});
  testkit::CheckTask::Deactivate();
  const std::string out = dir.path() + "out/";
  fs::create_directories(out);
  EXPECT_EQ(Run({QVO_BACKUP_ROAD, dir.path(), out, "vyk.0712", "dvo.0712"}, "backup-records#2"), 128 + SIGKILL);
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string().rfind("ZALOHADAT_", 0), 0u) << e.path();
  // The same run without the kill makes the backup.
  EXPECT_EQ(Run({QVO_BACKUP_ROAD, dir.path(), out, "vyk.0712", "dvo.0712"}, ""), 0);
  EXPECT_TRUE(fs::exists(out + "ZALOHADAT_0001.000"));
  ASSERT_TRUE(primary.Activate(dir.path(), &second));
}


// A companion task of the older data kind whose data file is named in
// capitals: the opening takes that file as the structure load does, so the
// task works on its own records with no text, and the program goes on.
// Before, the opening missed the file and made the data anew in the newer
// kind, which was then refused for its record length.
TEST_F(TaskDataCrash, DataOfTheOlderKindNamedInCapitalsAreOpenedAndTheProgramGoesOn) {
  // The child starts the test binary afresh: a child forked beside the
  // threads an earlier test left could wait for ever on a lock one of them held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testkit::CheckTask::Deactivate();
  EXPECT_EXIT(
      {
        testkit::CheckTask vyk = testkit::StatementTask("vyk", Opts().Plain());
        // The data file in capitals: the structure load and the opening of
        // the complex both find the older kind's file whatever its case.
        testkit::CheckTask abcde = testkit::StatementTask("abcde", Opts().Plain().NoCisobd());
        abcde.tk2 = true;
        abcde.dataItem = "ABCDE";
        vyk.Write(dir.path());
        abcde.Write(dir.path());
        ui::ScriptedUi shown;
        vyk.Activate(dir.path(), &abcde);
        for (const std::string& t : shown.MessageTexts()) std::fprintf(stderr, "%s\n", t.c_str());
        const bool quiet = shown.MessageTexts().empty() && DataErrorText.empty();
        const TTaskRec* t = ActiveTaskCount() == 2 ? ActiveTask(2) : nullptr;
        if (t && t->Complex && t->Complex->FileBlock)
          std::fprintf(stderr, "%s: %s\n", t->Name.c_str(), BTDataFileName(t->Complex->FileBlock).c_str());
        // Closed before the exit, so that the leak check of the child finds nothing open.
        testkit::CheckTask::Deactivate();
        std::exit(quiet ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "abcde: .*abcde/abcde0712.tk2");
}

}  // namespace
}  // namespace qvo
