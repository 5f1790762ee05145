#include "shell/folderlock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
using qvo::testkit::TempDir;

namespace {

// Whether another process can take the lock of Folder (its exit code says).
bool AnotherRunLocks(const std::string& folder) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(LockUserFolder(folder) ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class UserFolderLock : public ::testing::Test {
 protected:
  void TearDown() override {
    UnlockUserFolders();
    ResetFailureState();
  }
  TempDir dir;
};

}  // namespace

// A second run on the folder is refused, saying so in Czech, while the first
// holds it; once the first has ended the folder is free again.
TEST_F(UserFolderLock, ASecondRunOnTheFolderIsRefusedWhileTheFirstHoldsIt) {
  const std::string folder = dir.path();
  ASSERT_TRUE(LockUserFolder(folder));
  EXPECT_TRUE(LockUserFolder(folder));  // this run holds it already
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_FALSE(AnotherRunLocks(folder));
  TempDir other;
  EXPECT_TRUE(AnotherRunLocks(other.path()));
  UnlockUserFolders();
  EXPECT_TRUE(AnotherRunLocks(folder));
}

// The refusal names the folder, also one deeper than a box's 255 bytes whose
// names hold Czech letters and a '~': the name gives way, not the words.
TEST_F(UserFolderLock, TheRefusalNamesTheFolderAndACrashLeavesNoLock) {
  std::string deep = dir.path() + Cz("Účetní ~data");
  for (int n = 1; deep.size() < 240; ++n) deep += Cz("/dlouhá složka ") + std::to_string(n);
  deep += "/";
  std::filesystem::create_directories(Cp1250ToUtf8(deep));
  for (const std::string& folder : {dir.path(), deep}) {
    SCOPED_TRACE(Cp1250ToUtf8(folder));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
      const char held = LockUserFolder(folder) ? 'y' : 'n';
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(LockUserFolder(folder));
    const std::string shown = ShownText(ErrorText);
    const std::string words = Cz(" právě používá jiné spuštění programu Qvo. Toto spuštění v ní nic nezměnilo a končí.");
    if (folder.size() < 100) {
      EXPECT_EQ(shown, Cz("Složku ") + folder + words);
    } else {
      EXPECT_LE(ErrorText.size(), 255u);
      EXPECT_TRUE(shown.starts_with(Cz("Složku /"))) << Cp1250ToUtf8(shown);
      EXPECT_TRUE(shown.ends_with("/" + words)) << Cp1250ToUtf8(shown);
    }
    ErrorText.clear();
    // A run that crashes leaves no lock behind.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(LockUserFolder(folder));
    EXPECT_TRUE(ErrorText.empty());
    UnlockUserFolders();
  }
}

// A folder where no lock file can be made is not refused by the lock.
TEST_F(UserFolderLock, AFolderWithoutALockFileIsNotRefused) {
  EXPECT_TRUE(LockUserFolder(dir.path() + "nowhere/"));
  EXPECT_TRUE(ErrorText.empty());
}
