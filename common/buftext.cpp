// The buffered text file: life cycle, block reads and writes, the character
// routines, module-text unscrambling and the name locks. The lexer is in
// buftext_lexer.cpp, the writer in buftext_writer.cpp.
#include "common/buftext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <typeinfo>

#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

void TBufTextFile::SetTextError(const std::string& text) {
  if (ErrorText.empty()) SetErrorText(text);
}

TBufTextFile::TBufTextFile() { InitBufFile("", nullptr); }

TBufTextFile::TBufTextFile(std::string_view name, const unsigned char* codeTable) { InitBufFile(name, codeTable); }

TBufTextFile::~TBufTextFile() { CloseBufFile(); }

void TBufTextFile::InitBufFile(std::string_view name, const unsigned char* codeTable) {
  if (open_) CloseBufFile();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // The name is kept whole: a user folder may lie deeper than 255 bytes.
  fileName_.assign(name);
  isFile_ = true;
  memBlock_ = nullptr;
  memPlain_ = false;
  isPrinter_ = Cp1250SameText(fileName_, "PRN");
  ownBuffer_.reset();
  buffer_ = nullptr;
  bufferSize_ = kBufTextSize;
  readPos_ = 0;
  bytesHeld_ = 0;
  absPos_ = 0;
  line_ = 1;
  mode_ = kBufModeReadWrite;
  lastChar_ = 0;
  quoteChar_ = '\'';
  ioResult_ = 0;
  scrambleKey_.clear();
  scramblePos_ = 0;
  displayName.clear();
  codeTable_ = codeTable;
  writeError_ = false;
  open_ = false;
  atEnd_ = false;
  sizeLeft_ = -1;
  wroteData_ = false;
}

void TBufTextFile::InitBufMemText(int32_t size, char* block) {
  InitBufFile("", nullptr);
  isFile_ = false;
  isPrinter_ = false;
  buffer_ = reinterpret_cast<unsigned char*>(block);
  memBlock_ = buffer_;
  memPlain_ = false;
  bufferSize_ = block && size > 0 ? size : 0;
}

std::string TBufTextFile::OsPath() const { return platform::PathToOs(platform::ResolvePath(fileName_)); }

void TBufTextFile::OpenBufFile(uint8_t mode) {
  writeError_ = false;
  absPos_ = 0;
  if (mode > kBufModeAppend) {
    ioResult_ = 12;  // invalid file access code
    SetTextError(NamedText(Cz("Chyba otevření souboru "), GetBufFileName(), "."));
    return;
  }
  if (!isFile_) {
    // The close let go of the block; it is the caller's, and still there.
    buffer_ = memBlock_;
    if (mode <= kBufModeReadOnly) {
      if (!scrambleKey_.empty() && buffer_ && !memPlain_) Unscramble(buffer_, static_cast<size_t>(bufferSize_));
      bytesHeld_ = bufferSize_;
    } else {
      bytesHeld_ = 0;
    }
    memPlain_ = true;
    readPos_ = 0;
    mode_ = mode;
    open_ = true;
    wroteData_ = false;
    ioResult_ = 0;
    return;
  }
  if (open_) CloseBufFile();

  int fd = -1;
  if (!isPrinter_) {
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (mode) {
      case kBufModeReadWrite:
        flags |= O_RDWR;
        break;
      case kBufModeReadOnly:
        flags |= O_RDONLY;
        break;
      case kBufModeRewrite:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      default:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // A file that is read is tried under its exact name first: the
    // case-insensitive resolver only runs when that name is not there (it
    // would give the same file), which saves a look-up per file. A file that
    // may be created is resolved first, so that it never gets a second name.
    auto openAs = [&](const std::string& os) {
      fd = platform::OpenOs(os, flags, 0666);
    };
    if (!(flags & O_CREAT)) openAs(platform::PathToOs(fileName_));
    if (fd < 0) openAs(OsPath());
    if (fd < 0) {
      ioResult_ = static_cast<uint16_t>(platform::DosErrorFromErrno(errno, fileName_));
      SetTextError(NamedText(Cz("Chyba otevření souboru "), GetBufFileName(), "."));
      return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      ioResult_ = platform::kDosAccessDenied;
      SetTextError(NamedText(Cz("Chyba otevření souboru "), GetBufFileName(), "."));
      return;
    }
    // Only a regular file has an end to go behind: a pipe or a device is
    // written as it stands.
    if (mode == kBufModeAppend && S_ISREG(st.st_mode)) {
      off_t end = ::lseek(fd, 0, SEEK_END);
      if (end < 0) {
        ioResult_ = static_cast<uint16_t>(platform::DosErrorFromErrno(errno));
        ::close(fd);
        SetTextError(NamedText(Cz("Chyba nastavení souboru "), GetBufFileName(), "."));
        return;
      }
      absPos_ = end;
    }
    mode_ = mode;
    sizeLeft_ = mode == kBufModeReadOnly && S_ISREG(st.st_mode) && st.st_size > 0 ? st.st_size : -1;
  } else {
    mode_ = kBufModeRewrite;
    sizeLeft_ = -1;
  }
  fd_ = fd;
  // Only the bytes read or written are ever looked at: no need to clear it.
  if (!ownBuffer_) ownBuffer_ = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(kBufTextSize));
  buffer_ = ownBuffer_.get();
  bufferSize_ = kBufTextSize;
  readPos_ = 0;
  bytesHeld_ = 0;
  atEnd_ = false;
  wroteData_ = false;
  open_ = true;
  ioResult_ = 0;
}

