#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <cerrno>
#include <map>
#include <random>

#include "common/chars.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "common/hooks.h"
#include "common/protokol.h"
#include "db/btree.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "db/tests/engine_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "db/fileops.h"

namespace qvo {
namespace {

// KOD C6 at 4, NAZEV C10 at 10, CISLO I at 20; TK3 flags at 24..26.
constexpr int kLen = 27;

using testfix::Field;

class RecordLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    base = dir.path() + "data/sub/vyk";
    WriteDescription({Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)});
  }
  void TearDown() override {
    if (c.FileBlock) CloseDataComplex(&c);
    RecordTaskPort() = TRecordTaskPort();
    OpenComplexPort() = TOpenComplexPort();
    ResetOpenComplexState();
    ResetRecordLayerState();
    BTResetEngineState();
  }
  void WriteDescription(std::vector<TFieldDescr> f, bool onlyKod = false) {
    TDbFieldTable fields;
    fields.Fields = std::move(f);
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Count = 1;
    if (!onlyKod) {
      keys.Keys[1].Description = "NAZEV<1,4\\+CISLO";
      keys.Keys[1].Duplicates = 1;
      keys.Keys[2].Description = "CISLO";
      keys.Count = 3;
    }
    ParseKeyDescriptions(keys, fields, "x");
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
    std::filesystem::create_directories(dir.path() + "data/sub");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  }
  void Open(bool mustOpen = true) {
    InitComplexHandle(&c);
    OpenDataComplex(&c, base + ";", true, "", "", true);
    if (mustOpen) {
      ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
    }
  }
  static std::string Utf(const std::string& s) { return Cp1250ToUtf8(s); }
  void Put(const std::string& kod, const std::string& nazev, int32_t n) {
    std::string k = kod, z = nazev;
    k.resize(6, ' ');
    z.resize(10, ' ');
    std::memcpy(c.Buffer + 4, k.data(), 6);
    std::memcpy(c.Buffer + 10, z.data(), 10);
    std::memcpy(c.Buffer + 20, &n, 4);
  }
  void Add(const std::string& kod, const std::string& nazev, int32_t n) {
    NewRecord(&c);
    ASSERT_EQ(c.State, kRecBlankNew);
    Put(kod, nazev, n);
    c.State = kRecNewModified;
    PostRecord(&c);
    ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  }
  // A new record with code I (six digits) and number I, left pending.
  void AppendNumbered(int i) {
    NewRecord(&c);
    ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
    char code[16];
    std::snprintf(code, sizeof code, "%06d", i);
    Put(code, "bulk", i);
    c.State = kRecNewModified;
  }
  // Closes the complex and removes its files, for the next round of a test.
  void Discard() {
    if (c.FileBlock) CloseDataComplex(&c);
    std::filesystem::remove(base + ".tk3");
    std::filesystem::remove(base + ".tkx");
    DataErrorText.clear();
    ui.Clear();
  }
  std::string Kod() const { return std::string(reinterpret_cast<const char*>(c.Buffer + 4), 6); }
  int32_t Cislo() const {
    int32_t v;
    std::memcpy(&v, c.Buffer + 20, 4);
    return v;
  }
  std::vector<std::string> Walk(bool forward = true) {
    std::vector<std::string> out;
    forward ? GoTop(&c) : GoBottom(&c);
    while (!c.AtEnd && DataErrorText.empty() && out.size() < 100) {
      std::string k = Kod();
      while (!k.empty() && k.back() == ' ') k.pop_back();
      out.push_back(k);
      forward ? GoNext(&c) : GoPrev(&c);
    }
    return out;
  }
  void Fill() {
    Add("C", "beta", 30);
    Add("A", "alfa", 10);
    Add("D", "alfa", 5);
    Add("B", "gama", 20);
  }
  // Fills the complex, then puts the description Fields beside it: the
  // opening shows the length box with Shown and leaves the data as they were.
  void ExpectLengthBox(std::vector<TFieldDescr> fields, bool onlyKod, const char* shown) {
    Open();
    Fill();
    CloseDataComplex(&c);
    const std::string before = testkit::ReadWholeFile(base + ".tk3");
    std::filesystem::remove(base + ".tkd");
    WriteDescription(std::move(fields), onlyKod);
    Open(false);
    EXPECT_EQ(DataErrorText, kShownText);
    EXPECT_EQ(c.FileBlock, nullptr);
    EXPECT_TRUE(OpenComplexes.empty());
    ASSERT_FALSE(ui.Texts().empty());
    EXPECT_EQ(ui.Texts()[0], base + Cz(shown));
    EXPECT_EQ(testkit::ReadWholeFile(base + ".tk3"), before);
  }
  using V = std::vector<std::string>;
  // The key value of a code, as key 1 stores it.
  static std::string K(std::string kod) {
    kod.resize(6, ' ');
    return MakeSortKey(kod, true);
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(RecordLayer, MissingComplexIsCreatedAndEndsAtItsEnd) {
  Open();
  ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_TRUE(platform::FileExists(base + ".tk3"));
  EXPECT_TRUE(platform::FileExists(base + ".tkx"));
  EXPECT_TRUE(c.AtEnd);
  EXPECT_EQ(c.KeyNo, 1);
  EXPECT_EQ(c.RecordLength(), kLen);
  EXPECT_EQ(OpenComplexes.size(), 1u);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(RecordLayer, WalksInKeyAndPhysicalOrderWithinRanges) {
  Open();
  Fill();
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D"}));
  EXPECT_EQ(Walk(false), (V{"D", "C", "B", "A"}));
  SelectKeyAfterWrite(&c, 2);  // NAZEV descending by its first 4 letters, then CISLO
  EXPECT_EQ(Walk(), (V{"B", "C", "D", "A"}));
  SelectKeyAfterWrite(&c, 0);
  EXPECT_EQ(Walk(), (V{"C", "A", "D", "B"}));
  EXPECT_EQ(Walk(false), (V{"B", "D", "A", "C"}));
  SelectKeyAfterWrite(&c, 3);
  EXPECT_EQ(Walk(), (V{"D", "A", "B", "C"}));
  int32_t lo = 10, hi = 20;
  SetKeyRange(&c, ValueKeyBytes(&lo, kKeyInt32), ValueKeyBytes(&hi, kKeyInt32));
  EXPECT_EQ(Walk(), (V{"A", "B"}));
  EXPECT_EQ(Walk(false), (V{"B", "A"}));
  // A filter that rejects everything ends at the end in both orders.
  c.Filter = [](const uint8_t*) { return false; };
  EXPECT_TRUE(Walk().empty());
  SelectKeyAfterWrite(&c, 0);
  EXPECT_TRUE(Walk().empty());
  EditorActive = true;
  EXPECT_TRUE(Walk().empty());
}

TEST_F(RecordLayer, SeekKeyInexactAndRange) {
  Open();
  Fill();
  SeekKey(&c, K("C"));
  EXPECT_FALSE(c.Inexact);
  EXPECT_EQ(Kod(), "C     ");
  SeekKey(&c, "");
  EXPECT_EQ(Kod(), "A     ");
  SetKeyRange(&c, K("B"), K("C"));
  SeekKey(&c, K("A"));  // below the range: starts at its low end
  EXPECT_EQ(Kod(), "B     ");
  SeekKey(&c, K("Z"));
  EXPECT_TRUE(c.AtEnd);
  EXPECT_TRUE(c.Inexact);
}

TEST_F(RecordLayer, DuplicateIdentifierOnAddWritesNothing) {
  Open();
  Fill();
  NewRecord(&c);
  Put("B", "nove", 99);
  c.State = kRecNewModified;
  GoTop(&c);
  EXPECT_EQ(c.State, kRecBlankNew);
  EXPECT_EQ(RecCount(&c), 4);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Duplicitní identifikátor věty ") + base + ".tk3 (KOD=" +
                                   BuildKeyValue(&c, c.Buffer, 1) + Cz(") - nezapsáno."));
  EXPECT_TRUE(DataErrorText.empty());
}

// The box names the data file as every box does: a '~' of its name is kept.
TEST_F(RecordLayer, TheDuplicateBoxKeepsTheTildeOfTheFileName) {
  base = dir.path() + "data/sub/v~k";
  WriteDescription({Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)});
  Open();
  Add("B", "gama", 20);
  NewRecord(&c);
  Put("B", "nove", 99);
  c.State = kRecNewModified;
  GoTop(&c);
  EXPECT_EQ(RecCount(&c), 1);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back(), Cz("Duplicitní identifikátor věty ") + base + ".tk3 (KOD=" +
                                   BuildKeyValue(&c, c.Buffer, 1) + Cz(") - nezapsáno."));
}

