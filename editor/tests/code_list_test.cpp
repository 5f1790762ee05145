#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/chars.h"
#include "common/failure.h"
#include "db/dbfcursor.h"
#include "db/descr.h"
#include "db/recordlayer.h"
#include "editor/codelist.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/formplaces.h"
#include "tasks/record.h"
#include "tasks/structure.h"
#include "testkit/code_table.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using Row = std::vector<std::string>;
using testkit::Code;
using testkit::CodeTable;

// A code list over three regions; region 01 is the one the filter takes.
class CodeList : public testfix::StatementTaskTest {
 protected:
  static std::vector<Code> Codes() {
    return {{"02", "0001", "Omega", 1, ""},         {"01", "0004", "Epsilon", 40, ""},
            {"01", "0002", "Delta", 21, "31.12.2010"}, {"00", "0009", "Zeta", 9, ""},
            {"01", "0001", "Alfa", 10, ""},         {"01", "0003", "Gama", 30, "31.12.2099"},
            {"01", "0002", "Beta", 20, ""}};
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Install(testkit::CodeListTask("cis")));
    TDataComplex* c = Complex();
    ASSERT_TRUE(c->ValidityTest);
    for (const Code& k : Codes())
      ASSERT_TRUE(testkit::AddCode(c, k.kraj, k.kod, k.nazev, k.pocet, k.until)) << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(testkit::CheckTask::Commit(c));
    ValidityDate = "1120601";  // 1 June 2012
  }
  void TearDown() override {
    ResetCodeListState();
    ValidityDate.clear();
    testfix::StatementTaskTest::TearDown();
  }
  // Over the code-list task's complex, or over Table.
  bool Open(int order, const std::string& kraj = "01", CodeTable* table = nullptr) {
    TCodeListDescr d;
    d.Linked = table ? nullptr : Complex();
    d.Table = table ? &table->h : nullptr;
    d.CodeIndex = 1;
    d.TextIndex = 2;
    d.Columns = {{"KOD"}, {"NAZEV"}, {"POCET"}};
    d.Prefix = MakeSortKey(kraj, true);
    d.Dated = true;
    return OpenCodeListOver(d, order);
  }
  static Row ByCode(const std::string& kod, const std::string& nazev, const std::string& pocet) {
    std::string n = nazev;
    n.resize(20, ' ');
    return {kod, n, pocet};
  }
  // Every row from an empty row on, forwards or backwards.
  static std::vector<Row> All(bool forward) {
    std::vector<Row> rows;
    Row row;
    bool atEnd = false;
    while (rows.size() < 20) {
      EXPECT_TRUE(forward ? FetchNext(row, atEnd) : FetchPrevious(row, atEnd));
      if (atEnd) break;
      rows.push_back(row);
    }
    return rows;
  }
  // Adds a code of each text in region Kraj, then from each row, whether or
  // not it was the last one returned, expects the next and the previous row
  // in the order by text, none repeated or passed over.
  void PageEachRow(const std::string& kraj, const std::vector<std::string>& texts) {
    std::vector<std::string> added;
    for (size_t k = 0; k < texts.size(); ++k) {
      added.push_back("000" + std::to_string(k + 1));
      ASSERT_TRUE(testkit::AddCode(Complex(), kraj, added.back(), texts[k], 1, "")) << Cp1250ToUtf8(DataErrorText);
    }
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
    ASSERT_TRUE(Open(0, kraj));
    const std::vector<Row> rows = All(true);
    ASSERT_EQ(rows.size(), texts.size());
    std::vector<std::string> codes;
    for (const Row& r : rows) codes.push_back(r[1]);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, added);
    for (size_t i = 0; i < rows.size(); ++i) {
      for (const bool forward : {true, false}) {
        Row first;
        bool atEnd = false;
        ASSERT_TRUE(FetchNext(first, atEnd));  // the last row returned is another one
        Row row = rows[i];
        ASSERT_TRUE(forward ? FetchNext(row, atEnd) : FetchPrevious(row, atEnd));
        const long want = long(i) + (forward ? 1 : -1);
        if (want < 0 || want >= long(rows.size()))
          EXPECT_TRUE(atEnd) << i << (forward ? " next" : " previous");
        else
          EXPECT_EQ(row, rows[size_t(want)]) << i << (forward ? " next" : " previous");
      }
    }
  }
};

