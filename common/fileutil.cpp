#include "common/fileutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "common/failure.h"
#include "platform/textname.h"
#include "common/paths.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {
namespace {

constexpr size_t kCopyBlock = 65024;

// A path for writing: the existing file in whatever case it has, else the
// name in the existing folder of whatever case.
std::string ResolveForCreate(std::string_view path) {
  std::string resolved = platform::ResolvePath(path);
  if (platform::FileExists(resolved)) return resolved;
  std::string dir = ExtractDirPart(resolved);
  if (dir.empty()) return resolved;
  return AddTrailBackslash(platform::ResolvePath(dir)) + ExtractNamePart(resolved);
}

bool WriteAll(int fd, const char* data, size_t size, int& code) {
  int err = 0;
  if (platform::WriteFully(fd, data, size, err) == size) return true;
  // Nothing taken without a failure: the disk is full.
  code = err ? platform::DosErrorFromErrno(err) : platform::kDosDiskWrite;
  return false;
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Glob match of '*' and '?' over upper-cased text.
bool GlobMatch(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

std::string FileErrorCodeText(int code) {
  switch (static_cast<uint16_t>(code)) {
    case 1: return Cz("Neplatná DOS-funkce");
    case 2: return Cz("Soubor nenalezen");
    case 3: return Cz("Cesta nenalezena");
    case 4: return Cz("Příliš mnoho otevřených souborů");
    case 5: return Cz("Nepovolený přístup");
    case 6: return Cz("Neplatný řídicí blok");
    case 12: return Cz("Neplatný kód přístupu");
    case 15: return Cz("Neplatné zařízení");
    case 16: return Cz("Nezrušitelný rejstřík");
    case 17: return Cz("Nelze přejmenovat");
    case 100: return Cz("Čtení za koncem souboru");
    case 101: return Cz("Plný disk");
    case 103: return Cz("Soubor je při uzavírání již uzavřen / Soubor je při otevírání již otevřen");
    case 104: return Cz("Soubor není otevřen pro čtení");
    case 105: return Cz("Soubor není otevřen pro zápis");
    case 150: return Cz("Disk chráněn proti zápisu");
    case 152: return Cz("Jednotka nepřipravena");
    case 1000: return Cz("Soubor příliš velký");
    default: return "Chyba " + std::to_string(static_cast<uint16_t>(code));
  }
}

bool SetFileErrorText(std::string_view operation, std::string_view fileName, int code) {
  if (static_cast<uint16_t>(code) == 0) return false;
  SetErrorText(NamedText("Chyba " + std::string(operation) + " souboru ", fileName,
                         " (" + FileErrorCodeText(code) + ")."));
  return true;
}

bool CopyFileKeepDate(std::string_view source, std::string_view destination) {
  const std::string srcPath = platform::ResolvePath(source);
  int in = platform::OpenOs(platform::PathToOs(srcPath), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetFileErrorText(Cz("otevření"), source, platform::DosErrorFromErrno(errno, srcPath));
    return false;
  }
  struct stat st;
  int statCode = ::fstat(in, &st) != 0 ? platform::DosErrorFromErrno(errno) : 0;
  if (statCode == 0 && !S_ISREG(st.st_mode)) statCode = platform::kDosAccessDenied;  // a folder or device
  if (statCode != 0) {
    int code = statCode;
    ::close(in);
    SetFileErrorText(Cz("otevření"), source, code);
    return false;
  }

  // The copy is written whole or not at all: a failed copy never destroys
  // the old file.
  std::string dstPath;
  platform::TWholeFile out;
  bool created = false;
  try {
    dstPath = ResolveForCreate(destination);
    // A replaced file keeps its permissions; a new one gets the source's.
    struct stat old;
    const bool exists = ::stat(platform::PathToOs(dstPath).c_str(), &old) == 0;
    // What could not be truncated in place is not replaced either: a folder,
    // or a file marked read-only (no write bit, which holds for root too).
    if (exists && (!S_ISREG(old.st_mode) || platform::ReadOnlyFile(platform::PathToOs(dstPath), old))) {
      ::close(in);
      SetFileErrorText(Cz("založení"), destination, platform::kDosAccessDenied);
      return false;
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : (st.st_mode & 0777 & ~CurrentUmask());
    created = out.Create(dstPath, int(mode));
  } catch (const std::exception&) {
    ::close(in);
    SetFileErrorText(Cz("založení"), destination, -1);
    return false;
  }
  if (!created) {
    int code = platform::DosErrorFromErrno(errno, dstPath);
    ::close(in);
    SetFileErrorText(Cz("založení"), destination, code);
    return false;
  }

  bool ok = true;
  try {
    std::unique_ptr<char[]> buffer(new char[kCopyBlock]);
    for (;;) {
      const ssize_t n = platform::ReadSome(in, buffer.get(), kCopyBlock);
      if (n < 0) {
        SetFileErrorText(Cz("čtení"), source, platform::DosErrorFromErrno(errno));
        ok = false;
        break;
      }
      if (n == 0) break;
      int code = 0;
      if (!WriteAll(out.Fd(), buffer.get(), size_t(n), code)) {
        SetFileErrorText(Cz("zápisu"), destination, code);
        ok = false;
        break;
      }
    }
  } catch (const std::exception&) {
    SetFileErrorText(Cz("výjimka během kopírování do souboru"), destination, -2);
    ok = false;
  }
  ::close(in);
  if (!ok) return false;  // the temporary file goes with Out
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.Fd(), times);
  if (!out.Commit()) {
    SetFileErrorText(Cz("zápisu"), destination, platform::DosErrorFromErrno(errno, dstPath));
    return false;
  }
  return true;
}

bool MatchDosWildcard(std::string_view pattern, std::string_view name) {
  std::string p = Cp1250UpperStr(pattern);
  std::string n = Cp1250UpperStr(name);
  if (GlobMatch(p, n)) return true;
  // "NAME.*" also names the file without an extension.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && n.find('.') == std::string::npos)
    return GlobMatch(std::string_view(p).substr(0, p.size() - 2), n);
  return false;
}

bool DeleteFileGroup(std::string_view mask) {
  const std::string dirPart = ExtractDirPart(mask);
  const std::string pattern = ExtractNamePart(mask);
  const std::string folder = dirPart.empty() ? std::string() : AddTrailBackslash(platform::ResolvePath(dirPart));
  const std::string osFolder = platform::PathToOs(folder.empty() ? "./" : folder);

  std::vector<std::string> osNames;
  if (DIR* d = ::opendir(osFolder.c_str())) {
    while (dirent* e = ::readdir(d)) osNames.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(osNames.begin(), osNames.end());

  std::vector<std::string> failedNames;
  for (const std::string& osName : osNames) {
    if (osName == "." || osName == "..") continue;
    // Names beginning with '.' are hidden, as hidden files are to the mask.
    if (osName[0] == '.' && (pattern.empty() || pattern[0] != '.')) continue;
    const std::string name = platform::PathFromOs(osName);
    if (!MatchDosWildcard(pattern, name)) continue;
    const std::string osPath = osFolder + osName;
    struct stat st;
    if (::lstat(osPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file marked read-only is left and named, as a copy does not replace it.
    if (platform::ReadOnlyFile(osPath, st) || !platform::UnlinkOs(osPath)) {
      failedNames.push_back(name);
    }
  }
  if (failedNames.empty()) return true;
  // Each name marked: a long list shortens its names, never the words.
  std::string text = Cz("Ze zvolené skupiny nešlo smazat ") + std::to_string(failedNames.size()) + Cz(" souborů : ");
  for (size_t i = 0; i < failedNames.size(); ++i)
    text = NamedText(text + (i ? ", " : ""), failedNames[i], i + 1 == failedNames.size() ? " !" : "");
  SetErrorText(text);
  return false;
}

}  // namespace qvo
