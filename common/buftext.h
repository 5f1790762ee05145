// The buffered text file: the one reader and writer of text of the whole
// program. A file (or a text held in the caller's memory block) is read
// through a fixed 8192-byte buffer, unscrambled and code-converted on the way
// in; on top of four virtual character routines sits a lexer of small token
// readers, and a writer of strings, numbers and lines with CR LF line ends.
//
// Failures follow the failure protocol: a routine leaves one sentence in
// ErrorText and the character routines deliver nothing while it is set, so a
// parser unwinds at its next test.
//
// Descendants (the task language's source reader) may replace FillBuffer,
// HasMoreChars, PeekChar and NextChar; every routine here reaches the
// characters only through them. When a descendant keeps HasMoreChars,
// PeekChar and NextChar, the lexer uses inline copies of them instead of the
// virtual calls (Look/Take/More below), which keeps big imports fast.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.h"

namespace qvo {

// A set of byte values (the lexer's 256-bit character set).
class TByteSet {
 public:
  constexpr TByteSet() = default;
  // Every byte of Chars.
  constexpr explicit TByteSet(std::string_view chars) { AddChars(chars); }
  constexpr TByteSet& Add(unsigned char c) {
    bits_[c >> 6] |= uint64_t{1} << (c & 63);
    return *this;
  }
  constexpr TByteSet& AddChars(std::string_view chars) {
    for (char c : chars) Add(static_cast<unsigned char>(c));
    return *this;
  }
  // Bytes First..Last inclusive.
  constexpr TByteSet& AddRange(unsigned char first, unsigned char last) {
    for (unsigned c = first; c <= last; ++c) Add(static_cast<unsigned char>(c));
    return *this;
  }
  constexpr TByteSet& Remove(unsigned char c) {
    bits_[c >> 6] &= ~(uint64_t{1} << (c & 63));
    return *this;
  }
  constexpr bool Has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
  constexpr bool Has(char c) const { return Has(static_cast<unsigned char>(c)); }
  constexpr TByteSet operator|(const TByteSet& o) const {
    TByteSet r;
    for (int i = 0; i < 4; ++i) r.bits_[i] = bits_[i] | o.bits_[i];
    return r;
  }
  constexpr TByteSet operator~() const {
    TByteSet r;
    for (int i = 0; i < 4; ++i) r.bits_[i] = ~bits_[i];
    return r;
  }
  constexpr bool operator==(const TByteSet&) const = default;

 private:
  uint64_t bits_[4] = {0, 0, 0, 0};
};

// Open modes.
enum : uint8_t {
  kBufModeReadWrite = 0,
  kBufModeReadOnly = 1,
  kBufModeRewrite = 2,
  kBufModeAppend = 3,
};

constexpr int32_t kBufTextSize = 8192;        // buffer of a file
constexpr int32_t kBufLookAhead = 32;         // refill margin of HasMoreChars
constexpr int32_t kBufWriteLimit = 8191;      // bytes gathered before a block write
constexpr uint16_t kBufOverflowResult = 111;  // I/O result after a memory-text overflow
constexpr size_t kBufScrambleKeyMax = 32;

// Text scrambled (or unscrambled: the same steps) with the first 32 bytes of
// Key, as SetBufScrambleKey reads it.
std::string ScrambleText(std::string_view text, std::string_view key);

class TBufTextFile {
 public:
  // A closed object on an empty name (InitBufFile or InitBufMemText set it up).
  TBufTextFile();
  // InitBufFile(Name, CodeTable).
  explicit TBufTextFile(std::string_view name, const unsigned char* codeTable = nullptr);
  // The done step: CloseBufFile.
  virtual ~TBufTextFile();
  TBufTextFile(const TBufTextFile&) = delete;
  TBufTextFile& operator=(const TBufTextFile&) = delete;

  // --- Life cycle -----------------------------------------------------------

  // On a named file (code page 1250; '\' or '/'; at most 255 bytes). "PRN" in
  // any case names the printer. CodeTable: nil, or 256 bytes owned by the
  // caller, applied to every byte read and written. An open object is closed
  // first.
  void InitBufFile(std::string_view name, const unsigned char* codeTable);
  // On the caller's block of Size bytes (kept by the caller while in use).
  void InitBufMemText(int32_t size, char* block);

