// The buffered text of the form library: a disk file, a member of the open
// form archive or memory, read character by character with a tokenizer, and
// written with a formatted writer whose output the tokenizer reads back.
// Every lexical failure leaves "Chyba v souboru <name>  na řádce <n>: <what>"
// in LibError. Numbers never follow the locale.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvo::formlib {

// Embedded marks in texts: 1, 1 (or a rewritten second character), kind
// letter, optional payload, 2.
constexpr char kMarkStart = 1;
constexpr char kMarkEnd = 2;

class TBufFil {
 public:
  TBufFil();
  ~TBufFil();
  TBufFil(const TBufFil&) = delete;
  TBufFil& operator=(const TBufFil&) = delete;

  // "Chyba <file part> na řádce <line>: <message>" into LibError; code 1; result 1.
  int ReportError(std::string_view message);

  // --- Opening -----------------------------------------------------------------
  // Mode 'R' or 'W' (any other is fatal 743). With a form archive open only 'R'
  // (fatal 804) and the name is looked up among its members.
  int Open(char mode, std::string_view name);
  // Over the caller's buffer: 'W' writes into it (Size bytes of room), any other
  // mode reads Size bytes. No copy is made.
  int OpenMemory(char mode, char* buffer, int32_t size);
  int OpenMemory(std::string_view text) { return OpenMemory('R', const_cast<char*>(text.data()), int32_t(text.size())); }
  // A growing memory text (mode 'X').
  int OpenGrowing();
  int Close();

  char Mode() const { return mode_; }
  int32_t Size() const;
  int32_t Position() const;
  // The bytes put so far into a text being written (those still in the
  // buffer included).
  int64_t BytesPut() const { return written_ + len_; }
  const std::string& FileName() const { return name_; }
  int ErrorCode() const { return error_; }
  int32_t Line() const { return line_; }
  // Field numbers make a slot for every number below them: the slots made
  // while reading one text are bounded by what the text can hold (its size,
  // and at least kFieldRoomFloor). False, with the Czech reason in LibError,
  // when Count more would pass the bound.
  bool TakeFieldRoom(int64_t count);
  static constexpr int64_t kFieldRoomFloor = 10000;
  // Charges the file just opened for reading to the form's read under way.
  bool TakeFileBudget();
  // The text written to a memory text so far.
  std::string_view MemoryText() const { return std::string_view(buf_, size_t(len_)); }

  // --- Reading characters --------------------------------------------------------
  bool HasData();
  bool AtEnd() { return !HasData(); }
  char Peek();
  char GetChar();
  void SkipChar() { GetChar(); }
  static bool IsBlank(unsigned char c) { return c == 9 || c == 10 || c == 13 || c == 26 || c == 32; }
  bool SkipBlanks();  // AtEnd afterwards
  void PushBack(std::string_view text);
  int Seek(int32_t position);

  // --- Tokens --------------------------------------------------------------------
  // Size is the room of the caller's buffer: at most Size - 1 characters.
  int GetName(std::string& dest, int32_t size);
  int GetKey(std::string& dest, int32_t size);
  int Expect(std::string_view literal);
  int GetWord(uint16_t& dest);
  int GetLong(int32_t& dest);
  int GetInt(int32_t& dest) { return GetLong(dest); }
  int GetBool(uint8_t& dest);
  int GetByte(uint8_t& dest);
  int GetFloat(float& dest);
  int GetHexByte(uint8_t& dest);
  int GetColor(uint32_t& dest);
  int GetString(std::string& dest, int32_t size) { return GetStringGeneral(dest, size, false, false, '"'); }
  int GetStringN(std::string& dest, int32_t size) { return GetStringGeneral(dest, size, false, true, '"'); }
  int GetStringGeneral(std::string& dest, int32_t size, bool truncate, bool newlines, char quote);
  int GetText(std::string& dest, int32_t size) { return GetTextEsc(dest, size, '"'); }
  // How a text takes its backslashes. All: every escape, and a backslash
  // that starts none is refused. Loose (the older v-field texts): every
  // escape, a backslash that starts none stands for itself. Compact (the
  // compact field form): \n for CR LF and \\ for one backslash, every other
  // backslash stands for itself. Loose and compact texts stand on one line
  // and may hold the variant markers 3 and 4 as they are.
  enum class Escapes { All, Loose, Compact };
  // Quote '"' (quoted), 1 (block text \x … \z) or 0 (bare, to the end).
  int GetTextEsc(std::string& dest, int32_t size, char quote, Escapes escapes = Escapes::All);
  // A block text of at most 65510 characters; an empty one leaves Dest empty
  // (the absent text).
  int GetLongText(std::string& dest);
  int GetLine(std::string& dest, int32_t size);
  int GetUntil(std::string& dest, int32_t size, char stop);
  int SkipUntil(std::string_view set, bool also);
  int CheckNotEnd(bool& atEnd);
  // Past the '*' that closes a block of keys and the blanks after it; a text
  // that ends first is reported.
  int EndBlock();

