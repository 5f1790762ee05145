// Plain-text printing: monospaced lines on the printer, box characters drawn
// as lines. The layout is computed here; a print device (the Qt printer, or
// PDF where there is none) only measures and draws.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qvo {

struct TPrintFont {
  std::string name = "Courier New";
  int pointSize = 10;
  bool bold = false;
};

// One print job on a device. Coordinates are device pixels, (0,0) the top
// left of the page; text is placed by its top left corner.
class TTextPrintDevice {
 public:
  virtual ~TTextPrintDevice() = default;
  virtual bool Begin() = 0;  // false: no job (ErrorText may say why)
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual int DpiX() const = 0;
  virtual int TextWidth(std::string_view cp1250) const = 0;
  virtual int TextHeight(std::string_view cp1250) const = 0;
  virtual void TextOut(int x, int y, std::string_view cp1250) = 0;
  virtual void SetPenWidth(int width) = 0;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void NewPage() = 0;
  virtual void End() = 0;
  // Ends a job on which nothing was printed: nothing is to come out of it
  // (a device that can takes the job back).
  virtual void Discard() { End(); }
  // The file the job was written to for want of a printer (empty: none).
  virtual std::string FileInsteadOfPrinter() const { return {}; }
};

// Makes the device of the default printer for Font; the Qt layer installs
// it. Without one, "Žádná tiskárna není k dispozici.".
using TextPrintDeviceFactory = std::function<std::unique_ptr<TTextPrintDevice>(const TPrintFont&)>;
void SetTextPrintDeviceFactory(TextPrintDeviceFactory factory);

// The print state of the one job of the process.
struct TTextPrintState {
  bool active = false;
  int usableHeight = 0, lineHeight = 0, charsPerLine = 0, charWidth = 0, margin = 0, y = 0;
  int x = 0;  // where control mode goes on: pieces without a line end follow each other
  int pagesDue = 0;  // pages the lines passed: the next output starts their sheets
  bool printed = false;  // something was put on paper
  int printCalls = 0, longestBuffer = 0, pageBreaks = 0, reportedPages = 0;
};
const TTextPrintState& TextPrintState();

// Starts the job; false (ErrorText set, an error box shown by the caller's
// caller) when no printer is available or another job is running.
bool BeginTextPrint(const TPrintFont& font, bool showInfoBox);
// The same on a device the caller made (null: no printer).
bool BeginTextPrintOn(std::unique_ptr<TTextPrintDevice> device, bool showInfoBox);
// Prints Count characters: box runs as lines, the rest as text. Plain mode
// wraps at the line width and ends with a new line; control mode goes on
// where the previous call stopped, moves down only at LF and back only at CR.
void PrintTextBuffer(std::string_view buffer, bool controlMode, bool& aborted);
void NewPrintLine();
void EndTextPrint();

}  // namespace qvo
