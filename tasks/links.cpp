#include "tasks/links.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "common/buftext.h"
#include "common/crc.h"
#include "common/settings_keys.h"
#include "common/failure.h"
#include "common/helpline.h"
#include "common/strutil.h"
#include "db/complex.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/realcodec.h"
#include "tasks/module.h"
#include "tasks/record.h"
#include "db/keybytes.h"
#include "db/opencomplex.h"
#include "db/recordlayer.h"
#include "common/chars.h"
#include "tasks/attach.h"
#include "tasks/fieldaccess.h"
#include "tasks/itemvalues.h"
#include "tasks/langport.h"
#include "tasks/notfound.h"
#include "tasks/reset.h"
#include "tasks/structure.h"
#include "tasks/taskreg.h"
#include "platform/textname.h"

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

// The source reader's modes for SSD texts: module heads found in the raw
// text, the description read with comments and directives handled.
constexpr uint8_t kSsdReaderModules = 2;
constexpr uint8_t kSsdReaderText = 4;

bool IsWhite(uint8_t c) { return c == 9 || c == 10 || c == 13 || c == 26 || c == ' '; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(Cp1250Lower(uint8_t(c)));
  return r;
}

// An SSD file as the source reader delivers it (comments and directives
// already handled), with the running CRC of the characters taken: the
// identification the translator recorded for the same text.
struct TSsdReader {
  TBufTextFile& file;
  uint16_t crc = 0;
  bool More() { return ErrorText.empty() && file.HasMoreChars(); }
  uint8_t Cur() { return More() ? uint8_t(file.PeekChar()) : 0; }
  char Take() {
    const char c = file.NextChar();
    if (c != 0) crc = Crc16Update(crc, &c, 1);
    return c;
  }
  void Seek(int64_t position) {
    file.SeekBufFile(position);
    crc = 0;
  }
};

void SkipSsdWhite(TSsdReader& r) {
  while (r.More() && IsWhite(r.Cur())) r.Take();
}

bool TakeSsdChar(TSsdReader& r) {
  if (!r.More()) return false;
  r.Take();
  return true;
}

void SkipBarRun(TSsdReader& r) {
  while (r.More() && r.Cur() == '|') r.Take();
}

// Characters up to one of EndSet (or one of code 0), which is taken; the
// text before it, trimmed with Trim 1. False at the end of the text and on
// an ending character outside EndSet ("Neočekávaný znak v popisu dokladu").
bool ReadSsdToken(TSsdReader& r, std::string_view endSet, char& last, std::string& text, int trim) {
  if (trim != 0 && trim != 1) InternalErrorHalt(5284);
  text.clear();
  last = 0;
  SkipSsdWhite(r);
  bool ended = false;
  while (r.More()) {
    const bool nul = r.Cur() == 0;
    const char c = r.Take();
    if (nul || endSet.find(c) != std::string_view::npos) {
      last = c;
      ended = true;
      break;
    }
    if (text.size() < 255) text += c;
  }
  if (!ended) {
    if (ErrorText.empty()) r.file.CheckPrematureEnd();
    return false;
  }
  if (last == 0 || endSet.find(last) == std::string_view::npos) {
    const std::string shown = last == 0 ? std::string("#0") : std::string(1, last);
    SetErrorText(Cz("Neočekávaný znak v popisu dokladu ") + shown);
    return false;
  }
  if (trim == 1) text = TrimCtl(text);
  SkipSsdWhite(r);
  return true;
}

// Takes characters until three bars in a row were taken.
bool SkipToBarGroup(TSsdReader& r) {
  SkipSsdWhite(r);
  int bars = 0;
  while (r.More() && bars < 3) {
    if (r.Cur() == 0) {
      r.Take();
      return false;
    }
    bars = r.Take() == '|' ? bars + 1 : 0;
  }
  if (bars < 3 && ErrorText.empty()) r.file.CheckPrematureEnd();
  return bars == 3;
}

// The line up to its end; the line end is taken.
std::string ReadSsdLine(TSsdReader& r) {
  std::string line;
  while (r.More() && r.Cur() != '\r' && r.Cur() != '\n') {
    const char c = r.Take();
    if (c != 26) line += c;
  }
  if (r.More() && r.Cur() == '\r') r.Take();
  if (r.More() && r.Cur() == '\n') r.Take();
  return line;
}

bool NoCharAt(TSsdReader& r, const TTaskRec& t, const std::string& fileName) {
  r.Seek(t.SsdStart < 0 ? 0 : t.SsdStart);
  if (t.SsdStart >= 0 && r.More()) return false;
  if (DataErrorText.empty())
    SetDataErrorText(NamedText(Cz("Chyba při skoku na modul "), fileName + "/" + t.ModuleName, "."));
  return true;
}

// The head at SsdStart: "*" and the module name before the first ';'.
bool VerifyModuleHead(TTaskRec& t, TSsdReader& r, const std::string& fileName) {
  if (NoCharAt(r, t, fileName)) return false;
  std::string head;
  char last = 0;
  ReadSsdToken(r, ";", last, head, 1);
  head = Lower(head);
  if (head.empty() || head[0] != '*' || head.find(Lower(t.ModuleName)) == std::string::npos) {
    ResetModuleStamp(t);
    r.Seek(0);
    return false;
  }
  return true;
}

// Without the language's reader: a line that begins with '*' and the module
// name (case ignored), found in the raw text.
bool FindModuleHead(const std::string& text, std::string_view name, size_t& at) {
  const std::string want = Cp1250UpperStr(name);
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] == '*' && !want.empty()) {
      size_t q = p + 1;
      while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
      const std::string got = Cp1250UpperStr(std::string_view(text).substr(q, want.size()));
      const char after = q + want.size() < text.size() ? text[q + want.size()] : ';';
      // The whole name: "*AB" is no head of module "A".
      if (got == want && !std::isalnum(uint8_t(after)) && after != '_') {
        at = p;
        return true;
      }
    }
    size_t e = text.find('\n', p);
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return false;
}

