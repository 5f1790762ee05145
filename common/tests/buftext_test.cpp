/*
 * Tests the buffered text reader and writer TBufTextFile on files, memory blocks, a pipe and
 * devices. A table of lexer rows goes through TextSource in three ways and at many offsets,
 * comparing the result, the error text, the line number and what is left unread. Later tests cover
 * opening, seeking, mixed reading and writing, code tables, scrambled texts, number output and
 * descendants that replace the character routines. Failures travel through the shared ErrorText,
 * which stops reading while it is set, so the tests clear it with ResetFailureState before they
 * rely on a reader.
 */
#include "common/buftext.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings_keys.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "testkit/comma_locale.h"
#include "testkit/process.h"

using namespace qvo;
using namespace std::string_literals;

namespace {

// Replaces the character routines by calls of the base ones: the lexer then
// goes the virtual way instead of its inline path.
class DelegatingReader : public TBufTextFile {
 public:
  bool HasMoreChars() override { return TBufTextFile::HasMoreChars(); }
  char PeekChar() override { return TBufTextFile::PeekChar(); }
  char NextChar() override { return TBufTextFile::NextChar(); }
};

// One text read from a file or from a memory block, through the base
// routines or through replaced ones.
class TextSource {
 public:
  // Builds a fresh reader, gives it its source, then the key, and opens it for reading last. The
  // former reader is replaced first, so it is gone before memory_ is overwritten. The reference
  // returned holds until the next Open or the end of this object.
  TBufTextFile& Open(bool asFile, const std::string& content, std::string_view key = {}, bool replaced = false) {
    file_ = replaced ? std::make_unique<DelegatingReader>() : std::make_unique<TBufTextFile>();
    if (asFile) {
      name_ = dir_ / "text.txt";
      testkit::WriteWholeFile(name_, content);
      file_->InitBufFile(name_, nullptr);
    } else {
      // A memory text has no name, so name() must not return that of an earlier file.
      name_.clear();
      // The reader gets a pointer to the block and works on it in place; the copy keeps the
      // caller's string unchanged and the block alive as long as the reader.
      memory_ = content;
      file_->InitBufMemText(static_cast<int32_t>(memory_.size()), memory_.data());
    }
    file_->SetBufScrambleKey(key);
    file_->OpenBufFile(kBufModeReadOnly);
    return *file_;
  }
  const std::string& name() const { return name_; }

