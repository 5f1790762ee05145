#include "common/paths.h"

#include <algorithm>

#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {
namespace {

// A path in Windows form holds '\' or a drive prefix and no '/'. Results of
// such inputs keep '\' so that stored Windows-form paths come out unchanged.
bool WindowsForm(std::initializer_list<std::string_view> parts) {
  bool windowsMark = false;
  for (std::string_view p : parts) {
    if (p.find('/') != std::string_view::npos) return false;
    if (p.find('\\') != std::string_view::npos || HasDrivePrefix(p)) windowsMark = true;
  }
  return windowsMark;
}

std::string Finish(std::string s, bool windowsForm) {
  if (!windowsForm) std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Position of the last separator or drive colon, or npos.
size_t LastDirMark(std::string_view p) {
  for (size_t i = p.size(); i > 0; --i) {
    char c = p[i - 1];
    if (IsPathSep(c)) return i - 1;
    if (c == ':' && i - 1 == 1 && HasDrivePrefix(p)) return i - 1;
  }
  return std::string_view::npos;
}

// Position of the extension's dot, or npos when the name has none.
size_t ExtDot(std::string_view p) {
  size_t mark = LastDirMark(p);
  size_t from = mark == std::string_view::npos ? 0 : mark + 1;
  size_t dot = p.rfind('.');
  if (dot == std::string_view::npos || dot < from) return std::string_view::npos;
  return dot;
}

std::string NormalizedUpper(std::string_view p) {
  std::string s = Cp1250UpperStr(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

struct SplitPath {
  char drive = 0;  // 0: none
  bool root = false;
  std::string_view rest;
};

SplitPath Split(std::string_view p) {
  SplitPath s;
  if (HasDrivePrefix(p)) {
    s.drive = p[0];
    p.remove_prefix(2);
  }
  if (!p.empty() && IsPathSep(p[0])) {
    s.root = true;
    p.remove_prefix(1);
  }
  s.rest = p;
  return s;
}

}  // namespace

std::string MergePath(std::string_view base, std::string_view relative) {
  const bool win = WindowsForm({base, relative});
  const char sep = win ? '\\' : '/';
  // Equal paths give Base; case is compared, never changed.
  if (NormalizedUpper(base) == NormalizedUpper(relative)) return Finish(std::string(base), win);
  if (base.empty()) return Finish(std::string(relative), win);
  if (relative.empty()) return Finish(std::string(base), win);

  SplitPath b = Split(base);
  SplitPath r = Split(relative);
  std::string result;
  if (r.drive) {
    result += r.drive;
    result += ':';
  } else if (b.drive) {
    result += b.drive;
    result += ':';
  }
  if (r.root) {
    result += sep;
    result += r.rest;
    return Finish(std::move(result), win);
  }
  if (b.root) result += sep;
  std::string_view rest = b.rest;
  if (rest.empty() || !IsPathSep(rest.back())) {
    // A last part with '.', '*' or '?' names a file or a mask, not a folder.
    size_t lastSep = std::string_view::npos;
    for (size_t i = rest.size(); i > 0; --i)
      if (IsPathSep(rest[i - 1])) {
        lastSep = i - 1;
        break;
      }
    std::string_view last = lastSep == std::string_view::npos ? rest : rest.substr(lastSep + 1);
    if (last.find_first_of(".*?") != std::string_view::npos)
      rest = rest.substr(0, rest.size() - last.size());
    result += rest;
    if (result.empty() || !IsPathSep(result.back())) result += sep;
  } else {
    result += rest;
  }
  result += r.rest;
  return Finish(std::move(result), win);
}

std::string SetFileExt(std::string_view path, std::string_view ext) {
  if (ext.size() > 8) ext = ext.substr(0, 8);
  const bool win = WindowsForm({path});
  size_t dot = ExtDot(path);
  std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  result += '.';
  result += ext;
  return Finish(std::move(result), win);
}

std::string DelFileExt(std::string_view path) {
  const bool win = WindowsForm({path});
  size_t dot = ExtDot(path);
  return Finish(std::string(path.substr(0, dot == std::string_view::npos ? path.size() : dot)), win);
}

std::string GetFileExt(std::string_view path) {
  size_t dot = ExtDot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ExtractDirPart(std::string_view path) {
  const bool win = WindowsForm({path});
  size_t mark = LastDirMark(path);
  if (mark == std::string_view::npos) return std::string();
  return Finish(std::string(path.substr(0, mark + 1)), win);
}

std::string ExtractNamePart(std::string_view path) {
  size_t mark = LastDirMark(path);
  return std::string(mark == std::string_view::npos ? path : path.substr(mark + 1));
}

std::string AddTrailBackslash(std::string_view path) {
  const bool win = WindowsForm({path});
  std::string result(path);
  // An empty folder stays empty: a lone separator would name the root.
  if (!result.empty() && !IsPathSep(result.back())) result += win ? '\\' : '/';
  return Finish(std::move(result), win);
}

std::string DelTrailBackslash(std::string_view path) {
  const bool win = WindowsForm({path});
  // The root keeps its separator: without it the path would name the
  // current folder instead.
  if (path.size() > 1 && IsPathSep(path.back())) path.remove_suffix(1);
  return Finish(std::string(path), win);
}

std::string DelLeadUnderscore(std::string_view name) {
  if (!name.empty() && name[0] == '_') name.remove_prefix(1);
  return std::string(name);
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string MakeTempFileNameTkp() {
  return platform::MakeTempFile("TKP");
}

}  // namespace qvo
