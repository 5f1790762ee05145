/*
 * Stores registry values in ini files, one file for each key. RegistryFile joins the folder from
 * RootFolder with the vendor and product from SplitKey; the other functions start from its path
 * and take an empty one as an unusable key. Reading and writing go through the profile functions,
 * with the product as section name. The folders set by SetRegistryFolders hold for the whole
 * process.
 */
#include "common/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "common/failure.h"
#include "common/fileutil.h"
#include "common/inifile.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

std::string& UserRoot() {
  static std::string folder;
  return folder;
}
std::string& MachineRoot() {
  static std::string folder;
  return folder;
}

// An empty folder stays empty; a slash added to it would turn it into the root of the file system.
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// The folder that stands for the root, as internal text ending in '/'.
std::string RootFolder(RegistryRoot root) {
  // A folder from SetRegistryFolders wins over the environment, and the environment over the fixed
  // path.
  if (root == RegistryRoot::LocalMachine) {
    if (!MachineRoot().empty()) return WithSlash(MachineRoot());
    // Test runs of the program move the machine's root away from /etc.
    const char* moved = std::getenv("QVO_MACHINE_CONFIG_DIR");
    if (moved && *moved == '/') return WithSlash(platform::PathFromOs(moved));
    return "/etc/xdg/";
  }
  if (!UserRoot().empty()) return WithSlash(UserRoot());
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative path is passed over and HOME is tried next; with neither usable, the result is
  // empty and no key has a file.
  if (xdg && *xdg == '/') return WithSlash(platform::PathFromOs(xdg));
  const char* home = std::getenv("HOME");
  if (home && *home) return WithSlash(platform::PathFromOs(home)) + ".config/";
  return "";
}

// Vendor and product of "SOFTWARE\<vendor>\<product>"; false for another shape.
bool SplitKey(std::string_view key, std::string& vendor, std::string& product) {
  // "SOFTWARE\A\B" and "SOFTWARE/A/B" both give vendor A and product B.
  std::string k(key);
  for (char& c : k)
    if (c == '/') c = '\\';
  size_t a = k.find('\\');
  if (a == std::string::npos || !Cp1250SameText(k.substr(0, a), "SOFTWARE")) return false;
  size_t b = k.find('\\', a + 1);
  if (b == std::string::npos) return false;
  vendor = k.substr(a + 1, b - a - 1);
  product = k.substr(b + 1);
  // Both names become parts of a path: "." and ".." would name another folder, and a zero byte
  // would end the path early in a system call. The backslash test refuses keys with a fourth part.
  auto bad = [](const std::string& s) {
    return s.empty() || s == "." || s == ".." || s.find('\\') != std::string::npos ||
           s.find('\0') != std::string::npos;
  };
  return !bad(vendor) && !bad(product);
}

}  // namespace

std::string RegistryFile(RegistryRoot root, std::string_view key) {
  std::string vendor, product, folder = RootFolder(root);
  if (folder.empty() || !SplitKey(key, vendor, product)) return "";
  return folder + vendor + "/" + product + ".ini";
}

void SetRegistryFolders(const std::string& user, const std::string& machine) {
  UserRoot() = user;
  MachineRoot() = machine;
}

bool RegistryKeyExists(RegistryRoot root, std::string_view key) {
  std::string file = RegistryFile(root, key);
  return !file.empty() && platform::FileExists(platform::ResolvePath(file));
}

bool RegistryRead(RegistryRoot root, std::string_view key, std::string_view name, std::string& value) {
  // A file that failed while being read gives false here, just like an absent value.
  return RegistryLookup(root, key, name, value) == TProfileLookup::Found;
}

TProfileLookup RegistryLookup(RegistryRoot root, std::string_view key, std::string_view name, std::string& value) {
  std::string vendor, product, file = RegistryFile(root, key);
  // The key is split again because RegistryFile returns the path alone and the product is needed
  // as section name.
  if (file.empty() || !SplitKey(key, vendor, product)) return TProfileLookup::Absent;
  return ProfileLookup(file, product, name, value);
}

bool RegistryWrite(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value,
                   std::string& error) {
  std::string vendor, product, file = RegistryFile(root, key);
  if (file.empty() || !SplitKey(key, vendor, product)) {
    error = Cz("Neplatný klíč registru");
    return false;
  }
  // The user's folders are private; the machine's are made by its administrator.
  std::string dir = file.substr(0, file.find_last_of('/'));
  if (root == RegistryRoot::CurrentUser) {
    std::string os = platform::PathToOs(dir);
    // Makes each folder of the path from the top down: for "/h/A" first "/h", then "/h/A". Results
    // are ignored since most folders exist already; a real failure shows when the file is written.
    for (size_t i = 1; i <= os.size(); ++i)
      if (i == os.size() || os[i] == '/') ::mkdir(os.substr(0, i).c_str(), 0700);
  }
  // The profile file holds at most 255 characters in a name or a value: a
  // longer one is refused, not cut to another value.
  if (name.size() > kMaxShortString || value.size() > kMaxShortString) {
    error = Cz(name.size() > kMaxShortString ? "název je delší než 255 znaků" : "hodnota je delší než 255 znaků");
    return false;
  }
  // Cleared because mkdir on an existing folder leaves an error code behind, which would be
  // reported as the reason of a failed write.
  errno = 0;
  if (ProfileWrite(file, product, name, value)) return true;
  error = errno ? FileErrorCodeText(platform::DosErrorFromErrno(errno, file)) : Cz("Neplatná hodnota");
  return false;
}

}  // namespace qvo
