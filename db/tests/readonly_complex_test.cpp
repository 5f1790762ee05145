// A complex whose data file, index or both may not be written, by their
// attribute or because the user has no right to them: it opens read-only,
// every opening after the first too, its records read, and a deletion is
// refused with the file's name instead of being dropped in silence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/failure.h"
#include "platform/textname.h"
#include "db/descr.h"
#include "db/engine.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "db/reindex.h"
#include "db/tests/complex_fixture.h"
#include "db/tests/field_fixture.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/process.h"
#include "testkit/rights.h"

namespace qvo {
namespace {

constexpr uid_t kNobody = 65534;

class ReadOnlyComplex : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    ASSERT_TRUE(testfix::ResetRecordLayerWorld());
    base = dir.path() + "vyk";
    TDbFieldTable fields;
    fields.Fields = {testfix::Field("KOD", 'C', 6, 4)};
    TKeyTable keys;
    keys.Keys[0].Description = "KOD";
    keys.Count = 1;
    ParseKeyDescriptions(keys, fields, "x");
    WriteComplexDescription(base + ".tkd", &keys, &fields);
    ASSERT_TRUE(DataErrorText.empty());
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    for (int i = 10; i < 30; ++i) {
      NewRecord(&c);
      BlankNewRecord(&c);
      std::string k = "K" + std::to_string(i);
      k.resize(6, ' ');
      std::memcpy(c.Buffer + 4, k.data(), 6);
      c.State = kRecNewModified;
      PostRecord(&c);
      ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    }
    CloseDataComplex(&c);
    ASSERT_TRUE(DataErrorText.empty());
  }
  void TearDown() override {
    if (c.FileBlock) CloseDataComplex(&c);
    testfix::ResetRecordLayerWorld();
  }
  int Walk() {
    int n = 0;
    GoTop(&c);
    while (!c.AtEnd && DataErrorText.empty() && n < 100) {
      ++n;
      GoNext(&c);
    }
    return n;
  }

  // The names in the folder with their modes: nothing is left beside the
  // complex, nothing is moved away.
  std::vector<std::string> Folder() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      struct stat st;
      ::stat(e.path().c_str(), &st);
      out.push_back(e.path().filename().string() + " " + std::to_string(st.st_mode & 0777));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testkit::TempDir dir;
  ui::ScriptedUi ui;
  std::string base;
  TDataComplex c;
};

TEST_F(ReadOnlyComplex, OpensReadOnlyAndRefusesADeletion) {
  struct Case {
    const char* what;
    std::function<void(const std::string& data, const std::string& index)> make;
    bool withoutRights;
  };
  const std::vector<Case> cases = {
      {"data read-only", [](auto& d, auto&) { ::chmod(d.c_str(), 0444); }, false},
      {"index read-only", [](auto&, auto& x) { ::chmod(x.c_str(), 0444); }, false},
      {"both read-only", [](auto& d, auto& x) { ::chmod(d.c_str(), 0444), ::chmod(x.c_str(), 0444); }, false},
      {"data read-only, no index",
       [](auto& d, auto& x) { ::chmod(d.c_str(), 0444), std::filesystem::remove(x); }, false},
      // A user without write rights: the index is made beside the data file,
      // which is neither moved nor opened for writing.
      {"data read-only, no index, no rights",
       [](auto& d, auto& x) { ::chmod(d.c_str(), 0444), std::filesystem::remove(x); }, true},
      {"files of another user",
       [](auto& d, auto& x) { (void)::chown(d.c_str(), kNobody, kNobody), (void)::chown(x.c_str(), kNobody, kNobody); },
       true},
  };
  const std::string data = base + ".tk3", index = base + ".tkx";
  const std::string dataBytes = testkit::ReadWholeFile(data), indexBytes = testkit::ReadWholeFile(index);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testkit::WriteWholeFile(data, dataBytes);
    testkit::WriteWholeFile(index, indexBytes);
    ::chmod(data.c_str(), 0644);
    ::chmod(index.c_str(), 0644);
    (void)::chown(data.c_str(), 0, 0);
    (void)::chown(index.c_str(), 0, 0);
    k.make(data, index);
    // Every opening, the one that makes a missing index as the next.
    for (int opening = 1; opening <= 2; ++opening) {
      SCOPED_TRACE(opening);
      std::unique_ptr<testkit::WithoutRightsOverride> user;
      if (k.withoutRights) user = std::make_unique<testkit::WithoutRightsOverride>();
      ui.Clear();
      ASSERT_TRUE(testfix::OpenFreshComplex(c, base))
          << Cp1250ToUtf8(DataErrorText) << " " << ::testing::PrintToString(ui.Texts());
      EXPECT_TRUE(c.ReadOnlyFile);
      EXPECT_EQ(Walk(), 20);
      GoTop(&c);
      ASSERT_FALSE(c.AtEnd);
      DeleteCurrentRecord(&c);
      EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)),
                "Věta č." + std::to_string(c.RecNo) + " nebyla zrušena: datový komplex " + data +
                    " je jen pro čtení.");
      DataErrorText.clear();
      EXPECT_EQ(LiveRecCount(&c), 20);
      EXPECT_EQ(Walk(), 20);
      CloseDataComplex(&c);
      EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
      EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
    }
    EXPECT_EQ(testkit::ReadWholeFile(data), dataBytes);
  }
}

