#include "db/engine_files.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/failure.h"
#include "db/fileops.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

TBTStatus BTStatus;

void BTResetStatus() {
  BTStatus.ok = true;
  BTStatus.code = 0;
}
void BTSaveStatus(TBTStatus& saved) { saved = BTStatus; }
void BTRestoreStatus(const TBTStatus& saved) { BTStatus = saved; }
void BTFail(int32_t code) {
  BTStatus.ok = false;
  BTStatus.code = code;
}

namespace {

int DosOf(int err, const std::string& name) { return platform::DosErrorFromErrno(err, name); }

// Close, seek, size, read, write, flush: an invalid handle is 9904, the rest 10140.
void FailIo(int err) { BTFail(err == EBADF ? 9904 : 10140); }

bool RangeOk(const TBTFile& f, size_t count) {
  if (f.pos < 0 || f.pos > kBTMaxFilePos || int64_t(count) > kBTMaxFilePos + 1 - f.pos) {
    BTFail(10140);
    return false;
  }
  return true;
}

}  // namespace

void BTSetFileName(TBTFile& f, std::string_view name) {
  f.name = std::string(CutToShortString(name));
  f.handle = 0;
  f.pos = 0;
}

std::string BTGetFileName(const TBTFile& f) { return f.name; }

void BTCreateFile(TBTFile& f) {
  int h = CurrentFileOps().Open(platform::PathToOs(f.name), true, false);
  if (h <= 0) {
    int dos = DosOf(-h, f.name);
    BTFail(dos == 3 ? 9900 : dos == 4 ? 9901 : 10140);
    return;
  }
  f.handle = h;
  f.pos = 0;
}

void BTOpenFile(TBTFile& f, bool readOnly) {
  std::string resolved = platform::ResolvePath(f.name);
  int h = CurrentFileOps().Open(platform::PathToOs(resolved), false, readOnly);
  if (h <= 0) {
    int err = -h;
    if (err == EINVAL) {
      BTFail(9908);
      return;
    }
    int dos = DosOf(err, f.name);
    BTFail(dos == 2 ? 9903 : dos == 3 ? 9900 : dos == 4 ? 9901 : 10140);
    return;
  }
  f.handle = h;
  f.pos = 0;
}

void BTCloseFile(TBTFile& f) {
  int rc = CurrentFileOps().Close(f.handle);
  if (rc != 0) {
    FailIo(rc);
    return;
  }
  f.handle = 0;
}

void BTDeleteFile(TBTFile& f) {
  CurrentFileOps().Unlink(platform::PathToOs(platform::ResolvePath(f.name)));
}

void BTSeek(TBTFile& f, int64_t pos) {
  if (f.handle <= 0) {
    BTFail(9904);
    return;
  }
  if (pos < 0 || pos > kBTMaxFilePos) {
    BTFail(10140);
    return;
  }
  f.pos = pos;
}

void BTFileSize(TBTFile& f, int64_t& size) {
  int64_t s = CurrentFileOps().Size(f.handle);
  if (s < 0) {
    FailIo(int(-s));
    return;
  }
  size = s;
  f.pos = s;
}

void BTReadExact(TBTFile& f, void* buf, size_t count) {
  if (!RangeOk(f, count)) return;
  int64_t n = CurrentFileOps().ReadAt(f.handle, buf, count, f.pos);
  if (n < 0) {
    FailIo(int(-n));
    return;
  }
  f.pos += n;
  if (size_t(n) != count) BTFail(10070);
}

void BTWriteExact(TBTFile& f, const void* buf, size_t count) {
  if (count == 0) return;
  if (!RangeOk(f, count)) return;
  int64_t n = CurrentFileOps().WriteAt(f.handle, buf, count, f.pos);
  if (n < 0) {
    FailIo(int(-n));
    return;
  }
  f.pos += n;
  if (size_t(n) != count) BTFail(10075);
}

void BTReadAt(TBTFile& f, int64_t pos, size_t count, void* buf) {
  BTSeek(f, pos);
  if (BTStatus.ok) BTReadExact(f, buf, count);
}

void BTWriteAt(TBTFile& f, int64_t pos, size_t count, const void* buf) {
  BTSeek(f, pos);
  if (BTStatus.ok) BTWriteExact(f, buf, count);
}

void BTWriteZerosAt(TBTFile& f, int64_t pos, int64_t count) {
  if (count > 1024) {
    void* block = nullptr;
    if (BTAllocZeroed(block, count)) {
      BTWriteAt(f, pos, size_t(count), block);
      std::free(block);
      return;
    }
  }
  BTSeek(f, pos);
  if (!BTStatus.ok) return;
  static const char zeros[1024] = {};
  while (count > 0 && BTStatus.ok) {
    size_t n = count > 1024 ? 1024 : size_t(count);
    BTWriteExact(f, zeros, n);
    count -= int64_t(n);
  }
}

void BTFlushFile(TBTFile& f) {
  int rc = CurrentFileOps().Sync(f.handle);
  if (rc != 0) FailIo(rc);
}

void BTTruncateFile(TBTFile& f, int64_t size) {
  int rc = CurrentFileOps().Truncate(f.handle, size);
  if (rc != 0) FailIo(rc);
}

bool BTAllocZeroed(void*& p, int64_t size) {
  p = nullptr;
  if (size <= 0) return false;
  if (uint64_t(size) > SIZE_MAX) return false;
  p = std::calloc(1, size_t(size));
  return p != nullptr;
}

std::string TrimLongStr(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

void TrimInPlace(std::string& text) { text = TrimLongStr(text); }

bool CharInStr(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

bool FindWordStart(int n, std::string_view text, std::string_view delims, size_t& pos) {
  int count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && CharInStr(delims, text[i])) ++i;
    if (i >= text.size()) break;
    if (++count == n) {
      pos = i + 1;
      return true;
    }
    while (i < text.size() && !CharInStr(delims, text[i])) ++i;
  }
  return false;
}

std::string ExtractWordStr(int n, std::string_view text, std::string_view delims) {
  size_t pos;
  if (!FindWordStart(n, text, delims, pos)) return {};
  size_t i = pos - 1, e = i;
  while (e < text.size() && !CharInStr(delims, text[e])) ++e;
  return std::string(text.substr(i, e - i));
}

void SplitNameList(std::string_view list, std::string& dataName, std::string& indexName) {
  std::string t = TrimLongStr(list);
  size_t semi = t.find(';');
  if (semi == std::string::npos) {
    dataName = t;
    indexName = t;
    return;
  }
  dataName = t.substr(0, semi);
  indexName = t.substr(semi + 1);
}

bool FindFileExt(std::string_view name, size_t& pos) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    pos = 0;
    return false;
  }
  pos = dot + 1;
  std::string_view behind = name.substr(dot + 1);
  return behind.find('\\') == std::string_view::npos && behind.find('/') == std::string_view::npos;
}

std::string ForceFileExt(std::string_view name, std::string_view ext) {
  size_t pos;
  if (FindFileExt(name, pos)) return std::string(name.substr(0, pos)) + std::string(ext);
  // A new extension: the name the system makes is lower case, but folders
  // keep their case, or the file would be looked for in another folder.
  std::string result = std::string(name) + "." + std::string(ext);
  size_t slash = result.find_last_of("/\\");
  size_t from = slash == std::string::npos ? 0 : slash + 1;
  for (size_t i = from; i < result.size(); ++i)
    result[i] = static_cast<char>(Cp1250Lower(static_cast<unsigned char>(result[i])));
  return result;
}

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace qvo
