/*
 * Checks the reading and writing of text files made of nested "@SECTION" blocks, whose records are
 * lines of fields parted by '|'. Most tests write a small text into a temporary folder, run a
 * TSectionFile over it and compare the fields, or write with one TSectionFile and read back with
 * another or with a Python decoder. Reading has a fixed order: open, find a section, read fields
 * up to the record end, then step to the next record. Failures are reported through the global
 * ErrorText, so it is checked after the calls and cleared between cases.
 */
#include "common/sectfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>
#include <random>

#include "common/failure.h"
#include "common/memtab.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/process.h"
#include "testkit/hex.h"
#include "testkit/mutate.h"
#include "testkit/roundtrip_cases.h"

using namespace qvo;

namespace {

using Field = std::pair<int, std::string>;

// ErrorText outlives a single test, and the reading loops stop as soon as it is not empty, so the
// state is reset both before and after each test.
class SectFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override { ResetFailureState(); }

  // The text goes to the file as given, so callers spell out every CR LF themselves; some tests
  // leave one out on purpose.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    testkit::WriteWholeFile(path, text);
    return path;
  }

  // Every field of the section found by Pattern, with a Kind 0 entry at
  // each record end.
  std::vector<Field> ReadSection(const std::string& path, const std::string& pattern,
                                 size_t capacity = 100000) {
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeReadOnly);
    f.FindSection(pattern);
    std::vector<Field> out;
    // A failed search gives an empty list and leaves ErrorText set for the caller to inspect.
    if (!ErrorText.empty()) return out;
    // The guard bounds the loop, so a reader that stops making progress fails the comparison
    // instead of hanging the test run.
    for (int guard = 0; guard < 100000 && !f.sectionEnded && ErrorText.empty(); ++guard) {
      std::string value;
      int kind = -1;
      f.ReadSectionField(value, capacity, kind);
      // A read that meets the end of the section or an error delivers no field, so it is left out
      // of the list.
      if (f.sectionEnded || !ErrorText.empty()) break;
      out.emplace_back(kind, value);
      // The record end is reported again and again from the same place unless the reader is moved
      // on; this call takes the line break and starts the next record.
      if (kind == kFieldRecordEnd) f.NextSectionRecord();
    }
    return out;
  }

  testkit::TempDir dir_;
};

TEST_F(SectFileTest, RecordsReadAsTheFormatSays) {
  // Kind 4 is a text field, 1 an empty field and 0 the record end. A record has one field more
  // than it has unescaped bars: "a||" gives "a" and two empty fields, and a blank line gives one
  // empty field. "^|" stands for a bar and "^^" for one caret, while a caret before anything else
  // stays: "^^z^" reads as "^z^".
  struct Case {
    const char* body;
    std::vector<Field> fields;
  } cases[] = {
      {"a|b\r\n", {{4, "a"}, {4, "b"}, {0, ""}}},
      {"a||\r\n", {{4, "a"}, {1, ""}, {1, ""}, {0, ""}}},
      {"\r\n", {{1, ""}, {0, ""}}},
      {"x^|y|^^z^\r\n", {{4, "x|y"}, {4, "^z^"}, {0, ""}}},
      {"^a|b^\r\nc\r\n", {{4, "^a"}, {4, "b^"}, {0, ""}, {4, "c"}, {0, ""}}},
      // A later field may begin with '@', also after a comment line.
      {"@POZNAMKA\r\nx|@y\r\n", {{4, "x"}, {4, "@y"}, {0, ""}}},
  };
  for (const auto& c : cases) {
    // The body stands between its own section lines, so the expected fields also prove that the
    // closing directive is not taken for a record.
    const std::string path = Write("r.txt", std::string("@SECTION 1 T\r\n") + c.body + "@ENDSECTION\r\n");
    EXPECT_EQ(ReadSection(path, "T"), c.fields) << c.body;
    EXPECT_TRUE(ErrorText.empty()) << c.body << Cp1250ToUtf8(ErrorText);
  }
}

