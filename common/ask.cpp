#include "common/ask.h"

#include <optional>

#include "common/dirpath.h"
#include "common/failure.h"
#include "common/paths.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/uiport.h"

// Questions and boxes show their texts as ShownText gives them: a long text
// fitted to 255 bytes by shortening its marked names, the marks dropped. A
// text of a program or a user goes in through PlainText.

namespace qvo {

namespace {

constexpr uint16_t kInfoBoxResultHalt = 786;

// Folder part without its trailing separator (kept for a root or after a
// drive colon), name part, and the extension after the name's last dot.
struct SplitName {
  std::string folder, name, ext;
};

SplitName Split(std::string_view path) {
  SplitName s;
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsPathSep(path[i])) last = i;
  if (last == std::string_view::npos) {
    if (HasDrivePrefix(path)) {
      s.folder = std::string(path.substr(0, 2));
      s.name = std::string(path.substr(2));
    } else {
      s.name = std::string(path);
    }
  } else {
    const bool keepSep = last == 0 || (last == 2 && HasDrivePrefix(path));
    s.folder = std::string(path.substr(0, keepSep ? last + 1 : last));
    s.name = std::string(path.substr(last + 1));
  }
  size_t dot = s.name.rfind('.');
  if (dot != std::string::npos) s.ext = s.name.substr(dot + 1);
  return s;
}

// The spelling under which a folder exists on disk, or "" when it does not.
std::string ExistingFolder(const std::string& folder) {
  const std::string resolved = platform::ResolvePath(folder);
  if (!platform::DirectoryExists(resolved)) return {};
  return resolved;
}

bool ExistingFile(const std::string& path) {
  return platform::FileExists(platform::ResolvePath(path));
}

// The window's start: a missing folder may be created on request; when it
// stays missing the window keeps its own folder and shows no name.
void StartIn(ui::FileRequest& req, const SplitName& start) {
  req.folder.clear();
  req.fileName.clear();
  if (start.folder.empty()) {
    req.fileName = start.name;
    return;
  }
  if (HasDrivePrefix(start.folder)) return;  // no drives here: keep the window's own folder
  std::string existing = ExistingFolder(start.folder);
  if (existing.empty()) {
    bool cancelled = false;
    const std::string question = NamedText(Cz("Cesta "), start.folder, Cz(" neexistuje. Má být vytvořena ?"));
    if (AskYesNo(0, 0, question, "", "", false, cancelled) && MakeFolderPath(start.folder))
      existing = ExistingFolder(start.folder);
    if (existing.empty()) return;
  }
  req.folder = existing;
  req.fileName = start.name;
}

}  // namespace

void PumpMessages() { ui::Ui().PumpMessages(); }

bool AskYesNo(int top, int left, std::string_view question, std::string_view yesHint,
              std::string_view noHint, bool defaultYes, bool& cancelled) {
  ui::YesNoRequest req;
  req.top = top;
  req.left = left;
  // A question shows a name as the error box does: without its marks.
  // The " ?" is part of the question's 255 bytes: a long name gives way to it.
  req.question = ShownText(question);
  if (!req.question.empty() && req.question.back() != '?') req.question = ShownText(std::string(question) + " ?");
  req.yesHint = ShownText(yesHint);
  req.noHint = ShownText(noHint);
  req.defaultYes = defaultYes;
  const ui::YesNoAnswer answer = ui::Ui().AskYesNo(req);
  PumpMessages();
  cancelled = answer == ui::YesNoAnswer::Cancelled;
  return answer == ui::YesNoAnswer::Yes;
}

bool AskAbort(bool silent, bool& cancelled) {
  cancelled = false;
  if (silent) return true;
  return AskYesNo(11, 0, Cz("Opravdu si přejete přerušit zpracování"), Cz("Zpracování bude přerušeno !"),
                  Cz("Zpracování bude pokračovat !"), false, cancelled);
}

void AskInput(std::string_view question, uint8_t maxLength, std::string& answer, bool& cancelled,
              size_t capacity) {
  ui::InputRequest req;
  req.caption = Cz("Odpovězte, prosím :");
  const std::string shown = ShownText(question);
  std::string_view q = shown;
  for (;;) {
    size_t cr = q.find('\r');
    req.questionLines.emplace_back(q.substr(0, cr));
    if (cr == std::string_view::npos) break;
    q.remove_prefix(cr + 1);
  }
  req.initial = answer;
  req.maxLength = maxLength;
  std::optional<std::string> typed = ui::Ui().AskInput(req);
  PumpMessages();
  cancelled = !typed.has_value();
  if (typed) answer = typed->substr(0, std::min(capacity, kMaxShortString));
}

