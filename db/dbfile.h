// The error handler and the file object of the dBASE-style layer: failures
// become "DB: " texts in DataErrorText, with the Czech text of the DOS or
// run-time I/O code and the file's name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvo {

class TDbError {
 public:
  TDbError() { Init(); }
  virtual ~TDbError() = default;
  void Init() {}
  virtual void Done() {}
  // Write " Chyba DB: <text>." (or "Nedefinovaná metoda") as a line to the
  // standard output and end the process with exit code 1.
  [[noreturn]] virtual void Fatal(std::string_view text);
  [[noreturn]] virtual void Abstract();
  // Czech text (code page 1250) of a DOS or run-time I/O code; "" for 0,
  // "???" for an unknown code.
  virtual std::string ErrorText(int code);
  // Code 0 empties DataErrorText; otherwise it becomes "DB: " + text, cut to
  // 84 bytes, then " (" + name + ")." or ".".
  virtual void SetError(int code, std::string_view fileName);
};

// The handler every TDbFile reports to.
extern TDbError DbErrorHandler;

class TDbFile {
 public:
  TDbFile() = default;
  ~TDbFile();
  TDbFile(const TDbFile&) = delete;
  TDbFile& operator=(const TDbFile&) = delete;

  void Init();
  // The file's name, at most 80 bytes (for messages).
  std::string NameOf() const;
  void Assign(std::string_view name);
  // 0 or 66: read-write; 1 or 64: read-only; 2: create or truncate; any
  // other mode fails with 12 without touching the file.
  void Open(int mode);
  void Seek(int64_t position);
  // Returns the bytes read. A short read reports 100 unless AllowShort is
  // set and more than 1 byte was read.
  size_t ReadBlock(void* buf, size_t count, bool allowShort = false);
  void WriteBlock(const void* buf, size_t count);
  void Close();

  bool IsOpen() const { return handle_ > 0; }
  int64_t Position() const { return pos_; }
  // The file's length, or -1 (with the failure reported).
  int64_t Size();

 private:
  void Report(int code);
  int handle_ = 0;
  int mode_ = 0;
  std::string name_;
  int64_t pos_ = 0;
};

}  // namespace qvo