bool FindSsdModule(TBufTextFile& reader, std::string_view name) {
  if (DefinitionModuleFinder()) return DefinitionModuleFinder()(reader, name);
  std::string text;
  while (ErrorText.empty() && reader.HasMoreChars()) text += reader.NextChar();
  size_t at = 0;
  if (!ErrorText.empty() || !FindModuleHead(text, name, at)) return false;
  reader.SeekBufFile(int64_t(at));
  return true;
}

std::string FindWposName(TSsdReader& r) {
  SkipSsdWhite(r);
  while (r.More() && r.Cur() != '|') {
    const std::string line = ReadSsdLine(r);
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
    SkipSsdWhite(r);
  }
  return {};
}

// A definition reader of Path in Mode, made while Task is current (its
// predefined symbols are the task's).
std::unique_ptr<TBufTextFile> OpenSsdReader(TTaskRec& task, const std::string& path, uint8_t mode) {
  TTaskRec* const saved = CurrentTask;
  CurrentTask = &task;
  auto reader = OpenDefinitionReader(path, mode, false, false);
  CurrentTask = saved;
  return reader;
}

// A form-map name from a description: a bare name or a relative path below
// the task folder.
bool ConfinedName(std::string_view name) {
  const std::optional<std::string> relative = platform::ConfinedRelativeName(name);
  return relative && !relative->empty();
}

}  // namespace

