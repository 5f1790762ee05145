// The files of statements whose forms follow their identifier: members of a
// form archive read into memory, the statement-code table and the codes of
// an identifier text.
#include <gtest/gtest.h>

#include "common/failure.h"
#include "platform/textname.h"
#include "editor/keytexts.h"
#include "editor/kodqvo.h"
#include "editor/zipmember.h"
#include "platform/cp1250.h"
#include "platform/unzip.h"
#include "testkit/deftext.h"
#include "testkit/process.h"

namespace qvo {
namespace {

// Covers three readers: ReadZipMember takes one member out of an archive, ParseStatementCodeTable
// turns text into code and part pairs that PartOfStatementCode searches, and ParseKeyTexts splits
// a text into eight key entries. A failing read returns false and leaves its message in ErrorText,
// which the tests compare after conversion from code page 1250. ErrorText outlives a single call,
// so loops over cases clear it before each read, and the failure state is reset when a test ends.
class FormArchiveTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetFailureState(); }
  testkit::TempDir dir;
};

TEST_F(FormArchiveTest, MembersAreFoundIgnoringCaseAndSeparators) {
  const std::string zip = dir.path() + "forms.zip";
  // Differences lie on both sides: the first member is stored in lower case and asked for in upper
  // case, the second is stored with a backslash and capitals and asked for with a slash in lower
  // case.
  testkit::deftext::WriteZip(zip, {{"dll/kodqvo.txt", "1: A,'1','VYK1';"}, {"WPO\\Vyk1.WPO", "map"}});
  std::string out;
  ASSERT_TRUE(ReadZipMember(zip, "DLL/KODQVO.TXT", out)) << Cp1250ToUtf8(ShownText(ErrorText));
  EXPECT_EQ(out, "1: A,'1','VYK1';");
  ASSERT_TRUE(ReadZipMember(zip, "wpo/vyk1.wpo", out));
  EXPECT_EQ(out, "map");
}

TEST_F(FormArchiveTest, FailuresNameTheArchiveAndTheMember) {
  const std::string zip = dir.path() + "forms.zip";
  testkit::deftext::WriteZip(zip, {{"a.txt", "x"}});
  struct Case {
    std::string archive, member, text;
  } cases[] = {
      {dir.path() + "none.zip", "a.txt", "Soubor " + dir.path() + "none.zip nebyl nalezen !"},
      {zip, "b.txt", "Archiv " + zip + ", soubor b.txt : chyba ("},
      {zip, "../a.txt", "Archiv " + zip + ", soubor ../a.txt : chyba (nepřípustné jméno) !"},
      {zip, "/a.txt", "Archiv " + zip + ", soubor /a.txt : chyba (nepřípustné jméno) !"},
  };
  for (const auto& c : cases) {
    ErrorText.clear();
    // Starts non-empty so that the check below proves a failed read empties the caller's text
    // instead of leaving old content there.
    std::string out = "old";
    EXPECT_FALSE(ReadZipMember(c.archive, c.member, out)) << c.member;
    EXPECT_TRUE(out.empty());
    // Only as many bytes as the expected text has are compared, so the b.txt case can stop at the
    // opening bracket and leave the reason open.
    EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)).substr(0, c.text.size()), c.text) << Cp1250ToUtf8(ShownText(ErrorText));
  }
}

TEST_F(FormArchiveTest, NotAnArchiveIsReportedAsItsMemberFailing) {
  const std::string path = dir.path() + "broken.zip";
  // The file exists and even starts with the letters PK, so the message must be the one for a
  // failing member, not the one for an archive that was not found.
  testkit::WriteWholeFile(path, "PK not really");
  std::string out;
  EXPECT_FALSE(ReadZipMember(path, "a.txt", out));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)).rfind("Archiv " + path + ", soubor a.txt : chyba (", 0), 0u);
}

