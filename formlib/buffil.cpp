// Opening, closing, buffering and character access of TBufFil.
#include "formlib/buffil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formlib/deklar.h"
#include "formlib/readbudget.h"
#include "formlib/ziparch.h"
#include "platform/files.h"
#include "platform/textname.h"

namespace qvo::formlib {

namespace {
// A disk buffer takes this size whatever the file's length, while Open cuts a member's buffer to
// the member's size when that is smaller.
constexpr int32_t kDiskBuffer = 16384;
constexpr int32_t kMemberBuffer = 65534;
constexpr size_t kPushMax = 127;

// A folder opens for reading too, but its end is no size and nothing in it
// can be read: refused with its text.
bool IsFolderRefused(int fd, std::string_view name) {
  struct stat st {};
  // A failed fstat counts as "not a folder", so Open goes on and the seek that measures the file
  // reports the trouble.
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  SetLibError(NamedText(Cz("Místo souboru "), name, Cz(" je složka !")));
  return true;
}
}  // namespace

TBufFil::TBufFil() = default;

TBufFil::~TBufFil() { Close(); }

// The file part comes from source_ and name_, so failure paths in Open call this before FailOpen
// clears both.
int TBufFil::ReportError(std::string_view message) {
  std::string part;
  if (source_ == Source::Disk || source_ == Source::Member) part = NamedText(Cz("v souboru "), name_, " ");
  SetLibError(Cz("Chyba ") + part + Cz(" na řádce ") + std::to_string(line_) + ": " + std::string(message));
  error_ = 1;
  return 1;
}

// Releases own_ and merely forgets a caller's buffer, which this class does not own.
void TBufFil::FreeBuffer() {
  own_.clear();
  own_.shrink_to_fit();
  buf_ = nullptr;
  cap_ = pos_ = len_ = 0;
}

// Closes the descriptor itself, because Close returns early while mode_ is 0. It hands back
// error_, so callers set that first.
int TBufFil::FailOpen() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  FreeBuffer();
  source_ = Source::None;
  name_.clear();
  mode_ = 0;
  return error_;
}

void TBufFil::Restart(bool atEnd) {
  // Close needs the old mode_ and source_ and may set error_, so it runs before the fields are
  // reset.
  Close();
  error_ = 0;
  line_ = 1;
  charPos_ = 0;
  end_ = atEnd;
  push_.clear();
  fieldRoomTaken_ = 0;
}

bool TBufFil::TakeFieldRoom(int64_t count) {
  if (count <= 0) return true;
  const int64_t room = std::max<int64_t>(Size(), kFieldRoomFloor);
  // The subtraction keeps a huge count from overflowing the sum. A text of 2000 bytes has room for
  // 10000 slots: with 9990 taken, 10 more pass and 11 are refused, and a refusal leaves the tally
  // as it was.
  if (count > room - fieldRoomTaken_) {
    ReportError(Cz("čísla polí přesahují obsah souboru"));
    return false;
  }
  fieldRoomTaken_ += count;
  return true;
}

// A file read for a form is charged to the form's read with its size: what
// is read from it stays in memory, and a form may place one file many times.
bool TBufFil::TakeFileBudget() {
  if (TakeReadBudget(fileSize_, 1)) return true;
  ReportError(LibError());
  return false;
}

