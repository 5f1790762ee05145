/*
 * Exercises how a task's record description and form map are located and identified, how relation
 * buffers are filled when no linked record is found, and how edit masks are bound to fields. The
 * location tests write small files into a temporary folder, call LocateSsdText and then check the
 * positions, checksums and stamps left in the task record. The other tests fill the task's tables
 * in memory. Errors come back through the global texts DataErrorText and ErrorText, so the cases
 * reset that state before they look at it.
 */
#include <gtest/gtest.h>

#include "common/buftext.h"
#include "common/crc.h"
#include "common/failure.h"
#include "common/settings_keys.h"
#include "db/complex.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "tasks/links.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "tasks/taskreg.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/task_builder.h"
#include "testkit/tsk_reader.h"

namespace qvo {
namespace {

using testkit::TaskBuilder;

// Tasks, record state and failure texts are global, so they are reset before each test and the
// tasks are uninstalled after it. GoogleTest builds a new fixture object per test, which also
// gives each one its own folder.
class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetTaskState();
    ResetRecordState();
    TaskAbort = 0;
  }
  void TearDown() override {
    UninstallTasks(true, true);
    ResetFailureState();
  }
  TTaskRec* NewTask(const std::string& name) {
    TTaskRec* t = nullptr;
    // AppendActiveTask sets t through its reference parameter. The names and paths are filled in
    // after ResetTaskForActivation, so that the reset cannot undo them.
    AppendActiveTask(t);
    ResetTaskForActivation(t);
    t->Name = name;
    t->ModuleName = name;
    t->TaskDir = dir.path();
    t->LibraryPath = dir / (name + ".ssd");
    return t;
  }
  // A form map as it is stored: the same keystream scrambles and
  // unscrambles, so the plain text read through a reader with the
  // module-text key gives the stored form.
  static std::string StoredFormMap(std::string plain) {
    // The reader works on the buffer of plain, which is this function's own copy, so the caller's
    // text stays as it was. The key has to be set before the text is opened and read.
    TBufTextFile mem;
    mem.InitBufMemText(int32_t(plain.size()), plain.data());
    mem.SetBufScrambleKey(ModuleTextKey());
    mem.OpenBufFile(kBufModeReadOnly);
    std::string stored;
    while (mem.HasMoreChars()) stored += mem.NextChar();
    mem.CloseBufFile();
    return stored;
  }
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

// Markers computed apart from the program: -pi rounded to each format.
const char* kPyMarkers = R"PY(
import struct
from fractions import Fraction
from decimal import Decimal, getcontext
getcontext().prec = 60
PI = Fraction(Decimal('3.14159265358979323846264338327950288419716939937510'))
def real48(x):
    # sign, 39-bit mantissa (hidden 1), exponent + 129
    s = 1 if x < 0 else 0
    x = abs(x); e = 0
    while x >= 2: x /= 2; e += 1
    while x < 1: x *= 2; e -= 1
    m = round((x - 1) * 2**39)
    if m == 2**39: m = 0; e += 1
    v = (s << 47) | (m << 8) | (e + 129)
    return v.to_bytes(6, 'little')
def extended(x):
    s = 1 if x < 0 else 0
    x = abs(x); e = 0
    while x >= 2: x /= 2; e += 1
    while x < 1: x *= 2; e -= 1
    m = round(x * 2**63)
    return m.to_bytes(8, 'little') + ((s << 15) | (e + 16383)).to_bytes(2, 'little')
out = b'?' + b' ' * 4
out += struct.pack('<i', -2147483647) + struct.pack('<i', -1) + struct.pack('<q', -9200000000000000000)
out += struct.pack('<d', float(-PI)) + real48(-PI) + struct.pack('<f', float(-PI)) + extended(-PI)
print(out.hex())
)PY";