  // Mode 0 read-write, 1 read-only, 2 rewrite (created or emptied), 3 append
  // (created when missing). Failures: ErrorText and IoResult; the mode is then
  // not changed.
  void OpenBufFile(uint8_t mode);
  // Positions reading (and writing) at Position, cut to 0..size. Pending
  // output is written first.
  void SeekBufFile(int64_t position);
  // Writes the pending output. A memory text has nowhere to flush it:
  // "Buffer přeplněn !" and IoResult 111.
  void FlushBufFile();
  // Writes what is pending and closes; the object can be opened again.
  void CloseBufFile();
  // Flushes, then sets the code table (nil for none).
  void SetBufCodeTable(const unsigned char* table);
  void SetBufQuoteChar(char quote);
  // The first 32 bytes of Key unscramble what is read from now on (empty:
  // none). Set it before the first character is read; for a memory text
  // before OpenBufFile.
  void SetBufScrambleKey(std::string_view key);
  // The display name when set, else the name given to InitBufFile.
  void GetBufFileName(std::string& name) const;
  std::string GetBufFileName() const;

  // Shown in failure texts instead of the file's own name when not empty;
  // callers set it directly.
  std::string displayName;

  // --- Character access (the four replaceable routines) ----------------------

  // The base routines work on the buffer directly and never call one
  // another through the virtual table, so a descendant's routine may call the
  // base one (TBufTextFile::PeekChar()) to reach the buffer.

  // Reads the next block of the file behind the bytes held.
  virtual void FillBuffer();
  // True while a character is available; refills before the last 32 bytes.
  virtual bool HasMoreChars();
  // The next character, not taken; 0 while ErrorText is set or at the end.
  virtual char PeekChar();
  // Takes the next character (0 when none).
  virtual char NextChar();

  // The same as HasMoreChars/PeekChar/NextChar, inline when the object keeps
  // the base routines. Readers of descendant formats use these.
  bool More() { return OwnCharRoutines() ? MoreFast() : HasMoreChars(); }
  char Look() { return OwnCharRoutines() ? LookFast() : PeekChar(); }
  char Take() { return OwnCharRoutines() ? TakeFast() : NextChar(); }

  bool AtEndOfText() { return !More(); }
  // Takes the next byte as it stands, a zero byte too (Take and the lexer
  // end a text there): false at the end of the file, after a failure, or
  // when the object is not open for reading. Files carried whole (an
  // embedded file) are read with it.
  bool TakeByte(char& c);
  // The position of the next character read, or while writing of the next
  // one written (output still held counts).
  int64_t GetCharPos() const { return absPos_ + (HasPendingOutput() && bytesHeld_ > 0 ? bytesHeld_ : 0); }
  char GetLastChar() const { return static_cast<char>(lastChar_); }

  // --- Lexer ------------------------------------------------------------------
  // Results said to be short strings are cut to 255 bytes; every routine
  // stops collecting when ErrorText becomes non-empty.

  // Takes one character; a LF counts a line.
  void SkipChar();
  // Skips TAB, LF, CR, 26 and blanks.
  void SkipWhiteSpace();
  // Skips until a character of Set is next, or the text ends.
  void SkipUntilChars(const TByteSet& set);
  // The line up to CR (LF and 26 inside are dropped); a following LF is taken
  // and counts a line, or a following 26 is taken; then one more 26.
  void ReadTextLine(std::string& line);
  // Up to N characters, stopping before one below 32.
  void ReadPrintableChars(int32_t n, std::string& text);
  // Optional sign and digits; failure: 65535.
  int32_t ReadSignedLong();
  // '+', '-', '.', digits, 'E', 'e'; failure: 0 and "očekáváno desetinné číslo".
  long double ReadDecimalNumber();
  uint8_t ReadDecimalByte();   // failure 255
  uint16_t ReadDecimalWord();  // failure 65535
  uint8_t ReadHexByte();       // exactly two digits; failure 255 (or the first digit)
  uint16_t ReadHexWord();      // one to four digits; failure 65535
  int32_t ReadHexLong();       // one to eight digits; failure -1
  // A, Y (true) or N (false) in either case; anything else an error, not taken.
  bool ReadYesNo();
  // Letters and digits upper-cased; must begin with a letter.
  void ReadLetterName(std::string& name);
  // Letters, digits and '_' upper-cased, possibly empty.
  void ReadIdentifier(std::string& name);
  // Letters, digits, '-' and '_' (case kept), then white space, "=", white space.
  void ReadKeyName(std::string& key);
  // A string between Quote characters, a doubled Quote standing for one; it
  // may not run over a line end.
  void ReadQuotedStr(char quote, std::string& text);      // at most 255
  void ReadApostrophStr(std::string& text);               // quote 39
  void ReadDoubleQuotedStr(std::string& text);            // quote 34
  void ReadQuotedLongStr(char quote, std::string& text);  // no length limit
  void ReadApostrophLongStr(std::string& text);
  // As ReadQuotedLongStr; "$$" stands for '$' and "$hh" for the byte hh; line
  // ends are accepted.
  void ReadQuotedHexStr(char quote, std::string& text);
  void ReadApostrophHexStr(std::string& text);
  // Takes the characters of Literal; the text must go on after it.
  void ExpectLiteral(std::string_view literal);
  void ReadUntilChars(const TByteSet& set, std::string& text);  // at most 255
  void ReadWhileChars(const TByteSet& set, std::string& text);  // at most 255
  void ReadUntilCharsLong(const TByteSet& set, bool takeDelimiter, std::string& text);
  // True (and the premature-end text) when no character is available.
  bool CheckPrematureEnd();
  // When Condition holds: ErrorText names the file (or text) and the line.
  bool ReportTextError(bool condition);
  // Text = the line text of ReportTextError with " : " + Message.
  void FormatTextError(std::string_view message, std::string& text) const;