bool LocateSsdText(TTaskRec& task) {
  bool found = false;
  const std::string resolved = platform::ResolvePath(task.LibraryPath);
  if (task.LibraryPath.empty() || !platform::FileExists(resolved)) return false;
  const std::string savedHelp = GetHelpLine();
  SetHelpLine(NamedText(Cz("Hledání SSD-modulu "), task.LibraryPath, " / " + task.ModuleName));
  const std::string& file = task.LibraryPath;
  if (task.SsdStart != kNoSsdPosition && task.SsdEnd != kNoSsdPosition && task.SsdStart < task.SsdEnd &&
      task.SsdTextLen > 0 && task.SsdText != 0) {
    // A recorded place: its head must still be there.
    auto reader = OpenSsdReader(task, resolved, kSsdReaderText);
    if (reader) {
      TSsdReader r{*reader};
      VerifyModuleHead(task, r, file);
      if (ErrorText.empty()) NoCharAt(r, task, file);
    }
  } else {
    auto raw = OpenDefinitionReader(resolved, kSsdReaderModules, false, false);
    if (raw) {
      found = FindSsdModule(*raw, Cp1250UpperStr(task.ModuleName));
      if (!ErrorText.empty()) {
        ResetModuleStamp(task);
        TaskAbort = 1;
        found = false;
      }
      if (found) task.SsdStart = int32_t(raw->GetCharPos());
      raw.reset();
    }
    std::unique_ptr<TBufTextFile> reader;
    if (found) reader = OpenSsdReader(task, resolved, kSsdReaderText);
    if (found && !reader) found = false;
    if (found) do {
        TSsdReader r{*reader};
        if (!VerifyModuleHead(task, r, file)) {
          if (DataErrorText.empty() && ErrorText.empty())
            SetDataErrorText(NamedText(Cz("Chyba při skoku na modul "), file + "/" + task.ModuleName, "."));
          found = false;
          break;
        }
        if (!SkipToBarGroup(r) || r.Cur() != '|') {
          if (ErrorText.empty()) SetDataErrorTextCz("Chybí první skupina (řádka) znaků |");
          break;
        }
        SkipBarRun(r);
        const std::string name = FindWposName(r);
        if (!r.More() || !SkipToBarGroup(r) || r.Cur() != '|') {
          if (ErrorText.empty()) SetDataErrorTextCz("Chybí druhá skupina (řádka) znaků |");
          break;
        }
        SkipBarRun(r);
        if (!ErrorText.empty()) break;
        task.SsdEnd = int32_t(reader->GetCharPos());
        task.SsdText = r.crc;
        task.SsdTextLen = task.SsdEnd - task.SsdStart;
        SetFormMapStamp(&task, 0, 0);
        if (name.empty()) break;
        std::string mapName = name;
        if (mapName.find('.') == std::string::npos) mapName += ".wpo";
        if (!ConfinedName(mapName)) {
          SetDataErrorText(Cz("Nepřípustné jméno formuláře ") + mapName + Cz(" v popisu úlohy ") + task.Name + ".");
          break;
        }
        const std::string mapPath = platform::ResolvePath(task.TaskDir + mapName);
        if (!platform::FileExists(mapPath)) break;
        // Form maps are module texts: read through the module-text key; the
        // identification is the CRC of what was delivered and the position.
        auto map = OpenSsdReader(task, mapPath, kSsdReaderText);
        if (!map) break;
        map->SetBufScrambleKey(ModuleTextKey());
        TSsdReader m{*map};
        while (TakeSsdChar(m)) {
        }
        if (ErrorText.empty()) SetFormMapStamp(&task, m.crc, int32_t(map->GetCharPos()));
      } while (false);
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
    if (f < 1) {
      // The name comes from the task's library: refused, not a halt.
      SetErrorText(Cz("Ediční maska pro pole ") + name + Cz(" nemůže být změněna: pole není v úloze ") + task.Name +
                   ".");
      return;
    }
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


namespace {

constexpr int kRelLinkField = 20, kRelStartByte = 127, kRelMode = 165, kRelPrefixItem = 168, kRelPrefix = 170;

bool IsRel(char k) { return k == 'E' || k == 'N' || k == 'Q' || k == 'R'; }
bool IsData(char k) { return k == 'D' || k == 'I' || k == 'M'; }

// The found flag and search text of each relation item's last fetch (the
// item records themselves are never written).
struct TFetchState {
  bool found = false;
  std::string text;
};
void DropFetchState(const TTaskRec* task);
// Counts the relation items the running full refresh walk reaches (none
// outside such a walk).
int* RelationsReached = nullptr;
std::unordered_map<const TTaskRec*, std::unordered_map<uint16_t, TFetchState>>& FetchStates() {
  static std::unordered_map<const TTaskRec*, std::unordered_map<uint16_t, TFetchState>> m;
  static const bool registered = (RegisterTaskSideTable(&DropFetchState), true);
  (void)registered;
  return m;
}
void DropFetchState(const TTaskRec* task) {
  if (task)
    FetchStates().erase(task);
  else
    FetchStates().clear();
}

// The value of item N for the current repetitions of its cycles, inside its
// buffer; nullptr otherwise.
uint8_t* ValueAt(TTaskRec& t, uint16_t n, char& type, int& size) {
  const TTaskDescription& d = t.Descr;
  if (n < 1 || n > d.Count()) return nullptr;
  const char k = d.Item(n).Kind;
  if (!IsData(k) && !IsRel(k)) return nullptr;
  auto& buf = IsData(k) ? t.RecordBuffer : t.RelBuffer;
  type = char(d.RecByte(n, itemoff::kType));
  size = FieldSizeByType(type, d.RecWord(n, itemoff::kLength));
  int64_t off = d.RecLong(n, itemoff::kValueOffset);
  uint16_t p = d.Item(n).Parent;
  for (int guard = 0; p >= 1 && p < n && guard < 64 && d.Item(p).Kind == 'C'; ++guard) {
    const int16_t rep = p <= d.Bindings.size() ? d.Binding(p).Repetition : 0;
    if (rep > 1) off += int64_t(rep - 1) * d.RecLong(p, IsData(k) ? itemoff::kCRecStride : itemoff::kCRelStride);
    p = d.Item(p).Parent;
  }
  if (size <= 0 || off < 0 || off + size > int64_t(buf.size())) return nullptr;
  return buf.data() + off;
}

bool EmptyValue(const uint8_t* v, char type, int size) {
  if (type == 'B' || type == 'C') {
    for (int i = 0; i < size; ++i)
      if (v[i] != ' ' && v[i] != 0) return false;
    return true;
  }
  for (int i = 0; i < size; ++i)
    if (v[i] != 0) return false;
  return true;
}

void BlankValue(uint8_t* v, char type, int size) { std::fill(v, v + size, uint8_t(type == 'B' || type == 'C' ? ' ' : 0)); }

int KeyCode(char type) {
  switch (type) {
    case 'D': case 'I': return 7;
    case 'O': return 11;
    case 'P': return 8;
    case 'R': return 10;
    case 'S': return 9;
    case 'X': return 12;
    default: return 0;
  }
}

// The value of a composite item N, composed from its parts now; false
// (nothing) when N is no composite item or its value could not be composed.
bool ComposedValue(TTaskRec& t, uint16_t n, std::string& value, bool& empty) {
  if (n < 1 || n > t.Descr.Count() || t.Descr.Item(n).Kind != 'V') return false;
  if (!ComposeVValue(&t, n, empty)) {
    value.clear();
    empty = true;
    return true;
  }
  const TVValue& v = VValueOf(t, n);
  value.assign(reinterpret_cast<const char*>(v.Value.data()), v.Length);
  return true;
}

// The key part made from the key item's value, in key form (not inverted).
std::string BuildLinkKeyPart(TTaskRec& t, uint16_t keyItem) {
  std::string part;
  bool empty = true;
  // A composite value is in key form already.
  if (ComposedValue(t, keyItem, part, empty)) {
    KeyEmpty = empty;
    return part;
  }
  char type = 0;
  int size = 0;
  uint8_t* v = ValueAt(t, keyItem, type, size);
  if (!v) {
    KeyEmpty = true;
    return {};
  }
  KeyEmpty = EmptyValue(v, type, size);
  part.assign(reinterpret_cast<const char*>(v), size_t(size));
  if (type == 'C') {
    part = MakeSortKey(part, true);
  } else if (type != 'B') {
    NormalizeKeyBytes(reinterpret_cast<uint8_t*>(part.data()), KeyCode(type), size);
  }
  return part;
}

std::string Fit(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(s.size(), n));
  r.resize(n, ' ');
  return r;
}

// The record an own-complex search found, kept across the return to the
// task's own record: its key and its bytes.
struct TOwnFound {
  std::string key;
  std::string record;
};
std::optional<TOwnFound> OwnFoundRecord;

// The length of the validity part at the end of the search text of the
// fetch in hand (a key search on a validity key), 0 for others: the copy
// compares the found key and the search text without it, as the search's
// own test of the found record does.
size_t LinkValidityLength = 0;

// Whether the found key K is the one searched for, the validity parts left
// aside.
bool SearchedKeyFound(const std::string& k) {
  const size_t cut = LinkValidityLength;
  if (cut == 0) return LinkSeekKey == k;
  return LinkSeekKey.size() >= cut && k.size() >= cut &&
         LinkSeekKey.compare(0, LinkSeekKey.size() - cut, k, 0, k.size() - cut) == 0 &&
         LinkSeekKey.size() == k.size();
}

void FetchFromComplex(TTaskRec& t, TDataComplex* l, uint8_t k, const std::string& prefix, uint16_t keyItem,
                      int mode, bool inCycle, TFetchState& st) {
  FetchHappened = false;
  LinkValidityLength = 0;
  if (!l->Keys || k < 1 || k > l->Keys->Count) return;
  TComplexPosition saved;
  const bool own = IsPrimaryComplex(l, t.Complex.get());
  OwnFoundRecord.reset();
  if (own) saved = SaveComplexPosition(l);
  if (l->KeyNo != k) {
    if (l->EditMark) MarkRecordModified(l);
    SelectKeyAfterWrite(l, k);
    RefreshKeyValues(l);
    if (!DataErrorText.empty()) return;
  }
  const std::string& desc = l->Keys->Keys[k - 1].Description;
  const bool descending = !desc.empty() && desc.back() == '\\';
  LinkKeyText = RelationKeyText(prefix, BuildLinkKeyPart(t, keyItem), descending);
  if (!DataErrorText.empty() || TaskAbort) return;
  if (!KeyEmpty) {
    const size_t m = l->Keys->Keys[k - 1].KeyLength;
    const bool validity = IsValidityKey(l, k);
    std::string vkey;
    int h = 0;
    // Data without validity dating (their test off, whatever their
    // NEPLATIPO holds) are read undated: no validity part, every record valid.
    const bool dated = l->ValidityTest;
    if (validity || (mode == 1 && dated)) BuildNeplatipoKey(l, ValidityDate, vkey, h);
    if (mode == 0 && validity) LinkValidityLength = size_t(std::max(h, 0));
    if (mode == 0) {
      LinkSeekKey = Fit(LinkKeyText, m);
      if (validity && LinkSeekKey.size() >= 8) {
        if (h == 7)
          LinkSeekKey.replace(LinkSeekKey.size() - 7, 7, "999999:");
        else if (h == 8)
          LinkSeekKey.replace(LinkSeekKey.size() - 8, 8, "9999999:");
        else
          LinkSeekKey.replace(LinkSeekKey.size() - 4, 4, std::string(4, '\xff'));
      }
    } else {
      LinkSeekKey = Fit(LinkKeyText, m > size_t(h) ? m - size_t(h) : 0) + vkey;
    }
    size_t mark = 0;
    const bool known = FindLinkMark(l, LinkSeekKey, mark);
    const bool markFound = LinkMarkFound(l, mark);
    bool serve = known && !inCycle;
    // A found mark serves only while the data stand on its record: on a
    // validity key the record's own validity part stands in the key, so
    // the keys are compared without it.
    if (serve && mode == 0) serve = !(markFound && !SearchedKeyFound(CurrentKeyValue(l)));
    if (serve && mode == 1) serve = !markFound || CurrentKeyValue(l) == LinkSeekKey;
    if (serve) {
      st.found = markFound;
    } else {
      if (OwnComplex && l->EditMark) MarkRecordModified(l);
      if (own && (l->State == 1 || l->State == 3)) {
        // The search leaves the task's own record, which it stores first:
        // stored here, a new record's number is known to return to.
        const bool posted = PostRecord(l).Written();
        if (!DataErrorText.empty()) return;
        // A refusal told to the user leaves the record pending: no search,
        // nothing found.
        if (!posted) {
          st.found = false;
          return;
        }
      }
      // The own record the search leaves, as it stands now: a new one the
      // posting stored is returned to by its number, a record among the
      // stored ones even where the new one was begun past the last; one
      // still new (blank, or given back blank by a refused write) is kept
      // whole, as no stored record is its own.
      if (own && (saved.State == kRecNewModified || saved.State == kRecBlankNew)) {
        TComplexPosition now = SaveComplexPosition(l);
        saved.RecNo = now.RecNo;
        saved.State = now.State;
        saved.AtEnd = now.AtEnd;
        saved.NewRecord = std::move(now.NewRecord);
      }
      SeekKey(l, LinkSeekKey);
      ++LinkSeekCount;
      if (!DataErrorText.empty()) return;
      FetchHappened = true;
      if (mode == 0) {
        st.found = !l->Inexact;
        if (validity && l->ValidityTest) {
          if (l->AtEnd) GoBottom(l); else GoPrev(l);
          if (!DataErrorText.empty()) return;
          if (l->AtEnd) {
            st.found = false;
          } else {
            const std::string cur = CurrentKeyValue(l);
            const size_t cut = size_t(std::max(h, 0));
            st.found = cur.size() >= cut && LinkSeekKey.size() >= cut &&
                       cur.substr(0, cur.size() - cut) == LinkSeekKey.substr(0, LinkSeekKey.size() - cut);
            LinkSeekKey = LinkSeekKey.substr(0, LinkSeekKey.size() - std::min(LinkSeekKey.size(), cut)) +
                          std::string(cut > 0 ? cut - 1 : 0, '9') + ":";
          }
        }
      } else {
        std::string w = CurrentKeyValue(l);
        w = w.substr(0, w.size() - std::min(w.size(), size_t(std::max(h, 0))));
        if (w.size() > LinkKeyText.size() &&
            w.find_first_not_of(' ', LinkKeyText.size()) == std::string::npos)
          w.resize(LinkKeyText.size());
        char ftype = 0;
        std::string fname;
        int32_t foff = 0;
        uint8_t fdec = 0, flen = 0;
        uint8_t* first = FieldInfoByNumber(l, 1, ftype, fname, foff, fdec, flen);
        std::string platiod;
        if (first && ftype == 'D') {
          // A date compares in key form, as the validity key holds it.
          uint8_t k[4];
          std::memcpy(k, first, 4);
          NormalizeKeyBytes(k, 7, 4);
          platiod.assign(reinterpret_cast<const char*>(k), 4);
        } else if (first) {
          platiod.assign(reinterpret_cast<const char*>(first), flen);
        }
        st.found = !l->AtEnd && w == LinkKeyText && (!dated || ValidityKeyReached(platiod, vkey, h));
      }
      SetLinkMarkFound(l, mark, st.found);
    }
    st.text = LinkSeekKey;
  }
  if (own) {
    // The value is taken from the record found, not from the task's own
    // record that the position returns to.
    if (FetchHappened && st.found && l->Buffer && l->BufferLength > 0)
      OwnFoundRecord = TOwnFound{KeyValueOf(l, k), std::string(reinterpret_cast<const char*>(l->Buffer),
                                                               size_t(l->BufferLength))};
    RestoreComplexPosition(l, saved);
  }
}

// The table's NEPLATIPO when its validity test is on: a character field, or
// a date field, which a table keeps as "yyyymmdd" text; null for others.
const TDbfField* TableNeplatipo(TDbfHandle& h) {
  if (!h.ValidityTest || !h.Cursor.Table) return nullptr;
  const int n = h.Cursor.FieldNumber("NEPLATIPO");
  const TDbfField* f = n >= 1 ? h.Cursor.Table->FieldByNumber(n) : nullptr;
  return f && (f->Type == 'C' || f->Type == 'D') ? f : nullptr;
}

// The validity reference date in the form of a NEPLATIPO of Length
// characters: "cyymmdd" for 7, "yyyymmdd" for 8; empty for other lengths,
// which hold no date this system writes.
std::string TableValidityKey(size_t length) {
  if (ValidityDate.size() < 7) return "";
  if (length == 7) return ValidityDate.substr(0, 7);
  if (length == 8) return (ValidityDate[0] == '0' ? "19" : "20") + ValidityDate.substr(1, 6);
  return "";
}

// The length of the validity part that ends the key of the table's current
// index: its expression ends with the NEPLATIPO of a dated table, that
// NEPLATIPO a character field in a form of the validity date (a date field
// takes no part in a table's key); 0 for other indexes.
size_t TableValidityLength(TDbfHandle& h) {
  const TDbfCursor& c = h.Cursor;
  const TDbfField* f = TableNeplatipo(h);
  if (!f || f->Type != 'C' || !c.CurrentIndex || TableValidityKey(f->Length).empty()) return 0;
  std::string e;
  for (char ch : c.CurrentIndex->Expression)
    if (uint8_t(ch) > ' ') e += char(Cp1250Upper(uint8_t(ch)));
  if (e.size() < 11 || e.compare(e.size() - 10, 10, "+NEPLATIPO") != 0) return 0;
  return f->Length < c.CurrentIndex->KeyLength ? f->Length : 0;
}

// Whether the table record in hand is still valid on the validity date:
// its NEPLATIPO, empty for never, not before the date.
bool TableRecordNotExpired(TDbfHandle& h) {
  const TDbfField* f = TableNeplatipo(h);
  if (!f) return true;
  const std::string reference = TableValidityKey(f->Type == 'D' ? 8 : f->Length);
  char type = 0;
  uint8_t length = 0, decimals = 0;
  uint8_t* at = nullptr;
  const int n = h.Cursor.FieldNumber("NEPLATIPO");
  if (reference.empty() || !h.Cursor.FieldInfo(n, type, length, decimals, at) || !at) return true;
  const std::string value(reinterpret_cast<const char*>(at), std::min<size_t>(length, reference.size()));
  return value.find_first_not_of(' ') == std::string::npos || value >= reference;
}

void FetchFromTable(TTaskRec& t, TDbfHandle& h, uint8_t slot, const std::string& prefix, uint16_t keyItem, int mode,
                    bool inCycle, TFetchState& st) {
  FetchHappened = false;
  TDbfCursor& c = h.Cursor;
  // The item names an index slot; a slot whose file was declined has no
  // index to search, and no other index may stand in for it.
  const uint8_t index = slot >= 1 && slot <= kTableIndexSlots ? h.CursorIndex[slot - 1] : 0;
  if (index == 0) {
    KeyEmpty = false;
    st.found = false;
    return;
  }
  if (c.CurrentIndexNo != index) {
    c.SelectIndex(index);
    if (!DataErrorText.empty() || !c.CurrentIndex) {
      std::string text = ErrorText;
      ErrorText.clear();
      ShowPendingOrText(text);
      return;
    }
  }
  const bool descending = !c.CurrentIndex->Expression.empty() && c.CurrentIndex->Expression.back() == '\\';
  LinkKeyText = RelationKeyText(prefix, BuildLinkKeyPart(t, keyItem), descending);
  if (KeyEmpty) return;
  const size_t m = c.CurrentIndex->KeyLength;
  // An index ending with the validity date is searched as a complex's
  // validity key: the key's last record, or the one valid on the date.
  const size_t v = TableValidityLength(h);
  if (v == 0) {
    LinkSeekKey = Fit(LinkKeyText, m);
    if (mode == 1) LinkSeekKey += ValidityDate;
  } else if (mode == 0) {
    LinkSeekKey = Fit(LinkKeyText, m - v) + std::string(v - 1, '9') + ":";
    LinkValidityLength = v;
  } else {
    LinkSeekKey = Fit(LinkKeyText, m - v) + TableValidityKey(v);
  }
  if (LinkSeekKey == st.text && st.found && c.CurrentKey() == LinkSeekKey && !inCycle) {
    st.found = true;
  } else {
    if (OwnComplex) c.MarkModified();
    c.Seek(LinkSeekKey);
    ++LinkSeekCount;
    if (!DataErrorText.empty()) {
      ShowPendingOrText("");
      return;
    }
    FetchHappened = true;
    if (mode == 0 && v > 0) {
      // Behind the key's last record: one back.
      if (c.AtEnd()) c.Last(); else c.Prev();
      if (!DataErrorText.empty()) {
        ShowPendingOrText("");
        return;
      }
      st.found = !c.AtEnd() && c.CurrentKey().compare(0, m - v, LinkSeekKey, 0, m - v) == 0;
    } else if (mode == 0) {
      st.found = !c.LastSeekInexact();
    } else {
      const auto validHere = [&] {
        char ftype = 0;
        uint8_t flen = 0, fdec = 0;
        uint8_t* first = nullptr;
        std::string platiod;
        if (c.FieldInfo(1, ftype, flen, fdec, first) && first)
          platiod.assign(reinterpret_cast<const char*>(first), flen);
        return ValidityDate.substr(0, 7) >= platiod.substr(0, 7) ||
               ValidityDate.substr(0, 5) == platiod.substr(0, 5);
      };
      const auto keyHere = [&] {
        const std::string cur = c.CurrentKey();
        return v > 0 ? cur.compare(0, m - v, LinkSeekKey, 0, m - v) == 0
                     : cur.substr(0, LinkKeyText.size()) == LinkKeyText;
      };
      st.found = !c.AtEnd() && keyHere() && validHere() && (v > 0 || TableRecordNotExpired(h));
      // Found by a key without the date, the record may have expired: the
      // key's other records, in the index's order, may hold the one valid
      // on the date.
      while (!st.found && v == 0 && !c.AtEnd() && keyHere()) {
        c.Next();
        if (!DataErrorText.empty()) {
          ShowPendingOrText("");
          return;
        }
        st.found = !c.AtEnd() && keyHere() && validHere() && TableRecordNotExpired(h);
      }
    }
  }
  st.text = LinkSeekKey;
}

// The linked field's bytes in the linked data's current record.
bool LinkedFieldBytes(TDataComplex* l, TDbfHandle* h, uint16_t field, uint16_t start, int size, char itemType,
                      std::string& out) {
  uint8_t* addr = nullptr;
  int len = 0;
  if (l) {
    char type = 0;
    std::string name;
    int32_t off = 0;
    uint8_t dec = 0, flen = 0;
    addr = FieldInfoByNumber(l, field, type, name, off, dec, flen);
    len = FieldSizeByType(type, flen);
    if (addr && OwnFoundRecord) {
      const int64_t at = addr - l->Buffer;
      if (at < 0 || at + len > int64_t(OwnFoundRecord->record.size())) return false;
      addr = reinterpret_cast<uint8_t*>(OwnFoundRecord->record.data()) + at;
    }
  } else if (h) {
    char type = 0;
    uint8_t flen = 0, dec = 0;
    if (h->Cursor.FieldInfo(field, type, flen, dec, addr)) len = flen;
  }
  if (!addr) return false;
  const int from = start > 0 ? start - 1 : 0;
  // The copy never reaches beyond the linked field: an item longer than
  // what the field has left from its start takes what is left, padded as
  // its type pads (blanks for texts).
  const int left = std::clamp(len - from, 0, std::max(size, 0));
  out.assign(size_t(std::max(size, 0)), itemType == 'B' || itemType == 'C' ? ' ' : '\0');
  if (left > 0) out.replace(0, size_t(left), reinterpret_cast<const char*>(addr) + from, size_t(left));
  return true;
}

bool CheckLinkKind(TTaskRec& t, uint16_t n, const TItemBinding& b) {
  TTaskRec* linked = ActiveTask(b.LinkTaskNo);
  if (!linked) return true;
  const bool tk = linked->Complex != nullptr;
  const bool byNumber = t.Descr.RecByte(n, itemoff::kIndexByNumber) != 0;
  const std::string kind(1, t.Descr.Item(n).Kind);
  if (tk && !byNumber) {
    SetDataErrorText(Cz("Úloha ") + linked->Name + "." + linked->Period + Cz(" je díky existenci SSD typu TK3/2, ale v úloze ") +
                     t.Name + "." + t.Period + Cz(" je na ni odkaz ") + kind + Cz("-polem jako na data typu ") + "TKN/DBF.");
    return false;
  }
  if (!tk && byNumber) {
    SetDataErrorText(Cz("Úloha ") + linked->Name + "." + linked->Period + Cz(" je typu TKN/DBF, ale v úloze ") + t.Name + "." +
                     t.Period + Cz(" je na ni odkaz ") + kind + Cz("-polem jako na data typu ") + CurrentDataExt + ".");
    return false;
  }
  return true;
}

void DataItemRefresh(TTaskRec& t, uint16_t n) {
  const uint16_t flags = t.Descr.RecWord(n, itemoff::kFlags);
  if (t.LinkOptA) {
    if ((flags & 0x20) || t.LinkDeps.empty() || !(flags & 4))
      t.RelRefreshNeeded = 1;
    else
      ApplyLinkDeps(t, false);
  }
  t.RelRefreshAll = (t.LinkOptB == 0 || (flags & 2)) ? 1 : 0;
  if (t.RelRefreshNeeded && t.RelRefreshAll) WalkStop = 1;
}

int32_t SaveTaskKeys() {
  for (uint32_t i = 1; i <= ActiveTaskCount(); ++i) {
    TTaskRec* t = ActiveTask(i);
    if (t->Complex)
      t->RefreshKeyNo = t->Complex->KeyNo;
    else if (TDbfHandle* h = TaskTable(*t))
      t->RefreshKeyNo = h->Cursor.CurrentIndexNo;
  }
  return CurrentTask && CurrentTask->Complex ? CurrentTask->Complex->RecNo : 0;
}

void RestoreTaskKeys(int32_t r) {
  for (uint32_t i = 1; i <= ActiveTaskCount() && DataErrorText.empty(); ++i) {
    TTaskRec* t = ActiveTask(i);
    if (TDbfHandle* h = TaskTable(*t)) {
      if (h->Cursor.CurrentIndexNo != t->RefreshKeyNo) h->Cursor.SelectIndex(t->RefreshKeyNo);
    } else if (t->Complex && t->Complex->FileBlock) {
      TDataComplex* c = t->Complex.get();
      if (c->KeyNo != t->RefreshKeyNo) {
        c->KeyNo = t->RefreshKeyNo;
        if (t == CurrentTask && r > 0 && r <= RecCount(c)) {
          const bool atEnd = c->AtEnd;
          GotoRec(c, r);
          c->AtEnd = atEnd;
        }
      }
    }
  }
}

TWalkCallbacks RefreshCallbacks() {
  TWalkCallbacks cb;
  cb.Set("DIM", DataItemRefresh);
  cb.Set("ENQR", RelationFetch);
  cb.Set("VS", EmptyWalkCallback);
  return cb;
}

}  // namespace

void ApplyLinkDeps(TTaskRec& t, bool clear) {
  const uint16_t n = t.Descr.Pos;
  if (!t.LinkOptA || t.LinkDeps.empty() || n < 1 || n > t.Descr.Count()) return;
  const char k = t.Descr.Item(n).Kind;
  if (!(IsData(k) || IsRel(k)) || !(t.Descr.RecWord(n, itemoff::kFlags) & 4)) return;
  bool any = false;
  const size_t count = t.LinkDeps.size() / 18;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = t.LinkDeps.data() + i * 18;
    if (platform::LeGetU16(e) != n) continue;
    any = true;
    if (PortOnlineChecksRunning() && PortEditorBrowseMode()) continue;
    const char type = char(e[2]);
    const uint8_t source = e[3];
    const int64_t src = int64_t(platform::LeGetI32(e + 4)) + platform::LeGetU16(e + 8);
    const int64_t dst = platform::LeGetI32(e + 12);
    const int64_t len = platform::LeGetU16(e + 16);
    // The reader checked these against the buffers; the buffers may have
    // been replaced since, so they are checked again.
    if (dst < 0 || dst + len > int64_t(t.RecordBuffer.size())) continue;
    uint8_t* target = t.RecordBuffer.data() + dst;
    if (clear) {
      std::fill(target, target + len, uint8_t(type == 'B' || type == 'C' ? ' ' : 0));
    } else {
      const auto& from = source == 1 ? t.RecordBuffer : t.RelBuffer;
      if ((source != 1 && source != 2) || src < 0 || src + len > int64_t(from.size())) continue;
      std::copy(from.data() + src, from.data() + src + len, target);
    }
    if (ShadowActive && dst + len <= int64_t(ShadowRecord.size()))
      std::copy(target, target + len, ShadowRecord.data() + dst);
  }
  if (!any) return;
  if (t.Complex) MarkRecordModified(t.Complex.get());
}