TEST_F(Links, NotFoundMarkersAreTheBytesComputedApart) {
  TTaskRec* a = NewTask("a");
  TaskBuilder b;
  b.Field("ICO", 'C', 8);
  // The number of the ICO item, which each relation below names as its key.
  const uint16_t key = b.LastItem();
  b.Relation('R', "C1", "B.C", "b", 'C', 5, 0, key);
  b.Relation('R', "I1", "B.I", "b", 'I', 0, 0, key);
  b.Relation('R', "D1", "B.D", "b", 'D', 0, 0, key);
  b.Relation('R', "P1", "B.P", "b", 'P', 0, 0, key);
  b.Relation('R', "O1", "B.O", "b", 'O', 0, 0, key);
  b.Relation('R', "R1", "B.R", "b", 'R', 0, 0, key);
  b.Relation('R', "S1", "B.S", "b", 'S', 0, 0, key);
  b.Relation('R', "X1", "B.X", "b", 'X', 0, 0, key);
  b.Build(a->Descr);
  a->Descr.PrepareBindings();
  a->RecordBuffer.assign(32, ' ');
  // Filled with 0xEE so that a byte RefreshLinkedData leaves unwritten shows up in the comparison.
  a->RelBuffer.assign(size_t(b.RelBufferLength()), 0xEE);
  ASSERT_TRUE(BindItemAddresses(*a)) << Cp1250ToUtf8(DataErrorText);
  a->Complex = std::make_unique<TDataComplex>();  // its linked data were declined: no search
  SetCurrentTask(a);
  RefreshLinkedData(true);
  EXPECT_EQ(DataErrorText, "");
  std::string want;
  ASSERT_EQ(testkit::RunPython(kPyMarkers, {}, &want), 0);
  // The newline is added because Python's print ends its output with one.
  EXPECT_EQ(testkit::HexOf(std::string(a->RelBuffer.begin(), a->RelBuffer.end())) + "\n", want);
  // Bytes 29 to 34 are the R item. Its first byte 0x82 is 130, the exponent 1 plus 129, as pi is
  // about 1.57 * 2; the top bit of the last byte 0xc9 is the minus sign.
  EXPECT_EQ(testkit::HexOf(std::string(a->RelBuffer.begin() + 29, a->RelBuffer.begin() + 35)), "8221a2da0fc9");
}

TEST_F(Links, RecordDescriptionIsFoundBetweenItsBarGroups) {
  struct Case {
    const char* what;
    std::string text;
    bool found;
    std::string error;
  };
  const std::string head = "* mod ;\r\nA C 8\r\n";
  // A bar group needs at least four bars, and five are accepted too. In the first case the run of
  // three is not a group, and the four bars further on do not make up for it: the error still
  // concerns the first group.
  const std::vector<Case> cases = {
      {"three bars", head + "|||\r\nx\r\n||||\r\n", false, "Chybí první skupina (řádka) znaků |"},
      {"four bars", head + "||||\r\nWPOS( abc )\r\n|||||\r\n", true, ""},
      {"no second group", head + "||||\r\nnothing\r\n", false, "Chybí druhá skupina (řádka) znaků |"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    ResetTaskState();
    testkit::WriteWholeFile(dir / "a.ssd", "other text\r\n" + c.text);
    testkit::WriteWholeFile(dir / "ABC.wpo", "form map");
    TTaskRec* a = NewTask("a");
    // The head "* mod ;" is matched by module name, without regard to case or the spaces around
    // it, while the file is still a.ssd after the task.
    a->ModuleName = "MOD";
    EXPECT_EQ(LocateSsdText(*a), c.found);
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText), c.error);
    if (!c.found) continue;
    // "other text\r\n" is 12 bytes, so the head's asterisk lies at offset 12.
    EXPECT_EQ(a->SsdStart, 12);
    // For the "four bars" case the text is 42 bytes, which gives 12 + 42 - 2 = 52; the 2 is the
    // closing line end.
    EXPECT_EQ(a->SsdEnd, int32_t(12 + c.text.size() - 2));  // up to the end of the last bar run
    EXPECT_EQ(a->SsdTextLen, a->SsdEnd - a->SsdStart);
    EXPECT_NE(a->SsdText, 0);
    EXPECT_EQ(a->FormMapStamp[1], 8);  // ABC.wpo read whole
  }
}

// The translator reads record descriptions and form maps through the
// source reader: comments and directives are not part of what identifies
// them, so the same description with them is as current as without.
class LinksThroughTheSourceReader : public Links {
 protected:
  void SetUp() override {
    Links::SetUp();
    testkit::UseSourceReaderForDefinitions();
  }
  // The maker and finder are global, so they are set back to null here and do not reach tests that
  // run without them.
  void TearDown() override {
    SetDefinitionReaderMaker(nullptr);
    SetDefinitionModuleFinder(nullptr);
    Links::TearDown();
  }
};