// An index that must be made anew beside a read-only complex: a read-only
// index is refused with its name and left as it was; a writable index beside
// read-only data is rebuilt without a write to the data file; data that
// would need a repair themselves are refused untouched.
TEST_F(ReadOnlyComplex, ADamagedIndexLeavesTheReadOnlyFilesAsTheyWere) {
  const std::string data = base + ".tk3", index = base + ".tkx";
  const std::string dataBytes = testkit::ReadWholeFile(data), indexBytes = testkit::ReadWholeFile(index);
  std::string damagedIndex = indexBytes;
  damagedIndex[22] = char(damagedIndex[22] + 3);  // the first key's count of entries
  std::string markedData = dataBytes;
  markedData[20] = 1;  // closed uncleanly
  struct Case {
    const char* what;
    std::string data, index;
    mode_t dataMode, indexMode;
    bool withoutRights;
    const char* refusal;  // empty: opens read-only with its 20 records
  };
  const std::string indexRefused = index + " je třeba obnovit, soubor je však jen pro čtení.";
  const std::string dataRefused = data + " potřebuje opravu, soubor je však jen pro čtení.";
  const std::vector<Case> cases = {
      {"index read-only", dataBytes, damagedIndex, 0644, 0444, false, indexRefused.c_str()},
      {"both read-only", dataBytes, damagedIndex, 0444, 0444, false, indexRefused.c_str()},
      {"both read-only, no rights", dataBytes, damagedIndex, 0444, 0444, true, indexRefused.c_str()},
      {"data read-only", dataBytes, damagedIndex, 0444, 0644, false, ""},
      {"data read-only, no rights", dataBytes, damagedIndex, 0444, 0644, true, ""},
      {"data read-only and closed uncleanly", markedData, indexBytes, 0444, 0644, false, dataRefused.c_str()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ::chmod(data.c_str(), 0644);
    ::chmod(index.c_str(), 0644);
    testkit::WriteWholeFile(data, k.data);
    testkit::WriteWholeFile(index, k.index);
    ::chmod(data.c_str(), k.dataMode);
    ::chmod(index.c_str(), k.indexMode);
    const auto before = Folder();
    {
      std::unique_ptr<testkit::WithoutRightsOverride> user;
      if (k.withoutRights) user = std::make_unique<testkit::WithoutRightsOverride>();
      ui.Clear();
      const bool opened = testfix::OpenFreshComplex(c, base);
      if (*k.refusal) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), k.refusal) << ::testing::PrintToString(ui.Texts());
        DataErrorText.clear();
        EXPECT_TRUE(testkit::ReadWholeFile(index) == k.index) << "the index was changed";
      } else {
        ASSERT_TRUE(opened) << Cp1250ToUtf8(DataErrorText) << " " << ::testing::PrintToString(ui.Texts());
        EXPECT_TRUE(c.ReadOnlyFile);
        EXPECT_EQ(Walk(), 20);
        CloseDataComplex(&c);
        EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
        // The new index serves the next opening as it is.
        ui.Clear();
        ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
        EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
        EXPECT_EQ(Walk(), 20);
        CloseDataComplex(&c);
      }
    }
    EXPECT_TRUE(testkit::ReadWholeFile(data) == k.data) << "the data file was changed";
    EXPECT_EQ(Folder(), before);
    struct stat st;
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, k.dataMode);
    ASSERT_EQ(::stat(index.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, k.indexMode);
  }
}

