/*
 * Writes and reads delimited text through TCsvFile and DIF text through TDifFile, and checks the
 * exact bytes, field kinds and error messages. Small cases are read straight from memory, while
 * the round trips go through a file in a temporary folder that is closed before it is read back.
 * What is written is judged by literal text, by Python's csv module and by the reader of the same
 * class. Line errors arrive in the global ErrorText, so it has to be reset between cases that
 * provoke them. The separator and quote are set after the file is opened and before its first
 * field.
 */
#include "common/csvdif.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>
#include <random>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/mutate.h"
#include "testkit/roundtrip_cases.h"

using namespace qvo;

namespace {

using Field = std::pair<int, std::string>;

// ErrorText outlives a single test. Resetting on both sides keeps an error provoked here from
// failing the next test, and an earlier one from stopping the loops below at once.
class CsvDifTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFailureState(); }
  void TearDown() override { ResetFailureState(); }
};

// Reads fields of a memory text until the text ends (Kind 3 with nothing
// left) or a failure.
std::vector<Field> ReadCsv(std::string text, char sep, char quote) {
  // The text comes in by value because the file object works on a writable pointer into it. As a
  // parameter it also outlives f, which is destroyed first.
  TCsvFile f;
  f.InitBufMemText(int32_t(text.size()), text.data());
  f.OpenBufFile(kBufModeReadOnly);
  f.separator = sep;
  f.quote = quote;
  std::vector<Field> out;
  // The guard ends the loop after 1000 fields, so a reader that stops advancing gives a wrong
  // result instead of a hanging test.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string value;
    int kind = -1;
    f.ReadCsvField(value, 255, kind);
    // The error is looked at before the field is stored, so a field that failed is not in the
    // result.
    if (!ErrorText.empty()) break;
    // All three conditions are needed: an empty quoted field has the text kind and is kept, even
    // when it is the last thing in the text.
    if (kind == kFieldPlain && value.empty() && f.AtEndOfText()) break;
    out.emplace_back(kind, value);
  }
  return out;
}

