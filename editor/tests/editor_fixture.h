// A statement editor over real statement tasks: the tasks' form places set
// as a form map would, the form library's parts opened by a stand-in that
// gives page counts, the field texts the editor writes recorded by page and
// field address, and a recording editor window.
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

  void SetUp() override {
    // Hands out a token per field, as the library its field table, and
    // counts the writes that came without one.
    FormLib().WriteFieldText = [this](int32_t h, int32_t page, int32_t object, int32_t row, int32_t col,
                                      const std::string& text, const std::string* legend, void** table,
                                      int32_t* number) {
      texts[{h, page, object, row, col}] = text;
      writes.push_back(text);
      (void)legend;
      if (table && number && !*table) {
        ++lookups;
        *table = &lookups;
        *number = 1;
      }
      return 0;
    };
    FormLib().PageSize = [](int32_t, int32_t, float& w, float& h) {
      w = 210;
      h = 297;
      return 0;
    };
    FormLib().CloseAll = [this] { ++closed; };
    FormPartOpener() = [this](int32_t& handle, void*, const std::string&, const std::string& part, int32_t& pages) {
      handle = ++opened;
      pages = partPages.count(part) ? partPages[part] : 1;
      return 0;
    };
    EditorWindowFactory() = [this](void*, const TDataEditCallbacks& c) {
      callbacks = c;
      return std::make_unique<RecordingWindow>(&windowLog);
    };
  }
  void TearDown() override {
    CloseDataEditor();
    ResetCodeListState();
    editor::CodeListPickerPort() = nullptr;
    FormLib() = {};
    FormPartOpener() = nullptr;
    EditorWindowFactory() = nullptr;
    EditorProgramPort() = {};
    testkit::CheckTask::Deactivate();
    QvoParam.reset();
    ResetFailureState();
  }

  // The statement task: identifier ICO + OBDOBI, every value type, JMENO,
  // NAZEV and six integer cells C1..C6; its form file names the form part.
  static testkit::CheckTask Task(const std::string& name, const std::string& formFile) {
    testkit::CheckTask t = testkit::StatementTask(name, testkit::StatementTaskOptions().Form(name + ".zip", formFile));
    t.programName.clear();  // no on-line program unless a test gives one
    t.fields.push_back({"JMENO", 'C', 20});
    t.fields.push_back({"NAZEV", 'C', 6});
    for (int i = 1; i <= 6; ++i) t.fields.push_back({"C" + std::to_string(i), 'I', 4});
    return t;
  }
  void Install(testkit::CheckTask t, testkit::CheckTask* also = nullptr) {
    primary = std::move(t);
    primary.Write(dir.path());
    if (also) also->Write(dir.path());
    ASSERT_TRUE(primary.Activate(dir.path(), also)) << Cp1250ToUtf8(ErrorText + DataErrorText);
    UserFolder = dir.path();
  }
  // The statement task with KRAJ (C 2) and a coded field KOD (C 4) whose
  // code list is the task "cis" filtered by KRAJ: codes 0001 Alfa, 0002
  // Beta, 0003 Gama of region 01 and 0001 Omega of 02. Places: ICO, KRAJ,
  // KOD on page 1.
  void InstallCoded() {
    testkit::CheckTask codes = testkit::CodeListTask("cis");
    testkit::CheckTask t = Task("vyk", "vyk.v01");
    t.fields.push_back({"KRAJ", 'C', 2});
    testkit::CheckField kod{"KOD", 'C', 4};
    kod.codeList = "cis";
    kod.codeColumns = {"CIS.KOD", "CIS.NAZEV"};
    kod.codeFilter = "KRAJ";
    t.fields.push_back(kod);
    // The code list is active before the task whose module names it.
    primary = std::move(t);
    primary.Write(dir.path());
    codes.Write(dir.path());
    ASSERT_TRUE(codes.Activate(dir.path(), &primary)) << Cp1250ToUtf8(ErrorText + DataErrorText);
    UserFolder = dir.path();
    TTaskRec* cis = CurrentTask;
    ChangeCurrentTask(2);
    TTaskRec* task = CurrentTask;
    ASSERT_EQ(task->Name, "vyk") << Cp1250ToUtf8(DataErrorText);
    for (const auto& [kraj, kod, nazev] : {std::tuple{"01", "0003", "Gama"}, {"02", "0001", "Omega"},
                                          {"01", "0001", "Alfa"}, {"01", "0002", "Beta"}})
      ASSERT_TRUE(testkit::AddCode(Complex(cis), kraj, kod, nazev, 1)) << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex(cis)));
    SetPlaces(task, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                     {"KRAJ", 1, 65, 0, 0, 20, 20, 10, 5, "KRAJ"},
                     {"KOD", 1, 66, 0, 0, 20, 30, 15, 5, "KOD"}});
    Add("25596641", "1203", {{"KRAJ", "01"}, {"KOD", "0001"}});
  }
  // The form library itself behind the editor, on a one-page form "vyk.v01"
  // with a one-cell table per box (their object codes returned).
  std::vector<int> UseRealForm(const std::vector<testkit::entryform::FieldBox>& boxes) {
    std::filesystem::create_directories(dir.path() + "forms/vyk");
    testkit::WriteWholeFile(dir.path() + "forms/vyk/vyk.v01",
                            testkit::entryform::StatementFile("VYK", "Zkušební výkaz", boxes));
    BindFormLibrary();
    const std::string base = dir.path() + "forms/";
    FormPartOpener() = [base](int32_t& handle, void*, const std::string&, const std::string& part, int32_t& pages) {
      int32_t r1 = 0, r2 = 0;
      return OtevriPozadiKzor(&handle, nullptr, "", base.c_str(), part.c_str(), &pages, &r1, &r2, 0, "/x/qvo32");
    };
    return testkit::entryform::FieldObjectCodes(boxes);
  }
  static TDataComplex* Complex(TTaskRec* t = CurrentTask) { return t->Complex.get(); }
  int32_t Add(const std::string& ico, const std::string& period,
              std::vector<std::pair<std::string, std::string>> more = {}) {
    more.insert(more.begin(), {{"ICO", ico}, {"OBDOBI", period}});
    EXPECT_TRUE(testkit::CheckTask::Add(Complex(), more)) << Cp1250ToUtf8(DataErrorText);
    const int32_t rec = Complex()->RecNo;
    EXPECT_TRUE(testkit::CheckTask::Commit(Complex()));
    return rec;
  }
  // Puts the places into task T's map (its base record).
  static void SetPlaces(TTaskRec* t, const std::vector<PlaceSpec>& specs) {
    std::vector<uint8_t> names(specs.size() * kPlaceNameSize), places(specs.size() * kPlaceSize);
    for (size_t i = 0; i < specs.size(); ++i) {
      const PlaceSpec& s = specs[i];
      names[i * kPlaceNameSize] = uint8_t(s.name.size());
      std::copy(s.name.begin(), s.name.end(), names.begin() + long(i * kPlaceNameSize + 1));
      TFormFieldPlace p;
      p.Page = int16_t(s.page);
      p.Object = int16_t(s.object);
      p.Row = int16_t(s.row);
      p.Column = int16_t(s.column);
      p.Rect[0] = s.left;
      p.Rect[1] = s.top;
      p.Rect[2] = s.width;
      p.Rect[3] = s.height;
      p.DbField = uint16_t(FindDbFieldByName(t, s.field));
      p.Encode(places.data() + i * kPlaceSize);
    }
    SetPlaceNames(t, names);
    SetFieldPlaces(t, places);
    SetPlaceCapacity(t, int16_t(specs.size()));
    SetFieldPlaceCount(t, int16_t(specs.size()));
  }
  // The editor opened; fails the test when it does not open.
  TDataEditor& Open(bool keepPosition = false) {
    OpenDataEditor(nullptr, keepPosition);
    EXPECT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
    return *DataEditor();
  }
  std::string Text(int handle, int page, int object, int row = 0, int column = 0) {
    auto it = texts.find({handle, page, object, row, column});
    return it == texts.end() ? "<none>" : it->second;
  }
  // Sets a field of the current record by name (C as text, I as a number).
  static void Set(const std::string& field, const std::string& value) {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    uint8_t* v = FieldInfoByName(Complex(), field, type, number, decimals, length);
    ASSERT_NE(v, nullptr) << field;
    if (type == 'I') {
      const int32_t x = std::stoi(value);
      for (int i = 0; i < 4; ++i) v[i] = uint8_t(uint32_t(x) >> (8 * i));
    } else {
      std::string s = value;
      s.resize(length, ' ');
      std::copy(s.begin(), s.end(), v);
    }
    SetValIN(number, '0');
  }
  static std::string Get(const std::string& field) {
    char type = 0;
    int32_t number = 0;
    uint8_t decimals = 0, length = 0;
    uint8_t* v = FieldInfoByName(Complex(), field, type, number, decimals, length);
    return v ? std::string(reinterpret_cast<const char*>(v), length) : "<none>";
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  testkit::CheckTask primary;
  std::map<Key, std::string> texts;
  std::vector<std::string> writes;
  std::map<std::string, int> partPages;
  std::vector<std::string> windowLog;
  TDataEditCallbacks callbacks;
  int opened = 0, closed = 0, lookups = 0;
};

}  // namespace qvo::editortest
