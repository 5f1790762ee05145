// The token readers of the buffered text file. Every reader reaches the
// characters through More/Look/Take, so a descendant's own character routines
// serve it too.
#include <algorithm>
#include <charconv>
#include <string>

#include "common/buftext.h"
#include "platform/textname.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

// Turns the character stream of a buffered text into tokens: lines, numbers, names, quoted strings
// and runs bounded by a byte set. Number and name readers look at a character first and take it
// only when it fits, so what ends a token is left for the next call. Some of the collecting
// readers first try a block-wise run over the buffer, and fall back to single characters when a
// descendant has replaced the character routines. Errors meet in ErrorText, where the first one
// stays; once it is set the base routines deliver 0 and the loops end by themselves. Failure
// values such as 255 or 65535 are legal results too, so a caller must test ErrorText to tell them
// apart.
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kEOF = 26;  // ^Z, the old end-of-text mark

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// The 0 that Look gives at the end also yields -1, so callers need no separate end test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Surplus characters are dropped silently; the caller has already taken them, so reading still
// goes on behind the whole token.
void AppendShort(std::string& s, char c) {
  if (s.size() < kMaxShortString) s.push_back(c);
}

}  // namespace

// Call only after OwnCharRoutines() said true: it reads buffer_ directly and would bypass a
// descendant's own routines.
template <class Keep, class Sink>
void TBufTextFile::TakeRun(Keep keep, Sink sink) {
  // Output held in the buffer is no input (nothing here writes, so once).
  if ((wroteData_ || (mode_ >= kBufModeRewrite && isFile_)) && !ReadAfterOutput()) return;
  for (;;) {
    if (!ErrorText.empty()) return;
    // Characters before the refill margin are taken without a refill.
    const int32_t end = isFile_ && !atEnd_ ? bytesHeld_ - kBufLookAhead : bytesHeld_;
    // With 8192 bytes held, end is 8160: positions up to 8159 go in one run, and at 8160 LookFast
    // meets the refill condition (8160 + 32 >= 8192). With 32 bytes or fewer held and more of the
    // file to come, this branch is skipped.
    if (readPos_ < end) {
      const unsigned char* first = buffer_ + readPos_;
      const unsigned char* p = first;
      const unsigned char* stop = buffer_ + end;
      while (p < stop && *p != 0 && keep(*p)) ++p;
      const int32_t n = static_cast<int32_t>(p - first);
      if (n > 0) {
        // The sink gets a pointer into the buffer itself, so it must use the bytes now; a later
        // refill may overwrite them.
        sink(reinterpret_cast<const char*>(first), static_cast<size_t>(n));
        readPos_ += n;
        absPos_ += n;
        lastChar_ = p[-1];
      }
      // Stopping short of the margin means a refused character or a NUL. Otherwise the run merely
      // reached the margin, and the next pass goes on from there.
      if (p < stop) return;
      continue;
    }
    // At the margin or the last bytes: one character the ordinary way.
    char c = LookFast();
    if (c == 0 || !keep(static_cast<unsigned char>(c))) return;
    TakeFast();
    sink(&c, 1);
  }
}

void TBufTextFile::SkipChar() {
  if (Take() == kLF) ++line_;
}

// Ends at the end of the text as well, because the 0 from Look is none of these characters.
void TBufTextFile::SkipWhiteSpace() {
  for (;;) {
    char c = Look();
    if (c != 9 && c != kLF && c != kCR && c != kEOF && c != ' ') return;
    SkipChar();
  }
}

void TBufTextFile::SkipUntilChars(const TByteSet& set) {
  if (OwnCharRoutines()) {
    TakeRun([&](unsigned char c) { return !set.Has(c); },
            [&](const char* p, size_t n) {
              // A run bypasses SkipChar, so its line feeds are counted here.
              for (size_t i = 0; i < n; ++i) line_ += p[i] == kLF;
            });
    return;
  }
  for (;;) {
    char c = Look();
    if (c == 0 || set.Has(c)) return;
    SkipChar();
  }
}

