#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/failure.h"
#include "db/tests/field_fixture.h"
#include "db/complex.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/fileops.h"
#include "db/reindex.h"
#include "db/tests/engine_fixture.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"

namespace qvo {
namespace {

using testfix::Field;

constexpr int kLen = 24;  // KOD C6 at 4, NAZEV C10 at 10, CISLO I at 20

class ReIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetComplexState();
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, 50), 0);
    BTSetFlushOnMark(true);
    fields.Fields = {Field("KOD", 'C', 6, 4), Field("NAZEV", 'C', 10, 10), Field("CISLO", 'I', 4, 20)};
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "NAZEV<1,4\\+CISLO";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    ASSERT_TRUE(DataErrorText.empty());
  }
  void TearDown() override {
    SetFileOps(nullptr);
    BTResetEngineState();
  }
  std::string Names(const std::string& base) { return base + ".tk3;" + base + ".tkx"; }
  std::string Rec(const std::string& kod, const std::string& nazev, int32_t n) {
    std::string r(kLen, '\0');
    std::string k = kod, z = nazev;
    k.resize(6, ' ');
    z.resize(10, ' ');
    std::memcpy(&r[4], k.data(), 6);
    std::memcpy(&r[10], z.data(), 10);
    std::memcpy(&r[20], &n, 4);
    return r;
  }
  std::string KeyOf(const std::string& rec, int k) {
    std::string v = KeyValueFromRecord(keys, reinterpret_cast<const uint8_t*>(rec.data()), kLen, k);
    v.resize(keys.Keys[k - 1].KeyLength, ' ');
    return v;
  }
  TFileBlock* Create(const std::string& base) {
    TBTKeyDescr d[20];
    for (int k = 0; k < keys.Count; ++k) {
      d[k].keyLen = keys.Keys[k].KeyLength;
      d[k].dups = keys.Keys[k].Duplicates;
    }
    BTCreateFileBlock(Names(base), kLen, keys.Count, d);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, Names(base), false, false, false, false);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    return h;
  }
  // Adds a record with its keys, as the record layer does.
  int32_t Add(TFileBlock* h, const std::string& rec, bool withKeys = true) {
    int32_t n = 0;
    BTAddRec(h, n, rec.data());
    EXPECT_TRUE(BTStatus.ok);
    for (int k = 1; withKeys && k <= keys.Count; ++k) {
      BTAddKey(h, k, n, KeyOf(rec, k));
      EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    }
    return n;
  }
  void Delete(TFileBlock* h, int32_t n, const std::string& rec) {
    for (int k = 1; k <= keys.Count; ++k) BTDeleteKey(h, k, n, KeyOf(rec, k));
    BTDeleteRec(h, n);
    EXPECT_TRUE(BTStatus.ok);
  }
  // A small complex made record by record; its data file is then copied.
  void Incremental(const std::string& base, int count, std::vector<std::string>* recs = nullptr) {
    TFileBlock* h = Create(base);
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i) {
      made.push_back(Rec("K" + std::to_string(1000 + (i * 37) % 997), i % 3 ? "Novák" : "Černý", i));
      Add(h, made.back());
    }
    for (int i = 3; i < count; i += 7) Delete(h, i + 1, made[i]);
    BTCloseFileBlock(h);
    ASSERT_TRUE(BTStatus.ok);
    if (recs) *recs = made;
  }
  TDataComplex Complex() {
    TDataComplex c;
    c.Kind = "tk2";
    c.Keys = &keys;
    c.Fields = &fields;
    return c;
  }
  std::string Dump(const std::string& base) {
    std::string out = enginetest::CheckFiles(base + ".tk3", base + ".tkx", true);
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
    return out;
  }
  uint8_t Mark(const std::string& base) { return uint8_t(testkit::ReadWholeFile(base + ".tk3")[20]); }
  int32_t HeaderOf(const std::string& base, size_t at) {
    const std::string bytes = testkit::ReadWholeFile(base + ".tk3");
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }

  TDbFieldTable fields;
  TKeyTable keys;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
};

