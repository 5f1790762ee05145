/*
 * Reads and writes text files of nested sections, in which lines starting with '@' are directives
 * and records end with CR LF. FindSection goes forward to a section while ReadSectionDirective
 * keeps level and sectionPaths up to date; then ReadSectionField delivers the fields and
 * NextSectionRecord steps to the next record, until ENDSECTION sets sectionEnded. The writing
 * methods produce the same format and share atRecordStart with the reader. Failures are left in
 * ErrorText, which the reading methods test before they go on.
 */
#include "common/sectfile.h"

#include <algorithm>

#include "common/memtab.h"
#include "platform/cp1250.h"

namespace qvo {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// A content line holds 73 or 74 escaped characters: it is closed after the
// escaped character that brings it to at least 73.
constexpr size_t kContentLineFill = 73;

bool IsBlank(char c) { return c == ' '; }

}  // namespace

// "A.B" gives two parts, "A..B" three with an empty one in the middle, and an empty name one empty
// part. Characters beyond kSectionPartLength are dropped without a failure; too many parts give
// false.
bool SplitSectionName(std::string_view name, TSectionPath& path) {
  path = TSectionPath{};
  std::string part;
  int32_t count = 0;
  bool fits = true;
  auto endPart = [&] {
    if (count < kSectionMaxParts)
      path.parts[size_t(count++)] = part;
    else
      fits = false;
    part.clear();
  };
  for (char c : name) {
    if (c == '.')
      endPart();
    else if (part.size() < kSectionPartLength)
      part.push_back(c);
  }
  endPart();  // the '.' added at the end
  path.count = count;
  return fits;
}

// A "*" as last part matches any rest, even none: "A.*" fits "A" and "A.B.C". Elsewhere it stands
// for one part. The comparison is exact, so callers bring both names to upper case first.
bool MatchSectionName(const TSectionPath& path, const TSectionPath& pattern) {
  if (pattern.count <= 0) return false;
  const int32_t positions = std::max(path.count, pattern.count);
  for (int32_t i = 0; i < positions; ++i) {
    if (i >= pattern.count) {
      if (pattern.parts[size_t(pattern.count - 1)] != "*") return false;
      continue;
    }
    const std::string& want = pattern.parts[size_t(i)];
    if (want == "*") {
      if (i == pattern.count - 1) return true;
      continue;
    }
    if (i >= path.count) return false;
    const std::string& have = path.parts[size_t(i)];
    const size_t star = want.find('*');
    // Text before the star must begin the part: "BC*" fits "BCD" but not "B". What follows the
    // star within the part is not compared.
    if (star == std::string::npos) {
      if (want != have) return false;
    } else if (have.size() < star || have.compare(0, star, want, 0, star) != 0) {
      return false;
    }
  }
  return true;
}

TSectionFile::TSectionFile(std::string_view name, const unsigned char* codeTable) {
  InitSectionFile(name, codeTable);
}

TSectionFile::~TSectionFile() { FreeCallerBlocks(); }

// Sets the block pointers to null without freeing them, so FreeCallerBlocks has to run first, as
// in InitSectionFile.
void TSectionFile::ResetSectionState() {
  atRecordStart = true;
  sectionEnded = false;
  recordEndSeen = false;
  codePage = 0;
  level = 0;
  for (auto& p : sectionPaths) p = TSectionPath{};
  soughtPath = TSectionPath{};
  callerBlock1 = nullptr;
  callerCount1 = 0;
  callerBlock2 = nullptr;
  callerValue = 0;
}

void TSectionFile::InitSectionFile(std::string_view name, const unsigned char* codeTable) {
  FreeCallerBlocks();
  InitBufFile(name, codeTable);
  ResetSectionState();
}

void TSectionFile::FreeCallerBlocks() {
  if (callerBlock1) MemTabFree(&callerBlock1);
  if (callerBlock2) MemTabFree(&callerBlock2);
  // Null pointers make a second call harmless, as when the destructor follows DoneSectionFile.
  callerBlock1 = nullptr;
  callerBlock2 = nullptr;
}

void TSectionFile::DoneSectionFile() {
  FreeCallerBlocks();
  CloseBufFile();
}

// The directive's line has been read by the time the error is found, so the line number is set
// back while the message is formatted and restored afterwards.
void TSectionFile::DirectiveError(int32_t line, const std::string& message) {
  const int32_t now = Line();
  SetLine(line);
  std::string text;
  FormatTextError(message, text);
  SetLine(now);
  SetErrorText(text);
}

