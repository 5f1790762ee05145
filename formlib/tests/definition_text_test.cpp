// The definition-text file: the same token cases over a disk file, a memory
// text and a member of a form archive, escaped texts written and read back,
// push-back limits, seeking and locale-free numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <functional>

#include "formlib/buffil.h"
#include "formlib/deklar.h"
#include "formlib/ziparch.h"
#include "testkit/comma_locale.h"
#include "testkit/deftext.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"
#include "platform/textname.h"

namespace qvo::formlib {
namespace {

// One source of a text: opens F over Text and gives the name its reports carry.
enum class Source { Memory, Disk, Member };

// The destructor closes f itself: text_, dir_ and zip_ are declared after f and so are destroyed
// before it, and f must not still be open over them.
class Opened {
 public:
  Opened(Source source, const std::string& text) : text_(text) {
    switch (source) {
      case Source::Memory:
        EXPECT_EQ(f.OpenMemory(text_), 0);
        // A memory text has no file name, so its reports carry two blanks where the other sources
        // have "v souboru" and the name.
        prefix = Cz("Chyba  na řádce ");
        break;
      case Source::Disk:
        name = dir_ / "Def.TXT";
        testkit::WriteWholeFile(name, text_);
        EXPECT_EQ(f.Open('R', name), 0);
        prefix = Cz("Chyba v souboru ") + name + Cz("  na řádce ");
        break;
      case Source::Member:
        // The member is stored with a backslash and mixed case but asked for below as
        // "vyk/def.txt", so the lookup must match whatever the case and separator. No such file is
        // written to the disk, so the text can come from the archive alone.
        testkit::deftext::WriteZip(dir_ / "forms.zip", {{"VYK\\Def.txt", text_}, {"other.txt", "x"}});
        EXPECT_EQ(zip_.OpenArchive(dir_ / "forms.zip"), 0);
        zip_.SetBaseFolder(dir_.path());
        SetCurrentArchive(&zip_);
        name = dir_ / "vyk/def.txt";
        EXPECT_EQ(f.Open('R', name), 0);
        prefix = Cz("Chyba v souboru ") + name + Cz("  na řádce ");
        break;
    }
  }
  ~Opened() {
    f.Close();
    // Done for every source, so that the library's current archive does not point at zip_ once
    // this object is gone.
    SetCurrentArchive(nullptr);
  }
  TBufFil f;
  std::string name, prefix;

