#include <gtest/gtest.h>

#include <random>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "common/condsym.h"
#include "tasks/attach.h"
#include "tasks/langport.h"
#include "tasks/taskreg.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "common/vectlist.h"
#include "testkit/hex.h"
#include "testkit/module_builder.h"
#include "testkit/process.h"
#include "testkit/tlb_builder.h"

namespace qvo {
namespace {

using testkit::TaskModuleBuilder;
using testkit::TlbBuilder;

// An independent reader of module members, written from the member's tables:
// checks every CRC and prints what it found.
const char* kPyReader = R"PY(
import struct, sys
def crc(d):
    c = 0
    for b in d:
        for i in range(7, -1, -1):
            carry = c & 0x8000
            c = ((c << 1) | ((b >> i) & 1)) & 0xffff
            if carry: c ^= 0x1021
    return c
m = open(sys.argv[1], 'rb').read()
pos = 0
def block(n, s):
    global pos
    size = n * s
    if size == 0: return b''
    data = m[pos:pos + size]
    (stored,) = struct.unpack_from('<H', m, pos + size)
    assert stored == crc(data), 'crc at %d' % pos
    pos += size + 2
    return data
b1 = block(1, 10)
w70, w267, nid, nsym, nst = struct.unpack('<5H', b1)
assert (w70, w267) == (70, 267)
block(nid, 8); block(nsym, 37); block(nst, 264)
h = block(1, 267)
kind = h[8]
name = h[10:10 + h[9]].decode('cp1250')
(reclen,) = struct.unpack_from('<i', h, 66)
(nlinked, nlist, nitems, nblocks, ntexts) = struct.unpack_from('<5H', h, 190)
(textsize,) = struct.unpack_from('<i', h, 204)
(nlabels,) = struct.unpack_from('<H', h, 208)
(labelsize,) = struct.unpack_from('<i', h, 214)
(nlink, nlf, nld, ncnt, in2, m2, nz, nbase, nsheet, nkeys) = struct.unpack_from('<10H', h, 219)
(rel,) = struct.unpack_from('<i', h, 239)
(nform, nlegcol, ncmd) = struct.unpack_from('<3H', h, 252)
(edsize,) = struct.unpack_from('<i', h, 262)
block(nlinked, 32); block(nlist, 2)
items = block(nitems, 9)
entries = block(nblocks, 12)
for i in range(nblocks):
    block(1, struct.unpack_from('<i', entries, 12 * i + 8)[0])
texts = block(ntexts, 5); tbuf = block(1, textsize)
block(nlabels, 6); block(1, labelsize); block(ncmd, 112); block(1, edsize)
block(nlink, 260); block(nlf, 35); block(nld, 18); block(ncnt, 45)
keys = block(nkeys, 62)
if h[70]: block(1, in2)
if h[71]: block(1, m2)
if kind == 9:
    block(nz, 11)
    be = block(nbase, 12)
    for i in range(nbase):
        block(1, struct.unpack_from('<i', be, 12 * i + 8)[0])
if h[243]:
    block(nform, 31); block(nform, 28); block(nform, 18); block(nlegcol, 40)
sheetmask = ''
if nsheet:
    (casesize,) = struct.unpack_from('<i', h, 176)
    block(1, casesize)
    st = block(nsheet, 82)
    for i in range(nsheet):
        e = st[82 * i:82 * i + 82]
        if e[0]:
            mask = block(1, struct.unpack_from('<H', e, 7)[0])
            sheetmask = sheetmask or mask.hex()
        if e[1]: block(1, struct.unpack_from('<H', e, 13)[0])
        if kind == 9:
            block(struct.unpack_from('<H', e, 19)[0], 11)
            nb = struct.unpack_from('<H', e, 25)[0]
            be = block(nb, 12)
            for j in range(nb): block(1, struct.unpack_from('<i', be, 12 * j + 8)[0])
        if e[27]:
            npl = struct.unpack_from('<H', e, 60)[0]
            block(npl, 31); block(npl, 28); block(npl, 18); block(struct.unpack_from('<H', e, 56)[0], 40)
assert pos == len(m), 'trailing bytes'
kinds = ''.join(chr(items[9 * i]) for i in range(nitems))
firstkey = keys[1:1 + keys[0]].decode('cp1250') if nkeys else ''
t1 = ''
if ntexts:
    off, ln = struct.unpack_from('<iB', texts, 0)
    t1 = tbuf[off:off + ln].decode('cp1250')
print(kind, name, reclen, rel, kinds, nkeys, firstkey, t1, nlabels, nsheet, sheetmask)
)PY";

class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    TaskAbort = 0;
    ValidityDate.clear();
  }
  void TearDown() override {
    UninstallTasks(true, true);
    ResetFailureState();
    ModuleTaskServices() = TModuleTaskServices();
  }

  // A one-field module "a" (ICO C 8) with one key and one text.
  static TaskModuleBuilder OneField() {
    TaskModuleBuilder m;
    m.moduleName = "a";
    m.description.Field("ICO", 'C', 8);
    m.keys.push_back({"ICO", 8, 0});
    m.texts.push_back("########");
    m.ssdText = 0x1234;
    m.ssdTextLen = 99;
    return m;
  }

  // A task record of task "a" in Dir, as the set-up leaves it.
  TTaskRec* MakeTask(const std::string& dir, const std::string& name = "a") {
    TTaskRec* t = nullptr;
    AppendActiveTask(t);
    ResetTaskForActivation(t);
    t->Name = name;
    t->ModuleName = "a";
    t->TaskDir = dir;
    t->State = kTaskInitialized;
    // The description's identification as its text gave it.
    t->SsdText = 0x1234;
    t->SsdTextLen = 99;
    return t;
  }

  void WriteLibrary(const std::string& path, const std::string& member9, const std::string& member8 = "",
                    const std::string& memberName = ".a") {
    TlbBuilder lib;
    if (!member9.empty()) lib.Add(4, 9, memberName, member9);
    if (!member8.empty()) lib.Add(4, 8, memberName, member8);
    lib.Write(path);
  }

  // Two insert sheets chosen by ICO ("S1", "S2"); the second has its own
  // IN2 mask and a Z item filling ICO from its base table.
  static void AddSheets(TaskModuleBuilder& m) {
    m.caseFieldNo = 1;
    m.caseFieldName = "ICO";
    m.caseItemNo = 2;
    m.caseValues = {"S1", "S2"};
    m.sheets.resize(2);
    m.sheets[1].in2Mask = std::string(1, '\x05');
    m.sheets[1].zItems.push_back(std::string("C\x08\x01\x00\x00\x01\x00\x00\x00\x00\x00", 11));
    m.sheets[1].baseTables.push_back("12345678");
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(Modules, GoldenBlockOneAndOneFieldHeader) {
  TaskModuleBuilder m = OneField();
  const std::string member = m.Member(9);
  // 70, 267, then no identification items, symbol states or stamps.
  EXPECT_EQ(testkit::HexOf(member.substr(0, 12)), "46000b01000000000000e81f");
  const std::string h = m.Header(9);
  ASSERT_EQ(h.size(), 267u);
  // kind, module name, record length (4 + 8 value bytes + 1 IN flag = 13, at least 21)
  EXPECT_EQ(testkit::HexOf(h.substr(8, 3)), "090161");
  EXPECT_EQ(testkit::HexOf(h.substr(66, 4)), "15000000");
  // Item counts: 2 description items in 1 value block, 1 text, 1 key.
  EXPECT_EQ(testkit::HexOf(h.substr(194, 6)), "020001000100");
  EXPECT_EQ(testkit::HexOf(h.substr(237, 2)), "0100");
}

// A one-field reduced module, byte for byte: block 1 (70, 267, no
// identification items, symbol states or stamps) and its CRC, the header
// (kind 9, name "a", record length 21, 2 items in 1 value block) and its CRC,
// the item descriptors ('*' at 0 and 'D' at 20 of block 1), the value-block
// entry (165 bytes) and the block itself.
TEST_F(Modules, GoldenOneFieldModule) {
  TaskModuleBuilder m;
  m.moduleName = "a";
  m.description.Field("ICO", 'C', 8);
  const std::string golden =
      "46000b01000000000000e81f000000000000000009016100000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000001150000000000002001000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000002000100000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000066d12a000001000000"
      "0000440000010014000000b2f70000000000000000a50000008be2000000000000000000000000000000000100000001"
      "000000010000000200000004000000000000000000430800000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000349434f0000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "3bf7";
  const std::string member = m.Member(9);
  EXPECT_EQ(testkit::HexOf(member), golden);
  testkit::WriteWholeFile(dir / "one", member);
  std::string out;
  ASSERT_EQ(testkit::RunPython(kPyReader, {dir / "one"}, &out), 0) << out;
  EXPECT_EQ(out, "9 a 21 0 *D 0   0 0 \n");
}

TEST_F(Modules, IndependentReaderParsesBothKinds) {
  TaskModuleBuilder m = OneField();
  m.description.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 20, 0, 2);
  m.linkedTable.push_back({"b", -32768, 0});
  m.linkedList.push_back(1);
  m.labels.push_back({7, "Popis"});
  AddSheets(m);
  for (uint8_t kind : {uint8_t(8), uint8_t(9)}) {
    const std::string path = dir / ("m" + std::to_string(kind));
    testkit::WriteWholeFile(path, m.Member(kind));
    std::string out;
    ASSERT_EQ(testkit::RunPython(kPyReader, {path}, &out), 0) << out;
    EXPECT_EQ(out, std::to_string(kind) + " a 21 20 *DR 1 ICO ######## 1 2 05\n");
  }
}

