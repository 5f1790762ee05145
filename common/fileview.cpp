#include "common/fileview.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ask.h"
#include "common/failure.h"
#include "common/statusfile.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

bool WordByte(uint8_t b) {
  return (b >= '0' && b <= '9') || b == '_' || Cp1250Upper(b) != Cp1250Lower(b);
}

TFileViewWindow& Window() {
  static TFileViewWindow w;
  return w;
}

}  // namespace

TViewedFile::~TViewedFile() { Close(); }

bool TViewedFile::Open(const std::string& path) {
  // The file shown stays until the new one is open: a refused name leaves
  // the viewer on what it showed.
  const std::string native = platform::PathToOs(platform::ResolvePath(path));
  // Only a regular file is opened: the opening of a named pipe or a device
  // would wait for a writer for ever. The opening itself never waits either,
  // should the name change in between.
  struct stat st{};
  if (platform::StatPath(path, st) && !S_ISREG(st.st_mode)) {
    SetErrorText(NamedText(Cz("Soubor "), path, Cz(" nelze otevřít: není to obyčejný soubor.")));
    return false;
  }
  const int fd = platform::OpenOs(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  void* mapped = nullptr;
  bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_size > 0) {
    mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ok = mapped != MAP_FAILED;
  }
  if (!ok) {
    if (fd >= 0) ::close(fd);
    SetErrorText(NamedText(Cz("Soubor "), path, Cz(" nelze otevřít.")));
    return false;
  }
  Close();
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  if (mapped) {
    ::madvise(mapped, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const uint8_t*>(mapped);
  }
  path_ = path;
  open_ = true;
  marks_.assign(1, 0);
  lines_ = 0;
  scanned_ = 0;
  counted_ = size_ == 0;
  return true;
}

bool TViewedFile::MapFile() {
  data_ = nullptr;
  if (size_ == 0) return true;
  void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
  if (p == MAP_FAILED) {
    size_ = 0;
    return false;
  }
  ::madvise(p, size_, MADV_SEQUENTIAL);
  data_ = static_cast<const uint8_t*>(p);
  return true;
}

void TViewedFile::FollowShrink() {
  if (!open_) return;
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) >= size_) return;
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  size_ = uint64_t(st.st_size);
  if (!MapFile()) size_ = 0;
  marks_.assign(1, 0);
  lines_ = 0;
  scanned_ = 0;
  counted_ = size_ == 0;
}

void TViewedFile::Close() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
  if (fd_ >= 0) ::close(fd_);
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
  open_ = false;
  marks_.clear();
  lines_ = 0;
  scanned_ = 0;
  counted_ = false;
}

