// The file viewer's core: a file mapped read-only and shown as text lines or
// as a hexadecimal dump, its lines counted in steps so that the first screen
// appears at once, the text/binary decision, the search for text or bytes,
// the parse of a hexadecimal find text and the find histories. The window
// lives in the Qt layer and installs itself with SetFileViewWindow.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/findrepl.h"
#include "common/mru.h"

namespace qvo {

// Option bits of the find parameters.
namespace findopt {
constexpr uint8_t kFind = 1, kBackward = 2, kMatchCase = 4, kWholeRange = 8, kReplace = 16, kReplaceAll = 32,
                  kWholeWords = 64, kSelection = 128;
}  // namespace findopt

constexpr int kViewLineMax = 1023;  // characters of one text line
constexpr int kHexBytesPerLine = 16;
constexpr int kBinaryProbeLines = 21;

class TViewedFile {
 public:
  TViewedFile() = default;
  ~TViewedFile();
  TViewedFile(const TViewedFile&) = delete;
  TViewedFile& operator=(const TViewedFile&) = delete;

  // Maps the file; false when it cannot be opened (ErrorText set).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }
  uint64_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }

  bool hex = false;         // hexadecimal mode
  bool expandTabs = true;   // tabs shown as blanks up to the next stop
  int tabSize = 8;

  // Text lines are counted in steps over the mapped bytes. CountStep goes on
  // for at most MaxBytes and tells whether the count is complete.
  bool CountStep(uint64_t maxBytes);
  bool Counted() const { return counted_; }
  // Lines of the current mode: text lines known so far (all once counted),
  // or the dump's lines.
  int64_t LineCount() const;

  // Line N (0-based) of the current mode as shown: text up to the line end
  // (before CR), NUL shown as a blank, tabs expanded, at most 1023
  // characters; or the dump line. Empty beyond the end.
  std::string Line(int64_t n);
  // The byte offset where line N begins (text or dump), the size beyond the end.
  uint64_t LineStart(int64_t n);
  // The raw bytes of text line N without its line end.
  std::string_view RawLine(int64_t n);
  // Line and shown column of byte Offset in the current mode.
  void PositionOf(uint64_t offset, int64_t& line, int& column);
  // Byte offset of a shown position (column past the end: the line's end).
  uint64_t OffsetOf(int64_t line, int column);

  // Searches Needle from byte From (forwards or backwards); Limit: the
  // range searched [lo, hi). Found: its offset.
  bool Find(std::string_view needle, uint8_t options, uint64_t from, uint64_t lo, uint64_t hi,
            uint64_t& found);

 private:
  // Text-line index: the start of every 256th line.
  static constexpr int kStride = 256;
  // A file cut while shown: the mapping past its new end would fault, so
  // it is mapped again at the new size and counted anew.
  void FollowShrink();
  bool MapFile();
  void ScanTo(int64_t n);
  std::string path_;
  bool open_ = false;
  int fd_ = -1;
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  std::vector<uint64_t> marks_;  // start of line k * kStride
  int64_t lines_ = 0;            // lines counted so far
  uint64_t scanned_ = 0;         // bytes counted so far
  bool counted_ = false;
};

// Whether the first lines (as the viewer gives them in its mode) show a
// binary file: a byte below 32 other than LF, CR and ^Z.
bool LooksBinary(const std::vector<std::string>& lines);
// The first lines of the current mode, as the decision reads them.
std::vector<std::string> ProbeLines(TViewedFile& f);

// The bytes of a hexadecimal find text: positions taken in pairs, blanks
// adding nothing. False when another character is met (the text is then
// sought as it stands).
bool ParseHexFindText(std::string_view text, std::string& bytes);

// The history after a run of the find dialog: Text first, then the combo's
// Items that differ from it (an empty Text leaves the history unchanged).
void UpdateFindHistory(std::vector<std::string>& history, const std::string& text,
                       const std::vector<std::string>& items);

// The option bits a search uses: a first search the parameters' with the
// find bit; a next search from the caret over the whole file.
uint8_t SearchOptions(uint8_t options, bool next);

// The history of the viewed files (the shell's second file list, block 9 of
// the status file, when the shell has made it) and the
// viewer's own find parameters (not stored).
TMruList& ViewerHistory();
TFindReplDlgParam& ViewerFindReplParams();

// The viewer window: shows the history's current file (record 0, which
// also heads the list of earlier files) with the caption (empty: its own) and returns when it is closed. The Qt layer
// installs it.
using TFileViewWindow = std::function<void(const std::string& caption, TMruList& history)>;
void SetFileViewWindow(TFileViewWindow window);

// Shows a file in the viewer. A missing file gives "Soubor <name>
// nenalezen." and no window; an empty name asks for a file first.
void ViewTextFile(const std::string& caption, const std::string& fileName);

}  // namespace qvo