 private:
  // Members are destroyed from the last to the first, so the reader goes before the memory block
  // and before the folder that holds its file.
  testkit::TempDir dir_;
  std::string name_;
  std::string memory_;
  std::unique_ptr<TBufTextFile> file_;
};

// The standard failure that ends with the line number: a file gives "Chyba v souboru ~name~ na
// řádce 3.", a memory text "Chyba v textu na řádce 3." without a name.
std::string LineErrorText(bool asFile, const std::string& name, int line) {
  return asFile ? Cz("Chyba v souboru ~") + name + Cz("~ na řádce ") + std::to_string(line) + "."
                : Cz("Chyba v textu na řádce ") + std::to_string(line) + ".";
}

// Collects what is still unread. Take gives 0 at the end of the text but also while an error is
// pending, so the caller has to clear the failure first or the rest looks empty.
std::string Rest(TBufTextFile& f) {
  std::string r;
  for (char c; (c = f.Take()) != 0;) r.push_back(c);
  return r;
}

// The kind of failure text a row expects: none, the standard line text, the text about a premature
// end, a fixed text without any place in it, or the line text with a message added behind " : ".
enum class Err { None, Line, Premature, Exact, Format };

// One lexer case: run is applied to input and its returned text is compared with result; rest is
// what must remain unread afterwards.
struct LexRow {
  const char* what;
  // A std::string and not a char pointer, because one row has a NUL inside its input.
  std::string input;
  std::function<std::string(TBufTextFile&)> run;
  std::string result;
  std::string rest;
  // The expected Line() after the run, checked for rows without an error too; the failure texts
  // that name a line use the same number.
  int line = 1;
  Err err = Err::None;
  const char* message = "";  // Exact: the whole text; Format: the message (UTF-8)
};

std::string Str(long long v) { return std::to_string(v); }

// Builds the table anew on each call. The lambdas that use the character sets capture them by
// value, since these locals are gone when the rows are run. In the number rows a failed read also
// returns a value that a good one can give: ReadHexLong returns -1 for "FFFFFFFF" without an error
// and for "123456789" with one, so the error text must be checked beside the result.
std::vector<LexRow> LexRows() {
  const TByteSet semi(";");
  const TByteSet digits("0123456789");
  const std::string long300(300, 'q');
  return {
      {"SkipChar counts LF", "\nX",
       [](TBufTextFile& f) {
         // The LF passed over moves the line number from 1 to 2.
         f.SkipChar();
         return ""s;
       },
       "", "X", 2},
      {"SkipChar other", "ab",
       [](TBufTextFile& f) {
         f.SkipChar();
         return ""s;
       },
       "", "b"},
      {"SkipWhiteSpace", "\t\n\r\x1a \n X",
       [](TBufTextFile& f) {
         f.SkipWhiteSpace();
         return ""s;
       },
       "", "X", 3},
      {"SkipUntilChars", "ab\ncd;e",
       [=](TBufTextFile& f) {
         // Stops in front of the ';' and leaves it unread; the LF on the way is counted.
         f.SkipUntilChars(semi);
         return ""s;
       },
       "", ";e", 2},
      {"SkipUntilChars end", "abc",
       [=](TBufTextFile& f) {
         // Without a stop character the skip runs to the end of the text, and that is no error.
         f.SkipUntilChars(semi);
         return ""s;
       },
       "", ""},
      // ReadTextLine: CR LF, lone LF, ^Z.
      {"ReadTextLine CR LF", "x\r\ny",
       [](TBufTextFile& f) {
         // The line number is taken between the two reads: 2 after the CR LF. The second line ends
         // with the text itself, which neither fails nor counts a further line.
         std::string a, b;
         f.ReadTextLine(a);
         int l = f.Line();
         f.ReadTextLine(b);
         return a + "|" + Str(l) + "|" + b + "|" + (f.AtEndOfText() ? "end" : "more");
       },
       "x|2|y|end", "", 2},
      {"ReadTextLine lone LF dropped", "a\nb\r\nc",
       [](TBufTextFile& f) {
         // An LF without a CR before it does not end the line: it is left out and "a" and "b"
         // join. Nor is it counted, so the line is 2 from the CR LF alone.
         std::string s;
         f.ReadTextLine(s);
         return s;
       },
       "ab", "c", 2},
      {"ReadTextLine ^Z",
       "a\x1a"
       "b\r\x1a\x1a"
       "c",
       [](TBufTextFile& f) {
         // The ^Z inside the line is dropped, and the two behind the CR are taken with the line
         // end. No LF was met, so the line number stays 1.
         std::string s;
         f.ReadTextLine(s);
         return s;
       },
       "ab", "c", 1},
      {"ReadTextLine LF then ^Z", "ab\r\n\x1a\x1a",
       [](TBufTextFile& f) {
         // Behind CR LF one ^Z belongs to the line end; the second one stays for the next read.
         std::string s;
         f.ReadTextLine(s);
         return s;
       },
       "ab", "\x1a", 2},
      {"ReadTextLine lone CR", "ab\r\rx",
       [](TBufTextFile& f) {
         // A CR alone ends the line. The second CR is left, as it starts the next line, and the
         // line number does not move because no LF came.
         std::string s;
         f.ReadTextLine(s);
         return s;
       },
       "ab", "\rx", 1},
      {"ReadTextLine no end", "abc",
       [](TBufTextFile& f) {
         // A last line without an end mark comes back whole and without an error.
         std::string s;
         f.ReadTextLine(s);
         return s;
       },
       "abc", ""},
      {"ReadTextLine long cut", std::string(300, 'L') + "\r\nz",
       [](TBufTextFile& f) {
         // The result is cut to 255 characters, but the other 45 are still consumed with the CR
         // LF, so the next read starts at "z".
         std::string s;
         f.ReadTextLine(s);
         return Str(static_cast<long long>(s.size()));
       },
       "255", "z", 2},
      {"ReadPrintableChars N", "abcd",
       [](TBufTextFile& f) {
         // The first argument is an upper limit: three characters are taken and "d" stays.
         std::string s;
         f.ReadPrintableChars(3, s);
         return s;
       },
       "abc", "d"},
      {"ReadPrintableChars control", "ab\tc",
       [](TBufTextFile& f) {
         // A control character stops the read before the limit of 9 is reached, and the tab itself
         // is not taken.
         std::string s;
         f.ReadPrintableChars(9, s);
         return s;
       },
       "ab", "\tc"},
      // Numbers.
      {"ReadSignedLong minus", "-12;", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "-12", ";"},
      {"ReadSignedLong plus", "+7", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "7", ""},
      {"ReadSignedLong lone plus", "+;", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "65535", ";", 1,
       Err::Line},
      {"ReadSignedLong max", "2147483647", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "2147483647", ""},
      {"ReadSignedLong min", "-2147483648", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "-2147483648", ""},
      {"ReadSignedLong overflow", "2147483648;", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "65535", ";",
       1, Err::Line},
      {"ReadSignedLong none", "x", [](TBufTextFile& f) { return Str(f.ReadSignedLong()); }, "65535", "x", 1, Err::Line},
      {"ReadDecimalNumber", "12.5e2;",
       [](TBufTextFile& f) { return Str(static_cast<long long>(f.ReadDecimalNumber())); }, "1250", ";"},
      {"ReadDecimalNumber negative", "-0.25 ",
       [](TBufTextFile& f) { return f.ReadDecimalNumber() == -0.25L ? "ok"s : "bad"s; }, "ok", " "},
      {"ReadDecimalNumber point first", "+.5",
       [](TBufTextFile& f) { return f.ReadDecimalNumber() == 0.5L ? "ok"s : "bad"s; }, "ok", ""},
      {"ReadDecimalNumber empty", "x",
       [](TBufTextFile& f) { return Str(static_cast<long long>(f.ReadDecimalNumber())); }, "0", "x", 1, Err::Format,
       "očekáváno desetinné číslo"},
      {"ReadDecimalNumber bad", "1.2.3;",
       [](TBufTextFile& f) { return Str(static_cast<long long>(f.ReadDecimalNumber())); }, "0", ";", 1, Err::Format,
       "očekáváno desetinné číslo"},
      {"ReadDecimalByte", "255;", [](TBufTextFile& f) { return Str(f.ReadDecimalByte()); }, "255", ";"},
      {"ReadDecimalByte too big", "256;", [](TBufTextFile& f) { return Str(f.ReadDecimalByte()); }, "255", ";", 1,
       Err::Line},
      {"ReadDecimalByte none", "-1", [](TBufTextFile& f) { return Str(f.ReadDecimalByte()); }, "255", "-1", 1,
       Err::Line},
      {"ReadDecimalWord", "65535", [](TBufTextFile& f) { return Str(f.ReadDecimalWord()); }, "65535", ""},
      {"ReadDecimalWord too big", "65536", [](TBufTextFile& f) { return Str(f.ReadDecimalWord()); }, "65535", "", 1,
       Err::Line},
      {"ReadHexByte", "aF;", [](TBufTextFile& f) { return Str(f.ReadHexByte()); }, "175", ";"},
      {"ReadHexByte first bad", "G1", [](TBufTextFile& f) { return Str(f.ReadHexByte()); }, "255", "G1", 1, Err::Line},
      {"ReadHexByte second missing", "A;", [](TBufTextFile& f) { return Str(f.ReadHexByte()); }, "10", ";", 1,
       Err::Line},
      {"ReadHexWord four F", "FFFF;", [](TBufTextFile& f) { return Str(f.ReadHexWord()); }, "65535", ";"},
      {"ReadHexWord short", "1a", [](TBufTextFile& f) { return Str(f.ReadHexWord()); }, "26", ""},
      {"ReadHexWord five digits", "12345", [](TBufTextFile& f) { return Str(f.ReadHexWord()); }, "65535", "5", 1,
       Err::Line},
      {"ReadHexWord none", ";", [](TBufTextFile& f) { return Str(f.ReadHexWord()); }, "65535", ";", 1, Err::Line},
      {"ReadHexLong all F", "FFFFFFFF", [](TBufTextFile& f) { return Str(f.ReadHexLong()); }, "-1", ""},
      {"ReadHexLong", "7fffffff;", [](TBufTextFile& f) { return Str(f.ReadHexLong()); }, "2147483647", ";"},
      {"ReadHexLong nine digits", "123456789", [](TBufTextFile& f) { return Str(f.ReadHexLong()); }, "-1", "9", 1,
       Err::Line},
      {"ReadYesNo A", "a", [](TBufTextFile& f) { return Str(f.ReadYesNo()); }, "1", ""},
      {"ReadYesNo Y", "Yx", [](TBufTextFile& f) { return Str(f.ReadYesNo()); }, "1", "x"},
      {"ReadYesNo N", "n", [](TBufTextFile& f) { return Str(f.ReadYesNo()); }, "0", ""},
      {"ReadYesNo other", "x", [](TBufTextFile& f) { return Str(f.ReadYesNo()); }, "0", "x", 1, Err::Line},
      // Names.
      {"ReadLetterName", "abC12;",
       [](TBufTextFile& f) {
         // Small letters come back as capitals; digits may follow the first letter.
         std::string s;
         f.ReadLetterName(s);
         return s;
       },
       "ABC12", ";"},
      {"ReadLetterName digit first", "1ab;",
       [](TBufTextFile& f) {
         // The whole run "1ab" is consumed although the name is refused, so reading could go on at
         // the ';'. The result is emptied and the failure text names neither file nor line.
         std::string s;
         f.ReadLetterName(s);
         return s;
       },
       "", ";", 1, Err::Exact, "Jméno musí začínat písmenem."},
      {"ReadLetterName empty", ";",
       [](TBufTextFile& f) {
         // An empty name fails with the same text as one that starts with a digit.
         std::string s;
         f.ReadLetterName(s);
         return s;
       },
       "", ";", 1, Err::Exact, "Jméno musí začínat písmenem."},
      {"ReadIdentifier", "a_b9 x",
       [](TBufTextFile& f) {
         // The underscore belongs to an identifier, the blank ends it and stays unread.
         std::string s;
         f.ReadIdentifier(s);
         return s;
       },
       "A_B9", " x"},
      {"ReadIdentifier empty", ";",
       [](TBufTextFile& f) {
         // Unlike ReadLetterName, an empty identifier is no failure; a caller that needs one has
         // to test the result.
         std::string s;
         f.ReadIdentifier(s);
         return s;
       },
       "", ";"},
      {"ReadKeyName", "Key-1_x \t= value",
       [](TBufTextFile& f) {
         // Keeps the case of the key and accepts '-' in it. The blanks on both sides of the '='
         // are taken with it, so the value can be read at once.
         std::string s;
         f.ReadKeyName(s);
         return s;
       },
       "Key-1_x", "value"},
      {"ReadKeyName no equals", "Key value",
       [](TBufTextFile& f) {
         // The character found in place of the '=' is consumed: the "v" is gone and "alue" is
         // left.
         std::string s;
         f.ReadKeyName(s);
         return s;
       },
       "Key", "alue", 1, Err::Line},
      {"ReadKeyName at end", "Key =",
       [](TBufTextFile& f) {
         // The key is returned, yet a text that stops right behind the '=' is reported as a
         // premature end.
         std::string s;
         f.ReadKeyName(s);
         return s;
       },
       "Key", "", 1, Err::Premature},
      // Quoted strings.
      {"ReadApostrophStr doubled", "'it''s' x",
       [](TBufTextFile& f) {
         // Two apostrophes in a row stand for one inside the string; a single one closes it.
         std::string s;
         f.ReadApostrophStr(s);
         return s;
       },
       "it's", " x"},
      {"ReadApostrophStr runs into CR", "'ab\rc'",
       [](TBufTextFile& f) {
         // The CR is consumed before the failure is set, and the "ab" read so far is thrown away.
         std::string s;
         f.ReadApostrophStr(s);
         return s;
       },
       "", "c'", 1, Err::Exact, "Řetězec v apostrofech nesmí přesahovat řádku"},
      {"ReadApostrophStr LF", "'ab\nc'",
       [](TBufTextFile& f) {
         // An LF breaks the string as a CR does. It is consumed but not counted, so Line() stays
         // 1.
         std::string s;
         f.ReadApostrophStr(s);
         return s;
       },
       "", "c'", 1, Err::Exact, "Řetězec v apostrofech nesmí přesahovat řádku"},
      {"ReadApostrophStr wrong start", "x'a'",
       [](TBufTextFile& f) {
         // The wrong opening character is taken, the quoted part behind it is not.
         std::string s;
         f.ReadApostrophStr(s);
         return s;
       },
       "", "'a'", 1, Err::Line},
      {"ReadApostrophStr unclosed", "'abc",
       [](TBufTextFile& f) {
         // Running into the end of the text gives the standard line failure here, not the text
         // about a premature end.
         std::string s;
         f.ReadApostrophStr(s);
         return s;
       },
       "", "", 1, Err::Line},
      {"ReadDoubleQuotedStr", "\"a\"\"b\";",
       [](TBufTextFile& f) {
         // The input is "a""b"; with real quotes: the doubled quote gives one and the ';' stays.
         std::string s;
         f.ReadDoubleQuotedStr(s);
         return s;
       },
       "a\"b", ";"},
      {"ReadQuotedStr cut", "'" + long300 + "';",
       [](TBufTextFile& f) {
         // The string is cut to 255 characters, but the input is consumed up to the closing quote,
         // so the 45 lost characters do not turn up as the next token.
         std::string s;
         f.ReadQuotedStr('\'', s);
         return Str(static_cast<long long>(s.size()));
       },
       "255", ";"},
      {"ReadApostrophLongStr", "'" + long300 + "';",
       [](TBufTextFile& f) {
         // The long form returns the 300 characters uncut.
         std::string s;
         f.ReadApostrophLongStr(s);
         return s;
       },
       long300, ";"},
      {"ReadQuotedLongStr custom quote", "#a##b#",
       [](TBufTextFile& f) {
         // The doubling rule follows the quote character given: "##" becomes one '#'.
         std::string s;
         f.ReadQuotedLongStr('#', s);
         return s;
       },
       "a#b", ""},
      {"ReadApostrophHexStr", "'a$$b$41\r\n$0a''z';",
       [](TBufTextFile& f) {
         // Step by step: "$$" gives '$', "$41" gives 'A', the raw CR LF is kept, "$0a" gives an LF
         // and the doubled apostrophe gives one. The raw LF, which ReadApostrophStr refuses, is
         // not counted here either, so Line() stays 1.
         std::string s;
         f.ReadApostrophHexStr(s);
         return s;
       },
       "a$bA\r\n\n'z", ";"},
      {"ReadApostrophHexStr bad digit", "'$G1'",
       [](TBufTextFile& f) {
         // The '$' is consumed, the character that is no hex digit is not; the text read so far is
         // dropped.
         std::string s;
         f.ReadApostrophHexStr(s);
         return s;
       },
       "", "G1'", 1, Err::Line},
      // Literals and sets.
      {"ExpectLiteral", "abcd",
       [](TBufTextFile& f) {
         f.ExpectLiteral("abc");
         return ""s;
       },
       "", "d"},
      {"ExpectLiteral mismatch", "abxd",
       [](TBufTextFile& f) {
         // The mismatching "x" is consumed before the failure is set, which leaves "d".
         f.ExpectLiteral("abc");
         return ""s;
       },
       "", "d", 1, Err::Line},
      {"ExpectLiteral at end", "=",
       [](TBufTextFile& f) {
         // The literal matches, but nothing follows it, and that counts as a premature end.
         // ReadKeyName ends the same way on "Key =".
         f.ExpectLiteral("=");
         return ""s;
       },
       "", "", 1, Err::Premature},
      {"ReadUntilChars", "ab;c",
       [=](TBufTextFile& f) {
         // The stop character stays unread.
         std::string s;
         f.ReadUntilChars(semi, s);
         return s;
       },
       "ab", ";c"},
      {"ReadWhileChars", "123a",
       [=](TBufTextFile& f) {
         std::string s;
         f.ReadWhileChars(digits, s);
         return s;
       },
       "123", "a"},
      {"ReadUntilCharsLong take", "ab;c",
       [=](TBufTextFile& f) {
         // With true the stop character is consumed but is not part of the result.
         std::string s;
         f.ReadUntilCharsLong(semi, true, s);
         return s;
       },
       "ab", "c"},
      {"ReadUntilCharsLong keep", "ab;c",
       [=](TBufTextFile& f) {
         // With false the stop character is left for the next read.
         std::string s;
         f.ReadUntilCharsLong(semi, false, s);
         return s;
       },
       "ab", ";c"},
      {"ReadUntilCharsLong end first", "ab",
       [=](TBufTextFile& f) {
         // When the text ends before a stop character, what was read is still returned, together
         // with the failure.
         std::string s;
         f.ReadUntilCharsLong(semi, true, s);
         return s;
       },
       "ab", "", 1, Err::Premature},
      {"ReadUntilCharsLong long", std::string(9000, 'u') + ";x",
       [=](TBufTextFile& f) {
         // Longer than the 255 characters at which the short forms cut, and longer than one
         // buffer.
         std::string s;
         f.ReadUntilCharsLong(semi, true, s);
         return Str(static_cast<long long>(s.size()));
       },
       "9000", "x"},
      {"CheckPrematureEnd", "", [](TBufTextFile& f) { return Str(f.CheckPrematureEnd()); }, "1", "", 1, Err::Premature},
      {"CheckPrematureEnd more", "a", [](TBufTextFile& f) { return Str(f.CheckPrematureEnd()); }, "0", "a"},
      // NUL ends the text.
      {"NUL ends the text", "ab\0cd"s,
       [](TBufTextFile& f) {
         // The s suffix on the input keeps the "cd" behind the NUL in the string, so the row
         // really shows that reading halts at the NUL and that the position does not move past it.
         std::string s;
         f.ReadTextLine(s);
         int64_t pos = f.GetCharPos();
         return s + "|" + Str(f.AtEndOfText()) + "|" + Str(f.GetCharPos() - pos);
       },
       "ab|1|0", ""},
      {"ReportTextError line", "a\r\nb\r\nc",
       [](TBufTextFile& f) {
         std::string s;
         f.ReadTextLine(s);
         f.ReadTextLine(s);
         return Str(f.ReportTextError(true));
       },
       "1", "c", 3, Err::Line},
  };
}

// File, memory text, and a file read through replaced character routines.
enum class Way { File, Memory, Replaced };
class LexTable : public ::testing::TestWithParam<Way> {};

// For each offset: clear the failure, read the pad away, run the row, compare, clear again and
// read the rest. A new source is made each time, so no state passes from one row to the next.
TEST_P(LexTable, EveryRowAtEveryOffset) {
  const bool asFile = GetParam() != Way::Memory;
  // 0: at the start; the others put each token across the point where the
  // buffer refills (32 bytes before its end) and across the buffer's end.
  const std::vector<int> pads = {0, 8150, 8158, 8159, 8160, 8161, 8165, 8175, 8185, 8189, 8190, 8191, 8192, 8200};
  for (const LexRow& row : LexRows()) {
    for (int pad : pads) {
      SCOPED_TRACE(std::string(row.what) + " pad " + std::to_string(pad));
      ResetFailureState();
      TextSource src;
      // The pad holds no line end, so the line numbers in the table are right at every offset.
      TBufTextFile& f =
          src.Open(asFile, std::string(static_cast<size_t>(pad), 'p') + row.input, {}, GetParam() == Way::Replaced);
      ASSERT_EQ(ErrorText, "");
      for (int i = 0; i < pad; ++i) ASSERT_EQ(f.Take(), 'p');
      EXPECT_EQ(f.GetCharPos(), pad);
      std::string result = row.run(f);
      // A copy, because ErrorText is cleared further down before the rest is read.
      std::string error = ErrorText;
      std::string expectedError;
      switch (row.err) {
        case Err::None:
          break;
        case Err::Line:
          expectedError = LineErrorText(asFile, src.name(), row.line);
          break;
        case Err::Premature:
          // The text about a premature end names the file but no line.
          expectedError = asFile ? Cz("Předčasný konec souboru ~") + src.name() + "~." : Cz("Předčasný konec textu.");
          break;
        case Err::Exact:
          expectedError = Cz(row.message);
          break;
        case Err::Format:
          expectedError =
              (asFile ? Cz("Chyba v souboru ~") + src.name() + Cz("~ na řádce ") : Cz("Chyba v textu na řádce ")) +
              std::to_string(row.line) + " : " + Cz(row.message);
          break;
      }
      EXPECT_EQ(result, row.result);
      EXPECT_EQ(error, expectedError);
      EXPECT_EQ(f.Line(), row.line);
      // A pending failure would make Take return 0 at once, and the rest would look empty for the
      // rows that expect an error.
      ResetFailureState();
      EXPECT_EQ(Rest(f), row.rest);
    }
  }
  ResetFailureState();
}

// The last argument gives the three runs a readable name in place of a number.
INSTANTIATE_TEST_SUITE_P(Ways, LexTable, ::testing::Values(Way::File, Way::Memory, Way::Replaced),
                         [](const auto& info) {
                           return info.param == Way::File     ? "File"s
                                  : info.param == Way::Memory ? "Memory"s
                                                              : "Replaced"s;
                         });

// Lines of a text several buffers long come back whole.
TEST(BufText, LongTextReadsBackLineByLine) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    // The filling goes from 0 to 96 letters and then starts again, so the line ends fall at
    // shifting places in the buffer.
    std::string l = "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 97), 'a' + i % 26);
    lines.push_back(l);
    text += l + "\r\n";
  }
  for (bool asFile : {true, false}) {
    SCOPED_TRACE(asFile);
    ResetFailureState();
    TextSource src;
    TBufTextFile& f = src.Open(asFile, text);
    std::string l;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_FALSE(f.AtEndOfText());
      f.ReadTextLine(l);
      ASSERT_EQ(l, lines[i]);
    }
    EXPECT_TRUE(f.AtEndOfText());
    // Lines are counted from 1 and 3000 line ends were passed, the last one at the very end of the
    // text.
    EXPECT_EQ(f.Line(), 3001);
    // The position counts the CR and LF bytes too, though ReadTextLine leaves them out of its
    // result.
    EXPECT_EQ(f.GetCharPos(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(ErrorText, "");
  }
}

