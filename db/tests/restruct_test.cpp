// Structure comparison, record conversion and the restructuring of a
// complex through its opening, with the files it leaves and a run killed at
// several points.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/failure.h"
#include "platform/textname.h"
#include "common/filewrap.h"
#include "common/hooks.h"
#include "common/protokol.h"
#include "common/protokol_print.h"
#include "db/engine.h"
#include "db/engine_files.h"
#include "db/fileops.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/restruct.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "platform/scripted_ui.h"
#include "testkit/print_device.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

namespace qvo {
namespace {

using testfix::Field;

TEST(Restruct, CompareStructuresTable) {
  TDbFieldTable a;
  a.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'I', 4, 10)};
  TKeyTable ka;
  ka.Keys[0].Description = "KOD+CISLO";
  ka.Count = 1;
  ParseKeyDescriptions(ka, a, "x");
  TDbFieldTable b = a;
  TKeyTable kb = ka;
  EXPECT_EQ(CompareStructures(&ka, &kb, &a, &b), 0);
  kb.Keys[0].Description = " kod + Cislo";
  EXPECT_EQ(CompareStructures(&ka, &kb, &a, &b), 0);
  kb.Keys[0].Duplicates = 1;
  EXPECT_EQ(CompareStructures(&ka, &kb, &a, &b), 3);
  kb = ka;
  b.Fields[0].Length = 7;
  EXPECT_EQ(CompareStructures(&ka, &kb, &a, &b), 2);
  b = a;
  b.Fields[1].MaskText = 9;  // not compared
  b.Fields[1].Flags = 2;
  EXPECT_EQ(CompareStructures(&ka, &kb, &a, &b), 0);
  b.Fields.push_back(Field("NOVE", 'C', 2, 14));
  EXPECT_EQ(CompareStructures(&ka, &kb, &a, &b), 1);
}

// One old field converted into one new field (no IN flags).
struct Conv {
  std::string value;    // printable form of the new value
  std::string message;  // protocol text, empty when none
};

