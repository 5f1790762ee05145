#include "common/dirpath.h"

#include <sys/stat.h>

#include <string>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks the levels of Path; Failed receives the level that could not be made.
// Folder strings are built with '/', and an existing level is continued
// under the spelling it has on disk. The path stays internal text until the
// one call that needs the system's spelling: the lookups convert it
// themselves, and a second conversion would miss every level whose name
// holds a Czech letter.
bool BuildLevels(std::string_view path, std::string& failed) {
  std::string rest(path);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (rest.empty()) return true;
  std::string built(1, rest[0]);  // the root separator, or the first character of a relative name
  rest.erase(0, 1);
  while (!rest.empty() && rest != "/") {
    size_t sep = rest.find('/');
    std::string part = rest.substr(0, sep);
    rest.erase(0, sep == std::string::npos ? rest.size() : sep + 1);
    built += part;
    const std::string resolved = platform::ResolvePath(built);
    if (platform::DirectoryExists(resolved)) {
      built = resolved;
    } else if (!platform::MakeDirOs(platform::PathToOs(built), 0777) && !platform::DirectoryExists(built)) {
      failed = built;
      return false;
    }
    built += '/';
  }
  return true;
}

}  // namespace

bool MakeFolderPath(std::string_view path) {
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return false;
  std::string failed;
  return BuildLevels(path, failed);
}

void CreateDirPath(std::string_view path, bool fromFilePath, bool& cancelled) {
  cancelled = false;
  ErrorText.clear();
  // The case of the path is kept: Linux names are case-sensitive.
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    const char drive = static_cast<char>(Cp1250Upper(static_cast<unsigned char>(path[0])));
    SetErrorText(Cz("Neplatný kód disku ") + std::string(1, drive) + ".");
    return;
  }
  std::string_view folder = path;
  if (fromFilePath) {
    size_t last = folder.find_last_of("\\/");
    folder = last == std::string_view::npos ? std::string_view() : folder.substr(0, last);
  }
  std::string failed;
  if (!BuildLevels(folder, failed)) SetErrorText(NamedText(Cz("Rejstřík "), failed, Cz(" nelze založit.")));
}

}  // namespace qvo
