// Opening complexes: one whose rebuild stopped between its two renames (the
// records that wait in the ".srx" come back, the indexes are rebuilt, and
// the user is told), and descriptions at the edges of what is valid.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/fileops.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "db/restruct.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/engine_fixture.h"
#include "db/tests/field_fixture.h"
#include "db/tests/header_limits.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/killpoint.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"

namespace qvo {
namespace {

class OpenComplex : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    Reset();
    Describe(dir.path() + "vyk");
  }
  // A description of two fields and two keys under the name Base.
  void Describe(const std::string& name) {
    base = name;
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4), testfix::Field("CISLO", 'I', 4, 10)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
  }
  void TearDown() override {
    if (c.FileBlock) CloseDataComplex(&c);
    Reset();
  }
  void Reset() {
    testfix::ResetRecordLayerWorld();
  }
  bool Open() {
    return testfix::OpenFreshComplex(c, base);
  }
  std::string Kod(int i) {
    std::string k = "K" + std::to_string(i);
    k.resize(6, ' ');
    return k;
  }
  std::vector<std::string> WalkKey1() {
    std::vector<std::string> out;
    SelectKeyAfterWrite(&c, 1);
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty() && out.size() < 100) {
      out.emplace_back(reinterpret_cast<char*>(c.Buffer + 4), 6);
      GoNext(&c);
    }
    return out;
  }

  // Twenty records keyed "K10" to "K29" in a new complex, closed again;
  // the keys in key 1 order.
  std::vector<std::string> MakeTwentyRecords() { return MakeRecords(20); }
  // N records keyed from "K10" on, closed again.
  std::vector<std::string> MakeRecords(int n) {
    std::vector<std::string> want;
    if (!Open()) {
      ADD_FAILURE() << Cp1250ToUtf8(DataErrorText);
      return want;
    }
    for (int i = 10; i < 10 + n; ++i) {
      NewRecord(&c);
      BlankNewRecord(&c);
      const std::string k = Kod(i);
      std::memcpy(c.Buffer + 4, k.data(), 6);
      const int32_t n = i % 3;
      std::memcpy(c.Buffer + 10, &n, 4);
      c.State = kRecNewModified;
      PostRecord(&c);
      if (!DataErrorText.empty()) {
        ADD_FAILURE() << Cp1250ToUtf8(DataErrorText);
        return {};
      }
      want.push_back(k);
    }
    CloseDataComplex(&c);
    EXPECT_TRUE(DataErrorText.empty());
    return want;
  }
  // The open complex holds Want in key 1 order; closed, its files are sound.
  void ExpectTheRecordsAndSoundFiles(const std::vector<std::string>& want) {
    EXPECT_EQ(LiveRecCount(&c), int32_t(want.size()));
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
    const std::string check = enginetest::CheckFiles(platform::PathToOs(base + ".tk3"), platform::PathToOs(base + ".tkx"));
    EXPECT_NE(check.find("OK"), std::string::npos) << check;
  }
  // The files of the folder, by name.
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  static int32_t HeaderInt(const std::string& bytes, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(OpenComplex, RecordsLeftInTheSortSourceComeBackAtOpening) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string records = testkit::ReadWholeFile(base + ".tk3");
  int32_t lenRec = 0;
  std::memcpy(&lenRec, records.data() + 12, 4);
  ASSERT_GT(lenRec, 20);

  // Stopped after the first rename (no data file), and after the new empty
  // data file was made (a header alone): both give the records back.
  for (bool emptyDataFile : {false, true}) {
    SCOPED_TRACE(emptyDataFile ? "empty data file" : "no data file");
    std::filesystem::rename(base + ".tk3", base + ".srx");
    if (emptyDataFile) testkit::WriteWholeFile(base + ".tk3", records.substr(0, size_t(lenRec)));
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_FALSE(platform::FileExists(base + ".srx"));
    bool told = false;
    for (const std::string& t : ui.Texts())
      if (t.find(Cz("Přerušená reindexace")) != std::string::npos) told = true;
    EXPECT_TRUE(told);
    ExpectTheRecordsAndSoundFiles(want);
  }
}

// A task with a single field writes a description with one field; opening
// reads it back as it is and never rewrites it.
TEST_F(OpenComplex, SingleFieldDescriptionOpensAgainUnchanged) {
  base = dir.path() + "jedno";
  TDbFieldTable fields;
  fields.Fields = {testfix::Field("PRIZNAK", 'B', 1, 4)};
  TKeyTable keys;
  keys.Keys[0].Description = "PRIZNAK";
  keys.Count = 1;
  ParseKeyDescriptions(keys, fields, "x");
  WriteComplexDescription(base + ".tkd", &keys, &fields);
  ASSERT_TRUE(DataErrorText.empty());
  const std::string written = testkit::ReadWholeFile(base + ".tkd");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Reset();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(c.Fields);
    EXPECT_EQ(c.Fields->Count(), 1);
    EXPECT_TRUE(ui.Texts().empty());
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), written);
    EXPECT_FALSE(platform::FileExists(base + ".tkd.bad"));
  }
}

