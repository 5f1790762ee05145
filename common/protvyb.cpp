/*
 * Asks the user where a protocol goes and checks the disk file before the form may close.
 * ChooseProtokolOutput fills in defaults, hands the form a callback to CheckProtokolOutputChoice
 * and copies the accepted choice into the TProtokol. The check has a lasting effect: it may
 * already create or empty the file on disk.
 */
#include "common/protvyb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/ask.h"
#include "common/failure.h"
#include "common/paths.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"

namespace qvo {

namespace {

void CreateError(int code, const std::string& name) {
  ShowErrorBox(NamedText(Cz("Chyba ") + std::to_string(code) + Cz(" při zakládání souboru "), name, "."));
}

// Creates or empties the file; shows why when it cannot.
bool CreateEmpty(const std::string& name, const std::string& os) {
  int fd = platform::OpenOs(os, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    int code = platform::DosErrorFromErrno(errno, name);
    // O_CREAT makes a missing file itself, so "not found" here means that the path leading to it
    // is wrong.
    if (code == platform::kDosFileNotFound)
      ShowErrorBox(Cz("Zadáno špatné jméno !"));
    else
      CreateError(code, name);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

bool CheckProtokolOutputChoice(std::string_view baseFolder, const ui::ProtOutputChoice& choice) {
  if (!choice.disk) return true;
  if (choice.fileName.empty()) {
    ShowErrorBox(Cz("Jméno souboru musí být vyplněno !"));
    return false;
  }
  const std::string name = MergePath(baseFolder, choice.fileName);
  const std::string os = platform::PathToOs(platform::ResolvePath(name));
  // Opened without O_CREAT first, to learn whether the file exists before anything is changed.
  int fd = platform::OpenOs(os, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // Zeroed, so that a failed fstat leaves neither content nor a folder to be seen below.
    struct stat st {};
    bool hasContent = ::fstat(fd, &st) == 0 && st.st_size > 0;
    bool isDir = S_ISDIR(st.st_mode);
    ::close(fd);
    // A folder can be opened for reading, so it has to be turned away here.
    if (isDir) {
      CreateError(platform::kDosAccessDenied, name);
      return false;
    }
    if (choice.append) return true;  // appended to later; left as it is
    // An existing file that is already empty is taken without a question.
    if (hasContent) {
      bool cancelled = false;
      if (!AskYesNo(0, 0, Cz("Přepsat soubor"), Cz("Existující soubor bude přepsán."),
                    Cz("Bude znovu provedena volba souboru"), false, cancelled))
        return false;
    }
    return CreateEmpty(name, os);
  }
  // errno must be read before another call can change it.
  int code = platform::DosErrorFromErrno(errno, name);
  if (code != platform::kDosFileNotFound) {
    // Any other reason is told, so that OK never seems to do nothing.
    CreateError(code, name);
    return false;
  }
  return CreateEmpty(name, os);
}

void ChooseProtokolOutput(TProtokol& p, std::string_view title, unsigned allowed, bool& cancelled) {
  p.display = true;
  p.pageWise = true;
  p.print = p.disk = p.append = false;
  p.diskName.clear();
  p.title = std::string(title.substr(0, 16));

  const std::string base = ProtokolBaseFolder();
  ui::ProtOutputRequest r;
  r.title = p.title;
  r.allowed = allowed & 7;
  r.baseFolder = base;
  r.initial.display = p.display;
  r.initial.pageWise = p.pageWise;
  r.initial.print = p.print;
  r.initial.disk = p.disk;
  r.initial.append = p.append;
  r.initial.fileName = p.diskName;
  // Clears channels that are not allowed, for the check as well as for the result: allowed = 5
  // keeps screen and disk and clears print.
  auto mask = [&](ui::ProtOutputChoice c) {
    if (!(r.allowed & 1)) c.display = c.pageWise = false;
    if (!(r.allowed & 2)) c.print = false;
    if (!(r.allowed & 4)) {
      c.disk = c.append = false;
      c.fileName.clear();
    }
    return c;
  };
  auto chosen = ui::Ui().ChooseProtokolOutput(
      r, [&](const ui::ProtOutputChoice& c) { return CheckProtokolOutputChoice(base, mask(c)); });
  cancelled = !chosen;
  if (chosen) {
    ui::ProtOutputChoice c = mask(*chosen);
    p.display = c.display;
    p.pageWise = c.pageWise;
    p.print = c.print;
    p.disk = c.disk;
    p.append = c.append;
    p.diskName = c.fileName;  // the whole name: a cut one would name another file
  }
  // Runs after a cancel too, then with the empty name set at the start.
  p.diskName = MergePath(base, p.diskName);
}

}  // namespace qvo
