#include "common/inifile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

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
  // Most lines are keys: the first character that is not blank decides
  // before anything else is looked at.
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != '[') return false;
  std::string_view t = line.substr(i + 1);
  name = Trim(t.substr(0, t.find(']')));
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
// false; false when Fn stopped it.
template <class Fn>
bool ForEachLine(std::string_view content, Fn fn) {
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    std::string_view line = content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!fn(line)) return false;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return true;
}

// The same for the file at Path, read a block at a time, so that a large
// file is never held whole and a lookup stops reading where its answer is;
// false when the file cannot be opened or read (Err := the errno).
template <class Fn>
bool ForEachFileLine(const std::string& path, Fn fn, int& err) {
  err = 0;
  const int fd = platform::OpenOs(platform::PathToOs(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  constexpr size_t kBlock = size_t(1) << 16;
  std::string window;  // the start of a line not yet complete, then the block read
  int64_t pos = 0;
  bool ok = true;
  for (;;) {
    const size_t kept = window.size();
    window.resize(kept + kBlock);
    const size_t got = platform::PReadFully(fd, window.data() + kept, kBlock, pos, err);
    window.resize(kept + got);
    pos += int64_t(got);
    if (err) {
      ok = false;
      break;
    }
    // The lines complete in the window; the rest waits for the next block,
    // except at the end of the file.
    const std::string_view text(window);
    if (got < kBlock) {
      ForEachLine(text, fn);
      break;
    }
    // Only the block just read can end a line.
    const size_t nl = text.substr(kept).rfind('\n');
    const size_t complete = nl == std::string_view::npos ? 0 : kept + nl + 1;
    if (!ForEachLine(text.substr(0, complete), fn)) break;
    window.erase(0, complete);
  }
  ::close(fd);
  return ok;
}

// Text in the form it is written in: every line ends with CR LF.
bool InWrittenForm(std::string_view text) {
  if (text.empty()) return true;
  if (text.back() != '\n') return false;
  for (size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1))
    if (nl == 0 || text[nl - 1] != '\r') return false;
  return true;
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

IniText::IniText(std::string content) : text_(std::move(content)) {
  // A file this program wrote is taken as it is; another one gets its line
  // ends made CR LF once here, so that every edit and every serialization
  // later works on the text as it will be written.
  if (InWrittenForm(text_)) return;
  std::string written;
  written.reserve(text_.size() + text_.size() / 8 + 2);
  ForEachLine(text_, [&](std::string_view line) {
    written += line;
    written += "\r\n";
    return true;
  });
  text_ = std::move(written);
}

bool IniText::Get(std::string_view section, std::string_view key, std::string& value) const {
  KeyLookup lookup(section, key, value);
  ForEachLine(text_, [&](std::string_view line) { return lookup.Feed(line); });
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
  // The lines are walked in the text itself; each ends with CR LF.
  bool inSection = false;
  size_t insertAt = 0;  // a new key goes after the section's last non-blank line
  for (size_t pos = 0; pos < text_.size();) {
    const size_t nl = text_.find('\n', pos);
    const std::string_view line(text_.data() + pos, nl - 1 - pos);
    const size_t next = nl + 1;
    std::string_view name, k, rest;
    if (!inSection) {
      // The first section of the name counts.
      if (SectionName(line, name) && Cp1250SameText(name, section)) {
        inSection = true;
        insertAt = next;
      }
    } else {
      if (SectionName(line, name)) break;
      if (KeyLine(line, k, rest) && Cp1250SameText(k, key)) {
        // The key keeps its spelling in the file.
        const std::string replaced = std::string(k) + "=" + stored;
        text_.replace(pos, line.size(), replaced);
        return true;
      }
      if (!Trim(line).empty()) insertAt = next;
    }
    pos = next;
  }
  const std::string newLine = std::string(key) + "=" + stored + "\r\n";
  if (inSection) {
    text_.insert(insertAt, newLine);
    return true;
  }
  // A new section at the end, after a blank line unless the text ends with one.
  if (!text_.empty()) {
    const size_t lastEnd = text_.size() - 2;
    const size_t lastStart = lastEnd == 0 ? 0 : text_.rfind('\n', lastEnd - 1) + 1;  // npos + 1 is 0
    if (!Trim(std::string_view(text_).substr(lastStart, lastEnd - lastStart)).empty()) text_ += "\r\n";
  }
  text_ += "[" + std::string(section) + "]\r\n" + newLine;
  return true;
}

bool ProfileRead(const std::string& path, std::string_view section, std::string_view key, std::string& value) {
  return ProfileLookup(path, section, key, value) == TProfileLookup::Found;
}

TProfileLookup ProfileLookup(const std::string& path, std::string_view section, std::string_view key,
                             std::string& value) {
  if (path.empty()) return TProfileLookup::Absent;
  // Looked up as the file is read: a large file is neither held whole nor
  // split into lines first.
  KeyLookup lookup(section, key, value);
  int err = 0;
  if (!ForEachFileLine(platform::ResolvePath(path), [&](std::string_view line) { return lookup.Feed(line); }, err))
    return err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM ? TProfileLookup::Absent
                                                                             : TProfileLookup::Unreadable;
  return lookup.Found() ? TProfileLookup::Found : TProfileLookup::Absent;
}

bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value) {
  if (path.empty()) return false;
  // An existing file is updated under the name it has, whatever its case.
  const std::string resolved = platform::ResolvePath(path);
  std::string content;
  if (platform::FileExists(resolved) && !platform::ReadWholeFile(resolved, content)) return false;
  IniText text(std::move(content));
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
  if (ProfileRead(IniFilePath(), section, key, value)) {
    // The ini is edited by hand and written by other tools too: a value in
    // UTF-8 (valid UTF-8 with a byte above 127) is read as such, when code
    // page 1250 holds every one of its characters.
    if (HasHighBytes(value) && IsValidUtf8(value)) {
      const std::string strict = Utf8ToCp1250(value, '\0');
      if (strict.find('\0') == std::string::npos) value = strict;
    }
    return;
  }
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
