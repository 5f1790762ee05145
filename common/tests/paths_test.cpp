/*
 * Checks the path helpers on plain strings in both the Windows and the slash form: joining,
 * extensions, splitting, trailing separators and wildcards. Much of it pins which separator a
 * result gets and when a dot or a colon is only part of a name. Just the last test touches the
 * disk, because the function it calls creates a file.
 */
#include "common/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"

using namespace qvo;

namespace {

struct MergeCase {
  const char* base;
  const char* relative;
  const char* result;
};

}  // namespace

// A last part with an extension or a wildcard is dropped from the base, while one without, as in
// "C:\\QVO", counts as a folder and gets a separator. A relative path that starts at the root
// keeps only the drive of the base, and one with its own drive replaces the base entirely.
TEST(Paths, MergePathWindowsForm) {
  // Stored Windows-form paths give their results byte for byte.
  const MergeCase cases[] = {
      {"C:\\QVO\\", "DATA\\X.TXT", "C:\\QVO\\DATA\\X.TXT"},
      {"C:\\QVO\\A.INI", "B.INI", "C:\\QVO\\B.INI"},
      {"C:\\QVO", "B.INI", "C:\\QVO\\B.INI"},
      {"C:\\QVO\\", "\\ROOT\\F", "C:\\ROOT\\F"},
      {"C:\\QVO\\", "D:\\F", "D:\\F"},
      {"C:\\", "X", "C:\\X"},
      {"C:", "X", "C:\\X"},
      {"C:\\QVO\\*.TXT", "A.TXT", "C:\\QVO\\A.TXT"},
      {"c:\\qvo\\", "C:\\QVO\\", "c:\\qvo\\"},  // equal ignoring case: Base, case kept
      {"", "DATA\\X", "DATA\\X"},
      {"C:\\QVO\\", "", "C:\\QVO\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(MergePath(c.base, c.relative), c.result) << c.base << " + " << c.relative;
}

// One '/' in either input is enough to turn the whole result to slashes. With no drive to keep, a
// relative path that starts at the root replaces the base.
TEST(Paths, MergePathSlashForm) {
  const MergeCase cases[] = {
      {"/qvo/", "DATA/X.TXT", "/qvo/DATA/X.TXT"},
      {"/qvo/A.INI", "B.INI", "/qvo/B.INI"},
      {"/qvo", "B.INI", "/qvo/B.INI"},
      {"/qvo/", "/root/f", "/root/f"},
      {"/", "X", "/X"},
      {"QVO", "F", "QVO/F"},  // no separator in the inputs: '/'
      {"/Home/Jana/Data/", "/home/jana/data/", "/Home/Jana/Data/"},
      {"/qvo/", "", "/qvo/"},
      // Mixed input: every separator of the result becomes '/'.
      {"/home/u/qvo/", "DATA\\X.TXT", "/home/u/qvo/DATA/X.TXT"},
      {"C:\\QVO\\", "sub/f", "C:/QVO/sub/f"},
      // A colon inside a Linux name is no drive.
      {"/data/a:b/", "f.txt", "/data/a:b/f.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(MergePath(c.base, c.relative), c.result) << c.base << " + " << c.relative;
}

TEST(Paths, FileExtensions) {
  // The dot in the folder "A.B" must not be taken for the start of an extension, so ".TXT" is
  // appended and nothing is replaced.
  EXPECT_EQ(SetFileExt("C:\\A.B\\FILE", "TXT"), "C:\\A.B\\FILE.TXT");
  EXPECT_EQ(SetFileExt("/a.b/file", "txt"), "/a.b/file.txt");
  EXPECT_EQ(SetFileExt("/qvo/x.dat", "tk3"), "/qvo/x.tk3");
  // A dot at the very end counts as an empty extension: it is reused, not doubled.
  EXPECT_EQ(SetFileExt("x.", "a"), "x.a");
  EXPECT_EQ(SetFileExt("x", "ABCDEFGHIJ"), "x.ABCDEFGH");  // at most 8 characters
  EXPECT_EQ(DelFileExt("/a.b/file.tsk"), "/a.b/file");
  EXPECT_EQ(DelFileExt("/a.b/file"), "/a.b/file");
  EXPECT_EQ(DelFileExt("C:\\A.B\\F.X"), "C:\\A.B\\F");
  // The result includes the dot, whereas SetFileExt takes the extension without it.
  EXPECT_EQ(GetFileExt("/a.b/file.tsk"), ".tsk");
  EXPECT_EQ(GetFileExt("/a.b/file"), "");
  EXPECT_EQ(GetFileExt("C:X.Y"), ".Y");
  EXPECT_EQ(GetFileExt(""), "");
}

TEST(Paths, DirAndNameParts) {
  struct {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\QVO\\A.TXT", "C:\\QVO\\", "A.TXT"},
      {"C:A.TXT", "C:", "A.TXT"},
      {"/home/u/a.txt", "/home/u/", "a.txt"},
      {"a.txt", "", "a.txt"},
      {"/home/u/", "/home/u/", ""},
      {"data\\sub/x", "data/sub/", "x"},
      {"/m/a:b", "/m/", "a:b"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // The folder part keeps its last separator, so folder and name joined give the path again,
    // apart from mixed input, whose separators become '/'. A colon ends the folder part in
    // "C:A.TXT" but belongs to the name in "/m/a:b".
    EXPECT_EQ(ExtractDirPart(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractNamePart(c.path), c.name) << c.path;
  }
}

TEST(Paths, TrailingSeparators) {
  // The added separator follows the kind already in the path; a bare "qvo" has none and gets '/'.
  EXPECT_EQ(AddTrailBackslash("C:\\QVO"), "C:\\QVO\\");
  EXPECT_EQ(AddTrailBackslash("C:\\QVO\\"), "C:\\QVO\\");
  EXPECT_EQ(AddTrailBackslash("/home/u"), "/home/u/");
  EXPECT_EQ(AddTrailBackslash("/home/u/"), "/home/u/");
  EXPECT_EQ(AddTrailBackslash("qvo"), "qvo/");
  EXPECT_EQ(AddTrailBackslash(""), "");  // never the root
  EXPECT_EQ(DelTrailBackslash("C:\\QVO\\"), "C:\\QVO");
  EXPECT_EQ(DelTrailBackslash("/home/u/"), "/home/u");
  EXPECT_EQ(DelTrailBackslash("/home/u"), "/home/u");
  // The root stays whole, since cutting its only character would leave an empty path.
  EXPECT_EQ(DelTrailBackslash("/"), "/");
}

TEST(Paths, NamesAndWildcards) {
  EXPECT_EQ(DelLeadUnderscore("_ULOHA"), "ULOHA");
  EXPECT_EQ(DelLeadUnderscore("ULOHA"), "ULOHA");
  EXPECT_EQ(DelLeadUnderscore(""), "");
  EXPECT_TRUE(HasWildcards("*.tsk"));
  EXPECT_TRUE(HasWildcards("a?"));
  EXPECT_FALSE(HasWildcards("a.tsk"));
}

TEST(Paths, MakeTempFileNameTkpLeavesAPrivateEmptyFile) {
  // The call also creates the file, so the test has to remove it at the end.
  std::string name = MakeTempFileNameTkp();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(ExtractNamePart(name).substr(0, 3), "TKP");
  struct stat st;
  ASSERT_EQ(::stat(platform::PathToOs(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // The mask strips the file type bits, leaving the permissions: read and write for the owner
  // only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The first file still exists here, so the second call has to find another name.
  EXPECT_NE(MakeTempFileNameTkp(), name);
  ::unlink(platform::PathToOs(name).c_str());
}
