#include "common/protokol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/ask.h"
#include "common/buftext.h"
#include "common/chars.h"
#include "common/config.h"
#include "common/failure.h"
#include "common/paths.h"
#include "common/protokol_print.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

std::function<std::string()> CurrentTaskDataFolder;

namespace {

ProtokolViewFactory g_viewFactory;

// Without a window the grid lives in memory; nobody can press a button, so
// a wait goes on at once.
class MemoryView : public TProtokolView {
 public:
  explicit MemoryView(bool* continuePressed) : continue_(continuePressed) {}
  TScrollScreen& Screen() override { return screen_; }
  void SetFirstButtonCaption(const std::string&) override {}
  void ShowEndButton() override {}
  void WaitForEvents() override {
    PumpMessages();
    *continue_ = true;
  }

 private:
  TScrollScreen screen_;
  bool* continue_;
};

bool WriteAll(int fd, std::string_view data) {
  int err = 0;
  return data.empty() || platform::WriteFully(fd, data.data(), data.size(), err) == data.size();
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

void ShowProtokolLine(TProtokol& p, std::string_view line);

bool HoldProtokolLine(TProtokol& p, std::string_view line) {
  line = line.substr(0, 255);
  if (p.pendingLine.empty()) {
    p.pendingLine = std::string(line);
    return true;
  }
  std::string rec(1, static_cast<char>(line.size()));
  rec.append(line);
  if (p.pagingFd < 0 || ::lseek(p.pagingFd, p.pagingWritePos, SEEK_SET) < 0) {
    SetErrorTextCz("Chyba vystavení diskového bufferu !");
    return false;
  }
  if (!WriteAll(p.pagingFd, rec)) {
    SetErrorTextCz("Chyba zápisu diskového bufferu !");
    return false;
  }
  p.pagingWritePos += static_cast<int64_t>(rec.size());
  return true;
}

bool ReadPagingBuffer(TProtokol& p, size_t n, std::string& out) {
  out.assign(n, '\0');
  if (::lseek(p.pagingFd, p.pagingReadPos, SEEK_SET) < 0) {
    SetErrorTextCz("Chyba vystavení diskového bufferu !");
    return false;
  }
  size_t got = 0;
  while (got < n) {
    const ssize_t r = platform::ReadSome(p.pagingFd, out.data() + got, n - got);
    if (r <= 0) {
      SetErrorTextCz("Chyba čtení diskového bufferu !");
      return false;
    }
    got += static_cast<size_t>(r);
  }
  p.pagingReadPos += static_cast<int64_t>(n);
  return true;
}

// "Přeruš" was pressed: while the action waits for the screen the user is
// asked once whether the run is to be broken off, and No forgets the press;
// while the run goes on behind a paused screen (background paging) the run
// is broken off at once. Either way the caller's abort flag is set.
bool InterruptConfirmed(TProtokol& p) {
  if (!p.interruptPressed) return false;
  if (p.interruptConfirmed) return true;
  bool cancelled = false;
  if (!AskAbort(p.backgroundPaging, cancelled)) {
    p.interruptPressed = false;
    return false;
  }
  p.interruptConfirmed = true;
  if (p.abortFlag) *p.abortFlag = true;
  return true;
}

// Behind a paused screen a confirmed "Přeruš" drops the held output and is
// then forgotten (the abort flag tells the run), so that the lines written
// after it, the run's closing words, show whole.
bool DropHeldOnInterrupt(TProtokol& p) {
  if (!InterruptConfirmed(p)) return false;
  p.pendingLine.clear();
  p.pagingReadPos = p.pagingWritePos = 0;
  if (p.paused) {
    p.paused = false;
    if (p.view) p.view->SetFirstButtonCaption(Cz("Zastav"));
  }
  p.interruptPressed = p.interruptConfirmed = false;
  return true;
}

// Returns true when the rest of the line is to be stopped.
bool HandleProtokolPageStop(TProtokol& p, bool pageFull, std::string_view rest) {
  ErrorText.clear();
  if (!((pageFull && p.pageWise) || p.continuePressed || p.interruptPressed)) return false;
  TScrollScreen& screen = p.view->Screen();
  if (p.backgroundPaging) {
    if (DropHeldOnInterrupt(p)) return true;
    if (!((pageFull && p.pageWise) || p.continuePressed)) return false;
    p.view->SetFirstButtonCaption(Cz("Pokračuj"));
    PumpMessages();
    p.continuePressed = false;
    p.paused = true;
    if (!HoldProtokolLine(p, Cut255("\n" + std::string(rest)))) return false;
    if (pageFull) screen.NextPage();
    return true;
  }
  PumpMessages();
  p.continuePressed = false;
  p.view->SetFirstButtonCaption(Cz("Pokračuj"));
  for (;;) {
    // Wait for a button without spinning.
    p.view->WaitForEvents();
    if (p.interruptPressed) {
      if (InterruptConfirmed(p)) screen.pageWise = false;
      p.interruptPressed = p.interruptConfirmed = false;
      p.continuePressed = true;
    }
    if (p.continuePressed) {
      p.continuePressed = false;
      p.view->SetFirstButtonCaption(Cz("Zastav"));
      PumpMessages();
      break;
    }
  }
  if (pageFull) screen.NextPage();
  return false;
}

void ShowProtokolLine(TProtokol& p, std::string_view line) {
  ErrorText.clear();
  p.shown = true;
  if (p.paused) {
    HoldProtokolLine(p, line);
    return;
  }
  TScrollScreen& screen = p.view->Screen();
  for (size_t i = 0; i < line.size(); ++i) {
    bool full = screen.PutChar(line[i]);
    if (HandleProtokolPageStop(p, full, line.substr(i + 1))) return;
    if (p.interruptPressed) return;
  }
}

void WriteScreenRecord(TProtokol& p, std::string_view line) {
  auto& lines = p.screenRecord->lines;
  auto advance = [&] {
    if (++p.recLine > 8) {
      for (int i = 0; i < 8; ++i) lines[i] = std::move(lines[i + 1]);
      lines[8].clear();
      p.recLine = 8;
    }
  };
  for (char ch : line) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 8) {
      if (p.recColumn > 1) {
        --p.recColumn;
      } else if (p.recLine > 1) {
        p.recColumn = 1;
        --p.recLine;
      }
      continue;
    }
    if (c == 10) {
      advance();
      continue;
    }
    if (c == 13) {
      p.recColumn = 1;
      continue;
    }
    if (c < 32) c = ' ';
    if (++p.recColumn > 80) {
      p.recColumn = 1;
      advance();
    }
    std::string& entry = lines[p.recLine];
    if (entry.size() < 255) entry += static_cast<char>(c);
  }
}