TEST_F(RecordLayer, RewriteCollidingInAnyUniqueKeyIsRefusedBeforeWriting) {
  Open();
  Fill();
  SeekKey(&c, K("A"));
  ASSERT_EQ(Kod(), "A     ");
  const int32_t rec = c.RecNo;
  // Key 1 collides.
  Put("B", "alfa", 10);
  c.State = kRecModified;
  GoNext(&c);
  EXPECT_EQ(c.RecNo, rec);
  // Key 3 (CISLO, unique) collides with D's 5: nothing is written, the
  // record keeps its old entries in every key.
  Put("A", "omega", 5);
  c.State = kRecModified;
  GoNext(&c);
  EXPECT_EQ(c.RecNo, rec);
  EXPECT_EQ(ui.Texts().back().find(Cz("Duplicitní identifikátor věty ")), 0u);
  c.State = kRecDropChanges;
  SelectKeyAfterWrite(&c, 3);
  EXPECT_EQ(Walk(), (V{"D", "A", "B", "C"}));
  SelectKeyAfterWrite(&c, 2);
  EXPECT_EQ(Walk(), (V{"B", "C", "D", "A"}));
  // A rewrite that collides with nothing goes through with its keys.
  SelectKeyAfterWrite(&c, 1);
  SeekKey(&c, K("A"));
  Put("A", "omega", 7);
  c.State = kRecModified;
  GoTop(&c);
  SelectKeyAfterWrite(&c, 3);
  EXPECT_EQ(Walk(), (V{"D", "A", "B", "C"}));
  SelectKeyAfterWrite(&c, 2);
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D"}));
  CloseDataComplex(&c);
  enginetest::CheckFiles(base + ".tk3", base + ".tkx");
}

TEST_F(RecordLayer, DeletingTheOnlyRecordLeavesABlankOne) {
  Open();
  Add("A", "x", 1);
  GoTop(&c);
  DeleteCurrentRecord(&c);
  ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_EQ(c.RecNo, 0);
  EXPECT_TRUE(c.AtEnd);
  EXPECT_EQ(c.State, kRecBlankNew);
  EXPECT_EQ(LiveRecCount(&c), 0);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(RecordLayer, DeletingMovesToTheNeighbour) {
  Open();
  Fill();
  SeekKey(&c, K("B"));
  DeleteCurrentRecord(&c);
  ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_EQ(Kod(), "C     ");
  SeekKey(&c, K("D"));
  DeleteCurrentRecord(&c);
  EXPECT_EQ(Kod(), "C     ");
  EXPECT_EQ(Walk(), (V{"A", "C"}));
  SelectKeyAfterWrite(&c, 0);
  EXPECT_EQ(Walk(), (V{"C", "A"}));
  CloseDataComplex(&c);
  enginetest::CheckFiles(base + ".tk3", base + ".tkx");
}

// The place of a record among the live ones (what the status line shows)
// and the record at a place (what the editor's Alt+N reaches) agree; with a
// free chain that cannot be read both fall back to the record number.
TEST_F(RecordLayer, TheRecordAtAPlaceIsTheRecordThatShowsThatPlace) {
  Open();
  Fill();  // records 1 C, 2 A, 3 D, 4 B
  SeekKey(&c, K("A"));
  ASSERT_EQ(c.RecNo, 2);
  ASSERT_TRUE(DeleteCurrentRecord(&c).Written());
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  const std::vector<std::pair<int32_t, int32_t>> places = {{1, 1}, {3, 2}, {4, 3}};  // record, place
  for (const auto& [rec, place] : places) {
    GotoRec(&c, rec);
    EXPECT_EQ(LiveRecOrdinal(&c), place) << rec;
    EXPECT_EQ(LiveRecAtOrdinal(&c, place), rec) << place;
  }
  for (const int32_t outside : {-1, 0, 4, 5}) EXPECT_EQ(LiveRecAtOrdinal(&c, outside), 0) << outside;
  // A chain head outside the file: the chain cannot be read.
  GotoRec(&c, 4);
  TFileBlockKey& d = c.FileBlock->keys[0];
  const int32_t head = d.FirstFree;
  d.FirstFree = d.NumPages + 7;
  EXPECT_EQ(LiveRecOrdinal(&c), 4);
  EXPECT_EQ(LiveRecAtOrdinal(&c, 4), 4);
  EXPECT_EQ(LiveRecAtOrdinal(&c, 5), 0);
  d.FirstFree = head;
  EXPECT_EQ(LiveRecOrdinal(&c), 3);
  EXPECT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
}

// A new record is dropped by a delete; nothing stored goes with it, whether
// it is blank, filled, or filled with an identifier that already exists.
TEST_F(RecordLayer, DeletingANewRecordDropsItAndKeepsTheStoredOnes) {
  struct Case {
    const char* kod;  // the new record's identifier, null: left blank
  };
  for (const Case& k : {Case{nullptr}, Case{"Z"}, Case{"A"}}) {
    SCOPED_TRACE(k.kod ? k.kod : "blank");
    Open();
    Add("A", "a", 1);
    Add("B", "b", 2);
    Add("C", "c", 3);
    SelectKeyAfterWrite(&c, 1);
    SeekKey(&c, K("B"));
    ASSERT_EQ(Kod(), "B     ");
    NewRecord(&c);
    ASSERT_EQ(c.State, kRecBlankNew);
    if (k.kod) {
      Put(k.kod, "new", 9);
      c.State = kRecNewModified;
    }
    DeleteCurrentRecord(&c);
    EXPECT_EQ(Utf(DataErrorText), "");
    EXPECT_EQ(Kod(), "B     ");
    EXPECT_EQ(c.State, kRecClean);
    EXPECT_EQ(Walk(), (V{"A", "B", "C"}));
    EXPECT_EQ(LiveRecCount(&c), 3);
    CloseDataComplex(&c);
    enginetest::CheckFiles(base + ".tk3", base + ".tkx");
    std::filesystem::remove(base + ".tk3");
    std::filesystem::remove(base + ".tkx");
    DataErrorText.clear();
  }
}

// A pending change whose write is refused (the identifier of another record,
// or none) refuses the delete too: the record stays, unchanged on disk, and
// the caller gets an error.
TEST_F(RecordLayer, DeletingAfterARefusedWriteDeletesNothing) {
  for (const char* kod : {"A", ""}) {
    SCOPED_TRACE(kod);
    Open();
    Add("A", "a", 1);
    Add("B", "b", 2);
    Add("C", "c", 3);
    SelectKeyAfterWrite(&c, 1);
    SeekKey(&c, K("B"));
    const size_t before = ui.shown().size();
    Put(kod, "b", 2);
    c.State = kRecModified;
    DeleteCurrentRecord(&c);
    EXPECT_NE(Utf(DataErrorText).find("nebyla zrušena"), std::string::npos) << Utf(DataErrorText);
    DataErrorText.clear();
    int refusals = 0;
    for (size_t i = before; i < ui.shown().size(); ++i) {
      const std::string t = Utf(ui.shown()[i].text);
      EXPECT_EQ(t.find("DELETE"), std::string::npos) << t;
      refusals += t.find("Duplicitn") != std::string::npos;
    }
    EXPECT_LE(refusals, 1);
    // The refused change is dropped by the caller; the record is stored as it was.
    c.State = kRecClean;
    EXPECT_EQ(Walk(), (V{"A", "B", "C"}));
    EXPECT_EQ(LiveRecCount(&c), 3);
    CloseDataComplex(&c);
    enginetest::CheckFiles(base + ".tk3", base + ".tkx");
    std::filesystem::remove(base + ".tk3");
    std::filesystem::remove(base + ".tkx");
  }
}

TEST_F(RecordLayer, ReadOnlyComplexWritesNothing) {
  Open();
  Fill();
  GoTop(&c);
  const int32_t shown = c.RecNo;
  c.ReadOnly = true;
  Put("Q", "x", 1);
  c.State = kRecModified;
  // The move is refused naming the file, and the change given back: the
  // record shown is the stored one.
  GoNext(&c);
  EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Věta č." + std::to_string(shown) + " nebyla zapsána: datový komplex " + base +
                                             ".tk3 je jen pro čtení.");
  DataErrorText.clear();
  EXPECT_EQ(c.State, kRecClean);
  EXPECT_EQ(c.RecNo, shown);
  c.ReadOnly = false;
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D"}));
}

