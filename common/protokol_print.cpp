#include "common/protokol_print.h"

#include <algorithm>
#include <cmath>

#include "common/dialogs.h"
#include "common/failure.h"
#include "common/printsetup.h"
#include "common/protokol_screen.h"
#include "platform/cp1250.h"

namespace qvo {

namespace {

TextPrintDeviceFactory g_factory;
TTextPrintState g_state;
std::unique_ptr<TTextPrintDevice> g_device;
TBoxHandlePtr g_infoBox;

}  // namespace

void SetTextPrintDeviceFactory(TextPrintDeviceFactory factory) { g_factory = std::move(factory); }

const TTextPrintState& TextPrintState() { return g_state; }

namespace {

// The device for the next output: a sheet is taken only when something is
// printed on it, so that a text ending where its page ends, or followed by
// empty lines, leaves no blank sheet behind, and a job that prints nothing
// none at all; empty sheets between two printed ones stay.
TTextPrintDevice& Out() {
  for (; g_state.pagesDue > 0; --g_state.pagesDue) g_device->NewPage();
  g_state.printed = true;
  return *g_device;
}

}  // namespace

bool BeginTextPrint(const TPrintFont& font, bool showInfoBox) {
  return BeginTextPrintOn(g_factory ? g_factory(font) : nullptr, showInfoBox);
}

bool BeginTextPrintOn(std::unique_ptr<TTextPrintDevice> device, bool showInfoBox) {
  // The process has one job: ending the running one (a check run's printed
  // protocol, say) would lose the rest of it without a word.
  if (g_device) {
    SetErrorTextCz("Probíhá jiný tisk. Nový tisk lze zahájit až po jeho skončení.");
    return false;
  }
  g_state = TTextPrintState{};
  g_device = std::move(device);
  if (!g_device || !g_device->Begin()) {
    g_device.reset();
    if (ErrorText.empty()) SetErrorTextCz("Žádná tiskárna není k dispozici.");
    return false;
  }
  TTextPrintDevice& d = *g_device;
  g_state.active = true;
  g_state.charWidth = std::max(1, d.TextWidth("m"));
  g_state.lineHeight = std::max(1, d.TextHeight("Wg"));
  g_state.margin = d.PageWidth() / 20;
  g_state.charsPerLine = std::max(1, std::min(254, (d.PageWidth() - 2 * g_state.margin) / g_state.charWidth));
  g_state.usableHeight = d.PageHeight() - 2 * g_state.margin;
  g_state.y = g_state.margin;
  g_state.x = g_state.margin;
  d.SetPenWidth(static_cast<int>(std::lround(d.DpiX() / 25.4 * 0.25)));
  if (showInfoBox) OpenInfoBox(g_infoBox, Cz("Probíhá tisk "), "", Cz("Přerušit"));
  return true;
}

void NewPrintLine() {
  if (!g_device) return;
  g_state.y += g_state.lineHeight;
  if (g_state.usableHeight - g_state.margin < g_state.y) {
    ++g_state.pagesDue;
    g_state.y = g_state.margin;
    ++g_state.pageBreaks;
  }
}

void PrintTextBuffer(std::string_view buffer, bool controlMode, bool& aborted) {
  aborted = false;
  if (!g_device) return;
  ++g_state.printCalls;
  g_state.longestBuffer = std::max(g_state.longestBuffer, static_cast<int>(buffer.size()));
  if (g_infoBox) {
    if (g_state.pageBreaks > g_state.reportedPages) {
      SetInfoBoxText(g_infoBox, Cz("Vytištěno stran: ") + std::to_string(g_state.pageBreaks));
      g_state.reportedPages = g_state.pageBreaks;
    }
    if (InfoBoxActionPressed(g_infoBox)) {
      aborted = true;
      return;
    }
  }
  const int cw = g_state.charWidth;
  int left = g_state.charsPerLine;
  int x = controlMode ? g_state.x : g_state.margin;
  size_t pos = 0;
  while (pos < buffer.size()) {
    bool box = IsBoxChar(static_cast<unsigned char>(buffer[pos]));
    size_t end = pos + 1;
    size_t limit = pos + static_cast<size_t>(std::max(1, left));
    while (end < buffer.size() && end < limit && IsBoxChar(static_cast<unsigned char>(buffer[end])) == box) ++end;
    // Control mode never cuts a text run by its length.
    if (!box && controlMode)
      while (end < buffer.size() && !IsBoxChar(static_cast<unsigned char>(buffer[end]))) ++end;
    std::string_view run = buffer.substr(pos, end - pos);
    int len = static_cast<int>(run.size());
    if (box) {
      DrawBoxChars([](int x1, int y1, int x2, int y2) { Out().Line(x1, y1, x2, y2); }, run, x, g_state.y, cw,
                   g_state.lineHeight);
      x += len * cw;
      left -= len;
    } else if (controlMode) {
      size_t i = 0;
      while (i < run.size()) {
        size_t j = run.find_first_of("\r\n", i);
        std::string_view piece = run.substr(i, (j == std::string_view::npos ? run.size() : j) - i);
        if (!piece.empty()) {
          Out().TextOut(x, g_state.y, piece);
          x += static_cast<int>(piece.size()) * cw;
        }
        if (j == std::string_view::npos) break;
        if (run[j] == '\n')
          NewPrintLine();
        else
          x = g_state.margin;
        i = j + 1;
      }
    } else {
      Out().TextOut(x, g_state.y, run);
      x += len * cw;
      left -= len;
    }
    pos = end;
    if (left <= 0 && pos < buffer.size()) {
      left = g_state.charsPerLine;
      x = g_state.margin;
      NewPrintLine();
    }
  }
  if (!controlMode) {
    NewPrintLine();
    x = g_state.margin;
  }
  g_state.x = x;
}

void EndTextPrint() {
  std::string file;
  if (g_device && !g_state.printed) {
    g_device->Discard();  // an action that ended before its first line
    g_device.reset();
  } else if (g_device) {
    g_device->End();
    file = g_device->FileInsteadOfPrinter();
    g_device.reset();
  }
  g_state.active = false;
  if (g_infoBox) CloseInfoBox(g_infoBox);
  if (!file.empty()) ShowPrintedToPdf(file);
}

}  // namespace qvo
