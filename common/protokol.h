// The program's log: one protocol sends each line to the screen window (with
// page-wise pausing), the printer, a disk file, an extra file and a screen
// record of the last eight lines, and always to a private temporary copy
// that the task language reads back.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/protokol_screen.h"

namespace qvo {

// Channel bits of a line.
enum : uint8_t { kProtScreen = 1, kProtPrinter = 2, kProtDisk = 4, kProtExtra = 8 };

// The window parts of a protocol on the screen: a caption, the character
// screen and the buttons "Zastav"/"Pokračuj", "Přeruš" and "Konec". The
// buttons set the protocol's two flags.
class TProtokolView {
 public:
  virtual ~TProtokolView() = default;
  virtual TScrollScreen& Screen() = 0;
  virtual void SetFirstButtonCaption(const std::string& cp1250) = 0;
  // Hides "Zastav" and "Přeruš" and shows "Konec".
  virtual void ShowEndButton() = 0;
  // Blocks until at least one event has been handled (a button, a repaint).
  virtual void WaitForEvents() = 0;
};
using ProtokolViewFactory = std::function<std::unique_ptr<TProtokolView>(
    const std::string& caption, bool* continuePressed, bool* interruptPressed)>;
// The shell (or a test) provides the window parts; without a factory the
// screen is a grid in memory and waits only pump messages.
void SetProtokolViewFactory(ProtokolViewFactory factory);

// The data folder of the current task, for ProtToDataDir (the task layer
// installs it).
extern std::function<std::string()> CurrentTaskDataFolder;

// The screen record: 9 entries of a string[255] and 117 bytes (3357 bytes).
struct TProtokolScreenRecord {
  std::array<std::string, 9> lines;
  std::string Serialize() const;
};

struct TProtokol {
  TProtokol();
  ~TProtokol();
  TProtokol(const TProtokol&) = delete;
  TProtokol& operator=(const TProtokol&) = delete;

  bool display = false;
  bool pageWise = false;
  bool backgroundPaging = false;
  bool print = false;
  bool disk = false;
  bool append = false;
  bool screenRecordOn = false;
  bool extraFileOn = false;
  bool stopped = true;
  bool* abortFlag = nullptr;
  int diskFd = -1;
  int extraFd = -1;
  int copyFd = -1;
  std::string copyName;
  int pagingFd = -1;
  std::string pagingName;
  int64_t pagingReadPos = 0;
  int64_t pagingWritePos = 0;
  TProtokolScreenRecord* screenRecord = nullptr;
  int recColumn = 1;
  int recLine = 1;
  int heldCount = 0;
  std::array<std::string, 4> heldLines;
  std::string pendingLine;
  bool paused = false;
  bool continuePressed = false;
  bool interruptPressed = false;
  bool interruptConfirmed = false;  // the run is broken off (asked, or behind a paused screen)
  bool shown = false;
  bool printing = false;
  std::string diskName;  // the whole path
  std::string extraName;
  std::string title;     // at most 16
  std::string lastLine;
  std::unique_ptr<TProtokolView> view;
};

void InitProtokol(TProtokol& p);
void SetProtokolDisplay(TProtokol& p, bool pageWise);
void SetProtokolFile(TProtokol& p, std::string_view fileName, bool append);
void SetProtokolScreenRecord(TProtokol& p, TProtokolScreenRecord* record, std::string_view extraFileName);
// A disk name without a folder goes to the task's data folder (ProtToDataDir)
// or the user folder.
std::string ProtokolBaseFolder();
void OpenProtokol(TProtokol& p, bool backgroundPaging, bool* abortFlag);
void PrepareProtokol(TProtokol& p);
void WriteProtokolLine(TProtokol& p, std::string_view line, uint8_t channels, bool addCrLf, bool defer);
void ClearProtokolPending(TProtokol& p);
void FlushProtokolPaged(TProtokol& p);
void CheckProtokolAbort(TProtokol& p);
void InputProtokolLine(TProtokol& p, std::string& answer);
inline bool IsProtokolDisplayed(const TProtokol& p) { return p.display; }
inline bool IsProtokolPrinted(const TProtokol& p) { return p.print; }
inline bool IsProtokolToDisk(const TProtokol& p) { return p.disk; }
inline bool IsProtokolStopped(const TProtokol& p) { return p.stopped; }
// The copy file's descriptor (-1 when none); readers rewind it themselves.
inline int GetProtokolCopyHandle(const TProtokol& p) { return p.copyFd; }
void CloseProtokolExtraFile(TProtokol& p);
void CloseProtokol(TProtokol& p);

}  // namespace qvo