// A missing index, a damaged one and one left by a complex that was not
// closed: the opening deletes it, makes it anew (empty, through a temporary
// complex) and fills it from the records.
TEST_F(OpenComplex, AMissingOrDamagedIndexIsMadeAnewAndFilled) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const std::vector<std::string> files = Files();
  struct Case {
    const char* what;
    std::function<void(std::string& data, std::string& index)> damage;
  };
  const std::vector<Case> cases = {
      {"no index file", [](std::string&, std::string&) {}},
      {"the update mark set", [](std::string& d, std::string&) { d[20] = 1; }},
      {"an index of zeros", [](std::string&, std::string& x) { x.assign(x.size(), '\0'); }},
      {"an entry count that disagrees", [](std::string&, std::string& x) { x[22] = char(x[22] + 1); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string d = data, x = index;
    k.damage(d, x);
    testkit::WriteWholeFile(base + ".tk3", d);
    if (std::string(k.what) == "no index file")
      std::filesystem::remove(base + ".tkx");
    else
      testkit::WriteWholeFile(base + ".tkx", x);
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    ExpectTheRecordsAndSoundFiles(want);
    const std::string after = testkit::ReadWholeFile(base + ".tk3");
    EXPECT_EQ(after[20], 0);
    EXPECT_EQ(HeaderInt(after, 16), 2);
    // Nothing of the temporary complex is left beside it.
    EXPECT_EQ(Files(), files);
  }
}

// A complex whose data and index files are named in another letter case
// (copied from a system that does not tell cases apart) is the same
// complex: the opening takes its records, keeps its files under their
// names (data whose index is made anew take the task's name), and makes no
// second, empty complex beside them. Before, the opening
// missed the data file, and making the new complex deleted the user's only
// copy of the records without a word.
TEST_F(OpenComplex, FilesNamedInAnotherCaseOpenOnTheirRecords) {
  const std::vector<std::string> want = MakeRecords(5);
  ASSERT_EQ(want.size(), 5u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> renames;  // extension: new name in the folder
  };
  const std::vector<Case> cases = {
      {"both in capitals", {{".tk3", "VYK.TK3"}, {".tkx", "VYK.TKX"}}},
      {"the data file in capitals", {{".tk3", "VYK.TK3"}}},
      {"the index in capitals", {{".tkx", "VYK.TKX"}}},
      {"mixed", {{".tk3", "Vyk.Tk3"}, {".tkx", "vyk.TKX"}}},
      {"the data file in capitals, no index", {{".tk3", "VYK.TK3"}, {".tkx", ""}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Reset();
    for (const char* ext : {".tk3", ".tkx", ".TK3", ".TKX", ".Tk3", ".TKx"})
      std::filesystem::remove(base + ext);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().stem() == "VYK" || e.path().stem() == "Vyk") std::filesystem::remove(e.path());
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    bool rebuilt = false;
    for (const auto& [ext, name] : k.renames)
      if (name.empty())
        rebuilt = std::filesystem::remove(base + ext);
      else
        std::filesystem::rename(base + ext, dir.path() + name);
    // A missing index is made anew beside the data, which then take the
    // task's own name.
    const std::vector<std::string> files =
        rebuilt ? std::vector<std::string>{"vyk.tk3", "vyk.tkd", "vyk.tkx"} : Files();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(ui.Texts().empty());
    EXPECT_EQ(LiveRecCount(&c), 5);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(Files(), files);
  }
}

// Every index of a complex whose files are named in another letter case is
// rebuilt on those files (the editor's rebuild of all indexes): the records
// stay, and no second complex under the task's own names appears beside
// them to be opened in their place.
TEST_F(OpenComplex, ARebuildOfFilesNamedInAnotherCaseKeepsThemAndTheirRecords) {
  const std::vector<std::string> want = MakeRecords(5);
  ASSERT_EQ(want.size(), 5u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{".tk3", "VYK.TK3"}, {".tkx", "VYK.TKX"}},
      {{".tk3", "VYK.TK3"}},
      {{".tkx", "VYK.TKX"}},
      {{".tk3", "Vyk.Tk3"}, {".tkx", "vyk.TKX"}},
  };
  for (const auto& renames : cases) {
    SCOPED_TRACE(renames.front().second);
    Reset();
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().stem() == "VYK" || e.path().stem() == "Vyk" || e.path().extension() == ".tk3" ||
          e.path().extension() == ".tkx")
        std::filesystem::remove(e.path());
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    for (const auto& [ext, name] : renames) std::filesystem::rename(base + ext, dir.path() + name);
    const std::vector<std::string> files = Files();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    ui.Clear();
    EXPECT_TRUE(ReIndex(&c, "")) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
    EXPECT_EQ(LiveRecCount(&c), 5);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    EXPECT_EQ(Files(), files);
    // Opened again, the complex is the one with the records.
    Reset();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
  }
}

// The index is made anew in a folder whose path holds Czech letters: the
// folder exists, and the rebuild finds it rather than failing to make it.
TEST_F(OpenComplex, AnIndexIsMadeAnewUnderACzechFolder) {
  std::filesystem::create_directories(dir.path() + "Účetní/program/demo");
  Describe(dir.path() + Cz("Účetní/program/demo/vyk"));
  ASSERT_TRUE(DataErrorText.empty());
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  std::filesystem::remove(platform::PathToOs(base + ".tkx"));
  Reset();
  ui.Clear();
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
  ExpectTheRecordsAndSoundFiles(want);
}

