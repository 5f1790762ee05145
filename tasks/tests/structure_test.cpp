#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/failure.h"
#include "platform/textname.h"
#include "common/vectlist.h"
#include "common/workbudget.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemnames.h"
#include "tasks/module.h"
#include "tasks/structure.h"
#include "tasks/taskrec.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

class TaskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
  }
  void TearDown() override { ResetTaskState(); }

  // A task made from a builder, in state 1 with an empty field table.
  TTaskRec& Make(const TaskBuilder& b, uint8_t dataKind = kDataTk3) {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "vyk";
    t->DataKind = dataKind;
    t->DataSpec = t->DataPath = dir.path() + "vyk";
    b.Build(t->Descr);
    t->Descr.PrepareBindings();
    MakeZeroFieldTable(*t);
    SetCurrentTask(t);
    return *t;
  }

  ui::ScriptedUi ui;
  testkit::TempDir dir;
};

TEST(StrInc, Table) {
  struct Case {
    const char* in;
    int steps;
    const char* out;
  } cases[] = {
      {"A9", 1, "B0"},  {" 99", 1, "100"}, {"az", 1, "ba"}, {"10", -1, "09"}, {"ZZ", 1, "AA"},
      {" 9", 1, "10"},  {"9", 1, "0"},     {"B", -2, "Z"},  {" 0", -1, "99"}, {"01", 2, "03"},
      {"", 1, ""},      {"  ", 3, "  "},   {"a", 0, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(StrInc(c.in, c.steps), c.out) << c.in << " " << c.steps;
}

TEST(StrInc, BadCharacterShowsBoxAndCopies) {
  ResetFailureState();
  ui::ScriptedUi ui;
  EXPECT_EQ(StrInc("A-1", 1), "A-1");
  ASSERT_EQ(ui.Texts().size(), 1u);
  EXPECT_NE(ui.Texts()[0].find(Cz("Chyba v StrInc - nepřípustný znak v řetězci A-1")), std::string::npos);
}

TEST(TaskRec, StateTextsAndNumbering) {
  ResetTaskState();
  EXPECT_EQ(TaskStateText(8), Cz("=PLNĚ AKTIVNÍ=      "));
  EXPECT_EQ(TaskStateText(13), Cz("=TRVALE MAXIMALIZ.= "));
  EXPECT_EQ(TaskStateText(5), std::string(20, ' '));
  EXPECT_EQ(TaskStateText(15).size(), 20u);
  TTaskRec *a, *b, *c;
  AppendActiveTask(a);
  AppendActiveTask(b);
  EXPECT_EQ(AppendActiveTask(c), 3);
  EXPECT_EQ(a->State, 0);
  EXPECT_TRUE(a->Name.empty());
  EXPECT_FALSE(a->FieldTable);
  SetCurrentTask(c);
  EXPECT_EQ(CurrentTaskNo, 3);
  RemoveActiveTask(1);
  EXPECT_EQ(FindActiveTaskNo(b), 1);
  EXPECT_EQ(CurrentTaskNo, 2);
  RemoveActiveTask(2);
  EXPECT_EQ(CurrentTask, nullptr);
  ResetTaskState();
}

TEST_F(TaskFixture, TenCharFieldsGiveTk3AndTk2Lengths) {
  TaskBuilder b;
  for (int i = 0; i < 10; ++i) b.Field("F" + std::to_string(i), 'C', 5);
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  ASSERT_TRUE(DataErrorText.empty());
  EXPECT_EQ(t.State, kTaskStructSsd);
  EXPECT_EQ(t.RecordLength, 64);
  EXPECT_EQ(t.FieldTable->Fields[9].Offset, 49);

  testkit::WriteWholeFile(dir.path() + "vyk.tk2", "");
  TTaskRec& t2 = Make(b);
  LoadDescription(t2, true);
  EXPECT_EQ(t2.RecordLength, 54);
}

TEST_F(TaskFixture, SingleByteFieldGivesMinimumLength) {
  TaskBuilder b;
  b.Field("X", 'B');
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  EXPECT_EQ(t.RecordLength, 21);
}

TEST_F(TaskFixture, CyclesGiveCounterPrefixedNamesAndOffsets) {
  TaskBuilder b;
  b.Field("ico", 'C', 8);                 // item 2
  b.Cycle("A", 2);                        // item 3
  b.Cycle("01", 3);                       // item 4
  b.Field("radek", 'I', 0, 0, 'M');       // item 5
  b.End().End();
  b.Field("datum", 'D');
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  ASSERT_TRUE(DataErrorText.empty());
  const auto& f = t.FieldTable->Fields;
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[0].Name, "ICO");
  EXPECT_EQ(f[1].Name, "A01RADEK");
  EXPECT_EQ(f[3].Name, "A03RADEK");
  EXPECT_EQ(f[4].Name, "B01RADEK");
  EXPECT_EQ(f[6].Name, "B03RADEK");
  EXPECT_EQ(f[7].Name, "DATUM");
  EXPECT_EQ(f[0].Offset, 4);
  EXPECT_EQ(f[1].Offset, 12);
  EXPECT_EQ(f[6].Offset, 32);
  EXPECT_EQ(f[7].Offset, 36);
  EXPECT_EQ(t.RecordLength, 40 + 8);
}

TEST_F(TaskFixture, WalkVisitsInOrderAndRestoresCounters) {
  TaskBuilder b;
  b.Field("A", 'I').Cycle("1", 3).Field("X", 'B').Relation('R', "Y", "B.NAZEV", "b", 'C', 4).End();
  b.Composite("KL", {{2, ""}, {0, "-"}});
  TTaskRec& t = Make(b);
  t.Descr.Binding(3).CounterValue = "7";  // a state the walk must give back
  t.Descr.Binding(3).Repetition = 2;
  std::vector<std::string> seen;
  TWalkCallbacks cb;
  cb.Set("DR", [&](TTaskRec& task, uint16_t n) { seen.push_back(ItemName(task, n)); });
  cb.OnV = [&](TTaskRec&, uint16_t n) { seen.push_back("V" + std::to_string(n)); };
  WalkTaskDescription(t, cb);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "1X", "1Y", "2X", "2Y", "3X", "3Y", "V7"}));
  EXPECT_EQ(t.Descr.Binding(3).CounterValue, "7");
  EXPECT_EQ(t.Descr.Binding(3).Repetition, 2);

  seen.clear();
  cb.OnD = [&](TTaskRec&, uint16_t) {
    seen.push_back("d");
    if (seen.size() == 2) WalkStop = 1;
  };
  WalkTaskDescription(t, cb);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(WalkStop, 0);
}