// A floating value with the digits its type holds.
std::string Shortest(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

Conv ConvertOne(char fromType, int fromLen, const std::vector<uint8_t>& bytes, char toType, int toLen) {
  TDbFieldTable o, n;
  o.Fields = {Field("X", fromType, fromLen, 4)};
  n.Fields = {Field("X", toType, toLen, 4)};
  std::vector<uint8_t> ob(64, 0), nb(64, 0);
  std::copy(bytes.begin(), bytes.end(), ob.begin() + 4);
  if (toType == 'C' || toType == 'B') std::memset(nb.data() + 4, ' ', size_t(FieldSizeByType(toType, toLen)));
  Conv r;
  TConvertContext ctx;
  ctx.Tk3 = false;
  ctx.RecNo = 7;
  ctx.Message = [&](const std::string& m) { r.message += Cp1250ToUtf8(m); };
  ConvertRecord(ob.data(), o, nb.data(), n, BuildConversionMap(o, n), ctx);
  const uint8_t* p = nb.data() + 4;
  switch (toType) {
    case 'C': r.value = std::string(reinterpret_cast<const char*>(p), size_t(toLen)); break;
    case 'B': r.value = std::string(1, char(p[0])); break;
    case 'I':
    case 'D': r.value = std::to_string(int32_t(platform::LeGetU32(p))); break;
    case 'R': r.value = Shortest(platform::Real48ToDouble(p), 12); break;
    case 'S': r.value = Shortest(platform::SingleFromBytes(p), 7); break;
    case 'O': r.value = Shortest(platform::DoubleFromBytes(p), 15); break;
    case 'P': r.value = std::to_string(platform::CompToInt64(p)); break;
  }
  return r;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::vector<uint8_t> I32(int32_t v) {
  std::vector<uint8_t> b(4);
  platform::LePutU32(b.data(), uint32_t(v));
  return b;
}
std::vector<uint8_t> R48(double v) {
  std::vector<uint8_t> b(6);
  platform::DoubleToReal48(v, b.data());
  return b;
}

TEST(Restruct, ConversionKinds) {
  const int32_t jan5 = StrToDayNum("dd.mm.yyyy", "05.01.1999");
  ASSERT_GT(jan5, 0);
  const std::string kind1 = "\r\nChyba konverze do numer. tvaru (věta: 7, z pole: 1, do pole: 1)";
  const std::string kind2 = "\r\nČíslo převedené do znak. tvaru se nevešlo do cíl. pole (věta: 7, z pole: 1, do pole: 1)";
  const std::string len3 = "\r\nZnakové datum nemá délku 6 až 10 zn. (věta: 7, z pole: 1, do pole: 1)";
  const std::string bad3 = "\r\nNeplatné datum ve zdrojovém poli (věta: 7, z pole: 1, do pole: 1)";
  const std::string kind6 =
      "\r\nCílové znakové pole pro datum musí mít alespoň 10 zn. (věta: 7, z pole: 1, do pole: 1)";
  struct Case {
    char from;
    int fromLen;
    std::vector<uint8_t> bytes;
    char to;
    int toLen;
    std::string value, message;
  };
  const std::vector<Case> cases = {
      {'C', 4, Text("12,5"), 'I', 4, "0", kind1},
      {'C', 6, Text("  12  "), 'I', 4, "12", ""},
      {'R', 6, R48(1.5E-3), 'C', 10, "0.0015    ", ""},
      {'R', 6, R48(-1.5E-3), 'C', 10, "-0.0015   ", ""},
      {'R', 6, R48(150.0), 'C', 10, "150       ", ""},
      {'I', 4, I32(12345), 'C', 3, "123", kind2},
      {'C', 10, Text("5.1.1999  "), 'D', 4, std::to_string(jan5), ""},
      {'C', 10, Text("1999-01-05"), 'D', 4, std::to_string(jan5), ""},
      {'C', 6, Text("990105"), 'D', 4, std::to_string(jan5), ""},
      {'C', 6, Text("5.1   "), 'D', 4, "-1", len3 + bad3},
      {'D', 4, I32(0), 'C', 10, "01.01.1600", ""},
      {'D', 4, I32(jan5), 'C', 8, "05.01.19", kind6},
      {'B', 1, Text("x"), 'I', 4, "1", ""},
      {'B', 1, Text("x"), 'D', 4, "876581", ""},
      {'I', 4, I32(0), 'B', 1, " ", ""},
      {'I', 4, I32(7), 'B', 1, "x", ""},
      {'C', 3, Text("   "), 'B', 1, " ", ""},
      {'R', 6, R48(-2.7), 'I', 4, "-2", ""},
      {'I', 4, I32(1000000), 'D', 4, "876581", ""},
      {'D', 4, I32(42), 'R', 6, "42", ""},
  };
  for (const Case& c : cases) {
    const Conv r = ConvertOne(c.from, c.fromLen, c.bytes, c.to, c.toLen);
    const std::string what = std::string(1, c.from) + "->" + std::string(1, c.to) + " " + c.value;
    EXPECT_EQ(r.value, c.value) << what;
    EXPECT_EQ(r.message, c.message) << what;
  }
}

std::vector<uint8_t> O64(double v) {
  std::vector<uint8_t> b(8);
  platform::DoubleToBytes(v, b.data());
  return b;
}
std::vector<uint8_t> S32(float v) {
  std::vector<uint8_t> b(4);
  platform::SingleToBytes(v, b.data());
  return b;
}
std::vector<uint8_t> P64(int64_t v) {
  std::vector<uint8_t> b(8);
  platform::Int64ToComp(v, b.data());
  return b;
}

// Numbers as text both ways: exponent forms, round and tiny values, the
// digits each type holds, and values the new type cannot hold, which are
// reported and leave the new field as a blank record has it.
TEST(Restruct, NumbersKeepTheirValueOrAreReported) {
  const std::string kind1 = "\r\nChyba konverze do numer. tvaru (věta: 7, z pole: 1, do pole: 1)";
  const std::string kind2 = "\r\nČíslo převedené do znak. tvaru se nevešlo do cíl. pole (věta: 7, z pole: 1, do pole: 1)";
  struct Case {
    char from;
    int fromLen;
    std::vector<uint8_t> bytes;
    char to;
    int toLen;
    std::string value, message;
  };
  const std::vector<Case> cases = {
      // Into text: plain decimals, never an exponent, never a tiny value as 0.
      {'O', 8, O64(100000), 'C', 12, "100000      ", ""},
      {'O', 8, O64(0.0001), 'C', 12, "0.0001      ", ""},
      {'O', 8, O64(1E-20), 'C', 22, "0.00000000000000000001", ""},
      {'O', 8, O64(-2.5E-17), 'C', 22, "-0.000000000000000025 ", ""},
      {'O', 8, O64(1E20), 'C', 22, "100000000000000000000 ", ""},
      {'O', 8, O64(1E-20), 'C', 6, "0.0000", kind2},
      // The digits the type holds, not the noise of its binary form.
      {'R', 6, R48(0.1), 'C', 20, "0.1                 ", ""},
      {'R', 6, R48(12.3), 'C', 20, "12.3                ", ""},
      {'S', 4, S32(0.1f), 'C', 20, "0.1                 ", ""},
      {'P', 8, P64(1234567890123456789), 'C', 20, "1234567890123456789 ", ""},
      // From text: exponent forms and round values.
      {'C', 8, Text("1.5E-3  "), 'R', 6, "0.0015", ""},
      {'C', 8, Text("1E5     "), 'O', 8, "100000", ""},
      {'C', 8, Text("1e-300  "), 'O', 8, "1e-300", ""},
      {'C', 20, Text("9007199254740993    "), 'P', 8, "9007199254740993", ""},
      // Values the new type cannot hold.
      {'C', 8, Text("1E39    "), 'R', 6, "0", kind1},
      {'C', 8, Text("1E39    "), 'S', 4, "0", kind1},
      {'C', 8, Text("1E19    "), 'P', 8, "0", kind1},
      {'C', 8, Text("inf     "), 'O', 8, "0", kind1},
      {'C', 8, Text("nan     "), 'O', 8, "0", kind1},
      {'O', 8, O64(1E10), 'I', 4, "0", kind1},
      {'O', 8, O64(-3E9), 'I', 4, "0", kind1},
      {'O', 8, O64(1E300), 'R', 6, "0", kind1},
      {'O', 8, O64(1E300), 'S', 4, "0", kind1},
      {'O', 8, O64(1E19), 'P', 8, "0", kind1},
      {'O', 8, O64(2147483647.9), 'I', 4, "2147483647", ""},
      // Nor so small that it would become 0.
      {'C', 8, Text("1E-50   "), 'S', 4, "0", kind1},
      {'C', 8, Text("1E-400  "), 'O', 8, "0", kind1},
      {'O', 8, O64(1E-50), 'R', 6, "0", kind1},
      {'O', 8, O64(1E-30), 'R', 6, "1e-30", ""},
      // A Comp's own "no value" is no number, as a floating NaN is: it is
      // reported, or shown as one, never taken for -2^63.
      {'P', 8, P64(platform::kCompNaN), 'O', 8, "0", kind1},
      {'P', 8, P64(platform::kCompNaN), 'S', 4, "0", kind1},
      {'P', 8, P64(platform::kCompNaN), 'C', 20, "nan                 ", ""},
      {'O', 8, O64(std::nan("")), 'C', 20, "nan                 ", ""},
  };
  for (const Case& c : cases) {
    const Conv r = ConvertOne(c.from, c.fromLen, c.bytes, c.to, c.toLen);
    const std::string what = std::string(1, c.from) + "->" + std::string(1, c.to) + " " + c.value;
    EXPECT_EQ(r.value, c.value) << what;
    EXPECT_EQ(r.message, c.message) << what;
  }
}

TEST(Restruct, InFlagsDecideWhatIsConverted) {
  TDbFieldTable o, n;
  o.Fields = {Field("A", 'C', 2, 4), Field("B", 'C', 2, 6), Field("C", 'C', 2, 8)};
  n.Fields = {Field("C", 'C', 2, 4), Field("B", 'C', 2, 6), Field("A", 'C', 2, 8)};
  std::vector<uint8_t> ob = {0, 0, 0, 0, 'a', 'a', 'b', 'b', 'c', 'c', '0', '1', '2'};
  std::vector<uint8_t> nb = {0, 0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', '1', '1', '1'};
  TConvertContext ctx;
  ConvertRecord(ob.data(), o, nb.data(), n, BuildConversionMap(o, n), ctx);
  // A (filled) moves with its flag; B (to be filled) is not converted; C
  // (does not apply) keeps "does not apply" in a task without CASE field.
  EXPECT_EQ(std::string(nb.begin() + 8, nb.begin() + 10), "aa");
  EXPECT_EQ(std::string(nb.begin() + 6, nb.begin() + 8), "  ");
  EXPECT_EQ(std::string(nb.begin() + 10, nb.end()), "210");
  // A refused CASE value drops the record with its text.
  std::vector<uint8_t> nb2 = {0, 0, 0, 0, ' ', ' ', ' ', ' ', ' ', ' ', '1', '1', '1'};
  ctx.CaseCheck = [](uint8_t*, int32_t, int field, int32_t, char, int) {
    if (field == 3) SetDataErrorText("vadna vlozka");
  };
  ConvertRecord(ob.data(), o, nb2.data(), n, BuildConversionMap(o, n), ctx);
  EXPECT_EQ(DataErrorText, "INVALID_CASE A=aa");
  ResetFailureState();
}

TEST(Restruct, DateTextsAndTaggedNames) {
  struct Case {
    std::string in, out, format;
    int status;
  };
  const std::vector<Case> cases = {
      {"5.1.1999", "05.01.1999", "10-3-6", 0}, {"1999-01-05", "1999-01-05", "10-5-8", 0},
      {"5/1/99", "05/01/99", "8-3-6", 0},     {"19990105", "19990105", "8-0-0", 0},
      {"990105", "990105", "6-0-0", 0},       {"5.1", "05.1", "", -1},
      {"1.2.3.4", "01.02.3.4", "", -1},
  };
  for (const Case& c : cases) {
    std::string t = c.in, format;
    int status = 0;
    char sep = 0;
    AnalyseDateText(t, 10, format, status, sep);
    EXPECT_EQ(status, c.status) << c.in;
    if (c.status == 0) {
      EXPECT_EQ(t, c.out) << c.in;
      EXPECT_EQ(format, c.format) << c.in;
    }
  }
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "lib.ssd", "uvod\r\n * Vyk ; popis\r\n");
  EXPECT_TRUE(FileHasTaggedName(dir / "lib.ssd", "vyk", '*'));
  EXPECT_FALSE(FileHasTaggedName(dir / "lib.ssd", "vy", '*'));
  EXPECT_FALSE(FileHasTaggedName(dir / "neni.ssd", "vyk", '*'));
}

// --- Restructuring through the opening of a complex -------------------------

class Restructuring : public ::testing::Test {
 protected:
  explicit Restructuring(const char* kind = "tk3", const char* folder = "data.2024", const char* name = "vyk")
      : ext(kind), folder_(folder), stem(name) {}
  void SetUp() override {
    ResetFailureState();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    RestructureRequested = false;
    base = dir.path() + folder_ + "/" + stem;  // a dot in a folder name
    word = NameListWord(base, ext);
    ASSERT_EQ(::mkdir((dir.path() + folder_).c_str(), 0755), 0);
    // The old structure and its records.
    oldFields.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'C', 6, 10), Field("DATUM", 'C', 10, 16),
                        Field("HODN", 'R', 6, 26), Field("ZRUSENE", 'C', 2, 32)};
    oldKeys.Keys[0].Description = "KOD";
    oldKeys.Count = 1;
    ParseKeyDescriptions(oldKeys, oldFields, "x");
    WriteComplexDescription(base + ".tkd", &oldKeys, &oldFields);
    if (ext == "tk2") ASSERT_TRUE(testfix::CreateEmptyTk2Complex(word, oldKeys, oldFields)) << DataErrorText;
    TDataComplex c;
    ASSERT_TRUE(testfix::OpenFreshComplex(c, word)) << DataErrorText;
    ASSERT_EQ(c.Kind, ext);
    for (int i = 1; i <= kRecords; ++i) {
      NewRecord(&c);
      char kod[8];
      std::snprintf(kod, sizeof kod, "K%05d", i);
      Put(c, 4, kod);
      Put(c, 10, i == 2 ? "12,5  " : "  " + std::to_string(i % 100) + (i % 100 < 10 ? "   " : "  "));
      Put(c, 16, i % 2 ? "5.1.1999  " : "1999-01-05");
      platform::DoubleToReal48(i * 1.5E-3, c.Buffer + 26);
      Put(c, 32, "zz");
      if (ext == "tk3") std::memset(c.Buffer + 34, '0', 5);  // every field filled
      c.State = kRecNewModified;
    }
    PostRecord(&c);
    CommitComplex(&c);
    ASSERT_EQ(RecCount(&c), kRecords);
    // One record deleted.
    GotoRec(&c, 3);
    MarkForDeletion(&c);
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
    CloseDataComplex(&c);
    oldData = testkit::ReadWholeFile(base + "." + ext);
    oldTkd = testkit::ReadWholeFile(base + ".tkd");
    // The new structure: a field added, one retyped, one dropped.
    newFields.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'I', 4, 10), Field("DATUM", 'D', 4, 14),
                        Field("HODN", 'C', 10, 18), Field("NOVE", 'C', 4, 28)};
    newKeys.Keys[0].Description = "KOD";
    newKeys.Count = 1;
    ParseKeyDescriptions(newKeys, newFields, "x");
    InstallPort();
    // The task layer takes a closed complex off the list; here the test does.
    OpenComplexes.clear();
  }
  // The task's side of the opening: its tables are the new structure.
  void InstallPort() {
    testfix::InstallTaskTables(&newFields, &newKeys);
    OpenComplexPort().ReplaceBadLengthComplex = ReplaceBadLengthComplex;
  }
  void TearDown() override {
    if (task.FileBlock) CloseDataComplex(&task);
    RestructRecordHook = nullptr;
    RestructStageHook = nullptr;
    RestructPort() = TRestructPort();
    testfix::ResetRecordLayerWorld();
    ResetFailureState();
  }
  static void Put(TDataComplex& c, int offset, const std::string& text) {
    std::memcpy(c.Buffer + offset, text.data(), text.size());
  }
  // Opens the complex as the task does; the answers lead to a global
  // restructuring.
  bool OpenAsTask(bool answerRestructure = true, TProtokol* protocol = nullptr) {
    if (answerRestructure) {
      ui.Queue(4);                        // the mismatch menu: restructuring
      ui.Queue(ui::YesNoAnswer::Yes);     // "Opravdu restrukturalizovat"
      ui.Queue(0);                        // globally
      ui.Queue(0);                        // though a field has no new one
    }
    task = TDataComplex();
    InitComplexHandle(&task);
    task.Protocol = protocol;
    OpenDataComplex(&task, word + ";", false, "", "", true);
    return DataErrorText.empty() && task.FileBlock;
  }
  std::string FieldText(int offset, int len) {
    return std::string(reinterpret_cast<const char*>(task.Buffer + offset), size_t(len));
  }
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const char* e : {".tk3", ".tk2", ".tkx", ".tkd", ".sav", ".own"})
      if (platform::FileExists(dir.path() + "data.2024/restruct" + e)) out.push_back(e);
    return out;
  }

  // A second restructuring of the restructured complex (a field added):
  // the first run's data become ".ur1", the old data ".ur2".
  void RestructureAgain() {
    const std::string firstData = testkit::ReadWholeFile(base + "." + ext);
    newFields.Fields.push_back(Field("DALSI", 'C', 2, 32));
    ParseKeyDescriptions(newKeys, newFields, "x");
    ui.Queue(4);
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(0);
    ASSERT_TRUE(OpenAsTask(false)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(RecCount(&task), kRecords - 1);
    EXPECT_EQ(testkit::ReadWholeFile(base + ".ur2"), oldData);
    EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), firstData);
  }
  // Kills the run at each step that moves files; the next opening finds
  // either the old complex put back or the new one complete.
  void KillWhileFilesAreMoved();
  void CutShortIsTold(bool updateMark);
  void WrongRecordLengthReplaced();
  // The old complex again, for the next round of a loop.
  void StartAgain();

  static constexpr int kRecords = 40;
  const std::string ext;  // the data kind, tk3 or tk2
  const std::string folder_;  // the data's folder below the test's own
  const std::string stem;  // the complex's name in the folder, without extension
  std::string word;        // the base as the name list's word
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base, oldData, oldTkd;
  TDbFieldTable oldFields, newFields;
  TKeyTable oldKeys, newKeys;
  TDataComplex task;
};

