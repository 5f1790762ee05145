// What an import of statement data takes from the allocator against the
// bound of the bytes it holds (testkit/alloc/counting.h counts): a record of
// very many short fields packs to a small archive, and is refused at the
// bound, not held whole first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/scramble.h"
#include "common/settings_keys.h"
#include "exchange/exchfields.h"
#include "exchange/importarchive.h"
#include "exchange/taskreplace.h"
#include "exchange/tests/statement_fixture.h"
#include "testkit/alloc/counting.h"

namespace qvo {
namespace {

namespace counting = testkit::alloc;
namespace fs = std::filesystem;

// Packs one huge record into a small archive, imports it under an allocation counter and compares
// the bytes taken with a lowered cap. SetUp installs a task of five fields, far fewer than the
// record carries. Pack writes the text and zips it with the export key, and the test measures only
// the import call. The cap is a global, so the fixture saves it on construction and TearDown puts
// it back for the tests that follow.
class ImportAllocation : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask imp;
    imp.name = "imp";
    imp.fields = {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"NAZEV", 'C', 10}, {"POCET", 'I', 10}, {"ZQVO", 'C', 1}};
    imp.module.keys.push_back({"ICO+OBDOBI", 12, 0});
    ASSERT_NO_FATAL_FAILURE(Install(imp));
    UserFolder = dir.path();
    ImportCodeTable = ExportCodeTable = IdentityCharTable();
    SetScrambleSentence("Alfa beta gama delta epsilon zeta eta theta iota kappa lambda my ny xi omikron pi rho");
    for (uint16_t n = 1; n <= ActiveTaskCount(); ++n) ActiveTask(n)->InTaskSet = 0;
    ui.Clear();
  }
  void TearDown() override {
    ConvertedBytesCap = savedCap;
    ResetKeySettings();
    testfix::StatementTaskTest::TearDown();
  }
  std::string Pack(const std::string& name, const std::string& text) {
    const std::string src = dir.path() + "src/";
    fs::create_directories(src);
    testkit::WriteWholeFile(src + name + ".txt", text);
    const std::string zip = dir.path() + name + ".zip";
    // env -C runs zip inside the source folder, so the archive stores the bare file name without a
    // path.
    EXPECT_EQ(testkit::RunProcess({"env", "-C", src, "zip", "-q", "-P", BuildScrambleKey(32), zip, name + ".txt"}), 0);
    return zip;
  }
  uint64_t savedCap = ConvertedBytesCap;
};

TEST_F(ImportAllocation, ARecordOfManyShortFieldsIsRefusedAtTheBound) {
  // 1 MiB, an eighth of the text each case unpacks to.
  const int64_t bound = int64_t(1) << 20;
  ConvertedBytesCap = uint64_t(bound);
  struct Case {
    const char* name;
    std::string fields;
  };
  // Both texts are 8 MiB: 8,388,608 bars with nothing between them, or 4,194,304 times "x|". The
  // first gives empty fields and the second fields of one character, so the cost of holding a
  // field is measured with and without content.
  const std::vector<Case> cases = {
      {"empty", std::string(size_t(8) << 20, '|')},
      {"short", [] {
         std::string s;
         for (int i = 0; i < (4 << 20); ++i) s += "x|";
         return s;
       }()},
  };
  counting::Ratios worst;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "@SECTION 1 ALL.DATA.imp.0\r\nimp" + c.fields + "\r\n@ENDSECTION\r\n";
    const std::string zip = Pack(c.name, text);
    // Each case compares the full list of texts, so those of the case before have to go.
    ui.Clear();
    counting::Measure m = counting::Counted([&] { ImportArchiveFile(zip); });
    // Set after the import because Counted returns a new Measure.
    m.charged = bound;
    worst.Check("import", c.name, fs::file_size(zip), m, bound);
    std::vector<std::string> texts;
    for (const std::string& t : ui.Texts()) texts.push_back(Cp1250ToUtf8(t));
    // No record is taken, the reason given is the size, and the import ends by reporting errors,
    // so the refusal is not passed off as success.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "... ze sekce IMP importováno 0 vět !",
                         "Chyba importu sekce (Data souboru jsou příliš rozsáhlá, nelze je převzít !) !",
                         "Import skončil s chybami !"}));
  }
  // Reported once, after worst has been given both cases.
  worst.Report();
}

}  // namespace
}  // namespace qvo