TEST_F(ReIndexTest, KeyPartsParseAsWritten) {
  EXPECT_EQ(keys.Keys[0].KeyLength, 6);
  ASSERT_EQ(keys.Keys[1].ComponentCount, 2);
  EXPECT_TRUE(keys.Keys[1].Components[0].Descending);
  EXPECT_EQ(keys.Keys[1].Components[0].Width, 4);
  EXPECT_EQ(keys.Keys[1].KeyLength, 8);
  struct Case {
    const char* d;
    const char* error;
  } cases[] = {
      {"NAZEV<1,20>", "Chybné zadání podřetězce jako složky klíče indexu č.1."},
      {"NAZEV<5,30", "Chybné zadání podřetězce jako složky klíče indexu č.1."},
      {"XYZ", "Index: V tabulce polí věty nebyl nalezen název pole \"XYZ\""},
      {"'ABC'+KOD", nullptr},
  };
  for (const Case& c : cases) {
    ResetFailureState();
    TKeyTable k;
    k.Keys[0].Description = c.d;
    TDbFieldTable f = fields;
    f.Fields[1].Length = 30;
    ParseKeyDescriptions(k, f, "a.tk3");
    EXPECT_EQ(DataErrorText, c.error ? Cz(c.error) : "") << c.d;
  }
  TKeyTable gap;
  gap.Keys[0].Description = "KOD";
  gap.Keys[2].Description = "CISLO";
  ResetFailureState();
  EXPECT_EQ(CountUsedKeys(gap), 1);
  ParseKeyDescriptions(gap, fields, "a.tk3");
  EXPECT_EQ(DataErrorText, Cz("Int.err.1: Řídící blok TK2 není korektní ~a.tk3~."));
}

TEST_F(ReIndexTest, RebuildEqualsRecordByRecordBuilding) {
  const std::string a = dir / "a", b = dir / "b";
  Incremental(a, 150);
  const std::string expected = Dump(a);
  std::filesystem::copy_file(a + ".tk3", b + ".tk3");
  testkit::WriteWholeFile(b + ".tkx", "garbage");
  TComplexHeader h;
  ASSERT_TRUE(ReadComplexHeader(b + ".tk3", h, true));
  EXPECT_TRUE(IndexNeedsRebuild(b + ".tkx", h.NumRec, h.NumberFree, 2));
  DataErrorText.clear();
  TDataComplex c = Complex();
  ASSERT_TRUE(ReIndex(&c, Names(b))) << Cp1250ToUtf8(DataErrorText);
  ASSERT_NE(c.FileBlock, nullptr);
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 150 - 21);
  BTCloseFileBlock(c.FileBlock);
  ASSERT_TRUE(ReadComplexHeader(b + ".tk3", h, true));
  EXPECT_FALSE(IndexNeedsRebuild(b + ".tkx", h.NumRec, h.NumberFree, 2));
  // Entry lines ("key<TAB>hex<TAB>record"): the same entries in the same order.
  auto entries = [](const std::string& dump) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < dump.size()) {
      size_t end = dump.find('\n', pos);
      if (end == std::string::npos) end = dump.size();
      std::string line = dump.substr(pos, end - pos);
      if (line.find('\t') != std::string::npos) out.push_back(line);
      pos = end + 1;
    }
    return out;
  };
  const auto want = entries(expected);
  EXPECT_EQ(want.size(), 2u * (150 - 21));
  EXPECT_EQ(entries(Dump(b)), want);
  EXPECT_FALSE(platform::FileExists(b + ".srx"));
  EXPECT_EQ(Mark(b), 0);
  EXPECT_TRUE(ui.Texts().empty());
}