TEST_F(RecordLayer, EmptyIdentifierIsRefused) {
  Open();
  NewRecord(&c);
  Put("", "x", 1);
  c.State = kRecNewModified;
  GoTop(&c);
  EXPECT_EQ(RecCount(&c), 0);
  EXPECT_EQ(ui.Texts().back(), "Prazdny klic pri ADD !!!");
}

TEST_F(RecordLayer, DamagedInFlagsAreReported) {
  Open();
  Fill();
  RecordTaskPort().CurrentComplex = [this] { return &c; };
  GoTop(&c);
  c.Buffer[25] = 0;
  c.State = kRecModified;
  GoNext(&c);
  ASSERT_GE(ui.Texts().size(), 1u);
  // The file's name gives way to the advice after it (which alone fills
  // nearly the whole box).
  EXPECT_EQ(ui.Texts()[0].find(Cz("POZOR, věta č.2 souboru ")), 0u);
  EXPECT_NE(ui.Texts()[0].find(Cz("/vyk.tk3 má zničené příznaky IN !!! ")), std::string::npos);
  EXPECT_LE(ui.Texts()[0].size(), 255u);
}

TEST_F(RecordLayer, BlockHoldsAtLeastOneRecord) {
  EXPECT_EQ(BlockCapacityFor(100), 1400);
  EXPECT_EQ(BlockCapacityFor(140001), 1);
  EXPECT_EQ(BlockCapacityFor(200000), 1);
}

TEST_F(RecordLayer, WrongRecordLengthShowsItsBoxAndChangesNothing) {
  ExpectLengthBox({Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 12, 10), Field("CISLO", 'I', 4, 22)}, false,
                  ".tk3 délka dat.věty dle .SSD+.TKD=29/.tk3=27.");
}

// Records of a description shorter than 21 bytes are stored 21 long: a data
// file of another length does not belong to it, though its fields sum to less
// than the minimum, and the task's record buffer would not fit it.
TEST_F(RecordLayer, ASmallDescriptionOverLongerRecordsShowsTheLengthBox) {
  ExpectLengthBox({Field("KOD", 'C', 6, 4)}, true, ".tk3 délka dat.věty dle .SSD+.TKD=21/.tk3=27.");
}

TEST_F(RecordLayer, UncleanCloseOpensWithRebuiltIndexes) {
  Open();
  Fill();
  CommitComplex(&c);
  Add("E", "eps", 50);
  // The record reached the file (a later add could have sent it), then the
  // process dies: nothing of the file-block is closed.
  BTWriteHeld(c.FileBlock->dataFile);
  BTAbandonFileBlock(c.FileBlock);
  c = TDataComplex();
  ResetOpenComplexState();
  ui.Clear();
  Open();
  ASSERT_TRUE(DataErrorText.empty()) << DataErrorText;
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D", "E"}));
  CloseDataComplex(&c);
  enginetest::CheckFiles(base + ".tk3", base + ".tkx");
}

TEST_F(RecordLayer, PositionSavedAndRestored) {
  Open();
  Fill();
  SeekKey(&c, K("C"));
  const TComplexPosition kept = SaveComplexPosition(&c);
  GoTop(&c);
  RestoreComplexPosition(&c, kept);
  EXPECT_EQ(Kod(), "C     ");
  GoNext(&c);
  EXPECT_EQ(Kod(), "D     ");
}

// A blank new record has no stored record of its own: a search of the
// complex's records in between leaves it as it was (its bytes, blank new),
// and the next save adds it rather than overwriting the record found.
TEST_F(RecordLayer, ABlankNewRecordSurvivesASearchBetweenSaveAndRestore) {
  Open();
  Fill();
  SeekKey(&c, K("B"));
  ASSERT_TRUE(NewRecord(&c));
  ASSERT_EQ(c.State, kRecBlankNew);
  Put("E", "nova", 50);  // held without a change mark, as defaults are
  const int32_t carried = c.RecNo;
  const TComplexPosition kept = SaveComplexPosition(&c);
  SeekKey(&c, K("C"));
  ASSERT_EQ(Kod(), "C     ");
  ASSERT_EQ(c.State, kRecClean);
  RestoreComplexPosition(&c, kept);
  ASSERT_EQ(DataErrorText, "");
  EXPECT_EQ(c.State, kRecBlankNew);
  EXPECT_EQ(c.RecNo, carried);
  EXPECT_EQ(Kod(), "E     ");
  EXPECT_EQ(Cislo(), 50);
  c.State = kRecNewModified;
  ASSERT_TRUE(PostRecord(&c));
  EXPECT_EQ(RecCount(&c), 5);
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D", "E"}));
  SeekKey(&c, K("C"));
  EXPECT_EQ(Cislo(), 30);
}

TEST_F(RecordLayer, BatchRefusalWithoutProtocol) {
  Open();
  Fill();
  c.Batch = true;
  NewRecord(&c);
  Put("A", "dup", 1);
  c.State = kRecNewModified;
  GoTop(&c);
  EXPECT_EQ(c.State, kRecBlankNew);
  EXPECT_EQ(DataErrorText, Cz("Není aktivován protokol."));
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_EQ(ui.Texts().back().find(Cz("Duplicitní identifikátor věty ")), 0u);
}

