// Damaged input of every reader of the exchange formats, the status file and
// the configuration: random mutations of good texts must end every reading
// loop in bounded steps, with a Czech text or a clean result, never a crash
// (the sanitizer build checks memory).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/armour.h"
#include "common/config.h"
#include "common/csvdif.h"
#include "common/failure.h"
#include "common/mru.h"
#include "common/sectfile.h"
#include "common/statusfile.h"
#include "platform/cp1250.h"
#include "testkit/process.h"

using namespace qvo;

namespace {

// Byte flips, deletions, duplications and insertions of the format's own
// marker characters.
std::string Mutate(std::string s, std::mt19937& rng) {
  // The zero byte is appended separately because a string built from a literal stops at the first
  // zero.
  static const std::string marks = std::string("@|^\r\n\x1a\"',;-{}*$%\\") + '\0';
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // An empty text would mean a division by zero here. Position 0 is still valid for erase,
    // insert, substr and resize on an empty string; only the byte flip needs its own check.
    const size_t pos = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 5) {
      case 0:
        if (!s.empty()) s[pos] = char(rng());
        break;
      case 1:
        s.erase(pos, 1 + rng() % 40);
        break;
      case 2:
        s.insert(pos, s.substr(pos, 1 + rng() % 60));
        break;
      case 3:
        s.insert(pos, 1, marks[rng() % marks.size()]);
        break;
      default:
        // Cuts the text off at pos, possibly to nothing, and later edits then work on what is
        // left.
        s.resize(pos);
        break;
    }
  }
  return s;
}

class DamagedInput : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override {
    ResetFailureState();
    ResetStatusData();
  }
  testkit::TempDir dir_;
  // The seed is fixed and each test gets a new fixture, so a failing round number can be
  // reproduced. An extra draw changes all the inputs after it.
  std::mt19937 rng_{20261214};
};

TEST_F(DamagedInput, ArmouredStream) {
  std::string data;
  // As 251 is prime, the pattern runs through all values 0 to 250 before it repeats.
  for (int i = 0; i < 4000; ++i) data.push_back(char(i * 7 % 251));
  std::string good;
  ASSERT_TRUE(WriteArmouredStream(data, good));
  for (int i = 0; i < 400; ++i) {
    const std::string bad = Mutate(good, rng_);
    std::string back;
    ResetFailureState();
    // Result and ErrorText must agree: success leaves the text empty, failure fills it.
    if (ReadArmouredStream(bad, back)) {
      EXPECT_TRUE(ErrorText.empty());
    } else {
      EXPECT_FALSE(ErrorText.empty()) << i;
      // A failed read may leave partial data, and duplicated pieces may lengthen it, but not
      // beyond 8000 bytes.
      EXPECT_LE(back.size(), data.size() * 2) << i;
    }
  }
}

TEST_F(DamagedInput, SectionFile) {
  const std::string good =
      "@CODEPAGE 1250\r\n@SECTION 1 ALL\r\n@SECTION 2 ALL.DATA\r\na|b^|c|^^\r\n|\r\n\r\n"
      "@POZNAMKA x\r\n1|2|3\r\n@ENDSECTION\r\n@SECTION 2 ALL.TEXT\r\n \\M\\Jab\\\\c\\0\r\n"
      "@ENDSECTION\r\n@ENDSECTION\r\n";
  const std::string path = dir_ / "s.txt";
  for (int i = 0; i < 400; ++i) {
    testkit::WriteWholeFile(path, Mutate(good, rng_));
    ResetFailureState();
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeReadOnly);
    // Odd rounds search with a wildcard, even ones by the exact name.
    f.FindSection(i % 2 ? "ALL.*" : "ALL.DATA");
    int steps = 0;
    // The text is only a few hundred bytes, so a reader that advances ends long before 10000
    // steps. The limit turns one that returns without advancing into a failed check instead of an
    // endless loop.
    while (ErrorText.empty() && !f.sectionEnded && steps < 10000) {
      std::string value;
      int kind = -1;
      f.ReadSectionField(value, 50, kind);
      ++steps;
      EXPECT_LE(value.size(), 50u);
      // A record end is passed only by this explicit call; reading more fields does not replace
      // it.
      if (kind == kFieldRecordEnd && ErrorText.empty() && !f.sectionEnded) f.NextSectionRecord();
      if (f.AtEndOfText() && ErrorText.empty() && !f.sectionEnded) {
        // The text ended inside the section: the next call must not hang.
        f.ReadSectionField(value, 50, kind);
        ++steps;
        // The kind is still -1 when the call set none, and then another read would bring nothing
        // new.
        if (kind == kFieldRecordEnd || kind == -1) break;
      }
    }
    EXPECT_LT(steps, 10000) << i;
    f.DoneSectionFile();
  }
}