// The records set aside for a rebuild are read, and written only where
// their header or free chain must be put right: sound records are opened
// for reading alone, a header that disagrees for writing.
TEST_F(ReIndexTest, SoundRecordsAreOnlyReadForTheRebuild) {
  // Records the engine's opens of the set-aside file, and whether for writing.
  struct Opens : PosixFileOps {
    std::vector<bool> forWriting;
    int Open(const std::string& osPath, bool create, bool readOnly) override {
      if (osPath.ends_with(".srx")) forWriting.push_back(create || !readOnly);
      return PosixFileOps::Open(osPath, create, readOnly);
    }
  };
  const std::string a = dir / "a";
  Incremental(a, 3);
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound" : "header behind the file");
    if (!sound) {
      std::string bytes = testkit::ReadWholeFile(a + ".tk3");
      bytes[8] = char(bytes[8] - 1);  // one record fewer than the file holds
      testkit::WriteWholeFile(a + ".tk3", bytes);
    }
    const std::string before = testkit::ReadWholeFile(a + ".tk3");
    Opens opens;
    SetFileOps(&opens);
    TDataComplex c = Complex();
    const bool rebuilt = ReIndex(&c, Names(a));
    SetFileOps(nullptr);
    ASSERT_TRUE(rebuilt) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(BTLiveRecCount(c.FileBlock), 3);
    BTCloseFileBlock(c.FileBlock);
    ASSERT_FALSE(opens.forWriting.empty());
    EXPECT_EQ(std::count(opens.forWriting.begin(), opens.forWriting.end(), true), sound ? 0 : 1);
    if (sound) EXPECT_EQ(testkit::ReadWholeFile(a + ".tk3"), before);
    EXPECT_EQ(HeaderOf(a, 8), 3);
  }
}

TEST_F(ReIndexTest, NoneOrOneLiveRecord) {
  for (int n : {0, 1}) {
    const std::string a = dir / ("n" + std::to_string(n));
    Incremental(a, n);
    TDataComplex c = Complex();
    ASSERT_TRUE(ReIndex(&c, Names(a)));
    EXPECT_EQ(BTLiveRecCount(c.FileBlock), n);
    BTCloseFileBlock(c.FileBlock);
    Dump(a);
  }
}

TEST_F(ReIndexTest, UncleanCloseKeepsRecordsAddedSinceTheLastFlush) {
  const std::string a = dir / "a";
  TFileBlock* h = Create(a);
  std::vector<std::string> recs;
  for (int i = 0; i < 5; ++i) {
    recs.push_back(Rec("A" + std::to_string(i), "x", i));
    Add(h, recs.back());
  }
  BTFlushFileBlock(h);
  Delete(h, 2, recs[1]);
  for (int i = 5; i < 40; ++i) {
    recs.push_back(Rec("A" + std::to_string(i), "y", i));
    Add(h, recs.back());
  }
  BTWriteHeld(h->dataFile);  // the records reached the file
  BTAbandonFileBlock(h);     // the process dies: the header on disk is stale
  ASSERT_EQ(Mark(a), 1);
  // A torn last record.
  std::string data = testkit::ReadWholeFile(a + ".tk3");
  testkit::WriteWholeFile(a + ".tk3", data + std::string(7, 'Z'));

  TDataComplex c = Complex();
  ASSERT_TRUE(ReIndex(&c, Names(a))) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 39);
  // The next addition must not overwrite anything.
  int32_t n = Add(c.FileBlock, Rec("NEW", "z", 99));
  EXPECT_EQ(n, 40);  // behind every record written before the crash
  BTCloseFileBlock(c.FileBlock);
  const std::string dump = Dump(a);
  for (int i = 0; i < 40; ++i) {
    if (i == 1) continue;
    std::string kod = KeyOf(recs[i], 1);
    std::string hex;
    char b[3];
    for (unsigned char ch : kod) {
      std::snprintf(b, sizeof b, "%02x", ch);
      hex += b;
    }
    EXPECT_NE(dump.find(hex), std::string::npos) << i;
  }
}

TEST_F(ReIndexTest, DuplicateInUniqueKeyIsReportedAndRecordsKept) {
  keys.Keys[1].Duplicates = 0;  // key 2 unique too
  const std::string a = dir / "a";
  TFileBlock* h = Create(a);
  Add(h, Rec("A1", "same", 7), false);
  Add(h, Rec("A2", "same", 7), false);
  Add(h, Rec("A3", "other", 8), false);
  BTCloseFileBlock(h);
  TDataComplex c = Complex();
  ASSERT_TRUE(ReIndex(&c, Names(a)));
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 3);
  BTCloseFileBlock(c.FileBlock);
  const auto texts = ui.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find(Cz("Duplicitní hodnota klíče")), std::string::npos);
  EXPECT_NE(texts[0].find("2/2"), std::string::npos);
  EXPECT_NE(texts[1].find(Cz("Vadný primární soubor .TK3/2")), std::string::npos);
  Dump(a);
}