void WriteOneLine(TProtokol& p, const std::string& line, uint8_t channels) {
  if (p.display && (channels & kProtScreen) && p.view) ShowProtokolLine(p, line);
  if (p.copyFd >= 0) WriteAll(p.copyFd, line);  // errors of the copy are ignored
  if (p.print && (channels & kProtPrinter)) {
    bool aborted = false;
    PrintTextBuffer(line, true, aborted);
  }
  std::string translated;
  if ((p.disk && (channels & kProtDisk)) || (p.extraFileOn && (channels & kProtExtra))) {
    translated = line;
    for (auto& c : translated) c = static_cast<char>(OutputCharTable[static_cast<unsigned char>(c)]);
  }
  if (p.disk && (channels & kProtDisk)) {
    if (p.diskFd < 0 || !WriteAll(p.diskFd, translated)) {
      if (p.display || p.print) {
        // Esc ends the action as No does: asking again would never end
        // where no answer comes.
        bool cancelled = false;
        const bool yes = AskYesNo(0, 0, Cz("Chyba zápisu protokolu na disk. Pokračovat"),
                                  Cz("Ano - bude se pokračovat bez zápisu na disk"),
                                  Cz("Ne - akce bude předčasně ukončena"), true, cancelled);
        if (yes && !cancelled)
          p.disk = false;
        else
          p.stopped = true;
      } else {
        // Nobody watches the protocol: the action ends and says why.
        p.stopped = true;
        if (ErrorText.empty()) SetErrorText(NamedText(Cz("Chyba zápisu protokolu do souboru "), p.diskName, "."));
      }
    }
  }
  if (p.extraFileOn && (channels & kProtExtra)) {
    if (p.extraFd < 0)
      p.extraFd = platform::OpenOs(platform::PathToOs(p.extraName), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (p.extraFd >= 0) WriteAll(p.extraFd, translated);
  }
  if (p.screenRecordOn && (channels & kProtExtra)) WriteScreenRecord(p, line);
}

void ClosePagingFile(TProtokol& p) {
  if (p.pagingFd >= 0) {
    CloseFd(p.pagingFd);
    platform::UnlinkOs(platform::PathToOs(p.pagingName));
    UnlockFileName(p.pagingName);
  }
  p.pagingName.clear();
}

void CloseCopyFile(TProtokol& p) {
  if (p.copyFd >= 0) {
    CloseFd(p.copyFd);
    platform::UnlinkOs(platform::PathToOs(p.copyName));
  }
  p.copyName.clear();
}

}  // namespace

