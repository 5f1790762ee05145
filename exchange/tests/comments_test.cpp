#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>

#include "common/failure.h"
#include "exchange/comments.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/damage.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

namespace qvo {
namespace {

class StatementComments : public ::testing::Test {
 protected:
  void TearDown() override { ResetFailureState(); }
  std::string File() const { return dir / kCommentFileName; }
  std::string Bytes() const { return testkit::ReadWholeFile(File()); }
  testkit::TempDir dir;
};

TEST_F(StatementComments, TheFileIsByteExact) {
  const std::string long200(200, 'x');
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|255966411203", "a b\\c\r\nd"));
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|000000191203", ""));
  ASSERT_TRUE(WriteStatementComment(File(), Cz("vyk|Ř"), long200));
  const std::string golden = ">vyk|255966411203\r\n:a\\sb\\\\c\\nd\r\n"
                             ">vyk|000000191203\r\n:\r\n" +
                             Cz(">vyk|Ř") + "\r\n:" + std::string(72, 'x') + "\r\n:" + std::string(72, 'x') +
                             "\r\n:" + std::string(56, 'x') + "\r\n";
  EXPECT_EQ(Bytes(), golden);
  // The file is code page 1250 text that iconv reads.
  EXPECT_EQ(testkit::RunProcess({"iconv", "-f", "CP1250", "-t", "UTF-8", File(), "-o", dir / "utf8.txt"}), 0);
  EXPECT_NE(testkit::ReadWholeFile(dir / "utf8.txt").find(">vyk|Ř\r\n"), std::string::npos);
  EXPECT_EQ(ReadStatementComment(File(), "vyk|255966411203"), "a b\\c\r\nd");
  EXPECT_EQ(ReadStatementComment(File(), Cz("vyk|Ř")), long200);
  EXPECT_EQ(ReadStatementComment(File(), "vyk|000000191203"), "");
}

// A user folder with Czech letters: the comments written there are read back.
TEST_F(StatementComments, AFolderWithCzechLettersKeepsItsComments) {
  const std::string os = dir / "Účetní data/";
  ASSERT_TRUE(std::filesystem::create_directory(os));
  const std::string file = Cz(os) + kCommentFileName;
  ASSERT_TRUE(WriteStatementComment(file, "vyk|1", Cz("první")));
  ASSERT_TRUE(WriteStatementComment(file, "vyk|2", "druha"));
  EXPECT_EQ(Cp1250ToUtf8(ReadStatementComment(file, "vyk|1")), "první");
  TStatementComments all;
  ASSERT_TRUE(all.Read(file));
  EXPECT_EQ(all.Comment("vyk|2"), "druha");
}

// A comment file whose name differs from the one asked for only in case is
// the one read, as it is the one a save appends to; both ways of reading
// find what was saved.
TEST_F(StatementComments, AFileOfAnotherCaseIsReadAndWrittenAlike) {
  const std::string other = dir / "KVYKAZUM.TXT";
  testkit::WriteWholeFile(other, ">vyk|1\r\n:prvni\r\n");
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|2", "druha"));
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(ReadStatementComment(File(), "vyk|1"), "prvni");
  EXPECT_EQ(ReadStatementComment(File(), "vyk|2"), "druha");
  EXPECT_TRUE(ErrorText.empty()) << ErrorText;
  TStatementComments all;
  ASSERT_TRUE(all.Read(File())) << ErrorText;
  EXPECT_EQ(all.Comment("vyk|2"), "druha");
}

// A key holding a zero byte (an identifier field the user never filled) is
// found again: the file never holds a zero byte, so the key is stored and
// looked up without it.
TEST_F(StatementComments, AKeyWithAZeroByteIsFoundAgain) {
  const std::string key = "vyk|0000" + std::string(4, '\0') + "1203";
  ASSERT_TRUE(WriteStatementComment(File(), key, "text"));
  EXPECT_EQ(Bytes().find('\0'), std::string::npos);
  EXPECT_EQ(ReadStatementComment(File(), key), "text");
  TStatementComments all;
  ASSERT_TRUE(all.Read(File()));
  EXPECT_EQ(all.Comment(key), "text");
}

// A key holding a line end (an identifier field whose bytes came from a
// foreign file) is found again by both ways of reading: the header stays one
// line, so the key is stored and looked up without its line ends, as with
// zero bytes; the comments of the keys around it are untouched.
TEST_F(StatementComments, AKeyWithALineEndIsFoundAgain) {
  const std::string keys[] = {"vyk|1234\r5678", "vyk|1234\n5679", "vyk|1234\r\n5670",
                              std::string("\r\nvyk|\0\n1\r", 10)};
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|before", "pred"));
  for (size_t i = 0; i < std::size(keys); ++i)
    ASSERT_TRUE(WriteStatementComment(File(), keys[i], "komentar " + std::to_string(i)));
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|after", "po"));
  EXPECT_NE(Bytes().find(">vyk|12345678\r\n:komentar\\s0\r\n>"), std::string::npos) << Bytes();
  EXPECT_NE(Bytes().find(">vyk|1\r\n:komentar\\s3\r\n>"), std::string::npos) << Bytes();
  TStatementComments all;
  ASSERT_TRUE(all.Read(File()));
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(ReadStatementComment(File(), keys[i]), "komentar " + std::to_string(i)) << testkit::HexOf(keys[i]);
    EXPECT_EQ(all.Comment(keys[i]), "komentar " + std::to_string(i)) << testkit::HexOf(keys[i]);
  }
  EXPECT_EQ(ReadStatementComment(File(), "vyk|before"), "pred");
  EXPECT_EQ(all.Comment("vyk|after"), "po");
}

// Every generated text (every byte value, the format's own bytes, empty and
// full-length texts) comes back as written. The texts are in the comment's
// own form: line ends CR LF, no zero byte (which the editor cannot hold).
TEST_F(StatementComments, GeneratedTextsComeBack) {
  auto commentForm = [](const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '\0' || (in[i] == '\n' && (i == 0 || in[i - 1] != '\r'))) continue;
      out += in[i];
      if (in[i] == '\r' && (i + 1 >= in.size() || in[i + 1] != '\n')) out += '\n';
    }
    // A full-length text keeps its end.
    if (out.size() > kCommentMaxChars) out.erase(out.size() - 2 - (out.size() - kCommentMaxChars), out.size() - kCommentMaxChars);
    return out;
  };
  // One comment per file beside one before it: each text is found by its
  // key and read whole.
  for (const auto& c : testkit::TextCases(kCommentMaxChars)) {
    SCOPED_TRACE(c.label);
    const std::string text = commentForm(c.value);
    std::filesystem::remove(File());
    ASSERT_TRUE(WriteStatementComment(File(), "vyk|0", "x"));
    ASSERT_TRUE(WriteStatementComment(File(), "vyk|1", text));
    EXPECT_EQ(testkit::HexOf(ReadStatementComment(File(), "vyk|1")), testkit::HexOf(text));
    EXPECT_EQ(ReadStatementComment(File(), "vyk|0"), "x");
  }
}