TEST_F(ReIndexTest, FailuresAreReportedAndKeepTheMark) {
  const std::string a = dir / "a", b = dir / "b";
  Incremental(a, 120);
  // A dry run counts the writes of a whole rebuild.
  PosixFileOps posix;
  FaultFileOps faults(&posix);
  std::filesystem::copy_file(a + ".tk3", b + ".tk3");
  SetFileOps(&faults);
  {
    TDataComplex c = Complex();
    ASSERT_TRUE(ReIndex(&c, Names(b)));
    BTCloseFileBlock(c.FileBlock);
  }
  const long writes = faults.Calls(FaultFileOps::kWrite);
  int failures = 0;
  for (long at = writes - 8; at <= writes; ++at) {
    if (at < 1) continue;
    std::filesystem::remove(b + ".tk3");
    std::filesystem::remove(b + ".tkx");
    std::filesystem::copy_file(a + ".tk3", b + ".tk3");
    ResetFailureState();
    ui.Clear();
    faults.ClearFaults();
    faults.FailAt(FaultFileOps::kWrite, at, EIO);
    TDataComplex c = Complex();
    const bool ok = ReIndex(&c, Names(b));
    if (!faults.Triggered()) continue;
    ++failures;
    EXPECT_FALSE(ok) << at;
    EXPECT_FALSE(BTStatus.ok) << at;
    EXPECT_FALSE(ui.Texts().empty()) << at;
    EXPECT_EQ(c.FileBlock, nullptr);
    // The records are still there: in the data file with the mark set, or
    // in the .srx that the next opening puts back.
    if (platform::FileExists(b + ".tk3") && std::filesystem::file_size(b + ".tk3") > kLen) {
      EXPECT_EQ(Mark(b), 1) << at;
    } else {
      EXPECT_TRUE(platform::FileExists(b + ".srx")) << at;
    }
    faults.ClearFaults();
    std::filesystem::remove(b + ".srx");
  }
  EXPECT_GT(failures, 0);
}

TEST_F(ReIndexTest, InterruptedRebuildIsPutBack) {
  const std::string a = dir / "a";
  Incremental(a, 30);
  const std::string records = testkit::ReadWholeFile(a + ".tk3");
  // Cut off between the renames: the records only in the .srx.
  std::filesystem::rename(a + ".tk3", a + ".srx");
  EXPECT_TRUE(RecoverInterruptedRebuild(a + ".tk3"));
  EXPECT_EQ(testkit::ReadWholeFile(a + ".tk3"), records);
  EXPECT_FALSE(platform::FileExists(a + ".srx"));
  EXPECT_EQ(ui.Texts().size(), 1u);

  // An empty new data file beside the .srx: the same.
  std::filesystem::rename(a + ".tk3", a + ".srx");
  testkit::WriteWholeFile(a + ".tk3", records.substr(0, kLen));
  EXPECT_TRUE(RecoverInterruptedRebuild(a + ".tk3"));
  EXPECT_EQ(testkit::ReadWholeFile(a + ".tk3"), records);

  // A data file with records wins; the .srx is left alone.
  testkit::WriteWholeFile(a + ".srx", records);
  EXPECT_FALSE(RecoverInterruptedRebuild(a + ".tk3"));
  EXPECT_TRUE(platform::FileExists(a + ".srx"));

  // After recovery the complex rebuilds cleanly.
  std::filesystem::remove(a + ".srx");
  TDataComplex c = Complex();
  ASSERT_TRUE(ReIndex(&c, Names(a)));
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 30 - 4);
  BTCloseFileBlock(c.FileBlock);
}

// Rebuilds after an unclean end: slots freed since the last flush must come
// back as free slots (never as live records, never lost to later additions),
// and a failure while the keys are loaded is reported with 10215.

class ReIndexUncleanEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ResetComplexState();
    BTResetEngineState();
    ASSERT_GT(BTInitEngine(false, 50), 0);
    BTSetFlushOnMark(true);
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4), testfix::Field("CISLO", 'I', 4, 10)};
    keys.Keys[0].Description = "KOD";
    keys.Keys[1].Description = "CISLO";
    keys.Keys[1].Duplicates = 1;
    keys.Count = 2;
    ParseKeyDescriptions(keys, fields, "x");
    ASSERT_TRUE(DataErrorText.empty());
    base = dir / "r";
  }
  void TearDown() override {
    SetFileOps(nullptr);
    BTResetEngineState();
  }
  std::string Names() const { return base + ".tk3;" + base + ".tkx"; }
  std::string Rec(int i) const {
    std::string r(kLen, '\0');
    std::string k = "K" + std::to_string(100 + i);
    k.resize(6, ' ');
    std::memcpy(&r[4], k.data(), 6);
    const int32_t n = i % 5;
    std::memcpy(&r[10], &n, 4);
    return r;
  }
  std::string KeyOf(const std::string& rec, int k) {
    std::string v = KeyValueFromRecord(keys, reinterpret_cast<const uint8_t*>(rec.data()), kLen, k);
    v.resize(keys.Keys[k - 1].KeyLength, ' ');
    return v;
  }
  TFileBlock* Create() {
    TBTKeyDescr d[20];
    for (int k = 0; k < keys.Count; ++k) {
      d[k].keyLen = keys.Keys[k].KeyLength;
      d[k].dups = keys.Keys[k].Duplicates;
    }
    BTCreateFileBlock(Names(), kLen, keys.Count, d);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    TFileBlock* h = nullptr;
    BTOpenFileBlock(h, Names(), false, false, false, false);
    EXPECT_TRUE(BTStatus.ok) << BTStatus.code;
    return h;
  }
  int32_t Add(TFileBlock* h, const std::string& rec) {
    int32_t n = 0;
    BTAddRec(h, n, rec.data());
    EXPECT_TRUE(BTStatus.ok);
    for (int k = 1; k <= keys.Count; ++k) BTAddKey(h, k, n, KeyOf(rec, k));
    EXPECT_TRUE(BTStatus.ok);
    return n;
  }
  void Delete(TFileBlock* h, int32_t n, const std::string& rec) {
    for (int k = 1; k <= keys.Count; ++k) BTDeleteKey(h, k, n, KeyOf(rec, k));
    BTDeleteRec(h, n);
    EXPECT_TRUE(BTStatus.ok);
  }
  TDataComplex Complex() {
    TDataComplex c;
    c.Kind = "tk2";
    c.Keys = &keys;
    c.Fields = &fields;
    return c;
  }

  TDbFieldTable fields;
  TKeyTable keys;
  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
};

// Records deleted after the last flush: the header on disk still counts
// them as live and knows no free chain. The rebuild must find them free,
// and the next additions must reuse exactly them, overwriting nothing live.
TEST_F(ReIndexUncleanEnd, SlotsFreedSinceTheLastFlushBecomeTheFreeChain) {
  TFileBlock* h = Create();
  std::vector<std::string> recs;
  for (int i = 0; i < 12; ++i) {
    recs.push_back(Rec(i));
    ASSERT_EQ(Add(h, recs.back()), i + 1);
  }
  BTFlushFileBlock(h);
  for (int i = 12; i < 20; ++i) {
    recs.push_back(Rec(i));
    ASSERT_EQ(Add(h, recs.back()), i + 1);
  }
  // One freed slot below the flushed count, two above it.
  Delete(h, 5, recs[4]);
  Delete(h, 15, recs[14]);
  Delete(h, 18, recs[17]);
  BTWriteHeld(h->dataFile);  // the records reached the file
  BTAbandonFileBlock(h);     // the process dies
  ASSERT_EQ(testkit::ReadWholeFile(base + ".tk3")[20], 1);

  TDataComplex c = Complex();
  ASSERT_TRUE(ReIndex(&c, Names())) << Cp1250ToUtf8(DataErrorText);
  ASSERT_NE(c.FileBlock, nullptr);
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 17);
  EXPECT_EQ(BTFreeRecCount(c.FileBlock), 3);
  // Only the live records carry keys.
  for (int i = 0; i < 20; ++i) {
    int32_t found = 0;
    BTFindKey(c.FileBlock, 1, found, KeyOf(recs[size_t(i)], 1));
    if (i == 4 || i == 14 || i == 17) {
      EXPECT_FALSE(BTStatus.ok) << i;
    } else {
      ASSERT_TRUE(BTStatus.ok) << i;
      EXPECT_EQ(found, i + 1);
    }
    BTResetStatus();
  }
  std::set<int32_t> reused;
  for (int i = 20; i < 24; ++i) reused.insert(Add(c.FileBlock, Rec(i)));
  EXPECT_EQ(reused, (std::set<int32_t>{5, 15, 18, 21}));
  EXPECT_EQ(BTLiveRecCount(c.FileBlock), 21);
  for (int i = 0; i < 20; ++i) {
    if (i == 4 || i == 14 || i == 17) continue;
    std::string b(kLen, '\0');
    BTGetRec(c.FileBlock, i + 1, b.data());
    EXPECT_EQ(b, recs[size_t(i)]) << i;
  }
  BTCloseFileBlock(c.FileBlock);
  ASSERT_TRUE(BTStatus.ok);
  const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
  EXPECT_NE(check.find("OK"), std::string::npos) << check;
}

