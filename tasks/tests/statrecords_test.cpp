/*
 * Exercises the making, finding and matching of statement records against data complexes opened in
 * a temporary folder. The fixture starts the task data, builds each task from a list of field
 * specs and opens its complex; the first task built stays current and acts as the primary of a
 * set. Identifier parts are handed over in the primary's order and width, and the tests check how
 * a second task with another field order or width stores and finds them. Failures arrive through
 * the shared error texts and the scripted message boxes, so tests clear these between steps whose
 * messages must be told apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/fieldaccess.h"
#include "common/helpline.h"
#include "tasks/itemnames.h"
#include "tasks/record.h"
#include "tasks/record_defaults.h"
#include "tasks/record_port.h"
#include "tasks/statline.h"
#include "tasks/statrecords.h"
#include "tasks/structure.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

struct FieldSpec {
  std::string name;
  char type;
  // Counts characters for 'C' fields; the 'I' fields here are given 0.
  int length;
};

// Holds the tasks, folder and scripted boxes of one test. Tests add tasks through Make, and the
// order of those calls matters, because the first task made stays current.
class StatementRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on task data that
    // did not start.
    ASSERT_TRUE(testfix::StartTaskData());
    // Knows a single respondent and reports failure for any other number. The two outputs differ
    // on purpose: the yearly test expects "KOD1" in IKKD, which shows that the text and not the
    // four-character code is stored.
    RespondentLookup = [](std::string_view ico, std::string& code4, std::string& text) {
      if (ico != "12345678") return false;
      code4 = "0001";
      text = "KOD1";
      return true;
    };
  }
  void TearDown() override {
    // The loop follows the raw pointers, so it has to run before the list is cleared and the task
    // data stopped. A task whose complex never got a file block is passed over.
    for (TTaskRec* t : tasks)
      if (t->Complex && t->Complex->FileBlock) CloseDataComplex(t->Complex.get());
    tasks.clear();
    RespondentLookup = nullptr;
    TaskTextItemHook = nullptr;
    AfterFieldInputHook = nullptr;
    FindRecordDescriptionHook = nullptr;
    testfix::StopTaskData();
    // Comes last so that an error raised while closing or stopping does not carry over into the
    // next test.
    ResetFailureState();
  }
  // A task with the fields, key 1 on Key, its complex opened in the temp folder.
  TTaskRec* Make(const std::string& name, const std::vector<FieldSpec>& fields, const std::string& key,
                 const std::string& ident, int periods = 12) {
    TaskBuilder b;
    for (const FieldSpec& f : fields) b.Field(f.name, f.type, f.length);
    TTaskRec* t = nullptr;
    // Sets t to the new task; the remaining steps fill in that record.
    AppendActiveTask(t);
    tasks.push_back(t);
    t->State = kTaskInitialized;
    t->Name = name;
    t->Period = "0712";
    t->IdentDef = ident;
    t->PeriodsPerYear = int16_t(periods);
    // EXPECT and not ASSERT, here and below: gtest's ASSERT macros return without a value and
    // cannot be used in a function that returns a pointer.
    EXPECT_TRUE(testfix::DescribeTk3Task(*t, b, key, true)) << Cp1250ToUtf8(DataErrorText);
    t->State = kTaskActive;
    t->ReloadNeeded = 1;
    t->Complex = std::make_unique<TDataComplex>();
    InitComplexHandle(t->Complex.get());
    // The complex is opened for the current task; the first task stays current.
    TTaskRec* first = CurrentTask ? CurrentTask : t;
    // With "hl" made first and "vaz" second, "vaz" is current only while its complex opens, then
    // "hl" is put back. Leaving "vaz" current would make it the primary for the searches that
    // follow.
    SetCurrentTask(t);
    OpenDataComplex(t->Complex.get(), dir.path() + name + ";", false, "", "", false);
    SetCurrentTask(first);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    return t;
  }
  // Reads a field of the complex's current record as raw CP1250 bytes without trailing blanks and
  // zero bytes, so a stored "a  " reads as "a". An unknown name gives "?", which cannot be
  // mistaken for an empty field.
  static std::string Field(TTaskRec* t, const char* name) {
    TDataComplex* c = t->Complex.get();
    const int32_t m = FindComplexField(c, name);
    if (m < 1) return "?";
    // Field numbers start at 1, with anything lower meaning not found, while the vector starts at
    // 0.
    const TFieldDescr& f = c->Fields->Fields[size_t(m - 1)];
    std::string v(reinterpret_cast<const char*>(c->Buffer + f.Offset), f.Length);
    while (!v.empty() && (v.back() == ' ' || v.back() == 0)) v.pop_back();
    return v;
  }
  // Every record in key order as "OBDOBI/CISOBD".
  static std::vector<std::string> All(TTaskRec* t) {
    // The walk moves the complex and leaves it past the last record, so callers go back to the top
    // before reading fields. A data error ends it early with a shorter list.
    std::vector<std::string> out;
    GoTop(t->Complex.get());
    while (DataErrorText.empty() && !t->Complex->AtEnd) {
      out.push_back(Field(t, "OBDOBI") + "/" + Cp1250ToUtf8(Field(t, "CISOBD")));
      GoNext(t->Complex.get());
    }
    return out;
  }
  std::vector<TTaskRec*> tasks;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

// OBDOBI has to stay first: the quarterly test widens it by its index.
const std::vector<FieldSpec> kYearFields = {{"OBDOBI", 'C', 4}, {"ICO", 'C', 8},       {"IKKD", 'C', 4},
                                            {"CISOBD", 'C', 12}, {"KONTROLYOK", 'C', 1}, {"CHKOMENT", 'C', 20}};

TEST_F(StatementRecords, AMonthlyYearGetsTwelveStatementsOnce) {
  TTaskRec* t = Make("mes", kYearFields, "OBDOBI+ICO+IKKD", "OBDOBI+ICO+IKKD");
  // The four-character OBDOBI takes the last two digits of the year and the month, so "2007" gives
  // "0701" to "0712".
  GenerateYearStatements(t, "2007", "12345678");
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  const std::vector<std::string> want = {"0701/leden",    "0702/únor",     "0703/březen",  "0704/duben",
                                         "0705/květen",   "0706/červen",   "0707/červenec", "0708/srpen",
                                         "0709/září",     "0710/říjen",    "0711/listopad", "0712/prosinec"};
  EXPECT_EQ(All(t), want);
  GoTop(t->Complex.get());
  EXPECT_EQ(Field(t, "ICO"), "12345678");
  EXPECT_EQ(Field(t, "IKKD"), "KOD1");
  EXPECT_EQ(Field(t, "KONTROLYOK"), "N");
  const int32_t kom = FindComplexField(t->Complex.get(), "CHKOMENT");
  // The comment field must hold the missing value, which is checked through its state because
  // trimmed text would not show it.
  EXPECT_EQ(TK2GetValIN(t->Complex.get(), kom), kInMissing);
  // The year's last statement exists: nothing more.
  GenerateYearStatements(t, "2007", "12345678");
  EXPECT_EQ(All(t).size(), 12u);
  // Finding one by its identifier, and the current record's identifier.
  const int32_t rec = FindStatementRecord(t, {"0703", "12345678", "KOD1"});
  EXPECT_GT(rec, 0);
  EXPECT_EQ(Field(t, "OBDOBI"), "0703");
  // Only months 01 to 12 were made, so a thirteenth finds nothing and gives -1.
  EXPECT_EQ(FindStatementRecord(t, {"0713", "12345678", "KOD1"}), -1);
}

TEST_F(StatementRecords, AQuarterlyYearAndTheLongPeriodField) {
  std::vector<FieldSpec> f = kYearFields;
  // Six characters hold a four-digit year and the month. The year "7" is filled up to "0007", and
  // four periods a year step by 12 / 4 = 3 months: "000703", "000706", "000709", "000712".
  f[0].length = 6;
  TTaskRec* t = Make("ctv", f, "OBDOBI+ICO", "OBDOBI+ICO", 4);
  GenerateYearStatements(t, "7", "12345678");
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(All(t), (std::vector<std::string>{"000703/1.", "000706/2.", "000709/3.", "000712/4."}));
}

TEST_F(StatementRecords, ALinkedTaskSearchesWithItsOwnPeriodLength) {
  TTaskRec* p = Make("hl", {{"OBDOBI", 'C', 4}, {"ICO", 'C', 8}, {"IKKD", 'C', 4}}, "OBDOBI+ICO", "OBDOBI+ICO");
  TTaskRec* l = Make("vaz", {{"ICO", 'C', 8}, {"OBDOBI", 'C', 6}, {"IKKD", 'C', 4}}, "ICO+OBDOBI", "ICO+OBDOBI");
  (void)p;
  TDataComplex* c = l->Complex.get();
  NewRecord(c);
  // No length is passed, so each literal is exactly as wide as its field: 8 characters for ICO, 6
  // for OBDOBI.
  PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>("12345678"));
  PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>("200712"));
  CommitComplex(c);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  const int32_t rec = c->RecNo;
  GoTop(c);
  // The parts come in the primary's order, OBDOBI then ICO. The search has to reorder them and
  // widen "0712" to "200712" to reach the key "12345678" + "200712".
  EXPECT_EQ(FindStatementRecord(l, {"0712", "12345678"}), rec);
  // A component the primary task does not have: the box, and no part.
  l->IdentDef = "ICO+OBDOBI+NENI";
  EXPECT_EQ(FindStatementRecord(l, {"0712", "12345678"}), rec);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[0].text).find("ZEZAVAV"), std::string::npos);
}

// A period of the last century is searched in a six-character period field
// as 19yy, as the two-digit years of dates are read.
TEST_F(StatementRecords, ALinkedTaskFindsPeriodsOfBothCenturies) {
  // The result is not needed, but the call is: this task becomes the current one, whose
  // four-character OBDOBI defines how the asked periods are read.
  Make("hl", {{"OBDOBI", 'C', 4}, {"ICO", 'C', 8}, {"IKKD", 'C', 4}}, "OBDOBI+ICO", "OBDOBI+ICO");
  TTaskRec* l = Make("vaz", {{"ICO", 'C', 8}, {"OBDOBI", 'C', 6}, {"IKKD", 'C', 4}}, "ICO+OBDOBI", "ICO+OBDOBI");
  TDataComplex* c = l->Complex.get();
  std::map<std::string, int32_t> stored;
  for (const char* period : {"199912", "200712", "204912"}) {
    NewRecord(c);
    PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>("12345678"));
    PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(period));
    CommitComplex(c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    // Keyed by the period as the primary writes it: "199912" is filed under "9912", "204912" under
    // "4912".
    stored[std::string(period).substr(2)] = c->RecNo;
  }
  for (const auto& [asked, rec] : stored) {
    // Each search starts from the top, so its result cannot come from the position the previous
    // one left.
    GoTop(c);
    EXPECT_EQ(FindStatementRecord(l, {asked, "12345678"}), rec) << asked;
  }
}

// A statement refused as a duplicate leaves the complex on the stored
// statement it stood on, unchanged and not new: the status line shows no
// new record ("A") where none is waiting.
TEST_F(StatementRecords, ARefusedStatementLeavesTheStoredOneShown) {
  TTaskRec* t = Make("vyk", {{"OBDOBI", 'C', 4}, {"ICO", 'C', 8}, {"IKKD", 'C', 4}, {"POCET", 'I', 0}},
                     "OBDOBI+ICO", "OBDOBI+ICO");
  t->VersionCode = "V1";
  t->Ready = 1;
  RegisterStatLineSections({"", "", ""}, [](const std::vector<std::string>&) {});
  ASSERT_GT(GenerateStatementRecords(t, {"0712", "23456787"}), 0);
  // Made second but first in key order, since "12345678" sorts before "23456787". GoTop therefore
  // lands on it, and the refused duplicate below is the other record.
  ASSERT_GT(GenerateStatementRecords(t, {"0712", "12345678"}), 0);
  TDataComplex* c = t->Complex.get();
  GoTop(c);
  const int32_t shown = c->RecNo;
  ASSERT_EQ(Field(t, "ICO"), "12345678");
  ui.Clear();
  EXPECT_EQ(GenerateStatementRecords(t, {"0712", "23456787"}), -1);
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(c->RecNo, shown);
  EXPECT_EQ(c->State, kRecClean);
  EXPECT_EQ(Field(t, "ICO"), "12345678");
  EXPECT_EQ(LiveRecCount(c), 2);
  ShowRecordPosition(t);
  // The section holds the record number and the count of live records, 2; a waiting new record
  // would show here too.
  EXPECT_EQ(StatLineSections()[0], std::to_string(shown) + "/2 ");
  // The status line sections outlive the test, so they are cleared here.
  ResetStatusLine();
  ResetHelpLine();
}

TEST_F(StatementRecords, NewStatementRecordsAndTheirRefusals) {
  TTaskRec* t = Make("vyk", {{"OBDOBI", 'C', 4}, {"ICO", 'C', 8}, {"IKKD", 'C', 4}, {"KONTROLYOK", 'C', 3},
                             {"POCET", 'I', 0}},
                     "OBDOBI+ICO", "OBDOBI+ICO");
  t->VersionCode = "V1";
  const int32_t rec = GenerateStatementRecords(t, {"0712", "12345678"});
  ASSERT_GT(rec, 0) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  // A single generated statement takes IKKD from the task's VersionCode, unlike the yearly
  // statements, which take the respondent's text.
  EXPECT_EQ(Field(t, "IKKD"), "V1");
  EXPECT_EQ(Field(t, "KONTROLYOK"), "N");
  EXPECT_EQ(FindStatementRecord(t, {"0712", "12345678"}), rec);
  // The same identifier again: refused once by the data layer, no record
  // made and none left waiting for a later write.
  ui.Clear();
  EXPECT_EQ(GenerateStatementRecords(t, {"0712", "12345678"}), -1);
  ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  // rfind with position 0 can match only at the start, so this tests the beginning of the message
  // and leaves the rest of its wording open.
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]).rfind("Duplicitní identifikátor věty ", 0), 0u);
  EXPECT_FALSE(HasPendingChange(t->Complex.get()));
  EXPECT_EQ(LiveRecCount(t->Complex.get()), 1);
  // Moving away would write a record still waiting and bring up a second box; the count staying at
  // 1 shows that nothing was left.
  GoTop(t->Complex.get());
  EXPECT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
  // The task's own record carries the parts.
  std::memcpy(t->RecordBuffer.data() + t->FieldTable->Fields[0].Offset, "0712", 4);
  // FieldTable is indexed from 0, so these are OBDOBI and ICO. The copies fill the fields exactly
  // and add no terminating zero.
  std::memcpy(t->RecordBuffer.data() + t->FieldTable->Fields[1].Offset, "12345678", 8);
  EXPECT_TRUE(IdentMatchesRecord(t, {"0712", "12345678"}));
  // A part that is merely the beginning of the stored value does not match.
  EXPECT_FALSE(IdentMatchesRecord(t, {"0712", "1234567"}));

  struct Case {
    std::vector<std::string> parts;
    std::string ident;
    std::string text;
  };
  // One refusal each: five parts where four are the limit, parts that are all empty, a third part
  // for a two-part identifier, and a component of type I.
  const std::vector<Case> cases = {
      {{"a", "b", "c", "d", "e"}, "OBDOBI+ICO", "Úloha v QVO této verze smí mít max. 4-složkový identifikátor (zde 5 sl.)"},
      {{"", ""}, "OBDOBI+ICO", "Nebyla zadána žádná složka identifikátoru."},
      {{"0712", "1", "x"}, "OBDOBI+ICO", "Úloha má 3-složkový identifikátor a 3. složka nebyla nalezena"},
      {{"0712", "1"}, "OBDOBI+POCET",
       "Úloha v QVO této verze smí mít pouze znakové (C) složky identifikátoru (2. je však typu I)"},
  };
  for (const Case& c : cases) {
    // Without this the text of the previous case could satisfy the next one.
    ResetFailureState();
    t->IdentDef = c.ident;
    EXPECT_EQ(GenerateStatementRecords(t, c.parts), -1);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), c.text);
  }
}

// A second task of a set keeps its identifier in its own order and OBDOBI
// in its own length: the statement made there from the primary's parts is
// the one its search finds and the one those parts match.
struct SetCase {
  int primaryLength, secondLength;
  // asked is the period in the primary's width, stored the same period as the second task's record
  // must hold it.
  std::string asked, stored;
};

// gtest finds this by argument-dependent lookup and uses it to describe the parameter; otherwise
// it would print the bytes of the struct.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.asked << " as " << c.stored; }

class StatementSetRecords : public StatementRecords, public ::testing::WithParamInterface<SetCase> {};

TEST_P(StatementSetRecords, TheSecondTasksRecordIsMadeAsItIsFound) {
  const SetCase& c = GetParam();
  Make("hl", {{"OBDOBI", 'C', c.primaryLength}, {"ICO", 'C', 8}, {"IKKD", 'C', 4}}, "OBDOBI+ICO", "OBDOBI+ICO");
  TTaskRec* l = Make("vaz", {{"ICO", 'C', 8}, {"OBDOBI", 'C', c.secondLength}, {"IKV", 'C', 4}}, "ICO+OBDOBI",
                     "ICO+OBDOBI");
  l->VersionCode = "V1";
  // The primary's order, although the second task's identifier starts with ICO.
  const std::vector<std::string> parts = {c.asked, "12345678"};
  const int32_t rec = GenerateStatementRecords(l, parts);
  ASSERT_GT(rec, 0) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(Field(l, "OBDOBI"), c.stored);
  EXPECT_EQ(Field(l, "ICO"), "12345678");
  TDataComplex* lc = l->Complex.get();
  GoTop(lc);
  EXPECT_EQ(FindStatementRecord(l, parts), rec);
  // The task's record as the record layer gives it after the search.
  std::memcpy(l->RecordBuffer.data(), lc->Buffer, std::min<size_t>(l->RecordBuffer.size(), size_t(lc->BufferLength)));
  EXPECT_TRUE(IdentMatchesRecord(l, parts));
  EXPECT_FALSE(IdentMatchesRecord(l, {c.asked, "23456787"}));
  EXPECT_TRUE(ui.shown().empty());
}

// A second task of a set may keep an identifier part wider or narrower than
// the primary's: the part is searched and matched at the second task's own
// width, as its record holds it, so that the statement made there is found.
struct WidthCase {
  int primaryWidth, secondWidth;
  // stored is compared after Field has dropped trailing blanks, so an asked "a  " is expected as
  // "a".
  std::string asked, stored;
  bool partAfter;  // a further part after the one of another width
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << c.primaryWidth << " to " << c.secondWidth << " '" << c.asked << "'" << (c.partAfter ? " then DRUHA" : "");
}

class StatementSetPartWidths : public StatementRecords, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(StatementSetPartWidths, TheSecondTaskFindsItsRecordWithPartsOfItsOwnWidth) {
  const WidthCase& c = GetParam();
  // DRUHA is a field of both tasks in every case but belongs to the identifier only here. It shows
  // whether parts after CAST are placed by the right width: with widths 2 and 5 it starts at 8 + 4
  // + 2 = 14 in the primary's identifier and at 8 + 4 + 5 = 17 in the second task's.
  const std::string ident = c.partAfter ? "ICO+OBDOBI+CAST+DRUHA" : "ICO+OBDOBI+CAST";
  Make("hl", {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"CAST", 'C', c.primaryWidth}, {"DRUHA", 'C', 2}, {"IKKD", 'C', 4}},
       ident, ident);
  TTaskRec* l = Make("vaz",
                     {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"CAST", 'C', c.secondWidth}, {"DRUHA", 'C', 2},
                      {"IKV", 'C', 4}},
                     ident, ident);
  l->VersionCode = "V1";
  std::vector<std::string> parts = {"12345678", "1205", c.asked};
  if (c.partAfter) parts.push_back("zz");
  const int32_t rec = GenerateStatementRecords(l, parts);
  ASSERT_GT(rec, 0) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(Field(l, "CAST"), c.stored);
  TDataComplex* lc = l->Complex.get();
  GoTop(lc);
  EXPECT_EQ(FindStatementRecord(l, parts), rec);
  std::memcpy(l->RecordBuffer.data(), lc->Buffer, std::min<size_t>(l->RecordBuffer.size(), size_t(lc->BufferLength)));
  EXPECT_TRUE(IdentMatchesRecord(l, parts));
  EXPECT_TRUE(ui.shown().empty());
}

// The second task's part field is 2 wide, the primary's 4: cut to 2, the
// statements "abcd" and "abzz" would both be the record "ab". A part whose
// cut drops characters other than blanks finds no record, matches none and
// makes none; "ab  " keeps finding its own.
TEST_F(StatementRecords, APartWiderThanTheSecondTasksFieldFindsMatchesAndMakesNoRecord) {
  const std::string ident = "ICO+OBDOBI+CAST";
  Make("hl", {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"CAST", 'C', 4}, {"IKKD", 'C', 4}}, ident, ident);
  TTaskRec* l = Make("vaz", {{"ICO", 'C', 8}, {"OBDOBI", 'C', 4}, {"CAST", 'C', 2}, {"IKV", 'C', 4}}, ident, ident);
  l->VersionCode = "V1";
  TDataComplex* lc = l->Complex.get();
  const int32_t rec = GenerateStatementRecords(l, {"12345678", "1205", "ab  "});
  ASSERT_GT(rec, 0) << Cp1250ToUtf8(ErrorText) << Cp1250ToUtf8(DataErrorText);
  // IdentMatchesRecord looks at the task's own buffer, not the complex's, so the current record
  // must be copied over first. The smaller of the two lengths keeps the copy inside both buffers.
  auto holdRecord = [&] {
    std::memcpy(l->RecordBuffer.data(), lc->Buffer, std::min<size_t>(l->RecordBuffer.size(), size_t(lc->BufferLength)));
  };
  // Cut to 2, each of these becomes "ab", the stored record. "ab z" drops " z", where the blank
  // comes first but a character still gets lost.
  for (const char* cast : {"abzz", "abcd", "ab z"}) {
    SCOPED_TRACE(cast);
    const std::vector<std::string> parts = {"12345678", "1205", cast};
    GoTop(lc);
    EXPECT_EQ(FindStatementRecord(l, parts), -1);
    // Stands on the very record a cut part would equal, so a match made on the first two
    // characters alone would be caught.
    GotoRec(lc, rec);
    holdRecord();
    EXPECT_FALSE(IdentMatchesRecord(l, parts));
    EXPECT_LT(GenerateStatementRecords(l, parts), 0);
    EXPECT_EQ(Cp1250ToUtf8(ErrorText),
              "Složka identifikátoru CAST je delší než její pole v úloze vaz (2 zn.), větu tam nelze vytvořit.");
    // Emptied so that the next part has to produce the message itself.
    ErrorText.clear();
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  int records = 0;
  // Counts by walking the key, which shows that the refused parts added no record beside the
  // first.
  for (GoTop(lc); DataErrorText.empty() && !lc->AtEnd; GoNext(lc)) ++records;
  EXPECT_EQ(records, 1);
  const std::vector<std::string> own = {"12345678", "1205", "ab  "};
  GoTop(lc);
  EXPECT_EQ(FindStatementRecord(l, own), rec);
  holdRecord();
  EXPECT_TRUE(IdentMatchesRecord(l, own));
  EXPECT_TRUE(ui.shown().empty());
}

// Covers a wider field, a wider field with a blank-padded part, a narrower one that loses only
// blanks, and equal widths.
INSTANTIATE_TEST_SUITE_P(Widths, StatementSetPartWidths,
                         ::testing::Values(WidthCase{2, 5, "ab", "ab", false}, WidthCase{2, 5, "ab", "ab", true},
                                           WidthCase{3, 6, "a  ", "a", true}, WidthCase{4, 2, "ab  ", "ab", true},
                                           WidthCase{2, 2, "ab", "ab", true}, WidthCase{2, 2, "ab", "ab", false}));

// Covers adding the century, dropping it, leaving equal widths alone, and a year of the last
// century, where "9912" has to become "199912" and not "209912".
INSTANTIATE_TEST_SUITE_P(Periods, StatementSetRecords,
                         ::testing::Values(SetCase{4, 6, "1205", "201205"}, SetCase{6, 4, "201205", "1205"},
                                           SetCase{4, 4, "1205", "1205"}, SetCase{4, 6, "9912", "199912"}));

}  // namespace
}  // namespace qvo
