// Command 307 at the controller: the current field's code list comes from
// the selection window behind its item, the picker pages through the real
// rows over the callbacks, and its choice comes back for the field.
#include <gtest/gtest.h>

#include "editor/codelistpick.h"
#include "editor/codelistwindow.h"
#include "testkit/editor/statement_fixture.h"

namespace qvo::editortest {
namespace {

using editor::CodeListPick;
using editor::CodeListPickRequest;
using editor::CodeListRow;

class CodeListCommand : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallCoded());
    // The picker takes the row the test names, fetched as the window would.
    editor::CodeListPickerPort() = [this](const CodeListPickRequest& r, std::string& chosen) {
      requests.push_back(r);
      CodeListRow row;
      bool atEnd = false;
      for (int i = 0; i < pickRow; ++i) {
        if (!r.source.fetchNext(row, atEnd)) return CodeListPick::Failed;
        if (atEnd) return CodeListPick::Closed;
        shown.push_back(row[0]);
      }
      chosen = row[0];
      return CodeListPick::Chosen;
    };
  }
  // Puts the editor on place Place as the window's move to a field does.
  TFieldMove GoTo(int place) {
    if (DataEditor()->CurrentPage == 0) {
      TPageSwitch s;
      s.Page = 1;
      callbacks.SwitchPage(s);
    }
    TFieldMove m;
    m.Command = kCmdGotoField;
    m.Field = uint16_t(place);
    callbacks.MoveField(m);
    return m;
  }

  std::vector<CodeListPickRequest> requests;
  std::vector<std::string> shown;
  int pickRow = 2;
};

TEST_F(CodeListCommand, TheSecondRowOfTheFieldsListIsChosen) {
  Open();
  ASSERT_TRUE(GoTo(3).CodeList);
  std::string chosen;
  EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "0001", chosen), CodeListPick::Chosen);
  EXPECT_EQ(chosen, "0002");
  // Region 01 only, in the order by code.
  EXPECT_EQ(shown, (std::vector<std::string>{"0001", "0002"}));
  ASSERT_EQ(requests.size(), 1u);
  const CodeListPickRequest& r = requests[0];
  EXPECT_EQ(r.owner, this);
  EXPECT_EQ(Cp1250ToUtf8(r.caption), "Výběr do pole KOD :");
  EXPECT_EQ(r.columns, 2);
  EXPECT_EQ(r.order, 1);
  EXPECT_TRUE(r.reverseAllowed);
  EXPECT_EQ(r.startValue, "0001");

  // The order by text puts the names first and is kept for the next time.
  CodeListRow row = {"0002", "Beta"};
  int keyColumn = 0;
  std::vector<int> widths;
  ASSERT_TRUE(callbacks.DescribeOrder(0, keyColumn, widths, row));
  EXPECT_EQ(keyColumn, 2);
  EXPECT_EQ(widths, (std::vector<int>{20, 4}));
  shown.clear();
  pickRow = 3;
  EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "0001", chosen), CodeListPick::Chosen);
  EXPECT_EQ(requests.back().order, 0);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].substr(0, 4), "Alfa");
  EXPECT_EQ(chosen.substr(0, 4), "Gama");
}

TEST_F(CodeListCommand, TheListFollowsTheRecordsFilterAndOtherFieldsHaveNone) {
  Open();
  Set("KRAJ", "02");
  ASSERT_TRUE(GoTo(3).CodeList);
  std::string chosen;
  EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "", chosen), CodeListPick::Closed);
  EXPECT_EQ(shown, std::vector<std::string>{"0001"});

  // KRAJ has no list: the picker is not asked.
  requests.clear();
  EXPECT_FALSE(GoTo(2).CodeList);
  EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "02", chosen), CodeListPick::NoList);
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(chosen, "");
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

// The picker puts the code list's task in the order of its list; leaving the
// field gives that task back the key it had.
TEST_F(CodeListCommand, LeavingTheFieldGivesTheListsTaskItsKeyBack) {
  Open();
  TDataComplex* cis = Complex(ActiveTask(1));
  SelectKeyAfterWrite(cis, 0);
  ASSERT_TRUE(GoTo(3).CodeList);
  std::string chosen;
  EXPECT_EQ(editor::PickFromFieldList(callbacks, this, "0001", chosen), CodeListPick::Chosen);
  CodeListRow row = {"0002", "Beta"};
  int keyColumn = 0;
  std::vector<int> widths;
  ASSERT_TRUE(callbacks.DescribeOrder(0, keyColumn, widths, row));
  EXPECT_NE(cis->KeyNo, 0);
  TFieldExit e;
  e.Command = kCmdNextField;
  e.Field = 3;
  callbacks.FieldExit(e);
  EXPECT_EQ(cis->KeyNo, 0);
}

// Enter in a picker opened in the order by text keeps the field's code over
// the real rows, also where the code's text lies beyond the first window.
TEST_F(CodeListCommand, EnterInTheOrderByTextKeepsTheFieldsCode) {
  TTaskRec* cis = ActiveTask(1);
  ASSERT_EQ(cis->Name, "cis");
  for (int i = 4; i <= 15; ++i) {
    char kod[8], nazev[16];
    std::snprintf(kod, sizeof kod, "%04d", i);
    std::snprintf(nazev, sizeof nazev, "Eta %02d", i);
    ASSERT_TRUE(testkit::AddCode(Complex(cis), "01", kod, nazev, 1)) << Cp1250ToUtf8(DataErrorText);
  }
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex(cis)));
  Open();
  ASSERT_TRUE(GoTo(3).CodeList);
  editor::CodeListPickerPort() = [](const CodeListPickRequest& r, std::string& chosen) {
    editor::CodeListWindow w(r.source, r.columns, 10);
    w.setOrder(r.order);
    w.showAt(r.startValue);
    w.choose();
    chosen = w.chosen();
    return w.result() == editor::PickerResult::Ok ? CodeListPick::Chosen : CodeListPick::Failed;
  };
  // The order by code first, then the user's "reverze", kept for the next time.
  std::string chosen;
  ASSERT_EQ(editor::PickFromFieldList(callbacks, this, "0003", chosen), CodeListPick::Chosen);
  EXPECT_EQ(chosen, "0003");
  CodeListRow row = {"0002", "Beta"};
  int keyColumn = 0;
  std::vector<int> widths;
  ASSERT_TRUE(callbacks.DescribeOrder(0, keyColumn, widths, row));
  ASSERT_EQ(keyColumn, 2);
  for (const char* code : {"0003", "0010", "0001"}) {
    EXPECT_EQ(editor::PickFromFieldList(callbacks, this, code, chosen), CodeListPick::Chosen) << code;
    EXPECT_EQ(chosen, code);
  }
}

}  // namespace
}  // namespace qvo::editortest