TEST_F(SectFileTest, ValuesWithBarsAndCaretsRoundTrip) {
  // Carets and bars at the start, at the end and in runs are where escapes are easily misread: a
  // final "^" must not swallow the separator written after it. The long runs make every character
  // need an escape.
  const std::vector<std::string> values = {
      "a|b", "^", "^^", "x^", "^|", "|", "a^b|c^^d||", "@at", Cz("žluťoučký kůň"),
      std::string(300, '|') + "end^", std::string(1000, '^')};
  const std::string path = dir_ / "w.txt";
  {
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeRewrite);
    f.PutLine("@SECTION 1 ALL.DATA");
    for (size_t i = 0; i < values.size(); ++i) {
      f.WriteSectionField(std::to_string(i), kFieldPlain);
      f.WriteSectionField(values[i], kFieldText);
      // The empty last field leaves a bar at the end of the line: the first record is written as
      // "0|a^|b|" and must read back with a third, empty field.
      f.WriteSectionField("", kFieldText);
      f.EndSectionRecord();
    }
    f.PutLine("@ENDSECTION");
    // The writer is finished before ReadSection opens the same path. The check after it covers all
    // the writes above, since an error stays in ErrorText until it is reset.
    f.DoneSectionFile();
    ASSERT_TRUE(ErrorText.empty());
  }
  std::vector<Field> expected;
  for (size_t i = 0; i < values.size(); ++i) {
    // Each record gives four entries: its number, the value, the empty field and the record end.
    // None of the values is empty, so they all have kind 4.
    expected.insert(expected.end(), {{4, std::to_string(i)}, {4, values[i]}, {1, ""}, {0, ""}});
  }
  // The pattern is in lower case while the section was written as ALL.DATA, so this also shows
  // that the search ignores case.
  EXPECT_EQ(ReadSection(path, "all.data"), expected);
  // The writer escapes only '^' and '|'.
  EXPECT_NE(testkit::ReadWholeFile(path).find("0|a^|b|\r\n"), std::string::npos);
}

// Every generated text (every byte value, the format's own bytes, empty and
// long texts) comes back from a field written with its line breaks and zero
// bytes escaped; a plain text field carries all but CR, LF and the zero byte.
TEST_F(SectFileTest, GeneratedTextsComeBackFromTheirFields) {
  const auto cases = testkit::TextCases(300);
  const std::string path = dir_ / "g.txt";
  // The length 3 is needed because the literal holds a zero byte; without it the set would end
  // after CR and LF.
  auto plainCarries = [](const std::string& t) { return t.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; };
  {
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeRewrite);
    f.PutLine("@SECTION 1 ALL.DATA");
    for (const auto& c : cases) {
      f.WriteSectionField("r", kFieldPlain);
      f.WriteSectionField(c.value, kFieldTextBreaks);
      // A text that a plain field cannot carry is replaced by an empty one, so every record keeps
      // the same three fields and the reading loop needs no special case.
      f.WriteSectionField(plainCarries(c.value) ? c.value : "", kFieldText);
      f.EndSectionRecord();
    }
    f.PutLine("@ENDSECTION");
    f.DoneSectionFile();
    ASSERT_TRUE(ErrorText.empty());
  }
  TSectionFile f(path, nullptr);
  // The reader turns the escaped breaks back only when told to, so the flag is set before any
  // field is read. It stays on for the plain text field too, which must come back unchanged all
  // the same.
  f.breakEscapes = true;
  f.OpenBufFile(kBufModeReadOnly);
  f.FindSection("ALL.DATA");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string value;
    int kind = 0;
    f.ReadSectionField(value, 1000, kind);
    // The fixed first field shows that the reader stands at the start of the right record. A slip
    // stops the test here, as every later comparison would be meaningless.
    ASSERT_EQ(value, "r");
    for (const std::string& want : {c.value, plainCarries(c.value) ? c.value : std::string()}) {
      f.ReadSectionField(value, 1000, kind);
      // Compared as hex so that a failure shows control bytes readably.
      EXPECT_EQ(testkit::HexOf(value), testkit::HexOf(want));
      // An empty text comes back as kFieldEmpty, whichever kind it was written with.
      EXPECT_EQ(kind, want.empty() ? kFieldEmpty : kFieldText);
    }
    f.ReadSectionField(value, 1000, kind);
    ASSERT_EQ(kind, kFieldRecordEnd);
    f.NextSectionRecord();
    ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  }
}

