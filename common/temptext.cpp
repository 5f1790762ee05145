/*
 * Carries one temporary text through its life: creation opens a fresh file, lines go straight to
 * its descriptor, closing hands its name to a viewer, and deletion removes it from disk. Writing
 * and showing do nothing unless the state is 1, so lines sent after a failed creation are dropped
 * quietly. Failures show only in the shared error text.
 */
#include "common/temptext.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/failure.h"
#include "common/minibrowser.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/textname.h"

namespace qvo {

namespace {

TextFileViewer& Viewer() {
  static TextFileViewer v;
  return v;
}

// Forgets the descriptor before looking at the result, so a failed close is not repeated on a
// number the system may have given out again. EINTR counts as closed.
bool CloseFile(TTempText& t) {
  if (t.fd < 0) return true;
  int rc = ::close(t.fd);
  t.fd = -1;
  if (rc != 0 && errno != EINTR) {
    SetErrorTextCz("Chyba uzavření přechodného souboru !");
    return false;
  }
  return true;
}

}  // namespace

TTempText::~TTempText() {
  if (fd >= 0) ::close(fd);
}

void SetTextFileViewer(TextFileViewer viewer) { Viewer() = std::move(viewer); }

void CreateTempText(TTempText& t) {
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
  t.state = 0;
  t.name.clear();
  // The name is internal text; it becomes a file-system name once, here.
  const std::string name = platform::MakeTempFile("QQQ");
  const std::string os = platform::PathToOs(name);
  // There is no O_CREAT, so MakeTempFile must already have made the file.
  if (!name.empty()) t.fd = platform::OpenOs(os, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (t.fd < 0) {
    if (!name.empty()) ::unlink(os.c_str());
    SetErrorTextCz("Chyba založení přechodného souboru !");
    return;
  }
  t.name = name;
  t.state = 1;
}

void WriteTempTextLine(TTempText& t, std::string_view line) {
  if (t.state != 1) return;
  std::string data(line);
  data += "\r\n";
  int err = 0;
  if (platform::WriteFully(t.fd, data.data(), data.size(), err) != data.size())
    SetErrorTextCz("Chyba zápisu do přechodného souboru !");
}

void CloseAndShowTempText(TTempText& t) {
  if (t.state != 1) return;
  // Dropping to 0 first means a failed close shows nothing, while the name stays for
  // DeleteTempText.
  t.state = 0;
  if (!CloseFile(t)) return;
  t.state = 2;
  if (Viewer()) {
    Viewer()(t.name, "");
  } else {
    bool shown = false;
    ShowTextFileInBrowser("", t.name, shown);
  }
}

void DeleteTempText(TTempText& t) {
  if (!CloseFile(t)) return;
  if (t.name.empty() || !platform::FileExists(t.name)) {
    t.state = 0;
    return;
  }
  if (platform::UnlinkOs(platform::PathToOs(t.name))) {
    t.state = 0;
  } else {
    SetErrorText(NamedText(Cz("Chyba zrušení přechodného souboru ! ("), t.name, ")"));
  }
}

}  // namespace qvo