// A user folder that may not be written, its files readable and writable:
// the complex opens and its records read; whatever cannot be done is
// refused with the file named, nothing done is reported that was not. The
// rights are taken from the folder's mode with root's override dropped, so
// the test holds when run as root.
TEST_F(ReadOnlyComplex, AFolderThatMayNotBeWritten) {
  const std::string data = base + ".tk3", index = base + ".tkx";
  struct Case {
    const char* what;
    bool dropIndex, markData;
  };
  const std::string dataBytes = testkit::ReadWholeFile(data), indexBytes = testkit::ReadWholeFile(index);
  for (const Case& k : {Case{"sound", false, false}, Case{"no index", true, false}, Case{"closed uncleanly", false, true}}) {
    SCOPED_TRACE(k.what);
    ::chmod(dir.path().c_str(), 0755);
    testkit::WriteWholeFile(data, dataBytes);
    testkit::WriteWholeFile(index, indexBytes);
    if (k.dropIndex) std::filesystem::remove(index);
    if (k.markData) {
      std::string marked = dataBytes;
      marked[20] = 1;
      testkit::WriteWholeFile(data, marked);
    }
    const auto before = Folder();
    const std::string bytesBefore = testkit::ReadWholeFile(data);
    ::chmod(dir.path().c_str(), 0555);
    {
      testkit::WithoutRightsOverride user;
      ui.Clear();
      const bool opened = testfix::OpenFreshComplex(c, base);
      if (k.dropIndex || k.markData) {
        // The index must be made in the folder.
        EXPECT_FALSE(opened);
        EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)),
                  index + " nelze obnovit: složka " + dir.path() + " je jen pro čtení.");
        DataErrorText.clear();
        EXPECT_TRUE(testkit::ReadWholeFile(data) == bytesBefore);
      } else {
        // The files themselves may be written.
        ASSERT_TRUE(opened) << Cp1250ToUtf8(DataErrorText);
        EXPECT_FALSE(c.ReadOnlyFile);
        EXPECT_EQ(Walk(), 20);
        GoTop(&c);
        DeleteCurrentRecord(&c);
        EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
        EXPECT_EQ(LiveRecCount(&c), 19);
        CloseDataComplex(&c);
        EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
      }
      EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(Folder(), before);
  }
}

// Every write of the record layer on data that may only be read: refused
// with the file's name and a result that says so, the change given back so
// that the record shown is the stored one, the next walk goes through every
// record without a second refusal, and the files stay byte for byte.
TEST_F(ReadOnlyComplex, EveryWriteIsRefusedNamingTheFileAndGivenBack) {
  const std::string data = base + ".tk3", index = base + ".tkx";
  auto change = [&] {
    GoTop(&c);
    std::memcpy(c.Buffer + 4, "Z99   ", 6);
    c.State = kRecModified;
  };
  auto fresh = [&] {
    EXPECT_TRUE(NewRecord(&c));
    std::memcpy(c.Buffer + 4, "Z98   ", 6);
    c.State = kRecNewModified;
  };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<TWriteResult()> write;
    const char* refusal;  // before ": datový komplex <data> je jen pro čtení."
    bool isNew;
  };
  const std::vector<Case> cases = {
      {"rewrite", change, [&] { return PostRecord(&c); }, "Věta č.1 nebyla zapsána", false},
      {"rewrite at a commit", change, [&] { return CommitComplex(&c); }, "Věta č.1 nebyla zapsána", false},
      {"rewrite at a new record", change, [&] { return NewRecord(&c); }, "Věta č.1 nebyla zapsána", false},
      {"rewrite at the pending write", change,
       [&] {
         std::string mark;
         return WritePendingRecord(&c, mark);
       },
       "Věta č.1 nebyla zapsána", false},
      {"add", fresh, [&] { return PostRecord(&c); }, "Věta nebyla zapsána", true},
      {"add at the next new record", fresh, [&] { return NewRecord(&c); }, "Věta nebyla zapsána", true},
      {"deletion", [&] { GoTop(&c); }, [&] { return MarkForDeletion(&c); }, "Věta č.1 nebyla zrušena", false},
      {"deletion of the record shown", [&] { GoTop(&c); }, [&] { return DeleteCurrentRecord(&c); },
       "Věta č.1 nebyla zrušena", false},
      {"bulk append", [&] { BulkLoad = true; }, [&] { return NewRecord(&c); }, "Věta nebyla zapsána", false},
  };
  ::chmod(data.c_str(), 0444);
  const std::string dataBytes = testkit::ReadWholeFile(data), indexBytes = testkit::ReadWholeFile(index);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ui.Clear();
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    ASSERT_TRUE(c.ReadOnlyFile);
    k.prepare();
    ASSERT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    const TWriteResult written = k.write();
    BulkLoad = false;
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.ReadOnlyData());
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), std::string(k.refusal) + ": datový komplex " + data + " je jen pro čtení.");
    DataErrorText.clear();
    EXPECT_FALSE(HasPendingChange(&c));
    if (k.isNew) {
      EXPECT_EQ(c.State, kRecBlankNew);
    } else if (c.RecNo == 1) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Buffer + 4), 6), "K10   ");
    }
    EXPECT_EQ(LiveRecCount(&c), 20);
    EXPECT_EQ(Walk(), 20);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    CloseDataComplex(&c);
    EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    EXPECT_TRUE(ui.Texts().empty()) << Cp1250ToUtf8(ui.Texts().front());
    EXPECT_TRUE(testkit::ReadWholeFile(data) == dataBytes);
    EXPECT_TRUE(testkit::ReadWholeFile(index) == indexBytes);
  }
}

