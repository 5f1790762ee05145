// Error text, folders, confinement of names, growable arrays, sorting and the
// small text and date helpers of the form library.
#include <gtest/gtest.h>
#include <unistd.h>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/taskdef.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

// Checks the form library's free functions, GrowArray and the in-memory TBufFil by calling them
// directly and comparing results, one topic per test. The error text and the folders outlive the
// call that sets them, so tests that use them clear or reset them to keep later tests independent.
// Fatal errors end the process, so those checks run inside EXPECT_EXIT, which looks at the exit
// code and the message.
TEST(LibraryBasics, LibErrorIsBoundedAndNeverAFormat) {
  std::string big(2000, 'x');
  big += "%s%n";
  SetLibError(big);
  EXPECT_EQ(LibError().size(), 1023u);
  // Treated as a format, this text would make the call read arguments that were not passed; it
  // must come back unchanged.
  SetLibError("%s %d");
  EXPECT_EQ(WithoutMarks(LibError()), "%s %d");
  ClearLibError();
}

TEST(LibraryBasics, FolderPathsKeepTheHostCase) {
  SetFolders("/Home/Jan\\Data");
  EXPECT_EQ(BaseFolder(), "/Home/Jan/Data/");
  EXPECT_EQ(FolderPath(kFolderOddObj), "/Home/Jan/Data/odd/obj/");
  EXPECT_EQ(FolderPath(kFolderVyk), "/Home/Jan/Data/vyk/");
  EXPECT_EQ(DataFolderRow(kFolderVlo).letter, 'l');
  EXPECT_EQ(FolderPath(kFolderPdf), "/Home/Jan/Data/pdf/");
  ResetLibraryState();
}

TEST(LibraryBasics, NamesFromContentStayUnderTheirFolder) {
  testkit::TempDir dir;
  // The folder and file differ in case from the name asked for below, and the result must carry
  // the spelling found on disk.
  ASSERT_EQ(mkdir((dir / "BMP").c_str(), 0755), 0);
  testkit::WriteWholeFile(dir / "BMP/Znak.bmp", "x");
  // The link lies inside the folder but leads out of it, so bmp/link.bmp must be refused although
  // its text looks harmless.
  ASSERT_EQ(symlink("/etc/passwd", (dir / "BMP/link.bmp").c_str()), 0);
  EXPECT_EQ(ConfinedPath(dir.path(), "bmp\\znak.BMP"), dir / "BMP/Znak.bmp");
  // The file does not exist yet; a new name directly under the folder is still accepted.
  EXPECT_EQ(ConfinedPath(dir.path(), "novy.txt"), dir / "novy.txt");
  for (const char* bad : {"../x", "bmp/../../x", "..\\x", "/etc/passwd", "\\x", "C:\\x", "", "bmp/link.bmp"}) {
    // Cleared for each name, so that a message left by the previous one cannot satisfy the check.
    ClearLibError();
    EXPECT_EQ(ConfinedPath(dir.path(), bad), "") << bad;
    EXPECT_EQ(WithoutMarks(LibError()), Cz("Nepřípustné jméno souboru '") + bad + "' !");
  }
  ClearLibError();
}

TEST(LibraryBasics, CopyFileOverReplacesTheTarget) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "a.txt", "novy");
  // The old content is longer than the new, so a copy that did not truncate would leave a tail
  // behind.
  testkit::WriteWholeFile(dir / "b.txt", "stary obsah");
  EXPECT_EQ(CopyFileOver(dir / "a.txt", dir / "b.txt"), 0);
  EXPECT_EQ(testkit::ReadWholeFile(dir / "b.txt"), "novy");
  EXPECT_EQ(CopyFileOver(dir / "nic.txt", dir / "b.txt"), 2);
}

TEST(LibraryBasics, GrowArrayFollowsTheCapacityRule) {
  GrowArray<int> a;
  ASSERT_EQ(a.Create(10, 10), 0);
  ASSERT_EQ(a.AddN(10), 0);
  EXPECT_EQ(a.Capacity(), 10);
  ASSERT_EQ(a.AddOne(), 0);  // count 10 + extra 1 > 10: 10 + 1 + 10
  EXPECT_EQ(a.Capacity(), 21);
  // 11 + 10 is exactly 21, which still fits, so the capacity stays.
  EXPECT_EQ(a.Ensure(11, 10), 0);
  EXPECT_EQ(a.Capacity(), 21);
  EXPECT_EQ(a[10], 0);
  // A negative count or extra would pass the capacity test without growing.
  EXPECT_EQ(a.Ensure(-5, 1), 4);
  EXPECT_EQ(a.Ensure(3, -100), 4);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("chybný parametr"));
  EXPECT_EQ(a.Capacity(), 21);
  ClearLibError();
  GrowArray<int> zero;
  // A size of 0 succeeds but leaves the array uncreated, which is why AddOne below ends the
  // program.
  EXPECT_EQ(zero.Create(0, 10), 0);
  EXPECT_FALSE(zero.Created());
  zero.Free();  // nothing to free
  EXPECT_EXIT(zero.AddOne(), ::testing::ExitedWithCode(3), "Chyba 6511 - program bude");
}

TEST(LibraryBasics, FatalErrorShowsItsBoxAndEndsWithCode3) {
  EXPECT_EXIT(FatalError(952), ::testing::ExitedWithCode(3), "Chyba 952 - program bude ukon");
  EXPECT_EXIT(
      {
        ui::ScriptedUi ui;
        TBufFil f;
        f.Open('X', "a");
      },
      ::testing::ExitedWithCode(3), "Chyba 743");
}

