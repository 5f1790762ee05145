#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <unistd.h>

#include "common/failure.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "common/chars.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "db/dbfcursor.h"
#include "tasks/attach.h"
#include "tasks/batchlocks.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemvalues.h"
#include "tasks/langport.h"
#include "tasks/links.h"
#include "tasks/record.h"
#include "tasks/record_port.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "tasks/taskflush.h"
#include "tasks/tests/task_data_fixture.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"
#include "testkit/dbf_headers.h"
#include "testkit/hex.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

// Task A reads NAZEV and HODN of task B (a TK3 complex keyed by KOD) by its
// own ICO, three relation items on one key.
class LinkedPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testfix::StartTaskData());
    TaskAbort = 0;
  }
  void TearDown() override {
    ResetLangPort();
    UninstallTasks(true, true);
    testfix::StopTaskData();
  }

  // Task B of the builder's items with key 1 on Key, its complex opened new
  // in the temp folder; null where that failed.
  TDataComplex* OpenB(const TaskBuilder& b, const std::string& key) {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "b";
    t->DataPath = dir.path() + "b";
    if (!testfix::DescribeTk3Task(*t, b, key, false)) return nullptr;
    t->Complex = std::make_unique<TDataComplex>();
    InitComplexHandle(t->Complex.get());
    t->State = kTaskActiveAside;
    t->ReloadNeeded = 1;  // a new record starts blank
    SetCurrentTask(t);
    OpenDataComplex(t->Complex.get(), dir.path() + "b;", false, "", "", false);
    return DataErrorText.empty() ? t->Complex.get() : nullptr;
  }

  void MakeB(int records, const std::string& key = "KOD") {
    TaskBuilder b;
    b.Field("kod", 'C', 4);
    b.Field("nazev", 'C', 20);
    b.Field("hodn", 'I');
    TDataComplex* c = OpenB(b, key);
    ASSERT_TRUE(c) << Cp1250ToUtf8(DataErrorText);
    for (int i = 1; i <= records; ++i) {
      NewRecord(c);
      char kod[8], naz[24];
      std::snprintf(kod, sizeof kod, "%04d", i);
      std::snprintf(naz, sizeof naz, "nazev %-14d", i);
      int32_t v = i * 10;
      ASSERT_TRUE(PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>(kod)) &&
                  PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(naz)) &&
                  PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(&v)))
          << Cp1250ToUtf8(DataErrorText);
    }
    PostRecord(c);
    CommitComplex(c);
    ASSERT_EQ(DataErrorText, "");
    ASSERT_EQ(RecCount(c), records);
  }

  // Task B keyed by KOD + NEPLATIPO with its validity test on: code 0001
  // twice (jaro until May, podzim from June), 0002 once (cerven).
  void MakeValidityB() {
    TaskBuilder bb;
    bb.Field("platiod", 'C', 7);
    bb.Field("kod", 'C', 4);
    bb.Field("nazev", 'C', 10);
    bb.Field("hodn", 'I');
    bb.Field("neplatipo", 'C', 7);
    TDataComplex* c = OpenB(bb, "KOD+NEPLATIPO");
    ASSERT_TRUE(c) << Cp1250ToUtf8(DataErrorText);
    struct Row {
      std::string platiod, kod, nazev;
      int32_t hodn;
      std::string neplatipo;
    };
    const std::vector<Row> rows = {{"1090101", "0001", "jaro      ", 11, "1090531"},
                                   {"1090601", "0001", "podzim    ", 12, "1091231"},
                                   {"1090610", "0002", "cerven    ", 21, "1091231"}};
    for (const Row& r : rows) {
      NewRecord(c);
      ASSERT_TRUE(PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>(r.platiod.data())) &&
                  PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(r.kod.data())) &&
                  PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(r.nazev.data())) &&
                  PutComplexFieldValue(c, 4, reinterpret_cast<const uint8_t*>(&r.hodn)) &&
                  PutComplexFieldValue(c, 5, reinterpret_cast<const uint8_t*>(r.neplatipo.data())));
    }
    PostRecord(c);
    CommitComplex(c);
    ASSERT_EQ(RecCount(c), 3);
    c->ValidityTest = true;
  }

  // One linked item of A: the item, the field of B it reads and the byte
  // of that field it starts at (0 leaves the builder's).
  struct Link {
    uint16_t item, field, from = 0;
  };

  // Task A of the builder's items on a 32-byte record, active and current,
  // each link reading B by the fetch mode (0 key search, 1 at the validity
  // reference date).
  void MakeLinkedA(const TaskBuilder& b, std::initializer_list<Link> links, uint8_t mode) {
    AppendActiveTask(a);
    a->State = kTaskActive;
    a->Name = "a";
    b.Build(a->Descr);
    a->Descr.PrepareBindings();
    auto& block = a->Descr.Blocks[0];
    for (const Link& l : links) {
      const size_t rec = size_t(a->Descr.Item(l.item).Offset);
      platform::LePutU16(block.data() + rec + 20, l.field);
      block[rec + 165] = mode;
      if (l.from) platform::LePutU16(block.data() + rec + 127, l.from);
    }
    a->RecordBuffer.assign(32, ' ');
    a->RecordLength = 32;
    a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
    ASSERT_TRUE(BindItemAddresses(*a));
    for (const Link& l : links) a->Descr.Binding(l.item).LinkTaskNo = 1;
    a->IndexDefs = {1, 0};
    a->IndexDefCount = 1;
    a->Complex = std::make_unique<TDataComplex>();
    InitComplexHandle(a->Complex.get());
    BindRelationIndexes(*a);
    ASSERT_EQ(DataErrorText, "");
    SetCurrentTask(a);
  }

  // Task A with its description loaded (record and field table from the
  // items), each link reading B by the builder's fetch mode; Patch edits
  // the description block before it is loaded.
  void LoadLinkedA(const TaskBuilder& b, std::initializer_list<Link> links,
                   const std::function<void(std::vector<uint8_t>&)>& patch = {}) {
    AppendActiveTask(a);
    a->State = kTaskInitialized;
    a->Name = "a";
    b.Build(a->Descr);
    a->Descr.PrepareBindings();
    auto& block = a->Descr.Blocks[0];
    for (const Link& l : links) platform::LePutU16(block.data() + a->Descr.Item(l.item).Offset + 20, l.field);
    if (patch) patch(block);
    MakeZeroFieldTable(*a);
    LoadDescription(*a, true);
    ASSERT_EQ(DataErrorText, "");
    a->RecordBuffer.assign(size_t(a->RecordLength), ' ');
    a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
    ASSERT_TRUE(BindItemAddresses(*a));
    for (const Link& l : links) a->Descr.Binding(l.item).LinkTaskNo = 1;
    a->IndexDefs = {1, 0};
    a->Complex = std::make_unique<TDataComplex>();
    InitComplexHandle(a->Complex.get());
    BindRelationIndexes(*a);
    ASSERT_EQ(DataErrorText, "");
    a->State = kTaskActive;
    SetCurrentTask(a);
    a->RefreshAll = 0;
  }

  void MakeA() {
    TaskBuilder b;
    b.Field("ico", 'C', 4);
    const uint16_t key = b.LastItem();
    b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 20, 0, key);
    b.Relation('R', "HOD", "B.HODN", "b", 'I', 0, 0, key);
    b.Relation('R', "NAZ2", "B.NAZEV", "b", 'C', 5, 0, key);
    // Linked fields: NAZEV (2), HODN (3), NAZEV from its third byte.
    MakeLinkedA(b, {{uint16_t(key + 1), 2}, {uint16_t(key + 2), 3}, {uint16_t(key + 3), 2, 3}}, 0);
  }

  // Task C, a dBASE-style table of 30 records (KOD 0001…, NAZ "tab N")
  // with its indexes, attached; the first index comes with the table, the
  // others from MoreIndexes, and the records are written through the table
  // cursor so that every index holds their keys.
  void MakeTableC(const std::vector<std::string>& indexes, const std::function<void()>& moreIndexes = {}) {
    ASSERT_EQ(testfix::WriteKodTable(dir / "c.dbf", dir / indexes.front(), 10), 0);
    if (moreIndexes) {
      ASSERT_NO_FATAL_FAILURE(moreIndexes());
    }
    {
      TDbfCursor cur;
      cur.OpenTable(dir / "c.dbf");
      for (const std::string& ix : indexes) cur.AddIndex(dir / ix);
      ASSERT_EQ(DataErrorText, "");
      for (int i = 1; i <= 30; ++i) {
        cur.NewRecord();
        char rec[16];
        std::snprintf(rec, sizeof rec, "%04dtab %-6d", i, i);
        std::memcpy(cur.RecordBuffer() + 1, rec, 14);
        cur.MarkModified();
      }
      cur.Reread();
      cur.Done();
      ASSERT_EQ(DataErrorText, "");
    }
    TTaskRec* c = testfix::AddTableTask("c", dir, "c", 15);
    c->DataPath = dir / "c";
    AttachTaskDatabases();
    ASSERT_EQ(DataErrorText, "");
  }

  // Task b whose records name their parent by KOD, with relation item 5
  // reading the parent's NAZEV from b's own data through key 1 (KOD; key 2
  // is NAZEV): records 0001 otec, 0002 syn (of 0001), 0003 vnuk (of 0002);
  // the task active and current.
  void MakeOwnLinked(TTaskRec*& t) {
    TaskBuilder b;
    b.Field("kod", 'C', 4);      // 2
    b.Field("nazev", 'C', 20);   // 3
    b.Field("nadr", 'C', 4);     // 4
    b.Relation('R', "NADNAZ", "B.NAZEV", "b", 'C', 20, 0, 4);  // 5
    AppendActiveTask(t);
    t->State = kTaskInitialized;
    t->Name = "b";
    t->DataPath = dir.path() + "b";
    {
      TTaskDescription scratch;
      b.Build(scratch);
    }
    t->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
    ASSERT_TRUE(testfix::DescribeTk3Task(*t, b, "KOD", false)) << Cp1250ToUtf8(DataErrorText);
    t->KeyTable->Keys[1].Description = "NAZEV";
    t->KeyTable->Count = 2;
    ParseKeyDescriptions(*t->KeyTable, *t->FieldTable, t->Name);
    ASSERT_EQ(DataErrorText, "");
    t->Complex = std::make_unique<TDataComplex>();
    InitComplexHandle(t->Complex.get());
    t->State = kTaskActiveAside;
    t->ReloadNeeded = 1;
    SetCurrentTask(t);
    OpenDataComplex(t->Complex.get(), dir.path() + "b;", false, "", "", false);
    ASSERT_EQ(DataErrorText, "");
    TDataComplex* c = t->Complex.get();
    platform::LePutU16(t->Descr.Blocks[0].data() + t->Descr.Item(5).Offset + 20, 2);
    t->Descr.Binding(5).LinkTaskNo = 1;
    t->IndexDefs = {1, 0};
    const char* rows[3][3] = {{"0001", "otec                ", "    "},
                              {"0002", "syn                 ", "0001"},
                              {"0003", "vnuk                ", "0002"}};
    for (auto& r : rows) {
      NewRecord(c);
      for (int f = 0; f < 3; ++f) ASSERT_TRUE(PutComplexFieldValue(c, f + 1, reinterpret_cast<const uint8_t*>(r[f])));
    }
    PostRecord(c);
    CommitComplex(c);
    BindRelationIndexes(*t);
    ASSERT_EQ(DataErrorText, "");
    t->State = kTaskActive;
    SetCurrentTask(t);
  }

  void Move(const char* ico) {
    std::copy(ico, ico + 4, a->RecordBuffer.begin() + 4);
    RefreshLinkedData(true);
    ASSERT_EQ(DataErrorText, "");
  }
  std::string Rel(size_t from, size_t n) const {
    return std::string(a->RelBuffer.begin() + long(from), a->RelBuffer.begin() + long(from + n));
  }
  int32_t Hod(size_t at = 20) const { return platform::LeGetI32(a->RelBuffer.data() + at); }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  TTaskRec* a = nullptr;
};