TEST_F(Restructuring, AGlobalRestructuringConvertsAndKeepsTheOldFiles) {
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(&task), kRecords - 1);
  for (const std::string& text : ui.Texts()) EXPECT_EQ(text.find("nelze"), std::string::npos) << Cp1250ToUtf8(text);
  // One progress box without an abort button, at 100 % when the run closed it.
  ASSERT_EQ(ui.boxes().size(), 1u);
  const ui::ScriptedBox& box = ui.boxes().begin()->second;
  EXPECT_EQ(box.request.kind, ui::BoxRequest::Meter);
  EXPECT_FALSE(box.request.abortButton);
  EXPECT_FALSE(box.open);
  EXPECT_EQ(box.percent, 100);
  EXPECT_EQ(box.label, "Restruct...100%");
  EXPECT_EQ(LastRestructCounts().Read, kRecords);
  EXPECT_EQ(LastRestructCounts().Deleted, 1);
  EXPECT_EQ(LastRestructCounts().Transferred, kRecords - 1);
  SelectKeyAfterWrite(&task, 1);
  GoTop(&task);
  EXPECT_EQ(FieldText(4, 6), "K00001");
  EXPECT_EQ(int32_t(platform::LeGetU32(task.Buffer + 10)), 1);
  EXPECT_EQ(int32_t(platform::LeGetU32(task.Buffer + 14)), StrToDayNum("dd.mm.yyyy", "05.01.1999"));
  EXPECT_EQ(FieldText(18, 10), "0.0015    ");
  EXPECT_EQ(FieldText(28, 4), "    ");            // the new field as a blank record has it
  EXPECT_EQ(FieldText(32, 5), "00001");           // flags: filled fields stay filled, the new one not
  GoNext(&task);
  EXPECT_EQ(FieldText(4, 6), "K00002");
  EXPECT_EQ(int32_t(platform::LeGetU32(task.Buffer + 10)), 0);  // "12,5": the message, the blank value
  CloseDataComplex(&task);

  // The old files kept, nothing left under RESTRUCT, the protocol.
  EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".1md"), oldTkd);
  EXPECT_TRUE(Leftovers().empty());
  const std::string msg = Cp1250ToUtf8(testkit::ReadWholeFile(base + ".msg"));
  EXPECT_EQ(msg.rfind("\r\n\r\n" + std::string(67, '-') + "\r\nRestrukturalizace souboru\r\n", 0), 0u) << msg;
  EXPECT_NE(msg.find("Chyba konverze do numer. tvaru (věta: 2, z pole: 2, do pole: 2)"), std::string::npos);
  const std::string tail = "\r\nPočet všech vět v pův. primárním souboru (nyní .UR1) : 40"
                           "\r\nZ toho počet zruš. vět v původním souboru .TK3/2     : 1"
                           "\r\nPočet vět přenesených do nového prim. souboru .TK3/2 : 39";
  ASSERT_GE(msg.size(), tail.size());
  EXPECT_EQ(msg.substr(msg.size() - tail.size()), tail);

  // A second restructuring: the generations move on.
  RestructureAgain();
  EXPECT_EQ(testkit::ReadWholeFile(base + ".2md"), oldTkd);
}

