/*
 * Turns the text of a statement-code table into entries and looks codes up in them. A small lexer
 * walks the text once, skipping blanks before each token and counting lines; the parser asks it
 * for one token after another and gives up at the first that does not fit, by which time the lexer
 * has set the error text with file name and line. The functions after the parser need no lexer:
 * one cuts codes out of an identifier text, the other finds a code's part.
 */
#include "editor/kodqvo.h"

#include <cstdint>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

class TCodeLexer {
 public:
  TCodeLexer(std::string_view text, std::string_view fileName) : text_(text), fileName_(fileName) {}

  // Line ends are counted nowhere else, so a method that steps over one by itself would make the
  // reported line wrong.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\x1a') {
        break;
      }
      ++pos_;
    }
  }
  bool Fail(std::string_view utf8Message) {
    SetErrorText(NamedText(Cz("Chyba v souboru "), fileName_, Cz(" na řádce ")) + std::to_string(line_) +
                 " : " + Cz(utf8Message));
    return false;
  }
  bool Expect(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return Fail(std::string("Očekáván znak '") + c + "'");
    ++pos_;
    return true;
  }
  bool Count(long& n) {
    SkipBlanks();
    const size_t start = pos_;
    n = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      n = n * 10 + (text_[pos_] - '0');
      // An entry takes more than one character, so a count above the text's size cannot be met.
      // Testing after each digit also keeps n from overflowing: in a text of 20 characters "999"
      // stops at 99.
      if (n > long(text_.size())) return Fail("Počet položek je větší než soubor");
      ++pos_;
    }
    if (pos_ == start) return Fail("Očekáváno číslo");
    return true;
  }
  bool AnyChar() {
    SkipBlanks();
    if (pos_ >= text_.size()) return Fail("Neočekávaný konec souboru");
    ++pos_;
    return true;
  }
  bool Quoted(std::string& out, size_t max, std::string_view what) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '\'') return Fail("Očekáván text v apostrofech");
    const size_t start = ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '\'' && text_[pos_] != '\n') ++pos_;
    // The scan stops at a line end too, so a missing apostrophe is reported on its own line
    // instead of swallowing the next entries.
    if (pos_ >= text_.size() || text_[pos_] != '\'') return Fail("Text v apostrofech není ukončen");
    out.assign(text_.substr(start, pos_ - start));
    ++pos_;
    if (out.size() > max) return Fail(std::string(what) + " je delší než " + std::to_string(max) + " znaků");
    return true;
  }

 private:
  std::string_view text_, fileName_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

bool IsBarePartName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Without the cast, letters above 127 would be negative where char is signed and would count
    // as control characters.
    if (c == '/' || c == '\\' || c == ':' || uint8_t(c) < 32) return false;
  }
  return true;
}

bool ParseStatementCodeTable(std::string_view text, std::string_view fileName, std::vector<TStatementCode>& out) {
  // After a failure out still holds the entries before the fault, so the result decides whether it
  // may be used.
  out.clear();
  TCodeLexer lex(text, fileName);
  long count = 0;
  if (!lex.Count(count) || !lex.Expect(':')) return false;
  for (long i = 0; i < count; ++i) {
    TStatementCode e;
    if (!lex.AnyChar() || !lex.Expect(',') || !lex.Quoted(e.Code, kStatementCodeMax, "Kód výkazu") ||
        !lex.Expect(',') || !lex.Quoted(e.Part, kPartNameMax, "Jméno části výkazu") || !lex.Expect(';'))
      return false;
    if (!IsBarePartName(e.Part)) return lex.Fail("Nepřípustné jméno části výkazu");
    out.push_back(std::move(e));
  }
  return true;
}

std::vector<std::string> StatementCodesOf(std::string_view identText) {
  std::vector<std::string> codes;
  for (size_t i = 0; i < identText.size(); ++i) {
    if (identText[i] != '=') continue;
    size_t j = i + 1;
    while (j < identText.size() && identText[j] >= '0' && identText[j] <= '9') ++j;
    // "A=12,B=,C=3x" gives "12", "" and "3": an '=' without digits still adds a code, which keeps
    // the codes in step with the names.
    codes.emplace_back(identText.substr(i + 1, j - i - 1));
  }
  return codes;
}

std::string PartOfStatementCode(const std::vector<TStatementCode>& table, std::string_view code) {
  for (const auto& e : table)
    if (e.Code == code) return e.Part;
  return {};
}

}  // namespace qvo