std::string RelationKeyText(std::string_view prefix, std::string keyPart, bool descending) {
  if (descending)
    for (char& c : keyPart) c = char(~uint8_t(c));
  return (MakeSortKey(prefix, true) + keyPart).substr(0, 64);
}

void RelationFetch(TTaskRec& t, uint16_t n) {
  if (!t.Complex && !TaskTable(t)) InternalErrorHalt(5124);
  TTaskDescription& d = t.Descr;
  if (n < 1 || n > d.Count()) InternalErrorHalt(5012);
  TItemBinding& b = d.Binding(n);
  TFetchState& st = FetchStates()[&t][n];
  if (RelationsReached) ++*RelationsReached;
  OwnFoundRecord.reset();
  char type = 0;
  int size = 0;
  uint8_t* value = ValueAt(t, n, type, size);
  if (!value) return;
  const bool linked = b.LinkComplex || b.LinkTable;
  if (linked) {
    if (!CheckLinkKind(t, n, b)) return;
    OwnComplex = b.LinkComplex && b.LinkComplex == t.Complex.get();
    std::string prefix = d.RecStr(n, kRelPrefix, 16);
    if (const uint16_t pi = d.RecWord(n, kRelPrefixItem)) {
      std::string composed;
      bool empty = true;
      if (ComposedValue(t, pi, composed, empty)) {
        if (TaskAbort) return;
        prefix = composed.substr(0, 16);
      } else {
        char pt = 0;
        int ps = 0;
        uint8_t* pv = ValueAt(t, pi, pt, ps);
        if (!pv || TaskAbort) return;
        prefix.assign(reinterpret_cast<const char*>(pv), size_t(std::min(ps, 16)));
      }
    }
    const int mode = d.RecByte(n, kRelMode);
    const uint16_t keyItem = d.RecWord(n, itemoff::kKeyItem);
    const bool inCycle = d.Item(n).Parent != 0;
    KeyEmpty = false;
    FetchHappened = false;
    LinkValidityLength = 0;
    if (mode == 0 || mode == 1) {
      if (b.LinkComplex)
        FetchFromComplex(t, b.LinkComplex, b.IndexNo, prefix, keyItem, mode, inCycle, st);
      else
        FetchFromTable(t, *b.LinkTable, b.IndexNo, prefix, keyItem, mode, inCycle, st);
    }
    if (TaskAbort || !DataErrorText.empty()) return;
    if (KeyEmpty) {
      BlankValue(value, type, size);
      ApplyLinkDeps(t, true);
      return;
    }
  }
  if (linked && st.found) {
    std::string k = OwnFoundRecord ? OwnFoundRecord->key
                    : b.LinkComplex ? KeyValueOf(b.LinkComplex, b.IndexNo)
                                    : b.LinkTable->Cursor.CurrentKey();
    const int mode = d.RecByte(n, kRelMode);
    const bool skip = !FetchHappened && (mode != 1 || LinkKeyText != k.substr(0, LinkKeyText.size())) &&
                      !SearchedKeyFound(k);
    if (!skip) {
      std::string bytes;
      if (LinkedFieldBytes(b.LinkComplex, b.LinkTable, d.RecWord(n, kRelLinkField), d.RecWord(n, kRelStartByte), size,
                           type, bytes))
        std::copy(bytes.begin(), bytes.end(), value);
      else
        WriteNotFoundMarker(type, value, size_t(size));
    }
    ApplyLinkDeps(t, false);
    return;
  }
  WriteNotFoundMarker(type, value, size_t(size));
  ApplyLinkDeps(t, true);
}

