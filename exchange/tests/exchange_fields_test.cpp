/*
 * Checks the conversion of record fields to text and back, and the list of the current task's
 * fields that these conversions work from. The writing tests build a value's raw bytes and compare
 * the text and kind that come out; the reading tests run texts into a buffer and decode the stored
 * bytes with the codec of the field's type. The readers report through the shared ErrorText, so
 * tests that leave a message there reset it at their end. The list tests install a task first,
 * because the list is built from CurrentTask and its entries point into that task's record buffer.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>

#include "common/dates.h"
#include "common/failure.h"
#include "exchange/exchfields.h"
#include "exchange/tests/statement_fixture.h"
#include "platform/cp1250.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "testkit/comma_locale.h"

namespace qvo {
namespace {

// A value's bytes from a short description of it.
std::vector<uint8_t> Value(char type, long double x, const std::string& text = {}) {
  // The buffer is larger than any value built here and zeroed, so bytes that a short type leaves
  // over are defined. The copy for B and C stops at 16 bytes, and text shorter than that is
  // followed by zeros, not blanks; the table therefore writes out the blanks it needs.
  std::vector<uint8_t> b(16, 0);
  switch (type) {
    case 'B': case 'C': std::memcpy(b.data(), text.data(), std::min<size_t>(text.size(), b.size())); break;
    case 'D': case 'I': platform::LePutI32(b.data(), int32_t(x)); break;
    case 'O': platform::DoubleToBytes(double(x), b.data()); break;
    case 'P': platform::Int64ToComp(int64_t(x), b.data()); break;
    case 'R': platform::DoubleToReal48(double(x), b.data()); break;
    case 'S': platform::SingleToBytes(float(x), b.data()); break;
    case 'X': platform::LongDoubleToExtended(x, b.data()); break;
  }
  return b;
}

// One value and the text expected for it. B and C take their bytes from text, the other types from
// x; dates are day numbers.
struct TextCase {
  char type;
  long double x;
  std::string text;  // B and C values
  int length, decimals;
  TValueTextMode mode;
  std::string want;
  int kind;
};

std::vector<TextCase> TextCases() {
  const long double christmas = DateToDayNum(24, 12, 2012);
  using M = TValueTextMode;
  // The modes differ in what they do with the field's length. The integer 123456 in length 4
  // becomes **** when trimmed but stays 123456 in Whole; a date is never cut, so length 4 still
  // gives all ten characters, and day number -1 is the empty date. Ties round away from zero:
  // 0.125 with two decimals gives 0.13 and 2.5 with none gives 3, although both are exact in
  // binary and rounding to even would give 0.12 and 2.
  return {
      {'B', 0, "A", 1, 0, M::Trimmed, "A", kValueKindB},
      {'B', 0, " ", 1, 0, M::Trimmed, "", kValueKindB},
      {'C', 0, "a\r\nb  ", 6, 0, M::Trimmed, "a  b", kValueKindC},
      {'C', 0, "ab    ", 6, 0, M::Padded, "ab    ", kValueKindC},
      {'D', christmas, "", 10, 0, M::Trimmed, "24.12.2012", kValueKindD},
      {'D', christmas, "", 12, 0, M::Padded, "24.12.2012  ", kValueKindD},
      {'D', christmas, "", 4, 0, M::Trimmed, "24.12.2012", kValueKindD},
      {'D', christmas, "", 4, 0, M::Padded, "24.12.2012", kValueKindD},
      {'D', christmas, "", 8, 0, M::Whole, "24.12.2012", kValueKindD},
      {'D', -1, "", 10, 0, M::Trimmed, "", kValueKindD},
      {'I', 123456, "", 4, 0, M::Trimmed, "****", kValueKindI},
      {'I', 123456, "", 4, 0, M::Whole, "123456", kValueKindI},
      {'I', -5, "", 4, 0, M::Padded, "  -5", kValueKindI},
      {'O', 0.125, "", 6, 2, M::Trimmed, "0.13", kValueKindO},
      {'O', 0.125, "", 6, 2, M::Padded, "   0.13", kValueKindO},
      {'O', -0.125, "", 6, 2, M::Trimmed, "-0.13", kValueKindO},
      {'P', 1234567, "", 10, 0, M::Trimmed, "1234567", kValueKindP},
      {'R', 2.5, "", 6, 0, M::Trimmed, "3", kValueKindR},
      {'S', 1.5, "", 6, 1, M::Trimmed, "1.5", kValueKindS},
      {'X', 12.3456L, "", 8, 3, M::Trimmed, "12.346", kValueKindX},
  };
}

// Kept apart from its test so that the same table can run again under a locale with a decimal
// comma.
void ExpectTexts() {
  for (const TextCase& c : TextCases()) {
    const std::vector<uint8_t> v = Value(c.type, c.x, c.text);
    int kind = 0;
    EXPECT_EQ(FieldValueToText(v.data(), c.type, c.length, c.decimals, c.mode, kind), c.want)
        << c.type << " " << double(c.x) << " " << c.text;
    EXPECT_EQ(kind, c.kind) << c.type;
  }
}

TEST(ExchangeValueText, EveryTypeItsTextAndKind) { ExpectTexts(); }

TEST(ExchangeValueText, TextsAreTheSameUnderACzechLocale) {
  testkit::TempDir dir;
  if (!testkit::UseCommaLocale(dir, LC_ALL)) GTEST_SKIP() << "no Czech locale can be made here (localedef failed)";
  char probe[16];
  // Proves that the C library now really prints a comma; without this the test could pass under a
  // locale that changes nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");
  ExpectTexts();
  uint8_t v[8] = {};
  // The reading direction must take the decimal point under this locale too. An empty result means
  // the text was accepted.
  EXPECT_EQ(ConvertFieldText("12.5", v, 'O', 8, true, false), "");
  EXPECT_EQ(platform::DoubleFromBytes(v), 12.5);
  // The locale belongs to the whole process, so it is set back for the tests that run after this
  // one. The checks above are EXPECTs, which do not leave the function, so a failure there still
  // reaches this line.
  std::setlocale(LC_ALL, "C");
}

TEST(ExchangeValueText, AnotherTypeLetterEndsTheAction) {
  ui::ScriptedUi ui;
  uint8_t v[4] = {};
  int kind = 0;
  try {
    FieldValueToText(v, 'Z', 4, 0, TValueTextMode::Trimmed, kind);
    FAIL() << "no internal error";
  } catch (const EInternalError& e) {
    EXPECT_EQ(e.code(), 321);
  }
  // The reading direction refuses an unknown type letter in the same way, by throwing, not by a
  // word in ErrorText.
  EXPECT_THROW(ConvertFieldText("1", v, 'Z', 4, true, false), EInternalError);
}

// One text and what reading it must leave behind: the word in ErrorText, empty when the text is
// accepted, and the stored value, which is checked for refused texts as well.
struct ReadCase {
  char type;
  std::string text;
  int length;
  std::string word;    // UTF-8
  long double stored;  // numbers and dates
  std::string chars;   // B and C
};

TEST(ExchangeTextReader, TextsToValuesAndTheirWords) {
  const long double christmas = DateToDayNum(24, 12, 2012);
  // The largest Real48, made from its bytes so that a clipped value can be compared exactly.
  const long double maxReal = platform::Real48ToDouble(std::array<uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}.data());
  const std::vector<ReadCase> cases = {
      {'I', " 1.5E2 ", 4, "", 150, ""},
      {'I', "2.5", 4, "", 3, ""},
      {'I', "-2.5", 4, "", -3, ""},
      {'I', "2147483648", 4, "LONG", 2147483647, ""},
      {'I', "-9E12", 4, "LONG", -2147483647, ""},
      {'I', "12a", 4, "číslo", 0, ""},
      {'I', "", 4, "", 0, ""},
      {'D', "24.12.2012", 4, "", christmas, ""},
      {'D', "24122012", 4, "", christmas, ""},
      {'D', "31.02.2012", 4, "DATE", -1, ""},
      {'D', "2412201", 4, "DATE", -1, ""},
      {'D', "  ", 4, "", -1, ""},
      {'O', "-1.25", 8, "", -1.25, ""},
      {'O', "1,25", 8, "DBLE", 0, ""},
      // Past the double's range: clipped with the word, never infinity.
      {'O', "1e400", 8, "DBLE", DBL_MAX, ""},
      {'O', "-1E400", 8, "DBLE", -DBL_MAX, ""},
      {'O', "1e300", 8, "", 1e300, ""},
      {'P', "1E19", 8, "COMP", 9223372036854775807.0L, ""},
      // Past even the widest range a number is read in: clipped all the same.
      {'I', "1e5000", 4, "LONG", 2147483647, ""},
      {'I', "-1E5000", 4, "LONG", -2147483647, ""},
      {'P', "1e5000", 8, "COMP", 9223372036854775807.0L, ""},
      {'P', "-1e5000", 8, "COMP", -9223372036854775807.0L, ""},
      {'O', "1e5000", 8, "DBLE", DBL_MAX, ""},
      {'R', "-1e5000", 6, "REAL", -maxReal, ""},
      {'S', "1e5000", 4, "SGLE", FLT_MAX, ""},
      {'X', "1e5000", 10, "EXTN", LDBL_MAX, ""},
      {'X', "-1e5000", 10, "EXTN", -LDBL_MAX, ""},
      // Below even that range a number is 0, its nearest value, with no word.
      {'I', "1e-5000", 4, "", 0, ""},
      {'P', "-1e-5000", 8, "", 0, ""},
      {'O', "1e-5000", 8, "", 0, ""},
      {'R', "1e-5000", 6, "", 0, ""},
      {'S', "1e-5000", 4, "", 0, ""},
      {'X', "-1E-5000", 10, "", 0, ""},
      {'X', "1e-5000x", 10, "EXTN", 0, ""},
      {'P', "-7.5", 8, "", -8, ""},
      {'R', "1E39", 6, "REAL", maxReal, ""},
      {'R', "0.5", 6, "", 0.5, ""},
      {'S', "-1E39", 4, "SGLE", -FLT_MAX, ""},
      {'S', "x", 4, "SGLE", 0, ""},
      {'X', "-2.5", 10, "", -2.5, ""},
      {'C', "abcdefgh", 4, "CHAR (délka)", 0, "abcd"},
      {'C', "ab", 4, "", 0, "ab  "},
      {'B', "A", 1, "", 0, "A"},
      {'B', "AB", 1, "BOOL (délka)", 0, "A"},
      {'B', "", 1, "BOOL (délka)", 0, " "},
      {'B', "A", 2, "BOOL (délka)", 0, "A"},
  };
  for (const ReadCase& c : cases) {
    uint8_t v[16];
    // The filler shows up in the comparison if the reader leaves the value unwritten, which
    // matters most for the cases that expect 0.
    std::memset(v, 0xEE, sizeof v);
    TextToFieldValue(c.text, v, c.type, true, c.length);
    // ErrorText is not cleared between cases, so this also checks that each call sets it anew: the
    // empty integer text follows "12a" and must not keep its word.
    EXPECT_EQ(Cp1250ToUtf8(ErrorText), c.word) << c.type << " '" << c.text << "'";
    long double got = 0;
    switch (c.type) {
      // The continue belongs to the loop over the cases, so B and C skip the numeric comparison
      // below.
      case 'B': case 'C': EXPECT_EQ(std::string(reinterpret_cast<char*>(v), c.chars.size()), c.chars); continue;
      case 'D': case 'I': got = platform::LeGetI32(v); break;
      case 'O': got = platform::DoubleFromBytes(v); break;
      case 'P': got = (long double)platform::CompToInt64(v); break;
      case 'R': got = platform::Real48ToDouble(v); break;
      case 'S': got = platform::SingleFromBytes(v); break;
      case 'X': got = platform::ExtendedToLongDouble(v); break;
    }
    // Exact equality is meant: each stored type widens to long double without loss.
    EXPECT_EQ(got, c.stored) << c.type << " '" << c.text << "'";
  }
  // Without Store it only checks.
  uint8_t v[4] = {1, 2, 3, 4};
  TextToFieldValue("abc", v, 'I', false, 4);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "číslo");
  // A storing call would have put 0 here for an unreadable integer, so the 1 shows that the buffer
  // was left alone.
  EXPECT_EQ(v[0], 1);
  ResetFailureState();
}

// An empty text for a B field restores as a blank without a message, while the import stores it
// with a complaint. The calls take the record number before the field number, but the message
// names the field first: 7, 3 gives "Pole 3 věty 7".
TEST(ExchangeTextReader, TheRestoreAndTheImportDifferOnlyInTheEmptyFlag) {
  uint8_t value[4] = {};
  TExchangeField e;
  e.valueAddress = value;
  e.typeLetter = 'B';
  e.length = 1;
  ErrorText.clear();
  RestoreFieldValue(e, "", 7, 3);
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(value[0], ' ');
  ImportFieldValue(e, "", 7, 3);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Pole 3 věty 7 nelze konvertovat na BOOL (délka)");
  ErrorText.clear();
  e.typeLetter = 'I';
  e.length = 4;
  RestoreFieldValue(e, "x", 12, 5);
  EXPECT_EQ(Cp1250ToUtf8(ErrorText), "Pole 5 věty 12 nelze konvertovat na číslo");
  EXPECT_EQ(platform::LeGetI32(value), 0);
  // A refused text still counts as filled in; only a blank one, as below, clears the flag.
  EXPECT_EQ(e.nonEmpty, 1);
  ErrorText.clear();
  RestoreFieldValue(e, "  ", 12, 5);
  EXPECT_EQ(e.nonEmpty, 0);
  ResetFailureState();
}

// The ends of the 64-bit range are values for all three readers (a backup
// holding one must restore); only what lies beyond them is clipped.
TEST(ExchangeTextReader, TheEndsOfTheCompRangeAreValues) {
  // The accepted range is symmetric, so -9223372036854775808 is already beyond it and is clipped
  // to -9223372036854775807. A reader going through double would fail here, since
  // 9223372036854775807 and 9223372036854775808 round to the same double.
  const int64_t top = INT64_MAX;
  const struct {
    std::string text;
    int64_t stored;
    std::string word;
  } cases[] = {
      {"9223372036854775807", top, ""},
      {"-9223372036854775807", -top, ""},
      {" 9.223372036854775807E18 ", top, ""},
      {"9223372036854775808", top, "COMP"},
      {"-9223372036854775808", -top, "COMP"},
  };
  for (const auto& c : cases) {
    uint8_t v[8] = {};
    TExchangeField e;
    e.valueAddress = v;
    e.typeLetter = 'P';
    e.length = 8;
    // TextToFieldValue leaves the bare word; the restore and the import wrap it in a sentence with
    // the field and record numbers.
    const std::string message = c.word.empty() ? "" : "Pole 2 věty 1 nelze konvertovat na " + c.word;
    for (int reader = 0; reader < 3; ++reader) {
      SCOPED_TRACE(c.text + " reader " + std::to_string(reader));
      std::memset(v, 0xEE, sizeof v);
      ErrorText.clear();
      if (reader == 0) TextToFieldValue(c.text, v, 'P', true, 8);
      if (reader == 1) RestoreFieldValue(e, c.text, 1, 2);
      if (reader == 2) ImportFieldValue(e, c.text, 1, 2);
      EXPECT_EQ(Cp1250ToUtf8(ErrorText), reader == 0 ? c.word : message);
      EXPECT_EQ(platform::CompToInt64(v), c.stored);
    }
  }
  ResetFailureState();
}

class ExchangeFieldList : public testfix::StatementTaskTest {};

TEST_F(ExchangeFieldList, EveryDbFieldOnceWithTheCycleExpanded) {
  Install(testkit::StatementTask("vyk"));
  BuildExchangeFieldList();
  const TExchangeFieldList& list = ExchangeFields();
  const TDbFieldTable& fields = *CurrentTask->Complex->Fields;
  // Sizes are asserted first because the loop uses one index for both the list and the task's
  // field table.
  ASSERT_EQ(list.Entries.size(), fields.Count());
  ASSERT_EQ(list.Rights.size(), fields.Count());
  std::vector<std::string> names;
  for (size_t i = 0; i < list.Entries.size(); ++i) {
    const TExchangeField& e = list.Entries[i];
    const TFieldDescr& f = fields.Fields[i];
    names.push_back(f.Name);
    EXPECT_EQ(e.typeLetter, f.Type) << f.Name;
    EXPECT_EQ(e.length, f.Length) << f.Name;
    EXPECT_EQ(e.decimals, f.Decimals) << f.Name;
    // Entries hold addresses inside the record buffer, not copies, so they follow the current
    // record and are valid only while that buffer stays where it is.
    EXPECT_EQ(e.valueAddress, CurrentTask->RecordBuffer.data() + f.Offset) << f.Name;
    EXPECT_EQ(e.selected, 0);
  }
  // Three repetitions of two data items: six consecutive entries.
  ASSERT_GE(names.size(), 6u);
  // The cycle's fields come last in the table, so the last six names must hold each of the two
  // items three times.
  const std::vector<std::string> cycle(names.end() - 6, names.end());
  int ra = 0, rb = 0;
  for (const std::string& n : cycle) {
    ra += n.find("RA") != std::string::npos;
    rb += n.find("RB") != std::string::npos;
  }
  EXPECT_EQ(ra, 3);
  EXPECT_EQ(rb, 3);
  FreeExchangeFieldList();
  EXPECT_TRUE(ExchangeFields().Entries.empty());
}

TEST_F(ExchangeFieldList, ADamagedTaskEndsTheActionNotTheProgram) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  CurrentTask->ItemRights.push_back(15);  // one right too many
  try {
    BuildExchangeFieldList();
    FAIL() << "no internal error";
  } catch (const EInternalError& e) {
    EXPECT_EQ(e.code(), 523);
  }
  // The failed build must not leave a partly filled list behind.
  EXPECT_TRUE(ExchangeFields().Entries.empty());
  ASSERT_FALSE(ui.shown().empty());
  EXPECT_EQ(Cp1250ToUtf8(ui.shown().back().text), "Interní chyba 523 !");
}

// Looks a field up by name and converts its value in the current record; a name the task does not
// have gives false.
TEST_F(ExchangeFieldList, AFieldOfTheCurrentRecordByName) {
  Install(testkit::StatementTask("vyk", Opts().Plain()));
  Add({{"25596641", "1203"}});
  std::string text;
  int kind = 0;
  ASSERT_TRUE(FieldValueText("OBDOBI", TValueTextMode::Trimmed, text, kind));
  EXPECT_EQ(text, "1203");
  EXPECT_EQ(kind, kValueKindC);
  EXPECT_FALSE(FieldValueText("NENI", TValueTextMode::Trimmed, text, kind));
}

}  // namespace
}  // namespace qvo

namespace qvo {
namespace {

// The backup's texts: every value whole, in a form that reads back to the
// same bytes.
TEST(ExchangeValueText, ExactTextsKeepEveryValueWhole) {
  int kind = 0;
  uint8_t v[16] = {};
  platform::DoubleToBytes(1.0 / 3, v);
  // Exact ignores the field's two decimals and writes enough digits to get the same double back,
  // where Whole rounds to 0.33.
  EXPECT_EQ(FieldValueToText(v, 'O', 8, 2, TValueTextMode::Exact, kind), "0.3333333333333333");
  EXPECT_EQ(FieldValueToText(v, 'O', 8, 2, TValueTextMode::Whole, kind), "0.33");
  platform::DoubleToBytes(1e300, v);
  EXPECT_EQ(FieldValueToText(v, 'O', 8, 2, TValueTextMode::Exact, kind), "1e+300");
  EXPECT_EQ(kind, kValueKindO);
  const char text[] = "a\r\nb  ";
  std::memcpy(v, text, 6);
  // Exact keeps the line end and drops only the trailing blanks, while Whole turns CR and LF into
  // a blank each.
  EXPECT_EQ(FieldValueToText(v, 'C', 6, 0, TValueTextMode::Exact, kind), "a\r\nb");
  EXPECT_EQ(FieldValueToText(v, 'C', 6, 0, TValueTextMode::Whole, kind), "a  b");
  platform::Int64ToComp(-9223372036854775807LL, v);
  EXPECT_EQ(FieldValueToText(v, 'P', 8, 2, TValueTextMode::Exact, kind), "-9223372036854775807");
  // Each reads back to the same value of its type.
  const float third = 1.0f / 3;
  platform::SingleToBytes(third, v);
  // The one decimal given here would turn a third into 0.3, so the comparison below holds only if
  // Exact disregards it.
  const std::string s = FieldValueToText(v, 'S', 4, 1, TValueTextMode::Exact, kind);
  uint8_t back[16] = {};
  TextToFieldValue(s, back, 'S', true, 4);
  EXPECT_EQ(platform::SingleFromBytes(back), third) << s;
  const long double x = 1.0L / 3;
  platform::LongDoubleToExtended(x, v);
  const std::string t = FieldValueToText(v, 'X', 10, 3, TValueTextMode::Exact, kind);
  TextToFieldValue(t, back, 'X', true, 10);
  EXPECT_EQ(platform::ExtendedToLongDouble(back), x) << t;
  ResetFailureState();
}

}  // namespace
}  // namespace qvo
