// Text files of task programs: handles, error codes, reading and writing,
// the '|' records, the formatted writes and confined names.
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "lang/interp.h"
#include "lang/progload.h"
#include "common/dates.h"
#include "common/protokol.h"
#include "lang_fixture.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "testkit/process.h"
#include "testkit/rights.h"

namespace qvo::langtest {
namespace {

enum : uint8_t {
  FILL = 7, WRITE = 9, EXIT = 18, RETURN = 20, TFCLEARERR = 106, TFCLOSE = 107, TFPUTFLOAT = 108,
  TFPUTSTRING = 109, TFSEEK = 110, TFVERIFY = 113, TFWRITE = 114, TFWRITEF = 115, TFWRITELN = 116,
  TFWRITELNF = 117, TFCSVINPUT = 118, TFCSVOUTPUT = 119,
};
using enum TBuiltin;

class TextFiles : public TaskProtocolTest {
 public:
  void SetUp() override {
    TaskProtocolTest::SetUp();
    h = b.Variable("H", kTypeLong);
  }
  // H := TFOPEN(name, mode)
  void Open(const std::string& name, const std::string& mode) {
    St(FILL, {{b.LitText(name), b.LitText(mode), Fn(TFOPEN, 2)}, {b.Var(h)}}, 1);
  }
  void Write(std::vector<TExprItem> e) { St(WRITE, {e}, 1); }
  std::string File(const std::string& name) { return testkit::ReadWholeFile(dir / name); }
  int h = 0;
};

TEST_F(TextFiles, HandlesAndTheirErrorTexts) {
  Open("", "W");
  Write({b.Var(h)});
  Write({b.LitLong(5), Fn(TFGETERM, 1)});
  Open("chybi.txt", "R");
  Write({b.Var(h)});
  Write({b.LitLong(1), Fn(TFGETERC, 1)});
  Write({b.LitLong(99), Fn(TFGETERC, 1)});
  Write({b.LitLong(99), Fn(TFGETERM, 1)});
  Open("a.txt", "x");
  Write({b.Var(h)});
  Write({b.LitLong(0), Fn(TFGETERM, 1)});
  EXPECT_EQ(RunAll(),
            "-105|Neplatný handle č. 5 !|-1|106|99|Neplatný handle č. 99 !|-106|Neplatný handle č. 0 !|");
}

// A data folder with blanks and Czech letters: the files land in it, under
// the names the program gives, and are found, renamed and deleted there.
TEST_F(TextFiles, ADataFolderWithCzechLettersAndBlanksHoldsTheFiles) {
  const std::string folder = dir.path() + "Účetní data/";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  task->DataDir = Cz(folder);
  Open(Cz("výstup č1.txt"), "W");
  St(TFWRITE, {{b.Var(h)}, {b.LitText("abc")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  Write({b.LitText(Cz("výstup č1.txt")), Fn(TFEXISTS, 1)});
  Write({b.LitText(Cz("výstup č1.txt")), b.LitText(Cz("přejmenováno.txt")), Fn(TFRENAME, 2)});
  Open(Cz("přejmenováno.txt"), "R");
  Write({b.Var(h), Fn(TFGETLINE, 1)});
  St(TFCLOSE, {{b.Var(h)}});
  EXPECT_EQ(RunAll(), "ANO|ANO|abc|");
  EXPECT_TRUE(std::filesystem::exists(folder + "přejmenováno.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "výstup č1.txt"));
}

// A read-only file (no write right for the user) opened with R is read: the
// handle falls back to reading alone; a write to it is refused at its close,
// as any write the disk refuses, and the file stays as it was.
TEST_F(TextFiles, AReadOnlyFileOpenedForReadingIsRead) {
  testkit::WriteWholeFile(dir / "vstup.txt", "abc\r\n");
  ASSERT_EQ(::chmod((dir / "vstup.txt").c_str(), 0444), 0);
  Open("vstup.txt", "R");
  Write({b.Var(h)});
  Write({b.Var(h), Fn(TFGETLINE, 1)});
  St(TFWRITE, {{b.Var(h)}, {b.LitText("x")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  testkit::WithoutRightsOverride plainUser;
  const std::string out = RunAll();
  EXPECT_EQ(out.substr(0, 6), "1|abc|") << out;
  EXPECT_NE(out.find("ERROR "), std::string::npos) << out;
  EXPECT_EQ(File("vstup.txt"), "abc\r\n");
}

TEST_F(TextFiles, SlotsAreReusedAndModesTakeTheirFirstLetter) {
  testkit::WriteWholeFile(dir / "b.txt", "old");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) Open(n, "write");
  St(TFCLOSE, {{b.LitLong(2)}});
  Open("d.txt", "a");
  Write({b.Var(h)});
  St(TFWRITELN, {{b.LitLong(1)}, {b.LitText("x")}, {b.LitLong(12)}, {b.LitBool(true)}}, 3);
  St(TFPUTSTRING, {{b.LitLong(1)}, {b.LitText("it's")}});
  St(TFCLOSE, {{b.LitLong(1)}});
  EXPECT_EQ(RunAll(), "2|");
  EXPECT_EQ(File("a.txt"), "x12ANO\r\n'it''s'");
  EXPECT_EQ(File("b.txt"), "");  // rewritten by the second open
}

TEST_F(TextFiles, ReadingFunctionsAndTheirCodes) {
  testkit::WriteWholeFile(dir / "in.txt", "abc 12 -7 3.5 'q''x' NAME1 xyz;rest\r\nline two\r\n");
  Open("in.txt", "R");
  Write({b.Var(h), Fn(TFGETCHAR, 1)});
  Write({b.Var(h), b.LitLong(3), Fn(TFGETCHARS, 2)});
  Write({b.Var(h), b.LitText(" "), Fn(TFGETWHILE, 2)});
  Write({b.Var(h), Fn(TFGETINT, 1)});
  Write({b.Var(h), Fn(TFFILPOS, 1)});
  St(WRITE, {{b.Var(h), b.LitText(" "), Fn(TFGETWHILE, 2)}, {b.Var(h), Fn(TFGETINT, 1)}}, 2);
  St(WRITE, {{b.Var(h), b.LitText(" "), Fn(TFGETWHILE, 2)}, {b.Var(h), Fn(TFGETFLOAT, 1)}}, 2);
  St(WRITE, {{b.Var(h), b.LitText(" "), Fn(TFGETWHILE, 2)}, {b.Var(h), Fn(TFGETSTRING, 1)}}, 2);
  St(WRITE, {{b.Var(h), b.LitText(" "), Fn(TFGETWHILE, 2)}, {b.Var(h), Fn(TFGETNAME, 1)}}, 2);
  Write({b.Var(h), b.LitText(";"), Fn(TFGETUNTIL, 2)});
  Write({b.Var(h), Fn(TFGETCHARI, 1)});
  Write({b.Var(h), Fn(TFGETLINE, 1)});
  Write({b.Var(h), Fn(TFGETLINE, 1)});
  Write({b.Var(h), Fn(TFEMPTY, 1)});
  // Letters where a number is expected: code 109, then nothing is read.
  St(TFSEEK, {{b.Var(h)}, {b.LitLong(0)}});
  Write({b.Var(h), Fn(TFGETINT, 1)});
  Write({b.Var(h), Fn(TFGETERC, 1)});
  Write({b.Var(h), Fn(TFGETINT, 1)});
  Write({b.Var(h), Fn(TFFILPOS, 1)});
  St(TFCLEARERR, {{b.Var(h)}});
  Write({b.Var(h), Fn(TFGETERC, 1)});
  EXPECT_EQ(RunAll(), "a|abc| |12|6| |-7| |3.5| |q'x| |NAME1| xyz|;|rest|line two|ANO|0|109|0|0|0|");
}

TEST_F(TextFiles, CsvRecordsInAndOut) {
  testkit::WriteWholeFile(dir / "in.csv", "12||abc\r\nx1\r\n");
  const int a = b.Variable("A", kTypeLong), t = b.Variable("T", kTypeChar, 11);
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
  const int arr = b.Variable("ARR", kTypeLong, 0, {{1, 3}});
  Open("in.csv", "R");
  // Two lists read the same record: the array takes 12, null and an error
  // for abc, the text takes 12 again.
  St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(arr)}, {b.Var(t)}}, 2);
  Write({b.LitLong(1), b.Var(arr, 1)});
  Write({b.LitLong(2), b.Var(arr, 1), Fn(TBuiltin::ISNULL, 1)});
  Write({b.Var(t)});
  Write({b.Var(count)});
  Write({b.Var(errors)});
  St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(a)}}, 1);
  Write({b.Var(a)});
  Write({b.Var(errors)});
  Open("out.csv", "W");
  St(TFCSVOUTPUT, {{b.Var(h)}, {b.LitLong(9)}, {b.Var(a)}, {b.Var(arr)}, {b.Var(t)}}, 3);
  St(FILL, {{b.LitLong(5)}, {b.LitLong(1), b.Var(arr, 1)}, {b.LitLong(2), b.Var(arr, 1)}, {b.LitLong(3), b.Var(arr, 1)}}, 3);
  St(TFCSVOUTPUT, {{b.Var(h)}, {b.LitLong(2)}, {b.Var(arr)}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  EXPECT_EQ(RunAll(), "12|ANO|12|3|1|0|1|");
  const std::string out = File("out.csv");
  EXPECT_EQ(out, "0|12||0|12\r\n5|5\r\n");
  std::string py;
  ASSERT_EQ(testkit::RunPython("import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline=''), delimiter='|'):\n    print(r)\n",
                               {dir / "out.csv"}, &py),
            0);
  EXPECT_EQ(py, "['0', '12', '', '0', '12']\n['5', '5']\n");
}

// A REAL field is written with the fewest digits that read back as the same
// REAL, not with the digits of the double it widens to.
TEST_F(TextFiles, CsvRealFieldsAreWrittenWithTheirOwnDigits) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {{0.1, "0.1"},        {1.1, "1.1"},       {2.675, "2.675"}, {-0.3, "-0.3"},
                        {100, "100"},        {1e20, "1e+20"},    {1e-5, "1e-05"},  {123456.789, "123456.789"},
                        {0.5, "0.5"},        {0, "0"},           {-7.25, "-7.25"}, {3.14159265358, "3.14159265358"}};
  const int r = b.Variable("R", kTypeReal, 0, {{1, int32_t(std::size(cases))}});
  Open("out.csv", "W");
  std::string expect;
  for (size_t i = 0; i < std::size(cases); ++i) {
    St(FILL, {{b.LitDble(cases[i].x)}, {b.LitLong(int32_t(i + 1)), b.Var(r, 1)}}, 1);
    expect += (i ? "|" : "") + std::string(cases[i].text);
  }
  St(TFCSVOUTPUT, {{b.Var(h)}, {b.LitLong(int32_t(std::size(cases)))}, {b.Var(r)}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  EXPECT_EQ(RunAll(), "");
  EXPECT_EQ(File("out.csv"), expect + "\r\n");
}

// An array operand is written as WRITE writes it, element by element; in a
// formatted write it fills its slot with that text.
TEST_F(TextFiles, WholeArraysAreWrittenAsWriteWritesThem) {
  const int arr = b.Variable("ARR", kTypeLong, 0, {{1, 3}});
  for (int i = 1; i <= 3; ++i) St(FILL, {{b.LitLong(4 + i)}, {b.LitLong(i), b.Var(arr, 1)}}, 1);
  Open("out.txt", "W");
  St(TFWRITE, {{b.Var(h)}, {b.Var(arr)}, {b.LitText("-")}}, 2);
  St(TFWRITELN, {{b.Var(h)}, {b.Var(arr)}}, 1);
  St(TFWRITELNF, {{b.Var(h)}, {b.LitText("%s|%d")}, {b.Var(arr)}, {b.LitLong(9)}}, 2);
  Write({b.Var(h), Fn(TFGETERC, 1)});
  Write({b.Var(arr)});
  St(TFCLOSE, {{b.Var(h)}});
  EXPECT_EQ(RunAll(), "0|567|");
  EXPECT_EQ(File("out.txt"), "567-567\r\n567|9\r\n");
}

// A field a LONG cannot hold, a fraction among them, is an error as READ
// has it; a COMP takes its value rounded.
TEST_F(TextFiles, CsvFieldsALongCannotHoldAreErrors) {
  testkit::WriteWholeFile(dir / "in.csv", "1.5|2.5|1e10|7\r\n");
  const int longs = b.Variable("L", kTypeLong, 0, {{1, 4}}), comps = b.Variable("C", kTypeComp, 0, {{1, 2}});
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
  Open("in.csv", "R");
  St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(longs)}, {b.Var(comps)}}, 2);
  St(WRITE, {{b.Var(longs)}, {b.LitLong(1), b.Var(comps, 1), Fn(TBuiltin::STR, 1)},
             {b.LitLong(2), b.Var(comps, 1), Fn(TBuiltin::STR, 1)}, {b.Var(count)}, {b.Var(errors)}}, 5);
  EXPECT_EQ(RunAll(), "0007| 2.00000000000000E+0000| 2.00000000000000E+0000|4|3|");
}

// Every list starts at the record's beginning; the count is the longest
// list's, and the next statement reads the next record.
TEST_F(TextFiles, CsvListsEachReadTheSameRecord) {
  testkit::WriteWholeFile(dir / "in.csv", "1|2\r\n3|4\r\n");
  const int a = b.Variable("A", kTypeLong), c = b.Variable("B", kTypeLong);
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
  Open("in.csv", "R");
  for (int i = 0; i < 2; ++i) {
    St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(a)}, {b.Var(c)}}, 2);
    St(WRITE, {{b.Var(a)}, {b.Var(c)}, {b.Var(count)}, {b.Var(errors)}}, 4);
  }
  EXPECT_EQ(RunAll(), "1|1|1|0|3|3|1|0|");
}

