/*
 * Loads a text file whole, converts its bytes through the input character table and hands it to
 * the user interface's text browser. Both public entry points go through Browse and differ only in
 * whether a text of a single line opens a window. The window's place comes from StatusData and is
 * written back there once the browser returns. Line counting, geometry limits and the box glyph
 * lookup are helpers without state.
 */
#include "common/minibrowser.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/chars.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

// The whole file, or nullopt (with the reason shown) when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& name) {
  std::string os = platform::PathToOs(platform::ResolvePath(name));
  int fd = platform::OpenOs(os, O_RDONLY | O_CLOEXEC);
  std::string data;
  bool ok = fd >= 0;
  while (ok) {
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is repeated; 0 ends the loop as end of file, and other errors
    // clear ok, so a partly read text is dropped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  if (!ok) {
    ShowErrorBox(NamedText(Cz("Chyba čtení souboru "), name, "."));
    return std::nullopt;
  }
  return data;
}

void Browse(std::string_view caption, std::string_view fileName, bool& shown, bool evenOneLine) {
  shown = false;
  const std::string name(fileName);
  // A missing file ends here without a message, whereas one that exists but fails to read gets the
  // error box.
  if (!platform::FileExists(platform::ResolvePath(name))) return;
  auto text = ReadTextFile(name);
  if (!text) return;
  shown = true;
  for (auto& c : *text) c = static_cast<char>(InputCharTable[static_cast<unsigned char>(c)]);
  // Shown is already true here, so a text of at most one line reports success without a window.
  if (!evenOneLine && CountTextLines(*text) <= 1) return;
  ui::TextBrowserRequest r;
  r.caption = caption.empty() ? std::string("Minibrowser") : std::string(caption);
  r.text = std::move(*text);
  r.geometry = MiniBrowserGeometry(StatusData.browser);
  // A width of 0 or less leaves the remembered place as it was.
  ui::WindowRect last = ui::Ui().ShowTextBrowser(r);
  // Every move and resize is remembered, so the last place is what stays.
  if (last.width > 0) StatusData.browser = {last.left, last.top, last.width, last.height};
}

}  // namespace

void ShowMiniBrowser(std::string_view caption, std::string_view fileName, bool& shown) {
  Browse(caption, fileName, shown, false);
}

void ShowTextFileInBrowser(std::string_view caption, std::string_view fileName, bool& shown) {
  Browse(caption, fileName, shown, true);
}

int CountTextLines(std::string_view text) {
  int lines = 0;
  size_t i = 0;
  while (i < text.size()) {
    ++lines;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    if (i < text.size()) {
      // CR LF is passed as one line end, so "a", CR LF, "b" counts 2 lines, and "a", CR LF counts
      // 1 because the loop stops at the end of the text.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
    }
  }
  return lines;
}

ui::WindowRect MiniBrowserGeometry(const TBrowserWindow& w) {
  if (w.width <= 0) return {};
  // Each value is raised separately: left -5, top 10, width 80, height 40 become 0, 10, 150, 100.
  // Nothing limits them from above.
  return {std::max(0, w.left), std::max(0, w.top), std::max(150, w.width), std::max(100, w.height)};
}

// The parameter is unsigned because the codes lie above 0x7F; a negative plain char would match no
// case without the conversion.
char32_t BoxCharGlyph(unsigned char code) {
  switch (code) {
    case 0x8C: return U'\u2502';  // │
    case 0x8F: return U'\u2524';  // ┤
    case 0x9C: return U'\u2563';  // ╣
    case 0x9F: return U'\u2551';  // ║
    case 0xAA: return U'\u2557';  // ╗
    case 0xAF: return U'\u255D';  // ╝
    case 0xBA: return U'\u2510';  // ┐
    case 0xBF: return U'\u2514';  // └
    case 0xC3: return U'\u2534';  // ┴
    case 0xC6: return U'\u252C';  // ┬
    case 0xC7: return U'\u251C';  // ├
    case 0xCA: return U'\u2500';  // ─
    case 0xCE: return U'\u253C';  // ┼
    case 0xD0: return U'\u255A';  // ╚
    case 0xD1: return U'\u2554';  // ╔
    case 0xDE: return U'\u2569';  // ╩
    case 0xE3: return U'\u2566';  // ╦
    case 0xE6: return U'\u2560';  // ╠
    case 0xE7: return U'\u2550';  // ═
    case 0xEA: return U'\u256C';  // ╬
    case 0xEE: return U'\u2518';  // ┘
    case 0xF0: return U'\u250C';  // ┌
    default: return 0;
  }
}

}  // namespace qvo