// Data whose folder, or also whose files, stand on disk in another letter
// case than the name list gives are found and opened with their records;
// nothing is made beside them.
TEST_F(OpenComplex, DataInAnotherLetterCaseAreOpenedNotMadeAnew) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() + "Data");
  Describe(dir.path() + "Data/vyk");
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  struct Case {
    const char* what;
    bool upperFiles;  // the files' own names in capitals
    const char* list;
  } cases[] = {
      {"the folder", false, "DATA/vyk"},
      {"the folder and the files", true, "dATA/Vyk"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.upperFiles)
      for (const char* e : {"tk3", "tkx", "tkd"})
        fs::rename(dir.path() + "Data/vyk." + e, dir.path() + "Data/VYK." + Cp1250UpperStr(e));
    const std::vector<std::string> before = Files();
    std::vector<std::string> inData;
    for (const auto& e : fs::directory_iterator(dir.path() + "Data")) inData.push_back(e.path().filename());
    std::sort(inData.begin(), inData.end());
    Reset();
    ui.Clear();
    base = dir.path() + k.list;
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
    EXPECT_EQ(LiveRecCount(&c), int32_t(want.size()));
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(Files(), before);
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(dir.path() + "Data")) after.push_back(e.path().filename());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, inData);
  }
  // A complex not there yet is made in the folder that is there.
  Reset();
  ui.Clear();
  Describe(dir.path() + "Data/nova");
  base = dir.path() + "DATA/nova";
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(&c), 0);
  CloseDataComplex(&c);
  EXPECT_TRUE(platform::FileExists(dir.path() + "Data/nova.tk3"));
  // Asked of the file system as it is: the file layer would find Data.
  EXPECT_FALSE(fs::exists(dir.path() + "DATA"));
}

// A data file cut short, after a clean close or by a crash that left the
// update mark set, at every record boundary and inside a record: the
// opening names the file and says how many records are whole, keeps those
// and makes the index for them alone; every walk then ends, and each step
// gives its own record. A file that may not be written is refused and left
// as it is.
TEST_F(OpenComplex, ADataFileCutShortKeepsItsWholeRecordsAndSaysSo) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string clean = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const size_t lenRec = size_t(HeaderInt(clean, 12));
  std::vector<size_t> cuts;
  for (size_t whole = 0; whole < 20; ++whole) cuts.push_back((whole + 1) * lenRec);
  cuts.push_back(15 * lenRec + lenRec / 2);
  std::string marked = clean;
  marked[20] = 1;  // the update mark of a complex that was not closed
  for (const std::string& data : {clean, marked})
  for (const size_t cut : cuts) {
    const size_t whole = cut / lenRec - 1;
    SCOPED_TRACE(cut);
    SCOPED_TRACE(data[20] ? "update mark set" : "closed cleanly");
    testkit::WriteWholeFile(base + ".tk3", data.substr(0, cut));
    testkit::WriteWholeFile(base + ".tkx", index);
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), base + ".tk3 je kratší, než udává jeho záhlaví: celých vět je " +
                                               std::to_string(whole) +
                                               " z 20. Chybějící věty jsou ztraceny, index bude obnoven.");
    const std::vector<std::string> kept(want.begin(), want.begin() + long(whole));
    // In physical order too: record by record, each with its own key.
    SelectKeyAfterWrite(&c, 0);
    std::vector<std::string> physical;
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty() && physical.size() < 100) {
      physical.emplace_back(reinterpret_cast<char*>(c.Buffer + 4), 6);
      GoNext(&c);
    }
    EXPECT_EQ(physical, kept);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    ExpectTheRecordsAndSoundFiles(kept);
  }
  for (const std::string& data : {clean, marked}) {
    SCOPED_TRACE(data[20] ? "update mark set, read-only" : "closed cleanly, read-only");
    ::chmod((base + ".tk3").c_str(), 0644);
    testkit::WriteWholeFile(base + ".tk3", data.substr(0, 10 * lenRec));
    testkit::WriteWholeFile(base + ".tkx", index);
    ::chmod((base + ".tk3").c_str(), 0444);
    Reset();
    ui.Clear();
    EXPECT_FALSE(Open());
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), base + ".tk3 je kratší, než udává jeho záhlaví: celých vět je 9 z 20. "
                                                  "Soubor jen pro čtení nelze opravit.");
    DataErrorText.clear();
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), data.substr(0, 10 * lenRec));
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkx"), index);
  }
}

// A complex whose file names pass 255 characters is made, filled, reopened
// and its index rebuilt under those names; nothing lands under a cut name.
TEST_F(OpenComplex, FileNamesLongerThan255AreKeptWhole) {
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) deep += "a_rather_long_folder_name_with_blanks and more_" + std::to_string(i) + "/";
  std::filesystem::create_directories(deep);
  Describe(deep + "vyk");
  ASSERT_GT(base.size() + 4, 300u);
  ASSERT_TRUE(DataErrorText.empty());
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  std::filesystem::remove(base + ".tkx");
  Reset();
  ui.Clear();
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
  ExpectTheRecordsAndSoundFiles(want);
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() + "a_rather_long_folder_name_with_blanks and more_0"))
    files += e.is_regular_file();
  EXPECT_EQ(files, 3u);  // .tkd, .tk3, .tkx
}