// Deflate packs a run of blanks a thousand to one: a member past the bound
// of a form archive's members is refused before it is unpacked, however
// small the archive.
TEST_F(FormArchiveTest, AMemberPastTheBoundIsRefusedBeforeItIsUnpacked) {
  const std::string zip = dir.path() + "forms.zip", table = dir.path() + "kodqvo.txt";
  // One byte over the bound is the smallest size that must be refused.
  testkit::WriteWholeFile(table, std::string(kFormArchiveMemberMax + 1, ' '));
  ASSERT_EQ(platform::PackArchive(zip, {table}, ""), 0);
  // Shows the packed file is under 65536 bytes, so the refusal below comes from the member's
  // unpacked size and not from the size of the archive.
  ASSERT_LT(testkit::ReadWholeFile(zip).size(), 64u << 10);
  std::string out;
  EXPECT_FALSE(ReadZipMember(zip, "kodqvo.txt", out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Archiv " + zip + ", soubor kodqvo.txt : chyba (soubor je větší než " +
                                         std::to_string(kFormArchiveMemberMax) + " bajtů) !");
}

TEST(StatementCodeTable, ReadsEntriesOverLines) {
  std::vector<TStatementCode> t;
  // The count 3 stands before the colon; blanks, tabs and both kinds of line end may surround the
  // items, and a closing 0x1A byte after the last entry is no fault.
  ASSERT_TRUE(ParseStatementCodeTable("3 :\r\n A,'12345678','VYK1';\r\nB , '202312' , 'Vyk2' ;\n\tC,'7','X';\x1a",
                                      "dll/kodqvo.txt", t))
      << Cp1250ToUtf8(ShownText(ErrorText));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].Code, "202312");
  EXPECT_EQ(t[1].Part, "Vyk2");
  EXPECT_EQ(PartOfStatementCode(t, "12345678"), "VYK1");
  // A code that is not in the table gives an empty part name, which callers must tell from a found
  // one.
  EXPECT_EQ(PartOfStatementCode(t, "9"), "");
  ResetFailureState();
}

TEST(StatementCodeTable, FaultsNameTheFileAndLine) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "na řádce 1 : Očekáváno číslo"},
      {"x:", "na řádce 1 : Očekáváno číslo"},
      {"1 A", "na řádce 1 : Očekáván znak ':'"},
      {"2:\nA,'1','P';\n", "na řádce 3 : Neočekávaný konec souboru"},
      {"1:\nA,'123456789','P';", "na řádce 2 : Kód výkazu je delší než 8 znaků"},
      {"1:\nA,'1','ABCDEFGHIJKLM';", "na řádce 2 : Jméno části výkazu je delší než 12 znaků"},
      {"1:\nA,'1','P'", "na řádce 2 : Očekáván znak ';'"},
      {"1:\n\nA,'1,'P';", "na řádce 3 : Očekáván znak ','"},
      {"1:\nA,'1','P\n';", "na řádce 2 : Text v apostrofech není ukončen"},
      {"1:\nA,'1','../P';", "na řádce 2 : Nepřípustné jméno části výkazu"},
      {"1:\nA,'1','a\\b';", "na řádce 2 : Nepřípustné jméno části výkazu"},
      {"1:\nA,'1','..';", "na řádce 2 : Nepřípustné jméno části výkazu"},
      {"99999999999999999999:", "na řádce 1 : Počet položek je větší než soubor"},
  };
  for (const auto& c : cases) {
    ErrorText.clear();
    std::vector<TStatementCode> t;
    EXPECT_FALSE(ParseStatementCodeTable(c.text, "dll/kodqvo.txt", t)) << c.text;
    EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Chyba v souboru dll/kodqvo.txt " + c.message) << c.text;
  }
  ResetFailureState();
}

TEST(StatementCodeTable, CodesOfAnIdentifierText) {
  EXPECT_EQ(StatementCodesOf("ICO=12345678,OBDOBI=202312"), (std::vector<std::string>{"12345678", "202312"}));
  // "12A" yields 12, "X=" yields an empty code, and "Y" without an equals sign yields no code at
  // all.
  EXPECT_EQ(StatementCodesOf("ICO=12A,X=,Y"), (std::vector<std::string>{"12", ""}));
  EXPECT_TRUE(StatementCodesOf("").empty());
}

TEST(KeyTexts, TheTextsOfF3ToF10) {
  const std::string text =
      "F3: hledat\r\n"
      "nic\r\n"
      " f 1 0 :konec:\n"
      "F11: mimo\r\n"
      "F2: mimo\r\n"
      "Fx: mimo\r\n"
      "F4:" + std::string(300, 'a') + "\r\n"
      "F5:a\r\nF6:b\r\nF7:c\r\nF8:po devate dvojtecce\r\n";
  // Index 0 holds F3 and index 7 holds F10. Lines for other keys are dropped but still count
  // towards the nine lines with a colon that are read.
  const std::array<std::string, 8> keys = ParseKeyTexts(text);
  EXPECT_EQ(keys[0], " hledat");
  // Blanks and case in the key's name do not matter, and only the first colon splits the line, so
  // the second stays in the text.
  EXPECT_EQ(keys[7], "konec:");
  // The 300 letters are cut to 255.
  EXPECT_EQ(keys[1], std::string(255, 'a'));
  EXPECT_EQ(keys[2], "a");
  EXPECT_EQ(keys[4], "c");  // the ninth line with a colon
  EXPECT_EQ(keys[5], "");   // F8 on the tenth is not read
  EXPECT_EQ(LowerKeyFileName("VYK_A"), "vyk_a.mkt");
}

}  // namespace
}  // namespace qvo