TEST_F(TaskFixture, OverlongGeneratedNameStopsWithoutHalfTable) {
  TaskBuilder b;
  b.Field("OK", 'C', 3).Cycle("0001", 2).Field(std::string(27, 'N'), 'C', 2).End();
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  EXPECT_EQ(TaskAbort, 1);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_NE(ui.Texts()[0].find(Cz("Příliš dlouhé (generované ?) jméno pole 0001") + std::string(27, 'N') + "."),
            std::string::npos);
  EXPECT_EQ(DataErrorText, Cz("Chyba při generování tabulky polí primárního souboru úlohy vyk"));
  EXPECT_EQ(t.State, kTaskInitialized);
  for (const auto& f : t.FieldTable->Fields) EXPECT_TRUE(f.Name.empty());
}

// Cycles around items that are no data (a '*' item) are not bounded by the
// module's counts, which count data, relation, S and V items only; nested,
// they multiply into a walk of minutes, and three levels never end. The walk
// charges every visit and is refused, naming the module's library, once the
// bound is passed.
TEST_F(TaskFixture, CyclesAroundNoDataAreRefusedWithinTheStepBound) {
  const std::vector<std::vector<int>> nests = {{2000, 2000}, {32767, 32767}, {32767, 32767, 32767}};
  for (const auto& reps : nests) {
    TaskBuilder b;
    b.Field("A", 'C', 3);
    for (int r : reps) b.Cycle("0001", r);
    b.Skip('*');
    for (size_t i = 0; i < reps.size(); ++i) b.End();
    TTaskRec& t = Make(b);
    LoadDescription(t, true);
    EXPECT_EQ(TaskAbort, 1) << reps.size();
    EXPECT_EQ(ShownText(DataErrorText), Cz("Soubor ") + TaskLibraryPath(t) +
                                            Cz(" žádá příliš mnoho práce (opakování, příkazů či záznamů) !"));
    EXPECT_EQ(t.State, kTaskInitialized);
    ResetTaskState();
    ResetFailureState();
  }
}