TEST_F(LinkedPackage, MovingThroughARefreshesFromTheLinkedComplex) {
  MakeB(1000);
  MakeA();
  EXPECT_EQ(ActiveTask(1)->Name, "b");

  Move("0005");
  EXPECT_EQ(Rel(0, 20), "nazev 5             ");
  EXPECT_EQ(Hod(), 50);
  EXPECT_EQ(Rel(24, 5), "zev 5");  // from the linked field's third byte

  Move("1000");
  EXPECT_EQ(Rel(0, 20), "nazev 1000          ");
  EXPECT_EQ(Hod(), 10000);

  Move("9999");  // no such record: the markers
  EXPECT_EQ(Rel(0, 20), "?" + std::string(19, ' '));
  EXPECT_EQ(Hod(), -2147483647);

  Move("    ");  // an empty key: blanks and zeros
  EXPECT_EQ(Rel(0, 20), std::string(20, ' '));
  EXPECT_EQ(Hod(), 0);
}

TEST_F(LinkedPackage, DescendingKeyIsSearchedWithComplementedBytes) {
  MakeB(30, "KOD\\");
  MakeA();
  Move("0012");
  EXPECT_EQ(Rel(0, 20), "nazev 12            ");
  // The index holds the key's bytes complemented.
  const std::string k = CurrentKeyValue(ActiveTask(1)->Complex.get());
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(uint8_t(k[0]), uint8_t(~uint8_t(MakeSortKey("0", true)[0])));
  Move("0031");
  EXPECT_EQ(Rel(0, 20), "?" + std::string(19, ' '));
}

TEST_F(LinkedPackage, DependentValuesFollowTheFetch) {
  MakeB(20);
  MakeA();
  // The first relation item (NAZ, item 3) has dependent values: its first
  // five bytes go to record offset 20 (and to the shadow record).
  const TDescrItem& it = a->Descr.Item(3);
  a->Descr.Blocks[0][size_t(it.Offset) + 2] = 4;
  a->LinkOptA = 1;
  a->LinkOptB = 1;  // A has a relation buffer
  std::vector<uint8_t> dep(18, 0);
  platform::LePutU16(dep.data(), 3);
  dep[2] = 'C';
  dep[3] = 2;  // from the relation buffer
  platform::LePutI32(dep.data() + 4, 0);
  platform::LePutI32(dep.data() + 12, 20);
  platform::LePutU16(dep.data() + 16, 5);
  a->LinkDeps = dep;
  a->LinkDepCount = 1;
  ShadowRecord.assign(32, 0);
  ShadowActive = true;
  Move("0007");
  ShadowActive = false;
  EXPECT_EQ(std::string(a->RecordBuffer.begin() + 20, a->RecordBuffer.begin() + 25), "nazev");
  EXPECT_EQ(std::string(ShadowRecord.begin() + 20, ShadowRecord.begin() + 25), "nazev");
  Move("0099");  // not found: cleared
  EXPECT_EQ(std::string(a->RecordBuffer.begin() + 20, a->RecordBuffer.begin() + 25), "     ");
  EXPECT_EQ(ShadowRecord[20], 'n');  // only while the shadow is active
}

