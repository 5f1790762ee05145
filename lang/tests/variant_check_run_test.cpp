// The check run and the re-check over every variant of the task family: the
// statements the check program reports, the error file's record numbers,
// and the re-check of the listed statements after one was mended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "lang/checkrun.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "tasks/taskrec.h"
#include "platform/files.h"
#include "testkit/process.h"
#include "testkit/rights.h"
#include "testkit/statement_task.h"
#include "testkit/task_variants.h"

namespace qvo {
namespace {

// Runs the check program Name of Library as "Kontrola dat" does, its
// protocol into Dir's prot.txt; the number of records it found in error.
int32_t RunKontrola(ui::ScriptedUi& ui, const testkit::TempDir& dir, const std::string& library, bool errorsOnly,
                    const std::string& name = "kontrola") {
  std::remove((dir / "prot.txt").c_str());
  ui::ProtOutputChoice c;
  c.display = c.pageWise = false;
  c.disk = true;
  c.fileName = "prot.txt";
  ui.Queue(c);
  int32_t count = 0;
  RunCheckProgram(name.substr(0, 17), library, 2, count, errorsOnly, name.substr(0, 8));
  return count;
}

class VariantCheckRun : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { ASSERT_TRUE(testkit::ActivateVariant(variant(), dir.path())); }
  void TearDown() override {
    testkit::CheckTask::Deactivate();
    ResetFailureState();
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  // The program the task names as its check program, which the editor's
  // on-line checks run too.
  int32_t Run(bool errorsOnly) {
    return RunKontrola(ui, dir, variant().Entry().Library(platform::PathFromOs(dir.path())), errorsOnly, CurrentTask->CheckProgram);
  }
  std::string Protocol() { return Cp1250ToUtf8(testkit::ReadWholeFile(dir / "prot.txt")); }
  std::vector<int32_t> Listed() {
    const std::string raw = testkit::ReadWholeFile(dir / (variant().Entry().name + variant().Entry().period + ".erk"));
    std::vector<int32_t> out(raw.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_P(VariantCheckRun, ReportsTheStatementsItsProgramFindsAndRechecksThemAlone) {
  const testkit::TaskVariant& v = variant();
  // The statements were added in their order: record n is statement n.
  std::vector<int32_t> expected;
  for (size_t s : v.reported) expected.push_back(int32_t(s + 1));
  EXPECT_EQ(Run(false), int32_t(expected.size())) << Protocol();
  EXPECT_EQ(Listed(), expected);
  for (size_t s = 0; s < v.statements.size(); ++s) {
    const std::string line = "Velké FI " + v.statements[s][0].value;
    const bool reported = std::find(v.reported.begin(), v.reported.end(), s) != v.reported.end();
    EXPECT_EQ(Protocol().find(line) != std::string::npos, reported) << line << "\n" << Protocol();
  }
  EXPECT_EQ(Cp1250ToUtf8(ErrorText + DataErrorText), "");

  // The first reported statement mended, the re-check lists the others.
  TDataComplex* c = CurrentTask->Complex.get();
  GotoRec(c, expected[0]);
  const int32_t small = 5;
  ASSERT_TRUE(PutComplexFieldValue(c, FindComplexField(c, "FI"), reinterpret_cast<const uint8_t*>(&small)));
  PostRecord(c);
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  expected.erase(expected.begin());
  EXPECT_EQ(Run(true), int32_t(expected.size())) << Protocol();
  EXPECT_EQ(Listed(), expected);
}

// The check run only reads the data: over a read-only data file, index or
// both, for a user who may not write them, it reports what it reports over
// writable ones and leaves every data file as it was.
TEST_P(VariantCheckRun, ReadOnlyDataAndIndexesAreCheckedAndLeftAsTheyWere) {
  const testkit::TaskVariant& v = variant();
  std::vector<int32_t> expected;
  for (size_t s : v.reported) expected.push_back(int32_t(s + 1));
  for (const std::string kind : {"data", "index", "both"}) {
    SCOPED_TRACE(kind);
    testkit::CheckTask::Deactivate();
    std::map<std::string, std::string> locked;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
      const std::string ext = e.path().extension().string();
      const bool data = ext == ".tk3" || ext == ".tk2" || ext == ".dbf";
      const bool index = ext == ".tkx" || ext == ".ndx";
      if ((data && kind != "index") || (index && kind != "data"))
        locked[e.path().string()] = testkit::ReadWholeFile(e.path().string());
    }
    ASSERT_FALSE(locked.empty());
    for (const auto& [f, bytes] : locked) ::chmod(f.c_str(), 0444);
    {
      testkit::WithoutRightsOverride user;
      ASSERT_TRUE(testkit::ActivateCopiedVariant(v, dir.path()));
      EXPECT_EQ(Run(false), int32_t(expected.size())) << Protocol();
      EXPECT_EQ(Listed(), expected);
      EXPECT_EQ(Cp1250ToUtf8(ErrorText + DataErrorText), "");
      testkit::CheckTask::Deactivate();
    }
    for (const auto& [f, bytes] : locked) {
      EXPECT_EQ(testkit::ReadWholeFile(f), bytes) << f;
      ::chmod(f.c_str(), 0644);
    }
    ASSERT_TRUE(testkit::ActivateCopiedVariant(v, dir.path()));
  }
}

// A code list as the checked task: its check program goes over the codes
// as over statements, and the re-check over those it listed.
TEST(CodeListCheckRun, ReportsTheCodesItsProgramFindsAndRechecksThem) {
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  testkit::CheckTask cis = testkit::CodeListTask("cis");
  cis.programName.clear();
  cis.Write(dir.path());
  ASSERT_TRUE(cis.Activate(dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  TDataComplex* c = CurrentTask->Complex.get();
  for (const auto& [kod, pocet] : {std::pair{"0001", 7}, {"0002", 150}, {"0003", 101}})
    ASSERT_TRUE(testkit::AddCode(c, "01", kod, "Alfa", pocet));
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  cis.extraPrograms = {{"kontrola", testkit::LargeValueCheckProgram(cis, "KOD", "POCET")}};
  testkit::CheckTask::Deactivate();
  cis.Write(dir.path());
  ASSERT_TRUE(cis.Activate(dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  const struct {
    bool errorsOnly;
    int32_t count;
  } runs[] = {{false, 2}, {true, 2}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.errorsOnly ? "re-check" : "check");
    const int32_t count = RunKontrola(ui, dir, cis.Library(dir.path()), r.errorsOnly);
    const std::string protocol = Cp1250ToUtf8(testkit::ReadWholeFile(dir / "prot.txt"));
    EXPECT_EQ(count, r.count) << protocol;
    for (const char* line : {"Velké POCET 0002", "Velké POCET 0003"})
      EXPECT_NE(protocol.find(line), std::string::npos) << line << "\n" << protocol;
    EXPECT_EQ(protocol.find("0001"), std::string::npos) << protocol;
    const std::string listed = testkit::ReadWholeFile(dir / ("cis" + cis.period + ".erk"));
    EXPECT_EQ(listed, std::string("\2\0\0\0\3\0\0\0", 8));
  }
  testkit::CheckTask::Deactivate();
  ResetFailureState();
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantCheckRun, ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qvo
