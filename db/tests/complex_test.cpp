/*
 * Checks how engine status codes become error texts, how the lock-conflict retry loop pauses, asks
 * and gives up, and how complex headers and index entry counts are read. The tests set the engine
 * status by hand with BTFail and BTResetStatus, then look at the answer, DataErrorText and the
 * boxes the scripted user interface recorded. Status, error text, file name and retry count are
 * process-wide, so a step that leaves one of them set affects the next. The last test builds its
 * data and index files byte by byte in a temporary folder.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/complex.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

// Replaces the retry loop's sleep and random source, so pauses are recorded instead of waited for.
// Both hooks capture the fixture and must not be called once it is gone.
class ComplexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetComplexState();
    BTResetStatus();
    SetLockRetrySleep([this](int ms) { pauses.push_back(ms); });
    SetLockRetryRandom([this] { return next++; });
  }
  void TearDown() override {
    ResetComplexState();
    BTResetStatus();
  }
  std::vector<int> pauses;
  // Counts up from 95, so the sixth draw is already 100; the check that pauses stay below 100
  // therefore meets draws outside that range.
  int next = 95;
  ui::ScriptedUi ui;
};

TEST_F(ComplexFixture, EveryListedCodeHasItsText) {
  // Codes that carry a message; everything else gives none.
  const int listed[] = {9900,  9901,  9903,  9904,  9908,  10000, 10010, 10020, 10030, 10040, 10050,
                       10055, 10060, 10065, 10070, 10075, 10080, 10090, 10100, 10110, 10120, 10121,
                       10122, 10125, 10130, 10135, 10140, 10150, 10160, 10164, 10170, 10172, 10180, 10190,
                       10191, 10192, 10200, 10205, 10210, 10215, 10220, 10230, 10240, 10245, 10250,
                       10255, 10260, 10265, 10270, 10275, 10280, 10285, 10306, 10310, 10315, 10322,
                       10323, 10330, 10332, 10335, 10337, 10340, 10341, 10342, 10345, 10355, 10356,
                       10360, 10390, 10397, 10398, 10399, 10410, 10411, 10412, 10415, 10420, 10425,
                       10430, 10435, 10440, 10445, 10446, 10450, 10455, 10460, 10465, 10470, 10475,
                       10480};
  std::set<int> have(std::begin(listed), std::end(listed));
  for (int c = 9500; c <= 10480; ++c) {
    const std::string m = IsamCodeMessage(c);
    // Two ranges have a text throughout, the rest only by the list: 10005 falls in the second
    // range, 10011 in neither, so it must give an empty message.
    const bool expected = (c <= 9899) || (c >= 10001 && c <= 10009) || have.count(c);
    EXPECT_EQ(!m.empty(), expected) << c;
  }
  EXPECT_EQ(IsamCodeMessage(10270), Cz("Nebyla nalezena vyhovující dvojice  Klíč / Číslo věty."));
  EXPECT_EQ(IsamCodeMessage(10430), Cz("V módu \"read-only\" nelze napravovat poškozená data."));
  EXPECT_EQ(IsamCodeMessage(10005), Cz("Vážná I/O chyba při práci v SAVE módu."));
  EXPECT_EQ(IsamCodeMessage(0), "");
}

TEST_F(ComplexFixture, TextFramesTheNameAndEmptiesIt) {
  IsamErrorFileName = "a.tk3";
  EXPECT_EQ(IsamErrorText(9502), Cz("~a.tk3~ DOS chybový kód <2>"));
  // The first call used up the name, so the same code now comes without the ~ frame. The number
  // shown is the code less 9500, here 2.
  EXPECT_EQ(IsamErrorText(9502), Cz(" DOS chybový kód <2>"));
  // A code without a message still yields the blank that precedes every message.
  EXPECT_EQ(IsamErrorText(10011), " ");
  // A name longer than the limit: the whole text is cut to 255 bytes.
  IsamErrorFileName = std::string(300, 'x');
  EXPECT_EQ(IsamErrorText(10215).size(), 255u);
}

// Without a file name the engine's text has no name to mark: a box shows the
// message alone, not a '~' in front of it.
TEST_F(ComplexFixture, TextWithoutANameShowsNoTilde) {
  IsamErrorFileName.clear();
  EXPECT_EQ(ShownText(IsamErrorText(9502)), Cz(" DOS chybový kód <2>"));
  // Two blanks follow the colon, one from the prefix and one that begins the message.
  EXPECT_EQ(ShownText(IsamErrorText(9502, Cz("Věta nebyla uložena: "))), Cz("Věta nebyla uložena:  DOS chybový kód <2>"));
  TDataComplex c;
  BTFail(10070);
  EXPECT_FALSE(RetryOnLockConflict(&c, true));
  EXPECT_EQ(ShownText(DataErrorText), Cz(" Chyba při čtení ze souboru."));
}

// The status is good after SetUp, so there is nothing to retry; a text already waiting is shown in
// a box and cleared.
TEST_F(ComplexFixture, SuccessShowsPendingTextAndAnswersFalse) {
  TDataComplex c;
  SetDataErrorTextCz("pending");
  EXPECT_FALSE(RetryOnLockConflict(&c, true));
  EXPECT_TRUE(DataErrorText.empty());
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find("pending"), std::string::npos);
}

TEST_F(ComplexFixture, OtherFailureGivesItsTextWithoutRetry) {
  TDataComplex c;
  BTFail(10070);
  EXPECT_FALSE(RetryOnLockConflict(&c, true));
  EXPECT_EQ(DataErrorText, Cz(" Chyba při čtení ze souboru."));
  EXPECT_EQ(LockRetryCount, 0);
}

TEST_F(ComplexFixture, LastingConflictRetriesTwentyTimesThenAsks) {
  TDataComplex c;
  int calls = 0;
  ui.Queue(ui::YesNoAnswer::No);
  bool again = true;
  // The loop a caller runs: repeat the engine call while the answer is true. The first call and
  // twenty retries make 21; the conflict of the 21st brings the question, and No ends it.
  while (again) {
    ++calls;
    BTResetStatus();
    BTFail(10355);  // the engine call fails with a lock conflict every time
    again = RetryOnLockConflict(&c, true);
  }
  EXPECT_EQ(calls, 21);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::YesNo);
  EXPECT_NE(ui.shown()[0].text.find(Cz(" uzamčen - opakovat")), std::string::npos);
  EXPECT_TRUE(ui.shown()[0].yesNo.defaultYes);
  EXPECT_EQ(DataErrorText, Cz(" TK3/2-komplex nepřístupný (uzamčen)."));
  // The status stays failed after giving up, while the count returns to 0 so that the next
  // operation has its full twenty retries.
  EXPECT_FALSE(BTStatus.ok);
  EXPECT_EQ(LockRetryCount, 0);
  ASSERT_EQ(pauses.size(), 21u);
  EXPECT_EQ(pauses[0], 0);  // first pause: the delay left from before
  for (int p : pauses) EXPECT_LT(p, 100);
}

TEST_F(ComplexFixture, YesBuysTwentyMoreAndBatchNeverAsks) {
  TDataComplex c;
  ui.Queue(ui::YesNoAnswer::Yes);
  int calls = 0;
  for (;;) {
    ++calls;
    BTResetStatus();
    // The sum is 10355, the lock conflict again. Yes after the 21st failure starts a new count;
    // failures 22 to 30 use only nine of it, so no second question comes before call 31 succeeds.
    if (calls <= 30) BTFail(10205 + 150);  // conflicts, then success
    if (!RetryOnLockConflict(&c, true)) break;
  }
  EXPECT_EQ(calls, 31);
  EXPECT_TRUE(DataErrorText.empty());
  EXPECT_EQ(ui.shown().size(), 1u);

  ui.Clear();
  calls = 0;
  for (;;) {
    ++calls;
    BTResetStatus();
    BTFail(10355);
    // With false as second argument the 21st conflict ends the loop with a text and no box.
    if (!RetryOnLockConflict(&c, false)) break;
  }
  EXPECT_EQ(calls, 21);
  EXPECT_TRUE(ui.shown().empty());
  EXPECT_FALSE(DataErrorText.empty());
}

TEST_F(ComplexFixture, RetryByNameForTablesAnswersAtOnce) {
  // With the second argument false the answer is an immediate refusal naming the file; with true
  // it follows the engine status, as the calls below show.
  EXPECT_FALSE(RetryLockByName(true, false, "tab.dbf"));
  EXPECT_EQ(DataErrorText, Cz("~tab.dbf~ nelze zamknout."));
  DataErrorText.clear();
  BTFail(10355);
  EXPECT_TRUE(RetryLockByName(true, true, "a.tk3"));
  BTResetStatus();
  EXPECT_FALSE(RetryLockByName(true, true, "a.tk3"));
  EXPECT_TRUE(DataErrorText.empty());
}

TEST_F(ComplexFixture, HeaderAndIndexCounts) {
  testkit::TempDir dir;
  // Data header: 10 records, 2 free; index with two key headers.
  std::string data(21, '\0');
  auto put32 = [](std::string& s, size_t at, int32_t v) {
    // Lowest byte first; the unsigned cast makes -1 come out as four FF bytes.
    for (int i = 0; i < 4; ++i) s[at + i] = char(uint32_t(v) >> (8 * i));
  };
  put32(data, 0, 3);
  put32(data, 4, 2);
  put32(data, 8, 10);
  put32(data, 12, 30);
  put32(data, 16, 2);
  data[20] = 1;
  testkit::WriteWholeFile(dir / "a.tk3", data);
  TComplexHeader h;
  ASSERT_TRUE(ReadComplexHeader(dir / "a.tk3", h, true));
  EXPECT_EQ(h.NumRec, 10);
  EXPECT_EQ(h.NumberFree, 2);
  EXPECT_EQ(h.LenRec, 30);
  EXPECT_EQ(h.UpdateMark, 1);

  // Two keys of 4 bytes, 62 items to a page of 812 bytes, no free pages;
  // each key's tree a root leaf (page 1) holding its entries.
  auto index = [&](int32_t e1, int32_t e2) {
    // Four pages of 812 bytes: the two key headers at 0 and 812, then their root pages at 1624 and
    // 2436.
    std::string x(2 * 2 * 812, '\0');
    for (size_t at : {size_t(0), size_t(812)}) {
      put32(x, at, -1);
      put32(x, at + 8, 1);
      put32(x, at + 12, 812);
      put32(x, at + 16, 1);
    }
    put32(x, 22, e1);
    put32(x, 812 + 22, e2);
    // The root page's own count must agree with the header's entry count at offset 22.
    x[2 * 812] = char(e1);
    x[3 * 812] = char(e2);
    testkit::WriteWholeFile(dir / "a.tkx", x);
  };
  index(8, 8);
  // Ten records less two free leave eight, which each key's entry count must match; seven in the
  // second key is enough to ask for a rebuild.
  EXPECT_FALSE(IndexNeedsRebuild(dir / "a.tkx", 10, 2, 2));
  index(8, 7);
  EXPECT_TRUE(IndexNeedsRebuild(dir / "a.tkx", 10, 2, 2));
  // With no keys to compare, the same differing index passes.
  EXPECT_FALSE(IndexNeedsRebuild(dir / "a.tkx", 10, 2, 0));
  EXPECT_TRUE(IndexNeedsRebuild(dir / "missing.tkx", 10, 2, 2));
  EXPECT_NE(DataErrorText.find("missing.tkx"), std::string::npos);
  DataErrorText.clear();
  EXPECT_FALSE(ReadComplexHeader(dir / "none.tk3", h, true));
  EXPECT_NE(DataErrorText.find(Cz("Soubor nebyl nalezen.")), std::string::npos);
}

}  // namespace
}  // namespace qvo