TEST_F(LinkedPackage, LinkMarksSaveIndexSearches) {
  MakeB(50);
  MakeA();
  Move("0007");
  // Three items on one key: the first searches from where the complex stood,
  // the second from the found record, the third is served from its mark.
  LinkSeekCount = 0;
  Move("0008");
  EXPECT_EQ(LinkSeekCount, 2u);
  // Refreshed again on the same record: one search for all three.
  LinkSeekCount = 0;
  RefreshLinkedData(true);
  EXPECT_EQ(LinkSeekCount, 1u);
  EXPECT_EQ(Hod(), 80);
}

TEST_F(LinkedPackage, AnEditRefetchesOnlyTheItemsKeyedByIt) {
  MakeB(20);
  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 20, 0, 2);
  b.Field("ico2", 'C', 4);
  b.Relation('R', "HOD", "B.HODN", "b", 'I', 0, 0, 4);
  ASSERT_NO_FATAL_FAILURE(LoadLinkedA(b, {{3, 2}, {5, 3}}));
  const int32_t ico2 = a->FieldTable->Fields[1].Offset;
  std::copy_n("0003", 4, a->RecordBuffer.begin() + 4);
  std::copy_n("0004", 4, a->RecordBuffer.begin() + ico2);
  RefreshLinkedData(true);
  EXPECT_EQ(Rel(0, 9), "nazev 3  ");
  EXPECT_EQ(platform::LeGetI32(a->RelBuffer.data() + 20), 40);

  // The on-line checks of this task run: editing ICO (DB field 1) fetches
  // NAZ again and leaves HOD as it was.
  LangPort().OnlineChecksRunning = [] { return true; };
  LangPort().OnlineCheckTaskNo = [this] { return FindActiveTaskNo(a); };
  std::copy_n("0005", 4, a->RecordBuffer.begin() + 4);
  std::copy_n("0006", 4, a->RecordBuffer.begin() + ico2);
  LinkSeekCount = 0;
  RefreshLinkedDataAfterEdit(true, 1, 3);
  EXPECT_EQ(LinkSeekCount, 1u);
  EXPECT_EQ(Rel(0, 9), "nazev 5  ");
  EXPECT_EQ(platform::LeGetI32(a->RelBuffer.data() + 20), 40);
  // While linked data are being refreshed the whole description is.
  std::copy_n("0007", 4, a->RecordBuffer.begin() + ico2);
  RefreshingLinks = true;
  RefreshLinkedDataAfterEdit(true, 1, 3);
  RefreshingLinks = false;
  EXPECT_EQ(platform::LeGetI32(a->RelBuffer.data() + 20), 70);
  std::copy_n("0006", 4, a->RecordBuffer.begin() + ico2);
  // Without the on-line checks the whole description is refreshed.
  ResetLangPort();
  RefreshLinkedDataAfterEdit(true, 1, 3);
  EXPECT_EQ(platform::LeGetI32(a->RelBuffer.data() + 20), 60);
}

// A relation keyed by another relation item: an edit of the code refetches
// the relation keyed by the code and then the one keyed by that relation,
// which would otherwise go on showing the text of the code before. A
// relation keyed by a field not edited keeps its value.
TEST_F(LinkedPackage, AnEditRefetchesARelationKeyedByARelationItRefetched) {
  MakeB(20);
  TaskBuilder b;
  b.Field("ico", 'C', 4);                                 // 2
  b.Relation('R', "KOD", "B.KOD", "b", 'C', 4, 0, 2);     // 3
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 20, 0, 3);  // 4, keyed by the relation 3
  b.Field("ico2", 'C', 4);                                // 5
  b.Relation('R', "HOD", "B.HODN", "b", 'I', 0, 0, 5);    // 6
  ASSERT_NO_FATAL_FAILURE(LoadLinkedA(b, {{3, 1}, {4, 2}, {6, 3}}));
  const int32_t ico2 = a->FieldTable->Fields[1].Offset;
  std::copy_n("0003", 4, a->RecordBuffer.begin() + 4);
  std::copy_n("0004", 4, a->RecordBuffer.begin() + ico2);
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(Rel(0, 4), "0003");
  EXPECT_EQ(Rel(4, 20), "nazev 3             ");
  EXPECT_EQ(Hod(24), 40);

  LangPort().OnlineChecksRunning = [] { return true; };
  LangPort().OnlineCheckTaskNo = [this] { return FindActiveTaskNo(a); };
  const std::pair<const char*, const char*> edits[] = {{"0005", "nazev 5             "},
                                                       {"0017", "nazev 17            "}};
  for (const auto& [code, name] : edits) {
    SCOPED_TRACE(code);
    std::copy_n(code, 4, a->RecordBuffer.begin() + 4);
    std::copy_n("0006", 4, a->RecordBuffer.begin() + ico2);
    RefreshLinkedDataAfterEdit(true, 1, 3);
    ASSERT_EQ(DataErrorText, "");
    EXPECT_EQ(Rel(0, 4), code);
    EXPECT_EQ(Rel(4, 20), name);
    EXPECT_EQ(Hod(24), 40);
  }
}

// A relation whose key is built from a prefix item and a key item: an edit
// of what the prefix is made of fetches the relation again, whatever kind
// of item the prefix is and at top level or in a cycle, as an edit of the
// key item does. B's codes 0001..0020 are prefix "000" or "001" + key "7".
struct PrefixKind {
  const char* name;
  std::function<void(TaskBuilder&)> items;  // items 2.. of A
  uint16_t relation, prefix;                // the relation and its prefix item
  std::vector<uint16_t> links;              // relation items and their B fields
  std::vector<uint16_t> fields;
  int repetitions;                          // of the cycle holding them (1: none)
};
void PrintTo(const PrefixKind& k, std::ostream* os) { *os << k.name; }

class KeyPrefixEdit : public LinkedPackage, public ::testing::WithParamInterface<PrefixKind> {};

TEST_P(KeyPrefixEdit, AnEditOfThePrefixRefetchesTheRelation) {
  const PrefixKind& k = GetParam();
  MakeB(20);
  TaskBuilder b;
  k.items(b);
  AppendActiveTask(a);
  a->State = kTaskInitialized;
  a->Name = "a";
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  auto& block = a->Descr.Blocks[0];
  for (size_t i = 0; i < k.links.size(); ++i)
    platform::LePutU16(block.data() + a->Descr.Item(k.links[i]).Offset + 20, k.fields[i]);
  platform::LePutU16(block.data() + a->Descr.Item(k.relation).Offset + 168, k.prefix);
  MakeZeroFieldTable(*a);
  LoadDescription(*a, true);
  ASSERT_EQ(DataErrorText, "");
  a->RecordBuffer.assign(size_t(a->RecordLength), ' ');
  a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
  ASSERT_TRUE(BindItemAddresses(*a));
  for (uint16_t l : k.links) a->Descr.Binding(l).LinkTaskNo = 1;
  a->IndexDefs = {1, 0};
  a->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(a->Complex.get());
  BindRelationIndexes(*a);
  ASSERT_EQ(DataErrorText, "");
  a->State = kTaskActive;
  SetCurrentTask(a);
  a->RefreshAll = 0;

  // DB field 1 is what the prefix is made of (the first repetition's in a
  // cycle), field 2 the key item; a cycle's repetitions follow each other.
  const TDbFieldTable& f = *a->FieldTable;
  const int perRepetition = f.Count() / k.repetitions;
  auto put = [&](int field, const char* text) {
    const TFieldDescr& d = f.Fields[size_t(field - 1)];
    std::copy_n(text, d.Length, a->RecordBuffer.begin() + d.Offset);
  };
  for (int r = 0; r < k.repetitions; ++r) {
    put(1 + r * perRepetition, f.Fields[0].Length == 4 ? "0005" : "000");
    put(2 + r * perRepetition, "7");
  }
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  const int32_t at = a->Descr.RecLong(k.relation, itemoff::kValueOffset);
  const int32_t stride = k.repetitions > 1 ? a->Descr.RecLong(2, itemoff::kCRelStride) : 0;
  for (int r = 0; r < k.repetitions; ++r) EXPECT_EQ(Rel(size_t(at + r * stride), 9), "nazev 7  ") << r;

  LangPort().OnlineChecksRunning = [] { return true; };
  LangPort().OnlineCheckTaskNo = [this] { return FindActiveTaskNo(a); };
  put(1, f.Fields[0].Length == 4 ? "0017" : "001");
  RefreshLinkedDataAfterEdit(true, 1, 3);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(Rel(size_t(at), 9), "nazev 17 ");
}

