/*
 * Checks CreateDirPath and MakeFolderPath against real folders under a temporary directory. Paths
 * go in as code page 1250 text, through Cz where they hold Czech letters, while the results are
 * looked up on disk under UTF-8 names. Failures come back in the global ErrorText, so the fixture
 * resets the failure state around each test to keep one test's text out of the next.
 */
#include "common/dirpath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
namespace fs = std::filesystem;

namespace {

class DirPath : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override { ResetFailureState(); }
  testkit::TempDir dir;
};

}  // namespace

TEST_F(DirPath, FromFilePathCreatesTheFoldersButNotTheFile) {
  // Both outputs start with wrong values, so the checks below prove that the call itself clears
  // the flag and the old text.
  bool cancelled = true;
  SetErrorText("stale");
  CreateDirPath(dir.path() + "a\\b/c.txt", true, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(ErrorText, "");
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  EXPECT_FALSE(fs::exists(dir / "a/b/c.txt"));
  // The case given is kept.
  CreateDirPath(dir.path() + "Mixed/Case\\", false, cancelled);
  EXPECT_TRUE(fs::is_directory(dir / "Mixed/Case"));
}

TEST_F(DirPath, CzechNamesAreCreatedInUtf8) {
  bool cancelled = false;
  CreateDirPath(dir.path() + Cz("účty/2024"), false, cancelled);
  EXPECT_EQ(ErrorText, "");
  EXPECT_TRUE(fs::is_directory(dir / "účty/2024"));
}

TEST_F(DirPath, ExistingLevelsAreMatchedWhateverTheirCase) {
  fs::create_directory(dir / "Data");
  bool cancelled = false;
  CreateDirPath(dir.path() + "DATA/sub", false, cancelled);
  EXPECT_EQ(ErrorText, "");
  EXPECT_TRUE(fs::is_directory(dir / "Data/sub"));
  EXPECT_FALSE(fs::exists(dir / "DATA"));
}

TEST_F(DirPath, DriveLetterGivesInvalidDriveAndCreatesNothing) {
  bool cancelled = true;
  // Without drive handling, "q:" would be an ordinary relative name here and a folder of that name
  // would appear in the working directory, which the last two checks rule out.
  CreateDirPath("q:\\a\\b\\c.txt", true, cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(ErrorText, Cz("Neplatný kód disku Q."));
  EXPECT_FALSE(fs::exists("q:"));
  EXPECT_FALSE(fs::exists("q:\\a"));
}

TEST_F(DirPath, LevelThatCannotBeMadeNamesTheFolder) {
  // A regular file occupies the first level, so the failure does not depend on permissions and
  // happens for root too.
  testkit::WriteWholeFile(dir / "file", "x");
  bool cancelled = false;
  CreateDirPath(dir.path() + "file/sub", false, cancelled);
  EXPECT_EQ(ErrorText, Cz("Rejstřík ~") + dir.path() + Cz("file~ nelze založit."));
  EXPECT_FALSE(fs::exists(dir / "file/sub"));
}

// A folder whose name holds a Czech letter, made once: every later call
// continues under it instead of failing to make it again.
TEST_F(DirPath, ExistingCzechLevelsAreContinued) {
  fs::create_directories(dir / "Účetní/program");
  const std::string base = dir.path() + Cz("Účetní/program/");
  bool cancelled = false;
  CreateDirPath(base + "demo/demo/", false, cancelled);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  EXPECT_TRUE(fs::is_directory(dir / "Účetní/program/demo/demo"));
  CreateDirPath(base + "demo/demo/", false, cancelled);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "");
  EXPECT_TRUE(MakeFolderPath(base + Cz("demo/účty")));
  EXPECT_TRUE(MakeFolderPath(base + Cz("demo/účty")));
  EXPECT_TRUE(fs::is_directory(dir / "Účetní/program/demo/účty"));
  // Only the folders asked for exist: nothing under a doubly converted name.
  size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // The five are Účetní, program, demo, the inner demo and účty.
  EXPECT_EQ(entries, 5u);
}