TEST_F(CsvDifTest, CsvFieldsReadAsTheFormatSays) {
  // The kinds seen here are 0 for a record end, 1 for nothing between two separators, 3 for an
  // unquoted and 4 for a quoted field. Blanks between a closing quote and the separator are
  // dropped, and a line end inside quotes belongs to the value. A separator just before the line
  // end adds no empty field: the second record of the third case gives {4, ""} and then the record
  // end. Text without a final line end gives no record end.
  struct Case {
    const char* text;
    char sep;
    std::vector<Field> fields;
  } cases[] = {
      {"a,,b\r\n", ',', {{3, "a"}, {1, ""}, {3, "b"}, {0, ""}}},
      {"\"x\"\"y\",z\r\n", ',', {{4, "x\"y"}, {3, "z"}, {0, ""}}},
      {"\"a;b\"  ;12\r\n\"\";\r\n", ';', {{4, "a;b"}, {3, "12"}, {0, ""}, {4, ""}, {0, ""}}},
      {"\"dva\r\nradky\"\r\n", ';', {{4, "dva\r\nradky"}, {0, ""}}},
      {"bez konce", ',', {{3, "bez konce"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadCsv(c.text, c.sep, '"'), c.fields) << c.text;
    EXPECT_TRUE(ErrorText.empty()) << c.text;
  }
}

TEST_F(CsvDifTest, CsvRecordEndWithoutLineFeedIsALineError) {
  ReadCsv("a\r\nb\rc", ',', '"');
  EXPECT_EQ(ErrorText, Cz("Chyba v textu na řádce 2."));
}

TEST_F(CsvDifTest, LongPlainFieldIsWrittenWhole) {
  testkit::TempDir dir;
  const std::string path = dir / "long.csv";
  {
    TCsvFile f(path);
    f.OpenBufFile(kBufModeRewrite);
    f.separator = ';';
    // 255 is the limit that ReadCsv passes when reading, and 600 is well past it: writing must not
    // cut at either length. Plain fields get no quotes, and the record ends without a trailing
    // separator.
    f.WriteCsvField("1", kFieldPlain);
    f.WriteCsvField(std::string(255, '7'), kFieldPlain);
    f.WriteCsvField(std::string(600, '8'), kFieldPlain);
    f.EndCsvRecord();
    f.CloseBufFile();
  }
  EXPECT_EQ(testkit::ReadWholeFile(path), "1;" + std::string(255, '7') + ";" + std::string(600, '8') + "\r\n");
}

// Reads argv[1] with Python's csv module and compares it with the expected
// rows in argv[2] (one row a line, fields as hexadecimal separated by blanks).
const char kCsvChecker[] = R"PY(
import csv, sys
sep, quote = sys.argv[3], sys.argv[4]
with open(sys.argv[1], newline='', encoding='latin-1') as f:
    got = [row for row in csv.reader(f, delimiter=sep, quotechar=quote)]
want = []
for line in open(sys.argv[2]).read().splitlines():
    want.append([bytes.fromhex(h).decode('latin-1') for h in line.split(' ')])
if got != want:
    for g, w in zip(got, want):
        if g != w:
            print('got', g, 'want', w)
            break
    print('rows', len(got), len(want))
    sys.exit(1)
print('ok')
)PY";

TEST_F(CsvDifTest, PythonCsvReadsWhatWeWrite) {
  // The rows hold what forces quoting or doubling: separators, quotes, line ends, and blanks at
  // both ends. Lengths lie around 255: 254 letters and a quote make 255 characters, but 256
  // between the quotes once the last one is doubled.
  const std::vector<std::vector<Field>> rows = {
      {{3, "12"}, {4, "abc"}, {3, "-3.50"}},
      {{4, "se;parator"}, {4, "quo\"te"}, {4, "\"\""}, {1, ""}, {4, "x"}},
      {{4, "dva\r\nradky"}, {4, Cz("Příliš žluťoučký kůň")}, {3, "0"}},
      {{4, std::string(255, 'y')}, {4, std::string(254, 'q') + "\""}, {3, std::string(255, '9')}},
      {{4, std::string(1000, '"')}, {4, "apostrof ' uvnitř"}, {4, "|"}},
      {{3, ""}, {4, ""}, {4, " mezery "}},
  };
  // With the apostrophe as quote the roles change: the apostrophe inside a text must be doubled,
  // and the double quote becomes an ordinary character. With the bar as separator the field
  // holding only a bar must be quoted.
  for (auto [sep, quote] : {std::pair{';', '"'}, std::pair{',', '\''}, std::pair{'|', '"'}, std::pair{'\t', '"'}}) {
    testkit::TempDir dir;
    const std::string path = dir / "out.csv";
    std::string expected;
    {
      TCsvFile f(path);
      f.OpenBufFile(kBufModeRewrite);
      f.separator = sep;
      f.quote = quote;
      for (const auto& row : rows) {
        std::string line;
        bool first = true;
        for (const auto& [kind, value] : row) {
          f.WriteCsvField(value, kind);
          // Hexadecimal keeps blanks and line ends inside a value from breaking the list, where a
          // blank parts fields and a line end parts rows. An empty value becomes an empty piece,
          // which split(' ') on the Python side keeps.
          line += (first ? "" : " ") + testkit::HexOf(value);
          first = false;
        }
        f.EndCsvRecord();
        expected += line + "\n";
      }
      f.CloseBufFile();
      ASSERT_TRUE(ErrorText.empty());
    }
    testkit::WriteWholeFile(dir / "want.txt", expected);
    std::string out;
    EXPECT_EQ(testkit::RunPython(kCsvChecker, {path, dir / "want.txt", std::string(1, sep), std::string(1, quote)}, &out),
              0)
        << out;
    // The separator is printed as a number because a tab would not be visible in the message.
    EXPECT_EQ(out, "ok\n") << "separator " << int(sep);

    // And our own reader gives the same values back.
    std::vector<Field> back = ReadCsv(testkit::ReadWholeFile(path), sep, quote);
    // Walks the flat list from ReadCsv in step with the rows: one entry a field, then one for the
    // record end. Values are compared, but not their kinds.
    size_t at = 0;
    for (const auto& row : rows) {
      for (const auto& [kind, value] : row) {
        ASSERT_LT(at, back.size());
        if (kind != kFieldEmpty) {
          // ReadCsv asks for at most 255 characters, so the field of 1000 quotes comes back as
          // 255. The rest of it must be skipped and not returned as a further field, or the
          // entries after it would no longer match.
          EXPECT_EQ(back[at].second, value.substr(0, 255));
        }
        ++at;
      }
      ASSERT_LT(at, back.size());
      EXPECT_EQ(back[at++].first, kFieldRecordEnd);
    }
  }
}

// --- DIF -------------------------------------------------------------------------

TEST_F(CsvDifTest, DifValuesReadAsTheFormatSays) {
  // A value takes two lines: type and number, then a word or the quoted text. TRUE needs the
  // number 1 and FALSE needs 0, and they read as the texts ANO and NE. Blanks around the type and
  // number are ignored. Doubled quotes stay doubled, unlike in the delimited format, and a single
  // quote alone on its line is an error.
  struct Case {
    const char* text;
    Field field;  // kind -1: a line error
  } cases[] = {
      {"0,1\r\nTRUE\r\n", {4, "ANO"}},
      {"0,0\r\nFALSE\r\n", {4, "NE"}},
      {"0,0\r\nTRUE\r\n", {-1, ""}},
      {"0,1\r\nFALSE\r\n", {-1, ""}},
      {"0,12.5E3\r\nV\r\n", {3, "12.5E3"}},
      {"  0 , -7\r\nV", {3, "-7"}},
      {"1,0\r\n\"abc \"\"def\"\r\n", {4, "abc \"\"def"}},
      {"1,0\r\n\"\"\r\n", {4, ""}},
      {"1,1\r\n\"x\"\r\n", {-1, ""}},
      {"1,0\r\nabc\r\n", {-1, ""}},
      {"1,0\r\n\"\r\n", {-1, ""}},
      {"2,0\r\nV\r\n", {-1, ""}},
      {"0,5\r\nNA\r\n", {-1, ""}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    TDifFile f;
    f.InitBufMemText(int32_t(text.size()), text.data());
    f.OpenBufFile(kBufModeReadOnly);
    std::string value;
    int kind = -2;
    f.ReadDifValue(value, 255, kind);
    if (c.field.first < 0) {
      EXPECT_EQ(ErrorText, Cz("Chyba v textu na řádce 2.")) << c.text;
    } else {
      EXPECT_TRUE(ErrorText.empty()) << c.text << Cp1250ToUtf8(ErrorText);
      EXPECT_EQ(Field(kind, value), c.field) << c.text;
    }
    ResetFailureState();
  }
}

TEST_F(CsvDifTest, DifTupleHeads) {
  // A true result means failure, but not always with a message: when the text ends right after
  // BOT, the call fails and ErrorText stays empty. EOD may be the last thing in the text.
  struct Case {
    const char* text;
    bool expectBot;
    bool failed;
    bool errorText;
  } cases[] = {
      {"-1,0\r\nBOT\r\n1,0\r\n\"a\"\r\n", true, false, false},
      {"-1,0\r\nBOT\r\n", true, true, false},  // nothing follows
      {"-1,0\r\nEOD\r\n", false, false, false},
      {"-1,0\r\nEOD\r\n", true, true, true},
      {"-1,0\r\nBOTTOM\r\n", true, true, true},
      {"-2,0\r\nBOT\r\nx", true, true, true},
      {"-1,1\r\nBOT\r\nx", true, true, true},
      {"-1;0\r\nBOT\r\nx", true, true, true},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    TDifFile f;
    f.InitBufMemText(int32_t(text.size()), text.data());
    f.OpenBufFile(kBufModeReadOnly);
    EXPECT_EQ(f.ReadDifTupleHead(c.expectBot), c.failed) << c.text;
    EXPECT_EQ(!ErrorText.empty(), c.errorText) << c.text << Cp1250ToUtf8(ErrorText);
    ResetFailureState();
  }
}

TEST_F(CsvDifTest, DifWrittenReadsBack) {
  testkit::TempDir dir;
  const std::string path = dir / "data.dif";
  {
    TDifFile f(path);
    f.OpenBufFile(kBufModeRewrite);
    f.WriteDifTupleHead(true);
    // Types 2, 3 and 9 are written as numbers without the blanks around them; 4, 5 and 10 as
    // quoted text that loses blanks and control characters at its end but keeps leading ones, so "
    // a " becomes " a". Reading gives back just the kinds 3 and 4.
    f.WriteDifValue("  12.50 ", 3);
    f.WriteDifValue(Cz("text s mezerami  \t\r"), 4);
    f.WriteDifValue("", 10);
    f.WriteDifTupleHead(true);
    f.WriteDifValue("-1", 2);
    f.WriteDifValue(" a ", 5);
    f.WriteDifValue("0", 9);
    f.WriteDifTupleHead(false);
    // Only the two BOT heads count; the closing EOD does not.
    EXPECT_EQ(f.tupleCount, 2);
    f.CloseBufFile();
  }
  EXPECT_EQ(testkit::ReadWholeFile(path),
            "-1,0\r\nBOT\r\n0,12.50\r\nV\r\n1,0\r\n\"text s mezerami\"\r\n1,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n0,-1\r\nV\r\n1,0\r\n\" a\"\r\n0,0\r\nV\r\n-1,0\r\nEOD\r\n");
  TDifFile f(path);
  f.OpenBufFile(kBufModeReadOnly);
  std::vector<Field> got;
  for (int tuple = 0; tuple < 2; ++tuple) {
    ASSERT_FALSE(f.ReadDifTupleHead(true));
    for (int i = 0; i < 3; ++i) {
      std::string value;
      int kind;
      f.ReadDifValue(value, 255, kind);
      got.emplace_back(kind, value);
    }
  }
  EXPECT_FALSE(f.ReadDifTupleHead(false));
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(got, (std::vector<Field>{{3, "12.50"}, {4, "text s mezerami"}, {4, ""}, {3, "-1"}, {4, " a"}, {3, "0"}}));
}

// Every generated text as a quoted field between two others, under each
// separator and quote, and as a DIF text value: what is read is what was
// written (DIF texts without the control characters and blanks that end
// them, which it takes for padding). Texts the formats cannot carry (a zero
// byte, in DIF also a line end) are left to the exchange statements, which
// refuse them before writing.
TEST_F(CsvDifTest, GeneratedTextsReadBackAsWritten) {
  testkit::TempDir dir;
  std::vector<testkit::Case<std::string>> cases, difCases;
  for (const auto& c : testkit::TextCases(255)) {
    if (c.value.find('\0') == std::string::npos) cases.push_back(c);
    // The end is trimmed before the search, so "abc\r\n" stays a DIF case while "a\r\nb" is left
    // out. The cast to uint8_t matters where char is signed: accented letters would be negative
    // there and be trimmed as blanks.
    std::string kept = c.value;
    while (!kept.empty() && uint8_t(kept.back()) <= 32) kept.pop_back();
    if (kept.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) difCases.push_back(c);
  }
  for (const auto& [sep, quote] : std::vector<std::pair<char, char>>{{',', '"'}, {';', '\''}, {'|', '"'}}) {
    SCOPED_TRACE(std::string("separator ") + sep + " quote " + quote);
    const std::string path = dir / "data.csv";
    {
      TCsvFile f(path);
      f.OpenBufFile(kBufModeRewrite);
      f.separator = sep;
      f.quote = quote;
      for (const auto& c : cases) {
        f.WriteCsvField("1", kFieldPlain);
        f.WriteCsvField(c.value, kFieldText);
        f.WriteCsvField("2", kFieldPlain);
        f.EndCsvRecord();
      }
      f.CloseBufFile();
      ASSERT_TRUE(ErrorText.empty());
    }
    TCsvFile f(path);
    f.OpenBufFile(kBufModeReadOnly);
    f.separator = sep;
    f.quote = quote;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      std::vector<Field> got;
      // Four reads make up one record: the three fields and the record end. The plain 1 and 2
      // around the text show at once if its quoting swallowed a neighbour or ended early.
      for (int i = 0; i < 4; ++i) {
        std::string value;
        int kind = -1;
        f.ReadCsvField(value, 1000, kind);
        got.emplace_back(kind, value);
      }
      EXPECT_EQ(got, (std::vector<Field>{{kFieldPlain, "1"}, {kFieldText, c.value}, {kFieldPlain, "2"}, {kFieldRecordEnd, ""}}));
      ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
    }
  }
  const std::string path = dir / "data.dif";
  {
    TDifFile f(path);
    f.OpenBufFile(kBufModeRewrite);
    for (const auto& c : difCases) {
      f.WriteDifTupleHead(true);
      // The text goes in untrimmed, so the writer itself must drop the ending that the reading
      // loop below removes from its expected value.
      f.WriteDifValue(c.value, 4);
      f.WriteDifValue("12", 2);
    }
    f.WriteDifTupleHead(false);
    f.CloseBufFile();
  }
  TDifFile f(path);
  f.OpenBufFile(kBufModeReadOnly);
  for (const auto& c : difCases) {
    SCOPED_TRACE(c.label);
    std::string want = c.value;
    while (!want.empty() && uint8_t(want.back()) <= 32) want.pop_back();
    ASSERT_FALSE(f.ReadDifTupleHead(true)) << Cp1250ToUtf8(ErrorText);
    std::string value;
    int kind = -1;
    f.ReadDifValue(value, 1000, kind);
    EXPECT_EQ(testkit::HexOf(value), testkit::HexOf(want));
    // The 12 after each text shows that reading is still in step. If it is not, the later cases
    // would all fail for the same reason, so the test stops here.
    f.ReadDifValue(value, 1000, kind);
    ASSERT_EQ(value, "12") << Cp1250ToUtf8(ErrorText);
  }
}

TEST_F(CsvDifTest, DifUnknownFieldTypeIsInternalError729) {
  testkit::TempDir dir;
  // The internal error ends the process, so the block runs in a child process and its exit code is
  // checked.
  EXPECT_EXIT(
      {
        TDifFile f(dir / "x.dif");
        f.OpenBufFile(kBufModeRewrite);
        f.WriteDifValue("1", 11);
      },
      ::testing::ExitedWithCode(kInternalHaltExitCode), "");
}

}  // namespace