TEST(LibraryBasics, SortArrayOrdersWithoutCallingForOneElement) {
  int one[] = {5};
  int calls = 0;
  SortArray(one, 1, [&](int a, int b) { ++calls; return a < b; });
  EXPECT_EQ(calls, 0);
  std::vector<int> v = {9, 3, 7, 1, 8, 2, 2, 6, 0, 5};
  SortArray(v.data(), int32_t(v.size()), [](int a, int b) { return a < b; });
  EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 2, 3, 5, 6, 7, 8, 9}));
}

TEST(LibraryBasics, TextHelpers) {
  EXPECT_EQ(NormalizeDate(""), "0000000000");
  EXPECT_EQ(NormalizeDate("1.1.2004"), "01.01.2004");
  EXPECT_EQ(NormalizeDate("5.3.98"), "05.03.1998");
  // The month comes out as 20: the parts are padded and joined without a calendar check.
  EXPECT_EQ(NormalizeDate("12/2004"), "12.20.0000");
  EXPECT_EQ(NormalizeDate("(5.3.2005)"), "05.03.2005");
  EXPECT_EQ(NormalizeDate("dne 5. 3. 2005"), "05.03.2005");
  EXPECT_EQ(DigitCount(0), 1);
  EXPECT_EQ(DigitCount(10), 2);
  EXPECT_EQ(DigitCount(-123), 1);
  // The first flag asks for a whole word, the second for matching case. The hit at 1 follows a
  // letter, and the separate word at 4 is not reached.
  EXPECT_EQ(FindWord("ab", true, false, "xab ab", 0), -1);
  EXPECT_EQ(FindWord("ab", true, false, "1ab", 0), 1);
  EXPECT_EQ(FindWord("AB", false, false, "xab", 0), 1);
  EXPECT_EQ(FindWord("AB", false, true, "xab", 0), -1);
  EXPECT_EQ(StrUpper(Cz("žluťoučký")), Cz("ŽLUŤOUČKÝ"));
  EXPECT_EQ(StripExtension("a.b\\c.o01"), "a.b\\c");
  EXPECT_EQ(StripExtension("a.b\\c"), "a.b\\c");
  EXPECT_EQ(FlattenControls("a\r\nb\tc"), "a b c");
  int n = 0;
  // The value wraps at 16 bits, 65537 - 65536 = 1, while n receives the number of digits read.
  EXPECT_EQ(ParseDigits("65537x", n), 1);
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(RectsOverlap({0, 0, 1, 1}, {1, 1, 2, 2}));
  EXPECT_FALSE(RectsOverlap({0, 0, 1, 1}, {1.01f, 0, 2, 2}));
}

TEST(LibraryBasics, CountedTextsCompareAndReportTheirDifference) {
  CountedText cr{"ab\rc", 4}, lf{"ab\nc", 4}, three{"abc", 3}, four{"abcd", 4};
  EXPECT_EQ(TextsEqual(&cr, &lf, false), 0);
  // With the last argument true, CR and LF count as the same character.
  EXPECT_EQ(TextsEqual(&cr, &lf, true), 1);
  EXPECT_EQ(TextsEqual(&three, &four, true), 0);
  EXPECT_EQ(TextsEqual(nullptr, nullptr, false), 1);

  std::string a(100, 'a'), b(100, 'a');
  for (int i = 0; i < 100; ++i) a[size_t(i)] = b[size_t(i)] = char('A' + i % 26);
  // Index 49 is reported as position 50, and the excerpts start 30 characters earlier, at index
  // 19.
  b[49] = '#';
  CountedText ca{a.data(), 100}, cb{b.data(), 100};
  TBufFil out;
  out.OpenGrowing();
  EXPECT_EQ(ReportTextDiff(&ca, &cb, out), 0);
  EXPECT_EQ(std::string(out.MemoryText()),
            Cz("texty se liší od pozice 50 :\r\n") + "A: " + a.substr(19) + "\r\nB: " + b.substr(19) + "\r\n");
  std::string longer = a + "xy";
  CountedText cl{longer.data(), 102};
  TBufFil out2;
  out2.OpenGrowing();
  ReportTextDiff(&ca, &cl, out2);
  EXPECT_EQ(std::string(out2.MemoryText()), Cz("rozdíl v textech : B je delší\r\n"));
}

TEST(LibraryBasics, DayNumbersCountFrom1600) {
  EXPECT_EQ(DayNumber(1, 1, 1600), 0);
  // 31 days of January and 29 of February.
  EXPECT_EQ(DayNumber(1, 3, 1600), 60);  // 1600 is a leap year
  EXPECT_EQ(DayNumber(29, 2, 1900), -1);
  EXPECT_EQ(DateToPicture(DateFromPictureText("01/01/2005", "dd/mm/yyyy")), "01/01/2005");
  EXPECT_EQ(DateToPicture(DateFromPictureText("29/02/2024", "dd/mm/yyyy")), "29/02/2024");
  EXPECT_EQ(DateFromPictureText("31/04/2024", "dd/mm/yyyy"), -1);
  EXPECT_EQ(DateFromPictureText("", "dd/mm/yyyy"), -1);
  // -1 stands for no date, so a failed parse turns into an empty text.
  EXPECT_EQ(DateToPicture(-1), "");
}

}  // namespace
}  // namespace qvo::formlib
