// What opening a complex takes from the allocator when a header field of its
// data or its index is at a limit (testkit/alloc/counting.h counts): never
// more than the files could hold, whatever a length or count claims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/failure.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "db/tests/header_limits.h"
#include "platform/scripted_ui.h"
#include "testkit/alloc/counting.h"
#include "testkit/process.h"

namespace qvo {
namespace {

namespace counting = testkit::alloc;

class HeaderAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    testfix::ResetRecordLayerWorld();
  }
  // Twenty records in the complex Vyk<Keys> of one or two keys, closed.
  void Build(int keyCount) {
    base = dir.path() + "vyk" + std::to_string(keyCount);
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4), testfix::Field("CISLO", 'I', 4, 10)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Keys[1].Duplicates = 1;
    if (keyCount == 1) keys.Keys[1] = TKeyDescr();
    keys.Count = keyCount;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << DataErrorText;
    for (int i = 10; i < 30; ++i) {
      NewRecord(&c);
      BlankNewRecord(&c);
      const std::string k = "K" + std::to_string(i) + "   ";
      std::memcpy(c.Buffer + 4, k.data(), 6);
      const int32_t n = i % 3;
      std::memcpy(c.Buffer + 10, &n, 4);
      c.State = kRecNewModified;
      PostRecord(&c);
      ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
    }
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
    tkd = testkit::ReadWholeFile(base + ".tkd");
  }
  void TearDown() override {
    if (c.FileBlock) CloseDataComplex(&c);
    testfix::ResetRecordLayerWorld();
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base, tkd;
  TDataComplex c;
};

// Each field alone, and each field of a key together with an entry count
// that differs from the records (as a session that did not close leaves
// it), which makes every key's root page read whatever else was found.
TEST_F(HeaderAllocation, AnOpeningTakesNoMoreThanTheFilesHold) {
  counting::Ratios worst;
  for (int keyCount = 1; keyCount <= 2; ++keyCount) {
    SCOPED_TRACE(keyCount);
    Build(keyCount);
    const std::string data = testkit::ReadWholeFile(base + ".tk3");
    const std::string index = testkit::ReadWholeFile(base + ".tkx");
    std::vector<std::pair<testfix::HeaderLimit, bool>> cases;
    for (const testfix::HeaderLimit& k : testfix::HeaderLimits(data, index, keyCount)) {
      cases.push_back({k, false});
      if (k.index) cases.push_back({k, true});
    }
    for (const auto& [k, entriesOff] : cases) {
      const std::string what = k.what + (entriesOff ? ", entries off" : "");
      SCOPED_TRACE(what);
      std::string d = data, x = index;
      if (entriesOff) testfix::ApplyHeaderLimit({"", true, k.keyBase + 22, 4, 7}, d, x);
      testfix::ApplyHeaderLimit(k, d, x);
      testkit::WriteWholeFile(base + ".tk3", d);
      testkit::WriteWholeFile(base + ".tkx", x);
      testkit::WriteWholeFile(base + ".tkd", tkd);
      testfix::ResetRecordLayerWorld();
      DataErrorText.clear();
      ui.Clear();
      counting::Measure m = counting::Counted([&] {
        if (testfix::OpenFreshComplex(c, base)) CloseDataComplex(&c);
        DataErrorText.clear();
      });
      m.charged = int64_t(d.size() + x.size());
      worst.Check("complex opening", what, d.size() + x.size(), m, int64_t(d.size() + x.size()));
    }
  }
  worst.Report();
}

}  // namespace
}  // namespace qvo
