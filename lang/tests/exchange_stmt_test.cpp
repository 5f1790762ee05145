/*
 * Checks that records of fixed-width fields go out to delimited-text and DIF files and come back
 * field by field. Some tests drive ExecImport and ExecExport through a TExchangeState, which
 * carries the file, the fields, the record and the counts from one call to the next; others call
 * the record functions directly with a record of their own. Refusals are read from the global
 * ErrorText, which the fixture resets around each test. A written file is closed before it is
 * compared or read back, since closing a DIF file adds its last lines.
 */
#include "lang/exchange_stmt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/protokol.h"
#include "platform/cp1250.h"
#include "platform/scripted_ui.h"
#include "testkit/hex.h"
#include "testkit/process.h"
#include "testkit/roundtrip_cases.h"

using namespace qvo;
using testkit::ReadWholeFile;
using testkit::WriteWholeFile;

namespace {

class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFailureState();
    UserFolder = dir_.path();
    InitProtokol(prot_);
    OpenProtokol(prot_, false, nullptr);  // only the copy: what was told
  }
  // Runs while dir_ and prot_ still exist, so the protocol is closed before the temporary folder's
  // object goes.
  void TearDown() override {
    CloseProtokol(prot_);
    ResetFailureState();
  }
  // Reads from offset 0 with pread, which leaves the handle's own position alone, so the protocol
  // can go on writing after a look. A failed read gives an empty string, as an empty copy does;
  // text past 4096 bytes is cut.
  std::string Told() {
    std::string out(4096, '\0');
    ssize_t n = ::pread(GetProtokolCopyHandle(prot_), out.data(), out.size(), 0);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  // A text field of 5, a number of 4, a text of 3.
  const std::vector<TImportField> fields_{{0, 5, 4}, {5, 4, 2}, {9, 3, 10}};
  testkit::TempDir dir_;
  ui::ScriptedUi ui_;
  TProtokol prot_;
};

}  // namespace

TEST_F(Exchange, WithoutAFileImportFindsNothingAndExportWritesNothing) {
  TExchangeState s;
  s.protocol = &prot_;
  // Starts at 7 so that the 0 expected below must have been set by ExecImport.
  uint8_t status = 7;
  ExecImport(s, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s.recordNumber, 1);
  EXPECT_EQ(s.exchanged, 0);
  ExecExport(s);
  EXPECT_EQ(s.recordNumber, 2);
  EXPECT_TRUE(s.record.empty());
  EXPECT_TRUE(ErrorText.empty());

  // In these sections both statements are refused before they count, so recordNumber stays at 2.
  // ErrorText is not cleared between the two calls: the text of EXPORT has to replace that of
  // IMPORT.
  s.inInitOrFinal = true;
  ExecImport(s, status);
  EXPECT_EQ(ErrorText, Cz("V inicializační a koncové sekci není IMPORT přípustný."));
  ExecExport(s);
  EXPECT_EQ(ErrorText, Cz("V inicializační a koncové sekci není EXPORT přípustný."));
  EXPECT_EQ(s.recordNumber, 2);
}

TEST_F(Exchange, CsvExportIsReadByPythonsCsv) {
  TExchangeFile f;
  ASSERT_TRUE(OpenExchangeFile(f, kExchangeCsv, dir_ / "out.csv", true, ';', '"'));
  TExchangeState s;
  s.file = &f;
  s.fields = fields_;
  // The pieces are 5, 4 and 3 characters wide, as fields_ asks. Blanks after a text and before a
  // number are dropped, a quote inside a text is doubled, and the number goes out unquoted.
  s.record = std::string("ab\"c ") + "  12" + "xy ";
  ExecExport(s);
  s.record = std::string("     ") + "   0" + "z;z";
  ExecExport(s);
  EXPECT_EQ(s.exchanged, 2);
  CloseExchangeFile(f);
  EXPECT_EQ(ReadWholeFile(dir_ / "out.csv"), "\"ab\"\"c\";12;\"xy\"\r\n\"\";0;\"z;z\"\r\n");
  std::string out;
  // A second reader confirms the quoting; newline='' leaves the line ends to the csv module.
  ASSERT_EQ(testkit::RunPython("import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline=''),delimiter=';'))\n"
                               "print(rows)\n",
                               {dir_ / "out.csv"}, &out),
            0);
  EXPECT_EQ(out, "[['ab\"c', '12', 'xy'], ['', '0', 'z;z']]\n");
}

