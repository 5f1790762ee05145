/*
 * Checks the file helpers on real files in a temporary directory: the texts made from error codes,
 * the copy that keeps the date, DOS wildcard matching and the deletion of a group of files. Each
 * helper answers with a bool and leaves its reason in the global ErrorText, which the fixture
 * resets around each test. Besides contents, the tests compare the whole folder listing, so a
 * leftover temporary or a second file under another case is noticed.
 */
#include "common/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/process.h"

using namespace qvo;
using testkit::ReadWholeFile;
using testkit::WriteWholeFile;

namespace {

class FileUtil : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override { ResetFailureState(); }

  // Gives every entry except "." and "..", hidden names included, so that stray files of any name
  // show up in the comparisons.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.path().c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      ::closedir(d);
    }
    // readdir promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  testkit::TempDir dir;
};

}  // namespace

TEST_F(FileUtil, SetFileErrorTextCodes) {
  SetErrorText("pending");
  // Code 0 means no failure: the call answers false and leaves a text already pending untouched.
  EXPECT_FALSE(SetFileErrorText(Cz("čtení"), "a.txt", 0));
  EXPECT_EQ(ErrorText, "pending");

  // Known codes get words, others the number. A negative code is shown as an unsigned 16-bit
  // value, so -1 gives 65536 - 1 = 65535.
  struct {
    int code;
    const char* text;
  } cases[] = {
      {2, "Chyba otevření souboru a.txt (Soubor nenalezen)."},
      {3, "Chyba otevření souboru a.txt (Cesta nenalezena)."},
      {101, "Chyba otevření souboru a.txt (Plný disk)."},
      {103, "Chyba otevření souboru a.txt (Soubor je při uzavírání již uzavřen / Soubor je při otevírání již otevřen)."},
      {1000, "Chyba otevření souboru a.txt (Soubor příliš velký)."},
      {200, "Chyba otevření souboru a.txt (Chyba 200)."},
      {-1, "Chyba otevření souboru a.txt (Chyba 65535)."},
      {-2, "Chyba otevření souboru a.txt (Chyba 65534)."},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(SetFileErrorText(Cz("otevření"), "a.txt", c.code));
    EXPECT_EQ(ShownText(ErrorText), Cz(c.text)) << c.code;
  }
  // The name alone is longer than the limit, so the finished text has to be cut to 255 bytes.
  SetFileErrorText(Cz("zápisu"), std::string(400, 'n'), 5);
  EXPECT_EQ(ErrorText.size(), 255u);
}