INSTANTIATE_TEST_SUITE_P(
    ItemKinds, KeyPrefixEdit,
    ::testing::Values(
        PrefixKind{"DataItem",
                   [](TaskBuilder& b) {
                     b.Field("pre", 'C', 3);                                 // 2
                     b.Field("klic", 'C', 1);                                // 3
                     b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 9, 0, 3);   // 4
                   },
                   4, 2, {4}, {2}, 1},
        PrefixKind{"CompositeHoldingIt",
                   [](TaskBuilder& b) {
                     b.Field("pre", 'C', 3);                                 // 2
                     b.Field("klic", 'C', 1);                                // 3
                     b.Composite("vpre", {{2, ""}});                         // 4
                     b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 9, 0, 3);   // 5
                   },
                   5, 4, {5}, {2}, 1},
        // The prefix is a relation item the edit refetched before: the
        // first three characters of the code found by ICO.
        PrefixKind{"RelationRefetchedBefore",
                   [](TaskBuilder& b) {
                     b.Field("ico", 'C', 4);                                 // 2
                     b.Field("klic", 'C', 1);                                // 3
                     b.Relation('R', "KOD", "B.KOD", "b", 'C', 3, 0, 2);     // 4
                     b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 9, 0, 3);   // 5
                   },
                   5, 4, {4, 5}, {1, 2}, 1},
        PrefixKind{"InACycle",
                   [](TaskBuilder& b) {
                     b.Cycle("1", 2);                                        // 2
                     b.Field("pre", 'C', 3);                                 // 3
                     b.Field("klic", 'C', 1);                                // 4
                     b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 9, 0, 4);   // 5
                     b.End();
                   },
                   5, 3, {5}, {2}, 2}),
    [](const ::testing::TestParamInfo<PrefixKind>& i) { return std::string(i.param.name); });

// A relation keyed by a composite item made of ICO reads what the one keyed
// by ICO itself reads, on a move and after an edit.
TEST_F(LinkedPackage, ARelationKeyedByACompositeItemFetchesByItsValue) {
  MakeB(20);
  TaskBuilder b;
  b.Field("ico", 'C', 4);                                        // 2
  b.Composite("klic", {{2, ""}});                                // 3
  b.Relation('R', "NAZV", "B.NAZEV", "b", 'C', 20, 0, 3);        // 4
  b.Relation('R', "NAZD", "B.NAZEV", "b", 'C', 20, 0, 2);        // 5
  ASSERT_NO_FATAL_FAILURE(LoadLinkedA(b, {{4, 2}, {5, 2}}));

  Move("0007");
  EXPECT_EQ(Rel(20, 20), "nazev 7             ");
  EXPECT_EQ(Rel(0, 20), "nazev 7             ");
  Move("0099");
  EXPECT_EQ(Rel(0, 20), "?" + std::string(19, ' '));

  // Editing ICO while the on-line checks run refetches through the
  // composite key too.
  LangPort().OnlineChecksRunning = [] { return true; };
  LangPort().OnlineCheckTaskNo = [this] { return FindActiveTaskNo(a); };
  std::copy_n("0012", 4, a->RecordBuffer.begin() + 4);
  RefreshLinkedDataAfterEdit(true, 1, 3);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(Rel(0, 20), "nazev 12            ");
  EXPECT_EQ(Rel(20, 20), "nazev 12            ");
}

// A relation keyed by a composite item whose one part is a code's text from
// its third character to its end: the key is the code's digits, on a move
// and after an edit.
TEST_F(LinkedPackage, ARelationKeyedByATextPartToTheFieldsEndFetchesByIt) {
  MakeB(20);
  TaskBuilder b;
  b.Field("kod", 'C', 6);                                  // 2
  b.Composite("klic", {{2, ""}});                          // 3
  b.Relation('R', "NAZV", "B.NAZEV", "b", 'C', 20, 0, 3);  // 4
  // The composite's one part is the code from its third character.
  ASSERT_NO_FATAL_FAILURE(LoadLinkedA(b, {{4, 2}}, [this](std::vector<uint8_t>& block) {
    block[size_t(a->Descr.Item(3).Offset) + itemoff::VPart(1) + itemoff::kVPartSubStart] = 3;
  }));
  std::copy_n("AB0007", 6, a->RecordBuffer.begin() + 4);
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(Rel(0, 20), "nazev 7             ");

  LangPort().OnlineChecksRunning = [] { return true; };
  LangPort().OnlineCheckTaskNo = [this] { return FindActiveTaskNo(a); };
  std::copy_n("CD0012", 6, a->RecordBuffer.begin() + 4);
  RefreshLinkedDataAfterEdit(true, 1, 3);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(Rel(0, 20), "nazev 12            ");
}

// A table and its empty index made by Python, the records written through
// the table cursor so that the index holds their keys.
TEST_F(LinkedPackage, ValuesComeFromALinkedDbaseTableThroughItsIndex) {
  ASSERT_NO_FATAL_FAILURE(MakeTableC({"c.ndx"}));

  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "C.NAZ", "c", 'C', 10, 0, 2);
  AppendActiveTask(a);
  a->Name = "a";
  a->DataKind = kDataTk3;
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  testfix::UseIndexFile(*a, 3, "c.ndx");
  platform::LePutU16(a->Descr.Blocks[0].data() + a->Descr.Item(3).Offset + 20, 2);
  a->RecordLength = 21;
  a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
  a->Descr.Binding(3).LinkTaskNo = 1;
  a->IndexDefs = {1, 0};
  a->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(a->Complex.get());
  a->RecordBuffer.assign(21, ' ');
  ASSERT_TRUE(BindItemAddresses(*a));
  a->State = kTaskActive;
  BindRelationIndexes(*a);
  ASSERT_EQ(DataErrorText, "");
  ASSERT_NE(a->Descr.Binding(3).LinkTable, nullptr);
  SetCurrentTask(a);
  Move("0017");
  EXPECT_EQ(Rel(0, 10), "tab 17    ");
  Move("0031");
  EXPECT_EQ(Rel(0, 10), "?         ");
}

// Table C dated: PLATIOD, KOD, NAZ, NEPLATIPO, its dates as text of Length
// 7 ("cyymmdd") or 8 ("yyyymmdd"), code 0001 twice (jaro until May 2009,
// podzim from June), 0002 once (cerven, from 10 June), 0003 expired in
// 2005 (stary); its index c.ndx on Expression. A reads NAZ by its ICO
// through that index by the fetch mode.
struct DatedTableCase {
  int length;
  const char* expression;
  uint8_t mode;
  const char* ico;
  const char* date;  // the validity reference date, "cyymmdd"
  const char* want;
  bool laterFirst = false;  // podzim written before jaro
};

void PrintTo(const DatedTableCase& k, std::ostream* os) {
  *os << "C " << k.length << " " << k.expression << " mode " << int(k.mode) << " " << k.ico << " at " << k.date
      << (k.laterFirst ? " podzim first" : "");
}

class DatedLinkedTable : public LinkedPackage, public ::testing::WithParamInterface<DatedTableCase> {};