  // --- Writer -----------------------------------------------------------------
  // Nothing is written while the write error is set.

  // The whole of Text behind the bytes held (never cut; a text longer than
  // the buffer goes out in several block writes). A memory text that would
  // pass its block (or 8191 bytes) takes nothing: "Buffer přeplněn !" and
  // IoResult 111.
  void PutStr(std::string_view text);
  // Quote character, Text with every quote doubled, quote character.
  void PutQuotedStr(std::string_view text);
  void PutQuotedLongStr(std::string_view text);
  void PutLong(int32_t value);
  // Value in fixed-point notation with the format "width.precision" (as
  // "10.2"; "-" in front justifies left), '.' as the decimal point whatever
  // the locale, halves rounded away from zero, at most 32 characters. A bad
  // format: "Špatný formát '<format>' při PutFloat !" and nothing written.
  void PutFloat(std::string_view format, long double value);
  void PutLine(std::string_view text);        // Text, CR LF
  void PutQuotedLine(std::string_view text);  // PutQuotedStr, CR LF

  // --- State ------------------------------------------------------------------

  bool IsFile() const { return isFile_; }
  bool IsPrinter() const { return isPrinter_; }
  bool IsOpen() const { return open_; }
  bool WriteError() const { return writeError_; }
  uint8_t Mode() const { return mode_; }
  uint16_t IoResult() const { return ioResult_; }
  int32_t Line() const { return line_; }
  void SetLine(int32_t line) { line_ = line; }
  const unsigned char* CodeTable() const { return codeTable_; }
  char QuoteChar() const { return static_cast<char>(quoteChar_); }

 protected:
  // The fields a descendant's own character routines work with.
  unsigned char* buffer_ = nullptr;  // file buffer, or the caller's block
  // A memory text's block, kept over a close for the next opening, and
  // whether it is already plain (unscrambled in place, or written).
  unsigned char* memBlock_ = nullptr;
  bool memPlain_ = false;
  bool isFile_ = true;
  bool isPrinter_ = false;
  bool writeError_ = false;
  uint8_t mode_ = kBufModeReadWrite;
  uint16_t ioResult_ = 0;
  const unsigned char* codeTable_ = nullptr;
  unsigned char lastChar_ = 0;
  unsigned char quoteChar_ = '\'';
  int32_t bufferSize_ = kBufTextSize;
  int32_t readPos_ = 0;    // next character in the buffer
  int32_t bytesHeld_ = 0;  // valid bytes (reading) or bytes waiting (writing)
  int32_t line_ = 1;
  int64_t absPos_ = 0;  // next character counted from the start of the text
  uint16_t scramblePos_ = 0;
  std::string scrambleKey_;  // at most 32 bytes; empty: no scrambling

  // Unscrambles Count bytes in place, advancing the key.
  void Unscramble(unsigned char* data, size_t count);

