// The source reader of definition texts (task definitions, record
// descriptions, form maps): a buffered text file that delivers its text with
// comments, conditional sections, include files and %1..%9 parameters
// already handled, so that the ordinary lexer reads plain content. A running
// CRC and count of the delivered characters identify what was read.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/buftext.h"
#include "common/condsym.h"
#include "platform/keytable.h"

namespace qvo {

// Modes: 1 and 2 deliver module texts raw (headers "PROGRAM (name);" and
// "*name;"), 3 and 4 handle comments, strings, directives and conditional
// symbols, 5 comments, strings and %n without directives.
enum : uint8_t {
  kSrcRawProgram = 1,
  kSrcRawModules = 2,
  kSrcDirectives3 = 3,
  kSrcDirectives = 4,
  kSrcPlain = 5,
};

// The keys of the directives the reader takes, at the limits it takes them:
// a symbol's length, the depth of conditions, the inclusions of one reading.
std::span<const KeySpec> DefinitionTextKeys();

// What the predefined symbols are made of: the task under test.
struct TTaskSymbolContext {
  std::string taskName;
  std::string period;
  std::string productWord = "QVO";
};
// The task layer installs the provider of the current task's values.
extern std::function<TTaskSymbolContext()> CurrentTaskSymbols;

// TASK_, SUBTASK_????, the period, year and month symbols, WINDOWS,
// MODE_QVO and USER_TKADM.
void DefinePredefinedSymbols(TCondSymbolTable& table, const TTaskSymbolContext& context);
// Allocates the table, copies the configuration's symbols with their states,
// defines the predefined ones of the current task and marks all predefined.
void PrepareCondSymbols(TCondSymbolTable& table);

class TSourceReader : public TBufTextFile {
 public:
  TSourceReader() = default;
  ~TSourceReader() override;

  // Clears the state, sets the mode and the brace flag (brace texts "{&" and
  // "{*" are delivered), prepares the symbol table in modes 3 and 4 and
  // initialises the file. The caller opens it with OpenBufFile.
  void InitSourceReader(std::string_view fileName, bool braceFlag, uint8_t mode,
                        const unsigned char* codeTable = nullptr);
  // %1..%9 outside strings and comments become Param1..Param9.
  void EnableParamSubstitution() { substEnabled_ = true; }
  // Frees the symbols, ends open includes and closes the file.
  void DoneSourceReader();

  void SetSourceCrc(uint16_t value) { crc_ = value; }
  uint16_t GetSourceCrc() const { return crc_; }
  uint32_t GetSourceCount() const { return count_; }
  TCondSymbolTable& Symbols() { return symbols_; }

  // Modes 1 and 2: moves to the head of the module Name (at most 20
  // characters; empty: the first module) with the CRC it had there.
  bool FindSourceModule(std::string_view name);

  void FillBuffer() override;
  bool HasMoreChars() override;
  char PeekChar() override;
  char NextChar() override;

  struct TIncludeRow {
    std::string name;  // as written
    std::string path;  // resolved
    uint16_t crc = 0;
    uint32_t count = 0;
    bool read = false;
  };
  const std::vector<TIncludeRow>& IncludeList() const { return includeList_; }

 private:
  struct TIncludeFrame {
    TParkedFile parked;
    size_t row = 0;
    size_t condLevel = 0;
    uint16_t crc = 0;
    uint32_t count = 0;
    bool active = true;  // included in active text
    std::string path;
    std::string display;
  };
  struct TCondLevel {
    bool result;
    uint8_t state;  // 1 in the IF part, 2 in the ELSE part
  };

  bool BaseMore() { return MoreFast(); }
  char BasePeek() { return LookFast(); }
  char BaseNext() { return TakeFast(); }
  char BaseAhead() const;  // the character after the current one, 0 when none
  void Settle();
  void Fail(std::string_view utf8Message, std::string_view tail = {});
  bool SkipComment();
  void Directive();
  void Include(const std::string& name);
  void EndInclude(bool checked);
  void UpdateActive();
  void Start();

  uint8_t mode_ = kSrcPlain;
  bool braceFlag_ = false;
  bool substEnabled_ = false;
  bool inString_ = false;
  bool doubledQuote_ = false;
  bool rawScan_ = false;
  bool inBraceText_ = false;
  bool started_ = false;
  TCondSymbolTable symbols_;
  bool active_ = true;
  std::vector<TCondLevel> conditions_;
  std::vector<TIncludeFrame> includes_;
  std::vector<TIncludeRow> includeList_;
  size_t openings_ = 0;  // inclusions opened in this reading
  int64_t includedChars_ = 0;  // characters taken from included files in this reading
  std::string fileName_;
  std::string display_;
  uint16_t crc_ = 0;
  uint32_t count_ = 0;
  std::string subst_;
  size_t substPos_ = 0;
  const unsigned char* table_ = nullptr;
};

// A source-file stamp of a task module: the path, CRC and character count of
// a mode-5 reading with brace texts.
struct TSourceFileStamp {
  static constexpr size_t kDiskSize = 264;
  std::string path;  // at most 255
  uint32_t crc = 0;
  uint32_t count = 0;
  std::string Serialize() const;
  bool Parse(std::string_view data);
};

// Reads each stamped file (resolved against BasePath, kept whole) and
// compares CRC and count. AllMatch is true when all match (or there are
// none). A file that cannot be opened, or a path that leaves BasePath, ends
// the test with FailedFile set and ErrorText empty; one that reads with an
// error does not match (ErrorText empty). Only a lock that fails leaves its
// text in ErrorText.
void SourceFilesUnchanged(const std::vector<TSourceFileStamp>& stamps, std::string_view basePath,
                          bool& allMatch, std::string& failedFile);

// Reads a whole file as SourceFilesUnchanged does and gives its stamp.
TSourceFileStamp MakeSourceFileStamp(std::string_view path);

}  // namespace qvo