TEST_P(DatedLinkedTable, ShowsTheRecordTheKeyNamesValidOnTheDate) {
  const DatedTableCase& k = GetParam();
  const uint8_t l = uint8_t(k.length);
  testkit::WriteWholeFile(dir / "c.dbf",
                          testkit::DbfHeader({{"PLATIOD", 'C', l}, {"KOD", 'C', 4}, {"NAZ", 'C', 10}, {"NEPLATIPO", 'C', l}}));
  const bool dated = std::string(k.expression).find("NEPLATIPO") != std::string::npos;
  testkit::WriteWholeFile(dir / "c.ndx", testkit::NdxHeader(uint16_t(dated ? 4 + l : 4), 20, k.expression));
  auto form = [&](const std::string& cyymmdd) {
    return l == 7 ? cyymmdd : (cyymmdd[0] == '0' ? "19" : "20") + cyymmdd.substr(1);
  };
  {
    TDbfCursor cur;
    cur.OpenTable(dir / "c.dbf");
    cur.AddIndex(dir / "c.ndx");
    ASSERT_EQ(DataErrorText, "");
    std::vector<std::vector<std::string>> rows = {{"1090101", "0001", "jaro      ", "1090531"},
                                                  {"1090601", "0001", "podzim    ", "1091231"},
                                                        {"1090610", "0002", "cerven    ", "1091231"},
                                                  {"1050101", "0003", "stary     ", "1051231"}};
    if (k.laterFirst) std::swap(rows[0], rows[1]);
    for (const auto& r : rows) {
      cur.NewRecord();
      const std::string rec = form(r[0]) + r[1] + r[2] + form(r[3]);
      std::memcpy(cur.RecordBuffer() + 1, rec.data(), rec.size());
      cur.MarkModified();
    }
    cur.Reread();
    cur.Done();
    ASSERT_EQ(DataErrorText, "");
  }
  TTaskRec* c = testfix::AddTableTask("c", dir, "c", 1 + 2 * k.length + 14);
  c->DataPath = dir / "c";
  AttachTaskDatabases();
  ASSERT_EQ(DataErrorText, "");
  ASSERT_TRUE(TaskTable(*c) && TaskTable(*c)->ValidityTest);

  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "C.NAZ", "c", 'C', 10, 0, 2);
  AppendActiveTask(a);
  a->Name = "a";
  a->DataKind = kDataTk3;
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  testfix::UseIndexFile(*a, 3, "c.ndx");
  uint8_t* item = a->Descr.Blocks[0].data() + a->Descr.Item(3).Offset;
  platform::LePutU16(item + 20, 3);  // NAZ
  item[165] = k.mode;
  a->RecordLength = 21;
  a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
  a->Descr.Binding(3).LinkTaskNo = 1;
  a->IndexDefs = {1, 0};
  a->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(a->Complex.get());
  a->RecordBuffer.assign(21, ' ');
  ASSERT_TRUE(BindItemAddresses(*a));
  a->State = kTaskActive;
  BindRelationIndexes(*a);
  ASSERT_EQ(DataErrorText, "");
  SetCurrentTask(a);
  ValidityDate = k.date;
  Move(k.ico);
  EXPECT_EQ(Rel(0, 10), k.want);
}

// Without a date (mode 0) the key's last record; at the date (mode 1) the
// one valid then, a record found by the code alone only while it has not
// expired; over the code alone the code's other records are looked at too,
// whichever of them the index gives first. Only the seven-character dates
// are in the form the search at the date compares PLATIOD in.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatedLinkedTable,
    ::testing::Values(DatedTableCase{7, "KOD+NEPLATIPO", 0, "0001", "1090601", "podzim    "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 0, "0002", "1090601", "cerven    "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 0, "0003", "1090601", "stary     "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 0, "0004", "1090601", "?         "},
                      DatedTableCase{8, "KOD+NEPLATIPO", 0, "0001", "1090601", "podzim    "},
                      DatedTableCase{8, "KOD+NEPLATIPO", 0, "0002", "1090601", "cerven    "},
                      DatedTableCase{8, "KOD+NEPLATIPO", 0, "0004", "1090601", "?         "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0001", "1090531", "jaro      "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0001", "1090601", "podzim    "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0001", "1091231", "podzim    "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0001", "1081215", "?         "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0001", "1100101", "?         "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0002", "1090601", "cerven    "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0002", "1090531", "?         "},
                      DatedTableCase{7, "KOD+NEPLATIPO", 1, "0003", "1090601", "?         "},
                      DatedTableCase{7, "KOD", 1, "0002", "1090601", "cerven    "},
                      DatedTableCase{7, "KOD", 1, "0003", "1090601", "?         "},
                      DatedTableCase{7, "KOD", 1, "0003", "1051130", "stary     "},
                      DatedTableCase{7, "KOD", 1, "0001", "1090531", "jaro      "},
                      DatedTableCase{7, "KOD", 1, "0001", "1090601", "podzim    "},
                      DatedTableCase{7, "KOD", 1, "0001", "1091231", "podzim    "},
                      DatedTableCase{7, "KOD", 1, "0001", "1100101", "?         "},
                      DatedTableCase{7, "KOD", 1, "0001", "1090531", "jaro      ", true},
                      DatedTableCase{7, "KOD", 1, "0001", "1090601", "podzim    ", true},
                      DatedTableCase{7, "KOD", 1, "0001", "1100101", "?         ", true}));

// Two table tasks, the second over the table C (KOD C4, NAZ C10) with its
// index; the second one back.
TTaskRec* AttachTwoTableTasks(const testkit::TempDir& dir) {
  EXPECT_EQ(testfix::WriteKodTable(dir / "c.dbf", dir / "c.ndx", 10), 0);
  EXPECT_EQ(testfix::WriteNazevTable(dir / "n.dbf", 2), 0);
  testfix::AddTableTask("n", dir, "n", 9);
  TTaskRec* table = testfix::AddTableTask("c", dir, "c", 15);
  AttachTaskDatabases();
  EXPECT_EQ(DataErrorText, "");
  EXPECT_NE(TaskTable(*table), nullptr);
  return table;
}

int32_t StoredCount(const std::string& dbf) {
  const std::string raw = testkit::ReadWholeFile(dbf);
  return raw.size() < 8 ? -1 : platform::LeGetI32(reinterpret_cast<const uint8_t*>(raw.data()) + 4);
}

// A table task (no data complex) among the active tasks: the flush of all
// tasks writes its pending record, and the batch start tests that its table
// still exists.
TEST_F(LinkedPackage, FlushingAllTasksWritesATableTasksPendingRecord) {
  TTaskRec* table = AttachTwoTableTasks(dir);
  ASSERT_NE(TaskTable(*table), nullptr);
  TDbfCursor& cur = TaskTable(*table)->Cursor;
  cur.NewRecord();
  std::memcpy(cur.RecordBuffer() + 1, "0001nazev     ", 14);
  cur.MarkModified();
  ASSERT_EQ(StoredCount(dir / "c.dbf"), 0);
  SetCurrentTask(ActiveTask(1));
  FlushAllTaskComplexes();
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  EXPECT_EQ(StoredCount(dir / "c.dbf"), 1);
  // The record is the cursor's current one again, clean.
  EXPECT_EQ(cur.Record.State, 0);
  EXPECT_EQ(cur.Record.RecNo, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cur.RecordBuffer()) + 1, 4), "0001");

  SetCurrentTask(table);
  FlushTaskComplex();
  EXPECT_EQ(DataErrorText, "");
  EXPECT_EQ(StoredCount(dir / "c.dbf"), 1);
}