// A refused record in a batch run is named in the protocol by its number
// when it is stored; a new one has none, also when the run stood on a
// stored record before it.
TEST_F(RecordLayer, BatchProtocolNamesOnlyAStoredRecordByNumber) {
  struct Case {
    const char* what;
    bool add;
    const char* kod;
    const char* line;
  };
  const Case cases[] = {
      {"new record, duplicate", true, "A", "ULOHA - duplicitní klíč č.1 (KOD)"},
      {"new record, empty identifier", true, "", "ULOHA - prázdný klíč č.1 (KOD)"},
      {"stored record, duplicate", false, "A", "ULOHA - **** Věta č.3 - duplicitní klíč č.1 (KOD)"},
      {"stored record, empty identifier", false, "", "ULOHA - **** Věta č.3 - prázdný klíč č.1 (KOD)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Discard();
    Open();
    Fill();
    RecordTaskPort().CurrentTaskName = [] { return std::string("ULOHA"); };
    GotoRec(&c, 3);
    ASSERT_EQ(c.RecNo, 3);
    TProtokol p;
    InitProtokol(p);
    const std::string protPath = dir / "prot.txt";
    SetProtokolFile(p, protPath, false);
    OpenProtokol(p, false, nullptr);
    c.Protocol = &p;
    c.Batch = true;
    if (k.add) {
      NewRecord(&c);
      Put(k.kod, "nova", 99);
      c.State = kRecNewModified;
    } else {
      Put(k.kod, "zmena", 99);
      c.State = kRecModified;
    }
    PostRecord(&c);
    DataErrorText.clear();
    CloseProtokol(p);
    c.Protocol = nullptr;
    c.Batch = false;
    const std::string prot = testkit::ReadWholeFile(protPath);
    EXPECT_EQ(Utf(prot.substr(0, prot.find('\r'))), k.line) << Utf(prot);
    // The refused change is given up, so that the next round starts clean.
    c.State = kRecClean;
  }
}

TEST_F(RecordLayer, PrevFromABlankRecordGoesToTheLast) {
  Open();
  Fill();
  GoTop(&c);
  NewRecord(&c);
  ASSERT_EQ(c.State, kRecBlankNew);
  GoPrev(&c);
  EXPECT_EQ(Kod(), "D     ");
  EXPECT_EQ(c.State, kRecClean);
}

TEST_F(RecordLayer, RecordsLongerThanTheBlockAreWalkedOneByOne) {
  std::vector<TFieldDescr> f{Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)};
  int32_t off = 24;
  for (int i = 0; i < 560; ++i, off += 255) f.push_back(Field(("X" + std::to_string(i)).c_str(), 'C', 255, off));
  std::filesystem::remove(base + ".tkd");
  WriteDescription(f);
  Open();
  ASSERT_GT(c.RecordLength(), kComplexBlockSize);
  Fill();
  SelectKeyAfterWrite(&c, 0);
  EXPECT_EQ(c.BlockCapacity, 1);
  EXPECT_EQ(Walk(), (V{"C", "A", "D", "B"}));
  EXPECT_EQ(Walk(false), (V{"B", "D", "A", "C"}));
}

TEST_F(RecordLayer, BulkAppendWritesWholeBlocksWithoutKeys) {
  Open();
  const int32_t cap = BlockCapacityFor(kLen);
  BulkLoad = true;
  IndexesCurrent = true;
  for (int i = 1; i <= cap + 2; ++i) ASSERT_NO_FATAL_FAILURE(AppendNumbered(i));
  EXPECT_EQ(RecCount(&c), cap);
  EXPECT_FALSE(IndexesCurrent);
  EXPECT_TRUE(c.BulkPending);
  EXPECT_EQ(c.BlockPos, 1);  // the record after the full block waits in slot 0
  const std::string data = testkit::ReadWholeFile(base + ".tk3");
  ASSERT_GE(data.size(), size_t(kLen) * size_t(cap + 1));
  EXPECT_EQ(data.substr(kLen + 4, 6), "000001");
  char last[16];
  std::snprintf(last, sizeof last, "%06d", int(cap));
  EXPECT_EQ(data.substr(size_t(kLen) * size_t(cap) + 4, 6), last);
  BulkLoad = false;
  IndexesCurrent = true;
}

TEST_F(RecordLayer, FinishBulkAppendWritesTheRestAndRebuildsTheKeys) {
  Open();
  const int32_t cap = BlockCapacityFor(kLen);
  const int total = cap + 2;
  BulkLoad = true;
  IndexesCurrent = true;
  // Descending, so that key order differs from physical order.
  for (int i = total; i >= 1; --i) ASSERT_NO_FATAL_FAILURE(AppendNumbered(i));
  BulkLoad = false;
  // One record waits in the block, the last one is still the pending change.
  ASSERT_EQ(RecCount(&c), cap);
  ASSERT_TRUE(FinishBulkAppend(&c, ""));
  EXPECT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  EXPECT_TRUE(IndexesCurrent);
  EXPECT_FALSE(c.BulkPending);
  EXPECT_FALSE(c.BlockMode);
  EXPECT_EQ(RecCount(&c), total);
  EXPECT_EQ(LiveRecCount(&c), total);

  SelectKeyAfterWrite(&c, 1);
  GoTop(&c);
  EXPECT_EQ(Kod(), "000001");
  GoBottom(&c);
  char last[16];
  std::snprintf(last, sizeof last, "%06d", total);
  EXPECT_EQ(Kod(), last);
  SeekKey(&c, K("000777"));
  EXPECT_FALSE(c.Inexact);
  EXPECT_EQ(Cislo(), 777);
  // The complex is clean on disk: it opens again without a rebuild.
  CloseDataComplex(&c);
  TComplexHeader h;
  ASSERT_TRUE(ReadComplexHeader(base + ".tk3", h, true));
  EXPECT_EQ(h.NumRec, total);
  EXPECT_EQ(h.UpdateMark, 0);
  EXPECT_FALSE(IndexNeedsRebuild(base + ".tkx", h.NumRec, h.NumberFree, h.NumberOfKeys));
}

TEST_F(RecordLayer, FinishBulkAppendWithoutBulkModeOnlyCommits) {
  Open();
  Fill();
  IndexesCurrent = true;
  ASSERT_TRUE(FinishBulkAppend(&c, ""));
  EXPECT_EQ(RecCount(&c), 4);
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D"}));
}

TEST_F(RecordLayer, FailedOpeningUninstallsTheTasks) {
  int uninstalled = 0;
  OpenComplexPort().UninstallTasks = [&] { ++uninstalled; };
  std::filesystem::remove(base + ".tkd");
  Open(false);
  EXPECT_EQ(DataErrorText, Cz("Knihovna či modul SSD neexistují nebo nejsou zadány. -"));
  EXPECT_EQ(uninstalled, 1);
  EXPECT_EQ(c.FileBlock, nullptr);
  DataErrorText.clear();
  InitComplexHandle(&c);
  OpenDataComplex(&c, "", true, "", "", true);
  EXPECT_EQ(DataErrorText, Cz("Nebylo zadáno jméno datového komplexu, který má být otevřen."));
  EXPECT_EQ(uninstalled, 2);
}

TEST_F(RecordLayer, SmallRecordsGetTheMinimumLength) {
  std::filesystem::remove(base + ".tkd");
  WriteDescription({Field("KOD", 'C', 6, 4), Field("B", 'B', 1, 10)}, true);
  Open();
  EXPECT_EQ(c.RecordLength(), 21);
}

// A rebuild of the indexes writes the current record's pending change first
// and ends in the order it found, on that order's first record, so that the
// next change of the current record is written like any other.
TEST_F(RecordLayer, ReIndexWritesAPendingChangeAndStandsOnTheFirstRecord) {
  Open();
  Fill();  // records 1 C, 2 A, 3 D, 4 B
  struct Case {
    int key;
    const char* first;
  } cases[] = {{1, "A     "}, {0, "C     "}, {3, "D     "}};
  for (const Case& k : cases) {
    SelectKeyAfterWrite(&c, k.key);
    GotoRec(&c, 4);
    Put("B", "zmena", 20);
    c.State = kRecModified;
    ASSERT_TRUE(ReIndex(&c, "")) << Utf(DataErrorText);
    EXPECT_EQ(c.KeyNo, k.key);
    EXPECT_EQ(c.State, kRecClean) << k.key;
    EXPECT_EQ(Kod(), k.first) << k.key;
    EXPECT_NE(c.RecNo, 0) << k.key;
    Put(Kod(), "dalsi", Cislo());
    c.State = kRecModified;
    const int32_t shown = c.RecNo;
    PostRecord(&c);
    CommitComplex(&c);
    ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
    GotoRec(&c, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Buffer + 10), 5), "zmena") << k.key;
    GotoRec(&c, shown);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Buffer + 10), 5), "dalsi") << k.key;
  }
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