// A file is read to its real end: the size it had when opened only spares
// the read that would find nothing more, it never cuts the text short.
TEST(BufText, FileIsReadToItsRealEnd) {
  struct Case {
    size_t size;      // when opened
    size_t appended;  // added before the first character is read
  };
  // Two full buffers exactly, a short text, a short text that grows, and one full buffer that
  // grows by three bytes.
  for (const Case c : {Case{size_t(kBufTextSize) * 2, 0}, Case{100, 0}, Case{100, 50}, Case{size_t(kBufTextSize), 3}}) {
    SCOPED_TRACE(testing::Message() << c.size << "+" << c.appended);
    ResetFailureState();
    std::string text;
    for (size_t i = 0; i < c.size + c.appended; ++i) text += char('a' + i % 26);
    TextSource src;
    TBufTextFile& f = src.Open(true, text.substr(0, c.size));
    if (c.appended) {
      // Written through a second handle after the reader has opened the file but before it is
      // asked for a character.
      FILE* out = std::fopen(src.name().c_str(), "ab");
      ASSERT_NE(out, nullptr);
      std::fputs(text.substr(c.size).c_str(), out);
      std::fclose(out);
    }
    std::string read;
    while (f.More()) read += f.NextChar();
    EXPECT_EQ(read, text);
    EXPECT_EQ(ErrorText, "");
  }
}

