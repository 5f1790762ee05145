#include "formlib/styles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formlib/deklar.h"
#include "formlib/keytable.h"
#include "formlib/readbudget.h"
#include "formlib/ziparch.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/positions.h"

namespace qvo::formlib {

// A style's attributes stand in a fixed order, NAME, FONT and TEXT, and its
// "*" ends it: each key is written in a whole style of its own. The texts
// are literals: a reader asking its table for a limit takes no room.
#define QVO_FONT_ATTRIBUTES ",65535,BOLD,ITALIC,UNDRLN,SVISLE"
#define QVO_TEXT_ATTRIBUTES \
  ",HCENTR,HRIGHT,HJUSTF,VCENTR,HODSAZ=99999999999999999999,HODSZ1=99999999999999999999,HODSZD=99999999999999999999,FRAME"

std::span<const KeySpec> StyleKeys() {
  static const KeySpec keys[] = {
      {"", "NAME", KeyKind::Text, 17, nullptr, 0, nullptr, false, "%k=%v\r\nFONT=\"A\",10\r\nTEXT=\r\n*\r\n"},
      {"", "FONT", KeyKind::Text, 41, nullptr, 0, nullptr, false,
       "NAME=\"S\"\r\n%k=%v" QVO_FONT_ATTRIBUTES "\r\nTEXT=\r\n*\r\n"},
      {"", "TEXT", KeyKind::Other, 0, nullptr, 0, QVO_TEXT_ATTRIBUTES, false,
       "NAME=\"S\"\r\nFONT=\"A\",10\r\n%k=%v\r\n*\r\n"},
  };
  return keys;
}

const char* StyleAtLimit() {
  return "\r\n  NAME=\"xxxxxxxxxxxxxxxx\"\r\n  FONT=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"" QVO_FONT_ATTRIBUTES "\r\n  TEXT=" QVO_TEXT_ATTRIBUTES "\r\n  *";
}
#undef QVO_FONT_ATTRIBUTES
#undef QVO_TEXT_ATTRIBUTES

int ReadStyle(TBufFil& f, TextStyle& s, bool foreignMark) {
  f.SkipBlanks();
  s = TextStyle();
  if (int r = f.Expect("NAME=")) return r;
  if (int r = f.GetString(s.NAME, int32_t(KeyLimit(StyleKeys(), "", "NAME")))) return r;
  f.SkipBlanks();
  if (int r = f.Expect("FONT=")) return r;
  if (int r = f.GetString(s.FONT, int32_t(KeyLimit(StyleKeys(), "", "FONT")))) return r;
  if (int r = f.Expect(",")) return r;
  if (int r = f.GetWord(s.size)) return r;
  std::string name;
  while (f.HasData() && f.Peek() == ',') {
    f.GetChar();
    if (int r = f.GetName(name, 40)) return r == 2 ? f.ReportError(Cz("neznámý atribut ")) : r;
    if (name == "BOLD") s.BOLD = 1;
    else if (name == "ITALIC") s.ITALIC = 1;
    else if (name == "UNDRLN") s.UNDRLN = 1;
    else if (name == "SVISLE") s.SVISLE = 1;
    else return f.ReportError(Cz("neznámý atribut ") + name);
  }
  f.SkipBlanks();
  if (int r = f.Expect("TEXT=")) return r;
  while (f.HasData() && f.Peek() == ',') {
    f.GetChar();
    if (int r = f.GetName(name, 40)) return r == 2 ? f.ReportError(Cz("neznámý atribut ")) : r;
    float* indent = nullptr;
    if (name == "HCENTR") s.HCENTR = 1;
    else if (name == "HRIGHT") s.HRIGHT = 1;
    else if (name == "HJUSTF") s.HJUSTF = 1;
    else if (name == "VCENTR") s.VCENTR = 1;
    else if (name == "HODSAZ") indent = &s.HODSAZ;
    else if (name == "HODSZ1") indent = &s.HODSZ1;
    else if (name == "HODSZD") indent = &s.HODSZD;
    else if (name != "FRAME") return f.ReportError(Cz("neznámý atribut ") + name);
    if (indent) {
      if (int r = f.Expect("=")) return r;
      if (int r = f.GetFloat(*indent)) return r;
    }
  }
  f.SkipBlanks();
  if (f.HasData() && f.Peek() == '*') f.GetChar();
  f.SkipBlanks();
  s.foreign = foreignMark ? 1 : 0;
  return 0;
}

int WriteStyle(TBufFil& f, const TextStyle& s) {
  int err = 0;
  f.PutText("  NAME=", err);
  f.PutString(s.NAME, 17, err);
  f.PutLine("", err);
  f.PutText("  FONT=", err);
  f.PutString(s.FONT, 41, err);
  f.PutText("," + std::to_string(s.size), err);
  if (s.BOLD) f.PutText(",BOLD", err);
  if (s.ITALIC) f.PutText(",ITALIC", err);
  if (s.UNDRLN) f.PutText(",UNDRLN", err);
  if (s.SVISLE) f.PutText(",SVISLE", err);
  f.PutLine("", err);
  f.PutText("  TEXT=", err);
  if (s.HCENTR) f.PutText(",HCENTR", err);
  if (s.HRIGHT) f.PutText(",HRIGHT", err);
  if (s.HJUSTF) f.PutText(",HJUSTF", err);
  if (s.VCENTR) f.PutText(",VCENTR", err);
  const std::pair<const char*, float> indents[] = {
      {",HODSAZ=", s.HODSAZ}, {",HODSZ1=", s.HODSZ1}, {",HODSZD=", s.HODSZD}};
  for (const auto& [key, v] : indents) {
    if (v == 0) continue;
    f.PutText(key, err);
    f.PutFloat(v, 4, err);
  }
  f.PutLine("", err);
  return f.PutLine("  *", err);
}

bool StylesEqual(const TextStyle& a, const TextStyle& b) {
  return a.NAME == b.NAME && a.FONT == b.FONT && a.size == b.size && a.BOLD == b.BOLD &&
         a.ITALIC == b.ITALIC && a.UNDRLN == b.UNDRLN && a.SVISLE == b.SVISLE && a.HCENTR == b.HCENTR &&
         a.HRIGHT == b.HRIGHT && a.HJUSTF == b.HJUSTF && a.VCENTR == b.VCENTR && a.HODSAZ == b.HODSAZ &&
         a.HODSZ1 == b.HODSZ1 && a.HODSZD == b.HODSZD && a.foreign == b.foreign;
}

int WriteStyles(TBufFil& f, const std::vector<TextStyle>& table) {
  for (const auto& s : table)
    if (s.used && !s.foreign)
      if (int r = WriteStyle(f, s)) return r;
  int err = 0;
  return f.PutLine("  *", err);
}

namespace {
const TextStyle* FindExact(const std::vector<TextStyle>& table, const std::string& name) {
  for (const auto& s : table)
    if (s.NAME == name) return &s;
  return nullptr;
}
}  // namespace

namespace {

// The place of the first style of each name in a table styles are merged
// into, kept as styles are added: a list of many styles is not searched
// from the start for each. During one read of a form a table only grows
// (styles are appended, none renamed or removed), and a section placed many
// times merges its styles at every placement: the index of the read's table
// is kept from one merge to the next and takes in only the styles added
// since. Another read, another table, or a table that is not the one
// indexed starts it afresh.
struct StyleNames {
  struct KeyOf {
    const StyleNames* self;
    std::string_view operator()(size_t i) const { return (*self->table)[i].NAME; }
  };
  uint64_t read = 0;
  const std::vector<TextStyle>* table = nullptr;
  size_t indexed = 0;
  std::string last;  // the name at Indexed - 1 when it was indexed
  platform::TextPositions<KeyOf> first{KeyOf{this}};
  // Per renamed base, the number from which a free name is sought: the ones
  // before it are taken, and a name taken stays taken while the index lasts.
  std::unordered_map<std::string, int> nextFree;

