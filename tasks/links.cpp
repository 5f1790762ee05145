#include "tasks/links.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "common/crc.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "db/complex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/module.h"
#include "tasks/record.h"

namespace qvo {

std::string LinkKeyText;
std::string LinkSeekKey;
bool KeyEmpty = false;
bool OwnComplex = false;
bool FetchHappened = false;
bool ShadowActive = false;
bool LinkRefreshPending = false;
uint64_t LinkSeekCount = 0;

namespace {

bool IsWhite(uint8_t c) { return c == 9 || c == 10 || c == 13 || c == 26 || c == ' '; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(Cp1250Lower(uint8_t(c)));
  return r;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

// The text of an SSD file as the readers below walk it.
struct TSsdText {
  std::string text;
  size_t pos = 0;
  bool End() const { return pos >= text.size(); }
  uint8_t Cur() const { return End() ? 0 : uint8_t(text[pos]); }
  void SkipWhite() {
    while (!End() && IsWhite(Cur())) ++pos;
  }
  void SkipBarRun() {
    while (!End() && Cur() == '|') ++pos;
  }
  // Takes characters until three bars in a row were taken.
  bool SkipToBarGroup() {
    SkipWhite();
    int bars = 0;
    while (!End() && bars < 3) {
      const uint8_t c = Cur();
      if (c == 0) return false;
      bars = c == '|' ? bars + 1 : 0;
      ++pos;
    }
    return bars == 3;
  }
  std::string ReadLine() {
    size_t e = text.find_first_of("\r\n", pos);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(pos, e - pos);
    pos = e;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    return line;
  }
};

void ForgetLocation(TTaskRec& t) {
  t.SsdStart = kNoSsdPosition;
  t.SsdEnd = kNoSsdPosition;
  t.SsdText = 0;
  t.SsdTextLen = 0;
}

// The head at SsdStart: "*" and the module name before the first ';'.
bool VerifyModuleHead(TTaskRec& t, TSsdText& f, const std::string& fileName) {
  if (t.SsdStart < 0 || size_t(t.SsdStart) >= f.text.size()) {
    SetDataErrorText(Cz("Chyba při skoku na modul ") + fileName + "/" + t.ModuleName + ".");
    return false;
  }
  f.pos = size_t(t.SsdStart);
  f.SkipWhite();
  size_t semi = f.text.find(';', f.pos);
  if (semi == std::string::npos) {
    ForgetLocation(t);
    f.pos = 0;
    return false;
  }
  const std::string head = Lower(Trim(std::string_view(f.text).substr(f.pos, semi - f.pos)));
  f.pos = semi + 1;
  f.SkipWhite();
  if (head.empty() || head[0] != '*' || head.find(Lower(t.ModuleName)) == std::string::npos) {
    ForgetLocation(t);
    f.pos = 0;
    return false;
  }
  return true;
}

// A line that begins with '*' and the module name (case ignored).
bool FindModuleHead(const std::string& text, std::string_view name, size_t& at) {
  const std::string want = Cp1250UpperStr(name);
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] == '*' && Cp1250UpperStr(std::string_view(text).substr(p + 1, want.size())) == want && !want.empty()) {
      at = p;
      return true;
    }
    size_t e = text.find('\n', p);
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return false;
}

std::string FindWposName(TSsdText& f) {
  f.SkipWhite();
  while (!f.End() && f.Cur() != '|') {
    std::string line = f.ReadLine();
    std::string packed;
    for (char c : line)
      if (uint8_t(c) > 32) packed += c;
    packed = Cp1250UpperStr(packed);
    size_t w = packed.find("WPOS(");
    if (w != std::string::npos) {
      std::string rest = packed.substr(w + 5);
      size_t close = rest.find(')');
      return close == std::string::npos ? rest : rest.substr(0, close);
    }
    f.SkipWhite();
  }
  return {};
}

// A form-map name from a description: a bare name or a relative path below
// the task folder.
bool ConfinedName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;
  size_t p = 0;
  std::string n(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  while (p <= n.size()) {
    size_t e = n.find('/', p);
    if (e == std::string::npos) e = n.size();
    if (n.substr(p, e - p) == "..") return false;
    p = e + 1;
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(platform::PathToOs(platform::ResolvePath(path)), std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool LocateSsdText(TTaskRec& task) {
  bool found = false;
  const std::string resolved = platform::ResolvePath(task.LibraryPath);
  if (task.LibraryPath.empty() || !platform::FileExists(resolved)) return false;
  const std::string savedHelp = GetHelpLine();
  SetHelpLine(Cz("Hledání SSD-modulu ") + task.LibraryPath + " / " + task.ModuleName);
  TSsdText f;
  if (!ReadWhole(task.LibraryPath, f.text)) {
    if (ErrorText.empty()) SetErrorText(Cz("Chyba čtení souboru ") + task.LibraryPath);
  } else if (task.SsdStart != kNoSsdPosition && task.SsdEnd != kNoSsdPosition && task.SsdStart < task.SsdEnd &&
             task.SsdTextLen > 0 && task.SsdText != 0) {
    VerifyModuleHead(task, f, task.LibraryPath);
    if (DataErrorText.empty() && (task.SsdStart == kNoSsdPosition || size_t(task.SsdStart) >= f.text.size()))
      SetDataErrorText(Cz("Chyba při skoku na modul ") + task.LibraryPath + "/" + task.ModuleName + ".");
  } else {
    size_t at = 0;
    found = FindModuleHead(f.text, task.ModuleName, at);
    if (found) {
      task.SsdStart = int32_t(at);
      do {
        if (!VerifyModuleHead(task, f, task.LibraryPath)) {
          if (DataErrorText.empty())
            SetDataErrorText(Cz("Chyba při skoku na modul ") + task.LibraryPath + "/" + task.ModuleName + ".");
          found = false;
          break;
        }
        if (!f.SkipToBarGroup() || f.Cur() != '|') {
          SetDataErrorTextCz("Chybí první skupina (řádka) znaků |");
          break;
        }
        f.SkipBarRun();
        const std::string name = FindWposName(f);
        if (f.End() || !f.SkipToBarGroup() || f.Cur() != '|') {
          SetDataErrorTextCz("Chybí druhá skupina (řádka) znaků |");
          break;
        }
        f.SkipBarRun();
        task.SsdEnd = int32_t(f.pos);
        task.SsdText = Crc16Buf(f.text.data() + task.SsdStart, size_t(task.SsdEnd - task.SsdStart));
        task.SsdTextLen = task.SsdEnd - task.SsdStart;
        SetFormMapStamp(&task, 0, 0);
        if (!name.empty()) {
          std::string file = name;
          if (file.find('.') == std::string::npos) file += ".wpo";
          if (!ConfinedName(file)) {
            SetDataErrorText(Cz("Nepřípustné jméno formuláře ") + file + Cz(" v popisu úlohy ") + task.Name + ".");
            break;
          }
          const std::string path = task.TaskDir + file;
          std::string content;
          if (platform::FileExists(platform::ResolvePath(path))) {
            if (ReadWhole(path, content))
              SetFormMapStamp(&task, Crc16Buf(content.data(), content.size()), int32_t(content.size()));
            else if (ErrorText.empty())
              SetErrorText(Cz("Chyba čtení souboru ") + path);
          }
        }
      } while (false);
    }
  }
  if (!ErrorText.empty()) {
    if (!DataErrorText.empty()) ShowErrorBox(DataErrorText);
    if (!IsShownText(ErrorText)) SetDataErrorText(ErrorText);
    ErrorText.clear();
  }
  task.SsdFile = nullptr;
  SetHelpLine(savedHelp);
  return found && DataErrorText.empty();
}

void EditMaskDigits(std::string_view mask, int& digits, int& decimals) {
  static const std::string_view kMaskChars = "!#123456789ABDHLMNSXYadehlmsty";
  std::vector<bool> marked(mask.size(), false);
  for (size_t i = 0; i < mask.size(); ++i) marked[i] = kMaskChars.find(mask[i]) != std::string_view::npos;
  size_t dollar = mask.find('$');
  if (dollar != std::string_view::npos)
    for (size_t i = dollar; i < mask.size() && mask[i] == '$'; ++i) marked[i] = true;
  decimals = 0;
  size_t dot = mask.find('.');
  if (dot != std::string_view::npos)
    for (size_t i = dot + 1; i < mask.size() && marked[i]; ++i) ++decimals;
  digits = 0;
  size_t first = 0;
  while (first < mask.size() && !marked[first]) ++first;
  for (size_t i = first; i < mask.size() && (marked[i] || mask[i] == ','); ++i)
    if (marked[i]) ++digits;
  if (dot != std::string_view::npos && decimals > 0) digits += decimals;
}

void BindLinkFields(TTaskRec& task) {
  if (!task.FieldTable) return;
  const size_t count = std::min<size_t>(size_t(std::max<int16_t>(task.LinkFieldCount, 0)), task.LinkFields.size() / 35);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = task.LinkFields.data() + i * 35;
    const std::string name(reinterpret_cast<const char*>(e + 1), std::min<size_t>(e[0], 30));
    const uint16_t link = platform::LeGetU16(e + 31);
    const int32_t f = FindFieldInTable(task.FieldTable.get(), name);
    if (f < 1) InternalErrorHalt(5426);
    TFieldDescr& fd = task.FieldTable->Fields[size_t(f - 1)];
    const std::string mask = TaskFieldText(task, link);
    const char type = fd.Type;
    bool suits;
    switch (type) {
      case 'B': suits = mask == "3"; break;
      case 'C': suits = mask.find('#') == std::string::npos; break;
      case 'D': suits = Cp1250UpperStr(mask).find("YY") != std::string::npos; break;
      case 'I': case 'O': case 'P': case 'R': case 'S': case 'X': suits = mask.find('#') != std::string::npos; break;
      default: InternalErrorHalt(5427);
    }
    const std::string head = Cz("Ediční maska pro pole ") + fd.Name + Cz(" typu \"") + std::string(1, type) +
                             Cz("\" nemůže být změněna na \"") + mask;
    if (!suits) {
      SetErrorText(head + "\"");
      return;
    }
    int digits = 0, decimals = 0;
    EditMaskDigits(mask, digits, decimals);
    bool fits = true;
    switch (type) {
      case 'B': case 'D': break;
      case 'C': fits = mask.size() <= TaskFieldText(task, fd.FieldText).size(); break;
      case 'I': fits = digits <= 10; break;
      case 'O': fits = digits <= 16; break;
      case 'P': fits = digits <= 19; break;
      case 'R': fits = digits <= 12; break;
      case 'S': fits = digits <= 8; break;
      case 'X': fits = digits <= 20; break;
      default: InternalErrorHalt(5428);
    }
    if (!fits) {
      SetErrorText(head + Cz("\" (nutno zkrátit !)"));
      return;
    }
    fd.FieldText = link;
    if (type == 'C') {
      fd.Length = uint8_t(std::min<size_t>(mask.size(), 255));
    } else if (type != 'B' && type != 'D') {
      fd.Length = uint8_t(digits);
      fd.Decimals = uint8_t(decimals);
    }
  }
}

namespace {

struct TMarkKey {
  std::string text;
  int32_t recNo;
  bool operator==(const TMarkKey& o) const { return recNo == o.recNo && text == o.text; }
};
struct TMarkHash {
  size_t operator()(const TMarkKey& k) const { return std::hash<std::string>()(k.text) * 31 + size_t(k.recNo); }
};
struct TMarkTable {
  std::vector<bool> found;
  std::unordered_map<TMarkKey, size_t, TMarkHash> index;  // first entry of each key
};

std::unordered_map<const TDataComplex*, TMarkTable>& Marks() {
  static std::unordered_map<const TDataComplex*, TMarkTable> marks;
  return marks;
}

}  // namespace

bool FindLinkMark(TDataComplex* complex, std::string_view text, size_t& index) {
  TMarkTable& t = Marks()[complex];
  TMarkKey key{std::string(text.substr(0, std::min<size_t>(text.size(), 40))), complex ? complex->RecNo : 0};
  auto it = t.index.find(key);
  if (it != t.index.end()) {
    index = it->second;
    return true;
  }
  index = t.found.size();
  t.found.push_back(false);
  t.index.emplace(std::move(key), index);
  return false;
}

bool LinkMarkFound(TDataComplex* complex, size_t index) {
  auto& m = Marks();
  auto it = m.find(complex);
  return it != m.end() && index < it->second.found.size() && it->second.found[index];
}

void SetLinkMarkFound(TDataComplex* complex, size_t index, bool found) {
  TMarkTable& t = Marks()[complex];
  if (index < t.found.size()) t.found[index] = found;
}

void ResetLinkMarks() { Marks().clear(); }

bool NotFoundMarker(char type, size_t size, uint8_t* out) {
  const long double pi = 3.14159265358979323846264338327950288L;
  switch (type) {
    case 'B':
    case 'C':
      if (size == 0) return true;
      std::fill(out, out + size, uint8_t(' '));
      out[0] = '?';
      return true;
    case 'I':
      if (size >= 4) platform::LePutI32(out, -2147483647);
      return true;
    case 'D':
      if (size >= 4) platform::LePutI32(out, -1);
      return true;
    case 'P':
      if (size >= 8) platform::LePutU64(out, uint64_t(int64_t(-9200000000000000000LL)));
      return true;
    case 'O':
      if (size >= 8) platform::DoubleToBytes(-double(pi), out);
      return true;
    case 'R':
      if (size >= 6) platform::DoubleToReal48(-double(pi), out);
      return true;
    case 'S':
      if (size >= 4) platform::SingleToBytes(-float(pi), out);
      return true;
    case 'X':
      if (size >= 10) platform::LongDoubleToExtended(-pi, out);
      return true;
    default: return false;
  }
}

}  // namespace qvo