TEST_F(SectFileTest, CapacityKeepsTheFirstCharactersAndReadsOn) {
  const std::string path = Write("c.txt", "@SECTION 1 T\r\nabcdef|gh\r\n@ENDSECTION\r\n");
  // With capacity 3, "abcdef" gives "abc"; the rest is skipped up to the bar, so the next read
  // gives "gh" and not "def".
  EXPECT_EQ(ReadSection(path, "T", 3), (std::vector<Field>{{4, "abc"}, {4, "gh"}, {0, ""}}));
}

TEST_F(SectFileTest, MatchSectionNameTable) {
  // A star as the whole last part takes any number of further parts, also none: "ALL.*" matches
  // both ALL and ALL.DATA.X.0. A star in an earlier part stands for exactly one part, so
  // "ALL.DATA.*.0" refuses ALL.DATA.U1.0.X. Inside a part, the star ends the comparison of that
  // part: "MESS*X" matches MESSAGE although it has no X, but not MES, which is shorter than the
  // text before the star.
  struct Case {
    const char* path;
    const char* pattern;
    bool match;
  } cases[] = {
      {"ALL", "ALL.*", true},          {"ALL.DATA.X.0", "ALL.*", true},
      {"ALLX", "ALL.*", false},        {"ALL.DATA.U1.0", "ALL.DATA.*", true},
      {"ALL.INFO", "ALL.DATA.*", false}, {"ALL", "ALL.DATA.*", false},
      {"ALL.DATA.U1.0", "ALL.DATA.*.0", true}, {"ALL.DATA.U1.1", "ALL.DATA.*.0", false},
      {"ALL.DATA.U1.0.X", "ALL.DATA.*.0", false}, {"TOSK.EXPLIST", "TOSK.EXPLIST", true},
      {"TOSK.EXPLIST.A", "TOSK.EXPLIST", false}, {"URV.MESSAGE1", "URV.MESS*", true},
      {"URV.MES", "URV.MESS*X", false}, {"URV.MESSAGE", "URV.MESS*X", true},
      {"A.B.C", "*", true},            {"A.B", "*.B", true},
  };
  for (const auto& c : cases) {
    TSectionPath path, pattern;
    ASSERT_TRUE(SplitSectionName(c.path, path));
    ASSERT_TRUE(SplitSectionName(c.pattern, pattern));
    EXPECT_EQ(MatchSectionName(path, pattern), c.match) << c.path << " ~ " << c.pattern;
  }
  // Two names without parts are equal, yet they count as no match.
  EXPECT_FALSE(MatchSectionName(TSectionPath{}, TSectionPath{}));
}

TEST_F(SectFileTest, SplitKeepsEmptyPartsCutsLongOnesAndRefusesMoreThanTen) {
  TSectionPath p;
  ASSERT_TRUE(SplitSectionName("A..B", p));
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.parts[1], "");
  // A part longer than 20 characters is cut without a failure: 25 letters become 20 and the split
  // still returns true.
  ASSERT_TRUE(SplitSectionName(std::string(25, 'X') + ".Y", p));
  EXPECT_EQ(p.parts[0], std::string(20, 'X'));
  EXPECT_TRUE(SplitSectionName("1.2.3.4.5.6.7.8.9.10", p));
  EXPECT_EQ(p.count, 10);
  // The eleventh part makes the split fail, but the count stays at 10, so it never points past the
  // parts that were stored.
  EXPECT_FALSE(SplitSectionName("1.2.3.4.5.6.7.8.9.10.11", p));
  EXPECT_EQ(p.count, 10);
}