// Damaged delimited and DIF texts end their reading loops in bounded steps.
TEST(CsvDifDamaged, MutatedTextsEndInBoundedSteps) {
  // This test does not use the fixture, so it resets the failure state itself, here and at the
  // end. The fixed seed starts the generator the same way in each run.
  ResetFailureState();
  testkit::TempDir dir;
  std::mt19937 rng{20261214};
  std::string csv = "a,\"b\"\"c\",,12\r\n\"x,y\",z\r\n,\r\n";
  std::string dif = "-1,0\r\nBOT\r\n0,12\r\nV\r\n1,0\r\n\"text\"\r\n0,1\r\nTRUE\r\n-1,0\r\nEOD\r\n";
  for (int i = 0; i < 400; ++i) {
    {
      std::string text = testkit::Mutate(csv, rng);
      // Without this reset an error from the previous round would end the loop before its first
      // read, and the round would test nothing.
      ResetFailureState();
      TCsvFile f;
      f.InitBufMemText(int32_t(text.size()), text.data());
      f.OpenBufFile(kBufModeReadOnly);
      int steps = 0;
      // An error or the end of the text is a good ending. The sample has only a few dozen bytes,
      // so reaching 10000 steps means that the reader no longer advances.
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
      std::string text = testkit::Mutate(dif, rng);
      ResetFailureState();
      TDifFile f;
      f.InitBufMemText(int32_t(text.size()), text.data());
      f.OpenBufFile(kBufModeReadOnly);
      int steps = 0;
      // A damaged head already ends the round: values are read only after a head that was
      // accepted.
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
  ResetFailureState();
}