TEST_F(CodeList, AFilteredListEndsAtTheFirstCodeOutsideAndPagesBackOverTheSameRows) {
  ASSERT_TRUE(Open(1)) << Cp1250ToUtf8(DataErrorText);
  const std::vector<Row> forward = {ByCode("0001", "Alfa", "  10"), ByCode("0002", "Beta", "  20"),
                                    ByCode("0003", "Gama", "  30"), ByCode("0004", "Epsilon", "  40")};
  EXPECT_EQ(All(true), forward);
  const std::vector<Row> backward(forward.rbegin(), forward.rend());
  EXPECT_EQ(All(false), backward);
  // From a row that was not the last one returned: the row after (or before) it.
  Row row = forward[1];
  bool atEnd = false;
  ASSERT_TRUE(FetchNext(row, atEnd));
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(row, forward[2]);
  row = forward[1];
  ASSERT_TRUE(FetchPrevious(row, atEnd));
  EXPECT_EQ(row, forward[0]);
  ASSERT_TRUE(FetchPrevious(row, atEnd));
  EXPECT_TRUE(atEnd);
  // A code that expired before the reference date is passed over; an
  // earlier reference date still shows it.
  ValidityDate = "1090601";
  EXPECT_EQ(All(true).size(), 5u);
  // Another region.
  ASSERT_TRUE(Open(1, "02"));
  EXPECT_EQ(All(true), std::vector<Row>{ByCode("0001", "Omega", "   1")});
}

TEST_F(CodeList, TheOrderByTextKeepsTheRowAndExchangesItsColumns) {
  ASSERT_TRUE(Open(0));
  std::vector<std::string> names;
  for (const Row& r : All(true)) names.push_back(r[0].substr(0, r[0].find(' ')) + "/" + r[1]);
  EXPECT_EQ(names, (std::vector<std::string>{"Alfa/0001", "Beta/0002", "Epsilon/0004", "Gama/0003"}));
  ASSERT_TRUE(Open(1));
  Row row = ByCode("0002", "Beta", "  20");
  int keyColumn = 0;
  std::vector<int> widths;
  ASSERT_TRUE(DescribeOrder(0, keyColumn, widths, row));
  EXPECT_EQ(keyColumn, 2);
  EXPECT_EQ(widths, (std::vector<int>{20, 4, 4}));
  EXPECT_EQ(row[0].substr(0, 4), "Beta");
  EXPECT_EQ(row[1], "0002");
  bool atEnd = false;
  ASSERT_TRUE(FetchNext(row, atEnd));
  EXPECT_EQ(row[1], "0004");  // Epsilon follows Beta by text
  ASSERT_TRUE(DescribeOrder(1, keyColumn, widths, row));
  EXPECT_EQ(keyColumn, 1);
  EXPECT_EQ(widths, (std::vector<int>{4, 20, 4}));
  EXPECT_EQ(row[0], "0004");
  ASSERT_TRUE(FetchNext(row, atEnd));
  EXPECT_TRUE(atEnd);  // 0004 is the region's last code
}

// Rows with equal texts: from each row, whether or not it was the last one
// returned, the next and the previous row in the order by text, none repeated
// or passed over. Texts that differ only in case stand under one key as
// well.
TEST_F(CodeList, RowsWithEqualTextsPageOneByOne) {
  const struct {
    const char* kraj;
    std::vector<std::string> texts;  // the last one differs from the others
  } cases[] = {
      {"03", {"Ostatni", "Ostatni", "Ostatni", "Zbytek"}},
      {"04", {"Praha", "PRAHA", "praha", "Zbytek"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kraj);
    PageEachRow(c.kraj, c.texts);
  }
}

// Texts longer than the index key holds: those that differ only past it
// stand under one key, in no order of their own.
class CodeListOfLongTexts : public CodeList {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::CodeListTask("cis");
    for (auto& f : t.fields)
      if (f.name == "NAZEV") f.length = 60;
    t.module.keys[1].length = 40;
    Install(t);
  }
};

