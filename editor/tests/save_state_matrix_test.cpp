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

}  // namespace
}  // namespace qvo::editortest