void SetProtokolViewFactory(ProtokolViewFactory factory) { g_viewFactory = std::move(factory); }

std::string TProtokolScreenRecord::Serialize() const {
  std::string out;
  for (const auto& l : lines) {
    std::string e(373, '\0');
    size_t n = std::min<size_t>(l.size(), 255);
    e[0] = static_cast<char>(n);
    l.copy(e.data() + 1, n);
    out += e;
  }
  return out;
}

TProtokol::TProtokol() { InitProtokol(*this); }

TProtokol::~TProtokol() {
  // A protocol left open by an action that failed still removes its files.
  ClosePagingFile(*this);
  CloseCopyFile(*this);
  CloseFd(diskFd);
  CloseFd(extraFd);
  if (printing) EndTextPrint();
}

void InitProtokol(TProtokol& p) {
  p.display = p.pageWise = p.backgroundPaging = p.print = p.disk = p.append = false;
  p.screenRecordOn = p.extraFileOn = false;
  p.stopped = true;
  p.abortFlag = nullptr;
  p.diskFd = p.extraFd = p.copyFd = p.pagingFd = -1;
  p.copyName.clear();
  p.pagingName.clear();
  p.pagingReadPos = p.pagingWritePos = 0;
  p.screenRecord = nullptr;
  p.recColumn = p.recLine = 1;
  p.heldCount = 0;
  for (auto& h : p.heldLines) h.clear();
  p.pendingLine.clear();
  p.paused = p.continuePressed = p.interruptPressed = p.interruptConfirmed = p.shown = p.printing = false;
  p.diskName.clear();
  p.extraName.clear();
  p.title.clear();
  p.lastLine.clear();
  p.view.reset();
}

void SetProtokolDisplay(TProtokol& p, bool pageWise) {
  p.display = true;
  p.pageWise = pageWise;
}

void SetProtokolFile(TProtokol& p, std::string_view fileName, bool append) {
  p.diskName = std::string(fileName);
  p.disk = !p.diskName.empty();
  p.append = append;
}

void SetProtokolScreenRecord(TProtokol& p, TProtokolScreenRecord* record, std::string_view extraFileName) {
  p.screenRecordOn = record != nullptr;
  p.screenRecord = record;
  if (record) *record = TProtokolScreenRecord{};
  p.extraName = std::string(extraFileName);
  p.extraFileOn = !p.extraName.empty();
}

