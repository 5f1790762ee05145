// The editor's "zápis" over every state the task's data and index can be
// in when the task is chosen: read-only, the index missing, the data cut
// short, the update mark of a complex that was not closed, the files named
// in capitals. Every cell ends one of two ways: the statement is written
// and reads back with what was typed, or the save (or the opening before
// it) is refused with a text and every byte of the folder is as before.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "db/engine.h"
#include "editor/editorcommands.h"
#include "editor/recordsteps.h"
#include "platform/files.h"
#include "testkit/editor/statement_fixture.h"
#include "testkit/file_states.h"
#include "testkit/rights.h"

namespace qvo::editortest {
namespace {

namespace fs = std::filesystem;

class EditorSaveStateMatrix : public EditorTest {
 protected:
  void TearDown() override {
    testkit::MakeWritable(dir.path());
    EditorTest::TearDown();
  }
  // The task written afresh with two statements, not active.
  void Fresh() {
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
    testkit::MakeWritable(dir.path());
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    ResetFailureState();
    ui.Clear();
    Install(Task("vyk", "vyk.v01"));
    if (HasFatalFailure()) return;
    Add("25596641", "1203", {{"NAZEV", "n1"}});
    Add("11111111", "1203", {{"NAZEV", "n2"}});
    data = platform::PathToOs(BTDataFileName(Complex()->FileBlock));
    index = platform::PathToOs(BTIndexFileName(Complex()->FileBlock));
    testkit::CheckTask::Deactivate();
  }
  // The choice of the task and the editor opened on it, the form's places set.
  bool OpenEditor() {
    if (!primary.Activate(dir.path()) || !DataErrorText.empty() || !CurrentTask || !CurrentTask->Complex)
      return false;
    UserFolder = dir.path();
    atChoice.clear();
    for (GoTop(Complex()); DataErrorText.empty() && !Complex()->AtEnd; GoNext(Complex()))
      atChoice[Get("ICO")] = Get("NAZEV");
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"NAZEV", 1, 66, 0, 0, 20, 30, 10, 5, "NAZEV"}});
    OpenDataEditor(nullptr, false);
    return DataEditor() != nullptr;
  }
  // The NAZEV of every statement as the task reads it afresh.
  std::map<std::string, std::string> Stored() {
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
    testkit::MakeWritable(dir.path());
    std::map<std::string, std::string> out;
    if (!primary.Activate(dir.path())) return out;
    for (GoTop(Complex()); DataErrorText.empty() && !Complex()->AtEnd; GoNext(Complex()))
      out[Get("ICO")] = Get("NAZEV");
    testkit::CheckTask::Deactivate();
    return out;
  }

  std::string data, index;
  std::map<std::string, std::string> atChoice;  // the statements the choice of the task found
};

