// The small read-only text browser: shows a text file in a fixed font,
// wrapped at column 80, with the box codes drawn as box glyphs. Its window's
// place is kept in the status file.
#pragma once
#include <string>
#include <string_view>

#include "common/statusfile.h"
#include "platform/uiport.h"

namespace qvo {

// Shown := the file exists. Its text is shown modally only when it has more
// than one line (a line end at the very end starts no new line). A file that
// cannot be read gives its error box, and Shown stays false.
void ShowMiniBrowser(std::string_view caption, std::string_view fileName, bool& shown);

// The same, but a text of one line is shown too.
void ShowTextFileInBrowser(std::string_view caption, std::string_view fileName, bool& shown);

// Lines of a text: CR LF, LF and a lone CR end a line; "" has none.
int CountTextLines(std::string_view text);

// Where the browser opens: the remembered place with left and top at least
// 0, width at least 150 and height at least 100; width 0 when nothing is
// remembered (the window's own size).
ui::WindowRect MiniBrowserGeometry(const TBrowserWindow& remembered);

// The Unicode box glyph that a box code of the program's texts stands for;
// 0 for every other byte.
char32_t BoxCharGlyph(unsigned char code);

}  // namespace qvo