TEST_F(StatementComments, EscapesAreNeverSplitAndTheLastSegmentWins) {
  // Blanks are two characters long: full lines hold 73 or 74 characters.
  const std::string text = "a" + std::string(80, ' ');
  ASSERT_TRUE(WriteStatementComment(File(), "k", "first"));
  ASSERT_TRUE(WriteStatementComment(File(), "k", "second"));
  ASSERT_TRUE(WriteStatementComment(File(), "k", text));
  const std::string all = Bytes();
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = all.substr(start, end - start);
    EXPECT_LE(line.size(), 74u) << line;
    EXPECT_NE(line.back(), '\\') << line;
  }
  EXPECT_EQ(ReadStatementComment(File(), "k"), text);
  EXPECT_EQ(ReadStatementComment(File(), "k2"), "");
  // A missing file is the empty comment, not an error.
  EXPECT_EQ(ReadStatementComment(dir / "neni.txt", "k"), "");
  EXPECT_EQ(ErrorText, "");
}

// The file read once for many statements (the export) gives each key what
// reading it for that key alone gives: the last segment, headers with
// leading control characters, none for an unknown key or a missing file.
TEST_F(StatementComments, ReadOnceGivesWhatEachKeyReadsAlone) {
  ASSERT_TRUE(WriteStatementComment(File(), "k", "first"));
  ASSERT_TRUE(WriteStatementComment(File(), "j", "a\r\nb"));
  ASSERT_TRUE(WriteStatementComment(File(), "k", "second\r\nline"));
  testkit::WriteWholeFile(File(), Bytes() + "\t>m\r\n:x\\sy\r\n>e\r\n");
  TStatementComments all;
  ASSERT_TRUE(all.Read(File()));
  for (const char* key : {"k", "j", "m", "e", "neni", ""}) EXPECT_EQ(all.Comment(key), ReadStatementComment(File(), key)) << key;
  EXPECT_EQ(all.Comment("k"), "second\r\nline");
  EXPECT_EQ(all.Comment("m"), "x y");
  TStatementComments none;
  EXPECT_TRUE(none.Read(dir / "neni.txt"));
  EXPECT_EQ(none.Comment("k"), "");
}