TEST_F(LinksThroughTheSourceReader, CommentsAndDirectivesLeaveTheIdentificationAsItIs) {
  const std::string plain = "*MOD;\r\nA C 8\r\n||||\r\nWPOS(abc)\r\n||||\r\n";
  const std::string plainMap = "mapa formulare\r\n";
  struct Case {
    const char* what;
    std::string ssd, map;
  };
  // Once the comments and the undefined NIKDY branch are dropped, the second case delivers the
  // same characters as the first. Its commented WPOS(jina) must not be taken for the map name.
  const std::vector<Case> cases = {
      {"plain", plain, plainMap},
      {"with comments and directives",
       "*MOD;\r\n{ pozn\xE1mka }A C 8// koment\xE1\xF8\r\n{$IFDEF NIKDY}B C 2\r\n{$ENDIF}||||\r\n"
       "{ WPOS(jina) }WPOS(abc)\r\n||||\r\n",
       "mapa {jin\xE1 mapa}formulare\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    testkit::WriteWholeFile(dir / "a.ssd", "other text\r\n" + c.ssd);
    testkit::WriteWholeFile(dir / "ABC.wpo", StoredFormMap(c.map));
    TTaskRec* a = NewTask("a");
    a->ModuleName = "MOD";
    ASSERT_TRUE(LocateSsdText(*a)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(a->SsdStart, 12);
    // Positions count bytes of the file as stored, comments included, unlike the checksum below,
    // which covers the delivered text.
    EXPECT_EQ(a->SsdEnd, int32_t(12 + c.ssd.size() - 2));  // behind the last bar run
    // What was delivered from the head to the last bar.
    EXPECT_EQ(a->SsdText, Crc16Buf(plain.substr(0, plain.size() - 2)));
    EXPECT_EQ(a->FormMapStamp[0], Crc16Buf(plainMap));
    // The second stamp value is the stored size, so it differs between the cases (16 and 27 bytes)
    // although the checksum is the same.
    EXPECT_EQ(a->FormMapStamp[1], int32_t(c.map.size()));
  }
  // The head at the recorded place ends with the text (a character of code
  // 0 ends it too) before its ";".
  TTaskRec* a = NewTask("a");
  a->ModuleName = "MOD";
  testkit::WriteWholeFile(dir / "a.ssd", "other text\r\n" + plain);
  // This first call records the place, so the next one goes straight to it instead of searching.
  ASSERT_TRUE(LocateSsdText(*a));
  testkit::WriteWholeFile(dir / "a.ssd", "other text\r\n*MOD" + std::string(1, '\0') + ";" + plain.substr(5));
  EXPECT_FALSE(LocateSsdText(*a));
  EXPECT_EQ(DataErrorText, Cz("Předčasný konec souboru ~") + dir.path() + Cz("a.ssd~."));
}

TEST_F(Links, FormMapIsIdentifiedByItsUnscrambledText) {
  // The key is global and would carry over into later tests, so the old value is kept for the last
  // line.
  const std::string saved = ModuleTextKey();
  SetModuleTextKey("klicproformular");
  // The same keystream scrambles and unscrambles: read the plain text
  // through a reader with the key to get the stored form.
  std::string plain = "WPOS mapa formulare\r\n";
  const std::string stored = StoredFormMap(plain);
  ASSERT_EQ(stored.size(), plain.size());
  // Without this check the test would also pass if the key had no effect and the map were stored
  // plain.
  ASSERT_NE(stored, plain);
  testkit::WriteWholeFile(dir / "MAPA.wpo", stored);
  testkit::WriteWholeFile(dir / "a.ssd", "*A;\nx\n||||\nWPOS(mapa)\n||||\n");
  TTaskRec* a = NewTask("a");
  EXPECT_TRUE(LocateSsdText(*a));
  EXPECT_EQ(a->FormMapStamp[0], Crc16Buf(plain));
  EXPECT_EQ(a->FormMapStamp[1], int32_t(plain.size()));
  SetModuleTextKey(saved);
}

TEST_F(Links, MissingFormMapLeavesNoStampAndAbsentTextIsNoError) {
  TTaskRec* a = NewTask("a");
  EXPECT_FALSE(LocateSsdText(*a));  // no a.ssd: nothing found, no error
  EXPECT_EQ(DataErrorText, "");
  testkit::WriteWholeFile(dir / "a.ssd", "*A;\nx\n||||\nWPOS(nothere)\n||||\n");
  // Preset to non-zero values, so the zeros below prove that the call cleared the stamp. A missing
  // map is tolerated: the description is still found.
  a->FormMapStamp = {1, 2};
  EXPECT_TRUE(LocateSsdText(*a));
  EXPECT_EQ(a->FormMapStamp[0], 0);
  EXPECT_EQ(a->FormMapStamp[1], 0);
  // A map name that leaves the task folder is refused.
  ResetFailureState();
  // Drops the recorded place, so the next call searches the text afresh.
  a->SsdStart = a->SsdEnd = kNoSsdPosition;
  testkit::WriteWholeFile(dir / "a.ssd", "*A;\nx\n||||\nWPOS(../x)\n||||\n");
  EXPECT_FALSE(LocateSsdText(*a));
  EXPECT_NE(DataErrorText, "");
}

TEST_F(Links, RecordedLocationWithAWrongHeadIsForgotten) {
  testkit::WriteWholeFile(dir / "a.ssd", "*A;\nx\n||||\n||||\n");
  TTaskRec* a = NewTask("a");
  ASSERT_TRUE(LocateSsdText(*a));
  // Only the first character changes, so the recorded place still exists but no longer holds a
  // head. The call reports this instead of searching again, and clears the position and checksum.
  testkit::WriteWholeFile(dir / "a.ssd", "?A;\nx\n||||\n||||\n");
  EXPECT_FALSE(LocateSsdText(*a));
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Chyba při skoku na modul ~" + dir.path() + "a.ssd/a~.");
  EXPECT_EQ(a->SsdStart, kNoSsdPosition);
  EXPECT_EQ(a->SsdText, 0);
}

TEST_F(Links, EditMasksAndTheirLimits) {
  int digits = 0, decimals = 0;
  // The comma and the point are not counted: 3 + 3 + 2 gives 8 digits, 2 of them decimals. In
  // "#0.00" the zeros do not count either, which leaves 1 and 0.
  EditMaskDigits("###,##9.99", digits, decimals);
  EXPECT_EQ(digits, 8);
  EXPECT_EQ(decimals, 2);
  EditMaskDigits("#0.00", digits, decimals);
  EXPECT_EQ(digits, 1);
  EXPECT_EQ(decimals, 0);

  struct Case {
    char type;
    std::string mask;
    bool ok;
  };
  // A P mask may have 19 places but not 20, B takes "3" but not "#", and the D mask is accepted
  // with dd.mm.yy but not with DD.MM.RR.
  const std::vector<Case> cases = {
      {'P', std::string(19, '#'), true}, {'P', std::string(20, '#'), false}, {'S', "########", true},
      {'B', "3", true},                  {'B', "#", false},                  {'D', "dd.mm.yy", true},
      {'D', "DD.MM.RR", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ResetFailureState();
    ResetTaskState();
    TTaskRec* a = NewTask("a");
    a->FieldTable = std::make_unique<TDbFieldTable>();
    TFieldDescr f;
    f.Name = "POLE";
    f.Type = c.type;
    f.Length = 4;
    a->FieldTable->Fields.push_back(f);
    // A link table entry is 260 bytes, with the mask's length at byte 4 and its characters from
    // byte 5.
    std::vector<uint8_t> entry(260, 0);
    entry[4] = uint8_t(c.mask.size());
    std::copy(c.mask.begin(), c.mask.end(), entry.begin() + 5);
    a->LinkTable = entry;
    a->LinkCount = 1;
    // A link field is 35 bytes: the name's length, the name itself, and at byte 31 the number,
    // counted from 1, of its link table entry.
    std::vector<uint8_t> lf(35, 0);
    lf[0] = 4;
    std::copy_n("POLE", 4, lf.begin() + 1);
    lf[31] = 1;
    a->LinkFields = lf;
    a->LinkFieldCount = 1;
    BindLinkFields(*a);
    EXPECT_EQ(ErrorText.empty(), c.ok) << Cp1250ToUtf8(ErrorText);
    if (!c.ok && c.type == 'P')
      EXPECT_NE(Cp1250ToUtf8(ErrorText).find("(nutno zkrátit !)"), std::string::npos);
    // Binding replaces the field's length of 4 with the mask's 19 places.
    if (c.ok && c.type == 'P') EXPECT_EQ(a->FieldTable->Fields[0].Length, 19);
  }
}

}  // namespace
}  // namespace qvo