  void Follow(const std::vector<TextStyle>& t) {
    const uint64_t now = CurrentReadNumber();
    const bool same = now != 0 && read == now && table == &t && t.size() >= indexed &&
                      (indexed == 0 || t[indexed - 1].NAME == last);
    if (!same) {
      read = now;
      table = &t;
      indexed = 0;
      first = platform::TextPositions<KeyOf>(KeyOf{this});
      first.Reserve(t.size());
      nextFree.clear();
    }
    Extend(t);
  }
  // Takes in the styles a merge under way has just appended to the table
  // Follow chose: within one merge the index holds whether or not a read is
  // under way.
  void Extend(const std::vector<TextStyle>& t) {
    for (; indexed < t.size(); ++indexed) first.Put(indexed);
    if (indexed) last = t[indexed - 1].NAME;
  }
};

thread_local StyleNames t_styleNames;

}  // namespace

int MergeStyles(TBufFil& f, std::vector<TextStyle>& table, std::vector<StyleRename>& renames, bool foreignMark,
                const std::string& /*sourceName*/) {
  StyleNames& names = t_styleNames;
  names.Follow(table);
  auto find = [&](const std::string& name) -> const TextStyle* {
    const size_t i = names.first.Find(name);
    return i == names.first.kAbsent ? nullptr : &table[i];
  };
  auto add = [&](const TextStyle& s) {
    if (!AppendCharged(table, s)) return false;
    names.Extend(table);
    return true;
  };
  f.SkipBlanks();
  // Only the list's '*' ends it: a list cut short fails in the style it
  // cuts, not merged as if whole.
  while (!f.HasData() || f.Peek() != '*') {
    const bool atEnd = !f.HasData();
    TextStyle s;
    if (int r = ReadStyle(f, s, foreignMark)) return r;
    if (atEnd) return f.ReportError(Cz("očekáván řetězec '*'"));
    const TextStyle* old = find(s.NAME);
    if (old && StylesEqual(*old, s)) {
      // The same style: nothing to add.
    } else if (old) {
      std::string base = s.NAME.substr(0, 13) + "_";
      auto numbered = [&](int n) {
        char num[8];
        std::snprintf(num, sizeof num, "%02i", n);
        return base + num;
      };
      int& from = names.nextFree[base];
      int n = std::max(from, 1);
      std::string candidate;
      for (; n <= 98; ++n) {
        candidate = numbered(n);
        if (!find(candidate)) break;
      }
      // When _01 to _98 are all taken the last is given again.
      if (n > 98) candidate = numbered(98);
      from = n;
      renames.push_back({s.NAME, candidate});
      s.NAME = candidate;
      if (!add(s)) return f.ReportError(LibError());
    } else if (!add(s)) {
      return f.ReportError(LibError());
    }
    f.SkipBlanks();
  }
  if (f.HasData()) f.GetChar();
  f.SkipBlanks();
  return 0;
}

int ReadSharedStyles(std::vector<TextStyle>& table, std::vector<StyleRename>& renames, bool foreignMark) {
  std::string path = FolderPath(kFolderSty) + "STYLY.sty";
  if (!DiskFileExists(path)) return 0;
  // The shared file lies on disk even while a form archive is open.
  TZipArch* archive = CurrentArchive();
  SetCurrentArchive(nullptr);
  TBufFil f;
  int r = f.Open('R', path);
  if (r == 0) r = MergeStyles(f, table, renames, foreignMark, "");
  int c = f.Close();
  if (r == 0) r = c;
  SetCurrentArchive(archive);
  if (r) ShowLibError();
  return r;
}

namespace {
struct SharedStyles {
  uint64_t work = 0;
  std::vector<TextStyle> table;
  std::unordered_map<std::string, size_t> byName;  // the first style of each name in capitals
};
thread_local SharedStyles t_sharedStyles;
}  // namespace

void ApplyStyleRename(const std::vector<StyleRename>& renames, std::string& name) {
  for (auto rn = renames.rbegin(); rn != renames.rend(); ++rn)
    if (rn->oldName == name) {
      name = rn->newName;
      return;
    }
}

const TextStyle* FindSharedStyle(const std::string& upperName) {
  SharedStyles& shared = t_sharedStyles;
  const uint64_t work = CurrentWorkNumber();
  if (work == 0 || shared.work != work) {
    shared.work = work;
    shared.table.clear();
    shared.byName.clear();
    std::vector<StyleRename> renames;
    ReadSharedStyles(shared.table, renames, true);
    for (size_t i = 0; i < shared.table.size(); ++i) shared.byName.emplace(StrUpper(shared.table[i].NAME), i);
  }
  const auto it = shared.byName.find(upperName);
  return it == shared.byName.end() ? nullptr : &shared.table[it->second];
}

int CopyStyleByName(TextStyle& result, const std::vector<TextStyle>& table, const std::string& name) {
  const TextStyle* s = FindExact(table, name);
  if (!s) return 1;
  result = *s;
  return 0;
}

// --- Versions ----------------------------------------------------------------------------

int VersionOfExtension(const std::string& ext) {
  if (ext.size() >= 3 && IsDigitChar(static_cast<unsigned char>(ext[1])) &&
      IsDigitChar(static_cast<unsigned char>(ext[2])))
    return (ext[1] - '0') * 10 + (ext[2] - '0');
  SetLibError(Cz("Neplatná přípona ") + ext + Cz(" souboru !"));
  return -1;
}

int MakeVersionExtension(std::string& result, char letter, int version) {
  if (version < 1 || version > 99) {
    result.clear();
    return -1;
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "%c%02i", letter, version);
  result = buf;
  return 0;
}

int FindNewestVersion(int* newest, std::string* resultPath, const std::string& path) {
  ClearLibError();
  std::string copy;
  for (char c : path) copy.push_back(c == '\\' ? '/' : c);
  size_t slash = copy.rfind('/');
  size_t dot = copy.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= copy.size())
    return -1;
  std::string ext = StrLower(copy.substr(dot + 1));
  char letter = ext[0];
  std::string stem = copy.substr(0, dot);
  std::string folder = slash == std::string::npos ? std::string() : copy.substr(0, slash + 1);
  std::string stemName = stem.substr(folder.size());
  std::string prefix = qvo::Cp1250UpperStr(stemName + "." + std::string(1, letter));

