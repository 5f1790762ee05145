/*
 * Carries out file opens, positioned reads and writes, syncs, truncation and deletion through the
 * operating system, and can make chosen calls fail on the way. One global pointer decides which
 * object callers get, with the POSIX one used while it is null. The failing object counts each
 * call by kind before its inner object sees it. Calls that return a handle, count or size report
 * errors as negative values, the others as positive ones.
 */
#include "db/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/killpoint.h"

namespace qvo {

// Handles are descriptor + 1 so that 0 can mean "closed".
int PosixFileOps::Open(const std::string& osPath, bool create, bool readOnly) {
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    flags |= readOnly ? O_RDONLY : O_RDWR;
  }
  const int fd = platform::OpenOs(osPath, flags, 0644);
  if (fd < 0) return -errno;
  struct stat st;
  // A directory can be opened read-only without an error, so it is detected here and refused
  // before a handle is given out.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  return fd + 1;
}

int PosixFileOps::Close(int handle) {
  if (handle <= 0) return EBADF;
  // Not repeated on EINTR, unlike the sync: Linux has released the descriptor by then, and its
  // number may already belong to another file.
  return ::close(handle - 1) == 0 ? 0 : errno;
}

int64_t PosixFileOps::ReadAt(int handle, void* buf, size_t count, int64_t pos) {
  if (handle <= 0) return -EBADF;
  int err = 0;
  const size_t done = platform::PReadFully(handle - 1, buf, count, pos, err);
  // An error after some bytes is hidden behind the count: if 1000 of 4096 bytes arrived, 1000 is
  // returned, so callers must compare it with what they asked for.
  return err && done == 0 ? -err : int64_t(done);
}

int64_t PosixFileOps::WriteAt(int handle, const void* buf, size_t count, int64_t pos) {
  if (handle <= 0) return -EBADF;
  int err = 0;
  const size_t done = platform::PWriteFully(handle - 1, buf, count, pos, err);
  return err && done == 0 ? -err : int64_t(done);
}

int64_t PosixFileOps::Size(int handle) {
  if (handle <= 0) return -EBADF;
  struct stat st;
  if (fstat(handle - 1, &st) != 0) return -errno;
  return int64_t(st.st_size);
}

int PosixFileOps::Sync(int handle) {
  if (handle <= 0) return EBADF;
  if (const int e = platform::InjectedFileFailure()) return e;
  int rc;
  do {
    rc = ::fdatasync(handle - 1);
  } while (rc != 0 && errno == EINTR);
  // A read-only descriptor on some file systems refuses the sync; nothing of
  // ours is pending on it then.
  if (rc != 0 && errno == EINVAL) return 0;
  return rc == 0 ? 0 : errno;
}

int PosixFileOps::Truncate(int handle, int64_t size) {
  if (handle <= 0) return EBADF;
  if (const int e = platform::InjectedFileFailure()) return e;
  int rc;
  do {
    rc = ::ftruncate(handle - 1, off_t(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

int PosixFileOps::Unlink(const std::string& osPath) {
  return platform::UnlinkOs(osPath) ? 0 : errno;
}

void FaultFileOps::FailAt(Kind k, long n, int err, bool sticky) {
  calls_[k] = 0;
  trigger_[k] = n;
  err_[k] = err;
  sticky_[k] = sticky;
  failing_[k] = false;
}

// The call counts keep running; only FailAt restarts them.
void FaultFileOps::ClearFaults() {
  for (int k = 0; k < kKindCount; ++k) {
    trigger_[k] = 0;
    failing_[k] = false;
    sticky_[k] = false;
  }
  triggered_ = false;
}

// After FailAt(kWrite, 3, ENOSPC) writes 1 and 2 pass, the third fails and the fourth passes
// again, since the count must equal the trigger; with sticky, failing_ makes the later ones fail
// too.
int FaultFileOps::Check(Kind k) {
  ++calls_[k];
  if (failing_[k] || (trigger_[k] > 0 && calls_[k] == trigger_[k])) {
    triggered_ = true;
    if (sticky_[k]) failing_[k] = true;
    return err_[k] == 0 ? -1 : err_[k];
  }
  return 0;
}

int FaultFileOps::Open(const std::string& osPath, bool create, bool readOnly) {
  int f = Check(kOpen);
  if (f > 0) return -f;
  return inner_->Open(osPath, create, readOnly);
}

int FaultFileOps::Close(int handle) {
  int f = Check(kClose);
  int rc = inner_->Close(handle);  // the descriptor is gone either way
  return f > 0 ? f : rc;
}

int64_t FaultFileOps::ReadAt(int handle, void* buf, size_t count, int64_t pos) {
  int f = Check(kRead);
  if (f > 0) return -f;
  if (f < 0) return inner_->ReadAt(handle, buf, count / 2, pos);
  return inner_->ReadAt(handle, buf, count, pos);
}

int64_t FaultFileOps::WriteAt(int handle, const void* buf, size_t count, int64_t pos) {
  int f = Check(kWrite);
  if (f > 0) return -f;
  // Half the data really goes to the inner object, so a write of 4096 bytes can return 2048 and no
  // error.
  if (f < 0) return inner_->WriteAt(handle, buf, count / 2, pos);
  return inner_->WriteAt(handle, buf, count, pos);
}

int64_t FaultFileOps::Size(int handle) {
  int f = Check(kSize);
  if (f > 0) return -f;
  return inner_->Size(handle);
}

int FaultFileOps::Sync(int handle) {
  int f = Check(kSync);
  if (f > 0) return f;
  return inner_->Sync(handle);
}

int FaultFileOps::Truncate(int handle, int64_t size) {
  int f = Check(kTruncate);
  if (f > 0) return f;
  return inner_->Truncate(handle, size);
}

int FaultFileOps::Unlink(const std::string& osPath) {
  int f = Check(kUnlink);
  if (f > 0) return f;
  return inner_->Unlink(osPath);
}

namespace {
PosixFileOps& PosixOps() {
  static PosixFileOps ops;
  return ops;
}
FileOps* g_ops = nullptr;
}  // namespace

FileOps& CurrentFileOps() { return g_ops ? *g_ops : PosixOps(); }
// Handles do not record which object opened them, so after a swap the new object receives those
// still open and must understand their numbers.
void SetFileOps(FileOps* ops) { g_ops = ops; }
bool FileOpsAreOs() { return g_ops == nullptr; }

}  // namespace qvo
