#include "shell/download.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>

#include "common/armour.h"
#include "common/buftext.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/strutil.h"
#include "common/fileutil.h"
#include "common/filewrap.h"
#include "platform/textname.h"
#include "platform/cp1250.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/uiport.h"
#include "shell/boxes.h"
#include "shell/install.h"
#include "shell/qvoparam.h"

extern char** environ;

namespace qvo {
namespace {

class SilentDownloadWindow : public DownloadWindowPort {
 public:
  void Open(const std::string&) override {}
  void AddLogLine(const std::string&) override {}
  void SetProgress(int) override {}
  bool Poll() override { return false; }
  void Finish(int) override {}
};

DownloadWindowPort* g_window = nullptr;

// Work files are only a record for the user: failing to write one does not
// fail the transfer (the program folder may well be read-only).
void WriteWorkFile(const std::string& folder, const char* name, const std::string& data) {
  if (folder.empty()) return;
  platform::ReplaceFileContents(folder + name, data);
}

void DeleteWorkFile(const std::string& folder, const char* name) {
  if (folder.empty()) return;
  platform::UnlinkOs(platform::PathToOs(folder + name));
}

std::string Folder(std::string f) {
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

bool IsRealDir(const std::string& os) {
  struct stat st;
  return ::lstat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Entries of a folder (internal names), sorted so that the walk is stable.
std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(platform::PathToOs(folder).c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = platform::PathFromOs(e->d_name);
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void SetDownloadWindowPort(DownloadWindowPort* port) { g_window = port; }

DownloadWindowPort& DownloadWindow() {
  static SilentDownloadWindow silent;
  return g_window ? *g_window : silent;
}

int NextDownloadProgress(int current, bool readEvent, uint64_t received, uint64_t announced) {
  if (readEvent) {
    if (announced == 0) return 0;
    // Wide arithmetic: 32 bits went negative above 21 MB.
    uint64_t p = received >= announced ? 100 : (received * 100) / announced;
    return int(std::min<uint64_t>(p, 100));
  }
  return current >= 90 ? 0 : current + 10;
}

// Every "<" up to a ">" within the 10200 characters after it goes (without
// one there the "<" alone), then every blank line (CR LF CR LF); the first
// 1000 characters are shown. Done in one pass, since a page may be large: the
// next ">" is searched once for all the "<" before it, and a blank line is
// dropped as soon as it is complete at the end of the text kept (dropping it
// can complete only another one there, which the next characters meet the
// same way), which gives what erasing them again and again from the start
// gives. The text ends at its first zero byte, met on the way, and the scan
// stops as soon as the text shown can no longer change.
std::string StripServerPage(const std::string& page) {
  constexpr size_t kTagReach = 10200, kShown = 1000;
  std::string out;
  out.reserve(std::min<size_t>(page.size(), 1 << 12));
  size_t close = 0;
  bool closeKnown = false;
  for (size_t i = 0; i < page.size() && page[i] != '\0';) {
    const char ch = page[i];
    if (ch == '<') {
      if (!closeKnown || close <= i) {
        // A ">" behind the end of the text closes nothing.
        close = page.find_first_of(std::string_view(">\0", 2), i + 1);
        if (close != std::string::npos && page[close] != '>') close = std::string::npos;
        closeKnown = true;
      }
      i = close != std::string::npos && close - i <= kTagReach ? close + 1 : i + 1;
      continue;
    }
    out += ch;
    ++i;
    if (ch == '\n' && out.size() >= 4 && out.compare(out.size() - 4, 4, "\r\n\r\n") == 0) out.resize(out.size() - 4);
    // Only line ends are ever dropped from what is kept, and never across
    // another character: once one stands at or behind the 1000th place, the
    // first 1000 are final and the rest of the page is not looked at.
    if (out.size() >= kShown && ch != '\r' && ch != '\n') break;
  }
  if (out.size() > kShown) out.resize(kShown);
  return out;
}

int DownloadFile(const DownloadRequest& req, std::string& target) {
  DownloadWindowPort& win = DownloadWindow();
  std::string work = Folder(req.workFolder);
  std::vector<std::string> log;
  auto addLog = [&](const std::string& line) {
    log.push_back(line);
    win.AddLogLine(line);
  };
  int result = kDownloadFailed;
  int retries = 0;
  bool cancelled = false;
  int progress = 0;
  win.Open(req.actionText);
  try {
    platform::HttpGetRequest http;
    http.url = req.url;
    if (req.useProxy)
      http.proxy = platform::HttpProxy{TrimCtl(req.proxyServer), req.proxyPort, TrimCtl(req.proxyUser),
                                       TrimCtl(req.proxyPassword)};
    http.connectTimeoutMs = 4000;
    http.stallTimeoutMs = 4000;
    uint64_t received = 0, announced = 0;
    auto poll = [&] {
      if (!cancelled && win.Poll()) {
        cancelled = true;
        result = kDownloadCancelled;
      }
      return !cancelled;
    };
    http.onStatus = [&](platform::HttpEvent ev, const std::string& data) {
      // The transfer library explains a failure in English: the user reads
      // a Czech line first, the library's words follow for the record.
      if (ev == platform::HttpEvent::Error)
        addLog(cancelled ? Cz("HTTPSEND.Status : HR_Error=přenos přerušen")
                         : Cz("HTTPSEND.Status : HR_Error=spojení se serverem se nezdařilo (") + data + ")");
      else
        addLog("HTTPSEND.Status : " + std::string(platform::HttpEventName(int(ev))) + "=" + data);
      progress = NextDownloadProgress(progress, ev == platform::HttpEvent::ReadCount, received, announced);
      win.SetProgress(progress);
      poll();
    };
    http.onProgress = [&](uint64_t got, uint64_t total) {
      received = got;
      announced = total;
      return poll();
    };
    while (true) {
      target.clear();
      received = announced = 0;
      DeleteWorkFile(work, "_dwnld.bin");
      platform::HttpGetResult r = platform::HttpGet(http);
      // With the zip check off nothing else tells an error page from the
      // document: an answer other than 2xx is a failed request.
      bool failed = !r.completed || (!req.checkZip && (r.status < 200 || r.status > 299));
      if (failed || cancelled) {
        if (failed) addLog(Cz("HTTPSEND : stahování neúspěšné"));
        result = cancelled ? kDownloadCancelled : kDownloadFailed;
        break;
      }
      target = std::move(r.body);
      WriteWorkFile(work, "_dwnld.bin", target);
      if (!req.checkZip) {
        result = kDownloadOk;
        break;
      }
      // Header names compare without case (servers and proxies send them
      // in lower case); the value must be exact.
      std::optional<std::string> type = r.Header("Content-Type");
      if (!type) {
        result = kDownloadFailed;
        break;
      }
      if (*type == "application/x-zip") {
        result = target.size() >= 2 && target.compare(0, 2, "PK") == 0 ? kDownloadOk : kDownloadNotZip;
        break;
      }
      WriteWorkFile(work, "_error.txt", target);
      if (*type == "text/html" && target.find("application web server") != std::string::npos) {
        ++retries;
        if (retries <= 5) {
          char line[64];
          std::snprintf(line, sizeof line, "--------- Retry %d ------------", retries);
          addLog(line);
          continue;
        }
      }
      result = kDownloadNotZip;
      break;
    }
  } catch (const std::exception& e) {
    addLog(Cz("HTTPSEND : výjimka při stahování souboru : '") + e.what() + "'");
  }
  win.Finish(result == kDownloadOk ? 0 : req.closeDelay);
  std::string logText;
  for (const std::string& l : log) logText += l + "\r\n";
  WriteWorkFile(work, "_log.txt", logText);
  return result;
}

void ApplyProxySettings(DownloadRequest& request) {
  if (!QvoParam) return;
  const TQvoParam& p = *QvoParam;
  request.useProxy = p.ProxyBrat;
  if (!p.ProxyBrat) return;
  request.proxyServer = p.ProxyServer;
  request.proxyPort = p.ProxyPort;
  request.proxyUser = p.ProxyUser;
  request.proxyPassword = p.ProxyUser.empty() ? p.ProxyPass : ObtainProxyPassword();
}

}  // namespace qvo

namespace qvo {

int DownloadRespondentPackage() {
  if (!QvoParam) return 0;
  int saved = 0;
  while (true) {
    std::string ico = AskRespondentIco(
        saved == 0 ? Cz("respondenta :") : Cz("dalšího respondenta (není-li, nezadávejte nic) :"));
    if (ico.empty()) break;
    DownloadRequest req;
    req.url = QvoParam->InkrBalUrl + "&ico=" + ico;
    req.actionText = Cz("Nyní se stahuje dodatkový balíček pro IČO=") + ico + Cz(" z webové adresy ÚRV.") +
                     "\n\r" + Cz("Stahování lze přerušit stiskem ") + Cz("tlačítka vpravo dole.");
    req.workFolder = UserFolder;
    ApplyProxySettings(req);
    req.closeDelay = 30;
    req.checkZip = true;
    std::string doc;
    int rc = DownloadFile(req, doc);
    if (rc == kDownloadOk) {
      // Whole or not at all: a partial package would be installed at once.
      // The answer names a file of the user folder and nothing beyond it.
      const std::string package = platform::ResolvePath(ico + ".zip", UserFolder);
      if (package.empty() || !platform::ReplaceFileContents(package, doc)) {
        ShowErrorBox(NamedText(Cz("Chyba z�pisu souboru "), UserFolder + ico + ".zip", " !"));
        break;
      }
      ++saved;
      continue;
    }
    if (rc == kDownloadCancelled) break;
    if (rc == kDownloadFailed) {
      ShowInformation(
          Cz("Stahování dodatkového balíčku pro IČO=") + ico + Cz(" bylo neúspěšné.") + "\r\n" +
          Cz("Jste-li k internetu připojeni přes ") +
          Cz("proxy-server, je třeba nejprve zadat parametry připojení pomocí ") + Cz("funkce ") + "\"" +
          "Proxy" + "\"" + Cz(" z menu hlavního okna Qvo a pak načíst balíčky ") + Cz("pomocí funkce ") +
          "\"" + Cz("Další IČO") + "\"" + "." + "\r\n" + Cz("Jinak buďto nejste ") +
          Cz("připojeni k internetu, nebo ") + Cz("je závada na straně serveru ÚRV.") + "\r\n" +
          Cz("Nejste-li připojeni ") + Cz("k internetu, stáhněte si na jiném pracovišti dodatkový ") +
          Cz("balíček přímo z webu ") + Cz("ÚRV, tento stažený soubor umístěte tak, jak je, do ") +
          NamedText(Cz("adresáře  "), UserFolder, Cz("  a spusťte tento software znovu.")));
      break;
    }
    // The page is the server's own words: its '~' are shown as they stand.
    ShowInformation(Cz("Chyba stažení balíčku: ") + "\n\r\n\r" + PlainText(StripServerPage(doc)));
  }
  return saved;
}

bool ParseUpdateList(const std::string& text, std::vector<TUpdateEntry>& entries) {
  entries.clear();
  ErrorText.clear();
  std::string block = text;
  TBufTextFile f;
  f.InitBufMemText(int32_t(block.size()), block.data());
  f.displayName = "aktual.vyk";
  f.OpenBufFile(kBufModeReadOnly);
  auto comma = [&] {
    f.SkipWhiteSpace();
    if (!ErrorText.empty()) return false;
    if (f.Look() != ',') {
      f.ReportTextError(true);
      return false;
    }
    f.Take();
    f.SkipWhiteSpace();
    return ErrorText.empty();
  };
  while (ErrorText.empty()) {
    f.SkipWhiteSpace();
    if (!ErrorText.empty() || !f.More()) break;
    std::string key;
    f.ReadKeyName(key);
    if (!ErrorText.empty()) break;
    if (key != "Pocet") {
      SetErrorText(Cz("Neočekávaná proměnná ") + key + Cz(" v souboru ") + "aktual.vyk" + " !");
      break;
    }
    int32_t n = f.ReadSignedLong();
    // The count only bounds the loop: nothing is reserved for it, so a huge
    // one ends at the text's end with a lexical error.
    for (int32_t i = 0; i < n && ErrorText.empty(); ++i) {
      f.SkipWhiteSpace();
      TUpdateEntry e;
      f.ReadApostrophStr(e.listedName);
      if (!comma()) break;
      e.date = f.ReadHexLong();
      if (!comma()) break;
      e.size = f.ReadSignedLong();
      f.SkipWhiteSpace();
      if (!ErrorText.empty()) break;
      if (f.Look() != ';') {
        f.ReportTextError(true);
        break;
      }
      f.Take();
      // Only plain names: a folder, a drive or ".." would put the ".new"
      // file (which the updater then installs) outside the program tree.
      const std::string& name = e.listedName;
      size_t dot = name.rfind('.');
      size_t under = dot == std::string::npos ? std::string::npos : name.rfind('_', dot);
      bool bad = dot == std::string::npos || under == std::string::npos || name.size() > 32 ||
                 name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos;
      if (bad) {
        SetErrorText(NamedText(Cz("Chybné jméno souboru "), name, Cz(" v ") + "aktual.vyk" + " !"));
        break;
      }
      e.localName = name.substr(0, under) + "." + name.substr(under + 1, dot - under - 1);
      entries.push_back(std::move(e));
    }
  }
  f.CloseBufFile();
  if (!ErrorText.empty()) {
    entries.clear();
    return false;
  }
  return true;
}

std::string FindFileInTree(const std::string& folderIn, const std::string& name, const std::string& passOverIn) {
  std::string folder = Folder(folderIn);
  std::string passOver = passOverIn.empty() ? "" : Folder(passOverIn);
  std::string hit = platform::ResolvePath(folder + name);
  struct stat st;
  if (hit.rfind(folder, 0) == 0 && hit.find('/', folder.size()) == std::string::npos &&
      ::lstat(platform::PathToOs(hit).c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return folder;
  for (const std::string& e : SortedEntries(folder)) {
    std::string sub = folder + e;
    if (!IsRealDir(platform::PathToOs(sub))) continue;  // links are not followed
    if (sub + "/" == passOver) continue;
    std::string found = FindFileInTree(sub + "/", name, passOver);
    if (!found.empty()) return found;
  }
  return "";
}

bool DeleteFilesInTree(const std::string& folderIn, const std::string& mask) {
  std::string folder = Folder(folderIn);
  std::vector<std::string> entries = SortedEntries(folder);
  for (const std::string& e : entries) {
    std::string os = platform::PathToOs(folder + e);
    struct stat st;
    if (::lstat(os.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (!MatchDosWildcard(mask, e)) continue;
    if (!platform::UnlinkOs(os)) return false;
  }
  for (const std::string& e : entries) {
    std::string sub = folder + e;
    if (IsRealDir(platform::PathToOs(sub)) && !DeleteFilesInTree(sub + "/", mask)) return false;
  }
  return true;
}

namespace {
std::string UpdateStem(const TUpdateEntry& e);
std::string NewFilePath(const TUpdateEntry& e);
}

bool DeleteUpdateLeftovers(const std::vector<TUpdateEntry>& entries, const std::string& programIn,
                           const std::string& userIn) {
  std::string program = Folder(programIn), user = Folder(userIn);
  for (const TUpdateEntry& e : entries) {
    if (e.folder.empty()) continue;
    std::string folder = Folder(platform::ResolvePath(e.folder));
    // Only the program's own folders: the user's data (its subfolders, or
    // the whole tree when it lies apart from the program) keep their ".old"
    // copies, which may be the only old data of a task.
    if (folder.rfind(program, 0) != 0) continue;
    if (folder != program && folder.rfind(user, 0) == 0) continue;
    // A plain file that cannot be deleted stops the update.
    auto remove = [](const std::string& path) {
      std::string os = platform::PathToOs(path);
      struct stat st;
      if (::lstat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
      return platform::UnlinkOs(os) || errno == ENOENT;
    };
    // The new file of an update that did not finish.
    if (!remove(NewFilePath(e))) return false;
    // Those of updates named by the file's stem alone, as earlier versions
    // named them; "<file>.old" beside "<file>" is a data copy, not one of them.
    std::string stem = UpdateStem(e);
    if (platform::FileExists(stem)) continue;
    for (const char* ext : {".new", ".old"})
      if (!remove(stem + ext)) return false;
  }
  return true;
}

int64_t FileSizeByName(const std::string& path) {
  struct stat st;
  if (::stat(platform::PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

const char* const kUpdaterName = "qvoupd";

bool StartUpdater(const std::string& programFolderIn) {
  std::string folder = Folder(programFolderIn);
  std::string exe = platform::PathToOs(folder + kUpdaterName);
  std::string cwd = platform::PathToOs(folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder);
  std::string pid = std::to_string(::getpid());
  std::string self = "qvo32";
  std::vector<char*> argv{exe.data(), self.data(), pid.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  // Nothing of the program's terminal or pipes: it runs on after the program.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Nor any other file the program holds open (data files, pipes).
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the updater outlives the program it waits for.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t child;
  int rc = posix_spawn(&child, exe.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0;
}

namespace {

// Writes the decoded file complete with its listed date, then renames it
// into place: a half-written ".new" is never there to be installed.
bool SaveNewFile(const std::string& path, const std::string& data, int32_t dosDate) {
  platform::TWholeFile out;
  if (!out.Create(path) || !out.Write(data)) {
    SetErrorText(NamedText(Cz("Chyba otevření souboru '"), path, "' !"));
    return false;
  }
  int64_t when = UnpackDosDateTime(uint32_t(dosDate));
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = time_t(when);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  if (when < 0 || ::futimens(out.Fd(), ts) != 0) {
    SetErrorText(NamedText(Cz("Chyba nastavení času souboru '"), path, "' !"));
    return false;
  }
  if (!out.Commit()) {
    SetErrorText(NamedText(Cz("Chyba otevření souboru '"), path, "' !"));
    return false;
  }
  return true;
}

// Windows program files in the list mean nothing on Linux.
bool IsWindowsProgramFile(const std::string& localName) {
  size_t dot = localName.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = Cp1250UpperStr(localName.substr(dot + 1));
  return ext == "EXE" || ext == "DLL";
}

// Entry's local file with its extension kept and ".new" added: two files of
// one name and two extensions (the alphabet tables "win31sgr.cri" and
// "win31sgr.cro") get two new files, which the updater puts in place of the
// file each is named after.
std::string NewFilePath(const TUpdateEntry& e) { return platform::ResolvePath(e.folder + e.localName) + ".new"; }

// Where the ".new" and ".old" of earlier versions' updates lie: the entry's
// folder and its local name without the extension.
std::string UpdateStem(const TUpdateEntry& e) {
  std::string local = platform::ResolvePath(e.folder + e.localName);
  size_t slash = local.find_last_of('/');
  size_t dot = local.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? local.substr(0, dot) : local;
}

// The new files one update saved: an update that stops takes them away
// again, so that the program folder is as before it and no half of an
// update waits there for the updater.
class TNewFilesOfRun {
 public:
  TNewFilesOfRun() = default;
  TNewFilesOfRun(const TNewFilesOfRun&) = delete;
  TNewFilesOfRun& operator=(const TNewFilesOfRun&) = delete;
  ~TNewFilesOfRun() {
    for (const std::string& p : paths_) platform::UnlinkOs(platform::PathToOs(p));
  }
  void Add(const std::string& path) { paths_.push_back(path); }
  void Keep() { paths_.clear(); }

 private:
  std::vector<std::string> paths_;
};

bool FileChanged(const TUpdateEntry& e) {
  std::string path = platform::ResolvePath(e.folder + e.localName);
  struct stat st;
  if (::stat(platform::PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (int32_t(PackDosDateTime(int64_t(st.st_mtime))) != e.date) return true;
  return int64_t(st.st_size) != int64_t(e.size);
}

}  // namespace

bool CheckOnlineUpdate() {
  if (!QvoParam) return false;
  const TQvoParam& p = *QvoParam;
  std::string program = Folder(ProgramFolder);
  if (p.AktualUrl.empty() || p.BatchId.empty() || !platform::FileExists(program + kUpdaterName)) return false;
  bool started = false;
  TBoxHandlePtr box;
  ErrorText.clear();
  try {
    std::string base = p.AktualUrl + p.Rocnik + "/" + p.BatchId + "/";
    DownloadRequest req;
    req.url = base + "aktual.vyk";
    req.actionText = Cz("Stahuji seznam aktualizací z webu ÚRV ...");
    req.workFolder = program;
    ApplyProxySettings(req);
    req.closeDelay = 0;
    req.checkZip = false;
    std::string listText;
    if (DownloadFile(req, listText) != kDownloadOk) return false;
    std::vector<TUpdateEntry> entries;
    if (ParseUpdateList(listText, entries)) {
      bool any = false;
      // A user folder inside the program folder holds the user's files, not
      // the program's: a file of a listed name there is not the one to
      // replace.
      const std::string user = UserFolder.empty() ? program : Folder(platform::ResolvePath(UserFolder));
      const std::string passOver = user != program && user.rfind(program, 0) == 0 ? user : std::string();
      for (TUpdateEntry& e : entries) {
        if (IsWindowsProgramFile(e.localName)) continue;
        e.folder = FindFileInTree(program, e.localName, passOver);
        if (e.folder.empty()) e.folder = program;
        e.changed = FileChanged(e);
        any = any || e.changed;
      }
      if (any && AskYesNoBox(Cz("Na webu ÚRV byly nalezeny aktualizované soubory. Přejete si provést aktualizaci ?"))) {
        if (!DeleteUpdateLeftovers(entries, program, user)) {
          SetErrorText(Cz("Nelze aktualizovat - nezdařilo se smazat staré soubory !"));
        } else {
          OpenInfoBox(box, Cz("Aktualizace Qvo :"), Cz("Probíhá stahování a zpracování aktualizovaných souborů"), "");
          TNewFilesOfRun saved;
          for (const TUpdateEntry& e : entries) {
            if (!e.changed) continue;
            DownloadRequest fr = req;
            fr.url = base + e.listedName;
            fr.actionText = ShownText(NamedText(Cz("Stahuji aktualizovaný soubor "), e.localName, Cz(" z webu ÚRV ...")));
            fr.closeDelay = 30;
            std::string doc, decoded;
            if (DownloadFile(fr, doc) != kDownloadOk) {
              SetErrorText(NamedText(Cz("Nezdařilo se stáhnout aktualizovaný soubor "), e.localName, " !"));
              break;
            }
            if (!ReadArmouredStream(doc, decoded)) {
              SetErrorText(NamedText(Cz("Nelze aktualizovat - nezdařilo se dekódovat soubor "), e.listedName, " !"));
              break;
            }
            if (!SaveNewFile(NewFilePath(e), decoded, e.date)) break;
            saved.Add(NewFilePath(e));
          }
          if (ErrorText.empty()) {
            if (StartUpdater(program)) {
              started = true;
              saved.Keep();
            } else {
              SetErrorText(Cz("Nelze aktualizovat - nepodařilo se spustit aktualizační program !"));
            }
          }
        }
      }
    }
  } catch (const std::exception& ex) {
    SetErrorText(Cz("Výjimka při aktualizaci Qvo: ") + ex.what());
  }
  if (box) CloseInfoBox(box);
  if (!ErrorText.empty()) {
    ShowErrorBox(ErrorText);
    ErrorText.clear();
  }
  return started;
}

}  // namespace qvo
