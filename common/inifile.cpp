#include "common/inifile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sstream>

#include "common/failure.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

std::string ProgramFileName = "qvo32";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A section header line gives its trimmed name.
bool SectionName(std::string_view line, std::string_view& name) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  t.remove_prefix(1);
  size_t close = t.find(']');
  name = Trim(t.substr(0, close));
  return true;
}

// A key line gives its trimmed key and the raw text after '='.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& rest) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  rest = line.substr(eq + 1);
  return true;
}

std::string CleanValue(std::string_view raw) {
  std::string_view v = Trim(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  // A longer value than this program writes (another program's, or one
  // edited by hand) is taken whole rather than cut.
  return std::string(v);
}

bool ValidArguments(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view s = Trim(section), k = Trim(key);
  if (s.empty() || k.empty()) return false;
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  if (key.find('=') != std::string_view::npos || k.front() == '[') return false;
  return true;
}

// Gives Fn each line of Content (without its CR LF or LF) until Fn returns
// false.
template <class Fn>
void ForEachLine(std::string_view content, Fn fn) {
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    std::string_view line = content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

// The value of a key in the first section of its name, fed the lines one at
// a time; false from Feed once the answer is known.
class KeyLookup {
 public:
  KeyLookup(std::string_view section, std::string_view key, std::string& value)
      : section_(Trim(section)), key_(Trim(key)), value_(value) {}
  bool Feed(std::string_view line) {
    std::string_view name, k, rest;
    if (!inSection_) {
      inSection_ = SectionName(line, name) && Cp1250SameText(name, section_);
      return true;
    }
    if (SectionName(line, name)) return false;
    if (KeyLine(line, k, rest) && Cp1250SameText(k, key_)) {
      value_ = CleanValue(rest);
      found_ = true;
      return false;
    }
    return true;
  }
  bool Found() const { return found_; }

 private:
  std::string_view section_, key_;
  std::string& value_;
  bool inSection_ = false, found_ = false;
};

}  // namespace

IniText::IniText(std::string_view content) : text_(content) {
  lines_.reserve(size_t(std::count(content.begin(), content.end(), '\n')) + 1);
  ForEachLine(std::string_view(text_), [&](std::string_view line) {
    lines_.push_back({size_t(line.data() - text_.data()), line.size()});
    return true;
  });
}

IniText::Span IniText::Store(std::string_view line) {
  const Span span{text_.size(), line.size()};
  text_.append(line);
  return span;
}

// Index of the first header line of the section, or npos.
size_t IniText::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (SectionName(Line(i), name) && Cp1250SameText(name, section)) return i;
  }
  return std::string::npos;
}

bool IniText::Get(std::string_view section, std::string_view key, std::string& value) const {
  KeyLookup lookup(section, key, value);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (!lookup.Feed(Line(i))) break;
  return lookup.Found();
}

bool IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  // A longer argument is refused, not cut: profile files hold at most 255
  // characters in each, and a cut value would read back as another one.
  if (section.size() > kMaxShortString || key.size() > kMaxShortString || value.size() > kMaxShortString)
    return false;
  if (!ValidArguments(section, key, value)) return false;
  section = Trim(section);
  key = Trim(key);
  // A value the reader would change (blanks or tabs at an end, a pair of
  // quotes around it) goes inside a pair of quotes, which the reader takes
  // off: it reads back as given.
  std::string stored(value);
  if (CleanValue(stored) != stored) stored = "\"" + stored + "\"";
  value = stored;
  const std::string newLine = std::string(key) + "=" + std::string(value);
  size_t at = FindSection(section);
  if (at == std::string::npos) {
    if (!lines_.empty() && !Trim(Line(lines_.size() - 1)).empty()) lines_.push_back({});
    lines_.push_back(Store("[" + std::string(section) + "]"));
    lines_.push_back(Store(newLine));
    return true;
  }
  size_t lastContent = at;  // the new key goes after the section's last non-blank line
  for (size_t i = at + 1; i < lines_.size(); ++i) {
    std::string_view name, k, rest;
    if (SectionName(Line(i), name)) break;
    if (KeyLine(Line(i), k, rest) && Cp1250SameText(k, key)) {
      // The key keeps its spelling in the file.
      const std::string line = std::string(k) + "=" + std::string(value);
      lines_[i] = Store(line);
      return true;
    }
    if (!Trim(Line(i)).empty()) lastContent = i;
  }
  const Span line = Store(newLine);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent) + 1, line);
  return true;
}

std::string IniText::Serialize() const {
  std::string out;
  size_t size = 0;
  for (const Span& l : lines_) size += l.size + 2;
  out.reserve(size);
  for (size_t i = 0; i < lines_.size(); ++i) {
    out += Line(i);
    out += "\r\n";
  }
  return out;
}

bool ProfileRead(const std::string& path, std::string_view section, std::string_view key, std::string& value) {
  if (path.empty()) return false;
  std::string content;
  if (!platform::ReadWholeFile(platform::ResolvePath(path), content)) return false;
  // Looked up in the text itself: a large file is not split into lines first.
  KeyLookup lookup(section, key, value);
  ForEachLine(content, [&](std::string_view line) { return lookup.Feed(line); });
  return lookup.Found();
}

bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value) {
  if (path.empty()) return false;
  // An existing file is updated under the name it has, whatever its case.
  const std::string resolved = platform::ResolvePath(path);
  std::string content;
  if (platform::FileExists(resolved) && !platform::ReadWholeFile(resolved, content)) return false;
  IniText text(content);
  if (!text.Set(section, key, value)) return false;
  return platform::ReplaceFileContents(resolved, text.Serialize());
}

std::string IniFilePath() {
  const std::string& folder = UserFolder.empty() ? ProgramFolder : UserFolder;
  if (folder.empty()) return {};
  std::string path = folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + ProgramFileName + ".ini";
}

bool IniWriteKey(std::string_view section, std::string_view key, std::string_view value) {
  return ProfileWrite(IniFilePath(), section, key, value);
}

void IniReadKey(std::string_view section, std::string_view key, std::string_view defaultValue,
                std::string& value) {
  if (ProfileRead(IniFilePath(), section, key, value)) return;
  std::string_view d = CutToShortString(defaultValue);
  while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
  value.assign(d);
}

int IniReadInt(std::string_view section, std::string_view key, int defaultValue) {
  const std::string text = IniReadKey(section, key, std::to_string(defaultValue));
  // Blanks around the number count for nothing, quoted or not.
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return defaultValue;
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return defaultValue;
    v = v * 10 + (c - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return defaultValue;
  }
  if (negative) v = -v;
  if (v < INT_MIN || v > INT_MAX) return defaultValue;
  return static_cast<int>(v);
}

}  // namespace qvo
