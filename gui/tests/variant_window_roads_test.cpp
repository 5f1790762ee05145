// The editor window's own keys over every variant of the task family: Tab
// visits the fields with the statement's values in their editors, F12 and
// F11 step between the statements and the form shows each one's values
// (typed values going with their statement), Esc answered No keeps the
// editor with its field editor, Yes closes it.
#include <QCoreApplication>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

#include "db/recordlayer.h"
#include "gui/codelist_picker.h"
#include "gui/dataedit.h"
#include "gui/fieldeditors.h"
#include "gui/mainwindow.h"
#include "gui/tests/editor_window_helpers.h"
#include "gui/tests/gui_helpers.h"
#include "shell/ports.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::qt {
namespace {

class VariantWindow : public editortest::EditorTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    InstallQtEditorWindow();
    host.resize(800, 600);
    ASSERT_NO_FATAL_FAILURE(InstallVariant(variant()));
    MainWindowPort().Post = [this](int message, int, int) { posted.push_back(message); };
  }
  void TearDown() override {
    MainWindowPort().Post = nullptr;
    EditorTest::TearDown();
    QCoreApplication::processEvents();
  }
  const testkit::TaskVariant& variant() const { return testkit::FindTaskVariant(GetParam()); }
  static void Key(TDataEditPanel* p, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* target = p->CurrentEditor() ? static_cast<QWidget*>(p->CurrentEditor()) : p;
    QTest::keyClick(target, Qt::Key(key), m);
    QCoreApplication::processEvents();
  }
  // The statement's values on the form: each placed field's text.
  void ExpectShows(size_t statement) {
    const testkit::TaskVariant& v = variant();
    for (size_t i = 0; i < v.placed.size(); ++i) {
      std::string t = Text(1, v.formPage, int(64 + i));
      while (!t.empty() && t.back() == ' ') t.pop_back();
      EXPECT_EQ(Cp1250ToUtf8(t), v.Shown(statement, v.placed[i])) << v.placed[i] << " of statement " << statement + 1;
    }
  }
  QWidget host;
  std::vector<int> posted;
};

TEST_P(VariantWindow, F12AndF11StepBetweenTheStatementsAndEscAsksBeforeClosing) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Complex()->RecNo, 1);
  struct Step {
    const char* what;
    int key;
    int32_t record;
    size_t statement;
  } steps[] = {{"F12", Qt::Key_F12, 2, 1}, {"F12 on the last", Qt::Key_F12, 2, 1}, {"F11", Qt::Key_F11, 1, 0},
               {"F11 on the first", Qt::Key_F11, 1, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Key(p, s.key);
    EXPECT_EQ(Complex()->RecNo, s.record) << ::testing::PrintToString(ui.Texts());
    ExpectShows(s.statement);
    ASSERT_NE(p->CurrentEditor(), nullptr);
    EXPECT_TRUE(p->CurrentEditor()->hasFocus());
  }
  ui.Clear();
  ui.Queue(ui::YesNoAnswer::No);
  Key(p, Qt::Key_Escape);
  ASSERT_EQ(ui.shown().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::YesNo);
  EXPECT_TRUE(posted.empty());
  ASSERT_NE(p->CurrentEditor(), nullptr);
  EXPECT_TRUE(p->CurrentEditor()->hasFocus());
  ui.Queue(ui::YesNoAnswer::Yes);
  Key(p, Qt::Key_Escape);
  EXPECT_EQ(posted, std::vector<int>{WM_MAIN_EDITOR_CLOSED});
}

// Tab through the window visits the placed fields after the entry
// function's OBDOBI in their order and then the section's first cell, each
// field editor holding the text the form shows for the statement.
TEST_P(VariantWindow, TabVisitsThePlacedFieldsWithTheirValues) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  const testkit::TaskVariant& v = variant();
  ASSERT_EQ(p->CurrentField(), 2);
  for (size_t i = 1; i < v.placed.size(); ++i) {
    const std::string& field = v.placed[i];
    ASSERT_EQ(p->CurrentField(), int(i) + 1) << field;
    ASSERT_NE(p->CurrentEditor(), nullptr) << field;
    EXPECT_EQ(Cp1250ToUtf8(p->CurrentEditor()->Text1250()), v.Shown(0, field)) << field;
    Key(p, Qt::Key_Tab);
  }
  EXPECT_EQ(p->CurrentField(), int(v.placed.size()) + 1);
}