TEST_F(SectFileTest, FindSectionFollowsLevelsAndPatterns) {
  const std::string path = Write("f.txt",
                                 "@CODEPAGE 1250\r\n"
                                 "@SECTION 1 TOSK.EXPLIST\r\n"
                                 "u1.2024\r\n"
                                 "@SECTION 2 ALL.INNER\r\n"
                                 "inner\r\n"
                                 "@ENDSECTION\r\n"
                                 "@ENDSECTION\r\n"
                                 "@komentar libovolny\r\n"
                                 "\r\n"
                                 "@SECTION 1 ALL\r\n"
                                 "bare\r\n"
                                 "@ENDSECTION\r\n"
                                 "@SECTION 1 ALL.DATA.U1.0\r\n"
                                 "data\r\n"
                                 "@ENDSECTION\r\n");
  // Each pattern is searched from the top of the file. "ALL.*" therefore gives "inner" first:
  // ALL.INNER is matched by its own name, although it lies inside TOSK.EXPLIST.
  struct Case {
    const char* pattern;
    const char* first;
  } cases[] = {{"ALL.*", "inner"}, {"all.data.*", "data"}, {"tosk.explist", "u1.2024"}, {"ALL.DATA.*.0", "data"}};
  for (const auto& c : cases) {
    auto fields = ReadSection(path, c.pattern);
    ASSERT_FALSE(fields.empty()) << c.pattern << " " << Cp1250ToUtf8(ErrorText);
    EXPECT_EQ(fields[0].second, c.first) << c.pattern;
  }
  // Repeated searches find the next matching section each time, then none.
  TSectionFile f(path, nullptr);
  f.OpenBufFile(kBufModeReadOnly);
  std::vector<std::string> found;
  // The loop has no count of its own; it ends when a search runs out of sections and sets
  // ErrorText.
  for (;;) {
    f.FindSection("ALL.*");
    if (!ErrorText.empty()) break;
    // Levels count from 1 and the array from 0, so the current section's name is at level - 1. The
    // bare ALL has an empty second part and shows up as "ALL.".
    found.push_back(f.sectionPaths[f.level - 1].parts[0] + "." + f.sectionPaths[f.level - 1].parts[1]);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"ALL.INNER", "ALL.", "ALL.DATA"}));
  EXPECT_EQ(ErrorText, Cz("Sekce ALL.* nenalezena !"));
  // The code page line stands before the first section and is picked up while the search passes
  // over it.
  EXPECT_EQ(f.codePage, 1250);
}

TEST_F(SectFileTest, DirectiveErrorsNameFileAndLine) {
  std::string deep;
  // Ten sections nested in one another, the deepest nesting allowed; used as it is below and, with
  // one more level, as a failing case.
  for (int i = 1; i <= 10; ++i) deep += "@SECTION " + std::to_string(i) + " L" + std::to_string(i) + "\r\n";
  struct Case {
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"@SECTION 2 ALL.DATA\r\n", 1, Cz("Špatná úroveň vnoření sekce ALL.DATA.")},
      {"x\r\n@SECTION 1 A\r\n@SECTION -1 B\r\n", 3, Cz("Špatné číslo sekce B.")},
      {"@SECTION 1\r\n", 1, Cz("Chybějící jméno sekce.")},
      {"\r\n\r\n@ENDSECTION\r\n", 3, Cz("ENDSECTION na 0-té úrovni vnoření !")},
      {deep + "@SECTION 11 L11\r\n", 11, Cz("Příliš vysoká úroveň vnoření sekcí !")},
      {"@SECTION 1 A.B.C.D.E.F.G.H.I.J.K\r\n", 1, Cz("Příliš mnoho částí jména sekce A.B.C.D.E.F.G.H.I.J.K.")},
  };
  for (const auto& c : cases) {
    const std::string path = Write("e.txt", c.text);
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeReadOnly);
    // No section in the table has this name, so the search goes on until it reaches the faulty
    // directive.
    f.FindSection("NIC");
    EXPECT_EQ(ErrorText, Cz("Chyba v souboru ~") + path + Cz("~ na řádce ") + std::to_string(c.line) + " : " +
                             c.message)
        << Cp1250ToUtf8(c.message);
    // The level is used to index the section paths, so it must stay within the limit even after
    // the refused eleventh section.
    EXPECT_LE(f.level, kSectionMaxLevel);
    ResetFailureState();
  }
  // Ten levels are allowed.
  const std::string path = Write("ok.txt", deep);
  TSectionFile f(path, nullptr);
  f.OpenBufFile(kBufModeReadOnly);
  f.FindSection("L10");
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(f.level, 10);
}