bool TBufTextFile::HasPendingOutput() const {
  return isPrinter_ || mode_ == kBufModeRewrite || mode_ == kBufModeAppend || wroteData_;
}

bool TBufTextFile::WritePending() {
  if (bytesHeld_ <= 0) return true;
  if (fd_ < 0 || !buffer_) {
    ioResult_ = platform::kDosFileNotOpen;
    writeError_ = true;
    SetTextError(NamedText(Cz("Chyba zápisu do souboru "), GetBufFileName(), "."));
    return false;
  }
  // The code table goes over a copy: when the write fails the held bytes stay
  // as they were, and a later flush does not translate them twice.
  const unsigned char* src = buffer_;
  unsigned char translated[kBufTextSize];
  size_t count = static_cast<size_t>(bytesHeld_);
  if (codeTable_) {
    for (size_t i = 0; i < count; ++i) translated[i] = codeTable_[buffer_[i]];
    src = translated;
  }
  int err = 0;
  const size_t done = platform::WriteFully(fd_, src, count, err);
  if (done < count) {
    // What reached the file is dropped from the buffer, the rest stays.
    std::memmove(buffer_, buffer_ + done, count - done);
    bytesHeld_ = static_cast<int32_t>(count - done);
    readPos_ = 0;
    ioResult_ = static_cast<uint16_t>(err ? platform::DosErrorFromErrno(err) : platform::kDosDiskWrite);
    if (ioResult_ == platform::kDosOk) ioResult_ = platform::kDosDiskWrite;
    writeError_ = true;
    absPos_ += int64_t(done);
    SetTextError(NamedText(Cz("Chyba zápisu do souboru "), GetBufFileName(), "."));
    return false;
  }
  absPos_ += int64_t(count);
  bytesHeld_ = 0;
  readPos_ = 0;
  ioResult_ = 0;
  return true;
}

void TBufTextFile::FlushBufFile() {
  if (!isFile_) {
    if ((mode_ == kBufModeRewrite || mode_ == kBufModeAppend || wroteData_) && bytesHeld_ > 0) {
      ioResult_ = kBufOverflowResult;
      SetTextError(Cz("Buffer přeplněn !"));
    }
    return;
  }
  if (isPrinter_) {
    if (bytesHeld_ > 0) {
      bool printerError = false, aborted = false;
      PrintRawBuffer(buffer_, bytesHeld_, codeTable_, printerError, aborted);
      writeError_ = true;
      SetTextError(Cz("Tisk přerušen."));
      bytesHeld_ = 0;
      readPos_ = 0;
    }
    return;
  }
  // Bytes held in a reading mode are what was read, not output.
  if (!HasPendingOutput()) return;
  WritePending();
}