// Data cut short (a crash, a copy that stopped) are restructured as far as
// the records they still hold whole, as the opening keeps them: the user
// learns how many were lost, and no RESTRUCT file is left behind for the
// next opening to offer back.
TEST_F(Restructuring, DataCutShortAreRestructuredAsFarAsTheirWholeRecords) { CutShortIsTold(false); }

// A crash leaves the update mark set; the header then counts no more
// records than were written, so a file shorter than that count lost records
// as much as after a clean close, and the user is told so too.
TEST_F(Restructuring, DataCutShortAreToldAlsoUnderTheUpdateMark) { CutShortIsTold(true); }

void Restructuring::CutShortIsTold(bool updateMark) {
  const std::string file = base + "." + ext;
  std::string bytes = testkit::ReadWholeFile(file);
  bytes.resize(bytes.size() - 10);
  if (updateMark) bytes[20] = 1;
  testkit::WriteWholeFile(file, bytes);
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(LastRestructCounts().Read, kRecords - 1);
  EXPECT_EQ(LastRestructCounts().Deleted, 1);
  EXPECT_EQ(LastRestructCounts().Transferred, kRecords - 2);
  EXPECT_EQ(RecCount(&task), kRecords - 2);
  EXPECT_TRUE(Leftovers().empty());
  const std::vector<std::string> said = ui.Texts();
  EXPECT_NE(std::find_if(said.begin(), said.end(),
                         [](const std::string& t) {
                           return t.find(Cz("celých vět je 39 z 40. Chybějící věty jsou ztraceny.")) !=
                                  std::string::npos;
                         }),
            said.end());
  EXPECT_NE(testkit::ReadWholeFile(base + ".msg").find(Cz("celých vět je 39 z 40")), std::string::npos);
}

// The box about data cut short names the data file as every box does: a
// '~' of its folder stays, and the counts after it are never cut away.
class RestructuringInTildeFolder : public Restructuring {
 protected:
  RestructuringInTildeFolder() : Restructuring("tk3", "data~2024") {}
};

TEST_F(RestructuringInTildeFolder, TheBoxAboutDataCutShortNamesTheFileWhole) {
  const std::string file = base + "." + ext;
  std::string bytes = testkit::ReadWholeFile(file);
  bytes.resize(bytes.size() - 10);
  testkit::WriteWholeFile(file, bytes);
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  const std::string said =
      file + Cz(" je kratší, než udává jeho záhlaví: celých vět je 39 z 40. Chybějící věty jsou ztraceny.");
  const std::vector<std::string> texts = ui.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), said), texts.end()) << testing::PrintToString(texts);
}

TEST_F(Restructuring, ClosingTheProgressBoxHalfWayLosesNothing) {
  // Esc or the box's close box half-way: the box goes, the run goes on to
  // its end (it offers no abort) and its work is announced once.
  int begun = 0, ended = 0;
  std::vector<int> percents;
  SetWorkHooks({[&] { ++begun; }, [&](int p) { percents.push_back(p); }, [&] { ++ended; }});
  RestructRecordHook = [this](int32_t r) {
    if (r == kRecords / 2) ui.CloseBoxByUser(ui.boxes().begin()->first);
  };
  const bool opened = OpenAsTask();
  ResetWorkHooks();
  ASSERT_TRUE(opened) << Cp1250ToUtf8(DataErrorText);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_FALSE(ui.boxes().begin()->second.open);
  EXPECT_EQ(ui.boxes().begin()->second.percent, 0);  // nothing reached it once closed
  // The run's own work and that of the one index rebuild within it, each
  // ended.
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(percents, std::vector<int>{100});  // 40 records: no step of 1024 before the end
  EXPECT_EQ(LastRestructCounts().Transferred, kRecords - 1);
  EXPECT_EQ(RecCount(&task), kRecords - 1);
  CloseDataComplex(&task);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Restructuring, GoingBackFromTheMissingFieldsQuestionAsksTheModeAgainAndMovesNothing) {
  ui.Queue(4);                     // the mismatch menu: restructuring
  ui.Queue(ui::YesNoAnswer::Yes);  // really
  ui.Queue(0);                     // globally
  ui.Queue(1);                     // a field has no new one: back
  // The mode again: cancelled (nothing queued).
  EXPECT_FALSE(OpenAsTask(false));
  std::vector<std::string> captions;
  for (const ui::Shown& s : ui.shown())
    if (s.kind == ui::Shown::Pick) captions.push_back(Cp1250ToUtf8(s.caption));
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[captions.size() - 3], "Jak má být provedena restrukturalizace ?");
  EXPECT_EQ(captions[captions.size() - 2], "Ne všechna pole pův.věty nalezena v nové větě");
  EXPECT_EQ(captions.back(), "Jak má být provedena restrukturalizace ?");
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Restrukturalizace zrušena.");
  // Nothing was moved.
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), oldData);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), oldTkd);
  EXPECT_FALSE(platform::FileExists(base + ".ur1"));
}

TEST_F(Restructuring, ABadCaseValueDropsOnlyItsRecord) {
  // The task's CASE field is KOD; the value K00005 selects no sheet.
  RestructPort().TaskHasCase = [] { return true; };
  RestructPort().CaseCheck = [](uint8_t* record, int32_t, int field, int32_t offset, char, int length) {
    if (field == 1 && std::string(reinterpret_cast<const char*>(record + offset), size_t(length)) == "K00005")
      SetDataErrorText("bad sheet");
  };
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  RestructPort() = TRestructPort();
  EXPECT_EQ(LastRestructCounts().Transferred, kRecords - 2);
  EXPECT_EQ(RecCount(&task), kRecords - 2);
  CloseDataComplex(&task);
  const std::string msg = Cp1250ToUtf8(testkit::ReadWholeFile(base + ".msg"));
  EXPECT_NE(msg.find("\r\nINVALID_CASE KOD=K00005"), std::string::npos) << msg;
  EXPECT_NE(msg.find("\r\n\r\nPOZOR!!!  Původní počet vět musí být součtem zrušených a přenesených vět !"),
            std::string::npos);
}

TEST_F(Restructuring, LeftoversAreNeverDeleted) {
  testkit::WriteWholeFile(dir.path() + "data.2024/restruct.tk3", "stara data");
  testkit::WriteWholeFile(dir.path() + "data.2024/restruct.own", "VYK.tk3\r\n");
  // The opening asks; No keeps everything and says what is there.
  ui.Queue(ui::YesNoAnswer::No);
  EXPECT_FALSE(OpenAsTask(false));
  EXPECT_NE(Cp1250ToUtf8(DataErrorText).find("restruct.tk3"), std::string::npos)
      << Cp1250ToUtf8(DataErrorText) << "|" << (ui.Texts().empty() ? "" : Cp1250ToUtf8(ui.Texts().back()));
  EXPECT_EQ(testkit::ReadWholeFile(dir.path() + "data.2024/restruct.tk3"), "stara data");
  // A restructuring is refused while they are there.
  ResetFailureState();
  TDataComplex c;
  InitComplexHandle(&c);
  c.Keys = &newKeys;
  c.Fields = &newFields;
  EXPECT_FALSE(RestructureComplex(&c, base + ";"));
  EXPECT_NE(Cp1250ToUtf8(DataErrorText).find("Vraťte je na původní místa nebo je odstraňte ručně"),
            std::string::npos);
  EXPECT_EQ(testkit::ReadWholeFile(dir.path() + "data.2024/restruct.tk3"), "stara data");
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), oldData);
}