// The walk charges one step per visit, to the work under way when a scope is
// open; within the bound a cycle around no data is walked as before.
TEST_F(TaskFixture, WalkChargesEachVisitToTheWorkUnderWay) {
  auto steps = [&](int reps) {
    TaskBuilder b;
    b.Field("A", 'C', 3).Cycle("0001", reps).Skip('*').End();
    TTaskRec& t = Make(b);
    FileWorkScope work("x");
    LoadDescription(t, true);
    EXPECT_EQ(TaskAbort, 0);
    EXPECT_TRUE(DataErrorText.empty());
    EXPECT_EQ(t.State, kTaskStructSsd);
    const int64_t taken = platform::StepsTaken();
    ResetTaskState();
    return taken;
  };
  // Each repetition visits the counter, the '*' item and the cycle's end.
  EXPECT_EQ(steps(20) - steps(10), 10 * 3);
  {
    FileWorkScope small("x", 10);
    TaskBuilder b;
    b.Field("A", 'C', 3).Cycle("0001", 10).Skip('*').End();
    TTaskRec& t = Make(b);
    LoadDescription(t, true);
    EXPECT_TRUE(small.Refused());
    EXPECT_EQ(platform::StepsTaken(), 10);
    EXPECT_EQ(DataErrorText, FileWorkRefusal("x"));
  }
}

TEST_F(TaskFixture, UnknownTypeLetterIsRefusedWithText) {
  TaskBuilder b;
  b.Field("A", 'C', 3).Field("B", 'Q', 4);
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  EXPECT_EQ(TaskAbort, 1);
  EXPECT_NE(DataErrorText.find(Cz("Nepřípustný typ pole 'Q'")), std::string::npos);
  EXPECT_EQ(t.State, kTaskInitialized);
}

// A module whose record description holds no data item (an empty cycle,
// relation items alone) gives the task no record: it is refused, not halted on.
TEST_F(TaskFixture, DescriptionWithoutDataItemsIsRefused) {
  TaskBuilder empty, relationsOnly;
  empty.Cycle("0001", 2).End();
  relationsOnly.Relation('E', "R1", "B.X", "b", 'C', 6);
  for (const TaskBuilder* b : {&empty, &relationsOnly}) {
    TTaskRec& t = Make(*b);
    LoadDescription(t, true);
    EXPECT_EQ(TaskAbort, 1);
    EXPECT_EQ(DataErrorText, Cz("Chyba při generování tabulky polí primárního souboru úlohy vyk"));
    EXPECT_EQ(t.State, kTaskInitialized);
    ResetTaskState();
    ResetFailureState();
  }
}