void TBufTextFile::SeekBufFile(int64_t position) {
  if (position < 0) position = 0;
  if (!isFile_) {
    if (position > bytesHeld_) position = bytesHeld_;
    readPos_ = static_cast<int32_t>(position);
    absPos_ = position;
    return;
  }
  // Output still held belongs before the new position: write it first.
  if (open_ && HasPendingOutput() && bytesHeld_ > 0 && !isPrinter_) {
    if (!WritePending()) return;
  }
  struct stat st;
  off_t pos = -1;
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
    if (position > st.st_size) position = st.st_size;
    pos = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
  }
  if (pos < 0) {
    ioResult_ = static_cast<uint16_t>(fd_ < 0 ? platform::kDosFileNotOpen : platform::DosErrorFromErrno(errno));
    SetTextError(NamedText(Cz("Chyba nastavení souboru "), GetBufFileName(), "."));
    return;
  }
  sizeLeft_ = mode_ == kBufModeReadOnly && S_ISREG(st.st_mode) && st.st_size > pos ? st.st_size - pos : -1;
  readPos_ = 0;
  bytesHeld_ = 0;
  atEnd_ = false;
  wroteData_ = false;
  absPos_ = pos;
  ioResult_ = 0;
}

void TBufTextFile::CloseBufFile() {
  if (isFile_) {
    if (open_) {
      if (bytesHeld_ > 0 && HasPendingOutput()) FlushBufFile();
      if (fd_ >= 0) {
        // A failing close can mean that written data did not reach the disk.
        if (::close(fd_) != 0 && errno != EINTR && HasPendingOutput()) {
          ioResult_ = static_cast<uint16_t>(platform::DosErrorFromErrno(errno));
          writeError_ = true;
          SetTextError(NamedText(Cz("Chyba zápisu do souboru "), GetBufFileName(), "."));
        }
        fd_ = -1;
      }
    }
    ownBuffer_.reset();
  }
  buffer_ = nullptr;
  open_ = false;
  sizeLeft_ = -1;
  readPos_ = 0;
  bytesHeld_ = 0;
  wroteData_ = false;
}

void TBufTextFile::SetBufCodeTable(const unsigned char* table) {
  FlushBufFile();
  codeTable_ = table;
}

void TBufTextFile::SetBufQuoteChar(char quote) { quoteChar_ = static_cast<unsigned char>(quote); }

void TBufTextFile::SetBufScrambleKey(std::string_view key) {
  scramblePos_ = 0;
  scrambleKey_.assign(key.substr(0, kBufScrambleKeyMax));
}

void TBufTextFile::GetBufFileName(std::string& name) const { name = displayName.empty() ? fileName_ : displayName; }

std::string TBufTextFile::GetBufFileName() const { return displayName.empty() ? fileName_ : displayName; }

// The key changes with every byte and never depends on the data, so the
// same steps scramble a plain text.
static void ScrambleStream(std::string& key, uint16_t& position, unsigned char* data, size_t count) {
  const size_t len = key.size();
  if (len == 0 || !data) return;
  auto* k = reinterpret_cast<unsigned char*>(key.data());
  size_t p = position < len ? position : 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned char m = static_cast<unsigned char>(k[0] * p);
    data[i] ^= static_cast<unsigned char>(m ^ k[p]);
    unsigned char next = p + 1 == len ? k[0] : k[p + 1];
    unsigned char sum = static_cast<unsigned char>(k[p] + next);
    k[p] = sum == 0 ? 1 : sum;
    if (++p == len) p = 0;
  }
  position = static_cast<uint16_t>(p);
}

void TBufTextFile::Unscramble(unsigned char* data, size_t count) { ScrambleStream(scrambleKey_, scramblePos_, data, count); }

std::string ScrambleText(std::string_view text, std::string_view key) {
  std::string k(key.substr(0, kBufScrambleKeyMax));
  std::string out(text);
  uint16_t position = 0;
  ScrambleStream(k, position, reinterpret_cast<unsigned char*>(out.data()), out.size());
  return out;
}

