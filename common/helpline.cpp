/*
 * Keeps the help line, the status sections and the callbacks that show them in one shared state.
 * Setters store the new text first, then call the callback if there is one, then pump messages, so
 * texts set before registration are kept. Opening help goes through a registered opener and ends
 * in an error box when that fails.
 */
#include "common/helpline.h"

#include "common/ask.h"
#include "common/failure.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

struct HelpLineState {
  std::string helpLine;
  HelpLineShow showHelp;
  bool sectionsRegistered = false;
  std::vector<std::string> sections;
  StatSectionsShow showSections;
  HelpOpener opener;
};

HelpLineState& State() {
  static HelpLineState s;
  return s;
}

}  // namespace

void RegisterHelpLine(HelpLineShow show) { State().showHelp = std::move(show); }

void RegisterStatLineSections(std::vector<std::string> sections, StatSectionsShow show) {
  auto& s = State();
  // Taken before show is moved from below. An empty callback also drops the section list, so later
  // section texts are ignored until a new registration.
  s.sectionsRegistered = static_cast<bool>(show);
  s.sections = s.sectionsRegistered ? std::move(sections) : std::vector<std::string>{};
  s.showSections = std::move(show);
}

void SetHelpLine(std::string_view text) {
  auto& s = State();
  // Kept as given (fitted, its marks kept): what GetHelpLine hands back is
  // put back through here, and a name's own '~' must survive that.
  s.helpLine = FitShortText(text);
  if (s.showHelp) s.showHelp(WithoutMarks(s.helpLine));
  PumpMessages();
}

std::string GetHelpLine() { return State().helpLine; }

void SetStatLineSection(int n, std::string_view text) {
  auto& s = State();
  if (!s.sectionsRegistered || n < 1) return;
  while (static_cast<int>(s.sections.size()) < n) s.sections.emplace_back(" ");
  s.sections[static_cast<size_t>(n - 1)] = ShownText(text);
  if (s.showSections) s.showSections(s.sections);
  PumpMessages();
}

const std::vector<std::string>& StatLineSections() { return State().sections; }

std::string GetHelpFileName() { return ProgramFolder + "QVO.CHM"; }

void SetHelpOpener(HelpOpener opener) { State().opener = std::move(opener); }

void ShowHelpContext(int /*helpContext*/) {
  PumpMessages();
  bool opened = false;
  try {
    std::string path = platform::ResolvePath(GetHelpFileName());
    // Without an opener, opened stays false and the user gets the same message as for a missing
    // file.
    if (platform::FileExists(path) && State().opener) opened = State().opener(path);
  } catch (const std::exception&) {
    opened = false;
  }
  PumpMessages();
  if (!opened) ShowErrorBox(Cz("Soubor s nápovědou není k dispozici."));
}

void ResetHelpLine() { State() = HelpLineState{}; }

}  // namespace qvo
