#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/killpoint.h"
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

// A file marked read-only is not replaced, though its folder would let the
// rename through (root included: the mode says read-only); the file stays
// as it was and no temporary is left.
TEST(Files, AReadOnlyFileIsNotReplaced) {
  TempDir d;
  const std::string path = d / "QVO.PCF";
  for (int mode : {0444, 0400, 0555}) {
    WriteWholeFile(path, "old");
    ::chmod(path.c_str(), mode_t(mode));
    errno = 0;
    EXPECT_FALSE(ReplaceFileContents(path, "new")) << std::oct << mode;
    EXPECT_EQ(errno, EACCES) << std::oct << mode;
    EXPECT_FALSE(ReplaceFileContents(path, "new", 0600)) << std::oct << mode;
    EXPECT_EQ(ReadWholeFile(path), "old") << std::oct << mode;
    ::chmod(path.c_str(), 0644);
  }
  EXPECT_TRUE(ReplaceFileContents(path, "new"));
  EXPECT_EQ(ReadWholeFile(path), "new");
  size_t count = 0;
  for (auto& e : std::filesystem::directory_iterator(d.path())) (void)e, ++count;
  EXPECT_EQ(count, 1u);
}

// The temporary file has the final mode before it holds a byte; a failed
// write leaves the old file and no temporary; a named temporary file that is
// not committed stays for its caller.
TEST(Files, AWholeFileIsWrittenWholeOrNotAtAll) {
  TempDir d;
  const std::string path = d / "QVO.PCF";
  WriteWholeFile(path, "old");
  ::chmod(path.c_str(), 0644);
  struct stat st;
  for (int mode : {0600, 0640}) {
    TWholeFile f;
    ASSERT_TRUE(f.Create(path, mode));
    ASSERT_EQ(::stat(f.TempPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, unsigned(mode));
    EXPECT_EQ(st.st_size, 0);
    ASSERT_TRUE(f.Write("new " + std::to_string(mode)));
    ASSERT_TRUE(f.Commit());
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, unsigned(mode));
    EXPECT_EQ(ReadWholeFile(path), "new " + std::to_string(mode));
  }
  // The old file's mode is kept unless one is given.
  ASSERT_TRUE(ReplaceFileContents(path, "kept"));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  bool ok = true;
  testkit::WithFileSizeLimit(10, [&] { ok = ReplaceFileContents(path, std::string(100, 'x')); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(ReadWholeFile(path), "kept");
  {
    TWholeFile f;
    ASSERT_TRUE(f.Create(path));
    ASSERT_TRUE(f.Write("never committed"));
  }
  size_t count = 0;
  for (auto& e : std::filesystem::directory_iterator(d.path())) (void)e, ++count;
  EXPECT_EQ(count, 1u);

  {
    TWholeFile f;
    ASSERT_TRUE(f.Create(path, kKeepMode, d / "QVO.TMP"));
    ASSERT_TRUE(f.Write("partial"));
    f.Abandon();
  }
  EXPECT_EQ(ReadWholeFile(d / "QVO.TMP"), "partial");
  EXPECT_EQ(ReadWholeFile(path), "kept");
  TWholeFile f;
  ASSERT_TRUE(f.Create(path, kKeepMode, d / "QVO.TMP"));
  ASSERT_TRUE(f.Write("whole"));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(ReadWholeFile(path), "whole");
  EXPECT_FALSE(std::filesystem::exists(d / "QVO.TMP"));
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

// Random bytes come from getrandom, from the random device where the kernel
// refuses getrandom, or not at all (false, the device's errno) when the
// device cannot be opened or read either; never an endless wait.
TEST(Files, RandomBytesFromTheKernelOrTheDevice) {
  const struct {
    int refused;      // getrandom's errno, 0 when it runs
    long failAt;      // the device's file call that fails, 0 for none
    int err;          // its errno
    bool ok;
  } cases[] = {
      {0, 0, 0, true},          {ENOSYS, 0, 0, true},     {EPERM, 0, 0, true},
      {EPERM, 1, EMFILE, false}, {ENOSYS, 2, EIO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.refused << " " << c.failAt);
    FailRandomCall refused(c.refused);
    FailFileCall fail(c.failAt > 0 ? c.failAt : 1000000, c.err);
    uint8_t b[32] = {};
    errno = 0;
    EXPECT_EQ(RandomBytes(b, sizeof b), c.ok);
    if (c.ok) {
      EXPECT_NE(std::string(reinterpret_cast<char*>(b), sizeof b), std::string(sizeof b, '\0'));
      // getrandom running, the device is not opened.
      if (!c.refused) EXPECT_EQ(fail.Calls(), 0);
    } else {
      EXPECT_EQ(errno, c.err);
    }
  }
}