// Reads one whole line and carries out its directive: "@SECTION 1 A.B" gives the number 1 and the
// name "A.B". On an error word may already be set, so callers must test ErrorText first.
void TSectionFile::ReadSectionDirective(std::string& word) {
  ErrorText.clear();
  word.clear();
  const int32_t directiveLine = Line();
  std::string text;
  ReadTextLine(text);
  if (!ErrorText.empty()) return;

  // '@', a word up to the first blank, optionally a number, optionally a name.
  size_t pos = text.empty() || text[0] != '@' ? 0 : 1;
  const size_t wordStart = pos;
  while (pos < text.size() && !IsBlank(text[pos])) ++pos;
  const std::string directive = text.substr(wordStart, pos - wordStart);
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  int64_t number = 0;
  // A sign counts only with a digit behind it; otherwise it stays and becomes the start of the
  // name.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    const size_t after = pos + 1;
    if (after < text.size() && text[after] >= '0' && text[after] <= '9') {
      negative = text[pos] == '-';
      pos = after;
    }
  }
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // The limit keeps a long run of digits from overflowing the 64-bit number.
    number = std::min<int64_t>(number * 10 + (text[pos] - '0'), int64_t(1) << 40);
    ++pos;
  }
  if (negative) number = -number;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  const size_t nameStart = pos;
  while (pos < text.size() && !IsBlank(text[pos])) ++pos;
  const std::string name = text.substr(nameStart, pos - nameStart);

  if (directive == "CODEPAGE") {
    word = "CODEPAGE";
    codePage = int16_t(number);
  } else if (directive == "SECTION") {
    word = "SECTION";
    if (level >= kSectionMaxLevel) {
      DirectiveError(directiveLine, Cz("Příliš vysoká úroveň vnoření sekcí !"));
    } else if (name.empty()) {
      DirectiveError(directiveLine, Cz("Chybějící jméno sekce."));
    } else if (number < 0) {
      DirectiveError(directiveLine, Cz("Špatné číslo sekce ") + name + ".");
    } else if (number != int64_t(level) + 1) {
      // A section must be numbered one deeper than the open ones: with level 1 only "@SECTION 2"
      // is accepted.
      DirectiveError(directiveLine, Cz("Špatná úroveň vnoření sekce ") + name + ".");
    } else {
      TSectionPath path;
      if (!SplitSectionName(Cp1250UpperStr(name), path)) {
        // The path holds 10 parts; a longer name is refused, not cut.
        DirectiveError(directiveLine, Cz("Příliš mnoho částí jména sekce ") + name + ".");
        return;
      }
      // The innermost open section is therefore at sectionPaths[level - 1], where FindSection
      // looks for it.
      sectionPaths[level] = path;
      ++level;
    }
    return;
  } else if (directive == "ENDSECTION") {
    word = "ENDSECTION";
    if (level == 0) {
      DirectiveError(directiveLine, Cz("ENDSECTION na 0-té úrovni vnoření !"));
      return;
    }
    --level;
  } else {
    // Every other word counts as a comment, also a directive in lower case.
    word = "COMMENT";
  }
  atRecordStart = true;
  recordEndSeen = false;
}

// Stops at the end of the text or after a CR; the line count goes up only when an LF follows it.
void TSectionFile::SkipLine() {
  for (char c; (c = Look()) != 0;) {
    Take();
    if (c == kCR) {
      if (Look() == kLF) {
        Take();
        SetLine(Line() + 1);
      }
      return;
    }
  }
}

// Searches from the present position onwards and does not go back to the start. Directives passed
// on the way are carried out, so a wrong nesting level in an earlier section ends the search with
// its error.
void TSectionFile::FindSection(std::string_view pattern) {
  ErrorText.clear();
  const std::string upper = Cp1250UpperStr(pattern);
  if (!SplitSectionName(upper, soughtPath)) {
    SetErrorText(Cz("Příliš mnoho částí jména sekce ") + upper + ".");
    return;
  }
  while (More() && ErrorText.empty()) {
    if (Look() != '@') {
      SkipLine();
      continue;
    }
    std::string word;
    ReadSectionDirective(word);
    if (!ErrorText.empty()) return;
    if (word == "SECTION" && MatchSectionName(sectionPaths[size_t(level - 1)], soughtPath)) {
      atRecordStart = true;
      recordEndSeen = false;
      sectionEnded = false;
      return;
    }
  }
  if (ErrorText.empty()) SetErrorText(Cz("Sekce ") + upper + Cz(" nenalezena !"));
}

// The caller reads fields until kind is kFieldRecordEnd, then calls NextSectionRecord. The same
// kind comes back after ENDSECTION and after an error, so sectionEnded and ErrorText tell these
// apart.
void TSectionFile::ReadSectionField(std::string& value, size_t capacity, int& kind) {
  value.clear();
  kind = kFieldRecordEnd;
  if (sectionEnded || !ErrorText.empty()) return;
  if (atRecordStart) {
    while (Look() == '@') {
      std::string word;
      ReadSectionDirective(word);
      if (!ErrorText.empty()) return;
      if (word == "ENDSECTION") {
        sectionEnded = true;
        return;
      }
    }
    // Only the first field of a record can be a directive: a later value
    // that begins with '@' is data, even after a comment line.
    atRecordStart = false;
  }
  char c = Look();
  if (c == 0) {
    // A text that ends inside a section: tell the caller instead of handing
    // out empty fields for ever.
    CheckPrematureEnd();
    return;
  }
  if (c == kCR) {
    // A '|' just before the CR still owes one empty last field: "a|" gives "a", then an empty
    // field, then the record end. After "a" alone, recordEndSeen is already set and the record end
    // follows at once.
    if (!recordEndSeen) {
      kind = kFieldEmpty;
      recordEndSeen = true;
    }
    return;
  }
  if (c == '|') {
    Take();
    kind = kFieldEmpty;
    return;
  }
  kind = kFieldText;
  // Characters beyond capacity are consumed but not kept, so the position still ends at the next
  // field.
  auto keep = [&](char ch) {
    if (value.size() < capacity) value.push_back(ch);
  };
  while ((c = Look()) != 0) {
    // The CR is left unread, because NextSectionRecord expects to find it.
    if (c == kCR) {
      recordEndSeen = true;
      break;
    }
    Take();
    if (c == '|') break;
    if (c != '^') {
      keep(c);
      continue;
    }
    const char next = Look();
    if (next == '^' || next == '|') {
      Take();
      keep(next);
    } else if (next == 0 || next == kCR) {
      keep('^');  // a caret at the end stands for itself; the record end stays
    } else if (breakEscapes && (next == 'r' || next == 'n' || next == '0')) {
      Take();
      keep(next == 'r' ? '\r' : next == 'n' ? '\n' : '\0');
    } else {
      // An unknown escape keeps both characters; without breakEscapes "^n" also stays as it is.
      Take();
      keep('^');
      keep(next);
    }
  }
}