TEST_F(SectFileTest, TextEndingInsideASectionStopsTheReader) {
  const std::string path = Write("t.txt", "@SECTION 1 T\r\na|b");
  auto fields = ReadSection(path, "T");
  // The last field "b" is still delivered, but no record end follows it, because the text stops
  // without a line break.
  EXPECT_EQ(fields, (std::vector<Field>{{4, "a"}, {4, "b"}}));
  EXPECT_EQ(ErrorText, Cz("Předčasný konec souboru ~") + path + "~.");
}

TEST_F(SectFileTest, MissingLineFeedAfterRecordIsALineError) {
  const std::string path = Write("lf.txt", "@SECTION 1 T\r\na\rb\r\n");
  TSectionFile f(path, nullptr);
  f.OpenBufFile(kBufModeReadOnly);
  f.FindSection("T");
  std::string v;
  int kind;
  f.ReadSectionField(v, 255, kind);
  f.ReadSectionField(v, 255, kind);
  EXPECT_EQ(kind, kFieldRecordEnd);
  f.NextSectionRecord();
  EXPECT_EQ(ErrorText, Cz("Chyba v souboru ~") + path + Cz("~ na řádce 2."));
}

// Decodes the content lines of the section named in argv[2] of the file in
// argv[1] and writes the text to argv[3]: a blank, 73 or 74 escaped
// characters (fewer in the last line), then "\0"; '\' escapes.
const char kContentDecoder[] = R"PY(
import sys
data = open(sys.argv[1], 'rb').read()
lines = data.split(b'\r\n')
start = lines.index(b'@SECTION 1 ' + sys.argv[2].encode())
end = lines.index(b'@ENDSECTION', start)
assert lines[start - 1] == b'', 'empty line before the section'
content = lines[start + 2:end] if sys.argv[4] == 'first' else lines[start + 1:end]
escaped = b''
for i, l in enumerate(content):
    assert l.startswith(b' ') and l.endswith(b'\\0'), l
    body = l[1:-2]
    n = len(body)
    units = []
    j = 0
    while j < n:
        units.append(2 if body[j] == 0x5C else 1)
        j += units[-1]
    assert j == n, 'an escape split over two lines'
    if i < len(content) - 1:
        assert n - units[-1] < 73 <= n, n
    else:
        assert 0 < n <= 74, n
    escaped += body
out = bytearray()
i = 0
while i < len(escaped):
    c = escaped[i]
    if c == 0x5C:
        d = escaped[i + 1]
        out.append(0x5C if d == 0x5C else d - 64)
        i += 2
    else:
        out.append(c)
        i += 1
open(sys.argv[3], 'wb').write(bytes(out))
print(lines[start + 1].decode('latin-1') if sys.argv[4] == 'first' else '')
)PY";

TEST_F(SectFileTest, EmbeddedFileAndEscapedLinesDecodeToTheWrittenBytes) {
  std::string content;
  // 37 is odd, so i * 37 + 11 runs through all 256 byte values in every 256 steps, starting 11,
  // 48, 85. The 600 bytes hold each value at least twice, apart from the two replaced below.
  for (int i = 0; i < 600; ++i) {
    // Byte 0 ends a text; byte 28 would be written as two backslashes, the
    // same as a backslash, so the format cannot carry it.
    const int b = (i * 37 + 11) % 256;
    content.push_back(b == 0 || b == 28 ? '\\' : char(b));
  }
  content += "\r\nkonec |^ \\ \t";
  const std::string source = Write("odpoved.txt", content);
  // The 150 letters force the text over several lines, as a line holds at most 74 escaped
  // characters.
  std::string comment = "radek 1\r\nradek 2 \\ \x01" + std::string(150, 'x');
  // The zero byte is pushed on its own, because a literal appended with += would end at it.
  comment.push_back('\0');
  comment += "za nulou";
  const std::string path = dir_ / "export.txt";
  {
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeRewrite);
    f.WriteFileSection(1, "URV.MESSAGE", source, "ICO=12345678\r\n");
    ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    // The decoder insists on an empty line before the section it reads.
    f.PutLine("");
    f.PutLine("@SECTION 1 URV.MESSAGE1");
    f.WriteEscapedLines(comment);
    f.PutLine("@ENDSECTION");
    f.DoneSectionFile();
  }
  std::string out;
  // With "first" the decoder leaves the section's first line out of the content and prints it, so
  // the head line given to WriteFileSection is checked apart from the file's bytes.
  ASSERT_EQ(testkit::RunPython(kContentDecoder, {path, "URV.MESSAGE", dir_ / "a.bin", "first"}, &out), 0);
  EXPECT_EQ(out, " ICO=12345678\n");
  EXPECT_EQ(testkit::ReadWholeFile(dir_ / "a.bin"), content);
  ASSERT_EQ(testkit::RunPython(kContentDecoder, {path, "URV.MESSAGE1", dir_ / "b.bin", "plain"}, &out), 0);
  EXPECT_EQ(testkit::ReadWholeFile(dir_ / "b.bin"), comment);
}