namespace {

// The full refresh walk. An abort ends it at the relation item whose linked
// data could not be read, after its reason was shown; that item and those
// after it would go on showing the values of the record before, so they
// are marked not found.
void RefreshWalk(TTaskRec& t) {
  int reached = 0;
  int* const outer = RelationsReached;
  RelationsReached = &reached;
  WalkTaskDescription(t, RefreshCallbacks());
  RelationsReached = outer;
  if (!TaskAbort) return;
  const uint8_t abort = TaskAbort;
  TaskAbort = 0;  // which would end this walk too
  int seen = 0;
  TWalkCallbacks cb;
  cb.Set("ENQR", [&](TTaskRec& task, uint16_t n) {
    char type = 0;
    int size = 0;
    if (++seen < reached) return;
    if (uint8_t* value = ValueAt(task, n, type, size)) WriteNotFoundMarker(type, value, size_t(size));
  });
  WalkTaskDescription(t, cb);
  TaskAbort = abort;
}

}  // namespace

void RefreshLinkedData(bool go) {
  if (!CurrentTask || (!CurrentTask->Complex && !TaskTable(*CurrentTask))) InternalErrorHalt(5125);
  if (!go || !DataErrorText.empty()) return;
  ResetLinkMarks();
  const int32_t r = SaveTaskKeys();
  if (CurrentTask->Descr.Complete()) RefreshWalk(*CurrentTask);
  if (!TaskAbort) {
    RestoreTaskKeys(r);
    LinkRefreshPending = false;
  }
}