TEST_F(CodeListOfLongTexts, RowsThatDifferPastTheIndexKeyPageOneByOne) {
  const std::string common = "Vyroba ostatnich vyrobku jinde neuvedenych, ";
  PageEachRow("05", {common + "C", common + "A", common + "B", "Zbytek"});
}

TEST_F(CodeList, WithoutAListNothingChangesAndABadListIsRefused) {
  Row row = {"x"};
  bool atEnd = true;
  EXPECT_TRUE(FetchNext(row, atEnd));
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(row, Row{"x"});
  int keyColumn = 0;
  std::vector<int> widths;
  EXPECT_TRUE(DescribeOrder(0, keyColumn, widths, row));
  // A column the linked file lacks.
  TCodeListDescr d;
  d.Linked = Complex();
  d.CodeIndex = 1;
  d.TextIndex = 2;
  d.Columns = {{"KOD"}, {"NENI"}};
  EXPECT_FALSE(OpenCodeListOver(d, 1));
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Chyba při otevírání selekčního okna");
  EXPECT_EQ(CurrentCodeList(), nullptr);
  // A field without a selection window has no list.
  int columns = 0, order = 0;
  bool reverse = false;
  std::string caption;
  EXPECT_FALSE(OpenCodeList(-3, true, columns, order, reverse, caption));
  EXPECT_FALSE(OpenCodeList(-3, false, columns, order, reverse, caption));
}

// A task whose relation item NAZ shows NAZEV of the code list (KRAJ as the
// key's prefix, KOD as its key) as the legend of its one form place.
struct LegendTask {
  // StoredPrefix set: the relation's prefix is that stored text, not KRAJ.
  explicit LegendTask(TDataComplex* codes, int codeLength = 4, const std::string* storedPrefix = nullptr)
      : codeLength(codeLength) {
    testkit::TaskBuilder b;
    b.Field("KRAJ", 'C', 2);
    kraj = b.LastItem();
    b.Field("KOD", 'C', codeLength);
    const uint16_t kod = b.LastItem();
    // KOD is coded: the code list filtered by KRAJ.
    b.Select({"CIS.KOD", "CIS.NAZEV", "CIS.POCET"}, "cis", kraj);
    sel = b.LastItem();
    b.Relation('R', "NAZ", "CIS.NAZEV", "cis", 'C', 20, 0, kod);
    naz = b.LastItem();
    task.Name = "leg";
    task.State = kTaskActive;
    b.Build(task.Descr);
    task.Descr.PrepareBindings();
    std::vector<uint8_t>& block = task.Descr.Blocks[0];
    uint8_t* rel = block.data() + task.Descr.Item(naz).Offset;
    platform::LePutU16(rel + 168, storedPrefix ? 0 : kraj);
    if (storedPrefix) {
      rel[170] = uint8_t(storedPrefix->size());
      std::memcpy(rel + 171, storedPrefix->data(), storedPrefix->size());
    }
    task.RecordBuffer.assign(size_t(b.ValueEnd()) + 8, ' ');
    task.RecordLength = int32_t(task.RecordBuffer.size());
    task.RelBuffer.assign(size_t(b.RelBufferLength()), 0);
    EXPECT_TRUE(BindItemAddresses(task));
    task.Descr.Binding(naz).LinkComplex = codes;
    task.Descr.Binding(naz).IndexNo = 1;
    TItemBinding& w = task.Descr.Binding(sel);
    w.LinkComplex = w.LinkComplex2 = codes;
    w.IndexNo = 1;
    w.IndexNo2 = 2;
    task.FieldTable = std::make_unique<TDbFieldTable>();
    task.FieldTable->Fields = {{"KRAJ", 'C', 4, 2}, {"KOD", 'C', 6, uint8_t(codeLength)}};
    // Place 1 shows KOD.
    TFormFieldPlace place;
    place.Page = 1;
    place.DbField = 2;
    std::vector<uint8_t> places(2 * kPlaceSize, 0);
    place.Encode(places.data());
    SetFieldPlaces(&task, places);
    SetFieldPlaceCount(&task, 1);
    // Place 1 (the field KOD) has legend column 1, whose slot is NAZ.
    TPlaceLevel level;
    level.Item = kod;
    level.InLegend = 1;
    level.FirstColumn = 1;
    std::vector<uint8_t> levels(2 * kLevelSize, 0);
    level.Encode(levels.data());
    SetPlaceLevels(&task, levels);
    std::vector<uint8_t> columns(kLegendColumnSize, 0);
    platform::LePutU16(columns.data(), naz);
    columns[2] = 'A';
    SetLegendColumns(&task, columns);
    SetLegendColumnCount(&task, 1);
  }
  void Set(const std::string& k, const std::string& code) {
    std::memcpy(task.Descr.Binding(kraj).Value, k.data(), 2);
    std::string padded = code;
    padded.resize(size_t(codeLength), ' ');
    std::memcpy(task.Descr.Binding(uint16_t(kraj + 1)).Value, padded.data(), padded.size());
  }
  std::string Cell() const { return std::string(reinterpret_cast<const char*>(task.Descr.Binding(naz).Value), 20); }
  TTaskRec task;
  int codeLength;
  uint16_t kraj = 0, naz = 0, sel = 0;
};