// The respondent's file is carried to its last byte: a zero byte is content
// (escaped as "\\@"), wherever it stands, also where the reader refills
// its buffer.
TEST_F(SectFileTest, EmbeddedFileKeepsItsZeroBytes) {
  std::string big;
  // Zero bytes stand at 0, 97, 194 and so on; that step does not fit the line length, so they fall
  // at changing places in the lines.
  for (int i = 0; i < 20000; ++i) big.push_back(i % 97 == 0 ? '\0' : char('a' + i % 26));
  // Lengths are given wherever a literal holds zero bytes. In the case of 72 letters and a zero,
  // the escape takes two characters and fills the line to exactly 74, so it must not be split over
  // two lines.
  const std::string cases[] = {
      std::string("before") + '\0' + "after",
      std::string(1, '\0'),
      std::string("\0\0zacatek a konec\0", 18),
      std::string(72, 'x') + '\0' + std::string(80, 'y'),
      big,
  };
  int n = 0;
  for (const std::string& content : cases) {
    SCOPED_TRACE(n);
    const std::string source = Write("odpoved" + std::to_string(n) + ".txt", content);
    const std::string path = dir_ / ("export" + std::to_string(n) + ".txt");
    ++n;
    {
      TSectionFile f(path, nullptr);
      f.OpenBufFile(kBufModeRewrite);
      f.WriteFileSection(1, "URV.MESSAGE", source, "ICO=12345678\r\n");
      EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
      f.DoneSectionFile();
    }
    std::string out;
    // The decoder wants an empty line before the section, as the export has.
    testkit::WriteWholeFile(path, "\r\n" + testkit::ReadWholeFile(path));
    ASSERT_EQ(testkit::RunPython(kContentDecoder, {path, "URV.MESSAGE", dir_ / "a.bin", "first"}, &out), 0);
    const std::string decoded = testkit::ReadWholeFile(dir_ / "a.bin");
    EXPECT_EQ(decoded.size(), content.size());
    // A plain comparison keeps a failure from printing the 20000 bytes of the large case.
    EXPECT_TRUE(decoded == content);
    ResetFailureState();
  }
}

// A directive failure under a deep folder keeps its reason whole: the file
// name gives up its middle, not the message its end.
TEST_F(SectFileTest, DirectiveFailureUnderADeepFolderKeepsItsReason) {
  // The path grows to at least 300 bytes, more than the 255 the message may have, so the name has
  // to be shortened. File system calls get it through PathToOs, while TSectionFile takes it as it
  // is.
  std::string folder = dir_.path();
  while (folder.size() < 300) folder += Cz("hluboká_složka/");
  std::filesystem::create_directories(platform::PathToOs(folder));
  const std::string path = folder + "exp.txt";
  testkit::WriteWholeFile(platform::PathToOs(path), "@SECTION 2 ALL.DATA\r\n");
  TSectionFile f(path, nullptr);
  f.OpenBufFile(kBufModeReadOnly);
  ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  f.FindSection("ALL");
  const std::string tail = Cz("exp.txt~ na řádce 1 : Špatná úroveň vnoření sekce ALL.DATA.");
  EXPECT_LE(ErrorText.size(), 255u);
  EXPECT_EQ(ErrorText.rfind(Cz("Chyba v souboru ~"), 0), 0u) << Cp1250ToUtf8(ErrorText);
  // Without this check the subtraction below could wrap around on a short message.
  ASSERT_GE(ErrorText.size(), tail.size());
  EXPECT_EQ(ErrorText.substr(ErrorText.size() - tail.size()), tail) << Cp1250ToUtf8(ErrorText);
}