 private:
  std::string text_;
  testkit::TempDir dir_;
  TZipArch zip_;
};

struct TokenCase {
  const char* text;
  std::function<std::string(TBufFil&)> run;  // the result and value, as text
  std::string expect;
  std::string error;  // the message after "na řádce N: ", "" none
  int line = 1;
};

// Drains what is left, so that a case also pins down where the reader stopped.
std::string Rest(TBufFil& f) {
  std::string r;
  while (f.HasData()) r.push_back(f.GetChar());
  return r;
}

std::vector<TokenCase> TokenCases() {
  // The size counts one place more than the text may take: eighty 'n' read with size 80 give 79 of
  // them and leave one in the input.
  auto name = [](int32_t size) {
    return [size](TBufFil& f) {
      std::string v;
      f.SkipBlanks();
      int r = f.GetName(v, size);
      return std::to_string(r) + ":" + v + ":" + Rest(f);
    };
  };
  auto word = [](TBufFil& f) {
    // The 7 shows whether a failed read touched the value: "65536" must give "1:7", result 1 and
    // the old value.
    uint16_t v = 7;
    int r = f.GetWord(v);
    return std::to_string(r) + ":" + std::to_string(v);
  };
  auto lng = [](TBufFil& f) {
    int32_t v = 7;
    int r = f.GetLong(v);
    return std::to_string(r) + ":" + std::to_string(v);
  };
  // The value is compared in thousandths as a whole number, which keeps decimal points out of the
  // expected texts. The start value -9 shows as -9000 where nothing was stored, as for a lone "-".
  auto flt = [](TBufFil& f) {
    float v = -9;
    int r = f.GetFloat(v);
    char b[32];
    std::snprintf(b, sizeof b, "%d", int(v * 1000));
    return std::to_string(r) + ":" + b + ":" + Rest(f);
  };
  // The first number goes to the lowest byte and the third to bits 16 to 23: "255,0,16" is 255 +
  // 16 * 65536. Blanks after a comma are not skipped, so "255, 0" fails with 2.
  auto color = [](TBufFil& f) {
    uint32_t v = 0;
    int r = f.GetColor(v);
    return std::to_string(r) + ":" + std::to_string(v);
  };
  auto str = [](TBufFil& f) {
    std::string v;
    f.SkipBlanks();
    int r = f.GetString(v, 10);
    return std::to_string(r) + ":" + v;
  };
  // No blanks are skipped here: each text starts right at its \x. A refused escape gives an empty
  // value and leaves the input just behind it, so the rest is still "\z".
  auto block = [](TBufFil& f) {
    std::string v;
    int r = f.GetLongText(v);
    return std::to_string(r) + ":" + v + ":" + Rest(f);
  };
  std::string eighty(80, 'n');
  // Expected texts read result:value, some with :rest. A line break inside a block is dropped
  // ("ab", break, "cd" gives "abcd"); only \n yields CR LF. The marks 1 1 letter 2 are split into
  // separate literals before B, b and F because these are hexadecimal digits and C++ would take
  // them into the \x escape.
  return {
      {"1abc", name(80), "2::1abc", ""},
      {"a_b-1 x", name(80), "0:a_b-1: x", ""},
      {"", name(80), "2::", ""},
      {nullptr, name(80), "1:" + std::string(79, 'n') + ":n", Cz("příliš dlouhé jméno"), 3},
      {"65535", word, "0:65535", ""},
      {"65536", word, "1:7", Cz("příliš velké číslo")},
      {"-1", word, "2:7", Cz("očekávána číslice")},
      {"-2147483647", lng, "0:-2147483647", ""},
      {"2147483648", lng, "1:7", Cz("příliš velké číslo")},
      {"-2147483648", lng, "1:7", Cz("příliš velké číslo")},
      {"12345678901", lng, "1:7", Cz("příliš velké číslo")},
      {"-", lng, "0:0", ""},
      {"+x", lng, "0:0", ""},
      {"x", lng, "2:7", Cz("očekávána číslice")},
      {"1.5e3", flt, "0:1500:e3", ""},
      {"1.2.3", flt, "0:1200:", ""},
      {"-", flt, "0:-9000:", ""},
      {"1234567890.12345678901", flt, "1:-9000:1", Cz("příliš dlouhé desetinné číslo")},
      {"255,0,16", color, "0:" + std::to_string(255 + 16 * 65536), ""},
      {"255, 0", color, "2:0", Cz("očekávána číslice")},
      {"\"a\"\"b\"", str, "0:a\"b", ""},
      {"\"abc", str, "1:abc", Cz("Řetězec přesahuje konec souboru.")},
      {"\r\n\"ab\r\ncd\"", str, "1:ab", Cz("Řetězec přesahuje řádku."), 2},
      {"abc", str, "1:", Cz("Očekáván delimiter řetězce.")},
      {"\"0123456789\"", str, "1:012345678", Cz("příliš dlouhý řetězec")},
      {"\\xab\r\ncd\\z\r\nX", block, "0:abcd:\r\nX", ""},
      {"\\xa\\Bb\\F Arial CE;c\\H12;\\w03\\n\\z", block,
       "0:a\x01\x01" "B\x02" "b\x01\x01" "F Arial CE\x02" "c\x01\x01H12\x02\x03\r\n:", ""},
      {"\\xa\\H1000;\\z", block, "1::\\z", Cz("příliš dlouhý řetězec")},
      {"\\xa\\H99999999999999999999999;\\z", block, "1::\\z", Cz("příliš dlouhý řetězec")},
      {"\\xa\\Q\\z", block, "1::\\z", Cz("nepřípustný řídicí znak Q")},
      {"\\xa\\w05\\z", block, "1::\\z", Cz("nepřípustný řídicí znak \\w5")},
      {"\\xa\x07\\z", block, "1::\\z", Cz("výskyt řídicího znaku 7(hex) v textu")},
      {"\\x\\Fabc", block, "1::", Cz("příliš dlouhý řetězec")},
      {"\\x\\Fa\x02" "b;\\z", block, "1::b;\\z", Cz("výskyt řídicího znaku 2(hex) v textu")},
  };
}

class DefinitionText : public ::testing::TestWithParam<Source> {};

TEST_P(DefinitionText, TokensReadAlikeFromEverySource) {
  for (const auto& c : TokenCases()) {
    std::string text = c.text ? c.text : "\r\n\r\n" + std::string(80, 'n');
    // The error text outlives a case, and a case without an error expects it empty.
    ClearLibError();
    Opened o(GetParam(), text);
    EXPECT_EQ(c.run(o.f), c.expect) << text;
    if (c.error.empty()) {
      EXPECT_EQ(WithoutMarks(LibError()), "") << text;
    } else {
      EXPECT_EQ(WithoutMarks(LibError()), o.prefix + std::to_string(c.line) + ": " + c.error) << text;
    }
  }
  ClearLibError();
}

TEST_P(DefinitionText, LinesAndExpectations) {
  // The second line shows that only CR LF ends a line: the lone LF stays in "d\ne", while the byte
  // 1a is dropped. The line counter does count the lone LF, so it goes 1, 2 after "abc", 3 at the
  // LF and 4 after the second CR LF.
  Opened o(GetParam(), "abc\r\nd\ne\x1a\r\n=x");
  std::string line;
  EXPECT_EQ(o.f.GetLine(line, 80), 0);
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(o.f.GetLine(line, 80), 0);
  EXPECT_EQ(line, "d\ne");
  EXPECT_EQ(o.f.Line(), 4);
  EXPECT_EQ(o.f.Expect("=y"), 1);
  EXPECT_EQ(WithoutMarks(LibError()), o.prefix + Cz("4: očekáván řetězec '=y'"));
  EXPECT_EQ(o.f.Expect("="), 0);  // the input ended
  ClearLibError();
}

TEST_P(DefinitionText, SeekReachesAnyPositionOfALargeText) {
  std::string big;
  // Each step adds a letter and a doubled digit, 90000 characters in all. The pattern repeats only
  // every 390 characters (130 steps of 3), so a seek that lands slightly off reads something else.
  for (int i = 0; i < 30000; ++i) big += char('a' + i % 26) + std::string(2, '0' + i % 10);
  Opened o(GetParam(), big);
  EXPECT_EQ(o.f.Size(), 90000);
  ASSERT_EQ(o.f.Seek(80000), 0);
  EXPECT_EQ(o.f.GetChar(), big[80000]);
  // Going back matters as much as going forward: the start has to be reached again after reading
  // near the end.
  ASSERT_EQ(o.f.Seek(3), 0);
  EXPECT_EQ(o.f.GetChar(), big[3]);
  ASSERT_EQ(o.f.Seek(70001), 0);
  std::string rest;
  while (o.f.HasData()) rest.push_back(o.f.GetChar());
  EXPECT_EQ(rest, big.substr(70001));
  EXPECT_EQ(o.f.Seek(95000), 1);
  EXPECT_EQ(WithoutMarks(LibError()), o.prefix + "1: " + Cz("neplatné vystavení"));
  ClearLibError();
}

INSTANTIATE_TEST_SUITE_P(Sources, DefinitionText,
                         ::testing::Values(Source::Memory, Source::Disk, Source::Member),
                         [](const auto& info) {
                           return info.param == Source::Memory ? "Memory" : info.param == Source::Disk ? "Disk" : "Member";
                         });

TEST(DefinitionTextFile, ReportNamesTheFileAndTheLine) {
  testkit::TempDir dir;
  std::string path = dir / "sekce.o01";
  testkit::WriteWholeFile(path, "A(\r\n  X=1\r\n  " + std::string(40, 'N') + "=2\r\n");
  TBufFil f;
  ASSERT_EQ(f.Open('R', path), 0);
  std::string v;
  f.GetName(v, 40);
  f.SkipBlanks();
  f.GetChar();
  f.SkipBlanks();
  f.GetKey(v, 40);
  f.GetChar();
  f.SkipBlanks();
  // Forty 'N' are one too many for size 40, which holds 39.
  EXPECT_EQ(f.GetKey(v, 40), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba v souboru ") + path + Cz("  na řádce 3: příliš dlouhé jméno"));
  ClearLibError();
}

TEST(DefinitionTextFile, MissingFileAndMissingMember) {
  testkit::TempDir dir;
  TBufFil f;
  EXPECT_EQ(f.Open('R', dir / "nic.txt"), 2);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Soubor ") + dir / "nic.txt" + Cz(" nelze otevřít !"));
  // Mode 0 means that nothing is open; a failed Open must leave the object so.
  EXPECT_EQ(f.Mode(), 0);
  testkit::deftext::WriteZip(dir / "a.zip", {{"x.txt", "1"}});
  TZipArch zip;
  ASSERT_EQ(zip.OpenArchive(dir / "a.zip"), 0);
  SetCurrentArchive(&zip);
  // With an archive current the name is sought among its members. A missing member gives 1 and a
  // report without the name, a missing disk file gave 2 and its name.
  EXPECT_EQ(f.Open('R', "nic.txt"), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Chyba  na řádce 1: při otevírání souboru"));
  // Opening for writing while an archive is current ends the process with code 3. The death test
  // runs it in a child process, so f and the archive here stay as they were.
  EXPECT_EXIT(f.Open('W', "x.txt"), ::testing::ExitedWithCode(3), "Chyba 804");
  // Must come before zip goes out of scope, and so that later tests open disk files again.
  SetCurrentArchive(nullptr);
  ClearLibError();
}

// Text, then the escaped block form expected from the writer.
struct EscCase {
  std::string text;
  std::string block;
};

TEST(EscapedTexts, WriteAndReadBack) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += "slovo" + std::to_string(i) + " ";
  // In the block form CR LF becomes \n followed by a real line break, a backslash is doubled, and
  // the bytes 3 and 4 become \w03 and \w04. Font and height marks end with ";", the others need no
  // end.
  std::vector<EscCase> cases = {
      {"", "\\x\\z\r\n"},
      {"a\r\nb", "\\xa\\n\r\nb\\z\r\n"},
      {"tab\there\\\\x", "\\xtab\\there\\\\\\\\x\\z\r\n"},
      {"\x03\x04", "\\x\\w03\\w04\\z\r\n"},
      {"\x01\x01" "B\x02tu\x01\x01" "b\x02\x01\x01" "FArial CE\x02" "x\x01\x01H12\x02", "\\x\\Btu\\b\\FArial CE;x\\H12;\\z\r\n"},
      {Cz("Přílišné \"uvozovky\""), Cz("\\xPřílišné \"uvozovky\"\\z\r\n")},
      {words, testkit::deftext::BlockText(words)},
  };
  for (const auto& c : cases) {
    TBufFil w;
    w.OpenGrowing();
    int err = 0;
    w.PutLongText(c.text, err);
    ASSERT_EQ(err, 0);
    std::string written(w.MemoryText());
    EXPECT_EQ(written, c.block);
    TBufFil r;
    r.OpenMemory(written);
    std::string back;
    EXPECT_EQ(r.GetLongText(back), 0);
    EXPECT_EQ(back, c.text);
  }
  // The long line wraps before the first blank after column 75 and reads back joined.
  std::string block = testkit::deftext::BlockText(words);
  size_t firstBreak = block.find("\r\n");
  EXPECT_GE(firstBreak, 75u);
  EXPECT_LT(firstBreak, 90u);
  // The blank moves to the next line instead of being lost at the break, so joining the lines
  // restores the text exactly.
  EXPECT_EQ(block[firstBreak + 2], ' ');
  // The quoted form doubles its quote; the bare form is the escapes alone.
  TBufFil q;
  q.OpenGrowing();
  int err = 0;
  q.PutQuotedText("a\"b\r\n", err);
  q.PutString("", err);
  // Two strings stand side by side: "a""b\n" from the first call and an empty pair of quotes from
  // the second. Unlike the block form, the quoted one puts no real line break after \n.
  EXPECT_EQ(std::string(q.MemoryText()), "\"a\"\"b\\n\"\"\"");
  std::string bare;
  EXPECT_EQ(EscapeText(bare, 8, "a\tb"), 0);
  EXPECT_EQ(bare, "a\\tb");
  // The escaped text a\tb has four characters and needs a fifth place, so size 4 overflows where 8
  // was enough.
  EXPECT_EQ(EscapeText(bare, 4, "a\tb"), 1);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("přetečení bufferu"));
  ClearLibError();
  EXPECT_EQ(StripMarks("a\x01\x01" "B\x02" "b", 100), "ab");
}

// Every generated text that a definition can hold (the reader takes no
// other control character than the tab, CR LF and the bytes 3 and 4) comes
// back from the long, the quoted and the plain string forms; a plain string
// carries no line end.
TEST(EscapedTexts, GeneratedTextsComeBack) {
  auto holdable = [](const std::string& t, bool lineEnds) {
    for (size_t i = 0; i < t.size(); ++i) {
      // Unsigned, so that the bytes of accented letters count as 128 and more instead of negative
      // control characters.
      const auto u = static_cast<unsigned char>(t[i]);
      if (u >= 32 || u == '\t' || u == 3 || u == 4) continue;
      // CR counts only together with the LF behind it, and both are stepped over at once; a lone
      // CR or a lone LF makes the text one that cannot be held.
      if (lineEnds && u == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
        ++i;
        continue;
      }
      return false;
    }
    return true;
  };
  auto cases = testkit::TextCases(255);
  cases.push_back({"line ends", "a\r\nb\r\n\r\n"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (holdable(c.value, true)) {
      for (const bool quoted : {false, true}) {
        TBufFil w;
        w.OpenGrowing();
        int err = 0;
        if (quoted)
          w.PutQuotedText(c.value, err);
        else
          w.PutLongText(c.value, err);
        ASSERT_EQ(err, 0);
        const std::string written(w.MemoryText());
        TBufFil r;
        r.OpenMemory(written);
        std::string back;
        EXPECT_EQ(quoted ? r.GetText(back, 1000) : r.GetLongText(back), 0) << quoted;
        EXPECT_EQ(back, c.value) << quoted;
      }
    }
    if (holdable(c.value, false)) {
      TBufFil w;
      w.OpenGrowing();
      int err = 0;
      w.PutString(c.value, err);
      ASSERT_EQ(err, 0);
      const std::string written(w.MemoryText());
      TBufFil r;
      r.OpenMemory(written);
      std::string back;
      EXPECT_EQ(r.GetString(back, 1000), 0);
      EXPECT_EQ(back, c.value);
    }
  }
}

TEST(DefinitionTextFile, PushBackHolds127Characters) {
  TBufFil f;
  f.OpenMemory("xyz");
  f.PushBack(std::string(100, 'a'));
  f.PushBack(std::string(27, 'b'));
  // What was pushed back last is read first. This read leaves 126 characters, so the two pushed
  // next would make 128, one over the limit, and the process ends with code 3.
  EXPECT_EQ(f.GetChar(), 'b');
  EXPECT_EXIT(f.PushBack("cc"), ::testing::ExitedWithCode(3), "Chyba 952");
}

TEST(DefinitionTextFile, WritesAndReadsADiskFile) {
  testkit::TempDir dir;
  TBufFil w;
  ASSERT_EQ(w.Open('W', dir / "out.txt"), 0);
  int err = 0;
  std::string line(40000, 'q');  // several buffers
  w.PutLine(line, err);
  w.PutWord(65535, err);
  w.PutChar(' ');
  w.PutLong(-5, err);
  w.PutChar(' ');
  w.PutColor(255 + 16 * 65536, err);
  EXPECT_EQ(w.Close(), 0);
  // PutLine adds the CR LF itself; the numbers get only the blanks put between them.
  EXPECT_EQ(testkit::ReadWholeFile(dir / "out.txt"), line + "\r\n65535 -5 255,0,16");
}

// A file being written is repositioned after its pending buffer went out:
// what follows overwrites in place; past the end is refused.
TEST(DefinitionTextFile, SeekRepositionsAFileBeingWritten) {
  testkit::TempDir dir;
  TBufFil w;
  ASSERT_EQ(w.Open('W', dir / "seek.txt"), 0);
  int err = 0;
  w.PutText("abcdef", err);
  ASSERT_EQ(w.Seek(2), 0) << LibError();
  w.PutText("XY", err);
  EXPECT_EQ(err, 0);
  // The file is six characters long, so position 7 lies beyond its end. The refusal must not harm
  // what was written: "XY" has replaced "cd" and "ef" stays.
  EXPECT_NE(w.Seek(7), 0);
  ClearLibError();
  w.Close();
  EXPECT_EQ(testkit::ReadWholeFile(dir / "seek.txt"), "abXYef");
}

// A folder where a definition file is expected is refused by name when
// opened, as a whole-file load refuses it, not read as a file of no end.
TEST(DefinitionTextFile, AFolderInPlaceOfAFileIsRefusedWhenOpened) {
  testkit::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sekce.o01").c_str(), 0755), 0);
  TBufFil f;
  EXPECT_NE(f.Open('R', dir / "sekce.o01"), 0);
  EXPECT_EQ(f.Mode(), 0);
  EXPECT_EQ(WithoutMarks(LibError()), Cz("Místo souboru ") + dir / "sekce.o01" + Cz(" je složka !"));
  ClearLibError();
  // Writing is refused as well, and again nothing is left open.
  EXPECT_NE(f.Open('W', dir / "sekce.o01"), 0);
  EXPECT_EQ(f.Mode(), 0);
  ClearLibError();
}

TEST(DefinitionTextFile, NumbersIgnoreTheLocale) {
  testkit::TempDir dir;
  if (!testkit::UseCommaLocale(dir, LC_ALL)) GTEST_SKIP() << "no Czech locale can be made here (localedef failed)";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  // Proves that the comma is really in force; without it the checks below would pass whatever the
  // number code did.
  EXPECT_STREQ(probe, "0,5");
  TBufFil w;
  w.OpenGrowing();
  int err = 0;
  w.PutFloat(12.5f, 4, err);
  w.PutChar(' ');
  w.PutFloat(0.125, 2, err);
  w.PutChar(' ');
  w.PutFloat(-2.5, 0, err);
  // Exact halves round away from zero: 0.125 to two places is 0.13 and -2.5 to none is -3, where
  // printf would commonly give 0.12 and -2.
  EXPECT_EQ(std::string(w.MemoryText()), "12.5000 0.13 -3");
  TBufFil r;
  r.OpenMemory("12.5000");
  float v = 0;
  EXPECT_EQ(r.GetFloat(v), 0);
  EXPECT_EQ(v, 12.5f);
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above do not return on failure, so this line is still reached.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace qvo::formlib