namespace {

// Line ends in N bytes, eight at a time: a byte equal to LF becomes zero
// after the XOR, and the zero bytes of a word are counted exactly.
uint64_t CountLineEnds(const uint8_t* p, size_t n) {
  // Sixteen bytes at a time into byte-wide counters, which the compiler
  // turns into vector compares.
  uint64_t count = 0;
  size_t i = 0;
  while (i + 16 <= n) {
    uint8_t acc[16] = {};
    const size_t stop = std::min(n, i + 16 * 255);
    for (; i + 16 <= stop; i += 16)
      for (int j = 0; j < 16; ++j) acc[j] = uint8_t(acc[j] + (p[i + size_t(j)] == '\n'));
    for (int j = 0; j < 16; ++j) count += acc[j];
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

}  // namespace

bool TViewedFile::CountStep(uint64_t maxBytes) {
  FollowShrink();
  if (counted_ || !open_) return true;
  const uint64_t end = std::min(size_, scanned_ + std::max<uint64_t>(maxBytes, 1));
  constexpr uint64_t kPiece = 256;
  // The count reads the file in large blocks rather than through the
  // mapping: touching every page of the mapping costs a fault per page.
  static thread_local std::vector<uint8_t> buffer(1 << 20);
  uint64_t pos = scanned_;
  while (pos < end) {
    const size_t want = size_t(std::min<uint64_t>(buffer.size(), end - pos));
    const ssize_t got = ::pread(fd_, buffer.data(), want, off_t(pos));
    // Nothing read: the file ends here now (cut meanwhile), so the count
    // starts again over what is left; the mapping is not touched.
    if (got <= 0) {
      FollowShrink();
      if (size_ <= pos) {
        marks_.assign(1, 0);
        lines_ = 0;
        scanned_ = 0;
        counted_ = size_ == 0;
      }
      return counted_;
    }
    const uint8_t* block = buffer.data();
    const size_t have = size_t(got);
    for (size_t at = 0; at < have; at += kPiece) {
      const size_t len = std::min<size_t>(kPiece, have - at);
      const uint64_t n = CountLineEnds(block + at, len);
      if ((lines_ % kStride) + int64_t(n) < kStride) {
        lines_ += int64_t(n);
        continue;
      }
      // A stride mark falls in this piece: its line ends one by one.
      for (size_t i = at; i < at + len; ++i) {
        if (block[i] != '\n') continue;
        ++lines_;
        if (lines_ % kStride == 0) marks_.push_back(pos + i + 1);
      }
    }
    pos += have;
  }
  scanned_ = end;
  if (scanned_ >= size_) {
    // A last line without its line end counts too.
    if (size_ > 0 && data_[size_ - 1] != '\n') ++lines_;
    counted_ = true;
  }
  return counted_;
}

void TViewedFile::ScanTo(int64_t n) {
  while (!counted_ && lines_ <= n) CountStep(1 << 20);
}

int64_t TViewedFile::LineCount() const {
  if (!open_) return 0;
  if (hex) return int64_t((size_ + kHexBytesPerLine - 1) / kHexBytesPerLine);
  return lines_;
}

uint64_t TViewedFile::LineStart(int64_t n) {
  FollowShrink();
  // An empty file has no lines to search (and no mapping).
  if (!open_ || n <= 0 || size_ == 0) return 0;
  if (hex) return std::min<uint64_t>(size_, uint64_t(n) * kHexBytesPerLine);
  ScanTo(n);
  const size_t k = size_t(n / kStride);
  if (k >= marks_.size()) return size_;
  uint64_t pos = marks_[k];
  for (int64_t i = int64_t(k) * kStride; i < n; ++i) {
    const void* nl = std::memchr(data_ + pos, '\n', size_t(size_ - pos));
    if (!nl) return size_;
    pos = uint64_t(static_cast<const uint8_t*>(nl) - data_) + 1;
  }
  return pos;
}

std::string_view TViewedFile::RawLine(int64_t n) {
  const uint64_t s = LineStart(n);
  if (s >= size_) return {};
  const void* nl = std::memchr(data_ + s, '\n', size_t(size_ - s));
  const uint64_t e = nl ? uint64_t(static_cast<const uint8_t*>(nl) - data_) : size_;
  return std::string_view(reinterpret_cast<const char*>(data_ + s), size_t(e - s));
}

std::string TViewedFile::Line(int64_t n) {
  FollowShrink();
  if (!open_ || n < 0 || n >= std::max<int64_t>(LineCount(), hex ? 0 : n + 1)) return {};
  if (hex) {
    const uint64_t s = uint64_t(n) * kHexBytesPerLine;
    if (s >= size_) return {};
    const size_t len = size_t(std::min<uint64_t>(kHexBytesPerLine, size_ - s));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08llX  ", static_cast<unsigned long long>(s));
    std::string out = buf;
    for (int i = 0; i < kHexBytesPerLine; ++i) {
      if (size_t(i) < len) {
        std::snprintf(buf, sizeof buf, "%02X ", data_[s + size_t(i)]);
        out += buf;
      } else {
        out += "   ";
      }
    }
    out += ' ';
    for (size_t i = 0; i < len; ++i) {
      const uint8_t b = data_[s + i];
      out += b < 32 || b == 127 ? '.' : char(b);
    }
    return out;
  }
  const std::string_view raw = RawLine(n);
  std::string out;
  for (char ch : raw) {
    if (ch == '\r' || out.size() >= size_t(kViewLineMax)) break;
    if (ch == '\t' && expandTabs) {
      const size_t stop = (out.size() / size_t(tabSize) + 1) * size_t(tabSize);
      out.append(std::min(stop, size_t(kViewLineMax)) - out.size(), ' ');
    } else {
      out += ch == 0 ? ' ' : ch;
    }
  }
  return out;
}

void TViewedFile::PositionOf(uint64_t offset, int64_t& line, int& column) {
  line = 0;
  column = 0;
  FollowShrink();
  if (!open_) return;
  offset = std::min(offset, size_);
  if (hex) {
    line = int64_t(offset / kHexBytesPerLine);
    column = 10 + 3 * int(offset % kHexBytesPerLine);
    return;
  }
  if (size_ == 0) return;  // no lines to search (and no mapping)
  // The stride mark at or before Offset, then line by line.
  while (!counted_ && scanned_ <= offset) CountStep(1 << 20);
  const auto it = std::upper_bound(marks_.begin(), marks_.end(), offset);
  size_t k = size_t(it - marks_.begin()) - 1;
  int64_t n = int64_t(k) * kStride;
  uint64_t pos = marks_[k];
  for (;;) {
    const void* nl = std::memchr(data_ + pos, '\n', size_t(size_ - pos));
    const uint64_t next = nl ? uint64_t(static_cast<const uint8_t*>(nl) - data_) + 1 : size_ + 1;
    if (offset < next) break;
    pos = next;
    ++n;
  }
  line = n;
  int col = 0;
  for (uint64_t i = pos; i < offset; ++i) {
    if (data_[i] == '\t' && expandTabs)
      col = (col / tabSize + 1) * tabSize;
    else
      ++col;
  }
  column = col;
}

uint64_t TViewedFile::OffsetOf(int64_t line, int column) {
  if (!open_) return 0;
  if (hex) {
    const int byte = std::clamp((column - 10) / 3, 0, kHexBytesPerLine);
    return std::min<uint64_t>(size_, uint64_t(std::max<int64_t>(line, 0)) * kHexBytesPerLine + uint64_t(byte));
  }
  const uint64_t s = LineStart(line);
  const std::string_view raw = RawLine(line);
  int col = 0;
  size_t i = 0;
  for (; i < raw.size() && col < column; ++i) {
    if (raw[i] == '\t' && expandTabs)
      col = (col / tabSize + 1) * tabSize;
    else
      ++col;
  }
  return s + i;
}

bool TViewedFile::Find(std::string_view needle, uint8_t options, uint64_t from, uint64_t lo, uint64_t hi,
                       uint64_t& found) {
  found = 0;
  FollowShrink();
  const size_t n = needle.size();
  hi = std::min(hi, size_);
  if (!open_ || n == 0 || hi < lo || hi - lo < n) return false;
  const bool matchCase = options & findopt::kMatchCase;
  const bool words = options & findopt::kWholeWords;
  std::string up(needle);
  if (!matchCase)
    for (char& c : up) c = char(Cp1250Upper(uint8_t(c)));
  auto at = [&](uint64_t p) {
    if (matchCase) {
      if (std::memcmp(data_ + p, needle.data(), n) != 0) return false;
    } else {
      for (size_t i = 0; i < n; ++i)
        if (Cp1250Upper(data_[p + i]) != uint8_t(up[i])) return false;
    }
    if (words) {
      if (p > 0 && WordByte(data_[p - 1])) return false;
      if (p + n < size_ && WordByte(data_[p + n])) return false;
    }
    return true;
  };
  const uint64_t last = hi - n;
  if (options & findopt::kBackward) {
    if (from < lo) return false;
    for (uint64_t p = std::min(from, last) + 1; p-- > lo;) {
      if (at(p)) {
        found = p;
        return true;
      }
    }
    return false;
  }
  for (uint64_t p = std::max(from, lo); p <= last; ++p) {
    if (matchCase) {
      const void* q = std::memchr(data_ + p, uint8_t(needle[0]), size_t(last - p + 1));
      if (!q) return false;
      p = uint64_t(static_cast<const uint8_t*>(q) - data_);
    }
    if (at(p)) {
      found = p;
      return true;
    }
  }
  return false;
}

bool LooksBinary(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    for (char ch : l) {
      const uint8_t b = uint8_t(ch);
      if (b < 32 && b != 10 && b != 13 && b != 26) return true;
    }
  return false;
}

std::vector<std::string> ProbeLines(TViewedFile& f) {
  std::vector<std::string> out;
  // Twenty-one lines at most; text lines as they are read before the tabs
  // are expanded, since a TAB is one of the control bytes that decide.
  const bool tabs = f.expandTabs;
  f.expandTabs = false;
  for (int64_t n = 0; n < kBinaryProbeLines; ++n) {
    if (!f.hex && n >= 1 && f.LineStart(n) >= f.Size()) break;
    if (f.hex && n >= f.LineCount()) break;
    out.push_back(f.Line(n));
  }
  f.expandTabs = tabs;
  return out;
}

bool ParseHexFindText(std::string_view text, std::string& bytes) {
  bytes.clear();
  int positions = 0;
  int value = 0;
  for (char ch : text) {
    const char c = char(Cp1250Upper(uint8_t(ch)));
    if (c >= '0' && c <= '9')
      value = value * 16 + (c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + (c - 'A' + 10);
    else if (c != ' ')
      return false;
    if (++positions == 2) {
      bytes += char(value & 0xFF);
      positions = 0;
      value = 0;
    }
  }
  if (positions == 1) bytes += char(value & 0xFF);
  return true;
}

void UpdateFindHistory(std::vector<std::string>& history, const std::string& text,
                       const std::vector<std::string>& items) {
  if (text.empty()) return;
  std::vector<std::string> out{text};
  for (const std::string& s : items)
    if (s != text) out.push_back(s);
  history = std::move(out);
}

uint8_t SearchOptions(uint8_t options, bool next) {
  if (next) options &= uint8_t(~(findopt::kFind | findopt::kWholeRange | findopt::kSelection));
  return uint8_t(options | findopt::kFind);
}

TMruList& ViewerHistory() {
  // The shell's second file list is block 9 of the status file: the viewer
  // keeps its history there, so it survives the run. Without the shell's
  // lists (tools, tests) a list of its own serves.
  if (TMruList* shared = StatusData.mruLists[1]) return *shared;
  static TMruList list;
  return list;
}

TFindReplDlgParam& ViewerFindReplParams() {
  static TFindReplDlgParam p;
  return p;
}

void SetFileViewWindow(TFileViewWindow window) { Window() = std::move(window); }

void ViewTextFile(const std::string& caption, const std::string& fileName) {
  TMruList& list = ViewerHistory();
  if (!fileName.empty()) {
    // The name is kept whole, however long: a shortened name could name
    // another file.
    std::string full = fileName;
    if (full[0] != '/') {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd)) full = platform::PathFromOs(cwd) + "/" + full;
    }
    if (!platform::FileExists(platform::ResolvePath(full))) {
      ShowErrorBox(NamedText(Cz("Soubor "), fileName, Cz(" nenalezen.")));
      return;
    }
    MruUpdate(list, full);
    list.SetCurrent(full);
  } else {
    for (;;) {
      bool cancelled = false;
      SelectUsedFile(Cz(" Prohlížení souboru: "), list, true, cancelled);
      if (cancelled) return;
      if (platform::FileExists(platform::ResolvePath(list.current()))) break;
    }
  }
  if (Window()) Window()(caption, list);
}

}  // namespace qvo