// A damaged comment file: cut at every byte, its tail from every byte filled
// with zeros, a zero byte in place of each byte. Each key still reads as one
// of the texts written for it, cut short at most, never another key's text
// and never a zero byte (which the writer never stores and the editor
// cannot hold); a key whose lines the damage misses reads as before.
TEST_F(StatementComments, DamagedFilesKeepWhatIsReadable) {
  const std::map<std::string, std::vector<std::string>> written = {
      {"vyk|1", {"first", "second\r\nline two " + std::string(90, 'x')}},
      {"vyk|2", {"a b\\c"}},
      {"vyk|3", {std::string(150, 'y')}},
  };
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|1", written.at("vyk|1")[0]));
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|2", written.at("vyk|2")[0]));
  const size_t beforeSecond = Bytes().size();
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|1", written.at("vyk|1")[1]));
  ASSERT_TRUE(WriteStatementComment(File(), "vyk|3", written.at("vyk|3")[0]));
  const std::string good = Bytes();
  // Where each key's last segment lies.
  std::map<std::string, std::pair<size_t, size_t>> segment;
  for (const auto& [key, texts] : written) {
    const size_t at = good.rfind(">" + key + "\r\n");
    segment[key] = {at, good.find('>', at + 1)};
  }
  auto isPrefixOfOne = [](const std::string& got, const std::vector<std::string>& texts) {
    if (got.empty()) return true;
    for (const std::string& t : texts)
      if (t.compare(0, got.size(), got) == 0) return true;
    return false;
  };
  for (const testkit::Damage kind : testkit::kDamages) {
    for (size_t at = 0; at < good.size(); ++at) {
      const std::string damaged = testkit::Damaged(good, kind, at);
      SCOPED_TRACE(testkit::DamageName(kind, at));
      testkit::WriteWholeFile(File(), damaged);
      TStatementComments all;
      ASSERT_TRUE(all.Read(File()));
      for (const auto& [key, texts] : written) {
        const std::string got = ReadStatementComment(File(), key);
        EXPECT_EQ(all.Comment(key), got) << key;
        EXPECT_EQ(got.find('\0'), std::string::npos) << key;
        if (kind != testkit::Damage::ZeroByte) {
          EXPECT_TRUE(isPrefixOfOne(got, texts)) << key << ": " << got;
        } else if (at < segment[key].first || at >= segment[key].second) {
          // Another key's header may be hit, which ends that key's segment.
          if (key != "vyk|1" || at >= beforeSecond) EXPECT_EQ(got, texts.back()) << key;
        }
      }
    }
  }
}

TEST_F(StatementComments, HandEditedFilesRead) {
  struct Case {
    std::string file, key, want;
  };
  const std::vector<Case> cases = {
      {"\t>k\r\n:a\\sb\r\n", "k", "a b"},               // a tab before the header
      {"\f>k\n:ab\\\n:cd\n", "k", "abcd"},              // LF lines, a backslash ending a line
      {">k\r\n:ab\r\nx\r\n:cd\r\n", "k", "ab"},         // a line without ':' ends it
      {">k\r\n:a\\qb\r\n", "k", "ab"},                  // an unknown escape drops both
      {">K\r\n:ab\r\n>k \r\n:cd\r\n", "k", ""},         // keys compare exactly
      {">k\r\n:a\\n\\nb\r", "k", "a\r\n\r\nb"},
  };
  for (const Case& c : cases) {
    testkit::WriteWholeFile(File(), c.file);
    EXPECT_EQ(ReadStatementComment(File(), c.key), c.want) << c.file;
  }
}

