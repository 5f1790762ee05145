/*
 * Checks the thin wrappers around dates, number texts, file names and file operations.
 * Table-driven cases pin down the pure text conversions, and the tests of file operations use real
 * files in temporary folders. The date separator is global, so the test that changes it sets it
 * back to a dot. Where a call may open a box or beep, a scripted UI stands in and is asked
 * afterwards what it received.
 */
#include "common/filewrap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>

#include "common/dates.h"
#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

// Counts the entries directly in the folder, without going into subfolders. Comparing the count
// before and after a call shows whether a file was left behind.
int CountEntries(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

TEST(FileWrap, StrToDayNumThroughMasks) {
  // Day 0 is 1 January 1600, and earlier dates give kNoDate. The text must be as long as the mask,
  // and a blank may stand for a leading zero. Separators need not be the same character:
  // "2026.12.13" passes under "yyyy/mm/dd". Years below 100 go through the pivot even in a
  // four-letter place, so "0099" is 1999. The overlong numbers are chosen to look valid after
  // 32-bit wrapping: 4294969322 is 2^32 + 2026, and 4294967297 is 2^32 + 1.
  struct Case {
    const char* mask;
    const char* text;
    int32_t n;
  } cases[] = {
      {"dd.mm.yyyy", "01.01.1600", 0},
      {"dd.mm.yyyy", "13.12.2026", 155940},
      {"dd.mm.yyyy", "31.02.2000", kNoDate},
      {"dd.mm.yyyy", "31.02.2001", kNoDate},
      {"dd.mm.yyyy", "1.01.2000", kNoDate},   // one character short
      {"dd.mm.yyyy", "01.01.20000", kNoDate},
      {"dd.mm.yyyy", " 1. 1.2000", DateToDayNum(1, 1, 2000)},
      {"dd.mm.yyyy", "0a.01.2000", kNoDate},
      {"dd.mm.yyyy", "  .  .    ", kNoDate},
      {"dd.mm.yyyy", "01.01.1599", kNoDate},
      {"ddmmyyyy", "13122026", 155940},
      {"yyyymmdd", "20261213", 155940},
      {"yyyy/mm/dd", "2026/12/13", 155940},
      {"yyyy/mm/dd", "2026.12.13", 155940},
      {"dd.mm.yy", "01.01.49", DateToDayNum(1, 1, 2049)},  // the 1950 pivot of two-digit years
      {"dd.mm.yy", "01.01.50", DateToDayNum(1, 1, 1950)},
      {"dd.mm.yy", "05.01.07", DateToDayNum(5, 1, 2007)},
      {"dd.mm.yyyy", "05.01.0099", DateToDayNum(5, 1, 1999)},  // a four-letter place keeps its reading
      // A long year place: leading zeros read as the year, a number past any
      // year is no date (it does not wrap round to one).
      {"dd.mm.yyyyyyyyyy", "01.01.0000002026", DateToDayNum(1, 1, 2026)},
      {"dd.mm.yyyyyyyyyy", "01.01.4294969322", kNoDate},
      {"dd.mm.yyyyyyyyyyyyyyyyyyyy", "01.01.00000000000000002026", DateToDayNum(1, 1, 2026)},
      {"dd.mm.yyyyyyyyyyyyyyyyyyyy", "01.01.99999999999999999999", kNoDate},
      {"ddddddddddd.mm.yyyy", "00000000001.01.2026", DateToDayNum(1, 1, 2026)},
      {"ddddddddddd.mm.yyyy", "04294967297.01.2026", kNoDate},
      {"", "", kNoDate},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToDayNum(c.mask, c.text), c.n) << c.mask << " " << c.text;
}

TEST(FileWrap, DayNumToStrAndBack) {
  // DayNumToStr writes this global separator wherever the mask has one, so the "/" of "yyyy/mm/dd"
  // comes out as a dot below.
  SetDateSeparator('.');
  EXPECT_EQ(DayNumToStr("dd.mm.yyyy", 155940), "13.12.2026");
  EXPECT_EQ(DayNumToStr("yyyymmdd", 155940), "20261213");
  EXPECT_EQ(DayNumToStr("yyyy/mm/dd", 155940), "2026.12.13");
  EXPECT_EQ(DayNumToStr("dd.mm.yy", 155940), "13.12.26");
  EXPECT_EQ(StrToDayNum("dd.mm.yy", "13.12.26"), 155940);
  // No date gives blanks in the digit places but keeps the separators, so the result is still as
  // long as the mask.
  EXPECT_EQ(DayNumToStr("dd.mm.yyyy", kNoDate), "  .  .    ");
  EXPECT_EQ(DayNumToStr("yyyymmdd", kNoDate), "        ");
  EXPECT_EQ(DayNumToStr("yyyy/mm/dd", kNoDate), "    .  .  ");
  // A year past four digits would otherwise lose its first digit and read as another year.
  EXPECT_EQ(DayNumToStr("dd.mm.yyyy", MaxDayNum()), "31.12.3999");
  EXPECT_EQ(DayNumToStr("dd.mm.yyyy", MaxDayNum() + 1), "01.01.4000");
  // 3652425 days are 10000 Gregorian years of 365.2425 days on average, which leads from 1600 to
  // 11600. Five digits do not fit the mask, so stars fill the digit places.
  EXPECT_EQ(DayNumToStr("dd.mm.yyyy", DateToDayNum(1, 1, 1600) + 3652425), "**.**.****");  // year 11600
  EXPECT_EQ(DayNumToStr("yyyymmdd", INT32_MAX), "********");
  SetDateSeparator('-');
  EXPECT_EQ(DayNumToStr("yyyy/mm/dd", 0), "1600-01-01");
  // The setting outlives the call, so it is put back for whatever formats dates next.
  SetDateSeparator('.');

  // The step of 997 days samples the whole range up to MaxDayNum in varying days, months and years
  // without trying each day.
  for (const char* mask : {"dd.mm.yyyy", "ddmmyyyy", "yyyymmdd", "yyyy/mm/dd"})
    for (int32_t n = 0; n <= MaxDayNum(); n += 997)
      ASSERT_EQ(StrToDayNum(mask, DayNumToStr(mask, n)), n) << mask << " " << n;
  // A two-letter year place gives back every date of the pivot's century.
  for (int32_t n = DateToDayNum(1, 1, 1950); n <= DateToDayNum(31, 12, 2049); n += 97)
    ASSERT_EQ(StrToDayNum("dd.mm.yy", DayNumToStr("dd.mm.yy", n)), n) << n;
}

TEST(FileWrap, NormalizeNumberText) {
  // Spaces at the ends go, but a tab stays. A point gets a zero on each side that lacks a digit,
  // so "-." becomes "-0.0". Blank text becomes "0", while a lone minus is left as it is.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "0"},        {"    ", "0"},     {".", "0.0"},   {"5.", "5.0"},  {".5", "0.5"},
      {"-.5", "-0.5"},  {"-.", "-0.0"},    {" 12 ", "12"}, {"-5", "-5"},   {" 1.25", "1.25"},
      {"\t1", "\t1"},   {"-", "-"},
  };
  for (const Case& c : cases) {
    std::string t = c.in;
    NormalizeNumberText(t);
    EXPECT_EQ(t, c.out) << "'" << c.in << "'";
  }
  std::string t = ".5";
  // The optional limit cuts the finished text, not the input: ".5" first becomes "0.5" and then
  // keeps two characters.
  NormalizeNumberText(t, 2);
  EXPECT_EQ(t, "0.");
}