// In a folder too deep for a box's 255 bytes the file's name is shortened
// in its middle, not the sentence: the box still says how many records were
// kept, and an engine failure still says what failed.
TEST_F(OpenComplex, ABoxAboutAFileInADeepFolderKeepsItsWholeSentence) {
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) deep += "a_rather_long_folder_name_with_blanks and more_" + std::to_string(i) + "/";
  std::filesystem::create_directories(deep);
  Describe(deep + "vyk");
  ASSERT_TRUE(DataErrorText.empty());
  ASSERT_EQ(MakeTwentyRecords().size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const size_t lenRec = size_t(HeaderInt(data, 12));
  testkit::WriteWholeFile(base + ".tk3", data.substr(0, 8 * lenRec));
  Reset();
  ui.Clear();
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  ASSERT_EQ(ui.Texts().size(), 1u);
  const std::string shown = ui.Texts()[0];
  EXPECT_LE(shown.size(), 255u);
  const std::string sentence =
      Cz(" je kratší, než udává jeho záhlaví: celých vět je 7 z 20. Chybějící věty jsou ztraceny, index bude obnoven.");
  ASSERT_GT(shown.size(), sentence.size());
  EXPECT_EQ(shown.substr(shown.size() - sentence.size()), sentence) << Cp1250ToUtf8(shown);
  // The name keeps its start and its end, the file's own name.
  EXPECT_EQ(shown.substr(0, 5), base.substr(0, 5));
  EXPECT_NE(shown.find("more_5/vyk.tk3 je"), std::string::npos) << Cp1250ToUtf8(shown);

  IsamErrorFileName = base + ".tk3";
  const std::string text = IsamErrorText(9502);
  EXPECT_LE(text.size(), 255u);
  EXPECT_EQ(text.substr(text.size() - Cz("vyk.tk3~ DOS chybový kód <2>").size()), Cz("vyk.tk3~ DOS chybový kód <2>"))
      << Cp1250ToUtf8(text);
  EXPECT_EQ(text.substr(0, 6), "~" + base.substr(0, 5));
  IsamErrorFileName = base + ".tk3";
  const std::string unsaved = IsamErrorText(9502, Cz("Věta nebyla uložena: "));
  EXPECT_LE(unsaved.size(), 255u);
  EXPECT_EQ(unsaved.substr(0, Cz("Věta nebyla uložena: ~").size() + 5), Cz("Věta nebyla uložena: ~") + base.substr(0, 5));
  EXPECT_EQ(unsaved.substr(unsaved.size() - Cz("vyk.tk3~ DOS chybový kód <2>").size()),
            Cz("vyk.tk3~ DOS chybový kód <2>"))
      << Cp1250ToUtf8(unsaved);
}

TEST_F(OpenComplex, AnEmptyIndexIsMadeThroughATemporaryComplex) {
  ASSERT_EQ(MakeTwentyRecords().size(), 20u);
  const std::vector<std::string> files = Files();
  std::string d = testkit::ReadWholeFile(base + ".tk3");
  d[20] = 1;
  std::memset(d.data() + 16, 0, 4);
  testkit::WriteWholeFile(base + ".tk3", d);
  ASSERT_TRUE(DeleteIndexFile(base));
  EXPECT_FALSE(platform::FileExists(base + ".tkx"));
  c = TDataComplex();
  InitComplexHandle(&c);
  ReadOwnDescription(base + ".tkd", &c);
  ASSERT_TRUE(c.Keys && c.Fields);
  RecreateIndexFile(&c, base, base);
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(Files(), files);
  const std::string after = testkit::ReadWholeFile(base + ".tk3");
  EXPECT_EQ(after.substr(0, 16), d.substr(0, 16));  // the records and their chain as they were
  EXPECT_EQ(HeaderInt(after, 16), 2);
  EXPECT_EQ(after[20], 0);
  // Two key headers, each with no entries.
  const std::string x = testkit::ReadWholeFile(base + ".tkx");
  const int32_t pageLen = HeaderInt(x, 12);
  ASSERT_GT(pageLen, 0);
  EXPECT_EQ(HeaderInt(x, 22), 0);
  EXPECT_EQ(HeaderInt(x, size_t(pageLen) + 22), 0);

  // A folder that cannot be made: its message, the already-shown text, and
  // the data file untouched.
  testkit::WriteWholeFile(dir.path() + "soubor", "x");
  ui.Clear();
  RecreateIndexFile(&c, base, dir.path() + "soubor/ix");
  EXPECT_EQ(DataErrorText, kShownText);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Nelze založit složku ") + dir.path() + "soubor/");
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), after);
  ResetFailureState();

  // An index that cannot be deleted names itself.
  std::filesystem::remove(base + ".tkx");
  std::filesystem::create_directory(base + ".tkx");
  testkit::WriteWholeFile(base + ".tkx/x", "x");
  EXPECT_FALSE(DeleteIndexFile(base));
  EXPECT_EQ(ShownText(DataErrorText), base + Cz(".tkx nelze zrušit"));
  ResetFailureState();
  c.OwnFields.reset();
  c.OwnKeys.reset();
  c.Fields = nullptr;
  c.Keys = nullptr;
}

// A complex that lives by its own description finds it in the current
// format after its first opening.
TEST_F(OpenComplex, AnOlderDescriptionOfItsOwnIsRewrittenInTheCurrentFormat) {
  ASSERT_EQ(testfix::WriteOlderFormatTkd(base + ".tkd", R"([["KOD", 6, 0], ["CISLO", 4, 1]])",
                                         R"([["KOD", "C", 4, 6, 0, 0], ["CISLO", "I", 10, 4, 0, 0]])"),
            0);
  const std::string older = testkit::ReadWholeFile(base + ".tkd");
  std::unique_ptr<TKeyTable> oldKeys;
  std::unique_ptr<TDbFieldTable> oldFields;
  uint8_t oldFormat = 0;
  int32_t crcs[2] = {};
  ReadComplexDescription(base + ".tkd", oldKeys, oldFields, 0, oldFormat, crcs);
  ASSERT_EQ(oldFormat, 1);
  ASSERT_TRUE(DataErrorText.empty());
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  CloseDataComplex(&c);
  const std::string now = testkit::ReadWholeFile(base + ".tkd");
  EXPECT_NE(now, older);
  std::unique_ptr<TKeyTable> keys;
  std::unique_ptr<TDbFieldTable> fields;
  ReadComplexDescription(base + ".tkd", keys, fields, 0, oldFormat, crcs);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(oldFormat, 0);
  ASSERT_EQ(fields->Fields.size(), oldFields->Fields.size());
  for (size_t i = 0; i < fields->Fields.size(); ++i) {
    EXPECT_EQ(fields->Fields[i].Name, oldFields->Fields[i].Name);
    EXPECT_EQ(fields->Fields[i].Type, oldFields->Fields[i].Type);
    EXPECT_EQ(fields->Fields[i].Offset, oldFields->Fields[i].Offset);
    EXPECT_EQ(fields->Fields[i].Length, oldFields->Fields[i].Length);
  }
  EXPECT_EQ(keys->Count, 2);
  EXPECT_EQ(keys->Keys[1].Duplicates, 1);
  // The next opening reads it as it is.
  Reset();
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  CloseDataComplex(&c);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), now);
}

