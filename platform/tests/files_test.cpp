#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::platform;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

TEST(Files, DosCodesFromErrno) {
  TempDir d;
  EXPECT_EQ(DosErrorFromErrno(ENOENT, d / "missing.txt"), kDosFileNotFound);
  EXPECT_EQ(DosErrorFromErrno(ENOENT, d / "nodir/missing.txt"), kDosPathNotFound);
  EXPECT_EQ(DosErrorFromErrno(EACCES), kDosAccessDenied);
  EXPECT_EQ(DosErrorFromErrno(ENOSPC), kDosDiskWrite);
  EXPECT_EQ(DosErrorFromErrno(EROFS), kDosWriteProtected);
}

TEST(Files, RenameNeverOverwrites) {
  TempDir d;
  WriteWholeFile(d / "a", "new");
  WriteWholeFile(d / "b", "old");
  EXPECT_FALSE(RenameNoReplace(d / "a", d / "b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadWholeFile(d / "b"), "old");
  EXPECT_TRUE(RenameNoReplace(d / "a", d / "c"));
  EXPECT_EQ(ReadWholeFile(d / "c"), "new");
  EXPECT_FALSE(FileExists(d / "a"));
}

TEST(Files, RenameAcrossFileSystems) {
  // /dev/shm is a tmpfs on Linux; the test folder usually is not.
  if (!DirectoryExists("/dev/shm/")) GTEST_SKIP() << "no /dev/shm";
  TempDir d;
  std::string src = "/dev/shm/qvotest-" + std::to_string(::getpid());
  WriteWholeFile(src, "moved");
  ASSERT_TRUE(RenameNoReplace(src, d / "dest"));
  EXPECT_EQ(ReadWholeFile(d / "dest"), "moved");
  EXPECT_FALSE(FileExists(src));
}

TEST(Files, ResolvesCaseInsensitivelyIncludingCzechNames) {
  TempDir d;
  std::filesystem::create_directories(d.path() + "Data/Úlohy");
  WriteWholeFile(d.path() + "Data/Úlohy/Win31SGR.cri", "x");
  std::string internalBase = PathFromOs(d.path());
  EXPECT_EQ(ResolvePath(internalBase + Cz("DATA\\ÚLOHY\\win31sgr.CRI")),
            internalBase + Cz("Data/Úlohy/Win31SGR.cri"));
  // A missing last part keeps its spelling under the resolved folder.
  EXPECT_EQ(ResolvePath(internalBase + Cz("data/úlohy/new.txt")), internalBase + Cz("Data/Úlohy/new.txt"));
}

TEST(Files, ReplaceKeepsOldFileOnFailureAndLeavesNoTemporary) {
  TempDir d;
  WriteWholeFile(d / "state.ini", "old");
  ASSERT_TRUE(ReplaceFileContents(d / "state.ini", "new contents"));
  EXPECT_EQ(ReadWholeFile(d / "state.ini"), "new contents");
  EXPECT_FALSE(ReplaceFileContents(d / "missing-folder/state.ini", "x"));
  size_t count = 0;
  for (auto& e : std::filesystem::directory_iterator(d.path())) (void)e, ++count;
  EXPECT_EQ(count, 1u);
}

TEST(Files, TemporaryFilesArePrivate) {
  std::string dir = PrivateTempDir();
  ASSERT_FALSE(dir.empty());
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string f = MakeTempFile("QQQ", ".tmp");
  ASSERT_FALSE(f.empty());
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_NE(MakeTempFile("QQQ", ".tmp"), f);
}