// A file edited by hand may end without a line end: the saved segment
// still starts a line of its own; a file that ends with one grows by the
// segment alone.
TEST_F(StatementComments, SavingAfterALastLineWithoutLineEnd) {
  struct Case {
    std::string file, appended;
  };
  const std::string segment = ">k\r\n:nov\xfd\r\n";
  const std::vector<Case> cases = {
      {">k\r\n:star\xfd", "\r\n" + segment},
      {">k\r\n:star\xfd\r\n", segment},
      {">k\n:star\xfd\n", segment},
      {">k\r:star\xfd\r", segment},
      {"", segment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testkit::WriteWholeFile(File(), c.file);
    ASSERT_TRUE(WriteStatementComment(File(), "k", "nov\xfd"));
    EXPECT_EQ(Bytes(), c.file + c.appended);
    EXPECT_EQ(ReadStatementComment(File(), "k"), "nov\xfd");
  }
}

TEST_F(StatementComments, ReadingStopsAtTheBufferAndWritingCutsThere) {
  const std::string big(kCommentMaxChars + 10, 'y');
  ASSERT_TRUE(WriteStatementComment(File(), "k", big));
  EXPECT_EQ(ReadStatementComment(File(), "k"), big.substr(0, kCommentMaxChars));
  // A hand-made segment longer than the buffer, ending in a line end that no
  // longer fits.
  testkit::WriteWholeFile(File(), ">k\r\n:" + std::string(kCommentMaxChars - 1, 'z') + "\\n\r\n");
  EXPECT_EQ(ReadStatementComment(File(), "k"), std::string(kCommentMaxChars - 1, 'z'));
}

TEST_F(StatementComments, AFailedAppendLeavesTheFileAsItWas) {
  ASSERT_TRUE(WriteStatementComment(File(), "k", "old"));
  const std::string before = Bytes();
  // The file may grow only a little: the second block of the segment fails.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = before.size() + 9000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = WriteStatementComment(File(), "k", std::string(20000, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_NE(ErrorText, "");
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(ReadStatementComment(File(), "k"), "old");
}

TEST_F(StatementComments, TheEditWindowKeepsLineBreaksAndWritesOnlyChanges) {
  ui::ScriptedUi ui;
  ASSERT_TRUE(WriteStatementComment(File(), "k", "one\r\ntwo"));
  const std::string before = Bytes();
  // Unchanged: nothing written.
  ui.Queue(std::optional<std::string>("one\ntwo"));
  EditStatementComment(File(), "k");
  ASSERT_EQ(ui.shown().size(), 1u);
  EXPECT_EQ(ui.shown()[0].kind, ui::Shown::TextEdit);
  EXPECT_EQ(Cp1250ToUtf8(ui.shown()[0].caption), "Komentář k aktuálnímu výkazu");
  EXPECT_EQ(ui.shown()[0].text, "one\ntwo");
  EXPECT_EQ(ui.shown()[0].textEdit.maxLength, kCommentMaxChars);
  EXPECT_EQ(Bytes(), before);
  // Cancelled: nothing written.
  ui.Queue(std::optional<std::string>());
  EditStatementComment(File(), "k");
  EXPECT_EQ(Bytes(), before);
  // LF-only text from the editor keeps its breaks.
  ui.Queue(std::optional<std::string>("one\ntwo\nthree"));
  EditStatementComment(File(), "k");
  EXPECT_EQ(ReadStatementComment(File(), "k"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(Bytes(), before + ">k\r\n:one\\ntwo\\nthree\r\n");
}

// A comment that cannot be written is said, and the window comes back with
// what was typed: nothing is lost, and the user may try again or cancel.
TEST_F(StatementComments, ACommentThatCannotBeWrittenComesBackToItsWindow) {
  ui::ScriptedUi ui;
  const std::string nowhere = dir / "chybi/" + kCommentFileName;
  ui.Queue(std::optional<std::string>("novy\nkomentar"));
  ui.Queue(ui::Button::Ok);
  ui.Queue(std::optional<std::string>());  // then cancelled
  EditStatementComment(nowhere, "k");
  ASSERT_EQ(ui.shown().size(), 3u) << ::testing::PrintToString(ui.Texts());
  EXPECT_EQ(ui.shown()[1].kind, ui::Shown::Message);
  EXPECT_NE(ui.shown()[1].text, "");
  EXPECT_EQ(ui.shown()[2].kind, ui::Shown::TextEdit);
  EXPECT_EQ(ui.shown()[2].text, "novy\nkomentar");
  EXPECT_EQ(ErrorText, "");
  // The next comment, where it can be written, is.
  ui.Clear();
  ui.Queue(std::optional<std::string>("jiny"));
  EditStatementComment(File(), "k");
  EXPECT_EQ(ReadStatementComment(File(), "k"), "jiny");
  EXPECT_EQ(ui.shown().size(), 1u);
}

}  // namespace
}  // namespace qvo