TEST_F(CodeList, ALegendIsTheLinkedRecordsTextCutToTheCallersBuffer) {
  ASSERT_TRUE(testkit::AddCode(Complex(), "01", "0005", "Stara", 50, "31.12.2010"));
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  LegendTask legend(Complex());
  std::string out;
  struct Case {
    const char *kraj, *kod;
    size_t max;
    std::string out, cell;
  };
  const std::string gama = std::string("Gama") + std::string(16, ' ');
  const std::string notFound = "?" + std::string(19, ' ');
  for (const Case& c : std::vector<Case>{
           {"01", "0003", 255, std::string("\1A\4Gama", 7), gama},
           {"02", "0003", 255, std::string("\1A\1?", 4), notFound},      // another region
           {"01", "0005", 255, std::string("\1A\1?", 4), notFound},      // expired
           {"01", "0003", 5, std::string("\1A\2Ga", 5), gama},           // cut to the buffer
           {"01", "0003", 2, std::string("\0", 1), gama},                 // no room for an entry
       }) {
    legend.Set(c.kraj, c.kod);
    ASSERT_TRUE(LegendLookupText(&legend.task, 1, out, c.max)) << c.kraj << c.kod;
    EXPECT_EQ(out, c.out) << c.kraj << c.kod << " " << c.max;
    EXPECT_LE(out.size(), c.max);
    EXPECT_EQ(legend.Cell(), c.cell) << c.kraj << c.kod;
  }
  // A place without legend columns.
  EXPECT_FALSE(LegendLookupText(&legend.task, 2, out, 255));
  EXPECT_EQ(DataErrorText, "");
}

// A relation whose prefix is its stored text finds the record of that
// region, as its fetch does: the text is turned into a sort key first.
TEST_F(CodeList, AStoredPrefixFindsTheRecordOfItsRegion) {
  for (const char* kraj : {"AA", "BC", "C-", "ch", "Zz"})
    ASSERT_TRUE(testkit::AddCode(Complex(), kraj, "0007", std::string("Kod ") + kraj, 7, ""))
        << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  struct Case {
    std::string prefix, kod, name;  // name empty: not found
  };
  for (const Case& c : std::vector<Case>{{"01", "0003", "Gama"},
                                         {"AA", "0007", "Kod AA"},
                                         {"BC", "0007", "Kod BC"},
                                         {"C-", "0007", "Kod C-"},
                                         {"ch", "0007", "Kod ch"},
                                         {"Zz", "0007", "Kod Zz"},
                                         {"BC", "0003", ""},
                                         {"02", "0007", ""}}) {
    LegendTask legend(Complex(), 4, &c.prefix);
    legend.Set("99", c.kod);  // KRAJ holds another region: the stored prefix counts
    std::string out;
    ASSERT_TRUE(LegendLookupText(&legend.task, 1, out, 255)) << c.prefix;
    const std::string want = c.name.empty() ? "?" : c.name;
    EXPECT_EQ(out, std::string("\1A") + char(want.size()) + want) << "stored prefix " << c.prefix << " " << c.kod;
  }
  EXPECT_EQ(DataErrorText, "");
}

