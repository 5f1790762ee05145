/*
 * Searches records by typed key values and checks which record becomes current and which boxes the
 * user sees. The fixtures install a task with chosen fields and keys, store a few records, commit
 * them and remember them by record number. A search test then makes an index current, has
 * PrepareKeyEntry split its definition into the parts and rows of KeyEntryState, and hands
 * SearchByKey one text for each part. The preparation comes after the choice of index, since the
 * rows describe the index current at that moment. ValidityDate outlives a fixture, so the one that
 * sets it clears it again.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/failure.h"
#include "db/recordlayer.h"
#include "editor/keysearch.h"
#include "exchange/exchfields.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"

namespace qvo {
namespace {

// Typed fields and three values of each in ascending order.
struct Column {
  const char* field;
  char type;
  // Position r holds the value of record r, so one number links a typed text, its record and its
  // entry in recs.
  std::vector<std::string> values;
};
// The order is by value, not by text: as text "100" would come before "7". The order of the
// columns fixes the index numbers the tests use.
const std::vector<Column> kColumns = {
    {"FB", 'B', {"A", "B", "C"}},
    {"FC", 'C', {"alfa", "beta", "gama"}},
    {"FD", 'D', {"01.01.2000", "15.06.2010", "31.12.2020"}},
    {"FI", 'I', {"-5", "7", "100"}},
    {"FO", 'O', {"-1.5", "0.25", "3.75"}},
    {"FP", 'P', {"-10", "20", "3000"}},
    {"FR", 'R', {"-2.5", "0.5", "8.25"}},
    {"FS", 'S', {"-1.5", "2.5", "9.5"}},
    {"FX", 'X', {"-3.125", "0.125", "7.5"}},
};

// Three records, each with one value in every column, under an ascending and a descending index
// for each column and one index on a substring.
class KeySearch : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::StatementTask("vyk");
    for (const Column& c : kColumns) {
      const uint8_t length = uint8_t(c.type == 'C' ? 10 : FieldSizeByType(c.type, 0));
      // The task's own index is number 1, so column i, counted from 0, gets 2 + 2i ascending and 3
      // + 2i descending: FI, with i = 3, has 8 and 9. A column added or moved shifts the numbers
      // written in the tests.
      t.module.keys.push_back({c.field, length, 1});
      t.module.keys.push_back({std::string(c.field) + "\\", length, 1});
    }
    // The length is 5 characters of FC plus 8 of ICO. After the task's own index and the 18 of the
    // columns this is number 20.
    t.module.keys.push_back({"FC<3,5+ICO", 13, 1});  // stored descriptions have no '>' 
    ASSERT_NO_FATAL_FAILURE(Install(t));
    TDataComplex* c = Complex();
    for (int r = 0; r < 3; ++r) {
      NewRecord(c);
      for (const Column& col : kColumns) {
        // Field numbers count from 1, so a result below 1 means the field was not found, and the
        // array is read at m - 1.
        const int32_t m = FindComplexField(c, col.field);
        ASSERT_GE(m, 1) << col.field;
        uint8_t value[16] = {};
        // The text becomes the field's stored form, in a buffer zeroed for each value so that
        // nothing of the previous one is left in it.
        ConvertFieldText(col.values[size_t(r)], value, col.type, c->Fields->Fields[size_t(m - 1)].Length, true, false);
        ASSERT_TRUE(PutComplexFieldValue(c, m, value));
      }
      const int32_t ico = FindComplexField(c, "ICO");
      // Seven zeros and one digit fill the 8 characters of ICO and keep it different in each
      // record.
      const std::string v = "0000000" + std::to_string(r);
      PutComplexFieldValue(c, ico, reinterpret_cast<const uint8_t*>(v.data()));
      PostRecord(c);
      ASSERT_EQ(DataErrorText, "");
      recs.push_back(c->RecNo);
    }
    ASSERT_TRUE(testkit::CheckTask::Commit(c));
  }
  // Index N current, its parts prepared.
  int Use(int n) {
    SelectKeyAfterWrite(Complex(), n);
    int parts = 0;
    // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
    // Callers check the returned number of parts instead.
    EXPECT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
    return parts;
  }
  std::vector<int32_t> recs;
};

// Runs through indexes 2 to 19 in the order SetUp added them, so index must go up once for each
// direction of each column.
TEST_F(KeySearch, EveryTypeInBothDirectionsFindsTheRecordTyped) {
  int index = 2;
  for (const Column& col : kColumns) {
    for (bool descending : {false, true}) {
      ASSERT_EQ(Use(index), 1) << col.field;
      EXPECT_EQ(KeyEntryState().Parts[0].Descending, descending);
      EXPECT_EQ(KeyEntryState().Rows[0].Type, col.type);
      for (int r = 0; r < 3; ++r) {
        // Starts from another record, so the search has to move: for r = 2 it starts on recs[0].
        GotoRec(Complex(), recs[size_t((r + 1) % 3)]);
        EXPECT_TRUE(SearchByKey(CurrentTask, {col.values[size_t(r)]}, 0)) << col.field << " " << col.values[size_t(r)];
        EXPECT_EQ(Complex()->RecNo, recs[size_t(r)]) << col.field << (descending ? "\\ " : " ") << col.values[size_t(r)];
      }
      ++index;
    }
  }
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(KeySearch, DefinitionsParseIntoParts) {
  std::vector<TKeyPart> parts;
  // The definition ends at the semicolon: FC after it is no part. The backslash makes only its own
  // part descending.
  ASSERT_TRUE(ParseIndexDefinition(CurrentTask, "ICO+OBDOBI\\;FC", parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Name, "ICO");
  EXPECT_FALSE(parts[0].Descending);
  EXPECT_EQ(parts[1].Name, "OBDOBI");
  EXPECT_TRUE(parts[1].Descending);
  // A part begins with an empty value of its field's type: blanks for the text OBDOBI, four zero
  // bytes for the integer FI below.
  EXPECT_EQ(parts[1].Value, "    ");
  // Blanks around the parts and the slash are skipped, and 3,5 means five characters from the
  // third, hence a mask of five X.
  ASSERT_TRUE(ParseIndexDefinition(CurrentTask, " FC<3,5> / + FI", parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].Substring);
  EXPECT_EQ(parts[0].Start, 3);
  EXPECT_EQ(parts[0].KeyLength, 5);
  EXPECT_EQ(parts[0].SubMask, "XXXXX");
  EXPECT_EQ(parts[1].Value, std::string(4, '\0'));
  struct Case {
    std::string definition, error;
  };
  // The closing bracket may be left out, as in stored descriptions, and the backslash is still
  // read as the direction rather than as part of the length.
  ASSERT_TRUE(ParseIndexDefinition(CurrentTask, "FC<2,4\\", parts));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Start, 2);
  EXPECT_EQ(parts[0].KeyLength, 4);
  EXPECT_TRUE(parts[0].Descending);
  for (const Case& c : std::vector<Case>{{"FC<x,5>+ICO", "Chybné zadání podřetězce v definici indexu."},
                                         {"FC<3>", "Chybné zadání podřetězce v definici indexu."},
                                         {"ICO+NENI", "Pole NENI z definice indexu neex. v primárním souboru."}}) {
    // Clears the previous message, so that the text compared below comes from this definition.
    ResetFailureState();
    EXPECT_FALSE(ParseIndexDefinition(CurrentTask, c.definition, parts));
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText), c.error) << c.definition;
  }
  ResetFailureState();
}

// The parts are those of the definition the primary file has now: a task
// opened after another was closed may get its complex where the other one
// lay, with its own index of the same number.
TEST_F(KeySearch, TheKeyEntryFollowsTheCurrentDefinition) {
  ASSERT_EQ(Use(2), 1);
  EXPECT_EQ(KeyEntryState().Parts[0].Name, "FB");
  // Keys counts from 0, so this is index 2, the one just prepared. The complex and the index
  // number stay the same and only the description changes, so parts remembered by those two would
  // still name FB.
  Complex()->Keys->Keys[1].Description = "FI+ICO";
  int parts = 0;
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(parts, 2);
  EXPECT_EQ(KeyEntryState().Parts[0].Name, "FI");
  EXPECT_EQ(KeyEntryState().Rows[0].Type, 'I');
  EXPECT_EQ(KeyEntryState().Parts[1].Name, "ICO");
}

TEST_F(KeySearch, ASubstringKeySearchesCharactersThreeToSeven) {
  ASSERT_EQ(Use(20), 2);
  EXPECT_EQ(KeyEntryState().Rows[0].Mask, "XXXXX");
  // Characters 3 to 7 of "beta" are "ta" and blanks, and the second part is that record's ICO. The
  // typed text is the substring, not the whole field.
  EXPECT_TRUE(SearchByKey(CurrentTask, {"ta", "00000001"}, 0));
  EXPECT_EQ(Complex()->RecNo, recs[1]);
}

TEST_F(KeySearch, MisfitsAndNumbersThatAreNone) {
  ASSERT_EQ(Use(4), 1);  // FC ascending
  // Between two keys: the next higher record and the box.
  EXPECT_FALSE(SearchByKey(CurrentTask, {"b"}, 0));
  // "b" sorts after "alfa" and before "beta", so the search reports a miss but still moves to
  // "beta".
  EXPECT_EQ(Complex()->RecNo, recs[1]);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text),
            "Nenalezeno - zobrazí se věta s nejbližším vyšším klíčem (nebo poslední).");
  // Past the last key: the last record.
  EXPECT_FALSE(SearchByKey(CurrentTask, {"zzz"}, 0));
  EXPECT_EQ(Complex()->RecNo, recs[2]);
  // A letter in a number, or a number past its type: the box, no move.
  for (const char* typed : {"1a", "9E12"}) {
    // Each text must show exactly one box of its own, so those shown before are dropped first.
    ui.Clear();
    ASSERT_EQ(Use(8), 1);  // FI ascending
    GotoRec(Complex(), recs[0]);
    EXPECT_FALSE(SearchByKey(CurrentTask, {typed}, 0));
    // Unlike a key that is merely not found, a text that gives no valid number leaves the current
    // record alone.
    EXPECT_EQ(Complex()->RecNo, recs[0]);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].text), "Složkou č.1 klíče akt.říd.indexu musí být číslo FI");
  }
}

TEST_F(KeySearch, TheMainIndexIsChosenFromTheList) {
  SelectKeyAfterWrite(Complex(), 3);
  // Answers are queued before the call that asks for them; 6 is the row picked in the list.
  ui.Queue(6);
  EXPECT_EQ(ChooseMainIndex(CurrentTask), 6);
  EXPECT_EQ(Complex()->KeyNo, 6);
  ASSERT_EQ(ui.shown().size(), 1u);
  const ui::PickRequest& pick = ui.shown()[0].pick;
  EXPECT_EQ(Cp1250ToUtf8(pick.caption), " Hlavní index: ");
  EXPECT_EQ(pick.initial, 3);
  ASSERT_GE(pick.items.size(), 4u);
  // Row 0 stands for no index, so a row's position equals its index number. The star marks the
  // current index, here 3.
  EXPECT_NE(Cp1250ToUtf8(pick.items[0]).find("-bez indexu-"), std::string::npos);
  EXPECT_EQ(pick.items[3].substr(0, 4), "* 3 ");
  EXPECT_LE(pick.items[0].size(), 73u);
  // A cancelled list answers -1: the result is 255 and the current index stays 6.
  ui.Queue(-1);
  EXPECT_EQ(ChooseMainIndex(CurrentTask), 255);
  EXPECT_EQ(Complex()->KeyNo, 6);
  // Rebuilding keeps the current index (FD ascending).
  RebuildIndexes(CurrentTask, false);
  EXPECT_EQ(Complex()->KeyNo, 6);
  ASSERT_EQ(Use(6), 1);
  EXPECT_TRUE(SearchByKey(CurrentTask, {"15.06.2010"}, 0));
  EXPECT_EQ(Complex()->RecNo, recs[1]);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A date part whose field has a picture of its own: the key dialog hands the
// date back as typed through that picture.
struct DatePicture {
  const char* mask;
  std::vector<std::string> typed;  // the three stored dates as typed through the picture
};

class KeySearchByDatePicture : public testfix::StatementTaskTest,
                               public ::testing::WithParamInterface<DatePicture> {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::StatementTask("vyk");
    // The picture has to be on the field before the task is installed, because the key row takes
    // its mask from there.
    for (testkit::CheckField& f : t.fields)
      if (f.name == "FD") f.mask = GetParam().mask;
    t.module.keys.push_back({"FD", 4, 1});
    ASSERT_NO_FATAL_FAILURE(Install(t));
    TDataComplex* c = Complex();
    for (const char* stored : {"01.01.2000", "15.06.2010", "31.12.2020"}) {
      NewRecord(c);
      uint8_t value[4] = {};
      ConvertFieldText(stored, value, 'D', 4, true, false);
      ASSERT_TRUE(PutComplexFieldValue(c, FindComplexField(c, "FD"), value));
      // recs has not grown yet, so its size gives 0, 1 and 2 in turn.
      const std::string ico = "0000000" + std::to_string(recs.size());
      PutComplexFieldValue(c, FindComplexField(c, "ICO"), reinterpret_cast<const uint8_t*>(ico.data()));
      PostRecord(c);
      ASSERT_EQ(DataErrorText, "");
      recs.push_back(c->RecNo);
    }
    ASSERT_TRUE(testkit::CheckTask::Commit(c)) << Cp1250ToUtf8(DataErrorText);
  }
  std::vector<int32_t> recs;
};

// Each stored date typed through the field's picture finds its record
// without a box; so does the whole date in its common form.
TEST_P(KeySearchByDatePicture, ADateTypedThroughItsPictureFindsItsRecord) {
  SelectKeyAfterWrite(Complex(), 2);
  int parts = 0;
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(parts, 1);
  EXPECT_EQ(KeyEntryState().Rows[0].Mask, GetParam().mask);
  const std::vector<std::string> whole = {"01.01.2000", "15.06.2010", "31.12.2020"};
  // With dd.mm.yy the short form "31.12.20" must reach the record of 2020, and so must
  // "31.12.2020", although it is longer than the picture.
  for (const auto* typed : {&GetParam().typed, &whole}) {
    for (int r = 0; r < 3; ++r) {
      GotoRec(Complex(), recs[size_t((r + 1) % 3)]);
      ui.Clear();
      const std::string& text = (*typed)[size_t(r)];
      EXPECT_TRUE(SearchByKey(CurrentTask, {text}, 0)) << text;
      EXPECT_EQ(Complex()->RecNo, recs[size_t(r)]) << text;
      for (const auto& s : ui.shown()) ADD_FAILURE() << text << " box: " << Cp1250ToUtf8(s.text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, KeySearchByDatePicture,
    ::testing::Values(DatePicture{"dd.mm.yyyy", {"01.01.2000", "15.06.2010", "31.12.2020"}},
                      DatePicture{"dd.mm.yy", {"01.01.00", "15.06.10", "31.12.20"}},
                      DatePicture{"dd/mm/yyyy", {"01/01/2000", "15/06/2010", "31/12/2020"}},
                      DatePicture{"yyyy-mm-dd", {"2000-01-01", "2010-06-15", "2020-12-31"}}));

// A code list's own data searched by a dated key whose validity field has
// the picture dd/mm/yyyy: the proposal is the validity date through that
// picture, and typed back it finds the record valid at it.
class KeySearchByValidityPicture : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::CodeListTask("cis");
    for (testkit::CheckField& f : t.fields)
      if (f.name == "NEPLATIPO") f.mask = "dd/mm/yyyy";
    ASSERT_NO_FATAL_FAILURE(Install(t));
    struct C {
      const char *kod, *nazev, *until;
    };
    // The last column is the day a code's validity ends, and an empty one sets no end. Two records
    // share each code, so only the date tells them apart.
    for (const C& k : std::vector<C>{{"0002", "Delta", "31.12.2010"},
                                     {"0002", "Beta", ""},
                                     {"0006", "Stary", "31.12.2011"},
                                     {"0006", "Novy", "31.12.2015"}}) {
      ASSERT_TRUE(testkit::AddCode(Complex(), "01", k.kod, k.nazev, 1, k.until)) << Cp1250ToUtf8(DataErrorText);
      names[Complex()->RecNo] = k.nazev;
    }
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    // The first three digits count years from 1900: 112 is 2012, followed by month and day.
    ValidityDate = "1120601";  // 1 June 2012
  }
  void TearDown() override {
    // Without this, tests run later in the same process would still see the date.
    ValidityDate.clear();
    testfix::StatementTaskTest::TearDown();
  }
  std::map<int32_t, std::string> names;
};

TEST_F(KeySearchByValidityPicture, TheProposalTypedBackFindsTheValidRecord) {
  SelectKeyAfterWrite(Complex(), 1);
  int parts = 0;
  ASSERT_TRUE(PrepareKeyEntry(CurrentTask, parts)) << Cp1250ToUtf8(ErrorText);
  ASSERT_EQ(parts, 3);
  const std::string proposal = KeyEntryState().Rows[2].Proposed;
  EXPECT_EQ(proposal, "01/06/2012");
  // The other tests pass 0 here; this length has the last part searched as a validity date rather
  // than for an exact match.
  const int validity = ValidityPartLength(CurrentTask);
  struct Case {
    std::string kod, date, name;
  };
  // None of the typed dates is stored, yet each search succeeds without a box, on the first end of
  // validity not before the date. On 1 June 2012 "Stary" has ended and "Novy" is found; on 1 June
  // 2011 both are valid and "Stary", ending sooner, is found. "Delta" ended in 2010, which leaves
  // "Beta" with no end.
  for (const Case& c : std::vector<Case>{{"0002", proposal, "Beta"},
                                         {"0006", proposal, "Novy"},
                                         {"0006", "01/06/2011", "Stary"}}) {
    ui.Clear();
    EXPECT_TRUE(SearchByKey(CurrentTask, {"01", c.kod, c.date}, validity)) << c.kod << " " << c.date;
    EXPECT_EQ(names[Complex()->RecNo], c.name) << c.kod << " " << c.date;
    EXPECT_TRUE(ui.shown().empty()) << c.kod << " " << c.date;
  }
}

}  // namespace
}  // namespace qvo
