// A statement editor over real statement tasks, for the editor's and the
// windows' tests: the tasks' form places set as a form map would, the form
// library's parts opened by a stand-in that gives page counts, the field
// texts the editor writes recorded by page and field address, and a
// recording editor window.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "editor/codelist.h"
#include "editor/codelistpick.h"
#include "editor/dataeditor.h"
#include "exchange/identindex.h"
#include "editor/formlibport.h"
#include "exchange/formmaps.h"
#include "formlib/kzor32.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "shell/qvoparam.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/activate.h"
#include "tasks/record.h"
#include "tasks/taskrec.h"
#include "testkit/entryform.h"
#include "testkit/process.h"
#include "testkit/statement_task.h"
#include "testkit/task_variants.h"

namespace qvo::editortest {

// One place of a form map.
struct PlaceSpec {
  std::string name;  // the map's name (a repeated section's cells: "L<rows>..." )
  int page = 1;
  int object = 64;
  int row = 0, column = 0;
  float left = 0, top = 0, width = 10, height = 5;
  std::string field;  // the record field it shows
};

// A repeated section on page 1: two rows of three cells, C1..C6, at 50 and
// 60 mm; it makes one field group with its page turner.
inline std::vector<PlaceSpec> TwoRowSection() {
  return {
      {"L2OA101R01S01", 1, 128, 1, 1, 20, 50, 15, 5, "C1"}, {"L2OA101R01S02", 1, 128, 1, 2, 40, 50, 15, 5, "C2"},
      {"L2OA101R01S03", 1, 128, 1, 3, 60, 50, 15, 5, "C3"}, {"L2OA101R02S01", 1, 128, 2, 1, 20, 60, 15, 5, "C4"},
      {"L2OA101R02S02", 1, 128, 2, 2, 40, 60, 15, 5, "C5"}, {"L2OA101R02S03", 1, 128, 2, 3, 60, 60, 15, 5, "C6"},
  };
}

// The editor window as the tests see it.
struct RecordingWindow : TEditorWindow {
  explicit RecordingWindow(std::vector<std::string>* log) : log_(log) {}
  void SetupPages(int pages, int groups) override {
    log_->push_back("pages " + std::to_string(pages) + " groups " + std::to_string(groups));
  }
  void CreateFieldEditors() override { log_->push_back("editors"); }
  void Start(const std::string& name) override { log_->push_back("start " + name); }
  void PostCommand(int command) override { log_->push_back("post " + std::to_string(command)); }
  std::vector<std::string>* log_;
};

class EditorTest : public ::testing::Test {
 protected:
  using Key = std::tuple<int, int, int, int, int>;  // handle, page, object, row, column

  // Hands out a token per field, as the library its field table, and counts
  // the writes that came without one; pages of 210 x 297 mm; parts of the
  // pages partPages names (1 otherwise); the recording window.
  void SetUp() override;
  void TearDown() override;

  // The statement task: identifier ICO + OBDOBI, every value type, JMENO,
  // NAZEV and six integer cells C1..C6; its form file names the form part.
  static testkit::CheckTask Task(const std::string& name, const std::string& formFile);
  void Install(testkit::CheckTask t, testkit::CheckTask* also = nullptr);
  // The same with further tasks, active in this order after T.
  void Install(testkit::CheckTask t, const std::vector<testkit::CheckTask*>& also);
  // A variant of the task family, its statement task current, with the
  // variant's placed fields on its form page one below the other (objects
  // 64 on) and its repeated section below them (object 128, "L<rows>OA101...");
  // the set's other statement tasks show the same fields on their first page.
  void InstallVariant(const testkit::TaskVariant& v);
  // The same for a variant described elsewhere (a generated package),
  // written afresh into the folder.
  void InstallWrittenVariant(const testkit::TaskVariant& v);
  // The statement task with KRAJ (C 2) and a coded field KOD (C 4) whose
  // code list is the task "cis" filtered by KRAJ: codes 0001 Alfa, 0002
  // Beta, 0003 Gama of region 01 and 0001 Omega of 02. Places: ICO, KRAJ,
  // KOD on page 1. With Legend the relation item NAZ shows the code's
  // NAZEV (key KRAJ + KOD) in legend column 1 of KOD's place.
  void InstallCoded(bool legend = false);
  // Gives place Place of task T legend column Column (1-based over the
  // section's legend columns), filled by T's first relation item.
  static void SetLegend(TTaskRec* t, int place, uint8_t column);
  // The variant's places set on its active tasks, as its folder's form has them.
  void PlaceVariant(const testkit::TaskVariant& v);
  // The form library itself behind the editor, on a one-page form "vyk.v01"
  // with a one-cell table per box (their object codes returned).
  std::vector<int> UseRealForm(const std::vector<testkit::entryform::FieldBox>& boxes);
  static TDataComplex* Complex(TTaskRec* t = CurrentTask) { return t->Complex.get(); }
  int32_t Add(const std::string& ico, const std::string& period,
              std::vector<std::pair<std::string, std::string>> more = {});
  // Puts the places into task T's map (its base record).
  static void SetPlaces(TTaskRec* t, const std::vector<PlaceSpec>& specs);
  // The editor opened; fails the test when it does not open.
  TDataEditor& Open(bool keepPosition = false);
  std::string Text(int handle, int page, int object, int row = 0, int column = 0);
  // The legend bytes the last write of that field passed ("<none>": none).
  std::string Legend(int handle, int page, int object, int row = 0, int column = 0);
  // Sets a field of the current record by name, flagged IN '0': B and C
  // as text, D as "dd.mm.yyyy", the numbers as decimal text.
  static void Set(const std::string& field, const std::string& value);
  static std::string Get(const std::string& field);

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  testkit::CheckTask primary;
  std::map<Key, std::string> texts, legends;
  std::vector<std::string> writes;
  std::map<std::string, int> partPages;
  std::vector<std::string> windowLog;
  TDataEditCallbacks callbacks;
  int opened = 0, closed = 0, lookups = 0;
};

}  // namespace qvo::editortest