namespace {

// The description item that an edit changed: a form place's data item
// (kind 2) or the data item of a DB field (kind 3).
uint16_t EditedItem(TTaskRec& t, uint16_t number, uint8_t kind, uint16_t zeroError, uint16_t kindError) {
  if (kind == 2) {
    const std::vector<uint8_t>* levels = GetPlaceLevels(&t);
    if (!levels || number < 1 || size_t(number) * 18 > levels->size()) return 0;
    return platform::LeGetU16(levels->data() + size_t(number - 1) * 18);
  }
  if (kind != 3) InternalErrorHalt(kindError);
  const uint16_t e = DbFieldToDataItem(&t, number);
  if (e == 0) InternalErrorHalt(zeroError);
  return e;
}

bool EditForcesFullRefresh(TTaskRec& t, uint16_t number, uint8_t kind) {
  const uint16_t e = EditedItem(t, number, kind, 5449, 5448);
  if (e < 1 || e > t.Descr.Count()) return true;
  const uint16_t flags = t.Descr.RecWord(e, itemoff::kFlags);
  return (flags & 0x80) && (flags & 0x10);
}

// Whether Item is one of the changed items, or a V item holding one.
bool ItemDependsOn(TTaskRec& t, uint16_t item, const std::vector<uint16_t>& changed) {
  const auto isChanged = [&](uint16_t i) { return std::find(changed.begin(), changed.end(), i) != changed.end(); };
  if (item < 1 || item > t.Descr.Count()) return false;
  if (t.Descr.Item(item).Kind != 'V') return isChanged(item);
  for (int j = 1; j <= itemoff::kVParts; ++j) {
    const uint16_t part = t.Descr.RecWord(item, itemoff::VPart(j) + itemoff::kVPartItem);
    const auto& parts = t.Descr.Binding(item).VPartValues;
    if (size_t(j) > parts.size() || !parts[size_t(j - 1)]) break;
    if (isChanged(part)) return true;
  }
  return false;
}

// Whether the key of relation item Rel is built from one of the changed
// items: its key item or its key-prefix item is one, or a V item holding one.
bool KeyDependsOn(TTaskRec& t, uint16_t rel, const std::vector<uint16_t>& changed) {
  return ItemDependsOn(t, t.Descr.RecWord(rel, itemoff::kKeyItem), changed) ||
         ItemDependsOn(t, t.Descr.RecWord(rel, kRelPrefixItem), changed);
}

// Walks the description as the full walk does, but fetches only the
// relation items whose key is built from the edited item and,
// as their values change with it, those keyed by a relation item fetched
// before them in the walk.
void PartialRelationWalk(TTaskRec& t, uint16_t e) {
  if (!PortOnlineChecksRunning()) return;
  if (!t.Descr.Complete()) InternalErrorHalt(5163);
  std::vector<uint16_t> changed = {e};
  TWalkCallbacks cb;
  cb.Set("DIM", [](TTaskRec& task, uint16_t n) { DataItemRefresh(task, n); });
  cb.Set("ENQR", [&](TTaskRec& task, uint16_t n) {
    if (!KeyDependsOn(task, n, changed)) return;
    RelationFetch(task, n);
    if (std::find(changed.begin(), changed.end(), n) == changed.end()) changed.push_back(n);
  });
  WalkTaskDescription(t, cb);
}

}  // namespace

void RefreshLinkedDataAfterEdit(bool go, uint16_t number, uint8_t kind) {
  if (!CurrentTask || (!CurrentTask->Complex && !TaskTable(*CurrentTask))) InternalErrorHalt(5447);
  if (!go || !DataErrorText.empty()) return;
  TTaskRec& t = *CurrentTask;
  const bool same = LangPort().OnlineCheckTaskNo && LangPort().OnlineCheckTaskNo() == CurrentTaskNo;
  ResetLinkMarks();
  const int32_t r = SaveTaskKeys();
  if (t.Descr.Complete()) {
    // Only a refresh that is not already under way may walk part of the links.
    if (PortOnlineChecksRunning() && t.RefreshAll == 0 && same && t.InRefresh == 0 && !RefreshingLinks &&
        !EditForcesFullRefresh(t, number, kind))
      PartialRelationWalk(t, EditedItem(t, number, kind, 5453, 5452));
    else
      RefreshWalk(t);
  }
  if (!TaskAbort) {
    RestoreTaskKeys(r);
    LinkRefreshPending = false;
  }
}

}  // namespace qvo