TEST_F(TaskFixture, BindingPointsIntoBuffersAndRefusesOutside) {
  TaskBuilder b;
  b.Field("A", 'I').Relation('E', "R1", "B.X", "b", 'C', 6).Composite("V", {{2, ""}, {3, ""}, {0, "Z"}});
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  t.RecordBuffer.assign(t.RecordLength, 0);
  t.RelBuffer.assign(b.RelBufferLength(), 0);
  ASSERT_TRUE(BindItemAddresses(t));
  EXPECT_EQ(t.Descr.Binding(2).Value, t.RecordBuffer.data() + 4);
  EXPECT_EQ(t.Descr.Binding(3).Value, t.RelBuffer.data());
  const auto& parts = t.Descr.Binding(4).VPartValues;
  EXPECT_EQ(parts[0], t.RecordBuffer.data() + 4);
  EXPECT_EQ(parts[1], t.RelBuffer.data());
  ASSERT_NE(parts[2], nullptr);
  EXPECT_EQ(parts[2][0], 1);
  EXPECT_EQ(parts[2][1], 'Z');
  EXPECT_EQ(parts[3], nullptr);
  t.RelBuffer.resize(3);
  EXPECT_FALSE(BindItemAddresses(t));
  EXPECT_FALSE(DataErrorText.empty());
}

TEST_F(TaskFixture, DescriptionValidationRefusesShortRecords) {
  TaskBuilder b;
  b.Field("A", 'I').Field("B", 'C', 2);
  TTaskRec& t = Make(b);
  EXPECT_TRUE(t.Descr.Validate("vyk"));
  t.Descr.Items[2].Parent = 3;  // an item enclosing itself
  EXPECT_FALSE(t.Descr.Validate("vyk"));
  t.Descr.Items[2].Parent = 0;
  t.Descr.Items[2].Kind = 'K';  // no such kind
  EXPECT_FALSE(t.Descr.Validate("vyk"));
  t.Descr.Items[2].Kind = 'D';
  EXPECT_TRUE(t.Descr.Validate("vyk"));
  t.Descr.Blocks[0].resize(t.Descr.Blocks[0].size() - 1);
  EXPECT_FALSE(t.Descr.Validate("vyk"));
  EXPECT_FALSE(DataErrorText.empty());
}

TEST_F(TaskFixture, ReadDbfStructureSkipsMemo) {
  const std::string path = dir.path() + "tab.dbf";
  const std::string script = R"PY(
import struct, sys
fields = [(b'KOD', b'C', 6, 0), (b'POZN', b'M', 10, 0), (b'CENA', b'N', 8, 2)]
reclen = 1 + sum(f[2] for f in fields)
hdr = 32 + 32 * len(fields) + 1
out = struct.pack('<BBBBIHH20x', 3, 124, 1, 1, 1, hdr, reclen)
for n, t, l, d in fields:
    out += n.ljust(11, b'\0') + t + b'\0\0\0\0' + bytes([l, d]) + b'\0' * 14
out += b'\r'
out += b' ' + b'ABC   ' + b'0000000001' + b'   12.50'
out += b'\x1a'
open(sys.argv[1], 'wb').write(out)
)PY";
  ASSERT_EQ(testkit::RunPython(script, {path}), 0);
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  ReadDbfStructure(*t, dir.path() + "tab");
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(t->DataKind, kDataDbf);
  ASSERT_EQ(t->FieldTable->Fields.size(), 2u);
  EXPECT_EQ(t->FieldTable->Fields[0].Name, "KOD");
  EXPECT_EQ(t->FieldTable->Fields[0].Offset, 1);
  EXPECT_EQ(t->FieldTable->Fields[1].Name, "CENA");
  EXPECT_EQ(t->FieldTable->Fields[1].Offset, 17);
  EXPECT_EQ(t->FieldTable->Fields[1].Decimals, 2);
  EXPECT_EQ(t->RecordLength, 25);
}

