#include "tasks/dataswap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/killpoint.h"
#include "platform/textname.h"
#include "testkit/process.h"

namespace qvo {
namespace {

namespace fs = std::filesystem;
using testkit::ReadWholeFile;
using testkit::TempDir;
using testkit::WriteWholeFile;

// Two data files of a swap that a killed process left behind.
class DataSwapRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    savedUser_ = UserFolder;
    UserFolder = dir.path();
    DataErrorText.clear();
    ResetDataSwapState();
    WriteWholeFile(a, "old a");
    WriteWholeFile(b, "old b");
  }
  void TearDown() override {
    ResetDataSwapState();
    DataErrorText.clear();
    UserFolder = savedUser_;
  }
  // Both set aside, new files half written, then the process is gone.
  void KilledWhileWriting() {
    ASSERT_TRUE(BeginDataSwap({a, b}));
    ASSERT_TRUE(SetAsideDataFile(a));
    ASSERT_TRUE(SetAsideDataFile(b));
    WriteWholeFile(a, "half a");
    WriteWholeFile(b, "half b");
    ResetDataSwapState();
  }
  std::string Record() const { return dir / kDataSwapRecordName; }

  TempDir dir;
  std::string a = dir / "V01.DBF", b = dir / "V01.NDX";

 private:
  std::string savedUser_;
};

TEST_F(DataSwapRecovery, PutsBackEveryFileSetAside) {
  KilledWhileWriting();
  ASSERT_TRUE(RecoverDataSwap()) << DataErrorText;
  EXPECT_EQ(ReadWholeFile(a), "old a");
  EXPECT_EQ(ReadWholeFile(b), "old b");
  EXPECT_FALSE(fs::exists(Record()));
}

// A file the killed process had not yet set aside is its old data itself.
TEST_F(DataSwapRecovery, AFileNotYetSetAsideStaysAsItIs) {
  ASSERT_TRUE(BeginDataSwap({a, b}));
  ASSERT_TRUE(SetAsideDataFile(a));
  ResetDataSwapState();
  ASSERT_TRUE(RecoverDataSwap()) << DataErrorText;
  EXPECT_EQ(ReadWholeFile(a), "old a");
  EXPECT_EQ(ReadWholeFile(b), "old b");
  EXPECT_FALSE(fs::exists(Record()));
}

// The ".old" of a file set aside is gone (deleted by hand, or by an older
// update): the half-written file must not pass for the task's data.
TEST_F(DataSwapRecovery, AMissingOldFileIsToldAndNothingIsTouched) {
  KilledWhileWriting();
  fs::remove(a + ".old");
  EXPECT_FALSE(RecoverDataSwap());
  EXPECT_EQ(DataErrorText, Cz("Chybí původní data ~") + a + Cz(".old~, nová data nemusí být celá. Data úloh nelze otevřít."));
  EXPECT_EQ(ReadWholeFile(a), "half a");
  EXPECT_EQ(ReadWholeFile(b), "half b");
  EXPECT_EQ(ReadWholeFile(b + ".old"), "old b");
  EXPECT_TRUE(fs::exists(Record()));
  // It stays so at every attempt until the old data are back.
  DataErrorText.clear();
  EXPECT_FALSE(RecoverDataSwap());
  WriteWholeFile(a + ".old", "old a from a backup");
  DataErrorText.clear();
  ASSERT_TRUE(RecoverDataSwap()) << DataErrorText;
  EXPECT_EQ(ReadWholeFile(a), "old a from a backup");
  EXPECT_EQ(ReadWholeFile(b), "old b");
}

// A record of an earlier version lists the files alone: what has its ".old"
// goes back, as it always did.
TEST_F(DataSwapRecovery, ARecordWithoutMarksIsRecoveredAsBefore) {
  fs::rename(a, a + ".old");
  WriteWholeFile(a, "half a");
  WriteWholeFile(Record(), "TOSKSWAP 1\r\n" + a + "\r\n" + b + "\r\nEND\r\n");
  ASSERT_TRUE(RecoverDataSwap()) << DataErrorText;
  EXPECT_EQ(ReadWholeFile(a), "old a");
  EXPECT_EQ(ReadWholeFile(b), "old b");
  EXPECT_FALSE(fs::exists(Record()));
}

// The marks follow the list's END, where a reader of the list alone stops.
TEST_F(DataSwapRecovery, TheRecordMarksWhatIsSetAsideAfterTheList) {
  ASSERT_TRUE(BeginDataSwap({a, b}));
  ASSERT_TRUE(SetAsideDataFile(a));
  EXPECT_EQ(ReadWholeFile(Record()), "TOSKSWAP 1\r\n" + a + "\r\n" + b + "\r\nEND\r\nASIDE " + a + "\r\n");
  ASSERT_TRUE(RollBackDataSwap()) << DataErrorText;
  EXPECT_EQ(ReadWholeFile(a), "old a");
}

// In a user folder too deep for a failure's 255 bytes the name gives way,
// not the words after it: the damaged record, and a file that cannot be
// removed (with the system's error number).
TEST_F(DataSwapRecovery, ItsTextsEndWholeInADeepFolder) {
  std::string deep = dir / "hluboka";
  while (deep.size() < 300) deep += "/slozka s dlouhym jmenem";
  fs::create_directories(deep);
  UserFolder = deep + "/";
  WriteWholeFile(UserFolder + kDataSwapRecordName, "poskozeno");
  EXPECT_FALSE(RecoverDataSwap());
  const std::string damaged = Cz(" je poškozen, data úloh nelze otevřít.");
  EXPECT_LE(DataErrorText.size(), 255u);
  ASSERT_GE(DataErrorText.size(), damaged.size());
  EXPECT_EQ(DataErrorText.substr(DataErrorText.size() - damaged.size()), damaged) << Cp1250ToUtf8(DataErrorText);
  fs::remove(UserFolder + kDataSwapRecordName);

  DataErrorText.clear();
  const std::string data = deep + "/V01.DBF";
  WriteWholeFile(data + ".old", "stale");
  {
    platform::FailFileCall failing(1, EIO);
    EXPECT_FALSE(BeginDataSwap({data}));
  }
  // As the error box shows it.
  const std::string shown = ShownText(DataErrorText);
  EXPECT_LE(DataErrorText.size(), 255u);
  const std::string removal = "V01.DBF.old (" + std::to_string(EIO) + ")";
  ASSERT_GE(shown.size(), removal.size());
  EXPECT_EQ(shown.substr(shown.size() - removal.size()), removal) << Cp1250ToUtf8(shown);
}

}  // namespace
}  // namespace qvo