// Past the last record (the end of the file or a Ctrl-Z) a statement reads no
// field: the count is 0 and the targets keep their values, so that a program
// reading until the count is 0 ends.
TEST_F(TextFiles, CsvInputAtTheEndReadsNoRecord) {
  testkit::WriteWholeFile(dir / "in.csv", "7|x\r\n|\r\n8\x1a" "9\r\n");
  const int a = b.Variable("A", kTypeLong), t = b.Variable("T", kTypeChar, 11);
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
  Open("in.csv", "R");
  for (int i = 0; i < 4; ++i) {
    St(FILL, {{b.LitLong(99)}, {b.Var(a)}}, 1);
    St(FILL, {{b.LitText("old")}, {b.Var(t)}}, 1);
    St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(a)}, {b.Var(t)}}, 2);
    St(WRITE, {{b.Var(a)}, {b.LitText(" ")}, {b.Var(t)}, {b.LitText(" ")}, {b.Var(count)}}, 5);
  }
  Open("empty.csv", "W");
  St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(a)}}, 1);
  St(WRITE, {{b.Var(a)}, {b.LitText(" ")}, {b.Var(count)}, {b.LitText(" ")}, {b.Var(errors)}}, 5);
  // An empty line is a record with one empty field; "8" ends at the Ctrl-Z.
  EXPECT_EQ(RunAll(), "7| |7| |1|-2147483647| |^| |1|8| |8| |1|99| |old| |0|99| |0| |0|");
}