// Other programs write field names in lower or mixed case (Czech letters
// among them); the task's field table holds them in capitals, as a record
// description's names are, so every lookup by name finds them.
TEST_F(TaskFixture, TableFieldNamesWrittenInLowerCaseAreKeptInCapitals) {
  const std::string script = R"PY(
import struct, sys
fields = [(b'nazev', b'C', 8), (b'Kod', b'C', 4), (b'\xe8islo', b'C', 2)]
reclen = 1 + sum(f[2] for f in fields)
hdr = 32 + 32 * len(fields) + 1
out = struct.pack('<BBBBIHH20x', 3, 99, 1, 1, 1, hdr, reclen)
for n, t, l in fields:
    out += n.ljust(11, b'\0') + t + b'\0' * 4 + bytes([l, 0]) + b'\0' * 14
out += b'\r' + b' abcdefgh0001xy' + b'\x1a'
open(sys.argv[1], 'wb').write(out)
)PY";
  ASSERT_EQ(testkit::RunPython(script, {dir.path() + "cis.dbf"}), 0);
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "cis";
  ReadDbfStructure(*t, dir.path() + "cis");
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  ASSERT_TRUE(t->FieldTable);
  ASSERT_EQ(t->FieldTable->Fields.size(), 3u);
  struct Case {
    std::string stored, asked;
    int32_t number, offset;
  } cases[] = {
      {"NAZEV", "NAZEV", 1, 1}, {"NAZEV", "nazev", 1, 1}, {"KOD", "Kod", 2, 9},
      {"KOD", "KOD", 2, 9},     {Cz("ČISLO"), Cz("čislo"), 3, 13}, {Cz("ČISLO"), Cz("ČISLO"), 3, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cp1250ToUtf8(c.asked));
    EXPECT_EQ(t->FieldTable->Fields[size_t(c.number - 1)].Name, c.stored);
    EXPECT_EQ(FindDbFieldByName(t, c.asked), c.number);
    char type = 0;
    int32_t index = 0, offset = 0;
    uint8_t decimals = 0, length = 0;
    ASSERT_TRUE(GetDbFieldInfoByName(t, c.asked, type, index, offset, decimals, length));
    EXPECT_EQ(index, c.number);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(type, 'C');
  }
  EXPECT_EQ(FindDbFieldByName(t, "NAZEVX"), -1);
  // A program's list of the task's field names gives them as they are found.
  TVectList names;
  DbFldsNamesToVc(t, &names);
  ASSERT_EQ(GetVectCount(&names), 3);
  for (int i = 1; i <= 3; ++i) {
    char type = 0;
    std::string name;
    ASSERT_EQ(GetVectItem(&names, i, type, name), 0);
    EXPECT_EQ(name, cases[2 * (i - 1)].stored);
    EXPECT_EQ(FindDbFieldByName(t, name), i);
  }
  FreeVectList(&names);
}

// A description at the largest item count its 16-bit word holds: every
// step over its items ends at the last one (a wrapped item number would run
// for ever or read before the first item). Run in a child under an alarm,
// so that a step that never ends fails rather than hangs.
TEST_F(TaskFixture, DescriptionOfTheLargestItemCountIsLoadedToItsEnd) {
  TaskBuilder b;
  b.Field("ICO", 'C', 8);
  while (b.LastItem() < 65535) b.Skip('*');
  EXPECT_EXIT(
      {
        alarm(60);
        int bad = 0;
        auto check = [&](bool ok, const char* what) {
          if (ok) return;
          std::fprintf(stderr, "%s failed; ", what);
          ++bad;
        };
        TTaskRec& t = Make(b);  // prepares the bindings
        check(t.Descr.Count() == 65535, "count");
        check(t.Descr.Validate("vyk"), "check");
        LoadDescription(t, true);  // walks the description
        check(DataErrorText.empty(), "load");
        check(t.FieldTable && t.FieldTable->Fields.size() == 1 && t.FieldTable->Fields[0].Name == "ICO", "fields");
        int seen = 0;
        TWalkCallbacks cb;
        cb.Set("D", [&](TTaskRec&, uint16_t n) { seen += n == 2 ? 1 : 100; });
        t.Descr.Pos = 7;
        WalkTaskDescription(t, cb);
        check(seen == 1 && t.Descr.Pos == 7, "walk");
        t.RecordBuffer.assign(size_t(std::max(t.RecordLength, 64)), 0);
        check(BindItemAddresses(t), "bind");
        BindRelationIndexes(t);
        check(DataErrorText.empty(), "relations");
        check(ItemNameCountsAgree(t), "names");
        std::fprintf(stderr, "ended with %d failed\n", bad);
        std::exit(bad);
      },
      ::testing::ExitedWithCode(0), "ended with 0 failed");
}

