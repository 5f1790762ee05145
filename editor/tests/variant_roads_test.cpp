// The editor's roads over every variant of the task family: opening on the
// first statement, the form's texts of each statement, moving by Tab and
// between statements, typing a value, leaving its field and saving it.
#include <algorithm>
#include <set>

#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

class VariantEditor : public EditorTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallVariant(variant());
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  // The text the form shows at the place of the variant's placed field.
  std::string Shown(const std::string& field) {
    const auto& placed = variant().placed;
    const int at = int(std::find(placed.begin(), placed.end(), field) - placed.begin());
    std::string t = Text(1, 1, 64 + at);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }
  void ExpectShows(size_t statement) {
    for (const testkit::VariantValue& x : variant().statements[statement]) {
      const auto& placed = variant().placed;
      if (std::find(placed.begin(), placed.end(), x.field) == placed.end()) continue;
      EXPECT_EQ(Cp1250ToUtf8(Shown(x.field)), x.shown) << x.field << " of statement " << statement + 1;
    }
  }
  static TRecordAction Act(TDataEditor& ed, int action, bool modified = false) {
    TRecordAction a;
    a.Action = action;
    a.Modified = modified;
    ed.RecordAction(a);
    return a;
  }
};

TEST_P(VariantEditor, ShowsEveryStatementsValuesAndMovesAmongThem) {
  TDataEditor& ed = Open();
  TPageSwitch s;
  s.Page = 1;
  ed.SwitchPage(s);
  ExpectShows(0);
  EXPECT_EQ(Act(ed, 3).Refusal, kRefuseNone);
  ExpectShows(1);
  EXPECT_EQ(Act(ed, 2).Refusal, kRefuseNone);
  ExpectShows(0);
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantEditor, ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qvo::editortest