// A record whose key 1 entry the index lacks makes the opening close the
// complex and open it again with its indexes rebuilt. When any read or open
// of either opening fails, the opening fails whole: the complex is closed
// with no file of it left open, and once the tasks (which own the complex)
// were uninstalled nothing is written into it any more.
TEST_F(OpenComplex, FailedRecoveryOfAMissingKeyEntryLeavesNothingOpen) {
  ASSERT_EQ(MakeTwentyRecords().size(), 20u);
  std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  // Record 1 (at byte 21) no longer has the code its index entry has.
  ASSERT_EQ(data.substr(21 + 4, 3), "K10");
  data[21 + 4] = 'X';
  bool uninstalled = false;
  auto restore = [&] {
    // What an interrupted rebuild left goes too: its own recovery is
    // another matter.
    for (const std::string& f : Files())
      if (f != "vyk.tkd") std::filesystem::remove(dir.path() + f);
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    Reset();
    ui.Clear();
    uninstalled = false;
    // The tasks own the complex: after their uninstalling the handle is
    // marked, and the opening must not touch it.
    OpenComplexPort().UninstallTasks = [&] {
      uninstalled = true;
      c.Reindexing = true;
    };
  };
  restore();
  ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_FALSE(c.Reindexing);
  EXPECT_EQ(WalkKey1().front().substr(0, 3), "K11");
  CloseDataComplex(&c);
  int failures = 0;
  for (FaultFileOps::Kind kind : {FaultFileOps::kRead, FaultFileOps::kOpen}) {
    for (long n = 1;; ++n) {
      ASSERT_LT(n, 2000) << "the fault keeps triggering";
      SCOPED_TRACE("kind " + std::to_string(int(kind)) + ", call " + std::to_string(n));
      restore();
      PosixFileOps disk;
      FaultFileOps fault(&disk);
      fault.FailAt(kind, n, EIO);
      SetFileOps(&fault);
      const bool opened = Open();
      SetFileOps(nullptr);
      if (!fault.Triggered()) {
        EXPECT_TRUE(opened) << Cp1250ToUtf8(DataErrorText);
        CloseDataComplex(&c);
        break;
      }
      if (opened) {
        CloseDataComplex(&c);
        continue;
      }
      ++failures;
      EXPECT_EQ(c.FileBlock, nullptr);
      EXPECT_EQ(std::count(OpenComplexes.begin(), OpenComplexes.end(), &c), 0);
      EXPECT_EQ(testkit::OpenFdsUnder(dir.path()), 0);
      EXPECT_TRUE(uninstalled);
      if (uninstalled) {
        EXPECT_TRUE(c.Reindexing) << "written after the tasks were uninstalled";
      }
      c = TDataComplex();
      DataErrorText.clear();
    }
  }
  EXPECT_GT(failures, 10);
}

// A damaged index or data file read at opening and walked: cut at every
// page set of the index and inside one, its tail or the data file's tail
// filled with zeros, zero records past the data file's count. The opening
// names the file or makes the index anew; every walk ends, by its end or
// with a text naming the complex, and each step gives the stored record of
// its number. An index cut short, or one whose key headers or root pages
// were zeroed, is made anew with a box naming it and what is wrong; a zeroed
// tail of the data is told naming the records.
TEST_F(OpenComplex, DamagedFilesNameTheFileOrAreRebuiltAndEveryWalkEnds) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const size_t lenRec = size_t(HeaderInt(data, 12));
  const size_t set = size_t(HeaderInt(index, 12)) + size_t(HeaderInt(index, HeaderInt(index, 12) + 12));
  ASSERT_EQ(index.size() % set, 0u);
  struct Case {
    std::string what;
    std::string data, index;
    bool cutIndex;  // all records kept, a box names the index
    std::string told = "je kratší, než udávají jeho záhlaví";  // by the box
  };
  std::vector<Case> cases;
  for (size_t at = 0; at < index.size(); at += set) {
    for (const size_t cut : {at, at + 28, at + set / 2})
      cases.push_back({"index cut at " + std::to_string(cut), data, index.substr(0, cut), true});
    std::string zeros = index;
    std::fill(zeros.begin() + long(at), zeros.end(), '\0');
    cases.push_back({"index zero from " + std::to_string(at), data, zeros, true,
                     at == 0 ? "má poškozené záhlaví klíče 1" : "má poškozenou kořenovou stránku klíče 1"});
  }
  for (size_t whole = 0; whole < 20; whole += 3) {
    std::string zeros = data;
    std::fill(zeros.begin() + long((whole + 1) * lenRec), zeros.end(), '\0');
    cases.push_back({"data zero from record " + std::to_string(whole + 1), zeros, index, false,
                     ".tk3 je poškozen: věty č. " + std::to_string(whole + 1) + " až 20 obsahují samé nuly."});
    cases.push_back({"data longer by zero records " + std::to_string(whole + 1),
                     data + std::string(lenRec * (whole + 1), '\0'), index, false});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testkit::WriteWholeFile(base + ".tk3", k.data);
    testkit::WriteWholeFile(base + ".tkx", k.index);
    Reset();
    ui.Clear();
    if (!Open()) {
      EXPECT_FALSE(k.cutIndex) << Cp1250ToUtf8(DataErrorText);
      EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
      continue;
    }
    if (k.cutIndex) {
      ASSERT_EQ(ui.Texts().size(), 1u);
      EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), base + ".tkx " + k.told + ". Index bude obnoven.");
    } else if (k.told.starts_with(".tk3")) {
      // First: a rebuild of the index may follow with its own texts.
      ASSERT_GE(ui.Texts().size(), 1u);
      EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), base + k.told);
    }
    const std::string stored = testkit::ReadWholeFile(base + ".tk3");
    for (int key = 0; key <= 2; ++key) {
      SCOPED_TRACE(key);
      SelectKeyAfterWrite(&c, key);
      GoTop(&c);
      size_t steps = 0;
      while (!c.AtEnd && DataErrorText.empty() && steps <= 40) {
        ++steps;
        ASSERT_GE(c.RecNo, 1);
        ASSERT_LE((size_t(c.RecNo) + 1) * lenRec, stored.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Buffer) + 4, lenRec - 4),
                  stored.substr(size_t(c.RecNo) * lenRec + 4, lenRec - 4))
            << "record " << c.RecNo;
        GoNext(&c);
      }
      EXPECT_LE(steps, 20u);
      if (!DataErrorText.empty())
        EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
      if (k.cutIndex) {
        EXPECT_EQ(steps, 20u);
        EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
      }
      DataErrorText.clear();
    }
    CloseDataComplex(&c);
    DataErrorText.clear();
  }
}