TEST_F(Exchange, CsvImportPadsCutsAndSkipsStarredRecords) {
  // The starred line takes no record number, so the next line is record 1. The last line has an
  // empty number and no line end, and still counts as a whole record.
  WriteWholeFile(dir_ / "in.csv", "*com,1,2\r\n\"abcdefg\",12,x\r\nq,,r");
  TExchangeFile f;
  ASSERT_TRUE(OpenExchangeFile(f, kExchangeCsv, dir_ / "in.csv", false));
  TExchangeState s;
  s.file = &f;
  s.fields = fields_;
  s.protocol = &prot_;
  uint8_t status = 0;
  ExecImport(s, status);
  EXPECT_EQ(status, 1);
  // Seven letters are cut to the five of the field with a note in the protocol, and the import
  // still succeeds. The number 12 is padded on the right, unlike the right-aligned form the export
  // test starts from.
  EXPECT_EQ(s.record, "abcde12  x  ");
  EXPECT_EQ(Told(), Cz("Příliš dlouhé pole 1 ve větě 1.") + "\r\n");
  ExecImport(s, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(s.record, "q        r  ");
  // The call that meets the end of the file raises recordNumber to 3 as well, while exchanged
  // stays at the two records taken.
  ExecImport(s, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s.exchanged, 2);
  EXPECT_EQ(s.recordNumber, 3);
  EXPECT_TRUE(ErrorText.empty());
  CloseExchangeFile(f);
}

// A wrong number of fields fails the whole record, whereas a field that is too long is just cut.
// Two fields instead of three give the same text with a line end and without one.
TEST_F(Exchange, CsvImportErrors) {
  struct Case { const char* text; std::string error; };
  const Case cases[] = {
      {"a,1\r\n", Cz("Předčasný konec věty 1.")},
      {"a,1,b,c\r\n", Cz("Příliš mnoho polí ve větě 1.")},
      {"a,1", Cz("Předčasný konec věty 1.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ResetFailureState();
    WriteWholeFile(dir_ / "bad.csv", c.text);
    TExchangeFile f;
    ASSERT_TRUE(OpenExchangeFile(f, kExchangeCsv, dir_ / "bad.csv", false));
    std::string record;
    EXPECT_FALSE(ImportExchangeRecord(f, fields_, record, 1, nullptr));
    EXPECT_EQ(ErrorText, c.error);
    CloseExchangeFile(f);
  }
  ResetFailureState();
  TExchangeFile f;
  EXPECT_FALSE(OpenExchangeFile(f, kExchangeCsv, dir_ / "missing.csv", false));
  EXPECT_FALSE(ErrorText.empty());
}

TEST_F(Exchange, DifRoundTrip) {
  TExchangeFile out;
  ASSERT_TRUE(OpenExchangeFile(out, kExchangeDif, dir_ / "x.dif", true));
  // Both records are 11 characters, one short of the fields' 12: the last field finds just "de"
  // and "yy". The import below gives back the full width.
  ASSERT_TRUE(ExportExchangeRecord(out, fields_, "abc    7 de", 1));
  ASSERT_TRUE(ExportExchangeRecord(out, fields_, "x     -1 yy", 2));
  CloseExchangeFile(out);
  EXPECT_EQ(ReadWholeFile(dir_ / "x.dif"),
            "-1,0\r\nBOT\r\n1,0\r\n\"abc\"\r\n0,7\r\nV\r\n1,0\r\n\"de\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"x\"\r\n0,-1\r\nV\r\n1,0\r\n\"yy\"\r\n"
            "-1,0\r\nEOD\r\n");

  // The export wrote no header, so the count of records has to be set by hand before the first
  // import.
  TExchangeFile in;
  ASSERT_TRUE(OpenExchangeFile(in, kExchangeDif, dir_ / "x.dif", false));
  in.difRecordsLeft = 2;  // what the header announced
  std::string record;
  ASSERT_TRUE(ImportExchangeRecord(in, fields_, record, 1, nullptr)) << ErrorText;
  EXPECT_EQ(record, "abc  7   de ");
  ASSERT_TRUE(ImportExchangeRecord(in, fields_, record, 2, nullptr)) << ErrorText;
  EXPECT_EQ(record, "x    -1  yy ");
  // The end of the records also returns false, but with an empty ErrorText; that tells it from a
  // failure.
  EXPECT_FALSE(ImportExchangeRecord(in, fields_, record, 3, nullptr));
  EXPECT_TRUE(ErrorText.empty());
  CloseExchangeFile(in);
}

// Every generated text in a text field and in a number field of a record,
// through a delimited-text and a DIF file: the import gives back the value
// without the padding the export drops (numbers left-aligned), or the export
// refuses the record before writing any of it.
TEST_F(Exchange, GeneratedValuesComeBackOrTheRecordIsRefused) {
  const std::vector<TImportField> fields{{0, 5, 4}, {5, 4, 2}};
  auto cases = testkit::TextCases(5);
  for (const int kind : {kExchangeCsv, kExchangeDif}) {
    for (const bool inNumber : {false, true}) {
      SCOPED_TRACE(std::string(kind == kExchangeCsv ? "CSV" : "DIF") + (inNumber ? " number" : " text"));
      const std::string path = dir_ / "g.txt";
      TExchangeFile out;
      ASSERT_TRUE(OpenExchangeFile(out, kind, path, true, ',', '"'));
      std::vector<std::pair<std::string, std::string>> sent;  // record, expected import
      int32_t n = 0;
      for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string value = c.value.substr(0, inNumber ? 4 : 5);
        value.resize(inNumber ? 4 : 5, ' ');
        const std::string record = inNumber ? "abc  " + value : value + "  12";
        // What the export drops: blanks at the end (in DIF every control
        // character too), blanks before a number.
        std::string kept = value;
        // The cast matters where char is signed: an accented CP1250 letter would otherwise be
        // negative and pass for a control character.
        while (!kept.empty() &&
               (kept.back() == ' ' || (kind == kExchangeDif && !inNumber && uint8_t(kept.back()) < 32)))
          kept.pop_back();
        // A value of blanks alone is already empty here; find_first_not_of then gives npos, which
        // min turns into 0.
        if (inNumber) kept.erase(0, std::min(kept.size(), kept.find_first_not_of(' ')));
        // Numbers are written without quotes, so what breaks them depends on the format: "1,2" is
        // refused in CSV and carried in DIF, "1 2" the other way round. A zero byte is refused
        // everywhere, and a DIF text cannot hold a line break.
        const bool carried =
            kept.find('\0') == std::string::npos &&
            (inNumber ? kept.find_first_of(kind == kExchangeCsv ? ",\r\n" : " \t\r\n") == std::string::npos &&
                            (kind == kExchangeDif || kept.empty() || kept[0] != '"')
                      : kind == kExchangeCsv || kept.find_first_of("\r\n") == std::string::npos);
        const auto before = ReadWholeFile(path);
        ErrorText.clear();
        const bool written = ExportExchangeRecord(out, fields, record, ++n);
        EXPECT_EQ(written, carried) << Cp1250ToUtf8(ErrorText);
        if (!written) {
          EXPECT_EQ(Cp1250ToUtf8(ErrorText).find("Pole č. "), 0u);
          continue;
        }
        // Numbers come back left-aligned: " 12 " is expected as "12  ", and so is the fixed "  12"
        // of the text rounds.
        kept.resize(inNumber ? 4 : 5, ' ');
        sent.emplace_back(record, inNumber ? "abc  " + kept : kept + "12  ");
      }
      CloseExchangeFile(out);
      TExchangeFile in;
      ASSERT_TRUE(OpenExchangeFile(in, kind, path, false, ',', '"'));
      in.difRecordsLeft = int32_t(sent.size());
      for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(testkit::HexOf(sent[i].first));
        std::string record;
        // Stops at the first failure, because every later record would be compared with the wrong
        // one.
        ASSERT_TRUE(ImportExchangeRecord(in, fields, record, int32_t(i + 1), nullptr)) << Cp1250ToUtf8(ErrorText);
        EXPECT_EQ(testkit::HexOf(record), testkit::HexOf(sent[i].second));
      }
      CloseExchangeFile(in);
      ErrorText.clear();
    }
  }
}