// A linked index whose key part runs descending (KRAJ+KOD\): the legend
// inverts the key item's part as the relation's fetch does, the prefix not.
class DescendingCodeList : public testfix::StatementTaskTest {
 protected:
  void SetUp() override {
    testkit::CheckTask t = testkit::CodeListTask("cis");
    t.module.keys.push_back({"KRAJ+KOD\\", 6, 1});
    ASSERT_NO_FATAL_FAILURE(Install(t));
    for (const Code& k : std::vector<Code>{{"01", "0001", "Alfa", 1, ""},
                                           {"01", "0003", "Gama", 3, ""},
                                           {"01", "0005", "Eta", 5, ""},
                                           {"02", "0001", "Omega", 1, ""}})
      ASSERT_TRUE(testkit::AddCode(Complex(), k.kraj, k.kod, k.nazev, k.pocet, k.until))
          << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  }
  void TearDown() override {
    ResetCodeListState();
    testfix::StatementTaskTest::TearDown();
  }
};

TEST_F(DescendingCodeList, ALegendFindsItsRecordThroughADescendingIndex) {
  LegendTask legend(Complex());
  legend.task.Descr.Binding(legend.naz).IndexNo = 3;
  struct Case {
    const char *kraj, *kod, *name;
  };
  for (const Case& c : std::vector<Case>{{"01", "0001", "Alfa"},
                                         {"01", "0003", "Gama"},
                                         {"01", "0005", "Eta"},
                                         {"02", "0001", "Omega"},
                                         {"01", "0004", "?"},
                                         {"02", "0003", "?"}}) {
    legend.Set(c.kraj, c.kod);
    std::string out;
    ASSERT_TRUE(LegendLookupText(&legend.task, 1, out, 255)) << c.kraj << c.kod;
    const std::string want = c.name;
    EXPECT_EQ(out, std::string("\1A") + char(want.size()) + want) << c.kraj << " " << c.kod;
  }
  EXPECT_EQ(DataErrorText, "");
}

// Numbers in a legend in their shortest free form, round and tiny values too
// (a 6-byte real only with values it holds exactly; the others below).
TEST(LegendValue, NumbersAreWrittenInFreeFormNeverAsExponents) {
  struct Case {
    double value;
    const char* text;
    bool single, real48;
  } cases[] = {{100000, "100000", true, true},  {0.0001, "0.0001", true, false},
               {12.5, "12.5", true, true},      {-3.141592653589793, "-3.141592653589793", false, false},
               {1e-7, "0.0000001", true, false}, {0, "0", true, true},
               {1e20, "100000000000000000000", false, false}};
  for (const Case& c : cases) {
    uint8_t o[8], r[6], x[10], f[4];
    std::memcpy(o, &c.value, 8);
    platform::DoubleToExtended(c.value, x);
    EXPECT_EQ(LegendValueText(o, 'O', 8), c.text);
    EXPECT_EQ(LegendValueText(x, 'X', 10), c.text);
    if (c.single) {
      const float single = float(c.value);
      std::memcpy(f, &single, 4);
      EXPECT_EQ(LegendValueText(f, 'S', 4), c.text);
    }
    if (c.real48) {
      ASSERT_TRUE(platform::DoubleToReal48(c.value, r));
      EXPECT_EQ(LegendValueText(r, 'R', 6), c.text);
    }
  }
}

// A 6-byte real shows the fewest digits that give the same real back, not
// the digits of the double it is widened to.
TEST(LegendValue, ASixByteRealShowsItsOwnShortestDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.1, "1.1"},         {0.1, "0.1"},         {0.0001, "0.0001"}, {12.34, "12.34"},
               {-2.2, "-2.2"},       {1e-7, "0.0000001"},  {100000.5, "100000.5"},
               {123456.789, "123456.789"}, {-3.141592653589793, "-3.14159265359"}};
  for (const auto& c : cases) {
    uint8_t r[6];
    ASSERT_TRUE(platform::DoubleToReal48(c.value, r));
    EXPECT_EQ(LegendValueText(r, 'R', 6), c.text) << c.value;
  }
}