// While ErrorText is set, the readers give 0, an empty text or their failure value and take
// nothing from the input.
TEST(BufText, PendingErrorStopsReading) {
  ResetFailureState();
  TextSource src;
  TBufTextFile& f = src.Open(false, "abc");
  SetErrorText("x");
  EXPECT_EQ(f.PeekChar(), 0);
  EXPECT_EQ(f.NextChar(), 0);
  std::string s = "old";
  f.ReadTextLine(s);
  // The old content of the output string is cleared, so a caller cannot mistake it for a line just
  // read.
  EXPECT_EQ(s, "");
  EXPECT_EQ(f.ReadSignedLong(), 65535);
  f.ReportTextError(true);
  EXPECT_EQ(ErrorText, "x");  // the first failure is kept
  ResetFailureState();
  // The reads above consumed nothing: the first character is still there once the failure is
  // cleared.
  EXPECT_EQ(f.NextChar(), 'a');
  EXPECT_EQ(f.GetLastChar(), 'a');
}

TEST(BufText, DisplayNameInFailureTexts) {
  ResetFailureState();
  TextSource src;
  TBufTextFile& f = src.Open(true, "x");
  // The display name stands in for the path both in failure texts and in GetBufFileName.
  f.displayName = Cz("Číselník");
  // "x" is neither yes nor no, which sets the standard line failure.
  f.ReadYesNo();
  EXPECT_EQ(ErrorText, Cz("Chyba v souboru ~Číselník~ na řádce 1."));
  std::string t;
  // This form writes into the string given instead of setting ErrorText.
  f.FormatTextError(Cz("zpráva"), t);
  EXPECT_EQ(t, Cz("Chyba v souboru ~Číselník~ na řádce 1 : zpráva"));
  EXPECT_EQ(f.GetBufFileName(), Cz("Číselník"));
  ResetFailureState();
}

// A name too long for a failure text gives up its middle; the line and the
// message after it stay whole.
TEST(BufText, LineFailureTextOfALongNameKeepsItsMessage) {
  ResetFailureState();
  TextSource src;
  TBufTextFile& f = src.Open(true, "x");
  // The name grows past 300 bytes, more than a whole failure text of 255 can hold.
  std::string name = "/home";
  while (name.size() < 300) name += Cz("/hluboká_složka");
  name += "/exp.txt";
  f.displayName = name;
  std::string t;
  f.FormatTextError(Cz("Špatná úroveň vnoření sekce ALL.DATA."), t);
  // The part that must survive: the last piece of the path, the line number and the message.
  const std::string tail = Cz("/exp.txt~ na řádce 1 : Špatná úroveň vnoření sekce ALL.DATA.");
  EXPECT_LE(t.size(), 255u);
  // A search with rfind from position 0 tests that the text starts this way, so the beginning of
  // the path is kept as well.
  EXPECT_EQ(t.rfind(Cz("Chyba v souboru ~/home/"), 0), 0u) << Cp1250ToUtf8(t);
  ASSERT_GE(t.size(), tail.size());
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail) << Cp1250ToUtf8(t);
  // The line failure without a message keeps its line the same way.
  f.ReadYesNo();
  // FormatTextError left ErrorText unset, otherwise the first failure would have been kept and the
  // one from ReadYesNo lost.
  const std::string lineTail = Cz("/exp.txt~ na řádce 1.");
  EXPECT_LE(ErrorText.size(), 255u);
  ASSERT_GE(ErrorText.size(), lineTail.size());
  EXPECT_EQ(ErrorText.substr(ErrorText.size() - lineTail.size()), lineTail) << Cp1250ToUtf8(ErrorText);
  ResetFailureState();
}

// --- Opening, modes and seeking ---------------------------------------------------

TEST(BufText, OpenFailuresNameTheFile) {
  testkit::TempDir dir;
  ResetFailureState();
  TBufTextFile f(dir / "missing.txt");
  f.OpenBufFile(kBufModeReadOnly);
  EXPECT_EQ(ErrorText, Cz("Chyba otevření souboru ~") + dir / "missing.txt" + "~.");
  // The result code tells a missing file (2) from a missing folder (3, below), while the failure
  // text has the same form for both.
  EXPECT_EQ(f.IoResult(), 2);
  EXPECT_FALSE(f.IsOpen());
  ResetFailureState();
  TBufTextFile g(dir / "nofolder/x.txt");
  g.OpenBufFile(kBufModeRewrite);
  EXPECT_EQ(g.IoResult(), 3);
  EXPECT_EQ(ErrorText, Cz("Chyba otevření souboru ~") + dir / "nofolder/x.txt" + "~.");
  ResetFailureState();
  TBufTextFile h(dir.path());  // a folder is not a text
  h.OpenBufFile(kBufModeReadOnly);
  EXPECT_FALSE(ErrorText.empty());
  ResetFailureState();
}

