// Every count, length and repetition field of the workbook readers' key
// tables (editor/xlsbook.h) at the largest value its reader accepts, in a
// workbook laid out from the keys' text: each workbook is read or refused
// with a text. The keys come from the readers' own tables, so a key added
// to one is walked here without a case.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "testkit/keylimits.h"
#include "testkit/process.h"
#include "testkit/sanitized.h"
#include "testkit/workbookkeyreaders.h"

namespace qvo {
namespace {

namespace kl = testkit::keylimits;

using Walk = std::function<void(const ReaderKeys&, const std::function<void(const kl::Input&)>&)>;

kl::WorkbookOutcome ReadLaidOut(const std::string& reader, const std::string& text) {
  testkit::TempDir dir;
  const std::string path = dir / (reader == "xls-workbook" ? "k.xls" : "k.xlsx");
  kl::WriteWorkbookFromKeyText(reader, text, path);
  ResetFailureState();
  return kl::ReadWorkbookFile(path);
}

// Every walk lays out hundreds of books, those of the pairs and the repeats
// of up to 64 MB each: minutes on a busy machine (the single keys too under
// the sanitizers), so each reader's walk is cut into parts that run side by
// side, each in its own time.
constexpr int kWorkbookWalkParts = 6;

// Each input of Walk that falls in Part: read, or refused with a text.
int CheckPart(const kl::ReaderShard& part,
              const std::function<void(const ReaderKeys&, const std::function<void(const kl::Input&)>&)>& walk) {
  int running = 0, inputs = 0;
  walk(part.keys, kl::InShard(part, running, [&](const kl::Input& in) {
         ++inputs;
         const kl::WorkbookOutcome o = ReadLaidOut(part.keys.reader, in.text);
         EXPECT_TRUE(o.read || !o.text.empty()) << part.keys.reader << " " << in.name << ": refused without a text";
       }));
  return inputs;
}

void ForEachRepeatedIn8K(const ReaderKeys& r, const std::function<void(const kl::Input&)>& each) {
  kl::ForEachRepeated(r, 8 * 1024, each);
}

class WorkbookKeyLimits : public ::testing::TestWithParam<kl::ReaderShard> {};

// The keys alone and below counts are two walks, each in its own parts: a
// sheet's cells at their largest take most of either, and two such inputs
// would make one part as long as the rest together.
TEST_P(WorkbookKeyLimits, EveryWorkbookKeyAloneIsReadOrRefusedWithAText) {
  EXPECT_GT(CheckPart(GetParam(), kl::ForEachAlone), 0);
}

TEST_P(WorkbookKeyLimits, EveryWorkbookKeyBelowCountsIsReadOrRefusedWithAText) {
  EXPECT_GT(CheckPart(GetParam(), kl::ForEachDeep), 0);
}

TEST_P(WorkbookKeyLimits, EveryTwoWorkbookKeysOfABlockAreReadOrRefusedWithAText) {
  // Over ten minutes under the sanitizers. The release build walks them;
  // there the alone walk and the fuzz targets reach these readers.
  if (testkit::kSanitized) GTEST_SKIP() << "walked by the release build; too slow under the sanitizers";
  EXPECT_GT(CheckPart(GetParam(), kl::ForEachPair), 0);
}

// Each line of a workbook's keys stands for records or elements at their
// largest, megabytes of them: 8 KB of lines repeat each far past what a
// book may hold (the benchmark repeats them over 64 KB).
TEST_P(WorkbookKeyLimits, WorkbookKeysRepeatedAndPlacedAreReadOrRefusedWithAText) {
  if (testkit::kSanitized) GTEST_SKIP() << "walked by the release build; too slow under the sanitizers";
  EXPECT_GT(CheckPart(GetParam(), ForEachRepeatedIn8K), 0);
}

INSTANTIATE_TEST_SUITE_P(EachReader, WorkbookKeyLimits,
                         ::testing::ValuesIn(kl::ShardsOf(kl::WorkbookReaderKeys(), kWorkbookWalkParts)),
                         [](const auto& info) { return kl::ShardTestName(info.param); });

// Each part walks in its own run: the inputs its runs take, together, are
// every input of one whole walk exactly once, for each walk: the single
// keys and those below counts, the pairs and the repeats.
TEST(KeyLimits, ThePartsOfAWorkbookReadersWalksTakeEachInputOnce) {
  const std::vector<Walk> walks = {kl::ForEachAlone, kl::ForEachDeep, kl::ForEachPair, ForEachRepeatedIn8K};
  const std::vector<kl::ReaderShard> parts = kl::ShardsOf(kl::WorkbookReaderKeys(), kWorkbookWalkParts);
  for (const Walk& walk : walks)
    for (const ReaderKeys& r : kl::WorkbookReaderKeys()) {
      EXPECT_FALSE(r.keys.empty()) << r.reader;
      std::multiset<std::string> whole, taken;
      walk(r, [&](const kl::Input& in) { whole.insert(in.name + "\n" + in.text); });
      int ofReader = 0;
      for (const kl::ReaderShard& part : parts) {
        if (part.keys.reader != r.reader) continue;
        ++ofReader;
        int running = 0;
        walk(part.keys, kl::InShard(part, running, [&](const kl::Input& in) { taken.insert(in.name + "\n" + in.text); }));
      }
      EXPECT_EQ(ofReader, kWorkbookWalkParts) << r.reader;
      EXPECT_FALSE(whole.empty()) << r.reader;
      EXPECT_TRUE(taken == whole) << r.reader << ": " << taken.size() << " taken of " << whole.size();
    }
}

// The workbooks the walk reads are the formats themselves: what a text of
// keys lays out is read back as the keys say, by either reader.
TEST(KeyLimits, AWorkbookLaidOutFromItsKeysIsReadAsTheKeysSay) {
  struct Case {
    const char* reader;
    std::string text;
    std::string cell;  // the text of the first sheet's cell A1
    size_t sheets;
  };
  const std::vector<Case> cases = {
      {"xls-workbook", "sheets=2\r\nlabel=9000\r\n*\r\nshared=1\r\n*\r\n", std::string(9000, 'x'), 2},
      {"xls-workbook", "strings=1\r\nlength=3\r\nruns=2\r\n*\r\nsheets=1\r\nformulaText=4\r\n*\r\n", "xxxx", 1},
      {"xlsx-workbook", "sheets=3\r\ninlineText=xyz\r\n*\r\nshared=1\r\n*\r\nshared=1\r\n*\r\n", "xyz", 3},
      {"xlsx-workbook", "strings=2\r\nlength=ab\r\nruns=1\r\n*\r\nstylesBytes=300000\r\nsheets=1\r\nreference=A1\r\n*\r\n",
       "1", 1},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    const std::string path = dir / (std::string(c.reader) == "xls-workbook" ? "k.xls" : "k.xlsx");
    kl::WriteWorkbookFromKeyText(c.reader, c.text, path);
    TXlsReadBook book;
    std::string error;
    ASSERT_TRUE(ReadXlsWorkbook(path, book, error)) << c.reader << " " << c.text << ": " << Cp1250ToUtf8(error);
    ASSERT_EQ(book.Sheets.size(), c.sheets) << c.text;
    EXPECT_EQ(book.Sheets[0].Text(0, 0), c.cell) << c.text;
    EXPECT_EQ(book.Sheets.back().Text(0, 0), c.cell) << c.text;
  }
}

}  // namespace
}  // namespace qvo