// --- Character routines ------------------------------------------------------

void TBufTextFile::FillBuffer() {
  if (fd_ < 0 || !buffer_) {
    atEnd_ = true;
    return;
  }
  int32_t want = bufferSize_ - bytesHeld_;
  if (want <= 0) return;
  unsigned char* dst = buffer_ + bytesHeld_;
  int32_t got = 0;
  while (got < want) {
    const ssize_t n = platform::ReadSome(fd_, dst + got, static_cast<size_t>(want - got));
    if (n < 0) {
      ioResult_ = static_cast<uint16_t>(platform::DosErrorFromErrno(errno));
      if (ioResult_ == platform::kDosOk) ioResult_ = platform::kDosDiskRead;
      SetTextError(NamedText(Cz("Chyba čtení souboru "), GetBufFileName(), "."));
      atEnd_ = true;
      break;
    }
    if (n == 0) {
      atEnd_ = true;
      break;
    }
    const bool shortRead = n < want - got;
    got += static_cast<int32_t>(n);
    if (sizeLeft_ >= 0) {
      sizeLeft_ -= n;
      if (shortRead && sizeLeft_ == 0) {
        atEnd_ = true;
        break;
      }
    }
  }
  if (got > 0) {
    if (!scrambleKey_.empty()) Unscramble(dst, static_cast<size_t>(got));
    if (codeTable_) {
      for (int32_t i = 0; i < got; ++i) dst[i] = codeTable_[dst[i]];
    }
    bytesHeld_ += got;
  }
}

void TBufTextFile::Refill() {
  if (!buffer_) {
    atEnd_ = true;
    return;
  }
  int32_t tail = bytesHeld_ - readPos_;
  if (tail < 0) tail = 0;
  if (readPos_ > 0 && tail > 0) std::memmove(buffer_, buffer_ + readPos_, static_cast<size_t>(tail));
  readPos_ = 0;
  bytesHeld_ = tail;
  FillBuffer();
}

bool TBufTextFile::TakeByte(char& c) {
  if (!open_ || !ErrorText.empty() || wroteData_ || (mode_ >= kBufModeRewrite && isFile_)) return false;
  if (readPos_ + kBufLookAhead >= bytesHeld_ && isFile_ && !atEnd_) Refill();
  if (!ErrorText.empty() || readPos_ >= bytesHeld_) return false;
  c = static_cast<char>(buffer_[readPos_]);
  lastChar_ = buffer_[readPos_];
  ++readPos_;
  ++absPos_;
  return true;
}

bool TBufTextFile::ReadAfterOutput() {
  if (mode_ >= kBufModeRewrite || isPrinter_) return false;
  if (bytesHeld_ > 0 && !WritePending()) return false;
  // The write may have grown the file: its size at the opening no longer
  // tells where it ends.
  wroteData_ = false;
  readPos_ = 0;
  bytesHeld_ = 0;
  atEnd_ = false;
  sizeLeft_ = -1;
  return MoreFast();
}

// The base routines work on the buffer itself (never through one another),
// so a descendant's routines can call them to reach the buffer.
bool TBufTextFile::HasMoreChars() { return MoreFast(); }

char TBufTextFile::PeekChar() { return LookFast(); }

char TBufTextFile::NextChar() { return TakeFast(); }

// The lexer calls the inline copies of the routines when the object's own
// routines are those of this class; a descendant that replaces any of
// HasMoreChars, PeekChar or NextChar is served through the virtual calls.
void TBufTextFile::DetectCharRoutines() {
  bool base;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
  using MoreFn = bool (*)(TBufTextFile*);
  using CharFn = char (*)(TBufTextFile*);
  base = (MoreFn)(this->*(&TBufTextFile::HasMoreChars)) == (MoreFn)(&TBufTextFile::HasMoreChars) &&
         (CharFn)(this->*(&TBufTextFile::PeekChar)) == (CharFn)(&TBufTextFile::PeekChar) &&
         (CharFn)(this->*(&TBufTextFile::NextChar)) == (CharFn)(&TBufTextFile::NextChar);
#pragma GCC diagnostic pop
#else
  base = typeid(*this) == typeid(TBufTextFile);
#endif
  charRoutines_ = base ? CharRoutines::kBase : CharRoutines::kReplaced;
}