// The file is created as Data.TXT and asked for as data.txt, with the path separators turned
// round.
TEST(BufText, OpensCaseInsensitivelyWithBackslashes) {
  testkit::TempDir dir;
  testkit::WriteWholeFile(dir / "Data.TXT", "ok");
  ResetFailureState();
  std::string path = dir.path() + "data.txt";
  for (char& c : path)
    if (c == '/') c = '\\';
  TBufTextFile f(path);
  f.OpenBufFile(kBufModeReadOnly);
  ASSERT_EQ(ErrorText, "");
  std::string s;
  f.ReadTextLine(s);
  EXPECT_EQ(s, "ok");
}

// A user folder may be deeper than 255 bytes: the file's name is kept
// whole, so a text there is read and written, not one of a cut name.
TEST(BufText, AFileUnderAFolderDeeperThan255BytesIsReadAndWrittenWhole) {
  testkit::TempDir dir;
  std::string folder = dir.path();
  while (folder.size() < 300) folder += "hluboka slozka/";
  // The folder has to exist beforehand: opening a file for writing does not create one, as the
  // "nofolder" case above shows.
  std::filesystem::create_directories(folder);
  testkit::WriteWholeFile(folder + "in.txt", "ok");
  ResetFailureState();
  TBufTextFile f(folder + "in.txt");
  f.OpenBufFile(kBufModeReadOnly);
  ASSERT_EQ(ErrorText, "");
  std::string s;
  f.ReadTextLine(s);
  EXPECT_EQ(s, "ok");
  TBufTextFile g(folder + "out.txt");
  g.OpenBufFile(kBufModeRewrite);
  g.PutStr("zapsano");
  g.CloseBufFile();
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(testkit::ReadWholeFile(folder + "out.txt"), "zapsano");
}

// Takes one file through the writing modes in turn; each block starts from what the former one
// left on disk.
TEST(BufText, RewriteAppendAndReadWrite) {
  testkit::TempDir dir;
  const std::string name = dir / "out.txt";
  ResetFailureState();
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeAppend);  // creates a missing file
    ASSERT_EQ(ErrorText, "");
    EXPECT_EQ(f.GetCharPos(), 0);
    f.PutLine("one");
    f.CloseBufFile();
  }
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeAppend);  // goes behind the end
    // The position counts from the start of the file: "one" and its CR LF make five bytes.
    EXPECT_EQ(f.GetCharPos(), 5);
    f.PutLine("two");
  }  // the done step writes what is held
  EXPECT_EQ(testkit::ReadWholeFile(name), "one\r\ntwo\r\n");
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeRewrite);  // empties
    f.PutStr("x");
    f.CloseBufFile();
    // The object opens again after a close.
    f.OpenBufFile(kBufModeReadOnly);
    EXPECT_EQ(f.NextChar(), 'x');
    EXPECT_TRUE(f.AtEndOfText());
  }
  EXPECT_EQ(testkit::ReadWholeFile(name), "x");
  EXPECT_EQ(ErrorText, "");
}

// A named pipe another program reads has no end to go behind: a text
// added to it is written there as it stands.
TEST(BufText, AppendingToANamedPipeWritesThere) {
  testkit::TempDir dir;
  const std::string fifo = dir / "out.fifo";
  ASSERT_EQ(::mkfifo(platform::PathToOs(fifo).c_str(), 0600), 0);
  // The reading end is opened first, so the writer's open finds a reader and does not wait for
  // one. O_NONBLOCK keeps this open itself from waiting for a writer.
  const int reader = ::open(platform::PathToOs(fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ResetFailureState();
  {
    TBufTextFile f(fifo);
    f.OpenBufFile(kBufModeAppend);
    EXPECT_EQ(ErrorText, "");
    f.PutLine("one");
    f.CloseBufFile();
  }
  char buf[64] = {};
  // The writer is closed by now; the bytes stay in the pipe as long as this end is open.
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "one\r\n");
  ResetFailureState();
}

TEST(BufText, SeekInWritingModeWritesHeldBytesFirst) {
  testkit::TempDir dir;
  const std::string name = dir / "seek.txt";
  ResetFailureState();
  TBufTextFile f(name);
  f.OpenBufFile(kBufModeRewrite);
  f.PutStr("abcdef");
  f.SeekBufFile(1);  // the six bytes reach the file before the move
  EXPECT_EQ(f.GetCharPos(), 1);
  // Overwrites the "b" and leaves the position at 2; the bytes behind it stay.
  f.PutStr("X");
  f.SeekBufFile(100);  // cut to the size
  EXPECT_EQ(f.GetCharPos(), 6);
  // Written at position 6, directly behind the "f", not at 100, so no gap arises in the file.
  f.PutStr("gh");
  f.CloseBufFile();
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(testkit::ReadWholeFile(name), "aXcdefgh");
}

TEST(BufText, SeekWhileReading) {
  ResetFailureState();
  std::string text(20000, 'a');
  // The mark lies beyond the first buffer, so the seek cannot be served from the bytes loaded by
  // the first NextChar.
  text[15000] = 'Z';
  for (bool asFile : {true, false}) {
    SCOPED_TRACE(asFile);
    TextSource src;
    TBufTextFile& f = src.Open(asFile, text);
    EXPECT_EQ(f.NextChar(), 'a');
    f.SeekBufFile(15000);
    EXPECT_EQ(f.GetCharPos(), 15000);
    EXPECT_EQ(f.NextChar(), 'Z');
    // A target below zero is raised to 0, and one past the end is lowered to the size.
    f.SeekBufFile(-5);
    EXPECT_EQ(f.GetCharPos(), 0);
    f.SeekBufFile(99999);
    EXPECT_EQ(f.GetCharPos(), 20000);
    EXPECT_TRUE(f.AtEndOfText());
    EXPECT_EQ(ErrorText, "");
  }
}

TEST(BufText, WritingInReadWriteModeStartsAtTheReadingPosition) {
  testkit::TempDir dir;
  const std::string name = dir / "rw.txt";
  testkit::WriteWholeFile(name, "0123456789");
  ResetFailureState();
  TBufTextFile f(name);
  f.OpenBufFile(kBufModeReadWrite);
  EXPECT_EQ(f.NextChar(), '0');
  EXPECT_EQ(f.NextChar(), '1');
  // Goes over "23", directly behind the two characters taken, no matter how much of the file is
  // already buffered.
  f.PutStr("ab");
  f.CloseBufFile();
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(testkit::ReadWholeFile(name), "01ab456789");
}

// Reading after a write in read-write mode goes on behind the bytes written,
// as in the file; the output is written once, where it was put.
TEST(BufText, ReadingAfterAWriteInReadWriteModeGoesOnBehindTheOutput) {
  // In the first case four characters are taken and "XY" goes over "45"; reading then continues at
  // "6789" and the file becomes "0123XY6789".
  struct Case {
    const char* what;
    int taken;               // characters read before the write
    std::string written;
    std::string readAfter;   // the rest of the line read after it
    std::string file;
  } cases[] = {
      {"short write inside the text", 4, "XY", "6789", "0123XY6789"},
      {"write at the start", 0, "ab", "23456789", "ab23456789"},
      {"write longer than the look-ahead", 1, std::string(40, 'w'), "", "0" + std::string(40, 'w')},
      {"write to the end", 8, "xy", "", "01234567xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    const std::string name = dir / "rw.txt";
    testkit::WriteWholeFile(name, "0123456789");
    ResetFailureState();
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeReadWrite);
    for (int i = 0; i < c.taken; ++i) f.NextChar();
    f.PutStr(c.written);
    // Reading and writing share one position: the characters taken plus the bytes written.
    EXPECT_EQ(f.GetCharPos(), c.taken + int64_t(c.written.size()));
    // The end is reached exactly in the cases where nothing is left behind the output.
    EXPECT_EQ(f.AtEndOfText(), c.readAfter.empty());
    std::string line;
    f.ReadTextLine(line);
    EXPECT_EQ(line, c.readAfter);
    f.CloseBufFile();
    EXPECT_EQ(ErrorText, "");
    EXPECT_EQ(testkit::ReadWholeFile(name), c.file);
  }
}

// A file opened for writing has nothing to read: its held output is not
// input, and reading it neither shows nor doubles it.
TEST(BufText, AFileOpenedForWritingGivesNothingToRead) {
  for (const uint8_t mode : {kBufModeRewrite, kBufModeAppend}) {
    SCOPED_TRACE(int(mode));
    testkit::TempDir dir;
    const std::string name = dir / "w.txt";
    testkit::WriteWholeFile(name, "old\r\n");
    ResetFailureState();
    TBufTextFile f(name);
    f.OpenBufFile(mode);
    f.PutStr("new text");
    EXPECT_TRUE(f.AtEndOfText());
    EXPECT_EQ(f.PeekChar(), 0);
    EXPECT_EQ(f.NextChar(), 0);
    f.SkipWhiteSpace();
    std::string line;
    f.ReadTextLine(line);
    EXPECT_EQ(line, "");
    // The refused reads must not move the writing position: the "!" has to land right behind "new
    // text".
    f.PutStr("!");
    f.CloseBufFile();
    EXPECT_EQ(ErrorText, "");
    EXPECT_EQ(testkit::ReadWholeFile(name), mode == kBufModeAppend ? "old\r\nnew text!" : "new text!");
  }
}

TEST(BufText, CodeTableOnReadingDoesNotWriteBack) {
  testkit::TempDir dir;
  const std::string name = dir / "r.txt";
  testkit::WriteWholeFile(name, "abc");
  ResetFailureState();
  TBufTextFile f(name);
  f.OpenBufFile(kBufModeReadWrite);
  EXPECT_EQ(f.NextChar(), 'a');
  // The buffer holds bytes that were read, not output; changing the table at this point must not
  // send them to the file.
  f.SetBufCodeTable(nullptr);
  f.CloseBufFile();
  EXPECT_EQ(ErrorText, "");
  EXPECT_EQ(testkit::ReadWholeFile(name), "abc");
}

// --- Code tables and module texts ----------------------------------------------

unsigned char* SwapCaseTable() {
  // Static, so the pointer returned stays valid for readers that keep it. The table starts as the
  // identity and then exchanges 'a' (97) with 'A' (65) and so on; applied twice it gives back the
  // original, so one table serves both writing and reading.
  static unsigned char t[256];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) {
    t[c] = static_cast<unsigned char>(c - 32);
    t[c - 32] = static_cast<unsigned char>(c);
  }
  return t;
}

