// The sectioned exchange text: the format of export data files, backups and
// the lists they carry. Named sections ("@SECTION level a.b.c" …
// "@ENDSECTION", nested up to 10 levels) hold records whose fields are
// separated by '|', with '^' escaping; whole text files are embedded as
// escaped content lines.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/buftext.h"

namespace qvo {

constexpr int kSectionMaxLevel = 10;       // nesting levels
constexpr int kSectionMaxParts = 10;       // dotted parts of a section name
constexpr size_t kSectionPartLength = 20;  // characters kept of each part

// Field kinds of the readers and writers.
enum : int {
  kFieldRecordEnd = 0,  // the record's end (or nothing read)
  kFieldEmpty = 1,      // an empty field
  kFieldPlain = 3,      // a value written as it is (numbers)
  kFieldText = 4,       // a value (escaped or quoted where the format says)
  // Written only: a text escaped as kFieldText, and its CR, LF and zero
  // bytes as "^r", "^n" and "^0", so that line breaks and zero bytes inside
  // a value survive (a reader with BreakEscapes set reads them back).
  kFieldTextBreaks = 5,
};

// A dotted section name: the count of parts and the parts.
struct TSectionPath {
  int32_t count = 0;
  std::array<std::string, kSectionMaxParts> parts;
};

// Splits Name at every '.' (a '.' is added at its end first) into parts cut
// to 20 characters, empty parts kept. False when the name has more than 10
// parts; Path then holds the first 10.
bool SplitSectionName(std::string_view name, TSectionPath& path);

// Pattern parts match path parts position by position: "*" matches any one
// part, and all remaining ones when it is the pattern's last part; a part
// holding '*' matches a path part that begins with the characters before the
// '*'; other parts must be equal. A pattern of no parts matches nothing.
bool MatchSectionName(const TSectionPath& path, const TSectionPath& pattern);

class TSectionFile : public TBufTextFile {
 public:
  TSectionFile() = default;
  // InitSectionFile.
  TSectionFile(std::string_view name, const unsigned char* codeTable);
  // Frees the caller blocks (DoneSectionFile); the base closes the file.
  ~TSectionFile() override;

  // InitBufFile, then the section state from the start.
  void InitSectionFile(std::string_view name, const unsigned char* codeTable);
  // Frees the caller blocks, then CloseBufFile.
  void DoneSectionFile();

  // Reads the directive line that starts at the next character ('@') and
  // applies it. Word: "CODEPAGE", "SECTION", "ENDSECTION" or "COMMENT".
  // Empties ErrorText first; failures name the file and the line.
  void ReadSectionDirective(std::string& word);

  // Reads on to the first section whose name matches Pattern (dotted, with
  // "*" parts, case ignored). Empties ErrorText first; at the end of the text
  // "Sekce <PATTERN> nenalezena !".
  void FindSection(std::string_view pattern);

  // The next field of the current record: Kind 4 with the unescaped value
  // (at most Capacity characters kept), 1 for an empty field, 0 at the
  // record's end or once the section has ended.
  void ReadSectionField(std::string& value, size_t capacity, int& kind);
  // Takes the CR LF that ends a record.
  void NextSectionRecord();

  // Writes one field ('|' before all but the first of a record); Kind 4
  // values are escaped, others written unchanged.
  void WriteSectionField(std::string_view value, int kind);
  // CR LF; the next field is the first of its record.
  void EndSectionRecord();

  // Embeds the text of FileName as section Name at Level: an empty line, the
  // "@SECTION" line, a blank and FirstText (which brings its own line end),
  // the content lines, "@ENDSECTION". When the file cannot be opened nothing
  // is written and its text stays in ErrorText.
  void WriteFileSection(int level, std::string_view name, std::string_view fileName,
                        std::string_view firstText);
  // Text as content lines; stops when ErrorText becomes non-empty.
  void WriteEscapedLines(std::string_view text);

  // The reader turns "^r", "^n" and "^0" back into CR, LF and a zero byte
  // (texts written as kFieldTextBreaks). Off by default: elsewhere a caret before another
  // character stands for itself.
  bool breakEscapes = false;

  // Section state (read by callers).
  bool sectionEnded = false;
  bool atRecordStart = true;
  bool recordEndSeen = false;
  std::array<TSectionPath, kSectionMaxLevel> sectionPaths;
  TSectionPath soughtPath;
  int16_t codePage = 0;
  uint16_t level = 0;

  // Memory-table blocks (and their count and a value) that callers attach;
  // DoneSectionFile frees the blocks.
  void* callerBlock1 = nullptr;
  uint16_t callerCount1 = 0;
  void* callerBlock2 = nullptr;
  int32_t callerValue = 0;

 private:
  void ResetSectionState();
  void FreeCallerBlocks();
  // Takes the rest of the line and its CR LF without keeping it.
  void SkipLine();
  // ErrorText = the file, the directive's line and Message.
  void DirectiveError(int32_t line, const std::string& message);
  // Escaped content lines.
  void AddContentChar(std::string& line, char c);
  void FlushContentLine(std::string& line);
};

}  // namespace qvo
