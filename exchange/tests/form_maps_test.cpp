/*
 * Checks how a form's map text becomes the places of a task, and how the editor's tasks are
 * listed, activated and given their form pages. The map tests write a scrambled map file, let
 * ReadFormMap add its places to CurrentTask, and compare names, positions and field numbers with
 * what the text says. The opening tests put a recording function behind FormPartOpener, run
 * OpenStatementForms over a list from ListEditorTasks, and look at page numbers, handles and the
 * archives asked for. Results and errors travel through globals such as CurrentTask, ErrorText,
 * DataErrorText and QvoParam, so loops over cases reset them before the next read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/failure.h"
#include "platform/textname.h"
#include "exchange/formmaps.h"
#include "formlib/kzor32.h"
#include "testkit/kzortree.h"
#include "exchange/identindex.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "tasks/formplaces.h"
#include "shell/qvoparam.h"
#include "tasks/record.h"
#include "tasks/record_sheetmap.h"

namespace qvo {
namespace {

// A capital letter after three digits is dropped when enough follows it: OA101AR01S01 loses its A,
// and VA123X401 its X. The name stays whole when the letter is small (OA101aR01S01), when one
// digit precedes it (OA1AR01S01), or when the tail is too short (VA123X01, OA101AR01).
TEST(FormMapNames, TheVariantLetterRule) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"OA101AR01S01", "OA101R01S01"},  {"OAA101AR01S01", "OAA101R01S01"}, {"L12OA101XR01S01", "L12OA101R01S01"},
      {"VA123X01", "VA123X01"},         {"VA123X401", "VA123401"},          {"VA123401", "VA123401"},
      {"OA101aR01S01", "OA101aR01S01"}, {"OA1AR01S01", "OA1AR01S01"},      {"OA101AR01", "OA101AR01"},
      {"NAZEV", "NAZEV"},
  };
  for (const auto& [in, want] : cases) {
    std::string n = in;
    // The name is changed in place and the result says whether it changed, so the expected result
    // is simply whether the two spellings differ.
    EXPECT_EQ(NormalizePlaceName(n), in != want) << in;
    EXPECT_EQ(n, want) << in;
  }
}

// Fixture with one installed task. OA101R01S01 is added as the target of the variant letter rule
// and NAZEV as a plain field; the tests also bind ICO and OBDOBI, which are not added here.
class FormMaps : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::StatementTask("vyk", Opts().Plain());
    t.fields.push_back({"OA101R01S01", 'C', 5});
    t.fields.push_back({"NAZEV", 'C', 20});
    ASSERT_NO_FATAL_FAILURE(Install(t));
  }
  // Writes the text in the scrambled form the reader expects and returns the full path, which the
  // error messages quote. The name is joined directly to TaskDir, so that folder must end with a
  // separator.
  std::string Map(const std::string& name, const std::string& text) {
    const std::string path = CurrentTask->TaskDir + name;
    testkit::WriteWholeFile(path, testkit::ScrambledModuleText(text));
    return path;
  }
  // Places as "NAME page/object/row/column field".
  std::vector<std::string> Places() {
    std::vector<std::string> out;
    // Places are counted from 1, and a place bound to no field shows 0 as its last number.
    for (int k = 1; k <= GetFieldPlaceCount(CurrentTask); ++k) {
      const TFormFieldPlace p = PlaceAt(CurrentTask, k);
      out.push_back(PlaceNameAt(CurrentTask, k) + " " + std::to_string(p.Page) + "/" + std::to_string(p.Object) +
                    "/" + std::to_string(p.Row) + "/" + std::to_string(p.Column) + " " +
                    std::to_string(p.DbField));
    }
    return out;
  }
  // Gives the number a bound place carries in DbField, counted from 1. A name not found gives -1
  // rather than 0, so a mistyped name cannot pass for an unbound place.
  int Field(const char* name) {
    for (int m = 1; m <= CurrentTask->FieldTable->Count(); ++m)
      if (CurrentTask->FieldTable->Fields[size_t(m - 1)].Name == name) return m;
    return -1;
  }
};

TEST_F(FormMaps, TwoPartsAccumulateWithShiftedPagesAndBind) {
  // The first line is a heading and makes no place. An entry is name, page, object, row, column,
  // four rectangle numbers and font size, parted by blanks or commas. The ico entry has all ten
  // items and so needs no semicolon; its small letters come back as ICO.
  Map("A1.wpo",
      "mapa casti A\r\n"
      "ico 1 64 0 0 10.5 20 30 5 9\r\n"
      "OA101AR01S01,2,128,1,2,1,2,3,4,8;\r\n");
  // NAZEV is complete at its tenth item, the 10, so OBDOBI starts a new entry on the same line.
  Map("B.WPO", "hlavicka\r\nnazev 1 64 0 0 1 1 1 1 10 OBDOBI 2 64 0 0 5 5 5 5;\r\n");
  // The name is given without its extension here, and below in small letters for a file written as
  // B.WPO; both must be found.
  ReadFormMap(CurrentTask, "A1", 0);
  ASSERT_EQ(ErrorText, "");
  ASSERT_EQ(DataErrorText, "");
  // The offset 2 is added to the pages of this map alone: its pages 1 and 2 become 3 and 4, after
  // the two pages of the first part.
  ReadFormMap(CurrentTask, "b.wpo", 2);
  ASSERT_EQ(ErrorText, "") << Cp1250ToUtf8(ShownText(ErrorText));
  const std::string ico = std::to_string(Field("ICO")), oa = std::to_string(Field("OA101R01S01")),
                    nazev = std::to_string(Field("NAZEV")), obdobi = std::to_string(Field("OBDOBI"));
  EXPECT_EQ(Places(), (std::vector<std::string>{"ICO 1/64/0/0 " + ico, "OA101R01S01 2/128/1/2 " + oa,
                                                 "NAZEV 3/64/0/0 " + nazev, "OBDOBI 4/64/0/0 " + obdobi}));
  // Place 1 is the ico entry: 10.5 is the first rectangle number, 5 the fourth, and 9 the font
  // size kept in Small1.
  const TFormFieldPlace p = PlaceAt(CurrentTask, 1);
  EXPECT_EQ(p.Rect[0], 10.5f);
  EXPECT_EQ(p.Rect[3], 5.0f);
  EXPECT_EQ(p.Small1, 9);
  EXPECT_EQ(p.KeyedRows, 0);
}

// Each field binds the first place of its name, or the first unbound place
// whose variant letter drops to it (the place then takes that name); a place
// left unbound is told. Many places bind as few do.
TEST_F(FormMaps, EachFieldBindsTheFirstPlaceOfItsNameOrOfItsNormalizedName) {
  const std::string oa = std::to_string(Field("OA101R01S01")), nazev = std::to_string(Field("NAZEV"));
  struct Case {
    std::string entries;
    // Expected in the order PlaceAt counts them, which need not be that of the text: the first
    // case writes OA101AR01S01 before NAZEV, yet NAZEV on object 64 comes first.
    std::vector<std::string> places;
    // Name of the place left without a field, or empty when all are bound. In the second case the
    // variant name stands first, takes the field and is renamed, so the place with the exact name
    // is the one left over.
    std::string error;
  } cases[] = {
      {"OA101AR01S01 1 128 1 1 1 1 1 1;NAZEV 1 64 0 0 1 1 1 1;",
       {"NAZEV 1/64/0/0 " + nazev, "OA101R01S01 1/128/1/1 " + oa}, ""},
      {"OA101AR01S01 1 128 1 1 10 1 1 1;OA101R01S01 1 128 1 2 20 1 1 1;",
       {"OA101R01S01 1/128/1/1 " + oa, "OA101R01S01 1/128/1/2 0"}, "OA101R01S01"},
      {"OA101R01S01 1 128 1 1 10 1 1 1;OA101AR01S01 1 128 1 2 20 1 1 1;",
       {"OA101R01S01 1/128/1/1 " + oa, "OA101AR01S01 1/128/1/2 0"}, "OA101AR01S01"},
      {"NAZEV 1 64 0 0 1 1 1 1;NAZEV 2 64 0 0 1 1 1 1;", {"NAZEV 1/64/0/0 " + nazev, "NAZEV 2/64/0/0 0"}, "NAZEV"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string name = "v" + std::to_string(++n) + ".wpo";
    Map(name, "h\r\n" + c.entries + "\r\n");
    // Reading adds to the places already there, so without this the places of the previous case
    // would be counted in.
    SetFieldPlaceCount(CurrentTask, 0);
    ErrorText.clear();
    ReadFormMap(CurrentTask, name, 0);
    EXPECT_EQ(Places(), c.places);
    // Only the tail of the message is looked for, because the full path of the map stands before
    // it.
    if (c.error.empty())
      EXPECT_EQ(ErrorText, "");
    else
      EXPECT_NE(ErrorText.find(Cz(" je a v SSD chybí pole ") + c.error + " !"), std::string::npos)
          << Cp1250ToUtf8(ShownText(ErrorText));
  }
}

// A task folder with Czech letters: its map is found and read, not reported
// missing.
TEST_F(FormMaps, AMapInATaskFolderWithCzechLettersIsRead) {
  // The folder is needed in two encodings: std::filesystem gets the system's form of the path,
  // while TaskDir holds CP1250, which Cz makes from it. The closing slash stays because file names
  // are appended directly.
  const std::string os = platform::PathToOs(CurrentTask->TaskDir) + "Úlohy č1/";
  ASSERT_TRUE(std::filesystem::create_directory(os));
  CurrentTask->TaskDir = Cz(os);
  testkit::WriteWholeFile(os + "m.wpo", testkit::ScrambledModuleText("h\r\nICO 1 64 0 0 1 1 1 1;\r\n"));
  ReadFormMap(CurrentTask, "m", 0);
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "");
  EXPECT_EQ(GetFieldPlaceCount(CurrentTask), 1);
}

// A record of a task with insert sheets that has no sheet reads into no
// map, also while the editor lends it the base record's.
TEST_F(FormMaps, ARecordWithoutASheetReadsIntoNoMap) {
  Map("m.wpo", "h\r\nICO 1 64 0 0 1 1 1 1;\r\n");
  ReadFormMap(CurrentTask, "m", 0);
  ASSERT_EQ(GetFieldPlaceCount(CurrentTask), 1);
  // Copies of the raw buffers, so the check after the second read notices a changed byte even
  // where the count stays 1.
  const std::vector<uint8_t> places = CurrentTask->FormPlaces, names = CurrentTask->FormFieldNames;
  // The task has insert sheets but the record stands on none, since sheets are counted from 1 and
  // 0 means no sheet.
  CurrentTask->HasCase = 1;
  CurrentTask->CurSheet = 0;
  // Name, page and object all differ from the first map, so reading it by mistake could not leave
  // the buffers equal.
  Map("n.wpo", "h\r\nNAZEV 2 65 0 0 1 1 1 1;\r\n");
  ReadBaseFormMapWithoutSheet(true);
  ReadFormMap(CurrentTask, "n", 0);
  // Switched off again straight after the read, so nothing later runs with the base map lent.
  ReadBaseFormMapWithoutSheet(false);
  CurrentTask->HasCase = 0;
  EXPECT_EQ(CurrentTask->FormPlaces, places);
  EXPECT_EQ(CurrentTask->FormFieldNames, names);
  EXPECT_EQ(GetFieldPlaceCount(CurrentTask), 1);
}

// ICO stops at the semicolon after five items, so column is 5 and the rectangle and font size stay
// zero. NAZEV and OBDOBI have ten items each and end without a semicolon, though they share a
// line, which makes three places.
TEST_F(FormMaps, AnEntryEndsAtItsTenthItemOrAtASemicolon) {
  Map("m.wpo", "h\r\nICO 1 3 4 5;\r\nNAZEV 1 64 0 0 1 2 3 4 7 OBDOBI 2 1 0 0 0 0 0 0 0\r\n");
  ReadFormMap(CurrentTask, "m", 0);
  ASSERT_EQ(ErrorText, "") << Cp1250ToUtf8(ShownText(ErrorText));
  ASSERT_EQ(GetFieldPlaceCount(CurrentTask), 3);
  const TFormFieldPlace ico = PlaceAt(CurrentTask, 1);
  EXPECT_EQ(ico.Column, 5);
  EXPECT_EQ(ico.Rect[0], 0.0f);
  EXPECT_EQ(ico.Rect[2], 0.0f);
  EXPECT_EQ(ico.Small1, 0);
  EXPECT_EQ(PlaceAt(CurrentTask, 2).Small1, 7);
  EXPECT_EQ(PlaceNameAt(CurrentTask, 3), "OBDOBI");
}

// The end of the text ends the entry in hand as a ';' would; the font size
// takes its whole byte, one past it is an error of its line.
TEST_F(FormMaps, TheTextsEndEndsTheLastEntryAndTheFontSizeTakesItsByte) {
  struct Case {
    std::string text;
    std::vector<std::string> names;  // the places read
    int lastFont;                    // the last place's font size byte
    std::string error;               // UTF-8; "@" stands for the map's full name
  };
  const std::vector<Case> cases = {
      {"h\r\nICO 1 3 4 5 1 2 3 4 10;\r\nNAZEV 1 3 4 6 1 5 3 4", {"ICO", "NAZEV"}, 0, ""},
      {"h\r\nICO 1 3 4 5 1 2 3 4 10;\r\nNAZEV 1 3 4 6 1 5 3 4 9", {"ICO", "NAZEV"}, 9, ""},
      {"h\r\nICO 1 3 4 5", {"ICO"}, 0, ""},
      {"h\r\nICO 1 3 4 5 1 2 3 4 10;\r\n\x1A", {"ICO"}, 10, ""},
      {"h\r\nICO 1 3 4 5 1 2 3 4 128;\r\n", {"ICO"}, 128, ""},
      {"h\r\nICO 1 3 4 5 1 2 3 4 200;\r\n", {"ICO"}, 200, ""},
      {"h\r\nICO 1 3 4 5 1 2 3 4 255;\r\n", {"ICO"}, 255, ""},
      {"h\r\nICO 1 3 4 5 1 2 3 4 256;\r\n", {}, 0, "Chyba v souboru @ na řádce 2."},
  };
  for (const Case& c : cases) {
    ResetFailureState();
    SetFieldPlaceCount(CurrentTask, 0);
    const std::string full = Map("end.wpo", c.text);
    ReadFormMap(CurrentTask, "end", 0);
    std::string want = c.error;
    // The path is known only once the map is written, so the sign in the expected text is replaced
    // here.
    if (const size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, Cp1250ToUtf8(full));
    EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), want) << c.text;
    EXPECT_EQ(DataErrorText, "") << c.text;
    const int n = GetFieldPlaceCount(CurrentTask);
    std::vector<std::string> names;
    for (int k = 1; k <= n; ++k) names.push_back(PlaceNameAt(CurrentTask, k));
    EXPECT_EQ(names, c.names) << c.text;
    // The cast compares the font size as an unsigned byte; read as a signed one, 200 would come
    // back as -56.
    if (n > 0) EXPECT_EQ(uint8_t(PlaceAt(CurrentTask, n).Small1), c.lastFont) << c.text;
  }
  ResetFailureState();
}

TEST_F(FormMaps, BadMapsAndTheirMessages) {
  struct Case {
    std::string text;
    int pageOffset;
    std::string dataError, error;  // UTF-8; "@" stands for the map's full name
  };
  const std::vector<Case> cases = {
      {"h\r\nICO 1 2 3 4 5;\r\nNENI 1 1 1 1;\r\n", 0, "", "V souboru @ je a v SSD chybí pole NENI !"},
      {"h\r\nICO 1 2 3 4 5;\r\nNAZEV 1 x 1 1;\r\n", 0, "", "Chyba v souboru @ na řádce 3."},
      // Two places read before the bad one: the error still stands.
      {"h\r\nICO 1 2 3 4 5;\r\nOBDOBI 2 1 1 1;\r\nNAZEV 1 x 1 1;\r\n", 0, "", "Chyba v souboru @ na řádce 4."},
      {"h\r\nICO 32767 1 1 1;\r\n", 5, "", "Chyba v souboru @ na řádce 2."},
      {"h\r\nICO 1 1 1 1; ICO 2 1 1 1;\r\n", 0, "", "V souboru @ je a v SSD chybí pole ICO !"},
  };
  for (const Case& c : cases) {
    ResetFailureState();
    SetFieldPlaceCount(CurrentTask, 0);
    const std::string full = Map("bad.wpo", c.text);
    ReadFormMap(CurrentTask, "bad.wpo", c.pageOffset);
    auto fill = [&](std::string t) {
      const size_t at = t.find('@');
      if (at != std::string::npos) t.replace(at, 1, Cp1250ToUtf8(full));
      return t;
    };
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), fill(c.dataError)) << c.text;
    EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), fill(c.error)) << c.text;
  }
  ResetFailureState();
  // A file that does not exist is told in DataErrorText, unlike the faults inside a map above,
  // which go to ErrorText. The message shows the name with the extension added.
  ReadFormMap(CurrentTask, "neni", 0);
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Chybí soubor " + Cp1250ToUtf8(CurrentTask->TaskDir) + "neni.wpo");
}

class EditorTasks : public testfix::StatementTaskTest {};

// The records mode lists the current task alone, the statements mode both installed tasks. The
// list is filled anew on each call: one entry is followed by two, not three.
TEST_F(EditorTasks, ListedAndActivated) {
  testkit::CheckTask second = testkit::StatementTask("dru", Opts().Form("dru.zip", "druform.vyl").Plain());
  Install(testkit::StatementTask("vyk", Opts().Form("vyk.zip", "vykform.vyk").Plain()),
          &second);
  std::vector<TFormTaskEntry> list;
  ListEditorTasks(kEditorModeRecords, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].TaskNo, CurrentTaskNo);
  ListEditorTasks(kEditorModeStatements, list);
  ASSERT_EQ(list.size(), 2u);
  // Entries are named after the form file, in capitals and without its extension, not after the
  // task.
  EXPECT_EQ(list[0].Name, "VYKFORM");
  EXPECT_EQ(list[1].Name, "DRUFORM");
  for (const TFormTaskEntry& e : list) EXPECT_EQ(ActiveTask(e.TaskNo)->State, kTaskMaximized);
  // Positions in the list are counted from 1. Position 3 of two entries is refused with 0 at the
  // end of the test.
  ASSERT_EQ(ActivateListedTask(list, 2), 1) << Cp1250ToUtf8(ShownText(ErrorText));
  EXPECT_EQ(CurrentTaskNo, list[1].TaskNo);
  ASSERT_EQ(ActivateListedTask(list, 1), 1) << Cp1250ToUtf8(ShownText(ErrorText));
  EXPECT_EQ(CurrentTaskNo, list[0].TaskNo);
  EXPECT_EQ(ActivateListedTask(list, 3), 0);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// Forms opened through a stand-in of the form library: pages by part name,
// every open recorded.
class OpenForms : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    FormPartOpener() = [this](int32_t& handle, void*, const std::string& archive, const std::string& part,
                              int32_t& pages) -> int32_t {
      // Recorded before the failure below, so a part that fails to open still counts as an
      // attempt.
      opened.push_back(archive + "|" + part);
      if (part == "CHYBA") return 5;
      // Handles follow the count of attempts and start at 1, which leaves 0 for an entry that has
      // no single form of its own.
      handle = int32_t(opened.size());
      pages = pagesOf.count(part) ? pagesOf[part] : 1;
      return 0;
    };
  }
  // The stored function holds a pointer to this fixture, so it must be gone before the fixture is.
  // Setting the opener to null gives the work back to the form library.
  void TearDown() override {
    FormPartOpener() = nullptr;
    QvoParam.reset();
    testfix::StatementTaskTest::TearDown();
  }
  // Installs two tasks and lists both for the statements mode. NAZEV is added to the second task
  // only, so a map that names it binds there.
  void TwoTasks(const std::string& secondForm) {
    second = testkit::StatementTask("dru", Opts().Form("dru.zip", secondForm).Plain());
    second.fields.push_back({"NAZEV", 'C', 20});
    Install(testkit::StatementTask("vyk", Opts().Form("vyk.zip", "vykform.v01").Plain()), &second);
    ListEditorTasks(kEditorModeStatements, list);
    ASSERT_EQ(list.size(), 2u);
  }
  // Describes one respondent, the current one, whose statement consists of the comma-separated
  // parts. With these parameters set, the parts come from the archive named after its number
  // instead of the task's own form file; without them the tasks' own files are opened.
  void MultiPart(const std::string& parts) {
    QvoParam = std::make_unique<TQvoParam>();
    QvoParam->JeIndDist = 1;
    QvoParam->CurrentIco = "25596641";
    TQvoRespondent r;
    r.Ico = "25596641";
    r.Vykazy = parts;
    QvoParam->Respondents.push_back(r);
  }
  testkit::CheckTask second;
  std::vector<TFormTaskEntry> list;
  std::vector<std::string> opened;
  std::map<std::string, int32_t> pagesOf;
};

TEST_F(OpenForms, PagesAreNumberedAcrossTheTasks) {
  TwoTasks("druform.L01");
  pagesOf = {{"vykform.v01", 2}, {"druform.v01", 3}};
  const int before = CurrentTaskNo;
  int32_t total = 0;
  ASSERT_TRUE(OpenStatementForms(kEditorModeStatements, nullptr, total, false, list)) << Cp1250ToUtf8(ShownText(ErrorText));
  EXPECT_EQ(total, 5);
  // The first form has 2 pages and takes 1 and 2; the second has 3 and takes 3 to 5, so the total
  // is 5.
  EXPECT_EQ(list[0].FirstPage, 1);
  EXPECT_EQ(list[0].PageCount, 2);
  EXPECT_EQ(list[1].FirstPage, 3);
  EXPECT_EQ(list[1].PageCount, 3);
  EXPECT_EQ(list[1].Name, "DRUFORM");
  EXPECT_EQ(list[1].FormHandle, 2u);
  EXPECT_EQ(list[1].PartCount, 0u);
  // The letter L after the first dot opens the same name with v.
  EXPECT_EQ(opened, (std::vector<std::string>{dir.path() + "vyk.zip|vykform.v01", dir.path() + "dru.zip|druform.v01"}));
  // Opening works through all the tasks of the list but must leave the same task current as
  // before.
  EXPECT_EQ(CurrentTaskNo, before);
  // The generic record editor and form-less tasks open nothing.
  opened.clear();
  // A default entry is enough here: the call itself must set the page numbers, and bring the total
  // back from 5 to 0.
  std::vector<TFormTaskEntry> one(1);
  ASSERT_TRUE(OpenStatementForms(kEditorModeRecords, nullptr, total, false, one));
  EXPECT_EQ(total, 0);
  EXPECT_EQ(one[0].FirstPage, 1);
  EXPECT_EQ(one[0].PageCount, 1);
  EXPECT_EQ(one[0].HasEditable, 1);
  EXPECT_TRUE(opened.empty());
}

TEST_F(OpenForms, ARespondentsPartsComeFromItsArchiveWithTheirMaps) {
  TwoTasks("druform.v01");
  // The blank item between the commas is skipped, so two parts are expected, not three.
  MultiPart("A-1, ,B");
  pagesOf = {{"A-1", 2}, {"B", 1}};
  // The map of part A-1 is looked for without the hyphen, as A1.wpo, while the archive is asked
  // for A-1 with it.
  testkit::WriteWholeFile(dir / "A1.wpo", testkit::ScrambledModuleText("a\r\nICO 1 64 0 0 1 1 1 1;\r\n"));
  testkit::WriteWholeFile(dir / "B.wpo", testkit::ScrambledModuleText("b\r\nNAZEV 1 64 0 0 1 1 1 1;\r\n"));
  // Part B's field is the second task's: its entry alone is opened.
  list.erase(list.begin());
  int32_t total = 0;
  ASSERT_TRUE(OpenStatementForms(kEditorModeStatements, nullptr, total, false, list)) << Cp1250ToUtf8(ShownText(ErrorText));
  const TFormTaskEntry& e = list[0];
  EXPECT_EQ(e.FormHandle, 0u);
  EXPECT_EQ(e.PartCount, 2u);
  EXPECT_EQ(e.Parts[0].Pages, 2);
  EXPECT_EQ(e.Parts[1].Pages, 1);
  EXPECT_EQ(e.PageCount, 3);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(opened, (std::vector<std::string>{dir.path() + "25596641.z01|A-1", dir.path() + "25596641.z01|B"}));
  // The places belong to the opened task, which is not necessarily the current one after the call,
  // so it is switched to before CurrentTask is read.
  SwitchToActiveTask(e.TaskNo);
  ASSERT_EQ(GetFieldPlaceCount(CurrentTask), 2);
  EXPECT_EQ(PlaceNameAt(CurrentTask, 2), "NAZEV");
  EXPECT_EQ(PlaceAt(CurrentTask, 2).Page, 3);  // page 1 of part B follows the two pages of A-1
}

// The editor opened again on the same active task (a reopen after a task
// switch or a cancelled search) reads the parts' maps afresh: the places of
// the first opening are replaced, not doubled, and a record's insert sheet
// that took a map of its own at the first opening takes it again. The parts
// of one statement are one map, on a sheet as on the base record; only a
// map read again outside an opening is a second one.
TEST_F(OpenForms, OpeningAgainReadsThePartsMapsAfresh) {
  TwoTasks("druform.v01");
  pagesOf = {{"A-1", 2}, {"B", 1}};
  testkit::WriteWholeFile(dir / "A1.wpo", testkit::ScrambledModuleText("a\r\nICO 1 64 0 0 1 1 1 1;\r\n"));
  testkit::WriteWholeFile(dir / "B.wpo", testkit::ScrambledModuleText("b\r\nNAZEV 1 64 0 0 1 1 1 1;\r\n"));
  list.erase(list.begin());
  const struct {
    const char* parts;
    bool sheet;  // the record stands on an insert sheet
    // For A-1,B the pages are 2 + 1 = 3 and NAZEV, on page 1 of B, lands on page 3. For A-1 alone
    // the only place is ICO on page 1 of 2.
    int places, pages, lastPage;  // the last place's page
  } cases[] = {{"A-1,B", false, 2, 3, 3}, {"A-1", true, 1, 2, 1}, {"A-1,B", true, 2, 3, 3}};
  for (const auto& c : cases) {
    MultiPart(c.parts);
    SwitchToActiveTask(list[0].TaskNo);
    TTaskRec* task = CurrentTask;
    if (c.sheet) {
      task->HasCase = 1;
      // Sheet 1 must exist before CurSheet points at it.
      SheetsOf(*task).Sheets.resize(1);
      task->CurSheet = 1;
    }
    for (int opening = 1; opening <= 2; ++opening) {
      // Both openings start from a copy of the unopened list, so the second one cannot lean on
      // handles or pages left by the first.
      std::vector<TFormTaskEntry> entries = list;
      int32_t total = 0;
      ASSERT_TRUE(OpenStatementForms(kEditorModeStatements, nullptr, total, false, entries))
          << c.parts << " " << opening << ": " << Cp1250ToUtf8(ShownText(ErrorText));
      EXPECT_EQ(total, c.pages) << c.parts << " " << opening;
      SwitchToActiveTask(entries[0].TaskNo);
      ASSERT_EQ(GetFieldPlaceCount(CurrentTask), c.places) << c.parts << " " << opening;
      EXPECT_EQ(PlaceNameAt(CurrentTask, 1), "ICO") << c.parts << " " << opening;
      EXPECT_EQ(PlaceAt(CurrentTask, c.places).Page, c.lastPage) << c.parts << " " << opening;
      EXPECT_NE(PlaceAt(CurrentTask, c.places).DbField, 0) << c.parts << " " << opening;
    }
    if (c.sheet) {
      // Outside an opening this is a second map for the same sheet: it is refused with a message,
      // and the places already read stay as they were.
      ReadFormMap(task, dir / "B.wpo", 0);
      EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Více než jeden soubor WPO pro CASE()") << c.parts;
      EXPECT_EQ(GetFieldPlaceCount(task), c.places) << c.parts;
      DataErrorText.clear();
    }
    // The same task serves all the cases, so it goes back to the base record before the next one.
    task->HasCase = 0;
    task->CurSheet = 0;
    SheetsOf(*task).Sheets.clear();
  }
}

TEST_F(OpenForms, PartListsThatStopTheOpening) {
  TwoTasks("druform.v01");
  list.erase(list.begin());
  std::string many;
  for (int i = 1; i <= 21; ++i) {
    many += (i > 1 ? "," : "") + std::string("P") + std::to_string(i);
    // These maps hold a heading only, so the long list is stopped by the number of its parts and
    // not by a missing map.
    testkit::WriteWholeFile(dir / ("P" + std::to_string(i) + ".wpo"), testkit::ScrambledModuleText("h\r\n"));
  }
  struct Case {
    std::string parts, error;
    // Number of parts asked of the opener before the stop. The 21st part is still opened before
    // the limit of 20 is told; a name with a slash or backslash is refused before its part is
    // opened; NEMAPA opens and only then lacks its map.
    size_t opens;
  };
  const std::vector<Case> cases = {
      {many, "Překročen max.počet částí výkazu (20) !", 21},
      {"A,../x", "Název části výkazu '../x' nesmí obsahovat '/', '\\' ani '..' !", 1},
      {"sub\\x", "Název části výkazu 'sub\\x' nesmí obsahovat '/', '\\' ani '..' !", 0},
      {"CHYBA", "Chyba otevření výkazu CHYBA č.5 !", 1},
      {"NEMAPA", "Chybí soubor " + dir.path() + "NEMAPA.wpo", 1},
      // A map that breaks after two good places stops the opening too.
      {"ZLOM", "Chyba v souboru " + dir.path() + "ZLOM.wpo na řádce 4.", 1},
  };
  testkit::WriteWholeFile(dir / "A.wpo", testkit::ScrambledModuleText("h\r\n"));
  testkit::WriteWholeFile(dir / "ZLOM.wpo", testkit::ScrambledModuleText("h\r\nICO 1 64 0 0 1 1 1 1;\r\n"
                                                                          "NAZEV 1 64 0 0 1 1 1 1;\r\nICO 1 x 1 1;\r\n"));
  const std::string userFolder = UserFolder;
  for (const Case& c : cases) {
    ResetFailureState();
    // Set again after the reset, so that all the cases open from the same folder whatever the
    // reset does to it.
    UserFolder = userFolder;
    opened.clear();
    MultiPart(c.parts);
    int32_t total = 0;
    EXPECT_FALSE(OpenStatementForms(kEditorModeStatements, nullptr, total, false, list)) << c.parts;
    EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), c.error) << c.parts;
    EXPECT_EQ(opened.size(), c.opens) << c.parts;
  }
}

// The form library itself: two tasks whose forms of 2 and 3 pages come
// from one archive are numbered one after the other.
TEST_F(OpenForms, PagesAreNumberedOnTheFormLibrary) {
  FormPartOpener() = nullptr;
  testkit::TempDir forms;
  testkit::kzortree::WriteTree(forms.path());
  testkit::kzortree::ZipTree(forms.path(), dir / "formy.zip", false);
  second = testkit::StatementTask("dru", Opts().Form("formy.zip", "TEST.M01").Plain());
  Install(testkit::StatementTask("vyk", Opts().Form("formy.zip", "TEST.V01").Plain()), &second);
  ListEditorTasks(kEditorModeStatements, list);
  ASSERT_EQ(list.size(), 2u);
  int32_t total = 0;
  const bool opened = OpenStatementForms(kEditorModeStatements, nullptr, total, false, list);
  // Called before the check, because a failed ASSERT leaves the test at once and the library would
  // stay open.
  UzavriPozadiKzor();
  ASSERT_TRUE(opened) << Cp1250ToUtf8(ShownText(ErrorText));
  EXPECT_EQ(total, 2 + testkit::kzortree::kPagesM);
  EXPECT_EQ(list[0].FormHandle, 1u);
  EXPECT_EQ(list[0].FirstPage, 1);
  EXPECT_EQ(list[0].PageCount, 2);
  EXPECT_EQ(list[0].Name, "TEST");
  EXPECT_EQ(list[1].FormHandle, 2u);
  EXPECT_EQ(list[1].FirstPage, 3);
  EXPECT_EQ(list[1].PageCount, testkit::kzortree::kPagesM);
  // A part the archive lacks: the library's result in the message.
  ResetFailureState();
  UserFolder = dir.path();
  list[1].Name.clear();
  second.formFile = "CHYBI.V01";
  TTaskRec* dru = ActiveTask(list[1].TaskNo);
  dru->FormFile = "CHYBI.V01";
  EXPECT_FALSE(OpenStatementForms(kEditorModeStatements, nullptr, total, false, list));
  UzavriPozadiKzor();
  // The number is the library's own result for a missing part, and the form is named without its
  // extension.
  EXPECT_EQ(Cp1250ToUtf8(ShownText(ErrorText)), "Chyba otevření výkazu CHYBI č.3 !");
  // The library names the missing part at a place of this system: under
  // the user folder, where the archive lies.
  const std::vector<std::string> texts = ui.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), Cz("Výkazový soubor ") + dir.path() + "vyk/CHYBI.V01 nenalezen !"),
            texts.end())
      << Cp1250ToUtf8(texts.empty() ? std::string() : texts.front());
}

}  // namespace
}  // namespace qvo