TEST(BufText, CodeTableOnReadAndWrite) {
  testkit::TempDir dir;
  const std::string name = dir / "ct.txt";
  ResetFailureState();
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeRewrite);
    // Set before anything is put, so the whole output goes through the table.
    f.SetBufCodeTable(SwapCaseTable());
    f.PutLine("Hello");
    f.PutStr(std::string(10000, 'x'));  // crosses a block write
  }
  EXPECT_EQ(testkit::ReadWholeFile(name), "hELLO\r\n" + std::string(10000, 'X'));
  TBufTextFile f(name, SwapCaseTable());
  f.OpenBufFile(kBufModeReadOnly);
  std::string s;
  f.ReadTextLine(s);
  EXPECT_EQ(s, "Hello");
  f.ReadTextLine(s);
  // The line of 10000 characters is cut to 255 as in the lexer table.
  EXPECT_EQ(s, std::string(255, 'x'));
  EXPECT_EQ(ErrorText, "");
}

// The module-text scramble, written from the algorithm independently of the
// reader: it makes the scrambled texts that the reader must turn back.
const char* kScrambler = R"(
import sys
key = list(bytes.fromhex(sys.argv[1]))
data = bytearray(sys.stdin.buffer.read())
p = 0
for i in range(len(data)):
    m = (key[0] * p) % 256
    data[i] ^= m ^ key[p]
    nxt = key[0] if p == len(key) - 1 else key[p + 1]
    key[p] = (key[p] + nxt) % 256 or 1
    p = (p + 1) % len(key)
sys.stdout.buffer.write(data.hex().encode())
)";

// Passes the key as hex and the plain text on standard input, and takes the result back as hex, so
// that NUL and other odd bytes survive the way. The script mixes each byte with key[p] and with
// key[0] * p, then changes the key as it goes. For the key "K" (75) the first three bytes are
// mixed with 75, 150 and 44, since 150 + 150 leaves 44 after the wrap at 256.
std::string ScrambleWithPython(const std::string& key, const std::string& plain) {
  std::string hexKey, out;
  // Unsigned, so a byte above 127 prints as its own two digits; a negative char would be widened
  // and print as "ff" after the cut.
  for (unsigned char c : key) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", c);
    hexKey += b;
  }
  // EXPECT and not ASSERT: the latter returns without a value and does not compile in a function
  // that returns a string.
  EXPECT_EQ(testkit::RunPython(kScrambler, {hexKey}, &out, plain), 0);
  std::string bytes;
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(out.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(BufText, ScrambledModuleTextsReadBackAsPlainText) {
  SetModuleTextKey(Cz("ŽluťoučkýKůňTe"));  // a test key of 14 letters
  std::string plain;
  for (int i = 0; i < 1000; ++i)
    plain += "*MODUL" + std::to_string(i) + Cz(";  popis položky č. ") + std::to_string(i) + "\r\n";
  // The text has to span several buffers, so the changing key must carry over from one refill to
  // the next.
  ASSERT_GT(plain.size(), 3u * kBufTextSize);
  // The key "\x80\x80" makes 128 + 128 wrap to 0 at the first step, which the algorithm replaces
  // by 1. "K" is the case where the next key byte is the byte itself.
  const std::vector<std::string> keys = {ModuleTextKey(), "K", "\x80\x80", std::string(40, 'k')};
  for (const std::string& key : keys) {
    // The reader below gets the full key of 40 letters, the script its first 32: the texts agree
    // only if the reader uses no more than those 32.
    std::string scrambled = ScrambleWithPython(key.substr(0, 32), plain);
    ASSERT_EQ(scrambled.size(), plain.size());
    ASSERT_NE(scrambled, plain);
    for (bool asFile : {true, false}) {
      SCOPED_TRACE(key + (asFile ? " file" : " memory"));
      ResetFailureState();
      // A NUL may appear in the scrambled bytes; reading stops only at a NUL
      // of the plain text.
      TextSource src;
      TBufTextFile& f = src.Open(asFile, scrambled, key);
      std::string got, l;
      while (!f.AtEndOfText()) {
        f.ReadTextLine(l);
        // ReadTextLine drops the line ends; the plain text has CR LF after every line, so adding
        // them again must restore it exactly.
        got += l + "\r\n";
      }
      EXPECT_EQ(got, plain);
      EXPECT_EQ(ErrorText, "");
    }
  }
  ResetKeySettings();
}

TEST(BufText, UnscrambleComesBeforeTheCodeTable) {
  testkit::TempDir dir;
  const std::string key = "TestKey";
  const std::string plain = "abc\r\nXYZ";
  testkit::WriteWholeFile(dir / "m.txt", ScrambleWithPython(key, plain));
  ResetFailureState();
  TBufTextFile f(dir / "m.txt", SwapCaseTable());
  f.SetBufScrambleKey(key);
  f.OpenBufFile(kBufModeReadOnly);
  std::string a, b;
  f.ReadTextLine(a);
  f.ReadTextLine(b);
  // The table swaps the case of the unscrambled letters. Applied first, it would change scrambled
  // bytes that happen to be letters, and they would no longer unscramble to the plain text.
  EXPECT_EQ(a + b, "ABCxyz");
}

// --- Writer ----------------------------------------------------------------------

TEST(BufText, WriterForms) {
  testkit::TempDir dir;
  const std::string name = dir / "w.txt";
  ResetFailureState();
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeRewrite);
    // The apostrophe is the quote character until another one is set; a quote inside the text is
    // doubled.
    f.PutQuotedLine("it's");
    f.SetBufQuoteChar('"');
    f.PutQuotedStr("a\"b");
    f.PutStr(" ");
    // The lowest 32-bit number is written as a difference because 2147483648 itself does not fit
    // an int.
    f.PutLong(-2147483647 - 1);
    f.PutStr(" ");
    f.PutFloat("0.2", 0.5L);
    f.PutLine("");
    // The long form does not cut at 255 characters.
    f.PutQuotedLongStr(std::string(300, 'q'));
  }
  EXPECT_EQ(testkit::ReadWholeFile(name),
            "'it''s'\r\n\"a\"\"b\" -2147483648 0.50\r\n\"" + std::string(300, 'q') + "\"");
  EXPECT_EQ(ErrorText, "");
}

