// A key range the editor left on the complex (its "range" command) narrows
// what the record layer finds, but the statement index lists every
// statement: each statement a list offers is found and exported, and the
// range holds again afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "exchange/export.h"
#include "exchange/identindex.h"
#include "exchange/tests/export_fixture.h"
#include "platform/cp1250.h"
#include "shell/qvoparam.h"
#include "testkit/check_task.h"

namespace qvo {
namespace {

using testkit::ReadWholeFile;

// Builds three statements and leaves a key range that covers just the first, so whatever the tests
// reach beyond 11111111/2403 was found in spite of the range.
class ExportInAKeyRange : public testfix::ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Install(testkit::StatementTask("vyk", Opts().Plain())));
    CurrentTask->ExportName1 = "kod1";
    CurrentTask->ExportName2 = "kod2";
    CurrentTask->FormFile = "vykaz.v01";
    // Entry 0 is the VYK row that the base SetUp pushed, so the base must have run before this
    // line.
    QvoParam->Tasks[0].PorCisEx = 6;
    for (const auto& [ico, period] : std::vector<std::pair<std::string, std::string>>{
             {"11111111", "2403"}, {"22222222", "2403"}, {"33333333", "2404"}})
      ASSERT_TRUE(testkit::CheckTask::Add(Complex(), {{"ICO", ico}, {"OBDOBI", period}, {"KONTROLYOK", "A"}}));
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    // KeyNo counts from 1 and CurrentKey() subtracts one from it; with 0 the index would wrap
    // round and run outside the key list.
    ASSERT_GE(Complex()->KeyNo, 1);
    // Each bound is the ICO with the OBDOBI joined on, and equal bounds admit one identifier:
    // 222222222403 and 333333332404 both lie above 111111112403.
    SetKeyRange(Complex(), "111111112403", "111111112403");
  }
  const TKeyDescr& CurrentKey() { return Complex()->Keys->Keys[size_t(Complex()->KeyNo) - 1]; }
};

TEST_F(ExportInAKeyRange, EveryListedStatementIsFoundAndTheRangeHoldsAgain) {
  TDataINavigSupp s;
  const auto keys = testfix::StatementKeys(s);
  ASSERT_EQ(keys.size(), 3u);
  // Copies, not references: CurrentKey() returns the live descriptor, and a reference would
  // compare the range with itself after each search.
  const std::string low = CurrentKey().RangeLow, high = CurrentKey().RangeHigh;
  for (const std::string& key : keys) {
    const auto values = s.SplitKey(key);
    // The search must do more than return a record number: the complex has to stand on that
    // record, with no error text left and both bounds as they were.
    const int32_t rec = FindListedStatementRecord(CurrentTask, std::vector<std::string>(values.begin(), values.end()));
    EXPECT_GT(rec, 0) << key;
    EXPECT_EQ(Complex()->RecNo, rec) << key;
    EXPECT_TRUE(DataErrorText.empty()) << key;
    EXPECT_EQ(CurrentKey().RangeLow, low) << key;
    EXPECT_EQ(CurrentKey().RangeHigh, high) << key;
  }
  // An identifier that no statement has gives -1, so lifting the range does not turn a near match
  // into a hit.
  const std::vector<std::string> absent{"44444444", "2403"};
  EXPECT_EQ(FindListedStatementRecord(CurrentTask, absent), -1);
}

TEST_F(ExportInAKeyRange, TheExportFilesHoldStatementsOutsideTheRange) {
  TDataINavigSupp s;
  const auto keys = testfix::StatementKeys(s);
  ASSERT_TRUE(WriteExportFiles(s, keys, dir / "d$.txt", dir / "d&.txt")) << Cp1250ToUtf8(ErrorText);
  const std::string data = ReadWholeFile(dir / "d$.txt");
  // 11111111 would be found even with the range in force; the other two show that the data file is
  // written from the whole list.
  for (const char* ico : {"11111111", "22222222", "33333333"}) EXPECT_NE(data.find(ico), std::string::npos) << ico;
}

TEST_F(ExportInAKeyRange, AStatementOutsideTheRangeIsExported) {
  TDataINavigSupp s;
  const auto keys = testfix::StatementKeys(s);
  ASSERT_EQ(keys.size(), 3u);
  testkit::TempDir target;
  // Queued before the call, because the export takes its target folder from the user interface's
  // waiting answers.
  ui.Queue(std::optional<std::string>(target.path()));
  EXPECT_TRUE(ExportStatements(s, {keys[1]})) << testing::PrintToString(ui.Texts());
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(target.path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace qvo