// The rebuild is what repairs an index whose pages below the root are
// damaged in an order other than the one the opening stands in: it reads the
// records from the data file, so a walk of the current order, which would
// meet the damage, does not stop it.
TEST_F(RecordLayer, ReIndexRepairsAnIndexWhoseCurrentOrderCannotBeWalked) {
  Open();
  for (int i = 0; i < 400; ++i) {
    AppendNumbered(i);
    PostRecord(&c);
  }
  CommitComplex(&c);
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  const TFileBlock& fb = *c.FileBlock;
  const int64_t setLen = fb.setLen, keyBase = fb.keys[2].base;
  const int32_t root = fb.keys[2].RootPage;
  CloseDataComplex(&c);
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  // The first leaf of key 2 (name and number) claims 200 entries.
  std::string x = testkit::ReadWholeFile(base + ".tkx");
  const size_t rootOff = size_t(root * setLen + keyBase);
  ASSERT_LT(rootOff + 6, x.size());
  const int32_t leaf = platform::LeGetI32(reinterpret_cast<const uint8_t*>(x.data()) + rootOff + 2);
  ASSERT_GT(leaf, 0);
  ASSERT_NE(leaf, root);
  const size_t leafOff = size_t(leaf * setLen + keyBase);
  ASSERT_LT(leafOff + 2, x.size());
  x[leafOff] = char(200);
  x[leafOff + 1] = 0;
  testkit::WriteWholeFile(base + ".tkx", x);
  Open();
  SelectKeyAfterWrite(&c, 2);
  DataErrorText.clear();
  ui.Clear();
  ASSERT_TRUE(ReIndex(&c, "")) << Utf(DataErrorText);
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  const std::vector<std::string> walked = Walk();
  ASSERT_EQ(walked.size(), 100u);
  EXPECT_EQ(walked.front(), "000000");
  EXPECT_EQ(walked.back(), "000099");
}

// A long rebuild shows its progress: one piece of work, a share every 1024
// records read and every 1024 keys loaded.
TEST_F(RecordLayer, ReIndexShowsItsProgress) {
  Open();
  for (int i = 0; i < 2100; ++i) {
    AppendNumbered(i);
    PostRecord(&c);
  }
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  int begun = 0, ended = 0;
  std::vector<int> shares;
  WorkHooks hooks;
  hooks.beginWork = [&] { ++begun; };
  hooks.showPercent = [&](int p) { shares.push_back(p); };
  hooks.endWork = [&] { ++ended; };
  const WorkHooks before = SetWorkHooks(hooks);
  const bool rebuilt = ReIndex(&c, "");
  SetWorkHooks(before);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  // Two shares of the reading and two of each of the three keys.
  EXPECT_EQ(shares, (std::vector<int>{49, 98, 49, 98, 49, 98, 49, 98}));
}

// A rewrite that changes keys and fails after the record was already written
// (a full disk under the page cache) must put the record and its key entries
// back: afterwards the record is wholly the old one or wholly the new one,
// never a record without its entries or an entry twice, the failure is
// reported, and the files pass the independent checker after a reopen.

// KOD C6 at 4 (key 1, unique), NAZEV C10 at 10 (key 2, duplicates),
// CISLO I at 20 (key 3, unique); TK3 flags follow.
// Enough records for three levels in every key, so that one rewrite touches
// more index pages than the fewest frames the cache keeps.
constexpr int kRecords = 8000;
constexpr int kTarget = 4000;

using testfix::Field;

std::string Code(const char* prefix, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%05d", prefix, i % 100000);
  return std::string(b, 6);
}

std::string Name(int i) {
  std::string s = "n" + std::to_string(i % 37);
  s.resize(10, ' ');
  return s;
}

// The disk under the faults: counts the writes of whole data records that
// went through, so that the test knows a fault came after the record was
// written.
// The runs are about faults, not durability: syncs would only make them slow.
struct NoSync : PosixFileOps {
  int Sync(int) override { return 0; }
};

struct RecordWrites : NoSync {
  explicit RecordWrites(size_t len) : len(len) {}
  int64_t WriteAt(int h, const void* b, size_t n, int64_t p) override {
    if (n == len) ++count;
    return NoSync::WriteAt(h, b, n, p);
  }
  size_t len;
  int count = 0;
};

struct Values {
  std::string kod, nazev;
  int32_t cislo = 0;
};

class RewriteRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFileOps(&quiet);
    ResetFailureState();
    Reset();
    base = dir.path() + "data/vyk";
    TDbFieldTable fields;
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "NAZEV";
    keys.Keys[1].Duplicates = 1;
    keys.Keys[2].Description = "CISLO";
    keys.Count = 3;
    ParseKeyDescriptions(keys, fields, "x");
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    std::filesystem::create_directories(dir.path() + "data");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  void TearDown() override {
    SetFileOps(nullptr);
    if (c.FileBlock) CloseDataComplex(&c);
    Reset();
  }
  void Reset() {
    // The smallest page cache, so that changing keys reads and writes pages.
    ASSERT_TRUE(testfix::ResetRecordLayerWorld(8));
  }
  void Open() {
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
  }
  void Put(const Values& v) {
    std::memcpy(c.Buffer + 4, v.kod.data(), 6);
    std::memcpy(c.Buffer + 10, v.nazev.data(), 10);
    std::memcpy(c.Buffer + 20, &v.cislo, 4);
  }
  static Values Of(const uint8_t* b) {
    Values v;
    v.kod.assign(reinterpret_cast<const char*>(b + 4), 6);
    v.nazev.assign(reinterpret_cast<const char*>(b + 10), 10);
    std::memcpy(&v.cislo, b + 20, 4);
    return v;
  }
  // Entries of key K in the whole index.
  int Entries(int k) {
    int n = 0;
    int32_t r = 0;
    std::string s;
    BTResetStatus();
    BTSearchKey(c.FileBlock, k, r, s);
    while (BTStatus.ok && n <= kRecords + 10) {
      ++n;
      BTNextKey(c.FileBlock, k, r, s);
    }
    BTResetStatus();
    return n;
  }
  bool HasEntry(int k, int32_t rec, const uint8_t* b) {
    const std::string v = BuildKeyValue(&c, b, k);
    BTResetStatus();
    if (k == 2) {
      const bool found = BTKeyExists(c.FileBlock, k, rec, v);
      BTResetStatus();
      return found;
    }
    int32_t r = 0;
    BTFindKey(c.FileBlock, k, r, v);
    const bool found = BTStatus.ok && r == rec;
    BTResetStatus();
    return found;
  }
  // Empty when the stored record REC is wholly A (with A's entries in every
  // key, none of B's) and the index holds one entry per record; else what
  // is wrong.
  std::string Matches(int32_t rec, const Values& a, const Values& b) {
    std::vector<uint8_t> stored(size_t(c.RecordLength())), va(stored.size()), vb(stored.size());
    BTResetStatus();
    BTGetRec(c.FileBlock, rec, stored.data());
    if (!BTStatus.ok) return "record unreadable";
    BTResetStatus();
    const Values got = Of(stored.data());
    if (got.kod != a.kod || got.nazev != a.nazev || got.cislo != a.cislo) return "data differs";
    std::memcpy(va.data(), stored.data(), stored.size());
    std::memcpy(vb.data(), stored.data(), stored.size());
    std::memcpy(vb.data() + 4, b.kod.data(), 6);
    std::memcpy(vb.data() + 10, b.nazev.data(), 10);
    std::memcpy(vb.data() + 20, &b.cislo, 4);
    std::string problem;
    for (int k = 1; k <= 3; ++k) {
      if (!HasEntry(k, rec, va.data())) problem += "key " + std::to_string(k) + " lacks the entry; ";
      if (BuildKeyValue(&c, va.data(), k) != BuildKeyValue(&c, vb.data(), k) && HasEntry(k, rec, vb.data())) problem += "key " + std::to_string(k) + " keeps the other entry; ";
      const int n = Entries(k);
      if (n != kRecords) problem += "key " + std::to_string(k) + " has " + std::to_string(n) + " entries; ";
    }
    return problem;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
  NoSync quiet;
};