TEST_F(FileUtil, CopyKeepsContentAndDate) {
  std::string data(200000, '\0');
  // i * 7 alone repeats every 256 bytes. The i / 300 term shifts that cycle, so bytes 0 and 512
  // differ (0 and 1) and a block written at the wrong place is likely to be noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 300);
  WriteWholeFile(dir / "src.bin", data);
  // The first entry is the access time, the second the modification time. Only the whole seconds
  // of the second one are compared after the copy.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src.bin").c_str(), times, 0), 0);

  ASSERT_TRUE(CopyFileKeepDate(dir / "src.bin", dir / "dst.bin")) << ErrorText;
  EXPECT_TRUE(ErrorText.empty());
  EXPECT_EQ(ReadWholeFile(dir / "dst.bin"), data);
  struct stat st;
  ASSERT_EQ(::stat((dir / "dst.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(List(), (std::vector<std::string>{"dst.bin", "src.bin"}));  // no temporary left

  // An existing destination is replaced and keeps its permissions; an empty
  // source gives an empty file.
  WriteWholeFile(dir / "empty", "");
  ::chmod((dir / "dst.bin").c_str(), 0640);
  // Here the old destination's 0640 must win over the mode of the source or of any new file.
  ASSERT_TRUE(CopyFileKeepDate(dir / "empty", dir / "dst.bin")) << ErrorText;
  EXPECT_EQ(ReadWholeFile(dir / "dst.bin"), "");
  ASSERT_EQ(::stat((dir / "dst.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A file copied onto itself stays whole.
  ASSERT_TRUE(CopyFileKeepDate(dir / "src.bin", dir / "src.bin")) << ErrorText;
  EXPECT_EQ(ReadWholeFile(dir / "src.bin"), data);
}

TEST_F(FileUtil, CopyResolvesNamesCaseInsensitively) {
  WriteWholeFile(dir / "Source.TXT", "abc");
  WriteWholeFile(dir / "Target.txt", "old");
  // Both names differ from the disk only in case. The copy must land in the existing Target.txt,
  // keeping its spelling, and not create target.TXT beside it.
  ASSERT_TRUE(CopyFileKeepDate(dir / "SOURCE.txt", dir / "target.TXT")) << ErrorText;
  EXPECT_EQ(ReadWholeFile(dir / "Target.txt"), "abc");
  EXPECT_EQ(List(), (std::vector<std::string>{"Source.TXT", "Target.txt"}));
}

TEST_F(FileUtil, CopyFailuresNameTheFile) {
  WriteWholeFile(dir / "dst", "old");
  // A source that cannot be opened must leave the existing destination alone, so opening the
  // source has to come before any change to the target.
  EXPECT_FALSE(CopyFileKeepDate(dir / "missing", dir / "dst"));
  EXPECT_EQ(ShownText(ErrorText), Cz("Chyba otevření souboru ") + dir.path() + Cz("missing (Soubor nenalezen)."));
  EXPECT_EQ(ReadWholeFile(dir / "dst"), "old");

  ResetFailureState();
  WriteWholeFile(dir / "src", "abc");
  EXPECT_FALSE(CopyFileKeepDate(dir / "src", dir / "nofolder/dst"));
  // A missing folder is reported as a path not found, and the text names the destination asked
  // for, as the failing step is its creation.
  EXPECT_EQ(ShownText(ErrorText), Cz("Chyba založení souboru ") + dir.path() + Cz("nofolder/dst (Cesta nenalezena)."));

  ResetFailureState();
  EXPECT_FALSE(CopyFileKeepDate(dir.path(), dir / "dst"));  // a folder is no file to copy
  EXPECT_EQ(ShownText(ErrorText), Cz("Chyba otevření souboru ") + dir.path() + Cz(" (Nepovolený přístup)."));
  EXPECT_EQ(ReadWholeFile(dir / "dst"), "old");
}

// A destination that cannot be truncated (read-only, or a folder) is refused
// before anything is copied, and stays as it was.
TEST_F(FileUtil, CopyOntoAReadOnlyFileOrAFolderIsRefused) {
  WriteWholeFile(dir / "src", "new content");
  WriteWholeFile(dir / "dst", "the protected file");
  ASSERT_EQ(::chmod((dir / "dst").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  // "DST" reaches the same protected file as "dst" through the case-insensitive lookup, yet the
  // error text repeats the spelling the caller gave.
  struct {
    std::string name;
  } cases[] = {{"dst"}, {"DST"}, {"folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFailureState();
    EXPECT_FALSE(CopyFileKeepDate(dir / "src", dir / c.name));
    EXPECT_EQ(ShownText(ErrorText), Cz("Chyba založení souboru ") + dir.path() + c.name + Cz(" (Nepovolený přístup)."));
    EXPECT_EQ(List(), (std::vector<std::string>{"dst", "folder", "src"}));
  }
  EXPECT_EQ(ReadWholeFile(dir / "dst"), "the protected file");
  struct stat st;
  ASSERT_EQ(::stat((dir / "dst").c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits too, so the refused copy may not
  // have changed any mode bit.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(FileUtil, CopyThatFailsPartWayKeepsTheOldDestination) {
  // 300000 bytes against a limit of 100000 make the write fail after part of the data is out, not
  // at the first byte. The old content survives only if the new data is not written straight into
  // dst.
  WriteWholeFile(dir / "src", std::string(300000, 'n'));
  WriteWholeFile(dir / "dst", "the old good file");
  // Writes beyond 100000 bytes fail (EFBIG) as a full disk would.
  bool ok = true;
  testkit::WithFileSizeLimit(100000, [&] { ok = CopyFileKeepDate(dir / "src", dir / "dst"); });

  EXPECT_FALSE(ok);
  EXPECT_EQ(ShownText(ErrorText), Cz("Chyba zápisu souboru ") + dir.path() + Cz("dst (Plný disk)."));
  EXPECT_EQ(ReadWholeFile(dir / "dst"), "the old good file");
  EXPECT_EQ(List(), (std::vector<std::string>{"dst", "src"}));  // the partial copy is gone
}

TEST_F(FileUtil, DosWildcards) {
  // A final ".*" also accepts a name without a dot, so "DATA.*" matches "data", while "?" needs
  // exactly one character, so "*.tk?" refuses "x.tk". The pattern must cover the whole name:
  // "a*b*c" fails on "aXXcYYb" because nothing may follow the c. An empty pattern does not match
  // "x".
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "a.txt", true},      {"*.*", "noext", true},       {"*", "a.b.c", true},
      {"*.TXT", "a.txt", true},    {"*.txt", "a.txt.bak", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},        {"DATA.*", "data", true},      {"DATA.*", "data.tk3", true},
      {"*.tk?", "x.tkx", true},    {"*.tk?", "x.tk", false},      {"", "x", false},
      {"a*b*c", "aXXbYYc", true},  {"a*b*c", "aXXcYYb", false},   {"x", "X", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchDosWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  // Code page 1250 letters fold too.
  EXPECT_TRUE(MatchDosWildcard(Cz("ŽLUŤ.*"), Cz("žluť.txt")));
}

TEST_F(FileUtil, DeleteFileGroupDeletesRegularMatchingFiles) {
  for (const char* n : {"a.txt", "B.TXT", "c.dat", "noext", ".hidden"}) WriteWholeFile(dir / n, "x");
  WriteWholeFile(dir / "\xC5\xBElu\xC5\xA5.txt", "x");  // "žluť.txt" on disk
  ASSERT_EQ(::mkdir((dir / "sub.txt").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("c.dat", (dir / "link.txt").c_str()), 0);

  EXPECT_TRUE(DeleteFileGroup(dir / "*.TXT"));
  // sub.txt and link.txt match the mask but stay, being a folder and a symbolic link. B.TXT and
  // the Czech name are gone, so case and the UTF-8 names on disk are both handled.
  EXPECT_EQ(List(), (std::vector<std::string>{".hidden", "c.dat", "link.txt", "noext", "sub.txt"}));

  // Nothing to delete counts as success, whether no name matches or the folder itself is missing.
  EXPECT_TRUE(DeleteFileGroup(dir / "nothing*.x"));
  EXPECT_TRUE(DeleteFileGroup(dir / "missing-folder/*.*"));

  EXPECT_TRUE(DeleteFileGroup(dir / "*.*"));  // names with and without a dot
  // The dot file survives even "*.*", and c.dat, the target of the link, is deleted while the link
  // stays.
  EXPECT_EQ(List(), (std::vector<std::string>{".hidden", "link.txt", "sub.txt"}));
  EXPECT_TRUE(ErrorText.empty());
}

// A file marked read-only is not deleted, as the copy does not replace it:
// it stays and is named with the files left; the others of the group go.
TEST_F(FileUtil, DeleteFileGroupLeavesReadOnlyFilesAndNamesThem) {
  for (const char* n : {"a.zic", "ro.zic", "z.zic", "keep.zip"}) WriteWholeFile(dir / n, "x");
  // On POSIX the mode of a file does not stop unlink, which depends on the folder's permissions.
  // The read-only file stays only because DeleteFileGroup checks for it.
  ASSERT_EQ(::chmod((dir / "ro.zic").c_str(), 0444), 0);
  EXPECT_FALSE(DeleteFileGroup(dir / "*.zic"));
  EXPECT_EQ(ShownText(ErrorText), Cz("Ze zvolené skupiny nešlo smazat 1 souborů : ro.zic !"));
  EXPECT_EQ(List(), (std::vector<std::string>{"keep.zip", "ro.zic"}));
  EXPECT_EQ(ReadWholeFile(dir / "ro.zic"), "x");
}

TEST_F(FileUtil, DeleteFileGroupReportsFilesLeft) {
  // Files of /proc cannot be deleted, not even by root.
  if (!platform::FileExists("/proc/sys/kernel/ostype")) GTEST_SKIP() << "no /proc";
  // Both matching names must be counted and listed, so a first failure may not end the loop over
  // the group.
  EXPECT_FALSE(DeleteFileGroup("/proc/sys/kernel/os*"));
  EXPECT_EQ(ShownText(ErrorText), Cz("Ze zvolené skupiny nešlo smazat 2 souborů : osrelease, ostype !"));
}