// Item names and the item map.
TEST_F(TaskFixture, ItemNameTableWithReferences) {
  TaskBuilder b;
  b.Field("A", 'C', 3).Field("B", 'I').Field("C", 'I');      // items 2..4
  b.Relation('R', "NAZ", "B.NAZEV<1,20", "ciselnik", 'C', 20, 0, 2);  // item 5, key A
  b.Relation('R', "NAZ2", "X.NAZEV", "ciselnik", 'C', 20);    // same linked field
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  std::unique_ptr<TItemNameTable> table;
  AllocItemNameTable(table, t);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->Count, 5 + 1);  // D 3 + T 2 + L 1
  FillItemNameTable(table.get(), t);
  EXPECT_EQ(table->Names[0], "A");
  EXPECT_EQ(table->Names[3], "NAZ");
  EXPECT_EQ(table->Names[5], "NAZEV");
  EXPECT_EQ(table->Entries[5].TaskName, "CISELNIK");
  ASSERT_EQ(table->Refs.size(), 2u);
  EXPECT_EQ(table->Refs[0], std::make_pair(uint16_t(1), uint16_t(4)));
  EXPECT_EQ(table->Refs[1], std::make_pair(uint16_t(6), uint16_t(4)));
}

TEST_F(TaskFixture, RepeatedItemsAndTheMapRoundTrip) {
  TaskBuilder b;
  b.Field("ICO", 'C', 8).Cycle("1", 2).Field("RADEK", 'I', 0, 0, 'M').Relation('R', "TXT", "B.T", "b", 'C', 2).End();
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  BuildItemNames(t);
  ASSERT_TRUE(t.HasItemNames);
  EXPECT_EQ(t.ItemNames, (std::vector<std::string>{"ICO", "1RADEK", "1TXT", "2RADEK", "2TXT"}));
  EXPECT_EQ(TaskItemToDbField(&t, 1), 1);
  EXPECT_EQ(TaskItemToDbField(&t, 3), 0);  // relation item
  EXPECT_EQ(TaskItemToDbField(&t, 4), 3);
  for (uint16_t f = 1; f <= t.FieldTable->Count(); ++f)
    EXPECT_EQ(TaskItemToDbField(&t, DbFieldToTaskItem(&t, f)), f);
  t.FieldTable->Fields[0].Name = "ico";  // differs in case only
  EXPECT_EQ(DbFieldToTaskItem(&t, 1), 0);
  EXPECT_EQ(TaskItemToDbField(nullptr, 1), 0xFFFF);
}

// An abort left by an earlier action stops the walk that fills the names;
// the names are then left unbuilt and the item has no DB field, the process
// goes on.
TEST_F(TaskFixture, AnAbortLeftSetLeavesTheNamesUnbuiltWithoutAHalt) {
  TaskBuilder b;
  b.Field("ICO", 'C', 8).Field("OBRAT", 'I').Field("X", 'I');
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  ASSERT_EQ(DataErrorText, "");
  TaskAbort = 1;
  BuildItemNames(t);
  EXPECT_FALSE(t.HasItemNames);
  EXPECT_EQ(TaskItemToDbField(&t, 2), 0xFFFF);
  TaskAbort = 0;
  EXPECT_EQ(TaskItemToDbField(&t, 2), 2);
}