TEST(FileWrap, SplitFileName) {
  // The folder keeps its last separator, and either kind of slash ends it. The extension starts at
  // the last dot of the name, includes that dot, and remains part of the name as well.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\A\\B.TXT", "C:\\A\\", "B.TXT", ".TXT"},
      {"B.TXT", "", "B.TXT", ".TXT"},
      {"/home/jana/data.tar.gz", "/home/jana/", "data.tar.gz", ".gz"},
      {"/home/jana/noext", "/home/jana/", "noext", ""},
      {"/home/jana/", "/home/jana/", "", ""},
      {"a\\b/c.d", "a\\b/", "c.d", ".d"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The outputs start non-empty, so the cases that expect "" prove that each one is cleared.
    std::string f = "x", n = "x", e = "x";
    SplitFileName(c.path, f, n, e);
    EXPECT_EQ(f, c.folder) << c.path;
    EXPECT_EQ(n, c.name) << c.path;
    EXPECT_EQ(e, c.ext) << c.path;
  }
  std::string f, n, e;
  // The three numbers limit the folder, the name and the extension, in that order, and each part
  // is cut from its end.
  SplitFileName("/abc/defgh.ijk", f, n, e, 3, 4, 2);
  EXPECT_EQ(f, "/ab");
  EXPECT_EQ(n, "defg");
  EXPECT_EQ(e, ".i");
}