TEST_F(DamagedInput, CsvAndDif) {
  std::string csv = "a,\"b\"\"c\",,12\r\n\"x,y\",z\r\n,\r\n";
  std::string dif = "-1,0\r\nBOT\r\n0,12\r\nV\r\n1,0\r\n\"text\"\r\n0,1\r\nTRUE\r\n-1,0\r\nEOD\r\n";
  for (int i = 0; i < 400; ++i) {
    {
      // In both blocks text is declared before the reader that gets its data pointer, so it
      // outlives the reader.
      std::string text = Mutate(csv, rng_);
      ResetFailureState();
      TCsvFile f;
      f.InitBufMemText(int32_t(text.size()), text.data());
      f.OpenBufFile(kBufModeReadOnly);
      int steps = 0;
      while (ErrorText.empty() && !f.AtEndOfText() && steps < 10000) {
        std::string value;
        int kind = -1;
        f.ReadCsvField(value, 20, kind);
        EXPECT_LE(value.size(), 20u);
        ++steps;
      }
      EXPECT_LT(steps, 10000) << i;
      f.CloseBufFile();
    }
    {
      std::string text = Mutate(dif, rng_);
      ResetFailureState();
      TDifFile f;
      f.InitBufMemText(int32_t(text.size()), text.data());
      f.OpenBufFile(kBufModeReadOnly);
      int steps = 0;
      // When the head read returns true there are no values to read, and steps stays 0.
      if (!f.ReadDifTupleHead(true)) {
        while (ErrorText.empty() && !f.AtEndOfText() && steps < 10000) {
          std::string value;
          int kind = -1;
          f.ReadDifValue(value, 20, kind);
          ++steps;
        }
      }
      EXPECT_LT(steps, 10000) << i;
      f.CloseBufFile();
    }
  }
}

TEST_F(DamagedInput, StatusFile) {
  UserFolder = dir_.path();
  TMruList lists[6];
  for (auto& l : lists) {
    MruUpdate(l, "/tmp/a.txt");
    MruUpdate(l, "/tmp/b.txt");
  }
  // StatusData keeps the addresses of these local lists, so they must live through every save and
  // load below.
  for (int i = 0; i < 6; ++i) StatusData.mruLists[i] = &lists[i];
  SaveLoadStatusFile(true);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  const std::string good = testkit::ReadWholeFile(dir_ / "tosk.pcw");
  ASSERT_GT(good.size(), 100u);
  // Whatever the damage, an error text must end with the path of the status file.
  const std::string tail = " (" + dir_.path() + "tosk.pcw).";
  for (int i = 0; i < 400; ++i) {
    testkit::WriteWholeFile(dir_ / "tosk.pcw", Mutate(good, rng_));
    ResetFailureState();
    UserFolder = dir_.path();
    SaveLoadStatusFile(false);
    if (!ErrorText.empty()) {
      // Without this stop a shorter text would make the subtraction below wrap round and substr
      // throw.
      ASSERT_GE(ErrorText.size(), tail.size());
      EXPECT_EQ(ErrorText.substr(ErrorText.size() - tail.size()), tail) << i;
    }
  }
  // Drops the addresses before the local lists go out of scope.
  StatusData.mruLists = {};
}

TEST_F(DamagedInput, ConfigurationFile) {
  std::string table;
  for (int i = 0; i < 256; ++i) table += (i % 16 == 15) ? "41\r\n" : "41 ";
  // The name matches ImportAlphabet=latin below, and both UserFolder and ProgramFolder point to
  // the folder that holds it.
  testkit::WriteWholeFile(dir_ / "latin.imp", table);
  const std::string good =
      "{ platform settings }\r\nVideoSegment = B800 CheckSnow=n ColorDisplay = y\n"
      "ImportAlphabet=latin GraphDriver = 7 Location = 'Praha ''5'''\r\n"
      "UsrPath = 'C:\\DATA' UninstTskTmo = 20 pickwindow=1F , 70 { a comment } ListMatxWidth = 65537\r\n"
      "DefineCondSymb = Ver_2 UndefCondSymb = old ListEmptyRows = N Param3 = 'x'\r\n";
  const std::string path = dir_ / "cfg.cfg";
  for (int i = 0; i < 300; ++i) {
    testkit::WriteWholeFile(path, Mutate(good, rng_));
    ResetFailureState();
    // Settings read in one round must not carry over into the next.
    ResetPlatformSettings();
    UserFolder = dir_.path();
    ProgramFolder = dir_.path();
    // Nothing is compared afterwards: the round passes when the call returns, with or without an
    // error text.
    ReadConfigFile(path);
  }
  // The fixture does not reset the platform settings, so the test does it before other tests run.
  ResetPlatformSettings();
}

}  // namespace