TEST_F(Modules, ReducedModuleIsReadIntoTheTask) {
  TaskModuleBuilder m = OneField();
  WriteLibrary(dir / "a.tlb", m.Member(9));
  TTaskRec* t = MakeTask(dir.path());
  ASSERT_TRUE(LoadTaskModule(*t, 1, false, true)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(t->State, kTaskLoaded);
  EXPECT_EQ(t->Descr.Count(), 2);
  EXPECT_EQ(t->SsdText, 0x1234);
  EXPECT_EQ(t->RecordLength, 21);
  ASSERT_TRUE(t->KeyTable);
  EXPECT_EQ(t->KeyTable->Count, 1);
  EXPECT_EQ(t->KeyTable->Keys[0].Description, "ICO");
  EXPECT_EQ(TaskTextItem(*t, 1), "########");
  EXPECT_TRUE(t->ModuleHeader.empty());  // held only while the module is read
}

TEST_F(Modules, UpperCaseModuleNameInTheHeaderIsTheSameModule) {
  TaskModuleBuilder m = OneField();
  m.moduleName = "A";
  WriteLibrary(dir / "a.tlb", m.Member(9));
  TTaskRec* t = MakeTask(dir.path());
  EXPECT_TRUE(LoadTaskModule(*t, 1, false, true)) << Cp1250ToUtf8(DataErrorText);
}

TEST_F(Modules, UnusableModulesGiveTheNoModuleText) {
  const std::string noModule = " - tato knihovna (nebo některá z podřízených knihoven) neobsahuje použitelný modul pro aktivaci.";
  struct Case {
    const char* what;
    std::string member;
    bool noLibFull;
    bool primary;
  };
  TaskModuleBuilder m = OneField();
  const std::vector<Case> cases = {
      {"member of 276 bytes", m.Member(9).substr(0, 276), false, false},
      {"no library", "", false, false},
      {"full modules forbidden", m.Member(9), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    ResetTaskState();
    std::remove((dir / "a.tlb").c_str());
    if (!c.member.empty()) {
      TlbBuilder lib;
      lib.Add(4, 9, ".a", c.member);
      lib.Add(4, 8, ".a", c.member);
      lib.Write(dir / "a.tlb");
    }
    TTaskRec* t = MakeTask(dir.path(), "_a");
    t->NoLibFull = c.noLibFull;
    EXPECT_FALSE(LoadTaskModule(*t, 1, c.primary, true));
    // The library of task "_a" is "a.tlb".
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), dir.path() + "a.tlb" + noModule);
  }
}