TEST_F(RewriteRestore, FailedRewriteLeavesTheOldOrTheNewRecordWithItsEntries) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int i = 1; i <= kRecords; ++i) {
    NewRecord(&c);
    Put({Code("A", i), Name(i), i});
    c.State = kRecNewModified;
    PostRecord(&c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  CloseDataComplex(&c);
  ASSERT_NE(enginetest::CheckFiles(base + ".tk3", base + ".tkx").find("OK"), std::string::npos);

  Values current{Code("A", kTarget), Name(kTarget), kTarget};
  int32_t rec = 0;
  int failures = 0;
  const FaultFileOps::Kind kinds[] = {FaultFileOps::kWrite, FaultFileOps::kRead};
  for (FaultFileOps::Kind kind : kinds) {
    int failuresAfterWriting = 0;
    for (long n = 1;; ++n) {
      ASSERT_LT(n, 500) << "the fault keeps triggering";
      SCOPED_TRACE("kind " + std::to_string(int(kind)) + ", call " + std::to_string(n));
      ASSERT_NO_FATAL_FAILURE(Open());
      SeekKey(&c, MakeSortKey(current.kod, true));
      ASSERT_FALSE(c.Inexact);
      rec = c.RecNo;
      // Every key changes, to values that collide with nothing and lie far
      // from the old ones, so that the new entries live on other pages.
      const int v = 100000 + int(kind) * 1000 + int(n);
      const Values next{Code(v % 2 ? "Z" : "B", v), Name(v + 11), v};
      Put(next);
      c.State = kRecModified;
      ui.Clear();
      DataErrorText.clear();
      RecordWrites disk(size_t(c.RecordLength()));
      FaultFileOps faults(&disk);
      SetFileOps(&faults);
      faults.FailAt(kind, n, ENOSPC);
      PostRecord(&c);
      const bool triggered = faults.Triggered();
      const bool reported = !DataErrorText.empty() || !ui.Texts().empty();
      const std::string text = Cp1250ToUtf8(DataErrorText);
      faults.ClearFaults();
      SetFileOps(&quiet);

      // The stored record and its entries, as the engine now sees them.
      const std::string asOld = Matches(rec, current, next);
      const std::string asNew = Matches(rec, next, current);
      if (!triggered) {
        EXPECT_TRUE(DataErrorText.empty()) << text;
        EXPECT_EQ(asNew, "");
      } else {
        ++failures;
        if (disk.count > 0) ++failuresAfterWriting;
        EXPECT_TRUE(asOld.empty() || asNew.empty()) << "old: " << asOld << " new: " << asNew;
        // A rewrite that did not go through must say so; one that went
        // through in full (the fault hit something harmless) may stay silent.
        if (!asOld.empty() || c.State != kRecClean) {
          EXPECT_TRUE(reported) << "a failed rewrite is reported";
        }
        EXPECT_EQ(text.find("Věta zrušena"), std::string::npos);
        for (const std::string& t : ui.Texts()) EXPECT_EQ(Cp1250ToUtf8(t).find("Věta zrušena"), std::string::npos);
      }
      const bool isNew = asNew.empty();
      // Whatever the buffer still holds is dropped; the disk state stands.
      c.State = kRecDropChanges;
      DataErrorText.clear();
      CloseDataComplex(&c);
      DataErrorText.clear();
      const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
      ASSERT_NE(check.find("OK"), std::string::npos) << check;
      Reset();
      ASSERT_NO_FATAL_FAILURE(Open());
      const Values want = isNew ? next : current;
      const Values other = isNew ? current : next;
      EXPECT_EQ(Matches(rec, want, other), "") << "after reopening";
      CloseDataComplex(&c);
      current = want;
      if (!triggered) break;
    }
    // Some faults of each kind came after the record was written.
    EXPECT_GT(failuresAfterWriting, 0) << "kind " << int(kind);
  }
  EXPECT_GT(failures, 4);
}

// Adding and deleting a record fail once at each read or write they make in
// turn: afterwards every key holds one entry per live record, the record
// count and the files agree, or the index is marked for a rebuild and the
// user is told so; after reopening the index matches the records again.
struct PostingCase {
  const char* name;
  int state;  // kRecNewModified: an add; kRecToDelete: a delete
  FaultFileOps::Kind kind;
};

class PostingRestore : public RewriteRestore, public ::testing::WithParamInterface<PostingCase> {
 protected:
  // Every key holds one entry per live record; else what is wrong.
  std::string Agrees() {
    BTResetStatus();
    const int32_t live = BTLiveRecCount(c.FileBlock);
    BTResetStatus();
    std::string problem;
    for (int k = 1; k <= 3; ++k) {
      const int n = Entries(k);
      if (n != live) problem += "key " + std::to_string(k) + " has " + std::to_string(n) + " entries for " + std::to_string(live) + " records; ";
    }
    return problem;
  }
};

TEST_P(PostingRestore, FailedPostingLeavesEveryKeyWithOneEntryPerRecord) {
  const PostingCase pc = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int i = 1; i <= kRecords; ++i) {
    NewRecord(&c);
    Put({Code("A", i), Name(i), i});
    c.State = kRecNewModified;
    PostRecord(&c);
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
  }
  CloseDataComplex(&c);

  int failures = 0;
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 500) << "the fault keeps triggering";
    SCOPED_TRACE("call " + std::to_string(n));
    ASSERT_NO_FATAL_FAILURE(Open());
    const int v = 200000 + int(n);
    if (pc.state == kRecNewModified) {
      NewRecord(&c);
      Put({Code(v % 2 ? "Z" : "B", v), Name(v + 11), v});
    } else {
      // A record from the middle of every key, a new one each time.
      SeekKey(&c, MakeSortKey(Code("A", kTarget + int(n)), true));
      ASSERT_FALSE(c.Inexact);
    }
    c.State = pc.state;
    ui.Clear();
    DataErrorText.clear();
    FaultFileOps faults(&quiet);
    SetFileOps(&faults);
    faults.FailAt(pc.kind, n, ENOSPC);
    PostRecord(&c);
    const bool triggered = faults.Triggered();
    const std::string text = Cp1250ToUtf8(DataErrorText);
    faults.ClearFaults();
    SetFileOps(&quiet);
    const bool rebuild = text.find("bude obnoven") != std::string::npos;
    if (triggered) ++failures;
    if (!rebuild) EXPECT_EQ(Agrees(), "") << text;
    c.State = kRecDropChanges;
    DataErrorText.clear();
    CloseDataComplex(&c);
    DataErrorText.clear();
    if (!rebuild) {
      const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
      ASSERT_NE(check.find("OK"), std::string::npos) << check;
    }
    Reset();
    ui.Clear();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Agrees(), "") << "after reopening";
    CloseDataComplex(&c);
    if (!triggered) break;
  }
  EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Postings, PostingRestore,
    ::testing::Values(PostingCase{"AddAtRead", kRecNewModified, FaultFileOps::kRead},
                      PostingCase{"AddAtWrite", kRecNewModified, FaultFileOps::kWrite},
                      PostingCase{"DeleteAtRead", kRecToDelete, FaultFileOps::kRead},
                      PostingCase{"DeleteAtWrite", kRecToDelete, FaultFileOps::kWrite}),
    [](const ::testing::TestParamInfo<PostingCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// In physical order the record shown always is the record of its number:
// after an add that reuses a freed slot, and after a delete that moved to
// the neighbour, the next and previous steps read what the file holds.
TEST_F(RecordLayer, PhysicalStepsAfterAddAndDeleteReadTheRecordOfTheirNumber) {
  Open();
  Fill();  // records 1..4: C, A, D, B
  SelectKeyAfterWrite(&c, 0);
  ASSERT_TRUE(c.BlockMode);
  const int32_t s = c.RecordLength();
  std::vector<uint8_t> stored(static_cast<size_t>(s));
  auto shownIsStored = [&] {
    BTResetStatus();
    BTGetRec(c.FileBlock, c.RecNo, stored.data());
    return BTStatus.ok && std::memcmp(stored.data(), c.Buffer, size_t(s)) == 0;
  };
  GoTop(&c);
  GoNext(&c);
  ASSERT_EQ(Kod(), "A     ");
  // A delete moves to the neighbour; stepping on and back reads the file.
  MarkForDeletion(&c);
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  EXPECT_EQ(c.RecNo, 3);
  EXPECT_EQ(Kod(), "D     ");
  GoNext(&c);
  EXPECT_EQ(c.RecNo, 4);
  EXPECT_EQ(Kod(), "B     ");
  EXPECT_TRUE(shownIsStored());
  GoPrev(&c);
  GoPrev(&c);
  EXPECT_EQ(c.RecNo, 1);
  EXPECT_EQ(Kod(), "C     ");
  EXPECT_TRUE(shownIsStored());
  // An add takes the freed slot 2; the next step is record 3.
  NewRecord(&c);
  Put("E", "e", 7);
  c.State = kRecNewModified;
  GoNext(&c);
  ASSERT_TRUE(DataErrorText.empty()) << Utf(DataErrorText);
  EXPECT_EQ(c.RecNo, 3);
  EXPECT_EQ(Kod(), "D     ");
  EXPECT_TRUE(shownIsStored());
  GoPrev(&c);
  EXPECT_EQ(c.RecNo, 2);
  EXPECT_EQ(Kod(), "E     ");
  EXPECT_EQ(Walk(), (V{"C", "E", "D", "B"}));
  // With the editor active the top is read without the block that an
  // earlier walk left; the next step still follows the file.
  GoTop(&c);
  GoNext(&c);
  GoNext(&c);
  ASSERT_EQ(c.RecNo, 3);
  EditorActive = true;
  GoTop(&c);
  GoNext(&c);
  EditorActive = false;
  EXPECT_EQ(c.RecNo, 2);
  EXPECT_EQ(Kod(), "E     ");
  EXPECT_TRUE(shownIsStored());
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A seek past the last key stands on the last entry and holds its record,
// so that a change written there keeps the record's other fields.
TEST_F(RecordLayer, SeekPastTheLastKeyHoldsTheLastRecord) {
  Open();
  Fill();
  SeekKey(&c, K("B"));
  ASSERT_EQ(Kod(), "B     ");
  SeekKey(&c, K("Z"));
  EXPECT_TRUE(c.AtEnd);
  EXPECT_TRUE(c.Inexact);
  EXPECT_EQ(Kod(), "D     ");
  EXPECT_EQ(Cislo(), 5);
  Put("D", "zmena", 5);
  c.State = kRecModified;
  PostRecord(&c);
  EXPECT_EQ(Utf(DataErrorText), "");
  SeekKey(&c, K("D"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Buffer + 10), 5), "zmena");
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D"}));
  CloseDataComplex(&c);
  enginetest::CheckFiles(base + ".tk3", base + ".tkx");
}

// The bottom of a range whose upper bound several key values share is the
// last of them, in either direction of the walk.
TEST_F(RecordLayer, BottomOfARangeIsTheLastRecordAtItsUpperBound) {
  Open();
  Add("B2", "b", 2);
  Add("A1", "a", 1);
  Add("B3", "b", 3);
  Add("B1", "b", 4);
  Add("C1", "c", 5);
  SetKeyRange(&c, "", K("B").substr(0, 1));
  GoBottom(&c);
  EXPECT_EQ(Kod(), "B3    ");
  EXPECT_EQ(Walk(false), (V{"B3", "B2", "B1", "A1"}));
  EXPECT_EQ(Walk(), (V{"A1", "B1", "B2", "B3"}));
  SetKeyRange(&c, K("B").substr(0, 1), K("B1"));
  EXPECT_EQ(Walk(false), (V{"B1"}));
  SetKeyRange(&c, "", "");
  EXPECT_EQ(Walk(false), (V{"C1", "B3", "B2", "B1", "A1"}));
}

// Physical order chosen outside the editor stands on the first live record:
// a record 1 that was deleted is not the current one, and a change made
// after the choice is written by the next move.
TEST_F(RecordLayer, PhysicalOrderStartsAtTheFirstLiveRecord) {
  Open();
  Fill();  // records 1..4: C, A, D, B
  SeekKey(&c, K("C"));
  ASSERT_EQ(c.RecNo, 1);
  DeleteCurrentRecord(&c);
  ASSERT_EQ(Utf(DataErrorText), "");
  SelectKeyAfterWrite(&c, 0);
  EXPECT_EQ(c.RecNo, 2);
  EXPECT_EQ(Kod(), "A     ");
  Put("A", "zmena", 10);
  c.State = kRecModified;
  GoNext(&c);
  EXPECT_EQ(Utf(DataErrorText), "");
  GotoRec(&c, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Buffer + 10), 5), "zmena");
}