// The code list of a field comes from the selection window behind it:
// its indexes, its columns and its key item's value as the filter.
TEST_F(CodeList, AFieldsSelectionWindowGivesItsList) {
  LegendTask coded(Complex());
  coded.Set("01", "0002");
  TTaskRec* codes = CurrentTask;
  SetCurrentTask(&coded.task);
  int columns = 0, order = -1;
  bool reverse = false;
  std::string caption;
  EXPECT_TRUE(OpenCodeList(1, true, columns, order, reverse, caption));
  EXPECT_EQ(CurrentCodeList(), nullptr);  // only asked
  ASSERT_TRUE(OpenCodeList(1, false, columns, order, reverse, caption)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(order, 1);  // by code unless the user chose otherwise
  EXPECT_TRUE(reverse);
  std::vector<std::string> codesSeen;
  for (const Row& r : All(true)) codesSeen.push_back(r[0]);
  EXPECT_EQ(codesSeen, (std::vector<std::string>{"0001", "0002", "0003", "0004"}));
  // The order chosen stays for the next opening.
  Row row;
  int keyColumn = 0;
  std::vector<int> widths;
  ASSERT_TRUE(DescribeOrder(0, keyColumn, widths, row));
  ASSERT_TRUE(OpenCodeList(1, false, columns, order, reverse, caption));
  EXPECT_EQ(order, 0);
  // Another region filters another list; a place past the table has none.
  coded.Set("02", "0001");
  ASSERT_TRUE(OpenCodeList(1, false, columns, order, reverse, caption));
  EXPECT_EQ(All(true).size(), 1u);
  EXPECT_FALSE(OpenCodeList(2, false, columns, order, reverse, caption));
  SetCurrentTask(codes);
}

// A key field longer than any key (70 bytes): the relation key built from
// it (KRAJ, then KOD) is cut to the linked index's key, whatever follows in
// the field, and nothing past the key is read or written.
TEST_F(CodeList, ARelationKeyFromALongFieldIsCutToTheIndexKey) {
  LegendTask legend(Complex(), 70);
  std::string out;
  const std::string gama = std::string("Gama") + std::string(16, ' ');
  const std::string notFound = "?" + std::string(19, ' ');
  for (const auto& [kod, cell] : std::vector<std::pair<std::string, std::string>>{
           {"0003", gama}, {"0003" + std::string(66, 'x'), gama}, {"0006" + std::string(66, 'x'), notFound}}) {
    legend.Set("01", kod);
    ASSERT_TRUE(LegendLookupText(&legend.task, 1, out, 255)) << kod;
    EXPECT_EQ(legend.Cell(), cell) << kod;
  }
  EXPECT_EQ(DataErrorText, "");
}

// A legend over the task's own data drawn while its record holds typed
// changes, a stored record's or a new one's: the search for the legend's
// record neither writes those changes nor gives them up, and the task stays
// on its record, the stored records as they were.
TEST_F(CodeList, ALegendOverTheTasksOwnDataLeavesTheTypedRecordPending) {
  TDataComplex* c = Complex();
  auto field = [&](int n) {
    char type = 0;
    std::string name;
    int32_t offset = 0;
    uint8_t decimals = 0, length = 0;
    uint8_t* at = FieldInfoByNumber(c, n, type, name, offset, decimals, length);
    return std::pair<uint8_t*, size_t>(at, length);
  };
  auto put = [&](int n, const std::string& text) {
    auto [at, length] = field(n);
    ASSERT_NE(at, nullptr);
    std::string v = text;
    v.resize(length, ' ');
    std::memcpy(at, v.data(), length);
  };
  auto get = [&](int n) {
    auto [at, length] = field(n);
    return at ? std::string(reinterpret_cast<const char*>(at), length) : std::string();
  };
  for (const bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "new record" : "stored record");
    LegendTask legend(c);
    // The relation reads the task's own data.
    legend.task.Complex.reset(c);
    struct Lend {
      TTaskRec& t;
      ~Lend() { (void)t.Complex.release(); }
    } lend{legend.task};
    GotoRec(c, 5);  // 01 0001 Alfa
    ASSERT_EQ(get(4), "Alfa                ");
    if (fresh) {
      ASSERT_TRUE(NewRecord(c));
      put(2, "01");
      put(3, "0008");
    }
    put(4, "Psano");
    MarkRecordModified(c);
    c->EditMark = 1;
    const uint8_t state = c->State;
    const std::string typed(reinterpret_cast<const char*>(c->Buffer), size_t(c->BufferLength));
    legend.Set("01", "0003");
    std::string out;
    ASSERT_TRUE(LegendLookupText(&legend.task, 1, out, 255));
    ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
    EXPECT_EQ(out, std::string("\1A\4Gama", 7));
    EXPECT_EQ(c->State, state);
    EXPECT_EQ(c->EditMark, 1);
    EXPECT_EQ(c->RecNo, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->Buffer), size_t(c->BufferLength)), typed);
    EXPECT_EQ(RecCount(c), 7);
    // The change given up, record 5 is what was stored.
    ClearRecordModified(c);
    GotoRec(c, 5);
    EXPECT_EQ(get(4), "Alfa                ");
  }
}