// A change pending when the complex lost its files (closed under it): the
// write is refused naming the data file, and so is a move's posting.
TEST_F(ReadOnlyComplex, AWriteToAClosedComplexIsRefusedNamingTheFile) {
  const std::string data = base + ".tk3";
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    GoTop(&c);
    std::memcpy(c.Buffer + 4, "Z99   ", 6);
    c.State = kRecModified;
    BTCloseFileBlock(c.FileBlock);
    c.FileBlock = nullptr;
    if (how == 0) EXPECT_FALSE(PostRecord(&c));
    if (how == 1) EXPECT_FALSE(CommitComplex(&c));
    if (how == 2) GoNext(&c);
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Věta č.1 nebyla zapsána: datový komplex " + data + " není otevřen.");
    DataErrorText.clear();
    EXPECT_FALSE(HasPendingChange(&c));
    EXPECT_FALSE(NewRecord(&c));
    EXPECT_EQ(Cp1250ToUtf8(ShownText(DataErrorText)), "Věta nebyla zapsána: datový komplex " + data + " není otevřen.");
    DataErrorText.clear();
    c = TDataComplex();
  }
  ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
  EXPECT_EQ(Walk(), 20);
}

// An index rebuild asked for on an open complex (Alt+U) that is refused, for
// an index that may not be written or a folder where the data cannot be set
// aside: the refusal names the file, and the complex stays open on its
// records, so that the next move reads and the next save writes.
TEST_F(ReadOnlyComplex, ARefusedRebuildLeavesTheComplexOpen) {
  const std::string data = base + ".tk3", index = base + ".tkx";
  struct Case {
    const char* what;
    std::function<void()> refuse, allow;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"index read-only", [&] { ::chmod(index.c_str(), 0444); }, [&] { ::chmod(index.c_str(), 0644); },
       index + " je třeba obnovit, soubor je však jen pro čtení."},
      {"folder read-only", [&] { ::chmod(dir.path().c_str(), 0555); }, [&] { ::chmod(dir.path().c_str(), 0755); },
       data + " nelze přejmenovat na " + base + ".srx"},
  };
  int added = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    GoTop(&c);
    const int32_t shown = c.RecNo;
    const auto before = Folder();
    k.refuse();
    {
      testkit::WithoutRightsOverride user;
      ui.Clear();
      EXPECT_FALSE(ReIndex(&c, ""));
      ASSERT_EQ(ui.Texts().size(), 1u) << ::testing::PrintToString(ui.Texts());
      EXPECT_EQ(Cp1250ToUtf8(ui.Texts()[0]), k.refusal);
      ASSERT_NE(c.FileBlock, nullptr);
      EXPECT_EQ(c.RecNo, shown);
      EXPECT_EQ(Walk(), 20 + added);
      // A new record is written.
      ASSERT_TRUE(NewRecord(&c));
      BlankNewRecord(&c);
      std::string kod = "N" + std::to_string(++added);
      kod.resize(6, ' ');
      std::memcpy(c.Buffer + 4, kod.data(), 6);
      c.State = kRecNewModified;
      EXPECT_TRUE(PostRecord(&c));
      EXPECT_TRUE(CommitComplex(&c));
      EXPECT_TRUE(DataErrorText.empty()) << Cp1250ToUtf8(DataErrorText);
    }
    k.allow();
    EXPECT_EQ(Folder(), before);
    CloseDataComplex(&c);
    ASSERT_TRUE(testfix::OpenFreshComplex(c, base)) << Cp1250ToUtf8(DataErrorText);
    EXPECT_EQ(Walk(), 20 + added);
    CloseDataComplex(&c);
  }
}

}  // namespace
}  // namespace qvo