TEST(FileWrap, FileOperationsOnNames) {
  testkit::TempDir dir;
  const std::string a = dir / "Data.TXT";
  testkit::WriteWholeFile(a, "aaa");
  testkit::WriteWholeFile(dir / "other.txt", "bbb");

  // The lookup ignores case, and only files count: a folder or an empty name gives false.
  EXPECT_TRUE(FileExistsStr(a));
  EXPECT_TRUE(FileExistsStr(dir / "DATA.txt"));  // found in any case
  EXPECT_FALSE(FileExistsStr(dir / "none.txt"));
  EXPECT_FALSE(FileExistsStr(dir.path()));
  EXPECT_FALSE(FileExistsStr(""));

  // A rename never replaces an existing file, whatever the case of its name.
  EXPECT_FALSE(RenameFileStr(a, dir / "other.txt"));
  EXPECT_FALSE(RenameFileStr(a, dir / "OTHER.TXT"));
  EXPECT_EQ(testkit::ReadWholeFile(dir / "other.txt"), "bbb");
  EXPECT_EQ(testkit::ReadWholeFile(a), "aaa");

  // Moves across folders, also through a folder named in another case.
  EXPECT_TRUE(CreateDirStr(dir / "Sub"));
  EXPECT_FALSE(CreateDirStr(dir / "Sub"));
  // SUB is resolved to the existing Sub, while the last part, moved.txt, is new and is created as
  // written.
  EXPECT_TRUE(RenameFileStr(dir / "data.txt", dir / "SUB/moved.txt"));
  EXPECT_EQ(testkit::ReadWholeFile(dir / "Sub/moved.txt"), "aaa");
  EXPECT_FALSE(FileExistsStr(a));
  EXPECT_FALSE(RenameFileStr(a, dir / "again.txt"));  // source gone

  // Only the case of its own name changes.
  EXPECT_TRUE(RenameFileStr(dir / "Sub/moved.txt", dir / "Sub/MOVED.TXT"));
  // The new name resolves to the source file itself here, so the rule against replacing an
  // existing file has to let this case through.
  EXPECT_EQ(testkit::ReadWholeFile(dir / "Sub/MOVED.TXT"), "aaa");

  EXPECT_TRUE(DeleteFileStr(dir / "sub/moved.txt"));
  EXPECT_FALSE(DeleteFileStr(dir / "Sub/MOVED.TXT"));
  EXPECT_FALSE(DeleteFileStr(dir / "Sub"));  // a folder is not a file
}