// A target that refuses the value stops the run with its own text, as every
// store does; only failures of the file itself stay with the file.
TEST_F(TextFiles, CsvInputIntoAVariableThatRefusesStopsTheRun) {
  testkit::WriteWholeFile(dir / "in.csv", "1|2\r\n");
  const int k = b.Variable("K", kTypeLong, 0, {}, kStoreInitData);
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
  Open("in.csv", "R");
  St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(k)}}, 1);
  Write({b.LitText("after")});
  EXPECT_EQ(RunAll(), "ERROR Do proměnné K nelze zapisovat");
}

TEST_F(TextFiles, FormattedWritesAreTypeChecked) {
  Open("f.txt", "W");
  St(TFWRITEF, {{b.Var(h)}, {b.LitText("%d|%5.2f|%-4s|%x|%0:d|%4:e|%g")}, {b.LitLong(42)}, {b.LitDble(3.14159)},
                {b.LitText("ab")}, {b.LitLong(255)}, {b.LitExtn(1.5e20L)}, {b.LitDble(0.25)}},
     6);
  St(TFWRITEF, {{b.Var(h)}, {b.LitText("%d")}, {b.LitText("text")}}, 1);
  Write({b.Var(h), Fn(TFGETERC, 1)});
  St(TFCLEARERR, {{b.Var(h)}});
  St(TFWRITEF, {{b.Var(h)}, {b.LitText("|%q")}, {b.LitLong(1)}}, 1);
  Write({b.Var(h), Fn(TFGETERC, 1)});
  St(TFCLOSE, {{b.Var(h)}});
  EXPECT_EQ(RunAll(), "105|105|");
  EXPECT_EQ(File("f.txt"), "42| 3.14|ab  |FF|42|1.50000000000000E+020|0.25");
}