// A deletion refused because someone else changed the record leaves the
// record as stored and clean: the next move deletes nothing.
TEST_F(RecordLayer, RefusedDeletionIsNotRepeatedByTheNextMove) {
  Open();
  Fill();
  SeekKey(&c, K("B"));
  const int32_t r = c.RecNo;
  std::vector<uint8_t> other(c.Buffer, c.Buffer + kLen);
  std::memcpy(other.data() + 10, "jiny      ", 10);
  BTResetStatus();
  BTPutRec(c.FileBlock, r, other.data());
  ASSERT_TRUE(BTStatus.ok);
  MarkForDeletion(&c);
  ASSERT_FALSE(ui.Texts().empty());
  EXPECT_NE(Utf(ui.Texts().back()).find("DELETE#"), std::string::npos);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Buffer + 10), 4), "jiny");
  EXPECT_EQ(c.State, kRecClean);
  GoNext(&c);
  EXPECT_EQ(LiveRecCount(&c), 4);
  EXPECT_EQ(Walk(), (V{"A", "B", "C", "D"}));
}

// A complex whose description has no key keeps the records added to it and
// the changes written to them, in physical order.
TEST_F(RecordLayer, ComplexWithoutKeysStoresItsRecords) {
  std::filesystem::remove(base + ".tkd");
  {
    TDbFieldTable fields;
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)};
    TKeyTable keys;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_EQ(Utf(DataErrorText), "");
  }
  Open();
  EXPECT_EQ(c.KeyNo, 0);
  Add("C", "c", 3);
  Add("A", "a", 1);
  EXPECT_EQ(RecCount(&c), 2);
  EXPECT_EQ(Walk(), (V{"C", "A"}));
  GoTop(&c);
  Put("C", "zmena", 3);
  c.State = kRecModified;
  GoNext(&c);
  EXPECT_EQ(Utf(DataErrorText), "");
  GotoRec(&c, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.Buffer + 10), 5), "zmena");
  CloseDataComplex(&c);
  ui.Clear();
  Open();
  EXPECT_EQ(Walk(), (V{"C", "A"}));
  EXPECT_TRUE(ui.Texts().empty()) << ::testing::PrintToString(ui.Texts());
}

// A key order chosen while the editor works leaves no block behind: a
// record written in key order and the physical steps after it show each
// record under its own number, and a delete removes the record shown.
TEST_F(RecordLayer, KeyOrderChosenInTheEditorLeavesNoStaleBlock) {
  Open();
  Fill();  // records 1..4: C, A, D, B
  SelectKeyAfterWrite(&c, 0);  // outside the editor: the block from record 1
  ASSERT_TRUE(c.BlockMode);
  EditorActive = true;
  SelectKeyAfterWrite(&c, 1);
  SeekKey(&c, K("D"));
  ASSERT_EQ(c.RecNo, 3);
  Put("D", "zmena", 5);
  c.State = kRecModified;
  PostRecord(&c);
  SelectKeyAfterWrite(&c, 0);
  GoNext(&c);
  EXPECT_EQ(c.RecNo, 4);
  EXPECT_EQ(Kod(), "B     ");
  GoPrev(&c);
  GoPrev(&c);
  EXPECT_EQ(c.RecNo, 2);
  EXPECT_EQ(Kod(), "A     ");
  DeleteCurrentRecord(&c);
  EXPECT_EQ(Utf(DataErrorText), "");
  EditorActive = false;
  SelectKeyAfterWrite(&c, 1);
  EXPECT_EQ(Walk(), (V{"B", "C", "D"}));
}