// --- Parking a file for an include ----------------------------------------------

TBufTextFile::TParkedFile::TParkedFile(TParkedFile&& other) noexcept { *this = std::move(other); }

TBufTextFile::TParkedFile& TBufTextFile::TParkedFile::operator=(TParkedFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fileName = std::move(other.fileName);
    displayName = std::move(other.displayName);
    unread = std::move(other.unread);
    fd = other.fd;
    other.fd = -1;
    open = other.open;
    other.open = false;
    atEnd = other.atEnd;
    isPrinter = other.isPrinter;
    mode = other.mode;
    lastChar = other.lastChar;
    line = other.line;
    absPos = other.absPos;
    sizeLeft = other.sizeLeft;
    scramblePos = other.scramblePos;
    scrambleKey = std::move(other.scrambleKey);
    codeTable = other.codeTable;
  }
  return *this;
}

TBufTextFile::TParkedFile::~TParkedFile() {
  if (fd >= 0) ::close(fd);
}

TBufTextFile::TParkedFile TBufTextFile::ParkFile() {
  TParkedFile p;
  p.fileName = fileName_;
  p.displayName = displayName;
  if (buffer_ && readPos_ < bytesHeld_)
    p.unread.assign(reinterpret_cast<const char*>(buffer_ + readPos_), static_cast<size_t>(bytesHeld_ - readPos_));
  p.fd = fd_;
  p.open = open_;
  p.atEnd = atEnd_;
  p.isPrinter = isPrinter_;
  p.mode = mode_;
  p.lastChar = lastChar_;
  p.line = line_;
  p.absPos = absPos_;
  p.sizeLeft = sizeLeft_;
  p.scramblePos = scramblePos_;
  p.scrambleKey = scrambleKey_;
  p.codeTable = codeTable_;
  fd_ = -1;
  open_ = false;
  fileName_.clear();
  displayName.clear();
  isPrinter_ = false;
  readPos_ = 0;
  bytesHeld_ = 0;
  atEnd_ = false;
  sizeLeft_ = -1;
  absPos_ = 0;
  line_ = 1;
  scrambleKey_.clear();
  scramblePos_ = 0;
  return p;
}

void TBufTextFile::UnparkFile(TParkedFile&& parked) {
  CloseBufFile();
  isFile_ = true;
  fileName_ = std::move(parked.fileName);
  displayName = std::move(parked.displayName);
  fd_ = parked.fd;
  parked.fd = -1;
  open_ = parked.open;
  atEnd_ = parked.atEnd;
  isPrinter_ = parked.isPrinter;
  mode_ = parked.mode;
  lastChar_ = parked.lastChar;
  line_ = parked.line;
  absPos_ = parked.absPos;
  sizeLeft_ = parked.sizeLeft;
  scramblePos_ = parked.scramblePos;
  scrambleKey_ = std::move(parked.scrambleKey);
  codeTable_ = parked.codeTable;
  writeError_ = false;
  wroteData_ = false;
  if (!ownBuffer_) ownBuffer_ = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(kBufTextSize));
  buffer_ = ownBuffer_.get();
  bufferSize_ = kBufTextSize;
  size_t n = std::min(parked.unread.size(), static_cast<size_t>(kBufTextSize));
  std::memcpy(buffer_, parked.unread.data(), n);
  readPos_ = 0;
  bytesHeld_ = static_cast<int32_t>(n);
}

// --- Printer and name locks ------------------------------------------------------

void PrintRawBuffer(const void*, int32_t, const unsigned char*, bool& printerError, bool& aborted) {
  printerError = true;
  aborted = true;
}

bool TryLockFileName(std::string_view) {
  ErrorText.clear();
  return true;
}

bool LockFileNameWait(std::string_view name, int32_t) { return TryLockFileName(name); }

bool LockFileName(std::string_view name) { return LockFileNameWait(name, 0); }

void UnlockFileName(std::string_view) {}

}  // namespace qvo