// The field editor takes the value the statement holds; values typed into
// FC and FI, the last left by F12, go with the statement: back by F11 they
// are in the record and on the form, and the other statement keeps its own.
TEST_P(VariantWindow, ValuesTypedBeforeF12StayWithTheirStatement) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  const testkit::TaskVariant& v = variant();
  auto place = [&](const char* field) {
    return int(std::find(v.placed.begin(), v.placed.end(), field) - v.placed.begin()) + 1;
  };
  const struct {
    const char* field;
    const char* typed;
    std::string stored;
  } typed[] = {{"FC", "gama", "gama      "}, {"FI", "8", std::string("\x08\0\0\0", 4)}};
  for (const auto& t : typed) {
    while (p->CurrentField() < place(t.field) && p->CurrentField() < int(v.placed.size())) Key(p, Qt::Key_Tab);
    ASSERT_EQ(p->CurrentField(), place(t.field));
    EXPECT_EQ(p->CurrentEditor()->text().toStdString(), v.Shown(0, t.field)) << t.field;
    p->CurrentEditor()->selectAll();
    QTest::keyClicks(p->CurrentEditor(), t.typed);
  }
  Key(p, Qt::Key_F12);
  EXPECT_EQ(Complex()->RecNo, 2) << ::testing::PrintToString(ui.Texts());
  ExpectShows(1);
  Key(p, Qt::Key_F11);
  EXPECT_EQ(Complex()->RecNo, 1) << ::testing::PrintToString(ui.Texts());
  for (const auto& t : typed) {
    std::string shown = Text(1, v.formPage, 63 + place(t.field));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, t.typed) << t.field;
    EXPECT_EQ(Get(t.field).substr(0, t.stored.size()), t.stored) << t.field;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantWindow,
                         ::testing::ValuesIn(testkit::TaskVariantIds()),
                         [](const auto& info) { return info.param; });

// Alt+R on a placed coded field opens the picker over its code list, a
// linked dBASE-style table's as a complex's: the region's codes with the
// statement's own selected; Up and Enter write the code before it into the
// field editor and the record.
class VariantWindowCodes : public VariantWindow {};

bool HasPlacedCode(const testkit::TaskVariant& v) {
  return std::find(v.placed.begin(), v.placed.end(), v.codedField) != v.placed.end();
}

TEST_P(VariantWindowCodes, AltROffersTheCodesAndEnterWritesTheChosenOne) {
  TDataEditPanel* p = testing::OpenEditorPanel(host, ui);
  ASSERT_NE(p, nullptr);
  const testkit::TaskVariant& v = variant();
  const int place = int(std::find(v.placed.begin(), v.placed.end(), v.codedField) - v.placed.begin()) + 1;
  while (p->CurrentField() < place && p->CurrentField() < int(v.placed.size())) Key(p, Qt::Key_Tab);
  ASSERT_EQ(p->CurrentField(), place);
  ASSERT_EQ(v.Shown(0, v.codedField), "0002");
  ui.Clear();  // the entry function's reports at the opening
  std::vector<std::string> offered;
  int selected = -1;
  testing::WhenModal([&](QWidget* w) {
    QTableWidget* grid = static_cast<TFCisPol*>(w)->grid();
    for (int r = 0; r < grid->rowCount() && grid->item(r, 0) && !grid->item(r, 0)->text().isEmpty(); ++r)
      offered.push_back(grid->item(r, 0)->text().toStdString());
    selected = grid->currentRow();
    testing::KeyClick(grid, Qt::Key_Up);
    testing::KeyClick(grid, Qt::Key_Return);
    if (w->isVisible()) static_cast<QDialog*>(w)->reject();  // a failed step leaves it open
  });
  Key(p, Qt::Key_R, Qt::AltModifier);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(offered, v.PickerCodes()) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(p->CurrentField(), place);
  ASSERT_NE(p->CurrentEditor(), nullptr);
  EXPECT_EQ(p->CurrentEditor()->text(), QStringLiteral("0001"));
  EXPECT_EQ(Get(v.codedField).substr(0, 4), "0001");
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

INSTANTIATE_TEST_SUITE_P(Matrix, VariantWindowCodes, ::testing::ValuesIn(testkit::TaskVariantIds(HasPlacedCode)),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qvo::qt