TEST_F(TextFiles, NamesStayInsideTheDataUserAndProgramFolders) {
  testkit::WriteWholeFile(dir / "x.txt", "1");
  UserFolder = dir.path();
  Open("../x.txt", "W");
  Write({b.Var(h)});
  Write({b.LitLong(1), Fn(TFGETERM, 1)});
  Write({b.LitText("/etc/passwd"), Fn(TFEXISTS, 1)});
  Write({b.LitText(dir / "x.txt"), Fn(TFEXISTS, 1)});
  Write({b.LitText("x.txt"), b.LitText("y.txt"), Fn(TFRENAME, 2)});
  Write({b.LitText("Y.TXT"), Fn(TFEXISTS, 1)});
  Write({b.LitText("y.txt"), Fn(TFDELETE, 1)});
  Write({b.LitText("y.txt"), Fn(TFEXISTS, 1)});
  EXPECT_EQ(RunAll(), "-1|Nepřípustné jméno souboru ../x.txt.|NE|ANO|ANO|ANO|ANO|NE|");
}

// A name whose full name passes 255 bytes is refused by every function
// that takes a name, so that nothing lands in a file of a cut name.
TEST_F(TextFiles, AFullNameOver255BytesIsRefused) {
  const std::string name(300 - dir.path().size(), 'n');
  const std::string fits(250 - dir.path().size(), 'n');
  Open(name, "W");
  Write({b.Var(h)});
  Write({b.LitLong(1), Fn(TFGETERM, 1)});
  Write({b.LitText(name), Fn(TFEXISTS, 1)});
  Open(fits, "W");
  Write({b.Var(h)});
  St(TFWRITE, {{b.Var(h)}, {b.LitText("x")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  Write({b.LitText(fits), Fn(TFEXISTS, 1)});
  EXPECT_EQ(RunAll(), "-1|Úplné jméno souboru je delší než 255 znaků: " + name.substr(0, 200) + ".|NE|2|ANO|");
  EXPECT_EQ(File(fits), "x");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string(), fits);
}

// TFGETCHARS takes from the file only what its text returns (255
// characters at most): the rest is read by the next call.
TEST_F(TextFiles, GetCharsTakesNoMoreThanItReturns) {
  testkit::WriteWholeFile(dir / "in.txt", std::string(255, 'a') + std::string(45, 'b') + "\r\n");
  const int t = b.Variable("T", kTypeChar, 256);
  Open("in.txt", "R");
  St(FILL, {{b.Var(h), b.LitLong(300), Fn(TFGETCHARS, 2)}, {b.Var(t)}}, 1);
  Write({b.Var(t), Fn(LEN, 1)});
  Write({b.Var(h), Fn(TFFILPOS, 1)});
  Write({b.Var(h), b.LitLong(300), Fn(TFGETCHARS, 2)});
  EXPECT_EQ(RunAll(), "255|255|" + std::string(45, 'b') + "|");
}

TEST_F(TextFiles, SaveProtocolCopiesTheLinesWithCrLf) {
  for (const char* line : {"a", "b", "c"}) St(10, {{b.LitText(line)}}, 1);
  Open("prot.txt", "W");
  St(120, {{b.Var(h)}});
  St(TFCLOSE, {{b.Var(h)}});
  Open("jiny.txt", "W");
  b.Build(p);
  TProtokol prot;
  InitProtokol(prot);
  OpenProtokol(prot, false, &p.AbortFlag);
  p.Protocol = &prot;
  RunProgram(p, 1, 2147483647);
  EXPECT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
  EXPECT_EQ(File("prot.txt"), "a\r\nb\r\nc\r\n");
  CloseProtokol(prot);
  // Without a protocol copy: code 117.
  p.Protocol = nullptr;
  b = ProgramBuilder();
  h = b.Variable("H", kTypeLong);
  Open("x.txt", "W");
  St(120, {{b.Var(h)}});
  St(WRITE, {{b.Var(h), Fn(TFGETERC, 1)}, {b.Var(h), Fn(TFGETERM, 1)}}, 2);
  FreeProgramContext(p);
  p = TTaskProgram{};
  Out.clear();
  EXPECT_EQ(RunAll(), "117|Data protokolu jsou nepřístupná.|");
}

// Small files are written only when they are closed: a write refused there
// is the file's only failure and must not pass unseen. The run stops with it.
TEST_F(TextFiles, AWriteRefusedAtCloseStopsTheRun) {
  Open("out.txt", "W");
  St(TFWRITE, {{b.Var(h)}, {b.LitText("data")}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  Write({b.LitText("dal")});
  Write({b.Var(h), Fn(TFGETERC, 1)});
  std::string out;
  testkit::WithFileSizeLimit(0, [&] { out = RunAll(); });
  EXPECT_EQ(out, "ERROR Chyba zápisu do souboru ~" + (dir / "out.txt") + "~.");
  // The file is closed and its handle free all the same.
  ASSERT_EQ(p.Files.size(), 1u);
  EXPECT_FALSE(p.Files[0]);
}

// A statement acts on the file its handle named when it began: when one of
// its operands calls a function that closes that file and opens another in
// the same slot, it touches neither.
TEST_F(TextFiles, AnOperandThatClosesTheFileLeavesTheStatementNoFile) {
  using Make = std::function<void(TextFiles&, TExprItem text, TExprItem number)>;
  struct Case {
    const char* name;
    Make make;
  };
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
  const int arr = b.Variable("ARR", kTypeLong, 0, {{1, 3}});
  const int h2 = b.Variable("H2", kTypeLong);
  const Case cases[] = {
      {"TFSEEK", [](TextFiles& t, TExprItem, TExprItem n) { t.St(TFSEEK, {{t.b.Var(t.h)}, {n}}); }},
      {"TFPUTSTRING", [](TextFiles& t, TExprItem x, TExprItem) { t.St(TFPUTSTRING, {{t.b.Var(t.h)}, {x}}); }},
      {"TFVERIFY", [](TextFiles& t, TExprItem x, TExprItem) { t.St(TFVERIFY, {{t.b.Var(t.h)}, {x}}); }},
      {"TFPUTFLOAT", [](TextFiles& t, TExprItem, TExprItem n) { t.St(TFPUTFLOAT, {{t.b.Var(t.h)}, {n}, {t.b.LitText("%g")}}); }},
      {"TFWRITE", [](TextFiles& t, TExprItem x, TExprItem) { t.St(TFWRITE, {{t.b.Var(t.h)}, {x}}, 1); }},
      {"TFWRITELN", [](TextFiles& t, TExprItem x, TExprItem) { t.St(TFWRITELN, {{t.b.Var(t.h)}, {x}}, 1); }},
      {"TFWRITEF", [](TextFiles& t, TExprItem x, TExprItem) { t.St(TFWRITEF, {{t.b.Var(t.h)}, {t.b.LitText("%s")}, {x}}, 1); }},
      {"TFWRITELNF", [](TextFiles& t, TExprItem x, TExprItem) { t.St(TFWRITELNF, {{t.b.Var(t.h)}, {x}}, 0); }},
      {"TFCSVINPUT", [&](TextFiles& t, TExprItem, TExprItem n) {
         t.St(TFCSVINPUT, {{t.b.Var(t.h)}, {t.b.Var(count)}, {t.b.Var(errors)}, {n, t.b.Var(arr, 1)}}, 1);
       }},
      {"TFCSVOUTPUT", [&](TextFiles& t, TExprItem, TExprItem n) { t.St(TFCSVOUTPUT, {{t.b.Var(t.h)}, {n}, {t.b.Var(arr)}}, 1); }},
  };
  const ProgramBuilder start = b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b = start;
    FreeProgramContext(p);
    p = TTaskProgram{};
    Out.clear();
    testkit::WriteWholeFile(dir / "a.txt", "");
    testkit::WriteWholeFile(dir / "b.txt", "abc|def\r\n");
    // Functions 1 (CHAR) and 2 (LONG) close H and open b.txt into its slot.
    TExprItem text = b.Call(1, 0), number = b.Call(2, 0);
    text.Type = kTypeChar;
    number.Type = kTypeLong;
    Open("a.txt", "W");
    c.make(*this, text, number);
    Write({b.Var(h2), Fn(TFFILPOS, 1)});
    Write({b.Var(h2), Fn(TFGETERC, 1)});
    St(TFCLOSE, {{b.Var(h2)}});
    St(EXIT);
    int body[2];
    for (int i = 0; i < 2; ++i) {
      body[i] = St(TFCLOSE, {{b.Var(h)}});
      St(FILL, {{b.LitText("b.txt"), b.LitText("R"), Fn(TFOPEN, 2)}, {b.Var(h2)}}, 1);
      St(RETURN, {{i == 0 ? b.LitText("abc") : b.LitLong(2)}});
    }
    b.Function("TEXT", kTypeChar, uint16_t(body[0]), 0);
    b.Function("CISLO", kTypeLong, uint16_t(body[1]), 0);
    EXPECT_EQ(RunAll(), "0|0|");
    EXPECT_EQ(File("a.txt"), "");
    EXPECT_EQ(File("b.txt"), "abc|def\r\n");
  }
}

// The file table has a bound: the opening past it ends the run with a text,
// and the files taken so far stay in their slots.
TEST_F(TextFiles, OpeningsPastTheTableBoundEndTheRun) {
  const int i = b.Variable("I", kTypeLong);
  const int loop = St(1, {{b.Var(i)}, {b.LitLong(1)}, {b.LitLong(int32_t(kMaxProgramFiles) + 5)}, {b.LitLong(1)}});
  Open("chybi.txt", "R");
  b.SetTarget(loop, uint16_t(St(3)));
  EXPECT_EQ(RunAll(), "ERROR Příliš mnoho otevřených souborů programu (nejvýše 1000).");
  EXPECT_EQ(p.Files.size(), kMaxProgramFiles);
  EXPECT_EQ(platform::LeGetI32(p.VarAddress[size_t(i) - 1]), int32_t(kMaxProgramFiles) + 1);
}

// A value written by TFCSVOUTPUT and read by TFCSVINPUT comes back as it
// was, or the writer refuses it up front (code 115, nothing written): over
// generated values of every type the record takes, at their limits.
TEST_F(TextFiles, CsvFieldsReadBackAsWritten) {
  struct Value {
    std::vector<uint8_t> bytes;  // the variable's bytes (a text: length, characters)
    bool refused = false;        // the writer must refuse it
    std::vector<uint8_t> back;   // what comes back when not the same bytes
  };
  auto bytesOf = [](auto fill, size_t n) {
    std::vector<uint8_t> v(n);
    fill(v.data());
    return v;
  };
  std::mt19937_64 rnd(64);
  std::map<uint8_t, std::vector<Value>> table;
  // LONG: its range is +-2147483647; -2147483648 reads back as no LONG.
  for (int32_t x : {0, 1, -1, 7, INT32_MAX, -INT32_MAX, INT32_MIN, 123456789})
    table[kTypeLong].push_back({bytesOf([x](uint8_t* b) { platform::LePutI32(b, x); }, 4), x == INT32_MIN, {}});
  // COMP: every one of its digits; INT64_MIN is its NaN.
  for (int64_t x : {int64_t(0), int64_t(-1), int64_t(123456789012345678), INT64_MAX, -INT64_MAX, INT64_MIN,
                    int64_t(-9199999999999999999LL), (int64_t(1) << 53) + 1})
    table[kTypeComp].push_back({bytesOf([x](uint8_t* b) { platform::Int64ToComp(x, b); }, 8), x == INT64_MIN, {}});
  // The IEEE types: limits, negative zero, the tiniest values, many digits,
  // NaN and the infinities, and random bit patterns.
  const float fInf = std::numeric_limits<float>::infinity();
  std::vector<float> singles = {0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(),
                                0.1f, 1.0f / 3, 16777215.0f, fInf, -fInf, std::numeric_limits<float>::quiet_NaN()};
  const double dInf = std::numeric_limits<double>::infinity();
  std::vector<double> doubles = {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                 0.1, 1.0 / 3, 123456789012345678.0, dInf, -dInf, std::numeric_limits<double>::quiet_NaN()};
  const long double eInf = std::numeric_limits<long double>::infinity();
  std::vector<long double> extendeds = {0.0L, -0.0L, LDBL_MAX, -LDBL_MAX, LDBL_MIN,
                                        std::numeric_limits<long double>::denorm_min(), 0.1L, 1.0L / 3,
                                        123456789012345678.0L, eInf, -eInf, std::numeric_limits<long double>::quiet_NaN()};
  for (int i = 0; i < 40; ++i) {
    const uint64_t r = rnd();
    float f;
    double d;
    const uint32_t r32 = uint32_t(r);
    std::memcpy(&f, &r32, 4);
    std::memcpy(&d, &r, 8);
    if (std::isfinite(f)) singles.push_back(f);
    if (std::isfinite(d)) doubles.push_back(d);
    long double e = std::ldexp((long double)(r | (uint64_t(1) << 63)), int(rnd() % 32000) - 16000 - 63);
    extendeds.push_back(r & 1 ? -e : e);
  }
  for (float x : singles)
    table[kTypeSgle].push_back({bytesOf([x](uint8_t* b) { platform::SingleToBytes(x, b); }, 4), !std::isfinite(x), {}});
  for (double x : doubles)
    table[kTypeDble].push_back({bytesOf([x](uint8_t* b) { platform::DoubleToBytes(x, b); }, 8), !std::isfinite(x), {}});
  for (long double x : extendeds)
    table[kTypeExtn].push_back({bytesOf([x](uint8_t* b) { platform::LongDoubleToExtended(x, b); }, 10), !std::isfinite(x), {}});
  // REAL: its 6-byte values from the largest to the smallest.
  for (double x : {0.0, 1.5, -1.7e38, 1.7e38, 2.94e-39, 0.1, 1.0 / 3, 123456789012.0, -98765.4321}) {
    Value v{std::vector<uint8_t>(6), false, {}};
    ASSERT_TRUE(platform::DoubleToReal48(x, v.bytes.data())) << x;
    table[kTypeReal].push_back(v);
  }
  // DATE: the empty date, the first days, the null date and the last day.
  for (int32_t d : {0, 1, 2, 366, 730000, 876582, DateToDayNum(31, 12, kMaxYear)})
    table[kTypeDate].push_back({bytesOf([d](uint8_t* b) { platform::LePutI32(b, d); }, 4), false, {}});
  // CHAR: every byte at the start, inside and at the end; the bytes the
  // record gives a meaning; empty, the null text and the full length. The
  // empty text and the null text come back as the null text: the format
  // keeps no other empty field.
  auto text = [](const std::string& t) {
    std::vector<uint8_t> v = {uint8_t(t.size())};
    v.insert(v.end(), t.begin(), t.end());
    return v;
  };
  auto special = [](const std::string& t) { return t.find_first_of(std::string("|\r\n\x1A\0", 5)) != std::string::npos; };
  std::vector<std::string> texts = {"", "^", "^  ", "a|b", "|", "\r\n", "x\n", "\x1A", "\"q\"", "'", " lead", "trail ",
                                    "=[;@^", std::string(255, 'W')};
  for (int c = 0; c < 256; ++c) texts.push_back(std::string(1, char(c)) + "x" + char(c) + "y" + char(c));
  std::string full;
  for (int i = 0; i < 255; ++i) full += char(0x20 + rnd() % 0x5F);
  texts.push_back(full);
  for (const std::string& t : texts) {
    std::string trimmed = t;
    while (!trimmed.empty() && uint8_t(trimmed.back()) <= ' ') trimmed.pop_back();
    table[kTypeChar].push_back({text(t), special(t), t.empty() || trimmed == "^" ? text("^") : std::vector<uint8_t>{}});
  }

  for (const auto& [type, values] : table) {
    SCOPED_TRACE(TypeKeyword(type));
    b = ProgramBuilder();
    FreeProgramContext(p);
    p = TTaskProgram{};
    h = b.Variable("H", kTypeLong);
    const int v = b.Variable("V", type), w = b.Variable("W", type);
    const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong);
    Open("rt.csv", "W");
    St(TFCSVOUTPUT, {{b.Var(h)}, {b.LitLong(1)}, {b.Var(v)}}, 1);
    Write({b.Var(h), Fn(TFGETERC, 1)});
    St(TFCLOSE, {{b.Var(h)}});
    Open("rt.csv", "R");
    St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(w)}}, 1);
    St(TFCLOSE, {{b.Var(h)}});
    b.Build(p);
    for (const Value& value : values) {
      uint8_t* in = p.VarAddress[size_t(v) - 1];
      uint8_t* out = p.VarAddress[size_t(w) - 1];
      std::memcpy(in, value.bytes.data(), value.bytes.size());
      std::memset(out, 0x55, value.bytes.size());
      if (type == kTypeChar) out[0] = 0;
      Out.clear();
      RunProgram(p, 1, kRunToEnd);
      const std::string file = File("rt.csv");
      std::string shown;
      for (uint8_t c : value.bytes) shown += std::to_string(c) + " ";
      SCOPED_TRACE("bytes " + shown + "file '" + file + "'");
      ASSERT_TRUE(ErrorText.empty()) << Cp1250ToUtf8(ErrorText);
      if (value.refused) {
        EXPECT_EQ(Out, "115|");
        EXPECT_EQ(file, "");
        continue;
      }
      EXPECT_EQ(Out, "0|");
      EXPECT_EQ(platform::LeGetI32(p.VarAddress[size_t(count) - 1]), 1);
      EXPECT_EQ(platform::LeGetI32(p.VarAddress[size_t(errors) - 1]), 0);
      const std::vector<uint8_t>& expected = value.back.empty() ? value.bytes : value.back;
      EXPECT_EQ(std::vector<uint8_t>(out, out + expected.size()), expected);
    }
  }
}