// Only CR ends a line. A LF before it is dropped without counting: "ab", LF, "cd", CR, LF gives
// "abcd" and raises line_ by one. Characters past the length limit are still taken, so the next
// call starts at the next line.
void TBufTextFile::ReadTextLine(std::string& line) {
  line.clear();
  const bool fast = OwnCharRoutines();
  for (;;) {
    if (fast) {
      TakeRun([](unsigned char c) { return c != kCR && c != kLF && c != kEOF; },
              [&](const char* p, size_t n) {
                if (line.size() < kMaxShortString) line.append(p, std::min(n, kMaxShortString - line.size()));
              });
    }
    char c = Take();
    // A last line without CR is returned as collected. An empty result may thus be an empty line
    // or the end; the caller tells them apart with More().
    if (c == 0) return;
    if (c == kCR) break;
    if (c == kLF || c == kEOF) continue;
    AppendShort(line, c);
  }
  char c = Look();
  if (c == kLF) {
    Take();
    ++line_;
  } else if (c == kEOF) {
    Take();
  }
  // Taking an end mark behind CR LF here keeps it from showing up as one more, empty line.
  if (Look() == kEOF) Take();
}

void TBufTextFile::ReadPrintableChars(int32_t n, std::string& text) {
  text.clear();
  for (int32_t i = 0; i < n; ++i) {
    char c = Look();
    // The cast matters where char is signed: bytes from 128 up would be negative and stop the
    // reading. The 0 at the end stops it too.
    if (static_cast<unsigned char>(c) < 32) return;
    Take();
    AppendShort(text, c);
  }
}