// Every period of a task is a complex of its own in the task's data folder,
// so the RESTRUCT files of one may lie beside the data of others.
TEST_F(Restructuring, LeftoversOfOneComplexNeverReplaceAnotherOfTheFolder) {
  const std::string other = dir.path() + "data.2024/vyk2023";
  WriteComplexDescription(other + ".tkd", &oldKeys, &oldFields);
  {
    TDataComplex c;
    ASSERT_TRUE(testfix::OpenFreshComplex(c, other)) << Cp1250ToUtf8(DataErrorText);
    NewRecord(&c);
    Put(c, 4, "J00001");
    c.State = kRecNewModified;
    PostRecord(&c);
    CommitComplex(&c);
    CloseDataComplex(&c);
  }
  const std::string otherData = testkit::ReadWholeFile(other + ".tk3");
  const std::string otherTkd = testkit::ReadWholeFile(other + ".tkd");
  testkit::WriteWholeFile(other + ".1md", "popis loni");
  testkit::WriteWholeFile(other + ".ur1", "data loni");
  // The restructuring of "vyk" killed half-way, then later at its very end.
  for (int stage : {0, 9}) {
    SCOPED_TRACE(stage);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RestructRecordHook = [stage](int32_t r) {
        if (stage == 0 && r == 7) ::raise(SIGKILL);
      };
      RestructStageHook = [stage](int s) {
        if (s == stage) ::raise(SIGKILL);
      };
      OpenAsTask();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ui.Clear();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_FALSE(Leftovers().empty());
    // Another complex of the folder opens as it is, whatever is answered,
    // and leaves the leftovers to their own complex.
    testfix::ResetRecordLayerWorld();
    ResetFailureState();
    ui.Queue(ui::YesNoAnswer::Yes);
    TDataComplex c;
    ASSERT_TRUE(testfix::OpenFreshComplex(c, other)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(RecCount(&c), 1);
    CloseDataComplex(&c);
    ui.Clear();
    EXPECT_EQ(testkit::ReadWholeFile(other + ".tk3"), otherData);
    EXPECT_EQ(testkit::ReadWholeFile(other + ".tkd"), otherTkd);
    EXPECT_EQ(testkit::ReadWholeFile(other + ".1md"), "popis loni");
    EXPECT_EQ(testkit::ReadWholeFile(other + ".ur1"), "data loni");
    EXPECT_FALSE(Leftovers().empty());
    // Its own complex then finishes or puts back its files.
    ResetFailureState();
    ui.Queue(ui::YesNoAnswer::Yes);
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(RecCount(&c), stage == 0 ? kRecords : kRecords - 1);
    CloseDataComplex(&c);
    ui.Clear();
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(testkit::ReadWholeFile(stage == 0 ? base + ".tk3" : base + ".ur1"), oldData);
    EXPECT_EQ(testkit::ReadWholeFile(stage == 0 ? base + ".tkd" : base + ".1md"), oldTkd);
    testkit::WriteWholeFile(base + ".tk3", oldData);
    testkit::WriteWholeFile(base + ".tkd", oldTkd);
    for (const char* ext : {".tkx", ".ur1", ".1md", ".msg"}) std::remove((base + ext).c_str());
    InstallPort();
  }
}

// A session that ended without closing leaves the update mark set and the
// header's record count behind the records on disk.
TEST_F(Restructuring, RecordsBeyondAStaleHeaderCountAreConvertedToo) {
  std::string data = oldData;
  platform::LePutU32(reinterpret_cast<uint8_t*>(data.data()) + 8, uint32_t(kRecords - 5));
  data[20] = 1;
  testkit::WriteWholeFile(base + ".tk3", data);
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(LastRestructCounts().Read, kRecords);
  EXPECT_EQ(LastRestructCounts().Deleted, 1);
  EXPECT_EQ(LastRestructCounts().Transferred, kRecords - 1);
  EXPECT_EQ(RecCount(&task), kRecords - 1);
  CloseDataComplex(&task);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), data);
}

// The old records are read by the offsets of the old description.
TEST_F(Restructuring, AnOldDescriptionWithAFieldOutsideTheRecordIsRefused) {
  TDbFieldTable bad = oldFields;
  bad.Fields[1].Offset = 5000;
  WriteComplexDescription(base + ".tkd", &oldKeys, &bad);
  const std::string badTkd = testkit::ReadWholeFile(base + ".tkd");
  EXPECT_FALSE(OpenAsTask());
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Popis ~" + dir.path() + "data.2024/restruct.tkd~ je vadný: pole CISLO leží mimo větu.");
  ui.Clear();
  // The opening puts the old files back as they were.
  ResetFailureState();
  testfix::ResetRecordLayerWorld();
  ui.Queue(ui::YesNoAnswer::Yes);
  TDataComplex c;
  InitComplexHandle(&c);
  EXPECT_TRUE(RecoverInterruptedRestructure(base + ";")) << Cp1250ToUtf8(DataErrorText);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), oldData);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), badTkd);
}

TEST_F(Restructuring, AKilledRunLosesNoRecord) {
  for (int killAt : {1, 7, 23, kRecords}) {
    SCOPED_TRACE(killAt);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RestructRecordHook = [killAt](int32_t r) {
        if (r == killAt) ::raise(SIGKILL);
      };
      OpenAsTask();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ui.Clear();  // the child took the answers
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    ASSERT_FALSE(Leftovers().empty());
    // The next opening asks and puts the old files back.
    testfix::ResetRecordLayerWorld();
    ResetFailureState();
    TDataComplex c;
    InitComplexHandle(&c);
    ui.Queue(ui::YesNoAnswer::Yes);
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(RecCount(&c), kRecords);
    CloseDataComplex(&c);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), oldTkd);
    // The old records are all there, byte for byte.
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), oldData);
    InstallPort();
  }
}

class RestructuringTk2 : public Restructuring {
 protected:
  RestructuringTk2() : Restructuring("tk2") {}
};

// A complex whose own name holds a '.' (a period of the task "d.vo"):
// every file of its restructuring keeps the whole name, and another
// period's complex beside it is left as it was.
class RestructuringDotted : public Restructuring {
 protected:
  RestructuringDotted() : Restructuring("tk3", "data.2024", "d.vo0712") {}
};

TEST_F(RestructuringDotted, EveryFileKeepsTheWholeNameAndTheOtherPeriodIsLeft) {
  const std::string folder = dir.path() + "data.2024/";
  // The other period's complex, of the old structure.
  {
    WriteComplexDescription(folder + "d.vo0801.tkd", &oldKeys, &oldFields);
    TDataComplex other;
    ASSERT_TRUE(testfix::OpenFreshComplex(other, NameListWord(folder + "d.vo0801", ext))) << DataErrorText;
    CloseDataComplex(&other);
    OpenComplexes.clear();
  }
  const std::string otherData = testkit::ReadWholeFile(folder + "d.vo0801.tk3");
  const std::string otherTkd = testkit::ReadWholeFile(folder + "d.vo0801.tkd");
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(&task), kRecords - 1);
  CloseDataComplex(&task);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".1md"), oldTkd);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(testkit::ReadWholeFile(folder + "d.vo0801.tk3"), otherData);
  EXPECT_EQ(testkit::ReadWholeFile(folder + "d.vo0801.tkd"), otherTkd);
  for (const char* name : {"d.tk3", "d.tkx", "d.tkd", "d.sav", "d.ur1", "d.1md"})
    EXPECT_FALSE(platform::FileExists(folder + name)) << name;
}

TEST_F(Restructuring, AKillWhileFilesAreMovedLosesNothingEither) { KillWhileFilesAreMoved(); }