// A line written by TFWRITELN comes back whole from TFGETLINE: every byte at
// the start, inside and at the end, but the line ends, Ctrl-Z and the zero
// byte that make the line structure of the file.
TEST_F(TextFiles, LinesReadBackAsWritten) {
  const int in = b.Variable("IN", kTypeChar, 256), out = b.Variable("OUT", kTypeChar, 256);
  Open("rt.txt", "W");
  St(TFWRITELN, {{b.Var(h)}, {b.Var(in)}}, 1);
  St(TFCLOSE, {{b.Var(h)}});
  Open("rt.txt", "R");
  St(FILL, {{b.Var(h), Fn(TFGETLINE, 1)}, {b.Var(out)}}, 1);
  Write({b.Var(h), Fn(TFGETERC, 1)});
  St(TFCLOSE, {{b.Var(h)}});
  b.Build(p);
  std::vector<std::string> texts = {"", " ", "  lead", "trail  ", "a|b", "'q'", "\"", std::string(255, 'L')};
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n' && c != 0x1A) texts.push_back(std::string(1, char(c)) + "x" + char(c) + "y" + char(c));
  for (const std::string& t : texts) {
    uint8_t* v = p.VarAddress[size_t(in) - 1];
    v[0] = uint8_t(t.size());
    std::memcpy(v + 1, t.data(), t.size());
    Out.clear();
    RunProgram(p, 1, kRunToEnd);
    const uint8_t* o = p.VarAddress[size_t(out) - 1];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o + 1), o[0]), t) << int(uint8_t(t.empty() ? 0 : t[0]));
    EXPECT_EQ(Out, "0|");
  }
}

}  // namespace
}  // namespace qvo::langtest