  // Candidate names in the folder (or among the archive's members there).
  std::vector<std::string> names;
  if (TZipArch* zip = CurrentArchive()) {
    std::string folderKey = qvo::Cp1250UpperStr(folder);
    std::string baseKey = qvo::Cp1250UpperStr(BaseFolder());
    size_t n = 0;
    while (n < folderKey.size() && n < baseKey.size() && folderKey[n] == baseKey[n]) ++n;
    std::string relFolder = folderKey.substr(n);
    for (const auto& m : zip->MemberNames()) {
      std::string key = qvo::Cp1250UpperStr(m);
      if (key.size() < relFolder.size() || key.compare(0, relFolder.size(), relFolder) != 0) continue;
      std::string rest = m.substr(relFolder.size());
      if (rest.find('/') == std::string::npos) names.push_back(rest);
    }
  } else {
    std::string dir = folder.empty() ? std::string("./") : platform::ResolvePath(folder);
    if (DIR* d = ::opendir(platform::PathToOs(dir).c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string name = platform::PathFromOs(e->d_name);
        std::string full = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
        if (platform::FileExists(full)) names.push_back(name);
      }
      ::closedir(d);
    }
  }
  int best = 0, found = 0;
  std::string bestExt;
  for (const auto& name : names) {
    std::string key = qvo::Cp1250UpperStr(name);
    if (key.size() < prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
    std::string e = StrLower(name.substr(stemName.size() + 1));
    // Only whole three-character extensions: "a.o03~" is a stray copy.
    if (e.size() != 3) continue;
    int v = VersionOfExtension(e);
    if (v < 0) {
      ClearLibError();
      continue;
    }
    ++found;
    // Version 00 is a version too: the first one found stands until a greater.
    if (bestExt.empty() || e > bestExt) bestExt = e;
    best = std::max(best, v);
  }
  if (newest) *newest = std::max(best, 1);
  if (resultPath) *resultPath = found ? stem + "." + bestExt : stem + "." + std::string(1, letter) + "01";
  return found;
}

int AddUsedFile(std::vector<UsedFileEntry>& list, int32_t folder, const std::string& path) {
  UsedFileEntry e;
  e.folder = folder;
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    e.ext = name.substr(dot + 1, 3);
    name = name.substr(0, dot);
  }
  e.name = name.substr(0, 16);
  for (const auto& x : list)
    if (x.folder == e.folder && x.name == e.name && x.ext == e.ext && x.further == e.further && x.byte == e.byte)
      return 0;
  e.isNew = 1;
  list.push_back(e);
  return 0;
}

}  // namespace qvo::formlib