TEST_F(RestructuringTk2, AKillWhileFilesAreMovedLosesNothingEither) { KillWhileFilesAreMoved(); }

// A TK2 complex stays TK2 through the whole run: the index under its names,
// the old data kept as ".ur1", nothing left that refuses the next run, and
// no complex of the run left among the open ones.
TEST_F(RestructuringTk2, ARestructuringKeepsTheOldFilesAndAllowsTheNext) {
  ASSERT_TRUE(OpenAsTask()) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(task.Kind, "tk2");
  EXPECT_EQ(RecCount(&task), kRecords - 1);
  EXPECT_EQ(OpenComplexes, std::vector<TDataComplex*>{&task});
  for (const std::string& text : ui.Texts()) EXPECT_EQ(text.find("nelze"), std::string::npos) << Cp1250ToUtf8(text);
  SelectKeyAfterWrite(&task, 1);
  GoTop(&task);
  EXPECT_EQ(FieldText(4, 6), "K00001");
  EXPECT_EQ(int32_t(platform::LeGetU32(task.Buffer + 10)), 1);
  CloseDataComplex(&task);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".1md"), oldTkd);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(platform::FileExists(base + ".tk3"));

  // The next restructuring runs too, and the generations move on.
  RestructureAgain();
  EXPECT_TRUE(Leftovers().empty());
}

void Restructuring::KillWhileFilesAreMoved() {
  // Stages 1-4: the old files take their RESTRUCT names; 5: the new complex
  // made; 6-8: the records are in, the generations move; 9: the old data is
  // ".ur1"; 10: the old description ".1md".
  for (int stage = 1; stage <= 10; ++stage) {
    SCOPED_TRACE(stage);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RestructStageHook = [stage](int s) {
        if (s == stage) ::raise(SIGKILL);
      };
      OpenAsTask();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ui.Clear();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    testfix::ResetRecordLayerWorld();
    ResetFailureState();
    ui.Queue(ui::YesNoAnswer::Yes);
    TDataComplex c;
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    const int32_t count = RecCount(&c);
    CloseDataComplex(&c);
    EXPECT_TRUE(Leftovers().empty());
    if (stage <= 8) {
      // Put back: the old records byte for byte.
      EXPECT_EQ(testkit::ReadWholeFile(base + "." + ext), oldData);
      EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), oldTkd);
    } else {
      // Complete: the converted records, the old ones kept.
      EXPECT_EQ(count, kRecords - 1);
      EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
      EXPECT_EQ(testkit::ReadWholeFile(base + ".1md"), oldTkd);
    }
    StartAgain();
  }
}

void Restructuring::StartAgain() {
  testkit::WriteWholeFile(base + "." + ext, oldData);
  testkit::WriteWholeFile(base + ".tkd", oldTkd);
  for (const char* e : {".tkx", ".ur1", ".ur2", ".1md", ".2md", ".msg"}) std::remove((base + e).c_str());
  ui.Clear();  // an answer no question took
  testfix::ResetRecordLayerWorld();
  ResetFailureState();
  InstallPort();
}

// A file call that fails anywhere in a restructuring, the opening of its new
// complex included: the tasks are uninstalled once, by the opening the user
// started and after its last use of the task's handle (which the uninstall
// frees); the next opening finds the old complex or the new one whole.
TEST_F(Restructuring, AFailingFileCallUninstallsOnceAndLosesNothing) {
  for (FaultFileOps::Kind kind : {FaultFileOps::kOpen, FaultFileOps::kRead, FaultFileOps::kWrite}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " call " << n);
      int uninstalls = 0, withinRun = 0;
      auto handle = std::make_unique<TDataComplex>();
      OpenComplexPort().UninstallTasks = [&] {
        ++uninstalls;
        withinRun += InRestructure();
        handle.reset();
      };
      ui.Queue(4);
      ui.Queue(ui::YesNoAnswer::Yes);
      ui.Queue(0);
      ui.Queue(0);
      InitComplexHandle(handle.get());
      FaultFileOps faults(&CurrentFileOps());
      faults.FailAt(kind, n, EIO);
      SetFileOps(&faults);
      OpenDataComplex(handle.get(), base + ";", false, "", "", true);
      SetFileOps(nullptr);
      const bool opened = DataErrorText.empty() && handle;
      EXPECT_EQ(withinRun, 0);
      EXPECT_EQ(uninstalls, opened ? 0 : 1);
      if (handle && handle->FileBlock) {
        CloseDataComplex(handle.get());
        OpenComplexes.erase(std::remove(OpenComplexes.begin(), OpenComplexes.end(), handle.get()),
                            OpenComplexes.end());
      }
      EXPECT_TRUE(OpenComplexes.empty());
      // The next opening (putting the old files back when asked).
      ResetFailureState();
      OpenComplexPort().UninstallTasks = nullptr;
      ui.Clear();
      ui.Queue(ui::YesNoAnswer::Yes);
      TDataComplex c;
      EXPECT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
      const int32_t count = RecCount(&c);
      CloseDataComplex(&c);
      EXPECT_TRUE(Leftovers().empty());
      if (count == kRecords) {
        EXPECT_EQ(testkit::ReadWholeFile(base + "." + ext), oldData);
      } else {
        EXPECT_EQ(count, kRecords - 1);
        EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
      }
      const bool last = !faults.Triggered();
      StartAgain();
      if (last || HasFailure()) break;
    }
  }
}

// Printed lines as one text, a line break between calls.
std::string PrintedText(const std::vector<testkit::RecordingPrintDevice::Op>& ops) {
  std::string out;
  for (const auto& op : ops)
    if (op.kind == 'T') out += op.text + "\n";
  return Cp1250ToUtf8(out);
}

TEST_F(Restructuring, AProtocolTheComplexHasTakesTheLinesOnScreenPaperAndDisk) {
  std::vector<testkit::RecordingPrintDevice::Op> ops;
  SetTextPrintDeviceFactory(
      [&](const TPrintFont&) { return std::make_unique<testkit::RecordingPrintDevice>(&ops); });
  TProtokol prot;
  InitProtokol(prot);
  SetProtokolDisplay(prot, false);
  prot.print = true;
  SetProtokolFile(prot, dir.path() + "batch.txt", false);
  OpenProtokol(prot, false, nullptr);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  const bool opened = OpenAsTask(true, &prot);
  std::string screen;
  ASSERT_TRUE(prot.view);
  for (int r = 0; r < prot.view->Screen().rows(); ++r) screen += std::string(prot.view->Screen().Row(r)) + "\n";
  CloseProtokol(prot);
  SetTextPrintDeviceFactory(nullptr);
  ASSERT_TRUE(opened) << Cp1250ToUtf8(DataErrorText);
  const std::string count = "Počet vět přenesených do nového prim. souboru .TK3/2 : 39";
  const std::string disk = Cp1250ToUtf8(testkit::ReadWholeFile(dir.path() + "batch.txt"));
  EXPECT_NE(disk.find("Restrukturalizace souboru"), std::string::npos) << disk;
  EXPECT_NE(disk.find(count), std::string::npos) << disk;
  const std::string paper = PrintedText(ops);
  EXPECT_NE(paper.find("Restrukturalizace souboru"), std::string::npos) << paper;
  EXPECT_NE(paper.find(count), std::string::npos) << paper;
  EXPECT_NE(Cp1250ToUtf8(screen).find(count), std::string::npos) << Cp1250ToUtf8(screen);
  // The run's own protocol file is not made beside it.
  EXPECT_FALSE(platform::FileExists(base + ".msg"));
}