// A dBASE-style table serves the picker as the code-list task's complex
// does: the same rows in both orders, filtered by region, passing over
// codes no longer valid, from the start, the end, any row and typed texts.
TEST_F(CodeList, ATableServesTheRowsTheComplexServes) {
  CodeTable table;
  ASSERT_TRUE(table.Write(dir.path(), Codes())) << Cp1250ToUtf8(DataErrorText);
  auto walk = [&](int order, const std::string& kraj, CodeTable* t) {
    std::vector<Row> seen;
    if (!Open(order, kraj, t)) return std::vector<Row>{{"not opened", Cp1250ToUtf8(DataErrorText)}};
    const std::vector<Row> forward = All(true);
    seen = forward;
    for (const Row& r : All(false)) seen.push_back(r);
    std::vector<Row> from = forward;
    for (const char* typed : {"0", "0003", "Beta", "Z", ""}) from.push_back(Row{typed});
    for (const Row& start : from)
      for (const bool next : {true, false}) {
        Row row = start;
        bool atEnd = false;
        EXPECT_TRUE(next ? FetchNext(row, atEnd) : FetchPrevious(row, atEnd));
        seen.push_back(atEnd ? Row{"end"} : row);
      }
    // The other order from the first row, on the same record.
    Row row = forward.empty() ? Row{} : forward.front();
    int keyColumn = 0;
    std::vector<int> widths;
    EXPECT_TRUE(DescribeOrder(1 - order, keyColumn, widths, row));
    bool atEnd = false;
    EXPECT_TRUE(FetchNext(row, atEnd));
    seen.push_back(atEnd ? Row{"end"} : row);
    seen.push_back(Row{std::to_string(keyColumn)});
    for (int w : widths) seen.back().push_back(std::to_string(w));
    return seen;
  };
  for (const char* date : {"1120601", "1090601"})
    for (const char* kraj : {"01", "02", "03"})
      for (const int order : {1, 0}) {
        ValidityDate = date;
        const std::vector<Row> complex = walk(order, kraj, nullptr);
        EXPECT_EQ(walk(order, kraj, &table), complex) << date << " " << kraj << " " << order;
        if (std::string(kraj) == "01") EXPECT_EQ(complex.front().size(), 3u);
      }
  EXPECT_EQ(DataErrorText, "");
}