int TBufFil::Open(char mode, std::string_view name) {
  if (mode != 'R' && mode != 'W') FatalError(743);
  Restart(false);
  bufStart_ = 0;
  written_ = 0;
  if (TZipArch* zip = CurrentArchive()) {
    if (mode == 'W') FatalError(804);
    int handle = 0;
    if (int code = zip->OpenMember(name, handle)) {
      // The name is stored only after a successful open: no file part.
      source_ = Source::None;
      name_.clear();
      // Of the archive's failures, a member that is too large keeps the text already in LibError;
      // the others get the general message.
      const std::string why = code == TZipArch::kMemberTooLarge ? LibError() : std::string();
      ReportError(why.empty() ? Cz("při otevírání souboru") : why);
      return FailOpen();
    }
    member_ = handle;
    source_ = Source::Member;
    name_ = std::string(name);
    fileSize_ = zip->MemberSize(handle);
    if (!TakeFileBudget()) {
      // FailOpen knows just the disk descriptor, so the member's handle is given back here.
      zip->CloseMember(handle);
      member_ = 0;
      return FailOpen();
    }
    cap_ = static_cast<int32_t>(std::min<int64_t>(fileSize_, kMemberBuffer));
    // An empty member has cap_ 0, yet one byte is taken so that buf_ points at real storage.
    own_.assign(size_t(std::max(cap_, 1)), 0);
    buf_ = own_.data();
    mode_ = 'R';
    return 0;
  }
  std::string path = platform::ResolvePath(name);
  std::string os = platform::PathToOs(path);
  int fd = mode == 'W' ? platform::OpenOs(os, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                       : platform::OpenOs(os, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved first, since building the message may change it.
    int err = errno;
    SetLibError(NamedText(Cz("Soubor "), name, Cz(" nelze otevřít !")));
    error_ = platform::DosErrorFromErrno(err, path);
    // A failed open must give a nonzero result, even when the errno maps to 0.
    if (error_ == 0) error_ = 2;
    return FailOpen();
  }
  fd_ = fd;
  source_ = Source::Disk;
  name_ = std::string(name);
  if (mode == 'R') {
    if (IsFolderRefused(fd, name)) {
      error_ = 5;
      return FailOpen();
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
      ReportError(Cz("při otevírání souboru"));
      // ReportError sets code 1; the caller is to get 5, so this follows it.
      error_ = 5;
      return FailOpen();
    }
    fileSize_ = end;
    if (!TakeFileBudget()) return FailOpen();
  } else {
    fileSize_ = 0;
  }
  cap_ = kDiskBuffer;
  own_.assign(size_t(cap_), 0);
  buf_ = own_.data();
  mode_ = mode;
  return 0;
}

int TBufFil::OpenMemory(char mode, char* buffer, int32_t size) {
  // Restart(true) sets end_, which keeps Refill away from memory texts: what lies in the buffer is
  // all there is. The buffer must outlive its use here.
  Restart(true);
  source_ = Source::Memory;
  buf_ = buffer;
  cap_ = size < 0 ? 0 : size;
  pos_ = 0;
  if (mode == 'W') {
    len_ = 0;
    mode_ = 'W';
  } else {
    len_ = cap_;
    mode_ = 'R';
  }
  return 0;
}

// Mode 'X' makes PutChar call Grow where 'W' calls Flush. The text lives in own_ and goes with
// Close, so MemoryText has to be used before that.
int TBufFil::OpenGrowing() {
  Restart(true);
  source_ = Source::Memory;
  own_.assign(kDiskBuffer, 0);
  buf_ = own_.data();
  cap_ = kDiskBuffer;
  pos_ = len_ = 0;
  mode_ = 'X';
  return 0;
}

int TBufFil::Close() {
  // After a failed open mode_ is 0, and the error of that open is still returned.
  if (mode_ == 0) return error_;
  if (mode_ == 'W' && source_ == Source::Disk) Flush();
  if (source_ == Source::Member) {
    if (TZipArch* zip = CurrentArchive()) zip->CloseMember(member_);
    member_ = 0;
  } else if (source_ == Source::Disk) {
    // An error met earlier, such as a failed Flush, is kept over one from closing.
    if (::close(fd_) != 0 && error_ == 0) ReportError(Cz("při uzavírání souboru"));
    fd_ = -1;
  }
  // A caller's buffer stays attached, so MemoryText still gives the text written there after
  // Close.
  if (source_ != Source::Memory || mode_ == 'X') FreeBuffer();
  mode_ = 0;
  return error_;
}

int32_t TBufFil::Size() const {
  // For a disk file being written this grows at Flush; characters still in the buffer are not in
  // it.
  if (source_ == Source::Disk || source_ == Source::Member) return static_cast<int32_t>(fileSize_);
  return len_;
}

int32_t TBufFil::Position() const {
  if (source_ == Source::Disk || source_ == Source::Member) return charPos_;
  return pos_;
}

bool TBufFil::Refill() {
  if (end_ || (source_ != Source::Disk && source_ != Source::Member) || mode_ != 'R') return false;
  // bufStart_ is the file position of buf_[0]. After a full first disk buffer it goes from 0 to
  // 16384, where the next read starts.
  bufStart_ += len_;
  pos_ = len_ = 0;
  int32_t got = 0;
  if (source_ == Source::Member) {
    TZipArch* zip = CurrentArchive();
    // Members are whole in memory once opened: a read cannot fail here.
    if (!zip || zip->ReadFromMember(member_, buf_, cap_, got) != 0) got = 0;
  } else {
    int err = 0;
    // The read names its own offset, so the descriptor's position does not matter when reading. A
    // member is read from the archive's position instead, which is why Seek moves that one.
    got = static_cast<int32_t>(platform::PReadFully(fd_, buf_, size_t(cap_), bufStart_, err));
    if (err != 0) {
      ReportError(Cz("chyba čtení"));
      got = 0;
    }
  }
  len_ = got;
  // A short read means the end. A disk file of exactly 16384 bytes fills the buffer, so its end
  // shows at the next Refill, which gets 0.
  if (got < cap_) end_ = true;
  return got > 0;
}

bool TBufFil::HasData() {
  if (!push_.empty()) return true;
  if (mode_ == 0) return false;
  if (pos_ < len_) return true;
  return Refill() && pos_ < len_;
}

// Gives 0 at the end, the same as for a zero byte in the text; HasData tells them apart.
char TBufFil::Peek() {
  if (!push_.empty()) return push_[0];
  return HasData() ? buf_[pos_] : 0;
}

char TBufFil::GetChar() {
  char c;
  if (!push_.empty()) {
    c = push_[0];
    push_.erase(0, 1);
  } else if (HasData()) {
    c = buf_[pos_++];
  } else {
    return 0;
  }
  if (c == '\n') ++line_;
  last_ = c;
  ++charPos_;
  return c;
}

bool TBufFil::SkipBlanks() {
  while (HasData() && IsBlank(static_cast<unsigned char>(Peek()))) GetChar();
  return AtEnd();
}

// The character passed over is not checked: the caller must already have seen it.
int TBufFil::EndBlock() {
  if (!HasData()) return ReportError(Cz("předčasný konec textu"));
  GetChar();
  SkipBlanks();
  return 0;
}

void TBufFil::PushBack(std::string_view text) {
  if (text.empty()) return;
  if (push_.size() + text.size() > kPushMax) FatalError(952);
  // New text goes in front of what is pending, so pushing "b" and then "a" reads as "ab". The
  // limit of 127 is for all pending characters together.
  push_.insert(0, text);
  charPos_ -= static_cast<int32_t>(text.size());
  if (charPos_ < 0) charPos_ = 0;
}

int TBufFil::Seek(int32_t position) {
  // Pushed-back characters belong to the place being left.
  push_.clear();
  if (source_ == Source::Memory) {
    // A memory text refuses its own end as a position, so an empty one takes none; a file accepts
    // position == fileSize_.
    if (position < 0 || position >= len_) return ReportError(Cz("neplatné vystavení"));
    pos_ = position;
    charPos_ = position;
    return 0;
  }
  if (mode_ == 'W') {
    // Buffered bytes must land at the old place, and fileSize_ must count them before the range
    // check below.
    if (Flush() != 0) return error_;
  }
  if (position < 0 || position > fileSize_) return ReportError(Cz("neplatné vystavení"));
  if (position >= bufStart_ && position < bufStart_ + len_) {
    // With positions 16384 to 32767 in the buffer, a seek to 20000 sets pos_ to 3616 and reads
    // nothing.
    pos_ = static_cast<int32_t>(position - bufStart_);
  } else {
    if (source_ == Source::Member) {
      TZipArch* zip = CurrentArchive();
      if (!zip || zip->SeekMember(member_, position) != 0) return ReportError(Cz("neplatné vystavení"));
    } else if (mode_ == 'W' && ::lseek(fd_, position, SEEK_SET) < 0) {
      return ReportError(Cz("neplatné vystavení"));
    }
    bufStart_ = position;
    pos_ = len_ = 0;
    // The end may have been met before; without this Refill would refuse to read from the new
    // place.
    end_ = false;
  }
  charPos_ = position;
  return 0;
}

// --- Writing ------------------------------------------------------------------------

int TBufFil::Flush() {
  if (mode_ != 'W') FatalError(745);
  if (len_ == 0) return error_;
  if (source_ == Source::Memory) {
    // A caller's buffer has nowhere to empty itself to, so a flush with characters in it is an
    // overflow.
    ReportError(Cz("přetečení bufferu"));
    return error_;
  }
  int err = 0;
  size_t n = platform::WriteFully(fd_, buf_, size_t(len_), err);
  written_ += int64_t(n);
  if (n != size_t(len_)) {
    // The buffer is dropped after a failed write, so Close does not try the same bytes again.
    len_ = 0;
    return ReportError(Cz("chyba zápisu"));
  }
  len_ = 0;
  // A file being written ends where the furthest write did: Seek may move
  // anywhere up to there.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  // After 100 bytes, a seek to 10 and 5 more bytes, the offset is 15 and the size stays 100.
  if (at > fileSize_) fileSize_ = at;
  return error_;
}

int TBufFil::Grow(int32_t needed) {
  if (mode_ != 'X') FatalError(645);
  constexpr int32_t kMax = 10000000;
  // Growth is by at least 16000 bytes, from 16384 to 32384 and so on, which keeps character-wise
  // writing from resizing often. The sum is made in 64 bits so it cannot overflow.
  int64_t cap = std::max<int64_t>(needed, int64_t(cap_) + 16000);
  if (needed >= kMax || cap >= kMax) return ReportError(Cz("přetečení bufferu"));
  try {
    own_.resize(size_t(cap));
  } catch (const std::bad_alloc&) {
    return ReportError(Cz("nedostatek paměti"));
  }
  // resize may move the storage, so buf_ is taken anew, and views got from MemoryText earlier no
  // longer hold.
  buf_ = own_.data();
  cap_ = static_cast<int32_t>(cap);
  return 0;
}

int TBufFil::PutChar(char c) {
  if (len_ >= cap_) {
    if (mode_ == 'X') {
      // Flush leaves len_ at 0 on a disk file, so writing goes on. The second test catches a
      // caller's buffer of size 0: Flush finds nothing to write and reports no error, yet there is
      // no room.
      if (Grow(cap_ + 1) != 0) return error_;
    } else if (Flush() != 0 || len_ >= cap_) {
      return error_ ? error_ : ReportError(Cz("přetečení bufferu"));
    }
  }
  buf_[len_++] = c;
  ++charPos_;
  return 0;
}

// Stops at the first failure; the characters before it stay put.
int TBufFil::PutRaw(std::string_view s) {
  for (char c : s)
    if (int r = PutChar(c)) return r;
  return 0;
}

// --- Helpers on files ------------------------------------------------------------------

bool DiskFileExists(std::string_view name) {
  return platform::FileExists(platform::ResolvePath(name));
}

bool DefFileExists(std::string_view name) {
  // An open archive decides alone: a file on disk is not looked for when the member is missing.
  if (TZipArch* zip = CurrentArchive()) return zip->LocateMember(name) == 0;
  return DiskFileExists(name);
}

int LoadDefFile(std::string_view name, std::vector<uint8_t>& data, int32_t extra) {
  data.clear();
  if (extra < 0) extra = 0;
  if (TZipArch* zip = CurrentArchive()) {
    int handle = 0;
    if (int r = zip->OpenMember(name, handle)) return r;
    int64_t size = zip->MemberSize(handle);
    // The zero fill covers Extra too, and the read overwrites just the front, so the zeros behind
    // the content remain.
    data.assign(size_t(size + extra), 0);
    int32_t got = 0;
    zip->ReadFromMember(handle, reinterpret_cast<char*>(data.data()), static_cast<int32_t>(size), got);
    zip->CloseMember(handle);
    return 0;
  }
  std::string path = platform::ResolvePath(name);
  int fd = platform::OpenOs(platform::PathToOs(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int code = platform::DosErrorFromErrno(errno, path);
    return code ? code : 2;
  }
  if (IsFolderRefused(fd, name)) {
    ::close(fd);
    return 5;
  }
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) {
    ::close(fd);
    return 5;
  }
  // A file on disk is held to the bound of an archive member: one that
  // claims more is refused before any memory is taken for it.
  if (size > TZipArch::kMaxMemberSize || size > INT32_MAX - extra) {
    ::close(fd);
    SetLibError(NamedText(Cz("Soubor "), name, Cz(" je příliš velký (") + std::to_string(size) + Cz(" bajtů) !")));
    return 6;
  }
  try {
    data.assign(size_t(size) + size_t(extra), 0);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return 6;
  }
  int err = 0;
  size_t got = platform::PReadFully(fd, data.data(), size_t(size), 0, err);
  ::close(fd);
  if (err != 0 || got != size_t(size)) {
    // The file shrank or failed while read: a read error, not a halt.
    data.clear();
    return 8;
  }
  return 0;
}

int ReportTextDiff(const CountedText* a, const CountedText* b, TBufFil& report) {
  int err = 0;
  bool aNull = !a || !a->ptr, bNull = !b || !b->ptr;
  int32_t la = a ? a->len : 0, lb = b ? b->len : 0;
  // An absent text and an empty one count as equal.
  if ((aNull && bNull) || (la == 0 && lb == 0)) return 0;
  if (aNull) {
    if (lb != 0) report.PutLine(Cz("A: nemá text, B: má text"), err);
    return err;
  }
  if (bNull) {
    if (la != 0) report.PutLine(Cz("A: má text, B: nemá text"), err);
    return err;
  }
  int32_t m = std::min(la, lb);
  int32_t i = 0;
  for (; i < m; ++i) {
    unsigned char x = static_cast<unsigned char>(a->ptr[i]), y = static_cast<unsigned char>(b->ptr[i]);
    // Two different characters below 32 count as equal, so a CR against an LF is no difference.
    if (x != y && !(x < 32 && y < 32)) break;
  }
  if (i >= la && i >= lb) return 0;
  if (i >= la) return report.PutLine(Cz("rozdíl v textech : B je delší"), err);
  if (i >= lb) return report.PutLine(Cz("rozdíl v textech : A je delší"), err);
  // Both excerpts start up to 30 characters before the difference. With i = 100 they start at
  // index 70 and the report says position 101; with i = 12 they start at 0.
  int32_t start = i < 30 ? 0 : i - 30;
  report.PutLine(Cz("texty se liší od pozice ") + std::to_string(i + 1) + " :", err);
  // Once err is set PutLine writes nothing more, so the lines need no checks between them.
  report.PutLine("A: " + TextSlice(a, start, 4000), err);
  report.PutLine("B: " + TextSlice(b, start, 4000), err);
  return err;
}

}  // namespace qvo::formlib