namespace qvo::langtest {
namespace {

// A handle opened with R reads and writes at one position: a read after a
// write goes on behind the bytes written, and the output lands once, where
// it was written.
TEST_F(TextFiles, ReadingAfterAWriteOnAHandleOpenedForReadingGoesOnBehindTheOutput) {
  testkit::WriteWholeFile(dir / "rw.txt", "0123456789\r\n");
  Open("rw.txt", "R");
  Write({b.Var(h), b.LitLong(4), Fn(TFGETCHARS, 2)});
  St(TFWRITE, {{b.Var(h)}, {b.LitText("XY")}}, 1);
  Write({b.Var(h), Fn(TFFILPOS, 1)});
  Write({b.Var(h), Fn(TFGETLINE, 1)});
  Write({b.Var(h), Fn(TFEMPTY, 1)});
  St(TFCLOSE, {{b.Var(h)}});
  // A test for the end alone after a write.
  Open("rw.txt", "R");
  St(TFWRITE, {{b.Var(h)}, {b.LitText("ab")}}, 1);
  Write({b.Var(h), Fn(TFEMPTY, 1)});
  St(TFCLOSE, {{b.Var(h)}});
  EXPECT_EQ(RunAll(), "0123|6|6789|ANO|NE|");
  EXPECT_EQ(File("rw.txt"), "ab23XY6789\r\n");
}

// A handle opened for writing reads as an empty file: the statements that
// read find nothing, as on an empty file opened with R, and the output is
// written once.
TEST_F(TextFiles, StatementsThatReadFindNothingOnAHandleOpenedForWriting) {
  testkit::WriteWholeFile(dir / "empty.txt", "");
  const int count = b.Variable("N", kTypeLong), errors = b.Variable("E", kTypeLong), a = b.Variable("A", kTypeLong);
  for (const char* file : {"empty.txt", "out.txt"}) {
    Open(file, std::string(file) == "out.txt" ? "W" : "R");
    St(TFWRITE, {{b.Var(h)}, {b.LitText(std::string(file) == "out.txt" ? " abc|7\r\n" : "")}}, 1);
    St(111, {{b.Var(h)}});  // TFSKIP
    Write({b.Var(h), Fn(TFGETERC, 1)});
    St(112, {{b.Var(h)}});  // TFSKIPSP
    Write({b.Var(h), Fn(TFGETERC, 1)});
    St(TFVERIFY, {{b.Var(h)}, {b.LitText("abc")}});
    Write({b.Var(h), Fn(TFGETERC, 1)});
    St(TFCLEARERR, {{b.Var(h)}});
    St(FILL, {{b.LitLong(99)}, {b.Var(a)}}, 1);
    St(TFCSVINPUT, {{b.Var(h)}, {b.Var(count)}, {b.Var(errors)}, {b.Var(a)}}, 1);
    St(WRITE, {{b.Var(a)}, {b.LitText(" ")}, {b.Var(count)}, {b.LitText(" ")}, {b.Var(h), Fn(TFGETERC, 1)}}, 5);
    St(WRITE, {{b.LitText("/")}}, 1);
    St(TFCLOSE, {{b.Var(h)}});
  }
  const std::string out = RunAll();
  const size_t half = out.find('/');
  ASSERT_NE(half, std::string::npos) << out;
  EXPECT_EQ(out.substr(half + 2), out.substr(0, half + 2)) << out;
  EXPECT_EQ(File("out.txt"), " abc|7\r\n");
  EXPECT_EQ(File("empty.txt"), "");
}

}  // namespace
}  // namespace qvo::langtest
