// The main window's help line and status sections, and the help file. The
// shell registers what shows them when its main window is created and clears
// them when it closes; until then the texts are only kept.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvo {

using HelpLineShow = std::function<void(const std::string& cp1250)>;
using StatSectionsShow = std::function<void(const std::vector<std::string>& sections)>;

// Show == nullptr clears the registration.
void RegisterHelpLine(HelpLineShow show);
// Sections: the status header's sections as they stand; Show gets the whole
// list after every change.
void RegisterStatLineSections(std::vector<std::string> sections, StatSectionsShow show);

// The help line shows Text as ShownText gives it (at most 255 characters);
// then PumpMessages. GetHelpLine gives the text as it was set (its names
// marked), to be set again later.
void SetHelpLine(std::string_view text);
std::string GetHelpLine();

// Section N (1-based) := Text, sections " " added until there are N; nothing
// before the shell registered its sections.
void SetStatLineSection(int n, std::string_view text);
const std::vector<std::string>& StatLineSections();

// The help file: the program folder + "QVO.CHM".
std::string GetHelpFileName();

// Opens a help file with the desktop's viewer; false when nothing could.
using HelpOpener = std::function<bool(const std::string& path)>;
void SetHelpOpener(HelpOpener opener);

// Opens the help file whole: the desktop viewers cannot jump to a topic, so
// the context number selects nothing. "Soubor s nápovědou není k dispozici."
// when the file is missing or nothing opens it.
void ShowHelpContext(int helpContext);

// Back to nothing registered (tests).
void ResetHelpLine();

}  // namespace qvo
