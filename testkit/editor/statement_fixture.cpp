/*
 * Stands in for the form library, the part opener and the window factory, and turns short calls
 * from a test into stored tasks, places and records. SetUp fills process-wide ports with lambdas
 * that write into the fixture's members, and TearDown empties them again. A test installs a task
 * first, because adding records, setting fields and placing fields work on the task that
 * activation left current. It then opens the editor and reads back through Text and Legend what
 * was written to each address.
 */
#include "testkit/editor/statement_fixture.h"

#include <string_view>

#include "common/filewrap.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"

namespace qvo::editortest {

void EditorTest::SetUp() {
  // texts keeps the last text per address, while writes keeps every one in order, so repeated
  // writes can be counted. The lambdas hold this, so the ports must be emptied before the fixture
  // goes.
  FormLib().WriteFieldText = [this](int32_t h, int32_t page, int32_t object, int32_t row, int32_t col,
                                    const std::string& text, const std::string* legend, void** table,
                                    int32_t* number) {
    texts[{h, page, object, row, col}] = text;
    writes.push_back(text);
    // A write without a legend removes the earlier one, so Legend tells about the last write and
    // not about an older one.
    if (legend)
      legends[{h, page, object, row, col}] = *legend;
    else
      legends.erase({h, page, object, row, col});
    // A caller whose table slot is still null gets a token and is counted. The address of lookups
    // serves just as a non-null pointer; a caller that keeps it and passes it back is not counted
    // again.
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
  // Handles run 1, 2, 3 in the order of opening, so a test can address a part by when it was
  // opened. Asking count first keeps unknown parts out of partPages.
  FormPartOpener() = [this](int32_t& handle, void*, const std::string&, const std::string& part, int32_t& pages) {
    handle = ++opened;
    pages = partPages.count(part) ? partPages[part] : 1;
    return 0;
  };
  // The caller owns the window, so the log lives in the fixture and outlasts it. The kept
  // callbacks let a test act in the window's place.
  EditorWindowFactory() = [this](void*, const TDataEditCallbacks& c) {
    callbacks = c;
    return std::make_unique<RecordingWindow>(&windowLog);
  };
}

// The editor closes first, while the ports are still filled, so any call made on closing finds
// them. The ports are emptied before the members their lambdas use are destroyed.
void EditorTest::TearDown() {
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

testkit::CheckTask EditorTest::Task(const std::string& name, const std::string& formFile) {
  testkit::CheckTask t = testkit::StatementTask(name, testkit::StatementTaskOptions().Form(name + ".zip", formFile));
  t.programName.clear();  // no on-line program unless a test gives one
  t.fields.push_back({"JMENO", 'C', 20});
  t.fields.push_back({"NAZEV", 'C', 6});
  for (int i = 1; i <= 6; ++i) t.fields.push_back({"C" + std::to_string(i), 'I', 4});
  return t;
}

void EditorTest::Install(testkit::CheckTask t, testkit::CheckTask* also) {
  Install(std::move(t), also ? std::vector<testkit::CheckTask*>{also} : std::vector<testkit::CheckTask*>{});
}

// All tasks are written to the folder before the first is activated. A failed assertion leaves
// only this function, so UserFolder then keeps its old value.
void EditorTest::Install(testkit::CheckTask t, const std::vector<testkit::CheckTask*>& also) {
  primary = std::move(t);
  primary.Write(dir.path());
  for (testkit::CheckTask* a : also) a->Write(dir.path());
  ASSERT_TRUE(primary.Activate(dir.path(), std::vector<const testkit::CheckTask*>(also.begin(), also.end())))
      << Cp1250ToUtf8(ErrorText + DataErrorText);
  UserFolder = dir.path();
}

void EditorTest::InstallVariant(const testkit::TaskVariant& v) {
  ASSERT_TRUE(testkit::ActivateVariant(v, dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  PlaceVariant(v);
}

void EditorTest::InstallWrittenVariant(const testkit::TaskVariant& v) {
  testkit::WriteTaskVariant(v, dir.path());
  ASSERT_TRUE(testkit::ActivateCopiedVariant(v, dir.path())) << Cp1250ToUtf8(ErrorText + DataErrorText);
  PlaceVariant(v);
}

void EditorTest::PlaceVariant(const testkit::TaskVariant& v) {
  primary = v.Entry();
  UserFolder = platform::PathFromOs(dir.path());
  // The variant's own layout, as its folder's form has it; the stand-in
  // form numbers the single fields' tables from 64 and the section 128.
  std::vector<PlaceSpec> places;
  // A place with row 0 is a single field and gets an object of its own; the others share 128. Two
  // single fields and three cells give 64, 65, 128, 128, 128. Up to 64 single fields stay below
  // the section's number.
  int single = 0;
  for (const testkit::VariantPlace& p : testkit::VariantPlaces(v))
    places.push_back({p.name, p.page, p.row == 0 ? 64 + single++ : 128, p.row, p.column, p.left, p.top, p.width,
                      p.height, p.field});
  if (v.sheetMaps) {
    // Each statement's sheet takes the places into a map of its own; the
    // sheet's form part carries them as "<CASE value>.wpo".
    for (size_t s = 0; s < v.statements.size(); ++s) {
      GotoRec(Complex(), int32_t(s + 1));
      SelectVlozkaFromRecord(CurrentTask);
      // Record n must select sheet n; otherwise the places would go into another sheet's map.
      ASSERT_EQ(CurrentTask->CurSheet, s + 1) << "statement " << s + 1;
      SetPlaces(CurrentTask, places);
    }
    // The loop left the last statement current; tests start from the first one and its sheet.
    GotoRec(Complex(), 1);
    SelectVlozkaFromRecord(CurrentTask);
    for (const std::string& value : v.Entry().module.caseValues) {
      std::string map = "mapa\r\n";
      // Only the first placed.size() places are written, so the placed fields must come first in
      // the list. A line reads like "ICO 1 64 0 0 20 10 30 5;", with row and column 0.
      for (size_t i = 0; i < v.placed.size(); ++i) {
        const PlaceSpec& p = places[i];
        char line[160];
        std::snprintf(line, sizeof line, "%s %d %d 0 0 %g %g %g %g;\r\n", p.name.c_str(), p.page, p.object, p.left,
                      p.top, p.width, p.height);
        map += line;
      }
      testkit::WriteWholeFile(dir / (value + ".wpo"), testkit::ScrambledModuleText(map));
      partPages[value] = v.formPage;
    }
  } else {
    SetPlaces(CurrentTask, places);
    // The levels and legend columns, as the folder's module carries them.
    if (testkit::HasLegends(v)) BuildLegendTables(CurrentTask);
    ASSERT_EQ(DataErrorText, "");
  }
  partPages[v.Entry().formFile] = v.formPage;
  // The other statement tasks of a set show their fields on the first page
  // of their own form.
  for (int n = 1; n <= ActiveTaskCount(); ++n) {
    TTaskRec* t = ActiveTask(n);
    if (t == CurrentTask || !t->InTaskSet) continue;
    std::vector<PlaceSpec> own;
    // A place is taken over only if it lies on the variant's form page and the other task has a
    // field of that name. Its page then becomes 1, whatever formPage was.
    for (const PlaceSpec& p : places)
      if (p.page == v.formPage && FindDbFieldByName(t, p.field) > 0) own.push_back(p);
    for (PlaceSpec& p : own) p.page = 1;
    SetPlaces(t, own);
  }
}

void EditorTest::InstallCoded(bool legend) {
  testkit::CheckTask codes = testkit::CodeListTask("cis");
  testkit::CheckTask t = Task("vyk", "vyk.v01");
  t.fields.push_back({"KRAJ", 'C', 2});
  testkit::CheckField kod{"KOD", 'C', 4};
  kod.codeList = "cis";
  kod.codeColumns = {"CIS.KOD", "CIS.NAZEV"};
  kod.codeFilter = "KRAJ";
  t.fields.push_back(kod);
  if (legend) {
    testkit::CheckField naz{"NAZ", 'C', 20};
    naz.codeList = "cis";
    naz.linked = "CIS.NAZEV";
    naz.relationKey = "KOD";
    naz.codeFilter = "KRAJ";
    t.fields.push_back(naz);
  }
  // The code list is active before the task whose module names it.
  primary = std::move(t);
  primary.Write(dir.path());
  codes.Write(dir.path());
  ASSERT_TRUE(codes.Activate(dir.path(), &primary)) << Cp1250ToUtf8(ErrorText + DataErrorText);
  UserFolder = dir.path();
  // The code list is the first active task and "vyk" the second, so its pointer is kept before the
  // switch to task 2.
  TTaskRec* cis = CurrentTask;
  ChangeCurrentTask(2);
  TTaskRec* task = CurrentTask;
  ASSERT_EQ(task->Name, "vyk") << Cp1250ToUtf8(DataErrorText);
  // The codes are stored out of order, so a sorted list cannot come from the storing order alone.
  // Code 0001 exists in both regions, which tells whether the KRAJ filter works.
  for (const auto& [kraj, kod, nazev] : {std::tuple{"01", "0003", "Gama"}, {"02", "0001", "Omega"},
                                        {"01", "0001", "Alfa"}, {"01", "0002", "Beta"}})
    ASSERT_TRUE(testkit::AddCode(Complex(cis), kraj, kod, nazev, 1)) << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex(cis)));
  SetPlaces(task, {{"ICO", 1, 64, 0, 0, 20, 10, 30, 5, "ICO"},
                   {"KRAJ", 1, 65, 0, 0, 20, 20, 10, 5, "KRAJ"},
                   {"KOD", 1, 66, 0, 0, 20, 30, 15, 5, "KOD"}});
  if (legend) SetLegend(task, 3, 1);
  Add("25596641", "1203", {{"KRAJ", "01"}, {"KOD", "0001"}});
}

// The places must be set before this call, as their count sizes the level table. The whole table
// is replaced: for place 3 only the third level is filled and the others are zero, so a second
// call drops the first one's legend.
void EditorTest::SetLegend(TTaskRec* t, int place, uint8_t column) {
  const TTaskDescription& d = t->Descr;
  uint16_t relation = 0;
  // Items count from 1, so 0 can mean that none was found; the loop ends at the first match.
  for (uint16_t n = 1; n <= d.Count() && !relation; ++n)
    if (std::string_view("ENQR").find(d.Item(n).Kind) != std::string_view::npos) relation = n;
  ASSERT_NE(relation, 0) << "the task has no relation item";
  const int places = GetFieldPlaceCount(t);
  ASSERT_TRUE(place >= 1 && place <= places);
  std::vector<uint8_t> levels(size_t(places) * kLevelSize, 0);
  TPlaceLevel level;
  level.InLegend = 1;
  level.FirstColumn = 1;
  level.Encode(levels.data() + size_t(place - 1) * kLevelSize);
  SetPlaceLevels(t, levels);
  // The single column record holds the relation's item number in bytes 0 and 1, low byte first,
  // and the column in byte 2.
  std::vector<uint8_t> columns(kLegendColumnSize, 0);
  platform::LePutU16(columns.data(), relation);
  columns[2] = column;
  SetLegendColumns(t, columns);
  SetLegendColumnCount(t, 1);
}

std::vector<int> EditorTest::UseRealForm(const std::vector<testkit::entryform::FieldBox>& boxes) {
  std::filesystem::create_directories(dir.path() + "forms/vyk");
  testkit::WriteWholeFile(dir.path() + "forms/vyk/vyk.v01",
                          testkit::entryform::StatementFile("VYK", "Zkušební výkaz", boxes));
  BindFormLibrary();
  const std::string base = dir.path() + "forms/";
  // base is captured by value because it is gone when the editor opens a part. This opener
  // replaces the one from SetUp, so the page count comes from the file and partPages and opened
  // are not used.
  FormPartOpener() = [base](int32_t& handle, void*, const std::string&, const std::string& part, int32_t& pages) {
    int32_t r1 = 0, r2 = 0;
    return OtevriPozadiKzor(&handle, nullptr, "", base.c_str(), part.c_str(), &pages, &r1, &r2, 0, "/x/qvo32");
  };
  return testkit::entryform::FieldObjectCodes(boxes);
}

int32_t EditorTest::Add(const std::string& ico, const std::string& period,
                        std::vector<std::pair<std::string, std::string>> more) {
  more.insert(more.begin(), {{"ICO", ico}, {"OBDOBI", period}});
  // A statement of this identifier may be stored already, by a test that
  // builds its task again over the same folder: the refusal (told as a
  // duplicate) keeps it, and the test goes on with it.
  const bool added = testkit::CheckTask::Add(Complex(), more);
  // A refusal passes only when it leaves no error text; any text fails the test.
  EXPECT_TRUE(added || DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  const int32_t rec = Complex()->RecNo;
  EXPECT_TRUE(testkit::CheckTask::Commit(Complex()));
  return rec;
}

// Names and places are parallel tables with the same index. A name is stored as a length byte and
// its characters, the rest of its slot zero, so it may have at most kPlaceNameSize - 1 characters.
void EditorTest::SetPlaces(TTaskRec* t, const std::vector<PlaceSpec>& specs) {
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

TDataEditor& EditorTest::Open(bool keepPosition) {
  OpenDataEditor(nullptr, keepPosition);
  EXPECT_NE(DataEditor(), nullptr) << ::testing::PrintToString(ui.Texts());
  return *DataEditor();
}

std::string EditorTest::Text(int handle, int page, int object, int row, int column) {
  auto it = texts.find({handle, page, object, row, column});
  return it == texts.end() ? "<none>" : it->second;
}

std::string EditorTest::Legend(int handle, int page, int object, int row, int column) {
  auto it = legends.find({handle, page, object, row, column});
  return it == legends.end() ? "<none>" : it->second;
}

// Writes straight into the current record's bytes, in the storage form of the field's type.
void EditorTest::Set(const std::string& field, const std::string& value) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  uint8_t* v = FieldInfoByName(Complex(), field, type, number, decimals, length);
  ASSERT_NE(v, nullptr) << field;
  switch (type) {
    case 'I': platform::LePutU32(v, uint32_t(std::stoi(value))); break;
    case 'D': platform::LePutU32(v, uint32_t(StrToDayNum("dd.mm.yyyy", value))); break;
    case 'P': platform::Int64ToComp(std::stoll(value), v); break;
    case 'O': platform::DoubleToBytes(std::stod(value), v); break;
    case 'R': platform::DoubleToReal48(std::stod(value), v); break;
    case 'S': platform::SingleToBytes(std::stof(value), v); break;
    case 'X': platform::LongDoubleToExtended(std::stold(value), v); break;
    default: {
      std::string s = value;
      // Pads with blanks or cuts to the field's length: "Ab" in a field of 4 becomes "Ab" and two
      // blanks.
      s.resize(length, ' ');
      std::copy(s.begin(), s.end(), v);
    }
  }
  SetValIN(number, '0');
}

// Returns the stored bytes as they are: text keeps its trailing blanks, and a number comes in its
// binary form, not as decimal text.
std::string EditorTest::Get(const std::string& field) {
  char type = 0;
  int32_t number = 0;
  uint8_t decimals = 0, length = 0;
  uint8_t* v = FieldInfoByName(Complex(), field, type, number, decimals, length);
  return v ? std::string(reinterpret_cast<const char*>(v), length) : "<none>";
}

}  // namespace qvo::editortest