// Must be called with the CR next, that is after all fields were read. Setting atRecordStart lets
// the next field read take directives again.
void TSectionFile::NextSectionRecord() {
  if (ReportTextError(Look() != kCR)) return;
  Take();
  if (ReportTextError(Look() != kLF)) return;
  SkipChar();
  atRecordStart = true;
  recordEndSeen = false;
}

// The separator goes before each field but the first of a record. With kFieldTextBreaks, "a|b" and
// an LF are written as "a^|b^n", which the reader undoes only with breakEscapes set. Other kinds
// are written unescaped, so their value must not contain '|' or '^'.
void TSectionFile::WriteSectionField(std::string_view value, int kind) {
  std::string out;
  if (atRecordStart)
    atRecordStart = false;
  else
    out.push_back('|');
  if (kind == kFieldText || kind == kFieldTextBreaks) {
    out.reserve(out.size() + value.size() + value.size() / 8 + 1);
    for (char c : value) {
      if (kind == kFieldTextBreaks && (c == '\r' || c == '\n' || c == '\0')) {
        // A zero byte too: the reader takes it for the end of the text.
        out.push_back('^');
        out.push_back(c == '\r' ? 'r' : c == '\n' ? 'n' : '0');
        continue;
      }
      if (c == '^' || c == '|') out.push_back('^');
      out.push_back(c);
    }
  } else {
    out.append(value);
  }
  // The writer takes any length, so a long escaped value is never cut.
  PutStr(out);
}

void TSectionFile::EndSectionRecord() {
  PutStr("\r\n");
  atRecordStart = true;
}

// A control byte becomes a backslash and the character 64 higher: LF (10) is written as "\J". Both
// characters are added before the length test, so no pair is split between two lines.
void TSectionFile::AddContentChar(std::string& line, char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 32) {
    line.push_back('\\');
    line.push_back(char(u + 64));
  } else if (c == '\\') {
    line.append("\\\\");
  } else {
    line.push_back(c);
  }
  if (line.size() >= kContentLineFill) FlushContentLine(line);
}

void TSectionFile::FlushContentLine(std::string& line) {
  if (line.empty()) return;
  std::string out;
  out.reserve(line.size() + 5);
  // The leading blank keeps content that begins with '@' from being read as a directive.
  out.push_back(' ');
  out.append(line);
  out.append("\\0\r\n");
  PutStr(out);
  line.clear();
}

// The parameter level hides the member of the same name, so the nesting state of the reader is
// neither used nor changed.
void TSectionFile::WriteFileSection(int level, std::string_view name, std::string_view fileName,
                                    std::string_view firstText) {
  // Opened only for reading: the embedded file is never changed.
  TBufTextFile source(fileName, nullptr);
  // Opened before the first output, so a file that cannot be opened leaves no begun section
  // behind.
  source.OpenBufFile(kBufModeReadOnly);
  if (!ErrorText.empty()) return;
  PutStr("\r\n");
  PutStr("@SECTION " + std::to_string(level) + " ");
  PutStr(name);
  PutStr("\r\n");
  PutStr(" ");
  // No line end is added: content follows directly unless firstText ends with one.
  PutStr(firstText);
  std::string line;
  // Byte by byte to the file's end: a zero byte is content here (escaped
  // as every control byte is), not the end of a text.
  for (char c; ErrorText.empty() && source.TakeByte(c);) AddContentChar(line, c);
  // Writes the last, partly filled line; it does nothing when the content ended exactly with a
  // full one.
  FlushContentLine(line);
  source.CloseBufFile();
  PutStr("@ENDSECTION\r\n");
}

// Writes text from memory in the content lines of WriteFileSection, without section directives,
// and stops at the first error.
void TSectionFile::WriteEscapedLines(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (!ErrorText.empty()) return;
    AddContentChar(line, c);
  }
  if (ErrorText.empty()) FlushContentLine(line);
}

}  // namespace qvo
