// A name from outside (a package, a definition, a program's text, the
// user's answer) reaches the disk through one resolver: '\' reads as '/',
// trailing blanks of a component are dropped as the Windows file system
// drops them, the letter case is found level by level, and with a base
// folder the name stays below it. Every call of the file layer that takes a
// path goes through it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/unzip.h"
#include "testkit/process.h"

using namespace qvo;
using namespace qvo::platform;
using qvo::testkit::ReadWholeFile;
using qvo::testkit::TempDir;
using qvo::testkit::WriteWholeFile;

namespace {

class OutsideNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(d.path() + "Data/Sub");
    WriteWholeFile(d / "Data/Vystup.txt", "v");
    WriteWholeFile(d / "Data/Sub/x.TXT", "x");
    base = d / "Data/";
  }
  TempDir d;
  std::string base;
};

TEST_F(OutsideNames, ResolveTrimsBlanksAndFindsTheCase) {
  struct Case {
    std::string name, want;
  } cases[] = {
      // A name that exists as given is returned unchanged.
      {d / "Data/Vystup.txt", d / "Data/Vystup.txt"},
      {d / "DATA\\vystup.TXT", d / "Data/Vystup.txt"},
      {d / "data/vystup.txt          ", d / "Data/Vystup.txt"},
      {d / "data   /sub  /X.txt ", d / "Data/Sub/x.TXT"},
      // A name to be created keeps its new last component's case.
      {d / "DATA/Novy.Txt   ", d / "Data/Novy.Txt"},
      {d / "DATA/sub/", d / "Data/Sub/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.name), c.want) << c.name;
}

TEST_F(OutsideNames, ABaseFolderConfinesTheName) {
  ASSERT_EQ(::symlink("/etc", (d / "Data/odkaz").c_str()), 0);
  struct Case {
    std::string name, want;  // "" refused
  } cases[] = {
      {"sub\\X.TXT", d / "Data/Sub/x.TXT"},
      {"vystup.txt   ", d / "Data/Vystup.txt"},
      {"novy.txt", d / "Data/novy.txt"},
      {"sub/./vystup.txt  /", d / "Data/Sub/vystup.txt"},
      {"sub/../vystup.txt", ""},  // no ".." at all, even one that comes back
      {"../x", ""},
      {"sub/../../x", ""},
      {"..\\..\\x.zip", ""},
      {"/etc/passwd", ""},
      {"\\x", ""},
      {"C:\\x", ""},
      {"c:x", ""},
      {"", ""},
      {"   ", ""},
      {"odkaz/passwd", ""},
      {"ODKAZ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.name, base), c.want) << c.name;
  // The base itself is found in its case on the disk.
  EXPECT_EQ(ResolvePath("SUB/x.txt", d / "DATA"), d / "Data/Sub/x.TXT");
}

// The file layer's own calls take a name in another case or with trailing
// blanks as the file it names; none makes a second file beside it.
TEST_F(OutsideNames, TheFileLayersCallsResolveTheName) {
  EXPECT_TRUE(FileExists(d / "DATA/VYSTUP.TXT"));
  EXPECT_TRUE(FileExists(d / "data/vystup.txt  "));
  EXPECT_TRUE(DirectoryExists(d / "DATA/SUB  "));
  std::string text;
  EXPECT_TRUE(ReadWholeFile(d / "data\\sub\\x.txt", text));
  EXPECT_EQ(text, "x");
  ASSERT_TRUE(ReplaceFileContents(d / "DATA/vystup.TXT ", "nove"));
  EXPECT_EQ(ReadWholeFile(d / "Data/Vystup.txt"), "nove");
  const int fd = OpenOs(PathToOs(d / "DATA/SUB/X.txt"), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  ASSERT_TRUE(MakeDirOs(PathToOs(d / "DATA/Nova   "), 0755));
  EXPECT_TRUE(std::filesystem::is_directory(d / "Data/Nova"));
  ASSERT_TRUE(RenameOs(PathToOs(d / "DATA/SUB/X.TXT"), PathToOs(d / "DATA/sub/y.txt  ")));
  EXPECT_EQ(ReadWholeFile(d / "Data/Sub/y.txt"), "x");
  ASSERT_TRUE(RenameNoReplace(d / "data/SUB/Y.TXT", d / "data/nova/z.txt"));
  EXPECT_EQ(ReadWholeFile(d / "Data/Nova/z.txt"), "x");
  ASSERT_TRUE(UnlinkOs(PathToOs(d / "DATA/NOVA/Z.TXT")));
  EXPECT_FALSE(std::filesystem::exists(d / "Data/Nova/z.txt"));
  size_t count = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(d.path())) (void)e, ++count;
  EXPECT_EQ(count, 4u);  // Data, Data/Sub, Data/Vystup.txt, Data/Nova
}

// A rename to another case of the file's own name changes its case; a
// rename onto another file's name in another case finds that file.
TEST_F(OutsideNames, ARenameToAnotherCaseOfItsOwnNameChangesTheCase) {
  ASSERT_TRUE(RenameNoReplace(d / "data/vystup.txt", d / "Data/VYSTUP.TXT  "));
  EXPECT_EQ(ReadWholeFile(d / "Data/VYSTUP.TXT"), "v");
  ASSERT_TRUE(RenameOs(PathToOs(d / "data/VYSTUP.TXT"), PathToOs(d / "DATA/Vystup.Txt")));
  EXPECT_EQ(ReadWholeFile(d / "Data/Vystup.Txt"), "v");
  EXPECT_FALSE(RenameNoReplace(d / "Data/Vystup.Txt", d / "data/sub/X.txt"));
  EXPECT_EQ(errno, EEXIST);
}

// An archive named in another case than its file is opened, tested and
// extracted, into a folder named in another case too.
TEST_F(OutsideNames, AnArchiveNamedInAnotherCaseIsOpened) {
  ASSERT_EQ(PackArchive(d / "Data/12345678.Z01", {d / "Data/Vystup.txt"}, ""), kZipOk);
  ZipArchive za;
  EXPECT_EQ(za.Open(d / "data/12345678.z01"), kUnzipOk);
  EXPECT_EQ(za.Find("vystup.txt"), 0);
  EXPECT_EQ(TestArchive(d / "DATA/12345678.z01", ""), kUnzipOk);
  const ExtractResult r = ExtractArchive(d / "data\\12345678.z01 ", d / "DATA/SUB", {});
  EXPECT_EQ(r.code, kUnzipOk);
  EXPECT_EQ(ReadWholeFile(d / "Data/Sub/Vystup.txt"), "v");
}


// A folder whose name the internal code page cannot spell (an OS path from
// the environment or a listing) still takes new files and folders: the
// resolver would turn its name into another one.
TEST_F(OutsideNames, AnOsPathOutsideTheCodePageIsUsedAsGiven) {
  const std::string folder = d.path() + "\xCE\xA9-\xE4\xB8\xAD/";
  std::filesystem::create_directories(folder);
  const int fd = OpenOs(folder + "nova.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << errno;
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(std::filesystem::exists(folder + "nova.txt"));
  EXPECT_TRUE(MakeDirOs(folder + "sub", 0755)) << errno;
  EXPECT_TRUE(RenameOs(folder + "nova.txt", folder + "sub/jina.txt")) << errno;
  EXPECT_TRUE(std::filesystem::exists(folder + "sub/jina.txt"));
  EXPECT_TRUE(UnlinkOs(folder + "sub/jina.txt")) << errno;
}

// The folder's time set an hour back, as a folder looks between its changes
// (a listing of a folder changed a moment ago is not kept at all).
void SettleFolder(const std::string& folder) {
  const struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
}

// A folder's listing kept for lookups of names that are not there is dropped
// when an entry is made or removed in it, or when another folder takes its
// place.
TEST_F(OutsideNames, AKeptListingFollowsTheFoldersChanges) {
  const std::string folder = d / "Data";
  SettleFolder(folder);
  EXPECT_EQ(ResolvePath(d / "DATA/NOVY.TXT"), d / "Data/NOVY.TXT");
  EXPECT_EQ(ResolvePath(d / "DATA/VYSTUP.TXT"), d / "Data/Vystup.txt");
  WriteWholeFile(d / "Data/Novy.txt", "n");
  EXPECT_EQ(ResolvePath(d / "DATA/NOVY.TXT"), d / "Data/Novy.txt");
  SettleFolder(folder);
  EXPECT_EQ(ResolvePath(d / "DATA/NOVY.TXT"), d / "Data/Novy.txt");
  std::filesystem::remove(d / "Data/Novy.txt");
  EXPECT_EQ(ResolvePath(d / "DATA/NOVY.TXT"), d / "Data/NOVY.TXT");
  // Another folder at the same name, with the same time.
  struct stat was;
  ASSERT_EQ(::stat(folder.c_str(), &was), 0);
  std::filesystem::rename(folder, d / "Gone");
  std::filesystem::create_directories(folder);
  WriteWholeFile(d / "Data/novy.TXT", "m");
  const struct timespec same[2] = {{0, UTIME_OMIT}, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), same, 0), 0);
  EXPECT_EQ(ResolvePath(d / "DATA/NOVY.TXT"), d / "Data/novy.TXT");
  EXPECT_EQ(ResolvePath(d / "DATA/vystup.txt"), d / "Data/vystup.txt");
}

// Making a file whose name differs from an existing one's only in case or
// trailing blanks takes the existing file, as a case-insensitive file system
// does: no call of the file layer leaves two names in a folder that differ
// only so.
TEST_F(OutsideNames, NoCallMakesASecondFileOfAnotherCase) {
  ASSERT_TRUE(ReplaceFileContents(d / "Data/VYSTUP.TXT", "1"));
  EXPECT_EQ(ReadWholeFile(d / "Data/Vystup.txt"), "1");
  int fd = OpenOs(PathToOs(d / "DATA/vystup.txt "), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "2", 1), 1);
  ::close(fd);
  EXPECT_EQ(ReadWholeFile(d / "Data/Vystup.txt"), "2");
  EXPECT_EQ(OpenOs(PathToOs(d / "Data/VYSTUP.txt"), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(MakeDirOs(PathToOs(d / "Data/SUB"), 0755));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(MakeDirOs(PathToOs(d / "DATA"), 0755));
  EXPECT_EQ(errno, EEXIST);
  WriteWholeFile(d / "Data/jiny.txt", "3");
  EXPECT_FALSE(RenameNoReplace(d / "Data/jiny.txt", d / "Data/VYSTUP.TXT"));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(RenameOs(PathToOs(d / "Data/jiny.txt"), PathToOs(d / "DATA/vystup.TXT")));
  EXPECT_EQ(ReadWholeFile(d / "Data/Vystup.txt"), "3");
  const std::string temp = MakeTempFile("vystup", ".txt", d / "DATA");
  ASSERT_FALSE(temp.empty());
  ASSERT_TRUE(RenameOs(PathToOs(temp), PathToOs(d / "data/sub/X.TXT  ")));
  EXPECT_EQ(ReadWholeFile(d / "Data/Sub/x.TXT"), "");
  std::vector<std::string> names;
  for (auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    names.push_back(e.path().string());
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_FALSE(Cp1250SameText(names[i], names[j])) << names[i];
  EXPECT_EQ(names.size(), 4u);  // Data, Data/Sub, Data/Vystup.txt, Data/Sub/x.TXT
  ASSERT_TRUE(UnlinkOs(PathToOs(d / "DATA/VYSTUP.txt")));
  EXPECT_FALSE(std::filesystem::exists(d / "Data/Vystup.txt"));
}

}  // namespace
