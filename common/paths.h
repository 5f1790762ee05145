// Path and file-name helpers. They are pure string functions over internal
// (code page 1250) paths: both '\' and '/' count as separators, and a drive
// prefix "X:" is recognised only as the first two characters. When the
// inputs hold '\' or a drive prefix and no '/' (a path in Windows form, as
// stored by older files), results keep '\'; otherwise every separator of the
// result is '/'. No helper changes the case of a path.
#pragma once
#include <string>
#include <string_view>

namespace qvo {

// True for '\' and '/'.
inline bool IsPathSep(char c) { return c == '\\' || c == '/'; }

// True when the path begins with a drive prefix "X:" (X an ASCII letter).
inline bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Resolves Relative against Base (a folder, or a file or mask in a folder):
//   "C:\QVO\" + "DATA\X.TXT" -> "C:\QVO\DATA\X.TXT"
//   "/qvo/"   + "DATA/X.TXT" -> "/qvo/DATA/X.TXT"
//   "/qvo/a.ini" + "b.ini"   -> "/qvo/b.ini"
//   "/qvo/"   + "/root/f"    -> "/root/f"
// Equal paths (ignoring case) give Base.
std::string MergePath(std::string_view base, std::string_view relative);

// Extension handling: the extension is what follows a '.' that comes after
// the last separator (a dot in a folder name is not an extension).
// SetFileExt replaces or appends it (Ext without the dot, at most 8 chars).
std::string SetFileExt(std::string_view path, std::string_view ext);
std::string DelFileExt(std::string_view path);
// The extension with its dot, or "".
std::string GetFileExt(std::string_view path);

// Everything up to and including the last separator or drive colon ("" when
// there is none), and everything after it.
std::string ExtractDirPart(std::string_view path);
std::string ExtractNamePart(std::string_view path);

// A folder string with exactly one trailing separator added when missing
// ('/' unless the path is in Windows form), and the path without one final
// separator.
std::string AddTrailBackslash(std::string_view path);
std::string DelTrailBackslash(std::string_view path);

// The name without a leading '_' (names that begin with '_' are individual
// tasks).
std::string DelLeadUnderscore(std::string_view name);

// True when the name holds '*' or '?'.
bool HasWildcards(std::string_view name);

// Creates a new empty temporary file "TKP…" (mode 0600) in the process's
// private temporary folder and returns its internal path; "" when the file
// cannot be made.
std::string MakeTempFileNameTkp();

}  // namespace qvo