// Random adds, rewrites, deletes, moves and key orders, with the editor's
// flag switched on and off, against a map of record numbers to records: the
// record shown is always the stored record of its number, and a walk in
// physical order gives exactly the map.
TEST_F(RecordLayer, RandomWorkKeepsTheShownRecordThatOfItsNumber) {
  struct Rec {
    std::string kod, nazev;
    int32_t cislo;
  };
  const unsigned kSeeds = 12;
  const int kSteps = 160;
  for (unsigned seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Open();
    std::map<int32_t, Rec> model;
    std::mt19937 rng(seed);
    int next = 0;
    std::vector<uint8_t> stored(static_cast<size_t>(kLen));
    auto name = [&] { return std::string("n") + char('a' + rng() % 5); };
    for (int step = 0; step < kSteps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // Ten records first, then work weighted towards key orders, the
      // editor's flag and physical steps.
      static const unsigned kOps[] = {0, 2, 2, 3, 4, 4, 4, 4, 5, 5, 5, 6, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10};
      const unsigned op = step < 10 ? 0 : kOps[rng() % std::size(kOps)];
      const bool onRecord = !c.AtEnd && c.RecNo > 0 && c.State == kRecClean && model.count(c.RecNo);
      if (op <= 1 || model.empty()) {
        ++next;
        // Unique codes whose key order differs from the order of adding.
        char kod[8];
        std::snprintf(kod, sizeof kod, "K%04d", next * 7919 % 10000);
        const Rec r{kod, name(), 1000 + next};
        NewRecord(&c);
        Put(r.kod, r.nazev, r.cislo);
        c.State = kRecNewModified;
        PostRecord(&c);
        ASSERT_EQ(Utf(DataErrorText), "");
        ASSERT_EQ(c.State, kRecClean);
        std::string k = r.kod, z = r.nazev;
        k.resize(6, ' ');
        z.resize(10, ' ');
        model[c.RecNo] = {k, z, r.cislo};
      } else if (op == 2 && onRecord) {
        std::string z = name() + "x";
        z.resize(10, ' ');
        Put(model[c.RecNo].kod, z, model[c.RecNo].cislo);
        c.State = kRecModified;
        PostRecord(&c);
        ASSERT_EQ(Utf(DataErrorText), "");
        model[c.RecNo].nazev = z;
      } else if (op == 3 && onRecord) {
        const int32_t r = c.RecNo;
        DeleteCurrentRecord(&c);
        ASSERT_EQ(Utf(DataErrorText), "");
        model.erase(r);
      } else if (op == 4) {
        SelectKeyAfterWrite(&c, int(rng() % 4));
      } else if (op == 5) {
        EditorActive = !EditorActive;
      } else if (op == 6) {
        GoTop(&c);
      } else if (op == 7) {
        GoBottom(&c);
      } else if (op == 8) {
        GoNext(&c);
      } else if (op == 9) {
        GoPrev(&c);
      } else if (!model.empty()) {
        auto it = model.begin();
        std::advance(it, long(rng() % model.size()));
        GotoRec(&c, it->first);
      }
      ASSERT_EQ(Utf(DataErrorText), "");
      if (c.RecNo <= 0 || c.State == kRecBlankNew) continue;
      BTResetStatus();
      BTGetRec(c.FileBlock, c.RecNo, stored.data());
      ASSERT_TRUE(BTStatus.ok);
      ASSERT_EQ(std::memcmp(c.Buffer, stored.data(), size_t(kLen)), 0) << "record " << c.RecNo;
      if (c.Buffer[0] | c.Buffer[1] | c.Buffer[2] | c.Buffer[3]) continue;  // a deleted one
      ASSERT_TRUE(model.count(c.RecNo)) << c.RecNo;
      ASSERT_EQ(Kod(), model[c.RecNo].kod);
      ASSERT_EQ(Cislo(), model[c.RecNo].cislo);
    }
    EditorActive = false;
    SelectKeyAfterWrite(&c, 0);
    V want;
    for (const auto& [r, v] : model) {
      std::string k = v.kod;
      while (!k.empty() && k.back() == ' ') k.pop_back();
      want.push_back(k);
    }
    EXPECT_EQ(Walk(), want);
    CloseDataComplex(&c);
    if (seed + 1 == kSeeds) enginetest::CheckFiles(base + ".tk3", base + ".tkx");
    Discard();
  }
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// A walk that runs past the end of its key range or of its filter stays on
// the last record it showed: the record number names that record, and a
// change written or a delete made next reaches it, never the record beyond
// the end that was not shown.
TEST_F(RecordLayer, WalkPastTheEndKeepsTheLastRecordShown) {
  struct Case {
    const char* name;
    int key;
    bool range;                    // key 1 limited to B..B
    const char* accepted;          // codes the filter accepts; nullptr: no filter
    bool forward, editor;
    const char* last;              // the last record shown
    int32_t lastNo;
  };
  const Case cases[] = {
      {"range, forward", 1, true, nullptr, true, false, "B", 4},
      {"range, backward", 1, true, nullptr, false, false, "B", 4},
      {"filter in key order, forward", 1, false, "AB", true, false, "B", 4},
      {"filter in key order, backward", 1, false, "CD", false, false, "C", 1},
      {"filter in physical order, forward", 0, false, "CA", true, false, "A", 2},
      {"filter in physical order, forward, editor", 0, false, "CA", true, true, "A", 2},
      {"filter in physical order, backward", 0, false, "DB", false, false, "D", 3},
      {"filter in physical order, backward, editor", 0, false, "DB", false, true, "D", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open();
    Fill();  // records 1..4: C, A, D, B
    SelectKeyAfterWrite(&c, k.key);
    if (k.range) SetKeyRange(&c, K("B"), K("B"));
    const std::string accepted = k.accepted ? k.accepted : "";
    if (k.accepted)
      c.Filter = [accepted](const uint8_t* b) { return accepted.find(char(b[4])) != std::string::npos; };
    EditorActive = k.editor;
    k.forward ? GoTop(&c) : GoBottom(&c);
    for (int i = 0; i < 6 && !c.AtEnd; ++i) k.forward ? GoNext(&c) : GoPrev(&c);
    ASSERT_TRUE(c.AtEnd);
    ASSERT_EQ(Utf(DataErrorText), "");
    EXPECT_EQ(Kod(), std::string(k.last) + "     ");
    EXPECT_EQ(c.RecNo, k.lastNo);
    // The same step again still ends there.
    k.forward ? GoNext(&c) : GoPrev(&c);
    EXPECT_TRUE(c.AtEnd);
    EXPECT_EQ(c.RecNo, k.lastNo);
    EXPECT_EQ(Kod(), std::string(k.last) + "     ");
    // A change goes to the record shown.
    Put(k.last, "zmena", Cislo());
    c.State = kRecModified;
    PostRecord(&c);
    EXPECT_EQ(Utf(DataErrorText), "");
    std::vector<uint8_t> stored(static_cast<size_t>(kLen));
    for (int32_t r = 1; r <= 4; ++r) {
      BTResetStatus();
      BTGetRec(c.FileBlock, r, stored.data());
      const bool changed = std::memcmp(stored.data() + 10, "zmena", 5) == 0;
      EXPECT_EQ(changed, r == k.lastNo) << "record " << r;
    }
    // The delete removes the record shown and nothing else.
    DeleteCurrentRecord(&c);
    EXPECT_EQ(Utf(DataErrorText), "");
    c.Filter = nullptr;
    EditorActive = false;
    SelectKeyAfterWrite(&c, 1);
    SetKeyRange(&c, "", "");
    V want;
    for (const char* code : {"A", "B", "C", "D"})
      if (std::string(code) != k.last) want.push_back(code);
    EXPECT_EQ(Walk(), want);
    Discard();
  }
}

}  // namespace
}  // namespace qvo