  // A descendant that reads another file in between (an include file) parks
  // the open file with its unread bytes and positions, opens the other file on
  // the same object, and afterwards closes it and takes the parked one back;
  // reading goes on exactly where it stopped.
  struct TParkedFile {
    std::string fileName;
    std::string displayName;
    std::string unread;  // the bytes held from the read position on
    int fd = -1;
    bool open = false;
    bool atEnd = false;
    bool isPrinter = false;
    uint8_t mode = kBufModeReadWrite;
    unsigned char lastChar = 0;
    int32_t line = 1;
    int64_t absPos = 0;
    int64_t sizeLeft = -1;
    uint16_t scramblePos = 0;
    std::string scrambleKey;
    const unsigned char* codeTable = nullptr;

    TParkedFile() = default;
    TParkedFile(TParkedFile&& other) noexcept;
    TParkedFile& operator=(TParkedFile&& other) noexcept;
    ~TParkedFile();  // closes a file that was never taken back
  };
  // Only for a file opened for reading; the object is left closed, on no name.
  TParkedFile ParkFile();
  // Closes what is open and restores the parked file.
  void UnparkFile(TParkedFile&& parked);
  // Sets ErrorText (when still empty) to Text.
  static void SetTextError(const std::string& text);

  // The base routines themselves, inline for a descendant's own routines.
  bool MoreFast() {
    // Bytes held as output are no input: see ReadAfterOutput.
    if (wroteData_ || (mode_ >= kBufModeRewrite && isFile_)) return ReadAfterOutput();
    if (readPos_ + kBufLookAhead >= bytesHeld_ && isFile_ && !atEnd_) Refill();
    return readPos_ < bytesHeld_ && buffer_[readPos_] != 0;
  }
  char LookFast() {
    if (!ErrorText.empty() || !MoreFast()) return 0;
    return static_cast<char>(buffer_[readPos_]);
  }
  char TakeFast() {
    char c = LookFast();
    if (c != 0) {
      lastChar_ = static_cast<unsigned char>(c);
      ++readPos_;
      ++absPos_;
    }
    return c;
  }

 private:
  enum class CharRoutines : uint8_t { kUnknown, kBase, kReplaced };

  bool OwnCharRoutines() {
    if (charRoutines_ == CharRoutines::kUnknown) DetectCharRoutines();
    return charRoutines_ == CharRoutines::kBase;
  }
  void DetectCharRoutines();

  void Refill();
  // MoreFast while output is held. A file opened for writing has nothing to
  // read. In a reading mode the output is written first, and reading goes
  // on behind it, where the file's position now is.
  bool ReadAfterOutput();
  // Fast path of the collecting readers: takes characters while Keep(c)
  // holds, giving each run inside the buffer to Sink(first, count). Stops
  // before a character that Keep refuses, at the end (NUL) or at a failure.
  template <class Keep, class Sink>
  void TakeRun(Keep keep, Sink sink);
  void ReadQuoted(char quote, std::string& text, size_t limit, bool hex);
  // Decimal digits whose value must not pass Max / one to MaxDigits hex
  // digits; false after the text error.
  bool ReadDecimalUpTo(uint32_t max, uint32_t& value);
  bool ReadHexDigits(int maxDigits, uint32_t& value);
  // Writes the pending output of a file; false on failure.
  bool WritePending();
  bool HasPendingOutput() const;
  int32_t WriteLimit() const;
  std::string OsPath() const;

  std::string fileName_;
  int fd_ = -1;
  bool open_ = false;
  bool atEnd_ = false;      // the file has no more bytes to read
  // Bytes of a plain file opened for reading not read yet, by its size at
  // the open; -1 when unknown. A short read that reaches that size is the
  // end of the file: no further read is made only to hear so.
  int64_t sizeLeft_ = -1;
  bool wroteData_ = false;  // PutStr added output in mode 0 or 1
  std::unique_ptr<unsigned char[]> ownBuffer_;
  CharRoutines charRoutines_ = CharRoutines::kUnknown;
};

// Direct output of a buffer to the printer device. Printing raw bytes is
// refused in this system: nothing is printed and both flags become true.
void PrintRawBuffer(const void* buffer, int32_t count, const unsigned char* codeTable, bool& printerError,
                    bool& aborted);

// File-name locks. The program serves one user, so a lock is always granted
// at once; ErrorText is empty afterwards, as callers rely on.
bool TryLockFileName(std::string_view name);
bool LockFileNameWait(std::string_view name, int32_t timeoutMs);
bool LockFileName(std::string_view name);
void UnlockFileName(std::string_view name);

}  // namespace qvo
