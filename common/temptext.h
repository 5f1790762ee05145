// Temporary texts: a private temporary file that an action writes line by
// line and that is shown in the file viewer once closed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qvo {

struct TTempText {
  TTempText() = default;
  ~TTempText();  // closes a file left open; the file itself stays for DeleteTempText
  TTempText(const TTempText&) = delete;
  TTempText& operator=(const TTempText&) = delete;

  uint8_t state = 0;  // 0 none, 1 open, 2 closed and shown
  std::string name;
  int fd = -1;
};

// A new private file (prefix "QQQ"); "Chyba založení přechodného souboru !".
void CreateTempText(TTempText& t);
// The line and CR LF, only while open; "Chyba zápisu do přechodného souboru !".
void WriteTempTextLine(TTempText& t, std::string_view line);
// Closes the file ("Chyba uzavření přechodného souboru !") and shows it
// without a caption.
void CloseAndShowTempText(TTempText& t);
// Closes and deletes the file; "Chyba zrušení přechodného souboru ! (name)".
void DeleteTempText(TTempText& t);

// The file viewer that shows closed temporary texts (the viewer window
// installs itself). Without one the text browser shows the file.
using TextFileViewer = std::function<void(const std::string& fileName, const std::string& caption)>;
void SetTextFileViewer(TextFileViewer viewer);

}  // namespace qvo