TEST(FileWrap, MoveFromTemporaryFolderToUserFolder) {
  testkit::TempDir dir;  // under the temporary folder, often another file system
  // The process number keeps runs that share a working directory apart. If the two folders lie on
  // different file systems, rename(2) cannot do the move, so the data has to be carried over and
  // the source removed afterwards.
  const std::string target = platform::PathFromOs(std::filesystem::current_path().string()) +
                             "/filewrap-move-" + std::to_string(::getpid()) + ".tmp";
  ::unlink(target.c_str());
  testkit::WriteWholeFile(dir / "f.txt", "moved");
  ASSERT_TRUE(RenameFileStr(dir / "f.txt", target));
  EXPECT_EQ(testkit::ReadWholeFile(target), "moved");
  EXPECT_FALSE(FileExistsStr(dir / "f.txt"));
  ::unlink(target.c_str());
}

TEST(FileWrap, GetFileAttrs) {
  ResetFailureState();
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "f.txt", "x");
  testkit::WriteWholeFile(dir / ".hidden", "x");
  // DOS attributes are derived from what the file system offers: a plain file counts as archive, a
  // leading dot adds hidden, and the mode 0444 set below adds read-only.
  EXPECT_EQ(GetFileAttrs(dir / "f.txt"), kFaArchive);
  EXPECT_EQ(GetFileAttrs(dir / "F.TXT"), kFaArchive);
  EXPECT_EQ(GetFileAttrs(dir.path()), kFaDirectory);
  EXPECT_EQ(GetFileAttrs(dir / ".hidden"), kFaArchive | kFaHidden);
  ::chmod((dir / "f.txt").c_str(), 0444);
  EXPECT_EQ(GetFileAttrs(dir / "f.txt"), kFaArchive | kFaReadOnly);
  EXPECT_TRUE(DataErrorText.empty());

  const std::string missing = dir / Cz("chybí.txt");
  // The reason for a failure goes into DataErrorText here, not ErrorText, with the name in code
  // page 1250 as it was given.
  EXPECT_EQ(GetFileAttrs(missing), kInvalidFileAttrs);
  EXPECT_EQ(DataErrorText, missing + " neexistuje");
  ResetFailureState();
}

