#include "lang/preproc.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/config.h"
#include "common/crc.h"
#include "common/failure.h"
#include "common/paths.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "tasks/taskreg.h"

namespace qvo {

std::function<TTaskSymbolContext()> CurrentTaskSymbols;

namespace {

constexpr size_t kMaxConditions = 10;
constexpr size_t kMaxIncludes = 10;
// Inclusions one reading opens at most: depth and cycles are bounded, but
// files that each include the next several times multiply at every level.
constexpr size_t kMaxIncludeOpenings = 10000;
// Characters one reading takes from included files at most: a few inclusions
// of a large file multiply its text as well. Real definition texts stay far
// below it.
constexpr int64_t kMaxIncludedChars = int64_t(32) << 20;

// The directives' keys: a symbol's length, how deep conditions nest and
// how often one reading may include a file.
constexpr std::string_view kDirective = "{$%k %v}\r\n";
constexpr int64_t kSymbolMax = int64_t(TCondSymbol::kNameMax);
constexpr KeySpec kKeys[] = {
    {.scope = "", .key = "DEFINE", .kind = KeyKind::Name, .limit = kSymbolMax, .form = kDirective},
    {.scope = "", .key = "UNDEF", .kind = KeyKind::Name, .limit = kSymbolMax, .form = kDirective},
    {.scope = "", .key = "IFDEF", .kind = KeyKind::Name, .limit = kSymbolMax, .times = int64_t(kMaxConditions),
     .form = kDirective},
    {.scope = "", .key = "IFNDEF", .kind = KeyKind::Name, .limit = kSymbolMax, .times = int64_t(kMaxConditions),
     .form = kDirective},
    {.scope = "", .key = "IFDEFS", .kind = KeyKind::Name, .limit = kSymbolMax, .times = int64_t(kMaxConditions),
     .form = kDirective},
    {.scope = "", .key = "IFNDEFS", .kind = KeyKind::Name, .limit = kSymbolMax, .times = int64_t(kMaxConditions),
     .form = kDirective},
    // Names a file beside the text (the reader of the keys' texts makes it).
    {.scope = "", .key = "INCLUDE", .kind = KeyKind::Other, .limit = 0, .times = int64_t(kMaxIncludeOpenings),
     .value = "k.inc", .form = kDirective},
};

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 26; }

// The characters Settle may act on: starts of comments, strings, directives
// and parameters, and line ends (a string must not run past one). Before any
// other character of active text it stops at once.
bool MaySettle(char c) {
  switch (c) {
    case '%': case '\'': case '/': case '{': case '}': case '\r': case '\n': case 26:
      return true;
    default:
      return false;
  }
}

// The letters of a name are those of code page 1250, Czech ones included:
// a file named in Czech is as ordinary here as any other.
const TByteSet& IncludeNameChars() {
  static const TByteSet set = [] {
    TByteSet s = TByteSet("`!#$%&'()-.:@\\^_~/").AddRange('A', 'Z').AddRange('a', 'z').AddRange('0', '9');
    for (int c = 0x80; c <= 0xFF; ++c)
      if (Cp1250Upper(uint8_t(c)) != Cp1250Lower(uint8_t(c)) || c == 0xDF) s.Add(uint8_t(c));
    return s;
  }();
  return set;
}

enum Directive { kDefine = 1, kUndef, kIfdef, kElse, kIfndef, kIfdefs, kIfndefs, kEndif, kInclude };

int DirectiveCode(const std::string& kw) {
  static const char* names[] = {"DEFINE", "UNDEF", "IFDEF", "ELSE", "IFNDEF", "IFDEFS", "IFNDEFS", "ENDIF", "INCLUDE"};
  for (int i = 0; i < 9; ++i)
    if (kw == names[i]) return i + 1;
  return 0;
}

// A relative name with no ".." part: include files stay inside the folder
// tree of the text that names them.
bool ConfinedName(const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n.empty() || n[0] == '/' || (n.size() >= 2 && n[1] == ':')) return false;
  size_t start = 0;
  while (start <= n.size()) {
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    if (n.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// --------------------------------------------------------------- symbols

std::span<const KeySpec> DefinitionTextKeys() { return kKeys; }

void DefinePredefinedSymbols(TCondSymbolTable& t, const TTaskSymbolContext& c) {
  DefineCondSymbol(t, "TASK_" + c.taskName);
  DefineCondSymbol(t, "SUBTASK_????");
  const std::string& p = c.period;
  if (p.size() == 6) {
    DefineCondSymbol(t, "PERIOD_" + p);
    DefineCondSymbol(t, "PERIOD_" + p.substr(2, 4));
    DefineCondSymbol(t, "YEAR_" + p.substr(0, 4));
    DefineCondSymbol(t, "MONTH_" + p.substr(4, 2));
  } else {
    DefineCondSymbol(t, "PERIOD_" + p);
    if (p.size() == 4 && IsDigit(p[0]) && IsDigit(p[1])) {
      int yy = (p[0] - '0') * 10 + (p[1] - '0');
      DefineCondSymbol(t, (yy > 50 ? "PERIOD_19" : "PERIOD_20") + p);
    } else {
      DefineCondSymbol(t, "PERIOD_????");
    }
    DefineCondSymbol(t, "YEAR_" + p.substr(0, std::min<size_t>(2, p.size())));
    DefineCondSymbol(t, "MONTH_" + (p.size() > 2 ? p.substr(2, 2) : std::string()));
  }
  DefineCondSymbol(t, "WINDOWS");
  if (PlatformSettings.QvoCompEnable || Cp1250UpperStr(c.productWord) == "QVO") DefineCondSymbol(t, "MODE_QVO");
  DefineCondSymbol(t, "USER_TKADM");
}

void PrepareCondSymbols(TCondSymbolTable& t) {
  t.allocated = true;
  for (const auto& e : ConfigCondSymbols().entries) {
    if (e.defined)
      DefineCondSymbol(t, e.name);
    else
      UndefCondSymbol(t, e.name);
  }
  DefinePredefinedSymbols(t, CurrentTaskSymbols ? CurrentTaskSymbols() : TTaskSymbolContext{});
  for (auto& e : t.entries) e.predefined = true;
}

// --------------------------------------------------------------- reader

TSourceReader::~TSourceReader() { DoneSourceReader(); }

void TSourceReader::InitSourceReader(std::string_view fileName, bool braceFlag, uint8_t mode,
                                     const unsigned char* codeTable) {
  DoneSourceReader();
  mode_ = mode;
  braceFlag_ = braceFlag;
  substEnabled_ = false;
  inString_ = doubledQuote_ = rawScan_ = inBraceText_ = started_ = false;
  active_ = true;
  conditions_.clear();
  includeList_.clear();
  openings_ = 0;
  includedChars_ = 0;
  crc_ = 0;
  count_ = 0;
  subst_.clear();
  substPos_ = 0;
  table_ = codeTable;
  InitCondSymbols(symbols_);
  if (mode == kSrcDirectives || mode == kSrcDirectives3) PrepareCondSymbols(symbols_);
  fileName_ = std::string(fileName);
  InitBufFile(fileName_, codeTable);
  display_ = Cp1250UpperStr(fileName_);
}

void TSourceReader::DoneSourceReader() {
  FreeCondSymbols(symbols_);
  while (!includes_.empty()) EndInclude(false);
  includeList_.clear();
  CloseBufFile();
}

char TSourceReader::BaseAhead() const {
  if (!buffer_ || readPos_ + 1 >= bytesHeld_) return 0;
  return static_cast<char>(buffer_[readPos_ + 1]);
}

void TSourceReader::Fail(std::string_view utf8Message, std::string_view tail) {
  if (ErrorText.empty()) SetErrorText(display_ + ": " + Cz(utf8Message) + std::string(tail));
}

void TSourceReader::Start() {
  if (started_) return;
  started_ = true;
  Settle();
}

void TSourceReader::FillBuffer() { TBufTextFile::FillBuffer(); }

bool TSourceReader::HasMoreChars() {
  if (substPos_ < subst_.size()) return true;
  if (!ErrorText.empty()) return false;
  if (!started_) Start();
  return ErrorText.empty() && BaseMore();
}

char TSourceReader::PeekChar() {
  if (!ErrorText.empty()) return 0;
  if (substPos_ < subst_.size()) return subst_[substPos_];
  if (!started_) Start();
  return BasePeek();
}

char TSourceReader::NextChar() {
  if (!ErrorText.empty()) return 0;
  if (substPos_ < subst_.size()) {
    char c = subst_[substPos_++];
    lastChar_ = static_cast<unsigned char>(c);
    if (substPos_ == subst_.size()) {
      subst_.clear();
      substPos_ = 0;
      Settle();
    }
    return c;
  }
  if (!started_) Start();
  if (!BaseMore()) return 0;
  char c = BaseNext();
  if (c == 0) return 0;
  crc_ = Crc16UpdateByte(crc_, static_cast<uint8_t>(c));
  ++count_;
  // Called for every character read: only where Settle can do something.
  if (!active_ || !BaseMore() || MaySettle(BasePeek())) Settle();
  return c;
}

void TSourceReader::UpdateActive() {
  active_ = std::all_of(conditions_.begin(), conditions_.end(), [](const TCondLevel& l) {
    return (l.result && l.state == 1) || (!l.result && l.state == 2);
  });
}

// Looks at the current character and skips what is not to be delivered:
// comments, directives, inactive text; handles strings and %n.
void TSourceReader::Settle() {
  if (rawScan_) return;
  rawScan_ = true;
  while (ErrorText.empty()) {
    if (!BaseMore()) {
      if (!includes_.empty()) {
        EndInclude(true);
        continue;
      }
      break;
    }
    if (mode_ == kSrcRawProgram || mode_ == kSrcRawModules) break;
    char c = BasePeek();
    if (inString_ && mode_ == kSrcPlain && IsLineEnd(c)) {
      Fail("Řetězec přesahuje řádku");
      break;
    }
    if (c == '%' && substEnabled_ && !inString_ && !inBraceText_) {
      char d = BaseAhead();
      if (d >= '1' && d <= '9') {
        BaseNext();
        BaseNext();
        const std::string& param = PlatformSettings.Param[d - '1'];
        if (!param.empty()) {
          subst_ = param + subst_.substr(substPos_);
          substPos_ = 0;
          break;  // the first substituted character is current
        }
        continue;
      }
    }
    if (c == '\'' && !inBraceText_) {
      if (!inString_) {
        inString_ = true;
      } else if (doubledQuote_) {
        doubledQuote_ = false;
      } else if (BaseAhead() == '\'') {
        doubledQuote_ = true;
      } else {
        inString_ = false;
      }
    } else if (c == '/' && !inString_ && !inBraceText_ && BaseAhead() == '/') {
      while (BaseMore() && BasePeek() != '\r' && BasePeek() != '\n') BaseNext();
      continue;
    } else if (c == '{' && !inString_) {
      char d = BaseAhead();
      if (braceFlag_ && (d == '&' || d == '*')) {
        inBraceText_ = true;
      } else {
        if (d == '$' && (mode_ == kSrcDirectives || mode_ == kSrcDirectives3)) {
          BaseNext();
          BaseNext();
          Directive();
        } else {
          SkipComment();
        }
        continue;
      }
    } else if (c == '}' && !inString_) {
      if (inBraceText_) {
        inBraceText_ = false;
      } else {
        Fail("Přebytečná koncová závorka komentáře");
        break;
      }
    }
    if (active_) break;
    BaseNext();  // inactive text
  }
  rawScan_ = false;
}

bool TSourceReader::SkipComment() {
  BaseNext();  // '{'
  int level = 1;
  while (ErrorText.empty()) {
    if (!BaseMore()) {
      Fail("Neuzavřený komentář na konci souboru");
      return false;
    }
    char c = BaseNext();
    if (c == '{' && PlatformSettings.NestedComments) {
      if (++level > 9) {
        Fail("Překročena max.úroveň vnoření komentáře");
        return false;
      }
    } else if (c == '}') {
      if (!PlatformSettings.NestedComments || --level == 0) return true;
    }
  }
  return false;
}

void TSourceReader::Directive() {
  std::string kw;
  while (BaseMore() && (IsLetter(BasePeek()) || (!kw.empty() && IsDigit(BasePeek()))))
    kw += static_cast<char>(Cp1250Upper(static_cast<unsigned char>(BaseNext())));
  kw = kw.substr(0, 16);
  int code = DirectiveCode(kw);
  if (code == 0) {
    Fail("Neznámý příkaz ", kw);
    return;
  }
  while (BaseMore() && BasePeek() == ' ') BaseNext();
  std::string includeName;
  bool result = true, any = false, anyDefined = false, anyUndefined = false, allDefined = true, allUndefined = true;
  if (code == kInclude) {
    while (BaseMore() && IncludeNameChars().Has(BasePeek())) includeName += BaseNext();
    // A character no file name takes ends the name where the brace should
    // be: the name is what is wrong, and the text says so.
    if (BaseMore() && BasePeek() != '}' && BasePeek() != ' ' && BasePeek() != '\t' && !IsLineEnd(BasePeek())) {
      Fail("Nepřípustné jméno vloženého souboru ", includeName + BasePeek());
      return;
    }
  } else if (code != kElse && code != kEndif) {
    while (ErrorText.empty() && BaseMore() && BasePeek() != '}') {
      char c = BasePeek();
      if (c == ' ' || c == ',' || IsLineEnd(c) || c == '\t') {
        BaseNext();
        continue;
      }
      std::string symbol;
      while (BaseMore() && BasePeek() != ' ' && BasePeek() != ',' && BasePeek() != '}' && !IsLineEnd(BasePeek()) &&
             BasePeek() != '\t')
        symbol += BaseNext();
      if (symbol.size() > TCondSymbol::kNameMax) {
        Fail("Max.délka symbolu ", symbol + Cz(" překročena"));
        return;
      }
      any = true;
      if (code == kDefine) {
        DefineCondSymbol(symbols_, symbol);
      } else if (code == kUndef) {
        UndefCondSymbol(symbols_, symbol);
      } else {
        bool d = TestCondSymbol(symbols_, symbol, true);
        anyDefined |= d;
        anyUndefined |= !d;
        allDefined &= d;
        allUndefined &= !d;
      }
    }
  }
  (void)any;
  if (!BaseMore() || BasePeek() != '}') {
    Fail("Očekávána závorka } ");
    return;
  }
  BaseNext();
  switch (code) {
    case kIfdef: result = allDefined; break;
    case kIfndef: result = allUndefined; break;
    case kIfdefs: result = anyDefined; break;
    case kIfndefs: result = anyUndefined; break;
    default: break;
  }
  switch (code) {
    case kIfdef:
    case kIfndef:
    case kIfdefs:
    case kIfndefs:
      if (conditions_.size() >= kMaxConditions) {
        Fail("Překročena max.hloubka vnoření podmínek");
        return;
      }
      conditions_.push_back({result, 1});
      UpdateActive();
      break;
    case kElse:
      if (conditions_.empty() || conditions_.back().state != 1) {
        Fail("Špatně umístěná podmínka ELSE");
        return;
      }
      conditions_.back().state = 2;
      UpdateActive();
      break;
    case kEndif:
      if (conditions_.empty()) {
        Fail("Špatně umístěné ENDIF");
        return;
      }
      conditions_.pop_back();
      UpdateActive();
      break;
    case kInclude:
      Include(includeName);
      break;
    default: break;
  }
}

namespace {

// A name that climbs with ".." is taken as a library a definition names is:
// from a file inside the tasks' folder, as long as it never leaves that
// folder (a text shared by tasks in a folder beside theirs).
bool ClimbsInsideTaskFolders(const std::string& includer, const std::string& name) {
  if (TaskBaseDir.empty()) return false;
  std::string base = platform::ResolvePath(TaskBaseDir);
  if (base.empty()) return false;
  if (base.back() != '/') base += '/';
  const std::string file = platform::ResolvePath(includer);
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos || file.compare(0, base.size(), base) != 0 || slash + 1 < base.size()) return false;
  return IsConfinedLibraryPath(file.substr(base.size(), slash + 1 - base.size()), name);
}

}  // namespace

void TSourceReader::Include(const std::string& name) {
  const std::string includer = includes_.empty() ? fileName_ : includes_.back().path;
  if (!ConfinedName(name) && !ClimbsInsideTaskFolders(includer, name)) {
    Fail("Nepřípustné jméno vloženého souboru ", name);
    return;
  }
  std::string path = platform::ResolvePath(MergePath(includer, name));
  if (includes_.size() >= kMaxIncludes) {
    Fail("Překročena max.hloubka vnoření souborů");
    return;
  }
  auto same = [&](const std::string& p) {
    return Cp1250UpperStr(platform::ResolvePath(p)) == Cp1250UpperStr(path);
  };
  bool cycle = same(fileName_);
  for (const auto& f : includes_) cycle |= same(f.path);
  if (cycle) {
    Fail("Zacyklení vnořených souborů");
    return;
  }
  if (++openings_ > kMaxIncludeOpenings) {
    Fail("Překročen nejvyšší počet vložení souborů (" + std::to_string(kMaxIncludeOpenings) + ") u souboru ", path);
    return;
  }
  // A file that alone passes what is left of the bound is refused before it
  // is read: counted at its end, all of it would be read and delivered first.
  struct stat st {};
  if (platform::StatPath(path, st) && S_ISREG(st.st_mode) && st.st_size > kMaxIncludedChars - includedChars_) {
    Fail("Překročen nejvyšší objem vložených textů (" + std::to_string(kMaxIncludedChars) + " znaků) u souboru ", path);
    return;
  }
  size_t row = 0;
  while (row < includeList_.size() && includeList_[row].path != path) ++row;
  if (row == includeList_.size()) includeList_.push_back({name, path, 0, 0, false});
  if (!LockFileNameWait(path, 30000)) {
    Fail("Chyba uzamčení souboru ", path);
    return;
  }
  TIncludeFrame frame;
  frame.row = row;
  frame.condLevel = conditions_.size();
  frame.crc = crc_;
  frame.count = count_;
  frame.active = active_;
  frame.display = display_;
  frame.path = path;
  frame.parked = ParkFile();
  includes_.push_back(std::move(frame));
  crc_ = 0;
  count_ = 0;
  InitBufFile(path, table_);
  OpenBufFile(kBufModeReadOnly);
  display_ = Cp1250UpperStr(path);
  if (!ErrorText.empty()) {
    std::string text = ErrorText;
    UnlockFileName(path);
    TIncludeFrame f = std::move(includes_.back());
    includes_.pop_back();
    UnparkFile(std::move(f.parked));
    crc_ = f.crc;
    count_ = f.count;
    display_ = f.display;
    ErrorText = text;
  }
}

void TSourceReader::EndInclude(bool checked) {
  if (includes_.empty()) RaiseInternalError(784);
  TIncludeFrame f = std::move(includes_.back());
  includes_.pop_back();
  UnlockFileName(f.path);
  // Delivered or passed over in inactive text, every character was read.
  includedChars_ += GetCharPos();
  if (checked && includedChars_ > kMaxIncludedChars) {
    UnparkFile(std::move(f.parked));
    crc_ = f.crc;
    count_ = f.count;
    display_ = f.display;
    Fail("Překročen nejvyšší objem vložených textů (" + std::to_string(kMaxIncludedChars) + " znaků) u souboru ",
         f.path);
    return;
  }
  // A file included in inactive text delivers nothing: that reading says
  // nothing of its content, so it is neither compared nor recorded.
  if (checked && ErrorText.empty()) {
    TIncludeRow& row = includeList_[f.row];
    // One file gives one text in one reading: a DEFINE between two of its
    // inclusions, or a change of the file meanwhile, would leave its stamp
    // naming one of two texts.
    if (f.active && row.read && (row.crc != crc_ || row.count != count_)) {
      UnparkFile(std::move(f.parked));
      crc_ = f.crc;
      count_ = f.count;
      display_ = f.display;
      Fail("Vložený soubor dal při opakovaném vložení jiný text: ", f.path);
      return;
    }
    if (f.active) {
      row.crc = crc_;
      row.count = count_;
      row.read = true;
    }
    if (conditions_.size() != f.condLevel) Fail("Nesouhlasí úroveň podmínek po zpracování souboru ", f.path);
  }
  UnparkFile(std::move(f.parked));
  crc_ = f.crc;
  count_ = f.count;
  display_ = f.display;
}

bool TSourceReader::FindSourceModule(std::string_view name) {
  if (mode_ != kSrcRawProgram && mode_ != kSrcRawModules) RaiseInternalError(645);
  std::string wanted = Cp1250UpperStr(name.substr(0, 20));
  const std::string keyword = mode_ == kSrcRawProgram ? "PROGRAM" : "*";
  bool lineStart = GetCharPos() == 0 || GetLastChar() == '\n';
  while (ErrorText.empty() && HasMoreChars()) {
    if (!lineStart) {
      lineStart = NextChar() == '\n';
      continue;
    }
    lineStart = false;
    int64_t pos = GetCharPos();
    uint16_t crc = crc_;
    uint32_t count = count_;
    bool ok = true;
    for (char k : keyword) {
      if (!HasMoreChars() || Cp1250Upper(static_cast<unsigned char>(PeekChar())) != static_cast<unsigned char>(k)) {
        ok = false;
        break;
      }
      NextChar();
    }
    auto skipBlanks = [&] {
      while (HasMoreChars() && (PeekChar() == ' ' || PeekChar() == '\t')) NextChar();
    };
    auto expect = [&](char ch) {
      if (ok && HasMoreChars() && PeekChar() == ch) {
        NextChar();
      } else {
        ok = false;
      }
    };
    if (ok && mode_ == kSrcRawProgram) {
      skipBlanks();
      expect('(');
    }
    std::string found;
    if (ok) {
      if (!HasMoreChars() || !IsLetter(PeekChar())) ok = false;
      while (ok && HasMoreChars() && (IsLetter(PeekChar()) || IsDigit(PeekChar())))
        found += static_cast<char>(Cp1250Upper(static_cast<unsigned char>(NextChar())));
    }
    if (ok && mode_ == kSrcRawProgram) {
      skipBlanks();
      expect(')');
    }
    expect(';');
    if (ok && (wanted.empty() || wanted == found)) {
      SeekBufFile(pos);
      crc_ = crc;
      count_ = count;
      return ErrorText.empty();
    }
    // Not a header, or another module: on to the next line.
    lineStart = GetCharPos() != pos && GetLastChar() == '\n';
  }
  return false;
}

// --------------------------------------------------------------- stamps

std::string TSourceFileStamp::Serialize() const {
  std::string out(kDiskSize, '\0');
  size_t n = std::min<size_t>(path.size(), 255);
  out[0] = static_cast<char>(n);
  path.copy(out.data() + 1, n);
  platform::LePutU32(out.data() + 256, crc);
  platform::LePutU32(out.data() + 260, count);
  return out;
}

bool TSourceFileStamp::Parse(std::string_view d) {
  if (d.size() != kDiskSize) return false;
  path.assign(d.substr(1, static_cast<unsigned char>(d[0])));
  crc = platform::LeGetU32(d.data() + 256);
  count = platform::LeGetU32(d.data() + 260);
  return true;
}

namespace {

// Reads the whole file in mode 5 with brace texts; false when it cannot be
// opened (ErrorText emptied).
bool ReadStamp(const std::string& path, uint16_t& crc, uint32_t& count) {
  TSourceReader r;
  r.InitSourceReader(path, true, kSrcPlain);
  r.OpenBufFile(kBufModeReadOnly);
  if (!ErrorText.empty()) {
    ErrorText.clear();
    r.DoneSourceReader();
    return false;
  }
  while (r.HasMoreChars()) r.NextChar();
  crc = r.GetSourceCrc();
  count = r.GetSourceCount();
  r.DoneSourceReader();
  return true;
}

}  // namespace

TSourceFileStamp MakeSourceFileStamp(std::string_view path) {
  TSourceFileStamp s;
  s.path = std::string(path);
  uint16_t crc = 0;
  ReadStamp(s.path, crc, s.count);
  s.crc = crc;
  return s;
}

void SourceFilesUnchanged(const std::vector<TSourceFileStamp>& stamps, std::string_view basePath, bool& allMatch,
                          std::string& failedFile) {
  allMatch = true;
  failedFile.clear();
  for (const auto& stamp : stamps) {
    std::string rel = stamp.path;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    std::string path = MergePath(basePath, rel);
    // Stamps come with task modules: a path that climbs out is not read.
    bool climbs = path.find("/../") != std::string::npos || path.ends_with("/..");
    if (!LockFileNameWait(path, 30000)) {
      SetErrorText(NamedText(Cz("Chyba uzamčení souboru "), path, ""));
      allMatch = false;
      return;
    }
    uint16_t crc = 0;
    uint32_t count = 0;
    bool read = !climbs && ReadStamp(path, crc, count);
    UnlockFileName(path);
    if (!read) {
      ErrorText.clear();
      failedFile = path;
      allMatch = false;
      return;
    }
    // A file that now reads with an error has changed: its new reading
    // will report the error, the old module must not be used without a word.
    if (!ErrorText.empty()) ErrorText.clear();
    else if (crc == stamp.crc && count == stamp.count) continue;
    allMatch = false;
    return;
  }
}

}  // namespace qvo