TEST_F(EditorSaveStateMatrix, TheSaveIsDoneOrRefusedLeavingEveryByte) {
  auto header = [](const std::string& file, const std::function<void(std::string&)>& change) {
    std::string bytes = testkit::ReadWholeFile(file);
    change(bytes);
    testkit::WriteWholeFile(file, bytes);
  };
  auto readOnly = [](const std::string& file) { return ::chmod(file.c_str(), 0444) == 0; };
  struct TState {
    const char* name;
    std::function<bool()> apply;
  };
  const std::vector<TState> states = {
      {"as closed", [] { return true; }},
      {"data read-only", [&] { return readOnly(data); }},
      {"index read-only", [&] { return readOnly(index); }},
      {"data and index read-only", [&] { return readOnly(data) && readOnly(index); }},
      {"data folder read-only", [&] { return ::chmod(fs::path(data).parent_path().c_str(), 0555) == 0; }},
      {"index missing", [&] { return fs::remove(index); }},
      {"data cut short", [&] {
         header(data, [](std::string& d) { d.resize(d.size() - 10); });
         return true;
       }},
      {"update mark set", [&] {
         header(data, [](std::string& d) { d[20] = 1; });
         return true;
       }},
      {"update mark set, read-only", [&] {
         header(data, [](std::string& d) { d[20] = 1; });
         return readOnly(data);
       }},
      {"data and index named in capitals", [&] {
         return !testkit::OtherCase(data).empty() && !testkit::OtherCase(index).empty();
       }},
      {"data named in capitals, index missing", [&] { return fs::remove(index) && !testkit::OtherCase(data).empty(); }},
      {"data named in capitals, read-only", [&] {
         return !testkit::OtherCase(index).empty() && readOnly(testkit::OtherCase(data));
       }},
  };
  for (const TState& state : states) {
    SCOPED_TRACE(state.name);
    Fresh();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(state.apply());
    std::string result;
    bool saved = false;
    std::string shown;
    {
      testkit::WithoutRightsOverride userRights;
      const std::string atStart = testkit::Listing(dir.path());
      if (!OpenEditor()) {
        result = "refused at the opening";
        const std::vector<std::string> said = ui.Texts();
        EXPECT_FALSE(said.empty() && DataErrorText.empty() && ErrorText.empty());
        if (!said.empty()) result += ": " + Cp1250ToUtf8(said.back());
        else result += ": " + Cp1250ToUtf8(DataErrorText + ErrorText);
        CloseDataEditor();
        testkit::CheckTask::Deactivate();
        EXPECT_EQ(testkit::Listing(dir.path()), atStart);
      } else {
        TDataEditor& ed = *DataEditor();
        // Statements lost at the choice of the task are told there.
        if (atChoice.size() != 2) {
          ASSERT_FALSE(ui.Texts().empty());
          result = "told at the choice: " + Cp1250ToUtf8(ui.Texts().back()) + "; ";
        }
        ui.Clear();
        shown = Get("ICO");
        Set("NAZEV", "zz");
        TFieldExit e;
        e.Command = 266;
        e.Field = 3;
        e.Changed = true;
        ed.FieldExit(e);
        const std::string before = testkit::Listing(dir.path());
        bool modified = true;
        ed.RunEditorCommand(kCmdSave, modified);
        const std::vector<std::string> said = ui.Texts();
        saved = said.empty() && DataErrorText.empty();
        if (saved) {
          result += "done";
        } else {
          result += "refused";
          EXPECT_FALSE(said.empty()) << Cp1250ToUtf8(DataErrorText);
          EXPECT_EQ(testkit::Listing(dir.path()), before);
          if (!said.empty()) result += ": " + Cp1250ToUtf8(said.back());
        }
        CloseDataEditor();
        testkit::CheckTask::Deactivate();
      }
    }
    ResetFailureState();
    const std::map<std::string, std::string> stored = Stored();
    // What the choice of the task found, with the name typed where the
    // save says it wrote it.
    std::map<std::string, std::string> want = atChoice;
    if (saved) want[shown] = "zz    ";
    if (!atChoice.empty()) EXPECT_EQ(stored, want);
    std::printf("%-40s %s\n", state.name, result.c_str());
    ResetFailureState();
  }
}

