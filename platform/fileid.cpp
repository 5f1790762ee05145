/*
 * Takes device and inode numbers from stat for a path and from fstat for this process's own
 * descriptors, so that the two kinds of result can be compared.
 */
#include "platform/fileid.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/files.h"

namespace qvo::platform {

bool IdentifyFile(const std::string& path, FileIdentity& id) {
  struct stat st;
  if (::stat(PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return true;
}

std::vector<FileIdentity> OpenFileIdentities() {
  std::vector<FileIdentity> ids;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return ids;
  const int own = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor opened by this very listing.
    if (end == e->d_name || *end != 0 || fd == own) continue;
    struct stat st;
    if (::fstat(int(fd), &st) == 0 && S_ISREG(st.st_mode)) ids.push_back({uint64_t(st.st_dev), uint64_t(st.st_ino)});
  }
  ::closedir(d);
  return ids;
}

}  // namespace qvo::platform