int32_t TBufTextFile::ReadSignedLong() {
  if (!ErrorText.empty()) return 65535;
  bool negative = false;
  char c = Look();
  if (c == '+' || c == '-') {
    negative = c == '-';
    Take();
  }
  int64_t value = 0;
  bool any = false, overflow = false;
  while (IsDigit(c = Look())) {
    Take();
    any = true;
    if (!overflow) {
      value = value * 10 + (c - '0');
      // The limit is one above the largest positive value so that -2147483648 can be read; the
      // test after the loop refuses 2147483648 without a minus. After an overflow the value stands
      // still while the remaining digits are taken.
      if (value > int64_t{2147483648}) overflow = true;
    }
  }
  if (!negative && value > int64_t{2147483647}) overflow = true;
  if (!any || overflow || !ErrorText.empty()) {
    ReportTextError(true);
    return 65535;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

long double TBufTextFile::ReadDecimalNumber() {
  static constexpr TByteSet kNumberChars("+-.0123456789Ee");
  std::string text;
  for (char c; (c = Look()) != 0 && kNumberChars.Has(c);) {
    Take();
    AppendShort(text, c);
  }
  // Locale-free: the text must be one number as a whole.
  const char* first = text.data();
  const char* last = first + text.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  long double value = 0;
  // from_chars accepts a minus itself, so without this test "+-5" would pass as a number.
  bool ok = first != last && *first != '+' && *first != '-';
  if (ok) {
    auto r = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be used up: "1.2.3" converts only as far as "1.2" and is therefore
    // refused.
    ok = r.ec == std::errc() && r.ptr == last;
  }
  if (!ok) {
    std::string message;
    FormatTextError(Cz("očekáváno desetinné číslo"), message);
    SetTextError(message);
    return 0;
  }
  return negative ? -value : value;
}

bool TBufTextFile::ReadDecimalUpTo(uint32_t max, uint32_t& value) {
  value = 0;
  bool any = false, overflow = false;
  for (char c; IsDigit(c = Look());) {
    Take();
    any = true;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > max) {
      overflow = true;
      // Holds the running value at max + 1 however many digits follow; the flag keeps the failure.
      // For max 255, "2569" reaches 256, then 2569, and is set back to 256.
      value = max + 1;
    }
  }
  return !ReportTextError(!any || overflow);
}

uint8_t TBufTextFile::ReadDecimalByte() {
  uint32_t value;
  return ReadDecimalUpTo(255, value) ? static_cast<uint8_t>(value) : 255;
}

uint16_t TBufTextFile::ReadDecimalWord() {
  uint32_t value;
  return ReadDecimalUpTo(65535, value) ? static_cast<uint16_t>(value) : 65535;
}

uint8_t TBufTextFile::ReadHexByte() {
  int high = HexValue(Look());
  if (high < 0) {
    ReportTextError(true);
    return 255;
  }
  Take();
  int low = HexValue(Look());
  if (low < 0) {
    ReportTextError(true);
    // After "4G" the result is 4 with the error set; the 4 is taken and the G is not.
    return static_cast<uint8_t>(high);
  }
  Take();
  return static_cast<uint8_t>(high * 16 + low);
}

// At most 8 digits are asked for, which just fill 32 bits. With maxDigits 4, "12345" takes 1234,
// sees the 5 and fails.
bool TBufTextFile::ReadHexDigits(int maxDigits, uint32_t& value) {
  value = 0;
  int digits = 0;
  for (int d; digits < maxDigits && (d = HexValue(Look())) >= 0; ++digits) {
    Take();
    value = value * 16 + static_cast<uint32_t>(d);
  }
  // A further digit is an error too: the number is longer than allowed.
  return !ReportTextError(digits == 0 || HexValue(Look()) >= 0);
}

uint16_t TBufTextFile::ReadHexWord() {
  uint32_t value;
  return ReadHexDigits(4, value) ? static_cast<uint16_t>(value) : 65535;
}

// FFFFFFFF is a legal -1, the same value as a failure.
int32_t TBufTextFile::ReadHexLong() {
  uint32_t value;
  return ReadHexDigits(8, value) ? static_cast<int32_t>(value) : -1;
}

bool TBufTextFile::ReadYesNo() {
  char c = AsciiUpper(Look());
  if (c == 'A' || c == 'Y') {
    Take();
    return true;
  }
  if (c == 'N') {
    Take();
    return false;
  }
  ReportTextError(true);
  return false;
}

void TBufTextFile::ReadLetterName(std::string& name) {
  name.clear();
  for (char c; (c = Look()) != 0 && (IsAsciiLetter(c) || IsDigit(c));) {
    Take();
    AppendShort(name, AsciiUpper(c));
  }
  // The check comes after collecting, so "9AB" is taken as a whole and then refused.
  if (name.empty() || !IsAsciiLetter(name[0])) {
    name.clear();
    SetTextError(Cz("Jméno musí začínat písmenem."));
  }
}

void TBufTextFile::ReadIdentifier(std::string& name) {
  name.clear();
  for (char c; (c = Look()) != 0 && (IsAsciiLetter(c) || IsDigit(c) || c == '_');) {
    Take();
    AppendShort(name, AsciiUpper(c));
  }
}

// An empty key is not reported here. White space includes line ends, so "=" may stand on a later
// line. ExpectLiteral wants at least one character behind the "=".
void TBufTextFile::ReadKeyName(std::string& key) {
  key.clear();
  for (char c; (c = Look()) != 0 && (IsAsciiLetter(c) || IsDigit(c) || c == '-' || c == '_');) {
    Take();
    AppendShort(key, c);
  }
  SkipWhiteSpace();
  ExpectLiteral("=");
  SkipWhiteSpace();
}

void TBufTextFile::ReadQuoted(char quote, std::string& text, size_t limit, bool hex) {
  text.clear();
  // Take gives 0 at the end of the text, so a zero quote would match there; it is refused.
  if (Take() != quote || quote == 0) {
    ReportTextError(true);
    return;
  }
  auto add = [&](char c) {
    if (text.size() < limit) text.push_back(c);
  };
  for (;;) {
    char c = Take();
    if (c == 0) {  // the text ended (or failed) before the closing quote
      text.clear();
      ReportTextError(true);
      return;
    }
    if (c == quote) {
      // A quote followed by another is data: 'it''s' gives it's. Any other next character, or the
      // end, closes the string.
      if (Look() != quote) return;
      Take();
      add(quote);
      continue;
    }
    if (hex) {
      if (c == '$') {
        if (Look() == '$') {
          Take();
          add('$');
        } else {
          uint8_t b = ReadHexByte();
          // ErrorText is tested and not the value, since "$FF" legally gives 255.
          if (!ErrorText.empty()) {
            text.clear();
            return;
          }
          add(static_cast<char>(b));
        }
        continue;
      }
    } else if (c == kCR || c == kLF || c == kEOF) {
      text.clear();
      SetTextError(Cz("Řetězec v apostrofech nesmí přesahovat řádku"));
      return;
    }
    add(c);
  }
}

void TBufTextFile::ReadQuotedStr(char quote, std::string& text) { ReadQuoted(quote, text, kMaxShortString, false); }
void TBufTextFile::ReadApostrophStr(std::string& text) { ReadQuotedStr('\'', text); }
void TBufTextFile::ReadDoubleQuotedStr(std::string& text) { ReadQuotedStr('"', text); }
void TBufTextFile::ReadQuotedLongStr(char quote, std::string& text) {
  ReadQuoted(quote, text, std::string::npos, false);
}
void TBufTextFile::ReadApostrophLongStr(std::string& text) { ReadQuotedLongStr('\'', text); }
void TBufTextFile::ReadQuotedHexStr(char quote, std::string& text) { ReadQuoted(quote, text, std::string::npos, true); }
void TBufTextFile::ReadApostrophHexStr(std::string& text) { ReadQuotedHexStr('\'', text); }

void TBufTextFile::ExpectLiteral(std::string_view literal) {
  for (char want : literal) {
    // The character is taken before it is compared, so a mismatch is already consumed when the
    // error is reported.
    if (Take() != want) {
      ReportTextError(true);
      return;
    }
  }
  CheckPrematureEnd();
}

void TBufTextFile::ReadUntilChars(const TByteSet& set, std::string& text) {
  text.clear();
  if (OwnCharRoutines())
    TakeRun([&](unsigned char c) { return !set.Has(c); },
            [&](const char* p, size_t n) {
              if (text.size() < kMaxShortString) text.append(p, std::min(n, kMaxShortString - text.size()));
            });
  // Does the work when the routines are replaced; after a run it ends at once, as the next
  // character is refused or 0.
  for (char c; (c = Look()) != 0 && !set.Has(c);) {
    Take();
    AppendShort(text, c);
  }
}

void TBufTextFile::ReadWhileChars(const TByteSet& set, std::string& text) {
  text.clear();
  if (OwnCharRoutines())
    TakeRun([&](unsigned char c) { return set.Has(c); },
            [&](const char* p, size_t n) {
              if (text.size() < kMaxShortString) text.append(p, std::min(n, kMaxShortString - text.size()));
            });
  for (char c; (c = Look()) != 0 && set.Has(c);) {
    Take();
    AppendShort(text, c);
  }
}

void TBufTextFile::ReadUntilCharsLong(const TByteSet& set, bool takeDelimiter, std::string& text) {
  text.clear();
  if (OwnCharRoutines())
    TakeRun([&](unsigned char c) { return !set.Has(c); }, [&](const char* p, size_t n) { text.append(p, n); });
  for (char c; (c = Look()) != 0 && !set.Has(c);) {
    Take();
    text.push_back(c);
  }
  // With the delimiter taken, the text must go on behind it, so a delimiter as the very last
  // character is an error. Left in place, it satisfies the check itself.
  if (takeDelimiter) Take();
  CheckPrematureEnd();
}

bool TBufTextFile::CheckPrematureEnd() {
  // Look also gives 0 while an error is set; the result is then true and the earlier text stays.
  if (Look() != 0) return false;
  if (isFile_)
    SetTextError(NamedText(Cz("Předčasný konec souboru "), GetBufFileName(), "."));
  else
    SetTextError(Cz("Předčasný konec textu."));
  return true;
}

// Hands the condition back, so a caller can test and report in one expression. The line named is
// the one reached when the error is noticed.
bool TBufTextFile::ReportTextError(bool condition) {
  if (condition) {
    if (isFile_)
      SetTextError(NamedText(Cz("Chyba v souboru "), GetBufFileName(), Cz(" na řádce ") + std::to_string(line_) + "."));
    else
      SetTextError(Cz("Chyba v textu na řádce ") + std::to_string(line_) + ".");
  }
  return condition;
}

// Only builds the text; ReadDecimalNumber passes it on to SetTextError.
void TBufTextFile::FormatTextError(std::string_view message, std::string& text) const {
  // The reason comes last and must survive the 255-byte cut of a failure
  // text: a long file name gives up its middle instead.
  if (isFile_) {
    std::string after = Cz(" na řádce ") + std::to_string(line_) + " : ";
    after.append(message);
    text = NamedText(Cz("Chyba v souboru "), GetBufFileName(), after);
  } else {
    text = Cz("Chyba v textu na řádce ") + std::to_string(line_) + " : ";
    text.append(message);
  }
}

}  // namespace qvo