// A read that fails in the middle of a walk ends it: the end flag is set with
// the text kept for the caller, never the record before shown again as the
// next one, whichever read fails.
TEST_F(OpenComplex, AFailedReadInAWalkEndsItWithItsText) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string stored = testkit::ReadWholeFile(base + ".tk3");
  const size_t lenRec = size_t(HeaderInt(stored, 12));
  int failures = 0;
  // Physical order with the block and without it (as in the editor), and
  // both keys.
  for (int walk = 0; walk <= 3; ++walk) {
    const int key = walk <= 1 ? 0 : walk - 1;
    for (long k = 1;; ++k) {
      SCOPED_TRACE("walk " + std::to_string(walk) + ", failing read " + std::to_string(k));
      Reset();
      ui.Clear();
      ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
      SelectKeyAfterWrite(&c, key);
      ASSERT_TRUE(DataErrorText.empty());
      EditorActive = walk == 1;
      // Every read reaches the file, so that each one can fail.
      BTSetBlockCacheBudget(0);
      PosixFileOps posix;
      FaultFileOps faults(&posix);
      SetFileOps(&faults);
      faults.FailAt(FaultFileOps::kRead, k, EIO);
      std::vector<int32_t> seen;
      GoTop(&c);
      while (!c.AtEnd && DataErrorText.empty() && seen.size() <= 40) {
        ASSERT_EQ(std::count(seen.begin(), seen.end(), c.RecNo), 0) << "record " << c.RecNo << " again";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Buffer) + 4, lenRec - 4),
                  stored.substr(size_t(c.RecNo) * lenRec + 4, lenRec - 4));
        seen.push_back(c.RecNo);
        GoNext(&c);
      }
      SetFileOps(nullptr);
      EditorActive = false;
      const bool fired = faults.Triggered();
      EXPECT_TRUE(c.AtEnd);
      EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
      if (!DataErrorText.empty()) {
        ++failures;
        EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
      } else {
        EXPECT_EQ(seen.size(), 20u);
      }
      DataErrorText.clear();
      CloseDataComplex(&c);
      DataErrorText.clear();
      if (!fired) break;
    }
  }
  EXPECT_GT(failures, 40);
}

// A walk that meets a fault of the index names the index, the file that is
// wrong: a page it cannot read, or entries that lead to no record.
TEST_F(OpenComplex, IndexFaultsInWalksNameTheIndex) {
  ASSERT_EQ(MakeRecords(400).size(), 400u);
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  // An index read that fails while key 1 is walked: the cache holds fewer
  // pages than the keys have.
  int named = 0;
  for (long k = 1;; k += 7) {
    SCOPED_TRACE("failing read " + std::to_string(k));
    testfix::ResetRecordLayerWorld(kMaxHeight);
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    SelectKeyAfterWrite(&c, 1);
    BTSetBlockCacheBudget(0);
    PosixFileOps posix;
    FaultFileOps faults(&posix);
    SetFileOps(&faults);
    faults.FailAt(FaultFileOps::kRead, k, EIO);
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty()) GoNext(&c);
    SetFileOps(nullptr);
    const std::string text = Cp1250ToUtf8(DataErrorText);
    DataErrorText.clear();
    CloseDataComplex(&c);
    DataErrorText.clear();
    if (!faults.Triggered()) break;
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.find(base + ".tkx") != std::string::npos || text.find(base + ".tk3") != std::string::npos) << text;
    named += text.find(base + ".tkx") != std::string::npos;
  }
  EXPECT_GT(named, 0);
  // Pages of the keys zeroed behind their headers: the entries lead nowhere.
  std::string zeros = index;
  const size_t set = size_t(HeaderInt(index, 12)) + size_t(HeaderInt(index, HeaderInt(index, 12) + 12));
  std::fill(zeros.begin() + long(set), zeros.end(), '\0');
  testkit::WriteWholeFile(base + ".tkx", zeros);
  Reset();
  ui.Clear();
  if (Open()) {
    SelectKeyAfterWrite(&c, 1);
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty()) GoNext(&c);
    if (!DataErrorText.empty()) EXPECT_NE(Cp1250ToUtf8(DataErrorText).find(base + ".tkx"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
  }
}