// A legend read through an index that ends with the validity field: the
// code's record valid at the reference date, past the records of the code
// that ended before it, from a dBASE-style table as from a complex.
TEST_F(CodeList, ALegendIsTheRecordValidAtTheDateInATableAsInAComplex) {
  std::vector<Code> codes = Codes();
  codes.push_back({"01", "0005", "Stara", 50, "31.12.2010"});
  codes.push_back({"01", "0006", "Drive", 60, "31.12.2010"});
  codes.push_back({"01", "0006", "Nyni", 61, "31.12.2099"});
  for (size_t i = Codes().size(); i < codes.size(); ++i)
    ASSERT_TRUE(testkit::AddCode(Complex(), codes[i].kraj, codes[i].kod, codes[i].nazev, codes[i].pocet, codes[i].until));
  ASSERT_TRUE(testkit::CheckTask::Commit(Complex()));
  CodeTable table;
  ASSERT_TRUE(table.Write(dir.path(), codes)) << Cp1250ToUtf8(DataErrorText);
  LegendTask legend(Complex());
  for (const bool fromTable : {false, true}) {
    TItemBinding& b = legend.task.Descr.Binding(legend.naz);
    b.LinkComplex = fromTable ? nullptr : Complex();
    b.LinkTable = fromTable ? &table.h : nullptr;
    for (const auto& [kod, name] : std::vector<std::pair<std::string, std::string>>{
             {"0003", "Gama"}, {"0002", "Beta"}, {"0005", "?"}, {"0006", "Nyni"}}) {
      legend.Set("01", kod);
      std::string out;
      ASSERT_TRUE(LegendLookupText(&legend.task, 1, out, 255)) << kod;
      EXPECT_EQ(out, std::string("\1A") + char(name.size()) + name) << kod << (fromTable ? " table" : " complex");
    }
  }
  EXPECT_EQ(DataErrorText, "");
}

// A code list over data whose NEPLATIPO is of no kind a validity date takes:
// their validity test is off, so every record counts as valid, even where
// the list is asked to pass expired ones over.
struct UndatedKind {
  char type;
  int length;
  const char* until;  // NEPLATIPO of every code, before the reference date
};

class UndatedCodeList : public testfix::StatementTaskTest, public ::testing::WithParamInterface<UndatedKind> {
 protected:
  void TearDown() override {
    ResetCodeListState();
    ValidityDate.clear();
    testfix::StatementTaskTest::TearDown();
  }
};

TEST_P(UndatedCodeList, EveryRecordIsValidAndThePickerShowsThemAll) {
  const UndatedKind kind = GetParam();
  testkit::CheckTask task = testkit::CodeListTask("cis");
  task.fields.back() = {"NEPLATIPO", kind.type, kind.length};
  const int size = FieldSizeByType(kind.type, kind.length);
  task.module.keys[0].length = uint8_t(6 + size);   // KRAJ+KOD+NEPLATIPO
  task.module.keys[1].length = uint8_t(22 + size);  // KRAJ+NAZEV+NEPLATIPO
  Install(task);
  TDataComplex* c = Complex();
  ASSERT_FALSE(c->ValidityTest);
  for (const char* kod : {"0002", "0001"})
    ASSERT_TRUE(testkit::CheckTask::Add(c, {{"PLATIOD", "01.01.2000"},
                                            {"KRAJ", "01"},
                                            {"KOD", kod},
                                            {"NAZEV", std::string("Kod ") + kod},
                                            {"POCET", "1"},
                                            {"NEPLATIPO", kind.until}}))
        << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(testkit::CheckTask::Commit(c));
  ValidityDate = "1120601";
  GoTop(c);
  EXPECT_TRUE(RecordStillValid(c));

  TCodeListDescr d;
  d.Linked = c;
  d.CodeIndex = 1;
  d.TextIndex = 2;
  d.Columns = {{"KOD"}, {"NAZEV"}};
  d.Prefix = MakeSortKey("01", true);
  d.Dated = true;
  ASSERT_TRUE(OpenCodeListOver(d, 1)) << Cp1250ToUtf8(DataErrorText);
  std::vector<std::string> codes;
  Row row;
  bool atEnd = false;
  while (codes.size() < 5 && FetchNext(row, atEnd) && !atEnd) codes.push_back(row[0]);
  EXPECT_EQ(codes, (std::vector<std::string>{"0001", "0002"}));
  EXPECT_EQ(DataErrorText, "");
}

INSTANTIATE_TEST_SUITE_P(NeplatipoKinds, UndatedCodeList,
                         ::testing::Values(UndatedKind{'I', 4, "20101231"}, UndatedKind{'O', 8, "20101231"},
                                           UndatedKind{'C', 5, "10123"}));

}  // namespace
}  // namespace qvo