// "nový výkaz" over data whose file may only be read (the data file or its
// index, named in small letters or in capitals): refused at once with the
// box naming the data file, before a blank statement is made for the user
// to type a whole statement into and lose at its save. The editor stays on
// the stored statement it showed, and no byte of the folder changes.
TEST_F(EditorSaveStateMatrix, ANewStatementOverAFileThatMayOnlyBeReadIsRefusedBeforeItIsMade) {
  auto readOnly = [](const std::string& file) { return ::chmod(file.c_str(), 0444) == 0; };
  struct TState {
    const char* name;
    std::function<bool()> apply;
  };
  const std::vector<TState> states = {
      {"data read-only", [&] { return readOnly(data); }},
      {"index read-only", [&] { return readOnly(index); }},
      {"data and index read-only", [&] { return readOnly(data) && readOnly(index); }},
      {"data named in capitals, read-only", [&] {
         return !testkit::OtherCase(index).empty() && readOnly(testkit::OtherCase(data));
       }},
      {"index named in capitals, read-only", [&] {
         return !testkit::OtherCase(data).empty() && readOnly(testkit::OtherCase(index));
       }},
  };
  for (const TState& state : states) {
    SCOPED_TRACE(state.name);
    Fresh();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(state.apply());
    testkit::WithoutRightsOverride userRights;
    ASSERT_TRUE(OpenEditor()) << ::testing::PrintToString(ui.Texts());
    TDataEditor& ed = *DataEditor();
    ASSERT_TRUE(ed.MayCreateDelete);
    const std::string dataName = Cp1250ToUtf8(BTDataFileName(Complex()->FileBlock));
    const int32_t shownRec = Complex()->RecNo;
    const std::string shown = Get("ICO");
    const std::string before = testkit::Listing(dir.path());
    ui.Clear();
    TRecordAction a;
    a.Action = 7;
    ed.RecordAction(a);
    EXPECT_EQ(a.Refusal, kRefuseCreate);
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts()) said.push_back(Cp1250ToUtf8(t));
    EXPECT_EQ(said, std::vector<std::string>{"Výkazy nebyly založeny: datový komplex " + dataName +
                                             " je jen pro čtení."});
    EXPECT_FALSE(ed.NewRecordMode);
    EXPECT_FALSE(IsNewRecord(Complex()));
    EXPECT_EQ(Complex()->RecNo, shownRec);
    EXPECT_EQ(Get("ICO"), shown);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
    EXPECT_EQ(testkit::Listing(dir.path()), before);
  }
}

// The same when the file that may only be read is that of another task of
// the statement set, one the editor shows no form of: no statement is
// begun that the set could not hold in every task.
TEST_F(EditorSaveStateMatrix, ANewStatementIsRefusedOverAnotherTaskOfTheSetThatMayOnlyBeRead) {
  for (const bool indexFile : {false, true}) {
    SCOPED_TRACE(indexFile ? "its index" : "its data");
    Fresh();
    if (HasFatalFailure()) return;
    testkit::CheckTask second = testkit::StatementTask("dru", testkit::StatementTaskOptions().Plain());
    second.programName.clear();  // no on-line program
    Install(Task("vyk", "vyk.v01"), &second);
    ASSERT_EQ(ActiveTaskCount(), 2);
    const std::string otherData = BTDataFileName(ActiveTask(2)->Complex->FileBlock);
    const std::string otherIndex = BTIndexFileName(ActiveTask(2)->Complex->FileBlock);
    testkit::CheckTask::Deactivate();
    ASSERT_EQ(::chmod(platform::PathToOs(indexFile ? otherIndex : otherData).c_str(), 0444), 0);
    testkit::WithoutRightsOverride userRights;
    ASSERT_TRUE(primary.Activate(dir.path(), &second));
    ASSERT_EQ(ActiveTaskCount(), 2);
    SetPlaces(CurrentTask, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                            {"OBDOBI", 1, 65, 0, 0, 20, 20, 30, 5, "OBDOBI"},
                            {"NAZEV", 1, 66, 0, 0, 20, 30, 10, 5, "NAZEV"}});
    OpenDataEditor(nullptr, false);
    ASSERT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    TDataEditor& ed = *DataEditor();
    ASSERT_EQ(ed.EntryCount(), 1);
    ASSERT_TRUE(ed.MayCreateDelete);
    const int32_t shownRec = Complex()->RecNo;
    const std::string before = testkit::Listing(dir.path());
    ui.Clear();
    TRecordAction a;
    a.Action = 7;
    ed.RecordAction(a);
    EXPECT_EQ(a.Refusal, kRefuseCreate);
    std::vector<std::string> said;
    for (const std::string& t : ui.Texts()) said.push_back(Cp1250ToUtf8(t));
    EXPECT_EQ(said, std::vector<std::string>{"Výkazy nebyly založeny: datový komplex " + Cp1250ToUtf8(otherData) +
                                             " je jen pro čtení."});
    EXPECT_FALSE(ed.NewRecordMode);
    EXPECT_FALSE(IsNewRecord(Complex()));
    EXPECT_EQ(Complex()->RecNo, shownRec);
    CloseDataEditor();
    testkit::CheckTask::Deactivate();
    EXPECT_EQ(testkit::Listing(dir.path()), before);
  }
}

}  // namespace
}  // namespace qvo::editortest