// The open descriptors of the process.
int OpenFds() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Each header field at zero, one, the most the file can mean and the most
// its type holds: the complex opens and every walk ends within its records,
// or the opening fails with a text naming a file of the complex; no file is
// left open, and the good files open again afterwards.
TEST_F(OpenComplex, EveryHeaderFieldAtItsLimitsOpensOrNamesTheFile) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const std::string tkd = testkit::ReadWholeFile(base + ".tkd");
  const size_t lenRec = size_t(HeaderInt(data, 12));
  for (const testfix::HeaderLimit& k : testfix::HeaderLimits(data, index, 2)) {
    SCOPED_TRACE(k.what);
    std::string d = data, x = index;
    testfix::ApplyHeaderLimit(k, d, x);
    testkit::WriteWholeFile(base + ".tk3", d);
    testkit::WriteWholeFile(base + ".tkx", x);
    Reset();
    ui.Clear();
    const int fds = OpenFds();
    const bool opened = Open();
    // The records are whole: a damaged index header is made anew.
    if (k.index) EXPECT_TRUE(opened) << Cp1250ToUtf8(DataErrorText);
    if (opened) {
      const std::string stored = testkit::ReadWholeFile(base + ".tk3");
      if (k.index) EXPECT_EQ(WalkKey1(), want);
      for (int key = 0; key <= 2; ++key) {
        SCOPED_TRACE(key);
        SelectKeyAfterWrite(&c, key);
        GoTop(&c);
        size_t steps = 0;
        while (!c.AtEnd && DataErrorText.empty() && steps <= 40) {
          ++steps;
          ASSERT_GE(c.RecNo, 1);
          ASSERT_LE((size_t(c.RecNo) + 1) * lenRec, stored.size());
          GoNext(&c);
        }
        EXPECT_LE(steps, 20u);
        if (!DataErrorText.empty())
          EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
        DataErrorText.clear();
      }
      CloseDataComplex(&c);
      EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
      DataErrorText.clear();
    } else {
      // A text already shown in a box (which names the file) is not shown twice.
      if (DataErrorText == kShownText)
        EXPECT_FALSE(ui.Texts().empty());
      else
        EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
      EXPECT_EQ(c.FileBlock, nullptr);
    }
    DataErrorText.clear();
    for (const std::string& t : ui.Texts())
      EXPECT_NE(t.find(base), std::string::npos) << Cp1250ToUtf8(t);
    EXPECT_EQ(OpenFds(), fds);
    // The next action: the good files open and hold their records.
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    testkit::WriteWholeFile(base + ".tkd", tkd);
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    DataErrorText.clear();
  }
}

// The description's fields at zero, one, their limits and their type's:
// magic, each key's text length, key length and duplicates flag, the field
// count, and a field's offset, length and decimals (sums made right, so the
// value itself is read). The complex of twenty records opens and its walks
// end, or a text names one of its files; no file stays open, and the good
// files open again afterwards.
TEST_F(OpenComplex, EveryDescriptionFieldAtItsLimitsOpensOrNamesTheFile) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const std::string tkd = testkit::ReadWholeFile(base + ".tkd");
  const size_t lenRec = size_t(HeaderInt(data, 12));
  auto put = [](std::string& s, size_t at, int width, int64_t v) {
    for (int b = 0; b < width; ++b) s[at + size_t(b)] = char((uint64_t(v) >> (8 * b)) & 255);
  };
  // Sums of little-endian words, as the reader checks them.
  auto sum = [&](std::string& s, size_t from, size_t words) {
    if (from + 2 * words + 4 > s.size()) return;
    uint32_t t = 0;
    for (size_t i = 0; i < words; ++i) t += uint8_t(s[from + 2 * i]) | uint32_t(uint8_t(s[from + 2 * i + 1])) << 8;
    put(s, from + 2 * words, 4, t);
  };
  struct Case {
    std::string what;
    size_t at;
    int width;
    int64_t value;
  };
  std::vector<Case> cases;
  auto field = [&](const std::string& name, size_t at, int width, std::vector<int64_t> values) {
    for (int64_t v : values) cases.push_back({name + " " + std::to_string(v), at, width, v});
  };
  const size_t keys = 4, count = 4 + kTkdKeyBlock, fields = count + 2;
  field("magic", 0, 4, {0, 1, 0xFFFFFFFF});
  for (size_t k = 0; k < 3; ++k) {
    const std::string key = "key " + std::to_string(k + 1) + " ";
    field(key + "text length", keys + k * kStoredKeySize, 1, {0, 1, 59, 60, 255});
    field(key + "length", keys + k * kStoredKeySize + 60, 1, {0, 1, 40, 41, 255});
    field(key + "duplicates", keys + k * kStoredKeySize + 61, 1, {0, 1, 255});
  }
  field("field count", count, 2, {0, 1, 3, kMaxFieldCount, kMaxFieldCount + 1, 65535});
  for (size_t f = 0; f < 2; ++f) {
    const std::string name = "field " + std::to_string(f + 1) + " ";
    const size_t d = fields + f * kFieldDescrSize;
    field(name + "offset", d + 32, 4, {0, 1, int64_t(lenRec), INT32_MAX, 0xFFFFFFFF});
    field(name + "length", d + 36, 1, {0, 1, 255});
    field(name + "decimals", d + 37, 1, {1, 255});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string t = tkd;
    put(t, k.at, k.width, k.value);
    sum(t, keys, 620);
    const size_t n = uint8_t(t[count]) | size_t(uint8_t(t[count + 1])) << 8;
    sum(t, fields, 22 * n);
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    testkit::WriteWholeFile(base + ".tkd", t);
    Reset();
    ui.Clear();
    const int fds = OpenFds();
    if (Open()) {
      for (int key = 0; key <= c.Keys->Count; ++key) {
        SCOPED_TRACE(key);
        SelectKeyAfterWrite(&c, key);
        GoTop(&c);
        size_t steps = 0;
        while (!c.AtEnd && DataErrorText.empty() && steps <= 40) {
          ++steps;
          GoNext(&c);
        }
        EXPECT_LE(steps, 20u);
        if (!DataErrorText.empty())
          EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
        DataErrorText.clear();
      }
      CloseDataComplex(&c);
      EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    } else if (DataErrorText == kShownText) {
      EXPECT_FALSE(ui.Texts().empty());
    } else if (!DataErrorText.starts_with(Cz("Index: V tabulce polí věty nebyl nalezen název pole"))) {
      // (The key parser's own text names the field the key wants.)
      EXPECT_NE(DataErrorText.find(base + ".tk"), std::string::npos) << Cp1250ToUtf8(DataErrorText);
    }
    // (A key made unique by a shorter field finds duplicates, which the
    // rebuild tells in its own boxes.)
    for (const std::string& text : ui.Texts())
      if (!text.starts_with(Cz("Duplicitní hodnota klíče")) && !text.starts_with(Cz("Vadný primární soubor")))
        EXPECT_NE(text.find(base), std::string::npos) << Cp1250ToUtf8(text);
    DataErrorText.clear();
    EXPECT_EQ(OpenFds(), fds);
    for (const std::string& f : Files())
      if (f.find(".bad") != std::string::npos) std::filesystem::remove(dir.path() + f);
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    testkit::WriteWholeFile(base + ".tkd", tkd);
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
    DataErrorText.clear();
  }
}