TEST_F(SectFileTest, MissingEmbeddedFileWritesNothing) {
  const std::string path = dir_ / "x.txt";
  TSectionFile f(path, nullptr);
  f.OpenBufFile(kBufModeRewrite);
  f.WriteFileSection(1, "URV.MESSAGE", dir_ / "chybi.txt", "ICO=1\r\n");
  EXPECT_NE(ErrorText.find(Cz("Chyba otevření souboru ~")), std::string::npos);
  ResetFailureState();
  f.DoneSectionFile();
  // Not even the "@SECTION" line may be left behind when the embedded file cannot be opened.
  EXPECT_EQ(testkit::ReadWholeFile(path), "");
}

TEST_F(SectFileTest, DoneSectionFileFreesCallerBlocks) {
  // The count is compared with its value at the start, so blocks held elsewhere do not matter. The
  // file is never opened here: finishing must free the blocks even then.
  const int32_t before = MemTabCount();
  TSectionFile f(dir_ / "m.txt", nullptr);
  MemTabAlloc(&f.callerBlock1, 4, 10, 10);
  MemTabAlloc(&f.callerBlock2, 8, 10, 10);
  EXPECT_EQ(MemTabCount(), before + 2);
  f.DoneSectionFile();
  EXPECT_EQ(f.callerBlock1, nullptr);
  EXPECT_EQ(f.callerBlock2, nullptr);
  EXPECT_EQ(MemTabCount(), before);
}

}  // namespace

// Damaged section texts: every reading loop ends in bounded steps and no
// value exceeds its capacity.
TEST(SectFileDamaged, MutatedTextsEndInBoundedSteps) {
  ResetFailureState();
  testkit::TempDir dir;
  // The fixed seed repeats the same damage in every run, so a failing round can be found again by
  // its number.
  std::mt19937 rng{20261214};
  const std::string good =
      "@CODEPAGE 1250\r\n@SECTION 1 ALL\r\n@SECTION 2 ALL.DATA\r\na|b^|c|^^\r\n|\r\n\r\n"
      "@POZNAMKA x\r\n1|2|3\r\n@ENDSECTION\r\n@SECTION 2 ALL.TEXT\r\n \\M\\Jab\\\\c\\0\r\n"
      "@ENDSECTION\r\n@ENDSECTION\r\n";
  const std::string path = dir / "s.txt";
  for (int i = 0; i < 400; ++i) {
    testkit::WriteWholeFile(path, testkit::Mutate(good, rng));
    ResetFailureState();
    TSectionFile f(path, nullptr);
    f.OpenBufFile(kBufModeReadOnly);
    // Odd rounds search by wildcard, which in the undamaged text stops at the outer ALL; even
    // rounds look for the nested ALL.DATA by its exact name.
    f.FindSection(i % 2 ? "ALL.*" : "ALL.DATA");
    int steps = 0;
    while (ErrorText.empty() && !f.sectionEnded && steps < 10000) {
      std::string value;
      int kind = -1;
      f.ReadSectionField(value, 50, kind);
      ++steps;
      EXPECT_LE(value.size(), 50u);
      // The step to the next record is made only while the reader is still inside the section and
      // without an error.
      if (kind == kFieldRecordEnd && ErrorText.empty() && !f.sectionEnded) f.NextSectionRecord();
      if (f.AtEndOfText() && ErrorText.empty() && !f.sectionEnded) {
        // The text ended inside the section: the next call must not hang.
        f.ReadSectionField(value, 50, kind);
        ++steps;
        if (kind == kFieldRecordEnd || kind == -1) break;
      }
    }
    // Reaching the limit means that the reader went on without an end or an error.
    EXPECT_LT(steps, 10000) << i;
    f.DoneSectionFile();
  }
  // This test does not use the fixture, so it clears the last round's error itself.
  ResetFailureState();
}