TEST_F(Modules, DamagedBlockAfterTheCurrencyCheckIsReported) {
  TaskModuleBuilder m = OneField();
  std::string member = m.Member(9);
  // The last block (keys) is read only by the load: damage its CRC.
  member.back() ^= 0x55;
  WriteLibrary(dir / "a.tlb", member);
  TTaskRec* t = MakeTask(dir.path());
  EXPECT_FALSE(LoadTaskModule(*t, 1, false, true));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Poškozená TLB-knihovna " + dir.path() + "a.tlb");
  EXPECT_EQ(t->Descr.Count(), 0);  // nothing half-read stays
}

TEST_F(Modules, CraftedContentIsDamageNotAHalt) {
  struct Case {
    const char* what;
    void (*change)(TaskModuleBuilder&);
  };
  const std::vector<Case> cases = {
      {"link dep outside the record", [](TaskModuleBuilder& m) { m.linkDeps.push_back({2, 'C', 1, 500, 0, 4, 8}); }},
      {"link dep with source buffer 0", [](TaskModuleBuilder& m) { m.linkDeps.push_back({2, 'C', 0, 4, 0, 4, 8}); }},
      {"link dep with a bad type letter", [](TaskModuleBuilder& m) { m.linkDeps.push_back({2, 'Q', 1, 4, 0, 4, 8}); }},
      {"link field naming no field text", [](TaskModuleBuilder& m) { m.linkFields.push_back({"ICO", 3}); }},
      {"relation buffer without its option", [](TaskModuleBuilder& m) { m.relBufferLen = 0; m.description.Relation('R', "X", "B.X", "b", 'C', 4); }},
      {"more than 20 keys", [](TaskModuleBuilder& m) { m.keys.resize(21, {"ICO", 8, 0}); }},
      // The counts of the first item that the item names are built on.
      {"a composite value counted that is not there",
       [](TaskModuleBuilder& m) { m.recordPatches.push_back({1, itemoff::kCountV, std::string("\x01\x00", 2)}); }},
      {"one data item too many counted",
       [](TaskModuleBuilder& m) { m.recordPatches.push_back({1, itemoff::kCountT, std::string("\x01\x00", 2)}); }},
      {"a keyed relation without its linked field counted", [](TaskModuleBuilder& m) {
         m.description.Relation('R', "X", "B.X", "b", 'C', 4, 0, 2);
         m.recordPatches.push_back({1, itemoff::kCountL, std::string("\x00\x00", 2)});
       }},
      {"Z item beyond its base table", [](TaskModuleBuilder& m) {
         m.zItems.push_back(std::string("C\x08\x01\x00\x00\x01\x00\x10\x00\x00\x00", 11));
         m.baseTables.push_back(std::string(8, 'x'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    TaskModuleBuilder m = OneField();
    c.change(m);
    WriteLibrary(dir / "a.tlb", m.Member(9));
    TTaskRec* t = MakeTask(dir.path());
    EXPECT_FALSE(LoadTaskModule(*t, 1, false, true));
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Poškozená TLB-knihovna " + dir.path() + "a.tlb");
  }
}

// Each item that says dependent values follow it must have at least one,
// wherever in the table it stands; an item without one is damage.
TEST_F(Modules, ItemsSayingDependentValuesFollowAreReadWithThemInAnyOrderAndRefusedWithoutThem) {
  struct Case {
    const char* what;
    std::vector<uint16_t> items;  // of the dependent values, in table order
    bool read;
  };
  const std::vector<Case> cases = {
      {"in the items' order", {3, 4, 5}, true},
      {"in reverse", {5, 4, 3}, true},
      {"twice for one item", {5, 3, 5, 4}, true},
      {"the middle item without", {5, 3}, false},
      {"the first item without", {4, 5, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    TaskModuleBuilder m = OneField();  // item 2 says nothing follows it
    for (const char* name : {"A", "B", "C"}) m.description.Field(name, 'C', 1, 0, 'D', "", 4);
    for (const uint16_t item : c.items) m.linkDeps.push_back({item, 'C', 1, 4, 0, 5, 1});
    WriteLibrary(dir / "a.tlb", m.Member(9));
    TTaskRec* t = MakeTask(dir.path());
    EXPECT_EQ(LoadTaskModule(*t, 1, false, true), c.read) << Cp1250ToUtf8(DataErrorText);
    if (!c.read) EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Poškozená TLB-knihovna " + dir.path() + "a.tlb");
  }
}

// A link field of the module that names no DB field of the task is the
// module's content, not a broken invariant: its binding is refused in words
// and the program goes on.
TEST_F(Modules, LinkFieldNamingNoDbFieldIsRefusedNotAHalt) {
  TaskModuleBuilder m = OneField();
  m.fieldTexts.push_back("####");
  m.linkFields.push_back({"NENI", 1});
  WriteLibrary(dir / "a.tlb", m.Member(9));
  TTaskRec* t = MakeTask(dir.path());
  t->FieldTable = std::make_unique<TDbFieldTable>();
  TFieldDescr f;
  f.Name = "ICO";
  f.Type = 'C';
  f.Length = 8;
  f.Offset = 4;
  t->FieldTable->Fields.push_back(f);
  LoadTaskModule(*t, 1, false, true);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Ediční maska pro pole NENI nemůže být změněna: pole není v úloze a.");
  EXPECT_EQ(t->FieldTable->Fields[0].Length, 8);
}

TEST_F(Modules, RandomDamageGivesOnlyDamageOrNotCurrent) {
  TaskModuleBuilder m = OneField();
  m.description.Cycle("01", 2).Field("R", 'I').End();
  const std::string good = m.Member(9);
  std::mt19937 rng(12);
  const std::string damaged = Cz("Poškozená TLB-knihovna ");
  const std::string noModule = Cz(" - tato knihovna");
  for (int round = 0; round < 300; ++round) {
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    std::string member = good;
    const int hits = 1 + int(rng() % 4);
    for (int i = 0; i < hits; ++i) member[rng() % member.size()] = char(rng());
    WriteLibrary(dir / "a.tlb", member);
    TTaskRec* t = MakeTask(dir.path());
    if (LoadTaskModule(*t, 1, false, true)) continue;
    EXPECT_TRUE(DataErrorText.rfind(damaged, 0) == 0 || DataErrorText.find(noModule) != std::string::npos)
        << Cp1250ToUtf8(DataErrorText);
  }
}

TEST_F(Modules, StaleLinkedIdentificationShowsOneBoxPerItem) {
  // Task "a" links to "b" and "c"; the stored form-map identification of the
  // second linked task differs.
  TTaskRec* a = MakeTask(dir.path(), "a");
  TTaskRec* b = MakeTask(dir.path(), "b");
  b->ModuleName = "mb";
  b->SsdText = 11;
  b->SsdTextLen = 12;
  TTaskRec* c = MakeTask(dir.path(), "c");
  c->ModuleName = "mc";
  c->SsdText = 21;
  c->SsdTextLen = 22;
  c->FormMapStamp = {5, 6};
  TaskModuleBuilder m = OneField();
  m.linkedTable = {{"b", -32768, 0}, {"c", -32768, 0}};
  m.linkedList = {1, 2};
  m.identItems = {{11, 12}, {21, 22}, {0, 0}, {5, 7}};
  WriteLibrary(dir / "a.tlb", "", m.Member(8));
  EXPECT_FALSE(LoadTaskModule(*a, 1, true, true));
  std::vector<std::string> boxes;
  for (const auto& s : ui.shown()) boxes.push_back(Cp1250ToUtf8(s.text));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("TLB-modul \"mc\" v knihovně " + dir.path() + "c.tlb není aktuální"), std::string::npos)
      << boxes[0];

  // With the right identification the module is current and the linked tasks
  // are recorded.
  ResetFailureState();
  m.identItems[3] = {5, 6};
  WriteLibrary(dir / "a.tlb", "", m.Member(8));
  ASSERT_TRUE(LoadTaskModule(*a, 1, true, true)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(a->State, kTaskActive);
  EXPECT_EQ(a->IndexDefCount, 2);
  EXPECT_EQ(testkit::HexOf(std::string(a->IndexDefs2.begin(), a->IndexDefs2.end())), "02000300");
}

TEST_F(Modules, SheetsComeWithTheReducedModuleAndTheFullOneKeepsThem) {
  TaskModuleBuilder m = OneField();
  AddSheets(m);
  WriteLibrary(dir / "a.tlb", m.Member(9), m.Member(8));
  TTaskRec* t = MakeTask(dir.path());
  ASSERT_TRUE(LoadTaskModule(*t, 1, false, true)) << Cp1250ToUtf8(DataErrorText);
  const TTaskSheets& s = SheetsOf(*t);
  ASSERT_EQ(s.Sheets.size(), 2u);
  EXPECT_EQ(t->HasCase, 1);
  EXPECT_EQ(s.CaseFieldName, "ICO");
  EXPECT_EQ(FindVectItem(&s.CaseValues, 'C', "S2"), 2);
  EXPECT_EQ(s.Sheets[1].In2Mask, std::vector<uint8_t>{0x05});
  EXPECT_EQ(s.Sheets[1].ZCount, 1);
  ASSERT_EQ(s.Sheets[1].BaseTables.size(), 1u);
  EXPECT_EQ(s.Sheets[1].BaseTables[0].size(), 8u);

  // Becoming current reads the full module: the sheets stay, their masks
  // are read again.
  ASSERT_TRUE(LoadTaskModule(*t, 1, true, true)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(t->State, kTaskActive);
  ASSERT_EQ(SheetsOf(*t).Sheets.size(), 2u);
  EXPECT_EQ(SheetsOf(*t).Sheets[1].In2Mask, std::vector<uint8_t>{0x05});
  EXPECT_EQ(SheetsOf(*t).Sheets[1].ZCount, 1);
}

TEST_F(Modules, MembersThatDisagreeOrCarryBadLinksAreRefused) {
  // The full member's keys differ from the reduced one's: damage.
  TaskModuleBuilder m = OneField();
  TaskModuleBuilder other = OneField();
  other.keys[0].length = 9;
  WriteLibrary(dir / "a.tlb", m.Member(9), other.Member(8));
  TTaskRec* t = MakeTask(dir.path());
  ASSERT_TRUE(LoadTaskModule(*t, 1, false, true));
  EXPECT_FALSE(LoadTaskModule(*t, 1, true, true));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Poškozená TLB-knihovna " + dir.path() + "a.tlb");

  // A linked task with a period offset but without its flag: not current.
  ResetFailureState();
  ResetTaskState();
  ResetRecordState();
  TaskModuleBuilder linked = OneField();
  linked.linkedTable = {{"a", 2, 0}};
  linked.linkedList = {1};
  WriteLibrary(dir / "a.tlb", "", linked.Member(8));
  t = MakeTask(dir.path());
  EXPECT_FALSE(LoadTaskModule(*t, 1, true, true));
  EXPECT_NE(Cp1250ToUtf8(DataErrorText).find(" - tato knihovna"), std::string::npos);

  // A relation item naming no entry of the linked-task table.
  ResetFailureState();
  ResetTaskState();
  ResetRecordState();
  TaskModuleBuilder rel = OneField();
  rel.description.Relation('R', "NAZ", "B.NAZEV", "b", 'C', 20, 0, 2);
  rel.linkedTable = {{"zz", -32768, 0}};
  rel.identItems = {{0x1234, 99}, {0, 0}};
  rel.linkedList = {1};
  WriteLibrary(dir / "a.tlb", "", rel.Member(8));
  t = MakeTask(dir.path());
  TTaskRec* zz = MakeTask(dir.path(), "zz");
  zz->PeriodOffset = 5;  // no active task of that name and offset
  EXPECT_FALSE(LoadTaskModule(*t, 1, true, true));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Poškozená TLB-knihovna " + dir.path() + "a.tlb");
}

TEST_F(Modules, DamagedCaseValuesAreDamage) {
  TaskModuleBuilder m = OneField();
  AddSheets(m);
  m.caseValues = {"S1", "S2"};
  std::string member = m.Member(9);
  // The item count of the CASE values (header +180) beyond its contents.
  const size_t header = 12;  // block 1 with its CRC; no identification items
  std::string h = m.Header(9);
  h[180] = 9;
  member.replace(header, 267, h);
  member.replace(header + 267, 2, std::string(1, char(testkit::ModuleCrc16(h) & 0xFF)) +
                                      char(testkit::ModuleCrc16(h) >> 8));
  WriteLibrary(dir / "a.tlb", member);
  TTaskRec* t = MakeTask(dir.path());
  EXPECT_FALSE(LoadTaskModule(*t, 1, false, true));
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Poškozená TLB-knihovna " + dir.path() + "a.tlb");
}

// A relation item may read the task's own statement of another period: it
// is bound to the active task of the entry's name and period offset, never
// to the task itself whatever the offset.
TEST_F(Modules, ARelationToTheTasksOwnOtherPeriodIsBoundToThatPeriodsTask) {
  const std::string savedPeriod = CurrentPeriod;
  struct Case {
    int32_t offset;
    uint16_t bound;  // active task 1 is the task itself, 2 its previous period
  } cases[] = {{-1, 2}, {0, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    CurrentPeriod = "2402";
    TTaskRec* a = MakeTask(dir.path(), "a");
    a->Period = "2402";
    a->PeriodOffset = 0;
    TTaskRec* prev = MakeTask(dir.path(), "a");
    prev->Period = "2401";
    prev->PeriodOffset = -1;
    TaskModuleBuilder m = OneField();
    m.description.Relation('R', "MINULE", "A.ICO", "a", 'C', 8, 0, 2);
    m.linkedTable = {{"a", k.offset, 1}};
    m.linkedList = {1};
    m.identItems = {{0x1234, 99}, {0, 0}};
    WriteLibrary(dir / "a.tlb", "", m.Member(8), "2402.a");
    const bool loaded = LoadTaskModule(*a, 1, true, true);
    CurrentPeriod = savedPeriod;
    ASSERT_TRUE(loaded) << Cp1250ToUtf8(DataErrorText);
    // The currency check took the same task.
    ASSERT_EQ(a->IndexDefs2.size(), 2u);
    EXPECT_EQ(uint16_t(uint8_t(a->IndexDefs2[0]) | uint8_t(a->IndexDefs2[1]) << 8), k.bound);
    uint16_t bound = 0;
    for (uint16_t n = 1; n <= a->Descr.Count(); ++n)
      if (a->Descr.Item(n).Kind == 'R') bound = a->Descr.Binding(n).LinkTaskNo;
    EXPECT_EQ(bound, k.bound);
  }
}

TEST_F(Modules, TranslationPeriodWithoutCurrentPeriodIsRefused) {
  TTaskRec* a = MakeTask(dir.path(), "a");
  MakeTask(dir.path(), "b");
  TaskModuleBuilder m = OneField();
  m.translationPeriod = "0912";
  m.linkedTable = {{"b", 0, 1}};
  m.linkedList = {1};
  WriteLibrary(dir / "a.tlb", "", m.Member(8));
  EXPECT_FALSE(LoadTaskModule(*a, 1, true, true));
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Překlad úlohy proběhl s obdobím 0912 a nyní je instalována bez období.");
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST_F(Modules, LoadedTasksArePutAsideOrMaximizedForGood) {
  TaskModuleBuilder m = OneField();
  WriteLibrary(dir / "a.tlb", m.Member(9), m.Member(8));
  WriteLibrary(dir / "b.tlb", m.Member(9), m.Member(8));
  TTaskRec* a = MakeTask(dir.path(), "a");
  TTaskRec* b = MakeTask(dir.path(), "b");
  for (TTaskRec* t : {a, b}) {
    t->DataKind = kDataTk3;
    t->State = kTaskStructSsd;
  }
  b->MayReduce = 1;  // same period as the current one: kept loaded
  SetCurrentTask(a);
  ActivateLoadedTasks();
  ASSERT_EQ(Cp1250ToUtf8(DataErrorText), "");
  EXPECT_EQ(a->State, kTaskActiveAside);
  EXPECT_EQ(a->Ready, 1);
  EXPECT_EQ(a->Maximized, 0);
  EXPECT_EQ(b->State, kTaskMaximized);
  EXPECT_EQ(b->Maximized, 1);
  EXPECT_EQ(b->LoadFlags[1], 1);
  EXPECT_EQ(CurrentTask, a);  // the current task is put back
  EXPECT_EQ(a->Descr.Count(), 2);
}

TEST_F(Modules, ActivationStopsAtTheFirstTaskWithoutModule) {
  TaskModuleBuilder m = OneField();
  WriteLibrary(dir / "b.tlb", m.Member(9), m.Member(8));
  TTaskRec* a = MakeTask(dir.path(), "a");  // no library
  TTaskRec* b = MakeTask(dir.path(), "b");
  for (TTaskRec* t : {a, b}) {
    t->DataKind = kDataTk3;
    t->State = kTaskStructSsd;
  }
  ActivateLoadedTasks();
  EXPECT_NE(Cp1250ToUtf8(ShownText(DataErrorText)).find("a.tlb - tato knihovna"), std::string::npos);
  EXPECT_EQ(b->State, kTaskStructSsd);  // not reached
  EXPECT_EQ(CurrentTask, a);            // the failing task stays current
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A module found stale makes the task forget where its description lay and
// which text it was, so the next search looks afresh and a linked task's
// stale module cannot pass on an identification it does not carry.
TEST_F(Modules, StaleModuleForgetsTheDescriptionStamp) {
  TaskModuleBuilder m = OneField();
  m.ssdLength = 40;
  TCondSymbol s;
  s.name = "ROCNI";
  s.defined = true;
  m.symbolStates.push_back(s.Serialize());
  WriteLibrary(dir / "a.tlb", m.Member(9));
  bool match = true;
  LangPort().ModuleSymbolsMatch = [&](const std::vector<TCondSymbol>&) { return match; };
  for (bool stale : {false, true}) {
    SCOPED_TRACE(stale);
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    match = !stale;
    TTaskRec* t = MakeTask(dir.path());
    t->SsdStart = 0;
    t->SsdEnd = 40;
    EXPECT_EQ(CheckLinkedTaskModule(*t, 7), !stale);
    EXPECT_EQ(t->SsdText, stale ? 0 : 0x1234);
    EXPECT_EQ(t->SsdTextLen, stale ? 0 : 99);
    EXPECT_EQ(t->SsdStart, stale ? kNoSsdPosition : 0);
    EXPECT_EQ(t->SsdEnd, stale ? kNoSsdPosition : 40);
  }
  ResetLangPort();
}

// The identification items of a library-only task's reduced module are its
// linked tasks': those of another task linked first are not the task's own.
// The task takes only the items of its own entry, and with none keeps what
// it knows, so its module stays current however its code list is known.
TEST_F(Modules, ALibraryOnlyTaskTakesNoOtherLinkedTasksIdentification) {
  struct Case {
    const char* what;
    std::vector<testkit::ModuleLinkedTask> linked;
    std::vector<std::array<int32_t, 2>> items;
    int32_t header;  // the module header's description identification (length 99)
    bool current;
    int32_t taken;   // the task's description identification after the check
  } cases[] = {
      {"a code list alone, its description identified", {{"cis", 0, 1}}, {{0x2e61, 187}, {0, 0}}, 0, true, 0},
      {"a code list alone, not identified", {{"cis", 0, 1}}, {{0, 0}, {0, 0}}, 0, true, 0},
      {"the code list first, the task second", {{"cis", 0, 1}, {"a", 0, 1}}, {{0x2e61, 187}, {0x1234, 99}, {0, 0}, {0, 0}},
       0x1234, true, 0x1234},
      {"the task first, the code list second", {{"a", 0, 1}, {"cis", 0, 1}}, {{0x1234, 99}, {0x2e61, 187}, {0, 0}, {0, 0}},
       0x1234, true, 0x1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaskModuleBuilder m = OneField();
    m.ssdText = c.header;
    m.ssdTextLen = c.header ? 99 : 0;
    m.linkedTable = c.linked;
    m.linkedList.clear();
    for (size_t i = 0; i < c.linked.size(); ++i) m.linkedList.push_back(uint16_t(i + 1));
    m.identItems = c.items;
    WriteLibrary(dir / "a.tlb", m.Member(9));
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    TTaskRec* t = MakeTask(dir.path());
    t->SsdText = 0;
    t->SsdTextLen = 0;
    EXPECT_EQ(CheckLinkedTaskModule(*t, 7), c.current);
    EXPECT_EQ(t->SsdText, c.taken);
    // The structure search finds the module as the currency check does.
    ResetFailureState();
    t->SsdText = 0;
    t->SsdTextLen = 0;
    EXPECT_EQ(FindRecordDescription(*t, false), c.current);
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "");
  }
}

// A task whose description lives only in its library knows no
// identification of its own: its reduced module's identification items give
// it (item 1 the description's, item n + 1 the form map's), and the module
// is current when they are its header's.
TEST_F(Modules, ALibraryOnlyTaskTakesItsIdentificationFromItsReducedModule) {
  TaskModuleBuilder m = OneField();
  m.linkedTable = {{"a", -32768, 0}};
  m.linkedList = {1};
  struct Case {
    std::array<int32_t, 2> description, formMap;
    bool current;
  } cases[] = {
      {{0x1234, 99}, {7, 8}, true},
      {{0x1234, 98}, {7, 8}, false},  // another description's
      {{0, 0}, {0, 0}, false},        // items that identify nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description[1]);
    m.identItems = {c.description, c.formMap};
    WriteLibrary(dir / "a.tlb", m.Member(9));
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    TTaskRec* t = MakeTask(dir.path());
    t->SsdText = 0;
    t->SsdTextLen = 0;
    EXPECT_EQ(CheckLinkedTaskModule(*t, 7), c.current);
    EXPECT_EQ(t->SsdText, c.current ? 0x1234 : 0);
    EXPECT_EQ(t->SsdTextLen, c.current ? 99 : 0);
    EXPECT_EQ(t->FormMapStamp, c.current ? c.formMap : (std::array<int32_t, 2>{0, 0}));
    // The structure search finds the module instead of reporting none.
    ResetFailureState();
    t->SsdText = 0;
    t->SsdTextLen = 0;
    EXPECT_EQ(FindRecordDescription(*t, false), c.current);
    EXPECT_EQ(DataErrorText.empty(), c.current) << Cp1250ToUtf8(DataErrorText);
  }
}

TEST_F(Modules, StoredSymbolStatesAndChangedSourcesMakeTheModuleStale) {
  TaskModuleBuilder m = OneField();
  TCondSymbol s;
  s.name = "ROCNI";
  s.defined = true;
  m.symbolStates.push_back(s.Serialize());
  m.sourceStamps.push_back(std::string(264, '\0'));
  WriteLibrary(dir / "a.tlb", m.Member(9));
  bool match = true, changed = false;
  std::vector<std::string> seen;
  LangPort().ModuleSymbolsMatch = [&](const std::vector<TCondSymbol>& stored) {
    for (const TCondSymbol& x : stored) seen.push_back(x.name);
    return match;
  };
  LangPort().SourcesChanged = [&](const std::vector<uint8_t>&, const std::string&) { return changed; };
  struct Case {
    bool match, changed, fromText, current;
  };
  for (const Case& c : std::vector<Case>{{true, false, true, true},
                                         {false, false, true, false},
                                         {true, true, true, false},
                                         {true, true, false, true}}) {
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    match = c.match;
    changed = c.changed;
    TTaskRec* t = MakeTask(dir.path());
    t->SsdFromText = c.fromText;
    EXPECT_EQ(LoadTaskModule(*t, 1, false, true), c.current) << c.match << c.changed << c.fromText;
  }
  EXPECT_EQ(seen.front(), "ROCNI");
  ResetLangPort();
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

TEST_F(Modules, ActivationWithoutRegisterEntryLeavesBusySet) {
  ResetTaskRegister();
  TTaskRec* t = MakeTask(dir.path(), "x");
  uint8_t busy = 0;
  ActivateTask(t, 0, busy, 1, true, 1, 'A', 1);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Žádná úloha není k dispozici.");
  EXPECT_EQ(busy, 1);

  ResetFailureState();
  TaskRegister.push_back(TTaskRegEntry{"y", "y"});
  busy = 0;
  ActivateTask(t, 0, busy, 1, true, 1, 'A', 1);
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Úloha x nebyla nalezena.");
  EXPECT_EQ(busy, 1);
  ResetTaskRegister();
}

}  // namespace
}  // namespace qvo