TEST(FileWrap, ExpandPath) {
  // Works on the text, so the folders need not exist. Backslashes become slashes, a trailing
  // separator is kept, and ".." at the root stays at the root.
  EXPECT_EQ(ExpandPath("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(ExpandPath("\\a\\b\\..\\c\\"), "/a/c/");
  EXPECT_EQ(ExpandPath("/../x"), "/x");
  EXPECT_EQ(ExpandPath("/"), "/");
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  std::string cwd = platform::PathFromOs(buf);
  // At the root getcwd already ends in a slash; adding another would make the expected path start
  // with two.
  if (cwd != "/") cwd += '/';
  EXPECT_EQ(ExpandPath("x/y.txt"), cwd + "x/y.txt");
  EXPECT_EQ(ExpandPath("."), cwd == "/" ? "/" : cwd.substr(0, cwd.size() - 1));
  EXPECT_EQ(ExpandPath(""), "");
}

TEST(FileWrap, MakeTempFileNameLeavesAPrivateEmptyFile) {
  ui::ScriptedUi ui;
  // The old value must be replaced, and in the limited call further down it must be emptied rather
  // than left standing.
  std::string name = "old";
  MakeTempFileName(name);
  ASSERT_FALSE(name.empty());
  EXPECT_NE(name.find("QQQ"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(platform::PathToOs(name).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  // Both modes matter: 0600 on the file and 0700 on its folder keep other users from reading or
  // swapping the temporary data.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string folder = name.substr(0, name.rfind('/'));
  ASSERT_EQ(::stat(platform::PathToOs(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string second;
  MakeTempFileName(second);
  EXPECT_NE(second, name);
  EXPECT_TRUE(ui.shown().empty());
  ::unlink(platform::PathToOs(name).c_str());
  ::unlink(platform::PathToOs(second).c_str());

  // A name that would not fit is not cut to some other path.
  const int before = CountEntries(platform::PathToOs(folder));
  std::string shortName = "old";
  // Ten characters cannot hold the full path. The call must then return an empty name, show one
  // box and leave no file behind, which the unchanged entry count proves.
  MakeTempFileName(shortName, 10);
  EXPECT_EQ(shortName, "");
  EXPECT_EQ(CountEntries(platform::PathToOs(folder)), before);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].text, Cz("Příliš dlouhá TEMP-cesta"));
  ASSERT_EQ(ui.shown()[0].message.buttons.size(), 1u);
  EXPECT_EQ(ui.shown()[0].message.buttons[0], ui::Button::Cancel);
}

TEST(FileWrap, FileDatesOfOpenHandle) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "d.bin", "x");
  FileRec f;
  EXPECT_EQ(FileRecMode(f), fmClosed);
  EXPECT_EQ(FileRecHandle(f), kNoHandle);
  uint32_t packed = 1;
  // A record that was never opened has no handle to ask, so the call has to answer false.
  EXPECT_FALSE(FileGetDateOf(f, packed));

  f.name = dir / "d.bin";
  SetFileRecHandle(f, ::open(f.name.c_str(), O_RDWR));
  f.mode = fmInOut;
  ASSERT_GE(FileRecHandle(f), 0);
  // 15 June 2020 10:20:30 local time.
  const uint32_t when = (uint32_t(2020 - 1980) << 9 | 6u << 5 | 15u) << 16 | (10u << 11 | 20u << 5 | 15u);
  // The high word holds the date as years since 1980, month and day, here 40, 6 and 15. The low
  // word holds hours, minutes and seconds halved, so 30 seconds are stored as 15, and only even
  // seconds survive the round trip.
  ASSERT_TRUE(FileSetDateOf(f, when));
  ASSERT_TRUE(FileGetDateOf(f, packed));
  EXPECT_EQ(packed, when);
  EXPECT_FALSE(FileSetDateOf(f, 0));  // month 0 is no date
  ::close(FileRecHandle(f));
  SetFileRecHandle(f, kNoHandle);

  EXPECT_EQ(PackDosDateTime(UnpackDosDateTime(when)), when);
  // The date sits in the high word; with year bits 0, month 1 and day 1 it is 1 * 32 + 1 = 33.
  EXPECT_EQ(PackDosDateTime(0) >> 16, 1u << 5 | 1u);  // before 1980: 1 January 1980
}

TEST(FileWrap, TodayNowAndMilliseconds) {
  namespace chr = std::chrono;
  int y, m, d;
  DecodeToday(y, m, d);
  EXPECT_TRUE(IsValidDate(d, m, y));
  const int64_t ms = NowMilliseconds();
  // NowMilliseconds counts from 1 January of year 1, so dividing by 86400000, the milliseconds of
  // a day, gives whole days since then. The date was read first, hence the count may be one day
  // ahead but not behind.
  const chr::sys_days epoch = chr::year{1} / chr::January / 1;
  const chr::sys_days today = chr::year{y} / chr::month{unsigned(m)} / chr::day{unsigned(d)};
  const int64_t days = (today - epoch).count();
  EXPECT_GE(ms / 86400000, days);  // midnight may pass in between
  EXPECT_LE(ms / 86400000, days + 1);
  EXPECT_EQ(TodayDayNum(), DateToDayNum(d, m, y));
  EXPECT_EQ(TodayText("yyyymmdd").size(), 8u);
  EXPECT_EQ(NowText("hh:mm:ss").size(), 8u);
}

TEST(FileWrap, SmallHelpers) {
  ui::ScriptedUi ui;
  PlayBeep(0x30);
  EXPECT_EQ(ui.beeps(), 1);
  // The result is limited to 255 bytes, and a null pointer reads as an empty text.
  EXPECT_EQ(PCharToShortStr(std::string(300, 'a').c_str()).size(), 255u);
  EXPECT_EQ(PCharToShortStr(nullptr), "");
  EXPECT_FALSE(PathNeedsDelay("/tmp/x"));
  std::string t = "  a b  ";
  TrimBlanks(t);
  EXPECT_EQ(t, "a b");
}