TEST_F(LinkedPackage, TheBatchStartReportsAMissingTableOfATableTask) {
  TTaskRec* table = AttachTwoTableTasks(dir);
  ASSERT_NE(TaskTable(*table), nullptr);
  bool engine = true;
  std::string name;
  LockTaskSet(engine, name);
  EXPECT_EQ(DataErrorText, "");
  EXPECT_FALSE(engine);
  EXPECT_EQ(name, TaskTable(*table)->Path);
  ASSERT_EQ(::unlink(TaskTable(*table)->Path.c_str()), 0);  // gone behind the program's back
  SetCurrentTask(ActiveTask(1));
  LockTaskSet(engine, name);
  EXPECT_EQ(DataErrorText, TaskTable(*table)->Path + Cz(" neexistuje"));
  EXPECT_EQ(CurrentTask, ActiveTask(1));
  DataErrorText.clear();
}

// Index files of C named by A's items: i1 and i3 on KOD, i4 on NAZ, i2 never
// made (declined). Each item searches its own index: a declined one finds
// nothing and the slots behind it keep their indexes.
TEST_F(LinkedPackage, ADeclinedIndexFileShiftsNoLaterIndex) {
  static const char* kNdx = R"PY(
import struct, sys
keylen = int(sys.argv[3])
item = (8 + keylen + 3) // 4 * 4
ndx = bytearray(512)
struct.pack_into('<iiiHHHH', ndx, 0, 1, 2, 0, keylen, (512 - 8) // item, 0, item)
ndx[24:24 + len(sys.argv[2])] = sys.argv[2].encode()
open(sys.argv[1], 'wb').write(bytes(ndx) + bytes(512))
)PY";
  ASSERT_NO_FATAL_FAILURE(MakeTableC({"i1.ndx", "i3.ndx", "i4.ndx"}, [&] {
    ASSERT_EQ(testkit::RunPython(kNdx, {dir / "i3.ndx", "KOD", "4"}), 0);
    ASSERT_EQ(testkit::RunPython(kNdx, {dir / "i4.ndx", "NAZ", "10"}), 0);
  }));

  TaskBuilder b;
  b.Field("ico", 'C', 4);                                   // 2
  b.Field("jmeno", 'C', 10);                                // 3
  b.Relation('R', "N1", "C.NAZ", "c", 'C', 10, 0, 2);       // 4: i1
  b.Relation('R', "N2", "C.NAZ", "c", 'C', 10, 0, 2);       // 5: i2
  b.Relation('R', "N3", "C.NAZ", "c", 'C', 10, 0, 2);       // 6: i3
  b.Relation('R', "K4", "C.KOD", "c", 'C', 4, 0, 3);        // 7: i4
  AppendActiveTask(a);
  a->Name = "a";
  a->DataKind = kDataTk3;
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  const char* files[4] = {"i1.ndx", "i2.ndx", "i3.ndx", "i4.ndx"};
  for (uint16_t n = 4; n <= 7; ++n) {
    testfix::UseIndexFile(*a, n, files[n - 4]);
    platform::LePutU16(a->Descr.Blocks[0].data() + a->Descr.Item(n).Offset + 20, n == 7 ? 1 : 2);
    a->Descr.Binding(n).LinkTaskNo = 1;
  }
  a->RecordLength = 32;
  a->RecordBuffer.assign(32, ' ');
  a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
  a->IndexDefs = {1, 0};
  a->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(a->Complex.get());
  ASSERT_TRUE(BindItemAddresses(*a));
  a->State = kTaskActive;
  ui.Queue(ui::YesNoAnswer::No);
  BindRelationIndexes(*a);
  ASSERT_EQ(DataErrorText, "");
  ASSERT_EQ(TaskAbort, 0);
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_NE(Cp1250ToUtf8(ui.shown()[0].text).find("i2.ndx neexistuje. Návrat"), std::string::npos);
  SetCurrentTask(a);

  std::copy_n("tab 5     ", 10, a->RecordBuffer.begin() + 8);
  Move("0017");
  EXPECT_EQ(Rel(0, 10), "tab 17    ");
  EXPECT_EQ(Rel(10, 10), "?         ");
  EXPECT_EQ(Rel(20, 10), "tab 17    ");
  EXPECT_EQ(Rel(30, 4), "0005");
}

// B keyed by KOD and the end of each record's validity; A reads NAZEV as
// valid at the reference date (fetch mode 1).
TEST_F(LinkedPackage, ValuesValidAtTheReferenceDateAcrossMonthEdges) {
  TaskBuilder bb;
  bb.Field("platiod", 'C', 7);
  bb.Field("kod", 'C', 4);
  bb.Field("nazev", 'C', 10);
  bb.Field("neplatipo", 'C', 7);
  TDataComplex* c = OpenB(bb, "KOD+NEPLATIPO");
  ASSERT_TRUE(c) << Cp1250ToUtf8(DataErrorText);
  const std::vector<std::vector<std::string>> rows = {
      {"1090101", "0001", "jaro      ", "1090531"},
      {"1090601", "0001", "podzim    ", "1091231"},
      {"1090610", "0002", "cerven    ", "1091231"},
  };
  for (const auto& row : rows) {
    NewRecord(c);
    for (int f = 0; f < 4; ++f)
      ASSERT_TRUE(PutComplexFieldValue(c, f + 1, reinterpret_cast<const uint8_t*>(row[size_t(f)].data())));
  }
  PostRecord(c);
  CommitComplex(c);
  ASSERT_EQ(RecCount(c), 3);
  c->ValidityTest = true;  // PLATIOD first and NEPLATIPO of 7 characters: the attach switches it on

  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  ASSERT_NO_FATAL_FAILURE(MakeLinkedA(b, {{3, 3}}, 1));  // at the validity reference date

  struct Case {
    const char* ico;
    const char* date;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"0001", "1090531", "jaro      "},    // last day of the first record
      {"0001", "1090601", "podzim    "},    // first day of the second
      {"0001", "1091231", "podzim    "},
      {"0001", "1081215", "?         "},    // before any record
      {"0001", "1100101", "?         "},    // after the last
      {"0002", "1090601", "cerven    "},    // valid from later in the same month
      {"0002", "1090531", "?         "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.ico) + " " + k.date);
    ValidityDate = k.date;
    Move(k.ico);
    EXPECT_EQ(Rel(0, 10), k.want);
  }

  // Key search (mode 0) on a validity key: the last record of the key.
  a->Descr.Blocks[0][size_t(a->Descr.Item(3).Offset) + 165] = 0;
  c->ValidityTest = true;
  const std::vector<std::pair<const char*, std::string>> latest = {
      {"0001", "podzim    "}, {"0002", "cerven    "}, {"0003", "?         "}, {"0000", "?         "}};
  for (const auto& [ico, want] : latest) {
    SCOPED_TRACE(ico);
    Move(ico);
    EXPECT_EQ(Rel(0, 10), want);
  }
}

// Linked data whose NEPLATIPO is of no kind a validity date takes (its
// validity test stays off) are read undated at the reference date: the
// record of the code is valid, whatever its NEPLATIPO holds.
class UndatedLinkedPackage : public LinkedPackage,
                             public ::testing::WithParamInterface<std::pair<char, int>> {};