void Restructuring::WrongRecordLengthReplaced() {
  // The stored description says one thing, the data another: the new empty
  // complex, the old data file as ".old".
  TDbFieldTable longer = oldFields;
  longer.Fields.push_back(Field("NAVIC", 'C', 3, 34));
  WriteComplexDescription(base + ".tkd", &oldKeys, &longer);
  testkit::WriteWholeFile(base + ".old", "predchozi");
  ui.Queue(ui::YesNoAnswer::Yes);
  TDataComplex c;
  ASSERT_TRUE(testfix::OpenFreshComplex(c, word)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(&c), 0);
  CloseDataComplex(&c);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".old"), oldData);
  // Declined: nothing changes, the opening fails.
  WriteComplexDescription(base + ".tkd", &oldKeys, &oldFields);
  const std::string now = testkit::ReadWholeFile(base + ".tk3");
  ui.Queue(ui::YesNoAnswer::No);
  EXPECT_FALSE(testfix::OpenFreshComplex(c, word));
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), now);
}

TEST_F(Restructuring, AWrongRecordLengthIsReplacedAndTheOldDataKept) { WrongRecordLengthReplaced(); }

// A dotted name: the old data keep the whole name as ".old", and no file is
// looked for under the name cut at its dot.
TEST_F(RestructuringDotted, AWrongRecordLengthIsReplacedAndTheOldDataKept) {
  WrongRecordLengthReplaced();
  const std::string folder = dir.path() + "data.2024/";
  for (const char* name : {"d.tk3", "d.tkx", "d.old"}) EXPECT_FALSE(platform::FileExists(folder + name)) << name;
}

// "Create a new empty complex" makes it where the opening's name list puts
// it: with the index in a folder of its own, no index appears beside the
// data and the index in its folder is the new one.
TEST_F(Restructuring, ANewEmptyComplexKeepsItsIndexWhereTheNameListPutsIt) {
  const std::string idx = dir.path() + "idx/";
  ASSERT_EQ(::mkdir(idx.c_str(), 0755), 0);
  ASSERT_EQ(std::rename((base + ".tkx").c_str(), (idx + "vyk.tkx").c_str()), 0);
  ui.Queue(3);                     // the mismatch menu: a new empty complex
  ui.Queue(ui::YesNoAnswer::Yes);  // "Opravdu zrušit"
  task = TDataComplex();
  InitComplexHandle(&task);
  OpenDataComplex(&task, base + ";" + idx + "vyk", false, "", "", true);
  ASSERT_TRUE(DataErrorText.empty() && task.FileBlock) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(RecCount(&task), 0);
  CloseDataComplex(&task);
  EXPECT_FALSE(platform::FileExists(base + ".tkx"));
  EXPECT_TRUE(platform::FileExists(idx + "vyk.tkx"));
}

// A complex that may not be written is neither replaced by a new empty one
// nor restructured: the choice is refused naming the file, before any
// question, and the files stay as they are.
TEST_F(Restructuring, AReadOnlyComplexIsNeitherReplacedNorRestructured) {
  const std::string data = base + "." + ext;
  for (const int choice : {3, 4}) {
    SCOPED_TRACE(choice);
    ResetFailureState();
    ui.Clear();
    ASSERT_EQ(::chmod(data.c_str(), 0444), 0);
    ui.Queue(choice);
    task = TDataComplex();
    InitComplexHandle(&task);
    OpenDataComplex(&task, base + ";", false, "", "", true);
    EXPECT_FALSE(task.FileBlock);
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), data + " je jen pro čtení, datový komplex nelze zrušit ani "
                                                  "restrukturalizovat.");
    for (const auto& s : ui.shown()) EXPECT_NE(s.kind, ui::Shown::YesNo) << Cp1250ToUtf8(s.text);
    ASSERT_EQ(::chmod(data.c_str(), 0644), 0);
    EXPECT_EQ(testkit::ReadWholeFile(data), oldData);
    EXPECT_FALSE(platform::FileExists(base + ".ur1"));
    OpenComplexes.clear();
  }
}

// A wrong record length offers a new empty complex; one that may not be
// written (either of its files) is refused as the mismatch menu refuses it,
// and its files stay as they are.
TEST_F(Restructuring, AReadOnlyComplexWithAWrongRecordLengthIsNotReplaced) {
  TDbFieldTable longer = oldFields;
  longer.Fields.push_back(Field("NAVIC", 'C', 3, 34));
  WriteComplexDescription(base + ".tkd", &oldKeys, &longer);
  const std::string index = testkit::ReadWholeFile(base + ".tkx");
  for (const std::string& file : {base + "." + ext, base + ".tkx"}) {
    SCOPED_TRACE(file);
    ResetFailureState();
    ui.Clear();
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ui.Queue(ui::YesNoAnswer::Yes);  // "Založit nový prázdný TK3-komplex"
    TDataComplex c;
    EXPECT_FALSE(testfix::OpenFreshComplex(c, base));
    EXPECT_FALSE(c.FileBlock);
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), file + " je jen pro čtení, datový komplex nelze zrušit ani "
                                                  "restrukturalizovat.");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(testkit::ReadWholeFile(base + "." + ext), oldData);
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkx"), index);
    EXPECT_FALSE(platform::FileExists(base + ".old"));
    OpenComplexes.clear();
  }
}

// The restructuring's own protocol that cannot be opened refuses the run
// with its text before anything is moved.
TEST_F(Restructuring, AProtocolThatCannotBeWrittenEndsTheRunWithItsText) {
  ASSERT_EQ(::mkdir((base + ".msg").c_str(), 0755), 0);
  EXPECT_FALSE(OpenAsTask());
  EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "Protokol pro výpis souboru nepřístupný.");
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(testkit::ReadWholeFile(base + "." + ext), oldData);
  EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), oldTkd);
  EXPECT_FALSE(platform::FileExists(base + ".ur1"));
  ASSERT_EQ(::rmdir((base + ".msg").c_str()), 0);

  // A protocol on a full disk asks whether to go on without it: No ends the
  // run naming the protocol's file, the old files kept for the next opening
  // to put back; Yes converts the records all the same.
  ASSERT_EQ(::symlink("/dev/full", (base + ".msg").c_str()), 0);
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    ResetFailureState();
    testfix::ResetRecordLayerWorld();
    InstallPort();
    ui.Clear();
    ui.Queue(4);
    ui.Queue(ui::YesNoAnswer::Yes);
    ui.Queue(0);
    ui.Queue(0);
    ui.Queue(goOn ? ui::YesNoAnswer::Yes : ui::YesNoAnswer::No);  // "Chyba zápisu protokolu na disk."
    EXPECT_EQ(OpenAsTask(false), goOn) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText), goOn ? "" : "Chyba zápisu protokolu do souboru ~" + base + ".msg~.");
    EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    const std::vector<std::string> texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), Cz("Chyba zápisu protokolu na disk. Pokračovat ?")), texts.end());
    if (goOn) {
      EXPECT_EQ(RecCount(&task), kRecords - 1);
      CloseDataComplex(&task);
      EXPECT_EQ(testkit::ReadWholeFile(base + ".ur1"), oldData);
      EXPECT_TRUE(Leftovers().empty());
      continue;
    }
    EXPECT_FALSE(platform::FileExists(base + ".ur1"));
    ResetFailureState();
    testfix::ResetRecordLayerWorld();
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    EXPECT_TRUE(RecoverInterruptedRestructure(base + ";")) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(testkit::ReadWholeFile(base + "." + ext), oldData);
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), oldTkd);
  }
  ASSERT_EQ(::unlink((base + ".msg").c_str()), 0);
}

