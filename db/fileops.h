// The file operations under the engine's primitives and the dBASE-style file
// object. Everything goes through one replaceable object so that tests can
// make reads, writes and syncs fail or cut a write short, the way a full or
// failing disk would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qvo {

class FileOps {
 public:
  virtual ~FileOps() = default;
  // Opens OsPath; returns a handle above 0 or -errno. Create: create or
  // truncate (mode 0644); otherwise the file must exist.
  virtual int Open(const std::string& osPath, bool create, bool readOnly) = 0;
  virtual int Close(int handle) = 0;  // 0 or errno
  // Bytes transferred (possibly fewer than asked) or -errno.
  virtual int64_t ReadAt(int handle, void* buf, size_t count, int64_t pos) = 0;
  virtual int64_t WriteAt(int handle, const void* buf, size_t count, int64_t pos) = 0;
  virtual int64_t Size(int handle) = 0;             // or -errno
  virtual int Sync(int handle) = 0;                 // 0 or errno
  virtual int Truncate(int handle, int64_t size) = 0;  // 0 or errno
  virtual int Unlink(const std::string& osPath) = 0;   // 0 or errno
};

// The operating system's calls (pread/pwrite loops, fdatasync).
class PosixFileOps : public FileOps {
 public:
  int Open(const std::string& osPath, bool create, bool readOnly) override;
  int Close(int handle) override;
  int64_t ReadAt(int handle, void* buf, size_t count, int64_t pos) override;
  int64_t WriteAt(int handle, const void* buf, size_t count, int64_t pos) override;
  int64_t Size(int handle) override;
  int Sync(int handle) override;
  int Truncate(int handle, int64_t size) override;
  int Unlink(const std::string& osPath) override;
};

// Passes every call to an inner object and fails chosen calls: the call
// that makes the counter of its kind reach the trigger fails with Err (or, for
// a short write, writes only half), and with Sticky every later call of that
// kind fails too (a crashed process or a dead disk).
class FaultFileOps : public FileOps {
 public:
  enum Kind { kOpen, kClose, kRead, kWrite, kSize, kSync, kTruncate, kUnlink, kKindCount };
  explicit FaultFileOps(FileOps* inner) : inner_(inner) {}
  // Call number N (1-based, counted from now) of kind K fails with Err; Err 0
  // on a write cuts it short instead.
  void FailAt(Kind k, long n, int err, bool sticky = false);
  void ClearFaults();
  long Calls(Kind k) const { return calls_[k]; }
  bool Triggered() const { return triggered_; }

  int Open(const std::string& osPath, bool create, bool readOnly) override;
  int Close(int handle) override;
  int64_t ReadAt(int handle, void* buf, size_t count, int64_t pos) override;
  int64_t WriteAt(int handle, const void* buf, size_t count, int64_t pos) override;
  int64_t Size(int handle) override;
  int Sync(int handle) override;
  int Truncate(int handle, int64_t size) override;
  int Unlink(const std::string& osPath) override;

 private:
  // 0: pass; -1: short write; above 0: fail with that errno.
  int Check(Kind k);
  FileOps* inner_;
  long calls_[kKindCount] = {};
  long trigger_[kKindCount] = {};
  int err_[kKindCount] = {};
  bool sticky_[kKindCount] = {};
  bool failing_[kKindCount] = {};
  bool triggered_ = false;
};

// The object the engine and the dBASE-style file use; the POSIX one by default.
FileOps& CurrentFileOps();
// Installs Ops (not owned); nullptr restores the POSIX one.
void SetFileOps(FileOps* ops);
// Whether the operating system's calls are in use (no object installed).
bool FileOpsAreOs();

}  // namespace qvo