TEST_P(UndatedLinkedPackage, AFetchAtTheReferenceDateTakesTheCodesRecord) {
  const auto [type, length] = GetParam();
  TaskBuilder bb;
  bb.Field("platiod", 'C', 7);
  bb.Field("kod", 'C', 4);
  bb.Field("nazev", 'C', 10);
  bb.Field("neplatipo", type, length);
  TDataComplex* c = OpenB(bb, "KOD");
  ASSERT_TRUE(c) << Cp1250ToUtf8(DataErrorText);
  for (const auto& [kod, nazev] : std::vector<std::pair<std::string, std::string>>{{"0001", "jaro      "},
                                                                                  {"0002", "leto      "}}) {
    NewRecord(c);
    ASSERT_TRUE(PutComplexFieldValue(c, 1, reinterpret_cast<const uint8_t*>("1090101")) &&
                PutComplexFieldValue(c, 2, reinterpret_cast<const uint8_t*>(kod.data())) &&
                PutComplexFieldValue(c, 3, reinterpret_cast<const uint8_t*>(nazev.data())));
  }
  PostRecord(c);
  CommitComplex(c);
  ASSERT_EQ(RecCount(c), 2);
  c->ValidityTest = false;  // as the attach leaves it for such a NEPLATIPO

  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  ASSERT_NO_FATAL_FAILURE(MakeLinkedA(b, {{3, 3}}, 1));  // at the validity reference date

  ValidityDate = "1090315";
  for (const auto& [ico, want] : std::vector<std::pair<const char*, std::string>>{
           {"0002", "leto      "}, {"0001", "jaro      "}, {"0003", "?         "}}) {
    SCOPED_TRACE(ico);
    Move(ico);
    EXPECT_EQ(Rel(0, 10), want);
  }
}

INSTANTIATE_TEST_SUITE_P(NeplatipoKinds, UndatedLinkedPackage,
                         ::testing::Values(std::pair<char, int>{'I', 0}, std::pair<char, int>{'S', 0},
                                           std::pair<char, int>{'O', 0}, std::pair<char, int>{'C', 5}));

// Four relation items read one validity key (mode 0): each takes the last
// record of its code, the later ones served from the first's search; an
// item longer than what its field has left from its start byte takes what
// is left, padded.
TEST_F(LinkedPackage, EveryItemOnAValidityKeyTakesTheFoundRecord) {
  ASSERT_NO_FATAL_FAILURE(MakeValidityB());

  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  b.Relation('R', "HOD", "B.HODN", "b", 'I', 0, 0, 2);
  b.Relation('R', "NAZ2", "B.NAZEV", "b", 'C', 8, 0, 2);
  b.Relation('R', "NAZ3", "B.NAZEV", "b", 'C', 10, 0, 2);
  // NAZ2 and NAZ3 from the third character: 8 are left in NAZEV.
  ASSERT_NO_FATAL_FAILURE(MakeLinkedA(b, {{3, 3}, {4, 4}, {5, 3, 3}, {6, 3, 3}}, 0));
  ValidityDate = "1090701";

  struct Case {
    const char* ico;
    std::string naz;
    int32_t hod;
    std::string naz2, naz3;
  };
  const std::vector<Case> cases = {
      {"0001", "podzim    ", 12, "dzim    ", "dzim      "},
      {"0002", "cerven    ", 21, "rven    ", "rven      "},
      {"0003", "?         ", -2147483647, "?       ", "?         "},
      {"0001", "podzim    ", 12, "dzim    ", "dzim      "},
      {"0001", "podzim    ", 12, "dzim    ", "dzim      "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ico);
    Move(k.ico);
    EXPECT_EQ(Rel(0, 10), k.naz);
    EXPECT_EQ(Hod(10), k.hod);
    EXPECT_EQ(Rel(14, 8), k.naz2);
    EXPECT_EQ(Rel(22, 10), k.naz3);
  }
}

// An item on a validity key served from an earlier search after another
// code was read meanwhile takes its own code's record, not the other one's
// nor the value it had.
TEST_F(LinkedPackage, AnItemOnAValidityKeyAfterAnotherCodeTakesItsOwn) {
  ASSERT_NO_FATAL_FAILURE(MakeValidityB());
  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Field("ico2", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  b.Relation('R', "NAZB", "B.NAZEV", "b", 'C', 10, 0, 3);
  b.Relation('R', "NAZ2", "B.NAZEV", "b", 'C', 10, 0, 2);
  ASSERT_NO_FATAL_FAILURE(MakeLinkedA(b, {{4, 3}, {5, 3}, {6, 3}}, 0));
  ValidityDate = "1090701";
  struct Case {
    const char *ico, *ico2;
    std::string naz, nazb;
  } cases[] = {{"0001", "0002", "podzim    ", "cerven    "},
               {"0002", "0001", "cerven    ", "podzim    "},
               {"0001", "0003", "podzim    ", "?         "}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.ico) + " " + k.ico2);
    std::copy(k.ico2, k.ico2 + 4, a->RecordBuffer.begin() + 8);
    Move(k.ico);
    EXPECT_EQ(Rel(0, 10), k.naz);
    EXPECT_EQ(Rel(10, 10), k.nazb);
    EXPECT_EQ(Rel(20, 10), k.naz);
  }
}

// Two or three items of any kind on one validity key, over codes found and
// missing in every order: each takes the record its code names (a missing
// code the not-found mark), whether it searched or was served by the
// search of the item before it.
TEST_F(LinkedPackage, ItemsSharingAValidityKeyFollowEveryCodeInTurn) {
  ASSERT_NO_FATAL_FAILURE(MakeValidityB());
  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 10, 0, 2);
  b.Relation('Q', "NAZQ", "B.NAZEV", "b", 'C', 10, 0, 2);
  b.Relation('N', "NAZN", "B.NAZEV", "b", 'C', 10, 0, 2);
  ASSERT_NO_FATAL_FAILURE(MakeLinkedA(b, {{3, 3}, {4, 3}, {5, 3}}, 0));
  ValidityDate = "1090701";
  const std::map<std::string, std::string> named = {
      {"0000", "?         "}, {"0001", "podzim    "}, {"0002", "cerven    "}, {"0003", "?         "}, {"    ", ""}};
  const char* order[] = {"0003", "0002", "0000", "0001", "0001", "0003", "0001", "0000", "0002", "0002", "0001"};
  for (const char* ico : order) {
    SCOPED_TRACE(ico);
    Move(ico);
    const std::string& name = named.at(ico);
    EXPECT_EQ(Rel(0, 10), name);
    EXPECT_EQ(Rel(10, 10), name);
    EXPECT_EQ(Rel(20, 10), name);
  }
}

TEST_F(LinkedPackage, IndexNumberBeyondTheKeysIsRefused) {
  MakeB(1);
  TaskBuilder b;
  b.Field("ico", 'C', 4);
  b.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 20, 0, 2);
  AppendActiveTask(a);
  a->Name = "a";
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  a->Descr.Blocks[0][size_t(a->Descr.Item(3).Offset) + itemoff::kIndexNo] = 2;
  a->Descr.Binding(3).LinkTaskNo = 1;
  a->IndexDefs = {1, 0};
  BindRelationIndexes(*a);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Primární TK3/2-komplex úlohy a nemá index č.2.");
}

// A relation to the task's own data (each record names its parent by KOD):
// the value comes from the record found, and the task stays on its own
// record, a new one included, which the search stores first.
TEST_F(LinkedPackage, ARelationToTheTasksOwnDataTakesTheFoundRecordAndKeepsTheOwn) {
  TTaskRec* t = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeOwnLinked(t));
  TDataComplex* c = t->Complex.get();
  GotoRec(c, 3);
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->RelBuffer.data()), 20), "syn                 ");
  EXPECT_EQ(c->RecNo, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->RecordBuffer.data()) + 4, 8), "0003vnuk");

  // A new record being typed stays the task's record.
  NewRecord(c);
  std::copy_n("0004nove                0003", 28, t->RecordBuffer.begin() + 4);
  MarkRecordModified(c);
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->RelBuffer.data()), 20), "vnuk                ");
  EXPECT_EQ(RecCount(c), 4);
  EXPECT_EQ(c->RecNo, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->RecordBuffer.data()) + 4, 8), "0004nove");

  // With no key to search by, a new record is not stored by the refresh.
  NewRecord(c);
  const std::string orphan = "0005" + std::string("bez rodice") + std::string(14, ' ');
  std::copy(orphan.begin(), orphan.end(), t->RecordBuffer.begin() + 4);
  MarkRecordModified(c);
  RefreshLinkedData(true);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(RecCount(c), 4);
  EXPECT_EQ(c->State, 3);
}