char ShowInfoWaitKey(std::string_view text, std::string_view keys) {
  const bool ok = keys.find('\r') != std::string_view::npos;
  const bool cancel = keys.find('\x1b') != std::string_view::npos;
  ui::MessageRequest req;
  req.caption = Cz("Informace");
  req.text = ShownText(text);
  req.icon = ui::Icon::Information;
  if (ok) req.buttons.push_back(ui::Button::Ok);
  if (cancel) req.buttons.push_back(ui::Button::Cancel);
  const ui::Button b = ui::Ui().Message(req);
  PumpMessages();
  if (b == ui::Button::Ok && ok) return '\r';
  if (b == ui::Button::Cancel || b == ui::Button::None) {
    // Closing the box without a button must not stop the program: it counts
    // as the box's Cancel button, or as its only button OK.
    if (cancel) return '\x1b';
    if (ok) return '\r';
  }
  InternalErrorHalt(kInfoBoxResultHalt);
}

const std::vector<std::string>& StandardFileFilters() {
  static const std::vector<std::string> filters = {
      Cz("Všechny soubory (*.*)|*.*"),           Cz("Dávkové soubory (*.bat)|*.bat"),
      Cz("Zdrojové programy (*.pgm)|*.pgm"),     Cz("Knihovny úloh (*.tlb)|*.tlb"),
      Cz("Vložené soubory (*.inc)|*.inc"),       Cz("Popis schématu (*.ssd)|*.ssd"),
      Cz("Definice úloh (*.tsk)|*.tsk"),         Cz("Programy kontrol (*.kon)|*.kon"),
  };
  return filters;
}

bool SelectFileDialog(std::string_view caption, TMruList& list, bool mustExist) {
  ui::FileRequest req;
  req.caption = std::string(CutToShortString(caption));
  req.mustExist = mustExist;
  for (size_t k = 1; k < TMruList::kCount; ++k) req.history.push_back(list.items[k].name);
  const SplitName start = Split(list.current());
  StartIn(req, start);
  req.filters = StandardFileFilters();
  if (!start.ext.empty() && !HasWildcards(start.ext))
    req.filters.insert(req.filters.begin(), Cz("Soubory (*.") + start.ext + "*)|*." + start.ext);

  for (;;) {
    std::optional<std::string> chosen = ui::Ui().SelectFile(req);
    PumpMessages();
    if (!chosen || chosen->empty()) return false;
    SplitName got = Split(*chosen);
    std::string full = *chosen;
    if (got.folder.empty() && !req.folder.empty())
      full = req.folder + (IsPathSep(req.folder.back()) ? "" : "/") + *chosen;
    if (HasWildcards(got.name)) {
      // A mask filters the list: the window stays open with it.
      const std::string mask = got.name;
      bool known = false;
      for (const std::string& f : req.filters) known = known || f.substr(f.find('|') + 1) == mask;
      if (!known) req.filters.insert(req.filters.begin(), Cz("Soubory (") + mask + ")|" + mask);
      req.fileName = mask;
      if (!got.folder.empty()) {
        std::string existing = ExistingFolder(got.folder);
        if (!existing.empty()) req.folder = existing;
      }
      continue;
    }
    // A name that differs from the one on disk only in case stands for that
    // file: the caller gets the name it can open.
    full = platform::ResolvePath(full);
    if (mustExist && !ExistingFile(full)) {
      ui::MessageRequest box;
      box.caption = Cz("Chyba !");
      box.icon = ui::Icon::Error;
      box.text = ShownText(NamedText(Cz("Zvolený soubor '"), full, Cz("' neexistuje !")));
      box.buttons = {ui::Button::Ok};
      ui::Ui().Message(box);
      req.fileName = Split(full).name;
      continue;
    }
    list.SetCurrent(full);
    MruUpdate(list, list.current());
    return true;
  }
}

void SelectUsedFile(std::string_view caption, TMruList& list, bool mustExist, bool& cancelled) {
  cancelled = false;
  if (!SelectFileDialog(caption, list, mustExist)) cancelled = true;
}

}  // namespace qvo
