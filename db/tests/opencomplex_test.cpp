// Opening complexes: one whose rebuild stopped between its two renames (the
// records that wait in the ".srx" come back, the indexes are rebuilt, and
// the user is told), and descriptions at the edges of what is valid.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/failure.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/engine_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"

namespace qvo {
namespace {

class OpenComplex : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    Reset();
    base = dir.path() + "vyk";
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4), testfix::Field("CISLO", 'I', 4, 10)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
  }
  void TearDown() override {
    if (c.FileBlock) CloseDataComplex(&c);
    Reset();
  }
  void Reset() {
    testfix::ResetRecordLayerWorld();
  }
  bool Open() {
    return testfix::OpenFreshComplex(c, base);
  }
  std::string Kod(int i) {
    std::string k = "K" + std::to_string(i);
    k.resize(6, ' ');
    return k;
  }
  std::vector<std::string> WalkKey1() {
    std::vector<std::string> out;
    SelectKeyAfterWrite(&c, 1);
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty() && out.size() < 100) {
      out.emplace_back(reinterpret_cast<char*>(c.Buffer + 4), 6);
      GoNext(&c);
    }
    return out;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(OpenComplex, RecordsLeftInTheSortSourceComeBackAtOpening) {
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  std::vector<std::string> want;
  for (int i = 10; i < 30; ++i) {
    NewRecord(&c);
    BlankNewRecord(&c);
    const std::string k = Kod(i);
    std::memcpy(c.Buffer + 4, k.data(), 6);
    const int32_t n = i % 3;
    std::memcpy(c.Buffer + 10, &n, 4);
    c.State = kRecNewModified;
    PostRecord(&c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    want.push_back(k);
  }
  CloseDataComplex(&c);
  ASSERT_TRUE(DataErrorText.empty());
  const std::string records = testkit::ReadWholeFile(base + ".tk3");
  int32_t lenRec = 0;
  std::memcpy(&lenRec, records.data() + 12, 4);
  ASSERT_GT(lenRec, 20);

  // Stopped after the first rename (no data file), and after the new empty
  // data file was made (a header alone): both give the records back.
  for (bool emptyDataFile : {false, true}) {
    SCOPED_TRACE(emptyDataFile ? "empty data file" : "no data file");
    std::filesystem::rename(base + ".tk3", base + ".srx");
    if (emptyDataFile) testkit::WriteWholeFile(base + ".tk3", records.substr(0, size_t(lenRec)));
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_FALSE(platform::FileExists(base + ".srx"));
    bool told = false;
    for (const std::string& t : ui.Texts())
      if (t.find(Cz("Přerušená reindexace")) != std::string::npos) told = true;
    EXPECT_TRUE(told);
    EXPECT_EQ(LiveRecCount(&c), 20);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
    const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
    EXPECT_NE(check.find("OK"), std::string::npos) << check;
  }
}

// A task with a single field writes a description with one field; opening
// reads it back as it is and never rewrites it.
TEST_F(OpenComplex, SingleFieldDescriptionOpensAgainUnchanged) {
  base = dir.path() + "jedno";
  TDbFieldTable fields;
  fields.Fields = {testfix::Field("PRIZNAK", 'B', 1, 4)};
  TKeyTable keys;
  keys.Keys[0].Description = "PRIZNAK";
  keys.Count = 1;
  ParseKeyDescriptions(keys, fields, "x");
  WriteComplexDescription(base + ".tkd", &keys, &fields);
  ASSERT_TRUE(DataErrorText.empty());
  const std::string written = testkit::ReadWholeFile(base + ".tkd");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reset();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(c.Fields);
    EXPECT_EQ(c.Fields->Count(), 1);
    EXPECT_TRUE(ui.Texts().empty());
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), written);
    EXPECT_FALSE(platform::FileExists(base + ".tkd.bad"));
  }
}

}  // namespace
}  // namespace qvo