// A blank new record whose parent's code the task holds already (as a
// default puts it there, no typing marked): each road that refreshes the
// links reads the parent from b's own data and leaves the task on its new
// record, blank new with what it holds; the next typing and save add it as
// record 4, and record 3 keeps its own values.
struct BlankNewRoad {
  const char* name;
  std::function<void(TDataComplex*)> refresh;
};
void PrintTo(const BlankNewRoad& r, std::ostream* os) { *os << r.name; }

class OwnDataBlankNew : public LinkedPackage, public ::testing::WithParamInterface<BlankNewRoad> {};

TEST_P(OwnDataBlankNew, TheFetchLeavesTheTaskOnItsNewRecord) {
  TTaskRec* t = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeOwnLinked(t));
  TDataComplex* c = t->Complex.get();
  GotoRec(c, 3);
  ASSERT_TRUE(NewRecord(c));
  ASSERT_EQ(c->State, kRecBlankNew);
  std::copy_n("0002", 4, t->RecordBuffer.begin() + 28);
  const std::string held(t->RecordBuffer.begin() + 4, t->RecordBuffer.begin() + 32);
  GetParam().refresh(c);
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->RelBuffer.data()), 20), "syn                 ");
  EXPECT_EQ(c->State, kRecBlankNew);
  EXPECT_EQ(std::string(t->RecordBuffer.begin() + 4, t->RecordBuffer.begin() + 32), held);
  EXPECT_EQ(RecCount(c), 3);

  std::copy_n("0004nova", 8, t->RecordBuffer.begin() + 4);
  MarkRecordModified(c);
  ASSERT_TRUE(PostRecord(c));
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  EXPECT_EQ(RecCount(c), 4);
  GotoRec(c, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->RecordBuffer.data()) + 4, 8), "0003vnuk");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, OwnDataBlankNew,
    ::testing::Values(
        BlankNewRoad{"FullRefresh", [](TDataComplex*) { RefreshLinkedData(true); }},
        BlankNewRoad{"RefreshAfterAnEdit", [](TDataComplex*) { RefreshLinkedDataAfterEdit(true, 4, 3); }},
        // A task program's PUTREC (the new record above) and a GET in an
        // order whose range holds no record: the GET finds nothing and
        // leaves the new record, whose links it refreshes.
        BlankNewRoad{"GetFindingNothingAfterPutrec",
                     [](TDataComplex* c) {
                       SelectKeyAfterWrite(c, 2);
                       const std::string none = MakeSortKey("zzzz", true);
                       SetKeyRange(c, none, none);
                       SeekKey(c, none);
                       ASSERT_TRUE(c->AtEnd);
                       ASSERT_EQ(c->State, kRecBlankNew);
                       RefreshLinkedData(true);
                       EXPECT_EQ(c->KeyNo, 2);
                     }},
        // A second refresh meets the link mark the first one made.
        BlankNewRoad{"RefreshTwice",
                     [](TDataComplex*) {
                       RefreshLinkedData(true);
                       RefreshLinkedData(true);
                     }}),
    [](const ::testing::TestParamInfo<BlankNewRoad>& i) { return std::string(i.param.name); });

// Task C, a dBASE-style table of 30 records keyed by i1.ndx, and task A whose
// relation item 4 reads C's NAZ through i2.ndx, which does not exist yet.
// The question for the missing i2 is answered First; then i2 is added or
// not, and A is bound again (as when the task is put aside or made current
// once more), answering Second if asked.
struct MissingIndexCase {
  const char* name;
  ui::YesNoAnswer first;
  bool added;
  ui::YesNoAnswer second;
  size_t questions;    // asked in all
  bool indexInUse;     // i2 opened in C's cursor
  const char* value;   // item 4 at record 0017
};

void PrintTo(const MissingIndexCase& c, std::ostream* os) { *os << c.name; }

class LinkedPackageMissingIndex : public LinkedPackage, public ::testing::WithParamInterface<MissingIndexCase> {};

TEST_P(LinkedPackageMissingIndex, GoingBackLeavesTheIndexToBeOpenedOrAskedForOnTheNextBinding) {
  const MissingIndexCase& k = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeTableC({"i1.ndx"}));
  TTaskRec* c = ActiveTask(1);

  TaskBuilder b;
  b.Field("ico", 'C', 4);                              // 2
  b.Field("jmeno", 'C', 10);                           // 3
  b.Relation('R', "N2", "C.NAZ", "c", 'C', 10, 0, 2);  // 4: i2
  AppendActiveTask(a);
  a->Name = "a";
  a->DataKind = kDataTk3;
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  testfix::UseIndexFile(*a, 4, "i2.ndx");
  platform::LePutU16(a->Descr.Blocks[0].data() + a->Descr.Item(4).Offset + 20, 2);
  a->Descr.Binding(4).LinkTaskNo = 1;
  a->RecordLength = 32;
  a->RecordBuffer.assign(32, ' ');
  a->RelBuffer.assign(size_t(b.RelBufferLength()), 0);
  a->IndexDefs = {1, 0};
  a->Complex = std::make_unique<TDataComplex>();
  InitComplexHandle(a->Complex.get());
  ASSERT_TRUE(BindItemAddresses(*a));
  a->State = kTaskActive;

  ui.Queue(k.first);
  BindRelationIndexes(*a);
  ASSERT_EQ(DataErrorText, "");
  ASSERT_EQ(ui.shown().size(), 1u);
  ASSERT_EQ(TaskAbort, k.first == ui::YesNoAnswer::No ? 0 : 1);
  TaskAbort = 0;
  if (k.first != ui::YesNoAnswer::No) {
    // Going back aside right after the answer binds without the question,
    // and leaves the index to the next binding.
    const TQuietMissingIndexes quiet;
    BindRelationIndexes(*a);
    EXPECT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(TaskAbort, 0);
    EXPECT_EQ(a->Descr.Binding(4).LinkTable, nullptr);
    EXPECT_EQ(TaskTable(*c)->CursorIndex[0], 0);
  }
  if (k.added) std::filesystem::copy_file(dir / "i1.ndx", dir / "i2.ndx");

  ui.Queue(k.second);
  BindRelationIndexes(*a);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(TaskAbort, 0);
  EXPECT_EQ(ui.shown().size(), k.questions);
  for (const auto& q : ui.shown())
    EXPECT_NE(Cp1250ToUtf8(q.text).find("i2.ndx neexistuje. Návrat"), std::string::npos);
  EXPECT_EQ(TaskTable(*c)->CursorIndex[0] != 0, k.indexInUse);
  SetCurrentTask(a);
  Move("0017");
  EXPECT_EQ(Rel(0, 10), k.value);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LinkedPackageMissingIndex,
    ::testing::Values(
        MissingIndexCase{"BackThenAdded", ui::YesNoAnswer::Yes, true, ui::YesNoAnswer::No, 1, true, "tab 17    "},
        MissingIndexCase{"CancelledThenAdded", ui::YesNoAnswer::Cancelled, true, ui::YesNoAnswer::No, 1, true,
                         "tab 17    "},
        MissingIndexCase{"BackNotAddedThenDeclined", ui::YesNoAnswer::Yes, false, ui::YesNoAnswer::No, 2, false,
                         "?         "},
        MissingIndexCase{"DeclinedThenAdded", ui::YesNoAnswer::No, true, ui::YesNoAnswer::Yes, 1, false,
                         "?         "}),
    [](const ::testing::TestParamInfo<MissingIndexCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qvo