TEST_F(TaskFixture, TooManyItemNamesGiveText) {
  TaskBuilder b;
  b.Field("A", 'I');
  TTaskRec& t = Make(b);
  LoadDescription(t, true);
  t.Descr.Blocks[0][itemoff::kCountS] = 0x40;  // S = 30016
  t.Descr.Blocks[0][itemoff::kCountS + 1] = 0x75;
  std::unique_ptr<TItemNameTable> table;
  AllocItemNameTable(table, t);
  EXPECT_FALSE(table);
  EXPECT_EQ(DataErrorText, Cz("Příliš velký počet polí a relačních polí v úloze. Je/Může být (30017/30000)"));
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST_F(TaskFixture, StructureFromTkdOrNothing) {
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "pom";
  t->State = kTaskInitialized;
  t->DataSpec = dir.path() + "pom";
  // Neither a record description nor data, as a complex or as a table: the
  // activation stops and says for which task.
  for (bool tkFlag : {true, false}) {
    LoadTaskStructure(*t, tkFlag);
    EXPECT_EQ(TaskAbort, 1);
    EXPECT_EQ(DataErrorText, Cz("Chyba při generování tabulky polí primárního souboru úlohy pom")) << tkFlag;
    EXPECT_EQ(t->DataKind, kDataNone);
    EXPECT_FALSE(t->FieldTable);
    TaskAbort = 0;
    DataErrorText.clear();
  }

  // A data file without description.
  testkit::WriteWholeFile(dir.path() + "pom.tk3", std::string(21, '\0'));
  LoadTaskStructure(*t, true);
  EXPECT_EQ(DataErrorText, dir.path() + "pomtk3" + Cz("- chybí .TKD i popis .SSD."));
  DataErrorText.clear();

  // With a description file: data kind 3.
  TKeyTable keys;
  keys.Keys[0].Description = "KOD";
  TDbFieldTable fields;
  fields.Fields.resize(2);
  fields.Fields[0].Name = "KOD";
  fields.Fields[0].Type = 'C';
  fields.Fields[0].Length = 6;
  fields.Fields[0].Offset = 4;
  fields.Fields[1].Name = "X";
  fields.Fields[1].Type = 'B';
  fields.Fields[1].Offset = 10;
  WriteComplexDescription(dir.path() + "pom.tkd", &keys, &fields);
  LoadTaskStructure(*t, true);
  ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(t->DataKind, kDataTkdOnly);
  EXPECT_EQ(t->State, kTaskStructTkd);
  ASSERT_TRUE(t->FieldTable);
  EXPECT_EQ(t->FieldTable->Count(), 2);
  EXPECT_EQ(t->KeyTable->Count, 1);
}

// A task that takes its structure from the data's description makes its
// record as long as the description lays it out: a description with a
// field far past any record is refused with a text before the task makes
// a record of gigabytes for it.
TEST_F(TaskFixture, StructureFromATkdWithAFieldFarPastAnyRecordIsRefusedWithAText) {
  TTaskRec* t = nullptr;
  AppendActiveTask(t);
  t->Name = "pom";
  t->State = kTaskInitialized;
  t->DataSpec = dir.path() + "pom";
  testkit::WriteWholeFile(dir.path() + "pom.tk3", std::string(21, '\0'));
  TKeyTable keys;
  keys.Keys[0].Description = "KOD";
  TDbFieldTable fields;
  fields.Fields.resize(2);
  fields.Fields[0] = {.Name = "KOD", .Type = 'C', .Offset = 4, .Length = 6};
  fields.Fields[1] = {.Name = "X", .Type = 'C', .Offset = 0x7FFFFF00, .Length = 200};
  WriteComplexDescription(dir.path() + "pom.tkd", &keys, &fields);
  ASSERT_TRUE(DataErrorText.empty());
  LoadTaskStructure(*t, true);
  EXPECT_EQ(ShownText(DataErrorText), Cz("Soubor ") + dir.path() + Cz("pom.tkd je zřejmě poškozen."));
  EXPECT_LE(t->RecordLength, 4 + int64_t(kMaxFieldCount) * 255 + kMaxFieldCount);
}

}  // namespace
}  // namespace qvo