// A write that fails while the keys are being loaded: the rebuild reports
// 10215 with a box, keeps the mark set and keeps every record.
TEST_F(ReIndexUncleanEnd, FailureDuringTheKeyLoadGives10215) {
  TFileBlock* h = Create();
  for (int i = 0; i < 300; ++i) Add(h, Rec(i));
  BTCloseFileBlock(h);
  ASSERT_TRUE(BTStatus.ok);
  const std::string records = testkit::ReadWholeFile(base + ".tk3");
  std::filesystem::remove(base + ".tkx");

  // The key load writes index pages as the small cache fills; every write
  // into the index it loads fails.
  class IndexFaults : public FileOps {
   public:
    explicit IndexFaults(FileOps* inner) : inner_(inner) {}
    int Open(const std::string& p, bool c, bool r) override {
      const int h = inner_->Open(p, c, r);
      // The first opening creates the new index; the second is the load's.
      if (h > 0 && p.size() > 4 && p.substr(p.size() - 4) == ".tkx" && ++opens_ == 2) index_ = h;
      return h;
    }
    int Close(int h) override { return inner_->Close(h); }
    int64_t ReadAt(int h, void* b, size_t n, int64_t p) override { return inner_->ReadAt(h, b, n, p); }
    int64_t WriteAt(int h, const void* b, size_t n, int64_t p) override {
      if (h == index_) return -EIO;
      return inner_->WriteAt(h, b, n, p);
    }
    int64_t Size(int h) override { return inner_->Size(h); }
    int Sync(int h) override { return inner_->Sync(h); }
    int Truncate(int h, int64_t s) override { return inner_->Truncate(h, s); }
    int Unlink(const std::string& p) override { return inner_->Unlink(p); }
   private:
    FileOps* inner_;
    int opens_ = 0;
    int index_ = -1;
  };
  PosixFileOps posix;
  IndexFaults faults(&posix);
  SetFileOps(&faults);
  BTResetEngineState();
  ASSERT_GT(BTInitEngine(false, 8), 0);  // the fewest frames: the load must write pages
  TDataComplex c = Complex();
  const bool ok = ReIndex(&c, Names());
  SetFileOps(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(BTStatus.ok);
  EXPECT_EQ(BTStatus.code, 10215);
  EXPECT_EQ(c.FileBlock, nullptr);
  EXPECT_FALSE(ui.Texts().empty());
  // Every record is still in the data file, with the mark set.
  const std::string after = testkit::ReadWholeFile(base + ".tk3");
  ASSERT_EQ(after.size(), records.size());
  EXPECT_EQ(after[20], 1);
  EXPECT_EQ(after.substr(kLen), records.substr(kLen));
  // With the disk healthy again the next rebuild succeeds.
  BTResetEngineState();
  ASSERT_GT(BTInitEngine(false, 50), 0);
  ResetFailureState();
  TDataComplex again = Complex();
  ASSERT_TRUE(ReIndex(&again, Names())) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(BTLiveRecCount(again.FileBlock), 300);
  BTCloseFileBlock(again.FileBlock);
  const std::string check = enginetest::CheckFiles(base + ".tk3", base + ".tkx");
  EXPECT_NE(check.find("OK"), std::string::npos) << check;
}

}  // namespace
}  // namespace qvo