// An old header whose record length the file cannot hold (not even its
// header slot) is refused naming the file, before a record is read.
TEST_F(Restructuring, AnOldRecordLengthLongerThanTheFileIsRefused) {
  for (const uint32_t length : {uint32_t(0x7FFFFFFF), uint32_t(oldData.size() + 1)}) {
    SCOPED_TRACE(length);
    ResetFailureState();
    testfix::ResetRecordLayerWorld();
    InstallPort();
    ui.Clear();
    std::string data = oldData;
    platform::LePutU32(reinterpret_cast<uint8_t*>(data.data()) + 12, length);
    testkit::WriteWholeFile(base + ".tk3", data);
    EXPECT_FALSE(OpenAsTask());
    EXPECT_EQ(Cp1250ToUtf8(DataErrorText), "~" + dir.path() + "data.2024/restruct.tk3~ má vadné záhlaví.");
    EXPECT_EQ(LastRestructCounts().Read, 0);
    // The next opening puts the old files back.
    ResetFailureState();
    testfix::ResetRecordLayerWorld();
    ui.Clear();
    ui.Queue(ui::YesNoAnswer::Yes);
    EXPECT_TRUE(RecoverInterruptedRestructure(base + ";")) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), data);
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tkd"), oldTkd);
  }
}

TEST(Restruct, ThePrintedComparisonHasItsHeadingAndEveryLine) {
  ResetFailureState();
  ui::ScriptedUi ui;
  TDbFieldTable a, b;
  a.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'I', 4, 10)};
  b.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'C', 8, 10), Field("NAVIC", 'D', 4, 18)};
  std::vector<testkit::RecordingPrintDevice::Op> ops;
  SetTextPrintDeviceFactory(
      [&](const TPrintFont&) { return std::make_unique<testkit::RecordingPrintDevice>(&ops); });
  ListStructureComparison(&a, true, &b);
  SetTextPrintDeviceFactory(nullptr);
  std::string want = "POPIS: poř. jm.pole  typ délka des.m. DB-KOMPLEX: poř. jm.pole  typ délka des.m.\n" +
                     std::string(80, '-') + "\n";
  for (const std::string& l : StructureComparisonLines(a, b)) want += Cp1250ToUtf8(l) + "\n";
  EXPECT_EQ(PrintedText(ops), want);
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().kind, 'E');
  EXPECT_TRUE(ErrorText.empty());
  // Without a printer: its message, nothing else.
  ListStructureComparison(&a, true, &b);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.Texts().back()), "Žádná tiskárna není k dispozici.");
  EXPECT_TRUE(ErrorText.empty());
}

TEST(Restruct, ComparisonListingMarksTheDifferences) {
  TDbFieldTable a, b;
  a.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'I', 4, 10)};
  b.Fields = {Field("KOD", 'C', 6, 4), Field("CISLO", 'C', 8, 10), Field("NAVIC", 'D', 4, 18)};
  const std::vector<std::string> lines = StructureComparisonLines(a, b);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 80u) << l;
  EXPECT_EQ(lines[0], "          1 KOD        C     6     0                 1 KOD        C     6     0 ");
  EXPECT_NE(lines[1].find("!!!"), std::string::npos);
  EXPECT_EQ(lines[0].find("!!!"), std::string::npos);
  EXPECT_NE(lines[2].find("NAVIC"), std::string::npos);
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

using testkit::StoredCase;

long double StoredValue(char type, const uint8_t* p) {
  switch (type) {
    case 'O': return platform::DoubleFromBytes(p);
    case 'R': return platform::Real48ToDouble(p);
    case 'S': return platform::SingleFromBytes(p);
    case 'X': return platform::ExtendedToLongDouble(p);
    case 'P': return (long double)platform::CompToInt64(p);
    default: return int32_t(platform::LeGetU32(p));
  }
}

int StoredLength(char type) { return type == 'O' || type == 'P' ? 8 : type == 'R' ? 6 : type == 'X' ? 10 : 4; }

std::string Convert(char from, int fromLen, const std::string& bytes, char to, int toLen, std::string& message) {
  TDbFieldTable o, n;
  o.Fields = {Field("X", from, fromLen, 4)};
  n.Fields = {Field("X", to, toLen, 8)};
  std::vector<uint8_t> ob(96, 0), nb(96, 0);
  std::copy(bytes.begin(), bytes.end(), ob.begin() + 4);
  const size_t size = size_t(FieldSizeByType(to, toLen));
  if (to == 'C' || to == 'B') std::memset(nb.data() + 8, ' ', size);
  TConvertContext ctx;
  ctx.Tk3 = false;
  ctx.RecNo = 7;
  ctx.Message = [&](const std::string& m) { message += Cp1250ToUtf8(m); };
  ConvertRecord(ob.data(), o, nb.data(), n, BuildConversionMap(o, n), ctx);
  return std::string(reinterpret_cast<const char*>(nb.data()) + 8, size);
}

// Whether type T holds V exactly.
bool Holds(char t, long double v) {
  uint8_t b[6];
  switch (t) {
    case 'O': return (long double)double(v) == v;
    case 'S': return (long double)float(v) == v;
    case 'R': return (long double)double(v) == v && platform::DoubleToReal48(double(v), b) &&
                     (long double)platform::Real48ToDouble(b) == v;
    case 'X': return true;
    case 'P': return v == std::trunc(v) && std::fabs(v) < 9223372036854775808.0L;
    default: return v == std::trunc(v) && v >= -2147483648.0L && v <= 2147483647.0L;
  }
}

// Every generated value keeps its bytes when its field keeps its type, an
// IN flag of every kind its meaning; a number going to another numeric type
// keeps its value where the new type holds it, and is otherwise reported,
// or rounded to the new type (never a value turned into 0 unreported).
TEST(Restruct, GeneratedValuesKeepTheirValueOrAreReported) {
  for (const StoredCase& c : testkit::StoredCases(20)) {
    SCOPED_TRACE(std::string(1, c.type) + " " + c.label);
    std::string message;
    const int length = c.type == 'C' ? 20 : c.type == 'B' ? 1 : StoredLength(c.type);
    EXPECT_EQ(testkit::HexOf(Convert(c.type, length, c.bytes, c.type, length, message)), testkit::HexOf(c.bytes));
    EXPECT_EQ(message, "");
    if (c.type == 'C' || c.type == 'B' || c.type == 'D') continue;
    const long double v = StoredValue(c.type, reinterpret_cast<const uint8_t*>(c.bytes.data()));
    if (std::isnan(v) || (c.type == 'P' && c.label == "smallest")) continue;  // no value
    for (char to : {'O', 'R', 'S', 'X', 'P', 'I'}) {
      if (to == c.type) continue;
      SCOPED_TRACE(std::string("to ") + to);
      message.clear();
      const std::string got = Convert(c.type, length, c.bytes, to, StoredLength(to), message);
      const long double w = StoredValue(to, reinterpret_cast<const uint8_t*>(got.data()));
      if (!std::isfinite(v)) {
        EXPECT_FALSE(message.empty());  // an infinity is no value to convert
      } else if (Holds(to, v)) {
        EXPECT_TRUE(w == v && message.empty()) << double(v) << " " << double(w) << " " << message;
      } else if (message.empty() && to != 'P' && to != 'I') {
        EXPECT_NE(w, 0) << double(v);
      }
    }
  }
  // IN flags of every kind over a value and over none, the field kept.
  for (const char flag : {'0', '1', '2', '9'})
    for (const char* value : {"ab", "  "}) {
      TDbFieldTable o, n;
      o.Fields = {Field("A", 'C', 2, 4)};
      n.Fields = {Field("A", 'C', 2, 4)};
      std::vector<uint8_t> ob = {0, 0, 0, 0, uint8_t(value[0]), uint8_t(value[1]), uint8_t(flag)};
      std::vector<uint8_t> nb = {0, 0, 0, 0, ' ', ' ', '1'};
      TConvertContext ctx;
      ConvertRecord(ob.data(), o, nb.data(), n, BuildConversionMap(o, n), ctx);
      EXPECT_EQ(nb[6], flag) << flag << value;
      EXPECT_EQ(std::string(nb.begin() + 4, nb.begin() + 6), flag == '0' || flag == '9' ? value : "  ")
          << flag << value;
    }
}

}  // namespace
}  // namespace qvo
