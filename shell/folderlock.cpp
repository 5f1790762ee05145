#include "shell/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "shell/menu.h"

namespace qvo {

const char* const kUserFolderLockName = "qvo32.lck";

namespace {

// Folder -> the open lock file and the process that opened it. flock locks
// belong to the open file, so a second opening, in this or another process,
// is refused while one holds; a forked child inherits the entry but is a
// run of its own.
struct THeldLock {
  int fd = -1;
  pid_t pid = 0;
};

std::map<std::string, THeldLock>& Held() {
  static std::map<std::string, THeldLock> held;
  return held;
}

}  // namespace

bool LockUserFolder(const std::string& folder) {
  if (folder.empty()) return true;
  if (const auto it = Held().find(folder); it != Held().end() && it->second.pid == ::getpid()) return true;
  const std::string os = platform::PathToOs(folder + kUserFolderLockName);
  int fd;
  do {
    fd = ::open(os.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  // A lock file that cannot be opened for writing: a read-only one, or one
  // in a folder that may only be read, is still locked for reading.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    SetErrorText(NamedText(Cz("Složku "), folder,
                           Cz(" právě používá jiné spuštění programu ") + kProgramName +
                               Cz(". Toto spuštění v ní nic nezměnilo a končí.")));
    return false;
  }
  // A file system without locks cannot tell two runs apart: the run goes on.
  Held()[folder] = {fd, ::getpid()};
  return true;
}

void UnlockUserFolders() {
  for (auto& [folder, lock] : Held()) ::close(lock.fd);
  Held().clear();
}

}  // namespace qvo
