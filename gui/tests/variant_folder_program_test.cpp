// Each variant's folder as variant_demo writes it (the same builder),
// walked in the program as a new user would: "Kontrola dat" runs the check
// program the task names and reports the statement with a large FI;
// "Pořízení dat" opens on the first statement on the form's page (past a
// cover page), Tab goes past the single fields into the repeated section's
// shown row, and on into the second task of a set; what was typed there is
// written and read back from the tasks' data.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gui/tests/demo_program.h"
#include "gui/tests/task_records.h"
#include "platform/cp1250.h"
#include "testkit/pdf_words.h"
#include "testkit/process.h"
#include "testkit/task_variants.h"

using namespace qvo;
using testdemo::Has;
using testkit::TempDir;

namespace {

// Field Field of every record of task Task in the user folder, in record
// order, without trailing blanks.
std::vector<std::string> Values(const std::string& user, const std::string& task, const std::string& field) {
  std::vector<std::string> out;
  testdemo::ForEachTaskRecord(user, task, {field}, [&](const auto& f) {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    FieldInfoByName(CurrentTask->Complex.get(), field, type, number, decimals, length);
    std::string v(reinterpret_cast<const char*>(f[0]), length);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    out.push_back(Cp1250ToUtf8(v));
  });
  return out;
}

class VariantFolder : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    testkit::WriteVariantFolder(GetParam(), dir.path());
    std::filesystem::copy_file(QVO_QVO32, dir / "qvo32");
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  TempDir dir;
};

TEST_P(VariantFolder, TheCheckRunReportsTheLargeValueOfItsStatement) {
  std::string log;
  const int code = testdemo::RunProgram(dir, "menu 196\npick 1\nprotocol disk prot.txt\n", log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_FALSE(Has(log, "Interní chyba")) << log;
  const std::string protocol = Cp1250ToUtf8(testkit::ReadWholeFile(dir / "prot.txt"));
  EXPECT_TRUE(Has(protocol, "Velké FI 27082440")) << protocol;
  EXPECT_FALSE(Has(protocol, "Velké FI 25596641")) << protocol;
  // The error file lists the second statement.
  EXPECT_EQ(testkit::ReadWholeFile(dir / "vyk.erk"), std::string("\2\0\0\0", 4));
}

// From OBDOBI, where the entry function leaves the cursor, Tab goes over
// the other single fields into the section's first cell; a value typed
// there is written into the first row of the statement. In a set, Tab goes
// on past the shown row to the second task's page (its cursor in OBDOBI);
// a value typed into its FC is written into its own statement.
TEST_P(VariantFolder, TabReachesTheSectionAndTheSecondTaskAndWhatIsTypedThereIsWritten) {
  const testkit::TaskVariant& v = variant();
  std::string script = "menu 199\npick 1\n";
  for (size_t i = 2; i <= v.placed.size(); ++i) script += "key Tab\n";
  script += "type zz\n";
  if (testkit::IsSet(v)) {
    for (size_t i = 0; i < v.sectionRows[0].size(); ++i) script += "key Tab\n";
    script += "key Tab\ntype yy\n";
  }
  script += "key Tab\nclick zápis\nkey Esc\nyes\nmenu 197\nyes\n";
  std::string log;
  const int code = testdemo::RunProgram(dir, script, log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_FALSE(Has(log, "Chyba")) << log;
  EXPECT_FALSE(Has(log, "Interní")) << log;
  EXPECT_EQ(Values(dir.path(), "vyk", v.sectionRows[0][0]), (std::vector<std::string>{"zz", "b1"})) << log;
  if (testkit::IsSet(v)) {
    EXPECT_EQ(Values(dir.path(), "vyk2", "FC"), (std::vector<std::string>{"yy", "beta"})) << log;
    EXPECT_EQ(Values(dir.path(), "vyk2", v.sectionRows[0][0]), (std::vector<std::string>{"a1", "b1"})) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantFolder, ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

// The variants whose form shows a legend column beside the repeated section.
class VariantFolderLegend : public VariantFolder {
 protected:
  // The words of each printed sheet in the legend column of the section's
  // row Row.
  std::vector<std::set<std::string>> LegendWords(const std::string& pdf, int row) const {
    const testkit::VariantPlace cell = testkit::VariantLegendPlace(variant(), row);
    constexpr double kSlack = 0.3;
    std::vector<std::set<std::string>> out;
    for (const testkit::PageWords& page : testkit::PdfWords(pdf, pdf + ".html")) {
      std::set<std::string> words;
      for (const auto& [word, box] : page)
        if (box.x0 >= cell.left - kSlack && box.x1 <= cell.left + cell.width + kSlack && box.y0 >= cell.top - kSlack &&
            box.y1 <= cell.top + cell.height + kSlack)
          words.insert(word);
      out.push_back(words);
    }
    return out;
  }
};

// The editor opened on the first statement and its form page printed: the
// legend column shows, beside each row, the name of the code in that row;
// a code typed over the first row's shows its own name there when printed
// again.
TEST_P(VariantFolderLegend, EachRowShowsTheNameOfItsCodeAndATypedCodeItsOwn) {
  const testkit::TaskVariant& v = variant();
  const std::string page = std::to_string(v.formPage);
  std::string script = "menu 199\npick 1\nclick tisk\npages " + page + " " + page + "\n";
  for (size_t i = 2; i <= v.placed.size(); ++i) script += "key Tab\n";
  for (size_t c = 0; v.sectionRows[0][c] != v.legendField; ++c) script += "key Tab\n";
  script += "type " + v.legendChange.value + "\nkey Tab\nclick tisk\npages " + page + " " + page + "\n";
  script += "key Esc\nyes\nno\nmenu 197\nyes\n";
  std::string log;
  const int code = testdemo::RunProgram(dir, script, log);
  EXPECT_EQ(code, 0) << log;
  EXPECT_FALSE(Has(log, "Chyba")) << log;
  // Row 1's sheet comes first; each further filled row has its own.
  const auto first = LegendWords(dir / "vykaz.pdf", 1), again = LegendWords(dir / "vykaz_2.pdf", 1);
  ASSERT_FALSE(first.empty()) << log;
  ASSERT_FALSE(again.empty()) << log;
  EXPECT_EQ(first[0], std::set<std::string>{v.legendNames[0]});
  EXPECT_EQ(again[0], std::set<std::string>{v.legendChange.shown});
  // The second row shows the name of its own code on its sheet.
  const auto rows = LegendWords(dir / "vykaz.pdf", 2);
  ASSERT_GE(rows.size(), 2u) << log;
  EXPECT_EQ(rows[1], std::set<std::string>{v.legendNames[1]});
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantFolderLegend,
                         ::testing::ValuesIn(testkit::TaskVariantIds(testkit::HasLegends)),
                         [](const auto& info) { return info.param; });

}  // namespace