TEST(BufText, LongOutputGoesOutInBlocks) {
  testkit::TempDir dir;
  const std::string name = dir / "big.txt";
  ResetFailureState();
  std::string expect;
  {
    TBufTextFile f(name);
    f.OpenBufFile(kBufModeRewrite);
    for (int i = 0; i < 5000; ++i) {
      std::string s = std::to_string(i) + std::string(static_cast<size_t>(i % 300), '.');
      f.PutLine(s);
      expect += s + "\r\n";
    }
    // One single call that carries more than several buffers can hold.
    std::string huge(30000, 'h');
    f.PutStr(huge);
    expect += huge;
  }
  EXPECT_EQ(testkit::ReadWholeFile(name), expect);
  EXPECT_EQ(ErrorText, "");
}

TEST(BufText, MemoryTextOverflow) {
  ResetFailureState();
  std::vector<char> block(8192);
  TBufTextFile f;
  f.InitBufMemText(static_cast<int32_t>(block.size()), block.data());
  f.OpenBufFile(kBufModeRewrite);
  // In a block of 8192 bytes 8191 characters fit; the next one is refused and the last byte
  // remains 0.
  f.PutStr(std::string(8191, 'm'));
  EXPECT_EQ(ErrorText, "");
  f.PutStr("z");
  EXPECT_EQ(ErrorText, Cz("Buffer přeplněn !"));
  EXPECT_EQ(f.IoResult(), 111);
  EXPECT_EQ(block[8191], 0);
  ResetFailureState();
}

// A block smaller than the buffer is never written past its end (ASan checks
// the exact allocation).
TEST(BufText, SmallMemoryBlockIsNotOverrun) {
  ResetFailureState();
  auto block = std::make_unique<char[]>(16);
  std::fill_n(block.get(), 16, '-');
  TBufTextFile f;
  f.InitBufMemText(16, block.get());
  f.OpenBufFile(kBufModeRewrite);
  f.PutStr("0123456789");
  // Ten and six bytes fill this block exactly and without an error; only the seventeenth is
  // refused, and it changes nothing in the block.
  f.PutStr("abcdef");
  EXPECT_EQ(ErrorText, "");
  f.PutStr("X");
  EXPECT_EQ(ErrorText, Cz("Buffer přeplněn !"));
  EXPECT_EQ(f.IoResult(), 111);
  EXPECT_EQ(std::string(block.get(), 16), "0123456789abcdef");
  ResetFailureState();
  f.CloseBufFile();
  // Written texts read back through a new object.
  TBufTextFile r;
  r.InitBufMemText(16, block.get());
  r.OpenBufFile(kBufModeReadOnly);
  std::string s;
  // The full block has no NUL in it, so the text ends at the size given to InitBufMemText.
  r.ReadTextLine(s);
  EXPECT_EQ(s, "0123456789abcdef");
}

// A memory text closed and opened again reads its block again, a scrambled
// one as the same plain text (its block was unscrambled in place), and one
// written is read back as written.
TEST(BufText, MemoryTextOpensAgainAfterClosing) {
  const std::string plain = "prvni\r\ndruhy\r\n";
  struct Case {
    const char* what;
    std::string key;
  };
  for (const Case& c : {Case{"plain", ""}, Case{"scrambled", "K"}}) {
    SCOPED_TRACE(c.what);
    ResetFailureState();
    std::string block = c.key.empty() ? plain : ScrambleWithPython(c.key, plain);
    // Declared after the block it points into, so it is destroyed before it.
    TBufTextFile f;
    f.InitBufMemText(static_cast<int32_t>(block.size()), block.data());
    f.SetBufScrambleKey(c.key);
    // In the scrambled case the second round finds the block already plain; unscrambling it again
    // would spoil it.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      f.OpenBufFile(kBufModeReadOnly);
      std::string got, line;
      while (!f.AtEndOfText()) {
        f.ReadTextLine(line);
        got += line + "\r\n";
      }
      EXPECT_EQ(got, plain);
      f.CloseBufFile();
    }
    EXPECT_EQ(ErrorText, "");
  }
  // Filled with zeros, so a NUL stands behind whatever is written.
  std::vector<char> block(64, 0);
  TBufTextFile w;
  w.InitBufMemText(static_cast<int32_t>(block.size()), block.data());
  w.OpenBufFile(kBufModeRewrite);
  w.PutStr("psano");
  w.CloseBufFile();
  w.OpenBufFile(kBufModeReadOnly);
  std::string s;
  w.ReadTextLine(s);
  EXPECT_EQ(s, "psano");
  EXPECT_EQ(ErrorText, "");
}

// On Linux /dev/full opens normally but fails each write for lack of space, which gives a write
// error on demand.
TEST(BufText, WriteFailureStopsTheWriter) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  ResetFailureState();
  TBufTextFile f("/dev/full");
  f.OpenBufFile(kBufModeReadWrite);
  ASSERT_EQ(ErrorText, "");
  f.PutStr("abc");
  // The three bytes may still be held in the buffer; the flush makes them reach the device.
  f.FlushBufFile();
  EXPECT_EQ(ErrorText, Cz("Chyba zápisu do souboru ~/dev/full~."));
  EXPECT_TRUE(f.WriteError());
  EXPECT_EQ(f.IoResult(), 101);
  // This clears the shared failure only. The write error belongs to the object and still holds, so
  // the next PutStr does nothing.
  ResetFailureState();
  f.PutStr("more");  // nothing while the write error is set
  EXPECT_EQ(ErrorText, "");
  f.CloseBufFile();
  ResetFailureState();
}

TEST(BufText, PrinterRefusesOutput) {
  ResetFailureState();
  TBufTextFile f("prn");
  EXPECT_TRUE(f.IsPrinter());
  f.OpenBufFile(kBufModeReadOnly);
  // The printer is put into writing mode even though reading was asked for.
  EXPECT_EQ(f.Mode(), kBufModeRewrite);
  EXPECT_EQ(ErrorText, "");
  f.PutLine("page");
  f.CloseBufFile();
  // Opening succeeds; the failure shows once the output has been put and the file closed.
  EXPECT_EQ(ErrorText, Cz("Tisk přerušen."));
  EXPECT_TRUE(f.WriteError());
  bool printerError = false, aborted = false;
  PrintRawBuffer("x", 1, nullptr, printerError, aborted);
  EXPECT_TRUE(printerError);
  EXPECT_TRUE(aborted);
  ResetFailureState();
}

// A granted lock also clears a failure text left from before, so the caller may test ErrorText
// right after the call.
TEST(BufText, NameLocksAreAlwaysGranted) {
  SetErrorText("left over");
  EXPECT_TRUE(TryLockFileName("a.tk3"));
  EXPECT_EQ(ErrorText, "");
  SetErrorText("left over");
  EXPECT_TRUE(LockFileNameWait("a.tk3", 30000));
  EXPECT_EQ(ErrorText, "");
  EXPECT_TRUE(LockFileName("a.tk3"));
  UnlockFileName("a.tk3");
}

// --- PutFloat ----------------------------------------------------------------------