  // --- Writing ('W' and 'X') --------------------------------------------------------
  int PutChar(char c);
  int Flush();
  int Grow(int32_t needed);
  // Formatted writers: nothing when Err is set; otherwise Err := the result.
  // A value the matching reader would refuse or read as another is not
  // written: Err 1 and the Czech reason in LibError.
  int PutCharE(char c, int& err);
  int PutText(std::string_view text, int& err);
  int PutLine(std::string_view text, int& err);
  int PutWord(uint16_t v, int& err);
  // -2147483648 is refused: GetLong takes no value beyond 2147483647 of either sign.
  int PutLong(int32_t v, int& err);
  int PutInt(int32_t v, int& err) { return PutLong(v, err); }
  // Key, the number and the line end.
  int PutIntLine(std::string_view key, int32_t v, int& err);
  int PutByte(uint8_t v, int& err);
  int PutBool(bool v, int& err) { return PutCharE(v ? '1' : '0', err); }
  // The value with Precision decimals, '.' whatever the locale, halves away
  // from zero. NaN, the infinities and values whose text passes the 21
  // characters GetFloat reads are refused.
  int PutFloat(double v, int precision, int& err);
  int PutColor(uint32_t colour, int& err);
  int PutString(std::string_view text, int& err) { return PutQuoted(text, '"', err); }
  // The same for a reader of Size bytes of room (GetString's Size): a text
  // longer than Size - 1 characters is refused.
  int PutString(std::string_view text, int32_t size, int& err);
  // Head, then Text quoted, as one line.
  int PutStringLine(std::string_view head, std::string_view text, int& err);
  int PutStringLine(std::string_view head, std::string_view text, int32_t size, int& err);
  // A quoted string holds no CR, LF, character 26 (they end it for the
  // reader) and no zero byte (the reader's text ends there): refused.
  int PutQuoted(std::string_view text, char quote, int& err);
  int PutTextEsc(std::string_view text, char quote, int& err);
  int PutQuotedText(std::string_view text, int& err) { return PutTextEsc(text, '"', err); }
  // The same for a reader of Size bytes of room (GetText's Size).
  int PutQuotedText(std::string_view text, int32_t size, int& err);
  // At most kLongTextMax characters, what GetLongText reads.
  int PutLongText(std::string_view text, int& err);
  static constexpr int32_t kLongTextMax = 65510;

 private:
  enum class Source { None, Disk, Member, Memory };
  bool Refill();
  // Closes what is open and starts afresh: no error, line 1, nothing pushed
  // back; AtEnd: nothing more to refill (a text in memory).
  void Restart(bool atEnd);
  int FailOpen();
  void FreeBuffer();
  int GetDigits(uint32_t limit, uint32_t& value);
  int PutRaw(std::string_view s);
  // Err 1 and the reason when Text passes the Size - 1 characters a reader takes.
  int RefuseLonger(std::string_view text, int32_t size, int& err);

  Source source_ = Source::None;
  int fd_ = -1;
  int member_ = 0;
  char mode_ = 0;
  char* buf_ = nullptr;
  std::vector<char> own_;
  int32_t cap_ = 0;
  int32_t pos_ = 0;
  int32_t len_ = 0;
  bool end_ = false;
  int32_t line_ = 1;
  char last_ = 0;
  int32_t charPos_ = 0;
  int64_t bufStart_ = 0;
  int64_t fileSize_ = 0;
  int error_ = 0;
  std::string name_;
  std::string push_;  // unread pushed-back characters
  int64_t written_ = 0;
  int64_t fieldRoomTaken_ = 0;
};

// The bare escaped form of Text into Dest of Size bytes ("přetečení bufferu", 1).
int EscapeText(std::string& dest, int32_t size, std::string_view text);
// At most Max characters of Text without its embedded marks.
std::string StripMarks(std::string_view text, int32_t max);
// With a form archive open: whether the archive holds the member; else the disk file.
bool DefFileExists(std::string_view name);
bool DiskFileExists(std::string_view name);
// A whole file (or member) with Extra zero bytes behind it. 0, or the open
// error code, 5 size, 6 memory, 8 read.
int LoadDefFile(std::string_view name, std::vector<uint8_t>& data, int32_t extra);
// Writes the difference of two counted texts as report lines.
struct CountedText;
int ReportTextDiff(const CountedText* a, const CountedText* b, TBufFil& report);

}  // namespace qvo::formlib