std::string ProtokolBaseFolder() {
  if (PlatformSettings.ProtToDataDir && CurrentTaskDataFolder) return CurrentTaskDataFolder();
  return UserFolder;
}

void OpenProtokol(TProtokol& p, bool backgroundPaging, bool* abortFlag) {
  ErrorText.clear();
  auto fail = [&] {
    std::string reason = ErrorText;
    ClosePagingFile(p);
    if (p.diskFd >= 0) {
      CloseFd(p.diskFd);
      UnlockFileName(p.diskName);
    }
    CloseCopyFile(p);
    if (p.printing) EndTextPrint();
    InitProtokol(p);
    ErrorText = reason;
  };
  if (p.display) {
    std::string caption = Cut255(Cz("Protokol ") + p.title).substr(0, 25);
    p.view = g_viewFactory ? g_viewFactory(caption, &p.continuePressed, &p.interruptPressed)
                           : std::make_unique<MemoryView>(&p.continuePressed);
    p.view->Screen().pageWise = p.pageWise;
    if (backgroundPaging && p.pageWise) {
      // Temporary names are internal text, converted once where they are opened.
      p.pagingName = platform::MakeTempFile("QQQ");
      p.pagingFd = p.pagingName.empty() ? -1 : platform::OpenOs(platform::PathToOs(p.pagingName), O_RDWR | O_CLOEXEC);
      if (p.pagingFd < 0) {
        SetErrorTextCz("Chyba vytvoření diskového bufferu !");
        return fail();
      }
      TryLockFileName(p.pagingName);
      p.pagingReadPos = p.pagingWritePos = 0;
    }
  }
  p.backgroundPaging = backgroundPaging;
  // The copy that the task language reads back: private to this process.
  std::string copy = platform::MakeTempFile("TKP");
  if (!copy.empty()) {
    p.copyFd = platform::OpenOs(platform::PathToOs(copy), O_RDWR | O_CLOEXEC);
    // Without its descriptor the copy is never removed at the close.
    if (p.copyFd < 0)
      platform::UnlinkOs(platform::PathToOs(copy));
    else
      p.copyName = copy;
  }
  // The file is opened before the print job starts, so that a protocol
  // refused for its file puts no empty job on the printer; it is emptied
  // only once the job has started, so that a protocol refused for its
  // printer leaves the file as it was (and makes none).
  std::string diskOs;
  bool diskMade = false;
  if (p.disk && !p.diskName.empty()) {
    TryLockFileName(p.diskName);
    diskOs = platform::PathToOs(platform::ResolvePath(p.diskName));
    struct stat st {};
    diskMade = !platform::StatPath(p.diskName, st);
    p.diskFd = platform::OpenOs(diskOs, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (p.diskFd < 0) {
      SetErrorTextCz("Protokol pro výpis souboru nepřístupný.");
      return fail();
    }
  }
  if (p.print) {
    if (!BeginTextPrint(TPrintFont{}, false)) {
      if (diskMade) platform::UnlinkOs(diskOs);
      return fail();
    }
    p.printing = true;
  }
  if (p.diskFd >= 0) {
    struct stat st {};
    // Only a regular file has an end to move to or a text to empty: a pipe
    // or a device is written as it stands.
    const bool regular = ::fstat(p.diskFd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && (p.append ? ::lseek(p.diskFd, 0, SEEK_END) < 0 : ::ftruncate(p.diskFd, 0) != 0)) {
      SetErrorTextCz(p.append ? "Chyba vystavení protokolového souboru." : "Protokol pro výpis souboru nepřístupný.");
      return fail();
    }
  }
  p.stopped = false;
  p.abortFlag = abortFlag;
}

void PrepareProtokol(TProtokol&) {}

void WriteProtokolLine(TProtokol& p, std::string_view lineIn, uint8_t channels, bool addCrLf, bool defer) {
  // A line is at most 255 characters wherever it goes (the paging buffer
  // stores its length in one byte).
  std::string line(lineIn.substr(0, 255));
  p.lastLine = line;
  if (addCrLf) line = Cut255(line + "\r\n");
  if (defer) {
    if (p.heldCount < 4) p.heldLines[p.heldCount++] = line;
    return;
  }
  for (int i = 0; i < p.heldCount; ++i) {
    WriteOneLine(p, p.heldLines[i], channels);
    if (p.stopped) {
      // Lines not yet written stay held.
      int left = p.heldCount - i - 1;
      for (int k = 0; k < left; ++k) p.heldLines[k] = p.heldLines[i + 1 + k];
      p.heldCount = left;
      return;
    }
  }
  p.heldCount = 0;
  WriteOneLine(p, line, channels);
}

void ClearProtokolPending(TProtokol& p) { p.heldCount = 0; }

void FlushProtokolPaged(TProtokol& p) {
  if (p.stopped || !p.display || !p.pageWise || !p.backgroundPaging) return;
  if (DropHeldOnInterrupt(p)) return;
  for (bool progress = true; progress;) {
    progress = false;
    if (p.continuePressed && p.paused) {
      p.continuePressed = false;
      p.view->SetFirstButtonCaption(Cz("Zastav"));
      p.paused = false;
      PumpMessages();
      progress = true;
    }
    if (!p.pendingLine.empty() && !p.paused) {
      std::string line = std::move(p.pendingLine);
      p.pendingLine.clear();
      ShowProtokolLine(p, line);
      progress = true;
    } else if (p.pendingLine.empty() && !p.paused && p.pagingReadPos < p.pagingWritePos) {
      std::string len, line;
      if (!ReadPagingBuffer(p, 1, len) || !ReadPagingBuffer(p, static_cast<unsigned char>(len[0]), line)) return;
      if (p.pagingReadPos >= p.pagingWritePos) p.pagingReadPos = p.pagingWritePos = 0;
      ShowProtokolLine(p, line);
      progress = true;
    }
    if (!ErrorText.empty()) return;
  }
}

void CheckProtokolAbort(TProtokol& p) {
  PumpMessages();
  if (p.backgroundPaging)
    DropHeldOnInterrupt(p);
  else if (InterruptConfirmed(p))
    p.interruptPressed = p.interruptConfirmed = false;
}

void InputProtokolLine(TProtokol& p, std::string& answer) {
  if (p.stopped) return;
  std::string typed;
  bool cancelled = false;
  AskInput(p.lastLine, 255, typed, cancelled);
  if (cancelled && p.abortFlag) {
    bool c2 = false;
    if (AskAbort(p.backgroundPaging, c2)) *p.abortFlag = true;
  }
  WriteProtokolLine(p, typed, kProtScreen | kProtPrinter | kProtDisk, true, false);
  answer = typed;
}

void CloseProtokolExtraFile(TProtokol& p) { CloseFd(p.extraFd); }

void CloseProtokol(TProtokol& p) {
  if (p.pageWise && p.backgroundPaging && p.view) {
    while ((!p.pendingLine.empty() || p.pagingReadPos < p.pagingWritePos) && !p.stopped) {
      while (!p.continuePressed && !p.interruptPressed) p.view->WaitForEvents();
      FlushProtokolPaged(p);
      if (p.interruptPressed) break;
    }
  }
  ClosePagingFile(p);
  CloseProtokolExtraFile(p);
  // Also after a failed write answered "Ano", which turned the disk off.
  if (p.diskFd >= 0) {
    CloseFd(p.diskFd);
    UnlockFileName(p.diskName);
  }
  if (p.print && p.printing) {
    EndTextPrint();
    p.printing = false;
  }
  CloseCopyFile(p);
  if (p.display && p.shown && p.view) {
    p.continuePressed = false;
    p.view->ShowEndButton();
    while (!p.continuePressed) p.view->WaitForEvents();
  }
  InitProtokol(p);
}

}  // namespace qvo