std::string FloatText(std::string_view format, long double value) {
  // The zeroed block makes the result a C string. It is read without closing the writer, since a
  // memory text is written straight into its block; a refused format leaves it empty.
  std::vector<char> block(100, 0);
  TBufTextFile f;
  f.InitBufMemText(static_cast<int32_t>(block.size()), block.data());
  f.OpenBufFile(kBufModeRewrite);
  f.PutFloat(format, value);
  return std::string(block.data());
}

// The format is width and decimals. A positive width pads on the left, a negative one on the
// right, and without decimals given two are used. 0.125 becomes 0.13 and -0.005 becomes -0.01, but
// -0.001 loses its sign with its digits. Asked for 20 decimals, 1/3 comes with 18. 1E20 shows the
// exponent form, while a number of 18 digits is still written out.
TEST(BufText, PutFloatRoundsHalvesAwayFromZero) {
  ResetFailureState();
  struct Row {
    const char* format;
    long double value;
    const char* text;
  };
  const Row rows[] = {
      {"0.2", 0.125L, "0.13"},
      {"0.2", 0.5L, "0.50"},
      {"0.2", 2.675L, "2.68"},
      // The double nearest 2.675 lies below it, and its 18 digits say so.
      {"0.2", static_cast<long double>(2.675), "2.67"},
      {"0.2", -0.005L, "-0.01"},
      {"0.2", -0.001L, "0.00"},
      {"0.2", 0.0L, "0.00"},
      {"0.2", 999.995L, "1000.00"},
      {"0.0", 2.5L, "3"},
      {"0.0", -2.5L, "-3"},
      {"0.0", 0.4L, "0"},
      {"0.3", 1234567.0005L, "1234567.001"},
      {"10.2", 3.14159L, "      3.14"},
      {"-8.1", 2.25L, "2.3     "},
      {"", 1.0L, "1.00"},
      {"5", -1.0L, "-1.00"},
      {".1", 0.05L, "0.1"},
      {"0.20", 1.0L / 3, "0.333333333333333333"},
      {"0.2", 1e20L, "1E20"},
      {"0.2", -1.5e25L, "-1.5E25"},
      {"0.2", 123456789012345678.0L, "123456789012345678.00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    EXPECT_EQ(FloatText(r.format, r.value), r.text);
    EXPECT_EQ(ErrorText, "");
  }
  // Cut to 32 characters: the padding goes, the digits stay.
  EXPECT_EQ(FloatText("40.2", 1.5L), std::string(28, ' ') + "1.50");
}

// A refused format writes nothing, and the failure text quotes it. "123456.2" is refused although
// it has nothing but digits and one point in it.
TEST(BufText, PutFloatBadFormat) {
  for (const char* bad : {"a", "10.2f", "*", "1.2.3", "%5", "123456.2"}) {
    ResetFailureState();
    EXPECT_EQ(FloatText(bad, 1.0L), "");
    EXPECT_EQ(ErrorText, Cz("Špatný formát '") + bad + Cz("' při PutFloat !"));
  }
  ResetFailureState();
}

TEST(BufText, PutFloatIgnoresTheLocale) {
  testkit::TempDir dir;
  if (!testkit::UseCommaLocale(dir, LC_NUMERIC)) GTEST_SKIP() << "no locale with a decimal comma can be made";
  char probe[16];
  // The check needs this probe: if the locale did not take effect, the lines below would pass
  // without proving anything.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");  // the locale is really in force
  ResetFailureState();
  EXPECT_EQ(FloatText("0.2", 0.5L), "0.50");
  // A half in the fourth decimal: 1234.5625 goes away from zero to 1234.563, with a point whatever
  // the locale says.
  EXPECT_EQ(FloatText("0.3", -1234.5625L), "-1234.563");
  EXPECT_EQ(FloatText("0.2", 1e20L), "1E20");
  std::string text = "12.5;";
  TBufTextFile f;
  f.InitBufMemText(static_cast<int32_t>(text.size()), text.data());
  f.OpenBufFile(kBufModeReadOnly);
  EXPECT_EQ(f.ReadDecimalNumber(), 12.5L);
  EXPECT_EQ(ErrorText, "");
  // The locale holds for the whole process, so it is set back for the tests that follow.
  std::setlocale(LC_NUMERIC, "C");
}

// --- Descendants -------------------------------------------------------------------

// Delivers its own text through the four routines: the lexer must read it.
class UpperReader : public TBufTextFile {
 public:
  explicit UpperReader(std::string text) : text_(std::move(text)) {}
  // There is no file or block behind this reader, so there is nothing to fill.
  void FillBuffer() override {}
  // Keeps the rule of the base reader that a pending failure stops the reading.
  bool HasMoreChars() override { return ErrorText.empty() && pos_ < text_.size(); }
  char PeekChar() override { return HasMoreChars() ? Cp1250Upper(static_cast<unsigned char>(text_[pos_])) : 0; }
  char NextChar() override {
    char c = PeekChar();
    // The position moves only past a real character, so calls at the end keep returning 0 without
    // running on.
    if (c) ++pos_;
    return c;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// The reader is neither initialised nor opened; the lexer gets its characters through the replaced
// routines. The capitals in the results show that no call went round them.
TEST(BufText, DescendantRoutinesServeTheLexer) {
  ResetFailureState();
  UpperReader r("key = 'abc' 12;");
  std::string key, value;
  r.ReadKeyName(key);
  r.ReadApostrophStr(value);
  r.SkipWhiteSpace();
  EXPECT_EQ(key, "KEY");
  EXPECT_EQ(value, "ABC");
  EXPECT_EQ(r.ReadSignedLong(), 12);
  EXPECT_EQ(r.Look(), ';');
  EXPECT_EQ(ErrorText, "");
}

// Replacing only NextChar is enough to take the lexer off its inline path.
class CountingReader : public TBufTextFile {
 public:
  using TBufTextFile::TBufTextFile;
  char NextChar() override {
    ++taken;
    return TBufTextFile::NextChar();
  }
  int taken = 0;
};

TEST(BufText, ReplacingOneRoutineIsHonoured) {
  ResetFailureState();
  std::string text = "abc;";
  CountingReader r;
  r.InitBufMemText(static_cast<int32_t>(text.size()), text.data());
  r.OpenBufFile(kBufModeReadOnly);
  std::string s;
  r.ReadUntilChars(TByteSet(";"), s);
  EXPECT_EQ(s, "abc");
  // Three characters taken for "abc"; the ';' was only looked at. A lexer reading the buffer
  // directly would leave the count at 0.
  EXPECT_EQ(r.taken, 3);
}

// An include file read in between: the outer file goes on where it stopped.
class IncludingReader : public TBufTextFile {
 public:
  using TBufTextFile::ParkFile;
  using TBufTextFile::TBufTextFile;
  using TBufTextFile::TParkedFile;
  using TBufTextFile::UnparkFile;
};

TEST(BufText, ParkedFileGoesOnAfterAnInclude) {
  testkit::TempDir dir;
  std::string outer = std::string(9000, 'o') + "END";
  testkit::WriteWholeFile(dir / "outer.txt", outer);
  testkit::WriteWholeFile(dir / "inner.txt", "inner");
  ResetFailureState();
  IncludingReader r(dir / "outer.txt");
  r.OpenBufFile(kBufModeReadOnly);
  // Stops at 8170, inside the last 32 bytes of the first buffer, so the state to be parked
  // includes a buffer in the middle of its refill zone.
  for (int i = 0; i < 8170; ++i) ASSERT_EQ(r.NextChar(), 'o');
  // Parking must come before InitBufFile, because the same object is then used for the inner file.
  IncludingReader::TParkedFile parked = r.ParkFile();
  r.InitBufFile(dir / "inner.txt", nullptr);
  r.OpenBufFile(kBufModeReadOnly);
  std::string s;
  r.ReadTextLine(s);
  EXPECT_EQ(s, "inner");
  r.UnparkFile(std::move(parked));
  EXPECT_EQ(r.GetCharPos(), 8170);
  // 9000 less the 8170 taken leaves 830 letters and "END": nothing is lost or read twice across
  // the include.
  EXPECT_EQ(Rest(r), std::string(830, 'o') + "END");
  EXPECT_EQ(r.GetBufFileName(), dir / "outer.txt");
  EXPECT_EQ(ErrorText, "");
}

}  // namespace