// A description whose key no index can hold (no bytes, more than 40), or
// whose field begins in the four bytes that tell a live record from a free
// one, is refused when it is read, naming it: the data and the index stay as
// they were, where a rebuild moved the data aside and stopped, or writes
// through the field would have made live records look free.
TEST_F(OpenComplex, ADescriptionNoRecordCanFollowIsRefusedBeforeTheDataAreTouched) {
  const std::vector<std::string> want = MakeTwentyRecords();
  ASSERT_EQ(want.size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const std::string tkd = testkit::ReadWholeFile(base + ".tkd");
  struct Case {
    const char* what;
    int kodLength, kodOffset;
    const char* key1;
    char kodType = 'C';
  } cases[] = {
      {"a key of no bytes", 0, 4, "KOD"},
      {"a key of 42 bytes", 6, 4, "KOD+KOD+KOD+KOD+KOD+KOD+KOD"},
      {"a field at byte 0", 6, 0, "KOD"},
      {"a field at byte 3", 6, 3, "KOD"},
      // No reader knows its size: every field after it would be misread.
      {"a field of an unknown type", 6, 4, "CISLO", 'Z'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("KOD", k.kodType, k.kodLength, k.kodOffset), testfix::Field("CISLO", 'I', 4, 10)};
    TKeyTable keys;
    keys.Keys[0].Description = k.key1;
    keys.Keys[1].Description = "CISLO";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ResetFailureState();
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
    Reset();
    ui.Clear();
    EXPECT_FALSE(Open());
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Soubor " + base + ".tkd je zřejmě poškozen.");
    EXPECT_TRUE(testkit::ReadWholeFile(base + ".tk3") == data);
    EXPECT_TRUE(testkit::ReadWholeFile(base + ".tkx") == index);
    EXPECT_EQ(Files(), (std::vector<std::string>{"vyk.tk3", "vyk.tkd.bad", "vyk.tkx"}));
    for (const std::string& f : Files())
      if (f != "vyk.tk3" && f != "vyk.tkx") std::filesystem::remove(dir.path() + f);
    // The good description opens the records again.
    testkit::WriteWholeFile(base + ".tk3", data);
    testkit::WriteWholeFile(base + ".tkx", index);
    testkit::WriteWholeFile(base + ".tkd", tkd);
    Reset();
    ResetFailureState();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(WalkKey1(), want);
    CloseDataComplex(&c);
  }
}

// In a folder too deep for a box's 255 bytes, with a '~' in the file's
// name, the opening's boxes about damaged files keep their whole sentence
// and the name's own '~'.
TEST_F(OpenComplex, DamageBoxesInADeepFolderKeepTheirSentenceAndTheNamesTilde) {
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) deep += "a_rather_long_folder_name_with_blanks and more_" + std::to_string(i) + "/";
  std::filesystem::create_directories(deep);
  Describe(deep + "v~k");
  ASSERT_TRUE(DataErrorText.empty());
  ASSERT_EQ(MakeTwentyRecords().size(), 20u);
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  const size_t lenRec = size_t(HeaderInt(data, 12));
  std::string zeros = data;
  std::fill(zeros.begin() + long(18 * lenRec), zeros.end(), '\0');
  const struct {
    const char* what;
    std::string data, index, ending;
  } cases[] = {
      {"index cut short", data, index.substr(0, index.size() / 2),
       "/v~k.tkx je kratší, než udávají jeho záhlaví. Index bude obnoven."},
      {"data with a zeroed tail", zeros, index, "/v~k.tk3 je poškozen: věty č. 18 až 20 obsahují samé nuly."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    testkit::WriteWholeFile(base + ".tk3", k.data);
    testkit::WriteWholeFile(base + ".tkx", k.index);
    Reset();
    ui.Clear();
    ASSERT_TRUE(Open()) << Cp1250ToUtf8(DataErrorText);
    ASSERT_GE(ui.Texts().size(), 1u);
    const std::string shown = Cp1250ToUtf8(ui.Texts()[0]);
    EXPECT_LE(ui.Texts()[0].size(), 255u);
    EXPECT_TRUE(shown.ends_with(k.ending)) << shown;
    EXPECT_EQ(shown.substr(0, 5), base.substr(0, 5));
  }
}

}  // namespace
}  // namespace qvo
